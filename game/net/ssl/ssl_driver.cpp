// The connection driver: from name resolution through the TCP connect to a plain connection or a
// complete SSL 3.0 client handshake (RSA key exchange), then the SSL record layer under the HTTP
// reads and writes. The protocol is SSL 3.0 as published: record and handshake formats, key
// derivation with MD5 and SHA-1, the MAC with pad_1 and pad_2, the Finished hashes with the sender
// constants. Every failure ends the connection in a final state at once: a record that fails a
// check (type, version, length, padding, MAC) included.
#include <cstring>

#include "game/net/net_codes.h"
#include "game/net/ssl/ssl_types.h"
#include "net_host.h"
#include "protos.h"

namespace net {

// RC4-SHA, RC4-MD5, AES128-SHA, AES256-SHA: code, key length, cipher kind, MAC length, flag bit.
const CipherSuiteDescriptor kCipherSuites[4] = {
    {{0x00, 0x05}, 0, 16, CIPHER_RC4, 20, 0x1},
    {{0x00, 0x04}, 0, 16, CIPHER_RC4, 16, 0x2},
    {{0x00, 0x2F}, 0, 16, CIPHER_AES, 20, 0x4},
    {{0x00, 0x35}, 0, 32, CIPHER_AES, 20, 0x8},
};

}  // namespace net

