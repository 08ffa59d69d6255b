// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Erster Start": shown when the KORVAN.INI to be read does not exist (a program started from the
// desktop's menu without one beside it). It names the file looked for and the switch /K, and offers
// the ways forward: choose the ERP's INI file (the caller reads it as /K would and remembers it for
// the user), open the demo database (only when one was found), or end the program.
class TDlgErststart : public QDialog
{
    Q_OBJECT
public:
    enum class Choice { End, ChosenIni, Demo };

    // missingIni: the file looked for; demoIni: the demo's KORVAN.INI, empty when there is none.
    TDlgErststart(const QString& missingIni, const QString& demoIni, QWidget* parent = nullptr);

    Choice choice() const { return choice_; }
    // The INI file to read: the chosen one, or the demo's.
    QString iniFile() const { return iniFile_; }

    QLabel* labHinweis;
    QPushButton* btnIniWaehlen;
    QLabel* labIniWaehlen;
    QPushButton* btnDemo;
    QLabel* labDemo;
    QPushButton* btnBeenden;

public slots:
    // A file dialog for the INI file; a file without database settings is refused with a message
    // and the dialog stays open.
    void btnIniWaehlenClick();
    void btnDemoClick();
    void btnBeendenClick();

private:
    QString missingIni_;
    QString demoIni_;
    Choice choice_ = Choice::End;
    QString iniFile_;
};
