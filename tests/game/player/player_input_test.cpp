// The player's input events: unknown events are taken and change nothing; the look and move
// sticks follow their locks; the drag turns and pitches only from its kind for the state; the fire
// button raises before it fires and follows the weapon's answer; a tap shakes off the first
// holding creature within the tap radius on the screen, never one behind the camera.
#include <cmath>
#include <map>
#include <memory>

#include "../camera/view/view_test_util.h"
#include "../shell/child_stop.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/player/weapons/weapon_layout.h"
#include "player_application.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

struct Event {
    u32 vtable = 0, id = 0, a = 0, b = 0, c = 0, flags = 0;
};
Event analogue(u32 kind, float x, float y, u32 flags = 0) {
    return {0, 1006, kind, fbits(x), fbits(y), flags};
}
Event button(u32 number) { return {0, 1008, number, 0, 0, 0}; }
Event tap(s32 x, s32 y) { return {0, 1001, u32(x), u32(y), 0, 0}; }

struct Rig {
    Application application;
    enttest::TestWorld w;
    TestPlayer t{w};
    Rig() {
        t.test_slots(w);
        f_0017f5f8(t.addr(), 0, 0, 0, sp());
        t.p().health = 50.0f;
    }
    Player& p() { return t.p(); }
    bool send(const Event& e) { return (lo32(f_0019b0b0(t.addr(), gaddr(&e), 0, 0, sp())) & 0xFF) != 0; }
};

