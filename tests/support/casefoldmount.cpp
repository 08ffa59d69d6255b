// SPDX-License-Identifier: GPL-3.0-or-later
#include "casefoldmount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

namespace {

// A path is a mount point when it lies on another device than its parent, so the st_dev of the
// path and of "path/.." differ; if either stat fails, the answer is false.
bool isMountPoint(const QString& path)
{
    struct stat inner;
    struct stat outer;
    return ::stat(QFile::encodeName(path).constData(), &inner) == 0 &&
           ::stat(QFile::encodeName(path + QStringLiteral("/..")).constData(), &outer) == 0 &&
           inner.st_dev != outer.st_dev;
}

} // namespace

CaseFoldMount::CaseFoldMount(const QString& source, const QString& mountPoint) : mountPoint_(mountPoint)
{
    const QString program = qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/kv_casefoldfs");
    if (!QFileInfo(program).isExecutable()) {
        whyNot_ = QStringLiteral("kv_casefoldfs not built (libfuse3-dev missing?)");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        whyNot_ = QStringLiteral("no /dev/fuse on this machine");
        return;
    }
    QDir().mkpath(mountPoint);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // "-f" keeps the FUSE program in the foreground, so process_ runs for as long as the mount
    // stays.
    process_.start(program, {source, mountPoint, QStringLiteral("-f")});
    // Waits for the mount to appear (or the program to end with an error); not a time limit of a
    // test, only of the set-up.
    for (int i = 0; i < 500 && !mounted_; ++i) {
        // A program that has already ended has failed to mount, so the loop stops early instead of
        // polling for up to 500 × 10 ms.
        if (process_.state() == QProcess::NotRunning)
            break;
        mounted_ = isMountPoint(mountPoint);
        if (!mounted_)
            QThread::msleep(10);
    }
    if (!mounted_) {
        whyNot_ = QStringLiteral("kv_casefoldfs could not mount (no right to mount here?)");
        // Nothing may stay behind on failure: the program is killed and waited for before the
        // constructor returns.
        process_.kill();
        process_.waitForFinished();
    }
}

CaseFoldMount::~CaseFoldMount()
{
    if (!mounted_)
        return;
    // A lazy unmount ("-z") also succeeds while the folder is in use; the foreground program then
    // ends on its own, and it is killed only if it has not ended within 10 s.
    QProcess::execute(QStringLiteral("fusermount3"),
                      {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint_});
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}
