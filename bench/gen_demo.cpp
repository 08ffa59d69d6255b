// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the demo database kvdemo.db and the folder of linked files from the text files in
// demo/data: a small company that rents out machines and event equipment and sells fixings and
// tools, with its article groups, articles, contacts, incoming invoices and users.
//
//   gen_demo DEMO_DIR [--if-needed]
//
// DEMO_DIR is the demo folder (with data/ and KORVAN.INI). It gets kvdemo.db and files/.
// --if-needed leaves those two alone when kvdemo.db is newer than the data files and this program.
// Every run also assembles the manual Hilfe/bed_anleitung_dokman.mht from the pages in Hilfe/, and
// starts each demo user's file manager at files/ (RootFolder of the user's settings file, only where
// the user has no RootFolder yet).
// The result depends only on the data files and the folder's location (links hold absolute
// folders), so running it twice gives the same database.

#include "db/schema.h"
#include "session/config.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "viewers/helparchive.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

[[noreturn]] void die(const QString& text)
{
    std::fprintf(stderr, "gen_demo: %s\n", qPrintable(text));
    std::exit(1);
}

// Non-empty, non-comment lines of a data file, split at "|" (fields trimmed).
QList<QStringList> readTable(const QString& path, QList<int>* indents = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        die(QStringLiteral("cannot read ") + path);
    QList<QStringList> rows;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
            continue;
        int indent = 0;
        while (indent < line.size() && line[indent] == u' ')
            ++indent;
        QStringList fields = line.split(u'|');
        for (QString& s : fields)
            s = s.trimmed();
        rows << fields;
        if (indents)
            *indents << indent;
    }
    return rows;
}

QString field(const QStringList& row, int i)
{
    return i < row.size() ? row[i] : QString();
}

class Generator
{
public:
    Generator(const QString& demoDir) : demo_(demoDir), files_(demoDir + QStringLiteral("/files")) {}

    void run(const QString& dbFile)
    {
        // Deleting files/ before anything is written means every run starts from an empty tree, so
        // files left from an earlier run cannot make a link look valid.
        QDir(files_).removeRecursively();
        QDir().mkpath(files_);
        {
            // The braces end the life of db and the query before removeDatabase. Qt warns about a
            // connection still in use if any QSqlDatabase copy or query is alive when it is
            // removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gen"));
            db.setDatabaseName(dbFile);
            if (!db.open())
                die(db.lastError().text());
            q_ = std::make_unique<QSqlQuery>(db);
            // DELETE mode removes the rollback journal at commit, so the result is a single
            // database file with no -wal or -shm files beside it.
            exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            for (const QString& s : schemaStatements(DatabaseType::SQLITE))
                exec(s);
            // All inserts share one transaction. The order matters: invoices() reads contacts_,
            // which contacts() fills. articles() calls drawings() last so that it can pick from
            // the complete article list.
            db.transaction();
            users();
            groups();
            articles();
            contacts();
            invoices();
            if (!db.commit())
                die(db.lastError().text());
            q_.reset();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("gen"));
    }

    // These are reported by main. links counts every MARTBILD and DOKUMENT row inserted. missing
    // counts those the generator flagged as having no file, which is not checked on disk.
    // filesWritten counts each writePdf, writePng and writeText call.
    int links = 0, missing = 0, filesWritten = 0;

private:
    void exec(const QString& sql) { execBound(sql, {}); }

    // Each statement is prepared again and bound positionally in list order, so the list must
    // match the placeholders one to one. Any prepare or exec error ends the program with the error
    // text and the SQL.
    void execBound(const QString& sql, const QVariantList& values)
    {
        if (!q_->prepare(sql))
            die(q_->lastError().text() + QStringLiteral(": ") + sql);
        for (const QVariant& v : values)
            q_->addBindValue(v);
        if (!q_->exec())
            die(q_->lastError().text() + QStringLiteral(": ") + sql);
    }

    // An empty string becomes a NULL of string type, so the column gets NULL rather than ''.
    static QVariant textOrNull(const QString& s)
    {
        return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : s;
    }

    // A folder of the files tree with its trailing separator, as the links store it.
    QString folder(const QString& relative)
    {
        // Creating the folder (with its parents) is a side effect callers rely on before they
        // write a file into it.
        const QString abs = files_ + u'/' + relative;
        QDir().mkpath(abs);
        // The stored folder uses native separators, and pathSeparator() is appended to the end.
        return QDir::toNativeSeparators(abs) + pathSeparator();
    }

