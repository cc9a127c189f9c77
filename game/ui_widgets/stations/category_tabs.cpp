// The category page of the upgrade station's first page: a scrolling panel whose content is a
// row of tabs, one per station kind the player can use. Tapping a tab switches the station to
// its kind; a drag across the row cancels pending presses so that the panel can scroll.
#include <cmath>

#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

// Builds a row of toggle buttons that behaves like a radio group and keeps a station in step with
// it. The page constructor stores its station before creating the list, whose constructor runs
// f_00098900 to clone a template element per usable kind and switch the first tab on. Touches then
// reach f_00094204, which divides x by the first tab's width to find the tab, lets that tab change
// its own state and acts on the result: other tabs go idle, the page records the index, the
// station gets the kind. The drag state is one global record. Resetting the page repeats the
// rebuild.
GUEST_TABLE(vt_CategoryPage, f_00093220, f_00093ae8, f_000da908, f_000d6a00, f_0009123c, f_000db1c8,
            f_000d6a04, f_000dbac4, f_000d6a34, f_000d7470, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
// The position in the table is the slot number callers use: f_00098900 stands at index 12, and
// f_00091c68 calls it by that number, so entries must not be reordered.
GUEST_TABLE(vt_CategoryList, f_00093374, f_00093454, f_00094204, f_000d6a00, f_00091190, f_00091a64,
            f_000d6a04, f_00091b9c, f_000d6a34, f_0009135c, f_00091b70, f_00091c40, f_00098900, f_000d6a04);
GUEST_TABLE(vt_CategoryTab, f_00093d60, f_00093ec0, f_000d9be0, f_000d6a00, f_000911fc, f_000d6b1c,
            f_000d6a04, f_000d773c, f_00091398, f_000d7364, f_000d79b0, f_000df940, f_000d6a00, f_000d6a04);
GUEST_TABLE(vt_CategoryListBlock, f_00091508, f_000915dc, f_00091540);
GUEST_TABLE(vt_CategoryTabBlock, f_0009150c, f_000915f0, f_00091540);

// The class of the named notification the list sends when its selected tab is tapped again.
GUEST_TABLE(vt_CategoryListNotification, f_0006eb40);

namespace {

// These are the byte counts allocated for each object, and the last field of each ends exactly
// there: TAB_OFF_TEXT at 244 plus a 12-byte slot gives 256. A field added at the end needs a
// larger size.
constexpr u32 PAGE_SIZE = 188, LIST_SIZE = 128, TAB_SIZE = 256;
constexpr u32 PAGE_CONTENT = 124, PAGE_OFFSET_X = 156, PAGE_OFFSET_Y = 160, PAGE_LIST = 176,
              PAGE_STATION = 180, PAGE_SELECTED = 184;
constexpr u32 LIST_PAGE = 92, LIST_TABS = 96, LIST_COUNT = 112, LIST_TEMPLATE = 116;
// The five element slots from TAB_WIDTH_ELEMENT on lie 12 bytes apart (196, 208, 220, 232, 244),
// because the rebuild fills them in a loop by index.
constexpr u32 TAB_LIST = 188, TAB_KIND = 192, TAB_WIDTH_ELEMENT = 196, TAB_ON = 208, TAB_OFF = 220,
              TAB_ON_TEXT = 232, TAB_OFF_TEXT = 244;
constexpr u32 kSlot = sizeof(ElementRef);

constexpr char16_t kListElement[] = u"category_list";
constexpr char16_t kListName[] = u"category_list";
constexpr char16_t kTemplateName[] = u"category_tab";
constexpr char16_t kTabName[] = u"category_tab";
// The order matches the tab's element slots, and the last two must stay the texts: the rebuild
// casts entries 3 and 4 to text elements.
constexpr const char16_t* kTabElements[5] = {u"tab_size", u"tab_on", u"tab_off", u"tab_on_text",
                                             u"tab_off_text"};
constexpr char16_t kReselected[] = u"category_again";
constexpr float kDragThreshold = 10.0f;
// The element operation that resolves its rectangle within a parent rectangle.
constexpr u32 kComputeRect = 12;
constexpr float kFull = 1.0f;
// The application's display holder (+12) and the display's size in pixels.
constexpr u32 APP_DISPLAY = 12, DISPLAY_SLOT = 6, DISPLAY_WIDTH = 64, DISPLAY_HEIGHT = 68;

struct TabDragState {
    u32 words[6];
    float start;  // +24
    u8 dragging;  // +28
    u8 pad[3];
};
// One record serves every category list, so it describes a single touch at a time; each down and
// each up clears its dragging flag.
TabDragState g_tab_drag{};

template <typename T>
T& at(u32 obj, u32 off) {
    return ref<T>(obj + off);
}
// Reads the object pointer at the start of a slot without a bounds check, so callers compare the
// index with slot_count first. The pointer is borrowed; the slot keeps the reference.
u32 tab_at(u32 list, u32 i) { return ref<u32>(at<u32>(list, LIST_TABS) + i * kSlot); }
u32 slot_count(u32 list) { return (at<u32>(list, LIST_TABS + 4) - at<u32>(list, LIST_TABS)) / kSlot; }

s32 display_size(u32 field, u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    if (!app) return 0;
    SharedPtr holder{};
    widgetshared::copy(holder, ref<SharedPtr>(app + APP_DISPLAY));
    s32 v = 0;
    // Without an application, a display or its data the result is 0, which then enters the tab's
    // layout as the display size.
    if (holder.obj) {
        const u32 word = lo32(vcall(holder.obj, DISPLAY_SLOT, 0, 0, 0, sp));
        if (word && ref<u32>(word)) v = ref<s32>(ref<u32>(word) + field);
    }
    f_000d9040(gaddr(&holder), 0, 0, 0, sp);
    return v;
}

void bind(u32 widget, u32 offset, const char16_t* name, bool text, u32 sp) {
    SharedPtr found = screens::find_in_widget(widget, name, sp);
    // A cast yields a reference of its own, so the found one is released. Without a cast both
    // names stand for one reference, which passes into the widget's slot and must not be released
    // here.
    SharedPtr kept = text ? screens::cast_element(found, UiType::Text, sp) : found;
    if (text) screens::release_element(found, sp);
    screens::take_into(ref<SharedSlot>(widget + offset), kept, sp);
}

s32 quotient(s32 a, s32 b, s32* rem, u32 sp) {
    // One call gives both results: the quotient in the low word and the remainder in the high
    // word. For 250 and 120 they are 2 and 10. Callers rule out a zero divisor beforehand.
    const u64 r = f_000360c8(u32(a), u32(b), 0, 0, sp);
    if (rem) *rem = s32(hi32(r));
    return s32(lo32(r));
}

// A record forwarded to a tab: {class, kind, tab-local x, y, pointer, word}.
void forward(u32 tab, u32* table, s32 kind, s32 x, const UiInputEvent& e, u32 sp) {
    // Only x is made relative to the tab; y passes through unchanged. The record lives on this
    // stack frame, so it is valid only during the call.
    UiInputEvent r{gaddr(table), kind, x, e.y, e.pointer, e.extra};
    vcall(tab, WidgetSlot::HandleEvent, gaddr(&r), 0, 0, sp);
}

void notify_again(u32 list, u32 sp) {
    struct {
        u32 vtable;
        s32 code;
        WString name;
        u32 word;
    } record{gaddr(vt_CategoryListNotification), UiEventKind::Named, screens::make_wstring(kReselected, sp),
             0};
    const WidgetBase& b = ref<WidgetBase>(list);
    if (b.listener && b.notify) vcall(b.listener, 2, gaddr(&record), b.notify, 0, sp);
    // Runs whether or not a listener was called, because the record has been given its name string
    // either way.
    f_0006eb40(gaddr(&record), 0, 0, 0, sp);
}

}  // namespace

// ---- the list ----

// Width of one tab in pixels (tab): its size element's rectangle within the display.
GUEST_FN(f_00091a68) {
    const float w = float(display_size(DISPLAY_WIDTH, sp)), h = float(display_size(DISPLAY_HEIGHT, sp));
    const u32 e = at<SharedPtr>(r0, TAB_WIDTH_ELEMENT).obj;
    // A tab without a size element has width 0, which the touch and scroll code check before
    // dividing.
    if (!e) return ret(0);
    float rect[4] = {};
    call_ind(ref<u32>(ref<u32>(e) + 4 * kComputeRect), gaddr(rect), e, 0, 0,
             StackArgs(sp, {fbits(w), fbits(h)}).sp);
    return ret(u32(arm_f2iz(rect[2])));
}

// ContentWidth (list): tabs times the first tab's width.
GUEST_FN(f_00091b70) {
    const s32 n = at<s32>(r0, LIST_COUNT);
    if (n == 0 || slot_count(r0) == 0) return ret(0);
    return ret(u32(n) * lo32(f_00091a68(tab_at(r0, 0), 0, 0, 0, sp)));
}

// ContentHeight (list, a1, a2): the height of the page's window.
GUEST_FN(f_00091c40) {
    float rect[4] = {};
    f_000da2c0(gaddr(rect), ref<u32>(r0 + 88), r1, r2, sp);
    return ret(u32(arm_f2iz(rect[3])));
}

// SetRect (list, x, y, width; stack height).
GUEST_FN(f_00091a64) { return f_000d69e8(r0, r1, r2, r3, sp); }

// Draw (list, a1, a2, x; stack s0, s1, s2): the tabs side by side.
GUEST_FN(f_00091b9c) {
    float x = asf(r3);
    for (s32 i = 0; i < at<s32>(r0, LIST_COUNT) && u32(i) < slot_count(r0); i++) {
        const u32 tab = tab_at(r0, u32(i));
        if (!tab) continue;
        vcall(tab, WidgetSlot::Draw, r1, r2, fbits(x),
              StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2)}).sp);
        // Drawing advances by each tab's own width while touches are located by the first tab's
        // width, so the two agree only as long as all tabs are equally wide. A null slot takes no
        // room.
        x += float(s32(lo32(f_00091a68(tab, 0, 0, 0, sp))));
    }
    return ret(r0);
}

