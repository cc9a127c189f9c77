// The boss creature (type 24): a creature built for a staged fight of four phases, each deciding
// which of its twelve ragdoll parts have health, show their model node and take hits. This unit
// holds its object, construction and destruction, its fixed answers, the part queries and part
// switches its behaviour states use, its phases and their persistence, and the world-object
// commands of its level scripts.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "game/camera/animation/animation_types.h"
#include "game/camera/animation_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/creature_support.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/types/boss_layout.h"
#include "game/creatures/types_b/types_b_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/groups/group_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_layout.h"
#include "game/scene/scene_types.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace creature;

BossCreature& B(u32 c) { return ref<BossCreature>(c); }

// Tuning words.
constexpr u32 kTurnRate = 480, kArmourHealth = 482, kPhaseOneHealth = 484, kSideHealth = 486,
              kWeakPointHealth = 488;
// Library data.
constexpr float kTurnRateFactor = 0.001f, kAimConstant = 0.0f;
constexpr u32 kBossFlags = 0x800200;
constexpr s32 kInitialCameraMode = 2;
constexpr char16_t kVoices[8][16] = {u"heavy_v01", u"heavy_v02", u"heavy_v04", u"heavy_v08",
                                     u"heavy_v10", u"heavy_v20", u"heavy_v40", u"heavy_v80"};
constexpr char16_t kNames[7][24] = {u"heavy_idle",   u"heavy_walk",    u"heavy_run",  u"heavy_roar",
                                    u"heavy_attack", u"heavy_stagger", u"heavy_death"};
constexpr char16_t kRenameFrom[] = u"_intact", kRenameTo[] = u"heavy_broken";
// The gates of the fight: type-88 world objects whose model name marks them (their own test).
constexpr u32 kGateType = 88;
constexpr char16_t kSwitchNodeA[] = u"armour_glow_a", kSwitchNodeB[] = u"armour_glow_b";
constexpr u32 kBurstEffectType = 79;

bool alive(u32 self, u32 part, u32 sp) { return intact(self, part, sp); }
void set_active(u32 self, u32 part, bool on, u32 sp) { f_00179144(self, part, on ? 1 : 0, 0, sp); }
// Shows a part's model node (health untouched), or hides it and sets its health to the constant.
// A boss without a rig (its set-up has not run, or had no memory for it) has no part to show.
void show(u32 self, u32 part, bool on, u32 sp) {
    if (B(self).base.base.ragdoll) f_0017915c(self, part, on ? 1 : 0, 0, sp);
}
void set_health(u32 self, u32 part, float h, u32 sp) {
    const u32 rig = B(self).base.base.ragdoll;
    if (!rig || part >= ref<RagdollRig>(rig).partCount) return;
    ragdoll::part_at(ref<RagdollRig>(rig), part).weight = h;
    (void)sp;
}
u32 holder(u32 self) { return B(self).base.base.model.ptr.obj; }
u32 find_node(u32 self, const char16_t* name, u32 sp) {
    const u32 h = holder(self);
    if (!h) return 0;
    cu::LocalText n(name, sp);
    return lo32(f_0005984c(h, n.addr(), 1, 0, sp));
}
// The node's enable flag of its rendering.
void set_enabled(u32 node, bool on, u32 sp) { f_003674c0(node, on ? 1 : 0, 0, 0, sp); }

// Finds `needle` in `text` (units): the index of the first occurrence or -1.
s32 find_text(const WString& text, const char16_t* needle) {
    const u32 n = (text.end - text.begin) / 2;
    u32 m = 0;
    while (needle[m]) m++;
    if (m == 0) return 0;
    for (u32 i = 0; i + m <= n; i++) {
        u32 k = 0;
        while (k < m && ref<u16>(text.begin + 2 * (i + k)) == needle[k]) k++;
        if (k == m) return s32(i);
    }
    return -1;
}

bool gate_model(u32 e, u32 sp) { return yes(f_001c58d0(e, 0, 0, 0, sp)); }
s32 gate_state(u32 e) { return ref<GroupChainTrigger>(e).state; }

}  // namespace

