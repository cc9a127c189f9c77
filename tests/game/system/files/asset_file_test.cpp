// The platform file's Java backend on a temporary asset tree served by the
// emulated asset manager: chunked reads through the shared Java array,
// positions, seeking backwards by reopening, sizes counted when the asset
// manager cannot give them, closing, and missing assets.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../files_test_util.h"
#include "game/shell/jni_entry.h"
#include "game/system/files/file_jni.h"
#include "jvm/assets.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"

using namespace ftest;

namespace {

class AssetFileTest : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        saved_log = g_log_java;
        g_log_java = 0;
        saved_root = g_assets_root;
        root = dir.file("assets");
        ::mkdir(root.c_str(), 0755);
        ::mkdir((root + "/data").c_str(), 0755);
        g_assets_root = root.c_str();
        if (!g_assetmgr) g_assetmgr = new_obj(K_ASSETMGR, "android/content/res/AssetManager", nullptr, 0);
        f_0027ec78(gaddr(g_vm_obj), 0, 0, 0, gsp());
        f_002727b8(gaddr(g_env_obj), g_assetmgr, 0, 0, gsp());
    }
    void TearDown() override {
        if (constructed) f_0027744c(h(), 0, 0, 0, gsp());
        g_assets_root = saved_root;
        g_log_java = saved_log;
        stop_counting();
    }

    void put(const std::string& name, const std::vector<u8>& bytes) {
        cvtest::write_bytes(root + "/" + name, bytes);
    }
    u32 h() { return gaddr(&file); }
    u32 open_asset(const std::string& name) {
        if (constructed) f_0027744c(h(), 0, 0, 0, gsp());
        path = std::string(ASSET_PREFIX) + name;
        f_0027a4f0(h(), gaddr(path.c_str()), 0, 0, gsp());
        constructed = true;
        return lo32(f_00272ddc(h(), 1, 6, 1, StackArgs(gsp(), {5}).sp));
    }
    std::vector<u8> read(u32 count) {
        std::vector<u8> out(count);
        const s32 n = s32(io(h(), io_slot::READ, gaddr(out.data()), count));
        out.resize(n > 0 ? u32(n) : 0);
        return out;
    }

    // Counts platform calls of one name through the call trace.
    void start_counting() {
        saved_trace = trace_f;
        trace_f = std::tmpfile();
    }
    int count(const char* name) {
        std::fflush(trace_f);
        std::rewind(trace_f);
        char line[256];
        int n = 0;
        while (std::fgets(line, sizeof line, trace_f))
            if (std::strncmp(line, name, std::strlen(name)) == 0 && line[std::strlen(name)] == '\n') n++;
        std::fclose(trace_f);
        trace_f = std::tmpfile();
        return n;
    }
    void stop_counting() {
        if (trace_f && trace_f != saved_trace) std::fclose(trace_f);
        trace_f = saved_trace;
    }

    cvtest::TempDir dir;
    std::string root, path;
    const char* saved_root = nullptr;
    int saved_log = 0;
    FILE* saved_trace = nullptr;
    alignas(8) PlatformFile file{};
    bool constructed = false;
};

std::vector<u8> pattern(u32 n) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; i++) v[i] = u8(i * 131 + i / 256);
    return v;
}

TEST_F(AssetFileTest, OpeningRecordsTheJavaBackend) {
    put("data/a.bin", pattern(300));
    ASSERT_EQ(open_asset("data/a.bin"), 1u);
    EXPECT_EQ(file.backend, BACKEND_JAVA);
    EXPECT_NE(file.stream, 0u);
    EXPECT_EQ(file.length, 300u);
    EXPECT_EQ(file.position, 0u);
    EXPECT_EQ(file.access, 1u);
    EXPECT_EQ(file.creation, 6u);  // as passed: no default rule for assets
    EXPECT_EQ(file.sharing, 1u);
    EXPECT_EQ(file.hints, 5u);
    EXPECT_EQ(file.last_error, 0);
    EXPECT_EQ(io(h(), io_slot::SIZE), 300u);
}

TEST_F(AssetFileTest, AMissingAssetFailsWithErrorMinusOne) {
    EXPECT_EQ(open_asset("data/none.bin"), 0u);
    EXPECT_EQ(file.last_error, FILE_ERROR_ASSET);
    EXPECT_EQ(file.stream, 0u);
    EXPECT_EQ(file.backend, BACKEND_JAVA);
    EXPECT_EQ(s32(io(h(), io_slot::SIZE)), -1);
    // The Java exception of the failed open does not stay pending.
    EXPECT_EQ(lo32(call_ind(jni_slot(15), gaddr(g_env_obj), 0, 0, 0, gsp())), 0u);
}

