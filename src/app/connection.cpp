// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/connection.h"

#include "db/connectionloss.h"
#include "db/sqlitesupport.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "util/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

namespace {

// Selects which MySQL connection form ConnectDatabase starts with: 0 tries the DSN form first, 1
// goes straight to the driver form. It is set to 1 after the DSN form fails and keeps that value
// for the rest of the process, until ResetMySqlVariant is called.
int g_mySqlVariant = 0;

// QODBC connect options with login and connection timeouts of 30 seconds each. Both the MSSQL and
// the MySQL attempts pass them.
const char* const kTimeouts = "SQL_ATTR_LOGIN_TIMEOUT=30;SQL_ATTR_CONNECTION_TIMEOUT=30";

QString missingText(const QString& what)
{
    // Names the missing item twice, as the heading and inside the sentence, then tells where an
    // administrator can enter it.
    return what + QStringLiteral(" fehlt!\r\n\r\nIn der Datenbank-Konfiguration muss ein ") + what +
           QStringLiteral(
               " angegeben werden.\r\nAdministrator: Menü Datei-->Admin-Optionen-->Datenbank-Parameter "
               "bearbeiten");
}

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

void askAdoFailure()
{
    // Only a Yes answer opens the notes document in the browser; No simply returns.
    if (msg().show(Messages::Kind::Warning, adoFailureQuestion(), Messages::Buttons::YesNo) ==
        Messages::Answer::Yes)
        OpenInBrowser(AdoNotesAddress());
}

// "host", "host:port" or "host,port" (the SQL Server form).
void splitServer(const QString& server, QString* host, QString* port)
{
    *host = server;
    port->clear();
    // The last comma wins, so "srv,a,1433" splits at the final comma. A colon counts only when it
    // is the only one, which leaves addresses such as "fe80::1" whole.
    qsizetype sep = server.lastIndexOf(u',');
    if (sep < 0 && server.count(u':') == 1)
        sep = server.indexOf(u':');
    // Because sep must be greater than 0, a separator in the first position is ignored and ",1433"
    // stays the host.
    if (sep > 0) {
        const QString p = server.mid(sep + 1).trimmed();
        bool ok = false;
        p.toUShort(&ok);
        // The text after the separator must parse as an unsigned 16-bit number (0 to 65535).
        // Otherwise host stays the whole input and port stays empty. For example, "db01,1433"
        // gives "db01" and "1433", while "db01:abc" stays "db01:abc".
        if (ok) {
            *host = server.left(sep).trimmed();
            *port = p;
        }
    }
}

QString odbcDriverName(const Config& config, const QString& fallback)
{
    // The OdbcDriver entry is read from the INI file on every call. A blank or all-space value
    // gives the fallback; otherwise the trimmed value is used.
    const QString configured =
        IniFile(config.iniFilePath).readString(QStringLiteral("Options"), QStringLiteral("OdbcDriver"));
    return configured.trimmed().isEmpty() ? fallback : configured.trimmed();
}

bool defaultOpen(const QString& connectionName, const DbConnectSettings& s, QString* errorText)
{
    QSqlDatabase db;
    // An existing connection of this name is closed before reuse, so the new database name and
    // options take effect on the open below.
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    // The connection is recreated when none exists or when its driver differs from the requested
    // one.
    if (!db.isValid() || db.driverName() != s.qtDriver) {
        // Dropping this handle first means removeDatabase runs while the connection is no longer
        // referenced, which Qt would otherwise warn about.
        db = QSqlDatabase();
        if (QSqlDatabase::contains(connectionName))
            QSqlDatabase::removeDatabase(connectionName);
        db = QSqlDatabase::addDatabase(s.qtDriver, connectionName);
    }
    // For QODBC the database name is the whole ODBC connection string; for QSQLITE it is the file
    // path.
    db.setDatabaseName(s.databaseName);
    db.setConnectOptions(s.connectOptions);
    if (!db.open()) {
        const QSqlError e = db.lastError();
        *errorText = e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed();
        if (errorText->isEmpty())
            *errorText = QStringLiteral("Die Verbindung konnte nicht geöffnet werden.");
        return false;
    }
    // Only SQLite connections get the functions from the SQLite support module, and only after the
    // open has succeeded.
    if (s.qtDriver == u"QSQLITE")
        db::installSqliteFunctions(db);
    return true;
}

bool attempt(const DbOpener& opener, const DbConnectSettings& s, QString* errorText)
{
    // Cleared first, so an opener that fails without writing any text leaves no message from an
    // earlier step behind.
    errorText->clear();
    return opener(s, errorText);
}

} // namespace

int MySqlVariant()
{
    return g_mySqlVariant;
}

// Makes the next MySQL connect try the DSN form first again.
void ResetMySqlVariant()
{
    g_mySqlVariant = 0;
}

QString AdoNotesAddress()
{
    return QStringLiteral("www.korvan.de/download/KORVAN_ADO_Hinweise.pdf");
}

