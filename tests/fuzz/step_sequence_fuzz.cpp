// Fuzz target of the step sequence registry's load: the input, its chunk hashes made right, is
// written as the sequence document and loaded into an emptied registry. Every stored sequence
// must then hold as many names as durations, a total equal to their sum, be found by its name,
// and run from reset to finished one step per advance. Seeds: documents with integer, float and
// negative (sound-derived) durations, a repeated name, an entry without steps and an empty list.
#include <cstdlib>
#include <fstream>
#include <string>

#include "../game/render/memory_file_provider.h"
#include "../game/ui_controllers/screen_test_util.h"
#include "../game/ui_controllers/step_document.h"
#include "fuzz_target.h"
#include "game/ui_controllers/step_sequences.h"
#include "test_support.h"

using namespace stepdoc;
using screentest::sp;

namespace {

u32 registry() { return lo32(f_001d575c(0, 0, 0, 0, sp())); }

// The guest environment and the process-wide name table the start-up makes (documents intern
// their names into it).
void environment() {
    static bool ready = false;
    if (ready) return;
    uitest::environment();
    f_00357a58(0, 0, 0, 0, sp());
    ready = true;
}

u32 count_of(const StepSequence& s) { return (s.durations[1] - s.durations[0]) / 4; }

// Reset and advance until finished: one step entered per call, the index inside the steps.
void run(StepSequence& s) {
    const u32 n = count_of(s);
    f_001d5588(gaddr(&s), 0, 0, 0, sp());
    const s32 dts[] = {16, 1 << 30, 0x7FFFFFFF};
    for (const s32 dt : dts) {
        for (u32 call = 0; call <= n + 2 && !s.finished; call++) {
            const s32 before = s.index;
            f_001d55a4(gaddr(&s), u32(dt), 0, 0, sp());
            if (s.index != before && s.index != before + 1) std::abort();
            if (n && u32(s.index) >= n) std::abort();
            if (!n && !s.finished) std::abort();  // a sequence without steps finishes at once
        }
        if (s.finished) break;
    }
}

void check(u32 node) {
    auto& entry = ref<StepSequenceNode>(node);
    StepSequence& s = entry.sequence;
    if ((s.names[1] - s.names[0]) % sizeof(WString) || (s.durations[1] - s.durations[0]) % 4) std::abort();
    if ((s.names[1] - s.names[0]) / sizeof(WString) != count_of(s)) std::abort();
    u32 sum = 0;
    for (u32 i = 0; i < count_of(s); i++) sum += ref<u32>(s.durations[0] + 4 * i);
    if (u32(s.total) != sum) std::abort();
    if (lo32(f_001d5a70(registry(), gaddr(&entry.key), 0, 0, sp())) != gaddr(&s)) std::abort();
    run(s);
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    environment();
    return {
        document({
            {"door", {{"caption.door_1", W::s32(1200)}, {"caption.door_2", W::s32(800)}}},
            {"door", {{"caption.other", W::s32(5)}}},
            {"broken", {}, false},
            {"floaty", {{"caption.f", W::f32(250.9f)}, {"caption.g", W::f32(-0.5f)}}},
        }),
        document({{"narration", {{"caption.a", W::s32(-1)}, {"caption.b", W::s32(500)}}}, {"none", {}}}),
        document({}),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    environment();
    static cvtest::TempDir* dir = new cvtest::TempDir;
    static const std::string mounted = memfiles::mount(dir->path(), sp());
    const Bytes bytes = resealed(Bytes(data, data + size));
    {
        std::ofstream out(dir->file("steps.doc"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string path = mounted + "/steps.doc";
    WString p = uitest::text(std::u16string(path.begin(), path.end()));
    const u32 reg = registry();
    f_001d5818(reg, 0, 0, 0, sp());
    f_001d604c(reg, gaddr(&p), 0, 0, sp());
    uitest::free_text(p);
    const auto& m = ref<UiNameMap>(reg);
    u32 seen = 0;
    for (u32 b = 0; b < m.bucketCount; b++)
        for (u32 n = ref<u32>(m.buckets + 4 * b); n; n = ref<StepSequenceNode>(n).next, seen++) check(n);
    if (seen != m.size) std::abort();
}
