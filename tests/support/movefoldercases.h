// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "linkintegrity.h"

#include <QString>

// A moved folder on whatever database the environment's connection holds (SQLite or the MariaDB
// test server). QVERIFY/QCOMPARE inside.

// Hostile keys and folders ("~" after trigger words, "'", umlauts, a newline) under an old folder,
// rows whose folder differs only in letter case, article links, contact and invoice documents:
// the preview's counts, apply to the existing files, apply to all, and undo twice restoring every
// value exactly.
void RunMoveFolderPreviewApplyUndo(LinkIntegrityEnv& env);
// Rows changed at another workplace between preview and apply, and between apply and undo, are
// left alone and counted.
void RunMoveFolderChangedMeanwhile(LinkIntegrityEnv& env);
// A new folder one over the column's length is refused for that row; at the length it is written.
void RunMoveFolderLengths(LinkIntegrityEnv& env);
// The command line (iniSwitch is "/K:..." for a KORVAN.INI of the same database): --dry-run writes
// nothing, --only-existing and the full change write what they print, bad arguments give exit 2.
void RunMoveFolderCommand(LinkIntegrityEnv& env, const QString& iniSwitch, const QString& iniFolder);

// The table of moved-folder cases (columns for a _data() function): the link rows, the old and the
// new folder, path pairs, and the rows expected to change with their new folders (or the start of
// the refusal). RunMoveFolderCase compares the whole table after the change (exactly the intended
// rows changed) and after its undo (everything as before).
void AddMoveFolderCaseRows();
void RunMoveFolderCase(LinkIntegrityEnv& env);
// "Only existing files" and the preview's count test the files through a path pair over a real
// folder; a file test that fails otherwise than "no such file" is neither existing nor missing.
void RunMoveFolderOnlyExistingThroughMap(LinkIntegrityEnv& env);
// A link deleted and linked anew under the same key after the change stays where it is on undo.
void RunMoveFolderUndoRelinked(LinkIntegrityEnv& env);
// A journal line that cannot be read, and a journal of an older version without file names: the
// undo counts and says them and leaves their rows alone.
void RunMoveFolderJournalDamaged(LinkIntegrityEnv& env);
// A journal spelled otherwise (keys in any order, escaped characters, blanks, values of other
// kinds) is read as JSON reads it; a line that is no JSON counts as unreadable.
void RunMoveFolderJournalSpellings(LinkIntegrityEnv& env);
// A change that ends in the middle (as if the program were killed after some transactions): the
// committed rows are counted, the rest is not written; one undo restores every row and counts the
// unwritten ones apart. Progress is reported after each transaction.
void RunMoveFolderKilledMidway(LinkIntegrityEnv& env);
// A row that comes under the old folder after the preview, among the rows to change: it is not
// written (it is in no journal), the others are.
void RunMoveFolderJoinedMeanwhile(LinkIntegrityEnv& env);
