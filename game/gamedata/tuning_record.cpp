// The tuning record: the one block of game tuning numbers that gameplay, input, interface and
// data code read at fixed offsets. The accessor builds it on first use under a one-time guard
// and keeps it through a static holder on the static-object list; the record then lives until
// the process ends (the exit-time destructor is registered and never run).
#include <cstdio>
#include <cstdlib>

#include "game/core/types.h"
#include "game/gamedata/tuning_constants.h"
#include "game/gamedata/tuning_layout.h"
#include "guest_data.h"
#include "host.h"
#include "run_end.h"
#include "protos.h"

// Both tables are declared ahead of their GUEST_TABLE definitions because new_block, the accessor
// and the holder's destructor need them earlier. The accessor also reads slot 0 of the holder's
// table as the destructor to register, so the slot order matters beyond virtual calls.
extern u32 vt_TuningHolder[3];
extern u32 vt_TuningControlBlock[5];

namespace {

// Words are written with 32-bit stores at multiples of four from the block's start, so the block
// itself must start on such a multiple.
constexpr u32 RECORD_ALIGN = 4;
// Set by new_block and tested twice in release: once to choose who frees the record, once to
// decide whether the block's own destructor is called.
constexpr u8 BLOCK_DISPOSES = 0x80;
// Indices into vt_TuningControlBlock. Release uses slot 0, not the deleting destructor in slot 1,
// because it frees the block itself right after the call; slot 1 would free it twice.
constexpr u32 BLOCK_SLOT_DESTROY = 0, BLOCK_SLOT_DISPOSE = 2;

// ---- the field table ----

// Kind 0 ends a row (the unused entries of its value list).
enum : u8 { ROW_END, WORD, CONSTANT, FLAG };

// One field value with its write rule. The kind sets both the width of the store and the distance
// to the next field, so changing a kind moves every later field of the same row.
struct TuningValue {
    u8 kind;
    // Signed numbers are kept as their two's complement word: I(-1) is held as 0xFFFFFFFF and
    // reads back as -1.
    u32 bits;  // the word, the constant's number, or the flag byte
};

// The argument is an index into tuning::kTuningConstants, not the value written. K(2) at offset 24
// stores entry 2 of that array, and the same entry fills 44 and 48, so editing one array entry
// changes every field that names it.
constexpr TuningValue K(u32 n) { return {CONSTANT, n}; }
// The float becomes its word here, at compile time, so the constructor stores floats, integers and
// colours through one path.
constexpr TuningValue F(float f) { return {WORD, tuning::flt(f)}; }
constexpr TuningValue I(s32 v) { return {WORD, u32(v)}; }
// Takes the word unsigned, so a pattern with its top bit set, such as 0xFF000000, needs no
// conversion through a signed number.
constexpr TuningValue X(u32 v) { return {WORD, v}; }
// The only kind stored as a single byte. Using I(0) in place of B(0) would write four bytes and
// shift the fields that follow.
constexpr TuningValue B(u8 v) { return {FLAG, v}; }

// One row: consecutive fields from `offset`. Words follow each other at steps of 4 and flags at
// steps of 1; a word after a flag starts at the next multiple of 4.
struct TuningRow {
    // Counted in bytes from the start of the record. Each row restarts at its own offset, so a row
    // can be edited without moving the others, but its values must still end before the next row's
    // fields.
    u16 offset;
    // Entries a row leaves out are zero-initialised, which gives them kind 0, ROW_END; that
    // enumerator must therefore stay first. A row with all twelve entries has no end mark and
    // stops at the array's end. The last row is such a case: it starts at 4692, so its twelfth
    // word is at 4736 and ends exactly at 4740.
    TuningValue values[12];
};

// Every value that is not a value of a library constant is written as it is given.
// clang-format off
constexpr TuningRow kRows[] = {
    {0, {K(1), K(1), K(1)}},
    {12, {F(1.25f)}},
    {16, {F(0.75f)}},
    {20, {F(1.25f)}},
    {24, {K(2)}},
    {28, {K(3)}},
    {32, {K(4), K(5)}},
    {40, {F(80.0f)}},
    {44, {K(2), K(2), F(3.5f), K(6)}},
    {60, {K(7)}},
    {64, {F(1.25f), K(8), F(37.5f), F(15.0f), K(9), K(10), K(11), K(12), K(13)}},
    {100, {F(45.0f)}},
    {104, {K(6), K(14), K(14)}},
    {116, {B(0), K(15), I(300), I(15000), I(250)}},
    {136, {I(40)}},
    {140, {K(16)}},
    {144, {I(40)}},
    {148, {K(17)}},
    {152, {I(500), I(1500), I(250), I(500), I(5000), F(2.5f), I(2), F(3.5f), I(3), F(4.5f), K(18), K(14)}},
    {200, {K(19), I(500), I(1), K(4), I(3), K(20), K(21), K(22), K(19), K(18), K(11), F(1.75f)}},
    {248, {I(60)}},
    {252, {F(0.125f), K(23)}},
    {260, {K(17)}},
    {264, {K(17), K(17), K(17)}},
    {276, {F(16.0f), K(8)}},
    {284, {K(22)}},
    {288, {K(24), K(2)}},
    {296, {K(25), I(1000)}},
    {304, {F(8000.0f), F(12000.0f), K(26), F(2000.0f), F(2000.0f), F(2000.0f)}},
    {328, {I(1), I(1), I(1), I(1), I(1), I(1), I(10000), I(5000), I(15000), I(1000), I(500), I(1500)}},
    {376, {I(10), I(0), I(70)}},
    {388, {I(50), I(50)}},
    {396, {F(-25.0f), F(45.0f), F(-45.0f), K(27)}},
    {412, {I(350), K(2), K(2), I(1000), K(28), K(29), F(0.75f), K(2)}},
    {444, {I(3500)}},
    {448, {K(30), K(30), I(120), I(100), I(200)}},
    {468, {I(30), I(10), I(250), I(500), I(350), I(750)}},
    {492, {I(7)}},
    {496, {B(1), K(31), K(11)}},
    {508, {B(1), B(1)}},
    {512, {K(31), K(32)}},
    {520, {K(21), K(33)}},
    {528, {K(34)}},
    {532, {K(34), K(19)}},
    {540, {K(34), K(34), K(34), K(34), K(34)}},
    {560, {K(35), K(35), K(19), K(36), K(37), F(140.0f), K(18), F(40.0f), F(70.0f), K(36), K(35)}},
    {604, {B(1), K(38), K(39), K(40), B(1), K(15), K(41), K(42), B(1), K(43), K(44), F(-0.25f)}},
    {652, {K(45), K(46), K(47), B(1), K(15), K(41), K(42), K(43), K(48), K(1), K(49)}},
    {696, {K(11)}},
    {700, {K(1), K(50)}},
    {708, {K(38)}},
    {712, {K(1), K(50)}},
    {720, {K(12)}},
    {724, {K(1), K(40)}},
    {732, {K(1)}},
    {736, {K(51), K(52)}},
    {744, {K(1)}},
    {748, {K(52)}},
    {752, {B(1), K(15), K(41), K(42), K(43), K(53), K(54), K(52), K(1), K(52), B(1), K(55)}},
    {800, {K(6), K(56)}},
    {808, {K(34), I(750), K(43)}},
    {820, {K(57), K(57), K(58), K(1)}},
    {836, {K(2), K(6), K(14), K(22)}},
    {852, {K(6), F(16.0f), F(400.0f), F(625.0f)}},
    {868, {K(6), F(7.0f)}},
    {876, {F(16.0f), F(49.0f)}},
    {884, {F(27.0f)}},
    {888, {K(18), K(22)}},
    {896, {K(41), K(18), K(18), K(19), F(40.0f), F(300.0f), F(80.0f), K(34)}},
    {928, {K(2)}},
    {932, {I(1000)}},
    {936, {I(0), K(18), K(21), I(0)}},
    {952, {X(0xFF000000u)}},
    {956, {K(59), F(36.0f), K(6), K(8), K(41), K(60)}},
    {980, {I(200)}},
    {984, {F(7.0f), F(12.0f), F(144.0f)}},
    {996, {K(2), K(59)}},
    {1004, {K(11)}},
    {1008, {K(61), I(127), X(0x00FF0000u), I(255), X(0x0000FF00u), I(159), I(5000), I(500), X(0x007FFF7Fu)}},
    {1044, {F(-10.0f)}},
    {1048, {I(10000), I(2000), I(30000), I(5000)}},
    {1064, {I(10000), I(2000), K(8), K(8), K(8)}},
    {1084, {K(41), K(41), K(41)}},
    {1096, {K(41)}},
    {1100, {F(1.5f), K(41), K(6)}},
    {1112, {K(2)}},
    {1116, {K(41)}},
    {1120, {K(2)}},
    {1124, {K(16), K(16)}},
    {1132, {K(2), K(3)}},
    {1140, {K(56)}},
    {1144, {B(0)}},
    {1148, {K(15)}},
    {1152, {K(6)}},
    {1156, {I(500)}},
    {1160, {I(1000), I(3500), K(2), K(6)}},
    {1176, {I(3000)}},
    {1180, {K(2)}},
    {1184, {K(6)}},
    {1188, {I(1500), F(2.5f)}},
    {1196, {F(6.25f)}},
    {1200, {K(62), K(34), F(15.0f), K(27), K(63)}},
    {1220, {I(500), F(8.0f)}},
    {1228, {K(11), K(11)}},
    {1236, {F(2.5f)}},
    {1240, {F(6.25f), F(0.75f), K(64), K(24)}},
    {1256, {F(2000.0f)}},
    {1260, {K(65), K(15), K(12), K(12), I(2000), F(2.5f)}},
    {1284, {K(41), K(41)}},
    {1292, {K(24)}},
    {1296, {K(59)}},
    {1300, {K(13), K(66)}},
    {1308, {K(2)}},
    {1312, {K(18), K(34)}},
    {1320, {K(16), F(1.5f)}},
    {1328, {K(6), K(18)}},
    {1336, {K(67), K(16)}},
    {1344, {K(11)}},
    {1348, {K(56)}},
    {1352, {B(0)}},
    {1356, {K(15)}},
    {1360, {K(6), I(1000)}},
    {1368, {I(1000), I(3500)}},
    {1376, {I(2500)}},
    {1380, {I(2)}},
    {1384, {F(12.0f), I(3000)}},
    {1392, {K(6), K(14)}},
    {1400, {K(41)}},
    {1404, {K(11), K(11), F(4.5f), F(3.5f), F(8.0f), K(59), F(1.5f), K(2)}},
    {1436, {K(8), K(43), K(68), K(16)}},
    {1452, {K(69), K(70), F(10000.0f), B(0)}},
    {1468, {K(59)}},
    {1472, {F(36.0f), I(8000), I(800), K(15), K(27), K(33), K(1), I(5000), I(5000), K(6), K(2), K(6)}},
    {1520, {K(2), K(6), K(34), K(27), K(27), K(33), K(24), K(24)}},
    {1552, {F(12.0f), F(-10.0f), K(22), K(34), K(11)}},
    {1572, {K(71)}},
    {1576, {K(59)}},
    {1580, {F(36.0f), K(8), I(1000), I(3500)}},
    {1596, {K(1), K(11)}},
    {1604, {F(7.0f), F(6.25f), I(0), I(0), I(1500), F(1.5f), F(1.5f), F(1.5f), K(2)}},
    {1640, {K(2)}},
    {1644, {K(16), K(16), K(8)}},
    {1656, {K(72), K(73), K(56), B(0), K(15)}},
    {1676, {F(8.0f), I(1000), I(3500), K(2), K(6), K(74), K(2)}},
    {1704, {K(6)}},
    {1708, {K(74), K(15), K(2)}},
    {1720, {K(6)}},
    {1724, {K(74), K(34), K(14)}},
    {1736, {K(33)}},
    {1740, {K(27), K(32)}},
    {1748, {F(2.5f)}},
    {1752, {F(6.25f)}},
    {1756, {K(2), K(41), K(41), K(2), F(8.0f)}},
    {1776, {K(2), K(15), F(10000.0f)}},
    {1788, {K(12), K(12), K(16), K(43)}},
    {1804, {K(21), K(13), I(20)}},
    {1816, {I(2)}},
    {1820, {B(0), K(15)}},
    {1828, {K(2), K(6), K(74), K(32), K(19), K(43), I(1000), I(3500)}},
    {1860, {K(11)}},
    {1864, {K(41), K(2), I(250), I(750)}},
    {1880, {I(1000), I(3500)}},
    {1888, {K(41), K(41)}},
    {1896, {K(24), K(59)}},
    {1904, {F(2.5f)}},
    {1908, {F(6.25f)}},
    {1912, {I(750), I(2000)}},
    {1920, {K(75)}},
    {1924, {K(41)}},
    {1928, {K(34)}},
    {1932, {K(2)}},
    {1936, {K(33)}},
    {1940, {K(24)}},
    {1944, {K(33)}},
    {1948, {K(70)}},
    {1952, {K(21)}},
    {1956, {K(70), K(21)}},
    {1964, {K(59), F(0.75f)}},
    {1972, {K(22), K(27)}},
    {1980, {F(0.75f)}},
    {1984, {K(33), K(27), K(34), K(34), K(27)}},
    {2004, {K(8), F(0.75f), I(15000), I(10000), I(800), I(500), I(3), I(3), I(3), I(2000), I(3), I(1500)}},
    {2052, {I(5000), I(15000), I(2000), I(2000), I(2000), I(3000), I(2000), I(1000)}},
    {2084, {K(76), K(6), K(14), I(500)}},
    {2100, {K(33), K(18), K(2), K(32), K(18), K(2), K(22), K(18), K(2), K(18)}},
    {2140, {K(21)}},
    {2144, {K(18), K(2), K(14), K(18), K(24), K(18), K(18), K(24), K(18), K(33), K(18), K(2)}},
    {2192, {F(15.0f)}},
    {2196, {K(8)}},
    {2200, {K(21)}},
    {2204, {K(14), K(2), K(14)}},
    {2216, {K(8)}},
    {2220, {K(33)}},
    {2224, {K(18), K(2), K(32)}},
    {2236, {K(18), K(2), K(22), K(18), K(2), K(18)}},
    {2260, {K(21), K(18), K(2), K(18)}},
    {2276, {K(18), K(24), K(18), K(18), K(24), K(18), K(21)}},
    {2304, {K(18), K(2), K(32)}},
    {2316, {K(14), K(2), K(22), K(18), K(2), K(18)}},
    {2340, {F(300.0f), K(18), K(2), K(32)}},
    {2356, {K(32), K(2), K(22), K(18), K(2), K(18), K(77), F(175.0f), K(1), K(27), F(175.0f), K(1)}},
    {2404, {K(27)}},
    {2408, {K(56)}},
    {2412, {F(250.0f), K(1), F(125.0f), F(250.0f), K(1), F(125.0f)}},
    {2436, {I(1000), I(750), I(-1), I(-1), I(1000), I(-1), I(-1), I(-1), I(-1), I(-1), I(2000), I(3000)}},
    {2484, {I(-1), I(-1), I(2000), I(-1), I(-1), I(-1), I(-1), I(-1)}},
    {2516, {I(1000)}},
    {2520, {K(11)}},
    {2524, {K(1)}},
    {2528, {K(78), K(78)}},
    {2536, {I(3)}},
    {2540, {X(0xFFFF0000u), K(79)}},
    {2548, {I(30)}},
    {2552, {X(0xFF00FFFFu)}},
    {2556, {K(8), F(-0.25f), I(10), I(2), K(34), K(18), F(2.5f), K(41), K(12), K(43), K(15), K(41)}},
    {2604, {F(-0.25f), K(41), F(-0.25f), I(8), I(2), K(16), F(12.0f), K(13), K(41), I(200), K(34), K(18)}},
    {2652, {I(200), F(12.0f), I(2000)}},
    {2664, {I(2500), I(1500), I(750), K(41), K(12), K(13), F(-2.0f), K(13), F(-2.0f), I(1), I(1), K(22)}},
    {2712, {K(13), I(4), I(200), I(2500), I(1500), I(750), K(34), K(56), K(22), K(13)}},
    {2752, {I(200), F(8.0f), I(5000), I(500), K(6), K(80), F(0.75f)}},
    {2780, {K(41), K(12), K(2), F(-0.25f), I(5), I(1), K(41), K(43), K(14), K(13)}},
    {2820, {I(200), F(8.0f), I(5000), I(500), K(15), I(100), F(16.0f), K(81), K(11), K(6)}},
    {2860, {K(6)}},
    {2864, {K(19), K(18)}},
    {2872, {K(8)}},
    {2876, {B(1), B(0), K(41)}},
    {2884, {K(11), K(8), K(13), I(40), K(78), I(5000), I(3000), I(250), I(3000), I(400), K(34), I(3000)}},
    {2932, {K(82), K(83), I(3000), K(11), B(0), K(84), K(24)}},
    {2960, {K(85)}},
    {2964, {I(75)}},
    {2968, {I(1000), I(2000), I(1000), K(18), K(14)}},
    {2988, {K(86), K(22)}},
    {2996, {K(87), I(30), I(5000), I(250), I(200), K(18), K(14)}},
    {3024, {I(15), I(7), I(4), I(6), I(15), I(7), I(4), I(6), I(15), I(7), I(4), I(6)}},
    {3072, {I(1), I(1), I(1), I(1), I(1), I(1), I(1), I(1), I(6), I(4), I(1), I(2)}},
    {3120, {I(8), I(6), I(2), I(4), I(4), I(2), I(1), I(1), K(8), I(800), I(1600), I(2400)}},
    {3168, {I(100), I(200), I(300)}},
    {3180, {K(82), K(83), K(88), K(82), K(89), K(82), K(90), K(8), K(8), K(11), K(88), K(8)}},
    {3228, {K(85)}},
    {3232, {K(41), K(91)}},
    {3240, {I(2000), K(85), K(85)}},
    {3252, {K(92), I(10), I(500), I(-5), I(-20), I(80), I(180), I(899), I(70), I(100), I(350)}},
    {3296, {I(300)}},
    {3300, {K(41)}},
    {3304, {K(41), K(13), K(13), I(1)}},
    {3320, {K(56)}},
    {3324, {K(92), I(10), I(500)}},
    {3336, {K(2), K(11)}},
    {3344, {K(2), K(93), K(94), K(95), I(2)}},
    {3364, {K(2), K(24), K(24), F(15.0f)}},
    {3380, {K(85), K(79)}},
    {3388, {I(500), K(8), I(500), K(24), K(59), K(13), K(18), K(24), K(59), K(6), K(96), K(16)}},
    {3436, {K(97), K(13), K(2), I(250), K(98), K(21), K(2), K(99), K(8), K(41), I(250), B(0)}},
    {3481, {B(0), B(0)}},
    {3484, {K(100)}},
    {3488, {K(101), F(10000.0f)}},
    {3496, {F(2.5f), K(33), K(33)}},
    {3508, {K(34), K(34), K(34), K(34), F(10000.0f), F(10000.0f), I(500), K(34), K(22), I(3), K(2), K(2)}},
    {3556, {K(41), I(2500), K(8), K(13), K(13), K(41)}},
    {3580, {F(2.5f), F(0.75f), F(9.0f), F(2.5f), K(8), F(9.0f), I(1500)}},
    {3608, {I(750), I(1000), I(1500), I(500), X(0xFFFFFFFFu), X(0xFF404040u), K(102), K(103), I(100), I(0), I(100), I(200)}},
    {3656, {X(0xFFFFFFFFu), K(104), K(104), K(105)}},
    {3672, {K(106), I(50), I(2000)}},
    {3684, {I(10), I(20), I(120)}},
    {3696, {I(0)}},
    {3700, {I(5000)}},
    {3704, {F(15.0f)}},
    {3708, {K(107)}},
    {3712, {K(14)}},
    {3716, {K(59)}},
    {3720, {K(18)}},
    {3724, {K(41)}},
    {3728, {K(18)}},
    {3732, {K(16)}},
    {3736, {K(14)}},
    {3740, {K(14)}},
    {3744, {K(41), K(43)}},
    {3752, {K(41), K(18), F(9.0f)}},
    {3764, {B(0)}},
    {3765, {B(0)}},
    {3768, {I(0)}},
    {3772, {K(8)}},
    {3776, {K(41), I(7000), I(0), I(200), I(1000), K(108), I(2500), F(2000.0f), F(2000.0f), I(2), I(-2000), I(300)}},
    {3824, {I(500), I(-3000), K(18), F(-1.0f), F(-1.0f), K(41), K(41), F(-1.0f), F(-1.0f), K(41), K(1), K(13)}},
    {3872, {K(1), K(8), K(13), K(13), K(1)}},
    {3892, {K(41)}},
    {3896, {X(0x00FFFF66u)}},
    {3900, {I(1000)}},
    {3904, {I(2)}},
    {3908, {I(3)}},
    {3912, {K(2), I(34)}},
    {3920, {I(7000)}},
    {3924, {B(1)}},
    {3928, {I(2500), I(4000), I(5000)}},
    {3940, {I(7200000)}},
    {3944, {I(302000), I(150000), I(60000), I(90000), I(90000), I(120000), I(1000), I(2000), I(2000), I(4000), I(5000), I(10000)}},
    {3992, {I(500), I(1000), I(2000), K(56), K(109), F(10000.0f), F(150.0f), F(300.0f), K(21), K(110), K(111), K(56)}},
    {4040, {K(34), F(150.0f), F(300.0f), I(6000), K(13), F(15.0f), K(22), K(112), K(33), K(113), X(0xFF00FF00u), X(0xFFFCFF00u)}},
    {4088, {X(0xFFFF9000u), X(0xFFFF0000u), I(16), I(18), I(20), I(22), I(24), K(56), F(2000.0f), K(109), F(10000.0f), K(114)}},
    {4136, {I(10), I(20), I(30), I(40), I(50), I(50), I(100), I(500), I(1000), I(5000), X(0xFF00FF00u), X(0xFFFCFF00u)}},
    {4184, {X(0xFFFF9000u), X(0xFFFF0000u), X(0xFFFFFFFFu), I(2500)}},
    {4200, {I(6), I(2), I(20)}},
    {4212, {K(18), K(56), K(115), K(97)}},
    {4228, {I(4)}},
    {4232, {I(10), I(20), I(30), I(40), I(50), K(113), X(0xFF00FF00u), X(0xFFFCFF00u), X(0xFFFF9000u), X(0xFFFF0000u), X(0xFFFFFFFFu), K(116)}},
    {4280, {I(2500), I(60000), I(2500), X(0xFFFF0000u), I(5000), X(0xFFFF0000u), I(1000), X(0xFFFF9000u), I(2000), X(0xFFFF9000u), I(20000), I(14)}},
    {4328, {I(14), I(20), I(20), I(18), I(18), I(16), I(16), I(24), I(24), K(117), K(113), X(0xFFFF9000u)}},
    {4376, {X(0xFFFF9000u), X(0xFFFCFF00u), X(0xFFFCFF00u), X(0xFF00FF00u), X(0xFF00FF00u), X(0xFFFF0000u), X(0xFFFF0000u), I(10), I(8), I(6), I(10), I(700)}},
    {4424, {K(118), K(119), K(120), K(1), K(121), I(500), K(122), K(122), K(1), K(1), K(123), I(500)}},
    {4472, {K(124), K(125), K(126), K(1), K(127), I(500), K(128), K(129), K(130), K(1), K(129), I(500)}},
    {4520, {K(131), K(132), K(133), K(1), K(134), I(500), K(131), K(132), K(133), K(1), K(134), K(8)}},
    {4568, {I(250), K(131), K(132), K(133), K(1), K(6), K(135), K(136), K(137), K(1)}},
    {4608, {K(138)}},
    {4612, {K(135), K(136), K(137), K(1), K(138), K(138), K(2)}},
    {4640, {I(750)}},
    {4644, {K(139), K(120), K(140), K(141), K(1), K(142), K(143), K(136), K(137), K(1), K(138), F(8.0f)}},
    {4692, {K(6), F(0.75f), K(1), I(1000), F(8.0f), K(144), K(144), K(144), K(1), K(13), K(16), K(41)}},
};
// clang-format on

u32 value_bits(const TuningValue& v) {
    // Only CONSTANT goes through the array, where bits must be a valid index. Flags do not come
    // here, since the constructor stores their byte directly.
    return v.kind == CONSTANT ? tuning::kTuningConstants[v.bits] : v.bits;
}

// ---- holder and control block ----

struct GuardedHolder {
    // Zero at program start, so bit 0 is clear and the first accessor call takes the building
    // path. It stays set after the record is released, which is why a released record is not built
    // again.
    u32 guard;
    TuningHolder holder;
};
// Guard and holder share one object so that the guard lies exactly four bytes before the address
// tuning_holder_addr returns.
GuardedHolder g_tuning;

TuningControlBlock& block_at(u32 b) { return ref<TuningControlBlock>(b); }

// Makes a block with one owner. Both counts start at 1 because an owner holds one use and one weak
// reference. The object may be 0, as when the release pass leaves the holder empty. The result is
// 0 when the block could not be allocated, and release then treats the pointer as having nothing
// to free.
u32 new_block(u32 object, u32 sp) {
    const u32 b = lo32(f_0027e7c4(sizeof(TuningControlBlock), 0, 0, 0, sp));
    if (b)
        block_at(b) = {
            gaddr(vt_TuningControlBlock), 1, 1, sizeof(TuningControlBlock), BLOCK_DISPOSES, 0, object};
    return b;
}

// The holder's release of a shared pointer: the last use disposes of the record (through the
// block when it disposes, else with the global delete), the last weak reference destroys and
// frees the block.
void release(SharedPtr& p, u32 sp) {
    // The caller's pointer is not cleared here, so it must be a copy or belong to something being
    // destroyed; a second release through it would count down again.
    const u32 b = p.ctrl;
    if (!b) return;
    TuningControlBlock& c = block_at(b);
    // An owner gives back its use and its weak reference together. With counts 2 and 2, one
    // release leaves 1 and 1 and the record stays. The next brings the use count to 0, disposes of
    // the record, brings the weak count to 0 and frees the block.
    if (--c.use_count > 0) {
        c.weak_count--;
        return;
    }
    // When the block disposes, the address freed is the block's own object field; otherwise it is
    // the one held in the pointer.
    if (c.flag & BLOCK_DISPOSES)
        vcall(b, BLOCK_SLOT_DISPOSE, 0, 0, 0, sp);
    else
        f_0027e644(p.obj, 0, 0, 0, sp);
    // The weak reference is dropped only after the record is gone, so the block stays valid during
    // the dispose call. With counts 1 and 2 the record is freed but the block remains for the
    // other weak reference.
    if (--c.weak_count == 0) {
        if (c.flag & BLOCK_DISPOSES) vcall(b, BLOCK_SLOT_DESTROY, 0, 0, 0, sp);
        f_0027e644(b, 0, 0, 0, sp);
    }
}

// Ends the whole process with exit status 3, so callers need no path for a return.
[[noreturn]] void fatal(const char* what) {
    std::fprintf(stderr, "!! %s\n", what);
    std::fflush(stderr);
    std::exit(3);
}

}  // namespace

