// The online account service: the screens' routines (e-mail check, password mask, fixed text,
// gate), the three-request exchange against the test-only SSL server (each way it ends), the
// password only in a POST body over SSL, offline failure at once, replies to an earlier login,
// and a bounded stress of the login thread against the game thread.
#include "game/net/online/account_types.h"
#include "game/net/ssl/ssl_types.h"
#include "game/shell/app_types.h"
#include "net_test_util.h"
#include "ssl_peer.h"
#include "test_pki.h"

namespace {

using namespace nettest;
using namespace testpki;

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct GuestText {
    WString w{};
    explicit GuestText(const std::u16string& s) {
        f_00348210(gaddr(&w.alloc), 0, 0, 0, gsp());
        f_0003dbb0(gaddr(&w), gaddr(s.data()), gaddr(s.data() + s.size()), 0, gsp());
    }
    ~GuestText() { f_00048dc4(gaddr(&w), 0, 0, 0, gsp()); }
    u32 addr() { return gaddr(&w); }
};
std::u16string text_of(const WString& w) {
    return std::u16string(ptr<const char16_t>(w.begin), wstring_length(w));
}

class Account : public ::testing::Test {
protected:
    static inline TestCa* ca = nullptr;
    static inline Key* key = nullptr;
    static void SetUpTestSuite() {
        ca = new TestCa();
        key = new Key();
        make_key(ca->dir, "server", 1024, *key);
    }
    static void TearDownTestSuite() {
        delete key;
        delete ca;
    }
    std::unique_ptr<Library> lib;
    alignas(8) u8 manager[REQUEST_MANAGER_SIZE];
    std::vector<u8> app;
    u32 service = 0;
    void SetUp() override {
        lib = std::make_unique<Library>();
        ASSERT_TRUE(ca->ok);
        net::trusted_clear(gsp());
        net::CertificateRecord root{};
        f_003b0234(gaddr(&root), gaddr(ca->der.data()), u32(ca->der.size()), 0, gsp());
        net::trusted_add(root, false, gsp());
        f_001a7ad0(gaddr(manager), 0, 0, 0, gsp());
        // The game application the service reaches the manager through.
        app.assign(sizeof(GameApplication), 0);
        ref<GameApplication>(gaddr(app.data())).requestManager.ptr.obj = gaddr(manager);
        g_physics_hooks_installed = 1;
        g_app = gaddr(app.data());
        g_app_guard = 1;
        service = lo32(f_001aa344(0, 0, 0, 0, gsp()));
    }
    void TearDown() override {
        // The last login's thread has ended before the manager goes.
        if (svc().loginTask.ptr.obj)
            drive_until([&] { return state() != 0 || !gate(); }, [&] { frame(); }, 3000);
        f_001a798c(gaddr(manager), 0, 0, 0, gsp());
        f_001a8260(gaddr(manager), 0, 0, 0, gsp());
        g_app = 0;
        g_app_guard = 0;
        net::trusted_clear(gsp());
        lib.reset();
    }
    net::OnlineAccountService& svc() { return ref<net::OnlineAccountService>(service); }
    void set_base(const std::string& base) {
        net::text_assign(svc().baseAddress, base.c_str(), u32(base.size()), gsp());
    }
    s32 state() { return __atomic_load_n(&svc().state, __ATOMIC_ACQUIRE); }
    net::RequestManager& manager_record() { return ref<net::RequestManager>(gaddr(manager)); }
    static bool list_empty(const net::ListNode& l) { return l.next == gaddr(&l); }
    bool gate() { return lo32(f_001a9c88(service, 0, 0, 0, gsp())) != 0; }
    void frame() {
        lib->tick();
        f_001a9a90(gaddr(manager), 0, 0, 0, gsp());
    }
    void login(const std::string& email, const std::string& password) {
        GuestText e(u16(email)), p(u16(password));
        f_001aa660(service, e.addr(), p.addr(), 0, gsp());
    }
    // A login from its start (the generation moves on when the login thread begins) to its end.
    s32 run_login(const std::string& email, const std::string& password, int limit_ms = 6000) {
        const u32 before = __atomic_load_n(&svc().generation, __ATOMIC_ACQUIRE);
        login(email, password);
        drive_until(
            [&] { return __atomic_load_n(&svc().generation, __ATOMIC_ACQUIRE) != before && state() != 0; },
            [&] { frame(); }, limit_ms);
        return state();
    }
    // The service's test server: each path answers from the table.
    std::unique_ptr<sslpeer::Server> server(
        std::function<std::string(const std::string& path, const std::string& req)> answer) {
        CertSpec c;
        c.issuer = ca->name;
        c.subject = {{OID_CN, "localhost"}};
        c.dnsNames = {"localhost"};
        sslpeer::Options o;
        o.certificate = certificate(c, *key, ca->key);
        o.key = key;
        o.respond = [answer](const std::string& req) {
            const size_t a = req.find(' ') + 1;
            const std::string target = req.substr(a, req.find(' ', a) - a);
            const std::string body = answer(target.substr(0, target.find('?')), req);
            if (body.rfind("HTTP/", 0) == 0) return body;
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        };
        return std::make_unique<sslpeer::Server>(o);
    }
};

TEST_F(Account, ScreenRoutines) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"a@b.c", true},    {"@b.c", true},   {"a@.c", true}, {"a@b.", true}, {"a.b@c", false},
                 {"a@b@c.d", false}, {"abc.d", false}, {"", false},    {"a@bc", false}};
    for (const Case& c : cases) {
        GuestText t(u16(c.text));
        EXPECT_EQ(lo32(f_001aa018(t.addr(), 0, 0, 0, gsp())) != 0, c.ok) << c.text;
    }
    for (const std::string& p : {std::string("abc"), std::string("")}) {
        GuestText t(u16(p));
        WString mask{};
        f_001aa55c(gaddr(&mask), t.addr(), 0, 0, gsp());
        EXPECT_EQ(text_of(mask), std::u16string(p.size(), u'*'));
        f_00048dc4(gaddr(&mask), 0, 0, 0, gsp());
    }
    WString fixed{};
    f_001aa3b8(gaddr(&fixed), 0, 0, 0, gsp());
    EXPECT_EQ(text_of(fixed), std::u16string(net::account::kFixedText));
    f_00048dc4(gaddr(&fixed), 0, 0, 0, gsp());
    EXPECT_EQ(lo32(f_001aa344(0, 0, 0, 0, gsp())), service);  // one service
}

