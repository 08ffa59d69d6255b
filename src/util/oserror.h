// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <system_error>

class QFileDevice;

// The operating system's errors in German, for every message that names why a file operation
// failed. The C library and Qt describe an error in English ("Device or resource busy"); the user
// reads "Die Datei ist an einem anderen Arbeitsplatz oder in einem anderen Programm geöffnet oder
// gesperrt". The common errors of local disks and of network shares have their own text; any other
// says "Systemfehler <n>" with the system's own description.
//
// File operations that report why they failed (errno, 0 on success) live here too, so that a
// rename or delete on a share can say that the file is open elsewhere instead of saying nothing.

// German text for an errno value (without a full stop at the end).
QString OsErrorText(int errnum);
// German text for a std::filesystem error (errno values on POSIX, Windows codes otherwise).
QString OsErrorText(const std::error_code& error);
// German text for the error a QFile, QSaveFile or other file device reports. Qt gives only its
// English text; the errno behind it is recovered from that text. A text that names no known errno
// (Qt's own, such as "Unknown error") comes back as it is.
QString FileErrorText(const QFileDevice& file);
QString FileErrorText(const QString& qtErrorString);

// Renames a file; 0 on success, the errno otherwise. Never replaces another file (EEXIST when the
// new name is taken). A new name that differs in letter case only, in a folder that sees both
// names as one file (a Windows share), renames the file to that spelling.
int RenameFileNoReplace(const QString& from, const QString& to);
// Deletes a file; 0 on success, the errno otherwise.
int RemoveFile(const QString& path);
