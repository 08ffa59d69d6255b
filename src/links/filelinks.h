// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct AppContext;
class Query;

// The file manager's work on files and the article links (~MARTBILD) that name them, without a
// window. File and folder names enter the statements as exact literals, as the links store them.

// One article link: article number and running number.
struct FileLink
{
    QString artnr;
    int lfdnr = 0;
    QString folder;   // PFADNAME
    QString fileName; // DATEINAME
    bool operator==(const FileLink&) const = default;
};

// The folder of a file as the links store it: native separators and one trailing separator.
QString LinkFolderOf(const QString& absoluteFolder);

// The lookup of the article links that name a file of this name, in any folder (six lines).
QStringList FileLinksSql(const QString& fileName);
// Opens the lookup on the query (the link list of the window). A failure is reported by the query
// layer and then with a beep and "Die Dokumenten-Abfrage war nicht erfolgreich:" followed by the text
// of the abort; the query stays closed and the result is false.
bool FindFileLinks(Query& qryMArtBild, const QString& fileName);
// All rows of an open lookup (reads the rest of the rows); empty for a closed query.
QList<FileLink> FileLinksOf(Query& qryMArtBild);
// The links among them that name the file folder + fileName itself (same folder; letter case as the
// platform's file names compare it; blanks around the stored path do not count): the rule of
// NamesSameFile.
QList<FileLink> LinksOfFile(const QList<FileLink>& links, const QString& folder, const QString& fileName);

// The question of the delete.
QString DeleteFileQuestion(int linkCount);

// Deletes folder + fileName for good and then each of the given links (by their keys, no
// question). A file that cannot be deleted gives the warning "Die Datei konnte nicht gelöscht
// werden!" with the reason (DeleteFailedText) and no link changes; the result is false. Links
// whose DELETE fails (the server gone, the table refusing) stay, and one message names them and the
// database's error; the result is still true, as the file is gone.
bool DeleteFileAndLinks(AppContext& ctx, const QString& folder, const QString& fileName,
                        const QList<FileLink>& links);
// The message for a file that could not be deleted (errno errnum): the reason in German and that
// nothing was changed.
QString DeleteFailedText(int errnum);
// The message for the links a delete left behind.
QString LinksLeftAfterDeleteText(const QList<FileLink>& left, const QString& error);
