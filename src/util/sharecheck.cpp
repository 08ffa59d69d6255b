// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/sharecheck.h"

#include "util/helpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

FileTest TestRegularFile(const QString& path)
{
    FileTest t;
    if (path.isEmpty())
        return t;
#ifdef Q_OS_UNIX
    // One stat() call: scans test hundreds of thousands of files. A name with a NUL inside names no
    // file (and must not be cut there).
    const QByteArray name = QFile::encodeName(path);
    if (name.contains('\0'))
        return t;
    struct stat st;
    int rc;
    do
        rc = ::stat(name.constData(), &st);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        // A folder or another kind of entry under the name: no file of that name.
        t.outcome = S_ISREG(st.st_mode) ? FileTest::Exists : FileTest::Missing;
        return t;
    }
    if (ErrorMeansMissing(errno))
        return t;
    t.outcome = FileTest::Failed;
    t.error = errno;
    return t;
#else
    if (!path.contains(QChar(0)) && QFileInfo(path).isFile())
        t.outcome = FileTest::Exists;
    return t;
#endif
}

bool IsRegularFile(const QString& path)
{
    return TestRegularFile(path).outcome == FileTest::Exists;
}

QString FileErrorText(int error)
{
#ifdef Q_OS_UNIX
    switch (error) {
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler");
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Berechtigung");
    case ENOTCONN:
        return QStringLiteral("keine Verbindung zum Server");
    case ETIMEDOUT:
        return QStringLiteral("Zeitüberschreitung");
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return QStringLiteral("Server nicht erreichbar");
    case ENETDOWN:
    case ENETUNREACH:
        return QStringLiteral("Netzwerk nicht erreichbar");
    case ECONNREFUSED:
        return QStringLiteral("Verbindung abgelehnt");
    case ECONNRESET:
    case ECONNABORTED:
        return QStringLiteral("Verbindung abgebrochen");
    case ESTALE:
        return QStringLiteral("veraltetes Datei-Handle (Freigabe neu einbinden)");
    case ELOOP:
        return QStringLiteral("zu viele Ebenen symbolischer Verknüpfungen");
    case ENOMEM:
        return QStringLiteral("nicht genügend Speicher");
    case EBUSY:
        return QStringLiteral("Gerät oder Ressource belegt");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Gerät nicht vorhanden");
    case EOVERFLOW:
        return QStringLiteral("Wert zu groß für den Datentyp");
    case EINVAL:
        return QStringLiteral("ungültiges Argument");
    default:
        break;
    }
#endif
    return QStringLiteral("Fehler ") + QString::number(error);
}

namespace {

bool isPathSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// Where the part of a Windows-form path after its drive ("K:") or its server and share
// ("\\srv\dok") begins.
qsizetype windowsPrefixEnd(const QString& path)
{
    if (path.size() >= 2 && path.at(1) == u':')
        return 2;
    // "\\srv\dok\...": after the share's name.
    qsizetype i = 2;
    for (int steps = 0; steps < 2; ++steps) {
        while (i < path.size() && !isPathSeparator(path.at(i)))
            ++i;
        if (steps == 0 && i < path.size())
            ++i;
    }
    return i;
}

} // namespace

bool HasWindowsForbiddenName(const QString& stored)
{
    if (!IsWindowsPath(stored))
        return false;
    static const QString forbidden = QStringLiteral(":?*<>|\"");
    for (qsizetype i = windowsPrefixEnd(stored); i < stored.size(); ++i)
        if (forbidden.contains(stored.at(i)))
            return true;
    return false;
}

