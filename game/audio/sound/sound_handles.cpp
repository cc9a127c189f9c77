// Sound handles of game objects (a name, the slot of the last start and a position, forwarded
// to the sound manager) and the shared references that own them, the music controller that
// remembers the current track name, and the small helpers compiled with the sound code.
#include <cstring>
#include <string>

#include "game/audio/sound/sound_manager.h"
#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/core/sync_types.h"
#include "game/system/text/string_types.h"
#include "guest.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using namespace sound;

const char sound::kSingleInstanceSound[] = "alarm_loop";

namespace {

// Track names of the fixed music requests and the controller's marker name.
const char16_t kMenuTrack[] = u"music_menu";
const char16_t kVictoryTrack[] = u"music_victory";
const char16_t kLevelTrack[] = u"music_level";
const char16_t kNoTrackMarker[] = u"none";

struct SoundHandle {
    s32 slot;
    WStringWords name;
    float position[4];
};
static_assert(sizeof(SoundHandle) == 40 && offsetof(SoundHandle, position) == 24);

SoundHandle& H(u32 h) { return ref<SoundHandle>(h); }

void copy_name(WStringWords& dest, u32 source, u32 sp) {
    const auto& s = ref<WStringWords>(source);
    dest.alloc[0] = s.alloc[0];
    dest.alloc[1] = s.alloc[1];
    f_0003dbb0(gaddr(&dest), s.begin, s.end, 0, sp);
}

void free_name(WStringWords& s, u32 sp) {
    if (s.begin && s.cap - s.begin > 3) f_00348290(gaddr(&s.alloc), s.begin, s.cap - s.begin, 0, sp);
    s.begin = s.end = s.cap = 0;
}

std::string narrow(const WStringWords& s) {
    std::string out;
    for (u32 p = s.begin; p && p < s.end; p += 2) out += char(ref<u16>(p) < 0x80 ? ref<u16>(p) : '?');
    return out;
}

// The music controller: a vtable and the current track name.
struct MusicController {
    u32 vtable;
    WStringWords track;
};
static_assert(sizeof(MusicController) == 24);
MusicController g_music_controller;
u32 g_music_controller_guard;

void play_track(const char16_t* name, u32 sp) {
    WStringWords w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp);
    const char16_t* end = name;
    while (*end) end++;
    f_0003dbb0(gaddr(&w), gaddr(name), gaddr(end), 0, sp);
    f_001c95a8(manager(sp), gaddr(&w), 0, 0, sp);
    free_name(w, sp);
}

}  // namespace

// ---- handles ----

// Constructor (handle, name).
GUEST_FN(f_001c6dbc) {
    SoundHandle& h = H(r0);
    copy_name(h.name, r1, sp);
    h.slot = -1;
    return ret(r0);
}

// Constructor with a position (handle, name, four floats).
GUEST_FN(f_001c6e00) {
    SoundHandle& h = H(r0);
    copy_name(h.name, r1, sp);
    h.slot = -1;
    std::memcpy(h.position, ptr<void>(r2), 16);
    f_001c9274(manager(sp), u32(-1), gaddr(&h.name), gaddr(h.position), sp);
    return ret(r0);
}

// Moves the handle (handle, four floats).
GUEST_FN(f_001c6d48) {
    SoundHandle& h = H(r0);
    std::memcpy(h.position, ptr<void>(r1), 16);
    f_001c9274(manager(sp), u32(h.slot), gaddr(&h.name), gaddr(h.position), sp);
    return ret(r0);
}

// Starts the handle's sound.
GUEST_FN(f_001c6c74) {
    SoundHandle& h = H(r0);
    const std::string name = narrow(h.name);
    if (name_hash(name.c_str()) == name_hash(kSingleInstanceSound) &&
        lo32(f_001c9f0c(u32(-1), gaddr(&h.name), 0, 0, sp)))
        return ret(r0);
    h.slot = s32(lo32(f_001c9ac0(gaddr(&h.name), gaddr(h.position), 0, 0, sp)));
    return ret(r0);
}

GUEST_FN(f_001c6c4c) { return f_001c9038(manager(sp), u32(H(r0).slot), gaddr(&H(r0).name), 0, sp); }
GUEST_FN(f_001c6c68) { return f_001c9f0c(u32(H(r0).slot), gaddr(&H(r0).name), 0, 0, sp); }
GUEST_FN(f_001c6c34) { return f_001c8fe8(manager(sp), gaddr(&H(r0).name), 0, 0, sp); }

// Destructor: stops the sound and frees the name. A slot of an earlier start that still plays
// forgets the handle's position, which is about to go.
GUEST_FN(f_001c6d74) {
    SoundHandle& h = H(r0);
    const u32 m = manager(sp);
    f_001c9038(m, u32(h.slot), gaddr(&h.name), 0, sp);
    if (m)
        for (u32& p : mgr(m).slot_position)
            if (p == gaddr(h.position)) p = 0;
    free_name(h.name, sp);
    return ret(r0);
}

