// The front-end menu's direct touches (the notices, the ticker strip and the featured banner)
// and the account form of page 24: its two fields, their keyboards and the sign-in request's
// pop-ups.
#include <cmath>

#include "game/core/types.h"
#include "game/net/online/account_types.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/screens/keyboard_layout.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

// The word the account keyboards are given (their shared key set).
u32 g_account_keyboard_word[1] = {0};

namespace {

using namespace FrontEnd;
using namespace MenuNames;

constexpr u32 TOUCH_X = 8, TOUCH_Y = 12;
// The strip runs across the whole width: the touch test checks only y, and a touch at exactly 29
// still counts.
constexpr s32 TICKER_STRIP_HEIGHT = 29;
constexpr u32 SERVICES_OPEN_LINK = 10;
constexpr u32 TICKER_REPORT = 30012, TICKER_REPORT_KIND = 16;
constexpr u32 BANNER_REPORT = 30011, BANNER_REPORT_KIND = 17;
// These two state words hold plain widget addresses. The page-24 update writes them and the
// keyboard set-up reads them back, so they must be refreshed before that set-up runs.
constexpr u32 EMAIL_FIELD = Word824, PASSWORD_FIELD = Word828;
constexpr s32 POPUP_BUSY = 3;
constexpr s32 ACCOUNT_SUCCEEDED = 2, ACCOUNT_LISTED = 3;
constexpr float kKeyboardFontSize = 16.0f;
constexpr u32 KEYBOARD_FONT_SLOT = 9, KEYBOARD_WORD_SLOT = 7, KEYBOARD_MODE_SLOT = 11, KEYBOARD_TEXT_SLOT = 5;
constexpr u32 EMAIL_MODE = 1, PASSWORD_MODE = 3;

// Texts of the game library for this unit.
constexpr char16_t kNoticeSound[] = u"menu_accept";
constexpr char16_t kIntroSound[] = u"menu_accept_intro";
constexpr char16_t kTickerTemplate[] = u"ticker/{0}";
constexpr char16_t kBannerTemplate[] = u"featured/{0}";
constexpr char16_t kSignedInKey[] = u"account_signed_in";
constexpr char kSignInListedKey[] = "MENU_MSG_SIGN_IN_LISTED";
constexpr char kSignInFailedKey[] = "MENU_MSG_SIGN_IN_FAILED";
// The keys of the keyboard's entry handles, four per field.
constexpr const char16_t* kEmailKeys[4] = {u"email_key_a", u"email_key_b", u"email_key_c", u"email_key_d"};
constexpr const char16_t* kPasswordKeys[4] = {u"password_key_a", u"password_key_b", u"password_key_c",
                                              u"password_key_d"};

template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}

u32 store(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }

void play(const char16_t* name, u32 sp) {
    WString n = screens::make_wstring(name, sp);
    f_001c9edc(gaddr(&n), 0, 0, 0, sp);
    screens::free_wstring(n, sp);
}

// A report of an item through the platform services: the template filled in with its number.
void report(const char16_t* tmpl, s32 id, u32 code, u32 kind, u32 sp) {
    WString t = screens::make_wstring(tmpl, sp), text{};
    f_000a2574(gaddr(&text), gaddr(&t), gaddr(&id), 0, sp);  // the number by its address
    const u32 services = lo32(f_000a0d5c(0, 0, 0, 0, sp));
    vcall(services, SERVICES_OPEN_LINK, code, kind, gaddr(&text), sp);
    screens::free_wstring(text, sp);
    screens::free_wstring(t, sp);
}

// The range is half open: with origin 40 and extent 240, 40 and 279 are inside and 280 is not, so
// two areas that share an edge never both claim a touch.
bool inside(float v, float origin, float extent) {
    const float d = v - origin;
    return d >= 0.0f && d < extent;  // false for NaN
}

// The plain address of a field widget (its reference released at once).
u32 field_widget(u32 s, const char16_t* name, u32 sp) {
    SharedPtr w = screens::find_screen_widget(s + Screen, name, sp);
    // The returned address keeps nothing alive. That is why the page-24 update looks both fields
    // up again each time instead of trusting addresses from an earlier frame; 0 means the widget
    // was not found.
    const u32 addr = w.obj;
    shared_release(w, sp);
    return addr;
}

void show_in(u32 widget, const WString& text, u32 sp) {
    if (widget) f_000d9964(widget, gaddr(&text), 0, 0, sp);
}

void drop_keyboards(u32 s, u32 sp) {
    // The page-24 update calls this on every frame that a pop-up is open, so with no first
    // keyboard it has to be a cheap no-op.
    if (!at<SharedPtr>(s, AccountWidgetA).obj) return;
    f_000adc54(s + AccountWidgetA, 0, 0, 0, sp);
    f_000adc54(s + AccountWidgetB, 0, 0, 0, sp);
}