QString LinkTestName(const QString& stored)
{
    const QString trimmed = TrimBlanksAndControls(stored);
    if (!IsWindowsPath(trimmed))
        return trimmed;
    // Each step after the prefix loses its trailing dots and blanks; most names have none.
    const qsizetype prefixEnd = windowsPrefixEnd(trimmed);
    bool stepEndsWithDotOrBlank = false;
    for (qsizetype i = prefixEnd; i < trimmed.size() && !stepEndsWithDotOrBlank; ++i)
        stepEndsWithDotOrBlank = (trimmed.at(i) == u'.' || trimmed.at(i) == u' ') &&
                                 (i + 1 == trimmed.size() || isPathSeparator(trimmed.at(i + 1)));
    if (!stepEndsWithDotOrBlank)
        return trimmed;
    QString out = trimmed.left(prefixEnd);
    qsizetype i = out.size();
    while (i < trimmed.size()) {
        if (isPathSeparator(trimmed.at(i))) {
            out += trimmed.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < trimmed.size() && !isPathSeparator(trimmed.at(end)))
            ++end;
        const QStringView step = QStringView(trimmed).mid(i, end - i);
        qsizetype keep = step.size();
        while (keep > 0 && (step.at(keep - 1) == u'.' || step.at(keep - 1) == u' '))
            --keep;
        const bool onlyDots = step.count(u'.') == step.size();
        // A step of dots only ("..") is a folder step of its own; one of dots and blanks only
        // stays as it is rather than vanish.
        if (onlyDots || keep == 0)
            out += step;
        else
            out += step.left(keep);
        i = end;
    }
    return out;
}

namespace {

bool isDirectory(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0'))
        return false;
    struct stat st;
    return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode);
#else
    return QFileInfo(path).isDir();
#endif
}

// True when the folder lists at least one entry (an empty mount point is a share that is not
// mounted; a folder that cannot be read holds none that can be reached).
bool holdsAnEntry(const QString& folder)
{
    bool any = false;
    ListFolder(QFile::encodeName(folder), [&any](QByteArrayView, EntryKind) {
        any = true;
        return false;
    });
    return any;
}

// True when the folder is there but cannot be read: a share whose server does not answer or whose
// mount is gone stale ("Transport endpoint is not connected", a stale handle, an I/O error, no
// access). A folder that does not exist at all is no share: the files under it are missing.
bool rootFails(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0'))
        return false;
    struct stat st;
    if (::stat(name.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) && ::access(name.constData(), R_OK | X_OK) != 0;
    return !ErrorMeansMissing(errno);
#else
    Q_UNUSED(path)
    return false;
#endif
}

// "\040" and the like in the mount tables' fields.
QString decodeOctal(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

bool holds(const QString& folder, const QString& path)
{
    // folder ends with "/"; it holds itself (with or without that "/") and everything below.
    return path.startsWith(folder) || (path.size() == folder.size() - 1 && folder.startsWith(path));
}

} // namespace

QStringList ShareRoots::readMountPoints(const QString& file)
{
    QStringList points;
    if (file.isEmpty())
        return points;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return points;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2 || !fields[1].startsWith('/'))
            continue;
        const QString point = NormalizedLocalFolder(decodeOctal(fields[1]));
        if (point != QStringLiteral("/") && !points.contains(point))
            points << point;
    }
    return points;
}

ShareRoots::ShareRoots(const PathMap& map, const QString& mountsFile, const QString& fstabFile)
    : map_(map), mounted_(readMountPoints(mountsFile)), fstab_(readMountPoints(fstabFile))
{
    for (const PathPair& p : map_.pairs())
        if (!mappedFolders_.contains(p.local))
            mappedFolders_ << p.local;
}

QString ShareRoots::longestHolding(const QStringList& folders, const QString& path)
{
    QString best;
    for (const QString& f : folders)
        if (f.size() > best.size() && holds(f, path))
            best = f;
    return best;
}

QString ShareRoots::rootOf(const QString& localPath) const
{
    if (localPath.isEmpty())
        return {};
    QString root = longestHolding(mappedFolders_, localPath);
    if (!root.isEmpty())
        return root;
    root = longestHolding(mounted_, localPath);
    const QString listed = longestHolding(fstab_, localPath);
    if (listed.size() > root.size())
        root = listed;
    if (!root.isEmpty())
        return root;
    // The first folder level ("/srv/" for "/srv/a/b.pdf", "demo/" for "demo/files/b.pdf").
    const qsizetype start = localPath.startsWith(u'/') ? 1 : 0;
    const qsizetype slash = localPath.indexOf(u'/', start);
    return slash < 0 ? QString() : localPath.left(slash + 1);
}

bool ShareRoots::checkRoot(const QString& root) const
{
    if (root.isEmpty())
        return true;
    const QString listed = longestHolding(fstab_, root);
    if (!listed.isEmpty() && !mounted_.contains(listed))
        return false;
    if (mappedFolders_.contains(root))
        return isDirectory(root) && holdsAnEntry(root);
    return !rootFails(root);
}

