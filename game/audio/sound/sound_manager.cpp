// The sound manager: the one object through which the game plays, moves, stops and queries named
// sounds. It owns the sound table, six voice slots, the chained sound and its follow-up, the
// music track and the two category volumes; the 3D update re-pans positional slots.
#include "game/audio/sound/sound_manager.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "game/audio/engine/engine.h"
#include "game/audio/sound/sound_table.h"
#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/shell/app_types.h"
#include "game/system/text/string_types.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace sound;

namespace sound {

u32 g_sound_statics[8];
s32 g_music_countdown = -1;
float g_music_level;
const char16_t kNoFollowUp[] = u"";
const char kEffectsCategory[] = "effects";
const char kInterfaceCategory[] = "interface";
const char kAmbientCategory[] = "ambient";
const char kMusicCategory[] = "music";

}  // namespace sound

namespace {

const char kManagerTag[] = "SoundManager";
const char16_t kDefaultFollowUp[] = u"";
// Identification strings of two device classes: the first preloads nothing, the second only
// the ordinary entries.
const char kLowDeviceName[] = "standin-device-low";
const char kMidDeviceName[] = "standin-device-mid";
// Kept loaded by stop-all when there is no music.
const char kNoMusicName[] = "";
constexpr u32 kTuningSoundSwitch = 3924;
constexpr float kMusicStopSleepMs = 10.0f;
constexpr float kQueryWord = 1.0f;

// The application's camera: its play state, the state's +88 world, the world's +40 camera.
constexpr u32 kPlayStateWorld = 88;
constexpr u32 kWorldCamera = 40;
constexpr u32 kCameraEye = 8;
constexpr u32 kCameraTarget = 24;

// The singleton holder: a StaticObject with the manager and its control block.
struct Holder {
    u32 vtable, links[2], object, block;
};
Holder g_holder;
u32 g_holder_guard;

SoundManager& M(u32 m) { return ref<SoundManager>(m); }
SoundEntry& E(u32 e) { return ref<SoundEntry>(e); }

bool sound_switch_on(u32 sp) { return ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + kTuningSoundSwitch) != 0; }

