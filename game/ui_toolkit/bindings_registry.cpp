// The registry of named bindings: entries in registration order (64 inside the object, then on
// the heap), names as "/"-separated paths so that a name covers every name below it, value
// sources that load a new binding's value from a document, and the weakly held target menu that
// is told of every change. Registrations may come from any thread: they run under the record
// tracker's lock, and the menu calls of a thread other than the menu's are handed to the menu's
// thread. Without a registry (before it is created, after it is destroyed) the operations do
// nothing.
#include <cstdio>
#include <vector>

#include "game/core/kernel_types.h"
#include "game/docs/types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u16 PATH_SEPARATOR = u'/';
// The member of a value source's document that holds the binding values.
constexpr char16_t kValueSourceKey[] = u"bindings";

UiBindingRegistry& registry_at(u32 a) { return ref<UiBindingRegistry>(a); }
BindingEntry& entry_at(u32 a) { return ref<BindingEntry>(a); }

void report(const char* what, const WString* name) {
    std::string text;
    if (name)
        for (char16_t c : wstring_text(*name)) text += c < 0x80 ? char(c) : '?';
    std::fprintf(stderr, "[BINDINGS] %s%s%s\n", what, name ? " name=" : "", text.c_str());
}

// ---- menu calls and their hand-over ----

// The thread that attached the menu; only it calls into the menu.
u32 g_menu_thread = 0;

struct PendingMenuCall {
    bool open;  // open an item for the binding, else close the path
    std::u16string path;
    SharedPtr binding;
};
// Kept under the tracker's lock.
std::vector<PendingMenuCall> g_pending;

bool on_menu_thread() { return g_menu_thread != 0 && pthread_self_id() == g_menu_thread; }

void open_item(u32 target, u32 name, u32 binding, u32 sp) {
    SharedPtr scratch{0, 0};
    f_00312a48(gaddr(&scratch), target, name, binding, sp);
    shared_release(scratch, sp);
}

// The target menu is told of an opened binding or a closed path, now when this is the menu's
// thread, else later by the menu's thread.
void tell_target(u32 target, bool open, const WString& name, const SharedPtr* binding, u32 sp) {
    if (on_menu_thread()) {
        if (open)
            open_item(target, gaddr(&name), gaddr(binding), sp);
        else
            f_00312670(target, gaddr(&name), 0, 0, sp);
        return;
    }
    PendingMenuCall call{open, wstring_text(name), {0, 0}};
    if (open) shared_copy(call.binding, *binding);
    g_pending.push_back(call);
}

void drop_pending(u32 sp) {
    for (PendingMenuCall& c : g_pending) shared_release(c.binding, sp);
    g_pending.clear();
}

// ---- entries ----

void entry_construct_copy(u32 at, const BindingEntry& src, u32 sp) {
    auto& e = entry_at(at);
    wstring_copy(e.name, src.name, sp);
    shared_copy(e.binding.ptr, src.binding.ptr);
    e.binding.unused = 0;
}
void entry_destroy(u32 at, u32 sp) {
    auto& e = entry_at(at);
    shared_release(e.binding.ptr, sp);
    wstring_free(e.name, sp);
}
// dst := src by assignment of the name and exchange of the bindings.
void entry_move_down(u32 dst, u32 src, u32 sp) {
    wstring_assign(entry_at(dst).name, entry_at(src).name, sp);
    std::swap(entry_at(dst).binding, entry_at(src).binding);
}

// The query covers the entry: the entry's name is the query or lies below it.
bool covers(const WString& query, const WString& name, u32 sp) {
    const u32 n = wstring_length(query);
    if (s32(lo32(f_00307ae0(gaddr(&name), query.begin, n, 0, sp))) != 0) return false;
    return wstring_length(name) == n || ref<u16>(name.begin + 2 * n) == PATH_SEPARATOR;
}

