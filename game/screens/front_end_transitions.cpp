// The front-end menu's page transitions: the current and pending page layouts, the phases that
// close, switch and open them, the page panel that animates a layout (its class chosen by the
// page), the save-slot indicator of the slots page, and the one-time adjustments of three
// layouts.
#include "game/core/types.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace FrontEnd;

// A page change runs 2, 3, 0, 1, 2: the open page closes, the empty phase swaps the layouts, and
// the new page opens. The frame tick tests the closing value 3 through its own constant, so the
// two must agree.
enum : s32 { PHASE_NONE = 0, PHASE_OPENING = 1, PHASE_OPEN = 2, PHASE_CLOSING = 3 };
// This is the same flag bit that the online list's request status waits for before it shows a
// pop-up.
constexpr u32 PLAYER_FLAGS = 44, PLAYER_REPEAT = 8;
constexpr u32 PANEL_UPDATE = 3, PANEL_DONE = 4;
constexpr u32 INDICATOR_SIZE = 48, INDICATOR_DURATION = 550;
constexpr s32 BANNER_SLIDING = 2, BANNER_HELD = 3;
constexpr u32 LAYOUT_NAME = 16;
constexpr u32 ELEMENT_ITEMS = 4, ITEM_ANCHOR = 16, ITEM_OFFSET = 20;
constexpr u32 ELEMENT_VALUE = 36, ELEMENT_VALUE_SET = 40;

// The element of every page layout that is hidden when it is shown (three levels down).
constexpr char16_t kHiddenOuter[] = u"page_frame";
constexpr char16_t kHiddenMiddle[] = u"page_frame_inner";
constexpr char16_t kHiddenInner[] = u"page_frame_marker";

// Title keys of the pages with a title.
constexpr char16_t kTitleSlots[] = u"MENU_TITLE_SLOTS";
constexpr char16_t kTitleChoices[] = u"MENU_TITLE_CHOICES";
constexpr char16_t kTitleOptions[] = u"MENU_TITLE_OPTIONS";
constexpr char16_t kTitleExtras[] = u"MENU_TITLE_EXTRAS";
constexpr char16_t kTitleUnlocks[] = u"MENU_TITLE_UNLOCKS";
constexpr char16_t kTitleMilestones[] = u"MENU_TITLE_MILESTONES";
constexpr char16_t kTitleAccount[] = u"MENU_TITLE_ACCOUNT";
constexpr char16_t kTitleMore[] = u"MENU_TITLE_MORE";
constexpr char16_t kTitleInfoA[] = u"MENU_TITLE_INFO_A";
constexpr char16_t kTitleInfoB[] = u"MENU_TITLE_INFO_B";
constexpr char16_t kTitleToggle[] = u"MENU_TITLE_TOGGLE";
constexpr char16_t kTitleList[] = u"MENU_TITLE_LIST";
// The widgets the list pages' panels move with their lists.
constexpr char16_t kMilestoneList[] = u"milestone_list";
constexpr char16_t kOnlineList[] = u"list_entries";

// One page's panel recipe. `size` is the allocation that `build` constructs into, so the two must
// be changed together. A null title leaves the title text alone, and a null widget makes `build`
// receive 0 in place of a widget reference.
struct PanelClass {
    u32 size;
    fn_t build;
    u32 duration;
    const char16_t* title;
    const char16_t* widget;  // the 84-byte kinds' widget key
    u32 widget_type;         // 0: cast with the online list's cast
};

