// The in-game controller's one-time set-up with its play state: the HUD scene object, the HUD's
// asset file and textures, its layouts and widgets, the seven panels settled in their opening
// state, the weapon-slot buttons and labels; and the deleting destructor of a list-owning helper.
#include <cstring>

#include "game/camera/utility_support.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/ui_controllers/animator_layout.h"
#include "game/ui_controllers/screen_layout.h"
#include "guest_data.h"
#include "protos.h"

// The HUD's asset file and its five textures, in the order of the controller's texture slots:
// the overlay rectangle, the indicator icon, the rotating, the second and the first marker. The
// file is the prepared image the start-up has the registry cache under its image folder, and is
// read through the cache under that same path.
const char16_t kHudAssetFile[] = u"textures/hud.m3g";
const char16_t kHudTextureOverlay[] = u"hud_overlay";
const char16_t kHudTextureIndicator[] = u"hud_indicator";
const char16_t kHudTextureMarkerSpin[] = u"hud_marker_spin";
const char16_t kHudTextureMarkerB[] = u"hud_marker_b";
const char16_t kHudTextureMarkerA[] = u"hud_marker_a";
// The player's overlay layer and the HUD's root layouts.
const char16_t kHudLayerLayout[] = u"hud_player_layer";
const char16_t* const kHudRootLayout = hud::kRootLayout;
const char16_t* const kHudRootLayoutAlt = hud::kRootLayoutAlt;
// Elements of the player's layer that follow the screen scale.
const char16_t kHudScaledElement0[] = u"layer_scaled_0";
const char16_t kHudScaledElement1[] = u"layer_scaled_1";
const char16_t kHudScaledElement2[] = u"layer_scaled_2";
const char16_t kHudScaledElement3[] = u"layer_scaled_3";
// The elements the four masked panels animate.
const char16_t kHudPanelElement0[] = u"hud_panel_0";
const char16_t kHudPanelElement1[] = u"hud_panel_1";
const char16_t kHudPanelElement2[] = u"hud_panel_2";
const char16_t kHudPanelElement3[] = u"hud_panel_3";
// The two panel labels and their texts (the weapon-slot buttons are the HUD's, hud_names.h).
const char16_t* const kWeaponLabel = hud::kWeaponLabel;
const char16_t* const kActionLabel = hud::kActionLabel;
const char16_t* const kWeaponLabelText = hud::kWeaponLabelText;
const char16_t* const kActionLabelText = hud::kActionLabelText;

// The control block of a HUD panel: disposing of it deletes the panel.
GUEST_TABLE(vt_HudPanelBlock, f_0007d3d8, f_0007d3d8, f_0007d52c);

