// The bank stream player: queued sounds whose data comes from a shared bank file. Each sound is
// an entry with its own decoder and an item of the player's bank record (the file's name, the
// sound's offset, its stream reference and reader); twenty request records remember which read
// request belongs to which entry. Here: construction, the control operation, posting an item's
// read request, releasing one entry or all of them, and destruction.
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/audio/players/stream_players.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

// 0 pre-destroy operation (the destroy), 3 destructor, 4 deleting destructor.
GUEST_TABLE(vt_bank_stream_player, f_002d4d80, f_002a721c, f_002a721c, f_002a721c, f_002a721c);

namespace {

const TypeDefaults kBankType{4};  // entry count
const char kBankTag[] = "AudioBankPlayer";
// The entry count and the count of free entries are each kept in a single byte, so 255 is the
// largest number of entries the player can hold.
constexpr u32 kMaxEntries = 255;

u32 engine_of(u32 inst) { return load32(inst + kInstEngine); }
u32 allocator_of(u32 inst) { return load32(engine_of(inst) + kEngAllocator); }
u32 bank_of(u32 inst) { return load32(inst + kBsBank); }
u32 entry_count(u32 inst) { return ref<u8>(inst + kBsEntryCount); }

// Double to unsigned 32-bit count: 0 for NaN or values not above 0, saturating at 2^32.
u32 to_count(double d) {
    // The test is negated because comparisons with NaN are false: a NaN lands here together with
    // zero and the negative values.
    if (!(d > 0.0)) return 0;
    if (d >= 4294967296.0) return 0xFFFFFFFFu;
    return u32(d);
}

// Double to signed 64-bit: NaN gives 0 and values outside the range give the nearest limit. The
// checks come before the cast because C++ leaves an out-of-range conversion undefined.
s64 d2lz(double x) {
    if (x != x) return 0;
    if (x >= 9223372036854775808.0) return 0x7FFFFFFFFFFFFFFFll;
    if (x <= -9223372036854775808.0) return s64(0x8000000000000000ull);
    return s64(x);
}

// The id is a float but travels as its bit pattern in an integer argument, so it must go through
// fbits and not through a numeric conversion.
bool finished(u32 inst, float id, u32 sp) { return lo32(f_002afcdc(inst, fbits(id), 0, 0, sp)) != 0; }

}  // namespace

