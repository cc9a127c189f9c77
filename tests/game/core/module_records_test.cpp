// Module descriptors and registrations, the module registry, the stream holder, and the Java
// callback and Java path operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "game/core/heap.h"
#include "game/core/module_records.h"
#include "game/shell/jni_entry.h"
#include "game/system/containers/ordered_map.h"
#include "jvm/jni.h"
#include "kernel_test_util.h"

using ktest::FakeObject;

namespace {

// The library, its heap and its registries are shared by the whole process. SetUp clears only the
// recorded calls, so tests must not depend on other state being fresh.
class KernelModuleRecords : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // Needed once per process: the first test to find no default allocator sets up the heap,
        // and later ones skip this.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        ktest::clear_calls();
    }
    static u32 sp() { return ktest::gsp(); }
    static std::string text(u32 p) { return ptr<char>(p); }
    // Four arguments travel in registers and the rest on the guest stack. The StackArgs temporary
    // lives until the end of the full expression, so its words stay valid during the call. 0x11
    // and 0x22 are markers for the getters to return.
    static void make_descriptor(ModuleDescriptor& d, const char* first, const char* second, u32 type) {
        f_00288500(gaddr(&d), 0x11, gaddr(first), gaddr(second), StackArgs(sp(), {type, 0x22}).sp);
    }
};

TEST_F(KernelModuleRecords, DescriptorsCarryTheirTextsAndSuccessiveSequenceNumbers) {
    ModuleDescriptor a, b, c;
    make_descriptor(a, "Display", "first", 400);
    make_descriptor(b, "Keyboard", "", 600);
    make_descriptor(c, "Touch", "x", 1000);
    // The counter belongs to the process, so the numbers are compared with that of `a` and not
    // with fixed values. No other descriptor may be made between these three.
    EXPECT_EQ(b.sequence, a.sequence + 1);
    EXPECT_EQ(c.sequence, a.sequence + 2);
    EXPECT_EQ(text(lo32(f_00288424(gaddr(&a), 0, 0, 0, sp()))), "Display");
    EXPECT_EQ(text(lo32(f_0028842c(gaddr(&a), 0, 0, 0, sp()))), "first");
    EXPECT_EQ(lo32(f_00288414(gaddr(&a), 0, 0, 0, sp())), 400u);
    EXPECT_EQ(lo32(f_0028843c(gaddr(&a), 0, 0, 0, sp())), 0x11u);
    EXPECT_EQ(lo32(f_00288434(gaddr(&a), 0, 0, 0, sp())), 0x22u);
    // Because `begin` points into the descriptor itself, a plain byte copy would still refer to
    // the storage of the source.
    EXPECT_EQ(a.first_name.begin, gaddr(a.first_name.storage)) << "names live in their own storage";
}

TEST_F(KernelModuleRecords, SettingANameToItsOwnTextChangesNothing) {
    ModuleDescriptor d;
    make_descriptor(d, "Display", "", 400);
    // Source and destination are the same bytes here; a setter that cleared the name before
    // copying would lose the text.
    f_002884b0(gaddr(&d), d.first_name.begin, 0, 0, sp());
    EXPECT_EQ(text(d.first_name.begin), "Display");
    f_002884b0(gaddr(&d), gaddr("Screen"), 0, 0, sp());
    EXPECT_EQ(text(d.first_name.begin), "Screen");
    EXPECT_EQ(d.first_name.end - d.first_name.begin, 6u);
    // 200 characters go in and 127 are kept; the excess is cut off.
    std::string longer(200, 'n');
    f_0028844c(gaddr(&d), gaddr(longer.c_str()), 0, 0, sp());
    EXPECT_EQ(text(d.second_name.begin), std::string(127, 'n')) << "a fixed string keeps 127 characters";
}

