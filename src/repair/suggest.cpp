// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/suggest.h"

#include "db/literals.h"
#include "db/query.h"
#include "db/queryops.h"
#include "linkrows/linkwrite.h"
#include "session/appcontext.h"
#include "util/fsengine.h"
#include "util/helpers.h"
#include "util/messages.h"
#include "util/sharecheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Names as the file system holds them (QFile::encodeName), so that the walk compares them without
// decoding each one.
using NativeString = std::string;
using NativeChar = char;
using NativeView = std::string_view;

NativeString toNative(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

QString fromNative(NativeView v)
{
    return QFile::decodeName(QByteArray(v.data(), qsizetype(v.size())));
}

bool isAscii(NativeView name)
{
    for (NativeChar c : name)
        if (static_cast<std::make_unsigned_t<NativeChar>>(c) >= 0x80)
            return false;
    return true;
}

// The key under which names that differ in letter case only meet: ASCII names are lower-cased in
// the buffer without allocating; others are brought to one Unicode form first (NFC: a Mac client
// writes "ä" as "a" and a combining diaeresis, Windows as one character) and then case-folded
// (German umlauts, "ß").
void foldInto(NativeView name, NativeString& buffer)
{
    if (isAscii(name)) {
        buffer.assign(name);
        for (NativeChar& c : buffer)
            if (c >= 'A' && c <= 'Z')
                c = NativeChar(c - 'A' + 'a');
        return;
    }
    buffer = toNative(fromNative(name).normalized(QString::NormalizationForm_C).toCaseFolded());
}

// The same name, letter case included, in either Unicode form.
bool sameName(NativeView wanted, NativeView name)
{
    if (wanted == name)
        return true;
    if (isAscii(wanted) && isAscii(name))
        return false;
    return fromNative(wanted).normalized(QString::NormalizationForm_C) ==
           fromNative(name).normalized(QString::NormalizationForm_C);
}

// True when the path (a symbolic link) leads to a regular file.
bool isRegularFileBehind(const QByteArray& path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
#else
    Q_UNUSED(path)
    return false;
#endif
}

struct Hit
{
    QString path;
    bool caseDiffers;
};

struct LinkHits
{
    std::vector<Hit> exact;
    std::vector<Hit> otherCase;
    int moreExact = 0;
    int moreOtherCase = 0;
};

constexpr int kNamedUnreadable = 5;
// Times of last change closer than this count as the same (FAT and some shares keep 2 seconds).
constexpr qint64 kSameTimeMs = 2000;

void narrow(QList<SuggestionCandidate>& list, const std::function<bool(const SuggestionCandidate&)>& keep)
{
    if (list.size() < 2)
        return;
    QList<SuggestionCandidate> kept;
    for (const SuggestionCandidate& c : std::as_const(list))
        if (keep(c))
            kept.append(c);
    if (!kept.isEmpty())
        list = kept;
}

} // namespace

QString WantedFileName(const QString& storedFileName)
{
    QString name = storedFileName;
    const qsizetype separator = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (separator >= 0)
        name = name.mid(separator + 1);
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1).unicode() <= 32)
        --end;
    name.truncate(end);
    return name;
}

QStringList SuggestionRoots(const QStringList& folders)
{
    QStringList cleaned;
    for (const QString& f : folders) {
        if (f.trimmed().isEmpty())
            continue;
        const QFileInfo info(f);
        if (!info.isDir())
            continue;
        QString path = QDir::cleanPath(info.absoluteFilePath());
        if (!cleaned.contains(path))
            cleaned << path;
    }
    // A folder inside another given one is walked with it.
    QStringList roots;
    for (const QString& f : std::as_const(cleaned)) {
        bool inside = false;
        for (const QString& other : std::as_const(cleaned)) {
            const QString prefix = other.endsWith(u'/') ? other : other + u'/';
            if (other != f && f.startsWith(prefix))
                inside = true;
        }
        if (!inside)
            roots << f;
    }
    return roots;
}

QStringList MappedSuggestionRoots(const PathMap& map)
{
    QStringList folders;
    for (const PathPair& pair : map.pairs())
        folders << pair.local;
    return SuggestionRoots(folders);
}

