// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/updatecheck.h"

#include "session/config.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "util/messages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

// Packs a local time into the 32-bit DOS format: the high 16 bits hold the date (years since 1980
// in bits 9–15, month in 5–8, day in 0–4), the low 16 bits the time (hour in 11–15, minute in
// 5–10, seconds halved in 0–4). An invalid date, or a year outside 1980–2107, which 7 bits of
// years cannot hold, gives -1. Example: 2000-01-02 10:30:20 gives date 20<<9|1<<5|2 = 10274 and
// time 10<<11|30<<5|10 = 21450.
qint32 DosDateTime(const QDateTime& localTime)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    if (!d.isValid() || d.year() < 1980 || d.year() > 2107)
        return -1;
    const quint32 date = quint32(d.year() - 1980) << 9 | quint32(d.month()) << 5 | quint32(d.day());
    const quint32 time = quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
    return static_cast<qint32>(date << 16 | time);
}

// Gives -1 for an empty path, a missing file or a folder, else the file's modification time in DOS
// format, so two times less than two seconds apart can compare as equal.
qint32 DosFileAge(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || fi.isDir())
        return -1;
    return DosDateTime(fi.lastModified().toLocalTime());
}

// On Windows the fixed program name is looked for in the program folder and in the update folder.
// Elsewhere the running executable is compared with the file of the same name in the update
// folder.
UpdateFiles DefaultUpdateFiles(const QString& updateFolder)
{
    UpdateFiles f;
#ifdef Q_OS_WIN
    f.installedProgram = programFileFolder() + QStringLiteral("KvDokMan.EXE");
    f.newProgram = updateFolder + QStringLiteral("\\KvDokMan.EXE");
    f.updater = updateFolder + QStringLiteral("\\AUTOUP.EXE");
#else
    f.installedProgram = QCoreApplication::applicationFilePath();
    f.newProgram = updateFolder + u'/' + QFileInfo(f.installedProgram).fileName();
    f.updater = updateFolder + QStringLiteral("/autoup");
#endif
    return f;
}

// Each path is put in quotes so that QProcess::splitCommand in CheckForUpdate keeps a path with
// spaces as one argument. The result reads: updater, /ZMN, /CP, /A=installed program, /N=new
// program.
QString UpdaterCommandLine(const UpdateFiles& files)
{
    const QString q = QStringLiteral("\"");
    return q + files.updater + q + QStringLiteral(" ") + QStringLiteral("/ZMN ") + QStringLiteral("/CP ") +
           QStringLiteral("/A=") + q + files.installedProgram + q + QStringLiteral(" ") +
           QStringLiteral("/N=") + q + files.newProgram + q + QStringLiteral(" ");
}

bool CheckForUpdate(const Config& config)
{
    return CheckForUpdate(config, DefaultUpdateFiles(config.updateFolder));
}

// Returns true only when the user accepted and the updater start was attempted, so the caller must
// end the program. Every other path returns false.
bool CheckForUpdate(const Config& config, const UpdateFiles& files)
{
    if (config.updateFolder.isEmpty())
        return false;
    EnsureDirectory(config.updateFolder);

    const qint32 installedAge = DosFileAge(files.installedProgram);
    const qint32 newAge = DosFileAge(files.newProgram);
    // The update is offered only when the new file is strictly newer. A missing new program gives
    // -1 and never passes, while a missing installed program (-1) with any new file present does.
    if (installedAge >= newAge)
        return false;

    IniFile ini(config.iniFilePath);
    const QString options = QStringLiteral("Options");
    const QString key = QStringLiteral("UpdateAge");
    // The stored value is the age of a new program the user asked not to be reminded of. Only that
    // exact age is skipped, so a newer file placed in the update folder is offered again.
    const int declinedAge = ini.readInteger(options, key, -1);
    if (declinedAge > 0 && declinedAge == newAge)
        return false;

    int result = QDialog::Rejected;
    {
        TDlgShowUpdateTip dialog;
        result = msg().execDialog(dialog);
    }
    msg().setCursor(Messages::Cursor::Normal);

    if (result == QDialog::Accepted) {
        const QString commandLine = UpdaterCommandLine(files);
        // Clearing the declined age first means that, after a failed update, the new program is
        // offered again on the next start.
        reportIfNotWritten(ini.writeInteger(options, key, -1), config.iniFilePath);
        QStringList parts = QProcess::splitCommand(commandLine);
        const QString program = parts.isEmpty() ? QString() : parts.takeFirst();
        // Whether the updater could be started or not, this program ends so that it can be replaced.
        msg().startDetached(program, parts);
        return true;
    }

    // Only a "No" stores this age. A "Yes" leaves the key alone, so the same file is offered at
    // every start.
    if (!msg().askYesNo(QStringLiteral("Wollen Sie weiterhin auf die neuere Programmversion\n"
                                       "aufmerksam gemacht werden?")))
        reportIfNotWritten(ini.writeInteger(options, key, newAge), config.iniFilePath);
    return false;
}

TDlgShowUpdateTip::TDlgShowUpdateTip(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("DlgShowUpdateTip"));
    setWindowTitle(QStringLiteral("Hinweise zum Update"));

    labUpdateHinweis = new QLabel(QStringLiteral("Es gibt eine neuere Programmversion im Update-Ordner!\n"
                                                 "Soll Ihre Programmversion jetzt automatisch aktualisiert "
                                                 "werden?"),
                                  this);
    labUpdateHinweis->setObjectName(QStringLiteral("labUpdateHinweis"));
    labUpdateHinweis->setAlignment(Qt::AlignCenter);
    QFont big = labUpdateHinweis->font();
    big.setBold(true);
    // The heading grows to 1.4 times the default size, for example from 9 pt to 12.6 pt.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    labUpdateHinweis->setFont(big);

    btnOK = new QPushButton(QStringLiteral("&Ja"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnAbort = new QPushButton(QStringLiteral("&Nein"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setAutoDefault(false);
    for (QPushButton* b : {btnOK, btnAbort})
        b->setMinimumWidth(b->sizeHint().width() * 3 / 2);

    labEmpfehlung =
        new QLabel(QStringLiteral("Wählen Sie \"Ja\", um das Update durchzuführen (Empfohlen)."), this);
    labEmpfehlung->setObjectName(QStringLiteral("labEmpfehlung"));
    labEmpfehlung->setAlignment(Qt::AlignCenter);

    panInfoFile =
        new QLabel(QStringLiteral("Einzelheiten bitte der jeweiligen Update-Beschreibung entnehmen."), this);
    panInfoFile->setObjectName(QStringLiteral("panInfoFile"));
    panInfoFile->setFrameShape(QFrame::Panel);
    panInfoFile->setFrameShadow(QFrame::Sunken);
    panInfoFile->setMargin(4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addSpacing(24);
    buttons->addWidget(btnAbort);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 8);
    layout->addWidget(labUpdateHinweis);
    layout->addSpacing(16);
    layout->addLayout(buttons);
    layout->addSpacing(8);
    layout->addWidget(labEmpfehlung);
    layout->addSpacing(8);
    layout->addWidget(panInfoFile);
    // The dialog keeps the size its layout needs and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAbort, &QPushButton::clicked, this, &QDialog::reject);
}

// Escape and Enter go through reject() and accept(), which hide the dialog without a close event.
// Only a close request while visible, such as Alt+F4, is refused here.
void TDlgShowUpdateTip::closeEvent(QCloseEvent* event)
{
    // Only the two buttons (and Enter / Escape) close the dialog.
    if (isVisible())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
