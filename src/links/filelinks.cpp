// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/filelinks.h"

#include "db/connectionloss.h"
#include "db/literals.h"
#include "db/queryops.h"
#include "links/linkedfile.h"
#include "session/appcontext.h"
#include "util/helpers.h"
#include "util/messages.h"
#include "util/oserror.h"

#include <QDir>
#include <QFile>

#include <cerrno>

namespace {

// CR LF line break used between the lines of the warning texts built here.
QString lineBreak()
{
    return QStringLiteral("\r\n");
}

// Returns the main window's general statement query. A context without one raises
// std::logic_error, which is separate from the AbortSignal path of a failing statement.
Query& execQuery(AppContext& ctx)
{
    if (!ctx.qryExec)
        throw std::logic_error("general query qryExec missing");
    return *ctx.qryExec;
}

} // namespace

// The separators are made native first, so the trailing-separator test checks the same form the
// result has. A folder that already ends with pathSeparator() keeps just that one separator.
QString LinkFolderOf(const QString& absoluteFolder)
{
    QString folder = QDir::toNativeSeparators(absoluteFolder);
    if (!folder.endsWith(pathSeparator()))
        folder += pathSeparator();
    return folder;
}

// The filter is on DATEINAME alone, so rows come back from any folder, and LinksOfFile narrows
// them to the one file. The left outer join keeps links whose article row is gone; TYP and
// BEZEICHNUNG are then NULL.
QStringList FileLinksSql(const QString& fileName)
{
    return {QStringLiteral("select MARTBILD.ARTNR, MARTBILD.LFDNR, MARTBILD.DATEINAME, MARTBILD.PFADNAME, "
                           "MARTBILD.TEXT, MARTBILD.BILDKENNZ,"),
            QStringLiteral("MART.TYP, MART.BEZEICHNUNG"),
            QStringLiteral("from ~MARTBILD MARTBILD"),
            QStringLiteral("left outer join ~MART MART on MART.ARTNR=MARTBILD.ARTNR"),
            QStringLiteral("WHERE MARTBILD.DATEINAME=") + SqlExact(fileName),
            QStringLiteral("ORDER BY MARTBILD.ARTNR,MARTBILD.DATEINAME")};
}

bool FindFileLinks(Query& qryMArtBild, const QString& fileName)
{
    // The guard lives until the function returns, so it also covers the early returns in the catch
    // blocks.
    ControlsDisabled disabled(qryMArtBild);
    // The query is closed before its SQL is replaced. After either failure below it stays closed,
    // and FileLinksOf then yields no links.
    CloseQuery(qryMArtBild);
    qryMArtBild.setSql(FileLinksSql(fileName));
    try {
        OpenQuery(qryMArtBild, true);
    } catch (const ConnectionLostSignal&) {
        return false; // said once already
    } catch (const AbortSignal&) {
        // The query layer has already reported this abort; this second, specific message adds the
        // abort's text.
        msg().playSound(Messages::Sound::Beep);
        msg().warning(QStringLiteral("Die Dokumenten-Abfrage war nicht erfolgreich:") + AbortSignal::text());
        return false;
    }
    return true;
}

QList<FileLink> FileLinksOf(Query& q)
{
    QList<FileLink> links;
    if (!q.isOpen())
        return links;
    // Every row is fetched first, so rowCount() is the full count and not only the rows read so
    // far.
    q.fetchAll();
    // The current row is saved and set back afterwards, so the window's position in the list stays
    // where it was.
    const int keep = q.currentRow();
    for (int row = 0; row < q.rowCount(); ++row) {
        q.setCurrentRow(row);
        links << FileLink{q.text(QStringLiteral("ARTNR")), q.value(QStringLiteral("LFDNR")).toInt(),
                          q.text(QStringLiteral("PFADNAME")), q.text(QStringLiteral("DATEINAME"))};
    }
    // A negative keep means no row was current, and then no row is set back.
    if (keep >= 0)
        q.setCurrentRow(keep);
    return links;
}