TEST_F(Account, ExchangeOutcomes) {
    const std::string token_reply =
        "<?xml version=\"1.0\"?><reply><session><token>tok-123</token></session></reply>";
    const std::string listing_without = "<list><entitlement><id>other</id></entitlement></list>";
    const std::string listing_with =
        "<list><entitlement><name>x</name><id>full_game</id></entitlement></list>";
    struct Case {
        const char* what;
        std::string session, listing, grant;
        s32 state;
    } cases[] = {
        {"granted", token_reply, listing_without, "<ok/>", net::ACCOUNT_DONE},
        {"already listed", token_reply, listing_with, "", net::ACCOUNT_LISTED},
        {"sign-in reply not XML", "not xml", listing_without, "<ok/>", net::ACCOUNT_FAILED},
        {"no token", "<reply><token>early</token><session/></reply>", listing_without, "<ok/>",
         net::ACCOUNT_FAILED},
        {"token with a line break", "<reply><session><token>a&#13;&#10;X: y</token></session></reply>",
         listing_without, "<ok/>", net::ACCOUNT_FAILED},
        {"grant refused", token_reply, listing_without, "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n",
         net::ACCOUNT_FAILED},
    };
    for (const Case& c : cases) {
        auto requests = std::make_shared<std::vector<std::string>>();
        auto m = std::make_shared<std::mutex>();
        auto srv = server([&c, requests, m](const std::string& path, const std::string& req) {
            std::lock_guard<std::mutex> g(*m);
            requests->push_back(req);
            if (path == "/v1/session") return c.session;
            if (path == "/v1/entitlements") return c.listing;
            if (path == "/v1/entitlements/grant") return c.grant;
            return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        });
        set_base("https://localhost:" + std::to_string(srv->port()) + "/v1");
        EXPECT_EQ(run_login("player@example.test", "pa ss&word"), c.state) << c.what;
        EXPECT_FALSE(gate()) << c.what;
        std::lock_guard<std::mutex> g(*m);
        ASSERT_FALSE(requests->empty()) << c.what;
        const std::string& sign_in = (*requests)[0];
        EXPECT_EQ(sign_in.rfind("POST /v1/session HTTP/1.1\r\n", 0), 0u) << sign_in;
        EXPECT_NE(sign_in.find("\r\nX-Client-Key: "), std::string::npos);
        EXPECT_EQ(sign_in.substr(sign_in.find("\r\n\r\n") + 4),
                  "email=player%40example.test&password=pa%20ss%26word");
        if (c.state == net::ACCOUNT_DONE) {
            ASSERT_EQ(requests->size(), 3u);
            EXPECT_EQ((*requests)[1].rfind(
                          "GET /v1/entitlements?scope=entitlements&token=tok-123&version=1 HTTP/1.1", 0),
                      0u)
                << (*requests)[1];
            EXPECT_NE((*requests)[2].find("\r\nX-Session-Token: tok-123\r\n"), std::string::npos);
        }
        for (const std::string& r : *requests)
            if (&r != &sign_in) EXPECT_EQ(r.find("pa%20ss"), std::string::npos);  // the password once only
    }
}

