// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/linkedfile.h"

#include "db/collation.h"
#include "db/literals.h"
#include "db/queryops.h"
#include "session/appcontext.h"
#include "util/foldercase.h"
#include "util/helpers.h"
#include "util/messages.h"
#include "util/oserror.h"
#include "util/pathmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

// CR LF line break used in the questions and messages built here.
QString lineBreak()
{
    return QStringLiteral("\r\n");
}

// This is how keys compare in NamesSameFile and namedBy: without letter case on Windows builds,
// with it on all others.
Qt::CaseSensitivity fileNameCase()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// The name as stored and trimmed: the database may hold either for the same file. In a folder that
// ignores letter case, names in any case: the comparison goes through UPPER() on both sides, left
// out on columns that compare without case anyway.
QString nameCondition(const QString& column, const QString& fileName, bool anyCase = false)
{
    // Example: for " plan.pdf" the condition is two equalities in parentheses, one on " plan.pdf"
    // and one on "plan.pdf". For "plan.pdf" there is only the one equality. A name that trims to
    // nothing keeps only its own equality, so stored empty names are not drawn in.
    const QString trimmed = TrimBlanksAndControls(fileName);
    const auto equals = [&](const QString& name) -> QString {
        if (anyCase)
            return QStringLiteral("UPPER(") + column + QStringLiteral(")=UPPER(") + SqlExact(name) + u')';
        return column + u'=' + SqlExact(name);
    };
    QString condition = equals(fileName);
    if (trimmed != fileName && !trimmed.isEmpty())
        condition = u'(' + condition + QStringLiteral(" or ") + equals(trimmed) + u')';
    return condition;
}

// Which stored links name one file on this workstation.
class FileOfLinks
{
public:
    // The key is built here with the same LinkPathKey that namedBy applies to every stored row, so
    // both sides are mapped, trimmed and cleaned alike. An empty key makes namedBy reject every
    // row.
    FileOfLinks(const QString& folder, const QString& fileName)
        : key_(LinkPathKey(folder, fileName)),
          // Probed once for the file's folder; only an existing file has links in other case.
          ignoresCase_(!key_.isEmpty() && QFileInfo::exists(key_) &&
                       FolderIgnoresCase(QFileInfo(key_).path()))
    {
    }

    bool ignoresCase() const { return ignoresCase_; }

    // The checks run from cheapest to costliest: the plain key comparison, then the file-identity
    // probe only in a case-blind folder, then the Windows-form rule. Example for the last: keys
    // ".../ZEICHNUNGEN/a.pdf" and ".../Zeichnungen/a.pdf" match, while ".../Zeichnungen/A.pdf"
    // does not, because only the folder part compares without case.
    bool namedBy(const QString& folder, const QString& fileName) const
    {
        const QString key = LinkPathKey(folder, fileName);
        if (key.isEmpty() || key_.isEmpty())
            return false;
        if (key.compare(key_, fileNameCase()) == 0)
            return true;
        // A folder that ignores case: any spelling that leads to this very file.
        if (ignoresCase_)
            return SameFileInCaseBlindFolder(key, key_);
        // A Windows workplace finds a folder in any case: a Windows-form link's folder compares
        // without case, its name exactly.
        if (IsWindowsPath(TrimBlanksAndControls(folder))) {
            // a and b are the last '/' in each cleaned key: what comes before is the folder, what
            // comes after is the name. A key without '/' never matches here.
            const qsizetype a = key.lastIndexOf(u'/');
            const qsizetype b = key_.lastIndexOf(u'/');
            return a >= 0 && b >= 0 &&
                   QStringView(key).first(a).compare(QStringView(key_).first(b), Qt::CaseInsensitive) == 0 &&
                   QStringView(key).sliced(a + 1) == QStringView(key_).sliced(b + 1);
        }
        return false;
    }

private:
    QString key_;
    bool ignoresCase_;
};

