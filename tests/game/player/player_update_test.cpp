// The per-frame update: timers and countdowns, the collision mask that follows the probe, the
// collision countdown, the idle aim timeout, the hit blink over the health display, the wait for
// the sound in state 31, and the paths that run on into code of other parts.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../scene/scene_test_util.h"
#include "game/camera/animation_layout.h"
#include "game/world/game_world_layout.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

void update(const TestPlayer& t, s32 elapsed) { f_0019b854(t.addr(), u32(elapsed), 0, 0, sp()); }

TEST(PlayerUpdate, TimersAndCountdowns) {
    enttest::TestWorld w;
    const struct {
        const char* what;
        s32 state, elapsed, weapon, protection;
        s32 weaponAfter, protectionAfter;
    } rows[] = {
        {"weapon countdown runs down", 2, 30, 100, 500, 70, 470},
        {"weapon countdown stops at 0", 2, 30, 10, 0, 0, -30},
        {"weapon countdown held while raising", 4, 30, 100, 0, 100, -30},
        {"protection stops at its floor", 2, 30, 0, INT_MIN + 10, 0, INT_MIN},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.state = row.state;
        p.timeInState = 5;
        p.weaponCountdown = row.weapon;
        p.protectionCountdown = row.protection;
        const s32 clock = p.entity.timeA;
        update(t, row.elapsed);
        EXPECT_EQ(p.timeInState, 5 + row.elapsed) << row.what;
        EXPECT_EQ(p.weaponCountdown, row.weaponAfter) << row.what;
        EXPECT_EQ(p.protectionCountdown, row.protectionAfter) << row.what;
        EXPECT_EQ(s32(p.entity.timeA), clock + row.elapsed) << row.what;
    }
}

TEST(PlayerUpdate, CollisionMaskFollowsTheProbe) {
    enttest::TestWorld w;
    const struct {
        bool grounded;
        s32 mask, after;
    } rows[] = {{true, 0x101, 0x109}, {true, 0x109, 0x109}, {false, 0x109, 0x101}, {false, 0x101, 0x101}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.state = 2;
        p.entity.collisionGroup = 512;
        p.entity.collisionMask = row.mask;
        if (row.grounded) p.entity.flags |= EF_GROUNDED;
        update(t, 16);
        EXPECT_EQ(p.entity.collisionMask, row.after) << row.grounded << " " << row.mask;
        EXPECT_EQ(p.entity.collisionGroup, 512);
    }
}

TEST(PlayerUpdate, CollisionCountdownRestoresThePlayerGroupOnce) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    Player& p = t.p();
    p.state = 2;
    p.entity.collisionGroup = PLAYER_GROUP_THROWN;
    p.collisionCountdown = 2;
    update(t, 16);
    EXPECT_EQ(p.collisionCountdown, 1);
    EXPECT_EQ(p.entity.collisionGroup, PLAYER_GROUP_THROWN);
    update(t, 16);
    EXPECT_EQ(p.collisionCountdown, 0);
    EXPECT_EQ(p.entity.collisionGroup, PLAYER_GROUP);
    p.entity.collisionGroup = PLAYER_GROUP_THROWN;
    update(t, 16);
    EXPECT_EQ(p.collisionCountdown, 0);
    EXPECT_EQ(p.entity.collisionGroup, PLAYER_GROUP_THROWN);  // counted frames, not a standing rule
}

TEST(PlayerUpdate, AimModeTimesOutOnlyPastTheTimeout) {
    enttest::TestWorld w;
    const s32 timeout = pl::tuning_int(TUNING_AIM_IDLE_TIMEOUT, sp());
    for (const s32 before : {timeout - 17, timeout - 16}) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.aimMode = 1;
        p.playerFlags |= 0x40;
        p.idleTimer = before;
        p.idleFidget = 1;
        update(t, 16);
        const bool out = before + 16 > timeout;
        EXPECT_EQ(p.aimMode, out ? 0 : 1) << before;
        EXPECT_EQ(p.idleTimer, out ? 0 : before + 16) << before;
        EXPECT_EQ(p.idleFidget, out ? 0 : 1) << before;
    }
}

