// The tuning record's bindable fields: the integer properties' getter and setter functors (the
// float written back as the record's integer, toward zero and saturating), their managers, and
// the registration, which runs as far as the interface's registry.
#include <cmath>
#include <limits>

#include "../system/platform_test_util.h"
#include "game/gamedata/tuning_layout.h"

extern u32 vt_TuningIntGetter[2];
extern u32 vt_TuningIntSetter[2];

using ptest::sp;

namespace {

class TuningBindings : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
};

TEST_F(TuningBindings, TheSetterStoresTheFloatAsAnIntegerTowardZeroAndSaturating) {
    const struct {
        float value;
        s32 stored;
    } rows[] = {{3000.7f, 3000},
                {-0.9f, 0},
                {-3000.7f, -3000},
                {std::numeric_limits<float>::quiet_NaN(), 0},
                {1e10f, 2147483647},
                {-1e10f, s32(0x80000000u)},
                {2147483648.0f, 2147483647},
                {-2147483648.0f, s32(0x80000000u)},
                {std::numeric_limits<float>::infinity(), 2147483647}};
    for (const auto& r : rows) {
        s32 field = 12345;
        u32 storage[3] = {gaddr(&field), 0, 0};
        call_ind(vt_TuningIntSetter[1], gaddr(storage), fbits(r.value), 0, 0, sp());
        EXPECT_EQ(field, r.stored) << r.value;
    }
    s32 field = 2500;
    u32 storage[3] = {gaddr(&field), 0, 0};
    EXPECT_EQ(asf(lo32(call_ind(vt_TuningIntGetter[1], gaddr(storage), 0, 0, 0, sp()))), 2500.0f);
    field = -5;
    EXPECT_EQ(asf(lo32(call_ind(vt_TuningIntGetter[1], gaddr(storage), 0, 0, 0, sp()))), -5.0f);
}

TEST_F(TuningBindings, TheManagersCopyTheFieldOnCloneAndMoveOnly) {
    for (u32* table : {vt_TuningIntGetter, vt_TuningIntSetter}) {
        for (u32 op : {0u, 1u, 2u, 3u}) {
            u32 from[3] = {0xABCD, 0, 0}, to[3] = {0, 0, 0};
            call_ind(table[0], gaddr(to), gaddr(from), op, 0, sp());
            EXPECT_EQ(to[0], op <= 1 ? 0xABCDu : 0u) << op;
        }
        u32 from[3] = {1, 0, 0};
        call_ind(table[0], 0, gaddr(from), 0, 0, sp());  // no destination: nothing
    }
}

TEST_F(TuningBindings, RegistrationStartsWithTheFirstFloatField) {
    const u32 record = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    const cvtest::RunResult r = cvtest::run_in_child([&] { f_0022fd28(record, 0, 0, 0, sp()); });
    // The interface's registry may not be written in this build: then the registration stops at
    // its first call, the first float field's.
    if (r.status == 3)
        EXPECT_NE(r.err.find("untranslated function 0x314aa8 "), std::string::npos) << r.err;
    else
        EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
