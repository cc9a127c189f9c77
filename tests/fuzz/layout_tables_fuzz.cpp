// Fuzz harness of the OpenType layout-table reader: one font file read into a layout record over a
// game memory Stream, then every array the records point at read through (coverage, class
// definitions, scripts, features, lookups and the subtable bodies of every type), and the arena
// and Stream released. Seeds: the small layout fixture font (every lookup type), a small font
// without layout tables and DejaVu Sans.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "game/core/heap.h"
#include "game/text/layout_tables.h"
#include "host.h"
#include "protos.h"

namespace {

using namespace textengine;

// Gives the same address on each call, near the high end of one static buffer, because the stack
// grows downward: 256 bytes stay free above it and the mask keeps it 16-byte aligned.
u32 stack_pointer() {
    alignas(16) static uint8_t stack[256 << 10];
    return (gaddr(stack) + sizeof stack - 256) & ~15u;
}

// A path that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Volatile, so the compiler must keep every read that feeds it; the sum itself is never used.
volatile u32 g_sum;
void touch(u32 array, u32 count) {
    for (u32 i = 0; i < count; i++) g_sum = g_sum + ref<u16>(array + 2 * i);
}
// Format 2 holds ranges of three 16-bit words, so a count of 4 reads 12 words; format 1 holds one
// word per glyph. Any other format reads nothing, so its data word is never followed.
void touch(const CoverageRecord& c) {
    touch(c.data, c.format == 2 ? 3u * c.count : c.format == 1 ? c.count : 0);
}
// In format 2 the number of ranges is taken from first, not from count.
void touch(const ClassDefRecord& c) {
    touch(c.data, c.format == 2 ? 3u * c.first : c.format == 1 ? c.count : 0);
}

void touch_subtable(u32 type, const SubtableRecord& s) {
    const u32 body = gaddr(s.body);
    touch(s.coverage);
    // Offsets are counted from 12 bytes before the body, so word(12) is the body's first word and
    // word(16) the one after it.
    auto word = [&](u32 at) { return ref<u32>(body + at - 12); };
    if (type == 1 && s.format == 2) touch(word(16), word(12));
    // Both types keep a count and an array of 8-byte sets; type 2 sets point straight at glyph
    // words, type 4 sets at 12-byte ligature records.
    if (type == 2 || type == 4)
        for (u32 i = 0; i < word(12); i++) {
            const OffsetCountRecord& r = ref<OffsetCountRecord>(word(16) + 8 * i);
            if (type == 2) touch(r.records, r.count);
            for (u32 k = 0; type == 4 && k < r.count; k++) {
                const LigatureRecord& l = ref<LigatureRecord>(r.records + 12 * k);
                // The component count includes the first glyph, which the coverage supplies, so 3
                // components store 2 words. The zero test keeps the subtraction from wrapping to a
                // huge count.
                touch(l.components, l.componentCount ? l.componentCount - 1u : 0u);
            }
        }
    if (type == 5 && s.format == 2) {
        touch(ref<ClassDefRecord>(body));
        for (u32 i = 0; i < word(24); i++) {
            const OffsetCountRecord& set = ref<OffsetCountRecord>(word(28) + 8 * i);
            for (u32 k = 0; k < set.count; k++) {
                const ClassRuleRecord& r = ref<ClassRuleRecord>(set.records + 16 * k);
                touch(r.classes, r.glyphCount > 1 ? r.glyphCount - 1u : 0u);
                // Each substitution record is two 16-bit words, a sequence index and a lookup
                // index.
                touch(r.substs, 2 * r.substCount);
            }
        }
    }
    if (type == 6 && s.format == 2) {
        // Three 12-byte class definitions fill the first 36 bytes, which puts the set count at
        // word(48).
        for (u32 k = 0; k < 3; k++) touch(ref<ClassDefRecord>(body + 12 * k));
        for (u32 i = 0; i < word(48); i++) {
            const OffsetCountRecord& set = ref<OffsetCountRecord>(word(52) + 8 * i);
            for (u32 k = 0; k < set.count; k++) {
                const ChainRuleRecord& r = ref<ChainRuleRecord>(set.records + 32 * k);
                touch(r.backtrack, r.backtrackCount);
                // Only the input sequence leaves out its first glyph; backtrack and lookahead are
                // stored whole.
                touch(r.input, r.inputCount > 1 ? r.inputCount - 1 : 0);
                touch(r.lookahead, r.lookaheadCount);
                touch(r.substs, 2 * r.substCount);
            }
        }
    }
}

void touch_all(const LayoutTables& t) {
    const GdefRecord& d = t.gdef;
    touch(d.glyphClasses);
    touch(d.attachCoverage);
    touch(d.markClasses);
    for (u32 i = 0; i < d.attachCount; i++) {
        const AttachPointRecord& p = ref<AttachPointRecord>(d.attachPoints + 8 * i);
        touch(p.points, p.count);
    }
    const GsubRecord& g = t.gsub;
    for (u32 i = 0; i < g.scripts.count; i++) {
        const ScriptRecord& s = ref<ScriptRecord>(g.scripts.records + 28 * i);
        touch(s.features, s.featureCount);
        for (u32 k = 0; k < s.langSysCount; k++) {
            const LangSysRecord& l = ref<LangSysRecord>(s.langSys + 20 * k);
            touch(l.features, l.featureCount);
        }
    }
    for (u32 i = 0; i < g.features.count; i++) {
        const FeatureRecord& f = ref<FeatureRecord>(g.features.records + 16 * i);
        touch(f.lookups, f.lookupCount);
    }
    for (u32 i = 0; i < g.lookupCount; i++) {
        const LookupRecord& l = ref<LookupRecord>(g.lookups + 16 * i);
        touch(l.subtableOffsets, l.subtableCount);
        for (u32 k = 0; k < l.subtableCount; k++)
            touch_subtable(l.type, ref<SubtableRecord>(l.subtables + 56 * k));
    }
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    const std::string fixtures = CV_FONT_FIXTURES;
    return {file(fixtures + "/../../text/fixtures/layout_small.ttf"), file(fixtures + "/kern.ttf"),
            file(std::string(CV_DEJAVU_DIR) + "/DejaVuSans.ttf")};
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 sp = stack_pointer();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);  // the start-up heap and default allocator
    alignas(8) static uint8_t storage[sizeof(LayoutTables)];
    const u32 t = gaddr(storage);
    f_0038fc70(t, 0, 0, 0, sp);
    const u32 stream = lo32(f_0027e8e8(52, 0, 0, 0, sp));
    f_00279bd0(stream, gaddr(data), u32(size), 1, StackArgs(sp, {0, 0, 0}).sp);
    vcall(stream, 2, 0, 0, 0, sp);
    f_003a28f8(t, stream, 0, 0, sp);
    // The walk must finish before the releases below, while the arrays are still held.
    touch_all(ref<LayoutTables>(t));
    vcall(stream, 3, 0, 0, 0, sp);
    LayoutTables& lt = ref<LayoutTables>(t);
    // The record's own stream field may be zero, so it is tested before the call through it.
    if (lt.stream) vcall(lt.stream, 3, 0, 0, 0, sp);
    f_0029bf70(t + offsetof(LayoutTables, arena), 0, 0, 0, sp);
}
