// Server certificates: parsing certificates of a test CA made with the openssl tool and built
// field by field, the error codes of malformed fields, names that never match (NUL bytes,
// over-long values, separators), RFC 6125 host names, and the chain check against the trusted
// list (signatures with SHA-1 only, validity dates, authorities as issuers).
#include <nettle/sha1.h>

#include "game/net/ssl/ssl_types.h"
#include "net_test_util.h"
#include "test_pki.h"

namespace {

using namespace testpki;
using nettest::gsp;

// The parser's result code next to the record it filled. Zero means accepted; a negative code
// tells which field was refused.
struct Parsed {
    s32 code;
    net::CertificateRecord rec;
};

// make_unique value-initializes the record, so a field the parser leaves alone reads as zero or as
// an empty string. The low 32 bits of the call's result are taken as signed, so refusals compare
// as negative numbers. The result owns the record, so it must outlive every pointer into it.
std::unique_ptr<Parsed> parse(const Bytes& der) {
    auto p = std::make_unique<Parsed>();
    p->code = s32(lo32(f_003b0234(gaddr(&p->rec), gaddr(der.data()), u32(der.size()), 0, gsp())));
    return p;
}

// Checks a parsed record against the trusted list as it stands at the time of the call. Without a
// connection the check gets address 0; with one, a refusal also leaves the name of the issuer it
// could not verify there.
s32 chain(const net::CertificateRecord& c, net::HttpConnection* conn = nullptr) {
    return s32(lo32(f_003aeddc(conn ? gaddr(conn) : 0, gaddr(&c), 0, 0, gsp())));
}

class Certificates : public ::testing::Test {
protected:
    // Made once and shared by the tests of the suite, which use them without changing them: a test
    // that needs another key builds its own.
    static inline TestCa* ca = nullptr;
    static inline Key* server = nullptr;
    static inline Key* other = nullptr;
    static void SetUpTestSuite() {
        ca = new TestCa();
        server = new Key();
        other = new Key();
        make_key(ca->dir, "server", 1024, *server);
        make_key(ca->dir, "other", 1024, *other);
    }
    static void TearDownTestSuite() {
        delete server;
        delete other;
        delete ca;
    }
    void SetUp() override {
        nettest::bring_up();
        ASSERT_TRUE(ca->ok) << "the openssl tool could not make the test CA";
        // The trusted list is shared by the whole process, so it is emptied before and after each
        // test; otherwise a CA trusted by one test would decide the chain checks of the next.
        net::trusted_clear(gsp());
    }
    void TearDown() override { net::trusted_clear(gsp()); }
    // Goes through the parser like any other certificate. An ASSERT in here returns only from this
    // helper, so the calling test runs on after a failure.
    void trust_ca() {
        auto p = parse(ca->der);
        ASSERT_EQ(p->code, 0);
        ASSERT_NE(net::trusted_add(p->rec, false, gsp()), 0u);
    }
    // The starting point for the cases: it names the CA as issuer but is neither encoded nor
    // signed yet. A test changes its fields first and then passes it to certificate() with the
    // subject's key and the signer's key.
    CertSpec leaf(const std::string& cn = "localhost") {
        CertSpec s;
        s.issuer = ca->name;
        s.subject = {{OID_C, "XX"}, {OID_O, "Test"}, {OID_CN, cn}};
        return s;
    }
};

// Follows one certificate made by an independent tool through the parser, the digest and the chain
// check, so that the parser is not tested only against the encoder of these tests.
TEST_F(Certificates, ToolIssuedCertificateParsesAndVerifies) {
    const Bytes der = ca->issue_with_tool(*server, "localhost", "server");
    ASSERT_FALSE(der.empty());
    auto p = parse(der);
    ASSERT_EQ(p->code, 0);
    EXPECT_STREQ(p->rec.issuer.commonName, "Test Root");
    EXPECT_STREQ(p->rec.issuer.attribute4, "Test Authority");
    EXPECT_STREQ(p->rec.subject.commonName, "localhost");
    EXPECT_STREQ(p->rec.altNames, "localhost");
    EXPECT_TRUE(p->rec.altNamesPresent);
    EXPECT_FALSE(p->rec.isAuthority);
    EXPECT_EQ(p->rec.signatureAlgorithm, net::ALG_SHA1_RSA);
    EXPECT_EQ(p->rec.publicKeyAlgorithm, net::ALG_RSA);
    // A 1024-bit modulus is 128 bytes; the zero byte that DER puts before a number with its top
    // bit set is not counted.
    EXPECT_EQ(p->rec.modulusLength, 128u);
    EXPECT_EQ(Bytes(p->rec.exponent, p->rec.exponent + p->rec.exponentLength), Bytes({1, 0, 1}));
    // The digest covers the signed part from its tag to its end.
    const size_t outer_header = der[1] & 0x80 ? 2 + (der[1] & 0x7F) : 2;
    // The signed part holds a 128-byte modulus, so its length is above 127 and takes the long
    // form. With the bytes 30 82 01 F4, 0x82 announces two length bytes, the loop gives 1 << 8 |
    // 0xF4 = 500, and the total is 2 + 2 + 500 = 504 bytes.
    const size_t tbs_len_bytes = der[outer_header + 1] & 0x80 ? (der[outer_header + 1] & 0x7F) : 0;
    size_t tbs_len = 0;
    for (size_t i = 0; i < tbs_len_bytes; i++) tbs_len = tbs_len << 8 | der[outer_header + 2 + i];
    const size_t tbs_total = 2 + tbs_len_bytes + tbs_len;
    u8 want[20];
    sha1_ctx h;
    sha1_init(&h);
    sha1_update(&h, tbs_total, der.data() + outer_header);
    sha1_digest(&h, 20, want);
    EXPECT_EQ(Bytes(p->rec.digest, p->rec.digest + 20), Bytes(want, want + 20));

    net::HttpConnection conn{};
    EXPECT_EQ(chain(p->rec, &conn), net::CHAIN_NOT_TRUSTED);  // nothing is trusted yet
    EXPECT_TRUE(conn.issuerRecorded);
    EXPECT_STREQ(conn.unverifiedIssuer.commonName, "Test Root");
    // The same record, not parsed again, now passes: only the trusted list has changed.
    trust_ca();
    EXPECT_EQ(chain(p->rec), 0);
}

// Walks the edges of the fixed-size fields: the largest value that fits is accepted, and one byte
// more gives that field's own code.
TEST_F(Certificates, FieldLimitsAndErrorCodes) {
    struct Case {
        const char* what;
        std::function<void(CertSpec&)> change;
        s32 code;
    } cases[] = {
        {"32-byte serial", [](CertSpec& s) { s.serial = Bytes(32, 0x11); }, 0},
        {"33-byte serial", [](CertSpec& s) { s.serial = Bytes(33, 0x11); }, -4},
        {"unknown signature algorithm",
         [](CertSpec& s) {
             s.algorithm = {0x2A, 0x03};
         },
         -7},
        {"version 1", [](CertSpec& s) { s.version1 = true; }, 0},
        {"generalized times",
         [](CertSpec& s) {
             // Only the form of the dates is tested here. The parser does not compare them with
             // the clock; the chain check does.
             s.generalizedTimes = true;
             s.notBefore = "20200101000000Z";
             s.notAfter = "20491231235959Z";
         },
         0},
    };
    for (const Case& c : cases) {
        CertSpec s = leaf();
        c.change(s);
        auto p = parse(certificate(s, *server, ca->key));
        EXPECT_EQ(p->code, c.code) << c.what;
    }
    // Keys: a modulus of 513 bytes, an exponent of 17 bytes, an empty key.
    auto with_key = [&](const Bytes& modulus, const Bytes& exponent) {
        // Builds the public key element by hand, so that the modulus and exponent can have lengths
        // no real key has. The CA's signature is made over the odd key, and the parser's code
        // alone is returned.
        Key k;
        const Bytes rsa = seq({integer(modulus), integer(exponent)});
        // A bit string starts with the count of unused bits in its last byte; the key fills whole
        // bytes, so the count is 0.
        Bytes bits{0x00};
        bits.insert(bits.end(), rsa.begin(), rsa.end());
        k.spki = seq({seq({der(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}), der(0x05, {})}),
                      der(0x03, bits)});
        return parse(certificate(leaf(), k, ca->key))->code;
    };
    Bytes m512(512, 0xC5), m513(513, 0xC5);
    // The 513 bytes given here shrink to the limit of 512 once the zero is dropped, while the next
    // case has 513 bytes that all count.
    EXPECT_EQ(with_key(cat({Bytes{0x00}, m512}), {0x01, 0x00, 0x01}), 0);  // the leading zero byte is dropped
    EXPECT_EQ(with_key(m513, {0x03}), -24);
    EXPECT_EQ(with_key(m512, Bytes(17, 1)), -26);
    EXPECT_EQ(with_key(m512, {}), -25);
    // A two-byte modulus gets the same code as a modulus of the wrong kind, just as an empty
    // exponent shares -25 with an exponent of the wrong kind.
    EXPECT_EQ(with_key({0x01, 0x02}, {0x03}), -23);
    // No input at all and an outer element that is a SET instead of a SEQUENCE both fail at the
    // first check.
    EXPECT_EQ(parse({})->code, -1);
    EXPECT_EQ(parse({0x31, 0x00})->code, -1);
    // The outer element is the whole certificate: any byte after it makes it malformed.
    const Bytes good = certificate(leaf(), *server, ca->key);
    // Shows that the certificate is accepted by itself, so the refusals below come from the tail
    // alone. Two of the tails are well-formed elements: an empty sequence and a second whole
    // certificate.
    ASSERT_EQ(parse(good)->code, 0);
    for (const Bytes& tail : {Bytes{0x00}, Bytes{0x30, 0x00}, good}) {
        EXPECT_EQ(parse(cat({good, tail}))->code, -1) << tail.size() << " bytes after it";
    }
}

