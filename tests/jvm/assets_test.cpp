// The asset manager, asset file descriptors and input streams on a temporary asset tree.
#include "jvm/assets.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "jvm_test_util.h"

namespace {

using namespace jvmtest;

// Invokes the Java asset classes by class name, method and signature against real files in a
// temporary folder, then checks the returned handles, the bytes, the pending exception and the
// trace output. A name goes through open to a stream, or through openFd to a descriptor whose
// createInputStream makes streams; a handle of 0 is null. The fixture points g_assets_root at its
// folder and puts the old value back afterwards. g_exception is global and stays set until
// cleared, so tests reset it between cases that raise it.
const char* const AM = "android/content/res/AssetManager";
const char* const AFD = "android/content/res/AssetFileDescriptor";
const char* const IS = "java/io/InputStream";
const char* const OPEN_SIG = "(Ljava/lang/String;)Ljava/io/InputStream;";
const char* const OPENFD_SIG = "(Ljava/lang/String;)Landroid/content/res/AssetFileDescriptor;";
const char* const LIST_SIG = "(Ljava/lang/String;)[Ljava/lang/String;";

void put(const std::string& path, const std::string& bytes) {
    cvtest::write_bytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

class Assets : public ::testing::Test {
protected:
    // Declaration order counts: root is built from dir, and saved_root takes the old g_assets_root
    // before SetUp replaces it.
    cvtest::TempDir dir;
    std::string root = dir.file("assets");
    const char* saved_root = g_assets_root;
    QuietJava quiet;

    void SetUp() override {
        ensure_loaded();
        g_exception = 0;
        // mkdir makes one level at a time, so the root ("") and each parent come before what lies
        // below them.
        for (const char* d : {"", "/sub", "/sub/var", "/published", "/published/var", "/var"})
            mkdir((root + d).c_str(), 0755);
        put(root + "/a.txt", "hello world");
        put(root + "/b.txt", "B");
        put(root + "/var/save.dat", "saved");
        put(root + "/sub/..hidden", "dots");
        // Sixteen bytes, so that in StreamReadTraceLines a read of 12 followed by one of 10 finds
        // only 4 left.
        put(root + "/sub/c.m3g",
            std::string("\xAB\x49\x4D\x0D\x0A\x1A\x0A\x01\x02\x03\x04\x05\x06\x07\x08\x09", 16));
        put(root + "/published/p.txt", "p");
        // Lies beside the root, not in it. The file exists, so a not-found result for it cannot be
        // put down to a missing file.
        put(dir.file("secret.txt"), "outside");
        // Only a pointer into root's buffer is kept, so root must not change while this is set.
        g_assets_root = root.c_str();
    }
    void TearDown() override {
        g_assets_root = saved_root;
        g_exception = 0;
    }

    uint32_t open(const char* name) {
        return lo32(invoke(AM, "open", OPEN_SIG, g_assetmgr, {ji(new_string(name))}));
    }
    uint32_t open_fd(const char* name) {
        return lo32(invoke(AM, "openFd", OPENFD_SIG, g_assetmgr, {ji(new_string(name))}));
    }
    uint32_t list(const char* name) {
        return lo32(invoke(AM, "list", LIST_SIG, g_assetmgr, {ji(new_string(name))}));
    }
    // A handle without an object gives an empty vector, just like an empty array; tests that must
    // tell them apart look at the handle itself.
    std::vector<std::string> names(uint32_t array) {
        std::vector<std::string> out;
        JObj* o = obj_at(array);
        for (uint32_t i = 0; o && i < o->n; i++) out.push_back(text_of(static_cast<uint32_t*>(o->p)[i]));
        return out;
    }
    // Offset and length travel as raw 32-bit words, so -1 goes in as 0xffffffff and must be taken
    // as signed on the other side.
    int32_t read(uint32_t s, uint32_t array, int32_t off, int32_t len) {
        return int32_t(invoke(IS, "read", "([BII)I", s, {ji(array), ji(uint32_t(off)), ji(uint32_t(len))}));
    }
    std::string bytes(uint32_t array, uint32_t n) {
        return std::string(static_cast<char*>(obj_at(array)->p), n);
    }
    int64_t skip(uint32_t s, int64_t n) { return int64_t(invoke(IS, "skip", "(J)J", s, {jj(uint64_t(n))})); }
    int32_t available(uint32_t s) { return int32_t(invoke(IS, "available", "()I", s)); }
    void close_stream(uint32_t s) { EXPECT_EQ(invoke(IS, "close", "()V", s), 0u); }
    uint32_t create_stream(uint32_t afd) {
        return lo32(invoke(AFD, "createInputStream", "()Ljava/io/InputStream;", afd));
    }
};

TEST_F(Assets, StreamReadsInAllThreeForms) {
    uint32_t s = open("a.txt");
    ASSERT_NE(obj_at(s), nullptr);
    EXPECT_EQ(obj_at(s)->kind, K_STREAM);
    EXPECT_EQ(std::string(obj_at(s)->s), root + "/a.txt");
    uint32_t buf = new_prim_array(16, 1);
    // Fills indexes 2 to 6 and leaves the rest of the zeroed array alone, with the stream now at
    // 5.
    EXPECT_EQ(read(s, buf, 2, 5), 5);
    EXPECT_EQ(bytes(buf, 8), std::string("\0\0hello\0", 8));
    // Takes the space at position 5, so the whole-array read that follows asks for 16 and gets the
    // last 5.
    EXPECT_EQ(invoke(IS, "read", "()I", s), uint32_t(' '));
    EXPECT_EQ(invoke(IS, "read", "([B)I", s, {ji(buf)}), 5u);
    EXPECT_EQ(bytes(buf, 5), "world");
    EXPECT_EQ(read(s, buf, 0, 0), 0);  // length 0 at the end
    EXPECT_EQ(read(s, buf, 0, 4), -1);
    EXPECT_EQ(int32_t(invoke(IS, "read", "()I", s)), -1);
    EXPECT_EQ(available(s), 0);
    // Reaching the end is reported by the result alone and raises nothing.
    EXPECT_EQ(g_exception, 0u);
    close_stream(s);
    EXPECT_EQ(read(s, buf, 0, 4), -1);
    EXPECT_EQ(obj_at(s)->p, nullptr);
}

TEST_F(Assets, MisusedReadsRaiseTheException) {
    uint32_t s = open("a.txt");
    uint32_t bytes8 = new_prim_array(8, 1);
    // The range is checked even when nothing would be copied: offset 9 with length 0 is refused
    // for 8 elements, while offset 8 with length 0 passes further down. In the second row 6 + 3 =
    // 9 is one too many.
    const struct {
        const char* what;
        uint32_t array;
        int32_t off, len;
    } cases[] = {
        {"int array", new_prim_array(8, 4), 0, 4},
        {"past the end", bytes8, 6, 3},
        {"offset past the end", bytes8, 9, 0},
        {"negative offset", bytes8, -1, 2},
        {"negative length", bytes8, 0, -2},
        {"not an array", new_string("abcdefgh"), 0, 2},
        {"null", 0, 0, 2},
    };
    for (const auto& c : cases) {
        g_exception = 0;
        EXPECT_EQ(read(s, c.array, c.off, c.len), -1) << c.what;
        // -1 is also the end-of-file result, so the exception is what marks a refusal.
        EXPECT_EQ(g_exception, 1u) << c.what;
    }
    g_exception = 0;
    // The whole-array form checks the element size too: 2-byte elements do not make a byte array.
    EXPECT_EQ(int32_t(invoke(IS, "read", "([B)I", s, {ji(new_prim_array(2, 2))})), -1);
    EXPECT_EQ(g_exception, 1u);
    g_exception = 0;
    EXPECT_EQ(read(s, bytes8, 0, 8), 8);  // nothing was consumed by the refused reads
    EXPECT_EQ(bytes(bytes8, 8), "hello wo");
    // The array's edge from inside: the last byte, and nothing at its end.
    const uint32_t t = open("a.txt");
    EXPECT_EQ(read(t, bytes8, 7, 1), 1);
    EXPECT_EQ(read(t, bytes8, 8, 0), 0);
    EXPECT_EQ(read(t, bytes8, 6, 2), 2);
    EXPECT_EQ(g_exception, 0u);
}

TEST_F(Assets, MissingSaveAndEscapingNamesAreNotFound) {
    std::string secret = dir.file("secret.txt");
    // A name whose "%s/%s" path is over-long, but which would name a.txt if cut to the buffer.
    size_t xlen = 1023 - (root.size() + 1) - std::strlen("a.txt");
    // The filler is a dot and a run of slashes, which path lookup collapses, so its length does
    // not change which file is named.
    std::string cut_to_a = "." + std::string(xlen - 1, '/') + "a.txtZZZZ";
    std::string cut_path = (root + "/" + cut_to_a).substr(0, 1023);
    struct stat st;
    ASSERT_EQ(stat(cut_path.c_str(), &st), 0) << "the cut path names an existing file";

    // Names whose path is 1023 characters (the longest the buffer holds) and 1024, both naming
    // a.txt through empty components.
    auto through_slashes = [&](size_t path_length) {
        // The first 1 is the slash after root and the second the leading dot; slashes fill what
        // remains, so the whole path has exactly path_length characters.
        return "." + std::string(path_length - (root.size() + 1) - 1 - std::strlen("a.txt"), '/') + "a.txt";
    };
    const std::string longest = through_slashes(1023), one_more = through_slashes(1024);
    ASSERT_EQ((root + "/" + longest).size(), 1023u);
    // Save names are turned away without a line although var/save.dat exists. "sub/.." would stay
    // inside the root, yet its parent component is refused all the same.
    const struct {
        std::string name;
        const char* refused;  // the reason on the refusal line, or null for no line
    } cases[] = {
        {one_more, "too-long"},       {"missing.txt", nullptr},    {"var", nullptr},
        {"var/save.dat", nullptr},    {"/var/save.dat", nullptr},  {"/published/var", nullptr},
        {"published/var/x", nullptr}, {"../secret.txt", "parent"}, {"sub/../../secret.txt", "parent"},
        {"sub/..", "parent"},         {secret, "absolute"},        {cut_to_a, "too-long"},
    };
    for (const auto& c : cases) {
        for (bool fd : {false, true}) {
            g_exception = 0;
            testing::internal::CaptureStderr();
            uint32_t h = fd ? open_fd(c.name.c_str()) : open(c.name.c_str());
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(h, 0u) << c.name;
            EXPECT_EQ(g_exception, 1u) << c.name;
            std::string line = c.refused
                                   ? "[JAVA_ASSET_REFUSED] name=" + c.name + " reason=" + c.refused + "\n"
                                   : std::string();
            EXPECT_EQ(err, line) << c.name;
        }
    }
    // Dots that are not a parent component are ordinary names.
    g_exception = 0;
    EXPECT_NE(open("sub/..hidden"), 0u);
    EXPECT_NE(open("./a.txt"), 0u);
    EXPECT_NE(open(longest.c_str()), 0u);
    EXPECT_EQ(g_exception, 0u);
}

// A named pipe or a folder where an asset should be is not found (never waited on), with one line
// naming its path the first time.
TEST_F(Assets, APipeOrAFolderInPlaceOfAnAssetIsNotFound) {
    // Opening a pipe for reading normally blocks until a writer comes, so a plain open here would
    // hang the test.
    ASSERT_EQ(mkfifo((root + "/pipe.bin").c_str(), 0644), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"pipe.bin", "not-a-regular-file"}, {"sub", "directory"}};
    for (const auto& c : cases) {
        // One capture spans both calls: the line comes from open, and openFd must then fail
        // without repeating it.
        testing::internal::CaptureStderr();
        for (bool fd : {false, true}) {
            g_exception = 0;
            EXPECT_EQ(fd ? open_fd(c.name) : open(c.name), 0u) << c.name;
            EXPECT_EQ(g_exception, 1u) << c.name;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[GUEST_RESOURCE_REFUSED] op=asset path=" + root +
                                                              "/" + c.name + " reason=" + c.reason + "\n");
    }
}

TEST_F(Assets, FailedOpenIsSeenByExceptionCheck) {
    // Its address is passed as the method ID, so it has to outlive the call.
    Mid open_id = make_mid(AM, "open", OPEN_SIG);
    g_log_java = 1;
    testing::internal::CaptureStdout();
    uint64_t r = jni("CallObjectMethod", g_assetmgr, gaddr(&open_id), new_string("nothing.here"));
    std::string out = testing::internal::GetCapturedStdout();
    g_log_java = 0;
    EXPECT_EQ(r, 0u);
    EXPECT_NE(out.find("   [java] AssetManager.open(nothing.here) -> FileNotFoundException\n"),
              std::string::npos);
    EXPECT_EQ(jni("ExceptionOccurred"), 1u);
    jni("ExceptionClear");
    EXPECT_EQ(jni("ExceptionOccurred"), 0u);
}

TEST_F(Assets, DescriptorStreamsAreIndependent) {
    uint32_t afd = open_fd("a.txt");
    ASSERT_NE(obj_at(afd), nullptr);
    EXPECT_EQ(obj_at(afd)->kind, K_AFD);
    EXPECT_EQ(invoke(AFD, "getLength", "()J", afd), 11u);
    EXPECT_EQ(invoke(AFD, "getDeclaredLength", "()J", afd), 11u);
    EXPECT_EQ(invoke(AFD, "getStartOffset", "()J", afd), 0u);

    // Each stream has its own position: a reaches 6 while b is at 2, so b still has 9 bytes to
    // give after a is closed.
    uint32_t a = create_stream(afd), b = create_stream(afd);
    ASSERT_TRUE(a && b && a != b);
    uint32_t ba = new_prim_array(11, 1), bb = new_prim_array(11, 1);
    EXPECT_EQ(read(a, ba, 0, 6), 6);
    EXPECT_EQ(read(b, bb, 0, 2), 2);
    close_stream(a);
    EXPECT_EQ(invoke(AFD, "close", "()V", afd), 0u);
    EXPECT_EQ(read(b, bb, 2, 9), 9);  // outlives its sibling and the descriptor
    EXPECT_EQ(bytes(bb, 11), "hello world");
    EXPECT_EQ(g_exception, 0u);

    EXPECT_EQ(create_stream(afd), 0u);  // a closed descriptor has no path
    EXPECT_EQ(g_exception, 1u);
}

TEST_F(Assets, SkipAndAvailable) {
    uint32_t s = open("a.txt");
    EXPECT_EQ(available(s), 11);
    EXPECT_EQ(skip(s, 3), 3);
    EXPECT_EQ(available(s), 8);
    EXPECT_EQ(skip(s, 0), 0);
    EXPECT_EQ(skip(s, -5), 0);
    {
        ScopedEnv trace("CV_ASSET_TRACE", "1");
        testing::internal::CaptureStderr();
        // At 3 of 11 there are 8 bytes left, so a request for 100 moves 8. The at=3 also shows
        // that the skips of 0 and -5 moved nothing.
        EXPECT_EQ(skip(s, 100), 8);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[JAVA_STREAM_SKIP_CLAMP] requested=100 actual=8 at=3 file_size=11\n");
    }
    EXPECT_EQ(available(s), 0);
    EXPECT_EQ(skip(s, 1), 0);
    EXPECT_EQ(g_exception, 0u);

    close_stream(s);
    // Skipping 0 on a closed stream returns 0 without an exception, as nothing has to move;
    // skipping 1 raises one.
    EXPECT_EQ(skip(s, 0), 0);
    EXPECT_EQ(g_exception, 0u);
    EXPECT_EQ(skip(s, 1), 0);
    EXPECT_EQ(g_exception, 1u);
    g_exception = 0;
    EXPECT_EQ(available(s), 0);
    EXPECT_EQ(g_exception, 1u);
}

TEST_F(Assets, StreamMethodsNeedAStreamRecord) {
    uint32_t afd = open_fd("a.txt");
    // 0 is a possible answer too, so handled tells a call that was not taken from a real result.
    // The three calls are a descriptor used as a stream, a stream used as a descriptor, and a
    // signature that read does not have.
    int handled = 1;
    g_log_java = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(invoke(IS, "available", "()I", afd, {}, &handled), 0u);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(invoke(AFD, "getLength", "()J", open("a.txt"), {}, &handled), 0u);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(invoke(IS, "read", "([BIII)I", open("a.txt"), {}, &handled), 0u);
    EXPECT_EQ(handled, 0);
    std::string out = testing::internal::GetCapturedStdout();
    g_log_java = 0;
    EXPECT_NE(out.find("   [java] UNIMPLEMENTED java/io/InputStream.read ([BIII)I\n"), std::string::npos);
}

TEST_F(Assets, ListFoldersSorted) {
    mkdir((root + "/big").c_str(), 0755);
    // var is on disk but left out, being a save folder at the top level; sub/var below is an
    // ordinary folder and is listed.
    EXPECT_EQ(names(list("")), (std::vector<std::string>{"a.txt", "b.txt", "big", "published", "sub"}));
    EXPECT_EQ(names(list("published")), (std::vector<std::string>{"p.txt"}));
    EXPECT_EQ(names(list("sub")), (std::vector<std::string>{"..hidden", "c.m3g", "var"}));
    EXPECT_EQ(names(list("big")), std::vector<std::string>{});
    EXPECT_STREQ(cls_of(list("sub")), "[Ljava/lang/String;");

    // A save folder gives an empty array and a missing one gives null, so a caller can tell them
    // apart. Neither raises an exception, unlike open.
    uint32_t save = list("var");
    ASSERT_NE(obj_at(save), nullptr);
    EXPECT_EQ(obj_at(save)->n, 0u);
    EXPECT_STREQ(cls_of(save), "[Ljava/lang/String;");

    EXPECT_EQ(list("missing"), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(list(".."), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[JAVA_ASSET_REFUSED] name=.. reason=parent\n");
    EXPECT_EQ(g_exception, 0u);
}

TEST_F(Assets, ListTakesTheFirst1024Names) {
    std::string big = root + "/big";
    mkdir(big.c_str(), 0755);
    for (int i = 0; i < 2000; i++) put(big + "/f" + std::to_string(i), "");
    std::vector<std::string> got = names(list("big"));
    // Which 1024 of the 2000 names come back is not checked, only that they are distinct and in
    // order.
    ASSERT_EQ(got.size(), 1024u);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
    for (const auto& n : got) EXPECT_EQ(n[0], 'f');
}

TEST_F(Assets, ListTraceLines) {
    ScopedEnv trace("CV_ASSET_TRACE", "1");
    g_log_java = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    list("published");
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    g_log_java = 0;
    EXPECT_EQ(out, "   [java] AssetManager.list(published)\n");
    EXPECT_EQ(err, "[JAVA_ASSET_LIST] path=" + root + "/published files=1\n[JAVA_ASSET_ENTRY] p.txt\n");
}

TEST_F(Assets, OpenFdTraceLines) {
    g_log_java = 1;
    testing::internal::CaptureStdout();
    open_fd("a.txt");
    open_fd("nope");
    std::string out = testing::internal::GetCapturedStdout();
    g_log_java = 0;
    EXPECT_EQ(
        out,
        "   [java] AssetManager.openFd(a.txt) -> ok\n   [java] AssetManager.openFd(nope) -> FileNotFound\n");
}

TEST_F(Assets, StreamReadTraceLines) {
    uint32_t m3g = open("sub/c.m3g");
    uint32_t buf = new_prim_array(1000, 1);
    {
        ScopedEnv trace("CV_ASSET_TRACE", "1");
        testing::internal::CaptureStderr();
        // Moves the stream to 12. The next read wants 10, but 12 + 10 passes the end at 16, so it
        // gets 4 and is reported as partial with eof=1.
        EXPECT_EQ(read(m3g, buf, 0, 12), 12);
        EXPECT_EQ(read(m3g, buf, 0, 10), 4);
        std::string err = testing::internal::GetCapturedStderr();
        std::string path = root + "/sub/c.m3g";
        EXPECT_NE(err.find("path=" + path +
                           " begin=0 wanted=12 got=12 end=12 bytes=ab 49 4d 0d 0a 1a 0a 01 02 03 04 05 \n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("[JAVA_REAL_M3G_READ] path=" + path +
                           " len=12 header=ab 49 4d 0d 0a 1a 0a 01 02 03 04 05 \n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("begin=12 wanted=10 got=4 end=16 bytes=06 07 08 09 \n"), std::string::npos) << err;
        EXPECT_NE(err.find("[JAVA_STREAM_PARTIAL] resource=" + path +
                           " request=10 got=4 position=16 eof=1 error=0\n"),
                  std::string::npos)
            << err;
    }
    {
        ScopedEnv io("CV_IO_AUDIT", "1");
        uint32_t s = open("a.txt");
        testing::internal::CaptureStderr();
        // Length and hash in the line cover the 11 bytes that arrived, not the 600 asked for.
        EXPECT_EQ(read(s, buf, 0, 600), 11);
        std::string err = testing::internal::GetCapturedStderr();
        char want[300];
        std::snprintf(want, sizeof want, "resource=%s/a.txt dest=%p length=11 hash=%08x end=11\n",
                      root.c_str(), obj_at(buf)->p,
                      fnv1a(reinterpret_cast<const uint8_t*>("hello world"), 11));
        // rfind with position 0 tests for a prefix; the tid value that follows is not compared.
        EXPECT_EQ(err.rfind("[JNI_IO_READ] tid=", 0), 0u) << err;
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
}

TEST_F(Assets, SaveNamesAreTold) {
    // Whole components count, after any leading slashes: var matches but vars and var2 do not. The
    // folder is special at the top level and under published, so sub/var is not a save name.
    const struct {
        const char* name;
        bool save;
    } cases[] = {{"var", true},
                 {"/var", true},
                 {"//var/x", true},
                 {"published/var", true},
                 {"published/var/a", true},
                 {"/published/var", true},
                 {"vars", false},
                 {"var2/x", false},
                 {"published/vars", false},
                 {"sub/var", false},
                 {"published", false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(cv_asset_save_path(c.name), c.save) << c.name;
    EXPECT_FALSE(cv_asset_save_path(nullptr));
}

// Runs without the Assets fixture, so that folder tree is not there for it. The last check
// compares pointers, not text: the self-test has to leave g_assets_root holding the very pointer
// it found.
TEST(AssetSelfTest, StreamSemanticsPass) {
    jvmtest::ensure_loaded();
    const char* saved = g_assets_root;
    testing::internal::CaptureStderr();
    int status = cv_test_asset_streams();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "[JNI_STREAM_SELFTEST] PASS independent cursor/close/EOF semantics\n");
    EXPECT_EQ(g_assets_root, saved);
}

}  // namespace
