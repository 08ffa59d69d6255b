// SPDX-License-Identifier: GPL-3.0-or-later
// The update notice: file ages, the dialog's outcomes, UpdateAge and the updater's command line.
#include "app/updatecheck.h"
#include "scriptedmessages.h"
#include "session/config.h"
#include "util/inifile.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

// Each test gets a fresh temporary folder holding KORVAN.INI, an Update folder and an installed
// program dated t1. ScriptedMessages takes queued answers and records what CheckForUpdate shows,
// starts and plays, so whole runs complete without a user.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Dialog handlers and message answers are queued here before CheckForUpdate runs and are used
    // up in order. The dialogs run, message texts and kinds, sounds, cursor changes and started
    // processes are recorded for the checks that follow.
    std::unique_ptr<ScriptedMessages> sm_;
    // config_ supplies the INI path and the update folder; files_ supplies the installed program,
    // the new program and the updater that CheckForUpdate compares and hands to the updater.
    Config config_;
    UpdateFiles files_;

    // Absolute path of a name inside this test's temporary folder.
    QString path(const QString& name) const { return dir_->filePath(name); }

    // Opening with ReadWrite creates a missing file, so one call both makes the file and sets its
    // modification time. Returns false if either step fails; the parent folder must already exist.
    static bool touch(const QString& file, const QDateTime& time)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadWrite))
            return false;
        return f.setFileTime(time, QFileDevice::FileModificationTime);
    }

    // Reads Options/UpdateAge straight from the INI. -99 comes back only when the key is absent,
    // and CheckForUpdate writes -1 or a file age in these tests, so -99 means nothing was written.
    int updateAge() const
    {
        return IniFile(config_.iniFilePath)
            .readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), -99);
    }

    // Answers the update dialog with one of its buttons.
    void answerDialog(const char* button)
    {
        const QString name = QString::fromLatin1(button);
        // The handler runs when CheckForUpdate opens its next dialog. Without the named button, or
        // for any dialog other than TDlgShowUpdateTip, it returns -1 instead of a dialog result.
        // Otherwise it shows the dialog so the click reaches a visible button, and returns the
        // result that the click set.
        sm_->dialogHandlers.enqueue([name](QDialog& d) {
            auto* b = d.findChild<QPushButton*>(name);
            if (!b || !qobject_cast<TDlgShowUpdateTip*>(&d))
                return -1;
            d.show();
            QTest::mouseClick(b, Qt::LeftButton);
            return d.result();
        });
    }

    // t1 < t2 < t3: the installed program's time, a newer update file, and one newer still for
    // checking that a later file is offered again after a refusal.
    const QDateTime t1 = QDateTime(QDate(2013, 10, 1), QTime(8, 0, 0));
    const QDateTime t2 = QDateTime(QDate(2013, 10, 15), QTime(14, 30, 42));
    const QDateTime t3 = QDateTime(QDate(2014, 2, 3), QTime(9, 15, 0));

