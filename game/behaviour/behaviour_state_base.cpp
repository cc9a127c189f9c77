// The behaviour state base with a variant: a state whose creator passes an integer that picks
// its clips, tuning values and follow-ups, and that shares two kinds of clip handling: named clip
// events turned into creature actions, device operations and sounds, and named clip ranges that
// drive the game camera's field of view from numbers written in the range names.
#include <cstdlib>
#include <string>

#include "game/behaviour/behaviour_support.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using namespace beh;

namespace {

// Clip events, in the order they are compared.
constexpr const char16_t* kEvents[] = {
    u"grab",       u"throw",          u"reset_hold", u"release_hold", u"action_a",
    u"action_b",   u"device_release", u"device_one", u"device_two",   u"device_three",
    u"phase_step", u"sound_a",        u"sound_b",    u"sound_c",      u"sound_d",
};
constexpr const char16_t* kEventSounds[] = {u"creature_sound_a", u"creature_sound_b", u"creature_sound_c",
                                            u"creature_sound_d"};
// Field-of-view ranges: set at the start, blend while in progress, back to the default at the end.
constexpr char16_t kFovSet[] = u"fov_set";
constexpr char16_t kFovBlend[] = u"fov_blend";
constexpr char16_t kFovReset[] = u"fov_reset";
// The separators before the first and the second number of a range name.
constexpr char16_t kFirstNumber[] = u":";
constexpr char16_t kSecondNumber[] = u"~";
constexpr float kBlendWhole = 1.0f;
constexpr size_t kNumberMax = 63;

BehaviourStateBase& B(u32 state) { return ref<BehaviourStateBase>(state); }

std::u16string text(const WString& s) { return std::u16string(ptr<char16_t>(s.begin), wstring_length(s)); }

s32 find_text(const std::u16string& name, const std::u16string& t) {
    if (t.size() > name.size()) return -1;
    const size_t at = name.find(t);
    return at == std::u16string::npos ? -1 : s32(at);
}

// The number written from `start`: characters '+' to 'z', at most 63, through strtod.
float number_from(const std::u16string& name, size_t start) {
    char digits[kNumberMax + 1];
    size_t n = 0;
    for (size_t i = start; i < name.size() && n < kNumberMax; i++) {
        if (name[i] < u'+' || name[i] > u'z') break;
        digits[n++] = char(name[i]);
    }
    digits[n] = 0;
    return float(std::strtod(digits, nullptr));
}

// After the first occurrence of the separator (from its second character), or from the start.
float number_after(const std::u16string& name, const std::u16string& separator) {
    const s32 at = find_text(name, separator);
    return number_from(name, at < 0 ? 0 : size_t(at) + 1);
}

u32 camera_of(u32 state) { return ref<GameWorld>(ref<Entity>(owner_of(state)).world).gameCamera.ptr.obj; }

void set_field_of_view(u32 state, float fov, u32 sp) {
    if (const u32 camera = camera_of(state)) f_0003dd48(camera, fbits(fov), 0, 0, sp);
}

u32 device_of(u32 state, u32 sp) { return lo32(f_00137c9c(state, 0, 0, 0, sp)); }

void clip_event(u32 state, const std::u16string& name, u32 player, u32 sp) {
    const u32 owner = owner_of(state);
    u32 which = 0;
    while (which < std::size(kEvents) && name != kEvents[which]) which++;
    switch (which) {
        case 0:
            f_00162b4c(owner, player, 0, 0, sp);
            return;
        case 1:
            f_00163af8(owner, player, 0, 0, sp);
            return;
        case 2:
            f_00161dcc(owner, 0, 0, 0, sp);
            return;
        case 3:
            f_00161dbc(owner, 0, 0, 0, sp);
            return;
        case 4:
            f_00161db4(owner, 0, 0, 0, sp);
            return;
        case 5:
            f_00161dac(owner, 0, 0, 0, sp);
            return;
        case 6:
        case 7:
        case 8:
        case 9: {
            // The level is expected to hold the device; without one the event is dropped.
            const u32 device = device_of(state, sp);
            if (!device) return;
            if (which == 6) f_0011fa9c(device, 0, 0, 0, sp);
            if (which == 7) f_0011fd7c(device, 0, 0, 0, sp);
            if (which == 8) f_0011fd74(device, 0, 0, 0, sp);
            if (which == 9) f_0011fd6c(device, 0, 0, 0, sp);
            return;
        }
        case 10:
            f_001641b4(owner, 1, 0, 0, sp);
            return;
        case 11:
        case 12:
        case 13:
        case 14: {
            cu::LocalText sound(kEventSounds[which - 11], sp);
            f_0017e1e8(owner, gaddr(&sound.s), 0, 1, sp);
            return;
        }
        default:
            return;
    }
}

uint64_t destroy(u32 state, u32, u32, u32, u32 sp);
ClassTables g_tables;

void install_base(u32 state) {
    install(state, g_tables,
            {{StateSlot::Destructor, {destroy, "variant_state_destroy"}},
             {StateSlot::DeletingDestructor, {f_00137d70}},
             {EVENT_SLOT + ClipEventSlot::OnClipEvent, {f_00138300}},
             {RANGE_SLOT + ClipRangeSlot::OnRangeStart, {f_00137ed4}},
             {RANGE_SLOT + ClipRangeSlot::OnRangeProgress, {f_00138020}},
             {RANGE_SLOT + ClipRangeSlot::OnRangeEnd, {f_00137f78}}});
}

uint64_t destroy(u32 state, u32, u32, u32, u32 sp) {
    install_base(state);
    return f_0015ffc0(state, 0, 0, 0, sp);
}

}  // namespace

