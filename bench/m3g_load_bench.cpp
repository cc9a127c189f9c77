// Loading an M3G model of about 1 MB (a world with a textured 32,767-vertex mesh, a skinned mesh,
// an animation and a further float vertex array) from memory through the model loader, against
// reading the same file into memory with the host's stdio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/file_load_util.h"
#include "game/core/heap.h"
#include "game/scene/m3g_loader.h"
#include "host.h"
#include "protos.h"
#include "tools/m3g_writer.h"

namespace {

m3gw::Bytes big_model() {
    m3gw::SampleScene s(32767);
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 20000 * 3; i++) values.push_back(0x3F800000u + i);
    s.file.add(m3gw::T_VERTEX_ARRAY, m3gw::vertex_array({}, 4, 3, 20000, values));
    return s.file.bytes();
}

struct ModelFile {
    std::string path;
    m3gw::Bytes bytes = big_model();
    size_t size = bytes.size();
    ModelFile() {
        char name[] = "/tmp/cvbench-m3g-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            std::perror("bench file");
        close(fd);
        path = name;
    }
    ~ModelFile() { unlink(path.c_str()); }
};

// Reads the model's bytes from a memory stream through a fresh loader and drops it; false when
// nothing loaded.
bool load_once(const ModelFile& file) {
    u32 view[4] = {};
    f_003529ac(gaddr(view), gaddr(file.bytes.data()), u32(file.size), 0, g_sp0);
    SharedPtr stream{gaddr(view), 0};
    WString directory{};
    f_00348210(gaddr(&directory.alloc), 0, 0, 0, g_sp0);
    f_0003dbb0(gaddr(&directory), 0, 0, 0, g_sp0);
    M3gLoader loader{};
    f_00324a6c(gaddr(&loader), 0, 0, 0, g_sp0);
    WordVector roots{};
    f_0032aed4(gaddr(&roots), gaddr(&loader), gaddr(&stream), gaddr(&directory), StackArgs(g_sp0, {1}).sp);
    const bool ok = roots.end != roots.begin;
    for (u32 at = roots.begin; at != roots.end; at += 4) f_0003da64(ref<u32>(at), 0, 0, 0, g_sp0);
    if (roots.begin) f_0027e660(roots.begin, 0, 0, 0, g_sp0);
    f_003659bc(gaddr(&loader), 0, 0, 0, g_sp0);
    f_00048dc4(gaddr(&directory), 0, 0, 0, g_sp0);
    return ok;
}

void BM_M3gModelLoad(benchmark::State& state) {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, g_sp0);
    ModelFile file;
    if (!benchutil::loading_available([&] { return load_once(file); })) {
        state.SkipWithError("model loading is not available in this build");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(load_once(file));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

// The reference: the same file read into memory by the host.
void BM_M3gModelHostRead(benchmark::State& state) {
    ModelFile file;
    benchutil::host_read(state, file.path, file.size);
}

}  // namespace

BENCHMARK(BM_M3gModelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_M3gModelHostRead)->Unit(benchmark::kMillisecond);
