// The game-side sound code: the name hash, the sound bank reader on good and damaged banks, the
// samples of an entry, the category volumes, the slot operations of the manager, the distance
// gain and pan that reach the engine, and the audio-core Init native.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "../../core/kernel_test_util.h"
#include "../engine_test_util.h"
#include "game/audio/output/audio_track_bridge.h"
#include "game/audio/output/output_device.h"
#include "game/audio/sound/sound_table.h"
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "game/gamedata/tuning_layout.h"
#include "game/system/files/platform_file.h"
#include "guest_data.h"
#include "jvm/jni.h"
#include "jvm/jobjects.h"
#include "time_limit.h"
#include "tools/sound_bank_writer.h"

using namespace enginetest;
using namespace sound;

namespace {

// The tuning record's sound switch set to off.
void sound_off() {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, gsp())) + TUNING_SOUND_ON) = 0;
}

// A sound table with its 460 entries, made over a counting allocator.
struct TableRig {
    CountingAllocator alloc;
    std::vector<u8> table_block = std::vector<u8>(sizeof(SoundTable) + 8);
    u32 table = 0;

    TableRig() {
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
        table = (gaddr(table_block.data()) + 7) & ~7u;
        SoundTable& t = ref<SoundTable>(table);
        t.allocator = alloc.addr();
        for (u32& e : t.entries) {
            e = gallocator_aligned(alloc.addr(), 64, 0, 0, 8, 0, gsp());
            f_001ca484(e, alloc.addr(), 0, 0, gsp());
        }
    }
    u32 table_entry_addr(u32 i) { return ref<SoundTable>(table).entries[i]; }
    SoundEntry& entry(u32 i) { return ref<SoundEntry>(table_entry_addr(i)); }
    u32 find(const char* name) { return lo32(f_001cb37c(table, gaddr(name), 0, 0, gsp())); }
    // Reads `bytes` as the bank; answers standard error.
    std::string read(const std::vector<u8>& bytes) {
        cvtest::TempDir dir;
        cvtest::write_bytes(dir.file("bank"), bytes);
        testing::internal::CaptureStderr();
        read_sound_bank(table, dir.file("bank"), gsp());
        return testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> variants(u32 i) {
        std::vector<std::string> out;
        const GuestVector& v = ref<GuestVector>(entry(i).variants);
        for (u32 p = v.begin; p < v.end; p += 4) out.push_back(ptr<char>(load32(p)));
        return out;
    }
};

soundbank::Sound rec(const char* name, std::vector<std::string> variants = {"a.wav"}) {
    soundbank::Sound r;
    r.name = name;
    r.mode = 1;
    r.value = 0.0f;
    r.range = 1000.0f;
    r.variants = std::move(variants);
    return r;
}

TEST(SoundHash, IsThirtyTwoBitFnv1OfTheBytes) {
    // Published FNV-1 32-bit values.
    const struct {
        const char* text;
        u32 hash;
    } table[] = {{"", 0x811C9DC5u}, {"a", 0x050C5D7Eu}, {"foobar", 0x31F0B262u}};
    ensure_environment();
    for (const auto& row : table)
        EXPECT_EQ(f_001ca33c(gaddr(row.text), 0, 0, 0, gsp()), u64(row.hash)) << row.text;
}

TEST(SoundBank, RecordsFillTheEntriesInOrder) {
    TableRig rig;
    soundbank::Sound chained = rec("door_open", {"door1.wav", "door2.wav"});
    chained.follow_up = "door_close";
    chained.type = 2;
    chained.mode = 2;
    chained.value = 0.25f;
    chained.range = 12.5f;
    EXPECT_EQ(rig.read(soundbank::write({rec("step"), chained, rec("step", {"other.wav"})})), "");

    const SoundEntry& e = rig.entry(1);
    EXPECT_STREQ(ptr<char>(e.name), "door_open");
    EXPECT_STREQ(ptr<char>(e.follow_up), "door_close");
    EXPECT_EQ(e.type, 2);
    EXPECT_EQ(e.mode3d, 2);
    EXPECT_EQ(e.value, 0.25f);
    EXPECT_EQ(e.range, 12.5f);
    EXPECT_EQ(e.variant_count, 2u);
    EXPECT_EQ(rig.variants(1), (std::vector<std::string>{"door1.wav", "door2.wav"}));
    EXPECT_EQ(e.hash_lo, name_hash("door_open"));
    EXPECT_EQ(e.hash_hi, 0u);
    EXPECT_EQ(f_001ca398(rig.table_entry_addr(1), 0, e.hash_lo, 0, gsp()), 1u);
    // A name shared by two records resolves to the lower index; unknown names to nothing.
    EXPECT_EQ(rig.find("step"), ref<SoundTable>(rig.table).entries[0]);
    EXPECT_EQ(rig.find("door_open"), ref<SoundTable>(rig.table).entries[1]);
    EXPECT_EQ(rig.find("missing"), 0u);
    // Entries after the last record keep their construction values.
    EXPECT_EQ(rig.entry(3).name, 0u);
    EXPECT_EQ(rig.entry(3).mode3d, 1);
}

// Damaged banks load what is whole and stop cleanly: never past entry 459, never a string longer
// than the file, always NUL-terminated, and no variant name that climbs out of the sample folder.
TEST(SoundBank, DamagedBanksAreBoundedByTheFile) {
    const std::vector<u8> good = soundbank::write({rec("first"), rec("second", {"x.wav", "y.wav"})});
    // Every truncation: the records before the cut are read, the cut one at most partly.
    for (size_t cut = 0; cut < good.size(); cut++) {
        TableRig rig;
        rig.read(std::vector<u8>(good.begin(), good.begin() + cut));
        const u32 first_end = u32(soundbank::write({rec("first")}).size());
        if (cut >= first_end) {
            EXPECT_STREQ(ptr<char>(rig.entry(0).name), "first") << cut;
        }
        EXPECT_LE(rig.entry(1).variant_count, 2u) << cut;
        EXPECT_EQ(rig.entry(2).name, 0u) << cut;
    }

    // A length far beyond the file is refused instead of allocated and read.
    std::vector<u8> huge = good;
    huge[0] = 0xFF, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0x7F;
    TableRig rig_huge;
    rig_huge.read(huge);
    EXPECT_EQ(rig_huge.entry(0).name, 0u);

    // A name without its NUL is terminated inside its own block.
    std::vector<u8> unterminated = good;
    unterminated[4 + 5] = 'X';  // the NUL of "first"
    TableRig rig_nul;
    rig_nul.read(unterminated);
    EXPECT_STREQ(ptr<char>(rig_nul.entry(0).name), "first");

    // More than 460 records: the rest is left alone.
    std::vector<soundbank::Sound> many;
    for (int i = 0; i < 470; i++) many.push_back(rec(("s" + std::to_string(i)).c_str()));
    TableRig rig_many;
    const std::string err = rig_many.read(soundbank::write(many));
    EXPECT_STREQ(ptr<char>(rig_many.entry(459).name), "s459");
    EXPECT_EQ(rig_many.find("s460"), 0u);
    EXPECT_NE(err.find("[SOUND] bank_records_ignored_after=460"), std::string::npos) << err;

    // Variant names that leave the sample folder are refused, the others kept.
    TableRig rig_up;
    const std::string up_err =
        rig_up.read(soundbank::write({rec("n", {"../../secret", "ok.wav", "/abs.wav", "a/..b"})}));
    EXPECT_EQ(rig_up.variants(0), std::vector<std::string>{"ok.wav"});
    EXPECT_EQ(rig_up.entry(0).variant_count, 1u);
    EXPECT_NE(up_err.find("[SOUND] variant_refused=../../secret"), std::string::npos) << up_err;

    // A missing bank leaves every entry empty.
    TableRig rig_none;
    testing::internal::CaptureStderr();
    read_sound_bank(rig_none.table, "/nonexistent/bank", gsp());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bank_missing"), std::string::npos);
    EXPECT_EQ(rig_none.entry(0).name, 0u);
}

// The text provider's base directory, where the sample folder lives.
std::u16string g_base_text;
uint64_t base_text(u32, u32, u32, u32, u32) { return ret(gaddr(g_base_text.c_str())); }
struct BaseDirectory {
    u32 vtable = 0;
    u32 slots[12] = {};
    explicit BaseDirectory(const std::string& dir) {
        const std::string text = dir + "/";
        g_base_text.assign(text.begin(), text.end());
        for (u32& slot : slots) slot = stub_of("test sound base directory", base_text);
        vtable = gaddr(slots);
        f_003481ec(gaddr(this), 0, 0, 0, gsp());
    }
    ~BaseDirectory() { f_003481ec(0, 0, 0, 0, gsp()); }
};

// Samples: a variant file that cannot be read is skipped and reported instead of played as
// garbage; picks stay inside the loaded pairs; unloading gives the bytes back and the next pick
// reads the files again.
TEST(SoundSamples, MissingFilesAreSkippedAndPicksStayInsideTheList) {
    TableRig rig;
    cvtest::TempDir dir;
    BaseDirectory base(dir.path());
    ASSERT_EQ(std::system(("mkdir -p " + dir.path() + "/" + kSampleFolder).c_str()), 0);
    cvtest::write_bytes(dir.file(std::string(kSampleFolder) + "one.wav"), {1, 2, 3});
    cvtest::write_bytes(dir.file(std::string(kSampleFolder) + "two.wav"), {4, 5, 6, 7, 8});
    rig.read(soundbank::write({rec("ghost", {"no_such_1.wav", "no_such_2.wav"}), rec("none", {}),
                               rec("pair", {"one.wav", "missing.wav", "two.wav"})}));
    u32 random[6] = {};
    f_003076c4(gaddr(random), 0, 0, 0, gsp());
    for (u32 i = 0; i < 3; i++) rig.entry(i).random = gaddr(random);

    testing::internal::CaptureStderr();
    EXPECT_EQ(f_001cade4(rig.table_entry_addr(0), 0, 0, 0, gsp()), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[SOUND] sample_missing=" + dir.path() + "/" + kSampleFolder + "no_such_2.wav"),
              std::string::npos)
        << err;
    EXPECT_EQ(rig.entry(0).loaded, 1);
    // No variants: no pick and a size-based length of 0.
    EXPECT_EQ(f_001cade4(rig.table_entry_addr(1), 0, 0, 0, gsp()), 0u);
    EXPECT_EQ(f_001cb0a4(rig.table_entry_addr(1), 0, 0, 0, gsp()), 0u);

    // Two readable files out of three: every pick is one of their pairs, with the file's bytes.
    const int live = rig.alloc.live;
    testing::internal::CaptureStderr();
    std::set<std::vector<u8>> seen;
    for (int k = 0; k < 40; k++) {
        const u32 pick = lo32(f_001cade4(rig.table_entry_addr(2), 0, 0, 0, gsp()));
        ASSERT_NE(pick, 0u);
        const GuestVector& list = ref<GuestVector>(rig.entry(2).samples);
        ASSERT_TRUE(pick >= list.begin && pick + 8 <= list.end && (pick - list.begin) % 8 == 0);
        seen.insert(std::vector<u8>(ptr<u8>(load32(pick)), ptr<u8>(load32(pick)) + load32(pick + 4)));
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.wav"), std::string::npos);
    EXPECT_EQ(seen, (std::set<std::vector<u8>>{{1, 2, 3}, {4, 5, 6, 7, 8}}));
    // The size-based length reads the first variant's file size.
    EXPECT_EQ(f_001cae34(rig.table_entry_addr(2), 0, 0, 0, gsp()), 3u);

    f_001ca3e4(rig.table_entry_addr(2), 0, 0, 0, gsp());
    EXPECT_EQ(rig.entry(2).loaded, 0);
    EXPECT_EQ(ref<GuestVector>(rig.entry(2).samples).begin, 0u);
    EXPECT_EQ(rig.alloc.live, live + 1);  // the bytes are back; only the list's storage block is kept
    // A second unload does nothing; the next pick reads the files again.
    f_001ca3e4(rig.table_entry_addr(2), 0, 0, 0, gsp());
    testing::internal::CaptureStderr();
    EXPECT_NE(f_001cade4(rig.table_entry_addr(2), 0, 0, 0, gsp()), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.entry(2).loaded, 1);
}

// A manager built in place, without the engine: slot operations and volumes.
struct ManagerRig {
    alignas(8) u8 block[sizeof(SoundManager)] = {};
    TableRig tables;
    u32 addr() { return gaddr(block); }
    SoundManager& m() { return ref<SoundManager>(addr()); }
    ManagerRig() {
        g_sound_statics[6] = 0;
        f_001c96a8(addr(), 0, 0, 0, gsp());
        tables.read(soundbank::write({rec("shot"), rec("hum"), rec("far")}));
        m().table = tables.table;
        tables.entry(2).mode3d = 0;
    }
    ~ManagerRig() { f_0035826c(addr(), 0, 0, 0, gsp()); }
};

// A WString over a UTF-16 literal.
struct Name {
    std::u16string text;
    WStr w{};
    explicit Name(const char* s) : text(s, s + std::strlen(s)) {
        w.begin = gaddr(text.data());
        w.end = w.begin + 2 * u32(text.size());
        w.cap = w.end;
    }
    u32 addr() { return gaddr(&w); }
};

TEST(SoundManager, CategoryVolumesAreClampedAndUnknownNamesIgnored) {
    ManagerRig rig;
    const float nan = std::nanf("");
    const struct {
        const char* category;
        float value;
        float effects, music;
    } table[] = {
        {"effects", 0.5f, 0.5f, 1.0f},
        {"interface", 0.25f, 0.25f, 1.0f},
        {"music", 0.75f, 1.0f, 0.75f},
        {"music", 7.0f, 1.0f, 1.0f},
        {"effects", -3.0f, 0.0f, 1.0f},
        {"effects", nan, 1.0f, 1.0f},
        {"effects", 0.0f, 0.0f, 1.0f},
        {"voices", 0.1f, 1.0f, 1.0f},
        // The music volume's second category (the ambience) is none of the manager's levels.
        {"ambient", 0.25f, 1.0f, 1.0f},
    };
    for (const auto& row : table) {
        rig.m().effects_volume = rig.m().music_volume = 1.0f;
        f_001c8970(rig.addr(), gaddr(row.category), fbits(row.value), 0, gsp());
        EXPECT_EQ(rig.m().effects_volume, row.effects) << row.category << " " << row.value;
        EXPECT_EQ(rig.m().music_volume, row.music) << row.category << " " << row.value;
        EXPECT_EQ(asf(lo32(f_001c8694(rig.addr(), gaddr("effects"), 0, 0, gsp()))), row.effects);
        EXPECT_EQ(asf(lo32(f_001c8694(rig.addr(), gaddr("music"), 0, 0, gsp()))), row.music);
    }
    EXPECT_EQ(f_001c8694(rig.addr(), gaddr("voices"), 0, 0, gsp()), 0u);
}

// Stop, move and the position pointers: a slot that is cleared forgets the position its owner
// sent, so the next owner of the slot is never moved through a stale pointer.
TEST(SoundManager, StopAndMoveFollowTheSlotsNames) {
    ManagerRig rig;
    SoundManager& m = rig.m();
    const u32 shot = rig.tables.find("shot"), hum = rig.tables.find("hum"), flat = rig.tables.find("far");
    m.slot_entry[0] = shot;
    m.slot_entry[1] = hum;
    m.slot_entry[2] = shot;
    m.slot_entry[3] = flat;
    float where[4] = {1, 2, 3, 1};
    Name n_shot("shot"), n_hum("hum"), n_far("far"), n_empty("");

    // Move: only to a slot holding that name with a 3D mode, never with index -1.
    const struct {
        s32 index;
        Name* name;
        bool stored;
    } moves[] = {{0, &n_shot, true},   {1, &n_shot, false},  {1, &n_hum, true},  {3, &n_far, false},
                 {-1, &n_shot, false}, {2, &n_empty, false}, {5, &n_shot, false}};
    for (const auto& mv : moves) {
        for (u32& p : m.slot_position) p = 0;
        f_001c9274(rig.addr(), u32(mv.index), mv.name->addr(), gaddr(where), gsp());
        const bool stored = mv.index >= 0 && m.slot_position[mv.index] == gaddr(where);
        EXPECT_EQ(stored, mv.stored) << mv.index;
    }

    for (u32& p : m.slot_position) p = gaddr(where);
    // A stop with an index whose slot holds another name does nothing.
    f_001c9038(rig.addr(), 1, n_shot.addr(), 0, gsp());
    EXPECT_EQ(m.slot_entry[1], hum);
    // A stop with the index of a slot holding the name clears that slot alone, the last slot too.
    m.slot_entry[5] = shot;
    f_001c9038(rig.addr(), 5, n_shot.addr(), 0, gsp());
    EXPECT_EQ(m.slot_entry[5], 0u);
    EXPECT_EQ(m.slot_position[5], 0u);
    EXPECT_EQ(m.slot_entry[0], shot);
    EXPECT_EQ(m.slot_position[0], gaddr(where));
    // Stop with -1 clears every slot of that name and its position pointer.
    f_001c9038(rig.addr(), u32(-1), n_shot.addr(), 0, gsp());
    EXPECT_EQ(m.slot_entry[0], 0u);
    EXPECT_EQ(m.slot_entry[2], 0u);
    EXPECT_EQ(m.slot_position[0], 0u);
    EXPECT_EQ(m.slot_position[2], 0u);
    EXPECT_EQ(m.slot_entry[1], hum);
    EXPECT_EQ(m.slot_position[1], gaddr(where));
    // Other negative indices do nothing.
    f_001c9038(rig.addr(), u32(-2), n_hum.addr(), 0, gsp());
    EXPECT_EQ(m.slot_entry[1], hum);

    // Pausing game sounds frees every occupied slot and its pointer.
    f_001c888c(rig.addr(), 0, 1, 0, gsp());
    for (u32 n : {1u, 3u}) {
        EXPECT_EQ(m.slot_entry[n], 0u) << n;
        EXPECT_EQ(m.slot_position[n], 0u) << n;
    }
}

// With two reserved slots the upper two are never visited.
TEST(SoundManager, ReservedSlotsAreLeftAlone) {
    ManagerRig rig;
    SoundManager& m = rig.m();
    const u32 shot = rig.tables.find("shot");
    for (u32& e : m.slot_entry) e = shot;
    Name n_shot("shot");
    g_sound_statics[6] = 2;
    f_001c9038(rig.addr(), u32(-1), n_shot.addr(), 0, gsp());
    g_sound_statics[6] = 0;
    for (u32 n = 0; n < 4; n++) EXPECT_EQ(m.slot_entry[n], 0u) << n;
    EXPECT_EQ(m.slot_entry[4], shot);
    EXPECT_EQ(m.slot_entry[5], shot);
}

// The 3D update follows a slot's owner at most every 70 ms and drops implausible positions
// without posting anything.
TEST(SoundManager, ThreeDUpdateSpacingAndImplausiblePositions) {
    ManagerRig rig;
    SoundManager& m = rig.m();
    CountingAllocator alloc;
    const u32 e = make_engine(alloc, 0x4000);
    ASSERT_NE(e, 0u);
    g_sound_bridge.engine = e;
    u32 node[8] = {};
    node[kInstEngine / 4] = e;
    u32 voice[kGraphNodes / 4 + kVoiceNodes] = {};
    for (u32 i = 0; i < kVoiceNodes; i++) voice[kGraphNodes / 4 + i] = gaddr(node);
    const u64 now = f_003732a8(lo32(f_00373780(0, 0, 0, 0, gsp())), 0, 0, 0, gsp());
    float near_pos[4] = {1, 0, 0, 1}, wild[4] = {1e9f, 0, 0, 1};
    const struct {
        u64 last;
        float* position;
        bool kept;
    } table[] = {
        {now, near_pos, true},  // updated just now: waits
        {0, wild, false},       // due, but x is beyond the bounds: dropped
        {now - 1000, wild, false},
    };
    for (const auto& row : table) {
        store32(e + kEngineCommandUsed, 0);
        m.slot_entry[0] = rig.tables.find("shot");
        m.slot_voice[0] = gaddr(voice);
        m.slot_time[0][0] = lo32(row.last);
        m.slot_time[0][1] = hi32(row.last);
        m.slot_position[0] = gaddr(row.position);
        f_001c8cd0(rig.addr(), 0, 0, 0, gsp());
        EXPECT_EQ(m.slot_position[0] != 0, row.kept) << row.last;
        EXPECT_EQ(load32(e + kEngineCommandUsed), 0u) << row.last;
        EXPECT_EQ(pair64(m.slot_time[0][0], m.slot_time[0][1]), row.last);
    }
    m.slot_entry[0] = m.slot_voice[0] = 0;
    g_sound_bridge.engine = 0;
}

// Stop-all frees sample memory only once the engine has run an update after the voices were
// stopped; an entry that plays again by then keeps its samples.
TEST(SoundManager, StopAllUnloadsAfterTheEngineHasMovedOn) {
    for (const bool advanced : {false, true}) {
        const auto r = cvtest::run_in_child([&] {
            CountingAllocator alloc;
            const u32 e = make_engine(alloc, 0x4000);
            g_sound_bridge.engine = e;
            g_sound_bridge.mode = 1;
            static TableRig tables;
            const u32 mm = manager(gsp());
            tables.read(soundbank::write({rec("shot"), rec("hum")}));
            SoundManager& m = ref<SoundManager>(mm);
            m.table = tables.table;
            m.preload = 0;
            for (u32 i : {0u, 1u}) tables.entry(i).loaded = 1;
            f_001c9958(0, 0, 0, 0, gsp());
            const bool kept_at_once = tables.entry(0).loaded && tables.entry(1).loaded;
            m.slot_entry[0] = tables.find("hum");  // plays again before the unload runs
            if (advanced) store32(e + kEngUpdateCounter, load32(e + kEngUpdateCounter) + 1);
            static int state[3];
            state[0] = kept_at_once;
            std::atexit([] {
                std::printf("at_once=%d shot=%d hum=%d\n", state[0], tables.entry(0).loaded,
                            tables.entry(1).loaded);
                std::fflush(stdout);
            });
            // The update runs the due unloads, then the music update stops at the sound switch
            // (sound off here).
            sound_off();
            f_001ca18c(mm, 0, 0, 0, gsp());
            std::exit(0);  // the report above runs at exit
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, advanced ? "at_once=1 shot=0 hum=1\n" : "at_once=1 shot=1 hum=1\n") << advanced;
    }
}

// ---- the level loader's thread against the game thread's frame ----

// The engine lock of the interleaving tests: a recursive lock of the test's own, through the
// engine's lock callbacks, which lets the game thread wait before its n-th lock of a frame while
// the other thread does its part.
struct Interleave {
    static inline std::recursive_mutex lock;
    static inline std::thread::id game_thread;
    static inline int pause_at = 0;  // the game thread's lock, from 1, before which it waits; 0: none
    static inline int game_locks = 0;
    static inline std::function<void()> pause;
    static uint64_t take(u32, u32, u32, u32, u32) {
        if (std::this_thread::get_id() == game_thread && pause_at && ++game_locks == pause_at) pause();
        lock.lock();
        return 0;
    }
    static uint64_t give(u32, u32, u32, u32, u32) {
        lock.unlock();
        return 0;
    }
    static void install(u32 engine) {
        store32(engine + kEngLockCallback, stub_of("test interleave lock", take));
        store32(engine + kEngUnlockCallback, stub_of("test interleave unlock", give));
    }
};

// A voice as the manager sees it: a graph whose player node answers "finished" to the query and
// counts the operations that reach it after its release was posted (the audio side frees a
// released graph at its next update: each of them would be a use of freed memory).
struct FakeVoice {
    static inline u32 release_handler = 0;
    static inline int late = 0;
    u32 graph[kGraphNodes / 4 + kVoiceNodes] = {};
    u32 player[16] = {};
    u32 table[4] = {};
    u32 addr() { return gaddr(graph); }
    static uint64_t control(u32 inst, u32 op, u32 block, u32, u32) {
        const u32 voice = load32(inst + kInstGraph);
        if (releases(voice) > 0) late++;
        if (op == kOpQuery && block) ref<u8>(block + 8) = 1;
        return 0;
    }
    // The releases of `voice` posted and not yet run.
    static int releases(u32 voice) {
        const u32 e = load32(voice + kGraphEngine);
        const u32 base = load32(e + kEngineCommandBase);
        int n = 0;
        for (u32 at = base; at < base + load32(e + kEngineCommandUsed); at += 8)
            if (load32(at) == release_handler && load32(at + 4) == voice) n++;
        return n;
    }
    explicit FakeVoice(u32 engine) {
        for (u32& slot : table) slot = stub_of("test voice player control", control);
        player[kInstVtable / 4] = gaddr(table);
        player[kInstGraph / 4] = addr();
        player[kInstEngine / 4] = engine;
        graph[kGraphEngine / 4] = engine;
        graph[kGraphNodes / 4] = gaddr(player);
        if (!release_handler) {
            // The handler word the engine's graph release posts.
            const u32 used = load32(engine + kEngineCommandUsed);
            f_002aed94(addr(), 0, 0, 0, gsp());
            release_handler = load32(load32(engine + kEngineCommandBase) + used);
            store32(engine + kEngineCommandUsed, used);
        }
    }
};

// The level loader's thread resets the level while the game thread's frame releases the voices
// that have finished: the reset's stop-all stops and releases the same voices. Whichever thread
// comes first, a voice is released once, and no operation reaches it after its release was
// posted. The game thread is held before its query of the voice (the moment of the crash seen:
// the loader released the voice, the audio side freed it, the query called through its freed
// player node) or before its own release, and the loader's stop-all is given that moment; the
// voice is a slot's or the chained sound's.
TEST(SoundManager, AVoiceIsReleasedOnceWhenTheLoadersResetMeetsTheFrame) {
    const struct {
        const char* where;
        bool chained;
        int pause_at;  // 1: before the query (its first lock), 3: before the frame's release
    } rows[] = {{"slot", false, 1}, {"slot", false, 3}, {"chained", true, 1}, {"chained", true, 3}};
    for (const auto& row : rows) {
        const std::string name = std::string(row.where) + " at lock " + std::to_string(row.pause_at);
        const auto r = cvtest::run_in_child([&] {
            CountingAllocator alloc;
            const u32 e = make_engine(alloc, 0x4000);
            g_sound_bridge.engine = e;
            g_sound_bridge.mode = 1;
            Interleave::install(e);
            f_002ce930(e, 0, 0, 0, gsp());  // the registry the query looks in, made before the frame
            Interleave::game_thread = std::this_thread::get_id();
            static TableRig tables;
            tables.read(soundbank::write({rec("shot"), rec("hum")}));
            const u32 mm = manager(gsp());
            SoundManager& m = ref<SoundManager>(mm);
            m.table = tables.table;
            m.preload = kPreloadOrdinary | kPreloadChained | kPreloadAll;  // the reset unloads nothing
            sound_off();  // the frame's music update has nothing to start
            static FakeVoice voice(e);
            store32(e + kEngineCommandUsed, 0);
            if (row.chained) {
                m.chained = tables.find("hum");
                ref<SoundEntry>(m.chained).voice = voice.addr();
            } else {
                m.slot_entry[0] = tables.find("shot");
                m.slot_voice[0] = voice.addr();
            }
            std::atomic<bool> go{false}, done{false};
            std::thread loader([&] {
                while (!go) std::this_thread::yield();
                f_001c9958(0, 0, 0, 0, gsp());
                done = true;
            });
            // The loader's reset is given a quarter of a second; held off by the frame, it runs after.
            Interleave::pause = [&] {
                go = true;
                for (int k = 0; k < 250 && !done; k++)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            Interleave::pause_at = row.pause_at;
            f_001ca18c(mm, 0, 0, 0, gsp());
            Interleave::pause_at = 0;
            go = true;
            loader.join();
            std::printf("releases=%d late=%d\n", FakeVoice::releases(voice.addr()), FakeVoice::late);
            std::fflush(stdout);
            // Doubled releases are never run: they name one graph twice.
            store32(e + kEngineCommandUsed, 0);
            g_sound_bridge.engine = 0;
        });
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, "releases=1 late=0\n") << name;
    }
}

// ---- what another thread does while the sound code waits for the disk or sleeps ----

// The game thread's side of the two tests below: while the other thread is held inside a sample
// file's read or inside a pause, the game thread asks whether a sound plays and plays a sound,
// both of which take the sound lock. The held thread waits for that
// (for as long as the test's limit leaves); had it held the lock, the game thread would wait for it
// and the child would reach its limit.
struct HeldMoment {
    static inline std::atomic<bool> held{false}, game_done{false};
    static inline bool done_while_held = false;
    // Runs on the held thread, the first time only.
    static void hold() {
        if (held.exchange(true)) return;
        cvtest::wait_within_limit([] { return game_done.load(); });
        done_while_held = game_done;
    }
    // Runs on the game thread.
    static void play_meanwhile(const char* sound, const char* what) {
        cvtest::wait_within_limit([] { return held.load(); });
        cvtest::road_step(std::string(what) +
                          ": the game thread asks and plays while the other thread is held");
        Name name(sound);
        f_001c9f0c(u32(-1), name.addr(), 0, 0, gsp());
        f_001c9edc(name.addr(), 0, 0, 0, gsp());
        game_done = true;
    }
};

void sound_on() {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, gsp())) + TUNING_SOUND_ON) = 1;
}