// UTF-8 text of a WString.
std::string narrow(u32 wstring) {
    const auto& s = ref<WStringWords>(wstring);
    std::string out;
    for (u32 p = s.begin; p && p < s.end; p += 2) {
        const u32 c = ref<u16>(p);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
bool empty_name(u32 wstring) { return ref<WStringWords>(wstring).begin == ref<WStringWords>(wstring).end; }
bool has_hash(u32 entry, u32 h) { return entry && E(entry).hash_lo == h && E(entry).hash_hi == 0; }

void assign_follow_up(SoundManager& m, const char16_t* text, u32 sp) {
    const char16_t* end = text;
    while (*end) end++;
    f_000470b0(gaddr(&m.follow_up), gaddr(text), gaddr(end), 0, sp);
}

// The listener's eye and target points; false when no level camera exists.
bool listener(float eye[3], float target[3], u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 play = app ? load32(app + offsetof(GameApplication, playState)) : 0;
    const u32 world = play ? load32(play + kPlayStateWorld) : 0;
    const u32 camera = world ? load32(world + kWorldCamera) : 0;
    if (camera == 0) return false;
    for (u32 k = 0; k < 3; k++) {
        eye[k] = ref<float>(camera + kCameraEye + 4 * k);
        target[k] = ref<float>(camera + kCameraTarget + 4 * k);
    }
    return true;
}

// d = T - L and s = position - L, with the fourth words set.
void relative(const float eye[3], const float target[3], const float pos[3], float d[4], float s[4]) {
    for (u32 k = 0; k < 3; k++) {
        d[k] = target[k] - eye[k];
        s[k] = pos[k] - eye[k];
    }
    d[3] = s[3] = kVectorW;
}

// ---- deferred unloading: sample bytes go only after the engine has run the stopped voices'
// releases (its update counter has moved on) ----

struct PendingUnload {
    u32 entry;         // one entry, or 0 for the ranges of stop-all
    bool ordinary;     // stop-all: the entries outside the music range
    bool music;        // stop-all: the music entries other than `keep`
    std::string keep;  // name kept loaded among the music entries
    u32 counter;       // engine update counter when requested
};
std::vector<PendingUnload> g_pending;

bool in_use(const SoundManager& m, u32 entry) {
    if (entry == m.music || entry == m.chained) return true;
    for (s32 n = 0; n <= last_slot(); n++)
        if (m.slot_entry[n] == entry) return true;
    return false;
}

u32 engine_counter() {
    const u32 e = g_sound_bridge.engine;
    return e ? audio::atomic_load32(e + audio::kEngUpdateCounter) : 0;
}

void unload_unless_used(const SoundManager& m, u32 entry, u32 sp) {
    if (entry && !in_use(m, entry)) f_001ca3e4(entry, 0, 0, 0, sp);
}

void run_unload(const SoundManager& m, const PendingUnload& p, u32 sp) {
    if (m.table == 0) return;
    const auto& t = ref<SoundTable>(m.table);
    if (p.entry) unload_unless_used(m, p.entry, sp);
    if (p.ordinary)
        for (u32 i = 0; i < kEntryCount; i++)
            if (i < kMusicFirst || i > kMusicLast) unload_unless_used(m, t.entries[i], sp);
    if (p.music) {
        const u32 h = name_hash(p.keep.c_str());
        for (u32 i = kMusicFirst; i <= kMusicLast; i++)
            if (!has_hash(t.entries[i], h)) unload_unless_used(m, t.entries[i], sp);
    }
}

void request_unload(const SoundManager& m, PendingUnload p, u32 sp) {
    if (g_sound_bridge.engine == 0) {
        run_unload(m, p, sp);
        return;
    }
    p.counter = engine_counter();
    g_pending.push_back(std::move(p));
}

void run_due_unloads(const SoundManager& m, u32 sp) {
    const u32 now = engine_counter();
    for (size_t k = 0; k < g_pending.size();) {
        if (g_sound_bridge.engine == 0 || now != g_pending[k].counter) {
            const PendingUnload p = g_pending[k];
            g_pending.erase(g_pending.begin() + k);
            run_unload(m, p, sp);
        } else {
            k++;
        }
    }
}

void clear_slot(SoundManager& m, s32 n) {
    m.slot_entry[n] = 0;
    m.slot_position[n] = 0;
}

// Stops the music voice: stop and release, a short wait, the samples unloaded unless kept. The
// wait comes once the lock is let go: the unload waits for the engine to move on anyway.
void stop_music(SoundManager& m, u32 sp) {
    const u32 entry = m.music;
    if (entry == 0 || E(entry).voice == 0) return;
    stop_voice(E(entry).voice, sp);
    SoundLock::pause_after(kMusicStopSleepMs, sp);
    m.music = 0;
    if (!(m.preload & kPreloadAll)) request_unload(m, {entry, false, false, {}, 0}, sp);
}

// Hash of a WString's 8-bit form (the UTF-8 bytes `narrow` gives, up to the first zero byte),
// taken unit by unit without building the text.
u32 hash_of(u32 wstring) {
    const auto& s = ref<WStringWords>(wstring);
    u32 h = kHashInit;
    const auto add = [&h](u32 byte) { h = (h * kHashPrime) ^ u8(byte); };
    for (u32 p = s.begin; p && p < s.end; p += 2) {
        const u32 c = ref<u16>(p);
        if (c == 0) break;
        if (c < 0x80) {
            add(c);
        } else if (c < 0x800) {
            add(0xC0 | (c >> 6));
            add(0x80 | (c & 0x3F));
        } else {
            add(0xE0 | (c >> 12));
            add(0x80 | ((c >> 6) & 0x3F));
            add(0x80 | (c & 0x3F));
        }
    }
    return h;
}

u32 category(const char* name) {
    const u32 h = name_hash(name);
    if (h == name_hash(kEffectsCategory) || h == name_hash(kInterfaceCategory)) return 1;
    if (h == name_hash(kMusicCategory)) return 2;
    return 0;
}

float clamp_volume(float v) {
    if (!(v < kMaxVolume)) return kMaxVolume;
    if (v > 0.0f) return v;
    return kFloorVolume;
}

void release_finished(u32& voice_word, u32 sp) {
    if (voice_word && lo32(f_001c7c20(voice_word, fbits(kQueryWord), 0, 0, sp)) == 0) {
        f_001c7de0(voice_word, 0, 0, 0, sp);
        voice_word = 0;
    }
}

}  // namespace

namespace sound {

namespace {
std::recursive_mutex& sound_mutex() {
    static std::recursive_mutex m;
    return m;
}
// The calling thread's holds of the lock, and the pause it owes once the last one ends.
thread_local int t_holds = 0;
thread_local float t_pause_ms = 0.0f;
thread_local u32 t_pause_sp = 0;
}  // namespace

SoundLock::SoundLock() {
    sound_mutex().lock();
    t_holds++;
}
SoundLock::~SoundLock() {
    const bool last = --t_holds == 0;
    sound_mutex().unlock();
    if (last && t_pause_ms > 0.0f) {
        const float ms = t_pause_ms;
        t_pause_ms = 0.0f;
        f_00372ab4(fbits(ms), 0, 0, 0, t_pause_sp);
    }
    if (last && after_hold) after_hold();
}
void SoundLock::pause_after(float ms, u32 sp) {
    if (t_holds == 0) {
        f_00372ab4(fbits(ms), 0, 0, 0, sp);
        return;
    }
    if (ms > t_pause_ms) t_pause_ms = ms;
    t_pause_sp = sp;
}

void stop_voice(u32& voice_word, u32 sp) {
    if (voice_word == 0) return;
    f_001c7e98(voice_word, 0, 0, 0, sp);
    f_001c7de0(voice_word, 0, 0, 0, sp);
    voice_word = 0;
}

u32 manager(u32 sp) { return lo32(f_001c97e8(0, 0, 0, 0, sp)); }

}  // namespace sound

// ---- the singleton holder and its control block ----

// The manager is a long-lived object of the static list: its refresh (slot 2) has nothing to do.
GUEST_TABLE(vt_SoundManager, f_001c94f0, f_001c9548, f_0028a710);
GUEST_TABLE(vt_SoundManagerHolder, f_001c8ca0, f_001c8fb0, f_001c919c);
GUEST_TABLE(vt_SoundManagerBlock, f_001c8738, f_001c8c8c, f_001c873c);

namespace {
struct ControlBlock {
    u32 vtable;
    s32 use, weak;
    u8 size, flags, pad[2];
    u32 object;
};
static_assert(sizeof(ControlBlock) == 20);
constexpr u8 kDisposing = 0x80;

u32 new_block(u32 object, u32 sp) {
    const u32 b = lo32(f_0027e7c4(sizeof(ControlBlock), 0, 0, 0, sp));
    if (b) ref<ControlBlock>(b) = {gaddr(vt_SoundManagerBlock), 1, 1, 0x14, kDisposing, {0, 0}, object};
    return b;
}
}  // namespace

// Shared-pointer release (object r0, control block r1).
GUEST_FN(f_001c879c) {
    const u32 b = r1;
    if (b == 0) return ret(0);
    auto& cb = ref<ControlBlock>(b);
    if (--cb.use == 0) {
        if (cb.flags & kDisposing)
            vcall(b, 2, 0, 0, 0, sp);
        else if (r0)
            vcall(r0, 1, 0, 0, 0, sp);
    }
    if (--cb.weak == 0) {
        if (cb.flags & kDisposing) vcall(b, 0, 0, 0, 0, sp);
        f_0027e644(b, 0, 0, 0, sp);
    }
    return ret(0);
}
GUEST_FN(f_001c8738) { return ret(r0); }
GUEST_FN(f_001c8c8c) {
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_001c873c) {
    auto& cb = ref<ControlBlock>(r0);
    if (cb.object) vcall(cb.object, 1, 0, 0, 0, sp);
    cb.object = 0;
    return ret(r0);
}

GUEST_FN(f_001c8ca0) {
    auto& h = ref<Holder>(r0);
    h.vtable = gaddr(vt_SoundManagerHolder);
    const u32 object = h.object, block = h.block;
    h.object = h.block = 0;
    f_001c879c(object, block, 0, 0, sp);
    f_0035826c(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_001c8fb0) {
    f_001c8ca0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_001c919c) {
    auto& h = ref<Holder>(r0);
    if (h.object == 0) return ret(r0);
    const u32 object = h.object, block = h.block;
    h.object = 0;
    h.block = new_block(0, sp);
    f_001c879c(object, block, 0, 0, sp);
    return ret(r0);
}

// The manager, created on first use.
GUEST_FN(f_001c97e8) {
    if (lo32(imp___cxa_guard_acquire(gaddr(&g_holder_guard), 0, 0, 0, sp))) {
        f_003582a4(gaddr(&g_holder), 0, 0, 0, sp);
        g_holder.vtable = gaddr(vt_SoundManagerHolder);
        const u32 allocator = lo32(f_00206c44(0, 0, 0, 0, sp));
        const u32 m = gallocator_aligned(allocator, sizeof(SoundManager), gaddr(kManagerTag), 0, 8, 0, sp);
        if (m) f_001c96a8(m, 0, 0, 0, sp);
        g_holder.object = m;
        g_holder.block = new_block(m, sp);
        imp___cxa_guard_release(gaddr(&g_holder_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g_holder), vt_SoundManagerHolder[0], 0, 0, sp);
    }
    return ret(g_holder.object);
}

// Constructor.
GUEST_FN(f_001c96a8) {
    f_003582a4(r0, 0, 0, 0, sp);
    SoundManager& m = M(r0);
    m.vtable = gaddr(vt_SoundManager);
    f_00348210(gaddr(&m.follow_up.alloc0), 0, 0, 0, sp);
    m.follow_up.begin = m.follow_up.end = gaddr(g_wstring_empty);
    m.follow_up.cap = m.follow_up.begin + 2;
    assign_follow_up(m, kDefaultFollowUp, sp);
    m.effects_volume = m.music_volume = kDefaultVolume;
    m.table = m.music = m.chained = m.device = 0;
    for (s32 n = 0; n <= last_slot(); n++) {
        m.slot_time[n][0] = m.slot_time[n][1] = 0;
        m.slot_position[n] = m.slot_entry[n] = m.slot_voice[n] = 0;
    }
    return ret(r0);
}

// Initialisation (manager, preload flags).
GUEST_FN(f_001c8bb8) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    m.preload = r1;
    m.device = lo32(f_00370c9c(0, 0, 0, 0, sp));
    // A device that gives no name keeps the preload flags as asked.
    const u32 name = m.device ? lo32(vcall(m.device, 2, 0, 0, 0, sp)) : 0;
    if (name) {
        if (lo32(imp_strcmp(name, gaddr(kLowDeviceName), 0, 0, sp)) == 0)
            m.preload = 0;
        else if (lo32(imp_strcmp(lo32(vcall(m.device, 2, 0, 0, 0, sp)), gaddr(kMidDeviceName), 0, 0, sp)) ==
                 0)
            m.preload = kPreloadOrdinary;
    }
    const u32 allocator = lo32(f_00206c44(0, 0, 0, 0, sp));
    f_001c8254(allocator, 1, 0, 0, sp);
    const u32 table = gallocator_aligned(allocator, sizeof(SoundTable), gaddr(kManagerTag), 0, 4, 0, sp);
    if (table == 0) return ret(0);
    ref<SoundTable>(table).allocator = 0;
    ref<SoundTable>(table).word1848 = 0;
    M(r0).table = table;
    f_001cb588(table, allocator, 0, 0, sp);
    return ret(0);
}

namespace {
// Reads the samples of the sound a play names into memory before the play takes the lock for its
// whole course: their files are read without it.
void load_for_play(u32 name, u32 sp) {
    if (!sound_switch_on(sp) || empty_name(name)) return;
    const u32 mm = manager(sp);
    if (mm == 0 || M(mm).table == 0) return;
    const u32 entry = lo32(f_001cb37c(M(mm).table, gaddr(narrow(name).c_str()), 0, 0, sp));
    if (entry == 0) return;
    bool wanted;  // as the play would load them: the effects not muted, the entry with variants
    {
        const SoundLock lock;
        wanted = M(mm).effects_volume != 0.0f && E(entry).variant_count != 0;
    }
    if (wanted) load_unless_loaded(entry, sp);
}
}  // namespace

// Plays a named sound (name r0, position r1): the slot index, or -1.
GUEST_FN(f_001c9ac0) {
    load_for_play(r0, sp);
    const SoundLock lock;
    if (!sound_switch_on(sp)) return ret(u32(-1));
    const u32 mm = manager(sp);
    if (mm == 0) return ret(u32(-1));
    SoundManager& m = M(mm);
    if (empty_name(r0) || m.effects_volume == 0.0f || m.table == 0) return ret(u32(-1));
    const std::string name = narrow(r0);
    const u32 entry = lo32(f_001cb37c(m.table, gaddr(name.c_str()), 0, 0, sp));
    if (entry == 0) return ret(u32(-1));
    const u32 pair = lo32(f_001cade4(entry, 0, 0, 0, sp));
    if (pair == 0) return ret(u32(-1));  // nothing playable: no variant could be loaded

    if (E(entry).type == kChainedType) {
        if (m.chained) stop_voice(E(m.chained).voice, sp);
        E(entry).voice = lo32(f_001c7994(0, 0, 0, 0, sp));
        m.chained = E(entry).voice ? entry : 0;
        if (m.chained == 0) return ret(u32(-1));  // no voice: nothing plays
        f_001c7958(E(entry).voice, fbits(m.effects_volume), 0, 0, sp);
        WStringWords follow{};
        f_0034da5c(gaddr(&follow), E(entry).follow_up, 0, 0, sp);
        f_000470b0(gaddr(&m.follow_up), follow.begin, follow.end, 0, sp);
        if (follow.begin && follow.cap - follow.begin > 3)
            f_00348290(gaddr(&follow.alloc), follow.begin, follow.cap - follow.begin, 0, sp);
        f_001c8148(E(entry).voice, pair, 0, 0, sp);
        return ret(u32(-1));
    }

    s32 n = 0;
    while (n <= last_slot() && m.slot_entry[n] != 0) n++;
    if (n > last_slot()) return ret(u32(-1));

    // Takes slot n for the entry with a new voice; a voice that cannot be made frees the slot again.
    auto take_slot = [&] {
        clear_slot(m, n);
        m.slot_voice[n] = lo32(f_001c7994(0, 0, 0, 0, sp));
        m.slot_entry[n] = m.slot_voice[n] ? entry : 0;
        return m.slot_voice[n] != 0;
    };
    const float pos[3] = {ref<float>(r1), ref<float>(r1 + 4), ref<float>(r1 + 8)};
    float eye[3], target[3];
    const bool at_origin = pos[0] == 0.0f && pos[1] == 0.0f && pos[2] == 0.0f;
    if (at_origin || E(entry).mode3d <= 0 || !listener(eye, target, sp)) {
        if (!take_slot()) return ret(u32(-1));
        f_001c7958(m.slot_voice[n], fbits(m.effects_volume * kSlotVolumeFactor), 0, 0, sp);
    } else {
        float d[4], s[4];
        relative(eye, target, pos, d, s);
        if (E(entry).mode3d == 2) {
            if (std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) > E(entry).range) return ret(u32(-1));
            if (!take_slot()) return ret(u32(-1));
            f_001c78a8(m.slot_voice[n], gaddr(d), gaddr(s), fbits(m.effects_volume * kSlotVolumeFactor),
                       StackArgs(sp, {fbits(kMinDistance), fbits(kMaxDistance)}).sp);
        } else {
            if (!take_slot()) return ret(u32(-1));
            f_001c77f4(m.slot_voice[n], gaddr(d), gaddr(s), 0, sp);
            f_001c7958(m.slot_voice[n], fbits(m.effects_volume * kSlotVolumeFactor), 0, 0, sp);
        }
    }
    f_001c8148(m.slot_voice[n], pair, 0, 0, sp);
    return ret(u32(n));
}