// Holder: 0 destructor, 1 deleting destructor, 2 release (the static-object list's pass).
GUEST_TABLE(vt_TuningHolder, f_0022f92c, f_0022f95c, f_0022f994);
// The record's control block: 0 destructor (does nothing), 1 deleting destructor, 2 dispose, and
// the two further empty operations of its class.
GUEST_TABLE(vt_TuningControlBlock, f_0022f6c4, f_0022f6e8, f_0022f6cc, f_0022f6c8, f_0022fad4);

u32 tuning_holder_addr() { return gaddr(&g_tuning.holder); }

// Accessor (): the record, built on the first call. A record that could not be made, or that
// the static-object list's release pass has freed, ends the run with a clear message instead of
// handing every reader a null address.
GUEST_FN(f_0022f7b8) {
    TuningHolder& h = g_tuning.holder;
    // The acquire load lets later calls skip the guard call once bit 0 is set, and makes the
    // finished holder visible to a thread that sees the bit. When several threads arrive first
    // together, guard_acquire returns nonzero to just one; the others wait and find the record
    // built.
    if (!(__atomic_load_n(&g_tuning.guard, __ATOMIC_ACQUIRE) & 1) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_tuning.guard), 0, 0, 0, sp))) {
        const u32 allocator = lo32(f_00206c44(0, 0, 0, 0, sp));
        // A missing allocator and a failed allocation both give record 0. The steps below still
        // run with it, so the holder is complete and the guard is released before the failure is
        // reported.
        u32 record = allocator ? gallocator_aligned(allocator, TUNING_SIZE, 0, 0, RECORD_ALIGN, 0, sp) : 0;
        // The constructor writes through its argument without a test, so it must not be called
        // with 0.
        if (record) record = lo32(f_0022cbfc(record, 0, 0, 0, sp));
        f_003582a4(gaddr(&h), 0, 0, 0, sp);
        // Set after the call to f_003582a4, so that this class's table is the one that remains in
        // the holder.
        h.vtable = gaddr(vt_TuningHolder);
        // The control word is 0 until new_block returns, so the holder has no stale block address
        // during that allocation.
        h.record.ptr = {record, 0};
        h.record.ptr.ctrl = new_block(record, sp);
        h.word24 = 0;
        imp___cxa_guard_release(gaddr(&g_tuning.guard), 0, 0, 0, sp);
        // The ARM runtime call takes the object first and the destructor second, the reverse of
        // __cxa_atexit. The plain destructor is registered, not the deleting one, because the
        // holder is static storage and must not be passed to delete.
        imp___aeabi_atexit(gaddr(&h), vt_TuningHolder[0], data_object("__dso_handle"), 0, sp);
        if (!record || !h.record.ptr.ctrl) runend::out_of_memory("out of memory building the tuning record");
    }
    // Tested on every call, not only the first: the release pass sets the pointer to 0 while the
    // guard stays set, so later calls skip the building path and arrive here.
    if (!h.record.ptr.obj) fatal("the tuning record was used after its release");
    return ret(h.record.ptr.obj);
}

