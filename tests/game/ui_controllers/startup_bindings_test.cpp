// The start-up registration as the registry holds it afterwards: every binding's kind, bound
// object and functor form in registration order, each switch property on its own byte of the
// debug options record, the value bindings' value tables and values, the level warps' records,
// and the two text choices with and without level definitions.
#include "game/ui_controllers/startup_bindings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/camera/culling/zone_culling.h"
#include "game/camera/debug/debug_settings.h"
#include "game/gamedata/level_registry_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/choice_binding.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/world/environment_update.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

u32 invoker(const CallbackHolder& h) { return ref<u32>((h.manager & ~1u) + 4); }
u64 invoke(const CallbackHolder& h, u32 a = 0, u32 b = 0) {
    return call_ind(invoker(h), gaddr(h.storage), a, b, 0, sp());
}

class StartupCatalogue : public testing::Test {
protected:
    void SetUp() override {
        environment();
        options = lo32(f_00047260(0, 0, 0, 0, sp()));
        std::memcpy(saved_options, ptr<void>(options), sizeof saved_options);
        saved_culling = g_area_culling;
        saved_variant = g_debug_variant;
        store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        app = uielem::allocate(sizeof(GameApplication), sp());
        std::memset(ptr<void>(app), 0, sizeof(GameApplication));
        f_00307d48(0, 0, 0, 0, sp());
        ASSERT_NE(binding_registry(), 0u);
    }
    void TearDown() override {
        f_00307c94(0, 0, 0, 0, sp());
        std::memcpy(ptr<void>(options), saved_options, sizeof saved_options);
        g_area_culling = saved_culling;
        g_debug_variant = saved_variant;
        uielem::global_free(app, sp());
    }
    void run() { f_0021b0ec(app, 0, 0, 0, sp()); }

    struct Entry {
        std::u16string name;
        u32 binding;
    };
    std::vector<Entry> entries() {
        std::vector<Entry> out;
        const auto& reg = ref<UiBindingRegistry>(binding_registry());
        for (u32 e = reg.begin; e < reg.end; e += sizeof(BindingEntry))
            out.push_back({uitest::str(ref<BindingEntry>(e).name), ref<BindingEntry>(e).binding.ptr.obj});
        return out;
    }
    u32 find(const std::u16string& name) {
        for (const Entry& e : entries())
            if (e.name == name) return e.binding;
        ADD_FAILURE() << "not registered";
        return 0;
    }

    // One letter per binding: its kind, its bound object and the form of its functors.
    char classify(u32 b) {
        const u32 vt = ref<u32>(b);
        if (vt == gaddr(vt_PropertyBinding)) {
            const CallbackHolder& g = ref<PropertyBinding>(b).getter;
            if (g.manager == (gaddr(vt_AccessorByteGet) | 1u)) return 'V';  // a variable of the game
            if (g.manager & 1u) {
                if (g.storage[2] == options) return 'P';                 // bound on the record
                if (g.storage[2] == 0 && g.storage[1] == 0) return 'G';  // plain function
                return '?';
            }
            return ref<u32>(g.storage[0] + 8) == store ? 'F' : '?';  // literal call on the profile store
        }
        if (vt == gaddr(vt_ActionBinding)) {
            const CallbackHolder& c = ref<ActionBinding>(b).callback;
            if (c.manager & 1u) return c.storage[2] == app ? 'A' : c.storage[2] == options ? 'D' : '?';
            return ref<u32>(c.storage[0] + 8) == app ? 'W' : '?';  // 32-byte literal call on the application
        }
        if (vt == gaddr(vt_ValueBinding)) return ref<ValueBindingWords>(b).variable ? 'b' : 'B';
        if (vt == gaddr(vt_ChoiceBinding)) return 'C';
        if (vt == gaddr(vt_RangedPropertyBinding)) return 'T';  // the tuning fields
        return '?';
    }
    std::vector<s32> value_table(u32 b) {
        std::vector<s32> out;
        const auto& w = ref<ValueBindingWords>(b);
        for (u32 e = w.valueNames[0]; e != w.valueNames[1]; e += 24) out.push_back(ref<s32>(e));
        return out;
    }
    std::u16string value_text(u32 b) {
        WString t{};
        f_0020e3dc(gaddr(&t), b, 0, 0, sp());
        std::u16string s = uitest::str(t);
        uitest::free_text(t);
        return s;
    }
    std::vector<std::pair<std::u16string, std::u16string>> choices(u32 b) {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        const auto& a = ref<ChoiceBinding>(b).byValue;
        for (u32 e = a.begin; e != a.end; e += sizeof(ChoiceEntry))
            out.push_back({uitest::str(ref<ChoiceEntry>(e).first), uitest::str(ref<ChoiceEntry>(e).second)});
        return out;
    }

