// The cinematic: its name reading (prefix test, numbers after the markers), the caption
// envelope and the interval events on a real overlay layout, the first update's start-or-skip
// decision at the player's distance, the value pairs it hands the world, and its closing. Paths
// that reach the player's sequences, the input capture or the world's environment tickers run in
// a child that stops there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../player/player_fixture.h"
#include "../shell/child_stop.h"
#include "../ui_toolkit/ui_element_test_util.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"

using namespace enttest;

namespace {

// The listeners' operations: the point event; an interval's begin, progress and end.
constexpr u32 kPoint = 0, kEnter = 0, kProgress = 1, kLeave = 2;

// A cinematic constructed on the fixture world, its position taken from its body.
u32 cutscene(TestWorld& w) {
    // From the global heap, which the deleting destructor gives it back to.
    const u32 e = lo32(f_0027e8e8(sizeof(CutsceneEntity), 0, 0, 0, sp()));
    std::memset(ptr<void>(e), 0, sizeof(CutsceneEntity));
    f_0010f138(e, w.addr(), 103, 0, sp());
    f_0017f5f8(e, 0, 0, 0, sp());
    w.test_slots(e);
    return e;
}
CutsceneEntity& C(u32 e) { return ref<CutsceneEntity>(e); }

// The player as the world's target at a distance along x from the cinematic at the origin.
// A real player built on the world at (x, 0, 0), made the world's target; kept until the
// process ends (the paths that take it run in a child).
u32 player_at(TestWorld& w, float x) {
    auto* t = new pltest::TestPlayer(w);
    t->test_slots(w);
    f_0017f5f8(t->addr(), 0, 0, 0, sp());
    const GuestTransform at_x = at(x, 0, 0);
    body_set_transform(ref<Entity>(t->addr()).body.ptr.obj, gaddr(&at_x));
    w.game().target.ptr.obj = t->addr();
    return t->addr();
}

struct Event {
    WString name{};
    explicit Event(const std::u16string& t) : name(uitest::text(t)) {}
    ~Event() { uitest::free_text(name); }
    u32 addr() { return gaddr(&name); }
};

TEST(Cutscene, ConstructedInSetUpWithAnEmptyOverlayAndItsFlags) {
    TestWorld w;
    const u32 e = cutscene(w);
    EXPECT_EQ(C(e).mode, CUTSCENE_SETUP);
    EXPECT_EQ(C(e).overlay.ptr.obj, 0u);
    EXPECT_NE(C(e).overlay.ptr.ctrl, 0u);
    EXPECT_EQ(ref<Entity>(e).flags & (EF_OWN_APPEARANCE | EF_BODY_NOT_ADDED),
              EF_OWN_APPEARANCE | EF_BODY_NOT_ADDED);
    const struct {
        u32 id, answer;
    } rows[] = {
        {CUTSCENE_CLASS_ID, 1}, {ENTITY_CLASS_ID, 1}, {HOTSPOT_CLASS_ID, 0}, {PLAYER_SEQUENCE_CLASS_ID, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, row.id, 0, 0, sp())), row.answer) << row.id;
    EXPECT_EQ(lo32(vcall(e, EntitySlot::KindCode, 0, 0, 0, sp())), 103u);
}

TEST(Cutscene, PrefixTestFollowsFindSemantics) {
    uitest::environment();
    const struct {
        std::u16string text, literal;
        s32 index;
    } rows[] = {{u"near=1", u"near", 0}, {u"a_near", u"near", 2}, {u"ne", u"near", -1}, {u"nearly", u"ly", 4},
                {u"far", u"near", -1},   {u"", u"", 0},           {u"abc", u"", 0},     {u"aaab", u"aab", 1}};
    for (const auto& row : rows) {
        Event t(row.text);
        EXPECT_EQ(
            s32(lo32(f_0010ef40(t.addr(), gaddr(row.literal.data()), u32(row.literal.size()), 0, sp()))),
            row.index)
            << std::string(row.text.begin(), row.text.end());
    }
}

