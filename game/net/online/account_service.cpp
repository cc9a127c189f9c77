// The online account service: the one static service object and its gate, the e-mail check,
// the password mask and fixed text of the account screens, the login started on a worker thread
// and the first request of the exchange, and the form encoding all its requests use. The
// password travels only in the body of a POST over SSL; every copy of it is wiped after use.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/net/online/account_types.h"
#include "game/shell/app_types.h"
#include "guest_data.h"
#include "host.h"
#include "net_host.h"
#include "protos.h"
#include "runtime/settings.h"

namespace net {
namespace {
alignas(8) OnlineAccountService g_account_service;
u32 g_account_service_guard;
}  // namespace
u32 account_service_address() { return gaddr(&g_account_service); }
}  // namespace net

namespace {

using namespace net;

GUEST_TABLE(vt_OnlineAccountService, f_001abf30, f_001aa0a8, f_001aa154);
// The login task: 0 the body its thread runs, 1 destructor, 2 deleting destructor.
GUEST_TABLE(vt_LoginTask, f_001aa81c, f_001aa45c, f_001aa4d8);
GUEST_TABLE(vt_LoginTaskControl, f_0036fe34, f_0027e660, f_001a9ccc);
GUEST_TABLE(vt_account_exit, f_001aa0a8);

constexpr char kFormPrefix[] = "";
constexpr char kEncodingPrefix[] = "";
constexpr u32 GUEST_MUTEX_RECURSIVE = 1;

OnlineAccountService& svc(u32 s) { return ref<OnlineAccountService>(s); }

void lock(u32 s, u32 sp) { imp_pthread_mutex_lock(s + offsetof(OnlineAccountService, lock), 0, 0, 0, sp); }
void unlock(u32 s, u32 sp) {
    imp_pthread_mutex_unlock(s + offsetof(OnlineAccountService, lock), 0, 0, 0, sp);
}

void set_state(u32 s, s32 state, u32 sp) {
    lock(s, sp);
    __atomic_store_n(&svc(s).state, state, __ATOMIC_RELEASE);
    unlock(s, sp);
}

void text_from(ByteString& t, const char* bytes, u32 sp) {
    text_init(t);
    text_assign(t, bytes, u32(std::strlen(bytes)), sp);
}

void wipe_wstring(WString& w, u32 sp) {
    if (wstring_owns(w)) std::memset(ptr<void>(w.begin), 0, w.cap_end - w.begin);
    f_00048dc4(gaddr(&w), 0, 0, 0, sp);
}

void new_wstring(u32 result, const char16_t* begin, const char16_t* end, u32 sp) {
    WString& w = ref<WString>(result);
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp);
    f_0003dbb0(result, gaddr(begin), gaddr(end), 0, sp);
}

}  // namespace

// Construct service: the static object with its fixed texts; the address and the credential
// are settings.
GUEST_FN(f_001aa170) {
    OnlineAccountService& s = g_account_service;
    std::memset(&s, 0, sizeof s);
    s.vtable = gaddr(vt_OnlineAccountService);
    text_from(s.baseAddress, setting_text(account::kBaseSetting, account::kBaseDefault), sp);
    text_from(s.headerName, account::kHeaderName, sp);
    text_from(s.headerValue, setting_text(account::kCredentialSetting, account::kCredentialDefault), sp);
    text_init(s.token);
    u32 attr = 0;
    imp_pthread_mutexattr_init(gaddr(&attr), 0, 0, 0, sp);
    imp_pthread_mutexattr_settype(gaddr(&attr), GUEST_MUTEX_RECURSIVE, 0, 0, sp);
    imp_pthread_mutex_init(gaddr(&s.lock), gaddr(&attr), 0, 0, sp);
    return ret(gaddr(&s));
}

// Get service: constructed on the first call (under the static-initialisation guard).
GUEST_FN(f_001aa344) {
    const u32 guard = gaddr(&g_account_service_guard);
    if (lo32(imp___cxa_guard_acquire(guard, 0, 0, 0, sp))) {
        f_001aa170(0, 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g_account_service), vt_account_exit[0], data_object("__dso_handle"), 0, sp);
        imp___cxa_guard_release(guard, 0, 0, 0, sp);
    }
    return ret(gaddr(&g_account_service));
}

