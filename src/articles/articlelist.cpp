// SPDX-License-Identifier: GPL-3.0-or-later
#include "articles/articlelist.h"

#include "db/collation.h"
#include "db/dialect.h"
#include "db/literals.h"
#include "util/searchkeys.h"

#include <QHash>

namespace {

// A correlated count of the article's MARTBILD rows. It is used both as the ANZBILDER column and
// in the "only with documents" condition, with its "~" table marker left for translation.
QString countSubQuery()
{
    return QStringLiteral("(select COUNT(*) from ~MARTBILD  MARTBILD where MART.ARTNR = MARTBILD.ARTNR)");
}

// An empty label or "*" stands for all groups and adds no condition.
bool isGroupFilter(const QString& label)
{
    return !label.isEmpty() && label != QStringLiteral("*");
}

} // namespace

// Example: "kab*12" becomes "KAB%12", so "*" works as the SQL LIKE wildcard.
QString ArticleSearchText(const QString& editText)
{
    QString s = editText;
    s.replace(u'*', u'%');
    return UpperText(s);
}

// Any other label is used as the column unchanged, for example "BEZEICHNUNG".
QString ArticleOrderColumn(const QString& labelText)
{
    if (labelText.isEmpty() || labelText == QStringLiteral("ANZBILDER"))
        return QStringLiteral("ARTNR");
    return labelText;
}

// The name is upper-cased before the lookup, so "artnr" is found too. A field not in the table
// counts as a string.
FieldKind ArticleFieldKind(const QString& field)
{
    static const QHash<QString, FieldKind> kinds = {
        {QStringLiteral("ANZBILDER"), FieldKind::Integer},
        {QStringLiteral("ARTNR"), FieldKind::String},
        {QStringLiteral("TYP"), FieldKind::String},
        {QStringLiteral("BEZEICHNUNG"), FieldKind::String},
        {QStringLiteral("OBERGRUPPE"), FieldKind::String},
        {QStringLiteral("GRUPPE"), FieldKind::String},
        {QStringLiteral("UNTGRUPPE"), FieldKind::String},
        {QStringLiteral("HERSTELLER"), FieldKind::String},
        {QStringLiteral("LAGERORT"), FieldKind::String},
        {QStringLiteral("KENNZ1"), FieldKind::String},
        {QStringLiteral("KENNZ2"), FieldKind::String},
        {QStringLiteral("KENNZ3"), FieldKind::String},
        {QStringLiteral("KENNZ4"), FieldKind::String},
        {QStringLiteral("KENNZ5"), FieldKind::String},
        {QStringLiteral("ARTIKELART"), FieldKind::SmallInt},
        {QStringLiteral("INAKTIV"), FieldKind::Integer},
    };
    return kinds.value(field.toUpper(), FieldKind::String);
}

