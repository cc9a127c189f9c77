// The platform file object on real files in a temporary directory: construction, opening with
// every creation disposition, reading, writing, positions, sizes, truncation, closing and
// destruction, the error paths, the path operations and the asset-prefix rules.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "../files_test_util.h"

using namespace ftest;

namespace {

// Exercises one file handle per test through its constructors, its open routine and its numbered
// io slots, then checks the return values, the handle's fields and the real file on disk. The
// fixture owns the handle and a temporary directory; construct() must run before any open or io
// call, and it may run again to start over on another path. The fields keep the state of the last
// open, so the tests read them directly after each call. The final test needs no handle and checks
// the search for the asset prefix.
constexpr int kENOENT = 2, kEEXIST = 17, kEINVAL = 22;

class PlatformFileTest : public testing::Test {
protected:
    PlatformFileTest() { ktest::ensure_loaded(); }
    ~PlatformFileTest() override {
        // The flag keeps the handle's destructor off a struct that was never constructed. This
        // body runs before the members are destroyed, so the directory and the name still exist at
        // this point.
        if (constructed) f_0027744c(h(), 0, 0, 0, gsp());
    }

    u32 h() { return gaddr(&file); }
    // Constructs the handle on a path of the temporary directory (UTF-16 constructor).
    void construct(const std::string& path) {
        // A second construct() destroys the previous handle first, so one test can go through many
        // paths.
        if (constructed) f_0027744c(h(), 0, 0, 0, gsp());
        name = wide(path);
        f_0027b204(h(), gaddr(name.c_str()), 0, 0, gsp());
        constructed = true;
    }
    u32 open(u32 access, u32 disposition, u32 hints = 0) {
        // The fourth argument, fixed at 1, ends up in the sharing field. The hints are the fifth
        // argument and travel on the stack, hence StackArgs.
        return lo32(f_00272ddc(h(), access, disposition, 1, StackArgs(gsp(), {hints}).sp));
    }
    u32 write(const std::string& text) {
        // The WRITE slot answers 1 or 0 for success, not a byte count.
        return io(h(), io_slot::WRITE, gaddr(text.data()), u32(text.size()));
    }
    std::string read(u32 count) {
        std::string out(count, '\0');
        const s32 n = s32(io(h(), io_slot::READ, gaddr(out.data()), count));
        // A failed read (-1) and the end of the file (0) both become an empty string, so tests
        // that must tell them apart call the READ slot themselves.
        out.resize(n > 0 ? u32(n) : 0);
        return out;
    }
    std::string path_text() {
        return std::string(ptr<char>(file.path.begin), file.path.end - file.path.begin);
    }

