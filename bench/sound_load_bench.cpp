// The game thread's longest wait on the sound lock while the level loader's thread preloads a
// level's samples from a slow disk (every read of a sample file takes 4 ms more), against one such
// read of a sample on its own. The game thread asks every 200 microseconds whether a sound plays,
// as frames and sound handles do, and each ask takes the lock. Goal: the longest wait of a load is
// at most a quarter of one slowed read, so that no frame waits for the disk.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_guest_util.h"
#include "game/audio/sound/sound_manager.h"
#include "game/core/heap.h"
#include "game/core/sync_types.h"
#include "game/system/files/platform_file.h"
#include "host.h"
#include "protos.h"
#include "ratios.h"
#include "tools/sound_bank_writer.h"

namespace {

using benchguest::bsp;
using Clock = std::chrono::steady_clock;

constexpr int kReadDelayMs = 4;
constexpr u32 kSounds = 12;
constexpr u32 kVariants = 2;
constexpr auto kFramePause = std::chrono::microseconds(200);

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The slow disk: the read operation of every platform file, which sleeps before reading a file of
// the sample folder.
std::atomic<bool> g_slow{false};
uint64_t slow_read(u32 file, u32 dest, u32 count, u32, u32 sp) {
    const auto& f = ref<PlatformFile>(file);
    if (g_slow && f.path.begin && std::strstr(ptr<char>(f.path.begin), sound::kSampleFolder))
        std::this_thread::sleep_for(std::chrono::milliseconds(kReadDelayMs));
    return f_002716f8(file, dest, count, 0, sp);
}
constexpr u32 kReadSlot = 13;

// The text provider's base directory, where the bank and the sample folder live.
std::u16string g_base_text;
uint64_t base_text(u32, u32, u32, u32, u32) { return ret(gaddr(g_base_text.c_str())); }

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A sound folder of kSounds sounds with kVariants sample files each, the sound table read from
// its bank and the manager holding it with every sound to preload. Made once for the run.
struct Level {
    std::string dir;
    u32 provider[1 + 12] = {};
    u32 table = 0;
    u32 manager = 0;
    u32 playing_name[5] = {};
    std::u16string name_text = u"s0";
    u32 stub_read = 0, stub_text = 0;

    Level() {
        char tmpl[] = "/tmp/cvbench-sound-XXXXXX";
        if (!mkdtemp(tmpl)) return;  // no folder: the loads find nothing, and say so
        dir = tmpl;
        mkdir((dir + "/" + sound::kSampleFolder).c_str(), 0755);
        const std::vector<uint8_t> sample = soundbank::aiff(22050, 1, soundbank::tone(22050, 440, 0.05f));
        std::vector<soundbank::Sound> sounds;
        for (u32 i = 0; i < kSounds; i++) {
            soundbank::Sound s;
            s.name = "s" + std::to_string(i);
            for (u32 v = 0; v < kVariants; v++) {
                s.variants.push_back(s.name + "_" + std::to_string(v) + ".aiff");
                write_file(dir + "/" + sound::kSampleFolder + s.variants.back(), sample);
            }
            sounds.push_back(s);
        }
        write_file(dir + "/" + sound::kBankFileName, soundbank::write(sounds));

        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, bsp());
        const std::string base = dir + "/";
        g_base_text.assign(base.begin(), base.end());
        keep_stub(stub_text, "bench sound base directory", base_text);
        for (u32 k = 1; k < 13; k++) provider[k] = stub_text;
        provider[0] = gaddr(provider + 1);
        const u32 provider_before = lo32(f_00348200(0, 0, 0, 0, bsp()));
        f_003481ec(gaddr(provider), 0, 0, 0, bsp());

        const u32 allocator = lo32(f_00206c44(0, 0, 0, 0, bsp()));
        table = gallocator_aligned(allocator, sizeof(sound::SoundTable), 0, 0, 8, 0, bsp());
        f_001cb588(table, allocator, 0, 0, bsp());
        f_003481ec(provider_before, 0, 0, 0, bsp());
        manager = sound::manager(bsp());
        playing_name[0] = gaddr(name_text.data());
        playing_name[1] = playing_name[2] = playing_name[0] + 2 * u32(name_text.size());
    }
    ~Level() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    u32 entry(u32 i) const { return ref<sound::SoundTable>(table).entries[i]; }
    void unload_all() {
        for (u32 i = 0; i < kSounds; i++) f_001ca3e4(entry(i), 0, 0, 0, bsp());
    }
    // The loaded sample count of every sound, or why the preload did not load them.
    std::string check_loaded() const {
        for (u32 i = 0; i < kSounds; i++) {
            const auto& e = ref<sound::SoundEntry>(entry(i));
            const auto& v = ref<sound::GuestVector>(e.samples);
            if (!e.loaded || (v.end - v.begin) / 8 != kVariants)
                return "sound " + std::to_string(i) + " not loaded";
        }
        return "";
    }
};

