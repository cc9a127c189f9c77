// Helpers the behaviour states share: typed access to states and machines, allocation and
// destruction of states through the default allocator, request texts, and the class tables of
// the state classes (primary table and the two listener interfaces), whose slots are translated
// functions or, for overrides the library's table holds without a function of its own, host
// operations reached through stubs.
#pragma once

#include <initializer_list>

#include "game/behaviour/behaviour_layout.h"
#include "game/camera/utility_support.h"
#include "guest.h"

namespace beh {

inline BehaviourState& S(u32 state) { return ref<BehaviourState>(state); }
inline StateMachine& M(u32 machine) { return ref<StateMachine>(machine); }
inline u32 owner_of(u32 state) { return M(S(state).machine).owner; }

// A state's block: the default allocator's aligned allocate (flags 0, alignment 4); 0 when the
// heap is exhausted.
inline u32 alloc_state(u32 size, u32 sp) { return cu::alloc_object(size, sp); }
// Runs a state's complete destructor and gives its block back to the default allocator.
void destroy_state(u32 state, u32 sp);

// The name a state answers (its GetName, by value) into `out`.
inline void state_name(u32 state, WString& out, u32 sp) {
    call_ind(ref<u32>(S(state).vtable + 4 * StateSlot::GetName), gaddr(&out), state, 0, 0, sp);
}

// Copies a string with the source's own allocator.
void copy_name(WString& to, const WString& from, u32 sp);
// Overwrites a record: kind, state, and the name from a literal.
void set_request(u32 record, s32 kind, u32 state, const char16_t* name, u32 sp);

// One slot of a class table: a function of the program, translated or host-only. A function
// the function table holds is stored by its code address; any other is reached through a stub.
struct Slot {
    fn_t fn;
    const char* name;  // stub name of a host-only operation
    Slot(fn_t f) : fn(f), name("behaviour_operation") {}
    Slot(fn_t f, const char* n) : fn(f), name(n) {}
};

// The three tables of one state class, built from the base class's slots and the class's own
// overrides. Override slots number the primary table 0-23, the clip-event interface 24 and the
// clip-range interface 25-27.
constexpr u32 CLASS_SLOTS = u32(StateSlot::Count) + u32(ClipEventSlot::Count) + u32(ClipRangeSlot::Count);
constexpr u32 EVENT_SLOT = StateSlot::Count;
constexpr u32 RANGE_SLOT = u32(StateSlot::Count) + u32(ClipEventSlot::Count);

struct ClassTables {
    u32 primary[StateSlot::Count];
    u32 events[ClipEventSlot::Count];
    u32 ranges[ClipRangeSlot::Count];
    u32 stubs[CLASS_SLOTS];
};

struct Override {
    u32 slot;
    Slot fn;
};

// Fills a class's tables (again after the library was loaded anew) and installs them on a state.
void install(u32 state, ClassTables& t, std::initializer_list<Override> overrides);

// The base class's tables, as installed by its constructor and destructors.
void install_base_tables(u32 state);

}  // namespace beh

namespace beh {

// Writes one table word: the code address of a translated function, else a stub kept in `stub`.
void fill_slot(u32& word, u32& stub, const Slot& s);

// Installs a derived class's tables on a state whose base constructor installed the base's:
// the words the state holds now, with the class's overrides.
void install_over(u32 state, ClassTables& t, std::initializer_list<Override> overrides);

}  // namespace beh

namespace beh {

// What the destructors of classes whose own fields need no clean-up do: the base state's
// destructor, and for the deleting one the global delete after it.
uint64_t destroy_plain(u32 state, u32 sp);
uint64_t destroy_plain_and_delete(u32 state, u32 sp);
// GetName of a class: its name text into the result string.
uint64_t answer_name(u32 result, const char16_t* name, u32 sp);
// Whether a string holds exactly the text (same length, same code units).
bool name_is(u32 name, const char16_t* text);

// The literal a name operation always answers, kept beside the operation (a translated function)
// where it is defined, so that a comparison with a state's name can read the text in place. An
// operation nobody recorded has its name produced by calling it.
bool record_name_literal(fn_t op, const char16_t* text);
// The recorded literal of the name operation at a class table's word, or nullptr.
const char16_t* name_literal(u32 op_word);

}  // namespace beh
