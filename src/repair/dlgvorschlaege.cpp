// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/dlgvorschlaege.h"

#include "db/query.h"
#include "session/appcontext.h"
#include "util/messages.h"
#include "util/sharecheck.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The column order matches the header labels set in the constructor; ColumnCount is the number of
// columns, and ColArtnr also carries each item's link index under LinkRole.
enum Column { ColArtnr, ColLfdnr, ColFolder, ColName, ColSuggestion, ColSize, ColModified, ColumnCount };

// The list is filled in slices of this many milliseconds per turn of the event loop, so that a
// long list never blocks the window.
constexpr int kFillSliceMs = 4;

// Groups digits the German way, so 1234567 becomes "1.234.567".
QString number(qint64 n)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(n);
}

// Fills the suggestion, size and date columns from one candidate. PathRole gets the bare path
// without the case note, because currentChoice takes the path from that role and not from the
// shown text. A negative size or an invalid date leaves its column blank.
void describe(QTreeWidgetItem* item, const SuggestionCandidate& c)
{
    item->setText(ColSuggestion, c.caseDiffers ? c.path + QStringLiteral(" (andere Schreibweise)") : c.path);
    item->setData(ColSuggestion, TDlgVorschlaege::PathRole, c.path);
    item->setText(ColSize, c.size >= 0 ? number(c.size) + QStringLiteral(" Bytes") : QString());
    item->setText(ColModified,
                  c.modified.isValid() ? c.modified.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString());
}

} // namespace

TDlgVorschlaege::TDlgVorschlaege(AppContext& ctx, const QList<MissingLink>& links, const QStringList& roots,
                                 QWidget* parent)
    : QDialog(parent), ctx_(ctx), links_(links), roots_(SuggestionRoots(roots))
{
    setObjectName(QStringLiteral("DlgVorschlaege"));
    setWindowTitle(QStringLiteral("Vorschläge für fehlende Dateien"));
    labOrdner = new QLabel(this);
    labOrdner->setObjectName(QStringLiteral("labOrdner"));
    labOrdner->setWordWrap(true);
    btnOrdnerWaehlen = new QPushButton(QStringLiteral("Anderen Ordner wählen…"), this);
    btnOrdnerWaehlen->setObjectName(QStringLiteral("btnOrdnerWaehlen"));
    btnSuchen = new QPushButton(QStringLiteral("Suchen"), this);
    btnSuchen->setObjectName(QStringLiteral("btnSuchen"));
    btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setTextVisible(false);
    labFortschritt = new QLabel(this);
    labFortschritt->setObjectName(QStringLiteral("labFortschritt"));
    labFortschritt->setWordWrap(true);
    grdVorschlaege = new QTreeWidget(this);
    grdVorschlaege->setObjectName(QStringLiteral("grdVorschlaege"));
    grdVorschlaege->setColumnCount(ColumnCount);
    grdVorschlaege->setHeaderLabels({QStringLiteral("ArtNr."), QStringLiteral("Lfd.Nr."),
                                     QStringLiteral("Datei-Pfad"), QStringLiteral("Datei-Name"),
                                     QStringLiteral("Vorschlag"), QStringLiteral("Größe"),
                                     QStringLiteral("Geändert am")});
    grdVorschlaege->setUniformRowHeights(true);
    grdVorschlaege->setSelectionMode(QAbstractItemView::SingleSelection);
    grdVorschlaege->header()->setStretchLastSection(false);
    grdVorschlaege->setColumnWidth(ColFolder, 180);
    grdVorschlaege->setColumnWidth(ColName, 160);
    grdVorschlaege->setColumnWidth(ColSuggestion, 320);
    btnVorschlagUebernehmen = new QPushButton(QStringLiteral("Vorschlag übernehmen"), this);
    btnVorschlagUebernehmen->setObjectName(QStringLiteral("btnVorschlagUebernehmen"));
    btnSchliessen = new QPushButton(QStringLiteral("Schließen"), this);
    btnSchliessen->setObjectName(QStringLiteral("btnSchliessen"));

    auto* folders = new QHBoxLayout;
    folders->addWidget(labOrdner, 1);
    folders->addWidget(btnOrdnerWaehlen);
    folders->addWidget(btnSuchen);
    auto* progress = new QHBoxLayout;
    progress->addWidget(ProgressBar1, 1);
    progress->addWidget(btnAbbrechen);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnVorschlagUebernehmen);
    buttons->addStretch(1);
    buttons->addWidget(btnSchliessen);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folders);
    layout->addLayout(progress);
    layout->addWidget(labFortschritt);
    layout->addWidget(grdVorschlaege, 1);
    layout->addLayout(buttons);
    resize(900, 480);

    // The progress timer refreshes the counters every 100 ms while the search runs; the fill timer
    // has interval 0, so fillSome runs on every turn of the event loop until it stops the timer.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    fillTimer_ = new QTimer(this);
    fillTimer_->setInterval(0);
    connect(progressTimer_, &QTimer::timeout, this, &TDlgVorschlaege::showProgress);
    connect(fillTimer_, &QTimer::timeout, this, &TDlgVorschlaege::fillSome);
    connect(&search_, &SuggestionSearch::finished, this, &TDlgVorschlaege::searchFinished);
    connect(btnOrdnerWaehlen, &QPushButton::clicked, this, &TDlgVorschlaege::btnOrdnerWaehlenClick);
    connect(btnSuchen, &QPushButton::clicked, this, &TDlgVorschlaege::btnSuchenClick);
    connect(btnAbbrechen, &QPushButton::clicked, this, &TDlgVorschlaege::btnAbbrechenClick);
    connect(btnVorschlagUebernehmen, &QPushButton::clicked, this,
            &TDlgVorschlaege::btnVorschlagUebernehmenClick);
    // Schließen goes through close(), so closeEvent cancels a running search.
    connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::close);
    connect(grdVorschlaege, &QTreeWidget::currentItemChanged, this, &TDlgVorschlaege::updateButtons);
    // A double-click takes a suggestion over only when the button is enabled, which means
    // currentChoice found exactly one path for the current item.
    connect(grdVorschlaege, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btnVorschlagUebernehmen->isEnabled())
            btnVorschlagUebernehmenClick();
    });

    // The links are listed at once; their suggestions follow when the search ends.
    itemOf_.reserve(links_.size());
    // itemOf_[i] is the row of links_[i]. searchFinished and fillSome index it by the position in
    // the search result, so the result's links must keep the order of links_.
    for (qsizetype i = 0; i < links_.size(); ++i) {
        const MissingLink& link = links_[i];
        auto* item = new QTreeWidgetItem;
        item->setText(ColArtnr, link.artnr);
        item->setText(ColLfdnr, QString::number(link.lfdnr));
        item->setText(ColFolder, link.folder);
        item->setText(ColName, link.fileName);
        item->setData(ColArtnr, LinkRole, int(i));
        itemOf_.append(item);
    }
    grdVorschlaege->addTopLevelItems(itemOf_);
    labFortschritt->setText(QString::number(links_.size()) +
                            QStringLiteral(" Verknüpfungen ohne Datei in der Liste."));
    showRoots();
    updateButtons();
}

