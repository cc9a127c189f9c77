// Fuzz harness of the unlock definitions' reader: a file image is read as the definition document
// into a table of its own (over three levels), every entry's condition is tested, its
// requirement text made and its dependencies asked, and the table is torn down. Seeds: the
// stand-in definitions and a set with every condition kind.
#include "fuzz_target.h"
#include "game/gamedata/unlock_kinds.h"
#include "save_fuzz_util.h"

using namespace savefuzz;
namespace pk = profilekeys;

std::vector<std::vector<uint8_t>> make_seeds();

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    if (!available(make_seeds)) return {{0}};
    return make_seeds();
}

std::vector<std::vector<uint8_t>> make_seeds() {
    environment();
    using unlockdefs::narrow;
    std::vector<unlockdefs::Definition> every;
    for (const unlockkinds::Kind& k : unlockkinds::kKinds)
        every.push_back({"kind" + std::to_string(k.type),
                         k.type,
                         {{narrow(pk::kParamCount), 3},
                          {narrow(pk::kParamIndex), 1},
                          {narrow(pk::kParamTarget), 2},
                          {narrow(pk::kParamSlot), 1},
                          {narrow(pk::kParamLevel), 1},
                          {narrow(pk::kParamFlag), 2},
                          {narrow(pk::kParamRepeat), 1, true}},
                         {"kind1"}});
    return {unlockdefs::document(unlockdefs::standin_definitions()), unlockdefs::document(every)};
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!available(make_seeds)) return;
    environment();
    write_host(savefuzz::data("fuzz.doc"), as_read(data, size));
    alignas(8) UnlockTable t{};
    const u32 table = gaddr(&t);
    f_001fc044(table, 0, 0, 0, sp());
    t.disabled = 1;  // requests by name and reports change nothing; the periodic test still runs
    Text path(u"data/fuzz.doc");
    f_00203080(table, path.addr(), 0, 0, sp());
    f_001fcf10(table, 0, 0, 0, sp());
    f_001fcc40(table, 0, 0, 0, sp());
    for (u32 e = t.listBegin; e < t.listEnd && e < t.listBegin + 64 * sizeof(SharedSlot);
         e += sizeof(SharedSlot)) {
        const u32 entry = ref<SharedSlot>(e).ptr.obj;
        f_00202fe0(entry, 0, 0, 0, sp());
        OutText text;
        f_002035cc(text.addr(), entry, 0, 0, sp());
    }
    f_001fc1a4(table, 0, 0, 0, sp());
    f_001b9740(table, 0, 0, 0, sp());
}
