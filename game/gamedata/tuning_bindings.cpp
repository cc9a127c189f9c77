// The tuning fields that screens can show and change by name: sixteen floats registered as
// float properties, six integers wrapped in float-valued getter and setter functors. The
// properties address the record itself, so a write through one changes what every reader sees.
#include "game/core/sync_types.h"
#include "game/gamedata/profile_support.h"
#include "guest_data.h"
#include "protos.h"

// Functor operation tables {manager, invoker} of the integer properties.
extern u32 vt_TuningIntGetter[2];
extern u32 vt_TuningIntSetter[2];
GUEST_TABLE(vt_TuningIntGetter, f_0022fa6c, f_0022fa8c);
GUEST_TABLE(vt_TuningIntSetter, f_0022faa0, f_0022fac0);

namespace {

constexpr u32 PLAIN_COPY = 1;  // manager word bit 0: the storage is copied as it is
constexpr u32 OP_CLONE = 0, OP_MOVE = 1;

struct Binding {
    u32 offset;
    bool integer;
    const char16_t* name;
};

// In registration order.
constexpr Binding kBindings[22] = {
    {44, false, u"player_run_speed"},     {48, false, u"player_walk_speed"},
    {52, false, u"player_sprint_factor"}, {56, false, u"player_acceleration"},
    {64, false, u"player_turn_factor"},   {72, false, u"player_turn_rate"},
    {68, false, u"player_turn_damping"},  {76, false, u"player_jump_speed"},
    {80, false, u"player_fall_speed"},    {88, false, u"player_step_height"},
    {84, false, u"player_air_control"},   {92, false, u"player_crouch_factor"},
    {96, false, u"player_slope_limit"},   {104, false, u"player_camera_lag"},
    {108, false, u"player_camera_rise"},  {112, false, u"player_camera_drop"},
    {3928, true, u"screen_hold_short"},   {3932, true, u"screen_hold_medium"},
    {3936, true, u"screen_hold_long"},    {376, true, u"look_dead_zone"},
    {380, true, u"look_offset"},          {384, true, u"look_range"},
};

// The common prefix of the integer properties' names.
constexpr char16_t kIntegerPrefix[] = u"int.";

}  // namespace

// Register the bindings (record).
GUEST_FN(f_0022fd28) {
    for (const Binding& b : kBindings) {
        WString name{};
        ps::make_text(name, b.name, sp);
        if (b.integer)
            f_0022fad8(gaddr(&name), r0 + b.offset, 0, 0, sp);
        else
            f_00314aa8(gaddr(&name), r0 + b.offset, 0, 0, sp);
        ps::free_text(name, sp);
    }
    return ret(r0);
}

// Register an integer field (name, field address): a float property over the integer, from half
// its value (rounded down) to twice it.
GUEST_FN(f_0022fad8) {
    const WString& given = ref<WString>(r0);
    const u32 prefix = ps::literal_units(kIntegerPrefix), n = wstring_length(given);
    WString name{};
    name.alloc[0] = given.alloc[0];
    name.alloc[1] = given.alloc[1];
    name.begin = name.end = wstring_empty_addr();
    name.cap_end = wstring_empty_addr() + 2;
    if (prefix + n) {
        const u32 buffer = lo32(f_00348298(gaddr(&name.alloc), 2 * (prefix + n + 1), 0, 0, sp));
        if (buffer) {
            ref<u16>(buffer) = 0;
            name.begin = name.end = buffer;
            name.cap_end = buffer + 2 * (prefix + n + 1);
        }
    }
    f_00046f84(gaddr(&name), gaddr(kIntegerPrefix), gaddr(kIntegerPrefix + prefix), 0, sp);
    f_00046f84(gaddr(&name), given.begin, given.end, 0, sp);

    CallbackHolder getter{gaddr(vt_TuningIntGetter) | PLAIN_COPY, {r1, 0, 0}};
    CallbackHolder setter{gaddr(vt_TuningIntSetter) | PLAIN_COPY, {r1, 0, 0}};
    const s32 v = ref<s32>(r1);
    const float lowest = float(v >> 1);
    const float highest = float(s32(u32(v) * 2));
    f_00314798(gaddr(&name), gaddr(&getter), gaddr(&setter), fbits(lowest),
               StackArgs(sp, {fbits(highest)}).sp);
    for (CallbackHolder* h : {&getter, &setter}) {
        if (!(h->manager & PLAIN_COPY))
            call_ind(ref<u32>(h->manager), gaddr(h->storage), gaddr(h->storage), 2, 0, sp);
        h->manager = 0;
    }
    ps::free_text(name, sp);
    return ret(r0);
}

// Getter invoker (storage): the integer as a float.
GUEST_FN(f_0022fa8c) { return retf(float(ref<s32>(ref<u32>(r0)))); }

// Setter invoker (storage, float): the float as an integer, toward zero and saturating (NaN 0).
GUEST_FN(f_0022fac0) {
    ref<s32>(ref<u32>(r0)) = arm_f2iz(asf(r1));
    return ret(r0);
}

// Functor managers (destination storage, source storage, operation): clone and move copy the
// one storage word; nothing else is needed.
GUEST_FN(f_0022fa6c) {
    if ((r2 == OP_CLONE || r2 == OP_MOVE) && r0) ref<u32>(r0) = ref<u32>(r1);
    return ret(r0);
}
GUEST_FN(f_0022faa0) {
    if ((r2 == OP_CLONE || r2 == OP_MOVE) && r0) ref<u32>(r0) = ref<u32>(r1);
    return ret(r0);
}
