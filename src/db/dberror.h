// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <stdexcept>

// The abort signal: thrown by the query operations after they reported a failure. It ends the
// current user action; every handler boundary catches it, and the application's notify() discards
// a stray one silently.
class AbortSignal : public std::runtime_error
{
public:
    AbortSignal() : std::runtime_error("Operation abgebrochen") {}
    static QString text() { return QStringLiteral("Operation abgebrochen"); }
};

// The abort signal after the connection to the database server broke. The query operations have
// told the user about it already (once; see db/connectionloss.h): handlers that add a message of
// their own after an abort leave it out for this one.
class ConnectionLostSignal : public AbortSignal
{
};

// A failure of the database, with its error text. connectionLost: the driver's error says that
// the connection to the database server is gone (db::IsConnectionLostError).
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& text, bool connectionLost = false)
        : std::runtime_error(text.toStdString()), text_(text), connectionLost_(connectionLost)
    {
    }
    QString text() const { return text_; }
    bool connectionLost() const { return connectionLost_; }

private:
    QString text_;
    bool connectionLost_ = false;
};
