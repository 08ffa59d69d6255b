// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/dialect.h"

#include "db/sqlmode.h"
#include "util/helpers.h"
#include "util/messages.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
DatabaseType g_type = DatabaseType::None;
QString g_prefix;
bool g_terminate = false;

struct Keyword
{
    const char16_t* text;
    bool flag;
    int advance;
};

const Keyword kKeywords[] = {
    {u" FROM ", true, 5},     {u"UPDATE ", true, 6},   {u"INSERT INTO ", true, 11}, {u" TABLE ", true, 6},
    {u" SEQUENCE ", true, 9}, {u" TRIGGER ", true, 8}, {u" SELECT ", true, 7},      {u" CREATE ", true, 7},
    {u" INDEX ", true, 6},    {u" WHERE ", false, 7},  {u" SET ", false, 5},        {u" VALUES ", false, 8},
    {u" BEGIN ", false, 6},   {u" END IF", false, 7},
};

// The end of the string literal that starts with the quote at `open`: the position of its closing
// quote, or -1 when the text ends inside it. A doubled quote stands for one quote inside the literal;
// on MySQL a backslash escapes the character after it unless the session's SQL mode says otherwise
// (the literal functions double backslashes there).
qsizetype literalEnd(const QString& text, qsizetype open, DatabaseType type)
{
    const bool escapes = type == DatabaseType::MYSQL && db::backslashEscapes();
    qsizetype j = open + 1;
    while (j < text.size()) {
        const QChar c = text[j];
        if (c == u'\\' && escapes) {
            j += 2;
        } else if (c == u'\'') {
            if (j + 1 < text.size() && text[j + 1] == u'\'')
                j += 2;
            else
                return j;
        } else {
            ++j;
        }
    }
    return -1;
}
} // namespace

namespace db {

DatabaseType databaseType()
{
    return g_type;
}

QString tablePrefix()
{
    return g_prefix;
}

void setDialect(DatabaseType type, const QString& prefix)
{
    g_type = type;
    g_prefix = prefix;
}

QString databaseTypeName(DatabaseType type)
{
    switch (type) {
    case DatabaseType::Interbase:
        return QStringLiteral("INTERBASE");
    case DatabaseType::MSSQL:
        return QStringLiteral("MSSQL");
    case DatabaseType::MYSQL:
        return QStringLiteral("MYSQL");
    case DatabaseType::ORACLE:
        return QStringLiteral("ORACLE");
    case DatabaseType::SQLITE:
        return QStringLiteral("SQLITE");
    case DatabaseType::None:
        break;
    }
    return {};
}

DatabaseType InitDatabaseType(const QString& text)
{
    g_type = DatabaseType::None;
    const QString t = AsciiUpper(TrimBlanksAndControls(text));
    if (t == u"ORACLE")
        g_type = DatabaseType::ORACLE;
    else if (t == u"MSSQL")
        g_type = DatabaseType::MSSQL;
    else if (t == u"MYSQL")
        g_type = DatabaseType::MYSQL;
    else if (t == u"INTERBASE")
        g_type = DatabaseType::Interbase;
    else if (t == u"SQLITE")
        g_type = DatabaseType::SQLITE;
    if (g_type == DatabaseType::None) {
        msg().show(Messages::Kind::Plain,
                   QStringLiteral("Fehler bei der Initialisierung des Datenbanktypes.\nDer Datenbanktyp ") +
                       text + QStringLiteral(" ist nicht zulässig. Bitte ändern Sie die INI-Datei."));
        g_terminate = true;
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    }
    return g_type;
}

bool terminationRequested()
{
    return g_terminate;
}

void clearTerminationRequest()
{
    g_terminate = false;
}

QString InitTablePrefix(const QString& text)
{
    QString r = TrimBlanksAndControls(AsciiUpper(text));
    if (!r.isEmpty()) {
        if (r == u".")
            r.clear();
        else if (!r.endsWith(u'.'))
            r += u'.';
    }
    g_prefix = r;
    return r;
}

QString TranslateSqlText(const QString& text)
{
    return TranslateSqlText(text, g_type, g_prefix);
}

QString TranslateSqlText(const QString& input, DatabaseType type, const QString& prefix)
{
    QString text = input;
    bool tableContext = false;
    qsizetype p = 0; // 0-based here
    while (p + 1 < text.size()) {
        if (text[p] == u'\'') {
            // Values are never scanned: neither a keyword nor a "~" inside a literal counts. An
            // unterminated literal reaches to the end of the statement, which stays as it is.
            const qsizetype end = literalEnd(text, p, type);
            if (end < 0)
                break;
            p = end + 1;
            continue;
        }
        QString window = text.mid(p, 14);
        window.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        window = AsciiUpper(window);
        bool matched = false;
        for (const Keyword& kw : kKeywords) {
            if (window.startsWith(QStringView(kw.text))) {
                tableContext = kw.flag;
                p += kw.advance;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (tableContext && text[p] == u'~') {
            // The table name runs to the next blank or line break; a quote (which no table name
            // holds) ends it too, so that a literal behind it is never changed.
            qsizetype j = p + 1;
            while (j < text.size() && text[j] != u' ' && text[j] != u'\r' && text[j] != u'\n' &&
                   text[j] != u'\'')
                ++j;
            QString name = TrimBlanksAndControls(text.mid(p + 1, j - p - 1));
            name = type == DatabaseType::MYSQL ? name.toLower() : name.toUpper();
            text.replace(p, j - p, prefix + name);
            // The scan goes on in the name (a second marker may follow a comma there), never in the
            // prefix: a prefix holding a "~" or a quote would otherwise be taken for a marker or a value.
            if (!prefix.isEmpty()) {
                p += prefix.size();
                continue;
            }
        }
        ++p;
    }
    return text;
}

} // namespace db
