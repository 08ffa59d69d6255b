// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/inifile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>

#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Windows-1252 characters 0x80..0x9F; 0 marks the five unassigned codes (kept as C1 controls).
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Trims, then strips one pair of matching double or single quotes; a lone quote or a mismatched
// pair like "a' stays, and the inside is not trimmed again.
QString unquote(QString v)
{
    v = v.trimmed();
    if (v.size() >= 2 &&
        ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
        v = v.mid(1, v.size() - 2);
    return v;
}
} // namespace

// Bytes 0x80..0x9F go through the table, the unassigned ones (0 there) to the C1 control of the
// same number; every other byte is the code point of its own number.
QChar IniFile::windows1252Char(unsigned char code)
{
    if (code >= 0x80 && code <= 0x9F && kCp1252High[code - 0x80] != 0)
        return QChar(kCp1252High[code - 0x80]);
    return QChar(static_cast<char16_t>(code));
}

// The inverse: ASCII and 0xA0..0xFF are their own code; a C1 control counts only where the table
// holds 0, so such bytes round-trip, else -1 because that byte stands for the table's character;
// any other character is looked up in the table.
int IniFile::windows1252Code(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    if (u >= 0x80 && u <= 0x9F) // unassigned codes travel as C1 controls
        return kCp1252High[u - 0x80] == 0 ? int(u) : -1;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u)
            return 0x80 + i;
    return -1;
}

QString IniFile::fromWindows1252(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (char ch : bytes)
        s.append(windows1252Char(static_cast<unsigned char>(ch)));
    return s;
}

// Lossy: a character outside Windows-1252, such as a Greek letter, is written as "?".
QByteArray IniFile::toWindows1252(const QString& text)
{
    QByteArray b;
    b.reserve(text.size());
    for (QChar c : text) {
        const int code = windows1252Code(c);
        b.append(code < 0 ? '?' : static_cast<char>(code));
    }
    return b;
}

namespace {

enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE };

// What tells whether a file changed since it was read.
struct Stamp
{
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds where the platform has them
    qint64 changed = 0;
    // Inode and device tell a file replaced by rename from the old one even with equal size and
    // times; both stay 0 off Unix.
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const Stamp&) const = default;
};

enum class FileState { Missing, Regular, Other };

// stat follows links, so a link reports its target: a link to a folder is Other, a broken link
// Missing.
FileState stampOf(const QString& path, Stamp* stamp)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileState::Missing;
    if (!S_ISREG(st.st_mode))
        return FileState::Other;
    stamp->size = st.st_size;
    stamp->modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp->inode = st.st_ino;
    stamp->device = st.st_dev;
    return FileState::Regular;
#else
    const QFileInfo fi(path);
    if (!fi.exists())
        return FileState::Missing;
    if (!fi.isFile())
        return FileState::Other;
    stamp->size = fi.size();
    stamp->modified = fi.lastModified().toMSecsSinceEpoch() * 1000000;
    stamp->changed = fi.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
    return FileState::Regular;
#endif
}

// A file whose time stamp lies this close before the moment it was read may change again within the
// same tick of a coarse file-system clock (FAT counts in two seconds) without its stamp showing it.
constexpr qint64 kRacyNanoseconds = qint64(2) * 1000000000;

qint64 nowNanoseconds()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

QString decodeWindows1252(QByteArrayView bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (char ch : bytes)
        s.append(IniFile::windows1252Char(static_cast<unsigned char>(ch)));
    return s;
}

} // namespace

// One decoded file: its text, how to write it back (encoding, mark, line break) and an index of
// section bodies as character ranges of text.
struct IniFile::Parsed
{
    struct Section
    {
        QString name;
        qsizetype begin = 0; // first character of the body
        qsizetype end = 0;   // first character of the next header line (or the end of the text)
    };

    QString text; // as read, without the byte-order mark
    Encoding encoding = Encoding::Utf8;
    bool bom = false;
    QString eol;
    QList<Section> sections;

