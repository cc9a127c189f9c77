// The weapon base: construction, the class test, ammunition (set, low test, reload from the
// player's stock, one shot consumed), the cue timer and its pulse, the clip override and the
// reset that keeps the weapon out of every collision.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/camera/utility_support.h"
#include "game/player/weapons/weapon_support.h"
#include "game/player/weapons/weapon_type51.h"
#include "game/player/weapons/weapon_type52.h"
#include "game/player/weapons/weapon_type53.h"
#include "game/player/weapons/weapon_type54.h"
#include "game/player/weapons/weapon_type55.h"
#include "game/scene/scene_types.h"
#include "weapon_fixture.h"

using namespace wtest;

namespace {

u32 weapon(WeaponWorld& w, u32 type = 53) { return w.weapon(f_001eece4, type, sizeof(Weapon)); }
Weapon& W(u32 w) { return ref<Weapon>(w); }
u32 ask(u32 w, u32 slot, u32 a = 0) { return lo32(vcall(w, slot, a, 0, 0, sp())); }
u32& tuning_word(u32 n) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * n); }

TEST(WeaponBase, NewWeaponIsEmptyCollidesWithNothingAndAnswersItsClassIds) {
    WeaponWorld w;
    const u32 id = weapon(w);
    const Weapon& x = W(id);
    EXPECT_EQ(x.completedFlag, 0);
    EXPECT_EQ(x.beamShownFlag, 0);
    EXPECT_EQ(x.ammo, 0);
    EXPECT_EQ(x.pulseTimer.flags, 0u);
    EXPECT_EQ(x.animNode, 0u);
    for (u32 i = 0; i < WEAPON_EMITTERS; i++) EXPECT_EQ(x.emitterNodes[i] | x.emitterFlags[i], 0u);
    for (s32 level : x.levels) EXPECT_EQ(level, 0);
    EXPECT_EQ(x.base.flags & (EF_NO_BODY | EF_NO_UPDATE), EF_NO_BODY | EF_NO_UPDATE);
    EXPECT_EQ(x.base.typeId, 53u);
    for (auto [id_asked, expected] :
         {std::pair{WEAPON_CLASS_ID, 1u}, {ENTITY_CLASS_ID, 1u}, {WEAPON_CLASS_ID + 1, 0u}, {882001u, 0u}})
        EXPECT_EQ(ask(id, EntitySlot::IsA, id_asked) & 0xFF, expected) << id_asked;

    ref<Entity>(id).collisionGroup = 5;
    ref<Entity>(id).collisionMask = 7;
    vcall(id, EntitySlot::Build, 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(id).collisionGroup, 0);
    EXPECT_EQ(ref<Entity>(id).collisionMask, 0);
}

TEST(WeaponBase, SetAmmoStopsAtTheCapacityAndTheSmallAnswersFollowIt) {
    WeaponWorld w;
    const u32 id = weapon(w);
    answers(id).capacity = 10;
    vcall(id, WeaponSlot::SetAmmo, 15, 0, 0, sp());
    EXPECT_EQ(W(id).ammo, 10);
    EXPECT_EQ(ask(id, WeaponSlot::GetAmmo), 10u);
    EXPECT_EQ(ask(id, WeaponSlot::HasAmmo) & 0xFF, 1u);
    EXPECT_EQ(ask(id, WeaponSlot::CanReload) & 0xFF, 0u);  // full
    vcall(id, WeaponSlot::SetAmmo, 0, 0, 0, sp());
    EXPECT_EQ(ask(id, WeaponSlot::HasAmmo) & 0xFF, 0u);
    EXPECT_EQ(ask(id, WeaponSlot::CanReload) & 0xFF, 1u);
    // A count above 2^31 is still a count: the unsigned comparison keeps the capacity.
    vcall(id, WeaponSlot::SetAmmo, 0x80000005u, 0, 0, sp());
    EXPECT_EQ(W(id).ammo, 10);
}

