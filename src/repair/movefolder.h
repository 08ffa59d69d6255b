// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "linkrows/linkwrite.h"
#include "util/pathmap.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>

struct AppContext;

// A moved folder: every link whose stored folder is the old folder or lies under it is pointed at
// the new one (new folder + the rest of the stored folder). The article links (~MARTBILD.PFADNAME),
// the contact documents and the incoming invoices' documents (~DOKUMENT.D_PFAD, the invoices' rows
// are those with D_BEZUG_EINGERCHNR > 0) are changed, each by its keys and only while it still holds
// the folder and the file name it was read with. Every change is written to a journal first (and
// synced to the disk), so that the last change can be taken back exactly, also after the program
// was killed in the middle of it.
//
// Folder rules:
// - A stored folder moves when it equals the old folder or continues with a separator after it
//   (whole folder steps: "K:\Zeich" does not reach "K:\Zeichnungen\"); the old folder means the same
//   with or without its last separator. Letter case counts, also on a database that compares
//   without it. For a Windows-form old folder "\" and "/" both separate; for another one "/" only.
// - The new folder must be an absolute Windows folder ("K:\...", "\\srv\share...") or Linux folder
//   ("/..."). A folder of this workstation given for Windows-form links is turned into its stored
//   form through the path mapping ("/mnt/k/Plaene/" -> "K:\Plaene\"); when no pair maps it, the
//   change is refused (Windows workplaces could not open the result).
// - The rest of each folder follows the new folder's separator, so a folder never mixes "\" and "/".

enum class MovedLinkKind { Article, Contact, Invoice };

// What a test of the file at the new place found.
enum class MovedFileState {
    Exists,   // a regular file
    Missing,  // "no such file" or "not a directory"
    Unchecked // any other error, or a Windows path that no pair maps: not known
};

// One link row whose stored folder is under the old folder, with its values exactly as stored.
struct MovedLink
{
    MovedLinkKind kind = MovedLinkKind::Article;
    QString artnr; // article links
    int lfdnr = 0;
    qint64 id = 0;    // documents
    qint64 rowid = 0; // SQLite: the row's number in its table (0 elsewhere)
    QString folder;
    QString fileName;
    bool fileNameNull = false; // the file name column is NULL
    QString newFolder;
    MovedFileState fileState = MovedFileState::Missing;
    bool tooLong = false; // newFolder does not fit its column
    bool fileExists() const { return fileState == MovedFileState::Exists; }
};

struct MovedFolderCounts
{
    int links[3] = {0, 0, 0};     // by MovedLinkKind
    int existing[3] = {0, 0, 0};  // of them, those that would then name an existing file
    int unchecked[3] = {0, 0, 0}; // of them, those whose file could not be tested
    int total() const { return links[0] + links[1] + links[2]; }
    int totalExisting() const { return existing[0] + existing[1] + existing[2]; }
    int totalUnchecked() const { return unchecked[0] + unchecked[1] + unchecked[2]; }
};

// One distinct stored folder that the change reaches.
struct MovedFolderEntry
{
    QString folder;
    QString newFolder;
    int links = 0;
};

struct MovedFolderPlan
{
    QString oldFolder;       // as given
    QString newFolder;       // as given
    QString storedNewFolder; // the new folder as it is stored (through the path mapping)
    QString problem;         // German; not empty: the pair cannot be used and nothing was read
    QList<MovedLink> links;
    // Why files could not be tested, with counts ("keine Zuordnung für Q:\", ...).
    QMap<QString, int> uncheckedReasons;
    MovedFolderCounts counts() const;
    // The distinct stored folders that change, in the order of their text, with their new value.
    QList<MovedFolderEntry> folders() const;
};

struct MovedFolderResult
{
    int changed = 0;    // rows written
    int tooLong = 0;    // refused: the new folder does not fit the column
    int unchecked = 0;  // left alone by "only existing files": their file could not be tested
    int gone = 0;       // rows that no longer held the folder and file name they were read with
    int notWritten = 0; // undo: rows that still held their old folder (never changed, or reset before)
    int noFileName = 0; // undo: rows of an older journal without their file name, left alone
    int unreadable = 0; // undo: lines of the change in the journal that could not be read
    bool journalWritten = false;
};

// Reports the rows written so far (after each committed part) of all rows to write.
using MovedFolderProgress = std::function<void(qint64 done, qint64 total)>;