TDlgVorschlaege::~TDlgVorschlaege() = default;

bool TDlgVorschlaege::searching() const
{
    return search_.isRunning();
}

void TDlgVorschlaege::showRoots()
{
    if (roots_.isEmpty())
        labOrdner->setText(QStringLiteral("Kein zugeordneter Ordner vorhanden: bitte einen Ordner wählen, "
                                          "in dem gesucht werden soll."));
    else
        labOrdner->setText(QStringLiteral("Gesucht wird in: ") + roots_.join(QStringLiteral("; ")));
}

void TDlgVorschlaege::startSearch()
{
    // This does nothing while a search runs, or when there is no root or no link to search for;
    // the button state in updateButtons follows the same conditions.
    if (search_.isRunning() || roots_.isEmpty() || links_.isEmpty())
        return;
    // Stopping the fill and resetting filled_ keeps an unfinished fill of the earlier result from
    // writing into the rows of the new search.
    fillTimer_->stop();
    filled_ = 0;
    // Suggestions of an earlier search go; what was taken over stays.
    for (QTreeWidgetItem* item : std::as_const(itemOf_)) {
        // Taken-over rows are disabled and keep their text. Rows with empty suggestion text were
        // never filled. Rows showing "Kein Vorschlag" have text, so they are cleared too.
        if (!(item->flags() & Qt::ItemIsEnabled) || item->text(ColSuggestion).isEmpty())
            continue; // taken over, or nothing shown yet
        qDeleteAll(item->takeChildren());
        item->setText(ColSuggestion, QString());
        item->setData(ColSuggestion, PathRole, QVariant());
        item->setText(ColSize, QString());
        item->setText(ColModified, QString());
    }
    search_.start(links_, roots_);
    // The range 0..0 turns the bar into a busy indicator; searchFinished sets it back to 0..1.
    ProgressBar1->setRange(0, 0); // how many files there are is not known beforehand
    progressTimer_->start();
    // Called once at once, so the label shows the search state without waiting for the first timer
    // tick.
    showProgress();
    updateButtons();
}