// The platform file's read operation, held when it reads the held sample file.
constexpr u32 kFileReadSlot = 13;
const char* g_held_file = "";
uint64_t held_read(u32 file, u32 dest, u32 count, u32, u32 sp) {
    const auto& f = ref<PlatformFile>(file);
    if (f.path.begin && std::strstr(ptr<char>(f.path.begin), g_held_file)) HeldMoment::hold();
    return f_002716f8(file, dest, count, 0, sp);
}

// In a child: the sound "shot" of two sample files in the table of the manager, whose preload
// takes every entry, with the sound switched on. Answers the manager.
u32 manager_with_shot(TableRig& tables) {
    sound_on();
    static cvtest::TempDir dir;
    static BaseDirectory base(dir.path());
    const std::string folder = dir.path() + "/" + kSampleFolder;
    EXPECT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
    for (const char* file : {"shot_a.wav", "shot_b.wav"}) cvtest::write_bytes(folder + file, {1, 2});
    tables.read(soundbank::write({rec("shot", {"shot_a.wav", "shot_b.wav"})}));
    static u32 random[6];
    f_003076c4(gaddr(random), 0, 0, 0, gsp());
    tables.entry(0).random = gaddr(random);
    const u32 mm = manager(gsp());
    ref<SoundManager>(mm).table = tables.table;
    ref<SoundManager>(mm).preload = kPreloadAll;
    return mm;
}

