// File, stream and directory imports on real files in a temporary directory: the guest stat and
// directory-entry byte layouts, the guest errno rule, the standard streams and the access trace.
#include "libc_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "guest_errno.h"
#include "guest_paths.h"
#include "protos.h"
#include "test_support.h"

namespace {

constexpr int32_t UNTOUCHED = -77;  // guest errno value no call of these tests produces

// The address points into the string's own storage, so it is valid just while the string lives. A
// temporary, as in g(dir.file("missing")), lasts until the end of the full expression, which
// covers the import call it is passed to.
uint32_t g(const std::string& s) { return gaddr(s.c_str()); }
uint32_t g(const char* s) { return gaddr(s); }
// Imports return the r0:r1 pair in 64 bits. Taking the low half and then the sign turns 0xFFFFFFFF
// into -1, whatever r1 holds.
int32_t r0(uint64_t r) { return int32_t(uint32_t(r)); }

// The search resumes one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Copied rather than read through a cast pointer, so the offset needs no alignment. There is no
// bounds check: off + 4 must not pass the end of the vector.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t off) {
    uint32_t v;
    std::memcpy(&v, &b[off], 4);
    return v;
}
// The low word comes first in memory. A size of 100 at offset 48 is 100 in bytes 48 to 51 and 0 in
// bytes 52 to 55.
uint64_t u64_at(const std::vector<uint8_t>& b, size_t off) {
    return pair64(u32_at(b, off), u32_at(b, off + 4));
}

