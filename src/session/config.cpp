// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/config.h"

#include "util/helpers.h"
#include "util/inifile.h"
#include "util/messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// A function-local static, created on first use, so ProgramFilePath and SetProgramFilePath share
// one override without depending on the order in which globals are initialised.
QString& programFileOverride()
{
    static QString p;
    return p;
}
} // namespace

QString ProgramFilePath()
{
    // A non-empty override always wins. Without a QCoreApplication the executable cannot be asked,
    // so the result is empty, and programFileFolder then falls back to the current directory.
    if (!programFileOverride().isEmpty())
        return programFileOverride();
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

void SetProgramFilePath(const QString& path)
{
    programFileOverride() = path;
}

QString programFileFolder()
{
    const QString program = ProgramFilePath();
    // Example: program "/opt/kv/kvdokman" gives "/opt/kv", which is turned into native separators
    // and gets the separator appended once.
    QString dir = !program.isEmpty() ? QFileInfo(program).absolutePath() : QDir::currentPath();
    dir = QDir::toNativeSeparators(dir);
    if (!dir.endsWith(pathSeparator()))
        dir += pathSeparator();
    return dir;
}

QString defaultIniFilePath(const QString& programFolderWithSeparator)
{
    // The cut applies to the whole path, so a folder longer than 245 characters yields a name that
    // no longer ends in the INI file name.
    return QString(programFolderWithSeparator + QStringLiteral("KORVAN.INI")).left(255);
}

// Every argument is tested against all three switches, and a later switch of the same kind
// overwrites an earlier one. The value starts at the fourth character, after the switch and one
// following character: "/K=c:\cfg\mine" gives iniFilePath "c:\cfg\mine.INI".
void ParseCommandLine(const QStringList& arguments, Config& config)
{
    for (const QString& arg : arguments) {
        const QString upper = arg.toUpper();
        const QString value = arg.mid(3);
        if (upper.startsWith(QStringLiteral("/K")))
            config.iniFilePath = value.left(255) + QStringLiteral(".INI");
        if (upper.startsWith(QStringLiteral("/U")))
            config.commandLineUser = value.left(10);
        // "/P=" has an empty value and becomes a single space, so the password stays non-empty and
        // still asks for the automatic login.
        if (upper.startsWith(QStringLiteral("/P")))
            config.commandLinePassword = value.isEmpty() ? QStringLiteral(" ") : value.left(10);
    }
}

namespace {
bool endsWithSeparator(const QString& s)
{
    // Both separators are accepted because INI values may be written in Windows or Unix form.
    return s.endsWith(u'\\') || s.endsWith(u'/');
}
} // namespace

void ReadKorvanIni(Config& c, const QString& programFolderWithSeparator)
{
    const IniFile ini(c.iniFilePath);
    const QString path = QStringLiteral("Path");
    const QString options = QStringLiteral("Options");
    const QString sep = pathSeparator();

    // The default carries a trailing separator that the next step removes again (one character
    // only), so Help, User and Update get exactly one separator between folder and name.
    c.programFolder = ini.readString(path, QStringLiteral("Prog"), programFolderWithSeparator);
    if (endsWithSeparator(c.programFolder))
        c.programFolder.chop(1);
    c.helpFolder =
        ini.readString(path, QStringLiteral("Help"), c.programFolder + sep + QStringLiteral("Hilfe"));
    c.userFolder =
        ini.readString(path, QStringLiteral("User"), c.programFolder + sep + QStringLiteral("User"));
    // Collapse doubled separators everywhere, a leading pair included.
    while (c.userFolder.contains(QStringLiteral("\\\\")))
        c.userFolder.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    // Each replace works on non-overlapping pairs, so the loop repeats until none is left:
    // "a//b///c" becomes "a/b//c" and then "a/b/c".
    while (c.userFolder.contains(QStringLiteral("//")))
        c.userFolder.replace(QStringLiteral("//"), QStringLiteral("/"));
    c.updateFolder =
        ini.readString(path, QStringLiteral("Update"), c.programFolder + sep + QStringLiteral("Update"));
    c.databaseAlias = ini.readString(options, QStringLiteral("Database"), QStringLiteral("KORVAN"));
    c.useSqlUser = ini.readBool(options, QStringLiteral("UseSQLUser"), false);
    // The driver name is upper-cased first, so "sqlite" and "SQLITE" choose the same type; without
    // the key it is "MSSQL".
    c.databaseType = db::InitDatabaseType(
        ini.readString(options, QStringLiteral("DatabaseDriverName"), QStringLiteral("MSSQL")).toUpper());
    c.databaseServerName = ini.readString(options, QStringLiteral("DatabaseServerName"));
    c.tablePrefix = db::InitTablePrefix(ini.readString(options, QStringLiteral("DatabaseTblPrefix")));
    c.databaseName = ini.readString(options, QStringLiteral("DatabaseName"), QStringLiteral("KORVAN"));
    c.databaseUser = ini.readString(options, QStringLiteral("DatabaseUser"), QStringLiteral("KORVAN"));
    // The decoded DPW value takes precedence; the plain DatabasePW is read only when the decoding
    // gives an empty text.
    c.databasePassword = DecodePassword(ini.readString(options, QStringLiteral("DPW")));
    if (c.databasePassword.isEmpty())
        c.databasePassword = ini.readString(options, QStringLiteral("DatabasePW"));
}

namespace {
// Whether this user (the effective one: a program started through sudo counts as root) may create
// files in the folder.
bool folderWritable(const QString& folder)
{
#ifdef Q_OS_UNIX
    // AT_EACCESS checks with the effective IDs. W_OK and X_OK are both needed because creating a
    // file in a folder takes write and search permission on it.
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
#else
    return QFileInfo(folder).isWritable();
#endif
}

bool fileWritable(const QString& file)
{
#ifdef Q_OS_UNIX
    // An existing file only has to be writable, so no search permission is tested here.
    return ::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), W_OK, AT_EACCESS) == 0;
#else
    return QFileInfo(file).isWritable();
#endif
}