    // The first section of that name, compared without case; reads never see a later section of
    // the same name.
    const Section* find(const QString& section) const
    {
        for (const Section& s : sections)
            if (QStringView(s.name).compare(section, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    }

    // Calls f(line) for each line of a section's body until f returns true.
    template <typename F> void forEachLine(const Section& s, F f) const
    {
        qsizetype pos = s.begin;
        while (pos < s.end) {
            qsizetype nl = text.indexOf(u'\n', pos);
            // A line ends at its "\n" or at s.end, the next header's start; a trailing "\r" stays
            // in the line, for the callers' trimming to remove.
            if (nl < 0 || nl > s.end)
                nl = s.end;
            if (f(QStringView(text).sliced(pos, nl - pos)))
                return;
            pos = nl + 1;
        }
    }

    // The lines without their line breaks (CR LF or LF).
    QStringList lines() const
    {
        QStringList r;
        qsizetype pos = 0;
        // A final break gives no empty last line, so encode, which adds eol after each line,
        // restores it: "a\nb\n" gives ["a", "b"] and back "a\nb\n"; a text without a final break
        // gains one when written.
        while (pos < text.size()) {
            const qsizetype nl = text.indexOf(u'\n', pos);
            if (nl < 0) {
                r << text.sliced(pos);
                break;
            }
            const qsizetype end = nl > pos && text[nl - 1] == u'\r' ? nl - 1 : nl;
            r << text.sliced(pos, end - pos);
            pos = nl + 1;
        }
        return r;
    }

    QByteArray encode(const QStringList& lines) const
    {
        QString t;
        qsizetype size = 0;
        for (const QString& l : lines)
            size += l.size() + eol.size();
        t.reserve(size);
        for (const QString& l : lines) {
            t += l;
            t += eol;
        }
        QByteArray data;
        switch (encoding) {
        case Encoding::Utf8:
            data = t.toUtf8();
            // A mark is written only if the file had one; a Windows1252 file keeps it too, since
            // bytes after a UTF-8 mark that fail UTF-8 are read as Windows-1252.
            if (bom)
                data.prepend("\xEF\xBB\xBF");
            break;
        case Encoding::Windows1252:
            data = toWindows1252(t);
            if (bom)
                data.prepend("\xEF\xBB\xBF");
            break;
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            const bool le = encoding == Encoding::Utf16LE;
            QStringEncoder enc(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                               QStringEncoder::Flag::Stateless);
            data = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
            data += QByteArray(enc.encode(t));
            break;
        }
        }
        return data;
    }

    static std::shared_ptr<Parsed> parse(QByteArrayView data)
    {
        auto p = std::make_shared<Parsed>();
        const auto decode = [](QStringDecoder::Encoding e, QByteArrayView bytes, bool* error) {
            // With ConvertInitialBom a second mark after the one stripped here stays in the text
            // as U+FEFF, so writing back keeps it.
            QStringDecoder dec(e, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            QString r = dec.decode(bytes);
            if (error)
                *error = dec.hasError();
            return r;
        };
        if (data.startsWith("\xFF\xFE")) {
            p->encoding = Encoding::Utf16LE;
            p->bom = true;
            p->text = decode(QStringDecoder::Utf16LE, data.sliced(2), nullptr);
        } else if (data.startsWith("\xFE\xFF")) {
            p->encoding = Encoding::Utf16BE;
            p->bom = true;
            p->text = decode(QStringDecoder::Utf16BE, data.sliced(2), nullptr);
        } else {
            if (data.startsWith("\xEF\xBB\xBF")) {
                p->bom = true;
                data = data.sliced(3);
            }
            bool error = false;
            p->text = decode(QStringDecoder::Utf8, data, &error);
            // One invalid UTF-8 sequence anywhere makes the whole file Windows-1252.
            if (error) {
                p->encoding = Encoding::Windows1252;
                p->text = decodeWindows1252(data);
            }
        }
#ifdef Q_OS_WIN
        p->eol = QStringLiteral("\r\n");
#else
        p->eol = QStringLiteral("\n");
#endif
        // One CR LF anywhere makes it CR LF; a file without any "\n" keeps the platform's break.
        if (p->text.contains(QStringLiteral("\r\n")))
            p->eol = QStringLiteral("\r\n");
        else if (p->text.contains(u'\n'))
            p->eol = QStringLiteral("\n");

        // Index the section headers once; reads then look only at their section's lines.
        const qsizetype n = p->text.size();
        qsizetype pos = 0;
        // Each header closes the previous section at its own start and opens one whose body starts
        // on the next line and runs, until another header, to the end; lines before the first
        // header belong to no section.
        while (pos < n) {
            const qsizetype nl = p->text.indexOf(u'\n', pos);
            const qsizetype lineEnd = nl < 0 ? n : nl;
            const qsizetype next = nl < 0 ? n : nl + 1;
            QStringView name;
            if (isSectionLine(QStringView(p->text).sliced(pos, lineEnd - pos), &name)) {
                if (!p->sections.isEmpty())
                    p->sections.last().end = pos;
                p->sections.append({name.toString(), next, n});
            }
            pos = next;
        }
        return p;
    }
};

namespace {
// The most recently read file. One entry is enough for the start-up, which reads many keys of one
// file at a time, and keeps no more than one large file in memory.
struct CacheEntry
{
    QString path;
    Stamp stamp;
    qint64 readAt = 0;
    std::shared_ptr<const IniFile::Parsed> parsed;
};

QMutex& cacheMutex()
{
    static QMutex m;
    return m;
}

CacheEntry& cache()
{
    static CacheEntry c;
    return c;
}

// Drops the entry of that path, so the next read parses the file anew even if its new stamp equals
// the old one.
void forget(const QString& absolutePath)
{
    QMutexLocker lock(&cacheMutex());
    if (cache().path == absolutePath)
        cache() = CacheEntry();
}
} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

std::shared_ptr<const IniFile::Parsed> IniFile::content() const
{
    // A missing, unreadable or non-regular file reads as an empty file: every lookup gives its
    // default.
    static const std::shared_ptr<const Parsed> empty = Parsed::parse({});
    const QString absolute = QFileInfo(path_).absoluteFilePath();
    // Taken before the stat and the read, so readAt is never later than the bytes it describes.
    const qint64 readAt = nowNanoseconds();
    Stamp stamp;
    if (stampOf(path_, &stamp) != FileState::Regular)
        return empty;
    {
        QMutexLocker lock(&cacheMutex());
        const CacheEntry& c = cache();
        // Reused only when the stamp is unchanged and the modification lay more than 2 s before
        // the cached read: a file modified at t and read at t + 1 s is parsed again on each call
        // until a read more than 2 s after t is cached, since a change in the same clock tick
        // could leave its stamp alone.
        if (c.parsed && c.path == absolute && c.stamp == stamp &&
            stamp.modified + kRacyNanoseconds < c.readAt)
            return c.parsed;
    }
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return empty;
    std::shared_ptr<const Parsed> parsed;
    {
        const QByteArray data = f.readAll();
        parsed = Parsed::parse(data);
    }
    QMutexLocker lock(&cacheMutex());
    // The stamp from before the read: a change while reading shows at the next read.
    cache() = CacheEntry{absolute, stamp, readAt, parsed};
    return parsed;
}

namespace {

// For tests: the hook sees each IniWriteStep, and g_chunkBytes sets how much writeAll writes per
// ChunkWritten step.
IniWriteHook g_writeHook = nullptr;
constexpr qint64 kDefaultChunk = qint64(1) << 20;
qint64 g_chunkBytes = kDefaultChunk;

[[maybe_unused]] void reached(IniWriteStep step)
{
    if (g_writeHook)
        g_writeHook(step);
}

// A write in place must lie within one page: the kernel stops a write that a kill interrupts only
// between pages, so such a write is applied whole or not at all.
constexpr qint64 kPageBytes = 4096;

#ifdef Q_OS_UNIX

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd)
    {
        close();
        fd_ = fd;
    }
    // Closes now; false (errno set) when the close reports an error (a share may report a failed
    // write only here).
    bool close()
    {
        if (fd_ < 0)
            return true;
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0;
    }

private:
    int fd_;
};

bool syncDescriptor(int fd)
{
    // File systems that cannot sync (EINVAL) have nothing more to write out.
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// The folder of a path, for the temporary file and the folder sync: "a/b" gives "a", "/b" gives
// "/", "b" gives ".".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Writes in pieces of g_chunkBytes so the hook sees each one; a short write goes on from where it
// stopped, EINTR retries, any other error returns false with errno set.
bool writeAll(int fd, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 piece = std::min(g_chunkBytes, qint64(data.size()) - done);
        qint64 at = 0;
        while (at < piece) {
            const ssize_t n = ::write(fd, data.constData() + done + at, size_t(piece - at));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            at += n;
        }
        done += piece;
        reached(IniWriteStep::ChunkWritten);
    }
    return true;
}

// NotBeside: no new file could take the old one's place and the caller may write in place; Failed:
// give up.
enum class Replaced { Done, Failed, NotBeside };

// Writes data into a new file beside target and gives it target's name. `old` is the old file's
// status (null when there is none: then a file that appeared meanwhile is not replaced).
Replaced replaceBeside(const QByteArray& target, const QByteArray& data, const struct stat* old)
{
    const QByteArray folder = folderOf(target);
    QByteArray base = target.mid(target.lastIndexOf('/') + 1);
    // Cut to 200 bytes so the temporary name stays within the 255-byte name limit of common file
    // systems.
    base.truncate(200);
    QByteArray temp;
    FileDescriptor fd;
    // Up to 100 random base-36 names; O_EXCL makes an existing name fail with EEXIST and another
    // is drawn, while any other error ends the attempts.
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        temp = folder + "/." + base + '.' +
               QByteArray::number(QRandomGenerator::global()->generate64() % 2176782336ULL, 36) + ".tmp";
        // Only the writer can read the new file until it has the old one's permissions.
        fd.reset(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666));
        if (fd.get() < 0 && errno != EEXIST)
            break;
    }
    // Without write permission in the folder, or on a read-only file system, an existing file
    // still gets the in-place try; a new one cannot.
    if (fd.get() < 0)
        return old && (errno == EACCES || errno == EPERM || errno == EROFS) ? Replaced::NotBeside
                                                                            : Replaced::Failed;
    reached(IniWriteStep::TempCreated);
    // Closes and removes the temporary file, keeping errno of the failure for the caller's checks.
    const auto give_up = [&](Replaced r) {
        const int e = errno;
        fd.close();
        ::unlink(temp.constData());
        errno = e;
        return r;
    };
    if (old) {
        struct stat now;
        if (::fstat(fd.get(), &now) != 0)
            return give_up(Replaced::Failed);
        if (now.st_uid != old->st_uid || now.st_gid != old->st_gid)
            (void)::fchown(fd.get(), old->st_uid, old->st_gid);
        (void)::fchmod(fd.get(), old->st_mode & 07777);
        // The ERP's file must keep who may read and write it; where a new file cannot get that,
        // the old one is written in place.
        if (::fstat(fd.get(), &now) != 0)
            return give_up(Replaced::Failed);
        if (now.st_uid != old->st_uid || now.st_gid != old->st_gid ||
            (now.st_mode & 07777) != (old->st_mode & 07777))
            return give_up(Replaced::NotBeside);
    }
    // The data reaches the disk before the rename, so the rename does not put unsynced data under
    // the target's name.
    if (!writeAll(fd.get(), data) || !syncDescriptor(fd.get()))
        return give_up(Replaced::Failed);
    reached(IniWriteStep::TempSynced);
    if (!fd.close())
        return give_up(Replaced::Failed);
    bool renamed = false;
    if (old) {
        renamed = ::rename(temp.constData(), target.constData()) == 0;
    } else {
#ifdef RENAME_NOREPLACE
        // Without an old file, RENAME_NOREPLACE keeps a file another program created meanwhile;
        // where the file system lacks it, lstat checks that the name is free, and only ENOENT lets
        // the rename go on, other lstat errors failing with their errno.
        renamed =
            ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0;
        if (!renamed && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
#endif
        {
            struct stat there;
            if (::lstat(target.constData(), &there) == 0)
                errno = EEXIST;
            else if (errno == ENOENT)
                renamed = ::rename(temp.constData(), target.constData()) == 0;
        }
    }
    if (!renamed) {
        // A file open at another workplace cannot be replaced on a share: then in place.
        const bool busy = errno == EBUSY || errno == EACCES || errno == EPERM || errno == ETXTBSY;
        return give_up(old && busy ? Replaced::NotBeside : Replaced::Failed);
    }
    reached(IniWriteStep::Renamed);
    // Syncing the folder writes the rename itself out; a folder that cannot be opened or synced
    // does not fail the write, the file is already in place.
    FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        (void)::fsync(dir.get());
    reached(IniWriteStep::FolderSynced);
    return Replaced::Done;
}

