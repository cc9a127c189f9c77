// The application state stack and the state base. The stack holds the states through shared
// pointers, bottom first, tells each one when it is added, removed, becomes the top state or
// stops being it, and keeps a second list, the active states (from the topmost opaque state up),
// which receive the per-frame update, the tick, the draw and the notifications. Changes mark the
// stack dirty; the active list is rebuilt at the start of the next dispatch.
#include <vector>

#include "game/core/kernel_types.h"
#include "game/core/types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Names of the notifications the stack and the state base send.
constexpr char16_t kNoteBecameTop[] = u"stateBecameTop";
constexpr char16_t kNoteLeavingTop[] = u"stateLeavingTop";
constexpr char16_t kNoteAdded[] = u"stateAdded";
constexpr char16_t kNoteRemoved[] = u"stateRemoved";
constexpr char16_t kNoteViewSize[] = u"stateViewSize";
// Name of the action the stack registers with the UI bindings.
constexpr char16_t kActionName[] = u"stateStack.findRoot";

constexpr u32 ENTRY_SIZE = sizeof(StateEntry);

// ---- shared pointers ----

void retain(const SharedPtr& p) {
    SharedPtr copy;
    shared_copy(copy, p);
}

void release(SharedPtr p, u32 sp) { shared_release(p, sp); }

// dst := a copy of src; the previous content is released last.
void assign(SharedPtr& dst, const SharedPtr& src, u32 sp) {
    SharedPtr copy = src;
    retain(copy);
    const SharedPtr old = dst;
    dst = copy;
    release(old, sp);
}

// ---- entry vectors ----

StateStack& stack_at(u32 a) { return ref<StateStack>(a); }
StateVector& vector_at(u32 a) { return ref<StateVector>(a); }
u32 count(const StateVector& v) { return (v.end - v.begin) / ENTRY_SIZE; }
StateEntry& entry(const StateVector& v, u32 i) { return ref<StateEntry>(v.begin + ENTRY_SIZE * i); }
u32 state_of(const StateVector& v, u32 i) { return entry(v, i).obj; }

// Index of the first entry holding the state; the count when there is none.
u32 find(const StateVector& v, u32 state) {
    const u32 n = count(v);
    for (u32 i = 0; i < n; i++)
        if (state_of(v, i) == state) return i;
    return n;
}

// Inserts copies of the entries before the position (an address inside the vector, or its end).
// The entries are copied first, so they may lie in the vector itself. Growth doubles the
// capacity (1 entry at least, more when a range needs it). Answers the address of the first
// inserted entry.
u32 insert_entries(u32 vector, u32 pos, const StateEntry* first, u32 n, u32 sp) {
    auto& v = vector_at(vector);
    const u32 index = (pos - v.begin) / ENTRY_SIZE;
    if (n == 0) return pos;
    std::vector<StateEntry> copies(first, first + n);
    for (const StateEntry& e : copies) retain(e);
    const u32 size = count(v);
    if ((v.cap - v.end) / ENTRY_SIZE < n) {
        u32 capacity = size == 0 ? 1 : 2 * size;
        if (capacity < size + n) capacity = size + n;
        const u32 fresh = lo32(f_0027e8e8(capacity * ENTRY_SIZE, 0, 0, 0, sp));
        if (!fresh) {
            for (const StateEntry& e : copies) release(e, sp);
            return pos;
        }
        if (size) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), size * ENTRY_SIZE);
        if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
        v.begin = fresh;
        v.end = fresh + size * ENTRY_SIZE;
        v.cap = fresh + capacity * ENTRY_SIZE;
    }
    const u32 at = v.begin + index * ENTRY_SIZE;
    if (n) {  // an empty vector has no storage: nothing to move
        std::memmove(ptr<void>(at + n * ENTRY_SIZE), ptr<void>(at), v.end - at);
        std::memcpy(ptr<void>(at), copies.data(), n * ENTRY_SIZE);
    }
    v.end += n * ENTRY_SIZE;
    return at;
}

