// The physics prop's behaviour on the fixture world: the kind's string searches and mass, the
// mass set-up, contacts (the struck entity, the pending impact, flying cleared), the impact
// sound's cooldown, breaking, and the damage step that hits the struck entity.
#include <cstdio>
#include <string>

#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"

using namespace enttest;

namespace {

struct PropRig {
    TestWorld w;
    Placement placement;
    std::vector<u32> props;
    std::vector<std::unique_ptr<u32[]>> tables;
    u32 make(const char16_t* full_name, u32 type = 7, bool build = true) {
        const u32 e = w.entity(type);
        f_00180648(e, 0, 0, 0, sp());
        f_0013520c(e, w.addr(), type, 0, sp());
        tables.emplace_back(std::make_unique<u32[]>(98));
        std::memcpy(tables.back().get(), ptr<u32>(ref<Entity>(e).vtable), 4 * 98);
        tables.back()[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        ref<Entity>(e).vtable = gaddr(tables.back().get());
        if (full_name) {
            std::memcpy(placement.block + 32, ptr<void>(placement.text(full_name)), sizeof(WString));
            SharedPtr none = ref<Entity>(e).placement.ptr;
            ref<Entity>(e).placement.ptr = {placement.addr(), 0};
            shared_release(none, sp());
        }
        props.push_back(e);
        if (build) vcall(e, EntitySlot::Build, placement.addr(), 0, 0, sp());
        return e;
    }
    ~PropRig() {
        for (u32 e : props) ref<Entity>(e).placement.ptr.obj = 0;
    }
};

template <typename T>
T& at(u32 e, u32 offset) {
    return ref<T>(e + offset);
}

TEST(PhysicsProp, StringSearch) {
    TestWorld w;
    cu::LocalText s(u"barrel_small_01", sp());
    const struct {
        const char16_t* text;
        u32 index;
    } table[] = {{u"", 0},    {u"barrel", 0},          {u"small", 7},
                 {u"01", 13}, {u"large", 0xFFFFFFFFu}, {u"barrel_small_01_x", 0xFFFFFFFFu}};
    for (const auto& row : table) {
        EXPECT_EQ(lo32(f_0013518c(s.addr(), gaddr(row.text), 0, 0, sp())), row.index);
        u32 n = 0;
        while (row.text[n]) n++;
        EXPECT_EQ(lo32(f_0013512c(s.addr(), gaddr(row.text), n, 0, sp())), row.index);
    }
}

// The kind picks the mass from the tuning; none of the substrings falls back by type; without
// a placement the mass is 10. Special kinds break on impact.
TEST(PhysicsProp, KindMassAndSpecialKinds) {
    const auto c = childstop::run([] {
        PropRig& r = *new PropRig;
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        const u32 offsets[] = {3512, 3516, 3520, 3524, 3528, 3320, 3508, 3492};
        for (u32 i = 0; i < 8; i++) ref<float>(tuning + offsets[i]) = float(i + 1);
        ref<u8>(tuning + 3481) = 0;
        const struct {
            const char16_t* name;
            u32 type;
        } rows[] = {{u"crate_tiny", 7}, {u"crate_heavy", 7}, {u"crate_small_large", 7}, {u"crate", 9},
                    {u"crate", 75},     {u"crate", 7},       {u"glass_pane", 7},        {nullptr, 7}};
        for (const auto& row : rows) {
            const u32 e = r.make(row.name, row.type, row.name != nullptr);
            std::printf("%g/%u ", asf(lo32(f_001356a4(e, 0, 0, 0, sp()))), row.name ? ref<u8>(e + 536) : 9u);
        }
        std::printf("\n");
    });
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "1/0 5/0 2/0 6/0 7/0 8/0 8/1 10/9 \n");
}

// A flying prop striking a type-9 entity keeps its handle and the contact, and a pending impact;
// a resting one ignores the contact; a contact with nothing (-1) only marks the impact.
TEST(PhysicsProp, ContactsKeepTheStruckEntityAndMarkTheImpact) {
    PropRig r;
    const u32 e = r.make(u"crate");
    const u32 target = r.w.entity(9);
    r.w.list(target);
    r.w.test_slots(target);
    ptr<u32>(ref<Entity>(target).vtable)[EntitySlot::ContactQuery] =
        ktest::stub_of("prop_test_no", [](u32, u32, u32, u32, u32) -> uint64_t { return ret(0); });
    u32 record[20] = {0, target, 0};
    for (u32 i = 8; i < 12; i++) record[i] = fbits(float(i));
    for (u32 i = 16; i < 20; i++) record[i] = fbits(float(i));
    at<u8>(e, 536) = 1;  // breaks on impact
    f_00134798(e, gaddr(record), 0, 0, sp());
    EXPECT_EQ(at<SharedPtr>(e, 488).obj, 0u) << "resting: nothing";
    EXPECT_EQ(at<u8>(e, 484), 0);
    at<u8>(e, 556) = 1;
    f_00134798(e, gaddr(record), 0, 0, sp());
    EXPECT_EQ(at<SharedPtr>(e, 488).obj, target);
    EXPECT_EQ(at<u8>(e, 484), 1);
    EXPECT_EQ(at<u8>(e, 556), 0) << "the contact ends the flight";
    EXPECT_EQ(at<float>(e, 500), 8.0f);
    EXPECT_EQ(at<float>(e, 528), 19.0f);
    // Nothing resolved: the first word -1 marks the impact of a flying prop.
    at<u8>(e, 484) = 0;
    at<u8>(e, 556) = 1;
    u32 none[20] = {0xFFFFFFFFu, 0, 0};
    f_00134798(e, gaddr(none), 0, 0, sp());
    EXPECT_EQ(at<u8>(e, 484), 1);
    EXPECT_EQ(at<u8>(e, 556), 0);
    // A broken prop ignores contacts.
    at<u8>(e, 484) = 0;
    at<u8>(e, 556) = 1;
    at<u8>(e, 537) = 1;
    f_00134798(e, gaddr(none), 0, 0, sp());
    EXPECT_EQ(at<u8>(e, 484), 0);
    EXPECT_EQ(at<u8>(e, 556), 1);
    shared_release(at<SharedPtr>(e, 488), sp());
    at<SharedPtr>(e, 488) = {};
}

// The struck entity is damaged on the next update: an explosive one always, with a plain hit of
// the tuned damage from the prop, marked without a contact place (no player to give the bonus);
// the cooldown is set and the struck entity let go. A pending impact then breaks the prop.
u32 g_prop = 0, g_struck = 0;
uint64_t struck_took_hit(u32 self, u32 record, u32 word, u32, u32) {
    const HitRecord& h = ref<HitRecord>(record);
    std::printf("hit struck=%d kind=%d from_prop=%d amount=%g flags=%#x word=%u\n", self == g_struck,
                h.event_type, h.source == g_prop, h.amount, h.flags, word);
    return ret(0);
}
TEST(PhysicsProp, UpdateDamagesTheStruckEntityThenBreaks) {
    // The tuning record is made on first use: a child keeps the tuned values out of the other tests.
    const auto c = childstop::run(
        [] {
            PropRig& r = *new PropRig;
            const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
            ref<float>(tuning + 3536) = 12.5f;  // damage
            ref<s32>(tuning + 3532) = 300;      // damage cooldown
            g_prop = r.make(u"crate");
            g_struck = r.w.entity(75);
            r.w.test_slots(g_struck);
            ptr<u32>(ref<Entity>(g_struck).vtable)[EntitySlot::TakeHit] =
                ktest::stub_of("prop_struck_hit", struck_took_hit);
            r.w.list(g_struck);
            SharedPtr h{};
            f_00224750(gaddr(&h), r.w.addr(), g_struck, 0, sp());
            at<SharedPtr>(g_prop, 488) = h;
            vcall(g_prop, EntitySlot::Update, 16, 0, 0, sp());
        },
        [] { std::printf("held=%u cooldown=%d\n", at<SharedPtr>(g_prop, 488).obj, at<s32>(g_prop, 552)); });
    EXPECT_EQ(c.status, 0) << c.err;
    // The cooldown starts at the tuned 300 and the same update's timed step counts it down by 16.
    EXPECT_EQ(c.out, "hit struck=1 kind=1 from_prop=1 amount=12.5 flags=0x80 word=1\nheld=0 cooldown=284\n");
    PropRig r;
    const u32 e = r.make(u"crate");
    at<u8>(e, 484) = 1;
    ref<HotspotEntity>(e).markersEnabled = 1;
    vcall(e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(at<u8>(e, 484), 0);
    EXPECT_EQ(at<u8>(e, 537), 1) << "broken";
    EXPECT_EQ(at<u8>(e, 540), 0);
    EXPECT_EQ(ref<HotspotEntity>(e).markersEnabled, 0);
    EXPECT_EQ(ref<Entity>(e).collisionGroup, 0);
    EXPECT_EQ(ref<Entity>(e).collisionMask, 0);
}

// Two fast bumps within the cooldown: one impact sound (the cooldown is set once); a slow bump
// or one into an object that does not answer plays none.
TEST(PhysicsProp, ImpactSoundCooldown) {
    PropRig r;
    const u32 e = r.make(u"crate");
    const u32 other = r.w.built();
    r.w.test_slots(other);
    u32* t = ptr<u32>(ref<Entity>(other).vtable);
    t[EntitySlot::ContactQuery] =
        ktest::stub_of("prop_test_yes", [](u32, u32, u32, u32, u32) -> uint64_t { return ret(1); });
    GuestVector fast{{5, 0, 0, 0}}, slow{{0.5f, 0, 0, 0}};
    at<s32>(e, 560) = 0;
    body_set_linear_velocity(ref<Entity>(e).body.ptr.obj, gaddr(&slow));
    f_001345e4(e, other, 0, 0, sp());
    EXPECT_EQ(at<s32>(e, 560), 0) << "too slow";
    body_set_linear_velocity(ref<Entity>(e).body.ptr.obj, gaddr(&fast));
    f_001345e4(e, other, 0, 0, sp());
    EXPECT_EQ(at<s32>(e, 560), 500);
    at<s32>(e, 560) = 120;
    f_001345e4(e, other, 0, 0, sp());
    EXPECT_EQ(at<s32>(e, 560), 120) << "within the cooldown";
    vcall(e, EntitySlot::Update, 120, 0, 0, sp());
    EXPECT_LE(at<s32>(e, 560), 0);
    const u32 mute = r.w.entity(12);
    f_001345e4(e, mute, 0, 0, sp());
    EXPECT_LE(at<s32>(e, 560), 0) << "an object without an answer";
}

// The mass set-up: a static body without gravity when held (tuning byte set); otherwise the
// kind's mass and the tuning's gravity, unless in zero gravity.
TEST(PhysicsProp, MassSetUp) {
    const auto c = childstop::run([] {
        PropRig& r = *new PropRig;
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        ref<float>(tuning + 3492) = 4.0f;
        ref<float>(tuning + 1044) = -9.0f;
        ref<u8>(tuning + 3480) = 1;
        const u32 e = r.make(u"crate");
        const u32 body = ref<Entity>(e).body.ptr.obj;
        GuestVector g{};
        body_gravity(body, gaddr(&g));
        std::printf("mass=%g g=%g ", 1.0f / body_inverse_mass(body), g.v[1]);
        f_0013585c(e, 1, 0, 0, sp());
        body_gravity(body, gaddr(&g));
        std::printf("held=%g g=%g ", body_inverse_mass(body), g.v[1]);
        r.w.game().stateMask |= 1;
        GuestVector other{{0, 3, 0, 0}};
        body_set_gravity(body, gaddr(&other));
        f_0013585c(e, 0, 0, 0, sp());
        body_gravity(body, gaddr(&g));
        std::printf("zero-g=%g\n", g.v[1]);
    });
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "mass=4 g=-9 held=0 g=0 zero-g=3\n");
}

// A prop given its box handle after the build (as the level's start does) and then taken by the
// player gets the mass and inertia of that box: the library's shape inside the handle is what
// computes it.
TEST(PhysicsProp, MassSetUpTakesTheInertiaOfTheShapeInsideTheHandle) {
    const auto c = childstop::run([] {
        PropRig& r = *new PropRig;
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        ref<float>(tuning + 3492) = 12.0f;
        ref<u8>(tuning + 3480) = 0;
        const u32 e = r.make(u"crate");
        GuestVector half{{0.5f, 1.0f, 1.5f, 0}};
        SharedPtr handle{};
        f_001a6c38(gaddr(&handle), gaddr(&half), 1, 0, sp());
        f_00178598(e, gaddr(&handle), 0, 0, sp());
        f_0013585c(e, 0, 0, 0, sp());
        const btVector3 inv = body_of(ref<Entity>(e).body.ptr.obj)->getInvInertiaDiagLocal();
        // A box's inertia about x is m/12 (y^2 + z^2) of its full sizes (margins included).
        std::printf("mass=%g inertia-x=%.3g\n", 1.0f / body_inverse_mass(ref<Entity>(e).body.ptr.obj),
                    inv.x() > 0 ? 1.0f / inv.x() : 0.0f);
    });
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out.substr(0, 8), "mass=12 ") << c.out << c.err;
    EXPECT_NE(c.out.find("inertia-x="), std::string::npos);
    EXPECT_EQ(c.out.find("inertia-x=0\n"), std::string::npos) << c.out;
}

}  // namespace
