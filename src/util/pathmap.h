// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Path mapping between the folders the ERP's workplaces store and the folders of this workstation.
//
// Windows workplaces store a link's folder by a mapped drive ("K:\Zeichnungen\") or a UNC path
// ("\\srv\dok\Zeichnungen\"); here the same share is mounted somewhere else ("/mnt/k/"). A pair
// "stored prefix = local folder" turns one into the other:
//
// - stored -> local: the longest stored prefix that begins the path wins; a drive-letter or UNC
//   prefix matches without regard to case (and with "\" and "/" alike); in the rest of the path "\"
//   becomes "/". A path no pair matches stays as it is.
// - local -> stored: a path under a mapped local folder (the longest one wins) gets the pair's stored
//   prefix, and the rest gets Windows separators when the prefix is a Windows one. A path outside
//   every mapped folder stays as it is.
//
// With no pairs both directions are the identity.
//
// Pairs come from two places: the workstation's file (an administrator sets it,
// SystemPathMapFile(), section "Pfadzuordnung") and the user's settings file (section
// "KvDokManPfade"); both hold lines "<stored prefix>=<local folder>". A user's pair for a stored
// prefix that the workstation's file names as well overrides it; the others add to it.

struct PathPair
{
    QString stored; // as given, with a trailing separator
    QString local;  // with a trailing "/"
    bool operator==(const PathPair&) const = default;
};

class PathMap
{
public:
    PathMap() = default;

    // Adds a pair, or replaces the local folder of a pair with the same stored prefix. Returns false
    // (and adds nothing) for an empty side or a local folder that is not absolute.
    bool add(const QString& stored, const QString& local);
    // Parses "STORED=LOCAL" (splitPairText) and adds the pair. False, with *problem (German) when
    // asked, for a text that is no pair or that can be read in more than one way.
    bool addPairText(const QString& pairText, QString* problem = nullptr);
    // Splits "STORED=LOCAL". A stored prefix may hold "=": the text splits at the one "=" after which
    // an absolute local folder follows ("K:\a=b\=/mnt/ab/" is "K:\a=b\" and "/mnt/ab/"). When
    // more than one "=" could be meant ("/x=/y=/z"), the text is refused as ambiguous; the form
    // '"STORED"=LOCAL' (the stored prefix in double quotes, which no Windows path holds) is never
    // ambiguous. False with *problem (German) when asked.
    static bool splitPairText(const QString& pairText, QString* stored, QString* local,
                              QString* problem = nullptr);
    const QList<PathPair>& pairs() const { return pairs_; }
    bool isEmpty() const { return pairs_.isEmpty(); }

    // The local form of a stored path (folder or full name).
    QString toLocal(const QString& stored) const;
    // The stored form of a local path; unchanged when it lies outside every mapped folder.
    QString toStored(const QString& local) const;
    // The index of the pair whose stored prefix maps the path (-1 for none).
    int pairForStored(const QString& stored) const;
    // The index of the pair whose local folder holds the path (-1 for none).
    int pairForLocal(const QString& local) const;
    // True when the local path lies under a mapped local folder (or is one).
    bool isUnderMappedFolder(const QString& local) const { return pairForLocal(local) >= 0; }
    // A Windows path (drive letter or UNC) that no pair maps; prefix gets its drive ("Q:\", upper
    // case) or its server and share ("\\srv\dok\", lower case).
    bool isUnmappedWindowsPath(const QString& stored, QString* prefix = nullptr) const;

    // Every stored form that maps to the local path: the path itself and, for each pair whose local
    // folder holds it, the pair's stored form (with "\" separators and with "/" ones). For lookups of
    // the links of a local file.
    QStringList storedFormsOf(const QString& local) const;

    // The pairs of the workstation's file, overridden and added to by the user's settings file.
    // Either file may be missing (or empty, to leave it out).
    static PathMap load(const QString& systemFile, const QString& userSettingsFile);
    // Writes the user's pairs into the user's settings file (section "KvDokManPfade", rewritten
    // whole). The other sections stay as they were.
    static bool saveUserPairs(const QString& userSettingsFile, const QList<PathPair>& pairs);
    // The user's own pairs, as the settings file holds them.
    static QList<PathPair> loadUserPairs(const QString& userSettingsFile);
    static QList<PathPair> loadSystemPairs(const QString& systemFile);

private:
    QList<PathPair> pairs_;
};

// The workstation's mapping file: "/etc/kvdokman/pfadzuordnung.ini" (on Windows: beside the program
// file). The environment variable KVDOKMAN_PATHMAP_FILE names another file.
QString SystemPathMapFile();
extern const QString kPathMapSystemSection; // "Pfadzuordnung"
extern const QString kPathMapUserSection;   // "KvDokManPfade"

// True for a drive-letter path ("K:\..." or "K:/...") or a UNC path ("\\srv\...").
bool IsWindowsPath(const QString& path);
// The normalised stored prefix: a trailing "\" added to a Windows prefix without separator at its
// end ("K:" -> "K:\"), "/" to another one.
QString NormalizedStoredPrefix(const QString& stored);
// The local folder with exactly one trailing "/".
QString NormalizedLocalFolder(const QString& local);

// The mapping of this run (empty until set). The windows read links through it; the main window
// sets it after the login, the command-line report from its arguments.
const PathMap& CurrentPathMap();
void SetCurrentPathMap(const PathMap& map);

// Writing a link: the folder to store for a folder of this workstation (its stored form when it lies
// under a mapped folder, else the folder as it is). file names are never changed.
QString StoredFolderOf(const QString& localFolder);
// The stored form of a full local path (folder and file name).
QString StoredFormOf(const QString& localPath);
// The notice for a link to a file outside every mapped folder, given once per run: returns the
// German text the first time a local path outside every mapped folder is written (while any pair
// is set; with no pairs there is nothing to tell), an empty text otherwise. The caller shows it as
// an information.
QString OutsideMappedFoldersNotice(const QString& localPath);
// Shows that notice (an information box) when OutsideMappedFoldersNotice gives one.
void TellIfOutsideMappedFolders(const QString& localPath);
// Forgets that the notice was given (for tests and a changed mapping).
void ResetOutsideMappedFoldersNotice();