// Constructor (block): every field of the table; the padding after a flag is left alone.
GUEST_FN(f_0022cbfc) {
    // The block arrives with whatever the allocator left in it, and bytes no row covers keep that
    // content. Flags at 3481 and 3482 are followed by a word at 3484, for example, so byte 3483 is
    // not written.
    for (const TuningRow& row : kRows) {
        u32 at = row.offset;
        // ROW_END here means that nothing has been written yet, so the first value lands on the
        // row's offset without a step.
        u8 previous = ROW_END;
        for (const TuningValue& v : row.values) {
            if (v.kind == ROW_END) break;
            // The step depends on the value before. After a flag at 116 a word goes to (116 + 4) &
            // ~3 = 120; after flags at 2876 and 2877 it goes to 2881 & ~3 = 2880. Two flags in a
            // row are one byte apart, and a flag after a word is four bytes on.
            if (previous == FLAG)
                at = v.kind == FLAG ? at + 1 : (at + 4) & ~3u;
            else if (previous != ROW_END)
                at += 4;
            // A flag must be a one-byte store: a word store at 3481 would be misaligned and would
            // overwrite the flag at 3482 and the start of the word at 3484.
            if (v.kind == FLAG)
                ref<u8>(r0 + at) = u8(v.bits);
            else
                ref<u32>(r0 + at) = value_bits(v);
            previous = v.kind;
        }
    }
    return ret(r0);
}

