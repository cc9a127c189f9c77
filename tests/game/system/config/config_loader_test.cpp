// The configuration loader: which sections apply to the device, the order in which their entries
// land in the target store, section kinds and item lists, and what the loader frees.
#include "config_stream.h"

using ptest::entries;
using ptest::sp;
using ptest::TextStream;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Gives a test a freshly built loader and an empty target store that share one counting allocator.
// Tests put a whole text through load() and read the target back as pairs in key order, with keys
// in lower case.
class ConfigLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        f_00283410(target(), alloc.addr(), 0, 0, sp());
        f_002833f4(target(), alloc.addr(), 0, 0, sp());
        f_00284df8(l(), alloc.addr(), 0, 0, sp());
    }
    // The loader and the store release their contents before the count is checked, so a block lost
    // in any load fails that test.
    void TearDown() override {
        f_00284f00(l(), 0, 0, 0, sp());
        f_00283548(target(), 0, 0, 0, sp());
        EXPECT_EQ(alloc.live, 0);
    }
    // The default model and device are spelled differently from most of the section names in the
    // tests, such as r800I or ZEUS, so matching has to ignore case.
    void load(const std::string& text, const char* model = "R800i", const char* device = "zeus") {
        TextStream stream(text);
        f_00286918(l(), stream.addr(), target(), gaddr(model), StackArgs(sp(), {gaddr(device)}).sp);
        EXPECT_EQ(stream.closes, 0) << "the caller owns the stream";
    }
    u32 l() { return gaddr(&loader); }
    u32 target() { return gaddr(&store); }

    ktest::CountingAllocator alloc;
    ConfigLoader loader;
    PropertyStore store;
};

TEST_F(ConfigLoaderTest, TheConstructorSetsUpThreeEmptyStores) {
    EXPECT_EQ(loader.vtable, gaddr(vt_ConfigLoader));
    EXPECT_EQ(loader.allocator, alloc.addr());
    // The loader keeps one store per kind of section, which lets it merge them in a fixed order
    // after reading.
    for (const PropertyStore* s : {&loader.all, &loader.models, &loader.devices}) {
        EXPECT_EQ(s->vtable, gaddr(vt_PropertyStore));
        EXPECT_EQ(s->string_allocator, alloc.addr());
        EXPECT_EQ(s->map.size, 0u);
    }
    EXPECT_EQ(loader.names.size, 0u);
}

// The [all] section gives sound=on and quality=low. The first model section lists r800I among its
// items, so quality becomes high, and [device:zeus] turns sound off. Sections for another model or
// device and those of an unknown kind leave no trace.
TEST_F(ConfigLoaderTest, SectionsForAllDevicesTheModelAndTheDeviceApply) {
    load(
        "[All]\nSound = on\nQuality = low\n"
        "[model: X10, r800I ]\nQuality = high\n"
        "[model: X10]\nQuality = wrong\n"
        "[device:zeus]\nSound = off\n"
        "[device: other]\nSound = wrong\n"
        "[graphics]\nignored = 1\n");
    EXPECT_EQ(entries(target()), (Entries{{"quality", "high"}, {"sound", "off"}}));
}

// The device section comes first in the text and [all] last, yet `key` ends up as device. Entries
// reach the target in the order all, model, device, and the later write replaces the earlier one.
TEST_F(ConfigLoaderTest, TheDeviceKindWinsOverTheModelKindWhateverTheFileOrder) {
    load("[device: ZEUS]\nkey = device\n[model: r800i]\nkey = model\nother = model\n[all]\nkey = all\n");
    EXPECT_EQ(entries(target()), (Entries{{"key", "device"}, {"other", "model"}}));
}

TEST_F(ConfigLoaderTest, EntriesAlreadyInTheTargetStayUnlessReplaced) {
    f_00284178(target(), gaddr("kept"), gaddr("1"), 0, sp());
    f_00284178(target(), gaddr("replaced"), gaddr("old"), 0, sp());
    load("[all]\nreplaced = new\n");
    EXPECT_EQ(entries(target()), (Entries{{"kept", "1"}, {"replaced", "new"}}));
}

TEST_F(ConfigLoaderTest, AnEmptyOrSectionlessTextChangesNothing) {
    f_00284178(target(), gaddr("kept"), gaddr("1"), 0, sp());
    load("");
    // An entry before the first section header belongs to no kind and is dropped.
    load("key = outside any section\n");
    EXPECT_EQ(entries(target()), (Entries{{"kept", "1"}}));
}

TEST_F(ConfigLoaderTest, TheLoaderIsEmptyAgainAfterALoad) {
    load("[all]\na=1\n[model:r800i]\nb=2\n[device:zeus]\nc=3\n");
    EXPECT_EQ(loader.names.size, 0u);
    // Checked on the loader itself because leftovers from the first load would put the same a, b
    // and c into the target again and go unnoticed there.
    EXPECT_EQ(loader.all.map.size + loader.models.map.size + loader.devices.map.size, 0u);
    load("[all]\nd=4\n");
    EXPECT_EQ(entries(target()), (Entries{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
}

// Both comma and semicolon separate items, and blanks around an item are trimmed. Without a colon
// there are no items, while a colon with nothing after it gives one empty item. Only the first
// colon splits, so x:y:z has the single item y:z.
TEST_F(ConfigLoaderTest, KindsAndItemsOfSectionNames) {
    const struct {
        const char* name;
        const char* kind;
        std::vector<std::string> items;
    } table[] = {
        {"model: A, b ;C", "model", {"a", "b", "c"}},
        {"  all  ", "all", {}},
        {"device:", "device", {""}},
        {"x:y:z", "x", {"y:z"}},
    };
    for (const auto& row : table) {
        AllocByteString name, kind;
        sysstr::bytes_from_text(name, alloc.addr(), gaddr(row.name), sp());
        f_002857a0(gaddr(&kind), gaddr(&name), 0, 0, sp());
        EXPECT_EQ(ptest::bytes(kind), row.kind) << row.name;
        OrderedMapWords set{};
        omap::reset(gaddr(&set));
        set.alloc[0] = alloc.addr();
        f_00285238(gaddr(&name), gaddr(&set), 0, 0, sp());
        EXPECT_EQ(ptest::names(gaddr(&set)), row.items) << row.name;
        for (const auto& item : row.items) {
            // Turns "a" into "A" to show that the lookup ignores case. The empty item is passed as
            // it is, since substr(1) on an empty string throws.
            const std::string upper =
                item.empty() ? item : std::string(1, char(std::toupper(item[0]))) + item.substr(1);
            EXPECT_EQ(lo32(f_00285630(gaddr(&set), gaddr(upper.c_str()), 0, 0, sp())), 1u) << upper;
        }
        EXPECT_EQ(lo32(f_00285630(gaddr(&set), gaddr("absent"), 0, 0, sp())), 0u);
        // The set and both strings were built by hand with the fixture's allocator, so they are
        // released here or TearDown would count them as live.
        f_00284e84(gaddr(&set), set.parent, 0, 0, sp());
        sysstr::release(sysstr::bytes(gaddr(&kind)), sp());
        sysstr::release(sysstr::bytes(gaddr(&name)), sp());
    }
}

}  // namespace
