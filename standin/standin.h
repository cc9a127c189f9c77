// The stand-in game library, made from what the translated code declares: data at fixed guest
// addresses, exports, initialisers, and one JUMP_SLOT relocation per import of the import table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StandinSummary {
    size_t exports = 0, initialisers = 0, blobs = 0;
};

// Builds the image; exits with a message when a declaration names a function that is not in the
// function table or two declarations overlap.
std::vector<uint8_t> build_standin_image(StandinSummary* summary = nullptr);
