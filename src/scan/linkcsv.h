// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The listed links as a CSV file for spreadsheet programs: UTF-8 with a byte-order mark, ";" between
// the values, CR LF after each line, a header line. A value holding ";", '"', a line break or blanks
// at either end is put in double quotes, with '"' inside written as "".

enum class CsvLinkReason {
    Missing,       // the file is missing
    Unreachable,   // the folder cannot be reached
    NotMapped,     // no local folder is mapped for the stored one
    Corrected,     // the link was corrected
    NotChecked,    // the test of the file failed (reasonDetail says why)
    ForbiddenName, // a Windows-form name that Windows does not allow
};

struct CsvLinkRow
{
    bool invoice = false; // an incoming invoice's document, else an article link
    QString number;       // article number or invoice number
    QString lfdnr;        // running number of an article link
    QString type;         // article type
    QString name;         // article description or supplier
    QString folder;
    QString fileName;
    CsvLinkReason reason = CsvLinkReason::Missing;
    // Why a test failed ("/mnt/k/: Ein-/Ausgabefehler"): written after the reason's text, in
    // parentheses.
    QString reasonDetail;
};

// The German text of the reason column.
QString CsvLinkReasonText(CsvLinkReason reason);
// Whether a spreadsheet program could take the value for a formula: it begins with "=", "+", "-",
// "@", a tab or a carriage return. Such a value is written with a "'" before it (and quoted), so
// that the list shows it as text and runs nothing.
bool CsvStartsLikeFormula(const QString& value);
// One value as it goes into a line.
QString CsvValue(const QString& value);
// The whole file.
QByteArray InvalidLinksCsv(const QList<CsvLinkRow>& rows);
