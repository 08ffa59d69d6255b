// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/movefolder.h"

#include "app/appcontext.h"
#include "db/literals.h"
#include "db/queryops.h"
#include "report/linkscan.h"
#include "util/messages.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

namespace {

// Journal lines, one JSON object per line (UTF-8; JSON keeps every character of a value):
//   {"art":"verschoben","nr":"...","zeit":"...","alt":OLD,"neu":NEW}    a change begins
//   {"nr":"...","tabelle":"MARTBILD","artnr":...,"lfdnr":...,"vorher":...,"nachher":...}
//   {"nr":"...","tabelle":"DOKUMENT","id":"...","vorher":...,"nachher":...}
//   {"art":"zurueckgenommen","nr":"..."}                                the change was taken back
// A change's rows are written before the database is changed: a row that was never written still
// holds its old folder, and the undo leaves it alone.
const QString kKind = QStringLiteral("art");
// The header's "art" value: readLastChange starts a new change at each line that carries it, and
// the header's "nr" then decides which of the following row lines belong to that change.
const QString kMoved = QStringLiteral("verschoben");
const QString kUndone = QStringLiteral("zurueckgenommen");
const QString kNumber = QStringLiteral("nr");
const QString kTable = QStringLiteral("tabelle");
const QString kBefore = QStringLiteral("vorher");
const QString kAfter = QStringLiteral("nachher");

// The values stored under "tabelle". UndoMovedFolder compares a row's value with articleTable() to
// choose the article keys; any other value takes the document branch.
const QString& articleTable()
{
    static const QString t = QStringLiteral("MARTBILD");
    return t;
}
const QString& documentTable()
{
    static const QString t = QStringLiteral("DOKUMENT");
    return t;
}

// The start of the folder up to the first character that LIKE or a literal could read in another
// way: the database narrows the rows with it, the exact comparison follows here.
QString likePrefix(const QString& folder)
{
    // Example: "/srv/a_b/" gives "/srv/a", because '_' is a LIKE wildcard, and "C:\Daten\" gives
    // "C:", because a backslash stops the prefix. The prefix only narrows the rows that are read;
    // the case-sensitive startsWith in readLinks decides which of them belong.
    QString prefix;
    for (const QChar c : folder) {
        // Stops at the LIKE wildcards, at the backslash, '[', the quote and '~', and at any
        // control character below 32.
        if (c == u'%' || c == u'_' || c == u'\\' || c == u'[' || c == u'\'' || c == u'~' || c.unicode() < 32)
            break;
        prefix += c;
    }
    return prefix;
}

// An old folder that starts with one of the stopping characters, such as "\\server\share\", has an
// empty prefix. Every non-null folder is then read and filtered only in readLinks. That is slower
// but yields the same rows.
QString candidateCondition(const QString& column, const QString& oldFolder)
{
    const QString prefix = likePrefix(oldFolder);
    if (prefix.isEmpty())
        return QStringLiteral("WHERE ") + column + QStringLiteral(" IS NOT NULL");
    // LIKE 'prefix%' matches every folder that begins with the prefix. Whether the database
    // ignores letter case here is its own matter, so the rows are filtered again in readLinks.
    return QStringLiteral("WHERE ") + column + QStringLiteral(" LIKE ") + SqlExact(prefix + u'%');
}

bool fileExists(const QString& folder, const QString& fileName)
{
    // An empty file name counts as not existing. Otherwise folder and name are joined and passed
    // through TrimBlanksAndControls before the existence test.
    return !fileName.isEmpty() && IsExistingFile(TrimBlanksAndControls(folder + fileName));
}

LinkTable tableOf(MovedLinkKind kind)
{
    // Contact and invoice documents both live in the document table, so both take its column
    // limit.
    return kind == MovedLinkKind::Article ? LinkTable::Article : LinkTable::Contact;
}

// The row's keys and its folder as the condition of an UPDATE.
QString rowCondition(const MovedLink& link, const QString& folder)
{
    // Articles are keyed by ARTNR and LFDNR, documents by ID. The folder is part of the condition,
    // so a row whose folder changed after it was read no longer matches.
    if (link.kind == MovedLinkKind::Article)
        return QStringLiteral("ARTNR=") + SqlExact(link.artnr) + QStringLiteral(" and LFDNR=") +
               SqlInt(link.lfdnr) + QStringLiteral(" and PFADNAME=") + SqlExact(folder);
    return QStringLiteral("ID=") + SqlInt(link.id) + QStringLiteral(" and D_PFAD=") + SqlExact(folder);
}

// Sets the folder of one row from `from` to `to`; true when the write reached the row.
bool writeFolder(AppContext& ctx, Query& q, const MovedLink& link, const QString& from, const QString& to)
{
    const bool article = link.kind == MovedLinkKind::Article;
    const QString table = article ? QStringLiteral("~MARTBILD") : QStringLiteral("~DOKUMENT");
    const QString column = article ? QStringLiteral("PFADNAME") : QStringLiteral("D_PFAD");
    const QString condition = rowCondition(link, from);
    // Serves both directions. Apply passes the folder as read and the new folder; undo passes the
    // journal's "nachher" as `from` and its "vorher" as `to`. The callers count a false result as
    // gone.
    return ExecLinkWrite(
        ctx, q,
        {QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column + u'=' + SqlExact(to),
         QStringLiteral("WHERE ") + condition},
        table, condition);
}

QByteArray jsonLine(const QJsonObject& o)
{
    // Compact JSON holds no line break, so each object takes exactly one line. readLastChange
    // relies on this when it reads line by line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject rowEntry(const QString& number, const MovedLink& link)
{
    QJsonObject o;
    o[kNumber] = number;
    if (link.kind == MovedLinkKind::Article) {
        o[kTable] = articleTable();
        o[QStringLiteral("artnr")] = link.artnr;
        o[QStringLiteral("lfdnr")] = link.lfdnr;
    } else {
        o[kTable] = documentTable();
        // The ID is stored as a string and read back with toLongLong. This keeps every digit of a
        // qint64, which a JSON number, being a double, would not keep above 2^53.
        o[QStringLiteral("id")] = QString::number(link.id);
    }
    // "vorher" is the folder as read and "nachher" the folder written; the undo swaps them.
    o[kBefore] = link.folder;
    o[kAfter] = link.newFolder;
    return o;
}

bool appendToJournal(const QString& journalFile, const QByteArray& bytes, QString* error)
{
    QFile file(journalFile);
    // Append mode keeps the earlier changes. A short write or a failing flush counts as failure,
    // and `error` may be null. A write broken off midway can leave a partial last line, which
    // readLastChange skips.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        if (error)
            *error = QStringLiteral("Das Journal \"") + journalFile +
                     QStringLiteral("\" kann nicht geschrieben werden: ") + file.errorString();
        return false;
    }
    file.close();
    return true;
}

// The journal's last change that has not been taken back: its header and its rows.
struct JournalChange
{
    // The "verschoben" line, with its nr, zeit, alt and neu.
    QJsonObject header;
    // The row lines whose nr equals the header's, in journal order.
    QList<QJsonObject> rows;
};

bool readLastChange(const QString& journalFile, JournalChange* change, QString* error)
{
    QFile file(journalFile);
    // A missing journal gives the same message as a journal whose changes have all been taken
    // back.
    if (!file.exists()) {
        if (error)
            *error = QStringLiteral("Es gibt keine Ordner-Änderung, die zurückgenommen werden kann.");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Das Journal \"") + journalFile +
                     QStringLiteral("\" kann nicht gelesen werden: ") + file.errorString();
        return false;
    }
    QList<JournalChange> changes;
    // The numbers taken back are gathered in a set, so a "zurueckgenommen" line anywhere in the
    // file marks its change.
    QSet<QString> undone;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject())
            continue; // an incomplete last line of an interrupted write
        const QJsonObject o = doc.object();
        const QString kind = o.value(kKind).toString();
        // A row line joins only the most recent header, and only when its nr equals that header's.
        // Rows with any other number are dropped.
        if (kind == kMoved)
            changes.append({o, {}});
        else if (kind == kUndone)
            undone.insert(o.value(kNumber).toString());
        else if (!changes.isEmpty() &&
                 o.value(kNumber).toString() == changes.last().header.value(kNumber).toString())
            changes.last().rows.append(o);
    }
    // Scanning from the end returns the newest change that has not been taken back. Example: with
    // changes A, B and C, and C taken back, B is returned. Repeated undos therefore walk back
    // through the journal.
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        if (!undone.contains(changes[i].header.value(kNumber).toString())) {
            *change = changes[i];
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("Es gibt keine Ordner-Änderung, die zurückgenommen werden kann.");
    return false;
}