// Plays name r0 at the default position.
GUEST_FN(f_001c9edc) {
    const float pos[4] = {kDefaultPosition, kDefaultPosition, kDefaultPosition, kDefaultPosition};
    return f_001c9ac0(r0, gaddr(pos), 0, 0, sp);
}

// Stops name r2 in slot r1 (-1: every slot).
GUEST_FN(f_001c9038) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    const u32 h = hash_of(r2);
    const s32 index = s32(r1);
    auto stop_slot = [&](s32 n) {
        if (!has_hash(m.slot_entry[n], h)) return;
        stop_voice(m.slot_voice[n], sp);
        clear_slot(m, n);
    };
    if (index >= 0 && index <= last_slot())
        stop_slot(index);
    else if (index == -1)
        for (s32 n = 0; n <= last_slot(); n++) stop_slot(n);
    return ret(0);
}

// Records position pointer r3 for slot r1's next 3D update when it holds name r2.
GUEST_FN(f_001c9274) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    const s32 index = s32(r1);
    if (empty_name(r2) || index < 0 || index > last_slot()) return ret(0);
    const u32 entry = m.slot_entry[index];
    if (has_hash(entry, hash_of(r2)) && E(entry).mode3d > 0) m.slot_position[index] = r3;
    return ret(0);
}

