// Widget callbacks: holders bound to a member function of a target (store, reset, move and copy
// assignment, the manager and the invokers), one assignment and one release of shared pointers,
// and small routines of the widget code: a word-range copy, a string range replacement and the
// initialiser of one static record.
#include <climits>
#include <cstring>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 PLAIN_CALLABLE = 1;  // bit 0 of the manager word
enum : u32 { OP_CLONE = 0, OP_MOVE = 1, OP_DESTROY = 2 };

CallbackHolder& holder(u32 h) { return ref<CallbackHolder>(h); }
u32 table_of(u32 manager_word) { return manager_word & ~PLAIN_CALLABLE; }

void reset(u32 h, u32 sp) {
    CallbackHolder& c = holder(h);
    if (c.manager && !(c.manager & PLAIN_CALLABLE)) {
        if (const u32 manager = ref<u32>(table_of(c.manager)))
            call_ind(manager, h + 4, h + 4, OP_DESTROY, 0, sp);
    }
    holder(h).manager = 0;
}

void move_assign(u32 dst, u32 src, u32 sp) {
    if (dst == src) return;
    if (!holder(src).manager) {
        reset(dst, sp);
        return;
    }
    const u32 word = holder(src).manager;
    holder(dst).manager = word;
    if (word & PLAIN_CALLABLE)
        std::memcpy(holder(dst).storage, holder(src).storage, sizeof holder(dst).storage);
    else
        call_ind(ref<u32>(table_of(word)), src + 4, dst + 4, OP_MOVE, 0, sp);
    holder(src).manager = 0;
}

// A copy of the source's callable in `into` (an empty holder).
void clone_into(u32 into, u32 src, u32 sp) {
    const u32 word = holder(src).manager;
    holder(into).manager = word;
    if (!word) return;
    if (word & PLAIN_CALLABLE)
        std::memcpy(holder(into).storage, holder(src).storage, sizeof holder(into).storage);
    else
        call_ind(ref<u32>(table_of(word)), src + 4, into + 4, OP_CLONE, 0, sp);
}

void copy_assign(u32 dst, u32 src, u32 sp) {
    CallbackHolder temp{}, swap{};
    clone_into(gaddr(&temp), src, sp);
    if (gaddr(&temp) != dst) {
        move_assign(gaddr(&swap), dst, sp);
        move_assign(dst, gaddr(&temp), sp);
        move_assign(gaddr(&temp), gaddr(&swap), sp);
    }
    reset(gaddr(&swap), sp);
    reset(gaddr(&temp), sp);
}

// The bound member function of a storage {function word, adjustment, target}: the target moved by
// the adjustment, the function read from its table when the adjustment marks it virtual.
uint64_t invoke(u32 storage, u32 arg, u32 sp) {
    const u32 fn = ref<u32>(storage), adj = ref<u32>(storage + 4);
    const u32 self = ref<u32>(storage + 8) + u32(s32(adj) >> 1);
    const u32 target = adj & 1 ? ref<u32>(ref<u32>(self) + fn) : fn;
    return call_ind(target, self, arg, 0, 0, sp);
}

uint64_t manage_plain(u32 src, u32 dst, u32 op) {
    if ((op == OP_CLONE || op == OP_MOVE) && dst) std::memcpy(ptr<void>(dst), ptr<void>(src), 12);
    return ret(src);
}

// The one static record of these routines.
u32 g_range_record[6];

}  // namespace

// The callback type of member-function callbacks without an argument: {manager, invoker}.
GUEST_TABLE(vt_MemberCallback, f_000d804c, f_000d8088);

// Bind (holder, function word, adjustment, target).
GUEST_FN(f_000d7c60) {
    CallbackHolder& c = holder(r0);
    c.storage[0] = r1;
    c.storage[1] = r2;
    c.storage[2] = r3;
    c.manager = gaddr(vt_MemberCallback) | PLAIN_CALLABLE;
    return ret(r0);
}

