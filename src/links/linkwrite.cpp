// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/linkwrite.h"

#include "db/queryops.h"
#include "session/appcontext.h"
#include "util/messages.h"

// Longest file name a link can store: 100 for article links, 200 for contact documents. The folder
// limit is 200 for both tables.
int LinkFileNameLimit(LinkTable table)
{
    return table == LinkTable::Article ? 100 : 200;
}

int LinkFolderLimit(LinkTable)
{
    return 200;
}

// The file name is checked first, so when both are too long only the name is reported. Example: a
// 120-character name for an article link gives "... höchstens 100 Zeichen ..., dieser hat 120."
// followed by the name. An empty result means both fit; lengths are counted in QString units.
QString LinkLengthProblem(LinkTable table, const QString& folder, const QString& fileName)
{
    const QString gap = QStringLiteral("\r\n\r\n");
    const QString unchanged = gap + QStringLiteral("Es wurde nichts geändert.");
    if (fileName.size() > LinkFileNameLimit(table))
        return QStringLiteral("Der Dateiname ist zu lang: Eine Verknüpfung kann höchstens ") +
               QString::number(LinkFileNameLimit(table)) +
               QStringLiteral(" Zeichen als Dateinamen speichern, ") + QStringLiteral("dieser hat ") +
               QString::number(fileName.size()) + QStringLiteral(".") + gap + fileName + unchanged;
    if (folder.size() > LinkFolderLimit(table))
        return QStringLiteral("Der Ordnername ist zu lang: Eine Verknüpfung kann höchstens ") +
               QString::number(LinkFolderLimit(table)) + QStringLiteral(" Zeichen als Pfad speichern, ") +
               QStringLiteral("dieser hat ") + QString::number(folder.size()) + QStringLiteral(".") + gap +
               folder + unchanged;
    return {};
}

bool CheckLinkLengths(LinkTable table, const QString& folder, const QString& fileName)
{
    const QString problem = LinkLengthProblem(table, folder, fileName);
    if (problem.isEmpty())
        return true;
    msg().warning(problem);
    return false;
}

QString LinkGoneText()
{
    return QStringLiteral("Die Verknüpfung wurde inzwischen an einem anderen Arbeitsplatz geändert oder "
                          "gelöscht; hier wurde nichts geändert.\r\nDie Liste wird neu gelesen.");
}

void ReportLinkGone()
{
    msg().warning(LinkGoneText());
}

// Runs on its own query over ctx's connection, so the caller's query keeps its state. An empty
// result or a count of 0 gives false.
bool LinkRowExists(AppContext& ctx, const QString& table, const QString& condition)
{
    Query q(QStringLiteral("qryLinkCheck"), nullptr, ctx.connectionName);
    q.setForwardOnly(true);
    OpenSql(q, {QStringLiteral("SELECT COUNT(*) AS N FROM ") + table, QStringLiteral("WHERE ") + condition});
    const bool found = !q.eof() && q.value(0).toInt() > 0;
    CloseQuery(q);
    return found;
}

// The result is true when rows were affected or the driver cannot tell. With 0 affected rows, the
// write still counts as done when a row matching condition exists, checked with a separate query.
// Without a condition, 0 affected rows give false.
bool ExecLinkWrite(AppContext& ctx, Query& query, const QStringList& lines, const QString& table,
                   const QString& condition)
{
    ExecSql(query, lines);
    const int rows = query.rowsAffected();
    if (rows > 0)
        return true;
    if (rows < 0) // the driver cannot tell: the statement ran
        return true;
    return !condition.isEmpty() && LinkRowExists(ctx, table, condition);
}