QString MssqlAdoString(const Config& c, QStringList* warnings)
{
    // Windows authentication is used unless useSqlUser is set. With useSqlUser but an empty user
    // name, no credentials are added at all.
    QString s = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;");
    if (!c.useSqlUser)
        s += QStringLiteral("Integrated Security=SSPI;User ID=\"\";");
    else if (!c.databaseUser.isEmpty())
        s += QStringLiteral("User ID=") + c.databaseUser + QStringLiteral(";Password=") + c.databasePassword +
             u';';
    // A missing database or server name does not stop the build. The string is still returned, and
    // a German warning is appended for each missing name when a list was given.
    if (!c.databaseName.isEmpty())
        s += QStringLiteral("database=") + c.databaseName + u';';
    else if (warnings)
        *warnings << missingText(QStringLiteral("Datenbank-Name"));
    if (!c.databaseServerName.isEmpty())
        s += QStringLiteral("Server=") + c.databaseServerName + u';';
    else if (warnings)
        *warnings << missingText(QStringLiteral("Server-Name"));
    return s;
}

QString MySqlDsnAdoString(const Config& c)
{
    QString s = QStringLiteral("Provider=MSDASQL;");
    if (!c.databaseAlias.isEmpty())
        s += QStringLiteral("DSN=") + c.databaseAlias + u';';
    // Credentials are added only when useSqlUser is set and a user is named.
    if (!c.databaseUser.isEmpty() && c.useSqlUser)
        s += QStringLiteral("User=") + c.databaseUser + QStringLiteral(";Password=") + c.databasePassword +
             u';';
    return s;
}

QString MySqlDriverAdoString(const Config& c)
{
    QString s = QStringLiteral("DRIVER={MySQL ODBC 3.51 Driver};");
    if (!c.databaseServerName.isEmpty())
        s += QStringLiteral("SERVER=") + c.databaseServerName + u';';
    if (!c.databaseName.isEmpty())
        s += QStringLiteral("DATABASE=") + c.databaseName + u';';
    // Unlike the DSN form, credentials are added whenever a user is named, regardless of
    // useSqlUser.
    if (!c.databaseUser.isEmpty())
        s += QStringLiteral("USER=") + c.databaseUser + QStringLiteral(";PASSWORD=") + c.databasePassword +
             u';';
    s += QStringLiteral("OPTION=3;");
    return s;
}

// Appends "key=value;" and returns true. If the value contains "}", it returns false and leaves
// the string unchanged. Braces are used for a DRIVER key, for values with leading or trailing
// white space, and for values containing a special character. For example, PWD with "a;b" gives
// "PWD={a;b};", DRIVER with "FreeTDS" gives "DRIVER={FreeTDS};", and UID with "" gives "UID=;".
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

// Only the first refusal is kept in the error text, so the message names the first offending value
// when several are refused.
bool appendChecked(QString& s, const QString& key, const QString& value, const QString& what, QString* error)
{
    if (AppendOdbcAttribute(s, key, value))
        return true;
    if (error && error->isEmpty())
        *error = refusal(what);
    return false;
}

// Only the host is checked and may be braced. The port has already passed splitServer's numeric
// check, so it is appended plainly and cannot cause a refusal.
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