// Destroy service (service): the four texts and the login task.
GUEST_FN(f_001aa0a8) {
    OnlineAccountService& s = svc(r0);
    text_free(s.baseAddress, sp);
    text_free(s.headerName, sp);
    text_wipe(s.headerValue, sp);
    text_wipe(s.token, sp);
    f_001a9da0(r0 + offsetof(OnlineAccountService, loginTask), 0, 0, 0, sp);
    return ret(r0);
}

// Destroy service, deleting form.
GUEST_FN(f_001aa154) {
    f_001aa0a8(r0, 0, 0, 0, sp);
    if (r0 != gaddr(&g_account_service)) f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Gate (service): 1 while a login runs (a task exists and the state is 0).
GUEST_FN(f_001a9c88) {
    const OnlineAccountService& s = svc(r0);
    const s32 state = __atomic_load_n(&s.state, __ATOMIC_ACQUIRE);
    return ret(s.loginTask.ptr.obj && state == ACCOUNT_RUNNING ? 1 : 0);
}

// E-mail check (text): exactly one at-sign and a full stop at it or after it.
GUEST_FN(f_001aa018) {
    const WString& w = ref<WString>(r0);
    const s32 at = s32(lo32(f_001a9d40(r0, '@', 0, 0, sp)));
    if (at < 0) return 0;
    const u32 n = wstring_length(w);
    const u16* t = ptr<const u16>(w.begin);
    s32 last = -1;
    for (s32 i = s32(n) - 1; i >= 0; i--)
        if (t[i] == '@') {
            last = i;
            break;
        }
    if (last != at) return 0;
    for (u32 i = u32(at); i < n; i++)
        if (t[i] == '.') return ret(1);
    return 0;
}

// Password mask (result memory, text): as many asterisks as the text has units.
GUEST_FN(f_001aa55c) {
    const u32 n = wstring_length(ref<WString>(r1));
    static const char16_t empty[1] = {0};
    static const char16_t star[1] = {u'*'};
    new_wstring(r0, empty, empty, sp);
    for (u32 i = 0; i < n; i++) f_00046f84(r0, gaddr(star), gaddr(star + 1), 0, sp);
    return ret(r0);
}

// Fixed text (result memory).
GUEST_FN(f_001aa3b8) {
    const char16_t* t = account::kFixedText;
    new_wstring(r0, t, t + std::char_traits<char16_t>::length(t), sp);
    return ret(r0);
}

// Start login (service, e-mail, password): a new login task with copies of both texts becomes
// the service's task (the previous one ends first) and its thread starts. Without a thread the
// login runs at once on this thread. The new login is under way from here on: the state the
// previous login left is cleared and the login's generation moves on before its thread starts, so
// that a screen that reads the state before the thread has run waits for this login instead of
// reading the previous one's end, and replies to the replaced login are ignored from now on.
GUEST_FN(f_001aa660) {
    const u32 s = r0;
    const u32 task = default_allocate(sizeof(LoginTask), sp);
    if (!task) {
        set_state(s, ACCOUNT_FAILED, sp);
        return 0;
    }
    LoginTask& t = ref<LoginTask>(task);
    t.owner.vtable = gaddr(vt_LoginTask);
    t.owner.thread = 0;
    f_0006077c(gaddr(&t.email), r1, 0, 0, sp);
    f_0006077c(gaddr(&ref<LoginTask>(task).password), r2, 0, 0, sp);
    SharedPtr fresh{0, 0};
    fresh.ctrl = lo32(f_0027e7c4(sizeof(OwningControlBlock), 0, 0, 0, sp));
    fresh.obj = task;
    if (fresh.ctrl)
        ref<OwningControlBlock>(fresh.ctrl) = {gaddr(vt_LoginTaskControl), 1, 1, CONTROL_OWNING, 0, task};
    SharedPtr old = svc(s).loginTask.ptr;
    svc(s).loginTask.ptr = fresh;
    shared_release(old, sp);
    lock(s, sp);
    __atomic_store_n(&svc(s).state, ACCOUNT_RUNNING, __ATOMIC_RELEASE);
    text_wipe(svc(s).token, sp);
    svc(s).generation++;
    unlock(s, sp);
    if (!lo32(f_00372b0c(task, 0, 0, 0, sp))) {
        if (const u32 handle = ref<LoginTask>(task).owner.thread) f_002953bc(handle, 0, 0, 0, sp);
        ref<LoginTask>(task).owner.thread = 0;
        f_001aa81c(task, 0, 0, 0, sp);
    }
    return 0;
}

// Login task body (task): the login start with the task's texts; the password copy is wiped.
GUEST_FN(f_001aa81c) {
    const u32 s = lo32(f_001aa344(0, 0, 0, 0, sp));
    LoginTask& t = ref<LoginTask>(r0);
    f_001acce4(s, gaddr(&t.email), gaddr(&t.password), 0, sp);
    WString& p = ref<LoginTask>(r0).password;
    if (wstring_owns(p)) std::memset(ptr<void>(p.begin), 0, p.cap_end - p.begin);
    return 0;
}

// Login start (service, e-mail, password), on the login thread: builds and enqueues the sign-in
// request of the generation its start gave it (no later login starts before this thread has
// ended), or sets state 1.
GUEST_FN(f_001acce4) {
    const u32 s = r0;
    lock(s, sp);
    __atomic_store_n(&svc(s).state, ACCOUNT_RUNNING, __ATOMIC_RELEASE);
    text_wipe(svc(s).token, sp);
    const u32 generation = svc(s).generation;
    unlock(s, sp);
    const ByteString& base = svc(s).baseAddress;
    const u32 manager = application_request_manager(sp);
    // The password goes to the service over SSL only.
    if (text_length(base) == 0 || std::strncmp(text_chars(base), account::kSecurePrefix, 8) != 0 ||
        !manager) {
        set_state(s, ACCOUNT_FAILED, sp);
        return 0;
    }
    ByteString address, email, password, form;
    f_001ab144(gaddr(&address), gaddr(&svc(s).baseAddress), gaddr(account::kSignInPath), 0, sp);
    text_init(email);
    text_init(password);
    f_001ab768(r1, gaddr(&email), 0, 0, sp);
    f_001ab768(r2, gaddr(&password), 0, 0, sp);
    SharedPtr fields{0, 0};
    make_text_map(fields, sp);
    text_map_insert(fields.obj, account::kEmailField, 5, text_chars(email), text_length(email), sp);
    text_map_insert(fields.obj, account::kPasswordField, 8, text_chars(password), text_length(password), sp);
    f_001a8c88(gaddr(&form), fields.obj, 0, 0, sp);
    text_wipe(password, sp);
    text_wipe(email, sp);
    f_001a7f54(gaddr(&fields), 0, 0, 0, sp);

    SharedPtr body{0, 0};
    make_buffer(body, sp);
    if (body.obj) buffer_append(body.obj, ptr<const u8>(form.begin), text_length(form), sp);
    text_wipe(form, sp);
    SharedPtr headers{0, 0};
    make_text_map(headers, sp);
    text_map_insert(headers.obj, text_chars(svc(s).headerName), text_length(svc(s).headerName),
                    text_chars(svc(s).headerValue), text_length(svc(s).headerValue), sp);
    SharedPtr request{0, 0};
    make_request(request, s, KIND_SIGN_IN, text_chars(address), headers, body, sp);
    text_free(address, sp);
    f_001a7f54(gaddr(&headers), 0, 0, 0, sp);
    f_001a7874(gaddr(&body), 0, 0, 0, sp);
    if (!request.obj) {
        f_001a80ac(gaddr(&request), 0, 0, 0, sp);
        set_state(s, ACCOUNT_FAILED, sp);
        return 0;
    }
    ref<OnlineRequest>(request.obj).generation = generation;
    f_001a86b4(manager, gaddr(&request), 0, 0, sp);
    f_001a80ac(gaddr(&request), 0, 0, 0, sp);
    return 0;
}

// Destroy task (task): the thread is waited for first (its body reads both texts), then the
// password (wiped) and the e-mail text go, then the thread owner.
GUEST_FN(f_001aa45c) {
    if (const u32 thread = ref<LoginTask>(r0).owner.thread)
        f_00294894(thread, gaddr(&g_time_infinite), 0, 0, sp);
    LoginTask& t = ref<LoginTask>(r0);
    wipe_wstring(t.password, sp);
    f_00048dc4(gaddr(&ref<LoginTask>(r0).email), 0, 0, 0, sp);
    f_00372ba0(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Destroy task, deleting form.
GUEST_FN(f_001aa4d8) {
    f_001aa45c(r0, 0, 0, 0, sp);
    default_free(r0, sizeof(LoginTask), sp);
    return ret(r0);
}

// Release task shared pointer (pointer to it).
GUEST_FN(f_001a9da0) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// Task block dispose (control block): the task's deleting destructor.
GUEST_FN(f_001a9ccc) {
    if (const u32 task = ref<OwningControlBlock>(r0).object) vcall(task, 2, 0, 0, 0, sp);
    ref<OwningControlBlock>(r0).object = 0;
    return ret(r0);
}

// Form encoding (result memory, field map): name=value pairs in key order joined with '&'.
GUEST_FN(f_001a8c88) {
    ByteString& out = ref<ByteString>(r0);
    text_init(out);
    text_assign(out, kFormPrefix, sizeof kFormPrefix - 1, sp);
    const u32 map = r1;
    if (map)
        for (u32 n = omap::begin(map); n != omap::anchor(map); n = omap::next(n)) {
            TextMapNode& e = ref<TextMapNode>(n);
            ByteString name, value;
            text_init(name);
            text_init(value);
            f_001a88c0(gaddr(&e.key), gaddr(&name), 0, 0, sp);
            f_001a88c0(gaddr(&ref<TextMapNode>(n).value), gaddr(&value), 0, 0, sp);
            text_append(ref<ByteString>(r0), text_chars(name), text_length(name), sp);
            text_append(ref<ByteString>(r0), "=", 1, sp);
            text_append(ref<ByteString>(r0), text_chars(value), text_length(value), sp);
            text_append(ref<ByteString>(r0), "&", 1, sp);
            text_free(name, sp);
            text_wipe(value, sp);
        }
    ByteString& done = ref<ByteString>(r0);
    if (text_length(done) > 0) {
        done.end--;
        ref<u8>(done.end) = 0;
    }
    return ret(r0);
}

// Percent-encode (input, output): every byte but the unreserved characters as %XX; answers 1.
GUEST_FN(f_001a88c0) {
    const ByteString& in = ref<ByteString>(r0);
    ByteString& out = ref<ByteString>(r1);
    const u32 n = text_length(in);
    if (n == 0) {
        text_free(out, sp);
        return ret(1);
    }
    text_free(out, sp);
    const u32 block = lo32(f_0027e7c4(3 * n + 1, 0, 0, 0, sp));
    if (!block) return ret(1);
    ref<u8>(block) = 0;
    f_003aa6d4(block, 3 * n + 1, gaddr(kEncodingPrefix), in.begin, sp);
    const u32 len = lo32(imp_strlen(block, 0, 0, 0, sp));
    ref<ByteString>(r1) = {block, block + len, block + 3 * n + 1};
    return ret(1);
}

// UTF-8 text (text, output): answers 1, or 0 with an empty output when it cannot be converted.
GUEST_FN(f_001ab768) {
    const WString& w = ref<WString>(r0);
    ByteString& out = ref<ByteString>(r1);
    text_free(out, sp);
    const s32 n = s32(lo32(f_0028cb70(0, w.begin, 0, wstring_length(w), sp)));
    if (n < 0) return 0;
    if (n == 0) return ret(1);
    const u32 block = lo32(f_0027e7c4(u32(n) + 1, 0, 0, 0, sp));
    if (!block) return 0;
    f_0028cb70(block, w.begin, u32(n) + 1, wstring_length(w), sp);
    ref<ByteString>(r1) = {block, block + u32(n), block + u32(n) + 1};
    return ret(1);
}

// Concatenate (result memory, text, terminated text).
GUEST_FN(f_001ab144) {
    ByteString& out = ref<ByteString>(r0);
    text_init(out);
    const ByteString& a = ref<ByteString>(r1);
    text_assign(ref<ByteString>(r0), text_chars(a), text_length(a), sp);
    text_append(ref<ByteString>(r0), ptr<const char>(r2), lo32(imp_strlen(r2, 0, 0, 0, sp)), sp);
    return ret(r0);
}

namespace net {

u32 application_request_manager(u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    return app ? ref<GameApplication>(app).requestManager.ptr.obj : 0;
}

}  // namespace net