// True when name r1 occupies slot r0 (-1: any slot, then the chained sound).
GUEST_FN(f_001c9f0c) {
    const SoundLock lock;
    if (empty_name(r1)) return ret(0);
    const SoundManager& m = M(manager(sp));
    const u32 h = hash_of(r1);
    const s32 index = s32(r0);
    if (index >= 0) return ret(index <= last_slot() && has_hash(m.slot_entry[index], h) ? 1 : 0);
    for (s32 n = 0; n <= last_slot(); n++)
        if (has_hash(m.slot_entry[n], h)) return ret(1);
    return ret(has_hash(m.chained, h) ? 1 : 0);
}

// Category volume of 8-bit name r1.
GUEST_FN(f_001c8694) {
    const SoundLock lock;
    const SoundManager& m = M(r0);
    switch (category(ptr<char>(r1))) {
        case 1:
            return ret(fbits(m.effects_volume));
        case 2:
            return ret(fbits(m.music_volume));
        default:
            return ret(0);
    }
}

// Sets the category volume of 8-bit name r1 to float r2.
GUEST_FN(f_001c8970) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    const float v = clamp_volume(asf(r2));
    switch (category(ptr<char>(r1))) {
        case 2:
            m.music_volume = v;
            if (m.music && E(m.music).voice) f_001c7958(E(m.music).voice, fbits(v), 0, 0, sp);
            break;
        case 1:
            m.effects_volume = v;
            if (m.chained && E(m.chained).voice) f_001c7958(E(m.chained).voice, fbits(v), 0, 0, sp);
            for (s32 n = 0; n <= last_slot(); n++)
                if (m.slot_entry[n] && m.slot_voice[n])
                    f_001c7958(m.slot_voice[n], fbits(m.effects_volume), 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(0);
}

// Pauses (r2 non-zero) or resumes the game sounds.
GUEST_FN(f_001c888c) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    if (r2) {
        if (m.chained && E(m.chained).voice) f_001c7d10(E(m.chained).voice, 0, 0, 0, sp);
        for (s32 n = 0; n <= last_slot(); n++) {
            if (m.slot_entry[n] == 0) continue;
            stop_voice(m.slot_voice[n], sp);
            clear_slot(m, n);
        }
    } else if (m.chained && E(m.chained).voice) {
        f_001c7cd8(E(m.chained).voice, 0, 0, 0, sp);
    }
    return ret(0);
}