// HandleEvent (list, event) -> 0: downs and ups go to the tab under them; moves beyond the drag
// threshold cancel pending presses. An up that switches a tab on selects its kind.
GUEST_FN(f_00094204) {
    const u32 self = r0;
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    const u32 n = slot_count(self);
    if (n == 0 || e.kind < UiEventKind::Down || e.kind > UiEventKind::Up) return ret(0);
    const s32 w = s32(lo32(f_00091a68(tab_at(self, 0), 0, 0, 0, sp)));
    s32 local = 0;
    // With tabs 120 wide, x = 250 gives index 2 and a local x of 10. A zero width gives -1, so no
    // tab is hit.
    const s32 i = w ? quotient(e.x, w, &local, sp) : -1;
    const bool counts = w != 0 && i >= 0 && u32(i) < n;
    const u32 tab = counts ? tab_at(self, u32(i)) : 0;
    if (e.kind == UiEventKind::Down) {
        g_tab_drag.start = float(e.x);
        g_tab_drag.dragging = 0;
        if (tab) forward(tab, vt_TouchDownEvent, UiEventKind::Down, local, e, sp);
    } else if (e.kind == UiEventKind::Move) {
        if (!g_tab_drag.dragging) {
            // The distance must exceed the threshold: from a start at 200, x = 210 does nothing
            // and x = 211 begins the drag. From then on every move cancels the press of the tab
            // under it, even back near the start.
            if (!(std::fabs(g_tab_drag.start - float(e.x)) > kDragThreshold)) return ret(0);
            g_tab_drag.dragging = 1;
        }
        if (tab) {
            // The state is read once so that both tests see the value from before any change. Each
            // pending press returns to the state it came from: Arming to Idle, Disarming to On.
            const s32 st = ref<ButtonWidget>(tab).state;
            if (st == ButtonState::Arming) f_000d6a8c(tab, ButtonState::Idle, 0, 0, sp);
            if (st == ButtonState::Disarming) f_000d6a8c(tab, ButtonState::On, 0, 0, sp);
        }
    } else {
        g_tab_drag.start = float(e.x);
        g_tab_drag.dragging = 0;
        if (!tab) return ret(0);
        // Must be read before the up is forwarded, since the tab's own handler may change the
        // state; afterwards a tap on the selected tab could no longer be recognised.
        const s32 before = ref<ButtonWidget>(tab).state;
        forward(tab, vt_TouchUpEvent, UiEventKind::Up, local, e, sp);
        // Decided by the state after the release, not by a change of state, so a tab that was On
        // already and stays On also selects its kind again.
        if (ref<ButtonWidget>(tab).state == ButtonState::On) {
            for (u32 k = 0; k < n; k++)
                if (k != u32(i) && tab_at(self, k)) f_000d6a8c(tab_at(self, k), ButtonState::Idle, 0, 0, sp);
            const u32 page = at<u32>(self, LIST_PAGE);
            if (page) {
                // The page keeps the tab's index but the station receives its kind. They differ
                // once a kind is skipped: with kinds 0, 2 and 5 usable, the tab at index 1 has
                // kind 2.
                at<s32>(page, PAGE_SELECTED) = i;
                if (const u32 station = at<u32>(page, PAGE_STATION))
                    f_000844a4(station, u32(at<s32>(tab, TAB_KIND)), 0, 0, sp);
            }
        } else if (before == ButtonState::Disarming) {
            // The toggle has just switched the selected tab off. Turning it back on keeps one tab
            // selected, and the listener hears of the repeated tap instead.
            f_000d6a8c(tab, ButtonState::On, 0, 0, sp);
            notify_again(self, sp);
        }
    }
    return ret(0);
}