// ---- shared references to handles ----

namespace {

struct HandleBlock {
    u32 vtable;
    s32 use, weak;
    u16 size_flags;
    u16 pad;
    u32 handle;
};
static_assert(sizeof(HandleBlock) == 20);

uint64_t handle_block_destroy(u32 block, u32, u32, u32, u32) { return ret(block); }
uint64_t handle_block_delete(u32 block, u32, u32, u32, u32 sp) {
    f_0027e644(block, 0, 0, 0, sp);
    return ret(0);
}
// Dispose: the handle's destructor stops its sound; its block goes back to the default Allocator.
uint64_t handle_block_dispose(u32 block, u32, u32, u32, u32 sp) {
    auto& b = ref<HandleBlock>(block);
    if (const u32 h = b.handle) {
        f_001c6d74(h, 0, 0, 0, sp);
        gallocator_free(lo32(f_00350930(0, 0, 0, 0, sp)), h, 0, sp);
    }
    b.handle = 0;
    return ret(block);
}

}  // namespace

u32 sound::sound_handle_block_table() {
    static u32 table[3];
    keep_stub(table[0], "sound_handle_block_destroy", handle_block_destroy);
    keep_stub(table[1], "sound_handle_block_delete", handle_block_delete);
    keep_stub(table[2], "sound_handle_block_dispose", handle_block_dispose);
    return gaddr(table);
}

// Release of a shared reference to a handle (address of the pair): the last use disposes of
// the handle, the last holder frees the block.
GUEST_FN(f_00065754) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// ---- the music controller ----

GUEST_TABLE(vt_MusicController, f_001c689c, f_001c68e8, f_001c67d4, f_001c67d8);

GUEST_FN(f_001c689c) {
    auto& c = ref<MusicController>(r0);
    c.vtable = gaddr(vt_MusicController);
    free_name(c.track, sp);
    return ret(r0);
}
GUEST_FN(f_001c68e8) {
    f_001c689c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(0);
}

// The controller, constructed on first use.
GUEST_FN(f_001c67dc) {
    if (lo32(imp___cxa_guard_acquire(gaddr(&g_music_controller_guard), 0, 0, 0, sp))) {
        auto& c = g_music_controller;
        c.vtable = gaddr(vt_MusicController);
        f_00348210(gaddr(&c.track.alloc), 0, 0, 0, sp);
        c.track.begin = c.track.end = gaddr(g_wstring_empty);
        c.track.cap = c.track.begin + 2;
        imp___cxa_guard_release(gaddr(&g_music_controller_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&c), vt_MusicController[0], 0, 0, sp);
    }
    return ret(gaddr(&g_music_controller));
}

// Plays track r1, or stops the music for an empty name.
GUEST_FN(f_001c671c) {
    const auto& name = ref<WStringWords>(r1);
    if (name.begin == name.end) return f_001c8af4(manager(sp), 0, 0, 0, sp);
    return f_001c95a8(manager(sp), r1, 0, 0, sp);
}

// Plays the controller's own track unless it is the marker name.
GUEST_FN(f_001c674c) {
    const auto& c = ref<MusicController>(r0);
    const u32 bytes = c.track.end - c.track.begin;
    if (bytes == sizeof kNoTrackMarker - 2 &&
        std::memcmp(ptr<void>(c.track.begin), kNoTrackMarker, bytes) == 0)
        return ret(0);
    return f_001c95a8(manager(sp), gaddr(&c.track), 0, 0, sp);
}
GUEST_FN(f_001c67d4) { return f_001c674c(r0, 0, 0, 0, sp); }
GUEST_FN(f_001c67d8) { return f_001c674c(r0, 0, 0, 0, sp); }

// The level's music (controller, level name).
GUEST_FN(f_001c6be0) {
    const u32 registry = lo32(f_00107bd8(0, 0, 0, 0, sp));
    const s32 index = s32(lo32(f_00107e8c(registry, r1, 0, 0, sp)));
    if (index < 0) return ret(0);  // an unknown level keeps the current track name
    const u32 definition = load32(load32(registry + 4) + 12 * u32(index));
    const auto& music = ref<WStringWords>(definition + 140);
    auto& c = ref<MusicController>(r0);
    f_000470b0(gaddr(&c.track), music.begin, music.end, 0, sp);
    return f_001c674c(r0, 0, 0, 0, sp);
}

GUEST_FN(f_001c6a20) {
    play_track(kMenuTrack, sp);
    return ret(r0, r1);
}
GUEST_FN(f_001c6b00) {
    play_track(kVictoryTrack, sp);
    return ret(r0, r1);
}
GUEST_FN(f_001c693c) {
    f_001c9958(0, 0, 0, 0, sp);
    play_track(kLevelTrack, sp);
    return ret(r0, r1);
}

