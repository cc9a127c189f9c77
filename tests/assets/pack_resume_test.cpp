// The stand-in pack's first level reached through the front-end menu, left through the pause
// menu's quit, and taken up again at its checkpoint by a second start on the same save folder;
// and that save folder after its profile or a slot file is damaged, missing or of gigabytes, and
// after direct starts, none of which may cost the checkpoint; and the checkpoint a direct start
// stores, continued from the menu and kept by later direct starts also with a stale profile, and
// left as it is when no copy of it can be made (every name taken, a full disk).
// Each start runs in a child of its own on the front-end device; the test's frame driver plays
// the frames as the headless loop does and taps the menu's buttons where the pack's layouts put
// them, each tap once the page it belongs to is up (the page the menu state shows).
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "front/input.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/items/pickup_item_layout.h"
#include "game/gamedata/inventory_layout.h"
#include "game/player/player_layout.h"
#include "game/render/file_streams.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_frame.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "host.h"
#include "jvm/audio_track.h"
#include "level_play.h"
#include "level_road.h"
#include "run_end.h"
#include "tools/standin_assets.h"
#include "tools/standin_menu.h"
#include "zone_entry.h"

extern u32 vt_NamedEventRecord[];

namespace {

namespace sl = standin_level;
using namespace levelplay;

// The front-end device's display, where the scripted taps land.
constexpr int W = 854, H = 480;
// A menu frame lasts as long as on a device, so that the menu's timed moves pass.
constexpr useconds_t MENU_FRAME_US = 16000;
// Pages of the menu state.
constexpr s32 PAGE_MAIN = 7, PAGE_SLOTS = 8, PAGE_CHOICES = 10, PAGE_NEW_GAME = 15, PAGE_CONTINUE = 17;
// A tap on the pick-up's card.
constexpr u32 TAP_REACTION_SLOT = 93;
constexpr int RELIC = 15;

// The front-end menu state on the state stack, or 0.
u32 front_end() {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    if (!app) return 0;
    const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
    for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
        if (const u32 state = ref<SharedPtr>(a).obj; state && ref<u32>(state) == gaddr(vt_FrontEndMenuState))
            return state;
    return 0;
}
s32 page() {
    const u32 s = front_end();
    return s ? ref<s32>(s + FrontEnd::Page) : -1;
}

// A button of the pack's menu in the display's pixels.
std::string button(const char16_t* layout, const char16_t* name) {
    for (const standin_menu::Page& p : standin_menu::pages())
        for (const standin_menu::Button& b : p.buttons)
            if (p.layout == standin_assets::narrow(layout) && std::u16string(b.name) == name)
                return std::to_string(int(b.ax * W)) + ":" + std::to_string(int(b.ay * H));
    return "0:0";
}

struct Menu {
    Driver& d;
    std::string trail;  // the pages seen, in order, for the failure messages

    void frame() {
        d.device_step();
        usleep(MENU_FRAME_US);
        const s32 p = page();
        const std::string tag = " " + std::to_string(p);
        if (trail.size() < tag.size() || trail.compare(trail.size() - tag.size(), tag.size(), tag) != 0)
            trail += tag;
    }
    // A tap at `at` in the next frame.
    void tap(const std::string& at) {
        setenv("CV_CLICKS", (std::to_string(d.frame + 1) + ":" + at).c_str(), 1);
    }
    // Taps at `at` every `every` frames until `done`; false when it did not come within `limit` frames.
    bool tap_until(const std::string& at, const std::function<bool()>& done, int every = 120,
                   int limit = 3000) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            if (i % every == 0) tap(at);
            frame();
        }
        return done();
    }
    bool wait(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit && !done(); i++) frame();
        return done();
    }
    // Up to the main menu at rest: the splash's waiting panel takes a tap away from the buttons.
    bool to_main() {
        if (!tap_until(
                "200:120", [] { return page() == PAGE_MAIN; }, 200, 4000))
            return false;
        for (int i = 0; i < 120; i++) frame();
        return true;
    }
    // Main menu -> play -> slot 0 -> play: the page the slot leads to (-3 when play stays on the
    // slots page for `play_limit` frames). The row of slot 0 is printed once the page is up.
    s32 open_slot0(int play_limit = 3000) {
        using namespace MenuNames;
        if (!tap_until(button(kMainMenuLayout, kMainPlay), [] { return page() == PAGE_SLOTS; })) return -1;
        for (int i = 0; i < 120; i++) frame();
        std::printf("[row] %s\n", row0().c_str());
        const u32 s = front_end();
        if (!tap_until(button(kSlotsLayout, kSlot0), [&] { return ref<s32>(s + FrontEnd::Slot) == 0; }))
            return -2;
        for (int i = 0; i < 60; i++) frame();
        if (!tap_until(
                button(kSlotsLayout, kSlotPlay), [] { return page() != PAGE_SLOTS; }, 120, play_limit))
            return -3;
        return page();
    }
    // What the row of slot 0 shows on the slots page: its level line, or "(empty)".
    static std::string row0() { return levelroad::slot_row(); }
    // Where the player stood when the level's world first held it: once the level plays, the
    // spawner's creature comes out and its blows move the player.
    bool restored = false;
    At restored_at{};
    // Loading screen and overlays: taps in the middle until the level is played.
    bool into_level(int limit = 20000) {
        levelplay::end_script("CV_CLICKS");
        for (int i = 0; i < limit && !(d.world() && d.mode() == PLAYING); i++) {
            if (i % 100 == 50) tap(std::to_string(W / 2) + ":" + std::to_string(H / 2));
            if (!restored && d.world() && ref<GameWorld>(d.world()).target.ptr.obj) {
                restored = true;
                restored_at = player_position(d.world());
            }
            d.step();
            usleep(2000);
        }
        levelplay::end_script("CV_CLICKS");
        if (!(d.world() && d.mode() == PLAYING)) return false;
        d.steps(200);
        return true;
    }
};