// Insert a slot before the position (vector, position, slot).
GUEST_FN(f_00092230) {
    ObjectVector& v = ref<ObjectVector>(r0);
    const u32 pos = r1;
    const u32 n = (v.end - v.begin) / kSlot;
    if (v.end == v.cap_end) {
        // Capacity goes 0, 1, 2, 4, 8, so a full vector is copied only at each doubling.
        const u32 grown = n ? 2 * n : 1;
        const u32 fresh = lo32(f_00092200(v.alloc, grown * kSlot, 0, 0, sp));
        if (!fresh) widgetshared::out_of_memory("category tabs");
        u32 out = fresh;
        auto put = [&](u32 from) {
            ref<SharedSlot>(out) = {};
            widgetshared::copy(ref<SharedSlot>(out).ptr, ref<SharedSlot>(from).ptr);
            out += kSlot;
        };
        for (u32 a = v.begin; a < pos; a += kSlot) put(a);
        put(r2);
        for (u32 a = pos; a < v.end; a += kSlot) put(a);
        // The old slots are released only after every copy, including the one from r2, has been
        // made. The objects therefore stay referenced throughout, and r2 may point into the old
        // storage.
        for (u32 a = v.begin; a < v.end; a += kSlot) f_00091640(a, 0, 0, 0, sp);
        if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
        v.begin = fresh;
        v.end = out;
        v.cap_end = fresh + grown * kSlot;
        return ret(r0);
    }
    u32 src = r2;
    // A source inside the part about to shift will sit one slot later: inserting slot 2 at
    // position 1 must read slot 3 after the shift.
    if (src >= pos && src < v.end) src += kSlot;
    ref<SharedSlot>(v.end) = {};
    widgetshared::copy(ref<SharedSlot>(v.end).ptr, ref<SharedSlot>(v.end - kSlot).ptr);
    // Runs from the back so that each slot is read before it is overwritten. The last element was
    // copied separately because its target lies past the end and held no slot yet.
    for (u32 a = v.end - kSlot; a > pos; a -= kSlot) f_000d8fd0(a, a - kSlot, 0, 0, sp);
    f_000d8fd0(pos, src, 0, 0, sp);
    v.end += kSlot;
    return ret(r0);
}

