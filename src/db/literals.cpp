// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/literals.h"

#include "db/dialect.h"
#include "db/sqlmode.h"
#include "util/helpers.h"

#include <QLocale>

namespace {

bool isDateKind(FieldKind k)
{
    return k == FieldKind::Date || k == FieldKind::Time || k == FieldKind::DateTime;
}

bool isIntegerKind(FieldKind k)
{
    return k == FieldKind::SmallInt || k == FieldKind::Integer || k == FieldKind::LargeInt;
}

// Reads a date in day.month.year order: "1.2.2003", "01.02.2003", "1.2.03", "1.2." (this year).
// Returns false when the text is no date; year, month and day are not checked for a valid date.
bool readDayMonthYear(const QString& text, int* day, int* month, int* year)
{
    const QString t = text.trimmed();
    QStringList parts = t.split(u'.');
    // A trailing dot as in "1.2." splits into three parts with an empty last one; dropping it
    // makes that text a day and month in this year.
    if (parts.size() == 3 && parts[2].isEmpty())
        parts.removeLast();
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    bool ok = false;
    *day = parts[0].toInt(&ok);
    if (!ok || parts[0].isEmpty() || parts[0].size() > 2)
        return false;
    *month = parts[1].toInt(&ok);
    if (!ok || parts[1].isEmpty() || parts[1].size() > 2)
        return false;
    // QString::toInt also takes a sign, so "-1.2" would pass the checks above; every part, the
    // year included, must hold digits only.
    for (const QString& p : std::as_const(parts))
        for (QChar c : p)
            if (!c.isDigit())
                return false;
    const int thisYear = QDate::currentDate().year();
    if (parts.size() == 2) {
        *year = thisYear;
        return true;
    }
    const QString& y = parts[2];
    if (y.isEmpty() || y.size() > 4)
        return false;
    *year = y.toInt(&ok);
    if (!ok)
        return false;
    // Example with a window start of 1975: "03" gives 1900 + 3 = 1903, which is below 1975, so
    // 2003; "80" gives 1980 and stays. Three- and four-digit years are taken as written.
    if (y.size() <= 2) {
        // Two-digit years fall into the 100 years that begin 50 years before this year.
        const int windowStart = thisYear - 50;
        int candidate = (windowStart / 100) * 100 + *year;
        if (candidate < windowStart)
            candidate += 100;
        *year = candidate;
    }
    return true;
}

QString dateLiteralFromText(const QString& t, DatabaseType type)
{
    // t is expected as dd.MM.yyyy: the fixed offsets take the day from 0–1, the month from 3–4 and
    // the year from 6–9, so "05.03.2004" becomes '2004/03/05' on MYSQL and
    // TO_DATE('05.03.2004','DD.MM.YYYY') on ORACLE.
    switch (type) {
    case DatabaseType::ORACLE:
        return QStringLiteral("TO_DATE('") + t + QStringLiteral("','DD.MM.YYYY')");
    case DatabaseType::MYSQL:
        return QStringLiteral("'") + t.mid(6, 4) + u'/' + t.mid(3, 2) + u'/' + t.mid(0, 2) + u'\'';
    case DatabaseType::SQLITE:
        // Only a full ten-character date is reordered to yyyy-mm-dd; a shorter text, such as the
        // "%" of a search, is quoted unchanged.
        if (t.size() == 10)
            return QStringLiteral("'") + t.mid(6, 4) + u'-' + t.mid(3, 2) + u'-' + t.mid(0, 2) + u'\'';
        return QStringLiteral("'") + t + u'\'';
    case DatabaseType::Interbase:
        return {};
    case DatabaseType::MSSQL:
    case DatabaseType::None:
        break;
    }
    return QStringLiteral("'") + t + u'\'';
}

// A plain number as step 9 may write it unquoted.
bool isPlainNumber(const QString& t)
{
    // At most one dot, and a minus only in front of more text: "-1.5" and "12" pass, "-", "1.2.3"
    // and "1e5" do not. The counter rises on every dot, so a second one falls through to the digit
    // test and fails.
    if (t.isEmpty())
        return false;
    int dots = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' && ++dots <= 1)
            continue;
        if (c == u'-' && i == 0 && t.size() > 1)
            continue;
        if (!c.isDigit())
            return false;
    }
    return true;
}

} // namespace

QString UpperText(const QString& text)
{
    QString r = text;
    for (QChar& c : r)
        c = c.toUpper();
    return r;
}