// The offset of the tag of the element at `path` (child indices from the outer element; the
// children of a bit string start after its unused-bits byte).
size_t element_at(const Bytes& der, const std::vector<size_t>& path) {
    // Each step enters the current element and jumps over `index` siblings. For {0, 6, 1, 0} it
    // enters the certificate, then the signed part, passes six fields to the public key, passes
    // the algorithm to the bit string, and stops at the RSA sequence inside. An empty path gives
    // 0, and at() throws if a path leaves the data.
    size_t at = 0;
    auto header = [&](size_t pos, size_t& content, size_t& length) {
        const uint8_t first = der.at(pos + 1);
        content = pos + 2;
        length = first;
        // In the long form the low seven bits count the length bytes that follow: 82 01 2C gives
        // 300, with the content starting four bytes after the tag.
        if (first & 0x80) {
            length = 0;
            for (size_t i = 0; i < (first & 0x7Fu); i++) length = length << 8 | der.at(content++);
        }
    };
    for (const size_t index : path) {
        size_t content = 0, length = 0;
        header(at, content, length);
        if (der.at(at) == 0x03) content++;
        at = content;
        for (size_t i = 0; i < index; i++) {
            header(at, content, length);
            at = content + length;
        }
    }
    return at;
}

// Only the tag byte changes, so all lengths and the fields around it still fit and the code must
// come from the check of the kind. The signature no longer fits the altered bytes, but parsing
// does not verify it.
TEST_F(Certificates, AnElementOfAnotherKindIsRefusedWithItsCode) {
    const Bytes good = certificate(leaf(), *server, ca->key);
    ASSERT_EQ(parse(good)->code, 0);
    constexpr uint8_t SET = 0x31, OCTETS = 0x04;
    struct Case {
        const char* what;
        std::vector<size_t> path;
        uint8_t tag;
        s32 code;
    } cases[] = {
        {"the signed part", {0}, SET, -2},
        {"the signature algorithm", {0, 2}, SET, -5},
        {"its identifier", {0, 2, 0}, OCTETS, -6},
        {"the issuer", {0, 3}, SET, -8},
        {"the validity", {0, 4}, SET, -9},
        {"the start of validity", {0, 4, 0}, OCTETS, -10},
        {"the end of validity", {0, 4, 1}, OCTETS, -11},
        {"the subject", {0, 5}, SET, -12},
        {"the public key", {0, 6}, SET, -13},
        {"the key's algorithm", {0, 6, 0}, SET, -14},
        {"its identifier", {0, 6, 0, 0}, OCTETS, -15},
        {"the key's bits", {0, 6, 1}, OCTETS, -16},
        {"the RSA key", {0, 6, 1, 0}, SET, -22},
        {"its modulus", {0, 6, 1, 0, 0}, OCTETS, -23},
        {"its exponent", {0, 6, 1, 0, 1}, OCTETS, -25},
        {"the outer algorithm", {1}, SET, -18},
        {"its identifier", {1, 0}, OCTETS, -19},
        {"the signature", {2}, OCTETS, -20},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, or the first wrong tag would hide the later ones.
        Bytes der = good;
        der.at(element_at(der, c.path)) = c.tag;
        EXPECT_EQ(parse(der)->code, c.code) << c.what;
    }
}

