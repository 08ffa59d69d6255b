// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class Query;

// Reads the rows of a query's statement once, front to back, for scans over very many rows. On
// SQLite the rows come straight from the library (text as UTF-8, no variant per value and no copy
// of the unread columns); on other databases through the query's forward-only cursor.
//
// Opening translates the statement as OpenQuery does; a statement that fails is reported as
// OpenQuery reports it, a row that cannot be read as ReportReadFailure does, and both end the action
// with AbortSignal. The statement ends with the stream (or at its end); on other databases the query
// is left open on its last row until CloseQuery.
class RowStream
{
public:
    explicit RowStream(Query& query);
    ~RowStream();
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    bool atEnd() const;
    void next();

    // The column of a field name (-1 when the statement has none).
    int column(const QString& field) const;
    // A value of the current row as text (a NULL gives a null string), as an integer (0 for a
    // NULL or text that is no integer), and as the variant the query would give.
    QString text(int column) const;
    int integer(int column) const;
    QVariant value(int column) const;
    // Appends the value as text (UTF-16) to buffer and returns its length; -1 for a NULL (nothing
    // appended). For scans that keep the texts of many rows in one buffer instead of a string each.
    qsizetype appendText(int column, std::vector<char16_t>& buffer) const;

private:
    struct Lite;
    Query& query_;
    std::unique_ptr<Lite> lite_; // set when the rows come straight from SQLite
};
