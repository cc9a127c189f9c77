// Helpers the player's code units share: typed access to the player, its vtable group, the
// class-wide diagnostic channel, the member set-up that construction runs before the path
// follower is made, and the tuning fields the player reads.
#pragma once

#include "game/creatures/creature_layout.h"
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

// Where a weapon keeps its upgrade levels (32-bit each).
constexpr u32 WEAPON_LEVELS_AT = offsetof(Weapon, levels);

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
static_assert(PlayerOp::Look + 1 == PlayerSlot::MovedAfterStep && PlayerOp::Scene + 3 == PlayerSlot::Count);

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

// Creature operations the hold calls, after the creature's own slots: the push query (whether the
// creature is of its variant that pushes harder) and the names (WString) of its two struggle clips.
// The grab prompt asks the creature for the names (WString) of its two grab points and for the
// value its prompt shows.
namespace HoldCreatureOp {
enum : u32 {
    PushQuery = CreatureSlot::Count,
    StruggleClipA,
    StruggleClipB,
    GrabPointA,
    GrabPointB,
    GrabPromptValue
};
}
// The class of the creatures that may cling to the player (and of the one held in hold mode 2).
constexpr u32 HOLDER_CLASS_ID = ENTITY_CLASS_ID + 41;
// The class whose entities may hold the player.
constexpr u32 GRABBING_CLASS_ID = ENTITY_CLASS_ID + 40;

// Weapon operations the player calls for the move-to-point ray: the aim origin (fills four floats)
// and the aim direction (fills three floats), in the weapon table's own slots.
namespace WeaponUse {
enum : u32 { AimOrigin = WeaponSlot::AimOrigin, AimDirection = WeaponSlot::AimDirection };
}

// Level mode object slots: the mode number, the level's default field of view and the field of
// view it answers for a situation (argument).
constexpr u32 LEVEL_MODE_QUERY = 4;
constexpr u32 LEVEL_MODE_DEFAULT_FOV = 9;
constexpr u32 LEVEL_MODE_FOV_FOR = 10;
// The level mode object hears that the player pushed a holding creature off (no arguments).
constexpr u32 LEVEL_MODE_PUSHED_FREE = 11;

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

// Turning and pitch from the input (floats): turn rate, while aiming; pitch rate, while aiming;
// the rate at which the pitch returns to level.
constexpr u32 TUNING_TURN_RATE = 64, TUNING_TURN_RATE_AIM = 68;
constexpr u32 TUNING_PITCH_RATE = 72, TUNING_PITCH_RATE_AIM = 76, TUNING_PITCH_RETURN = 80;
// A drag turns and pitches by the same rates, which are those of a full push held for a second
// (radians and degrees): a pixel the finger moves counts as this many seconds of a full push, so
// that a pixel turns a fraction of a degree and a drag across the screen about a turn or less.
constexpr float DRAG_PUSH_SECONDS_PER_PIXEL = 0.003f;
// The surface probe: length (also the height of the approach target), radius, mode (byte).
constexpr u32 TUNING_PROBE_LENGTH = 92, TUNING_PROBE_RADIUS = 120, TUNING_PROBE_MODE = 116;
// Idle behaviour (ints, ms): path display delay, automatic reload delay, aim-mode timeout.
constexpr u32 TUNING_IDLE_PATH_DELAY = 128, TUNING_AUTO_RELOAD_DELAY = 132, TUNING_AIM_IDLE_TIMEOUT = 444;
// Hit blink of the health display (ints, ms): minimum duration and period.
constexpr u32 TUNING_BLINK_MINIMUM = 156, TUNING_BLINK_PERIOD = 160;
// The walk to an approach target (floats): speed, turn step, pitch rate.
constexpr u32 TUNING_APPROACH_SPEED = 84, TUNING_APPROACH_TURN = 20, TUNING_APPROACH_PITCH = 100;
// Looking at a point (floats): turn step, pitch rate, pitch target; the hold time (int, ms).
constexpr u32 TUNING_LOOK_TURN = 104, TUNING_LOOK_PITCH_RATE = 108, TUNING_LOOK_PITCH_TARGET = 112;
constexpr u32 TUNING_LOOK_HOLD = 380;
// View-pitch limits (floats): lower and upper, and the pair used while the world's bit 0x2 is set.
constexpr u32 TUNING_PITCH_LOWER = 396, TUNING_PITCH_UPPER = 400;
constexpr u32 TUNING_PITCH_ALT_LOWER = 404, TUNING_PITCH_ALT_UPPER = 408;

