// The nine registration groups of the start-up: each enters its part of the developer menus'
// named properties and actions in the binding registry, in a fixed order. Properties read and
// write the switches of the debug options record, variables of the game, the game's global
// switch byte or the profile's named flags; value bindings and text choices carry their value
// names and choices; actions call the application, the debug options record or, for the level
// warps, the application's level start with a start position.
#include "game/ui_controllers/startup_bindings.h"

#include "game/camera/culling/zone_culling.h"
#include "game/core/sync_types.h"
#include "game/gamedata/level_registry_layout.h"
#include "game/gamedata/profile_keys.h"
#include "game/shell/app_operations.h"
#include "game/shell/app_types.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/world/environment_update.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

u8 g_developer_flags[DEVELOPER_FLAGS];
s32 g_debug_variant = 1;

// Functor tables {manage, invoke} of the registered getters, setters and actions.
// A switch of the debug options record: target() as a signed byte; target(value).
GUEST_TABLE(vt_OptionSwitchGet, f_0020d864, f_0020d8a0);
GUEST_TABLE(vt_OptionSwitchSet, f_0020d7fc, f_0020d838);
// The record's mode: the same forms over the record's own operations.
GUEST_TABLE(vt_OptionModeGet, f_0020d940, f_0020d97c);
GUEST_TABLE(vt_OptionModeSet, f_0020d8d8, f_0020d914);
// The global switch byte: plain functions without an object.
GUEST_TABLE(vt_GlobalSwitchGet, f_0020d9b4, f_0020d9dc);
GUEST_TABLE(vt_GlobalSwitchSet, f_0020d9f4, f_0020da1c);
// The value words: target() as a word; target(*value).
GUEST_TABLE(vt_ValueWordGetA, f_0020da30, f_0020da6c);
GUEST_TABLE(vt_ValueWordGetB, f_0020da9c, f_0020dad8);
GUEST_TABLE(vt_ValueWordSet, f_0020db08, f_0020db44);
// The text choices: target(result) returning a text; target(text).
GUEST_TABLE(vt_AppTextGet, f_0020d748, f_0020d784);
GUEST_TABLE(vt_AppTextSet, f_0020d7c0, f_0020e2a4);
// The profile's named flags: target(key) as a signed byte; target(key, value).
GUEST_TABLE(vt_ProfileFlagGet, f_0020dda0, f_0020df1c);
GUEST_TABLE(vt_ProfileFlagSet, f_0020de14, f_0020dfa0);

// The accessors of the switches, getter then setter, in switch order (names: kDebugSwitchNames).
GUEST_TABLE(kDebugSwitchAccessors, f_0020d0d0, f_0020d0c8, f_0020d0e0, f_0020d0d8, f_0020d0e8, f_0020d0f0,
            f_0020d200, f_0020d1f8, f_0020d210, f_0020d208, f_0020d220, f_0020d218, f_0020d230, f_0020d228,
            f_0020d240, f_0020d238, f_0020d250, f_0020d248, f_0020d260, f_0020d258, f_0020d270, f_0020d268,
            f_0020d280, f_0020d278, f_0020d290, f_0020d288, f_0020d2a0, f_0020d298, f_0020d2b0, f_0020d2a8,
            f_0020d2c0, f_0020d2b8, f_0020d2d0, f_0020d2c8, f_0020d2e0, f_0020d2d8, f_0020d2f0, f_0020d2e8,
            f_0020d300, f_0020d2f8, f_0020d310, f_0020d308, f_0020d340, f_0020d338, f_0020d350, f_0020d348,
            f_0020d320, f_0020d318, f_0020d330, f_0020d328, f_0020d3a0, f_0020d398, f_0020d3b0, f_0020d3a8,
            f_0020d3c0, f_0020d3b8, f_0020d3d0, f_0020d3c8, f_0020d388, f_0020d390, f_0020d360, f_0020d358,
            f_0020d370, f_0020d368, f_0020d380, f_0020d378, f_0020d418, f_0020d410, f_0020d428, f_0020d420,
            f_0020d438, f_0020d430, f_0020d448, f_0020d440, f_0020d458, f_0020d450, f_0020d468, f_0020d460,
            f_0020d478, f_0020d470, f_0020d488, f_0020d480, f_0020d3f0, f_0020d3f8, f_0020d400, f_0020d408,
            f_0020d100, f_0020d0f8, f_0020d110, f_0020d108, f_0020d120, f_0020d118, f_0020d130, f_0020d128,
            f_0020d140, f_0020d138, f_0020d150, f_0020d148, f_0020d160, f_0020d158, f_0020d170, f_0020d168,
            f_0020d180, f_0020d178, f_0020d190, f_0020d188, f_0020d1a0, f_0020d198, f_0020d1b0, f_0020d1a8,
            f_0020d1c0, f_0020d1b8, f_0020d1d0, f_0020d1c8, f_0020d1e0, f_0020d1d8, f_0020d1f0, f_0020d1e8);