private slots:
    // A new QTemporaryDir per test keeps INI values and update files from carrying over. The
    // Update and prog folders are made here because touch opens files but creates no folders.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        sm_ = std::make_unique<ScriptedMessages>();
        config_ = Config();
        config_.iniFilePath = path(QStringLiteral("KORVAN.INI"));
        config_.updateFolder = path(QStringLiteral("Update"));
        QDir().mkpath(config_.updateFolder);
        files_.installedProgram = path(QStringLiteral("prog/KvDokMan.EXE"));
        files_.newProgram = config_.updateFolder + QStringLiteral("/KvDokMan.EXE");
        files_.updater = config_.updateFolder + QStringLiteral("/AUTOUP.EXE");
        QDir().mkpath(path(QStringLiteral("prog")));
        QVERIFY(touch(files_.installedProgram, t1));
    }

    void cleanup()
    {
        // Dropping dir_ removes the temporary folder together with the INI and all update files.
        sm_.reset();
        dir_.reset();
    }

    void packedFileAge()
    {
        // 15.10.2013 14:30:42: date (33 << 9 | 10 << 5 | 15), time (14 << 11 | 30 << 5 | 21).
        QVERIFY(touch(files_.newProgram, t2));
        // The year counts from 1980 (2013 - 1980 = 33) and seconds are stored halved (42 / 2 =
        // 21). The date fills the upper 16 bits and the time the lower 16.
        const qint32 expected = qint32((33u << 9 | 10u << 5 | 15u) << 16 | (14u << 11 | 30u << 5 | 21u));
        QCOMPARE(DosFileAge(files_.newProgram), expected);
        // A file that does not exist gives -1, not a packed age.
        QCOMPARE(DosFileAge(path(QStringLiteral("missing"))), -1);
        // The fields run from year down to seconds, so the older installed program packs to the
        // smaller number.
        QVERIFY(DosFileAge(files_.installedProgram) < DosFileAge(files_.newProgram));
        // From 2044 on the top bit makes the number negative.
        QVERIFY(DosDateTime(QDateTime(QDate(2044, 1, 1), QTime(0, 0))) < 0);
        QVERIFY(DosDateTime(QDateTime(QDate(2043, 12, 31), QTime(23, 59, 58))) > 0);
    }

    void commandLine()
    {
        // Each path is quoted, the switches stand between them, and the line ends in a space that
        // the comparison includes. acceptedStartsUpdater shows the same four switches passed to
        // the process as a list without quotes.
        QCOMPARE(UpdaterCommandLine(files_), "\"" + config_.updateFolder + "/AUTOUP.EXE\" /ZMN /CP /A=\"" +
                                                 path("prog/KvDokMan.EXE") + "\" /N=\"" +
                                                 config_.updateFolder + "/KvDokMan.EXE\" ");
        // The installed program is the running executable. The new program has the same file name
        // inside the given update folder, and the updater is "autoup" there.
        const UpdateFiles d = DefaultUpdateFiles(QStringLiteral("/opt/kv/Update"));
        QCOMPARE(d.installedProgram, QCoreApplication::applicationFilePath());
        QCOMPARE(d.newProgram,
                 "/opt/kv/Update/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QCOMPARE(d.updater, QStringLiteral("/opt/kv/Update/autoup"));
    }

    void nothingOffered_data()
    {
        QTest::addColumn<QString>("newFile"); // "" = no new program file
        QTest::addColumn<QDateTime>("time");
        // The empty name means the Update folder holds no new program at all.
        QTest::newRow("no new file") << QString() << QDateTime();
        QTest::newRow("older") << "new" << QDateTime(QDate(2013, 9, 1), QTime(8, 0, 0));
        // DOS times count in two-second steps, so 08:00:01 packs like the installed program's
        // 08:00:00 (1 / 2 = 0). A file of equal age is not offered, only a newer one such as t2.
        QTest::newRow("equally old") << "new" << QDateTime(QDate(2013, 10, 1), QTime(8, 0, 1));
    }

    void nothingOffered()
    {
        QFETCH(QString, newFile);
        QFETCH(QDateTime, time);
        if (!newFile.isEmpty())
            QVERIFY(touch(files_.newProgram, time));
        QVERIFY(!CheckForUpdate(config_, files_));
        QCOMPARE(sm_->dialogsRun, 0);
        QVERIFY(sm_->shown.isEmpty());
        // No outcome in these rows writes UpdateAge.
        QCOMPARE(updateAge(), -99);
    }

    void emptyUpdateFolderChecksNothing()
    {
        QVERIFY(touch(files_.newProgram, t2));
        // An empty update folder turns the check off even though a newer file is present: no
        // dialog and no sound.
        config_.updateFolder.clear();
        QVERIFY(!CheckForUpdate(config_, files_));
        QCOMPARE(sm_->dialogsRun, 0);
        QVERIFY(sm_->sounds.isEmpty());
    }

    void missingUpdateFolderIsCreated()
    {
        // Neither "neu" nor "Update" exists yet. The check creates the whole path and, with no
        // program in it, offers nothing.
        config_.updateFolder = path(QStringLiteral("neu/Update"));
        QVERIFY(!CheckForUpdate(config_, files_));
        QVERIFY(QFileInfo(config_.updateFolder).isDir());
        QCOMPARE(sm_->dialogsRun, 0);
    }

    void acceptedStartsUpdater()
    {
        QVERIFY(touch(files_.newProgram, t2));
        // A value is written first so the check can show that accepting overwrites it with -1.
        IniFile(config_.iniFilePath)
            .writeInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 12345);
        answerDialog("btnOK");
        QVERIFY(CheckForUpdate(config_, files_));
        QCOMPARE(sm_->dialogsRun, 1);
        QVERIFY(sm_->shown.isEmpty());
        QCOMPARE(updateAge(), -1);
        QCOMPARE(sm_->started.size(), 1);
        QCOMPARE(sm_->started.first().first, files_.updater);
        QCOMPARE(sm_->started.first().second,
                 (QStringList{"/ZMN", "/CP", "/A=" + files_.installedProgram, "/N=" + files_.newProgram}));
        // The cursor changed around starting the updater ends at Normal.
        QCOMPARE(sm_->cursors.last(), Messages::Cursor::Normal);
    }

    void acceptedEndsEvenWhenUpdaterFails()
    {
        QVERIFY(touch(files_.newProgram, t2));
        // The scripted start reports failure. CheckForUpdate still returns true and shows no
        // message.
        sm_->startResult = false;
        answerDialog("btnOK");
        QVERIFY(CheckForUpdate(config_, files_));
        QVERIFY(sm_->shown.isEmpty());
    }

    void declinedForGood()
    {
        QVERIFY(touch(files_.newProgram, t2));
        // Abort on the update dialog leads to the reminder question. Answering No stores the new
        // file's age, so this file counts as refused.
        answerDialog("btnAbort");
        sm_->answers.enqueue(Messages::Answer::No);
        QVERIFY(!CheckForUpdate(config_, files_));
        QCOMPARE(sm_->texts(),
                 QStringList{"Wollen Sie weiterhin auf die neuere Programmversion\naufmerksam gemacht "
                             "werden?"});
        QCOMPARE(sm_->shown.first().kind, Messages::Kind::Question);
        QCOMPARE(updateAge(), DosFileAge(files_.newProgram));
        QVERIFY(sm_->started.isEmpty());

        // The same file is not offered again ...
        QVERIFY(!CheckForUpdate(config_, files_));
        // Still one dialog: the second check found the stored age equal to the file's and asked
        // nothing.
        QCOMPARE(sm_->dialogsRun, 1);

        // ... a still newer one is.
        QVERIFY(touch(files_.newProgram, t3));
        answerDialog("btnAbort");
        sm_->answers.enqueue(Messages::Answer::No);
        QVERIFY(!CheckForUpdate(config_, files_));
        QCOMPARE(sm_->dialogsRun, 2);
        QCOMPARE(updateAge(), DosFileAge(files_.newProgram));
    }

    // KORVAN.INI in a read-only folder, the file itself writable: the choice sticks, written in
    // place in the same file (root may write any folder: its write replaces the file).
    void declinedSticksInReadOnlyFolder()
    {
        // "Path/Prog" is written first so the file exists before its folder loses write access.
        // Every later write can then only change the file in place.
        const QString erp = path(QStringLiteral("erp"));
        QVERIFY(QDir().mkpath(erp));
        config_.iniFilePath = erp + QStringLiteral("/KORVAN.INI");
        QVERIFY(
            IniFile(config_.iniFilePath).writeString(QStringLiteral("Path"), QStringLiteral("Prog"), "/opt"));
        // Returns the file's inode, or 0 when stat fails.
        const auto inode = [this] {
            struct stat st;
            return ::stat(QFile::encodeName(config_.iniFilePath).constData(), &st) == 0 ? st.st_ino
                                                                                        : ino_t(0);
        };
        const ino_t before = inode();
        // The owner keeps read and execute but not write on the folder. No new file can be made
        // there, so a write cannot go through a new file renamed over the old one.
        QVERIFY(QFile::setPermissions(erp, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther));
        QVERIFY(touch(files_.newProgram, t2));
        answerDialog("btnAbort");
        sm_->answers.enqueue(Messages::Answer::No);
        QVERIFY(!CheckForUpdate(config_, files_));
        QCOMPARE(sm_->shown.size(), 1);
        QCOMPARE(updateAge(), DosFileAge(files_.newProgram));
        QVERIFY(!CheckForUpdate(config_, files_));
        QCOMPARE(sm_->dialogsRun, 1);
        // Root ignores folder permissions and its write may replace the file with a new inode, so
        // only other users compare inodes.
        if (::geteuid() != 0)
            QCOMPARE(inode(), before);
        // Write access is restored so QTemporaryDir can delete the folder in cleanup.
        QFile::setPermissions(erp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A KORVAN.INI that cannot be written: the user is told, once per write, in German.
    void failedWriteIsReported()
    {
        // With a folder at the INI path, every write to KORVAN.INI fails.
        QVERIFY(QDir().mkpath(config_.iniFilePath)); // a folder where the file should be
        const QString failed =
            QStringLiteral("Die Einstellungen konnten nicht in die Datei ") +
            QDir::toNativeSeparators(config_.iniFilePath) +
            QStringLiteral(" geschrieben werden.\nBitte prüfen Sie, ob die Datei beschreibbar ist.");
        QVERIFY(touch(files_.newProgram, t2));
        answerDialog("btnAbort");
        sm_->answers.enqueue(Messages::Answer::No);
        QVERIFY(!CheckForUpdate(config_, files_));
        // The reminder question comes first, then one warning for the failed write of the file
        // age.
        QCOMPARE(sm_->texts(),
                 (QStringList{QStringLiteral("Wollen Sie weiterhin auf die neuere Programmversion\n"
                                             "aufmerksam gemacht werden?"),
                              failed}));
        QCOMPARE(sm_->shown.last().kind, Messages::Kind::Warning);

        // Accepting writes -1, which fails too. The one warning is shown again and the updater is
        // still started.
        sm_->clear();
        answerDialog("btnOK");
        QVERIFY(CheckForUpdate(config_, files_));
        QCOMPARE(sm_->texts(), QStringList{failed});
        QCOMPARE(sm_->started.size(), 1);
    }

    void declinedForNow()
    {
        QVERIFY(touch(files_.newProgram, t2));
        answerDialog("btnAbort");
        // Yes keeps the reminders on: nothing is written, so the same file is offered at the next
        // check.
        sm_->answers.enqueue(Messages::Answer::Yes);
        QVERIFY(!CheckForUpdate(config_, files_));
        QCOMPARE(updateAge(), -99);
        // Offered again at the next start; Escape answers No as well.
        sm_->dialogHandlers.enqueue([](QDialog& d) {
            d.show();
            QTest::keyClick(&d, Qt::Key_Escape);
            return d.result();
        });
        sm_->answers.enqueue(Messages::Answer::Yes);
        QVERIFY(!CheckForUpdate(config_, files_));
        QCOMPARE(sm_->dialogsRun, 2);
        // Two reminder questions, one per run.
        QCOMPARE(sm_->shown.size(), 2);
    }

    void dialogClosesOnlyByItsButtons()
    {
        // The dialog is built on its own here, without CheckForUpdate.
        TDlgShowUpdateTip d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Hinweise zum Update"));
        // Without the close button hint the title bar offers no close control.
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(d.btnOK->text(), QStringLiteral("&Ja"));
        QCOMPARE(d.btnAbort->text(), QStringLiteral("&Nein"));
        QCOMPARE(d.labEmpfehlung->text(),
                 QStringLiteral("Wählen Sie \"Ja\", um das Update durchzuführen (Empfohlen)."));
        QCOMPARE(d.panInfoFile->text(),
                 QStringLiteral("Einzelheiten bitte der jeweiligen Update-Beschreibung entnehmen."));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // When KV_SCREENSHOT_DIR is set, a picture of the dialog is saved there.
        if (const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !dir.isEmpty())
            d.grab().save(dir + "/update.png");
        // close() leaves the dialog open; only its buttons end it.
        d.close();
        QVERIFY(d.isVisible());
        // Return triggers the default button, which accepts.
        QTest::keyClick(&d, Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Every text fits: the dialog is at least as wide as its widest line.
        QVERIFY(d.width() >= d.labUpdateHinweis->sizeHint().width());
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