// A service the password cannot reach over SSL fails at once: a plain one (a live test server
// behind an http address) and none at all fail on the login thread before any request is made
// (no frame of the request manager runs, and the server sees no connection); an offline one (a
// name that does not resolve) fails with its one sign-in request, which is not made again.
TEST_F(Account, OfflineAndPlainServicesFailAtOnce) {
    auto srv = server([](const std::string&, const std::string&) { return std::string("<ok/>"); });
    const std::string plain = "http://localhost:" + std::to_string(srv->port()) + "/v1";
    for (const std::string& base : {plain, std::string()}) {
        set_base(base);
        login("a@b.c", "secret");
        // No frame runs: a request made would stay queued, and the login would not end.
        EXPECT_TRUE(drive_until([&] { return state() != 0; }, [] {}, 60000)) << base;
        EXPECT_EQ(state(), net::ACCOUNT_FAILED) << base;
        EXPECT_TRUE(list_empty(manager_record().submissions)) << base;
    }
    for (int i = 0; i < 10; i++) frame();
    EXPECT_EQ(srv->connections(), 0);
    set_base("https://account.service.invalid/v1");
    EXPECT_EQ(run_login("a@b.c", "secret", 60000), net::ACCOUNT_FAILED);
    for (int i = 0; i < 10; i++) frame();
    EXPECT_EQ(state(), net::ACCOUNT_FAILED);
    EXPECT_TRUE(list_empty(manager_record().submissions));
    EXPECT_TRUE(list_empty(manager_record().pending));
}

