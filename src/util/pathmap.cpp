// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/pathmap.h"

#include "util/inifile.h"
#include "util/messages.h"

#include <QCoreApplication>
#include <QDir>

// Section of the system file that holds the shared pairs; the next line names the section for the
// user's own pairs.
const QString kPathMapSystemSection = QStringLiteral("Pfadzuordnung");
const QString kPathMapUserSection = QStringLiteral("KvDokManPfade");

namespace {

// Both slash kinds count, since stored Windows paths may carry either.
bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// Example: "K:", "k:\x" and "K:/x" are drive paths, "K:x" is not. The check below 128 rejects
// non-ASCII letters.
bool isDrivePath(const QString& path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).unicode() < 128 && path.at(0).isLetter() &&
           (path.size() == 2 || isSeparator(path.at(2)));
}

bool isUncPath(const QString& path)
{
    // Example: "\\srv\share" is true; "\\" and "\\\x" are false.
    return path.size() > 2 && path.at(0) == u'\\' && path.at(1) == u'\\' && !isSeparator(path.at(2));
}

// Windows prefixes compare without regard to case and with "\" and "/" alike.
bool sameChar(QChar a, QChar b, bool windows)
{
    if (a == b)
        return true;
    if (!windows)
        return false;
    if (isSeparator(a) && isSeparator(b))
        return true;
    return a.toCaseFolded() == b.toCaseFolded();
}

// The length of prefix in path when path begins with it; the prefix's trailing separator may be
// missing from a path that names the prefix's folder itself. -1 when it does not match.
qsizetype matchLength(const QString& path, const QString& prefix, bool windows)
{
    // Example with prefix "K:\" (n 3, body 2): "k:" gives 2, "K:/a" on Windows gives 3, and "K:a"
    // gives -1 because "a" is not a separator. Stored prefixes and local folders are normalized to
    // end in a separator, so body drops exactly that separator.
    const qsizetype n = prefix.size();
    if (n == 0)
        return -1;
    const qsizetype body = n - 1; // without the trailing separator
    if (path.size() < body)
        return -1;
    for (qsizetype i = 0; i < body; ++i)
        if (!sameChar(path.at(i), prefix.at(i), windows))
            return -1;
    if (path.size() == body)
        return body;
    return sameChar(path.at(body), prefix.at(body), windows) ? n : -1;
}

PathMap& currentMap()
{
    // The map behind CurrentPathMap and SetCurrentPathMap, built empty on first use.
    static PathMap map;
    return map;
}

bool& noticeGiven()
{
    // Set once OutsideMappedFoldersNotice has returned its text; cleared only by
    // ResetOutsideMappedFoldersNotice.
    static bool given = false;
    return given;
}

QList<PathPair> readPairs(const QString& file, const QString& section)
{
    QList<PathPair> pairs;
    if (file.isEmpty())
        return pairs;
    const IniFile ini(file);
    // Each key/value pair goes through a throwaway PathMap, so it is normalized and checked
    // exactly as add does; rejected entries are dropped. Entries with the same prefix stay
    // separate here and are merged when load adds them.
    for (const auto& [key, value] : ini.readSection(section)) {
        PathMap probe;
        if (probe.add(key, value))
            pairs << probe.pairs().first();
    }
    return pairs;
}

} // namespace

bool IsWindowsPath(const QString& path)
{
    return isDrivePath(path) || isUncPath(path);
}

// Example: "K:" becomes "K:\", "\\srv\share" becomes "\\srv\share\", and "/data" becomes "/data/".
// A trailing separator of either kind is kept, and blank input stays empty.
QString NormalizedStoredPrefix(const QString& stored)
{
    QString s = stored.trimmed();
    if (s.isEmpty() || isSeparator(s.back()))
        return s;
    return s + (IsWindowsPath(s) ? u'\\' : u'/');
}

