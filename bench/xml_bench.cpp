// The XML reader against an independent parser (expat) on the same 1 MB document: events only,
// a whole tree built and destroyed, and expat with a character-data handler. Bytes per second
// of each give the ratio.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <random>
#include <string>

#include "game/docs/xml_types.h"
#include "host.h"
#include "protos.h"

namespace {

// A response-like document: records with attributes, nested fields, text with references.
const std::string& document() {
    // Built once on first use from a fixed seed, so both parsers read identical bytes on every
    // run.
    static const std::string doc = [] {
        std::mt19937 rng(5);
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response status=\"ok\">\n";
        // The size is tested before a record is added, so the last record may carry the text past
        // 1,048,576 bytes but is never cut short.
        for (int i = 0; s.size() < (1u << 20); i++) {
            s += "  <record id=\"" + std::to_string(i) + "\" kind=\"item&amp;" + std::to_string(rng() % 9) +
                 "\">\n";
            // The hex escape \xA9 ends at the t only because t is not a hex digit; a letter from a
            // to f there would be absorbed into it.
            s += "    <name>Player " + std::to_string(rng() % 100000) + " \xC3\xA9t\xC3\xA9</name>\n";
            s += "    <score>" + std::to_string(rng()) + "</score>\n";
            s += "    <note>a &lt;b&gt; c &#65; d</note>\n";
            s += "  </record>\n";
        }
        return s + "</response>\n";
    }();
    return doc;
}

// Answers the number of successful reads, or 1 for a whole tree. Each call sets up its own reader,
// so no parse state passes between iterations.
u32 read_events(bool tree) {
    const std::string& doc = document();
    const u32 sp = g_sp0;
    XmlReader reader{};
    const u32 r = gaddr(&reader);
    f_002a3fd8(r, 0, 0, 0, sp);
    StackArgs push(sp, {0, 0});
    f_002a2468(r, gaddr(doc.data()), u32(doc.size()), XML_ENCODING_UTF8, push.sp);
    u32 events = 0;
    if (tree) {
        XmlNode root{};
        StackArgs none(sp, {0, 0});
        f_002a2ea0(gaddr(&root), XML_DOCUMENT, 0, 0xFFFFFFFFu, none.sp);
        // Set after f_002a2ea0, so that call cannot overwrite it, and before the node is handed to
        // f_002a69dc.
        root.vtable = gaddr(vt_XmlDocument);
        if (!lo32(f_002a69dc(r, gaddr(&root), 0, 0, sp))) std::abort();
        // Runs inside the timed call, so the tree figure covers this work as well as the build.
        f_002a37dc(gaddr(&root), 0, 0, 0, sp);
        events = 1;
    } else {
        while (lo32(f_002a6258(r, 0, 0, 0, sp))) events++;
        // A zero answer ends the loop whatever its cause, so the error field is checked before the
        // count is trusted.
        if (reader.error) std::abort();
    }
    f_002a45fc(r, 0, 0, 0, sp);
    return events;
}

void BM_XmlReaderEvents(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_events(false));
    state.SetBytesProcessed(state.iterations() * int64_t(document().size()));
}

void BM_XmlReaderTree(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_events(true));
    state.SetBytesProcessed(state.iterations() * int64_t(document().size()));
}

void BM_ExpatEvents(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        // An expat parser that has taken its final chunk cannot parse again without a reset, so
        // each iteration creates and frees one.
        XML_Parser p = XML_ParserCreate(nullptr);
        size_t chars = 0;
        XML_SetUserData(p, &chars);
        XML_SetCharacterDataHandler(
            p, [](void* user, const XML_Char*, int n) { *static_cast<size_t*>(user) += size_t(n); });
        // Start tags add one to the same counter as the text lengths, so its total only keeps the
        // callbacks from being idle.
        XML_SetElementHandler(
            p, [](void* user, const XML_Char*, const XML_Char**) { ++*static_cast<size_t*>(user); },
            [](void*, const XML_Char*) {});
        if (XML_Parse(p, doc.data(), int(doc.size()), 1) != XML_STATUS_OK) std::abort();
        XML_ParserFree(p);
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(doc.size()));
}

}  // namespace

BENCHMARK(BM_XmlReaderEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReaderTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatEvents)->Unit(benchmark::kMillisecond);
