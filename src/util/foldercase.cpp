// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/foldercase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_UNIX
bool statOf(const QString& path, struct stat* st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}
// Through symbolic links: the file a path leads to.
bool targetStatOf(const QString& path, struct stat* st)
{
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}
#endif

} // namespace

QString WithOtherCase(const QString& name)
{
    QString r;
    r.reserve(name.size());
    for (const QChar c : name) {
        if (c.isLower())
            r += c.toUpper();
        else if (c.isUpper())
            r += c.toLower();
        else
            r += c;
    }
    return r;
}

bool SameExistingFile(const QString& a, const QString& b)
{
#ifdef Q_OS_UNIX
    struct stat sa;
    struct stat sb;
    return targetStatOf(a, &sa) && targetStatOf(b, &sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    return fa.exists() && fb.exists() &&
           fa.canonicalFilePath().compare(fb.canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

bool SameFileInCaseBlindFolder(const QString& a, const QString& b)
{
    if (a.compare(b, Qt::CaseInsensitive) != 0)
        return false;
#ifdef Q_OS_UNIX
    struct stat sa;
    struct stat sb;
    if (!targetStatOf(a, &sa) || !targetStatOf(b, &sb) || sa.st_dev != sb.st_dev)
        return false;
    // A FUSE client that numbers inodes by the name asked for (smbnetfs) gives one file two inodes
    // under two spellings: there the same kind, size and time are the evidence.
    return sa.st_ino == sb.st_ino ||
           ((sa.st_mode & S_IFMT) == (sb.st_mode & S_IFMT) && sa.st_size == sb.st_size &&
            sa.st_mtim.tv_sec == sb.st_mtim.tv_sec && sa.st_mtim.tv_nsec == sb.st_mtim.tv_nsec);
#else
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    return fa.exists() && fb.exists() &&
           fa.canonicalFilePath().compare(fb.canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

bool FolderIgnoresCase(const QString& localFolder)
{
#ifdef Q_OS_UNIX
    const QString folder = QDir::cleanPath(localFolder);
    QSet<QString> names;
    {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            names.insert(it.fileName());
        }
    }
    for (const QString& name : std::as_const(names)) {
        const QString other = WithOtherCase(name);
        // Two entries that differ only in case: a folder that tells them apart; another name decides.
        if (other == name || names.contains(other))
            continue;
        struct stat st;
        struct stat so;
        if (!statOf(folder + u'/' + name, &st))
            continue;
        if (!statOf(folder + u'/' + other, &so))
            return false;
        // Found under a spelling the folder does not list: the folder ignores case. A FUSE client
        // (smbnetfs) numbers the inodes by the name asked for, so the same file may come back with
        // another inode; the listing is the proof there.
        return st.st_dev == so.st_dev;
    }
    // No such name inside: the folder's own name, looked up in its parent on the same file system.
    const QFileInfo info(folder);
    const QString name = info.fileName();
    const QString other = WithOtherCase(name);
    if (name.isEmpty() || other == name)
        return false;
    const QString parent = info.path();
    struct stat sf;
    struct stat sp;
    struct stat so;
    if (!statOf(folder, &sf) || !statOf(parent, &sp) || sp.st_dev != sf.st_dev)
        return false;
    if (!statOf(parent + u'/' + other, &so))
        return false;
    return sf.st_dev == so.st_dev &&
           (sf.st_ino == so.st_ino ||
            !QDir(parent)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .contains(other));
#else
    Q_UNUSED(localFolder);
    return true; // Windows folders ignore letter case
#endif
}