// A named event as a popup's button sends it, given to the in-game controller's input entry.
bool send_named(u32 controller, const char16_t* name) {
    NamedEventRecord e{gaddr(vt_NamedEventRecord), 1009, {}, 0};
    cu::wstr_literal(e.name, name, g_sp0);
    const bool used = (lo32(f_0006ab98(controller, gaddr(&e), 0, 0, g_sp0)) & 0xFF) != 0;
    cu::wstr_free(e.name, g_sp0);
    return used;
}

std::string checkpoint_of(u32 world) {
    const u32 c = ref<GameWorld>(world).currentCheckpoint;
    return c ? narrow(ref<u32>(c + 8) + 40) : std::string("none");
}

Env front_end_env() { return {{"CV_DEVICE", kFrontEndDevice}}; }

using zoneentry::reach_checkpoint;

// The pause menu's quit: the back key (the front end's Escape: key code 4 with the back keys'
// extra value, scripted as CV_KEYS gives it) opens the pause menu over the level; its quit asks
// and the answer yes leaves the level; the play state fades out to the front end.
void quit_to_menu(Menu& m, u32 world) {
    const u32 controller = lo32(f_0017c790(ref<GameWorld>(world).target.ptr.obj, 0, 0, 0, g_sp0));
    const InGameController& k = ref<InGameController>(controller);
    setenv("CV_KEYS", (std::to_string(m.d.frame + 1) + ":4:1").c_str(), 1);
    m.d.steps(30);
    levelplay::end_script("CV_KEYS");
    std::printf("[pause] mode=%d\n", k.mode);
    const bool quit = send_named(controller, u"pause_action_c");
    std::printf("[quit] used=%d mode=%d\n", quit, k.mode);
    m.d.steps(30);
    const bool yes = send_named(controller, overlay::kYesButton);
    std::printf("[yes] used=%d mode=%d\n", yes, k.mode);
    const bool back = m.wait([] { return page() == PAGE_MAIN; }, 3000);
    std::printf("[menu] %d pages%s\n", back, m.trail.c_str());
}

// The program's end as the frame loop ends it: the app is paused, then the sound stops.
void exit_program() {
    host_lifecycle(0);
    cv_java_audio_shutdown(g_sp0);
}

// Where a child's line "[tag] x y z" puts the player.
At at_of(const std::string& out, const std::string& tag) {
    float v[3] = {0, 0, 0};
    read_line(out, tag, v, 3);
    return {v[0], v[1], v[2]};
}

std::string file_text(const std::string& path) { return cvtest::read_text(path); }

// The first start on an empty save folder: play -> slot 0 -> play -> the choices of a new game ->
// start; the level is played from its start, the relic taken and the checkpoint reached (the game
// is stored); the pause menu's quit leads back to the main menu, and the program ends.
void play_to_checkpoint(Driver& d) {
    using namespace MenuNames;
    Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    std::printf("[slot] page %d\n", m.open_slot0());
    for (int i = 0; i < 120; i++) m.frame();
    m.tap(button(kChoicesLayout, kChoice0));
    for (int i = 0; i < 120; i++) m.frame();
    m.tap_until(button(kChoicesLayout, kChoiceStart), [] { return page() != PAGE_CHOICES; });
    std::printf("[start] page %d\n", page());
    if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
    const u32 world = d.world();
    const At a = player_position(world);
    std::printf("[level] %s\n[at start] %.3f %.3f %.3f\n", checkpoint_of(world).c_str(), a.x, a.y, a.z);
    const u32 relic = entity_named(world, sl::PICKUP_NODE);
    if (const u32 card = relic ? ref<PickupItem>(relic).cardMesh : 0) ref<Node>(card).rendering_enabled = 1;
    if (relic) vcall(relic, TAP_REACTION_SLOT, 0, 0, 0, g_sp0);
    std::printf("[taken] %s\n", inventory_of(world).c_str());
    reach_checkpoint(d, world);
    const At c = player_position(world);
    std::printf("[checkpoint] %s\n[stored at] %.3f %.3f %.3f\n", checkpoint_of(world).c_str(), c.x, c.y, c.z);
    quit_to_menu(m, world);
    exit_program();
    std::printf("[ended]\n");
}

