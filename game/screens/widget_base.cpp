// The widget base: its constructor (name, element chain, the bound element's private child list)
// and the element-slot helpers that every widget constructor of the screens uses.
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "game/core/limits_record.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring_view.h"
#include "runtime/settings.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens {

namespace {

// Step between the records of an element chain, each a whole slot rather than the bare object and
// control pair; the constructor walks the ancestors with it.
constexpr u32 ELEMENT_REF = sizeof(SharedSlot);

// Serves the log line only: units of 128 and above become '?', and a null pointer gives an empty
// string.
std::string narrow(const char16_t* t) {
    std::string s;
    for (; t && *t; ++t) s += *t < 128 ? char(*t) : '?';
    return s;
}

}  // namespace

SharedPtr empty_element(u32 sp) { return uielem::empty_shared(sp); }

void make_empty(SharedSlot& slot, u32 sp) { slot.ptr = empty_element(sp); }

void release_element(SharedPtr& p, u32 sp) { f_00068d74(gaddr(&p), 0, 0, 0, sp); }

// The early returns give an empty pointer with a control block of its own, not a bare {0, 0}, so
// callers release the result whether or not something was found.
SharedPtr find_below(u32 container, const char16_t* name, u32 sp) {
    SharedPtr found{0, 0};
    if (!container) return empty_element(sp);
    const SharedPtr list = ref<UiContainer>(container).layout.ptr;
    if (!list.obj) return empty_element(sp);
    f_0031b550(gaddr(&found), list.obj, gaddr(name), list.ctrl, sp);
    return found;
}

SharedPtr find_in_widget(u32 widget, const char16_t* name, u32 sp) {
    return find_below(ref<WidgetBase>(widget).container.ptr.obj, name, sp);
}

// `p` stays the caller's in both outcomes and still has to be released there; the result is a
// separate reference.
SharedPtr cast_element(const SharedPtr& p, u32 type, u32 sp) {
    if (p.obj && uielem::is_a(p.obj, type, sp)) {
        SharedPtr copy;
        shared_copy(copy, p);
        return copy;
    }
    return empty_element(sp);
}

// The slot must already hold a valid pointer, since its old contents are compared and released;
// raw storage goes through make_empty first. When both objects are the same, two nulls included,
// the slot keeps its own control block and only `value` is given up.
void take_into(SharedSlot& slot, SharedPtr& value, u32 sp) {
    if (slot.ptr.obj != value.obj) {
        SharedPtr old = slot.ptr;
        shared_copy(slot.ptr, value);
        release_element(old, sp);
    }
    release_element(value, sp);
}

// A name that isn't found empties the slot, even if it held an element before.
void bind_named(u32 widget, SharedSlot& slot, const char16_t* name, u32 sp) {
    SharedPtr found = find_in_widget(widget, name, sp);
    take_into(slot, found, sp);
}

u32 allocate_widget(u32 size, u32 sp) { return uielem::allocate(size, sp); }

WString make_wstring(const char16_t* text, u32 sp) {
    WString s{};
    uielem::wstring_from(s, text, sp);
    return s;
}

void free_wstring(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

SharedPtr cast_widget(const SharedPtr& p, u32 type, u32 sp) {
    constexpr u32 IS_A_SLOT = 4;
    // Only the low byte of the type test's answer counts, so the rest of the returned word is
    // masked off.
    if (p.obj && (lo32(vcall(p.obj, IS_A_SLOT, type, 0, 0, sp)) & 0xFF)) {
        SharedPtr copy;
        shared_copy(copy, p);
        return copy;
    }
    return empty_element(sp);
}

WString localised(const char16_t* key, u32 sp) {
    WString k = make_wstring(key, sp), out{};
    f_00359ebc(gaddr(&out), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&k), 0, sp);
    free_wstring(k, sp);
    return out;
}

// Only `end` moves back; the buffer stays allocated, so the text still needs its destructor.
void wipe_text(WString& s) {
    for (u32 a = s.begin; a < s.end; a += 2) ref<u16>(a) = 0;
    s.end = s.begin;
}

bool same_text(const WString& s, const char16_t* literal) {
    u32 n = 0;
    while (literal[n]) n++;
    // `begin` and `end` are byte addresses and a unit takes two bytes: a literal of 3 units needs
    // a difference of 6. Checking this first keeps the loop inside the text.
    if (s.end - s.begin != 2 * n) return false;
    for (u32 i = 0; i < n; ++i)
        if (ref<u16>(s.begin + 2 * i) != u16(literal[i])) return false;
    return true;
}

SharedPtr find_screen_widget(u32 screen, const char16_t* name, u32 sp) {
    // The search only reads its key.
    WString key = wstring_view_of(name, sp);
    SharedPtr found{0, 0};
    f_001ed730(gaddr(&found), screen, gaddr(&key), 0, sp);
    return found;
}

