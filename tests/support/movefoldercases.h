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
