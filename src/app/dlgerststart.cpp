// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dlgerststart.h"

#include "session/appinfo.h"
#include "util/inifile.h"
#include "util/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDlgErststart::TDlgErststart(const QString& missingIni, const QString& demoIni, QWidget* parent)
    : QDialog(parent), missingIni_(missingIni), demoIni_(demoIni)
{
    setObjectName(QStringLiteral("DlgErststart"));
    setWindowTitle(appinfo::applicationTitle() + QStringLiteral(" – Erster Start"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The missing file is shown as an absolute path with native separators, whatever form it was
    // given in.
    const QString shown = QDir::toNativeSeparators(QFileInfo(missingIni).absoluteFilePath());
    labHinweis = new QLabel(
        QStringLiteral("Die Einstellungsdatei des KORVAN-Systems wurde nicht gefunden:\n") + shown +
            QStringLiteral("\n\nDer DokumentenManager liest die Datenbank-Einstellungen aus der KORVAN.INI "
                           "neben dem Programm oder aus der Datei, die der Schalter /K beim Aufruf nennt:\n"
                           "    kvdokman /K:/srv/korvan/KORVAN\nliest /srv/korvan/KORVAN.INI."),
        this);
    labHinweis->setObjectName(QStringLiteral("labHinweis"));
    labHinweis->setWordWrap(true);
    // The text can be selected so the path and example can be copied.
    labHinweis->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btnIniWaehlen = new QPushButton(QStringLiteral("KORVAN.INI wählen…"), this);
    btnIniWaehlen->setObjectName(QStringLiteral("btnIniWaehlen"));
    // The INI choice is the default button; the others have auto-default off, so Enter always
    // picks it.
    btnIniWaehlen->setDefault(true);
    labIniWaehlen =
        new QLabel(QStringLiteral("Die INI-Datei Ihres KORVAN-Systems auswählen. Die Auswahl wird "
                                  "für Ihr Benutzerkonto gespeichert und bei jedem Start ohne /K "
                                  "gelesen; ein /K beim Aufruf geht vor."),
                   this);
    labIniWaehlen->setObjectName(QStringLiteral("labIniWaehlen"));
    labIniWaehlen->setWordWrap(true);
    labIniWaehlen->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    btnDemo = new QPushButton(QStringLiteral("Demo-Datenbank öffnen"), this);
    btnDemo->setObjectName(QStringLiteral("btnDemo"));
    btnDemo->setAutoDefault(false);
    labDemo = new QLabel(QStringLiteral("Das Programm mit den Beispieldaten ausprobieren (") +
                             QDir::toNativeSeparators(demoIni) +
                             QStringLiteral("). Die Auswahl wird nicht gespeichert."),
                         this);
    labDemo->setObjectName(QStringLiteral("labDemo"));
    labDemo->setWordWrap(true);
    labDemo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Offered only where a demo is installed (the Debian package does not ship one).
    btnDemo->setVisible(!demoIni.isEmpty());
    labDemo->setVisible(!demoIni.isEmpty());

    btnBeenden = new QPushButton(QStringLiteral("Beenden"), this);
    btnBeenden->setObjectName(QStringLiteral("btnBeenden"));
    btnBeenden->setAutoDefault(false);

    auto* choices = new QGridLayout;
    choices->setColumnStretch(1, 1);
    choices->setHorizontalSpacing(12);
    choices->addWidget(btnIniWaehlen, 0, 0, Qt::AlignTop);
    choices->addWidget(labIniWaehlen, 0, 1);
    choices->addWidget(btnDemo, 1, 0, Qt::AlignTop);
    choices->addWidget(labDemo, 1, 1);

    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(btnBeenden);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labHinweis);
    layout->addSpacing(8);
    layout->addLayout(choices);
    layout->addSpacing(8);
    layout->addLayout(bar);
    // The dialog is 560 pixels wide; with word-wrapped labels, its height is taken from the
    // layout's height for that width, otherwise from the size hint.
    resize(560, layout->hasHeightForWidth() ? layout->totalHeightForWidth(560) : sizeHint().height());

    connect(btnIniWaehlen, &QPushButton::clicked, this, &TDlgErststart::btnIniWaehlenClick);
    connect(btnDemo, &QPushButton::clicked, this, &TDlgErststart::btnDemoClick);
    connect(btnBeenden, &QPushButton::clicked, this, &TDlgErststart::btnBeendenClick);
}

void TDlgErststart::btnIniWaehlenClick()
{
    const QString file =
        msg().openFileName(this, QStringLiteral("KORVAN.INI wählen"), QDir::homePath(),
                           QStringLiteral("KORVAN-Einstellungen (*.INI *.ini *.Ini);;Alle Dateien (*)"));
    // An empty name means the file dialog was cancelled; the dialog stays open for another choice.
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    // A folder or an unreadable file is refused with a warning, and the dialog stays open.
    if (!info.isFile() || !info.isReadable()) {
        msg().warning(QStringLiteral("Die Datei ") + QDir::toNativeSeparators(file) +
                      QStringLiteral(" kann nicht gelesen werden."));
        return;
    }
    // A file without the section of the database settings is not the ERP's INI file: reading it
    // would only try the default connection.
    if (!IniFile(file).sectionExists(QStringLiteral("Options"))) {
        msg().warning(QStringLiteral("Die Datei ") + QDir::toNativeSeparators(file) +
                      QStringLiteral(" enthält keine Datenbank-Einstellungen (Abschnitt [Options]).\n"
                                     "Bitte wählen Sie die KORVAN.INI Ihres KORVAN-Systems."));
        return;
    }
    // Only a readable file with an [Options] section is stored, as an absolute path, before the
    // dialog is accepted.
    choice_ = Choice::ChosenIni;
    iniFile_ = info.absoluteFilePath();
    accept();
}

void TDlgErststart::btnDemoClick()
{
    // Without a demo path the button does nothing; it is also hidden then.
    if (demoIni_.isEmpty())
        return;
    choice_ = Choice::Demo;
    // The demo path is taken exactly as given to the constructor, without making it absolute.
    iniFile_ = demoIni_;
    accept();
}

void TDlgErststart::btnBeendenClick()
{
    choice_ = Choice::End;
    // Ending clears any earlier path, so a rejected dialog never carries a file.
    iniFile_.clear();
    reject();
}