TEST_F(Account, RepliesToAnEarlierLoginAreIgnored) {
    set_base("https://localhost:1/v1");
    run_login("a@b.c", "x");  // generation 1, failed
    const u32 old_generation = svc().generation;
    set_base("");
    __atomic_store_n(&svc().state, 0, __ATOMIC_RELEASE);
    svc().generation = old_generation + 1;
    // A success reply of the earlier login's last request.
    SharedPtr none{0, 0}, request{0, 0}, event{0, 0};
    net::make_request(request, service, net::KIND_GRANT, "https://x/", none, none, gsp());
    ref<net::OnlineRequest>(request.obj).generation = old_generation;
    const u32 e = net::default_allocate(sizeof(net::ResponseEvent), gsp());
    f_001a7628(gaddr(&event), e, 0, 0, gsp());
    shared_copy(ref<net::ResponseEvent>(e).request.ptr, request);
    ref<net::ResponseEvent>(e).result = 0;
    f_001abf30(service, gaddr(&event), 0, 0, gsp());
    EXPECT_EQ(state(), 0);  // not taken for the current login
    ref<net::OnlineRequest>(request.obj).generation = svc().generation;
    f_001abf30(service, gaddr(&event), 0, 0, gsp());
    EXPECT_EQ(state(), net::ACCOUNT_DONE);
    shared_release(event, gsp());
    shared_release(request, gsp());
}

// A login started while the one before it has ended, before its own thread has run (the service's
// lock held by the game thread keeps it from its start): the gate and the state say that it is
// under way, not how the replaced one ended, and a late reply of the replaced login is not taken
// for it; then it ends on its own.
TEST_F(Account, AReplacedLoginsEndIsNotTakenForTheNewOne) {
    set_base("http://localhost:1/v1");
    ASSERT_EQ(run_login("a@b.c", "x"), net::ACCOUNT_FAILED);
    const u32 replaced = svc().generation;
    const std::string token_reply = "<reply><session><token>t</token></session></reply>";
    auto srv = server([&](const std::string& path, const std::string&) {
        if (path == "/v1/session") return token_reply;
        if (path == "/v1/entitlements") return std::string("<list/>");
        return std::string("<ok/>");
    });
    set_base("https://localhost:" + std::to_string(srv->port()) + "/v1");
    const u32 lock = gaddr(&svc().lock);
    imp_pthread_mutex_lock(lock, 0, 0, 0, gsp());
    login("a@b.c", "y");
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(gate());
    // A failed reply to the replaced login's sign-in.
    SharedPtr none{0, 0}, request{0, 0}, event{0, 0};
    net::make_request(request, service, net::KIND_SIGN_IN, "https://x/", none, none, gsp());
    ref<net::OnlineRequest>(request.obj).generation = replaced;
    const u32 e = net::default_allocate(sizeof(net::ResponseEvent), gsp());
    f_001a7628(gaddr(&event), e, 0, 0, gsp());
    shared_copy(ref<net::ResponseEvent>(e).request.ptr, request);
    ref<net::ResponseEvent>(e).result = -1;
    f_001abf30(service, gaddr(&event), 0, 0, gsp());
    EXPECT_EQ(state(), 0);
    shared_release(event, gsp());
    shared_release(request, gsp());
    imp_pthread_mutex_unlock(lock, 0, 0, 0, gsp());
    drive_until([&] { return state() != 0; }, [&] { frame(); }, 30000);
    EXPECT_EQ(state(), net::ACCOUNT_DONE) << srv->seen().limits_report();
}

TEST_F(Account, LoginThreadStress) {
    const std::string token_reply = "<reply><session><token>t</token></session></reply>";
    auto srv = server([&](const std::string& path, const std::string&) {
        if (path == "/v1/session") return token_reply;
        if (path == "/v1/entitlements") return std::string("<list/>");
        return std::string("<ok/>");
    });
    set_base("https://localhost:" + std::to_string(srv->port()) + "/v1");
    // Logins replace each other while the game thread runs frames and polls the gate.
    for (int i = 0; i < 25; i++) {
        login("a@b.c", "p" + std::to_string(i));
        for (int f = 0; f < 3; f++) {
            frame();
            gate();
        }
    }
    // The limit only guards against a hang; a read limit of the test's server that struck says so.
    drive_until([&] { return state() != 0; }, [&] { frame(); }, 30000);
    EXPECT_EQ(state(), net::ACCOUNT_DONE) << srv->seen().limits_report();
}

}  // namespace
