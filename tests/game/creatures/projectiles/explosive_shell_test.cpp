// The explosive shell (type 57): its pulse timers, which hits set it off (arming distance, the
// receiver's answer, static geometry, ragdoll bodies of a rig), its frame's timers, and its
// explosion's strength by the mode setting of the world's save slot.
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/gamedata/profile_layout.h"
#include "game/world/collision_shapes.h"
#include "game/world/world_support.h"
#include "projectile_fixture.h"

using namespace projtest;

extern uint32_t vt_Type57[];

namespace {

GuestVector g_shell_position{{0, 0, 0, 1}};
u64 shell_position(u32, u32, u32, u32, u32) { return ret(gaddr(&g_shell_position)); }

u32 make_shell(ShotWorld& w) {
    const u32 s = gaddr(std::calloc(1, 1024));
    f_0017787c(s, gaddr(&w.game()), 57, 0, sp());
    return s;
}

// A receiver whose IgnoresProjectile answers a fixed value.
struct Receiver {
    u32 vtable;
    u8 rest[1020] = {};
    std::vector<u32> table = std::vector<u32>(EntitySlot::Count, 0);
    static u32& ignores() {
        static u32 v = 0;
        return v;
    }
    static int& asked() {
        static int n = 0;
        return n;
    }
    static u64 answer(u32, u32, u32, u32, u32) {
        asked()++;
        std::printf("receiver asked\n");
        std::fflush(stdout);
        return ret(ignores());
    }
    Receiver() {
        table[ReceiverSlot::IgnoresProjectile] = ktest::stub_of("test_ignores_projectile", answer);
        vtable = gaddr(table.data());
    }
};

}  // namespace

TEST(ExplosiveShell, ConstructionStartsBothPulseTimers) {
    ShotWorld w;
    const u32 s = make_shell(w);
    const ExplosiveShell& e = ref<ExplosiveShell>(s);
    EXPECT_EQ(e.scaleTimer.duration, 500);
    EXPECT_EQ(e.glowTimer.duration, 500);
    EXPECT_EQ(e.scaleTimer.curve, 10);
    EXPECT_EQ(e.glowTimer.curve, 4);
    EXPECT_EQ(e.scaleTimer.flags, TIMER_RUNNING | TIMER_LOOPING);
    EXPECT_EQ(e.glowTimer.flags, TIMER_RUNNING | TIMER_LOOPING);
    // The frame advances both (a model without the named nodes moves nothing else).
    vcall(s, ProjectileSlot::UpdateProjectile, 120, 10000, 0, sp());
    EXPECT_EQ(e.scaleTimer.elapsed, 120);
    EXPECT_EQ(e.glowTimer.elapsed, 120);
    vcall(s, ProjectileSlot::UpdateProjectile, 400, 10000, 0, sp());
    EXPECT_EQ(e.scaleTimer.elapsed, 20);  // looping: wrapped past 500
}

TEST(ExplosiveShell, WhichHitsSetItOff) {
    struct Case {
        const char* name;
        s32 kind;
        float distance;  // flown; the arming distance (tuning word 72) is 3
        u32 ignores;
        bool rig;
        bool explodes, asks;
    };
    const Case cases[] = {
        {"entity beyond arming", 0, 3.5f, 1, false, true, false},
        {"entity at arming, not ignoring", 0, 3.0f, 0, false, true, true},
        {"entity at arming, ignoring", 0, 3.0f, 1, false, false, true},
        {"entity close, ignoring", 0, 0.5f, 1, false, false, true},
        {"static geometry close", -1, 0.5f, 0, false, true, false},
        {"ragdoll body of a rig", 1, 0.5f, 0, true, true, false},
        {"ragdoll body without rig", 1, 0.5f, 0, false, false, false},
        {"other kind", -2, 5.0f, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ShotWorld w;
            const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
            ref<float>(t + 4 * 72) = 3.0f;
            const u32 s = make_shell(w);
            // The class's table leaves the position to the entity layer; the child's copy gets one.
            vt_Type57[EntitySlot::GetPosition] = ktest::stub_of("test_shell_position", shell_position);
            ref<Projectile>(s).distance = c.distance;
            static Receiver receiver;
            static RagdollBody body{};
            static RagdollRig rig{};
            body.rig = c.rig ? gaddr(&rig) : 0;
            Receiver::ignores() = c.ignores;
            BodyOwnerRecord tag{u32(c.kind),
                                c.kind == 0  ? gaddr(&receiver)
                                : c.kind > 0 ? gaddr(&body)
                                             : 0,
                                0};
            GuestVector point{{1, 2, 3, 1}}, normal{{0, 1, 0, 0}};
            vcall(s, ProjectileSlot::OnHit, gaddr(&tag), gaddr(&point), gaddr(&normal), sp());
            const ObjectVector& queue = w.game().pendingRemovals;
            std::printf("asked=%d removed=%d queued=%d\n", Receiver::asked(),
                        (ref<Entity>(s).flags & EF_REMOVED) != 0,
                        world::ptr_count(queue) == 1 && world::ptr_at(queue, 0) == s);
            std::fflush(stdout);
        });
        // An explosion puts its area hit into the world's entity lists and removes the shell,
        // which the world queues for its next sweep; a hit that does not explode leaves the shell
        // in place.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.explodes ? "removed=1 queued=1" : "removed=0 queued=0"), std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("receiver asked") != std::string::npos, c.asks) << r.out;
    }
}