TEST_F(Certificates, NamesAreKeptOnlyWhole) {
    CertSpec s = leaf();
    s.subject = {{OID_OU, "first"},
                 {OID_OU, "second"},
                 {OID_O, "ia5 value", 0x16},  // IA5String: skipped
                 {OID_C, "XX"},
                 {OID_CN, "localhost"}};
    // The names are kept in one comma-separated list, where "b,example" would read as the two
    // names "b" and "example".
    s.dnsNames = {"a.example", "b,example", "c.example"};
    auto p = parse(certificate(s, *server, ca->key));
    ASSERT_EQ(p->code, 0);
    EXPECT_STREQ(p->rec.subject.attribute5, "first, second");
    EXPECT_STREQ(p->rec.subject.attribute4, "");
    EXPECT_STREQ(p->rec.altNames, "a.example,c.example");  // a name with the separator is dropped

    // The length 18 is given because the constructor would otherwise stop at the NUL. Read as a C
    // string, this name would pass for "good.example", so it is dropped whole, as is the 70-byte
    // name; the certificate itself still parses.
    for (const std::string& cn : {std::string("good.example\0.evil", 18), std::string(70, 'a')}) {
        CertSpec t = leaf(cn);
        auto q = parse(certificate(t, *server, ca->key));
        ASSERT_EQ(q->code, 0);
        EXPECT_STREQ(q->rec.subject.commonName, "");  // never matches a host
    }
    // Names long enough to overflow the list are dropped whole, not cut.
    CertSpec many = leaf();
    // Ten names of 18 characters, thirty of 19 and 39 separators would need 789 characters.
    for (int i = 0; i < 40; i++) many.dnsNames.push_back("host" + std::to_string(i) + ".example.test");
    auto q = parse(certificate(many, *server, ca->key));
    ASSERT_EQ(q->code, 0);
    const std::string list = q->rec.altNames;
    // Strictly less, which leaves room for the closing NUL.
    EXPECT_LT(list.size(), net::ALT_NAMES_SIZE);
    EXPECT_EQ(list.back(), 't');
    // The last entry starts at the beginning of a name. With no comma in the list, rfind gives
    // npos, and npos + 1 wraps to 0, so the whole list is looked at.
    EXPECT_EQ(list.substr(list.rfind(',') + 1).find("host"), 0u);
}