// The write that renames a row's file from `from` to `to`, while the row still holds its folder and
// `from`.
LinkRowWrite renameWrite(const LinkedRow& row, const QString& from, const QString& to)
{
    // Article and contact rows store name and folder in differently named columns. The key comes
    // from artnr/lfdnr for articles and from id for contacts.
    const bool article = row.table == LinkTable::Article;
    const QString name = article ? QStringLiteral("DATEINAME") : QStringLiteral("D_DATEINAME");
    const QString folder = article ? QStringLiteral("PFADNAME") : QStringLiteral("D_PFAD");
    // The conditions hold the row to its old name and to its folder as read, NULL included through
    // folderIsNull, so a row changed elsewhere in between is not written. Only the name column is
    // set.
    return {row.table,
            article ? ArticleRowKey(row.artnr, row.lfdnr) : ContactRowKey(row.id),
            {LinkColumn::exact(name, from), LinkColumn::read(folder, row.folder, row.folderIsNull)},
            {LinkColumn::exact(name, to)}};
}

} // namespace

// Trimming comes before the map, so a stored " K:\a.pdf " still maps. cleanPath comes after it:
// "/data//docs/" + "a.pdf " becomes "/data/docs/a.pdf".
QString LinkPathKey(const QString& folder, const QString& fileName)
{
    // Stored Windows forms ("K:\Zeichnungen\a.pdf") compare as the local file they map to.
    const QString path = CurrentPathMap().toLocal(TrimBlanksAndControls(folder + fileName));
    // An empty path stays empty. Callers treat an empty key as naming no file.
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(path);
}

bool NamesSameFile(const QString& folderA, const QString& nameA, const QString& folderB, const QString& nameB)
{
    const QString a = LinkPathKey(folderA, nameA);
    // An empty key on side A never matches, not even another empty key.
    return !a.isEmpty() && a.compare(LinkPathKey(folderB, nameB), fileNameCase()) == 0;
}

QList<LinkedRow> FindLinksOfFile(AppContext& ctx, const QString& folder, const QString& fileName)
{
    QList<LinkedRow> rows;
    // An empty file name looks nothing up and returns no rows.
    if (fileName.isEmpty())
        return rows;
    // Built once, so its disk probe runs a single time for both tables.
    const FileOfLinks file(folder, fileName);
    Query q(QStringLiteral("qryLinksOfFile"), nullptr, ctx.connectionName);
    const auto condition = [&](const QString& column, const QString& table) {
        QString c = nameCondition(column, fileName, file.ignoresCase());
        // In a case-blind folder, UPPER() is taken off again for the columns that
        // db::CaseInsensitiveColumns reports for that table.
        if (file.ignoresCase())
            c = db::WithoutUpperOn(c, db::CaseInsensitiveColumns(q.database(), table));
        return c;
    };
    q.setForwardOnly(true);
    OpenSql(q,
            {QStringLiteral("select ARTNR,LFDNR,DATEINAME,PFADNAME FROM ~MARTBILD"),
             QStringLiteral("WHERE ") + condition(QStringLiteral("DATEINAME"), QStringLiteral("~MARTBILD")),
             QStringLiteral("ORDER BY ARTNR,LFDNR")});
    // The SQL only narrows the rows by name. namedBy decides for each row whether its stored
    // folder and name reach this file, so a row with the same name in another folder is read but
    // dropped.
    for (; !q.eof(); q.next()) {
        LinkedRow r;
        r.table = LinkTable::Article;
        r.artnr = q.value(0).toString();
        r.lfdnr = q.value(1).toInt();
        r.fileName = q.value(2).toString();
        r.folder = q.value(3).toString();
        // The NULL test is done on the raw value, because toString() makes NULL and an empty
        // folder look alike.
        r.folderIsNull = q.value(3).isNull();
        if (file.namedBy(r.folder, r.fileName))
            rows << r;
    }
    // The same Query object reads ~DOKUMENT next. It is closed first and set forward-only again
    // for the second statement.
    CloseQuery(q);
    q.setForwardOnly(true);
    OpenSql(q,
            {QStringLiteral("select ID,D_PFAD,D_DATEINAME FROM ~DOKUMENT"),
             QStringLiteral("WHERE ") + condition(QStringLiteral("D_DATEINAME"), QStringLiteral("~DOKUMENT")),
             QStringLiteral("ORDER BY ID")});
    for (; !q.eof(); q.next()) {
        LinkedRow r;
        r.table = LinkTable::Contact;
        r.id = q.value(0).toLongLong();
        r.folder = q.value(1).toString();
        r.folderIsNull = q.value(1).isNull();
        r.fileName = q.value(2).toString();
        if (file.namedBy(r.folder, r.fileName))
            rows << r;
    }
    CloseQuery(q);
    return rows;
}

