// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/inifile.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class TestIniFile : public QObject
{
    Q_OBJECT
    QTemporaryDir dir_;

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

private slots:
    void missingFileGivesDefaults()
    {
        IniFile ini(dir_.filePath(QStringLiteral("nothere.ini")));
        QCOMPARE(ini.readString(QStringLiteral("Path"), QStringLiteral("Prog"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("B"), 7), 7);
        QCOMPARE(ini.readBool(QStringLiteral("A"), QStringLiteral("B"), true), true);
        QVERIFY(!ini.sectionExists(QStringLiteral("A")));
    }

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
        QCOMPARE(read(p), QByteArray("[Path]\r\nUser=C:\\M\xFCller\\\x80\r\n[Options]\r\nA=Gr\xF6\xDF"
                                     "e\r\n"));
        // UTF-8 files stay UTF-8.
        const QString u = write(QStringLiteral("utf8.ini"), "[A]\nK=Müller\n");
        IniFile ui(u);
        QCOMPARE(ui.readString(QStringLiteral("a"), QStringLiteral("k")), QStringLiteral("Müller"));
        ui.writeString(QStringLiteral("A"), QStringLiteral("L"), QStringLiteral("Öl"));
        QCOMPARE(read(u), QByteArray("[A]\nK=Müller\nL=Öl\n"));
    }

    void sections()
    {
        const QString p = write(QStringLiteral("s.ini"), "[G]\nA=1\nB=2\n\n[H]\nC=3\n");
        IniFile ini(p);
        ini.writeSection(QStringLiteral("g"), {{QStringLiteral("B"), QStringLiteral("5")},
                                               {QStringLiteral("Z"), QStringLiteral("6")}});
        QCOMPARE(read(p), QByteArray("[G]\nB=5\nZ=6\n\n[H]\nC=3\n"));
        const auto values = ini.readSection(QStringLiteral("G"));
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[1].first, QStringLiteral("Z"));
        ini.eraseSection(QStringLiteral("G"));
        QCOMPARE(read(p), QByteArray("[H]\nC=3\n"));
    }

    // KORVAN.INI is shared with the ERP: a write keeps the file itself (inode), its owner and its
    // permissions, also when its folder is read-only, and writes through a symbolic link.
    void writesInPlace()
    {
        const QString folder = dir_.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        const QString p = folder + QStringLiteral("/KORVAN.INI");
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Options]\r\nUpdateAge=-1\r\n");
        f.close();
        QVERIFY(QFile::link(p, dir_.filePath(QStringLiteral("link.ini"))));
        QCOMPARE(::chmod(QFile::encodeName(p).constData(), 0664), 0);
        // Another owner than the writing user (only root can give the file away).
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(QFile::encodeName(p).constData(), 4321, 4322), 0);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &before), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

        QVERIFY(IniFile(p).writeInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 1234567));
        QVERIFY(IniFile(dir_.filePath(QStringLiteral("link.ini")))
                    .writeInteger(QStringLiteral("Options"), QStringLiteral("MySQLConncetionVariante"), 1));

        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &after), 0);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QCOMPARE(read(p), QByteArray("[Options]\r\nUpdateAge=1234567\r\nMySQLConncetionVariante=1\r\n"));
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        QVERIFY(QFileInfo(dir_.filePath(QStringLiteral("link.ini"))).isSymLink());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("KORVAN.INI")});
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
            struct rlimit old;
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            struct rlimit small = old;
            small.rlim_cur = 4096;
            const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            const bool written = IniFile(p).writeString(QStringLiteral("Options"), QStringLiteral("Big"),
                                                        QString(10000, u'x'));
            ::setrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, oldHandler);
            QVERIFY(!written);
        }
        QCOMPARE(read(p), before);
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &st), 0);
        QCOMPARE(st.st_ino, inode);
        QCOMPARE(IniFile(p).readString(QStringLiteral("Options"), QStringLiteral("Big"), QStringLiteral("-")),
                 QStringLiteral("-"));

        const QString folder = dir_.filePath(QStringLiteral("folder.ini"));
        QVERIFY(QDir().mkpath(folder));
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
        write(QStringLiteral("other.ini"), "[Options]\nUpdateAge=2222\n");
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 2222);
        write(QStringLiteral("other.ini"), "[Options]\nUpdateAge=33333\n");
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 33333);
        // A file last changed long ago, read and then changed in place (same size).
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 33333);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write("[Options]\nUpdateAge=44444\n");
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(ini.readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0), 44444);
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
        QCOMPARE(ini.readString(QStringLiteral("a"), QStringLiteral("K")), QStringLiteral("1"));
        QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("-")),
                 QStringLiteral("-"));
        QCOMPARE(ini.readString(QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("-")),
                 QStringLiteral("-"));
        QCOMPARE(ini.readSection(QStringLiteral("B")).size(), 1);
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
        QCOMPARE(read(p), QByteArray("[KvDokMan]\nB=2\nA=a\n; note\n\n[PreviewForm]\nX=1\n"));
    }

    void floats()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString p = dir_.filePath(QStringLiteral("f.ini"));
        IniFile ini(p);
        ini.writeFloat(QStringLiteral("PreviewForm"), QStringLiteral("PrintMarginLeft"), 1.5);
        QVERIFY(read(p).contains("PrintMarginLeft=1,5"));
        QCOMPARE(ini.readFloat(QStringLiteral("PreviewForm"), QStringLiteral("PrintMarginLeft"), 0), 1.5);
        ini.writeString(QStringLiteral("PreviewForm"), QStringLiteral("X"), QStringLiteral("zwei"));
        QCOMPARE(ini.readFloat(QStringLiteral("PreviewForm"), QStringLiteral("X"), 0.5), 0.5);
        QLocale::setDefault(QLocale::c());
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
