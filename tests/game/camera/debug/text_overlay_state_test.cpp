// The screen text overlay: construction (its 2D-camera state base, an empty queue with room for 128
// lines, a font of its own, the published pointer), the reserve that moves queued lines with their
// texts, the draw that shows each queued line once with the overlay's font and the line's colour
// and then empties the queue, and the destructor.
#include "game/camera/debug/text_overlay_state.h"

#include "../../render/render2d_test_util.h"
#include "overlay_test_util.h"

namespace {

using scenetest::sp;

// The global text provider, answering a font text.
struct Provider {
    ktest::FakeObject obj{"text provider"};
    const char16_t spec[17] = u"standin_sans.ttf";
    const char16_t empty[1] = u"";
    Provider() {
        // The hook captures this and hands out addresses of the members above, so a Provider must
        // stay where it was built for as long as it is registered.
        obj.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            if (slot == 2) return ret(gaddr(spec));
            if (slot == 3 || slot == 8) return ret(gaddr(empty));
            if (slot == 4) return ret(fbits(1.0f));
            return ret(0);
        };
        f_003481ec(obj.addr(), 0, 0, 0, sp());
    }
    // Unregisters the provider before its members go, so the global pointer does not outlive them.
    ~Provider() { f_003481ec(0, 0, 0, 0, sp()); }
};

TextOverlayState& overlay(u32 s) { return ref<TextOverlayState>(s); }
// The whole capacity in lines, with those already queued counted in, not the room still left.
u32 room(const ObjectVector& v) { return (v.cap_end - v.begin) / sizeof(TextOverlayEntry); }
u32 count(const ObjectVector& v) { return (v.end - v.begin) / sizeof(TextOverlayEntry); }

using overlaytest::queue;

class TextOverlay : public r2dtest::Renderer2DTest {
protected:
    void SetUp() override {
        Renderer2DTest::SetUp();
        state_ = scene::allocate_object(sizeof(TextOverlayState), sp());
        f_00046e38(state_, 0, 0, 0, sp());
    }
    void TearDown() override {
        // Slot 1 also frees the storage, unlike slot 0, which the destructor test calls. That test
        // sets state_ to zero so the overlay is not destroyed twice.
        if (state_) vcall(state_, 1, 0, 0, 0, sp());
        Renderer2DTest::TearDown();
    }
    // As a member it is registered before SetUp runs, in time for the overlay's constructor to
    // make its font, and it goes only after TearDown has destroyed the overlay.
    Provider provider_;
    u32 state_ = 0;
};

TEST_F(TextOverlay, ConstructionPublishesAnOverlayWithRoomForItsLinesAndAFontOfItsOwn) {
    const auto& s = overlay(state_);
    EXPECT_EQ(s.base.vtable, gaddr(vt_TextOverlayState));
    EXPECT_EQ(s.base.camera, 0u) << "the 2D camera comes when the state enters a stack";
    EXPECT_EQ(std::u16string(ptr<const char16_t>(s.base.owner)), u"TextOverlay") << "the state's name";
    EXPECT_EQ(count(s.entries), 0u);
    EXPECT_EQ(room(s.entries), TEXT_OVERLAY_CAPACITY);
    EXPECT_NE(s.font.ptr.obj, 0u);
    EXPECT_EQ(ref<SharedControlBlock>(s.font.ptr.ctrl).size, 20) << "the font's own owning block";
    EXPECT_EQ(g_text_overlay, state_);
}

TEST_F(TextOverlay, ReservingMovesTheQueuedLinesOnlyWhenThereIsTooLittleRoom) {
    auto& v = overlay(state_).entries;
    queue(state_, u"first", 1, 2, 0xFF112233);
    const u32 buffer = v.begin;
    f_00046cc8(state_, 0, 0, 0, sp());
    EXPECT_EQ(v.begin, buffer) << "room for 128: nothing changes";
    // Shrink the recorded room, as a smaller vector would have it.
    v.cap_end = v.begin + 4 * sizeof(TextOverlayEntry);
    // The recorded room is now 4 lines. One queued line would fit, yet the buffer is replaced,
    // because the reserve compares the room with 128 and not with the number of lines queued.
    f_00046cc8(state_, 0, 0, 0, sp());
    EXPECT_NE(v.begin, buffer);
    EXPECT_EQ(room(v), TEXT_OVERLAY_CAPACITY);
    ASSERT_EQ(count(v), 1u);
    // Taken after the reserve, since a reference to an entry from before it would point into the
    // old buffer.
    const auto& e = ref<TextOverlayEntry>(v.begin);
    EXPECT_EQ(std::u16string(ptr<const char16_t>(e.text.begin), wstring_length(e.text)), u"first");
    EXPECT_EQ(e.y, 2.0f);
    EXPECT_EQ(e.colour, 0xFF112233u);
}

TEST_F(TextOverlay, ADrawShowsEachLineOnceWithTheOverlaysFontAndEmptiesTheQueue) {
    begin();
    f_00046b38(state_, r, 0, 0, sp());  // nothing queued: colour and font only
    EXPECT_EQ(state().colour, 0xFFFFFFFFu);
    EXPECT_EQ(state().font.obj, overlay(state_).font.ptr.obj);
    // One reference is the overlay's, the other is held by the renderer as its current font.
    EXPECT_EQ(ref<SharedControlBlock>(overlay(state_).font.ptr.ctrl).use_count, 2u) << "a counted copy";

    queue(state_, u"", 10, 20, 0xFF00FF00);
    queue(state_, u"", 10, 40, 0xFF0000FF);
    const u32 buffer = overlay(state_).entries.begin;
    f_00046b38(state_, r, 0, 0, sp());
    EXPECT_EQ(state().colour, 0xFF0000FFu) << "each line in its colour, the last one last";
    EXPECT_EQ(count(overlay(state_).entries), 0u);
    EXPECT_EQ(overlay(state_).entries.begin, buffer) << "the buffer stays";
    EXPECT_EQ(ref<SharedControlBlock>(overlay(state_).font.ptr.ctrl).use_count, 2u)
        << "the font was already current";
    // The draw put the vector's end back to its begin, so this line goes into the first slot of
    // the same buffer.
    queue(state_, u"", 0, 0, 0xFF123456);
    f_00046b38(state_, r, 0, 0, sp());
    EXPECT_EQ(state().colour, 0xFF123456u) << "lines queued after a draw come with the next";
    end();
}

TEST_F(TextOverlay, TheDestructorClearsThePublishedPointerAndFreesTheQueue) {
    queue(state_, u"left over", 0, 0, 0);
    const u32 font_block = overlay(state_).font.ptr.ctrl;
    SharedPtr held{};
    // This copy keeps the control block alive past the destructor. The count goes from 2 to 1,
    // where without the copy the block could be gone before it is read.
    shared_copy(held, overlay(state_).font.ptr);
    // Slot 0 destroys without freeing, so the storage is given back to the allocator below.
    vcall(state_, 0, 0, 0, 0, sp());
    EXPECT_EQ(g_text_overlay, 0u);
    EXPECT_EQ(ref<SharedControlBlock>(font_block).use_count, 1u) << "the overlay's reference went";
    shared_release(held, sp());
    gallocator_free(scene::default_allocator(sp()), state_, 0, sp());
    state_ = 0;
}

}  // namespace