// Converting a float outside the s32 range is undefined in C++, so the ends are clamped first. The
// upper test uses 2147483648 because a float cannot hold 2147483647 exactly. In range the fraction
// is cut toward zero: 3.9 gives 3 and -3.9 gives -3, while 3e9 gives 2147483647.
s32 saturate(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

// Creates one keyboard in the state's `slot` from the field's rectangle, sets it up through its
// virtual calls, ties it to the field and appends the four entry handles. `field` must not be 0;
// the caller checks that.
void build_keyboard(u32 s, u32 slot, u32 field, u32 mode, u32 text, const char16_t* const (&keys)[4],
                    u32 sp) {
    float rect[4] = {};
    f_000da134(gaddr(rect), field, 0, 0, sp);
    s32 bounds[4];
    for (int i = 0; i < 4; ++i) bounds[i] = saturate(rect[i]);
    f_000f9a5c(s + slot, 0, gaddr(bounds), 0, sp);
    const u32 keyboard = at<SharedPtr>(s, slot).obj;
    // With the slot still empty there is nothing to set up. If both slots end up empty, the next
    // update without a pop-up tries again.
    if (!keyboard) return;
    SharedPtr font{0, 0};
    f_00372860(gaddr(&font), fbits(kKeyboardFontSize), 0, 0, sp);
    vcall(keyboard, KEYBOARD_FONT_SLOT, gaddr(&font), 0, 0, sp);
    shared_release(font, sp);
    vcall(keyboard, KEYBOARD_WORD_SLOT, gaddr(g_account_keyboard_word), 0, 0, sp);
    vcall(keyboard, KEYBOARD_MODE_SLOT, mode, 0, 0, sp);
    vcall(keyboard, KEYBOARD_TEXT_SLOT, text, 0, 0, sp);
    // The field is given the address of the state's shared slot, not the keyboard's own address,
    // so the slot has to be filled before this call.
    f_000d92a4(field, s + slot, 0, 0, sp);
    for (const char16_t* key : keys) {
        SharedPtr handle = screens::find_screen_widget(s + Screen, key, sp);
        // The insert position is the second word of the entry list, read afresh on each pass
        // because the previous insertion may have moved it. A handle that was not found is still
        // passed on, with no test here.
        uielem::insert_shared_slot(keyboard + KEYBOARD_ENTRIES, ref<u32>(keyboard + KEYBOARD_ENTRIES + 4),
                                   handle, sp);
        shared_release(handle, sp);
    }
}

}  // namespace

// Touch down (state, event): never consumed.
GUEST_FN(f_000d4280) {
    const u32 s = r0;
    const s32 x = ref<s32>(r1 + TOUCH_X), y = ref<s32>(r1 + TOUCH_Y);
    switch (at<s32>(s, Page)) {
        case 5:
            f_001bd398(store(sp), 0, 0, 0, sp);
            // The next page is asked for only after the store call above. A nonzero low byte leads
            // to page 6 and its second notice; otherwise page 6 is skipped and the menu goes
            // straight to 7.
            f_000d1698(s, (lo32(f_001b841c(store(sp), 0, 0, 0, sp)) & 0xFF) ? 6 : 7, 0, 0, sp);
            play(kNoticeSound, sp);
            return ret(0);
        case 6:
            f_001bcef4(store(sp), 0, 0, 0, sp);
            f_000d1698(s, 7, 0, 0, sp);
            play(kIntroSound, sp);
            return ret(0);
        case 7: {
            const auto& ticker = at<ObjectVector>(s, Ticker);
            const s32 shown = at<s32>(s, TickerIndex);
            const u32 count = (ticker.end - ticker.begin) / sizeof(TickerItem);
            // The ticker line treats an index of -1 as not started, and the list can have become
            // shorter since the index was set, so both ends are checked before an item is read.
            if (at<u8>(s, TickerHasItems) && shown >= 0 && u32(shown) < count && y <= TICKER_STRIP_HEIGHT) {
                const auto& item = ref<TickerItem>(ticker.begin + u32(shown) * sizeof(TickerItem));
                // Items without a link are display only, and a touch on them reports nothing.
                if (item.link.end != item.link.begin)
                    report(kTickerTemplate, item.id, TICKER_REPORT, TICKER_REPORT_KIND, sp);
            }
            // The banner is tested whatever the ticker test gave, so a touch that lies in both
            // areas sends both reports.
            const auto& featured = at<ObjectVector>(s, Featured);
            if (at<u8>(s, FeaturedHasItems) && featured.end != featured.begin) {
                // The rectangle is origin x, origin y, width, height, not two corners. With {40,
                // 200, 240, 60} the banner takes x from 40 to 279 and y from 200 to 259.
                const float* r = &at<float>(s, BannerRect);
                if (inside(float(x), r[0], r[2]) && inside(float(y), r[1], r[3])) {
                    // The banner stands for the first featured item, whatever the length of the
                    // list.
                    const auto& item = ref<FeaturedItem>(featured.begin);
                    if (item.link.end != item.link.begin)
                        report(kBannerTemplate, item.id, BANNER_REPORT, BANNER_REPORT_KIND, sp);
                }
            }
            return ret(0);
        }
        default:
            return ret(0);
    }
}

