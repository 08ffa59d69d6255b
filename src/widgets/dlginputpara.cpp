// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dlginputpara.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>

namespace {
// Builds a fixed-size input dialog: a text, an optional hint and up to four label-and-field rows,
// with OK, cancel and help buttons. Callers set the label captions. When the dialog is shown,
// FormShow hides each row whose caption is empty and hides the hint when it has no text, then
// focuses the first field. The help button and F1 both call one handler, held in a function-local
// static that setHelpHandler fills, so every instance of the dialog shares it.
std::function<void()>& helpHandler()
{
    static std::function<void()> h;
    return h;
}
} // namespace

void TDlgInputPara::setHelpHandler(std::function<void()> handler)
{
    // Replaces the handler for all dialogs, including those already open; an empty function turns
    // help into a no-op.
    helpHandler() = std::move(handler);
}

TDlgInputPara::TDlgInputPara(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgInputPara"));
    setWindowTitle(QStringLiteral("Eingabe"));
    // Removes the title-bar help button, since help runs through btnHelp and F1.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button, so Enter in a field accepts the dialog. The other two buttons have
    // autoDefault off, so they never take that role when focused.
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnHelp = new QPushButton(this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnHelp->setToolTip(QStringLiteral("Hilfe"));
    btnHelp->setAutoDefault(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(btnOK);
    bar->addWidget(btnCancel);
    bar->addStretch();
    bar->addWidget(btnHelp);

    labText = new QLabel(QStringLiteral("Text"), this);
    labText->setObjectName(QStringLiteral("labText"));
    labText->setAlignment(Qt::AlignCenter);
    labText->setWordWrap(true);
    labHinweis = new QLabel(this);
    labHinweis->setObjectName(QStringLiteral("labHinweis"));
    labHinweis->setWordWrap(true);

    auto* grid = new QGridLayout;
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4};
    QLineEdit** fields[] = {&fldInput1, &fldInput2, &fldInput3, &fldInput4};
    for (int i = 0; i < 4; ++i) {
        // Empty until the caller names the row: a row without a label is not shown.
        *labels[i] = new QLabel(this);
        (*labels[i])->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        (*labels[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *fields[i] = new QLineEdit(this);
        (*fields[i])->setObjectName(QStringLiteral("fldInput%1").arg(i + 1));
        (*fields[i])->setFixedWidth(350);
        (*labels[i])->setBuddy(*fields[i]);
        grid->addWidget(*labels[i], i, 0);
        grid->addWidget(*fields[i], i, 1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(labText);
    layout->addWidget(labHinweis);
    layout->addLayout(grid);
    // The fixed size constraint makes the dialog follow its layout's size, so it shrinks when
    // FormShow hides rows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, &TDlgInputPara::btnHelpClick);
}

void TDlgInputPara::FormShow()
{
    QLabel* labels[] = {Label1, Label2, Label3, Label4};
    QLineEdit* fields[] = {fldInput1, fldInput2, fldInput3, fldInput4};
    for (int i = 0; i < 4; ++i) {
        const bool used = !labels[i]->text().isEmpty();
        labels[i]->setVisible(used);
        fields[i]->setVisible(used);
    }
    labHinweis->setVisible(!labHinweis->text().isEmpty());
    fldInput1->setFocus();
}

void TDlgInputPara::btnHelpClick()
{
    if (helpHandler())
        helpHandler()();
}

void TDlgInputPara::showEvent(QShowEvent* event)
{
    // FormShow runs before the base handling, so rows are already hidden or shown when the dialog
    // appears.
    FormShow();
    QDialog::showEvent(event);
}

void TDlgInputPara::keyPressEvent(QKeyEvent* event)
{
    // Esc rejects the dialog and F1 calls the help handler; both keys are consumed, and all other
    // keys go to QDialog.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        btnHelpClick();
        return;
    }
    QDialog::keyPressEvent(event);
}
