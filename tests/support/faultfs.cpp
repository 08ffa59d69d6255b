// SPDX-License-Identifier: GPL-3.0-or-later
#include "faultfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

// cleanPath drops a trailing slash, so the control and log files are siblings of the mount point
// and never inside it: "/tmp/m/" gives "/tmp/m.control" and "/tmp/m.log".
FaultFs::FaultFs(const QString& source, const QString& mountPoint, const QStringList& rules)
    : mountPoint_(QDir::cleanPath(mountPoint)), control_(mountPoint_ + QStringLiteral(".control")),
      logFile_(mountPoint_ + QStringLiteral(".log"))
{
    const QString program = qEnvironmentVariable("KV_FAULTFS");
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        skipReason_ = QStringLiteral("faultfs is not built (libfuse3-dev missing): no failing file system");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        skipReason_ = QStringLiteral("no /dev/fuse: this machine cannot mount a test file system");
        return;
    }
    QDir().mkpath(mountPoint_);
    // Files left by an earlier run are removed, so no old rule or log line carries over into this
    // mount.
    QFile::remove(control_);
    QFile::remove(logFile_);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // "--die-with" passes this process's pid; the command-line rules follow the fixed arguments.
    p.start(program, QStringList{source, mountPoint_, QStringLiteral("--control"), control_,
                                 QStringLiteral("--log"), logFile_, QStringLiteral("--die-with"),
                                 QString::number(QCoreApplication::applicationPid())} +
                         rules);
    // The program must end by itself with exit code 0 within 30 s; only that counts as mounted.
    // Its merged output becomes the one-line skip reason.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        skipReason_ =
            QStringLiteral("mounting faultfs failed: ") + QString::fromLocal8Bit(p.readAll()).simplified();
        // kill() ends a program that is still running after the 30 s wait.
        p.kill();
        return;
    }
    mounted_ = true;
}

FaultFs::~FaultFs()
{
    unmount();
    QFile::remove(control_);
    QFile::remove(logFile_);
}

void FaultFs::unmount()
{
    if (!mounted_)
        return;
    // mounted_ is cleared first, so an explicit unmount() followed by the destructor unmounts only
    // once.
    mounted_ = false;
    // A request still in flight may hold the mount for a moment: then it goes when it is free.
    if (QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), mountPoint_}) != 0)
        QProcess::execute(QStringLiteral("fusermount3"),
                          {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint_});
}

bool FaultFs::setFaults(const QString& lines)
{
    // Whole or not at all: faultfs must never read half a rule.
    QSaveFile f(control_);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(lines.toUtf8());
    // A missing final newline is added so that the last rule ends its line; an empty text stays
    // empty and so leaves no rules.
    if (!lines.isEmpty() && !lines.endsWith(u'\n'))
        f.write("\n");
    // commit() puts the complete file in place and returns false if any write failed, in which
    // case the old rules stay.
    return f.commit();
}

QStringList FaultFs::log() const
{
    QFile f(logFile_);
    // When no log file exists yet, the result is an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void FaultFs::clearLog()
{
    QFile f(logFile_);
    // Opening with Truncate already empties the file; closing it right away is all the clearing
    // needs.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.close();
}