QList<LinkedRow> FindLinksOfFile(AppContext& ctx, const LinkedRow& current)
{
    // Rows come back in table order: article links by ARTNR, LFDNR first, then contact documents
    // by ID.
    QList<LinkedRow> rows = FindLinksOfFile(ctx, current.folder, current.fileName);
    LinkedRow first = current;
    // The row as read tells whether its folder is NULL.
    const qsizetype at = rows.indexOf(current);
    if (at >= 0)
        first.folderIsNull = rows.at(at).folderIsNull;
    // removeAll uses LinkedRow::operator==, which ignores folderIsNull. The read copy is therefore
    // removed even when its flag differs from current's, so the row is listed only once.
    rows.removeAll(current);
    rows.prepend(first);
    return rows;
}

QString LinkedRenameQuestion(const QString& folder, const QString& oldName, const QString& newName,
                             const QList<LinkedRow>& links, const LinkedRow* current)
{
    const QString gap = lineBreak() + lineBreak();
    QString text = QStringLiteral("Wollen Sie die Datei") + gap + folder + oldName + gap +
                   QStringLiteral("wirklich nach") + gap + folder + newName + gap +
                   QStringLiteral(" umbenennen? ");
    int articles = 0;
    int contacts = 0;
    // current is skipped so that it is not counted among the "weitere" links. Example: two article
    // links and one contact, with current being one article, give articles 1, contacts 1, n 2, so
    // "Außerdem verweisen 2 weitere Verknüpfungen ... (Artikel: 1, Kontakte/Eingangsrechnungen:
    // 1); sie werden mit umbenannt."
    for (const LinkedRow& row : links) {
        if (current && row == *current)
            continue;
        ++(row.table == LinkTable::Article ? articles : contacts);
    }
    // With no other link, the question stands alone.
    if (articles + contacts == 0)
        return text;
    const int n = articles + contacts;
    const bool one = n == 1;
    const QString counts = QStringLiteral(" (Artikel: ") + QString::number(articles) +
                           QStringLiteral(", Kontakte/Eingangsrechnungen: ") + QString::number(contacts) +
                           QStringLiteral("); ") +
                           (one ? QStringLiteral("sie wird") : QStringLiteral("sie werden")) +
                           QStringLiteral(" mit umbenannt.");
    if (current)
        text += gap +
                (one ? QStringLiteral("Außerdem verweist 1 weitere Verknüpfung auf diese Datei")
                     : QStringLiteral("Außerdem verweisen ") + QString::number(n) +
                           QStringLiteral(" weitere Verknüpfungen auf diese Datei")) +
                counts;
    else
        text += gap +
                (one ? QStringLiteral("Auf diese Datei verweist 1 Verknüpfung")
                     : QStringLiteral("Auf diese Datei verweisen ") + QString::number(n) +
                           QStringLiteral(" Verknüpfungen")) +
                counts;
    return text;
}

QString LinksGoneDuringRenameText(int gone)
{
    // Example: gone 2 gives "2 Verknüpfungen der Datei wurden inzwischen ..."; only gone 1 takes
    // the singular.
    return QString::number(gone) +
           (gone == 1 ? QStringLiteral(" Verknüpfung der Datei wurde")
                      : QStringLiteral(" Verknüpfungen der Datei wurden")) +
           QStringLiteral(
               " inzwischen an einem anderen Arbeitsplatz geändert oder gelöscht und nicht umbenannt.") +
           lineBreak() + QStringLiteral("Die Liste wird neu gelesen.");
}

QString RenameFailedText(const QString& from, const QString& to, int errnum)
{
    const QString gap = lineBreak() + lineBreak();
    // from and to appear as the caller passes them. RenameLinkedFile passes the stored forms, not
    // the mapped local paths.
    return QStringLiteral("Die Datei") + gap + from + gap + QStringLiteral("konnte nicht in") + gap + to +
           gap + QStringLiteral("umbenannt werden: ") + OsErrorText(errnum) + u'.' + gap +
           QStringLiteral(
               "Es wurde nichts geändert: Die Datei und ihre Verknüpfungen behalten den alten Namen.");
}

