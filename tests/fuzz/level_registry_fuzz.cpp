// Fuzz target of the level registry: the input, its chunk hashes made right, is written as the
// level definitions document and the registry reloaded from it; every record, count entry and group must then
// be consistent, and lookups and the derived level values must run on whatever was loaded. Seeds: the
// stand-in pack's registry and one with every part optional left out.
#include <unistd.h>

#include "../game/gamedata/gamedata_test_util.h"
#include "fuzz_target.h"

using namespace gdtest;

namespace {

Files& files() {
    static Files f;
    return f;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    environment();
    ld::Registry sparse;
    sparse.levels = ld::standin_levels();
    sparse.levels[1].has_counts = false;
    sparse.has_groups = false;
    sparse.has_flag_names = false;
    return {ld::registry_document(ld::standin_registry()), ld::registry_document(sparse)};
}

void fuzz_one(const uint8_t* data, size_t size) {
    environment();
    reload(files().put("levels.doc", rehashed(Bytes(data, data + size))));
    const u32 n = record_count();
    for (u32 i = 0; i < n; i++) {
        const LevelRecord& r = record(i);
        if ((r.countEntries.end - r.countEntries.begin) % sizeof(LevelCountEntry)) std::abort();
        for (u32 e = r.countEntries.begin; e < r.countEntries.end; e += sizeof(LevelCountEntry))
            if (ref<LevelCountEntry>(e).flags > 3) std::abort();  // only the two known flags
        Text name(wide(r.name));
        if (lookup(name.str()) > s32(i)) std::abort();
        Result base, sounds, resource;
        f_00108034(base.addr(), registry_addr(), name.addr(), 0, sp());
        f_00109158(sounds.addr(), registry_addr(), name.addr(), 0, sp());
        f_0010c078(resource.addr(), registry_addr(), name.addr(), 0, sp());
        f_001080f4(registry_addr(), name.addr(), 0, 0, sp());
        struct {
            u32 begin = 0, end = 0, cap = 0;
        } added, removed;
        Text previous(i ? wide(record(i - 1).name) : u"");
        f_0010c5ec(registry_addr(), previous.addr(), name.addr(), gaddr(&added),
                   StackArgs(sp(), {gaddr(&removed)}).sp);
        f_000c65d4(gaddr(&added), 0, 0, 0, sp());
        f_000c65d4(gaddr(&removed), 0, 0, 0, sp());
    }
    for (u32 g = registry().groups.begin; g < registry().groups.end; g += 12) {
        const auto& grp = ref<RegistryGroup>(ref<u32>(g));
        for (u32 l = grp.levels.begin; l < grp.levels.end; l += 4) {
            bool found = false;
            for (u32 i = 0; i < n; i++) found |= ref<u32>(l) == gaddr(&record(i));
            if (!found) std::abort();  // a group refers to registered records only
        }
    }
}
