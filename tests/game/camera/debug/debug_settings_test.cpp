// The debug settings record: one record made on first use with its defaults and linked into the
// static-object list, its setters, the start-position override (copied, taken once), the release
// of the held object, the destructor, and the drawing hooks that draw nothing.
#include "game/camera/debug/debug_settings.h"

#include <cstring>

#include "../../scene/scene_test_util.h"
#include "../../shell/child_stop.h"

namespace {

using scenetest::sp;

// The helpers below fetch the record again on each use, so whichever of them runs first in a
// process also constructs it.
u32 record() { return lo32(f_00047260(0, 0, 0, 0, sp())); }
DebugSettings& settings() { return ref<DebugSettings>(record()); }
u8 byte_at(u32 offset) { return ref<u8>(record() + offset); }
u32 word_at(u32 offset) { return ref<u32>(record() + offset); }

// The record is made once in a process: its first call is read in a process of its own.
TEST(DebugSettings, TheFirstCallMakesTheRecordWithItsDefaults) {
    // Other tests here write to the same record, byte 12 and the mode word among them, so the
    // defaults can be read only before those have run.
    if (!cvtest::first_in_process()) return;
    scenetest::ensure_environment();
    const u32 r = record();
    ASSERT_NE(r, 0u);
    EXPECT_EQ(settings().base.vtable, gaddr(vt_DebugSettings));
    // Linked at the head of the static-object list.
    const u32 head = lo32(f_00358010(0, 0, 0, 0, sp()));
    // The list points at the link inside the record, four bytes in, and not at the record's start.
    // The record's prev in turn holds the address of the head word, the word that points to it.
    EXPECT_EQ(ref<u32>(head), r + 4);
    EXPECT_EQ(settings().base.prev, head);

    // Both ends of a range are included: {56, 58, 1} checks bytes 56, 57 and 58. Offsets 35, 38 to
    // 43 and 74 appear in neither table nor loop, so nothing is asserted about them.
    const struct {
        u32 first, last;
        u8 value;
    } bytes[] = {{12, 12, 1},   {13, 13, 0},   {14, 14, 1},  {15, 34, 0},   {36, 37, 0},   {44, 47, 0},
                 {52, 53, 0},   {54, 54, 1},   {55, 55, 0},  {56, 58, 1},   {59, 59, 0},   {60, 60, 1},
                 {61, 63, 0},   {72, 73, 0},   {75, 75, 0},  {144, 144, 1}, {145, 146, 0}, {147, 151, 1},
                 {152, 155, 0}, {156, 158, 1}, {159, 159, 0}};
    for (const auto& b : bytes)
        for (u32 o = b.first; o <= b.last; o++) EXPECT_EQ(byte_at(o), b.value) << "byte +" << o;
    const struct {
        u32 offset, value;
    } words[] = {{48, 0}, {64, 0}, {68, 1}, {176, 0}, {180, 0}, {184, 0}, {188, 0}};
    for (const auto& w : words) EXPECT_EQ(word_at(w.offset), w.value) << "word +" << w.offset;
    // Seventeen words, from +76 up to the byte at +144 that the first table covers.
    for (u32 o = 76; o < 144; o += 4) EXPECT_EQ(word_at(o), 0u) << "word +" << o;
    for (u32 o = 160; o < 176; o += 4) EXPECT_EQ(asf(word_at(o)), 0.0f) << "start position word +" << o;
}

TEST(DebugSettings, LaterCallsAnswerTheSameRecordWithoutRewritingIt) {
    scenetest::ensure_environment();
    const u32 r = record();
    // Byte 12 is 1 by default, so a call that constructed the record again would put the 1 back
    // and be noticed. The zero stays for the rest of the process.
    ref<u8>(r + 12) = 0;
    ref<u32>(r + DEBUG_WORLD_COUNT) = 77;
    EXPECT_EQ(record(), r);
    EXPECT_EQ(byte_at(12), 0);
    EXPECT_EQ(word_at(DEBUG_WORLD_COUNT), 77u);
}

TEST(DebugSettings, TheModeWordAndTheValue) {
    scenetest::ensure_environment();
    const u32 r = record();
    // Holds only while the mode word is untouched, so no earlier test in the process may leave it
    // set.
    EXPECT_EQ(lo32(f_00047158(r, 0, 0, 0, sp())), 0u) << "off by default";
    f_00047138(r, 1, 0, 0, sp());
    // The setter stores the flag as the float 1.0, while the getter answers an integer 0 or 1.
    EXPECT_EQ(asf(settings().modeWord), 1.0f);
    EXPECT_EQ(lo32(f_00047158(r, 0, 0, 0, sp())), 1u);
    f_00047138(r, 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_00047158(r, 0, 0, 0, sp())), 0u);
    // The low byte of 0x100 is zero, so a setter that looked at one byte only would take this flag
    // for off.
    f_00047138(r, 0x100, 0, 0, sp());
    EXPECT_EQ(lo32(f_00047158(r, 0, 0, 0, sp())), 1u) << "any non-zero flag";
    f_00047178(r, 0xDEADBEEF, 0, 0, sp());
    EXPECT_EQ(settings().value64, 0xDEADBEEFu);
}

