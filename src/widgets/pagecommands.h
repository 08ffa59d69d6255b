// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

class QAbstractItemView;
class QAction;
class QLineEdit;
class QObject;
class QWidget;

// The commands of a page as actions: one for its buttons' work, with the standard key where there
// is one, shown in the main window's menu and in the context menus of the page's grids.

// A command named `name` with its caption and key, added to `owner`. Its key acts while `owner` is
// visible and in the active window (Qt::WindowShortcut), or only while `owner` has the focus
// (Qt::WidgetShortcut: the delete key of a grid, which the search fields keep for their text).
QAction* NewPageCommand(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key,
                        std::function<void()> run, Qt::ShortcutContext context = Qt::WindowShortcut);
// The same for a handler of the page (a member function without arguments).
template <class Page>
QAction* NewPageCommand(Page* page, const char* name, const QString& caption, const QKeySequence& key,
                        void (Page::*handler)())
{
    return NewPageCommand(page, name, caption, key, [page, handler] { (page->*handler)(); });
}
// "Suchen" (Strg+F): the cursor into the page's search field, with its text selected.
QAction* NewSearchCommand(QWidget* page, const char* name, QLineEdit* field);
// A separator between groups of commands.
QAction* NewCommandSeparator(QObject* parent);
// The grid's context menu (right mouse button, the menu key): the commands, in this order.
void SetGridContextCommands(QAbstractItemView* grid, const QList<QAction*>& commands);
