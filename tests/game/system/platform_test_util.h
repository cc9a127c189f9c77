// Helpers of the platform framework tests (property store, configuration, module manager,
// teardown): the guest environment with its heap, views of ordered maps as host containers, and
// a checker of the red-black tree's invariants.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/system/config/config_reader.h"
#include "game/system/config/property_store.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/containers/vectors.h"
#include "game/system/files/asset_bindings.h"
#include "game/system/platform/module_manager.h"
#include "game/system/platform/platform_object.h"
#include "game/system/platform/stopwatch.h"
#include "game/system/streams/io_stream.h"
#include "game/system/text/string_types.h"
#include "game/system/text/sys_strings.h"

namespace ptest {

inline u32 sp() { return ktest::gsp(); }

// The stand-in image, the global heap and the default allocator.
inline void ensure_environment() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
}

inline std::string text(u32 p) { return p ? std::string(ptr<char>(p)) : std::string("<null>"); }
inline std::string bytes(const AllocByteString& s) {
    return std::string(ptr<char>(s.begin), s.end - s.begin);
}
inline std::u16string wide(u32 b, u32 e) { return std::u16string(ptr<char16_t>(b), (e - b) / 2); }

// The entries of a property store's map, in key order.
inline std::vector<std::pair<std::string, std::string>> entries(u32 store) {
    std::vector<std::pair<std::string, std::string>> out;
    const u32 map = store + offsetof(PropertyStore, map);
    for (u32 n = omap::begin(map); n != omap::anchor(map); n = omap::next(n))
        out.emplace_back(bytes(ref<PropertyNode>(n).key), bytes(ref<PropertyNode>(n).value));
    return out;
}

// The keys of a name set, in key order.
inline std::vector<std::string> names(u32 set) {
    std::vector<std::string> out;
    for (u32 n = omap::begin(set); n != omap::anchor(set); n = omap::next(n))
        out.push_back(bytes(ref<NameNode>(n).key));
    return out;
}

// Checks the tree under a map's anchor: parent links, no red node with a red child, the same
// number of black nodes on every path, leftmost and rightmost, and the element count. Answers an
// empty text when all hold, else what failed.
inline std::string tree_fault(u32 map) {
    using omap::node;
    const auto& m = ref<OrderedMapWords>(map);
    const u32 root = m.parent;
    if (!root) {
        if (m.left != omap::anchor(map) || m.right != omap::anchor(map)) return "empty map with stray ends";
        return m.size == 0 ? "" : "empty tree with a count";
    }
    if (node(root).parent != omap::anchor(map)) return "root's parent is not the anchor";
    if (node(root).colour != omap::BLACK) return "red root";
    std::string fault;
    u32 count = 0;
    std::function<int(u32)> walk = [&](u32 x) -> int {
        if (!x) return 1;
        count++;
        for (u32 c : {node(x).left, node(x).right})
            if (c && node(c).parent != x) fault = "broken parent link";
        if (node(x).colour == omap::RED)
            for (u32 c : {node(x).left, node(x).right})
                if (c && node(c).colour == omap::RED) fault = "red node with a red child";
        const int l = walk(node(x).left), r = walk(node(x).right);
        if (l != r) fault = "unequal black heights";
        return l + (node(x).colour == omap::BLACK ? 1 : 0);
    };
    walk(root);
    if (!fault.empty()) return fault;
    u32 lm = root, rm = root;
    while (node(lm).left) lm = node(lm).left;
    while (node(rm).right) rm = node(rm).right;
    if (m.left != lm || m.right != rm) return "wrong leftmost or rightmost";
    if (count != m.size) return "count differs from the nodes";
    return "";
}

}  // namespace ptest
