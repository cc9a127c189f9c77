// The front-end menu's named events and frame tick: the page flow over every page's names
// (consumed or passed on, the page shown, the pop-up and profile effects), the re-sent names of
// the selected slot, the options draft that never undoes what is stored, the account form and
// the password it never shows, the online list's pick, the checked casts; the tick's game start,
// scene hold and arrows, the ticker line, the request status of the online list, and the text
// formatting.
#include <set>

#include "frame_stats.h"
#include "game/camera/animation/animation_types.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/net/request_record.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/shell/fade_types.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/ui_widgets/widget_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace FrontEnd;
using namespace MenuNames;

extern u32 vt_FrontEndAccountDone[];
extern u32 g_front_end_account_member[];

namespace {

// The event reporter, to which a change between two named pages is reported first: its
// operations here write each report's code to standard error.
uint64_t record_report(u32 self, u32 code, u32, u32, u32) {
    std::fprintf(stderr, "[report %u]\n", code);
    std::fflush(stderr);
    return ret(self);
}
void record_reports() {
    static u32 table[18];
    for (u32& slot : table) slot = ktest::stub_of("menu_test_report", record_report);
    ref<u32>(lo32(f_000a0d5c(0, 0, 0, 0, sp()))) = gaddr(table);
}
bool reported(const cvtest::RunResult& r) { return r.err.find("[report ") != std::string::npos; }
constexpr const char* SERVICES = "the event reporter";
// A page change without a report opens the page and returns.
constexpr const char* OPENED = nullptr;

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }

// A screen with an empty widget table.
void screen(u32 at, u32 vtable) {
    auto& x = ref<::Screen>(at);
    x = {};
    x.vtable = vtable;
    auto& m = ref<UiNameMap>(at + SCREEN_WIDGET_MAP);
    m.buckets = gaddr(g_ui_empty_buckets);
    m.bucketCount = 1;
    m.policy = {uidata::kMaxLoad, uidata::kGrowth, 0};
    x.slotA.ptr = uielem::empty_shared(sp());
    x.root.ptr = uielem::empty_shared(sp());
}

// A menu state with its screen, its pop-up layer and an empty profile of its own, in a child.
struct Menu {
    std::vector<u32> words = std::vector<u32>(Size / 4, 0);
    u32 s() { return gaddr(words.data()); }
    Menu() {
        screen(s() + FrontEnd::Screen, gaddr(vt_Screen));
        screen(s() + Popups, gaddr(vt_ScreenController));
        auto& c = ref<ScreenController>(s() + Popups);
        c.overlayAnimator.ptr = uielem::empty_shared(sp());
        c.pageAnimator.ptr = uielem::empty_shared(sp());
        ref<s32>(s() + Slot) = -1;
        ref<s32>(s() + ListChoice) = -1;
        ref<ProfileStore>(store()).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
    }
    u32 send(const std::u16string& name) {
        alignas(8) u32 event[8] = {};
        WString n = text(name);
        f_000c9c70(gaddr(event), gaddr(&n), 0, 0, sp());
        const u32 r = lo32(f_000d2860(s(), gaddr(event), 0, 0, sp())) & 0xFF;
        f_00048dc4(gaddr(event) + 8, 0, 0, 0, sp());
        free_text(n);
        return r;
    }
    s32& popup() { return ref<s32>(s() + PopupKind); }
};

class FrontEndEvents : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        record_reports();
    }
};

TEST_F(FrontEndEvents, PageFlowConsumesPassesOnOrChangesPage) {
    struct Case {
        s32 page;
        const char16_t* name;
        s32 popup;
        s32 popup_ms;
        s32 slot;
        s32 result;        // when no stop is expected
        const char* stop;  // the report reached (SERVICES), or null
        s32 to;            // the page entered, or 0
    } cases[] = {
        {0, kMainPlay, 0, 0, -1, 0, nullptr, 0},  // pages without a table pass everything on
        {31, kMainPlay, 0, 0, -1, 0, nullptr, 0},
        {33, kListBack, 0, 0, -1, 0, nullptr, 0},
        {2, kAskYes, 1, 800, -1, 0, nullptr, 0},  // too soon after the pop-up came up
        {2, kAskYes, 1, 801, -1, 0, nullptr, 3},
        {2, kAskNo, 1, 900, -1, 0, nullptr, 7},
        {2, kMainPlay, 1, 900, -1, 0, nullptr, 0},
        {4, kCreditsBack, 0, 0, -1, 0, nullptr, 7},
        {4, kMainPlay, 0, 0, -1, 0, nullptr, 0},
        {5, kNoticeOk, 0, 0, -1, 0, nullptr, 7},  // the credits not seen: back
        {5, kIntroOk, 0, 0, -1, 0, nullptr, 0},
        {6, kIntroOk, 0, 0, -1, 0, nullptr, 7},
        {7, kMainPlay, 0, 0, -1, 0, nullptr, 8},
        {7, kMainMore, 0, 0, -1, 0, nullptr, 25},
        {7, kMainAsk, 0, 0, -1, 0, nullptr, 2},
        {7, kSlotPlay, 0, 0, -1, 0, nullptr, 0},   // a name of another page
        {8, kSlot1, 0, 0, 0, 1, nullptr, 0},       // another slot: selected
        {8, kSlot1, 0, 0, 1, 1, nullptr, 0},       // already selected: its own name is sent on
        {8, kSlotPlay, 0, 0, -1, 0, nullptr, 10},  // no slot in use: the choices page
        {8, kSlotDelete, 0, 0, 0, 0, nullptr, 9},
        {9, kDeleteNo, 0, 0, 0, 0, nullptr, 8},
        {10, kChoice1, 0, 0, -1, 1, nullptr, 0},
        {10, kChoiceStart, 0, 0, -1, 0, nullptr, 15},
        {20, kOptionsReset, 0, 0, -1, 1, nullptr, 0},  // no options list in the screen: skipped
        {21, kExtrasMilestones, 0, 0, -1, 0, nullptr, 23},
        {22, kSubLock, 0, 0, -1, 1, nullptr, 0},
        {23, kSubUp, 0, 0, -1, 0, nullptr, 21},
        {24, kMainPlay, 1, 0, -1, 1, nullptr, 0},  // an open pop-up takes every name
        {24, kMainPlay, 0, 0, -1, 0, nullptr, 0},
        {24, kAccountExtras, 0, 0, -1, 0, nullptr, 21},
        {25, kMoreShare2, 0, 0, -1, 0, SERVICES, 0},
        {25, kMoreC, 0, 0, -1, 0, nullptr, 28},
        {27, kInfoUp, 1, 0, -1, 0, nullptr, 0},
        {29, kInfoUp, 0, 0, -1, 0, nullptr, 25},
        {30, kInfoToggle, 0, 0, -1, 0, SERVICES, 0},
        {32, kListBack, 1, 0, -1, 0, nullptr, 0},
        {32, kListBack, 0, 0, -1, 0, nullptr, 7},
        {32, kListConfirm, 1, 0, -1, 0, nullptr, 0},  // only with the confirmation open
        {32, kListPopupOk, 2, 0, -1, 0, nullptr, 0},  // only with a text pop-up open
        {32, kListPopupClose, 0, 0, -1, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "page " << c.page << " "
                     << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) << " popup "
                     << c.popup << " slot " << c.slot);
        static u32 state;
        const auto r = childstop::run(
            [&] {
                Menu m;
                state = m.s();
                ref<s32>(m.s() + Page) = c.page;
                m.popup() = c.popup;
                ref<s32>(m.s() + Popups + 136) = c.popup_ms;
                ref<s32>(m.s() + Slot) = c.slot;
                const u32 result = m.send(c.name);
                std::printf("PAGE %d RESULT %u\n", ref<s32>(m.s() + Page), result);
                std::fflush(stdout);
                std::_Exit(0);
            },
            [] { std::printf("PAGE %d\n", ref<s32>(state + Page)); });
        if (c.stop == SERVICES) {
            EXPECT_TRUE(reported(r)) << r.out << r.err;
        } else if (c.to) {
            // The page is entered; its transition belongs to another part.
            EXPECT_EQ(r.out.rfind("PAGE " + std::to_string(c.to), 0), 0u) << r.out << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "PAGE " + std::to_string(c.page) + " RESULT " + std::to_string(c.result) + "\n")
                << r.err;
        }
    }
}

// Play on a slot in use: a completed game at the campaign's end is played again (page 16), any
// other game is continued (page 17), read from the slot's progress file.
TEST_F(FrontEndEvents, PlayOnASlotInUsePlaysACompletedGameAtItsEndAgainAndContinuesAnyOther) {
    const struct {
        bool completed;
        const char16_t* level;
        s32 page;
    } cases[] = {
        {true, levelkeys::kNoFollowingLevel, 16},
        {false, levelkeys::kNoFollowingLevel, 17},
        {true, levelkeys::kFinalLevel, 17},
        {false, levelkeys::kFinalLevel, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "completed " << c.completed << " level "
                     << std::string(c.level, c.level + std::char_traits<char16_t>::length(c.level)));
        cvtest::TempDir dir;
        static u32 state;
        const auto r = childstop::run(
            [&] {
                mount_saves(dir);
                Menu m;
                state = m.s();
                const u32 slot = ref<SlotEntry>(lo32(f_001b57c8(store(), 0, 0, 0, sp()))).ptr.obj;
                WString level = text(c.level);
                f_001b4870(slot, gaddr(&level), 0, 0, sp());
                if (c.completed) f_001ae50c(slot, 0, 0, 0, sp());
                f_001b46a8(slot, 0, 0, 0, sp());
                // The slot's document in memory is another game's: the file decides.
                WString other = text(u"elsewhere");
                f_001b4870(slot, gaddr(&other), 0, 0, sp());
                f_001bd4cc(store(), 0, 1, 0, sp());
                ref<s32>(m.s() + Page) = 8;
                ref<s32>(m.s() + Slot) = 0;
                const u32 result = m.send(kSlotPlay);
                std::printf("PAGE %d RESULT %u\n", ref<s32>(m.s() + Page), result);
                std::fflush(stdout);
                std::_Exit(0);
            },
            [] { std::printf("PAGE %d\n", ref<s32>(state + Page)); });
        EXPECT_EQ(r.out.rfind("PAGE " + std::to_string(c.page), 0), 0u) << r.out << r.err;
    }
}

