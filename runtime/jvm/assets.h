// The asset manager, asset file descriptors and input streams, served from a host directory
// (the asset root), and the self-test of the stream semantics.
#pragma once

#include <cstdint>

#include "jmethods.h"
#include "jobjects.h"

// The asset directory: "assets" unless start-up sets it.
extern const char* g_assets_root;

// Names that belong to the save data ("var", "published/var" and below), not to the assets.
bool cv_asset_save_path(const char* name);
// Builds root/name into `out` (1024 bytes). Refuses, with a "[JAVA_ASSET_REFUSED]" line, a name
// that is absolute or has a ".." component, and a path that does not fit.
bool asset_path(const char* name, char* out, uint32_t cap);
// Byte-order compare of two string objects' texts (a missing text counts as empty).
int cv_asset_name_compare(uint32_t a, uint32_t b);

// One read of up to `len` bytes from an input stream: the count read, 0 for a length of 0, or
// -1 at the end of the asset, on a closed stream or bad arguments.
int32_t stream_read(JObj* stream, uint8_t* dst, int32_t len);

// The three emulated classes; false when the method is not theirs.
bool asset_manager_call(const JCall& c, uint64_t* result);
bool afd_call(const JCall& c, uint64_t* result);
bool input_stream_call(const JCall& c, uint64_t* result);

// Runs the stream self-test in a temporary asset root; 0 on success, 1 on failure, 2 when the
// test files cannot be made.
int cv_test_asset_streams();
