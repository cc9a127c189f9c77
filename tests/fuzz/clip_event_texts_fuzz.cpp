// Fuzz target of the clip event and clip range texts a creature's behaviour state reads from its
// animation data: a state with a variant on the behaviour fixture's test owner (its world with a
// game camera and a level mode) gets a sequence of clip events and range starts, progress reports
// and ends whose names come from the bytes: the known names, names near them (a unit more or
// less), the camera ranges with numbers of any text (signs, exponents, separators, runs beyond the
// readable length) and any text. The camera's field of view must change only for the ranges that
// name it and the creature's own events (they reach its camera commands); a set range with a plain integer and a blend between two plain integers give exactly
// those values, and the reset range gives the level's default.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../game/behaviour/behaviour_fixture.h"
#include "fuzz_bytes.h"
#include "fuzz_target.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/view/camera_layout.h"

using namespace btest;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr float kDefaultFov = 55.0f;
u64 mode_fov(u32, u32, u32, u32, u32) { return retf(kDefaultFov); }

const char16_t* const kNames[] = {
    u"grab",       u"throw",          u"reset_hold", u"release_hold", u"action_a",
    u"action_b",   u"device_release", u"device_one", u"device_two",   u"device_three",
    u"sound_a",    u"sound_b",        u"sound_c",    u"sound_d",      u"fov_set",
    u"fov_blend",  u"fov_reset",      u"fov_set:",   u"fov_blend:",   u"",
};
// The first names are the creature's own events (grab to action_b).
constexpr size_t kCreatureEvents = 6;

struct Rig {
    Fixture fx;
    alignas(8) GameCamera camera{};
    u32 mode_table[16] = {};
    u32 st = 0;
    Rig() {
        // The test owner is a bare block: its looping sound's name starts as an empty text, as
        // an entity's constructor leaves it.
        cu::wstr_literal(ref<Entity>(fx.owner).soundName, u"", sp());
        ref<GameWorld>(fx.world).gameCamera.ptr.obj = gaddr(&camera);
        mode_table[LEVEL_MODE_FIELD_OF_VIEW] = ktest::stub_of("test_level_mode_fov", mode_fov);
        const u32 mode_object = gaddr(mode_table + 12);  // an object whose first word is its table
        ref<u32>(mode_object) = gaddr(mode_table);
        ref<GameWorld>(fx.world).levelMode.ptr.obj = mode_object;
        st = beh::alloc_state(sizeof(BehaviourStateBase), sp());
        f_00137cd4(st, fx.machine, 3, 0, sp());
    }
    ~Rig() {
        beh::destroy_state(st, sp());
        f_0017e100(fx.owner, 0, 0, 0, sp());
        cu::wstr_free(ref<Entity>(fx.owner).soundName, sp());
    }
    void event(const std::u16string& name) {
        ClipEvent e{};
        cu::wstr_literal(e.name, name.c_str(), sp());
        const u32 listener = st + STATE_CLIP_EVENT_INTERFACE;
        call_ind(ref<u32>(ref<u32>(listener)), listener, gaddr(&e), fx.player.addr(), 0, sp());
        cu::wstr_free(e.name, sp());
    }
    void range(u32 slot, const std::u16string& name, float fraction) {
        ClipRange r{};
        cu::wstr_literal(r.name, name.c_str(), sp());
        const u32 listener = st + STATE_CLIP_RANGE_INTERFACE;
        call_ind(ref<u32>(ref<u32>(listener) + 4 * slot), listener, gaddr(&r), fx.player.addr(), fbits(fraction),
                 sp());
        cu::wstr_free(r.name, sp());
    }
};

bool starts(const std::u16string& s, const char16_t* prefix) { return s.rfind(prefix, 0) == 0; }

// A name from the bytes; `plain` tells the integers of a plain camera name ("fov_set:N" or
// "fov_blend:A~B"), which the check then knows the value of.
std::u16string name_of(fuzzbytes::Reader& in, std::vector<int>& plain) {
    plain.clear();
    const uint8_t how = in.byte();
    const std::u16string known = kNames[in.byte() % (sizeof kNames / sizeof kNames[0])];
    switch (how % 6) {
        case 0:
            return known;
        case 1:  // one unit more or less
            return in.byte() & 1 ? known + char16_t(u'a' + in.byte() % 26)
                                 : known.substr(0, known.empty() ? 0 : known.size() - 1);
        case 2: {
            const int a = in.byte() * 4, b = in.byte() * 4;
            if (in.byte() & 1) {
                plain = {a};
                const std::string t = std::to_string(a);
                return u"fov_set:" + std::u16string(t.begin(), t.end());
            }
            plain = {a, b};
            const std::string t = std::to_string(a) + "~" + std::to_string(b);
            return u"fov_blend:" + std::u16string(t.begin(), t.end());
        }
        case 3:  // a camera name with any number text, sometimes longer than is read
            return known + in.text(90, u"0123456789.eE+-~: x");
        default:
            return in.text(24, u"fov_setblndrsu:~0123456789.");
    }
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {
        // A set, a blend half way, an end that is no reset and a reset.
        {2, 2, 0, 19, 1, 0, 3, 2, 0, 10, 40, 0, 128, 4, 0, 15, 4, 0, 16},
        // The device events without a device, a sound, unknown and near names, a long number.
        {0, 0, 6, 0, 0, 7, 0, 0, 11, 0, 1, 0, 1, 2, 3, 1, 14, 60, 49, 50, 101, 45, 55, 126, 57, 57},
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    fuzzbytes::Reader in(data, size);
    Rig r;
    r.camera.fieldOfView = 60.0f;
    std::vector<int> plain;
    for (int step = 0; step < 12 && !in.done(); step++) {
        const uint8_t op = in.byte() % 5;
        const std::u16string name = name_of(in, plain);
        const float before = r.camera.fieldOfView;
        switch (op) {
            case 0:
            case 1:
                r.event(name);
                // The creature's own events may move its camera; no other name does.
                if (std::find(kNames, kNames + kCreatureEvents, name) == kNames + kCreatureEvents)
                    check(r.camera.fieldOfView == before || std::isnan(before));
                break;
            case 2:
                r.range(ClipRangeSlot::OnRangeStart, name, 0);
                if (!starts(name, u"fov_set"))
                    check(r.camera.fieldOfView == before || std::isnan(before));
                else if (plain.size() == 1)
                    check(r.camera.fieldOfView == float(plain[0]));
                break;
            case 3: {
                const float fraction = float(in.byte()) / 255.0f;
                r.range(ClipRangeSlot::OnRangeProgress, name, fraction);
                if (!starts(name, u"fov_blend"))
                    check(r.camera.fieldOfView == before || std::isnan(before));
                else if (plain.size() == 2)
                    check(std::fabs(r.camera.fieldOfView - ((1 - fraction) * plain[0] + fraction * plain[1])) <=
                          1e-3f * (1 + std::fabs(float(plain[0])) + std::fabs(float(plain[1]))));
                break;
            }
            default:
                r.range(ClipRangeSlot::OnRangeEnd, name, 0);
                if (starts(name, u"fov_reset"))
                    check(r.camera.fieldOfView == kDefaultFov);
                else
                    check(r.camera.fieldOfView == before || std::isnan(before));
                break;
        }
    }
}