// Stops every effect and the chained sound and unloads samples; the music plays on.
GUEST_FN(f_001c9958) {
    const SoundLock lock;
    SoundManager& m = M(manager(sp));
    assign_follow_up(m, kNoFollowUp, sp);
    if (m.chained) stop_voice(E(m.chained).voice, sp);
    m.chained = 0;
    for (s32 n = 0; n <= last_slot(); n++) {
        stop_voice(m.slot_voice[n], sp);
        clear_slot(m, n);
    }
    PendingUnload p{0, false, false, {}, 0};
    p.ordinary = (m.preload & (kPreloadOrdinary | kPreloadChained)) != (kPreloadOrdinary | kPreloadChained);
    if (!(m.preload & kPreloadAll)) {
        p.music = true;
        p.keep = m.music ? ptr<char>(E(m.music).name ? E(m.music).name : gaddr(kNoMusicName)) : kNoMusicName;
    }
    if (p.ordinary || p.music) request_unload(m, p, sp);
    return ret(0);
}

// 3D update of the positional slots.
GUEST_FN(f_001c8cd0) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    for (s32 n = 0; n <= last_slot(); n++) {
        const u32 position = m.slot_position[n];
        if (position == 0 || m.slot_entry[n] == 0 || m.slot_voice[n] == 0) continue;
        const u32 clock = lo32(f_00373780(0, 0, 0, 0, sp));
        const u64 last = pair64(m.slot_time[n][0], m.slot_time[n][1]);
        if (f_003732a8(clock, 0, 0, 0, sp) - last <= kUpdateSpacingMs) continue;
        const float x = ref<float>(position);
        if (x < kMinPlausibleX || x > kMaxPlausibleX) {
            m.slot_position[n] = 0;
            continue;
        }
        const u64 now = f_003732a8(clock, 0, 0, 0, sp);
        m.slot_time[n][0] = lo32(now);
        m.slot_time[n][1] = hi32(now);
        float eye[3], target[3];
        if (listener(eye, target, sp)) {
            const float pos[3] = {x, ref<float>(position + 4), ref<float>(position + 8)};
            float d[4], s[4];
            relative(eye, target, pos, d, s);
            if (E(m.slot_entry[n]).mode3d == 2)
                f_001c78a8(m.slot_voice[n], gaddr(d), gaddr(s), fbits(m.effects_volume * kUpdateVolumeFactor),
                           StackArgs(sp, {fbits(kMinDistance), fbits(kMaxDistance)}).sp);
            else
                f_001c77f4(m.slot_voice[n], gaddr(d), gaddr(s), 0, sp);
        }
        m.slot_position[n] = 0;
    }
    return ret(0);
}