namespace {

using namespace net;

constexpr u8 RT_CHANGE_CIPHER = 20, RT_ALERT = 21, RT_HANDSHAKE = 22, RT_APPLICATION = 23;
constexpr u8 HS_CLIENT_HELLO = 1, HS_SERVER_HELLO = 2, HS_CERTIFICATE = 11, HS_SERVER_KEY_EXCHANGE = 12,
             HS_CERTIFICATE_REQUEST = 13, HS_SERVER_HELLO_DONE = 14, HS_CLIENT_KEY_EXCHANGE = 16,
             HS_FINISHED = 20;
constexpr u8 ALERT_WARNING = 1, ALERT_CLOSE_NOTIFY = 0, ALERT_NO_CERTIFICATE = 41;
// The two sender values differ, so the client's and the server's Finished hashes differ although
// both use the same master secret and nearly the same messages.
constexpr u8 kClientSender[4] = {0x43, 0x4C, 0x4E, 0x54};
constexpr u8 kServerSender[4] = {0x53, 0x52, 0x56, 0x52};
constexpr u32 PAD_MD5 = 48, PAD_SHA1 = 40;
constexpr u32 PREMASTER = 48;
// Room the output record keeps for a MAC and CBC padding.
constexpr u32 PROTECT_ROOM = 20 + 16;

// Holds one pad byte repeated 48 times, the length MD5 needs. SHA-1 takes the first 40 bytes of
// the same array, as H::kPad sets the count.
struct Pad {
    u8 bytes[48];
    constexpr explicit Pad(u8 v) : bytes{} {
        for (u8& b : bytes) b = v;
    }
};
constexpr Pad kPad1(0x36), kPad2(0x5C);
const u8* const pad1 = kPad1.bytes;
const u8* const pad2 = kPad2.bytes;

HttpConnection& conn(u32 c) { return ref<HttpConnection>(c); }
// Needs a connection whose ssl field is not 0; a plain connection has no SslState. The driver loop
// tests the field before it gets here.
SslState& ssl_of(u32 c) { return ref<SslState>(conn(c).ssl); }
// Needs s.suite to be set. Code that can run before server_hello has chosen a suite must test the
// field first.
const CipherSuiteDescriptor& suite_of(const SslState& s) { return ref<CipherSuiteDescriptor>(s.suite); }

// The state passed must be at least CONN_FAILED_BIT, since the driver loop stops on that
// comparison. The socket itself is left as it is.
void fail(u32 c, s32 state) {
    conn(c).state = state;
    conn(c).closed = 1;
}

// Makes the driver start over with a 5-byte record header, because inputLength drops below 5.
// Whatever is still unread in the buffer is given up.
void reset_input(SslState& s) {
    s.inputReceived = 0;
    s.inputLength = 0;
    s.readPosition = 0;
    s.recordReady = 0;
}

// ---- digests through the translated primitives ----

struct Md5 {
    using Context = Md5Context;
    static constexpr u32 kPad = PAD_MD5, kSize = MD5_SIZE;
    Md5Context c;
    u32 sp;
    explicit Md5(u32 s) : sp(s) { f_003bb1e4(gaddr(&c), 0, 0, 0, sp); }
    // Starts from a copy of a running hash, so done() finishes the copy and the original can take
    // more data. Finished depends on this, as the handshake hashes go on after the client's value
    // is made.
    Md5(const Md5Context& from, u32 s) : c(from), sp(s) {}
    void add(const void* p, u32 n) { f_003bb484(gaddr(&c), gaddr(p), n, 0, sp); }
    void done(u8* out) { f_003bb228(gaddr(&c), gaddr(out), MD5_SIZE, 0, sp); }
};
struct Sha1 {
    using Context = Sha1Context;
    static constexpr u32 kPad = PAD_SHA1, kSize = SHA1_SIZE;
    Sha1Context c;
    u32 sp;
    explicit Sha1(u32 s) : sp(s) { f_003bbf0c(gaddr(&c), 0, 0, 0, sp); }
    Sha1(const Sha1Context& from, u32 s) : c(from), sp(s) {}
    void add(const void* p, u32 n) { f_003bc1cc(gaddr(&c), gaddr(p), n, 0, sp); }
    void done(u8* out) { f_003bbf60(gaddr(&c), gaddr(out), SHA1_SIZE, 0, sp); }
};

// Both hashes must see the same bytes in the order they cross the wire: handshake headers and
// bodies, without the 5-byte record header and before encryption.
void hash_handshake(SslState& s, const u8* p, u32 n, u32 sp) {
    f_003bb484(gaddr(&s.handshakeMd5), gaddr(p), n, 0, sp);
    f_003bc1cc(gaddr(&s.handshakeSha1), gaddr(p), n, 0, sp);
}

// The outer step shared by the record MAC and Finished: hash(key, pad_2, inner).
template <class H>
void outer_hash(H& inner, const void* key, u32 key_len, u8* out, u32 sp) {
    u8 digest[H::kSize];
    // Finishes the caller's inner hash, which must not be added to afterwards.
    inner.done(digest);
    H outer(sp);
    outer.add(key, key_len);
    outer.add(pad2, H::kPad);
    outer.add(digest, H::kSize);
    outer.done(out);
}

// The secret is as long as the digest, 16 bytes for MD5 and 20 for SHA-1, so H::kSize serves for
// both.
template <class H>
void record_mac_with(const void* secret, const u8* head, u32 head_len, const u8* content, u32 length, u8* out,
                     u32 sp) {
    H inner(sp);
    inner.add(secret, H::kSize);
    inner.add(pad1, H::kPad);
    inner.add(head, head_len);
    inner.add(content, length);
    outer_hash(inner, secret, H::kSize, out, sp);
}

// The record MAC: hash(secret, pad_2, hash(secret, pad_1, sequence, type, length, content)).
void record_mac(const SslState& s, u32 secret, u32 sequence, u8 type, const u8* content, u32 length, u8* out,
                u32 sp) {
    // The sequence number takes 8 bytes in the MAC but is counted in 32 bits, so the upper four
    // stay zero. The length is that of the bare content, without MAC or padding; the receiver must
    // strip both before it calls this.
    u8 head[11] = {0,
                   0,
                   0,
                   0,
                   u8(sequence >> 24),
                   u8(sequence >> 16),
                   u8(sequence >> 8),
                   u8(sequence),
                   type,
                   u8(length >> 8),
                   u8(length)};
    if (suite_of(s).macLength == MD5_SIZE)
        record_mac_with<Md5>(ptr<void>(secret), head, sizeof head, content, length, out, sp);
    else
        record_mac_with<Sha1>(ptr<void>(secret), head, sizeof head, content, length, out, sp);
}

// Collects the differences of all n bytes rather than stopping at the first, so the number of
// steps does not depend on where the inputs differ.
bool equal_time_constant(const u8* a, const u8* b, u32 n) {
    u8 d = 0;
    for (u32 i = 0; i < n; i++) d |= u8(a[i] ^ b[i]);
    return d == 0;
}

// Master secret and key block of SSL 3.0.
void derive_keys(SslState& s, u32 sp) {
    // Three rounds of 16 bytes fill the 48-byte master secret. The label is 0x41 once, then 0x42
    // twice, then 0x43 three times. Each round is MD5(pre-master, SHA-1(label, pre-master, client
    // random, server random)).
    for (u32 i = 0; i < 3; i++) {
        u8 label[3];
        std::memset(label, 0x41 + int(i), i + 1);
        u8 inner[SHA1_SIZE];
        Sha1 h(sp);
        h.add(label, i + 1);
        h.add(s.preMaster, PREMASTER);
        h.add(s.clientRandom, 32);
        h.add(s.serverRandom, 32);
        h.done(inner);
        Md5 m(sp);
        m.add(s.preMaster, PREMASTER);
        m.add(inner, SHA1_SIZE);
        m.done(s.master + 16 * i);
    }
    // The same scheme keyed with the master secret, but with the server random first; swapping the
    // two gives keys the peer does not have. Twelve rounds of 16 bytes fill the 192 bytes of
    // keyBlock, more than the 136 that AES256-SHA takes (2 x 20 + 2 x 32 + 2 x 16).
    for (u32 i = 0; i < 12; i++) {
        u8 label[12];
        std::memset(label, 0x41 + int(i), i + 1);
        u8 inner[SHA1_SIZE];
        Sha1 h(sp);
        h.add(label, i + 1);
        h.add(s.master, 48);
        h.add(s.serverRandom, 32);
        h.add(s.clientRandom, 32);
        h.done(inner);
        Md5 m(sp);
        m.add(s.master, 48);
        m.add(inner, SHA1_SIZE);
        m.done(s.keyBlock + 16 * i);
    }
    // The pre-master secret has served its purpose here. It must already have been encrypted for
    // the server, so send_key_exchange runs the RSA step before this function.
    std::memset(s.preMaster, 0, sizeof s.preMaster);
    const CipherSuiteDescriptor& d = suite_of(s);
    // Cuts the key block in the fixed order of the protocol, client before server in each pair.
    // For AES128-SHA the offsets are MAC secrets 0 and 20, keys 40 and 56, IVs 72 and 88. The
    // fields are guest addresses into keyBlock, so that array must stay unchanged while the keys
    // are in use. RC4 suites get IV addresses too, but their setup does not read them.
    u32 at = gaddr(s.keyBlock);
    s.clientMacSecret = at, at += d.macLength;
    s.serverMacSecret = at, at += d.macLength;
    s.clientWriteKey = at, at += d.keyLength;
    s.serverWriteKey = at, at += d.keyLength;
    s.clientIv = at, at += 16;
    s.serverIv = at;
}

// The Finished hashes on copies of the running handshake hashes.
template <class H>
void finished_with(const typename H::Context& running, const u8* sender, const u8* master, u8* out, u32 sp) {
    // Unlike the record MAC, the secret comes after the data here: the running hash already holds
    // the messages, then sender, master secret and pad_1 follow.
    H inner(running, sp);
    inner.add(sender, 4);
    inner.add(master, 48);
    inner.add(pad1, H::kPad);
    outer_hash(inner, master, 48, out, sp);
}

// Writes 36 bytes: the MD5 value in the first 16, the SHA-1 value in the next 20.
void finished(const SslState& s, const u8* sender, u8* out, u32 sp) {
    finished_with<Md5>(s.handshakeMd5, sender, s.master, out, sp);
    finished_with<Sha1>(s.handshakeSha1, sender, s.master, out + MD5_SIZE, sp);
}

// The optional second part lets a caller join a header and a body without building one buffer. The
// output buffer must be drained before the call, as the new record replaces its content. The
// result is not passed on; the longest message queued here is the key exchange with 4 + 512 bytes,
// far below the size limit.
void queue(u32 c, u8 type, const void* a, u32 an, const void* b = nullptr, u32 bn = 0, u32 sp = 0) {
    f_003af47c(c, type, gaddr(a), an, StackArgs(sp, {b ? gaddr(b) : 0, bn}).sp);
}

// ---- sending steps ----

void send_client_hello(u32 c, u32 sp) {
    SslState& s = ssl_of(c);
    f_003af0b4(gaddr(s.clientRandom), 32, gaddr(&s.rc4A), 0, sp);
    // Outside loopback-only mode the RC4 bits are dropped: suiteFlags 0xF becomes 0xC and two
    // suites are offered. server_hello applies the same mask to the answer, so the two expressions
    // must stay alike.
    const u32 flags = cv_net_loopback_only() ? conn(c).suiteFlags & 0xF : conn(c).suiteFlags & SUITES_AES;
    u8 msg[4 + 2 + 32 + 1 + 2 + 8 + 2];
    u32 n = 4;
    msg[n++] = 3;
    msg[n++] = 0;
    std::memcpy(msg + n, s.clientRandom, 32);
    n += 32;
    // A session id of length zero: no earlier session is resumed, so the full handshake follows.
    msg[n++] = 0;
    u32 count = 0;
    for (const CipherSuiteDescriptor& d : kCipherSuites) count += (flags & d.flagBit) ? 1 : 0;
    // The suite list length is in bytes, two for each suite. With four suites at most it is 8, so
    // the high byte is always 0.
    msg[n++] = 0;
    msg[n++] = u8(2 * count);
    for (const CipherSuiteDescriptor& d : kCipherSuites)
        if (flags & d.flagBit) {
            msg[n++] = d.code[0];
            msg[n++] = d.code[1];
        }
    // One compression method, number 0 for none. server_hello rejects any other choice.
    msg[n++] = 1;
    msg[n++] = 0;
    // The header is filled in last, when the size is known. With two suites n is 47, so the body
    // length written is 43.
    msg[0] = HS_CLIENT_HELLO;
    msg[1] = 0;
    msg[2] = u8((n - 4) >> 8);
    msg[3] = u8(n - 4);
    queue(c, RT_HANDSHAKE, msg, n, nullptr, 0, sp);
    // Set after queueing. handle_unit waits in this state until outputLength is back to 0, so an
    // answer it queues cannot overwrite the hello.
    conn(c).state = CONN_SERVER_HELLO;
}

void send_key_exchange(u32 c, u32 sp) {
    SslState& s = ssl_of(c);
    const CertificateRecord& cert = s.serverCertificate;
    const u32 k = cert.modulusLength;
    // The modulus must hold the 48-byte secret plus the 11 bytes that PKCS #1 v1.5 padding takes
    // at least, so k runs from 59 to MODULUS_MAX. An odd byte count is refused as well.
    if (!s.suite || cert.publicKeyAlgorithm != ALG_RSA || k < PREMASTER + 11 || k > MODULUS_MAX || (k & 1)) {
        fail(c, CONN_FAIL_HANDSHAKE);
        return;
    }
    f_003af0b4(gaddr(s.preMaster), PREMASTER, gaddr(&s.rc4A), 0, sp);
    // The first two bytes of the pre-master secret carry the protocol version the client offered,
    // here 3.0; the rest stays as f_003af0b4 left it.
    s.preMaster[0] = 3;
    s.preMaster[1] = 0;
    RsaKeyRecord key;
    f_003bb784(gaddr(&key), gaddr(cert.modulus), k, gaddr(cert.exponent),
               StackArgs(sp, {cert.exponentLength}).sp);
    f_003bb7d8(gaddr(&key), gaddr(s.preMaster), PREMASTER, 0, sp);
    f_003bb8f8(gaddr(&key), 0, 0, 0, sp);
    derive_keys(s, sp);
    // SSL 3.0 sends the encrypted secret straight after the message header, without the extra
    // two-byte length that TLS has. The body length is therefore k itself; for k = 256 the last
    // two header bytes are 1 and 0.
    const u8 head[4] = {HS_CLIENT_KEY_EXCHANGE, 0, u8(k >> 8), u8(k)};
    queue(c, RT_HANDSHAKE, head, 4, key.block, k, sp);
    std::memset(&key, 0, sizeof key);
    conn(c).state = CONN_CHANGE_CIPHER;
}

void send_change_cipher(u32 c, u32 sp) {
    SslState& s = ssl_of(c);
    const CipherSuiteDescriptor& d = suite_of(s);
    if (d.kind == CIPHER_RC4)
        f_003ba310(gaddr(&s.rc4B), s.clientWriteKey, d.keyLength, 1, sp);
    else
        f_003b8d28(gaddr(&s.aesWrite), s.clientWriteKey, d.keyLength, AES_ENCRYPT,
                   StackArgs(sp, {s.clientIv}).sp);
    // The state is still CONN_CHANGE_CIPHER while this record is queued, and protection starts at
    // CONN_FINISHED, so the record goes out in plain form. Moving the state change up would
    // encrypt it.
    const u8 one = 1;
    queue(c, RT_CHANGE_CIPHER, &one, 1, nullptr, 0, sp);
    // Queueing has just counted the sequence up. The Finished message, the first protected record,
    // must carry number 0, so the reset has to come after the queue call.
    ssl_of(c).writeSequence = 0;
    conn(c).state = CONN_FINISHED;
}

void send_finished(u32 c, u32 sp) {
    u8 msg[4 + 36] = {HS_FINISHED, 0, 0, 36};
    // The hashes must be taken before queue(), which adds this very message to the running hashes.
    // The client's value thus leaves out its own Finished, while the server's expected value
    // includes it.
    finished(ssl_of(c), kClientSender, msg + 4, sp);
    queue(c, RT_HANDSHAKE, msg, sizeof msg, nullptr, 0, sp);
    conn(c).state = CONN_AWAIT_CHANGE;
}

// Queues at most one record per call. The driver calls it when the output buffer is empty, so key
// exchange, change cipher and Finished go out in separate passes, each waiting for the one before
// to be sent in full.
void sending_step(u32 c, u32 sp) {
    switch (conn(c).state) {
        case CONN_HELLO:
            send_client_hello(c, sp);
            break;
        case CONN_KEY_EXCHANGE:
            send_key_exchange(c, sp);
            break;
        case CONN_CHANGE_CIPHER:
            send_change_cipher(c, sp);
            break;
        case CONN_FINISHED:
            send_finished(c, sp);
            break;
        default:
            break;
    }
}

// ---- receiving ----

// Takes the next handshake message of one type: its body and length, or false.
bool take(u32 c, u8 type, const u8*& body, u32& length, u32 sp) {
    // The body points into the input buffer rather than to a copy, so it must be used before the
    // input is reset or read into again. On false, body and length are unchanged.
    const u64 r = f_003aead0(c, type, 0, 0, sp);
    if (!lo32(r)) return false;
    body = ptr<const u8>(lo32(r));
    length = hi32(r);
    return true;
}

u32 be24(const u8* p) { return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2]; }

