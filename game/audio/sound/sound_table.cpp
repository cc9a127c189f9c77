// The sound table: 460 sound entries filled once from the sound bank (a binary file of sound
// definitions), the loading and unloading of each entry's sample files, the pick of a random
// variant, the preloads by flag and the size-based length of a sound.
#include "game/audio/sound/sound_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/system/files/platform_file.h"
#include "game/system/files/whole_files.h"
#include "guest.h"
#include "guest_paths.h"
#include "outside_files.h"
#include "protos.h"

using namespace sound;

namespace sound {

u32 name_hash(const char* s) {
    u32 h = kHashInit;
    for (; *s; s++) h = (h * kHashPrime) ^ u8(*s);
    return h;
}

}  // namespace sound

namespace {

const char kTableTag[] = "SoundTable";
const char kSampleTag[] = "SoundSample";
const char kNoName[] = "";
// Loaded at the level start in addition to the preloads.
const char kLevelStartSound[] = "level_start";
constexpr float kDefaultValue = 0.0f;
constexpr float kDefaultRange = 1000.0f;
constexpr s32 kLengthDivisor = 44100;

SoundEntry& E(u32 e) { return ref<SoundEntry>(e); }
SoundTable& T(u32 t) { return ref<SoundTable>(t); }
GuestVector& V(u32 v) { return ref<GuestVector>(v); }

bool in_music_range(u32 i) { return i >= kMusicFirst && i <= kMusicLast; }

// The default Allocator.
u32 default_allocator(u32 sp) { return lo32(f_00206c44(0, 0, 0, 0, sp)); }

// The sound files' base directory (the text provider's text) as UTF-8.
std::string base_directory(u32 sp) {
    WStringWords text{};
    f_003732f8(gaddr(&text), 0, 0, 0, sp);
    std::string out;
    for (u32 p = text.begin; p && p < text.end; p += 2) {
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
    if (text.begin && text.cap - text.begin > 3)
        f_00348290(gaddr(&text.alloc), text.begin, text.cap - text.begin, 0, sp);
    return out;
}

// A file of the sound folder: base directory, `folder`, `name`, normalised with '/'.
std::string sound_path(const char* folder, const char* name, u32 sp) {
    std::string path = base_directory(sp) + folder + name;
    std::string buffer = path;
    buffer.push_back('\0');
    u32 s[5] = {gaddr(buffer.data()), gaddr(buffer.data()) + u32(path.size()),
                gaddr(buffer.data()) + u32(buffer.size()), 0, 0};
    f_00274508(gaddr(s), 0, 0, 0, sp);
    return std::string(ptr<char>(s[0]), s[1] - s[0]);
}

// A PlatformFile of the default Allocator, opened for reading; 0 when it cannot be opened.
u32 open_for_reading(const std::string& path, u32 creation, u32 sp) {
    const u32 file = gallocator_aligned(default_allocator(sp), 168, gaddr(kTableTag), 0, 4, 0, sp);
    if (file == 0) return 0;
    f_0027a4f0(file, gaddr(path.c_str()), 0, 0, sp);
    if (lo32(vcall(file, 20, 1, creation, 1, StackArgs(sp, {0}).sp)) == 0) {
        vcall(file, 3, 0, 0, 0, sp);
        return 0;
    }
    return file;
}

void close_file(u32 file, u32 sp) {
    vcall(file, 7, 0, 0, 0, sp);
    vcall(file, 3, 0, 0, 0, sp);
}

s32 remaining(u32 file, u32 sp) { return s32(lo32(vcall(file, 12, 0, 0, 0, sp))); }
bool read_exact(u32 file, u32 dest, u32 count, u32 sp) {
    return count == 0 || lo32(vcall(file, 13, dest, count, 0, sp)) == count;
}

// Reads one 32-bit word; false on a short read.
bool read_word(u32 file, u32 buffer, u32& out, u32 sp) {
    if (!read_exact(file, buffer, 4, sp)) return false;
    out = load32(buffer);
    return true;
}

// Reads one counted string into a new block of the table's allocator, NUL forced; 0 when the
// count is 0, larger than what the file still holds or than the limit, or the read is short.
// `fault` then says what was wrong with the file (it stays null when memory ran out).
u32 read_string(u32 file, u32 buffer, u32 allocator, const char*& fault, u32 sp) {
    u32 n = 0;
    if (!read_word(file, buffer, n, sp)) return fault = "cut-short", 0;
    if (n == 0 || n > kBankStringLimit) return fault = "bad-string-length", 0;
    const s32 left = remaining(file, sp);
    if (left >= 0 && n > u32(left)) return fault = "cut-short", 0;
    const u32 block = gallocator_allocate(allocator, n, gaddr(kTableTag), 0, sp);
    if (block == 0) return 0;
    if (!read_exact(file, block, n, sp)) {
        gallocator_free(allocator, block, n, sp);
        return fault = "cut-short", 0;
    }
    ref<u8>(block + n - 1) = 0;
    return block;
}

void free_sample_bytes(SoundEntry& e, u32 sp) {
    GuestVector& list = V(e.samples);
    for (u32 p = list.begin; p < list.end; p += 8) gallocator_free(e.allocator, load32(p), load32(p + 4), sp);
    list.begin = list.end = list.cap = 0;
}

void report(const char* what, const char* name) { std::fprintf(stderr, "[SOUND] %s=%s\n", what, name); }

// What the sample player would find wrong with a sample file's bytes (its AIFF header, and
// whether the bytes hold the frames the header counts), or null when the sample plays whole.
const char* sample_fault(u32 bytes, u32 size, u32 sp) {
    alignas(4) u32 rate = 0, frames = 0, channels = 0, bits = 0;
    StackArgs outs(sp, {gaddr(&channels), gaddr(&bits)});
    const u32 span = size < kSampleHeaderSpan ? size : kSampleHeaderSpan;
    const s32 start = s32(lo32(f_002b4f08(bytes, span, gaddr(&rate), gaddr(&frames), outs.sp)));
    if (start <= 0 || (bits != 8 && bits != 16 && bits != 24) || channels == 0) return "aiff-header-refused";
    if ((size - u32(start)) / (channels * (bits / 8)) < frames) return "cut-short";
    return nullptr;
}

}  // namespace

namespace sound {

// Reads the bank at `path` into the table's entries. Counts, lengths and names are bounded by
// the file: at most 460 records, strings no longer than what is left, and a short read stops.
// A bank that is empty or stops inside a record is named as damaged; the records before stay.
void read_sound_bank(u32 table, const std::string& path, u32 sp) {
    SoundTable& t = T(table);
    const u32 buffer = gallocator_allocate(t.allocator, 4, gaddr(kTableTag), 0, sp);
    if (buffer == 0) return;
    const u32 file = open_for_reading(path, 3, sp);
    if (file == 0) {
        report("bank_missing", host_name_of(path).c_str());
        gallocator_free(t.allocator, buffer, 4, sp);
        return;
    }
    u32 k = 0;
    bool ok = true;
    const char* fault = remaining(file, sp) == 0 ? "empty" : nullptr;
    bool left_on_purpose = false;  // the record limit, or no memory for a string
    while (ok && remaining(file, sp) > 0) {
        if (k == kEntryCount) {
            report("bank_records_ignored_after", "460");
            left_on_purpose = true;
            break;
        }
        const u32 entry = t.entries[k++];
        const u32 name = read_string(file, buffer, t.allocator, fault, sp);
        if (name == 0) {
            left_on_purpose = !fault;
            break;
        }
        f_001ca85c(entry, name, 0, 0, sp);
        const u32 follow = read_string(file, buffer, t.allocator, fault, sp);
        if (follow == 0) {
            left_on_purpose = !fault;
            break;
        }
        E(entry).follow_up = follow;
        u32 words[4], count = 0;
        for (u32& w : words) ok = ok && read_word(file, buffer, w, sp);
        ok = ok && read_word(file, buffer, count, sp);
        if (!ok) {
            fault = "cut-short";
            break;
        }
        E(entry).type = s32(words[0]);
        E(entry).mode3d = s32(words[1]);
        E(entry).value = asf(words[2]);
        E(entry).range = asf(words[3]);
        if (count > kBankVariantLimit) {
            report("bank_variants_refused", ptr<char>(name));
            fault = "too-many-variants";
            break;
        }
        for (u32 v = 0; ok && v < count; v++) {
            const u32 file_name = read_string(file, buffer, t.allocator, fault, sp);
            if (file_name == 0) {
                left_on_purpose = !fault;
                ok = false;
                break;
            }
            if (std::strstr(ptr<char>(file_name), "..") || ptr<char>(file_name)[0] == '/') {
                report("variant_refused", ptr<char>(file_name));
                continue;
            }
            f_001cb1f8(entry, file_name, 0, 0, sp);
        }
    }
    // The file's last byte alone counts as no remainder (-1): bytes left over are a record cut short.
    if (!fault && !left_on_purpose && remaining(file, sp) != 0) fault = "cut-short";
    if (fault) cv_report_damaged_file(host_name_of(path).c_str(), fault);
    close_file(file, sp);
    gallocator_free(t.allocator, buffer, 4, sp);
}

}  // namespace sound

// The sound name hash of 8-bit string r0 (64-bit, high word 0).
GUEST_FN(f_001ca33c) { return ret(name_hash(ptr<char>(r0)), 0); }

// Entry r0 has the 64-bit hash r2:r3.
GUEST_FN(f_001ca398) { return ret(E(r0).hash_lo == r2 && E(r0).hash_hi == r3 ? 1 : 0); }

// Field setters.
GUEST_FN(f_001ca3c4) {
    E(r0).follow_up = r1;
    return ret(r0);
}
GUEST_FN(f_001ca388) {
    E(r0).type = s32(r1);
    return ret(r0);
}
GUEST_FN(f_001ca390) {
    E(r0).mode3d = s32(r1);
    return ret(r0);
}
GUEST_FN(f_001ca3d4) {
    E(r0).value = asf(r1);
    return ret(r0);
}
GUEST_FN(f_001ca3dc) {
    E(r0).range = asf(r1);
    return ret(r0);
}
GUEST_FN(f_001ca3cc) {
    E(r0).random = r1;
    return ret(r0);
}

// Entry constructor (entry, Allocator).
GUEST_FN(f_001ca484) {
    SoundEntry& e = E(r0);
    std::memset(&e, 0, sizeof e);
    e.allocator = r1;
    e.follow_up = gaddr(kNoName);
    e.mode3d = 1;
    e.value = kDefaultValue;
    e.range = kDefaultRange;
    for (u32* list : {&e.variants, &e.samples}) {
        const u32 v = gallocator_aligned(r1, 20, gaddr(kTableTag), 0, 4, 0, sp);
        if (v) V(v) = {0, 0, 0, r1, gaddr(kTableTag)};
        *list = v;
    }
    return ret(r0);
}

// Stores name r1 and its hash.
GUEST_FN(f_001ca85c) {
    E(r0).name = r1;
    E(r0).hash_lo = name_hash(ptr<char>(r1));
    E(r0).hash_hi = 0;
    return ret(r0);
}

// Allocates r1 bytes through vector r0's allocator and tag.
GUEST_FN(f_001ca5a4) { return ret(gallocator_allocate(V(r0).allocator, r1, V(r0).tag, 0, sp)); }

namespace {
// Inserts `size` bytes at r1 of vector r0 (growth doubles the byte capacity).
u32 vector_insert(u32 vector, u32 at, u32 element, u32 size, u32 sp) {
    GuestVector& v = V(vector);
    if (v.end == v.cap) {
        const u32 bytes = v.cap - v.begin;
        const u32 grown = bytes ? 2 * bytes : size;
        const u32 block = lo32(f_001ca5a4(vector, grown, 0, 0, sp));
        if (block == 0) return 0;
        const u32 head = at - v.begin, used = v.end - v.begin;
        if (head) std::memmove(ptr<void>(block), ptr<void>(v.begin), head);
        if (used > head) std::memmove(ptr<void>(block + head + size), ptr<void>(at), used - head);
        if (v.begin) gallocator_free(v.allocator, v.begin, bytes, sp);
        v.begin = block;
        v.end = block + used;
        v.cap = block + grown;
        at = block + head;
    } else if (at != v.end) {
        std::memmove(ptr<void>(at + size), ptr<void>(at), v.end - at);
    }
    std::memcpy(ptr<void>(at), ptr<void>(element), size);
    v.end += size;
    return at;
}

void vector_free(u32 vector, u32 allocator, u32 element, u32 sp) {
    if (vector == 0) return;
    GuestVector& v = V(vector);
    if (v.begin) gallocator_free(v.allocator, v.begin, (v.cap - v.begin) / element * element, sp);
    gallocator_free(allocator, vector, 0, sp);
}
}  // namespace

GUEST_FN(f_001ca680) { return ret(vector_insert(r0, r1, r2, 8, sp)); }
GUEST_FN(f_001cb0d0) { return ret(vector_insert(r0, r1, r2, 4, sp)); }
GUEST_FN(f_001ca5c8) {
    vector_free(r0, r1, 8, sp);
    return ret(0);
}
GUEST_FN(f_001ca624) {
    vector_free(r0, r1, 4, sp);
    return ret(0);
}

// Appends variant file name r1.
GUEST_FN(f_001cb1f8) {
    SoundEntry& e = E(r0);
    if (e.variants == 0) return ret(r0);
    u32 word = r1;
    if (f_001cb0d0(e.variants, V(e.variants).end, gaddr(&word), 0, sp) != 0) e.variant_count++;
    return ret(r0);
}

namespace {

// One sample file read whole into a block of the entry's allocator.
struct SampleBytes {
    u32 bytes, size;
};

// Reads the variant files `names` into blocks of `allocator`, skipping (and naming) a file that
// cannot be opened or read whole. Takes no lock: the sound lock's other holders, the game thread's
// frames and plays among them, go on while the disk is read.
std::vector<SampleBytes> read_samples(const std::vector<std::string>& names, u32 allocator, u32 sp) {
    std::vector<SampleBytes> out;
    for (const std::string& name : names) {
        const std::string path = sound_path(kSampleFolder, name.c_str(), sp);
        const u32 file = open_for_reading(path, 6, sp);
        if (file == 0) {
            report("sample_missing", host_name_of(path).c_str());
            continue;
        }
        // A file larger than any sample is not read.
        if (platform_file_length(file, sp) > wholefile::SAMPLE_LIMIT) {
            close_file(file, sp);
            cv_report_damaged_file(host_name_of(path).c_str(), wholefile::TOO_LARGE);
            continue;
        }
        const s32 size = s32(lo32(vcall(file, 8, 0, 0, 0, sp)));
        const u32 bytes = size > 0 ? gallocator_allocate(allocator, u32(size), gaddr(kSampleTag), 0, sp) : 0;
        const bool complete = bytes && read_exact(file, bytes, u32(size), sp);
        close_file(file, sp);
        if (!complete) {
            if (bytes) gallocator_free(allocator, bytes, u32(size), sp);
            cv_report_damaged_file(host_name_of(path).c_str(), size == 0 ? "empty" : "unreadable");
            continue;
        }
        // Kept as it is (the player refuses it or plays what it holds), but named.
        if (const char* fault = sample_fault(bytes, u32(size), sp))
            cv_report_damaged_file(host_name_of(path).c_str(), fault);
        out.push_back({bytes, u32(size)});
    }
    return out;
}

// A random variant's {bytes, count} pair of entry `e`, whose samples are in memory; 0 without one.
u32 pick_sample(u32 entry, u32 sp) {
    const SoundEntry& e = E(entry);
    if (e.samples == 0) return 0;
    const u32 pairs = (V(e.samples).end - V(e.samples).begin) / 8;
    if (pairs == 0) return 0;
    const u32 draw = lo32(f_00307600(e.random, 0, 0, 0, sp));
    return V(e.samples).begin + 8 * (draw % pairs);
}

}  // namespace

// Reads every variant file of entry r0 into memory. A file that cannot be opened is skipped. The
// lock is held only to take the file names and to add what was read: when another thread loaded
// the entry meanwhile, or its lists went, the bytes read here are given back.
GUEST_FN(f_001ca9e8) {
    std::vector<std::string> names;
    u32 allocator = 0;
    bool was_loaded = false;
    {
        const SoundLock lock;
        const SoundEntry& e = E(r0);
        if (e.variants == 0 || e.samples == 0) return ret(0);
        for (u32 p = V(e.variants).begin; p < V(e.variants).end; p += 4)
            names.emplace_back(ptr<char>(load32(p)));
        allocator = e.allocator;
        was_loaded = e.loaded;
    }
    const std::vector<SampleBytes> read = read_samples(names, allocator, sp);
    const SoundLock lock;
    SoundEntry& e = E(r0);
    const bool keep = e.samples != 0 && (was_loaded || !e.loaded);
    for (const SampleBytes& s : read) {
        u32 pair[2] = {s.bytes, s.size};
        if (!keep || f_001ca680(e.samples, V(e.samples).end, gaddr(pair), 0, sp) == 0)
            gallocator_free(allocator, s.bytes, s.size, sp);
    }
    if (keep) e.loaded = 1;
    return ret(0);
}

// A random variant's {bytes, count} pair of entry r0, loading the samples first (their files read
// without the lock); 0 when the entry has no variant whose file could be read.
GUEST_FN(f_001cade4) {
    {
        const SoundLock lock;
        const SoundEntry& e = E(r0);
        if (e.variant_count == 0) return ret(0);
        if (e.loaded) return ret(pick_sample(r0, sp));
    }
    f_001ca9e8(r0, 0, 0, 0, sp);
    const SoundLock lock;
    return ret(pick_sample(r0, sp));
}

// Unloads entry r0's samples.
GUEST_FN(f_001ca3e4) {
    const SoundLock lock;
    SoundEntry& e = E(r0);
    if (!e.loaded) return ret(0);
    e.loaded = 0;
    if (e.samples) free_sample_bytes(e, sp);
    return ret(0);
}

// Destroys entry r0's contents.
GUEST_FN(f_001cb24c) {
    const SoundLock lock;
    SoundEntry& e = E(r0);
    if (e.voice && ref<u8>(e.voice + 91) == 2) f_002aed94(e.voice, 0, 0, 0, sp);
    if (e.variants) {
        V(e.variants).end = V(e.variants).begin;
        f_001ca624(e.variants, e.allocator, 0, 0, sp);
        e.variants = 0;
    }
    if (e.samples) {
        if (e.loaded) {
            free_sample_bytes(e, sp);
            e.loaded = 0;
        }
        V(e.samples).end = V(e.samples).begin;
        f_001ca5c8(e.samples, e.allocator, 0, 0, sp);
        e.samples = 0;
    }
    return ret(0);
}

GUEST_FN(f_001cb358) {
    const SoundLock lock;
    for (u32 e : T(r0).entries)
        if (e) f_001cb24c(e, 0, 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_001cb318) {
    T(r0).allocator = 0;
    T(r0).word1848 = 0;
    return ret(r0);
}

// The first entry whose hash is that of 8-bit name r1, or 0.
GUEST_FN(f_001cb37c) {
    const u32 h = name_hash(ptr<char>(r1));
    for (u32 e : T(r0).entries)
        if (e && E(e).hash_lo == h && E(e).hash_hi == 0) return ret(e);
    return ret(0);
}

// Unloads every music-range entry whose hash differs from name r1's.
GUEST_FN(f_001cb3d4) {
    const SoundLock lock;
    const u32 h = name_hash(ptr<char>(r1));
    for (u32 i = kMusicFirst; i <= kMusicLast; i++) {
        const u32 e = T(r0).entries[i];
        if (e && !(E(e).hash_lo == h && E(e).hash_hi == 0)) f_001ca3e4(e, 0, 0, 0, sp);
    }
    return ret(0);
}

// Unloads every entry outside the music range.
GUEST_FN(f_001cb440) {
    const SoundLock lock;
    for (u32 i = 0; i < kEntryCount; i++)
        if (!in_music_range(i) && T(r0).entries[i]) f_001ca3e4(T(r0).entries[i], 0, 0, 0, sp);
    return ret(0);
}

// Preloads by flags r1.
GUEST_FN(f_001cb4dc) {
    const SoundTable& t = T(r0);
    if (r1 & kPreloadOrdinary)
        for (u32 i = 0; i < kEntryCount; i++)
            if (!in_music_range(i) && E(t.entries[i]).type != kChainedType)
                f_001cade4(t.entries[i], 0, 0, 0, sp);
    if (r1 & kPreloadChained)
        for (u32 e : t.entries)
            if (E(e).type == kChainedType) f_001cade4(e, 0, 0, 0, sp);
    if (r1 & kPreloadAll)
        for (u32 e : t.entries) f_001cade4(e, 0, 0, 0, sp);
    return ret(0);
}

// The level-start preload (manager r0).
GUEST_FN(f_001c8b60) {
    {
        // The slot loops hold the lock for their whole course: the count changes between them.
        const SoundLock lock;
        g_sound_statics[6] = 2;
    }
    // Each entry's load takes the lock only to look at the entry and to add what it read: the
    // files are read without it, and the game thread's frames go on meanwhile.
    const SoundManager& m = mgr(r0);
    if (m.table == 0) return ret(0);
    f_001cb4dc(m.table, m.preload, 0, 0, sp);
    if (const u32 e = lo32(f_001cb37c(m.table, gaddr(kLevelStartSound), 0, 0, sp)))
        f_001cade4(e, 0, 0, 0, sp);
    return ret(0);
}

// Byte size of entry r0's first variant file, 0 without variants.
GUEST_FN(f_001cae34) {
    const SoundEntry& e = E(r0);
    if (e.variant_count == 0 || e.variants == 0) return ret(0);
    const std::string path = sound_path(kSampleFolder, ptr<char>(load32(V(e.variants).begin)), sp);
    f_00272a5c(gaddr(path.c_str()), 0, 0, 0, sp);
    return ret(lo32(f_0027a5e0(gaddr(path.c_str()), 0, 0, 0, sp)));
}

// The size-based length: size × 150 / divisor, toward zero.
GUEST_FN(f_001cb0a4) {
    const s32 size = s32(lo32(f_001cae34(r0, 0, 0, 0, sp)));
    return ret(u32(s32(u32(size) * 150u) / kLengthDivisor));
}

// The size-based length of 8-bit name r1 in table r0 (0 when no entry has it).
GUEST_FN(f_001cb480) {
    const u32 e = lo32(f_001cb37c(r0, r1, 0, 0, sp));
    return ret(e ? lo32(f_001cb0a4(e, 0, 0, 0, sp)) : 0);
}

// Creates the generator and the 460 entries of table r0 (Allocator r1) and reads the bank.
GUEST_FN(f_001cb588) {
    SoundTable& t = T(r0);
    t.allocator = r1;
    t.random = gallocator_aligned(r1, 24, gaddr(kTableTag), 0, 4, 0, sp);
    if (t.random) f_003076c4(t.random, 0, 0, 0, sp);
    for (u32 i = 0; i < kEntryCount; i++) {
        const u32 e = gallocator_aligned(r1, 64, gaddr(kTableTag), 0, 8, 0, sp);
        t.entries[i] = e;
        if (e == 0) continue;
        f_001ca484(e, r1, 0, 0, sp);
        E(e).random = t.random;
    }
    read_sound_bank(r0, sound_path("", kBankFileName, sp), sp);
    return ret(r0);
}
