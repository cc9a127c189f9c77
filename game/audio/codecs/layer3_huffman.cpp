// Lookup tables built from the standard's Huffman codes, and the big-value and quadruple
// decoding with requantisation that both Layer III front ends share.
#include "game/audio/codecs/layer3_huffman.h"

#include <cmath>
#include <vector>

#include "game/audio/codecs/layer3_codes.h"
#include "protos.h"

namespace layer3 {

namespace {

// A size x size code list in row order, with codes right-aligned in their words. Size 0 with null
// pointers marks a table number without codes.
struct Source {
    const u16* codes;
    const u8* lengths;
    u32 size;
};

// Builds the lookup form of a complete prefix code over size x size pairs.
std::vector<u16> build_lookup(const Source& s) {
    std::vector<u16> t(256, 0);
    struct Long {
        u32 suffix, bits, pair;
    };
    std::vector<std::vector<Long>> by_prefix(256);
    for (u32 i = 0; i < s.size * s.size; i++) {
        const u32 len = s.lengths[i], code = s.codes[i];
        const u32 pair = ((i / s.size) << 4) | (i % s.size);
        if (len <= 8) {
            // A short code fills every slot that starts with it. Code 1 of length 1 takes slots
            // 128 to 255, so the bits that follow it don't matter.
            const u32 first = code << (8 - len);
            for (u32 k = 0; k < (1u << (8 - len)); k++) t[first + k] = u16((len << 8) | pair);
        } else {
            // Longer codes are grouped by their first 8 bits and keep the rest as a suffix: code 6
            // of length 10 goes to prefix 1 with suffix 2 of 2 bits.
            by_prefix[code >> (len - 8)].push_back({code & ((1u << (len - 8)) - 1), len - 8, pair});
        }
    }
    // Appends the subtree of the codes that share `depth` leading bits; returns its node count.
    auto build = [&](auto& self, const std::vector<Long>& codes, u32 depth) -> u32 {
        // Nodes are addressed by index because push_back may move the vector. The zero branch
        // follows its parent directly and the one branch comes after it, so the parent stores
        // minus the zero branch's size. Two 1-bit suffixes give the nodes -1, first pair, second
        // pair. The code must be complete: an empty branch would never reach the leaf case.
        const u32 at = u32(t.size());
        if (codes.size() == 1 && codes[0].bits == depth) {
            t.push_back(u16(codes[0].pair));
            return 1;
        }
        std::vector<Long> zero, one;
        for (const Long& c : codes) ((c.suffix >> (c.bits - depth - 1)) & 1 ? one : zero).push_back(c);
        t.push_back(0);
        const u32 left = self(self, zero, depth + 1);
        t[at] = u16(-s16(left));
        return 1 + left + self(self, one, depth + 1);
    };
    for (u32 p = 0; p < 256; p++) {
        if (by_prefix[p].empty()) continue;
        // Set before the tree is appended, while the size is still the index of its root. Trees
        // start at 256 or later, so the entry is never 0.
        t[p] = u16(-s32(t.size()));
        build(build, by_prefix[p], 0);
    }
    return t;
}

// `tables` points into the vectors of `lookup`, so these must not change after construction and
// the object must not be copied.
struct Tables {
    std::vector<u16> lookup[32];
    CodeTable tables[32];
    QuadEntry quads[2][64];
    float gains[256];
    float p43[32];
    Tables() {
        using namespace codes;
        const Source sources[16] = {
            {nullptr, nullptr, 0},      {kCodes1, kLengths1, 2},    {kCodes2, kLengths2, 3},
            {kCodes3, kLengths3, 3},    {nullptr, nullptr, 0},      {kCodes5, kLengths5, 4},
            {kCodes6, kLengths6, 4},    {kCodes7, kLengths7, 6},    {kCodes8, kLengths8, 6},
            {kCodes9, kLengths9, 6},    {kCodes10, kLengths10, 8},  {kCodes11, kLengths11, 8},
            {kCodes12, kLengths12, 8},  {kCodes13, kLengths13, 16}, {nullptr, nullptr, 0},
            {kCodes15, kLengths15, 16},
        };
        const u8 linbits[32] = {0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,
                                1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
        for (u32 i = 0; i < 16; i++)
            if (sources[i].codes) lookup[i] = build_lookup(sources[i]);
        const auto t16 = build_lookup({kCodes16, kLengths16, 16});
        const auto t24 = build_lookup({kCodes24, kLengths24, 16});
        for (u32 i = 0; i < 32; i++) {
            // Tables 16 to 23 share one code and 24 to 31 another; within each group only linbits
            // differs.
            if (i >= 16) lookup[i] = i < 24 ? t16 : t24;
            tables[i] = {lookup[i].empty() ? nullptr : lookup[i].data(), u32(lookup[i].size()), linbits[i]};
        }
        const Source quad[2] = {{kCodes32, kLengths32, 4}, {kCodes33, kLengths33, 4}};
        for (u32 q = 0; q < 2; q++) {
            const u32 peek = q ? 4 : 6;
            for (u32 i = 0; i < 16; i++) {
                // As in the pair lookup, a code fills all slots it begins: in the 6-bit table a
                // 1-bit code 1 takes slots 32 to 63. The length leaves out the sign bits.
                const u32 len = quad[q].lengths[i], first = u32(quad[q].codes[i]) << (peek - len);
                for (u32 k = 0; k < (1u << (peek - len)); k++) quads[q][first + k] = {u8(i), u8(len)};
            }
        }
        for (u32 g = 0; g < 256; g++) gains[g] = float(std::exp2((double(g) - 210.0) / 4.0));
        for (u32 v = 0; v < 32; v++) p43[v] = float(std::pow(double(v), 4.0 / 3.0));
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// Decodes one pair with a lookup table; nodes are followed only while they stay inside it.
u32 decode_pair(BitSource& bits, const CodeTable& table) {
    const u16* t = table.entries;
    const u32 entry = t[bits.peek(8)];
    if (!(entry & 0x8000)) {
        bits.skip((entry >> 8) & 0x7F);
        return entry & 0xFF;
    }
    bits.skip(8);
    // Long code: the negated entry is the root's index. Each bit either steps to the next node or
    // jumps over the zero branch. An index past the table ends the walk and yields pair 0, 0.
    u32 i = u32(-s32(s16(entry)));
    while (i < table.size && s16(t[i]) < 0) {
        const u32 step = u32(-s32(s16(t[i])));
        i += bits.read(1) ? 1 + step : 1;
    }
    return i < table.size ? t[i] & 0xFF : 0;
}

}  // namespace

// The masks wrap an index that is too large: pow43(32) would return 0, which is why `store`
// handles values from 32 up separately.
const CodeTable& code_table(u32 t) { return tables().tables[t & 31]; }
const QuadEntry* quad_table(u32 which) { return tables().quads[which & 1]; }
u32 quad_peek(u32 which) { return which & 1 ? 4 : 6; }
float global_gain(u32 gain) { return tables().gains[gain & 255]; }
float pow43(u32 v) { return tables().p43[v & 31]; }

// Big values come first, then quadruples until the bit budget is used up, then zeros. Whenever it
// returns true, the source stands exactly at the end of the granule's data; a false return has
// read nothing.
bool decode_huffman(BitSource& bits, const GranuleInfo& gi, u32 rate_index, u32 part2_start,
                    const CodeTable* const regions[3], float* x, bool clamp) {
    if (gi.big_values > 288 && !clamp) return false;
    const u32 row = rate_row(rate_index);
    // The length includes the scale factors already read, so it counts from part2_start and not
    // from the current position.
    const u32 end = part2_start + gi.part2_3_length;
    // Short blocks: region 1 starts at short band 3 of the three windows (line 36, or 72 where
    // the first short bands are 8 lines wide).
    u32 region1 = 3u * kShortBands[row][3], region2 = 576;
    if (!is_short(gi)) {
        const u32 b1 = gi.region0_count + 1u, b2 = gi.region0_count + gi.region1_count + 2u;
        region1 = kLongBands[row][b1 < 22 ? b1 : 22];
        region2 = kLongBands[row][b2 < 22 ? b2 : 22];
    }
    const float g = global_gain(gi.global_gain);
    const float ng = -g;

    // Magnitudes of 32 and more wait here to be converted in batches.
    u16 pending_values[32];
    u32 pending_lines[32];
    u32 pending = 0;
    auto flush = [&] {
        if (!pending) return;
        alignas(16) float converted[32];
        f_002a7ecc(pending, gaddr(pending_values), gaddr(converted), 0, 0);
        // The line already holds the signed gain, so multiplying by the converted magnitude
        // completes it.
        for (u32 k = 0; k < pending; k++) x[pending_lines[k]] *= converted[k];
        pending = 0;
    };
    auto store = [&](u32 line, u32 v) {
        if (v == 0) {
            x[line] = 0.0f;
            return;
        }
        const float s = bits.read(1) ? ng : g;
        if (v < 32) {
            x[line] = pow43(v) * s;
        } else {
            x[line] = s;
            // Fits 16 bits: with 13 linbits the largest value is 15 + 8191 = 8206.
            pending_values[pending] = u16(v);
            pending_lines[pending++] = line;
            if (pending == 32) flush();
        }
    };

    const u32 big = gi.big_values > 288 ? 576 : 2u * gi.big_values;
    u32 i = 0;
    for (; i < big; i += 2) {
        const CodeTable* table = i < region1 ? regions[0] : i < region2 ? regions[1] : regions[2];
        // A region without a code table yields zeros and takes no bits.
        if (!table || !table->entries) {
            x[i] = x[i + 1] = 0.0f;
            continue;
        }
        const u32 pair = decode_pair(bits, *table);
        u32 vx = pair >> 4, vy = pair & 15;
        // The stream order is x's extra bits, x's sign, y's extra bits, y's sign, so x must be
        // stored before y is extended.
        if (table->linbits && vx == 15) vx += bits.read(table->linbits);
        store(i, vx);
        if (table->linbits && vy == 15) vy += bits.read(table->linbits);
        store(i + 1, vy);
    }
    // Must come before the lines are rewound or zeroed below, or a late conversion would multiply
    // lines that have been rewritten.
    flush();
    // On an overrun the last two pairs are dropped: after 100 lines i becomes 96. With the
    // position at `end` the quadruple loop is skipped and the final loop zeroes from there.
    if (bits.position() > end) {
        bits.seek(end);
        i = i >= 4 ? i - 4 : 0;
    }

    const u32 q = gi.count1table_select & 1;
    const QuadEntry* quads = quad_table(q);
    // 572 is the last start that leaves room for four lines.
    while (i <= 572 && bits.position() < end) {
        const QuadEntry e = quads[bits.peek(quad_peek(q))];
        bits.skip(e.length);
        for (u32 k = 0; k < 4; k++) x[i + k] = (e.flags >> (3 - k)) & 1 ? (bits.read(1) ? ng : g) : 0.0f;
        i += 4;
        if (bits.position() > end) {
            bits.seek(end);
            // The quadruple that crossed the end is given up; the final loop overwrites its lines
            // with zeros.
            i -= 4;
            break;
        }
    }
    // Skips unused bits so that the next reader starts at the right place.
    if (bits.position() < end) bits.seek(end);
    for (; i < 576; i++) x[i] = 0.0f;
    return true;
}

}  // namespace layer3
