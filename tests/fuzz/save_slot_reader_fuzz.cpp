// Fuzz harness of the save slots' reader: a file image (when it loads) is bound to a slot, which
// repairs what is missing, and every keyed value of the slot is read; then the slot is written
// back. Seeds: a slot after a start, play time, key lists, records, a transform and progress.
#include "fuzz_target.h"
#include "save_fuzz_util.h"

using namespace savefuzz;

namespace {

u32 slot() { return ref<SlotEntry>(lo32(f_001b57c8(store(), 0, 0, 0, sp()))).ptr.obj; }

void read_everything(u32 s) {
    for (fn_t read :
         {f_001ae628, f_001aea1c, f_001b04a0, f_001ae77c, f_001ae8cc, f_001afbcc, f_001b06cc, f_001adb24})
        read(s, 0, 0, 0, sp());
    OutText level;
    f_001aeb70(level.addr(), s, 0, 0, sp());
    Text gem(u"gem"), a(u""), b(u"");
    f_001ae0d4(s, gem.addr(), 0, 0, sp());
    for (u32 i = 0; i < 6; i++) {
        DocValueRef g{};
        f_001adba4(gaddr(&g), s, i, 0, sp());
    }
    const u32 timed = lo32(f_001adb24(s, 0, 0, 0, sp()));
    for (u32 i = 0; i < timed && i < 32; i++) {
        s32 v = 0;
        f_001af668(s, i, a.addr(), b.addr(), StackArgs(sp(), {gaddr(&v)}).sp);
    }
    DocCursor record{};
    f_001b1068(gaddr(&record), s, gem.addr(), 0, sp());
    float m[16];
    Text pose(u"pose");
    f_001afdf4(gaddr(m), gaddr(&ref<SaveSlot>(s).playerNode), pose.addr(), 0, sp());
    f_001af1f8(s, 16, 0, 0, sp());
}

}  // namespace

std::vector<std::vector<uint8_t>> make_seeds();

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    if (!available(make_seeds)) return {{0}};
    return make_seeds();
}

std::vector<std::vector<uint8_t>> make_seeds() {
    environment();
    const u32 s = slot();
    std::vector<Bytes> seeds = {file_of(ref<SaveSlot>(s).document.ptr.obj)};
    Text level(u"docks"), gem(u"gem"), a(u"open"), b(u"gate"), pose(u"pose");
    f_001b4870(s, level.addr(), 0, 0, sp());
    f_001af1f8(s, 5000, 0, 0, sp());
    f_001adb34(s, gem.addr(), 0, 0, sp());
    f_001adb2c(s, 2, 0, 0, sp());
    f_001aeeb0(s, 1, a.addr(), b.addr(), StackArgs(sp(), {9}).sp);
    DocCursor record{};
    f_001b1068(gaddr(&record), s, gem.addr(), 1, sp());
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    f_001adca4(gaddr(&ref<SaveSlot>(s).playerNode), pose.addr(), gaddr(m), 0, sp());
    f_001b46a8(s, 0, 0, 0, sp());
    seeds.push_back(file_of(ref<SaveSlot>(s).document.ptr.obj));
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!available(make_seeds)) return;
    environment();
    const u32 s = slot();
    const Bytes bytes = as_read(data, size);
    SharedPtr input = ps::own_document(document_from(bytes.data(), bytes.size()), sp());
    if (ref<u8>(input.obj)) {
        f_001b1d54(s, gaddr(&input), 0, 0, sp());
        read_everything(s);
        f_001b46a8(s, 0, 0, 0, sp());
    }
    f_001adbd0(gaddr(&input), 0, 0, 0, sp());
}
