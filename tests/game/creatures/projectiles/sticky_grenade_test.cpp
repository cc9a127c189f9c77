// The sticky grenade (type 61): construction values, gravity and the zero-gravity latch, the fuse
// in the flight step, and what its hits do (stop, stick, show the impact, explode).
#include "game/camera/animation_layout.h"
#include "game/creatures/projectiles/projectile_types.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/world/collision_shapes.h"
#include "projectile_fixture.h"

using namespace projtest;

extern uint32_t vt_Type61[];

namespace {

void set_word(u32 word, float v) { ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * word) = v; }

GuestVector g_position{{0, 0, 0, 1}};
u64 grenade_position(u32, u32, u32, u32, u32) { return ret(gaddr(&g_position)); }

// The class's table leaves the position to the entity layer; a child's copy of it gets one.
void give_position() {
    vt_Type61[EntitySlot::GetPosition] = ktest::stub_of("test_grenade_position", grenade_position);
}

void set_level_name(GameWorld& g, const std::u16string& text) {
    WString& n = g.levelName;
    if (!n.alloc[0]) f_00348210(gaddr(n.alloc), 0, 0, 0, sp());
    n.end = n.begin;
    f_0003dbb0(gaddr(&n), gaddr(text.data()), gaddr(text.data() + text.size()), 0, sp());
}

u32 make_grenade(ShotWorld& w) {
    const u32 s = gaddr(std::calloc(1, 1024));
    f_001769d8(s, gaddr(&w.game()), 61, 0, sp());
    return s;
}

// An entity hit by the grenade: its class type and its surface answers.
struct Target {
    u32 vtable;
    u8 rest[1020] = {};
    std::vector<u32> table = std::vector<u32>(EntitySlot::Count, 0);
    static u32& class_type() {
        static u32 v = 0;
        return v;
    }
    static u32& surface() {
        static u32 v = 0;
        return v;
    }
    static u64 kind(u32, u32, u32, u32, u32) { return ret(class_type()); }
    static u64 is_surface(u32, u32, u32, u32, u32) { return ret(surface()); }
    static u64 no(u32, u32, u32, u32, u32) { return ret(0); }
    Target() {
        table[EntitySlot::KindCode] = ktest::stub_of("grenade_target_kind", kind);
        table[ReceiverSlot::IsProjectileSurface] = ktest::stub_of("grenade_target_surface", is_surface);
        table[ReceiverSlot::IsProjectileAnchor] = ktest::stub_of("grenade_target_anchor", no);
        vtable = gaddr(table.data());
    }
};

}  // namespace

TEST(StickyGrenade, ConstructionGivesAFullFuseAndAnEmptyVoice) {
    ShotWorld w;
    set_word(714, 2.5f);
    const u32 s = make_grenade(w);
    const StickyGrenade& g = ref<StickyGrenade>(s);
    EXPECT_EQ(g.armed, 0);
    EXPECT_EQ(g.fuseSeconds, 2.5f);
    EXPECT_EQ(g.beepVoice.ptr.obj, 0u);
    EXPECT_NE(g.beepVoice.ptr.ctrl, 0u);
    EXPECT_EQ(g.zeroGravityLatch, 0);
    f_00176710(s, 0, 0, 0, sp());  // the destructor releases the voice's block
    std::free(ptr<void>(s));
}

TEST(StickyGrenade, GravityUntilAZeroGravityLevelLatchesIt) {
    ShotWorld w;
    set_word(712, -9.5f);
    const u32 s = make_grenade(w);
    auto accel = [&] {
        GuestVector a{};
        f_0017656c(gaddr(&a), s, 0, 0, sp());
        return a;
    };
    set_level_name(w.game(), u"level_orbit");
    EXPECT_EQ(accel().v[1], -9.5f);  // the level alone is not enough: the state bit is clear
    // Another bit of the mask (the type-39 zone's 0x2) is not the zero-gravity one.
    w.game().stateMask = 2;
    EXPECT_EQ(accel().v[1], -9.5f);
    EXPECT_EQ(ref<StickyGrenade>(s).zeroGravityLatch, 0);
    // The world's zero-gravity bit (0x1) latches it.
    w.game().stateMask = 1;
    const GuestVector a = accel();
    EXPECT_EQ(a.v[0], 0.0f);
    EXPECT_EQ(a.v[1], 0.0f);
    EXPECT_EQ(ref<StickyGrenade>(s).zeroGravityLatch, 1);
    // Latched for good: another level and a clear bit keep it straight.
    w.game().stateMask = 0;
    set_level_name(w.game(), u"level_other");
    EXPECT_EQ(accel().v[1], 0.0f);
    // The second level name latches as well.
    ShotWorld w2;
    const u32 s2 = make_grenade(w2);
    set_level_name(w2.game(), u"level_station");
    w2.game().stateMask = 1;
    GuestVector b{};
    f_0017656c(gaddr(&b), s2, 0, 0, sp());
    EXPECT_EQ(ref<StickyGrenade>(s2).zeroGravityLatch, 1);
}

