// The tables of the screens' widget classes, the names they bind and the owning control block
// of widgets that a screen makes for itself.
#include "game/core/types.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/widget_classes.h"
#include "guest_data.h"
#include "protos.h"

namespace screens {

// Slots: 0 complete and 1 deleting destructor, 2 HandleEvent, 3 unused, 4 IsA, 5 SetBounds,
// 6 unused, 7 Draw, 8 SetState, 9 passed on by containers, 10-13 the button operations
// (CanToggle, HitTest, OnActivate, OnHeld) or nothing.
GUEST_TABLE(vt_WidgetBase, f_000e127c, f_000e12e0, f_000d7ae4, f_000d6a00, f_000d6240, f_000d69e8, f_000d6a04,
            f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_OwnerWordWidget, f_000e127c, f_000e12e0, f_000d7ae4, f_000d6a00, f_000d6600, f_000d69e8,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_ButtonWidget, f_000e11d4, f_000e1260, f_000d9be0, f_000d6a00, f_000d6258, f_000d6b1c,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d79b0, f_000df940, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_TweenButton, f_000e1b8c, f_000e1bdc, f_000d9be0, f_000d6a00, f_000d6284, f_000d6b1c,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d79b0, f_000df940, f_000d6a00, f_000d6a04);
// The state button shows its state as the plain state button does: the selected state's pair of
// looks (+332 while on or pressed, +344 while idle) and its two named children (+188, +200).
GUEST_TABLE(vt_StateButton, f_000e143c, f_000e14d4, f_000d9be0, f_000d6a00, f_000d62c0, f_000d6b1c,
            f_000d6a04, f_000d773c, f_000d6b88, f_000d7364, f_000d79b0, f_000df940, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_ScreenWidget, f_000e2274, f_000e2300, f_000da908, f_000d6a00, f_000d6558, f_000db1c8,
            f_000d6a04, f_000dbac4, f_000d6a34, f_000d7470, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_TextHostScreen, f_000e2474, f_000e2740, f_000da908, f_000d6a00, f_000d6588, f_000db1c8,
            f_000d6a04, f_000dbac4, f_000d6a34, f_000d7470, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_FillBarWidget, f_000e27f8, f_000e2878, f_000d7ae4, f_000d6a00, f_000d6980, f_000d69e8,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_HostedTextWidget, f_000e21ec, f_000e2894, f_000d7ae4, f_000d6a00, f_000d6240, f_000d69e8,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_TwoButtonPanel, f_000e0f10, f_000e12e0, f_000d72fc, f_000d6a00, f_000d662c, f_000d71b8,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
// The label is bound to a top-level element of a screen's layout, drawn by the layout pass.
GUEST_TABLE(vt_LabelWidget, f_000e1134, f_000e11b8, f_000d7ae4, f_000d6a00, f_000d67ec, f_000d69e8,
            f_000d6a04, f_000d7364, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_ScatterWidget, f_000e2ac0, f_000e2bb0, f_000d7ae4, f_000d6a00, f_000d67c0, f_000d69e8,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_HiddenBoundWidget, f_000e10b8, f_000e2774, f_000d7ae4, f_000d6a00, f_000d6240, f_000d69e8,
            f_000d6a04, f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);

// The owning block of a widget held by its screen: 0 destructor, 1 deleting destructor, 2 dispose.
GUEST_TABLE(vt_WidgetOwningBlock, f_000c6dd8, f_000c7678, f_000c6e10);

namespace WidgetNames {
constexpr char16_t kButtonElement[] = u"button";
static const char16_t kState0[] = u"label", kState1[] = u"icon", kA0[] = u"look_a0", kA1[] = u"look_a1",
                      kA2[] = u"look_a2", kA3[] = u"look_a3", kA4[] = u"look_a4", kB0[] = u"look_b0",
                      kB1[] = u"look_b1", kB2[] = u"look_b2", kB3[] = u"look_b3", kB4[] = u"look_b4";
const char16_t* const kStateButtonNames[12] = {kState0, kState1, kA0, kA1, kA2, kA3,
                                               kA4,     kB0,     kB1, kB2, kB3, kB4};
constexpr char16_t kScreenElement[] = u"frame";
const char16_t kScreenBar1[] = u"bar_h";
const char16_t kScreenBar2[] = u"bar_v";
const char16_t kBarWidget1[] = u"scroll_h";
const char16_t kBarWidget2[] = u"scroll_v";
const char16_t kFillBarElement[] = u"track";
const char16_t kFillBarInner[] = u"thumb";
const char16_t kTextHostElement[] = u"text_host";
const char16_t kHostedTextWidget[] = u"hosted_text";
const char16_t kHostedTextElement[] = u"text";
constexpr char16_t kPanelContainer[] = u"buttons";
constexpr char16_t kPanelInner[] = u"caption";
const char16_t kLabelElement[] = u"frame";
const char16_t kLabelText[] = u"text";
const char16_t kScatterTemplate[] = u"particle";
// The options page's writer names these elements too.
static_assert(OptionPanelNames::same(kScreenElement, OptionPanelNames::kScreenFrame) &&
              OptionPanelNames::same(kPanelContainer, OptionPanelNames::kValueBox) &&
              OptionPanelNames::same(kPanelInner, OptionPanelNames::kTrack) &&
              OptionPanelNames::same(kButtonElement, OptionPanelNames::kArrowArea));
}  // namespace WidgetNames

SharedPtr own_widget(u32 widget, u32 sp) {
    const u32 block = lo32(f_0027e7c4(20, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (block) {
        ref<SharedControlBlock>(block) = {gaddr(vt_WidgetOwningBlock), 1, 1, 20, 0x80, 0};
        ref<u32>(block + 16) = widget;
    }
    return {widget, block};
}

}  // namespace screens
