// The Java asset bindings: the asset manager, the shared read buffer and the method ids that
// the asset set-up keeps for every Java file operation.
#pragma once

#include <cstddef>

#include "guest.h"

// The Java asset bindings: filled once by the asset set-up, read by every Java file operation.
struct JavaAssetBindings {
    u32 unused0;
    u32 vm;             // 4: the JavaVM
    u32 env;            // 8: the environment of the set-up thread
    u32 asset_manager;  // 12: global reference
    u32 read_buffer;    // 16: global reference of a 65,536-byte Java byte array
    u32 unused20[23];
    u32 stream_close;  // 112
    u32 stream_read;   // 116
    u32 unused120[513];
    u32 stream_skip;        // 2172
    u32 manager_open;       // 2176
    u32 manager_open_fd;    // 2180
    u32 manager_list;       // 2184
    u32 descriptor_length;  // 2188
};
static_assert(offsetof(JavaAssetBindings, stream_close) == 112 &&
              offsetof(JavaAssetBindings, stream_skip) == 2172);
static_assert(sizeof(JavaAssetBindings) == 2192);
extern JavaAssetBindings g_java_asset_bindings;
