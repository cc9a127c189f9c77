// Glyph atlas pages: the 288-byte reference-counted page (and the form the page-described faces'
// 576-byte pages are built on), its destructors, and its reference count.
#include "game/text/text_internal.h"
#include "guest_data.h"

using namespace textengine;

GUEST_TABLE(vt_AtlasPage, f_0039d49c, f_0039d43c, f_0038f27c, f_0038f5b4);
GUEST_TABLE(vt_DescribedPage, f_0039d4f4, f_0039d598, f_0038f27c, f_0038f5b4);

namespace {

AtlasPage& page(u32 p) { return ref<AtlasPage>(p); }

void construct_page(u32 p, u32 sp) {
    std::memset(ptr<void>(p), 0, sizeof(AtlasPage));
    AtlasPage& pg = page(p);
    pg.vtable = gaddr(vt_AtlasPage);
    pg.wordsAllocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    pg.scale = textlit::PAGE_SCALE;
    pg.usable = 1;
}

// The page destructor's body: the word vector goes back to the page's allocator.
void destroy_page(u32 p, u32 sp) {
    AtlasPage& pg = page(p);
    pg.vtable = gaddr(vt_AtlasPage);
    if (pg.wordsBegin)
        release_block(pg.wordsAllocator, pg.wordsBegin, (pg.wordsCap - pg.wordsBegin) & ~3u, sp);
}

// The described page's UTF-16 file name {begin +288, end +292, storage end +296, inline +304}.
void destroy_described_page(u32 p, u32 sp) {
    ref<u32>(p) = gaddr(vt_DescribedPage);
    const u32 begin = ref<u32>(p + 288), cap_end = ref<u32>(p + 296), inline_buffer = ref<u32>(p + 304);
    if (begin != inline_buffer && cap_end - begin > 2) f_0027e660(begin, 0, 0, 0, sp);
    destroy_page(p, sp);
}

}  // namespace

// Constructors: r0 = 288 bytes.
GUEST_FN(f_00391774) {
    construct_page(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00391850) {
    construct_page(r0, sp);
    return ret(r0);
}

// Destructors (and their deleting forms).
GUEST_FN(f_0039d49c) {
    destroy_page(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0039d43c) {
    destroy_page(r0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0039d4f4) {
    destroy_described_page(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0039d598) {
    destroy_described_page(r0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Add a reference: answers the new count.
GUEST_FN(f_0038f27c) { return ret(u32(ref_inc(r0 + offsetof(AtlasPage, refCount)) + 1)); }

// Release: the last one destroys the page and frees it through its allocator; the count is set
// back to 1 first so that a release during the destruction does not destroy it again. A page
// without an allocator is left alone. Answers the new count.
GUEST_FN(f_0038f5b4) {
    const s32 count = ref_dec(r0 + offsetof(AtlasPage, refCount)) - 1;
    if (count == 0) {
        const u32 allocator = page(r0).allocator;
        if (allocator) {
            page(r0).refCount = 1;
            vcall(r0, 0, 0, 0, 0, sp);
            release_block(allocator, r0, 0, sp);
        }
    }
    return ret(u32(count));
}
