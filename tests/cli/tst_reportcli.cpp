// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line report on a temporary SQLite database: exit codes, the summary line, the
// written page, the correction, and every error on standard error without a window.
#include "cli/movefoldercli.h"
#include "cli/reportcli.h"
#include "scriptedmessages.h"
#include "session/config.h"
#include "testdb.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {
// Creates the file, or empties an existing one, and writes one byte so that it exists for the
// command. A QVERIFY inside a void helper records the failure and returns only from the helper, so
// the calling test keeps running.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Returns an empty array when the file cannot be opened, so a report that was never written
// compares as empty instead of failing here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Each slot builds its own TestDatabase and, where a message box could be shown, a
// ScriptedMessages, then checks that messages.shown stays empty. This proves the command reported
// everything on its streams and asked nothing through the message boxes.
class TestReportCli : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Starts at -1 so that a run which never stored a code cannot match any expected exit code
        // from 0 to 3.
        int code = -1;
        QString out;
        QString err;
    };

    // Runs the report command in the same process with both streams writing into strings, and
    // flushes them so that out and err are complete on return. Exit codes seen in these tests: 0
    // means no invalid links, 1 invalid links found, 2 refused or failed, and 3 a stored path with
    // no pair.
    Run run(const QStringList& args)
    {
        Run r;
        QTextStream out(&r.out);
        QTextStream err(&r.err);
        r.code = runReportCommand(args, &out, &err);
        out.flush();
        err.flush();
        return r;
    }

    // KORVAN.INI for the test database; returns the /K switch.
    QString writeIni(const TestDatabase& tdb, const QString& type = QStringLiteral("SQLITE"),
                     const QString& databaseName = QString())
    {
        // Writes the INI into the database folder with CRLF line ends, and an empty databaseName
        // means the test database's own file. The /K value it returns leaves out '.INI'; the error
        // for /K:.../FEHLT names FEHLT.INI. An empty return means the file could not be opened.
        QFile ini(tdb.dir() + QStringLiteral("/KORVAN.INI"));
        if (!ini.open(QIODevice::WriteOnly))
            return {};
        ini.write(QStringLiteral("[Options]\r\nDatabaseDriverName=%1\r\nDatabaseName=%2\r\n")
                      .arg(type, databaseName.isEmpty() ? tdb.fileName() : databaseName)
                      .toUtf8());
        return QStringLiteral("/K:") + tdb.dir() + QStringLiteral("/KORVAN");
    }