TEST(WeaponBase, LowAmmunitionIsTheFilledPercentageAtMostTheThreshold) {
    struct Case {
        s32 ammo;
        u32 capacity;
        s32 threshold;
        u32 low;
    };
    for (const Case& c : {Case{0, 0, 0, 1}, Case{0, 0, -1, 0}, Case{3, 10, 30, 1}, Case{4, 10, 30, 0},
                          Case{10, 10, 100, 1}, Case{1, 3, 33, 1}, Case{1, 3, 32, 0}}) {
        WeaponWorld w;
        const u32 id = weapon(w);
        answers(id).capacity = c.capacity;
        W(id).ammo = c.ammo;
        tuning_word(637) = u32(c.threshold);
        EXPECT_EQ(ask(id, WeaponSlot::IsAmmoLow) & 0xFF, c.low)
            << c.ammo << "/" << c.capacity << " threshold " << c.threshold;
    }
}

TEST(WeaponBase, ReloadTakesWhatIsMissingUpToTheStock) {
    struct Case {
        s32 ammo, stock;
        s32 ammo_after, stock_after;
    };
    for (const Case& c : {Case{5, 2, 7, 0}, Case{5, 9, 10, 4}, Case{10, 9, 10, 9}, Case{3, 0, 3, 0}}) {
        WeaponWorld w;
        const u32 id = weapon(w);
        answers(id).capacity = 10;
        answers(id).ammoItem = 8;
        W(id).ammo = c.ammo;
        w.stock(8, c.stock);
        w.stock(9, 50);  // another item's stock is not touched
        f_001ee884(id, 0, 0, 0, sp());
        EXPECT_EQ(W(id).ammo, c.ammo_after) << c.ammo << " " << c.stock;
        EXPECT_EQ(w.stock(8), c.stock_after);
        EXPECT_EQ(w.stock(9), 50);
    }
}

TEST(WeaponBase, OnlyTheReloadClipEventReloads) {
    WeaponWorld w;
    const u32 id = weapon(w);
    answers(id).capacity = 10;
    w.stock(7, 20);
    // The event arrives through the listener interface at the weapon's third table pointer.
    const u32 listener = id + offsetof(Entity, pointEventVtable);
    cu::LocalText other(u"reloaded", sp());
    vcall(listener, 0, other.addr(), 0, 0, sp());
    EXPECT_EQ(W(id).ammo, 0);
    cu::LocalText reload(u"reload", sp());
    vcall(listener, 0, reload.addr(), 0, 0, sp());
    EXPECT_EQ(W(id).ammo, 10);
    EXPECT_EQ(w.stock(7), 10);
}

// Every weapon type numbers its shots from one counter of its own: a shot takes the counter's
// value and moves it on by one, up to the largest value, where it stays (shot after shot gets that
// number) rather than wrapping into the negative numbers.
TEST(WeaponBase, TheShotNumberCountsUpAndStopsAtItsLargestValue) {
    constexpr s32 top = 0x7FFFFFFF;
    const struct {
        s32 before, taken, after;
    } rows[] = {{0, 0, 1}, {41, 41, 42}, {top - 1, top - 1, top}, {top, top, top}};
    for (const auto& row : rows) {
        s32 counter = row.before;
        EXPECT_EQ(wpn::next_shot_number(counter), row.taken) << row.before;
        EXPECT_EQ(counter, row.after) << row.before;
    }
    s32 counter = top - 2;
    std::vector<s32> shots;
    for (int i = 0; i < 4; i++) shots.push_back(wpn::next_shot_number(counter));
    EXPECT_EQ(shots, (std::vector<s32>{top - 2, top - 1, top, top}));
}

TEST(WeaponBase, ConsumingAShotLowersTheCount) {
    WeaponWorld w;
    const u32 id = weapon(w);
    W(id).ammo = 2;
    f_001f055c(id, 0, 0, 0, sp());
    EXPECT_EQ(W(id).ammo, 1);
    f_001f055c(id, 0, 0, 0, sp());
    EXPECT_EQ(W(id).ammo, 0);
}