// A directory listing asks the asset manager for the directory's name without its one trailing
// slash (the asset manager lists nothing under a name that ends in one); the root is the empty
// name, whether it is given as "" or "/".
TEST_F(AssetFileTest, ListingADirectoryAsksForItsNameWithoutTheTrailingSlash) {
    put("data/l.bin", {1});
    const struct {
        std::u16string given;
        std::string asked;
    } rows[] = {{u"data/", "data"}, {u"data", "data"}, {u"/", ""}, {u"", ""}};
    for (const auto& r : rows) {
        // The unit after the name is a slash too: only the name's own last unit counts.
        const std::u16string buffer = r.given + u"/";
        JniEnvScope scope{};
        filejni::open_scope(scope, gsp());
        g_log_java = 1;
        testing::internal::CaptureStdout();
        const u32 array =
            lo32(f_00272c44(gaddr(&scope), gaddr(buffer.data()), u32(r.given.size()), 0, gsp()));
        const std::string out = testing::internal::GetCapturedStdout();
        g_log_java = 0;
        filejni::close_scope(scope, gsp());
        const std::string shown(r.given.begin(), r.given.end());
        EXPECT_NE(out.find("AssetManager.list(" + r.asked + ")\n"), std::string::npos)
            << shown << ": " << out;
        EXPECT_NE(array, 0u) << shown;
    }
}

TEST_F(AssetFileTest, ExistenceOfAssets) {
    put("data/e.bin", {1, 2});
    for (const char* name : {"data/e.bin", "data/none.bin", "none/e.bin"}) {
        const std::string p = std::string(ASSET_PREFIX) + name;
        const u32 expected = std::string(name) == "data/e.bin" ? 1 : 0;
        EXPECT_EQ(lo32(f_00272a5c(gaddr(p.c_str()), 0, 0, 0, gsp())), expected) << name;
        const std::u16string w = wide(p);
        EXPECT_EQ(lo32(f_00272ae4(gaddr(w.c_str()), 0, 0, 0, gsp())), expected) << name;
        EXPECT_EQ(lo32(call_ind(jni_slot(15), gaddr(g_env_obj), 0, 0, 0, gsp())), 0u)
            << "exception left pending";
    }
}

TEST_F(AssetFileTest, ReadsGoThroughTheJavaArrayInChunks) {
    const std::vector<u8> data = pattern(200000);
    put("big.bin", data);
    ASSERT_EQ(open_asset("big.bin"), 1u);
    start_counting();
    const std::vector<u8> got = read(200000);
    EXPECT_EQ(count("JNI:CallIntMethod"), 4);  // 65,536 three times, then 3,392
    EXPECT_EQ(got, data);
    EXPECT_EQ(file.position, 200000u);
    EXPECT_EQ(read(10).size(), 0u);  // at the end: nothing, the position stays
    EXPECT_EQ(file.position, 200000u);
    EXPECT_EQ(read(0).size(), 0u);
    EXPECT_EQ(count("JNI:CallIntMethod"), 2);
}

TEST_F(AssetFileTest, PositionsAndSeeking) {
    const std::vector<u8> data = pattern(1000);
    put("s.bin", data);
    ASSERT_EQ(open_asset("s.bin"), 1u);
    EXPECT_EQ(read(100), std::vector<u8>(data.begin(), data.begin() + 100));
    EXPECT_EQ(io(h(), io_slot::TELL, 0), 100u);
    EXPECT_EQ(s32(io(h(), io_slot::TELL, 1)),
              -900);  // origin 1 is taken as the end
    EXPECT_EQ(s32(io(h(), io_slot::TELL, 2)), -900);
    EXPECT_EQ(io(h(), io_slot::REMAINING), 900u);

    start_counting();
    EXPECT_EQ(io(h(), io_slot::SEEK, 100, 0), 1u);
    EXPECT_EQ(count("JNI:CallLongMethod") + count("JNI:CallObjectMethod"),
              0);  // already there

    EXPECT_EQ(io(h(), io_slot::SEEK, 400, 1), 1u);  // forward: skipped
    EXPECT_EQ(file.position, 500u);
    EXPECT_EQ(read(4), std::vector<u8>(data.begin() + 500, data.begin() + 504));

    count("JNI:CallObjectMethod");
    EXPECT_EQ(io(h(), io_slot::SEEK, 10, 0),
              1u);  // backward: reopened and skipped from the start
    EXPECT_EQ(file.position, 10u);
    EXPECT_EQ(count("JNI:CallObjectMethod"), 2);  // open and openFd
    EXPECT_EQ(read(3), std::vector<u8>(data.begin() + 10, data.begin() + 13));

    EXPECT_EQ(io(h(), io_slot::SEEK, u32(-5), 2), 1u);
    EXPECT_EQ(read(100), std::vector<u8>(data.end() - 5, data.end()));
    EXPECT_EQ(io(h(), io_slot::SEEK, 2000, 0),
              0u);  // past the end: the skip falls short
    EXPECT_EQ(file.position, 1000u);
}

