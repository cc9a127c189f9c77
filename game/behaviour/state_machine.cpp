// The behaviour state machine of a creature: a stack of behaviour states of which the top one is
// active. States ask for changes of the stack through their pending transition record; the
// machine applies a state's record after it was entered, resumed, covered, updated or handed an
// event. When the last state pops, the owner supplies a fresh root state.
//
// Clearing the machine (also on its destruction) gives back the owner's engagement slots.
//
// Requests the machine cannot honour are not applied: a Push or Replace without a state (after a
// failed allocation), a root state the owner could not make, Replace or Pop on an empty stack.
// Nested applications stop at a fixed depth, so that states answering each other at once
// cannot exhaust the stack; the current top then stays in place.
#include <cstdio>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace beh;

GUEST_TABLE(vt_StateMachine, f_00160ac0, f_00160b10, f_00161160, f_00161078);

namespace {

constexpr s32 kMaxDepth = 64;
s32 g_depth = 0;  // nested applications in progress (game thread only)

bool empty(const StateMachine& m, u32 machine) { return m.next == machine + offsetof(StateMachine, next); }
u32 sentinel(u32 machine) { return machine + offsetof(StateMachine, next); }
u32 top_node(u32 machine) { return M(machine).prev; }
u32 top_state(u32 machine) { return ref<StateNode>(top_node(machine)).state; }

void link_top(u32 machine, u32 state, u32 sp) {
    const u32 node = cu::global_new(sizeof(StateNode), sp);
    const u32 head = sentinel(machine);
    StateNode& n = ref<StateNode>(node);
    n.state = state;
    n.next = head;
    n.prev = M(machine).prev;
    ref<StateNode>(n.prev).next = node;  // the sentinel's next when the stack was empty
    M(machine).prev = node;
}

void unlink(u32 node, u32 sp) {
    StateNode& n = ref<StateNode>(node);
    ref<StateNode>(n.prev).next = n.next;
    ref<StateNode>(n.next).prev = n.prev;
    cu::global_delete(node, sp);
}

void apply(u32 machine, u32 record, u32 sp);

// Applies a state's pending record through a copy: applying may destroy the state. A record of
// no transition (most frames) applies as nothing, and is not copied.
void apply_pending(u32 machine, u32 state, u32 sp) {
    const TransitionRecord& p = S(state).pending;
    if (p.kind < TransitionKind::Push || p.kind > TransitionKind::PopAlternate) return;
    TransitionRecord copy{};
    copy.kind = p.kind;
    copy.state = p.state;
    copy_name(copy.name, p.name, sp);
    apply(machine, gaddr(&copy), sp);
    cu::wstr_free(copy.name, sp);
}

void enter_new_top(u32 machine, u32 state, u32 sp) {
    link_top(machine, state, sp);
    vcall(state, StateSlot::Enter, 0, 0, 0, sp);
    apply_pending(machine, state, sp);
}

void refuse(const char* what, u32 machine) {
    std::fprintf(stderr, "[BEHAVIOUR] %s owner=%u\n", what, M(machine).owner);
}

void push(u32 machine, const TransitionRecord& r, u32 record, u32 sp) {
    if (!r.state) return refuse("push_without_state", machine);
    const u32 state = r.state;
    if (!empty(M(machine), machine)) {
        const u32 top = top_state(machine);
        vcall(top, StateSlot::Covered, record, 0, 0, sp);
        apply_pending(machine, top, sp);
    }
    enter_new_top(machine, state, sp);
}

void replace(u32 machine, const TransitionRecord& r, u32 sp) {
    if (empty(M(machine), machine)) return refuse("replace_on_empty_stack", machine);
    if (!r.state) return refuse("replace_without_state", machine);
    const u32 state = r.state;
    const u32 node = top_node(machine);
    const u32 old = ref<StateNode>(node).state;
    vcall(old, StateSlot::Exit, 0, 0, 0, sp);
    destroy_state(old, sp);
    unlink(node, sp);
    enter_new_top(machine, state, sp);
}

void pop(u32 machine, s32 kind, u32 sp) {
    if (empty(M(machine), machine)) return refuse("pop_on_empty_stack", machine);
    const u32 node = top_node(machine);
    const u32 popped = ref<StateNode>(node).state;
    WString name{};
    state_name(popped, name, sp);
    unlink(node, sp);
    vcall(popped, StateSlot::Exit, 0, 0, 0, sp);
    if (empty(M(machine), machine)) {
        const u32 root = lo32(vcall(M(machine).owner, CreatureSlot::MakeRootState, 0, 0, 0, sp));
        if (root) {
            link_top(machine, root, sp);
            vcall(root, StateSlot::Enter, 0, 0, 0, sp);
        } else {
            refuse("no_root_state", machine);
        }
    } else {
        vcall(top_state(machine), StateSlot::Resume, gaddr(&name), u32(kind), 0, sp);
    }
    if (!empty(M(machine), machine)) apply_pending(machine, top_state(machine), sp);
    // Destroyed only now: the new top has registered itself as the animation listener, and the
    // popped state's destructor leaves that registration alone.
    destroy_state(popped, sp);
    cu::wstr_free(name, sp);
}

void apply(u32 machine, u32 record, u32 sp) {
    const TransitionRecord& r = ref<TransitionRecord>(record);
    const s32 kind = r.kind;
    if (kind < TransitionKind::Push || kind > TransitionKind::PopAlternate) return;
    if (g_depth >= kMaxDepth) return refuse("transition_depth_limit", machine);
    g_depth++;
    switch (kind) {
        case TransitionKind::Push:
            push(machine, r, record, sp);
            break;
        case TransitionKind::Replace:
            replace(machine, r, sp);
            break;
        default:
            pop(machine, kind, sp);
            break;
    }
    g_depth--;
}

// Destroys every state without exiting it. The engagement slots that the states would have
// given back on exit are released for the owner.
void clear(u32 machine, u32 sp) {
    const u32 head = sentinel(machine);
    for (u32 node = M(machine).next; node != head;) {
        const u32 next = ref<StateNode>(node).next;
        destroy_state(ref<StateNode>(node).state, sp);
        cu::global_delete(node, sp);
        node = next;
    }
    M(machine).next = M(machine).prev = head;
    const u32 owner = M(machine).owner;
    if (const u32 world = owner ? ref<Entity>(owner).world : 0)
        f_0011e864(gaddr(ref<GameWorld>(world).pathNetwork), owner, 0, 0, sp);
}

}  // namespace