// ---- the page ----

// Reset the list and the scroll position (page, a1, a2).
GUEST_FN(f_00091c68) {
    const u32 list = at<u32>(r0, PAGE_LIST);
    u32 second = 0;
    // Slot 12 is the list's rebuild, f_00098900, so a reset also picks up newly usable kinds and
    // selects the first tab again. The high word of its result is passed on to f_000da6b8.
    if (list) second = hi32(vcall(list, 12, r1, r2, 0, sp));
    at<s32>(r0, PAGE_OFFSET_Y) = 0;
    at<s32>(r0, PAGE_OFFSET_X) = 0;
    f_000da6b8(r0, second, r2, 0, sp);
    return ret(r0);
}

// The tab slot at the horizontal scroll position (page) -> slot address.
GUEST_FN(f_00092fc8) {
    const u32 list = at<u32>(r0, PAGE_LIST);
    const u32 begin = at<u32>(list, LIST_TABS);
    const u32 n = slot_count(list);
    if (n == 0) return ret(at<u32>(list, LIST_TABS + 4));
    const s32 w = s32(lo32(f_00091a68(tab_at(list, 0), 0, 0, 0, sp)));
    // The offset is negative when scrolled to the right: -250 with tabs 120 wide gives index 2.
    // The clamps below cover scrolling past either end, so with four tabs -900 gives 7 and then 3.
    s32 i = w ? quotient(-at<s32>(r0, PAGE_OFFSET_X), w, nullptr, sp) : 0;
    if (i < 0) i = 0;
    if (u32(i) >= n) i = s32(n) - 1;
    return ret(begin + u32(i) * kSlot);
}

