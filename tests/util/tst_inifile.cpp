// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/inifile.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Tests of IniFile: reading, rewriting that keeps the other lines and the file's encoding, and the
// write's safety: replacement by a new file with the old owner and mode, writing in place when the
// folder cannot take a new file, and a file that is old or new but never mixed when the writer is
// stopped at any step in a forked child.
class TestIniFile : public QObject
{
    Q_OBJECT
    QTemporaryDir dir_;

    // Puts content under the fixture's temporary folder, overwriting any earlier file of that
    // name, and returns its path.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString p = dir_.filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return p;
    }
    static QByteArray read(const QString& p)
    {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // Unlike write(), takes any path and reports whether all bytes went out.
    static bool writeFile(const QString& p, const QByteArray& content)
    {
        QFile f(p);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    }

    // A KORVAN.INI of 191 bytes whose last key is changed.
    static QByteArray ini191Bytes()
    {
        QByteArray b =
            "[Path]\r\nProg=K:\\KORVAN\\\r\nUser=K:\\KORVAN\\USER\\\r\n[Options]\r\nDatabaseType=MYSQL\r\n"
            "DatabaseAlias=KORVAN\r\nMySQLConncetionVariante=0\r\nUpdateAge=20230615\r\n";
        // Two bytes go to the CRLF of the inserted line: the text is 147 bytes long, so 42
        // semicolons bring it to exactly 191.
        b.insert(b.indexOf("[Options]"), QByteArray(191 - b.size() - 2, ';') + "\r\n");
        Q_ASSERT(b.size() == 191);
        return b;
    }

    // Used as both group and user id when a root test drops its rights, so that folder permissions
    // bind the child.
    static constexpr int nobody = 65534;

    // Runs f in a child process, as an ordinary user when this one is root (root may write any
    // folder); returns its exit status.
    template <typename F> static int runAsOtherUser(F f)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Exit code 99 marks a failed switch of identity, which no test takes for written (0)
            // or refused (1).
            if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                ::_exit(99);
            ::_exit(f());
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal gives -1, which matches no expected status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // How the hooked writer stops at its chosen step: it waits to be killed by the parent, sends
    // itself SIGKILL, or throws Stopped out of the write.
    enum Stop { StopKilledByParent, StopKillsItself, StopThrows };
    // Above every exit code (0..255), so a death by SIGKILL cannot be mistaken for an exit status.
    static constexpr int kKilled = 1000;
    static constexpr int kThrew = 43;
    struct Stopped
    {
    };
    // Static because stopHook is a plain function handed to SetIniWriteHook and cannot capture;
    // runWriter sets them in the child after fork, so the parent's copies stay as they were.
    static inline int s_stopAt = -1;
    static inline int s_count = 0;
    static inline int s_stop = 0;
    static inline int s_pipe = -1;
    static inline QString s_otherProgramFile;
    static void stopHook(IniWriteStep step)
    {
        // s_count counts every step the hook sees, so only the s_stopAt-th step (counted from 0)
        // stops; with -1 no step does.
        if (s_count++ != s_stopAt)
            return;
        // The step travels as one byte through the pipe, and the parent reports it as the step
        // reached.
        const char c = char(step);
        switch (s_stop) {
        case StopKilledByParent:
            // Tell the parent where the writer stands, and wait for its kill.
            (void)!::write(s_pipe, &c, 1);
            for (;;)
                ::pause();
        case StopKillsItself:
            (void)!::write(s_pipe, &c, 1);
            ::raise(SIGKILL);
            break;
        default:
            (void)!::write(s_pipe, &c, 1);
            // The exception unwinds through the writer's code, so its destructors run, unlike in
            // the two kill cases.
            throw Stopped();
        }
    }

    // Runs the write in a child stopped after `stopAt` steps (-1: never); the exit status (0 written,
    // 1 refused, kThrew, or kKilled when killed) and the last step reached.
    template <typename F>
    static int runWriter(F write, bool asOtherUser, qint64 chunk, int stopAt, int stop,
                         int* reachedStep = nullptr)
    {
        // The pipe carries the reached step from child to parent.
        int fds[2];
        if (::pipe(fds) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // asOtherUser lets a read-only folder bind even when the test runs as root.
            if (asOtherUser && ::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                ::_exit(99);
            s_stopAt = stopAt;
            s_count = 0;
            s_stop = stop;
            s_pipe = fds[1];
            // The hook is set only in the child, so IniFile writes in the parent run without it.
            SetIniWriteHook(&stopHook, chunk);
            // _exit leaves out the exit handlers the child inherited from the parent; 0 means
            // written, 1 refused.
            try {
                ::_exit(write() ? 0 : 1);
            } catch (const Stopped&) {
                ::_exit(kThrew);
            }
        }
        ::close(fds[1]);
        char c = -1;
        // The parent closed its own write end first, so read returns 0 once a child exits without
        // stopping; otherwise the one byte is the step.
        const bool stopped = ::read(fds[0], &c, 1) == 1;
        // Only this mode needs a kill from outside; the others end by themselves after writing the
        // byte.
        if (stopped && stop == StopKilledByParent)
            ::kill(pid, SIGKILL);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (reachedStep)
            *reachedStep = stopped ? int(c) : -1;
        // A SIGKILL from either side is reported as kKilled.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            return kKilled;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private slots:
    // A missing file reads as empty: every default comes back and no section exists.
    void missingFileGivesDefaults()
    {
        IniFile ini(dir_.filePath(QStringLiteral("nothere.ini")));
        QCOMPARE(ini.readString(QStringLiteral("Path"), QStringLiteral("Prog"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("B"), 7), 7);
        QCOMPARE(ini.readBool(QStringLiteral("A"), QStringLiteral("B"), true), true);
        QVERIFY(!ini.sectionExists(QStringLiteral("A")));
    }

    // Section and key names match in any case, and values are trimmed (" ERP " gives "ERP"); a
    // value that is no number gives the default both as an integer and as a bool.
    void readsCaseInsensitiveAndNumbers()
    {
        const QString p =
            write(QStringLiteral("r.ini"), "; comment\r\n[Options]\r\nDatabase = ERP \r\nUseSQLUser=1\r\n"
                                           "Width=abc\r\nOff=0\r\nNeg=-12\r\n[other]\r\nDatabase=X\r\n");
        IniFile ini(p);
        QCOMPARE(ini.readString(QStringLiteral("OPTIONS"), QStringLiteral("database")),
                 QStringLiteral("ERP"));
        QCOMPARE(ini.readString(QStringLiteral("Other"), QStringLiteral("DATABASE")), QStringLiteral("X"));
        QCOMPARE(ini.readBool(QStringLiteral("options"), QStringLiteral("usesqluser"), false), true);
        QCOMPARE(ini.readBool(QStringLiteral("options"), QStringLiteral("Off"), true), false);
        QCOMPARE(ini.readInteger(QStringLiteral("options"), QStringLiteral("Width"), 200), 200);
        QCOMPARE(ini.readBool(QStringLiteral("options"), QStringLiteral("Width"), true), true);
        QCOMPARE(ini.readInteger(QStringLiteral("options"), QStringLiteral("Neg"), 0), -12);
        QCOMPARE(ini.readString(QStringLiteral("options"), QStringLiteral("missing"), QStringLiteral("def")),
                 QStringLiteral("def"));
    }

    // A change touches only the value: comments, blank lines and CRLF endings elsewhere stay byte
    // for byte.
    void writeKeepsOtherLines()
    {
        const QByteArray before =
            "; ERP settings\r\n[Path]\r\nProg=C:\\KORVAN\r\n\r\n[Options]\r\nDatabase=KORVAN\r\n"
            "; note\r\nUpdateAge=1\r\n\r\n[Last]\r\nX=1\r\n";
        const QString p = write(QStringLiteral("w.ini"), before);
        IniFile ini(p);
        QVERIFY(ini.writeInteger(QStringLiteral("options"), QStringLiteral("updateage"), 12345));
        QByteArray expected = before;
        expected.replace("UpdateAge=1", "UpdateAge=12345");
        QCOMPARE(read(p), expected);
        // A new key goes after the section's last key; a new section is appended.
        QVERIFY(ini.writeInteger(QStringLiteral("Options"), QStringLiteral("MySQLConncetionVariante"), 1));
        QVERIFY(ini.writeString(QStringLiteral("New"), QStringLiteral("K"), QStringLiteral("v")));
        // The new key lands right after UpdateAge, before the blank line that ends the section,
        // and the new section follows a blank CRLF line.
        expected.replace("UpdateAge=12345\r\n", "UpdateAge=12345\r\nMySQLConncetionVariante=1\r\n");
        expected += "\r\n[New]\r\nK=v\r\n";
        QCOMPARE(read(p), expected);
    }

    void windows1252SurvivesReadAndWrite()
    {
        // "Müller" and "€" in Windows-1252 bytes, as the ERP writes them.
        const QByteArray before = "[Path]\r\nUser=C:\\M\xFCller\\\x80\r\n[Options]\r\nA=1\r\n";
        const QString p = write(QStringLiteral("cp.ini"), before);
        IniFile ini(p);
        QCOMPARE(ini.readString(QStringLiteral("Path"), QStringLiteral("User")),
                 QStringLiteral("C:\\Müller\\€"));
        QVERIFY(ini.writeString(QStringLiteral("Options"), QStringLiteral("A"), QStringLiteral("Größe")));
        // The new value is written in Windows-1252 too, one byte per letter, and the other line
        // stays byte for byte.
        QCOMPARE(read(p), QByteArray("[Path]\r\nUser=C:\\M\xFCller\\\x80\r\n[Options]\r\nA=Gr\xF6\xDF"
                                     "e\r\n"));
        // UTF-8 files stay UTF-8.
        const QString u = write(QStringLiteral("utf8.ini"), "[A]\nK=Müller\n");
        IniFile ui(u);
        QCOMPARE(ui.readString(QStringLiteral("a"), QStringLiteral("k")), QStringLiteral("Müller"));
        ui.writeString(QStringLiteral("A"), QStringLiteral("L"), QStringLiteral("Öl"));
        // LF-only line endings are kept as well.
        QCOMPARE(read(u), QByteArray("[A]\nK=Müller\nL=Öl\n"));
    }

    void sections()
    {
        const QString p = write(QStringLiteral("s.ini"), "[G]\nA=1\nB=2\n\n[H]\nC=3\n");
        IniFile ini(p);
        // writeSection replaces the section's whole content (A is dropped, B and Z written in this
        // order) and keeps its place and the blank line before [H].
        ini.writeSection(QStringLiteral("g"), {{QStringLiteral("B"), QStringLiteral("5")},
                                               {QStringLiteral("Z"), QStringLiteral("6")}});
        QCOMPARE(read(p), QByteArray("[G]\nB=5\nZ=6\n\n[H]\nC=3\n"));
        const auto values = ini.readSection(QStringLiteral("G"));
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[1].first, QStringLiteral("Z"));
        // Erasing removes the header, the keys and the blank line after them.
        ini.eraseSection(QStringLiteral("G"));
        QCOMPARE(read(p), QByteArray("[H]\nC=3\n"));
    }

    // KORVAN.INI is shared with the ERP: a write puts a complete new file in its place (a new inode),
    // with the old one's owner, group and permissions, and writes through a symbolic link to the
    // file it leads to. A hard link to the old file keeps the old content.
    void replacesKeepingOwnerAndMode()
    {
        const QString folder = dir_.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        const QString p = folder + QStringLiteral("/KORVAN.INI");
        const QByteArray before = "[Options]\r\nUpdateAge=-1\r\n";
        QVERIFY(writeFile(p, before));
        const QString link = dir_.filePath(QStringLiteral("link.ini"));
        const QString hard = dir_.filePath(QStringLiteral("hard.ini"));
        // A symbolic and a hard link to the same file: afterwards the first must show the new
        // content and the second the old, which shows that the file was replaced by a new inode
        // and not rewritten.
        QVERIFY(QFile::link(p, link));
        QCOMPARE(::link(QFile::encodeName(p).constData(), QFile::encodeName(hard).constData()), 0);
        // A mode other than the default, so that keeping it cannot happen by chance.
        QCOMPARE(::chmod(QFile::encodeName(p).constData(), 0640), 0);
        // Another owner than the writing user (only root can give the file away).
        if (::geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(p).constData(), 4321, 4322), 0);
        struct stat old;
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &old), 0);

        QVERIFY(IniFile(p).writeInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 1234567));
        // The write through the symbolic link must change the file it leads to and leave the link
        // a link.
        QVERIFY(IniFile(link).writeInteger(QStringLiteral("Options"),
                                           QStringLiteral("MySQLConncetionVariante"), 1));

        struct stat now;
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &now), 0);
        const QByteArray expected = "[Options]\r\nUpdateAge=1234567\r\nMySQLConncetionVariante=1\r\n";
        QCOMPARE(read(p), expected);
        QVERIFY(now.st_ino != old.st_ino);
        QCOMPARE(now.st_uid, old.st_uid);
        QCOMPARE(now.st_gid, old.st_gid);
        QCOMPARE(now.st_mode, old.st_mode);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read(link), expected);
        QCOMPARE(read(hard), before);
        // No temporary file is left beside the result, hidden ones included.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("KORVAN.INI")});

        // A link to a file not yet there: the file is made where the link points.
        const QString dangling = dir_.filePath(QStringLiteral("dangling.ini"));
        QVERIFY(QFile::link(folder + QStringLiteral("/NEU.INI"), dangling));
        QVERIFY(IniFile(dangling).writeString(QStringLiteral("Options"), QStringLiteral("UpdateAge"),
                                              QStringLiteral("1")));
        QVERIFY(QFileInfo(dangling).isSymLink());
        // A file made from nothing is written with LF line endings.
        QCOMPARE(read(folder + QStringLiteral("/NEU.INI")), QByteArray("[Options]\nUpdateAge=1\n"));
    }

    // Only when no new file can stand beside it, the file is written in place, and only as one
    // write within one page that keeps its length: a shorter value is padded with blanks (which
    // every reader trims), a longer one takes blanks left before; anything else is refused and the
    // file stays as it was.
    void inPlaceWhenTheFolderIsReadOnly_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after"); // empty: refused, unchanged

        const QByteArray ini191 = ini191Bytes();
        // "7" and seven blanks keep the value 8 characters long, as "20230615" was, so the line
        // stays 18 bytes.
        QTest::newRow("shorter value: padded")
            << ini191 << u"UpdateAge"_s << u"7"_s
            << QByteArray(ini191).replace("UpdateAge=20230615", "UpdateAge=7       ");
        // "1234" takes 4 of the 9 characters that "7" and its eight blanks held, leaving five
        // blanks.
        QTest::newRow("longer value into the blanks of an earlier one")
            << QByteArray("[Options]\r\nUpdateAge=7        \r\nX=1\r\n") << u"UpdateAge"_s << u"1234"_s
            << QByteArray("[Options]\r\nUpdateAge=1234     \r\nX=1\r\n");
        QTest::newRow("same length") << QByteArray("[Options]\nMySQLConncetionVariante=0\n")
                                     << u"MySQLConncetionVariante"_s << u"1"_s
                                     << QByteArray("[Options]\nMySQLConncetionVariante=1\n");
        // The whole file lies within one page, so even a longer value may grow it in one write.
        QTest::newRow("longer value, no blanks: grows in one write")
            << QByteArray("[Options]\r\nUpdateAge=-1\r\nX=1\r\n") << u"UpdateAge"_s << u"20230615"_s
            << QByteArray("[Options]\r\nUpdateAge=20230615\r\nX=1\r\n");
        // A new key goes after the section's last key, too, and moves [Path] down.
        QTest::newRow("new key") << QByteArray("[Options]\r\nX=1\r\n[Path]\r\n") << u"UpdateAge"_s << u"1"_s
                                 << QByteArray("[Options]\r\nX=1\r\nUpdateAge=1\r\n[Path]\r\n");
        // 5000 bytes of padding make the file longer than a page, so growing it is refused.
        QTest::newRow("growing a file of more than a page: refused")
            << QByteArray("[Options]\nUpdateAge=-1\n" + QByteArray(5000, ';') + "\n") << u"UpdateAge"_s
            << u"20230615"_s << QByteArray();
        QByteArray acrossPage = "[Options]\n" + QByteArray(4070, ';') + "\nUpdateAge=-1234567\nX=1\n";
        QTest::newRow("change across a page boundary: refused")
            << acrossPage << u"UpdateAge"_s << u"1"_s << QByteArray();
        // UTF-16 with its byte-order mark: each padding blank takes two bytes, so the file keeps
        // its length.
        QByteArray utf16 = QByteArray("\xFF\xFE");
        QStringEncoder enc(QStringEncoder::Utf16LE);
        utf16 += QByteArray(enc.encode(u"[Options]\r\nUpdateAge=123\r\n"));
        QByteArray utf16After = QByteArray("\xFF\xFE");
        utf16After += QByteArray(enc.encode(u"[Options]\r\nUpdateAge=5  \r\n"));
        QTest::newRow("UTF-16 padded with UTF-16 blanks") << utf16 << u"UpdateAge"_s << u"5"_s << utf16After;
    }

    void inPlaceWhenTheFolderIsReadOnly()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        for (const bool ownerOnly : {false, true}) {
            // A folder the writer cannot write; or (root only) one it can, where the new file
            // could not get the old one's owner.
            if (ownerOnly && ::geteuid() != 0)
                continue;
            QTemporaryDir base;
            QVERIFY(base.isValid());
            const QString folder = base.filePath(QStringLiteral("ro"));
            QVERIFY(QDir().mkpath(folder));
            const QString p = folder + QStringLiteral("/KORVAN.INI");
            QVERIFY(writeFile(p, before));
            // 0666 lets the child write the file itself, while a 0555 folder denies it a new file
            // beside it.
            QCOMPARE(::chmod(QFile::encodeName(p).constData(), 0666), 0);
            // QTemporaryDir creates its folder for its owner only; the other user must be able to
            // reach the folder inside.
            QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), ownerOnly ? 0777 : 0555), 0);
            struct stat old;
            QCOMPARE(::stat(QFile::encodeName(p).constData(), &old), 0);
            // Runs in a child, as the other user when the test is root, so the folder's
            // permissions apply to the write.
            const int status = runAsOtherUser(
                [&] { return IniFile(p).writeString(QStringLiteral("Options"), key, value) ? 0 : 1; });
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            // Exit 1 is a refused write, and a refusal must leave the file byte for byte as
            // before.
            QCOMPARE(status, after.isEmpty() ? 1 : 0);
            QCOMPARE(read(p), after.isEmpty() ? before : after);
            struct stat now;
            QCOMPARE(::stat(QFile::encodeName(p).constData(), &now), 0);
            // The same inode and owner show that the file was written in place and not replaced.
            QCOMPARE(now.st_ino, old.st_ino);
            QCOMPARE(now.st_uid, old.st_uid);
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                     QStringList{QStringLiteral("KORVAN.INI")});
            // Read back through IniFile, the padded value trims to exactly the value written.
            if (!after.isEmpty())
                QCOMPARE(IniFile(p).readString(QStringLiteral("Options"), key), value);
        }
    }

    // In place, a change that another program made between the read and the write is not
    // written over: the write fails and the other program's content stays.
    void inPlaceLeavesAChangeByAnotherProgram()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // The base folder is opened to others so the child can reach the 0555 folder inside.
        QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        const QString folder = base.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(folder));
        const QString p = folder + QStringLiteral("/KORVAN.INI");
        QVERIFY(writeFile(p, "[Options]\nUpdateAge=1234\n"));
        QCOMPARE(::chmod(QFile::encodeName(p).constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        // Kept in a static because the hook handed to SetIniWriteHook is a lambda without
        // captures.
        s_otherProgramFile = p;
        const int status = runAsOtherUser([&] {
            // At the Begin step the file gets content of the same length with only the value
            // changed, and the writer must notice it and give up.
            SetIniWriteHook([](IniWriteStep step) {
                if (step == IniWriteStep::Begin)
                    writeFile(s_otherProgramFile, "[Options]\nUpdateAge=9999\n");
            });
            return IniFile(p).writeString(QStringLiteral("Options"), QStringLiteral("UpdateAge"),
                                          QStringLiteral("5"))
                       ? 0
                       : 1;
        });
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QCOMPARE(status, 1);
        QCOMPARE(read(p), QByteArray("[Options]\nUpdateAge=9999\n"));
    }

    // The writer stopped after each step of a write, in a child process: killed from outside
    // (SIGKILL while it waits at the step), killing itself, or leaving by an exception. The file
    // is then the old one or the new one, never a mix; once the rename is done, the new one.
    void killedAtEveryStep_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("chunk");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<int>("stop");

        // Grows the section past 4 MiB (4 * 1024 * 1024 bytes) with numbered keys.
        QByteArray big = "[Options]\r\nUpdateAge=-1\r\n[Big]\r\n";
        for (int i = 0; big.size() < 4 * 1024 * 1024; ++i)
            big += "Key" + QByteArray::number(i) + "=Wert mit etwas Text, damit die Datei wächst\r\n";
        const struct
        {
            const char* name;
            QByteArray before;
            QString key;
            QString value;
            qint64 chunk;
            bool readOnlyFolder;
        } cases[] = {
            {"191-byte INI, shorter", ini191Bytes(), u"UpdateAge"_s, u"-1"_s, 64, false},
            {"191-byte INI, longer", ini191Bytes(), u"MySQLConncetionVariante"_s, u"12"_s, 64, false},
            {"4 MB INI, value at the start", big, u"UpdateAge"_s, u"20230615"_s, 512 * 1024, false},
            {"new file", QByteArray(), u"UpdateAge"_s, u"1"_s, 8, false},
            {"read-only folder, in place", ini191Bytes(), u"UpdateAge"_s, u"-1"_s, 64, true},
        };
        const struct
        {
            const char* name;
            int stop;
        } stops[] = {{"SIGKILL from outside", StopKilledByParent},
                     {"kills itself", StopKillsItself},
                     {"exception", StopThrows}};
        // Every case with every way of stopping: 5 × 3 = 15 rows.
        for (const auto& c : cases)
            for (const auto& s : stops)
                QTest::addRow("%s, %s", c.name, s.name)
                    << c.before << c.key << c.value << c.chunk << c.readOnlyFolder << s.stop;
    }

    void killedAtEveryStep()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(qint64, chunk);
        QFETCH(bool, readOnlyFolder);
        QFETCH(int, stop);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        const QString folder = base.filePath(QStringLiteral("k"));
        QVERIFY(QDir().mkpath(folder));
        const QString p = folder + QStringLiteral("/KORVAN.INI");
        const bool isNew = before.isEmpty();
        // Brings back the starting state before each attempt: removes every file, leftovers of a
        // stopped writer included, then writes the old content and makes the folder read-only
        // again when the row asks for it.
        const auto reset = [&] {
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            const QStringList all = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString& f : all)
                QFile::remove(folder + u'/' + f);
            if (!isNew) {
                QVERIFY(writeFile(p, before));
                QCOMPARE(::chmod(QFile::encodeName(p).constData(), 0666), 0);
            }
            if (readOnlyFolder)
                QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        };
        const auto write = [&] { return IniFile(p).writeString(QStringLiteral("Options"), key, value); };

        // The new content, from a write that is not stopped.
        reset();
        // A run that is never stopped (-1) gives the new content the stopped runs are compared
        // with.
        QCOMPARE(runWriter(write, readOnlyFolder, chunk, -1, stop), 0);
        const QByteArray after = read(p);
        QVERIFY(after != before);

        bool renamedYet = false;
        int steps = 0;
        // Stops the writer after step 0, 1, 2 and so on, each time from reset(), until a run
        // completes because the write has fewer steps than `at`.
        for (int at = 0;; ++at) {
            reset();
            int reachedStep = -1;
            const int status = runWriter(write, readOnlyFolder, chunk, at, stop, &reachedStep);
            // A missing file reads as empty, which equals before in the new-file row.
            const QByteArray now = QFileInfo::exists(p) ? read(p) : QByteArray();
            if (status == 0) { // the write ended before step `at`
                QCOMPARE(now, after);
                break;
            }
            QCOMPARE(status, stop == StopThrows ? kThrew : kKilled);
            if (now != before && now != after)
                QFAIL(qPrintable(QStringLiteral("a mix after step %1 (%2 bytes)").arg(at).arg(now.size())));
            // From the step that makes the new content visible on, every later stop must show the
            // new content; before it, the old.
            if (reachedStep == int(IniWriteStep::Renamed) || reachedStep == int(IniWriteStep::InPlaceWritten))
                renamedYet = true;
            QCOMPARE(now, renamedYet ? after : before);
            // A stopped writer leaves at most its own new file beside the old one, never under the
            // file's name.
            const QStringList all = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString& f : all)
                QVERIFY2(f == QStringLiteral("KORVAN.INI") || (f.startsWith(QStringLiteral(".KORVAN.INI.")) &&
                                                               f.endsWith(QStringLiteral(".tmp"))),
                         qPrintable(f));
            ++steps;
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QVERIFY(renamedYet);
        // The write must have been stopped in the middle this many times at least, so the loop
        // really went through its steps.
        QVERIFY(steps >= (readOnlyFolder ? 3 : 5));
    }

    // A write that fails half-way (the file may not grow: a limit that binds root as well) leaves
    // the old content; a path that is a folder is not written and reports the failure.
    void failedWriteKeepsContent()
    {
        const QByteArray before = "[Path]\r\nProg=/opt/korvan\r\n[Options]\r\nUpdateAge=-1\r\n";
        const QString p = write(QStringLiteral("full.ini"), before);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &st), 0);
        const ino_t inode = st.st_ino;
        {
            // With RLIMIT_FSIZE at 4096 any write past 4096 bytes fails; SIGXFSZ is ignored, so
            // the process gets an error instead of being ended by the signal.
            struct rlimit old;
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            struct rlimit small = old;
            small.rlim_cur = 4096;
            const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            // A 10000-character value cannot fit under the limit.
            const bool written = IniFile(p).writeString(QStringLiteral("Options"), QStringLiteral("Big"),
                                                        QString(10000, u'x'));
            ::setrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, oldHandler);
            QVERIFY(!written);
        }
        QCOMPARE(read(p), before);
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &st), 0);
        // The same inode: the old file was never replaced.
        QCOMPARE(st.st_ino, inode);
        QCOMPARE(IniFile(p).readString(QStringLiteral("Options"), QStringLiteral("Big"), QStringLiteral("-")),
                 QStringLiteral("-"));

        const QString folder = dir_.filePath(QStringLiteral("folder.ini"));
        QVERIFY(QDir().mkpath(folder));
        // A folder at the path: the write fails and the folder stays a folder.
        QVERIFY(!IniFile(folder).writeString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1")));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(IniFile(folder).readString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")),
                 QStringLiteral("d"));
        // A file in a folder that does not exist cannot be made.
        QVERIFY(!IniFile(dir_.filePath(QStringLiteral("nofolder/x.ini")))
                     .writeString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1")));
    }

    // UTF-16 files with their byte-order mark, in both byte orders, are read and written back so.
    void utf16_data()
    {
        QTest::addColumn<bool>("littleEndian");
        QTest::newRow("little endian") << true;
        QTest::newRow("big endian") << false;
    }
    void utf16()
    {
        QFETCH(bool, littleEndian);
        const auto encode = [littleEndian](const QString& text) -> QByteArray {
            QStringEncoder enc(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
            // FF FE marks little-endian and FE FF big-endian text, and the mark goes before the
            // encoded text.
            return (littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) +
                   QByteArray(enc.encode(text));
        };
        const QString p =
            write(QStringLiteral("utf16.ini"),
                  encode(QStringLiteral("[Path]\r\nUser=C:\\Müller\\€ł\r\n[Options]\r\nA=1\r\n")));
        IniFile ini(p);
        QCOMPARE(ini.readString(QStringLiteral("path"), QStringLiteral("user")),
                 QStringLiteral("C:\\Müller\\€ł"));
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("A"), 0), 1);
        QVERIFY(ini.writeInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 42));
        // The whole file comes back in the same byte order with its mark, the new key after A.
        QCOMPARE(read(p), encode(QStringLiteral(
                              "[Path]\r\nUser=C:\\Müller\\€ł\r\n[Options]\r\nA=1\r\nUpdateAge=42\r\n")));
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 42);
    }

    // Reads after a change by another program see the change: a new size, and the same size
    // written right after the read.
    void changesByOthersAreSeen()
    {
        const QString p = write(QStringLiteral("other.ini"), "[Options]\nUpdateAge=1111\n");
        IniFile ini(p);
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 1111);
        // Each read goes to the file again: a rewrite of the same length (2222) and a longer one
        // (33333) are both seen.
        write(QStringLiteral("other.ini"), "[Options]\nUpdateAge=2222\n");
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 2222);
        write(QStringLiteral("other.ini"), "[Options]\nUpdateAge=33333\n");
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 33333);
        // A file last changed long ago, read and then changed in place (same size).
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The modification time is set 30 days back before and after the change of the same
        // length, so the time does not show the change; the read must still see the new content.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 33333);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write("[Options]\nUpdateAge=44444\n");
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 44444);
        // Once the file is gone, reads give the defaults again.
        QVERIFY(QFile::remove(p));
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 0);
        QVERIFY(!ini.sectionExists(QStringLiteral("Options")));
    }

    // Sections of one name: the first counts; keys after a section that holds no such key are not
    // taken from the next section.
    void readsOnlyTheFirstSectionOfAName()
    {
        const QString p =
            write(QStringLiteral("dup.ini"), "[A]\r\nK=1\r\n[B]\r\nL=2\r\n[a]\r\nK=3\r\nM=4\r\n[C]\r\n");
        IniFile ini(p);
        // [a] matches [A] in any case but only the first counts: K is 1, and M of the second gives
        // the default.
        QCOMPARE(ini.readString(QStringLiteral("a"), QStringLiteral("K")), QStringLiteral("1"));
        QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("-")),
                 QStringLiteral("-"));
        // A key of a later section is not taken by the section before it.
        QCOMPARE(ini.readString(QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("-")),
                 QStringLiteral("-"));
        QCOMPARE(ini.readSection(QStringLiteral("B")).size(), 1);
        // An empty section at the end of the file still exists.
        QVERIFY(ini.sectionExists(QStringLiteral("c")));
        QVERIFY(ini.readSection(QStringLiteral("C")).isEmpty());
    }

    // Several keys in one write: existing keys keep their place, new ones follow the last key.
    void severalKeysAtOnce()
    {
        const QString p =
            write(QStringLiteral("many.ini"), "[KvDokMan]\nB=1\n; note\n\n[PreviewForm]\nX=1\n");
        QVERIFY(IniFile(p).writeStrings(
            QStringLiteral("kvdokman"),
            {{QStringLiteral("A"), QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("2")}}));
        // b updates B where it stands, and A goes right after B, the last key, before the comment
        // and the blank line.
        QCOMPARE(read(p), QByteArray("[KvDokMan]\nB=2\nA=a\n; note\n\n[PreviewForm]\nX=1\n"));
    }

    void floats()
    {
        // German locale: the value is written with a decimal comma and read back with it, and a
        // value that is no number gives the default.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString p = dir_.filePath(QStringLiteral("f.ini"));
        IniFile ini(p);
        ini.writeFloat(QStringLiteral("PreviewForm"), QStringLiteral("PrintMarginLeft"), 1.5);
        QVERIFY(read(p).contains("PrintMarginLeft=1,5"));
        QCOMPARE(ini.readFloat(QStringLiteral("PreviewForm"), QStringLiteral("PrintMarginLeft"), 0), 1.5);
        ini.writeString(QStringLiteral("PreviewForm"), QStringLiteral("X"), QStringLiteral("zwei"));
        QCOMPARE(ini.readFloat(QStringLiteral("PreviewForm"), QStringLiteral("X"), 0.5), 0.5);
        // Reset so that later tests do not run under the German locale.
        QLocale::setDefault(QLocale::c());
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
