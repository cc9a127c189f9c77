// The property store and its map of 56-byte nodes, and the platform object's properties:
// defaults and the device facts the Java side answers.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "../platform_test_util.h"
#include "game/core/kernel_types.h"
#include "game/shell/jni_entry.h"
#include "game/shell/types.h"
#include "jvm/jni.h"
#include "test_support.h"

using ptest::entries;
using ptest::sp;
using ptest::text;

namespace {

// Exercises a property store through its guest entry points and checks both the text read back and
// the map underneath, including how many blocks the allocator has outstanding. Calls take guest
// addresses made by gaddr and the guest stack from sp(), and answers come back in the low 32 bits.
// This first fixture owns a bare store with a counting allocator; the second reaches the store
// embedded in a platform object, first filled with defaults and then with answers from the
// emulated Java side. In both, the allocator is attached after construction and before the first
// set.
class PropertyStoreTest : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        f_00283410(gaddr(&store), 0, 0, 0, sp());
        f_002833f4(gaddr(&store), alloc.addr(), 0, 0, sp());
    }
    // Runs before the fixture's members are destroyed, so the allocator still exists when the
    // store gives back its nodes.
    void TearDown() override { f_00283548(gaddr(&store), 0, 0, 0, sp()); }

    void set(const char* k, const char* v) { f_00284178(s(), gaddr(k), gaddr(v), 0, sp()); }
    std::string get(const char* k) { return text(lo32(f_00283b3c(s(), gaddr(k), 0, 0, sp()))); }
    bool has(const char* k) { return lo32(f_002839c8(s(), gaddr(k), 0, 0, sp())) != 0; }
    void erase(const char* k) { f_00283f5c(s(), gaddr(k), 0, 0, sp()); }
    u32 s() { return gaddr(&store); }
    // The address of the map inside the store, for tests that call a map function directly or
    // check the tree's links.
    u32 map() { return s() + offsetof(PropertyStore, map); }

    ktest::CountingAllocator alloc;
    PropertyStore store;
};

TEST_F(PropertyStoreTest, KeysAreStoredLowerCasedAndFoundInAnyCase) {
    set("Device.Model", "R800i");
    EXPECT_EQ(get("device.model"), "R800i");
    EXPECT_EQ(get("DEVICE.MODEL"), "R800i");
    EXPECT_TRUE(has("dEVICE.mODEL"));
    using E = std::vector<std::pair<std::string, std::string>>;
    // Comparing the whole content shows that the key itself was lowered when stored; folding only
    // at lookup would leave "Device.Model" here.
    EXPECT_EQ(entries(s()), (E{{"device.model", "R800i"}})) << "the value keeps its case";
}

TEST_F(PropertyStoreTest, SettingAKeyAgainReplacesItsValue) {
    set("volume", "3");
    set("VOLUME", "7");
    EXPECT_EQ(get("volume"), "7");
    // A size of 1 shows that both spellings fold to one key, so the second set found the first
    // node.
    EXPECT_EQ(store.map.size, 1u);
}

TEST_F(PropertyStoreTest, AnAbsentKeyReadsAsNothingOrAnEmptyText) {
    set("present", "1");
    // The two reads differ for an absent key: this one answers address 0, while f_00283cb4 answers
    // the address of an empty text.
    EXPECT_EQ(lo32(f_00283b3c(s(), gaddr("absent"), 0, 0, sp())), 0u);
    const u32 fallback = lo32(f_00283cb4(s(), gaddr("absent"), 0, 0, sp()));
    ASSERT_NE(fallback, 0u);
    EXPECT_EQ(text(fallback), "");
    EXPECT_EQ(text(lo32(f_00283cb4(s(), gaddr("PRESENT"), 0, 0, sp()))), "1");
    EXPECT_FALSE(has("absent"));
    EXPECT_FALSE(has(""));
}

