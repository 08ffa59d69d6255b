// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "db/linkwrite.h"

#include <QList>
#include <QString>

struct AppContext;

// A moved folder: every link whose stored folder begins with an old folder is pointed at the new
// one (new folder + the rest of the stored folder). The article links (~MARTBILD.PFADNAME), the
// contact documents and the incoming invoices' documents (~DOKUMENT.D_PFAD, the invoices' rows are
// those with D_BEZUG_EINGERCHNR > 0) are changed, each by its keys and only while it still holds
// the folder it was read with. Every change is written to a journal first, so that the last change
// can be taken back exactly.

enum class MovedLinkKind { Article, Contact, Invoice };

// One link row that begins with the old folder, with its values exactly as stored.
struct MovedLink
{
    MovedLinkKind kind = MovedLinkKind::Article;
    QString artnr; // article links
    int lfdnr = 0;
    qint64 id = 0; // documents
    QString folder;
    QString fileName;
    QString newFolder;
    bool fileExists = false; // newFolder + fileName names an existing file
    bool tooLong = false;    // newFolder does not fit its column
};

struct MovedFolderCounts
{
    int links[3] = {0, 0, 0};    // by MovedLinkKind
    int existing[3] = {0, 0, 0}; // of them, those that would then name an existing file
    int total() const { return links[0] + links[1] + links[2]; }
    int totalExisting() const { return existing[0] + existing[1] + existing[2]; }
};

struct MovedFolderPlan
{
    QString oldFolder;
    QString newFolder;
    QList<MovedLink> links;
    MovedFolderCounts counts() const;
};

struct MovedFolderResult
{
    int changed = 0; // rows written
    int tooLong = 0; // refused: the new folder does not fit the column
    int gone = 0;    // rows that no longer held the folder they were read with
};

// The German refusal of an old / new folder pair (empty when it can be used): the old folder must
// not be empty, and the new one must differ from it.
QString MovedFolderProblem(const QString& oldFolder, const QString& newFolder);
// The new folder as a folder dialog gives it, ending with a separator when the old one does.
QString MovedFolderTarget(const QString& oldFolder, const QString& chosenFolder);

// Reads every link whose stored folder begins with oldFolder (exactly, letter case counting) and
// tests whether newFolder + rest + file name exists. The reading ends before anything else runs on
// the connection. A failing statement has been reported and ends with AbortSignal.
MovedFolderPlan PlanMovedFolder(AppContext& ctx, const QString& oldFolder, const QString& newFolder);

// The preview's text (German, two lines joined with "\n").
QString MovedFolderCountsText(const MovedFolderPlan& plan);
QString MovedFolderResultText(const MovedFolderResult& result);
QString MovedFolderUndoText(const MovedFolderResult& result);

// Writes the plan's changes (with onlyExisting only the rows whose file would then exist) into the
// journal file and then into the database. Returns false, with nothing written into the database,
// when the journal cannot be written (*error says why). A failing statement has been reported and
// ends with AbortSignal; the rows written until then are in the journal.
bool ApplyMovedFolder(AppContext& ctx, const MovedFolderPlan& plan, bool onlyExisting,
                      const QString& journalFile, MovedFolderResult* result, QString* error);

// Whether the journal holds a change that has not been taken back; *description names it.
bool HasMovedFolderUndo(const QString& journalFile, QString* description = nullptr);
// Takes back the journal's last change that has not been taken back: every row that still holds
// the value the change wrote gets its old value again (result->changed); the others are counted in
// result->gone. The journal then notes that the change was taken back. False with *error when there
// is nothing to take back or the journal cannot be read or written.
bool UndoMovedFolder(AppContext& ctx, const QString& journalFile, MovedFolderResult* result, QString* error);

// The journal of a user: beside the settings file, "<short name>.verschoben.journal".
QString MovedFolderJournalFile(const QString& settingsFileName, const QString& shortName);
