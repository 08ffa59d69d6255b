// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "db/dialect.h"

#include <QString>
#include <QStringList>

// The configuration of one run: command-line values and the values read from KORVAN.INI.
struct Config
{
    // Command line
    QString commandLineUser;     // at most 10 characters
    QString commandLinePassword; // at most 10 characters; non-empty means automatic login

    // KORVAN.INI
    QString iniFilePath;
    QString programFolder;
    QString helpFolder;
    QString userFolder;
    QString updateFolder;
    QString databaseAlias = QStringLiteral("KORVAN");
    DatabaseType databaseType = DatabaseType::None;
    bool useSqlUser = false;
    QString databaseServerName;
    QString tablePrefix;
    QString databaseName = QStringLiteral("KORVAN");
    QString databaseUser = QStringLiteral("KORVAN");
    QString databasePassword;
};

// The program file now running (the executable), or the one set with SetProgramFilePath.
QString ProgramFilePath();
// Takes another program file as the running one (tests: a program "installed" in a folder of
// theirs); empty goes back to the executable.
void SetProgramFilePath(const QString& path);
// The folder of the program file with its trailing separator.
QString programFileFolder();
// Default INI path: the program folder followed by "KORVAN.INI".
QString defaultIniFilePath(const QString& programFolderWithSeparator);

// Reads the switches /K, /U and /P (arguments without the program name).
void ParseCommandLine(const QStringList& arguments, Config& config);
// Reads KORVAN.INI (config.iniFilePath) in the documented order; sets the database type and the
// table prefix through InitDatabaseType / InitTablePrefix. programFolderWithSeparator is the
// default of Path/Prog.
void ReadKorvanIni(Config& config, const QString& programFolderWithSeparator);

// Where the program keeps the files that belong beside the program file on Windows (the grid
// layouts "<program name>.ini", and the User and Update folders where KORVAN.INI names no folder):
// beside the program only in a copy of its own (a portable copy). That is a folder this user may
// write to that is not one of the system's program folders (below /usr, /bin, /sbin, /lib, /snap:
// the package manager owns them, and root could write there but must not leave files for
// everyone), and, below /opt (where packages are installed too), only when the marker file
// "kvdokman.portable" or a layout file from an earlier run is there. Otherwise the user's folders
// of the desktop (XDG): ProgramConfigFolder() and ProgramDataFolder().
bool KeepFilesBesideProgram(const QString& programFolder);
// The marker that makes a copy below /opt portable.
QString PortableMarkerName();
// The user's folders of the program: "$XDG_CONFIG_HOME/KvDokMan" (~/.config/KvDokMan, also the
// folder of the window placement) and "$XDG_DATA_HOME/KvDokMan" (~/.local/share/KvDokMan).
QString ProgramConfigFolder();
QString ProgramDataFolder();
// Without a Path/Prog in KORVAN.INI the folders User and Update default to the program's folder;
// for a program that does not keep its files there (KeepFilesBesideProgram) they become
// ProgramConfigFolder()/User and ProgramDataFolder()/Update instead, each only where KORVAN.INI
// does not name it.
void PlaceDefaultFoldersForInstalledProgram(Config& config, const QString& programFolderWithSeparator);

// The KORVAN.INI chosen by the user at a first start, remembered per user in the settings store
// of the window placement (section "Start", key "KorvanIni"); empty when none was chosen.
QString RememberedKorvanIni();
// Remembers it; a failed write is reported (one warning) and gives false.
bool RememberKorvanIni(const QString& path);
// Whether the arguments name an INI file with /K.
bool CommandLineNamesIni(const QStringList& arguments);
// Without /K in the arguments and without a file at config.iniFilePath (no KORVAN.INI beside the
// program), config.iniFilePath becomes the remembered INI file when that one exists. For the
// windows and for the commands without windows alike.
void UseRememberedKorvanIni(const QStringList& arguments, Config& config);
// The demo's KORVAN.INI when a demo database is there (an SQLITE INI whose database file
// exists): "demo/KORVAN.INI" in the program folder or in its parent (a build in the checkout), then
// "kvdokman/demo/KORVAN.INI" in the system's data folders (XDG_DATA_HOME, XDG_DATA_DIRS). Empty when
// there is none (the Debian package does not ship the demo).
QString FindDemoIni(const QString& programFolder);
// The folder the demo's relative folders start from: the parent of the demo folder.
QString DemoBaseFolder(const QString& demoIni);

// Shows a warning in German when a settings file (KORVAN.INI or the user's settings) could not be
// written; returns `written`.
bool reportIfNotWritten(bool written, const QString& file);

// The per-user settings file: UserFolder, separator, short name, ".CFG".
QString MakeSettingsFileName(const QString& userFolder, const QString& shortName);

// Section "KvDokMan" of the per-user settings.
struct UserSettings
{
    bool chkArtikelNurMitDoks = false;
    bool chkArtUngueltVerknMark = false;
    bool chkArtUngueltVerknAutoRefesh = false;
    int panArtikelTreeWidth = 200;
    int panArtikelDokumenteWidth = 430;
    int panKontakteGridWidth = 600;
    bool chkKontakteNurMitDoks = false;
    bool chkKontakteUngueltVerknMark = false;
    QString OpenDialog1InitialDir;
    QString OpenDialog2InitialDir;

    void load(const QString& settingsFile);
    // Writes all ten keys at once; a failed write is reported (one warning) and gives false.
    bool save(const QString& settingsFile) const;
};

// Section "KvDokManDatMan" (file manager).
struct FileManagerSettings
{
    int cboAnsichtItemIndex = 0;
    bool chkSucheDateiInDok = false;
    QString RootFolder = QStringLiteral("sfMyComputer");

    void load(const QString& settingsFile);
    // Writes the section's keys at once; a failed write is reported (one warning) and gives false.
    bool save(const QString& settingsFile) const;
};

// Section "PreviewForm" (print preview); margins in cm.
struct PreviewSettings
{
    double PrintMarginLeft = 1.5;
    double PrintMarginRight = 1.0;
    double PrintMarginTop = 0.5;
    double PrintMarginBottom = 0.5;
    int SeiteOrientation = 0; // 0 portrait, other landscape

    void load(const QString& settingsFile);
    // Writes the section's keys at once; a failed write is reported (one warning) and gives false.
    bool save(const QString& settingsFile) const;
};