// What a benchmark of the level sets for its run and puts back after it: the text provider that
// names the level's folder, the slow disk, the manager's table and preload flags.
class LevelInUse {
public:
    explicit LevelInUse(Level& l) : l_(l) {
        provider_before_ = lo32(f_00348200(0, 0, 0, 0, bsp()));
        f_003481ec(gaddr(l.provider), 0, 0, 0, bsp());
        read_before_ = vt_PlatformFile[kReadSlot];
        keep_stub(l.stub_read, "bench slow sample read", slow_read);
        vt_PlatformFile[kReadSlot] = l.stub_read;
        g_slow = true;
        sound::SoundManager& m = sound::mgr(l.manager);
        table_before_ = m.table;
        preload_before_ = m.preload;
        reserved_before_ = sound::g_sound_statics[6];
        m.table = l.table;
        m.preload = sound::kPreloadAll;
    }
    ~LevelInUse() {
        sound::SoundManager& m = sound::mgr(l_.manager);
        m.table = table_before_;
        m.preload = preload_before_;
        sound::g_sound_statics[6] = reserved_before_;  // the preload reserves two slots
        g_slow = false;
        vt_PlatformFile[kReadSlot] = read_before_;
        f_003481ec(provider_before_, 0, 0, 0, bsp());
    }
    LevelInUse(const LevelInUse&) = delete;
    LevelInUse& operator=(const LevelInUse&) = delete;

private:
    Level& l_;
    u32 provider_before_ = 0, read_before_ = 0, table_before_ = 0, preload_before_ = 0, reserved_before_ = 0;
};

Level& level() {
    static Level l;
    return l;
}

// One level load per iteration: the loader's preload on its own thread, the game thread asking
// meanwhile; the iteration's time is the longest of the game thread's asks.
void BM_GameThreadLockWaitDuringSlowLoad(benchmark::State& state) {
    Level& l = level();
    if (l.table == 0) return benchratio::work_failed(state, "no sound folder could be made");
    const LevelInUse in_use(l);
    for (auto _ : state) {
        l.unload_all();
        std::atomic<bool> done{false};
        std::thread loader([&] {
            f_001c8b60(l.manager, 0, 0, 0, bsp());
            done = true;
        });
        double longest = 0;
        while (!done) {
            const Clock::time_point t = Clock::now();
            f_001c9f0c(u32(-1), gaddr(l.playing_name), 0, 0, bsp());
            longest = std::max(longest, seconds_since(t));
            std::this_thread::sleep_for(kFramePause);
        }
        loader.join();
        state.SetIterationTime(longest);
    }
    if (const std::string why = l.check_loaded(); !why.empty()) benchratio::work_failed(state, why);
}
// A fixed count of loads: the time per iteration is a wait, not the load's length, and would make
// the harness run loads until the waits add up to its minimum time.
BENCHMARK(BM_GameThreadLockWaitDuringSlowLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// One sample file read from the same slow disk: a sound of one variant loaded on its own.
void BM_OneSlowedSampleRead(benchmark::State& state) {
    Level& l = level();
    if (l.table == 0) return benchratio::work_failed(state, "no sound folder could be made");
    const LevelInUse in_use(l);
    const u32 e = l.entry(0);
    auto& variants = ref<sound::GuestVector>(ref<sound::SoundEntry>(e).variants);
    const u32 kept_end = variants.end;
    variants.end = variants.begin + 4;  // its first variant only
    for (auto _ : state) {
        f_001ca3e4(e, 0, 0, 0, bsp());
        const Clock::time_point t = Clock::now();
        f_001ca9e8(e, 0, 0, 0, bsp());
        state.SetIterationTime(seconds_since(t));
    }
    variants.end = kept_end;
    const auto& samples = ref<sound::GuestVector>(ref<sound::SoundEntry>(e).samples);
    if (samples.end - samples.begin != 8) benchratio::work_failed(state, "the sample was not read");
}
BENCHMARK(BM_OneSlowedSampleRead)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCH_RATIO("game thread's longest sound-lock wait in a slow level load / one slowed sample read",
            "BM_GameThreadLockWaitDuringSlowLoad/iterations:8/manual_time",
            "BM_OneSlowedSampleRead/manual_time", false, 0.25);

}  // namespace
