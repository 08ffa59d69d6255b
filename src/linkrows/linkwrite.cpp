// SPDX-License-Identifier: GPL-3.0-or-later
#include "linkrows/linkwrite.h"

#include "db/literals.h"
#include "db/queryops.h"
#include "session/appcontext.h"
#include "util/messages.h"

#include <stdexcept>

int LinkFileNameLimit(LinkTable table)
{
    // Article links allow 100 UTF-16 units for the file name; any other table (here Contact)
    // allows 200, matching the column sizes noted on LinkTable.
    return table == LinkTable::Article ? 100 : 200;
}

// Both tables allow 200 units for the folder, so the table argument is not used.
int LinkFolderLimit(LinkTable)
{
    return 200;
}

QString LinkLengthProblem(LinkTable table, const QString& folder, const QString& fileName)
{
    const QString gap = QStringLiteral("\r\n\r\n");
    // Each refusal ends with a blank line, the offending value itself and the note that nothing
    // was changed.
    const QString unchanged = gap + QStringLiteral("Es wurde nichts geändert.");
    // The file name is checked before the folder, so when both are too long only the file-name
    // text is returned. For example, a 150-unit name on an Article link reports the limit 100 and
    // the length 150.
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
    // An empty result means both values fit; CheckLinkLengths and WriteLinkRow test only
    // isEmpty().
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

bool LinkRowExists(const QString& connectionName, const QString& table, const QString& condition)
{
    Query q(QStringLiteral("qryLinkCheck"), nullptr, connectionName);
    q.setForwardOnly(true);
    // The statement is passed as pieces: the count over the table, then the WHERE clause built by
    // the caller.
    OpenSql(q, {QStringLiteral("SELECT COUNT(*) AS N FROM ") + table, QStringLiteral("WHERE ") + condition});
    // Both no result row and a count of 0 give false.
    const bool found = !q.eof() && q.value(0).toInt() > 0;
    CloseQuery(q);
    return found;
}

bool LinkRowExists(AppContext& ctx, const QString& table, const QString& condition)
{
    return LinkRowExists(ctx.connectionName, table, condition);
}

LinkColumn LinkColumn::exact(const QString& column, const QString& value)
{
    // The form decides how literal() renders the value; text is ignored for Int and Null, and
    // number is used only for Int.
    return {column, value, 0, Form::Exact};
}

LinkColumn LinkColumn::str(const QString& column, const QString& value)
{
    return {column, value, 0, Form::Str};
}

LinkColumn LinkColumn::integer(const QString& column, qint64 value)
{
    return {column, QString(), value, Form::Int};
}

LinkColumn LinkColumn::null(const QString& column)
{
    return {column, QString(), 0, Form::Null};
}

LinkColumn LinkColumn::read(const QString& column, const QString& value, bool isNull)
{
    // Only isNull decides, so an empty text that was not NULL stays an exact "" and is compared
    // with "=", never with IS NULL.
    return isNull ? null(column) : exact(column, value);
}

QString LinkColumn::literal() const
{
    switch (form) {
    case Form::Exact:
        return SqlExact(text);
    case Form::Str:
        return SqlStr(text);
    case Form::Int:
        return SqlInt(number);
    // Null leaves the switch and gets the NULL literal below.
    case Form::Null:
        break;
    }
    return QStringLiteral("NULL");
}

QString LinkColumn::equals() const
{
    // A comparison with "=NULL" matches no row in SQL, so a column held as NULL is tested with IS
    // NULL.
    if (form == Form::Null)
        return column + QStringLiteral(" IS NULL");
    return column + u'=' + literal();
}

QString LinkRowWrite::tableName() const
{
    // Any table other than Article maps to ~DOKUMENT.
    return table == LinkTable::Article ? QStringLiteral("~MARTBILD") : QStringLiteral("~DOKUMENT");
}

QString LinkCondition(const QList<LinkColumn>& columns)
{
    QString text;
    // Columns are joined in list order. For example, ArticleRowKey(artnr, 3) gives "ARTNR=<exact
    // literal> and LFDNR=<int literal>". An empty list gives an empty text.
    for (const LinkColumn& c : columns) {
        if (!text.isEmpty())
            text += QStringLiteral(" and ");
        text += c.equals();
    }
    return text;
}

QString LinkRowWrite::condition() const
{
    // The held columns follow the key, so the WHERE matches only while the row still has the
    // values it was listed with.
    return LinkCondition(key + held);
}

QStringList LinkRowWrite::statement() const
{
    // No new values means the row is deleted, under the same key-and-held condition.
    if (values.isEmpty())
        return {QStringLiteral("DELETE FROM ") + tableName(), QStringLiteral("WHERE ") + condition()};
    QString set;
    for (const LinkColumn& c : values) {
        if (!set.isEmpty())
            set += u',';
        // In SET, a Null column is written "COLUMN=NULL", which assigns NULL; only the WHERE needs
        // IS NULL.
        set += c.column + u'=' + c.literal();
    }
    return {QStringLiteral("UPDATE ") + tableName() + QStringLiteral(" SET ") + set,
            QStringLiteral("WHERE ") + condition()};
}

QString LinkRowWrite::lengthProblem() const
{
    const bool article = table == LinkTable::Article;
    // The folder and name columns differ per table and are matched case-insensitively against the
    // written columns.
    const QString folderColumn = article ? QStringLiteral("PFADNAME") : QStringLiteral("D_PFAD");
    const QString nameColumn = article ? QStringLiteral("DATEINAME") : QStringLiteral("D_DATEINAME");
    QString folder;
    QString fileName;
    // A column that is not written leaves its text empty, and an empty text never exceeds a limit.
    // So a write that does not touch the folder or the name always passes.
    for (const LinkColumn& c : values) {
        if (c.column.compare(folderColumn, Qt::CaseInsensitive) == 0)
            folder = c.text;
        else if (c.column.compare(nameColumn, Qt::CaseInsensitive) == 0)
            fileName = c.text;
    }
    return LinkLengthProblem(table, folder, fileName);
}

QList<LinkColumn> ArticleRowKey(const QString& artnr, int lfdnr)
{
    return {LinkColumn::exact(QStringLiteral("ARTNR"), artnr),
            LinkColumn::integer(QStringLiteral("LFDNR"), lfdnr)};
}

QList<LinkColumn> ContactRowKey(qint64 id)
{
    return {LinkColumn::integer(QStringLiteral("ID"), id)};
}

int WriteLinkRow(Query& query, const LinkRowWrite& write)
{
    // Without a key the condition would name no particular row, so this is a programming error
    // rather than a user message.
    if (write.key.isEmpty())
        throw std::logic_error("a link row is written by its key");
    const QString problem = write.lengthProblem();
    if (!problem.isEmpty()) {
        msg().warning(problem);
        // The refusal happens before any statement runs, so nothing is written.
        throw AbortSignal();
    }
    ExecSql(query, write.statement());
    const int rows = query.rowsAffected();
    // A nonzero count, including -1 when the driver cannot tell, is returned as is. A DELETE
    // reporting 0 means gone, since there are no new values to look for.
    if (rows != 0 || write.values.isEmpty())
        return rows;
    // A row the UPDATE reached and left as it was holds the listed values and the new ones.
    return LinkRowExists(query.connectionName(), write.tableName(),
                         LinkCondition(write.key + write.held + write.values))
               ? 1
               : 0;
}
