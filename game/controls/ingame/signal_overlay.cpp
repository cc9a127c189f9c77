// The signal overlay's sequence: beeps under a blinking icon, a white rectangle collapsing on
// black, scrolling noise with a rolling band and scan lines, then the hand-back that fires the
// starting entity's named output. The play state lists it while it runs; with an entity it
// leaves the list at the end, without one it goes idle and draws nothing.
#include <cstring>

#include "game/audio/sound/sound_manager.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/overlay_support.h"
#include "game/controls/ingame/signal_overlay_layout.h"
#include "game/core/limits_record.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "protos.h"

// The class's limits record, filled by its reset operation.
s32 g_signal_overlay_limits[6];

// Destructors, Start, Update, Draw, IsActive, CoversScene, IsInSequence, GetTag, an operation
// with no effect and the limits reset.
GUEST_TABLE(vt_SignalOverlay, f_00065944, f_00067300, f_00065b74, f_00065b7c, f_00066094, f_000655b8,
            f_000655e0, f_000655c8, f_000655f8, f_00065600, f_00065604);

namespace {

constexpr u32 BLEND_ADD = 65, BLEND_MODULATE = 66, BLEND_REPLACE = 68, BLEND_IMAGE = 69;
constexpr u32 BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;
constexpr u32 NOISE_COLOUR = 0x66FFFFFFu, SCAN_LINE_COLOUR = 0x33FFFFFFu;
constexpr s32 RANDOM_END = 10, BAND_LAST_DRAW = 7;

SignalOverlay& O(u32 a) { return ref<SignalOverlay>(a); }
u32 tuning(u32 sp) { return lo32(f_0022f7b8(0, 0, 0, 0, sp)); }
float tf(u32 offset, u32 sp) { return ref<float>(tuning(sp) + offset); }
s32 ti(u32 offset, u32 sp) { return ref<s32>(tuning(sp) + offset); }

using overlay::display;
using overlay::image_size;
using overlay::Size;

void music_pause(u32 sp) { f_001c670c(lo32(f_001c67dc(0, 0, 0, 0, sp)), 0, 0, 0, sp); }
void music_resume(u32 sp) { f_001c66fc(lo32(f_001c67dc(0, 0, 0, 0, sp)), 0, 0, 0, sp); }

void fire_output(SignalOverlay& o, u32 sp) {
    WString name;
    cu::wstr_literal(name, kSignalOutputName, sp);
    f_0017d5f0(o.activator.ptr.obj, gaddr(&name), gaddr(&o.activator.ptr), 0, sp);
    cu::wstr_free(name, sp);
}
void play_beep(u32 sp) {
    WString name;
    cu::wstr_literal(name, kSignalBeepSound, sp);
    f_001c9edc(gaddr(&name), 0, 0, 0, sp);
    cu::wstr_free(name, sp);
}

// Keeps an offset within [-span, 0) by one step of span.
void wrap(float& v, s32 span) {
    if (v >= 0.0f)
        v -= float(span);
    else if (v < -float(span))
        v += float(span);
}

void fill(u32 r, float x0, float y0, float x1, float y1, u32 sp) {
    f_003571fc(r, fbits(x0), fbits(y0), fbits(x1), StackArgs(sp, {fbits(y1)}).sp);
}
void draw_at(u32 r, const SharedSlot& image, s32 x, s32 y, u32 sp) {
    f_003571bc(r, gaddr(&image.ptr), fbits(float(x)), fbits(float(y)), sp);
}
// An image tiled over the display from its offset: four copies cover it whatever the offset.
void draw_tiled(u32 r, const SharedSlot& image, float ox, float oy, Size d, u32 sp) {
    const s32 ix = arm_f2iz(ox), iy = arm_f2iz(oy);
    draw_at(r, image, ix, iy, sp);
    draw_at(r, image, d.w + ix, iy, sp);
    draw_at(r, image, ix, d.h + iy, sp);
    draw_at(r, image, d.w + ix, d.h + iy, sp);
}

// The in-game controller of the application's play state, or 0 while there is none.
u32 play_controller(u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 play = app ? ref<SharedPtr>(lo32(f_002054ac(app, 0, 0, 0, sp))).obj : 0;
    return play ? play + PLAY_STATE_CONTROLLER : 0;
}

// A named image of the HUD's textures, or an empty reference without a controller.
void look_up_image(SharedSlot& slot, u32 controller, const char16_t* name, u32 sp) {
    slot.unused = 0;
    if (!controller) {
        cu::shared_empty(slot.ptr, sp);
        return;
    }
    cu::LocalText n(name, sp);
    f_0006a2a0(gaddr(&slot.ptr), controller, n.addr(), 0, sp);
}

// The noise sound's handle, owned through a block that destroys it; an empty reference when
// the heap has no room for it.
void make_noise_sound(SharedSlot& slot, u32 sp) {
    slot.unused = 0;
    const u32 handle = cu::alloc_object(sound::kSoundHandleBytes, sp);
    if (handle) {
        cu::LocalText name(kSignalNoiseSound, sp);
        const float position[4] = {kSignalSoundPosition, kSignalSoundPosition, kSignalSoundPosition,
                                   kSignalSoundPosition};
        f_001c6e00(handle, name.addr(), gaddr(position), 0, sp);
        slot.ptr = cu::shared_owning(handle, sound::sound_handle_block_table(), sp);
        if (slot.ptr.ctrl) return;
        f_001c6d74(handle, 0, 0, 0, sp);
        gallocator_free(cu::default_allocator(sp), handle, 0, sp);
    }
    cu::shared_empty(slot.ptr, sp);
}

}  // namespace

