// The sound emitter: the world entity (type 113) that plays the positional sound its level
// placement names, after a delay, as often as the placement asks, switched on and off by the
// trigger zone it derives from and by named events.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/entities/entity_layout.h"
#include "guest.h"

namespace sound {

// Emitter states.
constexpr s32 kEmitterWaiting = 0;
constexpr s32 kEmitterOff = 1;
constexpr s32 kEmitterArmed = 2;
constexpr s32 kEmitterPlaying = 3;
constexpr s32 kEmitterFinished = 4;

struct SoundEmitter {
    u32 vtables[4];        // +0
    u32 world;             // +16
    u8 entity_a[24];       // +20
    SharedSlot placement;  // +44 the level placement the emitter was made from
    u8 entity_b[16];       // +56
    u32 flags;             // +72
    u8 entity_c[296];      // +76
    u8 triggered;          // +372 set once the trigger zone has been triggered
    u8 pad[3];             // +373
    s32 state;             // +376
    s32 delay;             // +380 counted down by the update's elapsed time
    s32 starts;            // +384
    SharedSlot handle;     // +388 the SoundHandle, made at the first start
};
static_assert(sizeof(SoundEmitter) == 400 && offsetof(SoundEmitter, placement) == 44 &&
              offsetof(SoundEmitter, flags) == 72 && offsetof(SoundEmitter, triggered) == 372 &&
              offsetof(SoundEmitter, state) == 376 && offsetof(SoundEmitter, handle) == 388);
static_assert(offsetof(SoundEmitter, placement) == offsetof(Entity, placement) &&
              offsetof(SoundEmitter, flags) == offsetof(Entity, flags) &&
              offsetof(SoundEmitter, triggered) == sizeof(Entity));

// Fields of the level placement the emitter reads.
constexpr u32 kPlacementSound = 236;   // pointer to the EmitterSound record
constexpr u32 kPlacementArmed = 248;   // non-zero: armed at start and after a reset
constexpr u32 kPlacementRadius = 324;  // float; above 0: starts off
constexpr u32 kPlacementVolume = 328;  // non-zero: starts off

// The sound record of a placement.
struct EmitterSound {
    WStringWords name;    // +0
    WStringWords finish;  // +20 the finishing mode's name
    s32 base_delay;       // +40
    s32 extra_delay;      // +44 when positive, a random part in [0, extra) is added
    s8 repeats;           // +48 0: without end
    u8 pad[3];
    WStringWords on_event;   // +52 the event that calls slot 88
    WStringWords off_event;  // +72 the event that calls slot 89
};
static_assert(sizeof(EmitterSound) == 92 && offsetof(EmitterSound, base_delay) == 40 &&
              offsetof(EmitterSound, repeats) == 48 && offsetof(EmitterSound, on_event) == 52 &&
              offsetof(EmitterSound, off_event) == 72);

// Class ids the class test answers for: its own, its base's (and the entity's, ENTITY_CLASS_ID).
constexpr u32 kSoundEmitterClassId = 882043;
constexpr u32 kEmitterBaseClassOffset = 39;

// A finishing mode of this name switches the emitter off instead of finishing it.
extern const char16_t kEmitterSwitchOffMode[];
// Link events the emitter fires: on each start, when a sound has ended, when it finishes.
extern const char16_t kEmitterStartEvent[];
extern const char16_t kEmitterEndEvent[];
extern const char16_t kEmitterFinishEvent[];

// The emitter's own steps of its overrides, each run after the base operation.
void emitter_build_step(u32 emitter, u32 sp);
void emitter_update_step(u32 emitter, s32 elapsed, u32 sp);
void emitter_switch_off_step(u32 emitter, u32 sp);
void emitter_switch_on_step(u32 emitter, u32 sp);
void emitter_reset_step(u32 emitter, u32 sp);
void emitter_event_step(u32 emitter, u32 name, u32 sp);

}  // namespace sound