TEST_F(FrontEndEvents, CreditsPageMarksTheProfileWhateverTheName) {
    const auto r = childstop::run([] {
        Menu m;
        ref<s32>(m.s() + Page) = 4;
        const u32 before = lo32(f_001b841c(store(), 0, 0, 0, sp())) & 0xFF;
        const u32 result = m.send(u"anything");
        const u32 after = lo32(f_001b841c(store(), 0, 0, 0, sp())) & 0xFF;
        std::printf("%u %u %u\n", before, result, after);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "0 0 1\n") << r.err;
}

TEST_F(FrontEndEvents, ApplyingTheOptionsNeverUndoesAStoredValue) {
    const auto r = childstop::run(
        [] {
            Menu m;
            ref<s32>(m.s() + Page) = 20;
            f_001bcc5c(store(), fbits(0.25f), 0, 0, sp());  // stored by an option panel
            f_001bc650(store(), 2, 0, 0, sp());
            ref<float>(m.s() + 464) = 0.9f;  // the draft read before
            ref<s32>(m.s() + 504) = 0;
            m.send(kOptionsApply);  // stops at the page change, after the apply
        },
        [] {
            std::printf("%g %u\n", asf(lo32(f_001b76b8(store(), 0, 0, 0, sp()))),
                        lo32(f_001b7240(store(), 0, 0, 0, sp())));
        });
    ASSERT_TRUE(reported(r)) << r.err;  // the report of the way back
    EXPECT_EQ(r.out, "0.25 2\n");
}

// A named event frees every text it makes: the profile's language the options compare, the
// re-sent names, the shared reports, the messages, the reports of a page change and the draft a
// page loads. A name handled twice leaves the game's heap as it was after the first time (which
// makes what lives on, the layouts and the pop-up's parts).
TEST_F(FrontEndEvents, HandlingANameKeepsNoTextItMade) {
    const struct {
        s32 page;
        const char16_t* name;
        s32 slot;
    } rows[] = {
        {20, kOptionsApply, -1}, {20, kOptionsBack, -1},   {8, kSlot1, 1},         {10, kChoice1, -1},
        {25, kMoreShare2, -1},   {24, kAccountSubmit, -1}, {24, kAccountLink, -1}, {4, kCreditsBack, -1},
        {7, kMainAsk, -1},       {7, kMainOptions, -1},
    };
    for (const auto& row : rows) {
        const auto r = childstop::run([&] {
            Menu m;
            WString language = text(u"fr");
            f_001bbb64(store(), gaddr(&language), 0, 0, sp());
            free_text(language);
            ref<WString>(m.s() + Text472) = text(u"");  // the options' draft language
            for (int i = 0; i < 3; i++) {
                ref<s32>(m.s() + Page) = row.page;
                ref<s32>(m.s() + Slot) = row.slot;
                const u32 before = game_heap_use().blocks;
                m.send(row.name);
                if (i) std::printf("%d ", s32(game_heap_use().blocks - before));
            }
            std::fflush(stdout);
            std::_Exit(0);
        });
        const std::u16string name = row.name;
        EXPECT_EQ(r.out, "0 0 ") << "page " << row.page << ", " << std::string(name.begin(), name.end())
                                 << "\n"
                                 << r.err;
    }
}

// Every outcome of the form ends in a pop-up: a message that leaves the form as it was, or the
// busy one while the queued request runs, after which the form holds no password.
TEST_F(FrontEndEvents, AccountFormEndsInAPopupAndNeverShowsThePassword) {
    struct Case {
        std::u16string email, password;
        s32 popup;
        size_t kept;  // password characters left in the form
    } cases[] = {{u"", u"pw", 1, 2},
                 {u"a@b@c.d", u"pw", 1, 2},
                 {u"name.at.host", u"pw", 1, 2},
                 {u"a@b.c", u"", 1, 0},
                 {u"a@b.c", u"secret", 3, 0}};
    for (const Case& c : cases) {
        static u32 state;
        const auto r = childstop::run(
            [&] {
                Menu m;
                state = m.s();
                ref<s32>(m.s() + Page) = 24;
                ref<WString>(m.s() + Email) = text(c.email);
                ref<WString>(m.s() + Password) = text(c.password);
                m.send(kAccountSubmit);
                std::exit(0);  // the report while the menu still holds its form
            },
            [] {
                const auto& pw = ref<WString>(state + Password);
                std::printf("popup %d password %u\n", ref<s32>(state + PopupKind), (pw.end - pw.begin) / 2);
            });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "popup " + std::to_string(c.popup) + " password " + std::to_string(c.kept) + "\n");
        EXPECT_EQ(r.err.find("secret"), std::string::npos);
    }
}

TEST_F(FrontEndEvents, ListPickNeedsAnIndexInsideTheModel) {
    for (s32 index : {-1, 0, 3}) {
        const auto r = childstop::run([&] {
            Menu m;
            ref<s32>(m.s() + Page) = 32;
            ktest::FakeObject model("model");
            model.answers[2] = 3;  // entries
            model.answers[6] = 0;  // no text for any of them
            u32 list[64] = {};
            list[216 / 4] = u32(index);
            ref<u32>(m.s() + Word508) = gaddr(list);
            ref<u32>(m.s() + ListModel) = model.addr();
            const u32 result = m.send(kListPick);
            std::printf("%u %d %d\n", result, ref<s32>(m.s() + ListChoice), m.popup());
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, "0 " + std::to_string(index) + " 0\n") << r.err;
    }
}

TEST_F(FrontEndEvents, ClosingTheListPopupStaysWhileTheListHasEntries) {
    for (u32 entries : {2u, 0u}) {
        const auto r = childstop::run([&] {
            Menu m;
            ref<s32>(m.s() + Page) = 32;
            ktest::FakeObject model("model");
            model.answers[2] = entries;
            ref<u32>(m.s() + ListModel) = model.addr();
            f_001d3ca8(m.s() + Popups, 1, 0, 0, sp());
            const u32 result = m.send(kListPopupClose);
            std::printf("%u %d\n", result, m.popup());
            std::fflush(stdout);
            std::_Exit(0);
        });
        if (entries)
            EXPECT_EQ(r.out, "1 0\n") << r.err;
        else
            EXPECT_TRUE(reported(r)) << r.err;  // back to the main menu, reported
    }
}

TEST_F(FrontEndEvents, NamedEventCarriesACopyOfTheName) {
    alignas(8) u32 event[8] = {};
    WString n = text(u"slot_0");
    f_000c9c70(gaddr(event), gaddr(&n), 0, 0, sp());
    EXPECT_EQ(event[1], 1009u);
    EXPECT_EQ(str(ref<WString>(gaddr(event) + 8)), u"slot_0");
    EXPECT_NE(ref<WString>(gaddr(event) + 8).begin, n.begin);
    EXPECT_EQ(event[7], 0u);
    f_00048dc4(gaddr(event) + 8, 0, 0, 0, sp());
    f_00048dc4(gaddr(&n), 0, 0, 0, sp());
}

TEST_F(FrontEndEvents, ChecksCastsShareOnlyWidgetsOfTheirClass) {
    struct Case {
        fn_t cast;
        u32 id;
    } cases[] = {{f_000c9ccc, WidgetTypeId::Panel},
                 {f_000c9e04, screens::WidgetTypeId::LookButton},
                 {f_000c9f3c, screens::WidgetTypeId::MenuList}};
    for (const Case& c : cases) {
        for (u32 answer : {1u, 0u}) {
            ktest::FakeObject widget("widget");
            widget.answers[4] = answer;
            SharedPtr src = uielem::empty_shared(sp());
            src.obj = widget.addr();
            const u32 uses = ref<u32>(src.ctrl + 4), weak = ref<u32>(src.ctrl + 8);
            SharedPtr out{0, 0};
            c.cast(gaddr(&out), gaddr(&src), 0, 0, sp());
            const auto asked = ktest::calls_of(widget.addr(), 4);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].a, c.id);
            if (answer) {
                EXPECT_EQ(out.obj, src.obj);
                EXPECT_EQ(ref<u32>(src.ctrl + 4), uses + 1);
                EXPECT_EQ(ref<u32>(src.ctrl + 8), weak + 1);
            } else {
                EXPECT_EQ(out.obj, 0u);
                EXPECT_NE(out.ctrl, 0u);
                EXPECT_NE(out.ctrl, src.ctrl);
            }
            shared_release(out, sp());
            src.obj = 0;
            shared_release(src, sp());
            ktest::clear_calls();
        }
    }
}

// ---- frame tick ----

u32 tick(Menu& m, u32 ms) {
    u32 event[8] = {0, 10, ms};
    return lo32(f_000d5cc8(m.s(), gaddr(event), 0, 0, sp()));
}

// An animation player's words, zero but its flag word: no clip definition.
struct Player {
    u32 words[sizeof(AnimationPlayer) / 4] = {};
    explicit Player(u32 flags) { words[11] = flags; }
    u32 addr() { return gaddr(words); }
};

// A widget put into the screen's table under a name.
void put(u32 screen, const std::u16string& name, u32 widget) {
    WString key = text(name);
    const u32 slot = lo32(f_001edf68(screen + SCREEN_WIDGET_MAP, gaddr(&key), 0, 0, sp()));
    SharedPtr held = uielem::owning_shared(widget, sp(), gaddr(vt_OwnedObjectBlock));
    uielem::assign_shared(ref<SharedPtr>(slot), held, sp());
    free_text(key);
}
void put(u32 screen, const std::u16string& name, ktest::FakeObject& w) { put(screen, name, w.addr()); }

