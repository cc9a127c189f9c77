// The file-system service's guest layouts: the service, its directory-tree nodes, mount records
// and variant nodes, the provider interface's slots and the describe record.
#pragma once

#include <cstddef>

#include "game/core/log_types.h"
#include "game/core/sync_types.h"
#include "game/core/types.h"

// One component of the virtual tree: a plain directory with children, or a node whose pending
// mount serves everything below it.
struct FsNode {
    WString name;
    u32 parent;  // null for the root
    u32 children_begin;
    u32 children_end;
    u32 children_cap;
    u32 word36;
    u32 mount;  // pending FsMount, or null
};
static_assert(offsetof(FsNode, parent) == 20 && offsetof(FsNode, children_begin) == 24);
static_assert(offsetof(FsNode, mount) == 40 && sizeof(FsNode) == 44);

struct FsMount {
    u32 next;
    u32 prev;
    SharedPtr provider;
    u32 word16;
    WString real_root;   // the provider-side directory the mount point stands for
    WString mount_path;  // normalised
};
static_assert(offsetof(FsMount, provider) == 8 && offsetof(FsMount, real_root) == 20);
static_assert(offsetof(FsMount, mount_path) == 40 && sizeof(FsMount) == 60);

struct FsVariant {
    u32 next;
    u32 prev;
    WString text;
};
static_assert(sizeof(FsVariant) == 28);

struct FileSystem {
    u32 vtable;
    LogChannel log;
    ListLink variants;
    u32 word216;
    ListLink mounts;
    FsNode root;
};
static_assert(offsetof(FileSystem, log) == 4 && offsetof(FileSystem, variants) == 208);
static_assert(offsetof(FileSystem, mounts) == 220 && offsetof(FileSystem, root) == 228);
static_assert(sizeof(FileSystem) == 272);

// What describe fills in.
struct FsInfo {
    u32 size;
    u8 is_directory;
};
static_assert(offsetof(FsInfo, is_directory) == 4);

// The singleton's static holder: a static-object list member that points at the service.
struct FsHolder {
    StaticObject base;
    u32 service;
};
static_assert(offsetof(FsHolder, service) == 12);

// Provider interface: 2 open for reading (result, provider, path), 3 and 4 open for writing
// (result, provider, path), 5 list (provider, path, CallbackHolder), 6 describe (provider, path,
// FsInfo).
constexpr u32 PROVIDER_SLOT_READ = 2;
constexpr u32 PROVIDER_SLOT_WRITE = 3;
constexpr u32 PROVIDER_SLOT_WRITE_MODE1 = 4;
constexpr u32 PROVIDER_SLOT_LIST = 5;
constexpr u32 PROVIDER_SLOT_DESCRIBE = 6;

// Paths longer than this (in UTF-16 units) are refused before any work is done.
constexpr u32 FS_MAX_PATH_UNITS = 4096;

// The service's table: destructors, open for reading, for writing (modes 0 and 1), list, describe.
extern u32 vt_FileSystem[7];
// The singleton's holder (its service word is 0 before the first use).
u32 file_system_holder_addr();

// The provider-side path of a path of the service (for the disk provider the host path), as a
// report names a file: a new WString in `out` (the caller frees it); false, with `out` left
// empty, when no mount serves the path.
bool fs_provider_path(u32 path, WString& out, u32 sp);
