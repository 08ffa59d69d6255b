// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Makes a file "busy" for as long as the object lives: the file is bind-mounted onto itself, so
// that the kernel refuses to rename or delete it with EBUSY ("Device or resource busy"), the error
// a Windows share gives for a file that another workplace holds open. Its content stays readable.
// Needs the right to mount (root); busy() says whether it worked and why not.
class BusyFile
{
public:
    explicit BusyFile(const QString& path);
    ~BusyFile();
    BusyFile(const BusyFile&) = delete;
    BusyFile& operator=(const BusyFile&) = delete;

    bool busy() const { return mounted_; }
    const QString& whyNot() const { return whyNot_; }

private:
    QString path_;
    bool mounted_ = false;
    QString whyNot_;
};
