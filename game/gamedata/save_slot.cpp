// The save slot: one DataDocument of save data with cursors to its named nodes and arrays, the
// binding that makes a document the slot's own and repairs its layout, the reset of the saved
// game, and the slot's operations (construction, loading either file, erasing, starting a game,
// storing progress, restoring the world, the save-game state). A new game's document says that no
// checkpoint has stored it yet.
//
// Every file write goes through a clone of the document (which drops what the root no longer
// reaches) and the document writer, which replaces a file only once the new one is whole.
#include <cstddef>

#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/gamedata/save_files.h"
#include "game/gamedata/slot_files.h"
#include "guest_data.h"
#include "protos.h"

using namespace profilekeys;

extern u32 vt_SaveSlot[2];
GUEST_TABLE(vt_SaveSlot, f_001ae248, f_001ae318);

namespace {

constexpr u32 DOC_INT = 5, DOC_KEY = 13;
constexpr u32 GAME_WORLD_TARGET = 212;  // the player entity of a GameWorld

// Set while the reset writes the save-game state; nothing reads it.
u8 g_state_write;

SaveSlot& slot_at(u32 s) { return ref<SaveSlot>(s); }

void release_document(SharedPtr& p, u32 sp) { f_001adbd0(gaddr(&p), 0, 0, 0, sp); }

DocCursor root(const SaveSlot& s, u32 sp) { return ps::root_of(s.document.ptr.obj, sp); }

DocCursor cleared_cursor() { return {0, -1, -1, 0}; }
DocValueRef cleared_ref() { return {0, -1, 0, 0, 0}; }

// A node member of the root: found, or a new empty node linked under the key.
bool bind_node(DocCursor& field, const DocCursor& r, const char16_t* key, u32 sp) {
    field = ps::child(r, key, sp);
    if (ps::valid(field)) return true;
    field = ps::new_node(r.document, sp);
    ps::write_node_ref(r, key, field, sp);
    return false;
}

void link_array(DocValueRef& field, const DocCursor& r, const char16_t* key, u32 type, u32 count, u32 sp) {
    field = ps::new_array(r.document, type, count, sp);
    ps::write_array_ref(r, key, field, sp);
}

// An array member of the root: found (with `count` elements when count is not 0), or new.
bool bind_array(DocValueRef& field, const DocCursor& r, const char16_t* key, u32 type, u32 count, u32 sp) {
    field = ps::array_at(r, key, sp);
    if (field.node != -1 && (count == 0 || ps::array_count(field, sp) == count)) return true;
    link_array(field, r, key, type, count, sp);
    return false;
}

// Each element of a new group array refers to its own new empty array.
void fill_groups(const DocValueRef& groups, u32 element_type, u32 sp) {
    struct {
        u32 type, extra;
    } t{0, 0};
    f_00335784(gaddr(&t), gaddr(&groups), 0, 0, sp);
    for (u32 i = 0; i < ps::array_count(groups, sp); i++) {
        const DocValueRef inner = ps::new_array(groups.document, element_type, 0, sp);
        if (const u32 at = lo32(f_00335f9c(gaddr(&groups), i, 0, 0, sp)))
            f_003439d4(groups.document, at, gaddr(&t), gaddr(&inner), sp);
    }
}

// The clone of the slot's document becomes its document (what a file write stores).
void take_clone(SaveSlot& s, u32 sp) {
    SharedPtr extra{};
    ps::share(extra, s.document.ptr);
    SharedPtr clone{};
    f_001adfd0(gaddr(&clone), gaddr(&extra), 0, 0, sp);
    f_001b1d54(gaddr(&s), gaddr(&clone), 0, 0, sp);
    release_document(clone, sp);
    release_document(extra, sp);
}

// The common tail of every slot file write: the clone becomes the slot's document, then the
// document is written to the path.
bool write_file(SaveSlot& s, u32 path, u32 sp) {
    g_save_busy = 1;
    take_clone(s, sp);
    const bool ok = savefiles::write(s.document.ptr.obj, path, sp);
    g_save_busy = 0;
    return ok;
}

// A new empty document bound to the slot (the default layout).
void bind_empty_document(SaveSlot& s, u32 sp) {
    SharedPtr local = ps::own_document(ps::new_empty_document(sp), sp);
    f_001b1d54(gaddr(&s), gaddr(&local), 0, 0, sp);
    release_document(local, sp);
}

bool load_file(SaveSlot& s, u32 path, u32 sp) {
    f_001b0e88(0, 0, 0, 0, sp);
    SharedPtr local = ps::own_document(savefiles::load(path, sp), sp);
    if (!local.obj || !ref<u8>(local.obj)) {
        release_document(local, sp);
        return false;
    }
    g_save_busy = 1;
    f_001b1d54(gaddr(&s), gaddr(&local), 0, 0, sp);
    g_save_busy = 0;
    release_document(local, sp);
    return true;
}

void make_path(WString& out, const WString& base, const char16_t* suffix, u32 sp) {
    WString joined{};
    f_0005ca3c(gaddr(&joined), gaddr(&base), gaddr(suffix), 0, sp);
    ps::assign_text(out, joined, sp);
    ps::free_text(joined, sp);
}

}  // namespace

