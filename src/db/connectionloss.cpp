// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/connectionloss.h"

#include "db/dberror.h"
#include "db/dialect.h"
#include "db/sqlmode.h"
#include "util/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <iterator>

namespace db {

namespace {

// Native error numbers that mean the connection is gone.
// MySQL/MariaDB client library: 2002 and 2003 cannot connect, 2006 server has gone away,
// 2013 and 2055 lost connection during a query, and MariaDB's 5013 and 5014 read and write errors
// of the network; server: 1053 shutdown in progress, 1927 connection killed (MariaDB).
const int kMySqlLost[] = {2002, 2003, 2006, 2013, 2055, 5013, 5014, 1053, 1927};
// SQL Server through FreeTDS (20002 connection failed, 20003 timed out, 20004 read failed, 20006
// write failed, 20009 unable to connect, 20017 unexpected end of data, 20047 connection dead) and
// Microsoft's driver (TCP errors 10053, 10054, 10060; 233 no process at the other end of the pipe).
const int kMssqlLost[] = {20002, 20003, 20004, 20006, 20009, 20017, 20047, 10053, 10054, 10060, 233};

bool isServerDriver(const QString& driverName)
{
    return driverName == u"QODBC" || driverName == u"QMYSQL" || driverName == u"QMARIADB";
}

bool hasNativeCode(const QString& codes, const int* first, const int* last)
{
    // Newer drivers join the codes of several diagnostic records with ";".
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    for (const QString& part : codes.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int code = part.toInt(&ok);
        if (ok && std::find(first, last, code) != last)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// User actions

quint64 g_userAction = 1;

class UserActionCounter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::Drop:
            ++g_userAction;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Counts user actions from the first statement on (before it, nothing can be lost).
void watchUserActions()
{
    static QPointer<UserActionCounter> counter;
    if (counter)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    counter = new UserActionCounter(app);
    app->installEventFilter(counter);
}

// ---------------------------------------------------------------------------------------------
// State of the connections

struct State
{
    bool lost = false;
    // A message about the broken connection has been shown since the connection last worked.
    bool told = false;
    // The user action whose further statements end without a word (the loss has been dealt with
    // in it), and the user action of the last statement that worked.
    quint64 silentAction = 0;
    quint64 workedAction = 0;
};

QHash<QString, State>& states()
{
    static QHash<QString, State> s;
    return s;
}

int g_quietDepth = 0;

// Shows text unless the message is to be left out; marks the user told. Afterwards (a box runs
// its own event loop, in which keys and clicks arrive) the rest of the current action is silent.
void tell(State& state, const QString& text, bool report)
{
    const bool show = report && !(g_quietDepth > 0 && state.told);
    if (show) {
        msg().setCursor(Messages::Cursor::Normal);
        msg().show(Messages::Kind::Warning, text, Messages::Buttons::Ok);
        state.told = true;
    }
    state.silentAction = g_userAction;
}

QString openErrorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return text;
}

// Whether the server of the connection takes a new connection now: tried on a copy of it, so that
// the lists of the queries keep their rows while the server is away.
bool serverAnswers(const QString& connectionName, QString* errorText)
{
    const QString probeName = connectionName + QStringLiteral(" (Verbindungstest)");
    bool ok = false;
    {
        QSqlDatabase probe =
            QSqlDatabase::cloneDatabase(QSqlDatabase::database(connectionName, false), probeName);
        ok = probe.open();
        if (!ok && errorText)
            *errorText = openErrorText(probe.lastError());
        probe.close();
    }
    QSqlDatabase::removeDatabase(probeName);
    return ok;
}

connectionloss::ConnectionQueries& connectionQueries()
{
    static connectionloss::ConnectionQueries queries;
    return queries;
}

// Closes the connection and opens it again with the same settings, if the server answers. The
// queries on it give up their results first: those are read through handles that closing the
// connection frees.
bool reopen(const QString& connectionName, QString* errorText)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid())
        return false;
    // A long result being read row by row (the report's scan) would end early without a word if
    // its cursor went now: the connection stays as it is until that reading has ended.
    const connectionloss::ConnectionQueries& queries = connectionQueries();
    if (queries.readingRowByRow && queries.readingRowByRow(connectionName))
        return false;
    if (!serverAnswers(connectionName, errorText))
        return false;
    if (queries.releaseResults)
        queries.releaseResults(connectionName);
    db.close();
    if (!db.open()) {
        if (errorText)
            *errorText = openErrorText(db.lastError());
        return false;
    }
    if (databaseType() == DatabaseType::MSSQL) {
        // A new session: the server reads date literals as day, month, year again.
        QSqlQuery q(db);
        q.exec(QStringLiteral("SET DATEFORMAT dmy"));
    }
    if (databaseType() == DatabaseType::MYSQL) {
        // A new session starts with the server's SQL mode again.
        QString error;
        if (!PrepareMySqlSession(db, &error)) {
            if (errorText)
                *errorText = error;
            db.close();
            return false;
        }
    }
    return true;
}

bool watched(const QSqlDatabase& db)
{
    return db.isValid() && isServerDriver(db.driverName());
}

} // namespace

