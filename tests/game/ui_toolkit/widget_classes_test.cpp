// Widget classes of the UI node tree: destructors of the text-holding classes free owned texts
// only; the button's click and the slider's value change invoke a set callback with its storage,
// and otherwise send the named event record {class, code 11 or 12, copy of the name, value} up
// the tree; the text reader refuses other value types.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/system/platform/allocation.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "game/ui_toolkit/widget_layout.h"
#include "test_support.h"

namespace {

class UiWidgetClasses : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        saved = g_default_allocator;
        g_default_allocator = alloc.addr();
    }
    void TearDown() override { g_default_allocator = saved; }
    static u32 sp() { return ktest::gsp(); }
    // A WString at `s` holding `t`, with its allocator.
    void set_text(WString& s, const std::u16string& t) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    }
    static std::u16string text_of(const WString& s) {
        return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2);
    }

    ktest::CountingAllocator alloc;
    u32 saved = 0;
};

TEST_F(UiWidgetClasses, DestructorsFreeOwnedTextsOnly) {
    u32 owned[8] = {}, empty[8] = {};
    set_text(*reinterpret_cast<WString*>(&owned[2]), u"label");
    set_text(*reinterpret_cast<WString*>(&empty[2]), u"");
    EXPECT_EQ(alloc.live.load(), 1);
    f_0034520c(gaddr(owned), 0, 0, 0, sp());
    f_00346c78(gaddr(empty), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live.load(), 0) << "the text's storage went back; the shared empty buffer did not";
    EXPECT_NE(owned[0], 0u) << "the class's vtable is set";
    EXPECT_NE(owned[0], empty[0]);
}

std::vector<std::array<u32, 3>> g_invoked;
uint64_t invoker(u32 storage, u32 argument, u32 third, u32, u32) {
    g_invoked.push_back({storage, argument, third});
    return 0x5A;
}

TEST_F(UiWidgetClasses, ASetCallbackIsInvokedWithItsStorageAndTheArgument) {
    g_invoked.clear();
    u32 table[2] = {0, ktest::stub_of("test_invoker", invoker)};
    alignas(8) UiButton button{};
    button.click.manager = gaddr(table) | 1;  // bit 0 is cleared to find the table
    EXPECT_EQ(lo32(f_003450ec(gaddr(&button), 0x77, 0x99, 0, sp())), 0x5Au);
    alignas(8) UiSlider slider{};
    slider.valueChanged.manager = gaddr(table);
    slider.value = 0.25f;
    f_00346b44(gaddr(&slider), 0, 0, 0, sp());
    const std::vector<std::array<u32, 3>> expected = {
        {gaddr(&button.click.storage), 0x77, 0},
        {gaddr(&slider.valueChanged.storage), fbits(0.25f), 0},
    };
    EXPECT_EQ(g_invoked, expected) << "the button passes its first word on, the slider its value";
}

// The record the binding menu reads: the event class, the code at +4, a copy of the widget's
// name at +8 (its own buffer) and, for a slider, the value after it.
TEST_F(UiWidgetClasses, TheNamedEventRecordCarriesTheCodeAndACopyOfTheName) {
    alignas(8) UiSlider slider{};
    set_text(slider.widget.name, u"volume");
    const struct {
        u32 code;
        float value;
    } cases[] = {{UI_EVENT_CLICK, 0.0f}, {UI_EVENT_VALUE_CHANGED, 0.75f}};
    for (const auto& c : cases) {
        UiNamedEvent event{};
        ui_named_event_make(event, gaddr(&slider), c.code, c.value, sp());
        EXPECT_EQ(event.vtable, gaddr(vt_UiNamedEvent));
        EXPECT_EQ(ref<u32>(gaddr(&event) + 4), c.code);
        EXPECT_EQ(text_of(ref<WString>(gaddr(&event) + 8)), u"volume");
        EXPECT_NE(event.name.begin, slider.widget.name.begin) << "a copy, not the widget's buffer";
        EXPECT_EQ(event.value, c.value);
        EXPECT_EQ(alloc.live.load(), 2);
        ui_named_event_free(event, sp());
        EXPECT_EQ(alloc.live.load(), 1) << "the copy is freed";
    }
}

// Without a callback both send their record up the node tree, which starts at the widget itself.
std::vector<std::pair<u32, std::u16string>> g_events;
uint64_t record_named(u32, u32 event, u32, u32, u32) {
    const auto& e = ref<UiNamedEvent>(event);
    g_events.push_back({e.code, std::u16string(ptr<char16_t>(e.name.begin), (e.name.end - e.name.begin) / 2)});
    return ret(1);
}

