// Helpers of the touch handler tests: the guest environment, a receiver that records the events
// posted to it (copied at the time of the call), and the tuning record's words.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../../core/kernel_test_util.h"
#include "game/controls/controls_layout.h"
#include "game/core/heap.h"

namespace touchtest {

using ktest::FakeObject;
inline u32 sp() { return ktest::gsp(); }

// The stand-in image, the global heap and the default allocator.
inline void ensure_environment() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
}

// Words of the record of an event kind.
inline u32 record_words(s32 kind) {
    switch (kind) {
        case TOUCH_TICK:
            return sizeof(TouchTickEvent) / 4;
        case TOUCH_TWO_FINGER_TAP:
            return sizeof(TouchTwoFingerEvent) / 4;
        case TOUCH_STICK:
            return sizeof(TouchStickEvent) / 4;
        case TOUCH_DRAG:
            return sizeof(TouchDragEvent) / 4;
        case TOUCH_ACTION:
            return sizeof(TouchActionEvent) / 4;
        default:
            return sizeof(TouchPointEvent) / 4;
    }
}

// One posted event, as the words of its kind's record.
struct Posted {
    u32 words[10];
    s32 kind() const { return s32(words[1]); }
    s32 word(int offset) const { return s32(words[offset / 4]); }
    float fl(int offset) const { return asf(words[offset / 4]); }
};

// A receiver whose handle slot records the event and answers `consume`.
struct Receiver {
    FakeObject obj{"receiver"};
    std::vector<Posted> got;
    bool consume = false;
    Receiver() {
        obj.hook = [this](u32 slot, u32 event, u32, u32, u32) -> u64 {
            if (slot != HANDLER_HANDLE) return 0;
            Posted p{};
            for (u32 i = 0; i < record_words(ref<s32>(event + 4)); i++) p.words[i] = ref<u32>(event + 4 * i);
            got.push_back(p);
            return consume ? 1 : 0;
        };
    }
    u32 addr() { return obj.addr(); }
    std::vector<s32> kinds() const {
        std::vector<s32> k;
        for (const Posted& p : got) k.push_back(p.kind());
        return k;
    }
};

inline TouchTickEvent tick(s32 elapsed) { return {0, TOUCH_TICK, elapsed}; }

}  // namespace touchtest
