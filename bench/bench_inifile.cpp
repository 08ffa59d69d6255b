// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up reading of a very large KORVAN.INI:
//
//   bench_inifile [MEGABYTES [options]]   (default 100)
//
// Writes a KORVAN.INI of about MEGABYTES into a temporary folder, with the bulk in a section of its
// own after [Path] and [Options], or with "options" inside [Options] (so that each key the file
// lacks is looked for through all of it), and reads it as the start-up does: all keys of
// ReadKorvanIni, then UpdateAge through a second IniFile. Prints the time of the reads and the
// peak memory of the process (making the file costs next to none).

#include "session/config.h"
#include "util/inifile.h"
#include "util/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {
class QuietMessages : public Messages
{
public:
    Answer show(Kind, const QString& text, Buttons, const QString&) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return Answer::Ok;
    }
    void playSound(Sound) override {}
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int execDialog(QDialog&) override { return 0; }
    bool openUrl(const QUrl&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    void setCursor(Cursor) override {}
};

long peakKilobytes()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Writes the file in small pieces, so that making it costs no memory.
bool writeIni(const QString& path, qint64 megabytes, bool bulkInOptions)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("[Path]\r\nProg=/opt/korvan\r\nUser=/opt/korvan/User\r\n\r\n[Options]\r\nDatabase=KORVAN\r\n"
            "DatabaseDriverName=MSSQL\r\nDatabaseServerName=server\r\nDatabaseName=KORVAN\r\n"
            "DatabaseUser=KORVAN\r\nUpdateAge=-1\r\n");
    if (!bulkInOptions)
        f.write("\r\n[Protokoll]\r\n");
    const qint64 target = megabytes * 1024 * 1024;
    QByteArray chunk;
    qint64 n = 0;
    while (f.size() < target) {
        chunk.clear();
        for (int i = 0; i < 1000; ++i, ++n)
            chunk += "Eintrag" + QByteArray::number(n) + "=Wert mit etwas Text " + QByteArray::number(n * 7) +
                     "\r\n";
        f.write(chunk);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QuietMessages quiet;
    Messages::setInstance(&quiet);
    bool sizeOk = true;
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong(&sizeOk) : 100;
    if (argc > 3 || !sizeOk || megabytes < 1 || (argc > 2 && QByteArray(argv[2]) != "options")) {
        std::fprintf(stderr, "usage: bench_inifile [MEGABYTES [options]]   (default 100)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KORVAN.INI"));
    const bool bulkInOptions = argc > 2;
    {
        if (!writeIni(path, megabytes, bulkInOptions)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // A file just written counts as possibly still changing; the start-up meets an older one.
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
        f.close();
        QElapsedTimer t;
        t.start();
        Config c;
        c.iniFilePath = path;
        ReadKorvanIni(c, QStringLiteral("/opt/korvan/"));
        const int age = IniFile(path).readInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 0);
        const qint64 ms = t.elapsed();
        std::printf("%lld MB, bulk %s: start-up reads %lld ms (database %s, UpdateAge %d), peak memory so "
                    "far %ld MB\n",
                    static_cast<long long>(QFile(path).size() / (1024 * 1024)),
                    bulkInOptions ? "inside [Options]" : "in its own section", static_cast<long long>(ms),
                    qPrintable(c.databaseName), age, peakKilobytes() / 1024);
        t.restart();
        const bool written =
            IniFile(path).writeInteger(QStringLiteral("Options"), QStringLiteral("UpdateAge"), 4711);
        std::printf("writing UpdateAge: %s in %lld ms, peak memory %ld MB\n", written ? "done" : "FAILED",
                    static_cast<long long>(t.elapsed()), peakKilobytes() / 1024);
    }
    Messages::setInstance(nullptr);
    return 0;
}