// Page constructor (page, name, entries, element; stack: station).
GUEST_FN(f_00099878) {
    const u32 self = r0, entries = r2;
    f_000e993c(self, r1, r2, r3, sp);
    ref<u32>(self) = gaddr(vt_CategoryPage);
    at<u32>(self, PAGE_LIST) = 0;
    // Must be set before the list is constructed: the list's constructor reads the station through
    // the page to decide which tabs to make.
    at<u32>(self, PAGE_STATION) = stack_arg(sp, 0);
    SharedPtr element = screens::find_in_widget(self, kListElement, sp);
    WString name = screens::make_wstring(kListName, sp);
    const u32 list = screens::allocate_widget(LIST_SIZE, sp);
    if (!list) widgetshared::out_of_memory("category list");
    f_000997a4(list, gaddr(&name), entries, gaddr(&element), StackArgs(sp, {self}).sp);
    // This pointer is a plain one for quick access. The owning reference goes into PAGE_CONTENT,
    // so the list lives as long as that holds it.
    at<u32>(self, PAGE_LIST) = list;
    SharedPtr held = widgetshared::make_owning(list, gaddr(vt_CategoryListBlock), sp);
    SharedPtr old = at<SharedPtr>(self, PAGE_CONTENT);
    at<SharedPtr>(self, PAGE_CONTENT) = held;
    f_000918bc(gaddr(&old), 0, 0, 0, sp);
    if (const u32 box = ref<WidgetBase>(self).container.ptr.obj)
        if (const u32 children = ref<UiContainer>(box).layout.ptr.obj)
            f_0031b770(children, fbits(kFull), 0, 0, sp);
    screens::free_wstring(name, sp);
    screens::release_element(element, sp);
    return ret(self);
}

// List constructor (list, name, entries, element; stack: page).
GUEST_FN(f_000997a4) {
    const u32 self = r0, page = stack_arg(sp, 0);
    f_000e3238(self, r1, r2, r3, StackArgs(sp, {page}).sp);
    ref<u32>(self) = gaddr(vt_CategoryList);
    at<u32>(self, LIST_PAGE) = page;
    // Empties the vector but keeps the allocator word, which f_00092230 later passes along when it
    // needs storage.
    at<ObjectVector>(self, LIST_TABS) = {0, 0, 0, at<ObjectVector>(self, LIST_TABS).alloc};
    at<s32>(self, LIST_COUNT) = 0;
    screens::make_empty(at<SharedSlot>(self, LIST_TEMPLATE), sp);
    // Needs the page, the empty vector and the empty template slot set above. The listener is set
    // only afterwards, but the rebuild does not depend on it, as it calls the station directly.
    f_00098900(self, 0, 0, 0, sp);
    if (page && at<u32>(page, PAGE_STATION)) ref<WidgetBase>(self).listener = at<u32>(page, PAGE_STATION);
    return ret(self);
}

