// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/fsengine.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

bool ErrorMeansMissing(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

#ifdef Q_OS_UNIX
namespace {

// Maps a mode from lstat or from fstatat with AT_SYMLINK_NOFOLLOW, so a link is reported as
// Symlink and not as its target; devices, pipes and sockets fall to Other.
EntryKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Symlink;
    return EntryKind::Other;
}

EntryKind kindOfEntry(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Symlink;
    case DT_UNKNOWN:
        return EntryKind::Unknown;
    default:
        return EntryKind::Other;
    }
}

} // namespace
#endif

int ListFolder(const QByteArray& folder,
               const std::function<bool(QByteArrayView name, EntryKind kind)>& entry, bool resolveUnknown)
{
#ifdef Q_OS_UNIX
    if (folder.isEmpty())
        return ENOENT;
    if (folder.contains('\0'))
        return ENOENT; // names no folder (and must not be cut there)
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return errno;
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; errno, cleared before each call,
        // tells the two apart, and a clean end leaves error at 0.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            error = errno;
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        EntryKind kind = kindOfEntry(e->d_type);
        if (kind == EntryKind::Unknown && resolveUnknown) {
            struct stat st;
            // fstatat relative to the open folder's descriptor needs no full path; a failed lookup
            // gives Other, so Unknown never reaches entry when resolveUnknown is set.
            kind = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? kindOfMode(st.st_mode)
                                                                                : EntryKind::Other;
        }
        // The view points into the dirent, which the next readdir may overwrite: entry must copy a
        // name it keeps.
        if (!entry(QByteArrayView(name, qsizetype(std::strlen(name))), kind))
            break;
    }
    ::closedir(dir);
    return error;
#else
    Q_UNUSED(folder)
    Q_UNUSED(entry)
    Q_UNUSED(resolveUnknown)
    return ENOSYS;
#endif
}

void LowerThreadPriority()
{
#ifdef Q_OS_LINUX
    // The nice value is per thread on Linux, so this lowers only the calling thread.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
}

FsEngine::FsEngine(int callsInFlight, Priority priority)
{
    // At least one thread, so run and walk always make progress: FsEngine(0) gets one.
    const int n = qMax(1, callsInFlight);
    threads_.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        threads_.emplace_back([this, priority] { serve(priority); });
}

FsEngine::~FsEngine()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so no thread misses it between testing its predicate and waiting.
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

bool FsEngine::run(qsizetype count, const std::function<void(qsizetype)>& call,
                   const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (count <= 0)
        return !cancelled();
    // One shared counter hands out the indices, so each is called once; with count 3, threads that
    // draw 3 or more return at once.
    std::atomic<qsizetype> next{0};
    onEachThread([&] {
        for (qsizetype i; !cancelled() && (i = next.fetch_add(1)) < count;)
            call(i);
    });
    return !cancelled();
}

bool FsEngine::walk(
    const std::vector<QByteArray>& roots,
    const std::function<void(const QByteArray& folder, std::vector<QByteArray>& subfolders)>& visit,
    const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    // The folders still to read, the next one at the back; busy counts the folders being read
    // (their subfolders are not in the queue yet).
    std::mutex lock;
    std::condition_variable wake;
    std::vector<QByteArray> queue(roots.rbegin(), roots.rend());
    int busy = 0;
    onEachThread([&] {
        std::vector<QByteArray> subfolders;
        for (;;) {
            QByteArray folder;
            {
                std::unique_lock guard(lock);
                // An empty queue ends a thread only when no folder is being read, because a folder
                // being read may still add subfolders; notify_all then passes the end on to the
                // other waiters.
                wake.wait(guard, [&] { return !queue.empty() || busy == 0 || cancelled(); });
                if (queue.empty() || cancelled()) {
                    wake.notify_all();
                    return;
                }
                folder = std::move(queue.back());
                queue.pop_back();
                ++busy;
            }
            subfolders.clear();
            visit(folder, subfolders);
            {
                const std::lock_guard guard(lock);
                // Pushed in reverse so the first subfolder is read next, which makes the order
                // depth first.
                for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                    queue.push_back(std::move(*it));
                --busy;
            }
            wake.notify_all();
        }
    });
    return !cancelled();
}

void FsEngine::onEachThread(const std::function<void()>& work)
{
    // work_, busy_ and generation_ describe one run, so a second caller waits here until the first
    // run has ended on every thread.
    const std::lock_guard oneRun(runMutex_);
    std::unique_lock lock(mutex_);
    work_ = &work;
    busy_ = int(threads_.size());
    // A new generation is what wakes serve; each thread remembers the generation it ran, so it
    // runs work once per run.
    ++generation_;
    wake_.notify_all();
    // work_ points at the caller's function object, which lives only until this wait returns;
    // serve reads it only while busy_ is above 0.
    done_.wait(lock, [this] { return busy_ == 0; });
    work_ = nullptr;
}

void FsEngine::serve(Priority priority)
{
    if (priority == Priority::Background)
        LowerThreadPriority();
    quint64 seen = 0;
    for (;;) {
        const std::function<void()>* work = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            seen = generation_;
            work = work_;
        }
        (*work)();
        {
            std::lock_guard lock(mutex_);
            if (--busy_ == 0)
                done_.notify_one();
        }
    }
}
