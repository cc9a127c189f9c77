// Destructors of the plug-in and decoder classes: complete destructors release what an instance
// owns outside its block (buffers through an engine's allocator, counted references); deleting
// destructors do the same and return the object to the global heap. Every release is guarded,
// so a destructor may run on an instance whose constructor stopped part-way.
#include "game/audio/engine/engine.h"
#include "game/audio/output/audio_track_bridge.h"
#include "game/core/sync_types.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

extern u32 vt_Layer3Decoder[1];
extern u32 vt_echo[5];
extern u32 vt_convolution[5];
extern u32 vt_mp3_stream_decoder[3];
extern u32 vt_mp3_embedded_layer3[2];

// Classes known here only by the two words their deleting destructors clear.
GUEST_TABLE(vt_cleared_pair_0, f_002a721c, f_002bce6c);
GUEST_TABLE(vt_cleared_pair_1, f_002a721c, f_002bcea0);
GUEST_TABLE(vt_cleared_pair_2, f_002a721c, f_002bced4);
GUEST_TABLE(vt_cleared_pair_3, f_002a721c, f_002bcf08);
GUEST_TABLE(vt_cleared_pair_4, f_002a721c, f_002bcf3c);
GUEST_TABLE(vt_cleared_pair_5, f_002a721c, f_002bcf70);
GUEST_TABLE(vt_cleared_pair_6, f_002a721c, f_002bcfa4);
GUEST_TABLE(vt_cleared_pair_7, f_002a721c, f_002bcfd8);
GUEST_TABLE(vt_cleared_pair_8, f_002a721c, f_002bd00c);
GUEST_TABLE(vt_cleared_pair_9, f_002a721c, f_002bd040);
// Sample sources holding counted objects: 0 destructor, 1 deleting destructor.
GUEST_TABLE(vt_counted_source, f_002b34b4, f_002c2330);
GUEST_TABLE(vt_counted_source_pair, f_002b3500, f_002c7dd0);

namespace {

void free_current(u32 block, u32 sp) {
    if (block) gallocator_free(current_engine_allocator(), block, 0, sp);
}

void release_counted(u32 object) {
    if (object) atomic_dec(object + 28);
}

uint64_t delete_object(u32 object, u32 sp) {
    f_0027e660(object, 0, 0, 0, sp);
    return ret(object);
}

uint64_t clear_pair_and_delete(u32 object, const u32* vtable, u32 high, u32 low, u32 sp) {
    store32(object, gaddr(vtable));
    store32(object + high, 0);
    store32(object + low, 0);
    return delete_object(object, sp);
}

constexpr u32 kConvolutionSlots[4] = {92, 144, 196, 248};
constexpr u32 kConvolutionEngine = 300;

}  // namespace

// ---- complete destructors ----

// Echo: its registration record's user words, then the DelayLine storage.
GUEST_FN(f_002c9fb0) {
    const u32 inst = r0;
    store32(inst, gaddr(vt_echo));
    store32(inst + 176, 0);
    store32(inst + 180, 0);
    free_current(load32(inst + 108), sp);
    store32(inst + 108, 0);
    for (u32 at : {112u, 116u, 120u}) store32(inst + at, 0);
    return ret(inst);
}

// Layer3Decoder record: its synthesis buffer.
GUEST_FN(f_002ca3f4) {
    const u32 rec = r0;
    store32(rec, gaddr(vt_Layer3Decoder));
    free_current(load32(rec + 260), sp);
    store32(rec + 260, 0);
    for (u32 at : {228u, 232u, 236u}) store32(rec + at, 0);
    return ret(rec);
}

// Mp3StreamDecoder with its embedded Layer3Decoder at +56.
GUEST_FN(f_002ca468) {
    const u32 inst = r0;
    store32(inst, gaddr(vt_mp3_stream_decoder));
    store32(inst + 56, gaddr(vt_mp3_embedded_layer3));
    free_current(load32(inst + 316), sp);
    store32(inst + 316, 0);
    for (u32 at : {284u, 288u, 292u}) store32(inst + at, 0);
    return ret(inst);
}

// Through the embedded Layer3Decoder.
GUEST_FN(f_002ca460) { return f_002ca468(r0 - 56, r1, r2, r3, sp); }

// Storage of a convolution engine record. The freed block words are cleared too, so that a
// record released twice frees nothing twice.
GUEST_FN(f_002c9de8) {
    const u32 e = r0;
    for (u32 at : {136u, 140u, 0u, 12u}) {
        free_current(load32(e + at), sp);
        store32(e + at, 0);
    }
    free_current(load32(e + 152), sp);
    store32(e + 152, 0);
    store32(e + 156, 0);
    store32(e + 160, 0);
    store32(e + 16, 0);
    return ret(e);
}