// A text field: a widget whose slots do nothing, with a real text element where the field's
// text goes (+100).
struct TextField {
    u32 words[32] = {};
    TextField() {
        static u32 table[ktest::FakeObject::SLOTS];
        const u32 noop = ktest::stub_of("field_slot", [](u32, u32, u32, u32, u32) -> u64 { return 0; });
        for (u32& e : table) e = noop;
        words[0] = gaddr(table);
        words[25] = uitest::construct(uitest::Kind::Text);
    }
    u32 addr() { return gaddr(words); }
    std::u16string shown() { return uitest::str(ref<UiTextElement>(words[25]).text); }
};

TEST_F(FrontEndEvents, StartGameRequestEndsTheTickOnAnyOtherPage) {
    const auto r = childstop::run([] {
        Menu m;
        ref<s32>(m.s() + Page) = 19;
        ref<u8>(m.s() + StartGame) = 1;
        ref<s32>(m.s() + PageTime) = 40;
        const u32 result = tick(m, 16);
        std::printf("%u %d %d\n", result, ref<s32>(m.s() + PageTime), ref<s32>(m.s() + Popups + 136));
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 56 16\n");
}

TEST_F(FrontEndEvents, LastPageWithItsFlagReturnsToTheMainMenu) {
    static u32 state;
    const auto r = childstop::run(
        [] {
            Menu& m = *new Menu;  // kept for the report, which runs after the body returns
            state = m.s();
            ref<s32>(m.s() + Page) = 31;
            ref<s32>(m.s() + Phase) = 2;
            ref<u8>(m.s() + CallbackFlag) = 1;
            tick(m, 16);
        },
        [] { std::printf("phase %d\n", ref<s32>(state + Phase)); });
    EXPECT_TRUE(reported(r)) << r.err;
    // The menu's scene has no animation here: there is no move to wait for, and the page opens at once.
    EXPECT_EQ(r.out, "phase 2\n") << "the main menu is entered and opens\n" << r.err;
}

TEST_F(FrontEndEvents, SceneUpdateWaitsOnlyAtTheStartOfABackwardsClosing) {
    struct Case {
        s32 phase, phase_ms;
        u32 flags;
        bool updated;  // the scene's clock moved
    } cases[] = {
        {3, 200, 4, false}, {3, 0, 4 | 8, false}, {3, 201, 4, true}, {3, 100, 8, true}, {2, 100, 4, true},
    };
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            Player p(c.flags);
            ref<s32>(m.s() + Page) = 7;
            ref<s32>(m.s() + Phase) = c.phase;
            ref<s32>(m.s() + PhaseTime) = c.phase_ms;
            ref<u32>(m.s() + ScenePlayer) = p.addr();
            tick(m, 16);
            std::printf("%d\n", ref<s32>(m.s() + SceneTime));
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, c.updated ? "16\n" : "0\n") << c.phase << " " << c.phase_ms;
    }
}

TEST_F(FrontEndEvents, PageArrowsAreHiddenOffTheOptionsPage) {
    for (s32 page : {7, 3}) {
        const auto r = childstop::run([&] {
            Menu m;
            ktest::FakeObject arrow("arrow");
            // The arrow's bound element (+56), shown.
            static u8 element[128];
            element[84] = 1;
            arrow.words[13] = gaddr(element);
            put(m.s() + FrontEnd::Screen, kPageDownArrow, arrow);
            ref<s32>(m.s() + Page) = page;
            tick(m, 16);
            std::printf("shown=%d\n", element[84]);
            std::fflush(stdout);
            std::_Exit(0);
        });
        // Page 3 keeps its arrows; elsewhere they are hidden.
        EXPECT_EQ(r.out, page == 3 ? "shown=1\n" : "shown=0\n") << r.err;
    }
}

// The main menu's layout with the ticker's text element, as the screen's current layout.
struct TickerMenu : Menu {
    SharedPtr layout;
    u32 element = 0;
    explicit TickerMenu(const std::u16string& layout_name = kMainMenuLayout) {
        layout = new_layout(layout_name);
        element = add(layout, Kind::Text, kTickerElement);
        ref<SharedPtr>(s() + FrontEnd::Screen + 116) = layout;
        ref<s32>(s() + TickerIndex) = -1;
    }
    void deliver(std::vector<std::u16string> texts) {
        std::vector<TickerItem> items(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            items[i].id = s32(i);
            items[i].a = text(u"");
            items[i].link = text(u"");
            items[i].text = text(texts[i]);
            items[i].d = text(u"");
        }
        const u32 b = gaddr(items.data()), e = b + u32(items.size() * sizeof(TickerItem));
        ObjectVector v{b, e, e, 0};
        f_000cb0d8(s(), gaddr(&v), 0, 0, sp());
    }
    void update(u32 ms) { f_000cc0f8(s(), ms, 0, 0, sp()); }
    std::u16string shown() { return str(ref<UiTextElement>(element).text); }
    s32 index() { return ref<s32>(s() + TickerIndex); }
    s32& mode() { return ref<UiTextBase>(element).scrollMode; }
};

TEST_F(FrontEndEvents, TickerShowsEachItemInTurnAndStartsAgainOnADelivery) {
    const auto r = childstop::run([] {
        Checks c;
        TickerMenu m;
        m.update(16);
        c.that(m.index() == -1 && m.shown().empty(), "no items: nothing shown");
        m.deliver({u"one", u"two", u"three"});
        m.update(16);
        c.that(m.index() == 0 && m.shown() == u"one", "the first item after a delivery");
        c.that(m.mode() == SCROLL_OUT_LEFT && ref<UiElement>(m.element).visible == 1,
               "scrolling and visible");
        c.that(ref<u8>(m.s() + TickerChanged) == 0, "the change is taken");
        for (const char16_t* next : {u"two", u"three", u"one"}) {
            m.mode() = SCROLL_OUT_LEFT_DONE;
            m.update(16);
            c.that(m.shown() == next, "scrolled out: the next item");
        }
        c.that(m.index() == 0, "wraps to the first item");
        m.mode() = SCROLL_OUT_LEFT_DONE;
        m.update(16);
        ref<u8>(m.s() + TickerChanged) = 1;  // entering the main menu again
        m.update(16);
        c.that(m.index() == 1 && m.shown() == u"two", "the item on show again, the index kept");
        m.deliver({u"new"});
        m.update(16);
        c.that(m.index() == 0 && m.shown() == u"new", "a delivery starts again at the first item");
        std::fputs(c.failed.c_str(), stdout);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(FrontEndEvents, TickerRunsOnlyOnTheMainMenuLayout) {
    const auto r = childstop::run([] {
        TickerMenu m(u"menu_options");
        m.deliver({u"one"});
        m.update(16);
        std::printf("%d %u\n", m.index(), u32(m.shown().size()));
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "-1 0\n") << r.err;
}

TEST_F(FrontEndEvents, RequestStatusDrivesTheBusyPopupAndItsOutcome) {
    struct Case {
        u32 flags;
        s32 state, popup;
        u32 delivered, changed;
        s32 popup_after, state_after;
    } cases[] = {
        {0, 3, 0, 0, 0, 0, 3},  // status not shown yet
        {8, 3, 3, 0, 0, 3, 3},  // busy already up
        {8, 3, 0, 0, 0, 3, 3},  // busy pop-up opens
        {8, 0, 3, 0, 0, 0, 0},  // idle: the busy pop-up goes
        {8, 1, 3, 0, 0, 1, 0},  // failed: its message, the status reset
        {8, 2, 0, 0, 1, 0, 0},  // the list changed: refreshed
        {8, 2, 0, 0, 0, 0, 0},  // finished without news: reset
        {8, 2, 0, 1, 0, 1, 0},  // finished with a result: its message
    };
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            Player p(c.flags);
            ref<u32>(m.s() + ScenePlayer) = p.addr();
            ref<s32>(m.s() + Popups + 128) = c.popup;
            auto& status = ref<RequestRecord>(lo32(f_00048e00(0, 0, 0, 0, sp())));
            status.state = c.state;
            status.delivered = c.delivered;
            status.listChanged = u8(c.changed);
            f_000cb4e4(m.s(), 0, 0, 0, sp());
            std::printf("%d %d\n", m.popup(), status.state);
            std::fflush(stdout);
            std::_Exit(0);
        });
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.state << " " << c.popup);
        EXPECT_EQ(r.out, std::to_string(c.popup_after) + " " + std::to_string(c.state_after) + "\n") << r.err;
    }
}

TEST_F(FrontEndEvents, FormattingReplacesPlaceholderZeroOnly) {
    struct Case {
        std::u16string tmpl, expected;
    } cases[] = {
        {u"Got {0}!", u"Got X!"},
        {u"{0:fmt} done", u"X done"},
        {u"no placeholder", u"no placeholder"},
        {u"{1} and {0}", u"{1} and X"},
        {u"{0", u"{0"},
        {u"", u""},
        {u"{0}{0}", u"X{0}"},
    };
    for (const Case& c : cases) {
        WString t = text(c.tmpl), x = text(u"X"), out{};
        f_000cb3c4(gaddr(&out), gaddr(&t), gaddr(&x), 0, sp());
        EXPECT_EQ(str(out), c.expected) << std::string(c.tmpl.begin(), c.tmpl.end());
        for (WString* w : {&out, &x, &t}) free_text(*w);
    }
}

// ---- touches and the account form ----

u32 touch(Menu& m, s32 x, s32 y) {
    u32 event[8] = {0, 1, u32(x), u32(y)};
    return lo32(f_000d4280(m.s(), gaddr(event), 0, 0, sp()));
}