    // At resolution 72 one unit is one point, so A4 is about 595 by 842. The 520-wide boxes
    // starting at x=40 and the footer at y=780 fit on the single page. Body lines start at y=100
    // and step down 18 units each. Every call counts as one written file.
    void writePdf(const QString& path, const QString& title, const QStringList& lines)
    {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(72);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("KvDokMan Demo"));
        QPainter p(&pdf);
        QFont f(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
        p.setFont(f);
        p.drawText(QRect(40, 40, 520, 40), Qt::AlignLeft, title);
        f.setPointSize(10);
        f.setBold(false);
        p.setFont(f);
        int y = 100;
        for (const QString& l : lines) {
            p.drawText(QRect(40, y, 520, 20), Qt::AlignLeft, l);
            y += 18;
        }
        p.drawText(QRect(40, 780, 520, 20), Qt::AlignLeft,
                   QStringLiteral("Krause Bau- & Eventtechnik GmbH · Demo-Dokument"));
        ++filesWritten;
    }

    // The hue comes from seed*47 mod 360. For seed 10030 that is 471410 mod 360 = 170. The
    // background is a pale tint and the outline a dark shade of the same hue, so equal seeds give
    // identical images.
    void writePng(const QString& path, const QString& caption, int seed)
    {
        QImage img(240, 160, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((seed * 47) % 360, 60, 235));
        QPainter p(&img);
        p.setPen(QPen(QColor::fromHsv((seed * 47) % 360, 200, 120), 6));
        p.drawRoundedRect(20, 30, 200, 90, 12, 12);
        p.drawEllipse(50, 100, 40, 40);
        p.drawEllipse(150, 100, 40, 40);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        p.drawText(QRect(6, 4, 228, 22), Qt::AlignCenter, caption);
        // The painter must be ended before save() so that all drawing is finished in the image.
        p.end();
        img.save(path, "PNG");
        ++filesWritten;
    }

