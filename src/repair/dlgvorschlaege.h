// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repair/suggest.h"

#include <QDialog>

struct AppContext;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// "Vorschläge suchen": for the missing article links of the report, files of the same name under
// the mapped local folders or a folder the user picks. The search runs in the background with
// progress and "Abbrechen"; the window stays usable. A link with exactly one candidate offers it
// for "Vorschlag übernehmen"; a link with several lists them below it to choose one. Nothing is
// written before that click, and then only the one link, while it still holds its listed values.
class TDlgVorschlaege : public QDialog
{
    Q_OBJECT
public:
    TDlgVorschlaege(AppContext& ctx, const QList<MissingLink>& links, const QStringList& roots,
                    QWidget* parent = nullptr);
    ~TDlgVorschlaege() override;

    // Starts the search in the current folders (nothing without one).
    void startSearch();
    bool searching() const;
    // A link was pointed at another file: the caller's list is out of date.
    bool changed() const { return changed_; }
    const QStringList& roots() const { return roots_; }
    const QList<MissingLink>& links() const { return links_; }

    QLabel* labOrdner;
    QPushButton* btnOrdnerWaehlen;
    QPushButton* btnSuchen;
    QPushButton* btnAbbrechen;
    QProgressBar* ProgressBar1;
    QLabel* labFortschritt;
    QTreeWidget* grdVorschlaege;
    QPushButton* btnVorschlagUebernehmen;
    QPushButton* btnSchliessen;

    // Roles of the list's items: the index of the link (both levels), the candidate's path.
    static constexpr int LinkRole = Qt::UserRole + 1;
    static constexpr int PathRole = Qt::UserRole + 2;

public slots:
    void btnOrdnerWaehlenClick();
    void btnSuchenClick() { startSearch(); }
    void btnAbbrechenClick();
    void btnVorschlagUebernehmenClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void searchFinished();
    void showProgress();
    void fillSome();
    void updateButtons();
    void showRoots();
    // The link and the candidate the current item stands for (false when there is none to take).
    bool currentChoice(int* link, QString* path) const;

    AppContext& ctx_;
    QList<MissingLink> links_;
    QStringList roots_;
    SuggestionSearch search_;
    QTimer* progressTimer_;
    QTimer* fillTimer_;
    qsizetype filled_ = 0;
    QList<QTreeWidgetItem*> itemOf_; // by link index
    bool changed_ = false;
};
