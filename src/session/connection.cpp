// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/connection.h"

#include "db/connectionloss.h"
#include "db/sqlitesupport.h"
#include "db/sqlmode.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "util/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

namespace {

// Selects the first MYSQL connection way that ConnectDatabase tries. At 0 it starts with the
// data-source (DSN) way; at 1 it goes straight to the driver way. ConnectDatabase sets it to 1
// after the DSN way fails, and only ResetMySqlVariant sets it back to 0.
int g_mySqlVariant = 0;
// Holds the native error code of the last failed open. defaultOpen clears it before each open and
// sets it on failure, NoteOpenErrorCode overwrites it, and MySqlNativeFailureFinal judges it
// through LastOpenErrorCode.
QString g_lastOpenErrorCode;

// These connect options go to every QODBC connection for MSSQL and MYSQL. They set login and
// connection timeouts of 30 seconds each, joined by ";" as the options string of Qt's ODBC driver
// expects.
const char* const kTimeouts = "SQL_ATTR_LOGIN_TIMEOUT=30;SQL_ATTR_CONNECTION_TIMEOUT=30";

// The database settings are edited in KORVAN.INI itself (this program has no dialog for them): the
// message names the file and the key.
QString missingText(const QString& what, const QString& key, const QString& iniFile)
{
    // With what "Server-Name" and key "DatabaseServerName", the message opens with the missing
    // item, repeats it in the request and ends by naming the ini path (with native separators) and
    // the key under [Options].
    return what + QStringLiteral(" fehlt!\r\n\r\nIn der Datenbank-Konfiguration muss ein ") + what +
           QStringLiteral(" angegeben werden.\r\nAdministrator: in der Datei ") +
           QDir::toNativeSeparators(iniFile) + QStringLiteral(" im Abschnitt [Options] den Schlüssel ") +
           key + QStringLiteral(" eintragen.");
}

// This question ends every failed MSSQL or MYSQL connect. It asks whether the user wants further
// details about the ADO change.
QString adoFailureQuestion()
{
    return QStringLiteral("PROBLEM: Die Verbindung mit ADO ist fehlgeschlagen!\r\n\r\n\r\nMit der Version 9 "
                          "beginnt für KORVAN ein neues "
                          "Zeitalter:\r\nSchrittweise wird der Zugriff auf sämtliche Tabellen im Korvan auf "
                          "ADO (ActiveX Data Objects) "
                          "umgestellt.\r\n\r\nDer Datenbankzugriff mit ADO weist gegenüber dem Vorgänger  "
                          "wesentliche Verbesserungen in "
                          "der Ausführungsgeschwindigkeit auf.\r\n\r\nSie müssen entsprechende Änderungen in "
                          "Ihren Korvan-Einstellungen "
                          "durchführen.\r\n\r\nWollen Sie weitere Einzelheiten dazu erfahren?\r\n\r\n");
}

// The warning has Yes/No buttons, and only Yes opens AdoNotesAddress in the browser.
// ConnectDatabase calls this after MSSQL and MYSQL failures, but not after SQLite failures.
void askAdoFailure()
{
    if (msg().show(Messages::Kind::Warning, adoFailureQuestion(), Messages::Buttons::YesNo) ==
        Messages::Answer::Yes)
        OpenInBrowser(AdoNotesAddress());
}

// "host", "host:port" or "host,port" (the SQL Server form).
void splitServer(const QString& server, QString* host, QString* port)
{
    *host = server;
    // A comma takes precedence, so "db,1433" splits at the last comma. A colon counts only when
    // the text holds exactly one, so an address with several colons stays whole as the host.
    port->clear();
    qsizetype sep = server.lastIndexOf(u',');
    if (sep < 0 && server.count(u':') == 1)
        sep = server.indexOf(u':');
    // A separator at position 0 leaves no host in front of it, so the whole text stays the host
    // and the port stays empty.
    if (sep > 0) {
        const QString p = server.mid(sep + 1).trimmed();
        bool ok = false;
        // The split happens only when the part after the separator parses as an unsigned 16-bit
        // number. "srv:3306" gives host "srv" and port "3306", while "srv:abc" and "srv:70000"
        // stay whole as the host.
        p.toUShort(&ok);
        if (ok) {
            *host = server.left(sep).trimmed();
            *port = p;
        }
    }
}

// What a connection stands for in messages, from the values its connection text is made of (as
// the driver reads them back: without blanks at the ends; never the password).
// nativeClient: the MariaDB/MySQL client took the ODBC connection's settings and stands in for it.
QString dataSourceDescription(const QString& alias, bool nativeClient = false)
{
    // Only the alias appears, trimmed and in quotes. The nativeClient form tells the user that the
    // MariaDB/MySQL client used the ODBC data source's settings.
    return (nativeClient
                ? QStringLiteral("Verbindung über den MariaDB/MySQL-Client mit den Einstellungen der "
                                 "ODBC-Datenquelle \"")
                : QStringLiteral("Verbindung über die ODBC-Datenquelle \"")) +
           alias.trimmed() + u'"';
}

QString driverDescription(const QString& driver, const QString& server, bool nativeClient = false)
{
    // With driver "FreeTDS" and server "db, 1433" this yields `Verbindung über den ODBC-Treiber
    // "FreeTDS" zum Server "db:1433"`. The port is always written after a colon, even when it was
    // configured after a comma.
    QString text = nativeClient
                       ? QStringLiteral("Verbindung über den MariaDB/MySQL-Client")
                       : QStringLiteral("Verbindung über den ODBC-Treiber \"") + driver.trimmed() + u'"';
    QString host, port;
    splitServer(server, &host, &port);
    // An empty or blank server leaves out the server part entirely, so the text names only the
    // driver or the client.
    if (!host.trimmed().isEmpty()) {
        text += QStringLiteral(" zum Server \"") + host.trimmed();
        if (!port.isEmpty())
            text += u':' + port;
        text += u'"';
    }
    return text;
}

// Reads [Options] OdbcDriver from the config's ini file, trimmed. An empty result means no driver
// is configured.
QString configuredOdbcDriver(const Config& config)
{
    return IniFile(config.iniFilePath)
        .readString(QStringLiteral("Options"), QStringLiteral("OdbcDriver"))
        .trimmed();
}

// A configured driver name overrides the fallback. MSSQL passes "FreeTDS" as the fallback, and
// MYSQL passes kMySqlOdbcDriver.
QString odbcDriverName(const Config& config, const QString& fallback)
{
    const QString configured = configuredOdbcDriver(config);
    return configured.isEmpty() ? fallback : configured;
}

// This ODBC driver is used for MYSQL driver connections when no OdbcDriver is configured. It is
// also the driver that the native variant-1 way stands in for.
const char* const kMySqlOdbcDriver = "MariaDB Unicode";
// This connect option for the QMYSQL client matches the 30-second timeouts that the ODBC
// connections get from kTimeouts.
const char* const kMySqlConnectTimeout = "MYSQL_OPT_CONNECT_TIMEOUT=30";

// Reuses a connection already registered under this name after closing it, so settings can be
// changed. The connection is replaced only when its Qt driver differs.
bool defaultOpen(const QString& connectionName, const DbConnectSettings& s, QString* errorText)
{
    QSqlDatabase db;
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    // Before removeDatabase, db is reset to an empty handle so that this function holds no
    // reference to the old connection. Qt warns when a connection that is still referenced is
    // removed.
    if (!db.isValid() || db.driverName() != s.qtDriver) {
        db = QSqlDatabase();
        if (QSqlDatabase::contains(connectionName))
            QSqlDatabase::removeDatabase(connectionName);
        db = QSqlDatabase::addDatabase(s.qtDriver, connectionName);
    }
    // QMYSQL takes host, port, database and credentials from s.mysql as separate fields. A port of
    // 0 or below becomes -1, which is Qt's "default port". Every other driver gets its whole
    // connection text (ODBC) or file path (SQLite) as the database name.
    if (s.qtDriver == u"QMYSQL") {
        db.setHostName(s.mysql.host);
        db.setPort(s.mysql.port > 0 ? s.mysql.port : -1);
        db.setDatabaseName(s.mysql.database);
        db.setUserName(s.mysql.user);
        db.setPassword(s.mysql.password);
    } else {
        db.setDatabaseName(s.databaseName);
    }
    db.setConnectOptions(s.connectOptions);
    // Clearing the code here means a successful open never leaves the code of an earlier failure
    // behind.
    g_lastOpenErrorCode.clear();
    if (!db.open()) {
        const QSqlError e = db.lastError();
        g_lastOpenErrorCode = e.nativeErrorCode();
        *errorText = e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed();
        if (errorText->isEmpty())
            *errorText = QStringLiteral("Die Verbindung konnte nicht geöffnet werden.");
        return false;
    }
    // SQLite connections get db::installSqliteFunctions after every successful open, including
    // reopens of an existing connection.
    if (s.qtDriver == u"QSQLITE")
        db::installSqliteFunctions(db);
    return true;
}

// Clears the error text first, so an opener that fails without writing one does not show the text
// of an earlier attempt.
bool attempt(const DbOpener& opener, const DbConnectSettings& s, QString* errorText)
{
    errorText->clear();
    return opener(s, errorText);
}

// A MYSQL connection that has just opened gets the session's SQL mode this program's statements
// are written for (db/sqlmode.h). When that fails, the connection is closed again: its literals
// could be misread. An opener that opened no connection of that name (a test's) is left alone.
bool prepareMySqlSession(const QString& connectionName, QString* errorText)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid() || !db.isOpen())
        return true;
    if (db::PrepareMySqlSession(db, errorText))
        return true;
    db.close();
    return false;
}

} // namespace

