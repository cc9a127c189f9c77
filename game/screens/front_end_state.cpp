// The front-end menu state: its construction and teardown, how events reach its pop-up layer,
// its screen and its kind handlers, its attachment to the display, what it builds when it is
// pushed (scene, camera, music, the first page with a fade-in) and its two online lists.
#include "game/core/types.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/widget_classes.h"
#include "game/shell/state_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

// Builds, runs and tears down the menu's state object, a single guest block whose parts lie at
// fixed byte offsets. The constructor gives each part a defined empty value, and the push event
// later loads the scene and enters page 1. HandleEvent passes each event to the base handler, then
// to the pop-up layer or the screen, and finally to a handler for its kind. Ticker and featured
// items arrive through two delivery functions, which copy them into vectors the state owns. The
// destructor releases the parts largely in reverse order of construction and hands the block to
// the base destructor last.
const char16_t kFrontEndStateName[] = u"FrontEndMenu";

// Slots: 0, 1 destructors, 2 HandleEvent, 3 update, 4 draw, 5 tick, 6 propagation test, 7 enter,
// 8 and 9 nothing, 10 the account request of the last page.
GUEST_TABLE(vt_FrontEndMenuState, f_000cab94, f_000caea8, f_000c780c, f_0034dbc0, f_000c9910, f_00205440,
            f_00205454, f_000c793c, f_000d6a00, f_000d6a04, f_000c853c);
// These entries receive the address of the Listener word inside the state and subtract its offset
// to get back to the state. The table therefore belongs at Listener, not at word 0.
GUEST_TABLE(vt_FrontEndClipListener, f_000c906c, f_000c92f0, f_000c8f70);
// The two fade completions are plain member calls.
GUEST_TABLE(vt_FrontEndFadeDone, f_000c6d04, f_000c6d40);
// bind_fade_done copies the first word of this table into a holder, so this is the operation that
// a finished fade ends up calling.
GUEST_TABLE(g_front_end_fade_members, f_000c6cf4);

