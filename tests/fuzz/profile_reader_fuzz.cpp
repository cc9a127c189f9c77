// Fuzz harness of the profile's readers: a file image becomes the profile document (when it
// loads) and every getter, the language lookups, the named flags, the records and the key list
// read it; then the start-up's load reads one that loads as the profile file (mending what it lacks
// of a first start's values, storing it) and the readers run again. Seeds: the profile after the default
// settings and after every setter, and one cut short after a first start's first store.
#include "fuzz_target.h"
#include "save_fuzz_util.h"

using namespace savefuzz;

namespace {

void read_everything() {
    const u32 s = store();
    for (fn_t getter : {f_001b6d28, f_001b6f64, f_001b7240, f_001b747c, f_001b76b8, f_001b78f4, f_001b7ed8,
                        f_001b81dc, f_001b841c, f_001b8658, f_001b8894, f_001b8ad0, f_001b8d0c, f_001b8f48,
                        f_001b9184, f_001b93c0, f_001b7b30, f_001b6b4c})
        getter(s, 0, 0, 0, sp());
    for (u32 i = 0; i < 4; i++) f_001b95fc(s, i, 0, 0, sp());
    OutText language, tag;
    f_001b6504(language.addr(), s, 0, 0, sp());
    f_001bb330(tag.addr(), s, 0, 0, sp());
    Text door(u"door_lab"), record(u"gem");
    f_001b9924(s, door.addr(), 0, 0, sp());
    DocCursor c{};
    f_001b6724(gaddr(&c), s, record.addr(), 0, sp());
    const u32 n = lo32(f_001b6b4c(s, 0, 0, 0, sp()));
    for (u32 i = 0; i < n && i < 64; i++) {
        OutText t;
        f_001b6918(t.addr(), s, i, 0, sp());
    }
}

}  // namespace

std::vector<std::vector<uint8_t>> make_seeds();

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    if (!available(make_seeds)) return {{0}};
    return make_seeds();
}

std::vector<std::vector<uint8_t>> make_seeds() {
    environment();
    std::vector<Bytes> seeds;
    const u32 s = store();
    // What a first start's first store holds: the format number only.
    SharedPtr cut = ps::own_document(ps::new_empty_document(sp()), sp());
    ps::write_float(ps::root_of(cut.obj, sp()), profilekeys::kFormatNumber, profilekeys::kFormatNumberValue,
                    sp());
    seeds.push_back(file_of(cut.obj));
    f_001adbd0(gaddr(&cut), 0, 0, 0, sp());
    f_001be4ac(s, 0, 0, 0, sp());
    seeds.push_back(file_of(ref<ProfileStore>(s).profileDocument.ptr.obj));
    Text door(u"door_lab"), key(u"fr");
    f_001bbca0(s, door.addr(), 1, 0, sp());
    f_001bbb64(s, key.addr(), 0, 0, sp());
    f_001bd4cc(s, 2, 1, 0, sp());
    f_001b63e4(s, 1, 0, 0, sp());
    f_001bcc5c(s, fbits(0.4f), 0, 0, sp());
    seeds.push_back(file_of(ref<ProfileStore>(s).profileDocument.ptr.obj));
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!available(make_seeds)) return;
    environment();
    ProfileStore& s = ref<ProfileStore>(store());
    const SharedPtr kept = s.profileDocument.ptr;
    const Bytes bytes = as_read(data, size);
    SharedPtr input = ps::own_document(document_from(bytes.data(), bytes.size()), sp());
    const bool loads = ref<u8>(input.obj) != 0;
    if (loads) {
        s.profileDocument.ptr = input;
        read_everything();
        s.profileDocument.ptr = kept;
    }
    f_001adbd0(gaddr(&input), 0, 0, 0, sp());
    // A file that does not load makes a fresh profile, whatever it held.
    if (!loads) return;
    write_host(saved("profile.sav"), bytes);
    std::remove(saved("profile.sav.bak").c_str());
    f_001be5f0(store(), 0, 0, 0, sp());
    read_everything();
    // A file that loads but is no whole save is kept aside by the load: the next input finds the
    // names free again.
    for (const auto& e : std::filesystem::directory_iterator(saved("")))
        if (e.path().filename().string().rfind("profile.sav.damaged", 0) == 0)
            std::filesystem::remove(e.path());
}