// Both the title and the panel come from this table, so a new page needs one row here. A page
// without a row gets the plain 32-byte panel and no title; the opening sequence still works for
// it.
PanelClass panel_class(s32 page) {
    switch (page) {
        case 5:
        case 6:
            return {92, f_001eaaa0, 275, nullptr, nullptr, 0};
        case 7:
            return {56, f_001e9934, 1100, nullptr, nullptr, 0};
        case 8:
            return {72, f_001e9170, 1100, kTitleSlots, nullptr, 0};
        case 9:
            return {80, f_001ea4ac, 275, nullptr, nullptr, 0};
        case 10:
            return {72, f_001e89cc, 1100, kTitleChoices, nullptr, 0};
        case 20:
            return {72, f_001e7f08, 1100, kTitleOptions, nullptr, 0};
        case 21:
            return {72, f_001eb87c, 1100, kTitleExtras, nullptr, 0};
        case 22:
            return {84,
                    f_001ec9bc,
                    1100,
                    kTitleUnlocks,
                    screens::WidgetNames::kUnlockablesScreen,
                    screens::WidgetTypeId::Screen};
        case 23:
            return {84, f_001ec61c, 1100, kTitleMilestones, kMilestoneList, screens::WidgetTypeId::Screen};
        case 24:
            return {72, f_001e8c48, 1100, kTitleAccount, nullptr, 0};
        case 25:
            return {72, f_001e8efc, 1100, kTitleMore, nullptr, 0};
        case 26:
            return {72, f_001eba58, 1100, kTitleInfoA, nullptr, 0};
        case 27:
            return {72, f_001ebde0, 1100, kTitleInfoB, nullptr, 0};
        case 30:
            return {72, f_001ecd5c, 1100, kTitleToggle, nullptr, 0};
        case 32:
            return {84, f_001ecb8c, 1100, kTitleList, kOnlineList, 0};
        default:
            return {32, f_001e5410, 1100, nullptr, nullptr, 0};
    }
}

template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}

u32 panel(u32 s) { return at<SharedPtr>(s, Transition).obj; }
bool panel_done(u32 p, u32 sp) { return lo32(vcall(p, PANEL_DONE, 0, 0, 0, sp)) & 0xFF; }

// slot := value (a new reference first, the old one released).
void assign(u32 s, u32 offset, const SharedPtr& value, u32 sp) {
    SharedPtr& slot = at<SharedPtr>(s, offset);
    if (slot.obj == value.obj && slot.ctrl == value.ctrl) return;
    // The old reference is set aside and released last. If that release destroys the old object,
    // the slot already holds the new value and nothing can find the dying one through it.
    SharedPtr old = slot;
    shared_copy(slot, value);
    shared_release(old, sp);
}
void replace_empty(u32 s, u32 offset, u32 sp) {
    SharedPtr none = screens::own_widget(0, sp);
    SharedPtr old = at<SharedPtr>(s, offset);
    // The fresh empty pointer is moved into the slot, not copied, so `none` is not released
    // afterwards.
    at<SharedPtr>(s, offset) = none;
    shared_release(old, sp);
}

// The container of a name below `root` (a UiContainer or a layout's element), or an empty pointer.
SharedPtr container_below(u32 root, const char16_t* name, u32 sp) {
    SharedPtr found{0, 0};
    f_0031b550(gaddr(&found), root, gaddr(name), 0, sp);
    // The cast result carries its own reference, which the caller must release; the untyped one is
    // dropped here whether or not the cast succeeded.
    SharedPtr typed = screens::cast_element(found, UiType::Container, sp);
    shared_release(found, sp);
    return typed;
}

// Walks down one level at a time and stops at the first name that is missing or is not a
// container, so a layout without this frame is left as it is. Each level's reference is held until
// the levels below it are done.
void hide_marker(u32 root, u32 sp) {
    SharedPtr outer = container_below(root, kHiddenOuter, sp);
    if (outer.obj) {
        SharedPtr middle = screens::find_below(outer.obj, kHiddenMiddle, sp);
        SharedPtr m = screens::cast_element(middle, UiType::Container, sp);
        shared_release(middle, sp);
        if (m.obj) {
            SharedPtr inner = screens::find_below(m.obj, kHiddenInner, sp);
            SharedPtr i = screens::cast_element(inner, UiType::Container, sp);
            shared_release(inner, sp);
            if (i.obj) ref<UiElement>(i.obj).visible = 0;
            shared_release(i, sp);
        }
        shared_release(m, sp);
    }
    shared_release(outer, sp);
}

