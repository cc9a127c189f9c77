// The TrueType interpreter on hand-built states: instruction handlers as a case table (stack
// effects, arithmetic, rounding states, control flow, definitions, vectors), the point-moving
// instructions on small glyphs, and faults that must end the run through the error exit.
#include "tt_vm.h"

namespace {

using namespace ftest;

struct StackCase {
    const char* name;
    Bytes code;
    std::vector<s32> top;  // expected entries, top first; the depth is their count
    s32 stretchY = 0;      // not 0: pixels are not square, the y axis stretched by this (16.16)
};

// Distances are in 1/64 pixel. SROUND 0x18 means period 32, phase 8 and threshold 16: 40 - 8 + 16
// = 48 falls to 32, and adding the phase gives 40. S45ROUND 0x48 has a period of about 45 and half
// of that as threshold: 100 + 22 = 122 falls to 2 x 45 = 90. In DELTAC1 the high four bits of the
// argument are added to the delta base 9, so 0x70 acts at ppem 16; the low four choose the step, 0
// being -8 steps of 8 units, or -64.
TEST(TtInterpreterTest, InstructionsLeaveTheExpectedStack) {
    // PUSHB[n] = 0xB0 + n - 1, PUSHW[0] = 0xB8.
    const StackCase cases[] = {
        {"empty program", {}, {}},
        {"PUSHB three", {0xB2, 1, 2, 3}, {3, 2, 1}},
        {"PUSHW signed", cat({pushw(-2)}), {-2}},
        {"NPUSHB", {0x40, 2, 7, 8}, {8, 7}},
        {"NPUSHW", {0x41, 2, 0xFF, 0xFE, 0x01, 0x00}, {256, -2}},
        {"DUP", {0xB0, 5, 0x20}, {5, 5}},
        {"POP", {0xB1, 5, 6, 0x21}, {5}},
        {"CLEAR", {0xB1, 5, 6, 0x22}, {}},
        {"SWAP", {0xB1, 5, 6, 0x23}, {5, 6}},
        {"DEPTH", {0xB1, 5, 6, 0x24}, {2, 6, 5}},
        {"CINDEX 2", {0xB2, 5, 6, 2, 0x25}, {5, 6, 5}},
        {"MINDEX 3", {0xB3, 5, 6, 7, 3, 0x26}, {5, 7, 6}},
        {"MINDEX 0 keeps the 0", {0xB1, 5, 0, 0x26}, {0, 5}},
        {"ROLL", {0xB2, 1, 2, 3, 0x8A}, {1, 3, 2}},
        {"LT", {0xB1, 1, 2, 0x50}, {1}},
        {"LTEQ", {0xB1, 2, 2, 0x51}, {1}},
        {"GT signed", cat({pushw(-1), {0xB0, 0, 0x52}}), {0}},
        {"GTEQ", {0xB1, 3, 2, 0x53}, {1}},
        {"EQ", {0xB1, 3, 2, 0x54}, {0}},
        {"NEQ", {0xB1, 3, 2, 0x55}, {1}},
        {"AND", {0xB1, 3, 0, 0x5A}, {0}},
        {"OR", {0xB1, 3, 0, 0x5B}, {1}},
        {"NOT", {0xB0, 0, 0x5C}, {1}},
        {"ADD", {0xB1, 3, 4, 0x60}, {7}},
        {"SUB", {0xB1, 3, 4, 0x61}, {-1}},
        {"DIV 64 / 128", cat({pushw(64), pushw(128), {0x62}}), {32}},
        {"DIV by zero gives 0", {0xB1, 64, 0, 0x62}, {0}},
        {"MUL -64 x 32", cat({pushw(-64), {0xB0, 32, 0x63}}), {-32}},
        {"MAX", {0xB1, 3, 9, 0x8B}, {9}},
        {"MIN", {0xB1, 3, 9, 0x8C}, {3}},
        {"ABS", cat({pushw(-5), {0x64}}), {5}},
        {"NEG", {0xB0, 5, 0x65}, {-5}},
        {"FLOOR", {0xB0, 100, 0x66}, {64}},
        {"CEILING", {0xB0, 65, 0x67}, {128}},
        {"ODD of 96 rounds to grid even under RDTG", {0x7D, 0xB0, 96, 0x56}, {0}},
        {"EVEN of 96", {0xB0, 96, 0x57}, {1}},
        {"RTG 31", {0x18, 0xB0, 31, 0x68}, {0}},
        {"RTG 32", {0x18, 0xB0, 32, 0x68}, {64}},
        {"RTG -32", cat({{0x18}, pushw(-32), {0x68}}), {-64}},
        {"RTG -31", cat({{0x18}, pushw(-31), {0x68}}), {0}},
        {"RTHG 0", {0x19, 0xB0, 0, 0x68}, {32}},
        {"RTHG -1", cat({{0x19}, pushw(-1), {0x68}}), {-32}},
        {"RTDG 40", {0x3D, 0xB0, 40, 0x68}, {32}},
        {"RDTG -1", cat({{0x7D}, pushw(-1), {0x68}}), {0}},
        {"RDTG -65", cat({{0x7D}, pushw(-65), {0x68}}), {-64}},
        {"RUTG 1", {0x7C, 0xB0, 1, 0x68}, {64}},
        {"RUTG -1", cat({{0x7C}, pushw(-1), {0x68}}), {-64}},
        // Each round state at the edge of its grid step.
        {"RDTG 63", {0x7D, 0xB0, 63, 0x68}, {0}},
        {"RDTG 64", {0x7D, 0xB0, 64, 0x68}, {64}},
        {"RUTG 64", {0x7C, 0xB0, 64, 0x68}, {64}},
        {"RUTG 65", {0x7C, 0xB0, 65, 0x68}, {128}},
        {"RTHG 63", {0x19, 0xB0, 63, 0x68}, {32}},
        {"RTHG 64", {0x19, 0xB0, 64, 0x68}, {96}},
        {"RTDG 15", {0x3D, 0xB0, 15, 0x68}, {0}},
        {"RTDG 16", {0x3D, 0xB0, 16, 0x68}, {32}},
        {"RTDG -16", cat({{0x3D}, pushw(-16), {0x68}}), {-32}},
        {"ROFF", {0x7A, 0xB0, 33, 0x68}, {33}},
        {"SROUND 0x48 is RTG", {0xB1, 31, 0x48, 0x76, 0x68}, {0}},
        {"SROUND 0x48 is RTG above", {0xB1, 32, 0x48, 0x76, 0x68}, {64}},
        {"SROUND half period, phase 1/4", {0xB1, 40, 0x18, 0x76, 0x68}, {40}},
        {"S45ROUND one period", {0xB1, 100, 0x48, 0x77, 0x68}, {90}},
        {"NROUND does nothing", {0xB0, 33, 0x6C}, {33}},
        {"IF true with ELSE", {0xB0, 1, 0x58, 0xB0, 7, 0x1B, 0xB0, 8, 0x59}, {7}},
        {"IF false with ELSE", {0xB0, 0, 0x58, 0xB0, 7, 0x1B, 0xB0, 8, 0x59}, {8}},
        {"IF false without ELSE", {0xB0, 0, 0x58, 0xB0, 7, 0x59, 0xB0, 9}, {9}},
        {"IF false skips nested IF and push data",
         {0xB0, 0, 0x58, 0xB1, 0x59, 0x1B, 0x58, 0xB0, 1, 0x59, 0x1B, 0xB0, 2, 0x59},
         {2}},
        {"JMPR over a push", {0xB0, 3, 0x1C, 0xB0, 7, 0xB0, 8}, {8}},
        {"JROT taken", {0xB1, 3, 1, 0x78, 0xB0, 7, 0xB0, 8}, {8}},
        {"JROF not taken", {0xB1, 4, 1, 0x79, 0xB0, 7}, {7}},
        {"MPPEM", {0x4B}, {16}},
        {"MPPEM, pixels not square, measured along x", {0x4B}, {16}, 0x18000},
        {"MPPEM, pixels not square, measured along y", {0x00, 0x4B}, {24}, 0x18000},
        {"MPPEM, pixels not square, half a pixel rounds up", {0x00, 0x4B}, {17}, 0x10800},
        {"MPS", {0x4C}, {16}},
        {"GETINFO version", {0xB0, 1, 0x88}, {1}},
        {"WS then RS", {0xB1, 3, 9, 0x42, 0xB0, 3, 0x43}, {9}},
        {"WCVTP then RCVT", {0xB1, 2, 100, 0x44, 0xB0, 2, 0x45}, {100}},
        {"WCVTF scales", {0xB1, 2, 100, 0x70, 0xB0, 2, 0x45}, {100}},
        {"SVTCA[x] then GPV", {0x01, 0x0C}, {0, 0x4000}},
        {"SVTCA[y] then GFV", {0x00, 0x0D}, {0x4000, 0}},
        {"SPVFS then GPV", cat({pushw(0x2D41), pushw(0x2D41), {0x0A, 0x0C}}), {0x2D41, 0x2D41}},
        {"SFVTPV", cat({pushw(0x2D41), pushw(-0x2D41), {0x0A, 0x0E, 0x0D}}), {-0x2D41, 0x2D41}},
        {"DELTAC1 step 0 at ppem 16", {0xB2, 0x70, 2, 1, 0x73, 0xB0, 2, 0x45}, {-64}},
        {"DELTAC1 step 7 is -1/8", {0xB2, 0x77, 2, 1, 0x73, 0xB0, 2, 0x45}, {-8}},
        {"DELTAC1 step 8 is +1/8", {0xB2, 0x78, 2, 1, 0x73, 0xB0, 2, 0x45}, {8}},
        {"DELTAC1 of another ppem", {0xB2, 0x68, 2, 1, 0x73, 0xB0, 2, 0x45}, {0}},
        {"DELTAC2 out of range", {0xB2, 0x70, 2, 1, 0x74, 0xB0, 2, 0x45}, {0}},
    };
    for (const StackCase& c : cases) {
        // A new machine per case keeps storage, CVT and round state of one program out of the
        // next; the DELTAC cases count on CVT entry 2 starting at 0.
        TtVm vm;
        if (c.stretchY) {
            vm.h.squarePixels = 0;
            // The stretch is 16.16 fixed point: 0x18000 is 1.5 and turns ppem 16 into 24 along y,
            // while 0x10800 is 1.03125 and gives 16.5, reported as 17.
            vm.h.stretchY = c.stretchY;
        }
        // The collected program leaves its stack in storage, where it can be read after the run:
        // the depth in storage[40], then the entries, top first, from storage[41].
        const Bytes code = collect(c.code, int(c.top.size()));
        ASSERT_EQ(vm.run(code), 0u) << c.name;
        // The depth check catches extra entries below the expected ones, which the loop that
        // follows would not see.
        EXPECT_EQ(vm.storage[40], s32(c.top.size())) << c.name;
        for (size_t k = 0; k < c.top.size(); k++)
            EXPECT_EQ(vm.storage[41 + k], c.top[k]) << c.name << " entry " << k;
    }
}

TEST(TtInterpreterTest, GraphicsStateInstructions) {
    TtVm vm;
    // SCANTYPE 4, SCANCTRL 0x1FF; SMD 96; SCVTCI 10; INSTCTRL is ignored in glyph programs.
    ASSERT_EQ(vm.run(cat(
                  {{0xB0, 4, 0x8D}, pushw(0x1FF), {0x85, 0xB0, 96, 0x1A, 0xB0, 10, 0x1D, 0xB1, 1, 1, 0x8E}})),
              0u);
    // SCANTYPE 4 is kept as 7 in the upper half and the SCANCTRL value 0x1FF in the lower half, so
    // the second instruction must not clear what the first one stored.
    EXPECT_EQ(vm.current().scanControl, 0x000701FFu);
    EXPECT_EQ(vm.current().minimumDistance, 96);
    EXPECT_EQ(vm.current().cvtCutIn, 10);
    EXPECT_EQ(vm.current().instructControl, 0u);
    ASSERT_EQ(vm.run({0xB1, 1, 1, 0x8E}, true), 0u);
    EXPECT_EQ(vm.current().instructControl, 1u) << "INSTCTRL in a font-level program";

    vm.h.sizeFlags = 2;  // stretched, not rotated
    ASSERT_EQ(vm.run(collect({0xB0, 6, 0x88}, 1)), 0u);
    // Selector 6 asks for rotated (2) and stretched (4). The answers are bits 8 and 9, so 0x200
    // alone says stretched.
    EXPECT_EQ(vm.storage[41], 0x200);

    // A glyph run at ppem 1 runs nothing; the font program still runs.
    vm.set_ppem(1);
    // The skipped run still reports success, so the test has to look at storage[1], which the
    // program would set to 9.
    ASSERT_EQ(vm.run({0xB0, 1, 0xB0, 9, 0x42}), 0u);
    EXPECT_EQ(vm.storage[1], 0);
    ASSERT_EQ(vm.run({0xB1, 1, 9, 0x42}, true, true), 0u);
    EXPECT_EQ(vm.storage[1], 9);
}

TEST(TtInterpreterTest, FunctionsAndInstructionDefinitions) {
    TtVm vm;
    // fpgm: FDEF 0 { PUSHB 1 ADD } ENDF; FDEF 1 { PUSHB 5 } ENDF; IDEF 0x93 { PUSHB 42 } ENDF.
    ASSERT_EQ(vm.run_fpgm({0xB0, 0, 0x2C, 0xB0, 1, 0x60, 0x2D, 0xB0, 1, 0x2C, 0xB0, 5, 0x2D, 0xB0, 0x93, 0x89,
                           0xB0, 42, 0x2D}),
              0u);
    // Whatever its name suggests, the field is checked here as a count of instruction definitions;
    // the two FDEFs do not add to it.
    EXPECT_EQ(vm.h.controlValueRun, 1) << "one instruction definition";
    // CALL 0 on 10; LOOPCALL 1 three times; the instruction definition is gone in a glyph run.
    ASSERT_EQ(vm.run(collect({0xB1, 10, 0, 0x2B, 0xB1, 3, 1, 0x2A}, 4)), 0u);
    // From the top these are three 5s from the three rounds of function 1, then 11 from function 0
    // adding 1 to 10. Both functions come from the earlier font program, so function definitions
    // outlast the run that made them.
    EXPECT_EQ(vm.storage[40], 4);
    EXPECT_EQ(vm.storage[41], 5);
    EXPECT_EQ(vm.storage[44], 11);
    EXPECT_EQ(vm.run({0x93}), TT_ERROR) << "instruction definitions last for one run";

    // LOOPCALL counts use the low 16 bits; above 0x8000 nothing runs. Function 2 counts its runs in
    // storage[0].
    const struct {
        // Code that leaves the count on the stack. PUSHW is signed 16 bit and ends at 0x7FFF, so
        // larger counts are summed with ADD: 0x7FFF + 0x7FFF + 3 = 0x10001, whose low 16 bits are
        // 1.
        Bytes count;
        s32 runs;
    } loops[] = {
        {cat({pushw(0x7FFF), {0xB0, 2, 0x60}}), 0},                       // 0x8001
        {cat({pushw(0x7FFF), pushw(0x7FFF), {0x60, 0xB0, 3, 0x60}}), 1},  // 0x10001
        {cat({pushw(0x7FFF), {0xB0, 1, 0x60}}), 0x8000},
        {{0xB0, 0}, 0},
        {{0xB0, 3}, 3},
    };
    for (const auto& l : loops) {
        TtVm v;
        // The body reads storage[0], adds 1 and writes it back, leaving the stack as it found it;
        // a body that left a value behind would pile up 0x8000 entries in the longest case.
        ASSERT_EQ(v.run_fpgm({0xB0, 2, 0x2C, 0xB1, 0, 0, 0x43, 0xB0, 1, 0x60, 0x42, 0x2D}), 0u);
        ASSERT_EQ(v.run(cat({l.count, {0xB0, 2, 0x2A}})), 0u);
        EXPECT_EQ(v.storage[0], l.runs);
    }
    // An instruction definition made by a control value program serves that run only.
    ASSERT_EQ(vm.run_prep({0xB0, 0x93, 0x89, 0xB0, 42, 0x2D, 0x93, 0xB0, 3, 0x23, 0x42}), 0u);
    // The defined instruction pushes 42; the 3 pushed after it is swapped below, because WS takes
    // the value from the top and the index from under it.
    EXPECT_EQ(vm.storage[3], 42);
}

TEST(TtInterpreterTest, FaultsEndTheRunThroughTheErrorExit) {
    struct Fault {
        const char* name;
        Bytes code;
    };
    Bytes overflow{0x40, 100};
    // Instruction and count take two bytes and 100 data bytes of 1 follow, so the push data is
    // complete and the stack limit, not the program end, must cause the error.
    overflow.resize(102, 1);
    // Jump offsets count from the jump instruction, which sits at offset 3 after a PUSHW. So -3
    // returns to the start for ever and the interpreter itself has to stop it, while -16 lands at
    // -13. The DELTAP1 case asks for 5 pairs with one value left on the stack.
    const Fault faults[] = {
        {"POP on an empty stack", {0x21}},
        {"undefined opcode", {0x83}},
        {"ENDF outside a definition", {0x2D}},
        {"point beyond the glyph zone", {0xB0, 100, 0x2E}},
        {"negative point", cat({pushw(-1), {0x2E}})},
        {"CVT index beyond the table", {0xB0, 16, 0x45}},
        {"storage index beyond the area", {0xB0, 64, 0x43}},
        {"storage write beyond the area", {0xB1, 64, 1, 0x42}},
        {"zone 2", {0xB0, 2, 0x13}},
        {"SHZ zone 2", {0xB0, 2, 0x36}},
        {"a loop without end", cat({pushw(-3), {0x1C}})},
        {"a jump before the program", cat({pushw(-16), {0x1C}})},
        {"IF without EIF", {0xB0, 0, 0x58, 0xB0, 1}},
        {"CINDEX beyond the stack", {0xB1, 5, 3, 0x25}},
        {"MINDEX beyond the stack", {0xB1, 5, 3, 0x26}},
        {"push data past the end", {0xB2, 1}},
        {"NPUSHB count past the end", {0x40}},
        {"a stack overflow", overflow},
        {"DELTAP1 with more pairs than entries", {0xB1, 0x70, 5, 0x5D}},
        {"CALL of a function number beyond the table", {0xB0, 16, 0x2B}},
        {"FDEF in a glyph program", {0xB0, 1, 0x2C, 0x2D}},
    };
    for (const Fault& f : faults) {
        TtVm vm;
        EXPECT_EQ(vm.run(f.code), TT_ERROR) << f.name;
    }

    // Recursion beyond the call-depth cap, and a definition that never ends.
    TtVm vm;
    ASSERT_EQ(vm.run_fpgm({0xB0, 0, 0x2C, 0xB0, 0, 0x2B, 0x2D}), 0u);
    EXPECT_EQ(vm.run({0xB0, 0, 0x2B}), TT_ERROR);
    EXPECT_EQ(vm.run_fpgm({0xB0, 0, 0x2C, 0xB0, 0}), TT_ERROR);
    EXPECT_EQ(vm.run_fpgm({0xB0, 0, 0x2C, 0xB0, 1, 0x2C, 0x2D, 0x2D}), TT_ERROR) << "nested FDEF";

    // Points moved before a fault stay moved.
    TtVm moved;
    moved.glyph({{10, 10}, {0, 0}}, {1});
    EXPECT_EQ(moved.run({0xB0, 0, 0x2F, 0x83}), TT_ERROR);
    // Rounding to the grid along x takes 10 to 0 and marks the point as touched before opcode 0x83
    // stops the run.
    EXPECT_EQ(moved.gx[0], 0);
    EXPECT_EQ(moved.touched[0], 1);
}

TEST(TtInterpreterTest, DivisionNeverTraps) {
    EXPECT_EQ(tt::div(5, 0), 0);
    // The true quotient, 2^31, does not fit in s32 and a plain C++ division would be undefined
    // here, so the dividend itself is the fixed result.
    EXPECT_EQ(tt::div(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(tt::div(-7, 2), -3);
    EXPECT_EQ(tt::div(7, -1), -7);
}

struct PointCase {
    const char* name;
    std::vector<std::pair<s32, s32>> points;
    // Index of the last point of each contour: {1, 3} splits four points into two contours.
    std::vector<s16> ends;
    // Values for the CVT from entry 0 on. The cases fit the TrueType default cut-in of 68, which
    // is 17/16 pixel. In MIRP, with an original distance of 200, a CVT value of 130 is 70 away and
    // loses, so 200 rounds to 192; 150 is 50 away and wins, rounding to 128. In MIAP, 60 against
    // 100 is within the cut-in and 20 against 100 is not.
    std::vector<s32> cvt;
    Bytes code;
    std::vector<std::pair<s32, s32>> expect;  // the points afterwards
};

// IUP interpolates an untouched point between two touched ones and gives one outside them the move
// of the nearer: with y 0 staying and 100 going to 128, 50 goes to 64 and 200 to 228. SHPIX by 0
// still touches a point, which pins point 0 in that case. When both touched points start at y 0
// and move by 64 and 128, a point above takes 128 (50 to 178) and a point below takes 64 (-50 to
// 14).
TEST(TtInterpreterTest, PointInstructionsMoveAsSpecified) {
    const std::vector<std::pair<s32, s32>> square{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    // SHPIX moves along the freedom vector: on the diagonal each component is about 0.707, so 64
    // becomes 45 in x and in y. MDRP 0xCC asks for rounding and minimum distance: -10 rounds to 0,
    // is raised to 64 and keeps its sign, giving -64; 0xC4 rounds without the minimum. ISECT of
    // parallel lines gives the mean of the four end points: (0 + 128 + 0 + 128) / 4 = 64 and (0 +
    // 0 + 64 + 64) / 4 = 32.
    const PointCase cases[] = {
        {"MDRP minimum distance on a rounded -10",
         {{0, 0}, {-10, 0}},
         {1},
         {},
         {0x01, 0xB0, 0, 0x10, 0xB0, 1, 0xCC},
         {{0, 0}, {-64, 0}}},
        {"MDRP keeps the rounded distance",
         {{0, 0}, {100, 0}},
         {1},
         {},
         {0x01, 0xB0, 0, 0x10, 0xB0, 1, 0xC4},
         {{0, 0}, {128, 0}}},
        {"MIRP beyond the cut-in uses the original distance",
         {{0, 0}, {200, 0}},
         {1},
         {0, 130},
         {0x01, 0xB0, 0, 0x10, 0xB1, 1, 1, 0xE4},
         {{0, 0}, {192, 0}}},
        {"MIRP within the cut-in uses the CVT",
         {{0, 0}, {200, 0}},
         {1},
         {0, 150},
         {0x01, 0xB0, 0, 0x10, 0xB1, 1, 1, 0xE4},
         {{0, 0}, {128, 0}}},
        {"MIRP auto flip",
         {{0, 0}, {-200, 0}},
         {1},
         {0, 150},
         {0x01, 0xB0, 0, 0x10, 0xB1, 1, 1, 0xE4},
         {{0, 0}, {-128, 0}}},
        {"MIAP rounds the CVT", {{0, 60}}, {0}, {0, 100}, {0x00, 0xB1, 0, 1, 0x3F}, {{0, 128}}},
        {"MDAP rounds along y", {{30, 40}}, {0}, {}, {0x00, 0xB0, 0, 0x2F}, {{30, 64}}},
        {"MIAP beyond the cut-in keeps the position",
         {{0, 20}},
         {0},
         {0, 100},
         {0x00, 0xB1, 0, 1, 0x3F},
         {{0, 0}}},
        {"MSIRP", {{10, 0}, {20, 0}}, {0}, {}, {0x01, 0xB0, 0, 0x10, 0xB1, 1, 70, 0x3A}, {{10, 0}, {80, 0}}},
        {"ALIGNRP", {{10, 0}, {20, 5}}, {1}, {}, {0x01, 0xB0, 0, 0x10, 0xB0, 1, 0x3C}, {{10, 0}, {10, 5}}},
        {"ALIGNPTS", {{0, 0}, {100, 0}}, {1}, {}, {0x01, 0xB1, 0, 1, 0x27}, {{50, 0}, {50, 0}}},
        {"SHPIX then IUP with one touched point",
         square,
         {3},
         {},
         {0x00, 0xB1, 0, 64, 0x38, 0x30},
         {{0, 64}, {0, 164}, {100, 164}, {100, 64}}},
        {"IUP between equal coordinates takes the second point's move",
         {{0, 0}, {10, 50}, {20, 0}, {30, -50}},
         {3},
         {},
         {0x00, 0xB1, 0, 64, 0x38, 0xB1, 2, 127, 0x38, 0xB1, 2, 1, 0x38, 0x30},
         {{0, 64}, {10, 178}, {20, 128}, {30, 14}}},
        {"IUP interpolates and shifts outside points",
         {{0, 0}, {0, 50}, {0, 100}, {0, 200}},
         {3},
         {},
         {0x00, 0xB1, 0, 0, 0x38, 0xB1, 2, 28, 0x38, 0x30},
         {{0, 0}, {0, 64}, {0, 128}, {0, 228}}},
        {"IP",
         {{0, 0}, {50, 0}, {100, 0}},
         {2},
         {},
         {0x01, 0xB1, 2, 100, 0x38, 0xB0, 0, 0x11, 0xB0, 2, 0x12, 0xB0, 1, 0x39},
         {{0, 0}, {100, 0}, {200, 0}}},
        {"SHP by rp2's move",
         {{0, 0}, {50, 0}},
         {1},
         {},
         {0x01, 0xB1, 0, 30, 0x38, 0xB0, 0, 0x12, 0xB0, 1, 0x32},
         {{30, 0}, {80, 0}}},
        {"SHC of the contour count does nothing",
         square,
         {1, 3},
         {},
         {0x01, 0xB1, 0, 30, 0x38, 0xB0, 0, 0x12, 0xB0, 2, 0x34},
         {{30, 0}, {0, 100}, {100, 100}, {100, 0}}},
        {"SHC moves a contour but the reference",
         square,
         {1, 3},
         {},
         {0x01, 0xB1, 0, 30, 0x38, 0xB0, 0, 0x12, 0xB0, 0, 0x34},
         {{30, 0}, {30, 100}, {100, 100}, {100, 0}}},
        {"DELTAP1 step 7 at shift 3",
         {{0, 0}, {64, 0}},
         {1},
         {},
         {0x01, 0xB2, 0x77, 1, 1, 0x5D},
         {{0, 0}, {56, 0}}},
        {"DELTAP1 of another ppem",
         {{0, 0}, {64, 0}},
         {1},
         {},
         {0x01, 0xB2, 0x87, 1, 1, 0x5D},
         {{0, 0}, {64, 0}}},
        {"ISECT of two diagonals",
         {{0, 0}, {128, 128}, {0, 128}, {128, 0}, {5, 5}},
         {4},
         {},
         {0xB4, 4, 0, 1, 2, 3, 0x0F},
         {{0, 0}, {128, 128}, {0, 128}, {128, 0}, {64, 64}}},
        {"ISECT of parallel lines",
         {{0, 0}, {128, 0}, {0, 64}, {128, 64}, {5, 5}},
         {4},
         {},
         {0xB4, 4, 0, 1, 2, 3, 0x0F},
         {{0, 0}, {128, 0}, {0, 64}, {128, 64}, {64, 32}}},
        {"SLOOP 0 makes SHPIX do nothing",
         {{0, 0}},
         {0},
         {},
         {0x01, 0xB0, 0, 0x17, 0xB0, 64, 0x38, 0xB0, 0},
         {{0, 0}}},
        {"SFVTL along a diagonal with the projection on x",
         {{0, 0}, {64, 64}, {0, 0}},
         {2},
         {},
         {0x01, 0xB1, 1, 0, 0x08, 0xB1, 2, 64, 0x38},
         {{0, 0}, {64, 64}, {45, 45}}},
        {"SPVTL diagonal MDRP",
         {{0, 0}, {64, 0}},
         {1},
         {},
         {0xB1, 0, 0, 0x06, 0xB0, 0, 0x10, 0xB0, 1, 0xC0},
         {{0, 0}, {64, 0}}},
    };
    for (const PointCase& c : cases) {
        TtVm vm;
        vm.glyph(c.points, c.ends);
        for (size_t k = 0; k < c.cvt.size(); k++) vm.cvt[k] = c.cvt[k];
        ASSERT_EQ(vm.run(c.code), 0u) << c.name;
        // Points that should stay put are in the expected lists as well, so an instruction that
        // moves the wrong point fails too.
        for (size_t k = 0; k < c.expect.size(); k++) {
            EXPECT_EQ(vm.gx[k], c.expect[k].first) << c.name << " point " << k << " x";
            EXPECT_EQ(vm.gy[k], c.expect[k].second) << c.name << " point " << k << " y";
        }
    }
}

TEST(TtInterpreterTest, VectorsAndTwilightPoints) {
    TtVm vm;
    vm.glyph({{0, 0}, {64, 64}}, {1});
    // SFVTL with p1 = p2: a zero freedom vector; SPVTL along the diagonal.
    ASSERT_EQ(vm.run(collect({0xB1, 1, 1, 0x08, 0x0D, 0xB1, 1, 0, 0x06, 0x0C}, 4)), 0u);
    // GFV runs before GPV, so the projection vector ends on top, y above x. 0x2D41 is about 0.7071
    // in 2.14 fixed point, a component of the unit vector along (64, 64).
    EXPECT_EQ(vm.storage[41], 0x2D41);
    EXPECT_EQ(vm.storage[42], 0x2D41);
    // Equal points give a vector of length 0, and both components stay 0 instead of falling back
    // to an axis.
    EXPECT_EQ(vm.storage[43], 0);
    EXPECT_EQ(vm.storage[44], 0);
    // MIAP on a twilight point places it along the projection vector, then rounds it.
    vm.cvt[1] = 100;
    ASSERT_EQ(vm.run({0xB0, 0, 0x13, 0xB1, 2, 1, 0x3F}), 0u);
    // The diagonal projection of the run before is not carried over: the point is placed along the
    // x axis, at 100, which rounds to 128.
    EXPECT_EQ(vm.tw[0][2], 128);
    EXPECT_EQ(vm.tw[2][2], 100) << "the original is the CVT value";
}
}  // namespace
