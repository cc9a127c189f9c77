// The profile's settings: each getter's result for a missing member and for a member that does
// not convert, the setters that write the member and both files on every call, the current slot
// and its entry, the per-slot and named flags, the default settings, and the names of the named
// flags by id.
#include <cmath>

#include "../docs/doc_test_util.h"
#include "game/gamedata/profile_keys.h"
#include "profile_test_util.h"

using namespace pftest;
namespace pk = profilekeys;

namespace {

using doctest::Access;

// The store is built on the first call and the same address comes back on later ones, so the tests
// can ask for it anew on each line. The returned 64-bit value carries the guest address in its low
// 32 bits.
u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }
ProfileStore& S() { return ref<ProfileStore>(store()); }
// Take a new cursor after a setter has run: a setter replaces the profile document with the saved
// clone, so a cursor taken earlier still points into the old one.
DocCursor root() { return ps::root_of(S().profileDocument.ptr.obj, sp()); }

// The store with an empty profile document of its own (no load, no files).
void empty_profile() {
    // A newly built store holds no profile document until a load, and the getters need one to
    // search. Each test body calls this once, before its first getter or setter.
    SharedPtr doc = ps::own_document(ps::new_empty_document(sp()), sp());
    S().profileDocument.ptr = doc;
}

// The float getters return the bits of the float in the low word, so the value is reinterpreted,
// not converted.
float as_float(u64 v) { return asf(lo32(v)); }

// Bodies that touch the store run through run_checked in a child process, because the store and
// the mounted folders are process-wide. Each body therefore starts from a store that no other test
// has changed.
class ProfileSettings : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// A missing member and an unusable one are different cases. The effects volume, for example, reads
// 1.0 while its member is absent, but 0.0 once the member holds the text "words"; the getter's own
// default is not used as a fallback for a failed conversion.
TEST_F(ProfileSettings, GettersGiveTheirOwnResultForAMissingMemberAndZeroForOneThatDoesNotConvert) {
    run_checked([] {
        empty_profile();
        // Float results are listed as bits so that one integer comparison serves both kinds of
        // getter. The zero expected after the text is written works for both too, as 0.0f has all
        // bits clear.
        const struct {
            fn_t getter;
            const char16_t* key;
            bool is_float;
            u32 absent;  // bits of the float, or the integer
        } rows[] = {
            {f_001b6d28, pk::kBrightness, true, fbits(0.0f)},
            {f_001b6f64, pk::kEffectsVolume, true, fbits(1.0f)},
            {f_001b7240, pk::kControlScheme, false, 0},
            {f_001b747c, pk::kLookSpeed, true, fbits(1.0f)},
            {f_001b76b8, pk::kMusicVolume, true, fbits(1.0f)},
            {f_001b81dc, pk::kVibration, false, 1},
            {f_001b841c, pk::kCreditsSeen, false, 0},
            {f_001b8658, pk::kStoryDone, false, 0},
            {f_001b8894, pk::kHintShown, false, 0},
            {f_001b8ad0, pk::kInvertLook, false, 0},
            {f_001b8d0c, pk::kAutoAim, false, 0},
            {f_001b8f48, pk::kLeftHanded, false, 0},
            {f_001b9184, pk::kNoticeSeen, false, 0},
            {f_001b93c0, pk::kFrontEndFirst, false, 0},
            {f_001b7ed8, pk::kSubtitles, false, 1},
        };
        Access a;
        for (const auto& r : rows) {
            // The rows share one document, so this read sees a missing member only while no
            // earlier row has written the same key. The failure label is the first four units of
            // the key, narrowed to char.
            EXPECT_EQ(lo32(r.getter(store(), 0, 0, 0, sp())), r.absent) << std::string(r.key, r.key + 4);
            DocCursor c = root();
            Text text(u"words");
            ps::write_text(c, r.key, text.s, sp());  // a key text converts to no number
            EXPECT_EQ(lo32(r.getter(store(), 0, 0, 0, sp())), 0u) << std::string(r.key, r.key + 4);
        }
        EXPECT_EQ(s32(lo32(f_001b78f4(store(), 0, 0, 0, sp()))), -1) << "no current slot";
    });
}