    u32 options = 0, store = 0, app = 0;
    u8 saved_options[sizeof(DebugSettings)];
    u8 saved_culling = 0;
    s32 saved_variant = 0;
};

std::string repeat(char c, int n) { return std::string(n, c); }

TEST_F(StartupCatalogue, EveryGroupRegistersItsKindsInOrderOnTheirObjects) {
    run();
    // Per group, in the entry's order: P switch property on the record, G plain-function
    // property, V variable property, F profile property, A application action, D record action,
    // W level warp, B value binding over functors, b over a variable, C text choice, T tuning.
    const std::string expected = "C" + repeat('A', 9) +                          // level choice, game
                                 repeat('W', 41) + "C" +                         // warps, messages
                                 "P" + repeat('V', 9) + repeat('P', 7) +         // second variables
                                 repeat('P', 13) + "G" + repeat('P', 6) + "A" +  // global switch
                                 "PPP"
                                 "AAA"
                                 "PP"
                                 "P" +
                                 repeat('P', 8) + "AD" +  // screens, mode
                                 "V"
                                 "PP"
                                 "VVV"
                                 "b" +
                                 repeat('V', 18) + "P" +  // variant
                                 "AAA"
                                 "P"
                                 "BB"
                                 "P"
                                 "A" +
                                 repeat('T', 22) +  // view, verbosity
                                 repeat('P', 14) +  // first switches
                                 repeat('F', 7) +   // profile flags
                                 "A";               // the entry's own
    auto count = [&](const char* kinds) {
        return std::count_if(expected.begin(), expected.end(), [&](char c) { return std::strchr(kinds, c); });
    };
    // The totals of the catalogue: 68 properties, 31 variables, 3 value bindings, 2 choices, 61 actions.
    ASSERT_EQ(count("PGF"), 68);
    ASSERT_EQ(count("V"), 31);
    ASSERT_EQ(count("Bb"), 3);
    ASSERT_EQ(count("C"), 2);
    ASSERT_EQ(count("ADW"), 61);

    const auto got = entries();
    std::string kinds;
    std::set<std::u16string> names;
    for (const Entry& e : got) {
        kinds += classify(e.binding);
        names.insert(e.name);
    }
    EXPECT_EQ(kinds, expected);
    // No name repeats and none lies below another, so all 165 and the 22 tuning fields stay.
    EXPECT_EQ(got.size(), 165u + 22u);
    EXPECT_EQ(names.size(), got.size());
    EXPECT_EQ(got.front().name, kLevelChoiceName);
    EXPECT_EQ(got.back().name, u"game/play");
}