TEST_F(PropertyStoreTest, ErasingRemovesOnlyThatKeyAndFreesItsNode) {
    set("a", "1");
    set("b", "2");
    // Taken after both inserts, so the later difference belongs to the two erase calls alone.
    // Erasing "missing" must free nothing, or the count would fall by more than 3.
    const int live = alloc.live;
    erase("A");
    erase("missing");
    EXPECT_FALSE(has("a"));
    EXPECT_EQ(get("b"), "2");
    EXPECT_EQ(store.map.size, 1u);
    EXPECT_EQ(alloc.live, live - 3) << "the node and both of its strings";
}

TEST_F(PropertyStoreTest, KeysSortBytewiseWithAPrefixFirst) {
    // "A-longer" is stored as "a-longer" and sorts before "ab" because '-' (0x2D) is below 'b'
    // (0x62). The byte 0xC3 comes last only when bytes compare as unsigned; as a signed char it
    // would be -61 and come first.
    for (const char* k : {"ab", "a", "b", "\xC3", "A-longer", "abc"}) set(k, "x");
    std::vector<std::string> keys;
    for (auto& e : entries(s())) keys.push_back(e.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a-longer", "ab", "abc", "b", "\xC3"}));
}

TEST_F(PropertyStoreTest, ManyInsertsAndErasesKeepABalancedTreeInOrder) {
    // A fixed seed repeats the same sequence of operations on each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(11);
    std::map<std::string, std::string> expected;
    for (int round = 0; round < 3000; round++) {
        // With 400 possible keys over 3000 rounds, sets often hit a key that is already there.
        // About a third of the rounds erase, sometimes a key that is absent, which both containers
        // must accept.
        const std::string key = "k" + std::to_string(rng() % 400);
        if (rng() % 3 == 0) {
            erase(key.c_str());
            expected.erase(key);
        } else {
            const std::string value = std::to_string(round);
            set(key.c_str(), value.c_str());
            expected[key] = value;
        }
        // tree_fault answers an empty text for a sound tree. Checking at rounds 0, 97, 194 and so
        // on narrows down when a bad rebalance happened, without walking the tree after every
        // change.
        if (round % 97 == 0) ASSERT_EQ(ptest::tree_fault(map()), "") << "after round " << round;
    }
    ASSERT_EQ(ptest::tree_fault(map()), "");
    auto got = entries(s());
    const std::vector<std::pair<std::string, std::string>> want(expected.begin(), expected.end());
    // std::map orders std::string keys by unsigned bytes, the order the store must keep, so the
    // two sequences can be compared directly.
    EXPECT_EQ(got, want);
    // The comparison above walks the nodes in order; these reads descend from the root, so they
    // also depend on the links used for searching.
    for (auto& [k, v] : expected) EXPECT_EQ(get(k.c_str()), v);
}

TEST_F(PropertyStoreTest, InsertingAnEqualKeyAnswersTheExistingNodeAndAllocatesNothing) {
    set("key", "first");
    PropertyNode pair;
    // The strings are laid out by hand over literals: begin, end after 3 characters, and the end
    // of storage one further for the terminator. Nothing here comes from the allocator, so the
    // allocation count moves only if the insert itself allocates.
    pair.key = {gaddr("key"), gaddr("key") + 3, gaddr("key") + 4, {alloc.addr(), 0}};
    pair.value = {gaddr("other"), gaddr("other") + 5, gaddr("other") + 6, {alloc.addr(), 0}};
    const int allocations = alloc.allocations;
    // The answer is two words, a node address and a one-byte inserted flag. Starting the second at
    // 0xFF proves that the callee wrote the 0; only the low byte is compared because only that
    // byte is the flag.
    u32 result[2] = {0, 0xFF};
    f_002837b4(gaddr(result), map(), gaddr(&pair.key), 0, sp());
    // The map holds a single node, so its first node must be the existing "key".
    EXPECT_EQ(result[0], omap::begin(map()));
    EXPECT_EQ(result[1] & 0xFF, 0u);
    EXPECT_EQ(alloc.allocations, allocations);
    EXPECT_EQ(get("key"), "first");
}

TEST_F(PropertyStoreTest, ClearingFreesEveryBlockAndTheStoreWorksAgain) {
    for (int i = 0; i < 50; i++) set(("key" + std::to_string(i)).c_str(), "value");
    ASSERT_GT(alloc.live, 0);
    f_00283514(s(), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0);
    EXPECT_EQ(store.map.size, 0u);
    // Clearing must also reset the header's links; if they still led to freed nodes, the next set
    // would descend into them.
    EXPECT_EQ(ptest::tree_fault(map()), "");
    set("again", "yes");
    EXPECT_EQ(get("again"), "yes");
    f_00283514(s(), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(PropertyStoreTest, TheDestructorFreesEveryNode) {
    // The values are empty texts, so the count must also come back to 0 for nodes that hold an
    // empty string.
    for (int i = 0; i < 20; i++) set(("key" + std::to_string(i)).c_str(), "");
    f_00283548(s(), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0);
    EXPECT_EQ(store.vtable, gaddr(vt_PropertyStore));
    f_00283410(s(), alloc.addr(), 0, 0, sp());  // TearDown destroys it again
    // The rebuilt store needs its allocator again, as in SetUp.
    f_002833f4(s(), alloc.addr(), 0, 0, sp());
}

TEST_F(PropertyStoreTest, IntegerAndBooleanReads) {
    auto integer = [&](const char* k) { return s32(lo32(f_00283cd8(s(), gaddr(k), 0, 0, sp()))); };
    auto boolean = [&](const char* k) { return lo32(f_00283d14(s(), gaddr(k), 0, 0, sp())); };
    // The integer read skips leading blanks, stops at the first character that is not a digit and
    // keeps the low 32 bits: 4294967303 is 2^32 + 7 and gives 7, while 4294967296 gives 0. The
    // boolean read is 1 for a nonzero integer, or when the trimmed text is true, yes or on in any
    // case. The whole word must match, so "truely" and "t rue" give 0.
    const struct {
        const char* value;
        s32 integer;
        u32 boolean;
    } cases[] = {
        {"0", 0, 0},     {"7", 7, 1},          {"-12", -12, 1},      {" 42 ", 42, 1},    {"3 apples", 3, 1},
        {"many", 0, 0},  {"", 0, 0},           {"true", 0, 1},       {"  TRUE\t", 0, 1}, {"Yes", 0, 1},
        {" oN ", 0, 1},  {"off", 0, 0},        {"false", 0, 0},      {"no", 0, 0},       {"truely", 0, 0},
        {"t rue", 0, 0}, {"4294967303", 7, 1}, {"4294967296", 0, 0},
    };
    // One store serves all the rows, each set replacing the value before it, and the three
    // spellings of the key must reach the same entry.
    for (const auto& c : cases) {
        set("Key", c.value);
        EXPECT_EQ(integer("KEY"), c.integer) << '"' << c.value << '"';
        EXPECT_EQ(boolean("key"), c.boolean) << '"' << c.value << '"';
        EXPECT_EQ(get("key"), c.value) << "reading leaves the stored value as it was";
    }
    EXPECT_EQ(integer("absent"), 0);
    EXPECT_EQ(boolean("absent"), 0u);
}

TEST_F(PropertyStoreTest, ABooleanReadReleasesItsCopy) {
    set("flag", "  Yes  ");
    // "  Yes  " matches only after trimming and case folding, which must not touch the stored
    // text. An unchanged count shows that any block taken for that work was given back.
    const int live = alloc.live;
    EXPECT_EQ(lo32(f_00283d14(s(), gaddr("flag"), 0, 0, sp())), 1u);
    EXPECT_EQ(alloc.live, live);
}

// ---- the platform object's properties ----

class PlatformProperties : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        g_java_vm = gaddr(g_vm_obj);
        f_0027f738(gaddr(&platform), 0, 0, 0, sp());
        f_002833f4(store(), lo32(f_0027e560(0, 0, 0, 0, sp())), 0, 0, sp());
    }
    void TearDown() override { f_00283514(store(), 0, 0, 0, sp()); }
    u32 p() { return gaddr(&platform); }
    // The vtable word is the first field of the embedded store, so its address is the address of
    // the store.
    u32 store() { return p() + offsetof(PlatformObject, property_vtable); }
    std::string get(const char* k) { return text(lo32(f_0027fd28(p(), gaddr(k), 0, 0, sp()))); }

    PlatformObject platform;
};

TEST_F(PlatformProperties, DefaultsFillTwentySevenKeys) {
    f_0027fd7c(p(), 0, 0, 0, sp());
    EXPECT_EQ(entries(store()).size(), 27u);
    EXPECT_EQ(get("input.touch_screens"), "1");
    EXPECT_EQ(get("device.total_ram"), "-1");
    EXPECT_FALSE(lo32(f_002800d8(p(), gaddr(kPropertyModelKey), 0, 0, sp())))
        << "the model comes from Java only";
}

TEST_F(PlatformProperties, TheJavaSideAnswersTheDeviceFactsOverTheDefaults) {
    f_0027fd7c(p(), 0, 0, 0, sp());
    testing::internal::CaptureStdout();
    // Runs after the defaults, so a Java answer replaces the default of the same key, as
    // platform.version shows.
    f_0027f248(p(), 0, 0, 0, sp());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(entries(store()).size(), 29u) << "two keys only Java gives";
    // The CV_MODEL environment variable overrides the device model, so the expected value follows
    // it when it is set.
    const char* model = std::getenv("CV_MODEL");
    EXPECT_EQ(get(kPropertyModelKey), model ? model : "R800i");
    EXPECT_EQ(get("platform.version"), "4.2") << "replaces the default";
    EXPECT_EQ(get("locale.name"), "en_US");
    EXPECT_EQ(get("device.chipset"), "");
}

TEST_F(PlatformProperties, AJavaMethodThatAnswersNullSetsNothing) {
    f_00284178(store(), gaddr("link"), gaddr("kept"), 0, sp());
    JavaClassRefWords cls;
    testing::internal::CaptureStdout();
    f_0027fb28(gaddr(&cls), gaddr("com/qx/nimbus/SystemAndroidDelegate"), 0, 0, sp());
    f_0027f1a0(p(), gaddr("link"), gaddr(&cls), gaddr("IntentView"), sp());
    // The same class reference then fetches a method that does answer, so the unchanged "link"
    // cannot be put down to a failed class lookup.
    f_0027f1a0(p(), gaddr("locale"), gaddr(&cls), gaddr("GetLocale"), sp());
    f_0027faa4(gaddr(&cls), 0, 0, 0, sp());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(get("link"), "kept");
    EXPECT_EQ(get("locale"), "en_US");
}

TEST_F(PlatformProperties, IntegerAndBooleanReadsUseThePlatformsStore) {
    f_0027fd7c(p(), 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_002800d0(p(), gaddr("input.displays"), 0, 0, sp())), 1u);
    EXPECT_EQ(s32(lo32(f_002800d0(p(), gaddr("Device.Total_RAM"), 0, 0, sp()))), -1);
    EXPECT_EQ(lo32(f_002800d0(p(), gaddr("absent"), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_002800c8(p(), gaddr("input.touch_screens"), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_002800c8(p(), gaddr("location.available"), 0, 0, sp())), 0u) << "the text false";
    EXPECT_EQ(lo32(f_002800c8(p(), gaddr("input.cameras"), 0, 0, sp())), 0u);
    f_0027fd30(p(), gaddr("location.available"), gaddr(" On"), 0, sp());
    EXPECT_EQ(lo32(f_002800c8(p(), gaddr("location.available"), 0, 0, sp())), 1u);
}

// The platform's key/value file is named relative to the folder the game runs in, its data
// folder (the save folder): one there is read, with a line that names it and what it changed; one
// in the folder the program was started in is never read, nor is a missing one named.
TEST_F(PlatformProperties, TheKeyValueFileIsTheSaveFoldersAndItsLineSaysWhatItChanged) {
    cvtest::TempDir data, start;
    setenv("CV_DATA", data.path().c_str(), 1);
    // SetUp hands the allocator to the property store; this test sets the platform's own allocator
    // field as well.
    platform.allocator = lo32(f_0027e560(0, 0, 0, 0, sp()));
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(start.path().c_str()), 0);
    std::filesystem::create_directories(start.file("var"));
    // A decoy: if the relative name were resolved against the working directory, the first case
    // would read this file and change the device name.
    std::ofstream(start.file("var/platform.cfg")) << "[all]\ndevice.name=from-the-start-folder\n";
    const std::string file = data.file("var/platform.cfg");
    const struct {
        const char* what;
        std::string text;  // of the save folder's file, none when empty
        u32 read;
        std::string line;
    } cases[] = {
        {"no file in the save folder", "", 0, ""},
        {"a device and a new key", "[all]\ndevice.name=cvpc\nvideo.quality=low\n", 1,
         "[PLATFORM] properties read from " + file + ": device.name=cvpc (was zeus), video.quality=low\n"},
        {"values as they are", "[all]\ndevice.name=zeus\n", 1,
         "[PLATFORM] properties read from " + file + ": nothing changed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same state, device.name as zeus and no video.quality.
        // Otherwise the last case would inherit cvpc from the one before and report a change.
        f_00284178(store(), gaddr(kPropertyDeviceKey), gaddr("zeus"), 0, sp());
        f_00283f5c(store(), gaddr("video.quality"), 0, 0, sp());
        std::filesystem::remove_all(data.file("var"));
        if (!c.text.empty()) {
            std::filesystem::create_directories(data.file("var"));
            std::ofstream(file) << c.text;
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(lo32(f_002803e4(p(), gaddr(kConfigFileFirst), 0, 0, sp())), c.read);
        const std::string err = testing::internal::GetCapturedStderr();
        // Compares from the tag to the end of the captured text: earlier output is ignored, but
        // extra text after the expected line fails the case.
        EXPECT_EQ(err.find("[PLATFORM]") == std::string::npos ? "" : err.substr(err.find("[PLATFORM]")),
                  c.line);
        EXPECT_EQ(get(kPropertyDeviceKey),
                  c.read && c.text.find("cvpc") != std::string::npos ? "cvpc" : "zeus");
    }
    // The working directory belongs to the whole process, so it is put back before the temporary
    // folders go out of scope.
    ASSERT_EQ(chdir(before), 0);
    unsetenv("CV_DATA");
}

// The framework modules' creation functions ask the platform how many devices of their kind
// there are (its integer property); none means no module.
TEST_F(PlatformProperties, ModuleCreationAsksThePlatformForItsDevices) {
    const u32 alloc = lo32(f_0027e560(0, 0, 0, 0, sp()));
    const struct {
        fn_t create;
        const char* key;
    } table[] = {
        {f_003bd11c, "input.accelerometers"},
        {f_003c1c7c, "input.physical_keyboards"},
        {f_003c343c, "input.touch_screens"},
    };
    testing::internal::CaptureStdout();
    // Each creator is tried with its key absent, then "0", then "2". An absent key reads as
    // integer 0, so the first two must both answer no module.
    for (const auto& row : table) {
        EXPECT_EQ(lo32(row.create(alloc, p(), 0, 0, sp())), 0u) << row.key << " absent";
        f_0027fd30(p(), gaddr(row.key), gaddr("0"), 0, sp());
        EXPECT_EQ(lo32(row.create(alloc, p(), 0, 0, sp())), 0u) << row.key << " = 0";
        f_0027fd30(p(), gaddr(row.key), gaddr("2"), 0, sp());
        const u32 m = lo32(row.create(alloc, p(), 0, 0, sp()));
        EXPECT_NE(m, 0u) << row.key << " = 2";
        if (m) {
            // Slot 0 is called on the module first, and its block is then handed back to the
            // allocator as a separate step.
            vcall(m, 0, 0, 0, 0, sp());
            vcall(alloc, ALLOC_SLOT_FREE, m, 0, 0, sp());
        }
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(PlatformProperties, SettingThroughThePlatformReplacesTheValue) {
    f_0027fd30(p(), gaddr("Mode"), gaddr("a"), 0, sp());
    f_0027fd30(p(), gaddr("MODE"), gaddr("b"), 0, sp());
    EXPECT_EQ(get("mode"), "b");
    // This test loads no defaults, so the one entry is the key that both spellings share.
    EXPECT_EQ(entries(store()).size(), 1u);
}

}  // namespace