TEST(Cutscene, NumbersAfterTheFirstAndLastMarkers) {
    uitest::environment();
    const struct {
        std::u16string name;
        float first, last;
    } rows[] = {
        {u"near=0.5:2.0", 0.5f, 2.0f}, {u"fog_a=-3e1:+4", -30.0f, 4.0f},
        {u"far=7", 7.0f, 0.0f},       // no last marker: read from the first unit
        {u"12.5", 12.5f, 12.5f},      // no markers at all
        {u"far=1.5 :9", 1.5f, 9.0f},  // a space ends the number
        {u"near=1:2:3", 1.0f, 3.0f},  // the last of several last markers
        {u"near=", 0.0f, 0.0f},
    };
    for (const auto& row : rows) {
        Event n(row.name);
        SCOPED_TRACE(std::string(row.name.begin(), row.name.end()));
        EXPECT_FLOAT_EQ(asf(lo32(f_0010f280(n.addr(), 0, 0, 0, sp()))), row.first);
        EXPECT_FLOAT_EQ(asf(lo32(f_0010f3a0(n.addr(), 0, 0, 0, sp()))), row.last);
    }
    // At most 63 units are read: a longer run of digits is cut there.
    std::u16string long_name = u"near=";
    for (int i = 0; i < 70; i++) long_name += u'1';
    Event n(long_name);
    EXPECT_FLOAT_EQ(asf(lo32(f_0010f280(n.addr(), 0, 0, 0, sp()))),
                    std::strtof(std::string(63, '1').c_str(), nullptr));
}

// A cinematic whose overlay is a layout with the caption elements.
struct WithOverlay : ::testing::Test {
    TestWorld w;
    u32 e = 0;
    SharedPtr layout{};
    u32 title = 0, caption = 0;
    void SetUp() override {
        uitest::environment();
        e = cutscene(w);
        layout = uitest::new_layout(u"cutscene_overlay");
        title = uitest::add(layout, uitest::Kind::Visual, u"title");
        caption = uitest::add(layout, uitest::Kind::Visual, u"caption2");
        SharedPtr copy{};
        shared_copy(copy, layout);
        shared_release(C(e).overlay.ptr, sp());
        C(e).overlay.ptr = copy;
    }
    void TearDown() override {
        vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
        uitest::release(layout);
    }
    u32 alpha(u32 element) { return uielem::vis(element).colour >> 24; }
    bool visible(u32 element) { return uielem::el(element).visible != 0; }
};

TEST_F(WithOverlay, EnvelopeFadesInHoldsAndFadesOut) {
    const struct {
        s32 elapsed, duration;
        u32 alpha;
    } rows[] = {{0, 5000, 0},      {500, 5000, 127},  {999, 5000, 254},  {1000, 5000, 255},
                {4000, 5000, 255}, {4001, 5000, 254}, {4500, 5000, 127}, {5000, 5000, 0},
                {6000, 5000, 0},   {-10, 5000, 0},    {1500, 1200, 0}};
    Event name(u"caption2");
    for (const auto& row : rows) {
        uielem::vis(caption).colour = 0x77FFFFFF;
        f_0010efa0(e, name.addr(), u32(row.elapsed), u32(row.duration), sp());
        EXPECT_EQ(alpha(caption), row.alpha) << row.elapsed << " of " << row.duration;
    }
}

TEST_F(WithOverlay, CaptionIntervalsShowAtZeroAlphaAndHideAtTheEnd) {
    uielem::el(title).visible = 0;
    uielem::vis(title).colour = 0xFFFFFFFF;
    Event name(u"title");
    // Through the listener's own table entries, as the animation player calls them.
    const u32 listener = e + offsetof(Entity, intervalEventVtable);
    vcall(listener, kEnter, name.addr(), 0, 0, sp());
    EXPECT_TRUE(visible(title));
    EXPECT_EQ(alpha(title), 0u);
    vcall(listener, kLeave, name.addr(), 0, 0, sp());
    EXPECT_FALSE(visible(title));
    // A name that is no caption leaves the elements alone.
    uielem::el(caption).visible = 1;
    Event other(u"subtitle");
    vcall(listener, kLeave, other.addr(), 0, 0, sp());
    EXPECT_TRUE(visible(caption));
}

