// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// A faultfs mount for a test (tools/faultfs/): a folder seen under a mount point, answering chosen
// errors for chosen names. The rules of the command line hold for the mount's life; those of its
// control file (setFaults) can change at any moment, so that a test can let "the server" fail in
// the middle of an action. The mount goes with the object in every path (fusermount3 -u), and with
// the test process if it dies (faultfs watches it).
class FaultFs
{
public:
    // rules: "EIO=/Rechnungen/*" and the like (see faultfs.c).
    FaultFs(const QString& source, const QString& mountPoint, const QStringList& rules = {});
    ~FaultFs();
    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;

    bool isMounted() const { return mounted_; }
    // One line on why there is no mount (no faultfs built, no /dev/fuse, the mount refused).
    QString skipReason() const { return skipReason_; }
    QString mountPoint() const { return mountPoint_; }

    // Replaces the rules of the control file: lines "ERROR PATTERN" ("EIO *": every request
    // fails). An empty text clears them.
    bool setFaults(const QString& lines);
    // The requests that reached the file system since the mount or clearLog(): "getattr /a.pdf".
    QStringList log() const;
    void clearLog();
    // Unmounts now (the destructor does nothing more).
    void unmount();

private:
    QString mountPoint_;
    QString control_;
    QString logFile_;
    QString skipReason_;
    bool mounted_ = false;
};

// Skips the test with one line when the faultfs mount is not there.
#define FAULTFS_OR_SKIP(fs)                                                                                  \
    do {                                                                                                     \
        if (!(fs).isMounted())                                                                               \
            QSKIP(qPrintable((fs).skipReason()));                                                            \
    } while (false)