// Takes the entries [from, to) out of the vector (the rest keeps its order) and answers them;
// the caller releases them once the vector is consistent again.
std::vector<StateEntry> take_out(StateVector& v, u32 from, u32 to) {
    std::vector<StateEntry> out;
    for (u32 i = from; i < to; i++) out.push_back(entry(v, i));
    const u32 a = v.begin + from * ENTRY_SIZE, b = v.begin + to * ENTRY_SIZE;
    if (v.end != b) std::memmove(ptr<void>(a), ptr<void>(b), v.end - b);
    v.end -= b - a;
    return out;
}

// Takes out every entry holding the state.
std::vector<StateEntry> take_out_state(StateVector& v, u32 state) {
    std::vector<StateEntry> out;
    u32 kept = v.begin;
    for (u32 e = v.begin; e != v.end; e += ENTRY_SIZE) {
        if (ref<StateEntry>(e).obj == state) {
            out.push_back(ref<StateEntry>(e));
        } else {
            ref<StateEntry>(kept) = ref<StateEntry>(e);
            kept += ENTRY_SIZE;
        }
    }
    v.end = kept;
    return out;
}

void release_all(const std::vector<StateEntry>& entries, u32 sp) {
    for (const StateEntry& e : entries) release(e, sp);
}

// Releases every entry and frees the storage.
void destroy_vector(StateVector& v, u32 sp) {
    std::vector<StateEntry> entries = take_out(v, 0, count(v));
    if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
    v.begin = v.end = v.cap = 0;
    release_all(entries, sp);
}

// ---- states ----

const char16_t* name_of(s32 code) {
    switch (code) {
        case NOTE_BECAME_TOP:
            return kNoteBecameTop;
        case NOTE_LEAVING_TOP:
            return kNoteLeavingTop;
        case NOTE_ADDED:
            return kNoteAdded;
        default:
            return kNoteRemoved;
    }
}

bool send(u32 state, s32 code, u32 sp) {
    Notification n{gaddr(name_of(code)), code, {0, 0}};
    return lo32(vcall(state, STATE_SLOT_NOTIFY, gaddr(&n), u32(code), 0, sp)) & 0xFF;
}

bool is_opaque(u32 state, u32 sp) { return lo32(vcall(state, STATE_SLOT_OPAQUE, 0, 0, 0, sp)) & 0xFF; }

void send_to_last(u32 stack, s32 code, u32 sp) {
    const StateVector& v = stack_at(stack).states;
    if (count(v)) send(state_of(v, count(v) - 1), code, sp);
}

// Owner := the stack; enter with the stack's context and the entry; then code 7.
void take_in(u32 stack, u32 state, u32 entry_addr, u32 sp) {
    ref<AppState>(state).owner = stack;
    vcall(state, STATE_SLOT_ENTER, gaddr(&stack_at(stack).context), entry_addr, 0, sp);
    send(state, NOTE_ADDED, sp);
}

// The current top state: the state just below the root when the root is on the stack (none
// when the root is at the bottom), else the last state; 0 for an empty stack.
u32 current_top(const StateStack& s) {
    const u32 n = count(s.states);
    if (n == 0) return 0;
    if (s.root.ptr.obj) {
        const u32 r = find(s.states, s.root.ptr.obj);
        if (r < n) return r == 0 ? 0 : state_of(s.states, r - 1);
    }
    return state_of(s.states, n - 1);
}

// Index of the root's entry; the count when there is no root or it is not on the stack.
u32 root_index(const StateStack& s) {
    return s.root.ptr.obj ? find(s.states, s.root.ptr.obj) : count(s.states);
}

// ---- dispatch ----