// The record's mode test and mode setter, the value words' accessors, the global switch byte's.
GUEST_TABLE(kOptionAccessors, f_00047158, f_00047138, f_0020d3d8, f_00047178, f_0020d3e8, f_0020d3e0,
            f_0020d4a4, f_0020d490, f_000471e4);
// The application's actions (names: kAppActionNames), the level start of the warps, the targets
// of the two text choices and the profile's named-flag accessors.
GUEST_TABLE(kAppActionTargets, f_00208684, f_00208820, f_00208a50, f_0020b6d0, f_00208430, f_00209bf8,
            f_0020b8d0, f_0020e1b0, f_00209d20, f_00208a4c, f_0020692c, f_00206c74, f_00206a54, f_00206918,
            f_002069ac, f_00206a0c, f_002069f0, f_00206a68);
GUEST_TABLE(kAppMemberTargets, f_00209e28, f_00209dbc, f_0020b9ec, f_001b9924, f_001bbca0);

namespace {

static_assert(sizeof(kDebugSwitchAccessors) == 8 * DEBUG_SWITCH_PROPERTIES);
static_assert(sizeof(kAppActionTargets) == 4 * APP_ACTIONS);

constexpr bool all_named(const char16_t* const* names, u32 n) {
    for (u32 i = 0; i < n; i++)
        if (!names[i]) return false;
    return true;
}
static_assert(all_named(kDebugSwitchNames, DEBUG_SWITCH_PROPERTIES) &&
              all_named(kVariableNames, VARIABLE_PROPERTIES) && all_named(kAppActionNames, APP_ACTIONS) &&
              all_named(kProfileFlagNames, PROFILE_FLAG_PROPERTIES));

enum OptionAccessor : u32 {
    MODE_GET,
    MODE_SET,
    VIEW_GET,
    VIEW_SET,
    VERBOSITY_GET,
    VERBOSITY_SET,
    GLOBAL_GET,
    GLOBAL_SET,
    UNLOCK_ALL
};
enum AppMember : u32 { LEVEL_WARP, LEVEL_START, SHOW_MESSAGE, PROFILE_FLAG_GET, PROFILE_FLAG_SET };

// A binding name: a temporary string of the registering group.
struct Name {
    WString s{};
    u32 sp;
    Name(const char16_t* text, u32 sp_) : sp(sp_) { wstring_from(s, text, sp); }
    ~Name() { wstring_free(s, sp); }
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    u32 addr() { return gaddr(&s); }
};

// A holder of a bound member call {function, adjustment 0, object}, kept in place.
CallbackHolder member_call(const u32* table, u32 function, u32 object, u32 sp) {
    MemberCallback call{};
    f_0020d550(gaddr(&call), function, 0, object, sp);
    return CallbackHolder{gaddr(table) | 1u, {call.function, call.adjustment, call.object}};
}
// A holder of a member call with a literal {function, 0, object, literal} in a 16-byte block.
CallbackHolder literal_call(const u32* table, u32 function, u32 object, const char16_t* literal, u32 sp) {
    const u32 block = lo32(f_0027e8e8(16, 0, 0, 0, sp));
    if (!block) screens::out_of_memory("binding functor");
    const u32 words[4] = {function, 0, object, gaddr(literal)};
    for (u32 i = 0; i < 4; i++) ref<u32>(block + 4 * i) = words[i];
    return CallbackHolder{gaddr(table), {block, 0, 0}};
}
void reset(CallbackHolder& h, u32 sp) { f_0020d4b8(gaddr(&h), 0, 0, 0, sp); }

void property(const char16_t* name, CallbackHolder getter, CallbackHolder setter, u32 sp) {
    Name n(name, sp);
    f_00314690(n.addr(), gaddr(&getter), gaddr(&setter), 0, sp);
    reset(setter, sp);
    reset(getter, sp);
}
void action(const char16_t* name, CallbackHolder call, u32 sp) {
    Name n(name, sp);
    f_003141a4(n.addr(), gaddr(&call), 0, 0, sp);
    reset(call, sp);
}
void variable_property(const char16_t* name, u32 address, u32 sp) {
    Name n(name, sp);
    f_003144a8(n.addr(), address, 0, 0, sp);
}

// Switch properties [first, first + count) of the record.
void switch_properties(u32 options, u32 first, u32 count, u32 sp) {
    for (u32 i = first; i < first + count; i++)
        property(kDebugSwitchNames[i],
                 member_call(vt_OptionSwitchGet, kDebugSwitchAccessors[2 * i], options, sp),
                 member_call(vt_OptionSwitchSet, kDebugSwitchAccessors[2 * i + 1], options, sp), sp);
}
// The application's actions [first, first + count).
void app_actions(u32 app, u32 first, u32 count, u32 sp) {
    for (u32 i = first; i < first + count; i++)
        action(kAppActionNames[i], member_call(vt_AppMemberCall, kAppActionTargets[i], app, sp), sp);
}
// The variable of a variable property: the world's culling switches come fourth to seventh in
// the second group, the developer flags fill the rest in order.
u32 variable_address(u32 i) {
    constexpr u32 CULLING_FIRST = 22;
    switch (i) {
        case CULLING_FIRST:
            return gaddr(&g_area_culling);
        case CULLING_FIRST + 1:
            return gaddr(&g_cull_entity_tracking);
        case CULLING_FIRST + 2:
            return gaddr(&g_cull_entity_culling);
        case CULLING_FIRST + 3:
            return gaddr(&g_cull_zone_debug);
        default:
            return gaddr(&g_developer_flags[i < CULLING_FIRST ? i : i - 4]);
    }
}
void variable_properties(u32 first, u32 count, u32 sp) {
    for (u32 i = first; i < first + count; i++) variable_property(kVariableNames[i], variable_address(i), sp);
}

void add_value_names(u32 binding, const NamedValue* values, u32 n, u32 sp) {
    for (u32 i = 0; i < n; i++) {
        WString text{};
        wstring_from(text, values[i].name, sp);
        s32 value = values[i].value;
        f_00213e54(binding, gaddr(&text), gaddr(&value), 0, sp);
        wstring_free(text, sp);
    }
}
// A value binding over getter and setter functors, created and registered; the caller releases it.
SharedPtr value_binding(const char16_t* name, CallbackHolder getter, CallbackHolder setter,
                        const NamedValue* values, u32 n, u32 sp) {
    SharedPtr held{0, 0};
    {
        Name text(name, sp);
        f_0020e4d0(gaddr(&held), text.addr(), gaddr(&getter), gaddr(&setter), sp);
    }
    reset(setter, sp);
    reset(getter, sp);
    add_value_names(held.obj, values, n, sp);
    return held;
}

// A text choice over the application (getter code, setter target), created and registered; the
// caller adds the choices and releases it.
SharedPtr text_choice(const char16_t* name, u32 app, u32 getter_code, u32 setter, u32 sp) {
    CallbackHolder getter = member_call(vt_AppTextGet, getter_code, app, sp);
    CallbackHolder setter_call = member_call(vt_AppTextSet, setter, app, sp);
    SharedPtr held{0, 0};
    {
        Name text(name, sp);
        f_000ba34c(gaddr(&held), text.addr(), gaddr(&getter), gaddr(&setter_call), sp);
    }
    f_0020d07c(gaddr(&getter), 0, 0, 0, sp);
    f_0020d07c(gaddr(&setter_call), 0, 0, 0, sp);
    if (!held.obj) screens::out_of_memory("text choice binding");
    return held;
}

// The getters of the two text choices (result text, application): the application's current
// level name; no current message (the choice shows its fallback label).
u64 current_level_name(u32 result, u32 app, u32, u32, u32 sp) {
    auto& out = ref<WString>(result);
    out = {};
    wstring_copy(out, ref<GameApplication>(app).levelName, sp);
    return ret(result);
}
u64 no_current_message(u32 result, u32, u32, u32, u32 sp) {
    auto& out = ref<WString>(result);
    out = {};
    wstring_init(out, sp);
    return ret(result);
}
u32 host_code(u32& slot, const char* name, fn_t fn) {
    const u32 index = (slot - g_stub_region) / 4;
    if (slot == 0 || index >= nstubs || g_stub_fns[index] != fn) slot = make_stub(name, fn);
    return slot;
}
u32 g_level_name_code, g_message_code;

u32 debug_options(u32 sp) { return lo32(f_00047260(0, 0, 0, 0, sp)); }

}  // namespace

