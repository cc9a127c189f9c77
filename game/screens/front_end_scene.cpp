// The front-end menu's background scene: the per-frame update (background clip, animated objects,
// the camera placed at its anchor node), the camera's perspective, and the menu's reactions to
// the clips' events (field of view, full-screen overlays) with the number parsing of their texts.
#include <cstdlib>

#include "game/camera/animation/animation_types.h"
#include "game/core/types.h"
#include "game/scene/scene_types.h"
#include "game/screens/front_end_layout.h"
#include "game/shell/state_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace FrontEnd;

constexpr u32 OBJECT_ANIMATING = 32;
constexpr u32 NUMBER_BUFFER = 64;
constexpr u16 NUMBER_FIRST = 43, NUMBER_LAST = 122;  // '+' to 'z'
constexpr float kNearPlane = 1.0f, kFarPlane = 1000.0f;
constexpr float kWeightFull = 1.0f;    // K
constexpr float kFadeInStart = 0.0f;   // A1
constexpr float kFadeOutStart = 1.0f;  // A2
constexpr float kFadeInEnd = 1.0f;     // A3

// Clip-event keywords and the separator before their numbers.
constexpr char16_t kFieldOfView[] = u"fov";
constexpr char16_t kFadeIn[] = u"fade_in";
constexpr char16_t kFadeOut[] = u"fade_out";
constexpr char16_t kSeparator[] = u":";

template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}

u32 length(const char16_t* literal) {
    u32 n = 0;
    while (literal[n]) n++;
    return n;
}

bool starts(u32 text, const char16_t* keyword, u32 sp) {
    return s32(lo32(f_000c7990(text, gaddr(keyword), length(keyword), 0, sp))) == 0;
}

// The number that starts at unit `from` of the text: the units from '+' to 'z', at most 63.
double number_at(const WString& s, u32 from) {
    char buffer[NUMBER_BUFFER];
    u32 n = 0;
    for (u32 a = s.begin + 2 * from; a < s.end && n < NUMBER_BUFFER - 1; a += 2) {
        const u16 unit = ref<u16>(a);
        if (unit < NUMBER_FIRST || unit > NUMBER_LAST) break;
        buffer[n++] = char(unit & 0xFF);
    }
    buffer[n] = 0;
    return n ? std::strtod(buffer, nullptr) : 0.0;
}

// The number after the first separator (from the start when there is none).
float first_number(u32 text, u32 sp) {
    const s32 at_sep = s32(lo32(f_000c7990(text, gaddr(kSeparator), length(kSeparator), 0, sp)));
    return float(number_at(ref<WString>(text), u32(at_sep + 1)));
}
// The start of the last separator, or -1.
s32 last_separator(const WString& s) {
    const u32 units = (s.end - s.begin) / 2, n = length(kSeparator);
    s32 last = -1;
    for (u32 i = 0; i + n <= units; ++i) {
        bool match = true;
        for (u32 k = 0; k < n && match; ++k) match = ref<u16>(s.begin + 2 * (i + k)) == u16(kSeparator[k]);
        if (match) last = s32(i);
    }
    return last;
}

// The number after the last separator (from the start when there is none).
double last_number(const WString& s) {
    const s32 last = last_separator(s);
    return number_at(s, last < 0 ? 0 : u32(last) + 1);
}

void overlay(u32 s, float alpha) {
    at<float>(s, OverlayAlpha) = alpha;
    at<u32>(s, OverlayColour) = 0;
    at<u8>(s, OverlayOn) = 1;
}

}  // namespace

// Index of a literal in a text (text, literal, length in units): -1 when absent or longer.
GUEST_FN(f_000c7990) {
    const WString& s = ref<WString>(r0);
    const u32 units = (s.end - s.begin) / 2, n = r2;
    if (n > units) return ret(u32(-1));
    for (u32 i = 0; i + n <= units; ++i) {
        bool match = true;
        for (u32 k = 0; k < n && match; ++k) match = ref<u16>(s.begin + 2 * (i + k)) == ref<u16>(r1 + 2 * k);
        if (match) return ret(i);
    }
    return ret(u32(-1));
}

// The number after the last separator (text): the double in r0/r1.
GUEST_FN(f_000c8b6c) { return retd(last_number(ref<WString>(r0))); }

// Camera perspective (state, field of view).
GUEST_FN(f_000c7790) {
    const auto& a = ref<AppState>(r0);
    const float aspect = a.height ? float(a.width) / float(a.height) : 1.0f;
    const float fovy = asf(r1) / aspect;
    if (const u32 camera = at<u32>(r0, SceneCamera))
        f_00361964(camera, fbits(fovy), fbits(aspect), fbits(kNearPlane),
                   StackArgs(sp, {fbits(kFarPlane)}).sp);
    return ret(r0);
}