// The pairs in the sample list of entry 0, then the blocks of `tables`' allocator beyond `live` left
// once the entry is unloaded (only the list's storage block when nothing was doubled).
std::string pairs_and_left_after_unload(TableRig& tables, int live) {
    const SoundEntry& shot = tables.entry(0);
    const u32 pairs = (ref<GuestVector>(shot.samples).end - ref<GuestVector>(shot.samples).begin) / 8;
    f_001ca3e4(tables.table_entry_addr(0), 0, 0, 0, gsp());
    return "pairs=" + std::to_string(pairs) + " left=" + std::to_string(tables.alloc.live - live);
}

// The two ways the level loader's thread reads a sound's samples: the level's preload, and a play of
// a sound not yet in memory (a placed object starting its sound while the level is populated).
const struct LoaderRoad {
    const char* what;
    void (*load)(u32 manager);
} kLoaderRoads[] = {
    {"level preload", [](u32 mm) { f_001c8b60(mm, 0, 0, 0, gsp()); }},
    {"play",
     [](u32) {
         Name shot("shot");
         f_001c9edc(shot.addr(), 0, 0, 0, gsp());
     }},
};

// The level loader's thread reads a sound's samples while the game thread's frames go on.
// Meanwhile the game thread plays the same sound and so reads its samples too: what the thread
// that comes second has read is given back, not added twice.
TEST(SoundSamples, TheFramesDoNotWaitWhileTheLoaderReadsASample) {
    ensure_environment();
    for (const auto& row : kLoaderRoads) {
        const auto r = cvtest::run_in_child([&] {
            static TableRig tables;
            const u32 mm = manager_with_shot(tables);
            const int live = tables.alloc.live;
            g_held_file = "shot_b.wav";
            vt_PlatformFile[kFileReadSlot] = stub_of("test held sample read", held_read);
            std::thread loader([&] { row.load(mm); });
            HeldMoment::play_meanwhile("shot", row.what);
            loader.join();
            const std::string pairs = pairs_and_left_after_unload(tables, live);
            std::printf("done while held=%d %s\n", HeldMoment::done_while_held, pairs.c_str());
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << row.what << r.err;
        EXPECT_EQ(r.out, "done while held=1 pairs=2 left=1\n") << row.what;
    }
}

// The loader's thread parked after its n-th hold of the sound lock, while the game thread plays.
struct ParkedLoader {
    static inline int park_after = 0;
    static inline std::atomic<bool> parked{false}, game_done{false};
    static inline thread_local bool on_loader = false;
    static inline thread_local int holds = 0;
    static void after_hold() {
        if (!on_loader || ++holds != park_after) return;
        parked = true;
        cvtest::wait_within_limit([] { return game_done.load(); });
    }
};

// Between any two of the loader's holds of the sound lock until its load of the sound has ended
// (after it saw the sound unloaded, after it took the file names, ...), the game thread plays the
// sound and so loads it whole; then the loader goes on. The sound's two variants are listed once,
// and its memory is given back whole at its unload. Each moment is tried in turn.
TEST(SoundSamples, ASoundLoadedWhileTheLoaderWaitsBetweenItsHoldsIsListedOnce) {
    ensure_environment();
    constexpr int kMostHolds = 16;
    for (const auto& row : kLoaderRoads) {
        bool loading = true;  // the loader was parked before its load of the sound had ended
        int n = 1;
        for (; loading && n <= kMostHolds; n++) {
            const std::string name = std::string(row.what) + ", parked after hold " + std::to_string(n);
            const auto r = cvtest::run_in_child([&] {
                static TableRig tables;
                const u32 mm = manager_with_shot(tables);
                const int live = tables.alloc.live;
                ParkedLoader::park_after = n;
                SoundLock::after_hold = ParkedLoader::after_hold;
                std::atomic<bool> loader_done{false};
                std::thread loader([&] {
                    ParkedLoader::on_loader = true;
                    row.load(mm);
                    loader_done = true;
                });
                cvtest::wait_within_limit([&] { return ParkedLoader::parked || loader_done; });
                const bool loading_at_park = ParkedLoader::parked && !tables.entry(0).loaded;
                Name shot("shot");
                if (ParkedLoader::parked) f_001c9edc(shot.addr(), 0, 0, 0, gsp());
                ParkedLoader::game_done = true;
                loader.join();
                SoundLock::after_hold = nullptr;
                const std::string pairs = pairs_and_left_after_unload(tables, live);
                std::printf("loading=%d %s\n", loading_at_park, pairs.c_str());
                std::fflush(stdout);
            });
            EXPECT_EQ(r.status, 0) << name << r.err;
            loading = r.out.rfind("loading=1", 0) == 0;
            EXPECT_EQ(r.out.substr(r.out.find(' ') + 1), "pairs=2 left=1\n") << name;
        }
        EXPECT_FALSE(loading) << row.what << ": still loading after " << kMostHolds << " holds";
        EXPECT_GT(n, 2) << row.what << ": the loader was never parked while it loaded";
    }
}

}  // namespace

// Every sleep of the game's clock; the music stop's pause (10 ms) is held when a test asks for it.
extern "C" uint64_t __real_imp_nanosleep(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
namespace {
std::atomic<bool> g_hold_pauses{false};
}  // namespace
extern "C" uint64_t __wrap_imp_nanosleep(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) {
    if (g_hold_pauses && r0 && load32(r0) == 0 && load32(r0 + 4) == 10000000u) HeldMoment::hold();
    return __real_imp_nanosleep(r0, r1, r2, r3, sp);
}

namespace {

// Stopping the music pauses the stopping thread for a moment: the level loader's reset stops the
// music (its request of the level's track does), and the game thread's frames go on meanwhile.
// The requests that stop a playing music track: the stop, the request of another track, the music
// update with the sound switched off, and a stop made while the thread holds the lock already.
TEST(SoundManager, TheFramesDoNotWaitWhileTheMusicStopPauses) {
    ensure_environment();
    const struct {
        const char* what;
        void (*stop)(u32 manager);
    } rows[] = {
        {"stop", [](u32 mm) { f_001c8af4(mm, 0, 0, 0, gsp()); }},
        {"request",
         [](u32 mm) {
             Name other("hum");
             f_001c95a8(mm, other.addr(), 0, 0, gsp());
         }},
        {"update with the sound off",
         [](u32 mm) {
             sound_off();
             f_001ca034(mm, 0, 0, 0, gsp());
         }},
        {"stop inside another hold",  // as the frame's update runs inside the frame's hold
         [](u32 mm) {
             const SoundLock outer;
             f_001c8af4(mm, 0, 0, 0, gsp());
         }},
    };
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&] {
            CountingAllocator alloc;
            const u32 e = make_engine(alloc, 0x4000);
            g_sound_bridge.engine = e;
            g_sound_bridge.mode = 1;
            f_002ce930(e, 0, 0, 0, gsp());
            sound_on();
            static TableRig tables;
            tables.read(soundbank::write({rec("theme"), rec("hum")}));
            const u32 mm = manager(gsp());
            SoundManager& m = ref<SoundManager>(mm);
            m.table = tables.table;
            m.preload = kPreloadAll;  // the stop unloads nothing
            static FakeVoice voice(e);
            tables.entry(1).loaded = 1;  // "hum" has nothing to read
            m.music = tables.find("theme");
            ref<SoundEntry>(m.music).voice = voice.addr();

            g_hold_pauses = true;
            std::thread stopper([&] { row.stop(mm); });
            HeldMoment::play_meanwhile("hum", row.what);
            stopper.join();
            std::printf("done while held=%d theme's voice=%u\n", HeldMoment::done_while_held,
                        ref<SoundEntry>(tables.find("theme")).voice);
            std::fflush(stdout);
            store32(e + kEngineCommandUsed, 0);
            g_sound_bridge.engine = 0;
        });
        EXPECT_EQ(r.status, 0) << row.what << r.err;
        EXPECT_EQ(r.out, "done while held=1 theme's voice=0\n") << row.what;
    }
}

