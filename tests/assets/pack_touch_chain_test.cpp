// The front end's scripted input through the whole touch chain in the stand-in pack's first level,
// played in-process frame by frame in a child: a drag on the left half of the screen (CV_DRAGS)
// walks the player by the movement stick, a click on the right half (CV_CLICKS) fires the weapon
// in hand, and fake accelerometer samples (a sysfs directory of plain files named by
// CV_ACCEL_DEVICE) fire the scheme's tilt jerks, which post their command to the player.
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/audio/sound/sound_manager.h"
#include "game/camera/utility_support.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/controls/touch/touch_layout.h"
#include "game/entities/entity_layout.h"
#include "game/player/player_layout.h"
#include "game/player/player_support.h"
#include "game/screens/button_sounds.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/accelerometer_module.h"
#include "game/shell/app_types.h"
#include "game/world/game_world_layout.h"
#include "front/accel.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "host.h"
#include "jvm/jmethods.h"
#include "jvm/jobjects.h"
#include "level_play.h"
#include "pack_files.h"
#include "protos.h"
#include "scripted_input.h"
#include "startup.h"

namespace {

using namespace levelplay;

// The member slot of the touch scheme that holds its main handler chain.
constexpr u32 SCHEME_MAIN_CHAIN = 164;

// Two drags on the left half of the screen from the same point, played by the front end's script
// frame by frame: up (forward), then, once the player has stood a while, down (back). While each
// finger is down, the child prints the player's movement vector (the move stick's deflection as
// the player took it) and, at the end of each drag, where the player stands.
cvtest::RunResult two_drags() {
    constexpr int DRAG = 1500, REST = 300;
    cvtest::TempDir dir;
    return play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
        front_set_drawable(854, 480, 854, 480);
        auto print = [&](const char* tag) {
            const At a = player_position(world);
            const Heading h = heading(world);
            std::printf("[%s] %.4f %.4f %.4f %.4f %.4f\n", tag, a.x, a.y, a.z, h.x, h.z);
        };
        auto drag = [&](int dy, const char* tag) {
            const int from = d.frame + 5, to = from + DRAG;
            const std::string script = std::to_string(from) + ":" + std::to_string(to) + ":200:300:200:" +
                                       std::to_string(300 + dy);
            setenv("CV_DRAGS", script.c_str(), 1);
            d.steps(from + DRAG * 2 / 3 - d.frame);
            std::printf("[%s stick] %.4f %.4f\n", tag, p.look.x, p.look.z);
            d.steps(to - d.frame + 1);
            levelplay::end_script("CV_DRAGS");
        };
        print("start");
        drag(-120, "forward");
        print("forward");
        d.steps(REST);
        print("rested");
        drag(120, "back");
        print("back");
    });
}

// The drags reach the player through the movement stick: while the finger is down the player's
// movement vector points along the drag (up: one way, down: the other), with no sideways part.
TEST(PackTouchChain, ALeftHalfDragDrivesThePlayersMoveStick) {
    const cvtest::RunResult r = two_drags();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    float f[2], b[2];
    ASSERT_TRUE(read_line(r.out, "forward stick", f, 2) && read_line(r.out, "back stick", b, 2)) << r.out;
    EXPECT_GT(std::fabs(f[1]), 0.1f) << r.out;
    EXPECT_GT(std::fabs(b[1]), 0.1f) << r.out;
    EXPECT_LT(f[1] * b[1], 0.0f) << "the two drags point the stick opposite ways\n" << r.out;
    EXPECT_LT(std::fabs(f[0]), 0.2f * std::fabs(f[1])) << r.out;
    EXPECT_LT(std::fabs(b[0]), 0.2f * std::fabs(b[1])) << r.out;
}

// The drags walk the player: the drag up along the heading it began with, the drag down back; the
// player stands once the finger is lifted.
TEST(PackTouchChain, ALeftHalfDragWalksThePlayerInTheDragsDirection) {
    const cvtest::RunResult r = two_drags();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    float s[5], f[5], q[5], b[5];
    ASSERT_TRUE(read_line(r.out, "start", s, 5)) << r.out;
    ASSERT_TRUE(read_line(r.out, "forward", f, 5) && read_line(r.out, "rested", q, 5) &&
                read_line(r.out, "back", b, 5))
        << r.out;
    // Along the heading the drag began with, and its sideways part.
    auto along = [](const float* from, const float* to) {
        return (to[0] - from[0]) * from[3] + (to[2] - from[2]) * from[4];
    };
    auto across = [](const float* from, const float* to) {
        return (to[0] - from[0]) * from[4] - (to[2] - from[2]) * from[3];
    };
    EXPECT_GT(along(s, f), 0.3f) << r.out;
    EXPECT_LT(std::fabs(across(s, f)), 0.2f * along(s, f)) << r.out;
    EXPECT_NEAR(q[0], f[0], 0.01f) << "the player stands once the finger is lifted\n" << r.out;
    EXPECT_NEAR(q[2], f[2], 0.01f) << r.out;
    EXPECT_LT(along(q, b), -0.3f) << "a drag down walks the player back\n" << r.out;
}

