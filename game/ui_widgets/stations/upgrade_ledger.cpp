// The upgrade station's ledger: upgrade names map to stat kinds by keyword; a picked upgrade takes
// effect at once but stays pending until the visit commits it (points spent, names saved, the
// completion unlock checked) or cancels it (every pending effect taken back).
#include <cstdio>
#include <cstring>

#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/profile_layout.h"
#include "game/player/player_layout.h"
#include "game/ui_widgets/stations/upgrade_station_data.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"
#include "protos.h"

namespace us = upgrade_station;

namespace {

constexpr u32 kHealthStat = 9, kSecondStat = 10;
// The player levels the completion unlock asks for, besides five fully upgraded weapons.
constexpr u32 kCompleteHealthLevel = 4, kCompleteSecondLevel = 2;

UpgradeStation& S(u32 s) { return ref<UpgradeStation>(s); }

u32 player_of(u32 station, u32 sp) { return lo32(f_00177ff8(station, 0, 0, 0, sp)); }

u32 inventory_of(u32 player) { return player ? ref<Player>(player).inventory.ptr.obj : 0; }

u32 stat_kind(u32 name, u32 sp) { return lo32(f_0008e2ac(name, 0, 0, 0, sp)); }

// The weapon the station upgrades, or 0 when it upgrades the player.
u32 station_weapon(u32 station, u32 player) {
    const s32 k = S(station).kind;
    if (k < 0 || k > 4) return 0;
    return ref<Player>(player).slots[k];
}

// One step of an upgrade's effect: +1 applies it, -1 takes it back.
void change_effect(u32 station, u32 name, s32 step, u32 sp) {
    const u32 player = player_of(station, sp);
    if (!player) return;
    const u32 s = stat_kind(name, sp);
    if (const u32 weapon = station_weapon(station, player)) {
        ref<s32>(weapon + WEAPON_UPGRADE_COUNTERS + 4 * s) += step;
        return;
    }
    Player& p = ref<Player>(player);
    if (s == kHealthStat) {
        p.healthUpgradeLevel += u32(step);
        f_0018fa10(player, 0, 0, 0, sp);
        if (step > 0) {
            const u32 top = lo32(f_00187a84(player, 0, 0, 0, sp));
            f_0018edd4(player, top, 0, 0, sp);
        }
    } else if (s == kSecondStat) {
        p.secondUpgradeLevel += u32(step);
    }
}

void refresh(u32 station, u32 sp) {
    f_0008418c(station, 0, 0, 0, sp);
    f_00084090(station, 0, 0, 0, sp);
}

// Destroys every pending name; the storage is kept.
void clear_pending(u32 station, u32 sp) {
    StringVector& v = S(station).pending;
    for (u32 at = v.begin; at < v.end; at += sizeof(WString)) f_00048dc4(at, 0, 0, 0, sp);
    v.end = v.begin;
}

// The save array of the station's kind; a missing one is reported once.
bool save_record(u32 station, DocValueRef& out, u32 sp) {
    out = DocValueRef{0, -1, 0, 0, 0};
    f_00083104(gaddr(&out), station, 0, 0, sp);
    if (out.document && out.node >= 0) return true;
    static bool told = false;
    if (!told) std::fprintf(stderr, "[UPGRADE] missing=save_record kind=%d\n", S(station).kind);
    told = true;
    return false;
}

void append_to_save(DocValueRef& record, u32 name, u32 sp) {
    const u32 n = lo32(f_00335950(gaddr(&record), 0, 0, 0, sp));
    f_003358f0(gaddr(&record), n + 1, 0, 0, sp);
    struct {
        u32 type, extra;
    } t{0, 0};
    f_00335784(gaddr(&t), gaddr(&record), 0, 0, sp);
    if (const u32 at = lo32(f_00335f9c(gaddr(&record), n, 0, 0, sp)))
        f_00344c18(record.document, at, gaddr(&t), name, sp);
}

// Five fully upgraded weapons and the player's two levels at their top earn the unlock entry.
void check_completion(u32 player, u32 sp) {
    const Player& p = ref<Player>(player);
    for (u32 k = 0; k < 5; k++) {
        const u32 weapon = p.slots[k];
        if (!weapon || !(lo32(vcall(weapon, WEAPON_SLOT_COMPLETE, 0, 0, 0, sp)) & 0xFF)) return;
    }
    if (p.healthUpgradeLevel != kCompleteHealthLevel || p.secondUpgradeLevel != kCompleteSecondLevel) return;
    cu::LocalText entry(us::kCompletionUnlock, sp);
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    f_002034a0(store + offsetof(ProfileStore, unlocks), entry.addr(), 0, 0, sp);
}

}  // namespace

// Substring search (text, needle, needle length in units) -> index or -1.
GUEST_FN(f_00083948) {
    const WString& t = ref<WString>(r0);
    const u32 len = (t.end - t.begin) / 2;
    if (r2 > len) return ret(u32(-1));
    if (r2 == 0) return ret(0);
    const u32 at = lo32(f_00042e54(t.begin, t.end, r1, r1 + 2 * r2, sp));
    return ret(at == t.end ? u32(-1) : (at - t.begin) / 2);
}