// The class's table: the creature base's operations where the class has none of its own.
GUEST_TABLE(vt_BossCreature, f_00162800, f_001628b4, f_00137b98, f_00161840, f_00137b98, f_0016e488,
            f_00137b98, f_00137b98, f_001617c4, f_00161814, f_00137b98, f_0016181c, f_00137bd0, f_00137bd0,
            f_0016c6d0, f_0016c6d0, f_00137b98, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016187c, f_00179154,
            f_00137b98, f_00137b98, f_00164724, f_001664ec, f_00137b98, f_0017fc70, f_00161884, f_00161838,
            f_0016c6d0, f_00137bcc, f_0017dfdc, f_00165b7c, f_00137bcc, f_00137bcc, f_001617cc, f_001617f0,
            f_00137bcc, f_0016d158, f_0016d100, f_0016d0a8, f_0016cfb8, f_00137b98, f_00137b98, f_0016d398,
            f_0016cff0, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00163420, f_001634c4, f_00163568,
            f_0016360c, f_0017ee9c, f_0017bf90, f_0016196c, f_001791a8, f_00137b98, f_0016c9b8, f_0016c6d0,
            f_00137b98, f_00137b98, f_0016da18, f_0016da18, f_00137bcc, f_0016d46c, f_0016e488, f_00137b98,
            f_00137b98, f_0016c8e8, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0,
            f_0016d068, f_0016d028, f_0016c6d0, f_0016c6d0, f_00137bcc, f_00137b98, f_0016c6d0, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00164000, f_0016c6d0, f_00161824, f_00161828, f_00161968, f_00161f50,
            f_0016188c, f_00161894, f_0016189c, f_001618ac, f_00162340, f_001618a4, f_001618c0, f_00137b98,
            f_00161958, f_00161960, f_001618c8, f_00137b98, f_00137b98, f_00137b98, f_0016337c, f_001636b0,
            f_00163754, f_001618d0, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_001618d8, f_001618e8,
            f_001618f8, f_00161908, f_00161918, f_00161928, f_00161938, f_00161948, f_00161838);
