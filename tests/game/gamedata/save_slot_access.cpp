// The profile store's save slot, for tests and harnesses that cannot include the game data's helpers.
#include "save_slot_access.h"

#include "../../fuzz/save_fuzz_util.h"

namespace saveaccess {

using namespace savefuzz;

void environment() { savefuzz::environment(); }

uint32_t slot() { return ref<SlotEntry>(lo32(f_001b57c8(store(), 0, 0, 0, sp()))).ptr.obj; }

bool available(std::vector<std::vector<uint8_t>> (*seeds)()) { return savefuzz::available(seeds); }

// The image is bound only when the first byte of the document object, its loaded flag, is nonzero,
// so an image that fails to load never reaches the slot. The local reference is released on both
// paths, which leaves the slot's own share to keep a bound document alive.
bool bind(uint32_t s, const uint8_t* data, size_t size) {
    const Bytes bytes = as_read(data, size);
    SharedPtr input = ps::own_document(document_from(bytes.data(), bytes.size()), sp());
    const bool loaded = ref<u8>(input.obj) != 0;
    if (loaded) f_001b1d54(s, gaddr(&input), 0, 0, sp());
    f_001adbd0(gaddr(&input), 0, 0, 0, sp());
    return loaded;
}

std::vector<uint8_t> file_of_slot(uint32_t s) { return file_of(ref<SaveSlot>(s).document.ptr.obj); }

// Takes the image bytes as given, without the as_read step of bind. The flag is copied out before
// the release, because the document may be gone after it.
bool loads(const std::vector<uint8_t>& image) {
    SharedPtr d = ps::own_document(document_from(image.data(), image.size()), sp());
    const bool loaded = ref<u8>(d.obj) != 0;
    f_001adbd0(gaddr(&d), 0, 0, 0, sp());
    return loaded;
}

}  // namespace saveaccess
