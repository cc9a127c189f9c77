// The upgrade station's visit: its eleven states with their entry actions, the per-frame moves
// between them, activation, the player's use request, the named events of its pages, and the
// building of its two pages through the widget factory.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/station_page_widgets.h"
#include "game/ui_widgets/stations/upgrade_station_data.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace us = upgrade_station;

// The factory's call record (manager, invoker) and its member function.
GUEST_TABLE(vt_StationFactoryCall, f_00082e34, f_000834f4);
GUEST_TABLE(vt_StationFactoryMember, f_00084eac);

namespace {

// The highest state number, not a count: SetState accepts 0 to 10 inclusive.
constexpr u32 kStates = 10;
// Both pauses, after the pages are built and while leaving, use this value. Draw divides the same
// timer by 500, so a change here also changes how far the fade gets: at 300 ms it stands at 0.6,
// or at 0.4 when leaving.
constexpr u32 kPagesPause = 300;
constexpr s32 kTransitionLength = 1100;
constexpr u32 kCaptureStation = 2;
constexpr s32 kPlayerArrived = 20;
constexpr u32 kPlayerInStation = 0x4000;
constexpr s32 kStationCameraMode = 11, kPlayCameraMode = 2;
constexpr u32 kTuningCameraBlend = 3604;
// The view of the station: the point looked at above its position, the camera along its axes.
constexpr float kCamBase = 0.0f, kCamLift = 1.5f, kCamBack = 3.0f, kCamSide = 0.0f, kCamField = 1.0f;
constexpr u32 kAnimationPlaying = 2;
// Byte sizes of the raw blocks in which f_001ec7ec and f_001e5410 construct their objects; each
// must cover the whole object, or the constructor writes past the block.
constexpr u32 TRANSITION_SIZE = 84, CONFIRM_SIZE = 32;
// Where the controller keeps its page input pointer, and the in-game controller's one.
constexpr u32 CONTROLLER_INPUT = 456;

UpgradeStation& S(u32 s) { return ref<UpgradeStation>(s); }
u32 controller_of(u32 s) { return s + offsetof(UpgradeStation, screen); }

void play_clip(u32 s, const char16_t* clip, u32 sp) { vcall(s, EntitySlot::PlayClip, gaddr(clip), 0, 0, sp); }

void play_sound(u32 s, const char16_t* sound, u32 sp) {
    cu::LocalText name(sound, sp);
    f_0017e1e8(s, name.addr(), 0, 1, sp);
}

// With no model or no animation player the answer is false, so the opening and closing states then
// end at the next update instead of waiting for a clip that can't finish.
bool clip_playing(u32 s) {
    const u32 anim = ref<Entity>(s).model.ptr.obj;
    const u32 player = anim ? ref<u32>(anim + 24) : 0;
    return player && (ref<u32>(player + 44) & kAnimationPlaying);
}

// The camera's blend time in milliseconds: a whole-number word of the tuning record.
s32 camera_blend(u32 sp) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + kTuningCameraBlend); }

// Only the low byte of the result register carries the answer, hence the mask.
bool in_reach(u32 s, u32 sp) { return lo32(f_00083590(s, 0, 0, 0, sp)) & 0xFF; }

// The result can be 0, so callers test it before use.
u32 player_of(u32 s, u32 sp) { return lo32(f_00177ff8(s, 0, 0, 0, sp)); }

// The widget of a name on page A, narrowed by the checked cast.
SharedPtr page_a_widget(u32 s, const char16_t* name, u32 sp) {
    cu::LocalText key(name, sp);
    SharedPtr found{}, narrowed{};
    f_001ed730(gaddr(&found), s + offsetof(UpgradeStation, pageA), key.addr(), 0, sp);
    // The cast writes a second reference, so the looked-up one is released here and the caller
    // owns the returned one, to be given back with f_000917e8.
    f_00084a94(gaddr(&narrowed), gaddr(&found), 0, 0, sp);
    f_000917e8(gaddr(&found), 0, 0, 0, sp);
    return narrowed;
}

