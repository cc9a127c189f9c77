// The damage zone on the fixture world: the countdown while the player is inside and the hits it
// gives, no hits outside, while disabled or without a damage record (said once).
#include <string>
#include <vector>

#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/entities/entity_support.h"
#include "game/entities/zones/zone_layout.h"

using namespace enttest;

namespace {

struct DamageRig {
    TestWorld w;
    Placement placement;
    float box[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    s32 record[2] = {500, 0};
    u32 player = 0, e = 0;
    u32 table[TRIGGER_ZONE_PRIMARY_SLOTS] = {};
    explicit DamageRig(bool with_record = true) {
        record[1] = s32(fbits(7.5f));
        e = lo32(f_00179264(w.addr(), 40, 0, 0, sp()));
        std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), sizeof table);
        table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        ref<Entity>(e).vtable = gaddr(table);
        SharedPtr none = ref<Entity>(e).placement.ptr;
        ref<Entity>(e).placement.ptr = {placement.addr(), 0};
        shared_release(none, sp());
        store32(placement.addr() + ZONE_PLACEMENT_BOX, gaddr(box));
        store32(placement.addr() + ZONE_PLACEMENT_DAMAGE, with_record ? gaddr(record) : 0);
        vcall(e, EntitySlot::Build, placement.addr(), 0, 0, sp());
        player = w.built();
        w.test_slots(player);
        w.game().target.ptr.obj = player;
    }
    ~DamageRig() {
        ref<Entity>(e).placement.ptr.obj = 0;
        w.game().target.ptr.obj = 0;
    }
    void move(float x) {
        GuestVector v{{x, 0, 0, 0}};
        body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&v));
    }
    void update(u32 dt) { vcall(e, EntitySlot::Update, dt, 0, 0, sp()); }
    DamageZone& z() { return ref<DamageZone>(e); }
};

TEST(DamageZone, ClassTestAndBuild) {
    DamageRig r;
    EXPECT_EQ(lo32(vcall(r.e, EntitySlot::IsA, DAMAGE_ZONE_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(r.e, EntitySlot::IsA, TRIGGER_ZONE_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(r.e, EntitySlot::IsA, FALLOFF_ZONE_CLASS_ID, 0, 0, sp())), 0u);
    EXPECT_EQ(r.z().countdown, 0);
    EXPECT_EQ(ref<Entity>(r.e).flags & 0xA00u, 0xA00u);
}

// The hits the player takes: the record's kind, source and amount, and the word passed with it.
struct TakenHit {
    u32 who;
    s32 kind;
    u32 source;
    float amount;
    u32 word;
};
std::vector<TakenHit> g_hits;
uint64_t player_took_hit(u32 self, u32 record, u32 word, u32, u32) {
    const HitRecord& h = ref<HitRecord>(record);
    g_hits.push_back({self, h.event_type, h.source, h.amount, word});
    return ret(0);
}

// Entering hits at once (a plain hit of the record's amount, from the zone) and starts the
// interval again; with time left the countdown runs down without a hit; outside it keeps its
// value; once it runs out the next hit comes.
TEST(DamageZone, CountdownWhileInside) {
    DamageRig r;
    ptr<u32>(ref<Entity>(r.player).vtable)[EntitySlot::TakeHit] =
        ktest::stub_of("zone_player_hit", player_took_hit);
    g_hits.clear();
    r.move(0);
    r.update(16);
    ASSERT_EQ(g_hits.size(), 1u);
    EXPECT_EQ(g_hits[0].who, r.player);
    EXPECT_EQ(g_hits[0].kind, HIT_KIND_PLAIN);
    EXPECT_EQ(g_hits[0].source, r.e);
    EXPECT_EQ(g_hits[0].amount, 7.5f);
    EXPECT_EQ(g_hits[0].word, fbits(7.5f));
    EXPECT_EQ(r.z().countdown, 500);
    r.z().countdown = 100;
    r.update(16);
    EXPECT_EQ(r.z().countdown, 84);
    r.move(5);
    r.update(16);
    EXPECT_EQ(r.z().countdown, 84) << "kept while outside";
    r.move(0);
    r.update(30);
    EXPECT_EQ(r.z().countdown, 54);
    EXPECT_EQ(g_hits.size(), 1u) << "no hit while time is left";
    r.update(54);
    EXPECT_EQ(g_hits.size(), 2u);
    EXPECT_EQ(r.z().countdown, 500);
}

// A disabled zone and one without a damage record never hurt; the missing record is said once.
TEST(DamageZone, DisabledOrWithoutRecordStaysHarmless) {
    DamageRig r;
    r.move(0);
    r.z().countdown = 10;
    r.update(1);
    EXPECT_EQ(r.z().zone.inside, 1);
    f_001370e8(r.e, 0, 0, 0, sp());
    r.update(50);
    EXPECT_EQ(r.z().countdown, 9) << "disabled: no countdown and no hit";
    const auto c = cvtest::run_in_child([] {
        DamageRig& x = *new DamageRig(false);
        x.move(0);
        x.update(16);
        x.update(16);
        std::printf("suppressed=%u\n", x.z().suppressed);
        std::exit(0);
    });
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "suppressed=1\n");
    EXPECT_EQ(c.err, "[ZONE] damage zone without a damage record: inert\n");
}

}  // namespace