// Example: "/mnt/k//" becomes "/mnt/k/", and "///" becomes "/". A relative "x" becomes "x/", which
// add then rejects as not absolute.
QString NormalizedLocalFolder(const QString& local)
{
    QString s = local.trimmed();
    while (s.size() > 1 && s.endsWith(u'/'))
        s.chop(1);
    if (s.isEmpty())
        return s;
    return s == QStringLiteral("/") ? s : s + u'/';
}

// Fails on an empty side or a relative local folder. A stored prefix equal to an existing one
// replaces that pair's local folder instead of adding a second pair; for Windows prefixes the
// comparison ignores case and slash kind, so "k:/" replaces "K:\". The later call wins.
bool PathMap::add(const QString& stored, const QString& local)
{
    const QString s = NormalizedStoredPrefix(stored);
    const QString l = NormalizedLocalFolder(local);
    if (s.isEmpty() || l.isEmpty() || !QDir::isAbsolutePath(l))
        return false;
    const bool windows = IsWindowsPath(s);
    for (PathPair& p : pairs_)
        if (p.stored.size() == s.size() && matchLength(p.stored, s, windows) == s.size()) {
            p.local = l;
            return true;
        }
    pairs_.append(PathPair{s, l});
    return true;
}

namespace {

// The same tests as add, without building a pair, so splitPairText only picks a split that add
// will accept.
bool usablePairSides(const QString& stored, const QString& local)
{
    const QString l = NormalizedLocalFolder(local);
    return !NormalizedStoredPrefix(stored).isEmpty() && !l.isEmpty() && QDir::isAbsolutePath(l);
}

QString pairExample()
{
    return QStringLiteral("(erwartet: gespeicherter Pfad=lokaler Ordner, zum Beispiel K:\\=/mnt/k/)");
}

} // namespace

// A quoted stored path runs to the next quote, which must be followed directly by "=". Unquoted
// text is tried at every "=", and exactly one split must give usable sides. Example: "K:\a=/x=/y/"
// splits both as "K:\a" and "/x=/y/" and as "K:\a=/x" and "/y/", so it is ambiguous. The problem
// argument may be null.
bool PathMap::splitPairText(const QString& pairText, QString* stored, QString* local, QString* problem)
{
    auto fail = [&](const QString& text) {
        if (problem)
            *problem = text;
        return false;
    };
    if (pairText.startsWith(u'"')) {
        const qsizetype close = pairText.indexOf(u'"', 1);
        if (close < 0 || close + 1 >= pairText.size() || pairText.at(close + 1) != u'=')
            return fail(
                QStringLiteral("Die Zuordnung \"") + pairText +
                QStringLiteral("\" ist ungültig: nach dem gespeicherten Pfad in Anführungszeichen muss "
                               "\"=\" und der lokale Ordner folgen."));
        const QString s = pairText.mid(1, close - 1);
        const QString l = pairText.mid(close + 2);
        if (!usablePairSides(s, l))
            return fail(QStringLiteral("Die Zuordnung \"") + pairText + QStringLiteral("\" ist ungültig ") +
                        pairExample() + u'.');
        *stored = s;
        *local = l;
        return true;
    }
    qsizetype found = -1;
    int candidates = 0;
    for (qsizetype eq = pairText.indexOf(u'='); eq >= 0; eq = pairText.indexOf(u'=', eq + 1)) {
        if (usablePairSides(pairText.left(eq), pairText.mid(eq + 1))) {
            ++candidates;
            found = eq;
        }
    }
    if (candidates == 0)
        return fail(QStringLiteral("Die Zuordnung \"") + pairText + QStringLiteral("\" ist ungültig ") +
                    pairExample() + u'.');
    if (candidates > 1)
        return fail(QStringLiteral("Die Zuordnung \"") + pairText +
                    QStringLiteral("\" ist mehrdeutig: sie kann an mehr als einem \"=\" geteilt werden. "
                                   "Schreiben Sie den gespeicherten Pfad in Anführungszeichen, zum Beispiel "
                                   "\"K:\\a=b\\\"=/mnt/ab/."));
    *stored = pairText.left(found);
    *local = pairText.mid(found + 1);
    return true;
}

