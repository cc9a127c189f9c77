// Helpers of the GL device tests: the guest environment, a display module record for the factory,
// the GL call log on a memory stream as the recording GL, and calls of GL operations through a
// device's GlInterface part with their arguments in GL order.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../../gl/gl_test_util.h"
#include "../core/kernel_test_util.h"
#include "game/gldevice/gl_device.h"
#include "game/shell/display_types.h"
#include "gl/gl_shim.h"

namespace gldtest {

inline u32 sp() { return ktest::gsp(); }
inline u32 f(float v) { return fbits(v); }

// Calls GL operation `op` through the table at word `part_offset` of the object (the GlInterface
// part by default): `this` is the part's address, the GL arguments follow, those past the third
// on the guest stack.
inline u64 gl_call(u32 object, GlOp op, const std::vector<u32>& args, bool through_main = false) {
    u32 a[12] = {};
    u32 n = 0;
    for (u32 v : args) a[n++] = v;
    const u32 part = through_main ? object : object + GL_IFACE_OFFSET;
    const u32 slot = through_main ? gl_main_slot(op) : gl_iface_slot(op);
    if (n <= 3) return vcall(part, slot, a[0], a[1], a[2], sp());
    std::vector<u32> rest(a + 3, a + n);
    u32 stack_sp = (sp() - 4 * u32(rest.size())) & ~7u;
    for (u32 i = 0; i < rest.size(); i++) ref<u32>(stack_sp + 4 * i) = rest[i];
    return vcall(part, slot, a[0], a[1], a[2], stack_sp);
}
inline u64 gl_call(u32 object, GlOp op, std::initializer_list<u32> args, bool through_main = false) {
    return gl_call(object, op, std::vector<u32>(args), through_main);
}

// A display module record with an allocator and an API level, for the factory.
struct FakeDisplay {
    DisplayModule d{};
    explicit FakeDisplay(u32 allocator, s32 level) {
        d.allocator = allocator;
        d.api_level = level;
    }
    u32 addr() { return gaddr(&d); }
};

// An allocator whose aligned allocation always fails.
struct FailingAllocator {
    ktest::FakeObject obj{"failing allocator"};
    FailingAllocator() {
        obj.hook = [](u32, u32, u32, u32, u32) -> u64 { return ret(0); };
    }
    u32 addr() { return obj.addr(); }
};

// The guest environment with the GL call log installed on a memory stream.
class GlDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        log_ = std::make_unique<gltest::MemStream>();
        gl_install_log_backend(log_->file());
    }
    void TearDown() override { gl_reset_for_tests(); }
    // The log's lines so far; the log starts again empty.
    std::vector<std::string> take_lines() {
        auto lines = log_->lines();
        gl_reset_for_tests();
        log_ = std::make_unique<gltest::MemStream>();
        gl_install_log_backend(log_->file());
        return lines;
    }
    std::unique_ptr<gltest::MemStream> log_;
};

}  // namespace gldtest