// Initialisation takes the preload flags as asked, except on the two named device classes; a
// device that gives no name (the platform's model text missing) keeps them too.
TEST(SoundManager, InitialisationPicksThePreloadFromTheDeviceName) {
    const struct {
        const char* name;  // null: the device answers no name
        u32 preload;
    } table[] = {{nullptr, 5}, {"standin-device-low", 0}, {"standin-device-mid", 2}, {"another", 5}};
    for (const auto& row : table) {
        const auto r = cvtest::run_in_child([&] {
            if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
            static ktest::FakeObject device("device");
            static const char* name;
            name = row.name;
            device.hook = [](u32 slot, u32, u32, u32, u32) -> u64 {
                return slot == 2 && name ? ret(gaddr(name)) : ret(0);
            };
            static KernelModule module{};
            g_kernel.module = gaddr(&module);
            g_kernel.module300 = device.addr();
            // A settings provider with empty texts: the sound bank is looked for and not found.
            static ktest::FakeObject settings("settings");
            settings.hook = [](u32, u32, u32, u32, u32) -> u64 { return ret(gaddr(u"")); };
            f_003481ec(settings.addr(), 0, 0, 0, gsp());
            const u32 mm = manager(gsp());
            f_001c8bb8(mm, 5, 0, 0, gsp());
            std::printf("preload=%u table=%d\n", ref<SoundManager>(mm).preload,
                        ref<SoundManager>(mm).table != 0);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << (row.name ? row.name : "no name") << r.err;
        EXPECT_EQ(r.out, "preload=" + std::to_string(row.preload) + " table=1\n")
            << (row.name ? row.name : "no name");
    }
}

// What the distance gain and the pan post to a voice's gain and panner nodes.
TEST(SoundPositioning, GainFallsWithTheSquareOfTheDistanceBetweenTheBounds) {
    CountingAllocator alloc;
    const u32 e = make_engine(alloc, 0x4000);
    ASSERT_NE(e, 0u);
    g_sound_bridge.engine = e;
    u32 nodes[kVoiceNodes][8] = {};
    u32 voice[kGraphNodes / 4 + kVoiceNodes] = {};
    for (u32 i = 0; i < kVoiceNodes; i++) {
        nodes[i][kInstEngine / 4] = e;
        voice[kGraphNodes / 4 + i] = gaddr(nodes[i]);
    }
    auto posted = [&](u32 node) {
        std::vector<float> values;
        const u32 base = load32(e + kEngineCommandBase);
        for (u32 at = base; at < base + load32(e + kEngineCommandUsed); at += 16)
            if (load32(at + 4) == gaddr(nodes[node]) && load32(at + 8) == 0)
                values.push_back(ref<float>(at + 12));
        return values;
    };
    const float m = 2.0f, M = 10.0f, volume = 0.5f;
    const struct {
        float sx, sy, sz;
        float gain;
    } table[] = {
        {0, 0, 0, 0.5f},             // at the listener: the minimum distance
        {1, 1, 0, 0.5f},             // inside the minimum distance
        {2, 0, 0, 0.5f},             // at the minimum distance
        {4, 0, 0, 0.5f * 4 / 16},    // r² = 16
        {0, 3, 4, 0.5f * 4 / 25},    // r² = 25
        {10, 0, 0, 0.5f * 4 / 100},  // at the maximum distance
        {0, 0, 50, 0.5f * 4 / 100},  // beyond it
    };
    const float d[4] = {0, 0, 1, 1};
    for (const auto& row : table) {
        store32(e + kEngineCommandUsed, 0);
        const float s[4] = {row.sx, row.sy, row.sz, 1};
        f_001c78a8(gaddr(voice), gaddr(d), gaddr(s), fbits(volume),
                   StackArgs(gsp(), {fbits(m), fbits(M)}).sp);
        EXPECT_EQ(posted(kVoiceGain), std::vector<float>{row.gain})
            << row.sx << " " << row.sy << " " << row.sz;
        const float expected_pan = float((double(float(std::atan2(0.0, 1.0))) -
                                          double(float(std::atan2(double(row.sx), double(row.sz))))) /
                                         double(kPanDivisor));
        ASSERT_EQ(posted(kVoicePanner).size(), 1u);
        EXPECT_NEAR(posted(kVoicePanner)[0], expected_pan * kPanScale, 1e-6f * kPanScale);
    }
    // A sound to the listener's right and one to its left pan to opposite sides.
    store32(e + kEngineCommandUsed, 0);
    const float right[4] = {1, 0, 1, 1}, left[4] = {-1, 0, 1, 1};
    f_001c77f4(gaddr(voice), gaddr(d), gaddr(right), 0, gsp());
    f_001c77f4(gaddr(voice), gaddr(d), gaddr(left), 0, gsp());
    const auto pans = posted(kVoicePanner);
    ASSERT_EQ(pans.size(), 2u);
    EXPECT_NEAR(pans[0], -0.25f * kPanScale, 1e-6f * kPanScale);
    EXPECT_NEAR(pans[1], 0.25f * kPanScale, 1e-6f * kPanScale);
    // A null voice posts nothing.
    store32(e + kEngineCommandUsed, 0);
    f_001c77f4(0, gaddr(d), gaddr(right), 0, gsp());
    EXPECT_EQ(load32(e + kEngineCommandUsed), 0u);
    g_sound_bridge.engine = 0;
}

// A handle forwards its slot, name and position to the manager; its destructor stops the sound
// and no slot keeps the handle's position.
TEST(SoundHandles, MoveQueryAndDestroyGoThroughTheHandlesSlot) {
    static TableRig tables;
    tables.read(soundbank::write({rec("shot"), rec("hum")}));
    SoundManager& m = ref<SoundManager>(manager(gsp()));
    m.table = tables.table;
    m.slot_entry[2] = tables.find("shot");
    Name shot("shot");
    alignas(8) u8 handle[72] = {};
    const float start[4] = {1, 2, 3, 1};
    f_001c6e00(gaddr(handle), shot.addr(), gaddr(start), 0, gsp());
    EXPECT_EQ(ref<s32>(gaddr(handle)), -1);
    EXPECT_EQ(m.slot_position[2], 0u);                         // index -1 moves nothing
    EXPECT_EQ(f_001c6c68(gaddr(handle), 0, 0, 0, gsp()), 1u);  // -1 searches every slot

    ref<s32>(gaddr(handle)) = 2;
    const float moved[4] = {4, 5, 6, 1};
    f_001c6d48(gaddr(handle), gaddr(moved), 0, 0, gsp());
    EXPECT_EQ(m.slot_position[2], gaddr(handle) + 24);
    EXPECT_EQ(ref<float>(gaddr(handle) + 28), 5.0f);
    ref<s32>(gaddr(handle)) = 1;
    EXPECT_EQ(f_001c6c68(gaddr(handle), 0, 0, 0, gsp()), 0u);  // slot 1 does not hold it
    ref<s32>(gaddr(handle)) = 2;
    f_001c6d74(gaddr(handle), 0, 0, 0, gsp());
    EXPECT_EQ(m.slot_entry[2], 0u);
    EXPECT_EQ(m.slot_position[2], 0u);

    // A handle started again into another slot while its first sound still plays: when it goes,
    // the first slot plays on but no longer follows the handle's position.
    f_001c6e00(gaddr(handle), shot.addr(), gaddr(start), 0, gsp());
    m.slot_entry[2] = m.slot_entry[4] = tables.find("shot");
    ref<s32>(gaddr(handle)) = 2;
    f_001c6d48(gaddr(handle), gaddr(moved), 0, 0, gsp());
    ref<s32>(gaddr(handle)) = 4;
    f_001c6d48(gaddr(handle), gaddr(moved), 0, 0, gsp());
    ASSERT_EQ(m.slot_position[2], gaddr(handle) + 24);
    f_001c6d74(gaddr(handle), 0, 0, 0, gsp());
    EXPECT_EQ(m.slot_entry[4], 0u);
    EXPECT_EQ(m.slot_entry[2], tables.find("shot"));
    EXPECT_EQ(m.slot_position[2], 0u);
    m.slot_entry[2] = 0;
    m.table = 0;
}

// A named WString with a real ContainerAllocator, as game objects hand names to handles.
struct OwnedName : Name {
    explicit OwnedName(const char* s) : Name(s) { f_00348210(gaddr(&w.alloc0), 0, 0, 0, gsp()); }
};

std::u16string text_of(const WStr& w) {
    return std::u16string(ptr<char16_t>(w.begin), (w.end - w.begin) / 2);
}

// Construction copies the name with its allocator words and leaves the position alone; stop goes
// to the handle's slot (or every slot of its name); the start skips the single-instance sound
// while it plays anywhere and otherwise asks the manager to play.
TEST(SoundHandles, ConstructStopAndStartGoToTheManagerWithTheHandlesSlotAndName) {
    static TableRig tables;
    tables.read(soundbank::write({rec("shot"), rec("hum"), rec(kSingleInstanceSound)}));
    SoundManager& m = ref<SoundManager>(manager(gsp()));
    m.table = tables.table;
    OwnedName shot("shot"), single(kSingleInstanceSound);
    alignas(8) u8 handle[72], single_handle[72];
    std::memset(handle, 0xEE, sizeof handle);
    f_001c6dbc(gaddr(handle), shot.addr(), 0, 0, gsp());
    const WStr& copied = ref<WStr>(gaddr(handle) + 4);
    EXPECT_EQ(ref<s32>(gaddr(handle)), -1);
    EXPECT_NE(copied.begin, shot.w.begin);
    EXPECT_EQ(text_of(copied), u"shot");
    EXPECT_EQ(copied.alloc0, shot.w.alloc0);
    EXPECT_EQ(copied.alloc1, shot.w.alloc1);
    EXPECT_EQ(load32(gaddr(handle) + 24), 0xEEEEEEEEu);

    // Stop: the handle's own slot, or with -1 every slot that holds its name.
    const u32 e_shot = tables.find("shot"), e_single = tables.find(kSingleInstanceSound);
    m.slot_entry[1] = m.slot_entry[3] = e_shot;
    ref<s32>(gaddr(handle)) = 3;
    f_001c6c4c(gaddr(handle), 0, 0, 0, gsp());
    EXPECT_EQ(m.slot_entry[3], 0u);
    EXPECT_EQ(m.slot_entry[1], e_shot);
    m.slot_entry[3] = e_shot;
    ref<s32>(gaddr(handle)) = -1;
    f_001c6c4c(gaddr(handle), 0, 0, 0, gsp());
    EXPECT_EQ(m.slot_entry[1], 0u);
    EXPECT_EQ(m.slot_entry[3], 0u);

    // The single-instance sound playing in any slot: its handle's start changes nothing.
    f_001c6dbc(gaddr(single_handle), single.addr(), 0, 0, gsp());
    ref<s32>(gaddr(single_handle)) = 4;
    m.slot_entry[5] = e_single;
    f_001c6c74(gaddr(single_handle), 0, 0, 0, gsp());
    EXPECT_EQ(ref<s32>(gaddr(single_handle)), 4);
    EXPECT_EQ(m.slot_entry[5], e_single);

    // Any other start reaches the manager's play, which asks the sound switch first (sound off
    // here, so it plays nothing).
    const struct {
        u8* h;
        bool single_playing;
    } plays[] = {{single_handle, false}, {handle, true}};
    for (const auto& row : plays) {
        m.slot_entry[5] = row.single_playing ? e_single : 0;
        const auto r = cvtest::run_in_child([&] {
            sound_off();
            f_001c6c74(gaddr(row.h), 0, 0, 0, gsp());
        });
        EXPECT_EQ(r.status, 0) << r.err;
    }
    m.slot_entry[5] = 0;
    f_001c6d74(gaddr(handle), 0, 0, 0, gsp());
    f_001c6d74(gaddr(single_handle), 0, 0, 0, gsp());
    m.table = 0;
}

// The menu, victory and level requests each ask the manager for their own track.
TEST(SoundHandles, TheFixedMusicRequestsAskForTheirOwnTracks) {
    static TableRig tables;
    tables.read(soundbank::write({rec("music_menu"), rec("music_victory"), rec("music_level")}));
    sound_off();
    ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, gsp())) + TUNING_SOUND_ON) = 1;
    SoundManager& m = ref<SoundManager>(manager(gsp()));
    m.table = tables.table;
    const struct {
        fn_t request;
        const char* track;
    } rows[] = {{f_001c6a20, "music_menu"}, {f_001c6b00, "music_victory"}, {f_001c693c, "music_level"}};
    for (const auto& [request, track] : rows) {
        m.music = 0;
        request(0, 0, 0, 0, gsp());
        EXPECT_EQ(m.music, tables.find(track)) << track;
    }
    m.music = 0;
    m.table = 0;
    sound_off();
}