    cvtest::TempDir dir;
    alignas(8) PlatformFile file{};
    std::u16string name;
    bool constructed = false;
};

TEST_F(PlatformFileTest, ANewHandleIsClosedAndHoldsItsPathInline) {
    // The garbage fill proves that the constructor sets every field checked below. It has to come
    // before construct(), while there is no live handle to overwrite.
    std::memset(&file, 0xA5, sizeof file);
    construct("/tmp/a.txt");
    EXPECT_EQ(file.vtable, gaddr(vt_PlatformFile));
    EXPECT_EQ(file.stream, 0u);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(path_text(), "/tmp/a.txt");
    EXPECT_EQ(file.path.begin, gaddr(file.path_inline));
    // The capacity is stored as an end address, not as a length.
    EXPECT_EQ(file.path.cap, h() + 140);
    EXPECT_EQ(file.path.allocator, lo32(f_0027e560(0, 0, 0, 0, gsp())));
    EXPECT_EQ(file.path.flags, 0u);
    EXPECT_EQ(file.count, 0);
    // The fields are joined with OR, so the result is zero only when all of them are zero.
    EXPECT_EQ(file.access | file.creation | file.sharing, 0u);
    EXPECT_EQ(file.last_error, FILE_ERROR_CLOSED);
    EXPECT_EQ(io(h(), io_slot::TYPE_ID), TYPE_ID_PLATFORM_FILE);

    alignas(8) PlatformFile other{};
    // A null path gives an empty, terminated path.
    f_0027a4f0(gaddr(&other), 0, 0, 0, gsp());
    EXPECT_EQ(other.path.end, other.path.begin);
    EXPECT_EQ(other.path_inline[0], 0);
    f_0027a4f0(gaddr(&other), gaddr("/x/y"), 0, 0, gsp());
    EXPECT_STREQ(ptr<char>(other.path.begin), "/x/y");
    f_0027744c(gaddr(&other), 0, 0, 0, gsp());
}

TEST_F(PlatformFileTest, WriteThenReadBack) {
    construct(dir.file("save.bin"));
    ASSERT_EQ(open(2, 2, 7), 1u);
    EXPECT_EQ(file.access, 2u);
    EXPECT_EQ(file.creation, 2u);
    EXPECT_EQ(file.sharing, 1u);
    EXPECT_EQ(file.hints, 7u);
    EXPECT_EQ(file.last_error, 0);
    EXPECT_EQ(file.backend, BACKEND_POSIX);
    EXPECT_EQ(io(h(), io_slot::ACCESS), 2u);
    EXPECT_EQ(write("hello "), 1u);
    EXPECT_EQ(write("world"), 1u);
    EXPECT_EQ(io(h(), io_slot::FLUSH), 1u);
    EXPECT_EQ(io(h(), io_slot::SIZE), 11u);
    // The argument of TELL selects the origin: 0 measures from the start, 1 from the current
    // position and 2 from the end.
    EXPECT_EQ(io(h(), io_slot::TELL, 0), 11u);
    EXPECT_EQ(io(h(), io_slot::TELL, 2), 0u);
    EXPECT_EQ(io(h(), io_slot::SEEK, 6, 0), 1u);
    // Position 6 of 11 bytes is -5 from the end, and REMAINING gives the same distance as a
    // positive 5.
    EXPECT_EQ(io(h(), io_slot::TELL, 2), u32(-5));
    EXPECT_EQ(io(h(), io_slot::REMAINING), 5u);
    EXPECT_EQ(io(h(), io_slot::TELL, 1), 0u);
    u8 buf[4];
    EXPECT_EQ(s32(io(h(), io_slot::READ, gaddr(buf), 4)), -1);  // a write-only descriptor
    EXPECT_EQ(io(h(), io_slot::CLOSE), 1u);
    EXPECT_EQ(cvtest::read_text(dir.file("save.bin")), "hello world");

    ASSERT_EQ(open(1, 6), 1u);
    // Disposition 6 is recorded as the one it resolves to. Opening for reading makes it 3, which
    // needs an existing file.
    EXPECT_EQ(file.creation, 3u);
    EXPECT_EQ(read(5), "hello");
    // Three back from the end of 11 bytes is offset 8, so a request for 100 bytes returns the last
    // three, and the next read returns none.
    EXPECT_EQ(io(h(), io_slot::SEEK, u32(-3), 2), 1u);
    EXPECT_EQ(read(100), "rld");
    EXPECT_EQ(read(100), "");
    // The reads left the position at 11, so four back is offset 7, the "o" of "world".
    EXPECT_EQ(io(h(), io_slot::SEEK, u32(-4), 1), 1u);
    EXPECT_EQ(read(2), "or");
    EXPECT_EQ(write("x"), 0u);  // opened for reading only
}

TEST_F(PlatformFileTest, CreationDispositions) {
    // An existing file starts with 4 bytes, so a size of 0 afterwards means it was truncated.
    // Disposition 1 refuses an existing file, 2 creates or empties, 3 needs the file, 4 creates or
    // keeps, and 5 needs the file and empties it. With 6 and no file, write access creates one and
    // records 4, while read access fails. The unlisted 9 opens an existing file and is recorded
    // unchanged.
    struct Row {
        bool exists;
        u32 access, disposition;
        u32 opened;
        u32 recorded;    // when opened
        int error;       // when not opened
        s64 size_after;  // -1: file missing
    } rows[] = {
        {false, 2, 1, 1, 1, 0, 0},        {true, 2, 1, 0, 0, kEEXIST, 4}, {true, 2, 2, 1, 2, 0, 0},
        {false, 1, 3, 0, 0, kENOENT, -1}, {true, 3, 3, 1, 3, 0, 4},       {false, 3, 4, 1, 4, 0, 0},
        {true, 3, 4, 1, 4, 0, 4},         {true, 3, 5, 1, 5, 0, 0},       {false, 3, 5, 0, 0, kENOENT, -1},
        {false, 2, 6, 1, 4, 0, 0},        {true, 1, 6, 1, 3, 0, 4},       {false, 1, 6, 0, 0, kENOENT, -1},
        {true, 1, 9, 1, 9, 0, 4},
    };
    int i = 0;
    for (const Row& r : rows) {
        // The counter moves on here, so failure messages show the row's index plus one: the first
        // row uses "d0" and reports 1.
        const std::string path = dir.file("d" + std::to_string(i++));
        if (r.exists) cvtest::write_bytes(path, {1, 2, 3, 4});
        construct(path);
        EXPECT_EQ(open(r.access, r.disposition), r.opened) << i;
        if (r.opened) {
            EXPECT_EQ(file.creation, r.recorded) << i;
            EXPECT_EQ(file.access, r.access) << i;
        } else {
            EXPECT_EQ(file.last_error, r.error) << i;
            EXPECT_EQ(file.fd, -1) << i;
        }
        // Closing before the stat also covers rows whose open failed, as CLOSE accepts a handle
        // with no descriptor.
        io(h(), io_slot::CLOSE);
        struct stat st;
        if (r.size_after < 0)
            EXPECT_NE(::stat(path.c_str(), &st), 0) << i;
        else if (::stat(path.c_str(), &st) == 0)
            EXPECT_EQ(st.st_size, r.size_after) << i;
        else
            ADD_FAILURE() << "missing " << i;
    }
    // Created files get mode 0666 (less the umask).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("d0").c_str(), &st), 0);
    // "d0" was created by the first row. The mask can only be read by setting it, so it was set to
    // 0 and put back at once; a mask of 022 gives mode 0644 here.
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(PlatformFileTest, OpeningAnOpenFileKeepsItsDescriptorAndAccessZeroOpensNothing) {
    construct(dir.file("twice"));
    ASSERT_EQ(open(3, 4), 1u);
    const s32 fd = file.fd;
    // The second open answers 1 without applying its arguments: access stays 3 although 1 was
    // asked for.
    EXPECT_EQ(open(1, 3), 1u);
    EXPECT_EQ(file.fd, fd);
    EXPECT_EQ(file.access, 3u);
    io(h(), io_slot::CLOSE);

    construct(dir.file("never"));
    // Disposition 4 would create the missing file, so its absence below shows that access 0 is
    // turned away before the system is asked. The error field also keeps its closed value.
    EXPECT_EQ(open(0, 4), 0u);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(file.last_error, FILE_ERROR_CLOSED);
    EXPECT_NE(::access(dir.file("never").c_str(), F_OK), 0);
}

TEST_F(PlatformFileTest, AClosedHandleFailsEveryTransfer) {
    construct(dir.file("closed"));
    u8 buf[4];
    // Failure has two forms on a closed handle: READ, SIZE and TELL answer -1, while WRITE,
    // SET_SIZE and SEEK answer 0. FLUSH and CLOSE have nothing to do and answer 1, however often
    // CLOSE is repeated.
    EXPECT_EQ(s32(io(h(), io_slot::READ, gaddr(buf), 4)), -1);
    EXPECT_EQ(io(h(), io_slot::WRITE, gaddr(buf), 4), 0u);
    EXPECT_EQ(io(h(), io_slot::SET_SIZE, 0), 0u);
    EXPECT_EQ(io(h(), io_slot::SEEK, 0, 0), 0u);
    EXPECT_EQ(s32(io(h(), io_slot::SIZE)), -1);
    EXPECT_EQ(s32(io(h(), io_slot::TELL, 0)), -1);
    EXPECT_EQ(io(h(), io_slot::FLUSH), 1u);
    EXPECT_EQ(io(h(), io_slot::CLOSE), 1u);
    EXPECT_EQ(io(h(), io_slot::CLOSE), 1u);
}

TEST_F(PlatformFileTest, CloseResetsTheRecordedOpen) {
    construct(dir.file("c"));
    ASSERT_EQ(open(2, 2, 9), 1u);
    // The number is saved because CLOSE overwrites the field with -1, and the system must still be
    // asked about the old descriptor.
    const s32 fd = file.fd;
    EXPECT_EQ(io(h(), io_slot::CLOSE), 1u);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(file.last_error, FILE_ERROR_CLOSED);
    EXPECT_EQ(file.access | file.creation | file.sharing | file.hints, 0u);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // the descriptor is gone
    EXPECT_EQ(io(h(), io_slot::CLOSE), 1u);
}

TEST_F(PlatformFileTest, SetSizeTruncatesAndExtends) {
    construct(dir.file("t"));
    ASSERT_EQ(open(3, 2), 1u);
    write("0123456789");
    EXPECT_EQ(io(h(), io_slot::SET_SIZE, 4), 1u);
    EXPECT_EQ(io(h(), io_slot::SIZE), 4u);
    EXPECT_EQ(io(h(), io_slot::SET_SIZE, 8), 1u);
    EXPECT_EQ(io(h(), io_slot::SIZE), 8u);
    io(h(), io_slot::CLOSE);
    // The bytes added by the extension read as zeros. The explicit length of 8 is needed because a
    // string built from the literal alone would stop at the first NUL.
    EXPECT_EQ(cvtest::read_text(dir.file("t")), std::string("0123\0\0\0\0", 8));

    ASSERT_EQ(open(1, 3), 1u);
    EXPECT_EQ(io(h(), io_slot::SET_SIZE, 2), 0u);  // read-only descriptor
    EXPECT_NE(file.last_error, 0);
}

TEST_F(PlatformFileTest, ASeekThatFailsKeepsTheErrorNumber) {
    construct(dir.file("s"));
    ASSERT_EQ(open(3, 2), 1u);
    write("abc");
    // A target before the start of the file is refused with EINVAL, and the position stays at 3,
    // where the write left it.
    EXPECT_EQ(io(h(), io_slot::SEEK, u32(-10), 0), 0u);
    EXPECT_EQ(file.last_error, kEINVAL);
    EXPECT_EQ(io(h(), io_slot::TELL, 0), 3u);
    EXPECT_EQ(io(h(), io_slot::SEEK, 1, 7), 1u);  // an unknown type seeks from the start
    EXPECT_EQ(io(h(), io_slot::TELL, 0), 1u);
}

// A write that the system takes only in part is not a success: the rest is written, and when
// that fails the write answers 0.
TEST_F(PlatformFileTest, AShortWriteIsCompletedOrReportedAsAFailure) {
    const std::string path = dir.file("limited");
    // The file size limit and the ignored signal apply to a whole process and the hard limit may
    // not be raised again, so all of this happens in a child. Its exit code tells which step
    // failed: 10 for the open, 11 for the first write, 12 for a second write that claimed success.
    auto result = cvtest::run_in_child([&] {
        // By default this signal ends the process when the limit is passed. Once it is ignored,
        // the write fails with an error that the handle can report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        construct(path);
        if (open(2, 2) != 1) _exit(10);
        const std::string fits(40, 'a');
        if (write(fits) != 1) _exit(11);
        const std::string beyond(40, 'b');  // 24 bytes fit, the rest cannot
        _exit(write(beyond) == 0 ? 0 : 12);
    });
    EXPECT_EQ(result.status, 0) << result.err;
    // The part that fitted stays in the file although the write answered 0: 40 + 24 = 64 bytes,
    // exactly the limit.
    EXPECT_EQ(cvtest::read_text(path), std::string(40, 'a') + std::string(24, 'b'));
}

TEST_F(PlatformFileTest, TheLastReleaseDestroysAHeapHandle) {
    const u32 heap = lo32(f_0027e8e8(sizeof(PlatformFile), 0, 0, 0, gsp()));
    const std::u16string p = wide(dir.file("r"));
    f_0027b204(heap, gaddr(p.c_str()), 0, 0, gsp());
    ASSERT_EQ(lo32(f_00272ddc(heap, 2, 2, 0, StackArgs(gsp(), {0}).sp)), 1u);
    // The descriptor is copied out now because the handle's memory may not be read after the last
    // release.
    const s32 fd = ref<PlatformFile>(heap).fd;
    // The first added reference answers 1, so construction itself counts none. Two additions
    // therefore need two releases, and the descriptor must survive the first.
    EXPECT_EQ(io(heap, io_slot::ADD_REFERENCE), 1u);
    EXPECT_EQ(io(heap, io_slot::ADD_REFERENCE), 2u);
    EXPECT_EQ(io(heap, io_slot::RELEASE), 1u);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(io(heap, io_slot::RELEASE), 0u);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST_F(PlatformFileTest, ALongPathMovesToTheHeapAndStillOpens) {
    std::string sub = dir.path();
    for (int i = 0; i < 6; i++) {
        sub += "/directory_name_" + std::to_string(i);
        ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    }
    const std::string path = sub + "/file.bin";
    // This guards the premise that the path is too long for the inline buffer. The six directories
    // add 17 characters each and the file name 9, so the length passes 95 whatever the temporary
    // directory is called.
    ASSERT_GT(path.size(), 95u);
    construct(path);
    EXPECT_EQ(path_text(), path);
    EXPECT_NE(file.path.begin, gaddr(file.path_inline));
    ASSERT_EQ(open(2, 2), 1u);
    EXPECT_EQ(write("deep"), 1u);
    io(h(), io_slot::CLOSE);
    EXPECT_EQ(cvtest::read_text(path), "deep");
    // Shorter paths reuse the heap buffer.
    const std::string shorter = dir.file("x");
    io(h(), io_slot::SET_PATH, gaddr(shorter.c_str()));
    EXPECT_EQ(path_text(), shorter);
}

TEST_F(PlatformFileTest, ThePathChangesOnlyWhileNoDescriptorIsOpen) {
    construct(dir.file("first"));
    const std::u16string second = wide(dir.file("second"));
    io(h(), io_slot::SET_PATH_WIDE, gaddr(second.c_str()));
    EXPECT_EQ(path_text(), dir.file("second"));
    // A null path is ignored and does not clear the current one.
    io(h(), io_slot::SET_PATH, 0);
    EXPECT_EQ(path_text(), dir.file("second"));
    ASSERT_EQ(open(2, 2), 1u);
    // With a descriptor open the setter leaves the path alone, so the path keeps naming the file
    // that is open.
    io(h(), io_slot::SET_PATH, gaddr("/elsewhere"));
    EXPECT_EQ(path_text(), dir.file("second"));
}

TEST_F(PlatformFileTest, CopyingThePath) {
    construct("/ab/cd");
    // The size includes the terminator: 7 holds all of "/ab/cd", 6 cuts it to "/ab/c" and 1 leaves
    // an empty string. The answer is the full length of 6 in every row, so a caller can detect a
    // cut by comparing it with the size.
    struct Row {
        u32 size;
        std::string copied;
    } rows[] = {{0xFFFFFFFFu, "/ab/cd"}, {7, "/ab/cd"}, {6, "/ab/c"}, {2, "/"}, {1, ""}};
    for (const Row& r : rows) {
        char out[16];
        std::memset(out, 'Z', sizeof out);
        EXPECT_EQ(io(h(), io_slot::COPY_PATH, gaddr(out), r.size), 6u);
        EXPECT_EQ(std::string(out), r.copied) << r.size;
    }
    char untouched[2] = {'Z', 'Z'};
    // A size of 0 leaves no room even for the terminator, so nothing is written, yet the length is
    // still returned.
    EXPECT_EQ(io(h(), io_slot::COPY_PATH, gaddr(untouched), 0), 6u);
    EXPECT_EQ(untouched[0], 'Z');
}

TEST_F(PlatformFileTest, NonAsciiPathsTravelAsUtf8) {
    // The two non-ASCII characters take 2 and 3 bytes in UTF-8 but one UTF-16 unit each, so the
    // wide length below is 3 less than the byte length.
    const std::string path = dir.file("caf\xC3\xA9_\xE2\x82\xAC.txt");
    construct(path);
    EXPECT_EQ(path_text(), path);
    ASSERT_EQ(open(2, 2), 1u);
    write("x");
    io(h(), io_slot::CLOSE);
    EXPECT_EQ(cvtest::read_text(path), "x");
    char16_t back[256];
    const u32 n = io(h(), io_slot::PATH_WIDE, gaddr(back), 256);
    EXPECT_EQ(std::u16string(back), wide(path));
    // The count is in UTF-16 units and leaves out the terminator.
    EXPECT_EQ(n, wide(path).size());
}

TEST_F(PlatformFileTest, AnAssetPathIsOnlyEverOpenedForReading) {
    construct(std::string(ASSET_PREFIX) + "data/file.bin");
    for (u32 access : {2u, 3u, 0u}) {
        // The error is cleared on each pass so that a value left by the previous one cannot
        // satisfy the check.
        file.last_error = 0;
        EXPECT_EQ(open(access, 2), 0u);
        EXPECT_EQ(file.last_error, FILE_ERROR_ASSET);
        // The backend is chosen from the path even when the open is refused.
        EXPECT_EQ(file.backend, BACKEND_JAVA);
    }
    u8 buf[1];
    EXPECT_EQ(io(h(), io_slot::WRITE, gaddr(buf), 1), 0u);
    EXPECT_EQ(io(h(), io_slot::SET_SIZE, 0), 0u);
    // TELL answers 0 here, unlike the -1 of a closed POSIX handle, while SIZE still answers -1.
    EXPECT_EQ(io(h(), io_slot::TELL, 0), 0u);  // no stream
    EXPECT_EQ(s32(io(h(), io_slot::SIZE)), -1);
    // A path that holds the prefix further on, or only a part of it, is a POSIX path.
    construct(dir.file(ASSET_PREFIX));
    EXPECT_EQ(open(2, 2), 0u);
    EXPECT_EQ(file.backend, BACKEND_POSIX);
    construct("apk:asset");
    EXPECT_EQ(open(1, 3), 0u);
    EXPECT_EQ(file.backend, BACKEND_POSIX);
    EXPECT_EQ(file.last_error, kENOENT);
}

TEST_F(PlatformFileTest, ExistenceByPath) {
    cvtest::write_bytes(dir.file("here"), {1});
    struct Row {
        std::string path;
        u32 exists;
    } rows[] = {
        {dir.file("here"), 1},
        {dir.path(), 1},
        {dir.file("gone"), 0},
        {dir.file("caf\xC3\xA9"), 0},
        {"", 0},
        {"/" + std::string(1100, 'x'), 0},  // too long for the UTF-8 buffer
    };
    for (const Row& r : rows) {
        const std::u16string w = wide(r.path);
        // Existence covers directories as well as files. The UTF-16 and 8-bit routines are given
        // the same path and must agree.
        EXPECT_EQ(lo32(f_00272ae4(gaddr(w.c_str()), 0, 0, 0, gsp())), r.exists) << r.path.size();
        EXPECT_EQ(lo32(f_00272a5c(gaddr(r.path.c_str()), 0, 0, 0, gsp())),
                  r.path.size() > 1000 ? 0 : r.exists);
    }
    // The accented file is created only after the loop, because a row above expects it to be
    // missing.
    cvtest::write_bytes(dir.file("caf\xC3\xA9"), {1});
    const std::u16string w = wide(dir.file("caf\xC3\xA9"));
    EXPECT_EQ(lo32(f_00272ae4(gaddr(w.c_str()), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(lo32(f_00272ae4(0, 0, 0, 0, gsp())), 0u);
    EXPECT_EQ(lo32(f_00272a5c(0, 0, 0, 0, gsp())), 0u);
}

TEST(AssetPrefixSearch, FindsTheFirstOccurrenceOrTheEnd) {
    ktest::ensure_loaded();
    const u32 prefix = gaddr(ASSET_PREFIX);
    // The search is given the end address of the prefix, so a smaller length looks for a shorter
    // text: 3 finds "apk" at offset 1 of "xapk", and 0 matches at once. In "aaapk:assets/" the
    // match must restart after false starts on the first two letters, giving 2. A prefix cut off
    // by the end of the text counts as not found.
    struct Row {
        std::string text;
        u32 prefix_length;
        s32 found;  // -1: the text end
    } rows[] = {
        {"apk:assets/x", 11, 0},
        {"xapk:assets/", 11, 1},
        {"apk:asset", 11, -1},
        {"aaapk:assets/", 11, 2},
        {"zzzapk:asset", 11, -1},
        {"", 11, -1},
        {"xyz", 0, 0},
        {"xya", 1, 2},
        {"xapk", 3, 1},
    };
    for (const Row& r : rows) {
        const u32 begin = gaddr(r.text.data()), end = begin + u32(r.text.size());
        const u32 at = lo32(f_00271ac0(begin, end, prefix + r.prefix_length, 0, ktest::gsp()));
        EXPECT_EQ(at, r.found < 0 ? end : begin + u32(r.found)) << r.text << " " << r.prefix_length;
    }
}

}  // namespace
