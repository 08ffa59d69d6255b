// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/movefolderdialog.h"

#include "db/query.h"
#include "session/appcontext.h"
#include "util/messages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the widgets with fixed object names, lays them out and wires the buttons. It then starts
// with both change buttons disabled, and with the undo button matching what the journal holds.
MovedFolderDialog::MovedFolderDialog(AppContext& ctx, const QString& journalFile, QWidget* parent)
    : QDialog(parent), ctx_(ctx), journal_(journalFile)
{
    setObjectName(QStringLiteral("dlgOrdnerVerschoben"));
    setWindowTitle(QStringLiteral("Ordner verschoben"));
    edtAlterOrdner = new QLineEdit(this);
    edtAlterOrdner->setObjectName(QStringLiteral("edtAlterOrdner"));
    edtNeuerOrdner = new QLineEdit(this);
    edtNeuerOrdner->setObjectName(QStringLiteral("edtNeuerOrdner"));
    btnNeuerOrdnerWaehlen = new QPushButton(QStringLiteral("Auswählen…"), this);
    btnNeuerOrdnerWaehlen->setObjectName(QStringLiteral("btnNeuerOrdnerWaehlen"));
    btnVorschau = new QPushButton(QStringLiteral("Vorschau"), this);
    btnVorschau->setObjectName(QStringLiteral("btnVorschau"));
    lblVorschau = new QLabel(this);
    lblVorschau->setObjectName(QStringLiteral("lblVorschau"));
    lblVorschau->setWordWrap(true);
    btnVorhandeneAendern = new QPushButton(QStringLiteral("Nur vorhandene Dateien ändern"), this);
    btnVorhandeneAendern->setObjectName(QStringLiteral("btnVorhandeneAendern"));
    btnAlleAendern = new QPushButton(QStringLiteral("Alle ändern"), this);
    btnAlleAendern->setObjectName(QStringLiteral("btnAlleAendern"));
    btnZuruecknehmen = new QPushButton(QStringLiteral("Letzte Ordner-Änderung zurücknehmen"), this);
    btnZuruecknehmen->setObjectName(QStringLiteral("btnZuruecknehmen"));
    lblErgebnis = new QLabel(this);
    lblErgebnis->setObjectName(QStringLiteral("lblErgebnis"));
    lblErgebnis->setWordWrap(true);

    // Row 0 lets the old-folder edit span columns 1 and 2. Row 1 puts the choose button in column
    // 2 beside the new-folder edit. Only column 1 stretches.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Alter Ordner:"), this), 0, 0);
    grid->addWidget(edtAlterOrdner, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Neuer Ordner:"), this), 1, 0);
    grid->addWidget(edtNeuerOrdner, 1, 1);
    grid->addWidget(btnNeuerOrdnerWaehlen, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(btnVorschau);
    actions->addWidget(btnVorhandeneAendern);
    actions->addWidget(btnAlleAendern);
    actions->addStretch(1);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The undo button sits in the button box with ActionRole. Only the box's rejected signal is
    // connected (to reject), so undo runs through its own clicked connection and never closes the
    // dialog.
    close->addButton(btnZuruecknehmen, QDialogButtonBox::ActionRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(actions);
    layout->addWidget(lblVorschau);
    layout->addWidget(lblErgebnis);
    layout->addStretch(1);
    layout->addWidget(close);
    resize(640, 260);

    connect(btnNeuerOrdnerWaehlen, &QPushButton::clicked, this, &MovedFolderDialog::chooseNewFolder);
    connect(btnVorschau, &QPushButton::clicked, this, &MovedFolderDialog::preview);
    connect(btnVorhandeneAendern, &QPushButton::clicked, this, &MovedFolderDialog::applyToExisting);
    connect(btnAlleAendern, &QPushButton::clicked, this, &MovedFolderDialog::applyToAll);
    connect(btnZuruecknehmen, &QPushButton::clicked, this, &MovedFolderDialog::undoLast);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // textEdited fires only on typing, not on setText, so chooseNewFolder calls foldersEdited
    // itself after filling the field.
    connect(edtAlterOrdner, &QLineEdit::textEdited, this, &MovedFolderDialog::foldersEdited);
    connect(edtNeuerOrdner, &QLineEdit::textEdited, this, &MovedFolderDialog::foldersEdited);
    // Until a preview succeeds, nothing can be applied. Undo is enabled only while the journal
    // holds a change not yet taken back.
    foldersEdited();
    updateUndo();
}

// Clearing planValid_ makes apply return at once, so a change is never written for folders other
// than the ones the shown preview was read with.
void MovedFolderDialog::foldersEdited()
{
    // A change is applied only as its preview showed it.
    planValid_ = false;
    lblVorschau->clear();
    btnVorhandeneAendern->setEnabled(false);
    btnAlleAendern->setEnabled(false);
}

void MovedFolderDialog::updateUndo()
{
    QString description;
    const bool possible = HasMovedFolderUndo(journal_, &description);
    btnZuruecknehmen->setEnabled(possible);
    // The description is only meaningful when a change can be taken back, so the tooltip is empty
    // otherwise.
    btnZuruecknehmen->setToolTip(possible ? QStringLiteral("Nimmt zurück: ") + description : QString());
}

void MovedFolderDialog::chooseNewFolder()
{
    const QString chosen =
        msg().existingDirectory(this, QStringLiteral("Neuen Ordner wählen"), edtNeuerOrdner->text());
    // An empty answer means the folder dialog was cancelled; the typed new folder stays as it was.
    if (chosen.isEmpty())
        return;
    // The chosen workstation folder is turned into its stored form, judged by the old folder as
    // typed at this moment. For example, "/mnt/k/Plaene" becomes "K:\Plaene\" when a pair maps it
    // and the old folder ends with a separator.
    edtNeuerOrdner->setText(MovedFolderTarget(edtAlterOrdner->text(), chosen));
    foldersEdited();
}

void MovedFolderDialog::preview()
{
    // This runs before any check, so a preview that fails leaves no plan that could be applied.
    foldersEdited();
    // The pair is refused here before anything is read. PlanMovedFolder can still refuse it
    // through plan_.problem.
    const QString problem = MovedFolderProblem(edtAlterOrdner->text(), edtNeuerOrdner->text());
    if (!problem.isEmpty()) {
        msg().warning(problem);
        return;
    }
    try {
        plan_ = PlanMovedFolder(ctx_, edtAlterOrdner->text(), edtNeuerOrdner->text());
    } catch (const AbortSignal&) {
        // planValid_ stays false, so the change buttons stay disabled.
        return; // reported by the query operations
    }
    if (!plan_.problem.isEmpty()) {
        msg().warning(plan_.problem);
        return;
    }
    planValid_ = true;
    QString text = MovedFolderCountsText(plan_);
    // Shown when the path mapping changed the typed folder, for example "/mnt/k/Plaene/" stored as
    // "K:\Plaene\".
    if (plan_.storedNewFolder != plan_.newFolder)
        text +=
            QStringLiteral("\nGespeichert wird der neue Ordner als \"") + plan_.storedNewFolder + u'"' + u'.';
    // At most 20 folder lines are shown, and then one line says how many more there are.
    const QString list = MovedFolderListText(plan_, 20);
    if (!list.isEmpty())
        text += u'\n' + list;
    lblVorschau->setText(text);
    const MovedFolderCounts counts = plan_.counts();
    // "Only existing" needs at least one link whose file would then exist. "All" needs any link at
    // all.
    btnVorhandeneAendern->setEnabled(counts.totalExisting() > 0);
    btnAlleAendern->setEnabled(counts.total() > 0);
}

void MovedFolderDialog::apply(bool onlyExisting)
{
    if (!planValid_)
        return;
    const MovedFolderCounts counts = plan_.counts();
    // n is both the number in the question and the progress total. With onlyExisting, it leaves
    // out links whose file is missing or could not be tested.
    const int n = onlyExisting ? counts.totalExisting() : counts.total();
    if (!msg().askYesNo(QStringLiteral("Wollen Sie den Ordner von ") + QString::number(n) +
                        QStringLiteral(" Verknüpfungen wirklich ändern?")))
        return;
    MovedFolderResult result;
    QString error;
    bool ok = false;
    const int total = n;
    // The total passed in by ApplyMovedFolder is ignored here. Progress is shown against n.
    auto progress = [total](qint64 done, qint64) {
        msg().progress(QStringLiteral("Verknüpfungen werden geändert: ") + QString::number(done) +
                           QStringLiteral(" von ") + QString::number(total),
                       done, total);
    };
    try {
        ok = ApplyMovedFolder(ctx_, plan_, onlyExisting, journal_, &result, &error, progress);
    } catch (const AbortSignal&) {
        // Reported by the query operations; the part being written was rolled back, every row is
        // in the journal.
        msg().endProgress();
        // Parts committed before the abort may have changed rows, so the caller must rescan. The
        // journal now holds the change, so undo is refreshed, and the stale plan is dropped.
        changed_ = true;
        lblErgebnis->setText(QStringLiteral("Abgebrochen. ") + MovedFolderResultText(result) +
                             QStringLiteral(" Mit \"Letzte Ordner-Änderung zurücknehmen\" wird die Änderung "
                                            "zurückgenommen."));
        updateUndo();
        foldersEdited();
        return;
    }
    msg().endProgress();
    // False means the database was not touched (a plan problem or an unwritable journal), so the
    // preview stays usable.
    if (!ok) {
        msg().warning(error);
        return;
    }
    // Once any call has written rows, changed_ stays true for the rest of the dialog's life.
    changed_ = changed_ || result.changed > 0;
    lblErgebnis->setText(MovedFolderResultText(result));
    foldersEdited();
    updateUndo();
}

void MovedFolderDialog::undoLast()
{
    QString description;
    // The journal is read again instead of trusting the button state. When nothing is left to take
    // back, only the button is corrected.
    if (!HasMovedFolderUndo(journal_, &description)) {
        updateUndo();
        return;
    }
    if (!msg().askYesNo(QStringLiteral("Wollen Sie die letzte Ordner-Änderung ") + description +
                        QStringLiteral(" wirklich zurücknehmen?")))
        return;
    MovedFolderResult result;
    QString error;
    bool ok = false;
    // Unlike apply, this uses the total reported by UndoMovedFolder, because the rows to reset
    // come from the journal.
    auto progress = [](qint64 done, qint64 total) {
        msg().progress(QStringLiteral("Verknüpfungen werden zurückgesetzt: ") + QString::number(done) +
                           QStringLiteral(" von ") + QString::number(total),
                       done, total);
    };
    try {
        ok = UndoMovedFolder(ctx_, journal_, &result, &error, progress);
    } catch (const AbortSignal&) {
        msg().endProgress();
        // Some parts may already be committed, so the caller must rescan. Undo is refreshed from
        // the journal.
        changed_ = true;
        lblErgebnis->setText(QStringLiteral("Abgebrochen. ") + MovedFolderUndoText(result));
        updateUndo();
        return;
    }
    msg().endProgress();
    changed_ = changed_ || result.changed > 0;
    if (!ok)
        msg().warning(error);
    lblErgebnis->setText(MovedFolderUndoText(result));
    foldersEdited();
    updateUndo();
}
