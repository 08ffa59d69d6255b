// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config.h"

#include "util/helpers.h"
#include "util/inifile.h"
#include "util/messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

// Gives the program folder in native form with a trailing separator, so callers can append a file
// name directly, as defaultIniFilePath does.
QString programFileFolder()
{
    // Before the application object exists, applicationDirPath cannot be asked, so the current
    // working folder is used instead.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    dir = QDir::toNativeSeparators(dir);
    // The separator is added only when missing, so a folder that already ends in one, such as a
    // drive root, is not doubled.
    if (!dir.endsWith(pathSeparator()))
        dir += pathSeparator();
    return dir;
}

QString defaultIniFilePath(const QString& programFolderWithSeparator)
{
    // The 255-character cap applies to the whole path, file name included.
    return QString(programFolderWithSeparator + QStringLiteral("KORVAN.INI")).left(255);
}

// Switches are matched by prefix without regard to case. Each of the three checks runs on its own,
// so a later argument of the same kind overrides an earlier one. Any other argument is ignored.
void ParseCommandLine(const QStringList& arguments, Config& config)
{
    for (const QString& arg : arguments) {
        const QString upper = arg.toUpper();
        // The value starts at the fourth character, which skips the switch and one character after
        // it: "/U:MEIER" gives "MEIER", and "/K:C:\kv\TEST" gives the INI path "C:\kv\TEST.INI".
        const QString value = arg.mid(3);
        if (upper.startsWith(QStringLiteral("/K")))
            config.iniFilePath = value.left(255) + QStringLiteral(".INI");
        if (upper.startsWith(QStringLiteral("/U")))
            config.commandLineUser = value.left(10);
        // An empty /P value becomes a single space, so the password is still non-empty and
        // automatic login stays on. Longer values are cut to 10 characters, as the user name is.
        if (upper.startsWith(QStringLiteral("/P")))
            config.commandLinePassword = value.isEmpty() ? QStringLiteral(" ") : value.left(10);
    }
}

namespace {
bool endsWithSeparator(const QString& s)
{
    return s.endsWith(u'\\') || s.endsWith(u'/');
}
} // namespace

void ReadKorvanIni(Config& c, const QString& programFolderWithSeparator)
{
    const IniFile ini(c.iniFilePath);
    const QString path = QStringLiteral("Path");
    const QString options = QStringLiteral("Options");
    const QString sep = pathSeparator();

    // Path/Prog defaults to the given folder, which carries a trailing separator. The chop below
    // removes one trailing "\" or "/", so the defaults that follow can add the separator
    // themselves.
    c.programFolder = ini.readString(path, QStringLiteral("Prog"), programFolderWithSeparator);
    if (endsWithSeparator(c.programFolder))
        c.programFolder.chop(1);
    // Help, User and Update default to subfolders of the program folder. With Prog "C:\KV" and a
    // backslash separator, the help folder is "C:\KV\Hilfe".
    c.helpFolder =
        ini.readString(path, QStringLiteral("Help"), c.programFolder + sep + QStringLiteral("Hilfe"));
    c.userFolder =
        ini.readString(path, QStringLiteral("User"), c.programFolder + sep + QStringLiteral("User"));
    // Collapse doubled separators everywhere, a leading pair included.
    while (c.userFolder.contains(QStringLiteral("\\\\")))
        c.userFolder.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    while (c.userFolder.contains(QStringLiteral("//")))
        c.userFolder.replace(QStringLiteral("//"), QStringLiteral("/"));
    c.updateFolder =
        ini.readString(path, QStringLiteral("Update"), c.programFolder + sep + QStringLiteral("Update"));
    c.databaseAlias = ini.readString(options, QStringLiteral("Database"), QStringLiteral("KORVAN"));
    c.useSqlUser = ini.readBool(options, QStringLiteral("UseSQLUser"), false);
    // The driver name is upper-cased before InitDatabaseType sees it, so "mssql" and "MSSQL"
    // select the same type.
    c.databaseType = db::InitDatabaseType(
        ini.readString(options, QStringLiteral("DatabaseDriverName"), QStringLiteral("MSSQL")).toUpper());
    c.databaseServerName = ini.readString(options, QStringLiteral("DatabaseServerName"));
    c.tablePrefix = db::InitTablePrefix(ini.readString(options, QStringLiteral("DatabaseTblPrefix")));
    c.databaseName = ini.readString(options, QStringLiteral("DatabaseName"), QStringLiteral("KORVAN"));
    c.databaseUser = ini.readString(options, QStringLiteral("DatabaseUser"), QStringLiteral("KORVAN"));
    // The encoded DPW entry takes precedence. The plain DatabasePW entry is read only when the
    // decoded value is empty.
    c.databasePassword = DecodePassword(ini.readString(options, QStringLiteral("DPW")));
    if (c.databasePassword.isEmpty())
        c.databasePassword = ini.readString(options, QStringLiteral("DatabasePW"));
}

bool reportIfNotWritten(bool written, const QString& file)
{
    // Warns only on failure and passes the flag through, so callers can return its result
    // directly.
    if (!written)
        msg().warning(
            QStringLiteral("Die Einstellungen konnten nicht in die Datei ") + QDir::toNativeSeparators(file) +
            QStringLiteral(" geschrieben werden.\nBitte prüfen Sie, ob die Datei beschreibbar ist."));
    return written;
}

QString MakeSettingsFileName(const QString& userFolder, const QString& shortName)
{
    // The 255-character cap covers the whole path, ".CFG" included.
    return QString(userFolder + pathSeparator() + shortName + QStringLiteral(".CFG")).left(255);
}