// A later start: play -> slot 0 -> play, and the level the slot leads to, where its world first
// held the player.
void continue_slot0(Driver& d) {
    Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    std::printf("[slot] page %d\n", m.open_slot0());
    if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
    const u32 world = d.world();
    const At a = m.restored_at;
    std::printf("[level] %s\n[at] %.3f %.3f %.3f\n[held] %s\n", checkpoint_of(world).c_str(), a.x, a.y, a.z,
                inventory_of(world).c_str());
}

}  // namespace

// The level started from the menu, left and taken up again. The first start (an empty slot 0)
// goes play -> slot 0 -> play -> the choices of a new game -> start, and plays the level from its
// start; it takes the relic, reaches the checkpoint (the game is stored), quits through the pause
// menu back to the main menu, and the program ends. The second start on the same save folder goes
// play -> slot 0 -> play, which now continues the slot: the level is played at the checkpoint
// (the chain's current one is cp1, the player stands in its zone where it stood when the game
// was stored) with the relic still held.
TEST(PackResume, ALevelLeftAtItsCheckpointIsContinuedThereByTheNextStart) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata"), files = data + "/files/";
    const cvtest::RunResult first = play_driven(data, play_to_checkpoint, front_end_env());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("!! "), std::string::npos) << first.err;
    EXPECT_NE(first.out.find("[slot] page " + std::to_string(PAGE_CHOICES) + "\n"), std::string::npos)
        << "an empty slot leads to the choices of a new game\n"
        << first.out;
    EXPECT_NE(first.out.find("[start] page " + std::to_string(PAGE_NEW_GAME) + "\n"), std::string::npos)
        << first.out;
    ASSERT_NE(first.out.find("[level] " + sl::START_CHECKPOINT + "\n"), std::string::npos)
        << "the first start plays from the level's start\n"
        << first.out;
    EXPECT_NE(first.out.find("[taken] " + std::to_string(RELIC) + ":1 "), std::string::npos) << first.out;
    ASSERT_NE(first.out.find("[checkpoint] " + sl::CHECKPOINT + "\n"), std::string::npos) << first.out;
    const At stored = at_of(first.out, "stored at");
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({stored.x, stored.y, stored.z})) << first.out;
    // The pause menu's quit: the pause menu opens over the level, the quit asks, yes leaves.
    EXPECT_NE(first.out.find("[pause] mode=" + std::to_string(ControllerMode::Pause) + "\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("[quit] used=1 mode=" + std::to_string(ControllerMode::ConfirmC) + "\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("[yes] used=1 "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("[menu] 1 "), std::string::npos) << "back at the main menu\n" << first.out;
    EXPECT_NE(first.out.find("[ended]\n"), std::string::npos) << first.out;
    // What the first start leaves: the profile and the slot's two files.
    for (const char* f : {"profile.sav", "slot0.start.sav", "slot0.progress.sav"})
        EXPECT_FALSE(file_text(files + f).empty()) << f;

    const cvtest::RunResult second = play_driven(data, continue_slot0, front_end_env());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("!! "), std::string::npos) << second.err;
    EXPECT_NE(second.out.find("[slot] page " + std::to_string(PAGE_CONTINUE) + "\n"), std::string::npos)
        << "a slot with progress continues\n"
        << second.out;
    ASSERT_NE(second.out.find("[level] " + sl::CHECKPOINT + "\n"), std::string::npos) << second.out;
    const At at = at_of(second.out, "at");
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({at.x, at.y, at.z})) << second.out;
    EXPECT_NEAR(at.x, stored.x, 0.25f) << second.out;
    EXPECT_NEAR(at.z, stored.z, 0.25f) << second.out;
    EXPECT_NE(second.out.find("[held] " + std::to_string(RELIC) + ":1 "), std::string::npos) << second.out;
}

// ---- a crash just after the checkpoint's stores ----

