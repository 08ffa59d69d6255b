// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>

// A folder mounted through kv_casefoldfs (tools/casefoldfs): names found in any letter case, as on
// a Windows share, for as long as the object lives. Needs /dev/fuse and the right to mount;
// mounted() says whether it worked and whyNot() why not.
class CaseFoldMount
{
public:
    CaseFoldMount(const QString& source, const QString& mountPoint);
    ~CaseFoldMount();
    CaseFoldMount(const CaseFoldMount&) = delete;
    CaseFoldMount& operator=(const CaseFoldMount&) = delete;

    bool mounted() const { return mounted_; }
    const QString& whyNot() const { return whyNot_; }
    // The mount point with a trailing "/".
    QString folder() const { return mountPoint_ + u'/'; }

private:
    QString mountPoint_;
    QProcess process_;
    bool mounted_ = false;
    QString whyNot_;
};
