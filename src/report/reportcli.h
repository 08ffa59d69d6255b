// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "util/messages.h"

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

// True when the two names name the same file: the same absolute path, the same file (device and
// inode) when both exist, else the same name in the same (canonical) folder.
bool SameFileName(const QString& a, const QString& b);
// True when the arguments (without the program name) ask for the command-line report.
bool IsReportCommand(const QStringList& arguments);
// Runs it and returns the exit code. Creates a QCoreApplication when none exists. out and err
// default to standard output and standard error.
int runReportCommand(const QStringList& arguments, QTextStream* out = nullptr, QTextStream* err = nullptr);

// Messages without windows: every message goes to standard error (or the given stream); questions
// are answered No / Cancel and not written (no one can answer them), dialogs are rejected, nothing is
// opened or started.
class ConsoleMessages : public Messages
{
public:
    explicit ConsoleMessages(QTextStream* err = nullptr) : err_(err) {}
    Answer show(Kind kind, const QString& text, Buttons buttons, const QString& caption) override;
    void playSound(Sound) override {}
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int execDialog(QDialog& dialog) override;
    bool openUrl(const QUrl&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    void setCursor(Cursor) override {}

    // Writes one message line (line breaks inside become spaces).
    void write(const QString& text);

protected:
    // The answer given without asking: No for questions, Cancel for OK/Cancel, else OK.
    static Answer answerOf(Kind kind, Buttons buttons, const QString& caption);

private:
    QTextStream* err_;
};

// Installs a messages implementation for its lifetime and puts the previous one back.
class MessagesScope
{
public:
    explicit MessagesScope(Messages* m) : previous_(&Messages::instance()) { Messages::setInstance(m); }
    ~MessagesScope() { Messages::setInstance(previous_); }
    MessagesScope(const MessagesScope&) = delete;
    MessagesScope& operator=(const MessagesScope&) = delete;

private:
    Messages* previous_;
};

// The program's standard output and standard error for the commands without windows.
QTextStream& StandardOutputStream();
QTextStream& StandardErrorStream();

// The configuration of a command without windows: the INI file named by /K among the program's own
// switches (or KORVAN.INI beside the program file), read as at start. A missing INI file or an
// unknown database type is reported on the console; the result is then false (exit code 2).
bool ReadHeadlessConfig(const QStringList& programSwitches, Config& config, ConsoleMessages& console);
