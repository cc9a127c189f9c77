// The screen framework per frame and by name, beside the plainest way to do the same work: a
// staggered list of 500 rows and a page transition that moves the same rows, both stepped by one
// frame, beside a plain loop over the rows' rectangles that sets the same opacities and offsets;
// and a screen's widget found by its element name, and a step sequence found by its name, beside
// a plain hash map of the same names. CPU time per frame or per lookup.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_guest_util.h"
#include "game/core/heap.h"
#include "game/ui_controllers/animator_layout.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/ui_controllers/step_sequences.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "protos.h"
#include "ratios.h"

namespace {

using benchguest::bsp;
using namespace animdata;

constexpr int kRows = 500;
constexpr s32 kFrameMs = 16;
constexpr s32 kStaggerMs = 5000;  // a 10 ms window per row
constexpr s32 kPageMs = 1000;

void environment() {
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, bsp());
}

WString text(const std::u16string& t) {
    WString s{};
    f_00348210(gaddr(&s.alloc), 0, 0, 0, bsp());
    f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, bsp());
    return s;
}
void free_text(WString& s) { f_00048dc4(gaddr(&s), 0, 0, 0, bsp()); }

SharedPtr new_layout() {
    const u32 l = uielem::allocate(UI_LAYOUT_SIZE, bsp());
    f_00319cf8(l, 0, 0, 0, bsp());
    return uielem::owning_shared(l, bsp(), gaddr(vt_UiLayoutBlock));
}
void set_name(u32 e, const std::u16string& name) {
    WString n = text(name);
    f_003172e8(e, gaddr(&n), 0, 0, bsp());
    free_text(n);
}
void corners(u32 e, float x, float y) {
    const LayoutItem points[2] = {{x, y, 0, 0, 0, 0}, {x + 300, y + 20, 0, 0, 0, 0}};
    for (const LayoutItem& p : points) f_00316c70(e + 4, ref<UiElement>(e).points.end, gaddr(&p), 0, bsp());
}
void append(const SharedPtr& layout, u32 e) {
    SharedPtr held = uielem::owning_shared(e, bsp());
    uielem::append_slot(uielem::layout(layout.obj), held, bsp());
    shared_release(held, bsp());
}
u32 rect(float x, float y) {
    const u32 e = uielem::allocate(UI_VISUAL_SIZE, bsp());
    f_0037d418(e, 0, 0, 0, bsp());
    corners(e, x, y);
    return e;
}
// A container showing `inner`, named and placed.
u32 container(const SharedPtr& inner, const std::u16string& name, float x, float y) {
    const u32 e = uielem::allocate(UI_CONTAINER_SIZE, bsp());
    f_00322ecc(e, gaddr(&inner), 0, 0, bsp());
    set_name(e, name);
    corners(e, x, y);
    return e;
}
std::u16string row_name(int i) {
    std::u16string n = u"row_";
    for (char c : std::to_string(i)) n += char16_t(c);
    return n;
}

// A page of 500 rows (each a container of one rectangle) and the content container with the
// sliding pair; a staggered list over the rows and a page transition whose entries are the rows.
struct ListPage {
    SharedPtr page;
    std::vector<u32> rows, rects;
    u32 stagger = 0, transition = 0;
    ListPage() {
        environment();
        page = new_layout();
        for (int i = 0; i < kRows; i++) {
            SharedPtr inner = new_layout();
            rects.push_back(rect(0, 0));
            append(inner, rects.back());
            rows.push_back(container(inner, row_name(i), 10, 24.0f * float(i)));
            append(page, rows.back());
            shared_release(inner, bsp());
        }
        SharedPtr pair = new_layout();
        for (const char16_t* n : {animnames::kPairFirst, animnames::kPairSecond}) {
            SharedPtr side = new_layout();
            append(pair, container(side, n, 0, 0));
            shared_release(side, bsp());
        }
        append(page, container(pair, animnames::kPageContent, 0, 0));
        shared_release(pair, bsp());

        stagger = uielem::allocate(sizeof(StaggerListAnimator), bsp());
        f_001e7904(stagger, gaddr(&page), u32(kStaggerMs), 0, bsp());
        transition = uielem::allocate(sizeof(PageAnimator), bsp());
        f_001e7a30(transition, gaddr(&page), u32(kPageMs), 0, bsp());
        for (int i = 0; i < kRows; i++) {
            WString n = text(row_name(i));
            f_001e57d0(stagger, gaddr(&n), 0, 0, bsp());
            f_001e5244(transition, gaddr(&n), 0, 0, bsp());
            free_text(n);
        }
    }
};