// Constructor (state, machine, variant).
GUEST_FN(f_00137cd4) {
    f_00160340(r0, r1, 0, 0, sp);
    B(r0).variant = s32(r2);
    install_base(r0);
    return ret(r0);
}

// Deleting destructor.
GUEST_FN(f_00137d70) {
    destroy(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// The first entity of the device type in the owner's world, or 0.
GUEST_FN(f_00137c9c) {
    SharedPtr found{0, 0};
    f_0021dafc(gaddr(&found), ref<Entity>(owner_of(r0)).world, DEVICE_ENTITY_TYPE, 0, sp);
    const u32 device = found.obj;
    if (found.ctrl) shared_release(found, sp);
    return ret(device);
}

// FindText (name, text) -> the index of the first occurrence, or -1.
GUEST_FN(f_00137d10) { return ret(u32(find_text(text(ref<WString>(r0)), text(ref<WString>(r1))))); }

// ParseNumberAfterSeparator (name, separator) -> float.
GUEST_FN(f_00137dac) { return retf(number_after(text(ref<WString>(r0)), text(ref<WString>(r1)))); }

// PlayVariantClip (state, UTF-16 format): the format with the variant, played with flags 0.
GUEST_FN(f_0013a0ec) {
    WString name{};
    cu::wstr_empty(name, sp);
    f_0009e314(gaddr(&name), r1, u32(B(r0).variant), 0, sp);
    f_0015fd60(r0, gaddr(&name), 0, 1, sp);
    cu::wstr_free(name, sp);
    return ret(0);
}

// OnClipEvent (clip-event interface, event, player).
GUEST_FN(f_00138300) {
    const u32 state = r0 - STATE_CLIP_EVENT_INTERFACE;
    clip_event(state, text(ref<ClipEvent>(r1).name), r2, sp);
    return ret(0);
}

// OnRangeStart (clip-range interface, range, player).
GUEST_FN(f_00137ed4) {
    const u32 state = r0 - STATE_CLIP_RANGE_INTERFACE;
    const std::u16string name = text(ref<ClipRange>(r1).name);
    if (find_text(name, kFovSet) == 0) set_field_of_view(state, number_after(name, kFirstNumber), sp);
    return ret(0);
}

// OnRangeProgress (clip-range interface, range, player, fraction).
GUEST_FN(f_00138020) {
    const u32 state = r0 - STATE_CLIP_RANGE_INTERFACE;
    const std::u16string name = text(ref<ClipRange>(r1).name);
    if (find_text(name, kFovBlend) != 0) return ret(0);
    const float fraction = asf(r3);
    const float a = number_after(name, kFirstNumber);
    const size_t last = name.rfind(kSecondNumber);
    const float b = number_from(name, last == std::u16string::npos ? 0 : last + 1);
    set_field_of_view(state, (kBlendWhole - fraction) * a + fraction * b, sp);
    return ret(0);
}

// OnRangeEnd (clip-range interface, range, player): the level's default field of view.
GUEST_FN(f_00137f78) {
    const u32 state = r0 - STATE_CLIP_RANGE_INTERFACE;
    if (find_text(text(ref<ClipRange>(r1).name), kFovReset) != 0) return ret(0);
    const GameWorld& w = ref<GameWorld>(ref<Entity>(owner_of(state)).world);
    if (!w.levelMode.ptr.obj) return ret(0);
    const float fov = asf(lo32(vcall(w.levelMode.ptr.obj, LEVEL_MODE_FIELD_OF_VIEW, 0, 0, 0, sp)));
    set_field_of_view(state, fov, sp);
    return ret(0);
}
