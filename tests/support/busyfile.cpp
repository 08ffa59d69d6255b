// SPDX-License-Identifier: GPL-3.0-or-later
#include "busyfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// Mounting the path onto itself leaves its content as it is; only a successful mount sets
// mounted_, otherwise whyNot_ keeps the system's error text.
BusyFile::BusyFile(const QString& path) : path_(path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) == 0)
        mounted_ = true;
    else
        whyNot_ = QStringLiteral("cannot bind-mount a file here (") +
                  QString::fromLocal8Bit(std::strerror(errno)) +
                  QStringLiteral("): no busy file without the right to mount");
}

BusyFile::~BusyFile()
{
    // MNT_DETACH detaches the mount at once, even while the file is still open.
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}
