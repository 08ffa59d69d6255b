// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up phases, login, exit, commands, hints and the wait panel.
#include "app/application.h"
#include "app/dlganmeldung.h"
#include "app/dlgpfadzuordnung.h"
#include "app/frmmain.h"
#include "db/dialect.h"
#include "db/query.h"
#include "report/reportpage.h"
#include "scriptedmessages.h"
#include "testdb.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "viewers/helpviewer.h"
#include "widgets/dlginputpara.h"
#include "widgets/hinthandler.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

// Runs one login dialog: shows it, lets steps act on it and returns its result.
std::function<int(QDialog&)> loginHandler(std::function<void(TDlgAnmeldung&)> steps)
{
    // The handler is given every dialog that is run; it returns -1 for any dialog that is not the
    // login dialog.
    return [steps](QDialog& d) {
        auto* dlg = qobject_cast<TDlgAnmeldung*>(&d);
        if (!dlg)
            return -1;
        // The dialog is shown and made active before the steps run, because their focus checks and
        // key clicks need an active window.
        d.show();
        if (!QTest::qWaitForWindowActive(&d))
            qWarning("login dialog not active");
        steps(*dlg);
        // The result is read before hiding: an accepted or rejected dialog has already set it.
        const int r = d.result();
        d.hide();
        return r;
    };
}

} // namespace

// Accepts Strg+E as a key of its field (the shortcut then does not fire), as a line edit does on an
// X11 desktop.
class FieldTakesCtrlE : public QObject
{
public:
    // Acting on ShortcutOverride and accepting it claims Ctrl+E for the widget, so the
    // application's shortcut never sees the key. Every other event goes on unchanged.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_E && key->modifiers() == Qt::ControlModifier) {
                event->accept();
                return true;
            }
        }
        return false;
    }
};

// Test case for the main window. Each test starts the program on a fresh SQLite database, whose
// folder also holds KORVAN.INI and the help, user and update folders.
class TestFrmMain : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb_;
    // Records the messages shown, runs the queued dialog handlers, and notes URLs opened and
    // programs started.
    std::unique_ptr<ScriptedMessages> sm_;
    // Counts the calls of the connect function that init installs, so a test can see whether a
    // connection was attempted.
    int connectCalls_ = 0;

    // Builds a file name inside the test database's folder.
    QString path(const QString& name) const { return QDir(tdb_->dir()).filePath(name); }
    QString iniPath() const { return path(QStringLiteral("KORVAN.INI")); }

    // Writes KORVAN.INI with every folder pointing into the database's folder and the alias DEMO.
    // The driver can be changed so that other tests can give DB2 or MSSQL.
    void writeIni(const QString& driver = QStringLiteral("SQLITE"))
    {
        IniFile ini(iniPath());
        ini.writeString(QStringLiteral("Path"), QStringLiteral("Prog"), tdb_->dir());
        ini.writeString(QStringLiteral("Path"), QStringLiteral("Help"), path(QStringLiteral("Hilfe")));
        ini.writeString(QStringLiteral("Path"), QStringLiteral("User"), path(QStringLiteral("User")));
        ini.writeString(QStringLiteral("Path"), QStringLiteral("Update"), path(QStringLiteral("Update")));
        ini.writeString(QStringLiteral("Options"), QStringLiteral("Database"), QStringLiteral("DEMO"));
        ini.writeString(QStringLiteral("Options"), QStringLiteral("DatabaseDriverName"), driver);
        ini.writeString(QStringLiteral("Options"), QStringLiteral("DatabaseName"), tdb_->fileName());
    }

    // Three users: ANNA with password geheim, LEER with a NULL password, and BERND with password
    // abc. Passwords are stored in the form EncodePassword gives.
    void createDatabase()
    {
        tdb_ = std::make_unique<TestDatabase>();
        QVERIFY(tdb_->isOpen());
        QVERIFY(tdb_->exec(QStringList{
            "INSERT INTO MRLUSER (KURZNAME, VORNAME, NACHNAME, PASSWORT) VALUES ('ANNA', 'Anna', 'Berg', '" +
                EncodePassword("geheim") + "')",
            "INSERT INTO MRLUSER (KURZNAME, VORNAME, NACHNAME, PASSWORT) VALUES ('LEER', 'Lena', 'Eer', "
            "NULL)",
            "INSERT INTO MRLUSER (KURZNAME, VORNAME, NACHNAME, PASSWORT) VALUES ('BERND', 'Bernd', 'Lang', "
            "'" +
                EncodePassword("abc") + "')"}));
    }

    QStringList args(const QStringList& extra = {}) const
    {
        // /K names the INI file without its extension, and the program adds .INI to find the
        // KORVAN.INI written by writeIni.
        return QStringList{QStringLiteral("/K:") + path(QStringLiteral("KORVAN"))} + extra;
    }

    // First and second start-up phase, as the program entry runs them.
    std::unique_ptr<TFrmMain> start(const QStringList& extra = {})
    {
        // The constructor runs the first start-up phase and FormShow runs the second, which is
        // where the login happens.
        auto w = std::make_unique<TFrmMain>(args(extra));
        w->FormShow();
        return w;
    }

    QString cfgPath(const QString& user) const
    {
        // Each user's settings file is the user's short name with .CFG, inside the User folder.
        return path(QStringLiteral("User/") + user + QStringLiteral(".CFG"));
    }

