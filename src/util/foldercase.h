// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether a folder ignores letter case. A Windows share mounted here (a kernel or FUSE SMB client)
// finds "PLAN.PDF" when asked for "plan.pdf"; a Linux disk does not ("case.pdf" and "Case.pdf" are
// two files). The only sure test is to ask the folder itself: one of its names with every letter
// in the other case is looked up, and the folder ignores case when that finds the same file (same
// device and inode), or finds a file under a spelling the folder does not list (a FUSE client such
// as smbnetfs numbers inodes by the name asked for). A folder without a name that has letters is tested
// through its own name in its parent, where that lies on the same file system. A folder that cannot be read,
// or that gives no name to test, counts as telling case apart (nothing is taken as one file that might be
// two).
//
// Each call probes anew (one folder listing up to the first usable name, two lookups): callers
// probe once per operation, not once per file.
bool FolderIgnoresCase(const QString& localFolder);

// The name with the case of every letter turned ("Plan.pdf" -> "pLAN.PDF"); unchanged when it has
// no letter with two cases.
QString WithOtherCase(const QString& name);

// True when both local paths name one existing file (same device and inode).
bool SameExistingFile(const QString& a, const QString& b);
// For a folder that ignores case (FolderIgnoresCase): true when two spellings of one path, differing
// only in case, find one file there. Same device and inode, or, where the inodes follow the name
// asked for (smbnetfs), a file of the same kind, size and modification time on that file system.
bool SameFileInCaseBlindFolder(const QString& a, const QString& b);
