// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedmessages.h"
#include "util/helpers.h"
#include "util/inifile.h"

#include <QTemporaryDir>
#include <QtTest>

// Tests of the helper functions; those that show messages, play sounds, set the cursor or open
// links run against a ScriptedMessages recorder, so nothing modal appears and every side effect
// can be checked afterwards.
class TestHelpers : public QObject
{
    Q_OBJECT
private slots:
    void passwords_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("example") << "abc"
                                 << "OQS";
        QTest::newRow("empty") << ""
                               << "";
        // A 21-character text encodes to an empty text, and that empty result also skips the
        // decode check in passwords().
        QTest::newRow("21 chars") << "abcdefghijklmnopqrstu"
                                  << "";
        // 20 characters: the shift reaches into 0x80..0xFF (Z + 20 + p + 10 = 0x78 + p), which the
        // database hands back as Unicode text; 0x80 is the euro sign.
        QByteArray bytes;
        for (int p = 1; p <= 20; ++p)
            bytes.append(char(0x5A + 20 + p + 10));
        QTest::newRow("high bytes") << "zzzzzzzzzzzzzzzzzzzz" << IniFile::fromWindows1252(bytes);
    }
    void passwords()
    {
        QFETCH(QString, plain);
        QFETCH(QString, encoded);
        QCOMPARE(EncodePassword(plain), encoded);
        if (plain.size() == 20)
            QVERIFY(encoded.contains(QChar(0x20AC)));
        // Decoding does not restore case: the round trip gives the upper-case form of the plain
        // text, so "abc" comes back as "ABC".
        if (!encoded.isEmpty())
            QCOMPARE(DecodePassword(encoded), plain.toUpper());
    }

    void decodeInvertsEncode()
    {
        // Every character of the Windows-1252 range, in texts up to 20 characters.
        for (int start = 0x20; start < 0x100; start += 20) {
            QByteArray bytes;
            // Blocks of at most 20 bytes: for start 0x20 the block is 0x20..0x33, and the last
            // start, 0xFC, gives only four bytes because of the 0x100 bound.
            for (int c = start; c < start + 20 && c < 0x100; ++c)
                bytes.append(char(c));
            const QString text = IniFile::fromWindows1252(bytes);
            QString upper = text;
            // Only ASCII a..z are raised here, because the round trip leaves every other character
            // as it was.
            for (QChar& ch : upper)
                if (ch >= u'a' && ch <= u'z')
                    ch = QChar(ch.unicode() - 32);
            QCOMPARE(DecodePassword(EncodePassword(text)), upper);
        }
        // Decoding a 21-character text gives an empty string, the same bound as on the encoding
        // side.
        QCOMPARE(DecodePassword(QStringLiteral("ABCDEFGHIJKLMNOPQRSTU")), QString());
    }

    void textBeforeParenthesis_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Only the text before the first parenthesis is kept; a closing one counts as well, and a
        // leading one leaves nothing.
        QTest::newRow("anchor tail") << "ARTNR/LFDNR)"
                                     << "ARTNR/LFDNR";
        QTest::newRow("none") << "abc"
                              << "abc";
        QTest::newRow("leading") << "(x)"
                                 << "";
        QTest::newRow("open first") << "a(b)c"
                                    << "a";
    }
    void textBeforeParenthesis()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(TextBeforeParenthesis(in), out);
    }

    void ensureDirectory()
    {
        ScriptedMessages m;
        QTemporaryDir dir;
        QVERIFY(EnsureDirectory(dir.path()));
        QVERIFY(m.shown.isEmpty());
        QVERIFY(m.sounds.isEmpty());

        // An existing folder succeeds without sound or box; creating a new chain of folders plays
        // exactly one sound and shows no box.
        const QString deep = dir.filePath("a/b/c");
        QVERIFY(EnsureDirectory(deep));
        QVERIFY(QFileInfo(deep).isDir());
        QCOMPARE(m.sounds.size(), 1);
        QVERIFY(m.shown.isEmpty());

        // Cleared first so the sound of the creation above does not count here.
        m.clear();
        QVERIFY(!EnsureDirectory(QString()));
        QCOMPARE(m.texts(), QStringList{"Das Verzeichnis \n konnte nicht angelegt werden!"});

        // A folder below a plain file cannot be created.
        m.clear();
        QFile f(dir.filePath("file"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(!EnsureDirectory(dir.filePath("file/sub")));
        QCOMPARE(m.shown.size(), 1);
        QCOMPARE(m.shown[0].kind, Messages::Kind::Warning);
        // Two sounds after the clear for the failure, against one for the successful creation
        // above.
        QCOMPARE(m.sounds.size(), 2);
    }

    void openInBrowser_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << " www.korvan.de "
                               << "http://www.korvan.de";
        QTest::newRow("https gets http too") << "https://x.de"
                                             << "http://https://x.de";
        QTest::newRow("has http") << "see http://x.de"
                                  << "see http://x.de";
        QTest::newRow("empty") << "  "
                               << "";
    }
    void openInBrowser()
    {
        QFETCH(QString, in);
        QFETCH(QString, url);
        ScriptedMessages m;
        OpenInBrowser(in);
        // An empty expected URL marks the row where nothing may be opened.
        if (url.isEmpty()) {
            QVERIFY(m.openedUrls.isEmpty());
            return;
        }
        QCOMPARE(m.openedUrls.size(), 1);
        QCOMPARE(m.openedUrls[0], QUrl(url));
        QVERIFY(m.shown.isEmpty());
    }

    void openInBrowserFailure()
    {
        ScriptedMessages m;
        // The recorder reports that the browser could not be opened, so the error path is taken.
        m.openUrlResult = false;
        OpenInBrowser("www.x.de");
        QCOMPARE(m.texts(), QStringList{"Standard-Web-Browser kann nicht geöffnet werden..."});
        QCOMPARE(m.shown[0].kind, Messages::Kind::Error);
        // The last cursor recorded must be Normal, so any busy cursor set on the way has been
        // reset.
        QCOMPARE(m.cursors.last(), Messages::Cursor::Normal);
    }

    void splitFilePath_data()
    {
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::newRow("unix") << "/daten/a b.pdf"
                              << "/daten/"
                              << "a b.pdf";
        // Backslash and slash both separate folders, and the folder part keeps its trailing
        // separator.
        QTest::newRow("windows") << "C:\\daten\\x.doc"
                                 << "C:\\daten\\"
                                 << "x.doc";
        QTest::newRow("mixed") << "\\\\srv\\share/dir/f"
                               << "\\\\srv\\share/dir/"
                               << "f";
        QTest::newRow("no folder") << "f.txt"
                                   << ""
                                   << "f.txt";
        // Blanks around the name are not trimmed.
        QTest::newRow("blank name") << "/d/ f "
                                    << "/d/"
                                    << " f ";
    }
    void splitFilePath()
    {
        QFETCH(QString, full);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QString d, f;
        SplitFilePath(full, &d, &f);
        QCOMPARE(d, folder);
        QCOMPARE(f, file);
        // The two parts must join back to the input exactly, so no character is lost or doubled at
        // the split.
        QCOMPARE(d + f, full);
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