namespace {

// An entity of type 11 (always reached by area hits) in the world's list, which prints the area
// hits it takes.
struct Bystander {
    u32 vtable;
    u8 rest[1020] = {};
    std::vector<u32> table = std::vector<u32>(EntitySlot::Count, 0);
    GuestVector at{{1, 2, 3, 1}};
    static u64 position(u32 self, u32, u32, u32, u32) { return ret(self + offsetof(Bystander, at)); }
    static u64 take_hit(u32, u32 rec, u32, u32, u32) {
        const HitRecord& h = ref<HitRecord>(rec);
        std::printf("hit kind=%d radius=%g param=%u source=%u\n", h.event_type, h.radius, h.param, h.source);
        std::fflush(stdout);
        return ret(0);
    }
    Bystander() {
        table[EntitySlot::GetPosition] = ktest::stub_of("bystander_position", position);
        table[EntitySlot::TakeHit] = ktest::stub_of("bystander_hit", take_hit);
        vtable = gaddr(table.data());
        ref<Entity>(gaddr(this)).typeId = 11;
    }
};

}  // namespace

TEST(ExplosiveShell, TheExplosionReachesItsSurroundingsWithTheStrengthOfTheModeSetting) {
    // No player: no source and no tool, so the strength is the base of the row that the mode
    // setting of the world's save slot picks (tuning words 76 to 78; no slot: the first row); the
    // radius is tuning word 73.
    const struct {
        s32 setting;  // -2: the world has no save slot
        u32 param;
    } rows[] = {{-2, 12}, {0, 12}, {1, 34}, {2, 23}, {3, 34}};
    for (const auto& row : rows) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ShotWorld w;
            const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
            ref<float>(t + 4 * 73) = 4.0f;
            ref<float>(t + 4 * 76) = 12.7f;
            ref<float>(t + 4 * 77) = 23.5f;
            ref<float>(t + 4 * 78) = 34.9f;
            ref<float>(t + 4 * 79) = 99.0f;
            if (row.setting != -2) {
                const u32 slot = gaddr(std::calloc(1, sizeof(SaveSlot)));
                cu::LocalText name(u"slot0", sp());
                f_001b52e0(slot, name.addr(), 0, 0, sp());
                f_001b0d3c(slot, u32(row.setting), 0, 0, sp());
                w.game().saveSlot.ptr = {slot, 0};
            }
            const u32 s = make_shell(w);
            vt_Type57[EntitySlot::GetPosition] = ktest::stub_of("test_shell_position", shell_position);
            static Bystander near;
            SharedPtr held{gaddr(&near), 0};
            cu::slot_vector_push(w.game().allEntities, held, sp());
            GuestVector point{{1, 2, 3, 1}};
            f_00177d58(s, gaddr(&point), 0, 0, sp());
        });
        EXPECT_NE(r.out.find("hit kind=5 radius=4 param=" + std::to_string(row.param) + " source=0"),
                  std::string::npos)
            << row.setting << ": " << r.out << r.err;
    }
}
