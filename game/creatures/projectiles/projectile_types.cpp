// The projectile type classes: construction values per type, class tests, destructors and resets,
// and the whole of the simple types (58, 62/63, 64, 65/66): ray or sweep collision, the spin of
// 62/63, the falling acceleration of 64, and the 65/66 shots that spawn their effect once.
#include "game/creatures/projectiles/projectile_types.h"

#include <cstring>

#include "game/camera/utility_support.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/world_adapter.h"
#include "guest_data.h"
#include "protos.h"

// The classes' tables: the projectile's operations where a class has none of its own.
GUEST_TABLE(vt_Type65, f_00174b18, f_00174c24, f_00137b98, f_001749d8, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00174c74, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00174ae0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00173d64, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00173d64, f_00174a1c, f_00174a30, f_00173d70, f_00173dac,
            f_00173d68, f_00173d8c, f_00174a14, f_0017456c, f_00173f50, f_00174a98, f_00173e14, f_00173db4);
// The object carries a second table pointer 4 bytes in, and calls through it pass that inner
// address. The first two entries are therefore the class's two destructors in the form that steps
// back by 4; the last two are shared by the classes here.
GUEST_TABLE(vt_Type65MotionState, f_00174b10, f_00174c1c, f_0017ee94, f_0017bf88);
// The physics world knows the shot by the address 372 bytes into it, so the two destructors listed
// here first move that address back to the object. The third entry, f_0017482c, is common to the
// classes here except type 61.
GUEST_TABLE(vt_Type65Action, f_00174b08, f_00174c14, f_0017482c, f_00173e10);
// Calls reach these entries by index, so an entry added or dropped would shift every later
// operation onto the wrong slot. The table has 103 entries, matching ProjectileSlot::Count: 0 and
// 1 are the destructors, 3 the class test, 24 the reset and 90 to 102 the projectile operations.
// Type 64 also fills slot 93, with its shooter damage, and slot 102, with its gravity.
GUEST_TABLE(vt_Type64, f_00175030, f_00175298, f_00137b98, f_00174f24, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017511c, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00174724, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00173d64, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00174f68, f_00174f74, f_0017501c, f_00174fec, f_00173dac,
            f_00173d68, f_00173d8c, f_00174f6c, f_0017456c, f_00173f50, f_00173ed0, f_00173e14, f_00174f88);
GUEST_TABLE(vt_Type64MotionState, f_00175028, f_00175290, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_Type64Action, f_00175020, f_00175288, f_0017482c, f_00173e10);
// Slot 95, KeepsFlyingAfterHit, holds a function that returns 1 here, so a hit on a body does not
// by itself end the flight. The collision test in slot 92 and the ragdoll hit in slot 101 are the
// class's own as well.
GUEST_TABLE(vt_Type59, f_001755f0, f_00175c60, f_00137b98, f_001752e8, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001756c4, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00174724, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00173d64, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00173d64, f_001753e4, f_00175838, f_00173d70, f_00173dac,
            f_00175324, f_00173d8c, f_00173d68, f_0017456c, f_00173f50, f_00173ed0, f_0017532c, f_00173db4);
GUEST_TABLE(vt_Type59MotionState, f_001755e8, f_00175c58, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_Type59Action, f_001755e0, f_00175c50, f_0017482c, f_00173e10);
// This class answers 1 in slot 95 and 0 in slot 97, so it flies on after a hit and does not claim
// damage of its own. It is also the one table here with its own entry in slot 32.
GUEST_TABLE(vt_Type60, f_00175e48, f_00175f2c, f_00137b98, f_00175cb0, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00175f7c, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00176064, f_00174724, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00173d64, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00173d64, f_00175db4, f_0017612c, f_00173d70, f_00173dac,
            f_00175cec, f_00173d8c, f_00175cf4, f_0017456c, f_00173f50, f_00173ed0, f_00175cfc, f_00173db4);
GUEST_TABLE(vt_Type60MotionState, f_00175e40, f_00175f24, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_Type60Action, f_00175e38, f_00175f1c, f_0017482c, f_00173e10);
// The behaviour of this class lies in slots 90, 98 and 102: its own update, its own reaction to a
// hit and its own acceleration. Its collision slot 92 only forwards to the shared sweep.
GUEST_TABLE(vt_Type61, f_00176710, f_00176b1c, f_00137b98, f_00176530, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00176b78, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00174724, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00173d64, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00176648, f_00173d9c, f_00176644, f_00173d70, f_00173dac,
            f_00173d68, f_00173d8c, f_00173d68, f_00176f58, f_00173f50, f_00173ed0, f_00173e14, f_0017656c);
