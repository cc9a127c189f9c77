// Fuzz target of the certificate parser and the checks that read its fields: the input is parsed
// as a server certificate; a parsed one has its names matched against a host and is checked
// against a trusted list holding the seeds' issuer.
#include <string>
#include <vector>

#include "../game/net/test_pki.h"
#include "game/net/ssl/ssl_types.h"
#include "net_fuzz_util.h"

namespace {

using namespace testpki;
using netfuzz::gsp;

Bytes fake_spki(size_t modulus_bytes) {
    Bytes modulus(modulus_bytes, 0xB7);
    modulus[0] = 0x00;
    const Bytes rsa = seq({integer(modulus), integer({0x01, 0x00, 0x01})});
    Bytes bits{0x00};
    bits.insert(bits.end(), rsa.begin(), rsa.end());
    return seq({seq({der(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}), der(0x05, {})}),
                der(0x03, bits)});
}

Bytes seed(const CertSpec& s, size_t modulus_bytes) {
    const Bytes t = [&] {
        Key k;
        k.spki = fake_spki(modulus_bytes);
        return tbs(s, k);
    }();
    Bytes sig{0x00};
    sig.insert(sig.end(), 128, 0x3C);
    return seq({t, seq({der(0x06, s.algorithm), der(0x05, {})}), der(0x03, sig)});
}

const std::vector<Attribute> kIssuer = {{OID_C, "XX"}, {OID_O, "Fuzz Authority"}, {OID_CN, "Fuzz Root"}};

}  // namespace

std::vector<Bytes> fuzz_seeds() {
    std::vector<Bytes> out;
    CertSpec a;
    a.issuer = kIssuer;
    a.subject = {{OID_C, "XX"}, {OID_OU, "one"}, {OID_OU, "two"}, {OID_CN, "localhost"}};
    a.dnsNames = {"localhost", "*.example.test"};
    a.authority = 0;
    out.push_back(seed(a, 129));
    CertSpec b = a;
    b.version1 = true;
    b.generalizedTimes = true;
    b.notBefore = "20200101000000Z";
    b.notAfter = "20491231235959Z";
    out.push_back(seed(b, 65));
    CertSpec c = a;
    c.algorithm = OID_MD5_RSA;
    c.authority = 1;
    c.subject = {{OID_CN, "a\xC3\xA9.test", 0x0C}};
    out.push_back(seed(c, 257));
    return out;
}

void fuzz_one(const uint8_t* data, size_t size) {
    static bool trusted = false;
    if (!trusted) {
        netfuzz::start_library();
        net::CertificateRecord root{};
        root.subject.commonName[0] = 0;
        std::strcpy(root.subject.attribute1, "XX");
        std::strcpy(root.subject.attribute4, "Fuzz Authority");
        std::strcpy(root.subject.commonName, "Fuzz Root");
        root.modulusLength = 128;
        std::memset(root.modulus, 0xC5, 128);
        root.exponentLength = 3;
        root.exponent[0] = 1, root.exponent[2] = 1;
        net::trusted_add(root, false, gsp());
        trusted = true;
    }
    static net::CertificateRecord rec;
    if (s32(lo32(f_003b0234(gaddr(&rec), gaddr(data), u32(size), 0, gsp()))) < 0) return;
    for (const char* host : {"localhost", "www.example.test", "127.0.0.1"}) {
        f_003afb9c(gaddr(host), gaddr(rec.subject.commonName), 0, 0, gsp());
        const char* p = rec.altNames;
        while (*p) {
            const char* end = std::strchr(p, ',');
            const size_t len = end ? size_t(end - p) : std::strlen(p);
            char name[net::ALT_NAMES_SIZE];
            std::memcpy(name, p, len);
            name[len] = 0;
            f_003afb9c(gaddr(host), gaddr(name), 0, 0, gsp());
            p += len + (end ? 1 : 0);
        }
    }
    static net::HttpConnection conn;
    conn.issuerRecorded = 0;
    f_003aeddc(gaddr(&conn), gaddr(&rec), 0, 0, gsp());
    f_003aeddc(gaddr(&conn), gaddr(&rec), 1, 0, gsp());
}