// Substring search with a terminated needle (text, needle).
GUEST_FN(f_00083dac) {
    u32 n = 0;
    while (ref<char16_t>(r1 + 2 * n)) n++;
    return f_00083948(r0, r1, n, 0, sp);
}

// Stat kind of an upgrade name: the first keyword found, in their fixed order; 0 for none.
GUEST_FN(f_0008e2ac) {
    for (u32 i = 0; i < 10; i++) {
        const u32 needle = gaddr(us::kStatKeywords[i]);
        const u32 at = i < 2
                           ? lo32(f_00083948(r0, needle,
                                             std::char_traits<char16_t>::length(us::kStatKeywords[i]), 0, sp))
                           : lo32(f_00083dac(r0, needle, 0, 0, sp));
        if (at != u32(-1)) return ret(i + 1);
    }
    return ret(0);
}

// Apply and take back one upgrade's effect (station, name).
GUEST_FN(f_0008ecdc) {
    change_effect(r0, r1, 1, sp);
    return ret(r0);
}
GUEST_FN(f_0008e49c) {
    change_effect(r0, r1, -1, sp);
    return ret(r0);
}

// Add a pending upgrade (station, name): listed, counted, applied, shown.
GUEST_FN(f_0008eebc) {
    const u32 self = r0, name = r1;
    const u32 s = stat_kind(name, sp);
    f_00084e40(self + offsetof(UpgradeStation, pending), name, 0, 0, sp);
    S(self).pendingCount[s]++;
    f_0008ecdc(self, name, 0, 0, sp);
    refresh(self, sp);
    return ret(self);
}

// Remove a pending upgrade (station, name): the first equal entry leaves the list and its effect
// is taken back. A name that is not pending changes nothing.
GUEST_FN(f_0008edb8) {
    const u32 self = r0, name = r1;
    StringVector& v = S(self).pending;
    const WString& n = ref<WString>(name);
    const u32 bytes = n.end - n.begin;
    u32 found = 0;
    for (u32 at = v.begin; at < v.end; at += sizeof(WString)) {
        const WString& e = ref<WString>(at);
        if (e.end - e.begin == bytes && std::memcmp(ptr<void>(e.begin), ptr<void>(n.begin), bytes) == 0) {
            found = at;
            break;
        }
    }
    if (!found) return ret(self);
    // The name may be the entry itself: classify it before the list moves.
    const u32 s = stat_kind(name, sp);
    WString kept{};
    kept.alloc[0] = n.alloc[0];
    kept.alloc[1] = n.alloc[1];
    f_0003dbb0(gaddr(&kept), n.begin, n.end, 0, sp);
    for (u32 at = found; at + sizeof(WString) < v.end; at += sizeof(WString)) {
        const WString& next = ref<WString>(at + sizeof(WString));
        f_000470b0(at, next.begin, next.end, 0, sp);
    }
    v.end -= sizeof(WString);
    f_00048dc4(v.end, 0, 0, 0, sp);
    S(self).pendingCount[s]--;
    f_0008e49c(self, gaddr(&kept), 0, 0, sp);
    f_00048dc4(gaddr(&kept), 0, 0, 0, sp);
    refresh(self, sp);
    return ret(self);
}

// Cancel (station): every pending effect taken back, the list emptied, the counters zeroed.
GUEST_FN(f_0008e560) {
    const u32 self = r0;
    StringVector& v = S(self).pending;
    for (u32 at = v.begin; at < v.end; at += sizeof(WString)) f_0008e49c(self, at, 0, 0, sp);
    clear_pending(self, sp);
    for (s32& c : S(self).pendingCount) c = 0;
    return ret(self);
}

// Commit (station): with enough points and the kind's save record at hand, the points are spent,
// every name is saved in selection order with the completion check and the confirmation sound.
// Otherwise nothing is spent and the pending effects are taken back.
GUEST_FN(f_0008e648) {
    const u32 self = r0;
    const u32 player = player_of(self, sp);
    const u32 inventory = inventory_of(player);
    const StringVector& v = S(self).pending;
    const s32 n = s32(v.count());
    DocValueRef record{};
    if (!inventory || ref<s32>(inventory + INVENTORY_POINTS) < n ||
        (n > 0 && !save_record(self, record, sp))) {
        f_0008e560(self, 0, 0, 0, sp);
        return ret(self);
    }
    ref<s32>(inventory + INVENTORY_POINTS) -= n;
    for (u32 at = v.begin; at < v.end; at += sizeof(WString)) {
        append_to_save(record, at, sp);
        check_completion(player, sp);
        cu::LocalText sound(us::kConfirmSound, sp);
        f_001c9edc(sound.addr(), 0, 0, 0, sp);
    }
    clear_pending(self, sp);
    f_0008e560(self, 0, 0, 0, sp);
    return ret(self);
}

// Points left (station): the inventory's points less the pending upgrades.
GUEST_FN(f_00083d6c) {
    const u32 inventory = inventory_of(player_of(r0, sp));
    const s32 points = inventory ? ref<s32>(inventory + INVENTORY_POINTS) : 0;
    return ret(u32(points - s32(S(r0).pending.count())));
}