TEST_F(StartupCatalogue, EachSwitchPropertyReadsAndWritesItsOwnByteOfTheRecord) {
    run();
    // The switch bytes of the record: switches 1 to 26 without switch 10, 27 to 30, 31 to 42,
    // 43, 44 and 45, 46 to 60.
    std::set<u32> expected;
    for (u32 o = 12; o <= 37; o++)
        if (o != 21) expected.insert(o);
    for (u32 o = 44; o <= 47; o++) expected.insert(o);
    for (u32 o = 52; o <= 63; o++) expected.insert(o);
    for (u32 o : {72u, 73u, 75u}) expected.insert(o);
    for (u32 o = 144; o <= 158; o++) expected.insert(o);
    ASSERT_EQ(expected.size(), size_t(DEBUG_SWITCH_PROPERTIES));

    std::set<u32> seen;
    u8* record = ptr<u8>(options);
    for (u32 i = 0; i < DEBUG_SWITCH_PROPERTIES; i++) {
        SCOPED_TRACE(
            std::string(kDebugSwitchNames[i],
                        kDebugSwitchNames[i] + std::char_traits<char16_t>::length(kDebugSwitchNames[i])));
        const auto& p = ref<PropertyBinding>(find(kDebugSwitchNames[i]));
        u8 before[sizeof(DebugSettings)];
        std::memcpy(before, record, sizeof before);
        invoke(p.setter, 0x180);  // the low byte only, read back sign-extended
        std::vector<u32> changed;
        for (u32 o = 0; o < sizeof before; o++)
            if (record[o] != before[o]) changed.push_back(o);
        if (changed.empty()) {  // the byte held 0x80 already
            invoke(p.setter, 0);
            for (u32 o = 0; o < sizeof before; o++)
                if (record[o] != before[o]) changed.push_back(o);
            invoke(p.setter, 0x180);
        }
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(record[changed[0]], 0x80);
        EXPECT_EQ(s32(lo32(invoke(p.getter))), -128);
        seen.insert(changed[0]);
        std::memcpy(record, before, sizeof before);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(StartupCatalogue, OtherPropertiesReachTheirOwnSwitches) {
    run();
    const auto& mode = ref<PropertyBinding>(find(kDebugModeName));
    invoke(mode.setter, 1);
    EXPECT_EQ(ref<DebugSettings>(options).modeWord, 0x3F800000u);
    EXPECT_EQ(lo32(invoke(mode.getter)), 1u);
    invoke(mode.setter, 0);
    EXPECT_EQ(lo32(invoke(mode.getter)), 0u);

    const auto& global = ref<PropertyBinding>(find(kGlobalSwitchName));
    invoke(global.setter, 0x101);
    EXPECT_EQ(lo32(f_0020d4a4(0, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(invoke(global.getter)), 1u);
    invoke(global.setter, 0);
    EXPECT_EQ(lo32(invoke(global.getter)), 0u);

    const auto& culling = ref<PropertyBinding>(find(u"debug/world/areaCulling"));
    g_area_culling = 1;
    invoke(culling.setter, 0);
    EXPECT_EQ(g_area_culling, 0);

    // Each variable property has a variable of its own.
    std::set<u32> variables;
    for (const char16_t* name : kVariableNames)
        variables.insert(ref<PropertyBinding>(find(name)).getter.storage[0]);
    EXPECT_EQ(variables.size(), size_t(VARIABLE_PROPERTIES));
}

TEST_F(StartupCatalogue, ValueBindingsKeepTheirValuesSortedAndSetTheirWords) {
    run();
    const u32 view = find(kViewName), verbosity = find(kVerbosityName), variant = find(kVariantName);
    EXPECT_EQ(value_table(view),
              (std::vector<s32>{0, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 77, 78, 79}));
    EXPECT_EQ(value_table(verbosity), (std::vector<s32>{1, 2, 3, 4, 5, 99}));
    EXPECT_EQ(value_table(variant), (std::vector<s32>{1, 2, 3, 4}));

    struct Case {
        u32 binding;
        s32 value;
        u32 word;  // the variable set
        std::u16string text;
    };
    const Case cases[] = {
        {view, 34, options + 64, u"view 34"},
        {verbosity, 99, options + 68, u"all"},
        {variant, 3, gaddr(&g_debug_variant), u"third"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        s32 v = c.value;
        f_0020dbb0(c.binding, gaddr(&v), 0, 0, sp());
        EXPECT_EQ(ref<s32>(c.word), c.value);
        EXPECT_EQ(value_text(c.binding), c.text);
    }
    // Every value binding is held by the registry alone once the groups are done.
    for (u32 b : {view, verbosity, variant})
        for (u32 e = ref<UiBindingRegistry>(binding_registry()).begin;
             e < ref<UiBindingRegistry>(binding_registry()).end; e += sizeof(BindingEntry))
            if (ref<BindingEntry>(e).binding.ptr.obj == b)
                EXPECT_EQ(uitest::uses(ref<BindingEntry>(e).binding.ptr), 1);
}

TEST_F(StartupCatalogue, LevelWarpsStartTheirLevelsFromFourWords) {
    run();
    struct Warp {
        u32 function, object, literal;
        u32 words[4];
    };
    std::vector<Warp> warps;
    for (const Entry& e : entries())
        if (e.name.rfind(u"warp/", 0) == 0) {
            const CallbackHolder& c = ref<ActionBinding>(e.binding).callback;
            ASSERT_EQ(c.manager & 1u, 0u);
            const u32 block = c.storage[0];
            warps.push_back(
                {ref<u32>(block),
                 ref<u32>(block + 8),
                 ref<u32>(block + 12),
                 {ref<u32>(block + 16), ref<u32>(block + 20), ref<u32>(block + 24), ref<u32>(block + 28)}});
            EXPECT_EQ(ref<u32>(block + 4), 0u);  // no adjustment
        }
    ASSERT_EQ(warps.size(), 41u);
    std::map<u32, std::vector<int>> by_literal;
    for (int i = 0; i < 41; i++) {
        const int n = i + 1;
        EXPECT_EQ(warps[i].function, warps[0].function);
        EXPECT_EQ(warps[i].object, app);
        EXPECT_EQ(warps[i].words[3] == 0, n == 1 || n >= 28) << "warp " << n;
        by_literal[warps[i].literal].push_back(n);
    }
    // Warps 28-30, 31-34 and 35-40 share a level literal each; every other warp has its own.
    std::set<std::vector<int>> groups;
    for (const auto& [literal, members] : by_literal)
        if (members.size() > 1) groups.insert(members);
    EXPECT_EQ(groups, (std::set<std::vector<int>>{{28, 29, 30}, {31, 32, 33, 34}, {35, 36, 37, 38, 39, 40}}));
    EXPECT_EQ(by_literal.size(), 41u - 2 - 3 - 5);
}

TEST_F(StartupCatalogue, TextChoicesListTheLevelsAndTheMessagesAsThemselves) {
    // The level definitions in place for this run: two levels and an empty slot between them.
    auto& records = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp()))).records;
    const ObjectVector saved = records;
    struct {
        SharedSlot slots[3];
        LevelRecord levels[2];
    } defs{};
    defs.levels[0].name = uitest::text(u"docks");
    defs.levels[1].name = uitest::text(u"caves");
    defs.slots[0].ptr.obj = gaddr(&defs.levels[0]);
    defs.slots[2].ptr.obj = gaddr(&defs.levels[1]);
    records.begin = gaddr(defs.slots);
    records.end = gaddr(defs.slots + 3);
    run();
    records = saved;
    uitest::free_text(defs.levels[0].name);
    uitest::free_text(defs.levels[1].name);

    const u32 level = find(kLevelChoiceName);
    EXPECT_EQ(choices(level), (std::vector<std::pair<std::u16string, std::u16string>>{{u"caves", u"caves"},
                                                                                      {u"docks", u"docks"}}));
    const auto message = choices(find(kMessageChoiceName));
    EXPECT_EQ(message.size(), 12u);
    for (const auto& [key, value] : message) EXPECT_EQ(key, value);

    // The level choice shows the application's current level.
    auto& current = ref<GameApplication>(app).levelName;
    current = uitest::text(u"docks");
    WString shown{};
    f_000bf47c(gaddr(&shown), level, 0, 0, sp());
    EXPECT_EQ(uitest::str(shown), u"docks");
    uitest::free_text(shown);
    uitest::free_text(current);
}

TEST_F(StartupCatalogue, WithoutLevelDefinitionsTheLevelChoiceIsEmpty) {
    auto& records = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp()))).records;
    const ObjectVector saved = records;
    records.end = records.begin;
    run();
    records = saved;
    EXPECT_TRUE(choices(find(kLevelChoiceName)).empty());
}

}  // namespace