// ---- binding and repair ----

// Bind (slot, SharedPtr to a document): the slot shares the document, its cursors point at the
// ten root members, and whatever is missing or of the wrong shape is made anew.
GUEST_FN(f_001b1d54) {
    SaveSlot& s = slot_at(r0);
    f_001b0e88(0, 0, 0, 0, sp);
    const SharedPtr& given = ref<SharedPtr>(r1);
    if (given.obj != s.document.ptr.obj) {
        SharedPtr old = s.document.ptr;
        ps::share(s.document.ptr, given);
        release_document(old, sp);
    }
    const DocCursor r = root(s, sp);
    bind_node(s.playerNode, r, kSlotPlayer, sp);
    bind_array(s.keyListA, r, kSlotKeysA, DOC_KEY, 0, sp);
    bind_array(s.keyListB, r, kSlotKeysB, DOC_KEY, 0, sp);
    if (!bind_array(s.intListGroups, r, kSlotIntGroups, DOC_NODE_REF, SLOT_GROUP_COUNT, sp))
        fill_groups(s.intListGroups, DOC_INT, sp);
    if (!bind_array(s.keyListGroups, r, kSlotKeyGroups, DOC_NODE_REF, SLOT_GROUP_COUNT, sp))
        fill_groups(s.keyListGroups, DOC_KEY, sp);
    if (bind_node(s.saveGameNode, r, kSlotSaveGame, sp)) {
        s.gameFlagA = ps::read_bool(s.saveGameNode, kGameFlagA, false, sp) ? 1 : 0;
        s.gameFlagB = ps::read_bool(s.saveGameNode, kGameFlagB, false, sp) ? 1 : 0;
    } else {
        f_001b1288(r0, 0, 0, 0, sp);
    }
    bind_node(s.objectRecordsNode, r, kSlotObjectRecords, sp);
    bind_array(s.timedRecords, r, kSlotTimedRecords, DOC_NODE_REF, 0, sp);
    bind_node(s.entityRecordsNode, r, kSlotEntityRecords, sp);
    bind_node(s.slotValuesNode, r, kSlotValues, sp);

    const DocCursor& v = s.slotValuesNode;
    if (!ps::has_member(v, kSlotMode, sp)) {
        WString mode{};
        f_001b0990(gaddr(&mode), 0, 0, 0, sp);
        ps::write_text(v, kSlotMode, mode, sp);
        ps::free_text(mode, sp);
    }
    if (!ps::has_member(v, kSlotPlayTimeA, sp)) {
        ps::write_int(v, kSlotPlayTimeA, 0, sp);
        ps::write_int(v, kSlotPlayTimeB, 0, sp);
    }
    for (const char16_t* flag : {kSlotDefaultD1, kSlotDefaultD2})
        if (!ps::has_member(v, flag, sp)) ps::write_bool(v, flag, 0, sp);
    return ret(r0);
}