// One-time adjustments of three layouts.
struct Move {
    const char16_t* name;
    float by;
};
struct Adjustment {
    const char16_t* layout;
    const char16_t* hidden;
    // Unused places have a null name and are skipped, so a layout may list fewer than six moves.
    Move moves[6];
    const char16_t* valued;
    float value;
};
const Adjustment kAdjustments[3] = {
    {MenuNames::kOptionsLayout,
     u"options_spare",
     {{u"options_row_a", -12.0f}, {u"options_row_b", -24.0f}, {u"options_row_c", -36.0f}},
     u"options_list",
     0.5f},
    {u"menu_extras",
     u"extras_spare",
     {{u"extras_row_a", 16.0f}, {u"extras_row_b", 16.0f}},
     u"extras_list",
     0.5f},
    {u"menu_more",
     u"more_spare",
     {{u"more_row_a", 8.0f},
      {u"more_row_b", 8.0f},
      {u"more_row_c", 8.0f},
      {u"more_row_d", 20.0f},
      {u"more_row_e", 20.0f},
      {u"more_row_f", 20.0f}},
     u"more_list",
     0.5f},
};
// The moves are relative, so each layout name is adjusted once while the program runs. Without
// these flags options_row_a would shift by -12 on the first showing and stand at -24 after the
// second. The order matches kAdjustments.
u8 g_adjusted[3] = {0, 0, 0};

void move_element(u32 e, float by) {
    const auto& items = ref<LayoutPoints>(e + ELEMENT_ITEMS);
    if (items.begin == items.end) return;
    // The first item's anchor and offset are read before the loop, since its first pass overwrites
    // them. All items end up with that one anchor and offset: with a first offset of 100 and a
    // move of -12, each becomes 88 whatever it held before.
    const u32 anchor = ref<u32>(items.begin + ITEM_ANCHOR);
    const float offset = ref<float>(items.begin + ITEM_OFFSET);
    for (u32 a = items.begin; a + sizeof(LayoutItem) <= items.end; a += sizeof(LayoutItem)) {
        ref<u32>(a + ITEM_ANCHOR) = anchor;
        ref<float>(a + ITEM_OFFSET) = offset + by;
    }
}

void adjust(u32 root, u32 sp) {
    const WString& name = ref<WString>(root + LAYOUT_NAME);
    for (u32 i = 0; i < 3; ++i) {
        const Adjustment& a = kAdjustments[i];
        if (g_adjusted[i] || !screens::same_text(name, a.layout)) continue;
        // Set before the work is done, so an element that is not found now is not looked for on a
        // later showing.
        g_adjusted[i] = 1;
        // Finds an element, runs the change on it if it exists, and releases the reference in
        // either case, so one missing name does not stop the remaining changes.
        auto with = [&](const char16_t* element, auto&& f) {
            SharedPtr e = container_below(root, element, sp);
            if (e.obj) f(e.obj);
            shared_release(e, sp);
        };
        with(a.hidden, [](u32 e) { ref<UiElement>(e).visible = 0; });
        for (const Move& m : a.moves)
            if (m.name) with(m.name, [&](u32 e) { move_element(e, m.by); });
        with(a.valued, [&](u32 e) {
            ref<float>(e + ELEMENT_VALUE) = a.value;
            ref<u8>(e + ELEMENT_VALUE_SET) = 1;
        });
    }
}

void set_title(u32 s, u32 sp) {
    const PanelClass c = panel_class(at<s32>(s, Page));
    // A page without a title makes no call at all, so the previous text stays in place.
    if (!c.title) return;
    WString title = screens::localised(c.title, sp);
    // The raw start of the string is passed, so the string can be freed only after the call.
    f_000cd340(s, title.begin, 0, 0, sp);
    screens::free_wstring(title, sp);
}

void build_panel(u32 s, u32 sp) {
    // The title comes first and does not depend on the panel, so it is set even when the
    // allocation below fails.
    set_title(s, sp);
    const PanelClass c = panel_class(at<s32>(s, Page));
    const u32 object = screens::allocate_widget(c.size, sp);
    if (!object) return;
    const u32 layout = s + CurrentLayout;
    if (c.widget) {
        SharedPtr found = screens::find_screen_widget(s + Screen, c.widget, sp), typed{0, 0};
        if (c.widget_type)
            typed = screens::cast_widget(found, c.widget_type, sp);
        else
            f_000c9f3c(gaddr(&typed), gaddr(&found), 0, 0, sp);
        shared_release(found, sp);
        // The cast result is passed by address without a test, so `build` can be handed an empty
        // reference when the widget is missing or of another type.
        c.build(object, layout, c.duration, gaddr(&typed), sp);
        shared_release(typed, sp);
    } else {
        c.build(object, layout, c.duration, 0, sp);
    }
    // Takes ownership of the raw object. The slot then gets its own reference and this one is
    // released, which leaves the panel owned through the slot. Any earlier panel is let go by the
    // assignment.
    SharedPtr held = screens::own_widget(object, sp);
    assign(s, Transition, held, sp);
    shared_release(held, sp);
}

