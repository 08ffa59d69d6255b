// SPDX-License-Identifier: GPL-3.0-or-later
#include "mariadbtest.h"

#include "db/dialect.h"

#include <QSqlDatabase>
#include <QSqlError>

bool MariaDbTestServerGiven()
{
    // Both variables must be set and non-empty; a variable that is set to an empty value counts as
    // missing, so KV_REQUIRE_MARIADB_TEST_SERVER fails the test.
    return !qEnvironmentVariableIsEmpty("KV_MARIADB_PORT") && !qEnvironmentVariableIsEmpty("ODBCINI");
}

QString MariaDbTestSetting(const char* name)
{
    // The variable name is the prefix plus the given name, e.g. "HOST" reads KV_MARIADB_HOST; an
    // unset variable gives an empty string.
    const QByteArray variable = QByteArray("KV_MARIADB_") + name;
    return qEnvironmentVariable(variable.constData());
}

Config MariaDbTestConfig(const QString& iniFilePath)
{
    Config c;
    c.databaseType = DatabaseType::MYSQL;
    c.iniFilePath = iniFilePath;
    c.useSqlUser = true;
    c.databaseAlias = MariaDbTestSetting("DSN");
    c.databaseServerName = MariaDbTestSetting("HOST") + u':' + MariaDbTestSetting("PORT");
    c.databaseName = MariaDbTestSetting("DATABASE");
    c.databaseUser = MariaDbTestSetting("USER");
    c.databasePassword = MariaDbTestSetting("PASSWORD");
    return c;
}

QString OpenMariaDbTestConnection(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(MariaDbTestSetting("HOST"));
    db.setPort(MariaDbTestSetting("PORT").toInt());
    db.setDatabaseName(MariaDbTestSetting("DATABASE"));
    db.setUserName(MariaDbTestSetting("USER"));
    db.setPassword(MariaDbTestSetting("PASSWORD"));
    // Only the driver's error text is returned; the connection stays registered under that name.
    if (!db.open())
        return db.lastError().text();
    return {};
}
