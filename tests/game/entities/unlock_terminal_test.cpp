// The unlock terminal on the fixture world: its class test and construction from the factory,
// the dialog page a tap opens by the player's count of the spent kind, the confirm that spends one
// item, saves the spent state and turns the markers off (and that spends nothing when the count
// ran out since the offer), the close names, and the load of a spent terminal.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_layout.h"
#include "game/shell/app_types.h"
#include "game/ui_controllers/screen_layout.h"
#include "hotspot_fixture.h"

using namespace enttest;

namespace {

constexpr u32 kSize = 648;

// Takes the application's play state away for a test (its in-game controller is beyond these
// tests): the terminal then sizes and captures nothing.
// The application is made first, before any world: making it installs the physics library's
// memory routines, which must not change under bodies that already exist.
struct NoPlayState {
    u32 app = make_app();
    static u32 make_app() {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        return lo32(f_00207ee8(0, 0, 0, 0, sp()));
    }
    u32& play() { return ref<GameApplication>(app).playState.ptr.obj; }
    u32 saved = app ? play() : 0;
    NoPlayState() {
        if (app) play() = 0;
    }
    ~NoPlayState() {
        if (app) play() = saved;
    }
};

// A player with an inventory whose count of the spent kind the test sets.
struct Owner {
    alignas(8) u8 player[sizeof(Player)] = {};
    alignas(8) u8 inventory[64] = {};
    s32& count() { return ref<s32>(gaddr(inventory) + 20); }
    Owner(TestWorld& w, s32 n) {
        ref<Player>(gaddr(player)).inventory.ptr.obj = gaddr(inventory);
        count() = n;
        w.game().target.ptr.obj = gaddr(player);
    }
};

// A terminal built by its own constructor (its dialog a real screen controller with an empty
// handler chain); the terminal's operations are called directly.
class Terminal {
public:
    Terminal(TestWorld& w, const char16_t* name) {
        e_ = gaddr(std::calloc(1, kSize));
        f_00131708(e_, w.addr(), 22, 0, sp());
        table_ = hottest::test_table(e_);
        cu::wstr_literal(ref<Entity>(e_).name, name, sp());
    }
    ~Terminal() {
        f_001316c0(e_, 0, 0, 0, sp());
        std::free(ptr<void>(e_));
    }
    u32 addr() const { return e_; }
    s32 page() { return ref<ScreenController>(e_ + 484).kind; }
    u8 markers() { return ref<HotspotEntity>(e_).markersEnabled; }
    void tap() { f_00131b94(e_, 0, 0, 0, sp()); }
    // The page a tap opens, without its screen.
    void open(s32 page) { ref<ScreenController>(e_ + 484).kind = page; }
    bool event(const char16_t* name) {
        struct {
            u32 vtable;
            s32 kind;
            WString name;
        } ev{0, 1009, {}};
        cu::wstr_literal(ev.name, name, sp());
        const bool handled = lo32(f_00131fa8(e_, gaddr(&ev), 0, 0, sp())) & 0xFF;
        cu::wstr_free(ev.name, sp());
        return handled;
    }

private:
    u32 e_ = 0;
    std::unique_ptr<u32[]> table_;
};

TEST(UnlockTerminal, ClassTestAndFactory) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } rows[] = {{882019, 1}, {882011, 1}, {882000, 1}, {882009, 0}, {882020, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_00131640(0, row.id, 0, 0, sp())), row.answer) << row.id;
    TestWorld w;
    const u32 e = lo32(f_00179264(w.addr(), 22, 0, 0, sp()));
    ASSERT_NE(e, 0u);
    EXPECT_EQ(ref<Entity>(e).typeId, 22u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, 882019, 0, 0, sp())) & 0xFF, 1u);
    // The dialog starts closed and unowned.
    EXPECT_EQ(ref<ScreenController>(e + 484).kind, 0);
    EXPECT_EQ(ref<ScreenController>(e + 484).owner, 0u);
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
}

