// Loading a record package of about 1 MiB (strings, classes, layouts and some 9,000 instances)
// from a file: the chunk-file loader and the package loader together, against reading the same
// file into memory with the host's stdio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/file_load_util.h"
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "host.h"
#include "protos.h"
#include "tools/record_package_writer.h"

namespace {

recpack::Bytes big_package() {
    recpack::Package p;
    p.classes.push_back({0,
                         0,
                         "Item",
                         16,
                         {{"id", recpack::KIND_VALUE, recpack::T_U32, 0},
                          {"weight", recpack::KIND_VALUE, recpack::T_F32, 4},
                          {"name", recpack::KIND_VALUE, recpack::T_STRING, 8},
                          {"next", recpack::KIND_VALUE, recpack::T_S32, 12}}});
    p.layouts.push_back({1, 16, {{"extra", recpack::KIND_VALUE, recpack::T_U32, 12}}, {{0}, {0}, {0}, {1}}});
    for (u32 i = 0; i < 9000; i++) {
        recpack::Instance x{1, i % 2 ? 1u : 0u, {}};
        x.data.u32(0, i);
        x.data.f32(4, float(i) * 0.5f);
        x.data.u32(8, p.str("item" + std::to_string(i % 500)));
        x.data.s32(12, s32(i + 1));
        x.data.u32(96, 0);  // padding up to about 100 bytes an instance
        p.instances.push_back(x);
    }
    p.roots.push_back({"first", 1});
    return recpack::write(p);
}

struct PackageFile {
    std::string path;
    std::u16string wide;
    size_t size = 0;
    PackageFile() {
        char name[] = "/tmp/cvbench-rpk-XXXXXX";
        const int fd = mkstemp(name);
        const recpack::Bytes bytes = big_package();
        size = bytes.size();
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            std::perror("bench file");
        close(fd);
        path = name;
        wide.assign(path.begin(), path.end());
    }
    ~PackageFile() { unlink(path.c_str()); }
};

// Loads and drops the package; false when it did not load.
bool load_once(const PackageFile& file) {
    WString path{};
    f_00348210(gaddr(&path.alloc), 0, 0, 0, g_sp0);
    f_0003dbb0(gaddr(&path), gaddr(file.wide.data()), gaddr(file.wide.data() + file.wide.size()), 0, g_sp0);
    SharedPtr root{0, 0}, package{0, 0};
    f_0034d240(gaddr(&root), gaddr(&path), 0, 0, g_sp0);
    f_00048dc4(gaddr(&path), 0, 0, 0, g_sp0);
    if (root.obj) f_00343394(gaddr(&package), gaddr(&root), 0, 0, g_sp0);
    const bool ok = package.obj != 0;
    shared_release(package, g_sp0);
    shared_release(root, g_sp0);
    return ok;
}

void BM_RecordPackageLoad(benchmark::State& state) {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, g_sp0);
    PackageFile file;
    if (!benchutil::loading_available([&] { return load_once(file); })) {
        state.SkipWithError("record package loading is not available in this build");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(load_once(file));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

// The reference: the same file read into memory by the host.
void BM_RecordPackageHostRead(benchmark::State& state) {
    PackageFile file;
    benchutil::host_read(state, file.path, file.size);
}

}  // namespace

BENCHMARK(BM_RecordPackageLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPackageHostRead)->Unit(benchmark::kMillisecond);
