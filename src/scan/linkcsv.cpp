// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/linkcsv.h"

#include <QStringList>

// The text of the "Grund" column for each reason; a value outside the enum gives an empty string.
QString CsvLinkReasonText(CsvLinkReason reason)
{
    switch (reason) {
    case CsvLinkReason::Missing:
        return QStringLiteral("Datei fehlt");
    case CsvLinkReason::Unreachable:
        return QStringLiteral("Ordner nicht erreichbar");
    case CsvLinkReason::NotMapped:
        return QStringLiteral("Ordner nicht zugeordnet");
    case CsvLinkReason::Corrected:
        return QStringLiteral("korrigiert");
    case CsvLinkReason::NotChecked:
        return QStringLiteral("nicht geprüft");
    case CsvLinkReason::ForbiddenName:
        return QStringLiteral("Name unter Windows nicht zulässig");
    }
    return {};
}

bool CsvStartsLikeFormula(const QString& value)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    // Only the first character counts: "a=b" is plain text, while "-5" counts as a formula.
    return !value.isEmpty() && starts.contains(value.front());
}

QString CsvValue(const QString& value)
{
    // A file name such as "=WEBSERVICE(...)" would run as a formula when the list is opened.
    const bool formula = CsvStartsLikeFormula(value);
    // For example, "a;b" is quoted as "\"a;b\"", and " x" is quoted for its leading blank; a plain
    // "abc" is returned unchanged.
    const bool quote = formula || value.contains(u';') || value.contains(u'"') || value.contains(u'\r') ||
                       value.contains(u'\n') ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quote)
        return value;
    // For a formula the "'" goes inside the quotes, before quotes are doubled: "=1+2" becomes
    // "\"'=1+2\"".
    QString quoted = formula ? u'\'' + value : value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray InvalidLinksCsv(const QList<CsvLinkRow>& rows)
{
    // Starts with the UTF-8 byte-order mark, so spreadsheet programs read the file as UTF-8.
    QByteArray bytes("\xEF\xBB\xBF");
    auto line = [&bytes](const QStringList& values) {
        QStringList cells;
        for (const QString& v : values)
            cells << CsvValue(v);
        bytes += cells.join(u';').toUtf8();
        bytes += "\r\n";
    };
    // The eight header columns, in the same order as each row's values below.
    line({QStringLiteral("Art"), QStringLiteral("Nummer"), QStringLiteral("Lfd.Nr."), QStringLiteral("Typ"),
          QStringLiteral("Bezeichnung/Lieferant"), QStringLiteral("Pfad"), QStringLiteral("Datei"),
          QStringLiteral("Grund")});
    // A detail is appended in parentheses, e.g. "nicht geprüft (/mnt/k/: Ein-/Ausgabefehler)";
    // without a detail only the reason's text is written.
    for (const CsvLinkRow& r : rows)
        line({r.invoice ? QStringLiteral("Eingangsrechnung") : QStringLiteral("Artikel"), r.number, r.lfdnr,
              r.type, r.name, r.folder, r.fileName,
              r.reasonDetail.isEmpty()
                  ? CsvLinkReasonText(r.reason)
                  : QString(CsvLinkReasonText(r.reason) + QStringLiteral(" (") + r.reasonDetail + u')')});
    return bytes;
}
