// Guest file, stream and directory imports: the guest's descriptors, streams and directory
// handles are the host's own; this unit maps the guest's standard streams, fills the guest's
// stat and directory-entry layouts, sets the guest errno word and traces file accesses.
#pragma once

#include <cstdint>
#include <cstdio>

#include "guest.h"

// The platform's ARM `struct stat` (104 bytes).
struct GuestStat {
    alignas(8) uint64_t dev;
    uint32_t pad0;
    uint32_t ino32;  // low word of the inode number
    uint32_t mode;
    uint32_t nlink;
    uint32_t uid;
    uint32_t gid;
    alignas(8) uint64_t rdev;
    uint32_t pad1[2];
    alignas(8) int64_t size;
    uint32_t blksize;
    uint32_t pad2;
    alignas(8) uint64_t blocks;
    uint32_t atime_sec;
    uint32_t atime_nsec;
    uint32_t mtime_sec;
    uint32_t mtime_nsec;
    uint32_t ctime_sec;
    uint32_t ctime_nsec;
    alignas(8) uint64_t ino;
};
static_assert(offsetof(GuestStat, dev) == 0);
static_assert(offsetof(GuestStat, pad0) == 8);
static_assert(offsetof(GuestStat, ino32) == 12);
static_assert(offsetof(GuestStat, mode) == 16);
static_assert(offsetof(GuestStat, nlink) == 20);
static_assert(offsetof(GuestStat, uid) == 24);
static_assert(offsetof(GuestStat, gid) == 28);
static_assert(offsetof(GuestStat, rdev) == 32);
static_assert(offsetof(GuestStat, pad1) == 40);
static_assert(offsetof(GuestStat, size) == 48);
static_assert(offsetof(GuestStat, blksize) == 56);
static_assert(offsetof(GuestStat, pad2) == 60);
static_assert(offsetof(GuestStat, blocks) == 64);
static_assert(offsetof(GuestStat, atime_sec) == 72);
static_assert(offsetof(GuestStat, atime_nsec) == 76);
static_assert(offsetof(GuestStat, mtime_sec) == 80);
static_assert(offsetof(GuestStat, mtime_nsec) == 84);
static_assert(offsetof(GuestStat, ctime_sec) == 88);
static_assert(offsetof(GuestStat, ctime_nsec) == 92);
static_assert(offsetof(GuestStat, ino) == 96);
static_assert(sizeof(GuestStat) == 104);

// The platform's `struct dirent` (280 bytes).
struct GuestDirent {
    alignas(8) uint64_t d_ino;
    alignas(8) int64_t d_off;
    uint16_t d_reclen;
    uint8_t d_type;
    char d_name[256];
    uint8_t fill[5];
};
static_assert(offsetof(GuestDirent, d_ino) == 0);
static_assert(offsetof(GuestDirent, d_off) == 8);
static_assert(offsetof(GuestDirent, d_reclen) == 16);
static_assert(offsetof(GuestDirent, d_type) == 18);
static_assert(offsetof(GuestDirent, d_name) == 19);
static_assert(offsetof(GuestDirent, fill) == 275);
static_assert(sizeof(GuestDirent) == 280);

// The entry `readdir` returns: one per thread.
extern thread_local GuestDirent g_dirent;

// The host stream for a guest stream pointer: the three records of the guest's `__sF` array
// stand for the host's standard input, output and error; any other pointer is a host stream.
FILE* hostfile(uint32_t guest_file);

// Reads the next entry of a host directory into a guest entry; stores the entry's address (or 0)
// in the word at `result_word`. Returns 0 (also at the end) or an error number.
int cv_read_directory(uint32_t dir, uint32_t entry, uint32_t result_word);

// The file-access trace ("[GUEST_RESOURCE_OK]" / "[GUEST_RESOURCE_MISS]" lines on standard
// error): the first 96 misses with CV_VERBOSE on, everything with CV_ASSET_TRACE on.
bool cv_asset_io_verbose();
void cv_asset_io_note(const char* op, const char* path, bool ok, int err);

// The guest's open() flags (ARM values) as the host's.
int host_open_flags(uint32_t guest_flags);
