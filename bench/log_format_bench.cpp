// The game's own printf engine (bounded vsnprintf) on typical log lines, and small sequential
// reads through a BufferedStream (one memory copy each, one underlying read per buffer).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/core/log_types.h"
#include "host.h"
#include "protos.h"

namespace {

struct Words {
    alignas(8) u32 w[8] = {};
};

void BM_GameVsnprintfLogLine(benchmark::State& state) {
    static const char fmt[] = "%s(%d): %s took %.2f ms";
    Words args;
    u64 ms = dbits(12.5);
    args.w[0] = gaddr("render.cpp");
    args.w[1] = 214;
    args.w[2] = gaddr("draw");
    args.w[4] = lo32(ms);
    args.w[5] = hi32(ms);
    char out[256];
    for (auto _ : state) {
        u64 n = f_002912d8(gaddr(out), sizeof out, gaddr(fmt), gaddr(args.w), g_sp0);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_GameVsnprintfLogLine);

// An underlying stream over host bytes that starts again at the end.
std::vector<u8> g_data(1 << 20, 0x5A);
u32 g_pos = 0;
uint64_t mem_read(u32, u32 dst, u32 count, u32, u32) {
    if (g_pos + count > g_data.size()) g_pos = 0;
    std::memcpy(ptr<void>(dst), g_data.data() + g_pos, count);
    g_pos += count;
    return count;
}
uint64_t mem_tell(u32, u32, u32, u32, u32) { return g_pos; }

void BM_BufferedStreamFourByteReads(benchmark::State& state) {
    static u32 vt[6];
    vt[3] = make_stub("bench_mem_read", &mem_read);
    vt[4] = make_stub("bench_mem_tell", &mem_tell);
    u32 under[1] = {gaddr(vt)};
    std::vector<u8> buffer(4096);
    BufferedStream b{};
    b.vtable = gaddr(vt_BufferedStream);
    b.stream = gaddr(under);
    b.buf_begin = gaddr(buffer.data());
    b.buf_end = b.buf_cap_end = b.buf_begin + 4096;
    u32 field = 0;
    for (auto _ : state) {
        u64 n = f_00347d68(gaddr(&b), gaddr(&field), 4, 0, g_sp0);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BufferedStreamFourByteReads);

}  // namespace
