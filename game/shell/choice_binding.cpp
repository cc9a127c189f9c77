// The choice binding: a named UI property whose value is one of a list of (value, label) choices.
// It keeps the choices in two arrays ordered by value and by label, answers the label of the
// current value and its width, sets the value through its setter, and builds an editor list
// with one row per choice whose action sets that choice's value.
#include "game/shell/choice_binding.h"

#include <cmath>

#include "game/core/kernel_types.h"
#include "game/shell/app_types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "guest_data.h"
#include "protos.h"

const char16_t kChoiceFallbackLabel[] = u"?";
namespace {
constexpr char16_t kEditorName[] = u"choices";
// Sizes of the toolkit's elements the editor builds.
constexpr u32 CONTAINER_SIZE = 104;
constexpr u32 ACTION_SIZE = 20;
constexpr u32 ROW_SIZE = 152;
constexpr u32 LIST_SIZE = 124;
}  // namespace

// The binding interface of the UI's binding registry: value-column width, display text, editor
// element, load and store (nothing to load or store), destructors; then set-from-text.
GUEST_TABLE(vt_ChoiceBinding, f_000bf52c, f_000bf47c, f_000baad8, f_0037c698, f_0037c698, f_000ba5a8,
            f_000ba680, f_000bcd74);
GUEST_TABLE(vt_ChoiceRowCallback, f_000bc9d8, f_000b8c78);

namespace {

ChoiceBinding& binding(u32 a) { return ref<ChoiceBinding>(a); }

// ---- strings ----

void make_string(WString& s, const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    u32 n = 0;
    while (text[n]) n++;
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp);
}
void copy_string(u32 dst, const WString& src, u32 sp) {
    auto& d = ref<WString>(dst);
    d.alloc[0] = src.alloc[0];
    d.alloc[1] = src.alloc[1];
    f_0003dbb0(dst, src.begin, src.end, 0, sp);
}
void assign_string(u32 dst, const WString& src, u32 sp) { f_000470b0(dst, src.begin, src.end, 0, sp); }
void free_string(u32 s, u32 sp) { f_00048dc4(s, 0, 0, 0, sp); }

