// The profile store's save slot for tests and harnesses whose own headers cannot share a file
// with the game data's test helpers: the store set up once (as save_fuzz_util.h does), its
// current slot, save documents bound to it from file images, and the file image of its document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace saveaccess {

// The profile store with its folders, levels, unlock definitions and announcer, made once.
void environment();
// The profile store's current save slot.
uint32_t slot();
// Whether the readers' whole path is written in this build (seeds() run in a child first).
bool available(std::vector<std::vector<uint8_t>> (*seeds)());
// Reads a file image as a document (with chunk hashes matched again for every other input, as
// save_fuzz_util.h does) and, when it loads, binds it to the slot, which repairs what is missing.
bool bind(uint32_t slot, const uint8_t* data, size_t size);
// The file image of the slot's document, and whether an image loads as a document.
std::vector<uint8_t> file_of_slot(uint32_t slot);
bool loads(const std::vector<uint8_t>& image);

}  // namespace saveaccess