int MySqlVariant()
{
    return g_mySqlVariant;
}

// After this, the next MYSQL connect in ConnectDatabase starts with the data-source way again.
void ResetMySqlVariant()
{
    g_mySqlVariant = 0;
}

QString AdoNotesAddress()
{
    return QStringLiteral("www.korvan.de/download/KORVAN_ADO_Hinweise.pdf");
}

// Builds the ADO form of the SQL Server settings; ConnectDatabase only stores it in adoString.
// Values are inserted as they are, without the bracing that AppendOdbcAttribute applies.
QString MssqlAdoString(const Config& c, QStringList* warnings)
{
    QString s = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;");
    // Without an SQL user, integrated security is used with an empty User ID. With an SQL user but
    // an empty name, no credentials are written at all.
    if (!c.useSqlUser)
        s += QStringLiteral("Integrated Security=SSPI;User ID=\"\";");
    else if (!c.databaseUser.isEmpty())
        s += QStringLiteral("User ID=") + c.databaseUser + QStringLiteral(";Password=") + c.databasePassword +
             u';';
    // A missing name or server does not stop the build. The key is left out and a warning is added
    // when a list was passed; with a null list it is left out silently.
    if (!c.databaseName.isEmpty())
        s += QStringLiteral("database=") + c.databaseName + u';';
    else if (warnings)
        *warnings << missingText(QStringLiteral("Datenbank-Name"), QStringLiteral("DatabaseName"),
                                 c.iniFilePath);
    if (!c.databaseServerName.isEmpty())
        s += QStringLiteral("Server=") + c.databaseServerName + u';';
    else if (warnings)
        *warnings << missingText(QStringLiteral("Server-Name"), QStringLiteral("DatabaseServerName"),
                                 c.iniFilePath);
    return s;
}

