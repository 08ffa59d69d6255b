// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/foldercase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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

bool FolderIgnoresCase(const QString& localFolder)
{
#ifdef Q_OS_UNIX
    const QString folder = QDir::cleanPath(localFolder);
    // The first name whose letters can change case.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        const QString other = WithOtherCase(name);
        if (other == name)
            continue;
        struct stat st;
        struct stat so;
        if (!statOf(folder + u'/' + name, &st))
            continue;
        if (!statOf(folder + u'/' + other, &so))
            return false;
        return st.st_dev == so.st_dev && st.st_ino == so.st_ino;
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
    return sf.st_dev == so.st_dev && sf.st_ino == so.st_ino;
#else
    Q_UNUSED(localFolder);
    return true; // Windows folders ignore letter case
#endif
}
