// The upgrade station's visit: (state, condition) -> next state with the entry actions that show,
// the use request, and the named events of its pages.
#include <cstdio>
#include <filesystem>

#include "../widget_test_util.h"
#include "game/camera/view/camera_layout.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/ui_widgets/stations/upgrade_station_data.h"
#include "station_fixture.h"
#include "test_support.h"
#include "tools/unlock_definitions_writer.h"

using namespace stationtest;
namespace us = upgrade_station;

namespace {

std::vector<std::u16string>& clips() {
    static std::vector<std::u16string> v;
    return v;
}
uint64_t record_clip(u32 s, u32 clip, u32, u32, u32) {
    clips().push_back(std::u16string(ptr<char16_t>(clip)));
    return ret(s);
}
uint64_t nothing(u32 s, u32, u32, u32, u32) { return ret(s); }

struct StateRig {
    Rig rig;
    // A model whose animation player says whether a clip plays.
    u32 animation_player[16] = {};
    u32 model[8] = {};
    StateRig() {
        wtest::environment();
        rig.table[EntitySlot::PlayClip] = ktest::stub_of("station_test_clip", record_clip);
        rig.table[EntitySlot::StationOperation] = ktest::stub_of("station_test_nothing", nothing);
        f_00126348(rig.station, 0, 0, 0, sp());
        model[6] = gaddr(animation_player);
        ref<Entity>(rig.station).model.ptr.obj = gaddr(model);
        clips().clear();
    }
    void playing(bool on) { animation_player[11] = on ? 2 : 0; }
    s32 state() { return rig.s().state; }
    void set(s32 st) { f_0008fe58(rig.station, u32(st), 0, 0, sp()); }
    void put(s32 st, u32 timer = 0) {
        rig.s().state = st;
        rig.s().timer = timer;
    }
    void update(u32 dt) { f_0009083c(rig.station, dt, 0, 0, sp()); }
    // The player in front of the station facing it (in reach) or far away.
    void player_near(bool near) {
        const GuestTransform here = enttest::at(0, 0, 0);
        body_set_transform(ref<Entity>(rig.station).body.ptr.obj, gaddr(&here));
        const GuestTransform t = enttest::rotated(0, 1, 0, 3.14159265f, 0, 0, near ? 1.0f : 50.0f);
        body_set_transform(ref<Entity>(rig.player).body.ptr.obj, gaddr(&t));
    }
    bool named(const char16_t* name) {
        struct {
            u32 vtable;
            s32 code;
            WString name;
            u32 word;
        } e{0, UiEventKind::Named, uitest::text(name), 0};
        const bool handled = lo32(f_00083868(rig.station, gaddr(&e), 0, 0, sp())) & 0xFF;
        uitest::free_text(e.name);
        return handled;
    }
};

}  // namespace

TEST(UpgradeStationStates, TheVisitMovesOnByTheUpdatesTests) {
    StateRig r;
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 3580) = 2.0f;
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 3584) = 0.5f;
    r.set(0);
    EXPECT_EQ(clips(), std::vector<std::u16string>{us::kClipClosed});
    r.player_near(false);
    r.update(16);
    EXPECT_EQ(r.state(), 0) << "nobody near";
    r.player_near(true);
    r.update(16);
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(clips().back(), us::kClipOpen);
    r.playing(true);
    r.update(16);
    EXPECT_EQ(r.state(), 1) << "the open clip still plays";
    r.playing(false);
    r.update(16);
    EXPECT_EQ(r.state(), 2);
    EXPECT_EQ(clips().back(), us::kClipOpenIdle);
    r.player_near(false);
    r.update(16);
    EXPECT_EQ(r.state(), 10);
    EXPECT_EQ(clips().back(), us::kClipClose);
    r.playing(true);
    r.update(16);
    EXPECT_EQ(r.state(), 10);
    r.playing(false);
    r.update(16);
    EXPECT_EQ(r.state(), 0);

    // The pause after the pages are built, and the one after leaving: more than 300 ms. (The
    // player of these tests is a plain entity: it leaves the world before it would be handed
    // player states.)
    r.rig.world.game().target.ptr.obj = 0;
    struct Case {
        s32 state;
        u32 timer, dt;
        s32 next;
    } pauses[] = {{4, 290, 10, 4}, {4, 300, 1, 5}, {9, 300, 0, 9}, {9, 200, 101, 2}};
    for (const Case& c : pauses) {
        r.put(c.state, c.timer);
        r.update(c.dt);
        EXPECT_EQ(r.state(), c.next) << c.state << " " << c.timer << " " << c.dt;
    }
    // A state above 10 is kept with no entry action and no moves.
    r.set(12);
    r.update(1000);
    EXPECT_EQ(r.state(), 12);
}

