// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/config.h"

#include <QList>
#include <QString>
#include <functional>

// The MariaDB/MySQL client library's settings of a connection through QMYSQL.
struct MySqlClientSettings
{
    QString host; // empty: the local server through its default socket
    int port = 0; // 0: the default port
    QString database;
    QString user;
    QString password;
};

// How one connection attempt reaches QtSql: the ERP's ADO connection string (the configuration
// contract, kept as text) and the Qt driver settings it maps to.
struct DbConnectSettings
{
    QString adoString; // e.g. "Provider=MSDASQL;DSN=KORVAN;" (empty for SQLITE)
    QString qtDriver;  // "QODBC", "QMYSQL" or "QSQLITE"
    // QODBC: the ODBC connection string. QMYSQL: the ODBC connection string of the same connection
    // (what the attempt stands for, in messages; it is not used to connect). QSQLITE: the file.
    QString databaseName;
    // What the attempt stands for, in messages (without the password): "Verbindung über die
    // ODBC-Datenquelle \"KORVAN\"", "Verbindung über den ODBC-Treiber \"FreeTDS\" zum Server
    // \"db:1433\"", "Verbindung zur SQLite-Datei \"/srv/korvan.db\"".
    QString description;
    QString connectOptions;    // timeouts; QMYSQL: also the client flags and the socket
    MySqlClientSettings mysql; // QMYSQL only
};

// Opens the connection with the settings; on failure returns false and the error text.
using DbOpener = std::function<bool(const DbConnectSettings& settings, QString* errorText)>;
// The opener ConnectDatabase uses by default: opens the QSqlDatabase connection of that name.
// A failure's native error code is kept for LastOpenErrorCode().
bool OpenDbConnection(const QString& connectionName, const DbConnectSettings& settings, QString* errorText);
// The native error code of the last failed OpenDbConnection ("" when the driver gave none);
// an opener that does not call OpenDbConnection may note one with NoteOpenErrorCode.
QString LastOpenErrorCode();
void NoteOpenErrorCode(const QString& code);

// The connection variant of MYSQL held in memory: 0 by data source name, 1 by the ODBC driver.
int MySqlVariant();
void ResetMySqlVariant();

// The address of the notes on the change to ADO, offered after a failed connection.
QString AdoNotesAddress();

// Opens the one database connection for config.databaseType, as the ERP's ADO connection strings
// describe it:
//  - MSSQL through QODBC with the FreeTDS driver;
//  - MYSQL first by the data source name DatabaseAlias (odbc.ini), then by the driver connection
//    with DatabaseServerName ("host" or "host:port"), DatabaseName, DatabaseUser and
//    DatabasePassword; a working driver connection after a failed data source is written to
//    [Options] MySQLConncetionVariante=1. Both go through the MariaDB/MySQL client library
//    (QMYSQL), which reads rows several times faster than the ODBC driver, wherever that
//    connection is the same as ODBC's: the data source is read from odbc.ini (MySqlDataSource)
//    and used natively when its driver is MariaDB's or MySQL's and the native client takes over
//    all of its settings. ODBC (QODBC) is used instead for a data source that cannot be read so,
//    for the driver connection when [Options] OdbcDriver in KORVAN.INI names an ODBC driver
//    (then that driver; otherwise ODBC uses "MariaDB Unicode"), when QMYSQL is not installed, and
//    after a native attempt that failed other than by the server's answer or an unreachable
//    server (MySqlNativeFailureFinal). An empty DatabaseAlias makes no data-source attempt;
//  - SQLITE through QSQLITE with the file DatabaseName (relative to the INI file's folder).
// Values that ODBC would cut (";" and the like) are quoted as ODBC allows. Failures are reported
// as the ERP does; the program goes on without a connection. Returns whether it is open.
// connectionName empty: the default QSqlDatabase connection. opener: for tests; the default opens
// the QSqlDatabase.
bool ConnectDatabase(const Config& config, const QString& connectionName = QString(),
                     const DbOpener& opener = DbOpener());

// The pieces, for tests and tools.
// The ADO strings exactly as the ERP builds them (values unquoted). warnings receives the
// MSSQL warnings about a missing database or server name.
QString MssqlAdoString(const Config& config, QStringList* warnings = nullptr);
QString MySqlDsnAdoString(const Config& config);
QString MySqlDriverAdoString(const Config& config);
// The ODBC connection strings they map to. An empty result with *error set: a value that cannot
// be passed safely.
QString MssqlOdbcString(const Config& config, const QString& driver, QString* error);
QString MySqlDsnOdbcString(const Config& config, QString* error);
QString MySqlDriverOdbcString(const Config& config, const QString& driver, QString* error);
// One ODBC attribute "KEY=value;" with the value in braces where ODBC would otherwise misread it.
// Returns false when the value cannot be written at all.
bool AppendOdbcAttribute(QString& connectionString, const QString& key, const QString& value);
// A data source of the ODBC configuration (unixODBC: the user's file ODBCINI or ~/.odbc.ini first,
// then the system's ODBCSYSINI/odbc.ini or /etc/odbc.ini; drivers in ODBCSYSINI/odbcinst.ini or
// /etc/odbcinst.ini), as far as a native MariaDB/MySQL connection needs it.
struct MySqlDataSource
{
    bool found = false;         // the data source is defined
    bool mariaDb = false;       // its driver is MariaDB's or MySQL's ODBC driver
    MySqlClientSettings client; // SERVER, PORT, DATABASE, UID/USER, PWD/PASSWORD
    QString socket;             // SOCKET
    QString clientFlags;        // from OPTION: CLIENT_FOUND_ROWS and the like, ";"-separated
    // Why the native client cannot stand in for the ODBC driver (empty when it can): a setting it
    // does not take, a driver that is not MariaDB's or MySQL's, an unreadable value.
    QString notNative;
};
MySqlDataSource ReadMySqlDataSource(const QString& name);
// The native settings that stand for the ODBC connection of the variant (0: data source, 1: driver
// connection) of config. Returns false, with the reason in *why, when ODBC must be used.
bool MySqlNativeSettings(const Config& config, int variant, DbConnectSettings* settings, QString* why);
// Whether a failed native attempt (its native error code) is final: the server answered (codes
// below 2000: refused login, unknown database, ...) or cannot be reached (2002, 2003, 2005), so
// ODBC would end the same way. Anything else (no code: QMYSQL missing; a client-side failure
// such as an authentication plugin or TLS) is tried once more through ODBC.
bool MySqlNativeFailureFinal(const QString& nativeErrorCode);

// The SQLite file of DatabaseName: absolute, or relative to the INI file's folder.
QString SqliteDatabaseFile(const Config& config);
