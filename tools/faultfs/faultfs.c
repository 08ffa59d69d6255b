// SPDX-License-Identifier: GPL-3.0-or-later
// faultfs: a read-only view of a folder that answers chosen errors for chosen names, for tests of
// what the program does when a share fails (an I/O error, a server gone, a stale handle, no access).
//
//   faultfs SOURCE MOUNTPOINT [--control FILE] [--log FILE] [--die-with PID] [RULE ...] [-f]
//   fusermount3 -u MOUNTPOINT          (to stop it)
//
// A RULE is ERROR=PATTERN, for example EIO=/Rechnungen/* or EACCES=/Privat: every request for a path
// (seen from the mount point, beginning with "/") that the shell pattern matches, or whose last name
// it matches, is answered with that error. A pattern "OPERATION:PATTERN" (getattr, access, opendir,
// readdir, open, read) applies to that operation only: "EIO=opendir:/viele" fails the listing of a
// folder whose files can still be asked for one by one. ERROR is one of EIO EACCES EPERM ESTALE ENOTCONN
// ETIMEDOUT EHOSTDOWN ENOENT. The control file holds further rules, one "ERROR PATTERN" per line; it
// is read again whenever it changes, so that a test can switch "the server is gone" on while the
// program works ("EIO *" fails every request, the mount point's own included). An empty or missing
// control file adds no rule.
//
// --log FILE appends one line "OPERATION PATH" per request (before the rules apply): a test can see
// which names reached the file system. --die-with PID ends the file system when that process is
// gone (with the mount option auto_unmount the mount goes with it), so that a test that crashes
// leaves no mount behind.
//
// Nothing is cached by the kernel: every lookup reaches faultfs, as for a share that is asked
// afresh.
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define MAX_RULES 64

struct rule
{
    int error;
    char operation[16]; // empty: every operation
    char pattern[PATH_MAX];
};

static const char* const operations[] = {"getattr", "access", "opendir", "readdir", "open", "read"};

static const char* source;
static const char* control_file;
static FILE* log_file;
static pid_t watched_pid;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct rule fixed_rules[MAX_RULES];
static int fixed_count;
static struct rule control_rules[MAX_RULES];
static int control_count;
static struct timespec control_mtime;
static off_t control_size = -1;
static ino_t control_ino;

static const struct
{
    const char* name;
    int error;
} error_names[] = {
    {"EIO", EIO},           {"EACCES", EACCES},       {"EPERM", EPERM},         {"ESTALE", ESTALE},
    {"ENOTCONN", ENOTCONN}, {"ETIMEDOUT", ETIMEDOUT}, {"EHOSTDOWN", EHOSTDOWN}, {"ENOENT", ENOENT},
};

static int error_of(const char* name)
{
    for (size_t i = 0; i < sizeof error_names / sizeof error_names[0]; ++i)
        if (strcmp(name, error_names[i].name) == 0)
            return error_names[i].error;
    return 0;
}

// "ERROR<sep>PATTERN" into r; 0 when the text is no rule.
static int parse_rule(const char* text, char sep, struct rule* r)
{
    const char* at = strchr(text, sep);
    if (!at || at == text)
        return 0;
    char name[32];
    size_t n = (size_t)(at - text);
    if (n >= sizeof name)
        return 0;
    memcpy(name, text, n);
    name[n] = '\0';
    r->error = error_of(name);
    if (!r->error)
        return 0;
    const char* pattern = at + 1;
    while (*pattern == ' ' || *pattern == '\t')
        ++pattern;
    size_t len = strlen(pattern);
    while (len > 0 && (pattern[len - 1] == '\n' || pattern[len - 1] == '\r' || pattern[len - 1] == ' '))
        --len;
    r->operation[0] = '\0';
    const char* colon = memchr(pattern, ':', len);
    if (colon) {
        for (size_t i = 0; i < sizeof operations / sizeof operations[0]; ++i) {
            const size_t n = strlen(operations[i]);
            if ((size_t)(colon - pattern) == n && strncmp(pattern, operations[i], n) == 0) {
                memcpy(r->operation, pattern, n);
                r->operation[n] = '\0';
                len -= n + 1;
                pattern = colon + 1;
                break;
            }
        }
    }
    if (len == 0 || len >= sizeof r->pattern)
        return 0;
    memcpy(r->pattern, pattern, len);
    r->pattern[len] = '\0';
    return 1;
}

// Reads the control file again when it changed; called with the lock held.
static void refresh_control(void)
{
    if (!control_file)
        return;
    struct stat st;
    if (stat(control_file, &st) != 0) {
        control_count = 0;
        control_size = -1;
        return;
    }
    if (st.st_size == control_size && st.st_ino == control_ino && st.st_mtim.tv_sec == control_mtime.tv_sec &&
        st.st_mtim.tv_nsec == control_mtime.tv_nsec)
        return;
    control_count = 0;
    FILE* f = fopen(control_file, "r");
    if (f) {
        char line[PATH_MAX + 64];
        while (control_count < MAX_RULES && fgets(line, sizeof line, f))
            if (parse_rule(line, ' ', &control_rules[control_count]))
                ++control_count;
        fclose(f);
    }
    control_size = st.st_size;
    control_ino = st.st_ino;
    control_mtime = st.st_mtim;
}

static int matches(const struct rule* r, const char* operation, const char* path)
{
    if (r->operation[0] && strcmp(r->operation, operation) != 0)
        return 0;
    const char* last = strrchr(path, '/');
    return fnmatch(r->pattern, path, 0) == 0 || (last && last[1] && fnmatch(r->pattern, last + 1, 0) == 0);
}

