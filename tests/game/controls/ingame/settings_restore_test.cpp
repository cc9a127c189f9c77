// Cancelling the settings screen over a damaged profile: whatever a member of the profile holds
// (a text where a number belongs, NaN, an infinity, a number out of the integer's range, a bool
// stored as another type, a missing member), the cancel event writes the values taken when the
// screen opened back, saves them, and the saved file reads back with them. An undamaged profile is
// not written at all.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "../../core/kernel_test_util.h"
#include "../../gamedata/profile_test_util.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/gamedata/profile_keys.h"

namespace pk = profilekeys;

namespace {

using pftest::sp;

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }
DocCursor root() { return ps::root_of(ref<ProfileStore>(store()).profileDocument.ptr.obj, sp()); }

// The values of the settings when the screen opened (the controller's snapshot).
constexpr float kMusic = 0.8f, kEffects = 0.5f, kLook = 1.25f, kBright = 0.7f;
constexpr u8 kSubtitles = 0, kVibration = 1, kLeftHanded = 0, kAutoAim = 1, kInvert = 1;
constexpr s32 kScheme = 2;

bool same_float(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Every setting read through its getter against the snapshot; the first difference, or "".
std::string differences(float bright) {
    const u32 p = store();
    auto f = [&](fn_t get) { return asf(lo32(get(p, 0, 0, 0, sp()))); };
    auto w = [&](fn_t get) { return lo32(get(p, 0, 0, 0, sp())); };
    const struct {
        const char* name;
        bool ok;
    } checks[] = {
        {"music", same_float(f(f_001b76b8), kMusic)},      {"effects", same_float(f(f_001b6f64), kEffects)},
        {"subtitles", u8(w(f_001b7ed8)) == kSubtitles},    {"vibration", u8(w(f_001b81dc)) == kVibration},
        {"left-handed", u8(w(f_001b8f48)) == kLeftHanded}, {"look speed", same_float(f(f_001b747c), kLook)},
        {"auto aim", u8(w(f_001b8d0c)) == kAutoAim},       {"invert", u8(w(f_001b8ad0)) == kInvert},
        {"scheme", s32(w(f_001b7240)) == kScheme},         {"brightness", same_float(f(f_001b6d28), bright)},
    };
    for (const auto& c : checks)
        if (!c.ok) return c.name;
    return "";
}

// A fresh profile document holding the snapshot's values, all but the member `skip`.
void profile_with_snapshot(const char16_t* skip, float bright) {
    ref<ProfileStore>(store()).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
    DocCursor c = root();
    auto keep = [&](const char16_t* key) { return !skip || std::u16string(key) != skip; };
    if (keep(pk::kMusicVolume)) ps::write_float(c, pk::kMusicVolume, kMusic, sp());
    if (keep(pk::kEffectsVolume)) ps::write_float(c, pk::kEffectsVolume, kEffects, sp());
    if (keep(pk::kSubtitles)) ps::write_bool(c, pk::kSubtitles, kSubtitles, sp());
    if (keep(pk::kVibration)) ps::write_bool(c, pk::kVibration, kVibration, sp());
    if (keep(pk::kLeftHanded)) ps::write_bool(c, pk::kLeftHanded, kLeftHanded, sp());
    if (keep(pk::kLookSpeed)) ps::write_float(c, pk::kLookSpeed, kLook, sp());
    if (keep(pk::kAutoAim)) ps::write_bool(c, pk::kAutoAim, kAutoAim, sp());
    if (keep(pk::kInvertLook)) ps::write_bool(c, pk::kInvertLook, kInvert, sp());
    if (keep(pk::kControlScheme)) ps::write_int(c, pk::kControlScheme, kScheme, sp());
    if (keep(pk::kBrightness)) ps::write_float(c, pk::kBrightness, bright, sp());
}

void write_text(const char16_t* key, const std::u16string& t) {
    pftest::Text text(t);
    ps::write_text(root(), key, text.s, sp());
}

// Sends the settings screen's cancel event to a controller in the settings mode whose popup is
// shown; answers whether the event was taken and the popup ends towards the pause menu.
bool cancel_settings(InGameController* k) {
    ktest::FakeObject popup("popup");
    k->mode = ControllerMode::Settings;
    k->popupState = 2;
    k->popupReturnMode = -1;
    k->popupScreen.ptr = {popup.addr(), 0};
    NamedEventRecord e{};
    e.kind = EVENT_NAMED;
    pftest::Text name(hud::kPopupBackButton);
    e.name = name.s;
    const bool used = lo32(f_00074a00(gaddr(k), gaddr(&e), 0, 0, sp())) & 0xFF;
    k->popupScreen.ptr = {0, 0};
    return used && k->popupReturnMode == 2 && k->popupState == 3;
}

TEST(SettingsRestore, ADamagedProfileGetsTheSnapshotBackAndKeepsItOnDisk) {
    const float nan = std::nanf("");
    pftest::run_checked([&] {
        pftest::Folders folders;
        auto* k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        f_00081c54(gaddr(k->touchLook), 0, 0, 0, sp());
        k->settingsVolumeA = kMusic;
        k->settingsVolumeB = kEffects;
        k->settingsFlag1 = kSubtitles;
        k->settingsFlag2 = kVibration;
        k->settingsFlag3 = kLeftHanded;
        k->settingsValue3 = s32(fbits(kLook));
        k->settingsFlag4 = kAutoAim;
        k->settingsFlag5 = kInvert;
        k->settingsValue2 = kScheme;

        const struct Row {
            const char* damage;
            const char16_t* missing;  // a member the damaged profile lacks
            std::function<void()> damage_profile;
            float bright;  // the snapshot's brightness
            bool written;  // whether the profile is saved
        } rows[] = {
            {"nothing damaged", nullptr, [] {}, kBright, false},
            {"music volume is a text", nullptr, [] { write_text(pk::kMusicVolume, u"loud"); }, kBright, true},
            {"effects volume is NaN", nullptr,
             [&] { ps::write_float(root(), pk::kEffectsVolume, nan, sp()); }, kBright, true},
            {"effects volume is far out of range", nullptr,
             [] { ps::write_float(root(), pk::kEffectsVolume, 3.0e38f, sp()); }, kBright, true},
            {"subtitles flag is the integer 7", nullptr,
             [] { ps::write_int(root(), pk::kSubtitles, 7, sp()); }, kBright, true},
            {"vibration flag is a text", nullptr, [] { write_text(pk::kVibration, u"yes"); }, kBright, true},
            {"left-handed flag is a float", nullptr,
             [] { ps::write_float(root(), pk::kLeftHanded, 2.5f, sp()); }, kBright, true},
            {"look speed is minus infinity", nullptr,
             [] { ps::write_float(root(), pk::kLookSpeed, -INFINITY, sp()); }, kBright, true},
            {"auto aim is missing", pk::kAutoAim, [] {}, kBright, true},
            {"invert flag is a text", nullptr, [] { write_text(pk::kInvertLook, u""); }, kBright, true},
            {"control scheme is a huge float", nullptr,
             [] { ps::write_float(root(), pk::kControlScheme, 1e10f, sp()); }, kBright, true},
            {"control scheme is negative", nullptr,
             [] { ps::write_int(root(), pk::kControlScheme, -0x7FFFFFFF - 1, sp()); }, kBright, true},
            {"brightness is a text", nullptr, [] { write_text(pk::kBrightness, u"dim"); }, kBright, true},
            // NaN never equals itself: a NaN snapshot over a NaN profile is written again.
            {"brightness NaN in both", nullptr, [] {}, nan, true},
            {"every member a text", nullptr,
             [] {
                 for (const char16_t* key :
                      {pk::kMusicVolume, pk::kEffectsVolume, pk::kSubtitles, pk::kVibration, pk::kLeftHanded,
                       pk::kLookSpeed, pk::kAutoAim, pk::kInvertLook, pk::kControlScheme, pk::kBrightness})
                     write_text(key, u"?");
             },
             kBright, true},
        };
        const std::string file = folders.saved("profile.sav");
        for (const Row& r : rows) {
            k->settingsValue1 = s32(fbits(r.bright));
            profile_with_snapshot(r.missing, r.bright);
            r.damage_profile();
            std::remove(file.c_str());
            EXPECT_TRUE(cancel_settings(k)) << r.damage << ": the popup ends towards the pause menu";
            EXPECT_EQ(differences(r.bright), "") << r.damage << ": differs after the restore";
            EXPECT_EQ(pftest::host_exists(file), r.written) << r.damage;
            if (!r.written) continue;
            // The saved file holds the snapshot: a fresh store document loaded from it reads the
            // same values.
            ref<ProfileStore>(store()).profileDocument.ptr =
                ps::own_document(ps::new_empty_document(sp()), sp());
            f_001be5f0(store(), 0, 0, 0, sp());
            EXPECT_EQ(differences(r.bright), "") << r.damage << ": differs once loaded from the file";
        }
        vcall(gaddr(k->touchLook), HANDLER_DESTROY, 0, 0, 0, sp());
        std::free(k);
    });
}

}  // namespace
