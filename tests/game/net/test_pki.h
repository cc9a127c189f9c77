// A test public-key infrastructure made at test time: RSA keys and a self-signed test CA from
// the openssl tool (never a real root), and certificates built field by field with a small DER
// writer and signed with Nettle, so that every field the client reads can be varied.
#pragma once

#include <gmp.h>
#include <nettle/md5.h>
#include <nettle/rsa.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace testpki {

using Bytes = std::vector<uint8_t>;

inline Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// ---- DER writer ----

inline Bytes der(uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    const size_t n = content.size();
    if (n < 128) {
        out.push_back(uint8_t(n));
    } else {
        Bytes len;
        for (size_t v = n; v; v >>= 8) len.insert(len.begin(), uint8_t(v));
        out.push_back(uint8_t(0x80 | len.size()));
        out.insert(out.end(), len.begin(), len.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes seq(std::initializer_list<Bytes> parts) { return der(0x30, cat(parts)); }
inline Bytes set(std::initializer_list<Bytes> parts) { return der(0x31, cat(parts)); }
inline Bytes text(uint8_t tag, const std::string& s) { return der(tag, Bytes(s.begin(), s.end())); }
inline Bytes integer(const Bytes& b) { return der(0x02, b); }

const Bytes OID_CN = {0x55, 0x04, 0x03}, OID_C = {0x55, 0x04, 0x06}, OID_O = {0x55, 0x04, 0x0A},
            OID_OU = {0x55, 0x04, 0x0B}, OID_SAN = {0x55, 0x1D, 0x11}, OID_BASIC = {0x55, 0x1D, 0x13},
            OID_SHA1_RSA = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05},
            OID_MD5_RSA = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04},
            OID_MD2_RSA = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02},
            OID_SHA256_RSA = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};

struct Attribute {
    Bytes oid;
    std::string value;
    uint8_t tag = 0x13;  // PrintableString
};
inline Bytes name(const std::vector<Attribute>& attrs) {
    Bytes rdns;
    for (const Attribute& a : attrs) {
        const Bytes rdn = set({seq({der(0x06, a.oid), text(a.tag, a.value)})});
        rdns.insert(rdns.end(), rdn.begin(), rdn.end());
    }
    return der(0x30, rdns);
}

// ---- keys ----