// The first switches (application).
GUEST_FN(f_0020ecf8) {
    switch_properties(debug_options(sp), 0, 14, sp);
    return ret(0);
}

// Switches, the screen changes, the record's mode and its unlock-all (application).
GUEST_FN(f_002100d8) {
    const u32 app = r0, options = debug_options(sp);
    switch_properties(options, 14, 3, sp);
    app_actions(app, 0, 3, sp);
    switch_properties(options, 17, 2, sp);
    property(kDebugModeName, member_call(vt_OptionModeGet, kOptionAccessors[MODE_GET], options, sp),
             member_call(vt_OptionModeSet, kOptionAccessors[MODE_SET], options, sp), sp);
    switch_properties(options, 19, 8, sp);
    app_actions(app, 3, 1, sp);
    action(kUnlockAllName, member_call(vt_AppMemberCall, kOptionAccessors[UNLOCK_ALL], options, sp), sp);
    return ret(0);
}

// Switches around the game's global switch byte, and one action (application).
GUEST_FN(f_002118dc) {
    const u32 app = r0, options = debug_options(sp);
    switch_properties(options, 27, 13, sp);
    property(kGlobalSwitchName,
             CallbackHolder{gaddr(vt_GlobalSwitchGet) | 1u, {kOptionAccessors[GLOBAL_GET], 0, 0}},
             CallbackHolder{gaddr(vt_GlobalSwitchSet) | 1u, {kOptionAccessors[GLOBAL_SET], 0, 0}}, sp);
    switch_properties(options, 40, 6, sp);
    app_actions(app, 4, 1, sp);
    return ret(0);
}

