// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The file system, asked many times at once. On a share every lookup and every folder listing is a
// round trip to the server; a scan that waits for them one after the other is as slow as the sum of
// the round trips, one that keeps many in flight hides them. Everything that lists folders or tests
// many files goes through here: the invalid-link scan and the link lists (share checks), and the walk
// of the suggestions. Paths are given encoded as the file system sees them (QFile::encodeName).

// Whether an error of a file call says that the name is not there: "no such file or folder", "not a
// folder" (a file where a folder of the path should be), a name too long to exist. Any other error
// (an I/O error, a server that does not answer, a stale handle, no permission) proves nothing.
bool ErrorMeansMissing(int error);

// The kind of a folder entry as the folder's listing tells it.
enum class EntryKind : unsigned char {
    File,
    Folder,
    Symlink,
    Other,   // a device, a pipe, a socket
    Unknown, // the file system does not tell the kind in its listing
};

// Lists a folder: entry(name, kind) for each entry but "." and "..", in the folder's order; entry
// returns false to end the listing early. Returns 0 when the folder was read to its end (or entry
// ended it), else the errno of opening or of reading it (the entries before a read error have been
// given). With resolveUnknown, an entry of Unknown kind is asked for its kind (lstat; Other when that
// fails) instead.
int ListFolder(const QByteArray& folder,
               const std::function<bool(QByteArrayView name, EntryKind kind)>& entry,
               bool resolveUnknown = false);

// Lets the calling thread yield to the window's thread (a lower scheduling priority): on a machine
// with few cores a walk of a local disk would otherwise take the time the event loop needs.
void LowerThreadPriority();

// Threads that make file calls side by side, with a fixed number of calls in flight. The threads are
// made once and serve one run at a time (runs from several threads take turns).
class FsEngine
{
public:
    // The numbers of calls in flight, tuned here for all callers.
    //
    // Existence tests of the scan and of the link lists: a share on a LAN answers a lookup after
    // 0.3-2 ms and serves many requests at once, so the tests of a scan overlap their round trips;
    // bench_sharescan measures the scan against stat-floor, which tests with the same 64 in flight.
    static constexpr int kExistenceTests = 64;
    // Folders read by the walk of the suggestions (and their candidates tested): a listing returns
    // many names per round trip, so fewer in flight hide its latency, and the walk of a local disk
    // competes with the window for the processor (bench_suggest measures both).
    static constexpr int kFolderWalk = 16;

    enum class Priority : unsigned char {
        Normal,
        Background, // the threads yield to the window's thread (LowerThreadPriority)
    };

    explicit FsEngine(int callsInFlight, Priority priority = Priority::Normal);
    ~FsEngine();
    FsEngine(const FsEngine&) = delete;
    FsEngine& operator=(const FsEngine&) = delete;

    int callsInFlight() const { return int(threads_.size()); }

    // Runs call(0 .. count-1), at most callsInFlight() at once, and returns when all have ended.
    // Once *cancel is set no further call starts (those in flight end first); returns false then.
    bool run(qsizetype count, const std::function<void(qsizetype)>& call,
             const std::atomic<bool>* cancel = nullptr);

    // Walks folders: visit(folder, subfolders) reads one folder and appends the folders to read
    // after it. The folders are taken depth first, the roots and each folder's subfolders in their
    // order, with at most callsInFlight() read at once. Once *cancel is set no further folder is
    // taken; returns false then.
    bool walk(const std::vector<QByteArray>& roots,
              const std::function<void(const QByteArray& folder, std::vector<QByteArray>& subfolders)>& visit,
              const std::atomic<bool>* cancel = nullptr);

private:
    // Runs work() once on each thread at the same time, and waits for all of them.
    void onEachThread(const std::function<void()>& work);
    void serve(Priority priority);

    std::vector<std::thread> threads_;
    std::mutex runMutex_; // one run at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void()>* work_ = nullptr;
    int busy_ = 0;
    quint64 generation_ = 0;
    bool stop_ = false;
};
