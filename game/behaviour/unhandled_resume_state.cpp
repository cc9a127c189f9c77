// The state pushed when a resumed state decided nothing: it keeps the name and kind of the pop
// nobody answered (shown by its debug display), counts time without the owner's default step,
// and pops itself once more than 5000 ms have passed, so that the state below is resumed again.
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "protos.h"

using namespace beh;

namespace {

UnhandledResumeState& U(u32 state) { return ref<UnhandledResumeState>(state); }

// Debug text colours, alternating every half second.
constexpr u32 kColourA = 0xFFFFFF00, kColourB = 0xFFFF0000;
constexpr u32 kBlinkMs = 500;

uint64_t destroy(u32 state, u32, u32, u32, u32 sp) {
    cu::wstr_free(U(state).poppedName, sp);
    f_0015ffc0(state, 0, 0, 0, sp);
    return ret(state);
}

uint64_t destroy_and_delete(u32 state, u32, u32, u32, u32 sp) {
    destroy(state, 0, 0, 0, sp);
    cu::global_delete(state, sp);
    return ret(state);
}

uint64_t update(u32 state, u32 elapsed_ms, u32, u32, u32 sp) {
    UnhandledResumeState& u = U(state);
    u.elapsed += elapsed_ms;
    if (u.elapsed > UNHANDLED_RESUME_LIMIT_MS)
        set_request(gaddr(&u.base.pending), TransitionKind::Pop, 0, bnames::kUnhandledDone, sp);
    return ret(0);
}

uint64_t get_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kUnhandledResumeState, sp);
    return ret(result);
}

uint64_t debug_display(u32 state, u32, u32, u32, u32 sp) {
    UnhandledResumeState& u = U(state);
    WString name{}, kind{};
    state_name(state, name, sp);
    f_001613a0(gaddr(&kind), u32(u.poppedKind), 0, 0, sp);
    const u32 where = lo32(vcall(owner_of(state), EntitySlot::GetPosition, 0, 0, 0, sp));
    const u32 colour = (u.elapsed / kBlinkMs) % 2 ? kColourB : kColourA;
    f_000471c8(gaddr(&name), gaddr(&u.poppedName), gaddr(&kind), where, StackArgs(sp, {colour}).sp);
    cu::wstr_free(kind, sp);
    cu::wstr_free(name, sp);
    return ret(0);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, popped name, kind).
GUEST_FN(f_00149d28) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::Destructor, {destroy, "unhandled_resume_destroy"}},
             {StateSlot::DeletingDestructor, {destroy_and_delete, "unhandled_resume_delete"}},
             {StateSlot::Update, {update, "unhandled_resume_update"}},
             {StateSlot::GetName, {get_name, "unhandled_resume_name"}},
             {StateSlot::DebugDisplay, {debug_display, "unhandled_resume_debug"}}});
    UnhandledResumeState& u = U(r0);
    u.elapsed = 0;
    copy_name(u.poppedName, ref<WString>(r2), sp);
    u.poppedKind = s32(r3);
    return ret(r0);
}
