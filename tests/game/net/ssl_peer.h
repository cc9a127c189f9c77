// A test-only SSL 3.0 server on 127.0.0.1, written for the tests on Nettle and GMP: it runs the
// server side of the RSA handshake (ServerHello, Certificate, ServerHelloDone, the key exchange,
// ChangeCipherSpec and Finished both ways) with its own key derivation, MACs and Finished hashes,
// so that the client's are checked by an independent composition; then it carries HTTP in
// protected records. Options make it misbehave in the ways the client must survive.
#pragma once

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

#include "net_test_util.h"
#include "test_pki.h"
#include "time_limit.h"

namespace sslpeer {

using Bytes = std::vector<uint8_t>;

// The server keeps its own copy of the options, but key is only a pointer: the key must outlive
// the server, and it must be set for any handshake that reaches the key exchange.
struct Options {
    Bytes certificate;                  // DER of the server certificate
    const testpki::Key* key = nullptr;  // its private key
    uint16_t suite = 0x002F;
    uint8_t versionMinor = 0;  // of the ServerHello
    bool oneRecord = true;     // ServerHello, Certificate and ServerHelloDone in one record
    bool certificateRequest = false;
    bool badFinished = false;
    int badMacRecord = -1;        // the application record (0 = first) sent with a wrong MAC
    // The size includes the 5-byte record header, and 0 turns the option off. The header's length
    // field has 16 bits, so sizes from 5 to 65540 are announced correctly.
    size_t oversizeRecord = 0;    // after the handshake, one record of this total size instead of an answer
    bool closeNotify = true;      // end the answer with close_notify (else just close)
    bool truncateAnswer = false;  // send only the first half of the answer's first record, then close
    // The HTTP answer to one request (empty: close without answering).
    std::function<std::string(const std::string&)> respond = [](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    };
};

// How long the server waits for the client's next bytes: 3 s at the tests' reference limit,
// scaled with the limit in force (the sanitized build's and CV_TEST_TIMEOUT's).
inline int read_limit_ms() {
    // The division rounds down, so the lower bound of 1 keeps a very small limit from becoming 0
    // ms. A limit of twice the reference gives 6000 ms.
    return std::max(1, int(3000LL * cvtest::test_time_limit() / cvtest::kGuardReferenceSeconds));
}

// What the peer saw, for the tests to check.
struct Seen {
    std::mutex m;
    std::vector<uint16_t> offeredSuites;
    bool gotNoCertificateAlert = false;
    bool clientFinishedOk = false;
    bool handshakeDone = false;
    std::vector<std::string> requests;
    // One line for each connection the server ended because its read limit struck in the middle
    // of the handshake or of a request.
    std::vector<std::string> limitsStruck;
    // The lines above, for a test's failure message ("" when the limit never struck).
    std::string limits_report() {
        // Takes the lock itself. The mutex is not recursive, so the caller must not already hold
        // it.
        std::lock_guard<std::mutex> g(m);
        std::string out;
        for (const std::string& l : limitsStruck) out += l + "\n";
        return out;
    }
};

// Serves one connection from handshake to end. Cipher states, sequence numbers and handshake
// hashes belong to the connection and advance with each use, so records must be processed strictly
// in the order in which they are sent or received.
class Session {
public:
    Session(nettest::Conn& c, const Options& o, Seen& seen) : c_(c), o_(o), seen_(seen) {
        md5_init(&hmd5_);
        sha1_init(&hsha1_);
    }