// Credentials are added only when both useSqlUser is set and a user name is given, the same rule
// MySqlDsnOdbcString follows.
QString MySqlDsnAdoString(const Config& c)
{
    QString s = QStringLiteral("Provider=MSDASQL;");
    if (!c.databaseAlias.isEmpty())
        s += QStringLiteral("DSN=") + c.databaseAlias + u';';
    if (!c.databaseUser.isEmpty() && c.useSqlUser)
        s += QStringLiteral("User=") + c.databaseUser + QStringLiteral(";Password=") + c.databasePassword +
             u';';
    return s;
}

// Credentials are added whenever a user name is given, regardless of useSqlUser, the same rule
// MySqlDriverOdbcString follows.
QString MySqlDriverAdoString(const Config& c)
{
    QString s = QStringLiteral("DRIVER={MySQL ODBC 3.51 Driver};");
    if (!c.databaseServerName.isEmpty())
        s += QStringLiteral("SERVER=") + c.databaseServerName + u';';
    if (!c.databaseName.isEmpty())
        s += QStringLiteral("DATABASE=") + c.databaseName + u';';
    if (!c.databaseUser.isEmpty())
        s += QStringLiteral("USER=") + c.databaseUser + QStringLiteral(";PASSWORD=") + c.databasePassword +
             u';';
    // OPTION=3 sets bits 1 and 2 of kOptionBits: field length and found rows.
    s += QStringLiteral("OPTION=3;");
    return s;
}

