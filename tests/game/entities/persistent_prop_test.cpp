// The persistent prop: the clip and visibility written to a real save document as they change
// (and not while the build or the load replays them), the load that plays them back, the
// placement's state at build, its named events and the chain of clips by the clip that ended.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../camera/camera_test_util.h"
#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"

using namespace enttest;

namespace {

struct Played {
    std::u16string clip;
    u32 flags;
    bool operator==(const Played& o) const { return clip == o.clip && flags == o.flags; }
};
std::vector<Played> g_played;
uint64_t record_clip(u32, u32 clip, u32 flags, u32, u32) {
    g_played.push_back({ptr<char16_t>(clip), flags});
    return ret(0);
}

// The placement with its state record {event name, state value}.
struct PropPlacement {
    Placement placement;
    alignas(4) u8 record[40] = {};
    PropPlacement(const char16_t* event, const char16_t* state) {
        cu::wstr_literal(ref<WString>(gaddr(record)), event, sp());
        cu::wstr_literal(ref<WString>(gaddr(record) + 20), state, sp());
        const u32 r = gaddr(record);
        std::memcpy(placement.block + 196, &r, 4);
    }
};

struct Prop {
    TestWorld& w;
    u32 e = 0;
    u32 first = camtest::node(u"a"), second = camtest::node(u"b");
    u32 player = 0;
    u32 table[EntitySlot::Count];
    // A named prop on the world; `record_clips` replaces its play-clip operation by a recorder.
    Prop(TestWorld& world, const char16_t* name, bool record_clips) : w(world) {
        e = gaddr(std::calloc(1, sizeof(PersistentProp)));
        f_0011151c(e, w.addr(), 106, 0, sp());
        cu::wstr_literal(ref<Entity>(e).name, name, sp());
        std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), sizeof table);
        table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        if (record_clips) table[EntitySlot::PlayClip] = ktest::stub_of("prop_test_clip", record_clip);
        ref<Entity>(e).vtable = gaddr(table);
        g_played.clear();
    }
    PersistentProp& p() { return ref<PersistentProp>(e); }
    void build(PropPlacement* placement = nullptr) {
        ref<Entity>(e).placement.ptr.obj = placement ? placement->placement.addr() : 0;
        vcall(e, EntitySlot::Build, 0, 0, 0, sp());
        parts();
    }
    // The two parts (the test model has none of its own).
    void parts() {
        p().first = first;
        p().second = second;
    }
    // An animation player on the model whose current clip the test sets.
    void current(const char16_t* clip) {
        if (!player) {
            player = gaddr(std::calloc(1, 196));
            f_0005236c(player, 0, 0, 0, sp());
            ref<SharedPtr>(ref<Entity>(e).model.ptr.obj + 24).obj = player;
        }
        cu::wstr_literal(ref<WString>(player + 4), clip, sp());
    }
    bool shown() { return ref<Node>(first).rendering_enabled && ref<Node>(second).rendering_enabled; }
    bool hidden() { return !ref<Node>(first).rendering_enabled && !ref<Node>(second).rendering_enabled; }
};

std::u16string saved_clip(TestSaveSlot& slot, const char16_t* name) {
    DocCursor c = slot.record(name);
    if (!gd::valid(c)) return u"<none>";
    if (!(lo32(f_0033be6c(gaddr(&c), cu::LocalText(u"clip", sp()).addr(), 0, 0, sp())) & 0xFF))
        return u"<no clip>";
    WString text{};
    gd::read_text(text, c, u"clip", sp());
    std::u16string out(ptr<char16_t>(text.begin), ptr<char16_t>(text.end));
    cu::wstr_free(text, sp());
    return out;
}
int saved_visible(TestSaveSlot& slot, const char16_t* name) {
    DocCursor c = slot.record(name);
    if (!gd::valid(c)) return -1;
    if (!(lo32(f_0033be6c(gaddr(&c), cu::LocalText(u"visible", sp()).addr(), 0, 0, sp())) & 0xFF)) return -1;
    return gd::read_bool(c, u"visible", false, sp()) ? 1 : 0;
}