namespace {

// The first start's road to the checkpoint (as play_to_checkpoint) on the program's game thread,
// with its fatal-signal handlers, on a disk slowed by the test hook: once both of the checkpoint's
// stores are handed to the storing thread, another process sends the run a SIGSEGV, while the
// frames go on. The storing thread waits at the first store it takes from then on until both are
// handed and sends for the signal itself, then goes on once the fatal end has begun: the signal
// comes while the stores are at the storing thread, however busy the machine.
std::atomic<int> g_crash_road{0};  // 1 armed, 2 both stores handed
std::atomic<bool> g_crash_end_begun{false};
void crash_in_the_store(int step) {
    if (step != STORE_BEGUN || g_crash_road.load() == 0) return;
    for (int i = 0; i < 20000 && g_crash_road.load() != 2; i++) usleep(1000);
    g_crash_road = 0;
    const pid_t run = getpid();
    if (fork() == 0) {
        kill(run, SIGSEGV);
        _exit(0);
    }
    for (int i = 0; i < 20000 && !g_crash_end_begun.load(); i++) usleep(1000);
}
void crash_end_begun(int point) {
    if (point == FATAL_END_REPORTED) g_crash_end_begun = true;
}

void play_to_checkpoint_and_crash(Driver& d) {
    using namespace MenuNames;
    install_fatal_handlers();
    runend::claim_game_thread();
    Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    m.open_slot0();
    for (int i = 0; i < 120; i++) m.frame();
    m.tap(button(kChoicesLayout, kChoice0));
    for (int i = 0; i < 120; i++) m.frame();
    m.tap_until(button(kChoicesLayout, kChoiceStart), [] { return page() != PAGE_CHOICES; });
    if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
    const u32 world = d.world();
    zoneentry::set_down_in(d, world, sl::CHECKPOINT_ZONE);
    g_fatal_end_hook = crash_end_begun;
    g_storing_step_hook = crash_in_the_store;
    g_crash_road = 1;
    const unsigned before = stores_handed_over_here();
    zoneentry::enter(world, sl::CHECKPOINT_NODE);
    for (int i = 0; i < 30 && stores_handed_over_here() - before < 2; i++) d.step();
    std::printf("[checkpoint] %s handed=%u\n", checkpoint_of(world).c_str(),
                stores_handed_over_here() - before);
    std::fflush(stdout);
    g_crash_road = 2;
    for (int i = 0; i < 3000; i++) d.step();
    std::printf("[no end]\n");
}

}  // namespace

// A crash right after the checkpoint is reached: the game has handed the checkpoint's stores to
// the storing thread (a slow disk keeps them there) and is told they are made when another
// process sends the run a SIGSEGV. The fatal end finishes them before its status-139 end, its last
// line says so, and the next start on the save folder continues the slot at the checkpoint.
TEST(PackResume, ACrashJustAfterTheCheckpointsStoresAreHandedLeavesTheCheckpointInPlace) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    Env env = front_end_env();
    env.push_back({"STORE_CALLS_FSYNC_MS", "40"});
    const cvtest::RunResult first = play_driven(data, play_to_checkpoint_and_crash, env);
    ASSERT_EQ(first.status, 139) << first.out << first.err;
    EXPECT_NE(first.out.find("[checkpoint] " + sl::CHECKPOINT + " handed="), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("[no end]"), std::string::npos) << first.out;
    // The stores were still at the storing thread when the signal came, and none was dropped.
    const std::string last = first.err.substr(first.err.rfind('\n', first.err.size() - 2) + 1);
    int finished = 0, dropped = -1;
    EXPECT_EQ(std::sscanf(last.c_str(), "!! the stores handed to the storing thread: %d finished, %d dropped",
                          &finished, &dropped),
              2)
        << first.err;
    EXPECT_GE(finished, 1) << last;
    EXPECT_EQ(dropped, 0) << last;
    EXPECT_NE(first.err.find("!! signal 11 at pc="), std::string::npos) << first.err;
    for (const auto& e : std::filesystem::directory_iterator(data + "/files"))
        EXPECT_NE(e.path().extension(), ".saving") << "a store left unfinished: " << e.path();

    const cvtest::RunResult second = play_driven(data, continue_slot0, front_end_env());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("[SAVE] unfinished store"), std::string::npos) << second.err;
    EXPECT_NE(second.out.find("[slot] page " + std::to_string(PAGE_CONTINUE) + "\n"), std::string::npos)
        << "the slot continues\n"
        << second.out;
    EXPECT_NE(second.out.find("[level] " + sl::CHECKPOINT + "\n"), std::string::npos) << second.out;
}

// ---- the checkpoint's save folder after damage, a direct start and oversized files ----

namespace {

namespace fs = std::filesystem;

// The save folder `data` with slot 0 at the checkpoint, made by the first start of the road above.
void make_checkpoint_folder(const std::string& data) {
    const cvtest::RunResult r = play_driven(data, play_to_checkpoint, front_end_env());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("[checkpoint] " + sl::CHECKPOINT + "\n"), std::string::npos) << r.out;
}