// True for an absolute Windows folder ("K:\", "K:/", "\\srv\share") or Linux folder ("/...").
bool IsAbsoluteFolder(const QString& folder);
// The new folder as it is stored for links under oldFolder: a folder of this workstation given for
// Windows-form links in its stored form (through map); a Windows-form new folder with one kind of
// separator. Empty with *problem (German) when the pair cannot be used: an empty old folder, a new
// folder that is not absolute, the same folder, a Linux folder for Windows-form links that no pair
// maps.
QString MovedFolderStoredTarget(const QString& oldFolder, const QString& newFolder, const PathMap& map,
                                QString* problem);
// The German refusal of an old / new folder pair (empty when it can be used).
QString MovedFolderProblem(const QString& oldFolder, const QString& newFolder,
                           const PathMap& map = CurrentPathMap());
// The new folder as a folder dialog gives it: its stored form for Windows-form old folders when a
// pair maps it, ending with a separator when the old one does.
QString MovedFolderTarget(const QString& oldFolder, const QString& chosenFolder,
                          const PathMap& map = CurrentPathMap());
// The new value of a stored folder under oldFolder (storedNew from MovedFolderStoredTarget); false
// when the folder is not under oldFolder.
bool MovedFolderRewrite(const QString& folder, const QString& oldFolder, const QString& storedNew,
                        QString* newFolder);
// Splits "OLD=NEW" at the one "=" after which an absolute folder follows ("K:\a=b\=K:\neu\" is
// "K:\a=b\" and "K:\neu\"). False with *problem (German) when no "=" or more than one could be meant.
bool SplitMovedFolderPair(const QString& pair, QString* oldFolder, QString* newFolder, QString* problem);

// Reads every link whose stored folder is under oldFolder (see above) and tests whether its file
// exists at the new place, through map. The reading ends before anything else runs on the
// connection. A pair that cannot be used gives a plan with its problem and no links. A failing
// statement has been reported and ends with AbortSignal.
MovedFolderPlan PlanMovedFolder(AppContext& ctx, const QString& oldFolder, const QString& newFolder,
                                const PathMap& map = CurrentPathMap());

// The preview's text (German, lines joined with "\n"): the counts, and the files that could not be
// tested.
QString MovedFolderCountsText(const MovedFolderPlan& plan);
// The distinct stored folders that change with their counts, one "  OLD -> NEW (n)" line each;
// after maxLines lines one line says how many more there are (0: all).
QString MovedFolderListText(const MovedFolderPlan& plan, int maxLines = 0);
QString MovedFolderResultText(const MovedFolderResult& result);
QString MovedFolderUndoText(const MovedFolderResult& result);

// Writes the plan's changes (with onlyExisting only the rows whose file would then exist) into the
// journal file, syncs it, and then into the database in transactions of a few hundred rows, each row
// by its keys while it still holds its folder and file name. Returns false, with nothing written
// into the database, when the plan has a problem or the journal cannot be written (*error says
// why). A failing statement has been reported and ends with AbortSignal: *result then holds the
// committed rows, and the part that was being written is rolled back (every row is in the journal).
bool ApplyMovedFolder(AppContext& ctx, const MovedFolderPlan& plan, bool onlyExisting,
                      const QString& journalFile, MovedFolderResult* result, QString* error,
                      const MovedFolderProgress& progress = {});

// Whether the journal holds a change that has not been taken back; *description names it.
bool HasMovedFolderUndo(const QString& journalFile, QString* description = nullptr);
// Takes back the journal's last change that has not been taken back: every row that still holds the
// key, the file name and the folder the change wrote gets its old folder again (result->changed).
// Rows that hold their old folder already are counted in result->notWritten, rows changed or deleted
// meanwhile in result->gone; rows of a journal written without file names (an older version) are
// left alone and counted in result->noFileName; lines of the change that cannot be read are counted
// in result->unreadable. The journal then notes that the change was taken back. False with *error
// when there is nothing to take back or the journal cannot be read or written. Written in
// transactions like ApplyMovedFolder.
bool UndoMovedFolder(AppContext& ctx, const QString& journalFile, MovedFolderResult* result, QString* error,
                     const MovedFolderProgress& progress = {});

// The journal of a user: beside the settings file, "<short name>.verschoben.journal".
QString MovedFolderJournalFile(const QString& settingsFileName, const QString& shortName);

// For tests: called after each statement of a write with the rows sent so far; it may throw to
// stand for a program killed at that moment (the open transaction is then rolled back).
void SetMovedFolderStatementHook(std::function<void(qint64 rowsSent)> hook);
// For tests: rows per transaction (0: the program's own number).
void SetMovedFolderTransactionRows(int rows);