bool isBelow(const QString& path, const QString& root)
{
    // The added "/" keeps "/usrx" from counting as below "/usr", while "/usr/local" and "/usr"
    // itself do. Both paths must be in the same form, without a trailing slash.
    return path == root || path.startsWith(root + u'/');
}

// The key exists in the section (an empty value counts).
bool hasKey(const IniFile& ini, const QString& section, const QString& key)
{
    // Keys match case-insensitively, so "prog=" in the file counts as Prog.
    const auto values = ini.readSection(section);
    return std::any_of(values.begin(), values.end(), [&key](const QPair<QString, QString>& kv) {
        return kv.first.compare(key, Qt::CaseInsensitive) == 0;
    });
}

const QString kStartGroup = QStringLiteral("Start");
const QString kKorvanIniKey = QStringLiteral("KorvanIni");

QString settingsStoreFile()
{
    // The file of QSettings("KvDokMan", "KvDokMan") (the window placement), looked up anew each time
    // so that it follows XDG_CONFIG_HOME.
    return ProgramConfigFolder() + QStringLiteral("/KvDokMan.conf");
}
} // namespace

QString PortableMarkerName()
{
    return QStringLiteral("kvdokman.portable");
}

bool KeepFilesBesideProgram(const QString& programFolder)
{
    QString folder = QDir::fromNativeSeparators(programFolder);
    // Trailing slashes are stripped, but a lone "/" is kept so the root folder stays a valid path:
    // "/opt/kv/" becomes "/opt/kv".
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QFileInfo info(folder);
    if (!info.isDir() || !folderWritable(folder))
        return false;
#ifdef Q_OS_UNIX
    // The canonical path resolves symbolic links, so a link from the home folder into /usr still
    // counts as a system folder.
    const QString real = info.canonicalFilePath();
    for (const char* system : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/snap"})
        if (isBelow(real, QString::fromLatin1(system)))
            return false;
    // The layout file takes the program file's complete base name: program "kvdokman" gives
    // "kvdokman.ini".
    const QString layoutFile = QFileInfo(ProgramFilePath()).completeBaseName() + QStringLiteral(".ini");
    const QDir dir(real);
    const bool layoutThere = dir.exists(layoutFile);
    // A layout file that exists but cannot be rewritten rules out this folder even outside /opt.
    if (layoutThere && !fileWritable(dir.filePath(layoutFile)))
        return false;
    // Below /opt only the marker or an earlier layout file makes the copy portable. Any other
    // writable folder that is not a system folder keeps the files beside the program.
    if (isBelow(real, QStringLiteral("/opt")))
        return layoutThere || dir.exists(PortableMarkerName());
#endif
    return true;
}

QString ProgramConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/KvDokMan");
}

