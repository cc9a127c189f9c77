// The unlock entry list and the unlockables screen: one row per store entry in store order on its
// own clone, titles by the dependencies' state, the template hidden; the screen hosts the list and
// anchors the detail text from the cached anchor, moved once for the adjusted language tags.
#include <string>
#include <vector>

#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;
namespace N = screens::WidgetNames;

namespace {

constexpr u32 STORE_ENTRIES = 156, STORE_UNLOCKS = 108;
constexpr u32 LIST_ROWS = 92, ROW_ENTRY = 348, HOSTED = 124, SCREEN_TEXT = 212;

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }

// Unlock entries owned by the store's table; `dependency` names one entry nobody unlocked.
struct Entries {
    std::vector<u32> entries;
    std::vector<SharedSlot> records;
    std::vector<WString> deps;
    void add(const std::u16string& name, bool unlocked, bool locked_dependency) {
        const u32 e = storage(sizeof(UnlockEntry));
        auto& u = ref<UnlockEntry>(e);
        u = {};
        u.table = store() + STORE_UNLOCKS;
        u.name = make_wstring(reinterpret_cast<const char16_t*>(name.c_str()), sp());
        u.unlocked = unlocked ? 1 : 0;
        if (locked_dependency) {
            deps.reserve(8);
            deps.push_back(make_wstring(u"no_such_entry", sp()));
            u.dependencies.begin = gaddr(&deps.back());
            u.dependencies.end = u.dependencies.cap = u.dependencies.begin + sizeof(WString);
        }
        entries.push_back(e);
    }
    // The store's entry list := these entries.
    void install() {
        records.clear();
        for (u32 e : entries) records.push_back({held(e), 0});
        ref<u32>(store() + STORE_ENTRIES) = records.empty() ? 0 : gaddr(records.data());
        ref<u32>(store() + STORE_ENTRIES + 4) = ref<u32>(store() + STORE_ENTRIES) + records.size() * 12;
    }
};

// The list's element: a template row with the four groups and their children.
Tree list_layout() {
    Tree t = tree(u"unlock_list");
    const u32 row = add_box(t.box, N::kUnlockTemplateRow);
    add_child(row, Kind::Rect, N::kUnlockGroupA);
    const u32 b = add_box(row, N::kUnlockGroupB), c = add_box(row, N::kUnlockGroupC),
              d = add_box(row, N::kUnlockGroupD);
    add_child(b, Kind::Text, N::kUnlockBTitle);
    add_child(b, Kind::Rect, N::kUnlockBLocked);
    add_child(b, Kind::Rect, N::kUnlockBUnlocked);
    add_child(c, Kind::Text, N::kUnlockCTitle);
    add_child(c, Kind::Rect, N::kUnlockC1);
    add_child(c, Kind::Rect, N::kUnlockC2);
    add_child(d, Kind::Text, N::kUnlockDTitle);
    add_child(d, Kind::Rect, N::kUnlockD1);
    add_child(d, Kind::Rect, N::kUnlockD2);
    ref<UiElement>(at(list_of(row), 0)).visible = 0;  // hidden in the template, shown in the clones
    return t;
}

u32 g_list;
u32 build_list(const Tree& t) {
    g_list = storage(108);
    WString name = text(u"unlock_entries");
    f_000ecaec(g_list, gaddr(&name), 0, gaddr(&t.box), StackArgs(sp(), {0x5C4EE4}).sp);
    free_text(name);
    return g_list;
}
u32 rows(u32 list) { return (ref<u32>(list + LIST_ROWS + 4) - ref<u32>(list + LIST_ROWS)) / 12; }
std::u16string text_at(u32 w, u32 offset) {
    const u32 e = ref<SharedPtr>(w + offset).obj;
    return e ? str(ref<UiTextElement>(e).text) : u"(none)";
}

class UnlockListTest : public UiTest {};