// Holder destructor: the record's shared pointer goes, then the list link.
GUEST_FN(f_0022f92c) {
    TuningHolder& h = ref<TuningHolder>(r0);
    // Puts this class's table back first, so a virtual call made during the teardown resolves to
    // this class.
    h.vtable = gaddr(vt_TuningHolder);
    release(h.record.ptr, sp);
    f_0035826c(r0, 0, 0, 0, sp);
    return ret(r0);
}
// Runs the plain destructor and then frees the holder's memory, so it fits only a holder that came
// from the heap. The returned address is no longer usable.
GUEST_FN(f_0022f95c) {
    f_0022f92c(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Release (holder): the record is freed and the holder keeps an empty pointer.
GUEST_FN(f_0022f994) {
    TuningHolder& h = ref<TuningHolder>(r0);
    // A second pass finds the pointer empty and leaves, so it neither frees again nor allocates
    // another empty block.
    if (!h.record.ptr.obj) return ret(r0);
    SharedPtr old = h.record.ptr;
    // The holder is emptied before the old pointer is released, so it no longer refers to the
    // record while that is being freed. The copy in old keeps the address and block that release
    // needs.
    h.record.ptr = {0, new_block(0, sp)};
    release(old, sp);
    return ret(r0);
}

// Control block: deleting destructor (the block), dispose (the record).
GUEST_FN(f_0022f6e8) {
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
// Frees the record without a destructor call, since it holds only plain numbers and flags. The
// field is then set to 0 so the block, which can outlive the record through weak references, keeps
// no address of freed memory.
GUEST_FN(f_0022f6cc) {
    TuningControlBlock& c = block_at(r0);
    f_0027e644(c.object, 0, 0, 0, sp);
    c.object = 0;
    return ret(r0);
}

// The class's empty operations: each answers its arguments unchanged.
GUEST_FN(f_0022f6c4) { return ret(r0, r1); }
// Slot 3 of the block's table. Release calls only slots 0 and 2, but the entry must stay so that
// the table keeps its five-slot layout.
GUEST_FN(f_0022f6c8) { return ret(r0, r1); }
// Slot 4, the last of the block's table.
GUEST_FN(f_0022fad4) { return ret(r0, r1); }
