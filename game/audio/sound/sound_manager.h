// The game-side sound code: the audio engine bridge that starts the engine and drives one
// six-node graph per sound (a voice), the sound table read from the sound bank, the sound
// manager with its six voice slots, the music track, and the sound handles of game objects.
#pragma once

#include <cstddef>

#include "game/audio/sound/sound_bank_names.h"
#include "guest.h"

namespace sound {

// ---- the audio engine bridge ----

struct SoundBridge {
    u32 unused[6];
    u32 engine;       // +24 AudioEngine, 0 before start and after shutdown
    u32 allocator;    // +28
    u32 scheduler;    // +32 32-byte job scheduler handle
    s32 mode;         // +36 0: the bridge keeps and releases its voices; 1: callers release
    u32 active;       // +40 vector of active voices (mode 0)
    u32 output_node;  // +44 node 1 of the master graph
    u8 ready;         // +48
    u8 suspended;     // +49
    u8 pad[2];
    u32 master;  // +52 the master graph
};
static_assert(offsetof(SoundBridge, engine) == 24 && offsetof(SoundBridge, ready) == 48 &&
              offsetof(SoundBridge, master) == 52);
extern SoundBridge g_sound_bridge;

// Plug-in type ids of a voice's six nodes and of the master graph.
constexpr u32 kVoiceLookupId = 0x564F4943;  // looked up first; the result is not used
constexpr u32 kPlayerTypeId = 0x504C4159;
constexpr u32 kVoiceProcessAId = 0x46494C54;
constexpr u32 kVoiceProcessBId = 0x454E5645;
constexpr u32 kPauseSwitchTypeId = 0x50415553;
constexpr u32 kPannerTypeId = 0x50414E52;
constexpr u32 kGainTypeId = 0x4741494E;
constexpr u32 kMasterTypeId = 0x4D415354;
constexpr u32 kOutputTypeId = 0x4F555450;

// Voice nodes.
constexpr u32 kVoicePlayer = 0;
constexpr u32 kVoicePause = 3;
constexpr u32 kVoicePanner = 4;
constexpr u32 kVoiceGain = 5;
constexpr u32 kVoiceNodes = 6;

// Control operations of the player and the output device.
constexpr u32 kOpStop = 0;
constexpr u32 kOpQuery = 1;
constexpr u32 kOpStartOutput = 2;
constexpr u32 kOpPlay = 4;
// The sample player looks for a sample's AIFF header in its first 4096 bytes.
constexpr u32 kSampleHeaderSpan = 4096;

// Vector objects {begin, end, capacity end, Allocator, tag}.
struct GuestVector {
    u32 begin, end, cap, allocator, tag;
};
static_assert(sizeof(GuestVector) == 20);

// ---- the sound table ----

constexpr u32 kEntryCount = 460;
constexpr u32 kMusicFirst = 429;
constexpr u32 kMusicLast = 442;

struct SoundEntry {
    u32 allocator;  // +0
    u32 voice;      // +4
    u32 variants;   // +8 GuestVector of 8-bit file names
    u32 variant_count;
    u32 name;       // +16 8-bit
    u32 follow_up;  // +20 8-bit
    s32 type;       // +24 2: chained sound
    s32 mode3d;     // +28
    float value;    // +32
    float range;    // +36
    u32 samples;    // +40 GuestVector of {bytes, count}
    u8 loaded;      // +44
    u8 pad[3];
    u32 hash_lo, hash_hi;  // +48
    u32 random;            // +56
    u32 unused;
};
static_assert(sizeof(SoundEntry) == 64 && offsetof(SoundEntry, hash_lo) == 48 &&
              offsetof(SoundEntry, random) == 56);

struct SoundTable {
    u32 random;
    u32 allocator;
    u32 entries[kEntryCount];
    u32 word1848;
};
static_assert(sizeof(SoundTable) == 1852 && offsetof(SoundTable, word1848) == 1848);

constexpr s32 kChainedType = 2;

// The sound name hash of a NUL-terminated 8-bit string.
u32 name_hash(const char* s);
constexpr u32 kHashInit = 0x811C9DC5u;
constexpr u32 kHashPrime = 0x01000193u;

// At most this many bytes are taken for one string of the bank.
constexpr u32 kBankStringLimit = 4096;
// At most this many variants are taken for one record of the bank.
constexpr u32 kBankVariantLimit = 256;

// ---- the sound manager ----

constexpr u32 kSlots = 6;

struct WStr {
    u32 begin, end, cap, alloc0, alloc1;
};
static_assert(sizeof(WStr) == 20);

struct SoundManager {
    u32 vtable;
    u32 links[2];
    u32 pad12;
    u32 slot_time[kSlots][2];   // +16 64-bit milliseconds
    u32 slot_position[kSlots];  // +64
    u32 table;                  // +88
    u32 music;                  // +92
    u32 chained;                // +96
    u32 slot_entry[kSlots];     // +100
    u32 slot_voice[kSlots];     // +124
    u32 device;                 // +148
    float effects_volume;       // +152
    float music_volume;         // +156
    WStr follow_up;             // +160
    u32 preload;                // +180
};
static_assert(sizeof(SoundManager) == 184 && offsetof(SoundManager, slot_position) == 64 &&
              offsetof(SoundManager, table) == 88 && offsetof(SoundManager, slot_entry) == 100 &&
              offsetof(SoundManager, slot_voice) == 124 && offsetof(SoundManager, effects_volume) == 152 &&
              offsetof(SoundManager, follow_up) == 160 && offsetof(SoundManager, preload) == 180);

// The sound code's static record; word 6 (byte 24) is the reserved-slot count.
extern u32 g_sound_statics[8];
inline s32 reserved_slots() { return s32(g_sound_statics[6]); }
// Slots 0 up to this bound (inclusive) are in use, re-read on every pass.
inline s32 last_slot() { return s32(kSlots) - 1 - reserved_slots(); }

// Preload flags.
constexpr u32 kPreloadOrdinary = 2;
constexpr u32 kPreloadChained = 4;
constexpr u32 kPreloadAll = 8;

// Library constants of the sound manager.
constexpr float kDefaultVolume = 1.0f;
constexpr float kMaxVolume = 1.0f;
constexpr float kFloorVolume = 0.0f;
constexpr float kSlotVolumeFactor = 0.8f;    // V of play
constexpr float kUpdateVolumeFactor = 0.8f;  // V' of the 3D update
constexpr float kMinDistance = 2.0f;
constexpr float kMaxDistance = 40.0f;
constexpr float kVectorW = 1.0f;
constexpr float kDefaultPosition = 0.0f;
constexpr float kPanDivisor = 3.14159265f;  // K1
constexpr float kPanScale = 180.0f;         // K2: the panner takes its azimuth in degrees
constexpr float kMinPlausibleX = -100000.0f;
constexpr float kMaxPlausibleX = 100000.0f;
constexpr u32 kUpdateSpacingMs = 70;
// Follow-up of a chained sound that names no other sound.
extern const char16_t kNoFollowUp[];
// Hashes of the category names: two select the effects volume, one the music volume.
extern const char kEffectsCategory[];
extern const char kInterfaceCategory[];
extern const char kMusicCategory[];
// The second category the music volume is set for (with the music): the ambience. The manager
// keeps no level of its own for it, so the music's level never reaches the effects.
extern const char kAmbientCategory[];

// The music start countdown.
extern s32 g_music_countdown;
extern float g_music_level;

// The manager singleton (created on first use).
u32 manager(u32 sp);
inline SoundManager& mgr(u32 m) { return ref<SoundManager>(m); }

// The voice of a slot stopped and released (stop, release, clear).
void stop_voice(u32& voice_word, u32 sp);

// The sound lock. The game thread is not the only one in the sound code: the level loader's
// thread populates the level, whose reset stops every sound, and preloads the level's samples,
// while the game thread's frames release the voices that have finished and play the sounds of the
// loading screen. A voice whose release is posted is freed by the audio side at its next update,
// so a voice released by one thread while the other holds it (to ask whether it still plays, or
// to release it too) is used after it is gone. Every operation on the manager's slots, voices,
// follow-up and pending unloads and on the table's samples holds this lock for its whole course;
// it is recursive, since the operations call one another. Nothing that holds it waits for the game
// thread or for the disk (sample files are read without it, then added under it), nor sleeps (a
// pause asked for under it comes when the thread's outermost hold ends), and the audio side never
// takes it.
class SoundLock {
public:
    SoundLock();
    ~SoundLock();
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;
    // Asks for a pause of `ms` milliseconds (the clock's sleep, on guest stack `sp`) once the calling
    // thread, which holds the lock, has let it go.
    static void pause_after(float ms, u32 sp);
    // When set, called on a thread that has just let its outermost hold go: a test's seam, which
    // parks the thread there, between two of its holds, while another thread goes on.
    static inline void (*after_hold)() = nullptr;
};

// ---- shared references to sound handles ----

// A handle's start skips this sound while it plays anywhere, so handles never double it.
extern const char kSingleInstanceSound[];
// A handle lives in a block of this size from the default Allocator.
constexpr u32 kSoundHandleBytes = 72;
// Control-block table of the shared references to handles: the owning block's dispose destroys
// the handle and returns its block to the default Allocator. Empty references of that kind carry
// it too (the release never uses the table of a plain block).
u32 sound_handle_block_table();

}  // namespace sound