TEST_F(Certificates, EveryTruncationFailsCleanly) {
    CertSpec s = leaf();
    s.dnsNames = {"localhost"};
    s.authority = 0;
    const Bytes der = certificate(s, *server, ca->key);
    ASSERT_EQ(parse(der)->code, 0);
    // Covers each length from 0 to one byte short of the whole. Each cut is a vector of exactly
    // that size, so the parser has to rely on the length it is given.
    for (size_t n = 0; n < der.size(); n++) {
        Bytes cut(der.begin(), der.begin() + long(n));
        EXPECT_LT(parse(cut)->code, 0) << n;
    }
}

// A wildcard has to be the whole first label and stands for exactly one label that is not empty.
// It does not match a numeric address, nor a name directly under a top-level domain, and an empty
// host matches nothing.
TEST_F(Certificates, HostNamesFollowRfc6125) {
    // The pairs of signs differ only in bit 0x20, as letters of different case do: '@' is 0x40 and
    // '`' is 0x60. Folding case by setting that bit without checking for a letter would make them
    // equal.
    struct Case {
        const char* host;
        const char* pattern;
        bool match;
    } cases[] = {
        {"www.example.com", "*.example.com", true},
        {"WWW.Example.COM", "www.example.com", true},
        {"example.com", "*.com", false},
        {"a.b.example.com", "*.example.com", false},
        {"www.example.com", "w*.example.com", false},
        {".example.com", "*.example.com", false},
        {"127.0.0.1", "*.0.0.1", false},
        {"localhost", "localhost", true},
        {"localhost.example", "localhost", false},
        {"localhost", "localhost.example", false},
        // Names of the same length that differ in one letter, also under a wildcard.
        {"www.example.org", "www.example.com", false},
        {"www.example.org", "*.example.com", false},
        {"localhosu", "localhost", false},
        {"ZZ.EXAMPLE.COM", "zz.example.com", true},
        // Only letters lose their case: the signs next to 'A' and 'Z' keep theirs.
        {"@z.example.com", "`z.example.com", false},
        {"[z.example.com", "{z.example.com", false},
        {"", "", false},
    };
    // The function returns 0 for a match, as strcmp does.
    for (const Case& c : cases)
        EXPECT_EQ(lo32(f_003afb9c(gaddr(c.host), gaddr(c.pattern), 0, 0, gsp())) == 0, c.match)
            << c.host << " ~ " << c.pattern;
}

