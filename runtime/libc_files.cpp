// Guest file, stream and directory imports, carried out on the host's own files.
//
// Paths are the game's (guest_paths.h): each is mapped to the host's before the host call, and the
// trace names the host's. The imports that report failure through errno copy the host's
// errno into the calling thread's guest errno word when they fail and leave it alone otherwise.
// `open` and `fopen` never wait on a named pipe or a device put where a file should be: they
// open only regular files (outside_files.h).
#include "libc_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "guest_errno.h"
#include "guest_paths.h"
#include "host.h"
#include "net_host.h"
#include "outside_files.h"
#include "settings.h"

thread_local GuestDirent g_dirent;

namespace {

constexpr uint32_t SF_RECORD = 84;  // size of one guest stream record in __sF

// open() flags whose ARM values differ from x86's; all the others (access mode, create,
// exclusive, truncate, append, non-blocking, sync, close-on-exec) are the same on both.
struct FlagPair {
    uint32_t guest;
    int host;
};
constexpr FlagPair ARM_ONLY_OPEN_FLAGS[] = {
    {040000, O_DIRECTORY}, {0100000, O_NOFOLLOW}, {0200000, O_DIRECT}, {0400000, O_LARGEFILE}};
constexpr uint32_t MISSES_SHOWN = 96;  // misses printed with the progress lines, the trace off
constexpr int GUEST_EINVAL = 22;

std::mutex cv_directory_lock;
std::atomic<uint32_t> miss_count;

// Result of a host call that fails with a negative value.
uint64_t checked(int32_t r, int err) {
    if (r < 0) g_errno = err;
    return ret(uint32_t(r));
}
#define CHECKED(call)              \
    do {                           \
        int32_t r_ = (call);       \
        return checked(r_, errno); \
    } while (0)

// Result of a host call that fails with a null pointer.
uint64_t checked_ptr(const void* p, int err) {
    if (!p) g_errno = err;
    return ret(gaddr(p));
}

// A path argument as the host names it; a null path stays null.
class PathArg {
public:
    explicit PathArg(uint32_t r) : null_(r == 0), host_(r ? host_path_of(ptr<const char>(r)) : "") {}
    const char* c_str() const { return null_ ? nullptr : host_.c_str(); }
    operator const char*() const { return c_str(); }

private:
    bool null_;
    std::string host_;
};

// The host's stat values in the guest's layout. The host call is the 64-bit one, and the guest's
// size, inode, device and block fields are 64 bits wide too, so those are copied whole (a large
// file or inode number is described, not refused). Times are 32-bit seconds on both sides; the
// host call itself fails with EOVERFLOW for one it cannot hold. The second inode field is the
// layout's low-word copy.
void fill_stat(uint32_t record, const struct stat64& st) {
    GuestStat g{};
    g.dev = st.st_dev;
    g.ino32 = uint32_t(st.st_ino);
    g.mode = st.st_mode;
    g.nlink = st.st_nlink;
    g.uid = st.st_uid;
    g.gid = st.st_gid;
    g.size = st.st_size;
    g.blksize = uint32_t(st.st_blksize);
    g.blocks = uint64_t(st.st_blocks);
    g.atime_sec = uint32_t(st.st_atim.tv_sec);
    g.mtime_sec = uint32_t(st.st_mtim.tv_sec);
    g.ctime_sec = uint32_t(st.st_ctim.tv_sec);
    g.ino = st.st_ino;
    std::memcpy(ptr<void>(record), &g, sizeof g);
}

// The result of a stat call for the guest; the record is filled only on success.
uint64_t stat_result(int r, int err, uint32_t record, const struct stat64& st) {
    if (r == 0) fill_stat(record, st);
    return checked(r, err);
}

void fill_dirent(uint32_t entry, const struct dirent64& d) {
    GuestDirent g{};
    g.d_ino = d.d_ino;
    g.d_off = d.d_off;
    g.d_reclen = sizeof(GuestDirent);
    g.d_type = d.d_type;
    std::memcpy(g.d_name, d.d_name, strnlen(d.d_name, sizeof g.d_name - 1));
    std::memcpy(ptr<void>(entry), &g, sizeof g);
}

// The progress lines (CV_VERBOSE) show the first misses; a first start probes for many files
// that do not exist yet.
bool misses_shown() {
    static const bool on = setting_on("CV_VERBOSE");
    return on;
}

}  // namespace

FILE* hostfile(uint32_t guest_file) {
    static const uint32_t sf = data_object("__sF");
    uint32_t off = guest_file - sf;
    if (off < SF_RECORD) return stdin;
    if (off < 2 * SF_RECORD) return stdout;
    if (off < 3 * SF_RECORD) return stderr;
    return ptr<FILE>(guest_file);
}