// Every attribute is still appended after a refusal, because ok is combined with &=. Any refusal,
// though, makes the result empty and leaves the reason in the error text. Example: driver FreeTDS,
// Windows authentication, database KORVAN and server "sql1,1433" give
// "DRIVER={FreeTDS};Trusted_Connection=Yes;DATABASE=KORVAN;SERVER=sql1;PORT=1433;TDS_Version=7.4;ClientCharset=UTF-8".
QString MssqlOdbcString(const Config& c, const QString& driver, QString* error)
{
    if (error)
        error->clear();
    QString s;
    bool ok = appendChecked(s, QStringLiteral("DRIVER"), driver, QStringLiteral("den ODBC-Treiber"), error);
    // With useSqlUser set but an empty user name, neither credentials nor the trusted flag are
    // written.
    if (!c.useSqlUser) {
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
    // The fixed protocol and character-set attributes close the string without a trailing ";".
    s += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8");
    return ok ? s : QString();
}

QString MySqlDsnOdbcString(const Config& c, QString* error)
{
    if (error)
        error->clear();
    QString s;
    // The DSN attribute is written even when the alias is empty, which gives "DSN=;".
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
    // Example: alias KORVAN without an SQL user gives "DSN=KORVAN;", then "DSN=KORVAN" after the
    // chop, then ";DSN=KORVAN".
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
    // Credentials are added whenever a user is named, as in MySqlDriverAdoString.
    if (!c.databaseUser.isEmpty()) {
        ok &= appendChecked(s, QStringLiteral("UID"), c.databaseUser,
                            QStringLiteral("den Datenbank-Benutzer"), error);
        ok &= appendChecked(s, QStringLiteral("PWD"), c.databasePassword,
                            QStringLiteral("das Datenbank-Kennwort"), error);
    }
    // The fixed tail asks for the utf8mb4 character set and ends without ";".
    s += QStringLiteral("OPTION=3;CHARSET=utf8mb4");
    return ok ? s : QString();
}

QString SqliteDatabaseFile(const Config& c)
{
    QString name = c.databaseName;
    if (name.isEmpty())
        return {};
    // Absolute names are only cleaned. Relative names are resolved against the INI file's folder,
    // not the working folder: INI "/opt/kv/KORVAN.INI" with name "data/kv.db" gives
    // "/opt/kv/data/kv.db".
    if (QFileInfo(name).isAbsolute())
        return QDir::cleanPath(name);
    const QString iniFolder = QFileInfo(c.iniFilePath).absolutePath();
    return QDir::cleanPath(iniFolder + u'/' + name);
}

bool ConnectDatabase(const Config& config, const QString& connectionName, const DbOpener& givenOpener)
{
    // An empty name means Qt's default connection, so the state reset and the default opener both
    // use that same name.
    const QString name =
        connectionName.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : connectionName;
    // A new connection under this name starts without a broken one's state.
    db::ForgetConnectionState(name);
    // A caller-supplied opener replaces the real open. Without one, defaultOpen is bound to the
    // resolved name.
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
        // The ADO string is built and handed to the opener, and its warnings are shown one by one.
        // The default opener connects through QODBC using the ODBC string in databaseName.
        s.adoString = MssqlAdoString(config, &warnings);
        for (const QString& w : std::as_const(warnings))
            msg().show(Messages::Kind::Warning, w, Messages::Buttons::Ok);
        s.qtDriver = QStringLiteral("QODBC");
        // FreeTDS is the ODBC driver when the INI names none.
        s.databaseName = MssqlOdbcString(config, odbcDriverName(config, QStringLiteral("FreeTDS")), &error);
        s.connectOptions = timeouts;
        // An empty ODBC string means a value was refused. Its reason is shown first, then the ADO
        // question follows, just as after a failed open. A failed open itself shows no driver
        // text.
        if (s.databaseName.isEmpty()) {
            msg().show(Messages::Kind::Warning, error, Messages::Buttons::Ok);
        } else if (attempt(opener, s, &error)) {
            return true;
        }
        askAdoFailure();
        return false;
    }
    case DatabaseType::MYSQL: {
        bool firstFailed = false;
        // With variant 0 the DSN form is tried first. Any failure, a refused value included,
        // switches the process to variant 1 for this call and for later ones.
        if (g_mySqlVariant == 0) {
            DbConnectSettings s;
            s.adoString = MySqlDsnAdoString(config);
            s.qtDriver = QStringLiteral("QODBC");
            s.databaseName = MySqlDsnOdbcString(config, &error);
            s.connectOptions = timeouts;
            if (!s.databaseName.isEmpty() && attempt(opener, s, &error))
                return true;
            firstFailed = true;
            g_mySqlVariant = 1;
        }
        // The driver form is tried whenever the DSN form failed or was skipped.
        // MySqlDriverOdbcString clears the error text, so the message below reports this attempt
        // only.
        DbConnectSettings s;
        s.adoString = MySqlDriverAdoString(config);
        s.qtDriver = QStringLiteral("QODBC");
        s.databaseName =
            MySqlDriverOdbcString(config, odbcDriverName(config, QStringLiteral("MariaDB Unicode")), &error);
        s.connectOptions = timeouts;
        if (!s.databaseName.isEmpty() && attempt(opener, s, &error)) {
            // The variant is stored under Options/MySQLConncetionVariante only when this call saw
            // the DSN form fail. A failed write is warned about but still counts as a successful
            // connect.
            if (firstFailed)
                reportIfNotWritten(IniFile(config.iniFilePath)
                                       .writeInteger(QStringLiteral("Options"),
                                                     QStringLiteral("MySQLConncetionVariante"),
                                                     g_mySqlVariant),
                                   config.iniFilePath);
            return true;
        }
        // On failure the user hears the question sound, sees the driver's error and is then
        // offered the ADO notes.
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
        // SQLite waits up to 30000 ms (30 s) on a locked database before a statement fails.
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
        // Unlike the MSSQL and MySQL paths, a SQLite failure ends without the ADO question.
        msg().show(
            Messages::Kind::Warning,
            QStringLiteral("Beim Verbinden mit dem Datenbank-Server ist ein Fehler aufgetreten.\r\n\r\n") +
                error,
            Messages::Buttons::Ok);
        return false;
    }
    // These types have no connection path here, so false is returned without a message.
    case DatabaseType::ORACLE:
    case DatabaseType::Interbase:
    case DatabaseType::None:
        break;
    }
    return false;
}

// Opens with the same reuse and error handling as the default opener, for callers that build their
// own settings.
bool OpenDbConnection(const QString& connectionName, const DbConnectSettings& settings, QString* errorText)
{
    return defaultOpen(connectionName, settings, errorText);
}