// A click on the right half of the screen (outside the fire circle) posts the fire command: with
// the pistol in hand, the first click raises it to aim, each further click fires one round.
TEST(PackTouchChain, AClickOnTheFireSideFiresTheWeaponInHand) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 player = ref<GameWorld>(d.world()).target.ptr.obj;
        const Player& p = ref<Player>(player);
        PlayerItem pistol{0, 0, 1, 0};
        std::printf("[granted] %u\n", u32(lo32(f_001938f4(player, gaddr(&pistol), 0, 0, g_sp0))));
        // Each click comes with the player at the ready (the pistol's taking and each round's clip
        // run on the game's clock, whatever the frames' pace).
        auto ready = [&] {
            for (int i = 0; i < 20000 && p.state != 0; i++) d.steps(1);
        };
        d.steps(100);
        for (int k = 0; k < 3; k++) {
            ready();
            setenv("CV_CLICKS", (std::to_string(d.frame + 10) + ":780:420").c_str(), 1);
            d.steps(400);
            ready();
            const u32 weapon = p.currentSlot >= 0 && p.currentSlot < 4 ? p.slots[p.currentSlot] : 0;
            std::printf("[click %d] %d %d\n", k, p.aimMode,
                        weapon ? s32(lo32(vcall(weapon, WeaponSlot::GetAmmo, 0, 0, 0, g_sp0))) : -1);
        }
        levelplay::end_script("CV_CLICKS");
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[granted] 1\n"), std::string::npos) << r.out;
    float c[3][2];
    for (int k = 0; k < 3; k++) ASSERT_TRUE(read_line(r.out, "click " + std::to_string(k), c[k], 2)) << r.out;
    EXPECT_EQ(c[0][0], 1) << "the first click raises the weapon\n" << r.out;
    EXPECT_GT(c[0][1], 1) << r.out;
    EXPECT_EQ(c[1][1], c[0][1] - 1) << r.out;
    EXPECT_EQ(c[2][1], c[1][1] - 1) << r.out;
}

// The fake accelerometer: one sample, the raw counts of the three axes in m/s2 (scale 1), given as
// the reading the game takes from it: the platform's accelerometer class turns m/s2 into units of
// g with the sign reversed.
void write_sample(const std::string& dir, float x, float y, float z) {
    const float v[3] = {-x * ACCEL_GRAVITY, -y * ACCEL_GRAVITY, -z * ACCEL_GRAVITY};
    for (int i = 0; i < 3; i++)
        std::ofstream(dir + "/in_accel_" + char('x' + i) + "_raw") << v[i] << "\n";
}

