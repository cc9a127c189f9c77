// The weapon class of types 55 and 56: recharge after a shot by the profile's setting column,
// the trigger and the firing event, the stored ammunition and the fill level, the stat texts,
// and the indicator built at reset whose show value and colour follow the weapon.
#include "game/player/weapons/weapon_type55.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/camera/utility_support.h"
#include "game/core/heap.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "weapon_fixture.h"

using namespace wtest;

namespace {

u32 tool(WeaponWorld& w, u32 type = 56) { return w.weapon(f_001fb280, type, sizeof(WeaponType55)); }
WeaponType55& T(u32 w) { return ref<WeaponType55>(w); }
u32 ask(u32 w, u32 slot, u32 a = 0) { return lo32(vcall(w, slot, a, 0, 0, sp())); }
float fill(u32 w) { return asf(lo32(f_001fbcac(w, 0, 0, 0, sp()))); }

// The three entries of the refill time and the delay, as the tuning builder sets them.
void default_rates() {
    const u32 refill[3] = {10000, 5000, 15000}, delay[3] = {1000, 500, 1500};
    for (u32 i = 0; i < 3; i++) tune(88 + i, refill[i]), tune(91 + i, delay[i]);
}

// After a shot, an owned tool stays empty for the delay and the refill time of the column that
// the profile's setting chooses (2 the second entry, 1 or 3 the third, anything else the first),
// then holds one round again and starts its cue.
TEST(WeaponType55Recharge, TheSettingColumnChoosesDelayAndRefillTime) {
    for (auto [mode, expected] : {std::pair{0, 11000}, std::pair{2, 5500}, std::pair{1, 16500},
                                  std::pair{3, 16500}, std::pair{7, 11000}}) {
        const auto r = cvtest::run_in_child([mode = mode] {
            // The profile store's texts need the default allocator of the running game.
            ktest::ensure_loaded();
            if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
            const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
            const u32 slot = load32(lo32(f_001b7b30(store, 0, 0, 0, sp())));
            f_001b0d3c(slot, u32(mode), 0, 0, sp());
            static WeaponWorld w;
            static u32 id = tool(w);
            default_rates();
            answers(id).capacity = 1;
            Weapon& x = ref<Weapon>(id);
            x.completedFlag = 1;
            x.ammo = 1;
            f_001fb7e0(id, 0, 0, 0, sp());
            std::printf("ammo=%d charge=%d ", x.ammo, T(id).chargeTimer);
            s32 elapsed = 0;
            while (x.ammo == 0 && elapsed < 30000) {
                vcall(id, EntitySlot::Update, 100, 0, 0, sp());
                elapsed += 100;
            }
            std::printf("refilled after %d cue=%u\n", elapsed, x.pulseTimer.flags & 1);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << mode << r.err;
        const s32 delay = mode == 2 ? 500 : mode == 1 || mode == 3 ? 1500 : 1000;
        EXPECT_EQ(r.out, "ammo=0 charge=" + std::to_string(-delay) + " refilled after " +
                             std::to_string(expected) + " cue=1\n")
            << mode << r.err;
    }
}

TEST(WeaponType55, RechargeStandsStillWhileNotOwnedOrFull) {
    WeaponWorld w;
    const u32 id = tool(w);
    answers(id).capacity = 2;
    Weapon& x = ref<Weapon>(id);
    T(id).chargeTimer = 300;
    vcall(id, EntitySlot::Update, 100, 0, 0, sp());
    EXPECT_EQ(T(id).chargeTimer, 300);  // not owned
    x.completedFlag = 1;
    x.ammo = 2;
    vcall(id, EntitySlot::Update, 100, 0, 0, sp());
    EXPECT_EQ(T(id).chargeTimer, 300);  // full
    x.ammo = 1;
    vcall(id, EntitySlot::Update, 100, 0, 0, sp());
    EXPECT_EQ(T(id).chargeTimer, 400);
    EXPECT_EQ(T(id).modeTime, 300);
}

TEST(WeaponType55, TriggerStartsTheFiringClipAndItsEventFires) {
    WeaponWorld w;
    const u32 id = tool(w, 55);
    Weapon& x = ref<Weapon>(id);
    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 2u);
    x.ammo = 2;
    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 0u);
    EXPECT_EQ(T(id).mode, 1);
    EXPECT_EQ(x.ammo, 2);  // the shot leaves at the clip's event
    cu::LocalText other(u"step", sp()), fire(u"fire", sp());
    f_001fb188(id, other.addr(), 0, 0, sp());
    EXPECT_EQ(x.ammo, 2);
    EXPECT_EQ(T(id).mode, 1);
    // Reached through the listener interface.
    f_001fb180(id + offsetof(Entity, pointEventVtable), fire.addr(), 0, 0, sp());
    EXPECT_EQ(x.ammo, 1);
    EXPECT_EQ(T(id).mode, 0);
    f_001fb188(id, fire.addr(), 0, 0, sp());
    EXPECT_EQ(x.ammo, 1);  // no firing clip runs
    T(id).mode = 1;
    T(id).modeTime = 40;
    EXPECT_EQ(ask(id, WeaponSlot::InterruptAction), 1u);
    EXPECT_EQ(T(id).mode, 0);
    EXPECT_EQ(T(id).modeTime, 0);
}

TEST(WeaponType55, StoredAmmunitionCapacityAndFillLevel) {
    WeaponWorld w;
    const u32 id = tool(w);
    for (u32 i = 0; i < 3; i++) tune(82 + i, 1), tune(85 + i, 1);
    ref<Weapon>(id).levels[6] = 2;
    EXPECT_EQ(lo32(f_001fb0a0(id, 0, 0, 0, sp())), 3u);
    answers(id).capacity = 3;
    f_001fb00c(id, 5, 0, 0, sp());
    EXPECT_EQ(ref<Weapon>(id).ammo, 3);
    f_001fb00c(id, 2, 0, 0, sp());
    EXPECT_EQ(ref<Weapon>(id).ammo, 2);
    ref<Weapon>(id).ammo = 0;
    vcall(id, WeaponUse::FillSecond, 0, 0, 0, sp());
    EXPECT_EQ(ref<Weapon>(id).ammo, 3);
    default_rates();
    answers(id).capacity = 2;
    ref<Weapon>(id).ammo = 0;
    T(id).chargeTimer = 5000;
    EXPECT_FLOAT_EQ(fill(id), 0.25f);
    T(id).chargeTimer = -200;  // during the delay only the rounds count
    ref<Weapon>(id).ammo = 1;
    EXPECT_FLOAT_EQ(fill(id), 0.5f);
    answers(id).capacity = 0;
    EXPECT_EQ(fill(id), 0.0f);
}

TEST(WeaponType55, StatTextsAndSmallAnswers) {
    WeaponWorld w;
    const u32 id = tool(w);
    tune_f(76, 8000.0f);
    tune_f(79, 2000.0f);
    ref<Weapon>(id).levels[5] = 2;
    WString five{}, six{}, two{};
    f_001fba48(gaddr(&five), id, 5, 0, sp());
    EXPECT_EQ(text_of(five), "12000.00");
    f_001fba48(gaddr(&six), id, 6, 0, sp());
    f_001f0e7c(gaddr(&two), id, 2, 0, sp());
    EXPECT_EQ(text_of(six), text_of(two));
    for (WString* s : {&five, &six, &two}) cu::wstr_free(*s, sp());
    EXPECT_EQ(ask(id, WeaponSlot::UpgradesComplete) & 0xFF, 0u);
    ref<Weapon>(id).levels[5] = 3;
    ref<Weapon>(id).levels[6] = 3;
    EXPECT_EQ(ask(id, WeaponSlot::UpgradesComplete) & 0xFF, 1u);
    EXPECT_EQ(ask(id, WeaponSlot::CanReload) & 0xFF, 0u);
    EXPECT_EQ(ask(id, WeaponSlot::IsAltMode) & 0xFF, 0u);
}

// The reset builds the indicator below the weapon model (in a child: the registry is asked for
// its image), hidden and alpha-added; shown by the player, its alpha follows the smoothed show
// value, and its colour tells loaded from empty.
TEST(WeaponType55Indicator, ShownByThePlayerAndColouredByTheAmmunition) {
    const auto r = cvtest::run_in_child([] {
        static WeaponWorld w;
        static u32 id = tool(w);
        tune(638, 0xFF00FFFFu);
        tune(635, 0xFFFF0000u);
        tune_f(63, 0.125f);
        vcall(id, EntitySlot::Build, 0, 0, 0, sp());
        const u32 mesh = T(id).indicator;
        const u32 holder = ref<Entity>(id).model.ptr.obj;
        const u32 app = mesh ? lo32(f_00365b30(mesh, 0, 0, 0, sp())) : 0;
        const u32 mode = app ? ref<AppearanceBase>(app).compositing_mode : 0;
        std::printf("made=%d below=%d rendered=%u blend=%d scale=%g\n", mesh != 0,
                    mesh && ref<Node>(mesh).parent == ref<SceneHolder>(holder).node,
                    mesh ? ref<Node>(mesh).rendering_enabled : 9,
                    mode ? ref<CompositingMode>(mode).blending : 0,
                    mesh ? double(ref<Node>(mesh).base.scale[0]) : 0.0);
        static float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        f_001fb120(id, gaddr(matrix), 1, 0, sp());
        for (int i = 0; i < 20; i++) vcall(id, EntitySlot::Update, 30, 0, 0, sp());
        std::printf("shown=%u alpha>0=%d red=%g\n", ref<Node>(mesh).rendering_enabled,
                    ref<Node>(mesh).alpha_factor > 0, double(ref<Mesh>(mesh).colour[0]));
        ref<Weapon>(id).ammo = 1;
        f_001fb120(id, gaddr(matrix), 0, 0, sp());
        for (int i = 0; i < 40; i++) vcall(id, EntitySlot::Update, 30, 0, 0, sp());
        std::printf("shown=%u red=%g\n", ref<Node>(mesh).rendering_enabled,
                    double(ref<Mesh>(mesh).colour[0]));
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "made=1 below=1 rendered=0 blend=65 scale=0.125\nshown=1 alpha>0=1 red=1\nshown=0 red=0\n")
        << r.err;
}

}  // namespace