// The displayed health reaches the model's gauge: its texture by the health's share (the first
// texture for a fair health, the third for a low one) and its slide, all the way in for a full bar
// and all the way out for an empty one.
class Gauge {
public:
    explicit Gauge(Player& p) : p_(p) {
        scenetest::ensure_environment();
        for (u32& tex : p.gaugeTextures) tex = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
        p.gaugeAppearance = scenetest::held(f_00361384(0, 0, 0, 0, sp()));
        scene::counted_store(p.gaugeTexture, p.gaugeTextures[1], sp());
    }
    ~Gauge() {
        scene::counted_store(p_.gaugeTexture, 0, sp());
        for (u32& tex : p_.gaugeTextures) scenetest::drop(std::exchange(tex, 0));
        scenetest::drop(std::exchange(p_.gaugeAppearance, 0));
    }
    int shown() const {
        for (int i = 0; i < 3; i++)
            if (p_.gaugeTexture == p_.gaugeTextures[i]) return i + 1;
        return 0;
    }
    float slide() const { return ref<Transformable>(p_.gaugeTexture).translation[0]; }
    // The bar slid all the way in: the gauge reads full health.
    bool full() const { return slide() >= kFullSlide; }
    // The bar slid all the way out: the gauge reads no health.
    bool empty() const { return slide() <= kEmptySlide; }

private:
    static constexpr float kFullSlide = 0.0f, kEmptySlide = -0.5f;
    Player& p_;
};

// After a blow the gauge blinks, at any health: over at least the blink's minimum time, and on
// while the health stays low, every other half period shows the blink value in place of the
// health, an empty bar in the low band's texture; past the minimum a fair health ends the blink.
// No blink shows the gauge full: the health never seems to come back.
TEST(PlayerUpdate, HitBlinkOverTheHealthDisplay) {
    enttest::TestWorld w;
    const s32 minimum = pl::tuning_int(TUNING_BLINK_MINIMUM, sp());
    const s32 period = pl::tuning_int(TUNING_BLINK_PERIOD, sp());
    ASSERT_EQ(period, 250);
    const struct {
        const char* what;
        s32 blinkBefore, elapsed;
        float healthShare;
        int texture;
        bool empty, running;
    } rows[] = {
        {"low health, a remainder past half the period shows the empty bar", 0, 126, 0.2f, 3, true, true},
        {"low health, a remainder at half the period shows the health", 0, 125, 0.2f, 3, false, true},
        {"low health, a new period shows the health", 200, 50, 0.2f, 3, false, true},
        {"low health keeps blinking past the minimum", minimum - 10, 136, 0.2f, 3, true, true},
        {"a quarter of the health still blinks past the minimum", minimum - 10, 136, 0.25f, 3, true, true},
        {"fair health past half the period shows the empty bar", 0, 126, 0.6f, 3, true, true},
        {"fair health at half the period shows the health", 0, 125, 0.6f, 1, false, true},
        {"long enough with fair health ends the blink", minimum - 10, 20, 0.6f, 1, false, false},
        {"exactly the minimum keeps blinking", minimum - 20, 20, 0.6f, 1, false, true},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.state = 2;
        const float top = asf(lo32(f_00187a84(t.addr(), 0, 0, 0, sp())));
        p.health = top * row.healthShare;
        f_00064b74(gaddr(&p.healthDisplay), fbits(p.health), 0, 0, sp());
        f_00054a18(gaddr(&p.hitBlink), 100000, 0, 0, sp());
        p.hitBlink.elapsed = row.blinkBefore;
        Gauge g(p);
        update(t, row.elapsed);
        EXPECT_EQ(g.shown(), row.texture) << row.what;
        EXPECT_EQ(g.empty(), row.empty) << row.what << ": slide " << g.slide();
        EXPECT_FALSE(g.full()) << row.what;
        EXPECT_EQ((p.hitBlink.flags & TIMER_RUNNING) != 0, row.running) << row.what;
    }
}

TEST(PlayerUpdate, StateThirtyOneEndsTheLevelWithoutASound) {
    enttest::TestWorld w;
    for (const s32 state : {31, 30}) {
        TestPlayer t(w);
        t.test_slots(w);
        t.p().state = state;
        w.game().levelEnded = 0;
        update(t, 16);
        EXPECT_EQ(w.game().levelEnded, state == 31 ? 1 : 0) << state;
    }
}