void server_hello(u32 c, const u8* b, u32 n) {
    SslState& s = ssl_of(c);
    // 35 bytes cover version, random and the session id length, so b[34] can be read after this
    // test.
    if (n < 2 + 32 + 1 || b[0] != 3 || b[1] != 0) return fail(c, CONN_FAIL_HANDSHAKE);
    std::memcpy(s.serverRandom, b + 2, 32);
    s.suite = 0;
    const u32 sid = b[34];
    // After the session id come two suite bytes and one compression byte. With a 32-byte id the
    // message needs at least 70 bytes and p points at offset 67.
    if (sid > 32 || n < 35 + sid + 3) return fail(c, CONN_FAIL_HANDSHAKE);
    const u8* p = b + 35 + sid;
    const u32 offered = cv_net_loopback_only() ? conn(c).suiteFlags & 0xF : conn(c).suiteFlags & SUITES_AES;
    for (const CipherSuiteDescriptor& d : kCipherSuites)
        if (p[0] == d.code[0] && p[1] == d.code[1] && (offered & d.flagBit)) s.suite = gaddr(&d);
    // A suite that was not offered, or compression, ends the handshake.
    if (!s.suite || p[2] != 0) return fail(c, CONN_FAIL_HANDSHAKE);
}

void certificate(u32 c, const u8* b, u32 n, u32 sp) {
    SslState& s = ssl_of(c);
    if (n < 6) return fail(c, CONN_FAIL_HANDSHAKE);
    // The body is a 3-byte list length, then a 3-byte length and the data for each certificate.
    // For n = 1006, total may be up to 1003 and first up to 1000. Only the first certificate, the
    // server's own, is parsed.
    const u32 total = be24(b), first = be24(b + 3);
    if (total > n - 3 || first + 3 > total) return fail(c, CONN_FAIL_HANDSHAKE);
    if (s32(lo32(f_003b0234(gaddr(&s.serverCertificate), gaddr(b + 6), first, 0, sp))) < 0)
        return fail(c, CONN_FAIL_CERTIFICATE);
    // Both conditions are needed: loopback-only mode and the connection's own flag. This lifts the
    // name and chain checks below, but not the parse check above.
    const bool test_peer = cv_net_loopback_only() && conn(c).acceptUnverified;
    const CertificateRecord& cert = s.serverCertificate;
    bool named = false;
    if (cert.altNamesPresent) {
        // Subject alternative names rule when present: each is matched in full.
        const char* p = cert.altNames;
        // With the extension present the common name is not consulted, even if the list is empty.
        // Each name is copied out because it ends at a comma, not at a zero. For "ab,cd" the first
        // pass copies 2 characters and moves p by 3; the second reaches the end of the text and
        // moves p by 2.
        while (*p && !named) {
            const char* end = std::strchr(p, ',');
            const size_t len = end ? size_t(end - p) : std::strlen(p);
            char name[ALT_NAMES_SIZE];
            std::memcpy(name, p, len);
            name[len] = 0;
            named = lo32(f_003afb9c(gaddr(conn(c).host), gaddr(name), 0, 0, sp)) == 0;
            p += len + (end ? 1 : 0);
        }
    } else {
        named = lo32(f_003afb9c(gaddr(conn(c).host), gaddr(cert.subject.commonName), 0, 0, sp)) == 0;
    }
    // The state is set without returning, so the chain check runs in every case. When both checks
    // fail, CONN_FAIL_CHAIN replaces CONN_FAIL_HOST.
    if (!named && !test_peer) conn(c).state = CONN_FAIL_HOST;
    if (s32(lo32(f_003aeddc(c, gaddr(&s.serverCertificate), 0, 0, sp))) != 0 && !test_peer)
        conn(c).state = CONN_FAIL_CHAIN;
    if (conn(c).state >= CONN_FAILED_BIT) conn(c).closed = 1;
}

