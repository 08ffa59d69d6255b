// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/messages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace {
// Set by setInstance and not owned here. While it is null, instance() falls back to the built-in
// GuiMessages.
Messages* g_installed = nullptr;
} // namespace

// Returns the installed object if there is one. Otherwise it returns a function-local static
// GuiMessages, built on first use and kept for the rest of the run, so setInstance(nullptr) always
// returns to that same object.
Messages& Messages::instance()
{
    if (g_installed)
        return *g_installed;
    static GuiMessages gui;
    return gui;
}

void Messages::setInstance(Messages* messages)
{
    g_installed = messages;
}

// Maps Kind to a Qt icon and Buttons to Qt standard buttons, runs the box modally over the active
// window, then maps the pressed button back to an Answer. An empty caption takes the application
// name.
Messages::Answer GuiMessages::show(Kind kind, const QString& text, Buttons buttons, const QString& caption)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case Kind::Plain:
        break;
    case Kind::Information:
        icon = QMessageBox::Information;
        break;
    case Kind::Warning:
        icon = QMessageBox::Warning;
        break;
    case Kind::Error:
        icon = QMessageBox::Critical;
        break;
    case Kind::Question:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox::StandardButtons sb = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok:
        sb = QMessageBox::Ok;
        break;
    case Buttons::YesNo:
        sb = QMessageBox::Yes | QMessageBox::No;
        break;
    case Buttons::OkCancel:
        sb = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case Buttons::YesNoCancel:
        sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    // A message box must never show under a wait cursor.
    const int depth = cursorDepth_;
    // Lifts each override-cursor level this object pushed and pushes as many back once the box
    // closes. A wait cursor set before the box is therefore back afterwards, and cursorDepth_
    // itself stays unchanged.
    for (int i = 0; i < depth; ++i)
        QApplication::restoreOverrideCursor();
    QMessageBox box(icon, caption.isEmpty() ? QApplication::applicationName() : caption, text, sb,
                    QApplication::activeWindow());
    const int r = box.exec();
    for (int i = 0; i < depth; ++i)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    switch (r) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    // Ok, and any other code that exec returns, reads as Ok.
    default:
        return Answer::Ok;
    }
}

// Every Sound value plays the same system beep.
void GuiMessages::playSound(Sound)
{
    QApplication::beep();
}

void PrepareLinkFileDialog(QFileDialog& dialog, const QString& filter)
{
    // Open mode with AnyFile accepts a typed name that need not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    QString filters = filter;
#ifndef Q_OS_WIN
    // On Windows "*.*" matches every file; elsewhere it needs a dot in the name.
    static const QRegularExpression allFiles(QStringLiteral("(^|[(;\\s])\\*\\.\\*(?=$|[);\\s])"));
    // Example: "Alle Dateien (*.*)" becomes "Alle Dateien (*)". The capture keeps the preceding
    // "(", ";" or space, and the lookahead leaves the following one in place, so "a*.*" and
    // "*.*.bak" stay as they are.
    filters.replace(allFiles, QStringLiteral("\\1*"));
#endif
    dialog.setNameFilter(filters);
}

QString GuiMessages::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    QFileDialog dialog(parent, caption, dir);
    PrepareLinkFileDialog(dialog, filter);
    // A rejected dialog yields an empty string, the interface's sign for cancelled. An accepted
    // one yields the first selected file, or an empty string when the list is empty.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString GuiMessages::existingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString GuiMessages::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

int GuiMessages::execDialog(QDialog& dialog)
{
    return dialog.exec();
}

bool GuiMessages::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool GuiMessages::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

// Without a QApplication, as in a console run, nothing happens. Wait and SqlWait both show
// Qt::WaitCursor, and cursorDepth_ stays 0 or 1.
void GuiMessages::setCursor(Cursor cursor)
{
    // Like a global screen cursor: the last setting wins, Normal clears it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Normal pops the single override pushed below, and only when one is set, so repeated Normal
    // calls do nothing.
    if (cursor == Cursor::Normal) {
        if (cursorDepth_ > 0) {
            cursorDepth_ = 0;
            QApplication::restoreOverrideCursor();
        }
        return;
    }
    // Only the first Wait pushes a cursor; later ones replace the top one. A single restore in
    // Normal therefore clears it, however many Wait calls came before.
    if (cursorDepth_ == 0) {
        cursorDepth_ = 1;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    }
}

void GuiMessages::progress(const QString& text, qint64 done, qint64 total)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Built on the first call over the active window and reused until endProgress. It has no
    // cancel button and no automatic close or reset, and a zero minimum duration so it appears at
    // once.
    if (!progress_) {
        progress_ = new QProgressDialog(QApplication::activeWindow());
        progress_->setWindowModality(Qt::ApplicationModal);
        progress_->setCancelButton(nullptr);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setMinimumDuration(0);
    }
    // The bar counts in thousandths: the steps may be more than an int holds.
    progress_->setRange(0, 1000);
    progress_->setLabelText(text);
    // Example: done 3,000,000 of total 8,000,000 gives 375. A total of 0 or less shows 0, and done
    // beyond total is held at 1000.
    progress_->setValue(total > 0 ? int(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0);
    progress_->show();
    // Painted, but no input: a click now would start another action in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Deleting a null pointer does nothing, so this may be called without a prior progress().
// Resetting to null lets the next progress() build a new dialog.
void GuiMessages::endProgress()
{
    delete progress_;
    progress_ = nullptr;
}