// The getters convert between number types: an integer 3 reads as 3.0 through a float getter, and
// a flag stored as 7 reads as exactly 1.
TEST_F(ProfileSettings, StoredValuesReadBackThroughTheirMembersTypes) {
    run_checked([] {
        empty_profile();
        DocCursor c = root();
        // The effects volume reads 1.0 when missing, so a stored 0.0 shows that the getter looks
        // for the member itself and does not treat a zero value as absent.
        ps::write_float(c, pk::kEffectsVolume, 0.0f, sp());
        EXPECT_EQ(as_float(f_001b6f64(store(), 0, 0, 0, sp())), 0.0f) << "0.0 is not taken as missing";
        ps::write_int(c, pk::kLookSpeed, 3, sp());
        EXPECT_EQ(as_float(f_001b747c(store(), 0, 0, 0, sp())), 3.0f);
        ps::write_int(c, pk::kVibration, 7, sp());
        EXPECT_EQ(lo32(f_001b81dc(store(), 0, 0, 0, sp())), 1u);
        // 1e10 is above the largest s32, 2147483647, so the integer getter has to clamp it.
        ps::write_float(c, pk::kControlScheme, 1e10f, sp());
        EXPECT_EQ(s32(lo32(f_001b7240(store(), 0, 0, 0, sp()))), 0x7FFFFFFF) << "saturates";
        // The language decides the subtitles when the member is missing.
        Text ja(pk::kNoSubtitlesLanguage);
        // The subtitles member is still missing here. With no language stored the same getter
        // gives 1, so the 0 comes from the language alone.
        ps::write_text(c, pk::kLanguage, ja.s, sp());
        EXPECT_EQ(lo32(f_001b7ed8(store(), 0, 0, 0, sp())), 0u);
    });
}

// With three slots the valid numbers are 0 to 2. Any other stored number reads as -1, the same as
// no choice, while the entry getter falls back to the first slot instead of returning null.
TEST_F(ProfileSettings, TheCurrentSlotIsOneOfTheStoresSlotsOrNone) {
    run_checked([] {
        empty_profile();
        const u32 begin = S().slots.begin;
        EXPECT_EQ(lo32(f_001b7b30(store(), 0, 0, 0, sp())), begin) << "none chosen: the first";
        for (auto [stored, read] :
             {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, -1}, std::pair{-4, -1}, std::pair{0, 0}}) {
            f_001b63e4(store(), u32(stored), 0, 0, sp());
            EXPECT_EQ(s32(lo32(f_001b78f4(store(), 0, 0, 0, sp()))), read) << stored;
            // An entry takes 12 bytes: stored 2 gives begin + 24, while stored 3 reads as -1 and
            // gives begin + 0. The entry alone cannot tell slot 0 from no slot; only the number
            // getter can.
            EXPECT_EQ(lo32(f_001b7b30(store(), 0, 0, 0, sp())), begin + 12 * u32(read < 0 ? 0 : read))
                << stored;
        }
    });
}