// Logs the request and gives the error a rule sets for the path (negative), else 0.
static int fault(const char* operation, const char* path)
{
    pthread_mutex_lock(&lock);
    if (log_file) {
        fprintf(log_file, "%s %s\n", operation, path);
        fflush(log_file);
    }
    refresh_control();
    int error = 0;
    for (int i = 0; i < fixed_count && !error; ++i)
        if (matches(&fixed_rules[i], operation, path))
            error = fixed_rules[i].error;
    for (int i = 0; i < control_count && !error; ++i)
        if (matches(&control_rules[i], operation, path))
            error = control_rules[i].error;
    pthread_mutex_unlock(&lock);
    return -error;
}

static int full(const char* path, char* out)
{
    return snprintf(out, PATH_MAX, "%s%s", source, path) >= PATH_MAX ? -ENAMETOOLONG : 0;
}

static void* watch_parent(void* arg)
{
    (void)arg;
    for (;;) {
        struct timespec ts = {0, 200 * 1000 * 1000};
        nanosleep(&ts, NULL);
        if (kill(watched_pid, 0) != 0 && errno == ESRCH)
            _exit(0); // auto_unmount takes the mount away
    }
    return NULL;
}

static void* fault_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->use_ino = 1;
    if (watched_pid > 0) {
        pthread_t t;
        if (pthread_create(&t, NULL, watch_parent, NULL) == 0)
            pthread_detach(t);
    }
    return NULL;
}

static int fault_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    int r = fault("getattr", path);
    if (r)
        return r;
    char p[PATH_MAX];
    if ((r = full(path, p)))
        return r;
    return lstat(p, st) == -1 ? -errno : 0;
}

static int fault_access(const char* path, int mask)
{
    int r = fault("access", path);
    if (r)
        return r;
    char p[PATH_MAX];
    if ((r = full(path, p)))
        return r;
    return access(p, mask) == -1 ? -errno : 0;
}

static int fault_opendir(const char* path, struct fuse_file_info* fi)
{
    (void)fi;
    return fault("opendir", path);
}

static int fault_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t off,
                         struct fuse_file_info* fi, enum fuse_readdir_flags flags)
{
    (void)off, (void)fi, (void)flags;
    int r = fault("readdir", path);
    if (r)
        return r;
    char p[PATH_MAX];
    if ((r = full(path, p)))
        return r;
    DIR* d = opendir(p);
    if (!d)
        return -errno;
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
        struct stat st = {0};
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)e->d_type << 12;
        if (fill(buf, e->d_name, &st, 0, 0))
            break;
    }
    closedir(d);
    return 0;
}

static int fault_open(const char* path, struct fuse_file_info* fi)
{
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    int r = fault("open", path);
    if (r)
        return r;
    char p[PATH_MAX];
    if ((r = full(path, p)))
        return r;
    int fd = open(p, fi->flags);
    if (fd == -1)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int fault_read(const char* path, char* buf, size_t size, off_t off, struct fuse_file_info* fi)
{
    int r = fault("read", path);
    if (r)
        return r;
    ssize_t n = pread((int)fi->fh, buf, size, off);
    return n == -1 ? -errno : (int)n;
}

static int fault_release(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static const struct fuse_operations ops = {
    .init = fault_init,
    .getattr = fault_getattr,
    .access = fault_access,
    .opendir = fault_opendir,
    .readdir = fault_readdir,
    .open = fault_open,
    .read = fault_read,
    .release = fault_release,
};

int main(int argc, char* argv[])
{
    if (argc < 3) {
        fprintf(
            stderr,
            "usage: %s SOURCE MOUNTPOINT [--control FILE] [--log FILE] [--die-with PID] [ERROR=PATTERN ...] "
            "[-f]\n",
            argv[0]);
        return 2;
    }
    static char src[PATH_MAX];
    if (!realpath(argv[1], src)) {
        perror(argv[1]);
        return 2;
    }
    source = src;
    char* fargv[32];
    int fargc = 0;
    fargv[fargc++] = argv[0];
    fargv[fargc++] = argv[2];
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--control") == 0 && i + 1 < argc) {
            static char control[PATH_MAX];
            // The control file may not exist yet: its folder must.
            if (argv[i + 1][0] != '/') {
                fprintf(stderr, "%s: --control needs an absolute path\n", argv[0]);
                return 2;
            }
            snprintf(control, sizeof control, "%s", argv[++i]);
            control_file = control;
        } else if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
            log_file = fopen(argv[++i], "a");
            if (!log_file) {
                perror(argv[i]);
                return 2;
            }
        } else if (strcmp(argv[i], "--die-with") == 0 && i + 1 < argc) {
            watched_pid = (pid_t)atol(argv[++i]);
        } else if (strchr(argv[i], '=') && argv[i][0] != '-') {
            if (fixed_count >= MAX_RULES || !parse_rule(argv[i], '=', &fixed_rules[fixed_count])) {
                fprintf(stderr, "%s: not a rule: %s\n", argv[0], argv[i]);
                return 2;
            }
            ++fixed_count;
        } else if (fargc < 24) {
            fargv[fargc++] = argv[i];
        }
    }
    fargv[fargc++] = "-o";
    fargv[fargc++] = watched_pid > 0 ? "ro,auto_unmount,max_threads=64,max_idle_threads=64"
                                     : "ro,max_threads=64,max_idle_threads=64";
    fargv[fargc] = NULL;
    return fuse_main(fargc, fargv, &ops, NULL);
}
