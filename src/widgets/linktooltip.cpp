// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/linktooltip.h"

#include "util/sharecheck.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

RowToolTips* RowToolTips::install(QAbstractItemView* view, Text text)
{
    return new RowToolTips(view, std::move(text));
}

RowToolTips::RowToolTips(QAbstractItemView* view, Text text)
    : QObject(view), view_(view), text_(std::move(text))
{
    view_->viewport()->installEventFilter(this);
}

bool RowToolTips::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || watched != view_->viewport())
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    const QString text = index.isValid() ? text_(index.row()) : QString();
    if (text.isEmpty())
        return false; // the cell's own tooltip, if any
    QToolTip::showText(help->globalPos(), text, view_->viewport(), view_->visualRect(index));
    return true;
}

QString LinkNotCheckedText(const QString& folder, const QString& fileName)
{
    QString why;
    const LinkState state = StoredLinkState(folder, fileName, &why);
    // A tested link has no reason, except a name that Windows does not allow (marked invalid).
    return state == LinkState::Exists ? QString() : why;
}