// One unit of the content of a complete, checked record.
void handle_unit(u32 c, u32 sp) {
    SslState& s = ssl_of(c);
    const u8 type = s.input[0];
    const s32 state = conn(c).state;
    if (type == RT_ALERT) {
        // Only a close_notify at warning level is an orderly end: the state stays, so an open
        // connection remains in CONN_SSL_OPEN with closed set. Any other alert, warnings included,
        // fails the connection.
        const s32 left = s.inputLength - s.readPosition;
        if (left >= 2 && s.input[s.readPosition] == ALERT_WARNING &&
            s.input[s.readPosition + 1] == ALERT_CLOSE_NOTIFY) {
            conn(c).closed = 1;
            conn(c).closeNotify = 1;
            reset_input(s);
        } else {
            fail(c, CONN_FAIL_HANDSHAKE);
        }
        return;
    }
    const u8* body = nullptr;
    u32 n = 0;
    if (state == CONN_SERVER_HELLO && s.outputLength != 0) return;  // an answer may still be sent first
    if (state == CONN_SERVER_HELLO) {
        if (type != RT_HANDSHAKE) return fail(c, CONN_FAIL_HANDSHAKE);
        // take() moves the read position only on a match, so this row of calls selects by message
        // type. One record may hold several messages; the driver calls again for each, as in a
        // record with ServerHello, Certificate and ServerHelloDone.
        if (take(c, HS_SERVER_HELLO, body, n, sp)) return server_hello(c, body, n);
        if (take(c, HS_CERTIFICATE, body, n, sp)) return certificate(c, body, n, sp);
        if (take(c, HS_SERVER_KEY_EXCHANGE, body, n, sp)) {
            if (n < 1 || body[0] != 1) fail(c, CONN_FAIL_HANDSHAKE);
            return;
        }
        if (take(c, HS_CERTIFICATE_REQUEST, body, n, sp)) {
            // The SSL 3.0 reply of a client without a certificate is this warning alert; TLS sends
            // an empty certificate message instead. The output buffer is free, as the test at the
            // top of this branch has made sure.
            const u8 alert[2] = {ALERT_WARNING, ALERT_NO_CERTIFICATE};
            queue(c, RT_ALERT, alert, 2, nullptr, 0, sp);
            return;
        }
        if (take(c, HS_SERVER_HELLO_DONE, body, n, sp)) {
            // The suite comes from ServerHello and the modulus from Certificate; the key exchange
            // needs both.
            if (!s.suite || !s.serverCertificate.modulusLength) return fail(c, CONN_FAIL_HANDSHAKE);
            conn(c).state = CONN_KEY_EXCHANGE;
            return;
        }
        // A whole message of another type ends the handshake; a message that goes on in a later
        // record is not read (the request's time-out ends it).
        const s32 left = s.inputLength - s.readPosition;
        if (left >= 4 && u32(left) >= 4 + be24(s.input + s.readPosition + 1)) fail(c, CONN_FAIL_HANDSHAKE);
        return;
    }
    if (state == CONN_AWAIT_CHANGE) {
        if (type != RT_CHANGE_CIPHER) return fail(c, CONN_FAIL_HANDSHAKE);
        const CipherSuiteDescriptor& d = suite_of(s);
        // rc4A serves f_003af0b4 during the client hello and the key exchange. Both are over in
        // this state, so the context can now be set up with the server's key.
        if (d.kind == CIPHER_RC4)
            f_003ba310(gaddr(&s.rc4A), s.serverWriteKey, d.keyLength, 1, sp);
        else
            f_003b8d28(gaddr(&s.aesRead), s.serverWriteKey, d.keyLength, AES_DECRYPT,
                       StackArgs(sp, {s.serverIv}).sp);
        // check_record has already counted this record. The server's Finished is its first
        // protected record and must be checked with number 0.
        ssl_of(c).readSequence = 0;
        // Marks the whole record as consumed, so the driver resets the input and reads the next
        // header. From CONN_AWAIT_FINISHED on, check_record decrypts.
        ssl_of(c).readPosition = ssl_of(c).inputLength;
        conn(c).state = CONN_AWAIT_FINISHED;
        return;
    }
    if (state == CONN_AWAIT_FINISHED) {
        if (type != RT_HANDSHAKE || !take(c, HS_FINISHED, body, n, sp) || n != 36)
            return fail(c, CONN_FAIL_HANDSHAKE);
        u8 expected[36];
        // The running hashes now include the client's Finished but not the server's, since
        // check_record stops hashing after CONN_AWAIT_CHANGE. That is the range the server has
        // hashed too.
        finished(ssl_of(c), kServerSender, expected, sp);
        if (!equal_time_constant(expected, body, 36)) return fail(c, CONN_FAIL_HANDSHAKE);
        conn(c).state = CONN_SSL_OPEN;
        return;
    }
    if (state == CONN_SSL_OPEN) {
        if (type == RT_HANDSHAKE)
            s.readPosition = s.inputLength;  // requests to renegotiate are ignored
        else if (type != RT_APPLICATION)
            fail(c, CONN_FAIL_HANDSHAKE);
        return;
    }
    // Reached in states where nothing is expected from the server, for example when bytes follow
    // ServerHelloDone in the same record.
    fail(c, CONN_FAIL_HANDSHAKE);
}