// Per-frame update.
GUEST_FN(f_001ca18c) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    if (m.music && E(m.music).voice) {
        release_finished(E(m.music).voice, sp);
        if (E(m.music).voice == 0) m.music = 0;
    }
    if (m.chained && E(m.chained).voice) {
        release_finished(E(m.chained).voice, sp);
        if (E(m.chained).voice == 0) m.chained = 0;
    }
    for (s32 n = 0; n <= last_slot(); n++) {
        if (m.slot_entry[n] == 0 || m.slot_voice[n] == 0) continue;
        release_finished(m.slot_voice[n], sp);
        if (m.slot_voice[n] == 0) clear_slot(m, n);
    }
    f_001c7ef0(0, 0, 0, 0, sp);
    run_due_unloads(m, sp);
    if (!empty_name(gaddr(&m.follow_up)) && m.chained == 0) {
        const float pos[4] = {kDefaultPosition, kDefaultPosition, kDefaultPosition, kDefaultPosition};
        f_001c9ac0(gaddr(&m.follow_up), gaddr(pos), 0, 0, sp);
        // A follow-up that is not a chained sound plays once, not again on every frame.
        if (m.chained == 0) assign_follow_up(m, kNoFollowUp, sp);
    }
    f_001ca034(r0, 0, 0, 0, sp);
    f_001c8cd0(r0, 0, 0, 0, sp);
    return ret(0);
}

