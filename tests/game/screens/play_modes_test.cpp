// The play modes: what entering each mode starts, the result menus' choices, the camera made
// when the state becomes active, where a fade-out leads, and which state the game goes on to
// for each outcome of a level.
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/level_data_layout.h"
#include "game/gamedata/level_registry_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/interlude_state.h"
#include "game/screens/play_state_layout.h"
#include "game/world/game_world_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace PlayStateField;

extern u32 g_play_layout_item_default[6];

namespace {

class PlayModesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        state.assign(PLAY_STATE_SIZE / 4, 0);
    }
    u32 s() { return gaddr(state.data()); }
    s32 mode() { return ref<s32>(s() + PLAY_STATE_MODE); }
    s32 fade_phase() { return ref<s32>(s() + 24); }
    s32 fade_duration() { return ref<s32>(s() + 32); }
    std::vector<u32> state;
};

TEST_F(PlayModesTest, EnteringAModeStartsItsFadeOrItsRevealOnly) {
    struct Case {
        s32 mode;
        s32 phase, duration;
        bool reveal_reset;
    } cases[] = {{0, 0, 0, false},    {14, 0, 0, false}, {-1, 0, 0, false},
                 {1, 1, 1000, false}, {2, 0, 0, false},  {4, 0, 0, true},
                 {5, 0, 0, true},     {6, 0, 0, false},  {11, 2, 1000, false}};
    for (const Case& c : cases) {
        ref<s32>(s() + ModeTime) = 77;
        ref<s32>(s() + 24) = 0;
        ref<s32>(s() + 32) = 0;
        ref<float>(s() + Reveal) = 5.0f;
        f_000b417c(s(), u32(c.mode), 0, 0, sp());
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(mode(), c.mode);
        EXPECT_EQ(ref<s32>(s() + ModeTime), 0);
        EXPECT_EQ(fade_phase(), c.phase);
        EXPECT_EQ(fade_duration(), c.duration);
        EXPECT_EQ(ref<float>(s() + Reveal) != 5.0f, c.reveal_reset);
    }
}

TEST_F(PlayModesTest, TheResultMenusMapTheirNamesToModes) {
    struct Case {
        s32 mode;
        const char16_t* name;
        s32 next;
        u32 consumed;
    } cases[] = {
        {4, u"quit", 7, 1},    {4, u"retry", 9, 1}, {4, u"continue", 4, 0}, {4, u"stray", 4, 0},
        {6, u"quit", 7, 1},    {6, u"retry", 9, 1}, {6, u"continue", 9, 1}, {6, u"quit_b", 12, 1},
        {6, u"quit_c", 13, 1}, {6, u"stray", 7, 0}, {6, u"qui", 7, 0},      {2, u"quit", 2, 0},
    };
    for (const Case& c : cases) {
        ref<s32>(s() + PLAY_STATE_MODE) = c.mode;
        u32 event[8] = {0, 1009};
        WString name = text(c.name);
        std::memcpy(&event[2], &name, sizeof name);
        const u32 r = lo32(f_000b4760(s(), gaddr(event), 0, 0, sp()));
        free_text(name);
        EXPECT_EQ(mode(), c.next) << c.mode << " " << std::string(c.name, c.name + 3);
        EXPECT_EQ(r, c.consumed);
    }
}

TEST_F(PlayModesTest, BecomingActiveMakesTheCameraForTheDisplayAndWaits) {
    FakeApp app(320, 200);
    ref<s32>(s() + PLAY_STATE_MODE) = 5;
    EXPECT_EQ(lo32(f_000b4d60(s(), 0, 0, 0, sp())), 1u);
    EXPECT_EQ(mode(), 0);
    EXPECT_NE(ref<u32>(s() + 20), 0u);
}

