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
// Writing one key rewrites that key's line only (or appends it), keeping every other line, the
// encoding and the line breaks as they were. A write leaves the old file or the new one, never a
// mix, whenever the writing process ends (killed, crashed, power cut after a sync):
// - The new content goes into a new file beside the old one (same folder, a hidden name ending in
//   ".tmp"), which gets the old file's owner, group and permissions, is synced to disk, and is then
//   renamed over the old name; the folder is synced after that. The file therefore gets a new inode:
//   a hard link elsewhere and a program that holds the old file open keep seeing the old content.
// - A name that is a symbolic link stays a link: the file it leads to is written (its folder
//   gets the new file), the link itself is not replaced.
// - Only when no new file can be made beside it (a folder that is read-only while the file is
//   writable), the owner or permissions cannot be given to a new file, or the old one cannot be
//   replaced (open at another workplace on a share), the file is written in place, and only when
//   that can be done with one write that lies within one 4096-byte page and never shortens the
//   file: a value that became shorter gets blanks at the end of its line (INI readers trim them),
//   a longer one uses blanks that an earlier shorter value left, or else the file grows by one
//   write from the first changed byte to its new end. The kernel applies such a write whole or
//   not at all when the process is killed. Any other change (a shorter file, or bytes to write
//   across a page boundary) is refused in place: the write fails and the file stays as it was.
// The write functions return false when the file could not be written; the content is then
// unchanged (a full disk included).
//
// Files in Windows-1252 (as the ERP writes them) are read and written back in Windows-1252; valid
// UTF-8 files stay UTF-8; files in UTF-16 with a byte-order mark (either byte order) stay UTF-16
// with that mark. A new file is written in UTF-8.
// The steps of a write, in their order (for tests that stop a writer at each of them).
enum class IniWriteStep {
    Begin,          // the old content is read, nothing written yet
    TempCreated,    // the new file beside the old one exists, empty
    ChunkWritten,   // one more piece of the new content is in the new file
    TempSynced,     // the new file is complete and on disk
    Renamed,        // the new file carries the name
    FolderSynced,   // the rename is on disk
    InPlaceWritten, // the write in place is done
    InPlaceSynced   // ... and on disk
};
// Tests only: called after each step of every write (none in the program). The size of one piece
// can be set (0 restores the default of 1 MiB).
using IniWriteHook = void (*)(IniWriteStep step);
void SetIniWriteHook(IniWriteHook hook, qint64 chunkBytes = 0);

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
    // Reads the file, lets `change` edit its lines and writes it back (see above).
    bool update(const std::function<void(QStringList&)>& change);
    // The one write in place that turns old into the encoded lines (see above): false when refused;
    // bytes stays empty when nothing differs.
    static bool planInPlace(const QByteArray& old, const Parsed& format, const QStringList& oldLines,
                            QStringList lines, qint64* offset, QByteArray* bytes);
    static bool isSectionLine(QStringView line, QStringView* name);
    static bool splitKeyLine(QStringView line, QStringView* key, QStringView* value);
    // Line range of a section: its header line and the line after its body; header = -1 when missing.
    static void findSection(const QStringList& lines, const QString& section, int* header, int* end);
    // Sets one key in the lines of a file, as writeString describes.
    static void setKey(QStringList& lines, const QString& section, const QString& key, const QString& value);

    QString path_;
};
