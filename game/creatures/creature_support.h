// Small helpers the creature classes share: yes/no answers of their operations, part and variant
// queries, tuning words, names returned by value, the behaviour states they make and push, and
// the profile unlocks they announce.
#pragma once

#include "game/creatures/creature_layout.h"
#include "guest.h"

namespace creature {

inline bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
// The yes/no answer of one of the object's operations, given one argument.
inline bool ask(u32 self, u32 slot, u32 a, u32 sp) { return yes(vcall(self, slot, a, 0, 0, sp)); }
inline bool intact(u32 self, u32 part, u32 sp) {
    return ask(self, CreatureEntitySlot::IsPartIntact, part, sp);
}
inline bool variant(u32 self, u32 sp) { return ask(self, CreatureEntitySlot::IsVariant, 0, sp); }
// Parts 2 and 4 intact, asked in that order.
inline bool both_intact(u32 self, u32 sp) { return intact(self, 2, sp) && intact(self, 4, sp); }

// Word `index` of the tuning record, as a float or as a 32-bit number.
float tuning_float(u32 index, u32 sp);
u32 tuning_word(u32 index, u32 sp);

// A name returned by value: a new string holding the literal in the caller's result record.
u64 name_out(u32 out, const char16_t* text, u32 sp);

// A block for a behaviour state the creature makes (0 when the allocator has none).
u32 state_block(u32 sp);
// Pushes the state on the creature's machine; a missing state or machine pushes nothing.
void push_state(u32 creature, u32 state, u32 sp);

// Unlocks the profile's unlock-table entry of that name.
void unlock(const char16_t* name, u32 sp);

}  // namespace creature
