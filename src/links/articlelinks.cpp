// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/articlelinks.h"

#include "db/literals.h"
#include "db/queryops.h"
#include "linkrows/linkwrite.h"
#include "session/appcontext.h"
#include "util/helpers.h"
#include "util/messages.h"
#include "util/pathmap.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

namespace {

Query& requireQuery(Query* q, const char* what)
{
    // A missing query pointer is a programming error, thrown with the name of the query.
    if (!q)
        throw std::logic_error(std::string("general query missing: ") + what);
    return *q;
}

// Closes the query when the scope ends, also when a statement failed.
class CloseOnExit
{
public:
    explicit CloseOnExit(Query& q) : q_(q) {}
    // Closing in the destructor also runs when an exception leaves the scope.
    ~CloseOnExit() { CloseQuery(q_); }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    Query& q_;
};

} // namespace

bool DeleteArticleLink(AppContext& ctx, const QString& artnr, int lfdnr, bool confirm)
{
    // Without confirm no question is asked; with it, only Yes continues.
    if (confirm &&
        !msg().askYesNo(QStringLiteral("Wollen Sie diese Dokumenten-Verknüpfung jetzt wirklich löschen? ")))
        return false;
    Query& q = requireQuery(ctx.qryExec, "qryExec");
    // The article number as stored: a trimmed or otherwise changed key could name another article.
    if (WriteLinkRow(q, {LinkTable::Article, ArticleRowKey(artnr, lfdnr), {}, {}}) == 0) {
        ReportLinkGone();
        return false;
    }
    return true;
}

namespace {

// How often a new link takes the next running number when another workplace took the one read; a
// short random pause after each collision lets two busy workplaces fall out of step.
constexpr int kInsertAttempts = 100;
// A next running number above this limit is refused with a message; for example, a maximum of
// 32767 would need 32768.
constexpr int kHighestRunningNumber = 32767;

} // namespace

int InsertArticleLink(AppContext& ctx, const QString& artnr, const QString& fullName)
{
    // A file under a mapped folder is stored as the Windows workplaces name it.
    QString folder;
    QString fileName;
    // The name is split in its stored form, while TellIfOutsideMappedFolders below is given the
    // name as passed in.
    SplitFilePath(StoredFormOf(fullName), &folder, &fileName);
    if (!CheckLinkLengths(LinkTable::Article, folder, fileName))
        throw AbortSignal();

    Query& q = requireQuery(ctx.qry1, "qry1");
    // Closes qry1 on every exit: return, throw or the end of the attempts.
    CloseOnExit closer(q);
    // Each attempt reads the maximum again, so a number taken meanwhile is stepped over.
    for (int attempt = 0; attempt < kInsertAttempts; ++attempt) {
        OpenSql(q,
                {QStringLiteral("SELECT Max(LFDNR) As MaxNr FROM ~MARTBILD where ARTNR=") + SqlExact(artnr)});
        int maxNr = 0;
        if (!q.eof())
            maxNr = q.value(QStringLiteral("MaxNr")).toInt(); // NULL (no links yet) reads as 0
        CloseQuery(q);

        // Gaps are not reused: with links 1, 2 and 5 the new link gets 6.
        const int lfdnr = maxNr + 1;
        if (lfdnr > kHighestRunningNumber) {
            msg().warning(QStringLiteral("Der Artikel ") + artnr +
                          QStringLiteral(" hat bereits die höchste mögliche laufende Nummer (") +
                          QString::number(kHighestRunningNumber) +
                          QStringLiteral("). Es kann keine weitere Verknüpfung angelegt werden."));
            throw AbortSignal();
        }
        const QStringList insert{QStringLiteral("INSERT INTO ~MARTBILD"),
                                 QStringLiteral("(ARTNR,LFDNR,DATEINAME,PFADNAME,TEXT)"),
                                 QStringLiteral("VALUES ("),
                                 SqlExact(artnr) + QStringLiteral(","),
                                 SqlInt(lfdnr) + QStringLiteral(","),
                                 SqlExact(fileName) + QStringLiteral(","),
                                 SqlExact(folder) + QStringLiteral(","),
                                 SqlStr(QString()) + QStringLiteral(")")};
        QString error;
        // The quiet call keeps a collision from being shown as an error; the error text is kept
        // for the report below.
        if (ExecSqlQuiet(q, insert, &error)) {
            TellIfOutsideMappedFolders(fullName);
            return lfdnr;
        }
        // Another workplace took this running number between the read and the insert: take the
        // next one. Any other failure is reported as the query operations report it.
        if (LinkRowExists(ctx, QStringLiteral("~MARTBILD"), LinkCondition(ArticleRowKey(artnr, lfdnr)))) {
            // The pause grows with the attempt: the first waits 1 ms, and from the 20th on the
            // wait is 1 to 20 ms.
            QThread::msleep(1 + QRandomGenerator::global()->bounded(std::min(attempt + 1, 20)));
            continue;
        }
        msg().show(Messages::Kind::Warning, error, Messages::Buttons::Ok);
        throw AbortSignal();
    }
    // This is reached only after every attempt collided.
    msg().warning(
        QStringLiteral("Die Verknüpfung konnte nicht angelegt werden: An anderen Arbeitsplätzen werden "
                       "gerade sehr viele Verknüpfungen zum Artikel ") +
        artnr + QStringLiteral(" angelegt. Bitte versuchen Sie es noch einmal."));
    throw AbortSignal();
}

