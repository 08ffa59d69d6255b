// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Window position, size and state per desktop user, in QSettings of the organisation and
// application "KvDokMan", one group per window ("FrmMain", "DateiManager").
// Restore returns false when nothing was stored yet (the window keeps its own placement). A restored
// placement is fitted into the screen (FitWindowToScreen): a placement stored on a larger screen,
// at another scale or on a screen that is gone never puts the title bar out of reach.
bool RestoreWindowPlacement(QWidget* window, const QString& group);
void SaveWindowPlacement(const QWidget* window, const QString& group);

// The place of a window frame that has to fit into the available area of a screen: at most as large
// as the area (but not below minimum), moved inside it; a frame that cannot fit (its minimum is
// larger) keeps its top-left corner, with the title bar, in the area. An empty area changes nothing.
QRect FitFrameIntoArea(const QRect& frame, const QRect& area, const QSize& minimum = QSize());

// Fits a top-level window, with its frame where the window system has told it, into the available
// area of the screen it is on (the screen under its centre, else its own screen, else the primary
// one). Maximised, full-screen and minimised windows are left to the window system.
void FitWindowToScreen(QWidget* window);

// Fits every top-level window and dialog of the application into its screen whenever it is shown
// by the program (not popups, menus or tool tips). Installing it again changes nothing.
void InstallWindowFitting();