namespace {

constexpr s32 PANEL_MS = 275, WEAPON_PANEL_MS = 137;
constexpr u32 SETTLE_MS = 10000;
constexpr u32 PANEL_UPDATE = 3;
constexpr u32 COUNTED_ADD_REF = 3;
constexpr u32 FIRST_PANEL_ONLY = 1;
constexpr u32 PLAY_STATE_WIDTH = 4, PLAY_STATE_HEIGHT = 8;

InGameController& C(u32 a) { return ref<InGameController>(a); }

void assign(SharedSlot& dst, const SharedPtr& src, u32 sp) {
    SharedPtr old = dst.ptr;
    shared_copy(dst.ptr, src);
    shared_release(old, sp);
}

// The result of `lookup` (out shared reference, object, name) takes the slot's place.
void look_up(SharedSlot& dst, fn_t lookup, u32 object, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    SharedPtr found{0, 0};
    lookup(gaddr(&found), object, n.addr(), 0, sp);
    assign(dst, found, sp);
    shared_release(found, sp);
}

void layout_entry(SharedSlot& dst, const char16_t* key, u32 sp) {
    look_up(dst, f_0031df7c, lo32(f_00321dd8(0, 0, 0, 0, sp)), key, sp);
}

// A counted scene object sized for the display takes the controller's.
void make_hud_scene(InGameController& k, u32 sp) {
    const u32 display = ref<GameApplication>(lo32(f_00207ee8(0, 0, 0, 0, sp))).base.render.ptr.obj;
    const u32 record = display ? lo32(vcall(display, RENDER_VIEW_RECORD, 0, 0, 0, sp)) : 0;
    const u32 view = record ? ref<SharedPtr>(record).obj : 0;
    u32 scene = 0;
    if (view)
        f_002311ac(gaddr(&scene), u32(ref<StateContextView>(view).width),
                   u32(ref<StateContextView>(view).height), 0, sp);
    if (scene) vcall(scene, COUNTED_ADD_REF, 0, 0, 0, sp);
    const u32 old = k.hudScene;
    k.hudScene = scene;
    if (old) f_0003da64(old, 0, 0, 0, sp);
    if (scene) f_0003da64(scene, 0, 0, 0, sp);
}

// The HUD's asset file, loaded while the named-resource registry is locked; its images become
// textures of the 2D renderer; then the five named textures.
void load_assets(u32 c, u32 sp) {
    InGameController& k = C(c);
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    const u32 contents = lo32(f_0005f7a8(registry, 0, 0, 0, sp));
    // Without a registry there is nothing to load from: the HUD stays without assets.
    if (contents) {
        cu::LocalText name(kHudAssetFile, sp);
        SharedPtr loaded{0, 0};
        f_0035c7d0(gaddr(&loaded), name.addr(), contents, 0, sp);
        assign(k.hudAssets, loaded, sp);
        shared_release(loaded, sp);
        const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
        f_0032b73c(contents, renderer + offsetof(Renderer2D, renderer), 0, 0, sp);
    }
    f_0005f7a0(registry, 0, 0, 0, sp);
    SharedSlot* slots[5] = {&k.hudTexture0, &k.hudTexture1, &k.hudTexture2, &k.hudTexture3, &k.hudTexture4};
    const char16_t* names[5] = {kHudTextureOverlay, kHudTextureIndicator, kHudTextureMarkerSpin,
                                kHudTextureMarkerB, kHudTextureMarkerA};
    for (int i = 0; i < 5; i++) look_up(*slots[i], f_0035a77c, k.hudAssets.ptr.obj, names[i], sp);
}

// The elements of the player's layer that follow the screen scale get it in every layout entry.
void scale_layer(InGameController& k, u32 sp) {
    const u32 layer = k.hudLayout.ptr.obj;
    if (!layer) return;
    const u32 scale = lo32(f_00206910(0, 0, 0, 0, sp));
    for (const char16_t* name :
         {kHudScaledElement0, kHudScaledElement1, kHudScaledElement2, kHudScaledElement3}) {
        cu::LocalText n(name, sp);
        SharedPtr e{0, 0};
        f_0031b550(gaddr(&e), layer, n.addr(), 0, sp);
        if (e.obj) f_00317040(e.obj, scale, scale, 0, sp);
        shared_release(e, sp);
    }
}

// A panel over the HUD root, held by a block that deletes it; empty when it cannot be allocated.
void make_panel(SharedSlot& dst, fn_t construct, u32 root, s32 duration, const char16_t* element, u32 sp) {
    const u32 a = cu::alloc_object(sizeof(StaggerListAnimator), sp);
    SharedPtr p{0, 0};
    if (a) {
        construct(a, root, u32(duration), 0, sp);
        if (element) {
            cu::LocalText n(element, sp);
            f_001e57d0(a, n.addr(), 0, 0, sp);
        }
        p = cu::shared_owning(a, gaddr(vt_HudPanelBlock), sp);
    } else {
        cu::shared_empty(p, sp);
    }
    assign(dst, p, sp);
    shared_release(p, sp);
}

void settle(const SharedSlot& panel, u32 sp) {
    if (panel.ptr.obj) vcall(panel.ptr.obj, PANEL_UPDATE, SETTLE_MS, 0, 0, sp);
}

void set_label(const SharedSlot& label, const char16_t* text, u32 sp) {
    if (!label.ptr.obj) return;
    cu::LocalText t(text, sp);
    f_000d9964(label.ptr.obj, t.addr(), 0, 0, sp);
}

}  // namespace

