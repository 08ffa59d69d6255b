// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedmessages.h"

#include <QDialog>

ScriptedMessages::ScriptedMessages()
{
    // Installs this recorder as the Messages instance, so code under test that asks Messages
    // reaches it; the destructor resets the instance to null again.
    Messages::setInstance(this);
}

ScriptedMessages::~ScriptedMessages()
{
    Messages::setInstance(nullptr);
}

QStringList ScriptedMessages::texts() const
{
    QStringList r;
    for (const Shown& s : shown)
        r << s.text;
    return r;
}

// Empties every queue, record and counter between phases of one test; defaultAnswer, openUrlResult
// and startResult are kept as the test set them.
void ScriptedMessages::clear()
{
    answers.clear();
    fileNames.clear();
    dialogHandlers.clear();
    shown.clear();
    sounds.clear();
    openedUrls.clear();
    started.clear();
    cursors.clear();
    dialogsRun = 0;
    progressSteps.clear();
    progressTexts.clear();
    progressEnded = 0;
}

Messages::Answer ScriptedMessages::show(Kind kind, const QString& text, Buttons buttons, const QString&)
{
    shown << Shown{kind, text, buttons};
    // A box with only an Ok button is no question: it gives Ok without using up a queued answer,
    // which stays for the next real question.
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    if (!answers.isEmpty())
        return answers.dequeue();
    return defaultAnswer;
}

QString ScriptedMessages::openFileName(QWidget*, const QString&, const QString&, const QString&)
{
    // All three file dialogs draw from the one fileNames queue, so a test queues names in the
    // order the code asks for them.
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString ScriptedMessages::existingDirectory(QWidget*, const QString&, const QString&)
{
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString ScriptedMessages::saveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

int ScriptedMessages::execDialog(QDialog& dialog)
{
    // Counted before the handler is looked up, so a dialog rejected for lack of a handler still
    // shows in dialogsRun.
    ++dialogsRun;
    if (dialogHandlers.isEmpty())
        return QDialog::Rejected;
    return dialogHandlers.dequeue()(dialog);
}