// Loads a new binding's value from every value source whose prefix begins its name.
void apply_value_sources(const UiBindingRegistry& r, const WString& name, u32 binding, u32 sp) {
    for (u32 s = r.sources_begin; s < r.sources_end; s += sizeof(BindingValueSource)) {
        const auto& source = ref<BindingValueSource>(s);
        if (s32(lo32(f_00307ae0(gaddr(&name), source.prefix.begin, wstring_length(source.prefix), 0, sp))) !=
            0)
            continue;
        DocCursor root{}, section{};
        f_003367e0(gaddr(&root), source.document.ptr.obj, 0, 0, sp);
        WString key;
        wstring_from(key, kValueSourceKey, sp);
        f_0033d24c(gaddr(&section), gaddr(&root), gaddr(&key), 0, sp);
        wstring_free(key, sp);
        vcall(binding, BindingSlot::LoadValue, gaddr(&section), gaddr(&name), 0, sp);
    }
}

// The live target as a SharedPtr (empty when it has expired).
SharedPtr lock_target(u32 registry, u32 sp) {
    SharedPtr target{0, 0};
    f_0030797c(gaddr(&target), registry + offsetof(UiBindingRegistry, target), 0, 0, sp);
    return target;
}

}  // namespace

void binding_menu_calls_drain(u32 sp) {
    const u32 registry = binding_registry();
    if (!registry) return;
    TrackerLock lock(sp);
    if (!on_menu_thread() || g_pending.empty()) return;
    std::vector<PendingMenuCall> calls;
    calls.swap(g_pending);
    SharedPtr target = lock_target(registry, sp);
    for (PendingMenuCall& c : calls) {
        if (target.obj) {
            WString name;
            wstring_from(name, c.path, sp);
            if (c.open)
                open_item(target.obj, gaddr(&name), gaddr(&c.binding), sp);
            else
                f_00312670(target.obj, gaddr(&name), 0, 0, sp);
            wstring_free(name, sp);
        }
        shared_release(c.binding, sp);
    }
    shared_release(target, sp);
}

// ---- life cycle ----

// Create: a new empty registry in the global word; one already there is destroyed first.
GUEST_FN(f_00307d48) {
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    const u32 registry = gallocator_allocate(allocator, sizeof(UiBindingRegistry), 0, 0, sp);
    if (registry) {
        auto& r = registry_at(registry);
        r.inline_pool = gaddr(r.storage);
        r.begin = r.end = r.inline_pool;
        r.cap_end = r.inline_pool + sizeof(r.storage);
        r.sources_begin = r.sources_end = r.sources_cap_end = 0;
        r.target.ptr = {0, 0};
    }
    const u32 old = binding_registry();
    if (old && old != registry) {
        f_00307b40(old, 0, 0, 0, sp);
        f_0027e660(old, 0, 0, 0, sp);
    }
    if (!registry) report("registry not created (out of memory)", nullptr);
    g_unit_object = registry;
    return ret(registry);
}

// Destroy the registry of the global word and clear the word.
GUEST_FN(f_00307c94) {
    const u32 registry = binding_registry();
    if (!registry) return ret(0);
    f_00307b40(registry, 0, 0, 0, sp);
    f_0027e660(registry, 0, 0, 0, sp);
    g_unit_object = 0;
    return ret(0);
}