// A new page transition over page A's root list, stored at +1008 and set to a state.
void start_transition(u32 s, const char16_t* widget_name, u32 state, u32 sp) {
    SharedPtr widget = page_a_widget(s, widget_name, sp);
    const u32 t = screens::allocate_widget(TRANSITION_SIZE, sp);
    if (!t) widgetshared::out_of_memory("page transition");
    // The transition is handed the address of page A's root slot, so the page must already be
    // built when this runs.
    f_001ec7ec(t, s + offsetof(UpgradeStation, pageA) + offsetof(Screen, root), u32(kTransitionLength),
               gaddr(&widget), sp);
    SharedPtr held{};
    f_00083b48(gaddr(&held), t, 0, 0, sp);
    // Plain copies move ownership without touching the counts: the slot takes over the reference
    // in held, and the previous transition is released only once the slot no longer points at it.
    SharedPtr old = S(s).pageTransition.ptr;
    S(s).pageTransition.ptr = held;
    widgetshared::release(gaddr(&old), WidgetSlot::DeletingDestructor, sp);
    // State 0 is used for the transition into the pages and 1 for the one out of them. The pointer
    // t stays valid because the slot now holds a reference.
    f_001e2a74(t, state, 0, 0, sp);
    f_000917e8(gaddr(&widget), 0, 0, 0, sp);
}

// Rewrites the camera's preset for the station mode from the station's position and axes, then
// starts the blend to that mode. Without a world or camera the view stays as it is.
void station_view(u32 s, u32 sp) {
    const u32 world = ref<Entity>(s).world;
    const u32 camera = world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0;
    if (!camera) return;
    SharedPtr preset{};
    f_0003d858(gaddr(&preset), camera, u32(kStationCameraMode), 0, sp);
    if (const u32 p = preset.obj) {
        const float* at = ptr<float>(lo32(vcall(s, EntitySlot::GetPosition, 0, 0, 0, sp)));
        float f[4] = {}, a[4] = {};
        f_0017e868(gaddr(f), s, 0, 0, sp);
        f_0017ec74(gaddr(a), s, 0, 0, sp);
        const float look[3] = {at[0] + kCamBase, at[1] + kCamLift, at[2] + kCamBase};
        float* w = ptr<float>(p);
        // Words 5 to 7 take the point looked at, words 1 to 3 the camera position. For a station
        // at (10, 0, 5) with first axis (0, 0, 1) the point is (10, 1.5, 5) and the camera (10,
        // 1.5, 8); the side axis adds nothing while kCamSide is 0.
        for (int i = 0; i < 3; i++) {
            w[5 + i] = look[i];
            w[1 + i] = look[i] + f[i] * kCamBack + a[i] * kCamSide;
        }
        // Words 9 to 12 become 0, 1, 0, 0. kCamBase serves here as plain zero, so changing it to
        // shift the view would alter these words as well.
        w[8] = w[4] = w[9] = w[11] = w[12] = kCamBase;
        w[10] = kCamField;
    }
    f_0006995c(gaddr(&preset), 0, 0, 0, sp);
    // The blend starts only after the preset is filled in, and it starts even when no preset was
    // found.
    f_0003ddb4(camera, u32(kStationCameraMode), u32(camera_blend(sp)), 0, sp);
}

// Puts a new confirmation transition over page B's root list into its slot, then gives the
// controller the question's text and the address of that slot. The slot has to be filled before
// the last call.
void open_confirmation(u32 s, u32 sp) {
    SharedPtr list{};
    widgetshared::copy(list, S(s).pageB.root.ptr);
    const u32 t = screens::allocate_widget(CONFIRM_SIZE, sp);
    if (!t) widgetshared::out_of_memory("confirmation");
    f_001e5410(t, gaddr(&list), u32(kTransitionLength), 0, sp);
    SharedPtr held{};
    f_00083b48(gaddr(&held), t, 0, 0, sp);
    SharedPtr old = S(s).confirmTransition.ptr;
    S(s).confirmTransition.ptr = held;
    widgetshared::release(gaddr(&old), WidgetSlot::DeletingDestructor, sp);
    WString text = screens::localised(us::kConfirmKey, sp);
    f_001d4f8c(controller_of(s), gaddr(&text), 0, 0, sp);
    screens::free_wstring(text, sp);
    f_001d3a90(controller_of(s), s + offsetof(UpgradeStation, confirmTransition), 0, 0, sp);
    stations::release_list(gaddr(&list), sp);
}

// Reads a string at +8 of the event, so it may only be used on named events; the input handler
// checks the event kind before calling f_000904b0.
bool named(u32 event, const char16_t* name) { return screens::same_text(ref<WString>(event + 8), name); }