int cv_read_directory(uint32_t dir, uint32_t entry, uint32_t result_word) {
    int saved = errno;
    if (result_word) store32(result_word, 0);
    if (!dir || !entry) return GUEST_EINVAL;
    int code = 0;
    {
        std::lock_guard<std::mutex> lock(cv_directory_lock);
        errno = 0;
        struct dirent64* d = readdir64(ptr<DIR>(dir));
        if (d) {
            fill_dirent(entry, *d);
            if (result_word) store32(result_word, entry);
        } else {
            code = errno;
        }
    }
    errno = saved;
    return code;
}

bool cv_asset_io_verbose() {
    static const bool on = setting_on("CV_ASSET_TRACE");
    return on;
}

void cv_asset_io_note(const char* op, const char* path, bool ok, int err) {
    int saved = errno;
    bool show = ok ? cv_asset_io_verbose()
                   : (misses_shown() && miss_count.fetch_add(1, std::memory_order_relaxed) < MISSES_SHOWN) ||
                         cv_asset_io_verbose();
    if (show)
        std::fprintf(stderr, "[GUEST_RESOURCE_%s] op=%s path=%s errno=%d\n", ok ? "OK" : "MISS", op,
                     path ? path : "(null)", ok ? 0 : err);
    errno = saved;
}

// ---- descriptors ----

int host_open_flags(uint32_t guest) {
    int host = int(guest);
    for (const FlagPair& f : ARM_ONLY_OPEN_FLAGS) host &= ~int(f.guest);
    for (const FlagPair& f : ARM_ONLY_OPEN_FLAGS)
        if (guest & f.guest) host |= f.host;
    return host;
}

IMPORT_FN(open) {
    tr("open");
    const PathArg path(r0);
    int fd = -1;
    if (path)
        fd = cv_open_regular("open", path, host_open_flags(r1), mode_t(r2));
    else
        errno = EFAULT;  // the host's open does not take a null path
    int err = errno;
    cv_asset_io_note("open", path, fd >= 0, err);
    return checked(fd, err);
}

IMPORT_FN(close) {
    tr("close");
    cv_net_forget_socket(int(r0));
    CHECKED(::close(int(r0)));
}
IMPORT_FN(fsync) {
    tr("fsync");
    CHECKED(::fsync(int(r0)));
}
IMPORT_FN(read) {
    tr("read");
    CHECKED(::read(int(r0), ptr<void>(r1), r2));
}
IMPORT_FN(write) {
    tr("write");
    CHECKED(::write(int(r0), ptr<const void>(r1), r2));
}
// The guest's offsets are 32-bit. A seek whose result the guest cannot hold fails with EOVERFLOW
// and leaves the position where it was.
IMPORT_FN(lseek) {
    tr("lseek");
    const int fd = int(r0);
    // A seek to a 32-bit offset from the start, or a query of the current position, moves nowhere
    // the guest cannot hold; only the other seeks ask first for the position to go back to.
    const int whence = int(r2);
    const bool may_overflow = !(whence == SEEK_SET || (whence == SEEK_CUR && r1 == 0));
    const off64_t before = may_overflow ? ::lseek64(fd, 0, SEEK_CUR) : -1;
    const off64_t pos = ::lseek64(fd, off64_t(int32_t(r1)), whence);
    if (pos < 0) return checked(-1, errno);
    if (pos > INT32_MAX) {
        if (before >= 0) ::lseek64(fd, before, SEEK_SET);
        return checked(-1, EOVERFLOW);
    }
    return ret(uint32_t(pos));
}
IMPORT_FN(ftruncate) {
    tr("ftruncate");
    CHECKED(::ftruncate(int(r0), off_t(int32_t(r1))));
}

// On the guest's sockets the status flags are real (O_NONBLOCK has the host's value); every
// other call is accepted and ignored.
IMPORT_FN(fcntl) {
    tr("fcntl");
    constexpr uint32_t GUEST_F_GETFL = 3, GUEST_F_SETFL = 4;
    if (!cv_net_is_socket(int(r0))) return ret(0);
    if (r1 == GUEST_F_GETFL) CHECKED(::fcntl(int(r0), F_GETFL));
    if (r1 == GUEST_F_SETFL) {
        const int flags = ::fcntl(int(r0), F_GETFL);
        if (flags < 0) return checked(-1, errno);
        CHECKED(::fcntl(int(r0), F_SETFL, (flags & ~O_NONBLOCK) | (int(r2) & O_NONBLOCK)));
    }
    return ret(0);
}

// ---- paths ----

IMPORT_FN(unlink) {
    tr("unlink");
    CHECKED(::unlink(PathArg(r0)));
}
IMPORT_FN(rmdir) {
    tr("rmdir");
    CHECKED(::rmdir(PathArg(r0)));
}
IMPORT_FN(remove) {
    tr("remove");
    CHECKED(std::remove(PathArg(r0)));
}
// The game's working folder is its own: the host's stays where the program started.
IMPORT_FN(chdir) {
    tr("chdir");
    if (!r0) return checked(-1, EFAULT);
    const int e = change_guest_working_folder(ptr<const char>(r0));
    return checked(e ? -1 : 0, e);
}
IMPORT_FN(mkdir) {
    tr("mkdir");
    CHECKED(::mkdir(PathArg(r0), mode_t(r1)));
}
IMPORT_FN(chmod) {
    tr("chmod");
    CHECKED(::chmod(PathArg(r0), mode_t(r1)));
}
IMPORT_FN(rename) {
    tr("rename");
    CHECKED(std::rename(PathArg(r0), PathArg(r1)));
}