TEST_F(KernelModuleRecords, RegistrationFormsFillTheirWords) {
    ModuleRegistration named, factory;
    // In this form the register argument 0x33 becomes the descriptor's word, and the pointer lands
    // in `factory2` while `factory` stays 0.
    f_00281fa0(gaddr(&named), 0x4000, 300, 0x33,
               StackArgs(sp(), {gaddr("Device"), gaddr("info"), 0x44, 0x55}).sp);
    EXPECT_EQ(named.factory, 0u);
    EXPECT_EQ(named.factory2, 0x4000u);
    EXPECT_EQ(named.word, 0x44u);
    EXPECT_EQ(named.descriptor.type_id, 300u);
    EXPECT_EQ(named.descriptor.word, 0x33u);
    EXPECT_EQ(named.descriptor.final_word, 0x55u);
    EXPECT_EQ(text(named.descriptor.second_name.begin), "info");
    // Here the pointer goes to `factory` and the name moves into a register. The form has no
    // arguments for the two descriptor words, so they must come out as 0.
    f_00282000(gaddr(&factory), 0x5000, 1000000, gaddr("Kernel"), StackArgs(sp(), {gaddr(""), 0x66}).sp);
    EXPECT_EQ(factory.factory, 0x5000u);
    EXPECT_EQ(factory.factory2, 0u);
    EXPECT_EQ(factory.word, 0x66u);
    EXPECT_EQ(factory.descriptor.word, 0u);
    EXPECT_EQ(factory.descriptor.final_word, 0u);
    EXPECT_EQ(text(factory.descriptor.first_name.begin), "Kernel");
}

TEST_F(KernelModuleRecords, TheRegistryKeepsTheFirstRecordOfANameAndFindsEveryName) {
    // The registry map is process-wide and outlives the test: so must the allocator it keeps.
    static ktest::CountingAllocator alloc;
    const u32 map = lo32(f_00281d54(alloc.addr(), 0, 0, 0, sp()));
    ASSERT_NE(map, 0u);
    std::vector<std::string> names;
    // 7919 shares no factor with 1000, so the 60 numbers are all different (0, 919, 838 and so on)
    // and no name repeats.
    for (int i = 0; i < 60; i++) names.push_back("Module" + std::to_string(i * 7919 % 1000));
    names.push_back("Mod");  // a proper prefix of the others
    // Inserting out of sorted order exercises the tree's ordering; the fixed seed keeps the order
    // the same from run to run.
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    for (size_t i = 0; i < names.size(); i++) {
        // `r` ends with each pass of the loop while the lookups come later, so the registry has to
        // hold its own copy of the record.
        ModuleRegistration r;
        f_00282000(gaddr(&r), 0x1000 + u32(i), u32(i), gaddr(names[i].c_str()),
                   StackArgs(sp(), {gaddr(""), 0}).sp);
        f_00282614(gaddr(names[i].c_str()), gaddr(&r), 0, 0, sp());
    }
    const u32 size = ref<OrderedMapWords>(map).size;
    // 61 names give 61 records only if nothing else in the process has registered a module before.
    EXPECT_EQ(size, names.size());
    ModuleRegistration again;
    // The record with 0x9999 must be dropped: the loop below still expects 0x1003 for names[3].
    f_00282000(gaddr(&again), 0x9999, 9999, gaddr(names[3].c_str()), StackArgs(sp(), {gaddr(""), 0}).sp);
    f_00282614(gaddr(names[3].c_str()), gaddr(&again), 0, 0, sp());
    EXPECT_EQ(ref<OrderedMapWords>(map).size, size) << "an existing name keeps its record";
    for (size_t i = 0; i < names.size(); i++) {
        const u32 rec = lo32(f_00282544(gaddr(names[i].c_str()), 0, 0, 0, sp()));
        ASSERT_NE(rec, 0u) << names[i];
        EXPECT_EQ(ref<ModuleRegistration>(rec).factory, 0x1000 + u32(i)) << names[i];
        // Reading the name through the stored record also shows that the copy's text pointer is
        // usable after the source record is gone.
        EXPECT_EQ(text(ref<ModuleRegistration>(rec).descriptor.first_name.begin), names[i]);
    }
    // "Modul" begins most of the names and itself begins with the registered "Mod", so only an
    // exact comparison answers 0.
    EXPECT_EQ(lo32(f_00282544(gaddr("Modul"), 0, 0, 0, sp())), 0u);
    // In-order walk from the leftmost node gives the names in byte order.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // The word 16 bytes into a node is the address of its key text. The leftmost node must carry
    // the smallest name and the map's `right` node the largest.
    EXPECT_EQ(text(ref<u32>(lo32(f_00281dcc(0, 0, 0, 0, sp())) + 16)), sorted.front());
    EXPECT_EQ(text(ref<u32>(ref<OrderedMapWords>(map).right + 16)), sorted.back());
}

