// Search of elements by name in a layout and the layouts of its containers: the direct elements
// first, then the subtree of each container in order; the first element whose name matches and
// whose type fits wins. The searches return a counted pointer or a plain one; thin wrappers change
// the element found (text, alpha, visibility, scale, rotation, rectangle). Two whole-tree
// operations push an opacity down and mark every text element for re-layout.
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/elements/ui_element_walks.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

const SharedSlot& slot_at(u32 a) { return ref<SharedSlot>(a); }

// Exact comparison, length first; the last code unit is compared before the rest, because the
// names of one layout often share their beginning ("title_1", "title_2").
bool name_is(const UiElement& e, u32 name, u32 units) {
    if (wstring_length(e.name) != units) return false;
    if (units == 0) return true;
    const u16* a = ptr<u16>(e.name.begin);
    const u16* b = ptr<u16>(name);
    return a[units - 1] == b[units - 1] && std::memcmp(a, b, 2 * (units - 1)) == 0;
}

// The slot of the first element of `type` named `name` below the layout, or null, found by
// walking the tree. The container layouts on the way are held while they are searched; what the
// result points into stays alive as long as the tree does.
const SharedSlot* scan(u32 layout, u32 name, u32 units, u32 type, u32 sp) {
    if (!layout) return nullptr;
    const auto& l = uielem::layout(layout);
    for (u32 a = l.begin; a != l.end; a += sizeof(SharedSlot)) {
        const u32 e = slot_at(a).ptr.obj;
        if (e && name_is(el(e), name, units) && is_a(e, type, sp)) return &slot_at(a);
    }
    for (u32 a = l.begin; a < uielem::layout(layout).end; a += sizeof(SharedSlot)) {
        const u32 e = slot_at(a).ptr.obj;
        if (!e || !is_a(e, UiType::Container, sp)) continue;
        SharedPtr held;
        shared_copy(held, ref<UiContainer>(e).layout.ptr);
        const SharedSlot* found = scan(held.obj, name, units, type, sp);
        shared_release(held, sp);
        if (found) return found;
    }
    return nullptr;
}

// ---- the search index ----
//
// The index of a layout lists, for every name below it, the slots holding an element of that
// name in the order the walk above meets them: the layout's own elements, then each container's
// subtree in turn. The first of them whose element has the type asked for is the walk's answer.
// An index serves while the toolkit reports no change (the generation) and while every layout
// it covers still has the slot range and every container the layout it had when it was made;
// a slot whose element or name is no longer what the index says sends the search back to the
// walk. It is made on the second search of a layout in one generation, so that a tree changed
// between every two searches costs no more than the walk.

std::atomic<u32> g_generation{1};

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view v) const { return std::hash<std::u16string_view>{}(v); }
};

struct Entry {
    u32 slot, element;
};

struct Covered {
    u32 layout, begin, end;
};

struct Holder {
    u32 container, layout;
};

struct Index {
    u32 generation = 0;
    bool built = false;
    std::vector<Covered> layouts;
    std::vector<Holder> containers;
    std::unordered_map<std::u16string, std::vector<Entry>, TextHash, std::equal_to<>> names;
};

thread_local std::unordered_map<u32, Index> g_indexes;
thread_local bool g_in_index = false;  // an index is being made or read here (a nested search walks)

std::u16string_view view(const WString& s) { return {ptr<char16_t>(s.begin), wstring_length(s)}; }

// False when the tree loops back into a layout on the way (the walk would never end).
bool collect(Index& x, u32 layout, std::vector<u32>& path, u32 sp) {
    if (!layout) return true;
    for (u32 on : path)
        if (on == layout) return false;
    const auto& l = uielem::layout(layout);
    x.layouts.push_back({layout, l.begin, l.end});
    for (u32 a = l.begin; a != l.end; a += sizeof(SharedSlot))
        if (const u32 e = slot_at(a).ptr.obj) {
            const std::u16string_view n = view(el(e).name);
            auto at = x.names.find(n);
            if (at == x.names.end()) at = x.names.emplace(std::u16string(n), std::vector<Entry>{}).first;
            at->second.push_back({a, e});
        }
    path.push_back(layout);
    for (u32 a = l.begin; a != l.end; a += sizeof(SharedSlot)) {
        const u32 e = slot_at(a).ptr.obj;
        if (!e || !is_a(e, UiType::Container, sp)) continue;
        const u32 child = ref<UiContainer>(e).layout.ptr.obj;
        x.containers.push_back({e, child});
        if (!collect(x, child, path, sp)) return false;
    }
    path.pop_back();
    return true;
}

