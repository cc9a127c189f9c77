// The game application's game-facing operations: small entries through which screens, UI
// actions and debug controls reach the running game. Each finds the play state, its world or
// the world's player and forwards to the operation that does the work; each does nothing when
// the object it needs is missing.
#include "game/shell/app_operations.h"

#include "game/shell/background_loaders.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

// Texts of this unit: the entity type the entity walk asks for, the appearance set the scene is
// given again, and the in-game messages: an id and its three text keys.
constexpr char16_t kDoorType[] = u"Door";
constexpr char16_t kAppearanceSet[] = u"default";

struct MessageKeys {
    const char16_t* id;
    const char16_t* keys[3];
};
constexpr MessageKeys kDefaultMessage = {u"",
                                         {u"msg.default.title", u"msg.default.text", u"msg.default.button"}};
constexpr MessageKeys kMessages[] = {
    {u"checkpoint", {u"msg.checkpoint.title", u"msg.checkpoint.text", u"msg.checkpoint.button"}},
    {u"health", {u"msg.health.title", u"msg.health.text", u"msg.health.button"}},
    {u"ammo", {u"msg.ammo.title", u"msg.ammo.text", u"msg.ammo.button"}},
    {u"weapon", {u"msg.weapon.title", u"msg.weapon.text", u"msg.weapon.button"}},
    {u"tool", {u"msg.tool.title", u"msg.tool.text", u"msg.tool.button"}},
    {u"door", {u"msg.door.title", u"msg.door.text", u"msg.door.button"}},
    {u"terminal", {u"msg.terminal.title", u"msg.terminal.text", u"msg.terminal.button"}},
    {u"upgrade", {u"msg.upgrade.title", u"msg.upgrade.text", u"msg.upgrade.button"}},
    {u"map", {u"msg.map.title", u"msg.map.text", u"msg.map.button"}},
    {u"look", {u"msg.look.title", u"msg.look.text", u"msg.look.button"}},
    {u"move", {u"msg.move.title", u"msg.move.text", u"msg.move.button"}},
    {u"save", {u"msg.save.title", u"msg.save.text", u"msg.save.button"}},
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == 12);

u32 entity_count(u32 world) {
    const auto& list = ref<GameWorld>(world).allEntities;
    return (list.end - list.begin) / sizeof(WorldEntry);
}

GameApplication& game_at(u32 a) { return ref<GameApplication>(a); }

u32 play_state(u32 app) { return game_at(app).playState.ptr.obj; }
u32 world(u32 app) {
    const u32 play = play_state(app);
    return play ? ref<SharedPtr>(play + PLAY_STATE_WORLD).obj : 0;
}
u32 player(u32 app) {
    const u32 w = world(app);
    return w ? ref<GameWorld>(w).target.ptr.obj : 0;
}

void make_string(WString& s, const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    u32 n = 0;
    while (text[n]) n++;
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp);
}
void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

}  // namespace

static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == APP_MESSAGE_COUNT);
const char16_t* app_message_id(u32 index) {
    return index < APP_MESSAGE_COUNT ? kMessages[index].id : nullptr;
}

const char16_t* const* app_message_keys(u32 id, u32 sp) {
    for (const MessageKeys& m : kMessages)
        if (lo32(f_000474b4(id, gaddr(m.id), 0, 0, sp)) & 0xFF) return m.keys;
    return kDefaultMessage.keys;
}

// World operation (application, a, b).
GUEST_FN(f_00206918) {
    if (const u32 w = world(r0)) f_0021d7d4(w, r1, r2, 0, sp);
    return ret(r0);
}

// Schedules an event from the player named after the world's current checkpoint (application).
GUEST_FN(f_0020692c) {
    const u32 w = world(r0);
    const u32 checkpoint = w ? ref<GameWorld>(w).currentCheckpoint : 0;
    if (!checkpoint) return ret(r0);
    const u32 name = ref<u32>(checkpoint + CHECKPOINT_DESCRIPTION) + CHECKPOINT_DESCRIPTION_NAME;
    f_00228e44(w, w + WORLD_TARGET, name, 0, sp);
    return ret(r0);
}

