// The controller's message screens and subtitles on a constructed controller: a checkpoint's
// message, the tip gated by the profile's tip setting, starting a named subtitle (a missing name
// changes nothing) and the first draw of its line.
#include <cstdlib>

#include "../../shell/child_stop.h"
#include "../../world/world_test_util.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/render/renderer2d_types.h"
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_controllers/step_sequences.h"

namespace {

using worldtest::sp;

// The fixture builds one controller by hand, points it at a small stand-alone play state, and lets
// each test call the controller's functions by address and read its fields back. Tests that change
// the profile or the subtitle table do so inside childstop::run and print what they saw, so the
// parent checks text while its own tables stay as they were.
class MessageScreens : public ::testing::Test {
protected:
    void SetUp() override {
        worldtest::ensure_environment();
        // calloc only supplies zeroed memory, so f_0006f84c has to construct the controller in
        // place before a test uses it, and f_0006f2a8 has to run before std::free.
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        f_0006f84c(c(), 0, 0, 0, sp());
        k->playState = gaddr(play_state);
    }
    void TearDown() override {
        f_0006f2a8(c(), 0, 0, 0, sp());
        std::free(k);
    }
    u32 c() const { return gaddr(k); }
    const Screen& screen(u32 offset) const { return ref<Screen>(c() + offset); }
    u32 profile() const { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }

    InGameController* k = nullptr;
    // The words at byte offsets 4 and 8 are the view's width and height, 800 x 480. The array is
    // only 12 bytes long, so a controller path that reads further into the play state needs a
    // larger buffer here.
    s32 play_state[3] = {0, 800, 480};
};

TEST_F(MessageScreens, ACheckpointWithoutADescriptionShowsNothingAndOneWithItShowsItsMessage) {
    // All seven words are zero, so the record pointer in word 2 (byte offset 8) is null. The next
    // call passes no checkpoint at all, and the single width check after both covers the two
    // cases.
    u32 checkpoint[7] = {};
    f_0006d530(c(), gaddr(checkpoint), 0, 0, sp());
    f_0006d530(c(), 0, 0, 0, sp());
    EXPECT_EQ(screen(offsetof(InGameController, worldMessageScreen)).width, 0) << "nothing prepared";
    u8 record[100] = {};
    // The message key is a WString placed at byte 60 of a plain byte array. No destructor will
    // free it, hence the explicit wstr_free at the end of the test.
    cu::wstr_literal(ref<WString>(gaddr(record) + 60), u"checkpoint.reached", sp());
    checkpoint[2] = gaddr(record);
    f_0006d530(c(), gaddr(checkpoint), 0, 0, sp());
    EXPECT_NE(screen(offsetof(InGameController, worldMessageScreen)).width, 0) << "laid out for the view";
    // A width alone would only prove that the screen was laid out; the state word tells whether it
    // was also started.
    EXPECT_NE(ref<s32>(c() + offsetof(InGameController, worldMessageScreen) + MESSAGE_SCREEN_STATE), 0)
        << "and shown";
    cu::wstr_free(ref<WString>(gaddr(record) + 60), sp());
}

TEST_F(MessageScreens, TipsShowOnlyWithTheTipSettingOn) {
    for (u8 tips : {u8(0), u8(1)}) {
        // A profile of its own in a child: the setter saves the profile.
        const auto r = childstop::run([&] {
            // The empty document has to be in place before the setter runs, because the setting is
            // written into it.
            ref<ProfileStore>(profile()).profileDocument.ptr =
                ps::own_document(ps::new_empty_document(sp()), sp());
            f_001bc8b4(profile(), tips, 0, 0, sp());
            WString a{}, b{};
            cu::wstr_literal(a, u"", sp());
            cu::wstr_literal(b, u"", sp());
            // (controller, first text, two words, second text, duration)
            f_0006d698(c(), gaddr(&a), 0, 0, StackArgs(sp(), {gaddr(&b), 5000u}).sp);
            // The child's controller is out of the parent's reach, so the result travels as text.
            // With the setting on, the width is the 800 of play_state; with it off, the screen
            // keeps its initial 0.
            std::printf("setting=%u width=%d\n", lo32(f_001b81dc(profile(), 0, 0, 0, sp())) & 0xFF,
                        screen(offsetof(InGameController, tipScreen)).width);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string want = tips ? "setting=1 width=800" : "setting=0 width=0";
        EXPECT_NE(r.out.find(want), std::string::npos) << "tips off: the tip screen is not even prepared\n"
                                                       << r.out;
    }
}

TEST_F(MessageScreens, AMissingSubtitleChangesNothingAndAKnownOneStartsFromItsFirstLine) {
    // This local plays the part of the running subtitle. Only its address matters: a failed lookup
    // must leave the controller's pointer equal to it.
    StepSequence current{};
    k->subtitleRecord = gaddr(&current);
    cu::LocalText missing(u"no such subtitle", sp());
    f_0006d6e8(c(), missing.addr(), 0, 0, sp());
    EXPECT_EQ(k->subtitleRecord, gaddr(&current)) << "not even the current subtitle";

    const auto r = childstop::run([&] {
        // A two-line subtitle in the table, as the start-up's document adds them.
        const u32 table = lo32(f_001d575c(0, 0, 0, 0, sp()));
        StepSequenceNode pair{};
        cu::wstr_literal(pair.key, u"test_subtitle", sp());
        cu::LocalText line1(u"line.one", sp()), line2(u"line.two", sp());
        f_001d5c68(gaddr(&pair.sequence), line1.addr(), 1500, 0, sp());
        f_001d5c68(gaddr(&pair.sequence), line2.addr(), 700, 0, sp());
        // The sequence goes in as already played, on its second line. The index 0 and remaining
        // 1500 seen afterwards can therefore only come from a restart; 700 would mean the second
        // line was taken.
        pair.sequence.finished = 1;
        pair.sequence.index = 1;
        u32 result[4] = {};
        f_001d5ecc(gaddr(result), table, gaddr(&pair), 0, sp());
        f_0006d6e8(c(), gaddr(&pair.key), 0, 0, sp());
        const u32 rec = k->subtitleRecord;
        std::printf("changed=%d index=%d remaining=%d layout=%u\n", rec != gaddr(&current),
                    ref<StepSequence>(rec).index, ref<StepSequence>(rec).remaining, k->subtitleLayout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("changed=1 index=0 remaining=1500 layout=0"), std::string::npos)
        << "started from its first line; laid out on the next draw\n"
        << r.out;
    // The local sequence is gone by the time TearDown destroys the controller, so the pointer to
    // it is cleared first.
    k->subtitleRecord = 0;
}

}  // namespace

namespace {

// With subtitles off nothing is drawn, but the line is still laid out and its reveal counts set:
// a line that fits one chunk shows whole for its full time.
TEST_F(MessageScreens, WithSubtitlesOffTheLineIsStillLaidOutForTheReveal) {
    const auto r = childstop::run([&] {
        ref<ProfileStore>(profile()).profileDocument.ptr =
            ps::own_document(ps::new_empty_document(sp()), sp());
        f_001bc784(profile(), 0, 0, 0, sp());
        ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 976 * 4) = 10;
        StepSequence seq{};
        cu::LocalText line(u" ", sp());  // the literal key: its own text
        f_001d5c68(gaddr(&seq), line.addr(), 3000, 0, sp());
        f_001d5588(gaddr(&seq), 0, 0, 0, sp());
        k->subtitleRecord = gaddr(&seq);
        auto& banner = ref<BannerScreen>(c() + offsetof(InGameController, subtitleScreen));
        // A non-null root and the Shown state are enough to pass for an open banner, without
        // building its real layout.
        u32 root_word = 0;
        banner.root.ptr.obj = gaddr(&root_word);
        banner.state = BannerState::Shown;
        const u32 renderer = cu::alloc_object(sizeof(Renderer2D), sp());
        f_003559c8(renderer, 0, 0, 0, sp());
        f_0006d7e8(c(), renderer, 0, 0, sp());
        const u32 layout = k->subtitleLayout;
        // The line counts as whole when the reveal's glyph end equals the end of the layout's
        // vector. The test of layout comes first so that a missing layout prints whole=0 instead
        // of reading through null. Countdown and chunk time both equal the line's 3000, which
        // means that it was not split.
        std::printf("layout=%d whole=%d countdown=%d chunk=%d vertices=%d\n", layout != 0,
                    layout && k->subtitleGlyphEnd == ref<HeapVector>(layout).end, k->subtitleCountdown,
                    k->subtitleChunkTime, ref<Renderer2D>(renderer).vertex_count);
        // _Exit need not flush stdio, so the printed line is pushed out first. Leaving this way
        // also skips the cleanup of a controller whose fields point at locals of this lambda.
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("layout=1 whole=1 countdown=3000 chunk=3000 vertices=0"), std::string::npos)
        << r.out;
}

}  // namespace
