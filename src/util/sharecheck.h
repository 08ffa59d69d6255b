// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "util/fsengine.h"
#include "util/pathmap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

// Share awareness: a share that is not mounted is not a folder of missing files. Before files are
// tested, the root each file lies under is checked once; files under a root that cannot be reached,
// and Windows paths that no pair maps, are not tested at all.
//
// The root of a local path is the mapped local folder that holds it; for other paths the mount
// point (mounted, or listed in the fstab) that holds it, and else its first folder level ("/srv/").
// A root under a mount point of the fstab that is not mounted cannot be reached. A mapped folder
// can be reached when it is a folder that holds at least one entry (an empty mount point is a share
// that is not mounted). Another root can be reached unless it is there but cannot be read (a share
// whose server does not answer, a stale mount, no access); a root that does not exist at all is
// no share, and the files under it are missing, as without any pair.

// What a link's check found.
enum class LinkState : unsigned char {
    Exists,        // the file is there
    Missing,       // no file of that name: the file system said so (the root could be reached)
    Unreachable,   // not tested: its root cannot be reached
    Unmapped,      // not tested: a Windows path that no pair maps
    Failed,        // tested, but the test failed with another error than "no such file"
    ForbiddenName, // not tested: a Windows path whose name Windows does not allow (invalid)
};

// The outcome of one file test. A file is missing only when the file system says so: "no such
// file or folder", "not a folder" (a file where a folder of the path should be), a name too long
// to exist, or an entry of another kind under the name. Any other error (an I/O error, a server
// that does not answer, a stale handle, no permission) proves nothing: the test failed.
struct FileTest
{
    enum Outcome : unsigned char { Exists, Missing, Failed };
    Outcome outcome = Missing;
    int error = 0; // the error of a failed test (errno)
    bool operator==(const FileTest&) const = default;
};

// Tests for a regular file under the path: one stat() call (a second one after an interruption).
// An empty path, or one with a NUL inside, names no file (Missing).
FileTest TestRegularFile(const QString& path);
// The German text of an error of a file test ("Ein-/Ausgabefehler", "keine Berechtigung").
QString FileErrorText(int error);

// Windows-form links (a drive letter or a UNC path, IsWindowsPath): the names Windows gives them.
//
// True when the path after its drive or its server and share holds a character that Windows does
// not allow in a name (: ? * < > | "): such a link cannot name a file on a Windows share, and is
// never tested (asking a share for such a name can make it fail every request in flight).
bool HasWindowsForbiddenName(const QString& stored);
// The name the file system is asked for: the stored full name trimmed of blanks and control
// characters at both ends; for a Windows-form path also each step's trailing dots and blanks, as
// Windows drops them ("K:\Angebote.\Angebot.pdf. " names "K:\Angebote\Angebot.pdf"). A step of dots
// only ("." and "..") stays.
QString LinkTestName(const QString& stored);

class ShareRoots
{
public:
    // mountsFile and fstabFile name the mount table and the fstab (other files for tests; an empty
    // name leaves that table out).
    explicit ShareRoots(const PathMap& map, const QString& mountsFile = QStringLiteral("/proc/self/mounts"),
                        const QString& fstabFile = QStringLiteral("/etc/fstab"));

    // The root of a local path (see above); empty for a path without any folder.
    QString rootOf(const QString& localPath) const;
    // Whether the root can be reached; checked once per root for the life of this object.
    bool isReachable(const QString& root);

    struct Verdict
    {
        LinkState state = LinkState::Missing; // Missing: to be tested
        QString local;                        // the local path to test
        QString reason;                       // why it is not tested ("keine Zuordnung für Q:\")
        QString root;                         // the root of the local path (see rootOf)
    };
    // Classifies a stored (trimmed) full name: maps it, and finds out whether it can be tested.
    Verdict classify(const QString& storedFullName);

    // Checks the root afresh (the end of a scan: a share may have gone meanwhile); the answer
    // replaces the one kept.
    bool recheck(const QString& root);

    // The reasons in German: "<root> nicht erreichbar", "keine Zuordnung für <prefix>",
    // "Name unter Windows nicht zulässig".
    static QString unreachableReason(const QString& root);
    static QString unmappedReason(const QString& prefix);
    static QString forbiddenNameReason();
    // Why a file test failed: "keine Berechtigung: <folder>" when the file system refused access
    // (the folder of the path that cannot be searched, else the file's folder), else
    // "<root>: <error text>" ("/mnt/k/: Ein-/Ausgabefehler"). Asks the file system about the
    // folders of the path only for a refused access.
    static QString failedReason(const QString& root, const QString& localPath, int error);

