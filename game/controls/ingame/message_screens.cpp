// The in-game controller's message screens and subtitles: the world and object messages, the
// tip screen (shown only with tips on in the profile), starting a named subtitle and drawing its
// current line chunk by chunk below the subtitle screen.
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/ui_controllers/font_cache.h"
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_controllers/step_sequences.h"
#include "protos.h"

// A subtitle line whose key is this text shows the text itself.
const char16_t kSubtitleLiteralKey[] = u" ";
// The subtitle text box's x: ((k1 x screen scale) - k2) x k3; then its fixed y, width, height.
constexpr float kSubtitleBoxK1 = 160.0f, kSubtitleBoxK2 = 0.0f, kSubtitleBoxK3 = 1.0f;
constexpr s32 kSubtitleBoxY = 289, kSubtitleBoxW = 338, kSubtitleBoxH = 25;

namespace {

constexpr u32 TUNING_SUBTITLE_CHUNK = 976 * 4;
constexpr u32 PLAY_STATE_WIDTH = 4, PLAY_STATE_HEIGHT = 8;
constexpr u32 BLEND_ALPHA = 64;
// The checkpoint's description record and, in it, the key of its message.
constexpr u32 CHECKPOINT_RECORD = 8, RECORD_MESSAGE_KEY = 60;

InGameController& C(u32 a) { return ref<InGameController>(a); }
u32 member(u32 c, u32 offset) { return c + offset; }
bool truth(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 profile(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }

// A screen about to show: drawn from the HUD's assets, laid out for the play view.
void prepare(u32 c, u32 screen, u32 sp) {
    const InGameController& k = C(c);
    SharedPtr& source = ref<SharedPtr>(screen + offsetof(Screen, slotA));
    if (source.obj != k.hudAssets.ptr.obj) {
        SharedPtr old = source;
        shared_copy(source, k.hudAssets.ptr);
        shared_release(old, sp);
    }
    const u32 w = k.playState ? ref<u32>(k.playState + PLAY_STATE_WIDTH) : 0;
    const u32 h = k.playState ? ref<u32>(k.playState + PLAY_STATE_HEIGHT) : 0;
    f_001ed328(screen, w, h, 0, sp);
}

u32 vector_count(const u32 (&v)[3], u32 size) { return v[1] > v[0] ? (v[1] - v[0]) / size : 0; }

}  // namespace

// World message (controller, text).
GUEST_FN(f_0006d488) {
    if (!r0) return ret(0);  // no play state, no controller
    const u32 screen = member(r0, offsetof(InGameController, worldMessageScreen));
    prepare(r0, screen, sp);
    f_001d2f2c(screen, r1, 0, 0, sp);
    return ret(r0);
}

// The message of a checkpoint (controller, checkpoint); a checkpoint without a description shows
// nothing.
GUEST_FN(f_0006d530) {
    if (!r0) return ret(0);
    const u32 record = r1 ? ref<u32>(r1 + CHECKPOINT_RECORD) : 0;
    if (!record) return ret(r0);
    return f_0006d488(r0, record + RECORD_MESSAGE_KEY, 0, 0, sp);
}

// Object message (controller, the calling object's three words).
GUEST_FN(f_0006d53c) {
    if (!r0) return ret(0);  // no play state, no controller
    const u32 screen = member(r0, offsetof(InGameController, objectMessageScreen));
    prepare(r0, screen, sp);
    f_001d1c84(screen, r1, r2, r3, sp);
    return ret(r0);
}

// Tip (controller, first text, second text, two words; duration on the stack after the second
// word).
GUEST_FN(f_0006d5e0) {
    if (!r0) return ret(0);  // no play state, no controller
    const u32 screen = member(r0, offsetof(InGameController, tipScreen));
    prepare(r0, screen, sp);
    f_001de344(screen, r1, r2, r3, StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1)}).sp);
    return ret(r0);
}

// Tip when tips are on in the profile (controller, first text, two words, second text, duration).
GUEST_FN(f_0006d698) {
    if (!r0) return ret(0);
    if (!truth(f_001b81dc(profile(sp), 0, 0, 0, sp))) return ret(r0);
    return f_0006d5e0(r0, r1, stack_arg(sp, 0), r2, StackArgs(sp, {r3, stack_arg(sp, 1)}).sp);
}

// Starts a named subtitle (controller, name): a name not in the table changes nothing. Callers
// reach the controller of the current play state: without one every operation here does nothing.
GUEST_FN(f_0006d6e8) {
    if (!r0) return ret(0);  // no play state, no controller
    const u32 record = lo32(f_001d5a70(lo32(f_001d575c(0, 0, 0, 0, sp)), r1, 0, 0, sp));
    if (!record) return ret(r0);
    const u32 screen = member(r0, offsetof(InGameController, subtitleScreen));
    prepare(r0, screen, sp);
    f_001d7314(screen, 0, 0, 0, sp);
    C(r0).subtitleRecord = record;
    f_001d5588(record, 0, 0, 0, sp);
    controller_drop_subtitle_layout(r0, sp);
    return ret(r0);
}

