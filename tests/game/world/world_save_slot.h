// The save side of the world save tests, kept apart from the world's headers (the two use
// different container layouts of the same name): the save readers' environment and its first
// slot, file bytes of the slot's document, binding the slot to bytes, and records written into
// the slot as entities and checkpoints write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "guest.h"

namespace saveslot {

using Bytes = std::vector<uint8_t>;

// The save environment (made once per process) and one of its slots.
u32 slot(u32 index = 0);
// Starts a game on a registered level in the slot.
void start(u32 slot, const char16_t* level);
// The file bytes of the slot's document as it is now.
Bytes file_bytes(u32 slot);
// The bytes of the slot's progress file as the last save wrote it (empty when there is none).
Bytes progress_file(u32 slot);
// Binds the slot to the document read from the bytes; false when they do not load.
bool bind(u32 slot, const Bytes& bytes);
// The input as a save reader gets it: every even-sized input has its chunk hashes made right.
Bytes as_read(const uint8_t* data, size_t size);
// Whether the whole save path is written in this build (checked once, in a child process that
// runs `seeds`).
bool available(std::vector<Bytes> (*seeds)());
// A boolean member of the named entity's record.
void write_entity_bool(u32 slot, const char16_t* entity, const char16_t* key, bool value);
// An integer member of a checkpoint's record (the checkpoint named by its own name).
void write_checkpoint_int(u32 slot, const char16_t* checkpoint, const char16_t* key, s32 value);
// The number of saved timed events.
u32 saved_events(u32 slot);

}  // namespace saveslot