bool IsConnectionLostError(const QSqlError& err, const QString& driverName)
{
    if (!isServerDriver(driverName))
        return false;
    if (driverName == u"QODBC") {
        if (err.type() == QSqlError::NoError)
            return true;
        if (databaseType() == DatabaseType::MSSQL) {
            // Newer Qt versions add the SQLSTATE to the text: class 08 is the connection's.
            static const QRegularExpression sqlState(QStringLiteral("\\b08(S01|001|003|004|007)\\b"));
            const QString text = err.databaseText();
            return hasNativeCode(err.nativeErrorCode(), std::begin(kMssqlLost), std::end(kMssqlLost)) ||
                   sqlState.match(text).hasMatch() ||
                   text.contains(QStringLiteral("Communication link failure"), Qt::CaseInsensitive);
        }
    }
    return hasNativeCode(err.nativeErrorCode(), std::begin(kMySqlLost), std::end(kMySqlLost));
}

bool ConnectionMarkedLost(const QString& connectionName)
{
    return states().value(connectionName).lost;
}

void ForgetConnectionState(const QString& connectionName)
{
    states().remove(connectionName);
}

quint64 CurrentUserAction()
{
    watchUserActions();
    return g_userAction;
}

void BeginUserAction()
{
    ++g_userAction;
}

QuietConnectionLoss::QuietConnectionLoss()
{
    ++g_quietDepth;
}

QuietConnectionLoss::~QuietConnectionLoss()
{
    --g_quietDepth;
}

QString ConnectionLostText()
{
    return QStringLiteral("Die Verbindung zum Datenbankserver ist unterbrochen. Die Aktion wurde "
                          "abgebrochen.\r\n\r\nBei Ihrer nächsten Aktion baut das Programm die Verbindung "
                          "neu auf. Gelingt das nicht, prüfen Sie bitte das Netzwerk und den "
                          "Datenbankserver oder wenden Sie sich an Ihren Administrator.");
}

QString WriteOutcomeUnknownText()
{
    return QStringLiteral("Die Verbindung zum Datenbankserver ist beim Speichern unterbrochen "
                          "worden.\r\n\r\nOb die Änderung gespeichert wurde, ist nicht bekannt; das "
                          "Programm wiederholt sie nicht von selbst. Bitte prüfen Sie nach Ihrer nächsten "
                          "Aktion, ob die Änderung vorhanden ist.\r\n\r\nBei Ihrer nächsten Aktion baut "
                          "das Programm die Verbindung neu auf.");
}

QString ReconnectFailedText(const QString& driverText)
{
    QString text = QStringLiteral("Die Verbindung zum Datenbankserver ist weiterhin unterbrochen; sie "
                                  "konnte nicht wieder aufgebaut werden. Die Aktion wurde abgebrochen.");
    if (!driverText.isEmpty())
        text += QStringLiteral("\r\n\r\nMeldung des Datenbanktreibers: ") + driverText;
    text += QStringLiteral("\r\n\r\nBei Ihrer nächsten Aktion versucht das Programm es erneut.");
    return text;
}

namespace connectionloss {

void SetConnectionQueries(ConnectionQueries queries)
{
    connectionQueries() = queries;
}

void BeforeStatement(const QString& name, bool write, bool report)
{
    watchUserActions();
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!watched(db))
        return;
    State& state = states()[name];
    if (state.lost) {
        if (state.silentAction == g_userAction)
            throw ConnectionLostSignal();
        QString error;
        if (!reopen(name, &error)) {
            tell(state, ReconnectFailedText(error), report);
            throw ConnectionLostSignal();
        }
        state.lost = false;
        return;
    }
    if (write && state.workedAction != g_userAction && db.isOpen()) {
        // The connection may have died since its last statement (a restarted server): a write is
        // sent only on a connection that has just answered.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT 1")) &&
            IsConnectionLostError(probe.lastError(), db.driverName())) {
            probe = QSqlQuery();
            if (!reopen(name, nullptr)) {
                state.lost = true;
                tell(state, ConnectionLostText(), report);
                throw ConnectionLostSignal();
            }
        }
    }
}

bool AfterLostConnection(const QString& name, bool write, bool retryRead, bool report)
{
    State& state = states()[name];
    if (!write && retryRead && reopen(name, nullptr))
        return true;
    state.lost = true;
    tell(state, write ? WriteOutcomeUnknownText() : ConnectionLostText(), report);
    throw ConnectionLostSignal();
}

void AfterSuccess(const QString& name)
{
    const auto it = states().find(name);
    if (it == states().end())
        return;
    it->lost = false;
    it->told = false;
    it->workedAction = g_userAction;
}

} // namespace connectionloss

} // namespace db

DbError StatementError(const QSqlError& error, const QSqlDatabase& db)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unbekannter Datenbankfehler.");
    return DbError(text, db::IsConnectionLostError(error, db.driverName()));
}

DbError NoDataSetError(const QSqlQuery& query, const QSqlDatabase& db)
{
    if (query.lastError().isValid() && db::IsConnectionLostError(query.lastError(), db.driverName()))
        return StatementError(query.lastError(), db);
    if (db.driverName() != u"QSQLITE") {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT 1")) &&
            db::IsConnectionLostError(probe.lastError(), db.driverName()))
            return StatementError(probe.lastError(), db);
    }
    return DbError(QStringLiteral("Die Anweisung liefert keine Datenmenge."));
}
