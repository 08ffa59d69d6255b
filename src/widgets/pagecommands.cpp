// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/pagecommands.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLineEdit>
#include <QWidget>

QAction* NewPageCommand(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key,
                        std::function<void()> run, Qt::ShortcutContext context)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(QLatin1String(name));
    // An empty key sets neither a shortcut nor a context, so the command works only from menus.
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(context);
    }
    // Qt fires an action's shortcut only for actions added to a widget; adding it to owner also
    // ties the shortcut context to owner.
    owner->addAction(action);
    // owner is the connection's context, so the connection ends with owner; run is moved into the
    // lambda, which then holds the only copy.
    QObject::connect(action, &QAction::triggered, owner, [run = std::move(run)] { run(); });
    return action;
}

QAction* NewSearchCommand(QWidget* page, const char* name, QLineEdit* field)
{
    return NewPageCommand(page, name, QStringLiteral("&Suchen"), QKeySequence(Qt::CTRL | Qt::Key_F), [field] {
        field->setFocus(Qt::ShortcutFocusReason);
        // Selecting all lets the next typed text replace the previous search.
        field->selectAll();
    });
}

QAction* NewCommandSeparator(QObject* parent)
{
    auto* separator = new QAction(parent);
    separator->setSeparator(true);
    return separator;
}

void SetGridContextCommands(QAbstractItemView* grid, const QList<QAction*>& commands)
{
    // With ActionsContextMenu the grid shows its own action list in the order added; these are the
    // page's action objects, so menu entry and shortcut run the same command.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* command : commands)
        grid->addAction(command);
}
