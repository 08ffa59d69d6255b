// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dlgpfadzuordnung.h"

#include "db/queryops.h"
#include "util/messages.h"
#include "util/sharecheck.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// One count per pair, zero-filled, so an index into the result is the same as an index into
// map.pairs(). Each of the two statements returns one row per distinct folder with its number of
// links. The counts of all folders that lead to the same pair are added together. For example,
// folder K:\Bilder with 5 links and K:\Doks with 3 links, both served by pair 0, give counts[0] =
// 8.
QList<int> CountLinksPerPair(const PathMap& map, Query& qry)
{
    QList<int> counts(map.pairs().size(), 0);
    // With no pairs, nothing could be counted, so no statement is run against the database.
    if (map.isEmpty())
        return counts;
    const QList<QStringList> statements{
        {QStringLiteral("select PFADNAME as ORDNER, count(*) as ANZAHL from ~MARTBILD group by PFADNAME")},
        {QStringLiteral("select D_PFAD as ORDNER, count(*) as ANZAHL from ~DOKUMENT group by D_PFAD")}};
    for (const QStringList& sql : statements) {
        // The query comes from the caller and may still be open from an earlier use; it is closed
        // before each statement is opened.
        CloseQuery(qry);
        OpenSql(qry, sql);
        for (; !qry.eof(); qry.next()) {
            // The stored folder is trimmed before the lookup; a negative result means no pair maps
            // that folder, and its links are left uncounted.
            const int pair = map.pairForStored(qry.value(QStringLiteral("ORDNER")).toString().trimmed());
            if (pair >= 0)
                counts[pair] += qry.value(QStringLiteral("ANZAHL")).toInt();
        }
        // Closing after each statement leaves the caller's query closed when the counts are
        // returned.
        CloseQuery(qry);
    }
    return counts;
}

