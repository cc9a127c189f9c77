// The falloff zones on the fixture world: the falloff of a box (faces inside, the band on x and
// z, y only for inside) and of a sphere, the type-108 zone driving the world's overlay (found,
// taken over and released only by its owner), and the type-107 tint with its cap.
#include <cmath>
#include <string>

#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/zones/zone_layout.h"

using namespace enttest;

namespace {

struct FalloffRig {
    TestWorld w;
    Placement placement;
    float box[8] = {};
    std::vector<u32> zones;
    std::vector<std::unique_ptr<u32[]>> tables;
    u32 make(u32 type, bool with_box, float radius = 0) {
        const u32 e = lo32(f_00179264(w.addr(), type, 0, 0, sp()));
        tables.emplace_back(std::make_unique<u32[]>(TRIGGER_ZONE_PRIMARY_SLOTS));
        std::memcpy(tables.back().get(), ptr<u32>(ref<Entity>(e).vtable), 4 * TRIGGER_ZONE_PRIMARY_SLOTS);
        tables.back()[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        ref<Entity>(e).vtable = gaddr(tables.back().get());
        SharedPtr none = ref<Entity>(e).placement.ptr;
        ref<Entity>(e).placement.ptr = {placement.addr(), 0};
        shared_release(none, sp());
        store32(placement.addr() + ZONE_PLACEMENT_BOX, with_box ? gaddr(box) : 0);
        ref<float>(placement.addr() + ZONE_PLACEMENT_RADIUS) = radius;
        vcall(e, EntitySlot::Build, placement.addr(), 0, 0, sp());
        zones.push_back(e);
        return e;
    }
    ~FalloffRig() {
        for (u32 e : zones) ref<Entity>(e).placement.ptr.obj = 0;
        w.game().target.ptr.obj = 0;
    }
};

float falloff(u32 e, float x, float y, float z) {
    const float p[4] = {x, y, z, 1};
    return asf(lo32(f_0013664c(e, gaddr(p), 0, 0, sp())));
}

TEST(FalloffZone, BoxAndSphereFalloff) {
    FalloffRig r;
    // Corners given in either order: the box runs from (0, 0, 0) to (4, 2, 6).
    const float corners[8] = {4, 0, 6, 0, 0, 2, 0, 0};
    std::memcpy(r.box, corners, sizeof corners);
    const u32 e = r.make(107, true);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, FALLOFF_ZONE_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, TRIGGER_ZONE_CLASS_ID, 0, 0, sp())), 1u);
    const struct {
        float p[3], value;
    } table[] = {
        {{2, 1, 3}, 1.0f},         // interior: the band width
        {{0, 1, 3}, 0.0f},         // on the x face: inside, 0
        {{0.5f, 1, 3}, 0.5f},      // in the x band
        {{3.75f, 0, 3}, 0.25f},    // the far x band, on the y face
        {{2, 1, 0.5f}, 0.5f},      // in the z band
        {{0.5f, 1, 5.5f}, 0.25f},  // both bands
        {{2, 2.5f, 3}, 0.0f},      // above: outside
        {{-0.1f, 1, 3}, 0.0f},
    };
    for (const auto& row : table)
        EXPECT_FLOAT_EQ(falloff(e, row.p[0], row.p[1], row.p[2]), row.value) << row.p[0] << " " << row.p[2];
    const u32 sphere = r.make(107, false, 3.0f);  // its body stands at the origin
    EXPECT_FLOAT_EQ(falloff(sphere, 0, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(falloff(sphere, 0.5f, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(falloff(sphere, 3, 0, 0), 0.0f);
    const u32 flat = r.make(107, false, 0.0f);
    EXPECT_FLOAT_EQ(falloff(flat, 0, 0, 0), 0.0f);
}

// The type-108 zone takes the world's type-110 overlay (no second one is spawned), drives it
// with the player's falloff while near, and releases it only while it owns it.
TEST(FalloffZone, OverlayZoneDrivesTheWorldsOverlay) {
    FalloffRig r;
    const u32 overlay = lo32(f_00179264(r.w.addr(), 110, 0, 0, sp()));
    vcall(overlay, EntitySlot::Build, 0, 0, 0, sp());
    r.w.list(overlay);
    const u32 e = r.make(108, false, 3.0f);
    EXPECT_EQ(ref<FalloffZone>(e).overlay, overlay);
    const u32 player = r.w.built();
    r.w.test_slots(player);
    r.w.game().target.ptr.obj = player;
    ref<Entity>(e).flags |= EF_NEAR;
    GuestVector at{{0.25f, 0, 0, 0}};
    body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&at));
    vcall(e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(ref<FadeOverlay>(overlay).owner, e);
    // Another owner took it: leaving does not release it.
    const u32 other = r.w.entity(108);
    f_00136268(overlay, other, fbits(0.9f), 0, sp());
    at.v[0] = 5;
    body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&at));
    vcall(e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(ref<FadeOverlay>(overlay).owner, other);
    f_00136268(overlay, e, fbits(0.9f), 0, sp());
    vcall(e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(ref<FadeOverlay>(overlay).owner, 0u);
}

// The type-107 zone tints the listed entities by the falloff (capped) and gives the tint back
// when the factor falls below the minimum.
TEST(FalloffZone, TintZoneTintsTheListedEntities) {
    FalloffRig r;
    const u32 e = r.make(107, false, 3.0f);
    ref<Entity>(e).flags |= EF_NEAR;
    const u32 near = r.w.built(), far = r.w.built();
    r.w.test_slots(near);
    r.w.test_slots(far);
    GuestVector away{{9, 0, 0, 0}};
    body_set_origin(ref<Entity>(far).body.ptr.obj, gaddr(&away));
    u32 listed[2] = {near, far};
    ObjectVector& v = r.w.game().flag10000Entities;
    v.begin = gaddr(listed);
    v.end = v.cap_end = v.begin + sizeof listed;
    ref<Entity>(far).tintOwner = e;
    vcall(e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(near).tintOwner, e);
    EXPECT_EQ(ref<Entity>(far).tintOwner, 0u) << "outside: the tint goes back";
    const u32 capped = lo32(f_002307f4(0xFF8080FFu, 0xFFFFFFFFu, fbits(1.0f), 0, sp()));
    EXPECT_EQ(ref<Entity>(near).tintColour, capped);
    v = {};
}

}  // namespace
