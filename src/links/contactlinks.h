// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

struct AppContext;

// Operations on contact links (rows of ~DOKUMENT). Statements run on the main window's qryExec;
// a failing statement is reported by the query layer, which then throws AbortSignal. None of
// them refreshes a list.

// The values of a new link.
struct NewContactLink
{
    qint64 adrnr = 0;
    QString kurzname;
    QString folder; // with its trailing separator
    QString fileName;
    QDate date;   // the day of creation (no time of day)
    QString user; // short name of the logged-in user
};

// The thirteen lines of the insert. Folder and file name are written exactly as they are, so
// that the link names the file even when its name has surrounding blanks or an apostrophe.
QStringList BuildInsertContactLinkSql(const NewContactLink& link);

// Links the file (full path) to the contact, dated today, created by ctx.shortName. A folder or
// name too long for its column is refused with a message, and AbortSignal ends the action.
void InsertContactLink(AppContext& ctx, qint64 adrnr, const QString& kurzname, const QString& fullName);

// Asks "Wollen Sie diese Dokumentenverknüpfung wirklich löschen?" and, on Yes, deletes the link row
// (the file stays). Returns true when the list should be read again (deleted, or gone already,
// which a message says).
bool DeleteContactLink(AppContext& ctx, qint64 id);

// Whether the link's full path, trimmed of blanks at both ends, names an existing file.
bool ContactLinkFileExists(const QString& folder, const QString& fileName);

// The file dialog's next initial folder after choosing fullName: its folder without the trailing
// separator, except that a root ("/", "C:\") keeps it.
QString InitialDirFromFile(const QString& fullName);