// The statement starts with a three-line select list and the FROM line. Each condition then gets a
// line of its own, joined by connector(), which yields "WHERE " once and " AND " after that.
// Example: main group "Elektro" with kind 2 adds "WHERE UPPER(OBERGRUPPE) =" plus the exact
// literal of "ELEKTRO", then " AND ARTIKELART=2".
QStringList BuildArticleListSql(const ArticleListFilter& filter)
{
    QStringList lines{
        QStringLiteral("select ARTNR,OBERGRUPPE,GRUPPE,UNTGRUPPE,TYP,BEZEICHNUNG,HERSTELLER,INAKTIV,"),
        QStringLiteral("LAGERORT,KENNZ1,KENNZ2,KENNZ3,KENNZ4,KENNZ5,ARTIKELART,"),
        countSubQuery() + QStringLiteral(" as ANZBILDER"), QStringLiteral(" FROM ~MART MART")};
    bool first = true;
    auto connector = [&first]() {
        const QString c = first ? QStringLiteral("WHERE ") : QStringLiteral(" AND ");
        first = false;
        return c;
    };
    // Only the search and group lines pass through this wrapper. The kind and document-count
    // conditions have no UPPER() to leave out.
    const auto condition = [&filter](const QString& line) {
        return db::WithoutUpperOn(line, filter.caseInsensitiveColumns);
    };
    // The search always applies to the current sort column, with the condition form chosen by that
    // column's field kind.
    if (!filter.searchText.isEmpty())
        lines << condition(BuildSearchCondition(FieldInfo{filter.orderBy, ArticleFieldKind(filter.orderBy)},
                                                filter.searchText, connector(), QString(), false));
    // Group codes are compared as exact literals, so a code with an apostrophe finds its articles.
    if (isGroupFilter(filter.mainGroup))
        lines << condition(connector() + QStringLiteral("UPPER(OBERGRUPPE) =") +
                           SqlExact(UpperText(filter.mainGroup)));
    if (isGroupFilter(filter.group))
        lines << condition(connector() + QStringLiteral("UPPER(GRUPPE) =") +
                           SqlExact(UpperText(filter.group)));
    if (isGroupFilter(filter.subGroup))
        lines << condition(connector() + QStringLiteral("UPPER(UNTGRUPPE) =") +
                           SqlExact(UpperText(filter.subGroup)));
    // The radio index is used directly as the ARTIKELART value, so index 2 selects kind 2; index 0
    // adds nothing.
    if (filter.kindIndex > 0)
        lines << connector() + QStringLiteral("ARTIKELART=") + SqlInt(filter.kindIndex);
    if (filter.onlyWithDocuments)
        lines << connector() + countSubQuery() + QStringLiteral(" > 0");
    QString order = QStringLiteral("ORDER BY ") + filter.orderBy;
    // The ARTNR tie-breaker is added only when the list is not already sorted by ARTNR.
    if (db::databaseType() == DatabaseType::MYSQL &&
        filter.orderBy.compare(u"ARTNR", Qt::CaseInsensitive) != 0)
        order += QStringLiteral(",ARTNR");
    lines << order;
    return lines;
}

// The checks run in order and each overrides the one before. An inactive sale article gets the
// cyan background but grey text. The selected row only suppresses the cyan, and a null value
// leaves its colour unchanged.
void ArticleCellColors(const QVariant& artikelart, const QVariant& inaktiv, const QVariant& anzBilder,
                       bool highlighted, CellColors& colors)
{
    if (!highlighted && !artikelart.isNull() && artikelart.toInt() == 2) {
        colors.background = QColor(215, 255, 255);
        colors.text = QColor(Qt::black);
    }
    if (!inaktiv.isNull() && inaktiv.toInt() == 1)
        colors.text = QColor(128, 128, 128);
    if (!anzBilder.isNull() && anzBilder.toInt() == 0)
        colors.italic = true;
}

void InvalidLinkCellColors(bool highlighted, CellColors& colors)
{
    if (highlighted) {
        colors.background = QColor(255, 0, 0);
        colors.text = QColor(Qt::white);
    } else {
        colors.text = QColor(255, 0, 0);
    }
}

// Any value other than 1 to 5 is shown as its own text, for example 7 as "7".
QString ArticleKindText(const QVariant& value)
{
    if (value.isNull() || value.toString().isEmpty())
        return QStringLiteral("Fehler");
    switch (value.toInt()) {
    case 1:
        return QStringLiteral("Miete");
    case 2:
        return QStringLiteral("Verkauf");
    case 3:
        return QStringLiteral("Dienstl.");
    case 4:
        return QStringLiteral("Arb.zeit");
    case 5:
        return QStringLiteral("Text");
    default:
        return value.toString();
    }
}

// Page keys move ten rows at a time.
int SearchKeyRowStep(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Down:
        return 1;
    case Qt::Key_Up:
        return -1;
    case Qt::Key_PageDown:
        return 10;
    case Qt::Key_PageUp:
        return -10;
    default:
        return 0;
    }
}

// The Qt key is first turned into a Windows virtual-key code, so the search uses the same key rule
// as the contact search.
bool SearchKeyRequeries(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    return SearchKeyCodeRequeries(WindowsVirtualKey(qtKey, modifiers, text));
}
