// Memory stream write throughput against memcpy: 1 MiB written in chunks of 64 bytes and 4 KiB,
// into a stream whose buffer is already large enough (the write path alone) and into a stream that
// grows from empty with factor 2; the reference copies the same chunks with memcpy into a buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/core/kernel_types.h"
#include "game/system/streams/io_stream.h"
#include "game/system/streams/memory_stream.h"
#include "host.h"
#include "protos.h"

namespace {

constexpr u32 TOTAL = 1 << 20;

std::vector<u8>& source() {
    static std::vector<u8> bytes(TOTAL, 0x5A);
    return bytes;
}

void BM_MemcpyChunks(benchmark::State& state) {
    const u32 chunk = u32(state.range(0));
    std::vector<u8> out(TOTAL);
    for (auto _ : state) {
        for (u32 at = 0; at < TOTAL; at += chunk) std::memcpy(out.data() + at, source().data() + at, chunk);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(s64(state.iterations()) * TOTAL);
}
BENCHMARK(BM_MemcpyChunks)->Arg(64)->Arg(4096);

u32 new_stream(float factor) {
    const u32 stream = lo32(f_0027e8e8(sizeof(MemoryIoStream), 0, 0, 0, g_sp0));
    f_0026d35c(stream, 0, 0, 0, g_sp0);
    f_0026d23c(stream, 1, fbits(1.0f), 0, g_sp0);
    f_0026d23c(stream, 4, fbits(factor), 0, g_sp0);
    return stream;
}

void write_all(u32 stream, u32 chunk) {
    for (u32 at = 0; at < TOTAL; at += chunk)
        vcall(stream, io_slot::WRITE, gaddr(source().data() + at), chunk, 0, g_sp0);
}

// The write path alone: the buffer already holds 1 MiB.
void BM_MemoryStreamWrite(benchmark::State& state) {
    const u32 chunk = u32(state.range(0));
    const u32 stream = new_stream(2.0f);
    f_00274510(stream, TOTAL, 0, 0, g_sp0);
    for (auto _ : state) {
        vcall(stream, io_slot::SEEK, 0, 0, 0, g_sp0);
        write_all(stream, chunk);
    }
    vcall(stream, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, g_sp0);
    state.SetBytesProcessed(s64(state.iterations()) * TOTAL);
}
BENCHMARK(BM_MemoryStreamWrite)->Arg(64)->Arg(4096);

// Growing from empty with factor 2: the bytes move once per growth step.
void BM_MemoryStreamWriteGrowing(benchmark::State& state) {
    const u32 chunk = u32(state.range(0));
    for (auto _ : state) {
        const u32 stream = new_stream(2.0f);
        write_all(stream, chunk);
        vcall(stream, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, g_sp0);
    }
    state.SetBytesProcessed(s64(state.iterations()) * TOTAL);
}
BENCHMARK(BM_MemoryStreamWriteGrowing)->Arg(64)->Arg(4096);

}  // namespace
