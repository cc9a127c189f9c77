// The font registry: the catalogue of loadable faces. Font files load from game Streams, paths,
// directories and the built-in font of the library image; each face found is opened once to learn
// its description and kept as a FamilyEntry in a family keyed by its lowercased family name.
#include <vector>

#include "game/text/text_internal.h"
#include "guest_data.h"

using namespace textengine;

// The built-in font: a hinted TrueType font of the library image.
static const unsigned char k_builtin_font[BUILTIN_FONT_SIZE] = {
#include "game/text/builtin_font_data.inc"
};
// The array is not used by name afterwards: f_003990bc reaches these bytes through
// img(BUILTIN_FONT_ADDR), with BUILTIN_FONT_SIZE as their length.
GUEST_BYTES_AT(BUILTIN_FONT_ADDR, k_builtin_font);

// Slots count from 0, and the vcall numbers on a registry depend on this order: 0 destroys, 1
// destroys and frees, 4 shuts down, 10 lists, 12 loads a Stream, 13 loads a path and 19 adds an
// entry. Inserting or moving an entry redirects those calls.
GUEST_TABLE(vt_FontRegistry, f_0039dda4, f_0039df30, f_0026d178, f_0026d178, f_003907d4, f_0026d178,
            f_0026d178, f_00399c40, f_0026d178, f_0026d178, f_003926ac, f_0026d178, f_003a6714, f_0039e4ec,
            f_0026d178, f_0026d178, f_0026d178, f_003a4f70, f_00390ea0, f_003a44f0);

// Entries without a source pass 0 here, from both assignment and teardown, so the function has to
// accept 0.
void release_font_source(u32 source, u32 sp);

// The module's current-registry record: word 0 its Allocator, word 478 the current registry,
// word 479 the default registry made on demand.
u32 g_font_registry_record[480];

