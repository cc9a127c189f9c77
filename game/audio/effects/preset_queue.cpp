// The preset queue of the comb and all-pass effect: the install command keeps a bank of three
// 940-byte presets and a two-entry queue of pending ones for the effect's crossfades.
#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// An install picks a bank slot for the current write entry, copies the preset there, marks the
// entry loaded and flips the write index, while a null preset skips the queue and sets the state
// and its copy to zero.
constexpr u32 kPresetSize = 940;
constexpr u32 kBank = 280;
constexpr u32 kStructures = 284;
constexpr u32 kSecondPart = 300;
constexpr u32 kFadeMark = 304;
constexpr u32 kState = 328;
constexpr u32 kStateCopy = 332;
constexpr u32 kLoaded = 338;  // + entry
constexpr u32 kWriteIndex = 341;
constexpr u32 kReadIndex = 342;
constexpr u32 kAssigned = 343;  // + entry
constexpr u32 kTaken = 345;     // + entry
constexpr u32 kWaiting = 347;
constexpr s32 kFadeStart = -100;

// Two assigned entries can exclude at most two of the three slots, so the loop finds one neither
// names: entries 0 and 1 give slot 2, entries 0 and 0 give slot 1.
u32 new_slot(u32 inst) {
    for (u32 s = 0; s < 3; s++)
        if (ref<u8>(inst + kAssigned) != s && ref<u8>(inst + kAssigned + 1) != s) return s;
    return 0;
}

}  // namespace

// Install command {handler, instance, preset or 0}.
GUEST_FN(f_002b6294) {
    const u32 inst = load32(r0 + 4), preset = load32(r0 + 8);
    if (preset == 0) {
        const u32 structures = load32(inst + kStructures);
        f_002b09f0(inst, structures, structures + load32(inst + kSecondPart), 0, sp);
        f_002b04a0(inst, structures + load32(inst + kSecondPart), 0, 0, sp);
        store32(inst + kState, 0);
        store32(inst + kStateCopy, 0);
        return ret(12);
    }
    auto& state = ref<u32>(inst + kState);
    if (state == 0 || state == 1 || state == 4 || state == 5) state++;
    auto& w = ref<u8>(inst + kWriteIndex);
    auto& r = ref<u8>(inst + kReadIndex);
    auto& waiting = ref<u8>(inst + kWaiting);
    if (w == r && ref<u8>(inst + kLoaded + w) == 1 && !waiting) {
        waiting = 1;
        ref<u8>(inst + kAssigned + w) = u8(new_slot(inst));
    } else if (waiting) {
        // The read entry's slot is noted as taken before r flips, since afterwards r would index
        // the other entry.
        ref<u8>(inst + kTaken + r) = ref<u8>(inst + kAssigned + r);
        r ^= 1;
        ref<u8>(inst + kAssigned + w) = u8(new_slot(inst));
    }
    ref<s32>(inst + kFadeMark) = kFadeStart;
    // The modulo keeps the copy inside the three-preset bank whatever the byte holds.
    const u32 slot = ref<u8>(inst + kAssigned + w) % 3;
    std::memcpy(ptr<void>(load32(inst + kBank) + slot * kPresetSize), ptr<void>(preset), kPresetSize);
    ref<u8>(inst + kLoaded + w) = 1;
    w ^= 1;
    store32(inst + kStateCopy, state);
    return ret(12);
}