GUEST_TABLE(vt_BossCreatureMotionState, f_001627f8, f_001628ac, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_BossCreaturePointEvents, f_00137bcc);
GUEST_TABLE(vt_BossCreatureIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
static_assert(sizeof(vt_BossCreature) / 4 == CreatureSlot::Count);

namespace {
void install(u32 c) {
    ent::install_tables(c, vt_BossCreature, vt_BossCreatureMotionState, vt_BossCreaturePointEvents,
                        vt_BossCreatureIntervalEvents);
}
}  // namespace

// ---- construction and destruction ----

GUEST_FN(f_00162344) {
    const u32 self = r0;
    f_0016ccd4(self, r1, r2, r3, sp);
    install(self);
    BossCreature& b = B(self);
    b.awake = 0;
    b.headNode = b.headNodeMirror = b.viewNodeA = b.viewNodeB = 0;
    b.phase = 1;
    b.mirrorTurn = 0;
    f_00058070(self + offsetof(BossCreature, turnTrack), 0, 0, 0, sp);
    std::memset(B(self).flashTrack, 0, sizeof B(self).flashTrack);
    f_00063b98(self + offsetof(BossCreature, animA), 0, 0, 0, sp);
    f_00063b98(self + offsetof(BossCreature, animB), 0, 0, 0, sp);
    f_00064010(self + offsetof(BossCreature, trackA), 0, 0, 0, sp);
    f_00064010(self + offsetof(BossCreature, trackB), 0, 0, 0, sp);
    f_000599d4(self + offsetof(BossCreature, extraModel), 0, 0, 0, sp);
    BossCreature& k = B(self);
    k.extraNode = 0;
    k.mountNode = k.mountGroup = 0;
    k.cameraMode = kInitialCameraMode;
    k.cameraAlt = 0;
    for (float& f : k.aimPoint) f = kAimConstant;
    k.aimZone = -1;
    k.sweepHits[0] = k.sweepHits[1] = k.sweepHits[2] = 0;
    k.attackKind = 0;
    f_00178014(self, kBossFlags, 1, 0, sp);
    // The turn rate of the head track.
    ref<float>(self + offsetof(BossCreature, turnTrack) + 12) = tuning_float(kTurnRate, sp) * kTurnRateFactor;
    return ret(self);
}

GUEST_FN(f_00162800) {
    const u32 self = r0;
    install(self);
    BossCreature& b = B(self);
    if (b.extraNode) f_000590c4(b.extraNode, 0, 0, 0, sp);
    for (u32 e = b.sweepHits[0]; e && e < b.sweepHits[1]; e += kSweepEntryBytes)
        shared_release(ref<SharedPtr>(e), sp);
    if (b.sweepHits[0]) cu::global_delete(b.sweepHits[0], sp);
    B(self).sweepHits[0] = B(self).sweepHits[1] = B(self).sweepHits[2] = 0;
    f_0005e7dc(self + offsetof(BossCreature, extraModel), 0, 0, 0, sp);
    f_0006431c(self + offsetof(BossCreature, trackB), 0, 0, 0, sp);
    f_0006431c(self + offsetof(BossCreature, trackA), 0, 0, 0, sp);
    f_00063c04(self + offsetof(BossCreature, animB), 0, 0, 0, sp);
    f_00063c04(self + offsetof(BossCreature, animA), 0, 0, 0, sp);
    f_000580a4(self + offsetof(BossCreature, turnTrack), 0, 0, 0, sp);
    return f_0016cec8(self, 0, 0, 0, sp);
}
GUEST_FN(f_001628b4) { return ent::destroy_and_free(f_00162800, r0, sp); }
GUEST_FN(f_001627f8) { return f_00162800(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001628ac) { return f_001628b4(r0 - 4, 0, 0, 0, sp); }

// ---- fixed answers ----

GUEST_FN(f_00161840) {
    return ret(r1 == BOSS_CLASS_ID || r1 == CREATURE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}
GUEST_FN(f_001617c4) { return ret(1); }
GUEST_FN(f_0016187c) { return ret(1); }
GUEST_FN(f_00161814) { return ret(0); }
GUEST_FN(f_0016181c) { return ret(0); }
GUEST_FN(f_00161838) { return ret(0); }
GUEST_FN(f_0016188c) { return ret(0); }
GUEST_FN(f_0016189c) { return ret(0); }
GUEST_FN(f_001618a4) { return ret(0); }
GUEST_FN(f_001618c0) { return ret(0); }
GUEST_FN(f_001618c8) { return ret(0); }
GUEST_FN(f_001618d0) { return ret(0); }
GUEST_FN(f_00161884) { return ret(u32(-1)); }
GUEST_FN(f_00161958) { return ret(u32(-1)); }
GUEST_FN(f_00161960) { return ret(u32(-1)); }
GUEST_FN(f_00161894) { return ret(12); }
GUEST_FN(f_00161824) { return ret(r0); }
GUEST_FN(f_00161828) { return ret(r0); }
GUEST_FN(f_00161968) { return ret(r0); }
GUEST_FN(f_001618d8) { return ret(gaddr(kVoices[0])); }
GUEST_FN(f_001618e8) { return ret(gaddr(kVoices[1])); }
GUEST_FN(f_001618f8) { return ret(gaddr(kVoices[2])); }
GUEST_FN(f_00161908) { return ret(gaddr(kVoices[3])); }
GUEST_FN(f_00161918) { return ret(gaddr(kVoices[4])); }
GUEST_FN(f_00161928) { return ret(gaddr(kVoices[5])); }
GUEST_FN(f_00161938) { return ret(gaddr(kVoices[6])); }
GUEST_FN(f_00161948) { return ret(gaddr(kVoices[7])); }
GUEST_FN(f_001618ac) { return ret(B(r0).phase == 3 ? 1 : 0); }
// Whether a equals the creature's own answer for (a, b): the root part, or the part count.
GUEST_FN(f_001617cc) {
    return ret(s32(r1) == s32(lo32(vcall(r0, CreatureSlot::RootPartIndex, r1, r2, 0, sp))) ? 1 : 0);
}
GUEST_FN(f_001617f0) {
    return ret(s32(r1) == s32(lo32(vcall(r0, CreatureSlot::PartCount, r1, r2, 0, sp))) ? 1 : 0);
}
GUEST_FN(f_0016196c) {
    std::memcpy(ptr<void>(r1), B(r0).aimPoint, 16);
    return ret(r1);
}
GUEST_FN(f_00162340) { return f_0016d9a0(r0, 0, 0, 0, sp); }
GUEST_FN(f_0016337c) { return name_out(r0, kNames[0], sp); }
GUEST_FN(f_00163420) { return name_out(r0, kNames[1], sp); }
GUEST_FN(f_001634c4) { return name_out(r0, kNames[2], sp); }
GUEST_FN(f_00163568) { return name_out(r0, kNames[3], sp); }
GUEST_FN(f_0016360c) { return name_out(r0, kNames[4], sp); }
GUEST_FN(f_001636b0) { return name_out(r0, kNames[5], sp); }
GUEST_FN(f_00163754) { return name_out(r0, kNames[6], sp); }

// Substring search (string, UTF-16 text) -> index of the first occurrence or -1.
GUEST_FN(f_00162450) { return ret(u32(find_text(ref<WString>(r0), ptr<char16_t>(r1)))); }
// Rename (string): a name holding the first text is replaced as a whole by the second.
GUEST_FN(f_00163d44) {
    if (s32(lo32(f_00162450(r0, gaddr(kRenameFrom), 0, 0, sp))) < 0) return ret(r0);
    cu::LocalText to(kRenameTo, sp);
    cu::wstr_assign(ref<WString>(r0), to.addr(), sp);
    return ret(r0);
}

// ---- part queries ----

GUEST_FN(f_00161984) {
    for (u32 p = 1; p <= 4; p++)
        if (alive(r0, p, sp)) return ret(0);
    return ret(1);
}
GUEST_FN(f_00161a08) { return ret(!alive(r0, 6, sp) && !alive(r0, 7, sp) ? 1 : 0); }
GUEST_FN(f_00161a54) { return ret(!alive(r0, 6, sp) || !alive(r0, 7, sp) ? 1 : 0); }

// ---- part switches ----

GUEST_FN(f_00161fac) {
    for (u32 p : {8u, 9u})
        if (alive(r0, p, sp)) set_active(r0, p, r1 != 0, sp);
    return ret(r0);
}
GUEST_FN(f_00162070) {
    for (u32 p : {6u, 7u})
        if (alive(r0, p, sp)) set_active(r0, p, r1 != 0, sp);
    return ret(r0);
}
GUEST_FN(f_001620e8) {
    for (u32 p = 1; p <= 4; p++)
        if (alive(r0, p, sp)) set_active(r0, p, r1 != 0, sp);
    return ret(r0);
}
GUEST_FN(f_001620dc) {
    set_active(r0, 5, r1 != 0, sp);
    return ret(r0);
}
GUEST_FN(f_00162018) {
    const float h = tuning_float(kWeakPointHealth, sp);
    set_health(r0, 8, h, sp);
    set_health(r0, 9, h, sp);
    return f_00161fac(r0, 1, 0, 0, sp);
}
GUEST_FN(f_00162268) {
    const float h = tuning_float(kArmourHealth, sp);
    for (u32 p = 1; p <= 4; p++) {
        show(r0, p, true, sp);
        set_health(r0, p, h, sp);
    }
    return ret(r0);
}
GUEST_FN(f_001621b4) {
    const float h = tuning_float(kSideHealth, sp);
    for (u32 p : {6u, 7u}) {
        show(r0, p, r1 != 0, sp);
        if (r1) set_health(r0, p, h, sp);
    }
    return ret(r0);
}
GUEST_FN(f_001637f8) {
    for (const char16_t* name : {kSwitchNodeA, kSwitchNodeB})
        if (const u32 node = find_node(r0, name, sp)) set_enabled(node, r1 != 0, sp);
    return ret(r0);
}

// ---- world-object commands ----

// Some entity of the world is an opened gate of the fight.
GUEST_FN(f_00162aac) {
    const u32 world = B(r0).base.base.world;
    if (!world) return ret(0);
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
        const u32 e = cu::slot_at(all, i).ptr.obj;
        if (!e || ref<Entity>(e).typeId != kGateType) continue;
        if (gate_model(e, sp) && gate_state(e) == CHAIN_RUNNING) return ret(1);
    }
    return ret(0);
}
// Opens the first closed gate of the fight.
GUEST_FN(f_00162b4c) {
    const u32 world = B(r0).base.base.world;
    if (!world) return ret(r0);
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
        const u32 e = cu::slot_at(all, i).ptr.obj;
        if (!e || !ask(e, EntitySlot::IsA, GROUP_CHAIN_CLASS_ID, sp)) continue;
        if (!gate_model(e, sp) || gate_state(e) != CHAIN_ARMED) continue;
        f_001c612c(e, 1, 0, 0, sp);
        break;
    }
    return ret(r0);
}
// Two bursts at the glowing nodes, which then go dark.
GUEST_FN(f_00163af8) {
    const u32 self = r0;
    for (const char16_t* name : {kSwitchNodeA, kSwitchNodeB}) {
        const u32 node = find_node(self, name, sp);
        if (!node) continue;
        GuestTransform t{};
        f_00230d88(gaddr(&t), node, 0, 0, sp);
        GuestVector axis{};
        f_0017ea40(gaddr(&axis), self, 0, 0, sp);
        SharedSlot effect{};
        f_002262cc(gaddr(&effect), B(self).base.base.world, kBurstEffectType, gaddr(&t) + 48,
                   StackArgs(sp, {gaddr(&axis)}).sp);
        f_00065634(gaddr(&effect), 0, 0, 0, sp);
    }
    return f_001637f8(self, 0, 0, 0, sp);
}

// ---- phases and persistence ----

namespace {

// Keys of the boss's persistent record, and the event that wakes it.
constexpr char16_t kPhaseKey[] = u"boss_phase", kAwakeKey[] = u"boss_awake";
constexpr char16_t kAwakeningEvent[] = u"boss_awaken";
constexpr s32 kLowestPhase = 0, kHighestPhase = 4;

// The record of the boss in the save, made on demand, or an invalid cursor without a save slot.
DocCursor record_of(u32 self, bool create, u32 sp) {
    DocCursor c{0, -1, -1, 0};
    const u32 world = B(self).base.base.world;
    if (!world || !ref<GameWorld>(world).saveSlot.ptr.obj) return c;
    f_0017fbdc(gaddr(&c), self, create ? 1 : 0, 0, sp);
    return c;
}
// The game is saved through the application's game object (nothing without one).
void save_game(u32 sp) {
    if (const u32 game = lo32(f_00179250(0, 0, 0, 0, sp))) f_000b36d0(game, 0, 0, 0, sp);
}
void weak_points_and_core(u32 self, s32 phase, u32 sp) {
    f_00161fac(self, phase == 3 ? 1 : 0, 0, 0, sp);
    if (alive(self, 10, sp)) set_active(self, 10, phase == 4, sp);
}

}  // namespace

// SetPhase (boss, phase): stored and saved at once; the parts of the phase are applied by its
// states, not here.
GUEST_FN(f_00163e6c) {
    const u32 self = r0;
    const s32 p = s32(r1);
    if (p == B(self).phase) return ret(self);
    B(self).phase = p;
    const DocCursor record = record_of(self, true, sp);
    if (ps::valid(record)) ps::write_int(record, kPhaseKey, p, sp);
    save_game(sp);
    weak_points_and_core(self, p, sp);
    return ret(self);
}

// ApplyPhase (boss): the parts of the phase, then the phase's root state.
GUEST_FN(f_001639b8) {
    const u32 self = r0;
    const s32 phase = B(self).phase;
    f_00162268(self, 0, 0, 0, sp);
    if (phase == 1 || phase < 0) {
        show(self, 5, true, sp);
        set_health(self, 5, tuning_float(kPhaseOneHealth, sp), sp);
    } else {
        show(self, 5, false, sp);
    }
    f_001637f8(self, phase <= 3 ? 1 : 0, 0, 0, sp);
    f_001621b4(self, phase <= 2 ? 1 : 0, 0, 0, sp);
    weak_points_and_core(self, phase, sp);
    f_0016c940(self, 0, 0, 0, sp);
    const u32 state = state_block(sp);
    if (state) f_00140994(state, B(self).base.behaviour, u32(phase), 0, sp);
    push_state(self, state, sp);
    return ret(self);
}

// Restore (boss): the entity's restore, then the awake flag and the phase of the save. A phase
// the save holds outside 0-4 is not taken.
GUEST_FN(f_001664ec) {
    const u32 self = r0;
    const u64 r = f_0017fcf8(self, r1, r2, r3, sp);
    const DocCursor record = record_of(self, false, sp);
    if (!ps::valid(record)) return r;
    if (ps::has_member(record, kAwakeKey, sp))
        B(self).awake = ps::read_bool(record, kAwakeKey, false, sp) ? 1 : 0;
    if (ps::has_member(record, kPhaseKey, sp)) {
        const s32 saved = ps::read_int(record, kPhaseKey, 0, sp);
        if (saved < kLowestPhase || saved > kHighestPhase) {
            std::fprintf(stderr, "[BOSS] restored_phase_out_of_range value=%d\n", saved);
        } else if (saved != B(self).phase) {
            B(self).phase = saved;
            f_001639b8(self, 0, 0, 0, sp);
        }
    }
    return r;
}

// Awaking (boss, event name): once, on its own event; stored and saved.
GUEST_FN(f_00164000) {
    const u32 self = r0;
    if (B(self).awake || !r1) return ret(self);
    cu::LocalText wanted(kAwakeningEvent, sp);
    if (!cu::wstr_equal(r1, wanted.addr(), sp)) return ret(self);
    B(self).awake = 1;
    const DocCursor record = record_of(self, true, sp);
    if (ps::valid(record)) ps::write_bool(record, kAwakeKey, 1, sp);
    save_game(sp);
    return ret(self);
}

// ---- camera commands and indicator nodes ----

GUEST_FN(f_00161dcc) {
    B(r0).cameraAlt = u8(r1);
    return f_00161c90(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00161dbc) {
    B(r0).cameraAlt = 0;
    return f_00161c90(r0, 1, 0, 0, sp);
}
GUEST_FN(f_00161db4) { return f_00161c90(r0, 2, 0, 0, sp); }
GUEST_FN(f_00161dac) { return f_00161c90(r0, 3, 0, 0, sp); }

namespace {
constexpr char16_t kIndicatorFormat[] = u"indicator_%d";
// The player's current weapon slot selects the indicator.
constexpr u32 kPlayerSelection = 744;
u32 indicator_node(u32 self, u32 k, u32 sp) {
    WString name{};
    cu::wstr_empty(name, sp);
    f_0009e314(gaddr(&name), gaddr(kIndicatorFormat), k, 0, sp);
    const u32 h = holder(self);
    const u32 node = h ? lo32(f_0005984c(h, gaddr(&name), 1, 0, sp)) : 0;
    cu::wstr_free(name, sp);
    return node;
}
}  // namespace

// Indicator nodes (boss, show): the node of the player's selection is shown, the others hidden;
// shown, they carry the player's variant image.
GUEST_FN(f_001641b4) {
    const u32 self = r0;
    const u32 target = lo32(f_00177ff8(self, 0, 0, 0, sp));
    const s32 s = target ? ref<s32>(target + kPlayerSelection) : -1;
    for (u32 k = 1; k <= 4; k++) {
        const u32 node = indicator_node(self, k, sp);
        if (!node) continue;
        if (!r1) {
            set_enabled(node, false, sp);
            continue;
        }
        set_enabled(node, s == s32(k) - 1, sp);
        // Each indicator shows the image of the player's current model variant.
        if (target) f_0005c0b0(target + u32(offsetof(Player, variantImage)), node, 0, 0, sp);
    }
    return ret(self);
}

namespace boss {
void follow_extra_clip(u32 self, u32 player, u32 prefix, u32 mode, u32 sp) {
    const u32 extra = B(self).extraNode;
    if (!extra) return;
    bool shown = false;
    if (player) {
        const u32 clip = player + offsetof(AnimationPlayer, currentClip);
        const WString& name = ref<WString>(clip);
        if (name.begin != name.end && s32(lo32(f_00162450(clip, prefix, 0, 0, sp))) == 0) {
            shown = true;
            set_enabled(extra, true, sp);
            if (const u32 second = B(self).extraModel.player.ptr.obj) {
                f_00054594(second, clip, mode, 0, sp);
                f_00053d3c(second, u32(s32(lo32(f_000518b4(player, 0, 0, 0, sp)))), mode, 0, sp);
            }
        }
    }
    if (!shown) set_enabled(extra, false, sp);
}
}  // namespace boss

// ---- the loader callback of the model registry ----

namespace {
// Moves a callable from `from` into the empty `to`; `from` is left empty.
void move_callable(CallbackHolder& to, CallbackHolder& from, u32 sp) {
    to.manager = from.manager;
    if (from.manager & CALLBACK_PLAIN) {
        for (int i = 0; i < 3; i++) to.storage[i] = from.storage[i];
    } else if (from.manager) {
        call_ind(callback_manager_fn(from), gaddr(from.storage), gaddr(to.storage), CallbackOp::Move, 0, sp);
    }
    from.manager = 0;
}
}  // namespace

// Move-assign (destination holder, source holder): the destination's callable goes, the
// source's moves in and the source is left empty. Answers the destination.
GUEST_FN(f_00161b68) {
    CallbackHolder& to = ref<CallbackHolder>(r0);
    CallbackHolder& from = ref<CallbackHolder>(r1);
    if (r0 == r1) return ret(r0);
    callback_destroy(to, sp);
    move_callable(to, from, sp);
    return ret(r0);
}

// Exchange (holder a, holder b) through a temporary.
GUEST_FN(f_00163258) {
    if (r0 == r1) return ret(r0);
    CallbackHolder tmp{};
    move_callable(tmp, ref<CallbackHolder>(r0), sp);
    move_callable(ref<CallbackHolder>(r0), ref<CallbackHolder>(r1), sp);
    move_callable(ref<CallbackHolder>(r1), tmp, sp);
    return ret(r0);
}

// Manager of the plain loader function (source storage, destination storage, operation): clone
// and move copy its five bytes; destroy has nothing to free.
GUEST_FN(f_00161c24) {
    if ((r2 == CallbackOp::Clone || r2 == CallbackOp::Move) && r1 && r0)
        std::memcpy(ptr<void>(r1), ptr<void>(r0), 5);
    return ret(0);
}

// Call (storage, a, b, c): the stored function with the arguments.
GUEST_FN(f_00161c4c) { return call_ind(ref<u32>(r0), r1, r2, r3, 0, sp); }

// ---- set-up ----

namespace {

// Library data of the set-up: the two models, the nodes and meshes it finds, the pieces mounted
// on the mount group, the initial turn target and phase, and the body's motion word.
constexpr char16_t kBossModel[] = u"heavy", kBossMotionNode[] = u"heavy_root", kExtraModel[] = u"heavy_extra";
constexpr char16_t kHeadNode[] = u"head", kHeadMirrorNode[] = u"head_mirror", kViewNodeA[] = u"view_a",
                   kViewNodeB[] = u"view_b", kFlashMesh[] = u"armour_flash", kMountNode[] = u"mount",
                   kMountGroup[] = u"mount_group", kMountMeshA[] = u"mount_piece_a",
                   kMountMeshB[] = u"mount_piece_b";
constexpr float kTurnTarget = 0.0f, kBodyLength = 15.0f, kBodyRadius = 5.0f, kBodyMass = 10.0f,
                kMotionFactor = 0.5f;
constexpr s32 kInitialPhase = 1, kFlashMs = 1500;
constexpr s32 kTranslation = 275, kOrientation = 268, kOrientationValue = 40;
constexpr s32 kMountMsA = 280, kMountMsB = 560, kTrackMsA = 560, kTrackMsB = 840;
constexpr float kMountOffset = 1.0f;
constexpr u32 kModelMode = 2;

u32 find_mesh(u32 self, const char16_t* name, u32 sp) {
    const u32 h = holder(self);
    if (!h) return 0;
    cu::LocalText n(name, sp);
    return lo32(f_00059bf4(h, n.addr(), 1, 0, sp));
}

}  // namespace

// Set-up (boss, placement): the entity's reset, the model with its named nodes, the mounted
// pieces and their followers, the second model, the body, the rig and its filter, the parts
// switched off, the indicators dark, then the initial phase applied.
GUEST_FN(f_00164724) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    // Our model registry keeps no exchangeable load callback (it loads through its own loader), so
    // the model loads directly; the callback holder's operations below stay for their callers.
    ctb::load_model(self, kBossModel, kBossMotionNode, sp);
    BossCreature& b = B(self);
    b.headNode = find_node(self, kHeadNode, sp);
    b.headNodeMirror = find_node(self, kHeadMirrorNode, sp);
    b.viewNodeA = find_node(self, kViewNodeA, sp);
    b.viewNodeB = find_node(self, kViewNodeB, sp);
    const u32 flash = find_mesh(self, kFlashMesh, sp);
    B(self).mountNode = find_node(self, kMountNode, sp);
    B(self).mountGroup = find_node(self, kMountGroup, sp);
    const u32 pieces[2] = {find_node(self, kMountMeshA, sp), find_node(self, kMountMeshB, sp)};
    ref<float>(self + offsetof(BossCreature, turnTrack) + 8) = kTurnTarget;
    B(self).mirrorTurn = 0;
    // The flash runs over the found mesh's first texture.
    if (!flash) {
        cu::LocalText name(kFlashMesh, sp);
        cu::report("boss_mesh_missing", name.addr());
    } else {
        const u32 appearance = lo32(f_00365b30(flash, 0, 0, 0, sp));
        const u32 texture = appearance ? lo32(f_00360810(appearance, 0, 0, 0, sp)) : 0;
        f_000651e8(self + offsetof(BossCreature, flashTrack), texture, 0, u32(kFlashMs), sp);
    }
    // The mount node and the pieces are moved by the followers below, not by the model's own
    // animation.
    for (const u32 n : {B(self).mountNode, pieces[0], pieces[1]})
        if (n) ref<Object3D>(n).animation_enabled = 0;
    // The pieces move under the mount group and follow it.
    const u32 group = B(self).mountGroup;
    const u32 h = holder(self);
    const u32 root = h ? ref<ModelHolder>(h).node : 0;
    if (group) {
        for (u32 p : pieces) {
            if (!p) continue;
            f_000590c4(p, 0, 0, 0, sp);
            f_0036280c(group, p, 0, 0, sp);
        }
        const float offsets[3] = {kMountOffset, 0.0f, 0.0f};
        const u32 anims[2] = {offsetof(BossCreature, animA), offsetof(BossCreature, animB)};
        const u32 tracks[2] = {offsetof(BossCreature, trackA), offsetof(BossCreature, trackB)};
        const s32 anim_ms[2] = {kMountMsA, kMountMsB}, track_ms[2] = {kTrackMsA, kTrackMsB};
        for (int k = 0; k < 2; k++) {
            if (!pieces[k]) continue;
            f_00063df4(self + anims[k], group, root, pieces[k],
                       StackArgs(sp, {u32(kTranslation), u32(anim_ms[k])}).sp);
            f_00063bbc(self + anims[k], gaddr(offsets), 0, 0, sp);
            f_00064398(self + tracks[k], group, root, pieces[k],
                       StackArgs(sp, {u32(kOrientation), u32(track_ms[k]), u32(kOrientationValue)}).sp);
        }
    }
    // The second model, under the model root, not drawn.
    {
        cu::LocalText name(kExtraModel, sp);
        f_0005f200(self + offsetof(BossCreature, extraModel), name.addr(), kModelMode, 0, sp);
    }
    B(self).extraNode = B(self).extraModel.node;
    if (B(self).extraNode && root) {
        f_0036280c(root, B(self).extraNode, 0, 0, sp);
        set_enabled(B(self).extraNode, false, sp);
    }
    // The body: a capsule of mass 10 that physics neither moves nor turns.
    ctb::capsule_body(self, kBodyLength, kBodyRadius, kBodyMass, kMotionFactor, sp);
    if (const u32 body = B(self).base.base.body.ptr.obj) boss::stop_turning(body);
    ctb::build_rig(self, sp);
    for (u32 p = 1; p <= 4; p++)
        if (alive(self, p, sp)) set_active(self, p, false, sp);
    for (u32 p = 5; p <= 9; p++) set_active(self, p, false, sp);
    for (u32 k = 1; k <= 4; k++)
        if (const u32 node = indicator_node(self, k, sp)) set_enabled(node, false, sp);
    B(self).awake = 0;
    B(self).phase = kInitialPhase;
    return f_001639b8(self, 0, 0, 0, sp);
}
