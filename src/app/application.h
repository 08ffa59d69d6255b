// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

// The application object: discards an abort signal that no handler caught (the failure behind it
// has been reported already), so that it never ends the program.
class KvApplication : public QApplication
{
    Q_OBJECT
public:
    KvApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The windows of their own that the main window opens (file manager, help window), as the program
// registers them before it creates the main window.
void RegisterProgramWindows();

class TFrmMain;
// The main window's connections to those windows: the document viewer, and the drops onto the link
// grids (from the file manager and from the desktop).
void ConnectProgramWindows(TFrmMain& window);
// German number and date formats where the system names no locale of its own, and Qt's own texts
// in German, as the program sets them up.
void UseGermanFormatsWithoutSystemLocale();
void InstallGermanQtTexts(QApplication& app);

class QTextStream;
// The usage of the command line in German, as "--help" prints it: built from one table of the
// switches (the program window's, those of the commands without windows, --help and --version).
QString UsageText();
// The switches that end the program before anything starts: "--help" (the usage on out, exit code
// 0), "--version" (the version on out, 0), and, for a start of the program window, a switch
// beginning with "-" that neither the program nor Qt knows, or one that belongs only to a command
// without windows (a message and the usage on err, 2). Arguments beginning with "/" keep their
// rule: /K, /U and /P are read, others are ignored. The commands without windows ("--report",
// "--csv", "--move-folder", "--undo-move-folder") read and check their switches themselves.
// Returns -1 when the program is to go on.
int CheckCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err);

// Program entry: sets the application title, creates the main window (first start-up phase), runs
// the second start-up phase and, unless the start-up ended the program, the event loop.
int runApplication(int argc, char* argv[]);