struct Key {
    rsa_public_key pub;
    rsa_private_key priv;
    Bytes spki;  // SubjectPublicKeyInfo DER
    Key() {
        rsa_public_key_init(&pub);
        rsa_private_key_init(&priv);
    }
    ~Key() {
        rsa_public_key_clear(&pub);
        rsa_private_key_clear(&priv);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    size_t size() const { return pub.size; }
};

inline bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A new RSA key from the openssl tool (`bits`), loaded into Nettle.
inline bool make_key(const cvtest::TempDir& dir, const std::string& stem, int bits, Key& key) {
    const std::string pem = dir.file(stem + ".key"), der_priv = dir.file(stem + ".rsa"),
                      der_pub = dir.file(stem + ".pub");
    if (!run("openssl genrsa -out " + pem + " " + std::to_string(bits))) return false;
    if (!run("openssl rsa -in " + pem + " -traditional -outform DER -out " + der_priv)) return false;
    if (!run("openssl rsa -in " + pem + " -pubout -outform DER -out " + der_pub)) return false;
    const Bytes d = read_file(der_priv);
    if (!rsa_keypair_from_der(&key.pub, &key.priv, 0, d.size(), d.data())) return false;
    key.spki = read_file(der_pub);
    return true;
}

// ---- certificates ----

struct CertSpec {
    Bytes serial = {0x01, 0x23};
    Bytes algorithm = OID_SHA1_RSA;
    std::vector<Attribute> issuer;
    std::vector<Attribute> subject;
    std::string notBefore = "200101000000Z", notAfter = "491231235959Z";  // UTCTime
    bool generalizedTimes = false;
    std::vector<std::string> dnsNames;  // a subject alternative name extension when not empty
    bool altNameExtension = false;      // the extension even without names
    int authority = -1;                 // basic constraints: -1 none, 0 not a CA, 1 a CA
    bool version1 = false;
    Bytes extraExtension;  // appended inside the extensions as it is
};

inline Bytes validity(const CertSpec& s) {
    const uint8_t tag = s.generalizedTimes ? 0x18 : 0x17;
    return seq({text(tag, s.notBefore), text(tag, s.notAfter)});
}

inline Bytes extensions(const CertSpec& s) {
    Bytes exts;
    if (!s.dnsNames.empty() || s.altNameExtension) {
        Bytes names;
        for (const std::string& n : s.dnsNames) {
            const Bytes one = text(0x82, n);
            names.insert(names.end(), one.begin(), one.end());
        }
        const Bytes e = seq({der(0x06, OID_SAN), der(0x04, der(0x30, names))});
        exts.insert(exts.end(), e.begin(), e.end());
    }
    if (s.authority >= 0) {
        const Bytes value = s.authority ? seq({der(0x01, {0xFF})}) : seq({});
        const Bytes e = seq({der(0x06, OID_BASIC), der(0x01, {0xFF}), der(0x04, value)});
        exts.insert(exts.end(), e.begin(), e.end());
    }
    exts.insert(exts.end(), s.extraExtension.begin(), s.extraExtension.end());
    return exts;
}

inline Bytes tbs(const CertSpec& s, const Key& subject_key) {
    const Bytes alg = seq({der(0x06, s.algorithm), der(0x05, {})});
    const Bytes exts = extensions(s);
    Bytes body = cat({s.version1 ? Bytes{} : der(0xA0, integer({0x02})), integer(s.serial), alg,
                      name(s.issuer), validity(s), name(s.subject), subject_key.spki});
    if (!s.version1 && !exts.empty()) {
        const Bytes e = der(0xA3, der(0x30, exts));
        body.insert(body.end(), e.begin(), e.end());
    }
    return der(0x30, body);
}

// The PKCS #1 v1.5 signature of `data` with `alg` (SHA-1, MD5 or SHA-256; anything else gets
// random bytes of the key's size).
inline Bytes sign(const Key& key, const Bytes& alg, const Bytes& data) {
    mpz_t s;
    mpz_init(s);
    bool ok = false;
    if (alg == OID_SHA1_RSA) {
        sha1_ctx h;
        sha1_init(&h);
        sha1_update(&h, data.size(), data.data());
        ok = rsa_sha1_sign(&key.priv, &h, s);
    } else if (alg == OID_MD5_RSA) {
        md5_ctx h;
        md5_init(&h);
        md5_update(&h, data.size(), data.data());
        ok = rsa_md5_sign(&key.priv, &h, s);
    } else if (alg == OID_SHA256_RSA) {
        sha256_ctx h;
        sha256_init(&h);
        sha256_update(&h, data.size(), data.data());
        ok = rsa_sha256_sign(&key.priv, &h, s);
    }
    Bytes out(key.size(), 0x5A);
    if (ok) {
        size_t n = 0;
        Bytes raw(key.size() + 1, 0);
        mpz_export(raw.data(), &n, 1, 1, 1, 0, s);
        out.assign(key.size() - n, 0);
        out.insert(out.end(), raw.begin(), raw.begin() + long(n));
    }
    mpz_clear(s);
    return out;
}

inline Bytes certificate(const CertSpec& s, const Key& subject_key, const Key& signer) {
    const Bytes t = tbs(s, subject_key);
    Bytes sig{0x00};
    const Bytes raw = sign(signer, s.algorithm, t);
    sig.insert(sig.end(), raw.begin(), raw.end());
    return seq({t, seq({der(0x06, s.algorithm), der(0x05, {})}), der(0x03, sig)});
}

// The test CA: its key and its self-signed certificate from the openssl tool.
struct TestCa {
    cvtest::TempDir dir;
    Key key;
    Bytes der;
    std::vector<Attribute> name = {{OID_C, "XX"}, {OID_O, "Test Authority"}, {OID_CN, "Test Root"}};
    bool ok = false;
    explicit TestCa(int bits = 1024) {
        if (!make_key(dir, "ca", bits, key)) return;
        const std::string cert = dir.file("ca.pem"), cder = dir.file("ca.der");
        ok = run("openssl req -x509 -new -sha1 -key " + dir.file("ca.key") + " -out " + cert +
                 " -days 30 -subj '/C=XX/O=Test Authority/CN=Test Root' -addext "
                 "basicConstraints=critical,CA:TRUE") &&
             run("openssl x509 -in " + cert + " -outform DER -out " + cder);
        der = read_file(cder);
        ok = ok && !der.empty();
    }
    // A server certificate for `host` issued by the openssl tool with this CA.
    Bytes issue_with_tool(const Key& server, const std::string& host, const std::string& stem) {
        const std::string csr = dir.file(stem + ".csr"), pem = dir.file(stem + ".pem"),
                          out = dir.file(stem + ".der");
        const std::string ext = dir.file(stem + ".ext");
        std::ofstream(ext) << "subjectAltName=DNS:" << host << "\nbasicConstraints=CA:FALSE\n";
        if (!run("openssl req -new -key " + dir.file(stem + ".key") + " -out " + csr +
                 " -subj '/C=XX/O=Test/CN=" + host + "'"))
            return {};
        if (!run("openssl x509 -req -sha1 -in " + csr + " -CA " + dir.file("ca.pem") + " -CAkey " +
                 dir.file("ca.key") + " -CAcreateserial -days 30 -extfile " + ext + " -out " + pem))
            return {};
        if (!run("openssl x509 -in " + pem + " -outform DER -out " + out)) return {};
        (void)server;
        return read_file(out);
    }
};

}  // namespace testpki
