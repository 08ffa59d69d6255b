// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's errors in German, from errno, from Qt's file devices and from
// std::filesystem; renames and deletes that report their errno.
#include "busyfile.h"
#include "util/oserror.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <filesystem>

// Tests of the German error texts and of the rename and remove helpers; each file they make lives
// in dir_, a temporary folder that is removed with the test object.
class TestOsError : public QObject
{
    Q_OBJECT
    QTemporaryDir dir_;

    // Writes content into a new file named name in dir_ and returns its path. When the file cannot
    // be opened or the write comes up short, it returns an empty string, so the check that uses
    // the path fails rather than the setup.
    QString file(const QString& name, const QByteArray& content = "x")
    {
        const QString p = dir_.filePath(name);
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return {};
        return p;
    }

private slots:
    void texts_data()
    {
        QTest::addColumn<int>("errnum");
        QTest::addColumn<QString>("text");
        // Each errno paired with the exact German text expected for it; EBUSY and ETXTBSY share
        // one text, so a busy executable reads like a busy document.
        const struct
        {
            int e;
            const char* text;
        } table[] = {
            {ENOENT, "Datei oder Ordner nicht gefunden"},
            {EACCES, "Zugriff verweigert (keine Berechtigung)"},
            {EPERM, "Vorgang nicht erlaubt (keine Berechtigung)"},
            {EBUSY, "Die Datei ist an einem anderen Arbeitsplatz oder in einem anderen Programm geöffnet "
                    "oder gesperrt"},
            {ETXTBSY, "Die Datei ist an einem anderen Arbeitsplatz oder in einem anderen Programm geöffnet "
                      "oder gesperrt"},
            {ENOSPC, "Kein Platz mehr auf dem Datenträger"},
            {EDQUOT, "Der Speicherplatz, der Ihnen auf dem Datenträger zusteht (Quota), ist aufgebraucht"},
            {EROFS, "Der Datenträger ist schreibgeschützt"},
            {EIO, "Ein-/Ausgabefehler (der Datenträger oder die Netzwerkfreigabe antwortet nicht richtig)"},
            {ENOTCONN, "Die Netzwerkfreigabe ist nicht verbunden"},
            {ESTALE,
             "Die Verbindung zur Netzwerkfreigabe ist veraltet (die Freigabe muss neu verbunden werden)"},
            {EEXIST, "Eine Datei oder ein Ordner dieses Namens ist dort schon vorhanden"},
            {ENAMETOOLONG, "Der Name oder Pfad ist zu lang"},
            {EXDEV, "Das Ziel liegt auf einem anderen Laufwerk"},
            {EISDIR, "Das ist ein Ordner, keine Datei"},
            {ENOTDIR, "Ein Teil des Pfades ist kein Ordner"},
            {ETIMEDOUT, "Zeitüberschreitung (der Server antwortet nicht)"},
            {EHOSTDOWN, "Der Server ist nicht erreichbar"},
            {EFBIG, "Die Datei ist zu groß"},
            // One the table does not know: its number and the system's own words.
            {ENOLINK, "Systemfehler 67 (Link has been severed)"},
        };
        // Rows are tagged with the errno's number, so a failing row shows which errno it was.
        for (const auto& row : table)
            QTest::addRow("%d", row.e) << row.e << QString::fromUtf8(row.text);
    }
    void texts()
    {
        QFETCH(int, errnum);
        QFETCH(QString, text);
        // The ENOLINK row expects the C library's English words after the number, so it is skipped
        // wherever strerror describes ENOLINK in another language.
        if (errnum == ENOLINK && !QString::fromLocal8Bit(strerror(ENOLINK)).startsWith(u"Link"))
            QSKIP("the C library describes ENOLINK in another language here");
        // The same text is expected from the plain errno and from a std::error_code carrying it,
        // in both the generic and the system category.
        QCOMPARE(OsErrorText(errnum), text);
        QCOMPARE(OsErrorText(std::error_code(errnum, std::generic_category())), text);
        QCOMPARE(OsErrorText(std::error_code(errnum, std::system_category())), text);
    }

    // Qt's English texts of real failures become the German ones.
    void fromQtFiles()
    {
        // The folder "fehlt" does not exist, so the open fails and the text for ENOENT is
        // expected.
        QFile missing(dir_.filePath(QStringLiteral("fehlt/nicht.txt")));
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QCOMPARE(FileErrorText(missing), QStringLiteral("Datei oder Ordner nicht gefunden"));

        // Opening the temporary folder itself for writing fails because it is a folder, which
        // gives the EISDIR text.
        QFile folder(dir_.path());
        QVERIFY(!folder.open(QIODevice::WriteOnly));
        QCOMPARE(FileErrorText(folder), QStringLiteral("Das ist ein Ordner, keine Datei"));

        // A file where a folder should be.
        const QString plain = file(QStringLiteral("datei.txt"));
        // plain is a regular file, so a path under it fails with the ENOTDIR text.
        QFile under(plain + QStringLiteral("/x.txt"));
        QVERIFY(!under.open(QIODevice::WriteOnly));
        QCOMPARE(FileErrorText(under), QStringLiteral("Ein Teil des Pfades ist kein Ordner"));

        // A text that names no errno stays as it is.
        QCOMPARE(FileErrorText(QStringLiteral("Unknown error")), QStringLiteral("Unknown error"));
    }

    // RenameFileNoReplace and RemoveFile return 0 on success and otherwise the errno; an existing
    // target gives EEXIST and a missing source gives ENOENT.
    void renameNeverReplaces()
    {
        const QString a = file(QStringLiteral("a.pdf"), "a");
        const QString b = file(QStringLiteral("b.pdf"), "b");
        QCOMPARE(RenameFileNoReplace(a, b), EEXIST);
        // Renaming a file onto its own name is also expected to give EEXIST rather than succeed.
        QCOMPARE(RenameFileNoReplace(a, a), EEXIST);
        QCOMPARE(RenameFileNoReplace(dir_.filePath(QStringLiteral("fehlt.pdf")),
                                     dir_.filePath(QStringLiteral("x.pdf"))),
                 ENOENT);
        // On a folder that tells letter case apart, "A.pdf" is another name.
        QCOMPARE(RenameFileNoReplace(a, dir_.filePath(QStringLiteral("A.pdf"))), 0);
        // After the rename only the new name exists.
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("A.pdf"))));
        QVERIFY(!QFile::exists(a));
        // The failed renames left b alone: it still holds "b".
        QFile fb(b);
        QVERIFY(fb.open(QIODevice::ReadOnly));
        QCOMPARE(fb.readAll(), QByteArray("b"));
        // RemoveFile reports ENOENT for a missing file and 0 once b is gone.
        QCOMPARE(RemoveFile(dir_.filePath(QStringLiteral("fehlt.pdf"))), ENOENT);
        QCOMPARE(RemoveFile(b), 0);
        QVERIFY(!QFile::exists(b));
    }

    void busyFileGivesEbusy()
    {
        const QString p = file(QStringLiteral("offen.pdf"));
        // When busy() is false, the test is skipped with the text that whyNot() gives.
        BusyFile busy(p);
        if (!busy.busy())
            QSKIP(qPrintable(busy.whyNot()));
        // While p is held busy, both the rename and the remove are expected to report EBUSY.
        QCOMPARE(RenameFileNoReplace(p, dir_.filePath(QStringLiteral("neu.pdf"))), EBUSY);
        QCOMPARE(RemoveFile(p), EBUSY);
    }
};

// Runs the test slots without a GUI application object.
QTEST_GUILESS_MAIN(TestOsError)
#include "tst_oserror.moc"
