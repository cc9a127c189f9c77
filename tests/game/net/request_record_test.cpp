// The online request record and the store list model: state tests and their clearing, requests
// that fail at once without an online service, the error texts by code, copies of the entries,
// and the list model's count, entry text and result text.
#include "game/net/request_record.h"

#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/net/request_text_keys.h"

namespace {

// The value goes in as the last argument of the calls below, so a new call in these tests ends
// with sp() too.
u32 sp() { return ktest::gsp(); }

// Copies the text out by its stored length, without searching for a terminator. The result stays
// valid after the WString is gone.
std::u16string text_of(const WString& s) {
    return std::u16string(ptr<const char16_t>(s.begin), wstring_length(s));
}
// The allocator member is handled first, then the text is passed as a begin and an end address. An
// empty text is therefore two equal addresses.
void make_string(WString& s, const std::u16string& text) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&s), gaddr(text.data()), gaddr(text.data() + text.size()), 0, sp());
}

// A vector of entries {name, id} owned by the test.
struct Entries {
    StoreEntryVector v{};
    // Allocates room for exactly the given items, so cap equals the final end: two items take 2 *
    // sizeof(StoreEntry) bytes. The end moves on only after an entry is complete, which keeps
    // begin..end to finished entries.
    Entries(std::vector<std::pair<std::u16string, s32>> items) {
        v.begin = v.end = lo32(f_0027e8e8(items.size() * sizeof(StoreEntry), 0, 0, 0, sp()));
        v.cap = v.begin + items.size() * sizeof(StoreEntry);
        for (auto& [name, id] : items) {
            auto& e = ref<StoreEntry>(v.end);
            e = StoreEntry{};
            // Zeroing alone does not put a string through make_string, so all five get an empty
            // text, although the tests only look at the name.
            for (WString* s : {&e.name, &e.text24, &e.text56, &e.text80, &e.text100}) make_string(*s, u"");
            make_string(e.name, name);
            e.itemId = id;
            v.end += sizeof(StoreEntry);
        }
    }
    ~Entries() { release(v); }
    // Clears the entries before freeing the storage they live in, then zeroes the vector so that a
    // second release finds no storage to free. It is static because TearDown uses it on the
    // record's own vector.
    static void release(StoreEntryVector& v) {
        store_entries_clear(gaddr(&v), sp());
        if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp());
        v = {};
    }
    u32 addr() { return gaddr(&v); }
};

// Only the name and the id are taken, so comparing two results says nothing about the other four
// strings. An empty vector, with begin equal to end, gives an empty list.
std::vector<std::pair<std::u16string, s32>> contents(const StoreEntryVector& v) {
    std::vector<std::pair<std::u16string, s32>> out;
    for (u32 e = v.begin; e < v.end; e += sizeof(StoreEntry))
        out.push_back({text_of(ref<StoreEntry>(e).name), ref<StoreEntry>(e).itemId});
    return out;
}

class RequestRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());  // the process's default allocator
        // The record is shared by the whole process, so what one test leaves in it would reach the
        // next. The four words are reset here and the entries are released in TearDown.
        rec_ = lo32(f_00048e00(0, 0, 0, 0, sp()));
        auto& r = record();
        r.state = REQUEST_IDLE;
        r.errorCode = 0;
        r.delivered = 0;
        r.listChanged = 0;
    }
    void TearDown() override { Entries::release(record().entries); }
    RequestRecord& record() { return ref<RequestRecord>(rec_); }
    u32 rec_ = 0;
};

TEST_F(RequestRecordTest, OneRecordServesTheProcessAndItsStateTestsFollowTheStateWord) {
    EXPECT_EQ(lo32(f_00048e00(0, 0, 0, 0, sp())), rec_);
    // The row for -1 pins down that busy is a signed test: read as unsigned, -1 would be a huge
    // state and count as busy like 3 and 9.
    const struct {
        s32 state;
        bool failed, completed, busy;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false},
                 {3, false, false, true},  {9, false, false, true}, {-1, false, false, false}};
    for (const auto& c : cases) {
        record().state = c.state;
        EXPECT_EQ(lo32(f_00048c7c(rec_, 0, 0, 0, sp())) != 0, c.failed) << c.state;
        EXPECT_EQ(lo32(f_00048c98(rec_, 0, 0, 0, sp())) != 0, c.completed) << c.state;
        EXPECT_EQ(lo32(f_00048cac(rec_, 0, 0, 0, sp())) != 0, c.busy) << c.state;
    }
}

TEST_F(RequestRecordTest, ListAndItemRequestsFailAtOnceWithoutAnOnlineService) {
    // Both passes use the same record, so the second relies on the first having been cleared back
    // to idle.
    for (bool item : {false, true}) {
        if (item)
            f_00049bd8(rec_, 42, 0, 0, sp());
        else
            f_0004a1cc(rec_, 0, 0, 0, sp());
        EXPECT_EQ(lo32(f_00048cac(rec_, 0, 0, 0, sp())), 0u);  // never left busy
        EXPECT_NE(lo32(f_00048c7c(rec_, 0, 0, 0, sp())), 0u);
        EXPECT_EQ(s32(lo32(f_00048c90(rec_, 0, 0, 0, sp()))), REQUEST_ERROR_NO_SERVICE);
        EXPECT_EQ(record().lock, 0u);
        EXPECT_EQ(record().entries.begin, record().entries.end);  // nothing added for the item

        f_00048eec(rec_, 0, 0, 0, sp());  // a completion clear leaves a failure alone
        EXPECT_EQ(record().state, REQUEST_FAILED);
        f_00048f58(rec_, 0, 0, 0, sp());
        EXPECT_EQ(record().state, REQUEST_IDLE);
        EXPECT_EQ(record().errorCode, 0);
    }
}