TEST(WeaponBase, CueRunsOnceAtATimeAndItsPulseReachesTheWeaponEveryFrame) {
    WeaponWorld w;
    const u32 id = weapon(w);
    f_001f06ec(id, 0, 0, 0, sp());
    EXPECT_EQ(W(id).pulseTimer.duration, 500);
    EXPECT_EQ(W(id).pulseTimer.curve, 18);
    EXPECT_EQ(W(id).pulseTimer.flags, TIMER_RUNNING);
    vcall(id, EntitySlot::Update, 100, 0, 0, sp());
    // A cue while the timer runs neither restarts it nor shortens it.
    f_001f05e0(id, 0, 0, 0, sp());
    f_001ee7a8(id, 0, 0, 0, sp());
    EXPECT_EQ(W(id).pulseTimer.duration, 500);
    EXPECT_EQ(W(id).pulseTimer.elapsed, 100);
    vcall(id, EntitySlot::Update, 450, 0, 0, sp());
    EXPECT_EQ(W(id).pulseTimer.flags & TIMER_RUNNING, 0u);
    vcall(id, EntitySlot::Update, 50, 0, 0, sp());  // stopped: no more pulses
    const HookLog& log = answers(id).log;
    EXPECT_EQ(log.count(WeaponSlot::ApplyPulse), 2u);
    EXPECT_EQ(log.count(WeaponSlot::OnFrame), 3u);
    EXPECT_EQ(log.last(WeaponSlot::OnFrame)->at(0), 50u);
    // The first pulse is the eased value at 100 of 500.
    TimeCounter at100{100, 500, TIMER_RUNNING, 18};
    const u32 pulse = log.calls[0].first == WeaponSlot::ApplyPulse ? log.calls[0].second[0] : 0;
    EXPECT_EQ(pulse, lo32(f_00055744(gaddr(&at100), 0, 0, 0, sp())));
    // Once stopped, a short cue starts it again.
    f_001ee7a8(id, 0, 0, 0, sp());
    EXPECT_EQ(W(id).pulseTimer.duration, 250);
}

TEST(WeaponBase, OverrideClipDropsTheNextRequestOnce) {
    WeaponWorld w;
    const u32 id = weapon(w);
    cu::LocalText clip(u"fire", sp());
    f_001ef9b0(id, clip.s.begin, 0, 0, sp());
    EXPECT_TRUE(ref<Entity>(id).flags & EF_RESTART_CLIP);
    vcall(id, EntitySlot::PlayClip, clip.s.begin, 0, 0, sp());
    EXPECT_FALSE(ref<Entity>(id).flags & EF_RESTART_CLIP);
}

// The weapon may act unless its player is in state 5 or has just come from it.
TEST(WeaponBase, MayActAsksWhetherThePlayerIsBusy) {
    WeaponWorld w;
    const u32 id = weapon(w);
    const struct {
        s32 state;
        u8 came;
        u32 may;
    } rows[] = {{0, 0, 1}, {5, 0, 0}, {0, 1, 0}, {6, 0, 1}};
    for (const auto& row : rows) {
        w.p().state = row.state;
        w.p().cameFromState5 = row.came;
        EXPECT_EQ(lo32(f_001ee868(id, 0, 0, 0, sp())) & 0xFF, row.may) << row.state << " " << int(row.came);
    }
}

// The player asks the weapon in hand for the clip of its state through the entity's clip slot.
// Each armed type answers there with a name per kind it has a clip of (firing its own, apart from
// standing and aiming); the base and the tool name no clip there, so the player plays no
// weapon clip with them.
TEST(WeaponBase, TheArmedTypesNameThePlayersClipsInTheEntitysClipSlot) {
    WeaponWorld w;
    const struct {
        u32 type;
        u32 id;
        std::vector<u32> none;  // kinds without a clip
    } rows[] = {
        {51, w.weapon(f_001f5e68, 51, sizeof(WeaponType51)), {7, 8, 9, 17}},
        {52, w.weapon(f_001f822c, 52, sizeof(WeaponType52)), {9, 17}},
        {53, w.weapon(f_001f1d40, 53, sizeof(WeaponType53)), {9, 17}},
        {54, w.weapon(f_001f359c, 54, sizeof(WeaponType54)), {7, 8, 9, 17}},
    };
    const auto text = [](u32 name) {
        std::u16string t;
        for (const char16_t* c = ptr<char16_t>(name); *c; c++) t += *c;
        return t;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        for (u32 kind : row.none) EXPECT_EQ(ask(row.id, EntitySlot::ClipForEvent, kind), 0u) << kind;
        for (u32 kind : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 10u, 13u, 14u, 16u})
            EXPECT_NE(ask(row.id, EntitySlot::ClipForEvent, kind), 0u) << kind;
        const std::u16string fire = text(ask(row.id, EntitySlot::ClipForEvent, 5));
        EXPECT_NE(fire, text(ask(row.id, EntitySlot::ClipForEvent, 0)));
        EXPECT_NE(fire, text(ask(row.id, EntitySlot::ClipForEvent, 1)));
    }
    const u32 empty[] = {weapon(w), w.weapon(f_001fb280, 56, sizeof(WeaponType55))};
    for (u32 id : empty)
        for (u32 kind : {0u, 5u, 13u}) EXPECT_EQ(ask(id, EntitySlot::ClipForEvent, kind), 0u) << kind;
}

