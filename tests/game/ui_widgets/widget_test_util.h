// Helpers of the widget tests: the guest environment with the game's default allocator, objects
// whose virtual slots record their calls, control blocks whose dispose and destroy are recorded,
// and readers of shared-pointer counts.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "../ui_toolkit/ui_element_test_util.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"

namespace wtest {

using ktest::FakeObject;
using uitest::sp;

inline void environment() { uitest::environment(); }

inline s32 uses(const SharedPtr& p) { return ref<s32>(p.ctrl + 4); }
inline s32 weaks(const SharedPtr& p) { return ref<s32>(p.ctrl + 8); }
inline u16 size_word(const SharedPtr& p) { return load16(p.ctrl + 12); }

// A recorded call of a control block's own operations.
struct BlockCall {
    u32 block;
    u32 slot;
    u32 held;  // the word at +16 when the call came
};
inline std::vector<BlockCall>& block_calls() {
    static std::vector<BlockCall> v;
    return v;
}

template <u32 SLOT>
uint64_t recording_block_slot(u32 r0, u32, u32, u32, u32 sp) {
    block_calls().push_back({r0, SLOT, ref<u32>(r0 + 16)});
    if (SLOT == 2) {
        if (const u32 obj = ref<u32>(r0 + 16)) vcall(obj, 1, 0, 0, 0, sp);
        ref<u32>(r0 + 16) = 0;
    }
    return ret(r0);
}

// A table for test-made control blocks: 0 destroy and 2 dispose are recorded (dispose deletes the
// held object through its slot 1).
inline u32 recording_block_table() {
    static u32 table[3];
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        table[0] = ktest::stub_of("widget_block_destroy", recording_block_slot<0>);
        table[1] = ktest::stub_of("widget_block_other", recording_block_slot<1>);
        table[2] = ktest::stub_of("widget_block_dispose", recording_block_slot<2>);
        built_for = ktest::load_generation();
    }
    return gaddr(table);
}

// A fake object placed on the global heap, so that a release may free it with operator delete.
inline FakeObject* heap_fake(const std::string& name) {
    const u32 block = lo32(f_0027e7c4(sizeof(FakeObject), 0, 0, 0, sp()));
    return new (ptr<void>(block)) FakeObject(name);
}

}  // namespace wtest

namespace wtest {

// An element whose rectangle operation records the parent rectangle it is given and answers it
// (moved by `dx`, `dy`), standing for the final element of a chain.
struct RectElement {
    u32 vtable = 0;
    u32 pad[40] = {};
    float got[4] = {};
    int calls = 0;
    float dx = 0, dy = 0;

    static uint64_t rect(u32 out, u32 self, u32 x, u32 y, u32 sp) {
        auto& e = *ptr<RectElement>(self);
        e.calls++;
        e.got[0] = asf(x);
        e.got[1] = asf(y);
        e.got[2] = asf(stack_arg(sp, 0));
        e.got[3] = asf(stack_arg(sp, 1));
        float* o = ptr<float>(out);
        o[0] = e.got[0] + e.dx;
        o[1] = e.got[1] + e.dy;
        o[2] = e.got[2];
        o[3] = e.got[3];
        return ret(out);
    }
    RectElement() {
        static u32 table[16];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            for (u32& s : table) s = ktest::stub_of("rect_element_nothing", TestNothing);
            table[12] = ktest::stub_of("rect_element_rect", rect);
            built_for = ktest::load_generation();
        }
        vtable = gaddr(table);
    }
    static uint64_t TestNothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
    u32 addr() { return gaddr(this); }
};

// An element of the toolkit with its two anchored layout items.
inline u32 anchored(const LayoutItem& a, const LayoutItem& b) {
    const u32 e = uitest::construct(uitest::Kind::Plain);
    uitest::add_point(e, a.offsetX, a.offsetY, a.anchorX, a.anchorY);
    uitest::add_point(e, b.offsetX, b.offsetY, b.anchorX, b.anchorY);
    ref<LayoutItem>(lo32(f_00317170(e, 0, 0, 0, sp()))) = a;
    ref<LayoutItem>(lo32(f_00317170(e, 1, 0, 0, sp()))) = b;
    return e;
}

// A widget base in test memory (with room for subclass members) whose element chain holds the
// given elements, resolved inside the parent rectangle.
struct TestWidget {
    alignas(8) u8 bytes[512] = {};
    std::vector<ElementRef> chain;
    WidgetBase& base() { return *reinterpret_cast<WidgetBase*>(bytes); }
    u32 addr() { return gaddr(bytes); }
    template <typename T>
    T& at(u32 offset) {
        return *reinterpret_cast<T*>(bytes + offset);
    }
    TestWidget(const std::vector<u32>& elements, float x, float y, float w, float h) {
        for (u32 e : elements) chain.push_back({{e, 0}, 0});
        base().chain = {gaddr(chain.data()), gaddr(chain.data() + chain.size()),
                        gaddr(chain.data() + chain.size()), 0};
        base().parent[0] = x;
        base().parent[1] = y;
        base().parent[2] = w;
        base().parent[3] = h;
    }
};

}  // namespace wtest