// One-time set-up (controller, owner play state).
GUEST_FN(f_00076560) {
    const u32 c = r0;
    InGameController& k = C(c);
    k.playState = r1;
    const u32 w = ref<u32>(r1 + PLAY_STATE_WIDTH), h = ref<u32>(r1 + PLAY_STATE_HEIGHT);
    make_hud_scene(k, sp);
    load_assets(c, sp);
    layout_entry(k.hudLayout, kHudLayerLayout, sp);
    scale_layer(k, sp);

    const u32 prompt = c + offsetof(InGameController, promptController);
    f_001ed328(prompt, w, h, 0, sp);
    assign(ref<SharedSlot>(prompt + offsetof(Screen, slotA)), k.hudAssets.ptr, sp);
    // The prompt's buttons report their answers to the controller, as the HUD's do.
    ref<ScreenController>(prompt).owner = c;
    // The touch controls call back through their owner word.
    ref<ChainOwner>(c + offsetof(InGameController, touchLook)).word8 = c;

    if (k.altHudLayout) layout_entry(k.hudRoot, kHudRootLayoutAlt, sp);
    if (!k.altHudLayout || !k.hudRoot.ptr.obj) layout_entry(k.hudRoot, kHudRootLayout, sp);
    if (k.hudRoot.ptr.obj) f_003198b0(k.hudRoot.ptr.obj, 0, 0, 0, sp);
    const u32 widgets = c + offsetof(InGameController, hudWidgets);
    controller_fill_widgets(c, widgets, gaddr(&k.hudRoot.ptr), sp);

    const u32 root = gaddr(&k.hudRoot.ptr);
    const char16_t* elements[4] = {kHudPanelElement0, kHudPanelElement1, kHudPanelElement2,
                                   kHudPanelElement3};
    for (int i = 0; i < 4; i++) make_panel(k.panelState[i], f_001e7904, root, PANEL_MS, elements[i], sp);
    make_panel(k.weaponPanelState, f_001ebc1c, root, WEAPON_PANEL_MS, nullptr, sp);
    make_panel(k.actionPanelState, f_001e94d0, root, PANEL_MS, nullptr, sp);
    make_panel(k.confirmPanelState, f_001ebfa4, root, PANEL_MS, nullptr, sp);

    ObjectVector& buttons = k.weaponButtons;
    if (!buttons.begin) {
        const u32 block = cu::global_new(4 * sizeof(WeaponButtonEntry), sp);
        if (block) {
            std::memset(ptr<void>(block), 0, 4 * sizeof(WeaponButtonEntry));
            buttons = {block, block + 4 * u32(sizeof(WeaponButtonEntry)),
                       block + 4 * u32(sizeof(WeaponButtonEntry)), 0};
        }
    }
    const char16_t* const* names = hud::kWeaponSlots;
    for (u32 i = 0; buttons.begin && i < 4; i++)
        look_up(ref<WeaponButtonEntry>(buttons.begin + i * sizeof(WeaponButtonEntry)).widget, f_001ed730,
                widgets, names[i], sp);
    look_up(k.weaponLabel, f_001ed730, widgets, kWeaponLabel, sp);
    look_up(k.actionLabel, f_001ed730, widgets, kActionLabel, sp);

    f_00072808(c, 0, 0, 0, sp);
    settle(k.weaponPanelState, sp);
    f_000716b8(c, 0, 0, 0, sp);
    settle(k.actionPanelState, sp);
    f_00072ba4(c, 0, 0, 0, sp);
    settle(k.confirmPanelState, sp);
    f_0006eca8(c, FIRST_PANEL_ONLY, 0, 0, sp);
    for (const SharedSlot& p : k.panelState) settle(p, sp);

    set_label(k.weaponLabel, kWeaponLabelText, sp);
    set_label(k.actionLabel, kActionLabelText, sp);
    f_00072e24(c, ControllerMode::Play, 0, 0, sp);
    return ret(c);
}

// Deleting destructor of a helper owning a circular list of {next, previous, shared reference}
// nodes behind a head node (helper): every node's reference is let go and the node freed, then
// the head and the helper.
GUEST_FN(f_0006eac4) {
    struct Node {
        u32 next, prev;
        SharedPtr item;
    };
    const u32 head = ref<u32>(r0 + 4);
    if (head) {
        for (u32 n = ref<Node>(head).next; n && n != head;) {
            const u32 next = ref<Node>(n).next;
            shared_release(ref<Node>(n).item, sp);
            cu::global_delete(n, sp);
            n = next;
        }
        cu::global_delete(head, sp);
    }
    cu::global_delete(r0, sp);
    return ret(r0);
}
