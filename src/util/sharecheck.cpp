// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/sharecheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool IsRegularFile(const QString& path)
{
    if (path.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    // One stat() call: scans test hundreds of thousands of files. A name with a NUL inside names no
    // file (and must not be cut there).
    const QByteArray name = QFile::encodeName(path);
    if (name.contains('\0'))
        return false;
    struct stat st;
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
#else
    return !path.contains(QChar(0)) && QFileInfo(path).isFile();
#endif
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
    return errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG;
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
        return isDirectory(root) &&
               !QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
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

ShareRoots::Verdict ShareRoots::classify(const QString& storedFullName)
{
    Verdict v;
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
    v.root = rootOf(v.local);
    if (!isReachable(v.root)) {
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

ExistencePool::ExistencePool(int threads)
{
    const int n = qMax(1, threads);
    threads_.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        threads_.emplace_back([this] { work(); });
}

ExistencePool::~ExistencePool()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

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
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return {};
    auto listing = std::make_shared<ExistencePool::FolderListing>();
    std::vector<std::pair<qsizetype, qsizetype>> spans; // where each name lies in the buffer
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG)
            continue;
        const qsizetype length = qsizetype(std::strlen(entry->d_name));
        spans.emplace_back(listing->names.size(), length);
        listing->names.append(entry->d_name, length);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete)
        return {};
    // The views only once the buffer is whole: it does not move any more.
    listing->index.reserve(qsizetype(spans.size()));
    for (const auto& [at, length] : spans)
        listing->index.insert(QByteArrayView(listing->names.constData() + at, length));
    return listing;
#else
    Q_UNUSED(folder);
    return {};
#endif
}

} // namespace

void ExistencePool::test(const QStringList& paths, std::vector<unsigned char>& exists)
{
    exists.assign(size_t(paths.size()), 0);
    if (paths.isEmpty())
        return;
    const std::lock_guard oneCall(callMutex_);
    // Each path's folder and name, encoded as the file system sees them.
    struct Item
    {
        QByteArray folder; // with the trailing "/"; empty: tested by itself
        QByteArray name;
    };
    std::vector<Item> items(size_t(paths.size()));
    QHash<QByteArray, qsizetype> perFolder;
#ifdef Q_OS_UNIX
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QByteArray encoded = QFile::encodeName(paths.at(i));
        const qsizetype slash = encoded.lastIndexOf('/');
        if (encoded.contains('\0') || slash < 0)
            continue;
        items[size_t(i)].folder = encoded.left(slash + 1);
        items[size_t(i)].name = encoded.mid(slash + 1);
        ++perFolder[items[size_t(i)].folder];
    }
#endif
    // The folders to read now.
    QList<QByteArray> toList;
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it)
        if (it.value() >= kListFolderAt && !listings_.contains(it.key()))
            toList << it.key();
    if (!toList.isEmpty()) {
        std::vector<std::shared_ptr<const FolderListing>> read(size_t(toList.size()));
        runTasks(toList.size(), [&](qsizetype i) { read[size_t(i)] = listRegularFiles(toList.at(i)); });
        for (qsizetype i = 0; i < toList.size(); ++i)
            listings_.insert(toList.at(i), read[size_t(i)]);
    }
    // Listed regular files exist; every other path is tested by itself.
    std::vector<qsizetype> single;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Item& item = items[size_t(i)];
        if (!item.folder.isEmpty() && !item.name.isEmpty()) {
            const auto listed = listings_.constFind(item.folder);
            if (listed != listings_.constEnd() && listed.value() &&
                listed.value()->index.contains(QByteArrayView(item.name))) {
                exists[size_t(i)] = 1;
                continue;
            }
        }
        single.push_back(i);
    }
    testedSingly_ += qint64(single.size());
    runTasks(qsizetype(single.size()), [&](qsizetype k) {
        const qsizetype i = single[size_t(k)];
        exists[size_t(i)] = IsRegularFile(paths.at(i)) ? 1 : 0;
    });
}

void ExistencePool::runTasks(qsizetype count, const std::function<void(qsizetype)>& task)
{
    if (count <= 0)
        return;
    std::unique_lock lock(mutex_);
    task_ = &task;
    count_ = count;
    next_.store(0);
    busy_ = int(threads_.size());
    ++generation_;
    wake_.notify_all();
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
}

void ExistencePool::work()
{
    quint64 seen = 0;
    for (;;) {
        const std::function<void(qsizetype)>* task = nullptr;
        qsizetype count = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            seen = generation_;
            task = task_;
            count = count_;
        }
        for (qsizetype i; (i = next_.fetch_add(1)) < count;)
            (*task)(i);
        {
            std::lock_guard lock(mutex_);
            if (--busy_ == 0)
                done_.notify_one();
        }
    }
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
    const QString trimmed = stored.trimmed();
    const ShareRoots::Verdict v = currentRoots().classify(trimmed);
    if (v.state != LinkState::Missing) {
        if (why)
            *why = QStringLiteral("Nicht geprüft: ") + v.reason;
        return v.state;
    }
    if (why)
        why->clear();
    const PathMap& map = CurrentPathMap();
    if (IsRegularFile(map.toLocal(stored)) || (trimmed != stored && IsRegularFile(v.local)))
        return LinkState::Exists;
    return LinkState::Missing;
}

QString LocalLinkPath(const QString& folder, const QString& fileName)
{
    const PathMap& map = CurrentPathMap();
    const QString stored = map.toLocal(folder + fileName);
    if (IsRegularFile(stored))
        return stored;
    const QString trimmed = map.toLocal(QString(folder + fileName).trimmed());
    if (trimmed != stored && IsRegularFile(trimmed))
        return trimmed;
    return stored;
}