// Checks a complete input record; false when it fails (the connection then has failed).
bool check_record(u32 c, u32 sp) {
    SslState& s = ssl_of(c);
    // Leaves nothing to read if a check below fails; the position moves to the content only after
    // the header has passed.
    s.readPosition = s.inputLength;
    const u32 length = u32(s.input[3]) << 8 | s.input[4];
    if (s.input[0] < RT_CHANGE_CIPHER || s.input[0] > RT_APPLICATION || s.input[1] != 3 || s.input[2] != 0 ||
        u32(s.inputLength) != length + 5) {
        fail(c, CONN_FAIL_HANDSHAKE);
        return false;
    }
    s.readPosition = 5;
    const s32 state = conn(c).state;
    if (state >= CONN_AWAIT_FINISHED && state <= CONN_SSL_OPEN && s.suite) {
        const CipherSuiteDescriptor& d = suite_of(s);
        u8* content = s.input + 5;
        u32 n = length;
        if (d.kind == CIPHER_RC4) {
            f_003ba39c(gaddr(&s.rc4A), gaddr(content), n, 0, sp);
        } else {
            // CBC works on whole 16-byte blocks. An empty record must also stop here, as content[n
            // - 1] below would lie before the content.
            if (n == 0 || n % 16) {
                fail(c, CONN_FAIL_HANDSHAKE);
                return false;
            }
            f_003b98e4(gaddr(&s.aesRead), gaddr(content), n, 0, sp);
            // The last byte gives the number of padding bytes before it. With n = 128 and p = 7, 8
            // bytes go and 120 remain; a 20-byte SHA-1 MAC then leaves 100 bytes of content.
            const u32 p = content[n - 1];
            // The padding length is checked as strictly as the MAC: shorter than a block and
            // within the record.
            if (p >= 16 || p + 1 + d.macLength > n) {
                fail(c, CONN_FAIL_HANDSHAKE);
                return false;
            }
            n -= p + 1;
        }
        if (n < d.macLength) {
            fail(c, CONN_FAIL_HANDSHAKE);
            return false;
        }
        n -= d.macLength;
        // Both counters shrink together: readers then see only the content, and the driver's test
        // that received equals length still holds. The MAC bytes stay in the buffer just behind
        // it.
        s.inputReceived = s.inputLength = s32(n + 5);
        u8 mac[20];
        record_mac(s, s.serverMacSecret, s.readSequence, s.input[0], content, n, mac, sp);
        if (!equal_time_constant(mac, content + n, d.macLength)) {
            fail(c, CONN_FAIL_HANDSHAKE);
            return false;
        }
    }
    // Hashes the whole content at once, before handle_unit looks at the messages. The state limit
    // leaves out the server's Finished, which arrives in CONN_AWAIT_FINISHED.
    if (s.input[0] == RT_HANDSHAKE && state <= CONN_AWAIT_CHANGE)
        hash_handshake(s, s.input + s.readPosition, u32(s.inputLength - s.readPosition), sp);
    s.recordReady = 1;
    s.readSequence++;
    return true;
}

}  // namespace