QString SqlStr(const QString& text, bool nullIfEmpty, int maxLength)
{
    QString t = TrimBlanksAndControls(text);
    // The cut comes before any escaping, so maxLength counts the user's characters, not doubled
    // ones; a text of blanks only becomes NULL with nullIfEmpty and '' without it.
    if (maxLength > 0)
        t = t.left(maxLength);
    if (t.isEmpty() && nullIfEmpty)
        return QStringLiteral("NULL");
    if (db::databaseType() == DatabaseType::MYSQL && db::backslashEscapes())
        t.replace(u'\\', QStringLiteral("\\\\"));
    // Outside RTF every apostrophe is gone after this, so the doubling below only affects RTF
    // text: "{\rtf it's}" keeps its apostrophe as ''.
    if (!t.contains(QStringLiteral("\\rtf")))
        t.replace(u'\'', QChar(0x00B4));
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

QString SqlExact(const QString& text)
{
    QString t = text;
    if (db::databaseType() == DatabaseType::MYSQL && db::backslashEscapes())
        t.replace(u'\\', QStringLiteral("\\\\"));
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

QString SqlInt(qint64 value)
{
    return QString::number(value);
}

QString SqlDate(const QDate& date)
{
    const DatabaseType type = db::databaseType();
    const bool present = date.isValid() && date > QDate(1899, 12, 30);
    // No date is written "0" on MYSQL, as an empty string on Interbase and as NULL on every other
    // type.
    if (!present) {
        switch (type) {
        case DatabaseType::MYSQL:
            return QStringLiteral("0");
        case DatabaseType::Interbase:
            return {};
        default:
            return QStringLiteral("NULL");
        }
    }
    if (type == DatabaseType::SQLITE)
        return u'\'' + date.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
    return dateLiteralFromText(date.toString(QStringLiteral("dd.MM.yyyy")), type);
}

// The steps run in order, and most kinds leave early: the marker (2), an unreadable number (5),
// numbers on ORACLE, MSSQL, MYSQL and SQLITE (7), String and Memo fields (8); the rest reaches
// step 9.
QString BuildSearchCondition(const FieldInfo& field, const QString& searchText, const QString& connector,
                             const QString& qualifier, bool aliasFlag)
{
    const DatabaseType type = db::databaseType();
    const FieldKind kind = field.kind;
    const QLocale locale;

    QString name = field.name;
    // With aliasFlag a "_" as second character is read as the dot between alias and column:
    // "A_NAME" becomes "A.NAME".
    if (aliasFlag && name.size() > 1 && name[1] == u'_')
        name[1] = u'.';
    const QString n = qualifier + name;
    const QString upperN = qualifier + name.toUpper();

    // 1. Working text.
    QString t = searchText;
    // Both "*" and "?" become "%", so "?" stands for any run of characters, not one; apostrophes
    // are removed so the text can never close a literal it is put into.
    t.replace(u'*', u'%');
    t.replace(u'?', u'%');
    t = UpperText(t);
    t.remove(u'\'');

    // 2. The empty-search marker.
    if (searchText == emptySearchMarker())
        return connector + QStringLiteral("(0 = 1)");

    // 3. Dates.
    if (isDateKind(kind)) {
        if (t.size() > 1)
            t.remove(u'%');
        if (!t.contains(u'%')) {
            int d = 0, m = 0, y = 0;
            QDate date;
            // Text that is no valid date becomes "%", which matches every row; a valid date before
            // 1900 is moved to 1900, so "1.2.1850" gives 01.02.1900.
            if (readDayMonthYear(t, &d, &m, &y)) {
                date = QDate(y, m, d);
                if (date.isValid() && y < 1900)
                    date = QDate(1900, m, d);
            }
            t = date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("%");
        }
        // TO_DATE cannot read "%", so on ORACLE a match-all date search uses 01.01.1900 instead.
        if (t == u"%" && type == DatabaseType::ORACLE)
            t = QStringLiteral("01.01.1900");
        t = dateLiteralFromText(t, type);
    }

    // 4. Empty decimal searches.
    if ((kind == FieldKind::Float || kind == FieldKind::Currency || kind == FieldKind::BCD) && t.isEmpty())
        t = QStringLiteral("0");

    // 5. Range operator and validation.
    QString op;
    if (!t.contains(u'%')) {
        const bool ranged = isIntegerKind(kind) || kind == FieldKind::Float || kind == FieldKind::BCD;
        if (ranged) {
            // Only integer kinds, Float and BCD take a range: "100+" gives " >= " and 100, "100-"
            // gives " <= " and 100, a lone "+" compares with 0.
            if (t.endsWith(u'+')) {
                op = QStringLiteral(" >= ");
                t.chop(1);
            } else if (t.endsWith(u'-')) {
                op = QStringLiteral(" <= ");
                t.chop(1);
            }
            if (!op.isEmpty() && t.isEmpty())
                t = QStringLiteral("0");
        }
        bool valid = true;
        if (isIntegerKind(kind))
            locale.toLongLong(t, &valid);
        else if (kind == FieldKind::Float)
            locale.toDouble(t, &valid);
        else if (kind == FieldKind::BCD && op.isEmpty())
            locale.toDouble(t, &valid);
        // An unreadable number yields a condition that matches nothing.
        if (!valid)
            return connector + QStringLiteral(" 1=0 ");
    }

    // 6.
    QString c = connector + u' ';
    // The text as a LIKE pattern: SQL Server reads "[" as the start of a set of characters, and
    // "[[]" as the character itself.
    const QString pattern = type == DatabaseType::MSSQL ? QString(t).replace(u'[', QStringLiteral("[[]")) : t;

    // Closes the pattern: plain text gets a trailing "%", so "MÜL" matches "MÜLLER"; a lone "%"
    // also matches NULL rows and closes the parenthesis opened for it: "(N LIKE '%' OR (N IS
    // NULL))".
    const auto likeTail = [&]() {
        QString r = t.endsWith(u'%') ? QStringLiteral("'") : QStringLiteral("%'");
        if (t == u"%")
            r += QStringLiteral(" OR (") + upperN + QStringLiteral(" IS NULL))");
        return r;
    };

    // 7. Numbers on servers that compare them as text.
    const bool numericServer = type == DatabaseType::ORACLE || type == DatabaseType::MSSQL ||
                               type == DatabaseType::MYSQL || type == DatabaseType::SQLITE;
    // With a range operator the number goes unquoted in SQL form: with "," as decimal point, a
    // Float search "2,5-" gives "N <= 2.5". Without an operator it is matched as text: "12" gives
    // LIKE '12%'.
    if (numericServer && (isIntegerKind(kind) || kind == FieldKind::Float || kind == FieldKind::BCD)) {
        if (!op.isEmpty()) {
            QString number = t;
            number.remove(locale.groupSeparator());
            if (!isIntegerKind(kind)) {
                number.replace(locale.decimalPoint(), QStringLiteral("."));
                bool ok = false;
                number.toDouble(&ok);
                if (!ok || t.isEmpty())
                    number = QStringLiteral("0");
            }
            return c + u' ' + n + op + number;
        }
        c +=
            (t == u"%" ? QStringLiteral("(") : QStringLiteral(" ")) + n + QStringLiteral(" LIKE '") + pattern;
        return c + likeTail();
    }

    // 8. Texts.
    if (kind == FieldKind::String) {
        c += (t == u"%" ? QStringLiteral("(UPPER(") : QStringLiteral(" UPPER(")) + n +
             QStringLiteral(") LIKE '") + pattern;
        return c + likeTail();
    }
    if (kind == FieldKind::Memo) {
        c +=
            (t == u"%" ? QStringLiteral("(") : QStringLiteral(" ")) + n + QStringLiteral(" LIKE '") + pattern;
        return c + likeTail();
    }

    // 9. Everything else.
    if (!isDateKind(kind))
        t.replace(u',', u'.');
    // Dates keep their commas, which TO_DATE needs between its arguments. For numeric kinds only
    // digits and "%" remain: "a12" becomes "12".
    const bool numeric = isIntegerKind(kind) || kind == FieldKind::Word || kind == FieldKind::Boolean ||
                         kind == FieldKind::Float || kind == FieldKind::Currency || kind == FieldKind::BCD ||
                         kind == FieldKind::AutoInc;
    if (numeric) {
        QString digits;
        for (QChar ch : std::as_const(t))
            if (ch.isDigit() || ch == u'%')
                digits += ch;
        t = digits;
    }
    const bool greaterOrEqual =
        kind == FieldKind::Float || kind == FieldKind::Currency || kind == FieldKind::BCD || isDateKind(kind);
    // Any "%" makes the test ">=" with the wildcards removed, so a Word search "12%" gives
    // "(N>=12)"; without one, Float, Currency, BCD and dates use ">=" and the rest "=".
    if (t.contains(u'%')) {
        t.remove(u'%');
        if (t.isEmpty())
            t = QStringLiteral("0");
        c += u'(' + upperN + QStringLiteral(">=");
    } else {
        if (t.isEmpty())
            t = QStringLiteral("0");
        c += u'(' + upperN + (greaterOrEqual ? QStringLiteral(">=") : QStringLiteral("="));
    }
    // A field of another type gets the user's text as a quoted literal, never as SQL.
    if (kind == FieldKind::Other && !isPlainNumber(t)) {
        QString q = t;
        if (type == DatabaseType::MYSQL && db::backslashEscapes())
            q.replace(u'\\', QStringLiteral("\\\\"));
        t = u'\'' + q + u'\'';
    }
    c += t;
    // Zero, which every empty search becomes, also matches NULL rows: an empty Boolean search
    // gives "(N=0 OR N IS NULL)".
    if (t == u"0")
        c += QStringLiteral(" OR ") + upperN + QStringLiteral(" IS NULL)");
    else
        c += u')';
    return c;
}