TEST_F(ProfileSettings, EverySetterWritesItsMemberAndBothFiles) {
    run_checked([] {
        // The folders must be mounted before the first setter runs, since each setter stores its
        // files there.
        Folders f;
        empty_profile();
        const struct {
            const char* label;
            std::function<void()> set;
            std::function<bool()> check;
        } rows[] = {
            {"scheme", [] { f_001bc650(store(), 2, 0, 0, sp()); },
             [] { return s32(lo32(f_001b7240(store(), 0, 0, 0, sp()))) == 2; }},
            {"look", [] { f_001bc060(store(), fbits(0.5f), 0, 0, sp()); },
             [] { return as_float(f_001b747c(store(), 0, 0, 0, sp())) == 0.5f; }},
            {"invert", [] { f_001bc2c0(store(), 1, 0, 0, sp()); },
             [] { return lo32(f_001b8ad0(store(), 0, 0, 0, sp())) == 1; }},
            {"aim", [] { f_001bc3f0(store(), 1, 0, 0, sp()); },
             [] { return lo32(f_001b8d0c(store(), 0, 0, 0, sp())) == 1; }},
            {"hand", [] { f_001bc520(store(), 1, 0, 0, sp()); },
             [] { return lo32(f_001b8f48(store(), 0, 0, 0, sp())) == 1; }},
            {"subtitles", [] { f_001bc784(store(), 0, 0, 0, sp()); },
             [] { return lo32(f_001b7ed8(store(), 0, 0, 0, sp())) == 0; }},
            {"vibration", [] { f_001bc8b4(store(), 0, 0, 0, sp()); },
             [] { return lo32(f_001b81dc(store(), 0, 0, 0, sp())) == 0; }},
            {"brightness", [] { f_001bc9e4(store(), fbits(0.75f), 0, 0, sp()); },
             [] { return as_float(f_001b6d28(store(), 0, 0, 0, sp())) == 0.75f; }},
            {"effects", [] { f_001bcb14(store(), fbits(0.3f), 0, 0, sp()); },
             [] { return as_float(f_001b6f64(store(), 0, 0, 0, sp())) == 0.3f; }},
            {"music", [] { f_001bcc5c(store(), fbits(0.6f), 0, 0, sp()); },
             [] { return as_float(f_001b76b8(store(), 0, 0, 0, sp())) == 0.6f; }},
            {"hint", [] { f_001bc190(store(), 1, 0, 0, sp()); },
             [] { return lo32(f_001b8894(store(), 0, 0, 0, sp())) == 1; }},
            {"credits", [] { f_001bcdc0(store(), 0, 0, 0, sp()); },
             [] { return lo32(f_001b841c(store(), 0, 0, 0, sp())) == 1; }},
            {"front end", [] { f_001bcef4(store(), 0, 0, 0, sp()); },
             [] { return lo32(f_001b93c0(store(), 0, 0, 0, sp())) == 0; }},
            {"notice", [] { f_001bd398(store(), 0, 0, 0, sp()); },
             [] { return lo32(f_001b9184(store(), 0, 0, 0, sp())) == 1; }},
            {"slot 1", [] { f_001bd4cc(store(), 1, 1, 0, sp()); },
             [] {
                 // Slot 0 is read as well, to show that the flag belongs to one slot number and is
                 // not shared.
                 return lo32(f_001b95fc(store(), 1, 0, 0, sp())) == 1 &&
                        lo32(f_001b95fc(store(), 0, 0, 0, sp())) == 0;
             }},
            {"language", [] { f_001bbc90(store(), 3, 0, 0, sp()); },
             [] {
                 OutText k;
                 f_001b6504(k.addr(), store(), 0, 0, sp());
                 return k.str() == pk::kLanguages[3].key;
             }},
        };
        for (const auto& r : rows) {
            // Both files are removed before each row, so finding them afterwards proves that this
            // row's setter wrote them and not an earlier one.
            std::remove(f.saved("profile.sav").c_str());
            std::remove(f.saved("progress.sav").c_str());
            const u32 before = S().profileDocument.ptr.obj;
            r.set();
            // The check reads through the store again, so it sees the document that the setter
            // left in place, not the one held before the call.
            EXPECT_TRUE(r.check()) << r.label;
            EXPECT_TRUE(host_exists(f.saved("profile.sav"))) << r.label;
            EXPECT_TRUE(host_exists(f.saved("progress.sav"))) << r.label;
            EXPECT_NE(S().profileDocument.ptr.obj, before)
                << r.label << ": the saved clone replaces the document";
        }
        // The same value again still writes.
        std::remove(f.saved("profile.sav").c_str());
        // The scheme has been 2 since the first row, so this call changes no value. The file must
        // come back all the same: a setter does not skip the save when the value is equal.
        f_001bc650(store(), 2, 0, 0, sp());
        EXPECT_TRUE(host_exists(f.saved("profile.sav")));
    });
}