// Raises the player's model level up to its maximum; each raise rebuilds the model and the
// inventory (application).
GUEST_FN(f_002069ac) {
    const u32 p = player(r0);
    if (!p) return ret(r0);
    s32& level = ref<Player>(p).modelLevel;
    if (level >= PLAYER_MODEL_LEVEL_MAX) return ret(r0);
    level++;
    f_0018fed8(p, 0, 0, 0, sp);
    f_00193c80(p, 0, 0, 0, sp);
    return ret(r0);
}

// Player operations (application, arguments).
GUEST_FN(f_002069f0) {
    if (const u32 p = player(r0)) f_00196934(p, 0, r2, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00206a0c) {
    if (const u32 p = player(r0)) f_00187550(p, r1, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00206a24) {
    if (const u32 p = player(r0)) f_0018c06c(p, r1, r2, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00206a3c) {
    if (const u32 p = player(r0)) f_00194624(p, r1, r2, 0, sp);
    return ret(r0);
}

// Sets the world's flag byte (application, p).
GUEST_FN(f_00206a54) {
    if (const u32 w = world(r0)) f_0021b3ac(w, r1, 0, 0, sp);
    return ret(r0);
}

// Play-state operation (application, a, b, c).
GUEST_FN(f_00206a68) {
    if (const u32 play = play_state(r0)) f_000b36d0(play, r1, r2, r3, sp);
    return ret(r0);
}

// One main-thread poll of the start-up loader while it has not finished (application).
GUEST_FN(f_00206a78) {
    const u32 loader = game_at(r0).startupLoader.ptr.obj;
    if (loader && !loader_done(loader, STARTUP_LOADER_DONE)) f_000c470c(loader, 0, 0, 0, sp);
    return ret(r0);
}

// Entity walk (application, a, p): every entity of the world that is a door is released from its
// lock. The list is read again for each entry, as an entity may change it; the walk ends early
// once the list no longer reaches the next entry.
GUEST_FN(f_00206c74) {
    const u32 w = world(r0);
    if (!w) return ret(r0);
    const u32 rounds = entity_count(w);
    for (u32 i = 0; i < rounds && i < entity_count(w); i++) {
        const SharedPtr entry =
            ref<WorldEntry>(ref<GameWorld>(w).allEntities.begin + i * sizeof(WorldEntry)).ptr;
        if (!entry.obj) continue;
        if (!(lo32(vcall(entry.obj, EntitySlot::IsA, gaddr(kDoorType), r2, 0, sp)) & 0xFF)) continue;
        SharedPtr held;
        app_shared_copy(held, entry);
        f_001219dc(held.obj, 0, 0, 0, sp);
        app_shared_release(held, sp);
    }
    return ret(r0);
}

// Gives the world's scene its appearance set again (application).
GUEST_FN(f_00208430) {
    const u32 w = world(r0);
    if (!w) return ret(r0);
    WString name{};
    make_string(name, kAppearanceSet, sp);
    f_0005ccb8(ref<GameWorld>(w).sceneWorld, gaddr(&name), 0, 0, sp);
    free_string(name, sp);
    return ret(r0);
}

// Shows an in-game message (application, id string) with the text keys of its id.
GUEST_FN(f_0020b9ec) {
    const u32 w = world(r0);
    if (!w) return ret(r0);
    const char16_t* const* texts = app_message_keys(r1, sp);
    WString keys[3] = {};
    for (int i = 0; i < 3; i++) make_string(keys[i], texts[i], sp);
    const u32 controller = lo32(f_0021cb2c(w, 0, 0, 0, sp));
    f_0006d698(controller, r1, gaddr(&keys[0]), gaddr(&keys[1]), StackArgs(sp, {gaddr(&keys[2]), 0}).sp);
    for (WString& k : keys) free_string(k, sp);
    return ret(r0);
}
