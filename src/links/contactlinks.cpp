// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/contactlinks.h"

#include "db/literals.h"
#include "db/queryops.h"
#include "linkrows/linkwrite.h"
#include "session/appcontext.h"
#include "util/helpers.h"
#include "util/messages.h"
#include "util/pathmap.h"

#include <QFile>
#include <QFileInfo>

QStringList BuildInsertContactLinkSql(const NewContactLink& link)
{
    const QString comma = QStringLiteral(",");
    // The column list and the values below must stay in the same order, one value each.
    return {QStringLiteral("INSERT INTO ~DOKUMENT"),
            QStringLiteral("(D_BEZUG_ADRNR,D_EMPF_KURZNAME,D_BEZUG_FORMULAR,D_DOKUMENTENART,D_BEZUG_AUFTRNR,"
                           "D_PFAD,D_DATEINAME,D_BETREFF,D_BEMERKUNG,ERFDATUM,ERFUSER)"),
            QStringLiteral("VALUES ("),
            SqlInt(link.adrnr) + comma,
            SqlStr(link.kurzname) + comma,
            QStringLiteral("3,1,"),
            SqlInt(0) + comma,
            SqlExact(link.folder) + comma,
            SqlExact(link.fileName) + comma,
            SqlStr(QString()) + comma,
            SqlStr(QString()) + comma,
            SqlDate(link.date) + comma,
            SqlStr(link.user) + QStringLiteral(")")};
}

void InsertContactLink(AppContext& ctx, qint64 adrnr, const QString& kurzname, const QString& fullName)
{
    NewContactLink link;
    link.adrnr = adrnr;
    link.kurzname = kurzname;
    // A file under a mapped folder is stored as the Windows workplaces name it.
    SplitFilePath(StoredFormOf(fullName), &link.folder, &link.fileName);
    // A name that does not fit was shown by CheckLinkLengths, and AbortSignal stops before the
    // insert.
    if (!CheckLinkLengths(LinkTable::Contact, link.folder, link.fileName))
        throw AbortSignal();
    link.date = QDate::currentDate();
    // The row records the workplace user's short name and today's date.
    link.user = ctx.shortName;
    ExecSql(*ctx.qryExec, BuildInsertContactLinkSql(link));
    // The hint about mapped folders follows only an insert that ran.
    TellIfOutsideMappedFolders(fullName);
}

bool DeleteContactLink(AppContext& ctx, qint64 id)
{
    if (!msg().askYesNo(QStringLiteral("Wollen Sie diese Dokumentenverknüpfung wirklich löschen?")))
        return false;
    // Unlike DeleteArticleLink, a gone link still returns true, so the caller reads its list
    // again.
    if (WriteLinkRow(*ctx.qryExec, {LinkTable::Contact, ContactRowKey(id), {}, {}}) == 0)
        ReportLinkGone();
    return true;
}

bool ContactLinkFileExists(const QString& folder, const QString& fileName)
{
    // Only the trimmed path is tested, unlike LinkFileExists; an all-blank path gives false.
    const QString path = QString(folder + fileName).trimmed();
    if (path.isEmpty())
        return false;
    return QFileInfo(path).isFile();
}

QString InitialDirFromFile(const QString& fullName)
{
    QString folder;
    SplitFilePath(fullName, &folder, nullptr);
    if (folder.size() <= 1)
        return folder; // "" or the root "/" (or "\")
    if (folder.endsWith(u'/') || folder.endsWith(u'\\')) {
        // For example, "D:\Docs\" becomes "D:\Docs", while "C:\" chops to "C:", which ends in ':'
        // and so is kept whole.
        const QString without = folder.chopped(1);
        if (without.endsWith(u':'))
            return folder; // drive root such as "C:\"
        return without;
    }
    return folder;
}