TEST_F(UiWidgetClasses, WithoutACallbackTheEventGoesUpTheTree) {
    alignas(8) UiButton button{};
    alignas(8) UiSlider slider{};
    set_text(button.widget.name, u"play");
    set_text(slider.widget.name, u"volume");
    // Widgets whose event handler records what reaches it.
    static u32 table[UiWidgetSlot::Count];
    for (u32 i = 0; i < UiWidgetSlot::Count; i++) table[i] = vt_UiWidget[i];
    table[UiNodeSlot::HandleEvent] = ktest::stub_of("record_named", record_named);
    button.widget.node.vtable = slider.widget.node.vtable = gaddr(table);
    g_events.clear();
    EXPECT_EQ(lo32(f_003450ec(gaddr(&button), 1, 2, 0, sp())) & 0xFF, 1u);
    f_00346b44(gaddr(&slider), 1, 2, 0, sp());
    const std::vector<std::pair<u32, std::u16string>> want = {{11, u"play"}, {12, u"volume"}};
    EXPECT_EQ(g_events, want);
}

TEST_F(UiWidgetClasses, TheTextReaderTakesOnlyTextValues) {
    u32 type = 12, target[5] = {};
    u16 index = 0;
    EXPECT_EQ(lo32(f_00344d98(0, 0, 0, gaddr(&index), StackArgs(sp(), {gaddr(&type), gaddr(target)}).sp)),
              0u);
    EXPECT_EQ(target[0], 0u) << "the target is left alone";
}

// A callback manager double: each operation with the table word of the object that holds the
// callback, read while the operation runs.
struct Managed {
    u32 op, table;
    bool operator==(const Managed&) const = default;
};
std::vector<Managed> g_managed;
u32 g_holder_at = 0;  // offset of the callback's storage in its object
uint64_t manager(u32, u32 destination, u32 op, u32, u32) {
    g_managed.push_back({op, ref<u32>(destination - g_holder_at)});
    return 0;
}

// Destructors release the callback (unless it is plain data) while the object still carries
// its own class's table, the slider its track reference too; names and texts go back.
TEST_F(UiWidgetClasses, DestructorsReleaseCallbacksAndTrackUnderTheirOwnTable) {
    u32 table[2] = {ktest::stub_of("test_manager", manager), 0};
    WString name;
    set_text(name, u"widget name");
    const int live = alloc.live.load();
    struct Case {
        const char* what;
        u32 size, holder;
        bool plain;
        std::vector<Managed> expected;
    } cases[] = {
        {"button", 120, offsetof(UiButton, click), false, {{2, gaddr(vt_UiButton)}}},
        {"button with a plain callback", 120, offsetof(UiButton, click), true, {}},
        {"text button", 140, offsetof(UiButton, click), false, {{2, gaddr(vt_UiButton)}}},
        {"slider", 136, offsetof(UiSlider, valueChanged), false, {{2, gaddr(vt_UiSlider)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_managed.clear();
        g_holder_at = c.holder + 4;
        const u32 w = lo32(f_0027e8e8(c.size, 0, 0, 0, sp()));
        ASSERT_NE(w, 0u);
        SharedPtr track{0, 0};
        if (c.size == 140) {
            f_0037cd40(w, 0, 0, 0, sp());
        } else if (c.size == 136) {
            f_00346ab8(w, gaddr(&name), fbits(0.0f), fbits(10.0f), sp());
            shared_copy(track, ref<UiSlider>(w).track.ptr);
            ASSERT_NE(track.ctrl, 0u);
            EXPECT_EQ(ref<SharedControlBlock>(track.ctrl).use_count, 2u);
        } else {
            f_003450ac(w, gaddr(&name), 0, 0, sp());
        }
        ref<CallbackHolder>(w + c.holder).manager = gaddr(table) | (c.plain ? 1 : 0);
        vcall(w, UiNodeSlot::DeletingDestructor, 0, 0, 0, sp());  // the object is freed
        EXPECT_EQ(g_managed, c.expected);
        if (track.ctrl) {
            EXPECT_EQ(ref<SharedControlBlock>(track.ctrl).use_count, 1u) << "the slider's reference went";
            shared_release(track, sp());
        }
        EXPECT_EQ(alloc.live.load(), live) << "the widget's name and text went back";
    }
    f_00048dc4(gaddr(&name), 0, 0, 0, sp());
}

}  // namespace
