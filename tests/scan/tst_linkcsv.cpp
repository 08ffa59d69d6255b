// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV file of the listed links: exact bytes for a small fixture, and a parser reading back every
// value of hostile rows.
#include "scan/linkcsv.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Reads CSV as spreadsheet programs do: ";" between values, values in double quotes may hold ";",
// line breaks and "" for '"'; lines end with CR LF. Returns false on a malformed file.
bool parseCsv(const QByteArray& bytes, QList<QStringList>* lines)
{
    // The UTF-8 byte order mark is required, and decoding starts after its three bytes.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return false;
    const QString text = QString::fromUtf8(bytes.mid(3));
    QStringList line;
    QString value;
    // quoted is true between an opening quote and its closing quote; wasQuoted is true once the
    // current value opened with a quote, so after the closing quote only a separator or CR LF may
    // follow.
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // Inside quotes, a doubled quote stands for one quote, so "a""b" reads as a"b; a
                // single quote ends the quoting.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    value += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                value += c;
            }
        } else if (c == u'"') {
            // A quote may only open a value, so text such as ab"c makes the file malformed.
            if (!value.isEmpty() || wasQuoted)
                return false;
            quoted = wasQuoted = true;
        } else if (c == u';') {
            line << value;
            value.clear();
            // The next value may open with a quote again.
            wasQuoted = false;
        } else if (c == u'\r') {
            // CR must be followed by LF to end a line; a lone CR is accepted only inside quotes,
            // where it stays part of the value.
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                return false;
            ++i;
            line << value;
            *lines << line;
            line.clear();
            value.clear();
            wasQuoted = false;
        } else if (c == u'\n' || wasQuoted) {
            return false;
        } else {
            value += c;
        }
    }
    // The file must end right after a CR LF and not inside quotes, so a last line without CR LF
    // fails.
    return !quoted && value.isEmpty() && line.isEmpty();
}

} // namespace

class TestLinkCsv : public QObject
{
    Q_OBJECT

private slots:
    // The article row needs quotes for ";", doubled quotes and a line break, and the umlaut folder
    // needs none; the invoice row leaves Lfd.Nr. and Typ empty and quotes a name that starts with
    // a blank.
    void exactBytes()
    {
        CsvLinkRow article;
        article.number = QStringLiteral("4711;A");
        article.lfdnr = QStringLiteral("3");
        article.type = QStringLiteral("Blech");
        article.name = QStringLiteral("Winkel \"40\" Größe");
        article.folder = QStringLiteral("/srv/Ä/");
        article.fileName = QStringLiteral("plan\nneu.pdf");
        CsvLinkRow invoice;
        invoice.invoice = true;
        invoice.number = QStringLiteral("1234");
        invoice.name = QStringLiteral(" MÜLLER");
        invoice.folder = QStringLiteral("K:\\Rech\\");
        invoice.fileName = QStringLiteral("re.pdf");
        // The article row keeps the default reason, which reads "Datei fehlt", while this row
        // reads "Ordner nicht erreichbar".
        invoice.reason = CsvLinkReason::Unreachable;
        const QByteArray expected =
            "\xEF\xBB\xBF"
            "Art;Nummer;Lfd.Nr.;Typ;Bezeichnung/Lieferant;Pfad;Datei;Grund\r\n"
            "Artikel;\"4711;A\";3;Blech;\"Winkel \"\"40\"\" Gr\xC3\xB6\xC3\x9F"
            "e\";/srv/\xC3\x84/;\"plan\nneu.pdf\";Datei fehlt\r\n"
            "Eingangsrechnung;1234;;;\" M\xC3\x9CLLER\";K:\\Rech\\;re.pdf;Ordner nicht erreichbar\r\n";
        QCOMPARE(InvalidLinksCsv({article, invoice}), expected);
        // With no rows, only the BOM and the header line are written.
        QCOMPARE(InvalidLinksCsv({}),
                 QByteArray("\xEF\xBB\xBF"
                            "Art;Nummer;Lfd.Nr.;Typ;Bezeichnung/Lieferant;Pfad;Datei;Grund\r\n"));
    }

