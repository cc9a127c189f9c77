// A small writer of PFR fonts for the tests and the fuzz harness: one logical font with its
// physical font record (extra items, auxiliary data, blue values, character records), bitmap
// tables and the glyph program strings.
#pragma once

#include <vector>

#include "font_test_util.h"

namespace pfrb {

using ftest::Bytes;

inline void put(Bytes& b, u32 v, int n) {
    for (int k = n - 1; k >= 0; k--) b.push_back(u8(v >> (8 * k)));
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Pfr {
    char digit = '0';
    s32 matrix[4] = {256, 0, 0, -256};
    Bytes logicalTail = {0};  // flags byte and what it announces
    u16 outlineResolution = 1000, metricsResolution = 1000;
    u8 physicalFlags = 0x80 | 0x02 | 0x10 | 0x20;  // extra items, 16-bit codes, sizes, offsets
    Bytes extraItems;                              // count, then items
    Bytes aux;
    Bytes blues = {2, 0xFF, 0xF6, 0x01, 0xF4};  // two values: -10, 500
    Bytes characters;                           // count and records
    Bytes bitmapTables;                         // behind the physical font record
    Bytes gps = Bytes(16, 0);                   // the glyph program strings
    u8 colorFlags = 1;

    Bytes build() const {
        const u32 directory = 64;
        const u32 logical = directory + 2 + 5;
        Bytes logical_record;
        for (s32 e : matrix) put(logical_record, u32(e), 3);
        logical_record = cat({logical_record, logicalTail});
        Bytes physical;
        put(physical, 7, 2);
        put(physical, outlineResolution, 2);
        put(physical, metricsResolution, 2);
        for (s32 v : {0, -200, 1000, 800}) put(physical, u32(v), 2);
        physical.push_back(physicalFlags);
        if (!(physicalFlags & 4)) put(physical, 500, 2);
        if (physicalFlags & 0x80) physical = cat({physical, extraItems});
        put(physical, u32(aux.size()), 3);
        physical = cat({physical, aux, blues, {3, 5}});
        put(physical, 80, 2);
        put(physical, 90, 2);
        physical = cat({physical, characters});
        const u32 physical_at = logical + u32(logical_record.size()) + 5;
        put(logical_record, u32(physical.size()), 2);
        put(logical_record, physical_at, 3);
        Bytes head = {'P', 'F', 'R', u8(digit), 0, 1, 0x0D, 0x0A, 0, 58};
        head.resize(43, 0);
        const u32 gps_at = physical_at + u32(physical.size()) + u32(bitmapTables.size());
        head[12] = 0, head[13] = u8(directory);
        head[22] = 0xFF, head[23] = 0xFF;
        head[32] = u8(gps.size() >> 16), head[33] = u8(gps.size() >> 8), head[34] = u8(gps.size());
        head[35] = u8(gps_at >> 16), head[36] = u8(gps_at >> 8), head[37] = u8(gps_at);
        head[42] = colorFlags;
        head.resize(directory, 0);
        put(head, 1, 2);
        put(head, u32(logical_record.size()), 2);
        put(head, logical, 3);
        return cat({head, logical_record, physical, bitmapTables, gps});
    }
};

// Standard character records: count, then code (2), size (2), offset (3).
inline Bytes standard_chars(std::initializer_list<u32> codes) {
    Bytes b;
    put(b, u32(codes.size()), 2);
    u32 offset = 0;
    for (u32 c : codes) {
        put(b, c, 2);
        put(b, 4, 2);
        put(b, offset, 3);
        offset += 4;
    }
    return b;
}

inline  // Character records for codes 0x41, 0x42, ... whose glyph programs are `programs`, in order, in
    // the glyph program strings.
    void
    set_programs(Pfr& p, const std::vector<Bytes>& programs) {
    if (p.extraItems.empty()) p.extraItems = {0};
    p.characters.clear();
    put(p.characters, u32(programs.size()), 2);
    p.gps.clear();
    u32 code = 0x41;
    for (const Bytes& prog : programs) {
        put(p.characters, code++, 2);
        put(p.characters, u32(prog.size()), 2);
        put(p.characters, u32(p.gps.size()), 3);
        p.gps = cat({p.gps, prog});
    }
}

}  // namespace pfrb