LinkedRenameResult RenameLinkedFile(AppContext& ctx, const QString& folder, const QString& oldName,
                                    const QString& newName, const QList<LinkedRow>& links, int* gone)
{
    // Reset first, so every early return leaves 0.
    if (gone)
        *gone = 0;
    // Every link's lengths are checked before the disk is touched. The first link that does not
    // fit gets its message from CheckLinkLengths, and nothing changes.
    for (const LinkedRow& row : links)
        if (!CheckLinkLengths(row.table, row.folder, newName))
            return LinkedRenameResult::Refused;

    // The pages pass the folder as stored (a Windows folder under a mapped prefix): the file is
    // renamed where it is on this workstation.
    const QString from = CurrentPathMap().toLocal(folder + oldName);
    const QString to = CurrentPathMap().toLocal(folder + newName);
    // An empty old or new name is not passed to the rename; it fails as EINVAL and takes the same
    // message path as a failed rename.
    const int renameError = oldName.isEmpty() || newName.isEmpty() ? EINVAL : RenameFileNoReplace(from, to);
    if (renameError != 0) {
        // Nothing was changed; a failure must not look like success (a file open at another
        // workplace cannot be renamed on a Windows share).
        msg().warning(RenameFailedText(folder + oldName, folder + newName, renameError));
        return LinkedRenameResult::RenameFailed;
    }

    if (!ctx.qryExec)
        throw std::logic_error("general query qryExec missing");
    Query& q = *ctx.qryExec;
    // done points into links, which outlives the call. It lists the rows to write back if a later
    // update aborts.
    QList<const LinkedRow*> done;
    int missed = 0;
    try {
        for (const LinkedRow& row : links) {
            // A result of 0 counts the row as missed and is not a failure. Only an AbortSignal
            // stops the loop.
            if (WriteLinkRow(q, renameWrite(row, row.fileName, newName)) != 0)
                done << &row;
            else
                ++missed;
        }
    } catch (const AbortSignal&) {
        // The query layer has reported the statement. Give the links done so far and the file
        // their old names back, so that file and links agree again.
        QStringList notRestored;
        // Each done row is written back with from and to swapped, so the write applies only while
        // the row still holds newName. An abort here is caught per row, so the remaining rows are
        // still tried.
        for (const LinkedRow* row : done) {
            QString error;
            bool restored = false;
            try {
                restored = ExecSqlQuiet(q, renameWrite(*row, newName, row->fileName).statement(), &error);
            } catch (const AbortSignal&) {
                // the connection is gone: said once already
            }
            if (!restored)
                notRestored << (row->table == LinkTable::Article
                                    ? QString(QStringLiteral("Artikel ") + row->artnr +
                                              QStringLiteral(", Lfd.Nr. ") + QString::number(row->lfdnr))
                                    : QString(QStringLiteral("Dokument ") + QString::number(row->id)));
        }
        // The file is renamed back whatever happened to the links. fileBack together with
        // notRestored picks the outcome: both fine gives LinkUpdateFailed, anything else gives
        // RollbackFailed with details.
        const int backError = RenameFileNoReplace(to, from);
        const bool fileBack = backError == 0;
        if (fileBack && notRestored.isEmpty()) {
            msg().warning(
                QStringLiteral("Die Verknüpfungen konnten in der Datenbank nicht geändert werden.") +
                lineBreak() + QStringLiteral("Die Datei wurde deshalb wieder zurück umbenannt in:") +
                lineBreak() + from);
            return LinkedRenameResult::LinkUpdateFailed;
        }
        QString text =
            QStringLiteral("Die Verknüpfungen konnten in der Datenbank nicht geändert werden, und der "
                           "alte Stand ließ sich nicht ganz wiederherstellen.") +
            lineBreak();
        if (fileBack)
            text += QStringLiteral("Die Datei heißt wieder:") + lineBreak() + from;
        else
            text += QStringLiteral("Die Datei heißt jetzt:") + lineBreak() + to + lineBreak() +
                    QStringLiteral("(Zurück umbenennen ging nicht: ") + OsErrorText(backError) + u')';
        if (!notRestored.isEmpty())
            text += lineBreak() + QStringLiteral("Diese Verknüpfungen zeigen auf den neuen Namen ") +
                    newName + QStringLiteral(": ") + notRestored.join(QStringLiteral("; "));
        text += lineBreak() +
                QStringLiteral("Der Bericht „Ungültige Verknüpfungen“ listet, was nicht übereinstimmt.");
        msg().error(text);
        return LinkedRenameResult::RollbackFailed;
    }
    // *gone is set only on success. Missed rows were never written, so they need no restoring.
    if (gone)
        *gone = missed;
    return LinkedRenameResult::Renamed;
}
