// Frame statistics on request (CV_FRAME_STATS=K): each frame's CPU time on the game thread, its
// wall time, and the wall time its GL calls and buffer swap spent in the driver, over the frames
// after the first K; and the game's memory footprint (the break plus its anonymous mappings)
// every 1,000 frames, with its high-water mark and the process's resident size, beside what the
// program holds then: the blocks in use in the game's heap, the host blocks of its C library's
// heap imports, the Java objects and synchronisation objects of the runtime, and the bytes in use
// in the process's heap. The report goes
// to standard error at the loop's end as "[FRAME_STATS] ..." lines.
#pragma once

#include <cstdint>
#include <vector>

// K of CV_FRAME_STATS, or -1 (off) for an unset, negative or non-numeric value.
int frame_stats_skip(const char* setting);

// Turns the statistics on for this run (skip: the frames left out at the start; frames: the
// frames the run will play, 0 when it does not say, whose room is taken now). With a GL backend
// in place, every desktop GL entry point is wrapped so its time is counted.
void frame_stats_start(int skip, int frames = 0);
bool frame_stats_on();

// Brackets one frame's work (n: the frame's number from 1).
void frame_stats_frame_begin();
void frame_stats_frame_end(int n);

// Counts a stretch of driver time outside the wrapped entry points (the buffer swap).
void frame_stats_add_gl_ns(uint64_t ns);

// The game's memory footprint now: break bytes plus mapped bytes.
uint64_t frame_stats_footprint();

// The process's resident size now in bytes (0 when it cannot be read).
uint64_t frame_stats_resident();

// The blocks in use in the game's own heap and their bytes (none before it exists); the game's
// core runtime, which owns the heap, supplies it.
struct GameHeapUse {
    uint32_t blocks;
    uint64_t bytes;
};
GameHeapUse game_heap_use();

// The value at the given fraction (0..1) of the sorted values, nearest rank; 0 for none.
double frame_stats_percentile(std::vector<double> v, double fraction);

// Prints the report and turns the statistics off.
void frame_stats_report();