bool same(const Vec4& a, const Vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

TEST(PlayerInput, UnknownEventsAreTakenAndChangeNothing) {
    Rig r;
    const Vec4 look = r.p().look, move = r.p().moveA;
    for (const Event& e : {Event{0, 42, 0, 0, 0, 0}, analogue(6, 1, 1), button(15), button(5)}) {
        EXPECT_TRUE(r.send(e)) << e.id << " " << e.a;
        EXPECT_TRUE(same(r.p().look, look));
        EXPECT_TRUE(same(r.p().moveA, move));
        EXPECT_EQ(r.p().state, 0);
    }
    EXPECT_FALSE(r.send(tap(10, 10))) << "a tap outside states 9 and 10 is not used";
}

TEST(PlayerInput, SticksFollowTheirLocks) {
    Rig r;
    r.p().idleTimer = 700;
    r.p().idleFidget = 1;
    EXPECT_TRUE(r.send(analogue(1, 0.5f, -0.25f)));
    EXPECT_TRUE(same(r.p().look, {-0.5f, 0, 0.25f, 0}));
    EXPECT_EQ(r.p().idleTimer, 0);
    EXPECT_EQ(r.p().idleFidget, 0);
    EXPECT_TRUE(r.send(analogue(2, 0.5f, -0.25f)));
    EXPECT_TRUE(same(r.p().moveA, {-0.5f, 0, -0.25f, 0}));
    EXPECT_TRUE(r.send(analogue(4, -1, 1)));
    EXPECT_TRUE(same(r.p().moveB, {1, 0, 1, 0}));

    r.p().controlLocks = 0x02;  // looking locked: the look event is refused
    EXPECT_FALSE(r.send(analogue(1, 1, 1)));
    EXPECT_TRUE(same(r.p().look, {-0.5f, 0, 0.25f, 0}));
    r.p().controlLocks = 0x01;  // moving locked: the move events are taken and ignored
    EXPECT_TRUE(r.send(analogue(2, 1, 1)));
    EXPECT_TRUE(r.send(analogue(4, 1, 1)));
    EXPECT_TRUE(same(r.p().moveA, {-0.5f, 0, -0.25f, 0}));
    EXPECT_TRUE(same(r.p().moveB, {1, 0, 1, 0}));
}

// A look with the alternate-view bit while aiming in free control lowers the weapon first, so
// that the alternate view can come on.
TEST(PlayerInput, AlternateViewBitLowersTheAimFirst) {
    Rig r;
    r.p().aimMode = 1;
    EXPECT_TRUE(r.send(analogue(1, 0, 0, 1)));
    EXPECT_EQ(r.p().aimMode, 0);
    EXPECT_EQ(r.p().alternateView, 1);
    EXPECT_TRUE(r.send(analogue(1, 0, 0, 0)));
    EXPECT_EQ(r.p().alternateView, 0);
}

// Kind 3 drags outside state 4, kind 5 in it; a drag sets flag bit 0x1, pitches by the pitch
// rate per pixel and turns the body by the yaw rate per pixel (look sensitivity 1).
TEST(PlayerInput, DragTakesOnlyItsKindForTheState) {
    const struct {
        s32 state;
        u32 kind;
        bool taken;
    } rows[] = {{0, 3, true}, {0, 5, false}, {4, 5, true}, {4, 3, false}};
    for (const auto& row : rows) {
        Rig r;
        r.w.solid(r.t.addr(), 0.5f, 1.0f);
        r.p().state = row.state;
        r.p().viewPitch = 0;
        r.p().playerFlags = 0;
        const float rate = pl::tuning_float(TUNING_PITCH_RATE, sp()) * DRAG_PUSH_SECONDS_PER_PIXEL;
        ASSERT_GT(rate * 0.1f, 0.0f);
        EXPECT_TRUE(r.send(analogue(row.kind, 0.2f, 0.1f)));
        SCOPED_TRACE(row.state * 10 + s32(row.kind));
        EXPECT_EQ((r.p().playerFlags & 1) != 0, row.taken);
        if (row.taken) {
            const float expected = std::fmin(rate * 0.1f, pl::tuning_float(TUNING_PITCH_UPPER, sp()));
            EXPECT_FLOAT_EQ(r.p().viewPitch, expected);
            GuestVector z{};
            body_basis_row(r.p().entity.body.ptr.obj, 0, gaddr(&z));
            EXPECT_LT(z.v[0], 1.0f) << "the body turned";
        } else {
            EXPECT_EQ(r.p().viewPitch, 0.0f);
        }
    }
}

// A drag's yaw is its x (the pixels the finger moved) times the turn rate of the aim mode per
// pixel times the look sensitivity, taken as it comes: a fraction of a pixel turns the body by
// that fraction of a pixel's turn, and the other way round the other way. A pixel turns a
// fraction of a degree, less while aiming, and a drag across a wide screen about a turn or less.
TEST(PlayerInput, DragTurnsByItsXTimesTheRateOfTheAimMode) {
    const struct {
        u8 aim;
        float x;
    } rows[] = {{0, 1.0f}, {0, -1.0f}, {0, 0.2f}, {1, 1.0f}, {1, 0.2f}, {1, -3.0f}};
    float right_sign = 0, per_pixel[2] = {};
    for (const auto& row : rows) {
        Rig r;
        r.w.solid(r.t.addr(), 0.5f, 1.0f);
        r.p().aimMode = row.aim;
        const float sensitivity = asf(lo32(f_001b747c(lo32(f_001bb50c(0, 0, 0, 0, sp())), 0, 0, 0, sp())));
        const float rate = pl::tuning_float(row.aim ? TUNING_TURN_RATE_AIM : TUNING_TURN_RATE, sp());
        ASSERT_NE(pl::tuning_float(TUNING_TURN_RATE_AIM, sp()), pl::tuning_float(TUNING_TURN_RATE, sp()));
        EXPECT_TRUE(r.send(analogue(3, row.x, 0.0f)));
        GuestVector x_row{};
        body_basis_row(r.p().entity.body.ptr.obj, 0, gaddr(&x_row));
        const float turned = std::atan2(x_row.v[2], x_row.v[0]);
        SCOPED_TRACE(std::to_string(row.aim) + " " + std::to_string(row.x));
        EXPECT_NEAR(std::fabs(turned), std::fabs(row.x) * rate * DRAG_PUSH_SECONDS_PER_PIXEL * sensitivity,
                    1e-6f);
        if (right_sign == 0) right_sign = turned > 0 ? 1.0f : -1.0f;
        EXPECT_EQ(turned > 0 ? 1.0f : -1.0f, row.x > 0 ? right_sign : -right_sign);
        if (row.x == 1.0f) per_pixel[row.aim] = std::fabs(turned) * 180.0f / float(M_PI);
    }
    EXPECT_GT(per_pixel[0], 0.02f) << "degrees a pixel";
    EXPECT_LT(per_pixel[0], 1.0f) << "degrees a pixel";
    EXPECT_LT(per_pixel[0] * 1280.0f, 400.0f) << "degrees across a wide screen";
    EXPECT_GT(per_pixel[0] * 1280.0f, 90.0f) << "degrees across a wide screen";
    EXPECT_LT(per_pixel[1], per_pixel[0]) << "aiming turns slower";
}

// The came-from-state-5 byte is cleared by a pitching drag once the state has lasted over 400 ms.
TEST(PlayerInput, CameFromStateFiveClearsOnlyAfterItsHold) {
    const struct {
        s32 time;
        float y;
        bool kept;
    } rows[] = {{401, 0.1f, false}, {401, 0.0f, true}, {400, 0.1f, true}};
    for (const auto& row : rows) {
        Rig r;
        r.w.solid(r.t.addr(), 0.5f, 1.0f);
        r.p().cameFromState5 = 1;
        r.p().timeInState = row.time;
        r.send(analogue(3, 0.0f, row.y));
        EXPECT_EQ(r.p().cameFromState5 != 0, row.kept) << row.time << " " << row.y;
    }
}

// A weapon whose trigger answers a chosen code and counts its calls.
u32 g_fire_answer = 0;
int g_fired = 0;
uint64_t weapon_fire(u32, u32, u32, u32, u32) {
    g_fired++;
    return ret(g_fire_answer);
}
uint64_t weapon_other(u32, u32, u32, u32, u32) { return ret(0); }
uint64_t weapon_position(u32 w, u32, u32, u32, u32) { return ret(w + offsetof(Entity, targetPosition)); }

struct FakeWeapon {
    std::vector<u32> table = std::vector<u32>(WeaponSlot::Count);
    std::vector<u8> block = std::vector<u8>(1024, 0);
    FakeWeapon() {
        for (u32& s : table) s = ktest::stub_of("input_test_weapon_other", weapon_other);
        table[WeaponSlot::ForwardedAction] = ktest::stub_of("input_test_weapon_fire", weapon_fire);
        table[EntitySlot::GetPosition] = ktest::stub_of("input_test_weapon_position", weapon_position);
        ref<u32>(addr()) = gaddr(table.data());
        ref<u8>(addr() + WEAPON_COMPLETED) = 1;
    }
    u32 addr() { return gaddr(block.data()); }
};

TEST(PlayerInput, FireRaisesTheWeaponBeforeItFires) {
    Rig r;
    FakeWeapon weapon;
    r.p().slots[0] = weapon.addr();
    r.p().currentSlot = 0;
    g_fired = 0;
    EXPECT_TRUE(r.send(button(6)));
    EXPECT_EQ(r.p().aimMode, 1) << "the first press raises the weapon";
    EXPECT_EQ(g_fired, 0);
    r.p().weaponCountdown = 100;  // still raising: the weapon's cue, no shot
    EXPECT_TRUE(r.send(button(6)));
    EXPECT_EQ(g_fired, 0);
    r.p().weaponCountdown = 0;
    g_fire_answer = 3;  // nothing to fire: the state stays
    EXPECT_TRUE(r.send(button(6)));
    EXPECT_EQ(g_fired, 1);
    EXPECT_EQ(r.p().state, 0);
    r.p().slots[0] = 0;
}

// The aim key raises the weapon as the fire button's first press does, and a player who stood
// still longer than the idle time that lowers a raised weapon keeps it raised past the next frame:
// the raise starts that time afresh.
TEST(PlayerInput, TheAimKeysRaiseOutlastsTheIdleTimeBeforeIt) {
    Rig r;
    FakeWeapon weapon;
    r.p().slots[0] = weapon.addr();
    r.p().currentSlot = 0;
    const s32 timeout = pl::tuning_int(TUNING_AIM_IDLE_TIMEOUT, sp());
    r.p().idleTimer = timeout + 500;
    r.w.game().target.ptr.obj = r.t.addr();
    auto* controller = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
    controller->world = r.w.addr();
    constexpr s32 kAimCommand = 7;
    f_0007541c(gaddr(controller), u32(kAimCommand), 0, 0, sp());
    EXPECT_EQ(r.p().aimMode, 1) << "the aim key raises the weapon";
    f_0019b854(r.t.addr(), 16, 0, 0, sp());
    EXPECT_EQ(r.p().aimMode, 1) << "and it stays raised through the next frame";
    r.p().idleTimer = timeout;
    f_0019b854(r.t.addr(), 16, 0, 0, sp());
    EXPECT_EQ(r.p().aimMode, 0) << "the idle time still lowers it once it has run from the raise";
    r.w.game().target.ptr.obj = 0;
    r.p().slots[0] = 0;
    std::free(controller);
}

// The mode button (7) toggles the weapon in hand while it is raised in state 0, handing it the
// player's flags with the toggled bit; lowered, or in another state, the weapon is not asked.
std::vector<u32> g_toggles;
uint64_t weapon_toggle(u32, u32 flags, u32, u32, u32) {
    g_toggles.push_back(flags);
    return ret(0);
}
TEST(PlayerInput, TheModeButtonTogglesTheRaisedWeapon) {
    const struct {
        const char* what;
        u8 aim;
        s32 state;
        bool toggled;
    } rows[] = {{"raised in state 0", 1, 0, true}, {"lowered", 0, 0, false}, {"in state 3", 1, 3, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rig r;
        FakeWeapon weapon;
        weapon.table[WeaponSlot::ModeToggle] = ktest::stub_of("input_test_weapon_toggle", weapon_toggle);
        r.p().slots[0] = weapon.addr();
        r.p().currentSlot = 0;
        r.p().aimMode = row.aim;
        r.p().state = row.state;
        r.p().playerFlags = 0x1;
        g_toggles.clear();
        r.send(button(7));
        if (row.toggled) {
            ASSERT_EQ(g_toggles.size(), 1u);
            EXPECT_EQ(g_toggles[0], r.p().playerFlags);
            EXPECT_NE(g_toggles[0] & 0x1, 0u) << "the player's other flags go with it";
            EXPECT_NE(g_toggles[0], 0x1u) << "with the toggled bit";
        } else {
            EXPECT_TRUE(g_toggles.empty());
        }
        r.p().slots[0] = 0;
    }
}

// The weapon's answer picks the next state: fired (3), fired in its alternative way (4).
TEST(PlayerInput, FireFollowsTheTriggerCode) {
    const struct {
        u32 answer;
        s32 state;
    } rows[] = {{0, 3}, {1, 4}};
    for (const auto& row : rows) {
        const auto c = childstop::run([&row] {
            Rig& r = *new Rig;
            FakeWeapon& weapon = *new FakeWeapon;
            r.p().slots[0] = weapon.addr();
            r.p().currentSlot = 0;
            r.p().aimMode = 1;
            g_fire_answer = row.answer;
            static Player* p = &r.p();
            std::atexit([] { std::printf("state=%d\n", p->state); });
            r.send(button(6));
        });
        EXPECT_NE(c.out.find("state=" + std::to_string(row.state)), std::string::npos)
            << row.answer << ": " << c.out << c.err;
    }
}

// Creatures holding the player, on a 640 x 480 screen with a camera at the origin looking along -z.
struct Holder {
    std::vector<u32> table = std::vector<u32>(EntitySlot::Count, 0);
    std::vector<u8> block = std::vector<u8>(sizeof(Creature) + 64, 0);
    ktest::FakeObject machine{"holder_machine"};
    explicit Holder(float x, float y, float z);
    u32 addr() { return gaddr(block.data()); }
    Vec4& where() { return ref<Vec4>(addr() + offsetof(Entity, targetPosition)); }
    std::vector<ktest::Call> events() {
        return ktest::calls_of(machine.addr(), StateMachineSlot::HandleEvent);
    }
    // The type of each event the machine was handed, read during the call: the event lives on
    // the sender's stack.
    std::vector<s32> types;
};
uint64_t holder_alive(u32, u32, u32, u32, u32) { return ret(1); }
uint64_t holder_position(u32 e, u32, u32, u32, u32) { return ret(e + offsetof(Entity, targetPosition)); }
Holder::Holder(float x, float y, float z) {
    table[EntitySlot::IsAlive] = ktest::stub_of("input_test_holder_alive", holder_alive);
    table[EntitySlot::GetPosition] = ktest::stub_of("input_test_holder_position", holder_position);
    ref<u32>(addr()) = gaddr(table.data());
    ref<Creature>(addr()).behaviour = machine.addr();
    machine.hook = [this](u32 slot, u32 event, u32, u32, u32) -> u64 {
        if (slot == StateMachineSlot::HandleEvent) types.push_back(ref<BehaviourEvent>(event).type);
        return ret(0);
    };
    where() = {x, y, z, 1};
}

class HeldCreatureTap : public ::testing::Test {
protected:
    static constexpr s32 W = 640, H = 480;
    std::unique_ptr<viewtest::AppViewport> viewport;
    std::unique_ptr<viewtest::DisplayWords> display;
    std::unique_ptr<Rig> rig;
    std::unique_ptr<viewtest::TestCamera> cam;
    u32 scene = 0;
    void SetUp() override {
        viewport = std::make_unique<viewtest::AppViewport>(W, H);
        display = std::make_unique<viewtest::DisplayWords>(W, H);
        rig = std::make_unique<Rig>();
        cam = std::make_unique<viewtest::TestCamera>(rig->w.addr());
        scene = scenetest::new_group();
        f_0036280c(scene, cam->node(), 0, 0, sp());
        viewtest::FakeRig v;
        v.view() = viewtest::view_of({0, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0});
        f_0003e378(cam->addr, v.addr(), 0, 0, sp());
        f_0003dd7c(cam->addr, fbits(1.0f), fbits(100.0f), 0, sp());
        f_0003dd14(cam->addr, fbits(float(W) / H), 0, 0, sp());
        rig->w.game().gameCamera.ptr.obj = cam->addr;
        rig->p().state = 10;
        ktest::clear_calls();
    }
    void TearDown() override {
        for (SharedSlot& h : rig->p().holders) h.ptr.obj = 0;
        rig->w.game().gameCamera.ptr.obj = 0;
        f_00362528(scene, cam->node(), 0, 0, sp());
        scenetest::drop(scene);
        cam.reset();
        rig.reset();
    }
    void hold(u32 slot, Holder& h) { rig->p().holders[slot].ptr.obj = h.addr(); }
    float screen(Holder& h, int i) {
        float out[4];
        f_0003d770(gaddr(out), cam->addr, gaddr(&h.where()), 0, sp());
        return out[i];
    }
    float radius() { return float(pl::tuning_int(2548, sp())) * asf(lo32(f_00206910(0, 0, 0, 0, sp()))); }
};

TEST_F(HeldCreatureTap, OnlyATapStrictlyInsideTheRadiusShakesTheHolderOff) {
    Holder h(0, 0, -10);
    hold(3, h);
    const float sx = screen(h, 0), sy = screen(h, 1), r = radius();
    ASSERT_GT(r, 2.0f);
    ASSERT_EQ(sx, std::floor(sx)) << "the test places taps at whole pixels";
    const struct {
        float dx;
        bool hit;
    } rows[] = {{r + 1, false}, {r, false}, {r - 1, true}, {0, true}};
    for (const auto& row : rows) {
        ktest::clear_calls();
        EXPECT_EQ(rig->send(tap(s32(sx + row.dx), s32(sy))), row.hit) << row.dx;
        const auto ev = h.events();
        ASSERT_EQ(ev.size(), row.hit ? 1u : 0u) << row.dx;
        if (row.hit) {
            ASSERT_FALSE(h.types.empty());
            EXPECT_EQ(h.types.back(), 4);
        }
    }
}

TEST_F(HeldCreatureTap, TheFirstHolderInRangeTakesItAndOneBehindTheCameraNever) {
    Holder behind(0, 0, 10), first(0, 0, -10), second(0, 0, -12);
    hold(0, behind);
    hold(2, first);
    hold(5, second);
    ASSERT_LT(screen(behind, 2), 0.0f);
    const s32 x = s32(screen(first, 0)), y = s32(screen(first, 1));
    EXPECT_TRUE(rig->send(tap(x, y)));
    EXPECT_TRUE(behind.events().empty()) << "behind the camera";
    EXPECT_EQ(first.events().size(), 1u);
    EXPECT_TRUE(second.events().empty()) << "only the first holder in range";
    ref<Entity>(first.addr()).flags |= EF_REMOVED;  // a removed holder is passed over
    ktest::clear_calls();
    EXPECT_TRUE(rig->send(tap(x, y)));
    EXPECT_TRUE(first.events().empty());
    EXPECT_EQ(second.events().size(), 1u);
    const Event look = analogue(1, 0, 0);
    EXPECT_FALSE(lo32(f_00187fb4(rig->t.addr(), gaddr(&look), 0, 0, sp())) & 0xFF) << "only taps";
}

}  // namespace