// The active states of one pass, each held for the length of the pass: a state that the pass
// removes or replaces (even when the pass rebuilds the active list) lives until it ends.
class ActivePass {
public:
    ActivePass(u32 stack, u32 sp) : sp_(sp) {
        f_0034e8e8(stack, 0, 0, 0, sp);
        const StateVector& a = stack_at(stack).active;
        size_ = count(a);
        // A frame's few states fit in the pass itself; a longer list takes the heap.
        if (size_ > INLINE_STATES) {
            more_.reserve(size_);
            for (u32 i = 0; i < size_; i++) more_.push_back(entry(a, i));
        } else {
            for (u32 i = 0; i < size_; i++) inline_[i] = entry(a, i);
        }
        for (u32 i = 0; i < size_; i++) retain(at(i));
    }
    ~ActivePass() {
        for (u32 i = 0; i < size_; i++) release(at(i), sp_);
    }
    ActivePass(const ActivePass&) = delete;
    ActivePass& operator=(const ActivePass&) = delete;
    u32 size() const { return size_; }
    u32 state(u32 i) const { return at(i).obj; }

private:
    static constexpr u32 INLINE_STATES = 8;
    const StateEntry& at(u32 i) const { return size_ > INLINE_STATES ? more_[i] : inline_[i]; }
    u32 sp_;
    u32 size_ = 0;
    StateEntry inline_[INLINE_STATES]{};
    std::vector<StateEntry> more_;
};

// ---- bound member pointers {function or table offset, adjustment} ----

struct MemberPointer {
    u32 function;    // code address, or the table offset when the adjustment is odd
    u32 adjustment;  // twice the object offset, plus 1 for a function taken from the table
};

// The bound call lives for one call only: its context copy is a plain pair.
struct BoundContextCall {
    MemberPointer member;
    SharedPtr context;
};
static_assert(sizeof(BoundContextCall) == 16);

struct BoundObjectCall {
    MemberPointer member;
    u32 object;
};

u64 call_member(const MemberPointer& m, u32 object, u32 a, u32 b, u32 c, u32 sp) {
    const u32 self = object + u32(s32(m.adjustment) >> 1);
    const u32 target = (m.adjustment & 1) ? ref<u32>(ref<u32>(self) + m.function) : m.function;
    return call_ind(target, self, a, b, c, sp);
}

struct CallbackHolderWords {
    u32 manager;
    u32 storage[3];
};

}  // namespace

// The stack's table: destructors, then notify where a state has its notify, then the tick.
GUEST_TABLE(vt_StateStack, f_0034f9b4, f_0034fa54, f_0034ea94, f_0034ea24);
// The state base: notify, tick and is-opaque belong to every derived state.
GUEST_TABLE(vt_AppState, f_0034dbbc, f_0034dc20, 0, f_0034dbc0, f_0034dc34, 0, 0, f_0034dbc4);
// The action the stack registers: {manager, invoker} of a trivially copyable bound call, and the
// member it calls.
GUEST_TABLE(vt_StackActionCallback, f_0034dc74, f_0034dcb0);
GUEST_TABLE(g_stack_action_target, f_0034f170);

// ---- state base ----

// Constructor (state, descriptor).
GUEST_FN(f_0034db90) {
    ref<AppState>(r0) = {gaddr(vt_AppState), 0, 0, 0, r1};
    return ret(r0);
}

// Enter step (state, context shared pointer): the view's size, then code 9 with that size.
GUEST_FN(f_0034dbc4) {
    auto& s = ref<AppState>(r0);
    const auto& view = ref<StateContextView>(ref<SharedPtr>(r1).obj);
    s.width = view.width;
    s.height = view.height;
    Notification n{gaddr(kNoteViewSize), NOTE_VIEW_SIZE, {u32(s.width), u32(s.height)}};
    vcall(r0, STATE_SLOT_NOTIFY, gaddr(&n), u32(NOTE_VIEW_SIZE), 0, sp);
    return ret(r0);
}

// Empty base destructor.
GUEST_FN(f_0034dbbc) { return ret(r0); }

