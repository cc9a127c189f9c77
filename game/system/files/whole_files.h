// The largest file each reader that takes a whole file into memory accepts. A larger file is
// damage: the reader refuses it before it reads a byte, and names it with
// "[RESOURCE] damaged_file=NAME reason=too-large" (a save file is also set aside). Without a
// bound, a file of gigabytes would be read until the 32-bit process runs out of memory.
#pragma once

#include <cstdint>

namespace wholefile {

constexpr int64_t MIB = int64_t(1) << 20;

// A save file (profile, progress, slot): the writer makes them a few KiB long.
constexpr int64_t SAVE_LIMIT = 16 * MIB;
// A data document: its nodes address the value heap with 29-bit offsets, so no whole document
// is larger than this.
constexpr int64_t DOCUMENT_LIMIT = 512 * MIB;
// A file read whole into a memory stream (font files, the key/value settings file): far beyond
// the largest font collection.
constexpr int64_t MEMORY_STREAM_LIMIT = 256 * MIB;
// A sound sample, kept whole in memory while it plays: longer than any sound the game plays
// from memory (over 20 minutes of 48 kHz stereo 16-bit samples).
constexpr int64_t SAMPLE_LIMIT = 256 * MIB;

inline constexpr char TOO_LARGE[] = "too-large";

}  // namespace wholefile