struct Saved : ::testing::Test {
    TestWorld w;
    TestSaveSlot slot;
    void SetUp() override {
        scenetest::ensure_environment();
        w.game().saveSlot.ptr.obj = slot.addr();
    }
    void TearDown() override { w.game().saveSlot.ptr.obj = 0; }
};

TEST(PersistentProp, ClassFlagsAndBounds) {
    TestWorld w;
    Prop prop(w, u"prop_1", true);
    EXPECT_NE(ref<Entity>(prop.e).flags & EF_ACTOR, 0u);
    EXPECT_EQ(prop.p().saveSuppressed, 1);
    EXPECT_EQ(lo32(vcall(prop.e, EntitySlot::IsA, PERSISTENT_PROP_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(prop.e, EntitySlot::IsA, ENTITY_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(prop.e, EntitySlot::IsA, CUTSCENE_CLASS_ID, 0, 0, sp())), 0u);
    prop.build();
    const u32 flags = EF_ANIMATED | EF_BODY_NOT_ADDED | EF_UPDATE_NEAR_ONLY;
    EXPECT_EQ(ref<Entity>(prop.e).flags & flags, flags);
    EXPECT_EQ(prop.p().saveSuppressed, 0);
    const GuestTransform t = at(1, 2, 3);
    body_set_transform(ref<Entity>(prop.e).body.ptr.obj, gaddr(&t));
    float box[13] = {};  // centre, minimum, maximum, radius
    f_0011141c(gaddr(box), prop.e, 0, 0, sp());
    const float want[] = {0.5f, 2, 2.5f, 1.5f, 3.5f, 3.5f};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(box[4 + i], want[i]) << i;
        EXPECT_FLOAT_EQ(box[8 + i], want[3 + i]) << i;
    }
}

// The placement's state chooses the starting clip; nothing of it is saved.
TEST_F(Saved, BuildStartsFromThePlacementStateWithoutSaving) {
    const struct {
        const char16_t* state;
        std::vector<Played> clips;
        bool hidden;
    } rows[] = {{u"closed", {{u"closed_loop", 0}}, false},
                {u"closed_alt", {{u"closed_loop", 0}}, false},
                {u"open", {{u"open_loop", 0}}, false},
                {u"broken", {{u"broken_loop", 0}}, false},
                {u"empty", {{u"empty_loop", 0}}, false},
                {u"gone", {}, true},
                {u"Closed", {}, false}};
    int n = 0;
    for (const auto& row : rows) {
        const std::u16string name = u"prop_" + std::u16string(1, char16_t(u'a' + n++));
        Prop prop(w, name.c_str(), true);
        PropPlacement placement(u"use", row.state);
        placement.placement.name(name.c_str());
        prop.build(&placement);
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(g_played, row.clips);
        EXPECT_EQ((ref<Entity>(prop.e).flags & EF_HIDDEN) != 0, row.hidden);
        EXPECT_EQ(saved_clip(slot, name.c_str()), u"<none>");
        ref<Entity>(prop.e).placement.ptr.obj = 0;
    }
}

// After the build every clip played through the prop and every visibility change is saved; a
// reload of the same prop replays both without saving them again.
TEST_F(Saved, ClipAndVisibilitySurviveAReload) {
    {
        Prop prop(w, u"door_prop", false);
        prop.build();
        vcall(prop.e, EntitySlot::PlayClip, gaddr(u"open_loop"), 0, 0, sp());
        EXPECT_EQ(saved_clip(slot, u"door_prop"), u"open_loop");
        f_0011165c(prop.e, 0, 0, 0, sp());
        EXPECT_TRUE(prop.hidden());
        EXPECT_EQ(saved_visible(slot, u"door_prop"), 0);
        vcall(prop.e, EntitySlot::PlayClip, gaddr(u"broken_loop"), 0, 0, sp());
        EXPECT_EQ(saved_clip(slot, u"door_prop"), u"broken_loop");
    }
    Prop again(w, u"door_prop", true);
    again.build();
    f_0011165c(again.e, 1, 0, 0, sp());
    // The visibility set here is saved too: the reload restores what was saved last.
    EXPECT_EQ(saved_visible(slot, u"door_prop"), 1);
    f_0011165c(again.e, 0, 0, 0, sp());
    g_played.clear();
    vcall(again.e, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_EQ(g_played, (std::vector<Played>{{u"broken_loop", 0}}));
    EXPECT_TRUE(again.hidden());
    EXPECT_EQ(again.p().saveSuppressed, 0);

    // A model whose animation has no clip of the saved name plays nothing on a reload; the saved
    // visibility still comes back.
    Prop other(w, u"door_prop", true);
    other.build();
    other.current(u"closed_loop");
    const u32 definition = gaddr(std::calloc(1, 512));
    ref<u32>(other.player + 76) = definition;
    f_003674c0(other.first, 1, 0, 0, sp());
    g_played.clear();
    vcall(other.e, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_TRUE(g_played.empty());
    EXPECT_TRUE(other.hidden());
    ref<u32>(other.player + 76) = 0;
}

// A prop without a record loads nothing; one whose record holds only the visibility keeps the
// build's clip and takes the visibility.
TEST_F(Saved, LoadRestoresOnlyWhatTheRecordHolds) {
    Prop none(w, u"fresh", true);
    none.build();
    f_003674c0(none.first, 1, 0, 0, sp());
    vcall(none.e, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_TRUE(g_played.empty());
    EXPECT_TRUE(ref<Node>(none.first).rendering_enabled);
    EXPECT_EQ(saved_clip(slot, u"fresh"), u"<none>");

    ent::save_flag(none.e, u"visible", false, sp());
    Prop only(w, u"fresh", true);
    only.build();
    vcall(only.e, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_TRUE(g_played.empty());
    EXPECT_TRUE(only.hidden());
}

// A record whose members hold other types than the prop writes (a damaged or tampered save):
// the load plays no clip the model lacks and reads the visibility by the document's rules.
TEST_F(Saved, LoadOfMistypedMembersPlaysNothingUnknown) {
    const struct {
        const char* what;
        std::function<void(const DocCursor&)> write;
        bool hidden;
    } rows[] = {
        {"clip as a number", [](const DocCursor& c) { ps::write_int(c, u"clip", 12345, sp()); }, false},
        {"visible as a number 0", [](const DocCursor& c) { ps::write_int(c, u"visible", 0, sp()); }, true},
        {"visible as a float", [](const DocCursor& c) { ps::write_float(c, u"visible", 2.5f, sp()); }, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::u16string name = u"bad_" + std::u16string(1, char16_t(u'a' + n++));
        row.write(slot.record(name.c_str(), true));
        Prop prop(w, name.c_str(), true);
        prop.build();
        prop.current(u"idle");
        const u32 definition = gaddr(std::calloc(1, 512));
        ref<u32>(prop.player + 76) = definition;
        f_003674c0(prop.first, 1, 0, 0, sp());
        f_003674c0(prop.second, 1, 0, 0, sp());
        vcall(prop.e, EntitySlot::Load, 0, 0, 0, sp());
        EXPECT_TRUE(g_played.empty());
        EXPECT_EQ(prop.hidden(), row.hidden);
        EXPECT_EQ(prop.shown(), !row.hidden);
        ref<u32>(prop.player + 76) = 0;
    }
}

// Named events: only the placement's own event, then by the current clip and the state value.
TEST_F(Saved, NamedEventMovesOnFromTheCurrentClip) {
    const struct {
        const char16_t *current, *state, *event;
        std::vector<Played> clips;
        int shown;     // -1 unchanged (hidden), 1 shown
        bool unhides;  // the whole model's hidden flag is cleared
    } rows[] = {
        {u"closed_loop", u"closed", u"use", {{u"opening", 0}}, -1, false},
        {u"closed_loop", u"open", u"use", {{u"closed_shake", 0}}, -1, false},
        {u"open_loop", u"open", u"use", {{u"closing", 0}}, 1, false},
        {u"broken_loop", u"x", u"use", {{u"repair", 0}}, 1, false},
        {u"empty_loop", u"empty", u"use", {{u"refill", 0}}, 1, false},
        {u"empty_loop", u"open", u"use", {}, -1, false},
        {u"hidden_loop", u"gone", u"use", {{u"appear", 0x20}}, -1, true},
        {u"hidden_loop", u"open", u"use", {}, -1, false},
        {u"open_loop", u"open", u"used", {}, -1, false},
        {u"other", u"open", u"use", {}, -1, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(n);
        const std::u16string name = u"evt_" + std::u16string(1, char16_t(u'a' + n++));
        Prop prop(w, name.c_str(), true);
        PropPlacement placement(u"use", row.state);
        placement.placement.name(name.c_str());
        ref<Entity>(prop.e).placement.ptr.obj = placement.placement.addr();
        f_0017f5f8(prop.e, 0, 0, 0, sp());
        prop.parts();
        prop.p().saveSuppressed = 0;
        ref<Entity>(prop.e).flags |= EF_HIDDEN;
        f_003674c0(prop.first, 0, 0, 0, sp());
        f_003674c0(prop.second, 0, 0, 0, sp());
        prop.current(row.current);
        cu::LocalText event(row.event, sp());
        vcall(prop.e, 87, 0, event.addr(), 0, sp());
        EXPECT_EQ(g_played, row.clips);
        EXPECT_EQ(prop.shown(), row.shown == 1);
        EXPECT_EQ((ref<Entity>(prop.e).flags & EF_HIDDEN) == 0, row.unhides);
        ref<Entity>(prop.e).placement.ptr.obj = 0;
    }
}

// The chain by the clip that ended; the direct play of the last link is not saved.
TEST_F(Saved, ClipEndChainsTheNextClip) {
    const struct {
        const char16_t* ended;
        std::vector<Played> clips;
        bool hides;
    } rows[] = {{u"opening", {{u"open_loop", 0}}, false},
                {u"closing", {{u"closed_loop", 0}}, true},
                {u"appear", {}, false},
                {u"idle", {}, false}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(n);
        const std::u16string name = u"chain_" + std::u16string(1, char16_t(u'a' + n++));
        Prop prop(w, name.c_str(), true);
        prop.build();
        f_003674c0(prop.first, 1, 0, 0, sp());
        f_003674c0(prop.second, 1, 0, 0, sp());
        prop.current(row.ended);
        EXPECT_EQ(lo32(vcall(prop.e, EntitySlot::AnimationStepped, 0, 0, 0, sp())), 0u);
        EXPECT_EQ(g_played, row.clips);
        EXPECT_EQ(prop.hidden(), row.hides);
        EXPECT_EQ(saved_clip(slot, name.c_str()), row.hides ? u"<no clip>" : u"<none>");
    }
}

// A final clip marks the placed prop gone in its record and removes it: the world queues it for
// its next sweep.
TEST(PersistentProp, FinalClipsLeaveThePropGone) {
    for (const char16_t* final_clip : {u"destroy", u"vanish", u"collapse", u"explode"}) {
        static TestSaveSlot* g_slot;
        static TestWorld* g_world;
        static u32 g_e;
        const auto r = childstop::run(
            [final_clip] {
                TestWorld& w = *new TestWorld;
                g_world = &w;
                g_slot = new TestSaveSlot;
                w.game().saveSlot.ptr.obj = g_slot->addr();
                Prop& prop = *new Prop(w, u"crate", true);
                g_e = prop.e;
                PropPlacement* placement = new PropPlacement(u"use", u"none");
                placement->placement.name(u"crate");
                prop.build(placement);
                prop.current(final_clip);
                vcall(prop.e, EntitySlot::AnimationStepped, 0, 0, 0, sp());
            },
            [] {
                DocCursor c = g_slot->record(u"crate");
                std::printf("gone=%d removed=%d queued=%d\n",
                            gd::valid(c) && gd::read_bool(c, ENTITY_GONE_KEY, false, sp()),
                            ref<Entity>(g_e).flags & EF_REMOVED ? 1 : 0, g_world->queued(g_e));
            });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "gone=1 removed=1 queued=1\n");
    }
}

TEST(PersistentProp, FactoryBuildsTheProp) {
    TestWorld w;
    const u32 e = lo32(f_00179264(w.addr(), 106, 0, 0, sp()));
    ASSERT_NE(e, 0u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, PERSISTENT_PROP_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(ref<PersistentProp>(e).saveSuppressed, 1);
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
}

}  // namespace