// Sends what a host descriptor receives to a file until finish().
class Capture {
public:
    // The flush comes first so that text already buffered goes to the old target and not into the
    // capture. saved_ keeps that target open for finish(); f can be closed at once because fd_ now
    // refers to the same open file.
    Capture(int fd, FILE* stream) : fd_(fd), stream_(stream) {
        std::fflush(stream_);
        saved_ = dup(fd_);
        int f = open(dir_.file("cap").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(f, fd_);
        close(f);
    }
    ~Capture() { finish(); }
    // The second flush must come before the descriptor is put back, or text still buffered in the
    // stream would miss the file. saved_ = -1 marks the capture as ended, so a later call, such as
    // the destructor's, restores nothing and just reads the file again.
    std::string finish() {
        if (saved_ >= 0) {
            std::fflush(stream_);
            dup2(saved_, fd_);
            close(saved_);
            saved_ = -1;
        }
        return cvtest::read_text(dir_.file("cap"));
    }

private:
    // Destroyed after the destructor's body has run, so the capture file is still there when
    // finish() reads it.
    cvtest::TempDir dir_;
    int fd_;
    FILE* stream_;
    int saved_;
};

class GuestFiles : public ::testing::Test {
protected:
    // Runs once per test suite, ahead of its first test and so before any data_object lookup.
    // GameFolders inherits it, so a process that runs both suites calls load_standin twice.
    static void SetUpTestSuite() { cvtest::load_standin(); }
    // With the marker in place before each test, a closing check against UNTOUCHED shows that no
    // call since then has stored a guest errno.
    void SetUp() override { g_errno = UNTOUCHED; }
    cvtest::TempDir dir;
};

// A record is 84 bytes long, and any address inside one selects its stream: offsets 0 to 83 are
// stdin, 84 to 167 stdout, 168 to 251 stderr. The first byte after the third record and an address
// just before the first are taken as plain FILE pointers.
TEST_F(GuestFiles, StandardStreamRecordsSelectHostStreams) {
    uint32_t sf = data_object("__sF");
    EXPECT_EQ(hostfile(sf), stdin);
    EXPECT_EQ(hostfile(sf + 83), stdin);
    EXPECT_EQ(hostfile(sf + 84), stdout);
    EXPECT_EQ(hostfile(sf + 167), stdout);
    EXPECT_EQ(hostfile(sf + 168), stderr);
    EXPECT_EQ(hostfile(sf + 251), stderr);
    EXPECT_EQ(hostfile(sf + 252), ptr<FILE>(sf + 252));
    EXPECT_EQ(hostfile(sf - 4), ptr<FILE>(sf - 4));
    // A stream opened by the host goes through unchanged, which lets the tests hand gaddr of their
    // own FILE to the imports.
    FILE* f = std::tmpfile();
    EXPECT_EQ(hostfile(gaddr(f)), f);
    std::fclose(f);
}

TEST_F(GuestFiles, GuestStandardErrorAndOutputReachTheHost) {
    uint32_t err = data_object("__sF") + 168, out = data_object("__sF") + 84;
    {
        Capture cap(2, stderr);
        // The result is the number of characters written: "err 5\n" has 6.
        EXPECT_EQ(r0(imp_fprintf(err, g("err %d\n"), 5, 0, 0)), 6);
        EXPECT_EQ(r0(imp_fputs(g("puts\n"), err, 0, 0, 0)), 0);  // not the host's positive value
        EXPECT_EQ(r0(imp_fwrite(g("wr\n"), 1, 3, err, 0)), 3);
        EXPECT_EQ(cap.finish(), "err 5\nputs\nwr\n");
    }
    {
        // Standard output has its own capture because finish() restores a single descriptor. The
        // explicit imp_fflush also shows that the import accepts the guest's record address in
        // place of a host FILE pointer.
        Capture cap(1, stdout);
        EXPECT_EQ(r0(imp_fputs(g("to stdout\n"), out, 0, 0, 0)), 0);
        EXPECT_EQ(r0(imp_fflush(out, 0, 0, 0, 0)), 0);
        EXPECT_EQ(cap.finish(), "to stdout\n");
    }
}

// The buffer is 8 bytes longer than the 104-byte record and filled with 0xAA. That exposes both a
// field that was left unwritten and a write past the end.
TEST_F(GuestFiles, StatFillsTheGuestLayout) {
    std::string path = dir.file("hundred");
    cvtest::write_bytes(path, std::vector<uint8_t>(100, 'x'));
    struct stat64 host;
    ASSERT_EQ(stat64(path.c_str(), &host), 0);

    std::vector<uint8_t> rec(112, 0xAA);
    ASSERT_EQ(r0(imp_stat(g(path), gaddr(rec.data()), 0, 0, 0)), 0);
    EXPECT_EQ(u64_at(rec, 0), uint64_t(host.st_dev));
    // The inode number appears twice: its low 32 bits here and the whole value at offset 96.
    EXPECT_EQ(u32_at(rec, 12), uint32_t(host.st_ino));
    EXPECT_EQ(u32_at(rec, 16), host.st_mode);
    EXPECT_TRUE(S_ISREG(u32_at(rec, 16)));
    EXPECT_EQ(u32_at(rec, 20), 1u);
    EXPECT_EQ(u32_at(rec, 24), host.st_uid);
    EXPECT_EQ(u32_at(rec, 28), host.st_gid);
    // The size starts at 48 and not at 44 because the 64-bit field sits on a multiple of 8. The
    // gap at 44 must be zeroed like the one at 60, ahead of the block count at 64.
    EXPECT_EQ(u64_at(rec, 48), 100u);
    EXPECT_EQ(u32_at(rec, 56), uint32_t(host.st_blksize));
    EXPECT_EQ(u64_at(rec, 64), uint64_t(host.st_blocks));
    EXPECT_EQ(u32_at(rec, 72), uint32_t(host.st_atim.tv_sec));
    EXPECT_EQ(u32_at(rec, 80), uint32_t(host.st_mtim.tv_sec));
    EXPECT_EQ(u32_at(rec, 88), uint32_t(host.st_ctim.tv_sec));
    EXPECT_EQ(u64_at(rec, 96), uint64_t(host.st_ino));
    // These words must be written as zero, not skipped, or the guest would see whatever its buffer
    // held before. 76, 84 and 92 follow the three times at 72, 80 and 88, so the record carries
    // whole seconds without a fraction.
    for (size_t zero : {8, 32, 36, 40, 44, 60, 76, 84, 92}) EXPECT_EQ(u32_at(rec, zero), 0u) << zero;
    for (size_t i = 104; i < rec.size(); i++) EXPECT_EQ(rec[i], 0xAA) << "wrote past the record at " << i;

    // fstat of the same file describes it byte for byte alike
    int fd = open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> frec(112, 0xAA);
    ASSERT_EQ(r0(imp_fstat(uint32_t(fd), gaddr(frec.data()), 0, 0, 0)), 0);
    close(fd);
    // The comparison covers the 8 guard bytes too, so imp_fstat is held to the same record length
    // as imp_stat.
    EXPECT_EQ(frec, rec);

    std::vector<uint8_t> drec(104);
    ASSERT_EQ(r0(imp_stat(g(dir.path()), gaddr(drec.data()), 0, 0, 0)), 0);
    EXPECT_TRUE(S_ISDIR(u32_at(drec, 16)));
    EXPECT_EQ(g_errno, UNTOUCHED);
}

// Sizes and offsets past 32 bits: the guest's 64-bit fields carry them whole, its 32-bit
// offsets refuse them with EOVERFLOW and change nothing.
TEST_F(GuestFiles, ValuesPastTheGuestsThirtyTwoBitFieldsFailWithOverflow) {
    const std::string path = dir.file("sparse");
    // 5 GiB is 0x140000000. Cut to 32 bits it would read as 0x40000000, a believable 1 GiB, so the
    // number tells a cut value from a whole one.
    const off64_t big = 5ll << 30;  // 5 GiB, sparse
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The test returns at the skip, so the descriptor has to be closed before it.
    if (ftruncate64(fd, big) != 0) {
        close(fd);
        GTEST_SKIP() << "this file system does not take a 5 GiB sparse file";
    }

    std::vector<uint8_t> rec(104, 0xAA);
    ASSERT_EQ(r0(imp_stat(g(path), gaddr(rec.data()), 0, 0, 0)), 0);
    EXPECT_EQ(u64_at(rec, 48), uint64_t(big)) << "the size field is 64 bits wide: nothing is cut";

    // descriptor offsets
    ASSERT_EQ(lseek64(fd, 7, SEEK_SET), 7);
    EXPECT_EQ(r0(imp_lseek(uint32_t(fd), 0, SEEK_END, 0, 0)), -1);
    EXPECT_EQ(g_errno, EOVERFLOW);
    EXPECT_EQ(lseek64(fd, 0, SEEK_CUR), 7) << "a refused seek leaves the position alone";
    g_errno = UNTOUCHED;
    // INT32_MAX, 2147483647, is the largest offset that a signed 32-bit result can carry. One byte
    // further is 2147483648, which would come back negative, so that step is refused and the
    // position stays.
    EXPECT_EQ(r0(imp_lseek(uint32_t(fd), uint32_t(INT32_MAX), SEEK_SET, 0, 0)), INT32_MAX);
    EXPECT_EQ(r0(imp_lseek(uint32_t(fd), 1, SEEK_CUR, 0, 0)), -1);
    EXPECT_EQ(g_errno, EOVERFLOW);
    EXPECT_EQ(lseek64(fd, 0, SEEK_CUR), INT32_MAX);
    close(fd);

    // stream positions
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    g_errno = UNTOUCHED;
    // 3 GiB is 3221225472, which fits 32 unsigned bits but not 32 signed ones, so this checks the
    // signed limit. The host call sets the position because imp_fseek takes its offset in one
    // 32-bit register.
    ASSERT_EQ(fseeko64(f, 3ll << 30, SEEK_SET), 0);
    EXPECT_EQ(r0(imp_ftell(gaddr(f), 0, 0, 0, 0)), -1);
    EXPECT_EQ(g_errno, EOVERFLOW);
    g_errno = UNTOUCHED;
    // After the refusal the stream is still usable: a seek to a small offset works and its
    // position is reported again.
    EXPECT_EQ(r0(imp_fseek(gaddr(f), 10, SEEK_SET, 0, 0)), 0);
    EXPECT_EQ(r0(imp_ftell(gaddr(f), 0, 0, 0, 0)), 10);
    EXPECT_EQ(g_errno, UNTOUCHED);
    std::fclose(f);
}

// A null path is reported as EFAULT through the guest errno instead of crashing the process, and
// the record keeps its filler bytes.
TEST_F(GuestFiles, StatOfANullPathFails) {
    std::vector<uint8_t> rec(104, 0xAA);
    EXPECT_EQ(r0(imp_stat(0, gaddr(rec.data()), 0, 0, 0)), -1);
    EXPECT_EQ(g_errno, EFAULT);
    EXPECT_EQ(rec, std::vector<uint8_t>(104, 0xAA));
}

TEST_F(GuestFiles, FailedStatLeavesTheRecordAlone) {
    std::vector<uint8_t> rec(104, 0xAA);
    EXPECT_EQ(r0(imp_stat(g(dir.file("missing")), gaddr(rec.data()), 0, 0, 0)), -1);
    EXPECT_EQ(g_errno, ENOENT);
    EXPECT_EQ(errno, ENOENT) << "the trace line must not change the host errno";
    EXPECT_EQ(rec, std::vector<uint8_t>(104, 0xAA));
}

// Reads every entry of a directory through readdir, checking each entry's layout.
std::map<std::string, uint8_t> list_directory(uint32_t d) {
    std::map<std::string, uint8_t> seen;
    while (uint32_t e = uint32_t(imp_readdir(d, 0, 0, 0, 0))) {
        // The calls on one thread hand out the same entry again, so each read overwrites the last
        // one. What is needed from an entry must be copied out before the next read, as name is
        // here.
        EXPECT_EQ(e, gaddr(&g_dirent));
        const uint8_t* b = ptr<const uint8_t>(e);
        std::string name(reinterpret_cast<const char*>(b + 19));
        // The length is stored low byte first: 280 is 0x18 in byte 16 and 0x01 in byte 17.
        EXPECT_EQ(b[16] | b[17] << 8, 280) << name;
        // Since the entry is reused, a short name read after a long one would otherwise leave the
        // tail of the long one behind. The bytes from the end of the name up to 280 must therefore
        // be zero.
        for (size_t i = 19 + name.size(); i < 280; i++) EXPECT_EQ(b[i], 0) << name << " byte " << i;
        seen[name] = b[18];
        if (name != "." && name != "..") {
            struct stat64 st;
            stat64(name.c_str(), &st);  // relative to the directory (the test changes into it)
            uint64_t ino;
            std::memcpy(&ino, b, 8);
            EXPECT_EQ(ino, uint64_t(st.st_ino)) << name;
        }
    }
    return seen;
}

// The names of a directory's entries, through readdir.
std::set<std::string> list_directory_names(uint32_t d) {
    std::set<std::string> out;
    while (uint32_t e = uint32_t(imp_readdir(d, 0, 0, 0, 0))) out.insert(ptr<const char>(e) + 19);
    return out;
}

TEST_F(GuestFiles, ReaddirFillsTheGuestEntry) {
    cvtest::write_bytes(dir.file("file"), {'1'});
    mkdir(dir.file("sub").c_str(), 0755);
    // 255 characters is the longest file name Linux file systems commonly take, so this name fills
    // the entry's name field up to its closing zero.
    std::string name255(255, 'n');
    cvtest::write_bytes(dir.file(name255), {});
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // list_directory looks up names relative to the host's working folder. The old folder is
    // restored at the end, before the temporary directory goes away and before other tests run.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    uint32_t d = uint32_t(imp_opendir(g(dir.path()), 0, 0, 0, 0));
    ASSERT_NE(d, 0u);
    auto seen = list_directory(d);
    // Three entries made above plus "." and "..". The size is checked before the lookups below,
    // because operator[] would add a missing name to the map with type 0 and so change the count.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen["file"], DT_REG);
    EXPECT_EQ(seen["sub"], DT_DIR);
    EXPECT_EQ(seen[name255], DT_REG);
    // The host's readdir returns null both at the end and on failure, and errno alone tells them
    // apart. The stale EIO checks that it is neither taken for a failure of this read nor lost.
    errno = EIO;
    EXPECT_EQ(imp_readdir(d, 0, 0, 0, 0), 0u);  // still at the end
    EXPECT_EQ(g_errno, UNTOUCHED) << "the end of a directory is not an error";
    EXPECT_EQ(errno, EIO) << "the host errno is kept across a directory read";
    EXPECT_EQ(r0(imp_closedir(d, 0, 0, 0, 0)), 0);
    ASSERT_EQ(chdir(old), 0);
}

TEST_F(GuestFiles, ReaddirR) {
    cvtest::write_bytes(dir.file("only"), {});
    DIR* d = opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    // The entry takes 280 bytes; the other 8 are guards, and the first of them is checked after
    // each read.
    std::vector<uint8_t> entry(288, 0xAA);
    uint32_t result = 0xDEADBEEF;

    // The error, 22 for EINVAL, is the return value itself, and the guest errno word stays as it
    // was. With a null directory but a valid result word, that word is set to 0.
    EXPECT_EQ(r0(imp_readdir_r(gaddr(d), gaddr(entry.data()), 0, 0, 0)), 22);  // no result word
    EXPECT_EQ(r0(imp_readdir_r(0, gaddr(entry.data()), gaddr(&result), 0, 0)), 22);
    EXPECT_EQ(result, 0u);

    std::vector<std::string> names;
    for (;;) {
        // The end of the directory is a success as well: the return value is 0 and the result word
        // is 0, so the loop must test result and not the return value.
        ASSERT_EQ(r0(imp_readdir_r(gaddr(d), gaddr(entry.data()), gaddr(&result), 0, 0)), 0);
        if (!result) break;
        EXPECT_EQ(result, gaddr(entry.data()));
        names.push_back(reinterpret_cast<const char*>(entry.data() + 19));
        EXPECT_EQ(entry[280], 0xAA) << "wrote past the entry";
    }
    EXPECT_EQ(names.size(), 3u) << "the calls without a result word must not have read an entry";
    EXPECT_EQ(g_errno, UNTOUCHED);
    closedir(d);
}

// An empty directory still yields "." and "..", one for each of the two reads. The thread is
// joined at once, so the reads never overlap on the shared DIR.
TEST_F(GuestFiles, EachThreadHasItsOwnEntry) {
    DIR* d = opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    uint32_t here = uint32_t(imp_readdir(gaddr(d), 0, 0, 0, 0));
    uint32_t there = 0;
    std::thread([&] { there = uint32_t(imp_readdir(gaddr(d), 0, 0, 0, 0)); }).join();
    EXPECT_NE(here, 0u);
    EXPECT_NE(there, 0u);
    // The first thread's entry still exists while the second one reads, so equal addresses would
    // mean a shared entry. The second address is just compared, not read through, because its
    // thread has ended.
    EXPECT_NE(here, there);
    closedir(d);
}

struct ErrnoCase {
    const char* what;
    // Kept as a callable so that the import runs after run_errno_cases has reset both errno
    // values, not while the table is being built.
    std::function<uint64_t()> call;
    int32_t want_r0;
    int32_t want_errno;  // UNTOUCHED: the guest errno word must keep its value
};

// The cases run in the order of the table and share files and streams, so a case may depend on the
// position or state that an earlier one left. A failed expectation does not stop the later cases.
void run_errno_cases(const std::vector<ErrnoCase>& cases) {
    for (const auto& c : cases) {
        g_errno = UNTOUCHED;
        errno = EIO;  // a stale host value that must not leak on success
        EXPECT_EQ(r0(c.call()), c.want_r0) << c.what;
        EXPECT_EQ(g_errno, c.want_errno) << c.what;
    }
}

TEST_F(GuestFiles, ErrnoIsSetOnFailureOnly) {
    std::string file = dir.file("f"), missing = dir.file("missing"), newdir = dir.file("new");
    cvtest::write_bytes(file, {'a', 'b'});
    std::vector<char> buf(64);
    uint32_t b = gaddr(buf.data());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The stream takes over the read end, so the fclose below closes it, while the write end is
    // closed by its own number. Keeping it as a stream gives imp_ftell something that has no
    // position.
    FILE* pipe_in = fdopen(fds[0], "r");
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // /dev/full refuses writes with ENOSPC. The text waits in the stream's buffer, so the failure
    // surfaces in the imp_fflush case, and for the second stream in the imp_fclose case.
    std::fputs("pending", full);
    FILE* full2 = std::fopen("/dev/full", "w");
    std::fputs("pending", full2);
    FILE* rd = std::fopen(file.c_str(), "r");
    int fd = open(file.c_str(), O_RDONLY);

    // The order of the success cases matters. rd holds "ab": the seek to 1, the pushed back 'z'
    // and its read leave it before 'b', so the two reads of "fgetc at the end" give 'b' and then
    // -1. On fd, the seek to 1 leaves one byte to read although 8 are asked for. newdir must be
    // made before it is removed.
    run_errno_cases({
        {"open missing", [&] { return imp_open(g(missing), O_RDONLY, 0, 0, 0); }, -1, ENOENT},
        {"close bad", [&] { return imp_close(uint32_t(-1), 0, 0, 0, 0); }, -1, EBADF},
        {"fsync bad", [&] { return imp_fsync(uint32_t(-1), 0, 0, 0, 0); }, -1, EBADF},
        {"read bad", [&] { return imp_read(uint32_t(-1), b, 4, 0, 0); }, -1, EBADF},
        {"write bad", [&] { return imp_write(uint32_t(-1), b, 4, 0, 0); }, -1, EBADF},
        {"lseek bad", [&] { return imp_lseek(uint32_t(-1), 0, SEEK_SET, 0, 0); }, -1, EBADF},
        {"ftruncate bad", [&] { return imp_ftruncate(uint32_t(-1), 0, 0, 0, 0); }, -1, EBADF},
        {"unlink missing", [&] { return imp_unlink(g(missing), 0, 0, 0, 0); }, -1, ENOENT},
        {"rmdir missing", [&] { return imp_rmdir(g(missing), 0, 0, 0, 0); }, -1, ENOENT},
        {"remove missing", [&] { return imp_remove(g(missing), 0, 0, 0, 0); }, -1, ENOENT},
        {"chdir missing", [&] { return imp_chdir(g(missing), 0, 0, 0, 0); }, -1, ENOENT},
        {"mkdir existing", [&] { return imp_mkdir(g(dir.path()), 0755, 0, 0, 0); }, -1, EEXIST},
        {"chmod missing", [&] { return imp_chmod(g(missing), 0644, 0, 0, 0); }, -1, ENOENT},
        {"rename missing", [&] { return imp_rename(g(missing), g(file), 0, 0, 0); }, -1, ENOENT},
        {"getcwd too small", [&] { return imp_getcwd(b, 1, 0, 0, 0); }, 0, ERANGE},
        {"fstat bad", [&] { return imp_fstat(uint32_t(-1), b, 0, 0, 0); }, -1, EBADF},
        {"fopen missing", [&] { return imp_fopen(g(missing), g("r"), 0, 0, 0); }, 0, ENOENT},
        {"opendir missing", [&] { return imp_opendir(g(missing), 0, 0, 0, 0); }, 0, ENOENT},
        {"opendir of a file", [&] { return imp_opendir(g(file), 0, 0, 0, 0); }, 0, ENOTDIR},
        {"opendir null", [&] { return imp_opendir(0, 0, 0, 0, 0); }, 0, EFAULT},
        {"closedir null", [&] { return imp_closedir(0, 0, 0, 0, 0); }, -1, EINVAL},
        {"fseek bad origin", [&] { return imp_fseek(gaddr(rd), 0, 77, 0, 0); }, -1, EINVAL},
        {"ftell on a pipe", [&] { return imp_ftell(gaddr(pipe_in), 0, 0, 0, 0); }, -1, ESPIPE},
        {"fflush full device", [&] { return imp_fflush(gaddr(full), 0, 0, 0, 0); }, -1, ENOSPC},
        {"fclose full device", [&] { return imp_fclose(gaddr(full2), 0, 0, 0, 0); }, -1, ENOSPC},
        // successes leave the word alone
        {"mkdir new", [&] { return imp_mkdir(g(newdir), 0755, 0, 0, 0); }, 0, UNTOUCHED},
        {"rmdir new", [&] { return imp_rmdir(g(newdir), 0, 0, 0, 0); }, 0, UNTOUCHED},
        {"lseek", [&] { return imp_lseek(uint32_t(fd), 1, SEEK_SET, 0, 0); }, 1, UNTOUCHED},
        {"read", [&] { return imp_read(uint32_t(fd), b, 8, 0, 0); }, 1, UNTOUCHED},
        {"fseek", [&] { return imp_fseek(gaddr(rd), 1, SEEK_SET, 0, 0); }, 0, UNTOUCHED},
        {"ftell", [&] { return imp_ftell(gaddr(rd), 0, 0, 0, 0); }, 1, UNTOUCHED},
        {"ungetc", [&] { return imp_ungetc('z', gaddr(rd), 0, 0, 0); }, 'z', UNTOUCHED},
        {"fgetc", [&] { return imp_fgetc(gaddr(rd), 0, 0, 0, 0); }, 'z', UNTOUCHED},
        {"close", [&] { return imp_close(uint32_t(fd), 0, 0, 0, 0); }, 0, UNTOUCHED},
        // imports outside the errno rule never touch the word, even when they fail
        {"fgetc at the end",
         [&] { return (imp_fgetc(gaddr(rd), 0, 0, 0, 0), imp_fgetc(gaddr(rd), 0, 0, 0, 0)); }, -1, UNTOUCHED},
        {"fgets at the end", [&] { return imp_fgets(b, 64, gaddr(rd), 0, 0); }, 0, UNTOUCHED},
        {"fread not readable", [&] { return imp_fread(b, 1, 4, gaddr(full), 0); }, 0, UNTOUCHED},
        {"fwrite not writable", [&] { return imp_fwrite(b, 1, 4, gaddr(rd), 0); }, 0, UNTOUCHED},
        {"fputs not writable", [&] { return imp_fputs(g("x"), gaddr(rd), 0, 0, 0); }, -1, UNTOUCHED},
        {"fcntl", [&] { return imp_fcntl(uint32_t(-1), F_GETFL, 0, 0, 0); }, 0, UNTOUCHED},
        {"fwide", [&] { return imp_fwide(gaddr(rd), 1, 0, 0, 0); }, 0, UNTOUCHED},
    });
    // full2 and fd are missing from this cleanup because the "fclose full device" and "close"
    // cases have already closed them; closing them twice would be an error.
    std::fclose(rd);
    std::fclose(pipe_in);
    close(fds[1]);
    std::fclose(full);
}

TEST_F(GuestFiles, DescriptorRoundTrip) {
    std::string path = dir.file("d.bin");
    int32_t fd = r0(imp_open(g(path), O_RDWR | O_CREAT | O_TRUNC, 0600, 0, 0));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(r0(imp_write(uint32_t(fd), g("0123456789"), 10, 0, 0)), 10);
    // The file is now "012345". Truncating does not move the position, which is still 10, so the
    // seek below is needed before reading.
    EXPECT_EQ(r0(imp_ftruncate(uint32_t(fd), 6, 0, 0, 0)), 0);
    // The offset arrives as 0xFFFFFFFE and must be read as -2: two bytes before the end at 6 is
    // position 4. Taken as unsigned it would lie about 4 GiB past the end.
    EXPECT_EQ(r0(imp_lseek(uint32_t(fd), uint32_t(-2), SEEK_END, 0, 0)), 4);
    char buf[8] = {};
    // 8 bytes are asked for but 2 are left. The zeroed buffer supplies the end of the string for
    // the comparison.
    EXPECT_EQ(r0(imp_read(uint32_t(fd), gaddr(buf), 8, 0, 0)), 2);
    EXPECT_STREQ(buf, "45");
    EXPECT_EQ(r0(imp_fsync(uint32_t(fd), 0, 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_close(uint32_t(fd), 0, 0, 0, 0)), 0);

    std::string moved = dir.file("moved.bin");
    EXPECT_EQ(r0(imp_rename(g(path), g(moved), 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_chmod(g(moved), 0400, 0, 0, 0)), 0);
    struct stat st;
    ASSERT_EQ(stat(moved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    EXPECT_EQ(st.st_size, 6);
    // A file without write permission can still be unlinked, since removing a name needs write
    // permission on its directory.
    EXPECT_EQ(r0(imp_unlink(g(moved), 0, 0, 0, 0)), 0);
    EXPECT_NE(access(moved.c_str(), F_OK), 0);
    EXPECT_EQ(g_errno, UNTOUCHED);
}

TEST_F(GuestFiles, OpenFlagsUseTheGuestValues) {
    // The ARM values of the flags that differ on x86.
    const uint32_t G_DIRECTORY = 040000, G_NOFOLLOW = 0100000, G_DIRECT = 0200000, G_LARGEFILE = 0400000;
    // The same bits mean other things on the two sides: 040000 is O_DIRECTORY for the guest but
    // O_DIRECT on x86. Passed on untranslated, a request for a directory would turn into one for
    // direct I/O.
    EXPECT_EQ(host_open_flags(G_DIRECTORY | O_RDONLY), O_DIRECTORY | O_RDONLY);
    EXPECT_EQ(host_open_flags(G_NOFOLLOW | G_DIRECT | G_LARGEFILE), O_NOFOLLOW | O_DIRECT | O_LARGEFILE);
    // These flags have the same values on both sides and must come through unchanged, without
    // picking up extra bits.
    EXPECT_EQ(host_open_flags(O_RDWR | O_CREAT | O_EXCL | O_TRUNC | O_APPEND | O_NONBLOCK),
              O_RDWR | O_CREAT | O_EXCL | O_TRUNC | O_APPEND | O_NONBLOCK);

    std::string file = dir.file("plain");
    std::fclose(std::fopen(file.c_str(), "w"));
    // The same flag through a real open: a directory is accepted and a plain file is refused with
    // ENOTDIR, which would not happen if the flag were lost on the way.
    int32_t fd = r0(imp_open(g(dir.path()), G_DIRECTORY, 0, 0, 0));
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(r0(imp_open(g(file), G_DIRECTORY, 0, 0, 0)), -1);
    EXPECT_EQ(g_errno, ENOTDIR);
}

TEST_F(GuestFiles, StreamRoundTrip) {
    std::string path = dir.file("s.txt");
    uint32_t f = uint32_t(imp_fopen(g(path), g("w+"), 0, 0, 0));
    ASSERT_NE(f, 0u);
    // The result counts items and not bytes: 2 items of 6 bytes are the 12 characters of the text.
    EXPECT_EQ(r0(imp_fwrite(g("hello\nworld\n"), 6, 2, f, 0)), 2);
    // C requires a seek or flush between writing and reading on an update stream, so this call is
    // more than a rewind.
    EXPECT_EQ(r0(imp_fseek(f, 0, SEEK_SET, 0, 0)), 0);
    char line[16];
    EXPECT_EQ(uint32_t(imp_fgets(gaddr(line), sizeof line, f, 0, 0)), gaddr(line));
    EXPECT_STREQ(line, "hello\n");
    EXPECT_EQ(r0(imp_fgetc(f, 0, 0, 0, 0)), 'w');
    // Reading 'w' moved the position from 6 to 7 and pushing a character back returns it to 6. The
    // next read yields the pushed 'W' and then the file's own "orld\n", 6 bytes in all; the file
    // itself keeps its 'w'.
    EXPECT_EQ(r0(imp_ungetc('W', f, 0, 0, 0)), 'W');
    EXPECT_EQ(r0(imp_ftell(f, 0, 0, 0, 0)), 6);
    char rest[8] = {};
    EXPECT_EQ(r0(imp_fread(gaddr(rest), 1, sizeof rest, f, 0)), 6);
    EXPECT_EQ(std::string(rest, 6), "World\n");
    EXPECT_EQ(r0(imp_fclose(f, 0, 0, 0, 0)), 0);
    EXPECT_EQ(cvtest::read_text(path), "hello\nworld\n");
}

// A named pipe, a folder or a device where a file should be is refused at once (never waited
// on), with the guest errno set and one line naming the path; each case runs in a child, so that
// an open that waits fails the test instead of holding it.
TEST_F(GuestFiles, OpenAndFopenRefuseWhatIsNotARegularFile) {
    const std::string pipe = dir.file("pipe"), folder = dir.file("folder");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    struct Case {
        std::string path;
        int32_t guest_errno;
        const char* reason;
    };
    // The folder is refused even for reading, which a plain host open would allow. The guest gets
    // a descriptor for a folder when it passes its directory flag, as OpenFlagsUseTheGuestValues
    // shows.
    const Case cases[] = {
        {pipe, ENXIO, "not-a-regular-file"},
        {folder, EISDIR, "directory"},
        {"/dev/null", ENXIO, "not-a-regular-file"},
    };
    for (const Case& c : cases) {
        const cvtest::RunResult r = cvtest::run_in_child(
            [&] {
                // The child prints its results and the parent checks the text. The flags print as
                // 0, 1 and 2, which are the names the parent looks for. On a pipe with no other
                // end open, a plain read-only or write-only open would wait.
                for (uint32_t flags : {uint32_t(O_RDONLY), uint32_t(O_WRONLY), uint32_t(O_RDWR)}) {
                    g_errno = UNTOUCHED;
                    const int32_t fd = r0(imp_open(g(c.path), flags, 0, 0, 0));
                    std::printf("open %u -> %d errno %d\n", flags, fd, g_errno);
                }
                for (const char* mode : {"r", "w", "a+"}) {
                    g_errno = UNTOUCHED;
                    const uint32_t f = uint32_t(imp_fopen(g(c.path), g(mode), 0, 0, 0));
                    std::printf("fopen %s -> %u errno %d\n", mode, f, g_errno);
                }
            },
            10);
        ASSERT_EQ(r.status, 0) << c.path << "\n" << r.err;
        for (const char* call : {"open 0", "open 1", "open 2", "fopen r", "fopen w", "fopen a+"}) {
            // The first letter picks the failure value: -1 for open, 0 for fopen. For the pipe the
            // first line expected is "open 0 -> -1 errno 6", as ENXIO is 6 on Linux.
            const std::string expected = std::string(call) + " -> " + (call[0] == 'o' ? "-1" : "0") +
                                         " errno " + std::to_string(c.guest_errno) + "\n";
            EXPECT_NE(r.out.find(expected), std::string::npos) << c.path << "\n" << r.out;
        }
        // The first refusal of the path is shown; the run's later ones are not.
        const std::string line =
            "[GUEST_RESOURCE_REFUSED] op=open path=" + c.path + " reason=" + c.reason + "\n";
        // Six calls are refused in each child but one line is shown. A fresh child for each path
        // also keeps one path's refusals from affecting the count for the next.
        EXPECT_EQ(count_of(r.err, "[GUEST_RESOURCE_REFUSED] "), 1) << r.err;
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    }
}

// A regular file opened through the imports is blocking unless the guest asked otherwise, and the
// stream modes keep their meaning (creation, truncation, appending, exclusive creation).
TEST_F(GuestFiles, RegularFilesOpenAsAskedFor) {
    const std::string path = dir.file("plain");
    cvtest::write_bytes(path, {'a', 'b', 'c'});
    int32_t fd = r0(imp_open(g(path), O_RDONLY, 0, 0, 0));
    ASSERT_GE(fd, 0);
    // F_GETFL reports the flags the open file really has, so a non-blocking flag left behind by
    // the import's own way of opening would show here.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);
    fd = r0(imp_open(g(path), O_RDONLY | O_NONBLOCK, 0, 0, 0));
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);

    uint32_t f = uint32_t(imp_fopen(g(path), g("ab"), 0, 0, 0));
    ASSERT_NE(f, 0u);
    EXPECT_EQ(fcntl(fileno(hostfile(f)), F_GETFL) & O_NONBLOCK, 0);
    imp_fwrite(g("d"), 1, 1, f, 0);
    // Closing writes out the buffered byte, so it must come before the file is read back.
    // Appending gives "abcd"; "r+" below then overwrites from the start without truncating and
    // gives "Xbcd".
    imp_fclose(f, 0, 0, 0, 0);
    EXPECT_EQ(cvtest::read_text(path), "abcd");
    f = uint32_t(imp_fopen(g(path), g("r+"), 0, 0, 0));
    ASSERT_NE(f, 0u);
    imp_fwrite(g("X"), 1, 1, f, 0);
    imp_fclose(f, 0, 0, 0, 0);
    EXPECT_EQ(cvtest::read_text(path), "Xbcd");
    f = uint32_t(imp_fopen(g(path), g("w"), 0, 0, 0));
    ASSERT_NE(f, 0u);
    imp_fclose(f, 0, 0, 0, 0);
    EXPECT_EQ(cvtest::read_text(path), "");
    g_errno = UNTOUCHED;
    // The x makes an existing file an error even though plain "w" has just opened this same file.
    // With b between the letters, "wbx" must still be understood and create a new file.
    EXPECT_EQ(uint32_t(imp_fopen(g(path), g("wx"), 0, 0, 0)), 0u);
    EXPECT_EQ(g_errno, EEXIST);
    const std::string created = dir.file("created");
    f = uint32_t(imp_fopen(g(created), g("wbx"), 0, 0, 0));
    ASSERT_NE(f, 0u);
    imp_fclose(f, 0, 0, 0, 0);
    struct stat st;
    EXPECT_EQ(stat(created.c_str(), &st), 0);
}

TEST_F(GuestFiles, FflushOfNullFlushesEveryHostStream) {
    std::string path = dir.file("pending");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    // Three bytes fit the stream's buffer, so nothing has reached the file yet. This check proves
    // that the import's flush, and not an earlier write, puts them there.
    EXPECT_EQ(cvtest::read_text(path), "");
    EXPECT_EQ(r0(imp_fflush(0, 0, 0, 0, 0)), 0);
    EXPECT_EQ(cvtest::read_text(path), "abc");
    std::fclose(f);
}

// ---- the game's names for its folders ----

// The save folder under a name the game never sees: one with a list separator, a space and
// letters beyond ASCII, as a user's folders are named.
class GameFolders : public GuestFiles {
protected:
    void SetUp() override {
        GuestFiles::SetUp();
        ASSERT_EQ(mkdir(host.c_str(), 0755), 0);
        setenv("CV_DATA", host.c_str(), 1);
    }
    void TearDown() override {
        // The guest's working folder belongs to the process and would outlast the test, possibly
        // naming a directory that is about to be deleted. It is reset while CV_DATA is still set.
        change_guest_working_folder(GUEST_DATA_FOLDER);
        unsetenv("CV_DATA");
    }
    // Built from dir, a member of the base class and so already constructed when this initializer
    // runs.
    const std::string host = dir.file("Smith, John; d\xc3\xa9j\xc3\xa0 vu");
    const std::string root = GUEST_DATA_FOLDER;
};

// The folder's name and the names under it, and relative names, lead into the save folder; any
// other path is the host's own, also one that only begins with the same letters.
TEST_F(GameFolders, TheGamesNamesLeadIntoTheSaveFolderAndOtherPathsStayTheHosts) {
    // The name must match up to a separator: root + "x/files" shares the letters but is left
    // alone. A trailing slash is kept, and an empty path stays empty instead of becoming the
    // working folder.
    const struct {
        std::string guest, want;
    } cases[] = {
        {root, host},
        {root + "/", host + "/"},
        {root + "/files/profile.sav", host + "/files/profile.sav"},
        {"var/platform.cfg", host + "/var/platform.cfg"},
        {"platform.cfg", host + "/platform.cfg"},
        {root + "x/files", root + "x/files"},
        {"/proc/cpuinfo", "/proc/cpuinfo"},
        {dir.file("elsewhere"), dir.file("elsewhere")},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(host_path_of(c.guest), c.want) << c.guest;
    EXPECT_EQ(guest_data_folder_on_host(), host);
    // Lines name the game's files by their host paths; a name of its own file system stays as it is.
    EXPECT_EQ(host_name_of(root + "/files/a.m3g"), host + "/files/a.m3g");
    // This is where host_name_of and host_path_of differ: the latter would lead the same relative
    // name into the save folder.
    EXPECT_EQ(host_name_of("models/a.m3g"), "models/a.m3g");
}

// Every path-taking import works on the host path: what the game makes under its names is in the
// save folder.
TEST_F(GameFolders, ThePathImportsWorkInTheSaveFolder) {
    const std::string files = root + "/files";
    EXPECT_EQ(r0(imp_mkdir(g(files), 0755, 0, 0, 0)), 0);
    const int fd = r0(imp_open(g(files + "/a.sav"), O_WRONLY | O_CREAT, 0644, 0, 0));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(r0(imp_write(uint32_t(fd), g("abc"), 3, 0, 0)), 3);
    close(fd);
    EXPECT_EQ(cvtest::read_text(host + "/files/a.sav"), "abc");
    std::vector<uint8_t> rec(104, 0);
    EXPECT_EQ(r0(imp_stat(g("files/a.sav"), gaddr(rec.data()), 0, 0, 0)), 0) << "relative to its folder";
    EXPECT_EQ(u32_at(rec, 48), 3u);
    // The old name is absolute and the new one relative, so both arguments must be translated,
    // each on its own.
    EXPECT_EQ(r0(imp_rename(g(files + "/a.sav"), g("files/b.sav"), 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_chmod(g(files + "/b.sav"), 0600, 0, 0, 0)), 0);
    FILE* f = ptr<FILE>(uint32_t(imp_fopen(g(files + "/b.sav"), g("r"), 0, 0, 0)));
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const uint32_t d = uint32_t(imp_opendir(g(files), 0, 0, 0, 0));
    ASSERT_NE(d, 0u);
    // The whole set is compared, so a leftover "a.sav" would fail here as surely as a missing
    // "b.sav".
    EXPECT_EQ(list_directory_names(d), (std::set<std::string>{".", "..", "b.sav"}));
    imp_closedir(d, 0, 0, 0, 0);
    struct stat st;
    ASSERT_EQ(stat((host + "/files/b.sav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // rmdir takes empty folders only, so the file and the subfolder have to go first. imp_remove
    // is used on a folder here to show that it handles more than files.
    EXPECT_EQ(r0(imp_unlink(g(files + "/b.sav"), 0, 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_mkdir(g("files/sub"), 0755, 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_remove(g(files + "/sub"), 0, 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_rmdir(g(files), 0, 0, 0, 0)), 0);
    EXPECT_EQ(g_errno, UNTOUCHED);
    EXPECT_NE(stat(host.c_str(), &st), -1);
    EXPECT_EQ(stat((host + "/files").c_str(), &st), -1) << "removed where it was made";
}

// The game runs in its data folder and may change its folder; the host's own working folder stays
// where the program started, so that the host's relative paths keep their meaning.
TEST_F(GameFolders, TheGameHasAWorkingFolderOfItsOwn) {
    char before[4096], buf[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The guest is told its own name for the folder, not the host path behind it.
    EXPECT_EQ(uint32_t(imp_getcwd(gaddr(buf), sizeof buf, 0, 0, 0)), gaddr(buf));
    EXPECT_EQ(std::string(buf), root);
    ASSERT_EQ(mkdir((host + "/var").c_str(), 0755), 0);
    // A relative name is resolved against the guest's current folder, so relative paths lead into
    // host + "/var" from here on.
    EXPECT_EQ(r0(imp_chdir(g("var"), 0, 0, 0, 0)), 0);
    EXPECT_EQ(uint32_t(imp_getcwd(gaddr(buf), sizeof buf, 0, 0, 0)), gaddr(buf));
    EXPECT_EQ(std::string(buf), root + "/var");
    EXPECT_EQ(host_path_of("platform.cfg"), host + "/var/platform.cfg");
    // Another folder of the host, by its path; a file is no folder to run in.
    EXPECT_EQ(r0(imp_chdir(g(dir.path()), 0, 0, 0, 0)), 0);
    EXPECT_EQ(host_path_of("x"), dir.path() + "/x");
    cvtest::write_bytes(dir.file("plain"), {1});
    // The working folder is now dir.path(), so "plain" does exist there. The refusal is thus
    // ENOTDIR for a file and not ENOENT for a missing name.
    EXPECT_EQ(r0(imp_chdir(g("plain"), 0, 0, 0, 0)), -1);
    EXPECT_EQ(g_errno, ENOTDIR);
    EXPECT_EQ(r0(imp_chdir(g(""), 0, 0, 0, 0)), -1) << "an empty path names no folder";
    EXPECT_EQ(g_errno, ENOENT);
    // The text and its end must fit the buffer.
    ASSERT_EQ(r0(imp_chdir(g(root), 0, 0, 0, 0)), 0);
    // A buffer of root.size() bytes holds the text but not its closing zero, so the call fails
    // with ERANGE. One byte more is just enough.
    EXPECT_EQ(uint32_t(imp_getcwd(gaddr(buf), root.size(), 0, 0, 0)), 0u);
    EXPECT_EQ(g_errno, ERANGE);
    EXPECT_EQ(uint32_t(imp_getcwd(gaddr(buf), root.size() + 1, 0, 0, 0)), gaddr(buf));
    EXPECT_EQ(std::string(buf), root);
    EXPECT_EQ(std::string(getcwd(buf, sizeof buf)), before) << "the host's folder did not change";
}

// ---- the file-access trace: decided once per process, so each case runs in a fresh one ----

// 100 failed accesses and one successful one, then the process ends.
void accesses(const char* trace_setting, const char* verbose = "1") {
    // A null setting removes the variable, which differs from setting it to the empty string; the
    // tests use both.
    for (auto [name, value] : {std::pair{"CV_ASSET_TRACE", trace_setting}, std::pair{"CV_VERBOSE", verbose}})
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    cvtest::TempDir dir;
    std::string missing = dir.file("missing");
    // The null path is the first miss, and the 99 fopen calls below bring the total to 100. The
    // directory opened last exists, so it is the one success.
    imp_stat(0, 0, 0, 0, 0);
    for (int i = 0; i < 99; i++) imp_fopen(g(missing), g("r"), 0, 0, 0);
    imp_opendir(g(dir.path()), 0, 0, 0, 0);
    std::fflush(stderr);
    // The death tests expect exit code 0. Ending here also means that stderr holds nothing but
    // what these accesses caused.
    std::exit(0);
}

class AssetTrace : public ::testing::TestWithParam<const char*> {};

TEST_P(AssetTrace, ShowsTheFirst96MissesOnlyWhenOff) {
    // In this style the child starts the test program anew instead of just forking, so the trace
    // setting is decided afresh from the variables that accesses() sets.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        accesses(GetParam()), ::testing::ExitedWithCode(0), ::testing::Truly([](const std::string& err) {
            // 96 lines are the stat miss, which must be the very first output, and 95 of the 99
            // fopen misses; the last four are dropped. As the total for the common prefix is also
            // 96, the successful opendir has shown no line.
            return err.rfind("[GUEST_RESOURCE_MISS] op=stat path=(null) errno=14\n", 0) == 0 &&
                   count_of(err, "[GUEST_RESOURCE_MISS] op=fopen path=/tmp/") == 95 &&
                   count_of(err, "/missing errno=2\n") == 95 && count_of(err, "[GUEST_RESOURCE_") == 96;
        }));
}
// Unset, empty and "0" must all count as off.
INSTANTIATE_TEST_SUITE_P(Off, AssetTrace, ::testing::Values(nullptr, "", "0"));

// Without the progress lines a run that misses files says nothing of them.
TEST(AssetTraceOff, ShowsNoMissWithoutTheProgressLines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        accesses(nullptr, nullptr), ::testing::ExitedWithCode(0),
        ::testing::Truly([](const std::string& err) { return count_of(err, "[GUEST_RESOURCE_") == 0; }));
}

// With the trace on, the limit of 96 does not apply: all 99 fopen misses appear, and so does the
// successful opendir, the one line with errno=0.
TEST(AssetTraceOn, ShowsEveryAccess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(accesses("1"), ::testing::ExitedWithCode(0), ::testing::Truly([](const std::string& err) {
                    return count_of(err, "[GUEST_RESOURCE_MISS] op=fopen ") == 99 &&
                           count_of(err, "[GUEST_RESOURCE_OK] op=opendir path=/tmp/") == 1 &&
                           count_of(err, " errno=0\n") == 1;
                }));
}

}  // namespace