// Empty bodies.
GUEST_FN(f_0034dbc0) { return ret(r0); }
GUEST_FN(f_0034dc34) { return ret(r0); }
GUEST_FN(f_0034dc38) { return ret(r0); }
GUEST_FN(f_0034dc54) { return ret(r0); }
GUEST_FN(f_0034dc58) { return ret(r0); }
GUEST_FN(f_0034dce0) { return ret(r0); }

// Deleting destructors of classes with nothing to destroy.
GUEST_FN(f_0034dc20) { return f_0027e660(r0, 0, 0, 0, sp); }
GUEST_FN(f_0034dce4) { return f_0027e660(r0, 0, 0, 0, sp); }
GUEST_FN(f_0034dcf8) { return f_0027e660(r0, 0, 0, 0, sp); }
GUEST_FN(f_0034dd0c) { return f_0027e660(r0, 0, 0, 0, sp); }
GUEST_FN(f_0034dd20) { return f_0027e660(r0, 0, 0, 0, sp); }

// ---- small helpers ----

// Is on stack (stack, state shared pointer): the state's owner is this stack.
GUEST_FN(f_0034dc3c) {
    const u32 state = ref<SharedPtr>(r1).obj;
    return ret(state && ref<AppState>(state).owner == r0 ? 1 : 0);
}

// The object of a shared pointer.
GUEST_FN(f_0034dc5c) { return ret(ref<SharedPtr>(r0).obj); }

// Member pointer (result, function, adjustment).
GUEST_FN(f_0034dc64) {
    ref<MemberPointer>(r0) = {r1, r2};
    return ret(r0);
}

// Manager of a trivially copyable callback (source storage, destination storage, operation):
// clone and move copy the storage; destroy has nothing to do.
namespace {
u64 copy_callback(u32 source, u32 destination, u32 operation) {
    if (operation <= 1) std::memmove(ptr<void>(destination), ptr<void>(source), 3 * 4);
    return ret(destination);
}
}  // namespace
GUEST_FN(f_0034dc74) { return copy_callback(r0, r1, r2); }
GUEST_FN(f_0034fe78) { return copy_callback(r0, r1, r2); }

// Invoker of a bound call (storage {member pointer, object}, arguments).
GUEST_FN(f_0034dcb0) {
    const auto& call = ref<BoundObjectCall>(r0);
    return call_member(call.member, call.object, r1, r2, r3, sp);
}

// Bound context call (result, function, adjustment, context shared pointer): the member
// pointer and a copy of the context.
GUEST_FN(f_0034dd34) {
    auto& call = ref<BoundContextCall>(r0);
    f_0034dc64(r0, r1, r2, 0, sp);
    call.context = ref<SharedPtr>(r3);
    retain(call.context);
    return ret(r0);
}

// Runs a bound context call on an entry's state (bound call, entry): (context, entry).
GUEST_FN(f_0034feb4) {
    auto& call = ref<BoundContextCall>(r0);
    const u32 state = lo32(f_0034dc5c(r1, 0, 0, 0, sp));
    call_member(call.member, state, gaddr(&call.context), r1, 0, sp);
    return ret(r0);
}

// UTF-16 string from a range (string, begin, end) with the string's allocator.
GUEST_FN(f_0034df9c) {
    f_0003dbb0(r0, r1, r2, 0, sp);
    return ret(r0);
}

// ---- entry vectors ----

// Insert a range (vector, position, first, last).
GUEST_FN(f_0034e2bc) {
    insert_entries(r0, r1, ptr<StateEntry>(r2), (r3 - r2) / ENTRY_SIZE, sp);
    return ret(r0);
}

// Append one entry (vector, entry).
GUEST_FN(f_0034eb90) {
    insert_entries(r0, vector_at(r0).end, ptr<StateEntry>(r1), 1, sp);
    return ret(r0);
}

// Insert one entry (vector, position, entry): answers the position of the new entry.
GUEST_FN(f_0034eef4) { return ret(insert_entries(r0, r1, ptr<StateEntry>(r2), 1, sp)); }