// Reset the saved game (slot, keep): default save-game values, new record nodes and timed
// records; unless keep is set, a new player node and first key list; state Empty.
GUEST_FN(f_001b1288) {
    SaveSlot& s = slot_at(r0);
    f_001b0e88(0, 0, 0, 0, sp);
    const DocCursor& g = s.saveGameNode;
    WString level{};
    ps::make_text(level, kDefaultLevelName, sp);
    ps::write_text(g, kGameLevel, level, sp);
    ps::free_text(level, sp);
    ps::write_bool(g, kGameFlagA, s.gameFlagA, sp);
    ps::write_bool(g, kGameFlagB, s.gameFlagB, sp);
    ps::write_int(g, kGameNameCounter, 0, sp);

    const DocCursor r = root(s, sp);
    s.entityRecordsNode = ps::new_node(r.document, sp);
    ps::write_node_ref(r, kSlotEntityRecords, s.entityRecordsNode, sp);
    s.objectRecordsNode = ps::new_node(r.document, sp);
    ps::write_node_ref(r, kSlotObjectRecords, s.objectRecordsNode, sp);
    link_array(s.timedRecords, r, kSlotTimedRecords, DOC_NODE_REF, 0, sp);
    if (r1 == 0) {
        s.playerNode = ps::new_node(r.document, sp);
        ps::write_node_ref(r, kSlotPlayer, s.playerNode, sp);
        link_array(s.keyListA, r, kSlotKeysA, DOC_KEY, 0, sp);
    }
    const u8 saved = g_state_write;
    g_state_write = 0;
    f_001aeccc(r0, SAVE_EMPTY, 0, 0, sp);
    g_state_write = saved;
    return ret(r0);
}

// ---- the slot ----

// Construct (slot, name): the paths built from the name and a default document; no file is read.
GUEST_FN(f_001b52e0) {
    SaveSlot& s = slot_at(r0);
    s.vtable = gaddr(vt_SaveSlot);
    ps::copy_text(s.name, ref<WString>(r1), sp);
    for (WString* p : {&s.startFilePath, &s.progressFilePath, &s.spareFilePath}) ps::make_text(*p, u"", sp);
    s.document.ptr = {0, ps::new_empty_block(sp)};
    s.document.unused = 0;
    s.playerNode = cleared_cursor();
    for (DocValueRef* v : {&s.keyListA, &s.keyListB, &s.intListGroups, &s.keyListGroups}) *v = cleared_ref();
    s.slotValuesNode = s.saveGameNode = cleared_cursor();
    s.gameFlagA = s.gameFlagB = s.byte226 = 0;
    s.objectRecordsNode = cleared_cursor();
    s.timedRecords = cleared_ref();
    s.entityRecordsNode = cleared_cursor();
    s.spareDocument.ptr = {0, ps::new_empty_block(sp)};
    s.spareCursor = cleared_cursor();
    f_001b0e88(0, 0, 0, 0, sp);

    WString base{};
    f_001afacc(gaddr(&base), r1, 0, 0, sp);
    make_path(s.startFilePath, base, kSlotStartSuffix, sp);
    make_path(s.progressFilePath, base, kSlotProgressSuffix, sp);
    make_path(s.spareFilePath, base, kSlotSpareSuffix, sp);
    ps::free_text(base, sp);

    g_save_busy = 1;
    bind_empty_document(s, sp);
    g_save_busy = 0;
    return ret(r0);
}

