// The hit record's initialisers: which fields each kind takes from its parameters, which it
// leaves as the default initialiser left them, and the flag switch.
#include "game/creatures/ragdoll/hit_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "protos.h"

namespace {

// The 16-byte alignment and four floats match the 16 bytes that same_vec compares and that each
// vector field of the record holds.
struct Vec {
    alignas(16) float v[4];
};
// All twelve components differ, so a vector stored in the wrong field, or with its components
// shifted, fails the comparison.
const Vec kPoint{{1, 2, 3, 4}}, kDir{{5, 6, 7, 8}}, kPush{{9, 10, 11, 12}};
// Nothing is allocated at these addresses. The tests only compare the words, and their distinct
// values show up a swap between source, weapon and hit_object.
const u32 kSource = 0x1000, kWeapon = 0x2000, kObject = 0x3000;

u32 va(const Vec& v) { return gaddr(v.v); }

// Stack words of a call, as the caller lays them out.
struct Stack {
    // Holds the arguments after the first four, with w[0] as the first of them. Words a case does
    // not set stay zero.
    alignas(8) u32 w[8] = {};
    u32 sp() { return gaddr(w); }
};

// A record whose every byte is 0xAB, then given the default initialiser.
struct Rec {
    HitRecord h;
    Rec() {
        // The pattern makes untouched memory recognisable: a word that the initialiser skips still
        // reads 0xABABABAB afterwards.
        std::memset(&h, 0xAB, sizeof h);
        f_0011de28(addr(), 0, 0, 0, 0);
    }
    u32 addr() { return gaddr(&h); }
};

// Compares bits, not values, so 0.0 and -0.0 would count as different.
bool same_vec(const float* a, const float* b) { return std::memcmp(a, b, 16) == 0; }
bool is_fill(const float* a) {
    for (int i = 0; i < 4; ++i)
        if (std::memcmp(&a[i], &hit_defaults::fill, 4) != 0) return false;
    return true;
}

TEST(HitRecord, DefaultInitialiserWritesEverythingButThePartAxis) {
    Rec r;
    const HitRecord& h = r.h;
    EXPECT_EQ(h.source, 0u);
    EXPECT_EQ(h.weapon, 0u);
    EXPECT_EQ(h.hit_object, 0u);
    EXPECT_EQ(h.part, -1);
    EXPECT_EQ(h.body_index, -1);
    EXPECT_TRUE(is_fill(h.point) && is_fill(h.direction) && is_fill(h.push));
    EXPECT_EQ(h.event_type, 0);
    EXPECT_EQ(h.radius, hit_defaults::fill);
    EXPECT_EQ(h.push_scale, hit_defaults::fill);
    EXPECT_EQ(h.amount, hit_defaults::fill);
    EXPECT_EQ(h.param, 0u);
    EXPECT_EQ(h.flags, 0u);
    EXPECT_EQ(h.hit_id, -1);
    // Copied out as integers, so that the leftover pattern is compared as exact bits rather than
    // as floats.
    u32 axis[4];
    std::memcpy(axis, h.part_axis, 16);
    for (u32 w : axis) EXPECT_EQ(w, 0xABABABABu);
}

// What each kind makes from the same parameters. `vectors` says which of point, direction and
// push the kind takes (p, d, u for push; a kind-3 record takes the direction as its push).
struct KindCase {
    const char* name;
    s32 kind;
    // Puts the stack arguments into s, then calls one initialiser on the record at rec. The
    // entries are lambdas without captures, which convert to this plain function pointer.
    void (*make)(u32 rec, Stack& s);
    // A capital D means that push must equal the direction. A field whose letter is absent must
    // still hold the default fill.
    const char* vectors;
    u32 weapon, object;
    s32 hit_id;
    float radius, push_scale, amount;
    u32 param, flags;
};

const KindCase kKinds[] = {
    {"plain", 1, [](u32 r, Stack& s) { f_0011de9c(r, kSource, fbits(7.5f), 0, s.sp()); }, "", 0, 0, -1,
     hit_defaults::plain_radius, hit_defaults::plain_push, 7.5f, 0, 0},
    {"plain_placed", 1,
     [](u32 r, Stack& s) {
         s.w[0] = va(kDir);
         f_0011dee8(r, kSource, fbits(7.5f), va(kPoint), s.sp());
     },
     "pd", 0, 0, -1, hit_defaults::plain_radius, hit_defaults::plain_push, 7.5f, 0, 0},
    {"impact", 2,
     [](u32 r, Stack& s) {
         // Here the object comes first and push precedes the direction, unlike the p, d, u order
         // of the letters. The hit id 42 travels as the fourth direct argument.
         s.w[0] = kObject, s.w[1] = va(kPoint), s.w[2] = va(kPush), s.w[3] = va(kDir);
         f_0011e220(r, kSource, kWeapon, 42, s.sp());
     },
     "pdu", kWeapon, kObject, 42, hit_defaults::impact_radius_amount, hit_defaults::impact_push,
     hit_defaults::impact_radius_amount, 0, 0},
    {"part_strike", 3,
     [](u32 r, Stack& s) {
         s.w[0] = va(kDir), s.w[1] = fbits(2.5f);
         f_0011e1a0(r, kSource, kObject, va(kPoint), s.sp());
     },
     "pdD", 0, kObject, -1, hit_defaults::part_strike_radius_amount, 2.5f,
     hit_defaults::part_strike_radius_amount, 0, 0x1},
    {"explosion", 4,
     [](u32 r, Stack& s) {
         // The radius 6 is a direct argument, while the push scale 3 and then the amount 90 follow
         // on the stack.
         s.w[0] = fbits(3.0f), s.w[1] = fbits(90.0f);
         f_0011e0d0(r, kSource, va(kPoint), fbits(6.0f), s.sp());
     },
     "p", 0, 0, -1, 6.0f, 3.0f, 90.0f, 0, 0xE6},
    {"area_effect", 5,
     [](u32 r, Stack& s) {
         s.w[0] = fbits(4.0f), s.w[1] = 17;
         f_0011e134(r, kSource, kWeapon, va(kPoint), s.sp());
     },
     "p", kWeapon, 0, -1, 4.0f, hit_defaults::area_effect_push_amount, hit_defaults::area_effect_push_amount,
     17, 0xC82},
    {"player_attack", 6,
     [](u32 r, Stack& s) {
         // The radius 1.5 comes last on the stack, after push and direction; the amount 7.5 is a
         // direct argument.
         s.w[0] = va(kPush), s.w[1] = va(kDir), s.w[2] = fbits(1.5f);
         f_0011df60(r, kSource, fbits(7.5f), va(kPoint), s.sp());
     },
     "pdu", 0, 0, -1, 1.5f, hit_defaults::attack_push, 7.5f, 0, 0},
    {"player", 7,
     [](u32 r, Stack& s) {
         s.w[0] = va(kDir);
         f_0011e000(r, kSource, fbits(7.5f), va(kPoint), s.sp());
     },
     "pd", 0, 0, -1, hit_defaults::player_radius, hit_defaults::player_push, 7.5f, 0, 0},
    {"flagged", 8, [](u32 r, Stack& s) { f_0011e078(r, kSource, fbits(64000.0f), 4, s.sp()); }, "", 0, 0, -1,
     hit_defaults::flagged_radius, hit_defaults::flagged_push, 64000.0f, 0, 0x84},
    {"player_special", 9, [](u32 r, Stack& s) { f_0011e2a8(r, kSource, fbits(7.5f), 0, s.sp()); }, "", 0, 0,
     -1, hit_defaults::special_radius, hit_defaults::special_push, 7.5f, 0, 0x800},
};

TEST(HitRecord, KindInitialisersTakeTheirParametersAndLeaveTheRest) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        Rec r;
        r.h.body_index = 5;  // set by whoever made the record: a kind initialiser keeps it
        // This and the next three assignments plant values that no case expects. A plain record
        // must end with part -1, param 0 and hit_id -1, so a kind initialiser that left these
        // fields alone would fail.
        r.h.part = 9;
        r.h.param = 77;
        r.h.hit_id = 88;
        r.h.weapon = r.h.hit_object = 0x5555;
        Stack s;
        c.make(r.addr(), s);
        const HitRecord& h = r.h;
        EXPECT_EQ(h.event_type, c.kind);
        EXPECT_EQ(h.source, kSource);
        EXPECT_EQ(h.weapon, c.weapon);
        EXPECT_EQ(h.hit_object, c.object);
        EXPECT_EQ(h.hit_id, c.hit_id);
        EXPECT_EQ(h.part, -1);
        EXPECT_EQ(h.body_index, 5);
        EXPECT_EQ(h.param, c.param);
        EXPECT_EQ(h.flags, c.flags);
        EXPECT_EQ(h.radius, c.radius);
        EXPECT_EQ(h.push_scale, c.push_scale);
        EXPECT_EQ(h.amount, c.amount);
        const std::string v = c.vectors;
        EXPECT_TRUE(v.find('p') != std::string::npos ? same_vec(h.point, kPoint.v) : is_fill(h.point));
        EXPECT_TRUE(v.find('d') != std::string::npos ? same_vec(h.direction, kDir.v) : is_fill(h.direction));
        // The search is case-sensitive: "pdD" matches d for the direction and, separately, D for
        // push.
        const bool push_is_dir = v.find('D') != std::string::npos;
        EXPECT_TRUE(push_is_dir                        ? same_vec(h.push, kDir.v)
                    : v.find('u') != std::string::npos ? same_vec(h.push, kPush.v)
                                                       : is_fill(h.push));
    }
}