// ---- stack ----

// Constructor (stack): empty vectors, empty root and context, dirty; registers the stack's
// action with the UI bindings.
GUEST_FN(f_0034e03c) {
    auto& s = stack_at(r0);
    s.vtable = gaddr(vt_StateStack);
    s.states = {};
    s.active = {};
    f_00388350(gaddr(&s.root), 0, 0, 0, sp);
    f_00388350(gaddr(&s.context), 0, 0, 0, sp);
    s.dirty = 1;

    WString name{};
    f_00348210(gaddr(&name.alloc), 0, 0, 0, sp);
    const u32 name_end = gaddr(kActionName) + sizeof(kActionName) - 2;
    f_0034df9c(gaddr(&name), gaddr(kActionName), name_end, 0, sp);
    CallbackHolderWords action{gaddr(vt_StackActionCallback), {g_stack_action_target[0], 0, r0}};
    f_003141a4(gaddr(&name), gaddr(&action), 0, 0, sp);
    f_0034dc74(gaddr(&action.storage), gaddr(&action.storage), 2, 0, sp);
    if (wstring_owns(name)) f_00348290(gaddr(&name.alloc), name.begin, name.cap_end - name.begin, 0, sp);
    return ret(r0);
}

// Destructor (stack): cleared to the root; the context, the root and both lists released. The
// states still held lose their owner word.
GUEST_FN(f_0034f9b4) {
    auto& s = stack_at(r0);
    s.vtable = gaddr(vt_StateStack);
    f_0034f714(r0, 0, 0, 0, sp);
    for (u32 i = 0; i < count(s.states); i++) {
        auto& state = ref<AppState>(state_of(s.states, i));
        if (state.owner == r0) state.owner = 0;
    }
    const SharedPtr context = s.context.ptr, root = s.root.ptr;
    s.context.ptr = s.root.ptr = {0, 0};
    release(context, sp);
    release(root, sp);
    destroy_vector(s.states, sp);
    destroy_vector(s.active, sp);
    return ret(r0);
}