// Shutdown.
GUEST_FN(f_001c93d4) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    if (m.music && E(m.music).voice) stop_music(m, sp);
    m.music = 0;
    if (m.chained && E(m.chained).voice) {
        stop_voice(E(m.chained).voice, sp);
        m.chained = 0;
    }
    for (s32 n = 0; n <= last_slot(); n++) {
        stop_voice(m.slot_voice[n], sp);
        clear_slot(m, n);
    }
    // The bridge shutdown waits for the audio side, after which no voice reads sample memory.
    f_001c8498(0, 0, 0, 0, sp);
    g_pending.clear();
    if (m.table) f_001cb358(m.table, 0, 0, 0, sp);
    return ret(0);
}

// Destructor and deleting destructor.
GUEST_FN(f_001c94f0) {
    SoundManager& m = M(r0);
    m.vtable = gaddr(vt_SoundManager);
    f_001c93d4(r0, 0, 0, 0, sp);
    if (m.follow_up.begin && m.follow_up.cap - m.follow_up.begin > 3)
        f_00348290(gaddr(&m.follow_up.alloc0), m.follow_up.begin, m.follow_up.cap - m.follow_up.begin, 0, sp);
    f_0035826c(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_001c9548) {
    f_001c94f0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(0);
}

// ---- music ----

// The music request (manager r0, name r1).
GUEST_FN(f_001c95a8) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    stop_music(m, sp);
    if (!sound_switch_on(sp) || empty_name(r1) || m.table == 0) return ret(0);
    const std::string name = narrow(r1);
    if (const u32 entry = lo32(f_001cb37c(m.table, gaddr(name.c_str()), 0, 0, sp))) {
        g_music_countdown = 3;
        m.music = entry;
    }
    return ret(0);
}