void readLinks(AppContext& ctx, MovedFolderPlan& plan)
{
    Query q(QStringLiteral("qryMovedFolder"), nullptr, ctx.connectionName);
    q.setForwardOnly(true);
    // Each row read through the LIKE prefix is tested again with an exact, case-sensitive
    // startsWith. Example: old "C:/Daten/" and new "D:/Archiv/" turn the stored folder
    // "C:/Daten/Kunden/" into "D:/Archiv/Kunden/".
    auto add = [&](MovedLink link) {
        if (!link.folder.startsWith(plan.oldFolder, Qt::CaseSensitive))
            return;
        link.newFolder = plan.newFolder + link.folder.mid(plan.oldFolder.size());
        // The new folder's length is compared with the column limit of the table that holds the
        // row.
        link.tooLong = link.newFolder.size() > LinkFolderLimit(tableOf(link.kind));
        link.fileExists = fileExists(link.newFolder, link.fileName);
        plan.links.append(link);
    };

    OpenSql(q, {QStringLiteral("select ARTNR,LFDNR,PFADNAME,DATEINAME FROM ~MARTBILD"),
                candidateCondition(QStringLiteral("PFADNAME"), plan.oldFolder),
                QStringLiteral("ORDER BY ARTNR,LFDNR")});
    for (; !q.eof(); q.next()) {
        MovedLink link;
        link.kind = MovedLinkKind::Article;
        link.artnr = q.value(0).toString();
        link.lfdnr = q.value(1).toInt();
        link.folder = q.value(2).toString();
        link.fileName = q.value(3).toString();
        add(link);
    }
    // The query is closed before the same Query object is opened again for the document table.
    CloseQuery(q);
    q.setForwardOnly(true);
    OpenSql(q, {QStringLiteral("select ID,D_BEZUG_EINGERCHNR,D_PFAD,D_DATEINAME FROM ~DOKUMENT"),
                candidateCondition(QStringLiteral("D_PFAD"), plan.oldFolder), QStringLiteral("ORDER BY ID")});
    for (; !q.eof(); q.next()) {
        MovedLink link;
        link.id = q.value(0).toLongLong();
        // A positive D_BEZUG_EINGERCHNR marks an incoming invoice's document. Null, zero or a
        // negative value makes it a contact document.
        link.kind = !q.value(1).isNull() && q.value(1).toLongLong() > 0 ? MovedLinkKind::Invoice
                                                                        : MovedLinkKind::Contact;
        link.folder = q.value(2).toString();
        link.fileName = q.value(3).toString();
        add(link);
    }
    CloseQuery(q);
}

} // namespace

