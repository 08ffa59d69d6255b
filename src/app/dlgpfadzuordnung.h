// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "util/pathmap.h"

#include <QDialog>

class Query;
class QLabel;
class QPushButton;
class QTableWidget;

// How many links each pair maps (article links and contact/invoice documents together), in the
// order of map.pairs(). A link counts for the pair that maps it (the longest prefix). Reads the
// folders of MARTBILD and DOKUMENT with qry; a failing statement has been reported and throws
// AbortSignal.
QList<int> CountLinksPerPair(const PathMap& map, Query& qry);

// The path mapping of this workstation: shows the pairs of the workstation's file (read-only) and
// the user's own pairs (editable), tests them (is the local folder reachable, how many links use
// the prefix) and stores the user's pairs in the user's settings file on OK.
class TDlgPfadZuordnung : public QDialog
{
    Q_OBJECT
public:
    // settingsFile: the user's settings file; qry: a general query for the link counts (may be
    // null: no counts).
    TDlgPfadZuordnung(const QString& systemFile, const QString& settingsFile, Query* qry,
                      QWidget* parent = nullptr);

    // Columns of grdPfade.
    enum Column { ColStored, ColLocal, ColSource, ColReachable, ColLinks, ColumnCount };

    QTableWidget* grdPfade;
    QPushButton* btnNeu;
    QPushButton* btnLoeschen;
    QPushButton* btnPruefen;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QLabel* labHinweis;

    // The mapping as the rows stand (the workstation's pairs, overridden and added to by the user's).
    PathMap rowsMap() const;

public slots:
    void btnNeuClick();
    void btnLoeschenClick();
    // Fills the columns "Erreichbar" and "Verknüpfungen".
    void btnPruefenClick();
    // Checks the user's rows, stores them and makes the mapping current; stays open on a bad row.
    void btnOKClick();

private:
    void addRow(const PathPair& pair, bool system);
    bool isSystemRow(int row) const;
    // The user's rows; false (with a message) for a row that is not a valid pair.
    bool userPairs(QList<PathPair>* pairs, bool report) const;

    QString systemFile_;
    QString settingsFile_;
    Query* qry_;
};