SuggestionResult FindSuggestions(const QList<MissingLink>& links, const QStringList& roots,
                                 SuggestionProgress* progress, int maxCandidates)
{
    SuggestionResult result;
    result.links.resize(links.size());

    // The wanted names, by their case-folded key; the views point into `keys`, which never grows
    // beyond its reserved size.
    std::vector<NativeString> wanted(size_t(links.size()));
    std::vector<NativeString> keys;
    keys.reserve(size_t(links.size()));
    std::unordered_map<NativeView, std::vector<int>> byKey;
    NativeString buffer;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString name = WantedFileName(links[i].fileName);
        if (name.isEmpty())
            continue;
        wanted[size_t(i)] = toNative(name);
        foldInto(wanted[size_t(i)], buffer);
        auto it = byKey.find(NativeView(buffer));
        if (it == byKey.end()) {
            keys.push_back(buffer);
            it = byKey.emplace(NativeView(keys.back()), std::vector<int>{}).first;
        }
        it->second.push_back(int(i));
    }

    std::vector<LinkHits> hits(size_t(links.size()));
    auto cancelled = [&] { return progress && progress->cancel.load(std::memory_order_relaxed); };

    // Several folders are read at once (FsEngine::walk): on a share every listing is a round trip,
    // and the walk is as slow as the round trips it waits for one after the other. The lookup of the
    // wanted names is read-only; hits and the names of unreadable folders are shared under the lock.
    std::mutex lock;
    std::atomic<qint64> files{0};
    std::atomic<qint64> folders{0};
    auto unreadable = [&](const QByteArray& folder) {
        const std::lock_guard<std::mutex> guard(lock);
        if (result.unreadableCount++ < kNamedUnreadable)
            result.unreadable << QFile::decodeName(folder);
    };
    auto found = [&](NativeView path, NativeView name, NativeString& folded) {
        if (progress)
            progress->files.fetch_add(1, std::memory_order_relaxed);
        files.fetch_add(1, std::memory_order_relaxed);
        foldInto(name, folded);
        const auto it = byKey.find(NativeView(folded));
        if (it == byKey.end())
            return;
        const std::lock_guard<std::mutex> guard(lock);
        for (int i : it->second) {
            LinkHits& h = hits[size_t(i)];
            const bool exact = sameName(NativeView(wanted[size_t(i)]), name);
            std::vector<Hit>& list = exact ? h.exact : h.otherCase;
            if (int(list.size()) >= maxCandidates) {
                ++(exact ? h.moreExact : h.moreOtherCase);
                continue;
            }
            list.push_back({fromNative(path), !exact});
        }
    };
    auto readFolder = [&](const QByteArray& folder, std::vector<QByteArray>& subfolders) {
        if (progress)
            progress->folders.fetch_add(1, std::memory_order_relaxed);
        folders.fetch_add(1, std::memory_order_relaxed);
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        QByteArray path;
        NativeString folded;
        const int error = ListFolder(
            folder,
            [&](QByteArrayView name, EntryKind kind) {
                if (cancelled())
                    return false;
                path = prefix + name;
                const NativeView pathView(path.constData(), size_t(path.size()));
                const NativeView nameView(name.data(), size_t(name.size()));
                if (kind == EntryKind::Symlink) {
                    // A linked file counts; a linked folder is not entered (it may lead in a circle
                    // or out of the folders searched).
                    if (isRegularFileBehind(path))
                        found(pathView, nameView, folded);
                } else if (kind == EntryKind::Folder) {
                    subfolders.push_back(path);
                } else if (kind == EntryKind::File) {
                    found(pathView, nameView, folded);
                }
                return true;
            },
            true);
        // A folder the user may not open is passed over without a word; any other error names it.
        if (error != 0 && error != EACCES)
            unreadable(folder);
    };

    const std::atomic<bool>* cancel = progress ? &progress->cancel : nullptr;
    std::optional<FsEngine> engine;
    if (!byKey.empty()) {
        engine.emplace(FsEngine::kFolderWalk, FsEngine::Priority::Background);
        // Each folder once, also when one given folder lies inside another.
        std::vector<QByteArray> walked;
        for (const QString& root : SuggestionRoots(roots))
            walked.push_back(QFile::encodeName(root));
        engine->walk(walked, readFolder, cancel);
    }
    result.files = files;
    result.folders = folders;
    result.cancelled = cancelled();

    // The candidates with their size and time of last change (tested side by side, as the folders
    // were read), then narrowed by what the link knows.
    std::vector<std::pair<int, const Hit*>> tests;
    for (qsizetype i = 0; i < links.size(); ++i) {
        LinkHits& h = hits[size_t(i)];
        const bool exact = !h.exact.empty();
        result.links[i].more = exact ? h.moreExact : h.moreOtherCase;
        for (const Hit& hit : exact ? h.exact : h.otherCase)
            tests.emplace_back(int(i), &hit);
    }
    std::vector<SuggestionCandidate> tested(tests.size());
    if (!result.cancelled && !tests.empty())
        engine->run(
            qsizetype(tests.size()),
            [&](qsizetype k) {
                SuggestionCandidate& c = tested[size_t(k)];
                c.path = tests[size_t(k)].second->path;
                c.caseDiffers = tests[size_t(k)].second->caseDiffers;
                const QFileInfo info(c.path);
                c.size = info.size();
                c.modified = info.lastModified();
            },
            cancel);
    result.cancelled = cancelled();
    for (size_t k = 0; k < tests.size() && !result.cancelled; ++k)
        result.links[tests[k].first].candidates.append(std::move(tested[k]));
    for (qsizetype i = 0; i < links.size() && !result.cancelled; ++i) {
        LinkSuggestions& s = result.links[i];
        std::sort(s.candidates.begin(), s.candidates.end(),
                  [](const SuggestionCandidate& a, const SuggestionCandidate& b) { return a.path < b.path; });
        const MissingLink& link = links[i];
        if (link.size >= 0)
            narrow(s.candidates, [&](const SuggestionCandidate& c) { return c.size == link.size; });
        if (link.modified.isValid())
            narrow(s.candidates, [&](const SuggestionCandidate& c) {
                return c.modified.isValid() && qAbs(c.modified.msecsTo(link.modified)) < kSameTimeMs;
            });
    }
    if (result.cancelled)
        for (LinkSuggestions& s : result.links)
            s = {};
    return result;
}

