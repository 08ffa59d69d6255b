// SPDX-License-Identifier: GPL-3.0-or-later
// Which driver errors count as a broken connection, and what starts a user action. The behaviour
// on a real server is tested in tst_connectionloss_mariadb; SQLite's failures in tst_queries.
#include "db/connectionloss.h"
#include "db/dialect.h"

#include <QLineEdit>
#include <QSqlError>
#include <QtTest>

// Two checks, each a slot run by the QtTest runner: lostErrors runs once per row that
// lostErrors_data adds, fetching the columns by the names and types declared there, and
// userActions sends real input events to a shown widget.
class TestConnectionLoss : public QObject
{
    Q_OBJECT
private slots:
    // Driver and dialect are separate columns because the same native code is expected to be
    // judged differently: 1927 counts as lost for MYSQL through QODBC but not for MSSQL, and 2006
    // counts as lost for QMYSQL but not for QSQLITE.
    void lostErrors_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("errorType");
        QTest::addColumn<QString>("nativeCode");
        QTest::addColumn<QString>("databaseText");
        QTest::addColumn<bool>("lost");

        // Error and dialect types go into int columns; lostErrors casts them back to
        // QSqlError::ErrorType and DatabaseType.
        const int statement = QSqlError::StatementError;
        const int none = QSqlError::NoError;
        const int my = int(DatabaseType::MYSQL);
        const int ms = int(DatabaseType::MSSQL);
        const int lite = int(DatabaseType::SQLITE);
        QTest::newRow("mysql gone away") << "QMYSQL" << my << statement << "2006"
                                         << "Server has gone away" << true;
        QTest::newRow("mysql lost") << "QMYSQL" << my << statement << "2013"
                                    << "Lost connection" << true;
        QTest::newRow("mysql duplicate key") << "QMYSQL" << my << statement << "1062"
                                             << "Duplicate entry" << false;
        QTest::newRow("mysql syntax") << "QMYSQL" << my << statement << "1064"
                                      << "syntax" << false;
        QTest::newRow("odbc mariadb lost") << "QODBC" << my << statement << "2013"
                                           << "[ma-3.1.15]Lost" << true;
        QTest::newRow("odbc mariadb killed") << "QODBC" << my << statement << "1927"
                                             << "killed" << true;
        QTest::newRow("odbc mariadb write error") << "QODBC" << my << statement << "5014"
                                                  << "Broken pipe" << true;
        // Several codes joined with a semicolon are expected to count as lost when any one of them
        // is a lost code, here 2013 after 0.
        QTest::newRow("odbc joined codes") << "QODBC" << my << statement << "0;2013"
                                           << "a b" << true;
        // An ODBC error with no type, code or text is expected to count as lost; the same empty
        // error under SQLite, in the last row, is not.
        QTest::newRow("odbc no statement handle") << "QODBC" << my << none << ""
                                                  << "" << true;
        QTest::newRow("odbc mariadb no table") << "QODBC" << my << statement << "1146"
                                               << "doesn't exist" << false;
        // SQL Server's 1927 is about statistics, not a killed connection.
        QTest::newRow("odbc mssql 1927") << "QODBC" << ms << statement << "1927"
                                         << "statistics" << false;
        QTest::newRow("odbc freetds read failed") << "QODBC" << ms << statement << "20004"
                                                  << "Read failed" << true;
        // Native code 0 with the SQLSTATE 08S01 only in the database text is expected to count as
        // lost, so the text is judged, not just the code.
        QTest::newRow("odbc mssql sqlstate") << "QODBC" << ms << statement << "0"
                                             << "link, 08S01" << true;
        QTest::newRow("odbc mssql duplicate key") << "QODBC" << ms << statement << "2627"
                                                  << "PRIMARY KEY" << false;
        QTest::newRow("sqlite busy") << "QSQLITE" << lite << statement << "5"
                                     << "locked" << false;
        QTest::newRow("sqlite code like mysql") << "QSQLITE" << lite << statement << "2006"
                                                << "x" << false;
        QTest::newRow("sqlite without error") << "QSQLITE" << lite << none << ""
                                              << "" << false;
    }
    void lostErrors()
    {
        QFETCH(QString, driver);
        QFETCH(int, type);
        QFETCH(int, errorType);
        QFETCH(QString, nativeCode);
        QFETCH(QString, databaseText);
        QFETCH(bool, lost);
        // The dialect is set before each check because the answer for one driver and code depends
        // on it.
        db::setDialect(DatabaseType(type), QString());
        // NoError rows use a default-constructed QSqlError, so the check sees no text and no
        // native code at all.
        const QSqlError error = errorType == QSqlError::NoError
                                    ? QSqlError()
                                    : QSqlError(QStringLiteral("driver"), databaseText,
                                                QSqlError::ErrorType(errorType), nativeCode);
        QCOMPARE(db::IsConnectionLostError(error, driver), lost);
    }

    // Key and mouse presses start a new user action; other events do not.
    void userActions()
    {
        QLineEdit edit;
        edit.show();
        // Key and mouse clicks are sent only after the window is exposed, so they reach the line
        // edit.
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        quint64 action = db::CurrentUserAction();
        // Setting text, repainting and processing events cause non-input events; none of them may
        // change the current action.
        edit.setText(QStringLiteral("x"));
        edit.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(db::CurrentUserAction(), action);
        QTest::keyClick(&edit, Qt::Key_A);
        QVERIFY(db::CurrentUserAction() != action);
        // The value is read again so the mouse click is judged by itself, not by the key press
        // before it.
        action = db::CurrentUserAction();
        QTest::mouseClick(&edit, Qt::LeftButton);
        QVERIFY(db::CurrentUserAction() != action);
    }
};

// QTEST_MAIN creates the application object that the QLineEdit widget needs.
QTEST_MAIN(TestConnectionLoss)
#include "tst_connectionloss.moc"