// Raising and lowering a weapon shows or hides its aiming beams: the thrown-object type shows
// them as it is raised and the type-54 weapon hides them then, and both and the type-53 weapon
// hide them as they are lowered. Each starts from the other state.
TEST(WeaponBase, RaisingAndLoweringShowsOrHidesTheAimingBeams) {
    WeaponWorld w;
    const struct {
        u32 type;
        fn_t construct;
        u32 size;
        u32 action;
        bool shown;
    } rows[] = {
        {52, f_001f822c, sizeof(WeaponType52), WeaponSlot::Raise, true},
        {52, f_001f822c, sizeof(WeaponType52), WeaponSlot::Lower, false},
        {53, f_001f1d40, sizeof(WeaponType53), WeaponSlot::Lower, false},
        {54, f_001f359c, sizeof(WeaponType54), WeaponSlot::Raise, false},
        {54, f_001f359c, sizeof(WeaponType54), WeaponSlot::Lower, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + (row.action == WeaponSlot::Raise ? " raise" : " lower"));
        const u32 id = w.weapon(row.construct, row.type, row.size);
        record_clips(w, id);
        const u32 beams = group_at(0, 0, 0);
        const u32 own = std::exchange(W(id).beamMesh, beams);
        f_003674c0(beams, row.shown ? 0 : 1, 0, 0, sp());
        vcall(id, row.action, 0, 0, 0, sp());
        EXPECT_EQ(ref<Node>(beams).rendering_enabled != 0, row.shown);
        W(id).beamMesh = own;
        scene::release(beams, sp());
    }
}

// The weapons with a model of their own (the thrown object, the beam) destroy its scene holder
// with them, through the destructor and through its entry from the second base: the model's node
// loses the holder's reference.
TEST(WeaponBase, TheWeaponsWithAModelOfTheirOwnDestroyItsHolderWithThem) {
    WeaponWorld w;
    const struct {
        u32 type;
        fn_t construct;
        u32 size, holder;
        fn_t destroy, from_second_base;
    } rows[] = {
        {52, f_001f822c, sizeof(WeaponType52), offsetof(WeaponType52, object), f_001f85e4, f_001f85dc},
        {53, f_001f1d40, sizeof(WeaponType53), offsetof(WeaponType53, beamModel), f_001f1cf0, f_001f1ce8},
    };
    for (const auto& row : rows)
        for (bool second : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.type << (second ? " from the second base" : ""));
            const u32 id = gaddr(std::calloc(1, row.size));
            row.construct(id, w.world().addr(), row.type, 0, sp());
            const u32 node = ref<ModelHolder>(id + row.holder).node;
            ASSERT_NE(node, 0u);
            scene::add_ref(node, sp());
            const s32 before = ref<RefCountedWords>(node).count;
            second ? row.from_second_base(id + 4, 0, 0, 0, sp()) : row.destroy(id, 0, 0, 0, sp());
            EXPECT_EQ(ref<RefCountedWords>(node).count, before - 1);
            scene::release(node, sp());
            std::free(ptr<void>(id));
        }
}

}  // namespace
