// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "util/messages.h"

#include <QStringList>

#include <functional>

class QTextStream;
struct Config;

// What every command without windows shares: its messages on the console, its two streams, the
// configuration it reads, and the check that two file names on its command line differ.

// True when the two names name the same file: the same absolute path, the same file (device and
// inode) when both exist, else the same name in the same (canonical) folder.
bool SameFileName(const QString& a, const QString& b);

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
// Runs a command without windows: run(out, err) with a QCoreApplication when none exists, on the given
// streams (standard output and standard error when null). Returns run's exit code.
int RunConsoleCommand(const std::function<int(QTextStream& out, QTextStream& err)>& run, QTextStream* out,
                      QTextStream* err);

// The configuration of a command without windows: the INI file named by /K among the program's own
// switches (or KORVAN.INI beside the program file, else the one the user chose at a first start of
// the windows), read as at start. A missing INI file or an
// unknown database type is reported on the console; the result is then false (exit code 2).
bool ReadHeadlessConfig(const QStringList& programSwitches, Config& config, ConsoleMessages& console);
