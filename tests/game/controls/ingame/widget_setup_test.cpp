// The controller's widget set-up: by mode, named state buttons get their visual variant, and
// widgets of another class, of another name or in another mode are left alone.
#include <cstdlib>

#include "../../world/world_test_util.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/screens/widget_classes.h"

namespace {

using worldtest::sp;

// A recording object laid out as a state button behind its head: its name, and distinct
// element objects for the first visual of each of its five states.
struct StandInButton {
    ktest::FakeObject object{"button"};
    u8 room[sizeof(screens::StateButton)] = {};
    bool state_button = true;
    explicit StandInButton(const char16_t* name) {
        cu::wstr_literal(b().base.base.name, name, sp());
        // Counted references with blocks of their own; the first visuals stand for elements.
        for (u32 i = 0; i < 5; i++) {
            cu::shared_empty(b().first[i].ptr, sp());
            cu::shared_empty(b().second[i].ptr, sp());
            b().first[i].ptr.obj = 0x1000 + i;
        }
        for (auto& c : b().current) cu::shared_empty(c.ptr, sp());
        object.hook = [this](u32 slot, u32 id, u32, u32, u32) -> u64 {
            if (slot == 4)
                return state_button &&
                       (id == screens::WidgetTypeId::StateButton || id == screens::WidgetTypeId::Button);
            return 0;
        };
    }
    ~StandInButton() { cu::wstr_free(b().base.base.name, sp()); }
    screens::StateButton& b() { return ref<screens::StateButton>(object.addr()); }
    u32 shown() { return b().current[0].ptr.obj; }
};
static_assert(offsetof(screens::StateButton, first) > sizeof(ktest::FakeObject));
static_assert(offsetof(WidgetBase, name) >= 4 && offsetof(WidgetBase, name) + sizeof(WString) <= 64);

TEST(WidgetSetUp, NamedStateButtonsTakeTheirModesVariant) {
    worldtest::ensure_environment();
    auto* k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
    struct Row {
        s32 mode;
        const char16_t* name;
        bool state_button;
        u32 shown;  // 0: left as it was
    };
    const Row rows[] = {
        {4, u"screen_title", true, 0x1003},   {4, u"screen_back", true, 0x1002},
        {5, u"settings_title", true, 0x1003}, {5, u"settings_back", true, 0x1004},
        {5, u"settings_apply", true, 0x1001}, {0, u"screen_title", true, 0},
        {4, u"settings_back", true, 0},       {4, u"screen_title", false, 0},
    };
    for (const Row& r : rows) {
        StandInButton button(r.name);
        button.state_button = r.state_button;
        k->mode = r.mode;
        SharedPtr widget{button.object.addr(), 0};
        f_0006c880(gaddr(k), gaddr(&widget), 0, 0, sp());
        EXPECT_EQ(button.shown(), r.shown) << r.mode << " " << std::u16string(r.name).size();
    }
    SharedPtr none{0, 0};
    f_0006c880(gaddr(k), gaddr(&none), 0, 0, sp());  // an empty reference is skipped
    std::free(k);
}

}  // namespace