    // The text is written as UTF-8 and replaces any existing content. Failing to open the file
    // ends the program.
    void writeText(const QString& path, const QString& text)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            die(QStringLiteral("cannot write ") + path);
        f.write(text.toUtf8());
        ++filesWritten;
    }

    // Columns are short name, first name, last name, password and department. The password goes
    // through EncodePassword, and an empty result is stored as NULL. Every user is active.
    void users()
    {
        for (const QStringList& r : readTable(demo_ + QStringLiteral("/data/benutzer.txt")))
            execBound(QStringLiteral(
                          "INSERT INTO MRLUSER (KURZNAME, VORNAME, NACHNAME, PASSWORT, ABTEILUNG, INAKTIV) "
                          "VALUES (?, ?, ?, ?, ?, 0)"),
                      {field(r, 0), field(r, 1), field(r, 2), textOrNull(EncodePassword(field(r, 3))),
                       field(r, 4)});
    }

    // The indentation decides the level. 0 spaces is a main group, 2 is a group under the last
    // main group, and any other indent is a subgroup under the last main group and group. Sort
    // keys step by 10 and restart under each parent. For example: main A 10, group A1 10, its
    // subgroups 10 and 20, group A2 20, main B 20, its first group 10 again.
    void groups()
    {
        QList<int> indents;
        const QList<QStringList> rows = readTable(demo_ + QStringLiteral("/data/gruppen.txt"), &indents);
        QString main, group;
        int mainSort = 0, groupSort = 0, subSort = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const QString name = field(rows[i], 0);
            const QString text = field(rows[i], 1);
            // indents was filled in step with rows by readTable, so index i refers to the same
            // line in both lists.
            if (indents[i] == 0) {
                main = name;
                groupSort = 0;
                execBound(QStringLiteral(
                              "INSERT INTO ARTGRUPP (GRUPPENBEZ, BEZEICHNUNG, SORTKENNZ) VALUES (?, ?, ?)"),
                          {name, text, mainSort += 10});
            } else if (indents[i] == 2) {
                group = name;
                subSort = 0;
                execBound(
                    QStringLiteral("INSERT INTO AGRUPPEN (OBERGRUPPE, GRUPPE, BEZEICHNUNG, SORTKENNZ) VALUES "
                                   "(?, ?, ?, ?)"),
                    {main, name, text, groupSort += 10});
            } else {
                execBound(QStringLiteral(
                              "INSERT INTO AGRUPP2 (OBERGRUPPE, GRUPPE, UNTGRUPPE, BEZEICHNUNG, SORTKENNZ) "
                              "VALUES (?, ?, ?, ?, ?)"),
                          {main, group, name, text, subSort += 10});
            }
        }
    }

    // BILDKENNZ is 1 only for names ending in lowercase ".png". The exists flag is taken from the
    // caller and only feeds the missing counter.
    void link(const QString& artnr, int lfdnr, const QString& folderText, const QString& name, bool exists)
    {
        execBound(
            QStringLiteral("INSERT INTO MARTBILD (ARTNR, LFDNR, DATEINAME, PFADNAME, TEXT, BILDKENNZ) VALUES "
                           "(?, ?, ?, ?, '', ?)"),
            {artnr, lfdnr, name, folderText, name.endsWith(QStringLiteral(".png")) ? 1 : 0});
        ++links;
        if (!exists)
            ++missing;
    }

    // Each row is one article family. Its columns are: 0 group path "main/group/sub", 1 article
    // kind, 2 type, 3 name with a {} placeholder, 4 maker, 5 price in German format, 6 unit, 7
    // storage place, 8 variants separated by ";". Every variant becomes its own article.
    void articles()
    {
        const QList<QStringList> rows = readTable(demo_ + QStringLiteral("/data/artikel.txt"));
        // The seed is fixed, so dates and weights repeat on every run. Any added or reordered rnd
        // call shifts all later values.
        QRandomGenerator rnd(4711);
        int family = 0;
        // The number is raised by 10 before each use, so the first article is number 10010.
        int number = 10000;
        const QLocale german(QLocale::German, QLocale::Germany);
        QStringList allArticles;
        for (const QStringList& r : rows) {
            ++family;
            const QStringList path = field(r, 0).split(u'/');
            const int art = field(r, 1).toInt();
            QStringList variants = field(r, 8).split(u';', Qt::SkipEmptyParts);
            // A family without variants still yields one article, and {} is replaced by nothing.
            if (variants.isEmpty())
                variants << QString();
            // German parsing reads "12,50" as 12.5. An empty price column is stored as NULL
            // further down, not as this value.
            const double price = german.toDouble(field(r, 5));
            const QString main = path.value(0);
            const QString sheetFolder = folder(QStringLiteral("Artikel/") + main);
            // For example, family 7 gets Datenblatt_007.pdf in files/Artikel/<main group>/.
            const QString sheetName =
                QStringLiteral("Datenblatt_%1.pdf").arg(family, 3, 10, QLatin1Char('0'));
            // Families 13, 26, 39 and so on get no data sheet file. Their variants still link to
            // it, and those links count as missing.
            const bool sheetMissing = family % 13 == 0;
            if (!sheetMissing)
                writePdf(files_ + QStringLiteral("/Artikel/") + main + u'/' + sheetName,
                         QStringLiteral("Datenblatt ") + field(r, 2),
                         {field(r, 3).replace(QStringLiteral("{}"), variants.join(QStringLiteral(" / "))),
                          QStringLiteral("Hersteller: ") + field(r, 4),
                          QStringLiteral("Gruppe: ") + field(r, 0)});
            for (int v = 0; v < variants.size(); ++v) {
                number += 10;
                // The prefix follows the kind: 1 gives M, 2 gives V, 5 gives T, anything else D.
                // The first kind-1 article is therefore M10010.
                const QString artnr = (art == 1   ? QStringLiteral("M")
                                       : art == 2 ? QStringLiteral("V")
                                       : art == 5 ? QStringLiteral("T")
                                                  : QStringLiteral("D")) +
                                      QString::number(number);
                allArticles << artnr;
                QString name = field(r, 3);
                name.replace(QStringLiteral("{}"), variants[v]);
                // The creation date lies between 2019-01-01 and 2199 days later.
                const QDate created = QDate(2019, 1, 1).addDays(int(rnd.bounded(2200)));
                // KENNZ1 is MIETE for kind 1, and KENNZ2 is TOP for the first variant. INAKTIV is
                // 1 when the number is divisible by 97, for example 10670. The price rises by 10
                // per variant index: 12.5, 22.5, 32.5. The weight (0 to 49.99) draws from rnd only
                // for kinds up to 2, since list elements are evaluated left to right.
                execBound(
                    QStringLiteral(
                        "INSERT INTO MART (ARTNR, TYP, BEZEICHNUNG, OBERGRUPPE, GRUPPE, UNTGRUPPE, "
                        "HERSTELLER, LAGERORT, KENNZ1, KENNZ2, KENNZ3, KENNZ4, KENNZ5, ARTIKELART, "
                        "INAKTIV, EINHEIT, VKPREIS, GEWICHT, LANGTEXT, ERFDATUM) VALUES "
                        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {artnr,
                     field(r, 2),
                     name,
                     main,
                     textOrNull(path.value(1)),
                     textOrNull(path.value(2)),
                     textOrNull(field(r, 4)),
                     textOrNull(field(r, 7)),
                     art == 1 ? QVariant(QStringLiteral("MIETE")) : QVariant(QMetaType(QMetaType::QString)),
                     v == 0 ? QVariant(QStringLiteral("TOP")) : QVariant(QMetaType(QMetaType::QString)),
                     textOrNull(QString()),
                     textOrNull(QString()),
                     textOrNull(QString()),
                     art,
                     number % 97 == 0 ? 1 : 0,
                     textOrNull(field(r, 6)),
                     field(r, 5).isEmpty() ? QVariant(QMetaType(QMetaType::Double))
                                           : QVariant(price + 10.0 * v),
                     art <= 2 ? QVariant(double(rnd.bounded(5000)) / 100.0)
                              : QVariant(QMetaType(QMetaType::Double)),
                     QStringLiteral("%1\n\nHersteller: %2\nEinheit: %3").arg(name, field(r, 4), field(r, 6)),
                     created.toString(Qt::ISODate)});
                if (art >= 3 && art != 5)
                    continue; // services and working time carry no documents
                // LFDNR counts 1, 2, 3 within each article. The drawing links further down use 20
                // and above.
                int lfd = 0;
                if (art == 5) {
                    // Text articles: one text file each.
                    const QString f = folder(QStringLiteral("Texte"));
                    const QString fn = QStringLiteral("Textbaustein_") + artnr + QStringLiteral(".txt");
                    writeText(files_ + QStringLiteral("/Texte/") + fn,
                              name + QStringLiteral("\n\nDemo-Textbaustein.\n"));
                    link(artnr, ++lfd, f, fn, true);
                    continue;
                }
                // Every fourth variant (index 3, 7, …) has no data sheet link.
                if (v % 4 != 3)
                    link(artnr, ++lfd, sheetFolder, sheetName, !sheetMissing);
                // Only the first two variants get a photo. Numbers divisible by 11 get a link but
                // no file: 10010 = 11*910, so the very first article's photo is missing.
                if (v < 2) {
                    const QString photoFolder = folder(QStringLiteral("Fotos/") + main);
                    const QString photo = artnr + QStringLiteral(".png");
                    const bool photoMissing = number % 11 == 0;
                    if (!photoMissing)
                        writePng(files_ + QStringLiteral("/Fotos/") + main + u'/' + photo, name.left(34),
                                 number);
                    link(artnr, ++lfd, photoFolder, photo, !photoMissing);
                }
                // The first variant of each kind-1 family gets an operating manual named after the
                // type column. Families with the same type share one file, which is written and
                // counted only once, yet each of them links to it.
                if (art == 1 && v == 0) {
                    const QString f = folder(QStringLiteral("Anleitungen"));
                    const QString fn = QStringLiteral("Bedienungsanleitung %1.txt").arg(field(r, 2));
                    if (!QFile::exists(files_ + QStringLiteral("/Anleitungen/") + fn))
                        writeText(
                            files_ + QStringLiteral("/Anleitungen/") + fn,
                            QStringLiteral("Bedienungsanleitung %1\n\n1. Sichtprüfung vor Arbeitsbeginn.\n2. "
                                           "Nur eingewiesenes Personal.\n3. Nach Gebrauch reinigen.\n")
                                .arg(field(r, 2)));
                    link(artnr, ++lfd, f, fn, true);
                }
            }
        }
        // This comes after the loop so that the drawing indexes refer to the full list of article
        // numbers.
        drawings(allArticles);
    }

    // Drawings whose files were renamed from "P-<nr>" to "<nr>-P" (the automatic correction of
    // the invalid-link report finds them again), and a few links that are broken for good.
    void drawings(const QStringList& articles)
    {
        const QString f = folder(QStringLiteral("Zeichnungen"));
        // Only the file on disk is written here; each caller decides separately which name the
        // link holds.
        const auto drawing = [&](const QString& onDisk, const QString& title) {
            writePdf(files_ + QStringLiteral("/Zeichnungen/") + onDisk, title,
                     {QStringLiteral("Werkstattzeichnung"), QStringLiteral("Maßstab 1:10")});
        };
        struct Drawing
        {
            int article;
            const char* linkName;
            const char* diskName; // nullptr: no file at all
        };
        // Each entry pairs an index into the article list with the name the link stores and the
        // name written to disk. The entries cover a renamed file, a change of case, an extra
        // suffix, a missing extension, no file at all and a different name, plus two whose names
        // match.
        const Drawing list[] = {
            {0, "P-4711.pdf", "4711-P.pdf"},
            {3, "P-4712.pdf", "4712-P.pdf"},
            {7, "P-4713.pdf", "4713-P.pdf"},
            {12, "p-4714.pdf", "4714-P.pdf"},
            {20, "P-4715.2.pdf", "4715-P.pdf"},
            {25, "P-4716", "4716-P"},
            {31, "P-4717.pdf", nullptr},
            {40, "P-4718.pdf", "4718.pdf"},
            {44, "4719-P.pdf", "4719-P.pdf"},
            {50, "Prüfbericht Bühne 2024.pdf", "Prüfbericht Bühne 2024.pdf"},
        };
        for (const Drawing& d : list) {
            // The index is the entry's article value times 5, wrapped at the list size. With 100
            // articles, entry 12 picks index 60.
            const QString artnr = articles.value(d.article * 5 % articles.size());
            const QString linkName = QString::fromUtf8(d.linkName);
            if (d.diskName)
                drawing(QString::fromUtf8(d.diskName), QStringLiteral("Zeichnung ") + linkName);
            // The link exists on disk only when its own name is there.
            link(artnr, 20 + d.article, f, linkName, d.diskName && qstrcmp(d.linkName, d.diskName) == 0);
        }
        // A folder without its trailing separator, an empty file name, and a link whose
        // article no longer exists.
        const QString noSep = f.left(f.size() - 1);
        link(articles.value(2), 30, noSep, QStringLiteral("4711-P.pdf"), false);
        link(articles.value(4), 31, f, QString(), false);
        drawing(QStringLiteral("Altteil 0815.pdf"), QStringLiteral("Altteil"));
        // X is not one of the prefixes articles() produces, so these two links point at article
        // numbers that have no MART row. The first still has its file; the second has none.
        link(QStringLiteral("X99999"), 1, f, QStringLiteral("Altteil 0815.pdf"), true);
        link(QStringLiteral("X99998"), 1, f, QStringLiteral("Altteil 0816.pdf"), false);
    }

    // This is kept from contacts() for invoices(): the address number, the short name, and whether
    // the contact is a supplier.
    struct Contact
    {
        int adrnr;
        QString kurzname;
        bool supplier;
    };
    QList<Contact> contacts_;

    // Columns 0 to 10 are the short name, address, street, postcode, town, country and the contact
    // data. Column 11 holds the letters K (customer) and/or L (supplier), 12 the inactive status,
    // 13 a keyword and 14 a remark.
    void contacts()
    {
        const QList<QStringList> rows = readTable(demo_ + QStringLiteral("/data/kontakte.txt"));
        QRandomGenerator rnd(815);
        // Address numbers rise by 1 to 5 from 1000. Customer numbers 10010, 10020, … and supplier
        // numbers 70010, … are given only where the letter is present, and 0 otherwise. A contact
        // can have both.
        int adrnr = 1000, kunde = 10000, lief = 70000;
        const QStringList subjects = {QStringLiteral("Angebot"),        QStringLiteral("Auftragsbestätigung"),
                                      QStringLiteral("Lieferschein"),   QStringLiteral("Mietvertrag"),
                                      QStringLiteral("Schriftverkehr"), QStringLiteral("Übergabeprotokoll")};
        const QStringList users = {QStringLiteral("ADMIN"), QStringLiteral("DEMO"), QStringLiteral("MK")};
        for (const QStringList& r : rows) {
            adrnr += 1 + int(rnd.bounded(5));
            const QString kind = field(r, 11);
            const bool customer = kind.contains(u'K');
            const bool supplier = kind.contains(u'L');
            const QString status = field(r, 12);
            // An empty status column becomes a NULL integer in INAKTIV.
            execBound(
                QStringLiteral(
                    "INSERT INTO ADR (ADRNR, KURZNAME, ANSCHRIFT, STR, PLZ, ORT, LANDKENNZ, TELGESCH, "
                    "TELEFAX, TELMOBIL, TELPRIV, MAIL, HOMEPAGE, KUNDENNR, LIEFERNR, INAKTIV, STICHWORT, "
                    "BEMERKUNG, ERFDATUM) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {adrnr, field(r, 0), field(r, 1), field(r, 2), field(r, 3), field(r, 4), field(r, 5),
                 textOrNull(field(r, 6)), textOrNull(field(r, 7)), textOrNull(field(r, 8)),
                 textOrNull(QString()), textOrNull(field(r, 9)), textOrNull(field(r, 10)),
                 customer ? (kunde += 10) : 0, supplier ? (lief += 10) : 0,
                 status.isEmpty() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(status.toInt()),
                 textOrNull(field(r, 13)), textOrNull(field(r, 14)),
                 QDate(2015, 3, 1).addDays(int(rnd.bounded(3000))).toString(Qt::ISODate)});
            contacts_ << Contact{adrnr, field(r, 0), supplier};

            // Documents of the contact.
            const int docs = int(rnd.bounded(5));
            if (docs == 0)
                continue;
            QString safe = field(r, 0);
            const QString f = folder(QStringLiteral("Kontakte/") + safe);
            for (int d = 0; d < docs; ++d) {
                const QString subject = subjects[int(rnd.bounded(subjects.size()))];
                const QDate date = QDate(2022, 1, 10).addDays(int(rnd.bounded(1300)));
                // About two in three documents are PDFs, the rest text files.
                const bool pdf = rnd.bounded(3) != 0;
                // This gives names such as "Angebot 2023-04-17 1.pdf". The running number keeps
                // names distinct within one contact even when subject and date repeat.
                const QString fn = QStringLiteral("%1 %2 %3.%4")
                                       .arg(subject, date.toString(QStringLiteral("yyyy-MM-dd")))
                                       .arg(d + 1)
                                       .arg(pdf ? QStringLiteral("pdf") : QStringLiteral("txt"));
                // About one document in twelve gets no file. Its row is still inserted, with the
                // remark "Datei fehlt", and counts as missing.
                const bool gone = rnd.bounded(12) == 0;
                if (!gone) {
                    const QString path = files_ + QStringLiteral("/Kontakte/") + safe + u'/' + fn;
                    if (pdf)
                        writePdf(path, subject,
                                 {field(r, 1), field(r, 2), field(r, 3) + u' ' + field(r, 4), QString(),
                                  QStringLiteral("Datum: ") + date.toString(QStringLiteral("dd.MM.yyyy"))});
                    else
                        writeText(path, subject + QStringLiteral("\n\n") + field(r, 1) + u'\n' +
                                            date.toString(QStringLiteral("dd.MM.yyyy")) + u'\n');
                }
                // The order number is 24000+d only for "Auftragsbestätigung", and the number in
                // D_BEZUG_RECHNNR is 51000+d only for "Lieferschein". The subject is followed by
                // the first 40 characters of the address, and the recording user is drawn from the
                // three short names.
                execBound(QStringLiteral(
                              "INSERT INTO DOKUMENT (D_BEZUG_ADRNR, D_EMPF_KURZNAME, D_BEZUG_FORMULAR, "
                              "D_DOKUMENTENART, D_BEZUG_AUFTRNR, D_BEZUG_BESTELLNR, D_BEZUG_RECHNNR, "
                              "D_BEZUG_EINGERCHNR, D_PFAD, D_DATEINAME, D_BETREFF, D_BEMERKUNG, ERFDATUM, "
                              "ERFUSER) VALUES (?, ?, 3, 1, ?, 0, ?, 0, ?, ?, ?, ?, ?, ?)"),
                          {adrnr, field(r, 0),
                           subject == QStringLiteral("Auftragsbestätigung") ? 24000 + d : 0,
                           subject == QStringLiteral("Lieferschein") ? 51000 + d : 0, f, fn,
                           QString(subject + u' ' + field(r, 1).left(40)),
                           gone ? QStringLiteral("Datei fehlt") : QString(), date.toString(Qt::ISODate),
                           users[int(rnd.bounded(users.size()))]});
                ++links;
                if (gone)
                    ++missing;
            }
        }
    }

    // Each supplier, in contact order, gets 2 to 5 invoices. IDs start at 501 and booking numbers
    // at 24001. LIEFERNR holds the contact's address number, and each invoice gets a DOKUMENT row
    // linking to it through D_BEZUG_EINGERCHNR.
    void invoices()
    {
        QRandomGenerator rnd(2024);
        int id = 500, buchnr = 24000;
        const QLocale german(QLocale::German, QLocale::Germany);
        for (const Contact& c : std::as_const(contacts_)) {
            if (!c.supplier)
                continue;
            const int n = 2 + int(rnd.bounded(4));
            for (int i = 0; i < n; ++i) {
                ++id;
                ++buchnr;
                // Dates run from 2023-01-05 up to 899 days later. Amounts run from 0.00 to
                // 4999.99, and invoice numbers look like R2024-12345 (the year, then 10000 to
                // 99999).
                const QDate date = QDate(2023, 1, 5).addDays(int(rnd.bounded(900)));
                const double amount = double(rnd.bounded(500000)) / 100.0;
                const QString rechnr =
                    QStringLiteral("R%1-%2").arg(date.year()).arg(rnd.bounded(90000) + 10000);
                execBound(QStringLiteral(
                              "INSERT INTO EINGANGSRECH (ID, BUCHNR, LIEFERNR, RECHNR, RECHDATUM, BETRAG, "
                              "ERFDATUM, ERFUSER) VALUES (?, ?, ?, ?, ?, ?, ?, 'SÖ')"),
                          {id, buchnr, c.adrnr, rechnr, date.toString(Qt::ISODate), amount,
                           date.addDays(3).toString(Qt::ISODate)});
                const QString year = QString::number(date.year());
                // The files are sorted into one folder per invoice year, for example
                // files/Eingangsrechnungen/2024/ER_24001.pdf.
                const QString f = folder(QStringLiteral("Eingangsrechnungen/") + year);
                const QString fn = QStringLiteral("ER_%1.pdf").arg(buchnr);
                // About one invoice in nine has no PDF. Its DOKUMENT row is still inserted and
                // counted as missing.
                const bool gone = rnd.bounded(9) == 0;
                if (!gone)
                    writePdf(
                        files_ + QStringLiteral("/Eingangsrechnungen/") + year + u'/' + fn,
                        QStringLiteral("Rechnung ") + rechnr,
                        {c.kurzname,
                         QStringLiteral("Rechnungsdatum: ") + date.toString(QStringLiteral("dd.MM.yyyy")),
                         QStringLiteral("Betrag: ") + german.toString(amount, 'f', 2) +
                             QStringLiteral(" EUR")});
                execBound(QStringLiteral(
                              "INSERT INTO DOKUMENT (D_BEZUG_ADRNR, D_EMPF_KURZNAME, D_BEZUG_FORMULAR, "
                              "D_DOKUMENTENART, D_BEZUG_AUFTRNR, D_BEZUG_BESTELLNR, D_BEZUG_RECHNNR, "
                              "D_BEZUG_EINGERCHNR, D_PFAD, D_DATEINAME, D_BETREFF, D_BEMERKUNG, ERFDATUM, "
                              "ERFUSER) VALUES (?, ?, 7, 2, 0, 0, 0, ?, ?, ?, ?, '', ?, 'SÖ')"),
                          {c.adrnr, c.kurzname, id, f, fn,
                           QString(QStringLiteral("Eingangsrechnung ") + rechnr),
                           date.addDays(3).toString(Qt::ISODate)});
                ++links;
                if (gone)
                    ++missing;
            }
        }
        // A document of an invoice that was deleted in the ERP.
        const QString f = folder(QStringLiteral("Eingangsrechnungen/2023"));
        // ER_23999.pdf is never written, since the booking numbers start at 24001. ID 999 matches
        // an EINGANGSRECH row only if more than 498 invoices were generated.
        execBound(
            QStringLiteral(
                "INSERT INTO DOKUMENT (D_BEZUG_ADRNR, D_EMPF_KURZNAME, D_BEZUG_FORMULAR, D_DOKUMENTENART, "
                "D_BEZUG_AUFTRNR, D_BEZUG_BESTELLNR, D_BEZUG_RECHNNR, D_BEZUG_EINGERCHNR, D_PFAD, "
                "D_DATEINAME, D_BETREFF, D_BEMERKUNG, ERFDATUM, ERFUSER) VALUES (0, 'UNBEKANNT', 7, 2, 0, "
                "0, 0, 999, ?, 'ER_23999.pdf', 'Rechnung ohne Beleg', '', '2023-12-29', 'SÖ')"),
            {f});
        ++links;
        ++missing;
    }

    QString demo_;
    QString files_;
    std::unique_ptr<QSqlQuery> q_;
};

