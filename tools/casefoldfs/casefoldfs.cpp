// SPDX-License-Identifier: GPL-3.0-or-later
// casefoldfs: a folder shown through FUSE the way a Windows share shows it to a Linux workplace:
// names are found in any letter case ("PLAN.PDF" opens "plan.pdf"), a name keeps the case it was
// created or renamed with, and a rename to the same name in other case changes only its spelling.
// Everything else passes through to the folder below (read, write, create, delete, rename).
// For tests of the program's work on such shares without a file server.
//
//   kv_casefoldfs SOURCE MOUNTPOINT [-f] [-o options]
//   fusermount3 -u MOUNTPOINT          (to stop it)
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

std::string g_source;

bool sameIgnoringCase(const char* a, const char* b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// The entry of folder `dir` (a real path) that `name` names: the name itself when it exists, else
// the first one equal without regard to case; empty when there is none.
std::string findEntry(const std::string& dir, const std::string& name)
{
    struct stat st;
    if (::lstat((dir + '/' + name).c_str(), &st) == 0)
        return name;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return {};
    std::string found;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
            sameIgnoringCase(e->d_name, name.c_str())) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The real path of a path in the mount: each step found in any case. A last step that does not
// exist keeps the spelling given (for a new name); a missing folder on the way gives "".
std::string real(const char* path, bool lastMayBeNew = true)
{
    std::string r = g_source;
    const std::string p(path);
    size_t at = 1;
    while (at <= p.size()) {
        size_t end = p.find('/', at);
        if (end == std::string::npos)
            end = p.size();
        const std::string step = p.substr(at, end - at);
        at = end + 1;
        if (step.empty())
            continue;
        const std::string found = findEntry(r, step);
        const bool last = end == p.size();
        if (found.empty()) {
            if (!last || !lastMayBeNew)
                return {};
            r += '/' + step;
        } else {
            r += '/' + found;
        }
    }
    return r;
}

#define REAL(var, path)                                                                                      \
    const std::string var = real(path);                                                                      \
    if (var.empty())                                                                                         \
        return -ENOENT;

void* cf_init(fuse_conn_info*, fuse_config* cfg)
{
    // Nothing cached by the kernel: every name is looked up here, in any case.
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->use_ino = 1;
    return nullptr;
}

int cf_getattr(const char* path, struct stat* st, fuse_file_info*)
{
    REAL(p, path);
    return ::lstat(p.c_str(), st) == -1 ? -errno : 0;
}

int cf_access(const char* path, int mask)
{
    REAL(p, path);
    return ::access(p.c_str(), mask) == -1 ? -errno : 0;
}

int cf_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    REAL(p, path);
    DIR* d = ::opendir(p.c_str());
    if (!d)
        return -errno;
    while (const dirent* e = ::readdir(d)) {
        struct stat st = {};
        st.st_ino = e->d_ino;
        st.st_mode = mode_t(e->d_type) << 12;
        if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    ::closedir(d);
    return 0;
}

int cf_open(const char* path, fuse_file_info* fi)
{
    REAL(p, path);
    const int fd = ::open(p.c_str(), fi->flags);
    if (fd == -1)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int cf_create(const char* path, mode_t mode, fuse_file_info* fi)
{
    REAL(p, path);
    const int fd = ::open(p.c_str(), fi->flags | O_CREAT, mode);
    if (fd == -1)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int cf_read(const char*, char* buf, size_t size, off_t off, fuse_file_info* fi)
{
    const ssize_t n = ::pread(int(fi->fh), buf, size, off);
    return n == -1 ? -errno : int(n);
}

int cf_write(const char*, const char* buf, size_t size, off_t off, fuse_file_info* fi)
{
    const ssize_t n = ::pwrite(int(fi->fh), buf, size, off);
    return n == -1 ? -errno : int(n);
}

int cf_fsync(const char*, int, fuse_file_info* fi)
{
    return ::fsync(int(fi->fh)) == -1 ? -errno : 0;
}

int cf_release(const char*, fuse_file_info* fi)
{
    ::close(int(fi->fh));
    return 0;
}

int cf_truncate(const char* path, off_t size, fuse_file_info* fi)
{
    if (fi)
        return ::ftruncate(int(fi->fh), size) == -1 ? -errno : 0;
    REAL(p, path);
    return ::truncate(p.c_str(), size) == -1 ? -errno : 0;
}

int cf_unlink(const char* path)
{
    REAL(p, path);
    return ::unlink(p.c_str()) == -1 ? -errno : 0;
}

int cf_mkdir(const char* path, mode_t mode)
{
    REAL(p, path);
    return ::mkdir(p.c_str(), mode) == -1 ? -errno : 0;
}

int cf_rmdir(const char* path)
{
    REAL(p, path);
    return ::rmdir(p.c_str()) == -1 ? -errno : 0;
}

int cf_chmod(const char* path, mode_t mode, fuse_file_info*)
{
    REAL(p, path);
    return ::chmod(p.c_str(), mode) == -1 ? -errno : 0;
}

int cf_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info*)
{
    REAL(p, path);
    return ::lchown(p.c_str(), uid, gid) == -1 ? -errno : 0;
}

int cf_utimens(const char* path, const timespec tv[2], fuse_file_info*)
{
    REAL(p, path);
    return ::utimensat(AT_FDCWD, p.c_str(), tv, AT_SYMLINK_NOFOLLOW) == -1 ? -errno : 0;
}

int cf_rename(const char* from, const char* to, unsigned int flags)
{
    const std::string source = real(from, false);
    if (source.empty())
        return -ENOENT;
    // The new name's folder, found in any case; the new name as given.
    std::string toPath(to);
    const size_t slash = toPath.rfind('/');
    const std::string folderPart = slash == 0 ? std::string("/") : toPath.substr(0, slash);
    const std::string name = toPath.substr(slash + 1);
    const std::string folder = real(folderPart.c_str(), false);
    if (folder.empty())
        return -ENOENT;
    const std::string existing = findEntry(folder, name);
    std::string target = folder + '/' + name;
    if (!existing.empty()) {
        struct stat a;
        struct stat b;
        const bool same = ::lstat(source.c_str(), &a) == 0 &&
                          ::lstat((folder + '/' + existing).c_str(), &b) == 0 && a.st_dev == b.st_dev &&
                          a.st_ino == b.st_ino;
        if (same) // only the spelling changes
            return ::rename(source.c_str(), target.c_str()) == -1 ? -errno : 0;
        if (flags & RENAME_NOREPLACE)
            return -EEXIST;
        target = folder + '/' + existing; // replaces the file of that name, in its spelling
    }
    return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), flags) == -1 ? -errno : 0;
}