// Labels of linked level objects by kind.
TEST(EntityLabels, EachKindComposesItsText) {
    ensure_environment();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    static const char16_t gate[] = u"Gate";
    alignas(8) u32 naming[12] = {};
    naming[0] = gaddr(gate);
    naming[1] = gaddr(gate) + 8;
    naming[2] = naming[1];
    naming[10] = 11;
    naming[11] = 12;
    alignas(8) u32 attached[64] = {};
    attached[172 / 4] = gaddr(naming);
    alignas(8) u32 object[100] = {};
    object[44 / 4] = gaddr(attached);
    object[376 / 4] = 3;
    object[388 / 4] = 7;
    const struct {
        u32 kind;
        const char16_t* label;
    } table[] = {{0, u"Gate -> "},     {1, u""},           {2, u"Gate #7"}, {3, u"Gate #7.3:11"},
                 {4, u"Gate #7.3/12"}, {5, u"level exit"}, {6, u""}};
    for (const auto& row : table) {
        object[372 / 4] = row.kind;
        WStringWords out{};
        f_001c6430(gaddr(&out), gaddr(object), 0, 0, gsp());
        EXPECT_EQ(std::u16string(ptr<char16_t>(out.begin), (out.end - out.begin) / 2),
                  std::u16string(row.label))
            << row.kind;
    }
}