QString ArticleFileFilter()
{
    return QStringLiteral("Alle Dateien (*.*);;Word Dokumente (*.doc);;Excel-Dateien (*.xls);;"
                          "Bilder (*.bmp *.jpg *.tif *.gif)");
}

QString AskArticleFile(AppContext& ctx, QWidget* parent)
{
    // The dialog starts in the remembered folder; choosing a file does not update it here.
    return msg().openFileName(parent, QString(), ctx.settings.OpenDialog1InitialDir, ArticleFileFilter());
}

void RememberArticleFileFolder(AppContext& ctx, const QString& fullName)
{
    ctx.settings.OpenDialog1InitialDir = FolderWithoutSeparator(fullName);
}

bool ChangeArticleLink(AppContext& ctx, const QString& artnr, int lfdnr, QWidget* parent)
{
    const QString chosen = AskArticleFile(ctx, parent);
    if (chosen.isEmpty())
        return false;
    QString folder;
    QString fileName;
    SplitFilePath(StoredFormOf(chosen), &folder, &fileName);
    // A name that is too long has been shown by CheckLinkLengths and ends here with false, before
    // any statement runs.
    if (!CheckLinkLengths(LinkTable::Article, folder, fileName))
        return false;
    Query& q = requireQuery(ctx.qryExec, "qryExec");
    // Both columns are written even when unchanged. WriteLinkRow's lookup then counts a reached
    // but unchanged row as changed rather than gone.
    const bool reached = WriteLinkRow(q, {LinkTable::Article,
                                          ArticleRowKey(artnr, lfdnr),
                                          {},
                                          {LinkColumn::exact(QStringLiteral("DATEINAME"), fileName),
                                           LinkColumn::exact(QStringLiteral("PFADNAME"), folder)}}) != 0;
    // The folder is remembered even when the link turned out to be gone.
    RememberArticleFileFolder(ctx, chosen);
    if (!reached)
        ReportLinkGone();
    else
        TellIfOutsideMappedFolders(chosen);
    // True in both cases, so the caller reads its list again.
    return true;
}

QString FolderWithoutSeparator(const QString& fullName)
{
    QString folder;
    SplitFilePath(fullName, &folder, nullptr);
    // "/" and drive roots such as "C:\" keep their separator.
    const bool root = folder.size() == 1 || (folder.size() == 3 && folder.at(1) == u':');
    if (!root && (folder.endsWith(u'\\') || folder.endsWith(u'/')))
        folder.chop(1);
    return folder;
}

QString ResolveLinkPath(const QString& folder, const QString& fileName)
{
    const QString stored = folder + fileName;
    // The stored path is tried first; the trimmed one only when trimming changes it.
    if (QFileInfo(stored).isFile())
        return stored;
    const QString trimmed = stored.trimmed();
    if (trimmed != stored && QFileInfo(trimmed).isFile())
        return trimmed;
    return stored;
}

bool LinkFileExists(const QString& folder, const QString& fileName)
{
    const QString stored = folder + fileName;
    if (QFileInfo(stored).isFile())
        return true;
    const QString trimmed = stored.trimmed();
    // An all-blank path trims to empty and counts as missing without touching the file system.
    return trimmed != stored && !trimmed.isEmpty() && QFileInfo(trimmed).isFile();
}