TEST_F(PlayModesTest, AFadeOutLeadsOnlyFromTheLeavingModes) {
    for (s32 m : {0, 2, 4, 6}) {
        ref<s32>(s() + PLAY_STATE_MODE) = m;
        f_000b5070(s(), 0, 0, 0, sp());  // nothing to report, nothing to do
        EXPECT_EQ(mode(), m);
    }
    // The leaving modes report their outcome to the play statistics and go on to their next state,
    // which enters the stack and opens its first page; mode 9's report also ends the in-game
    // controller's subtitle.
    struct Case {
        s32 mode;
        const char* stop;
    } cases[] = {{7, nullptr}, {8, nullptr}, {9, nullptr}, {12, nullptr}};
    for (const Case& c : cases) {
        ref<s32>(s() + PLAY_STATE_MODE) = c.mode;
        const auto r = childstop::run([&] {
            // The next state enters the application's stack (over a recording object's words).
            FakeApp app(320, 200);
            ktest::FakeObject stack("stack");
            app.app.base.stack = stack.addr();
            ref<StateStack>(stack.addr()).context.ptr = app.view_ref;
            f_000b5070(s(), 0, 0, 0, sp());
        });
        if (c.stop)
            EXPECT_TRUE(childstop::stopped_at(r, c.stop)) << c.mode << r.err;
        else
            EXPECT_EQ(r.status, 0) << c.mode << r.err;
    }
}

TEST_F(PlayModesTest, SmallOperationsAndTheLayoutItemDefault) {
    EXPECT_EQ(lo32(f_000b5354(0, 0, 0, 0, sp())), 1u);
    u32 word = 42;
    EXPECT_EQ(lo32(f_000b535c(gaddr(&word), 0, 0, 0, sp())), 42u);
    f_000b5398(0, 0, 0, 0, sp());
    EXPECT_EQ(g_play_layout_item_default[2], 0x7FFFFFFFu);
    EXPECT_EQ(g_play_layout_item_default[3], 0x7FFFFFFFu);
    EXPECT_EQ(g_play_layout_item_default[4], 0u);
}

// Appends a level named `name` whose next level is `next` to the level registry.
void add_level(const std::u16string& name, const std::u16string& next) {
    auto& registry = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp())));
    const u32 record = ps::global_new(sizeof(LevelRecord), sp());
    std::memset(ptr<void>(record), 0, sizeof(LevelRecord));
    auto& r = ref<LevelRecord>(record);
    for (WString* t : {&r.name, &r.secondText, &r.titleKey, &r.dataDocument, &r.sceneFile, &r.modeKind,
                       &r.followingLevel, &r.musicTrack, &r.pictureName})
        *t = text(u"");
    free_text(r.name);
    r.name = text(name);
    free_text(r.followingLevel);
    r.followingLevel = text(next);
    ObjectVector& v = registry.records;
    const u32 count = (v.end - v.begin) / sizeof(SharedSlot);
    const u32 storage = ps::global_new((count + 1) * sizeof(SharedSlot), sp());
    if (count) std::memcpy(ptr<void>(storage), ptr<void>(v.begin), count * sizeof(SharedSlot));
    ref<SharedSlot>(storage + count * sizeof(SharedSlot)) = {
        {record, ps::new_owning_block(gaddr(ps::vt_EmptyBlock), record, sp())}, 0};
    v.begin = storage;
    v.end = v.cap_end = storage + (count + 1) * sizeof(SharedSlot);
}

