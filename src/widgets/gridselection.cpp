// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/gridselection.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPointer>

void KeepCurrentRowSelected(QAbstractItemView* view)
{
    // Without a selection model there is nothing to watch; a view that gets one later needs
    // another call.
    QItemSelectionModel* selection = view->selectionModel();
    if (!selection)
        return;
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, view,
                     [view, selection = QPointer<QItemSelectionModel>(selection)] {
                         // Acts only when the selection became empty, the model still exists and
                         // the view still uses it; the select below emits selectionChanged again,
                         // but then hasSelection is true and the handler returns.
                         if (!selection || selection->hasSelection() || view->selectionModel() != selection)
                             return;
                         const QModelIndex current = selection->currentIndex();
                         if (!current.isValid())
                             return;
                         QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select;
                         // In a row-selecting view the whole current row is selected again, not
                         // just the current cell.
                         if (view->selectionBehavior() == QAbstractItemView::SelectRows)
                             flags |= QItemSelectionModel::Rows;
                         selection->select(current, flags);
                     });
}