bool ShareRoots::isReachable(const QString& root)
{
    const auto it = reachable_.constFind(root);
    if (it != reachable_.constEnd())
        return it.value();
    const bool ok = checkRoot(root);
    reachable_.insert(root, ok);
    return ok;
}

bool ShareRoots::recheck(const QString& root)
{
    lastKnown_ = false;
    const bool ok = checkRoot(root);
    reachable_.insert(root, ok);
    return ok;
}

ShareRoots::Verdict ShareRoots::classify(const QString& storedFullName)
{
    Verdict v;
    // Before anything touches the file system: such a name must never reach a share.
    if (HasWindowsForbiddenName(storedFullName)) {
        v.state = LinkState::ForbiddenName;
        v.reason = forbiddenNameReason();
        return v;
    }
#ifndef Q_OS_WIN
    // A drive letter or a UNC path names no file of this workstation without a pair.
    QString prefix;
    if (map_.isUnmappedWindowsPath(storedFullName, &prefix)) {
        v.state = LinkState::Unmapped;
        v.reason = unmappedReason(prefix);
        return v;
    }
#endif
    v.local = map_.toLocal(storedFullName);
    const QStringView folder = QStringView(v.local).left(v.local.lastIndexOf(u'/') + 1);
    bool reachable = false;
    if (lastKnown_ && folder == lastFolder_) {
        v.root = lastRoot_;
        reachable = lastReachable_;
    } else {
        v.root = rootOf(v.local);
        reachable = isReachable(v.root);
        // A path of the folder has the root of the folder's other paths, unless a folder of the
        // lists lies directly in it (a path named like it is that folder itself).
        const auto inside = [&](const QStringList& folders) {
            for (const QString& f : folders)
                if (f.size() > folder.size() && f.startsWith(folder) &&
                    f.indexOf(u'/', folder.size()) == f.size() - 1)
                    return true;
            return false;
        };
        lastKnown_ = !inside(mappedFolders_) && !inside(mounted_) && !inside(fstab_);
        lastFolder_ = folder.toString();
        lastRoot_ = v.root;
        lastReachable_ = reachable;
    }
    if (!reachable) {
        v.state = LinkState::Unreachable;
        v.reason = unreachableReason(v.root);
    }
    return v;
}

QString ShareRoots::unreachableReason(const QString& root)
{
    return root + QStringLiteral(" nicht erreichbar");
}

QString ShareRoots::unmappedReason(const QString& prefix)
{
    return QStringLiteral("keine Zuordnung für ") + prefix;
}

QString ShareRoots::forbiddenNameReason()
{
    return QStringLiteral("Name unter Windows nicht zulässig");
}

QString ShareRoots::failedReason(const QString& root, const QString& localPath, int error)
{
#ifdef Q_OS_UNIX
    if (error == EACCES || error == EPERM) {
        // The first folder of the path (below the root) that cannot be searched.
        const qsizetype fileSlash = localPath.lastIndexOf(u'/');
        const QString fileFolder = fileSlash < 0 ? QString() : localPath.left(fileSlash + 1);
        QString denied;
        qsizetype from = root.isEmpty() ? 1 : root.size();
        if (!localPath.startsWith(root))
            from = 1;
        for (qsizetype slash = localPath.indexOf(u'/', from - 1); slash >= 0 && slash <= fileSlash;
             slash = localPath.indexOf(u'/', slash + 1)) {
            const QString folder = localPath.left(slash + 1);
            const QByteArray name = QFile::encodeName(folder);
            if (name.contains('\0'))
                break;
            if (::access(name.constData(), X_OK) != 0 && (errno == EACCES || errno == EPERM)) {
                denied = folder;
                break;
            }
        }
        return QStringLiteral("keine Berechtigung: ") + (denied.isEmpty() ? fileFolder : denied);
    }
#else
    Q_UNUSED(localPath)
#endif
    return root + QStringLiteral(": ") + FileErrorText(error);
}

ExistencePool::ExistencePool(int testsInFlight) : engine_(testsInFlight) {}