// Construct (instance, parameter values, descriptor, node entry) -> 1, or 0 when the bank
// record or a callback node cannot be obtained.
GUEST_FN(f_002d1ef8) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);
    store32(inst + kInstVtable, gaddr(vt_bank_stream_player));
    init_runtime_params(inst, 56, r2);
    const u32 engine = engine_of(inst);
    const u32 list = lo32(f_002c23b0(engine, 0, 0, 0, sp));
    store32(inst + kBsSharedList, list);
    // m is the size in bytes of each record buffer. Without a list it is 0, and the buffers below
    // take no room.
    const u32 m = list ? load32(list + 12) : 0;
    const CreationParams p(r1, kBankType.addr(), sp);
    const u32 n = p.word(0) < kMaxEntries ? p.word(0) : kMaxEntries;
    ref<u8>(inst + kBsEntryCount) = u8(n);
    const float rate = engine_rate(inst);
    ref<float>(inst + kBsRate108) = rate;
    // One block holds, in this order, the header, the request words, the items, the records and
    // two buffers of m bytes per entry. The 160 per entry has to cover an item and a record; the
    // 144 covers the header, the request words and the alignment gaps. A change to one of those
    // sizes must keep to this sum. With n = 4 and m = 1000 the block is 640 + 8000 + 144 = 8784
    // bytes.
    const u32 bank = instance_alloc(inst, n * 160 + n * 2 * m + 144, 16, kBankTag, sp);
    store32(inst + kBsBank, bank);
    if (bank == 0) return ret(0);
    std::memset(ptr<void>(bank), 0, kBankHeader);
    // Adding 7 and clearing the low three bits rounds up to a multiple of 8: 100 becomes 104,
    // while 104 stays as it is.
    const u32 requests = (bank + kBankHeader + 7) & ~7u;
    const u32 items = requests + 4 * kBsRequestRecords;
    const u32 records = items + kItemSize * n;
    const u32 buffers = (records + kBankRecordSize * n + 3) & ~3u;
    store32(bank + kBankRequests, requests);
    store32(bank + kBankItems, items);
    store32(bank + kBankRecords, records);
    store32(bank + kBankBuffers, buffers);
    init_registration(bank + kBankRegistration, no_operation());
    // The items follow the request words without a gap, so a single clear covers both areas.
    std::memset(ptr<void>(requests), 0, 4 * kBsRequestRecords + kItemSize * n);
    for (u32 j = 0; j < n; j++) {
        const u32 rec = records + kBankRecordSize * j;
        std::memset(ptr<void>(rec), 0, kBankRecordSize);
        store32(rec + kBankRecordList, list);
        // Each entry's two buffers lie side by side. With m = 1000, entry 2 gets the offsets 4000
        // and 5000 from the start of the buffers.
        store32(rec + kBankRecordBufferA, buffers + 2 * m * j);
        store32(rec + kBankRecordBufferB, buffers + 2 * m * j + m);
        store32(rec + kBankRecordBufferSize, m);
    }
    ref<float>(bank + kBankPlayCounter) = kStreamIdStart;
    ref<u8>(bank + kBankFreeEntries) = u8(n);
    ref<float>(inst + kBsFloat88) = kBankFloatStart;
    ref<float>(inst + kBsRate92) = rate;
    ref<float>(inst + kBsRate104) = rate;
    store32(inst + kBsWord96, 0);
    store32(inst + kBsWord100, 0);
    for (u32 k = 0; k < kBsRequestRecords; k++) {
        ref<u8>(inst + kBsRequestInUse + k) = 0;
        ref<u8>(inst + kBsRequestEntry + k) = 0;
    }
    const u32 channels = channels_of(inst);
    ref<u8>(inst + kBsFloatWords) = u8(channels);
    // Clears a run of neighbouring byte fields up to and including the releasing-all flag, so a
    // field placed between these two offsets is cleared as well.
    for (u32 at = kBsByte176; at <= kBsReleasingAll; at++) ref<u8>(inst + at) = 0;
    for (u32 c = 0; c < channels; c++) ref<float>(inst + kBsFloats + 4 * c) = kBankFloatStart;
    for (u32 i = 0; i < n; i++) {
        const u32 e = bs_entry(inst, i);
        store32(e + kBeDecoder, 0);
        store32(e + kBeWord40, 255);
        ref<u8>(e + kBeState) = 0;
    }
    // This is the last step that can fail, which leaves only the bank record to undo. The pointer
    // is cleared after the free so that a later destroy finds no bank and does not free it again.
    if (!register_callback(inst, bank + kBankRegistration, kListB, code_address(f_002ec2dc), no_operation(),
                           sp)) {
        gallocator_free(allocator_of(inst), bank, 0, sp);
        store32(inst + kBsBank, 0);
        return ret(0);
    }
    record_registration(inst, bank + kBankRegistration);
    // Destroy looks at this mark to decide whether there is a callback to take off the engine's
    // list.
    ref<u8>(bank + kBankRegistered) = 1;
    return ret(1);
}

