// Loading the player's record from the save document: position, upgrade lists, weapons, levels,
// flags, health and inventory, and the full-equipment load of level mode 3. Values from the
// save are checked before use: transforms must be finite, levels must be known, upgrade numbers
// must name a level the weapon has.
#include <cmath>
#include <cstddef>

#include "game/docs/types.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_save_keys.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using pl::P;

namespace {

// Lists whose number is also a weapon slot count for the weapon there; in the lists beyond the
// slots only numbers 9 and 10 have an effect, on the player's own levels.
constexpr u32 kUpgradeLists = 6;
constexpr u32 kHealthUpgrade = 9, kSecondUpgrade = 10;
// Bounds the index into the counters at WEAPON_LEVELS_AT: numbers 0 to 9 have a counter, and a
// larger one from the save is skipped instead of writing past them.
constexpr u32 kWeaponLevelCount = 10;
constexpr s32 kFirstWeaponItem = 7;
constexpr float kNoToolDisplay = 0.0f;
constexpr u32 kFullEquipmentMode = 3;
constexpr u32 kPositionLoad = 2;

bool completed(u32 weapon) { return ref<u8>(weapon + WEAPON_COMPLETED) != 0; }

// Upgrade lists of the world's save slot: list t counts for slot t's weapon, or for the player.
void count_upgrades(Player& p, u32 self, u32 slot, u32 sp) {
    WString empty{};
    ps::make_text(empty, u"", sp);
    for (u32 t = 0; t < kUpgradeLists; t++) {
        // Node -1 means no list, so a slot without this list is passed over.
        DocValueRef list{0, -1, 0, 0, 0};
        f_001adba4(gaddr(&list), slot, t, 0, sp);
        if (list.node == -1) continue;
        const u32 weapon = t < PLAYER_WEAPON_SLOTS ? p.slots[t] : 0;
        const u32 n = ps::array_count(list, sp);
        for (u32 i = 0; i < n; i++) {
            WString text{};
            f_00094614(gaddr(&text), gaddr(&list), gaddr(&i), gaddr(&empty), sp);
            const u32 number = lo32(f_0008e2ac(gaddr(&text), 0, 0, 0, sp));
            ps::free_text(text, sp);
            if (weapon) {
                // A name without a keyword counts on the first track, as the station counts it.
                if (number < kWeaponLevelCount)
                    ref<u32>(weapon + WEAPON_LEVELS_AT + 4 * number) += 1;
            } else if (number == kHealthUpgrade) {
                // The count is added to the present level, so two entries of 9 raise it by 2. A
                // healthLevel member in the record later replaces the sum.
                p.healthUpgradeLevel += 1;
                f_0018fa10(self, 0, 0, 0, sp);
            } else if (number == kSecondUpgrade) {
                p.secondUpgradeLevel += 1;
            }
        }
    }
    ps::free_text(empty, sp);
}

// The weapons' children: ammunition and flags; the slot marked current, or 5.
u32 load_weapons(Player& p, const DocCursor& record, u32 sp) {
    using namespace player_keys;
    // Stays at no slot when no child is marked current; if several are marked, the highest slot
    // wins.
    u32 chosen = PLAYER_NO_SLOT;
    const DocCursor weapons = ps::child(record, kWeapons, sp);
    for (u32 i = 0; i < PLAYER_WEAPON_SLOTS; i++) {
        const u32 weapon = p.slots[i];
        if (!weapon) continue;
        if (ps::valid(weapons)) {
            WString name{};
            ps::make_text(name, u"", sp);
            vcall(weapon, WeaponUse::SaveName, gaddr(&name), 0, 0, sp);
            // The weapon's own save name is the key, as in the writer, but here a missing child is
            // not created: that weapon keeps its ammunition and flags.
            const DocCursor child = ps::child(weapons, gaddr(&name), sp);
            ps::free_text(name, sp);
            if (ps::valid(child)) {
                // Once a child exists, its missing members count as zero or false, so a child
                // without an ammunition member empties the weapon.
                vcall(weapon, WeaponSlot::SetAmmo, u32(ps::read_int(child, kWeaponAmmo, 0, sp)), 0, 0, sp);
                ref<u8>(weapon + WEAPON_COMPLETED) = ps::read_bool(child, kWeaponReady, false, sp) ? 1 : 0;
                vcall(weapon, WeaponSlot::SetAltMode, ps::read_bool(child, kWeaponAltMode, false, sp) ? 1 : 0,
                      0, 0, sp);
                if (ps::read_bool(child, kWeaponCurrent, false, sp)) chosen = i;
            }
        }
        // Runs for each weapon present, even without a saved child, and after the upgrade lists
        // have been counted into its levels.
        f_001f026c(weapon, 0, 0, 0, sp);
    }
    return chosen;
}

// One infinite or NaN element among the 16 rejects the whole matrix.
bool finite(const float* m) {
    for (int i = 0; i < 16; i++)
        if (!std::isfinite(m[i])) return false;
    return true;
}

}  // namespace

