// Helpers of the element, layout, manager and loader tests: the guest environment, strings in
// guest memory, elements of every class made through their constructors and held by shared
// pointers, layouts assembled from them, and readers of control-block counts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scene/scene_test_util.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "protos.h"

namespace uitest {

using scenetest::sp;

// Guest calls in these helpers and in the tests rely on this having run; UiTest::SetUp does it
// before each test.
inline void environment() { scenetest::ensure_environment(); }

// A guest WString holding `t` (freed with `free_text`).
inline WString text(const std::u16string& t) {
    // The members are zeroed first, then f_00348210 prepares `alloc` and f_0003dbb0 fills the
    // string from the range [data, data + size), counted in code units and not in bytes.
    WString s{};
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    return s;
}
inline void free_text(WString& s) { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
// `begin` and `end` are byte addresses of 16-bit units, so "Score" spans 10 bytes and gives 5
// units; an empty string has begin == end and gives length 0.
inline std::u16string str(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2);
}

// A pointer without a control block reads as 0 instead of dereferencing address 0. An empty
// pointer can still have a block and then reports real counts.
inline s32 uses(const SharedPtr& p) { return p.ctrl ? s32(ref<SharedControlBlock>(p.ctrl).use_count) : 0; }
inline s32 weaks(const SharedPtr& p) { return p.ctrl ? s32(ref<SharedControlBlock>(p.ctrl).weak_count) : 0; }
inline void release(SharedPtr& p) { shared_release(p, sp()); }

// The element classes and how to make one.
enum class Kind {
    Element,
    Visual,
    ImageBase,
    TextBase,
    Rect,
    Plain,
    Area,
    Sprite,
    TextKey,
    Text,
    Image,
    Container
};

// Returns a bare address that nobody owns yet: wrap it with `held`, or use `make`, so that a
// release can free it. `image` reaches the constructors of Sprite and Image and has no effect on
// other kinds.
inline u32 construct(Kind k, const std::u16string& image = u"img") {
    const u32 s = sp();
    auto make = [&](u32 size) { return uielem::allocate(size, s); };
    u32 e = 0;
    WString name = text(image);
    switch (k) {
        // In each case below, `e` is assigned inside the argument list, so the constructor gets
        // the new address and `e` keeps it. The size must be the one of the class being
        // constructed.
        case Kind::Element:
            f_00316f08(e = make(UI_ELEMENT_SIZE), 0, 0, 0, s);
            break;
        case Kind::Visual:
            f_003157b0(e = make(UI_VISUAL_SIZE), 0, 0, 0, s);
            break;
        case Kind::ImageBase:
            f_0037cf18(e = make(UI_IMAGE_SIZE), 0, 0, 0, s);
            break;
        case Kind::TextBase:
            f_00315de8(e = make(UI_TEXT_SIZE), 0, 0, 0, s);
            break;
        case Kind::Rect:
            f_0037d418(e = make(UI_VISUAL_SIZE), 0, 0, 0, s);
            break;
        case Kind::Plain:
            f_0037d668(e = make(UI_ELEMENT_SIZE), 0, 0, 0, s);
            break;
        case Kind::Area:
            f_0037d970(e = make(UI_ELEMENT_SIZE), 0, 0, 0, s);
            break;
        case Kind::Sprite:
            f_0037dce0(e = make(UI_SPRITE_SIZE), gaddr(&name), 0, 0, s);
            break;
        // Built by hand: the TextBase constructor runs first, then the first word, the vtable, is
        // replaced and the string `text` is initialised. Swapping the table before the constructor
        // call would let the constructor put its own table back.
        case Kind::TextKey:
            f_00315de8(e = make(UI_TEXT_SIZE), 0, 0, 0, s);
            ref<u32>(e) = gaddr(vt_UiTextKeyElement);
            uielem::wstring_init(ref<UiTextElement>(e).text, s);
            break;
        case Kind::Text:
            f_00321f64(e = make(UI_TEXT_SIZE), 0, 0, 0, s);
            break;
        case Kind::Image:
            f_0032290c(e = make(UI_IMAGE_SIZE), gaddr(&name), 0, 0, s);
            break;
        case Kind::Container: {
            // The constructor takes a shared pointer to the layout to show; an empty one makes a
            // container without children. The local reference is given back afterwards.
            SharedPtr none = uielem::empty_shared(s);
            f_00322ecc(e = make(UI_CONTAINER_SIZE), gaddr(&none), 0, 0, s);
            release(none);
            break;
        }
    }
    // Freed after the switch because the Sprite and Image constructors read it through its
    // address.
    free_text(name);
    return e;
}

// An element held by a fresh owning pointer.
inline SharedPtr held(u32 element) { return uielem::owning_shared(element, sp()); }
// The caller owns the result and must `release` it.
inline SharedPtr make(Kind k) { return held(construct(k)); }

inline void set_name(u32 e, const std::u16string& n) {
    WString w = text(n);
    f_003172e8(e, gaddr(&w), 0, 0, sp());
    free_text(w);
}
inline void add_point(u32 e, float x, float y, float ax = 0, float ay = 0) {
    const LayoutItem p{x, y, ax, ay, 0, 0};
    // f_00316b74 gives the address of the element's point vector; inserting at its `end` appends.
    // `end` is read anew on each call because an insertion can move the storage. The two trailing
    // zeros of the record are the shifts.
    const u32 v = lo32(f_00316b74(e, 0, 0, 0, sp()));
    f_00316c70(v, ref<LayoutPoints>(v).end, gaddr(&p), 0, sp());
}
inline bool is_a(u32 e, u32 id) { return uielem::is_a(e, id, sp()); }

// A new layout held by its owning pointer.
inline SharedPtr new_layout(const std::u16string& name = u"layout") {
    // Allocate, construct, name, then wrap. Layouts pass their own control block table to
    // owning_shared, while `held` relies on the default one for elements.
    const u32 l = uielem::allocate(UI_LAYOUT_SIZE, sp());
    f_00319cf8(l, 0, 0, 0, sp());
    WString w = text(name);
    f_00319f24(l, gaddr(&w), 0, 0, sp());
    free_text(w);
    return uielem::owning_shared(l, sp(), gaddr(vt_UiLayoutBlock));
}
// Appends an element (the layout takes its own reference).
inline void append(const SharedPtr& layout, const SharedPtr& e) {
    uielem::append_slot(uielem::layout(layout.obj), e, sp());
}
inline u32 count(const SharedPtr& layout) {
    return (uielem::layout(layout.obj).end - uielem::layout(layout.obj).begin) / sizeof(SharedSlot);
}
inline u32 at(const SharedPtr& layout, u32 i) {
    // Borrowed address, no reference taken: it stays valid while the layout holds the element. `i`
    // must be below `count`, as nothing checks it.
    return ref<SharedSlot>(uielem::layout(layout.obj).begin + i * sizeof(SharedSlot)).ptr.obj;
}
// A container showing `child`.
inline SharedPtr container(const SharedPtr& child, const std::u16string& name = u"box") {
    // Unlike construct(Kind::Container), this passes `child` to the constructor. The caller keeps
    // its own reference to `child` and releases it separately.
    const u32 e = uielem::allocate(UI_CONTAINER_SIZE, sp());
    f_00322ecc(e, gaddr(&child), 0, 0, sp());
    set_name(e, name);
    return held(e);
}
// A named element of a kind appended to a layout; its address.
inline u32 add(const SharedPtr& layout, Kind k, const std::u16string& name) {
    SharedPtr e = make(k);
    set_name(e.obj, name);
    append(layout, e);
    // Drops the local reference, which leaves the layout's as the owner. The returned address
    // therefore must not be used after the layout is gone, and must not be released by the caller.
    release(e);
    return at(layout, count(layout) - 1);
}

// Base fixture. A derived class that overrides SetUp must call this one first, or its guest calls
// run without the environment.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override { environment(); }
    static u32 s() { return sp(); }
};

}  // namespace uitest