// Rebuilds the tabs (list): one per usable station kind, made from the template element.
GUEST_FN(f_00098900) {
    const u32 self = r0;
    bind(self, LIST_TEMPLATE, kTemplateName, false, sp);
    const u32 templ = at<SharedPtr>(self, LIST_TEMPLATE).obj;
    // The template stays in the layout only to be cloned, so it is hidden itself.
    if (templ) ref<UiElement>(templ).visible = 0;
    ObjectVector& v = at<ObjectVector>(self, LIST_TABS);
    for (u32 a = v.begin; a < v.end; a += kSlot) f_00091640(a, 0, 0, 0, sp);
    // Keeps the storage for the new tabs; only the references in it have been given up.
    v.end = v.begin;
    at<s32>(self, LIST_COUNT) = 0;
    const u32 page = at<u32>(self, LIST_PAGE);
    const u32 station = page ? at<u32>(page, PAGE_STATION) : 0;
    for (u32 k = 0; k < 6; k++) {
        if (!station || !templ || !(lo32(f_0008307c(station, k, 0, 0, sp)) & 0xFF)) continue;
        SharedPtr copy{}, element{};
        call_ind(ref<u32>(ref<u32>(templ) + 4 * UiElementSlot::Clone), gaddr(&copy), templ, 0, 0, sp);
        element = screens::cast_element(copy, UiType::Container, sp);
        screens::release_element(copy, sp);
        if (element.obj)
            if (const u32 children = ref<UiContainer>(element.obj).layout.ptr.obj) {
                f_0031b770(children, fbits(kFull), 0, 0, sp);
                f_003198b0(children, 1, 0, 0, sp);
            }
        WString name = screens::make_wstring(kTabName, sp);
        const u32 tab = screens::allocate_widget(TAB_SIZE, sp);
        if (!tab) widgetshared::out_of_memory("category tab");
        f_000e7614(tab, gaddr(&name), 0, gaddr(&element), sp);
        ref<u32>(tab) = gaddr(vt_CategoryTab);
        at<u32>(tab, TAB_LIST) = self;
        at<s32>(tab, TAB_KIND) = -1;
        for (u32 s = 0; s < 5; s++)
            screens::make_empty(at<SharedSlot>(tab, TAB_WIDTH_ELEMENT + s * kSlot), sp);
        for (u32 s = 0; s < 5; s++) bind(tab, TAB_WIDTH_ELEMENT + s * kSlot, kTabElements[s], s >= 3, sp);
        ref<ButtonWidget>(tab).toggle = 1;
        // Holds a reference of its own while the vector takes a second one. It is given up below,
        // which leaves the vector's slot as the owner.
        SharedSlot held{widgetshared::make_owning(tab, gaddr(vt_CategoryTabBlock), sp), 0};
        ObjectVector& tabs = at<ObjectVector>(self, LIST_TABS);
        if (tabs.end == tabs.cap_end) {
            f_00092230(self + LIST_TABS, tabs.end, gaddr(&held), 0, sp);
        } else {
            ref<SharedSlot>(tabs.end) = {};
            widgetshared::copy(ref<SharedSlot>(tabs.end).ptr, held.ptr);
            tabs.end += kSlot;
        }
        f_00091640(gaddr(&held), 0, 0, 0, sp);
        screens::free_wstring(name, sp);
        screens::release_element(element, sp);
        // The count is raised only at the end of the pass, so here it is still the index of the
        // tab just appended. Count and slots must grow together for this to hold.
        const u32 made = tab_at(self, u32(at<s32>(self, LIST_COUNT)));
        f_000984c0(made, k, 0, 0, sp);
        vcall(made, WidgetSlot::SetVisual, 0, 0, 0, sp);
        at<s32>(self, LIST_COUNT)++;
    }
    // With no usable kind, the page's selected index keeps its earlier value and the station is
    // not told anything.
    if (at<s32>(self, LIST_COUNT) > 0 && page) {
        at<s32>(page, PAGE_SELECTED) = 0;
        const u32 first = tab_at(self, 0);
        f_000844a4(station, u32(at<s32>(first, TAB_KIND)), 0, 0, sp);
        f_000d6b08(first, 1, 0, 0, sp);
    }
    return ret(self);
}

// Shows a station kind on a tab (tab, kind): its kind icon, its two texts, the button idle.
GUEST_FN(f_000984c0) {
    const u32 tab = r0, kind = r1;
    at<s32>(tab, TAB_KIND) = s32(kind);
    const u32 box = ref<WidgetBase>(tab).container.ptr.obj;
    const u32 children = box ? ref<UiContainer>(box).layout.ptr.obj : 0;
    for (u32 k = 0; k < 6; k++) {
        WString name{};
        f_00090c98(gaddr(&name), k, 0, 0, sp);
        // Exactly one of the six named children gets 1: for kind 2 the other five get 0, which
        // also clears the icon of a kind shown earlier.
        if (children) f_0031b71c(children, gaddr(&name), k == kind ? 1 : 0, 0, sp);
        screens::free_wstring(name, sp);
    }
    WString key{};
    // The name that picks the icon is also the key for the text, so a kind needs both a child
    // element and a text under that name.
    f_00090c98(gaddr(&key), kind, 0, 0, sp);
    WString text{};
    f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    for (u32 slot : {TAB_ON_TEXT, TAB_OFF_TEXT})
        if (const u32 e = at<SharedPtr>(tab, slot).obj) f_0032222c(e, gaddr(&text), 0, 0, sp);
    screens::free_wstring(text, sp);
    screens::free_wstring(key, sp);
    // Filling a tab always leaves it idle, so the caller has to switch the selected one on
    // afterwards, as the rebuild does for the first tab.
    f_000d6a8c(tab, ButtonState::Idle, 0, 0, sp);
    return ret(tab);
}