TEST_F(FrontEndEvents, ATouchAnywhereAcceptsTheNotice) {
    static u32 seen;
    const auto r = childstop::run(
        [] {
            Menu m;
            ref<s32>(m.s() + Page) = 5;
            touch(m, -500, 9000);  // outside every widget
        },
        [] {
            seen = lo32(f_001b9184(store(), 0, 0, 0, sp())) & 0xFF;
            std::printf("seen %u\n", seen);
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "seen 1\n");
}

TEST_F(FrontEndEvents, MainMenuTouchReportsTheTickerItemAndTheBanner) {
    struct Case {
        s32 x, y;
        s32 shown;
        std::u16string ticker_link, banner_link;
        float width;
        bool reported;
    } cases[] = {
        {0, 29, 0, u"t", u"", 50, true},     // on the ticker strip
        {0, 30, 0, u"t", u"", 50, false},    // below it
        {0, 10, -1, u"t", u"", 50, false},   // no item on show
        {0, 10, 0, u"", u"", 50, false},     // an item without a link
        {100, 200, 0, u"", u"b", 50, true},  // the banner's top left corner is inside
        {149, 219, 0, u"", u"b", 50, true},
        {150, 210, 0, u"", u"b", 50, false},   // its right edge is outside
        {120, 220, 0, u"", u"b", 50, false},   // its bottom edge too
        {120, 210, 0, u"", u"", 50, false},    // a banner item without a link
        {120, 210, 0, u"", u"b", NAN, false},  // no size: never inside
    };
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            ref<s32>(m.s() + Page) = 7;
            TickerItem t{};
            t.id = 3;
            t.a = text(u"");
            t.link = text(c.ticker_link);
            t.text = text(u"shown");
            t.d = text(u"");
            u32 b = gaddr(&t);
            ObjectVector v{b, b + u32(sizeof t), b + u32(sizeof t), 0};
            f_000cb0d8(m.s(), gaddr(&v), 0, 0, sp());
            ref<s32>(m.s() + TickerIndex) = c.shown;
            FeaturedItem f{};
            f.id = 4;
            f.a = text(u"");
            f.link = text(c.banner_link);
            f.e = text(u"");
            b = gaddr(&f);
            ObjectVector fv{b, b + u32(sizeof f), b + u32(sizeof f), 0};
            f_000cb374(m.s(), gaddr(&fv), 0, 0, sp());
            float* rect = &ref<float>(m.s() + BannerRect);
            rect[0] = 100, rect[1] = 200, rect[2] = c.width, rect[3] = 20;
            std::printf("%u\n", touch(m, c.x, c.y));
            std::fflush(stdout);
            std::_Exit(0);
        });
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        if (c.reported)
            EXPECT_TRUE(reported(r)) << r.out << r.err;  // the report's sender
        else
            EXPECT_EQ(r.out, "0\n") << r.err;
    }
}

TEST_F(FrontEndEvents, AccountPageFindsItsFieldsEveryFrame) {
    static u32 state;
    static TextField* email;
    static TextField* password;
    const auto r = childstop::run(
        [] {
            Menu m;
            state = m.s();
            email = new TextField, password = new TextField;
            put(m.s() + FrontEnd::Screen, kAccountEmail, email->addr());
            put(m.s() + FrontEnd::Screen, kAccountPassword, password->addr());
            ref<s32>(m.s() + Page) = 24;
            ref<WString>(m.s() + Email) = text(u"a@b.c");
            ref<WString>(m.s() + Password) = text(u"secret");
            // A message is up, so no keyboards are built on these bare fields.
            ref<s32>(m.s() + PopupKind) = 1;
            f_000d5840(m.s(), 0, 0, 0, sp());
            std::exit(0);  // the report while the menu still holds its fields
        },
        [] {
            std::printf("%d %d ", ref<u32>(state + Word824) == email->addr(),
                        ref<u32>(state + Word828) == password->addr());
            for (TextField* f : {email, password})
                for (char16_t ch : f->shown()) std::putchar(char(ch));
            std::putchar('\n');
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 1 a@b.c******\n") << "the e-mail shown, the password masked";
}

TEST_F(FrontEndEvents, AccountPageWithoutFieldsBuildsNoKeyboardAndAPopupDropsThem) {
    for (s32 popup : {0, 1}) {
        const auto r = childstop::run([&] {
            Menu m;
            ref<s32>(m.s() + Page) = 24;
            ktest::FakeObject keyboard("keyboard");
            SharedPtr held = uielem::empty_shared(sp());
            held.obj = keyboard.addr();
            ref<SharedPtr>(m.s() + AccountWidgetA) = held;
            ref<SharedPtr>(m.s() + AccountWidgetB) = uielem::empty_shared(sp());
            m.popup() = popup;
            f_000d5840(m.s(), 0, 0, 0, sp());
            std::printf("%d %u %u\n", ref<u32>(m.s() + AccountWidgetA) == keyboard.addr(),
                        ref<u32>(m.s() + Word824), ref<u32>(m.s() + Word828));
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, popup ? "0 0 0\n" : "1 0 0\n") << r.err;
    }
}

TEST_F(FrontEndEvents, KeyboardsAreBuiltOnlyWithBothFieldsAndNoneHeld) {
    for (int fields : {0, 1, 2}) {
        const auto r = childstop::run([&] {
            Menu m;
            // Two field widgets, each with a main element of its own.
            static u32 email[64], password[64];
            email[22] = construct(Kind::Text);
            password[22] = construct(Kind::Text);
            if (fields >= 1) ref<u32>(m.s() + Word824) = gaddr(email);
            if (fields >= 2) ref<u32>(m.s() + Word828) = gaddr(password);
            // The platform's text provider names the keyboards' font.
            static const char16_t font_name[] = u"standin_sans.ttf";
            static ktest::FakeObject provider{"text provider"};
            provider.hook = [](u32, u32, u32, u32, u32) -> u64 { return ret(gaddr(font_name)); };
            f_003481ec(provider.addr(), 0, 0, 0, sp());
            f_000d4d3c(m.s(), 0, 0, 0, sp());
            std::puts("returned");
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, "returned\n") << fields << r.err;
    }
}

TEST_F(FrontEndEvents, LeavingTheAccountPageWipesThePassword) {
    const auto r = childstop::run([] {
        Menu m;
        ref<s32>(m.s() + Page) = 7;
        ref<WString>(m.s() + Password) = text(u"secret");
        const u32 buffer = ref<WString>(m.s() + Password).begin;
        tick(m, 16);
        const auto& pw = ref<WString>(m.s() + Password);
        std::printf("%u %u\n", (pw.end - pw.begin) / 2, u32(ref<u16>(buffer)));
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "0 0\n") << "emptied and overwritten";
}

// ---- page widgets, slots and choices ----

TEST_F(FrontEndEvents, SelectingASlotStoresItAsTheCurrentOneWithinRange) {
    struct Case {
        s32 index, held, current;
    } cases[] = {{0, 0, 0}, {2, 2, 2}, {-1, -1, -1}, {3, -1, -1}, {-7, -1, -1}};
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            f_001b63e4(store(), 1, 0, 0, sp());
            f_000cd610(m.s(), u32(c.index), 0, 0, sp());
            std::printf("%d %d\n", ref<s32>(m.s() + Slot), s32(lo32(f_001b78f4(store(), 0, 0, 0, sp()))));
            std::fflush(stdout);
            std::_Exit(0);
        });
        // Selecting none leaves the profile's current slot as it was.
        const s32 current = c.current == -1 ? 1 : c.current;
        EXPECT_EQ(r.out, std::to_string(c.held) + " " + std::to_string(current) + "\n") << c.index << r.err;
    }
}

TEST_F(FrontEndEvents, SelectingAChoiceStoresItInTheCurrentSlot) {
    for (s32 choice : {0, 1, 2}) {
        const auto r = childstop::run([&] {
            Menu m;
            f_001b63e4(store(), 1, 0, 0, sp());
            f_000cb6b8(m.s(), u32(choice), 0, 0, sp());
            const u32 entry = lo32(f_001b7b30(store(), 0, 0, 0, sp()));
            std::printf("%d\n", s32(lo32(f_001afbcc(ref<SlotEntry>(entry).ptr.obj, 0, 0, 0, sp()))));
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, std::to_string(choice) + "\n") << r.err;
    }
}

// A widget of a name that answers every class test (with room for the fields of larger classes).
struct NamedWidget {
    ktest::FakeObject w{"widget"};
    u32 tail[128] = {};
    explicit NamedWidget(const std::u16string& name) {
        w.answers[4] = 1;
        ref<WString>(w.addr() + 16) = text(name);
    }
    SharedPtr ptr() {
        SharedPtr p = uielem::empty_shared(sp());
        p.obj = w.addr();
        return p;
    }
};

TEST_F(FrontEndEvents, WidgetSetUpByPageAndName) {
    struct Case {
        s32 page;
        const char16_t* name;
        size_t looks;  // the looks applied to the widget
    } cases[] = {
        {9, kDeleteNo, 1},  // a look
        {20, kOptionsBack, 1},
        {20, kOptionsLabel, 1},
        {27, u"info_label", 0},  // its text goes to a content it does not have
        {30, kInfoUp, 1},
        {32, u"list_entries", 0},  // refreshed from the model: a panel without a list keeps none
        {8, kSlot1, 2},            // the slot description re-applies the panel state twice
        {9, kMainPlay, 0},         // no row for the name
        {7, kDeleteNo, 0},         // no table for the page
    };
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            NamedWidget w(c.name);
            // The info label is a label, not a panel with a text content.
            if (c.page == 27)
                w.w.hook = [](u32 slot, u32 id, u32, u32, u32) -> u64 {
                    return slot == WidgetSlot::IsA && id != screens::WidgetTypeId::Screen ? 1 : 0;
                };
            ref<s32>(m.s() + Page) = c.page;
            SharedPtr p = w.ptr();
            ktest::clear_calls();
            f_000cc2f8(m.s(), gaddr(&p), 0, 0, sp());
            std::printf("returned %zu\n", ktest::calls_of(w.w.addr(), WidgetSlot::SetVisual).size());
            std::fflush(stdout);
            std::_Exit(0);
        });
        SCOPED_TRACE(testing::Message() << c.page);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "returned " + std::to_string(c.looks) + "\n") << r.err;
    }
}

