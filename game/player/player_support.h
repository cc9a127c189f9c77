// Helpers the player's code units share: typed access to the player, its vtable group, the
// class-wide diagnostic channel, the member set-up that construction runs before the path
// follower is made, and the tuning fields the player reads.
#pragma once

#include "game/player/player_layout.h"
#include "game/world/world_constants.h"
#include "guest.h"

// The player's vtable group: the primary table (the entity's slots, then the player's four), the
// entity's three further interfaces and the player's own interface base (+372) with the table
// that interface's base class leaves behind in the destructor.
extern u32 vt_Player[];
extern u32 vt_PlayerMotionState[];
extern u32 vt_PlayerPointEvents[];
extern u32 vt_PlayerIntervalEvents[];
extern u32 vt_PlayerInterface[];
extern u32 vt_PlayerInterfaceBase[];

constexpr u32 PLAYER_TYPE_ID = 1;
constexpr u32 PLAYER_SIZE = sizeof(Player);
constexpr u32 PLAYER_HOLDERS = 8;
// Bytes of the path follower the player allocates for itself.
constexpr u32 PATH_FOLLOWER_SIZE = 48;

// Weapon bytes after the entity part: obtained (completedFlag) and raised to aim (beamShownFlag).
constexpr u32 WEAPON_COMPLETED = WEAPON_AVAILABLE;
constexpr u32 WEAPON_BEAM_SHOWN = WEAPON_AVAILABLE + 1;

// Collision groups the player switches between.
constexpr s32 PLAYER_GROUP = 64;
constexpr s32 PLAYER_GROUP_THROWN = 512;

// Operations of the player's own table that its code calls on itself: the four it adds after
// the entity's, and the refresh in an open entity slot.
namespace PlayerOp {
enum : u32 {
    Rate = 90,     // (this, rate float, clip kind)
    Look = 91,     // (this, pointer to 4 floats, value float)
    Scene = 93,    // (this)
    Refresh = 87,  // (this, 1)
};
}
static_assert(PlayerOp::Look + 1 == PlayerSlot::MovedAfterStep && PlayerOp::Scene + 1 == PlayerSlot::Count);

// Weapon operations the player calls that sit in the weapon table's open slots before
// GetAmmoItemId.
namespace WeaponUse {
enum : u32 {
    LeaveAim = 114,     // (new player state) -> bool: keep the aim camera
    SaveName = 115,     // (out WString)
    TimingValue = 116,  // (which: 1 trigger, 2 raise, 4 reload) -> float seconds or rate
    Restore = 117,      // (rate float)
    Holster = 118,      // ()
    FillFirst = 119,    // (1) -> value
    FillSecond = 120,   // (value of FillFirst)
};
}
static_assert(WeaponUse::FillSecond + 1 == WeaponSlot::GetAmmoItemId);

// Level mode object slots: the mode number and the level's default field of view.
constexpr u32 LEVEL_MODE_QUERY = 4;
constexpr u32 LEVEL_MODE_DEFAULT_FOV = 9;

// Tuning record fields the player reads (byte offsets).
constexpr u32 TUNING_HEALTH_DISPLAY_WINDOW = 4640;  // int: window of the health display
constexpr u32 TUNING_TOOL_DISPLAY_WINDOW = 4568;    // int: window of the tool display
constexpr u32 TUNING_AIM_RAISE_RATE = 4696;         // float: field-of-view approach when raising
constexpr u32 TUNING_AIM_LOWER_RATE = 4708;         // float: field-of-view approach when lowering
constexpr u32 TUNING_MOVER_ON_KNOCKBACK = 1144;     // byte: knock-back binds mover mode 2
// Regeneration: delay (int ms), three rates (floats, health per second) chosen by the model
// level against two thresholds (ints); the second maximum's base and step (floats).
constexpr u32 TUNING_REGEN_DELAY = 3900;
constexpr u32 TUNING_REGEN_RATE_1 = 4612, TUNING_REGEN_RATE_2 = 4616, TUNING_REGEN_RATE_3 = 4620;
constexpr u32 TUNING_REGEN_LEVEL_1 = 4204, TUNING_REGEN_LEVEL_2 = 4228;
constexpr u32 TUNING_SECOND_BASE = 4040, TUNING_SECOND_STEP = 4044;
// Alternate view per camera variant (0, 1): field of view, approach rates on entering and leaving.
constexpr u32 TUNING_ALT_VIEW = 4644;
constexpr u32 TUNING_ALT_VIEW_STRIDE = 12;
constexpr u32 TUNING_ALT_VIEW_FOV = 0, TUNING_ALT_VIEW_ENTER = 4, TUNING_ALT_VIEW_LEAVE = 8;

namespace pl {

inline Player& P(u32 p) { return ref<Player>(p); }

// The weapon in the current slot, or 0 when the slot index is not 0 to 4 or the slot is empty.
inline u32 current_weapon(const Player& p) {
    return p.currentSlot >= 0 && p.currentSlot < s32(PLAYER_WEAPON_SLOTS) ? p.slots[p.currentSlot] : 0;
}

// The four entity tables and the interface base's table of the player.
void store_vtables(Player& p);

// The class-wide diagnostic channel: made by the first player and kept for the whole process
// (players come and go with levels; none of them owns it). 0 when it could not be made.
u32 log_channel();

// Construction up to the path follower: the entity base on the world, the player's tables and
// members with their initial values, the diagnostic channel and the empty slots.
void construct_members(u32 player, u32 world, u32 sp);

// The camera's field-of-view target and approach rate; the level's default field of view.
void camera_target(const Player& p, float fov, float rate, u32 sp);
float default_fov(const Player& p, u32 sp);

float tuning_float(u32 offset, u32 sp);
s32 tuning_int(u32 offset, u32 sp);
u8 tuning_byte(u32 offset, u32 sp);

}  // namespace pl
