// SPDX-License-Identifier: GPL-3.0-or-later
#include "contacts/contactsearch.h"

#include "db/collation.h"
#include "db/sqlmode.h"

QString UpperCaseChars(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = c.toUpper();
    return result;
}

QString ContactSearchText(const QString& typed)
{
    QString text = typed;
    text.replace(u'*', u'%');
    return UpperCaseChars(text);
}

QString LikePatternText(const QString& searchText, DatabaseType type)
{
    QString text = searchText;
    if (type == DatabaseType::MYSQL && db::backslashEscapes()) {
        // In the literal "\\\\" reads as "\\", which the pattern reads as one literal backslash.
        // Without backslash escapes (the session's SQL mode) LIKE has no escape character either.
        text.replace(u'\\', QStringLiteral("\\\\\\\\"));
    }
    // SQL Server reads "[" as the start of a set of characters, "[[]" as the character itself.
    if (type == DatabaseType::MSSQL)
        text.replace(u'[', QStringLiteral("[[]"));
    text.replace(u'\'', QStringLiteral("''"));
    return text;
}

QStringList BuildContactListSql(const ContactFilter& filter, DatabaseType type)
{
    const QString search = ContactSearchText(filter.searchText);
    QStringList sql;
    sql << QStringLiteral("select ADRNR,KURZNAME,ORT,TELGESCH,TELPRIV,TELMOBIL,TELEFAX,")
        << QStringLiteral("MAIL,ANSCHRIFT,BEMERKUNG,HOMEPAGE,LANDKENNZ,PLZ,STR,STICHWORT,KUNDENNR,LIEFERNR,")
        << QStringLiteral(
               "(select COUNT(*) from ~DOKUMENT DOKUMENT where ADR.ADRNR = DOKUMENT.D_BEZUG_ADRNR) "
               "as ANZAHL")
        // The sub-queries name the outer table ADR. A MySQL/MariaDB server on a case-sensitive
        // file system does not know "ADR" for the lower-case table "adr" unless it is its alias.
        << (type == DatabaseType::MYSQL ? QStringLiteral("from ~ADR ADR where ADRNR > 0")
                                        : QStringLiteral("from ~ADR where ADRNR > 0"));

    if (!search.isEmpty()) {
        const QString pattern = QStringLiteral("%") + LikePatternText(search, type) + QStringLiteral("%");
        // "UPPER(C) LIKE('p')", or what finds the same contacts faster on this database.
        const auto condition = [&filter, &pattern](const char* lead, const char* column) -> QString {
            const QString c = QString::fromLatin1(column);
            QString test;
            if (filter.upperLikeFunction)
                test = QStringLiteral("KV_UPPER_LIKE(") + c + QStringLiteral(", '") + pattern +
                       QStringLiteral("')");
            else
                test = db::WithoutUpperOn(QStringLiteral("UPPER(") + c + QStringLiteral(") LIKE('") +
                                              pattern + QStringLiteral("')"),
                                          filter.caseInsensitiveColumns);
            return QString::fromLatin1(lead) + test;
        };
        sql << QStringLiteral(" AND (") << condition("   ", "KURZNAME") << condition("or ", "ORT")
            << condition("or ", "ANSCHRIFT") << condition("or ", "PLZ") << condition("or ", "STR")
            << QStringLiteral(" )");
    }

    switch (filter.statusIndex) {
    case 0:
        sql << QStringLiteral(" AND (INAKTIV = 0 or INAKTIV is null)");
        break;
    case 1:
        sql << QStringLiteral(" AND (INAKTIV = 1)");
        break;
    case 2:
        sql << QStringLiteral(" AND (INAKTIV = 2)");
        break;
    case 3:
        sql << QStringLiteral(" AND (INAKTIV = 3)");
        break;
    default:
        break;
    }

    switch (filter.kindIndex) {
    case 1:
        sql << QStringLiteral(" AND KUNDENNR > 0");
        break;
    case 2:
        sql << QStringLiteral(" AND LIEFERNR > 0");
        break;
    default:
        break;
    }

    if (filter.onlyWithDocs)
        sql << QStringLiteral(" and (select COUNT(*) from ~DOKUMENT DOKUMENT where ADR.ADRNR = "
                              "DOKUMENT.D_BEZUG_ADRNR) > 0");

    if (!filter.orderBy.isEmpty()) {
        QString order = QStringLiteral("ORDER BY ") + filter.orderBy.toUpper();
        // MYSQL lists are read a screen at a time: rows of equal sort value come in the order of
        // their key, the same in every reading. With a search text the key is written as an
        // expression: the contains-search can use no index, and the server then filters the whole
        // table and sorts what it found (some 30 ms on 50,000 contacts) instead of walking the
        // sort column's index row by row to the end for a search that finds few (up to 130 ms).
        if (type == DatabaseType::MYSQL && filter.orderBy.toUpper() != QStringLiteral("ADRNR"))
            order += search.isEmpty() ? QStringLiteral(",ADRNR") : QStringLiteral(",ADRNR+0");
        sql << order;
    }
    return sql;
}

QStringList BuildContactLinksSql(qint64 adrnr)
{
    return {QStringLiteral("select"),
            QStringLiteral("ID,D_DOKUMENTENART,D_BEZUG_AUFTRNR,D_BEZUG_BESTELLNR,D_BEZUG_RECHNNR,D_PFAD,"
                           "D_DATEINAME,D_BETREFF,D_BEMERKUNG,ERFDATUM,ERFUSER FROM ~DOKUMENT"),
            QStringLiteral("WHERE D_BEZUG_ADRNR = ") + QString::number(adrnr),
            QStringLiteral("ORDER BY ERFDATUM DESC")};
}

bool SearchKeyRequeries(int virtualKey)
{
    if (virtualKey >= 118 && virtualKey <= 120)
        return false;
    return SearchKeyCodeRequeries(virtualKey);
}