bool slot_in_use(u32 s, u32 sp) {
    return lo32(f_001b95fc(lo32(f_001bb50c(0, 0, 0, 0, sp)), u32(at<s32>(s, Slot)), 0, 0, sp)) & 0xFF;
}

// Phase step of an animating phase: `next` once the panel has finished (or is gone).
void animate(u32 s, u32 t, s32 next, u32 sp) {
    // With no panel to wait for, the phase moves on at once; otherwise a page whose panel could
    // not be made would stay in this phase for good.
    if (!panel(s)) {
        f_000ceb08(s, u32(next), 0, 0, sp);
        return;
    }
    vcall(panel(s), PANEL_UPDATE, t, 0, 0, sp);
    // The slot is read again after the update, because that call may have emptied or replaced the
    // panel.
    if (!panel(s) || panel_done(panel(s), sp)) f_000ceb08(s, u32(next), 0, 0, sp);
}

}  // namespace

// Sets the title for the page number now in the state, without touching the panel or the phase.
void FrontEnd::retitle_page(u32 s, u32 sp) { set_title(s, sp); }

// Show a page layout (state, layout reference, possibly empty).
GUEST_FN(f_000d0678) {
    const u32 s = r0;
    SharedPtr l{0, 0};
    shared_copy(l, ref<SharedPtr>(r1));  // the caller's reference may be one of ours
    // From any phase but the empty one, the layout only becomes pending and the current page
    // starts to close. From the empty phase there is nothing to close, so it becomes current and
    // opens at once. An empty reference during an open page closes it and leaves no page.
    if (at<s32>(s, Phase) != PHASE_NONE) {
        if (l.obj != at<SharedPtr>(s, PendingLayout).obj) assign(s, PendingLayout, l, sp);
        f_000ceb08(s, PHASE_CLOSING, 0, 0, sp);
    } else {
        if (l.obj != at<SharedPtr>(s, CurrentLayout).obj) assign(s, CurrentLayout, l, sp);
        f_000ceb08(s, PHASE_OPENING, 0, 0, sp);
    }
    if (l.obj) {
        // Done for a pending layout too, while the old page is still closing, so its changes are
        // in place before it becomes current.
        hide_marker(l.obj, sp);
        adjust(l.obj, sp);
    }
    shared_release(l, sp);
    return ret(s);
}

// Set the phase (state, phase) and run its entry.
GUEST_FN(f_000ceb08) {
    const u32 s = r0;
    const s32 phase = s32(r1);
    // Phase and time are written before the entry work, because the empty phase calls this
    // function again to open the next page and the inner call's values must be the ones that
    // remain.
    at<s32>(s, Phase) = phase;
    at<s32>(s, PhaseTime) = 0;
    switch (phase) {
        case PHASE_CLOSING: {
            // The argument 1 is given on closing and 0 on opening, so one panel object serves both
            // directions.
            if (panel(s)) f_001e2a74(panel(s), 1, 0, 0, sp);
            const s32 banner = at<s32>(s, BannerPhase);
            // The banner's time restarts in every case, but its phase changes only if it was
            // sliding: 2 becomes 3 before the call below, while any other value is put back as it
            // was.
            at<s32>(s, BannerPhase) = BANNER_HELD;
            at<s32>(s, BannerTime) = 0;
            if (banner == BANNER_SLIDING)
                f_000c8738(s, 0, 0, 0, sp);
            else
                at<s32>(s, BannerPhase) = banner;
            break;
        }
        case PHASE_OPENING:
            // The page's widgets report their presses to the menu: the state is their listener.
            f_000ce548(s, s, 0, 0, sp);
            if (at<SharedPtr>(s, CurrentLayout).obj) {
                build_panel(s, sp);
                // The indicator is built on the current layout, so it is made only when there is
                // one, and after the page's own panel.
                if (at<s32>(s, Page) == 8) f_000c8da8(s, 0, 0, 0, sp);
            }
            if (panel(s)) f_001e2a74(panel(s), 0, 0, 0, sp);
            break;
        case PHASE_NONE:
            // The panel was built on the current layout, so it is dropped before the layout's
            // reference.
            if (panel(s)) replace_empty(s, Transition, sp);
            if (at<SharedPtr>(s, CurrentLayout).obj) replace_empty(s, CurrentLayout, sp);
            if (at<SharedPtr>(s, PendingLayout).obj) {
                if (at<SharedPtr>(s, PendingLayout).obj != at<SharedPtr>(s, CurrentLayout).obj) {
                    SharedPtr pending{0, 0};
                    // The extra reference keeps the layout alive through the assignment.
                    // PendingLayout is not emptied here, so showing the same layout again finds it
                    // already pending and still runs the close and reopen.
                    shared_copy(pending, at<SharedPtr>(s, PendingLayout));
                    assign(s, CurrentLayout, pending, sp);
                    shared_release(pending, sp);
                }
                f_000ceb08(s, PHASE_OPENING, 0, 0, sp);
            }
            break;
        default:
            break;
    }
    return ret(s);
}

