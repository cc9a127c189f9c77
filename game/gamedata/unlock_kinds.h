// The thirteen kinds of unlock condition: what each reads from its definition and which
// progress counter decides it. Plain constants only, shared with the stand-in asset writers and
// the tests that build definitions.
#pragma once

#include <cstdint>

namespace unlockkinds {

// What a kind's current value is.
enum class Value : uint8_t {
    LEVEL_FLAG,  // not counting: one flag of a level, or any (-1)
    COUNT_68,    // the plain counts of the table at these offsets
    COUNT_76,
    COUNT_80,
    TOTAL_84,  // the running total
    COUNT_280,
    REPEAT_72,  // the repeat-tracked count, or its run of one id when the bool is set
    TABLE_A,    // counter tables: index 0 the table's sum, 1..n one slot
    TABLE_B,    // any slot of table B (index 0..8)
    TABLE_C,
    TABLE_D,
    TABLE_E,  // or the run of one id when the bool is set
    TABLE_F,
};

// The parameters a kind reads (keys in profile_keys.h): the first integer, a second integer
// (an index) and a bool.
enum class Params : uint8_t {
    LEVEL_AND_FLAG,      // level index, flag number counted from 1
    COUNT,               // threshold
    COUNT_REPEAT,        // threshold, bool in a row
    COUNT_INDEX,         // threshold, index
    TARGET_SLOT,         // threshold, index (keys of their own)
    TARGET_SLOT_REPEAT,  // threshold, index, bool in a row
};

struct Kind {
    uint8_t type;  // 1..13, the definition's condition number
    uint8_t size;  // bytes of the condition object
    Params params;
    Value value;
    int8_t max_index;  // the largest index the kind's table takes (-1: no index)
};

inline constexpr Kind kKinds[13] = {
    {1, 20, Params::LEVEL_AND_FLAG, Value::LEVEL_FLAG, 3},
    {2, 16, Params::COUNT, Value::COUNT_68, -1},
    {3, 20, Params::COUNT_REPEAT, Value::REPEAT_72, -1},
    {4, 16, Params::COUNT, Value::COUNT_76, -1},
    {5, 16, Params::COUNT, Value::COUNT_80, -1},
    {6, 16, Params::COUNT, Value::TOTAL_84, -1},
    {7, 20, Params::TARGET_SLOT, Value::TABLE_C, 8},
    {8, 20, Params::TARGET_SLOT, Value::TABLE_D, 6},
    {9, 20, Params::COUNT_INDEX, Value::TABLE_A, 8},
    {10, 20, Params::COUNT_INDEX, Value::TABLE_B, 8},
    {11, 20, Params::TARGET_SLOT, Value::TABLE_F, 6},
    {12, 24, Params::TARGET_SLOT_REPEAT, Value::TABLE_E, 8},
    {13, 16, Params::COUNT, Value::COUNT_280, -1},
};

// The kind of a condition number, or null.
inline constexpr const Kind* kind_of(int32_t type) {
    return type >= 1 && type <= 13 ? &kKinds[type - 1] : nullptr;
}

}  // namespace unlockkinds