// The meter: refill rate (float) and the time of its fades (int, ms).
constexpr u32 TUNING_METER_REFILL_RATE = 196, TUNING_METER_TRANSITION = 152;

// The hurt state's action delay (int, ms) and the player's radius (float).
constexpr u32 TUNING_HURT_ACTION_DELAY = 124, TUNING_PLAYER_RADIUS = 280;
// The meter display: two level thresholds (floats) and three colours (ARGB words).
constexpr u32 TUNING_METER_THRESHOLD_1 = 2520, TUNING_METER_THRESHOLD_2 = 2528;
constexpr u32 TUNING_METER_COLOUR_LOW = 2540, TUNING_METER_COLOUR_MIDDLE = 2544,
              TUNING_METER_COLOUR_HIGH = 2552;

// Moving to a point (floats): travel speed, turn step, pitch rate; the nearest and farthest
// target (the farthest is also the aim ray's length) and the player's height.
constexpr u32 TUNING_MOVE_SPEED = 264, TUNING_MOVE_TURN = 140, TUNING_MOVE_PITCH = 28;
constexpr u32 TUNING_MOVE_MIN_DISTANCE = 268, TUNING_MOVE_MAX_DISTANCE = 276, TUNING_PLAYER_HEIGHT = 272;

// Damage taken (floats unless stated): the profile's factor; model-level thresholds (ints) with
// their factors; the factors of level modes 2 and 1 or 3; type-61 hits: harm and knock-back
// (bytes) and their factor.
constexpr u32 TUNING_DAMAGE_PROFILE = 16;
constexpr u32 TUNING_DAMAGE_LEVEL_1 = 208, TUNING_DAMAGE_FACTOR_1 = 232;
constexpr u32 TUNING_DAMAGE_LEVEL_2 = 216, TUNING_DAMAGE_FACTOR_2 = 236;
constexpr u32 TUNING_DAMAGE_MODE_2 = 240, TUNING_DAMAGE_MODE_1_3 = 244;
constexpr u32 TUNING_TYPE61_HARMS = 496, TUNING_TYPE61_KNOCKS = 1668, TUNING_TYPE61_FACTOR = 1672;

// Being held (floats unless stated): floors of the approach speed and turn step, the pitch rate;
// the struggle's duration (ints, ms), its damage and the push-and-pull damage (per second), each
// for the creature's two variants; the release view's time (int, ms).
constexpr u32 TUNING_HOLD_SPEED_FLOOR = 2864, TUNING_HOLD_TURN_FLOOR = 2868, TUNING_HOLD_PITCH_RATE = 2872;
constexpr u32 TUNING_RELEASE_VIEW_TIME = 2968;
constexpr u32 TUNING_STRUGGLE_TIME_A = 2972, TUNING_STRUGGLE_TIME_B = 2976;
constexpr u32 TUNING_STRUGGLE_DAMAGE_A = 2980, TUNING_STRUGGLE_DAMAGE_B = 2984;
constexpr u32 TUNING_PUSH_DAMAGE_A = 2988, TUNING_PUSH_DAMAGE_B = 2992;

// The look speeds (floats): forward, backward, with the alternate view.
constexpr u32 TUNING_LOOK_SPEED_FORWARD = 288, TUNING_LOOK_SPEED_BACK = 292, TUNING_LOOK_SPEED_ALT = 252;

// Clinging creatures (state 10): the pitch rate (float), the damage base and per creature (floats,
// per second), the interval of their sound (ints, ms). Moving to a point: the landing height
// (float), the field of view of the travel with its approach rate, the approach rate of the
// landing (floats).
constexpr u32 TUNING_HOLD10_PITCH_RATE = 2888, TUNING_HOLD_DAMAGE_BASE = 2924, TUNING_HOLD_DAMAGE_PER = 2900;
constexpr u32 TUNING_HOLD_SOUND_MIN = 2912, TUNING_HOLD_SOUND_MAX = 2916;
constexpr u32 TUNING_LANDING_HEIGHT = 2892, TUNING_MOVE_FOV = 2932, TUNING_MOVE_FOV_RATE = 2936,
              TUNING_MOVE_LAND_FOV_RATE = 2952;

// The protection after the holders let go (int, ms); the stomp: reach, angle, damage, the bonus
// (floats) from the model level on (int).
constexpr u32 TUNING_PROTECTION_AFTER_HOLD = 2904;
constexpr u32 TUNING_STOMP_REACH = 3344, TUNING_STOMP_ANGLE = 3348, TUNING_STOMP_DAMAGE = 3352,
              TUNING_STOMP_BONUS = 3356, TUNING_STOMP_BONUS_LEVEL = 3360;