namespace {

// A folder holding at least this many paths of one call is read as a whole.
constexpr qsizetype kListFolderAt = 16;

// The names of a folder's regular files, as the folder lists them; null when it cannot be read or
// its files cannot be reached (no search permission), so that each file is tested by itself.
std::shared_ptr<const ExistencePool::FolderListing> listRegularFiles(const QByteArray& folder)
{
#ifdef Q_OS_UNIX
    if (::access(folder.constData(), X_OK) != 0)
        return {};
#endif
    auto listing = std::make_shared<ExistencePool::FolderListing>();
    std::vector<std::pair<qsizetype, qsizetype>> spans; // where each name lies in the buffer
    const int error = ListFolder(folder, [&](QByteArrayView name, EntryKind kind) {
        if (kind == EntryKind::File) {
            spans.emplace_back(listing->names.size(), name.size());
            listing->names.append(name);
        }
        return true;
    });
    if (error != 0)
        return {};
    // The views only once the buffer is whole: it does not move any more.
    listing->index.reserve(spans.size());
    for (const auto& [at, length] : spans)
        listing->index.emplace_back(listing->names.constData() + at, length);
    std::sort(listing->index.begin(), listing->index.end());
    return listing;
}

} // namespace

void ExistencePool::test(const QStringList& paths, std::vector<FileTest>& results)
{
    results.assign(size_t(paths.size()), FileTest{});
    if (paths.isEmpty())
        return;
    const std::lock_guard oneCall(callMutex_);
    // Each path encoded as the file system sees it, all in one buffer; consecutive paths of one
    // folder form a run, so that a folder is looked up once per run, not once per path.
    struct Item
    {
        qsizetype at = 0;      // where the path begins in the buffer
        qsizetype nameAt = -1; // where its name begins; -1: tested by itself
        qsizetype size = 0;    // the whole path's length
        qsizetype run = -1;
    };
    struct Run
    {
        qsizetype at = 0; // the folder, with its trailing "/": bytes [at, at + size) of the buffer
        qsizetype size = 0;
        qsizetype paths = 0;
    };
    std::vector<Item> items(size_t(paths.size()));
    std::vector<Run> runs;
    QByteArray bytes;
#ifdef Q_OS_UNIX
    qsizetype total = 0;
    for (const QString& path : paths)
        total += path.size();
    bytes.reserve(total + total / 8);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths.at(i);
        Item& item = items[size_t(i)];
        item.at = bytes.size();
        // ASCII as it is (most names); anything else the way the file system gets it.
        const auto* chars = path.utf16();
        qsizetype k = 0;
        while (k < path.size() && chars[k] < 0x80 && chars[k] != 0)
            ++k;
        if (k == path.size()) {
            bytes.resize(item.at + k);
            char* out = bytes.data() + item.at;
            for (qsizetype j = 0; j < k; ++j)
                out[j] = char(chars[j]);
        } else {
            bytes.append(QFile::encodeName(path));
        }
        item.size = bytes.size() - item.at;
        const QByteArrayView encoded(bytes.constData() + item.at, item.size);
        const qsizetype slash = encoded.lastIndexOf('/');
        if (slash < 0 || encoded.contains('\0'))
            continue;
        item.nameAt = item.at + slash + 1;
        const QByteArrayView folder = encoded.first(slash + 1);
        if (runs.empty() || QByteArrayView(bytes.constData() + runs.back().at, runs.back().size) != folder)
            runs.push_back({item.at, slash + 1, 0});
        ++runs.back().paths;
        item.run = qsizetype(runs.size()) - 1;
    }