TEST_F(UnlockListTest, AStoreWithoutEntriesGivesAListWithoutRowsAndAHiddenTemplate) {
    const auto r = childstop::run([] {
        Entries none;
        none.install();
        Tree t = list_layout();
        const u32 l = build_list(t);
        SharedPtr copy = find_in_widget(l, N::kUnlockTemplateRow, sp());
        std::printf("%s rows=%u owner=%x template=%u\n",
                    ref<u32>(l) == gaddr(vt_UnlockEntryList) ? "list" : "other", rows(l), ref<u32>(l + 88),
                    copy.obj ? u32(ref<UiElement>(copy.obj).visible) : 9u);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "list rows=0 owner=5c4ee4 template=0\n") << r.err;
}

// A row is built with its marker display: its entry, slots, titles and hidden element are in
// place.
u32 g_row;
TEST_F(UnlockListTest, RowsAreTitledByTheirDependenciesAndBoundToTheirOwnClone) {
    struct Case {
        bool unlocked, locked_dependency;
        const char* title;  // "entry": the entry's own title, "locked": the locked caption
    } cases[] = {{false, false, "entry"}, {true, false, "entry"}, {true, true, "locked"}};
    for (const Case& c : cases) {
        static Entries e;
        e = Entries{};
        e.add(u"first_entry", c.unlocked, c.locked_dependency);
        e.install();
        const auto r = childstop::run(
            [&] {
                g_row = storage(360);
                Tree row_tree = list_layout();
                const u32 templ = at(list_of(row_tree.box.obj), 0);
                SharedPtr bound = held(templ);
                WString name = text(u"unlock_row");
                f_000ebdd8(g_row, gaddr(&name), 0, gaddr(&bound),
                           StackArgs(sp(), {0x1234, gaddr(&e.records[0])}).sp);
            },
            [&] {
                const u32 w = g_row;
                std::printf("table=%d owner=%x entry=%d ", ref<u32>(w) == gaddr(vt_UnlockEntryRow),
                            ref<u32>(w + 188), ref<SharedPtr>(w + ROW_ENTRY).obj == e.entries[0]);
                std::fflush(stdout);
                WString title{};
                f_00200fac(gaddr(&title), e.entries[0], 0, 0, sp());
                WString locked = localised(N::kUnlockLockedKey, sp());
                const std::u16string want = c.title == std::string("entry") ? str(title) : str(locked);
                const bool titles =
                    text_at(w, 216) == want && text_at(w, 264) == want && text_at(w, 336) == want;
                bool slots = true;
                for (u32 o = 192; o <= 336; o += 12) slots &= ref<SharedPtr>(w + o).obj != 0;
                const u32 bound = ref<WidgetBase>(w).container.ptr.obj;
                std::printf("titles=%d slots=%d bound=%u\n", titles, slots,
                            bound ? u32(ref<UiElement>(bound).visible) : 9u);
                std::fflush(stdout);
            });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "table=1 owner=1234 entry=1 titles=1 slots=1 bound=0\n") << c.title << r.err;
    }
}

// A store with entries makes the list build a row per entry, each with its marker display.
TEST_F(UnlockListTest, EachEntryGetsARow) {
    static Entries e;
    e = Entries{};
    e.add(u"a", false, false);
    e.add(u"b", true, false);
    e.install();
    const auto r = childstop::run([] {
        Tree t = list_layout();
        std::printf("rows=%u\n", rows(build_list(t)));
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "rows=2\n") << r.err;
}

// The screen, over a store without entries: it hosts its list and anchors the detail text.
u32 build_screen(const Tree& t) {
    const u32 s = storage(236);
    WString name = text(u"unlockables");
    f_000ecfe0(s, gaddr(&name), 0, gaddr(&t.box), sp());
    free_text(name);
    return s;
}
Tree screen_layout(u32& detail) {
    Tree t = tree(u"unlockables");
    add_box(add_box(t.box, N::kUnlockablesList), N::kUnlockTemplateRow);
    detail = add_child(add_box(t.box, N::kUnlockablesDetailGroup), Kind::Text, N::kUnlockablesDetailText);
    add_point(detail, 0, 0, 0, 0);
    add_point(detail, 10, 10, 1, 1);
    add_child(t.box, Kind::Rect, N::kUnlockablesElement);
    return t;
}
float shift_y(u32 element, u32 i) {
    return ref<LayoutItem>(ref<UiElement>(element).points.begin + i * sizeof(LayoutItem)).shiftY;
}

TEST_F(UnlockListTest, TheScreenAnchorsItsDetailTextFromTheKeptAnchorOnce) {
    const auto r = childstop::run([] {
        Entries none;
        none.install();
        const u32 st = store();
        ref<ProfileStore>(st).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
        if (lo32(f_001b58c0(st, 0, 0, 0, sp())) == 0) f_001ba0d8(st, 0, 0, 0, sp());
        g_unlock_detail_anchor = -1.0f;
        std::string out;
        // Languages by key: "ja" has an adjusted tag, "en" not.
        for (const char16_t* key : {u"ja", u"ja", u"en"}) {
            WString k = make_wstring(key, sp());
            f_001bbb64(st, gaddr(&k), 0, 0, sp());
            u32 detail = 0;
            Tree t = screen_layout(detail);
            for (u32 i = 0; i < 2; ++i)
                ref<LayoutItem>(ref<UiElement>(detail).points.begin + i * sizeof(LayoutItem)).shiftY = 0.25f;
            const u32 s = build_screen(t);
            const u32 text = ref<SharedPtr>(s + SCREEN_TEXT).obj;
            const u32 hosted = ref<SharedPtr>(s + HOSTED).obj;
            char line[160];
            std::snprintf(line, sizeof line, "%s %s %.2f,%.2f %u ",
                          ref<u32>(s) == gaddr(vt_UnlockablesScreen) ? "screen" : "other",
                          hosted && ref<u32>(hosted) == gaddr(vt_UnlockEntryList) ? "list" : "none",
                          text ? shift_y(text, 0) : -9.0f, text ? shift_y(text, 1) : -9.0f,
                          text ? u32(ref<u8>(text + 40)) : 9u);
            out += line;
        }
        std::printf("%s\n", out.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    // Word 5 of every point: the anchor kept from the first screen (0.25), plus the offset for the
    // adjusted tag, not added twice; the plain tag gets the kept anchor back.
    EXPECT_EQ(r.out, "screen list 0.30,0.30 1 screen list 0.30,0.30 1 screen list 0.25,0.25 0 \n") << r.err;
}

}  // namespace