// The test is for equality with zero, not for smallness or sign: -0.0 compares equal to zero and
// is replaced, while 1e-30, -2 and NaN are kept. Flags of 3 accompany a replacement.
TEST(HitRecord, PlayerAttackReplacesOnlyAZeroAmount) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float in;
        u32 flags;
    } cases[] = {{0.0f, 3}, {-0.0f, 3}, {nan, 0}, {1e-30f, 0}, {-2.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Rec r;
        Stack s;
        s.w[0] = va(kPush), s.w[1] = va(kDir), s.w[2] = fbits(1.0f);
        f_0011df60(r.addr(), kSource, fbits(c.in), va(kPoint), s.sp());
        EXPECT_EQ(r.h.flags, c.flags);
        // NaN never compares equal to itself, so a kept NaN needs its own check.
        if (c.flags == 3)
            EXPECT_EQ(r.h.amount, hit_defaults::attack_zero_amount);
        else if (std::isnan(c.in))
            EXPECT_TRUE(std::isnan(r.h.amount));
        else
            EXPECT_EQ(r.h.amount, c.in);
    }
}

// The bit is merged by OR: 0x84 already contains 0x80 and stays 0x84, where an addition would give
// 0x104. The high bits of 0xFFFF0000 survive as 0xFFFF0080.
TEST(HitRecord, FlaggedKindAddsItsBitOnce) {
    for (u32 extra : {0u, 4u, 0x84u, 0xFFFF0000u}) {
        Rec r;
        f_0011e078(r.addr(), kSource, fbits(1.0f), extra, 0);
        EXPECT_EQ(r.h.flags, extra | 0x80u);
    }
}

// Each call works on the flags left by the one before, so the order matters: 0x0F0F gains 0x4000
// to give 0x4F0F, then loses 0x000F to give 0x4F00.
TEST(HitRecord, FlagSwitchSetsAndClearsAndAnswersTheNewFlags) {
    Rec r;
    r.h.flags = 0x0F0F;
    EXPECT_EQ(lo32(f_0011e300(r.addr(), 0x4000, 1, 0, 0)), 0x4F0Fu);
    EXPECT_EQ(lo32(f_0011e300(r.addr(), 0x000F, 0, 0, 0)), 0x4F00u);
    // The low byte of 0x100 is zero, so a switch that looked at that byte alone would clear the
    // bit and answer 0x4E00.
    EXPECT_EQ(lo32(f_0011e300(r.addr(), 0x0100, 0x100, 0, 0)), 0x4F00u);  // any non-zero sets
    // The answer must also have been stored in the record, not just returned.
    EXPECT_EQ(r.h.flags, 0x4F00u);
}

}  // namespace