namespace {

constexpr u32 CURRENT = 478, DEFAULT = 479;

FontRegistry& reg(u32 r) { return ref<FontRegistry>(r); }
u32 reg_lock(u32 r) { return r + offsetof(FontRegistry, lock); }
u32 families(u32 r) { return r + offsetof(FontRegistry, families); }
u32 aliases(u32 r) { return r + offsetof(FontRegistry, aliases); }

// Fields not named below stay 0 from the memset, so a fresh description has an empty family name.
void default_description(FaceDescription& d) {
    std::memset(&d, 0, sizeof d);
    d.size = textlit::DEFAULT_SIZE;
    d.weight = textlit::DEFAULT_WEIGHT;
    d.fourth = textlit::UNIT;
    d.effect1 = d.effect2 = textlit::UNIT;
    d.textColour = 0xFFFFFFFFu;
    d.effectColour = 0xFF000000u;
    d.effectWord = -1;
}

// Lowercases a NUL-terminated UTF-16 text (units up to 255 through the C library's table) into
// `out` (at most `cap` - 1 units); answers the full length.
u32 lowered(u32 text, u16* out, u32 cap) {
    // With cap 33, a 40-unit text stores units 0 to 31, puts the terminator in out[32] and answers
    // 40. Callers detect an overlong name from that answer, not from the cut text.
    u32 n = 0;
    for (; ref<u16>(text + 2 * n); n++)
        if (n + 1 < cap) out[n] = lower_ctype(ref<u16>(text + 2 * n));
    out[n + 1 < cap ? n : cap - 1] = 0;
    return n;
}

// A lookup key that borrows its text, so a search needs no heap copy. The units count leaves out
// the terminator.
struct NameKey {
    u32 begin;
    u32 units;
};
bool family_key_equal(u32 node, u32 key) {
    const KeyString& k = ref<KeyString>(node);
    const NameKey& n = ref<NameKey>(key);
    // Lengths are compared first, so the memcmp stays within both texts. The match is exact, which
    // is why names must go through lowered() before they are looked up.
    return (k.end - k.begin) / 2 == n.units &&
           std::memcmp(ptr<void>(k.begin), ptr<void>(n.begin), 2 * n.units) == 0;
}

// The name must already be lowercase and zero-terminated. Answers the address of the FontFamily
// inside the node, not of the node, or 0 when there is none.
u32 find_family(u32 r, const u16* name) {
    const u32 units = u16len(gaddr(name));
    NameKey key{gaddr(name), units};
    const u32 node =
        map_find(families(r), FAMILY_SHAPE, text_hash(key.begin, units), family_key_equal, gaddr(&key));
    return node ? node + offsetof(FamilyNode, family) : 0;
}

// Makes a heap copy with room for a terminator: 5 units take 12 bytes. The block becomes the
// property of the map node that receives it; for families, teardown_family frees it.
u32 copy_key(const u16* name, u32 units, u32 sp) {
    const u32 block = lo32(f_0027e8e8(2 * (units + 1), 0, 0, 0, sp));
    std::memcpy(ptr<void>(block), name, 2 * units);
    ref<u16>(block + 2 * units) = 0;
    return block;
}

// Walks every entry of every family in table order.
template <class F>
void each_entry(u32 r, F f) {
    map_each(families(r), FAMILY_SHAPE, [&](u32 node) {
        const u32 list = node + offsetof(FamilyNode, family) + offsetof(FontFamily, entries);
        for (u32 n = ref<u32>(list); n != list;) {
            // The link is read before the callback runs, so the callback may change the current
            // entry freely.
            const u32 next = ref<u32>(n);
            // An entry starts 8 bytes into its list node, after the links; the same n + 8 appears
            // wherever entry lists are walked.
            f(n + 8);
            n = next;
        }
    });
}

// Frees what a family node owns, its entries and its key text, but not the node itself, which is
// left to map_erase or map_clear.
void teardown_family(u32 node, u32 sp) {
    const u32 list = node + offsetof(FamilyNode, family) + offsetof(FontFamily, entries);
    while (!fixed_list_empty(list)) {
        const u32 n = ref<u32>(list);
        // The entry drops its references before its node is recycled, because the pointers to them
        // live inside that node.
        f_003a0744(n + 8, 0, 0, 0, sp);
        fixed_list_erase(list, n, sp);
    }
    if (const u32 key = ref<KeyString>(node).begin) f_0027e660(key, 0, 0, 0, sp);
}

// Decides what counts as a duplicate face. Stream, kind, face index and colours are not compared,
// so the same face found in two files is kept once, from whichever was loaded first.
bool entries_equal(const FamilyEntry& a, const FamilyEntry& b) {
    const FaceDescription &x = a.desc, &y = b.desc;
    return x.size == y.size && x.style == y.style && x.weight == y.weight && x.depth == y.depth &&
           lo32(f_0038e494(gaddr(x.family), gaddr(y.family), 0, 0, 0)) == 0 && x.effectKind == y.effectKind;
}

// An option still at its unset mark (255, or -1 for option 2) is not passed on, so the face keeps
// its own setting. Option 2 goes through as a number, the others as 0 or 1.
void pass_scaler_options(u32 r, u32 face, u32 sp) {
    const FontRegistry& g = reg(r);
    if (g.option1 != 255) vcall(face, 9, 1, g.option1 != 0, 0, sp);
    if (g.option2 != -1) vcall(face, 9, 2, u32(g.option2), 0, sp);
    // Index k holds option 3 + k, so this covers options 3 to 5. Options 6 and 7 are passed to
    // page faces in f_003a6714.
    for (u32 k = 0; k < 3; k++)
        if (g.options3to8[k] != 255) vcall(face, 9, 3 + k, g.options3to8[k] != 0, 0, sp);
}

// Opens each face of a font in turn on a temporary ScalerFace, takes its description and offers
// the entry to slot 19. Answers how many were new; duplicates do not count. `out` is rewritten for
// each face offered, so after a collection it describes the last one.
u32 load_scaler_faces(u32 r, u32 stream, u32 entry, u32 out, u32 sp) {
    FamilyEntry& e = ref<FamilyEntry>(entry);
    u32 added = 0, count = 1;
    // The count starts at 1 and is corrected once face 0 has opened. For a font with three faces
    // it becomes 3 and n runs 0, 1, 2; if face 0 fails to open, the loop ends with nothing added.
    for (u32 n = 0; n < count; n++) {
        e.faceIndex = u8(n);
        alignas(8) u8 storage[sizeof(ScalerFace)];
        const u32 face = gaddr(storage);
        f_003973a0(face, reg(r).allocator, 0, 0, sp);
        f_0038f268(face, 0, 0, 0, sp);
        // Options go in before the face is opened below, so they are already set when it loads.
        pass_scaler_options(r, face, sp);
        const u32 source = lo32(f_0039dc9c(reg(r).allocator, stream, 0, 0, sp));
        if (!source) {
            // The face is already constructed here, so it has to be destroyed before leaving the
            // loop.
            f_003a0cc0(face, 0, 0, 0, sp);
            break;
        }
        f_003a14b8(face, source, 0, 0, sp);
        const bool open =
            lo32(f_003a299c(face, stream, n, 0, sp)) && lo32(f_0038dc8c(face, 0, 0, 0, sp)) == 2;
        if (open) {
            const ScalerFace& f = ref<ScalerFace>(face);
            // The description is copied out because the temporary face is destroyed at the end of
            // this pass, while the entry carries on to the next.
            e.desc = f.base.desc;
            if (lo32(vcall(r, 19, entry, out, 0, sp))) added++;
            if (n == 0 && f.font) count = ref<u32>(f.font + 252);
        }
        // Drops this function's own reference to the source, whether or not the face opened.
        release_font_source(source, sp);
        f_003a0cc0(face, 0, 0, 0, sp);
        if (!open) break;
    }
    return added;
}

}  // namespace

// ---- FamilyEntry and FontFamily ----