TEST_F(AssetFileTest, ASizeTheAssetManagerCannotGiveIsCountedOnce) {
    put("c.bin", pattern(300000));
    ASSERT_EQ(open_asset("c.bin"), 1u);
    file.length = u32(-1);  // as after an openFd that threw
    EXPECT_EQ(s32(io(h(), io_slot::TELL, 2)),
              -300000);  // the size is counted first
    EXPECT_EQ(file.length, 300000u);
    start_counting();
    EXPECT_EQ(io(h(), io_slot::SIZE), 300000u);
    EXPECT_EQ(count("JNI:CallLongMethod"), 0);
    // A seek from the end needs the length.
    file.length = u32(-1);
    EXPECT_EQ(io(h(), io_slot::SEEK, 0, 2), 0u);
}

TEST_F(AssetFileTest, CloseEndsTheStreamAndKeepsTheCounts) {
    put("d.bin", pattern(50));
    ASSERT_EQ(open_asset("d.bin"), 1u);
    read(20);
    EXPECT_EQ(io(h(), io_slot::CLOSE), 1u);
    EXPECT_EQ(file.stream, 0u);
    EXPECT_EQ(file.position, 20u);
    EXPECT_EQ(file.length, 50u);
    EXPECT_EQ(file.backend, BACKEND_JAVA);
    EXPECT_EQ(io(h(), io_slot::CLOSE), 1u);
    EXPECT_EQ(io(h(), io_slot::TELL, 0), 0u);
    EXPECT_EQ(read(4).size(), 0u);  // a closed asset reads nothing
    EXPECT_EQ(file.position, 20u);
    u8 b[1];
    EXPECT_EQ(io(h(), io_slot::WRITE, gaddr(b), 1), 0u);
}

// Threads reading different assets at once share the one Java array: every
// chunk is copied out before another thread's read can refill it.
TEST_F(AssetFileTest, ConcurrentReadersGetTheirOwnBytes) {
    constexpr int kThreads = 4;
    std::vector<std::vector<u8>> data;
    for (int t = 0; t < kThreads; t++) {
        std::vector<u8> d(150000);
        for (u32 i = 0; i < d.size(); i++) d[i] = u8(t * 61 + i * 7);
        put("t" + std::to_string(t) + ".bin", d);
        data.push_back(d);
    }
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            const std::string p = std::string(ASSET_PREFIX) + "t" + std::to_string(t) + ".bin";
            alignas(8) PlatformFile f{};
            f_0027a4f0(gaddr(&f), gaddr(p.c_str()), 0, 0, gsp());
            if (!lo32(f_00272ddc(gaddr(&f), 1, 6, 1, StackArgs(gsp(), {0}).sp))) return;
            bool same = true;
            for (int round = 0; round < 20 && same; round++) {
                f_00273034(gaddr(&f), 0, 0, 0, gsp());
                std::vector<u8> got(150000);
                same =
                    lo32(f_002716f8(gaddr(&f), gaddr(got.data()), u32(got.size()), 0, gsp())) == got.size() &&
                    got == data[t];
            }
            f_0027744c(gaddr(&f), 0, 0, 0, gsp());
            ok[t] = same;
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; t++) EXPECT_TRUE(ok[t]) << t;
}

TEST_F(AssetFileTest, TheWholeFileReaderReadsAssetsToo) {
    const std::vector<u8> data = pattern(70000);
    put("data/w.bin", data);
    StreamSource source{0, 1, 0, 0};
    const std::u16string name = wide(std::string(ASSET_PREFIX) + "data/w.bin");
    const u32 stream = lo32(f_0028a718(gaddr(&source), gaddr(name.c_str()), 0, 0, gsp()));
    ASSERT_NE(stream, 0u);
    std::vector<u8> back(data.size());
    EXPECT_EQ(io(stream, io_slot::READ, gaddr(back.data()), u32(back.size())), u32(data.size()));
    EXPECT_EQ(back, data);
    io(stream, io_slot::DELETING_DESTRUCTOR);
}

}  // namespace