// Constructor (block): idle, without an entity, with its five images from the HUD's textures
// and its noise sound.
GUEST_FN(f_00066720) {
    SignalOverlay& o = O(r0);
    std::memset(&o, 0, sizeof o);
    o.vtable = gaddr(vt_SignalOverlay);
    cu::shared_empty(o.activator.ptr, sp);
    o.phase = SIGNAL_IDLE;
    o.phaseTime = 0;
    const u32 controller = play_controller(sp);
    look_up_image(o.scanLineImage, controller, kSignalScanLineImage, sp);
    look_up_image(o.bandImage, controller, kSignalBandImage, sp);
    look_up_image(o.iconImage, controller, kSignalIconImage, sp);
    look_up_image(o.noiseImageA, controller, kSignalNoiseImageA, sp);
    look_up_image(o.noiseImageB, controller, kSignalNoiseImageB, sp);
    o.blinkTimer = 0;
    o.holdTimer = 0;
    o.bandY = kSignalBandStart;
    make_noise_sound(o.noiseSound, sp);
    return ret(r0);
}

// SetPhase (overlay, phase): the phase clock restarts and the phase's entry work is done.
GUEST_FN(f_0006599c) {
    const u32 self = r0;
    SignalOverlay& o = O(self);
    o.phase = s32(r1);
    o.phaseTime = 0;
    switch (o.phase) {
        case SIGNAL_BEEPS:
            o.blinkCounter = 3;
            o.blinkTimer = ti(SIGNAL_T_FIRST_BLINK, sp);
            break;
        case SIGNAL_COLLAPSE: {
            const Size d = display(sp);
            o.rectHeight = float(d.h);
            o.rectWidth = float(d.w);
            o.holdTimer = ti(SIGNAL_T_BLACK_HOLD, sp);
            music_pause(sp);
            if (o.activator.ptr.obj) fire_output(o, sp);
            break;
        }
        case SIGNAL_NOISE:
            if (o.noiseSound.ptr.obj) f_001c6c74(o.noiseSound.ptr.obj, 0, 0, 0, sp);
            o.noiseAX = o.noiseAY = o.noiseBX = o.noiseBY = kSignalNoiseStart;
            break;
        case SIGNAL_LEAVE:
            if (o.noiseSound.ptr.obj) f_001c6c4c(o.noiseSound.ptr.obj, 0, 0, 0, sp);
            music_resume(sp);
            if (!o.activator.ptr.obj) f_0006599c(self, SIGNAL_IDLE, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Start (overlay): the sequence begins with the beeps.
GUEST_FN(f_00065b74) { return f_0006599c(r0, SIGNAL_BEEPS, 0, 0, sp); }

// Update (overlay, dt in ms).
GUEST_FN(f_00065b7c) {
    const u32 self = r0;
    SignalOverlay& o = O(self);
    const s32 dt = s32(r1);
    o.phaseTime = s32(u32(o.phaseTime) + u32(dt));
    const float step = float(dt) / kSignalTimeUnit;
    switch (o.phase) {
        case SIGNAL_BEEPS:
            o.blinkTimer = s32(u32(o.blinkTimer) - u32(dt));
            if (o.blinkTimer <= 0) {
                const s32 before = o.blinkCounter--;
                if (o.blinkCounter < 0) {
                    play_beep(sp);
                    o.blinkCounter = 1;
                    o.blinkTimer = ti(SIGNAL_T_BLINK, sp);
                } else {
                    o.blinkTimer =
                        before == 1 || before == 2 ? ti(SIGNAL_T_BLINK, sp) : ti(SIGNAL_T_FIRST_BLINK, sp);
                }
            }
            if (o.phaseTime > ti(SIGNAL_T_BEEP_DURATION, sp)) f_0006599c(self, SIGNAL_COLLAPSE, 0, 0, sp);
            break;
        case SIGNAL_COLLAPSE: {
            const float end = float(ti(SIGNAL_T_RECT_END, sp));
            if (o.rectHeight > end) {
                o.rectHeight += step * tf(SIGNAL_T_RECT_H_RATE, sp);
                if (o.rectHeight < end) o.rectHeight = end;
            } else if (o.rectWidth > end) {
                o.rectWidth += step * tf(SIGNAL_T_RECT_W_RATE, sp);
            } else {
                o.rectHeight = kSignalRectRest;
                o.holdTimer = s32(u32(o.holdTimer) - u32(dt));
                if (o.holdTimer <= 0) f_0006599c(self, SIGNAL_NOISE, 0, 0, sp);
            }
            break;
        }
        case SIGNAL_NOISE: {
            const Size d = display(sp);
            const float band = float(image_size(o.bandImage).h);
            o.bandY += step * tf(SIGNAL_T_BAND_SPEED, sp);
            if (o.bandY > float(d.h))
                o.bandY -= float(d.h) + band;
            else if (o.bandY < -band)
                o.bandY += float(d.h) + band;
            o.noiseAX += step * float(ti(SIGNAL_T_NOISE_A_X, sp));
            o.noiseAY += step * float(ti(SIGNAL_T_NOISE_A_Y, sp));
            o.noiseBX += step * float(ti(SIGNAL_T_NOISE_B_X, sp));
            o.noiseBY += step * float(ti(SIGNAL_T_NOISE_B_Y, sp));
            wrap(o.noiseAX, d.w);
            wrap(o.noiseAY, d.h);
            wrap(o.noiseBX, d.w);
            wrap(o.noiseBY, d.h);
            if (o.phaseTime >= ti(SIGNAL_T_NOISE_DURATION, sp))
                f_0006599c(self, o.activator.ptr.obj ? SIGNAL_HANDBACK : SIGNAL_LEAVE, 0, 0, sp);
            break;
        }
        case SIGNAL_LEAVE: {
            // The play state's pass over its list holds a share of the overlay through this call.
            const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
            const u32 play = app ? ref<GameApplication>(app).playState.ptr.obj : 0;
            if (play) f_000b26ec(play, self, 0, 0, sp);
            break;
        }
        case SIGNAL_HANDBACK:
            f_0006599c(self, SIGNAL_LEAVE, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Draw (overlay, renderer).
GUEST_FN(f_00066094) {
    const SignalOverlay& o = O(r0);
    const u32 r = r1;
    const Size d = display(sp);
    const float w = float(d.w), h = float(d.h);
    switch (o.phase) {
        case SIGNAL_BEEPS: {
            // The icon's scale stays with this draw: the matrix is restored for what follows.
            const float s = tf(SIGNAL_T_ICON_SCALE, sp);
            f_00354d28(r, 0, 0, 0, sp);
            f_003545a0(r, fbits(s), fbits(s), fbits(1.0f), sp);
            f_00353c14(r, BLEND_IMAGE, 0, 0, sp);
            if (o.blinkCounter == 0 || o.blinkCounter == 2) draw_at(r, o.iconImage, 0, 0, sp);
            f_00353c04(r, 0, 0, 0, sp);
            break;
        }
        case SIGNAL_COLLAPSE:
            f_00353d90(r, BLACK, 0, 0, sp);
            fill(r, 0.0f, 0.0f, w, h, sp);
            if (o.rectHeight > 0.0f) {
                f_00353d90(r, WHITE, 0, 0, sp);
                const s32 x0 = arm_f2iz((w - o.rectWidth) * kSignalCentre);
                const s32 y0 = arm_f2iz((h - o.rectHeight) * kSignalCentre);
                const s32 x1 = arm_f2iz(float(x0) + o.rectWidth);
                const s32 y1 = arm_f2iz(float(y0) + o.rectHeight);
                fill(r, float(x0), float(y0), float(x1), float(y1), sp);
            }
            break;
        case SIGNAL_NOISE: {
            f_00353c14(r, BLEND_REPLACE, 0, 0, sp);
            f_00353d90(r, kSignalNoiseFill, 0, 0, sp);
            fill(r, 0.0f, 0.0f, w, h, sp);
            f_00353c14(r, BLEND_MODULATE, 0, 0, sp);
            f_00353d90(r, NOISE_COLOUR, 0, 0, sp);
            draw_tiled(r, o.noiseImageA, o.noiseAX, o.noiseAY, d, sp);
            draw_tiled(r, o.noiseImageB, o.noiseBX, o.noiseBY, d, sp);
            if (s32(lo32(f_00230b70(0, RANDOM_END, 0, 0, sp))) <= BAND_LAST_DRAW) {
                f_00353c14(r, BLEND_ADD, 0, 0, sp);
                f_00353d90(r, kSignalBandColour, 0, 0, sp);
                const Size band = image_size(o.bandImage);
                f_00356fc0(r, gaddr(&o.bandImage.ptr), fbits(0.0f), fbits(o.bandY),
                           StackArgs(sp, {fbits(w), fbits(o.bandY + kSignalBandHeight), 0u, 0u, u32(band.w),
                                          u32(kSignalBandSourceHeight)})
                               .sp);
            }
            f_00353c14(r, BLEND_MODULATE, 0, 0, sp);
            f_00353d90(r, SCAN_LINE_COLOUR, 0, 0, sp);
            for (s32 y = 0; y < d.h; y += kSignalScanLineStep) draw_at(r, o.scanLineImage, 0, y, sp);
            break;
        }
        case SIGNAL_LEAVE:
        case SIGNAL_HANDBACK:
            f_00353d90(r, kSignalEndFill, 0, 0, sp);
            fill(r, 0.0f, 0.0f, w, h, sp);
            break;
        default:
            break;
    }
    return ret(r0);
}

// The answers of the sequence: covering the scene from the collapse to the hand-back, active
// unless idle, in sequence while the screen is taken over.
GUEST_FN(f_000655e0) {
    const s32 p = O(r0).phase;
    return ret(p >= SIGNAL_COLLAPSE && p <= SIGNAL_HANDBACK ? 1 : 0);
}
GUEST_FN(f_000655b8) { return ret(O(r0).phase != SIGNAL_IDLE ? 1 : 0); }
GUEST_FN(f_000655c8) {
    const s32 p = O(r0).phase;
    return ret(p >= SIGNAL_COLLAPSE && p <= SIGNAL_LEAVE ? 1 : 0);
}
// GetTag (overlay): its first word.
GUEST_FN(f_000655f8) { return ret(ref<u32>(r0)); }
GUEST_FN(f_00065600) { return ret(r0, r1); }
// ResetLimits: the class's limits record back to its open range.
GUEST_FN(f_00065604) {
    write_default_limits(g_signal_overlay_limits);
    return ret(r0, r1);
}

// Destructors (overlay): the noise sound, the five images and the entity, in that order; the
// deleting form gives the object back to the default allocator.
GUEST_FN(f_00065944) {
    SignalOverlay& o = O(r0);
    o.vtable = gaddr(vt_SignalOverlay);
    shared_release(o.noiseSound.ptr, sp);
    for (SharedSlot* s : {&o.scanLineImage, &o.bandImage, &o.iconImage, &o.noiseImageA, &o.noiseImageB})
        shared_release(s->ptr, sp);
    shared_release(o.activator.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_00067300) {
    f_00065944(r0, 0, 0, 0, sp);
    if (r0) gallocator_free(cu::default_allocator(sp), r0, 0, sp);
    return ret(r0);
}
