// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/oserror.h"

#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct ErrorText
{
    int errnum;
    const char* text; // UTF-8
};

// Several errno values share a text where the user can do the same about them.
const ErrorText kTexts[] = {
    {ENOENT, "Datei oder Ordner nicht gefunden"},
    {ENOTDIR, "Ein Teil des Pfades ist kein Ordner"},
    {EACCES, "Zugriff verweigert (keine Berechtigung)"},
    {EPERM, "Vorgang nicht erlaubt (keine Berechtigung)"},
    {EBUSY, "Die Datei ist an einem anderen Arbeitsplatz oder in einem anderen Programm geöffnet oder "
            "gesperrt"},
    {ETXTBSY, "Die Datei ist an einem anderen Arbeitsplatz oder in einem anderen Programm geöffnet oder "
              "gesperrt"},
    {ENOSPC, "Kein Platz mehr auf dem Datenträger"},
#ifdef EDQUOT
    {EDQUOT, "Der Speicherplatz, der Ihnen auf dem Datenträger zusteht (Quota), ist aufgebraucht"},
#endif
    {EROFS, "Der Datenträger ist schreibgeschützt"},
    {EIO, "Ein-/Ausgabefehler (der Datenträger oder die Netzwerkfreigabe antwortet nicht richtig)"},
    {ENOTCONN, "Die Netzwerkfreigabe ist nicht verbunden"},
#ifdef ESTALE
    {ESTALE, "Die Verbindung zur Netzwerkfreigabe ist veraltet (die Freigabe muss neu verbunden werden)"},
#endif
    {EEXIST, "Eine Datei oder ein Ordner dieses Namens ist dort schon vorhanden"},
    {ENAMETOOLONG, "Der Name oder Pfad ist zu lang"},
    {EXDEV, "Das Ziel liegt auf einem anderen Laufwerk"},
    {EISDIR, "Das ist ein Ordner, keine Datei"},
    {ENOTEMPTY, "Der Ordner ist nicht leer"},
    {EINVAL, "Ungültiger Name oder ungültiger Vorgang"},
    {EMFILE, "Zu viele Dateien gleichzeitig geöffnet"},
    {ENFILE, "Zu viele Dateien gleichzeitig geöffnet"},
    {ELOOP, "Zu viele symbolische Verknüpfungen im Pfad"},
    {EAGAIN, "Die Datei ist gerade gesperrt; bitte später noch einmal versuchen"},
    {ENOMEM, "Nicht genug Arbeitsspeicher"},
    {EFBIG, "Die Datei ist zu groß"},
    {ENODEV, "Das Gerät oder Laufwerk ist nicht vorhanden"},
    {ENXIO, "Das Gerät oder Laufwerk ist nicht vorhanden"},
    {ENOSYS, "Das Dateisystem unterstützt diesen Vorgang nicht"},
    {EOPNOTSUPP, "Das Dateisystem unterstützt diesen Vorgang nicht"},
    {ETIMEDOUT, "Zeitüberschreitung (der Server antwortet nicht)"},
    {ECONNRESET, "Die Verbindung zum Server wurde unterbrochen"},
    {ECONNABORTED, "Die Verbindung zum Server wurde unterbrochen"},
    {ECONNREFUSED, "Der Server lehnt die Verbindung ab"},
    {ENETDOWN, "Das Netzwerk ist nicht erreichbar"},
    {ENETUNREACH, "Das Netzwerk ist nicht erreichbar"},
#ifdef EHOSTDOWN
    {EHOSTDOWN, "Der Server ist nicht erreichbar"},
#endif
    {EHOSTUNREACH, "Der Server ist nicht erreichbar"},
    {EINTR, "Der Vorgang wurde unterbrochen"},
};

QString systemDescription(int errnum)
{
#ifdef Q_OS_UNIX
    char buffer[256];
    // The GNU strerror_r returns its text (maybe not in buffer); the XSI one fills the buffer.
    const auto r = strerror_r(errnum, buffer, sizeof buffer);
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(r)>, char*>)
        return QString::fromLocal8Bit(r);
    else
        return r == 0 ? QString::fromLocal8Bit(buffer) : QString();
#else
    return QString::fromLocal8Bit(std::strerror(errnum));
#endif
}

} // namespace

QString OsErrorText(int errnum)
{
    for (const ErrorText& t : kTexts)
        if (t.errnum == errnum)
            return QString::fromUtf8(t.text);
    const QString own = systemDescription(errnum);
    return QStringLiteral("Systemfehler ") + QString::number(errnum) +
           (own.isEmpty() ? QString() : QStringLiteral(" (") + own + u')');
}

QString OsErrorText(const std::error_code& error)
{
    if (error.category() == std::generic_category())
        return OsErrorText(error.value());
#ifdef Q_OS_UNIX
    if (error.category() == std::system_category())
        return OsErrorText(error.value());
#endif
    return QStringLiteral("Systemfehler ") + QString::number(error.value()) + QStringLiteral(" (") +
           QString::fromLocal8Bit(error.message()) + u')';
}

QString FileErrorText(const QString& qtErrorString)
{
    // Qt's text for a failed open, read or write is the C library's description of the errno
    // (in the process's language), sometimes after a text of Qt's own. The longest description
    // that the text holds names the errno.
    int best = 0;
    qsizetype bestLength = 0;
    for (int e = 1; e < 200; ++e) {
        const QString d = systemDescription(e);
        if (d.isEmpty() || d.startsWith(QStringLiteral("Unknown error")) || d.size() <= bestLength)
            continue;
        if (qtErrorString.contains(d, Qt::CaseInsensitive)) {
            best = e;
            bestLength = d.size();
        }
    }
    return best ? OsErrorText(best) : qtErrorString;
}

QString FileErrorText(const QFileDevice& file)
{
    return FileErrorText(file.errorString());
}

int RenameFileNoReplace(const QString& from, const QString& to)
{
#ifdef Q_OS_UNIX
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    struct stat source;
    if (::lstat(f.constData(), &source) != 0)
        return errno;
    struct stat target;
    if (::lstat(t.constData(), &target) == 0) {
        // Taken, unless it is the file itself under another spelling (a folder that ignores
        // letter case); then the rename only changes the spelling.
        const bool sameFile = target.st_dev == source.st_dev && target.st_ino == source.st_ino;
        if (!sameFile || from.compare(to, Qt::CaseInsensitive) != 0 || from == to)
            return EEXIST;
        return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
    }
    if (errno != ENOENT)
        return errno;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // File systems without the flag (some shares) say EINVAL or ENOSYS: then the test above has to
    // do, as it does for every program on such a share.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
#endif
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
#else
    if (QFile::exists(to) && from.compare(to, Qt::CaseInsensitive) != 0)
        return EEXIST;
    errno = 0;
    if (QFile::rename(from, to))
        return 0;
    return errno ? errno : EACCES;
#endif
}

int RemoveFile(const QString& path)
{
#ifdef Q_OS_UNIX
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
#else
    errno = 0;
    if (QFile::remove(path))
        return 0;
    return errno ? errno : EACCES;
#endif
}
