// The game application's screen changes: the notice screen, the front end with or without its
// splash sequence, a screen over the game, and the in-game state set with the ways of starting a
// level (new game, first level of the registry, a given level, continue). Each builds its states
// through the default allocator, holds each in a disposing shared pointer and changes the state
// stack.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "game/core/kernel_types.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/slot_files.h"
#include "game/shell/app_operations.h"
#include "game/shell/asset_names.h"
#include "game/shell/state_types.h"
#include "protos.h"
#include "runtime/run_end.h"

namespace {

// Texts of this unit: the level a new game starts on, and the level name of a save slot that
// holds no level.
constexpr char16_t kNewGameLevel[] = u"level01";
constexpr char16_t kNoLevel[] = u"none";

constexpr u32 FLAG_SPLASH = 1;      // the splash sequence replaces the companion
constexpr u32 FLAG_FIRST_TIME = 2;  // companion, pending state and a second splash sequence

GameApplication& game_at(u32 a) { return ref<GameApplication>(a); }
u32 stack_of(u32 app) { return game_at(app).base.stack; }

// A new state of `size` bytes; running out of memory here ends the run before a null state can
// reach the stack.
u32 new_state(u32 size, u32 sp) {
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    const u32 memory = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
    if (!memory) {
        char line[80];
        std::snprintf(line, sizeof line, "out of memory for an application state of %u bytes", size);
        runend::out_of_memory(line);
    }
    return memory;
}

// A shared pointer whose block disposes of the state through its deleting destructor.
SharedPtr wrap(u32 state, u32 sp) {
    SharedPtr p;
    app_shared_own(p, state, gaddr(vt_AppStateHolderControl), sp);
    return p;
}

template <typename Construct>
SharedPtr make_state(u32 size, Construct construct, u32 sp) {
    const u32 memory = new_state(size, sp);
    return wrap(lo32(construct(memory)), sp);
}

// member := a copy of p, when it holds another object.
void hold(SharedPtr& member, const SharedPtr& p, u32 sp) {
    if (member.obj == p.obj) return;
    SharedPtr copy;
    app_shared_copy(copy, p);
    std::swap(copy, member);
    app_shared_release(copy, sp);
}

// playState gets a null object with a fresh block; the old play state is released.
void drop_play_state(u32 app, u32 sp) {
    SharedPtr& play = game_at(app).playState.ptr;
    if (!play.obj) return;
    SharedPtr fresh = wrap(0, sp);
    std::swap(fresh, play);
    app_shared_release(fresh, sp);
}

void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

void make_string(WString& s, const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    u32 n = 0;
    while (text[n]) n++;
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp);
}

// A copy of a string with its allocator.
void copy_string(WString& dst, const WString& src, u32 sp) {
    dst.alloc[0] = src.alloc[0];
    dst.alloc[1] = src.alloc[1];
    f_0003dbb0(gaddr(&dst), src.begin, src.end, 0, sp);
}

u32 profile_store(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }
// The save slot of the current slot entry (its first word).
u32 current_slot(u32 store, u32 sp) { return ref<u32>(lo32(f_001b7b30(store, 0, 0, 0, sp))); }

// The companion of the in-game set and its second interface, sharing its block.
void make_companion(u32 flags, SharedPtr& a, SharedPtr& b, u32 sp) {
    if (!(flags & FLAG_FIRST_TIME) && (flags & FLAG_SPLASH))
        a = make_state(
            SPLASH_SEQUENCE_SIZE, [&](u32 m) { return f_000c1ee4(m, 0, 0, 0, sp); }, sp);
    else
        a = make_state(
            COMPANION_SIZE, [&](u32 m) { return f_000b6e8c(m, 1, 0, 0, sp); }, sp);
    app_shared_copy(b, a);
    b.obj = a.obj + COMPANION_LISTENER_OFFSET;
}

// The first-time additions: the pending state just above the play state and a second splash
// sequence just above the companion.
void add_first_time_states(u32 app, const SharedPtr& play, const SharedPtr& companion, u32 sp) {
    SharedPtr pending = make_state(
        PENDING_STATE_SIZE, [&](u32 m) { return f_000af5cc(m, 0, 0, 0, sp); }, sp);
    hold(game_at(app).pendingState.ptr, pending, sp);
    f_0034f4bc(stack_of(app), gaddr(&play), gaddr(&pending), 0, sp);
    SharedPtr splash = make_state(
        SPLASH_SEQUENCE_SIZE, [&](u32 m) { return f_000c1e8c(m, 0, 0, 0, sp); }, sp);
    f_0034f4bc(stack_of(app), gaddr(&companion), gaddr(&splash), 0, sp);
    app_shared_release(splash, sp);
    app_shared_release(pending, sp);
}