// Destroy the registry whose address the given word holds (the word is left as it is).
GUEST_FN(f_00307c68) {
    if (const u32 registry = ref<u32>(r0)) {
        f_00307b40(registry, 0, 0, 0, sp);
        f_0027e660(registry, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Destructor body (registry).
GUEST_FN(f_00307b40) {
    auto& r = registry_at(r0);
    if (r.target.ptr.ctrl) shared_weak_release(r.target.ptr.ctrl, sp);
    r.target.ptr = {0, 0};
    drop_pending(sp);
    for (u32 s = r.sources_begin; s < r.sources_end; s += sizeof(BindingValueSource)) {
        auto& source = ref<BindingValueSource>(s);
        shared_release(source.document.ptr, sp);
        wstring_free(source.prefix, sp);
    }
    if (r.sources_begin) f_0027e660(r.sources_begin, 0, 0, 0, sp);
    for (u32 e = r.begin; e < r.end; e += sizeof(BindingEntry)) entry_destroy(e, sp);
    if (r.begin && r.begin != r.inline_pool) f_0027e660(r.begin, 0, 0, 0, sp);
    r.begin = r.end = r.cap_end = r.inline_pool;
    return ret(r0);
}

// ---- supporting routines ----

// Lock a weak reference (result, weak {object, control block}).
GUEST_FN(f_0030797c) {
    const auto weak = ref<SharedPtr>(r1);
    auto& result = ref<SharedPtr>(r0);
    if (weak.ctrl && ref<u32>(weak.ctrl + 4) != 0) {
        shared_copy(result, weak);
        return ret(r0);
    }
    shared_make_empty(result, sp);
    return ret(r0);
}

// First position of a run of units in a string (string, units, count): -1 when absent or longer
// than the string; an empty run is found at 0.
GUEST_FN(f_00307ae0) {
    const auto& s = ref<WString>(r0);
    const u32 n = wstring_length(s), count = r2;
    if (count > n) return ret(u32(-1));
    for (u32 i = 0; i + count <= n; i++)
        if (std::memcmp(ptr<u16>(s.begin + 2 * i), ptr<u16>(r1), 2 * count) == 0) return ret(i);
    return ret(u32(-1));
}

// The removal match (query, entry): the entry's name is the query or lies below it.
GUEST_FN(f_00307ccc) { return ret(covers(ref<WString>(r0), entry_at(r1).name, sp) ? 1 : 0); }

// Erase [first, last) of the entries (entries, first, last).
GUEST_FN(f_00307df0) {
    auto& v = registry_at(r0);
    const u32 first = r1, last = r2;
    if (first == last) return ret(first);
    u32 to = first;
    for (u32 from = last; from < v.end; from += sizeof(BindingEntry), to += sizeof(BindingEntry))
        entry_move_down(to, from, sp);
    for (u32 e = to; e < v.end; e += sizeof(BindingEntry)) entry_destroy(e, sp);
    v.end = to;
    return ret(first);
}

// Insert a copy of an entry at a position (entries, position, entry). When the storage is full it
// doubles; when the new storage cannot be had, nothing changes.
GUEST_FN(f_00307f10) {
    auto& v = registry_at(r0);
    const u32 position = r1;
    const auto& entry = entry_at(r2);
    if (v.end < v.cap_end && position == v.end) {
        entry_construct_copy(v.end, entry, sp);
        v.end += sizeof(BindingEntry);
        return ret(position);
    }
    if (v.end < v.cap_end) {
        entry_construct_copy(v.end, entry_at(v.end - sizeof(BindingEntry)), sp);
        for (u32 e = v.end - sizeof(BindingEntry); e > position; e -= sizeof(BindingEntry)) {
            wstring_assign(entry_at(e).name, entry_at(e - sizeof(BindingEntry)).name, sp);
            SharedPtr copy{0, 0};
            shared_copy(copy, entry_at(e - sizeof(BindingEntry)).binding.ptr);
            shared_release(entry_at(e).binding.ptr, sp);
            entry_at(e).binding.ptr = copy;
        }
        wstring_assign(entry_at(position).name, entry.name, sp);
        SharedPtr copy{0, 0};
        shared_copy(copy, entry.binding.ptr);
        shared_release(entry_at(position).binding.ptr, sp);
        entry_at(position).binding.ptr = copy;
        v.end += sizeof(BindingEntry);
        return ret(position);
    }
    const u32 size = v.end - v.begin;
    const u32 new_size = size ? 2 * size : sizeof(BindingEntry);
    const u32 storage = lo32(f_0027e8e8(new_size, 0, 0, 0, sp));
    if (!storage) {
        report("registration refused (out of memory)", &entry.name);
        return ret(position);
    }
    u32 at = storage;
    for (u32 e = v.begin; e < position; e += sizeof(BindingEntry), at += sizeof(BindingEntry))
        entry_construct_copy(at, entry_at(e), sp);
    const u32 placed = at;
    entry_construct_copy(at, entry, sp);
    at += sizeof(BindingEntry);
    for (u32 e = position; e < v.end; e += sizeof(BindingEntry), at += sizeof(BindingEntry))
        entry_construct_copy(at, entry_at(e), sp);
    for (u32 e = v.begin; e < v.end; e += sizeof(BindingEntry)) entry_destroy(e, sp);
    if (v.begin != v.inline_pool) f_0027e660(v.begin, 0, 0, 0, sp);
    v.begin = storage;
    v.end = at;
    v.cap_end = storage + new_size;
    return ret(placed);
}

// ---- operations ----

// Add a binding under a name (registry, name, binding SharedPtr): whatever the name covered goes,
// the target opens an item for it, and the entry is appended with the value the sources give.
GUEST_FN(f_003085a0) {
    const u32 registry = r0;
    const auto& name = ref<WString>(r1);
    if (!registry) {
        report("no registry: registration ignored", &name);
        return ret(0);
    }
    TrackerLock lock(sp);
    if (ref<RecordTracker>(lock.tracker()).closed) {
        report("registration after the final report refused", &name);
        return ret(0);
    }
    binding_menu_calls_drain(sp);
    f_0030830c(registry, r1, 0, 0, sp);
    SharedPtr target = lock_target(registry, sp);
    if (target.obj) tell_target(target.obj, true, name, ptr<SharedPtr>(r2), sp);

    BindingEntry temp{};
    f_00348210(gaddr(&temp.name.alloc), 0, 0, 0, sp);
    temp.name.begin = temp.name.end = wstring_empty_addr();
    temp.name.cap_end = temp.name.begin + 2;
    wstring_assign(temp.name, name, sp);
    shared_copy(temp.binding.ptr, ref<SharedPtr>(r2));

    auto& r = registry_at(registry);
    if (r.end < r.cap_end) {
        entry_construct_copy(r.end, temp, sp);
        r.end += sizeof(BindingEntry);
    } else {
        f_00307f10(registry, r.end, gaddr(&temp), 0, sp);
    }
    if (temp.binding.ptr.obj) apply_value_sources(r, name, temp.binding.ptr.obj, sp);

    shared_release(temp.binding.ptr, sp);
    wstring_free(temp.name, sp);
    shared_release(target, sp);
    return ret(0);
}

// Remove the entry of a name and every entry below it (registry, name).
GUEST_FN(f_0030830c) {
    const u32 registry = r0;
    const auto& name = ref<WString>(r1);
    if (!registry) {
        report("no registry: removal ignored", &name);
        return ret(0);
    }
    TrackerLock lock(sp);
    binding_menu_calls_drain(sp);
    SharedPtr target = lock_target(registry, sp);
    if (target.obj) tell_target(target.obj, false, name, nullptr, sp);

    auto& r = registry_at(registry);
    u32 keep = r.begin;
    while (keep < r.end && !covers(name, entry_at(keep).name, sp)) keep += sizeof(BindingEntry);
    if (keep < r.end) {
        for (u32 e = keep + sizeof(BindingEntry); e < r.end; e += sizeof(BindingEntry)) {
            if (covers(name, entry_at(e).name, sp)) continue;
            entry_move_down(keep, e, sp);
            keep += sizeof(BindingEntry);
        }
        f_00307df0(registry, keep, r.end, 0, sp);
    }
    shared_release(target, sp);
    return ret(0);
}

// Set the target (registry, target SharedPtr): held weakly; every entry is handed to it.
GUEST_FN(f_0030787c) {
    const u32 registry = r0;
    if (!registry) {
        report("no registry: target ignored", nullptr);
        return ret(0);
    }
    const auto target = ref<SharedPtr>(r1);
    TrackerLock lock(sp);
    // Calls still waiting for the current menu are made before another one takes over.
    binding_menu_calls_drain(sp);
    auto& r = registry_at(registry);
    if (target.ctrl != r.target.ptr.ctrl) {
        if (r.target.ptr.ctrl) shared_weak_release(r.target.ptr.ctrl, sp);
        r.target.ptr = target;
        if (target.ctrl) atomic_inc(target.ctrl + 8);
    }
    if (target.obj) {
        g_menu_thread = pthread_self_id();
        for (u32 e = r.begin; e < r.end; e += sizeof(BindingEntry))
            open_item(target.obj, e, e + offsetof(BindingEntry, binding), sp);
    }
    return ret(0);
}

// The target's first item whose path begins with a text (result SharedPtr, text); empty when
// there is no registry or no live target.
GUEST_FN(f_003140c0) {
    const u32 registry = binding_registry();
    if (!registry) {
        shared_make_empty(ref<SharedPtr>(r0), sp);
        return ret(r0);
    }
    SharedPtr target = lock_target(registry, sp);
    if (target.obj)
        f_0030ff6c(r0, target.obj, r1, 0, sp);
    else
        shared_make_empty(ref<SharedPtr>(r0), sp);
    shared_release(target, sp);
    return ret(r0);
}