bool PathMap::addPairText(const QString& pairText, QString* problem)
{
    QString stored;
    QString local;
    if (!splitPairText(pairText, &stored, &local, problem))
        return false;
    // If add still rejects the split sides, the same general message is given.
    if (add(stored, local))
        return true;
    if (problem)
        *problem = QStringLiteral("Die Zuordnung \"") + pairText + QStringLiteral("\" ist ungültig ") +
                   pairExample() + u'.';
    return false;
}

// The longest matching prefix wins: with "K:\" and "K:\Akten\" both present, "K:\Akten\a.pdf"
// takes the second. Only Windows prefixes ignore case and slash kind. Returns -1 when nothing
// matches.
int PathMap::pairForStored(const QString& stored) const
{
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < pairs_.size(); ++i) {
        const QString& prefix = pairs_[i].stored;
        if (prefix.size() > bestLength && matchLength(stored, prefix, IsWindowsPath(prefix)) >= 0) {
            best = i;
            bestLength = prefix.size();
        }
    }
    return best;
}

// Same rule for local folders, which always compare exactly by case and slash.
int PathMap::pairForLocal(const QString& local) const
{
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < pairs_.size(); ++i) {
        const QString& folder = pairs_[i].local;
        if (folder.size() > bestLength && matchLength(local, folder, false) >= 0) {
            best = i;
            bestLength = folder.size();
        }
    }
    return best;
}

// Example with pair "K:\" and "/mnt/k/": "k:\Akten\a.pdf" becomes "/mnt/k/Akten/a.pdf", and a bare
// "K:" becomes "/mnt/k/". A path no pair covers comes back unchanged.
QString PathMap::toLocal(const QString& stored) const
{
    const int i = pairForStored(stored);
    if (i < 0)
        return stored;
    const PathPair& p = pairs_[i];
    QString rest = stored.mid(matchLength(stored, p.stored, IsWindowsPath(p.stored)));
    rest.replace(u'\\', u'/');
    return p.local + rest;
}

// The reverse direction: "/mnt/k/Akten/a.pdf" becomes "K:\Akten\a.pdf". Slashes stay as they are
// when the stored prefix is not a Windows path.
QString PathMap::toStored(const QString& local) const
{
    const int i = pairForLocal(local);
    if (i < 0)
        return local;
    const PathPair& p = pairs_[i];
    QString rest = local.mid(matchLength(local, p.local, false));
    if (IsWindowsPath(p.stored))
        rest.replace(u'/', u'\\');
    return p.stored + rest;
}

// True only for a drive or UNC path that no pair covers. The optional prefix receives the drive or
// share root that such a path would need a pair for.
bool PathMap::isUnmappedWindowsPath(const QString& stored, QString* prefix) const
{
    if (!IsWindowsPath(stored) || pairForStored(stored) >= 0)
        return false;
    if (prefix) {
        if (isDrivePath(stored)) {
            *prefix = stored.left(1).toUpper() + QStringLiteral(":\\");
        } else {
            // "\\server\share\"
            qsizetype end = 2;
            // Skips two name parts after the leading "\\": "\\Srv\Share\a" gives "\\srv\share\".
            // For "\\srv" alone, end runs past the size, left() is capped, and a backslash is
            // appended, giving "\\srv\".
            for (int part = 0; part < 2 && end <= stored.size(); ++part) {
                while (end < stored.size() && !isSeparator(stored.at(end)))
                    ++end;
                ++end;
            }
            // Server and share names know no case: one reason for all their spellings.
            QString unc = stored.left(qMin(end, stored.size())).toLower();
            unc.replace(u'/', u'\\');
            if (!unc.endsWith(u'\\'))
                unc += u'\\';
            *prefix = unc;
        }
    }
    return true;
}