// Control (instance, code, request record), on the game side under the engine lock.
GUEST_FN(f_002b3934) {
    const u32 inst = r0, req = r2, bank = bank_of(inst);
    const u32 engine = engine_of(inst);
    switch (r1) {
        case 0: {
            // The new id is stored in the counter and in the request before the checks below, so a
            // play that is then refused still uses up an id. On reaching the limit the counter
            // starts again from one step.
            float& id = ref<float>(bank + kBankPlayCounter);
            id += kStreamIdStep;
            if (!(id < kStreamIdLimit)) id = kStreamIdStep;
            ref<float>(req + 48) = id;
            if (ref<u8>(bank + kBankFreeEntries) == 0) return ret(0);
            const u32 name = load32(req + 8);
            // The name is cut so that the command's size still fits the 16-bit field at +40: at
            // most 65483 characters, which gives a size of 65532.
            const u32 length = name ? u32(strnlen(ptr<char>(name), 0xFFFF - 52)) : 0;
            // The name starts at +48 and needs a terminator, and the sum is rounded up to a
            // multiple of 4. A name of 3 characters takes 52 bytes, one of 5 characters takes 56.
            const u32 size = name ? (52 + length) & ~3u : 52;
            const u32 c = command_reserve(engine, size);
            // A refused command takes no entry: the counts stand for commands the update will run.
            if (c == 0) return ret(0);
            store32(bank + kBankPlaysPosted, load32(bank + kBankPlaysPosted) + 1);
            // The entry counts as taken from the moment the command is posted, before the update
            // has run it; releasing an entry adds it back.
            ref<u8>(bank + kBankFreeEntries) -= 1;
            store32(c, code_address(f_002e7a68));
            store32(c + 4, inst);
            store32(c + 8, load32(req + 0));
            store32(c + 12, load32(req + 4));
            store32(c + 16, load32(req + 56));
            store32(c + 20, load32(req + 60));
            store32(c + 24, load32(req + 16));
            ref<float>(c + 28) = id;
            store32(c + 32, load32(req + 32));
            store32(c + 36, to_count(ref<double>(req + 24)));
            store16(c + 40, u16(size));
            ref<u8>(c + 42) = ref<u8>(req + 40);
            if (name) {
                // The command carries its own copy of the name. The terminator is written
                // separately because length leaves it out, and because a name cut at the limit has
                // none at that place.
                std::memcpy(ptr<void>(c + 48), ptr<void>(name), length);
                ref<u8>(c + 48 + length) = 0;
            } else {
                ref<u8>(c + 48) = 0;
            }
            return ret(1);
        }
        case 1: {
            const u32 c = command_reserve(engine, 8);
            if (c == 0) return ret(0);
            store32(c, code_address(f_002d0a84));
            store32(c + 4, inst);
            return ret(1);
        }
        case 2:
            // Answered at once from the current state, without posting a command.
            ref<u8>(req + 8) = finished(inst, ref<float>(req + 0), sp) ? 1 : 0;
            return ret(1);
        case 3: {
            const float t = ref<float>(req + 0);
            store32(req + 8, 0);
            if (finished(inst, t, sp)) {
                ref<u8>(req + 16) = 1;
                return ret(1);
            }
            ref<u8>(req + 16) = 0;
            // The search does not stop at a match, so if several entries carry the id, the one
            // with the highest index is taken. Entries in state 0, 1 or 5 are passed over.
            s32 chosen = -1;
            for (u32 i = 0; i < entry_count(inst); i++) {
                const u32 e = bs_entry(inst, i);
                const u8 state = ref<u8>(e + kBeState);
                if (ref<float>(e + kBeId) == t && state != 0 && state != 1 && state != 5) chosen = s32(i);
            }
            // No entry matched although the sound is not finished: the answer stays at 0 bytes and
            // not ended.
            if (chosen < 0) return ret(1);
            const u32 item = bs_item(inst, u32(chosen));
            const u32 reader = load32(item + kItemReader), handle = load32(item + kItemHandle);
            u32 bytes = load32(item + kItemBytesOut);
            // An item without a reader is reported as ended, with the bytes its own counter holds.
            u8 ended = 1;
            if (reader) {
                bytes += lo32(f_00302ca4(reader, handle, 0, 0, sp));
                const s32 ms = sres(f_00301bf4(reader, 0, 0, 0, sp));
                const s32 hs = sres(f_00302cf0(reader, handle, 0, 0, sp));
                ended = (ms == 2 || ms == 0 || hs == 3 || hs == 4) ? 1 : 0;
            }
            store32(req + 8, bytes);
            ref<u8>(req + 16) = ended;
            return ret(1);
        }
        case 4: {
            const u32 c = command_reserve(engine, 24);
            if (c == 0) return ret(0);
            store32(c, code_address(f_002afc58));
            store32(c + 4, inst);
            store32(c + 8, load32(req + 0));
            store32(c + 12, load32(req + 4));
            store32(c + 16, load32(req + 8));
            return ret(1);
        }
        default:
            return ret(0);
    }
}

// Post a read request for item i (instance, file name, item index; stack: index j of the record
// passed as the user value) -> 1 when a request handle was obtained.
GUEST_FN(f_002b3de4) {
    const u32 inst = r0, name = r1, i = r2, j = stack_arg(sp, 0);
    const u32 bank = bank_of(inst);
    if (bank == 0 || i >= entry_count(inst) || j >= entry_count(inst)) return ret(0);
    const u32 item = bs_item(inst, i);
    const u32 reader = load32(item + kItemReader);
    if (reader == 0) return ret(0);
    // The position is a 64-bit sum, handed to the reader as a low and a high word: an item offset
    // of 4294967296 and a sound offset of 16 go as 16 and 1.
    const u64 at = u64(d2lz(ref<double>(item + kItemOffset))) + u64(load32(item + kItemSoundOffset));
    StackArgs st(sp, {0, load32(bank + kBankRecords) + kBankRecordSize * j, 0});
    const u32 handle = lo32(f_00303264(reader, name, lo32(at), hi32(at), st.sp));
    // The handle is stored even when it is 0, so after a failed post the item does not keep the
    // handle of an earlier request.
    store32(item + kItemHandle, handle);
    return ret(handle != 0 ? 1 : 0);
}