void set_state(u32 a, s32 s) { f_001e2a74(a, u32(s), 0, 0, bsp()); }
void update(u32 a, s32 ms) { vcall(a, ScreenStateMachineSlot::Update, u32(ms), 0, 0, bsp()); }
bool finished(u32 a) { return lo32(f_001e2a54(a, 0, 0, 0, bsp())) & 0xFF; }

void BM_StaggeredListAndPageFrame(benchmark::State& state) {
    static ListPage p;
    s32 phase = 0;
    set_state(p.stagger, phase);
    set_state(p.transition, phase);
    for (auto _ : state) {
        update(p.stagger, kFrameMs);
        update(p.transition, kFrameMs);
        if (finished(p.stagger) && finished(p.transition)) {
            phase ^= 1;
            set_state(p.stagger, phase);
            set_state(p.transition, phase);
        }
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_StaggeredListAndPageFrame)->Unit(benchmark::kMicrosecond);

// The same work written out: per frame every row's rectangle gets the opacity of its window and
// every row's corners the page offset, from timers kept here.
struct PlainTimer {
    s32 timer = 0, duration;
    explicit PlainTimer(s32 d) : duration(d) {}
    void step(s32 ms) { timer = timer + ms < duration ? timer + ms : duration; }
    bool done() const { return timer >= duration; }
};

void plain_frame(ListPage& p, PlainTimer& list, PlainTimer& page, bool out) {
    list.step(kFrameMs);
    const u32 n = u32(p.rows.size()), slot = u32(list.duration) / n;
    for (u32 k = 0; k < n; k++) {
        const u32 order = out ? n - 1 - k : k;
        float x = (float(list.timer) - float(order * slot)) / float(slot);
        if (x >= 1.0f) x = 1.0f;
        if (x <= 0.0f) x = 0.0f;
        const float e = stagger_ease(x);
        ref<UiVisualElement>(p.rects[k]).opacity = out ? 1.0f - e : e;
    }
    page.step(kFrameMs);
    const float d = float(page.duration), threshold = d * kPageMovePart;
    const float ramp = (float(page.timer) + kPageMoveStart * d) / threshold;
    const float b = out ? float(page.timer) / threshold * kPageTravel : (1.0f - ramp) * kPageTravel;
    for (u32 row : p.rows)
        for (u32 a = ref<UiElement>(row).points.begin; a != ref<UiElement>(row).points.end;
             a += sizeof(LayoutItem))
            ref<LayoutItem>(a).shiftY = b;
}

void BM_StaggeredRowsPlainLoop(benchmark::State& state) {
    static ListPage p;
    PlainTimer list(kStaggerMs), page(kPageMs);
    bool out = false;
    for (auto _ : state) {
        plain_frame(p, list, page, out);
        if (list.done() && page.done()) {
            out = !out;
            list.timer = page.timer = 0;
        }
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_StaggeredRowsPlainLoop)->Unit(benchmark::kMicrosecond);
BENCH_RATIO("staggered list of 500 rows and a page transition per frame / a plain loop over the rows",
            "BM_StaggeredListAndPageFrame", "BM_StaggeredRowsPlainLoop", false, 2.0);

// ---- lookups by name ----

// 165 names shaped like the named bindings ("group/name_12").
std::vector<std::u16string> binding_names() {
    const char16_t* groups[] = {u"render", u"game", u"level", u"screens", u"player", u"audio", u"debug"};
    std::vector<std::u16string> names;
    for (int i = 0; i < 165; i++) {
        std::u16string n = groups[i % 7];
        n += u"/option_";
        for (char c : std::to_string(i)) n += char16_t(c);
        names.push_back(n);
    }
    return names;
}
// The probe order: every name once per round, spread.
u32 probe(size_t i, size_t n) { return u32((i * 97) % n); }

struct NamedScreen {
    Screen screen{};
    std::vector<std::u16string> names = binding_names();
    std::vector<WString> keys;
    NamedScreen() {
        environment();
        f_001ed810(gaddr(&screen), 0, 0, 0, bsp());
        for (const std::u16string& n : names) {
            keys.push_back(text(n));
            SharedPtr widget = uielem::owning_shared(rect(0, 0), bsp());
            const u32 slot =
                lo32(f_001edf68(gaddr(&screen) + SCREEN_WIDGET_MAP, gaddr(&keys.back()), 0, 0, bsp()));
            uielem::assign_shared(ref<SharedPtr>(slot), widget, bsp());
            shared_release(widget, bsp());
        }
    }
};

// FindWidget hands out a counted copy, which the caller gives back.
void BM_ScreenWidgetByName(benchmark::State& state) {
    static NamedScreen s;
    const u32 sp = bsp();
    size_t i = 0;
    for (auto _ : state) {
        SharedPtr w{0, 0};
        f_001ed730(gaddr(&w), gaddr(&s.screen), gaddr(&s.keys[probe(i++, s.keys.size())]), 0, sp);
        benchmark::DoNotOptimize(w.obj);
        shared_release(w, sp);
    }
}
BENCHMARK(BM_ScreenWidgetByName);

struct NamedSequences {
    std::vector<WString> keys;
    u32 registry = 0;
    NamedSequences() {
        environment();
        registry = lo32(f_001d575c(0, 0, 0, 0, bsp()));
        for (const std::u16string& n : binding_names()) {
            keys.push_back(text(n));
            StepSequenceNode pair{};
            pair.key = keys.back();
            WString step = text(u"caption");
            f_001d5c68(gaddr(&pair.sequence), gaddr(&step), 500, 0, bsp());
            free_text(step);
            UiMapInsert result;
            f_001d5ecc(gaddr(&result), registry, gaddr(&pair), 0, bsp());
            f_001d5ae0(gaddr(&pair.sequence), 0, 0, 0, bsp());
        }
    }
};

void BM_StepSequenceByName(benchmark::State& state) {
    static NamedSequences s;
    const u32 sp = bsp();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(f_001d5a70(s.registry, gaddr(&s.keys[probe(i++, s.keys.size())]), 0, 0, sp));
}
BENCHMARK(BM_StepSequenceByName);

// The reference: the same names in a hash map of UTF-16 strings to a shared pointer, a copy of it
// handed out and dropped as the widget lookup's counted copy is. The host's shared pointer counts
// with atomic instructions while the process has several threads, and plainly while it has one, as
// the game's counts do: a plain counter would leave the reference the cheaper count whenever an
// earlier benchmark of the run has started a thread.
void BM_NameHashMapReference(benchmark::State& state) {
    struct Counted {
        int value = 0;
    };
    static std::unordered_map<std::u16string, std::shared_ptr<Counted>> map = [] {
        std::unordered_map<std::u16string, std::shared_ptr<Counted>> m;
        for (const std::u16string& n : binding_names()) m[n] = std::make_shared<Counted>();
        return m;
    }();
    static const std::vector<std::u16string> names = binding_names();
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(names[probe(i++, names.size())]);
        std::shared_ptr<Counted> c = it == map.end() ? nullptr : it->second;
        benchmark::DoNotOptimize(c.get());
    }
}
BENCHMARK(BM_NameHashMapReference);

// The reference of the step sequences, whose lookup answers a plain pointer: the find alone.
void BM_NameHashMapFindReference(benchmark::State& state) {
    static std::vector<int> objects(165);
    static std::unordered_map<std::u16string, int*> map = [] {
        std::unordered_map<std::u16string, int*> m;
        const std::vector<std::u16string> names = binding_names();
        for (size_t k = 0; k < names.size(); k++) m[names[k]] = &objects[k];
        return m;
    }();
    static const std::vector<std::u16string> names = binding_names();
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(names[probe(i++, names.size())]);
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
    }
}
BENCHMARK(BM_NameHashMapFindReference);
BENCH_RATIO("screen widget found by its binding name (165 names) / hash map", "BM_ScreenWidgetByName",
            "BM_NameHashMapReference", false, 1.5);
BENCH_RATIO("step sequence found by name (165 names) / hash map", "BM_StepSequenceByName",
            "BM_NameHashMapFindReference", false, 1.5);

}  // namespace