TEST(DebugSettings, TheStartOverrideIsACopyTakenOnce) {
    scenetest::ensure_environment();
    const u32 r = record();
    float position[4] = {1.5f, -2.0f, 3.25f, 1.0f};
    f_00047180(r, gaddr(position), 0, 0, sp());
    std::memset(position, 0xEE, sizeof position);  // the caller's record is gone
    EXPECT_EQ(settings().startOverride, 1);
    const float* kept = ptr<float>(r + 160);
    EXPECT_EQ(kept[0], 1.5f);
    EXPECT_EQ(kept[1], -2.0f);
    EXPECT_EQ(kept[2], 3.25f);
    EXPECT_EQ(kept[3], 1.0f);
    // Only the flag is cleared. Whether an override is waiting must therefore be read from
    // startOverride, never from the four floats at +160, which keep their old values.
    f_000471a4(r, 0, 0, 0, sp());
    EXPECT_EQ(settings().startOverride, 0);
    EXPECT_EQ(kept[0], 1.5f) << "taking the override leaves the position";
}

TEST(DebugSettings, TheHeldObjectIsReleasedOnceThroughTheShutdownSlot) {
    scenetest::ensure_environment();
    const u32 r = record();
    vcall(r, DEBUG_SLOT_RELEASE_HELD, 0, 0, 0, sp());  // nothing held: nothing happens
    EXPECT_EQ(settings().heldObject, 0u);
    const u32 node = scenetest::new_node();
    // The node now has two references, the test's and the one the record will own. Without the
    // test's own, the release would destroy the node before its count could be read.
    scene::add_ref(node, sp());
    settings().heldObject = node;
    vcall(r, DEBUG_SLOT_RELEASE_HELD, 0, 0, 0, sp());
    EXPECT_EQ(settings().heldObject, 0u);
    EXPECT_EQ(scenetest::refs(node), 1) << "the record's reference went";
    scenetest::drop(node);
}

TEST(DebugSettings, TheDestructorFreesWhatTheRecordOwnsAndUnlinksIt) {
    scenetest::ensure_environment();
    // A second record on the heap is destroyed here, so the one shared by the process survives for
    // the other tests. Zeroing it first gives the destructor empty owned fields until the test
    // fills them.
    const u32 d = lo32(f_0027e8e8(sizeof(DebugSettings), 0, 0, 0, sp()));
    std::memset(ptr<void>(d), 0, sizeof(DebugSettings));
    f_003582a4(d, 0, 0, 0, sp());
    const u32 head = lo32(f_00358010(0, 0, 0, 0, sp()));
    ASSERT_EQ(ref<u32>(head), d + 4);
    auto& s = ref<DebugSettings>(d);
    s.ownedBuffer = lo32(f_0027e8e8(64, 0, 0, 0, sp()));
    const u32 node = scenetest::new_node();
    scene::add_ref(node, sp());
    s.heldObject = node;
    // The destructor answers the address it was given and leaves the record's own storage alone,
    // which is why the fields can still be read below and the block is freed by hand at the end.
    EXPECT_EQ(lo32(f_00047214(d, 0, 0, 0, sp())), d);
    EXPECT_EQ(s.ownedBuffer, 0u);
    EXPECT_EQ(s.heldObject, 0u);
    EXPECT_EQ(scenetest::refs(node), 1);
    EXPECT_NE(ref<u32>(head), d + 4) << "unlinked from the static-object list";
    scenetest::drop(node);
    f_0027e660(d, 0, 0, 0, sp());
}

TEST(DebugSettings, UnlockEverythingGoesToTheProfileStore) {
    scenetest::ensure_environment();
    const u32 r = record();
    const auto run = childstop::run([&] { f_000471e4(r, 0, 0, 0, sp()); });
    // into the profile store's unlock of everything, which runs to its end
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("untranslated"), std::string::npos) << run.err;
}

TEST(DebugSettings, DrawingHooksDrawNothingAndAnswerTheirFirstTwoArguments) {
    scenetest::ensure_environment();
    fn_t hooks[] = {f_000471b0, f_000471b4, f_000471b8, f_000471bc, f_000471c0, f_000471c4, f_000471c8,
                    f_000471cc, f_000471d0, f_000471d4, f_000471d8, f_000471dc, f_000471e0};
    for (fn_t h : hooks) {
        // Four different arguments make a swapped or overwritten half visible: the low word of the
        // result must be the first argument and the high word the second.
        const u64 r = h(0x1234, 0x5678, 0x9ABC, 0xDEF0, sp());
        EXPECT_EQ(lo32(r), 0x1234u);
        EXPECT_EQ(hi32(r), 0x5678u);
    }
}

}  // namespace