// Variables, a few switches and the value binding over the variant variable (application).
GUEST_FN(f_00213f1c) {
    const u32 options = debug_options(sp);
    variable_properties(0, 1, sp);
    switch_properties(options, 46, 2, sp);
    variable_properties(1, 3, sp);
    // Made in place over the variable: no functors, empty tables.
    const u32 b = allocate(sizeof(ValueBindingWords), sp);
    if (!b) screens::out_of_memory("value binding");
    auto& words = ref<ValueBindingWords>(b);
    words = {};
    words.vtable = gaddr(vt_ValueBinding);
    words.variable = gaddr(&g_debug_variant);
    SharedPtr held = screens::owned_shared(b, sp);
    if (!held.ctrl) screens::out_of_memory("value binding");
    {
        Name name(kVariantName, sp);
        SharedPtr copy;
        shared_copy(copy, held);
        f_003085a0(lo32(f_00307710(0, 0, 0, 0, sp)), name.addr(), gaddr(&copy), 0, sp);
        shared_release(copy, sp);
    }
    add_value_names(b, kVariantValues, 4, sp);
    variable_properties(4, 18, sp);
    switch_properties(options, 48, 1, sp);
    shared_release(held, sp);
    return ret(0);
}

// The level choice, one choice per level definition, and the game's actions (application).
GUEST_FN(f_00214ca0) {
    const u32 app = r0;
    SharedPtr choice = text_choice(kLevelChoiceName, app,
                                   host_code(g_level_name_code, "current_level_name", current_level_name),
                                   kAppMemberTargets[LEVEL_START], sp);
    // The registry is asked again for every entry: a level may be added on the way.
    for (u32 i = 0;; i++) {
        const auto& records = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp))).records;
        if (i >= (records.end - records.begin) / sizeof(SharedSlot)) break;
        const u32 record = ref<SharedSlot>(records.begin + i * sizeof(SharedSlot)).ptr.obj;
        if (!record) continue;
        const u32 level_name = record + offsetof(LevelRecord, name);
        f_000bd5f8(choice.obj, level_name, level_name, 0, sp);
    }
    app_actions(app, 5, 2, sp);
    app_actions(app, 7, 1, sp);
    app_actions(app, 8, 6, sp);
    shared_release(choice, sp);
    return ret(0);
}

