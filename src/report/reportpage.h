// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scan/htmlwriter.h"
#include "scan/linkscan.h"

#include <QWidget>
#include <memory>

struct AppContext;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QAction;
class QToolButton;
class QHBoxLayout;
class ReportViewer;

// The invalid-link report page: scans all article links and invoice document links, shows every
// link whose file is missing in the report viewer, carries out the actions of its rows and prints
// the report through the print preview.
class ReportPage : public QWidget
{
    Q_OBJECT
public:
    // buttonBar: the main window's button bar of the page; the page's buttons and options go into
    // it (before its closing stretch). Without one the page shows a bar of its own.
    ReportPage(AppContext& ctx, QWidget* parent = nullptr, QHBoxLayout* buttonBar = nullptr);
    ~ReportPage() override;

    // Reads / writes this page's keys of the per-user settings (AppContext::settings).
    void loadSettings();
    void storeSettings();
    // Called by the main window each time the page is shown: scans when Auto-Refresh is ticked.
    void pageEntered();
    // Closes the page's data queries (main window closing).
    void closeQueries();

    // The page buffer of the last scan (the lines of the page, as written).
    const PageBuffer& pageBuffer() const { return Memo1; }
    const ReportScanResult& lastScanResult() const { return lastResult_; }
    // The printer the preview lays out for and prints on (created on first use).
    QPrinter& printer();
    // The page's commands for the main window's menu: refresh (F5) and print (Strg+P).
    QList<QAction*> pageCommands() const { return commands_; }
    // For the benchmark: where the next scans spend their time.
    void setScanTimings(ReportScanTimings* timings) { timings_ = timings; }

    QLabel* Label5;
    QPushButton* btnUngueltigeVerknRefresh;
    QPushButton* btnUngueltigeVerknDruck;
    // "Arbeitsliste": the commands that work on the whole list, in one menu.
    QToolButton* btnArbeitsliste;
    QAction* actOrdnerVerschoben;
    QAction* actAlsCsv;
    QAction* actVorschlaegeSuchen;
    QCheckBox* chkArtUngueltVerknAutoRefesh;
    QCheckBox* chkAutoKorrLT;
    ReportViewer* HTMLViewer1;

public slots:
    // The scan ("Liste aktualisieren").
    void btnUngueltigeVerknRefreshClick();
    // The print preview ("Drucken").
    void btnUngueltigeVerknDruckClick();
    // An anchor of the report: "#VerknNeu(...)" points the link at another file, "#VerknLoe(...)"
    // deletes it; with Auto-Refresh the report is scanned again at the same scroll position.
    void HTMLViewer1HotSpotClick(const QString& target, bool* handled);
    // "Ordner verschoben…": points the links of a moved folder at the new one (or takes the last
    // such change back); the page is scanned again after a change.
    void btnOrdnerVerschobenClick();
    // The same with the old folder given (the folder of a row of the report).
    void openMovedFolder(const QString& oldFolder);
    // The stored folder of the listed link shown in the report's table row at a viewport point of
    // the viewer; empty for a header row or no row.
    QString listedFolderAt(const QPoint& viewportPos) const;
    // "Als CSV speichern…": the links of the last scan (listed, corrected and not tested) as a CSV
    // file for spreadsheet programs.
    void btnAlsCsvClick();

private:
    QList<QAction*> commands_;
    void refreshAfterAction();
    void addWorkListButton(QBoxLayout* buttonBar);
    void showContextMenu(const QPoint& viewportPos, const QPoint& globalPos);

    AppContext& ctx_;
    PageBuffer Memo1;
    ReportScanResult lastResult_;
    bool scanned_ = false;
    ReportScanTimings* timings_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
};