// Past the idle path display delay the update asks for the path display, whose route request
// belongs to the navigation.
// Past the idle delay the update asks for the route to the current goal; the fixture world has
// no goal, so no route display starts and the player stays in free control.
TEST(PlayerUpdate, IdlePathDisplayAsksForTheRoute) {
    const auto r = cvtest::run_in_child([] {
        static enttest::TestWorld w;
        static TestPlayer t(w);
        t.test_slots(w);
        t.p().idleTimer = pl::tuning_int(TUNING_IDLE_PATH_DELAY, sp());
        update(t, 1);
        std::printf("state=%d\n", t.p().state);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("state=0"), std::string::npos) << r.out;
}

TEST(PlayerUpdate, IdleTimerAtTheDelayAsksNothing) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    t.p().idleTimer = pl::tuning_int(TUNING_IDLE_PATH_DELAY, sp()) - 1;
    update(t, 1);
    EXPECT_EQ(t.p().idleFidget, 0);
    EXPECT_EQ(t.p().state, 0);
}

}  // namespace

// Walking to an object, the player ends up facing against the object's forward axis: with the
// player already facing that way it does not turn.
TEST(PlayerUpdate, WalkToAnObjectFacesAgainstTheObjectsForwardAxis) {
    enttest::TestWorld w;
    TestPlayer t(w);
    f_0017f5f8(t.addr(), 0, 0, 0, sp());  // the entity's own reset gives it its body
    t.test_slots(w);
    const u32 player_body = t.p().entity.body.ptr.obj;
    ASSERT_NE(player_body, 0u);
    const GuestTransform here = enttest::at(0, 0, 0);
    body_set_transform(player_body, gaddr(&here));
    // The object stands ahead of the player and looks back at it.
    const u32 object = w.built();
    w.test_slots(object);
    const GuestTransform turned = enttest::rotated(0, 1, 0, float(M_PI), 0, 0, 5);
    ASSERT_NE(ref<Entity>(object).body.ptr.obj, 0u);
    body_set_transform(ref<Entity>(object).body.ptr.obj, gaddr(&turned));
    std::memcpy(&ref<Entity>(object).graphicsTransform, &turned, sizeof turned);
    t.p().state = 19;
    t.p().approachObject = object;
    update(t, 16);
    GuestTransform after{};
    body_transform(player_body, gaddr(&after));
    const btVector3 forward = enttest::bt(after).getBasis() * btVector3(0, 0, 1);
    EXPECT_NEAR(forward.x(), 0.0f, 1e-4);
    EXPECT_NEAR(forward.z(), 1.0f, 1e-4);
}

// Walking to an entity, the player heads for the world position of the entity's approach node:
// the node's place in the level's scene world, through the model that holds it, not the origin
// nor the node's place within its model.
TEST(PlayerUpdate, WalkToAnEntityHeadsForItsApproachNodeInTheWorld) {
    const auto r = cvtest::run_in_child([] {
        // Left to the process's end: the child ends after the update.
        scenetest::ensure_environment();
        auto& w = *new enttest::TestWorld;
        auto& t = *new TestPlayer(w);
        f_0017f5f8(t.addr(), 0, 0, 0, sp());  // the entity's own reset gives it its body
        t.test_slots(w);
        const u32 player_body = t.p().entity.body.ptr.obj;
        const GuestTransform here = enttest::at(-4, 0, 0);
        body_set_transform(player_body, gaddr(&here));
        // The entity's model stands at (-4, 0, 3) in the level's scene world and its approach
        // node 5 ahead of it, at (-4, 0, 8): straight ahead of the player along z, while the
        // origin lies along x.
        const u32 entity = w.built();
        w.test_slots(entity);
        if (!w.game().sceneWorld) w.game().sceneWorld = scenetest::new_world();
        const u32 model = scenetest::new_group(), node = scenetest::new_node();
        f_0036bc00(model, fbits(-4.0f), fbits(0.0f), fbits(3.0f), sp());
        f_0036280c(w.game().sceneWorld, model, 0, 0, sp());
        scenetest::set_name(node, u"approach");
        f_0036bc00(node, fbits(0.0f), fbits(0.0f), fbits(5.0f), sp());
        f_0036280c(model, node, 0, 0, sp());
        auto& holder = *new ModelHolder{};
        holder.node = model;
        ref<Entity>(entity).model.ptr.obj = gaddr(&holder);
        t.p().state = 19;
        t.p().approachEntity = entity;
        update(t, 16);
        GuestTransform after{};
        body_transform(player_body, gaddr(&after));
        std::printf("moved=%.3f,%.3f\n", after.origin[0] + 4.0f, after.origin[2]);
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    float dx = 0, dz = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "moved=%f,%f", &dx, &dz), 2) << r.out;
    EXPECT_NEAR(dx, 0.0f, 1e-3) << r.out;
    EXPECT_GT(dz, 0.01f) << r.out;
}