TEST_F(ProfileSettings, ASetterKeepsTheStoredTypeOfItsMember) {
    run_checked([] {
        Folders f;
        empty_profile();
        Access a;
        DocCursor c = root();
        // The member is first made as a float, although the scheme's setter takes an integer.
        // After setting 3 it must still have the float's type and read back as 3.0.
        ps::write_float(c, pk::kControlScheme, 1.5f, sp());
        f_001bc650(store(), 3, 0, 0, sp());
        DocCursor after = root();
        EXPECT_EQ(a.type(after, pk::kControlScheme).type, 10u);
        EXPECT_EQ(ps::read_float(after, pk::kControlScheme, 0.0f, sp()), 3.0f);
    });
}

// Two kinds of unset flag are covered: the first read finds no named-flags member at all, and the
// last asks for a different name after one flag has been set. Both give 0.
TEST_F(ProfileSettings, NamedFlagsAreMadeOnTheirFirstSetAndReadFalseBefore) {
    run_checked([] {
        Folders f;
        empty_profile();
        Text door(u"door_lab");
        EXPECT_EQ(lo32(f_001b9924(store(), door.addr(), 0, 0, sp())), 0u);
        EXPECT_FALSE(ps::has_member(root(), pk::kNamedFlags, sp())) << "reading makes nothing";
        f_001bbca0(store(), door.addr(), 1, 0, sp());
        EXPECT_EQ(lo32(f_001b9924(store(), door.addr(), 0, 0, sp())), 1u);
        Text other(u"door_yard");
        EXPECT_EQ(lo32(f_001b9924(store(), other.addr(), 0, 0, sp())), 0u);
    });
}

TEST_F(ProfileSettings, CompoundSettersSaveOncePerSetterTheyRun) {
    run_checked([] {
        Folders f;
        empty_profile();
        // Vibration is turned on first so that the 0 read below can only come from f_001bd028.
        f_001bc8b4(store(), 1, 0, 0, sp());
        f_001bd028(store(), 0, 0, 0, sp());
        EXPECT_EQ(lo32(f_001b81dc(store(), 0, 0, 0, sp())), 0u) << "vibration cleared first";
        EXPECT_EQ(lo32(f_001b8658(store(), 0, 0, 0, sp())), 1u);
        f_001bd164(store(), 0, 0, 0, sp());
        // Each fallback passed here is the opposite of the expected value, so a member that was
        // never written fails the check instead of passing by default.
        EXPECT_TRUE(ps::read_bool(root(), pk::kTutorialDone, false, sp()));
        EXPECT_FALSE(ps::read_bool(root(), pk::kHelpOn, true, sp()));
        // No slot chosen: no slot is marked in use.
        f_001bd5cc(store(), 0, 0, 0, sp());
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(lo32(f_001b95fc(store(), i, 0, 0, sp())), 0u);
        // With no slot chosen the current number is -1. This is the key that would appear if that
        // number were put into the flag's name unchecked.
        Text minus(u"slot-1_in_use");
        EXPECT_FALSE(ps::has_member(root(), minus.addr(), sp()));
        // Once slot 2 is chosen, the same call that did nothing above marks that slot in use.
        f_001b63e4(store(), 2, 0, 0, sp());
        f_001bd5cc(store(), 0, 0, 0, sp());
        EXPECT_EQ(lo32(f_001b95fc(store(), 2, 0, 0, sp())), 1u);
        // Freeing slot 2 erases it and clears its flag; a slot number past the slots does nothing.
        const u32 slot2 = ref<SlotEntry>(lo32(f_001b57c8(store(), 2, 0, 0, sp()))).ptr.obj;
        Text level(u"docks");
        f_001b4870(slot2, level.addr(), 0, 0, sp());
        f_001bd7d8(store(), 2, 0, 0, sp());
        EXPECT_EQ(lo32(f_001b95fc(store(), 2, 0, 0, sp())), 0u);
        EXPECT_EQ(s32(lo32(f_001b06cc(slot2, 0, 0, 0, sp()))), SAVE_EMPTY);
        EXPECT_EQ(read_host(f.saved("slot2.start.sav")), read_host(f.saved("slot2.progress.sav")));
        f_001bd7d8(store(), 9, 0, 0, sp());
        // The first number past the three slots frees nothing and marks nothing.
        f_001bd7d8(store(), 3, 0, 0, sp());
        Text past(u"slot3_in_use");
        EXPECT_FALSE(ps::has_member(root(), past.addr(), sp()));
        EXPECT_FALSE(host_exists(f.saved("slot3.start.sav")));
    });
}