TEST_F(FrontEndEvents, CaptionGoesToTheTextTwoContainersDown) {
    for (bool inner : {true, false}) {
        const auto r = childstop::run([&] {
            Menu m;
            SharedPtr page = new_layout(u"page");
            Tree box = tree(u"caption_box");
            append(page, box.box);
            u32 text_element = 0;
            if (inner) {
                const u32 middle = add_box(box.box, u"caption_inner");
                text_element = add_child(middle, Kind::Text, u"caption_text");
            } else {
                text_element = add_child(box.box, Kind::Text, u"caption_text");
            }
            ref<SharedPtr>(m.s() + CurrentLayout) = page;
            f_000cd340(m.s(), gaddr(u"Hello"), 0, 0, sp());
            std::printf("[%s]\n", inner && str(ref<UiTextElement>(text_element).text) == u"Hello" ? "set"
                                  : str(ref<UiTextElement>(text_element).text).empty() ? "untouched"
                                                                                       : "wrong");
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, inner ? "[set]\n" : "[untouched]\n") << r.err;
    }
}

// A language chosen through the options host shows the current page's caption again in that
// language: the caption is a text the page set from its title key, which no refresh of the texts
// fetches again. Every page with a title gets its own; a page without one keeps its caption.
// (The text reload reports a missing registry here, which is no stop.)
class FrontEndLanguage : public UiTest {};
const char16_t kNoLanguageFolders[] = u"";

TEST_F(FrontEndLanguage, ALanguageChangeSetsEveryTitledPagesCaptionAgain) {
    const struct {
        s32 page;
        bool titled;
    } rows[] = {{4, false},  {5, false},  {6, false},  {7, false}, {8, true},  {9, false},
                {10, true},  {11, false}, {19, false}, {20, true}, {21, true}, {22, true},
                {23, true},  {24, true},  {25, true},  {26, true}, {27, true}, {28, false},
                {29, false}, {30, true},  {31, false}, {32, true}, {33, false}};
    const auto r = childstop::run([&] {
        FakeApp app(480, 320);  // whose language selection reloads the texts
        // The platform's text provider, whose base path has no language folders.
        ktest::FakeObject provider{"text provider"};
        provider.hook = [](u32, u32, u32, u32, u32) -> u64 { return ret(gaddr(kNoLanguageFolders)); };
        f_003481ec(provider.addr(), 0, 0, 0, sp());
        Menu m;
        ref<u32>(m.s()) = gaddr(vt_FrontEndMenuState);
        SharedPtr page = new_layout(u"page");
        Tree box = tree(u"caption_box");
        append(page, box.box);
        const u32 caption = add_child(add_box(box.box, u"caption_inner"), Kind::Text, u"caption_text");
        ref<SharedPtr>(m.s() + CurrentLayout) = page;
        // The options host, owned by the options screen, whose listener is the menu state.
        std::vector<u32> screen(64, 0), host(128 / 4, 0);
        ref<WidgetBase>(gaddr(screen.data())).listener = m.s();
        host[88 / 4] = gaddr(screen.data());
        const u32 s = store();
        if (lo32(f_001b58c0(s, 0, 0, 0, sp())) == 0) f_001ba0d8(s, 0, 0, 0, sp());
        std::set<std::u16string> titles;
        for (const auto& row : rows) {
            ref<s32>(m.s() + Page) = row.page;
            f_000cd340(m.s(), gaddr(u"old"), 0, 0, sp());
            s32 index = row.page % 2;
            f_000e5198(gaddr(host.data()), gaddr(&index), 0, 0, sp());
            const std::u16string shown = str(ref<UiTextElement>(caption).text);
            const bool retitled = shown != u"old" && !shown.empty();
            if (retitled) titles.insert(shown);
            std::printf("%d:%s ", row.page, retitled == row.titled ? "ok" : retitled ? "retitled" : "kept");
        }
        std::printf("titles %zu\n", titles.size());
        std::fflush(stdout);
        std::_Exit(0);
    });
    std::string expected;
    for (const auto& row : rows) expected += std::to_string(row.page) + ":ok ";
    EXPECT_EQ(r.out, expected + "titles 12\n") << r.status << r.err;
}

TEST_F(FrontEndEvents, PopulatingAPageBindsItsLayoutThenSelectsWhatThePageShows) {
    struct Case {
        s32 page;
        bool layout;
        const char* expect;  // held slot, stored mode, whether the screen holds the page's layout
    } cases[] = {
        {8, false, "-1 2 unbound"},  // no layout: the screen is only cleared
        {8, true, "1 2 bound"},      // the profile's current slot is selected
        {10, true, "-1 0 bound"},    // choice 0 is stored
        {7, true, "-1 2 bound"},
    };
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            f_001b63e4(store(), 1, 0, 0, sp());
            f_000cb6b8(m.s(), 2, 0, 0, sp());
            ref<s32>(m.s() + Page) = c.page;
            if (c.layout) ref<SharedPtr>(m.s() + CurrentLayout) = new_layout(u"page");
            f_000ce548(m.s(), 0, 0, 0, sp());
            const u32 entry = lo32(f_001b7b30(store(), 0, 0, 0, sp()));
            const u32 bound = ref<SharedPtr>(m.s() + FrontEnd::Screen + 116).obj;
            std::printf("%d %d %s\n", ref<s32>(m.s() + Slot),
                        s32(lo32(f_001afbcc(ref<SlotEntry>(entry).ptr.obj, 0, 0, 0, sp()))),
                        bound && bound == ref<SharedPtr>(m.s() + CurrentLayout).obj ? "bound" : "unbound");
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, std::string(c.expect) + "\n") << c.page << r.err;
    }
}

TEST_F(FrontEndEvents, PopulatingAPageFillsItsTextsByPageAndStoredMode) {
    struct Case {
        s32 page, mode;
        const char16_t* element;
        const char16_t* key;  // null: the element keeps its text
    } cases[] = {
        {5, 0, u"notice_text", u"MENU_NOTICE"},
        {9, 0, u"delete_text", u"MENU_DELETE_QUESTION"},
        {6, 2, u"intro_text", u"MENU_INTRO_2"},
        {6, 3, u"intro_text", u"MENU_INTRO_3"},
        {6, -1, u"intro_text", u""},      // a mode outside 0..3: the empty key's text
        {7, 0, u"notice_text", nullptr},  // no texts on other pages
    };
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            f_001b63e4(store(), 0, 0, 0, sp());
            f_000cb6b8(m.s(), u32(c.mode), 0, 0, sp());
            ref<s32>(m.s() + Page) = c.page;
            SharedPtr page = new_layout(u"page");
            const u32 element = add(page, Kind::Text, c.element);
            ref<SharedPtr>(m.s() + CurrentLayout) = page;
            f_000ce548(m.s(), 0, 0, 0, sp());
            const std::u16string shown = str(ref<UiTextElement>(element).text);
            std::u16string want;
            if (c.key) {
                WString t = screens::localised(c.key, sp());
                want = str(t);
            }
            std::printf("%s\n", shown == want ? "ok" : "wrong");
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, "ok\n") << c.page << " " << c.mode << r.err;
    }
}

TEST_F(FrontEndEvents, DrawShowsOnlyBlackOnTheLeavingPageUntilItsFadeRuns) {
    struct Case {
        s32 page;
        s32 fade_mode;
        bool world_drawn;
    } cases[] = {{31, 0, false}, {31, 1, true}, {7, 0, true}, {4, 0, true}};
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            ktest::FakeObject context("context"), world("world");
            ref<u32>(m.s() + SceneCamera - 4) = world.addr();
            ref<u32>(m.s() + 20) = 0x1234;  // the display-sized camera
            ref<FadeOverlayState>(m.s()).mode = c.fade_mode;
            ref<s32>(m.s() + Page) = c.page;
            testing::internal::CaptureStderr();
            // The state stack hands each state the address of the word that holds the context.
            const u32 word = context.addr();
            f_000c9910(m.s(), gaddr(&word), 0, 0, sp());
            testing::internal::GetCapturedStderr();
            const auto worlds = ktest::calls_of(context.addr(), 25);
            const auto cameras = ktest::calls_of(context.addr(), 18);
            const bool display_camera = !cameras.empty() && cameras[0].a == 0x1234;
            std::printf("%zu %s %s\n", worlds.size(),
                        worlds.empty() || worlds[0].a == world.addr() ? "ok" : "wrong",
                        display_camera || c.world_drawn ? "ok" : "no-camera");
            // The first draw hands the pop-up layer its owner.
            std::printf("%s\n", ref<u32>(m.s() + Popups + 132) == m.s() ? "owned" : "unowned");
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, std::string(c.world_drawn ? "1" : "0") + " ok ok\nowned\n") << c.page << r.err;
    }
}

// ---- pages ----

TEST_F(FrontEndEvents, ReportNamesOfThePages) {
    for (s32 page : {-1, 0, 1, 6, 7, 14, 15, 19, 20, 32, 33}) {
        const u64 r = f_000c6ae4(u32(page), 77, 0, 0, sp());
        const bool named = (page >= 7 && page <= 14) || (page >= 20 && page <= 32);
        EXPECT_EQ(lo32(r) != 0, named) << page;
        EXPECT_EQ(hi32(r), 77u);
    }
    EXPECT_NE(std::u16string(ptr<char16_t>(lo32(f_000c6ae4(7, 0, 0, 0, sp())))),
              std::u16string(ptr<char16_t>(lo32(f_000c6ae4(20, 0, 0, 0, sp())))));
}