QString ProgramDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/KvDokMan");
}

void PlaceDefaultFoldersForInstalledProgram(Config& c, const QString& programFolderWithSeparator)
{
    const IniFile ini(c.iniFilePath);
    const QString path = QStringLiteral("Path");
    // A Prog key, even an empty one, means the INI file places the folders itself, so nothing is
    // moved. The values this sets would be overwritten by a later ReadKorvanIni, so it belongs
    // after it.
    if (hasKey(ini, path, QStringLiteral("Prog")) || KeepFilesBesideProgram(programFolderWithSeparator))
        return;
    if (!hasKey(ini, path, QStringLiteral("User")))
        c.userFolder = QDir::toNativeSeparators(ProgramConfigFolder() + QStringLiteral("/User"));
    if (!hasKey(ini, path, QStringLiteral("Update")))
        c.updateFolder = QDir::toNativeSeparators(ProgramDataFolder() + QStringLiteral("/Update"));
}

QString RememberedKorvanIni()
{
    // A missing store file or key gives an empty value and thus an empty path.
    QSettings s(settingsStoreFile(), QSettings::IniFormat);
    s.beginGroup(kStartGroup);
    return s.value(kKorvanIniKey).toString();
}

bool RememberKorvanIni(const QString& path)
{
    const QString file = settingsStoreFile();
    // The folder is created first so that the store can be written on a first start. sync writes
    // at once, so status() reports this write.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(kStartGroup);
    s.setValue(kKorvanIniKey, path);
    s.endGroup();
    s.sync();
    return reportIfNotWritten(s.status() == QSettings::NoError, file);
}

bool CommandLineNamesIni(const QStringList& arguments)
{
    // The test matches ParseCommandLine's case-insensitive "/K" prefix, so both agree on whether
    // /K was given.
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const QString& arg) { return arg.toUpper().startsWith(QStringLiteral("/K")); });
}

void UseRememberedKorvanIni(const QStringList& arguments, Config& config)
{
    // /K or an existing file at the configured path leaves the path alone. A remembered path whose
    // file has gone is ignored, and the configuration stays unchanged.
    if (CommandLineNamesIni(arguments) || QFileInfo(config.iniFilePath).isFile())
        return;
    const QString remembered = RememberedKorvanIni();
    if (!remembered.isEmpty() && QFileInfo(remembered).isFile())
        config.iniFilePath = remembered;
}

namespace {
bool isDemo(const QString& ini)
{
    if (!QFileInfo(ini).isFile())
        return false;
    const IniFile file(ini);
    const QString options = QStringLiteral("Options");
    // Only an INI file whose driver name, trimmed and upper-cased, is exactly "SQLITE" can be a
    // demo.
    if (file.readString(options, QStringLiteral("DatabaseDriverName")).trimmed().toUpper() != u"SQLITE")
        return false;
    const QString name = file.readString(options, QStringLiteral("DatabaseName"));
    if (name.trimmed().isEmpty())
        return false;
    // A relative database name is resolved against the INI file's folder, not the current
    // directory: INI "/x/demo/KORVAN.INI" with name "demo.db" gives "/x/demo/demo.db".
    const QFileInfo db(QFileInfo(name).isAbsolute() ? name : QFileInfo(ini).absoluteDir().filePath(name));
    return db.isFile();
}
} // namespace