// A copy of the save folder (its links into the pack stay links).
std::string copy_of(const std::string& data, const std::string& to) {
    fs::copy(data, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return to;
}

// A later start up to the slots page and play on slot 0: the row it shows and the page it leads to
// (-3 when play stays on the slots page).
void slot0_page(Driver& d) {
    Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    std::printf("[slot] page %d\n", m.open_slot0(600));
}

std::string page_line(s32 page) { return "[slot] page " + std::to_string(page) + "\n"; }

}  // namespace

// A damaged profile whose backup is one save behind (it does not mark the slot in use), or no
// profile and no backup at all: the slot whose progress file is whole is in use again, so play
// continues it at the checkpoint instead of offering a new game over it. The recovered profile
// is stored at once: the next start reads it without a word of damage.
TEST(PackResume, ADamagedOrMissingProfileStillContinuesTheCheckpoint) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    ASSERT_NO_FATAL_FAILURE(make_checkpoint_folder(data));
    const struct {
        const char* label;
        void (*damage)(const std::string& files);
    } cases[] = {
        {"zeroed",
         [](const std::string& files) {
             const std::string profile = files + "profile.sav";
             cvtest::write_bytes(profile, std::vector<uint8_t>(fs::file_size(profile), 0));
         }},
        {"missing with its backup",
         [](const std::string& files) {
             fs::remove(files + "profile.sav");
             fs::remove(files + "profile.sav.bak");
         }},
    };
    for (const auto& c : cases) {
        const std::string copy = copy_of(data, dir.file("copy" + std::to_string(&c - cases)));
        c.damage(copy + "/files/");
        const cvtest::RunResult first = play_driven(copy, continue_slot0, front_end_env());
        ASSERT_EQ(first.status, 0) << c.label << "\n" << first.err;
        EXPECT_NE(first.out.find(page_line(PAGE_CONTINUE)), std::string::npos)
            << c.label << ": the slot is continued\n"
            << first.out;
        EXPECT_NE(first.out.find("[level] " + sl::CHECKPOINT + "\n"), std::string::npos)
            << c.label << first.out;
        EXPECT_NE(first.out.find("[held] " + std::to_string(RELIC) + ":1 "), std::string::npos) << first.out;

        const cvtest::RunResult next = play_driven(copy, slot0_page, front_end_env());
        ASSERT_EQ(next.status, 0) << c.label << "\n" << next.err;
        EXPECT_NE(next.out.find(page_line(PAGE_CONTINUE)), std::string::npos) << c.label << next.out;
        const std::string profile = copy + "/files/profile.sav";
        EXPECT_EQ(next.err.find("file=" + profile), std::string::npos)
            << c.label << ": the recovered profile was stored\n"
            << next.err;
        EXPECT_EQ(next.err.find("using backup=" + profile), std::string::npos) << c.label << next.err;
    }
}

