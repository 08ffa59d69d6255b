// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program keeps its own files: beside a portable copy, in the user's folders of the
// desktop (XDG) for an installed program; nothing written beside a program in a folder the user
// cannot write to or in one of the system's program folders (also when root starts it); a failed
// save of the grid layouts said once.
#include "app/frmmain.h"
#include "db/dialect.h"
#include "db/queryops.h"
#include "scriptedmessages.h"
#include "session/config.h"
#include "testdb.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "widgets/gridlayout.h"

#include <QHeaderView>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs as a user who cannot write to the program's folder (a root-owned folder 0755). For root,
// who may write anywhere, the effective user becomes "nobody" for the scope.
class WithoutWriteAccess
{
public:
    explicit WithoutWriteAccess(const QString& folder)
    {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (::geteuid() == 0)
            switched_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
        else
            ::chmod(QFile::encodeName(folder).constData(), 0555);
    }
    ~WithoutWriteAccess()
    {
        if (switched_) {
            if (::seteuid(0) != 0 || ::setegid(0) != 0)
                qFatal("cannot return to root");
        }
    }
    bool ok() const { return switched_ || ::geteuid() != 0; }

private:
    bool switched_ = false;
};

// A folder everybody may write to (for the user "nobody" of WithoutWriteAccess).
void openForEverybody(const QString& folder)
{
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestProgramFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<TestDatabase> tdb_;
    std::unique_ptr<ScriptedMessages> sm_;

    QString homePath(const QString& name) const { return home_->filePath(name); }
    QString programFolder() const { return homePath(QStringLiteral("bin")); }
    QString configFolder() const { return homePath(QStringLiteral("config")); }
    QString dataFolder() const { return homePath(QStringLiteral("data")); }

    // A grid on MART with a layout store, its query open.
    struct Grid
    {
        QTableView view;
        Query query{QStringLiteral("qryMArt")};
        std::unique_ptr<GridLayoutStore> store;
        Grid()
        {
            query.addLine(QStringLiteral("SELECT ARTNR, BEZEICHNUNG FROM ~MART"));
            view.setModel(query.model());
            store = std::make_unique<GridLayoutStore>(&view, &query, QStringLiteral("FrmMaingrdArtikel"));
        }
        int column(const QString& field) const { return query.model()->record().indexOf(field); }
    };

private slots:
    void init()
    {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        QVERIFY(::chmod(QFile::encodeName(home_->path()).constData(), 0755) == 0);
        openForEverybody(configFolder());
        openForEverybody(dataFolder());
        QVERIFY(QDir().mkpath(programFolder()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder()));
        SetProgramFilePath(programFolder() + QStringLiteral("/kvdokman"));
        GridLayoutStore::setLayoutFilePath(QString());
        GridLayoutStore::clearSaveFailureNotice();
        tdb_ = std::make_unique<TestDatabase>();
        QVERIFY(tdb_->isOpen());
        QVERIFY(tdb_->exec(QStringLiteral("INSERT INTO MART (ARTNR, BEZEICHNUNG) VALUES ('1', 'Schraube')")));
        sm_ = std::make_unique<ScriptedMessages>();
    }

    void cleanup()
    {
        sm_.reset();
        tdb_.reset();
        SetProgramFilePath(QString());
        GridLayoutStore::clearSaveFailureNotice();
        db::clearTerminationRequest();
        home_.reset();
    }

    // The rule itself, on real folders.
    void keepFilesBesideProgram_data()
    {
        QTest::addColumn<QString>("folder"); // below the home folder, or absolute
        QTest::addColumn<bool>("withoutWriteAccess");
        QTest::addColumn<bool>("beside");
        QTest::newRow("portable copy") << "bin" << false << true;
        QTest::newRow("with a trailing separator") << "bin/" << false << true;
        QTest::newRow("folder not writable") << "bin" << true << false;
        QTest::newRow("missing folder") << "fehlt" << false << false;
        // Writable for root, and still not the program's own: the package manager owns it.
        QTest::newRow("system program folder") << "/usr/bin" << false << false;
        QTest::newRow("system program folder, local") << "/usr/local/bin" << false << false;
        QTest::newRow("link to a system folder") << "link" << false << false;
    }
    void keepFilesBesideProgram()
    {
        QFETCH(QString, folder);
        QFETCH(bool, withoutWriteAccess);
        QFETCH(bool, beside);
        QVERIFY(QFile::link(QStringLiteral("/usr/bin"), homePath(QStringLiteral("link"))));
        const QString path = folder.startsWith(u'/') ? folder : homePath(folder);
        bool result;
        {
            std::unique_ptr<WithoutWriteAccess> user;
            if (withoutWriteAccess) {
                user = std::make_unique<WithoutWriteAccess>(programFolder());
                QVERIFY(user->ok());
            }
            result = KeepFilesBesideProgram(path);
        }
        QCOMPARE(result, beside);
    }

    // Below /opt, where packages are installed too, only a copy marked portable (or one that kept
    // its layouts there before) keeps its files beside it.
    void besideProgramBelowOpt_data()
    {
        QTest::addColumn<QString>("file"); // put into the folder first
        QTest::addColumn<bool>("beside");
        QTest::newRow("installed below /opt") << "" << false;
        QTest::newRow("marked portable") << "kvdokman.portable" << true;
        QTest::newRow("layouts of an earlier run") << "kvdokman.ini" << true;
        QTest::newRow("another program's file") << "anderes.ini" << false;
    }
    void besideProgramBelowOpt()
    {
        QFETCH(QString, file);
        QFETCH(bool, beside);
        if (::access("/opt", W_OK) != 0)
            QSKIP("needs a folder below /opt (run as root)");
        QTemporaryDir opt(QStringLiteral("/opt/kvdokman-tst-XXXXXX"));
        QVERIFY(opt.isValid());
        SetProgramFilePath(opt.filePath(QStringLiteral("kvdokman")));
        if (!file.isEmpty()) {
            QFile f(opt.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(KeepFilesBesideProgram(opt.path()), beside);
        QCOMPARE(GridLayoutStore::layoutFilePath(),
                 beside ? opt.filePath(QStringLiteral("kvdokman.ini"))
                        : configFolder() + QStringLiteral("/KvDokMan/kvdokman.ini"));
    }

    // A portable copy keeps today's behaviour: the layouts in "kvdokman.ini" beside the program,
    // nothing in the user's folders.
    void portableCopyKeepsLayoutsBeside()
    {
        Grid grid;
        QVERIFY(OpenQuery(grid.query));
        grid.view.horizontalHeader()->resizeSection(grid.column(QStringLiteral("BEZEICHNUNG")), 333);
        QVERIFY(grid.store->saveLayout());
        QCOMPARE(GridLayoutStore::layoutFilePath(), programFolder() + QStringLiteral("/kvdokman.ini"));
        QVERIFY(IniFile(programFolder() + QStringLiteral("/kvdokman.ini"))
                    .sectionExists(QStringLiteral("FrmMaingrdArtikel")));
        QCOMPARE(entries(configFolder()), QStringList());
        CloseQuery(grid.query);
    }

    // A user who cannot write beside the program: nothing is written there, the layout goes to the
    // user's configuration folder and is read back from there.
    void layoutsOfAProgramInAFolderNotWritable()
    {
        Grid grid;
        QVERIFY(OpenQuery(grid.query));
        const int bez = grid.column(QStringLiteral("BEZEICHNUNG"));
        const int nr = grid.column(QStringLiteral("ARTNR"));
        QHeaderView* h = grid.view.horizontalHeader();
        h->moveSection(h->visualIndex(bez), 0);
        const int cw = grid.view.fontMetrics().averageCharWidth();
        h->resizeSection(bez, 40 * cw);
        bool saved = false;
        QString file;
        {
            WithoutWriteAccess user(programFolder());
            QVERIFY(user.ok());
            saved = grid.store->saveLayout();
            file = GridLayoutStore::layoutFilePath();
        }
        QVERIFY(saved);
        QCOMPARE(file, configFolder() + QStringLiteral("/KvDokMan/kvdokman.ini"));
        QCOMPARE(entries(programFolder()), QStringList());
        QCOMPARE(sm_->texts(), QStringList());

        // Read back by a new grid, as at the next start.
        Grid again;
        {
            WithoutWriteAccess user(programFolder());
            QVERIFY(user.ok());
            again.store->loadLayout();
        }
        again.store->setLayoutChanged(false);
        QVERIFY(OpenQuery(again.query));
        QHeaderView* h2 = again.view.horizontalHeader();
        QCOMPARE(h2->visualIndex(again.column(QStringLiteral("BEZEICHNUNG"))), 0);
        QCOMPARE(h2->visualIndex(again.column(QStringLiteral("ARTNR"))), 1);
        QCOMPARE(h2->sectionSize(again.column(QStringLiteral("BEZEICHNUNG"))), 40 * cw);
        Q_UNUSED(nr);
        CloseQuery(again.query);
        CloseQuery(grid.query);
    }

    // Root starting the installed program may write to /usr/bin, and still writes nothing there.
    void nothingBesideASystemProgram()
    {
        const QString program = QStringLiteral("/usr/bin/kvdokman-tst-programfiles");
        const QString besideFile = program + QStringLiteral(".ini");
        QVERIFY(!QFile::exists(besideFile));
        // Stops before anything could be written into the system's folder.
        QVERIFY(!KeepFilesBesideProgram(QStringLiteral("/usr/bin")));
        SetProgramFilePath(program);
        Grid grid;
        QVERIFY(OpenQuery(grid.query));
        QVERIFY(grid.store->saveLayout());
        QCOMPARE(GridLayoutStore::layoutFilePath(),
                 configFolder() + QStringLiteral("/KvDokMan/kvdokman-tst-programfiles.ini"));
        QVERIFY(QFile::exists(GridLayoutStore::layoutFilePath()));
        QVERIFY(!QFile::exists(besideFile));
        CloseQuery(grid.query);
    }

    // A layout file that cannot be written is reported once, not at every requery; the layouts
    // still hold for the run.
    void failedSaveSaidOnce()
    {
        // The configuration folder lies below a file: no one can create it.
        QFile blocker(homePath(QStringLiteral("datei")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(homePath(QStringLiteral("datei/config"))));
        // Stops before anything could be written into the system's folder.
        QVERIFY(!KeepFilesBesideProgram(QStringLiteral("/usr/bin")));
        SetProgramFilePath(QStringLiteral("/usr/bin/kvdokman-tst-programfiles"));
        Grid grid;
        QVERIFY(OpenQuery(grid.query));
        QVERIFY(!grid.store->saveLayout());
        QVERIFY(!grid.store->saveLayout());
        // Closing the query saves again (the flag is set by a resize).
        grid.view.horizontalHeader()->resizeSection(grid.column(QStringLiteral("ARTNR")), 150);
        QVERIFY(grid.store->layoutChanged());
        CloseQuery(grid.query);
        QCOMPARE(
            sm_->texts(),
            QStringList{QStringLiteral("Die Spalten-Einstellungen der Listen konnten nicht in der Datei ") +
                        homePath(QStringLiteral("datei/config/KvDokMan/kvdokman-tst-programfiles.ini")) +
                        QStringLiteral(" gespeichert werden.\nSie gelten nur bis zum Ende des Programms.")});
        QCOMPARE(sm_->shown.first().kind, Messages::Kind::Warning);
    }

    // Without a folder in KORVAN.INI the User and Update folders of an installed program are the
    // user's folders; a folder the INI names, and every default of a portable copy, stay.
    void defaultFolders_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QByteArray>("path"); // the [Path] section
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("update");
        QTest::newRow("installed, no folders") << true << QByteArray() << "config/KvDokMan/User"
                                               << "data/KvDokMan/Update";
        QTest::newRow("installed, Update named")
            << true << QByteArray("Update=/srv/upd\r\n") << "config/KvDokMan/User"
            << "/srv/upd";
        QTest::newRow("installed, User named") << true << QByteArray("User=/srv/user\r\n") << "/srv/user"
                                               << "data/KvDokMan/Update";
        QTest::newRow("installed, empty Update kept")
            << true << QByteArray("Update=\r\n") << "config/KvDokMan/User"
            << "";
        QTest::newRow("installed, program folder named")
            << true << QByteArray("Prog=/srv/korvan\r\n") << "/srv/korvan/User"
            << "/srv/korvan/Update";
        QTest::newRow("portable") << false << QByteArray() << "bin/User"
                                  << "bin/Update";
    }
    void defaultFolders()
    {
        QFETCH(bool, installed);
        QFETCH(QByteArray, path);
        QFETCH(QString, user);
        QFETCH(QString, update);
        const QString ini = homePath(QStringLiteral("KORVAN.INI"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Path]\r\n" + path + "[Options]\r\nDatabaseDriverName=SQLITE\r\n");
        f.close();
        const QString folder = installed ? QStringLiteral("/usr/bin/") : programFolder() + u'/';
        Config c;
        c.iniFilePath = ini;
        ReadKorvanIni(c, folder);
        PlaceDefaultFoldersForInstalledProgram(c, folder);
        const auto expected = [this](const QString& p) {
            return p.startsWith(u'/') || p.isEmpty() ? p : homePath(p);
        };
        QCOMPARE(c.userFolder, expected(user));
        QCOMPARE(c.updateFolder, expected(update));
    }

    // The whole start-up of the installed program (as root, too): the update check and the user's
    // settings use the user's folders, nothing appears beside the program.
    void startUpOfTheInstalledProgram()
    {
        const bool updateBefore = QFileInfo::exists(QStringLiteral("/usr/bin/Update"));
        const bool userBefore = QFileInfo::exists(QStringLiteral("/usr/bin/User"));
        // Stops before anything could be written into the system's folder.
        QVERIFY(!KeepFilesBesideProgram(QStringLiteral("/usr/bin")));
        QVERIFY(
            tdb_->exec("INSERT INTO MRLUSER (KURZNAME, VORNAME, NACHNAME, PASSWORT) VALUES ('ANNA', 'Anna', "
                       "'Berg', '" +
                       EncodePassword("geheim") + "')"));
        const QString ini = homePath(QStringLiteral("KORVAN.INI"));
        QVERIFY(IniFile(ini).writeString(QStringLiteral("Options"), QStringLiteral("DatabaseDriverName"),
                                         QStringLiteral("SQLITE")));
        SetProgramFilePath(QStringLiteral("/usr/bin/kvdokman"));
        TFrmMain::setConnectFunction([](AppContext&) {});
        TFrmMain::setHelpWindowFactory({}, {});
        TFrmMain::setFileManagerFactory({});
        {
            TFrmMain w({QStringLiteral("/K:") + homePath(QStringLiteral("KORVAN")), QStringLiteral("/U:ANNA"),
                        QStringLiteral("/P:geheim")});
            w.FormShow();
            QVERIFY(!w.programEnded());
            QCOMPARE(w.context().config.updateFolder, dataFolder() + QStringLiteral("/KvDokMan/Update"));
            QCOMPARE(w.context().settingsFileName,
                     configFolder() + QStringLiteral("/KvDokMan/User/ANNA.CFG"));
            QVERIFY(QFileInfo(w.context().config.updateFolder).isDir());
        }
        TFrmMain::setConnectFunction({});
        QVERIFY(QFile::exists(configFolder() + QStringLiteral("/KvDokMan/User/ANNA.CFG")));
        QCOMPARE(QFileInfo::exists(QStringLiteral("/usr/bin/Update")), updateBefore);
        QCOMPARE(QFileInfo::exists(QStringLiteral("/usr/bin/User")), userBefore);
        QCOMPARE(sm_->texts(), QStringList());
    }
};

QTEST_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