void copy_wstring(WString& dst, const WString& src, u32 sp) {
    dst.alloc[0] = src.alloc[0];
    dst.alloc[1] = src.alloc[1];
    f_0003dbb0(gaddr(&dst), src.begin, src.end, 0, sp);
}

void empty_widget_slot(SharedSlot& slot, u32 sp) { f_000dd694(gaddr(&slot.ptr), 0, 0, 0, sp); }

u64 dispose_held(u32 block, u32 slot, u32 sp) {
    if (const u32 object = ref<u32>(block + 16)) vcall(object, slot, 0, 0, 0, sp);
    // Cleared so that a second dispose of the block finds no object and calls nothing.
    ref<u32>(block + 16) = 0;
    return ret(block);
}

void set_layout_item_default(u32 (&item)[6]) { write_default_limits(item); }

// A layout that lacks an element a widget needs: the step is skipped, and with the progress lines
// on, the first time each (widget, element) pair is seen a line names them.
void note_missing(const WString& widget, const char16_t* element) {
    if (!setting_on("CV_VERBOSE")) return;
    static std::mutex lock;
    static std::set<std::string> seen;
    std::u16string w(ptr<char16_t>(widget.begin), (widget.end - widget.begin) / 2);
    w.push_back(0);
    // A widget "unlock_list" without "unlock_rows" gives the key "unlock_list/unlock_rows".
    const std::string key = narrow(w.c_str()) + "/" + narrow(element);
    // Held until the function returns, so it covers the set and the printed line alike.
    std::lock_guard<std::mutex> guard(lock);
    if (seen.insert(key).second)
        std::fprintf(stderr, "[UI] layout=%s missing=%s\n", narrow(w.c_str()).c_str(),
                     narrow(element).c_str());
}

void display_size(s32& width, s32& height, u32 sp) {
    // Set before the lookups, so every early return leaves 0 x 0.
    width = height = 0;
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 display = app ? ref<GameApplication>(app).base.render.ptr.obj : 0;
    if (!display) return;
    const u32 record = lo32(vcall(display, RENDER_VIEW_RECORD, 0, 0, 0, sp));
    // The record is itself a shared pointer, and the view is the object it points to. No reference
    // is taken, as the view is read only within this call.
    if (!record || !ref<SharedPtr>(record).obj) return;
    const auto& view = ref<StateContextView>(ref<SharedPtr>(record).obj);
    width = view.width;
    height = view.height;
}

void use_font(u32 renderer, const SharedPtr& font, u32 sp) {
    const auto& r = ref<Renderer2D>(renderer);
    // Without a state on the stack, the subtraction below would reach in front of the buffer.
    if (r.states.end <= r.states.begin) return;
    // The current state is the last one, and `end` points just past it.
    auto& state = ref<Renderer2DState>(r.states.end - sizeof(Renderer2DState));
    if (state.font.obj == font.obj) return;
    SharedPtr old = state.font;
    shared_copy(state.font, font);
    shared_release(old, sp);
}

}  // namespace screens

using namespace screens;

// WidgetBase constructor (storage, name, ancestors or null, bound element).
GUEST_FN(f_000e2bcc) {
    auto& w = ref<WidgetBase>(r0);
    w.vtable = gaddr(vt_WidgetBase);
    w.notify = 1;
    w.listener = 0;
    w.reserved = 0;
    const auto& name = ref<WString>(r1);
    copy_wstring(w.name, name, sp);
    w.enabled = 1;
    w.chain.begin = w.chain.end = w.chain.cap_end = 0;
    // take_into releases what this slot holds, so it needs a valid pointer before the container
    // arrives.
    w.container.ptr = empty_element(sp);
    w.parent[0] = w.parent[1] = w.parent[2] = w.parent[3] = kWidgetBoundsInit;
    w.last_on = 0;
    // The chain runs from the ancestors to the widget's own element: two ancestors give three
    // entries, while null ancestors leave the bound element alone.
    if (r2) {
        const auto& ancestors = ref<ObjectVector>(r2);
        for (u32 a = ancestors.begin; a != ancestors.end; a += ELEMENT_REF)
            f_000dfed0(gaddr(&w.chain), w.chain.end, a, 0, sp);
    }
    f_000dfed0(gaddr(&w.chain), w.chain.end, r3, 0, sp);

    SharedPtr bound;
    // A reference of the constructor's own, released after the lookup; the caller keeps the one
    // behind r3.
    shared_copy(bound, ref<SharedPtr>(r3));
    SharedPtr box{0, 0};
    f_0006bd0c(gaddr(&box), gaddr(&bound), 0, 0, sp);
    release_element(bound, sp);
    // The widget may change its subtree: it works on its own copy of the child list, never on
    // the layout's template or on other widgets built from it.
    if (box.obj)
        f_00323244(box.obj, 0, 0, 0, sp);
    else
        note_missing(w.name, u"(container)");
    // If no container was found, both objects are null, so the slot keeps the empty pointer set
    // above and later searches below this widget come back empty.
    take_into(w.container, box, sp);
    return ret(r0);
}
