// The process-wide folder of named effect files (no tests of its own).
#include "effect_file.h"

namespace fxtest {

// The folder of the files of the names the effect entities borrow: one host folder for the
// process, mounted as the effect folder in the file-system service.
EffectFolder& named_effects() {
    static EffectFolder* folder = [] {
        auto* f = new EffectFolder;
        const u32 s = sp();
        std::u16string from(f->dir.path().begin(), f->dir.path().end()), to(fxcache::EFFECT_FOLDER);
        WString a{}, b{};
        f_00348210(gaddr(&a.alloc), 0, 0, 0, s);
        f_0003dbb0(gaddr(&a), gaddr(from.data()), gaddr(from.data() + from.size()), 0, s);
        f_00348210(gaddr(&b.alloc), 0, 0, 0, s);
        f_0003dbb0(gaddr(&b), gaddr(to.data()), gaddr(to.data() + to.size()), 0, s);
        SharedPtr provider{gaddr(&memfiles_provider_word()), 0};
        EXPECT_EQ(
            lo32(f_0035ebdc(lo32(f_0035df54(0, 0, 0, 0, s)), gaddr(&provider), gaddr(&a), gaddr(&b), s)), 1u);
        f_00048dc4(gaddr(&a), 0, 0, 0, s);
        f_00048dc4(gaddr(&b), 0, 0, 0, s);
        return f;
    }();
    return *folder;
}

}  // namespace fxtest