// Phase step (state, elapsed ms).
GUEST_FN(f_000d4b84) {
    const u32 s = r0, t = r1;
    at<s32>(s, PhaseTime) += s32(t);
    const u32 player = at<u32>(s, ScenePlayer);
    // Taken once per step, so a phase entered during this step gets its first panel update on the
    // next one.
    const s32 phase = at<s32>(s, Phase);
    if (phase == PHASE_OPENING) {
        // The page opens once the background's move has run out (its clip repeats); a scene
        // without an animation has no move to wait for.
        if (!player || (ref<u32>(player + PLAYER_FLAGS) & PLAYER_REPEAT)) animate(s, t, PHASE_OPEN, sp);
    } else if (phase == PHASE_CLOSING) {
        // Closing does not wait for the background scene as opening does.
        animate(s, t, PHASE_NONE, sp);
    }
    const u32 indicator = at<SharedPtr>(s, Indicator).obj;
    // The indicator stays still until the page panel has finished. The panel is read again here
    // because the phase step above may have just removed it.
    if (indicator && panel(s) && panel_done(panel(s), sp)) {
        const bool used = slot_in_use(s, sp);
        s32& state = at<s32>(s, IndicatorState);
        // State 0 stands for a used slot and 1 for a free one. The direction is set only when the
        // slot's use differs from the state, so the animation is not restarted on every frame;
        // choosing a free slot after a used one takes it from 0 to 1 once.
        if (used && state == 1) {
            state = 0;
            f_001e2a74(indicator, 0, 0, 0, sp);
        } else if (!used && state == 0) {
            state = 1;
            f_001e2a74(indicator, 1, 0, 0, sp);
        }
        vcall(indicator, PANEL_UPDATE, t, 0, 0, sp);
    }
    return ret(s);
}

// The save-slot indicator of the slots page (state).
GUEST_FN(f_000c8da8) {
    const u32 s = r0;
    const u32 object = screens::allocate_widget(INDICATOR_SIZE, sp);
    // On a failed allocation the indicator slot and its state keep what they had.
    if (!object) return ret(s);
    f_001eb5dc(object, s + CurrentLayout, INDICATOR_DURATION, 0, sp);
    SharedPtr held = screens::own_widget(object, sp);
    assign(s, Indicator, held, sp);
    shared_release(held, sp);
    // Stored from the slot's present use, so the next phase step sees no difference and does not
    // set the direction a second time.
    at<s32>(s, IndicatorState) = slot_in_use(s, sp) ? 0 : 1;
    f_001e2a74(object, u32(at<s32>(s, IndicatorState)), 0, 0, sp);
    // Advances by the full 550 ms the indicator was built with, so it starts at the end of its
    // move and animates only when the slot's use changes later.
    vcall(object, PANEL_UPDATE, INDICATOR_DURATION, 0, 0, sp);
    return ret(s);
}