// Release entry i (instance, entry index): its decoder, its requests, its stream and name; the
// entry becomes free and may start the idle voice.
GUEST_FN(f_002d07f4) {
    const u32 inst = r0, i = r1, n = entry_count(inst), bank = bank_of(inst);
    if (bank == 0 || i >= n) return ret(0);
    const u32 e = bs_entry(inst, i), item = bs_item(inst, i);
    if (const u32 decoder = load32(e + kBeDecoder)) {
        f_002c2508(decoder, 0, 0, 0, sp);
        store32(e + kBeDecoder, 0);
    }
    const u32 requests = load32(bank + kBankRequests);
    const u32 reader = load32(item + kItemReader);
    // Records are matched by entry index alone, in use or not. Construction sets each index to 0,
    // so releasing entry 0 also meets records that were not used yet; their request word is 0 and
    // they are skipped after the in-use mark is cleared.
    for (u32 k = 0; k < kBsRequestRecords; k++) {
        if (ref<u8>(inst + kBsRequestEntry + k) != i) continue;
        ref<u8>(inst + kBsRequestInUse + k) = 0;
        const u32 req = load32(requests + 4 * k);
        if (req == 0) continue;
        // The request's size comes off the item's byte counter, which stops at 0: 1000 less 300
        // leaves 700, but 200 less 300 leaves 0. The size is read before the request is passed to
        // the reader below.
        const u32 size = load32(req + 4), out = load32(item + kItemBytesOut);
        store32(item + kItemBytesOut, out > size ? out - size : 0);
        if (ref<u8>(inst + kBsReleasingAll) == 0 && load32(item + kItemStream) != 0 && reader != 0)
            f_00302bf8(reader, req, 0, 0, sp);
        store32(requests + 4 * k, 0);
    }
    // The stream goes back to its pool while both words are still set; clearing them first would
    // lose what this call needs.
    if (const u32 stream = load32(item + kItemStream)) f_002b969c(load32(item + kItemPool), stream, 0, 0, sp);
    store32(item + kItemStream, 0);
    store32(item + kItemPool, 0);
    store32(item + kItemReader, 0);
    if (const u32 name = load32(item + kItemName)) gallocator_free(allocator_of(inst), name, 0, sp);
    store32(item + kItemName, 0);
    ref<u8>(e + kBeState) = 0;
    // Never more free entries than entries: a second release of a free entry changes nothing.
    auto& free_entries = ref<u8>(bank + kBankFreeEntries);
    if (free_entries < n) free_entries++;
    const u32 voice = load32(inst + kInstGraph);
    // The voice is started only from state 0. Setting the state to 1 here keeps a further release
    // from pushing it onto the finishing list again while it stays in that state.
    if (ref<u8>(item + kItemStartsVoice) == 1 && voice && ref<u8>(voice + kGraphState) == 0) {
        store32(voice + kGraphEnd, load32(voice + kGraphTail));
        ref<u8>(voice + kGraphState) = 1;
        graph_list_push(load32(voice + kGraphEngine), kEngFinishing, voice);
    }
    return ret(0);
}

// Release all (instance).
GUEST_FN(f_002d09cc) {
    const u32 inst = r0, bank = bank_of(inst);
    // While this flag is up, releasing an entry drops its requests without passing each one to the
    // reader. It has to be lowered again after the loop, or later single releases would skip that
    // call too.
    ref<u8>(inst + kBsReleasingAll) = 1;
    if (bank)
        for (u32 i = 0; i < entry_count(inst); i++)
            if (ref<u8>(bs_entry(inst, i) + kBeState) != 0) f_002d07f4(inst, i, 0, 0, sp);
    ref<u8>(inst + kBsReleasingAll) = 0;
    ref<u8>(inst + kBsByte176) = 0;
    if (bank)
        for (u32 at = 53; at <= 56; at++) ref<u8>(bank + at) = 0;
    ref<u8>(inst + kBsByte178) = 16;
    for (u32 at : {179u, 180u, 181u}) ref<u8>(inst + at) = 0;
    store32(inst + kBsWord96, 0);
    store32(inst + kBsWord100, 0);
    return ret(0);
}

// Stop command {handler, instance}: release all; the record's size.
GUEST_FN(f_002d0a84) {
    f_002d09cc(load32(r0 + 4), 0, 0, 0, sp);
    // The same 8 bytes that the control operation reserves for this command.
    return ret(8);
}

// Destroy (instance): every entry, the callback, the bank record.
GUEST_FN(f_002d4d80) {
    const u32 inst = r0;
    // This has to come before the bank record is freed, because releasing an entry works on the
    // items and request words inside that record. Without a bank it only resets fields of the
    // instance.
    f_002d09cc(inst, 0, 0, 0, sp);
    const u32 bank = bank_of(inst);
    if (bank == 0) return ret(0);
    if (ref<u8>(bank + kBankRegistered) == 1) {
        ref<u8>(inst + kInstRegistrationCount) = 0;
        store32(inst + kInstRegistrations, 0);
        // The registration lies inside the bank record, so it must leave the engine's callback
        // lists before the record is freed; otherwise the lists would refer to freed memory.
        f_002d4674(engine_of(inst) + kEngCallbackLists, bank + kBankRegistration, 0, 0, sp);
        ref<u8>(bank + kBankRegistered) = 0;
    }
    gallocator_free(allocator_of(inst), bank, 0, sp);
    // With the pointer cleared, a second destroy returns at the check above.
    store32(inst + kBsBank, 0);
    return ret(0);
}