// Clip event begins (state, text).
GUEST_FN(f_000c9074) {
    if (starts(r1, kFieldOfView, sp))
        f_000c7790(r0, fbits(first_number(r1, sp)), 0, 0, sp);
    else if (starts(r1, kFadeIn, sp))
        overlay(r0, kFadeInStart);
    else if (starts(r1, kFadeOut, sp))
        overlay(r0, kFadeOutStart);
    return ret(r0);
}

// Clip event in progress (state, text, unused, weight).
GUEST_FN(f_000c92f8) {
    const float t = asf(r3);
    if (starts(r1, kFieldOfView, sp)) {
        const float a = first_number(r1, sp), b = float(last_number(ref<WString>(r1)));
        f_000c7790(r0, fbits((kWeightFull - t) * a + t * b), 0, 0, sp);
    } else if (starts(r1, kFadeIn, sp)) {
        overlay(r0, t);
    } else if (starts(r1, kFadeOut, sp)) {
        overlay(r0, kWeightFull - t);
    }
    return ret(r0);
}

// Clip event ends (state, text).
GUEST_FN(f_000c8f78) {
    if (starts(r1, kFieldOfView, sp))
        f_000c7790(r0, fbits(float(last_number(ref<WString>(r1)))), 0, 0, sp);
    else if (starts(r1, kFadeIn, sp))
        overlay(r0, kFadeInEnd);
    return ret(r0);
}

// The listener interface's entries: the state lies 68 bytes before it.
GUEST_FN(f_000c906c) { return f_000c9074(r0 - Listener, r1, r2, r3, sp); }
GUEST_FN(f_000c92f0) { return f_000c92f8(r0 - Listener, r1, r2, r3, sp); }
GUEST_FN(f_000c8f70) { return f_000c8f78(r0 - Listener, r1, r2, r3, sp); }

namespace {

bool playing(u32 player) { return ref<AnimationPlayer>(player).flags & PLAYER_PLAYING; }

// The scene has no animation (its definition file is missing), or its animation lacks the clip
// the page plays (the file is damaged): the player would hold the page forever, so the clip has
// run out at once, on the page's first update. An idle clip that the page's continuation plays
// then is not waited for either.
void run_out_missing_clip(u32 s, u32 player, u32 t, u32 sp) {
    const bool missing =
        !player || (playing(player) && !(ref<AnimationPlayer>(player).flags & PLAYER_CLIP_KNOWN));
    const bool first_update = t > 0 && at<s32>(s, PageTime) == s32(t);
    if (!missing || !first_update) return;
    if (player) ref<AnimationPlayer>(player).flags &= ~PLAYER_PLAYING;
    f_000d23d4(s, 0, 0, 0, sp);
}

}  // namespace

// Scene update (state, elapsed ms).
GUEST_FN(f_000d269c) {
    const u32 s = r0, t = r1;
    at<u8>(s, OverlayOn) = 0;
    const u32 player = at<u32>(s, ScenePlayer);
    if (player && playing(player) && (ref<AnimationPlayer>(player).flags & PLAYER_CLIP_KNOWN)) {
        f_00053d3c(player, t, 0, 0, sp);
        if (!playing(player)) f_000d23d4(s, 0, 0, 0, sp);
    } else {
        run_out_missing_clip(s, player, t, sp);
    }
    at<s32>(s, SceneTime) += s32(t);
    const auto& objects = at<ObjectVector>(s, Objects);
    for (u32 a = objects.begin; a != objects.end; a += 4) {
        const u32 o = ref<u32>(a);
        if (!o) continue;
        ref<u8>(o + OBJECT_ANIMATING) = 1;
        f_00368574(o, u32(at<s32>(s, SceneTime)), 0, 0, sp);
        ref<u8>(o + OBJECT_ANIMATING) = 0;
    }
    const u32 camera = at<u32>(s, SceneCamera), anchor = at<u32>(s, FrontEnd::Node);
    if (!camera || !anchor) return ret(s);
    float rigid[16] = {};  // a rigid transform: three rows of four and the translation
    f_0005c244(gaddr(rigid), s + SceneModel, anchor, 0, sp);
    alignas(8) Transform placed{};
    f_0036b780(gaddr(&placed), 0, 0, 0, sp);
    const float values[16] = {rigid[0], rigid[4], rigid[8],  0.0f, rigid[1],  rigid[5],  rigid[9],  0.0f,
                              rigid[2], rigid[6], rigid[10], 0.0f, rigid[12], rigid[13], rigid[14], 1.0f};
    for (int i = 0; i < 16; ++i) placed.m[i] = values[i];
    f_0036c4e4(camera, gaddr(&placed), 0, 0, sp);
    f_0036bb94(camera, fbits(1.0f), fbits(1.0f), fbits(1.0f), sp);
    f_0036bc00(camera, fbits(0.0f), fbits(0.0f), fbits(0.0f), sp);
    f_0036c128(camera, fbits(0.0f), fbits(0.0f), fbits(1.0f), StackArgs(sp, {fbits(0.0f)}).sp);
    f_0036f3c0(gaddr(&placed), 0, 0, 0, sp);
    return ret(s);
}
