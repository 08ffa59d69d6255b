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

// Program entry: sets the application title, creates the main window (first start-up phase), runs
// the second start-up phase and, unless the start-up ended the program, the event loop.
int runApplication(int argc, char* argv[]);