IMPORT_FN(getcwd) {
    tr("getcwd");
    const std::string folder = guest_working_folder();
    // As the host's: without a buffer the text is given in one of the C library's own.
    if (!r0) return checked_ptr(strdup(folder.c_str()), ENOMEM);
    if (r1 <= folder.size()) return checked_ptr(nullptr, r1 ? ERANGE : EINVAL);
    std::memcpy(ptr<char>(r0), folder.c_str(), folder.size() + 1);
    return ret(r0);
}

IMPORT_FN(stat) {
    tr("stat");
    const PathArg path(r0);
    struct stat64 st;
    int r = -1;
    if (path)
        r = ::stat64(path, &st);
    else
        errno = EFAULT;  // the host's stat does not take a null path
    int err = errno;
    // A loop of symbolic links is no missing file: it is named as a refused one.
    if (r != 0 && err == ELOOP) cv_report_refused("stat", path, "link-loop");
    cv_asset_io_note("stat", path, r == 0, err);
    return stat_result(r, err, r1, st);
}

IMPORT_FN(fstat) {
    tr("fstat");
    struct stat64 st;
    int r = ::fstat64(int(r0), &st);
    return stat_result(r, errno, r1, st);
}

// ---- streams ----

IMPORT_FN(fopen) {
    tr("fopen");
    const PathArg path(r0);
    FILE* f = nullptr;
    if (path)
        f = cv_fopen_regular("fopen", path, ptr<const char>(r1));
    else
        errno = EFAULT;  // the host's fopen does not take a null path
    int err = errno;
    cv_asset_io_note("fopen", path, f != nullptr, err);
    return checked_ptr(f, err);
}

IMPORT_FN(fclose) {
    tr("fclose");
    CHECKED(std::fclose(hostfile(r0)));
}

IMPORT_FN(fread) {
    tr("fread");
    return ret(uint32_t(std::fread(ptr<void>(r0), r1, r2, hostfile(r3))));
}

IMPORT_FN(fwrite) {
    tr("fwrite");
    return ret(uint32_t(std::fwrite(ptr<const void>(r0), r1, r2, hostfile(r3))));
}

IMPORT_FN(fseek) {
    tr("fseek");
    CHECKED(::fseeko64(hostfile(r0), off64_t(int32_t(r1)), int(r2)));
}
// A position past the guest's 32-bit long fails with EOVERFLOW.
IMPORT_FN(ftell) {
    tr("ftell");
    const off64_t pos = ::ftello64(hostfile(r0));
    if (pos < 0) return checked(-1, errno);
    if (pos > INT32_MAX) return checked(-1, EOVERFLOW);
    return ret(uint32_t(pos));
}

IMPORT_FN(fgets) {
    tr("fgets");
    return ret(gaddr(std::fgets(ptr<char>(r0), int(r1), hostfile(r2))));
}

IMPORT_FN(fgetc) {
    tr("fgetc");
    return ret(uint32_t(std::fgetc(hostfile(r0))));
}

IMPORT_FN(ungetc) {
    tr("ungetc");
    CHECKED(std::ungetc(int(r0), hostfile(r1)));
}

IMPORT_FN(fflush) {
    tr("fflush");
    CHECKED(std::fflush(r0 ? hostfile(r0) : nullptr));
}

IMPORT_FN(fputs) {
    tr("fputs");
    return ret(std::fputs(ptr<const char>(r0), hostfile(r1)) < 0 ? uint32_t(-1) : 0);
}

IMPORT_FN(fwide) {
    tr("fwide");
    return ret(0);
}

// ---- directories ----

IMPORT_FN(opendir) {
    tr("opendir");
    const PathArg path(r0);
    DIR* d = nullptr;
    if (path)
        d = ::opendir(path);
    else
        errno = EFAULT;  // the host's opendir does not take a null path; fail like the other calls
    int err = errno;
    cv_asset_io_note("opendir", path, d != nullptr, err);
    return checked_ptr(d, err);
}

IMPORT_FN(closedir) {
    tr("closedir");
    if (!r0) return checked(-1, EINVAL);  // the host's closedir does not take a null handle
    CHECKED(::closedir(ptr<DIR>(r0)));
}

IMPORT_FN(readdir) {
    tr("readdir");
    uint32_t result = 0;
    int code = cv_read_directory(r0, gaddr(&g_dirent), gaddr(&result));
    if (code) g_errno = code;
    return ret(result);
}

IMPORT_FN(readdir_r) {
    tr("readdir_r");
    if (!r2) return ret(uint32_t(GUEST_EINVAL));
    return ret(uint32_t(cv_read_directory(r0, r1, r2)));
}