// Keeps the input order; with no match the result is empty.
QList<FileLink> LinksOfFile(const QList<FileLink>& links, const QString& folder, const QString& fileName)
{
    QList<FileLink> result;
    for (const FileLink& link : links)
        if (NamesSameFile(link.folder, link.fileName, folder, fileName))
            result << link;
    return result;
}

QString DeleteFileQuestion(int linkCount)
{
    // Example: linkCount 2 gives "Wollen Sie diese Datei (incl. 2) Dokumenten-Verknüpfung(en)
    // jetzt wirklich löschen? ".
    return QStringLiteral("Wollen Sie diese Datei (incl. ") + QString::number(linkCount) +
           QStringLiteral(") Dokumenten-Verknüpfung(en) jetzt wirklich löschen? ");
}

QString LinksLeftAfterDeleteText(const QList<FileLink>& left, const QString& error)
{
    // One left link takes the singular wording; any other count takes the plural with the number,
    // e.g. 3 gives "diese 3 Verknüpfungen konnten". Each link then gets its own line with article
    // and running number.
    QString text = QStringLiteral("Die Datei wurde gelöscht, aber ") +
                   (left.size() == 1 ? QStringLiteral("diese Verknüpfung konnte")
                                     : QStringLiteral("diese ") + QString::number(left.size()) +
                                           QStringLiteral(" Verknüpfungen konnten")) +
                   QStringLiteral(" nicht gelöscht werden:") + lineBreak();
    for (const FileLink& link : left)
        text += QStringLiteral("Artikel ") + link.artnr + QStringLiteral(", Lfd.Nr. ") +
                QString::number(link.lfdnr) + lineBreak();
    text += QStringLiteral(
        "Sie zeigen jetzt auf eine fehlende Datei; der Bericht „Ungültige Verknüpfungen“ listet "
        "sie, dort können sie gelöscht werden.");
    // The database part is added only when an error text was collected.
    if (!error.isEmpty())
        text += lineBreak() + lineBreak() + QStringLiteral("Fehler der Datenbank:") + lineBreak() + error;
    return text;
}

QString DeleteFailedText(int errnum)
{
    return QStringLiteral("Die Datei konnte nicht gelöscht werden!") + lineBreak() + OsErrorText(errnum) +
           u'.' + lineBreak() +
           QStringLiteral("Es wurde nichts geändert: Die Datei und ihre Verknüpfungen bleiben.");
}

bool DeleteFileAndLinks(AppContext& ctx, const QString& folder, const QString& fileName,
                        const QList<FileLink>& links)
{
    // An empty file name is never passed to RemoveFile. It counts as ENOENT, so the warning is
    // shown, nothing changes on disk or in the database, and the result is false.
    const int removeError = fileName.isEmpty() ? ENOENT : RemoveFile(folder + fileName);
    if (removeError != 0) {
        msg().warning(DeleteFailedText(removeError));
        return false;
    }
    // The file is gone: try every link, and say in one message which ones remain.
    QList<FileLink> left;
    QString firstError;
    // The loop uses an index so that, on connection loss, links.mid(i) can move the current link
    // and all later ones into left at once.
    for (qsizetype i = 0; i < links.size(); ++i) {
        const FileLink& link = links.at(i);
        QString error;
        try {
            if (ExecSqlQuiet(execQuery(ctx),
                             {QStringLiteral("DELETE FROM ~MARTBILD where ARTNR=") + SqlExact(link.artnr) +
                              QStringLiteral(" and LFDNR=") + SqlInt(link.lfdnr)},
                             &error))
                continue;
        } catch (const ConnectionLostSignal&) {
            // Said once already; this link and the ones after it stay.
            left << links.mid(i);
            break;
        }
        // This line is reached when ExecSqlQuiet returned false. Only the first error text is kept
        // for the message; later failures appear only as listed links.
        left << link;
        if (firstError.isEmpty())
            firstError = error;
    }
    if (!left.isEmpty())
        msg().warning(LinksLeftAfterDeleteText(left, firstError));
    // The result is true even when links remain, because the file itself is gone.
    return true;
}