MovedFolderCounts MovedFolderPlan::counts() const
{
    MovedFolderCounts c;
    for (const MovedLink& link : links) {
        // The enum's value is the array index: Article 0, Contact 1, Invoice 2.
        const int k = int(link.kind);
        ++c.links[k];
        if (link.fileExists)
            ++c.existing[k];
    }
    return c;
}

QString MovedFolderProblem(const QString& oldFolder, const QString& newFolder)
{
    // Only emptiness and exact equality are checked. "C:/a" and "C:/a/" differ, so that pair
    // passes.
    if (oldFolder.isEmpty())
        return QStringLiteral("Bitte geben Sie den alten Ordner an.");
    if (newFolder.isEmpty())
        return QStringLiteral("Bitte geben Sie den neuen Ordner an.");
    if (oldFolder == newFolder)
        return QStringLiteral("Der neue Ordner ist derselbe wie der alte; es gibt nichts zu ändern.");
    return {};
}

QString MovedFolderTarget(const QString& oldFolder, const QString& chosenFolder)
{
    // An empty choice stays empty, so MovedFolderProblem can still reject it.
    if (chosenFolder.isEmpty())
        return chosenFolder;
    const bool oldEnds = oldFolder.endsWith(u'/') || oldFolder.endsWith(u'\\');
    const bool newEnds = chosenFolder.endsWith(u'/') || chosenFolder.endsWith(u'\\');
    // A separator is added only when the old folder ends with one and the chosen folder does not.
    // Example: old "C:\Alt\" and chosen "D:\Neu" give "D:\Neu\".
    if (!oldEnds || newEnds)
        return chosenFolder;
    // A backslash is added only when the chosen folder holds backslashes and no slash. Mixed or
    // slash-only folders get '/', so "D:/Neu" becomes "D:/Neu/".
    const bool backslashes = chosenFolder.contains(u'\\') && !chosenFolder.contains(u'/');
    return chosenFolder + (backslashes ? u'\\' : u'/');
}

