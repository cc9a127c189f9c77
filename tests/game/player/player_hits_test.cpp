// Hits: the hits the player ignores, the damage scaled by the model level, and the knock-back
// request's variants. An applied hit marks the record through the creature code, so its effects
// are read at the exit of a child that stops there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

constexpr u32 kHitSize = 112;

struct Hit {
    std::vector<u8> block = std::vector<u8>(kHitSize, 0);
    Hit(u32 source, s32 kind, float amount, u32 flags = 0) {
        ref<u32>(addr()) = source;
        ref<s32>(addr() + 84) = kind;
        ref<float>(addr() + 100) = amount;
        ref<u32>(addr() + 104) = flags;
    }
    u32 addr() { return gaddr(block.data()); }
};

void take(const TestPlayer& t, Hit& h) { f_00197320(t.addr(), h.addr(), 0, 0, sp()); }

TEST(PlayerHits, IgnoredHitsChangeNothing) {
    enttest::TestWorld w;
    struct Row {
        const char* what;
        s32 state;
        float health;
        s32 kind;
        bool ownSource;
    };
    const Row rows[] = {
        {"the player's own hit", 0, 50.0f, 1, true},
        {"held: only grab hits count", 9, 50.0f, 1, false},
        {"not alive", 0, 0.0f, 1, false},
    };
    for (const Row& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        t.p().state = row.state;
        t.p().health = row.health;
        Hit h(row.ownSource ? t.addr() : 0, row.kind, 10.0f);
        take(t, h);
        EXPECT_EQ(t.p().health, row.health) << row.what;
        EXPECT_EQ(t.p().hitBlink.flags, 0u) << row.what;
        EXPECT_EQ(t.p().state, row.state) << row.what;
    }
}

// The health after a hit, reported when the child exits after it.
const Player* g_hit_player = nullptr;
void report_health() {
    std::printf("health=%.4f blink=%u\n", g_hit_player->health, g_hit_player->hitBlink.flags);
}

TEST(PlayerHits, DamageFollowsTheModelLevel) {
    enttest::TestWorld w;
    const float f1 = pl::tuning_float(TUNING_DAMAGE_FACTOR_1, sp()),
                f2 = pl::tuning_float(TUNING_DAMAGE_FACTOR_2, sp());
    ASSERT_EQ(pl::tuning_int(TUNING_DAMAGE_LEVEL_1, sp()), 1);
    ASSERT_EQ(pl::tuning_int(TUNING_DAMAGE_LEVEL_2, sp()), 3);
    // A hit whose scaled damage stays below the health the player has, whatever the factors are.
    const float amount = 40.0f / std::max({1.0f, f1, f2});
    const struct {
        s32 level;
        float damage;
    } rows[] = {{0, amount}, {1, amount * f1}, {2, amount * f1}, {3, amount * f2}};
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&row, &w, amount] {
            static TestPlayer t(w);
            t.test_slots(w);
            t.p().health = 50.0f;
            t.p().modelLevel = row.level;
            g_hit_player = &t.p();
            std::atexit(report_health);
            static Hit h(0, 1, amount);
            take(t, h);
            std::exit(0);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        char expected[64];
        std::snprintf(expected, sizeof expected, "health=%.4f", 50.0f - row.damage);
        EXPECT_NE(r.out.find(expected), std::string::npos) << row.level << ": " << r.out;
    }
}

TEST(PlayerHits, KnockBackRequestVariants) {
    enttest::TestWorld w;
    const struct {
        s32 v, from, state, variant;
    } rows[] = {{-1, 8, 0, -1}, {0, 0, 8, 0}, {1, 0, 8, 0}, {2, 0, 8, 0}, {3, 8, 8, 3}, {4, 8, 8, 4}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        t.p().state = row.from;
        f_00196758(t.addr(), u32(row.v), 0, 0, sp());
        EXPECT_EQ(t.p().state, row.state) << row.v;
        // Without an entity of type 24 in the world a far knock-back falls back to variant 0.
        EXPECT_EQ(t.p().knockBackVariant, row.variant) << row.v;
    }
}

// A far knock-back from an entity of type 24 sends the player across the line from that entity:
// the direction is level, at right angles to the offset, and the second variant takes the other
// side.
TEST(PlayerHits, FarKnockBackTurnsAcrossTheLineFromThePusher) {
    enttest::TestWorld w;
    const u32 pusher = w.entity(24);
    f_0017f5f8(pusher, 0, 0, 0, sp());
    w.test_slots(pusher);
    const GuestTransform there = enttest::at(4, 0, -1);
    body_set_transform(ref<Entity>(pusher).body.ptr.obj, gaddr(&there));
    w.list(pusher);
    for (const s32 v : {1, 2}) {
        TestPlayer t(w);
        f_0017f5f8(t.addr(), 0, 0, 0, sp());
        t.test_slots(w);
        const GuestTransform here = enttest::at(1, 0, 2);
        body_set_transform(t.p().entity.body.ptr.obj, gaddr(&here));
        f_00196758(t.addr(), u32(v), 0, 0, sp());
        // The offset from the pusher is (-3, 0, 3).
        const float side = v == 1 ? 1.0f : -1.0f;
        EXPECT_EQ(t.p().knockBackVariant, v);
        EXPECT_EQ(t.p().state, 8);
        EXPECT_FLOAT_EQ(t.p().entryDirection.x, side * 3.0f) << v;
        EXPECT_FLOAT_EQ(t.p().entryDirection.y, 0.0f) << v;
        EXPECT_FLOAT_EQ(t.p().entryDirection.z, side * 3.0f) << v;
        EXPECT_FLOAT_EQ(t.p().entryDirection.w, 0.0f) << v;
    }
}

}  // namespace