bool readAll(int fd, QByteArray* data)
{
    data->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        data->append(buffer, n);
    }
}

#endif

} // namespace

void SetIniWriteHook(IniWriteHook hook, qint64 chunkBytes)
{
    g_writeHook = hook;
    g_chunkBytes = chunkBytes > 0 ? chunkBytes : kDefaultChunk;
}

// Plans the one in-place write: the new file must be as long as the old one or longer, and the
// bytes that differ must lie within one 4096-byte page; trailing spaces are added or dropped to
// keep the size where the length changed. offset and bytes receive the write, bytes empty when
// nothing differs; false when no such write exists.
bool IniFile::planInPlace(const QByteArray& old, const Parsed& format, const QStringList& oldLines,
                          QStringList lines, qint64* offset, QByteArray* bytes)
{
    // Spaces are counted in code units: one is a byte in UTF-8 and Windows-1252, two in UTF-16, so
    // the byte difference is divided by unit.
    const qsizetype unit =
        format.encoding == Encoding::Utf16LE || format.encoding == Encoding::Utf16BE ? 2 : 1;
    QByteArray data = format.encode(lines);
    const qsizetype difference = data.size() - old.size();
    if (difference != 0 && difference % unit == 0) {
        // The changed lines, and the lines just before and after them, may take or give blanks at
        // their end; section headers keep theirs.
        qsizetype same = 0;
        // same: lines equal from the start; sameEnd: lines equal from the end, never overlapping
        // same.
        while (same < oldLines.size() && same < lines.size() && oldLines[same] == lines[same])
            ++same;
        qsizetype sameEnd = 0;
        while (sameEnd < oldLines.size() - same && sameEnd < lines.size() - same &&
               oldLines[oldLines.size() - 1 - sameEnd] == lines[lines.size() - 1 - sameEnd])
            ++sameEnd;
        QList<qsizetype> candidates;
        // Candidates: the changed lines from the last back to the first, then the line just before
        // them, then the one just after. "Key=abc" made "Key=abcd" (1 byte longer) above "X=1"
        // with three trailing spaces, the line before having none: one of those spaces goes and
        // the size holds.
        for (qsizetype i = lines.size() - sameEnd - 1; i >= same; --i)
            candidates << i;
        if (same > 0)
            candidates << same - 1;
        if (sameEnd > 0)
            candidates << lines.size() - sameEnd;
        QStringList adjusted = lines;
        qsizetype blanks = difference / unit;
        for (qsizetype i : std::as_const(candidates)) {
            if (blanks == 0)
                break;
            if (isSectionLine(adjusted[i], nullptr))
                continue;
            // A shorter result is padded at once on the first candidate that is no header:
            // "Key=abcd" made "Key=abc" gets one trailing space.
            if (blanks < 0) {
                adjusted[i] += QString(-blanks, u' ');
                blanks = 0;
                break;
            }
            qsizetype end = adjusted[i].size();
            while (end > 0 && blanks > 0 && adjusted[i][end - 1] == u' ') {
                --end;
                --blanks;
            }
            adjusted[i].truncate(end);
        }
        // Where the spaces do not suffice, the unpadded data stands; a longer one can still be
        // written from its first change to its end.
        if (blanks == 0)
            data = format.encode(adjusted);
    }
    // A shorter file would need a second step (cutting it): refused. A longer one is written from
    // the first change to its new end in one write.
    if (data.size() < old.size())
        return false;
    qsizetype first = 0;
    while (first < old.size() && data[first] == old[first])
        ++first;
    bytes->clear();
    *offset = first;
    // data is at least as long as old here, so a common prefix reaching its end means equal bytes:
    // nothing to write.
    if (first == data.size())
        return true;
    qsizetype last = data.size() - 1;
    // With equal sizes the common suffix is left out too; a longer file is written to its new end,
    // which extends it.
    if (data.size() == old.size())
        while (last > first && data[last] == old[last])
            --last;
    // first 4090 and last 4100 lie in pages 0 and 1: refused.
    if (first / kPageBytes != last / kPageBytes)
        return false;
    *bytes = data.mid(first, last - first + 1);
    return true;
}