    void run() {
        if (!handshake()) return;
        {
            std::lock_guard<std::mutex> g(seen_.m);
            seen_.handshakeDone = true;
        }
        if (o_.oversizeRecord) {
            Bytes request;
            uint8_t t = 0;
            // The client's first request is read before the answer, so the oversized record comes
            // where the client expects application data.
            if (!read_record(t, request, true)) return;
            Bytes rec(o_.oversizeRecord, 0);
            rec[0] = 23;
            rec[1] = 3;
            rec[2] = 0;
            // The length field leaves out the header: a total of 20000 announces 19995, sent as
            // the bytes 0x4E and 0x1B. The body is plain zeros, neither encrypted nor given a MAC.
            const size_t len = o_.oversizeRecord - 5;
            rec[3] = uint8_t(len >> 8);
            rec[4] = uint8_t(len);
            c_.send(std::string(rec.begin(), rec.end()));
            c_.client_closed(read_limit_ms());
            return;
        }
        std::string request;
        for (;;) {
            // Every whole request received is answered, in order, before more is read: a client
            // that pipelines sends several in one record.
            for (;;) {
                const size_t head = request.find("\r\n\r\n");
                if (head == std::string::npos) break;
                const size_t end = head + 4;
                size_t length = 0;
                // Lowercasing makes the field name match in any case and keeps the length, so
                // offsets still fit. Only the head is searched, so a body that contains the same
                // words does not count.
                const std::string lower = nettest::Conn::lower(request.substr(0, end));
                if (const size_t cl = lower.find("\r\ncontent-length:"); cl != std::string::npos)
                    length = std::strtoul(lower.c_str() + cl + 17, nullptr, 10);
                if (request.size() < end + length) break;
                {
                    std::lock_guard<std::mutex> g(seen_.m);
                    seen_.requests.push_back(request.substr(0, end + length));
                }
                const std::string answer = o_.respond(request.substr(0, end + length));
                request.erase(0, end + length);
                if (answer.empty()) return;
                truncate_ = o_.truncateAnswer;
                // Pieces of 16000 bytes stay below the 16384 bytes of content that SSL 3.0 allows
                // in a record. With AES and a 20-byte MAC, a full piece becomes 16000 + 20 + 12 of
                // padding = 16032 bytes.
                for (size_t off = 0; off < answer.size(); off += 16000)
                    send_protected(23, Bytes(answer.begin() + long(off),
                                             answer.begin() + long(std::min(answer.size(), off + 16000))));
                if (o_.truncateAnswer) return;
                // The answer text itself decides whether the connection is kept, so a test
                // controls this through what respond returns.
                if (answer.find("Connection: close") != std::string::npos ||
                    answer.rfind("HTTP/1.0", 0) == 0) {
                    if (o_.closeNotify) send_protected(21, {1, 0});
                    return;
                }
            }
            Bytes content;
            uint8_t type = 0;
            // Between requests the connection is kept, without a limit.
            waiting_ = request.empty() && in_.empty() ? "" : "the rest of a request";
            if (!read_record(type, content, true)) return;
            // Anything but application data ends the session, including the client's own close
            // alert.
            if (type != 23) return;
            request.append(content.begin(), content.end());
        }
    }

private:
    // ---- records ----
    bool read_exact(Bytes& out, size_t n) {
        while (in_.size() < n) {
            std::string more;
            // A kept connection waits for the client's next request until either side ends it: a
            // server that closed it meanwhile would race the client's next request.
            if (!c_.read_some(more, waiting_.empty() ? -1 : read_limit_ms())) {
                // Only a read limit that struck is reported. A client that closed the connection
                // also ends the read, but leaves no line.
                if (c_.timed_out() && !waiting_.empty()) {
                    std::lock_guard<std::mutex> g(seen_.m);
                    seen_.limitsStruck.push_back("the test server's read limit of " +
                                                 std::to_string(read_limit_ms()) +
                                                 " ms struck while it waited for " + waiting_ +
                                                 ": it ended the connection (a limit of the test's server, "
                                                 "not a check of the client)");
                }
                return false;
            }
            // The first bytes of a new request end the unlimited wait: from here on the rest must
            // arrive within the limit.
            if (waiting_.empty()) waiting_ = "the rest of a request";
            in_.insert(in_.end(), more.begin(), more.end());
        }
        out.assign(in_.begin(), in_.begin() + long(n));
        in_.erase(in_.begin(), in_.begin() + long(n));
        return true;
    }
    // Reads the 5-byte header (type, two version bytes, length) and then the content, which comes
    // back without MAC and padding when it was protected. The version bytes are not checked.
    bool read_record(uint8_t& type, Bytes& content, bool protected_record) {
        Bytes head;
        if (!read_exact(head, 5)) return false;
        const size_t len = size_t(head[3]) << 8 | head[4];
        if (!read_exact(content, len)) return false;
        type = head[0];
        if (protected_record && !unprotect(type, content)) return false;
        // A warning (1) with code 41 is the SSL 3.0 answer of a client that has no certificate to
        // offer. It is only noted here; the caller still receives the record.
        if (type == 21 && content.size() >= 2 && content[0] == 1 && content[1] == 41) {
            std::lock_guard<std::mutex> g(seen_.m);
            seen_.gotNoCertificateAlert = true;
        }
        return true;
    }
    void send_record(uint8_t type, const Bytes& content) {
        // The version is fixed at 3.0; versionMinor changes the ServerHello only.
        std::string r = {char(type), 3, 0, char(content.size() >> 8), char(content.size())};
        r.append(content.begin(), content.end());
        if (truncate_) {
            // The cut is taken over header and content together. The default 44-byte answer under
            // AES with SHA-1 grows by 20 bytes of MAC and 16 of padding to 80, or 85 with the
            // header, so 42 bytes go out while the header still announces 80.
            r.resize(r.size() / 2);
            truncate_ = false;
            c_.send(r);
            c_.close();
            return;
        }
        c_.send(r);
    }