// Unit by unit as unsigned 16-bit numbers; on a common prefix the shorter text first.
int compare(const WString& a, const WString& b) {
    const u32 na = (a.end - a.begin) / 2, nb = (b.end - b.begin) / 2;
    for (u32 i = 0; i < na && i < nb; i++) {
        const u16 x = ref<u16>(a.begin + 2 * i), y = ref<u16>(b.begin + 2 * i);
        if (x != y) return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// ---- entry arrays ----

u32 count(const ChoiceArray& a) { return (a.end - a.begin) / sizeof(ChoiceEntry); }
ChoiceEntry& entry_at(u32 addr) { return ref<ChoiceEntry>(addr); }

void copy_entry(u32 dst, const ChoiceEntry& src, u32 sp) {
    copy_string(dst + offsetof(ChoiceEntry, first), src.first, sp);
    copy_string(dst + offsetof(ChoiceEntry, second), src.second, sp);
}
void assign_entry(u32 dst, const ChoiceEntry& src, u32 sp) {
    assign_string(dst + offsetof(ChoiceEntry, first), src.first, sp);
    assign_string(dst + offsetof(ChoiceEntry, second), src.second, sp);
}
void destroy_entry(u32 e, u32 sp) {
    free_string(e + offsetof(ChoiceEntry, first), sp);
    free_string(e + offsetof(ChoiceEntry, second), sp);
}

// First entry whose first text is not below the key.
u32 lower_bound(const ChoiceArray& a, const WString& key) {
    u32 lo = 0, hi = count(a);
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (compare(entry_at(a.begin + mid * sizeof(ChoiceEntry)).first, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return a.begin + lo * sizeof(ChoiceEntry);
}

void insert_unique(u32 array, const ChoiceEntry& e, u32 sp) {
    const auto& a = ref<ChoiceArray>(array);
    const u32 pos = lower_bound(a, e.first);
    if (pos != a.end && compare(entry_at(pos).first, e.first) == 0) return;
    f_000bd518(array, pos, gaddr(&e), 0, sp);
}

// The array regrown to twice its bytes (one entry at first) with `e` inserted at `pos`.
void regrow_insert(ChoiceArray& a, u32 pos, const ChoiceEntry& e, u32 sp) {
    const u32 old_bytes = a.cap - a.begin;
    const u32 bytes = old_bytes ? 2 * old_bytes : sizeof(ChoiceEntry);
    const u32 block = lo32(f_0027e8e8(bytes, 0, 0, 0, sp));
    if (!block) return;  // out of memory: the choice is not added
    u32 out = block;
    for (u32 p = a.begin; p != pos; p += sizeof(ChoiceEntry), out += sizeof(ChoiceEntry))
        copy_entry(out, entry_at(p), sp);
    copy_entry(out, e, sp);
    out += sizeof(ChoiceEntry);
    for (u32 p = pos; p != a.end; p += sizeof(ChoiceEntry), out += sizeof(ChoiceEntry))
        copy_entry(out, entry_at(p), sp);
    for (u32 p = a.begin; p != a.end; p += sizeof(ChoiceEntry)) destroy_entry(p, sp);
    if (a.begin) f_0027e660(a.begin, 0, 0, 0, sp);
    a.begin = block;
    a.end = out;
    a.cap = block + bytes;
}

// ---- callbacks ----

void copy_callback(CallbackHolder& dst, const CallbackHolder& src, u32 sp) {
    dst.manager = src.manager;
    if (!src.manager) return;
    if (src.manager & 1) {
        for (int i = 0; i < 3; i++) dst.storage[i] = src.storage[i];
        return;
    }
    call_ind(ref<u32>(src.manager), gaddr(&src.storage), gaddr(&dst.storage), CALLBACK_CLONE, 0, sp);
}
void destroy_callback(CallbackHolder& h, u32 sp) {
    if (h.manager && !(h.manager & 1))
        call_ind(ref<u32>(h.manager & ~1u), gaddr(&h.storage), gaddr(&h.storage), CALLBACK_DESTROY, 0, sp);
    h.manager = 0;
}
u32 invoker_of(const CallbackHolder& h) { return ref<u32>((h.manager & ~1u) + 4); }

// The current value as a new string: the bound text, else the getter's answer.
void current_value(WString& out, u32 b, u32 sp) {
    if (binding(b).boundText) {
        copy_string(gaddr(&out), ref<WString>(binding(b).boundText), sp);
        return;
    }
    const CallbackHolder& g = binding(b).getter;
    call_ind(invoker_of(g), gaddr(&out), gaddr(&g.storage), 0, 0, sp);
}

// Truncation saturating at the signed 32-bit limits; NaN gives 0.
s32 saturate_to_int(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

// A new object of `size` bytes from the default allocator (0 when it fails).
u32 allocate(u32 size, u32 sp) {
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    return lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
}
void own(SharedPtr& p, u32 obj, u32 sp) { app_shared_own(p, obj, gaddr(vt_AppStateHolderControl), sp); }
// Bindings are disposed of through their own deleting destructor (the binding interface's slot).
void own_binding(SharedPtr& p, u32 obj, u32 block_vtable, u32 sp) {
    app_shared_own(p, obj, block_vtable, sp);
}

// One editor row: a button with the entry's label whose action sets the entry's value.
void add_row(u32 container, u32 b, const ChoiceEntry& e, u32 sp) {
    CallbackHolder call{};
    f_000ba860(gaddr(&call), img(guest_addr_of(f_000bcd74)), 0, b, StackArgs(sp, {gaddr(&e.first)}).sp);
    SharedPtr action{0, 0}, row{0, 0};
    u32 obj = allocate(ACTION_SIZE, sp);
    if (obj) obj = lo32(f_003153dc(obj, gaddr(&call), 0, 0, sp));
    own_binding(action, obj, gaddr(vt_ActionBindingBlock), sp);
    destroy_callback(call, sp);
    obj = allocate(ROW_SIZE, sp);
    if (obj) obj = lo32(f_00313014(obj, gaddr(&e.second), gaddr(&e.second), gaddr(&action), sp));
    own(row, obj, sp);
    if (container) f_00333ff0(container, gaddr(&row), 0, 0, sp);
    shared_release(row, sp);
    shared_release(action, sp);
}

}  // namespace

// Constructor (object, getter, setter).
GUEST_FN(f_000ba220) {
    auto& b = binding(r0);
    b.vtable = gaddr(vt_ChoiceBinding);
    b.boundText = 0;
    make_string(b.text, u"", sp);
    copy_callback(binding(r0).getter, ref<CallbackHolder>(r1), sp);
    copy_callback(binding(r0).setter, ref<CallbackHolder>(r2), sp);
    binding(r0).byValue = {0, 0, 0};
    binding(r0).byLabel = {0, 0, 0};
    return ret(r0);
}

// Create and register (result SharedPtr, name, getter, setter).
GUEST_FN(f_000ba34c) {
    u32 obj = allocate(sizeof(ChoiceBinding), sp);
    if (obj) obj = lo32(f_000ba220(obj, r2, r3, 0, sp));
    SharedPtr held{0, 0};
    own_binding(held, obj, gaddr(vt_PropertyBindingBlock), sp);
    const u32 registry = lo32(f_00307710(0, 0, 0, 0, sp));
    f_003085a0(registry, r1, gaddr(&held), 0, sp);
    ref<SharedPtr>(r0) = held;  // the result takes over this reference
    return ret(r0);
}

// Destructor (binding).
GUEST_FN(f_000ba5a8) {
    auto& b = binding(r0);
    b.vtable = gaddr(vt_ChoiceBinding);
    f_000b9b10(r0 + offsetof(ChoiceBinding, byLabel), 0, 0, 0, sp);
    f_000b9b10(r0 + offsetof(ChoiceBinding, byValue), 0, 0, 0, sp);
    destroy_callback(binding(r0).setter, sp);
    destroy_callback(binding(r0).getter, sp);
    free_string(r0 + offsetof(ChoiceBinding, text), sp);
    return ret(r0);
}

// Deleting destructor (binding).
GUEST_FN(f_000ba680) {
    f_000ba5a8(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Destroys an entry array (array): every entry's strings, then the block.
GUEST_FN(f_000b9b10) {
    auto& a = ref<ChoiceArray>(r0);
    for (u32 p = a.begin; p != a.end; p += sizeof(ChoiceEntry)) destroy_entry(p, sp);
    if (a.begin) f_0027e660(a.begin, 0, 0, 0, sp);
    return ret(r0);
}

// Insert at a position (array, position, entry): in place at the end when there is room.
GUEST_FN(f_000bd518) {
    auto& a = ref<ChoiceArray>(r0);
    if (r1 == a.end && a.end != a.cap) {
        copy_entry(a.end, entry_at(r2), sp);
        ref<ChoiceArray>(r0).end += sizeof(ChoiceEntry);
        return ret(r0);
    }
    return f_000bd180(r0, r1, r2, 0, sp);
}

// Insert at a position (array, position, entry): the tail shifts up by one, or the array regrows.
GUEST_FN(f_000bd180) {
    auto& a = ref<ChoiceArray>(r0);
    if (a.end == a.cap) {
        regrow_insert(a, r1, entry_at(r2), sp);
        return ret(r0);
    }
    const u32 last = a.end - sizeof(ChoiceEntry);
    copy_entry(a.end, entry_at(last), sp);
    for (u32 p = last; p != r1; p -= sizeof(ChoiceEntry))
        assign_entry(p, entry_at(p - sizeof(ChoiceEntry)), sp);
    assign_entry(r1, entry_at(r2), sp);
    ref<ChoiceArray>(r0).end += sizeof(ChoiceEntry);
    return ret(r0);
}

// Add choice (binding, label, value): each array keeps the first entry of a key.
GUEST_FN(f_000bd5f8) {
    const auto& label = ref<WString>(r1);
    const auto& value = ref<WString>(r2);
    // Views of the caller's strings: the insertion copies them.
    const ChoiceEntry by_value{value, label}, by_label{label, value};
    insert_unique(r0 + offsetof(ChoiceBinding, byValue), by_value, sp);
    insert_unique(r0 + offsetof(ChoiceBinding, byLabel), by_label, sp);
    return ret(r0);
}

// Label of a value (result, binding, value): the fallback text when the value has no choice.
GUEST_FN(f_000bf304) {
    const auto& a = binding(r1).byValue;
    const auto& value = ref<WString>(r2);
    const u32 pos = lower_bound(a, value);
    if (pos != a.end && compare(entry_at(pos).first, value) == 0)
        copy_string(r0, entry_at(pos).second, sp);
    else
        make_string(ref<WString>(r0), kChoiceFallbackLabel, sp);
    return ret(r0);
}

// Display text (result, binding): the label of the current value.
GUEST_FN(f_000bf47c) {
    WString value{};
    current_value(value, r1, sp);
    f_000bf304(r0, r1, gaddr(&value), 0, sp);
    free_string(gaddr(&value), sp);
    return ret(r0);
}

// Display width (binding): the display text's width in the default font plus a margin.
GUEST_FN(f_000bf52c) {
    WString label{};
    f_000bf47c(gaddr(&label), r0, 0, 0, sp);
    const u32 font = lo32(f_0030ebe8(0, 0, 0, 0, sp));
    float rect[4] = {};
    call_ind(ref<u32>(ref<u32>(font) + 4 * 9), gaddr(rect), font, gaddr(&label), 0, sp);
    free_string(gaddr(&label), sp);
    return ret(u32(saturate_to_int(rect[2] + CHOICE_WIDTH_MARGIN)));
}

// Set from text (binding, text).
GUEST_FN(f_000bcd74) {
    if (const u32 bound = binding(r0).boundText) {
        if (bound != r1) assign_string(bound, ref<WString>(r1), sp);
        return ret(r0);
    }
    const CallbackHolder& s = binding(r0).setter;
    call_ind(invoker_of(s), gaddr(&s.storage), r1, 0, 0, sp);
    return ret(r0);
}

// Make editor element (result SharedPtr, binding): a list holding a container with one row per
// choice, in value order.
GUEST_FN(f_000baad8) {
    SharedPtr style{0, 0}, container{0, 0}, list{0, 0};
    f_00347178(gaddr(&style), 0, 0, 0, sp);
    WString name{};
    make_string(name, kEditorName, sp);
    u32 obj = allocate(CONTAINER_SIZE, sp);
    if (obj) obj = lo32(f_00345b54(obj, gaddr(&style), gaddr(&name), 0, sp));
    own(container, obj, sp);
    free_string(gaddr(&name), sp);
    shared_release(style, sp);

    for (u32 p = binding(r1).byValue.begin; p != binding(r1).byValue.end; p += sizeof(ChoiceEntry))
        add_row(container.obj, r1, entry_at(p), sp);

    obj = allocate(LIST_SIZE, sp);
    if (obj) obj = lo32(f_00346524(obj, 0, 1, 0, sp));
    own(list, obj, sp);
    ref<SharedPtr>(r0) = list;  // the result takes over this reference
    if (list.obj) f_00333ff0(list.obj, gaddr(&container), 0, 0, sp);
    shared_release(container, sp);
    return ret(r0);
}

// Row callback (holder, member function word, adjustment, object; stack: the argument WString).
GUEST_FN(f_000ba860) {
    auto& h = ref<CallbackHolder>(r0);
    h.manager = 0;
    const u32 rec = lo32(f_0027e8e8(sizeof(ChoiceRowCall), 0, 0, 0, sp));
    if (!rec) return ret(r0);
    auto& c = ref<ChoiceRowCall>(rec);
    c.function = r1;
    c.adjustment = s32(r2);
    c.object = r3;
    copy_string(rec + offsetof(ChoiceRowCall, argument), ref<WString>(stack_arg(sp, 0)), sp);
    h.manager = gaddr(vt_ChoiceRowCallback);
    h.storage[0] = rec;
    return ret(r0);
}

// Manager of the row callback (source storage, destination storage, operation).
GUEST_FN(f_000bc9d8) {
    u32& src = ref<u32>(r0);
    u32& dst = ref<u32>(r1);
    switch (r2) {
        case CALLBACK_CLONE: {
            const u32 rec = lo32(f_0027e8e8(sizeof(ChoiceRowCall), 0, 0, 0, sp));
            if (rec) {
                const auto& from = ref<ChoiceRowCall>(src);
                auto& to = ref<ChoiceRowCall>(rec);
                to.function = from.function;
                to.adjustment = from.adjustment;
                to.object = from.object;
                copy_string(rec + offsetof(ChoiceRowCall, argument), from.argument, sp);
            }
            ref<u32>(r1) = rec;
            break;
        }
        case CALLBACK_MOVE:
            dst = src;
            src = 0;
            break;
        case CALLBACK_DESTROY:
            if (dst) {
                free_string(dst + offsetof(ChoiceRowCall, argument), sp);
                f_0027e660(dst, 0, 0, 0, sp);
            }
            ref<u32>(r1) = 0;
            break;
        default:
            break;
    }
    return ret(r0);
}

// Invoker of the row callback (storage): the member operation on its object with the argument.
GUEST_FN(f_000b8c78) {
    const u32 rec = ref<u32>(r0);
    const auto& c = ref<ChoiceRowCall>(rec);
    const u32 object = c.object + u32(c.adjustment >> 1);
    const u32 fn = (c.adjustment & 1) ? ref<u32>(ref<u32>(object) + c.function) : c.function;
    call_ind(fn, object, rec + offsetof(ChoiceRowCall, argument), 0, 0, sp);
    return ret(r0);
}
