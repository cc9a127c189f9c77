// The language button's activation: the settings back to their defaults (with the number format
// only when the button's element carries its mark), the texts below the button shown again, and
// the button laid out anew in its own parent rectangle.
#include "../screens/screen_test_util.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"

using namespace screentest;

namespace {

// Byte offset within the caption. The test clears this byte before the activation and expects 1
// there afterwards.
constexpr u32 TEXT_CHANGED = 184;
constexpr u32 WIDGET_SIZE = 88;

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }

// Starts out empty, so if SetRect is never called the final comparison with the four expected
// numbers fails.
std::vector<float>& laid_out() {
    static std::vector<float> v;
    return v;
}

// The first three floats arrive as raw bits in the register arguments and the fourth as the first
// stack word, so it has to be read through stack_arg.
uint64_t record_set_rect(u32 r0, u32 x, u32 y, u32 w, u32 sp) {
    laid_out() = {asf(x), asf(y), asf(w), asf(stack_arg(sp, 0))};
    return ret(r0);
}

class LanguageButton : public UiTest {};

TEST_F(LanguageButton, ResetsTheSettingsReloadsTheTextsAndLaysTheButtonOutAgain) {
    for (const bool marked : {false, true}) {
        // Each case ends its process with _Exit, so it runs under childstop::run, and the changed
        // store and the static table do not carry over from the plain case to the marked one.
        const auto r = childstop::run([marked] {
            Checks k;
            // An empty document has no "format" member, so finding one later shows that the
            // activation wrote it.
            ref<ProfileStore>(store()).profileDocument.ptr =
                ps::own_document(ps::new_empty_document(sp()), sp());
            FakeApp app(480, 320);
            static const char16_t base[] = u"";
            ktest::FakeObject provider{"text provider"};
            provider.hook = [](u32, u32, u32, u32, u32) -> u64 { return ret(gaddr(base)); };
            f_003481ec(provider.addr(), 0, 0, 0, sp());
            const u32 s = store();
            if (lo32(f_001b58c0(s, 0, 0, 0, sp())) == 0) f_001ba0d8(s, 0, 0, 0, sp());
            f_001bc650(s, 1, 0, 0, sp());  // a control scheme other than the default

            Tree t = tree(u"language_button");
            // The caption sits one level down, inside "labels", so the check also covers texts
            // that are not direct children of the button's box.
            const u32 caption = add_child(add_box(t.box, u"labels"), Kind::Text, u"caption");
            if (marked) add_child(t.box, Kind::Rect, u"number_format");
            const u32 w = storage(WIDGET_SIZE);
            WString n = text(u"language_button");
            f_000e2bcc(w, gaddr(&n), 0, gaddr(&t.box), sp());
            free_text(n);
            static u32 table[screens::WIDGET_TABLE_SLOTS];
            // The base entries are kept for every slot but SetRect, which goes to the recorder.
            // The other virtual calls still reach real code.
            for (u32 i = 0; i < screens::WIDGET_TABLE_SLOTS; ++i) table[i] = screens::vt_WidgetBase[i];
            table[WidgetSlot::SetRect] = ktest::stub_of("language_button_set_rect", record_set_rect);
            ref<u32>(w) = gaddr(table);
            const float rect[4] = {12.0f, 34.0f, 200.0f, 56.0f};
            // Four different values, so a swapped or repeated component would show in the
            // comparison.
            for (u32 i = 0; i < 4; ++i) ref<screens::WidgetBase>(w).parent[i] = rect[i];
            ref<u8>(caption + TEXT_CHANGED) = 0;

            k.that(lo32(f_000dcc20(w, 0, 0, 0, sp())) == w, "the widget comes back");
            k.that(s32(lo32(f_001b7240(s, 0, 0, 0, sp()))) == 0, "defaults written");
            const DocCursor root = ps::root_of(ref<ProfileStore>(s).profileDocument.ptr.obj, sp());
            // Checked both ways: without the mark the member has to be absent, with it present.
            k.that(ps::has_member(root, u"format", sp()) == marked, "number format only with the mark");
            k.that(ref<u8>(caption + TEXT_CHANGED) == 1, "texts below the button shown again");
            k.that(laid_out() == std::vector<float>(rect, rect + 4), "laid out in its parent rectangle");
            std::fputs(k.failed.c_str(), stdout);
            // _Exit does not flush stdio buffers; without this the failed checks' texts could be
            // lost from r.out.
            std::fflush(stdout);
            std::_Exit(k.failed.empty() ? 0 : 1);
        });
        EXPECT_EQ(r.status, 0) << (marked ? "marked: " : "plain: ") << r.out << r.err;
    }
}

}  // namespace