// Page-24 update (state): the fields show the texts (the password always masked), the keyboards
// live while no pop-up is open, and the sign-in's outcome replaces the busy pop-up.
GUEST_FN(f_000d5840) {
    const u32 s = r0;
    const u32 email = field_widget(s, kAccountEmail, sp), password = field_widget(s, kAccountPassword, sp);
    // Stored before the keyboard set-up further down, which reads them. A field that is missing
    // stores 0, and then no keyboards are built.
    at<u32>(s, EMAIL_FIELD) = email;
    at<u32>(s, PASSWORD_FIELD) = password;
    WString masked{};
    f_001aa55c(gaddr(&masked), s + Password, 0, 0, sp);
    show_in(email, at<WString>(s, Email), sp);
    show_in(password, masked, sp);
    screens::free_wstring(masked, sp);
    // Read once, before anything below can change the pop-up. A pop-up opened by this update
    // therefore affects the keyboards only from the next one.
    const s32 kind = at<s32>(s, PopupKind);
    if (kind != 0)
        drop_keyboards(s, sp);
    else
        f_000d4d3c(s, 0, 0, 0, sp);
    // Only the busy pop-up waits for a sign-in outcome. Without this return, a finished request
    // would open its result again on every frame.
    if (kind != POPUP_BUSY) return ret(s);
    const u32 service = lo32(f_001aa344(0, 0, 0, 0, sp));
    // A nonzero low byte leaves the busy pop-up standing, and the outcome is looked at again on
    // the next update.
    if (lo32(f_001a9c88(service, 0, 0, 0, sp)) & 0xFF) return ret(s);
    // The acquire load pairs with a release store on another thread, making what was written
    // before that store visible here. One load serves both tests below, so they judge the same
    // value.
    const s32 state = __atomic_load_n(&ref<net::OnlineAccountService>(service).state, __ATOMIC_ACQUIRE);
    if (state == ACCOUNT_SUCCEEDED) {
        // The mark is written only when it is not already set, so repeated sign-ins do not write
        // it again.
        if (!(lo32(f_001b9924(store(sp), gaddr(kSignedInKey), 0, 0, sp)) & 0xFF))
            f_001bbca0(store(sp), gaddr(kSignedInKey), 1, 0, sp);
        f_001d4c88(s + Popups, 0, 0, 0, sp);
    } else {
        // Every state other than 2 lands here: 3 picks the listed message and any other value the
        // failure message.
        WString text{};
        f_0035a250(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)),
                   gaddr(state == ACCOUNT_LISTED ? kSignInListedKey : kSignInFailedKey), 0, sp);
        f_001d507c(s + Popups, gaddr(&text), 0, 0, sp);
        screens::free_wstring(text, sp);
    }
    // Whichever pop-up was opened is also handed the page's transition slot, as the tick's own
    // text pop-ups are.
    f_001d3a90(s + Popups, s + Transition, 0, 0, sp);
    return ret(s);
}

// Keyboard set-up (state): both keyboards, when neither exists and both fields do.
GUEST_FN(f_000d4d3c) {
    const u32 s = r0;
    const u32 email = at<u32>(s, EMAIL_FIELD), password = at<u32>(s, PASSWORD_FIELD);
    // This runs on every update without a pop-up, so returning here is the normal case. One
    // existing keyboard is enough to stop it, which keeps a live slot from being built over.
    if (at<SharedPtr>(s, AccountWidgetA).obj || at<SharedPtr>(s, AccountWidgetB).obj || !email || !password)
        return ret(s);
    build_keyboard(s, AccountWidgetA, email, EMAIL_MODE, s + Email, kEmailKeys, sp);
    build_keyboard(s, AccountWidgetB, password, PASSWORD_MODE, s + Password, kPasswordKeys, sp);
    // Every new form starts the keyboards from their first page, unshifted, with nothing pressed.
    alignas(8) u8 header[KEYBOARD_HEADER_SIZE] = {};
    f_000f9250(gaddr(header), 0, 0, 0, sp);
    // Copied after both builds, so whatever they left in these bytes of the shared block is
    // replaced.
    for (u32 i = 0; i < KEYBOARD_HEADER_SIZE; ++i) g_keyboard_shared[i] = header[i];
    return ret(s);
}