// A switch, the second group of variables and the next switches (application).
GUEST_FN(f_002154f0) {
    const u32 options = debug_options(sp);
    switch_properties(options, 49, 1, sp);
    variable_properties(22, 9, sp);
    switch_properties(options, 50, 7, sp);
    return ret(0);
}

// The player's actions, the last switches, the view and verbosity bindings over the record's
// value words, and the tuning fields (application).
GUEST_FN(f_00216454) {
    const u32 app = r0, options = debug_options(sp);
    app_actions(app, 14, 3, sp);
    switch_properties(options, 57, 1, sp);
    SharedPtr view = value_binding(
        kViewName, member_call(vt_ValueWordGetA, kOptionAccessors[VIEW_GET], options, sp),
        member_call(vt_ValueWordSet, kOptionAccessors[VIEW_SET], options, sp), kViewValues, 16, sp);
    SharedPtr verbosity = value_binding(
        kVerbosityName, member_call(vt_ValueWordGetB, kOptionAccessors[VERBOSITY_GET], options, sp),
        member_call(vt_ValueWordSet, kOptionAccessors[VERBOSITY_SET], options, sp), kVerbosityValues, 6, sp);
    switch_properties(options, 58, 1, sp);
    app_actions(app, 17, 1, sp);
    f_0022fd28(lo32(f_0022f7b8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    shared_release(verbosity, sp);
    shared_release(view, sp);
    return ret(0);
}

// The level warps and the message choice (application).
GUEST_FN(f_00217694) {
    const u32 app = r0;
    for (const LevelWarp& w : kLevelWarps) {
        CallbackHolder call{};
        f_0020dc4c(gaddr(&call), kAppMemberTargets[LEVEL_WARP], 0, app,
                   StackArgs(sp, {gaddr(w.level), fbits(w.words[0]), fbits(w.words[1]), fbits(w.words[2]),
                                  fbits(w.words[3])})
                       .sp);
        action(w.name, call, sp);
    }
    SharedPtr choice = text_choice(kMessageChoiceName, app,
                                   host_code(g_message_code, "no_current_message", no_current_message),
                                   kAppMemberTargets[SHOW_MESSAGE], sp);
    for (u32 i = 0; i < APP_MESSAGE_COUNT; i++) {
        WString key{}, value{};
        wstring_from(key, app_message_id(i), sp);
        wstring_from(value, app_message_id(i), sp);
        f_000bd5f8(choice.obj, gaddr(&key), gaddr(&value), 0, sp);
        wstring_free(value, sp);
        wstring_free(key, sp);
    }
    shared_release(choice, sp);
    return ret(0);
}

// The profile's named flags (application).
GUEST_FN(f_0021a51c) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    for (u32 i = 0; i < PROFILE_FLAG_PROPERTIES; i++)
        property(kProfileFlagNames[i],
                 literal_call(vt_ProfileFlagGet, kAppMemberTargets[PROFILE_FLAG_GET], store,
                              profilekeys::kFlagNames[i], sp),
                 literal_call(vt_ProfileFlagSet, kAppMemberTargets[PROFILE_FLAG_SET], store,
                              profilekeys::kFlagNames[i], sp),
                 sp);
    return ret(0);
}