GUEST_TABLE(vt_Type61MotionState, f_00176708, f_00176b14, f_0017ee94, f_0017bf88);
// The third entry is f_00177088 instead of the f_0017482c of the other classes, so a change to the
// shared step does not reach this class directly.
GUEST_TABLE(vt_Type61Action, f_00176700, f_00176b0c, f_00177088, f_00173e10);
// Slot 91 turns the spin node, slot 92 forwards to the ray test, and slot 97 returns 1, which is
// what makes the damage set at construction count.
GUEST_TABLE(vt_Type63, f_00177418, f_00177504, f_00137b98, f_0017728c, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00177554, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00174724, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00173d64, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00173d64, f_001772d4, f_001772d0, f_00173d70, f_00173dac,
            f_00173d68, f_00173d8c, f_001772c8, f_0017456c, f_00173f50, f_00173ed0, f_00173e14, f_00173db4);
GUEST_TABLE(vt_Type63MotionState, f_00177410, f_001774fc, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_Type63Action, f_00177408, f_001774f4, f_0017482c, f_00173e10);
// Slot 96 returns 1 where type 59 and type 60 use slot 95, so this shot keeps flying after an
// impact rather than after a hit. Slot 97 returns 0, and no damage is set at construction.
GUEST_TABLE(vt_Type58, f_001776b4, f_00177794, f_00137b98, f_0017763c, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001776a0, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00174724, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00173d64, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00173d64, f_00177688, f_0017769c, f_00173d70, f_00173dac,
            f_00173d68, f_00177678, f_00177680, f_0017456c, f_00173f50, f_00173ed0, f_00173e14, f_00173db4);
GUEST_TABLE(vt_Type58MotionState, f_001776ac, f_0017778c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_Type58Action, f_001776a4, f_00177784, f_0017482c, f_00173e10);
// Slot 90 holds the class's own update and slot 98 its own reaction to a hit. Slot 92 forwards to
// the sweep, which is why construction sets a radius.
GUEST_TABLE(vt_Type57, f_00177834, f_00177950, f_00137b98, f_001777e4, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001779a0, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00174724, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00173d64, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00177ab0, f_00173d9c, f_00177820, f_00173d70, f_00173dac,
            f_00173d68, f_00173d8c, f_00173d68, f_00177f20, f_00173f50, f_00173ed0, f_00173e14, f_00173db4);
GUEST_TABLE(vt_Type57MotionState, f_0017782c, f_00177948, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_Type57Action, f_00177824, f_00177940, f_0017482c, f_00173e10);

