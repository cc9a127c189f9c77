// A voice of the sound bridge from its sample to the Java audio track, on SDL's dummy driver: the
// bridge's start registers the built-in types, a voice is made of the six node types, and a
// sample played on it is heard on the track at its own pitch and length, stopped early when the
// voice is stopped, held while the voice is paused, and refused (nothing heard) when its header
// is not an AIFF header.
#include <cmath>

#include "../output_path_test_util.h"
#include "game/audio/plugins/builtin_types.h"
#include "game/audio/sound/sound_manager.h"
#include "tools/sound_bank_writer.h"

using namespace outputpath;

namespace {

constexpr u32 kTrackRate = 48000;
constexpr u32 kSampleRate = 22050;
constexpr float kToneHz = 440.0f;

// What the track received from sample `from` on, as frames of two channels.
struct Heard {
    std::vector<int16_t> left, right;
    // First and one past the last frame that is not silent, 0 and 0 when all are.
    size_t first = 0, end = 0;
    double energy() const {
        double e = 0;
        for (size_t i = first; i < end; i++) e += double(left[i]) * left[i] + double(right[i]) * right[i];
        return e;
    }
    // The left channel's frequency over the frames [a, b), from its upward zero crossings.
    double frequency(size_t a, size_t b) const {
        size_t first_cross = 0, last_cross = 0, n = 0;
        for (size_t i = a + 1; i < b; i++)
            if (left[i - 1] < 0 && left[i] >= 0) {
                if (n == 0) first_cross = i;
                last_cross = i;
                n++;
            }
        return n < 2 ? 0.0 : double(n - 1) * kTrackRate / double(last_cross - first_cross);
    }
    // Frames of the longest silent run inside [first, end).
    size_t longest_gap() const {
        size_t best = 0, run = 0;
        for (size_t i = first; i < end; i++) {
            run = left[i] == 0 && right[i] == 0 ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    }
};

Heard heard_from(size_t from) {
    std::lock_guard<std::mutex> lk(g_tap_lock);
    Heard h;
    for (size_t i = from; i + 1 < g_tapped.size(); i += 2) {
        h.left.push_back(g_tapped[i]);
        h.right.push_back(g_tapped[i + 1]);
    }
    for (size_t i = 0; i < h.left.size(); i++)
        if (h.left[i] != 0 || h.right[i] != 0) {
            if (h.end == 0) h.first = i;
            h.end = i + 1;
        }
    return h;
}

// A mono tone of `seconds` at 22,050 Hz as an AIFF file, held where the guest can read it.
std::vector<u8> tone_file(float seconds, float level = 0.5f) {
    return soundbank::aiff(kSampleRate, 1, soundbank::tone(kSampleRate, kToneHz, seconds, level));
}

class VoicePath : public OutputPath {
public:
    sound::SoundBridge saved{};
    std::string start_log;

    void SetUp() override {
        OutputPath::SetUp();
        if (HasFatalFailure()) return;
        saved = sound::g_sound_bridge;
        sound::g_sound_bridge = {};
        testing::internal::CaptureStderr();
        const u32 engine = lo32(f_001c8254(alloc.addr(), 1, 0, 0, gsp()));
        start_log = testing::internal::GetCapturedStderr();
        ASSERT_NE(engine, 0u) << start_log;
        ASSERT_NE(sound::g_sound_bridge.output_node, 0u) << start_log;
        ASSERT_TRUE(wait_until([&] { return g_plays >= 1 && tapped_samples() >= 4 * kPumpPeriod; }));
    }
    void TearDown() override {
        if (sound::g_sound_bridge.engine) {
            testing::internal::CaptureStderr();
            f_001c8498(0, 0, 0, 0, gsp());
            testing::internal::GetCapturedStderr();
        }
        sound::g_sound_bridge = saved;
        OutputPath::TearDown();
    }

