// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A Windows-style profile file: "[Section]" headers and "Key=Value" lines. Section and key names
// are matched without regard to case; a missing file, section or key gives the default.
//
// Reading: the file is read and indexed once; later reads use that content as long as the file's
// size and time stamps are unchanged (a file changed within the last two seconds is read again, as
// its time stamp may not show a change made in the same tick). So a write by another program is
// seen by the next read, and many keys of a large file cost one read.
//
// Writing one key rewrites that key's line only (or appends it), keeping every other line as it
// was. An existing file is rewritten in place: it keeps its inode, owner and permissions (the
// ERP's shared KORVAN.INI, a folder that is read-only while the file is writable). When the write
// fails half-way the old content is written back. The write functions return false when the file
// could not be written; the content is then unchanged.
//
// Files in Windows-1252 (as the ERP writes them) are read and written back in Windows-1252; valid
// UTF-8 files stay UTF-8; files in UTF-16 with a byte-order mark (either byte order) stay UTF-16
// with that mark. A new file is written in UTF-8.
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Whole numbers; a missing or non-numeric value gives the default.
    int readInteger(const QString& section, const QString& key, int def) const;
    // On/off values: 0 is off, any other number on; missing or non-numeric gives the default.
    bool readBool(const QString& section, const QString& key, bool def) const;
    // Decimal numbers in the user's number format (the C notation is accepted as well).
    double readFloat(const QString& section, const QString& key, double def) const;

    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool writeFloat(const QString& section, const QString& key, double value);
    // Sets several keys of one section in one write (each as writeString would).
    bool writeStrings(const QString& section, const QList<QPair<QString, QString>>& values);

    bool sectionExists(const QString& section) const;
    // Key/value pairs of a section in file order.
    QList<QPair<QString, QString>> readSection(const QString& section) const;
    // Replaces a whole section by the given pairs (creates it when missing).
    bool writeSection(const QString& section, const QList<QPair<QString, QString>>& values);
    bool eraseSection(const QString& section);

    // Windows-1252 helpers, also used for the single-byte password shift.
    static QString fromWindows1252(const QByteArray& bytes);
    static QByteArray toWindows1252(const QString& text);
    // Code of a character in Windows-1252 (-1 when it has none).
    static int windows1252Code(QChar c);
    static QChar windows1252Char(unsigned char code);

    // A file's parsed content (used inside the implementation only).
    struct Parsed;

private:
    // The file's current content (read or taken from the cache); null when it cannot be read.
    std::shared_ptr<const Parsed> content() const;
    // Reads the file, lets `change` edit its lines and writes it back in place.
    bool update(const std::function<void(QStringList&)>& change);
    static bool isSectionLine(QStringView line, QStringView* name);
    static bool splitKeyLine(QStringView line, QStringView* key, QStringView* value);
    // Line range of a section: its header line and the line after its body; header = -1 when missing.
    static void findSection(const QStringList& lines, const QString& section, int* header, int* end);
    // Sets one key in the lines of a file, as writeString describes.
    static void setKey(QStringList& lines, const QString& section, const QString& key, const QString& value);

    QString path_;
};