namespace {
// Each settings struct uses one of these section names for both load and save. Renaming one leaves
// values already stored under the old name unread.
const QString kMain = QStringLiteral("KvDokMan");
const QString kFileManager = QStringLiteral("KvDokManDatMan");
const QString kPreview = QStringLiteral("PreviewForm");
} // namespace

void UserSettings::load(const QString& file)
{
    const IniFile ini(file);
    // These defaults repeat the struct's member defaults, so a missing key leaves the same value a
    // fresh struct has.
    chkArtikelNurMitDoks = ini.readBool(kMain, QStringLiteral("chkArtikelNurMitDoks"), false);
    chkArtUngueltVerknMark = ini.readBool(kMain, QStringLiteral("chkArtUngueltVerknMark"), false);
    chkArtUngueltVerknAutoRefesh = ini.readBool(kMain, QStringLiteral("chkArtUngueltVerknAutoRefesh"), false);
    panArtikelTreeWidth = ini.readInteger(kMain, QStringLiteral("panArtikelTreeWidth"), 200);
    panArtikelDokumenteWidth = ini.readInteger(kMain, QStringLiteral("panArtikelDokumenteWidth"), 430);
    panKontakteGridWidth = ini.readInteger(kMain, QStringLiteral("panKontakteGridWidth"), 600);
    chkKontakteNurMitDoks = ini.readBool(kMain, QStringLiteral("chkKontakteNurMitDoks"), false);
    chkKontakteUngueltVerknMark = ini.readBool(kMain, QStringLiteral("chkKontakteUngueltVerknMark"), false);
    OpenDialog1InitialDir = ini.readString(kMain, QStringLiteral("OpenDialog1InitialDir"));
    OpenDialog2InitialDir = ini.readString(kMain, QStringLiteral("OpenDialog2InitialDir"));
}

bool UserSettings::save(const QString& file) const
{
    // Booleans are stored as "1" or "0". All ten pairs go to writeStrings in one call, so a failed
    // write gives one warning rather than one per key.
    const auto on = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("chkArtikelNurMitDoks"), on(chkArtikelNurMitDoks)},
        {QStringLiteral("chkArtUngueltVerknMark"), on(chkArtUngueltVerknMark)},
        {QStringLiteral("chkArtUngueltVerknAutoRefesh"), on(chkArtUngueltVerknAutoRefesh)},
        {QStringLiteral("panArtikelTreeWidth"), QString::number(panArtikelTreeWidth)},
        {QStringLiteral("panArtikelDokumenteWidth"), QString::number(panArtikelDokumenteWidth)},
        {QStringLiteral("panKontakteGridWidth"), QString::number(panKontakteGridWidth)},
        {QStringLiteral("chkKontakteNurMitDoks"), on(chkKontakteNurMitDoks)},
        {QStringLiteral("chkKontakteUngueltVerknMark"), on(chkKontakteUngueltVerknMark)},
        {QStringLiteral("OpenDialog1InitialDir"), OpenDialog1InitialDir},
        {QStringLiteral("OpenDialog2InitialDir"), OpenDialog2InitialDir}};
    return reportIfNotWritten(IniFile(file).writeStrings(kMain, values), file);
}

void FileManagerSettings::load(const QString& file)
{
    const IniFile ini(file);
    cboAnsichtItemIndex = ini.readInteger(kFileManager, QStringLiteral("cboAnsichtItemIndex"), 0);
    chkSucheDateiInDok = ini.readBool(kFileManager, QStringLiteral("chkSucheDateiInDok"), false);
    // The default is the plain string "sfMyComputer", the same as the struct default.
    RootFolder = ini.readString(kFileManager, QStringLiteral("RootFolder"), QStringLiteral("sfMyComputer"));
}

bool FileManagerSettings::save(const QString& file) const
{
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("cboAnsichtItemIndex"), QString::number(cboAnsichtItemIndex)},
        {QStringLiteral("chkSucheDateiInDok"),
         chkSucheDateiInDok ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("RootFolder"), RootFolder}};
    return reportIfNotWritten(IniFile(file).writeStrings(kFileManager, values), file);
}

void PreviewSettings::load(const QString& file)
{
    const IniFile ini(file);
    // Margins are in cm. The defaults are 1.5 left, 1.0 right, and 0.5 top and bottom.
    PrintMarginLeft = ini.readFloat(kPreview, QStringLiteral("PrintMarginLeft"), 1.5);
    PrintMarginRight = ini.readFloat(kPreview, QStringLiteral("PrintMarginRight"), 1.0);
    PrintMarginTop = ini.readFloat(kPreview, QStringLiteral("PrintMarginTop"), 0.5);
    PrintMarginBottom = ini.readFloat(kPreview, QStringLiteral("PrintMarginBottom"), 0.5);
    SeiteOrientation = ini.readInteger(kPreview, QStringLiteral("SeiteOrientation"), 0);
}

bool PreviewSettings::save(const QString& file) const
{
    // A default-constructed QLocale follows the program's default locale, so the decimal separator
    // of the written margins does too: under German formats 1.5 is written as "1,5".
    QLocale loc;
    // Without this option a large value would get a group separator, for example "1.234,5" instead
    // of "1234,5".
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // The 'g' format with 15 significant digits writes 1.5 as "1.5" without trailing zeros and
    // keeps up to 15 digits of longer values.
    const auto number = [&loc](double d) { return loc.toString(d, 'g', 15); };
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("PrintMarginLeft"), number(PrintMarginLeft)},
        {QStringLiteral("PrintMarginRight"), number(PrintMarginRight)},
        {QStringLiteral("PrintMarginTop"), number(PrintMarginTop)},
        {QStringLiteral("PrintMarginBottom"), number(PrintMarginBottom)},
        {QStringLiteral("SeiteOrientation"), QString::number(SeiteOrientation)}};
    return reportIfNotWritten(IniFile(file).writeStrings(kPreview, values), file);
}