// The path itself, plus, for each pair whose local folder contains it, the stored prefix followed
// by the rest with backslashes and then with forward slashes, without duplicates. Example with
// "K:\" and "/mnt/k/": "/mnt/k/a/b" gives "/mnt/k/a/b", "K:\a\b" and "K:\a/b".
QStringList PathMap::storedFormsOf(const QString& local) const
{
    QStringList forms{local};
    for (const PathPair& p : pairs_) {
        const qsizetype n = matchLength(local, p.local, false);
        if (n < 0)
            continue;
        const QString rest = local.mid(n);
        QString back = rest;
        back.replace(u'/', u'\\');
        QString forward = rest;
        forward.replace(u'\\', u'/');
        for (const QString& form : {QString(p.stored + back), QString(p.stored + forward)})
            if (!forms.contains(form))
                forms << form;
    }
    return forms;
}

QList<PathPair> PathMap::loadSystemPairs(const QString& systemFile)
{
    return readPairs(systemFile, kPathMapSystemSection);
}

QList<PathPair> PathMap::loadUserPairs(const QString& userSettingsFile)
{
    return readPairs(userSettingsFile, kPathMapUserSection);
}

// System pairs go first and user pairs second, so a user pair with the same stored prefix replaces
// the system pair's local folder through add.
PathMap PathMap::load(const QString& systemFile, const QString& userSettingsFile)
{
    PathMap map;
    for (const PathPair& p : loadSystemPairs(systemFile))
        map.add(p.stored, p.local);
    for (const PathPair& p : loadUserPairs(userSettingsFile))
        map.add(p.stored, p.local);
    return map;
}

// Writes the pairs as the user section's key/value entries. An empty list erases the section, and
// counts as success when the section is already absent.
bool PathMap::saveUserPairs(const QString& userSettingsFile, const QList<PathPair>& pairs)
{
    QList<QPair<QString, QString>> values;
    for (const PathPair& p : pairs)
        values.append({p.stored, p.local});
    IniFile ini(userSettingsFile);
    if (values.isEmpty())
        return !ini.sectionExists(kPathMapUserSection) || ini.eraseSection(kPathMapUserSection);
    return ini.writeSection(kPathMapUserSection, values);
}

QString SystemPathMapFile()
{
    // The environment variable, when set, overrides the location; otherwise the file lies beside
    // the program on Windows and under a fixed system path elsewhere.
    const QString env = qEnvironmentVariable("KVDOKMAN_PATHMAP_FILE");
    if (!env.isEmpty())
        return env;
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pfadzuordnung.ini");
#else
    return QStringLiteral("/etc/kvdokman/pfadzuordnung.ini");
#endif
}

const PathMap& CurrentPathMap()
{
    // Set on the window thread (after the login, from the mapping dialog) and by the command-line
    // report before its scan; read on the window thread.
    return currentMap();
}

void SetCurrentPathMap(const PathMap& map)
{
    currentMap() = map;
}

QString StoredFolderOf(const QString& localFolder)
{
    return CurrentPathMap().toStored(localFolder);
}

QString StoredFormOf(const QString& localPath)
{
    return CurrentPathMap().toStored(localPath);
}

QString OutsideMappedFoldersNotice(const QString& localPath)
{
    const PathMap& map = CurrentPathMap();
    // Empty when no pairs are set, when the notice was already given, when isUnderMappedFolder
    // accepts the path, or when the path is itself a Windows path. Otherwise the text is returned
    // once, until the next reset.
    if (map.isEmpty() || noticeGiven() || map.isUnderMappedFolder(localPath) || IsWindowsPath(localPath))
        return {};
    noticeGiven() = true;
    return QStringLiteral("Die Datei \"") + localPath +
           QStringLiteral("\" liegt außerhalb aller zugeordneten Ordner und wird mit ihrem Pfad dieses "
                          "Rechners verknüpft.\r\nAn den Windows-Arbeitsplätzen kann sie nicht geöffnet "
                          "werden.");
}

void ResetOutsideMappedFoldersNotice()
{
    noticeGiven() = false;
}

void TellIfOutsideMappedFolders(const QString& localPath)
{
    // Goes through msg(), so an installed scripted Messages receives the notice instead of a
    // message box.
    const QString text = OutsideMappedFoldersNotice(localPath);
    if (!text.isEmpty())
        msg().information(text);
}
