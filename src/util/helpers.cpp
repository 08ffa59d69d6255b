// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/helpers.h"

#include "util/inifile.h"
#include "util/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QUrl>

bool EnsureDirectory(const QString& input)
{
    QString path = input;
#ifdef Q_OS_WIN
    // Rewrites the first ":\Programme" (11 characters) to ":\Program Files": "C:\Programme\X"
    // becomes "C:\Program Files\X".
    if (QOperatingSystemVersion::current() >= QOperatingSystemVersion::WindowsVista) {
        const qsizetype i = path.indexOf(QStringLiteral(":\\Programme"));
        if (i >= 0)
            path.replace(i, 11, QStringLiteral(":\\Program Files"));
    }
#endif
    // An existing folder returns at once, with no sound.
    if (!path.trimmed().isEmpty() && QFileInfo(path).isDir())
        return true;
    msg().playSound(Messages::Sound::Question);
    // mkpath also creates missing parents; the trimmed path is created, while the message shows it
    // as given.
    const bool created = !path.trimmed().isEmpty() && QDir().mkpath(path.trimmed());
    if (!created) {
        msg().playSound(Messages::Sound::Question);
        msg().show(Messages::Kind::Warning, QStringLiteral("Das Verzeichnis ") + path + QStringLiteral("\n") +
                                                QStringLiteral(" konnte nicht angelegt werden!"));
        return false;
    }
    return true;
}

void OpenInBrowser(const QString& input)
{
    QString address = input.trimmed();
    if (address.isEmpty())
        return;
    if (!address.contains(QStringLiteral("http://")))
        address.prepend(QStringLiteral("http://"));
    msg().setCursor(Messages::Cursor::SqlWait);
    const bool ok = msg().openUrl(QUrl(address));
    msg().setCursor(Messages::Cursor::Normal);
    if (!ok)
        msg().show(Messages::Kind::Error,
                   QStringLiteral("Standard-Web-Browser kann nicht geöffnet werden..."));
}

QString TextBeforeParenthesis(const QString& text)
{
    // Stops at whichever bracket comes first: "Plan (2)" gives "Plan " with its space, and text
    // without either comes back whole.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'(' || text[i] == u')')
            return text.left(i);
    return text;
}

namespace {
// Each character's Windows-1252 code is shifted by n + p + 10 modulo 256, p counting from 1;
// decoding subtracts the same. Encoding "ab" (n 2) makes 'a' into 'A' (65) + 13 = 78, "N", and 'b'
// into 'B' (66) + 14 = 80, "P".
QString shift(const QString& text, bool encode)
{
    const qsizetype n = text.size();
    // More than 20 characters gives an empty result, in either direction.
    if (n > 20)
        return {};
    QString r;
    r.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = text[i];
        if (encode && c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
        int code = IniFile::windows1252Code(c);
        // A character Windows-1252 lacks is shifted as "?" and does not come back.
        if (code < 0)
            code = '?';
        const int p = int(i) + 1;
        const int delta = int(n) + p + 10;
        // The second modulo keeps a negative result in range: 5 - 13 gives -8 % 256 = -8, then
        // 248.
        const int out = ((encode ? code + delta : code - delta) % 256 + 256) % 256;
        r.append(IniFile::windows1252Char(static_cast<unsigned char>(out)));
    }
    return r;
}
} // namespace

QString EncodePassword(const QString& text)
{
    return shift(text, true);
}

QString DecodePassword(const QString& text)
{
    return shift(text, false);
}

QString pathSeparator()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\\");
#else
    return QStringLiteral("/");
#endif
}

void SplitFilePath(const QString& fullPath, QString* folder, QString* fileName)
{
    qsizetype i = std::max(fullPath.lastIndexOf(u'/'), fullPath.lastIndexOf(u'\\'));
    // A ":" separates only a drive letter at the start ("K:Plan.pdf"); elsewhere it is part of a
    // Linux file name ("Plan 12:30.pdf").
    if (i < 0 && fullPath.size() >= 2 && fullPath.at(1) == u':' && fullPath.at(0).isLetter() &&
        fullPath.at(0).unicode() < 128)
        i = 1;
    // Both halves are cut at one index, so folder + fileName is the input: "a/b\c.pdf" has i 3 and
    // gives "a/b\" and "c.pdf"; with no separator i is -1 and the folder is empty.
    if (folder)
        *folder = fullPath.left(i + 1);
    if (fileName)
        *fileName = fullPath.mid(i + 1);
}