TEST_F(KernelModuleRecords, AHolderWhoseStreamReportsNoUsersDeletesItself) {
    FakeObject stream("stream"), holder("holder");
    holder.words[0] = 1;  // mode 1: the whole file in memory
    holder.words[1] = stream.addr();
    // The stream's slot 3 is its release, and the answer is the number of users left. With 1 left
    // the holder stays; with 0 it clears its stream word and calls its own slot 1.
    stream.answers[3] = 1;
    EXPECT_EQ(lo32(f_0028a55c(holder.addr(), 7, 8, 0, sp())), 1u);
    EXPECT_TRUE(ktest::calls_of(holder.addr(), 1).empty());
    stream.answers[3] = 0;
    f_0028a55c(holder.addr(), 7, 8, 0, sp());
    EXPECT_EQ(ktest::calls_of(holder.addr(), 1).size(), 1u) << "deleted through its own slot 1";
    EXPECT_EQ(holder.words[1], 0u);
    auto releases = ktest::calls_of(stream.addr(), 3);
    // The stream was released on both calls, and the holder passed on its own two arguments, 7 and
    // 8.
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].a, 7u);
    EXPECT_EQ(releases[0].b, 8u);
}

// A file that could not be read leaves the holder empty: it answers not ready through its slot 16
// (the font loader's question) and its release only deletes it.
TEST_F(KernelModuleRecords, AnEmptyHolderIsNotReadyAndItsReleaseOnlyDeletesIt) {
    // The fake holder records its deletion, while `h` uses the real table to answer slot 16.
    FakeObject holder("holder");
    holder.words[0] = 1;
    holder.words[1] = 0;
    StreamSource h{gaddr(vt_StreamSource), 1, 0, 0};
    EXPECT_EQ(lo32(vcall(gaddr(&h), 16, 0, 0, 0, sp())), 0u);
    FakeObject stream("stream");
    h.stream = stream.addr();
    EXPECT_EQ(lo32(vcall(gaddr(&h), 16, 0, 0, 0, sp())), 1u);
    // With no stream to release the answer is 0, and the holder is still deleted exactly once.
    EXPECT_EQ(s32(lo32(f_0028a55c(holder.addr(), 0, 1, 0, sp()))), 0);
    EXPECT_EQ(ktest::calls_of(holder.addr(), 1).size(), 1u) << "deleted through its own slot 1";
}

TEST_F(KernelModuleRecords, HolderReadinessAndForwarding) {
    FakeObject stream("stream");
    StreamSource h{gaddr(vt_StreamSource), 1, 0, 0};
    EXPECT_EQ(lo32(f_0028a5f4(gaddr(&h), 0, 0, 0, sp())), 0u);
    h.stream = stream.addr();
    EXPECT_EQ(lo32(f_0028a5f4(gaddr(&h), 0, 0, 0, sp())), 1u);
    // In mode 1 having a stream is enough to be ready. In mode 0 the holder asks the stream
    // through its slot 20, with the arguments 1, 6, 1.
    h.mode = 0;
    stream.answers[20] = 1;
    EXPECT_EQ(lo32(f_0028a5f4(gaddr(&h), 0, 0, 0, sp())), 1u);
    auto open = ktest::calls_of(stream.addr(), 20);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ((std::array<u32, 3>{open[0].a, open[0].b, open[0].c}), (std::array<u32, 3>{1, 6, 1}));
    stream.answers[13] = 0x77;
    EXPECT_EQ(lo32(vcall(gaddr(&h), 13, 1, 2, 0, sp())), 0x77u);
    f_0028a644(gaddr(&h), 0xA, 0xB, 0, sp());
    EXPECT_EQ(ktest::calls_of(stream.addr(), 7).size(), 1u);
    // Releases the stream through its slot 3 and clears the field, so the holder no longer refers
    // to it.
    f_0028a4f8(gaddr(&h), 0, 0, 0, sp());
    EXPECT_EQ(h.stream, 0u);
    EXPECT_EQ(ktest::calls_of(stream.addr(), 3).size(), 1u);
}

