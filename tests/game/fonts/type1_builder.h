// A small writer of Type 1 font programs for the Type 1 back-end tests and its fuzz harness: clear
// text, then the eexec-encrypted Private dictionary with Subrs and CharStrings (each charstring
// encrypted again with lenIV leading bytes), in binary or hexadecimal form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace t1b {

using Bytes = std::vector<uint8_t>;

// The key `r` is carried from byte to byte and depends on each byte put out, so the result can
// only be decrypted from its start. The `lead` filler bytes 0, 1, 2... go through the same cipher
// and a reader drops them after decrypting. With r = 4330 (0x10EA) the first filler byte 0 becomes
// 0x10 and r moves on to 48945.
inline Bytes encrypt(const Bytes& plain, uint16_t r, int lead) {
    Bytes out;
    auto put = [&](uint8_t p) {
        const uint8_t c = uint8_t(p ^ (r >> 8));
        // The key takes in the encrypted byte `c`, not `p`, because that is the byte a decoder has
        // at hand. The cast keeps the low 16 bits, so the wrap of the product is part of the
        // cipher.
        r = uint16_t((c + r) * 52845u + 22719u);
        out.push_back(c);
    };
    for (int k = 0; k < lead; k++) put(uint8_t(k));
    for (uint8_t p : plain) put(p);
    return out;
}

// A Type 1 charstring number.
inline Bytes num(int32_t v) {
    // The shortest form is chosen by range: one byte up to 107 either way, two bytes up to 1131,
    // else 255 and four bytes, high byte first. 600 gives (600 - 108) = 492 = 1 * 256 + 236, so
    // {248, 236}; -200 gives {251, 92}. INT32_MIN fails the range test of the negative form before
    // `-v` is worked out, so it is never negated.
    if (v >= -107 && v <= 107) return {uint8_t(v + 139)};
    if (v >= 108 && v <= 1131) return {uint8_t((v - 108) / 256 + 247), uint8_t((v - 108) % 256)};
    if (v <= -108 && v >= -1131) return {uint8_t((-v - 108) / 256 + 251), uint8_t((-v - 108) % 256)};
    const uint32_t u = uint32_t(v);
    return {255, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}
inline Bytes cs(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Font {
    std::string clear =
        "/FontName /CvHand def\n/Encoding StandardEncoding def\n/FontBBox {0 -200 1000 800} def\n";
    std::string privateText;  // further Private entries
    // A negative value leaves the charstrings unencrypted; 0 still encrypts them, without leading
    // bytes.
    int lenIV = 4;
    std::vector<Bytes> subrs;
    std::vector<int> subrNumbers;  // the dup index of each subroutine (default: 0, 1, ...)
    int charStringsCount = -1;     // the announced glyph count (default: the glyphs given)
    std::vector<std::pair<std::string, Bytes>> glyphs;
    bool hex = false;

    void append(Bytes& b, const std::string& s) const { b.insert(b.end(), s.begin(), s.end()); }
    // The length written counts the leading bytes too, and exactly one space follows RD, since the
    // binary data starts right behind it.
    void entry(Bytes& b, const std::string& head, const Bytes& program) const {
        const Bytes e = lenIV >= 0 ? encrypt(program, 4330, lenIV) : program;
        append(b, head + std::to_string(e.size()) + " RD ");
        b.insert(b.end(), e.begin(), e.end());
    }
    Bytes build() const {
        Bytes plain;
        append(plain, "dup /Private 8 dict dup begin\n" + privateText);
        // 4 is the format's default, so the entry is left out for it.
        if (lenIV != 4) append(plain, "/lenIV " + std::to_string(lenIV) + " def\n");
        append(plain, "/Subrs " + std::to_string(subrs.size()) + " array\n");
        for (size_t k = 0; k < subrs.size(); k++) {
            const int number = k < subrNumbers.size() ? subrNumbers[k] : int(k);
            entry(plain, "dup " + std::to_string(number) + " ", subrs[k]);
            append(plain, " NP\n");
        }
        const size_t count = charStringsCount >= 0 ? size_t(charStringsCount) : glyphs.size();
        append(plain, "2 index /CharStrings " + std::to_string(count) + " dict dup begin\n");
        for (const auto& [name, program] : glyphs) {
            entry(plain, "/" + name + " ", program);
            append(plain, " ND\n");
        }
        append(plain,
               "end\nend\nreadonly put\nput\ndup /FontName get exch definefont pop\nmark currentfile "
               "closefile\n");
        Bytes out;
        append(out, "%!FontType1-1.0: CvHand\n" + clear + "currentfile eexec\n");
        // Charstrings are encrypted a second time here, as part of the whole private section. The
        // first byte comes out as 0xD9 (0 xor the high byte of 55665), which is no hexadecimal
        // digit, so a reader can tell the binary form from the hexadecimal one.
        const Bytes enc = encrypt(plain, 55665, 4);
        if (!hex) {
            out.insert(out.end(), enc.begin(), enc.end());
        } else {
            static const char digits[] = "0123456789abcdef";
            for (size_t k = 0; k < enc.size(); k++) {
                out.push_back(uint8_t(digits[enc[k] >> 4]));
                out.push_back(uint8_t(digits[enc[k] & 15]));
                if (k % 32 == 31) out.push_back('\n');
            }
        }
        append(out, "\ncleartomark\n");
        return out;
    }
};

// The hexadecimal form of a binary program: its encrypted section written as hex digits.
inline Bytes to_hex(const Bytes& binary) {
    const std::string marker = "currentfile eexec";
    auto it = std::search(binary.begin(), binary.end(), marker.begin(), marker.end());
    // Without the marker there is nothing to convert, and the caller gets an empty program.
    if (it == binary.end()) return {};
    size_t at = size_t(it - binary.begin()) + marker.size();
    while (at < binary.size() && (binary[at] == '\r' || binary[at] == '\n')) at++;
    Bytes out(binary.begin(), binary.begin() + long(at));
    static const char digits[] = "0123456789ABCDEF";
    // Everything up to the end of the program is converted, so the clear trailer behind the
    // encrypted section turns into digits as well.
    for (size_t k = at; k < binary.size(); k++) {
        out.push_back(uint8_t(digits[binary[k] >> 4]));
        out.push_back(uint8_t(digits[binary[k] & 15]));
        if ((k - at) % 32 == 31) out.push_back('\n');
    }
    return out;
}

}  // namespace t1b