// Builds one page from a layout of the UI manager, its widgets made by the station's factory.
void build_page(u32 s, u32 page, const char16_t* key, u32 sp) {
    const u32 ingame = lo32(f_0017c790(0, 0, 0, 0, sp));
    if (ingame) {
        const SharedPtr& input = ref<SharedPtr>(ingame + CONTROLLER_INPUT);
        SharedPtr& mine = ref<Screen>(page).slotA.ptr;
        // The page shares the in-game controller's input object. When both already hold the same
        // object the counts are left alone; otherwise the new reference is taken before the old
        // one is given up.
        if (mine.obj != input.obj) {
            SharedPtr old = mine;
            widgetshared::copy(mine, input);
            shared_release(old, sp);
        }
        // Width and height come back as float bits in a register and are cut towards zero:
        // 0x44A00000 is 1280.0 and gives 1280.
        const s32 w = arm_f2iz(asf(lo32(f_0006a264(ingame, 0, 0, 0, sp))));
        const s32 h = arm_f2iz(asf(lo32(f_0006a228(ingame, 0, 0, 0, sp))));
        f_001ed328(page, u32(w), u32(h), 0, sp);
    }
    cu::LocalText name(key, sp);
    SharedPtr layout{};
    f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), name.addr(), 0, sp);
    // A callable is a manager word plus three words of storage. The zeroed one stands for no
    // callable. Both are locals, valid only while this function runs.
    struct {
        u32 manager;
        u32 storage[3];
    } factory{}, none{};
    // Binds the factory's member function to this station, so the widgets of the page are made
    // with the station as the object.
    f_00082e00(gaddr(factory.storage), vt_StationFactoryMember[0], 0, s, sp);
    // Bit 0 of the manager word is a tag on the table's aligned address; it must be masked off
    // before the address is followed.
    factory.manager = gaddr(vt_StationFactoryCall) | 1;
    // The fifth argument, the station, doesn't fit the four registers and travels on the guest
    // stack.
    f_001ee0d4(page, gaddr(&layout), gaddr(&factory), gaddr(&none), StackArgs(sp, {s}).sp);
    stations::release_list(gaddr(&layout), sp);
}

// Under an element list, the container of a name (empty when none).
SharedPtr container_below(u32 list, const char16_t* name, u32 sp) {
    // A null list yields an empty element, so lookups can be chained through missing levels
    // without a test at each step. The caller releases the result with release_element.
    SharedPtr out{};
    if (list)
        f_0031c07c(gaddr(&out), list, gaddr(name), 0, sp);
    else
        out = screens::empty_element(sp);
    return out;
}

}  // namespace