int cf_statfs(const char* path, struct statvfs* st)
{
    REAL(p, path);
    return ::statvfs(p.c_str(), st) == -1 ? -errno : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [-f] [-o options]\n", argv[0]);
        return 2;
    }
    char src[PATH_MAX];
    if (!::realpath(argv[1], src)) {
        std::perror(argv[1]);
        return 2;
    }
    g_source = src;
    fuse_operations ops = {};
    ops.init = cf_init;
    ops.getattr = cf_getattr;
    ops.access = cf_access;
    ops.readdir = cf_readdir;
    ops.open = cf_open;
    ops.create = cf_create;
    ops.read = cf_read;
    ops.write = cf_write;
    ops.fsync = cf_fsync;
    ops.release = cf_release;
    ops.truncate = cf_truncate;
    ops.unlink = cf_unlink;
    ops.mkdir = cf_mkdir;
    ops.rmdir = cf_rmdir;
    ops.chmod = cf_chmod;
    ops.chown = cf_chown;
    ops.utimens = cf_utimens;
    ops.rename = cf_rename;
    ops.statfs = cf_statfs;
    std::vector<char*> fargv;
    fargv.push_back(argv[0]);
    for (int i = 2; i < argc; ++i)
        fargv.push_back(argv[i]);
    fargv.push_back(nullptr);
    return fuse_main(int(fargv.size() - 1), fargv.data(), &ops, nullptr);
}
