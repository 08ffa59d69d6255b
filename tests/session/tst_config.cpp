// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedmessages.h"
#include "session/config.h"
#include "util/helpers.h"
#include "util/inifile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Checks how Config is filled: from command-line switches, from KORVAN.INI in a temporary folder,
// and the round trip of the per-user settings files with their German failure warning.
class TestConfig : public QObject
{
    Q_OBJECT
    QTemporaryDir dir_;

    // Every test writes to the same KORVAN.INI, and Truncate drops anything left from an earlier
    // test.
    QString writeIni(const QByteArray& content)
    {
        const QString p = dir_.filePath(QStringLiteral("KORVAN.INI"));
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        return p;
    }

private slots:
    // Runs after each test function; invalidDatabaseTypeIsReported sets the termination request,
    // which would otherwise carry over.
    void cleanup() { db::clearTerminationRequest(); }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // "default" is the preset iniFilePath: without a /K switch it stays unchanged.
        QTest::newRow("none") << QStringList() << "default"
                              << ""
                              << "";
        QTest::newRow("K other") << QStringList{"/K:OTHER"} << "OTHER.INI"
                                 << ""
                                 << "";
        // A bare /K still gets ".INI" appended, giving ".INI".
        QTest::newRow("K alone") << QStringList{"/K"} << ".INI"
                                 << ""
                                 << "";
        // The character after /k is skipped whatever it is: "/kXabc" gives "abc.INI".
        QTest::newRow("lower k any separator") << QStringList{"/kXabc"} << "abc.INI"
                                               << ""
                                               << "";
        // The user name is cut to ten characters: "ABCDEFGHIJKL" becomes "ABCDEFGHIJ".
        QTest::newRow("user cut to 10") << QStringList{"/U:ABCDEFGHIJKL"} << "default"
                                        << "ABCDEFGHIJ"
                                        << "";
        // An empty value after /P is stored as one blank, not as an empty string.
        QTest::newRow("empty password is blank") << QStringList{"/P="} << "default"
                                                 << ""
                                                 << " ";
        // Switches are read in order and case does not matter, so /u=Bob replaces /U:a; an
        // argument that is no switch is ignored.
        QTest::newRow("all, later wins") << QStringList{"/U:a", "/p:secret", "/u=Bob", "unknown"} << "default"
                                         << "Bob"
                                         << "secret";
        // Only ".INI" is appended; the case of the given path is kept.
        QTest::newRow("case kept") << QStringList{"/K:/tmp/MyIni"} << "/tmp/MyIni.INI"
                                   << ""
                                   << "";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, ini);
        QFETCH(QString, user);
        QFETCH(QString, password);
        Config c;
        // Preset so that rows without /K can show the value left untouched.
        c.iniFilePath = QStringLiteral("default");
        ParseCommandLine(args, c);
        QCOMPARE(c.iniFilePath, ini);
        QCOMPARE(c.commandLineUser, user);
        QCOMPARE(c.commandLinePassword, password);
    }

    void iniDefaults()
    {
        ScriptedMessages m;
        Config c;
        // With no INI file every value is a default: "/opt/korvan/" loses its trailing separator
        // and Hilfe, User and Update are appended to it.
        c.iniFilePath = dir_.filePath(QStringLiteral("missing.INI"));
        ReadKorvanIni(c, QStringLiteral("/opt/korvan/"));
        QCOMPARE(c.programFolder, QStringLiteral("/opt/korvan"));
        QCOMPARE(c.helpFolder, QStringLiteral("/opt/korvan/Hilfe"));
        QCOMPARE(c.userFolder, QStringLiteral("/opt/korvan/User"));
        QCOMPARE(c.updateFolder, QStringLiteral("/opt/korvan/Update"));
        QCOMPARE(c.databaseAlias, QStringLiteral("KORVAN"));
        QCOMPARE(c.databaseType, DatabaseType::MSSQL);
        QCOMPARE(c.useSqlUser, false);
        QCOMPARE(c.databaseServerName, QString());
        QCOMPARE(c.tablePrefix, QString());
        QCOMPARE(c.databaseName, QStringLiteral("KORVAN"));
        QCOMPARE(c.databaseUser, QStringLiteral("KORVAN"));
        QCOMPARE(c.databasePassword, QString());
        // A missing INI file shows no message.
        QVERIFY(m.shown.isEmpty());
    }

    void iniFolderRules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("update");
        // With or without a trailing separator after Prog the subfolders come out the same.
        QTest::newRow("prog with trailing separator")
            << QByteArray("[Path]\nProg=/srv/erp/\n") << "/srv/erp/Hilfe"
            << "/srv/erp/User"
            << "/srv/erp/Update";
        QTest::newRow("prog without") << QByteArray("[Path]\nProg=/srv/erp\n") << "/srv/erp/Hilfe"
                                      << "/srv/erp/User"
                                      << "/srv/erp/Update";
        QTest::newRow("windows prog backslash")
            << QByteArray("[Path]\nProg=C:\\KORVAN\\\n") << "C:\\KORVAN/Hilfe"
            << "C:\\KORVAN/User"
            << "C:\\KORVAN/Update";
        QTest::newRow("network user path collapses")
            << QByteArray("[Path]\nUser=\\\\server\\\\share\\user\n") << "/p/Hilfe"
            << "\\server\\share\\user"
            << "/p/Update";
        // Section and key names in lower case are still read; User is not named, so it stays below
        // /p.
        QTest::newRow("explicit folders") << QByteArray("[path]\nhelp=/h\nupdate=/u\n") << "/h"
                                          << "/p/User"
                                          << "/u";
    }
    void iniFolderRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, help);
        QFETCH(QString, user);
        QFETCH(QString, update);
        Config c;
        c.iniFilePath = writeIni(content);
        ReadKorvanIni(c, QStringLiteral("/p/"));
        QCOMPARE(c.helpFolder, help);
        QCOMPARE(c.userFolder, user);
        QCOMPARE(c.updateFolder, update);
    }

    void iniOptionsAndPasswords()
    {
        // DPW holds the encoded password, stored as Windows-1252 bytes as the INI is read.
        const QString dpw = EncodePassword(QStringLiteral("geheim"));
        // " mysql " with blanks and in lower case still selects MYSQL, and the prefix "erp" comes
        // back as "ERP.".
        const QByteArray content =
            "[Options]\r\nDatabase=ERPDSN\r\nUseSQLUser=1\r\nDatabaseDriverName= mysql \r\n"
            "DatabaseServerName=db1:3307\r\nDatabaseTblPrefix=erp\r\nDatabaseName=erp\r\n"
            "DatabaseUser=sa\r\nDPW=" +
            IniFile::toWindows1252(dpw) + "\r\nDatabasePW=plain\r\n";
        Config c;
        c.iniFilePath = writeIni(content);
        ReadKorvanIni(c, QStringLiteral("/p/"));
        QCOMPARE(c.databaseAlias, QStringLiteral("ERPDSN"));
        QVERIFY(c.useSqlUser);
        QCOMPARE(c.databaseType, DatabaseType::MYSQL);
        // Reading the INI also sets the global database type used by the db layer.
        QCOMPARE(db::databaseType(), DatabaseType::MYSQL);
        QCOMPARE(c.databaseServerName, QStringLiteral("db1:3307"));
        QCOMPARE(c.tablePrefix, QStringLiteral("ERP."));
        QCOMPARE(c.databaseUser, QStringLiteral("sa"));
        // DPW decodes (in upper case) and DatabasePW is not read.
        QCOMPARE(c.databasePassword, QStringLiteral("GEHEIM"));

        // DPW longer than 20 characters: DatabasePW is used.
        c = Config();
        // 26 characters is more than the 20 allowed for DPW, so the plain DatabasePW is used.
        c.iniFilePath = writeIni("[Options]\nDPW=ABCDEFGHIJKLMNOPQRSTUVWXYZ\nDatabasePW=plain\n");
        ReadKorvanIni(c, QStringLiteral("/p/"));
        QCOMPARE(c.databasePassword, QStringLiteral("plain"));
    }

    void invalidDatabaseTypeIsReported()
    {
        ScriptedMessages m;
        Config c;
        // An unknown driver leaves the type None, requests termination and shows one message with
        // the name in upper case.
        c.iniFilePath = writeIni("[Options]\nDatabaseDriverName=postgres\n");
        ReadKorvanIni(c, QStringLiteral("/p/"));
        QCOMPARE(c.databaseType, DatabaseType::None);
        QVERIFY(db::terminationRequested());
        QCOMPARE(m.shown.size(), 1);
        QVERIFY(m.lastText().contains(QStringLiteral("Der Datenbanktyp POSTGRES ist nicht zulässig.")));
    }

    void userSettingsRoundTrip()
    {
        // The settings file is the short name plus ".CFG" in the given folder.
        const QString file = MakeSettingsFileName(dir_.path(), QStringLiteral("MUE"));
        QCOMPARE(file, dir_.path() + QStringLiteral("/MUE.CFG"));
        // Removed so that load finds no file and every field keeps its default.
        QFile::remove(file);
        UserSettings s;
        s.load(file);
        QCOMPARE(s.panArtikelTreeWidth, 200);
        QCOMPARE(s.panArtikelDokumenteWidth, 430);
        QCOMPARE(s.panKontakteGridWidth, 600);
        QCOMPARE(s.chkArtikelNurMitDoks, false);

        // Unchanged defaults are still written: all ten keys.
        s.save(file);
        const auto keys = IniFile(file).readSection(QStringLiteral("KvDokMan"));
        // Saving writes every key of the KvDokMan section even when nothing changed: ten keys.
        QCOMPARE(keys.size(), 10);

        s.chkArtikelNurMitDoks = true;
        s.chkArtUngueltVerknMark = true;
        s.chkArtUngueltVerknAutoRefesh = true;
        s.panArtikelTreeWidth = 321;
        s.panArtikelDokumenteWidth = 500;
        s.panKontakteGridWidth = 640;
        s.chkKontakteNurMitDoks = true;
        s.chkKontakteUngueltVerknMark = true;
        s.OpenDialog1InitialDir = QStringLiteral("/daten/zeichnungen");
        s.OpenDialog2InitialDir = QStringLiteral("/daten/briefe");
        s.save(file);
        UserSettings r;
        r.load(file);
        QCOMPARE(r.chkArtikelNurMitDoks, true);
        QCOMPARE(r.chkArtUngueltVerknMark, true);
        QCOMPARE(r.chkArtUngueltVerknAutoRefesh, true);
        QCOMPARE(r.panArtikelTreeWidth, 321);
        QCOMPARE(r.panArtikelDokumenteWidth, 500);
        QCOMPARE(r.panKontakteGridWidth, 640);
        QCOMPARE(r.chkKontakteNurMitDoks, true);
        QCOMPARE(r.chkKontakteUngueltVerknMark, true);
        QCOMPARE(r.OpenDialog1InitialDir, QStringLiteral("/daten/zeichnungen"));
        QCOMPARE(r.OpenDialog2InitialDir, QStringLiteral("/daten/briefe"));

        // A width that is not a number restores its default.
        IniFile(file).writeString(QStringLiteral("KvDokMan"), QStringLiteral("panArtikelTreeWidth"),
                                  QStringLiteral("breit"));
        // "breit" cannot be read as a width, so load falls back to the default 200.
        r.load(file);
        QCOMPARE(r.panArtikelTreeWidth, 200);
    }

    // A settings file that cannot be written: one German warning per save, not one per key.
    void failedSaveIsReported_data()
    {
        // store picks which of the three settings types does the save.
        QTest::addColumn<int>("store");
        QTest::newRow("user") << 0;
        QTest::newRow("file manager") << 1;
        QTest::newRow("preview") << 2;
    }
    void failedSaveIsReported()
    {
        QFETCH(int, store);
        ScriptedMessages m;
        const QString file = dir_.filePath(QStringLiteral("ORDNER.CFG"));
        // A folder is made at the file's path, so opening it as a file fails.
        QVERIFY(QDir().mkpath(file)); // a folder where the file should be
        const bool saved = store == 0   ? UserSettings().save(file)
                           : store == 1 ? FileManagerSettings().save(file)
                                        : PreviewSettings().save(file);
        QVERIFY(!saved);
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].kind, Messages::Kind::Warning);
        // The message shows the path with native separators.
        QCOMPARE(m.shown[0].text, QStringLiteral("Die Einstellungen konnten nicht in die Datei ") +
                                      QDir::toNativeSeparators(file) +
                                      QStringLiteral(" geschrieben werden.\nBitte prüfen Sie, ob die Datei "
                                                     "beschreibbar ist."));
        // A file that can be written: no message.
        const QString good = dir_.filePath(QStringLiteral("GUT.CFG"));
        // A save that works adds no message, so the count stays at 1.
        QVERIFY(store == 0   ? UserSettings().save(good)
                : store == 1 ? FileManagerSettings().save(good)
                             : PreviewSettings().save(good));
        QCOMPARE(m.shown.size(), 1);
    }

    void otherSections()
    {
        const QString file = dir_.filePath(QStringLiteral("X.CFG"));
        FileManagerSettings fm;
        // X.CFG does not exist yet, so the defaults are checked first.
        fm.load(file);
        QCOMPARE(fm.RootFolder, QStringLiteral("sfMyComputer"));
        QCOMPARE(fm.cboAnsichtItemIndex, 0);
        fm.RootFolder = QStringLiteral("/home");
        fm.cboAnsichtItemIndex = 2;
        fm.chkSucheDateiInDok = true;
        fm.save(file);
        FileManagerSettings fm2;
        fm2.load(file);
        QCOMPARE(fm2.RootFolder, QStringLiteral("/home"));
        QCOMPARE(fm2.cboAnsichtItemIndex, 2);
        QCOMPARE(fm2.chkSucheDateiInDok, true);

        PreviewSettings pv;
        // The file holds only the file manager section so far, so every preview value is its
        // default.
        pv.load(file);
        QCOMPARE(pv.PrintMarginLeft, 1.5);
        QCOMPARE(pv.PrintMarginRight, 1.0);
        QCOMPARE(pv.PrintMarginTop, 0.5);
        QCOMPARE(pv.PrintMarginBottom, 0.5);
        QCOMPARE(pv.SeiteOrientation, 0);
        pv.PrintMarginLeft = 2.25;
        pv.SeiteOrientation = 1;
        // Saving the preview settings leaves the KvDokManDatMan section in the same file
        // untouched.
        pv.save(file);
        PreviewSettings pv2;
        pv2.load(file);
        QCOMPARE(pv2.PrintMarginLeft, 2.25);
        QCOMPARE(pv2.SeiteOrientation, 1);
        // The sections live side by side in one file.
        QVERIFY(IniFile(file).sectionExists(QStringLiteral("KvDokManDatMan")));
        QVERIFY(IniFile(file).sectionExists(QStringLiteral("PreviewForm")));
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