// Every case parses without error, so the verdict is the chain check's alone. Wrong dates have
// their own code, -29; the other refusals here share CHAIN_NOT_TRUSTED.
TEST_F(Certificates, ChainPolicy) {
    trust_ca();
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        s32 code;
    } cases[] = {
        {"signed by the CA", [&] { return certificate(leaf(), *server, ca->key); }, 0},
        {"the CA's name, another key", [&] { return certificate(leaf(), *server, *other); },
         net::CHAIN_NOT_TRUSTED},
        {"an MD5 signature",
         [&] {
             CertSpec s = leaf();
             s.algorithm = OID_MD5_RSA;
             return certificate(s, *server, ca->key);
         },
         net::CHAIN_NOT_TRUSTED},
        {"an MD2 signature",
         [&] {
             CertSpec s = leaf();
             s.algorithm = OID_MD2_RSA;
             return certificate(s, *server, ca->key);
         },
         net::CHAIN_NOT_TRUSTED},
        {"expired",
         [&] {
             CertSpec s = leaf();
             s.notAfter = "200201000000Z";
             return certificate(s, *server, ca->key);
         },
         -29},
        {"not yet valid",
         [&] {
             CertSpec s = leaf();
             // Two-digit years below 50 belong to the 2000s, so this is 1 January 2048, and the
             // case needs a clock before that day.
             s.notBefore = "480101000000Z";
             return certificate(s, *server, ca->key);
         },
         -29},
        {"self-signed",
         [&] {
             // Its signature fits its own key and it claims to be an authority, yet neither counts
             // while it is not in the trusted list itself.
             CertSpec s = leaf();
             s.issuer = s.subject;
             s.authority = 1;
             return certificate(s, *server, *server);
         },
         net::CHAIN_NOT_TRUSTED},
    };
    for (const Case& c : cases) {
        auto p = parse(c.make());
        ASSERT_EQ(p->code, 0) << c.what;
        // A fresh, zeroed connection for each case, so that issuerRecorded can only come from this
        // check.
        net::HttpConnection conn{};
        EXPECT_EQ(chain(p->rec, &conn), c.code) << c.what;
        if (c.code != 0) EXPECT_TRUE(conn.issuerRecorded) << c.what;
    }
}

// The leaf is signed by an intermediate that the trusted CA signed. The two rounds differ only in
// whether the intermediate's certificate calls it an authority.
TEST_F(Certificates, IntermediatesMustBeAuthorities) {
    trust_ca();
    const std::vector<Attribute> mid_name = {{OID_C, "XX"}, {OID_CN, "Test Intermediate"}};
    for (int authority : {1, 0}) {
        // The first round leaves its intermediate trusted under the same name and key; without
        // emptying the list, the second round would find it and pass.
        net::trusted_clear(gsp());
        trust_ca();
        CertSpec m;
        m.issuer = ca->name;
        m.subject = mid_name;
        m.authority = authority;
        auto mid = parse(certificate(m, *other, ca->key));
        ASSERT_EQ(mid->code, 0);
        // Added with true, the intermediate is only a candidate: its certificate stays attached to
        // the entry until a chain check verifies it. A result of 0 means it was not added.
        const u32 entry = net::trusted_add(mid->rec, true, gsp());
        ASSERT_NE(entry, 0u);
        CertSpec s = leaf();
        s.issuer = mid_name;
        // Signed with the key that the intermediate's certificate carries, so the signature is
        // good in both rounds.
        auto p = parse(certificate(s, *server, *other));
        ASSERT_EQ(p->code, 0);
        net::HttpConnection conn{};
        EXPECT_EQ(chain(p->rec, &conn), authority ? 0 : net::CHAIN_NOT_TRUSTED) << authority;
        // A verified intermediate is trusted from then on (its certificate is let go).
        EXPECT_EQ(ref<net::TrustedCertificate>(entry).attached == 0, authority == 1);
        // The recorded name is the issuer of the intermediate, not that of the leaf: the check had
        // already gone one step up when it stopped.
        if (!authority) EXPECT_STREQ(conn.unverifiedIssuer.commonName, "Test Root");
    }
}

}  // namespace