    // The mount points read from a mount table or fstab (second field, octal escapes decoded).
    static QStringList readMountPoints(const QString& file);

private:
    bool checkRoot(const QString& root) const;
    // Longest of the folders (each with a trailing "/") that holds the path; empty for none.
    static QString longestHolding(const QStringList& folders, const QString& path);

    PathMap map_;
    QStringList mounted_; // with a trailing "/", "/" itself left out
    QStringList fstab_;   // likewise
    QStringList mappedFolders_;
    QHash<QString, bool> reachable_;
    // The local folder of the path classified last (up to its last "/"), with its root and whether
    // that root can be reached: links of one folder mostly follow each other. Kept only for a folder
    // that holds none of the folders above as an entry of its own (then every path in it has the
    // same root).
    QString lastFolder_;
    QString lastRoot_;
    bool lastReachable_ = false;
    bool lastKnown_ = false;
};

// True when a regular file (not a folder) exists under the path (TestRegularFile says Exists).
bool IsRegularFile(const QString& path);

// Tests files for existence with many tests in flight (a share answers each request after a round
// trip; many requests at once hide that latency; see FsEngine). The results come back in the order
// of the paths.
class ExistencePool
{
public:
    explicit ExistencePool(int testsInFlight = FsEngine::kExistenceTests);

    // Sets results[i] to the test of paths[i] (TestRegularFile). An empty path is not tested
    // (Missing). Blocks until all are tested; calls from several threads take turns.
    //
    // A folder that holds many of the paths of one call is read once (one listing instead of a
    // lookup per file, kept for the pool's life): a name listed there as a regular file exists.
    // Every other path, and every name that is not listed so (missing, a link, a file system that
    // does not tell the kind, a name in another letter case on a share that ignores it), is tested
    // by itself, and so is every path of a folder that could not be read: a listing never makes a
    // file missing, and a failed test keeps its own error.
    void test(const QStringList& paths, std::vector<FileTest>& results);

    int threadCount() const { return engine_.callsInFlight(); }
    // Folders read as a whole so far, and paths tested one by one (for tests and benchmarks).
    qsizetype foldersListed() const { return listings_.size(); }
    qint64 pathsTestedSingly() const { return testedSingly_; }

    // The names of a folder's regular files: one buffer, and its views into it in sorted order (a
    // string each would cost an allocation per file, to make and to free; a hash set one hash per
    // file, to make and to look up).
    struct FolderListing
    {
        QByteArray names;
        std::vector<QByteArrayView> index;
    };

private:
    FsEngine engine_;
    std::mutex callMutex_;
    // Per folder (encoded, with its trailing "/"): its listing; null when the folder could not be
    // read as a whole.
    QHash<QByteArray, std::shared_ptr<const FolderListing>> listings_;
    qint64 testedSingly_ = 0;
};

// Reading a link's file through the current mapping (CurrentPathMap()), for the grids, the viewer,
// opening and renaming. The roots are checked at most once every few seconds (the grids ask for
// every painted cell); a change of the mapping checks them afresh.

// The state of a link's file: the stored folder followed by the file name. A Linux path is tested
// as stored, then trimmed of surrounding blanks (as the link lists accept it); a Windows-form path
// by the name Windows gives it (LinkTestName). why gets the German reason for a link that is not
// tested or whose test failed ("Nicht geprüft: /mnt/k/ nicht erreichbar", "Nicht geprüft: /mnt/k/:
// Ein-/Ausgabefehler"), and for a name that Windows does not allow ("Name unter Windows nicht
// zulässig"); it is cleared otherwise. A name that Windows does not allow gives Missing (the link
// is invalid) without any file-system call; a failed test gives Failed, never Missing.
LinkState StoredLinkState(const QString& folder, const QString& fileName, QString* why = nullptr);
// The local file a link names: for a Linux path folder + file name mapped, or that path trimmed of
// surrounding blanks when only the trimmed one exists (the mapped path as stored when neither
// exists); for a Windows-form path the mapped LinkTestName.
QString LocalLinkPath(const QString& folder, const QString& fileName);
// Forgets the checked roots (a new scan of a list, a changed mapping).
void ForgetCheckedRoots();
