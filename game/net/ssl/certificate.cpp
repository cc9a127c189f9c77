// Parsing the server's certificate into the fixed fields of a certificate record: serial,
// algorithms, issuer and subject names, validity texts, subject alternative DNS names, the basic
// constraints' authority flag, the RSA key, the signature and the digest of the signed part.
// Every length is bounded by its enclosing element; a value that cannot be kept whole where a
// name is matched (a common name or DNS name with a NUL byte, one too long for its field) is not
// kept at all, so it never matches.
#include <cstring>

#include "game/net/ssl/ssl_types.h"
#include "protos.h"

namespace {

using namespace net;

constexpr char kAttributeSeparator[] = ", ";
constexpr char kAltNameSeparator[] = ",";
// Bounds the recursion of both scans on hostile nesting; a SEQUENCE or SET found at depth 16 is
// stepped over, not entered.
constexpr u32 MAX_DEPTH = 16;

constexpr u8 TAG_BOOLEAN = 0x01, TAG_INTEGER = 0x02, TAG_BIT_STRING = 0x03, TAG_OCTET_STRING = 0x04,
             TAG_OID = 0x06, TAG_UTF8 = 0x0C, TAG_PRINTABLE = 0x13, TAG_T61 = 0x14, TAG_UTC_TIME = 0x17,
             TAG_GENERALIZED_TIME = 0x18, TAG_SEQUENCE = 0x30, TAG_SET = 0x31, TAG_EXTENSIONS = 0xA3,
             TAG_DNS_NAME = 0x82;

// The tag is the raw identifier byte, class and constructed bits included, so the context tag [3]
// compares directly as 0xA3.
struct Element {
    u32 tag = 0, length = 0, content = 0;  // content 0: no element
    // One past the content, which is also where the next sibling starts. It means nothing for a
    // failed read, so callers test `content` first.
    u32 end() const { return content + length; }
};

// Yields content 0 when `pos` has reached `end` or the element would run past it, so a failed read
// also ends the loops over siblings. Bytes 30 82 01 0A give tag 0x30, length 266 and content at
// pos + 4, provided 266 bytes remain.
Element read(u32 pos, u32 end, u32 sp) {
    Element e;
    e.content = lo32(f_003aeb44(pos, end, gaddr(&e.tag), gaddr(&e.length), sp));
    return e;
}

// Gives 0 for an identifier outside the algorithm table; the scans then match no branch and drop
// the value that follows.
u32 lookup(const Element& oid, u32 sp) { return lo32(f_003aefd8(oid.content, oid.length, 0, 0, sp)); }

bool has_nul(u32 content, u32 length) { return std::memchr(ptr<void>(content), 0, length) != nullptr; }

// A DNS name is kept only whole and printable (no separator, no NUL, no blank).
bool usable_dns_name(u32 content, u32 length) {
    if (length == 0) return false;
    for (u32 i = 0; i < length; i++) {
        const u8 c = ref<u8>(content + i);
        // altNames joins its names with commas, so a name such as "a,b" would read back as two
        // entries.
        if (c <= 0x20 || c >= 0x7F || c == ',') return false;
    }
    return true;
}

// An id of 0 or one that is no name attribute stores nothing. A repeated attribute 1 to 4 or
// common name replaces the earlier one, while attribute 5 accumulates.
void store_name_value(DistinguishedName& n, u32 id, const Element& v, u32 sp) {
    char* fields[5] = {n.attribute1, n.attribute2, n.attribute3, n.attribute4, nullptr};
    if (id >= 1 && id <= 4) {
        // A longer value is cut to 31 bytes and a NUL.
        f_003aebf8(v.content, v.length, gaddr(fields[id - 1]), 32, sp);
    } else if (id == ALG_ATTRIBUTE_5) {
        // Values "Sales" and "Web" become "Sales, Web"; what exceeds the room left is cut.
        if (n.attribute5[0])
            f_003aec30(gaddr(kAttributeSeparator), 2, gaddr(n.attribute5), sizeof n.attribute5, sp);
        f_003aec30(v.content, v.length, gaddr(n.attribute5), sizeof n.attribute5, sp);
    } else if (id == ALG_COMMON_NAME) {
        // Comparisons stop at the first NUL, so a value with one inside would pass for its shorter
        // prefix. The test is >= because the field also holds the terminator. Refusing a value
        // clears an earlier common name too.
        if (has_nul(v.content, v.length) || v.length >= sizeof n.commonName)
            n.commonName[0] = 0;
        else
            f_003aebf8(v.content, v.length, gaddr(n.commonName), sizeof n.commonName, sp);
    }
}

// The attribute values of a name, entering every SEQUENCE and SET.
void scan_name(DistinguishedName& n, u32 pos, u32 end, u32& id, u32 depth, u32 sp) {
    // `id` is passed by reference because an attribute's OID and its value are separate siblings:
    // the OID sets it, the next string uses it.
    while (pos < end) {
        const Element e = read(pos, end, sp);
        // Ends only this level; the caller goes on after the enclosing element.
        if (!e.content) return;
        if ((e.tag == TAG_SEQUENCE || e.tag == TAG_SET) && depth < MAX_DEPTH) {
            scan_name(n, e.content, e.end(), id, depth + 1, sp);
        } else if (e.tag == TAG_OID) {
            id = lookup(e, sp);
        } else if (e.tag == TAG_PRINTABLE || e.tag == TAG_UTF8 || e.tag == TAG_T61) {
            store_name_value(n, id, e, sp);
            // A further string without an OID of its own must not be stored under the previous
            // attribute.
            id = 0;
        }
        pos = e.end();
    }
}

// The extensions: subject alternative DNS names and the basic constraints' authority flag.
void scan_extensions(CertificateRecord& c, u32 pos, u32 end, u32& id, bool in_value, u32 depth, u32 sp) {
    // An extension is a SEQUENCE of an OID, an optional critical BOOLEAN and an OCTET STRING whose
    // content is DER again. `in_value` turns true on entering that string and stays true for
    // everything below it.
    while (pos < end) {
        const Element e = read(pos, end, sp);
        if (!e.content) return;
        if ((e.tag == TAG_SEQUENCE || e.tag == TAG_SET) && depth < MAX_DEPTH) {
            scan_extensions(c, e.content, e.end(), id, in_value, depth + 1, sp);
        } else if (e.tag == TAG_OID) {
            id = lookup(e, sp);
            // Set as soon as the extension is seen, so it can be 1 while altNames is empty because
            // no name was usable.
            if (id == ALG_ALT_NAME) c.altNamesPresent = 1;
        } else if (e.tag == TAG_OCTET_STRING && (id == ALG_ALT_NAME || id == ALG_BASIC_CONSTRAINTS) &&
                   depth < MAX_DEPTH) {
            scan_extensions(c, e.content, e.end(), id, true, depth + 1, sp);
        } else if (e.tag == TAG_DNS_NAME && id == ALG_ALT_NAME && in_value) {
            const u32 have = u32(strnlen(c.altNames, sizeof c.altNames));
            const u32 need = (have ? 1 : 0) + e.length;
            // A name that does not fit is left out whole, since a cut one could match another
            // host; a later, shorter name may still fit. With 11 bytes held, a 9-byte name needs
            // 10 with its comma, and 21 must stay below the field size to leave the NUL.
            if (usable_dns_name(e.content, e.length) && have + need < sizeof c.altNames) {
                if (have) f_003aec30(gaddr(kAltNameSeparator), 1, gaddr(c.altNames), sizeof c.altNames, sp);
                f_003aec30(e.content, e.length, gaddr(c.altNames), sizeof c.altNames, sp);
            }
        } else if (e.tag == TAG_BOOLEAN && id == ALG_BASIC_CONSTRAINTS && in_value && e.length == 1) {
            c.isAuthority = ref<u8>(e.content) != 0;
        }
        pos = e.end();
    }
}

// An INTEGER's bytes without a leading zero byte.
void integer_bytes(const Element& e, u32& start, u32& length) {
    start = e.content;
    length = e.length;
    // DER puts a zero byte before a positive number whose top bit is set: a 2048-bit modulus
    // arrives as 257 bytes and leaves here as 256.
    if (length && ref<u8>(start) == 0) {
        start++;
        length--;
    }
}

}  // namespace

