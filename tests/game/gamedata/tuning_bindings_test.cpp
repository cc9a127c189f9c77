// The tuning record's bindable fields: the integer properties' getter and setter functors (the
// float written back as the record's integer, toward zero and saturating), their managers, and
// the registration, which runs as far as the interface's registry.
#include <cmath>
#include <limits>

#include "../system/platform_test_util.h"
#include "game/gamedata/tuning_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"

// Calls the game's functors straight through their two-word tables, word 0 being the manager and
// word 1 the call, each time with a three-word storage whose first word is the address of the
// field. Floats go in and come back as bit patterns in integer arguments. The registration test
// instead fetches the process's record, registers its properties and follows every registry entry
// back to the field it was made for. It does so in a child process, so that what it registers
// stays out of this one.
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
        // Starts from a value no row expects, so a setter that wrote nothing would fail even the
        // rows that store 0.
        s32 field = 12345;
        u32 storage[3] = {gaddr(&field), 0, 0};
        call_ind(vt_TuningIntSetter[1], gaddr(storage), fbits(r.value), 0, 0, sp());
        EXPECT_EQ(field, r.stored) << r.value;
    }
    s32 field = 2500;
    u32 storage[3] = {gaddr(&field), 0, 0};
    // The result is the float's bit pattern in the low word, hence asf over lo32.
    EXPECT_EQ(asf(lo32(call_ind(vt_TuningIntGetter[1], gaddr(storage), 0, 0, 0, sp()))), 2500.0f);
    field = -5;
    EXPECT_EQ(asf(lo32(call_ind(vt_TuningIntGetter[1], gaddr(storage), 0, 0, 0, sp()))), -5.0f);
}

TEST_F(TuningBindings, TheManagersCopyTheFieldOnCloneAndMoveOnly) {
    for (u32* table : {vt_TuningIntGetter, vt_TuningIntSetter}) {
        for (u32 op : {0u, 1u, 2u, 3u}) {
            // The destination starts at zero, so for operations 2 and 3 a zero afterwards means
            // that nothing was copied.
            u32 from[3] = {0xABCD, 0, 0}, to[3] = {0, 0, 0};
            call_ind(table[0], gaddr(to), gaddr(from), op, 0, sp());
            EXPECT_EQ(to[0], op <= 1 ? 0xABCDu : 0u) << op;
        }
        u32 from[3] = {1, 0, 0};
        call_ind(table[0], 0, gaddr(from), 0, 0, sp());  // no destination: nothing
    }
}

// The 22 properties reach the binding registry in the record's order, the first float field
// first, each over its own field with its range: floats up to twice their value, integers from
// half to twice theirs.
TEST_F(TuningBindings, RegistrationStartsWithTheFirstFloatField) {
    const struct {
        u32 offset;
        bool integer;
    } fields[] = {{44, false},  {48, false},  {52, false},  {56, false},  {64, false},  {72, false},
                  {68, false},  {76, false},  {80, false},  {88, false},  {84, false},  {92, false},
                  {96, false},  {104, false}, {108, false}, {112, false}, {3928, true}, {3932, true},
                  {3936, true}, {376, true},  {380, true},  {384, true}};
    // Written as a lambda returning void because a failing ASSERT leaves only the function it
    // stands in; the caller then still gets to turn the failure into an exit status.
    const auto check = [&] {
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00307d48(0, 0, 0, 0, sp());  // the registry
        const u32 record = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        f_0022fd28(record, 0, 0, 0, sp());
        const auto& reg = ref<UiBindingRegistry>(binding_registry());
        // The exact count comes first: it needs a registry that was empty before, and it keeps the
        // loop below from reading past the end.
        ASSERT_EQ((reg.end - reg.begin) / sizeof(BindingEntry), std::size(fields));
        for (size_t k = 0; k < std::size(fields); k++) {
            SCOPED_TRACE(k + 1);
            const auto& entry = ref<BindingEntry>(reg.begin + k * sizeof(BindingEntry));
            const auto& b = ref<RangedPropertyBinding>(entry.binding.ptr.obj);
            EXPECT_EQ(b.vtable, gaddr(vt_RangedPropertyBinding));
            const u32 field = record + fields[k].offset;
            EXPECT_EQ(b.getter.storage[0], field) << "the getter reads the field";
            EXPECT_EQ(b.setter.storage[0], field) << "the setter writes it";
            if (fields[k].integer) {
                const s32 v = ref<s32>(field);
                // The bounds are worked out in integers and converted afterwards: 2500 gives 1250
                // and 5000, while an odd 5 would give 2 and 10.
                EXPECT_EQ(b.minimum, float(v >> 1));
                EXPECT_EQ(b.maximum, float(v * 2));
            } else {
                // With a field of zero the next check would compare 0 with 0 and prove nothing.
                ASSERT_GT(ref<float>(field), 0.0f);
                EXPECT_EQ(b.maximum, 2.0f * ref<float>(field));
            }
        }
    };
    // Failures recorded in the child do not reach the parent's test result, so they travel as exit
    // status 1 and the output is printed along with it.
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        check();
        std::exit(testing::Test::HasFailure() ? 1 : 0);
    });
    EXPECT_EQ(cvtest::untranslated_stop(r), "");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