TDlgPfadZuordnung::TDlgPfadZuordnung(const QString& systemFile, const QString& settingsFile, Query* qry,
                                     QWidget* parent)
    : QDialog(parent), systemFile_(systemFile), settingsFile_(settingsFile), qry_(qry)
{
    setObjectName(QStringLiteral("DlgPfadZuordnung"));
    setWindowTitle(QStringLiteral("Pfad-Zuordnung"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    labHinweis = new QLabel(
        QStringLiteral(
            "Die Windows-Arbeitsplätze speichern Ordner als Laufwerk (K:\\) oder UNC-Pfad "
            "(\\\\server\\freigabe\\). Ordnen Sie jedem gespeicherten Pfad den Ordner zu, unter dem "
            "die Freigabe auf diesem Rechner eingehängt ist. Zuordnungen des Systems (Herkunft "
            "\"System\") legt der Administrator fest; eine eigene Zuordnung für denselben Pfad "
            "geht vor."),
        this);
    labHinweis->setObjectName(QStringLiteral("labHinweis"));
    labHinweis->setWordWrap(true);

    // The table starts empty; every row is added by addRow, and its columns follow the Column
    // enum.
    grdPfade = new QTableWidget(0, ColumnCount, this);
    grdPfade->setObjectName(QStringLiteral("grdPfade"));
    grdPfade->setHorizontalHeaderLabels({QStringLiteral("Gespeicherter Pfad"),
                                         QStringLiteral("Lokaler Ordner"), QStringLiteral("Herkunft"),
                                         QStringLiteral("Erreichbar"), QStringLiteral("Verknüpfungen")});
    grdPfade->horizontalHeader()->setSectionResizeMode(ColStored, QHeaderView::Stretch);
    grdPfade->horizontalHeader()->setSectionResizeMode(ColLocal, QHeaderView::Stretch);
    grdPfade->verticalHeader()->hide();
    grdPfade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPfade->setSelectionMode(QAbstractItemView::SingleSelection);

    // With autoDefault off, Enter in a cell editor does not click the button that has focus; only
    // OK is the default button.
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnNeu = button("btnNeu", QStringLiteral("Neu"));
    btnLoeschen = button("btnLoeschen", QStringLiteral("Löschen"));
    btnPruefen = button("btnPruefen", QStringLiteral("Prüfen"));
    btnOK = button("btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = button("btnCancel", QStringLiteral("Abbrechen"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(btnNeu);
    bar->addWidget(btnLoeschen);
    bar->addWidget(btnPruefen);
    bar->addStretch();
    bar->addWidget(btnOK);
    bar->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labHinweis);
    layout->addWidget(grdPfade);
    layout->addLayout(bar);
    resize(760, 360);

    connect(btnNeu, &QPushButton::clicked, this, &TDlgPfadZuordnung::btnNeuClick);
    connect(btnLoeschen, &QPushButton::clicked, this, &TDlgPfadZuordnung::btnLoeschenClick);
    connect(btnPruefen, &QPushButton::clicked, this, &TDlgPfadZuordnung::btnPruefenClick);
    connect(btnOK, &QPushButton::clicked, this, &TDlgPfadZuordnung::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The workstation's pairs are listed first and the user's pairs after them. A row's origin is
    // recorded in its Herkunft column, not in its position.
    for (const PathPair& p : PathMap::loadSystemPairs(systemFile_))
        addRow(p, true);
    for (const PathPair& p : PathMap::loadUserPairs(settingsFile_))
        addRow(p, false);
}

void TDlgPfadZuordnung::addRow(const PathPair& pair, bool system)
{
    const int row = grdPfade->rowCount();
    grdPfade->insertRow(row);
    // The last two columns stay empty until Prüfen fills them.
    const QStringList texts{pair.stored, pair.local,
                            system ? QStringLiteral("System") : QStringLiteral("Benutzer"), QString(),
                            QString()};
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        // System rows are read-only in every column. User rows can be edited only in the stored
        // and local columns, because every column from ColSource on is locked.
        if (system || c >= ColSource)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grdPfade->setItem(row, c, item);
    }
}

bool TDlgPfadZuordnung::isSystemRow(int row) const
{
    // The Herkunft cell is never editable, so its text reliably tells a system row from a user
    // row.
    return grdPfade->item(row, ColSource)->text() == QStringLiteral("System");
}

void TDlgPfadZuordnung::btnNeuClick()
{
    // The new row is an empty user row, and its stored-path cell opens for editing at once.
    addRow(PathPair{}, false);
    const int row = grdPfade->rowCount() - 1;
    grdPfade->setCurrentCell(row, ColStored);
    grdPfade->editItem(grdPfade->item(row, ColStored));
}

void TDlgPfadZuordnung::btnLoeschenClick()
{
    const int row = grdPfade->currentRow();
    // currentRow() is -1 when no row is selected; the button then does nothing.
    if (row < 0)
        return;
    if (isSystemRow(row)) {
        msg().information(QStringLiteral("Diese Zuordnung legt der Administrator für den ganzen Rechner fest "
                                         "und kann hier nicht gelöscht werden. Eine eigene Zuordnung für "
                                         "denselben Pfad geht ihr vor."));
        return;
    }
    grdPfade->removeRow(row);
}

// System rows and rows with both cells empty are skipped. Every other row is tested by adding it
// to a throwaway PathMap. A stored path containing '=' is refused, as is any pair that add
// rejects. What is collected is the pair as the probe map holds it, not the raw cell text. The
// method stops at the first bad row, so pairs then holds only the rows above it.
bool TDlgPfadZuordnung::userPairs(QList<PathPair>* pairs, bool report) const
{
    pairs->clear();
    for (int row = 0; row < grdPfade->rowCount(); ++row) {
        if (isSystemRow(row))
            continue;
        const QString stored = grdPfade->item(row, ColStored)->text().trimmed();
        const QString local = grdPfade->item(row, ColLocal)->text().trimmed();
        if (stored.isEmpty() && local.isEmpty())
            continue; // an empty new row
        PathMap probe;
        if (stored.contains(u'=') || !probe.add(stored, local)) {
            if (report)
                msg().warning(
                    QStringLiteral("Zeile %1: Die Zuordnung \"%2\" = \"%3\" ist ungültig.\r\nGeben Sie "
                                   "den gespeicherten Pfad (zum Beispiel K:\\ oder \\\\server\\freigabe\\) "
                                   "und einen absoluten lokalen Ordner (zum Beispiel /mnt/k/) an.")
                        .arg(row + 1)
                        .arg(stored, local));
            return false;
        }
        *pairs << probe.pairs().first();
    }
    return true;
}

// The workstation's pairs are read again from the file, not from the table. The user's pairs are
// added after them, so they override or extend the system pairs. With report false, a bad row is
// passed over silently, and every user row below it is left out of the map.
PathMap TDlgPfadZuordnung::rowsMap() const
{
    PathMap map;
    for (const PathPair& p : PathMap::loadSystemPairs(systemFile_))
        map.add(p.stored, p.local);
    QList<PathPair> own;
    userPairs(&own, false);
    for (const PathPair& p : own)
        map.add(p.stored, p.local);
    return map;
}

void TDlgPfadZuordnung::btnPruefenClick()
{
    QList<PathPair> own;
    // A bad row is reported and stops the test before any column is filled.
    if (!userPairs(&own, true))
        return;
    const PathMap map = rowsMap();
    ShareRoots roots(map);
    QList<int> counts;
    // Without a query, or after an aborted count, counts is empty and the Verknüpfungen column
    // stays blank.
    if (qry_) {
        try {
            counts = CountLinksPerPair(map, *qry_);
        } catch (const AbortSignal&) {
            // Reported by the query operations; the counts stay empty.
        }
    }
    for (int row = 0; row < grdPfade->rowCount(); ++row) {
        const QString stored = grdPfade->item(row, ColStored)->text().trimmed();
        if (stored.isEmpty())
            continue;
        const int pair = map.pairForStored(NormalizedStoredPrefix(stored));
        // A row that another row overrides maps nothing.
        const bool active = pair >= 0 && map.pairs().at(pair).local ==
                                             NormalizedLocalFolder(grdPfade->item(row, ColLocal)->text());
        QString reachable, links;
        if (!active) {
            reachable = QStringLiteral("ersetzt");
        } else {
            reachable =
                roots.isReachable(map.pairs().at(pair).local) ? QStringLiteral("ja") : QStringLiteral("nein");
            // This bound check covers an empty counts list, so an active row then gets no link
            // count.
            if (pair < counts.size())
                links = QString::number(counts.at(pair));
        }
        grdPfade->item(row, ColReachable)->setText(reachable);
        grdPfade->item(row, ColLinks)->setText(links);
    }
}

void TDlgPfadZuordnung::btnOKClick()
{
    QList<PathPair> own;
    if (!userPairs(&own, true))
        return;
    // With no settings file name, nothing is written, but the mapping still becomes current for
    // this run.
    if (!settingsFile_.isEmpty() && !PathMap::saveUserPairs(settingsFile_, own)) {
        msg().warning(QStringLiteral("Die Zuordnungen können nicht in \"") + settingsFile_ +
                      QStringLiteral("\" gespeichert werden."));
        return;
    }
    // The mapping made current is rebuilt from the system file plus the user's rows, exactly as
    // Prüfen saw it.
    SetCurrentPathMap(rowsMap());
    ResetOutsideMappedFoldersNotice();
    accept();
}