SuggestionSearch::SuggestionSearch(QObject* parent) : QObject(parent) {}

SuggestionSearch::~SuggestionSearch()
{
    if (thread_) {
        progress_->cancel = true;
        thread_->wait();
        delete thread_;
    }
}

bool SuggestionSearch::start(const QList<MissingLink>& links, const QStringList& roots)
{
    if (thread_)
        return false;
    progress_ = std::make_shared<SuggestionProgress>();
    pending_ = std::make_shared<SuggestionResult>();
    auto progress = progress_;
    auto pending = pending_;
    thread_ = QThread::create([progress, pending, links, roots] {
        LowerThreadPriority();
        *pending = FindSuggestions(links, roots, progress.get());
    });
    connect(thread_, &QThread::finished, this, &SuggestionSearch::threadDone, Qt::QueuedConnection);
    thread_->start(QThread::LowPriority);
    return true;
}

void SuggestionSearch::cancel()
{
    if (progress_)
        progress_->cancel = true;
}

bool SuggestionSearch::isRunning() const
{
    return thread_ != nullptr;
}

void SuggestionSearch::threadDone()
{
    if (!thread_)
        return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    result_ = std::move(*pending_);
    pending_.reset();
    emit finished();
}

namespace {

QString keyOf(const QString& artnr, int lfdnr)
{
    return artnr + u'\x1f' + QString::number(lfdnr);
}

// Rows are read by their keys, this many in one statement.
constexpr int kKeysPerStatement = 200;

QString keyCondition(const QString& artnr, int lfdnr)
{
    return LinkCondition(ArticleRowKey(artnr, lfdnr));
}

} // namespace

