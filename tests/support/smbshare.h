// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The test suite's SMB share (Samba on loopback, mounted through smbnetfs; started by the CTest
// fixture, see tests/smbshare_fixture.cmake). Each test works in a folder of its own on the share:
// serverPath() is where the server keeps it (to lay out files without going through the share),
// mountedPath() is the same folder as this workstation sees it through the mount.
class SmbShare
{
public:
    // Empty when the share can be used; else the one line a test skips with ("keine SMB-Freigabe:
    // not root", "…: KV_SMB_MOUNTED not set (run through ctest)").
    static QString unavailableReason();

    // A fresh folder on the share for one test (the name holds the test's name and a counter).
    explicit SmbShare(const QString& testName);
    ~SmbShare();
    SmbShare(const SmbShare&) = delete;
    SmbShare& operator=(const SmbShare&) = delete;

    QString serverPath(const QString& relative = QString()) const;
    QString mountedPath(const QString& relative = QString()) const;
    // The mounted folder with a trailing "/" (a path pair's local side).
    QString mountedFolder() const { return mountedPath() + u'/'; }

    // Writes a file on the server's side (folders created); false when it cannot.
    bool putFile(const QString& relative, const QByteArray& content = "x") const;

    // Stops the server: every call through the mount then fails (EIO), the mount stays.
    static bool stopServer();
    // Starts it again and waits until the mount answers (at most 20 s).
    static bool startServer();

private:
    QString folder_;
};

// Skips the current test with one line when the share cannot be used.
#define KV_REQUIRE_SMB()                                                                                     \
    do {                                                                                                     \
        const QString kvSmbWhy = SmbShare::unavailableReason();                                              \
        if (!kvSmbWhy.isEmpty())                                                                             \
            QSKIP(qPrintable(kvSmbWhy));                                                                     \
    } while (false)