TEST(StickyGrenade, TheFuseRunsInTheFlightStepOnceArmed) {
    ShotWorld w;
    const u32 s = make_grenade(w);
    StickyGrenade& g = ref<StickyGrenade>(s);
    // A spent fuse does nothing at all.
    g.fuseSeconds = 0.0f;
    f_00177088(s + PROJECTILE_ACTION_OFFSET, 0, fbits(0.5f), 0, sp());
    EXPECT_EQ(g.fuseSeconds, 0.0f);
    // Armed: the step counts the fuse down; nobody near in an empty world.
    g.armed = 1;
    g.fuseSeconds = 1.0f;
    f_00177090(s, 0, fbits(0.25f), 0, sp());
    EXPECT_EQ(g.fuseSeconds, 0.75f);
    // Reaching 0 explodes (arming first, so the voice exists), and the fuse is spent for good.
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        give_position();
        g.armed = 0;
        g.fuseSeconds = 0.5f;
        f_00177090(s, 0, fbits(0.5f), 0, sp());  // not armed: the flight moves it instead
        std::printf("flying fuse=%g\n", g.fuseSeconds);
        f_00176764(s, 0, 0, 0, sp());  // Arm: the voice and the beep timer
        const u32 voice = g.beepVoice.ptr.obj;
        f_00176764(s, 0, 0, 0, sp());  // a second Arm keeps them
        std::printf("armed=%d voice=%d kept=%d timer=%d\n", g.armed, voice != 0, g.beepVoice.ptr.obj == voice,
                    g.beepTimer.flags & TIMER_RUNNING);
        f_00177090(s, 0, fbits(1.0f), 0, sp());
        std::printf("exploded fuse=%g\n", g.fuseSeconds);
        f_00177090(s, 0, fbits(1.0f), 0, sp());
        std::printf("after fuse=%g\n", g.fuseSeconds);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("flying fuse=0.5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("armed=1 voice=1 kept=1 timer=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exploded fuse=0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("after fuse=0"), std::string::npos) << r.out;
}