    // The reasons of links that were not checked or are invalid without a test; a failed test's
    // cause in parentheses after the reason.
    void reasonTexts()
    {
        QCOMPARE(CsvLinkReasonText(CsvLinkReason::NotChecked), QStringLiteral("nicht geprüft"));
        QCOMPARE(CsvLinkReasonText(CsvLinkReason::ForbiddenName),
                 QStringLiteral("Name unter Windows nicht zulässig"));
        CsvLinkRow failed;
        failed.number = QStringLiteral("A4");
        failed.lfdnr = QStringLiteral("1");
        failed.folder = QStringLiteral("K:\\Privat\\");
        failed.fileName = QStringLiteral("p.pdf");
        failed.reason = CsvLinkReason::NotChecked;
        // A detail is appended in parentheses after the reason text, as in "nicht geprüft (keine
        // Berechtigung: …)".
        failed.reasonDetail = QStringLiteral("keine Berechtigung: /mnt/k/Privat/");
        CsvLinkRow forbidden;
        forbidden.number = QStringLiteral("F1");
        forbidden.lfdnr = QStringLiteral("1");
        forbidden.folder = QStringLiteral("K:\\");
        forbidden.fileName = QStringLiteral("a?.pdf");
        // This reason has no detail, so nothing is appended; a "?" in the file name needs no
        // quotes.
        forbidden.reason = CsvLinkReason::ForbiddenName;
        const QByteArray expected = "\xEF\xBB\xBF"
                                    "Art;Nummer;Lfd.Nr.;Typ;Bezeichnung/Lieferant;Pfad;Datei;Grund\r\n"
                                    "Artikel;A4;1;;;K:\\Privat\\;p.pdf;nicht gepr\xC3\xBC"
                                    "ft (keine Berechtigung: /mnt/k/Privat/)\r\n"
                                    "Artikel;F1;1;;;K:\\;a?.pdf;Name unter Windows nicht zul\xC3\xA4ssig\r\n";
        QCOMPARE(InvalidLinksCsv({failed, forbidden}), expected);
    }

