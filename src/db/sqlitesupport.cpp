// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/sqlitesupport.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QString>
#include <QStringDecoder>
#include <QVariant>

#ifdef KV_HAVE_SQLITE3
#include <sqlite3.h>

#include <memory>

namespace {

// Stands in for SQL UPPER (Upper true) and LOWER. A NULL argument, or any count of arguments other
// than one, gives NULL.
template <bool Upper> void changeCase(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its byte count, so the count is the length of the UTF-8 form that
    // was just fetched.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    // Most values are plain ASCII: their case changes byte by byte, without a QString.
    bool ascii = true;
    // The scan stops at the first byte of 0x80 or above.
    for (int i = 0; i < bytes && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) {
        // Up to 256 bytes use the stack buffer; a 300-byte value gets a heap buffer.
        // SQLITE_TRANSIENT makes SQLite copy the result before either buffer is released.
        char small[256];
        std::unique_ptr<char[]> large;
        char* out = small;
        if (bytes > int(sizeof small)) {
            large.reset(new char[size_t(bytes)]);
            out = large.get();
        }
        for (int i = 0; i < bytes; ++i) {
            const char c = text[i];
            if (Upper)
                out[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
            else
                out[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        sqlite3_result_text(context, out, bytes, SQLITE_TRANSIENT);
        return;
    }
    // Non-ASCII text is decoded with Utf8Exact, so a leading U+FEFF survives the round trip.
    QString s = db::Utf8Exact(text, bytes);
    // Character by character, so that "ß" stays one character.
    for (QChar& c : s)
        c = Upper ? c.toUpper() : c.toLower();
    const QByteArray utf8 = s.toUtf8();
    // The result goes back to SQLite as UTF-8. SQLite copies it before the local array is
    // released.
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Upper-cases a to z only. Both sides of a compare are folded, which makes ASCII letters match in
// either case.
char foldAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// LIKE of SQLite without ESCAPE: "%" any run of characters, "_" one character, A to Z in either
// case; every other character only itself. Over units of one character each (bytes of an ASCII
// value, code points of an upper-cased value).
template <typename Unit, typename Fold>
bool likeMatch(const Unit* v, qsizetype vn, const Unit* p, qsizetype pn, Fold fold)
{
    // vi and pi are the positions in value and pattern. starP is the pattern position after the
    // latest "%" (-1 while there is none), and starV is the value position where that "%" began
    // matching.
    qsizetype vi = 0, pi = 0, starP = -1, starV = 0;
    while (vi < vn) {
        // A "%" first matches nothing and records a point to come back to.
        if (pi < pn && p[pi] == Unit(u'%')) {
            starP = ++pi;
            starV = vi;
        } else if (pi < pn && (p[pi] == Unit(u'_') || fold(p[pi]) == fold(v[vi]))) {
            ++pi;
            ++vi;
        } else if (starP >= 0) {
            pi = starP;
            vi = ++starV;
        } else {
            return false;
        }
    }
    // At the end of the value, only trailing "%" may remain in the pattern, since each can match
    // nothing.
    while (pi < pn && p[pi] == Unit(u'%'))
        ++pi;
    return pi == pn;
}

// A NULL value or a NULL pattern gives NULL, as LIKE does. The same holds for any count of
// arguments other than two.
void upperLike(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* value = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int valueBytes = sqlite3_value_bytes(argv[0]);
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int patternBytes = sqlite3_value_bytes(argv[1]);
    bool ascii = true;
    for (int i = 0; i < valueBytes && ascii; ++i)
        ascii = static_cast<unsigned char>(value[i]) < 0x80;
    for (int i = 0; i < patternBytes && ascii; ++i)
        ascii = static_cast<unsigned char>(pattern[i]) < 0x80;
    // For pure ASCII the bytes are compared directly, with no decoding and no upper-casing.
    if (ascii) {
        // UPPER() of an ASCII value changes only a to z, which LIKE matches in either case anyway.
        sqlite3_result_int(context, likeMatch(value, valueBytes, pattern, patternBytes, foldAscii) ? 1 : 0);
        return;
    }
    // As UPPER() does it: character by character (so "ß" stays one character), then LIKE.
    QString v = db::Utf8Exact(value, valueBytes);
    for (QChar& c : v)
        c = c.toUpper();
    // The text is compared in code points, so "_" matches a character outside the BMP as one
    // character.
    const QList<uint> vc = v.toUcs4();
    const QList<uint> pc = db::Utf8Exact(pattern, patternBytes).toUcs4();
    // Only ASCII is folded. The value is upper-cased but the pattern is not, so "MÜ%" finds
    // "Müller", while "mü%" does not, because ü meets Ü.
    const auto fold = [](uint c) { return c < 0x80 ? uint(foldAscii(char(c))) : c; };
    sqlite3_result_int(context,
                       likeMatch(vc.constData(), vc.size(), pc.constData(), pc.size(), fold) ? 1 : 0);
}

} // namespace
#endif

namespace db {

// Three leading bytes EF BB BF are the UTF-8 form of U+FEFF. The decoder flag keeps that character
// in the result; any other text is decoded by fromUtf8.
QString Utf8Exact(const char* text, int bytes)
{
    if (bytes >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(text, bytes));
    }
    return QString::fromUtf8(text, bytes);
}

bool installSqliteFunctions(const QSqlDatabase& db)
{
#ifdef KV_HAVE_SQLITE3
    // Anything other than an open QSQLITE connection with a sqlite3* handle returns false, and
    // nothing is installed.
    if (!db.isOpen() || db.driverName() != QStringLiteral("QSQLITE"))
        return false;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    auto* sqlite = *static_cast<sqlite3* const*>(handle.data());
    if (!sqlite)
        return false;
    // Registered with SQLITE_DETERMINISTIC, so SQLite may treat equal arguments as giving equal
    // results.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // The three are registered in order, and the first failure stops the rest, so false can leave
    // upper and lower installed on their own.
    return sqlite3_create_function_v2(sqlite, "upper", 1, flags, nullptr, &changeCase<true>, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(sqlite, "lower", 1, flags, nullptr, &changeCase<false>, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(sqlite, "kv_upper_like", 2, flags, nullptr, &upperLike, nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
#else
    Q_UNUSED(db);
    return false;
#endif
}

// The answer is cached per connection name and database file, a false answer included, for the
// rest of the process. A newline separates the two parts of the key.
bool HasSqliteUpperLike(const QSqlDatabase& db)
{
    if (!db.isOpen() || db.driverName() != QStringLiteral("QSQLITE"))
        return false;
    static QHash<QString, bool> known;
    const QString key = db.connectionName() + u'\n' + db.databaseName();
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return it.value();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // "a" LIKE "A" yields 1 only through the installed function. A failed statement, which happens
    // when the function is unknown, gives false.
    const bool installed =
        q.exec(QStringLiteral("SELECT KV_UPPER_LIKE('a', 'A')")) && q.next() && q.value(0).toInt() == 1;
    known.insert(key, installed);
    return installed;
}

} // namespace db