// The direct start (the default device) stores a new game over slot 0, the level's start over the
// checkpoint: before it does, the slot's files are copied aside, with a line naming the copies,
// and a damaged slot file the save meets is set aside as the reader sets one aside. A second
// direct start leaves the checkpoint's copy as it was.
TEST(PackResume, ADirectStartSetsTheCheckpointsFilesAsideBeforeItReplacesThem) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata"), files = data + "/files/";
    ASSERT_NO_FATAL_FAILURE(make_checkpoint_folder(data));
    const std::string checkpoint = file_text(files + "slot0.progress.sav");
    const std::string start = file_text(files + "slot0.start.sav");
    const std::string damaged = start.substr(0, start.size() / 2);
    cvtest::write_bytes(files + "slot0.start.sav", std::vector<uint8_t>(damaged.begin(), damaged.end()));
    std::string taps;
    for (int f = 500; f <= 2000; f += 500) taps += (taps.empty() ? "" : ",") + std::to_string(f) + ":400:240";
    for (int run = 1; run <= 2; run++) {
        const cvtest::RunResult r = play(data, 2000, {{"CV_CLICKS", taps}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("[world] played"), std::string::npos) << r.out;
        EXPECT_EQ(file_text(files + "slot0.progress.sav.replaced"), checkpoint) << "run " << run;
        if (run == 1) {
            EXPECT_NE(r.err.find("[SAVE] direct start replaces slot=0 kept=(none)," + files +
                                 "slot0.progress.sav.replaced\n"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("[SAVE] damaged file=" + files + "slot0.start.sav kept=" + files +
                                 "slot0.start.sav.damaged\n"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(file_text(files + "slot0.start.sav.damaged"), damaged);
        }
    }
    EXPECT_NE(file_text(files + "slot0.progress.sav"), checkpoint) << "the direct start stored its own game";
}

// A damaged start file (and no backup) leaves the slot described by its progress, the file play
// continues; a slot whose progress cannot be read says "Unreadable", and play does not take it up
// (nor start a new game over it).
TEST(PackResume, TheSlotRowAndPlayAgreeOnADamagedSlotFile) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    ASSERT_NO_FATAL_FAILURE(make_checkpoint_folder(data));
    const struct {
        const char* file;
        bool readable;
    } cases[] = {{"slot0.start.sav", true}, {"slot0.progress.sav", false}};
    for (const auto& c : cases) {
        const std::string copy = copy_of(data, dir.file("copy" + std::to_string(&c - cases))),
                          files = copy + "/files/";
        const std::string bytes = file_text(files + c.file);
        cvtest::write_bytes(files + c.file,
                            std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
        fs::remove(files + c.file + ".bak");
        const cvtest::RunResult r =
            play_driven(copy, c.readable ? continue_slot0 : slot0_page, front_end_env());
        ASSERT_EQ(r.status, 0) << c.file << "\n" << r.err;
        const bool unreadable = r.out.find("[row] Unreadable\n") != std::string::npos;
        EXPECT_EQ(unreadable, !c.readable) << c.file << "\n" << r.out;
        EXPECT_EQ(r.out.find("[row] (empty)"), std::string::npos) << c.file << ": the slot stays in use\n"
                                                                  << r.out;
        EXPECT_NE(r.out.find(page_line(c.readable ? PAGE_CONTINUE : -3)), std::string::npos)
            << c.file << r.out;
        if (c.readable) EXPECT_NE(r.out.find("[level] " + sl::CHECKPOINT + "\n"), std::string::npos) << r.out;
    }
}

// A save file of gigabytes (sparse) is no save file: it is not read but renamed aside, named, and
// the backup is read in its place; the start goes on to the menu, and the slot is still continued.
TEST(PackResume, ASaveFileOfGigabytesIsRenamedAsideAndTheBackupRead) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    ASSERT_NO_FATAL_FAILURE(make_checkpoint_folder(data));
    constexpr uintmax_t HUGE_SIZE = uintmax_t(3) << 30;
    for (const char* file : {"profile.sav", "slot0.progress.sav"}) {
        const std::string copy = copy_of(data, dir.file(std::string("copy_") + file)),
                          files = copy + "/files/";
        fs::resize_file(files + file, HUGE_SIZE);
        const cvtest::RunResult r = play_driven(copy, slot0_page, front_end_env());
        ASSERT_EQ(r.status, 0) << file << "\n" << r.err;
        const std::string host = files + file;
        EXPECT_NE(r.err.find("[SAVE] damaged file=" + host + " kept=" + host + ".damaged\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("[RESOURCE] damaged_file=" + files + file + " reason=too-large\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(fs::file_size(files + file + ".damaged"), HUGE_SIZE) << "renamed, not copied";
        EXPECT_NE(r.out.find(page_line(PAGE_CONTINUE)), std::string::npos) << file << r.out;
    }
}

// ---- the direct start's checkpoint ----

namespace {

// The direct start's runs on the game clock of a device's frame, as the README's play command runs.
const Env kDirectStart = {{"CV_FIXED_STEP_MS", "16"}, {"CV_CLICKS", "500:427:240,1000:427:240"}};

// The README's play command on an empty save folder, played by scripted input: the direct start
// (the default device), taps through the start's panels and the loading screen, then the movement
// finger held forward up the hall into the checkpoint's zone, and the end of the program. With
// `fail_store`, a folder in the way of the profile's new file makes the profile's stores fail
// while the player walks there, the checkpoint's among them.
void walk_to_checkpoint(Driver& d, const std::string& files, bool fail_store) {
    if (!d.into_play()) return (void)std::printf("[stopped] no play\n");
    if (fail_store) fs::create_directory(files + "profile.sav.saving");
    const int from = d.frame + 1;
    setenv("CV_DRAGS",
           (std::to_string(from) + ":" + std::to_string(from + 1200) + ":150:400:150:330").c_str(), 1);
    while (d.frame < from + 1400 && checkpoint_of(d.world()) != sl::CHECKPOINT) d.step();
    levelplay::end_script("CV_DRAGS");
    d.steps(60);
    std::printf("[checkpoint] %s\n", checkpoint_of(d.world()).c_str());
    exit_program();
}

// A folder whose slot 0 the direct start stored at the checkpoint; the profile is stale with
// `fail_store` (see walk_to_checkpoint). Answers the checkpoint's progress file.
std::string direct_checkpoint_folder(const std::string& data, bool fail_store) {
    const std::string files = data + "/files/";
    const cvtest::RunResult r = play_driven(
        data, [&](Driver& d) { walk_to_checkpoint(d, files, fail_store); }, {{"CV_FIXED_STEP_MS", "16"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[checkpoint] " + sl::CHECKPOINT + "\n"), std::string::npos) << r.out;
    if (fail_store) {
        EXPECT_NE(r.err.find("[SAVE] write failed file=" + files + "profile.sav reason=Is a directory\n"),
                  std::string::npos)
            << r.err;
        fs::remove(files + "profile.sav.saving");
    }
    return file_text(files + "slot0.progress.sav");
}

// The line of a direct start that copied the slot's files in `files` aside.
std::string replaces_line(const std::string& files) {
    return "[SAVE] direct start replaces slot=0 kept=" + files + "slot0.start.sav.replaced," + files +
           "slot0.progress.sav.replaced\n";
}
const std::string kMendedLine = "[SAVE] profile mended from the slot files: slot=0 in_use=1\n";

// Every name of a series of copies (`base`, then `base`.1 to `base`.99) taken by a file of other
// bytes.
void fill_series(const std::string& base) {
    for (int i = 0; i < 100; i++)
        cvtest::write_bytes(base + (i ? "." + std::to_string(i) : ""), {uint8_t('a' + i % 26)});
}

}  // namespace

// The checkpoint the direct start stored is the slot's game, whatever the profile says: the
// menu's row shows its level and play continues it there; the next direct start copies the
// slot's files aside before it stores its new game over them (a line names the copies), and the
// one after it leaves the copy as it is. The same with a profile one store behind: its store at
// the checkpoint failed, or its older backup was put back in its place; the start that finds it
// mends it from the slot's files, with a line.
TEST(PackResume, TheDirectStartsCheckpointIsContinuedFromTheMenuAndKeptByTheNextDirectStarts) {
    const struct {
        const char* label;
        bool fail_store, put_backup_back;
    } cases[] = {{"the profile as stored", false, false},
                 {"a failed profile store at the checkpoint", true, false},
                 {"the older backup put back", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        cvtest::TempDir dir;
        const std::string data = dir.file("userdata"), files = data + "/files/";
        const std::string checkpoint = direct_checkpoint_folder(data, c.fail_store);
        ASSERT_FALSE(checkpoint.empty());
        if (c.put_backup_back)
            fs::copy_file(files + "profile.sav.bak", files + "profile.sav",
                          fs::copy_options::overwrite_existing);
        const bool stale = c.fail_store || c.put_backup_back;
        if (stale)
            ASSERT_EQ(file_text(files + "profile.sav").find("slot0_in_use"), std::string::npos)
                << "the profile does not mark the slot";

        const cvtest::RunResult menu =
            play_driven(copy_of(data, dir.file("menu")), continue_slot0, front_end_env());
        ASSERT_EQ(menu.status, 0) << menu.err;
        EXPECT_NE(menu.out.find("[row] " + std::string(standin_assets::kFirstLevelTitle) + "\n"),
                  std::string::npos)
            << menu.out;
        EXPECT_NE(menu.out.find(page_line(PAGE_CONTINUE)), std::string::npos) << menu.out;
        EXPECT_NE(menu.out.find("[level] " + sl::CHECKPOINT + "\n"), std::string::npos) << menu.out;
        EXPECT_EQ(menu.err.find(kMendedLine) != std::string::npos, stale) << menu.err;

        for (int run = 1; run <= 2; run++) {
            const cvtest::RunResult r = play(data, 1200, kDirectStart);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("[world] played"), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find(replaces_line(files)) != std::string::npos, run == 1)
                << "run " << run << "\n"
                << r.err;
            if (run == 1) EXPECT_EQ(r.err.find(kMendedLine) != std::string::npos, stale) << r.err;
        }
        EXPECT_EQ(file_text(files + "slot0.progress.sav.replaced"), checkpoint);
        EXPECT_NE(file_text(files + "slot0.progress.sav"), checkpoint)
            << "the direct starts stored their game";
    }
}

// A direct start over the checkpoint whose files cannot be copied aside (every name of the copies'
// series taken) does not store over the slot: one line names the slot and why, and the level is
// played without storing it. A name taken by a folder is passed over for the next one. A damaged
// file the new game would replace, whose names for damaged copies are all taken, is not replaced.
TEST(PackResume, ADirectStartThatCannotCopyTheCheckpointAsideLeavesTheSlotAsItIs) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const std::string checkpoint = direct_checkpoint_folder(data, false);
    ASSERT_FALSE(checkpoint.empty());
    const struct {
        const char* label;
        void (*prepare)(const std::string& files);
        std::string (*line)(const std::string& files);
        bool replaced;     // the slot's progress file replaced by the new game
        const char* copy;  // the file holding the checkpoint's copy, if any
    } cases[] = {
        {"a folder at the copy's name",
         [](const std::string& files) { fs::create_directory(files + "slot0.progress.sav.replaced"); },
         [](const std::string& files) {
             return "[SAVE] direct start replaces slot=0 kept=" + files + "slot0.start.sav.replaced," +
                    files + "slot0.progress.sav.replaced.1\n";
         },
         true, "slot0.progress.sav.replaced.1"},
        {"every name of the copies taken",
         [](const std::string& files) { fill_series(files + "slot0.progress.sav.replaced"); },
         [](const std::string& files) {
             return "[SAVE] direct start keeps slot=0 as it is: no copy of " + files +
                    "slot0.progress.sav can be made (every name from " + files +
                    "slot0.progress.sav.replaced to " + files +
                    "slot0.progress.sav.replaced.99 is taken); the game goes on without storing the slot\n";
         },
         false, nullptr},
        {"a damaged start file, every name of its damaged copies taken",
         [](const std::string& files) {
             const std::string start = file_text(files + "slot0.start.sav");
             cvtest::write_bytes(files + "slot0.start.sav",
                                 std::vector<uint8_t>(start.begin(), start.begin() + start.size() / 2));
             fill_series(files + "slot0.start.sav.damaged");
         },
         [](const std::string& files) {
             return "[SAVE] damaged file=" + files + "slot0.start.sav kept=(none: every name from " + files +
                    "slot0.start.sav.damaged to " + files +
                    "slot0.start.sav.damaged.99 is taken), not replaced\n";
         },
         true, "slot0.progress.sav.replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string copy = copy_of(data, dir.file("copy" + std::to_string(&c - cases))),
                          files = copy + "/files/";
        c.prepare(files);
        const std::string start = file_text(files + "slot0.start.sav");
        const cvtest::RunResult r = play(copy, 1200, kDirectStart);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("[world] played"), std::string::npos) << r.out;
        const std::string line = c.line(files);
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
        EXPECT_EQ(file_text(files + "slot0.progress.sav") != checkpoint, c.replaced);
        if (c.copy) EXPECT_EQ(file_text(files + c.copy), checkpoint);
        if (!c.replaced || line.find("damaged file=") != std::string::npos)
            EXPECT_EQ(file_text(files + "slot0.start.sav"), start) << "the start file as it was";
    }
}

namespace {

// A small file system of its own (a tmpfs of `bytes` bytes) at `path`, unmounted with the holder;
// `mounted` is false where this process may not mount one.
struct SmallDisk {
    std::string at;
    bool mounted = false;
    SmallDisk(const std::string& path, size_t bytes) : at(path) {
        fs::create_directories(path);
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
};

// The file grows until the file system is full.
void fill_disk(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<char> block(4096, 'x');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace

// On a full disk no copy of the checkpoint can be made: the direct start says so and leaves the
// slot's files as they are, also once the disk has room again while the level loads and starts.
TEST(PackResume, OnAFullDiskTheDirectStartLeavesTheCheckpointAsItIs) {
    cvtest::TempDir dir;
    const std::string made = dir.file("userdata");
    const std::string checkpoint = direct_checkpoint_folder(made, false);
    ASSERT_FALSE(checkpoint.empty());
    SmallDisk disk(dir.file("disk"), 1 << 20);
    if (!disk.mounted)
        GTEST_SKIP() << "no file system of its own can be mounted here: " << std::strerror(errno);
    const std::string data = copy_of(made, disk.at + "/userdata"), files = data + "/files/";
    const std::string start = file_text(files + "slot0.start.sav");
    const std::string filler = disk.at + "/filler";
    fill_disk(filler);
    const cvtest::RunResult r = play_driven(data,
                                            [&](Driver& d) {
                                                // The new game is made (and its files stored, or not) as the
                                                // level's states come up.
                                                setenv("CV_CLICKS", "500:427:240,1000:427:240", 1);
                                                while (d.frame < 3000 && !play_state()) d.step();
                                                std::printf("[new game] %d\n", play_state() != 0);
                                                fs::remove(filler);
                                                std::printf("[played] %d\n", d.into_play());
                                                exit_program();
                                            },
                                            {{"CV_FIXED_STEP_MS", "16"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[new game] 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[played] 1\n"), std::string::npos) << r.out;
    EXPECT_NE(
        r.err.find("[SAVE] direct start keeps slot=0 as it is: no copy of " + files +
                   "slot0.start.sav can be made (its copy " + files +
                   "slot0.start.sav.replaced could not be written: No space left on device); the game goes "
                   "on without storing the slot\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(file_text(files + "slot0.progress.sav"), checkpoint);
    EXPECT_EQ(file_text(files + "slot0.start.sav"), start);
}