bool IniFile::update(const std::function<void(QStringList&)>& change)
{
    // The cache is dropped first, so reads after this call see the file anew.
    forget(QFileInfo(path_).absoluteFilePath());
    // A symbolic link stays: the file it leads to is written.
    QString target = path_;
    const QFileInfo info(path_);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        // canonicalFilePath is empty for a broken link; the link's target path is then written,
        // which creates that file.
        target = canonical.isEmpty() ? info.symLinkTarget() : canonical;
        forget(QFileInfo(target).absoluteFilePath());
    }
    Stamp stamp;
    const FileState state = stampOf(target, &stamp);
    if (state == FileState::Other)
        return false;

#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(target);
    // A missing file is made from change applied to no lines, always as a new file renamed into
    // place; a file that appears meanwhile is not replaced and the write fails.
    if (state == FileState::Missing) {
        QStringList lines;
        change(lines);
        const QByteArray data = Parsed::parse({})->encode(lines);
        reached(IniWriteStep::Begin);
        return replaceBeside(name, data, nullptr) == Replaced::Done;
    }
    FileDescriptor fd(::open(name.constData(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat st;
    QByteArray old;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !readAll(fd.get(), &old))
        return false;
    // Closed before the rename: a Windows share refuses to replace a file that is open, also when
    // the writer itself holds it.
    fd.close();
    Parsed format; // encoding, byte-order mark and line break of the file, without its text
    // Parses old afresh on each call, so change runs on the same lines for each strategy; change
    // may run twice.
    const auto oldLinesOf = [&] {
        const std::shared_ptr<const Parsed> parsed = Parsed::parse(old);
        format.encoding = parsed->encoding;
        format.bom = parsed->bom;
        format.eol = parsed->eol;
        return parsed->lines();
    };
    QByteArray data;
    {
        // The lines are dropped once encoded (a large file's text would be held twice more).
        QStringList lines = oldLinesOf();
        change(lines);
        data = format.encode(lines);
    }
    if (data == old)
        return true;
    reached(IniWriteStep::Begin);
    // Replacing through a new file comes first; only NotBeside falls through to the in-place
    // write.
    switch (replaceBeside(name, data, &st)) {
    case Replaced::Done:
        return true;
    case Replaced::Failed:
        return false;
    case Replaced::NotBeside:
        break;
    }

    // In place: one write within one page, or nothing.
    qint64 offset = 0;
    QByteArray bytes;
    {
        const QStringList oldLines = oldLinesOf();
        QStringList lines = oldLines;
        change(lines);
        // Fails when spaces cannot keep a shorter file's size or the change spans two pages.
        if (!planInPlace(old, format, oldLines, lines, &offset, &bytes))
            return false;
    }
    if (bytes.isEmpty())
        return true;
    // The file as read, or nothing: a change by another program meanwhile is not written over.
    fd.reset(::open(name.constData(), O_RDWR | O_CLOEXEC));
    struct stat now;
    QByteArray again;
    if (fd.get() < 0 || ::fstat(fd.get(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev ||
        now.st_size != st.st_size || !readAll(fd.get(), &again) || again != old)
        return false;
    // The old bytes under the write, put back if the write or the sync fails.
    const QByteArray before = old.mid(offset, bytes.size());
    ssize_t n;
    do
        n = ::pwrite(fd.get(), bytes.constData(), size_t(bytes.size()), off_t(offset));
    while (n < 0 && errno == EINTR);
    if (n == bytes.size()) {
        reached(IniWriteStep::InPlaceWritten);
        if (syncDescriptor(fd.get())) {
            reached(IniWriteStep::InPlaceSynced);
            return true;
        }
        n = bytes.size();
    }
    // Nothing lost: what was written goes back.
    if (n > 0)
        (void)::pwrite(fd.get(), before.constData(), size_t(n), off_t(offset));
    return false;
#else
    QByteArray old;
    if (state == FileState::Regular) {
        QFile f(target);
        if (!f.open(QIODevice::ReadWrite))
            return false;
        old = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return false;
    }
    const std::shared_ptr<const Parsed> parsed = Parsed::parse(old);
    QStringList lines = parsed->lines();
    change(lines);
    const QByteArray data = parsed->encode(lines);
    if (state == FileState::Regular && data == old)
        return true;
    // Windows replaces the file as one step, keeping its attributes.
    QSaveFile out(target);
    // The direct-write fallback stays off: a folder where no temporary file can be made fails the
    // commit rather than having the file written directly.
    out.setDirectWriteFallback(false);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
#endif
}

// A line whose trimmed text starts with "[" and holds a "]": "  [ Options ] x" gives the name
// "Options", and text after "]" is ignored.
bool IniFile::isSectionLine(QStringView line, QStringView* name)
{
    const QStringView t = line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return false;
    if (name)
        *name = t.sliced(1, close - 1).trimmed();
    return true;
}

// Blank lines, ";" comments and lines without "=" or starting with it hold no key; "Key = a=b"
// gives the key "Key" and the value " a=b", split at the first "=" with its leading space kept.
bool IniFile::splitKeyLine(QStringView line, QStringView* key, QStringView* value)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
        return false;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return false;
    *key = t.first(eq).trimmed();
    if (value)
        *value = t.sliced(eq + 1);
    return true;
}

// Works on the lines being changed, not the cached index: header is the first matching header
// line, end the next header after it or the line count, both -1 when the section is absent.
void IniFile::findSection(const QStringList& lines, const QString& section, int* header, int* end)
{
    *header = -1;
    *end = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QStringView name;
        if (!isSectionLine(lines[i], &name))
            continue;
        if (*header >= 0) {
            *end = i;
            return;
        }
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            *header = i;
    }
    if (*header >= 0)
        *end = int(lines.size());
}

// The first matching key of the first section of that name wins, its value unquoted; a key with an
// empty value gives "", not def.
QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const std::shared_ptr<const Parsed> c = content();
    const Parsed::Section* s = c->find(section);
    if (!s)
        return def;
    QString result = def;
    c->forEachLine(*s, [&](QStringView line) {
        QStringView k, v;
        if (splitKeyLine(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            result = unquote(v.toString());
            return true;
        }
        return false;
    });
    return result;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    // Decimal first, then hexadecimal after "$" or "0x": "$1F" and "0x1f" both give 31.
    const QString v = readString(section, key).trimmed();
    bool ok = false;
    int n = v.toInt(&ok);
    if (!ok && v.startsWith(u'$'))
        n = v.mid(1).toInt(&ok, 16);
    if (!ok && v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        n = v.mid(2).toInt(&ok, 16);
    return ok ? n : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const
{
    const QString v = readString(section, key).trimmed();
    bool ok = false;
    double d = QLocale().toDouble(v, &ok);
    if (!ok)
        d = QLocale::c().toDouble(v, &ok);
    return ok ? d : def;
}

void IniFile::setKey(QStringList& lines, const QString& section, const QString& key, const QString& value)
{
    int header, end;
    findSection(lines, section, &header, &end);
    // A missing section goes at the end, after one blank line unless the file's last line is
    // already blank.
    if (header < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << u'[' + section + u']' << key + u'=' + value;
        return;
    }
    // A new key goes after the section's last key line, so blank lines and comments at its end
    // stay below it.
    int lastKey = header;
    for (int i = header + 1; i < end; ++i) {
        QStringView k;
        if (!splitKeyLine(lines[i], &k, nullptr))
            continue;
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            // Only the first line of that key changes; it keeps the key's spelling but loses its
            // indentation and the spaces around "=".
            lines[i] = k.toString() + u'=' + value;
            return;
        }
        lastKey = i;
    }
    lines.insert(lastKey + 1, key + u'=' + value);
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    return update([&](QStringList& lines) { setKey(lines, section, key, value); });
}

bool IniFile::writeStrings(const QString& section, const QList<QPair<QString, QString>>& values)
{
    return update([&](QStringList& lines) {
        for (const auto& kv : values)
            setKey(lines, section, kv.first, kv.second);
    });
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeFloat(const QString& section, const QString& key, double value)
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // The locale's decimal mark, no group separators, up to 15 significant digits, which readFloat
    // reads back in the same locale.
    return writeString(section, key, loc.toString(value, 'g', 15));
}

bool IniFile::sectionExists(const QString& section) const
{
    return content()->find(section) != nullptr;
}

QList<QPair<QString, QString>> IniFile::readSection(const QString& section) const
{
    QList<QPair<QString, QString>> r;
    const std::shared_ptr<const Parsed> c = content();
    const Parsed::Section* s = c->find(section);
    if (!s)
        return r;
    c->forEachLine(*s, [&](QStringView line) {
        QStringView k, v;
        if (splitKeyLine(line, &k, &v))
            r << qMakePair(k.toString(), unquote(v.toString()));
        return false;
    });
    return r;
}

// Replaces the section's body with exactly these pairs, written as given and not quoted; a missing
// section is appended.
bool IniFile::writeSection(const QString& section, const QList<QPair<QString, QString>>& values)
{
    QStringList body;
    for (const auto& kv : values)
        body << kv.first + u'=' + kv.second;
    return update([&](QStringList& lines) {
        int header, end;
        findSection(lines, section, &header, &end);
        if (header < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QString();
            lines << u'[' + section + u']';
            lines += body;
            return;
        }
        // Keep blank lines that separate this section from the next one.
        int bodyEnd = end;
        while (bodyEnd > header + 1 && lines[bodyEnd - 1].trimmed().isEmpty())
            --bodyEnd;
        lines.erase(lines.begin() + header + 1, lines.begin() + bodyEnd);
        for (int i = 0; i < body.size(); ++i)
            lines.insert(header + 1 + i, body[i]);
    });
}

bool IniFile::eraseSection(const QString& section)
{
    if (!sectionExists(section))
        return true;
    return update([&](QStringList& lines) {
        int header, end;
        findSection(lines, section, &header, &end);
        // The header and every line up to the next header go, blank lines and comments included.
        if (header >= 0)
            lines.erase(lines.begin() + header, lines.begin() + end);
    });
}