// Convolution: the counted impulse responses of its four slots (every slot ends empty), then its
// engine record.
GUEST_FN(f_002cbb48) {
    const u32 inst = r0;
    store32(inst, gaddr(vt_convolution));
    for (u32 slot : kConvolutionSlots) {
        const u32 s = inst + slot;
        release_counted(load32(s + 4));
        store16(s + 10, 0);
        store32(s + 0, 0);
        store32(s + 4, 0);
        store16(s + 8, 255);
        store32(s + 12, 0);
        store32(s + 16, 0);
    }
    f_002c9de8(inst + kConvolutionEngine, 0, 0, 0, sp);
    for (u32 slot : kConvolutionSlots) store32(inst + slot + 4, 0);
    return ret(inst);
}

// Autocorrelation player: its work block (own engine) and its two FFT plans.
GUEST_FN(f_002c9d2c) {
    const u32 inst = r0;
    const u32 work = load32(inst + 396);
    if (work) gallocator_free(load32(load32(inst + kInstEngine) + kEngAllocator), work, 0, sp);
    store32(inst + 396, 0);
    for (u32 at : {428u, 436u}) {
        free_current(load32(inst + at), sp);
        store32(inst + at, 0);
        store32(inst + at + 4, 0);
    }
    return ret(inst);
}

// ---- deleting destructors ----

GUEST_FN(f_002bce6c) { return clear_pair_and_delete(r0, vt_cleared_pair_0, 76, 72, sp); }
GUEST_FN(f_002bcea0) { return clear_pair_and_delete(r0, vt_cleared_pair_1, 64, 60, sp); }
GUEST_FN(f_002bced4) { return clear_pair_and_delete(r0, vt_cleared_pair_2, 76, 72, sp); }
GUEST_FN(f_002bcf08) { return clear_pair_and_delete(r0, vt_cleared_pair_3, 76, 72, sp); }
GUEST_FN(f_002bcf3c) { return clear_pair_and_delete(r0, vt_cleared_pair_4, 212, 208, sp); }
GUEST_FN(f_002bcf70) { return clear_pair_and_delete(r0, vt_cleared_pair_5, 364, 360, sp); }
GUEST_FN(f_002bcfa4) { return clear_pair_and_delete(r0, vt_cleared_pair_6, 372, 368, sp); }
GUEST_FN(f_002bcfd8) { return clear_pair_and_delete(r0, vt_cleared_pair_7, 64, 60, sp); }
GUEST_FN(f_002bd00c) { return clear_pair_and_delete(r0, vt_cleared_pair_8, 92, 88, sp); }
GUEST_FN(f_002bd040) { return clear_pair_and_delete(r0, vt_cleared_pair_9, 356, 352, sp); }

// Classes whose complete destructor does nothing.
GUEST_FN(f_002c32f8) { return delete_object(r0, sp); }
GUEST_FN(f_002c330c) { return delete_object(r0, sp); }
GUEST_FN(f_002c3320) { return delete_object(r0, sp); }
GUEST_FN(f_002c3334) { return delete_object(r0, sp); }
GUEST_FN(f_002c3348) { return delete_object(r0, sp); }
GUEST_FN(f_002c335c) { return delete_object(r0, sp); }

// Sample sources: the counted object at +20 (and at +8).
GUEST_FN(f_002c2330) {
    store32(r0, gaddr(vt_counted_source));
    release_counted(load32(r0 + 20));
    return delete_object(r0, sp);
}
GUEST_FN(f_002c7dd0) {
    store32(r0, gaddr(vt_counted_source_pair));
    release_counted(load32(r0 + 20));
    release_counted(load32(r0 + 8));
    return delete_object(r0, sp);
}

GUEST_FN(f_002ca028) {
    f_002c9fb0(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}
GUEST_FN(f_002ca380) {
    f_002ca3f4(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}
GUEST_FN(f_002ca5b0) {
    f_002ca3f4(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}
GUEST_FN(f_002ca62c) {
    f_002ca468(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}
GUEST_FN(f_002ca624) { return f_002ca62c(r0 - 56, r1, r2, r3, sp); }
GUEST_FN(f_002cbc74) {
    f_002cbb48(r0, 0, 0, 0, sp);
    return delete_object(r0, sp);
}