    void valuesReadBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("plan.pdf");
        QTest::newRow("semicolon") << QStringLiteral("a;b");
        QTest::newRow("quotes") << QStringLiteral("\"x\" \"\"y\"");
        QTest::newRow("CR LF inside") << QStringLiteral("a\r\nb");
        QTest::newRow("lone CR and LF") << QStringLiteral("a\rb\nc");
        QTest::newRow("blanks at the ends") << QStringLiteral("  a  ");
        QTest::newRow("umlauts and tilde") << QStringLiteral("Ä ~Update ß €");
        QTest::newRow("empty") << QString();
        // A lone quote can only come back if it is written quoted and doubled, since the parser
        // rejects a bare one.
        QTest::newRow("only a quote") << QStringLiteral("\"");
    }
    void valuesReadBack()
    {
        QFETCH(QString, value);
        CsvLinkRow row;
        // The value fills every text field of two identical rows, so a value ending in a quote or
        // CR LF must not run into the next row.
        row.number = value;
        row.lfdnr = QStringLiteral("1");
        row.type = value;
        row.name = value;
        row.folder = value;
        row.fileName = value;
        row.reason = CsvLinkReason::NotMapped;
        QList<QStringList> lines;
        QVERIFY(parseCsv(InvalidLinksCsv({row, row}), &lines));
        // Three lines: the header and the two rows.
        QCOMPARE(lines.size(), 3);
        const QStringList expected{QStringLiteral("Artikel"),
                                   value,
                                   QStringLiteral("1"),
                                   value,
                                   value,
                                   value,
                                   value,
                                   QStringLiteral("Ordner nicht zugeordnet")};
        QCOMPARE(lines[1], expected);
        QCOMPARE(lines[2], expected);
        // The header has the same eight columns as each row.
        QCOMPARE(lines[0].size(), 8);
    }

    // A value that would start a formula is written as text.
    void formulasAsText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        // A value starting with =, +, -, @ or a tab gets a leading apostrophe and is quoted, with
        // inner quotes doubled; "=" elsewhere and a leading apostrophe leave the value unchanged.
        QTest::newRow("=") << QStringLiteral("=WEBSERVICE(\"http://x/\")")
                           << QStringLiteral("\"'=WEBSERVICE(\"\"http://x/\"\")\"");
        QTest::newRow("+") << QStringLiteral("+1") << QStringLiteral("\"'+1\"");
        QTest::newRow("-") << QStringLiteral("-2+3.pdf") << QStringLiteral("\"'-2+3.pdf\"");
        QTest::newRow("@") << QStringLiteral("@SUM(1)") << QStringLiteral("\"'@SUM(1)\"");
        QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("\"'\t=1\"");
        QTest::newRow("= inside") << QStringLiteral("a=b-c") << QStringLiteral("a=b-c");
        QTest::newRow("' first") << QStringLiteral("'x") << QStringLiteral("'x");
    }
    void formulasAsText()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(CsvValue(value), written);
    }

    // LibreOffice Calc reads the file as meant: every value in its cell, umlauts, line breaks and
    // quotes intact, and no formula run.
    void readByCalc()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // Without LibreOffice the test is skipped, not failed.
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CsvLinkRow row;
        row.number = QStringLiteral("4711;A");
        row.lfdnr = QStringLiteral("3");
        row.type = QStringLiteral("=1+1");
        row.name = QStringLiteral("Winkel \"40\" Größe");
        row.folder = QStringLiteral("  /srv/Ä ~Update/");
        row.fileName = QStringLiteral("plan\nneu.pdf");
        QFile csv(dir.filePath(QStringLiteral("liste.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(InvalidLinksCsv({row}));
        csv.close();
        // Read as the import dialog offers it for this file (";", '"', UTF-8), written back with tabs.
        QProcess calc;
        calc.setProcessChannelMode(QProcess::MergedChannels);
        // The user installation inside the temporary directory keeps the run away from any
        // existing LibreOffice profile.
        calc.start(soffice,
                   {QStringLiteral("-env:UserInstallation=") +
                        QUrl::fromLocalFile(dir.filePath(QStringLiteral("profil"))).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:59,34,76,1"),
                    QStringLiteral("--convert-to"),
                    QStringLiteral("txt:Text - txt - csv (StarCalc):9,34,76,1"), QStringLiteral("--outdir"),
                    dir.filePath(QStringLiteral("aus")), csv.fileName()});
        // Calc gets up to three minutes to finish the conversion.
        QVERIFY(calc.waitForFinished(180000));
        QFile back(dir.filePath(QStringLiteral("aus/liste.txt")));
        // If no output file appears, Calc's merged output becomes the failure message.
        QVERIFY2(back.open(QIODevice::ReadOnly), calc.readAll().constData());
        // Written back tab-separated, texts in quotes ("" inside), numbers bare: each value in its
        // own cell, unchanged; the formula stayed text.
        const QString expected = QStringLiteral(
            "\"Art\"\t\"Nummer\"\t\"Lfd.Nr.\"\t\"Typ\"\t\"Bezeichnung/"
            "Lieferant\"\t\"Pfad\"\t\"Datei\"\t\"Grund\"\n"
            "\"Artikel\"\t\"4711;A\"\t3\t\"'=1+1\"\t\"Winkel \"\"40\"\" Größe\"\t\"  /srv/Ä ~Update/\"\t"
            "\"plan\nneu.pdf\"\t\"Datei fehlt\"\n");
        // CR LF is turned into LF so the comparison does not depend on Calc's line ends; the line
        // break inside plan\nneu.pdf stays. Lfd.Nr. 3 comes back as a bare number, and '=1+1 stays
        // text.
        QCOMPARE(QString::fromUtf8(back.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 expected);
    }
};

QTEST_MAIN(TestLinkCsv)
#include "tst_linkcsv.moc"