// After the fade-out, each outcome leads to its own next state: the front-end menu as the base
// state, the next level's play state, the player-lost interlude, or (for the special level kind's
// quit) nothing at all. A completed level the registry does not know, or one it names no
// following level for, goes back to the menu; so does a completed level whose level data was not
// read (it played empty), and its save slot does not move on. Only the final level's completion
// records in the profile that the game is won.
TEST_F(PlayModesTest, EachOutcomeGoesOnToItsNextState) {
    const char16_t* final_level = levelkeys::kFinalLevel;
    struct Case {
        s32 mode, kind;
        const char16_t* level;
        const char* next;  // the base state after the fade-out's follow-up, "level NAME" for a level
        bool unread = false;
        const char* slotLevel = nullptr;  // the slot's level afterwards, when checked
        int won = -1;                     // the profile's mark of the won game afterwards, when checked
    } cases[] = {
        {7, 0, u"docks", "menu"},
        {7, 3, u"docks", "none"},
        {12, 0, u"docks", "menu"},
        {13, 0, u"docks", "menu"},
        {8, 0, u"docks", "level harbour", false, "harbour", 0},
        {8, 0, u"nowhere", "menu"},
        {8, 0, final_level, "menu", false, nullptr, 1},
        {8, 0, u"broken", "menu", false, nullptr, 0},
        {11, 0, u"docks", "interlude"},
        {6, 0, u"docks", "none"},
        {8, 0, u"docks", "menu", true, ""},
    };
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            FakeApp app(320, 200);
            ktest::FakeObject stack("stack");
            app.app.base.stack = stack.addr();
            ref<StateStack>(stack.addr()).context.ptr = app.view_ref;
            app.app.levelName = text(c.level);
            add_level(u"docks", u"harbour");
            add_level(u"harbour", final_level);
            add_level(final_level, u"none");
            add_level(u"broken", u"");
            const u32 slot = ps::alloc_object(sizeof(SaveSlot), sp());
            WString slot_name = text(u"slot0");
            f_001b52e0(slot, gaddr(&slot_name), 0, 0, sp());
            std::vector<u8> world(sizeof(GameWorld), 0);
            auto& w = ref<GameWorld>(gaddr(world.data()));
            w.saveSlot.ptr.obj = slot;
            ktest::FakeObject mode_object("level_mode");
            mode_object.answers[4] = u32(c.kind);
            w.levelMode.ptr.obj = mode_object.addr();
            w.levelName = text(c.level);
            ref<u32>(s() + PLAY_STATE_WORLD) = gaddr(world.data());
            ref<s32>(s() + PLAY_STATE_MODE) = c.mode;
            alignas(8) static LevelDataSet definition{};
            if (c.unread) {
                // A level start on a path that is refused reads no document.
                f_00103300(gaddr(&definition), 0, 0, 0, sp());
                WString refused = text(u"../level.doc");
                f_001076f4(gaddr(&definition), gaddr(&refused), 0, 0, sp());
                w.levelDefinition.ptr.obj = gaddr(&definition);
            }
            // A profile as the start-up's load leaves it, to hold the won game's mark.
            const u32 profile = lo32(f_001bb50c(0, 0, 0, 0, sp()));
            ref<ProfileStore>(profile).profileDocument.ptr =
                ps::own_document(ps::new_empty_document(sp()), sp());
            f_000b5070(s(), 0, 0, 0, sp());
            const u32 base = app.app.baseState.ptr.obj;
            const u32 table = base ? ref<u32>(base) : 0;
            std::string next = "other";
            if (!base)
                next = "none";
            else if (table == gaddr(vt_FrontEndMenuState))
                next = "menu";
            else if (table == gaddr(vt_InterludeState))
                next = "interlude";
            else if (table == gaddr(vt_PlayState)) {
                next = "level ";
                for (u32 a = app.app.levelName.begin; a < app.app.levelName.end; a += 2)
                    next += char(ref<u16>(a));
            }
            std::printf("%s\n", next.c_str());
            if (c.slotLevel) {
                WString saved{};
                f_001aeb70(gaddr(&saved), slot, 0, 0, sp());
                std::string name;
                for (u32 a = saved.begin; a < saved.end; a += 2) name += char(ref<u16>(a));
                std::printf("slot %s\n", name.c_str());
            }
            if (c.won >= 0)
                std::printf("won %u\n", lo32(f_001b8658(lo32(f_001bb50c(0, 0, 0, 0, sp())), 0, 0, 0, sp())));
            std::fflush(stdout);
            std::_Exit(0);
        });
        const std::string expected = std::string(c.next) + "\n" +
                                     (c.slotLevel ? "slot " + std::string(c.slotLevel) + "\n" : "") +
                                     (c.won >= 0 ? "won " + std::to_string(c.won) + "\n" : "");
        EXPECT_EQ(r.status, 0) << c.mode << " " << r.err;
        EXPECT_EQ(r.out, expected) << "mode " << c.mode << " kind " << c.kind << " unread " << c.unread
                                   << r.err;
    }
}

}  // namespace
