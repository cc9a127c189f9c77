// A small writer of CFF font files for the CFF back-end tests and its fuzz harness: one font with
// given charstrings, subroutines, Private DICT entries, charset, encoding and, for a CID-keyed
// font, Font DICTs and an FDSelect. Offsets in the Top DICT are written as 5-byte integers, so the
// layout is known before the offsets are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cffb {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline Bytes int5(int32_t v) {
    const uint32_t u = uint32_t(v);
    return {29, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A Type 2 or DICT integer operand in the short forms.
inline Bytes num(int32_t v) {
    if (v >= -107 && v <= 107) return {uint8_t(v + 139)};
    if (v >= 108 && v <= 1131) return {uint8_t((v - 108) / 256 + 247), uint8_t((v - 108) % 256)};
    if (v <= -108 && v >= -1131) return {uint8_t((-v - 108) / 256 + 251), uint8_t((-v - 108) % 256)};
    return {28, uint8_t(uint32_t(v) >> 8), uint8_t(v)};
}

inline Bytes index(const std::vector<Bytes>& items) {
    Bytes out;
    put16(out, uint32_t(items.size()));
    if (items.empty()) return out;
    uint32_t total = 1;
    for (const Bytes& i : items) total += uint32_t(i.size());
    const int size = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : 4;
    out.push_back(uint8_t(size));
    uint32_t offset = 1;
    auto put_offset = [&](uint32_t v) {
        for (int k = size - 1; k >= 0; k--) out.push_back(uint8_t(v >> (8 * k)));
    };
    put_offset(offset);
    for (const Bytes& i : items) put_offset(offset += uint32_t(i.size()));
    for (const Bytes& i : items) out.insert(out.end(), i.begin(), i.end());
    return out;
}

struct Font {
    uint8_t major = 1;
    std::string name = "CvHand";
    std::vector<Bytes> glyphs;
    std::vector<Bytes> strings;
    std::vector<Bytes> globalSubrs;
    std::vector<Bytes> localSubrs;
    Bytes privateOps;  // e.g. defaultWidthX / nominalWidthX entries
    Bytes topOps;      // further Top DICT entries (FontMatrix, ...)
    Bytes charset;     // empty: the predefined charset 0
    Bytes encoding;    // empty: the predefined encoding 0
    // CID-keyed: one Private DICT body per Font DICT, and the FDSelect bytes.
    bool cid = false;
    std::vector<Bytes> fdPrivates;
    Bytes fdSelect;

    Bytes private_dict(const Bytes& ops, bool with_subrs) const {
        if (!with_subrs) return ops;
        const int32_t size = int32_t(ops.size()) + 6;
        return cat({ops, int5(size), {19}});
    }

    Bytes top_dict(int32_t charset, int32_t encoding, int32_t charstrings, int32_t psize, int32_t poff,
                   int32_t fdarray, int32_t fdselect) const {
        Bytes t = topOps;
        if (cid) t = cat({num(391), num(392), num(0), {12, 30}, t});
        t = cat({t, int5(charset), {15}, int5(charstrings), {17}});
        if (!cid) t = cat({t, int5(encoding), {16}, int5(psize), int5(poff), {18}});
        if (cid) t = cat({t, int5(fdarray), {12, 36}, int5(fdselect), {12, 37}});
        return t;
    }

    Bytes build() const {
        std::vector<Bytes> strs = strings;
        if (cid && strs.size() < 2) strs = {{'C', 'v'}, {'I', 'd'}};
        const Bytes head = cat({{major, 0, 4, 4}, index({Bytes(name.begin(), name.end())})});
        const size_t top_size = index({top_dict(0, 0, 0, 0, 0, 0, 0)}).size();
        const Bytes rest = cat({index(strs), index(globalSubrs)});
        int32_t at = int32_t(head.size() + top_size + rest.size());
        const Bytes charstrings = index(glyphs);
        const int32_t charstrings_at = at;
        at += int32_t(charstrings.size());
        // Private DICTs, each followed by the local subroutines.
        Bytes privates;
        std::vector<std::pair<int32_t, int32_t>> private_at;
        const std::vector<Bytes> bodies = cid ? fdPrivates : std::vector<Bytes>{privateOps};
        for (size_t k = 0; k < bodies.size(); k++) {
            const bool subrs = !localSubrs.empty() && (!cid || k + 1 == bodies.size());
            const Bytes p = private_dict(bodies[k], subrs);
            private_at.push_back({int32_t(p.size()), at + int32_t(privates.size())});
            privates.insert(privates.end(), p.begin(), p.end());
            if (subrs) {
                const Bytes s = index(localSubrs);
                privates.insert(privates.end(), s.begin(), s.end());
            }
        }
        at += int32_t(privates.size());
        const int32_t charset_at = charset.empty() ? 0 : at;
        at += int32_t(charset.size());
        const int32_t encoding_at = encoding.empty() ? 0 : at;
        at += int32_t(encoding.size());
        const int32_t fdselect_at = at;
        at += int32_t(fdSelect.size());
        std::vector<Bytes> fds;
        for (const auto& [size, offset] : private_at) fds.push_back(cat({int5(size), int5(offset), {18}}));
        const Bytes fdarray = cid ? index(fds) : Bytes{};
        const int32_t fdarray_at = at;
        const Bytes top = index({top_dict(charset_at, encoding_at, charstrings_at, private_at[0].first,
                                          private_at[0].second, fdarray_at, fdselect_at)});
        return cat({head, top, rest, charstrings, privates, charset, encoding, fdSelect, fdarray});
    }
};

}  // namespace cffb