// Appends "key=value;" and returns false for a value it refuses. In that case connectionString is
// left unchanged. An empty value gives "key=;".
bool AppendOdbcAttribute(QString& connectionString, const QString& key, const QString& value)
{
    static const QString special = QStringLiteral(";{}[](),=?*!@");
    // Driver names are written in braces as ODBC's documentation does.
    bool braces = key.compare(QStringLiteral("DRIVER"), Qt::CaseInsensitive) == 0 ||
                  (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    for (QChar ch : value) {
        if (ch == u'}')
            return false; // no driver here reads an escaped closing brace reliably
        if (special.contains(ch))
            braces = true;
    }
    connectionString += key + u'=' + (braces ? u'{' + value + u'}' : value) + u';';
    return true;
}

namespace {
QString refusal(const QString& what)
{
    return QStringLiteral("Der Wert für ") + what +
           QStringLiteral(
               " enthält das Zeichen \"}\" und kann nicht an den ODBC-Treiber übergeben werden.\r\n"
               "Bitte ändern Sie den Wert in der Datenbank-Konfiguration (KORVAN.INI).");
}

// The error is written only while it is still empty, so after several refused values the message
// names the first one. The error may be null.
bool appendChecked(QString& s, const QString& key, const QString& value, const QString& what, QString* error)
{
    if (AppendOdbcAttribute(s, key, value))
        return true;
    if (error && error->isEmpty())
        *error = refusal(what);
    return false;
}

// Only the host goes through the checked append. The port is appended as it is because splitServer
// passes only a number that toUShort accepts. For example, "db,1433" gives "SERVER=db;PORT=1433;".
bool appendServer(QString& s, const QString& server, QString* error)
{
    QString host, port;
    splitServer(server, &host, &port);
    bool ok = appendChecked(s, QStringLiteral("SERVER"), host, QStringLiteral("den Server-Namen"), error);
    if (!port.isEmpty())
        s += QStringLiteral("PORT=") + port + u';';
    return ok;
}
} // namespace

// Each value passes through appendChecked. "ok &=" lets later values still be tried, but any
// refusal makes the result empty. ConnectDatabase takes that empty databaseName as the failure and
// shows the error.
QString MssqlOdbcString(const Config& c, const QString& driver, QString* error)
{
    if (error)
        error->clear();
    QString s;
    bool ok = appendChecked(s, QStringLiteral("DRIVER"), driver, QStringLiteral("den ODBC-Treiber"), error);
    if (!c.useSqlUser) {
        // A trusted connection carries no UID or PWD. With an SQL user but an empty name, no
        // credentials are written either.
        s += QStringLiteral("Trusted_Connection=Yes;");
    } else if (!c.databaseUser.isEmpty()) {
        ok &= appendChecked(s, QStringLiteral("UID"), c.databaseUser,
                            QStringLiteral("den Datenbank-Benutzer"), error);
        ok &= appendChecked(s, QStringLiteral("PWD"), c.databasePassword,
                            QStringLiteral("das Datenbank-Kennwort"), error);
    }
    if (!c.databaseName.isEmpty())
        ok &= appendChecked(s, QStringLiteral("DATABASE"), c.databaseName,
                            QStringLiteral("den Datenbank-Namen"), error);
    if (!c.databaseServerName.isEmpty())
        ok &= appendServer(s, c.databaseServerName, error);
    // The fixed tail ends without ";". For example, driver FreeTDS, user "sa", database "d" and
    // server "h,1433" give
    // "DRIVER={FreeTDS};UID=sa;PWD=…;DATABASE=d;SERVER=h;PORT=1433;TDS_Version=7.4;ClientCharset=UTF-8".
    s += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8");
    return ok ? s : QString();
}

QString MySqlDsnOdbcString(const Config& c, QString* error)
{
    if (error)
        error->clear();
    QString s;
    // DSN is always appended, even for an empty alias ("DSN=;"), so the text is never empty before
    // the chop below.
    bool ok = appendChecked(s, QStringLiteral("DSN"), c.databaseAlias,
                            QStringLiteral("den Datenquellen-Namen"), error);
    if (!c.databaseUser.isEmpty() && c.useSqlUser) {
        ok &= appendChecked(s, QStringLiteral("UID"), c.databaseUser,
                            QStringLiteral("den Datenbank-Benutzer"), error);
        ok &= appendChecked(s, QStringLiteral("PWD"), c.databasePassword,
                            QStringLiteral("das Datenbank-Kennwort"), error);
    }
    // unixODBC 2.3.11 (through the wide-character entry Qt uses) does not find a data source named
    // by the first attribute of the string; an empty attribute in front avoids that. The MariaDB
    // driver also rejects a string that ends with ";".
    s.chop(1);
    // Alias "shop" without a user gives "DSN=shop;", then "DSN=shop" after the chop and
    // ";DSN=shop" after the prepend.
    s.prepend(u';');
    return ok ? s : QString();
}

QString MySqlDriverOdbcString(const Config& c, const QString& driver, QString* error)
{
    if (error)
        error->clear();
    QString s;
    bool ok = appendChecked(s, QStringLiteral("DRIVER"), driver, QStringLiteral("den ODBC-Treiber"), error);
    if (!c.databaseServerName.isEmpty())
        ok &= appendServer(s, c.databaseServerName, error);
    if (!c.databaseName.isEmpty())
        ok &= appendChecked(s, QStringLiteral("DATABASE"), c.databaseName,
                            QStringLiteral("den Datenbank-Namen"), error);
    if (!c.databaseUser.isEmpty()) {
        ok &= appendChecked(s, QStringLiteral("UID"), c.databaseUser,
                            QStringLiteral("den Datenbank-Benutzer"), error);
        ok &= appendChecked(s, QStringLiteral("PWD"), c.databasePassword,
                            QStringLiteral("das Datenbank-Kennwort"), error);
    }
    // The tail asks for OPTION=3 and the utf8mb4 character set and ends without ";", which matches
    // the MariaDB driver's rule about a trailing ";".
    s += QStringLiteral("OPTION=3;CHARSET=utf8mb4");
    return ok ? s : QString();
}

namespace {

// One section of an ODBC configuration file: "[name]" headers, "key = value" lines, comments
// that begin with ";" or "#". Names are matched without regard to case; the first section of
// the name counts.
struct OdbcSection
{
    // Set when a header with the wanted name was seen, even if its section has no keys.
    bool found = false;
    QList<QPair<QString, QString>> keys;
    // Returns the first key of that name, ignoring case. A missing key and an empty value both
    // give an empty string.
    QString value(const QString& key) const
    {
        for (const auto& kv : keys)
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
                return kv.second;
        return {};
    }
};

OdbcSection readOdbcSection(const QString& file, const QString& name)
{
    OdbcSection section;
    QFile f(file);
    // An empty name or a file that cannot be opened gives a section with found false, which
    // ReadMySqlDataSource treats as "not set up".
    if (name.isEmpty() || !f.open(QIODevice::ReadOnly))
        return section;
    bool inside = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        // Lines are split at '\n' only, and trimming removes a "\r" left from CRLF line ends.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Reading stops at the first header after the matching section, so later sections of
            // the same name are never read.
            if (section.found)
                break;
            const qsizetype close = line.indexOf(u']');
            // The header name is the text between "[" and the first "]", trimmed. "[]" or a header
            // without "]" matches nothing.
            inside = close > 0 && line.mid(1, close - 1).trimmed().compare(name, Qt::CaseInsensitive) == 0;
            section.found = inside;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines outside the matching section are skipped, as are lines without "=" or starting
        // with "=". The split happens at the first "=", so a value may itself contain "=".
        if (inside && eq > 0)
            section.keys.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return section;
}

QString odbcSystemFolder()
{
    // ODBCSYSINI names the folder of odbc.ini and odbcinst.ini. When it is unset, /etc is used.
    const QString folder = qEnvironmentVariable("ODBCSYSINI");
    return folder.isEmpty() ? QStringLiteral("/etc") : folder;
}

// Bits of the MariaDB/MySQL ODBC driver's OPTION value. Some are client flags of the native
// connection; some only change how the ODBC driver itself works (cursors, catalog functions,
// logging, prompts) and mean nothing for a native connection; the others change the data or the
// session (padded CHAR values, zero dates, multiple statements, automatic reconnects, my.cnf,
// named pipes) and keep the data source on ODBC.
struct OptionBit
{
    quint32 bit;
    const char* clientFlag; // nullptr: nothing to do natively
};
// Bits that are not in this table make optionFlags fail, which keeps the data source on ODBC. So
// do bits that are listed but whose effect this code cannot carry over.
const OptionBit kOptionBits[] = {
    {1, nullptr},                  // field length
    {2, "CLIENT_FOUND_ROWS"},      // matched rather than changed rows
    {4, nullptr},                  // debug log
    {8, nullptr},                  // big packets
    {16, nullptr},                 // no prompt
    {32, nullptr},                 // dynamic cursor
    {64, nullptr},                 // no schema in catalog functions
    {128, nullptr},                // no default cursor
    {256, nullptr},                // no locale
    {1024, nullptr},               // full column names
    {2048, "CLIENT_COMPRESS"},     // compressed protocol
    {4096, "CLIENT_IGNORE_SPACE"}, // spaces after function names
    {32768, nullptr},              // no catalog
    {131072, nullptr},             // safe
    {262144, nullptr},             // no transactions
    {524288, nullptr},             // query log
    {1048576, nullptr},            // no result cache
    {2097152, nullptr},            // forward-only cursors
};

// Client flags for an OPTION value; false when a bit cannot be carried over.
bool optionFlags(const QString& value, QString* flags)
{
    // Example: "3" clears bits 1 and 2, writes "CLIENT_FOUND_ROWS" and returns true. "16387"
    // leaves 16384 set and returns false. Text that is not a decimal number returns false without
    // touching flags.
    bool ok = false;
    quint32 option = value.toUInt(&ok);
    if (!ok)
        return false;
    QStringList list;
    for (const OptionBit& b : kOptionBits) {
        if (!(option & b.bit))
            continue;
        option &= ~b.bit;
        if (b.clientFlag)
            list << QString::fromLatin1(b.clientFlag);
    }
    *flags = list.join(u';');
    // Flags are written even when false is returned; ReadMySqlDataSource then refuses the data
    // source anyway.
    return option == 0;
}

bool isMySqlDriver(const QString& driver)
{
    QString library = driver;
    // A value with "/" is taken as the library path itself. Any other value names a section of
    // odbcinst.ini whose Driver key gives the path.
    if (!driver.contains(u'/')) {
        const QString instFile = qEnvironmentVariable("ODBCINSTINI");
        // An absolute ODBCINSTINI is used as it is, and a relative one is looked up inside
        // odbcSystemFolder. When ODBCINSTINI is unset, odbcinst.ini in that folder is used.
        const QString file = instFile.isEmpty() ? odbcSystemFolder() + QStringLiteral("/odbcinst.ini")
                             : QFileInfo(instFile).isAbsolute() ? instFile
                                                                : odbcSystemFolder() + u'/' + instFile;
        library = readOdbcSection(file, driver).value(QStringLiteral("Driver"));
    }
    // libmaodbc.so (MariaDB Connector/ODBC), libmyodbc*.so (MySQL Connector/ODBC).
    const QString base = QFileInfo(library).fileName().toLower();
    // The check uses the lower-cased file name only. An unknown driver section yields an empty
    // library and so false.
    return base.contains(QStringLiteral("maodbc")) || base.contains(QStringLiteral("myodbc"));
}

// A value the client's connect options can carry (they are ";"-separated and blank-simplified).
bool fitsConnectOption(const QString& value)
{
    // "/run/mysqld.sock" fits. " a", "a  b" and "a;b" do not, because the client's option parsing
    // would change or split them.
    return !value.contains(u';') && value == value.simplified();
}

} // namespace

// notNative stays empty only when the data source can be opened natively with client, clientFlags
// and socket; otherwise it holds the first reason why not.
MySqlDataSource ReadMySqlDataSource(const QString& name)
{
    MySqlDataSource ds;
    // A user's data source hides a system one of the same name.
    QString userFile = qEnvironmentVariable("ODBCINI");
    if (userFile.isEmpty())
        userFile = QDir::homePath() + QStringLiteral("/.odbc.ini");
    OdbcSection section = readOdbcSection(userFile, name);
    if (!section.found)
        section = readOdbcSection(odbcSystemFolder() + QStringLiteral("/odbc.ini"), name);
    if (!section.found) {
        ds.notNative = QStringLiteral("Die ODBC-Datenquelle ist nicht eingerichtet.");
        return ds;
    }
    ds.found = true;
    ds.mariaDb = isMySqlDriver(section.value(QStringLiteral("Driver")));
    if (!ds.mariaDb)
        ds.notNative = QStringLiteral("Der Treiber der ODBC-Datenquelle ist kein MariaDB/MySQL-Treiber.");
    // Keeps only the first reason, so a non-MariaDB driver is reported before any unsupported key.
    auto refuse = [&](const QString& key) {
        if (ds.notNative.isEmpty())
            ds.notNative =
                QStringLiteral("Die Einstellung ") + key + QStringLiteral(" der ODBC-Datenquelle.");
    };
    // Keys are handled in file order, so for a repeated key the last value wins in client. Driver,
    // by contrast, is taken from the first occurrence via value().
    for (const auto& [key, value] : std::as_const(section.keys)) {
        const QString k = key.toUpper();
        if (k == u"DRIVER" || k == u"DESCRIPTION") {
            continue;
        } else if (k == u"SERVER") {
            ds.client.host = value;
        } else if (k == u"PORT") {
            bool ok = false;
            const int port = value.toInt(&ok);
            // Only ports 1 to 65535 are taken. An empty PORT is ignored and leaves the client
            // default, while any other invalid value refuses the data source.
            if (ok && port > 0 && port < 65536)
                ds.client.port = port;
            else if (!value.isEmpty())
                refuse(key);
        } else if (k == u"DATABASE" || k == u"DB") {
            ds.client.database = value;
        } else if (k == u"UID" || k == u"USER") {
            ds.client.user = value;
        } else if (k == u"PWD" || k == u"PASSWORD") {
            ds.client.password = value;
        } else if (k == u"SOCKET") {
            ds.socket = value;
            if (!fitsConnectOption(value))
                refuse(key);
        } else if (k == u"CHARSET") {
            // The native client talks utf8mb4, which holds every text of any character set.
            continue;
        } else if (k == u"OPTION" || k == u"OPTIONS") {
            // On failure the reason includes the value, for example "Die Einstellung OPTION=16387
            // der ODBC-Datenquelle.".
            if (!optionFlags(value, &ds.clientFlags))
                refuse(key + u'=' + value);
        } else {
            // Any key not handled above keeps the data source on ODBC, since the native client
            // cannot be known to apply it.
            refuse(key);
        }
    }
    return ds;
}

// Fills QMYSQL settings that are equivalent to the ODBC way of the variant, or returns false with
// the reason in why. The ODBC text is also built into databaseName. defaultOpen ignores it for
// QMYSQL, but it is empty when a value was refused, and the check below tests that.
bool MySqlNativeSettings(const Config& c, int variant, DbConnectSettings* s, QString* why)
{
    why->clear();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
        *why = QStringLiteral("Der Qt-Treiber QMYSQL ist nicht installiert.");
        return false;
    }
    QString error;
    QStringList options{QString::fromLatin1(kMySqlConnectTimeout)};
    s->qtDriver = QStringLiteral("QMYSQL");
    if (variant == 0) {
        const MySqlDataSource ds = ReadMySqlDataSource(c.databaseAlias);
        if (!ds.notNative.isEmpty()) {
            *why = ds.notNative;
            return false;
        }
        s->adoString = MySqlDsnAdoString(c);
        s->databaseName = MySqlDsnOdbcString(c, &error);
        s->description = dataSourceDescription(c.databaseAlias, true);
        s->mysql = ds.client;
        // As in the ODBC connection string, the configured user replaces the data source's.
        if (!c.databaseUser.isEmpty() && c.useSqlUser) {
            s->mysql.user = c.databaseUser;
            s->mysql.password = c.databasePassword;
        }
        if (!ds.clientFlags.isEmpty())
            options << ds.clientFlags;
        if (!ds.socket.isEmpty())
            options << QStringLiteral("UNIX_SOCKET=") + ds.socket;
    } else {
        // The native way stands only for kMySqlOdbcDriver, so a configured driver keeps the driver
        // way on ODBC.
        if (!configuredOdbcDriver(c).isEmpty()) {
            *why = QStringLiteral("[Options] OdbcDriver nennt einen ODBC-Treiber.");
            return false;
        }
        s->adoString = MySqlDriverAdoString(c);
        s->databaseName = MySqlDriverOdbcString(c, QString::fromLatin1(kMySqlOdbcDriver), &error);
        s->description = driverDescription(QString::fromLatin1(kMySqlOdbcDriver), c.databaseServerName, true);
        QString port;
        // Host and port come from the server text as in the ODBC string. Without a port, toInt
        // gives 0, and defaultOpen turns that into the client default.
        splitServer(c.databaseServerName, &s->mysql.host, &port);
        s->mysql.port = port.toInt();
        s->mysql.database = c.databaseName;
        // Credentials are used whenever a user name is given, ignoring useSqlUser, as in
        // MySqlDriverOdbcString.
        if (!c.databaseUser.isEmpty()) {
            s->mysql.user = c.databaseUser;
            s->mysql.password = c.databasePassword;
        }
        // OPTION=3 of the driver connection: bit 2 counts the rows an UPDATE matched.
        options << QStringLiteral("CLIENT_FOUND_ROWS");
    }
    if (s->databaseName.isEmpty()) {
        *why = error;
        return false;
    }
    // For variant 1 this gives "MYSQL_OPT_CONNECT_TIMEOUT=30;CLIENT_FOUND_ROWS".
    s->connectOptions = options.join(u';');
    return true;
}