// The first level of the level registry as a new string; false (nothing made) when the registry
// holds no level.
bool first_level_name(WString& name, u32 sp) {
    const u32 registry = lo32(f_00107bd8(0, 0, 0, 0, sp));
    const u32 begin = ref<u32>(registry + REGISTRY_RECORDS), end = ref<u32>(registry + REGISTRY_RECORDS + 4);
    const u32 record = begin != end ? ref<SharedPtr>(begin).obj : 0;
    if (!record) {
        std::string file;
        for (const char16_t* c = assetnames::kLevelRegistryDocument; *c; c++) file.push_back(char(*c));
        std::fprintf(stderr, "[APP] the level registry holds no level to start: file=%s\n", file.c_str());
        return false;
    }
    copy_string(name, ref<WString>(record), sp);
    return true;
}

// A new game (`road` names it in lines) is stored over the current save slot: its start file at
// once, its progress when the level is populated. Without a chosen slot that is slot 0, and the
// profile records it, so that the game's checkpoints mark that slot in use. A slot whose files
// hold a game in use keeps it in copies of its two files, set aside first (or, when no copy can be
// made, the slot is not written in this run); a new game that does not carry the player over
// starts with the slot unmarked, as its files then say.
void prepare_new_game(u32 store, slotfiles::Road road, bool carry_over, u32 sp) {
    if (s32(lo32(f_001b78f4(store, 0, 0, 0, sp))) == -1) f_001b63e4(store, 0, 0, 0, sp);
    const s32 index = s32(lo32(f_001b78f4(store, 0, 0, 0, sp)));
    if (index < 0) return;
    const bool replaced = slotfiles::keep_before_new_game(store, u32(index), road, sp);
    if (replaced && !carry_over && (lo32(f_001b95fc(store, u32(index), 0, 0, sp)) & 0xFF))
        f_001bd4cc(store, u32(index), 0, 0, sp);
}

// Starts the first level of the registry (application, value given to the save slot, flags);
// `road` names the start in lines.
void start_first_level(u32 app, u32 value, u32 flags, slotfiles::Road road, u32 sp) {
    const u32 store = profile_store(sp);
    ref<u8>(store + PROFILE_START_MODE) = 0;
    WString name{};
    if (!first_level_name(name, sp)) return;
    prepare_new_game(store, road, value != 0, sp);
    f_001b4870(current_slot(store, sp), gaddr(&name), value, 0, sp);
    f_00208e88(app, gaddr(&name), flags, 0, sp);
    free_string(name, sp);
}

}  // namespace

void app_make_base_state(u32 app, const SharedPtr& state, u32 sp) {
    const u32 stack = stack_of(app);
    SharedPtr& base = game_at(app).baseState.ptr;
    if (lo32(f_0034dc3c(stack, gaddr(&base), 0, 0, sp)) & 0xFF)
        f_0034f318(stack, gaddr(&base), gaddr(&state), 0, sp);
    else
        state_stack_insert_bottom(stack, gaddr(&state), sp);
    f_0034eb54(stack, 0, 0, 0, sp);
    hold(game_at(app).baseState.ptr, state, sp);
    f_00313a18(game_at(app).base.screen_layer.ptr.obj, 0, 0, 0, sp);
}

// Notice screen (application): it becomes the base state.
GUEST_FN(f_00208684) {
    SharedPtr notice = make_state(
        NOTICE_SCREEN_SIZE, [&](u32 m) { return f_000c049c(m, 0, 0, 0, sp); }, sp);
    app_make_base_state(r0, notice, sp);
    app_shared_release(notice, sp);
    return ret(r0);
}

// Front end without splash (application).
GUEST_FN(f_00208820) {
    drop_play_state(r0, sp);
    SharedPtr menu = make_state(
        FRONT_END_MENU_SIZE, [&](u32 m) { return f_000ca2a8(m, 1, 0, 0, sp); }, sp);
    app_make_base_state(r0, menu, sp);
    app_shared_release(menu, sp);
    return ret(r0);
}
GUEST_FN(f_00208a4c) { return f_00208820(r0, 0, 0, 0, sp); }

// Front end with splash (application): the splash sequence below the root, the menu as the base.
GUEST_FN(f_00208a50) {
    drop_play_state(r0, sp);
    SharedPtr splash = make_state(
        SPLASH_SEQUENCE_SIZE, [&](u32 m) { return f_000c1f3c(m, 0, 0, 0, sp); }, sp);
    f_0034f5a0(stack_of(r0), gaddr(&splash), 0, 0, sp);
    SharedPtr menu = make_state(
        FRONT_END_MENU_SIZE, [&](u32 m) { return f_000ca2a8(m, 1, 0, 0, sp); }, sp);
    app_make_base_state(r0, menu, sp);
    app_shared_release(menu, sp);
    app_shared_release(splash, sp);
    return ret(r0);
}

// Screen over the game (application): pushed over the play state, or the base without one.
GUEST_FN(f_0020b6d0) {
    SharedPtr screen = make_state(
        INTERLUDE_SIZE, [&](u32 m) { return f_000ae5f0(m, 0, 0, 0, sp); }, sp);
    if (game_at(r0).playState.ptr.obj)
        f_0034f5a0(stack_of(r0), gaddr(&screen), 0, 0, sp);
    else
        app_make_base_state(r0, screen, sp);
    app_shared_release(screen, sp);
    return ret(r0);
}