MovedFolderPlan PlanMovedFolder(AppContext& ctx, const QString& oldFolder, const QString& newFolder)
{
    MovedFolderPlan plan;
    plan.oldFolder = oldFolder;
    plan.newFolder = newFolder;
    // An unusable pair gives a plan without links, and the database is not touched.
    if (!MovedFolderProblem(oldFolder, newFolder).isEmpty())
        return plan;
    msg().setCursor(Messages::Cursor::Wait);
    // The cursor is set back on every path; an exception from the query operations passes on only
    // after that.
    try {
        readLinks(ctx, plan);
    } catch (...) {
        msg().setCursor(Messages::Cursor::Normal);
        throw;
    }
    msg().setCursor(Messages::Cursor::Normal);
    return plan;
}

QString MovedFolderCountsText(const MovedFolderPlan& plan)
{
    const MovedFolderCounts c = plan.counts();
    // counts() does not track over-long folders, so they are counted here.
    int tooLong = 0;
    for (const MovedLink& link : plan.links)
        tooLong += link.tooLong ? 1 : 0;
    QString text = QStringLiteral("Mit dem alten Ordner beginnen: ") + QString::number(c.links[0]) +
                   QStringLiteral(" Artikel-Verknüpfungen, ") + QString::number(c.links[1]) +
                   QStringLiteral(" Kontakt-Dokumente, ") + QString::number(c.links[2]) +
                   QStringLiteral(" Eingangsrechnungs-Dokumente.\n") +
                   QStringLiteral("Davon benennen im neuen Ordner eine vorhandene Datei: ") +
                   QString::number(c.existing[0]) + QStringLiteral(" Artikel-Verknüpfungen, ") +
                   QString::number(c.existing[1]) + QStringLiteral(" Kontakt-Dokumente, ") +
                   QString::number(c.existing[2]) + QStringLiteral(" Eingangsrechnungs-Dokumente.");
    // The limit shown is the article column's, and it is shown even when the over-long rows are
    // documents.
    if (tooLong > 0)
        text += QStringLiteral(" ") + QString::number(tooLong) + QStringLiteral(" würden länger als ") +
                QString::number(LinkFolderLimit(LinkTable::Article)) +
                QStringLiteral(" Zeichen und bleiben unverändert.");
    return text;
}

QString MovedFolderResultText(const MovedFolderResult& result)
{
    // Example: changed 5, tooLong 1 and gone 0 give "5 Verknüpfungen geändert, 1 nicht geändert
    // (…)." The gone part appears only when gone is positive.
    QString text = QString::number(result.changed) + QStringLiteral(" Verknüpfungen geändert");
    if (result.tooLong > 0)
        text += QStringLiteral(", ") + QString::number(result.tooLong) +
                QStringLiteral(" nicht geändert (der neue Ordner wäre länger als 200 Zeichen)");
    if (result.gone > 0)
        text += QStringLiteral(", ") + QString::number(result.gone) +
                QStringLiteral(" nicht geändert (inzwischen an einem anderen Arbeitsplatz geändert oder "
                               "gelöscht)");
    return text + u'.';
}

QString MovedFolderUndoText(const MovedFolderResult& result)
{
    QString text = QString::number(result.changed) + QStringLiteral(" Verknüpfungen zurückgesetzt");
    if (result.gone > 0)
        text += QStringLiteral(", ") + QString::number(result.gone) +
                QStringLiteral(" nicht (inzwischen an einem anderen Arbeitsplatz geändert oder gelöscht)");
    return text + u'.';
}