namespace {

using namespace FrontEnd;

constexpr float kOverlayAlphaInit = 0.0f;
constexpr float kBannerRectInit = 0.0f;
constexpr float kFieldOfView = 60.0f;  // divided by the aspect ratio
constexpr float kNearPlane = 1.0f, kFarPlane = 1000.0f;
constexpr u32 MODEL_OPTION = 32;
constexpr u32 NODE_OPTION = 1;
constexpr u32 PLAYER_LISTENER = 128;
constexpr u32 OBJECT_FLAG = 32;
constexpr u32 CONTROLLER_HANDLE_EVENT = 2;
constexpr u32 FIRST_PAGE = 1;
constexpr u32 FADE_IN_MS = 500;
constexpr u32 BLACK = 0xFF000000u;

// These values are compared with the word at byte 4 of an event.
enum : s32 {
    KIND_TOUCH_DOWN = 1,
    KIND_PUSHED = 7,
    KIND_TICK = 10,
    KIND_GESTURE = 1008,
    KIND_NAMED = 1009,
};

u32 field(u32 state, u32 offset) { return state + offset; }
template <class T>
T& at(u32 state, u32 offset) {
    return ref<T>(state + offset);
}

void empty_ptr(u32 state, u32 offset, u32 sp) { f_000c7cac(field(state, offset), 0, 0, 0, sp); }
void empty_string(u32 state, u32 offset, u32 sp) { uielem::wstring_init(at<WString>(state, offset), sp); }
void free_string(u32 state, u32 offset, u32 sp) { f_00048dc4(field(state, offset), 0, 0, 0, sp); }

// ---- the two item lists ----

void copy_ticker(TickerItem& dst, const TickerItem& src, u32 sp) {
    dst.id = src.id;
    for (auto m : {&TickerItem::a, &TickerItem::link, &TickerItem::text, &TickerItem::d})
        screens::copy_wstring(dst.*m, src.*m, sp);
}
// Frees the four strings in the reverse of their copying order. The record's own storage stays,
// since it belongs to the vector's block.
void destroy_ticker(TickerItem& item, u32 sp) {
    for (auto m : {&TickerItem::d, &TickerItem::text, &TickerItem::link, &TickerItem::a})
        f_00048dc4(gaddr(&(item.*m)), 0, 0, 0, sp);
}

// Replaces a held image. The new image is taken before the old one is let go, and the word is
// already updated when the release runs, so it never names a released image. Either side may be
// null, and an unchanged pointer leaves the holds as they are.
void hold_image(u32& word, u32 image, u32 sp) {
    if (word == image) return;
    if (image) vcall(image, 3, 0, 0, 0, sp);
    const u32 old = word;
    word = image;
    if (old) f_0003da64(old, 0, 0, 0, sp);
}

// The image is shared, not duplicated: slot 3 takes a hold on it that destroy_featured later gives
// back through f_0003da64. An image already in dst is not released, so dst must be raw storage;
// live records go through f_000cb128.
void copy_featured(FeaturedItem& dst, const FeaturedItem& src, u32 sp) {
    dst.id = src.id;
    screens::copy_wstring(dst.a, src.a, sp);
    screens::copy_wstring(dst.link, src.link, sp);
    dst.image = src.image;
    if (dst.image) vcall(dst.image, 3, 0, 0, 0, sp);
    dst.word48 = src.word48;
    dst.word52 = src.word52;
    screens::copy_wstring(dst.e, src.e, sp);
}
void destroy_featured(FeaturedItem& item, u32 sp) {
    f_00048dc4(gaddr(&item.e), 0, 0, 0, sp);
    if (item.image) f_0003da64(item.image, 0, 0, 0, sp);
    f_00048dc4(gaddr(&item.link), 0, 0, 0, sp);
    f_00048dc4(gaddr(&item.a), 0, 0, 0, sp);
}

// Copy assignment of an item vector {begin, end, capacity end}: `assign` member-wise, `copy` into
// raw storage, `destroy` in place.
template <class Item>
void assign_items(u32 dst_addr, u32 src_addr, void (*assign)(u32, u32, u32),
                  void (*copy)(Item&, const Item&, u32), void (*destroy)(Item&, u32), u32 sp) {
    // Assigning a vector to itself changes nothing, so the work is skipped.
    if (dst_addr == src_addr) return;
    auto& dst = ref<ObjectVector>(dst_addr);
    const auto& src = ref<ObjectVector>(src_addr);
    constexpr u32 SIZE = sizeof(Item);
    // The counts are in items, not bytes. An empty vector with three zero words gives 0 for held
    // and capacity, so a first non-empty assignment always takes the allocating path.
    const u32 count = (src.end - src.begin) / SIZE, held = (dst.end - dst.begin) / SIZE;
    const u32 capacity = (dst.cap_end - dst.begin) / SIZE;
    // With room for 4 and 6 items to store, a new block of exactly 6 is made. The copies are
    // finished before the old items are destroyed, and end and capacity end then coincide.
    if (count > capacity) {
        const u32 fresh = lo32(f_0027e7c4(count * SIZE, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
        // When the allocation fails, the destination keeps its old items and its old block.
        if (!fresh) return;
        for (u32 i = 0; i < count; ++i)
            copy(ref<Item>(fresh + i * SIZE), ref<Item>(src.begin + i * SIZE), sp);
        for (u32 i = 0; i < held; ++i) destroy(ref<Item>(dst.begin + i * SIZE), sp);
        if (dst.begin) f_0027e660(dst.begin, 0, 0, 0, sp);
        dst.begin = fresh;
        dst.end = dst.cap_end = fresh + count * SIZE;
        return;
    }
    // The block is large enough, so it is reused. With 5 items held and 2 arriving, items 0 and 1
    // are assigned, 2 to 4 are destroyed, and the capacity stays. An empty source destroys all the
    // held items but keeps the block.
    if (count <= held) {
        for (u32 i = 0; i < count; ++i) assign(dst.begin + i * SIZE, src.begin + i * SIZE, sp);
        for (u32 i = count; i < held; ++i) destroy(ref<Item>(dst.begin + i * SIZE), sp);
    } else {
        // With 2 held and 4 arriving, items 0 and 1 are assigned over live records, while 2 and 3
        // are copied into raw slots. Assigning to those would treat leftover bytes as live
        // strings.
        for (u32 i = 0; i < held; ++i) assign(dst.begin + i * SIZE, src.begin + i * SIZE, sp);
        for (u32 i = held; i < count; ++i)
            copy(ref<Item>(dst.begin + i * SIZE), ref<Item>(src.begin + i * SIZE), sp);
    }
    dst.end = dst.begin + count * SIZE;
}

// Destroys the items, frees the block and zeroes the three words, so a second call finds an empty
// vector and frees nothing twice. A vector that never had a block passes through untouched.
template <class Item>
void destroy_items(ObjectVector& v, void (*destroy)(Item&, u32), u32 sp) {
    for (u32 a = v.begin; a != v.end; a += sizeof(Item)) destroy(ref<Item>(a), sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    v.begin = v.end = v.cap_end = 0;
}

// The two adapters give the guest assignment functions the plain three-argument shape that
// assign_items expects.
void assign_ticker_item(u32 dst, u32 src, u32 sp) { f_000caef0(dst, src, 0, 0, sp); }
void assign_featured_item(u32 dst, u32 src, u32 sp) { f_000cb128(dst, src, 0, 0, sp); }

// A request for one online list reads the profile's identity string; this system sends no
// request, so the list stays as it is until something delivers to it.
void request_list(u32 sp) {
    WString identity{};
    f_001bb330(gaddr(&identity), lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, sp);
    f_00048dc4(gaddr(&identity), 0, 0, 0, sp);
}

// A fade completion bound to a member operation of the state (plain three-word copy).
void bind_fade_done(u32 holder, u32 state) {
    // The holder keeps the bare address of the state and no reference to it, so it must not be
    // called after the state is gone.
    auto& h = ref<CallbackHolder>(holder);
    h.manager = gaddr(vt_FrontEndFadeDone) | 1;
    h.storage[0] = g_front_end_fade_members[0];
    h.storage[1] = 0;
    h.storage[2] = state;
}

}  // namespace

// Constructor (storage, creator word).
GUEST_FN(f_000ca2a8) {
    const u32 s = r0;
    f_000c3acc(s, gaddr(kFrontEndStateName), 0, 0, sp);
    // Both tables are written after f_000c3acc has run on the same storage, so these are the ones
    // in force from here on.
    at<u32>(s, 0) = gaddr(vt_FrontEndMenuState);
    at<u32>(s, Listener) = gaddr(vt_FrontEndClipListener);
    at<u32>(s, CreatorWord) = r1;
    // Page 0 stands for "no page yet"; f_000d1698 sends no report when it finds this value.
    at<s32>(s, Page) = 0;
    at<s32>(s, PageTime) = 0;
    f_00063958(field(s, Scene), 0, 0, 0, sp);
    at<ObjectVector>(s, Objects) = {0, 0, 0, 0};
    at<s32>(s, SceneTime) = 0;
    f_001ed810(field(s, Screen), 0, 0, 0, sp);
    // The loop covers the words from Node up to and including Transition. The reference at
    // Transition is then set up once more by empty_ptr, along with the other four.
    for (u32 o = Node; o < Transition + 4; o += 4) at<u32>(s, o) = 0;
    for (u32 o : {Transition, Spare340, CurrentLayout, PendingLayout, Indicator}) empty_ptr(s, o, sp);
    at<u8>(s, OverlayOn) = 0;
    at<float>(s, OverlayAlpha) = kOverlayAlphaInit;
    at<u32>(s, OverlayColour) = 0;
    empty_string(s, Text400, sp);
    empty_string(s, Text420, sp);
    at<s32>(s, Slot) = -1;
    at<u8>(s, StartGame) = 0;
    empty_ptr(s, Object, sp);
    empty_string(s, Text472, sp);
    at<u32>(s, Word508) = 0;
    at<u32>(s, ListModel) = 0;
    at<s32>(s, ListChoice) = -1;
    f_001d3f74(field(s, Popups), 0, 0, 0, sp);
    for (u32 i = 0; i < 4; ++i) at<float>(s, BannerRect + 4 * i) = kBannerRectInit;
    at<s32>(s, TickerIndex) = -1;
    at<u32>(s, Word684) = 0;
    at<u8>(s, TickerChanged) = 1;
    at<u8>(s, TickerHasItems) = 0;
    at<ObjectVector>(s, Ticker) = {0, 0, 0, 0};
    at<u32>(s, BannerPhase) = 0;
    at<u32>(s, BannerTime) = 0;
    at<u8>(s, FeaturedChanged) = 1;
    at<u8>(s, FeaturedHasItems) = 0;
    at<u32>(s, Word740) = 0;
    at<u32>(s, Word744) = 0;
    for (u32 i = 0; i < 4; ++i) at<u32>(s, BannerCounter + 4 * i) = 0;
    // This must be zero before f_000ca180 runs at the end of the constructor, because that
    // function releases any image it finds here.
    at<u32>(s, FeaturedImage) = 0;
    at<ObjectVector>(s, Featured) = {0, 0, 0, 0};
    empty_string(s, Email, sp);
    empty_string(s, Password, sp);
    for (u32 o = Word824; o < AccountWidgetA + 8; o += 4) at<u32>(s, o) = 0;
    empty_ptr(s, AccountWidgetA, sp);
    empty_ptr(s, AccountWidgetB, sp);
    for (u32 i = 0; i < 4; ++i) empty_ptr(s, Refs + 12 * i, sp);
    at<s32>(s, Word920) = -1;
    // The words the constructor would leave unset and that are compared before their first write.
    at<u32>(s, IndicatorState) = 0;
    // Both holders, 16 bytes apart, are bound to the same operation and the same state, so either
    // fade ends in the same call.
    bind_fade_done(field(s, 36), s);
    bind_fade_done(field(s, 52), s);
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    u32 model = gallocator_aligned(allocator, LIST_MODEL_SIZE, 0, 0, 4, 0, sp);
    // The list model is built only when memory was obtained; otherwise ListModel stays null.
    if (model) model = lo32(f_00047508(model, 0, 0, 0, sp));
    at<u32>(s, ListModel) = model;
    // The refreshes come last because they write to fields that the lines above initialise.
    f_000ca074(s, 0, 0, 0, sp);
    f_000ca180(s, 0, 0, 0, sp);
    return ret(s);
}

// Destructor.
GUEST_FN(f_000cab94) {
    const u32 s = r0;
    at<u32>(s, 0) = gaddr(vt_FrontEndMenuState);
    at<u32>(s, Listener) = gaddr(vt_FrontEndClipListener);
    // The reference at AccountWidgetA decides for both widgets. f_000adc54 runs on them while the
    // state still holds its references, which are released only further down.
    if (at<SharedPtr>(s, AccountWidgetA).obj) {
        f_000adc54(field(s, AccountWidgetB), 0, 0, 0, sp);
        f_000adc54(field(s, AccountWidgetA), 0, 0, 0, sp);
    }
    // The unsigned counter is tested before it is lowered, so the body sees 3, 2, 1, 0 and the
    // loop stops without wrapping round.
    for (u32 i = 4; i-- > 0;) shared_release(at<SharedPtr>(s, Refs + 12 * i), sp);
    shared_release(at<SharedPtr>(s, AccountWidgetB), sp);
    shared_release(at<SharedPtr>(s, AccountWidgetA), sp);
    // The password never outlives the state.
    screens::wipe_text(at<WString>(s, Password));
    // The wipe has to come before this call: once the block is freed, the characters in it could
    // no longer be cleared.
    free_string(s, Password, sp);
    free_string(s, Email, sp);
    destroy_items<FeaturedItem>(at<ObjectVector>(s, Featured), destroy_featured, sp);
    // The banner's image is a hold of its own, separate from those of the featured items destroyed
    // just above.
    if (const u32 image = at<u32>(s, FeaturedImage)) f_0003da64(image, 0, 0, 0, sp);
    destroy_items<TickerItem>(at<ObjectVector>(s, Ticker), destroy_ticker, sp);
    f_001d3a58(field(s, Popups), 0, 0, 0, sp);
    free_string(s, Text472, sp);
    shared_release(at<SharedPtr>(s, Object), sp);
    free_string(s, Text420, sp);
    free_string(s, Text400, sp);
    for (u32 o : {Indicator, PendingLayout, CurrentLayout, Spare340, Transition})
        shared_release(at<SharedPtr>(s, o), sp);
    f_001ed978(field(s, Screen), 0, 0, 0, sp);
    auto& objects = at<ObjectVector>(s, Objects);
    // Null entries are skipped. Each object is released before the array that lists them is freed.
    for (u32 a = objects.begin; a != objects.end; a += 4)
        if (ref<u32>(a)) f_0003da64(ref<u32>(a), 0, 0, 0, sp);
    if (objects.begin) f_0027e660(objects.begin, 0, 0, 0, sp);
    f_000638f0(field(s, Scene), 0, 0, 0, sp);
    return f_000c3b0c(s, 0, 0, 0, sp);
}

// Runs the full destructor and then frees the block itself, so it suits only a state that was
// allocated on that heap. The address returned is just a number by then and must not be used.
GUEST_FN(f_000caea8) {
    f_000cab94(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// HandleEvent (state, event, extra word).
GUEST_FN(f_000c780c) {
    const u32 s = r0, event = r1, extra = r2;
    // The base handler sees each event first, and its result is not used, so it cannot stop an
    // event from travelling on.
    f_000c385c(s, event, 0, 0, sp);
    // While a pop-up is open the screen is not offered the event at all. An event the pop-up
    // leaves unused still goes on to the kind handlers below.
    const bool popup = at<u32>(s, PopupKind) != 0;
    if (popup) {
        const u8 used = u8(lo32(vcall(field(s, Popups), CONTROLLER_HANDLE_EVENT, event, extra, 0, sp)));
        if (used) return ret(used);
    } else if (at<s32>(s, Phase) == 2) {
        const u8 used = u8(lo32(vcall(field(s, Screen), CONTROLLER_HANDLE_EVENT, event, extra, 0, sp)));
        if (used) return ret(used);
    }
    // The kind is read from the event anew at each test, so a change made to it by an earlier
    // handler would be seen by the later tests.
    auto kind = [&] { return ref<s32>(event + 4); };
    if (kind() == KIND_PUSHED) {
        // A non-zero result ends the handling here and below. f_000d4540 always returns 1, so a
        // push event goes no further.
        if (const u8 r = u8(lo32(f_000d4540(s, event, 0, 0, sp)))) return ret(r);
    }
    if (kind() == KIND_TICK) {
        if (const u8 r = u8(lo32(f_000d5cc8(s, event, 0, 0, sp)))) return ret(r);
    }
    // Gestures that neither the pop-up nor the screen used are reported as unhandled.
    if (kind() == KIND_GESTURE) return ret(0);
    if (kind() == KIND_NAMED) {
        if (const u8 r = u8(lo32(f_000d2860(s, event, 0, 0, sp)))) return ret(r);
    }
    if (kind() == KIND_TOUCH_DOWN) return f_000d4280(s, event, 0, 0, sp);
    return ret(0);
}

// Enter (state, display reference, two words passed on): the fade state's enter, then both screen
// layers sized to the display.
GUEST_FN(f_000c793c) {
    // This runs before the width and height are read, so both layers get the size that holds after
    // the base state has been entered.
    f_000c3940(r0, r1, r2, r3, sp);
    const auto& a = ref<AppState>(r0);
    f_001ed328(field(r0, Screen), u32(a.width), u32(a.height), 0, sp);
    f_001ed328(field(r0, Popups), u32(ref<AppState>(r0).width), u32(ref<AppState>(r0).height), 0, sp);
    return ret(r0);
}

// Pushed on the stack: the scene, its camera and listener, the pictures, the music, then page 1
// with a fade-in.
GUEST_FN(f_000d4540) {
    const u32 s = r0;
    WString name = screens::make_wstring(kFrontEndModel, sp);
    // The model is loaded first, since the steps below read the root, the camera, the player and
    // the background from the scene and look up the node in the model.
    f_0005f200(field(s, SceneModel), gaddr(&name), MODEL_OPTION, 0, sp);
    screens::free_wstring(name, sp);

    name = screens::make_wstring(kFrontEndAnimated, sp);
    f_000588e8(field(s, Objects), at<u32>(s, SceneRoot), gaddr(&name), 0, sp);
    screens::free_wstring(name, sp);
    const auto& objects = at<ObjectVector>(s, Objects);
    // The byte is left at 0 between updates; the scene update raises it only around its own call
    // on each object.
    for (u32 a = objects.begin; a != objects.end; a += 4)
        if (ref<u32>(a)) ref<u8>(ref<u32>(a) + OBJECT_FLAG) = 0;

    const auto& app = ref<AppState>(s);
    // A display of 1024 by 768 gives an aspect of about 1.333 and a vertical angle of 60 / 1.333 =
    // 45. A height of zero would divide by zero, so the aspect is then taken as 1.
    const float aspect = app.height ? float(app.width) / float(app.height) : 1.0f;
    f_00361964(at<u32>(s, SceneCamera), fbits(kFieldOfView / aspect), fbits(aspect), fbits(kNearPlane),
               StackArgs(sp, {fbits(kFarPlane)}).sp);

    name = screens::make_wstring(kFrontEndCameraNode, sp);
    // If this word is zero, the scene update returns before it places the camera.
    at<u32>(s, Node) = lo32(f_00059cf8(field(s, SceneModel), gaddr(&name), NODE_OPTION, 0, sp));
    screens::free_wstring(name, sp);

    // The player is given the address of the Listener word, not of the state, because the listener
    // entries subtract that offset. It must be set before page 1 starts its clip, or the clip's
    // first events would have nowhere to go.
    if (const u32 player = at<u32>(s, ScenePlayer)) ref<u32>(player + PLAYER_LISTENER) = field(s, Listener);

    if (const u32 background = at<u32>(s, SceneBackground)) {
        f_003617a4(background, 1, 0, 0, sp);
        f_0036179c(background, 1, 0, 0, sp);
        f_00361794(background, BLACK, 0, 0, sp);
    }

    name = screens::make_wstring(kFrontEndObject, sp);
    // The local reference is dropped once Object has been set from it, so the state's member is
    // what carries the loaded object on.
    SharedPtr loaded{0, 0};
    f_0035c844(gaddr(&loaded), gaddr(&name), 0, 0, sp);
    f_000c738c(field(s, Object), gaddr(&loaded), 0, 0, sp);
    shared_release(loaded, sp);
    screens::free_wstring(name, sp);

    f_001c693c(lo32(f_001c67dc(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    // Entering the page needs the player and the listener in place, since it starts the title clip
    // at once. The fade-in is requested after it.
    f_000d1698(s, FIRST_PAGE, 0, 0, sp);
    f_000c3910(s, 1, FADE_IN_MS, 0, sp);
    return ret(1);
}

// Ticker refresh: no items until a delivery.
GUEST_FN(f_000ca074) {
    // Only the flag is cleared. The items stay in the vector until a delivery assigns over them or
    // the destructor runs.
    at<u8>(r0, TickerHasItems) = 0;
    request_list(sp);
    return ret(r0);
}

// Featured refresh: the banner's image goes, no items until a delivery.
GUEST_FN(f_000ca180) {
    // The word is zeroed right after the release, so neither a second refresh nor the destructor
    // releases the same image again.
    if (const u32 image = at<u32>(r0, FeaturedImage)) f_0003da64(image, 0, 0, 0, sp);
    at<u32>(r0, FeaturedImage) = 0;
    at<u8>(r0, FeaturedHasItems) = 0;
    request_list(sp);
    return ret(r0);
}

// Ticker delivery (state, items).
GUEST_FN(f_000cb0d8) {
    at<u8>(r0, TickerChanged) = 1;
    // The old index might lie beyond the end of a shorter new list, so the position goes back to
    // -1 before the items change.
    at<s32>(r0, TickerIndex) = -1;
    f_000caf94(field(r0, Ticker), r1, 0, 0, sp);
    const auto& v = at<ObjectVector>(r0, Ticker);
    // The flag is taken from the state's own vector after the copy, not from the delivered one. An
    // empty delivery therefore sets it to 0.
    at<u8>(r0, TickerHasItems) = v.end != v.begin ? 1 : 0;
    return ret(r0);
}

// Featured delivery (state, items).
GUEST_FN(f_000cb374) {
    at<u8>(r0, FeaturedChanged) = 1;
    // The items are copied, so the vector passed in stays the caller's to release.
    f_000cb1fc(field(r0, Featured), r1, 0, 0, sp);
    const auto& v = at<ObjectVector>(r0, Featured);
    at<u8>(r0, FeaturedHasItems) = v.end != v.begin ? 1 : 0;
    return ret(r0);
}

// Vector and item assignments of the two lists.
GUEST_FN(f_000caf94) {
    assign_items<TickerItem>(r0, r1, assign_ticker_item, copy_ticker, destroy_ticker, sp);
    return ret(r0);
}
GUEST_FN(f_000cb1fc) {
    assign_items<FeaturedItem>(r0, r1, assign_featured_item, copy_featured, destroy_featured, sp);
    return ret(r0);
}
GUEST_FN(f_000caef0) {
    // Both records must be live: each string is assigned over the existing one, unlike
    // copy_ticker, which fills raw storage.
    auto& d = ref<TickerItem>(r0);
    const auto& s = ref<TickerItem>(r1);
    d.id = s.id;
    for (auto m : {&TickerItem::a, &TickerItem::link, &TickerItem::text, &TickerItem::d})
        uielem::wstring_assign(d.*m, s.*m, sp);
    return ret(r0);
}
GUEST_FN(f_000cb128) {
    auto& d = ref<FeaturedItem>(r0);
    const auto& s = ref<FeaturedItem>(r1);
    d.id = s.id;
    uielem::wstring_assign(d.a, s.a, sp);
    uielem::wstring_assign(d.link, s.link, sp);
    // The image goes through hold_image so that the old one is released and the new one held. A
    // plain copy of the pointer would upset both counts.
    hold_image(d.image, s.image, sp);
    d.word48 = s.word48;
    d.word52 = s.word52;
    uielem::wstring_assign(d.e, s.e, sp);
    return ret(r0);
}

// Copies of item records into raw storage (first, last, destination): the destination's end.
GUEST_FN(f_000c7ecc) {
    // Returns the address just past the last copy, so a caller can go on filling from there. An
    // empty range returns the destination unchanged.
    u32 d = r2;
    for (u32 a = r0; a != r1; a += sizeof(FeaturedItem), d += sizeof(FeaturedItem))
        copy_featured(ref<FeaturedItem>(d), ref<FeaturedItem>(a), sp);
    return ret(d);
}
GUEST_FN(f_000c8144) {
    u32 d = r2;
    for (u32 a = r0; a != r1; a += sizeof(TickerItem), d += sizeof(TickerItem))
        copy_ticker(ref<TickerItem>(d), ref<TickerItem>(a), sp);
    return ret(d);
}

// Destruction of item records in place (unused, first, last).
GUEST_FN(f_000c79f0) {
    // The strings and image holds of the records go, but the memory they lie in stays with the
    // caller. Equal first and last destroy nothing.
    for (u32 a = r1; a != r2; a += sizeof(FeaturedItem)) destroy_featured(ref<FeaturedItem>(a), sp);
    return ret(r0);
}
GUEST_FN(f_000c7a9c) {
    // The walk stops only when the address equals the last one exactly, so the range must be a
    // whole number of records.
    for (u32 a = r1; a != r2; a += sizeof(TickerItem)) destroy_ticker(ref<TickerItem>(a), sp);
    return ret(r0);
}