// SslQueueRecord (connection, type, first part, first length; stack: second part, second
// length): one output record, hashed when it is handshake content and protected once a suite is
// active.
GUEST_FN(f_003af47c) {
    SslState& s = ssl_of(r0);
    const u32 second = stack_arg(sp, 0), second_len = stack_arg(sp, 1);
    const u32 length = r3 + second_len;
    // Reserves the 5-byte header and the largest growth, a 20-byte MAC plus 16 bytes of padding,
    // whether or not a suite is active. The test comes before the first write, so a refused record
    // leaves the buffer and hashes untouched.
    if (length + 5 + PROTECT_ROOM > SSL_OUTPUT_SIZE) return ret(u32(-1));
    u8* out = s.output;
    out[0] = u8(r1);
    out[1] = 3;
    out[2] = 0;
    if (r3) std::memcpy(out + 5, ptr<void>(r2), r3);
    if (second_len) std::memcpy(out + 5 + r3, ptr<void>(second), second_len);
    // Must precede the protection below, which encrypts the content in place.
    if (r1 == RT_HANDSHAKE) hash_handshake(s, out + 5, length, sp);
    u32 total = length;
    const s32 state = conn(r0).state;
    if (state >= CONN_FINISHED && state <= CONN_SSL_OPEN && s.suite) {
        const CipherSuiteDescriptor& d = suite_of(s);
        record_mac(s, s.clientMacSecret, s.writeSequence, u8(r1), out + 5, length, out + 5 + length, sp);
        total += d.macLength;
        if (d.kind == CIPHER_RC4) {
            f_003ba39c(gaddr(&s.rc4B), gaddr(out + 5), total, 0, sp);
        } else {
            // The padding is 1 to 16 bytes, each holding the count less one. For 100 bytes of
            // content and a SHA-1 MAC, total is 120, pad is 8, the fill value is 7 and the result
            // 128. A total already on a block boundary gets a full block of 15s, since the
            // receiver always takes the last byte as a padding length.
            const u32 pad = 16 - total % 16;
            std::memset(out + 5 + total, int(pad - 1), pad);
            total += pad;
            f_003b9030(gaddr(&s.aesWrite), gaddr(out + 5), total, 0, sp);
        }
    }
    // The header stays unencrypted and gives the protected size, which is known only now.
    out[3] = u8(total >> 8);
    out[4] = u8(total);
    s.writeSequence++;
    s.outputPosition = 0;
    s.outputLength = s32(total + 5);
    return 0;
}