TEST_F(WithOverlay, ValueEventsSetTheirPairAndCountUpdates) {
    const u32 listener = e + offsetof(Entity, intervalEventVtable);
    Event near(u"near=3"), far(u"far=7"), fog(u"fog_b=2:4"), plain(u"title");
    vcall(listener, kEnter, near.addr(), 0, 0, sp());
    EXPECT_FLOAT_EQ(C(e).viewFirst, 3.0f);
    EXPECT_EQ(C(e).viewCount, 1);
    vcall(listener, kEnter, far.addr(), 0, 0, sp());
    EXPECT_FLOAT_EQ(C(e).viewSecond, 7.0f);
    EXPECT_EQ(C(e).viewCount, 2);
    // Progress blends from the first number to the last.
    vcall(listener, kProgress, fog.addr(), 0, fbits(0.25f), sp());
    EXPECT_FLOAT_EQ(C(e).envSecond, 2.5f);
    EXPECT_EQ(C(e).envCount, 1);
    EXPECT_EQ(C(e).viewCount, 2);
    vcall(listener, kEnter, plain.addr(), 0, 0, sp());
    EXPECT_EQ(C(e).viewCount + C(e).envCount, 3);
}

// The set-up takes the overlay the UI manager holds under its key (counted) and hides the four
// caption elements; a second set-up keeps the same overlay without another reference.
TEST(Cutscene, SetUpTakesTheManagersOverlayAndHidesItsCaptions) {
    uitest::environment();
    TestWorld w;
    const u32 e = cutscene(w);
    SharedPtr layout = uitest::new_layout(u"cutscene_overlay");
    const std::u16string names[] = {u"title", u"caption1", u"caption2", u"caption3", u"caption4"};
    u32 elements[5];
    for (int i = 0; i < 5; i++) elements[i] = uitest::add(layout, uitest::Kind::Visual, names[i]);
    const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp()));
    ASSERT_NE(manager, 0u);
    Event key(u"cutscene_overlay");
    const u32 entry = lo32(f_0031de10(manager + offsetof(UiManager, layouts), key.addr(), 0, 0, sp()));
    ASSERT_NE(entry, 0u);
    shared_copy(ref<SharedPtr>(entry), layout);
    f_0010fd34(e, CUTSCENE_SETUP, 0, 0, sp());
    EXPECT_EQ(C(e).overlay.ptr.obj, layout.obj);
    for (int i = 0; i < 5; i++) EXPECT_EQ(uielem::el(elements[i]).visible, i < 4 ? 0 : 1) << i;
    const s32 uses = uitest::uses(layout);
    f_0010fd34(e, CUTSCENE_SETUP, 0, 0, sp());
    EXPECT_EQ(uitest::uses(layout), uses);
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
    EXPECT_EQ(uitest::uses(layout), uses - 1);
    shared_release(ref<SharedPtr>(entry), sp());
    ref<SharedPtr>(entry) = {};
    uitest::release(layout);
}

TEST(Cutscene, WithoutAnOverlayCaptionsChangeNothing) {
    TestWorld w;
    const u32 e = cutscene(w);
    Event name(u"title");
    f_0010f6e4(e, name.addr(), 0, 0, sp());
    f_0010f5e4(e, name.addr(), 0, 0, sp());
    f_0010efa0(e, name.addr(), 500, 5000, sp());
    EXPECT_EQ(C(e).overlay.ptr.obj, 0u);
    vcall(e, 36, 0, 0, 0, sp());  // the overlay draw does nothing either
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
}

TEST(Cutscene, DestructorReleasesTheOverlay) {
    uitest::environment();
    TestWorld w;
    const u32 e = cutscene(w);
    SharedPtr layout = uitest::new_layout(u"o");
    SharedPtr copy{};
    shared_copy(copy, layout);
    shared_release(C(e).overlay.ptr, sp());
    C(e).overlay.ptr = copy;
    EXPECT_EQ(uitest::uses(layout), 2);
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
    EXPECT_EQ(uitest::uses(layout), 1);
    uitest::release(layout);
}