TEST_F(FrontEndEvents, EnteringAPageReportsOnlyBetweenNamedPages) {
    struct Case {
        s32 from, to;
        const char* first;  // the report, or OPENED
    } cases[] = {
        {0, 7, OPENED},  // the very first page change
        {7, 20, SERVICES}, {1, 7, OPENED}, {7, 15, OPENED}, {32, 32, SERVICES},
    };
    for (const Case& c : cases) {
        static u32 state;
        const auto r = childstop::run(
            [&] {
                Menu m;
                state = m.s();
                ref<s32>(m.s() + Page) = c.from;
                ref<s32>(m.s() + PageTime) = 999;
                ref<u32>(m.s() + Word508) = 0x1234;
                f_000d1698(m.s(), u32(c.to), 0, 0, sp());
                std::exit(0);  // the report while the menu is still alive
            },
            [] {
                std::printf("%d %d %u\n", ref<s32>(state + Page), ref<s32>(state + PageTime),
                            ref<u32>(state + Word508));
            });
        EXPECT_EQ(r.status, 0) << c.from << "->" << c.to << r.err;
        EXPECT_EQ(reported(r), c.first != OPENED) << c.from << "->" << c.to << r.err;
        // Leaving the list page forgets its list widget, also when it is entered again.
        const u32 list = c.from == 32 ? 0 : 0x1234;
        EXPECT_EQ(r.out, std::to_string(c.to) + " 0 " + std::to_string(list) + "\n");
    }
}

