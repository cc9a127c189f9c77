// Helpers of the plug-in type tests: a type descriptor with chosen parameter defaults and port
// kinds, an instance block placed as graph creation places it (filled with a marker first, so
// that fields a constructor leaves unwritten show), and views of the engine's callback lists.
#pragma once

#include <vector>

#include "engine_test_util.h"
#include "game/audio/plugins/plugin_construct.h"

namespace plugintest {

using namespace enginetest;

constexpr u8 kMarker = 0xA5;
constexpr float kPlacementShare = 0.5f;  // the instance's tail share before its constructor runs

// A plug-in type descriptor: creation parameter records first, then the runtime ones.
struct TypeDesc {
    u32 words[14] = {};
    u32 records[10 * 16] = {};
    u32 ports[2 * 4] = {};
    TypeDesc(std::vector<u32> creation, std::vector<u32> runtime, std::vector<u32> port_kinds = {}) {
        words[kTypeParamRecords / 4] = gaddr(records);
        words[kTypePortTable / 4] = gaddr(ports);
        u8* b = ptr<u8>(gaddr(words));
        b[kTypeFirstBlock] = u8(creation.size());
        b[kTypeSecondBlock] = u8(runtime.size());
        b[kTypePortCount] = u8(port_kinds.size());
        b[kTypePrepared] = 1;
        u32 r = 0;
        for (u32 v : creation) set(r++, v, 0);
        for (u32 k = 0; k < runtime.size(); k++) set(r++, runtime[k], 0x1000 + k);
        for (u32 p = 0; p < port_kinds.size(); p++) ports[2 * p + 1] = port_kinds[p];
    }
    void set(u32 record, u32 word0, u32 word1) {
        records[10 * record + 2] = word0;
        records[10 * record + 3] = word1;
    }
    u32 addr() { return gaddr(words); }
};

// Creation parameters: 8-byte values with the given first words.
struct Params {
    alignas(8) u32 words[32] = {};
    Params(std::initializer_list<u32> values) {
        u32 k = 0;
        for (u32 v : values) words[2 * k++] = v;
    }
    u32 addr() { return gaddr(words); }
};

// A graph stand-in: only its tail float (+56) and its state bytes are read by constructors.
struct FakeGraph {
    alignas(16) uint8_t bytes[128] = {};
    FakeGraph() { ref<float>(addr() + kGraphTail) = 100.0f; }
    u32 addr() { return gaddr(bytes); }
    float tail() { return ref<float>(addr() + kGraphTail); }
};

// An instance block placed for type `type` with `channels` channels.
struct Placed {
    u32 block;
    u32 size;
    Placed(u32 e, u32 graph, u32 type, u32 channels, u32 input_channels = 0, u32 size_ = 8192) : size(size_) {
        void* p = nullptr;
        EXPECT_EQ(posix_memalign(&p, 16, size), 0);
        std::memset(p, kMarker, size);
        block = gaddr(p);
        store32(block + 4, 0);
        store32(block + 8, 0);
        store32(block + kInstEngine, e);
        store32(block + kInstGraph, graph);
        store32(block + kInstType, type);
        ref<float>(block + 36) = kPlacementShare;
        ref<float>(block + kInstTailShare) = kPlacementShare;
        store32(block + kInstTime, 0);
        ref<u8>(block + kInstSkip) = 0;
        ref<u8>(block + kInstInputChannels) = u8(input_channels);
        ref<u8>(block + kInstChannels) = u8(channels);
        ref<u8>(block + kInstRegistrationCount) = 0;
    }
    ~Placed() { std::free(ptr<void>(block)); }
    Placed(const Placed&) = delete;
    Placed& operator=(const Placed&) = delete;
    u32 operator+(u32 k) const { return block + k; }
    float f(u32 k) const { return ref<float>(block + k); }
    u32 w(u32 k) const { return load32(block + k); }
    u8 b(u32 k) const { return ref<u8>(block + k); }
    u16 h(u32 k) const { return load16(block + k); }
};

// Calls a construct function the way the placement step does.
inline u32 construct(u32 fn, const Placed& inst, u32 params, u32 type) {
    return lo32(call_ind(img(fn), inst.block, params, type, 0, gsp()));
}

// Views of an engine callback list and its nodes.
struct ListView {
    u32 list;
    ListView(u32 e, u32 index) : list(e + kEngCallbackLists + 32 * index) {}
    u32 active_head() const { return load32(list + 16); }
    u32 inactive_head() const { return load32(list + 20); }
    u32 in_use() const { return load32(list + 24); }
    bool active_contains(u32 node) const { return contains(active_head(), node); }
    bool inactive_contains(u32 node) const { return contains(inactive_head(), node); }
    static bool contains(u32 head, u32 node) {
        for (u32 n = head; n != 0; n = load32(n))
            if (n == node) return true;
        return false;
    }
};

// Checks that record `rec` of instance `inst` is registered on list `index` with `callback`.
inline void expect_registered(u32 e, u32 inst, u32 rec, u32 index, u32 callback) {
    const u32 node = load32(rec + kRegNode);
    ASSERT_NE(node, 0u);
    EXPECT_TRUE(ListView(e, index).active_contains(node));
    EXPECT_EQ(load32(node + 8), rec);
    EXPECT_EQ(load32(rec + kRegCallback), callback);
    EXPECT_EQ(load32(rec + kRegUser), inst);
    EXPECT_EQ(ref<u8>(rec + kRegListIndex), index);
    EXPECT_EQ(ref<u8>(rec + kRegListed), 1u);
}

}  // namespace plugintest