void TDlgVorschlaege::showProgress()
{
    labFortschritt->setText(QStringLiteral("Suche läuft: ") + number(search_.filesSeen()) +
                            QStringLiteral(" Dateien in ") + number(search_.foldersSeen()) +
                            QStringLiteral(" Ordnern durchsucht …"));
}

void TDlgVorschlaege::btnAbbrechenClick()
{
    search_.cancel();
}

void TDlgVorschlaege::searchFinished()
{
    progressTimer_->stop();
    ProgressBar1->setRange(0, 1);
    const SuggestionResult& r = search_.result();
    // A cancelled search fills in nothing, so every row keeps an empty suggestion column until the
    // next search.
    if (r.cancelled) {
        ProgressBar1->setValue(0);
        labFortschritt->setText(QStringLiteral("Die Suche wurde abgebrochen (") + number(r.files) +
                                QStringLiteral(" Dateien durchsucht); es wird nichts vorgeschlagen."));
        updateButtons();
        return;
    }
    ProgressBar1->setValue(1);
    int one = 0;
    int several = 0;
    int none = 0;
    for (qsizetype i = 0; i < r.links.size(); ++i) {
        // Rows taken over while the search ran are left out of the counts.
        if (!(itemOf_[i]->flags() & Qt::ItemIsEnabled))
            continue;
        // The nested conditional picks the counter to raise: 0 candidates counts as none, 1 as
        // one, 3 as several.
        const qsizetype n = r.links[i].candidates.size();
        (n == 0 ? none : n == 1 ? one : several)++;
    }
    QString text = QStringLiteral("Fertig: ") + number(r.files) + QStringLiteral(" Dateien in ") +
                   number(r.folders) + QStringLiteral(" Ordnern durchsucht. ") + QString::number(one) +
                   QStringLiteral(" Verknüpfungen mit einem Vorschlag, ") + QString::number(several) +
                   QStringLiteral(" mit mehreren, ") + QString::number(none) + QStringLiteral(" ohne.");
    // The list of unreadable folders can be shorter than their count. For example, a count of 5
    // with 3 names listed shows the three names followed by "; …".
    if (r.unreadableCount > 0)
        text += u' ' + QString::number(r.unreadableCount) +
                QStringLiteral(" Ordner konnten nicht gelesen werden (") +
                r.unreadable.join(QStringLiteral("; ")) +
                (r.unreadableCount > r.unreadable.size() ? QStringLiteral("; …") : QString()) +
                QStringLiteral(").");
    labFortschritt->setText(text);
    filled_ = 0;
    // The direct call shows the first slice at once; the timer then continues from filled_ on
    // later turns of the event loop.
    fillTimer_->start();
    fillSome();
}

// Each call works through rows for at most kFillSliceMs, starting at filled_ and leaving filled_
// at the first row not yet done. The clock is read before each row, and the timer is stopped once
// every row of the result is done.
void TDlgVorschlaege::fillSome()
{
    const SuggestionResult& r = search_.result();
    QElapsedTimer slice;
    slice.start();
    for (; filled_ < r.links.size() && !slice.hasExpired(kFillSliceMs); ++filled_) {
        QTreeWidgetItem* item = itemOf_[filled_];
        if (!(item->flags() & Qt::ItemIsEnabled))
            continue;
        const LinkSuggestions& s = r.links[filled_];
        // A link with no listed candidate shows "Kein Vorschlag", even when s.more is above zero.
        if (s.candidates.isEmpty()) {
            item->setText(ColSuggestion, QStringLiteral("Kein Vorschlag"));
        } else if (s.candidates.size() == 1 && s.more == 0) {
            describe(item, s.candidates.first());
        } else {
            // The count includes the candidates that are not listed. For example, 2 listed and 3
            // more gives "5 Dateien dieses Namens – bitte eine wählen (3 nicht aufgeführt)".
            QString text = QString::number(s.candidates.size() + s.more) +
                           QStringLiteral(" Dateien dieses Namens – bitte eine wählen");
            if (s.more > 0)
                text += QStringLiteral(" (") + QString::number(s.more) + QStringLiteral(" nicht aufgeführt)");
            item->setText(ColSuggestion, text);
            QList<QTreeWidgetItem*> children;
            for (const SuggestionCandidate& c : s.candidates) {
                auto* child = new QTreeWidgetItem;
                // A child carries its parent's link index, so taking a child over writes the
                // parent's link.
                child->setData(ColArtnr, LinkRole, int(filled_));
                describe(child, c);
                children.append(child);
            }
            item->addChildren(children);
            // Expanding the row shows the choices without an extra click.
            item->setExpanded(true);
        }
    }
    if (filled_ >= r.links.size())
        fillTimer_->stop();
    updateButtons();
}

