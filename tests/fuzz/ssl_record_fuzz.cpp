// Fuzz target of the SSL record layer and the handshake's receiving side: a connection reads the
// input from a socket pair, in one of four states the first byte chooses: awaiting the server's
// handshake messages (every suite offered), awaiting its ChangeCipherSpec, its Finished, or
// established with an AES or an RC4 suite keyed from fixed key material. It is driven and read
// until it fails, closes or stops making progress.
#include <cstring>
#include <string>
#include <vector>

#include "../game/net/test_pki.h"
#include "game/net/ssl/ssl_types.h"
#include "net_fuzz_util.h"

namespace {

using netfuzz::gsp;
using Bytes = std::vector<uint8_t>;

// Wraps content in a record header: type, version bytes 3 and 0, then the length in two bytes,
// high byte first. 48 bytes of type 22 start 22, 3, 0, 0, 48. The length field holds at most
// 65535.
Bytes record(u8 type, const Bytes& content) {
    Bytes r = {type, 3, 0, u8(content.size() >> 8), u8(content.size())};
    r.insert(r.end(), content.begin(), content.end());
    return r;
}
// A handshake message has its own header inside the record: type and a three-byte length, so
// several messages can share one record.
Bytes message(u8 type, const Bytes& body) {
    Bytes m = {type, u8(body.size() >> 16), u8(body.size() >> 8), u8(body.size())};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// One connection is made on the first call and reused for every later input, so fuzz_one must put
// its socket, closed flag and state back in place each time.
u32 connection() {
    static u32 c = 0;
    if (!c) {
        netfuzz::start_library();
        c = lo32(f_003af050(0, 0, 0, 0, gsp()));
        f_003af284(c, net::OPT_SUITE_FLAGS, 0xF, 0, gsp());
        // Past the certificate checks, so that the rest of the handshake is read too.
        f_003af284(c, net::OPT_ACCEPT_UNVERIFIED, 1, 0, gsp());
    }
    return c;
}

// Fixed keys for the established states.
void key(u32 c, u32 suite_index) {
    net::SslState& s = ref<net::SslState>(ref<net::HttpConnection>(c).ssl);
    const net::CipherSuiteDescriptor& d = net::kCipherSuites[suite_index];
    s.suite = gaddr(&d);
    // Wraps at 256: the block starts 1, 8, 15 and is the same on every run, so a failing input
    // replays alike.
    for (u32 i = 0; i < sizeof s.keyBlock; i++) s.keyBlock[i] = u8(i * 7 + 1);
    u32 at = gaddr(s.keyBlock);
    // The block is cut in a fixed order, client before server: MAC secrets, cipher keys, then the
    // IVs, the client's taking 16 bytes.
    s.clientMacSecret = at, at += d.macLength;
    s.serverMacSecret = at, at += d.macLength;
    s.clientWriteKey = at, at += d.keyLength;
    s.serverWriteKey = at, at += d.keyLength;
    s.clientIv = at, at += 16;
    s.serverIv = at;
    // This side is the client, so it reads with the server's write key and writes with its own.
    if (d.kind == net::CIPHER_RC4) {
        f_003ba310(gaddr(&s.rc4A), s.serverWriteKey, d.keyLength, 1, gsp());
        f_003ba310(gaddr(&s.rc4B), s.clientWriteKey, d.keyLength, 1, gsp());
    } else {
        f_003b8d28(gaddr(&s.aesRead), s.serverWriteKey, d.keyLength, net::AES_DECRYPT,
                   StackArgs(gsp(), {s.serverIv}).sp);
        f_003b8d28(gaddr(&s.aesWrite), s.clientWriteKey, d.keyLength, net::AES_ENCRYPT,
                   StackArgs(gsp(), {s.clientIv}).sp);
    }
}

}  // namespace

std::vector<Bytes> fuzz_seeds() {
    Bytes hello = {3, 0};
    for (int i = 0; i < 32; i++) hello.push_back(u8(i));
    // After the 32 random bytes: an empty session id, suite 0x002F and no compression, 38 bytes in
    // all.
    hello.insert(hello.end(), {0, 0x00, 0x2F, 0});
    // A certificate of the right shape (its key and signature are not real).
    testpki::CertSpec spec;
    spec.issuer = {{testpki::OID_CN, "Fuzz Root"}};
    spec.subject = {{testpki::OID_CN, "localhost"}};
    testpki::Key key;
    Bytes modulus(129, 0xB7);
    // 0xB7 has its top bit set; the leading zero keeps the DER integer positive.
    modulus[0] = 0;
    const Bytes rsa = testpki::seq({testpki::integer(modulus), testpki::integer({1, 0, 1})});
    // A BIT STRING's first byte counts its unused bits, here none.
    Bytes bits{0};
    bits.insert(bits.end(), rsa.begin(), rsa.end());
    key.spki = testpki::seq(
        {testpki::seq({testpki::der(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}),
                       testpki::der(0x05, {})}),
         testpki::der(0x03, bits)});
    Bytes sig{0};
    sig.insert(sig.end(), 128, 0x3C);
    const Bytes cert = testpki::seq(
        {testpki::tbs(spec, key), testpki::seq({testpki::der(0x06, spec.algorithm), testpki::der(0x05, {})}),
         testpki::der(0x03, sig)});
    // The list length covers the certificate and its own three-byte length: 400 bytes give 0, 1,
    // 147, then 0, 1, 144.
    Bytes certs = {0, u8((cert.size() + 3) >> 8), u8(cert.size() + 3),
                   0, u8(cert.size() >> 8),       u8(cert.size())};
    certs.insert(certs.end(), cert.begin(), cert.end());
    Bytes flight = message(2, hello);
    // Certificate, a request with one certificate type and no authorities, and the empty
    // ServerHelloDone, all in the ServerHello's record.
    for (const Bytes& m : {message(11, certs), message(13, {1, 1, 0, 0}), message(14, {})})
        flight.insert(flight.end(), m.begin(), m.end());
    std::vector<Bytes> seeds;
    Bytes s0 = {0};
    const Bytes r0 = record(22, flight);
    s0.insert(s0.end(), r0.begin(), r0.end());
    seeds.push_back(s0);
    Bytes s1 = {1};
    for (const Bytes& r : {record(20, {1}), record(22, Bytes(48, 0x5A))})
        s1.insert(s1.end(), r.begin(), r.end());
    seeds.push_back(s1);
    for (u8 mode : {u8(3), u8(4)}) {
        Bytes s = {mode};
        // Application data, a close_notify warning and a handshake record; none is encrypted with
        // the keys set by key().
        for (const Bytes& r : {record(23, Bytes(64, 0x11)), record(21, {1, 0}), record(22, Bytes(32, 0))})
            s.insert(s.end(), r.begin(), r.end());
        seeds.push_back(s);
    }
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 c = connection();
    if (!size) return;
    const u8 mode = data[0] % 5;
    netfuzz::Pipe pipe(data + 1, size - 1);
    if (!pipe.client) return;
    f_003af198(c, 1, 0, 0, gsp());
    net::HttpConnection& x = ref<net::HttpConnection>(c);
    x.socket = pipe.client;
    x.closed = 0;
    // Same name as the subject of the seed certificate.
    std::strcpy(x.host, "localhost");
    static const s32 states[5] = {net::CONN_SERVER_HELLO, net::CONN_AWAIT_CHANGE, net::CONN_AWAIT_FINISHED,
                                  net::CONN_SSL_OPEN, net::CONN_SSL_OPEN};
    x.state = states[mode];
    // Mode 0 has no keys yet; the later states need them before the first record is read.
    if (mode >= 1) key(c, mode == 4 ? 0 : 2);
    char buf[2048];
    for (int i = 0; i < 2000; i++) {
        const s32 before = ref<net::HttpConnection>(c).state;
        const net::SslState& s = ref<net::SslState>(ref<net::HttpConnection>(c).ssl);
        const s32 received = s.inputReceived, position = s.readPosition;
        f_003b0dcc(c, 0, 0, 0, gsp());
        if (ref<net::HttpConnection>(c).state == net::CONN_SSL_OPEN)
            f_003b2418(c, gaddr(buf), sizeof buf, 0, gsp());
        const net::HttpConnection& y = ref<net::HttpConnection>(c);
        if (y.state >= net::CONN_FAILED_BIT) break;
        const net::SslState& t = ref<net::SslState>(y.ssl);
        // Being closed is not enough to stop, since bytes already received may still be waiting to
        // be parsed.
        if (y.closed && y.state == before && t.inputReceived == received && t.readPosition == position) break;
    }
    if (ref<net::HttpConnection>(c).state == net::CONN_SSL_OPEN)
        f_003b2594(c, gaddr("GET / HTTP/1.1\r\n\r\n"), u32(-1), 0, gsp());
    // The connection outlives this input's pipe, so it must not keep the socket.
    ref<net::HttpConnection>(c).socket = 0;
    f_003afab4(c, 0, 0, 0, gsp());
}