// Constructor (machine, owner entity).
GUEST_FN(f_001609bc) {
    StateMachine& m = M(r0);
    m.vtable = gaddr(vt_StateMachine);
    m.owner = r1;
    m.next = m.prev = sentinel(r0);
    m.busy = 0;
    return ret(r0);
}

// Destructor: clears the stack.
GUEST_FN(f_00160ac0) {
    M(r0).vtable = gaddr(vt_StateMachine);
    clear(r0, sp);
    return ret(r0);
}

// Deleting destructor.
GUEST_FN(f_00160b10) {
    f_00160ac0(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// ApplyTransition (machine, record).
GUEST_FN(f_00160b68) {
    apply(r0, r1, sp);
    return ret(0);
}

// Update (machine, elapsed ms): the top state's update, then its request.
GUEST_FN(f_00161160) {
    StateMachine& m = M(r0);
    m.busy = 1;
    if (!empty(m, r0)) {
        const u32 top = top_state(r0);
        vcall(top, StateSlot::Update, r1, 1, 0, sp);
        apply_pending(r0, top, sp);
    }
    M(r0).busy = 0;
    return ret(0);
}

// HandleEvent (machine, event): inside a running Update or HandleEvent the request stays pending
// for the running operation to apply.
GUEST_FN(f_00161078) {
    const u8 was_busy = M(r0).busy;
    M(r0).busy = 1;
    if (empty(M(r0), r0)) {
        M(r0).busy = was_busy;
        return ret(0);
    }
    vcall(top_state(r0), StateSlot::HandleEvent, r1, 0, 0, sp);
    if (was_busy) return ret(0);
    if (!empty(M(r0), r0)) apply_pending(r0, top_state(r0), sp);
    M(r0).busy = 0;
    return ret(0);
}

// PushState (machine, state): applies {Push, state} at once.
GUEST_FN(f_00161224) {
    TransitionRecord r{};
    cu::LocalText name(bnames::kPushRoot, sp);
    f_00161344(gaddr(&r), TransitionKind::Push, r1, gaddr(&name.s), sp);
    apply(r0, gaddr(&r), sp);
    cu::wstr_free(r.name, sp);
    return ret(0);
}

// GetCurrentState (machine): the top state; 0 on an empty stack.
GUEST_FN(f_001609f4) { return ret(empty(M(r0), r0) ? 0 : top_state(r0)); }

// GetCurrentStateName (result string, machine): the top state's name; empty on an empty stack.
GUEST_FN(f_00160a00) {
    WString& out = ref<WString>(r0);
    if (empty(M(r1), r1)) {
        cu::wstr_empty(out, sp);
        return ret(r0);
    }
    state_name(top_state(r1), out, sp);
    return ret(r0);
}

// Clear (machine): destroys every state without exiting it.
GUEST_FN(f_00160a2c) {
    clear(r0, sp);
    return ret(0);
}

// DebugHook (machine, int): nothing.
GUEST_FN(f_00160a28) { return ret(0); }

// TransitionKindName (result string, kind).
GUEST_FN(f_001613a0) {
    static const char16_t* const kNames[] = {bnames::kKindNone, bnames::kKindPush, bnames::kKindReplace,
                                             bnames::kKindPop, bnames::kKindPopAlternate};
    WString& out = ref<WString>(r0);
    if (r1 < 5) {
        cu::wstr_literal(out, kNames[r1], sp);
        return ret(r0);
    }
    cu::wstr_empty(out, sp);
    f_0009e314(r0, gaddr(bnames::kKindNumber), r1, 0, sp);
    return ret(r0);
}

// TransitionRecord constructor (record, kind, state, name): the name copied with its allocator.
GUEST_FN(f_00161344) {
    TransitionRecord& r = ref<TransitionRecord>(r0);
    r.kind = s32(r1);
    r.state = r2;
    copy_name(r.name, ref<WString>(r3), sp);
    return ret(r0);
}

// TransitionRecord Set (record, kind, state, name): the name assigned in place.
GUEST_FN(f_00161384) {
    TransitionRecord& r = ref<TransitionRecord>(r0);
    r.kind = s32(r1);
    r.state = r2;
    const WString& src = ref<WString>(r3);
    f_000470b0(gaddr(&r.name), src.begin, src.end, 0, sp);
    return ret(r0);
}