// Deleting destructor (stack).
GUEST_FN(f_0034fa54) {
    f_0034f9b4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Push on top (stack, entry).
GUEST_FN(f_0034ef98) {
    const StateEntry pushed = ref<StateEntry>(r1);
    send_to_last(r0, NOTE_LEAVING_TOP, sp);
    f_0034eb90(r0 + offsetof(StateStack, states), r1, 0, 0, sp);
    take_in(r0, pushed.obj, r1, sp);
    auto& s = stack_at(r0);
    if (!s.root.ptr.obj) assign(s.root.ptr, pushed, sp);
    send_to_last(r0, NOTE_BECAME_TOP, sp);
    s.dirty = 1;
    return ret(r0);
}

// Push below the root (stack, entry): beneath the root when it is on the stack, else on top.
GUEST_FN(f_0034f5a0) {
    const u32 state = ref<StateEntry>(r1).obj;
    send_to_last(r0, NOTE_LEAVING_TOP, sp);
    auto& s = stack_at(r0);
    const u32 pos = s.states.begin + root_index(s) * ENTRY_SIZE;
    f_0034eef4(r0 + offsetof(StateStack, states), pos, r1, 0, sp);
    take_in(r0, state, r1, sp);
    send_to_last(r0, NOTE_BECAME_TOP, sp);
    s.dirty = 1;
    return ret(r0);
}

// Top-added check (stack, entry): code 5 when the entry's state is the current top.
GUEST_FN(f_0034f1c8) {
    const u32 state = ref<StateEntry>(r1).obj;
    if (!state || current_top(stack_at(r0)) != state) return ret(0);
    send(state, NOTE_BECAME_TOP, sp);
    return ret(1);
}

// Top-leaving check (stack, entry): code 6 when the entry's state is the current top.
GUEST_FN(f_0034f270) {
    const u32 state = ref<StateEntry>(r1).obj;
    if (!state || current_top(stack_at(r0)) != state) return ret(0);
    send(state, NOTE_LEAVING_TOP, sp);
    return ret(1);
}

// Insert above (stack, existing entry, new entry): just above the existing state, or on top
// when that state is not on the stack.
GUEST_FN(f_0034f4bc) {
    const u32 existing = ref<StateEntry>(r1).obj, state = ref<StateEntry>(r2).obj;
    f_0034f270(r0, r1, 0, 0, sp);
    auto& s = stack_at(r0);
    const u32 at = find(s.states, existing);
    const u32 pos = s.states.begin + (at < count(s.states) ? at + 1 : at) * ENTRY_SIZE;
    f_0034eef4(r0 + offsetof(StateStack, states), pos, r2, 0, sp);
    take_in(r0, state, r2, sp);
    f_0034f1c8(r0, r2, 0, 0, sp);
    s.dirty = 1;
    return ret(r0);
}

// Replace (stack, existing entry, new entry): every entry of the existing state takes the new
// one. Nothing happens when both hold the same state or the existing state is not on the stack.
GUEST_FN(f_0034f318) {
    const u32 existing = ref<StateEntry>(r1).obj;
    const StateEntry replacement = ref<StateEntry>(r2);
    auto& s = stack_at(r0);
    if (existing == replacement.obj || find(s.states, existing) == count(s.states)) return ret(r0);
    f_0034f270(r0, r1, 0, 0, sp);
    send(existing, NOTE_REMOVED, sp);
    ref<AppState>(existing).owner = 0;
    for (u32 i = 0; i < count(s.states); i++)
        if (state_of(s.states, i) == existing) assign(entry(s.states, i), replacement, sp);
    take_in(r0, replacement.obj, r2, sp);
    f_0034f1c8(r0, r2, 0, 0, sp);
    s.dirty = 1;
    return ret(r0);
}

// Remove (stack, entry): every entry of the state goes; when it was the top, the last state
// becomes the top. Nothing happens when the state is not on the stack.
GUEST_FN(f_0034fa70) {
    const u32 state = ref<StateEntry>(r1).obj;
    auto& s = stack_at(r0);
    if (find(s.states, state) == count(s.states)) return ret(r0);
    const bool was_top = lo32(f_0034f270(r0, r1, 0, 0, sp));
    send(state, NOTE_REMOVED, sp);
    ref<AppState>(state).owner = 0;
    release_all(take_out_state(s.states, state), sp);
    if (was_top) send_to_last(r0, NOTE_BECAME_TOP, sp);
    s.dirty = 1;
    return ret(r0);
}

// Remove by state pointer (stack, state): through a copy of the state's entry.
GUEST_FN(f_0034fca8) {
    const auto& s = stack_at(r0);
    const u32 at = find(s.states, r1);
    if (at == count(s.states)) return ret(r0);
    StateEntry copy = entry(s.states, at);
    retain(copy);
    f_0034fa70(r0, gaddr(&copy), 0, 0, sp);
    release(copy, sp);
    return ret(r0);
}

// Insert at the bottom (stack, entry): beneath every other state. The application's base state
// goes here when there is no earlier base state on the stack to replace.
void state_stack_insert_bottom(u32 stack, u32 entry_addr, u32 sp) {
    const u32 state = ref<StateEntry>(entry_addr).obj;
    f_0034eef4(stack + offsetof(StateStack, states), stack_at(stack).states.begin, entry_addr, 0, sp);
    take_in(stack, state, entry_addr, sp);
    f_0034f1c8(stack, entry_addr, 0, 0, sp);
    stack_at(stack).dirty = 1;
}

// Clear to root (stack): every state below the root (every state without a root on the stack)
// is told it is removed, bottom first, and goes; the root and those above move down.
GUEST_FN(f_0034f714) {
    send_to_last(r0, NOTE_LEAVING_TOP, sp);
    auto& s = stack_at(r0);
    for (u32 i = 0; i < root_index(s); i++) {
        const u32 state = state_of(s.states, i);
        send(state, NOTE_REMOVED, sp);
        ref<AppState>(state).owner = 0;
    }
    release_all(take_out(s.states, 0, root_index(s)), sp);
    s.dirty = 1;
    return ret(r0);
}

// Looks up the root's entry; nothing else (the target of the stack's registered action).
GUEST_FN(f_0034f170) {
    const auto& s = stack_at(r0);
    return ret(s.states.begin + root_index(s) * ENTRY_SIZE);
}

// Set context (stack, context shared pointer): kept when it holds another view; every state
// enters again with it, bottom first.
GUEST_FN(f_0034de2c) {
    auto& s = stack_at(r0);
    if (ref<SharedPtr>(r1).obj != s.context.ptr.obj) assign(s.context.ptr, ref<SharedPtr>(r1), sp);
    BoundContextCall call{};
    f_0034dd34(gaddr(&call), 4 * STATE_SLOT_ENTER, 1, gaddr(&s.context), sp);
    for (u32 i = 0; i < count(s.states); i++) f_0034feb4(gaddr(&call), gaddr(&entry(s.states, i)), 0, 0, sp);
    release(call.context, sp);
    return ret(r0);
}

// Apply pending change (stack): the active list becomes the states from the topmost opaque one
// (all states when none is opaque) up to the top.
GUEST_FN(f_0034e8e8) {
    auto& s = stack_at(r0);
    if (!s.dirty) return ret(r0);
    u32 from = 0;
    for (u32 i = count(s.states); i-- > 0;) {
        if (is_opaque(state_of(s.states, i), sp)) {
            from = i;
            break;
        }
    }
    release_all(take_out(s.active, 0, count(s.active)), sp);
    const u32 to = count(s.states);
    if (from < to) {
        f_0034e2bc(r0 + offsetof(StateStack, active), s.active.end, s.states.begin + from * ENTRY_SIZE,
                   s.states.begin + to * ENTRY_SIZE, sp);
    }
    s.dirty = 0;
    return ret(r0);
}

// Update (stack, first, second): each active state, bottom first, with the second argument.
GUEST_FN(f_0034eb54) {
    ActivePass pass(r0, sp);
    for (u32 i = 0; i < pass.size(); i++) vcall(pass.state(i), STATE_SLOT_UPDATE, r2, 0, 0, sp);
    return ret(r0);
}

// Draw (stack, first, second): each active state, bottom first, with both arguments.
GUEST_FN(f_0034eb10) {
    ActivePass pass(r0, sp);
    for (u32 i = 0; i < pass.size(); i++) vcall(pass.state(i), STATE_SLOT_DRAW, r1, r2, 0, sp);
    return ret(r0);
}

// Notify (stack, notification, code): top first; answers 1 at the first state that consumes
// it, 0 once an opaque state has not.
GUEST_FN(f_0034ea94) {
    ActivePass pass(r0, sp);
    for (u32 i = pass.size(); i-- > 0;) {
        const u32 state = pass.state(i);
        if (lo32(vcall(state, STATE_SLOT_NOTIFY, r1, r2, 0, sp)) & 0xFF) return ret(1);
        if (is_opaque(state, sp)) return ret(0);
    }
    return ret(0);
}

// Tick (stack, pointer to the elapsed milliseconds, second): top first, until a state answers
// true or is opaque.
GUEST_FN(f_0034ea24) {
    ActivePass pass(r0, sp);
    for (u32 i = pass.size(); i-- > 0;) {
        const u32 state = pass.state(i);
        if (lo32(vcall(state, STATE_SLOT_TICK, r1, r2, 0, sp)) & 0xFF) break;
        if (is_opaque(state, sp)) break;
    }
    return ret(r0);
}
