// One profile setter call (the profile document cloned, then the profile and the progress saved,
// each written beside its file, synced, renamed over it with the old file kept as the backup)
// against writing the same bytes the plainest safe way: write, fsync and rename, file by file.
// Goal: the setter takes at most 1.5 times the plain writes.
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
#include "game/core/heap.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "host.h"
#include "protos.h"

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

void mount_save_folder() {
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, bsp());
    WString root{}, at{};
    const std::u16string dir(folder().begin(), folder().end());
    ps::make_text(root, (dir + u"/").c_str(), bsp());
    ps::make_text(at, u"root", bsp());
    f_0035ebdc(lo32(f_0035df54(0, 0, 0, 0, bsp())), gaddr(&backend), gaddr(&root), gaddr(&at), bsp());
}

// The store with a profile of default settings, saved once (so both files and their backups exist).
void prepare() {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, bsp());
    mount_save_folder();
    ref<ProfileStore>(store()).profileDocument.ptr = ps::own_document(ps::new_empty_document(bsp()), bsp());
    f_001be4ac(store(), 0, 0, 0, bsp());
}

// Whether the whole setter path is written in this build (a child process tries it first).
bool setter_path_runs() {
    const pid_t child = fork();
    if (child == 0) {
        prepare();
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
        if (!setter_path_runs()) return false;
        prepare();
        return true;
    }();
    return ok;
}

void BM_ProfileSetter(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("the setter path reaches a part of the game not written in this build");
        return;
    }
    u32 value = 0;
    for (auto _ : state) f_001bc650(store(), (value++) & 3, 0, 0, bsp());
}
BENCHMARK(BM_ProfileSetter)->Unit(benchmark::kMillisecond);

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
            state.SkipWithError("a plain write failed");
    state.SetBytesProcessed(state.iterations() * int64_t(profile.size() + progress.size()));
}
BENCHMARK(BM_PlainWriteSyncRename)->Unit(benchmark::kMillisecond);

}  // namespace