// Path base (result, name): the save prefix followed by the name, in a string of exactly that
// length with the name's allocator.
GUEST_FN(f_001afacc) {
    WString& out = ref<WString>(r0);
    const WString& name = ref<WString>(r1);
    const u32 prefix = ps::literal_units(kSlotPathPrefix), n = wstring_length(name);
    out = WString{};
    out.alloc[0] = name.alloc[0];
    out.alloc[1] = name.alloc[1];
    out.begin = out.end = wstring_empty_addr();
    out.cap_end = wstring_empty_addr() + 2;
    if (prefix + n == 0) return ret(r0);
    const u32 buffer = lo32(f_00348298(gaddr(&out.alloc), 2 * (prefix + n + 1), 0, 0, sp));
    if (!buffer) return ret(r0);
    ref<u16>(buffer) = 0;
    out.begin = out.end = buffer;
    out.cap_end = buffer + 2 * (prefix + n + 1);
    f_00046f84(r0, gaddr(kSlotPathPrefix), gaddr(kSlotPathPrefix + prefix), 0, sp);
    f_00046f84(r0, name.begin, name.end, 0, sp);
    return ret(r0);
}

// Destructor (slot): both documents go, then the four strings.
GUEST_FN(f_001ae248) {
    SaveSlot& s = slot_at(r0);
    s.vtable = gaddr(vt_SaveSlot);
    release_document(s.spareDocument.ptr, sp);
    release_document(s.document.ptr, sp);
    for (WString* p : {&s.spareFilePath, &s.progressFilePath, &s.startFilePath, &s.name})
        ps::free_text(*p, sp);
    return ret(r0);
}
GUEST_FN(f_001ae318) {
    f_001ae248(r0, 0, 0, 0, sp);
    ps::global_delete(r0, sp);
    return ret(r0);
}

// Load the progress file or the start file (slot): true when a document was read (the file, or
// its backup when the file is damaged); otherwise the slot is left as it was.
GUEST_FN(f_001b41fc) {
    SaveSlot& s = slot_at(r0);
    return ret(load_file(s, gaddr(&s.progressFilePath), sp) ? 1 : 0);
}
GUEST_FN(f_001b4324) {
    SaveSlot& s = slot_at(r0);
    return ret(load_file(s, gaddr(&s.startFilePath), sp) ? 1 : 0);
}

// Erase (slot): a default document written to both files; true only when both were written.
// The second start flag survives. Erasing is the player's choice: files the run held are freed.
GUEST_FN(f_001b406c) {
    SaveSlot& s = slot_at(r0);
    s.gameFlagA = 0;
    savefiles::release(gaddr(&s.startFilePath));
    savefiles::release(gaddr(&s.progressFilePath));
    g_save_busy = 1;
    bind_empty_document(s, sp);
    const bool start = write_file(s, gaddr(&s.startFilePath), sp);
    const bool progress = write_file(s, gaddr(&s.progressFilePath), sp);
    return ret(start && progress ? 1 : 0);
}

// Start a game (slot, level name, keep byte): the saved game reset, the level and both start
// flags stored, state Started, the start file written.
GUEST_FN(f_001b4870) {
    SaveSlot& s = slot_at(r0);
    const u8 keep = u8(r2);
    f_001b0e88(0, 0, 0, 0, sp);
    const bool again = keep && slotfiles::finished(r0, sp);
    f_001b1288(r0, keep, 0, 0, sp);
    ps::write_text(s.saveGameNode, kGameLevel, ref<WString>(r1), sp);
    ps::write_bool(s.saveGameNode, kGameFlagA, s.gameFlagA, sp);
    ps::write_bool(s.saveGameNode, kGameFlagB, s.gameFlagB, sp);
    ps::write_bool(s.slotValuesNode, kSlotCarryOver, keep, sp);
    // A new game is not yet in use: no checkpoint has stored it. One that carries the player over
    // goes on with the game the slot held; over a finished game, that one stays in the slot's
    // progress until a checkpoint stores the new one.
    if (!keep) slotfiles::mark_checkpoint(r0, false, sp);
    slotfiles::hold_progress(r0, again, sp);
    f_001aeccc(r0, SAVE_STARTED, 0, 0, sp);
    return ret(write_file(s, gaddr(&s.startFilePath), sp) ? 1 : 0);
}

