// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/reportpage.h"

#include "db/query.h"
#include "htmlview/reportviewer.h"
#include "links/articlelinks.h"
#include "printing/previewform.h"
#include "repair/dlgvorschlaege.h"
#include "repair/movefolderdialog.h"
#include "session/appcontext.h"
#include "util/messages.h"
#include "util/oserror.h"
#include "util/pathmap.h"
#include "widgets/pagecommands.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

ReportPage::ReportPage(AppContext& ctx, QWidget* parent, QHBoxLayout* buttonBar)
    : QWidget(parent), ctx_(ctx), Memo1{QStringLiteral("Memo für die HTML-Erzeugung")}
{
    setObjectName(QStringLiteral("ReportPage"));
    btnUngueltigeVerknRefresh = new QPushButton(QStringLiteral("Liste aktualisieren"), this);
    btnUngueltigeVerknRefresh->setObjectName(QStringLiteral("btnUngueltigeVerknRefresh"));
    btnUngueltigeVerknDruck = new QPushButton(QStringLiteral("Drucken"), this);
    btnUngueltigeVerknDruck->setObjectName(QStringLiteral("btnUngueltigeVerknDruck"));
    Label5 = new QLabel(QStringLiteral("Ungültige Verknüpfungen"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont title(QStringLiteral("Arial"));
    title.setBold(true);
    // The title is bold Arial, 15 percent larger than the label's default size.
    title.setPointSizeF(Label5->font().pointSizeF() * 1.15);
    Label5->setFont(title);
    chkArtUngueltVerknAutoRefesh = new QCheckBox(QStringLiteral("Auto-Refresh"), this);
    chkArtUngueltVerknAutoRefesh->setObjectName(QStringLiteral("chkArtUngueltVerknAutoRefesh"));
    chkAutoKorrLT = new QCheckBox(QStringLiteral("Auto-Korr. LT"), this);
    chkAutoKorrLT->setObjectName(QStringLiteral("chkAutoKorrLT"));
    HTMLViewer1 = new ReportViewer(this);

    // The controls go into the page's button bar of the main window when there is one (after its
    // back button), else into a bar of their own.
    QHBoxLayout* bar = buttonBar;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (bar) {
        // Before the bar's closing stretch.
        int at = qMax(0, bar->count() - 1);
        for (QWidget* w :
             std::initializer_list<QWidget*>{btnUngueltigeVerknRefresh, btnUngueltigeVerknDruck, Label5,
                                             chkArtUngueltVerknAutoRefesh, chkAutoKorrLT}) {
            // The widgets are reparented to the bar's widget so they are shown within it.
            w->setParent(bar->parentWidget());
            if (w == Label5)
                bar->insertSpacing(at++, 12);
            bar->insertWidget(at++, w);
        }
    } else {
        auto* own = new QHBoxLayout;
        own->setContentsMargins(4, 2, 4, 2);
        own->addWidget(btnUngueltigeVerknRefresh);
        own->addWidget(btnUngueltigeVerknDruck);
        own->addSpacing(12);
        own->addWidget(Label5);
        own->addWidget(chkArtUngueltVerknAutoRefesh);
        own->addWidget(chkAutoKorrLT);
        own->addStretch(1);
        layout->addLayout(own);
    }
    // The viewer takes all the remaining height.
    layout->addWidget(HTMLViewer1, 1);

    connect(btnUngueltigeVerknRefresh, &QPushButton::clicked, this,
            &ReportPage::btnUngueltigeVerknRefreshClick);
    connect(btnUngueltigeVerknDruck, &QPushButton::clicked, this, &ReportPage::btnUngueltigeVerknDruckClick);
    connect(HTMLViewer1, &ReportViewer::hotSpotClick, this, &ReportPage::HTMLViewer1HotSpotClick);
    connect(HTMLViewer1, &ReportViewer::contextMenuAt, this, &ReportPage::showContextMenu);
    // This runs after the controls are placed, because the work-list button is put right after
    // "Drucken".
    addWorkListButton(bar);

    // The page's commands with their keys, for the main window's menu.
    commands_ = {NewPageCommand(this, "actUngueltigeVerknRefresh", QStringLiteral("&Aktualisieren"),
                                QKeySequence(Qt::Key_F5), [this] { btnUngueltigeVerknRefreshClick(); }),
                 NewPageCommand(this, "actUngueltigeVerknDruck", QStringLiteral("&Drucken..."),
                                QKeySequence(Qt::CTRL | Qt::Key_P),
                                [this] { btnUngueltigeVerknDruckClick(); })};
}

ReportPage::~ReportPage() = default;

void ReportPage::loadSettings()
{
    chkArtUngueltVerknAutoRefesh->setChecked(ctx_.settings.chkArtUngueltVerknAutoRefesh);
}

void ReportPage::storeSettings()
{
    ctx_.settings.chkArtUngueltVerknAutoRefesh = chkArtUngueltVerknAutoRefesh->isChecked();
}

void ReportPage::pageEntered()
{
    if (chkArtUngueltVerknAutoRefesh->isChecked())
        btnUngueltigeVerknRefreshClick();
}

void ReportPage::closeQueries()
{
    // The page keeps no query open: the scan closes qry1 when it ends.
}

QPrinter& ReportPage::printer()
{
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void ReportPage::btnUngueltigeVerknRefreshClick()
{
    // Without both queries the scan cannot run, and the page stays as it is.
    if (!ctx_.qry1 || !ctx_.qryExec)
        return;
    InvalidLinkScan scan(*ctx_.qry1, *ctx_.qryExec);
    scan.setAutoCorrect(chkAutoKorrLT->isChecked());
    scan.setTimings(timings_);
    // The collected rows feed the CSV export, the context menu's folder and the suggestions
    // dialog.
    scan.setCollectRows(true);
    try {
        lastResult_ = scan.run(Memo1);
        // scanned_ becomes true only after a finished scan, and lastResult_ changes only then.
        scanned_ = true;
    } catch (const AbortSignal&) {
        // Reported by the query operations; the viewer keeps the page it showed.
        return;
    }
    // The page's lines are joined with CR LF, as the command-line report writes them.
    const QString text = Memo1.join(QStringLiteral("\r\n"));
    msg().setCursor(Messages::Cursor::Wait);
    HTMLViewer1->loadFromString(text);
    msg().setCursor(Messages::Cursor::Normal);
    HTMLViewer1->setVerticalScrollPosition(0);
}

void ReportPage::refreshAfterAction()
{
    if (!chkArtUngueltVerknAutoRefesh->isChecked())
        return;
    // The scroll position is kept across the new scan. Without auto-refresh the list stays as it
    // was until the user refreshes.
    const int position = HTMLViewer1->verticalScrollPosition();
    btnUngueltigeVerknRefreshClick();
    HTMLViewer1->setVerticalScrollPosition(position);
}

void ReportPage::HTMLViewer1HotSpotClick(const QString& target, bool* handled)
{
    // Targets without '#' are left to the viewer, and `handled` is left untouched for them.
    if (!target.contains(u'#'))
        return;
    // Every '#' target counts as handled, unknown ones included, so the viewer does not follow
    // them.
    if (handled)
        *handled = true;
    // Only an anchor this page wrote acts.
    if (!lastResult_.anchors.contains(target))
        return;
    // Any failure ends the handling silently: a database error has been reported already.
    try {
        QString artnr;
        int lfdnr = 0;
        // "#VerknNeu" changes the article link and "#VerknLoe" deletes it; each is followed by a
        // refresh when auto-refresh is on.
        if (target.contains(QStringLiteral("#VerknNeu"))) {
            if (!DecodeLinkTarget(target, QStringLiteral("#VerknNeu"), &artnr, &lfdnr))
                return;
            ChangeArticleLink(ctx_, artnr, lfdnr, this);
            refreshAfterAction();
        } else if (target.contains(QStringLiteral("#VerknLoe"))) {
            if (!DecodeLinkTarget(target, QStringLiteral("#VerknLoe"), &artnr, &lfdnr))
                return;
            DeleteArticleLink(ctx_, artnr, lfdnr, true);
            refreshAfterAction();
        }
    } catch (...) {
    }
}

void ReportPage::btnUngueltigeVerknDruckClick()
{
    // A confirmed page setup closes the preview with "retry": lay out anew with the new settings.
    for (;;) {
        bool cancelled = false;
        auto preview = std::make_unique<TPreviewForm>(window(), *HTMLViewer1, printer(),
                                                      ctx_.settingsFileName, &cancelled);
        if (cancelled)
            return;
        const int result = msg().execDialog(*preview);
        // The preview is destroyed before the next round builds a new one.
        preview.reset();
        if (result != TPreviewForm::RetryResult)
            return;
    }
}

namespace {
// The layout (or nested layout) that holds the widget.
QBoxLayout* boxHolding(QLayout* layout, QWidget* widget)
{
    // Searches depth first through nested layouts; only a box layout can be returned.
    if (!layout)
        return nullptr;
    if (layout->indexOf(widget) >= 0)
        return qobject_cast<QBoxLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout* inner = boxHolding(layout->itemAt(i)->layout(), widget))
            return inner;
    return nullptr;
}
} // namespace

namespace {

// "Vorschläge suchen…": opens the dialog for the missing article links of the page's last scan and
// scans the page again when the dialog, closed, has changed a link.
void OpenSuggestionsDialog(ReportPage& page, AppContext& ctx)
{
    // Only one suggestions dialog exists at a time. An open one is brought to the front instead of
    // a second being opened.
    if (auto* open = page.findChild<TDlgVorschlaege*>(QString(), Qt::FindDirectChildrenOnly)) {
        open->raise();
        open->activateWindow();
        return;
    }
    QList<MissingLink> links;
    try {
        // Uses the rows of the page's last scan; before any scan that list is presumably empty,
        // and the message below is shown.
        links = ListedMissingLinks(ctx, page.lastScanResult());
    } catch (const AbortSignal&) {
        return; // reported by the query operations
    }
    if (links.isEmpty()) {
        msg().information(QStringLiteral(
            "Die Liste enthält keine Artikel-Verknüpfung, deren Datei fehlt.\r\n\r\n"
            "Vorschläge werden für die Artikel-Verknüpfungen der zuletzt aktualisierten Liste gesucht."));
        return;
    }
    // The dialog is modeless and deletes itself when closed.
    auto* dialog = new TDlgVorschlaege(ctx, links, MappedSuggestionRoots(CurrentPathMap()), &page);
    dialog->setWindowFlag(Qt::Window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The guard lets the handler skip the refresh if the page was destroyed before the dialog
    // finished.
    QPointer<ReportPage> guard(&page);
    QObject::connect(dialog, &QDialog::finished, &page, [guard, dialog] {
        if (guard && dialog->changed())
            guard->btnUngueltigeVerknRefreshClick();
    });
    dialog->show();
    // The search starts only after the dialog is shown.
    dialog->startSearch();
}

} // namespace

void ReportPage::addWorkListButton(QBoxLayout* buttonBar)
{
    btnArbeitsliste = new QToolButton(this);
    btnArbeitsliste->setObjectName(QStringLiteral("btnArbeitsliste"));
    btnArbeitsliste->setText(QStringLiteral("Arbeitsliste"));
    btnArbeitsliste->setPopupMode(QToolButton::InstantPopup);
    btnArbeitsliste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(btnArbeitsliste);
    actOrdnerVerschoben = menu->addAction(QStringLiteral("Ordner verschoben…"));
    actOrdnerVerschoben->setObjectName(QStringLiteral("actOrdnerVerschoben"));
    actAlsCsv = menu->addAction(QStringLiteral("Als CSV speichern…"));
    actAlsCsv->setObjectName(QStringLiteral("actAlsCsv"));
    actVorschlaegeSuchen = menu->addAction(QStringLiteral("Vorschläge suchen…"));
    actVorschlaegeSuchen->setObjectName(QStringLiteral("actVorschlaegeSuchen"));
    btnArbeitsliste->setMenu(menu);
    // Beside "Drucken", in whichever bar holds it.
    QBoxLayout* bar = buttonBar ? buttonBar : boxHolding(layout(), btnUngueltigeVerknDruck);
    if (bar) {
        if (bar->parentWidget())
            btnArbeitsliste->setParent(bar->parentWidget());
        // Inserted right after "Drucken". If the bar does not hold it, indexOf gives -1 and the
        // button goes to the front.
        bar->insertWidget(bar->indexOf(btnUngueltigeVerknDruck) + 1, btnArbeitsliste);
    }
    connect(actOrdnerVerschoben, &QAction::triggered, this, &ReportPage::btnOrdnerVerschobenClick);
    connect(actAlsCsv, &QAction::triggered, this, &ReportPage::btnAlsCsvClick);
    connect(actVorschlaegeSuchen, &QAction::triggered, this, [this] { OpenSuggestionsDialog(*this, ctx_); });
}

void ReportPage::btnOrdnerVerschobenClick()
{
    openMovedFolder(QString());
}

void ReportPage::openMovedFolder(const QString& oldFolder)
{
    // The dialog uses the per-user journal named after the settings file and the short name.
    MovedFolderDialog dialog(ctx_, MovedFolderJournalFile(ctx_.settingsFileName, ctx_.shortName), this);
    if (!oldFolder.isEmpty())
        dialog.edtAlterOrdner->setText(oldFolder);
    msg().execDialog(dialog);
    // The list is scanned again only when the dialog reports a change.
    if (dialog.changed())
        btnUngueltigeVerknRefreshClick();
}

QString ReportPage::listedFolderAt(const QPoint& viewportPos) const
{
    int table = -1;
    int row = -1;
    // Nothing is offered before a first scan or outside a table row.
    if (!scanned_ || !HTMLViewer1->tableRowAt(viewportPos, &table, &row))
        return {};
    // The links table holds a header row, the article rows (listed and corrected), a second header
    // row and the invoice rows, in the order of the scan's rows that are not "not tested".
    const int articleRows = lastResult_.invalidArticleLinks + lastResult_.corrected;
    int index = -1;
    if (row >= 1 && row <= articleRows)
        index = row - 1;
    else if (row >= articleRows + 2)
        index = row - 2;
    if (index < 0)
        return {};
    for (const CsvLinkRow& r : lastResult_.rows) {
        // Only missing and corrected rows appear in the table, so only they advance the index.
        if (r.reason != CsvLinkReason::Missing && r.reason != CsvLinkReason::Corrected)
            continue;
        if (index-- > 0)
            continue;
        // The row must show this link (its number in the first cell), else nothing is offered.
        const reportview::Document& doc = HTMLViewer1->document();
        if (table < 0 || table >= doc.tables.size() || row >= doc.tables[table].rows.size())
            return {};
        const QVector<reportview::Cell>& cells = doc.tables[table].rows[row].cells;
        const QString shown = cells.isEmpty() ? QString() : cells.first().text;
        // If the row's first cell does not show this row's number, the table and the rows
        // disagree, and an empty folder is returned.
        if (shown.simplified() != r.number.simplified())
            return {};
        return r.folder;
    }
    return {};
}

void ReportPage::showContextMenu(const QPoint& viewportPos, const QPoint& globalPos)
{
    QMenu menu(this);
    // An empty folder opens the dialog with an empty old folder.
    const QString folder = listedFolderAt(viewportPos);
    QAction* moved = menu.addAction(QStringLiteral("Ordner verschoben…"));
    QAction* csv = menu.addAction(QStringLiteral("Als CSV speichern…"));
    QAction* chosen = menu.exec(globalPos);
    if (chosen == moved)
        openMovedFolder(folder);
    else if (chosen == csv)
        btnAlsCsvClick();
}

void ReportPage::btnAlsCsvClick()
{
    if (!scanned_) {
        msg().show(Messages::Kind::Information,
                   QStringLiteral("Bitte lassen Sie die Liste zuerst mit \"Liste aktualisieren\" erstellen."),
                   Messages::Buttons::Ok);
        return;
    }
    const QString name =
        msg().saveFileName(this, QStringLiteral("Ungültige Verknüpfungen als CSV speichern"),
                           QDir::home().filePath(QStringLiteral("Ungueltige_Verknuepfungen.csv")),
                           QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)"));
    if (name.isEmpty())
        return;
    const QByteArray bytes = InvalidLinksCsv(lastResult_.rows);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(name);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return;
    msg().show(Messages::Kind::Warning,
               QStringLiteral("Die CSV-Datei \"") + QDir::toNativeSeparators(name) +
                   QStringLiteral("\" kann nicht geschrieben werden:\n") + FileErrorText(file),
               Messages::Buttons::Ok);
}

#include "moc_reportpage.cpp"