QString FindDemoIni(const QString& programFolder)
{
    const QDir program(QDir::fromNativeSeparators(programFolder));
    // The candidates are tried in this order, then each data location in Qt's priority order, and
    // the first that qualifies wins. cleanPath removes "..": "/build/bin/../demo/KORVAN.INI"
    // becomes "/build/demo/KORVAN.INI".
    QStringList candidates{program.filePath(QStringLiteral("demo/KORVAN.INI")),
                           program.filePath(QStringLiteral("../demo/KORVAN.INI"))};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << data + QStringLiteral("/kvdokman/demo/KORVAN.INI");
    for (const QString& candidate : std::as_const(candidates))
        if (isDemo(candidate))
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    return {};
}

QString DemoBaseFolder(const QString& demoIni)
{
    // "/x/demo/KORVAN.INI" gives the folder "/x/demo" and then its parent "/x".
    QDir dir = QFileInfo(demoIni).absoluteDir();
    dir.cdUp();
    return dir.absolutePath();
}

bool reportIfNotWritten(bool written, const QString& file)
{
    if (!written)
        msg().warning(
            QStringLiteral("Die Einstellungen konnten nicht in die Datei ") + QDir::toNativeSeparators(file) +
            QStringLiteral(" geschrieben werden.\nBitte prüfen Sie, ob die Datei beschreibbar ist."));
    // The flag is passed through unchanged, so the save functions can return this call's result
    // directly.
    return written;
}

QString MakeSettingsFileName(const QString& userFolder, const QString& shortName)
{
    // As with the INI path, the cut applies to the whole joined path.
    return QString(userFolder + pathSeparator() + shortName + QStringLiteral(".CFG")).left(255);
}

namespace {
const QString kMain = QStringLiteral("KvDokMan");
const QString kFileManager = QStringLiteral("KvDokManDatMan");
const QString kPreview = QStringLiteral("PreviewForm");
} // namespace

void UserSettings::load(const QString& file)
{
    const IniFile ini(file);
    // Each key falls back to the same value as the member initialiser in the header, so an absent
    // key leaves the default state.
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
    // Booleans are stored as "1" and "0".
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
    // All ten values go out in one write, and the key names must match those load reads, or a
    // saved value comes back as its default.
    return reportIfNotWritten(IniFile(file).writeStrings(kMain, values), file);
}

void FileManagerSettings::load(const QString& file)
{
    const IniFile ini(file);
    cboAnsichtItemIndex = ini.readInteger(kFileManager, QStringLiteral("cboAnsichtItemIndex"), 0);
    chkSucheDateiInDok = ini.readBool(kFileManager, QStringLiteral("chkSucheDateiInDok"), false);
    // RootFolder keeps its text default when the key is absent.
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
    PrintMarginLeft = ini.readFloat(kPreview, QStringLiteral("PrintMarginLeft"), 1.5);
    PrintMarginRight = ini.readFloat(kPreview, QStringLiteral("PrintMarginRight"), 1.0);
    PrintMarginTop = ini.readFloat(kPreview, QStringLiteral("PrintMarginTop"), 0.5);
    PrintMarginBottom = ini.readFloat(kPreview, QStringLiteral("PrintMarginBottom"), 0.5);
    SeiteOrientation = ini.readInteger(kPreview, QStringLiteral("SeiteOrientation"), 0);
}

bool PreviewSettings::save(const QString& file) const
{
    // The default locale supplies the decimal separator, and OmitGroupSeparator keeps thousands
    // separators out. With format 'g' and 15 digits, 1.5 is written as "1,5" under a German
    // locale.
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto number = [&loc](double d) { return loc.toString(d, 'g', 15); };
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("PrintMarginLeft"), number(PrintMarginLeft)},
        {QStringLiteral("PrintMarginRight"), number(PrintMarginRight)},
        {QStringLiteral("PrintMarginTop"), number(PrintMarginTop)},
        {QStringLiteral("PrintMarginBottom"), number(PrintMarginBottom)},
        {QStringLiteral("SeiteOrientation"), QString::number(SeiteOrientation)}};
    // The margins and the orientation are written to the section in one call, like the other
    // settings.
    return reportIfNotWritten(IniFile(file).writeStrings(kPreview, values), file);
}