TEST(StickyGrenade, HitsStopStickShowTheImpactOrExplode) {
    struct Case {
        const char* name;
        s32 kind;
        u32 type, class_type, surface;
        bool rig;
        float speed_after;
        bool armed_after;
    };
    const Case cases[] = {
        {"type 11 entity", 0, 11, 0, 0, false, 0.0f, false},
        {"class 7 entity", 0, 5, 7, 0, false, 0.0f, false},
        {"plain entity", 0, 5, 3, 0, false, 20.0f, false},
        {"static geometry", -1, 0, 0, 0, false, 20.0f, false},
        {"ragdoll body of a rig", 1, 0, 0, 0, true, 20.0f, true},
        {"ragdoll body without a rig", 1, 0, 0, 0, false, 20.0f, false},
        {"other kind", -2, 0, 0, 0, false, 20.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ShotWorld w;
            give_position();
            const u32 s = make_grenade(w);
            ref<Projectile>(s).speed = 20.0f;
            static Target target;
            ref<Entity>(gaddr(&target)).typeId = c.type;
            Target::class_type() = c.class_type;
            Target::surface() = c.surface;
            static RagdollBody body{};
            static RagdollRig rig{};
            body.rig = c.rig ? gaddr(&rig) : 0;
            BodyOwnerRecord tag{u32(c.kind), c.kind == 0 ? gaddr(&target) : c.kind > 0 ? gaddr(&body) : 0, 0};
            GuestVector point{{1, 2, 3, 1}}, normal{{0, 1, 0, 0}};
            vcall(s, ProjectileSlot::OnHit, gaddr(&tag), gaddr(&point), gaddr(&normal), sp());
            std::printf("speed=%g armed=%d\n", ref<Projectile>(s).speed, ref<StickyGrenade>(s).armed);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        char expect[64];
        std::snprintf(expect, sizeof expect, "speed=%g armed=%d", c.speed_after, c.armed_after ? 1 : 0);
        EXPECT_NE(r.out.find(expect), std::string::npos) << r.out;
    }
}

namespace {

// An entity of the world's list near an armed grenade: alive or not, at a place; it reports
// the area hits it takes (type 11: area hits reach it without a sight test).
struct Neighbour {
    u32 vtable;
    u8 rest[1020] = {};
    std::vector<u32> table = std::vector<u32>(EntitySlot::Count, 0);
    GuestVector at{{0, 0, 0, 1}};
    u32 alive = 1;
    static u64 yes(u32, u32, u32, u32, u32) { return ret(1); }
    static u64 is_alive(u32 self, u32, u32, u32, u32) { return ret(ref<Neighbour>(self).alive); }
    static u64 position(u32 self, u32, u32, u32, u32) { return ret(self + offsetof(Neighbour, at)); }
    static u64 take_hit(u32, u32, u32, u32, u32) {
        std::printf("neighbour hit\n");
        return ret(0);
    }
    Neighbour() {
        table[EntitySlot::BoolQuery12] = ktest::stub_of("neighbour_listed", yes);
        table[EntitySlot::IsAlive] = ktest::stub_of("neighbour_alive", is_alive);
        table[EntitySlot::GetPosition] = ktest::stub_of("neighbour_position", position);
        table[EntitySlot::TakeHit] = ktest::stub_of("neighbour_hit", take_hit);
        vtable = gaddr(table.data());
        ref<Entity>(gaddr(this)).typeId = 11;
    }
};

}  // namespace

// While armed, each physics step looks for a living entity of the world's list whose place, taken
// level with the grenade, lies within tuning word 718 (2 here); the first one found sets it off.
// The grenade itself, listed and answering alive, is never its own neighbour.
TEST(StickyGrenade, ALivingEntityNearTheArmedGrenadeSetsItOff) {
    struct Case {
        const char* name;
        float x, y;
        u32 alive;
        bool self_listed, explodes;
    };
    const Case cases[] = {
        {"living, within reach", 1.5f, 0, 1, false, true},
        {"living, high above but level-near", 1.0f, 10.0f, 1, false, true},
        {"living, at the reach", 2.0f, 0, 1, false, false},
        {"living, beyond reach", 2.5f, 0, 1, false, false},
        {"dead, within reach", 1.0f, 0, 0, false, false},
        {"only the grenade itself near", 5.0f, 0, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ShotWorld w;
            give_position();
            vt_Type61[EntitySlot::BoolQuery12] = ktest::stub_of("test_grenade_listed", Neighbour::yes);
            vt_Type61[EntitySlot::IsAlive] = ktest::stub_of("test_grenade_alive", Neighbour::yes);
            set_word(718, 2.0f);
            set_word(715, 20.0f);  // a blast that reaches every neighbour of the table
            const u32 s = make_grenade(w);
            StickyGrenade& g = ref<StickyGrenade>(s);
            g.armed = 1;
            g.fuseSeconds = 1.0f;
            static Neighbour n;
            n.at = {{c.x, c.y, 0, 1}};
            n.alive = c.alive;
            if (c.self_listed) cu::slot_vector_push(w.game().allEntities, SharedPtr{s, 0}, sp());
            cu::slot_vector_push(w.game().allEntities, SharedPtr{gaddr(&n), 0}, sp());
            f_00177090(s, 0, fbits(0.25f), 0, sp());
            std::printf("fuse=%g\n", g.fuseSeconds);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        // Set off: the fuse is spent and the blast reaches the neighbour; else the fuse ran on.
        EXPECT_NE(r.out.find(c.explodes ? "fuse=0\n" : "fuse=0.75\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("neighbour hit") != std::string::npos, c.explodes) << r.out;
    }
}

namespace {
int g_removed = 0;
u64 count_removal(u32, u32, u32, u32, u32) {
    g_removed++;
    return ret(0);
}
u64 no_presentation(u32, u32, u32, u32, u32) { return ret(0); }
}  // namespace

// After the blast (the fuse spent), a frame removes the grenade once the blast's clip has stopped
// on its model, or at once when it has no model or its model no clip player; while the fuse
// burns, or while the blast's clip plays, it stays.
TEST(StickyGrenade, AFrameAfterTheBlastRemovesItOnceItsClipHasStopped) {
    const struct {
        const char* what;
        float fuse;
        bool model, player, playing;
    } rows[] = {
        {"fuse burning", 1.0f, true, true, false},
        {"blast clip playing", 0.0f, true, true, true},
        {"blast clip stopped", 0.0f, true, true, false},
        {"a model without a clip player", 0.0f, true, false, false},
        {"no model", 0.0f, false, false, false},
    };
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        // After the world, whose library load fills the class tables afresh.
        ShotWorld w;
        vt_Type61[EntitySlot::Remove] = ktest::stub_of("test_grenade_remove", count_removal);
        vt_Type61[ShotSlot::UpdatePresentation] =
            ktest::stub_of("test_grenade_presentation", no_presentation);
        for (const auto& row : rows) {
            const u32 s = make_grenade(w);
            StickyGrenade& g = ref<StickyGrenade>(s);
            std::vector<u8> holder(sizeof(ModelHolder), 0), player(256, 0);
            if (row.player) ref<ModelHolder>(gaddr(holder.data())).player.ptr.obj = gaddr(player.data());
            if (row.playing) ref<u32>(gaddr(player.data()) + 44) = 0x2;  // the clip player's flags: playing
            g.base.base.model.ptr.obj = row.model ? gaddr(holder.data()) : 0;
            g.fuseSeconds = row.fuse;
            g_removed = 0;
            f_00176648(s, 16, 0, 0, sp());
            std::printf("%s: removed=%d\n", row.what, g_removed);
            g.base.base.model.ptr.obj = 0;
        }
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "fuse burning: removed=0\n"
              "blast clip playing: removed=0\n"
              "blast clip stopped: removed=1\n"
              "a model without a clip player: removed=1\n"
              "no model: removed=1\n")
        << r.err;
}
