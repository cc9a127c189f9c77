// The background loaders: the start-up loader (construction, destruction, main-thread poll) and
// the level loader (construction, destruction, its body on the loading thread, the notify
// operation it hands to the main thread, the poll), with the two member-operation callables the
// level body hands over, the level-data vector clean-up and a few small operations of the unit.
#include "game/shell/background_loaders.h"

#include <cmath>

#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/shell/app_types.h"
#include "guest_data.h"
#include "protos.h"

// The application reads the done byte by its offset.
static_assert(offsetof(StartupLoader, done) == STARTUP_LOADER_DONE);

namespace {

// Poll intervals of the loaders in milliseconds: the main thread sleeps this long in a poll when
// the loading thread has handed nothing over.
constexpr float STARTUP_LOADER_INTERVAL_MS = 5.0f;
constexpr float LEVEL_LOADER_INTERVAL_MS = 5.0f;

constexpr u32 CALLABLE_CLONE = 0;
constexpr u32 CALLABLE_MOVE = 1;

// Storage of a bound member-operation callable: the ARM two-word member pointer, then the object.
struct BoundMember {
    u32 function;    // code address, or a table offset when the adjustment is odd
    u32 adjustment;  // twice the object offset, plus 1 for a function taken from the table
    u32 object;
};
static_assert(sizeof(BoundMember) == 12);

// A level-data record: two strings, then plain words.
struct LevelDataRecord {
    WString first;
    WString second;
    u32 words[2];
};
static_assert(sizeof(LevelDataRecord) == 48);

struct RecordVector {
    u32 begin;
    u32 end;
    u32 cap;
};

s32 g_loader_limits[6];

u64 copy_bound_member(u32 source, u32 target, u32 operation) {
    if ((operation == CALLABLE_CLONE || operation == CALLABLE_MOVE) && target)
        ref<BoundMember>(target) = ref<BoundMember>(source);
    return ret(source, target);
}

u64 invoke_bound_member(u32 storage, u32 argument, u32 sp) {
    const BoundMember m = ref<BoundMember>(storage);
    const u32 self = m.object + u32(s32(m.adjustment) >> 1);
    const u32 target = (m.adjustment & 1) ? ref<u32>(ref<u32>(self) + m.function) : m.function;
    return call_ind(target, self, argument, 0, 0, sp);
}

void copy_string(WString& dst, const WString& src, u32 sp) {
    dst.alloc[0] = src.alloc[0];
    dst.alloc[1] = src.alloc[1];
    f_0003dbb0(gaddr(&dst), src.begin, src.end, 0, sp);
}

void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

// Hands a bound member operation to the main thread and waits until it has run there.
void post_member(u32 loader, u32 ops, u32 function, u32 object, u32 sp) {
    CallbackHolder h{ops, {function, 0, object}};
    f_0035863c(loader, gaddr(&h), 0, 0, sp);
    call_ind(ref<u32>(ops), gaddr(h.storage), gaddr(h.storage), CALLBACK_DESTROY, 0, sp);
}

LevelLoader& level_at(u32 a) { return ref<LevelLoader>(a); }

}  // namespace

// ---- tables ----

// Slot 0 is the body the loader's thread runs.
GUEST_TABLE(vt_StartupLoader, f_000c4798, f_000c4560, f_000c4768);
GUEST_TABLE(vt_LevelLoader, f_000c6838, f_000c6730, f_000c67b0);
namespace {
// Manager and invoker of the two callables the level body hands over; the member operations.
GUEST_TABLE(vt_SoundPageCallable, f_000c6444, f_000c6480);
GUEST_TABLE(vt_LevelNotifyCallable, f_000c64b0, f_000c64ec);
GUEST_TABLE(kSoundPageOperation, f_001cbb38);
GUEST_TABLE(kLevelNotifyOperation, f_000c6548);
}  // namespace

bool loader_finish_when_above(u32 loader, u32 done_offset, float threshold, u32 sp) {
    const float progress = asf(lo32(f_00358428(loader, 0, 0, 0, sp)));
    if (!(progress > threshold)) return false;
    f_00358400(loader, fbits(1.0f), 0, 0, sp);
    // Released: whoever sees the byte set also sees everything the loader built (the play
    // state's world is stored last by Enter, before the final progress).
    __atomic_store_n(ptr<u8>(loader + done_offset), u8(1), __ATOMIC_RELEASE);
    return true;
}

bool loader_done(u32 loader, u32 done_offset) {
    return __atomic_load_n(ptr<u8>(loader + done_offset), __ATOMIC_ACQUIRE) != 0;
}

// ---- start-up loader ----

// Constructor (loader).
GUEST_FN(f_000c4588) {
    f_00358450(r0, fbits(STARTUP_LOADER_INTERVAL_MS), 0, 0, sp);
    auto& l = ref<StartupLoader>(r0);
    l.base.vtable = gaddr(vt_StartupLoader);
    l.done = 0;
    return ret(r0);
}

// Destructor (loader): the channel's destructor joins the loading thread.
GUEST_FN(f_000c4560) {
    ref<StartupLoader>(r0).base.vtable = gaddr(vt_StartupLoader);
    return f_0035854c(r0, 0, 0, 0, sp);
}

