// The 2D layer of the play screen, drawn over the 3D scene: the captured object or the entity
// overlays, the HUD elements, the darkening behind menus, the panels and the screen objects, in
// an order chosen by the in-game controller's state word and capture mode.
#include "game/controls/controls_layout.h"
#include "protos.h"

namespace {

// Words of the in-game controller the pass reads.
enum : u32 {
    C_WORLD = 4,
    C_SCREEN = 8,
    C_DRAW_WORD = 12,
    C_MENU_SCREEN = 292,
    C_STATE = 664,
    C_CAPTURE_MODE = 676,
    C_CAPTURED = 684,
    C_LAST_SCREEN = 688,
    C_PANEL_A = 836,
    C_PANEL_A_SHOWN = 972,
    C_PANEL_B = 3532,
    C_PANEL_B_SHOWN = 3660,
    C_PANEL_C = 4020,
    C_PANEL_C_STATE = 4148,
    C_MENU_GATE_A = 4912,
    C_MENU_GATE_B = 4924,
    C_NOTICE_SCREEN = 4960,
};
constexpr u32 WORLD_TARGET = 212, WORLD_DRAWN = 28;
constexpr u32 SCREEN_MODE = 5792;
constexpr s32 HUD_MODE_FULL = 2;
constexpr u32 BLEND_HUD = 64;
constexpr u32 TARGET_SLOT_BEGIN = 18, CAPTURED_SLOT_DRAW = 37, SLOT_DRAW = 4, GATE_SLOT = 4;

u32 word(u32 controller, u32 offset) { return ref<u32>(controller + offset); }
bool answers(u32 object, u32 sp) { return object && (lo32(vcall(object, GATE_SLOT, 0, 0, 0, sp)) & 0xFF); }

// One panel at most, when no capture and no menu is up.
void draw_panel(u32 c, u32 r, u32 o, u32 sp) {
    if (word(c, C_PANEL_B_SHOWN) != 0) {
        f_00069ef0(c, r, o, HUD_MODE_FULL, sp);
        if (word(c, C_PANEL_B_SHOWN) != 0) return;
    }
    if (word(c, C_PANEL_A_SHOWN) != 0) {
        if (s32(word(c, C_PANEL_C_STATE)) <= 1)
            f_00069fc0(c, r, o, HUD_MODE_FULL, sp);
        else if (word(c, C_PANEL_A_SHOWN) == 1)
            f_00069ed0(c, r, o, HUD_MODE_FULL, sp);
        return;
    }
    if (word(c, C_PANEL_C_STATE) != 0) f_00069ed0(c, r, o, HUD_MODE_FULL, sp);
}

}  // namespace

// The pass (controller, render context, a, b).
GUEST_FN(f_000790f4) {
    const u32 c = r0, context = r1;
    const u32 r = lo32(f_00356124(0, 0, 0, 0, sp));
    // The renderer binds to a word holding the render context, as every 2D pass of the states does.
    const u32 target = context;
    f_00356370(r, gaddr(&target), 0, 0, sp);
    vcall(context, TARGET_SLOT_BEGIN, word(c, C_DRAW_WORD), 0, 0, sp);
    f_00353c14(r, BLEND_HUD, 0, 0, sp);

    const s32 s = s32(word(c, C_STATE));
    const u32 world = word(c, C_WORLD);
    if (s == 0 || s == 1 || s == 3) {
        const s32 m = s32(word(c, C_CAPTURE_MODE));
        if (m == 2) {
            if (const u32 captured = word(c, C_CAPTURED))
                vcall(captured, CAPTURED_SLOT_DRAW, gaddr(&target), 1, 0, sp);
        } else if (m == 1) {
            f_0018f338(world ? ref<u32>(world + WORLD_TARGET) : 0, r, 1, 0, sp);
        } else if (m != 3) {
            f_0006a1c0(c, r, 1, 0, sp);
            f_00078cfc(c, r, 1, 0, sp);
        }
    }
    const u32 flag = s <= 3 && s >= 0 ? 1 : 0;
    f_0006c5a4(c, r, flag, 0, sp);
    f_0006d7e8(c, r, flag, 0, sp);
    if (const u32 drawn = world ? ref<u32>(world + WORLD_DRAWN) : 0) vcall(drawn, SLOT_DRAW, 0, 0, 0, sp);

    if (s >= 2 && s <= 14) {
        f_0006c17c(c, r, 0, 0, sp);
        if (s >= 11 && s <= 13) {
            if (answers(word(c, C_MENU_GATE_B), sp) && answers(word(c, C_MENU_GATE_A), sp))
                f_001edcb0(c + C_MENU_SCREEN, r, 0, 0, sp);
        } else if (s == 14) {
            f_001edcb0(c + C_MENU_SCREEN, r, 0, 0, sp);
        }
    }
    if (s == 3) {
        f_001edcb0(c + C_NOTICE_SCREEN, r, 3, 0, sp);
    } else {
        const u32 o = word(c, C_SCREEN);
        // Before the controller's set-up there is no play state to ask.
        if (o && s32(ref<u32>(o + SCREEN_MODE)) == HUD_MODE_FULL) {
            // The crosshair overlay belongs to play: while a menu is up it would lie over the
            // menu's buttons and its question, which are drawn before it.
            if (!(lo32(f_0006e498(c, 0, 0, 0, sp)) & 0xFF)) f_0006d188(c, r, o, HUD_MODE_FULL, sp);
            if (!(lo32(f_00068214(c, 0, 0, 0, sp)) & 0xFF)) f_0006adb0(c, r, o, HUD_MODE_FULL, sp);
            f_0006d348(c, r, o, HUD_MODE_FULL, sp);
            if (word(c, C_CAPTURE_MODE) == 0 && !(lo32(f_0006e498(c, 0, 0, 0, sp)) & 0xFF))
                draw_panel(c, r, o, sp);
            f_001edcb0(c + C_NOTICE_SCREEN, r, 0, 0, sp);
            f_001edcb0(c + C_LAST_SCREEN, r, 0, 0, sp);
        }
    }
    f_00354ec8(r, 0, 0, 0, sp);
    return ret(0);
}

// Forwarder (controller, render context, a, b).
GUEST_FN(f_0007942c) { return f_000790f4(r0, r1, r2, r3, sp); }
