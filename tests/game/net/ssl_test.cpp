// The SSL 3.0 client against the test-only server: each suite end to end, the ClientHello's
// suite list, and every way the handshake and the record layer must fail (server version, host
// name, issuer, dates, record size, MAC, Finished); three handshake messages in one record, a
// certificate request, close_notify and a connection cut before it, and the write bound.
#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "game/net/ssl/ssl_types.h"
#include "net_test_util.h"
#include "ssl_peer.h"
#include "test_pki.h"

namespace {

using namespace testpki;
using namespace nettest;

struct Fetched {
    s32 last = 0, status = 0;
    std::string body;
};

Fetched fetch(u32 record, const std::string& url, int limit_ms = 5000) {
    Fetched f;
    f_003aca98(record, gaddr(url.c_str()), 0, 0, StackArgs(gsp(), {net::METHOD_GET}).sp);
    char buf[2048];
    drive_until([&] { return f.last == net::READ_END || f.last == net::READ_FAILED; },
                [&] {
                    f_003abbf4(record, 0, 0, 0, gsp());
                    const s32 n = s32(lo32(f_003acb38(record, gaddr(buf), 1, sizeof buf, gsp())));
                    if (n > 0)
                        f.body.append(buf, size_t(n));
                    else if (n == net::READ_END || n == net::READ_FAILED)
                        f.last = n;
                },
                limit_ms);
    f.status = s32(lo32(f_003aabe0(record, net::RQ_STATUS, 0, 0, gsp())));
    return f;
}

// Drives a connection to localhost:port until it is established or has failed.
s32 handshake(u32 conn, u16 port, int limit_ms = 4000) {
    const std::string host = "localhost:" + std::to_string(port);
    f_003af850(conn, 1, gaddr(host.c_str()), 0, StackArgs(gsp(), {0}).sp);
    drive_until([&] { return ref<net::HttpConnection>(conn).state >= net::CONN_SSL_OPEN; },
                [&] { f_003b0dcc(conn, 0, 0, 0, gsp()); }, limit_ms);
    return ref<net::HttpConnection>(conn).state;
}

class Ssl : public ::testing::Test {
protected:
    static inline TestCa* ca = nullptr;
    static inline Key* key = nullptr;
    static inline Key* stranger = nullptr;
    static void SetUpTestSuite() {
        ca = new TestCa();
        key = new Key();
        stranger = new Key();
        make_key(ca->dir, "server", 1024, *key);
        make_key(ca->dir, "stranger", 1024, *stranger);
    }
    static void TearDownTestSuite() {
        delete key;
        delete stranger;
        delete ca;
    }
    std::unique_ptr<Library> lib;
    u32 record = 0, conn = 0;
    void SetUp() override {
        lib = std::make_unique<Library>();
        ASSERT_TRUE(ca->ok);
        net::trusted_clear(gsp());
        net::CertificateRecord root{};
        ASSERT_EQ(s32(lo32(f_003b0234(gaddr(&root), gaddr(ca->der.data()), u32(ca->der.size()), 0, gsp()))),
                  0);
        net::trusted_add(root, false, gsp());
        record = lo32(f_003ab390(8192, 0, 0, 0, gsp()));
        conn = lo32(f_003af050(0, 0, 0, 0, gsp()));
    }
    void TearDown() override {
        f_003ab324(record, 0, 0, 0, gsp());
        f_003afb24(conn, 0, 0, 0, gsp());
        net::trusted_clear(gsp());
        lib.reset();
    }
    Bytes cert(const std::string& host, std::function<void(CertSpec&)> change = nullptr,
               const Key* signer = nullptr) {
        CertSpec s;
        s.issuer = ca->name;
        s.subject = {{OID_C, "XX"}, {OID_CN, host}};
        s.dnsNames = {host};
        if (change) change(s);
        return certificate(s, *key, signer ? *signer : ca->key);
    }
    sslpeer::Options options(Bytes certificate) {
        sslpeer::Options o;
        o.certificate = std::move(certificate);
        o.key = key;
        return o;
    }
    void suites(u32 flags) { f_003ab0e4(record, net::OPT_SUITE_FLAGS, flags, 0, StackArgs(gsp(), {0}).sp); }
};

TEST_F(Ssl, EverySuiteCarriesHttp) {
    const Bytes tool_cert = ca->issue_with_tool(*key, "localhost", "server");
    ASSERT_FALSE(tool_cert.empty());
    for (u16 suite : {0x002F, 0x0035, 0x0005, 0x0004}) {
        sslpeer::Options o = options(tool_cert);
        o.suite = suite;
        o.respond = [](const std::string& req) {
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(req.size()) + "\r\n\r\n" + req;
        };
        sslpeer::Server server(o);
        suites(0xF);
        const Fetched f = fetch(record, server.url("/suite"));
        EXPECT_EQ(f.last, net::READ_END) << std::hex << suite;
        EXPECT_EQ(f.body.rfind("GET /suite HTTP/1.1\r\n", 0), 0u) << std::hex << suite;
        EXPECT_TRUE(server.seen().clientFinishedOk) << std::hex << suite;
        f_003ab0b4(record, 0, 0, 0, gsp());
    }
}

TEST_F(Ssl, ClientHelloOffersTheFlaggedSuitesInOrder) {
    struct Case {
        u32 flags;
        std::vector<u16> offered;
    } cases[] = {
        {0xF, {0x0005, 0x0004, 0x002F, 0x0035}}, {0xC, {0x002F, 0x0035}}, {0x0, {}}, {0x2, {0x0004}}};
    for (const Case& c : cases) {
        sslpeer::Server server(options(cert("localhost")));
        f_003af284(conn, net::OPT_SUITE_FLAGS, c.flags, 0, gsp());
        handshake(conn, server.port(), 1500);
        std::lock_guard<std::mutex> g(server.seen().m);
        EXPECT_EQ(server.seen().offeredSuites, c.offered) << c.flags;
        f_003afab4(conn, 0, 0, 0, gsp());
    }
    // By default only the AES suites are offered; outside the loopback test setting RC4 cannot
    // be asked for, nor can certificates go unverified.
    const u32 fresh = lo32(f_003af050(0, 0, 0, 0, gsp()));
    EXPECT_EQ(ref<net::HttpConnection>(fresh).suiteFlags, net::SUITES_AES);
    unsetenv("CV_NET_LOOPBACK");
    f_003af284(fresh, net::OPT_SUITE_FLAGS, 0xF, 0, gsp());
    EXPECT_EQ(ref<net::HttpConnection>(fresh).suiteFlags, net::SUITES_AES);
    EXPECT_EQ(s32(lo32(f_003af284(fresh, net::OPT_ACCEPT_UNVERIFIED, 1, 0, gsp()))), -1);
    setenv("CV_NET_LOOPBACK", "1", 1);
    f_003afb24(fresh, 0, 0, 0, gsp());
}

TEST_F(Ssl, HandshakeFailures) {
    struct Case {
        const char* what;
        std::function<sslpeer::Options()> make;
        s32 state;
    } cases[] = {
        {"three messages in one record", [&] { return options(cert("localhost")); }, net::CONN_SSL_OPEN},
        {"messages in separate records",
         [&] {
             auto o = options(cert("localhost"));
             o.oneRecord = false;
             return o;
         },
         net::CONN_SSL_OPEN},
        {"certificate request",
         [&] {
             auto o = options(cert("localhost"));
             o.certificateRequest = true;
             return o;
         },
         net::CONN_SSL_OPEN},
        {"server version 3.1",
         [&] {
             auto o = options(cert("localhost"));
             o.versionMinor = 1;
             return o;
         },
         net::CONN_FAIL_HANDSHAKE},
        {"a suite not offered",
         [&] {
             auto o = options(cert("localhost"));
             o.suite = 0x0005;
             return o;
         },
         net::CONN_FAIL_HANDSHAKE},
        {"another host", [&] { return options(cert("elsewhere.test")); }, net::CONN_FAIL_HOST},
        {"common name only, for the host",
         [&] { return options(cert("localhost", [](CertSpec& s) { s.dnsNames.clear(); })); },
         net::CONN_SSL_OPEN},
        {"alternative names rule over the common name",
         [&] { return options(cert("localhost", [](CertSpec& s) { s.dnsNames = {"other.test"}; })); },
         net::CONN_FAIL_HOST},
        {"unknown issuer", [&] { return options(cert("localhost", nullptr, stranger)); },
         net::CONN_FAIL_CHAIN},
        {"expired",
         [&] { return options(cert("localhost", [](CertSpec& s) { s.notAfter = "210101000000Z"; })); },
         net::CONN_FAIL_CHAIN},
        {"MD5 signature",
         [&] { return options(cert("localhost", [](CertSpec& s) { s.algorithm = OID_MD5_RSA; })); },
         net::CONN_FAIL_CHAIN},
        {"unparsable certificate",
         [&] {
             return options(Bytes{0x30, 0x03, 0x02, 0x01, 0x00});
         },
         net::CONN_FAIL_CERTIFICATE},
        {"bad server Finished",
         [&] {
             auto o = options(cert("localhost"));
             o.badFinished = true;
             return o;
         },
         net::CONN_FAIL_HANDSHAKE},
    };
    for (const Case& c : cases) {
        sslpeer::Server server(c.make());
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(handshake(conn, server.port()), c.state) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << c.what;
        if (std::string(c.what) == "certificate request") {
            std::lock_guard<std::mutex> g(server.seen().m);
            EXPECT_TRUE(server.seen().gotNoCertificateAlert);
        }
        f_003afab4(conn, 0, 0, 0, gsp());
    }
}

TEST_F(Ssl, AcceptingUnverifiedCertificatesIsForTestPeersOnly) {
    sslpeer::Server server(options(cert("elsewhere.test", nullptr, stranger)));
    EXPECT_EQ(s32(lo32(f_003af284(conn, net::OPT_ACCEPT_UNVERIFIED, 1, 0, gsp()))), 0);
    EXPECT_EQ(handshake(conn, server.port()), net::CONN_SSL_OPEN);
    EXPECT_TRUE(ref<net::HttpConnection>(conn).issuerRecorded);
}

TEST_F(Ssl, RecordLayerFailures) {
    // A record of exactly 17408 bytes is taken; one byte more ends the connection at once.
    for (size_t size : {size_t(17408), size_t(17409)}) {
        auto o = options(cert("localhost"));
        o.oversizeRecord = size;
        sslpeer::Server server(o);
        ASSERT_EQ(handshake(conn, server.port()), net::CONN_SSL_OPEN);
        const char get[] = "GET / HTTP/1.1\r\n\r\n";
        f_003b2594(conn, gaddr(get), u32(-1), 0, gsp());
        char buf[64];
        drive_until(
            [&] {
                return ref<net::HttpConnection>(conn).state != net::CONN_SSL_OPEN ||
                       ref<net::HttpConnection>(conn).closed;
            },
            [&] { f_003b2418(conn, gaddr(buf), sizeof buf, 0, gsp()); }, 2000);
        // The big record is application data with no valid MAC: it fails its check either way,
        // at once, but only the oversized one as a record too long.
        EXPECT_EQ(ref<net::HttpConnection>(conn).state,
                  size == 17408 ? net::CONN_FAIL_HANDSHAKE : net::CONN_FAIL_RECORD_SIZE)
            << size;
        f_003afab4(conn, 0, 0, 0, gsp());
    }
    // A wrong MAC, and a record cut short by the server's going away, fail the request at once.
    for (bool truncated : {false, true}) {
        auto o = options(cert("localhost"));
        o.badMacRecord = truncated ? -1 : 0;
        o.truncateAnswer = truncated;
        sslpeer::Server server(o);
        const auto t0 = std::chrono::steady_clock::now();
        const Fetched f = fetch(record, server.url());
        EXPECT_EQ(f.last, net::READ_FAILED) << truncated;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << truncated;
        f_003ab0b4(record, 0, 0, 0, gsp());
    }
}

TEST_F(Ssl, BodyWithoutLengthEndsOnlyAtCloseNotify) {
    for (bool notify : {true, false}) {
        auto o = options(cert("localhost"));
        o.closeNotify = notify;
        o.respond = [](const std::string&) { return std::string("HTTP/1.0 200 OK\r\n\r\nno length here"); };
        sslpeer::Server server(o);
        const Fetched f = fetch(record, server.url());
        EXPECT_EQ(f.last, notify ? net::READ_END : net::READ_FAILED) << notify;
        if (notify) EXPECT_EQ(f.body, "no length here");
        f_003ab0b4(record, 0, 0, 0, gsp());
    }
}

TEST_F(Ssl, WritesAreBoundedPerRecord) {
    auto o = options(cert("localhost"));
    o.respond = [](const std::string&) { return std::string(); };
    sslpeer::Server server(o);
    ASSERT_EQ(handshake(conn, server.port()), net::CONN_SSL_OPEN);
    std::string big(20000, 'w');
    EXPECT_EQ(lo32(f_003b2594(conn, gaddr(big.data()), u32(big.size()), 0, gsp())), 16000u);
    // The record may still be on its way: a second write waits for it.
    const u32 second = lo32(f_003b2594(conn, gaddr(big.data()), 10, 0, gsp()));
    EXPECT_TRUE(second == 0 || second == 10);
}

}  // namespace