// SslTakeHandshakeMessage (connection, wanted type): the body (r0) and its length (r1) of the
// message at the read position when it is whole and of that type; else null.
GUEST_FN(f_003aead0) {
    SslState& s = ssl_of(r0);
    // Less than a 4-byte header, or a message longer than what is left of this record, gives null
    // and leaves the read position alone.
    const s32 left = s.inputLength - s.readPosition;
    if (left < 4) return 0;
    const u8* m = s.input + s.readPosition;
    const u32 body = be24(m + 1);
    if (m[0] != u8(r1) || u32(left) < 4 + body) return 0;
    s.readPosition += s32(4 + body);
    return ret(gaddr(m + 4), body);
}

// SslDrive (connection): one call of the driver.
GUEST_FN(f_003b0dcc) {
    const u32 c = r0;
    if (conn(c).state == CONN_RESOLVING) {
        const u32 q = conn(c).resolver;
        const s32 status =
            q ? s32(lo32(call_ind(ref<ResolverRequest>(q).statusOperation, q, 0, 0, 0, sp))) : -1;
        if (status != RESOLVE_PENDING) {
            // The address is read before the request is released below.
            const u32 address = q ? ref<ResolverRequest>(q).address.load() : 0;
            if (status == RESOLVE_DONE && address) {
                set_sockaddr_value(conn(c).server, address);
                conn(c).state = CONN_ADDRESS_KNOWN;
            } else {
                conn(c).state = CONN_FAIL_RESOLVE;
            }
            conn(c).resolver = 0;
            if (q) call_ind(ref<ResolverRequest>(q).releaseOperation, q, 0, 0, 0, sp);
        }
    }
    // These steps are separate tests rather than branches of one choice, so a single call can go
    // from a resolved name to the first handshake record.
    if (conn(c).state == CONN_ADDRESS_KNOWN) {
        const s32 rc = s32(lo32(f_003b6760(conn(c).socket, c + offsetof(HttpConnection, server), 0, 0, sp)));
        if (rc < 0 || !conn(c).socket)
            fail(c, CONN_FAIL_CONNECT);
        else
            conn(c).state = CONN_CONNECTING;
    }
    if (conn(c).state == CONN_CONNECTING) {
        // Zero means the connect is still under way; the state stays and the next call asks again.
        const s32 q = s32(lo32(f_003b62b8(conn(c).socket, TQ_CONNECTED, 0, 0, StackArgs(sp, {0}).sp)));
        if (q > 0) {
            conn(c).state = conn(c).ssl ? CONN_HELLO : CONN_PLAIN_OPEN;
            conn(c).closed = 0;
        } else if (q < 0) {
            fail(c, CONN_FAIL_CONNECT);
        }
    }
    // Relies on the numeric order of the states: handshake and open SSL states lie between
    // CONN_HELLO and CONN_SSL_OPEN. Plain connections, one above, and failures, from 4096 up, stay
    // out.
    while (conn(c).socket && conn(c).state >= CONN_HELLO && conn(c).state <= CONN_SSL_OPEN && conn(c).ssl) {
        bool progress = false;
        SslState& s = ssl_of(c);
        const u32 socket = conn(c).socket;
        if (s.outputPosition == s.outputLength) sending_step(c, sp);
        if (conn(c).state >= CONN_FAILED_BIT) break;
        if (s.outputLength > s.outputPosition) {
            const s32 sent =
                s32(lo32(f_003b5990(socket, gaddr(s.output + s.outputPosition),
                                    u32(s.outputLength - s.outputPosition), 0, StackArgs(sp, {0}).sp)));
            if (sent > 0) {
                progress = true;
                s.outputPosition += sent;
                // A partial send keeps the position for the next pass. Once all is out both fields
                // return to 0, which lets the next sending step run.
                if (s.outputPosition >= s.outputLength) s.outputPosition = s.outputLength = 0;
            } else if (sent < 0) {
                conn(c).closed = 1;
            }
        }
        // While the header is incomplete, inputLength counts the bytes received, alongside
        // inputReceived. After the fifth byte it becomes the full record size, and inputReceived
        // alone goes on counting.
        if (s.inputLength < 5) {
            const s32 got = s32(lo32(f_003b6928(socket, gaddr(s.input + s.inputLength),
                                                u32(5 - s.inputLength), 0, StackArgs(sp, {0}).sp)));
            if (got > 0) {
                s.inputLength += got;
                s.inputReceived += got;
            } else if (got < 0) {
                conn(c).closed = 1;
            }
            if (s.inputLength < 5) {
                // A peer that goes away before the handshake is done fails it at once.
                if (conn(c).closed && conn(c).state != CONN_SSL_OPEN) fail(c, CONN_FAIL_HANDSHAKE);
                if (progress && !conn(c).closed) continue;
                break;
            }
            if (s.inputReceived == 5) {
                // A wrong version makes the length field unusable, so it is set to 0. The record
                // then counts as complete at 5 bytes, and check_record fails it on the version
                // without waiting for a body.
                if (s.input[1] == 3 && s.input[2] == 0)
                    s.inputLength = s32(5 + (u32(s.input[3]) << 8 | s.input[4]));
                else
                    s.input[3] = s.input[4] = 0;
                // The length field can ask for up to 65540 bytes with the header, so it is tested
                // against the buffer before any of the body is read.
                if (s.inputLength > s32(SSL_INPUT_SIZE)) {
                    reset_input(s);
                    fail(c, CONN_FAIL_RECORD_SIZE);
                    break;
                }
                // A record without a body is complete already; the body read below would skip it,
                // and with it the check.
                if (s.inputLength == 5) {
                    if (!check_record(c, sp)) break;
                }
            }
        }
        if (s.inputReceived < s.inputLength) {
            const s32 got =
                s32(lo32(f_003b6928(socket, gaddr(s.input + s.inputReceived),
                                    u32(s.inputLength - s.inputReceived), 0, StackArgs(sp, {0}).sp)));
            if (got > 0) {
                progress = true;
                s.inputReceived += got;
                if (s.inputReceived == s.inputLength && !check_record(c, sp)) break;
            } else if (got < 0) {
                conn(c).closed = 1;
                // An open connection keeps its state when the peer goes away, so content received
                // earlier can still be read; an unfinished handshake fails.
                if (conn(c).state != CONN_SSL_OPEN) {
                    fail(c, CONN_FAIL_HANDSHAKE);
                    break;
                }
            }
        }
        SslState& t = ssl_of(c);
        if (t.inputLength >= 5 && t.inputReceived == t.inputLength && t.recordReady &&
            t.readPosition < t.inputLength) {
            const s32 before = t.readPosition;
            const s32 state_before = conn(c).state;
            handle_unit(c, sp);
            if (conn(c).state >= CONN_FAILED_BIT) break;
            SslState& u = ssl_of(c);
            // Application data is left at the read position for the HTTP reads, so it does not
            // count as progress. The loop then ends instead of spinning on the same record.
            if (u.readPosition != before || conn(c).state != state_before) progress = true;
            if (u.inputLength >= 5 && u.readPosition >= u.inputLength) reset_input(u);
        }
        if (!progress) break;
    }
    return 0;
}
