// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/console.h"

#include <QStringList>

class QTextStream;
struct Config;

// The invalid-link report from the command line, for administrators:
//
//   kvdokman /K:<ini without .INI> --report FILE [--csv FILE] [--auto-correct] [--path-map STORED=LOCAL ...]
//
// runs the report's scan without any window and without a login, writes the page (the lines of the
// report page's buffer, UTF-8, each ending with CR LF) to FILE and prints one summary line. "--csv"
// (beside "--report" or instead of it) writes the listed, corrected and untested links as CSV. Exit
// code 0: no invalid link; 1: invalid links listed (a missing file, a name that Windows does not
// allow); 3: links that could not be checked (a root that cannot be reached at the start or at the
// end of the scan, a Windows path without a pair, a file test that failed with another error than
// "no such file"; wins over 1); 2: an error (the message on standard error, wins over all), among
// them "--report" and "--csv" naming the same file. "--auto-correct" applies the "P-" correction as the
// report page's "Auto-Korr. LT" does; "--path-map" (repeatable) adds path pairs to the workstation's for this
// run.

// True when the arguments (without the program name) ask for the command-line report.
bool IsReportCommand(const QStringList& arguments);
// Runs it and returns the exit code. Creates a QCoreApplication when none exists. out and err
// default to standard output and standard error.
int runReportCommand(const QStringList& arguments, QTextStream* out = nullptr, QTextStream* err = nullptr);