// The slots page comes back from every page that leads to it: the open page closes to show it.
TEST_F(FrontEndEvents, TheSlotsPageOpensFromEveryPageThatLeadsBackToIt) {
    for (s32 from : {7, 9, 10}) {
        const auto r = childstop::run([&] {
            Menu m;
            ref<s32>(m.s() + Page) = from;
            ref<s32>(m.s() + Phase) = 2;
            f_000d1698(m.s(), 8, 0, 0, sp());
            std::printf("%d %d\n", ref<s32>(m.s() + Page), ref<s32>(m.s() + Phase));
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, "8 3\n") << "from " << from << r.err;
    }
}

TEST_F(FrontEndEvents, PagesWithoutEntryStepsChangeOnlyTheId) {
    for (s32 page : {11, 14, 33, -2}) {
        const auto r = childstop::run([&] {
            Menu m;
            f_000d1698(m.s(), u32(page), 0, 0, sp());
            std::printf("%d\n", ref<s32>(m.s() + Page));
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, std::to_string(page) + "\n") << r.err;
    }
}

TEST_F(FrontEndEvents, EnteringTheFormEmptiesBothFieldsAndTheOptionsLoadTheirDraft) {
    static u32 state;
    auto r = childstop::run(
        [] {
            Menu m;
            state = m.s();
            ref<WString>(m.s() + Email) = text(u"a@b.c");
            ref<WString>(m.s() + Password) = text(u"pw");
            f_000d1698(m.s(), 24, 0, 0, sp());
            std::exit(0);  // the report while the menu is still alive
        },
        [] {
            const auto& e = ref<WString>(state + Email);
            const auto& p = ref<WString>(state + Password);
            std::printf("%u %u %u\n", (e.end - e.begin) / 2, (p.end - p.begin) / 2, u32(ref<u16>(e.begin)));
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 0 0\n");

    r = childstop::run(
        [] {
            Menu m;
            state = m.s();
            f_001bc650(store(), 2, 0, 0, sp());
            f_001bc8b4(store(), 0, 0, 0, sp());
            ref<u8>(m.s() + 493) = 1;
            f_000d1698(m.s(), 20, 0, 0, sp());
            std::exit(0);  // the report while the menu is still alive
        },
        [] { std::printf("%d %u\n", ref<s32>(state + 504), u32(ref<u8>(state + 493))); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 0\n");
}

// Entering a page plays its background clip forwards or backwards (the backwards bit of the
// scene's player), or leaves the player as it was when the page has no clip from there. The hub
// page plays one of its clips backwards coming back from a page below it, its own forwards
// from anywhere else.
TEST_F(FrontEndEvents, EveryPagePlaysItsBackgroundClipInItsDirection) {
    constexpr char F = 'F', B = 'B', NONE = '-';
    const struct {
        s32 from, to;
        char clip;
    } rows[] = {
        {0, 1, F},     {1, 2, F},   {1, 3, B},     {7, 4, F},     {1, 5, F},  {1, 6, F},    {8, 7, B},
        {12, 7, B},    {14, 7, B},  {20, 7, B},    {21, 7, B},    {24, 7, B}, {25, 7, B},   {29, 7, B},
        {32, 7, B},    {1, 7, F},   {9, 7, F},     {30, 7, F},    {7, 8, F},  {9, 8, NONE}, {7, 9, NONE},
        {7, 10, NONE}, {7, 15, F},  {7, 19, F},    {7, 20, F},    {7, 21, F}, {20, 21, F},  {7, 22, NONE},
        {7, 25, F},    {20, 25, F}, {7, 26, NONE}, {7, 31, NONE}, {7, 32, F},
    };
    for (const auto& row : rows) {
        // The player starts the other way round, so that each direction shows.
        const u32 before = row.clip == B ? 0 : 4;
        const auto r = childstop::run([&] {
            Menu m;
            Player p(before);
            ref<u32>(m.s() + ScenePlayer) = p.addr();
            ref<s32>(m.s() + Page) = row.from;
            f_000d1698(m.s(), u32(row.to), 0, 0, sp());
            std::printf("%u\n", p.words[11] & 4);
            std::fflush(stdout);
            std::_Exit(0);
        });
        const u32 after = row.clip == NONE ? before : row.clip == B ? 4 : 0;
        EXPECT_EQ(r.out, std::to_string(after) + "\n") << row.from << " -> " << row.to << r.err;
    }
}

TEST_F(FrontEndEvents, ClipEndContinuesThePage) {
    struct Case {
        s32 page;
        bool story, credits, notice;
        s32 to;    // the page entered next, or 0
        u8 start;  // the start-game request afterwards
    } cases[] = {
        // A won game opens on its notice until the notice is taken, then on the main menu.
        {1, true, false, false, 5, 0},   {1, true, false, true, 7, 0},    {1, true, true, true, 6, 0},
        {1, false, true, false, 6, 0},   {1, false, false, false, 7, 0},  {15, false, false, false, 0, 1},
        {19, false, false, false, 0, 1}, {18, false, false, false, 0, 0}, {9, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        static u32 state;
        const auto r = childstop::run(
            [&] {
                Menu m;
                state = m.s();
                ref<s32>(m.s() + Page) = c.page;
                if (c.story)
                    ps::write_bool(ps::root_of(ref<ProfileStore>(store()).profileDocument.ptr.obj, sp()),
                                   u"story_done", 1, sp());
                if (c.credits) f_001bcdc0(store(), 0, 0, 0, sp());
                if (c.notice) f_001bd398(store(), 0, 0, 0, sp());
                f_000d23d4(m.s(), 0, 0, 0, sp());
                std::printf("PAGE %d START %u\n", ref<s32>(m.s() + Page), u32(ref<u8>(m.s() + StartGame)));
                std::fflush(stdout);
                std::_Exit(0);
            },
            [] {
                std::printf("PAGE %d START %u\n", ref<s32>(state + Page), u32(ref<u8>(state + StartGame)));
            });
        SCOPED_TRACE(c.page);
        const s32 page = c.to ? c.to : c.page;
        EXPECT_EQ(r.out, "PAGE " + std::to_string(page) + " START " + std::to_string(c.start) + "\n")
            << r.err;
    }
}

// ---- page transitions ----

// A page panel whose finished test answers a chosen value.
struct FakePanel {
    ktest::FakeObject p{"panel"};
    explicit FakePanel(u32 done) { p.answers[4] = done; }
    SharedPtr ptr() {
        SharedPtr x = uielem::empty_shared(sp());
        x.obj = p.addr();
        return x;
    }
};

TEST_F(FrontEndEvents, ShowingALayoutOnAnOpenPageMakesItPendingAndCloses) {
    for (s32 banner : {1, 2}) {
        const auto r = childstop::run([&] {
            Menu m;
            ref<s32>(m.s() + Phase) = 2;
            ref<s32>(m.s() + PhaseTime) = 500;
            ref<s32>(m.s() + BannerPhase) = banner;
            ref<s32>(m.s() + BannerTime) = 40;
            SharedPtr next = new_layout(u"menu_next");
            f_000d0678(m.s(), gaddr(&next), 0, 0, sp());
            std::printf("%d %d %d %d %d\n", ref<s32>(m.s() + Phase), ref<s32>(m.s() + PhaseTime),
                        ref<u32>(m.s() + PendingLayout) == next.obj, ref<s32>(m.s() + BannerPhase),
                        ref<s32>(m.s() + BannerTime));
            std::fflush(stdout);
            std::_Exit(0);
        });
        // A shown banner slides away; any other keeps its phase.
        EXPECT_EQ(r.out, banner == 2 ? "3 0 1 3 0\n" : "3 0 1 1 0\n") << r.err;
    }
}

TEST_F(FrontEndEvents, PhaseStepsFollowThePanelAndTheRepeatingClip) {
    struct Case {
        s32 phase;
        u32 flags;
        int panel;  // -1 none, else its finished answer
        s32 after;
        bool animated = true;  // the scene has an animation player
    } cases[] = {
        {1, 0, -1, 1},  // no repeating clip yet: the opening waits
        {1, 8, -1, 2},
        {1, 8, 0, 1},
        {1, 8, 1, 2},
        {3, 0, 0, 3},
        {3, 0, 1, 0},
        {3, 0, -1, 0},
        {2, 8, 1, 2},
        // A scene without an animation: no move to wait for.
        {1, 0, -1, 2, false},
        {1, 0, 0, 1, false},
        {1, 0, 1, 2, false},
    };
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            Player player(c.flags);
            ref<u32>(m.s() + ScenePlayer) = c.animated ? player.addr() : 0;
            ref<s32>(m.s() + Phase) = c.phase;
            FakePanel panel(u32(c.panel));
            if (c.panel >= 0) ref<SharedPtr>(m.s() + Transition) = panel.ptr();
            f_000d4b84(m.s(), 16, 0, 0, sp());
            const auto updates = ktest::calls_of(panel.p.addr(), 3);
            std::printf("%d %u\n", ref<s32>(m.s() + Phase), updates.empty() ? 0u : updates[0].a);
            std::fflush(stdout);
            std::_Exit(0);
        });
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.flags << " " << c.panel << " " << c.animated);
        const bool updated = c.panel >= 0 && (c.phase == 3 || (c.phase == 1 && (c.flags || !c.animated)));
        EXPECT_EQ(r.out, std::to_string(c.after) + " " + (updated ? "16" : "0") + "\n") << r.err;
    }
}

// The slots page's indicator follows whether the selected slot is in use, once the page panel
// has finished: state 0 for a slot in use, 1 for an empty one, each entered only on a change.
TEST_F(FrontEndEvents, TheSlotIndicatorFollowsTheSelectedSlotOnceThePanelHasFinished) {
    const struct {
        bool used;
        s32 before;
        u32 panel_done;
        s32 after;
        const char* entered;  // the indicator's states entered, in order
    } rows[] = {
        {true, 1, 1, 0, "0,"}, {false, 0, 1, 1, "1,"}, {true, 0, 1, 0, ""},
        {false, 1, 1, 1, ""},  {true, 1, 0, 1, ""},    {false, 0, 0, 0, ""},
    };
    for (const auto& row : rows) {
        const auto r = childstop::run([&] {
            Menu m;
            ref<s32>(m.s() + Phase) = 2;
            ref<s32>(m.s() + Slot) = 1;
            f_001bd4cc(store(), 1, row.used ? 1 : 0, 0, sp());
            FakePanel page(row.panel_done), indicator(0);
            ref<SharedPtr>(m.s() + Transition) = page.ptr();
            ref<SharedPtr>(m.s() + Indicator) = indicator.ptr();
            ref<s32>(m.s() + IndicatorState) = row.before;
            f_000d4b84(m.s(), 16, 0, 0, sp());
            std::string entered;
            for (const auto& c : ktest::calls_of(indicator.p.addr(), ScreenStateMachineSlot::EnterState))
                entered += std::to_string(c.a) + ",";
            const auto updates = ktest::calls_of(indicator.p.addr(), ScreenStateMachineSlot::Update);
            std::printf("%d %s %u\n", ref<s32>(m.s() + IndicatorState), entered.c_str(),
                        updates.empty() ? 0u : updates.back().a);
            std::fflush(stdout);
            std::_Exit(0);
        });
        SCOPED_TRACE(testing::Message() << "used " << row.used << ", before " << row.before << ", panel done "
                                        << row.panel_done);
        // The indicator's own step runs with the frame's time whenever the page panel has finished.
        const std::string update = row.panel_done ? "16" : "0";
        EXPECT_EQ(r.out, std::to_string(row.after) + " " + row.entered + " " + update + "\n") << r.err;
    }
}

TEST_F(FrontEndEvents, ClosingFinishedOpensThePendingLayout) {
    static u32 state, pending_obj;
    const auto r = childstop::run(
        [] {
            Menu m;
            state = m.s();
            ref<s32>(m.s() + Phase) = 3;
            SharedPtr old = new_layout(u"menu_old"), next = new_layout(u"menu_next");
            ref<SharedPtr>(m.s() + CurrentLayout) = old;
            ref<SharedPtr>(m.s() + PendingLayout) = next;
            pending_obj = next.obj;
            f_000d4b84(m.s(), 16, 0, 0, sp());
            std::exit(0);  // the report while the menu is still alive
        },
        [] {
            std::printf("%d %d\n", ref<s32>(state + Phase), ref<u32>(state + CurrentLayout) == pending_obj);
        });
    EXPECT_EQ(r.status, 0) << r.err;  // the opening populates the page
    EXPECT_EQ(r.out, "1 1\n");

    // Nothing pending: the page stays closed without a layout.
    const auto none = childstop::run([] {
        Menu m;
        ref<s32>(m.s() + Phase) = 3;
        ref<SharedPtr>(m.s() + CurrentLayout) = new_layout(u"menu_old");
        f_000d4b84(m.s(), 16, 0, 0, sp());
        std::printf("%d %u\n", ref<s32>(m.s() + Phase), ref<u32>(m.s() + CurrentLayout));
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(none.out, "0 0\n") << none.err;
}

TEST_F(FrontEndEvents, AdjustedLayoutsMoveTheirElementsOnlyTheFirstTime) {
    const auto r = childstop::run([] {
        Checks c;
        Menu m;
        ref<s32>(m.s() + Phase) = 2;
        SharedPtr layout = new_layout(u"menu_extras");
        Tree spare = tree(u"extras_spare"), row = tree(u"extras_row_a");
        add_point(row.box.obj, 0, 0);
        add_point(row.box.obj, 10, 10);
        ref<LayoutItem>(ref<LayoutPoints>(row.box.obj + 4).begin).shiftY = 4.0f;
        append(layout, spare.box);
        append(layout, row.box);
        f_000d0678(m.s(), gaddr(&layout), 0, 0, sp());
        const auto& items = ref<LayoutPoints>(row.box.obj + 4);
        c.that(ref<UiElement>(spare.box.obj).visible == 0, "the spare element is hidden");
        c.that(
            ref<LayoutItem>(items.begin).shiftY == 20.0f && ref<LayoutItem>(items.begin + 24).shiftY == 20.0f,
            "every point moved from the first one's shift");
        ref<s32>(m.s() + Phase) = 2;
        f_000d0678(m.s(), gaddr(&layout), 0, 0, sp());
        c.that(ref<LayoutItem>(items.begin).shiftY == 20.0f, "the second display leaves them");
        std::fputs(c.failed.c_str(), stdout);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

// ---- scene and clip events ----

TEST_F(FrontEndEvents, LiteralSearchAndTheLastNumber) {
    struct Find {
        std::u16string text, literal;
        s32 at;
    } finds[] = {{u"fov:30", u"fov", 0},
                 {u"x fov", u"fov", 2},
                 {u"fo", u"fov", -1},
                 {u"", u"a", -1},
                 {u"abc", u"", 0}};
    for (const Find& f : finds) {
        WString t = text(f.text);
        EXPECT_EQ(s32(lo32(f_000c7990(gaddr(&t), gaddr(f.literal.c_str()), u32(f.literal.size()), 0, sp()))),
                  f.at);
        free_text(t);
    }
    struct Number {
        std::u16string text;
        double value;
    } numbers[] = {
        {u"fov:30", 30},
        {u"fov:30:45.5", 45.5},
        {u"12.5", 12.5},
        {u"fov:", 0},
        {u"fov:7 8", 7},
        {u"fov:-2e1", -20},
        {u"fov:9\u00e9", 9},
        {u"fov:" + std::u16string(70, u'1'), std::strtod(std::string(63, '1').c_str(), nullptr)},
    };
    for (const Number& n : numbers) {
        WString t = text(n.text);
        EXPECT_DOUBLE_EQ(asd(f_000c8b6c(gaddr(&t), 0, 0, 0, sp())), n.value)
            << std::string(n.text.begin(), n.text.end());
        free_text(t);
    }
}

TEST_F(FrontEndEvents, ClipEventsRaiseTheOverlayWithTheirWeight) {
    struct Case {
        int stage;  // 0 begins, 1 in progress, 2 ends
        std::u16string text;
        float weight;
        bool on;
        float alpha;
    } cases[] = {
        {0, u"fade_in", 0, true, 0.0f},  {1, u"fade_in", 0.25f, true, 0.25f},  {2, u"fade_in", 0, true, 1.0f},
        {0, u"fade_out", 0, true, 1.0f}, {1, u"fade_out", 0.25f, true, 0.75f}, {2, u"fade_out", 0, false, 0},
        {0, u"x fade_in", 0, false, 0},  // a keyword only in the middle
        {1, u"other", 0.5f, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<u32> state(Size / 4, 0);
        const u32 s = gaddr(state.data());
        WString t = text(c.text);
        // Through the listener interface, as the animation player calls it.
        const u32 listener = s + Listener;
        if (c.stage == 0) f_000c906c(listener, gaddr(&t), 0, 0, sp());
        if (c.stage == 1) f_000c92f0(listener, gaddr(&t), 0, fbits(c.weight), sp());
        if (c.stage == 2) f_000c8f70(listener, gaddr(&t), 0, 0, sp());
        SCOPED_TRACE(testing::Message() << c.stage << " " << std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(ref<u8>(s + OverlayOn), c.on ? 1 : 0);
        if (c.on) EXPECT_FLOAT_EQ(ref<float>(s + OverlayAlpha), c.alpha);
        EXPECT_EQ(ref<u32>(s + OverlayColour), 0u);
        free_text(t);
    }
}

TEST_F(FrontEndEvents, SceneUpdateClearsTheOverlayAndEndsTheClip) {
    const auto r = childstop::run([] {
        Menu m;
        ref<u8>(m.s() + OverlayOn) = 1;
        ref<s32>(m.s() + SceneTime) = 100;
        ref<s32>(m.s() + Page) = 15;
        f_000d269c(m.s(), 16, 0, 0, sp());
        std::printf("%u %d %u\n", u32(ref<u8>(m.s() + OverlayOn)), ref<s32>(m.s() + SceneTime),
                    u32(ref<u8>(m.s() + StartGame)));
        std::fflush(stdout);
        std::_Exit(0);
    });
    // Without a playing clip the page's continuation does not run.
    EXPECT_EQ(r.out, "0 116 0\n") << r.err;
}

// Without the scene's animation (no player), or with an animation that lacks the page's clip (a
// player playing a clip it does not know), the clip runs out on the page's first update: the
// page's continuation runs once (page 15 starts the game) and the player stops.
TEST_F(FrontEndEvents, SceneUpdateRunsOutAPageClipTheAnimationLacks) {
    constexpr u32 PLAYING = 2, LOOPING = 8;
    struct Case {
        bool animated;
        u32 flags;
        s32 page_ms;  // the page's time, this update's 16 ms counted
        u32 start, flags_after;
    } cases[] = {
        {false, 0, 16, 1, 0},
        {false, 0, 48, 0, 0},  // a later update: the continuation ran at the first
        {true, PLAYING, 16, 1, 0},
        {true, PLAYING | LOOPING, 16, 1, LOOPING},
        {true, PLAYING, 48, 0, PLAYING},
    };
    for (const Case& c : cases) {
        const auto r = childstop::run([&] {
            Menu m;
            Player p(c.flags);
            if (c.animated) ref<u32>(m.s() + ScenePlayer) = p.addr();
            ref<s32>(m.s() + Page) = 15;
            ref<s32>(m.s() + PageTime) = c.page_ms;
            f_000d269c(m.s(), 16, 0, 0, sp());
            std::printf("%u %u\n", u32(ref<u8>(m.s() + StartGame)), p.words[11]);
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.out, std::to_string(c.start) + " " + std::to_string(c.flags_after) + "\n")
            << c.animated << " " << c.flags << " " << c.page_ms << "\n"
            << r.err;
    }
}

// ---- banner, lists and small operations ----

// A menu whose screen shows a layout of a name.
struct LayoutMenu : Menu {
    SharedPtr layout;
    explicit LayoutMenu(const std::u16string& name) {
        layout = new_layout(name);
        ref<SharedPtr>(s() + FrontEnd::Screen + 116) = layout;
    }
    s32& phase() { return ref<s32>(s() + BannerPhase); }
    s32& time() { return ref<s32>(s() + BannerTime); }
    bool sliding() { return ref<u32>(s() + BannerCounter + 8) & 1; }
};

TEST_F(FrontEndEvents, BannerPhasesSlideOnlyOnTheMainLayout) {
    struct Case {
        std::u16string layout;
        s32 from, to, after;
        bool slides;
    } cases[] = {
        {kMainMenuLayout, 1, 2, 2, true},  {kMainMenuLayout, 2, 3, 3, true},
        {kMainMenuLayout, 1, 3, 1, false}, {kMainMenuLayout, 2, 0, 0, false},
        {u"menu_options", 1, 2, 2, false},
    };
    for (const Case& c : cases) {
        LayoutMenu m(c.layout);
        m.phase() = c.from;
        m.time() = 77;
        f_000c879c(m.s(), u32(c.to), 0, 0, sp());
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        EXPECT_EQ(m.phase(), c.after);
        EXPECT_EQ(m.time(), 0);
        EXPECT_EQ(m.sliding(), c.slides);
        release(m.layout);
    }
}

TEST_F(FrontEndEvents, BannerWaitsShowsAndLeavesOnItsClock) {
    struct Case {
        std::u16string layout;
        s32 phase, time;
        bool sliding;
        s32 after;
    } cases[] = {
        {kMainMenuLayout, 1, 4983, false, 1}, {kMainMenuLayout, 1, 4984, false, 2},
        {kMainMenuLayout, 2, 9984, true, 3},  {kMainMenuLayout, 3, 100, true, 3},
        {kMainMenuLayout, 3, 100, false, 0},  {u"menu_options", 1, 9000, false, 1},  // another page: held
    };
    for (const Case& c : cases) {
        LayoutMenu m(c.layout);
        m.phase() = c.phase;
        m.time() = c.time;
        if (c.sliding) f_00054a18(m.s() + BannerCounter, 550, 2, 0, sp());
        f_000c87cc(m.s(), 16, 0, 0, sp());
        EXPECT_EQ(m.phase(), c.after) << c.phase << " " << c.time;
        release(m.layout);
    }
}

// A new featured list places the banner by the display's size: it starts one banner element's
// width left of it and stands on the element's bottom edge.
TEST_F(FrontEndEvents, ANewBannerIsPlacedForTheDisplaysSize) {
    const auto r = childstop::run([] {
        FakeApp app(480, 320);
        LayoutMenu m(kMainMenuLayout);
        Tree banner = tree(u"featured_banner");
        add_point(banner.box.obj, 0, 0, 0, 0);
        add_point(banner.box.obj, 0, 0, 1, 1);
        append(m.layout, banner.box);
        std::vector<FeaturedItem> items(1);
        items[0].word48 = 100;
        items[0].word52 = 40;
        auto& v = ref<ObjectVector>(m.s() + Featured);
        v.begin = gaddr(items.data());
        v.end = v.cap_end = v.begin + sizeof(FeaturedItem);
        ref<u8>(m.s() + FeaturedHasItems) = 1;
        ref<u8>(m.s() + FeaturedChanged) = 1;
        f_000c87cc(m.s(), 16, 0, 0, sp());
        const float* b = &ref<float>(m.s() + BannerRect);
        std::printf("%d %d %g %g %g %g %d\n", ref<s32>(m.s() + Word740), ref<s32>(m.s() + Word744), b[0],
                    b[1], b[2], b[3], ref<s32>(m.s() + BannerPhase));
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "-480 0 -480 280 100 40 1\n") << r.err;
}

TEST_F(FrontEndEvents, StringsDifferAndHeldReferencesEmpty) {
    struct Case {
        std::u16string a, b;
        u32 differ;
    } cases[] = {{u"", u"", 0}, {u"ab", u"ab", 0}, {u"ab", u"ac", 1}, {u"a", u"ab", 1}, {u"", u"a", 1}};
    for (const Case& c : cases) {
        WString a = text(c.a), b = text(c.b);
        EXPECT_EQ(lo32(f_000c8500(gaddr(&a), gaddr(&b), 0, 0, sp())), c.differ);
        free_text(a);
        free_text(b);
    }
    SharedPtr held = make(Kind::Text);
    SharedPtr other = held;
    shared_copy(other, held);
    const u32 block = held.ctrl;
    f_000c842c(gaddr(&held), 0, 0, 0, sp());
    EXPECT_EQ(held.obj, 0u);
    EXPECT_NE(held.ctrl, block);
    EXPECT_EQ(uses(other), 1) << "the old reference is released";
    const u32 empty_block = held.ctrl;
    f_000c842c(gaddr(&held), 0, 0, 0, sp());
    EXPECT_EQ(held.ctrl, empty_block) << "an empty reference stays as it is";
    release(held);
    release(other);
}

TEST_F(FrontEndEvents, ItemRecordsCopyIntoRawStorageAndDestroy) {
    TickerItem src[2] = {};
    for (int i = 0; i < 2; ++i) {
        src[i].id = 10 + i;
        src[i].a = text(u"a");
        src[i].link = text(u"");
        src[i].text = text(i ? u"two" : u"one");
        src[i].d = text(u"d");
    }
    alignas(8) TickerItem dst[2];
    const u32 end = lo32(f_000c8144(gaddr(src), gaddr(src + 2), gaddr(dst), 0, sp()));
    EXPECT_EQ(end, gaddr(dst + 2));
    EXPECT_EQ(dst[1].id, 11);
    EXPECT_EQ(str(dst[1].text), u"two");
    EXPECT_NE(dst[1].text.begin, src[1].text.begin);
    f_000c7a9c(0, gaddr(dst), gaddr(dst + 2), 0, sp());
    f_000c7a9c(0, gaddr(src), gaddr(src + 2), 0, sp());

    ktest::FakeObject image("image");
    FeaturedItem f{};
    f.image = image.addr();
    f.a = text(u"x");
    f.link = text(u"y");
    f.e = text(u"z");
    alignas(8) FeaturedItem copy;
    f_000c7ecc(gaddr(&f), gaddr(&f + 1), gaddr(&copy), 0, sp());
    EXPECT_EQ(copy.image, image.addr());
    EXPECT_EQ(ktest::calls_of(image.addr(), 3).size(), 1u) << "the copy holds its own reference";
    EXPECT_EQ(str(copy.e), u"z");
}

TEST_F(FrontEndEvents, AccountRequestOnlyFromTheLeavingPage) {
    for (s32 page : {31, 7}) {
        const auto r = childstop::run([&] {
            Menu m;
            ref<s32>(m.s() + Page) = page;
            f_000c853c(m.s(), 0, 0, 0, sp());
            std::puts("returned");
            std::fflush(stdout);
            std::_Exit(0);
        });
        if (page == 31)
            EXPECT_TRUE(reported(r)) << r.err;
        else
            EXPECT_EQ(r.out, "returned\n") << r.err;
    }
}

TEST_F(FrontEndEvents, AccountCompletionMarksTheState) {
    // The completion the request carries: the state's flag that returns the menu to the main page.
    std::vector<u32> state(Size / 4, 0);
    const u32 s = gaddr(state.data());
    u32 storage[3] = {g_front_end_account_member[0], 0, s};
    call_ind(ref<u32>(gaddr(vt_FrontEndAccountDone) + 4), gaddr(storage), 0, 0, 0, sp());
    EXPECT_EQ(ref<u8>(s + CallbackFlag), 1);
}

}  // namespace