TEST_F(RequestRecordTest, ACompletionIsClearedWithItsCodeAndDeliveryButNotByTheFailureClear) {
    // The state is set by hand, since no request can complete here. The code and the delivery mark
    // are nonzero so that their clearing shows.
    record().state = REQUEST_COMPLETED;
    record().errorCode = 5;
    record().delivered = 1;
    EXPECT_EQ(lo32(f_00048cc0(rec_, 0, 0, 0, sp())), 1u);
    // The failure clear has to be tried first: once the completion clear has made the record idle,
    // there would be nothing left for it to spare.
    f_00048f58(rec_, 0, 0, 0, sp());
    EXPECT_EQ(record().state, REQUEST_COMPLETED);
    f_00048eec(rec_, 0, 0, 0, sp());
    EXPECT_EQ(record().state, REQUEST_IDLE);
    EXPECT_EQ(record().errorCode, 0);
    EXPECT_EQ(record().delivered, 0u);
}

TEST_F(RequestRecordTest, EachSpecialCodeHasItsOwnTextKeyAndEveryOtherCodeTheGenericOne) {
    // No text document is installed: the table answers the key between its missing-text markers.
    const struct {
        s32 code;
        std::u16string text;
    } cases[] = {{-10006, u"##online_error_10006##"},
                 {-30003, u"##online_error_30003##"},
                 {-30006, u"##online_error_30006##"},
                 {-30008, u"##online_error_30008##"},
                 {REQUEST_ERROR_NO_SERVICE, u"##online_error##"},
                 {-30004, u"##online_error##"}};
    for (const auto& c : cases) {
        WString out{};
        // The result string is passed by address as the first argument, and the call must answer
        // that same address.
        EXPECT_EQ(lo32(f_000491c4(gaddr(&out), u32(c.code), 0, 0, sp())), gaddr(&out));
        EXPECT_EQ(text_of(out), c.text) << c.code;
        f_00048dc4(gaddr(&out), 0, 0, 0, sp());
    }
}

TEST_F(RequestRecordTest, TheEntriesAreCopiedOutReplacingWhatTheOutVectorHeld) {
    Entries held({{u"Lantern", 7}, {u"Rope", 9}});
    record().entries = held.v;
    // The assignment copied only addresses. Without this reset both the destructor of held and
    // TearDown would free the same storage.
    held.v = {};  // the record owns them now
    // Three old entries against two new ones show that the copy also shrinks the vector and leaves
    // no "Oldest" behind.
    Entries out({{u"Old", 1}, {u"Older", 2}, {u"Oldest", 3}});
    f_000490ac(rec_, out.addr(), 0, 0, sp());
    EXPECT_EQ(contents(out.v), contents(record().entries));
    EXPECT_EQ(contents(out.v).size(), 2u);
    // Equal contents would also result from sharing the text storage; different addresses show
    // that the text itself was copied.
    EXPECT_NE(ref<StoreEntry>(out.v.begin).name.begin, ref<StoreEntry>(record().entries.begin).name.begin);
    EXPECT_EQ(record().lock, 0u);
}

// ---- the list model ----

TEST_F(RequestRecordTest, TheListModelCountsNamesAndEmptiesItsEntries) {
    StoreRequestSource source;
    // The filler makes sure that a count of 0 comes from the constructor and not from memory that
    // happened to be zero.
    std::memset(&source, 0xCD, sizeof source);
    f_00047508(gaddr(&source), 0, 0, 0, sp());
    const u32 s = gaddr(&source);
    auto count = [&] { return lo32(vcall(s, STORE_SOURCE_SLOT_COUNT, 0, 0, 0, sp())); };
    EXPECT_EQ(count(), 0u);

    Entries list({{u"Lantern", 7}, {u"Rope", 9}});
    f_00048344(s, list.addr(), 0, 0, sp());
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(contents(source.entries), contents(list.v));

    const u32 table = source.vtable;
    // With two entries, 2 and -1 are the nearest indexes outside either end. The entry text then
    // answers 0, the result text an empty string.
    const struct {
        s32 index;
        std::u16string name;  // empty: no such entry
    } cases[] = {{0, u"Lantern"}, {1, u"Rope"}, {2, u""}, {-1, u""}};
    for (const auto& c : cases) {
        const u32 text = lo32(vcall(s, STORE_SOURCE_SLOT_ENTRY_TEXT, u32(c.index), 0, 0, sp()));
        if (c.name.empty())
            EXPECT_EQ(text, 0u) << c.index;
        else
            EXPECT_EQ(text_of(ref<WString>(text)), c.name);
        WString out{};
        // Here the address of the result string comes before the object, while vcall is given the
        // object first. The slot is therefore read from the table by hand, at 4 bytes a slot.
        call_ind(ref<u32>(table + 4 * STORE_SOURCE_SLOT_RESULT_TEXT), gaddr(&out), s, u32(c.index), 0, sp());
        EXPECT_EQ(text_of(out), c.name) << c.index;
        f_00048dc4(gaddr(&out), 0, 0, 0, sp());
    }

    f_00047628(s, 0, 0, 0, sp());
    EXPECT_EQ(count(), 0u);
    vcall(s, 0, 0, 0, 0, sp());  // the destructor frees the storage
    EXPECT_EQ(source.entries.begin, 0u);
}

}  // namespace
