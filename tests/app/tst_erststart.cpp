// SPDX-License-Identifier: GPL-3.0-or-later
// The first start without KORVAN.INI: the first-start dialog, the INI file chosen and remembered for
// the user, /K and a KORVAN.INI beside the program before the remembered one, the demo database,
// and ending the program from the dialog.
#include "app/dlgerststart.h"
#include "app/frmmain.h"
#include "db/dialect.h"
#include "scriptedmessages.h"
#include "session/config.h"
#include "testdb.h"
#include "util/helpers.h"
#include "util/inifile.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Runs the first-start dialog: lets steps act on it and returns its result.
std::function<int(QDialog&)> firstStartHandler(std::function<void(TDlgErststart&)> steps)
{
    return [steps](QDialog& d) {
        auto* dlg = qobject_cast<TDlgErststart*>(&d);
        if (!dlg)
            return -1;
        steps(*dlg);
        return d.result();
    };
}

void writeErpIni(const QString& file, const QString& alias, const QString& databaseFile,
                 const QString& userFolder)
{
    IniFile ini(file);
    QVERIFY(ini.writeString(QStringLiteral("Path"), QStringLiteral("User"), userFolder));
    QVERIFY(ini.writeString(QStringLiteral("Options"), QStringLiteral("Database"), alias));
    QVERIFY(ini.writeString(QStringLiteral("Options"), QStringLiteral("DatabaseDriverName"),
                            QStringLiteral("SQLITE")));
    QVERIFY(ini.writeString(QStringLiteral("Options"), QStringLiteral("DatabaseName"), databaseFile));
}

} // namespace

class TestErststart : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<TestDatabase> tdb_;
    std::unique_ptr<ScriptedMessages> sm_;
    QString startFolder_;

    QString homePath(const QString& name) const { return home_->filePath(name); }
    // The installed program: a folder without KORVAN.INI.
    QString programFolder() const { return homePath(QStringLiteral("bin")); }
    // The ERP's INI file, elsewhere.
    QString erpIni() const { return homePath(QStringLiteral("erp/KORVAN.INI")); }

    std::unique_ptr<TFrmMain> start(const QStringList& arguments)
    {
        auto w = std::make_unique<TFrmMain>(arguments);
        w->FormShow();
        return w;
    }

    static bool databaseOpen()
    {
        return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).isOpen();
    }

    static void closeDatabase()
    {
        QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).close();
    }

