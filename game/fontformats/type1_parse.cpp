// The Type 1 font program parser: finds the encrypted section, decrypts it in place (hexadecimal
// or binary form, every charstring and subroutine decrypted a second time on the way), then reads
// the encoding, the glyph entries with their codes, the subroutines and the Private and FontInfo
// values by plain text search. Charstrings stay in the text and are referenced by address.
//
// The program is outside input: every scan is bounded by the text, glyph and subroutine entries
// are kept inside their arrays (a Subrs index outside the count, or an entry without its RD token,
// is ignored), and counts read as negative are taken as 0.
#include <cstring>

#include "game/fontformats/type1_types.h"

namespace {

// Both layers use the same cipher step with C1 and C2; they differ in the starting key alone. The
// key state is 16 bits wide, so every step is cut back to u16.
constexpr u16 EEXEC_KEY = 55665, CHARSTRING_KEY = 4330, C1 = 52845, C2 = 22719;
constexpr int NAME_LIMIT = 63;

Type1Font& tf(u32 f) { return ref<Type1Font>(f); }
u8 at(u32 p) { return ref<u8>(p); }
bool is_digit(u8 c) { return c >= '0' && c <= '9'; }
bool is_hex(u8 c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The first place in [from, to) where the n bytes of key start, or 0.
u32 find(u32 from, u32 to, const char* key, u32 n) {
    // Addresses are unsigned, so the order of the ends is tested before the subtraction, which
    // would otherwise wrap to a huge length.
    if (to < from || to - from < n) return 0;
    for (u32 p = from; p + n <= to; p++)
        if (at(p) == u8(key[0]) && std::memcmp(ptr<void>(p), key, n) == 0) return p;
    return 0;
}
u32 find(u32 from, u32 to, const char* key) { return find(from, to, key, u32(std::strlen(key))); }

// A decimal number: skip to the first '-' or digit, an optional '-', digits in 16 bits.
s32 decimal(u32 p, u32 end, u32* after = nullptr) {
    while (p < end && at(p) != '-' && !is_digit(at(p))) p++;
    const bool negative = p < end && at(p) == '-';
    if (negative) p++;
    // The digits accumulate modulo 65536 and are then read as signed, so "40000" yields 40000 -
    // 65536 = -25536. Callers that use the result as a count have to deal with negative values. No
    // digits at all gives 0.
    u16 v = 0;
    while (p < end && is_digit(at(p))) v = u16(v * 10 + (at(p++) - '0'));
    // Points at the first character behind the digits, so a caller can pass it back in and read a
    // list of numbers one by one.
    if (after) *after = p;
    return negative ? -s32(s16(v)) : s32(s16(v));
}

// A decimal real as 16.16 with a decimal power: the next number token copied and converted.
s32 real(u32 p, u32 end, s32 power, u32* after = nullptr) {
    auto number_char = [](u8 c) { return is_digit(c) || c == '-' || c == '.' || c == 'e' || c == 'E'; };
    while (p < end && !is_digit(at(p)) && at(p) != '-' && at(p) != '.') p++;
    char token[40] = {};
    int n = 0;
    while (p < end && number_char(at(p))) {
        // Characters beyond the 39th are dropped, which leaves the last byte of the token as its
        // terminating zero. The position still moves on, so `after` ends up behind the whole
        // number even then.
        if (n < 39) token[n++] = char(at(p));
        p++;
    }
    if (after) *after = p;
    return s32(f_00405afc(gaddr(token), u32(power), 0, 0, 0));
}

// The count ending just before position p (blanks, then digits, read backwards).
s32 count_before(u32 p, u32 start) {
    // For "/A 123 RD " with p at the blank before RD, or at the R itself, q stops behind the 3 and
    // d at the 1, giving 123. Without digits d equals q and the result is 0; above 32767 it turns
    // negative, which callers treat as an empty charstring.
    u32 q = p;
    while (q > start && at(q - 1) == ' ') q--;
    u32 d = q;
    while (d > start && is_digit(at(d - 1))) d--;
    u16 v = 0;
    for (u32 k = d; k < q; k++) v = u16(v * 10 + (at(k) - '0'));
    return s16(v);
}

// The two usual spellings of the operator that introduces binary charstring data. Two bytes are
// read, so the caller must make sure that p + 1 still lies in the text.
bool rd_token(u32 p) { return (at(p) == 'R' && at(p + 1) == 'D') || (at(p) == '-' && at(p + 1) == '|'); }

// Undoes the eexec layer byte by byte and, within charstrings, the inner layer as well. Output
// goes over the input: each plain byte uses up one binary byte or two hexadecimal digits, so `out`
// can't overtake the reading position.
struct Decryptor {
    u32 out;    // next output position
    u32 start;  // start of the section
    u16 r = EEXEC_KEY;
    u16 cr = 0;      // charstring key state
    s32 inside = 0;  // charstring bytes still to decrypt a second time
    u8 last[3] = {0, 0, 0};
    void emit(u8 cipher) {
        u8 plain = u8(cipher ^ (r >> 8));
        // The next key depends on the cipher byte, not the plain one. It has to advance for every
        // byte, including those inside a charstring, or the rest of the section would decrypt to
        // noise.
        r = u16((cipher + r) * C1 + C2);
        // What the outer layer yields here is still cipher text of the inner one. The early return
        // also keeps charstring bytes out of `last`, so binary data that happens to look like " RD
        // " can't start another charstring.
        if (inside > 0) {
            const u8 c = plain;
            plain = u8(c ^ (cr >> 8));
            cr = u16((c + cr) * C1 + C2);
            inside--;
            ref<u8>(out++) = plain;
            return;
        }
        ref<u8>(out) = plain;
        // `last` holds the three bytes before this one, so the test matches a blank, RD or -|, and
        // a blank. For "45 RD " the count is read back from the output already written and the
        // next 45 bytes get the second pass.
        if (plain == ' ' && last[0] == ' ' &&
            ((last[1] == 'R' && last[2] == 'D') || (last[1] == '-' && last[2] == '|'))) {
            const s32 n = count_before(out - 3, start);
            inside = n > 0 ? n : 0;
            // Every charstring starts again from the same key. Its lenIV filler bytes are
            // decrypted along with the rest and stay in the text; the glyph loader steps over
            // them.
            cr = CHARSTRING_KEY;
        }
        last[0] = last[1], last[1] = last[2], last[2] = plain;
        out++;
    }
};

// Clearing bit 0x20 folds lower case to upper, so 'a' (0x61) becomes 'A' (0x41) and gives 10.
s32 hex_value(u8 c) { return c <= '9' ? c - '0' : (c & 0xDF) - 'A' + 10; }

// Decrypts the section at offset `enc` in place; returns the input characters consumed.
s32 decrypt(u32 text, s32 length, s32 enc) {
    const u32 s = text + u32(enc), end = text + u32(length);
    Decryptor d{s, s};
    // The form is decided by the first four characters: hexadecimal if all four are hex digits,
    // otherwise binary. A section shorter than four bytes is taken as binary.
    bool hex = end - s >= 4;
    for (u32 k = 0; hex && k < 4; k++) hex = is_hex(at(s + k));
    if (!hex) {
        for (u32 p = s; p < end; p++) d.emit(at(p));
        return s32(end - s);
    }
    u32 p = s;
    auto blank = [](u8 c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    while (true) {
        while (p < end && blank(at(p))) p++;
        if (p >= end) break;
        const u8 hi = at(p++);
        while (p < end && blank(at(p))) p++;
        // A lone digit at the end has no partner and produces no output.
        if (p >= end) break;
        const u8 lo = at(p++);
        d.emit(u8(hex_value(hi) * 16 + hex_value(lo)));
    }
    // The loop ends at the end of the text, so this is the whole section. The decrypted bytes fill
    // at most half of it, and old input digits remain behind them.
    return s32(p - s);
}

// The code table's Type 1 fields.
T1CodeTableTail& tail(u32 font) { return ref<T1CodeTableTail>(tf(font).codeTable + CODE_TABLE_TAIL); }

// Chosen by the first character behind "/Encoding ": a digit means an explicit array, 'I' the ISO
// encoding, and everything else, a missing key included, the standard one.
enum class Encoding { STANDARD, ISO, EXPLICIT };

struct Parse {
    u32 font;
    u32 text;
    u32 textEnd;
    Encoding encoding = Encoding::STANDARD;
    // Also the first code handed to glyphs that have none of their own, so such codes start just
    // above the encoding's range.
    s32 encodingSize = 256;
    u32 sp;
};

// The explicit Encoding entry naming [name, name + n): its code and ordinal, or false.
bool explicit_code(const Parse& p, u32 name, u32 n, u16& code, u16& key) {
    const u32 from = tf(p.font).encoding;
    // "readonly" closes the array. Without this bound the search would run on into the "dup "
    // entries of the subroutines.
    const u32 stop = find(from, p.textEnd, "readonly", 8);
    if (!stop) return false;
    u32 q = from;
    // The ordinal is the entry's place among the "dup " lines, not its code: with "dup 65 /A put"
    // as the first line, /A gets code 65 and ordinal 0. f_0040b0b0 counts in the same way to get
    // from the ordinal back to the name, so the two loops must stay in step.
    for (s32 ordinal = 0; ordinal < p.encodingSize; ordinal++) {
        const u32 d = find(q, stop, "dup ", 4);
        if (!d) return false;
        u32 after = 0;
        const s32 c = decimal(d + 4, stop, &after);
        u32 slash = after;
        while (slash < stop && at(slash) != '/') slash++;
        u32 e = slash + 1;
        while (e < stop && at(e) > ' ') e++;
        // The lengths are compared first, so that "A" does not match an entry for "AE".
        if (slash < stop && e - slash - 1 == n &&
            std::memcmp(ptr<void>(slash + 1), ptr<void>(name), n) == 0) {
            code = u16(c);
            key = u16(ordinal);
            return true;
        }
        q = e;
    }
    return false;
}

// The list is allocated when the first such glyph turns up, with room for one entry per glyph. The
// name is kept as an address in the text, so the text must outlive the list.
void add_unencoded(const Parse& p, u32 name, u16 code, s32 g) {
    Type1Font& f = tf(p.font);
    T1CodeTableTail& t = tail(p.font);
    if (!t.unencoded) {
        const u32 n = u32(f.glyphCount > 0 ? f.glyphCount : 1);
        const u32 list = scaler::tracked_alloc(f.memory, 8 * n, p.sp);
        tail(p.font).unencoded = list;
    }
    T1CodeTableTail& u = tail(p.font);
    if (u.unencodedCount >= tf(p.font).glyphCount) return;
    ref<T1Unencoded>(u.unencoded + 8 * u32(u.unencodedCount)) = {name, code, u16(g)};
    u.unencodedCount++;
}

// Gives glyph g its code and records it either in the code table or in the unencoded list. In the
// table, the key is the entry's ordinal for an explicit encoding and the index in GLYPH_NAMES
// otherwise.
void assign_codes(const Parse& p, u32 name, u32 n, s32 g) {
    u16* codes = ptr<u16>(tf(p.font).codes);
    u16* std_codes = ptr<u16>(tf(p.font).stdCodes);
    u16 code = type1::NOT_ENCODED, key = type1::NO_KEY;
    const int index = type1::find_name(ptr<u8>(name), n);
    if (p.encoding == Encoding::EXPLICIT) {
        std_codes[g] = index >= 0 ? type1::GLYPH_NAMES[index].standardCode : type1::NOT_ENCODED;
        // The result isn't tested: when no entry names the glyph, code and key keep their "none"
        // values and the glyph is treated as unencoded below.
        explicit_code(p, name, n, code, key);
    } else if (index >= 0) {
        const type1::GlyphName& e = type1::GLYPH_NAMES[index];
        std_codes[g] = e.standardCode;
        code = p.encoding == Encoding::ISO ? e.isoCode : e.standardCode;
        key = u16(index);
    } else {
        std_codes[g] = type1::NOT_ENCODED;
    }
    codes[g] = code;
    if (code == type1::NOT_ENCODED || code == type1::NOT_ENCODED_ALT) {
        // Codes are handed out in glyph order. With an encoding size of 256, the first two
        // unencoded glyphs get 256 and 257.
        const u16 next = u16(tail(p.font).nextCode);
        tail(p.font).nextCode++;
        codes[g] = next;
        if (p.encoding != Encoding::EXPLICIT) std_codes[g] = next;
        add_unencoded(p, name, next, g);
        return;
    }
    // Outside an explicit encoding both arrays agree, so under ISO the standard code stored above
    // is replaced by the ISO one.
    if (p.encoding != Encoding::EXPLICIT) std_codes[g] = codes[g];
    f_003f1cac(tf(p.font).codeTable, key, codes[g], name, p.sp);
}

// Walks entries of the form "/A 45 RD " followed by 45 bytes. It remembers the latest name seen
// and closes an entry at the blank behind RD. If the text ends early, the remaining glyphs keep
// the null charstring and 0xFFFF codes they were initialised with.
void read_glyphs(const Parse& p) {
    Type1Font& f = tf(p.font);
    const u32 end = p.text + u32(f.textLength);
    u32 pos = p.text + u32(f.dictEnd);
    u32 name = 0;
    for (s32 g = 0; g < tf(p.font).glyphCount && pos < end;) {
        const u8 c = at(pos);
        if (c == '/') {
            name = pos + 1;
        } else if (c == ' ' && pos >= p.text + 3 && at(pos - 3) == ' ' && rd_token(pos - 2)) {
            const s32 n = count_before(pos - 3, p.text);
            u32 length = 0;
            if (name) {
                while (name + length < pos && length < NAME_LIMIT && at(name + length) > ' ') length++;
                // Ends the name in place by overwriting the character behind it, normally the
                // blank before the count. The count's digits stay intact, which matters because
                // type1::charstring_length reads them again later.
                ref<u8>(name + length) = 0;
            } else {
                name = pos;  // an entry without a name: the empty name at the blank
                ref<u8>(name) = 0;
            }
            ref<u32>(tf(p.font).charstrings + 4 * u32(g)) = pos + 1;
            assign_codes(p, name, length, g);
            name = 0;
            g++;
            // Jumps over the blank and the charstring itself, so that a '/' or RD among its binary
            // bytes isn't taken for an entry. With a count of 45, pos moves on by 46.
            pos += 1 + u32(n > 0 ? n : 0);
            continue;
        }
        pos++;
    }
}

void read_subrs(const Parse& p) {
    Type1Font& f = tf(p.font);
    const u32 end = p.text + u32(f.textLength);
    const u32 key = find(p.text, end, "/Subrs ", 7);
    if (!key) return;
    u32 pos = 0;
    const s32 count = decimal(key + 7, end, &pos);
    if (count <= 0) return;
    f.subrCount = s16(count);
    const u32 list = scaler::tracked_alloc(f.memory, 4 * u32(count), p.sp);
    // Zero marks a subroutine that the program doesn't define; the loop below may leave gaps or
    // stop early.
    std::memset(ptr<void>(list), 0, 4 * u32(count));
    tf(p.font).subrs = list;
    for (s32 k = 0; k < count; k++) {
        const u32 d = find(pos, end, "dup ", 4);
        if (!d) return;
        u32 after = 0;
        const s32 index = decimal(d + 4, end, &after);
        u32 token = 0;
        // The token must start within 16 characters of the index. If it doesn't, the array is
        // taken to end here and the later slots stay zero.
        for (u32 q = after; q < after + 16 && q + 3 <= end && !token; q++)
            if (rd_token(q) && at(q + 2) == ' ') token = q;
        if (!token) return;
        const s32 n = count_before(token, p.text);
        const u32 data = token + 3;
        // An index outside the array is not stored, but its body is still skipped below, so the
        // search for the next "dup " doesn't start inside binary data.
        if (index >= 0 && index < count) ref<u32>(list + 4 * u32(index)) = data;
        pos = data + u32(n > 0 ? n : 0);
    }
}

// An integer value behind a key sought before the CharStrings key; `fallback` when absent.
s32 value(const Parse& p, const char* key, s32 fallback) {
    // dictEnd lies just behind the CharStrings key, so the search can't match bytes in the glyph
    // data. The blank that ends most keys stops them from matching a longer key with the same
    // beginning.
    const u32 dict = p.text + u32(tf(p.font).dictEnd);
    const u32 k = find(p.text, dict, key);
    return k ? decimal(k + u32(std::strlen(key)), p.textEnd) : fallback;
}
// As `value`, but the result is 16.16, so the fallback must be given in 16.16 too.
s32 real_value(const Parse& p, const char* key, s32 fallback) {
    const u32 dict = p.text + u32(tf(p.font).dictEnd);
    const u32 k = find(p.text, dict, key);
    return k ? real(k + u32(std::strlen(key)), p.textEnd, 0) : fallback;
}

// The opening bracket behind a key: directly behind it or within `window` characters.
u32 bracket(u32 from, u32 end, u32 window, const char* open) {
    for (u32 q = from; q < end && q <= from + window; q++)
        if (std::strchr(open, char(at(q)))) return q;
    return 0;
}

// Runs the glyph through the normal loader and scans its real points. The four phantom points sit
// at index pointCount and above, so they don't affect the result.
s32 extreme_y(u32 font, s32 g, bool largest, u32 sp) {
    s16 w = 0, h = 0;
    const u32 e = lo32(f_0040b2cc(font, u32(g), gaddr(&w), gaddr(&h), sp));
    const GlyphElement& el = ref<GlyphElement>(e);
    s32 v = ref<s16>(el.unitY);
    for (s32 k = 1; k < el.pointCount; k++) {
        const s32 y = ref<s16>(el.unitY + 2 * u32(k));
        if (largest ? y > v : y < v) v = y;
    }
    f_003fc5ec(e, 0, 0, 0, sp);
    return v;
}

// The glyph with this code: in the code array, then in the unencoded list; -1 when none.
s32 glyph_with_code(u32 font, u16 code) {
    const Type1Font& f = tf(font);
    for (s32 g = 0; g < f.glyphCount; g++)
        if (ptr<u16>(f.codes)[g] == code) return g;
    const T1CodeTableTail& t = tail(font);
    for (s32 k = 0; t.unencoded && k < t.unencodedCount; k++)
        if (ref<T1Unencoded>(t.unencoded + 8 * u32(k)).code == code)
            return ref<T1Unencoded>(t.unencoded + 8 * u32(k)).glyph;
    return -1;
}

// Fills in what the program left open, from the best source to the crudest: explicit values, the
// font box, the outlines of two sample glyphs, then fixed numbers. Ascender and descender are
// resolved separately, so they may come from different sources.
void vertical_metrics(const Parse& p) {
    constexpr s32 UNKNOWN = 0x7FFF;
    Type1Font& f = tf(p.font);
    if (f.ascender == UNKNOWN || f.descender == UNKNOWN) {
        const u32 dict = p.text + u32(f.dictEnd);
        if (const u32 k = find(p.text, dict, "/FontBBox", 9)) {
            if (const u32 b = bracket(k + 9, p.textEnd, 32, "{[")) {
                u32 q = b + 1;
                s32 box[4];
                // The box lists left, bottom, right, top. "{-168 -218 1000 898}" therefore gives
                // descender -218 and ascender 898.
                for (s32& v : box) v = decimal(q, p.textEnd, &q);
                if (f.ascender == UNKNOWN) f.ascender = box[3];
                if (f.descender == UNKNOWN) f.descender = box[1];
            }
        }
    }
    if (tf(p.font).ascender == UNKNOWN) {
        // 102 and, below, 103 are the ASCII codes of 'f' and 'g', one reaching high and the other
        // below the baseline. Glyph 0 is ignored just like a missing glyph.
        const s32 g = glyph_with_code(p.font, 102);
        if (g > 0) tf(p.font).ascender = extreme_y(p.font, g, true, p.sp);
    }
    if (tf(p.font).descender == UNKNOWN) {
        const s32 g = glyph_with_code(p.font, 103);
        if (g > 0) tf(p.font).descender = extreme_y(p.font, g, false, p.sp);
    }
    Type1Font& h = tf(p.font);
    if (h.ascender == UNKNOWN) h.ascender = 750;
    if (h.descender == UNKNOWN) h.descender = -250;
    h.word484 = 32;
    h.unitsPerEmCopy = h.unitsPerEm;
    // The descender is negative, so this is the em less the full height: 1000 - 250 - 750 = 0 with
    // the defaults. Fonts taller than their em get 0 instead of a negative gap.
    const s32 gap = h.unitsPerEm + h.descender - h.ascender;
    h.lineGap = gap < 0 ? 0 : gap;
}

}  // namespace

namespace type1 {

// A linear search that returns the first match. The length is passed in, so the name need not end
// in a zero byte.
int find_name(const u8* name, u32 length) {
    for (int k = 0; k < GLYPH_NAME_COUNT; k++) {
        const char* n = GLYPH_NAMES[k].name;
        if (std::strlen(n) == length && std::memcmp(n, name, length) == 0) return k;
    }
    return -1;
}

s32 charstring_length(const Type1Font& f, u32 data) {
    // The length isn't stored anywhere; it is read back from the digits in front of the data. data
    // - 3 is the start of the RD token, so with "45 RD " before the data the result is 45.
    return data >= f.text + 3 ? count_before(data - 3, f.text) : 0;
}

}  // namespace type1

// Parse a Type 1 program: memory, stream, stream length. Null when the program has no eexec marker.
GUEST_FN(f_0040eab8) {
    const u32 memory = r0, stream = r1;
    const u32 font = scaler::tracked_alloc(memory, sizeof(Type1Font), sp);
    std::memset(ptr<void>(font), 0, sizeof(Type1Font));
    tf(font).memory = memory;
    const u32 text = lo32(f_003eb480(stream, 0, 0, 0, sp));
    // Equal addresses tell the release function that the text belongs to the stream and must not
    // be freed with the font.
    tf(font).mappedText = tf(font).text = text;
    tf(font).textLength = s32(r2);
    // A flag kept on the stream, not the font: decryption changes the stream's text in place, and
    // a second pass over decrypted text would ruin it.
    u8& decrypted = ref<u8>(stream + 568);
    if (!decrypted) {
        const u32 end = text + r2;
        const u32 marker = find(text, end, "ntfile eexec", 12);
        if (!marker) {
            scaler::tracked_free(memory, font, sp);
            return ret(0);
        }
        // Only line ends are skipped here, since any other byte may already be the first one of a
        // binary section.
        u32 s = marker + 12;
        while (s < end && (at(s) == '\n' || at(s) == '\r')) s++;
        const s32 enc = s32(s - text);
        tf(font).encryptedAt = enc;
        tf(font).textLength = enc + decrypt(text, s32(r2), enc);
        const ScalerStream& st = ref<ScalerStream>(stream);
        // Remembered only for a stream that has `data` and no `read`; for other streams each parse
        // decrypts again.
        if (st.data && !st.read) decrypted = 1;
    }
    Parse p{.font = font, .text = text, .textEnd = text + u32(tf(font).textLength), .sp = sp};
    {
        Type1Font& f = tf(font);
        f.dictEnd = f.textLength;
        f.encryptedAt = 0;
        f.lenIV = 4;
    }
    // Encoding.
    if (const u32 k = find(text, p.textEnd, "/Encoding ", 10)) {
        // Kept as an address in the text. f_0040b0b0 looks at the character there to tell an
        // explicit encoding from a named one.
        tf(font).encoding = k + 10;
        const u8 c = k + 10 < p.textEnd ? at(k + 10) : 0;
        if (is_digit(c)) {
            p.encoding = Encoding::EXPLICIT;
            p.encodingSize = decimal(k + 10, p.textEnd);
            if (p.encodingSize < 0) p.encodingSize = 0;
        } else if (c == 'I') {
            p.encoding = Encoding::ISO;
        }
    }
    // CharStrings.
    const u32 cs = find(text, p.textEnd, "/CharStrings ", 13);
    // Everything below uses cs as a valid address, so control must not come back from this call.
    if (!cs) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    // Serves two purposes from here on: the end of the range searched for dictionary keys, and the
    // place where read_glyphs starts.
    tf(font).dictEnd = s32(cs + 13 - text);
    const s32 count = decimal(cs + 13, p.textEnd);
    tf(font).glyphCount = s16(count > 0 ? count : 0);
    // At least one element, so a font without glyphs still gets real blocks instead of zero-sized
    // ones.
    const u32 n = u32(tf(font).glyphCount > 0 ? tf(font).glyphCount : 1);
    const u32 codes = scaler::tracked_alloc(memory, 2 * n, sp);
    std::memset(ptr<void>(codes), 0xFF, 2 * n);
    tf(font).codes = codes;
    const u32 std_codes = scaler::tracked_alloc(memory, 2 * n, sp);
    std::memset(ptr<void>(std_codes), 0xFF, 2 * n);
    tf(font).stdCodes = std_codes;
    const u32 strings = scaler::tracked_alloc(memory, 4 * n, sp);
    std::memset(ptr<void>(strings), 0, 4 * n);
    tf(font).charstrings = strings;
    // The table gets f_0040b0b0 as its name-match callback, with the font as context. It has to
    // exist, with the fields below set, before read_glyphs assigns codes.
    tf(font).codeTable = lo32(f_003f1d1c(memory, n, img(0x0040b0b0), font, sp));
    tail(font).nextCode = p.encodingSize;
    tail(font).unencoded = 0;
    tail(font).unencodedCount = 0;
    tf(font).firstChar = 0;
    tf(font).lastChar = 255;
    tf(font).fixedPitch = 0;
    read_glyphs(p);
    {
        T1CodeTableTail& t = tail(font);
        // The list had room for every glyph; it is resized to the entries used, and the returned
        // address replaces the old one.
        if (t.unencoded && t.unencodedCount > 0)
            tail(font).unencoded = lo32(f_003f16c0(memory, t.unencoded, 8 * u32(t.unencodedCount), 0, sp));
        // nextCode is one past the last code handed out. Three unencoded glyphs after 256 codes
        // leave it at 259, so lastChar becomes 258; with none it stays at 255.
        if (tail(font).nextCode - 1 > s32(tf(font).lastChar))
            tf(font).lastChar = u16(tail(font).nextCode - 1);
    }
    read_subrs(p);
    tf(font).lenIV = s16(value(p, "/lenIV ", 4));
    // Multiple Master weights.
    if (const u32 k = find(text, text + u32(tf(font).dictEnd), "/WeightVector", 13)) {
        if (const u32 b = bracket(k + 13, p.textEnd, 30, "[")) {
            u32 q = b + 1;
            s32 w = 0;
            while (w < 16 && q < p.textEnd) {
                while (q < p.textEnd && at(q) == ' ') q++;
                if (q >= p.textEnd || at(q) == ']') break;
                // Each call leaves q behind the number it read, so the loop always advances to the
                // next weight or the closing bracket.
                tf(font).weights[w++] = real(q, p.textEnd, 0, &q);
            }
            tf(font).weightCount = w;
        }
    }
    const u32 f_addr = font;
    // These keys have no trailing blank because the bracket may follow directly. The third
    // argument is the capacity of the destination array and must not exceed it.
    tf(font).blueCount =
        s32(f_0040ae48(f_addr, gaddr("/BlueValues"), 14, f_addr + offsetof(Type1Font, blueValues), sp));
    tf(font).stemSnapHCount =
        s32(f_0040ae48(f_addr, gaddr("/StemSnapH"), 12, f_addr + offsetof(Type1Font, stemSnapH), sp));
    tf(font).stemSnapVCount =
        s32(f_0040ae48(f_addr, gaddr("/StemSnapV"), 12, f_addr + offsetof(Type1Font, stemSnapV), sp));
    tf(font).blueFuzz = value(p, "/BlueFuzz ", 1);
    tf(font).blueScale = real_value(p, "/BlueScale ", 2869);
    tf(font).blueShift = value(p, "/BlueShift ", 7);
    tf(font).stdHW = value(p, "/StdHW ", 0);
    tf(font).stdVW = value(p, "/StdVW ", 0);
    tf(font).unitsPerEm = value(p, "/Em ", 1000);
    tf(font).ascender = value(p, "/Ascent ", 0x7FFF);
    {
        // The value counts downwards from the baseline, so it is negated to match the sign used by
        // the font box. The "unknown" mark is left as it is, or vertical_metrics would not
        // recognise it.
        const s32 d = value(p, "/Descent ", 0x7FFF);
        tf(font).descender = d == 0x7FFF ? d : -d;
    }
    tf(font).underlinePosition = value(p, "/UnderlinePosition ", 0);
    tf(font).underlineThickness = value(p, "/UnderlineThickness ", 0);
    tf(font).matrixA = tf(font).matrixD = 0x10000;
    tf(font).matrixB = tf(font).matrixC = 0;
    if (const u32 k = find(text, text + u32(tf(font).dictEnd), "/FontMatrix ", 12)) {
        if (const u32 b = bracket(k + 12, p.textEnd, 255, "[")) {
            u32 q = b + 1;
            // The power of 3 scales by 1000, so the usual 0.001 becomes 1.0, or 0x10000, the same
            // as the default set above.
            tf(font).matrixA = real(q, p.textEnd, 3, &q);
            tf(font).matrixB = real(q, p.textEnd, 3, &q);
            tf(font).matrixC = real(q, p.textEnd, 3, &q);
            tf(font).matrixD = real(q, p.textEnd, 3, &q);
        }
    }
    tf(font).italicAngle = real_value(p, "/ItalicAngle ", 0);
    if (const u32 k = find(text, text + u32(tf(font).dictEnd), "/isFixedPitch ", 14))
        tf(font).fixedPitch = k + 14 < p.textEnd && at(k + 14) == 't' ? 1 : 0;
    // Must come last: it may load glyphs, and the loader depends on the charstrings, lenIV and
    // unitsPerEm set above.
    vertical_metrics(p);
    return ret(font);
}

// A bracketed integer array: font, key, maximum count, destination. The count stored.
GUEST_FN(f_0040ae48) {
    const Type1Font& f = tf(r0);
    const u32 dict = f.text + u32(f.dictEnd);
    const u32 end = f.text + u32(f.textLength);
    const u32 key_length = u32(std::strlen(ptr<char>(r1)));
    const u32 k = find(f.text, dict, ptr<char>(r1), key_length);
    if (!k) return ret(0);
    const u32 b = bracket(k + key_length, end, 30, "[");
    if (!b) return ret(0);
    // Limits the scan to 512 bytes behind the bracket, so an array that is never closed can't draw
    // in numbers from far down the program.
    const u32 stop = b + 512 < end ? b + 512 : end;
    u32 q = b + 1;
    s32 stored = 0;
    while (stored < s32(r2) && q < stop) {
        while (q < stop && at(q) == ' ') q++;
        if (q >= stop || at(q) == ']') break;
        // Stray characters are stepped over here, one at a time, because `decimal` would skip
        // ahead by itself and could pass the closing bracket to reach a number behind it.
        if (at(q) != '-' && !is_digit(at(q))) {
            q++;
            continue;
        }
        ref<s32>(r3 + 4 * u32(stored++)) = decimal(q, stop, &q);
    }
    return ret(u32(stored));
}

// The name-match callback of the code table: font, name, key.
GUEST_FN(f_0040b0b0) {
    // Returns non-zero when the glyph name belongs to the key. The key's meaning follows
    // assign_codes: an ordinal in an explicit encoding, otherwise an index in GLYPH_NAMES.
    const Type1Font& f = tf(r0);
    const char* name = ptr<char>(r1);
    const u32 key = r2 & 0xFFFF;
    if (key == type1::NO_KEY) return ret(0);
    const u32 end = f.text + u32(f.textLength);
    if (f.encoding && f.encoding < end && is_digit(at(f.encoding))) {
        const s32 size = decimal(f.encoding, end);
        // Keys at or above the declared size can't be ordinals and fall through to the name list
        // below.
        if (s32(key) < size) {
            const u32 stop = find(f.encoding, end, "readonly", 8);
            if (!stop) return ret(0);
            u32 q = f.encoding;
            // The loop has no limit of its own; it ends at the wanted entry or when no "dup " is
            // left before "readonly".
            for (u32 k = 0;; k++) {
                const u32 d = find(q, stop, "dup ", 4);
                if (!d) return ret(0);
                u32 slash = d + 4;
                while (slash < stop && at(slash) != '/') slash++;
                u32 e = slash + 1;
                while (e < stop && at(e) > ' ') e++;
                if (k == key) {
                    const u32 n = e - slash - 1;
                    return ret(slash < stop && std::strlen(name) == n &&
                               std::memcmp(name, ptr<void>(slash + 1), n) == 0);
                }
                q = e;
            }
        }
    }
    if (key < u32(type1::GLYPH_NAME_COUNT)) return ret(std::strcmp(name, type1::GLYPH_NAMES[key].name) == 0);
    if (!ref<T1CodeTableTail>(f.codeTable + CODE_TABLE_TAIL).unencoded) return ret(0);
    u16 value = 0;
    // The looked-up value itself is not used; what counts is whether the call reports success.
    return ret(lo32(f_003f1ab0(f.codeTable, key, gaddr(&value), 0, sp)) != 0);
}