// Fake tilt samples fire the tilt jerks of the play screen's scheme: a sample pointing along a
// jerk's axis and stronger than its threshold fires that jerk (it posts its command to the player
// and waits its period), and a sample across both axes fires neither.
TEST(PackTouchChain, FakeTiltSamplesFireTheSchemesTiltJerks) {
    cvtest::TempDir dir;
    const std::string sensor = dir.file("accel");
    ASSERT_EQ(mkdir(sensor.c_str(), 0755), 0);
    std::ofstream(sensor + "/in_accel_scale") << "1\n";
    write_sample(sensor, 0, 0, 0);
    const cvtest::RunResult r = play_driven(
        dir.file("userdata"),
        [&](Driver& d) {
            if (!d.into_play()) return;
            const u32 player = ref<GameWorld>(d.world()).target.ptr.obj;
            const u32 controller = lo32(f_0017c790(player, 0, 0, 0, g_sp0));
            const u32 scheme = controller + offsetof(InGameController, touchLook);
            const u32 chain = ref<SharedPtr>(scheme + SCHEME_MAIN_CHAIN).obj;
            std::vector<u32> jerks;
            for (u32 a = ref<HandlerChain>(chain).begin; a < ref<HandlerChain>(chain).end; a += sizeof(SharedSlot))
                if (const u32 h = ref<SharedSlot>(a).ptr.obj; h && ref<u32>(h) == gaddr(vt_TiltDirectionTrigger))
                    jerks.push_back(h);
            std::printf("[jerks] %zu enabled=%d\n", jerks.size(), cv_accel_enabled);
            for (const u32 j : jerks) {
                const TiltDirectionTrigger& t = ref<TiltDirectionTrigger>(j);
                std::printf("[jerk] %.1f %.1f %.1f value=%d period=%d to_player=%d threshold=%.3f %.3f\n", t.dirX,
                            t.dirY, t.dirZ, t.timer.value, t.timer.period, t.timer.receiver == player,
                            t.componentThreshold, t.magnitudeThreshold);
            }
            if (jerks.size() != 2) return;
            float strong = 1;
            for (const u32 j : jerks) strong = std::max(strong, 2 * ref<TiltDirectionTrigger>(j).magnitudeThreshold);
            // The countdowns ("y z": the jerk along y first) after each stage.
            auto print = [&](const char* tag) {
                std::string line = "[" + std::string(tag) + "]";  // written at once
                for (const char* axis : {"y", "z"})
                    for (const u32 j : jerks) {
                        const TiltDirectionTrigger& t = ref<TiltDirectionTrigger>(j);
                        if ((axis[0] == 'y' && t.dirY > 0) || (axis[0] == 'z' && t.dirZ > 0))
                            line += " " + std::to_string(t.timer.countdown);
                    }
                std::printf("%s\n", line.c_str());
            };
            write_sample(sensor, strong, 0, 0);  // across both axes
            d.steps(60);
            print("across");
            write_sample(sensor, 0, 0, strong);
            d.steps(3);
            print("along z");
            write_sample(sensor, 0, 0, 0);
            d.steps(3);
            write_sample(sensor, 0, strong, 0);
            d.steps(3);
            print("along y");
            std::printf("[samples] %u\n", cv_accel_samples);
        },
        {{"CV_ACCEL_DEVICE", sensor}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[jerks] 2 enabled=1\n"), std::string::npos) << r.out << r.err;
    // The two jerks, along z and along y, post the tilt command to the player.
    EXPECT_NE(r.out.find("[jerk] 0.0 0.0 1.0 value=12 period=500 to_player=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[jerk] 0.0 1.0 0.0 value=12 period=500 to_player=1"), std::string::npos) << r.out;
    float across[2], z[2], y[2];
    ASSERT_TRUE(read_line(r.out, "across", across, 2) && read_line(r.out, "along z", z, 2) &&
                read_line(r.out, "along y", y, 2))
        << r.out;
    EXPECT_LE(across[0], 0) << r.out;
    EXPECT_LE(across[1], 0) << r.out;
    EXPECT_LE(z[0], 0) << "the y jerk stays\n" << r.out;
    EXPECT_GT(z[1], 400) << "the z jerk fired and waits its period\n" << r.out;
    EXPECT_GT(y[0], 400) << "the y jerk fired\n" << r.out;
    float samples;
    ASSERT_TRUE(read_line(r.out, "samples", &samples, 1));
    EXPECT_GT(samples, 60) << r.out;
}

// The pause modes of the controller over the played level (the full pause menu and its reduced
// form): each holds the world's clock and stops the sounds playing (a sound is started just
// before), and the change back to play lets the clock run again.
TEST(PackTouchChain, ModalModesHoldTheWorldAndStopItsSoundsUntilPlayResumes) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        const u32 controller = lo32(f_0017c790(ref<GameWorld>(world).target.ptr.obj, 0, 0, 0, g_sp0));
        const InGameController& k = ref<InGameController>(controller);
        const sound::SoundManager& m = ref<sound::SoundManager>(sound::manager(g_sp0));
        auto playing = [&] {
            int n = 0;
            for (s32 i = 0; i <= sound::last_slot(); i++) n += m.slot_entry[i] != 0;
            return n;
        };
        for (const s32 mode : {ControllerMode::Pause, ControllerMode::PauseReduced}) {
            cu::LocalText name(screens::WidgetNames::kPressSound, g_sp0);
            f_001c9edc(name.addr(), 0, 0, 0, g_sp0);
            const int before = playing();
            f_00072e24(controller, u32(mode), 0, 0, g_sp0);
            const s32 held = ref<GameWorld>(world).elapsedTime;
            d.steps(100);
            std::printf("[mode %d] now=%d sounds=%d->%d held=%d\n", mode, k.mode, before, playing(),
                        ref<GameWorld>(world).elapsedTime - held);
            f_00072e24(controller, u32(ControllerMode::Play), 0, 0, g_sp0);
            const s32 resumed = ref<GameWorld>(world).elapsedTime;
            d.steps(100);
            std::printf("[play after %d] now=%d ran=%d\n", mode, k.mode, ref<GameWorld>(world).elapsedTime - resumed);
        }
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    for (const s32 mode : {ControllerMode::Pause, ControllerMode::PauseReduced}) {
        SCOPED_TRACE(mode);
        const std::string tag = "mode " + std::to_string(mode);
        const size_t at = r.out.find("[" + tag + "] ");
        ASSERT_NE(at, std::string::npos) << r.out;
        int now, before, after, held;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + tag.size() + 3, "now=%d sounds=%d->%d held=%d", &now, &before,
                              &after, &held),
                  4)
            << r.out;
        EXPECT_EQ(now, mode);
        EXPECT_GT(before, 0) << "the sound started\n" << r.out;
        EXPECT_EQ(after, 0) << r.out;
        EXPECT_EQ(held, 0) << "the world's clock stands\n" << r.out;
        const std::string back = "[play after " + std::to_string(mode) + "] now=0 ran=";
        const size_t b = r.out.find(back);
        ASSERT_NE(b, std::string::npos) << r.out;
        EXPECT_GT(std::atoi(r.out.c_str() + b + back.size()), 0) << "the clock runs again\n" << r.out;
    }
}

}  // namespace