// Draws the subtitle screen and the shown chunk of the current line (controller, renderer). The
// line is laid out on its first draw; with subtitles off only the drawing is skipped.
GUEST_FN(f_0006d7e8) {
    const u32 c = r0, r = r1;
    if (!c) return ret(0);
    InGameController& k = C(c);
    const u32 screen = member(c, offsetof(InGameController, subtitleScreen));
    const auto& banner = ref<BannerScreen>(screen);
    const bool shown_setting = truth(f_001b7ed8(profile(sp), 0, 0, 0, sp));
    if (shown_setting && banner.state != BannerState::Hidden) f_001d7150(screen, r, 0, 0, sp);
    const u32 record = k.subtitleRecord;
    if (!record || ref<StepSequence>(record).finished || !truth(f_001d6e54(screen, 0, 0, 0, sp)))
        return ret(c);
    const StepSequence& seq = ref<StepSequence>(record);
    const u32 lines = vector_count(seq.names, sizeof(WString));
    if (seq.index < 0 || u32(seq.index) >= lines) return ret(c);
    const u32 key = seq.names[0] + u32(seq.index) * sizeof(WString);
    const u32 durations = vector_count(seq.durations, 4);
    const s32 duration = u32(seq.index) < durations ? ref<s32>(seq.durations[0] + 4 * u32(seq.index)) : 0;

    const float scale = asf(lo32(f_0021b304(0, 0, 0, 0, sp)));
    const s32 box[4] = {arm_f2iz(((kSubtitleBoxK1 * scale) - kSubtitleBoxK2) * kSubtitleBoxK3), kSubtitleBoxY,
                        kSubtitleBoxW, kSubtitleBoxH};
    const u32 font_slot = lo32(f_001ce43c(0, 0, 0, 0, sp)) + offsetof(FontCache, defaultFont);
    const SharedPtr& font = ref<SharedPtr>(font_slot);

    if (!k.subtitleLayout) {
        WString text{};
        // The literal key is its own text; every other key is looked up in the text table.
        cu::LocalText literal(kSubtitleLiteralKey, sp);
        if (cu::wstr_equal(key, literal.addr(), sp))
            cu::wstr_copy(text, key, sp);
        else
            f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), key, 0, sp);
        const u32 layout = cu::alloc_object(sizeof(HeapVector), sp);
        if (layout) {
            const u32 run = lo32(f_003553cc(r, gaddr(&text), font.obj, 0, sp));
            f_00359570(layout, run, fbits(float(box[2])), 0, sp);
            k.subtitleLayout = layout;
            const HeapVector& v = ref<HeapVector>(layout);
            k.subtitleGlyphBegin = v.begin;
            const u32 n = (v.end - v.begin) / sizeof(TextLine);
            const s32 T = s32(ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + TUNING_SUBTITLE_CHUNK));
            if (T < 1 || n <= u32(T)) {
                // A chunk size of 0 from the data shows the line whole.
                k.subtitleGlyphEnd = v.end;
                k.subtitleCountdown = k.subtitleChunkTime = duration;
            } else {
                k.subtitleGlyphEnd = v.begin + u32(T) * sizeof(TextLine);
                const s32 chunks = s32((n + u32(T) - 1) / u32(T));
                k.subtitleCountdown = k.subtitleChunkTime = duration / chunks;
            }
        }
        cu::wstr_free(text, sp);
    }
    if (!shown_setting || !k.subtitleLayout) return ret(c);
    f_00353c14(r, BLEND_ALPHA, 0, 0, sp);
    if (font.obj) {
        auto& state = ref<Renderer2DState>(ref<Renderer2D>(r).states.end - sizeof(Renderer2DState));
        if (state.font.obj != font.obj) {
            SharedPtr old = state.font;
            shared_copy(state.font, font);
            shared_release(old, sp);
        }
    }
    const u32 colour = banner.text.ptr.obj ? lo32(f_0031567c(banner.text.ptr.obj, 0, 0, 0, sp)) : 0xFFFFFFFFu;
    f_00353d90(r, colour, 0, 0, sp);
    const TextAlignment centred{1, 0};
    f_00356a00(r, k.subtitleGlyphBegin, k.subtitleGlyphEnd, gaddr(box), StackArgs(sp, {gaddr(&centred)}).sp);
    return ret(c);
}