// This returns the latest modification time of this executable and of the files directly in data/
// (not its subfolders). --if-needed compares it with kvdemo.db.
QDateTime newestInput(const QString& demo)
{
    QDateTime newest = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    const QFileInfoList data = QDir(demo + QStringLiteral("/data")).entryInfoList(QDir::Files);
    for (const QFileInfo& fi : data)
        newest = std::max(newest, fi.lastModified());
    return newest;
}

// The manual's pages, in the order of the archive.
const QStringList kManualPages = {
    QStringLiteral("index.htm"),    QStringLiteral("start.htm"),     QStringLiteral("artikel.htm"),
    QStringLiteral("kontakte.htm"), QStringLiteral("ungueltig.htm"), QStringLiteral("dateimanager.htm"),
    QStringLiteral("viewer.htm"),
};

// A demo folder without the first manual page only gets a note and no archive. Once the pages are
// there, any failure of WriteHelpArchive ends the program. This runs on every invocation,
// including up-to-date ones.
void writeManual(const QString& demo)
{
    const QString folder = demo + QStringLiteral("/Hilfe");
    if (!QFileInfo::exists(folder + u'/' + kManualPages.first())) {
        std::printf("gen_demo: no manual pages in %s\n", qPrintable(folder));
        return;
    }
    const QString target = folder + QStringLiteral("/bed_anleitung_dokman.mht");
    QString error;
    if (!WriteHelpArchive(folder, kManualPages, QStringLiteral("KORVAN-DokumentenManager – Anleitung"),
                          target, &error))
        die(error);
    std::printf("gen_demo: manual %s\n", qPrintable(target));
}

