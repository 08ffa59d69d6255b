// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/linkcsv.h"

#include <QStringList>

// Gives the text of the "Grund" column for each of the four reasons.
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
    }
    // Reached only for a value outside the four enumerators; the cell is then empty.
    return {};
}

QString CsvValue(const QString& value)
{
    // A value is quoted when it holds the separator ";", a quote or a line break, or starts or
    // ends with whitespace. For example, a"b becomes "a""b".
    const bool quote = value.contains(u';') || value.contains(u'"') || value.contains(u'\r') ||
                       value.contains(u'\n') ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quote)
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray InvalidLinksCsv(const QList<CsvLinkRow>& rows)
{
    // Starts the file with the UTF-8 byte order mark.
    QByteArray bytes("\xEF\xBB\xBF");
    // Writes one line: each cell is quoted as needed, the cells are joined by ";" and the line
    // ends with CRLF.
    auto line = [&bytes](const QStringList& values) {
        QStringList cells;
        for (const QString& v : values)
            cells << CsvValue(v);
        bytes += cells.join(u';').toUtf8();
        bytes += "\r\n";
    };
    line({QStringLiteral("Art"), QStringLiteral("Nummer"), QStringLiteral("Lfd.Nr."), QStringLiteral("Typ"),
          QStringLiteral("Bezeichnung/Lieferant"), QStringLiteral("Pfad"), QStringLiteral("Datei"),
          QStringLiteral("Grund")});
    // Writes one line per row, in the given order.
    for (const CsvLinkRow& r : rows)
        line({r.invoice ? QStringLiteral("Eingangsrechnung") : QStringLiteral("Artikel"), r.number, r.lfdnr,
              r.type, r.name, r.folder, r.fileName, CsvLinkReasonText(r.reason)});
    return bytes;
}