private slots:
    void recognisesTheSwitch()
    {
        // Either switch, in either spelling, marks the arguments as a report command, and other
        // switches alone do not.
        QVERIFY(
            IsReportCommand({QStringLiteral("/K:x"), QStringLiteral("--report"), QStringLiteral("f.html")}));
        QVERIFY(IsReportCommand({QStringLiteral("--report=f.html")}));
        QVERIFY(IsReportCommand({QStringLiteral("/K:x"), QStringLiteral("--csv"), QStringLiteral("f.csv")}));
        QVERIFY(IsReportCommand({QStringLiteral("--csv=f.csv")}));
        QVERIFY(!IsReportCommand({QStringLiteral("/K:x"), QStringLiteral("/U:abc")}));
    }

    void noInvalidLinks()
    {
        TestDatabase tdb;
        ScriptedMessages messages;
        // The one link points at a file that exists, so every count is zero and the exit code is
        // 0, while the page still carries the heading for invalid links with CRLF line ends.
        touch(tdb.dir() + QStringLiteral("/a.pdf"));
        QVERIFY(tdb.exec(
            QStringLiteral(
                "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A', 1, 'a.pdf', '") +
            tdb.dir() + QStringLiteral("/')")));
        const QString report = tdb.dir() + QStringLiteral("/bericht.html");
        const Run r = run({writeIni(tdb), QStringLiteral("--report"), report});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("1 Verknüpfungen geprüft, 0 ungültige Artikel-Verknüpfungen, "
                                       "0 ungültige Eingangsrechnungs-Verknüpfungen\n"));
        const QByteArray page = readAll(report);
        QVERIFY(page.startsWith("<!DOCTYPE HTML PUBLIC"));
        QVERIFY(page.contains(QStringLiteral("<h3>Ungültige Verknüpfungen</h3>\r\n").toUtf8()));
        QVERIFY(page.endsWith("</body>\r\n</html>\r\n"));
        // Nothing went through the message boxes, and they are back afterwards.
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(&Messages::instance(), static_cast<Messages*>(&messages));
    }

    void invalidLinksAndCorrection()
    {
        TestDatabase tdb;
        ScriptedMessages messages;
        const QString dir = tdb.dir() + u'/';
        touch(dir + QStringLiteral("4711-P.dwg"));
        // Only 4711-P.dwg exists: A names P-4711.dwg, B names a file that is not there, and the
        // DOKUMENT row points at /x/. So the first run counts 2 invalid article links and 1
        // invalid invoice link.
        QVERIFY(tdb.exec({
            QStringLiteral(
                "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A', 1, 'P-4711.dwg', '") +
                dir + QStringLiteral("')"),
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('B', 2, "
                           "'Zeichnung ä.dwg', '") +
                dir + QStringLiteral("')"),
            QStringLiteral(
                "INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_PFAD, D_DATEINAME) VALUES (3, '/x/', 'r.pdf')"),
        }));
        const QString report = dir + QStringLiteral("bericht.html");
        Run r = run({writeIni(tdb), QStringLiteral("--report"), report});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QStringLiteral("3 Verknüpfungen geprüft, 2 ungültige Artikel-Verknüpfungen, "
                                       "1 ungültige Eingangsrechnungs-Verknüpfungen\n"));
        QByteArray page = readAll(report);
        QVERIFY(page.contains(QStringLiteral("Zeichnung ä.dwg&nbsp;").toUtf8()));
        QVERIFY(page.contains("#VerknLoe(A/1)"));
        // A plain run only reports and leaves the stored name unchanged.
        QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='A'")).toString(),
                 QStringLiteral("P-4711.dwg"));

        // With --auto-correct, A's name is rewritten to the existing 4711-P.dwg. The article count
        // drops to 1 and the summary adds '1 korrigiert'. The exit code stays 1, because B and the
        // invoice link are still invalid.
        r = run({writeIni(tdb), QStringLiteral("--auto-correct"), QStringLiteral("--report=") + report});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QStringLiteral("3 Verknüpfungen geprüft, 1 ungültige Artikel-Verknüpfungen, "
                                       "1 ungültige Eingangsrechnungs-Verknüpfungen, 1 korrigiert\n"));
        page = readAll(report);
        QVERIFY(page.contains("Korrgiert P-4711.dwg-->4711-P.dwg"));
        QCOMPARE(tdb.scalar(QStringLiteral("SELECT DATEINAME FROM MARTBILD WHERE ARTNR='A'")).toString(),
                 QStringLiteral("4711-P.dwg"));
        QVERIFY(messages.shown.isEmpty());
    }

    // The listed links as CSV, beside the page or instead of it: the exact bytes.
    void csvExport()
    {
        TestDatabase tdb;
        ScriptedMessages messages;
        const QString dir = tdb.dir() + u'/';
        QVERIFY(tdb.exec({
            QStringLiteral("INSERT INTO MART (ARTNR, TYP, BEZEICHNUNG) VALUES ('A1', 'Blech', "
                           "'Winkel; \"40\"' || char(10) || 'zwei')"),
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A1', 2, "
                           "'ä ö.pdf', '") +
                dir + QStringLiteral("')"),
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES (' A2', 1, "
                           "'y.pdf', 'Q:\\a\\')"),
            QStringLiteral(
                "INSERT INTO DOKUMENT (D_BEZUG_EINGERCHNR, D_PFAD, D_DATEINAME) VALUES (3, '/x/', 'r.pdf')"),
        }));
        // The expected bytes start with a UTF-8 BOM, separate fields with ';' and end rows with
        // CRLF. Fields holding ';', '"' or a newline, and the number with a leading blank, are
        // quoted with inner quotes doubled; the newline inside a field stays a bare LF. ' A2'
        // comes before 'A1', and the invoice row comes last.
        const QByteArray expected =
            QStringLiteral("\uFEFFArt;Nummer;Lfd.Nr.;Typ;Bezeichnung/Lieferant;Pfad;Datei;Grund\r\n"
                           "Artikel;\" A2\";1;;;Q:\\a\\;y.pdf;Ordner nicht zugeordnet\r\n"
                           "Artikel;A1;2;Blech;\"Winkel; \"\"40\"\"\nzwei\";%1;ä ö.pdf;Datei fehlt\r\n"
                           "Eingangsrechnung;3;;;;/x/;r.pdf;Datei fehlt\r\n")
                .arg(dir)
                .toUtf8();
        const QString csv = dir + QStringLiteral("liste.csv");
        const QString report = dir + QStringLiteral("bericht.html");
        Run r = run({writeIni(tdb), QStringLiteral("--csv"), csv});
        QCOMPARE(r.code, 3); // Q:\ has no pair
        QCOMPARE(readAll(csv), expected);
        // --csv alone writes the list and no HTML page.
        QVERIFY(!QFile::exists(report));

        // The file is removed so that the second run has to write it again for the comparison to
        // prove anything.
        QVERIFY(QFile::remove(csv));
        r = run({writeIni(tdb), QStringLiteral("--report"), report, QStringLiteral("--csv=") + csv});
        QCOMPARE(r.code, 3);
        QCOMPARE(readAll(csv), expected);
        QVERIFY(readAll(report).contains("#VerknLoe(A1/2)"));

        // A CSV file that cannot be written; a name missing.
        r = run({writeIni(tdb), QStringLiteral("--csv"), dir + QStringLiteral("fehlt/liste.csv")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("Die CSV-Datei")));
        r = run({writeIni(tdb), QStringLiteral("--csv")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("CSV-Datei fehlt")));
        QVERIFY(messages.shown.isEmpty());
    }

    // The program itself: no display, no window system, no login.
    void theProgram()
    {
        // Runs the built program from KV_BINARY_DIR as a child process. With QT_QPA_PLATFORM,
        // DISPLAY and WAYLAND_DISPLAY removed, the run can succeed only if the command needs no
        // window system.
        TestDatabase tdb;
        QVERIFY(tdb.exec(QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A', 1, 'x.pdf', '/weg/')")));
        const QString report = tdb.dir() + QStringLiteral("/bericht.html");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // A session without a locale of its own still gets German dates in the "Stand:" line.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        program.setProcessEnvironment(env);
        program.start(qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/kvdokman"),
                      {writeIni(tdb), QStringLiteral("--report"), report});
        // waitForFinished gives up after 60 seconds, so a hanging program fails the test instead
        // of blocking it.
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()),
                 QStringLiteral("1 Verknüpfungen geprüft, 1 ungültige Artikel-Verknüpfungen, "
                                "0 ungültige Eingangsrechnungs-Verknüpfungen\n"));
        QVERIFY(readAll(report).contains("#VerknLoe(A/1)"));
        // The stamp must be in the form dd.mm.yyyy hh:mm:ss, and on a mismatch the first 600 bytes
        // of the page are printed.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("<p>Stand: \\d\\d\\.\\d\\d\\.\\d\\d\\d\\d \\d\\d:\\d\\d:\\d\\d"))
                     .match(QString::fromUtf8(readAll(report)))
                     .hasMatch(),
                 qPrintable(readAll(report).left(600)));

        program.start(qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/kvdokman"),
                      {QStringLiteral("/K:") + tdb.dir() + QStringLiteral("/FEHLT"),
                       QStringLiteral("--report"), report});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("FEHLT.INI")));
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }

    // Started without /K and without KORVAN.INI beside the program (an installed program), both
    // commands read the INI file the user chose at a first start of the windows; /K still wins.
    void rememberedIniFile_data()
    {
        QTest::addColumn<QString>("remembered"); // "chosen", "gone" or "" (nothing chosen)
        QTest::addColumn<QStringList>("args");   // "@" stands for the test's folder
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("outText");
        QTest::addColumn<QString>("errText");
        const QStringList report{QStringLiteral("--report"), QStringLiteral("@/bericht.html")};
        // The move uses --dry-run on /weg/, the folder of the one link inserted by the slot, so it
        // counts 1 article link and exits 0.
        const QStringList move{QStringLiteral("--move-folder"), QStringLiteral("/weg/"),
                               QStringLiteral("--to"), QStringLiteral("@/neu/"), QStringLiteral("--dry-run")};
        const QString missingK = QStringLiteral("/K:@/FEHLT");
        // A lower-case '/k:' works like '/K:'. Its file is missing, so exit 2 with FEHLT.INI shows
        // that it was used in place of the remembered file.
        const QString lowerK = QStringLiteral("/k:@/FEHLT");
        QTest::newRow("report") << "chosen" << report << 1 << "1 ungültige Artikel-Verknüpfungen"
                                << "";
        QTest::newRow("moved folder") << "chosen" << move << 0 << "1 Artikel-Verknüpfungen"
                                      << "";
        QTest::newRow("report, /K wins") << "chosen" << (QStringList{missingK} + report) << 2 << ""
                                         << "FEHLT.INI";
        QTest::newRow("moved folder, /k wins") << "chosen" << (QStringList{lowerK} + move) << 2 << ""
                                               << "FEHLT.INI";
        // With nothing remembered, the commands fall back to the default name and report that
        // KORVAN.INI was not found.
        QTest::newRow("nothing chosen") << "" << report << 2 << ""
                                        << "KORVAN.INI\" wurde nicht gefunden";
        QTest::newRow("chosen file gone") << "gone" << move << 2 << ""
                                          << "KORVAN.INI\" wurde nicht gefunden";
    }

    void rememberedIniFile()
    {
        QFETCH(QString, remembered);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, outText);
        QFETCH(QString, errText);
        // The remembered file is read only when no INI file lies beside the program, so if one is
        // there the rows cannot be tested.
        if (QFileInfo::exists(defaultIniFilePath(programFileFolder())))
            QSKIP("A KORVAN.INI lies beside the test program.");
        // The user's settings store in a folder of this test alone.
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
        // XDG_CONFIG_HOME points the user's settings store at the temporary folder. Restore's
        // destructor puts the old value back on every way out of the slot, including a QVERIFY
        // that returns early.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        struct Restore
        {
            QByteArray value;
            ~Restore() { qputenv("XDG_CONFIG_HOME", value); }
        } restore{previousConfig};

        TestDatabase tdb;
        ScriptedMessages messages;
        QVERIFY(tdb.exec(QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A', 1, 'x.pdf', '/weg/')")));
        // The INI file holds the database settings, and the /K value it returns is only checked
        // for being non-empty, since most rows pass no /K.
        const QString k = writeIni(tdb);
        QVERIFY(!k.isEmpty());
        // 'gone' remembers a path that is never written, so the commands find no file and report
        // the default name as missing.
        if (remembered == QLatin1String("chosen"))
            QVERIFY(RememberKorvanIni(tdb.dir() + QStringLiteral("/KORVAN.INI")));
        else if (remembered == QLatin1String("gone"))
            QVERIFY(RememberKorvanIni(tdb.dir() + QStringLiteral("/WEG.INI")));
        // A name reads back exactly when the row chose one.
        QCOMPARE(RememberedKorvanIni().isEmpty(), remembered.isEmpty());

        // Every '@' in the row's arguments becomes the test folder.
        for (QString& arg : args)
            arg.replace(u'@', tdb.dir());
        Run r;
        // The move command has no helper like run, so it is called here with its own string
        // streams, which are flushed the same way.
        if (args.contains(QStringLiteral("--move-folder"))) {
            QTextStream out(&r.out);
            QTextStream err(&r.err);
            r.code = runMoveFolderCommand(args, &out, &err);
            out.flush();
            err.flush();
        } else {
            r = run(args);
        }
        QVERIFY2(r.code == code, qPrintable(r.err + r.out));
        QVERIFY2(r.out.contains(outText), qPrintable(r.out));
        QVERIFY2(r.err.contains(errText), qPrintable(r.err));
        if (code == 2)
            QVERIFY(r.out.isEmpty());
        // A report file exists only after a report run with exit 1; the move rows and the refused
        // rows must leave none.
        QCOMPARE(QFile::exists(tdb.dir() + QStringLiteral("/bericht.html")), code == 1);
        QVERIFY(messages.shown.isEmpty());
    }

    // An unreachable database: what failed and why, in German, with the driver's own error, and no
    // question that no one can answer.
    void unreachableDatabase_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("expected");
        // Every listed part must appear somewhere in standard error; the slot also checks that the
        // value of DatabasePW never shows.
        QTest::newRow("mysql")
            << QStringLiteral(
                   "DatabaseDriverName=MYSQL\r\nDatabase=KVNICHTDA\r\nDatabaseServerName=127.0.0.1:1\r\n"
                   "DatabaseName=korvan\r\nUseSQLUser=1\r\nDatabaseUser=korvan\r\nDatabasePW=geheim\r\n")
            << QStringList{"ODBC-Datenquelle \"KVNICHTDA\" fehlgeschlagen: ",
                           // The native client stands in for the driver connection.
                           "Verbindung über den MariaDB/MySQL-Client zum Server \"127.0.0.1:1\" "
                           "fehlgeschlagen: ",
                           "127.0.0.1", "Keine Verbindung zur Datenbank."};
        // A configured ODBC driver keeps the driver connection on ODBC.
        QTest::newRow("mysql through the configured ODBC driver")
            << QStringLiteral(
                   "DatabaseDriverName=MYSQL\r\nDatabase=KVNICHTDA\r\nDatabaseServerName=127.0.0.1:1\r\n"
                   "DatabaseName=korvan\r\nUseSQLUser=1\r\nDatabaseUser=korvan\r\nDatabasePW=geheim\r\n"
                   "OdbcDriver=MariaDB Unicode\r\n")
            << QStringList{"Verbindung über den ODBC-Treiber \"MariaDB Unicode\" zum Server \"127.0.0.1:1\" "
                           "fehlgeschlagen: ",
                           "127.0.0.1", "Keine Verbindung zur Datenbank."};
        // Here the server is given with a comma, and only the text up to the host is matched,
        // followed by the failure marker.
        QTest::newRow("mssql") << QStringLiteral(
                                      "DatabaseDriverName=MSSQL\r\nDatabaseServerName=127.0.0.1,1\r\n"
                                      "DatabaseName=KORVAN\r\nUseSQLUser=1\r\nDatabaseUser=sa\r\n")
                               << QStringList{"ODBC-Treiber \"FreeTDS\" zum Server \"127.0.0.1",
                                              "fehlgeschlagen: ", "Keine Verbindung zur Datenbank."};
    }
    void unreachableDatabase()
    {
        QFETCH(QString, options);
        QFETCH(QStringList, expected);
        TestDatabase tdb;
        QFile ini(tdb.dir() + QStringLiteral("/KORVAN.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The options are written as given after the section line, so each row controls the whole
        // database section.
        ini.write((QStringLiteral("[Options]\r\n") + options).toUtf8());
        ini.close();
        const Run r = run({QStringLiteral("/K:") + tdb.dir() + QStringLiteral("/KORVAN"),
                           QStringLiteral("--report"), tdb.dir() + QStringLiteral("/bericht.html")});
        QCOMPARE(r.code, 2);
        for (const QString& part : expected)
            QVERIFY2(r.err.contains(part), qPrintable(r.err));
        // 'Wollen Sie' would open a question to the user, and a command without windows must not
        // put one.
        QVERIFY2(!r.err.contains(QStringLiteral("Wollen Sie")), qPrintable(r.err));
        // The password from the INI file must not be echoed in any error text.
        QVERIFY2(!r.err.contains(QStringLiteral("geheim")), qPrintable(r.err));
        // After each "fehlgeschlagen: " comes the driver's text.
        for (const QString& line : r.err.split(u'\n'))
            if (line.contains(QStringLiteral("fehlgeschlagen: ")))
                QVERIFY2(line.section(QStringLiteral("fehlgeschlagen: "), 1).trimmed().size() > 5,
                         qPrintable(line));
        QVERIFY(r.out.isEmpty());
    }

    // A row of the article links that cannot be read in the middle of the scan (SQLite's integer
    // overflow while the third row is computed, from a view in place of the table): the run
    // fails with the database's text; no report and no counts that look complete.
    void rowErrorDuringScan()
    {
        TestDatabase tdb;
        ScriptedMessages messages;
        QStringList values;
        for (int i = 1; i <= 5; ++i)
            values << QStringLiteral("('A%1', %1, 'f%1.pdf', '/gibtsnicht/')").arg(i);
        // The five rows go into the real table, which is then renamed, and a view under the old
        // name serves the same columns. For LFDNR 3 the view computes abs of the smallest 64-bit
        // integer, which SQLite rejects with an integer overflow error, so rows 1 and 2 are read
        // before the failure.
        QVERIFY(tdb.exec({
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ") +
                values.join(u','),
            QStringLiteral("ALTER TABLE MARTBILD RENAME TO MARTBILD_DATEN"),
            QStringLiteral("CREATE INDEX IDX_MARTBILD_DATEN ON MARTBILD_DATEN (ARTNR, DATEINAME)"),
            QStringLiteral("CREATE VIEW MARTBILD AS SELECT ARTNR, LFDNR, DATEINAME, CASE WHEN LFDNR = 3 "
                           "THEN abs(-9223372036854775807 - 1) ELSE PFADNAME END AS PFADNAME, TEXT, "
                           "BILDKENNZ FROM MARTBILD_DATEN"),
        }));
        const QString report = tdb.dir() + QStringLiteral("/bericht.html");
        const Run r = run({writeIni(tdb), QStringLiteral("--report"), report});
        // Exit 2 with the database's overflow text, and neither a summary line nor a page built
        // from the rows read so far.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("overflow")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QVERIFY(!QFile::exists(report));
        QVERIFY(messages.shown.isEmpty());
    }

    // "--report" and "--csv" naming one file, in any spelling: refused before anything is read or
    // written (the CSV file would replace the report).
    void reportAndCsvSameFile_data()
    {
        QTest::addColumn<QString>("report"); // "@" stands for the test's folder
        QTest::addColumn<QString>("csv");
        QTest::newRow("same name") << "@/bericht.html"
                                   << "@/bericht.html";
        QTest::newRow("with ./") << "@/bericht.html"
                                 << "@/./bericht.html";
        QTest::newRow("through ..") << "@/bericht.html"
                                    << "@/unter/../bericht.html";
        QTest::newRow("double slash") << "@//bericht.html"
                                      << "@/bericht.html";
        // verweis is a symbolic link to the test folder itself, made in the slot, so both names
        // reach one file.
        QTest::newRow("folder through a link") << "@/bericht.html"
                                               << "@/verweis/bericht.html";
        // alt-verweis.html links to an existing alt.html, so the check has to follow the link to a
        // file that is already there.
        QTest::newRow("existing file through a link") << "@/alt.html"
                                                      << "@/alt-verweis.html";
        // 'relativ' is replaced by a plain bericht.html, read relative to the test folder as the
        // current directory.
        QTest::newRow("relative and absolute") << "@/bericht.html"
                                               << "relativ";
    }
    void reportAndCsvSameFile()
    {
        QFETCH(QString, report);
        QFETCH(QString, csv);
        TestDatabase tdb;
        ScriptedMessages messages;
        const QString dir = tdb.dir();
        QVERIFY(tdb.exec(QStringLiteral(
            "INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME) VALUES ('A', 1, 'x.pdf', '/weg/')")));
        // These build what the rows spell: a subfolder for the '..' row, a link to the folder, and
        // a link to an existing file.
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/unter")));
        QVERIFY(QFile::link(dir, dir + QStringLiteral("/verweis")));
        QVERIFY(WriteTestFile(dir + QStringLiteral("/alt.html"), "alt"));
        QVERIFY(QFile::link(dir + QStringLiteral("/alt.html"), dir + QStringLiteral("/alt-verweis.html")));
        report.replace(u'@', dir);
        csv.replace(u'@', dir);
        // The current directory is shared by the whole process, so it is restored right after the
        // run, before any check can leave the slot early.
        const QString oldCurrent = QDir::currentPath();
        if (csv == QStringLiteral("relativ")) {
            QVERIFY(QDir::setCurrent(dir));
            csv = QStringLiteral("bericht.html");
        }
        const Run r =
            run({writeIni(tdb), QStringLiteral("--report"), report, QStringLiteral("--csv=") + csv});
        QDir::setCurrent(oldCurrent);
        QCOMPARE(r.code, 2);
        // The message quotes the report's name as it was given on the command line.
        QVERIFY2(r.err.startsWith(QStringLiteral("kvdokman: --report und --csv nennen dieselbe Datei (\"") +
                                  report),
                 qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // The run is refused before anything is written: there is no bericht.html, and alt.html
        // still holds its three bytes.
        QVERIFY(!QFile::exists(dir + QStringLiteral("/bericht.html")));
        QCOMPARE(readAll(dir + QStringLiteral("/alt.html")), QByteArray("alt"));
        // Two files: both written.
        const Run two = run({writeIni(tdb), QStringLiteral("--report"), dir + QStringLiteral("/bericht.html"),
                             QStringLiteral("--csv"), dir + QStringLiteral("/unter/bericht.html")});
        // The same file name in two folders is not one file. Exit 1 comes from the invalid link to
        // /weg/, and the CSV starts with the UTF-8 BOM.
        QCOMPARE(two.code, 1);
        QVERIFY(readAll(dir + QStringLiteral("/bericht.html")).contains("#VerknLoe(A/1)"));
        QVERIFY(readAll(dir + QStringLiteral("/unter/bericht.html"))
                    .startsWith("\xEF\xBB\xBF"
                                "Art;"));
    }

    void errors()
    {
        TestDatabase tdb;
        ScriptedMessages messages;
        const QString report = tdb.dir() + QStringLiteral("/bericht.html");
        const QString k = writeIni(tdb);

        Run r = run({k, QStringLiteral("--report")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("Berichtsdatei fehlt")));

        // An unknown switch after a complete report is refused and named in the error.
        r = run({k, QStringLiteral("--report"), report, QStringLiteral("--fix")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("--fix")));

        r = run({QStringLiteral("/K:") + tdb.dir() + QStringLiteral("/FEHLT"), QStringLiteral("--report"),
                 report});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("FEHLT.INI")));

        // An unsupported driver name only has to produce some error text and exit 2.
        r = run({writeIni(tdb, QStringLiteral("DBASE")), QStringLiteral("--report"), report});
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.isEmpty());

        // An SQLite database file that does not exist is named in the error.
        r = run({writeIni(tdb, QStringLiteral("SQLITE"), tdb.dir() + QStringLiteral("/gibtsnicht.db")),
                 QStringLiteral("--report"), report});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("gibtsnicht.db")));

        // A report file that cannot be written.
        r = run(
            {writeIni(tdb), QStringLiteral("--report"), tdb.dir() + QStringLiteral("/fehlt/bericht.html")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("kann nicht geschrieben werden")));
        QVERIFY(r.out.isEmpty());

        // A failing query: its message, no report file.
        QVERIFY(tdb.exec(QStringLiteral("DROP TABLE EINGANGSRECH")));
        r = run({writeIni(tdb), QStringLiteral("--report"), report});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("EINGANGSRECH")));
        QVERIFY(!QFile::exists(report));
        QVERIFY(messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestReportCli)
#include "tst_reportcli.moc"