private slots:
    void initTestCase() { startFolder_ = QDir::currentPath(); }

    void init()
    {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        // The user's folders of the desktop, the system's data folders and the program, all here.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(homePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(homePath(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(homePath(QStringLiteral("share"))));
        QVERIFY(QDir().mkpath(programFolder()));
        QVERIFY(QDir().mkpath(homePath(QStringLiteral("erp"))));
        SetProgramFilePath(programFolder() + QStringLiteral("/kvdokman"));

        tdb_ = std::make_unique<TestDatabase>();
        QVERIFY(tdb_->isOpen());
        QVERIFY(tdb_->exec(
            "INSERT INTO MRLUSER (KURZNAME, VORNAME, NACHNAME, PASSWORT) VALUES ('ANNA', 'Anna', 'Berg', '" +
            EncodePassword("geheim") + "')"));
        // The program opens its own connection to the file.
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        writeErpIni(erpIni(), QStringLiteral("ERP"), tdb_->fileName(), homePath(QStringLiteral("erp/User")));

        sm_ = std::make_unique<ScriptedMessages>();
        TFrmMain::setConnectFunction({});
        TFrmMain::setHelpWindowFactory({}, {});
        TFrmMain::setFileManagerFactory({});
    }

    void cleanup()
    {
        sm_.reset();
        closeDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        tdb_.reset();
        SetProgramFilePath(QString());
        QDir::setCurrent(startFolder_);
        db::clearTerminationRequest();
        home_.reset();
    }

    // Chosen once, the INI file is read as /K would read it, the user is connected and logged in
    // without any other box, and the next start without /K reads it without asking.
    void chosenIniIsReadAndRemembered()
    {
        sm_->fileNames << erpIni();
        QString hint;
        bool demoOffered = true;
        sm_->dialogHandlers << firstStartHandler([&](TDlgErststart& dlg) {
            hint = dlg.labHinweis->text();
            demoOffered = !dlg.btnDemo->isHidden();
            dlg.btnIniWaehlen->click();
        });
        {
            auto w = start({QStringLiteral("/U:ANNA"), QStringLiteral("/P:geheim")});
            QCOMPARE(sm_->dialogsRun, 1);
            QVERIFY2(hint.contains(programFolder() + QStringLiteral("/KORVAN.INI")), qPrintable(hint));
            QVERIFY(hint.contains(QStringLiteral("/K")));
            QVERIFY(!demoOffered);
            QVERIFY(!w->programEnded());
            QCOMPARE(w->context().config.iniFilePath, erpIni());
            QCOMPARE(w->context().config.databaseAlias, QStringLiteral("ERP"));
            QVERIFY(databaseOpen());
            QCOMPARE(w->context().shortName, QStringLiteral("ANNA"));
            QCOMPARE(w->panDB->text(), QStringLiteral("ERP"));
            QCOMPARE(sm_->texts(), QStringList());
        }
        QCOMPARE(RememberedKorvanIni(), erpIni());
        QVERIFY(QFile::exists(homePath(QStringLiteral("config/KvDokMan/KvDokMan.conf"))));

        closeDatabase();
        {
            auto w = start({QStringLiteral("/U:ANNA"), QStringLiteral("/P:geheim")});
            QCOMPARE(sm_->dialogsRun, 1);
            QVERIFY(!w->programEnded());
            QCOMPARE(w->context().config.iniFilePath, erpIni());
            QCOMPARE(w->context().shortName, QStringLiteral("ANNA"));
        }
    }

    // Which file is read when several are there: /K first, then KORVAN.INI beside the program,
    // then the file remembered at a first start.
    void orderOfTheIniFiles_data()
    {
        QTest::addColumn<bool>("commandLine");
        QTest::addColumn<bool>("besideProgram");
        QTest::addColumn<QString>("expectedAlias");
        QTest::newRow("/K wins over the remembered") << true << false << "ANDERE";
        QTest::newRow("/K wins over beside the program") << true << true << "ANDERE";
        QTest::newRow("beside the program wins over the remembered") << false << true << "NEBEN";
        QTest::newRow("remembered") << false << false << "ERP";
    }
    void orderOfTheIniFiles()
    {
        QFETCH(bool, commandLine);
        QFETCH(bool, besideProgram);
        QFETCH(QString, expectedAlias);
        QVERIFY(RememberKorvanIni(erpIni()));
        const QString other = homePath(QStringLiteral("erp/ANDERE.INI"));
        writeErpIni(other, QStringLiteral("ANDERE"), tdb_->fileName(), homePath(QStringLiteral("erp/User")));
        if (besideProgram)
            writeErpIni(programFolder() + QStringLiteral("/KORVAN.INI"), QStringLiteral("NEBEN"),
                        tdb_->fileName(), homePath(QStringLiteral("erp/User")));
        QStringList arguments{QStringLiteral("/U:ANNA"), QStringLiteral("/P:geheim")};
        if (commandLine)
            arguments << QStringLiteral("/K:") + homePath(QStringLiteral("erp/ANDERE"));
        auto w = start(arguments);
        QCOMPARE(sm_->dialogsRun, 0);
        QCOMPARE(w->context().config.databaseAlias, expectedAlias);
        QCOMPARE(w->context().shortName, QStringLiteral("ANNA"));
        // Reading another file does not change the remembered one.
        QCOMPARE(RememberedKorvanIni(), erpIni());
    }

    // A remembered file that is gone (moved, a share not mounted) brings the dialog back, naming
    // the file looked for beside the program; so does a file named by /K that does not exist.
    void missingFileBringsTheDialog_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("remembered file gone") << QStringList() << "bin/KORVAN.INI";
        QTest::newRow("/K names no file") << QStringList{"/K:erp/FEHLT"} << "erp/FEHLT.INI";
    }
    void missingFileBringsTheDialog()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QVERIFY(RememberKorvanIni(homePath(QStringLiteral("erp/WEG.INI"))));
        // The relative /K name is found from the current folder, as always.
        QDir::setCurrent(home_->path());
        QString hint;
        sm_->dialogHandlers << firstStartHandler([&](TDlgErststart& dlg) {
            hint = dlg.labHinweis->text();
            dlg.btnBeenden->click();
        });
        auto w = start(arguments);
        QCOMPARE(sm_->dialogsRun, 1);
        QVERIFY2(hint.contains(homePath(named)), qPrintable(hint));
        QVERIFY(w->programEnded());
    }

    // A file that is not the ERP's INI (no [Options]), a name that does not exist and a cancelled
    // file dialog leave the dialog open; the next choice counts.
    void unusableChoiceKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("message");
        QTest::newRow("no [Options]") << "erp/andere.ini"
                                      << "keine Datenbank-Einstellungen (Abschnitt [Options])";
        QTest::newRow("missing") << "erp/fehlt.ini"
                                 << "kann nicht gelesen werden";
        QTest::newRow("folder") << "erp"
                                << "kann nicht gelesen werden";
        QTest::newRow("cancelled") << ""
                                   << "";
    }
    void unusableChoiceKeepsTheDialogOpen()
    {
        QFETCH(QString, choice);
        QFETCH(QString, message);
        QVERIFY(IniFile(homePath(QStringLiteral("erp/andere.ini")))
                    .writeString(QStringLiteral("Fenster"), QStringLiteral("Breite"), QStringLiteral("3")));
        sm_->fileNames << (choice.isEmpty() ? QString() : homePath(choice)) << erpIni();
        int resultAfterFirst = -1;
        sm_->dialogHandlers << firstStartHandler([&](TDlgErststart& dlg) {
            dlg.btnIniWaehlen->click();
            resultAfterFirst = dlg.result();
            dlg.btnIniWaehlen->click();
        });
        auto w = start({QStringLiteral("/U:ANNA"), QStringLiteral("/P:geheim")});
        QCOMPARE(resultAfterFirst, int(QDialog::Rejected));
        if (message.isEmpty()) {
            QCOMPARE(sm_->texts(), QStringList());
        } else {
            QCOMPARE(sm_->texts().size(), 1);
            QVERIFY2(sm_->texts().first().contains(message), qPrintable(sm_->texts().first()));
            QVERIFY(sm_->texts().first().contains(homePath(choice)));
        }
        QCOMPARE(w->context().config.iniFilePath, erpIni());
        QCOMPARE(w->context().shortName, QStringLiteral("ANNA"));
        QCOMPARE(RememberedKorvanIni(), erpIni());
    }

    // The demo (here as a package would install it, in the system's data folders) is offered and
    // opened with its folders relative to the folder above it; it is not remembered.
    void demoDatabase()
    {
        const QString base = homePath(QStringLiteral("share/kvdokman"));
        const QString demoIni = base + QStringLiteral("/demo/KORVAN.INI");
        QVERIFY(QDir().mkpath(base + QStringLiteral("/demo")));
        {
            IniFile ini(demoIni);
            QVERIFY(ini.writeString(QStringLiteral("Path"), QStringLiteral("Prog"), QStringLiteral("demo")));
            QVERIFY(
                ini.writeString(QStringLiteral("Path"), QStringLiteral("User"), QStringLiteral("demo/User")));
            QVERIFY(ini.writeString(QStringLiteral("Path"), QStringLiteral("Update"),
                                    QStringLiteral("demo/Update")));
            QVERIFY(ini.writeString(QStringLiteral("Options"), QStringLiteral("Database"),
                                    QStringLiteral("KVDEMO")));
            QVERIFY(ini.writeString(QStringLiteral("Options"), QStringLiteral("DatabaseDriverName"),
                                    QStringLiteral("SQLITE")));
            QVERIFY(
                ini.writeString(QStringLiteral("Options"), QStringLiteral("DatabaseName"), tdb_->fileName()));
        }
        QCOMPARE(FindDemoIni(programFolder()), demoIni);
        QString demoText;
        sm_->dialogHandlers << firstStartHandler([&](TDlgErststart& dlg) {
            QVERIFY(!dlg.btnDemo->isHidden());
            demoText = dlg.labDemo->text();
            dlg.btnDemo->click();
        });
        {
            auto w = start({QStringLiteral("/U:ANNA"), QStringLiteral("/P:geheim")});
            QVERIFY(!w->programEnded());
            QVERIFY(demoText.contains(demoIni));
            QCOMPARE(w->context().config.iniFilePath, demoIni);
            QCOMPARE(w->context().config.databaseAlias, QStringLiteral("KVDEMO"));
            QCOMPARE(QDir::currentPath(), base);
            QCOMPARE(w->context().shortName, QStringLiteral("ANNA"));
            QCOMPARE(sm_->texts(), QStringList());
        }
        // The settings went into the demo's user folder; nothing is remembered.
        QVERIFY(QFile::exists(base + QStringLiteral("/demo/User/ANNA.CFG")));
        QCOMPARE(RememberedKorvanIni(), QString());
    }

    // Where a demo is found: in the program's folder or the one above it (a build in the checkout),
    // or in the system's data folders; only a demo whose SQLite database is there counts.
    void findDemo_data()
    {
        QTest::addColumn<QString>("place"); // folder of demo/KORVAN.INI below the home folder
        QTest::addColumn<QString>("driver");
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<bool>("found");
        QTest::newRow("none") << ""
                              << "SQLITE" << true << false;
        QTest::newRow("program folder") << "bin"
                                        << "SQLITE" << true << true;
        QTest::newRow("checkout above the build") << "."
                                                  << "SQLITE" << true << true;
        QTest::newRow("system data folder") << "share/kvdokman"
                                            << "SQLITE" << true << true;
        QTest::newRow("user data folder") << "data/kvdokman"
                                          << "SQLITE" << true << true;
        QTest::newRow("database not built") << "."
                                            << "SQLITE" << false << false;
        QTest::newRow("not the embedded database") << "."
                                                   << "MSSQL" << true << false;
    }
    void findDemo()
    {
        QFETCH(QString, place);
        QFETCH(QString, driver);
        QFETCH(bool, withDatabase);
        QFETCH(bool, found);
        QString ini;
        if (!place.isEmpty()) {
            const QString demo = QDir::cleanPath(homePath(place) + QStringLiteral("/demo"));
            QVERIFY(QDir().mkpath(demo));
            ini = demo + QStringLiteral("/KORVAN.INI");
            IniFile file(ini);
            QVERIFY(
                file.writeString(QStringLiteral("Options"), QStringLiteral("DatabaseDriverName"), driver));
            QVERIFY(file.writeString(QStringLiteral("Options"), QStringLiteral("DatabaseName"),
                                     QStringLiteral("kvdemo.db")));
            if (withDatabase)
                QVERIFY(QFile::copy(tdb_->fileName(), demo + QStringLiteral("/kvdemo.db")));
        }
        QCOMPARE(FindDemoIni(programFolder()), found ? ini : QString());
        QCOMPARE(FindDemoIni(programFolder() + QStringLiteral("/")), found ? ini : QString());
    }

    // "Beenden" (or closing the dialog) ends the program before any connection, with no other box.
    void endFromTheDialog_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("Beenden") << true;
        QTest::newRow("closed") << false;
    }
    void endFromTheDialog()
    {
        QFETCH(bool, button);
        sm_->dialogHandlers << firstStartHandler([&](TDlgErststart& dlg) {
            if (button)
                dlg.btnBeenden->click();
            else
                dlg.reject();
        });
        auto w = start({});
        QCOMPARE(sm_->dialogsRun, 1);
        QVERIFY(w->programEnded());
        QCOMPARE(sm_->texts(), QStringList());
        QVERIFY(!databaseOpen());
        QVERIFY(w->context().settingsFileName.isEmpty());
        QCOMPARE(RememberedKorvanIni(), QString());
        QVERIFY(!QFile::exists(homePath(QStringLiteral("config/KvDokMan/KvDokMan.conf"))));
    }
};

QTEST_MAIN(TestErststart)
#include "tst_erststart.moc"