QList<MissingLink> ListedMissingLinks(AppContext& ctx, const ReportScanResult& scan, const PathMap& map)
{
    const QString marker = QStringLiteral("#VerknNeu");
    QList<QPair<QString, int>> keys;
    QSet<QString> wanted;
    for (const QString& anchor : scan.anchors) {
        QString artnr;
        int lfdnr = 0;
        if (!anchor.startsWith(marker) || !DecodeLinkTarget(anchor, marker, &artnr, &lfdnr))
            continue;
        keys.append({artnr, lfdnr});
        wanted.insert(keyOf(artnr, lfdnr));
    }
    std::sort(keys.begin(), keys.end());

    QList<MissingLink> links;
    Query q(QStringLiteral("qryVorschlaege"), nullptr, ctx.connectionName);
    q.setForwardOnly(true);
    for (qsizetype from = 0; from < keys.size(); from += kKeysPerStatement) {
        QStringList lines{QStringLiteral("select ARTNR,LFDNR,PFADNAME,DATEINAME FROM ~MARTBILD where")};
        const qsizetype to = qMin(keys.size(), from + kKeysPerStatement);
        for (qsizetype i = from; i < to; ++i)
            lines << (i == from ? QString() : QStringLiteral("or ")) + u'(' +
                         keyCondition(keys[i].first, keys[i].second) + u')';
        lines << QStringLiteral("ORDER BY ARTNR,LFDNR");
        try {
            OpenSql(q, lines);
        } catch (...) {
            CloseQuery(q);
            throw;
        }
        while (!q.eof()) {
            MissingLink link;
            link.artnr = q.value(0).toString();
            link.lfdnr = q.value(1).toInt();
            const QVariant folder = q.value(2);
            const QVariant name = q.value(3);
            link.folder = folder.toString();
            link.fileName = name.toString();
            link.folderIsNull = folder.isNull();
            link.fileNameIsNull = name.isNull();
            q.next();
            // The database may compare keys without regard to case: only the listed key counts.
            if (!wanted.contains(keyOf(link.artnr, link.lfdnr)))
                continue;
            // Mended meanwhile (here or at another workplace): nothing to suggest.
            if (IsRegularFile(map.toLocal(TrimBlanksAndControls(link.folder + link.fileName))))
                continue;
            links.append(link);
        }
        CloseQuery(q);
    }
    return links;
}

bool ApplySuggestion(AppContext& ctx, const MissingLink& link, const QString& file)
{
    const QString unchanged = QStringLiteral("\r\n\r\nEs wurde nichts geändert.");
    if (!IsRegularFile(file)) {
        msg().warning(QStringLiteral("Die vorgeschlagene Datei gibt es nicht mehr:\r\n") + file + unchanged);
        return false;
    }
    QString folder;
    QString fileName;
    SplitFilePath(StoredFormOf(file), &folder, &fileName);
    if (!CheckLinkLengths(LinkTable::Article, folder, fileName))
        return false;

    // The row must still hold exactly the values it was listed with; the database may compare
    // without regard to case and trailing blanks, so they are compared here first, and the
    // statement's own condition guards the moment between.
    {
        Query q(QStringLiteral("qryVorschlagPruefen"), nullptr, ctx.connectionName);
        q.setForwardOnly(true);
        try {
            OpenSql(q, {QStringLiteral("select PFADNAME,DATEINAME FROM ~MARTBILD where ") +
                        keyCondition(link.artnr, link.lfdnr)});
        } catch (...) {
            CloseQuery(q);
            throw;
        }
        bool same = false;
        while (!q.eof() && !same) {
            const QVariant f = q.value(0);
            const QVariant n = q.value(1);
            same = f.isNull() == link.folderIsNull && f.toString() == link.folder &&
                   n.isNull() == link.fileNameIsNull && n.toString() == link.fileName;
            q.next();
        }
        CloseQuery(q);
        if (!same) {
            ReportLinkGone();
            return false;
        }
    }

    if (!ctx.qryExec)
        throw std::logic_error("general query missing: qryExec");
    const bool reached =
        WriteLinkRow(*ctx.qryExec,
                     {LinkTable::Article,
                      ArticleRowKey(link.artnr, link.lfdnr),
                      {LinkColumn::read(QStringLiteral("PFADNAME"), link.folder, link.folderIsNull),
                       LinkColumn::read(QStringLiteral("DATEINAME"), link.fileName, link.fileNameIsNull)},
                      {LinkColumn::exact(QStringLiteral("DATEINAME"), fileName),
                       LinkColumn::exact(QStringLiteral("PFADNAME"), folder)}}) != 0;
    if (!reached) {
        ReportLinkGone();
        return false;
    }
    TellIfOutsideMappedFolders(file);
    return true;
}
