// The online request record: the process-wide status of the store's list and item requests and
// the store entries a list request delivers. No online request service exists in this system: a
// request that is started fails at once with REQUEST_ERROR_NO_SERVICE, so that no page waits
// behind its busy notice; the pages then show the error text and clear the failure.
#include "game/net/request_record.h"

#include <atomic>

#include "game/net/request_text_keys.h"
#include "protos.h"

namespace {

RequestRecord g_record;  // zero: idle, no entries

RequestRecord& record_at(u32 a) { return ref<RequestRecord>(a); }

class RecordLock {
public:
    explicit RecordLock(u32 record) : word_(record_at(record).lock) {
        while (word_.exchange(1, std::memory_order_acquire)) {
        }
    }
    ~RecordLock() { word_.store(0, std::memory_order_release); }

private:
    std::atomic_ref<u32> word_;
};

// A started request: with no service to take it, it fails before anyone sees it busy.
void start_request(u32 record) {
    auto& r = record_at(record);
    r.errorCode = REQUEST_ERROR_NO_SERVICE;
    r.state = REQUEST_FAILED;
}

void copy_string(u32 dst, const WString& src, u32 sp) {
    auto& d = ref<WString>(dst);
    d.alloc[0] = src.alloc[0];
    d.alloc[1] = src.alloc[1];
    f_0003dbb0(dst, src.begin, src.end, 0, sp);
}

void copy_entry(u32 dst, const StoreEntry& src, u32 sp) {
    auto& d = ref<StoreEntry>(dst);
    copy_string(dst + offsetof(StoreEntry, name), src.name, sp);
    d.itemId = src.itemId;
    copy_string(dst + offsetof(StoreEntry, text24), src.text24, sp);
    for (int i = 0; i < 3; i++) d.words44[i] = src.words44[i];
    copy_string(dst + offsetof(StoreEntry, text56), src.text56, sp);
    d.word76 = src.word76;
    copy_string(dst + offsetof(StoreEntry, text80), src.text80, sp);
    copy_string(dst + offsetof(StoreEntry, text100), src.text100, sp);
    for (int i = 0; i < 2; i++) d.words120[i] = src.words120[i];
}

void destroy_entry(u32 e, u32 sp) {
    for (u32 off : {offsetof(StoreEntry, name), offsetof(StoreEntry, text24), offsetof(StoreEntry, text56),
                    offsetof(StoreEntry, text80), offsetof(StoreEntry, text100)})
        f_00048dc4(e + off, 0, 0, 0, sp);
}

}  // namespace

void store_entries_clear(u32 vector, u32 sp) {
    auto& v = ref<StoreEntryVector>(vector);
    for (u32 e = v.begin; e < v.end; e += sizeof(StoreEntry)) destroy_entry(e, sp);
    v.end = v.begin;
}

void store_entries_assign(u32 dst, u32 src, u32 sp) {
    if (dst == src) return;
    store_entries_clear(dst, sp);
    auto& d = ref<StoreEntryVector>(dst);
    const auto& s = ref<StoreEntryVector>(src);
    const u32 bytes = s.end - s.begin;
    if (bytes > d.cap - d.begin) {
        if (d.begin) f_0027e660(d.begin, 0, 0, 0, sp);
        d.begin = d.end = d.cap = 0;
        const u32 storage = lo32(f_0027e8e8(bytes, 0, 0, 0, sp));
        if (!storage) return;  // no memory: the copy stays empty
        d.begin = d.end = storage;
        d.cap = storage + bytes;
    }
    for (u32 e = s.begin; e < s.end; e += sizeof(StoreEntry)) {
        copy_entry(d.end, ref<StoreEntry>(e), sp);
        d.end += sizeof(StoreEntry);
    }
}

// The process-wide request record ().
GUEST_FN(f_00048e00) { return ret(gaddr(&g_record)); }

// State tests (record): failed / completed / busy.
GUEST_FN(f_00048c7c) { return ret(record_at(r0).state == REQUEST_FAILED); }
GUEST_FN(f_00048c98) { return ret(record_at(r0).state == REQUEST_COMPLETED); }
GUEST_FN(f_00048cac) { return ret(record_at(r0).state > REQUEST_COMPLETED); }

// The error code and the delivered word (record).
GUEST_FN(f_00048c90) { return ret(u32(record_at(r0).errorCode)); }
GUEST_FN(f_00048cc0) { return ret(record_at(r0).delivered); }

// Clears a completion (record): state, error code and delivered word return to 0.
GUEST_FN(f_00048eec) {
    auto& r = record_at(r0);
    if (r.state == REQUEST_COMPLETED) {
        r.state = REQUEST_IDLE;
        r.errorCode = 0;
        r.delivered = 0;
    }
    return ret(0);
}

// Clears a failure (record): state and error code return to 0.
GUEST_FN(f_00048f58) {
    auto& r = record_at(r0);
    if (r.state == REQUEST_FAILED) {
        r.state = REQUEST_IDLE;
        r.errorCode = 0;
    }
    return ret(0);
}

// Copies the entries (record, out vector) under the record's lock.
GUEST_FN(f_000490ac) {
    RecordLock hold(r0);
    store_entries_assign(r1, r0 + offsetof(RequestRecord, entries), sp);
    return ret(r1);
}

// The error text of a code (out WString, code) from the text table.
GUEST_FN(f_000491c4) {
    const char* key = requesttextkeys::kGenericKey;
    for (const auto& k : requesttextkeys::kCodeKeys)
        if (k.code == s32(r1)) key = k.key;
    const u32 table = lo32(f_0035a2ec(0, 0, 0, 0, sp));
    f_0035a250(r0, table, gaddr(key), 0, sp);
    return ret(r0);
}

// Starts an item request (record, item id).
GUEST_FN(f_00049bd8) {
    RecordLock hold(r0);
    start_request(r0);
    return ret(0);
}

// Starts a list request (record).
GUEST_FN(f_0004a1cc) {
    RecordLock hold(r0);
    start_request(r0);
    return ret(0);
}