// Reset (holder).
GUEST_FN(f_000d7cc8) { return reset(r0, sp), ret(r0); }
GUEST_FN(f_000d7d10) { return reset(r0, sp), ret(r0); }
GUEST_FN(f_000d7d5c) { return reset(r0, sp), ret(r0); }

// Move assignment (destination, source).
GUEST_FN(f_000d7dbc) { return move_assign(r0, r1, sp), ret(r0); }
GUEST_FN(f_000d7f04) { return move_assign(r0, r1, sp), ret(r0); }

// Copy assignment (destination, source).
GUEST_FN(f_000d7e44) { return copy_assign(r0, r1, sp), ret(r0); }
GUEST_FN(f_000d7f8c) { return copy_assign(r0, r1, sp), ret(r0); }

// Manager of a plain member-function callback (source storage, destination storage, operation).
GUEST_FN(f_000d804c) { return manage_plain(r0, r1, r2); }
GUEST_FN(f_000d80b8) { return manage_plain(r0, r1, r2); }
GUEST_FN(f_000d8120) { return manage_plain(r0, r1, r2); }

// Invokers (storage) and (storage, argument).
GUEST_FN(f_000d8088) { return invoke(r0, 0, sp); }
GUEST_FN(f_000d80f4) { return invoke(r0, r1, sp); }
GUEST_FN(f_000d815c) { return invoke(r0, r1, sp); }

// Release of shared pointers whose objects are deleted through their slot 1 (shared pointer).
GUEST_FN(f_00065858) { return widgetshared::release(r0, 1, sp), ret(r0); }

// Assignment (destination, source) releasing the old value through the release above.
GUEST_FN(f_000d9808) {
    auto& d = ref<SharedPtr>(r0);
    const auto& s = ref<SharedPtr>(r1);
    if (d.obj == s.obj) return ret(r0);
    SharedPtr old;
    widgetshared::copy(old, s);
    std::swap(old, d);
    f_00065858(gaddr(&old), 0, 0, 0, sp);
    return ret(r0);
}

// Release of a shared pointer to a record {counted object, +12 string, +32 callback holder}.
GUEST_FN(f_000d9878) {
    widgetshared::release_with(
        r0,
        [&](u32 record) {
            f_000d7cc8(record + 32, 0, 0, 0, sp);
            f_00048dc4(record + 12, 0, 0, 0, sp);
            if (ref<u32>(record)) f_0003da64(ref<u32>(record), 0, 0, 0, sp);
            f_0027e660(record, 0, 0, 0, sp);
        },
        sp);
    return ret(r0);
}

// Copy of a range of words (first, last, destination), overlap-safe: the end of the copy.
GUEST_FN(f_000d99e0) {
    const u32 bytes = r1 - r0;
    if (bytes) std::memmove(ptr<void>(r2), ptr<void>(r0), bytes);
    return ret(r2 + (bytes & ~3u));
}

// Replace (string, position, count, source string): the count units at the position, or to the
// end when fewer remain, by the source's text. A position past the end is taken as the end.
GUEST_FN(f_000d9a08) {
    const WString& w = ref<WString>(r0);
    const WString& src = ref<WString>(r3);
    const u32 length = wstring_length(w);
    const u32 pos = r1 < length ? r1 : length;
    const u32 count = r2 < length - pos ? r2 : length - pos;
    const u32 first = w.begin + 2 * pos;
    StackArgs st(sp, {src.end});
    return f_0004834c(r0, first, first + 2 * count, src.begin, st.sp);
}

// Initialiser of the static record {0, 0, INT_MAX, INT_MAX, 0, 0}.
GUEST_FN(f_000d8844) {
    const u32 words[6] = {0, 0, INT_MAX, INT_MAX, 0, 0};
    std::memcpy(g_range_record, words, sizeof words);
    return ret(gaddr(g_range_record), INT_MAX);
}
GUEST_INIT(f_000d8844);