// The tap gives the dialog to the terminal and opens the offer page with an item to spend, the
// refusal page without; nothing is spent.
TEST(UnlockTerminal, TapOpensTheDialogAndSpendsNothing) {
    for (s32 count : {0, 1}) {
        const auto r = cvtest::run_in_child([count] {
            new NoPlayState;
            TestWorld& w = *new TestWorld;
            Owner& owner = *new Owner(w, count);
            Terminal& t = *new Terminal(w, u"terminal_a");
            t.tap();
            std::printf("owner=%d count=%d page=%d\n",
                        ref<ScreenController>(t.addr() + 484).owner == t.addr(), owner.count(), t.page());
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "owner=1 count=" + std::to_string(count) + " page=" + (count ? "2" : "1") + "\n");
    }
}

// Confirming the offer spends one item, saves the spent state and turns the markers off; a
// terminal of that name loads spent. A confirm after the count ran out spends nothing; the close
// names close the dialog; a confirm on the refusal page is not a spend.
TEST(UnlockTerminal, ConfirmSpendsOneItemAndIsSaved) {
    NoPlayState no_play_state;
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    {
        Owner owner(w, 2);
        Terminal t(w, u"terminal_b");
        t.open(2);
        EXPECT_TRUE(t.event(u"terminal_confirm"));
        EXPECT_EQ(owner.count(), 1);
        EXPECT_EQ(t.page(), 0);
        EXPECT_EQ(t.markers(), 0);
        const DocCursor record = slot.record(u"terminal_b");
        ASSERT_TRUE(ps::valid(record));
        EXPECT_TRUE(ps::read_bool(record, u"spent", false, sp()));

        Terminal again(w, u"terminal_b");
        EXPECT_EQ(again.markers(), 1);
        f_001319e8(again.addr(), 0, 0, 0, sp());
        EXPECT_EQ(again.markers(), 0);
    }
    {
        Owner owner(w, 1);
        Terminal t(w, u"terminal_c");
        t.open(2);
        owner.count() = 0;  // spent elsewhere while the offer was shown
        EXPECT_TRUE(t.event(u"terminal_confirm"));
        EXPECT_EQ(owner.count(), 0);
        EXPECT_EQ(t.markers(), 1);
        EXPECT_EQ(t.page(), 0);
        EXPECT_FALSE(ps::valid(slot.record(u"terminal_c")) &&
                     ps::read_bool(slot.record(u"terminal_c"), u"spent", false, sp()));
    }
    for (const char16_t* close : {u"terminal_close", u"terminal_cancel"}) {
        Owner owner(w, 1);
        Terminal t(w, u"terminal_d");
        t.open(2);
        EXPECT_TRUE(t.event(close));
        EXPECT_EQ(t.page(), 0);
        EXPECT_EQ(owner.count(), 1);
    }
    // A confirm on the refusal page spends nothing and goes to the open dialog, whose handler
    // chain is empty here and takes nothing; with the dialog closed an unknown event is not
    // handled.
    {
        Owner refused(w, 0);
        Terminal open(w, u"terminal_e");
        open.open(1);
        EXPECT_FALSE(open.event(u"terminal_confirm"));
        EXPECT_EQ(refused.count(), 0);
        EXPECT_EQ(open.markers(), 1);
        EXPECT_EQ(open.page(), 1);
    }
    {
        Owner owner(w, 1);
        Terminal t(w, u"terminal_e");
        EXPECT_FALSE(t.event(u"something_else"));
    }
    // Without a saved record the load changes nothing.
    Terminal fresh(w, u"terminal_unsaved");
    f_001319e8(fresh.addr(), 0, 0, 0, sp());
    EXPECT_EQ(fresh.markers(), 1);
    w.game().target.ptr.obj = 0;
    w.game().saveSlot.ptr.obj = 0;
}

}  // namespace