// SetState (station, state): the time restarts and the state's entry action runs.
GUEST_FN(f_0008fe58) {
    const u32 self = r0, st = r1;
    UpgradeStation& s = S(self);
    // Read before the overwrite: the entry actions of Open and PageA depend on where the station
    // came from.
    const s32 old = s.state;
    s.timer = 0;
    s.state = s32(st);
    // The comparison is unsigned, so a negative value ends here too, with state and timer already
    // written and no entry action run.
    if (st > kStates) return ret(self);
    switch (st) {
        case StationState::Closed:
            play_clip(self, us::kClipClosed, sp);
            f_00083c98(self + offsetof(UpgradeStation, pageTransition), 0, 0, 0, sp);
            break;
        case StationState::Opening:
            play_sound(self, us::kSoundOpen, sp);
            play_clip(self, us::kClipOpen, sp);
            break;
        case StationState::Open:
            play_clip(self, us::kClipOpenIdle, sp);
            // Open is also reached from Opening, where no visit took place; only after Leaving are
            // there the controller and player calls of Entering to follow up.
            if (old == StationState::Leaving) {
                if (const u32 ingame = lo32(f_0017c790(0, 0, 0, 0, sp))) f_0007426c(ingame, self, 0, 0, sp);
                if (const u32 player = player_of(self, sp)) f_0019326c(player, 0, 0, 0, sp);
            }
            break;
        case StationState::Entering:
            // Cleared at the start of each visit, so that the test in Leaving sees only purchases
            // made since.
            s.committed = 0;
            if (const u32 player = player_of(self, sp)) f_00193288(player, self, 0, 0, sp);
            if (const u32 ingame = lo32(f_0017c790(0, 0, 0, 0, sp)))
                f_000763dc(ingame, self, kCaptureStation, 0, sp);
            station_view(self, sp);
            break;
        case StationState::PagesBuilt:
            // The pages come first, because the transition looks up its widget on page A and works
            // on that page's root.
            f_0008ef60(self, 1, 0, 0, sp);
            if (const u32 root = s.pageA.root.ptr.obj) f_00319a34(root, 0, 0, 0, sp);
            start_transition(self, us::kTransitionIn, 0, sp);
            break;
        case StationState::PageA:
            // Coming from page B both pages are built anew; coming from state 5 the pages made in
            // PagesBuilt are kept.
            if (old == StationState::PageB) {
                f_0008ef60(self, 0, 0, 0, sp);
                f_00083c98(self + offsetof(UpgradeStation, confirmTransition), 0, 0, 0, sp);
            }
            break;
        case StationState::PageB:
            // The confirmed purchase sets PageB while already in PageB, so this refresh must also
            // work when the page is current.
            f_000844ac(self, 0, 0, 0, sp);
            break;
        // The way out of the pages: the transition started here is advanced by the update, which
        // goes on to Leaving when it has finished.
        case 8:
            start_transition(self, us::kTransitionOut, 1, sp);
            break;
        case StationState::Leaving: {
            const u32 world = ref<Entity>(self).world;
            if (const u32 camera = world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0)
                f_0003ddb4(camera, u32(kPlayCameraMode), u32(camera_blend(sp)), 0, sp);
            if (s.committed)
                if (const u32 game = lo32(f_00179250(0, 0, 0, 0, sp))) f_000b36d0(game, 0, 0, 0, sp);
            break;
        }
        case 10:
            play_sound(self, us::kSoundClose, sp);
            play_clip(self, us::kClipClose, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Per-frame update (station, ms).
GUEST_FN(f_0009083c) {
    const u32 self = r0, dt = r1;
    UpgradeStation& s = S(self);
    f_001261e8(self, dt, 0, 0, sp);
    vcall(self, EntitySlot::StationOperation, dt, 0, 0, sp);
    // Time is added before the state is examined, so the tests below include the current frame.
    s.timer += dt;
    f_001d3e28(controller_of(self), dt, 0, 0, sp);
    if (const u32 c = s.confirmTransition.ptr.obj) vcall(c, ScreenStateMachineSlot::Update, dt, 0, 0, sp);
    // Advances the page transition and reports whether it has finished. It is called only in
    // states 5 and 8, so the transition stands still in other states, and a missing one counts as
    // finished so that neither state can hang.
    auto transition_done = [&] {
        const u32 t = s.pageTransition.ptr.obj;
        if (!t) return true;
        vcall(t, ScreenStateMachineSlot::Update, dt, 0, 0, sp);
        return (lo32(vcall(t, ScreenStateMachineSlot::Finished, 0, 0, 0, sp)) & 0xFF) != 0;
    };
    switch (s.state) {
        case StationState::Closed:
            if (in_reach(self, sp)) f_0008fe58(self, StationState::Opening, 0, 0, sp);
            break;
        case StationState::Opening:
            if (!clip_playing(self)) f_0008fe58(self, StationState::Open, 0, 0, sp);
            break;
        case StationState::Open:
            if (!in_reach(self, sp)) f_0008fe58(self, 10, 0, 0, sp);
            break;
        // The pages are built only once the player's own check reports true; with no player the
        // station remains in this state.
        case StationState::Entering: {
            const u32 player = player_of(self, sp);
            if (player && (lo32(f_00187514(player, 0, 0, 0, sp)) & 0xFF))
                f_0008fe58(self, StationState::PagesBuilt, 0, 0, sp);
            break;
        }
        case StationState::PagesBuilt:
            // The pause must be exceeded, not just reached: with 16 ms frames, 18 frames give 288
            // and the 19th gives 304, which moves on.
            if (s.timer > kPagesPause) f_0008fe58(self, 5, 0, 0, sp);
            break;
        case 5:
            if (transition_done()) f_0008fe58(self, StationState::PageA, 0, 0, sp);
            break;
        case 8:
            if (transition_done()) f_0008fe58(self, StationState::Leaving, 0, 0, sp);
            break;
        case StationState::Leaving:
            // Leaving goes back to Open, not Closed, so a player still in reach can use the
            // station again at once; otherwise the next update starts the closing.
            if (s.timer > kPagesPause) f_0008fe58(self, StationState::Open, 0, 0, sp);
            break;
        case 10:
            if (!clip_playing(self)) f_0008fe58(self, StationState::Closed, 0, 0, sp);
            break;
        // The two page states change only through named events.
        default:
            break;
    }
    return ret(self);
}

// Activation (station, three words for the base): the model, the markers, the screen size, the
// controller's input, then closed.
GUEST_FN(f_00090a30) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    // Without this component the model steps are skipped, while the controller setup and the
    // initial state still follow.
    if (const u32 component = ref<u32>(self + 44)) {
        const u32 node = ref<u32>(component + 8);
        vcall(self, EntitySlot::ModelNodeSet, node, component, 0, sp);
        if (node) f_00368574(node, 0, 0, 0, sp);
        vcall(self, 29, node, 0, 0, sp);
        f_001269fc(self, 0, 0, 0, sp);
        f_001278a4(self, node, 0, 0, sp);
    }
    if (const u32 ingame = lo32(f_0017c790(0, 0, 0, 0, sp))) {
        const s32 w = arm_f2iz(asf(lo32(f_0006a264(ingame, 0, 0, 0, sp))));
        const s32 h = arm_f2iz(asf(lo32(f_0006a228(ingame, 0, 0, 0, sp))));
        f_001ed328(controller_of(self), u32(w), u32(h), 0, sp);
        const SharedPtr& input = ref<SharedPtr>(ingame + CONTROLLER_INPUT);
        SharedPtr& mine = S(self).screen.screen.slotA.ptr;
        if (mine.obj != input.obj) {
            SharedPtr old = mine;
            widgetshared::copy(mine, input);
            shared_release(old, sp);
        }
    }
    S(self).screen.owner = self;
    // Comes last, since the entry action of Closed plays a clip and needs the model set up above.
    f_0008fe58(self, StationState::Closed, 0, 0, sp);
    return ret(self);
}

// Use request (station) -> accepted: only while opening or open.
GUEST_FN(f_00090b8c) {
    const u32 self = r0;
    const s32 st = S(self).state;
    // Reach and nearby hostiles aren't tested here; that is the job of the use test f_000836f4. A
    // request during Opening cuts the opening short and goes straight to Entering.
    if (st != StationState::Opening && st != StationState::Open) return ret(0);
    play_sound(self, us::kSoundUse, sp);
    f_0008fe58(self, StationState::Entering, 0, 0, sp);
    return ret(1);
}

// Named events of the pages (station, event) -> handled.
GUEST_FN(f_000904b0) {
    const u32 self = r0, event = r1;
    UpgradeStation& s = S(self);
    // An open dialog has a kind other than 0: 2 takes the yes answer, 1 the ok. Leave, back and
    // confirm are refused meanwhile, and a result of 0 lets the input handler pass the event on to
    // the dialog.
    const bool dialog = s.screen.kind != 0;
    if (s.state == StationState::PageA) {
        if (named(event, us::kEventLeave)) {
            if (dialog) return ret(0);
            f_0008fe58(self, 8, 0, 0, sp);
            return ret(1);
        }
        if (named(event, us::kEventNext)) {
            f_0008fe58(self, StationState::PageB, 0, 0, sp);
            return ret(1);
        }
        return ret(0);
    }
    if (s.state != StationState::PageB) return ret(0);
    if (named(event, us::kEventBack)) {
        if (dialog) return ret(0);
        // Runs before the state change, because entering PageA from PageB rebuilds the pages
        // immediately.
        f_0008e560(self, 0, 0, 0, sp);
        f_0008fe58(self, StationState::PageA, 0, 0, sp);
        return ret(1);
    }
    if (named(event, us::kEventConfirm)) {
        // With nothing pending, begin equals end and no question is opened.
        if (dialog || s.pending.begin == s.pending.end) return ret(0);
        open_confirmation(self, sp);
        return ret(1);
    }
    if (named(event, us::kEventYes) && s.screen.kind == 2) {
        // Remembered until Leaving, which makes its extra call on the game object only when this
        // is set.
        s.committed = 1;
        f_001d3d50(controller_of(self), 0, 0, 0, sp);
        f_0008e648(self, 0, 0, 0, sp);
        // Setting the state it is already in reruns the entry action, so points, icon, stat panel
        // and tree reflect the purchase.
        f_0008fe58(self, StationState::PageB, 0, 0, sp);
        return ret(1);
    }
    if (named(event, us::kEventOk) && s.screen.kind == 1) {
        f_001d3d50(controller_of(self), 0, 0, 0, sp);
        return ret(1);
    }
    if (named(event, us::kEventNo)) {
        if (!dialog) return ret(0);
        f_001d3d50(controller_of(self), 0, 0, 0, sp);
        return ret(1);
    }
    return ret(0);
}

// Builds the two pages (station, first: 1 on entering, 0 on returning to page A).
GUEST_FN(f_0008ef60) {
    const u32 self = r0, first = r1;
    UpgradeStation& s = S(self);
    const u32 page_a = self + offsetof(UpgradeStation, pageA),
              page_b = self + offsetof(UpgradeStation, pageB);
    // During each build currentPage names the page being built, so code called from the build that
    // uses the current page reaches the right one.
    s.currentPage = page_a;
    build_page(self, page_a, us::kPageALayout, sp);
    {
        SharedPtr group = container_below(s.pageA.root.ptr.obj, us::kFadeGroup, sp);
        if (group.obj) {
            const SharedPtr& list = ref<UiContainer>(group.obj).layout.ptr;
            // Keeps a counted reference to the group's list, which draw fades while the pages open
            // and close. A rebuild that finds the same list leaves the counts alone.
            if (list.obj != s.fadeGroup.ptr.obj) {
                SharedPtr old = s.fadeGroup.ptr;
                widgetshared::copy(s.fadeGroup.ptr, list);
                stations::release_list(gaddr(&old), sp);
            }
        }
        screens::release_element(group, sp);
    }
    {
        SharedPtr outer = container_below(s.pageA.root.ptr.obj, us::kTitleOuter, sp);
        SharedPtr inner =
            container_below(outer.obj ? ref<UiContainer>(outer.obj).layout.ptr.obj : 0, us::kTitleInner, sp);
        const u32 inner_list = inner.obj ? ref<UiContainer>(inner.obj).layout.ptr.obj : 0;
        // The list and the text element are borrowed from the containers above, so the title is
        // set before inner and outer are released. If a level is missing, the title is simply not
        // set.
        if (const u32 text = inner_list ? lo32(f_0031a22c(inner_list, gaddr(us::kTitleText), 0, 0, sp)) : 0) {
            WString title = screens::localised(us::kTitleKey, sp);
            f_0032222c(text, gaddr(&title), 0, 0, sp);
            screens::free_wstring(title, sp);
        }
        screens::release_element(inner, sp);
        screens::release_element(outer, sp);
    }
    s.currentPage = page_b;
    build_page(self, page_b, us::kPageBLayout, sp);
    if (const u32 player = player_of(self, sp)) f_00187574(player, kPlayerInStation, 0, 0, sp);
    // Page A must be current again before the two refreshes, because they look up their widgets on
    // the current page and would otherwise change page B.
    s.currentPage = page_a;
    f_000842c0(self, 0, 0, 0, sp);
    f_0008418c(self, 0, 0, 0, sp);
    if (first == 1) {
        if (const u32 root = s.pageA.root.ptr.obj) f_00319a34(root, 0, 0, 0, sp);
        SharedPtr categories = page_a_widget(self, us::kCategories, sp);
        if (categories.obj) f_00091c68(categories.obj, 0, 0, 0, sp);
        f_000917e8(gaddr(&categories), 0, 0, 0, sp);
    } else {
        cu::LocalText key(us::kStatPanel, sp);
        SharedPtr found{};
        f_001ed730(gaddr(&found), page_a, key.addr(), 0, sp);
        // The lookup goes by name alone, so the widget's type is checked before it is treated as a
        // stat panel.
        if (found.obj &&
            (lo32(vcall(found.obj, WidgetSlot::IsA, StationWidgetId::StatPanel, 0, 0, sp)) & 0xFF))
            f_000967fc(found.obj, u32(s.kind), 0, 0, sp);
        f_000917e8(gaddr(&found), 0, 0, 0, sp);
    }
    return ret(self);
}
