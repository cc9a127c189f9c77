// Checking the server certificate: distinguished-name comparison, host names matched as RFC 6125
// has them (a wildcard only as a whole left-most label), RSA signatures with SHA-1 (MD2 and MD5
// signatures are refused), validity dates against the clock, and the chain check against the
// trusted list, whose attached intermediate certificates must be authorities themselves.
#include <cstring>

#include "game/net/ssl/ssl_types.h"
#include "game/net/text/client_text.h"
#include "protos.h"

namespace net {
u32 g_trusted_certificates = 0;
}  // namespace net

namespace {

using namespace net;

constexpr s32 CHAIN_DATES = -29;
constexpr u8 kSha1DigestInfo[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                    0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
constexpr u32 MIN_SIGNATURE_PADDING = 8;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool equal_no_case(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool is_dotted_quad(const char* s) {
    int dots = 0;
    for (; *s; s++) {
        if (*s == '.')
            dots++;
        else if (*s < '0' || *s > '9')
            return false;
    }
    return dots == 3;
}

// Seconds since 1970 of a UTCTime or GeneralizedTime text in its "Z" form, or false.
bool certificate_time(const char* text, u32& out, u32 sp) {
    const size_t len = std::strlen(text);
    const bool generalized = len == 15;
    if ((len != 13 && !generalized) || text[len - 1] != 'Z') return false;
    for (size_t i = 0; i + 1 < len; i++)
        if (text[i] < '0' || text[i] > '9') return false;
    auto two = [&](size_t i) { return s32((text[i] - '0') * 10 + (text[i + 1] - '0')); };
    s32 year;
    size_t p;
    if (generalized) {
        year = two(0) * 100 + two(2);
        p = 4;
    } else {
        year = two(0);
        year += year >= 50 ? 1900 : 2000;
        p = 2;
    }
    if (year < 1970) {
        out = 0;
        return true;
    }
    if (year > 2105) {
        out = 0xFFFFFFFFu;
        return true;
    }
    Calendar c{};
    c.years = year - 1900;
    c.month = two(p) - 1;
    c.day = two(p + 2);
    c.hours = two(p + 4);
    c.minutes = two(p + 6);
    c.seconds = two(p + 8);
    out = lo32(f_003b8630(gaddr(&c), 0, 0, 0, sp));
    return out != 0 ||
           (year == 1970 && c.month == 0 && c.day == 1 && c.hours == 0 && c.minutes == 0 && c.seconds == 0);
}

struct GuestTimeval {
    s32 sec, usec;
};

bool dates_valid(const CertificateRecord& c, u32 sp) {
    u32 from = 0, until = 0;
    if (!certificate_time(c.notBefore, from, sp) || !certificate_time(c.notAfter, until, sp)) return false;
    GuestTimeval now{};
    imp_gettimeofday(gaddr(&now), 0, 0, 0, sp);
    const u32 t = u32(now.sec);
    return from <= t && t <= until;
}

void record_issuer(u32 connection, const DistinguishedName& name) {
    if (!connection) return;
    HttpConnection& c = ref<HttpConnection>(connection);
    if (c.issuerRecorded) return;
    c.unverifiedIssuer = name;
    c.issuerRecorded = 1;
}

bool names_equal(const DistinguishedName& a, const DistinguishedName& b, u32 sp) {
    return lo32(f_003aecb4(gaddr(&a), gaddr(&b), 0, 0, sp)) == 0;
}

bool signature_ok(const CertificateRecord& c, u32 modulus, u32 modulus_length, u32 exponent,
                  u32 exponent_length, u32 sp) {
    return lo32(f_003aed3c(gaddr(&c), modulus, modulus_length, exponent,
                           StackArgs(sp, {exponent_length}).sp)) == 0;
}

}  // namespace

// NameCompare (name a, name b): 0 when all six fields are equal, else 1.
GUEST_FN(f_003aecb4) {
    const DistinguishedName& a = ref<DistinguishedName>(r0);
    const DistinguishedName& b = ref<DistinguishedName>(r1);
    const char* fa[6] = {a.attribute1, a.attribute2, a.attribute3, a.attribute4, a.attribute5, a.commonName};
    const char* fb[6] = {b.attribute1, b.attribute2, b.attribute3, b.attribute4, b.attribute5, b.commonName};
    const size_t sizes[6] = {32, 32, 32, 32, 256, 64};
    for (int i = 0; i < 6; i++)
        if (strncmp(fa[i], fb[i], sizes[i]) != 0) return ret(1);
    return 0;
}

// HostPatternMatch (host, pattern): 0 when the host matches. Letters compare without case; a
// pattern "*.rest" matches a host whose left-most label is any non-empty label and whose rest
// equals "rest", which must itself have at least two labels; a '*' anywhere else, and any
// wildcard against a dotted address, matches nothing.
GUEST_FN(f_003afb9c) {
    if (!r0 || !r1) return ret(1);
    const char* host = ptr<const char>(r0);
    const char* pattern = ptr<const char>(r1);
    const size_t hl = std::strlen(host), pl = std::strlen(pattern);
    if (!hl || !pl) return ret(1);
    if (pattern[0] == '*' && pattern[1] == '.') {
        const char* rest = pattern + 2;
        if (std::strchr(rest, '*') || !std::strchr(rest, '.') || is_dotted_quad(host)) return ret(1);
        const char* dot = std::strchr(host, '.');
        if (!dot || dot == host) return ret(1);
        const size_t rl = std::strlen(rest);
        return ret(std::strlen(dot + 1) == rl && equal_no_case(dot + 1, rest, rl) ? 0 : 1);
    }
    if (std::strchr(pattern, '*')) return ret(1);
    return ret(hl == pl && equal_no_case(host, pattern, hl) ? 0 : 1);
}

// SignatureCheck (certificate, modulus, modulus length, exponent; stack: exponent length): 0
// when the signature is the PKCS #1 v1.5 encoding of the SHA-1 digest under that key.
GUEST_FN(f_003aed3c) {
    const CertificateRecord& c = ref<CertificateRecord>(r0);
    const u32 k = r2;
    if (c.signatureAlgorithm != ALG_SHA1_RSA || c.digestLength != SHA1_SIZE) return ret(1);
    if (k == 0 || k > MODULUS_MAX || c.signatureLength != k) return ret(1);
    const u32 tail = sizeof kSha1DigestInfo + SHA1_SIZE;
    if (k < tail + 3 + MIN_SIGNATURE_PADDING) return ret(1);
    RsaKeyRecord key;
    f_003bb784(gaddr(&key), r1, k, r3, StackArgs(sp, {stack_arg(sp, 0)}).sp);
    f_003bb77c(gaddr(&key), gaddr(c.signature), k, 0, sp);
    f_003bb8f8(gaddr(&key), 0, 0, 0, sp);
    u8 expected[MODULUS_MAX];
    expected[0] = 0x00;
    expected[1] = 0x01;
    std::memset(expected + 2, 0xFF, k - tail - 3);
    expected[k - tail - 1] = 0x00;
    std::memcpy(expected + k - tail, kSha1DigestInfo, sizeof kSha1DigestInfo);
    std::memcpy(expected + k - SHA1_SIZE, c.digest, SHA1_SIZE);
    const bool ok = std::memcmp(expected, key.block, k) == 0;
    return ret(ok ? 0 : 1);
}

// ChainCheck (connection, certificate, chained): 0 when the certificate verifies; -28 when no
// trusted certificate verifies it; -29 outside its validity dates; -30 a chained self-signed
// certificate whose own signature fails.
GUEST_FN(f_003aeddc) {
    const u32 connection = r0;
    const CertificateRecord& c = ref<CertificateRecord>(r1);
    if (!dates_valid(c, sp)) {
        record_issuer(connection, c.issuer);
        return ret(u32(CHAIN_DATES));
    }
    if (r2 && names_equal(c.subject, c.issuer, sp)) {
        const bool ok = c.isAuthority && signature_ok(c, gaddr(c.modulus), c.modulusLength, gaddr(c.exponent),
                                                      c.exponentLength, sp);
        return ret(ok ? 0 : u32(CHAIN_SELF_SIGNED_BAD));
    }
    for (u32 e = g_trusted_certificates; e; e = ref<TrustedCertificate>(e).next) {
        TrustedCertificate& t = ref<TrustedCertificate>(e);
        if (!names_equal(t.name, c.issuer, sp) || t.modulusLength != c.signatureLength) continue;
        if (!signature_ok(c, t.modulus, t.modulusLength, gaddr(t.exponent), t.exponentLength, sp)) continue;
        if (!t.attached) return 0;
        const CertificateRecord& attached = ref<CertificateRecord>(t.attached);
        if (attached.isAuthority && s32(lo32(f_003aeddc(connection, t.attached, 1, 0, sp))) == 0) {
            free_block(t.alloc, t.attached, sp);
            ref<TrustedCertificate>(e).attached = 0;
            return 0;
        }
        record_issuer(connection, ref<CertificateRecord>(ref<TrustedCertificate>(e).attached).issuer);
    }
    record_issuer(connection, c.issuer);
    return ret(u32(CHAIN_NOT_TRUSTED));
}

namespace net {

u32 trusted_add(const CertificateRecord& cert, bool attach, u32 sp) {
    const AllocPair pair = current_alloc_pair(sp);
    const u32 e = alloc_zeroed(pair, sizeof(TrustedCertificate), sp);
    const u32 modulus = e ? alloc_zeroed(pair, cert.modulusLength ? cert.modulusLength : 1, sp) : 0;
    if (!modulus) {
        free_block(pair, e, sp);
        return 0;
    }
    TrustedCertificate& t = ref<TrustedCertificate>(e);
    t.name = cert.subject;
    t.modulusLength = cert.modulusLength;
    std::memcpy(ptr<void>(modulus), cert.modulus, cert.modulusLength);
    t.modulus = modulus;
    t.exponentLength = cert.exponentLength;
    std::memcpy(t.exponent, cert.exponent, cert.exponentLength);
    t.alloc = pair;
    if (attach) {
        t.attached = alloc_zeroed(pair, sizeof(CertificateRecord), sp);
        if (t.attached) ref<CertificateRecord>(t.attached) = cert;
    }
    t.next = g_trusted_certificates;
    g_trusted_certificates = e;
    return e;
}

void trusted_clear(u32 sp) {
    while (const u32 e = g_trusted_certificates) {
        TrustedCertificate& t = ref<TrustedCertificate>(e);
        g_trusted_certificates = t.next;
        free_block(t.alloc, t.attached, sp);
        free_block(t.alloc, t.modulus, sp);
        free_block(t.alloc, e, sp);
    }
}

}  // namespace net