// Returns false when there is no current item, when the item is disabled, when it has no PathRole,
// or when it is a child whose parent row was already taken over. The output pointers are written
// only when it returns true.
bool TDlgVorschlaege::currentChoice(int* link, QString* path) const
{
    const QTreeWidgetItem* item = grdVorschlaege->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return false;
    const QString candidate = item->data(ColSuggestion, PathRole).toString();
    if (candidate.isEmpty())
        return false; // a link with no candidate, or with several to choose from
    if (item->parent() && !(item->parent()->flags() & Qt::ItemIsEnabled))
        return false;
    *link = item->data(ColArtnr, LinkRole).toInt();
    *path = candidate;
    return true;
}

void TDlgVorschlaege::updateButtons()
{
    // Called after every change of the search, of the fill or of the current item. The take-over
    // button does not depend on whether a search is running.
    const bool running = search_.isRunning();
    btnAbbrechen->setEnabled(running);
    btnSuchen->setEnabled(!running && !roots_.isEmpty() && !links_.isEmpty());
    btnOrdnerWaehlen->setEnabled(!running);
    int link = 0;
    QString path;
    btnVorschlagUebernehmen->setEnabled(currentChoice(&link, &path));
}

void TDlgVorschlaege::btnOrdnerWaehlenClick()
{
    if (search_.isRunning())
        return;
    // The folder dialog opens at the first current root, or with an empty start folder when there
    // are no roots.
    const QString chosen =
        msg().existingDirectory(this, QStringLiteral("Ordner für die Suche wählen"), roots_.value(0));
    if (chosen.isEmpty())
        return;
    // The chosen folder goes through the same SuggestionRoots as the constructor's roots; an empty
    // result means that it cannot be searched.
    const QStringList roots = SuggestionRoots({chosen});
    if (roots.isEmpty()) {
        msg().warning(QStringLiteral("Der Ordner \"") + chosen +
                      QStringLiteral("\" kann nicht durchsucht werden: Es gibt ihn nicht."));
        return;
    }
    // The choice replaces every earlier root, and the search starts at once.
    roots_ = roots;
    showRoots();
    startSearch();
}

void TDlgVorschlaege::btnVorschlagUebernehmenClick()
{
    int index = 0;
    QString path;
    // The index is checked against links_, because it comes from the item's data.
    if (!currentChoice(&index, &path) || index < 0 || index >= links_.size())
        return;
    QTreeWidgetItem* item = itemOf_[index];
    bool written = false;
    try {
        written = ApplySuggestion(ctx_, links_[index], path);
    } catch (const AbortSignal&) {
        // The dialog stays as it was; changed_ remains unset.
        return; // reported by the query operations
    }
    if (written) {
        // changed_ tells the caller that its list of missing links is out of date.
        changed_ = true;
        qDeleteAll(item->takeChildren());
        item->setText(ColSuggestion, QStringLiteral("Übernommen: ") + path);
        // A disabled row is skipped by startSearch, searchFinished, fillSome and currentChoice, so
        // later searches leave it as "Übernommen".
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    } else if (!IsRegularFile(path)) {
        // The candidate is gone (the message said so): the link keeps its other candidates.
        QTreeWidgetItem* current = grdVorschlaege->currentItem();
        if (current && current->parent()) {
            // Deleting a child item removes it from its parent, so the link's other candidates
            // stay selectable.
            delete current;
        } else {
            // For a candidate shown on the row itself, clearing PathRole is what keeps it from
            // being offered again.
            item->setText(ColSuggestion, QStringLiteral("Kein Vorschlag"));
            item->setData(ColSuggestion, PathRole, QVariant());
        }
    }
    // A row changed at another workplace, or a name too long, stays as it is (the message said
    // why); a new scan of the page shows its state.
    updateButtons();
}

void TDlgVorschlaege::reject()
{
    // Esc also asks the search to stop before the dialog closes.
    search_.cancel();
    QDialog::reject();
}

void TDlgVorschlaege::closeEvent(QCloseEvent* event)
{
    search_.cancel();
    QDialog::closeEvent(event);
}

#include "moc_dlgvorschlaege.cpp"