// In-game state set (application, level name, flags): the play state as the base, the loading
// screen, the companion and the unlock announcer above it, and on a first-time entry the pending
// state and a second splash sequence.
GUEST_FN(f_00208e88) {
    const u32 app = r0, name = r1, flags = r2;
    const u32 stack = stack_of(app);
    SharedPtr a, b;
    make_companion(flags, a, b, sp);

    SharedPtr play = make_state(
        PLAY_STATE_SIZE, [&](u32 m) { return f_000b31ec(m, 0, 0, 0, sp); }, sp);
    hold(game_at(app).playState.ptr, play, sp);

    const u32 slot_entry = lo32(f_001b7b30(profile_store(sp), 0, 0, 0, sp));
    SharedPtr listener;
    app_shared_copy(listener, b);
    const u32 level_name = app + offsetof(GameApplication, levelName);
    SharedPtr loading = make_state(
        LOADING_SCREEN_SIZE,
        [&](u32 m) {
            return f_000b5974(m, play.obj, level_name, name,
                              StackArgs(sp, {slot_entry, gaddr(&listener)}).sp);
        },
        sp);
    if (name != level_name) f_000470b0(level_name, ref<WString>(name).begin, ref<WString>(name).end, 0, sp);

    SharedPtr announcer{0, 0};
    f_00202338(gaddr(&announcer), 0, 0, 0, sp);
    if (lo32(f_0034dc3c(stack, gaddr(&announcer), 0, 0, sp)) & 0xFF)
        f_0034fa70(stack, gaddr(&announcer), 0, 0, sp);
    for (SharedPtr* p : {&loading, &a, &announcer}) f_0034f5a0(stack, gaddr(p), 0, 0, sp);

    app_make_base_state(app, play, sp);
    if (flags & FLAG_FIRST_TIME) add_first_time_states(app, play, a, sp);

    f_001fc5e4(gaddr(&announcer), 0, 0, 0, sp);
    for (SharedPtr* p : {&loading, &listener, &play, &b, &a}) app_shared_release(*p, sp);
    return ret(app);
}

// New game on the fixed first level (application).
GUEST_FN(f_00209bf8) {
    const u32 store = profile_store(sp);
    ref<u8>(store + PROFILE_START_MODE) = 1;
    WString level{};
    make_string(level, kNewGameLevel, sp);
    prepare_new_game(store, slotfiles::Road::NewGame, false, sp);
    const u32 slot = current_slot(store, sp);
    ref<u8>(slot + SAVE_SLOT_FIRST_START) = 1;
    ref<u8>(slot + SAVE_SLOT_SECOND_START) = 1;
    f_001b4870(slot, gaddr(&level), 0, 0, sp);
    f_00208e88(r0, gaddr(&level), FLAG_SPLASH, 0, sp);
    free_string(level, sp);
    return ret(r0);
}

// First level of the registry (application): first-time entry.
GUEST_FN(f_00209d20) {
    start_first_level(r0, 0, FLAG_FIRST_TIME, slotfiles::Road::DirectStart, sp);
    return ret(r0);
}

// First level of the registry (application, value for the save slot): with the splash sequence.
GUEST_FN(f_00209d6c) {
    start_first_level(r0, r1, FLAG_SPLASH, slotfiles::Road::NewGame, sp);
    return ret(r0);
}

// A given level (application, level name): a profile without a current slot gets slot 0 first.
GUEST_FN(f_00209dbc) {
    const u32 store = profile_store(sp);
    prepare_new_game(store, slotfiles::Road::NewGame, false, sp);
    const u32 slot = current_slot(store, sp);
    ref<u8>(slot + SAVE_SLOT_FIRST_START) = 1;
    f_001b4870(slot, r1, 0, 0, sp);
    f_00208e88(r0, r1, 0, 0, sp);
    return ret(r0);
}

// A given level with a debug-options record (application, level name, four-word record).
GUEST_FN(f_00209e28) {
    f_00047180(lo32(f_00047260(0, 0, 0, 0, sp)), r2, 0, 0, sp);
    WString level{};
    copy_string(level, ref<WString>(r1), sp);
    f_00209dbc(r0, gaddr(&level), 0, 0, sp);
    free_string(level, sp);
    return ret(r0);
}

// Continue (application): the saved level of the current save slot, when there is one.
GUEST_FN(f_0020b8d0) {
    const u32 store = profile_store(sp);
    ref<u8>(store + PROFILE_START_MODE) = 0;
    SharedPtr slot;
    app_shared_copy(slot, ref<SharedPtr>(lo32(f_001b7b30(store, 0, 0, 0, sp))));
    f_001b41fc(slot.obj, 0, 0, 0, sp);
    if (s32(lo32(f_001b06cc(slot.obj, 0, 0, 0, sp))) == SAVE_STATE_PRESENT) {
        WString level{};
        f_001aeb70(gaddr(&level), slot.obj, 0, 0, sp);
        if (!(lo32(f_000474b4(gaddr(&level), gaddr(kNoLevel), 0, 0, sp)) & 0xFF))
            f_00208e88(r0, gaddr(&level), 0, 0, sp);
        free_string(level, sp);
    }
    app_shared_release(slot, sp);
    return ret(r0);
}