// The push-and-pull's push time (ints, ms): when the creature accepts the push, and otherwise.
constexpr u32 TUNING_PUSH_TIME_ACCEPTED = 3012, TUNING_PUSH_TIME = 3008;
// The player's mass (float, default 80) and the reload marker's size (float).
constexpr u32 TUNING_PLAYER_MASS = 40, TUNING_RELOAD_MARKER_SIZE = 3340;

// The weapon markers' colours (ARGB words): nothing loaded; loaded in the alternative mode;
// loaded. The grab prompt's value (float).
constexpr u32 TUNING_MARKER_COLOUR_EMPTY = 4292, TUNING_MARKER_COLOUR_ALT = 4308,
              TUNING_MARKER_COLOUR_LOADED = 4388;
constexpr u32 TUNING_GRAB_PROMPT = 2884;
// The display object's per-frame update (this).
constexpr u32 DISPLAY_OBJECT_UPDATE = 2;

// Entity operations in slots the entity base leaves open that the player's update calls: the
// timed animation step (elapsed ms), the scaled step (0, scaled step float) and the clip-time
// step (a time in ms by which the current clip moves on).
namespace PlayerEntityOp {
enum : u32 { TimedStep = 36, ScaledStep = 37, ClipTime = 39 };
}
// The entity operation in an open slot that the player's area hit asks first: whether the entity
// takes area hits at all (the shared small operation of the slot answers false).
namespace PlayerEntityOp {
enum : u32 { AcceptsAreaHit = 67 };
}
// The entity operation in an open slot by which a creature held by the player joins its scene
// (this, 0 for a clinging creature or the held type).
namespace PlayerEntityOp {
enum : u32 { HeldScene = 29 };
}
// The player's slot-change notification, in an open entity slot (this).
namespace PlayerEntityOp {
enum : u32 { SlotChanged = 28 };
}
// The entity operations in open slots the stomp asks: whether the entity can be stomped at all,
// and whether the stomp harms it (false: it only takes an empty hit and shows an impact).
namespace PlayerEntityOp {
enum : u32 { StompTarget = 26, StompTakesDamage = 27 };
}

// The area hit (floats unless stated): reach, force, base amount, the bonus from the model
// level threshold on (int).
constexpr u32 TUNING_AREA_HIT_REACH = 3300, TUNING_AREA_HIT_FORCE = 3304;
constexpr u32 TUNING_AREA_HIT_AMOUNT = 3308, TUNING_AREA_HIT_BONUS = 3312, TUNING_AREA_HIT_LEVEL = 3316;

// The parts of the path follower (48 bytes) and of the guide ribbon that the player reads: the
// follower's waypoint list and its path-valid byte, the ribbon's active byte.
constexpr u32 PATH_FOLLOWER_WAYPOINTS = 12;
constexpr u32 PATH_FOLLOWER_VALID = 24;
constexpr u32 GUIDE_RIBBON_ACTIVE = 12;

// Items the player is given: {table, kind, amount, value}. Kinds 0 to 4 name the weapons (the
// slot each fills below), 5 the mover, 6 the ability, 14 the counted item, 15 the unlocking one.
struct PlayerItem {
    u32 table;
    s32 kind;
    s32 amount;
    s32 value;
};
static_assert(sizeof(PlayerItem) == 16);
constexpr s32 ITEM_KIND_WEAPON_LAST = 4, ITEM_KIND_MOVER = 5, ITEM_KIND_ABILITY = 6, ITEM_KIND_COUNTED = 14,
              ITEM_KIND_UNLOCKING = 15;
constexpr u32 ITEM_KIND_SLOT[5] = {0, 1, 2, 3, 4};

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

// The probe has turned the body onto the surface: its turn about the side axis goes into the
// view pitch, so that the view keeps its direction.
void align_to_surface(u32 self, s32 elapsed, u32 sp);

// Item grants: the unlocks on the unlocking item and on all five weapons, whether all five slots
// hold obtained weapons, and the controller's hint the first time a counted item arrives (not in
// the full-equipment level mode).
void unlock_for_item(u32 sp);
// Unlocks the named entry of the profile store's unlock table.
void unlock_named(const char16_t* name, u32 sp);
void unlock_for_all_weapons(u32 sp);
bool all_weapons_completed(const Player& p);
void counted_item_hint(Player& p, u32 self, u32 sp);

float tuning_float(u32 offset, u32 sp);
s32 tuning_int(u32 offset, u32 sp);
u8 tuning_byte(u32 offset, u32 sp);

}  // namespace pl