    // ---- crypto of the suite ----
    bool aes() const { return suite_ == 0x002F || suite_ == 0x0035; }
    // 0x0004 is the one suite with a 16-byte MAC, and 0x0035 the one with a 32-byte key. Any value
    // that is none of the three named here runs as RC4 with a 20-byte MAC and a 16-byte key.
    size_t mac_len() const { return suite_ == 0x0004 ? 16 : 20; }
    size_t key_len() const { return suite_ == 0x0035 ? 32 : 16; }

    // The SSL 3.0 MAC is a hash within a hash with plain padding, not the HMAC of TLS. The inner
    // hash covers the secret, 0x36 bytes, sequence number, type, length and data; the outer one
    // the secret, 0x5C bytes and the inner result. The padding is 48 bytes for MD5 and 40 for
    // SHA-1. The length is that of the data alone, before MAC and cipher padding.
    Bytes mac(const Bytes& secret, uint64_t seq, uint8_t type, const Bytes& data) {
        Bytes head(11);
        for (int i = 0; i < 8; i++) head[size_t(i)] = uint8_t(seq >> (56 - 8 * i));
        head[8] = type;
        head[9] = uint8_t(data.size() >> 8);
        head[10] = uint8_t(data.size());
        Bytes inner(20), out(20);
        if (mac_len() == 16) {
            const Bytes p1(48, 0x36), p2(48, 0x5C);
            md5_ctx h;
            md5_init(&h);
            md5_update(&h, 16, secret.data());
            md5_update(&h, 48, p1.data());
            md5_update(&h, 11, head.data());
            md5_update(&h, data.size(), data.data());
            md5_digest(&h, 16, inner.data());
            md5_init(&h);
            md5_update(&h, 16, secret.data());
            md5_update(&h, 48, p2.data());
            md5_update(&h, 16, inner.data());
            md5_digest(&h, 16, out.data());
            out.resize(16);
        } else {
            const Bytes p1(40, 0x36), p2(40, 0x5C);
            sha1_ctx h;
            sha1_init(&h);
            sha1_update(&h, 20, secret.data());
            sha1_update(&h, 40, p1.data());
            sha1_update(&h, 11, head.data());
            sha1_update(&h, data.size(), data.data());
            sha1_digest(&h, 20, inner.data());
            sha1_init(&h);
            sha1_update(&h, 20, secret.data());
            sha1_update(&h, 40, p2.data());
            sha1_update(&h, 20, inner.data());
            sha1_digest(&h, 20, out.data());
        }
        return out;
    }

