// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scan/linkscan.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

struct AppContext;
class QThread;

// Suggestions for links whose file is missing: files of the same name somewhere under a set of
// folders (the mapped local folders, or a folder the user picks). One walk of the folders; each
// file name is looked up in a hash of the wanted names. The search touches only the file system and
// runs on a thread of its own; the relink writes on the window's thread, only the row listed and
// only while it still holds the values it was listed with.

// A listed article link whose file is missing, with its values exactly as read.
struct MissingLink
{
    QString artnr;
    int lfdnr = 0;
    QString folder;   // PFADNAME as stored
    QString fileName; // DATEINAME as stored
    bool folderIsNull = false;
    bool fileNameIsNull = false;
    // What is known about the file the link named: narrows a name found more than once.
    qint64 size = -1;   // -1: unknown
    QDateTime modified; // invalid: unknown
};

struct SuggestionCandidate
{
    QString path; // local full path
    qint64 size = -1;
    QDateTime modified;
    bool caseDiffers = false; // the name differs from the wanted one in letter case only
};

// Candidates of one link: those of exactly the wanted name; only when there is none, those whose
// name differs in letter case only. Names compare in one Unicode form (NFC): a name a Mac client
// wrote decomposed ("a" + combining diaeresis) is the same name as the composed "ä" of a link. Narrowed by a
// known size, then by a known time of last change, when that leaves at least one; sorted by path.
struct LinkSuggestions
{
    QList<SuggestionCandidate> candidates;
    int more = 0; // candidates beyond the kept ones (a very common name)
};

struct SuggestionResult
{
    QList<LinkSuggestions> links; // by the index of the link
    bool cancelled = false;
    qint64 files = 0;
    qint64 folders = 0;
    QStringList unreadable; // folders that could not be read (at most a few named)
    int unreadableCount = 0;
};

// The name a link looks for: the file name without the blanks and control characters at its end
// (the existence test ignores them) and without a folder part written into it.
QString WantedFileName(const QString& storedFileName);

// The folders to walk: each given folder once, none inside another given one, each existing.
QStringList SuggestionRoots(const QStringList& folders);
// The local folders of the path mapping (the default folders to search).
QStringList MappedSuggestionRoots(const PathMap& map);

// The progress of a running search; read from any thread.
struct SuggestionProgress
{
    std::atomic<qint64> files{0};
    std::atomic<qint64> folders{0};
    std::atomic<bool> cancel{false};
};

// The search itself, on the calling thread; roots as SuggestionRoots() makes them. Ends early
// (result.cancelled) once progress->cancel is set. At most maxCandidates are kept per link.
SuggestionResult FindSuggestions(const QList<MissingLink>& links, const QStringList& roots,
                                 SuggestionProgress* progress = nullptr, int maxCandidates = 100);

// The search on a thread of its own. finished() is emitted on the owner's thread; the result is
// then ready. Destroying the object cancels a running search and waits for its end.
class SuggestionSearch : public QObject
{
    Q_OBJECT
public:
    explicit SuggestionSearch(QObject* parent = nullptr);
    ~SuggestionSearch() override;

    // Starts a search (false while one is running).
    bool start(const QList<MissingLink>& links, const QStringList& roots);
    void cancel();
    bool isRunning() const;
    qint64 filesSeen() const { return progress_ ? progress_->files.load(std::memory_order_relaxed) : 0; }
    qint64 foldersSeen() const { return progress_ ? progress_->folders.load(std::memory_order_relaxed) : 0; }
    // The last finished search's result.
    const SuggestionResult& result() const { return result_; }

signals:
    void finished();

private:
    void threadDone();

    std::shared_ptr<SuggestionProgress> progress_;
    std::shared_ptr<SuggestionResult> pending_;
    SuggestionResult result_;
    QThread* thread_ = nullptr;
};

// The listed article links of the last scan (the rows with actions) whose file is still missing,
// read anew from ~MARTBILD with their values exactly as stored, in the order of their keys. A
// failing statement has been reported and ends with AbortSignal.
QList<MissingLink> ListedMissingLinks(AppContext& ctx, const ReportScanResult& scan,
                                      const PathMap& map = CurrentPathMap());

// Points the link at the file (a local full path; stored in its stored form through the path
// mapping): only while the row still holds the folder and name it was listed with, compared exactly.
// Returns true when the row was written. A file that no longer exists, a name too long for its column
// and a row changed or deleted at another workplace are told in a message and nothing is written.
// A failing statement has been reported and ends with AbortSignal.
bool ApplySuggestion(AppContext& ctx, const MissingLink& link, const QString& file);