#endif
    // Paths per folder over the whole call (a folder's paths need not follow each other).
    QHash<QByteArray, qsizetype> perFolder;
    for (const Run& r : runs)
        perFolder[QByteArray(bytes.constData() + r.at, r.size)] += r.paths;
    // The folders to read now.
    QList<QByteArray> toList;
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it)
        if (it.value() >= kListFolderAt && !listings_.contains(it.key()))
            toList << it.key();
    if (!toList.isEmpty()) {
        std::vector<std::shared_ptr<const FolderListing>> read(size_t(toList.size()));
        engine_.run(toList.size(), [&](qsizetype i) { read[size_t(i)] = listRegularFiles(toList.at(i)); });
        for (qsizetype i = 0; i < toList.size(); ++i)
            listings_.insert(toList.at(i), read[size_t(i)]);
    }
    // Each run's listing (null: none).
    std::vector<const FolderListing*> runListing(runs.size(), nullptr);
    for (size_t r = 0; r < runs.size(); ++r) {
        const auto listed =
            listings_.constFind(QByteArray::fromRawData(bytes.constData() + runs[r].at, runs[r].size));
        if (listed != listings_.constEnd())
            runListing[r] = listed.value().get();
    }
    // Listed regular files exist; every other path is tested by itself.
    std::vector<qsizetype> single;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Item& item = items[size_t(i)];
        if (item.run >= 0 && item.nameAt < item.at + item.size) {
            const FolderListing* listing = runListing[size_t(item.run)];
            const QByteArrayView name(bytes.constData() + item.nameAt, item.at + item.size - item.nameAt);
            if (listing && std::binary_search(listing->index.cbegin(), listing->index.cend(), name)) {
                results[size_t(i)].outcome = FileTest::Exists;
                continue;
            }
        }
        single.push_back(i);
    }
    testedSingly_ += qint64(single.size());
    engine_.run(qsizetype(single.size()), [&](qsizetype k) {
        const qsizetype i = single[size_t(k)];
        results[size_t(i)] = TestRegularFile(paths.at(i));
    });
}

namespace {

// The root checks behind the link lists: renewed after a few seconds and when the mapping changes.
struct CheckedRoots
{
    QList<PathPair> pairs;
    std::unique_ptr<ShareRoots> roots;
    QElapsedTimer age;
};

CheckedRoots& checkedRoots()
{
    static CheckedRoots c;
    return c;
}

ShareRoots& currentRoots()
{
    constexpr qint64 kRecheckMs = 5000;
    CheckedRoots& c = checkedRoots();
    const PathMap& map = CurrentPathMap();
    if (!c.roots || c.pairs != map.pairs() || !c.age.isValid() || c.age.elapsed() > kRecheckMs) {
        c.roots = std::make_unique<ShareRoots>(map);
        c.pairs = map.pairs();
        c.age.start();
    }
    return *c.roots;
}

} // namespace

void ForgetCheckedRoots()
{
    checkedRoots().roots.reset();
}

LinkState StoredLinkState(const QString& folder, const QString& fileName, QString* why)
{
    const QString stored = folder + fileName;
    const QString name = LinkTestName(stored);
    const ShareRoots::Verdict v = currentRoots().classify(name);
    if (v.state == LinkState::ForbiddenName) {
        if (why)
            *why = v.reason;
        return LinkState::Missing;
    }
    if (v.state != LinkState::Missing) {
        if (why)
            *why = QStringLiteral("Nicht geprüft: ") + v.reason;
        return v.state;
    }
    if (why)
        why->clear();
    // A Linux path as stored first, then trimmed; a Windows-form one by its Windows name only.
    FileTest failed;
    if (!IsWindowsPath(name) && name != stored) {
        const FileTest exact = TestRegularFile(CurrentPathMap().toLocal(stored));
        if (exact.outcome == FileTest::Exists)
            return LinkState::Exists;
        if (exact.outcome == FileTest::Failed)
            failed = exact;
    }
    const FileTest test = TestRegularFile(v.local);
    if (test.outcome == FileTest::Exists)
        return LinkState::Exists;
    if (test.outcome == FileTest::Failed)
        failed = test;
    if (failed.outcome == FileTest::Failed) {
        if (why)
            *why =
                QStringLiteral("Nicht geprüft: ") + ShareRoots::failedReason(v.root, v.local, failed.error);
        return LinkState::Failed;
    }
    return LinkState::Missing;
}

QString LocalLinkPath(const QString& folder, const QString& fileName)
{
    const PathMap& map = CurrentPathMap();
    const QString name = LinkTestName(folder + fileName);
    if (IsWindowsPath(name))
        return map.toLocal(name);
    const QString stored = map.toLocal(folder + fileName);
    if (IsRegularFile(stored))
        return stored;
    const QString trimmed = map.toLocal(name);
    if (trimmed != stored && IsRegularFile(trimmed))
        return trimmed;
    return stored;
}
