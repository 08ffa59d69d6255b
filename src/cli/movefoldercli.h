// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QTextStream;

// A moved folder from the command line, for administrators:
//
//   kvdokman /K:<ini without .INI> --move-folder OLD --to NEW [--path-map STORED=LOCAL ...]
//            [--dry-run] [--only-existing]
//   kvdokman /K:<ini without .INI> --move-folder OLD=NEW ...
//
// points every link whose stored folder is OLD or lies under it at NEW (movefolder.h says how),
// without any window and without a login, and prints the counts. The form OLD=NEW is taken only
// when exactly one "=" in it is followed by an absolute folder; otherwise it is refused as
// ambiguous (use --to). NEW must be an absolute Windows or Linux folder. "--path-map" (repeatable,
// as for the report) adds path pairs to the workstation's: the file tests and a Linux NEW for
// Windows-form links go through them. "--dry-run" prints the counts and the distinct folders that
// would change and writes nothing; "--only-existing" changes only the links whose file exists at
// the new place. The changes are written to the journal "<INI name>.verschoben.journal" beside the
// INI file (its path is printed when a journal was written). Progress goes to standard error for a
// long change.
//
//   kvdokman /K:<ini without .INI> --undo-move-folder
//
// takes back the last change of that journal that has not been taken back. Exit code 0: done; 2: an
// error (the message on standard error).

// True when the arguments (without the program name) ask for the moved-folder command.
bool IsMoveFolderCommand(const QStringList& arguments);
// Runs it and returns the exit code. Creates a QCoreApplication when none exists. out and err
// default to standard output and standard error.
int runMoveFolderCommand(const QStringList& arguments, QTextStream* out = nullptr,
                         QTextStream* err = nullptr);
// The journal of the command line: beside the INI file.
QString MoveFolderCommandJournal(const QString& iniFilePath);
