// A read-only file-system provider for tests: mounted over a host directory, it opens each file
// as a memory stream holding a copy of the file's bytes (the stream and its bytes are one guest
// block, freed when the last reference goes) and answers whether a file exists. Lets loaders
// that open paths through the file-system service run in tests without the platform's file
// streams.
#pragma once

#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/types.h"
#include "game/system/text/wstring.h"

namespace memfiles {

constexpr u32 VIEW_SIZE = 16;  // the memory stream view in front of the bytes

inline u64 provider_nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
inline u64 provider_none(u32, u32, u32, u32, u32) { return ret(0); }

// Open for reading (result, provider, host path WString): a stream, or an empty result.
inline u64 provider_read(u32 result, u32, u32 path, u32, u32 sp) {
    const WString& p = ref<WString>(path);
    const std::u16string wide(ptr<char16_t>(p.begin), wstring_length(p));
    std::ifstream in(std::string(wide.begin(), wide.end()), std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    const u32 view = in ? lo32(f_0027e8e8(VIEW_SIZE + u32(bytes.size()), 0, 0, 0, sp)) : 0;
    const u32 block = view ? lo32(f_0027e8e8(sizeof(SharedControlBlock), 0, 0, 0, sp)) : 0;
    if (!block) {
        if (view) f_0027e660(view, 0, 0, 0, sp);
        ref<SharedPtr>(result) = {0, 0};
        return ret(result);
    }
    if (!bytes.empty()) std::memcpy(ptr<void>(view + VIEW_SIZE), bytes.data(), bytes.size());
    f_003529ac(view, view + VIEW_SIZE, u32(bytes.size()), 0, sp);
    static u32 block_table[3];
    block_table[0] = block_table[1] = block_table[2] =
        ktest::stub_of("memfiles_block_nothing", provider_nothing);
    // Not disposing: the last release runs the view's deleting destructor, which frees the block.
    ref<SharedControlBlock>(block) = {gaddr(block_table), 1, 1, 16, 0, 0};
    ref<SharedPtr>(result) = {view, block};
    return ret(result);
}

// Describe (provider, host path WString, info): 1 and the size when the file exists.
inline u64 provider_describe(u32, u32 path, u32 info, u32, u32) {
    const WString& p = ref<WString>(path);
    const std::u16string wide(ptr<char16_t>(p.begin), wstring_length(p));
    std::ifstream in(std::string(wide.begin(), wide.end()), std::ios::binary | std::ios::ate);
    if (!in) return ret(0);
    if (info) {
        ref<u32>(info) = u32(in.tellg());
        ref<u8>(info + 4) = 0;
    }
    return ret(1);
}

inline u32 provider_table() {
    static u32 table[7];
    for (u32& slot : table) slot = ktest::stub_of("memfiles_none", provider_none);
    table[0] = table[1] = ktest::stub_of("memfiles_nothing", provider_nothing);
    table[2] = ktest::stub_of("memfiles_read", provider_read);
    table[6] = ktest::stub_of("memfiles_describe", provider_describe);
    return gaddr(table);
}

// The service path under which the files of host directory `root` are found (mounted on first
// use; "" when the mount fails).
inline std::string mount(const std::string& root, u32 sp) {
    static std::map<std::string, std::string> mounted;
    static std::deque<u32> providers;  // each provider object is its table word
    if (auto it = mounted.find(root); it != mounted.end()) return it->second;
    const std::string at = "/memfiles" + std::to_string(mounted.size());
    providers.push_back(provider_table());
    SharedPtr provider{gaddr(&providers.back()), 0};
    auto text = [&](const std::string& s, std::u16string& keep, WString& w) {
        keep.assign(s.begin(), s.end());
        f_00348210(gaddr(&w.alloc), 0, 0, 0, sp);
        f_0003dbb0(gaddr(&w), gaddr(keep.data()), gaddr(keep.data() + keep.size()), 0, sp);
    };
    std::u16string k1, k2;
    WString from{}, to{};
    text(root, k1, from);
    text(at, k2, to);
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp));
    const bool ok = lo32(f_0035ebdc(fs, gaddr(&provider), gaddr(&from), gaddr(&to), sp)) == 1;
    f_00048dc4(gaddr(&from), 0, 0, 0, sp);
    f_00048dc4(gaddr(&to), 0, 0, 0, sp);
    return ok ? mounted[root] = at : "";
}

}  // namespace memfiles