class KernelJava : public KernelModuleRecords {
protected:
    void SetUp() override {
        KernelModuleRecords::SetUp();
        setenv("CV_DATA", data.path().c_str(), 1);  // the save directory the Java side answers
        // The cached path is process-wide. Without dropping it, a test could be given an earlier
        // test's directory and the count of Java calls would be wrong.
        kernel_records::forget_cached_java_path();  // an earlier test's folder may be cached
        f_0027ec78(gaddr(g_vm_obj), 0, 0, 0, sp());
        // Java calls are observed as lines printed to standard output. Capture starts last, so
        // output from the setup stays out of the counts.
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        // Ends a running capture, so every test has to leave one open; tests that read the output
        // early start a new one before they return.
        testing::internal::GetCapturedStdout();
        unsetenv("CV_DATA");
    }
    cvtest::TempDir data;
    static size_t count(const std::string& s, const std::string& what) {
        size_t n = 0;
        // Advancing by one character and not by the length of `what` counts overlapping matches
        // too.
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
        return n;
    }
};

TEST_F(KernelJava, TheCallbackObjectCallsItsJavaMethodWithTheForwardedArguments) {
    const u32 cb = lo32(f_002849e0(lo32(f_0027e560(0, 0, 0, 0, sp())), 0, 0, 0, sp()));
    ASSERT_NE(cb, 0u);
    const auto& c = ref<JavaCallback>(cb);
    EXPECT_NE(c.cls.cls, 0u);
    EXPECT_NE(c.method, 0u);
    // Slot 6 forwards two integers, which fits the (II)V signature expected in the output.
    vcall(cb, 6, 3, 4, 0, sp());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("call com/qx/nimbus/PowerManagerAndroid.SetKeepScreenOn (II)V"), std::string::npos)
        << out;
    testing::internal::CaptureStdout();
    f_00288658(cb, 0, 0, 0, sp());
}

TEST_F(KernelJava, TheCachedPathAsksJavaOnceAndCopiesAfterwards) {
    InlineByteString96 a, b;
    f_00284ae8(gaddr(&a), 0, 0, 0, sp());
    f_00284ae8(gaddr(&b), 0, 0, 0, sp());
    const std::string out = testing::internal::GetCapturedStdout();
    // Two requests but a single call line: the second result came from the cache.
    EXPECT_EQ(count(out, "call com/qx/nimbus/GetAppDataDirectoryDelegate.GetAppDataDirectory"), 1u) << out;
    const std::string path = ptr<char>(a.begin);
    EXPECT_EQ(path, std::string(ptr<char>(b.begin)));
    // Guards the next line, where size() - 5 would wrap around for a shorter path.
    ASSERT_GE(path.size(), 5u);
    EXPECT_EQ(path.substr(path.size() - 5), "/var/");
    EXPECT_NE(a.begin, b.begin) << "every result is its own copy";
    // The two results do not share storage, so each is released separately.
    f_00284a30(gaddr(&a), 0, 0, 0, sp());
    f_00284a30(gaddr(&b), 0, 0, 0, sp());
    testing::internal::CaptureStdout();
    InlineByteString96 c;
    f_00284a7c(gaddr(&c), 0, 0, 0, sp());
    const std::string out2 = testing::internal::GetCapturedStdout();
    // This pattern lacks the leading "call ", so it matches the method lookup as well as the call,
    // which gives 2 where the check above gives 1.
    EXPECT_EQ(count(out2, "GetAppDataDirectoryDelegate.GetCacheDirectory"), 2u) << "looked up and called";
    EXPECT_EQ(std::string(ptr<char>(c.begin)).back(), '/');
    testing::internal::CaptureStdout();
}

}  // namespace