// Store progress (slot, world or null): the player's record and the world's name counter, state
// Progress, the progress file written.
GUEST_FN(f_001b46a8) {
    SaveSlot& s = slot_at(r0);
    f_001b0e88(0, 0, 0, 0, sp);
    if (r1) {
        if (const u32 player = ref<u32>(r1 + GAME_WORLD_TARGET))
            f_0018d320(player, gaddr(&s.playerNode), 0, 0, sp);
        const s32 counter = s32(lo32(f_0021b384(r1, 0, 0, 0, sp)));
        ps::write_int(s.saveGameNode, kGameNameCounter, counter, sp);
    }
    f_001aeccc(r0, SAVE_PROGRESS, 0, 0, sp);
    if (slotfiles::progress_held(r0, sp)) {
        // A deliberate departure from writing the progress file at every store, kept on purpose:
        // over a finished game played again, the level's start and every store before the first
        // checkpoint would replace the finished game in the slot's progress file with a game no
        // checkpoint stored, so a level quit before it would lose the finished game. The file
        // keeps the finished game until a checkpoint stores this one (which ends the hold), or
        // until this one is finished in its turn (played through without a checkpoint).
        WString level{};
        f_001aeb70(gaddr(&level), r0, 0, 0, sp);
        const bool end = ps::is_text(level, levelkeys::kNoFollowingLevel);
        ps::free_text(level, sp);
        if (!end) {
            take_clone(s, sp);
            return ret(1);
        }
        slotfiles::hold_progress(r0, false, sp);
    }
    return ret(write_file(s, gaddr(&s.progressFilePath), sp) ? 1 : 0);
}

// Restore the world (slot, world): its name counter is raised to the saved one, the player
// restores itself from the slot.
GUEST_FN(f_001b444c) {
    SaveSlot& s = slot_at(r0);
    f_001b0e88(0, 0, 0, 0, sp);
    if (!r1) return ret(0);
    const s32 counter = ps::has_member(s.saveGameNode, kGameNameCounter, sp)
                            ? ps::read_int(s.saveGameNode, kGameNameCounter, 0, sp)
                            : 0;
    f_0021b398(r1, u32(counter), 0, 0, sp);
    const u32 state = lo32(f_001b06cc(r0, 0, 0, 0, sp));
    return f_0019c340(ref<u32>(r1 + GAME_WORLD_TARGET), gaddr(&s.playerNode), state, 0, sp);
}

// Save-game state (slot): Started or Progress by its stored text, Empty otherwise.
GUEST_FN(f_001b06cc) {
    const DocCursor& g = slot_at(r0).saveGameNode;
    if (!ps::valid(g) || !ps::has_member(g, kGameState, sp)) return ret(SAVE_EMPTY);
    WString text{};
    ps::read_text(text, g, kGameState, sp);
    s32 state = SAVE_EMPTY;
    if (ps::is_text(text, kGameStateTexts[SAVE_STARTED]))
        state = SAVE_STARTED;
    else if (ps::is_text(text, kGameStateTexts[SAVE_PROGRESS]))
        state = SAVE_PROGRESS;
    ps::free_text(text, sp);
    return ret(u32(state));
}

// Set the save-game state (slot, state): any state other than Started and Progress is Empty.
GUEST_FN(f_001aeccc) {
    const s32 state = s32(r1) == SAVE_STARTED || s32(r1) == SAVE_PROGRESS ? s32(r1) : SAVE_EMPTY;
    WString text{};
    ps::make_text(text, kGameStateTexts[state], sp);
    ps::write_text(slot_at(r0).saveGameNode, kGameState, text, sp);
    ps::free_text(text, sp);
    return ret(r0);
}