// Copy-construct an entry (from 0: a fresh entry with the description defaults).
GUEST_FN(f_003a3fe8) {
    FamilyEntry& d = ref<FamilyEntry>(r0);
    std::memset(&d, 0, sizeof d);
    default_description(d.desc);
    f_00392c80(r0 + offsetof(FamilyEntry, faces), 0, 0, 0, sp);
    if (r1) f_003a3e94(r0, r1, 0, 0, sp);
    return ret(r0);
}

// Assign an entry: kind, description, face index and face list (retaining the new faces), Stream
// and source references.
GUEST_FN(f_003a3e94) {
    // Without this test, self-assignment would empty the face list in f_0039c608 before copying
    // from it.
    if (r0 == r1) return ret(r0);
    FamilyEntry& d = ref<FamilyEntry>(r0);
    const FamilyEntry& s = ref<FamilyEntry>(r1);
    d.kind = s.kind;
    d.desc = s.desc;
    d.faceIndex = s.faceIndex;
    f_0039c608(r0 + offsetof(FamilyEntry, faces), r1 + offsetof(FamilyEntry, faces), 0, 0, sp);
    // The new Stream is retained before the old one is released, so assigning between entries that
    // share a Stream cannot drop its last reference. The source below follows the same order.
    if (s.stream) stream_retain(s.stream, sp);
    if (d.stream) stream_release(d.stream, sp);
    d.stream = s.stream;
    if (s.source) ref_inc(s.source + offsetof(FontSource, refCount));
    release_font_source(d.source, sp);
    d.source = s.source;
    return ret(r0);
}