// Load the record (player, record cursor, load mode).
GUEST_FN(f_0019c340) {
    using namespace player_keys;
    const u32 self = r0, load_mode = r2;
    const DocCursor record = ref<DocCursor>(r1);
    Player& p = P(self);
    if (!record.document || record.node == -1) return ret(self);
    const GameWorld& world = ref<GameWorld>(p.entity.world);
    const u32 mode = world.levelMode.ptr.obj;
    const bool full_equipment =
        mode && lo32(vcall(mode, LEVEL_MODE_QUERY, 0, 0, 0, sp)) == kFullEquipmentMode;
    const u32 slot = world.saveSlot.ptr.obj;

    // The saved position is used only in load mode 2, outside full equipment, and when the save
    // slot does not hold the kept flag; having no slot counts as not set.
    if (!full_equipment && load_mode == kPositionLoad &&
        !(slot && ps::read_bool(ref<SaveSlot>(slot).slotValuesNode, kPositionKept, false, sp))) {
        // Read into a local first, so a rejected transform leaves the player where the level
        // placed it.
        alignas(8) float m[16];
        ps::Key k(kTransform, sp);
        f_001afdf4(gaddr(m), gaddr(&record), k.addr(), 0, sp);
        if (finite(m)) {
            for (int i = 0; i < 16; i++) p.entity.graphicsTransform.m[i] = m[i];
            // The body takes the saved pose too: the physics step sets the node from the body,
            // which the level placed at its start, and would lose the saved position.
            if (const u32 body = p.entity.body.ptr.obj; body && !(p.entity.flags & EF_NO_BODY)) {
                const auto& node = reinterpret_cast<const GuestTransform&>(p.entity.graphicsTransform);
                const auto& com = reinterpret_cast<const GuestTransform&>(p.entity.comOffset);
                // The node's pose is the body's pose times the centre offset, so the body's is the
                // node's times the inverse offset. With an unrotated player of height 2 the reset
                // sets the offset to -1, and a node at height 5 puts the body at 6.
                GuestTransform pose = ent::product(node, ent::inverse(com));
                body_set_transform(body, gaddr(&pose));
            }
        }
    }
    // Must precede the level members below: they overwrite the counted levels, and counting
    // afterwards would add on top of them.
    if (slot) count_upgrades(p, self, slot, sp);
    f_0018be4c(self, load_weapons(p, record, sp), 0, 0, sp);

    if (ps::has_member(record, kModelLevel, sp)) {
        const s32 level = ps::read_int(record, kModelLevel, p.modelLevel, sp);
        // A level out of range, or equal to the present one, changes nothing and skips the model
        // call.
        if (level >= 0 && level <= PLAYER_MODEL_LEVEL_MAX && level != p.modelLevel) {
            p.modelLevel = level;
            f_0018fed8(self, 0, 0, 0, sp);
        }
    }
    if (ps::has_member(record, kHealthLevel, sp)) {
        p.healthUpgradeLevel = u32(ps::read_int(record, kHealthLevel, 0, sp));
        f_0018fa10(self, 0, 0, 0, sp);
    }
    if (ps::has_member(record, kSecondLevel, sp))
        p.secondUpgradeLevel = u32(ps::read_int(record, kSecondLevel, 0, sp));
    if (!full_equipment) {
        if (ps::has_member(record, kMoverFlag, sp))
            p.moverFlag = ps::read_bool(record, kMoverFlag, false, sp);
        if (ps::has_member(record, kAbilityFlag, sp))
            p.abilityFlag = ps::read_bool(record, kAbilityFlag, false, sp);
    }
    // The maximum health as float bits, asked for after the upgrade levels are loaded; it also
    // stands in when the record has no health.
    const u32 top = lo32(f_00187a84(self, 0, 0, 0, sp));
    if (ps::has_member(record, kHealth, sp))
        f_0018edd4(self, fbits(ps::read_float(record, kHealth, asf(top), sp)), 0, 0, sp);
    else
        f_0018edd4(self, top, 1, 0, sp);

    if (full_equipment) {
        // Follows the weapon loading, which may overwrite the completed flag. A first weapon that
        // is already completed keeps its loaded ammunition.
        if (const u32 first = p.slots[0]; first && !completed(first)) {
            ref<u8>(first + WEAPON_COMPLETED) = 1;
            const u32 capacity = lo32(vcall(first, WeaponSlot::GetAmmoCapacity, 0, 0, 0, sp));
            vcall(first, WeaponSlot::SetAmmo, capacity, 0, 0, sp);
            alignas(8) u8 item[16] = {};
            f_0009ecfc(gaddr(item), u32(kFirstWeaponItem), capacity, 0, sp);
            f_001938f4(self, gaddr(item), 0, 0, sp);
        }
        if (const u32 tool = p.slots[PLAYER_TOOL_SLOT]; tool && !completed(tool))
            ref<u8>(tool + WEAPON_COMPLETED) = 1;
        p.abilityFlag = 1;
        if (!pl::current_weapon(p)) f_0018be4c(self, 0, 0, 0, sp);
        // Replaces the health just taken from the record with the maximum.
        f_0018edd4(self, lo32(f_00187a84(self, 0, 0, 0, sp)), 0, 0, sp);
        f_00064b74(gaddr(&p.healthDisplay), fbits(p.health), 0, 0, sp);
        if (slot) f_001b0d3c(slot, 0, 0, 0, sp);
    } else {
        const DocCursor inventory = ps::child(record, kInventory, sp);
        if (const u32 inv = p.inventory.ptr.obj) f_0009c9d8(inv, gaddr(&inventory), 0, 0, sp);
        if (ps::has_member(record, kFlags, sp)) p.playerFlags = u32(ps::read_int(record, kFlags, 0, sp));
    }

    // Comes after both branches, since full equipment may only now have completed the tool.
    if (p.tool && completed(p.tool)) f_0018884c(self, lo32(f_0018740c(self, 0, 0, 0, sp)), 0, 0, sp);
    const float shown =
        p.tool ? float(lo32(vcall(p.tool, WeaponSlot::GetAmmo, 0, 0, 0, sp))) : kNoToolDisplay;
    f_00064b74(gaddr(&p.toolDisplay), fbits(shown), 0, 0, sp);
    return ret(self);
}