// ---- small helpers ----

// Empty operations.
GUEST_FN(f_001c66e8) { return ret(r0, r1); }
GUEST_FN(f_001c8684) { return ret(r0, r1); }
GUEST_FN(f_001c8688) { return ret(r0, r1); }
GUEST_FN(f_001c868c) { return ret(r0, r1); }
GUEST_FN(f_001c8690) { return ret(r0, r1); }

// Copies a 3-float vector (destination, source).
GUEST_FN(f_001c871c) {
    std::memcpy(ptr<void>(r0), ptr<void>(r1), 12);
    return ret(r0);
}

// The units' static records and their initialisers.
namespace {
u32 g_unit_statics[4][6];
u64 init_unit(u32 (&s)[6], u32 r0) {
    write_default_limits(s);
    return ret(r0, 0x7FFFFFFF);
}
}  // namespace
GUEST_FN(f_001c77c4) { return init_unit(g_unit_statics[0], r0); }
GUEST_FN(f_001c876c) { return init_unit(g_unit_statics[1], r0); }
GUEST_FN(f_001ca454) { return init_unit(g_unit_statics[2], r0); }
GUEST_FN(f_001cb328) { return init_unit(g_unit_statics[3], r0); }
GUEST_INIT(f_001c77c4);
GUEST_INIT(f_001c876c);
GUEST_INIT(f_001ca454);
GUEST_INIT(f_001cb328);

// ---- labels of linked level objects ----

namespace {

constexpr u32 kObjectKind = 372;
constexpr u32 kObjectNumberA = 376;
constexpr u32 kObjectNumberB = 388;
constexpr u32 kObjectWorld = 16;
constexpr u32 kObjectAttached = 44;
constexpr u32 kAttachedNaming = 172;
constexpr u32 kNamingLinked = 20;
constexpr u32 kNamingFirstNumber = 40;
constexpr u32 kNamingSecondNumber = 44;

const char16_t kLinkArrow[] = u" -> ";
const char16_t kLinkMissing[] = u"(none)";
const char16_t kLabelFormatA[] = u"%s #%d";
const char16_t kLabelFormatB[] = u"%s #%d.%d:%d";
const char16_t kLabelFormatC[] = u"%s #%d.%d/%d";
const char16_t kLabelPartA[] = u"level";
const char16_t kLabelPartB[] = u" exit";

void append_text(u32 wstring, const char16_t* text, u32 sp) {
    f_00046f84(wstring, gaddr(text), gaddr(text + std::char_traits<char16_t>::length(text)), 0, sp);
}
void append_string(u32 wstring, u32 other, u32 sp) {
    const auto& o = ref<WStringWords>(other);
    f_00046f84(wstring, o.begin, o.end, 0, sp);
}

}  // namespace

// Composes the label of world object r1 into WString r0 (r2: follow the object's link).
GUEST_FN(f_001c6430) {
    auto& out = ref<WStringWords>(r0);
    f_00348210(gaddr(&out.alloc), 0, 0, 0, sp);
    out.begin = out.end = gaddr(g_wstring_empty);
    out.cap = out.begin + 2;
    const u32 naming = load32(load32(r1 + kObjectAttached) + kAttachedNaming);
    const u32 text = load32(naming);
    switch (load32(r1 + kObjectKind)) {
        case 0: {
            append_string(r0, naming, sp);
            append_text(r0, kLinkArrow, sp);
            if (r2 == 0) break;
            const u32 linked = lo32(f_0021e9dc(load32(r1 + kObjectWorld), naming + kNamingLinked, 0, 0, sp));
            if (linked) {
                WStringWords label{};
                f_001c6430(gaddr(&label), linked, 0, 0, sp);
                append_string(r0, gaddr(&label), sp);
                free_name(label, sp);
            } else {
                append_text(r0, kLinkMissing, sp);
            }
            break;
        }
        case 2:
            f_0009e314(r0, gaddr(kLabelFormatA), text, load32(r1 + kObjectNumberB), sp);
            break;
        case 3:
            f_0009e314(r0, gaddr(kLabelFormatB), text, load32(r1 + kObjectNumberB),
                       StackArgs(sp, {load32(r1 + kObjectNumberA), load32(naming + kNamingFirstNumber)}).sp);
            break;
        case 4:
            f_0009e314(r0, gaddr(kLabelFormatC), text, load32(r1 + kObjectNumberB),
                       StackArgs(sp, {load32(r1 + kObjectNumberA), load32(naming + kNamingSecondNumber)}).sp);
            break;
        case 5:
            append_text(r0, kLabelPartA, sp);
            append_text(r0, kLabelPartB, sp);
            break;
        default:
            break;
    }
    return ret(r0);
}