// CertificateParse (record, DER bytes, length): 0 on success, a negative code on failure (the
// record keeps what was stored before it).
GUEST_FN(f_003b0234) {
    CertificateRecord& c = ref<CertificateRecord>(r0);
    // Cleared before the arguments are checked, so even a refused call leaves no values of an
    // earlier certificate.
    std::memset(&c, 0, sizeof c);
    if (!r1 || r2 == 0) return ret(u32(-1));
    const u32 end = r1 + r2;
    const Element cert = read(r1, end, sp);
    // The certificate is its outer element exactly: bytes after it make it malformed.
    if (!cert.content || cert.tag != TAG_SEQUENCE || cert.end() != end) return ret(u32(-1));
    const Element tbs = read(cert.content, cert.end(), sp);
    if (!tbs.content || tbs.tag != TAG_SEQUENCE) return ret(u32(-2));
    u32 pos = tbs.content;
    const u32 tbs_end = tbs.end();

    // The version is optional; when the first element is already an INTEGER, it is the serial.
    if (pos < tbs_end && ref<u8>(pos) != TAG_INTEGER) {
        const Element version = read(pos, tbs_end, sp);
        if (!version.content) return ret(u32(-3));
        pos = version.end();
    }
    const Element serial = read(pos, tbs_end, sp);
    if (!serial.content || serial.length > SERIAL_MAX) return ret(u32(-4));
    c.serialLength = serial.length;
    std::memcpy(c.serial, ptr<void>(serial.content), serial.length);
    pos = serial.end();

    const Element alg = read(pos, tbs_end, sp);
    if (!alg.content || alg.tag != TAG_SEQUENCE) return ret(u32(-5));
    const Element alg_oid = read(alg.content, alg.end(), sp);
    if (!alg_oid.content || alg_oid.tag != TAG_OID) return ret(u32(-6));
    c.signatureAlgorithm = lookup(alg_oid, sp);
    if (!c.signatureAlgorithm) return ret(u32(-7));
    pos = alg.end();

    const Element issuer = read(pos, tbs_end, sp);
    if (!issuer.content || issuer.tag != TAG_SEQUENCE) return ret(u32(-8));
    u32 id = 0;
    scan_name(c.issuer, issuer.content, issuer.end(), id, 0, sp);
    pos = issuer.end();

    const Element validity = read(pos, tbs_end, sp);
    if (!validity.content || validity.tag != TAG_SEQUENCE) return ret(u32(-9));
    const Element before = read(validity.content, validity.end(), sp);
    // Only the tag is checked here; the text's form is judged when the chain check converts it to
    // seconds.
    if (!before.content || (before.tag != TAG_UTC_TIME && before.tag != TAG_GENERALIZED_TIME))
        return ret(u32(-10));
    f_003aebf8(before.content, before.length, gaddr(c.notBefore), sizeof c.notBefore, sp);
    const Element after = read(before.end(), validity.end(), sp);
    if (!after.content || (after.tag != TAG_UTC_TIME && after.tag != TAG_GENERALIZED_TIME))
        return ret(u32(-11));
    f_003aebf8(after.content, after.length, gaddr(c.notAfter), sizeof c.notAfter, sp);
    pos = validity.end();

    const Element subject = read(pos, tbs_end, sp);
    if (!subject.content || subject.tag != TAG_SEQUENCE) return ret(u32(-12));
    id = 0;
    scan_name(c.subject, subject.content, subject.end(), id, 0, sp);
    pos = subject.end();

    const Element spki = read(pos, tbs_end, sp);
    if (!spki.content || spki.tag != TAG_SEQUENCE) return ret(u32(-13));
    const Element key_alg = read(spki.content, spki.end(), sp);
    if (!key_alg.content || key_alg.tag != TAG_SEQUENCE) return ret(u32(-14));
    const Element key_oid = read(key_alg.content, key_alg.end(), sp);
    if (!key_oid.content || key_oid.tag != TAG_OID) return ret(u32(-15));
    c.publicKeyAlgorithm = lookup(key_oid, sp);
    const Element key_bits = read(key_alg.end(), spki.end(), sp);
    // The first byte of a BIT STRING counts its unused bits, so at least one byte must exist
    // before the key is read from content + 1.
    if (!key_bits.content || key_bits.tag != TAG_BIT_STRING || key_bits.length < 1) return ret(u32(-16));
    pos = spki.end();

    if (pos < tbs_end) {
        const Element next = read(pos, tbs_end, sp);
        // Optional unique identifiers may come first; the extensions are the element tagged [3].
        for (Element e = next; e.content; e = read(e.end(), tbs_end, sp)) {
            if (e.tag == TAG_EXTENSIONS) {
                id = 0;
                scan_extensions(c, e.content, e.end(), id, false, 0, sp);
                break;
            }
        }
    }

    // Continues from the end of the signed part, whatever the extension loop left unread.
    const Element outer_alg = read(tbs.end(), cert.end(), sp);
    if (!outer_alg.content || outer_alg.tag != TAG_SEQUENCE) return ret(u32(-18));
    const Element outer_oid = read(outer_alg.content, outer_alg.end(), sp);
    if (!outer_oid.content || outer_oid.tag != TAG_OID) return ret(u32(-19));
    c.signatureAlgorithm = lookup(outer_oid, sp);
    const Element sig = read(outer_alg.end(), cert.end(), sp);
    if (!sig.content || sig.tag != TAG_BIT_STRING || sig.length < 1) return ret(u32(-20));
    // The extra one is the unused-bits byte, dropped below: 257 bytes of content give a 256-byte
    // signature.
    if (sig.length > SIGNATURE_MAX + 1) return ret(u32(-21));
    c.signatureLength = sig.length - 1;
    std::memcpy(c.signature, ptr<void>(sig.content + 1), c.signatureLength);

    // For another key algorithm the parse still succeeds, with modulus and exponent lengths left
    // 0.
    if (c.publicKeyAlgorithm == ALG_RSA) {
        const u32 kb = key_bits.content + 1, kb_end = key_bits.end();
        const Element seq = read(kb, kb_end, sp);
        if (!seq.content || seq.tag != TAG_SEQUENCE) return ret(u32(-22));
        const Element mod = read(seq.content, seq.end(), sp);
        if (!mod.content || mod.tag != TAG_INTEGER || mod.length <= 3) return ret(u32(-23));
        u32 start = 0, length = 0;
        integer_bytes(mod, start, length);
        // Checked after the leading zero is removed and before the copy, so a full-size modulus
        // with its zero byte is still accepted.
        if (length > MODULUS_MAX) return ret(u32(-24));
        c.modulusLength = length;
        std::memcpy(c.modulus, ptr<void>(start), length);
        const Element exp = read(mod.end(), seq.end(), sp);
        if (!exp.content || exp.tag != TAG_INTEGER || exp.length < 1) return ret(u32(-25));
        integer_bytes(exp, start, length);
        if (length > EXPONENT_MAX) return ret(u32(-26));
        c.exponentLength = length;
        std::memcpy(c.exponent, ptr<void>(start), length);
    }

    // The signature covers the signed part with its own tag and length bytes, so the digest starts
    // at cert.content, not tbs.content. A 4-byte header and 600 bytes of content make 604.
    const u32 tbs_start = cert.content, tbs_size = tbs.end() - cert.content;
    using Step = uint64_t (*)(u32, u32, u32, u32, u32);
    struct DigestSteps {
        u32 algorithm;
        Step init, update, final;
        u32 size;
    };
    static constexpr DigestSteps kDigests[] = {
        {ALG_MD2_RSA, f_003ba760, f_003ba600, f_003ba6fc, MD2_SIZE},
        {ALG_MD5_RSA, f_003bb1e4, f_003bb484, f_003bb228, MD5_SIZE},
        {ALG_SHA1_RSA, f_003bbf0c, f_003bc1cc, f_003bbf60, SHA1_SIZE},
    };
    // An algorithm without a row leaves digestLength 0, which the signature check refuses. MD2 and
    // MD5 digests are made here, but that check accepts SHA-1 only.
    for (const DigestSteps& d : kDigests) {
        if (c.signatureAlgorithm != d.algorithm) continue;
        union {
            Md2Context md2;
            Md5Context md5;
            Sha1Context sha1;
        } m;
        d.init(gaddr(&m), 0, 0, 0, sp);
        d.update(gaddr(&m), tbs_start, tbs_size, 0, sp);
        d.final(gaddr(&m), gaddr(c.digest), d.size, 0, sp);
        c.digestLength = d.size;
        std::memset(&m, 0, sizeof m);
    }
    // Success means the structure was read; signature, dates and issuer are still to be verified
    // by the chain check.
    return 0;
}