private slots:
    // A fresh database and messages for every test. The program's own connect step is replaced by
    // a counter, so it works on the test database's already open connection.
    void init()
    {
        createDatabase();
        sm_ = std::make_unique<ScriptedMessages>();
        connectCalls_ = 0;
        TFrmMain::setConnectFunction([this](AppContext&) { ++connectCalls_; });
        TFrmMain::setHelpWindowFactory({}, {});
        TFrmMain::setFileManagerFactory({});
        writeIni();
        // Clears the stored window placement, so no test starts with the size or position left by
        // an earlier one.
        QSettings(QStringLiteral("KvDokMan"), QStringLiteral("KvDokMan")).clear();
    }

    // The messages go first, then any termination request left by a failed start is cleared, and
    // the database goes last.
    void cleanup()
    {
        sm_.reset();
        db::clearTerminationRequest();
        tdb_.reset();
    }

    // Both /U and /P on the command line log in without a dialog. Each row gives the switches,
    // whether the login succeeds, and the single error text expected when it does not.
    void automaticLogin_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("message");
        QTest::newRow("right") << QStringList{"/U:ANNA", "/P:geheim"} << true << QString();
        // The switches accept '=' as well as ':' and either case, and the password is compared
        // without regard to case.
        QTest::newRow("password in other case") << QStringList{"/U=ANNA", "/p:GeHeIm"} << true << QString();
        QTest::newRow("wrong password") << QStringList{"/U:ANNA", "/P:falsch"} << false
                                        << "Falsche Anmeldung!\nBitte korrektes Passwort angeben!";
        QTest::newRow("unknown user") << QStringList{"/U:NIEMAND", "/P:x"} << false
                                      << "Falsche Anmeldung!\nBitte Kurznamen überprüfen!";
        // The command-line name is looked up as typed.
        QTest::newRow("name as typed") << QStringList{"/U:anna", "/P:geheim"} << false
                                       << "Falsche Anmeldung!\nBitte Kurznamen überprüfen!";
        // An apostrophe in the name does not break the lookup's SQL.
        QTest::newRow("apostrophe") << QStringList{"/U:O'NEIL", "/P:x"} << false
                                    << "Falsche Anmeldung!\nBitte Kurznamen überprüfen!";
        // "/P=" gives a password of one blank, which is not the empty stored password.
        QTest::newRow("empty switch value") << QStringList{"/U:LEER", "/P="} << false
                                            << "Falsche Anmeldung!\nBitte korrektes Passwort angeben!";
    }

    // The program ends after a failed automatic login and keeps running after a successful one.
    void automaticLogin()
    {
        QFETCH(QStringList, extra);
        QFETCH(bool, loggedIn);
        QFETCH(QString, message);
        {
            auto w = start(extra);
            // With /U and /P given, no login dialog is run.
            QCOMPARE(sm_->dialogsRun, 0);
            QCOMPARE(w->programEnded(), !loggedIn);
            if (loggedIn) {
                QVERIFY(sm_->shown.isEmpty());
                const AppContext& ctx = w->context();
                QCOMPARE(ctx.shortName, QStringLiteral("ANNA"));
                QCOMPARE(ctx.fullName, QStringLiteral("Anna Berg"));
                QCOMPARE(w->panUser->text(), QStringLiteral("ANNA"));
                QCOMPARE(w->panUser->toolTip(), QStringLiteral("ANNA (Anna Berg)"));
                QCOMPARE(w->panVers->text(), QStringLiteral("2.0.131015"));
                QCOMPARE(w->panDB->text(), QStringLiteral("DEMO"));
                QCOMPARE(ctx.settingsFileName, cfgPath(QStringLiteral("ANNA")));
                QCOMPARE(w->LMDPageControl1->currentWidget(), w->tsMenu);
                // The login leaves the user query closed.
                QVERIFY(!ctx.qry1->isOpen());
            } else {
                QCOMPARE(sm_->texts(), QStringList{message});
                QCOMPARE(sm_->shown.first().kind, Messages::Kind::Error);
                QVERIFY(w->context().settingsFileName.isEmpty());
                QVERIFY(!w->context().qry1->isOpen());
            }
        }
        // Nothing is written to the settings store after a failed login.
        QCOMPARE(QFile::exists(cfgPath(QStringLiteral("ANNA"))), loggedIn);
        QCOMPARE(QFileInfo::exists(path(QStringLiteral("User"))), loggedIn);
    }

    // The only test that lets the program open its own connection, using the DatabaseName of
    // KORVAN.INI.
    void startUpThroughConnectDatabase()
    {
        // The program's own connection to the database file named in KORVAN.INI.
        TFrmMain::setConnectFunction({});
        // Drops the test's default connection first, so that the open connection seen afterwards
        // can only be the program's.
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        QVERIFY(!QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).isOpen());
        auto w = start({"/U:ANNA", "/P:geheim"});
        QVERIFY(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).isOpen());
        QVERIFY(!w->programEnded());
        QVERIFY(sm_->shown.isEmpty());
        QCOMPARE(w->context().fullName, QStringLiteral("Anna Berg"));
    }

    // Without /U the login dialog is run. One handler goes through an unknown name, then a wrong
    // password, then the right one, and collects each step's messages in seen.
    void dialogLoginWrongUserThenWrongPasswordThenRight()
    {
        QStringList seen;
        sm_->dialogHandlers.enqueue(loginHandler([&](TDlgAnmeldung& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("KORVAN-DokumentenManager - Anmelden..."));
            QCOMPARE(d.labVersion->text(), QStringLiteral("2.0.131015"));
            QVERIFY(!d.labBeta->isVisible());
            QCOMPARE(d.EditDatabase->text(), QStringLiteral("DEMO"));
            QVERIFY(d.fldKurzname->hasFocus());
            QVERIFY(d.btnOk->isEnabled());

            // Unknown user: the name field is emptied and gets the focus; the dialog stays open.
            QTest::keyClicks(d.fldKurzname, QStringLiteral("xyz"));
            // The name field turns what is typed into capitals.
            QCOMPARE(d.fldKurzname->text(), QStringLiteral("XYZ"));
            d.fldPasswort->setFocus();
            // The shown messages are cleared before each step, so seen gets only the texts of that
            // step.
            sm_->shown.clear();
            QTest::keyClicks(d.fldPasswort, QStringLiteral("geheim"));
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
            seen << sm_->texts();
            QCOMPARE(d.fldKurzname->text(), QString());
            QVERIFY(d.fldKurzname->hasFocus());
            QVERIFY(d.isVisible());

            // Right user, wrong password: the password field is emptied, OK is disabled with it.
            QTest::keyClicks(d.fldKurzname, QStringLiteral("anna"));
            sm_->shown.clear();
            // Focus stays in the name field: OK runs only its own check.
            d.fldPasswort->setText(QStringLiteral("falsch"));
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
            seen << sm_->texts();
            QCOMPARE(d.fldPasswort->text(), QString());
            QVERIFY(d.fldPasswort->hasFocus());
            // An emptied password field disables OK until something is typed again.
            QVERIFY(!d.btnOk->isEnabled());
            QVERIFY(d.isVisible());

            // Right password, in other case, with Enter.
            QTest::keyClicks(d.fldPasswort, QStringLiteral("GEHEIM"));
            QVERIFY(d.btnOk->isEnabled());
            sm_->shown.clear();
            // Enter with the right password closes the dialog and shows nothing, so seen ends with
            // two texts.
            QTest::keyClick(d.fldPasswort, Qt::Key_Return);
            seen << sm_->texts();
        }));
        auto w = start();
        QCOMPARE(sm_->dialogsRun, 1);
        QCOMPARE(seen, (QStringList{"Das Kennwort oder der Benutzer ist falsch!\nBitte Kurzname (XYZ) und "
                                    "Passwort überprüfen!",
                                    "Das Kennwort ist falsch, bitte korrekt eingeben!"}));
        QVERIFY(!w->programEnded());
        QCOMPARE(w->context().shortName, QStringLiteral("ANNA"));
        QCOMPARE(w->context().fullName, QStringLiteral("Anna Berg"));
        QCOMPARE(w->panUser->text(), QStringLiteral("ANNA"));
        QVERIFY(!w->context().qry1->isOpen());
    }

    // The checks also run when a field is left with Tab, before OK is pressed.
    void dialogEarlyCheckWhenLeavingPassword()
    {
        QStringList seen;
        sm_->dialogHandlers.enqueue(loginHandler([&](TDlgAnmeldung& d) {
            QTest::keyClicks(d.fldKurzname, QStringLiteral("nobody"));
            // Leaving the name field alone does not check it; the focus simply moves to the
            // password.
            QTest::keyClick(d.fldKurzname, Qt::Key_Tab);
            QVERIFY(d.fldPasswort->hasFocus());
            QTest::keyClicks(d.fldPasswort, QStringLiteral("x"));
            // Leaving the password field checks the name: an unknown name is emptied and gets the
            // focus back, while the password is kept.
            QTest::keyClick(d.fldPasswort, Qt::Key_Tab);
            seen << sm_->texts();
            QCOMPARE(d.fldKurzname->text(), QString());
            QVERIFY(d.fldKurzname->hasFocus());
            QCOMPARE(d.fldPasswort->text(), QStringLiteral("x"));

            sm_->shown.clear();
            QTest::keyClicks(d.fldKurzname, QStringLiteral("bernd"));
            QTest::keyClick(d.fldKurzname, Qt::Key_Tab);
            // With a valid name, leaving the password field checks the password: a wrong one is
            // emptied and keeps the focus.
            QTest::keyClick(d.fldPasswort, Qt::Key_Tab);
            seen << sm_->texts();
            QCOMPARE(d.fldPasswort->text(), QString());
            QVERIFY(d.fldPasswort->hasFocus());

            // The right password passes the early check silently; the dialog stays open.
            sm_->shown.clear();
            QTest::keyClicks(d.fldPasswort, QStringLiteral("ABC"));
            // The right password, in other case, passes without a message, and the dialog stays
            // open until OK.
            QTest::keyClick(d.fldPasswort, Qt::Key_Backtab);
            seen << sm_->texts();
            QVERIFY(d.isVisible());
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
        }));
        auto w = start();
        QCOMPARE(seen,
                 (QStringList{"\"NOBODY\" ist kein gültiger Benutzer. Bitte korrekten Kurznamen angeben!",
                              "Das Kennwort ist falsch, bitte korrekt eingeben!"}));
        QCOMPARE(w->context().shortName, QStringLiteral("BERND"));
    }

    // A failing user lookup shows one warning and leaves the dialog open, so the user can only
    // cancel, which ends the program.
    void dialogDatabaseErrorEndsOnlyTheEvent()
    {
        bool stillOpen = false;
        sm_->dialogHandlers.enqueue(loginHandler([&](TDlgAnmeldung& d) {
            // Dropping MRLUSER while the dialog is open makes the lookup's SQL fail.
            tdb_->exec("DROP TABLE MRLUSER");
            QTest::keyClicks(d.fldKurzname, "ANNA");
            d.fldPasswort->setText("geheim");
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
            stillOpen = d.isVisible();
            // Escape cancels the dialog, and a cancelled login ends the program.
            QTest::keyClick(d.fldKurzname, Qt::Key_Escape);
        }));
        auto w = start();
        QVERIFY(stillOpen);
        QCOMPARE(sm_->shown.size(), 1);
        QCOMPARE(sm_->shown.first().kind, Messages::Kind::Warning);
        QVERIFY(w->programEnded());
    }

    // For a user whose stored password is NULL, an untouched empty password field is accepted.
    void dialogEmptyStoredPassword()
    {
        // OK and Enter work with an untouched empty password field ...
        sm_->dialogHandlers.enqueue(loginHandler([&](TDlgAnmeldung& d) {
            QTest::keyClicks(d.fldKurzname, QStringLiteral("leer"));
            // Enter in the name field is enough: no message is shown and LEER is logged in.
            QTest::keyClick(d.fldKurzname, Qt::Key_Enter);
        }));
        auto w = start();
        QVERIFY(sm_->shown.isEmpty());
        QCOMPARE(w->context().shortName, QStringLiteral("LEER"));
        QCOMPARE(w->context().fullName, QStringLiteral("Lena Eer"));
    }

    // A password field that was typed in and then emptied counts as a wrong entry: OK is disabled
    // and Enter does nothing.
    void dialogPasswordTypedAndEmptiedDisablesEnter()
    {
        bool stillOpen = false;
        sm_->dialogHandlers.enqueue(loginHandler([&](TDlgAnmeldung& d) {
            QTest::keyClicks(d.fldKurzname, QStringLiteral("LEER"));
            d.fldPasswort->setFocus();
            QTest::keyClicks(d.fldPasswort, QStringLiteral("a"));
            QTest::keyClick(d.fldPasswort, Qt::Key_Backspace);
            QVERIFY(!d.btnOk->isEnabled());
            QTest::keyClick(d.fldPasswort, Qt::Key_Return);
            // A result of 0 means the dialog has not been accepted.
            stillOpen = d.isVisible() && d.result() == 0;
            QTest::keyClick(d.fldPasswort, Qt::Key_Escape);
        }));
        {
            auto w = start();
            QVERIFY(stillOpen);
            QVERIFY(sm_->shown.isEmpty());
            // Escape then cancels, so the program ends, nobody is logged in, and no User folder is
            // made.
            QVERIFY(w->programEnded());
            QVERIFY(w->context().shortName.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("User"))));
    }

    // With only /U given, the dialog is still run. The help opened from it must work while the
    // dialog is modal.
    void dialogWithCommandLineUserAndHelp()
    {
        int helpCalls = 0;
        int helpClicks = 0;
        QPointer<QPushButton> helpButton;
        // The help window is a top-level button that counts its clicks. The second function, which
        // would load a page, is left empty.
        TFrmMain::setHelpWindowFactory(
            [&](AppContext&, QWidget* owner) {
                ++helpCalls;
                auto* help = new QPushButton(QStringLiteral("Suchen"), owner);
                help->setWindowFlag(Qt::Window);
                connect(help, &QPushButton::clicked, help, [&] { ++helpClicks; });
                helpButton = help;
                return help;
            },
            {});
        bool ok = false;
        // When KV_SCREENSHOT_DIR is set, the dialog is saved as an image.
        QString saveDir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        sm_->dialogHandlers.enqueue(loginHandler([&](TDlgAnmeldung& d) {
            // The command-line name is put in (in capitals) and the password field has the focus.
            QCOMPARE(d.fldKurzname->text(), QStringLiteral("ANNA"));
            QVERIFY(d.fldPasswort->hasFocus());
            if (!saveDir.isEmpty())
                d.grab().save(saveDir + QStringLiteral("/login.png"));
            // F1 in the password field opens the help window once, and the dialog stays open.
            QTest::keyClick(d.fldPasswort, Qt::Key_F1);
            QCOMPARE(helpCalls, 1);
            QVERIFY(d.isVisible());
            QCOMPARE(d.focusWidget(), d.fldKurzname);
            // The help window takes input while the login dialog is open (the click goes through
            // the window system, which drops input to windows a modal dialog blocks).
            QVERIFY(helpButton && helpButton->isVisible());
            // The click is sent to the help button's native window rather than to the widget, so
            // it passes through the window system, which drops input to windows a modal dialog
            // blocks.
            QTest::mouseClick(helpButton->windowHandle(), Qt::LeftButton, {}, helpButton->rect().center());
            QCOMPARE(helpClicks, 1);
            // Active again, the dialog puts the command-line user back and focuses the password.
            d.fldKurzname->setText(QStringLiteral("XY"));
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QCOMPARE(d.fldKurzname->text(), QStringLiteral("ANNA"));
            QVERIFY(d.fldPasswort->hasFocus());
            // Closing the window gives cancel.
            d.close();
            ok = true;
        }));
        // The /U name is given in lower case and appears in capitals in the dialog.
        auto w = start({"/U:anna"});
        QVERIFY(ok);
        QVERIFY(w->programEnded());
        QVERIFY(sm_->shown.isEmpty());
    }

    // A driver the program does not allow ends the first phase: one message, no connect call, no
    // dialog, and no User folder.
    void invalidDatabaseTypeEndsBeforeConnecting()
    {
        writeIni(QStringLiteral("DB2"));
        {
            auto w = start({"/U:ANNA", "/P:geheim"});
            QVERIFY(w->programEnded());
            QCOMPARE(connectCalls_, 0);
            QCOMPARE(sm_->shown.size(), 1);
            QVERIFY(sm_->lastText().contains(QStringLiteral("Der Datenbanktyp DB2 ist nicht zulässig")));
            QCOMPARE(sm_->dialogsRun, 0);
        }
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("User"))));
    }

    // Each row makes a database statement fail during the second phase.
    void databaseErrorEndsSecondPhase_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QStringList>("extra");
        // The user lookup fails (no user table) ...
        QTest::newRow("automatic login") << "SQLITE" << QStringList{"/U:ANNA", "/P:geheim"};
        QTest::newRow("dialog login") << "SQLITE" << QStringList{"/U:ANNA"};
        // ... or, for MSSQL, the date-format statement (which this database does not know).
        QTest::newRow("date format") << "MSSQL" << QStringList{"/U:ANNA", "/P:geheim"};
    }

    // A failing statement ends only the second phase: the window stays open on the menu page with
    // the /U name shown, but no settings file and an empty user query. The dialog row fails its
    // lookup before any dialog is run.
    void databaseErrorEndsSecondPhase()
    {
        QFETCH(QString, driver);
        QFETCH(QStringList, extra);
        writeIni(driver);
        QVERIFY(tdb_->exec(QStringLiteral("DROP TABLE MRLUSER")));
        {
            auto w = start(extra);
            QVERIFY(!w->programEnded());
            QCOMPARE(sm_->dialogsRun, 0);
            QCOMPARE(sm_->shown.size(), 1);
            QCOMPARE(sm_->shown.first().kind, Messages::Kind::Warning);
            QCOMPARE(w->panUser->text(), QStringLiteral("ANNA"));
            QCOMPARE(w->LMDPageControl1->currentWidget(), w->tsMenu);
            QVERIFY(w->context().settingsFileName.isEmpty());
            QVERIFY(!w->context().qry1->isOpen());
            QVERIFY(w->context().qry1->sql().isEmpty());
        }
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("User"))));
    }

    // A CFG file written in advance: the tree width 'abc' cannot be read as a number and is
    // replaced by 200, while the other values are kept.
    void settingsWrittenAtExit()
    {
        QDir().mkpath(path(QStringLiteral("User")));
        IniFile cfg(cfgPath(QStringLiteral("ANNA")));
        cfg.writeString(QStringLiteral("KvDokMan"), QStringLiteral("panArtikelTreeWidth"),
                        QStringLiteral("abc"));
        cfg.writeString(QStringLiteral("KvDokMan"), QStringLiteral("panKontakteGridWidth"),
                        QStringLiteral("444"));
        cfg.writeString(QStringLiteral("KvDokMan"), QStringLiteral("chkArtikelNurMitDoks"),
                        QStringLiteral("1"));
        cfg.writeString(QStringLiteral("KvDokMan"), QStringLiteral("OpenDialog2InitialDir"),
                        QStringLiteral("/srv/dok/"));
        {
            auto w = start({"/U:ANNA", "/P:geheim"});
            QVERIFY(!w->programEnded());
            QCOMPARE(w->context().settings.panArtikelTreeWidth, 200);
            QCOMPARE(w->context().settings.panKontakteGridWidth, 444);
            w->show();
            // The Beenden button closes the window, and the settings are written when it is
            // destroyed at the end of the block.
            QTest::mouseClick(w->btnMenuBeenden, Qt::LeftButton);
            QVERIFY(!w->isVisible());
        }
        const auto values = IniFile(cfgPath(QStringLiteral("ANNA"))).readSection(QStringLiteral("KvDokMan"));
        QStringList keys;
        for (const auto& kv : values)
            keys << kv.first;
        keys.sort();
        // The KvDokMan section then holds exactly these ten keys, spelled as the program writes
        // them.
        QCOMPARE(keys,
                 (QStringList{"OpenDialog1InitialDir", "OpenDialog2InitialDir",
                              "chkArtUngueltVerknAutoRefesh", "chkArtUngueltVerknMark",
                              "chkArtikelNurMitDoks", "chkKontakteNurMitDoks", "chkKontakteUngueltVerknMark",
                              "panArtikelDokumenteWidth", "panArtikelTreeWidth", "panKontakteGridWidth"}));
        const IniFile after(cfgPath(QStringLiteral("ANNA")));
        QCOMPARE(after.readString(QStringLiteral("KvDokMan"), QStringLiteral("panArtikelTreeWidth")),
                 QStringLiteral("200"));
        QCOMPARE(after.readString(QStringLiteral("KvDokMan"), QStringLiteral("panKontakteGridWidth")),
                 QStringLiteral("444"));
        QCOMPARE(after.readString(QStringLiteral("KvDokMan"), QStringLiteral("chkArtikelNurMitDoks")),
                 QStringLiteral("1"));
        QCOMPARE(after.readString(QStringLiteral("KvDokMan"), QStringLiteral("OpenDialog2InitialDir")),
                 QStringLiteral("/srv/dok/"));
        // The window placement was stored when the window closed.
        QSettings placement(QStringLiteral("KvDokMan"), QStringLiteral("KvDokMan"));
        // The window's placement goes to the QSettings store, not to the user's CFG file.
        QVERIFY(!placement.value(QStringLiteral("FrmMain/Geometry")).toByteArray().isEmpty());
    }

    void windowPlacementRestored()
    {
        {
            auto w = start({"/U:ANNA", "/P:geheim"});
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            // A size set before closing is the size the next start gives the window.
            w->resize(900, 600);
            w->close();
        }
        auto w = start({"/U:ANNA", "/P:geheim"});
        QCOMPARE(w->size(), QSize(900, 600));
    }

    // The main window fits the screen (the test's screen, 1600 x 1000 at scale 1.5): at its first
    // start (its own size is larger), and with a placement stored on a larger screen.
    void mainWindowFitsTheScreen()
    {
        // The available area is the one screen of 1066 x 666 that main configures.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(area, QRect(0, 0, 1066, 666));
        // The frame margins are added so that the window's title bar and borders are measured as
        // well. A window without a native handle adds nothing.
        auto frameOf = [](const QWidget& w) {
            return w.geometry().marginsAdded(w.windowHandle() ? w.windowHandle()->frameMargins()
                                                              : QMargins());
        };
        {
            auto w = start({"/U:ANNA", "/P:geheim"});
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QVERIFY(area.contains(frameOf(*w)));
            // At least one side of the frame fills the available area, so the window's larger
            // default size was fitted to the screen.
            QVERIFY(frameOf(*w).width() == area.width() || frameOf(*w).height() == area.height());
            // Made larger than the screen and moved out of it (another screen, another scale).
            w->setGeometry(-300, -200, 1840, 1140);
            w->close();
        }
        QSettings placement(QStringLiteral("KvDokMan"), QStringLiteral("KvDokMan"));
        QVERIFY(!placement.value(QStringLiteral("FrmMain/Geometry")).toByteArray().isEmpty());
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(area.contains(frameOf(*w)));
    }

    // An update file newer than the running program is offered before the login. Accepting it
    // starts the updater and ends the program.
    void acceptedUpdateEndsProgramWithoutLogin()
    {
        // The installed program is this test program; a newer file of the same name waits.
        QDir().mkpath(path(QStringLiteral("Update")));
        // The update file has the name of this test program and a modification time two days
        // ahead, so it counts as newer.
        const QString newFile =
            path(QStringLiteral("Update/")) + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QFile f(newFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(2), QFileDevice::FileModificationTime));
        f.close();
        // UpdateAge is set to 77 so the check below can show that an accepted update changes it to
        // -1.
        IniFile(iniPath()).writeInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 77);
        // The handler answers the update question with its btnOK button; for any other dialog it
        // returns -1.
        sm_->dialogHandlers.enqueue([](QDialog& d) {
            auto* yes = d.findChild<QPushButton*>(QStringLiteral("btnOK"));
            if (!yes)
                return -1;
            d.show();
            QTest::mouseClick(yes, Qt::LeftButton);
            return d.result();
        });
        {
            auto w = start({"/U:ANNA", "/P:geheim"});
            QVERIFY(w->programEnded());
            QCOMPARE(sm_->dialogsRun, 1);
            QVERIFY(sm_->shown.isEmpty());
            QVERIFY(w->context().shortName.isEmpty());
            QCOMPARE(sm_->started.size(), 1);
            // The updater autoup in the Update folder is started with /ZMN, /CP, the installed
            // file as /A= and the new file as /N=.
            QCOMPARE(sm_->started.first().first, path(QStringLiteral("Update/autoup")));
            QCOMPARE(sm_->started.first().second,
                     (QStringList{"/ZMN", "/CP", "/A=" + QCoreApplication::applicationFilePath(),
                                  "/N=" + newFile}));
        }
        QCOMPARE(IniFile(iniPath()).readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0),
                 -1);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("User"))));
    }

    // Each row names a command, the page it shows, and that page's back button. The command is
    // either a tool button or a menu action.
    void pageSwitching_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("back");
        QTest::newRow("articles button") << "btnMenuZuArtikel"
                                         << "tsArtikel"
                                         << "btnArtikellZurueck";
        QTest::newRow("report button") << "LMDSpeedButton1"
                                       << "tsUngueltigeVerknuepfungen"
                                       << "LMDSpeedButton3";
        QTest::newRow("contacts button") << "btnMenuZuKontakte"
                                         << "tsKontakte"
                                         << "LMDSpeedButton4";
        QTest::newRow("articles menu") << "menArtikelDokumente"
                                       << "tsArtikel"
                                       << "btnArtikellZurueck";
        QTest::newRow("report menu") << "menUngltigeVerknpfungen"
                                     << "tsUngueltigeVerknuepfungen"
                                     << "LMDSpeedButton3";
        QTest::newRow("contacts menu") << "menUngltigeVerknpfungen1"
                                       << "tsKontakte"
                                       << "LMDSpeedButton4";
    }

    void pageSwitching()
    {
        QFETCH(QString, command);
        QFETCH(QString, page);
        QFETCH(QString, back);
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->LMDPageControl1->currentWidget(), w->tsMenu);
        // The command is looked up as a tool button first and then as an action; a name that is
        // neither fails the test.
        if (auto* b = w->findChild<QToolButton*>(command))
            QTest::mouseClick(b, Qt::LeftButton);
        else if (auto* a = w->findChild<QAction*>(command))
            a->trigger();
        else
            QFAIL("no such command");
        QCOMPARE(w->LMDPageControl1->currentWidget()->objectName(), page);
        if (const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QCoreApplication::processEvents();
            w->grab().save(dir + "/page-" + page + ".png");
        }
        // Every page has its own visible back button that returns to the menu page.
        auto* backButton = w->findChild<QToolButton*>(back);
        QVERIFY(backButton && backButton->isVisible());
        QTest::mouseClick(backButton, Qt::LeftButton);
        QCOMPARE(w->LMDPageControl1->currentWidget(), w->tsMenu);
    }

    // The user's path pairs are read at the login (and survive the settings written at exit); the
    // menu opens the mapping dialog with them.
    void pathMapAtLoginAndFromTheMenu()
    {
        // The user's pair is written with a local folder that has no trailing slash.
        QDir().mkpath(path(QStringLiteral("User")));
        IniFile cfg(cfgPath(QStringLiteral("ANNA")));
        cfg.writeString(QStringLiteral("KvDokManPfade"), QStringLiteral("K:\\"), QStringLiteral("/mnt/k"));
        {
            auto w = start({"/U:ANNA", "/P:geheim"});
            QVERIFY(!w->programEnded());
            // After the login, the current mapping translates a lower-case drive letter and turns
            // backslashes into slashes.
            QCOMPARE(CurrentPathMap().toLocal(QStringLiteral("k:\\Zeichnungen\\a.pdf")),
                     QStringLiteral("/mnt/k/Zeichnungen/a.pdf"));
            QStringList shown;
            // The handler lists every row as "prefix=folder" from the first two columns and
            // rejects, so the dialog stores nothing.
            sm_->dialogHandlers.enqueue([&](QDialog& d) {
                if (auto* dlg = qobject_cast<TDlgPfadZuordnung*>(&d))
                    for (int r = 0; r < dlg->grdPfade->rowCount(); ++r)
                        shown << dlg->grdPfade->item(r, 0)->text() + u'=' + dlg->grdPfade->item(r, 1)->text();
                return int(QDialog::Rejected);
            });
            w->menPfadZuordnung->trigger();
            // The dialog shows the local folder with a trailing slash.
            QCOMPARE(shown, QStringList{"K:\\=/mnt/k/"});
            w->show();
            // Ending the program writes the settings, yet the KvDokManPfade section keeps its one
            // pair.
            QTest::mouseClick(w->btnMenuBeenden, Qt::LeftButton);
        }
        QCOMPARE(PathMap::loadUserPairs(cfgPath(QStringLiteral("ANNA"))).size(), 1);
        // Nothing else resets the mapping of the run in this test case, so it is cleared here.
        SetCurrentPathMap(PathMap());
    }

    // F1 and the help buttons share one help window. Each request loads the manual's online
    // address again.
    void helpKeyOpensOneHelpWindow()
    {
        int created = 0;
        QStringList loaded;
        // The factory counts the windows it creates, and the second function records every address
        // loaded into a window.
        TFrmMain::setHelpWindowFactory(
            [&](AppContext&, QWidget* owner) {
                ++created;
                auto* win = new QWidget(owner, Qt::Window);
                win->setObjectName(QStringLiteral("DlgHilfeHTML"));
                return win;
            },
            [&](QWidget*, const QString& address) { loaded << address; });
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_F1);
        // A second F1 with the help window still open creates no new window; it loads the address
        // into the same one.
        QCOMPARE(created, 1);
        QPointer<QWidget> help = w->helpWindow();
        QVERIFY(help && help->isVisible());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_F1);
        QCOMPARE(created, 1);
        QCOMPARE(w->helpWindow(), help.data());
        QCOMPARE(loaded, QStringList(2, "http://www.morella.de/hilfe/bed_anleitung_dokman.mht"));
        // A closed help window is gone; the menu page's button opens a new one.
        help->close();
        // The closed help window is deleted, which is waited for because deletion is deferred.
        QTRY_VERIFY(!help);
        // The menu page's help button creates a new window once the old one is gone.
        QTest::mouseClick(w->LMDSpeedButton7, Qt::LeftButton);
        QCOMPARE(created, 2);
        QVERIFY(w->helpWindow() && w->helpWindow()->isVisible());
        // The input dialog's help button reaches the same command.
        TDlgInputPara input;
        // The input dialog's help button reuses the open window and loads again: one creation so
        // far for two, four loads in all.
        QTest::mouseClick(input.btnHelp, Qt::LeftButton);
        QCOMPARE(created, 2);
        QCOMPARE(loaded.size(), 4);
    }

    // The user's path: F1 on the main window opens the real help window on the manual of the help
    // folder (no connection needed). "Beenden" with the help window open ends the program: no window
    // that would keep it running stays open.
    void f1ShowsLocalManualAndExitClosesHelp()
    {
        // A small manual in the help folder, so the real help window can load it without a
        // network.
        QVERIFY(QDir().mkpath(path(QStringLiteral("Hilfe"))));
        const QString manual = path(QStringLiteral("Hilfe/bed_anleitung_dokman.mht"));
        {
            QFile f(manual);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A minimal MHTML file: one HTML part inside a multipart/related body.
            f.write("From: <KvDokMan>\r\nSubject: Hilfe\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/related; type=\"text/html\"; boundary=\"--B--\"\r\n\r\n"
                    "----B--\r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
                    "Content-Location: file:///hilfe/index.htm\r\n\r\n"
                    "<html><body><h1>Handbuch</h1></body></html>\r\n----B----\r\n");
        }
        // An online address that cannot be reached: it must not be the one loaded.
        TDlgHilfeHTML::setOnlineHelpBaseAddress(QStringLiteral("http://127.0.0.1:9/"));
        RegisterProgramWindows();
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_F1);
        QPointer<TDlgHilfeHTML> help = qobject_cast<TDlgHilfeHTML*>(w->helpWindow());
        QVERIFY(help && help->isVisible());
        // The embedded browser may take some time, so its address is polled for up to 30 seconds
        // until it is the local manual.
        QTRY_COMPARE_WITH_TIMEOUT(help->browser()->url(), QUrl::fromLocalFile(manual), 30000);

        // Counts visible top-level windows with no transient parent, leaving out tool tips and
        // popups: the windows that keep the program running.
        auto primaryWindowsOpen = [] {
            int n = 0;
            for (QWindow* win : QGuiApplication::topLevelWindows())
                if (win->isVisible() && !win->transientParent() && win->type() != Qt::ToolTip &&
                    win->type() != Qt::Popup)
                    ++n;
            return n;
        };
        // The main window and the help window.
        QCOMPARE(primaryWindowsOpen(), 2);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Ctrl+E on the main window also closes and deletes the help window, so no such window is
        // left.
        QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(!help);
        QCOMPARE(primaryWindowsOpen(), 0);
        // Destroying the main window writes the user's settings.
        w.reset();
        // The user's settings are written as the program ends.
        QVERIFY(QFile::exists(cfgPath(QStringLiteral("ANNA"))));
        // Restores the online help address for the tests that follow.
        TDlgHilfeHTML::setOnlineHelpBaseAddress(QString());
    }

    // init leaves the help window factory empty, so F1 opens the manual's online address in the
    // browser instead.
    void helpWithoutHelpWindowOpensBrowser()
    {
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_F1);
        QCOMPARE(sm_->openedUrls, QList<QUrl>{QUrl("http://www.morella.de/hilfe/bed_anleitung_dokman.mht")});
    }

    // Ctrl+E ends the program from a page other than the menu page.
    void ctrlEEndsProgram()
    {
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::mouseClick(w->btnMenuZuKontakte, Qt::LeftButton);
        QSettings placement(QStringLiteral("KvDokMan"), QStringLiteral("KvDokMan"));
        // init cleared the store, so there is no placement before the window closes.
        QVERIFY(!placement.contains(QStringLiteral("FrmMain/Geometry")));
        QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
        // The window closed the regular way (its placement is stored when it closes).
        QVERIFY(!w->isVisible());
        // The window wrote through its own settings object; sync makes this object read the stored
        // value.
        placement.sync();
        QVERIFY(placement.contains(QStringLiteral("FrmMain/Geometry")));
    }

    // Strg+E ends the program from every field of the window, also from the search fields, where a
    // line edit would take it as "end of line".
    void ctrlEEndsProgramFromEveryField_data()
    {
        // Each row gives the menu action that shows a page and the object name of a field on that
        // page.
        QTest::addColumn<QString>("page"); // the menu command that shows the page
        QTest::addColumn<QString>("field");
        QTest::newRow("article search") << "menArtikelDokumente"
                                        << "EditSearch";
        QTest::newRow("article list") << "menArtikelDokumente"
                                      << "grdArtikel";
        QTest::newRow("article links") << "menArtikelDokumente"
                                       << "grdMArtBild";
        QTest::newRow("article group tree") << "menArtikelDokumente"
                                            << "TreeView1";
        QTest::newRow("contact search") << "menUngltigeVerknpfungen1"
                                        << "editSearchKontakte";
        QTest::newRow("contact documents") << "menUngltigeVerknpfungen1"
                                           << "grdDok";
        QTest::newRow("report check box") << "menUngltigeVerknpfungen"
                                          << "chkAutoKorrLT";
    }

    // For each field, Ctrl+E must end the program even when the field claims the key for itself.
    void ctrlEEndsProgramFromEveryField()
    {
        QFETCH(QString, page);
        QFETCH(QString, field);
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto* show = w->findChild<QAction*>(page);
        QVERIFY(show);
        show->trigger();
        auto* target = w->findChild<QWidget*>(field);
        QVERIFY(target && target->isVisible());
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        // The field takes Strg+E for itself, as a line edit does with the key bindings of the X11
        // desktops (GNOME, KDE: "end of line"); the offscreen platform of the tests has other ones.
        FieldTakesCtrlE takesCtrlE;
        // With the filter installed the field claims Ctrl+E, as a line edit does on X11 desktops.
        // The offscreen platform's own key bindings would not do that.
        target->installEventFilter(&takesCtrlE);
        // Line edits get the text "ab" with the cursor at 0. "End of line" would move the cursor
        // to 2, so a cursor still at 0 shows that the field did not act on the key.
        if (auto* edit = qobject_cast<QLineEdit*>(target)) {
            QTest::keyClicks(edit, QStringLiteral("ab"));
            edit->setCursorPosition(0);
        }
        QTest::keyClick(target, Qt::Key_E, Qt::ControlModifier);
        // The window closed, which stores its placement as it does for the menu command.
        QVERIFY(!w->isVisible());
        if (auto* edit = qobject_cast<QLineEdit*>(target))
            QCOMPARE(edit->cursorPosition(), 0);
        QSettings placement(QStringLiteral("KvDokMan"), QStringLiteral("KvDokMan"));
        QVERIFY(placement.contains(QStringLiteral("FrmMain/Geometry")));
    }

    // The file manager window is created on first use and then only shown again.
    void fileManagerCreatedOnceAndShownAgain()
    {
        int created = 0;
        TFrmMain::setFileManagerFactory([&](AppContext&, QWidget* owner) {
            ++created;
            // The factory returns a child widget; the check below shows that the program makes it
            // a window of its own.
            return new QWidget(owner);
        });
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        QTest::mouseClick(w->bntMenuDateiManager, Qt::LeftButton);
        QPointer<QWidget> fm = w->fileManagerWindow();
        QVERIFY(fm && fm->isWindow() && fm->isVisible());
        fm->close();
        QVERIFY(fm && !fm->isVisible());
        // After the menu action come the buttons on the articles page and on the contacts page.
        // All of them show the same window, created only once.
        w->menDateiManager->trigger();
        QTest::mouseClick(w->btnMenuZuArtikel, Qt::LeftButton);
        QTest::mouseClick(w->LMDSpeedButton5, Qt::LeftButton);
        QTest::mouseClick(w->btnArtikellZurueck, Qt::LeftButton);
        QTest::mouseClick(w->btnMenuZuKontakte, Qt::LeftButton);
        QTest::mouseClick(w->LMDSpeedButton6, Qt::LeftButton);
        QCOMPARE(created, 1);
        QCOMPARE(w->fileManagerWindow(), fm.data());
        QVERIFY(fm->isVisible());
    }

    // The info box, the two links, the shortcuts, and where the report page's buttons sit.
    void infoAndAddresses()
    {
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->menSysInfo->trigger();
        QCOMPARE(sm_->shown.size(), 1);
        QCOMPARE(sm_->shown.first().kind, Messages::Kind::Information);
        const QStringList lines = sm_->lastText().split(u'\n');
        // The info text has four lines: the name with the version, an empty line, a line with the
        // licence, and one more line.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("KORVAN DokumentenManager 2.0.131015"));
        QCOMPARE(lines.at(1), QString());
        // The licence the AppStream metainfo names.
        QVERIFY2(lines.at(2).contains(QStringLiteral("(GPL-3.0-or-later)")), qPrintable(lines.at(2)));
        // The metainfo file is read from the source folder that KV_SOURCE_DIR names, to check that
        // it names the same licence.
        QFile metainfo(qEnvironmentVariable("KV_SOURCE_DIR") +
                       QStringLiteral("/data/de.morella.kvdokman.metainfo.xml"));
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        QVERIFY(metainfo.readAll().contains("<project_license>GPL-3.0-or-later</project_license>"));
        w->menHelpMORELLAInternet->trigger();
        w->menHelpEMail->trigger();
        QCOMPARE(sm_->openedUrls.size(), 2);
        // The second link opened is the e-mail address, with the mailto scheme.
        QCOMPARE(sm_->openedUrls.at(1).scheme(), QStringLiteral("mailto"));
        QCOMPARE(w->menExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        QCOMPARE(w->menHilfeHTML->shortcut(), QKeySequence(Qt::Key_F1));
        // The report page's buttons sit in the page's button bar, beside its back button.
        QCOMPARE(w->reportPage->btnUngueltigeVerknRefresh->parentWidget(),
                 w->LMDSpeedButton3->parentWidget());
        QCOMPARE(w->reportPage->chkAutoKorrLT->parentWidget(), w->LMDSpeedButton3->parentWidget());
    }

    // Status tips from actions and from status bar panels go to the status panel.
    void hintsShowInStatusBar()
    {
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // showStatusText delivers the action's status tip to the main window, which puts it in
        // panStatus.
        w->menExit->showStatusText(w.get());
        QCOMPARE(w->panStatus->text(), QStringLiteral("Anwendung beenden"));
        QStatusTipEvent tip(w->panDB->statusTip());
        QCoreApplication::sendEvent(w->panDB, &tip);
        QCOMPARE(w->panStatus->text(), QStringLiteral("Verwendete Datenbank"));
        // An empty status tip clears the status panel.
        QStatusTipEvent none{QString()};
        QCoreApplication::sendEvent(w->panDB, &none);
        QCOMPARE(w->panStatus->text(), QString());
        QCOMPARE(w->panUser->statusTip(), QStringLiteral("ANNA (Anna Berg)"));
    }

    // The wait panel is hidden until it is asked for. It shows the reason and a progress bar whose
    // maximum is given.
    void waitPanel()
    {
        auto w = start({"/U:ANNA", "/P:geheim"});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(!w->panBitteWarten->isVisible());
        AppContext& ctx = w->context();
        // Showing the panel starts the bar at 0 with the given maximum of 40.
        ctx.showWaitPanel(QStringLiteral("Artikelgruppen werden gelesen..."), 40);
        QVERIFY(w->panBitteWarten->isVisible());
        QCOMPARE(w->panWartenGrund->text(), QStringLiteral("Artikelgruppen werden gelesen..."));
        QCOMPARE(w->ProgressBar1->value(), 0);
        QCOMPARE(w->ProgressBar1->maximum(), 40);
        ctx.setWaitProgress(30);
        QCOMPARE(w->ProgressBar1->value(), 30);
        // Screenshots of the menu page with and without the wait panel, on request.
        const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QCoreApplication::processEvents();
            w->grab().save(dir + QStringLiteral("/menu-wait.png"));
        }
        ctx.hideWaitPanel();
        QVERIFY(!w->panBitteWarten->isVisible());
        if (!dir.isEmpty()) {
            QCoreApplication::processEvents();
            w->grab().save(dir + QStringLiteral("/menu.png"));
        }
    }

    // The clicked slot throws AbortSignal from within event handling. The second click still
    // reaches the button, so pressed fires twice.
    void strayAbortSignalIsDiscarded()
    {
        QPushButton button(QStringLiteral("x"));
        int after = 0;
        connect(&button, &QPushButton::clicked, &button, [] { throw AbortSignal(); });
        connect(&button, &QPushButton::pressed, &button, [&] { ++after; });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(after, 2);
    }
};

// A main function of its own instead of QTEST_MAIN, so the screen and the program's application
// class are set up before any test runs.
int main(int argc, char** argv)
{
    // One screen of 1600 x 1000 at scale 1.5: smaller than the main window's own size.
    QTemporaryDir screens;
    // The screen definition for the offscreen platform is written to a temporary JSON file;
    // without it the test program exits with 1.
    QFile config(screens.filePath(QStringLiteral("screens.json")));
    if (!screens.isValid() || !config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({"screens": [{"name": "klein", "x": 0, "y": 0, "width": 1066, "height": 666}]})");
    config.close();
    // Must be set before the application object is created, because the platform plugin reads it
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    // The real help window holds an embedded browser.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The program's own application class, so its handling of events, such as the discarded
    // AbortSignal, also runs in these tests.
    KvApplication app(argc, argv);
    TestFrmMain test;
    // Runs every test slot with the command-line arguments, which can select single tests.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmmain.moc"