bool ApplyMovedFolder(AppContext& ctx, const MovedFolderPlan& plan, bool onlyExisting,
                      const QString& journalFile, MovedFolderResult* result, QString* error)
{
    *result = {};
    // The pair is checked here as well; PlanMovedFolder returns an unusable pair's plan without
    // links.
    const QString problem = MovedFolderProblem(plan.oldFolder, plan.newFolder);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    QList<const MovedLink*> todo;
    for (const MovedLink& link : plan.links) {
        // onlyExisting filters first. A row that has no file and is also too long is therefore
        // counted in neither result field.
        if (onlyExisting && !link.fileExists)
            continue;
        if (link.tooLong) {
            ++result->tooLong;
            continue;
        }
        todo.append(&link);
    }
    // When nothing is left, true is returned with no journal entry, so the undo still finds the
    // previous change.
    if (todo.isEmpty())
        return true;

    // A fresh UUID ties the header to its rows; readLastChange attaches rows by this number.
    const QString number = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonObject header;
    header[kKind] = kMoved;
    header[kNumber] = number;
    header[QStringLiteral("zeit")] = QDateTime::currentDateTime().toString(Qt::ISODate);
    header[QStringLiteral("alt")] = plan.oldFolder;
    header[QStringLiteral("neu")] = plan.newFolder;
    // The header and every row go into the journal in a single append, before any UPDATE. Every
    // row the database may change is then already on record.
    QByteArray bytes = jsonLine(header);
    for (const MovedLink* link : todo)
        bytes += jsonLine(rowEntry(number, *link));
    if (!appendToJournal(journalFile, bytes, error))
        return false;

    Query q(QStringLiteral("qryMovedFolderExec"), nullptr, ctx.connectionName);
    // Each UPDATE still names the folder that was read. A row changed or deleted elsewhere in the
    // meantime is counted as gone.
    for (const MovedLink* link : todo) {
        if (writeFolder(ctx, q, *link, link->folder, link->newFolder))
            ++result->changed;
        else
            ++result->gone;
    }
    return true;
}

bool HasMovedFolderUndo(const QString& journalFile, QString* description)
{
    JournalChange change;
    // No error text is wanted here; a missing journal just means there is nothing to offer.
    if (!readLastChange(journalFile, &change, nullptr))
        return false;
    // The count is the journal's row count, including rows that may since have been changed
    // elsewhere.
    if (description)
        *description = QStringLiteral("\"") + change.header.value(QStringLiteral("alt")).toString() +
                       QStringLiteral("\" nach \"") + change.header.value(QStringLiteral("neu")).toString() +
                       QStringLiteral("\" (") + QString::number(change.rows.size()) +
                       QStringLiteral(" Verknüpfungen)");
    return true;
}

bool UndoMovedFolder(AppContext& ctx, const QString& journalFile, MovedFolderResult* result, QString* error)
{
    *result = {};
    JournalChange change;
    if (!readLastChange(journalFile, &change, error))
        return false;
    Query q(QStringLiteral("qryMovedFolderExec"), nullptr, ctx.connectionName);
    // Rows are restored in journal order, each only while it still holds the value the change
    // wrote.
    for (const QJsonObject& row : change.rows) {
        MovedLink link;
        if (row.value(kTable).toString() == articleTable()) {
            link.kind = MovedLinkKind::Article;
            link.artnr = row.value(QStringLiteral("artnr")).toString();
            link.lfdnr = row.value(QStringLiteral("lfdnr")).toInt();
        } else {
            // Invoice rows are rebuilt as Contact. writeFolder treats both alike, using the
            // document table keyed by ID.
            link.kind = MovedLinkKind::Contact;
            link.id = row.value(QStringLiteral("id")).toString().toLongLong();
        }
        if (writeFolder(ctx, q, link, row.value(kAfter).toString(), row.value(kBefore).toString()))
            ++result->changed;
        else
            ++result->gone;
    }
    // The line is appended even when some rows were gone, so the change is not offered again. If
    // the append fails, false is returned with the rows already reset. A later undo would then
    // find those rows holding "vorher" and count them as gone.
    QJsonObject done;
    done[kKind] = kUndone;
    done[kNumber] = change.header.value(kNumber).toString();
    return appendToJournal(journalFile, jsonLine(done), error);
}

QString MovedFolderJournalFile(const QString& settingsFileName, const QString& shortName)
{
    const QString folder = QFileInfo(settingsFileName).absolutePath();
    // An empty short name falls back to the fixed default name.
    QString name = shortName.isEmpty() ? QStringLiteral("KvDokMan") : shortName;
    // Separators, colons and control characters become '_', so the name stays a single file in the
    // settings folder. Example: "a/b:c" gives "a_b_c.verschoben.journal".
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32)
            c = u'_';
    return folder + u'/' + name + QStringLiteral(".verschoben.journal");
}
