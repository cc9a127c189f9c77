// The start-up registration of the named UI bindings: the entry that runs the nine registration
// groups with the application and registers the application's own action, and the invoke of a
// bound member call whose target takes one text by value.
#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

// The name of the action the entry registers: the application's "continue into the game".
constexpr char16_t kPlayAction[] = u"game/play";

}  // namespace

// A member call of three words kept in place: manage copies them, invoke calls target().
GUEST_TABLE(vt_AppMemberCall, f_0020d6dc, f_0020d718);

// Registration entry (application).
GUEST_FN(f_0021b0ec) {
    const u32 app = r0;
    using Group = uint64_t (*)(u32, u32, u32, u32, u32);
    const Group groups[] = {f_00214ca0, f_00217694, f_002154f0, f_002118dc, f_002100d8,
                            f_00213f1c, f_00216454, f_0020ecf8, f_0021a51c};
    for (Group g : groups) g(app, 0, 0, 0, sp);
    WString name{};
    wstring_from(name, kPlayAction, sp);
    CallbackHolder action{};
    u32 call[3];
    f_0020d550(gaddr(call), img(guest_addr_of(f_0020e170)), 0, app, sp);
    action.manager = gaddr(vt_AppMemberCall) | 1u;
    action.storage[0] = call[0];
    action.storage[1] = call[1];
    action.storage[2] = call[2];
    f_003141a4(gaddr(&name), gaddr(&action), 0, 0, sp);
    f_0020d4b8(gaddr(&action), 0, 0, 0, sp);
    wstring_free(name, sp);
    return ret(0);
}

// Invoke of a member call taking a text by value (storage, pointer to the caller's text).
GUEST_FN(f_0020e2a4) {
    u32 arg = r1;
    return f_0020e1e8(r0 + 8, 0, r0, gaddr(&arg), sp);
}

// Its call step (the storage's object word, unused, storage, pointer to the text pointer): the
// text is copied, copied again as the parameter, and both copies destroyed after the call.
GUEST_FN(f_0020e1e8) {
    const WString& given = ref<WString>(ref<u32>(r3));
    WString local{};
    wstring_copy(local, given, sp);
    const auto t = screens::member_target(ref<MemberCallback>(r2));
    WString param{};
    wstring_copy(param, local, sp);
    call_ind(t.code, t.object, gaddr(&param), 0, 0, sp);
    wstring_free(param, sp);
    wstring_free(local, sp);
    return ret(0);
}

// The application's "continue into the game" (application): the switches of play mode set, the
// record's second preset value taken, and the in-game states entered for the current profile.
GUEST_FN(f_0020e170) {
    f_0020d3f8(lo32(f_00047260(0, 0, 0, 0, sp)), 1, 0, 0, sp);
    f_0020d450(lo32(f_00047260(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    f_0020d420(lo32(f_00047260(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    f_00047138(lo32(f_00047260(0, 0, 0, 0, sp)), 1, 0, 0, sp);
    f_0020b8d0(r0, 0, 0, 0, sp);
    return ret(r0);
}
// The application's second callback operation (application).
GUEST_FN(f_0020e1b0) { return f_00209d6c(r0, 0, 0, 0, sp); }
