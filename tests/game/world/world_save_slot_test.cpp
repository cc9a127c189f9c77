// The save side of the world save tests (see world_save_slot.h); no tests of its own.
#include "world_save_slot.h"

#include "../../fuzz/save_fuzz_util.h"

namespace saveslot {

// Lets the world tests work on a save slot through its guest address alone, passing the work to
// the save fuzz helpers and the game's save functions. The slot lookup comes first, since it sets
// up the environment and yields the address that most of the others take.
u32 slot(u32 index) {
    savefuzz::environment();
    return ref<SlotEntry>(lo32(f_001b57c8(savefuzz::store(), index, 0, 0, pftest::sp()))).ptr.obj;
}

void start(u32 s, const char16_t* level) {
    pftest::Text name(level);
    f_001b4870(s, name.addr(), 0, 0, pftest::sp());
}

Bytes file_bytes(u32 s) { return savefuzz::file_of(ref<SaveSlot>(s).document.ptr.obj); }

Bytes progress_file(u32 s) {
    // A path such as "root/a/b" is read from "a/b" among the saved host files; a path with another
    // start, or an empty one, gives no bytes.
    const std::u16string path = pftest::wide(ref<SaveSlot>(s).progressFilePath);
    const std::u16string root = u"root/";
    if (path.compare(0, root.size(), root) != 0) return {};
    return pftest::read_host(savefuzz::saved(std::string(path.begin() + long(root.size()), path.end())));
}

bool bind(u32 s, const Bytes& bytes) {
    const u32 sp = pftest::sp();
    SharedPtr input = ps::own_document(savefuzz::document_from(bytes.data(), bytes.size()), sp);
    // The document's first byte tells whether it loaded. If not, the slot keeps what it had, and
    // the input handle is let go either way.
    const bool loaded = ref<u8>(input.obj) != 0;
    if (loaded) f_001b1d54(s, gaddr(&input), 0, 0, sp);
    f_001adbd0(gaddr(&input), 0, 0, 0, sp);
    return loaded;
}

Bytes as_read(const uint8_t* data, size_t size) { return savefuzz::as_read(data, size); }

bool available(std::vector<Bytes> (*seeds)()) { return savefuzz::available(seeds); }

void write_entity_bool(u32 s, const char16_t* entity, const char16_t* key, bool value) {
    const u32 sp = pftest::sp();
    pftest::Text name(entity);
    DocCursor record{0, -1, -1, 0};
    // The lookup by name has to fill the cursor before the member can be written through it.
    f_001b1068(gaddr(&record), s, name.addr(), 1, sp);
    ps::write_bool(record, key, value ? 1 : 0, sp);
}

void write_checkpoint_int(u32 s, const char16_t* checkpoint, const char16_t* key, s32 value) {
    const u32 sp = pftest::sp();
    pftest::Text name(checkpoint);
    DocCursor node{0, -1, -1, 0};
    f_001b1178(gaddr(&node), s, name.addr(), 1, sp);
    ps::write_int(node, key, value, sp);
}

u32 saved_events(u32 s) { return lo32(f_001adb24(s, 0, 0, 0, pftest::sp())); }

}  // namespace saveslot
