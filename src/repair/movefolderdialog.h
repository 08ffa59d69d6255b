// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repair/movefolder.h"

#include <QDialog>

struct AppContext;
class QLabel;
class QLineEdit;
class QPushButton;

// "Ordner verschoben…": the old folder (editable), the new folder (typed or chosen in a folder
// dialog), the preview of the counts before anything is written, the change for the links whose
// file would then exist or for all of them, and taking back the last change. changed() tells the
// caller to scan its page again.
class MovedFolderDialog : public QDialog
{
    Q_OBJECT
public:
    MovedFolderDialog(AppContext& ctx, const QString& journalFile, QWidget* parent = nullptr);

    bool changed() const { return changed_; }

    QLineEdit* edtAlterOrdner;
    QLineEdit* edtNeuerOrdner;
    QPushButton* btnNeuerOrdnerWaehlen;
    QPushButton* btnVorschau;
    QLabel* lblVorschau;
    QPushButton* btnVorhandeneAendern;
    QPushButton* btnAlleAendern;
    QPushButton* btnZuruecknehmen;
    QLabel* lblErgebnis;

public slots:
    void chooseNewFolder();
    void preview();
    void applyToExisting() { apply(true); }
    void applyToAll() { apply(false); }
    void undoLast();

private:
    void apply(bool onlyExisting);
    void foldersEdited();
    void updateUndo();

    AppContext& ctx_;
    QString journal_;
    MovedFolderPlan plan_;
    bool planValid_ = false;
    bool changed_ = false;
};
