// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/namedwidgets.h"

#include <QLabel>
#include <QPushButton>

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    // The name is read as Latin-1; the button is owned by parent like any child widget.
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    // The label gets its name the same way, for the same lookup by name.
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