// Stops the music.
GUEST_FN(f_001c8af4) {
    const SoundLock lock;
    stop_music(M(r0), sp);
    return ret(0);
}
GUEST_FN(f_001c9368) { return f_001c8af4(r0, 0, 0, 0, sp); }
GUEST_FN(f_001c66ec) { return f_001c8af4(manager(sp), 0, 0, 0, sp); }

// The music update, once per frame.
GUEST_FN(f_001ca034) {
    const SoundLock lock;
    SoundManager& m = M(r0);
    if (!sound_switch_on(sp)) {
        stop_music(m, sp);
        return ret(0);
    }
    if (m.music_volume == 0.0f) {
        if (m.music && E(m.music).voice) {
            stop_voice(E(m.music).voice, sp);
            g_music_level = 0.0f;
        }
        return ret(0);
    }
    if (g_music_countdown > 0) {
        g_music_countdown--;
    } else if (g_music_countdown == 0) {
        g_music_countdown = -1;
        if (m.music && E(m.music).voice == 0) {
            const u32 pair = lo32(f_001cade4(m.music, 0, 0, 0, sp));
            if (pair) E(m.music).voice = lo32(f_001c7994(0, 0, 0, 0, sp));
            if (E(m.music).voice) {
                f_001c7958(E(m.music).voice, fbits(m.music_volume), 0, 0, sp);
                f_001c8148(E(m.music).voice, pair, 0, 0, sp);
            } else {
                m.music = 0;
            }
        }
    }
    return ret(0);
}

// Pause and resume of the music voice.
GUEST_FN(f_001c8870) {
    const SoundLock lock;
    const SoundManager& m = M(r0);
    if (m.music && E(m.music).voice) f_001c7d10(E(m.music).voice, 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_001c8954) {
    const SoundLock lock;
    const SoundManager& m = M(r0);
    if (m.music && E(m.music).voice) f_001c7cd8(E(m.music).voice, 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_001c9328) { return r2 ? f_001c8870(r0, 0, 0, 0, sp) : f_001c8954(r0, 0, 0, 0, sp); }
GUEST_FN(f_001c670c) { return f_001c8870(manager(sp), 0, 0, 0, sp); }
GUEST_FN(f_001c66fc) { return f_001c8954(manager(sp), 0, 0, 0, sp); }

// Size-based length of a named sound (manager r0, WString name r1).
GUEST_FN(f_001c8fe8) {
    const SoundManager& m = M(r0);
    if (m.table == 0) return ret(0);
    const std::string name = narrow(r1);
    return f_001cb480(m.table, gaddr(name.c_str()), 0, 0, sp);
}