// Face list copy: the destination's faces are released and its nodes recycled, then one node
// per source face (retained).
GUEST_FN(f_0039c608) {
    // The two lists must be different, because the destination is emptied before the source is
    // read.
    while (!fixed_list_empty(r0)) {
        const u32 n = ref<u32>(r0);
        // On a face, slot 3 takes a reference and slot 4 gives one back; this pairing holds
        // throughout the registry.
        if (const u32 face = ref<FaceListNode>(n).face) vcall(face, 4, 0, 0, 0, sp);
        fixed_list_erase(r0, n, sp);
    }
    for (u32 n = ref<u32>(r1); n != r1; n = ref<u32>(n)) {
        const u32 face = ref<FaceListNode>(n).face;
        const u32 node = fixed_list_push_back(r0, sizeof(FaceListNode), sp);
        ref<FaceListNode>(node).face = face;
        if (face) vcall(face, 3, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Entry teardown: faces released, Stream released, source released, nodes freed.
GUEST_FN(f_003a0744) {
    FamilyEntry& e = ref<FamilyEntry>(r0);
    const u32 list = r0 + offsetof(FamilyEntry, faces);
    while (!fixed_list_empty(list)) {
        const u32 n = ref<u32>(list);
        if (const u32 face = ref<FaceListNode>(n).face) vcall(face, 4, 0, 0, 0, sp);
        fixed_list_erase(list, n, sp);
    }
    if (e.stream) stream_release(e.stream, sp);
    // Stream and source are zeroed and the face list is left empty, so a second teardown of the
    // same entry releases nothing twice.
    e.stream = 0;
    release_font_source(e.source, sp);
    e.source = 0;
    return ret(r0);
}

// FontFamily copy-construct and entry-list assignment.
GUEST_FN(f_003a424c) {
    // These 64 bytes are the family name: up to 31 UTF-16 units and a terminator. The entry list
    // is not copied as bytes, since its links point at their own head; it is set up empty and then
    // filled entry by entry.
    std::memcpy(ptr<void>(r0), ptr<void>(r1), 64);
    f_00392ba0(r0 + offsetof(FontFamily, entries), 0, 0, 0, sp);
    return f_003a4074(r0, r1, 0, 0, sp);
}
GUEST_FN(f_003a4074) {
    const u32 dl = r0 + offsetof(FontFamily, entries), sl = r1 + offsetof(FontFamily, entries);
    while (!fixed_list_empty(dl)) {
        const u32 n = ref<u32>(dl);
        f_003a0744(n + 8, 0, 0, 0, sp);
        fixed_list_erase(dl, n, sp);
    }
    for (u32 n = ref<u32>(sl); n != sl; n = ref<u32>(n)) {
        const u32 node = fixed_list_push_back(dl, sizeof(EntryListNode), sp);
        // List nodes come back as raw memory, so the entry is copy-constructed, which takes its
        // own references to Stream, source and faces.
        f_003a3fe8(node + 8, n + 8, 0, 0, sp);
    }
    return ret(r0);
}

// ---- the registry ----

// Constructor: registry, allocator or 0.
GUEST_FN(f_00398b78) {
    FontRegistry& g = reg(r0);
    std::memset(&g, 0, sizeof g);
    g.vtable = gaddr(vt_FontRegistry);
    // 255 and -1 mark options nobody has set. Option 2 needs -1 because f_0038db18 can store any
    // value from 0 to 255 in it.
    g.option1 = 255;
    g.option2 = -1;
    std::memset(g.options3to8, 255, sizeof g.options3to8);
    g.allocator = r1 ? r1 : default_allocator(sp);
    f_00398a34(r0 + offsetof(FontRegistry, defaultStyle), 0, 0, 0, sp);
    f_003946c0(families(r0), 0, 0, 0, sp);
    // The candidate buffer starts out in room inside the registry, so these pointers refer to the
    // object itself and a registry must not be moved by copying its bytes.
    g.candidatesBegin = g.candidatesEnd = g.candidatesInline = r0 + offsetof(FontRegistry, candidateRoom);
    g.candidatesCap = g.candidatesBegin + sizeof g.candidateRoom;
    // An empty effect list points at its own head, which is what ends the walk in f_003907d4.
    g.effectHead = g.effectTail = r0 + offsetof(FontRegistry, effectHead);
    g.effectAllocator = g.allocator;
    g.effectWord = 96;
    f_0039490c(aliases(r0), 0, 0, 0, sp);
    f_002941a8(reg_lock(r0), 0, 0, 0, sp);
    return ret(r0);
}

// The current registry (create flag): makes the module's default registry on first need.
GUEST_FN(f_00398cf0) {
    u32* rec = g_font_registry_record;
    // With r0 zero this is a plain query that may answer 0 and creates nothing.
    if (rec[CURRENT] || !r0) return ret(rec[CURRENT]);
    if (!rec[DEFAULT]) {
        if (!rec[0]) rec[0] = default_allocator(sp);
        // The block comes from the record's allocator and must go back to it. The registry is then
        // built with 0, so it uses the default allocator for its own work.
        const u32 block = alloc(rec[0], sizeof(FontRegistry), sp);
        if (!block) return ret(0);
        f_00398b78(block, 0, 0, 0, sp);
        rec[DEFAULT] = block;
    }
    rec[CURRENT] = rec[DEFAULT];
    vcall(rec[CURRENT], 2, 0, 0, 0, sp);
    return ret(rec[CURRENT]);
}

// Set the current registry: the replaced default registry is shut down, destroyed and freed.
GUEST_FN(f_0038e690) {
    u32* rec = g_font_registry_record;
    const u32 previous = rec[CURRENT];
    if (r0 == previous) return ret(previous);
    rec[CURRENT] = r0;
    // Only the default registry is owned by this record; a registry set by a caller is merely
    // replaced and stays the caller's to destroy.
    if (previous && previous == rec[DEFAULT]) {
        vcall(previous, 4, 0, 0, 0, sp);
        // Slot 0 destroys without freeing, since the block has to return to rec[0]. Slot 1 would
        // hand it to global delete instead.
        vcall(previous, 0, 0, 0, 0, sp);
        release_block(rec[0], previous, 0, sp);
        rec[DEFAULT] = 0;
    }
    return ret(previous);
}

// Module teardown of the default registry.
GUEST_FN(f_00392998) {
    u32* rec = g_font_registry_record;
    const u32 d = rec[DEFAULT];
    if (!d) return ret(0);
    // A current registry other than the default is left in place.
    if (rec[CURRENT] == d) rec[CURRENT] = 0;
    vcall(d, 4, 0, 0, 0, sp);
    // The slot is read again after the shutdown call, so a default registry already cleared during
    // that call is not destroyed twice.
    if (rec[DEFAULT]) {
        vcall(rec[DEFAULT], 0, 0, 0, 0, sp);
        release_block(rec[0], rec[DEFAULT], 0, sp);
    }
    rec[DEFAULT] = 0;
    return ret(0);
}

// List descriptions (slot 10): registry, records, capacity; answers the whole entry count.
GUEST_FN(f_003926ac) {
    LockGuard guard(reg_lock(r0), sp);
    s32 seen = 0;
    each_entry(r0, [&](u32 entry) {
        // Entries past the capacity are still counted but not written. With capacity 2 and 5
        // entries, two records are filled and 5 is answered, so capacity 0 can be used to ask for
        // the size needed.
        if (seen < s32(r2)) std::memcpy(ptr<void>(r1 + 116 * u32(seen)), &ref<FamilyEntry>(entry).desc, 116);
        seen++;
    });
    return ret(u32(seen));
}

// Purge cached faces that only their entry holds.
GUEST_FN(f_003927c8) {
    LockGuard guard(reg_lock(r0), sp);
    u32 dropped = 0;
    each_entry(r0, [&](u32 entry) {
        const u32 list = entry + offsetof(FamilyEntry, faces);
        for (u32 n = ref<u32>(list); n != list;) {
            const u32 next = ref<u32>(n);
            const u32 face = ref<FaceListNode>(n).face;
            // Slot 3 answers the reference count after adding one. A count of 2 means the list's
            // reference plus the one just taken, so nobody else holds the face.
            if (lo32(vcall(face, 3, 0, 0, 0, sp)) == 2) {
                // The atlas is told while the face is still alive, before the last references go.
                if (reg(r0).atlas) vcall(reg(r0).atlas, 8, face, 0, 0, sp);
                vcall(face, 4, 0, 0, 0, sp);
                // Two releases: the first undoes the probe, the second gives up the list's own
                // reference.
                vcall(face, 4, 0, 0, 0, sp);
                fixed_list_erase(list, n, sp);
                dropped++;
            } else {
                vcall(face, 4, 0, 0, 0, sp);
            }
            n = next;
        }
    });
    return ret(dropped);
}

// The effect records are released through effectAllocator at shutdown, so the allocator has to be
// set before any such record exists.
GUEST_FN(f_0038db04) {
    reg(r0).allocator = r1;
    reg(r0).effectAllocator = r1;
    return ret(r0);
}

// Set option: id, value.
GUEST_FN(f_0038db18) {
    FontRegistry& g = reg(r0);
    if (r1 == 1)
        g.option1 = u8(r2);
    else if (r1 == 2)
        g.option2 = s32(r2 & 0xFF);
    else if (r1 >= 3 && r1 <= 8)
        g.options3to8[r1 - 3] = u8(r2);
    return ret(r0);
}
// 0 detaches the atlas; both places that notify it test for 0 first.
GUEST_FN(f_0038db8c) {
    reg(r0).atlas = r1;
    return ret(r0);
}
GUEST_FN(f_0038db9c) { return ret(reg(r0).atlas); }

// Load the built-in font once per registry. Answers 1 when it was loaded now or before, and 0
// when nothing of it could be registered.
GUEST_FN(f_003990bc) {
    FontRegistry& g = reg(r0);
    // The lock is taken again inside slots 12 and 19 while this guard holds it, so it has to allow
    // nested locking by the same thread.
    LockGuard guard(reg_lock(r0), sp);
    if (g.builtinLoaded) return ret(1);
    // Set before loading and taken back on each failure path; f_003907d4 also clears it, so the
    // font can be loaded again after a shutdown.
    g.builtinLoaded = 1;
    // The stream's own deleting destructor frees it with global delete, so it comes from global new.
    const u32 stream = lo32(f_0027e8e8(52, 0, 0, 0, sp));
    if (!stream) {
        g.builtinLoaded = 0;
        return ret(0);
    }
    f_00279bd0(stream, img(BUILTIN_FONT_ADDR), BUILTIN_FONT_SIZE, 1, StackArgs(sp, {0, 0, 0}).sp);
    // This reference covers the load itself. Entries that were added hold their own, so the Stream
    // outlives the release below when at least one was registered.
    stream_retain(stream, sp);
    const u32 added = lo32(vcall(r0, 12, stream, KIND_SCALER, 0, sp));
    stream_release(stream, sp);
    if (!added) {
        g.builtinLoaded = 0;  // nothing registered: report it, and let a later start try again
        return ret(0);
    }
    return ret(1);
}

// Load from a Stream (slot 12): registry, Stream, kind, description out or 0.
GUEST_FN(f_003a6714) {
    LockGuard guard(reg_lock(r0), sp);
    stream_retain(r1, sp);
    alignas(8) u8 storage[sizeof(FamilyEntry)];
    const u32 entry = gaddr(storage);
    f_003a3fe8(entry, 0, 0, 0, sp);
    FamilyEntry& e = ref<FamilyEntry>(entry);
    e.stream = r1;
    stream_retain(r1, sp);
    e.kind = r2;
    u32 added = 0;
    if (r2 == KIND_SCALER) {
        added = load_scaler_faces(r0, r1, entry, r3, sp);
    } else if (r2 == KIND_PAGE) {
        alignas(8) u8 face_storage[416];
        const u32 face = gaddr(face_storage);
        f_003976fc(face, reg(r0).allocator, 0, 0, sp);
        vcall(face, 3, 0, 0, 0, sp);
        const FontRegistry& g = reg(r0);
        // Index 3 is option 6 and index 4 is option 7, as f_0038db18 stores option id at id - 3.
        if (g.options3to8[3] != 255) f_0038cf2c(face, 6, g.options3to8[3] != 0, 0, sp);
        if (g.options3to8[4] != 255) f_0038cf2c(face, 7, g.options3to8[4] != 0, 0, sp);
        u32 streams[1] = {r1};
        f_003a65fc(face, gaddr(streams), 1, 0, sp);
        // The face is offered to the registry only if this field is nonzero after loading;
        // otherwise the answer stays 0.
        if (ref<u16>(face + 32)) {
            f_0038cd80(face, entry + offsetof(FamilyEntry, desc), 0, 0, sp);
            added = lo32(vcall(r0, 19, entry, r3, 0, sp)) ? 1 : 0;
        }
        f_0039830c(face, 0, 0, 0, sp);
    } else if (r2 == KIND_DESCRIBED) {
        alignas(8) u8 face_storage[380];
        const u32 face = gaddr(face_storage);
        f_00397548(face, reg(r0).allocator, 0, 0, sp);
        vcall(face, 3, 0, 0, 0, sp);
        // The description is read from the face while it is still alive, then the temporary face
        // is destroyed whether or not the load worked.
        if (lo32(f_003a2ebc(face, r1, 0, 0, sp))) {
            std::memcpy(&e.desc, ptr<void>(face + 36), sizeof(FaceDescription));
            added = lo32(vcall(r0, 19, entry, r3, 0, sp)) ? 1 : 0;
        }
        f_00392f4c(face, 0, 0, 0, sp);
    }
    stream_release(r1, sp);
    f_003a0744(entry, 0, 0, 0, sp);
    return ret(added);
}

// Kind of a file from its extension: 1, 4 or 2.
GUEST_FN(f_0039e414) {
    const u32 ext = lo32(f_002724a0(r0, 0, 0, 0, sp));
    // The comparison answers 0 for equal. An extension that matches neither text, or none at all,
    // falls through to KIND_SCALER.
    if (!lo32(f_0038e494(ext, gaddr(textlit::PAGE_FONT_EXT), 0, 0, sp))) return ret(KIND_PAGE);
    if (!lo32(f_0038e494(ext, gaddr(textlit::DESCRIBED_FONT_EXT), 0, 0, sp))) return ret(KIND_DESCRIBED);
    return ret(KIND_SCALER);
}

// Load a file by path (slot 13): registry, UTF-16 path, kind or 0, description out or 0.
GUEST_FN(f_0039e4ec) {
    // A kind of 0 means decide from the extension.
    const u32 kind = r2 ? r2 : lo32(f_0039e414(r1, 0, 0, 0, sp));
    const u32 allocator = reg(r0).allocator;
    const u32 file = alloc(allocator, 172, sp);
    if (!file) return ret(0);
    f_0027b2c8(file, r1, 0, 0, sp);
    ref<u32>(file + 168) = allocator;
    // Held across opening and loading; the release below frees the file object unless entries have
    // taken references to its Stream.
    stream_retain(file, sp);
    u32 result = 0;
    if (lo32(vcall(file, 20, 1, 6, 1, sp))) result = lo32(vcall(r0, 12, file, kind, r3, sp));
    stream_release(file, sp);
    return ret(result);
}

// Load every matching file of a directory: registry, directory, comma-separated patterns.
GUEST_FN(f_003909dc) {
    LockGuard guard(reg_lock(r0), sp);
    const u32 dir_units = u16len(r1);
    if (!dir_units) return ret(0);
    u32 total = 0;
    u32 p = r2;
    while (true) {
        u16 pattern[512];
        u32 n = 0;
        while (ref<u16>(p) && ref<u16>(p) != ',') {
            if (n < 511) pattern[n++] = ref<u16>(p);
            p += 2;
        }
        pattern[n] = 0;
        u32 list[4] = {0, 0, 0, 0};
        f_0027e000(gaddr(list), r1, gaddr(pattern), 2, StackArgs(sp, {0x100000}).sp);
        // The search fills a begin and end pointer over 48-byte records, with the name pointer at
        // offset 12. The block is freed after each pattern.
        for (u32 e = list[0]; e && e < list[1]; e += 48) {
            u16 path[513];
            u32 k = 0;
            for (; k < dir_units && k < 512; k++) path[k] = ref<u16>(r1 + 2 * k);
            // A slash is added only when the directory lacks one: "fonts" and "a.ttf" give
            // "fonts/a.ttf". The path is cut at 512 units, leaving the last place for the
            // terminator.
            if (k && path[k - 1] != '/' && k < 512) path[k++] = '/';
            const u32 name = ref<u32>(e + 12);
            for (u32 i = 0; name && ref<u16>(name + 2 * i) && k < 512; i++)
                path[k++] = ref<u16>(name + 2 * i);
            path[k] = 0;
            total += lo32(vcall(r0, 13, gaddr(path), 0, 0, sp));
        }
        if (list[0]) f_0027e660(list[0], 0, 0, 0, sp);
        if (!ref<u16>(p)) break;
        p += 2;
    }
    return ret(total);
}

// Family find: result pair, family table, address of a UTF-16 name pointer.
GUEST_FN(f_00390878) {
    const u32 name = ref<u32>(r2);
    const u32 units = u16len(name);
    NameKey key{name, units};
    const HashMap& m = ref<HashMap>(r1);
    const u32 h = text_hash(name, units);
    const u32 node = map_find(r1, FAMILY_SHAPE, h, family_key_equal, gaddr(&key));
    ref<u32>(r0) = node;
    // A miss gives node 0 and the address just past the bucket array as its slot, so callers can
    // tell it from a real bucket.
    ref<u32>(r0 + 4) = node ? m.buckets + 4 * (h % m.bucketCount) : m.buckets + 4 * m.bucketCount;
    return ret(r0);
}

// Family insert: result {node, slot, inserted}, table, {key string, FontFamily}.
GUEST_FN(f_003a4348) {
    const KeyString& k = ref<KeyString>(r2);
    const u32 units = (k.end - k.begin) / 2;
    NameKey key{k.begin, units};
    const u32 h = text_hash(k.begin, units);
    const HashMap& m = ref<HashMap>(r1);
    u32 node = map_find(r1, FAMILY_SHAPE, h, family_key_equal, gaddr(&key));
    const u8 inserted = node ? 0 : 1;
    if (!node) {
        node = map_insert(r1, FAMILY_SHAPE, true, h, r2, 16 + 64, sp);
        // The family is constructed inside the node, because a list head copied as bytes would
        // still link to the caller's temporary.
        f_003a424c(node + offsetof(FamilyNode, family), r2 + 16, 0, 0, sp);
    }
    ref<u32>(r0) = node;
    // Worked out after the insert and through a reference, so it uses the table's buckets as they
    // stand now.
    ref<u32>(r0 + 4) = m.buckets + 4 * (h % m.bucketCount);
    ref<u8>(r0 + 8) = inserted;
    return ret(r0);
}

// Add an entry (slot 19): registry, entry, description out or 0.
GUEST_FN(f_003a44f0) {
    LockGuard guard(reg_lock(r0), sp);
    const FamilyEntry& e = ref<FamilyEntry>(r1);
    u16 name[33];
    const u32 units = lowered(gaddr(e.desc.family), name, 33);
    // A name of 31 units and its terminator fill the 64-byte family name exactly; anything longer
    // is refused before the table is touched.
    if (units > 31) return ret(0);
    u32 family = find_family(r0, name);
    if (!family) {
        alignas(8) u8 value[16 + sizeof(FontFamily)] = {};
        KeyString& key = ref<KeyString>(gaddr(value));
        // The key text passes to the new node, so it is not freed here. The lookup above has just
        // missed under the same lock, so the insert does take it.
        key.begin = copy_key(name, units, sp);
        key.end = key.cap_end = key.begin + 2 * units;
        FontFamily& f = ref<FontFamily>(gaddr(value) + 16);
        std::memcpy(f.name, name, 2 * (units + 1));
        f_00392ba0(gaddr(&f.entries), 0, 0, 0, sp);
        u8 result[12];
        f_003a4348(gaddr(result), families(r0), gaddr(value), 0, sp);
        family = ref<u32>(gaddr(result)) + offsetof(FamilyNode, family);
    }
    const u32 list = family + offsetof(FontFamily, entries);
    for (u32 n = ref<u32>(list); n != list; n = ref<u32>(n)) {
        if (entries_equal(ref<FamilyEntry>(n + 8), e)) {
            if (r2) std::memcpy(ptr<void>(r2), &ref<FamilyEntry>(n + 8).desc, sizeof(FaceDescription));
            return ret(0);
        }
    }
    const u32 node = fixed_list_push_back(list, sizeof(EntryListNode), sp);
    f_003a3fe8(node + 8, r1, 0, 0, sp);
    if (r2) std::memcpy(ptr<void>(r2), &e.desc, sizeof(FaceDescription));
    return ret(1);
}

// Add a face object: registry, face, description out or 0.
GUEST_FN(f_003a4a88) {
    LockGuard guard(reg_lock(r0), sp);
    if (!r1) return ret(0);
    alignas(8) u8 storage[sizeof(FamilyEntry)];
    const u32 entry = gaddr(storage);
    f_003a3fe8(entry, 0, 0, 0, sp);
    FamilyEntry& e = ref<FamilyEntry>(entry);
    u32 result = 0;
    if (lo32(vcall(r1, 12, entry + offsetof(FamilyEntry, desc), 0, 0, sp))) {
        e.stream = lo32(vcall(r1, 7, 0, 0, 0, sp));
        // The temporary entry takes its own references to Stream and face. Slot 19 copies them
        // with further references, and the teardown below returns these, so a refused face ends
        // with the count it came with.
        if (e.stream) stream_retain(e.stream, sp);
        e.kind = lo32(vcall(r1, 11, 0, 0, 0, sp));
        const u32 node = fixed_list_push_back(entry + offsetof(FamilyEntry, faces), sizeof(FaceListNode), sp);
        ref<FaceListNode>(node).face = r1;
        vcall(r1, 3, 0, 0, 0, sp);
        result = lo32(vcall(r0, 19, entry, r2, 0, sp));
    }
    f_003a0744(entry, 0, 0, 0, sp);
    return ret(result);
}

// Remove the families of a name (ASCII case folded): the number removed.
GUEST_FN(f_003a0874) {
    LockGuard guard(reg_lock(r0), sp);
    u32 removed = 0;
    // Nodes are collected first and erased afterwards, since erasing inside map_each would change
    // the table under the walk.
    std::vector<u32> doomed;
    map_each(families(r0), FAMILY_SHAPE, [&](u32 node) {
        if (!lo32(f_0038e494(node + offsetof(FamilyNode, family), r1, 0, 0, sp))) doomed.push_back(node);
    });
    for (u32 node : doomed) {
        // The atlas is told of each cached face before teardown_family releases it.
        if (const u32 atlas = reg(r0).atlas) {
            const u32 list = node + offsetof(FamilyNode, family) + offsetof(FontFamily, entries);
            for (u32 n = ref<u32>(list); n != list; n = ref<u32>(n)) {
                const u32 faces = n + 8 + offsetof(FamilyEntry, faces);
                for (u32 f = ref<u32>(faces); f != faces; f = ref<u32>(f))
                    vcall(atlas, 8, ref<FaceListNode>(f).face, 0, 0, sp);
            }
        }
        teardown_family(node, sp);
        map_erase(families(r0), FAMILY_SHAPE, true, node, sp);
        removed++;
    }
    return ret(removed);
}

// Key string of the alias map.
GUEST_FN(f_0039df4c) {
    const u32 units = u16len(r1);
    KeyString& k = ref<KeyString>(r0);
    k.begin = copy_key(ptr<u16>(r1), units, sp);
    k.end = k.cap_end = k.begin + 2 * units;
    k.alloc = 0;
    return ret(r0);
}
// Alias insert: registry alias map, name, replacement (both lowercased).
GUEST_FN(f_0039df74) {
    AliasNode value{};
    f_0039df4c(gaddr(&value.keyBegin), r1, 0, 0, sp);
    f_0039df4c(gaddr(&value.valueBegin), r2, 0, 0, sp);
    map_insert(r0, ALIAS_SHAPE, true, text_hash(value.keyBegin, (value.keyEnd - value.keyBegin) / 2),
               gaddr(&value), 32, sp);
    return ret(r0);
}

// Set alias: registry, name, replacement; an existing alias is kept. Always 0.
GUEST_FN(f_0039e11c) {
    LockGuard guard(reg_lock(r0), sp);
    u16 name[33], replacement[33];
    const u32 n = lowered(r1, name, 33), m = lowered(r2, replacement, 33);
    // Names obey the same 31-unit limit as families; a longer one leaves the aliases unchanged.
    if (n > 31 || m > 31) return ret(0);
    u32 key = gaddr(name);
    u32 found[2];
    f_003951c4(gaddr(found), aliases(r0), gaddr(&key), 0, sp);
    if (!found[0]) f_0039df74(aliases(r0), gaddr(name), gaddr(replacement), 0, sp);
    return ret(0);
}

// Empty the family table.
GUEST_FN(f_00390554) {
    map_clear(r0, FAMILY_SHAPE, true, teardown_family, sp);
    return ret(r0);
}

// Shutdown: families, effect records and the built-in mark cleared.
GUEST_FN(f_003907d4) {
    FontRegistry& g = reg(r0);
    LockGuard guard(reg_lock(r0), sp);
    // Aliases are not cleared here but in the destructor, so they survive a shutdown.
    f_00390554(families(r0), 0, 0, 0, sp);
    const u32 head = r0 + offsetof(FontRegistry, effectHead);
    for (u32 n = g.effectHead; n && n != head;) {
        // The link is read before its record is released.
        const u32 next = ref<u32>(n);
        release_block(g.effectAllocator, n, 176, sp);
        n = next;
    }
    g.effectHead = g.effectTail = head;
    g.builtinLoaded = 0;
    return ret(1);
}

// Destructor, and with global delete.
GUEST_FN(f_0039dda4) {
    reg(r0).vtable = gaddr(vt_FontRegistry);
    f_003907d4(r0, 0, 0, 0, sp);
    f_00395088(aliases(r0), 0, 0, 0, sp);
    // The lock goes after the shutdown, which still takes it.
    f_00294254(reg_lock(r0), 0, 0, 0, sp);
    const FixedHashHeader& m = ref<FixedHashHeader>(families(r0));
    // The bucket array is freed only when it has moved out of the room inside the table.
    if (m.buckets != m.bucketArea) f_0027e660(m.buckets, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0039df30) {
    f_0039dda4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Face factory: registry, kind; a retained new face or 0.
GUEST_FN(f_00399508) {
    const u32 allocator = reg(r0).allocator;
    u32 size;
    switch (r1) {
        case KIND_SCALER:
            size = sizeof(ScalerFace);
            break;
        case KIND_DESCRIBED:
            size = 380;
            break;
        case KIND_PAGE:
            size = 416;
            break;
        default:
            return ret(0);
    }
    const u32 face = alloc(allocator, size, sp);
    if (!face) return ret(0);
    if (r1 == KIND_SCALER)
        f_003973a0(face, allocator, 0, 0, sp);
    else if (r1 == KIND_DESCRIBED)
        f_00397548(face, allocator, 0, 0, sp);
    else
        f_003976fc(face, allocator, 0, 0, sp);
    // The caller receives this reference and gives it back through slot 4.
    vcall(face, 3, 0, 0, 0, sp);
    return ret(face);
}