TEST(UpgradeStationStates, EnteringAndLeavingBlendTheCameraOverTheTuningTime) {
    // The blend time is a whole number of milliseconds in the tuning record.
    StateRig r;
    r.rig.world.game().target.ptr.obj = 0;
    const u32 camera =
        gallocator_aligned(lo32(f_0036fd50(0, 0, 0, 0, sp())), sizeof(GameCamera), 0, 0, 4, 0, sp());
    f_0003e544(camera, r.rig.world.addr(), 0, 0, sp());
    SharedSlot& held = r.rig.world.game().gameCamera;
    const SharedSlot saved = held;
    held.ptr = {camera, 0};
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    const s32 before = ref<s32>(tuning + 3604);
    ref<s32>(tuning + 3604) = 1500;
    const struct { s32 state, mode; } cases[] = {{3, 11}, {9, 2}};
    for (const auto& c : cases) {
        r.set(c.state);
        EXPECT_EQ(ref<GameCamera>(camera).mode, c.mode) << c.state;
        EXPECT_EQ(ref<GameCamera>(camera).duration, 1500) << c.state;
    }
    ref<s32>(tuning + 3604) = before;
    held = saved;
    f_0003db94(camera, 0, 0, 0, sp());
}

TEST(UpgradeStationStates, UseRequestsAreTakenOnlyWhileOpeningOrOpen) {
    StateRig r;
    r.rig.world.game().target.ptr.obj = 0;  // a plain entity takes no player states
    for (s32 st : {0, 3, 4, 6, 7, 9, 10}) {
        r.put(st, 5);
        EXPECT_EQ(lo32(f_00090b8c(r.rig.station, 0, 0, 0, sp())), 0u) << st;
        EXPECT_EQ(r.state(), st);
        EXPECT_EQ(r.rig.s().timer, 5u);
    }
    r.put(2);
    r.rig.s().committed = 1;
    EXPECT_EQ(lo32(f_00090b8c(r.rig.station, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(r.state(), 3);
    EXPECT_EQ(r.rig.s().committed, 0);
}

TEST(UpgradeStationStates, NamedEventsOfThePages) {
    StateRig r;
    // Page A: leave with and without a dialog, next.
    r.put(6);
    r.rig.s().screen.kind = 1;
    EXPECT_FALSE(r.named(us::kEventLeave)) << "a dialog is up: passed on";
    EXPECT_EQ(r.state(), 6);
    r.rig.s().screen.kind = 0;
    EXPECT_FALSE(r.named(u"something_else"));
    EXPECT_FALSE(r.named(us::kEventBack)) << "page B's event on page A";
    EXPECT_TRUE(r.named(us::kEventNext));
    EXPECT_EQ(r.state(), 7);
    // Page B: confirming needs a pending upgrade.
    EXPECT_FALSE(r.named(us::kEventConfirm));
    EXPECT_EQ(r.rig.s().screen.kind, 0);
    // The dialog's answers are the buttons of the screen controller's overlays: the question's
    // yes and no, the notice's ok. No closes any dialog, ok only a message.
    const struct {
        const char16_t* button;
        s32 kind;
        bool handled;
    } answers[] = {
        {overlay::kNoButton, 0, false}, {overlay::kNoButton, 1, true},   {overlay::kNoButton, 2, true},
        {overlay::kNoButton, 3, true},  {overlay::kOkButton, 1, true},   {overlay::kOkButton, 2, false},
        {overlay::kOkButton, 0, false}, {overlay::kYesButton, 1, false}, {overlay::kYesButton, 0, false}};
    for (const auto& a : answers) {
        r.rig.s().screen.kind = a.kind;
        EXPECT_EQ(r.named(a.button), a.handled) << std::u16string(a.button).size() << " " << a.kind;
        EXPECT_EQ(r.state(), 7);
    }
    r.rig.s().screen.kind = 0;
    for (s32 st : {0, 2, 5, 8}) {
        r.put(st);
        EXPECT_FALSE(r.named(us::kEventNext)) << st;
        EXPECT_EQ(r.state(), st);
    }
}

TEST(UpgradeStationStates, YesCommitsThePendingUpgrades) {
    const cvtest::RunResult res = cvtest::run_in_child([] {
        static StateRig* r = new StateRig;
        r->rig.with_save();
        r->rig.s().kind = 5;
        r->rig.points() = 2;
        f_0008eebc(r->rig.station, r->rig.text(u"p_energy_1"), 0, 0, sp());
        r->put(7);
        r->rig.s().screen.kind = 2;
        const bool handled = r->named(overlay::kYesButton);
        std::fprintf(stderr, "handled %d state %d committed %d points %d saved %zu\n", handled ? 1 : 0,
                     r->state(), r->rig.s().committed, r->rig.points(), r->rig.saved(5).size());
        r->set(9);  // leaving after a purchase stores the game when a game runs
    });
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_NE(res.err.find("handled 1 state 7 committed 1 points 1 saved 1"), std::string::npos) << res.err;
}

TEST(UpgradeStationStates, BuildingThePagesLeavesPageACurrent) {
    const cvtest::RunResult res = cvtest::run_in_child([] {
        static StateRig* r = new StateRig;
        f_0008ef60(r->rig.station, 1, 0, 0, sp());
        std::fprintf(stderr, "page a current %d\n",
                     r->rig.s().currentPage == r->rig.station + offsetof(UpgradeStation, pageA) ? 1 : 0);
    });
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_NE(res.err.find("page a current 1"), std::string::npos) << res.err;
}

namespace {

// The names the slot of a name holds for a station kind, read from its progress file by a fresh
// slot; empty when the file does not read.
std::vector<std::u16string> names_read_back(Rig& r, u32 slot, u32 kind) {
    std::vector<std::u16string> got;
    DocValueRef group{};
    f_001adba4(gaddr(&group), slot, kind, 0, sp());
    for (u32 i = 0; i < lo32(f_00335950(gaddr(&group), 0, 0, 0, sp())); i++) {
        WString t{};
        f_00094614(gaddr(&t), gaddr(&group), gaddr(&i), r.text(u"?"), sp());
        got.push_back(str(t));
        f_00048dc4(gaddr(&t), 0, 0, 0, sp());
    }
    return got;
}

}  // namespace

// A visit that completes the player's upgrades: three committed on the last page, the station
// left; leaving stores the game. A fresh slot of the same name reads the three names and the
// points left from the progress file, and the unlock table, emptied and given its definitions
// again, reads the completion unlock back from the progress the unlock saved.
TEST(UpgradeStationStates, ThreeUpgradesCommittedAndLeftReadBackNamesPointsAndTheUnlock) {
    cvtest::TempDir save, data;
    const cvtest::RunResult res = cvtest::run_in_child([&] {
        std::string failures;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) failures += "fault: " + what + "\n";
        };
        const std::vector<std::u16string> names = {u"damage_1", u"rate_1", u"clip_1"};
        static StateRig* r = new StateRig;
        if (!r->rig.mount(save.path(), u"root") || !r->rig.mount(data.path(), u"data")) _exit(2);
        // The unlock definitions of the stand-in data: the completion unlock among others.
        const std::string completion = unlockdefs::narrow(us::kCompletionUnlock);
        {
            std::FILE* f = std::fopen((data.path() + "/unlocks.doc").c_str(), "wb");
            const auto doc = unlockdefs::document({{"first_kill", 0, {}, {}}, {completion, 0, {}, {}}});
            std::fwrite(doc.data(), 1, doc.size(), f);
            std::fclose(f);
        }
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        const u32 table = store + offsetof(ProfileStore, unlocks);
        ref<ProfileStore>(store).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
        const u32 defs = r->rig.text(profilekeys::kUnlockDefinitionsPath);
        f_00203080(table, defs, 0, 0, sp());
        auto unlocked = [&] {
            const u32 at = lo32(f_00202e74(table + offsetof(UnlockTable, entries),
                                           r->rig.text(us::kCompletionUnlock), 0, 0, sp()));
            const u32 entry = at ? ref<SharedPtr>(at).obj : 0;
            return entry ? int(ref<UnlockEntry>(entry).unlocked) : -1;
        };
        check(unlocked() == 0, "the completion unlock is defined and locked");

        r->rig.with_save();
        const u32 slot = r->rig.world.game().saveSlot.ptr.obj;
        f_001b4870(slot, r->rig.text(u"docks"), 1, 0, sp());  // a game started on the slot
        std::vector<u8> play(PLAY_STATE_SIZE, 0);
        ref<u32>(gaddr(play.data()) + PLAY_STATE_WORLD) = r->rig.world.addr();
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
        ref<SharedPtr>(app + offsetof(GameApplication, playState)).obj = gaddr(play.data());
        // A player one step from complete: every weapon complete, the levels at their ends.
        static FakeWeapon weapons[5];
        for (u32 k = 0; k < 5; k++) {
            weapons[k].complete = true;
            r->rig.arm(k, weapons[k]);
        }
        r->rig.p().healthUpgradeLevel = 4;
        r->rig.p().secondUpgradeLevel = 2;
        r->rig.points() = 5;
        r->rig.s().kind = 0;
        for (const auto& n : names) f_0008eebc(r->rig.station, r->rig.text(n), 0, 0, sp());
        // Page B with the confirmation asked: yes commits.
        r->put(7);
        r->rig.s().screen.kind = 2;
        check(r->named(us::kEventYes), "yes is taken");
        check(r->rig.s().committed == 1 && r->rig.points() == 2, "three points spent");
        check(unlocked() == 1, "the completed player unlocks the completion entry");
        // The weapon doubles have no record of their own to save: the player puts them away.
        for (u32 k = 0; k < 5; k++) r->rig.p().slots[k] = 0;
        // Back to page A and leave: the pages go out, then the station is left.
        r->rig.s().screen.kind = 0;
        check(r->named(us::kEventBack) && r->state() == 6, "back to page A");
        check(r->named(us::kEventLeave), "leave is taken");
        const size_t before = std::distance(std::filesystem::directory_iterator(save.path()),
                                            std::filesystem::directory_iterator{});
        r->set(9);
        const size_t after = std::distance(std::filesystem::directory_iterator(save.path()),
                                           std::filesystem::directory_iterator{});
        check(after > before, "leaving after a purchase wrote the slot's progress file");
        ref<SharedPtr>(app + offsetof(GameApplication, playState)).obj = 0;

        // Read back: a fresh slot of the same name, its player record's inventory, and the unlock
        // table emptied and given its definitions and the saved progress.
        const u32 back = ps::alloc_object(sizeof(SaveSlot), sp());
        f_001b52e0(back, r->rig.text(u"stations"), 0, 0, sp());
        check(lo32(f_001b41fc(back, 0, 0, 0, sp())) == 1, "the progress file reads");
        check(names_read_back(r->rig, back, 0) == names, "the three names in order");
        for (u32 kind = 1; kind < 6; kind++)
            check(names_read_back(r->rig, back, kind).empty(), "no other kind");
        const DocCursor inventory = ps::child(ref<SaveSlot>(back).playerNode, u"inventory", sp());
        alignas(8) u8 fresh[64] = {};
        f_0009ac7c(gaddr(fresh), 0, 0, 0, sp());
        f_0009c9d8(gaddr(fresh), gaddr(&inventory), 0, 0, sp());
        check(ref<s32>(gaddr(fresh) + INVENTORY_POINTS) == 2, "the points left read back");
        const u32 at = lo32(f_00202e74(table + offsetof(UnlockTable, entries),
                                       r->rig.text(us::kCompletionUnlock), 0, 0, sp()));
        if (at) ref<UnlockEntry>(ref<SharedPtr>(at).obj).unlocked = 0;
        f_00203080(table, defs, 0, 0, sp());
        check(unlocked() == 0, "the fresh table starts locked");
        f_00203bd4(table, r->rig.text(profilekeys::kProgressPath), 0, 0, sp());
        check(unlocked() == 1, "the completion unlock reads back");
        std::printf("%sdone\n", failures.c_str());
        std::fflush(stdout);
        _exit(0);
    });
    EXPECT_EQ(res.status, 0) << res.out << res.err;
    EXPECT_EQ(res.out, "done\n") << res.err;
}