namespace {

// Tuning words of the construction values.
constexpr u32 kWord58Speed = 664, kWord58Lifetime = 665, kWord58Rehit = 663;
// These are indexes of 4-byte words, not byte offsets: word 689 is read at byte 2756 of the tuning
// block.
constexpr u32 kWord59Speed = 689, kWord59Lifetime = 690, kWord59Rehit = 688;
constexpr u32 kWord60Speed = 706, kWord60Lifetime = 707, kWord60Rehit = 705;
constexpr u32 kWord61Speed = 711, kWord61Radius = 713, kWord61Rehit = 710, kWord61Fuse = 714;
constexpr u32 kWord63Speed = 348, kWord63Damage = 349;
constexpr u32 kWord64Speed = 388, kWord64Radius = 392, kWord64Damage = 390, kWord64Gravity = 389,
              kWord64DamageFrom26 = 391;
constexpr u32 kWord65Speed = 491, kWord65Radius = 492, kWord65Damage = 493, kWord66Damage = 494;
constexpr u32 kWord57Speed = 69, kWord57Radius = 70, kWord57Range = 71;
// Collision filters.
constexpr s32 kGroupShot = 1024, kGroupHeavy = 32768;
// A mask is a set of group bits. The three masks used with kGroupShot all lack bit 1024, so those
// shots do not select one another. kMaskSpitShot does contain 1024 and kMaskPlayerShot contains
// 32768, so the 65/66 shots and the shots using kMaskPlayerShot select each other.
constexpr s32 kMaskPlayerShot = 63799, kMaskCreatureShot = 6263, kMaskSpitShot = 17623, kMaskShell = 407;
// The 65/66 shots: flags cleared and set, and their body's mass; the neutral component k.
constexpr u32 kSpitClear = 0x100 | 0x200, kSpitSet = 0x1000000;
// The zero serves both as a blank vector component for the body's inertia and factors and as the
// "no acceleration" value of type 64.
constexpr float kSpitMass = 5.0f, kNeutral = 0.0f;
// The spin of 62/63: radians per millisecond and the axis' z component.
constexpr float kSpinRate = 0.01f, kSpinAxisZ = 1.0f;
// At kSpinRate a phase of 1000 ms amounts to 10 radians, more than the 6.28 of a full turn, so the
// range of phases covers every starting angle.
constexpr u32 kSpinPhaseEnd = 1000;
// How models are loaded.
constexpr u32 kModelMode = 2;
constexpr u32 kShooterType26 = 26;
constexpr u32 kRemovedFlag = 0x1;
// The pulse of type 57: both timers' duration and easing curves.
constexpr s32 kShellPulseMs = 500, kShellScaleCurve = 10, kShellGlowCurve = 4;

// The block's address is asked for on each call, so a value copied at construction stays fixed for
// that shot, while one read during flight follows the block. T only selects how the four bytes are
// read; nothing is converted, so it must match the way the word is stored.
template <class T>
T tuning(u32 word, u32 sp) {
    return ref<T>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * word);
}
// This is a view of the object in place, so writes through it change the object itself. It does
// not check self for zero.
Projectile& P(u32 self) { return ref<Projectile>(self); }
// A class answers to three ids: its own, the projectile's and the entity's. With offset 2, for
// example, 882102 and 882100 give 1, while 882101, a sibling class, gives 0.
u32 is_class(u32 id, u32 offset) {
    return id == PROJECTILE_CLASS_ID + offset || id == PROJECTILE_CLASS_ID || id == ENTITY_CLASS_ID ? 1 : 0;
}
// The result is a time in milliseconds that gets added to the shot's age, which lets shots of
// equal age show different angles.
u32 spin_phase(u32 sp) { return lo32(f_00230b70(0, kSpinPhaseEnd, 0, 0, sp)); }
// Only the entity's fields are written here; no body is touched. For the 65/66 shots, f_00174a30
// passes both values on each time it puts the body back into the world.
void filter(Projectile& p, s32 group, s32 mask) {
    p.base.collisionGroup = group;
    p.base.collisionMask = mask;
}

// All three table pointers must change together, or a call through one interface would reach
// another class's functions. Constructors call this after the base construction, so the class's
// own tables are the ones that remain; destructors call it before the base destructor.
template <class T>
void install(u32 self) {
    Projectile& p = P(self);
    p.base.vtable = gaddr(T::primary());
    p.base.motionStateVtable = gaddr(T::motion());
    p.actionVtable = gaddr(T::action());
}

// The class's model in the entity's model holder, and optionally its clip.
void load_model(u32 self, const char16_t* model, const char16_t* clip, u32 sp) {
    // The text object lives on the guest stack, below sp, and has to outlive the load call that
    // receives its address.
    cu::LocalText name(model, sp);
    f_0005f200(P(self).base.model.ptr.obj, name.addr(), kModelMode, 0, sp);
    // The clip is requested after the model is in the holder, and through the entity's table, so a
    // class with its own PlayClip is respected. A null clip leaves the call out.
    if (clip) vcall(self, EntitySlot::PlayClip, gaddr(clip), 0, 0, sp);
}
// The result is 0 when the entity is in no world; callers must test it before using it.
u32 physics_world(u32 self) {
    const u32 world = P(self).base.world;
    return world ? ref<GameWorld>(world).physicsWorld : 0;
}

// Each of these structs names one class's three tables, so that install can take the class as a
// template argument and cannot mix tables of different classes.
struct Type65Tables {
    static u32* primary() { return vt_Type65; }
    static u32* motion() { return vt_Type65MotionState; }
    static u32* action() { return vt_Type65Action; }
};
struct Type64Tables {
    static u32* primary() { return vt_Type64; }
    static u32* motion() { return vt_Type64MotionState; }
    static u32* action() { return vt_Type64Action; }
};
struct Type59Tables {
    static u32* primary() { return vt_Type59; }
    static u32* motion() { return vt_Type59MotionState; }
    static u32* action() { return vt_Type59Action; }
};
struct Type60Tables {
    static u32* primary() { return vt_Type60; }
    static u32* motion() { return vt_Type60MotionState; }
    static u32* action() { return vt_Type60Action; }
};
struct Type61Tables {
    static u32* primary() { return vt_Type61; }
    static u32* motion() { return vt_Type61MotionState; }
    static u32* action() { return vt_Type61Action; }
};
struct Type63Tables {
    static u32* primary() { return vt_Type63; }
    static u32* motion() { return vt_Type63MotionState; }
    static u32* action() { return vt_Type63Action; }
};
struct Type58Tables {
    static u32* primary() { return vt_Type58; }
    static u32* motion() { return vt_Type58MotionState; }
    static u32* action() { return vt_Type58Action; }
};
struct Type57Tables {
    static u32* primary() { return vt_Type57; }
    static u32* motion() { return vt_Type57MotionState; }
    static u32* action() { return vt_Type57Action; }
};

}  // namespace

