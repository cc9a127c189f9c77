// Text styles and the style registry: the 632-byte style record, its equality, and numbered,
// reference-counted style objects shared between ids whose styles are equal.
#include "game/text/text_internal.h"
#include "guest_data.h"

using namespace textengine;

GUEST_TABLE(vt_StyleRegistry, f_003991b0, f_00399380);

namespace {

void init_style(TextStyle& s) {
    std::memset(&s, 0, sizeof s);
    s.size = textlit::DEFAULT_SIZE;
    s.weight = textlit::DEFAULT_WEIGHT;
    s.effect1 = s.effect2 = textlit::STYLE_EFFECT_VALUE;
    s.word548 = -1;
    s.textColour = 0xFFFFFFFFu;
    s.effectColour = 0xFFFFFFFFu;
    s.word592 = 4;
    s.fourth = textlit::STYLE_EFFECT_VALUE;
    for (float& v : s.values620) v = textlit::STYLE_VALUES;
}

bool names_equal(const u16* a, const u16* b) {
    for (int i = 0; i < 32; i++) {
        if (a[i] != b[i]) return false;
        if (!a[i]) return true;
    }
    return true;
}

// Equality of two styles. The text colour is not compared: styles that differ only in their
// text colour share one registered object, and the second colour is not kept.
bool styles_equal(const TextStyle& a, const TextStyle& b) {
    if (!(a.size == b.size) || a.word516 != b.word516 || !(a.weight == b.weight)) return false;
    if (a.nameWord != b.nameWord || a.fixedPitch != b.fixedPitch || a.rendering != b.rendering ||
        a.effectKind != b.effectKind)
        return false;
    if (!(a.effect1 == b.effect1) || !(a.effect2 == b.effect2)) return false;
    for (int i = 0; i < 8; i++)
        if (!names_equal(a.names[i], b.names[i])) return false;
    if (a.word548 != b.word548 || a.word552 != b.word552) return false;
    if (std::memcmp(a.words568, b.words568, sizeof a.words568) || a.word592 != b.word592 ||
        std::memcmp(a.words596, b.words596, sizeof a.words596))
        return false;
    if (!(a.fourth == b.fourth)) return false;
    for (int i = 0; i < 3; i++)
        if (!(a.values620[i] == b.values620[i])) return false;
    return a.effectColour == b.effectColour && a.effectWord == b.effectWord;
}

bool id_equal(u32 node, u32 key) { return ref<StyleNode>(node).id == key; }

u32 find_id(StyleRegistry& g, u32 id) { return map_find(gaddr(&g.map), STYLE_SHAPE, id, id_equal, id); }

void drop_object(StyleRegistry& g, u32 object, u32 sp) {
    CountedStyle& c = ref<CountedStyle>(object);
    if (--c.count <= 0) release_block(g.allocator, object, 0, sp);
}

}  // namespace

// Initialise a style (two entries with the same contract): answers r0 = style, r1 = -1.
GUEST_FN(f_00398a34) {
    init_style(ref<TextStyle>(r0));
    return ret(r0, 0xFFFFFFFFu);
}
GUEST_FN(f_00397f50) { return f_00398a34(r0, 0, 0, 0, sp); }

// Copy a style unless both are the same record.
GUEST_FN(f_0038e828) {
    if (r0 != r1) std::memcpy(ptr<void>(r0), ptr<void>(r1), sizeof(TextStyle));
    return ret(r0);
}

// Styles equal.
GUEST_FN(f_0039e92c) { return ret(styles_equal(ref<TextStyle>(r0), ref<TextStyle>(r1)) ? 1 : 0); }

// StyleRegistry constructor: registry, allocator or 0.
GUEST_FN(f_00395000) {
    StyleRegistry& g = ref<StyleRegistry>(r0);
    g.vtable = gaddr(vt_StyleRegistry);
    g.allocator = r1 ? r1 : default_allocator(sp);
    f_00394edc(gaddr(&g.map), 0, 0, 0, sp);
    g.nextId = 1;
    g.lock = {0, 0, 0, 0};
    f_002941a8(gaddr(&g.lock), 0, 0, 0, sp);
    return ret(r0);
}

// Destructor: every object's count dropped (freed at zero), the semaphore destroyed, nodes freed.
GUEST_FN(f_003991b0) {
    StyleRegistry& g = ref<StyleRegistry>(r0);
    g.vtable = gaddr(vt_StyleRegistry);
    map_each(gaddr(&g.map), STYLE_SHAPE, [&](u32 n) { drop_object(g, ref<StyleNode>(n).object, sp); });
    map_clear(gaddr(&g.map), STYLE_SHAPE, true, nullptr, sp);
    f_00294254(gaddr(&g.lock), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00399380) {
    f_003991b0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// New id: the first id from the counter on that the map does not hold.
GUEST_FN(f_00390950) {
    StyleRegistry& g = ref<StyleRegistry>(r0);
    u32 id = g.nextId;
    while (find_id(g, id)) id++;
    g.nextId = id + 1;
    return ret(id);
}

// Register a style: registry, id or -2 (choose), style; answers the id.
GUEST_FN(f_0039eb70) {
    StyleRegistry& g = ref<StyleRegistry>(r0);
    const TextStyle& s = ref<TextStyle>(r2);
    LockGuard guard(gaddr(&g.lock), sp);
    u32 id = r1;
    constexpr u32 CHOOSE = u32(-2);
    if (id != CHOOSE) {
        if (const u32 n = find_id(g, id)) {
            CountedStyle& c = ref<CountedStyle>(ref<StyleNode>(n).object);
            if (styles_equal(c.style, s)) {
                c.style = s;
                return ret(id);
            }
        }
    }
    u32 object = 0;
    map_each(gaddr(&g.map), STYLE_SHAPE, [&](u32 n) {
        const StyleNode& node = ref<StyleNode>(n);
        if (object) return;
        if (styles_equal(ref<CountedStyle>(node.object).style, s)) {
            object = node.object;
            if (id == CHOOSE) id = node.id;
        }
    });
    if (!object) {
        object = alloc(g.allocator, sizeof(CountedStyle), sp);
        if (!object) return ret(0);
        CountedStyle& c = ref<CountedStyle>(object);
        init_style(c.style);
        c.style = s;
        c.count = 0;
    }
    if (id == CHOOSE) id = lo32(f_00390950(r0, 0, 0, 0, sp));
    if (const u32 n = find_id(g, id)) {
        StyleNode& node = ref<StyleNode>(n);
        if (node.object != object) {
            ref<CountedStyle>(object).count++;
            const u32 previous = node.object;
            node.object = object;
            drop_object(g, previous, sp);
        }
    } else {
        StyleNode node{id, object, 0};
        ref<CountedStyle>(object).count++;
        u8 result[12];
        f_00394da0(gaddr(result), gaddr(&g.map), gaddr(&node), 0, sp);
    }
    return ret(id);
}
