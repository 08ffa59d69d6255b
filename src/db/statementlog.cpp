// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/statementlog.h"

namespace {

db::StatementObserver& observer()
{
    // Created on first use, so NoteStatement works before any observer is set.
    static db::StatementObserver current;
    return current;
}

} // namespace

namespace db {

void SetStatementObserver(StatementObserver o)
{
    observer() = std::move(o);
}

void NoteStatement(const QString& queryName, const QString& statement)
{
    // With no observer set, the statement is dropped.
    if (observer())
        observer()(queryName, statement);
}

} // namespace db