    bool playing(u32 voice) { return lo32(f_001c7c20(voice, fbits(1.0f), 0, 0, gsp())) == 1; }
    // Waits until the track has taken `frames` more frames than it had at `from`.
    bool track_passes(size_t from, u32 frames) {
        return wait_until([&] { return tapped_samples() >= from + 2 * frames; });
    }
    // Waits until the mixer has rendered `frames` frames more than it had now, and the track holds
    // all of them.
    bool mixer_passes(size_t frames) {
        return outputpath::mixer_passes(sound::g_sound_bridge.output_node, frames);
    }
    // Waits until the mixer has taken in the settings just posted to a voice: it takes them in at
    // the start of a block, so once it has rendered two rings' worth since, it has begun a block
    // after the post (a block in flight at the post may not have them).
    bool settings_taken() {
        return mixer_passes(2 * load32(sound::g_sound_bridge.output_node + kDevCapacity));
    }
};

// Every type a voice asks for is registered, and the voice's graph holds them in its order.
TEST_F(VoicePath, AVoiceIsMadeOfTheSixRegisteredNodeTypes) {
    const u32 voice = lo32(f_001c7994(0, 0, 0, 0, gsp()));
    ASSERT_NE(voice, 0u) << start_log;
    for (u32 k = kBuiltInVoiceFirst; k < kBuiltInVoiceFirst + kBuiltInVoiceCount; k++)
        EXPECT_EQ(start_log.find("builtin_type=" + std::to_string(k) + " "), std::string::npos) << start_log;
    const u32 ids[6] = {sound::kPlayerTypeId,      sound::kVoiceProcessAId, sound::kVoiceProcessBId,
                        sound::kPauseSwitchTypeId, sound::kPannerTypeId,    sound::kGainTypeId};
    for (u32 k = 0; k < 6; k++) {
        const u32 node = graph_node(voice, k);
        ASSERT_NE(node, 0u) << k;
        EXPECT_EQ(load32(load32(node + kInstType) + kTypeId), ids[k]) << k;
    }
    EXPECT_EQ(ref<u8>(voice + kGraphMainNode), 0) << "the player is the node the pull loop asks";
    EXPECT_FALSE(playing(voice)) << "a voice never started has nothing to play";
    f_001c7de0(voice, 0, 0, 0, gsp());
}

// A 0.3 s tone at 22,050 Hz plays on the track at 48 kHz: heard on both channels for its length,
// at its pitch; the voice reports playing until its end and finished afterwards.
TEST_F(VoicePath, ASamplePlaysAtItsPitchForItsLengthOnBothChannels) {
    const std::vector<u8> file = tone_file(0.3f);
    u32 pair[2] = {gaddr(file.data()), u32(file.size())};
    const u32 voice = lo32(f_001c7994(0, 0, 0, 0, gsp()));
    ASSERT_NE(voice, 0u);
    f_001c7958(voice, fbits(1.0f), 0, 0, gsp());
    size_t from = 0;
    {
        // The pump is held from the play to the check: the mixer gets at most its ring and a
        // block ahead of the track, far less than the tone, so the voice cannot have finished.
        const RingGuard hold;
        from = tapped_samples();
        EXPECT_EQ(lo32(f_001c8148(voice, gaddr(pair), 0, 0, gsp())), 1u) << "the play's answer";
        EXPECT_TRUE(playing(voice)) << "playing from the start, before the audio side has run the play";
    }
    ASSERT_TRUE(wait_until([&] { return !playing(voice); })) << "never finished";
    const size_t at_end = tapped_samples();
    ASSERT_TRUE(track_passes(at_end, 4 * 8192));  // the ring's frames behind the end reach the track
    const Heard h = heard_from(from);
    ASSERT_GT(h.end, h.first) << "nothing was heard";
    const double seconds = double(h.end - h.first) / kTrackRate;
    EXPECT_NEAR(seconds, 0.3, 0.02);
    EXPECT_NEAR(h.frequency(h.first, h.first + (h.end - h.first) / 2), kToneHz, kToneHz * 0.02);
    double left = 0, right = 0;
    int peak = 0;
    for (size_t i = h.first; i < h.end; i++) {
        left += double(h.left[i]) * h.left[i];
        right += double(h.right[i]) * h.right[i];
        peak = std::max({peak, std::abs(int(h.left[i])), std::abs(int(h.right[i]))});
    }
    EXPECT_GT(left, 0.0);
    EXPECT_GT(right, 0.0);
    EXPECT_NEAR(left / right, 1.0, 0.05) << "a centred sound is as loud on both sides";
    EXPECT_GT(peak, 1000) << "the tone is heard, not a trace of it";
    EXPECT_LT(peak, 32767) << "and not clipped";
    f_001c7de0(voice, 0, 0, 0, gsp());
}

// The voice's gain scales what is heard: half the gain, a quarter of the energy.
TEST_F(VoicePath, TheVoicesGainScalesTheEnergyHeard) {
    const std::vector<u8> file = tone_file(0.2f);
    u32 pair[2] = {gaddr(file.data()), u32(file.size())};
    double energy[2] = {};
    const float gains[2] = {1.0f, 0.5f};
    for (u32 k = 0; k < 2; k++) {
        const u32 voice = lo32(f_001c7994(0, 0, 0, 0, gsp()));
        ASSERT_NE(voice, 0u);
        f_001c7958(voice, fbits(gains[k]), 0, 0, gsp());
        ASSERT_TRUE(settings_taken());
        const size_t from = tapped_samples();
        f_001c8148(voice, gaddr(pair), 0, 0, gsp());
        ASSERT_TRUE(wait_until([&] { return !playing(voice); }));
        ASSERT_TRUE(mixer_passes(0));
        energy[k] = heard_from(from).energy();
        f_001c7de0(voice, 0, 0, 0, gsp());
    }
    ASSERT_GT(energy[0], 0.0);
    EXPECT_NEAR(energy[1] / energy[0], 0.25, 0.02);
}

// A sound to the listener's side is heard louder on that side: the bridge's pan of a sound to the
// right (the sound manager's right: +x of a listener looking along +z) and of one to the left
// give mirrored channel energies, and a sound ahead is centred.
TEST_F(VoicePath, PanningMovesTheSoundToTheSideItComesFrom) {
    const std::vector<u8> file = tone_file(0.2f);
    u32 pair[2] = {gaddr(file.data()), u32(file.size())};
    const float look[4] = {0, 0, 1, 1};
    const float sides[3][4] = {{1, 0, 1, 1}, {-1, 0, 1, 1}, {0, 0, 1, 1}};  // right, left, ahead
    double ratio[3] = {};
    for (u32 k = 0; k < 3; k++) {
        const u32 voice = lo32(f_001c7994(0, 0, 0, 0, gsp()));
        ASSERT_NE(voice, 0u);
        f_001c77f4(voice, gaddr(look), gaddr(sides[k]), 0, gsp());
        ASSERT_TRUE(settings_taken());
        const size_t from = tapped_samples();
        f_001c8148(voice, gaddr(pair), 0, 0, gsp());
        ASSERT_TRUE(wait_until([&] { return !playing(voice); }));
        ASSERT_TRUE(mixer_passes(0));
        const Heard h = heard_from(from);
        double left = 0, right = 0;
        for (size_t i = h.first; i < h.end; i++) {
            left += double(h.left[i]) * h.left[i];
            right += double(h.right[i]) * h.right[i];
        }
        ASSERT_GT(left + right, 0.0) << k;
        ratio[k] = (left + 1) / (right + 1);
        f_001c7de0(voice, 0, 0, 0, gsp());
    }
    EXPECT_LT(ratio[0], 0.5) << "a sound to the right is louder on the right";
    EXPECT_NEAR(std::log(ratio[0]), -std::log(ratio[1]), 0.05) << "right and left mirror each other";
    EXPECT_NEAR(ratio[2], 1.0, 0.05) << "a sound ahead is centred";
}

// A stopped voice falls silent long before its sample's end, and reports finished.
TEST_F(VoicePath, AStoppedVoiceFallsSilentBeforeItsEnd) {
    const std::vector<u8> file = tone_file(3.0f);
    u32 pair[2] = {gaddr(file.data()), u32(file.size())};
    const u32 voice = lo32(f_001c7994(0, 0, 0, 0, gsp()));
    ASSERT_NE(voice, 0u);
    const size_t from = tapped_samples();
    f_001c8148(voice, gaddr(pair), 0, 0, gsp());
    // The stop is posted as soon as the sound is seen on the track, with the pump held: the mixer
    // is then at most its ring and a block ahead of what was seen, however long the test's thread
    // took to look.
    ASSERT_TRUE(cvtest::wait_within_limit([&] {
        const RingGuard hold;
        if (heard_from(from).end == 0) return false;
        f_001c7e98(voice, 0, 0, 0, gsp());
        return true;
    })) << "never heard";
    EXPECT_TRUE(wait_until([&] { return !playing(voice); }));
    ASSERT_TRUE(mixer_passes(kTrackRate));  // a second the mixer rendered after the voice ended
    const Heard h = heard_from(from);
    EXPECT_GT(h.end, h.first);
    EXPECT_LT(double(h.end - h.first) / kTrackRate, 1.5) << "the sample played on after its stop";
    f_001c7de0(voice, 0, 0, 0, gsp());
}

// A paused voice is silent while paused and plays the rest of its sample after the resume: the
// sound heard is as long as the sample, with the pause inside it.
TEST_F(VoicePath, APausedVoiceHoldsItsPlaceUntilItsResume) {
    const std::vector<u8> file = tone_file(0.8f);
    u32 pair[2] = {gaddr(file.data()), u32(file.size())};
    const u32 voice = lo32(f_001c7994(0, 0, 0, 0, gsp()));
    ASSERT_NE(voice, 0u);
    const size_t from = tapped_samples();
    f_001c8148(voice, gaddr(pair), 0, 0, gsp());
    // The pause is posted as soon as the sound is seen, with the pump held (as the stop above).
    ASSERT_TRUE(cvtest::wait_within_limit([&] {
        const RingGuard hold;
        if (heard_from(from).end == 0) return false;
        f_001c7d10(voice, 0, 0, 0, gsp());
        return true;
    })) << "never heard";
    ASSERT_TRUE(mixer_passes(kTrackRate / 2));  // half a second the mixer rendered while paused
    EXPECT_TRUE(playing(voice)) << "a paused voice has not finished";
    f_001c7cd8(voice, 0, 0, 0, gsp());
    ASSERT_TRUE(wait_until([&] { return !playing(voice); })) << "never finished after the resume";
    ASSERT_TRUE(track_passes(tapped_samples(), 4 * 8192));
    const Heard h = heard_from(from);
    EXPECT_GT(h.longest_gap(), kTrackRate / 4) << "no silence while paused";
    const double heard = double(h.end - h.first - h.longest_gap()) / kTrackRate;
    EXPECT_NEAR(heard, 0.8, 0.1) << "the sample's frames were all played, around the pause";
}

// A sample file cut short (its header still counts every frame) plays the frames it holds and
// not a byte beyond them; one cut inside its header is refused.
TEST_F(VoicePath, ASampleCutShortPlaysTheFramesItHolds) {
    const std::vector<u8> whole = tone_file(0.4f);
    std::vector<u8> file(whole.size() + 64, 0x7F);  // what lies behind the cut is loud garbage
    std::copy(whole.begin(), whole.end(), file.begin());
    const u32 cut = 54 + 2 * u32(0.1f * kSampleRate);  // the header and 0.1 s of frames
    u32 pair[2] = {gaddr(file.data()), cut};
    const u32 voice = lo32(f_001c7994(0, 0, 0, 0, gsp()));
    ASSERT_NE(voice, 0u);
    const size_t from = tapped_samples();
    EXPECT_EQ(lo32(f_001c8148(voice, gaddr(pair), 0, 0, gsp())), 1u);
    ASSERT_TRUE(wait_until([&] { return !playing(voice); }));
    ASSERT_TRUE(track_passes(tapped_samples(), 4 * 8192));
    const Heard h = heard_from(from);
    EXPECT_NEAR(double(h.end - h.first) / kTrackRate, 0.1, 0.01);
    f_001c7de0(voice, 0, 0, 0, gsp());

    u32 header_only[2] = {gaddr(file.data()), 40};
    const u32 refused = lo32(f_001c7994(0, 0, 0, 0, gsp()));
    ASSERT_NE(refused, 0u);
    EXPECT_EQ(lo32(f_001c8148(refused, gaddr(header_only), 0, 0, gsp())), 0u);
    EXPECT_FALSE(playing(refused));
    f_001c7de0(refused, 0, 0, 0, gsp());
}

// A released voice leaves nothing on the engine's per-update list, where its pause switch is
// registered: not after it played, nor when it is released right after a pause, while the
// switch is still waiting for its next update.
TEST_F(VoicePath, ReleasedVoicesLeaveNoRegistrationBehind) {
    constexpr u32 kListInUse = 24;
    const u32 list_a = sound::g_sound_bridge.engine + kEngCallbackLists;
    const u32 before = load32(list_a + kListInUse);
    const std::vector<u8> file = tone_file(0.05f);
    u32 pair[2] = {gaddr(file.data()), u32(file.size())};
    for (u32 k = 0; k < 20; k++) {
        const u32 voice = lo32(f_001c7994(0, 0, 0, 0, gsp()));
        ASSERT_NE(voice, 0u);
        f_001c8148(voice, gaddr(pair), 0, 0, gsp());
        if (k % 2) {
            f_001c7d10(voice, 0, 0, 0, gsp());
            f_001c7e98(voice, 0, 0, 0, gsp());
        } else {
            ASSERT_TRUE(wait_until([&] { return !playing(voice); }));
        }
        f_001c7de0(voice, 0, 0, 0, gsp());
    }
    ASSERT_TRUE(track_passes(tapped_samples(), 8192));  // the releases have run
    EXPECT_EQ(load32(list_a + kListInUse), before);
}

// Bytes that are no AIFF file: the play is refused, nothing is heard and the voice has finished.
TEST_F(VoicePath, ASampleWithoutAnAiffHeaderIsRefused) {
    std::vector<u8> file = tone_file(0.3f);
    for (size_t i = 0; i < 4; i++) file[i] = u8("RIFF"[i]);
    u32 pair[2] = {gaddr(file.data()), u32(file.size())};
    const u32 voice = lo32(f_001c7994(0, 0, 0, 0, gsp()));
    ASSERT_NE(voice, 0u);
    const size_t from = tapped_samples();
    EXPECT_EQ(lo32(f_001c8148(voice, gaddr(pair), 0, 0, gsp())), 0u);
    EXPECT_FALSE(playing(voice));
    ASSERT_TRUE(track_passes(from, kTrackRate / 2));
    EXPECT_EQ(heard_from(from).end, 0u) << "something was heard";
    f_001c7de0(voice, 0, 0, 0, gsp());
}

}  // namespace
