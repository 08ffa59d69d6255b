// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

// Every statement the query layer sends (Query::open, Query::execute, a RowStream's own statement),
// as the database gets it, for tests and tools that look at the statements of a database type (a
// parser of its dialect checks them). Without an observer, the default, nothing is kept.

namespace db {

using StatementObserver = std::function<void(const QString& queryName, const QString& statement)>;
// Replaces the observer (an empty one: none).
void SetStatementObserver(StatementObserver observer);
void NoteStatement(const QString& queryName, const QString& statement);

} // namespace db