// ---- types 65 and 66 ----

GUEST_FN(f_00174b18) {
    // The class's tables go back in before the base destructor runs, as C++ does at the start of
    // each destructor, so virtual calls made from here on start from this class.
    install<Type65Tables>(r0);
    return f_00174274(r0, 0, 0, 0, sp);
}
// This is the entry for callers that hold the action address: with the action at 1372, the object
// starts at 1000.
GUEST_FN(f_00174b08) { return f_00174b18(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
// The same destructor, for callers that hold the address of the interface at offset 4.
GUEST_FN(f_00174b10) { return f_00174b18(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00174c24) {
    // The full destructor runs first, and only then does f_0027e660 get the address. The r0
    // returned afterwards is just the old address and must not be used as an object.
    f_00174b18(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
// The adjustment has to come before the destructor, because f_0027e660 needs the start of the
// object and not the address of an interface inside it.
GUEST_FN(f_00174c14) { return f_00174c24(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00174c1c) { return f_00174c24(r0 - 4, 0, 0, 0, sp); }
// Types 65 and 66 share this class, so the test cannot tell them apart; code that needs to know
// reads typeId.
GUEST_FN(f_001749d8) { return ret(is_class(r1, 1)); }

// ---- types 64 ----

GUEST_FN(f_00175030) {
    install<Type64Tables>(r0);
    return f_00174274(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00175020) { return f_00175030(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00175028) { return f_00175030(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00175298) {
    f_00175030(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00175288) { return f_00175298(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00175290) { return f_00175298(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00174f24) { return ret(is_class(r1, 2)); }

// ---- types 59 ----

GUEST_FN(f_001755f0) {
    install<Type59Tables>(r0);
    return f_00174274(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001755e0) { return f_001755f0(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_001755e8) { return f_001755f0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00175c60) {
    f_001755f0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00175c50) { return f_00175c60(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00175c58) { return f_00175c60(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001752e8) { return ret(is_class(r1, 4)); }

// ---- types 60 ----

GUEST_FN(f_00175e48) {
    install<Type60Tables>(r0);
    return f_00174274(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00175e38) { return f_00175e48(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00175e40) { return f_00175e48(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00175f2c) {
    f_00175e48(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00175f1c) { return f_00175f2c(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00175f24) { return f_00175f2c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00175cb0) { return ret(is_class(r1, 6)); }

// ---- types 61 ----

GUEST_FN(f_00176710) {
    install<Type61Tables>(r0);
    // The grenade's own member ends first, while the object is still whole, and the base
    // destructor follows. It is the counterpart of the f_0017aa50 call in the constructor, so the
    // two must stay paired.
    f_00065754(r0 + offsetof(StickyGrenade, beepVoice), 0, 0, 0, sp);
    return f_00174274(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00176700) { return f_00176710(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00176708) { return f_00176710(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00176b1c) {
    // Going through f_00176710 rather than the base destructor is what ends the beep voice before
    // the storage goes.
    f_00176710(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00176b0c) { return f_00176b1c(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00176b14) { return f_00176b1c(r0 - 4, 0, 0, 0, sp); }
// The class offsets do not follow the order of the type ids: 59 has offset 4, 61 has 5 and 60 has
// 6. They must stay distinct, since each one forms a class id.
GUEST_FN(f_00176530) { return ret(is_class(r1, 5)); }

// ---- types 62 and 63 ----

GUEST_FN(f_00177418) {
    install<Type63Tables>(r0);
    return f_00174274(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00177408) { return f_00177418(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00177410) { return f_00177418(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00177504) {
    f_00177418(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_001774f4) { return f_00177504(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_001774fc) { return f_00177504(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0017728c) { return ret(is_class(r1, 7)); }

// ---- types 58 ----

GUEST_FN(f_001776b4) {
    install<Type58Tables>(r0);
    return f_00174274(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001776a4) { return f_001776b4(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_001776ac) { return f_001776b4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00177794) {
    f_001776b4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00177784) { return f_00177794(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_0017778c) { return f_00177794(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0017763c) { return ret(is_class(r1, 8)); }

// ---- types 57 ----

GUEST_FN(f_00177834) {
    install<Type57Tables>(r0);
    return f_00174274(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00177824) { return f_00177834(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_0017782c) { return f_00177834(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00177950) {
    f_00177834(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00177940) { return f_00177950(r0 - PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_00177948) { return f_00177950(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001777e4) { return ret(is_class(r1, 9)); }

// ---- construction ----

// Types 65 and 66 (this, world, type id): the type id given is kept.
GUEST_FN(f_00174b60) {
    // The caller's type id in r2 goes through unchanged, unlike in the constructors below, which
    // put in a fixed one. The reset later relies on it to choose between 65 and 66.
    f_001742dc(r0, r1, r2, r3, sp);
    // This must follow the base construction, so that the pointers left in the object are those of
    // this class.
    install<Type65Tables>(r0);
    Projectile& p = P(r0);
    p.speed = tuning<float>(kWord65Speed, sp);
    // Damage is not set here, because it depends on the type; the reset f_00174c74 fills it in.
    p.radius = tuning<float>(kWord65Radius, sp);
    p.spinPhaseMs = s32(spin_phase(sp));
    filter(p, kGroupHeavy, kMaskSpitShot);
    // Bits 0x100 and 0x200 go, 0x1000000 comes in and the rest stay: 0x1200 becomes 0x1001000.
    p.base.flags = (p.base.flags & ~kSpitClear) | kSpitSet;
    // The flag must start at 0, because the frame update removes the shot as soon as it is set.
    ref<SpawningShot>(r0).spawnedFlag = 0;
    return ret(r0);
}
// Type 64.
GUEST_FN(f_00175078) {
    // The type id is fixed, so whatever the caller passes in r2 has no effect.
    f_001742dc(r0, r1, 64, r3, sp);
    install<Type64Tables>(r0);
    Projectile& p = P(r0);
    p.speed = tuning<float>(kWord64Speed, sp);
    p.radius = tuning<float>(kWord64Radius, sp);
    // This is the default amount; f_00174fec replaces it when the shooter is of type 26.
    p.damage = tuning<float>(kWord64Damage, sp);
    p.spinPhaseMs = s32(spin_phase(sp));
    filter(p, kGroupShot, kMaskCreatureShot);
    return ret(r0);
}
// Type 59.
GUEST_FN(f_00175638) {
    f_001742dc(r0, r1, 59, r3, sp);
    install<Type59Tables>(r0);
    Projectile& p = P(r0);
    p.speed = tuning<float>(kWord59Speed, sp);
    p.lifetimeMs = tuning<s32>(kWord59Lifetime, sp);
    p.rehitIntervalMs = tuning<s32>(kWord59Rehit, sp);
    filter(p, kGroupShot, kMaskPlayerShot);
    // With 0 here, the entity does not take its body's transform after each step. No other
    // constructor in this group changes the field.
    p.syncBody = 0;
    return ret(r0);
}
// Type 60.
GUEST_FN(f_00175e90) {
    f_001742dc(r0, r1, 60, r3, sp);
    install<Type60Tables>(r0);
    Projectile& p = P(r0);
    p.speed = tuning<float>(kWord60Speed, sp);
    p.lifetimeMs = tuning<s32>(kWord60Lifetime, sp);
    // The interval goes with slot 95 returning 1: a shot that flies on after a hit can meet the
    // same body again.
    p.rehitIntervalMs = tuning<s32>(kWord60Rehit, sp);
    filter(p, kGroupShot, kMaskPlayerShot);
    return ret(r0);
}
// Type 61.
GUEST_FN(f_001769d8) {
    f_001742dc(r0, r1, 61, r3, sp);
    install<Type61Tables>(r0);
    Projectile& p = P(r0);
    p.speed = tuning<float>(kWord61Speed, sp);
    p.radius = tuning<float>(kWord61Radius, sp);
    p.rehitIntervalMs = tuning<s32>(kWord61Rehit, sp);
    // The grenade is in the 32768 group but uses the same mask as the types 58, 59 and 60, and
    // that mask includes bit 32768.
    filter(p, kGroupHeavy, kMaskPlayerShot);
    StickyGrenade& g = ref<StickyGrenade>(r0);
    // The fuse length is stored right away, but the fuse counts as running only once armed is set,
    // so a grenade in flight starts with its full time.
    g.armed = 0;
    g.fuseSeconds = tuning<float>(kWord61Fuse, sp);
    // The slot has to be set up here, as the destructor hands it to f_00065754 whether or not a
    // beep was ever played.
    f_0017aa50(r0 + offsetof(StickyGrenade, beepVoice), 0, 0, 0, sp);
    g.zeroGravityLatch = 0;
    // The timer starts cleared, not running, unlike the two timers of type 57.
    g.beepTimer = TimeCounter{};
    return ret(r0);
}
// Types 62 and 63: the shot carries type id 63.
GUEST_FN(f_00177460) {
    // Shots asked for as type 62 also end up with id 63, so later code cannot tell the two apart
    // by typeId.
    f_001742dc(r0, r1, 63, r3, sp);
    install<Type63Tables>(r0);
    Projectile& p = P(r0);
    p.speed = tuning<float>(kWord63Speed, sp);
    p.damage = tuning<float>(kWord63Damage, sp);
    // The spin in f_001772d4 adds this to the shot's age, so it only shifts the starting angle and
    // not the speed of turning.
    p.spinPhaseMs = s32(spin_phase(sp));
    filter(p, kGroupShot, kMaskCreatureShot);
    return ret(r0);
}
// Type 58.
GUEST_FN(f_001776fc) {
    f_001742dc(r0, r1, 58, r3, sp);
    install<Type58Tables>(r0);
    Projectile& p = P(r0);
    // No radius is taken from the tuning, since this class's collision slot leads to the ray test
    // and not to the sweep.
    p.speed = tuning<float>(kWord58Speed, sp);
    p.lifetimeMs = tuning<s32>(kWord58Lifetime, sp);
    p.rehitIntervalMs = tuning<s32>(kWord58Rehit, sp);
    filter(p, kGroupShot, kMaskPlayerShot);
    return ret(r0);
}
// Type 57.
GUEST_FN(f_0017787c) {
    f_001742dc(r0, r1, 57, r3, sp);
    install<Type57Tables>(r0);
    Projectile& p = P(r0);
    p.speed = tuning<float>(kWord57Speed, sp);
    p.radius = tuning<float>(kWord57Radius, sp);
    // This is the one constructor here that sets a range. A range of 0 would mean an unlimited
    // flight.
    p.range = tuning<float>(kWord57Range, sp);
    filter(p, kGroupShot, kMaskShell);
    ExplosiveShell& shell = ref<ExplosiveShell>(r0);
    // The fields are the elapsed time, the duration, the flags and the curve. The timer runs from
    // the start and begins again after each 500 ms.
    shell.scaleTimer = {0, kShellPulseMs, TIMER_RUNNING | TIMER_LOOPING, kShellScaleCurve};
    // It has the same start and duration as the scale timer, so both pulses keep step as long as
    // they are advanced together; only their curves differ.
    shell.glowTimer = {0, kShellPulseMs, TIMER_RUNNING | TIMER_LOOPING, kShellGlowCurve};
    return ret(r0);
}

// ---- resets ----

GUEST_FN(f_0017511c) {
    // The base reset comes first, and the model is loaded into the state it leaves behind.
    f_001741f8(r0, r1, r2, r3, sp);
    load_model(r0, shot_names::model_64, shot_names::clip_64, sp);
    return ret(r0);
}
GUEST_FN(f_001756c4) {
    // The class has no clip, so the null passed below makes load_model skip PlayClip.
    f_001741f8(r0, r1, r2, r3, sp);
    load_model(r0, shot_names::model_59, nullptr, sp);
    return ret(r0);
}
GUEST_FN(f_00175f7c) {
    f_001741f8(r0, r1, r2, r3, sp);
    load_model(r0, shot_names::model_60, nullptr, sp);
    return ret(r0);
}
GUEST_FN(f_00176b78) {
    f_001741f8(r0, r1, r2, r3, sp);
    load_model(r0, shot_names::model_61, shot_names::clip_61, sp);
    return ret(r0);
}
GUEST_FN(f_00177554) {
    f_001741f8(r0, r1, r2, r3, sp);
    load_model(r0, shot_names::model_63, nullptr, sp);
    return ret(r0);
}
// Nothing is loaded for type 58; the base reset is its whole reset.
GUEST_FN(f_001776a0) { return f_001741f8(r0, r1, r2, r3, sp); }
GUEST_FN(f_001779a0) {
    f_001741f8(r0, r1, r2, r3, sp);
    load_model(r0, shot_names::model_57, nullptr, sp);
    return ret(r0);
}

// Types 65 and 66: damage, model and clip by type; a sphere of the shot's radius as the collision
// shape; a body of mass 5 that neither turns nor moves by the physics world's own forces.
GUEST_FN(f_00174c74) {
    f_001741f8(r0, r1, r2, r3, sp);
    Projectile& p = P(r0);
    // The class serves two types, and any id other than 65 gets the values of 66.
    const bool first = p.base.typeId == 65;
    // This is set on every reset, so an amount changed during an earlier use does not carry over.
    p.damage = tuning<float>(first ? kWord65Damage : kWord66Damage, sp);
    load_model(r0, first ? shot_names::model_65 : shot_names::model_66,
               first ? shot_names::clip_65 : shot_names::clip_66, sp);
    SharedPtr shape{};
    // The radius travels as the raw bits of the float in an integer argument. It is the radius
    // taken at construction, so the body's sphere matches the one used for the sweep.
    f_001a6a10(gaddr(&shape), fbits(p.radius), 0, 0, sp);
    f_00178598(r0, gaddr(&shape), 0, 0, sp);
    // The local reference is given up once the entity has been handed the shape; leaving this out
    // would leak one count per reset.
    f_0011339c(gaddr(&shape), 0, 0, 0, sp);
    // The body is looked up only after the shape has been handed over, and an entity without one
    // simply skips the settings.
    if (const u32 body = p.base.body.ptr.obj) {
        GuestVector k{{kNeutral, kNeutral, kNeutral, kNeutral}};
        // The zero vector is the inertia in this call, and the same vector serves as the two
        // factors below. The body keeps its mass of 5 but takes no turning.
        body_set_mass_props(body, kSpitMass, gaddr(&k));
        body_set_angular_factor(body, gaddr(&k));
        // A zero linear factor cancels the effect of forces on the body's velocity, so the flight
        // step alone decides where the shot goes.
        body_set_linear_factor(body, gaddr(&k));
    }
    return ret(r0);
}

// ---- small answers and forwarders ----

GUEST_FN(f_00174a14) { return ret(1); }
GUEST_FN(f_00174f6c) { return ret(1); }
GUEST_FN(f_00174f68) { return ret(0); }
// This turns the address of the action interface back into that of the object, 372 bytes lower.
GUEST_FN(f_00174f60) { return ret(r0 - PROJECTILE_ACTION_OFFSET); }
// This is type 59's answer in slot 95: it goes on flying after a hit.
GUEST_FN(f_00175324) { return ret(1); }
GUEST_FN(f_00175cec) { return ret(1); }
// This is type 60's answer in slot 97. A hit does not use the damage field, which its constructor
// leaves alone.
GUEST_FN(f_00175cf4) { return ret(0); }
GUEST_FN(f_001772c8) { return ret(1); }
// This is type 58's answer in slot 96, the one asked after an impact.
GUEST_FN(f_00177678) { return ret(1); }
GUEST_FN(f_00177680) { return ret(0); }
// The visual update has no work of its own here and passes on through the table, so the
// UpdatePresentation of the object's actual class is the one that runs.
GUEST_FN(f_00174a1c) { return vcall(r0, ShotSlot::UpdatePresentation, r1, r2, 0, sp); }
GUEST_FN(f_00174f74) { return vcall(r0, ShotSlot::UpdatePresentation, r1, r2, 0, sp); }
GUEST_FN(f_00177688) { return vcall(r0, ShotSlot::UpdatePresentation, r1, r2, 0, sp); }
// Types 64, 61 and 57 forward to the sweep, the test that needs a radius, and all three
// constructors set one.
GUEST_FN(f_0017501c) { return f_001743ac(r0, r1, r2, r3, sp); }
GUEST_FN(f_00176644) { return f_001743ac(r0, r1, r2, r3, sp); }
GUEST_FN(f_00177820) { return f_001743ac(r0, r1, r2, r3, sp); }
// Types 62/63 and 58 forward to the ray test instead, and their constructors set no radius.
GUEST_FN(f_001772d0) { return f_00174144(r0, r1, r2, r3, sp); }
GUEST_FN(f_0017769c) { return f_00174144(r0, r1, r2, r3, sp); }

// ---- types 65 and 66 ----

// Collision test (this, from, to): the shot's own body is out of the world during its sweep,
// and comes back unless the shot has been taken out of play meanwhile.
GUEST_FN(f_00174a30) {
    const Projectile& p = P(r0);
    // Both values are taken before the sweep and used again after it, so the body put back is the
    // very one that was taken out.
    const u32 world = physics_world(r0), body = p.base.body.ptr.obj;
    // Left in the world, the body would lie right on the sweep's path and the shot could hit
    // itself. Without a world or a body there is nothing to take out, and the sweep still runs.
    if (world && body) world_remove_object(world, body);
    f_001743ac(r0, r1, r2, r3, sp);
    // The flags are read again here because a hit during the sweep can change them. Adding the
    // body of a removed shot would leave it in the world without its owner.
    if (world && body && !(P(r0).base.flags & kRemovedFlag))
        world_add_body(world, body, P(r0).base.collisionGroup, P(r0).base.collisionMask);
    // The sweep's own result is dropped; its effects come from the hit operations it calls.
    return ret(0);
}

// Spawn once (this): the type-77 entity at the body's transform.
GUEST_FN(f_00174a98) {
    SpawningShot& s = ref<SpawningShot>(r0);
    // A sweep can report more than one static hit, and the shot goes on existing until its next
    // frame update, so later calls must do nothing.
    if (s.spawnedFlag) return ret(0);
    // The flag is set before the spawn, so a call that arrives while the entity is being made
    // already finds it.
    s.spawnedFlag = 1;
    alignas(16) GuestTransform at{};
    // The effect takes the body's own transform, so it appears where the physics has the shot at
    // this moment.
    if (const u32 body = s.base.base.body.ptr.obj) body_transform(body, gaddr(&at));
    SharedSlot spawned{};
    f_00226160(gaddr(&spawned), s.base.base.world, SHOT_SPAWNED_TYPE, gaddr(&at), sp);
    // Only the local reference ends here; the entity was created in the shot's world by the call
    // above.
    f_00065634(gaddr(&spawned), 0, 0, 0, sp);
    return ret(0);
}

// Frame update (this, dtMs): a shot that has spawned its effect ends.
GUEST_FN(f_00174ae0) {
    // The hit only sets the flag and the removal waits for this call, so the shot is not removed
    // from within its own sweep. The shared frame update is skipped in that case.
    if (ref<SpawningShot>(r0).spawnedFlag) return vcall(r0, EntitySlot::Remove, 0, 0, 0, sp);
    return f_00174724(r0, r1, r2, r3, sp);
}

// ---- type 64 ----

// Acceleration (out, this): none in a zero-gravity place, else falling by the tuning's gravity.
GUEST_FN(f_00174f88) {
    // The result address comes first and the shot second, the reverse of the other operations,
    // because a returned structure's address takes the first register.
    float* out = ptr<float>(r0);
    // Only the low byte of the answer counts as the bool; the upper bits are masked off.
    const bool weightless = (lo32(f_00178d68(r1, 0, 0, 0, sp)) & 0xFF) != 0;
    out[0] = out[2] = out[3] = kNeutral;
    // The word is used with the sign it has in the tuning and acts on the second component alone.
    // It is read on each call, so a changed gravity also reaches shots already in flight.
    out[1] = weightless ? kNeutral : tuning<float>(kWord64Gravity, sp);
    return ret(r0);
}

// Shooter damage (this, shooter): a type-26 shooter gives its own damage.
GUEST_FN(f_00174fec) {
    // A shooter of 0 or of another type keeps the amount from the constructor. The call has to
    // come after construction, which would otherwise overwrite the new value.
    if (r1 && ref<Entity>(r1).typeId == kShooterType26) P(r0).damage = tuning<float>(kWord64DamageFrom26, sp);
    return ret(0);
}

// ---- types 62 and 63 ----

// Spin (this, a, dt): the spin node turns with the shot's age and phase.
GUEST_FN(f_001772d4) {
    const Projectile& p = P(r0);
    // The angle is worked out afresh from age and phase and not added up, so it does not depend on
    // the frame rate and dt goes unused. An age of 200 ms and a phase of 300 ms give 5 radians; a
    // full turn takes about 628 ms.
    const float angle = float(p.base.timeA + p.spinPhaseMs) * kSpinRate;
    const u32 holder = p.base.model.ptr.obj;
    // A shot without a model has nothing to turn.
    if (!holder) return ret(0);
    cu::LocalText name(shot_names::spin_node_63, sp);
    // The node is looked up by name on each update, so no pointer to it can go stale when the
    // model changes. A model without such a node gives 0 and stays still.
    const u32 node = lo32(f_0005984c(holder, name.addr(), 1, 0, sp));
    if (node)
        f_0036c128(node, fbits(-angle), fbits(0.0f), fbits(0.0f), StackArgs(sp, {fbits(kSpinAxisZ)}).sp);
    // The turn above is about the axis (0, 0, 1), with the angle negated. The axis' z is the fifth
    // argument and goes on the guest stack, since only four fit in registers.
    return ret(0);
}