// The first update: the player strictly within 10 starts the cinematic, and the player enters
// its scene-sequence state; at exactly 10, or without a player, it is skipped at once: the
// input capture goes back to the in-game controller and the cinematic asks the world to remove it,
// which queues it for its next sweep.
TEST(Cutscene, FirstUpdateStartsWithinTenAndSkipsOtherwise) {
    const struct {
        const char* what;
        float distance;  // < 0: no player
        const char* report;
    } rows[] = {{"within", 9.99f, "mode=1 queued=0 player state=29"},
                {"at ten", 10.0f, "mode=3 queued=1 player state=0"},
                {"no player", -1.0f, "mode=3 queued=1"}};
    for (const auto& row : rows) {
        static u32 g_e, g_player;
        static TestWorld* g_world;
        const auto r = childstop::run(
            [&] {
                TestWorld& w = *new TestWorld;
                g_world = &w;
                g_e = cutscene(w);
                g_player = row.distance >= 0 ? player_at(w, row.distance) : 0;
                w.game().nearPlane = w.game().farPlane = -5.0f;
                vcall(g_e, EntitySlot::Update, 16, 0, 0, sp());
            },
            [] {
                std::printf("mode=%d queued=%d", C(g_e).mode, g_world->queued(g_e));
                if (g_player) std::printf(" player state=%d", ref<Player>(g_player).state);
                std::printf("\n");
            });
        SCOPED_TRACE(row.what);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(row.report) + "\n");
    }
}

// While playing, a pair updated twice goes to the world and its count restarts; a pair updated
// once waits; the environment pair goes to the world's tickers at once.
TEST(Cutscene, PairsUpdatedTwiceReachTheWorld) {
    TestWorld w;
    const u32 e = cutscene(w);
    C(e).mode = CUTSCENE_PLAYING;
    w.game().nearPlane = 1.0f;
    w.game().farPlane = 2.0f;
    C(e).viewFirst = 0.25f;
    C(e).viewSecond = 900.0f;
    C(e).viewCount = 1;
    vcall(e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_FLOAT_EQ(w.game().nearPlane, 1.0f);
    EXPECT_EQ(C(e).viewCount, 1);
    C(e).viewCount = 2;
    vcall(e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_FLOAT_EQ(w.game().nearPlane, 0.25f);
    EXPECT_FLOAT_EQ(w.game().farPlane, 900.0f);
    EXPECT_EQ(C(e).viewCount, 0);
    EXPECT_EQ(C(e).mode, CUTSCENE_PLAYING);

    static u32 g_e;
    g_e = e;
    const auto r = childstop::run(
        [] {
            C(g_e).envCount = 2;
            vcall(g_e, EntitySlot::Update, 16, 0, 0, sp());
        },
        [] { std::printf("count=%d\n", C(g_e).envCount); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "count=0\n");
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
}

// The closing event closes in any mode (here before the start, without a player to run the
// closing sequence); other names change nothing; the end of the clip then finishes it, and the
// world queues its removal.
TEST(Cutscene, ClosingEventThenClipEndFinishes) {
    static u32 g_e;
    static TestWorld* g_world;
    const auto r = childstop::run(
        [] {
            TestWorld& w = *new TestWorld;
            g_world = &w;
            g_e = cutscene(w);
            const u32 point = g_e + offsetof(Entity, pointEventVtable);
            Event other(u"closer"), closing(u"close");
            vcall(point, kPoint, other.addr(), 0, 0, sp());
            std::printf("after other=%d\n", C(g_e).mode);
            vcall(g_e, EntitySlot::AnimationStepped, 0, 0, 0, sp());
            std::printf("clip end in set-up=%d\n", C(g_e).mode);
            vcall(point, kPoint, closing.addr(), 0, 0, sp());
            std::printf("after close=%d\n", C(g_e).mode);
            vcall(g_e, EntitySlot::AnimationStepped, 0, 0, 0, sp());
        },
        [] { std::printf("final=%d queued=%d\n", C(g_e).mode, g_world->queued(g_e)); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "after other=0\nclip end in set-up=0\nafter close=2\nfinal=3 queued=1\n");
}

TEST(Cutscene, FactoryBuildsTheCinematic) {
    TestWorld w;
    const u32 e = lo32(f_00179264(w.addr(), 103, 0, 0, sp()));
    ASSERT_NE(e, 0u);
    EXPECT_EQ(ref<Entity>(e).typeId, 103u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, CUTSCENE_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(C(e).mode, CUTSCENE_SETUP);
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
}

}  // namespace