bool still_covers(const Index& x) {
    for (const Covered& c : x.layouts) {
        const auto& l = uielem::layout(c.layout);
        if (l.begin != c.begin || l.end != c.end) return false;
    }
    for (const Holder& h : x.containers)
        if (ref<UiContainer>(h.container).layout.ptr.obj != h.layout) return false;
    return true;
}

// The index of the layout when it can serve this search, else null.
Index* index_of(u32 layout, u32 sp) {
    const u32 now = g_generation.load(std::memory_order_relaxed);
    Index& x = g_indexes[layout];
    if (x.generation == now && x.built && still_covers(x)) return &x;
    if (x.generation != now || x.built) {  // first search of this generation, or a stale index
        x = Index{};
        x.generation = now;
        return nullptr;
    }
    std::vector<u32> path;
    x.built = collect(x, layout, path, sp);
    if (!x.built || g_generation.load(std::memory_order_relaxed) != now) {
        x = Index{};
        return nullptr;
    }
    return &x;
}

// What the index finds: 1 and the slot (or null), or 0 when the index cannot tell.
bool indexed(Index& x, u32 name, u32 units, u32 type, const SharedSlot*& found, u32 sp) {
    const auto at = x.names.find(std::u16string_view(ptr<char16_t>(name), units));
    found = nullptr;
    if (at == x.names.end()) return true;
    for (const Entry& n : at->second) {
        if (slot_at(n.slot).ptr.obj != n.element || !name_is(el(n.element), name, units)) return false;
        if (is_a(n.element, type, sp)) {
            found = &slot_at(n.slot);
            return true;
        }
    }
    return true;
}

const SharedSlot* search(u32 layout, u32 name, u32 type, u32 sp) {
    if (!layout) return nullptr;
    const u32 units = text_length(name);
    if (!g_in_index) {
        g_in_index = true;
        const SharedSlot* found = nullptr;
        Index* x = index_of(layout, sp);
        const bool answered = x && indexed(*x, name, units, type, found, sp);
        if (x && !answered) *x = Index{};
        g_in_index = false;
        if (answered) return found;
    }
    return scan(layout, name, units, type, sp);
}

// A counted copy of what the search found, or an empty pointer.
u64 search_shared(u32 result, u32 layout, u32 name, u32 type, u32 sp) {
    const SharedSlot* found = search(layout, name, type, sp);
    if (found) {
        shared_copy(ref<SharedPtr>(result), found->ptr);
    } else {
        ref<SharedPtr>(result) = empty_shared(sp);
    }
    return ret(result);
}

u32 search_plain(u32 layout, u32 name, u32 type, u32 sp) {
    const SharedSlot* found = search(layout, name, type, sp);
    return found ? found->ptr.obj : 0;
}

// The element of any type (a counted copy, released after `change` ran on it).
template <class Change>
void change_found(u32 layout, u32 name, u32 sp, Change change) {
    SharedPtr found{0, 0};
    f_0031b040(gaddr(&found), layout, name, 0, sp);
    if (found.obj) change(found.obj);
    shared_release(found, sp);
}

}  // namespace

namespace uielem {
void tree_changed() { g_generation.fetch_add(1, std::memory_order_relaxed); }
u32 tree_generation() { return g_generation.load(std::memory_order_relaxed); }
void layout_gone(u32 layout) {
    tree_changed();
    if (!g_in_index) g_indexes.erase(layout);
}
}  // namespace uielem

