// The stat panel of the upgrade station's page: a title and five rows that show the current
// values of what the station's kind upgrades; and the number templates the station's widgets use.
#include "game/core/log_types.h"
#include "game/player/player_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

// Binds a title and five numbered row elements from the panel's layout, then refills them for
// whichever station kind is shown. The constructor makes one StatRow widget per row; choosing a
// kind looks up its stat list, and the row routine writes a localised label and a value into each
// row. Numbers reach their text through the placeholder routine, one placeholder per call. Strings
// and shared pointers are released by hand, so each one made needs its release on every path.
GUEST_TABLE(vt_StatPanel, f_000935f8, f_00093a04, f_000d7ae4, f_000d6a00, f_00091164, f_000d69e8, f_000d6a04,
            f_000d773c, f_000d6a34, f_000d7364, f_000d6554, f_000d6584, f_000d6a00, f_000d6a04);
// The last entry destroys the held row through the row's own table, the middle one frees the block
// itself, and the first does nothing.
GUEST_TABLE(vt_StatRowBlock, f_00091508, f_000915c8, f_000914d8);

namespace {

constexpr char16_t kTitleName[] = u"stat_title";
constexpr char16_t kRowNameTemplate[] = u"row{0}";
constexpr char16_t kValueTemplate[] = u"{0}";
constexpr char16_t kCountTemplate[] = u"{0}";
constexpr char16_t kTripleTemplate[] = u"{0} {1} {2}";
constexpr char16_t kSecondTripleTemplate[] = u"{0}/{1}/{2}";
constexpr u32 kHideTitleKind = 7;
// The weapon's value text of a stat kind (result WString, weapon, stat kind).
constexpr u32 kWeaponStatText = 143;
// How the station's templates write numbers.
const NumberFormat kStationNumbers = {u'.', u',', 3, u':', u':'};
constexpr s32 kHidden = -1;
// The stats shown per station kind, row by row (-1: the row is hidden).
constexpr s32 kRows[6][5] = {
    {1, 2, 3, 4, kHidden},
    {1, 2, 3, 5, kHidden},
    {1, 2, 3, 7, 8},
    {1, 2, 5, 4, kHidden},
    {5, 6, kHidden, kHidden, kHidden},
    {9, 10, kHidden, kHidden, kHidden},
};

// The layout is fixed by offset: the destructor releases the rows at +148 down to +100 in steps of
// 12, then the title at +88. The station is a plain address that is not released there.
struct StatPanel {
    WidgetBase base;
    ElementRef title;    // +88
    SharedSlot rows[5];  // +100 StatRow widgets
    u32 station;         // +160
};
static_assert(offsetof(StatPanel, title) == 88 && offsetof(StatPanel, rows) == 100 &&
              offsetof(StatPanel, station) == 160 && sizeof(StatPanel) == 164);

StatPanel& P(u32 p) { return ref<StatPanel>(p); }

void set_visible(u32 element, u8 on) {
    if (element) ref<UiElement>(element).visible = on;
}
// Gives the UI element a row widget is bound to, or 0 for an empty slot, which set_visible
// accepts.
u32 row_element(u32 row) { return row ? ref<WidgetBase>(row).container.ptr.obj : 0; }

WString from_literal(const char16_t* t, u32 sp) { return screens::make_wstring(t, sp); }

void set_text(u32 element, const WString& text, u32 sp) {
    if (element) f_0032222c(element, gaddr(&text), 0, 0, sp);
}

// The localised text of a key held in a string.
WString localised(const WString& key, u32 sp) {
    // The caller owns the returned string and must free it.
    WString out{};
    f_00359ebc(gaddr(&out), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    return out;
}

// Without a station the player is reached from the app through play state and world; a null link
// anywhere gives 0.
u32 player_of(u32 station, u32 sp) {
    if (station) return lo32(f_00177ff8(station, 0, 0, 0, sp));
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 game = app ? ref<u32>(app + APP_PLAY_STATE) : 0;
    const u32 world = game ? ref<u32>(game + PLAY_STATE_WORLD) : 0;
    return world ? ref<GameWorld>(world).target.ptr.obj : 0;
}

// Assigns out without freeing earlier text, so pass a string that owns nothing. Value i goes into
// placeholder {i}.
void fill_template(u32 out, const char16_t* literal, const s32* values, u32 n, u32 sp) {
    ref<WString>(out) = from_literal(literal, sp);
    for (u32 i = 0; i < n; i++) f_00096470(out, i, gaddr(&values[i]), 0, sp);
}

}  // namespace

// Constructor (panel, name, element references, bound element; stack: station).
GUEST_FN(f_00096cec) {
    const u32 self = r0;
    f_000e2bcc(self, r1, r2, r3, sp);
    StatPanel& p = P(self);
    p.base.vtable = gaddr(vt_StatPanel);
    // The slots need valid empty pointers first, because filling them later releases what they
    // held.
    screens::make_empty(p.title, sp);
    for (SharedSlot& r : p.rows) screens::make_empty(r, sp);
    p.station = stack_arg(sp, 0);
    SharedPtr found = screens::find_in_widget(self, kTitleName, sp);
    SharedPtr text = screens::cast_element(found, UiType::Text, sp);
    screens::release_element(found, sp);
    screens::take_into(p.title, text, sp);
    const u32 list = p.base.container.ptr.obj ? ref<UiContainer>(p.base.container.ptr.obj).layout.ptr.obj : 0;
    // Counts from 1 because the number becomes part of the element name: i = 3 looks up "row3" and
    // fills rows[2].
    for (s32 i = 1; i <= 5; i++) {
        WString name = from_literal(kRowNameTemplate, sp);
        f_00096470(gaddr(&name), 0, gaddr(&i), 0, sp);
        // With no layout the row is still created on an empty element, so later code finds a
        // widget in each slot.
        SharedPtr element{};
        if (list)
            f_0031b704(gaddr(&element), list, gaddr(&name), 0, sp);
        else
            element = screens::empty_element(sp);
        const u32 row = screens::allocate_widget(STAT_ROW_SIZE, sp);
        if (!row) widgetshared::out_of_memory("stat row");
        f_00095fa0(row, gaddr(&name), gaddr(&element), 0, sp);
        SharedPtr held = widgetshared::make_owning(row, gaddr(vt_StatRowBlock), sp);
        SharedPtr& slot = p.rows[i - 1].ptr;
        // The slot's reference moves to old and held's moves into the slot, so only old is
        // released and held is not.
        SharedPtr old = slot;
        slot = held;
        f_00091990(gaddr(&old), 0, 0, 0, sp);
        screens::release_element(element, sp);
        screens::free_wstring(name, sp);
    }
    f_00096b4c(self, 0, 0, 0, sp);
    return ret(self);
}

// Title hidden, every row shown (panel).
GUEST_FN(f_00096b4c) {
    set_visible(P(r0).title.ptr.obj, 0);
    for (const SharedSlot& r : P(r0).rows) set_visible(row_element(r.ptr.obj), 1);
    return ret(r0);
}

// Shows the title and the rows of a station kind (panel, kind).
GUEST_FN(f_000967fc) {
    const u32 self = r0, kind = r1;
    StatPanel& p = P(self);
    if (kind == kHideTitleKind) {
        set_visible(p.title.ptr.obj, 0);
    } else {
        WString key{};
        f_00090c98(gaddr(&key), kind, 0, 0, sp);
        WString title = localised(key, sp);
        set_text(p.title.ptr.obj, title, sp);
        set_visible(p.title.ptr.obj, 1);
        screens::free_wstring(title, sp);
        screens::free_wstring(key, sp);
    }
    // Undoes hiding left by an earlier kind: going from kind 4 with two rows to kind 2 with five
    // needs the last three back.
    for (const SharedSlot& r : p.rows) set_visible(row_element(r.ptr.obj), 1);
    // kRows has six entries, so this must precede the indexing. Larger kinds keep their rows
    // visible with the text they already had.
    if (kind > 5) return ret(self);
    const u32 player = player_of(p.station, sp);
    // Kind 5 has no weapon slot; passing 0 sends its stats 9 and 10 to the player's figures in the
    // row routine.
    const u32 weapon = kind < 5 && player ? ref<Player>(player).slots[kind] : 0;
    // For kind 4, rows 0 and 1 receive stats 5 and 6 and the other three are hidden.
    for (u32 i = 0; i < 5; i++) {
        const u32 row = p.rows[i].ptr.obj;
        if (kRows[kind][i] == kHidden)
            set_visible(row_element(row), 0);
        else if (row)
            f_00096558(row, weapon, u32(kRows[kind][i]), p.station, sp);
    }
    return ret(self);
}

// One row's texts (row, weapon or 0, stat kind, station).
GUEST_FN(f_00096558) {
    const u32 row = r0, weapon = r1, stat = r2;
    WString key{};
    f_00083dd4(gaddr(&key), stat, 0, 0, sp);
    WString label = localised(key, sp);
    const StatRow& sr = ref<StatRow>(row);
    WString value{};
    if (weapon) {
        // Virtual call through the word at byte 572 (4 * 143) of the weapon's table; the text is
        // written into value.
        call_ind(ref<u32>(ref<u32>(weapon) + 4 * kWeaponStatText), gaddr(&value), weapon, stat, 0, sp);
    } else {
        // Stays 0 when there is no player or the stat is neither 9 nor 10, so an empty weapon slot
        // shows zeros.
        s32 n = 0;
        if (const u32 player = player_of(r3, sp)) {
            if (stat == 9) n = s32(lo32(f_00187a04(player, 0, 0, 0, sp)));
            if (stat == 10) n = s32(lo32(f_0018a020(player, 0, 0, 0, sp)));
        }
        fill_template(gaddr(&value), kValueTemplate, &n, 1, sp);
    }
    set_text(sr.value.ptr.obj, value, sp);
    set_text(sr.label.ptr.obj, label, sp);
    screens::free_wstring(value, sp);
    screens::free_wstring(label, sp);
    screens::free_wstring(key, sp);
    return ret(row);
}

// Fills the first placeholder N (text, N, address of the value).
GUEST_FN(f_00096470) {
    WString& text = ref<WString>(r0);
    Placeholder p{};
    f_00348a4c(gaddr(&p), r0, r1, 0, sp);
    // A negative position means the placeholder was not found, and the text stays as it is.
    if (p.position >= 0) {
        WString number{};
        f_00349180(gaddr(&number), gaddr(&kStationNumbers), r2, gaddr(&p.format), sp);
        // begin and end are byte addresses and characters take two bytes, hence the halving here
        // and the doubling below.
        const u32 len = (text.end - text.begin) / 2;
        const u32 at = u32(p.position) < len ? u32(p.position) : len;
        // Clamping at first keeps len - at from wrapping. In "row{0}", len is 6, at 3 and count 3,
        // so the value 2 yields "row2".
        const u32 count = u32(p.length) < len - at ? u32(p.length) : len - at;
        f_0004834c(r0, text.begin + 2 * at, text.begin + 2 * (at + count), number.begin,
                   StackArgs(sp, {number.end}).sp);
        f_00048dc4(gaddr(&number), 0, 0, 0, sp);
    }
    // Freed outside the branch because the format string must go whether or not a placeholder was
    // found.
    f_00048dc4(gaddr(&p.format), 0, 0, 0, sp);
    return ret(r0);
}

// The text at +88 of a widget becomes the count template with the value (widget, value).
GUEST_FN(f_000975bc) {
    const s32 v = s32(r1);
    WString text{};
    fill_template(gaddr(&text), kCountTemplate, &v, 1, sp);
    set_text(ref<SharedPtr>(r0 + 88).obj, text, sp);
    screens::free_wstring(text, sp);
    return ret(r0);
}

// Three numbers of a record (+8, +12, +16) in the two three-number templates (result, record).
GUEST_FN(f_00096b9c) {
    // Reads three consecutive signed words, so 3, 5 and 9 give "3 5 9" here and "3/5/9" in the
    // next function. The result is left for the caller to free.
    fill_template(r0, kTripleTemplate, ptr<s32>(r1 + 8), 3, sp);
    return ret(r0);
}
GUEST_FN(f_00097708) {
    fill_template(r0, kSecondTripleTemplate, ptr<s32>(r1 + 8), 3, sp);
    return ret(r0);
}
