// One profile setter call (the profile document cloned, then the profile and the progress saved,
// each written beside its file, synced, renamed over it with the old file kept as the backup)
// against writing the same bytes the plainest safe way: write, fsync and rename, file by file.
// Goal: the setter takes at most 1.5 times the plain writes.
//
// The setter's store is mounted over the benchmark's folder, which cannot be taken back (a
// second mount at the same place merges the folders), so the setter runs in a child process
// (child_worker.h) and the harness's process stays as it was for the benchmarks after it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_guest_util.h"
#include "child_worker.h"
#include "game/core/heap.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "host.h"
#include "protos.h"
#include "ratios.h"
#include "save_bench_util.h"

namespace {

using benchguest::bsp;

std::string& folder() {
    static std::string f;
    return f;
}

std::vector<u8> read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, bsp())); }

// The store with a profile of default settings, saved once (so both files and their backups exist).
bool prepare() {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, bsp());
    if (!benchsave::mount_save_root(folder(), bsp())) return false;
    ref<ProfileStore>(store()).profileDocument.ptr = ps::own_document(ps::new_empty_document(bsp()), bsp());
    f_001be4ac(store(), 0, 0, 0, bsp());
    return true;
}

// Whether the whole setter path is written in this build (a child process tries it first), and
// its files are in the folder.
bool setter_path_runs() {
    const pid_t child = fork();
    if (child == 0) {
        if (!prepare()) std::_Exit(1);
        f_001bc650(store(), 1, 0, 0, bsp());
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ready() {
    static const bool ok = [] {
        char dir[] = "/tmp/cv-profile-bench-XXXXXX";
        if (!mkdtemp(dir)) return false;
        folder() = dir;
        // The save folder goes with the harness's process (its fork ends without exit handlers).
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return setter_path_runs();
    }();
    return ok;
}

// In the child: the setter, with the control scheme it sets changing at every call, on real time
// (the call waits for the disk, as the plain writes do).
std::string setter_calls(benchmark::IterationCount n, benchutil::JobReport&) {
    const benchsave::StoreWatch watch;
    static u32 value = 0;
    for (benchmark::IterationCount i = 0; i < n; i++) f_001bc650(store(), (value++) & 3, 0, 0, bsp());
    if (const std::string failed = watch.failed(); !failed.empty())
        return benchratio::work_failure_text("the setter's stores failed: " + failed);
    return "";
}

benchutil::ChildWorker& setter_child() {
    static benchutil::ChildWorker worker(
        [] { return prepare() ? std::string() : std::string("the save folder could not be mounted"); },
        {setter_calls}, false);
    return worker;
}

void BM_ProfileSetter(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("the setter path reaches a part of the game not written in this build");
        return;
    }
    benchutil::time_in_child(state, setter_child(), 0);
}
BENCHMARK(BM_ProfileSetter)->Unit(benchmark::kMillisecond)->UseManualTime();

bool write_sync_rename(const std::string& path, const std::vector<u8>& bytes) {
    const std::string temp = path + ".plain";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(temp.c_str(), (path + ".copy").c_str()) == 0;
}

void BM_PlainWriteSyncRename(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("the setter path reaches a part of the game not written in this build");
        return;
    }
    const std::vector<u8> profile = read_all(folder() + "/profile.sav"),
                          progress = read_all(folder() + "/progress.sav");
    for (auto _ : state)
        if (!write_sync_rename(folder() + "/profile.sav", profile) ||
            !write_sync_rename(folder() + "/progress.sav", progress))
            benchratio::work_failed(state, "a plain write failed");
    state.SetBytesProcessed(state.iterations() * int64_t(profile.size() + progress.size()));
}
BENCHMARK(BM_PlainWriteSyncRename)->Unit(benchmark::kMillisecond);

}  // namespace