// The demo's documents as the file manager's start folder of every demo user who has not chosen one.
void seedFileManagerRoot(const QString& demo)
{
    const QString userFolder = demo + QStringLiteral("/User");
    QDir().mkpath(userFolder);
    // Unlike folder(), this path has no trailing separator.
    const QString files = QDir::toNativeSeparators(demo + QStringLiteral("/files"));
    const QString section = QStringLiteral("KvDokManDatMan");
    const QString key = QStringLiteral("RootFolder");
    for (const QStringList& r : readTable(demo + QStringLiteral("/data/benutzer.txt"))) {
        // The file name as the program builds it after the login (the short name as stored).
        IniFile ini(MakeSettingsFileName(userFolder, field(r, 0).left(10)));
        const auto keys = ini.readSection(section);
        // The key is matched without regard to case, so any existing RootFolder entry, even an
        // empty one, counts as the user's own choice and is kept.
        const bool chosen = std::any_of(keys.begin(), keys.end(), [&](const QPair<QString, QString>& kv) {
            return kv.first.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (!chosen && !ini.writeString(section, key, files))
            die(QStringLiteral("cannot write ") + ini.path());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // The offscreen platform lets QPainter, QPdfWriter and fonts work without a display. It is set
    // only when the caller has chosen no platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Arguments not starting with "-" are positional. An empty argument matches neither pattern
    // and is dropped.
    const QStringList positional = QStringList(args).filter(QRegularExpression(QStringLiteral("^[^-]")));
    const QStringList switches = QStringList(args).filter(QRegularExpression(QStringLiteral("^-")));
    // There must be exactly one folder, and every switch must be --if-needed (it may be repeated).
    // A usage error exits with 2, while die() exits with 1.
    if (positional.size() != 1 || switches.size() != switches.count(QStringLiteral("--if-needed"))) {
        std::fprintf(stderr, "usage: gen_demo DEMO_DIR [--if-needed]\n");
        return 2;
    }
    // The path is made absolute because the links store absolute folders.
    const QString demo = QDir(positional[0]).absolutePath();
    if (!QFileInfo::exists(demo + QStringLiteral("/data/artikel.txt")))
        die(demo + QStringLiteral(" holds no data/artikel.txt"));
    const QString dbFile = demo + QStringLiteral("/kvdemo.db");
    // Generation is skipped only when the switch is given, both kvdemo.db and files/ exist, and
    // the database is strictly newer than every input.
    if (args.contains(QStringLiteral("--if-needed")) && QFileInfo::exists(dbFile) &&
        QFileInfo::exists(demo + QStringLiteral("/files")) &&
        QFileInfo(dbFile).lastModified() > newestInput(demo)) {
        std::printf("gen_demo: %s is up to date\n", qPrintable(dbFile));
        writeManual(demo);
        seedFileManagerRoot(demo);
        return 0;
    }
    // The database is built in kvdemo.db.tmp, and a stale one is removed first so that SQLite
    // starts from a new file. If generation fails, die() leaves the existing kvdemo.db untouched.
    // QFile::rename does not overwrite, so the old database is removed just before the rename.
    const QString tmp = dbFile + QStringLiteral(".tmp");
    QFile::remove(tmp);
    Generator g(demo);
    g.run(tmp);
    QFile::remove(dbFile);
    if (!QFile::rename(tmp, dbFile))
        die(QStringLiteral("cannot rename ") + tmp);
    std::printf("gen_demo: %s: %d links (%d to missing files), %d files in %s/files\n", qPrintable(dbFile),
                g.links, g.missing, g.filesWritten, qPrintable(demo));
    writeManual(demo);
    seedFileManagerRoot(demo);
    return 0;
}