    bool unprotect(uint8_t type, Bytes& content) {
        // Before the client's ChangeCipherSpec nothing is encrypted, and returning here also
        // leaves the sequence number at 0 for the first protected record.
        if (!read_active_) return true;
        if (aes()) {
            if (content.empty() || content.size() % 16) return false;
            Bytes plain(content.size());
            if (key_len() == 16)
                cbc_decrypt(&read_aes128_, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), 16,
                            read_iv_.data(), content.size(), plain.data(), content.data());
            else
                cbc_decrypt(&read_aes256_, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), 16,
                            read_iv_.data(), content.size(), plain.data(), content.data());
            // The last byte counts the padding bytes before it, so a final 15 removes 16 bytes: 80
            // become 64, which is 44 of content and 20 of MAC. The values of the other padding
            // bytes are not looked at.
            const size_t pad = plain.back() + 1u;
            if (pad > plain.size()) return false;
            plain.resize(plain.size() - pad);
            content = plain;
        } else {
            arcfour_crypt(&read_rc4_, content.size(), content.data(), content.data());
        }
        if (content.size() < mac_len()) return false;
        const Bytes got(content.end() - long(mac_len()), content.end());
        content.resize(content.size() - mac_len());
        // The MAC is computed over the content after the received MAC has been cut off, since its
        // length is part of the input.
        if (mac(client_mac_, read_seq_++, type, content) != got) return false;
        return true;
    }

    void send_protected(uint8_t type, Bytes content) {
        Bytes m = mac(server_mac_, write_seq_, type, content);
        // The bit is flipped before encryption, so the record still decrypts with correct padding
        // and only the MAC check can fail. Only application records are counted; the server's
        // Finished does not use up index 0.
        if (o_.badMacRecord >= 0 && type == 23 && app_records_++ == o_.badMacRecord) m[0] ^= 1;
        write_seq_++;
        content.insert(content.end(), m.begin(), m.end());
        if (aes()) {
            // There is always at least one byte of padding, because its last byte must hold the
            // count. 64 bytes get a whole block of 16, and 60 bytes get 4.
            const size_t pad = 16 - content.size() % 16;
            content.insert(content.end(), pad, uint8_t(pad - 1));
            Bytes out(content.size());
            if (key_len() == 16)
                cbc_encrypt(&write_aes128_, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), 16,
                            write_iv_.data(), content.size(), out.data(), content.data());
            else
                cbc_encrypt(&write_aes256_, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), 16,
                            write_iv_.data(), content.size(), out.data(), content.data());
            content = out;
        } else {
            arcfour_crypt(&write_rc4_, content.size(), content.data(), content.data());
        }
        send_record(type, content);
    }

    // Adds a handshake message, with its 4-byte header, to both running hashes. Alerts and
    // ChangeCipherSpec must stay out, or the Finished values of the two sides would differ.
    void hash(const Bytes& msg) {
        md5_update(&hmd5_, msg.size(), msg.data());
        sha1_update(&hsha1_, msg.size(), msg.data());
    }

    Bytes finished(const uint8_t* sender) {
        // Works on copies, so the running hashes can still take in the client's Finished before
        // the server's own is computed.
        md5_ctx a = hmd5_;
        sha1_ctx b = hsha1_;
        const Bytes p1(48, 0x36), p2(48, 0x5C);
        Bytes out(36), inner(20);
        md5_update(&a, 4, sender);
        md5_update(&a, 48, master_.data());
        md5_update(&a, 48, p1.data());
        md5_digest(&a, 16, inner.data());
        md5_init(&a);
        md5_update(&a, 48, master_.data());
        md5_update(&a, 48, p2.data());
        md5_update(&a, 16, inner.data());
        md5_digest(&a, 16, out.data());
        sha1_update(&b, 4, sender);
        sha1_update(&b, 48, master_.data());
        sha1_update(&b, 40, p1.data());
        sha1_digest(&b, 20, inner.data());
        sha1_init(&b);
        sha1_update(&b, 48, master_.data());
        sha1_update(&b, 40, p2.data());
        sha1_update(&b, 20, inner.data());
        // The result is 16 bytes of MD5 followed by 20 of SHA-1, hence 36 in all.
        sha1_digest(&b, 20, out.data() + 16);
        return out;
    }

    // Turns the premaster secret into the 48-byte master secret and that into the key block, each
    // in 16-byte steps of MD5 over the secret and a SHA-1 hash. The labels "A", "BB", "CCC" and so
    // on make the steps differ.
    void derive(const Bytes& premaster) {
        master_.assign(48, 0);
        for (int i = 0; i < 3; i++) {
            Bytes label(size_t(i + 1), uint8_t('A' + i)), inner(20);
            sha1_ctx s;
            sha1_init(&s);
            sha1_update(&s, label.size(), label.data());
            sha1_update(&s, 48, premaster.data());
            sha1_update(&s, 32, client_random_.data());
            sha1_update(&s, 32, server_random_.data());
            sha1_digest(&s, 20, inner.data());
            md5_ctx m;
            md5_init(&m);
            md5_update(&m, 48, premaster.data());
            md5_update(&m, 20, inner.data());
            md5_digest(&m, 16, master_.data() + 16 * i);
        }
        Bytes block(192);
        for (int i = 0; i < 12; i++) {
            Bytes label(size_t(i + 1), uint8_t('A' + i)), inner(20);
            sha1_ctx s;
            sha1_init(&s);
            sha1_update(&s, label.size(), label.data());
            sha1_update(&s, 48, master_.data());
            // The key block takes the server's random value first, the reverse of the master
            // secret above. Swapping the two would give keys that do not match the client's.
            sha1_update(&s, 32, server_random_.data());
            sha1_update(&s, 32, client_random_.data());
            sha1_digest(&s, 20, inner.data());
            md5_ctx m;
            md5_init(&m);
            md5_update(&m, 48, master_.data());
            md5_update(&m, 20, inner.data());
            md5_digest(&m, 16, block.data() + 16 * i);
        }
        size_t at = 0;
        // Cuts the key block from the front, so the order of the calls below is the layout itself.
        // For 0x002F the MAC secrets take bytes 0 to 39, the keys 40 to 71 and the IVs 72 to 103;
        // 0x0035 needs the most, 136 of the 192.
        auto take = [&](size_t n) {
            Bytes b(block.begin() + long(at), block.begin() + long(at + n));
            at += n;
            return b;
        };
        client_mac_ = take(mac_len());
        server_mac_ = take(mac_len());
        // What the client writes with, this server reads with: the client's key and the first IV
        // go to the read side, the server's to the write side.
        const Bytes client_key = take(key_len()), server_key = take(key_len());
        read_iv_ = take(16);
        write_iv_ = take(16);
        if (aes()) {
            if (key_len() == 16) {
                aes128_set_decrypt_key(&read_aes128_, client_key.data());
                aes128_set_encrypt_key(&write_aes128_, server_key.data());
            } else {
                aes256_set_decrypt_key(&read_aes256_, client_key.data());
                aes256_set_encrypt_key(&write_aes256_, server_key.data());
            }
        } else {
            arcfour_set_key(&read_rc4_, client_key.size(), client_key.data());
            arcfour_set_key(&write_rc4_, server_key.size(), server_key.data());
        }
    }

    // Puts the handshake header in front: the type and a 24-bit length that does not count the
    // header's own 4 bytes.
    static Bytes message(uint8_t type, const Bytes& body) {
        Bytes m = {type, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
        m.insert(m.end(), body.begin(), body.end());
        return m;
    }

    // Returns true only after both Finished messages have been exchanged. Each client record is
    // taken as exactly one handshake message, so a client that packs several into one record is
    // refused or fails the hash check.
    bool handshake() {
        uint8_t type = 0;
        Bytes hello;
        if (!read_record(type, hello, false) || type != 22 || hello.size() < 4 || hello[0] != 1) return false;
        hash(hello);
        const Bytes& h = hello;
        size_t p = 4;
        if (h.size() < p + 2 + 32 + 1) return false;
        p += 2;
        client_random_.assign(h.begin() + long(p), h.begin() + long(p + 32));
        p += 32;
        p += 1 + h[p];
        const size_t suites = size_t(h[p]) << 8 | h[p + 1];
        p += 2;
        {
            std::lock_guard<std::mutex> g(seen_.m);
            for (size_t i = 0; i + 1 < suites; i += 2)
                seen_.offeredSuites.push_back(uint16_t(h[p + i] << 8 | h[p + i + 1]));
        }
        // The suite comes from the options whether or not the client offered it, so a test can
        // also force one the client did not ask for.
        suite_ = o_.suite;
        server_random_.assign(32, 0);
        for (size_t i = 0; i < 32; i++) server_random_[i] = uint8_t(rand());
        Bytes sh = {3, o_.versionMinor};
        sh.insert(sh.end(), server_random_.begin(), server_random_.end());
        // The zero bytes around the suite are an empty session ID, so no session can be resumed,
        // and the null compression method.
        sh.push_back(0);
        sh.push_back(uint8_t(suite_ >> 8));
        sh.push_back(uint8_t(suite_));
        sh.push_back(0);
        const Bytes m1 = message(2, sh);
        const size_t cn = o_.certificate.size();
        // Two 24-bit lengths come first: that of the whole list, then that of its single
        // certificate. For 800 bytes of DER they are 803 and 800.
        Bytes certs = {uint8_t((cn + 3) >> 16), uint8_t((cn + 3) >> 8), uint8_t(cn + 3),
                       uint8_t(cn >> 16),       uint8_t(cn >> 8),       uint8_t(cn)};
        certs.insert(certs.end(), o_.certificate.begin(), o_.certificate.end());
        const Bytes m2 = message(11, certs);
        const Bytes m3 = o_.certificateRequest ? message(13, {1, 1, 0, 0}) : Bytes{};
        const Bytes m4 = message(14, {});
        // Hashed in the order of sending and without record headers, so the hashes are the same
        // whether the messages share a record or not. An absent certificate request is empty and
        // adds nothing.
        for (const Bytes* m : {&m1, &m2, &m3, &m4}) hash(*m);
        if (o_.oneRecord) {
            send_record(22, testpki::cat({m1, m2, m3, m4}));
        } else {
            for (const Bytes* m : {&m1, &m2, &m3, &m4})
                if (!m->empty()) send_record(22, *m);
        }
        // The key exchange (after a warning alert when a certificate was asked for).
        Bytes kx;
        for (;;) {
            if (!read_record(type, kx, false)) return false;
            if (type == 21) continue;
            break;
        }
        if (type != 22 || kx.size() < 4 || kx[0] != 16) return false;
        hash(kx);
        mpz_t ct;
        mpz_init(ct);
        // In SSL 3.0 the encrypted secret follows the 4-byte message header directly, without the
        // 2-byte length that TLS puts before it. It is read as one big-endian number.
        mpz_import(ct, kx.size() - 4, 1, 1, 1, 0, kx.data() + 4);
        Bytes premaster(48);
        // The length goes in as the room available and comes back as the size decrypted, which
        // must be 48 with the client's version 3.0 in the first two bytes.
        size_t len = premaster.size();
        const int ok = rsa_decrypt(&o_.key->priv, &len, premaster.data(), ct);
        mpz_clear(ct);
        if (!ok || len != 48 || premaster[0] != 3 || premaster[1] != 0) return false;
        derive(premaster);
        Bytes ccs;
        if (!read_record(type, ccs, false) || type != 20) return false;
        // Set right after the client's ChangeCipherSpec, because the very next record, its
        // Finished, is already encrypted.
        read_active_ = true;
        Bytes fin;
        // The 40 bytes are the 4-byte header and the 36 bytes of hashes.
        if (!read_record(type, fin, true) || type != 22 || fin.size() != 40 || fin[0] != 20) return false;
        static const uint8_t client_sender[4] = {0x43, 0x4C, 0x4E, 0x54};
        const bool client_ok = finished(client_sender) == Bytes(fin.begin() + 4, fin.end());
        {
            std::lock_guard<std::mutex> g(seen_.m);
            seen_.clientFinishedOk = client_ok;
        }
        if (!client_ok) return false;
        // The server's Finished also covers the client's, so this must come after the check above
        // and before finished is called for the server.
        hash(fin);
        send_record(20, {1});
        static const uint8_t server_sender[4] = {0x53, 0x52, 0x56, 0x52};
        Bytes mine = message(20, finished(server_sender));
        // Byte 10 lies past the 4-byte header, in the MD5 half. The damage is done before
        // protection, so the record's MAC is right and only the client's comparison of the hashes
        // can notice it.
        if (o_.badFinished) mine[10] ^= 0x40;
        send_protected(22, mine);
        return true;
    }

    nettest::Conn& c_;
    const Options& o_;
    Seen& seen_;
    Bytes in_;
    md5_ctx hmd5_;
    sha1_ctx hsha1_;
    uint16_t suite_ = 0;
    Bytes client_random_, server_random_, master_, client_mac_, server_mac_, read_iv_, write_iv_;
    aes128_ctx read_aes128_, write_aes128_;
    aes256_ctx read_aes256_, write_aes256_;
    arcfour_ctx read_rc4_, write_rc4_;
    bool read_active_ = false;
    bool truncate_ = false;
    // What the server waits for ("" between requests on a kept connection).
    std::string waiting_ = "the client's handshake";
    uint64_t read_seq_ = 0, write_seq_ = 0;
    int app_records_ = 0;
};

// The SSL 3.0 server: one session per connection.
class Server {
public:
    explicit Server(Options o)
        : options_(std::move(o)), peer_([this](nettest::Conn& c, int) {
              Session s(c, options_, seen_);
              s.run();
          }) {}
    uint16_t port() const { return peer_.port(); }
    int connections() const { return peer_.connections(); }
    std::string url(const std::string& path = "/") const {
        return "https://localhost:" + std::to_string(peer_.port()) + path;
    }
    Seen& seen() { return seen_; }

private:
    Options options_;
    Seen seen_;
    nettest::Peer peer_;
};

}  // namespace sslpeer
