// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "db/dberror.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QSqlResult>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QSqlQuery;

// Rows of a list read before its grid shows it (the grid asks for more as it scrolls).
inline constexpr int kFirstScreenRows = 256;

// The statement limited to its first rows on databases whose SQL can say so ("LIMIT n" at the end
// for MYSQL); empty where it cannot (the statement is then run as a whole).
QString FirstRowsStatement(const QString& statement, int rows);

// The rows of a list read a screen at a time, so that a grid shows its first rows before a large
// result has been computed and sent: the statement limited to the first rows runs at once; the
// whole statement runs when a row beyond them is asked for, and from then on every row (the first
// ones too) comes from its result, in the order it gives. So the rows a grid scrolls to are all
// there, and a statement whose result is smaller than the first screen runs once. The whole result
// is read at once and kept here, so that every row is reached at once.
//
// The statement should give its rows in one definite order (its ORDER BY ends with a key), so that
// the first rows are the same in both results.
//
// Read through a QSqlQuery (QSqlQuery(result)) by a QSqlQueryModel; the result reads on the
// connection it was made for, which stays free for other statements between the reads.
class FirstScreenResult : public QSqlResult
{
public:
    // Runs the limited statement and reads its rows; throws DbError when it fails. readFailed is
    // called when the whole statement fails later, while rows are fetched (the rows shown so far
    // stay; no more arrive).
    FirstScreenResult(const QSqlDatabase& db, const QString& statement, const QString& limitedStatement,
                      int rows, std::function<void(const DbError&)> readFailed);
    ~FirstScreenResult() override;

    // Whether the whole statement has been run (a row beyond the first ones was asked for).
    bool wholeResultRead() const { return wholeRead_; }

protected:
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool reset(const QString&) override { return false; }
    bool fetch(int row) override;
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override;
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return record_; }

private:
    bool readWhole();

    QSqlDatabase db_;
    QString statement_;
    QSqlRecord record_;
    // The rows of the limited statement, and once the whole statement has been read, all of its.
    QList<QList<QVariant>> first_;
    bool complete_ = false; // the limited statement gave every row
    bool wholeRead_ = false;
    bool wholeFailed_ = false;
    std::function<void(const DbError&)> readFailed_;
};