// The Init native fills the bridge from the Java side once; the JavaVM word comes last.
TEST(AudioCoreInit, FillsTheBridgeOnceWithTheTrackAndAPeriodArray) {
    ensure_environment();
    const u32 b = gaddr(&g_audio_track_bridge);
    for (u32 off = 8; off <= 44; off += 4) store32(b + off, 0);
    const u32 env = gaddr(g_env_obj);
    const u32 track = new_obj(K_OBJECT, "android/media/AudioTrack", nullptr, 0);
    const u32 init = find_export("Java_com_qx_QXAudioCore_AndroidQXAudioCore_Init");
    ASSERT_EQ(init, g_base + guest_addr_of(f_002abb80));
    EXPECT_NE(find_export("Java_com_qx_QXAudioCore_AndroidQXAudioCore_Release"), 0u);

    testing::internal::CaptureStdout();
    f_002abb80(env, 0, track, 4096, StackArgs(gsp(), {1, 22050}).sp);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(load32(b + kBrVm), gaddr(g_vm_obj));
    EXPECT_EQ(load32(b + kBrInitChannels), 1u);
    EXPECT_EQ(load32(b + kBrInitFrames), 4096u);
    EXPECT_EQ(load32(b + kBrInitRate), 22050u);
    EXPECT_EQ(load32(b + kBrTrack), track);
    EXPECT_NE(load32(b + 28), 0u);
    for (u32 off : {kBrPlay, kBrStop, kBrWrite}) EXPECT_NE(load32(b + off), 0u) << off;
    EXPECT_NE(load32(b + kBrPlay), load32(b + kBrWrite));
    const JObj* array = obj_at(load32(b + kBrArray));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->n, 512u);

    // A second call changes nothing.
    f_002abb80(env, 0, new_obj(K_OBJECT, "android/media/AudioTrack", nullptr, 0), 1024,
               StackArgs(gsp(), {2, 48000}).sp);
    EXPECT_EQ(load32(b + kBrInitChannels), 1u);
    EXPECT_EQ(load32(b + kBrInitRate), 22050u);
    EXPECT_EQ(load32(b + kBrTrack), track);
    // Release does nothing.
    f_002abb98(env, 0, 0, 0, gsp());
    EXPECT_EQ(load32(b + kBrVm), gaddr(g_vm_obj));
    for (u32 off = 8; off <= 44; off += 4) store32(b + off, 0);
}

}  // namespace