TEST_F(ProfileSettings, TheDefaultsSetEveryDefaultSettingAndTheFormatNumberComesFirst) {
    run_checked([] {
        Folders f;
        empty_profile();
        f_001be4ac(store(), 0, 0, 0, sp());
        DocCursor c = root();
        EXPECT_EQ(ps::read_float(c, pk::kFormatNumber, 0.0f, sp()), pk::kFormatNumberValue);
        OutText language;
        f_001b6504(language.addr(), store(), 0, 0, sp());
        // The test does not fix which language the defaults pick; it only requires one from the
        // store's list, as the lookup gives -1 for a key that is not listed.
        EXPECT_NE(s32(lo32(f_001b5fc4(store(), language.addr(), 0, 0, sp()))), -1) << "a listed language";
        EXPECT_EQ(as_float(f_001b76b8(store(), 0, 0, 0, sp())), pk::kDefaultMusicVolume);
        EXPECT_EQ(as_float(f_001b6f64(store(), 0, 0, 0, sp())), pk::kDefaultEffectsVolume);
        EXPECT_EQ(as_float(f_001b6d28(store(), 0, 0, 0, sp())), pk::kDefaultBrightness);
        EXPECT_EQ(lo32(f_001b81dc(store(), 0, 0, 0, sp())), 1u);
        EXPECT_EQ(lo32(f_001b7ed8(store(), 0, 0, 0, sp())), 1u)
            << "the default language is not a no-subtitle one";
        EXPECT_EQ(lo32(f_001b7240(store(), 0, 0, 0, sp())), 0u);
        // Invert look reads 0 when missing too, so only the member's presence shows that the
        // defaults wrote it.
        EXPECT_TRUE(ps::has_member(c, pk::kInvertLook, sp()));
        EXPECT_TRUE(host_exists(f.saved("profile.sav")));
    });
}

// Each group spans four consecutive ids, and the rows test both of its ends and the ids just
// outside. For example, c - 4 and c - 7 give name 2, while c - 8 already gives name 1. Ids outside
// the groups, such as c + 1 and c - 12, get name 0.
TEST_F(ProfileSettings, NamedFlagNamesFollowTheIdGroups) {
    ensure_environment();
    const s32 c = pk::kFlagIdBase;
    const struct {
        s32 id;
        u32 name;
    } rows[] = {{827285, 6}, {827282, 6}, {827281, 5}, {827278, 5}, {827286, 0}, {827262, 0},
                {827261, 4}, {827258, 4}, {827257, 0}, {c, 3},      {c - 3, 3},  {c - 4, 2},
                {c - 7, 2},  {c - 8, 1},  {c - 11, 1}, {c - 12, 0}, {c + 1, 0}};
    for (const auto& r : rows) {
        // Addresses are compared, not texts: the function must return the table's own entry, not a
        // copy with equal content.
        EXPECT_EQ(lo32(f_001b57d8(u32(r.id), 0, 0, 0, sp())), gaddr(pk::kFlagNames[r.name])) << r.id;
        // Searching backwards from position 0 can match only at the start, so this is a plain
        // starts-with test. The expected answer is derived from the name table and needs no column
        // of its own.
        const bool prefixed = std::u16string(pk::kFlagNames[r.name]).rfind(pk::kFlagPrefix, 0) == 0;
        EXPECT_EQ(lo32(f_001b7b4c(u32(r.id), 0, 0, 0, sp())), prefixed ? 1u : 0u) << r.id;
    }
}

}  // namespace