GUEST_FN(f_000c4768) {
    f_000c4560(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Main-thread poll (loader): a handed-over callable runs (or the thread sleeps one interval),
// then the loader finishes once its progress is above the threshold.
GUEST_FN(f_000c470c) {
    f_00358358(r0, 0, 0, 0, sp);
    f_0005f660(lo32(f_0006030c(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    if (loader_finish_when_above(r0, offsetof(StartupLoader, done), STARTUP_LOADER_THRESHOLD, sp))
        f_000c45c0(0, 0, 0, 0, sp);
    return 0;
}

// ---- level loader ----

// Constructor (loader, play state, level name, definition name; stack: context shared pointer).
GUEST_FN(f_000c6664) {
    const u32 context = stack_arg(sp, 0);
    f_00358450(r0, fbits(LEVEL_LOADER_INTERVAL_MS), 0, 0, sp);
    auto& l = level_at(r0);
    l.base.vtable = gaddr(vt_LevelLoader);
    l.owner = r1;
    copy_string(l.levelName, ref<WString>(r2), sp);
    copy_string(level_at(r0).definitionName, ref<WString>(r3), sp);
    SharedPtr& c = level_at(r0).context.ptr;
    c = ref<SharedPtr>(context);
    if (c.ctrl) {
        atomic_inc(c.ctrl + 4);
        atomic_inc(c.ctrl + 8);
    }
    level_at(r0).notified = 0;
    level_at(r0).done = 0;
    return ret(r0);
}

// Destructor (loader): the context released, both names freed, then the channel (which joins
// the loading thread).
GUEST_FN(f_000c6730) {
    auto& l = level_at(r0);
    l.base.vtable = gaddr(vt_LevelLoader);
    app_shared_release(l.context.ptr, sp);
    free_string(level_at(r0).definitionName, sp);
    free_string(level_at(r0).levelName, sp);
    return f_0035854c(r0, 0, 0, 0, sp);
}

GUEST_FN(f_000c67b0) {
    f_000c6730(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Body (loader), on the loading thread.
GUEST_FN(f_000c6838) {
    const u32 owner = level_at(r0).owner;
    const u32 page = owner + PLAY_STATE_SOUND_PAGE;
    WString sounds{};
    f_00109158(gaddr(&sounds), lo32(f_00107bd8(0, 0, 0, 0, sp)), gaddr(&level_at(r0).definitionName), 0, sp);
    f_001cc7f8(page, gaddr(&sounds), 0, 0, sp);
    if (lo32(f_001cbb38(page, 0, 0, 0, sp)) & 0xFF) {
        post_member(r0, gaddr(vt_SoundPageCallable), kSoundPageOperation[0], page, sp);
        post_member(r0, gaddr(vt_LevelNotifyCallable), kLevelNotifyOperation[0], r0, sp);
    }

    RecordVector added{}, removed{};
    f_0010c5ec(lo32(f_00107bd8(0, 0, 0, 0, sp)), gaddr(&level_at(r0).levelName),
               gaddr(&level_at(r0).definitionName), gaddr(&added), StackArgs(sp, {gaddr(&removed)}).sp);
    f_000b3c8c(owner, gaddr(&level_at(r0).definitionName), gaddr(&level_at(r0).context), gaddr(&added), sp);
    f_001c8b60(lo32(f_001c97e8(0, 0, 0, 0, sp)), 0, 0, 0, sp);

    // Without sound entries nothing was handed over: the controller update still has to run
    // once on the main thread before the level counts as loaded.
    if (!level_at(r0).notified)
        post_member(r0, gaddr(vt_LevelNotifyCallable), kLevelNotifyOperation[0], r0, sp);

    f_00358400(r0, fbits(LOADER_FINAL_PROGRESS), 0, 0, sp);
    f_000c65d4(gaddr(&added), 0, 0, 0, sp);
    f_000c65d4(gaddr(&removed), 0, 0, 0, sp);
    free_string(sounds, sp);
    return 0;
}

// Notify (loader, argument), on the main thread: the one-time set-up of the owner's in-game
// controller, which takes the owner play state.
GUEST_FN(f_000c6548) {
    auto& l = level_at(r0);
    if (l.notified) return 0;
    f_00076560(l.owner + PLAY_STATE_CONTROLLER, l.owner, 0, 0, sp);
    level_at(r0).notified = 1;
    return 0;
}

// Main-thread poll (loader).
GUEST_FN(f_000c6578) {
    f_00358358(r0, 0, 0, 0, sp);
    f_0005f660(lo32(f_0006030c(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    loader_finish_when_above(r0, offsetof(LevelLoader, done), LEVEL_LOADER_THRESHOLD, sp);
    return 0;
}

// Destroys a vector of level-data records (vector): both strings of every record, then the
// storage.
GUEST_FN(f_000c65d4) {
    auto& v = ref<RecordVector>(r0);
    for (u32 p = v.begin; p < ref<RecordVector>(r0).end; p += sizeof(LevelDataRecord)) {
        free_string(ref<LevelDataRecord>(p).first, sp);
        free_string(ref<LevelDataRecord>(p).second, sp);
    }
    f_0027e644(ref<RecordVector>(r0).begin, 0, 0, 0, sp);
    return ret(r0);
}

// Callable managers (source storage, target storage, operation) and invokers (storage, argument).
GUEST_FN(f_000c6444) { return copy_bound_member(r0, r1, r2); }
GUEST_FN(f_000c64b0) { return copy_bound_member(r0, r1, r2); }
GUEST_FN(f_000c6480) { return invoke_bound_member(r0, r1, sp); }
GUEST_FN(f_000c64ec) { return invoke_bound_member(r0, r1, sp); }

// Render-target texture for the object's width and height (object, renderer holder, -, extra).
GUEST_FN(f_000c65cc) { return f_00056314(r0, r1, 0, r3, sp); }

GUEST_FN(f_000c6ad0) { return 0; }
GUEST_FN(f_000c6ad8) { return 0; }
GUEST_FN(f_000c6ae0) { return ret(r0, r1); }

// Static initialiser: this unit's default limits record.
GUEST_FN(f_000c6518) {
    write_default_limits(g_loader_limits);
    return ret(r0);
}
GUEST_INIT(f_000c6518);