// Any type (result, layout, name): the core and its entry; the WString form.
GUEST_FN(f_0031b040) { return search_shared(r0, r1, r2, UiType::Element, sp); }
GUEST_FN(f_0031b550) { return f_0031b040(r0, r1, r2, 0, sp); }
GUEST_FN(f_0031b704) { return f_0031b040(r0, r1, ref<WString>(r2).begin, 0, sp); }
// Text elements of every kind, containers.
GUEST_FN(f_0031ab1c) { return search_shared(r0, r1, r2, UiType::TextBase, sp); }
GUEST_FN(f_0031b02c) { return f_0031ab1c(r0, r1, r2, 0, sp); }
GUEST_FN(f_0031bb6c) { return search_shared(r0, r1, r2, UiType::Container, sp); }
GUEST_FN(f_0031c07c) { return f_0031bb6c(r0, r1, r2, 0, sp); }
// Plain pointers (layout, name): a text element, a visual element.
GUEST_FN(f_0031a22c) { return ret(search_plain(r0, r1, UiType::Text, sp)); }
GUEST_FN(f_0031a690) { return ret(search_plain(r0, r1, UiType::Visual, sp)); }

// Text of a named text element (layout, name, WString).
GUEST_FN(f_0031a66c) {
    const u32 e = lo32(f_0031a22c(r0, r1, 0, 0, sp));
    if (!e) return ret(0);
    return f_0032222c(e, r2, 0, 0, sp);
}

// Alpha of a named visual element (layout, name or WString name, alpha).
GUEST_FN(f_0031aad0) {
    if (const u32 e = lo32(f_0031a690(r0, r1, 0, 0, sp))) f_00315668(e, r2, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0031aaf4) { return f_0031aad0(r0, ref<WString>(r1).begin, r2, 0, sp); }

// Visibility (layout, name or WString name, byte).
GUEST_FN(f_0031b564) {
    change_found(r0, r1, sp, [&](u32 e) { el(e).visible = u8(r2); });
    return ret(r0);
}
GUEST_FN(f_0031b71c) { return f_0031b564(r0, ref<WString>(r1).begin, r2, 0, sp); }

// Scale and rotation (layout, name, float): the transform is switched on.
GUEST_FN(f_0031b5b8) {
    change_found(r0, r1, sp, [&](u32 e) {
        el(e).scaleX = el(e).scaleY = asf(r2);
        el(e).transform = 1;
    });
    return ret(r0);
}
GUEST_FN(f_0031b624) {
    change_found(r0, r1, sp, [&](u32 e) {
        el(e).rotation = asf(r2);
        el(e).transform = 1;
    });
    return ret(r0);
}

// Rectangle of a named element (result, layout, name, x; stack: y, width, height); a missing
// element gives four constant words.
GUEST_FN(f_0031b680) {
    bool found = false;
    change_found(r1, r2, sp, [&](u32 e) {
        found = true;
        call_ind(slot_of(e, UiElementSlot::Rectangle), r0, e, r3, stack_arg(sp, 0),
                 StackArgs(sp, {stack_arg(sp, 1), stack_arg(sp, 2)}).sp);
    });
    if (!found) {
        auto* out = ptr<float>(r0);
        out[0] = out[1] = out[2] = out[3] = uidata::kNotFoundRect;
    }
    return ret(r0);
}

namespace uielem {

thread_local OpacityAnswer t_opacity_answers[64];

OpacityKind ask_opacity_kind(u32 e, u32 sp) {
    if (is_a(e, UiType::Visual, sp)) return OpacityVisual;
    if (is_a(e, UiType::Container, sp)) return OpacityContainer;
    return OpacityOther;
}

void container_opacity(u32 container, u32 opacity, u32 sp) {
    if (const u32 child = ref<UiContainer>(container).layout.ptr.obj) f_0031b770(child, opacity, 0, 0, sp);
}

}  // namespace uielem

// Opacity of a layout and everything below it (layout, opacity).
GUEST_FN(f_0031b770) {
    layout_opacity(r0, r1, t_opacity_answers, sp);
    return ret(r0);
}

// Every text element of a layout and below it marked dirty (layout); the walk goes over counted
// copies of the slots.
GUEST_FN(f_0031c090) {
    ElementSnapshot snapshot(layout(r0));
    for (const SharedPtr& p : snapshot.items) {
        if (!p.obj) continue;
        if (is_a(p.obj, UiType::TextBase, sp)) {
            text(p.obj).dirty = 1;
        } else if (is_a(p.obj, UiType::Container, sp)) {
            if (const u32 child = ref<UiContainer>(p.obj).layout.ptr.obj) f_0031c090(child, 0, 0, 0, sp);
        }
    }
    snapshot.release(sp);
    return ret(r0);
}