bool MySqlNativeFailureFinal(const QString& nativeErrorCode)
{
    bool ok = false;
    // Only the part before the first ";" is read, so "2003;…" yields 2003. An empty or non-numeric
    // code gives false, and ConnectDatabase then still tries ODBC.
    const int code = nativeErrorCode.section(u';', 0, 0).trimmed().toInt(&ok);
    // Codes below 2000 and the three listed codes count as final: after them ConnectDatabase does
    // not try the ODBC way.
    return ok && (code < 2000 || code == 2002 || code == 2003 || code == 2005);
}

QString SqliteDatabaseFile(const Config& c)
{
    QString name = c.databaseName;
    if (name.isEmpty())
        return {};
    // An absolute name is only cleaned. A relative one is resolved against the ini file's folder,
    // so ini "/opt/app/x.ini" with name "data/db.sqlite" gives "/opt/app/data/db.sqlite". An empty
    // name stays empty.
    if (QFileInfo(name).isAbsolute())
        return QDir::cleanPath(name);
    const QString iniFolder = QFileInfo(c.iniFilePath).absolutePath();
    return QDir::cleanPath(iniFolder + u'/' + name);
}

bool ConnectDatabase(const Config& config, const QString& connectionName, const DbOpener& givenOpener)
{
    // An empty name stands for Qt's default connection, and this resolved name is used everywhere
    // below.
    const QString name =
        connectionName.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : connectionName;
    // A new connection under this name starts without a broken one's state.
    db::ForgetConnectionState(name);
    // A given opener replaces defaultOpen. Only the default opener registers a connection under
    // name, which prepareMySqlSession looks up.
    const DbOpener opener =
        givenOpener
            ? givenOpener
            : DbOpener([name](const DbConnectSettings& s, QString* e) { return defaultOpen(name, s, e); });
    const QString timeouts = QString::fromLatin1(kTimeouts);
    QString error;

    switch (config.databaseType) {
    case DatabaseType::MSSQL: {
        QStringList warnings;
        DbConnectSettings s;
        // Each warning about a missing name or server is shown on its own before the ODBC text is
        // built and the connect is attempted.
        s.adoString = MssqlAdoString(config, &warnings);
        for (const QString& w : std::as_const(warnings))
            msg().show(Messages::Kind::Warning, w, Messages::Buttons::Ok);
        s.qtDriver = QStringLiteral("QODBC");
        const QString driver = odbcDriverName(config, QStringLiteral("FreeTDS"));
        s.databaseName = MssqlOdbcString(config, driver, &error);
        s.description = driverDescription(driver, config.databaseServerName);
        s.connectOptions = timeouts;
        // A refused value shows the refusal without an open attempt. Both that case and a failed
        // open end in the ADO question.
        if (s.databaseName.isEmpty()) {
            msg().show(Messages::Kind::Warning, error, Messages::Buttons::Ok);
        } else if (attempt(opener, s, &error)) {
            return true;
        }
        askAdoFailure();
        return false;
    }
    case DatabaseType::MYSQL: {
        // One way of the variant: natively when that is the same connection, otherwise (or after
        // a native failure that ODBC may not share) through ODBC.
        auto connectWay = [&](int variant, const DbConnectSettings& odbc) {
            if (odbc.databaseName.isEmpty())
                return false; // a value ODBC cannot take: error says which
            DbConnectSettings native;
            QString why;
            if (MySqlNativeSettings(config, variant, &native, &why)) {
                // The code is cleared so that a custom opener that fails without calling
                // NoteOpenErrorCode leaves an empty code, which counts as not final.
                NoteOpenErrorCode(QString());
                if (attempt(opener, native, &error))
                    return prepareMySqlSession(name, &error);
                // After a final native failure, ODBC is skipped and error keeps the native
                // message.
                if (MySqlNativeFailureFinal(LastOpenErrorCode()))
                    return false;
            }
            // Reached when there are no native settings or the native failure was not final. A
            // session-mode failure after either open also counts as a failure.
            return attempt(opener, odbc, &error) && prepareMySqlSession(name, &error);
        };
        bool firstFailed = false;
        // The DSN way is tried only while the variant is 0. After one failure, later connects in
        // this process go straight to the driver way.
        if (g_mySqlVariant == 0) {
            DbConnectSettings s;
            s.adoString = MySqlDsnAdoString(config);
            s.qtDriver = QStringLiteral("QODBC");
            s.databaseName = MySqlDsnOdbcString(config, &error);
            s.description = dataSourceDescription(config.databaseAlias);
            s.connectOptions = timeouts;
            // Without a data source name the attempt fails, as ADO's does: unixODBC would connect
            // to whatever data source it takes for an empty name.
            if (!config.databaseAlias.trimmed().isEmpty() && connectWay(0, s))
                return true;
            firstFailed = true;
            g_mySqlVariant = 1;
        }
        DbConnectSettings s;
        s.adoString = MySqlDriverAdoString(config);
        s.qtDriver = QStringLiteral("QODBC");
        const QString driver = odbcDriverName(config, QString::fromLatin1(kMySqlOdbcDriver));
        s.databaseName = MySqlDriverOdbcString(config, driver, &error);
        s.description = driverDescription(driver, config.databaseServerName);
        s.connectOptions = timeouts;
        // The variant is written to the ini only when the DSN way failed during this call and the
        // driver way then succeeded. The write result goes to reportIfNotWritten with the ini
        // path.
        if (connectWay(1, s)) {
            if (firstFailed)
                reportIfNotWritten(IniFile(config.iniFilePath)
                                       .writeInteger(QStringLiteral("Options"),
                                                     QStringLiteral("MySQLConncetionVariante"),
                                                     g_mySqlVariant),
                                   config.iniFilePath);
            return true;
        }
        // error holds the text of the last attempt, because attempt clears it before each open.
        msg().playSound(Messages::Sound::Question);
        msg().show(
            Messages::Kind::Warning,
            QStringLiteral("Beim Verbinden mit dem Datenbank-Server ist ein Fehler aufgetreten.\r\n\r\n") +
                error,
            Messages::Buttons::Ok);
        askAdoFailure();
        return false;
    }
    case DatabaseType::SQLITE: {
        DbConnectSettings s;
        s.qtDriver = QStringLiteral("QSQLITE");
        s.databaseName = SqliteDatabaseFile(config);
        s.description = QStringLiteral("Verbindung zur SQLite-Datei \"") + s.databaseName + u'"';
        // SQLite waits up to 30000 ms for a locked database before an operation fails.
        s.connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000");
        if (s.databaseName.isEmpty() || !QFileInfo(s.databaseName).isFile()) {
            // An empty file would be created silently; a missing database is a configuration error.
            msg().show(
                Messages::Kind::Warning,
                QStringLiteral("Die Datenbank-Datei \"") + QDir::toNativeSeparators(s.databaseName) +
                    QStringLiteral("\" wurde nicht gefunden.\r\n\r\nIn der Datenbank-Konfiguration muss als "
                                   "Datenbank-Name eine vorhandene SQLite-Datei angegeben werden."),
                Messages::Buttons::Ok);
            return false;
        }
        if (attempt(opener, s, &error))
            return true;
        msg().show(
            Messages::Kind::Warning,
            QStringLiteral("Beim Verbinden mit dem Datenbank-Server ist ein Fehler aufgetreten.\r\n\r\n") +
                error,
            Messages::Buttons::Ok);
        return false;
    }
    // These types return false without any message or open attempt.
    case DatabaseType::ORACLE:
    case DatabaseType::Interbase:
    case DatabaseType::None:
        break;
    }
    return false;
}

// Exposes the default opener to other code under a caller's connection name. It sets the same
// error code that LastOpenErrorCode returns.
bool OpenDbConnection(const QString& connectionName, const DbConnectSettings& settings, QString* errorText)
{
    return defaultOpen(connectionName, settings, errorText);
}

QString LastOpenErrorCode()
{
    return g_lastOpenErrorCode;
}

// A custom opener calls this to report a native code, so that MySqlNativeFailureFinal can judge
// its failure as final or not.
void NoteOpenErrorCode(const QString& code)
{
    g_lastOpenErrorCode = code;
}
