// Face matching: a text style becomes the best-scoring face of its named families (after
// aliasing) that can draw the requested character, made for the caller or reused.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/text/described_fonts.h"
#include "game/text/text_internal.h"

using namespace textengine;

namespace {

// Bounds both the first search pass and the number of faces a caller can ask for.
constexpr u32 MAX_RESULTS = 32;

struct Result {
    s32 score;
    u32 entry;
};

FontRegistry& reg(u32 r) { return ref<FontRegistry>(r); }

// The lookup takes the address of a variable holding the name's address, hence the local key.
// Answers 0 for an unknown family.
u32 family_of(u32 r, const u16* name) {
    u32 key = gaddr(name);
    u32 found[2];
    f_00390878(gaddr(found), r + offsetof(FontRegistry, families), gaddr(&key), 0, 0);
    return found[0] ? found[0] + offsetof(FamilyNode, family) : 0;
}

// One pass over the candidate families (step 4).
void collect(u32 r, u32 style, const std::vector<u32>& candidates, u32 code, s32 script, u32 limit,
             std::vector<Result>& results, u32 sp) {
    // Each family adds at most one result, its best-scoring entry, so the limit needs checking
    // only once per family.
    for (u32 family : candidates) {
        if (results.size() >= limit) return;
        const u32 list = family + offsetof(FontFamily, entries);
        // Until one face confirms the character, the first existing face of each entry is asked. A
        // refusal drops the whole family, including entries already scored; a confirmation settles
        // it for all its entries.
        bool settled = false, rejected = false;
        u32 best = 0;
        s32 best_score = 0;
        // The list is circular with its head inside the family, so it ends on returning to the
        // head; an empty list points at itself.
        for (u32 n = ref<u32>(list); n != list; n = ref<u32>(n)) {
            const u32 entry = n + 8;
            if (!settled) {
                const u32 faces = entry + offsetof(FamilyEntry, faces);
                if (ref<u32>(faces) != faces) {
                    const u32 face = ref<FaceListNode>(ref<u32>(faces)).face;
                    if (lo32(vcall(face, 17, code, u32(script), 0, sp))) {
                        settled = true;
                    } else {
                        rejected = true;
                        break;
                    }
                }
            }
            const s32 score = s32(lo32(vcall(r, 18, entry + offsetof(FamilyEntry, desc), style, 0, sp)));
            // Scores can fall below zero, so the first entry is taken whatever its score. The
            // strict comparison lets the earlier entry win a tie.
            if (!best || score > best_score) {
                best = entry;
                best_score = score;
            }
        }
        if (rejected || !best) continue;
        // No existing face could answer. Codes up to 0x7F, and 0xFFFF with script -1, are accepted
        // unasked; for others a face is made just to ask it. The cache flag keeps that face in the
        // entry's list after the reference taken here is released.
        if (!settled && !(code <= 0x7F || (code == 0xFFFF && script == -1))) {
            const u32 face = lo32(vcall(r, 17, best, style, 1, sp));
            const bool has = face && lo32(vcall(face, 17, code, u32(script), 0, sp)) == 1;
            if (face) vcall(face, 4, 0, 0, 0, sp);
            if (!has) continue;
        }
        // Two style names can lead to the same family, for instance through aliases, so an entry
        // already listed is not added again.
        bool known = false;
        for (const Result& x : results) known |= x.entry == best;
        if (!known) results.push_back({best_score, best});
    }
}

}  // namespace

// Score (slot 18): registry, description, style.
GUEST_FN(f_00390ea0) {
    // Starts from the family name and subtracts for each difference. With the second name matching
    // (998), no size in the description (-10), style 1 against 2 (-20) and the rest equal, the
    // score is 968.
    const FaceDescription& d = ref<FaceDescription>(r1);
    const TextStyle& s = ref<TextStyle>(r2);
    s32 score = 900;
    // Earlier names are worth more: the first match gives 1000, the third 996, and no match leaves
    // 900.
    for (u32 i = 0; i < 8 && s.names[i][0]; i++)
        if (!lo32(f_0038e494(gaddr(s.names[i]), gaddr(d.family), 0, 0, sp))) {
            score = 1000 - 2 * s32(i);
            break;
        }
    // A description with size 0 costs a flat 10 instead of a size difference.
    if (d.size != 0.0f)
        score -= s32(std::fabs(s.size - d.size) * textlit::MATCH_SIZE_WEIGHT);
    else
        score -= 10;
    // Styles 1 and 2 stand in for each other at a cost of 20; any other mismatch costs 100.
    if (d.style != s32(s.word516)) {
        const bool both_slanted =
            (d.style == 1 || d.style == 2) && (s32(s.word516) == 1 || s32(s.word516) == 2);
        score -= both_slanted ? 20 : 100;
    } else if (d.style != 1 && d.style != 2 && d.style != 0) {
        // Equal styles outside 0 to 2 still cost 100.
        score -= 100;
    }
    score -= s32(std::fabs(double(d.weight) - double(s.weight)) * textlit::MATCH_WEIGHT_WEIGHT);
    if (d.fourth != s.fourth)
        score -= s32(std::fabs(double(d.fourth) - double(s.fourth)) * textlit::MATCH_FOURTH_WEIGHT +
                     textlit::MATCH_FOURTH_WEIGHT);
    if (s.fixedPitch != d.fixedPitch) score -= 150;
    if (s.nameWord != d.nameWord) score -= 50;
    if (s.rendering != d.depth) score -= 5;
    // May be negative; collect casts it back to signed.
    return ret(u32(score));
}

// Make a face from an entry (slot 17): registry, entry, style, cache flag.
GUEST_FN(f_003a4f70) {
    FamilyEntry& e = ref<FamilyEntry>(r1);
    const TextStyle& s = ref<TextStyle>(r2);
    const u32 face = lo32(f_00399508(r0, e.kind, 0, 0, sp));
    if (!face) return ret(0);
    const FontRegistry& g = reg(r0);
    // Stays false for a kind that none of the branches handles, so such a face is released and 0
    // answered.
    bool open = false;
    if (e.kind == KIND_SCALER) {
        f_003a14b8(face, e.source, 0, 0, sp);
        // 255, or -1 for option2, means the option is not set, and the face is then not told about
        // it. Options are passed before the face is opened, size and effects only after it has
        // opened.
        if (g.option1 != 255) vcall(face, 9, 1, g.option1 != 0, 0, sp);
        if (g.option2 != -1) vcall(face, 9, 2, u32(g.option2), 0, sp);
        for (u32 k = 0; k < 3; k++)
            if (g.options3to8[k] != 255) vcall(face, 9, 3 + k, g.options3to8[k] != 0, 0, sp);
        open = lo32(vcall(face, 25, e.stream, e.faceIndex, 0, sp)) != 0;
        if (open) {
            vcall(face, 21, fbits(s.size), 0, 0, sp);
            vcall(face, 27, s.rendering, 0, 0, sp);
            if (s.effectKind)
                vcall(face, 28, s.effectKind, fbits(s.effect1), fbits(s.effect2),
                      StackArgs(sp, {s.textColour, s.effectColour, s.effectWord}).sp);
        }
    } else if (e.kind == KIND_DESCRIBED) {
        open = lo32(vcall(face, 25, e.stream, r2, 0, sp)) != 0;
    } else if (e.kind == KIND_PAGE) {
        if (g.options3to8[3] != 255) vcall(face, 9, 6, g.options3to8[3] != 0, 0, sp);
        if (g.options3to8[4] != 255) vcall(face, 9, 7, g.options3to8[4] != 0, 0, sp);
        if (!lo32(vcall(face, 26, 0, 0, 0, sp))) vcall(face, 27, g.atlas, 0, 0, sp);
        // Takes the address of the entry's stream field, where the other kinds take its value.
        open = lo32(vcall(face, 25, r1 + offsetof(FamilyEntry, stream), 1, 0, sp)) != 0;
        if (open) load_page_images(face, e.stream, sp);
    }
    if (!open) {
        vcall(face, 4, 0, 0, 0, sp);
        return ret(0);
    }
    // Once the last release below is done, the caller holds one reference, and the entry's list
    // holds another if the cache flag was set.
    vcall(face, 3, 0, 0, 0, sp);
    if (r3) {
        vcall(face, 3, 0, 0, 0, sp);
        const u32 node = fixed_list_push_back(r1 + offsetof(FamilyEntry, faces), sizeof(FaceListNode), sp);
        ref<FaceListNode>(node).face = face;
    }
    vcall(face, 4, 0, 0, 0, sp);
    return ret(face);
}

// Find faces (slot 7): registry, style or 0, output array or 0, count; stack: code point,
// script index, reuse flag.
GUEST_FN(f_00399c40) {
    const u32 r = r0;
    // Held for the whole search, including the calls that score and make faces.
    LockGuard guard(r + offsetof(FontRegistry, lock), sp);
    const u32 style = r1 ? r1 : r + offsetof(FontRegistry, defaultStyle);
    const u32 out = r2;
    const u32 count = r3 > MAX_RESULTS ? MAX_RESULTS : r3;
    const u32 code = stack_arg(sp, 0) & 0xFFFF;
    const s32 script = s32(stack_arg(sp, 1));
    const bool reuse = (stack_arg(sp, 2) & 0xFF) != 0;
    // Cleared first, so places for which no face is made read 0.
    for (u32 i = 0; out && i < count; i++) ref<u32>(out + 4 * i) = 0;

    const TextStyle& s = ref<TextStyle>(style);
    std::vector<u32> candidates;
    const HashMap& alias_map = ref<HashMap>(r + offsetof(FontRegistry, aliases));
    // Names are taken in order up to the first empty one.
    for (u32 i = 0; i < 8 && s.names[i][0]; i++) {
        u16 name[33];
        u32 n = 0;
        for (; n < 32 && s.names[i][n]; n++) name[n] = fold(s.names[i][n]);
        name[n] = 0;
        if (alias_map.elementCount) {
            u32 key = gaddr(name), found[2];
            f_003951c4(gaddr(found), r + offsetof(FontRegistry, aliases), gaddr(&key), 0, sp);
            if (found[0]) {
                const AliasNode& a = ref<AliasNode>(found[0]);
                // An alias replaces the folded name, cut to 32 units to fit the buffer; its value
                // is not folded or looked up as an alias again.
                const u32 units = std::min<u32>((a.valueEnd - a.valueBegin) / 2, 32);
                std::memcpy(name, ptr<void>(a.valueBegin), 2 * units);
                name[units] = 0;
            }
        }
        if (const u32 family = family_of(r, name)) candidates.push_back(family);
    }
    std::vector<Result> results;
    collect(r, style, candidates, code, script, MAX_RESULTS, results, sp);
    // Only when this option is set and on are all families tried. The limit of 1 then takes the
    // first family in map order that can draw the character, not the best-scoring one.
    if (results.empty() && reg(r).options3to8[5] != 255 && reg(r).options3to8[5]) {
        candidates.clear();
        map_each(r + offsetof(FontRegistry, families), FAMILY_SHAPE,
                 [&](u32 node) { candidates.push_back(node + offsetof(FamilyNode, family)); });
        collect(r, style, candidates, code, script, 1, results, sp);
    }
    // As a last resort the first entry of the first non-empty family is taken, without asking
    // whether it can draw the character.
    if (results.empty()) {
        map_each(r + offsetof(FontRegistry, families), FAMILY_SHAPE, [&](u32 node) {
            if (!results.empty()) return;
            const u32 list = node + offsetof(FamilyNode, family) + offsetof(FontFamily, entries);
            if (ref<u32>(list) != list) results.push_back({0, ref<u32>(list) + 8});
        });
    }
    if (results.empty()) return ret(0);
    // Brings the best score to the front without sorting the rest: 900, 998, 950 becomes 998, 900,
    // 950. On a tie the earlier result stays first.
    for (u32 i = 1; i < results.size(); i++)
        if (results[i].score > results[0].score) std::swap(results[0], results[i]);

    u32 answer = 0;
    // Goes past count only while no face has been obtained, so a count of 0 still yields one face.
    for (u32 i = 0; i < results.size() && (!answer || i < count); i++) {
        const u32 entry = results[i].entry;
        u32 face = 0;
        if (reuse) {
            const u32 faces = entry + offsetof(FamilyEntry, faces);
            for (u32 n = ref<u32>(faces); n != faces && !face; n = ref<u32>(n)) {
                const u32 f = ref<FaceListNode>(n).face;
                FaceDescription d;
                if (!lo32(vcall(f, 12, gaddr(&d), 0, 0, sp))) continue;
                // An existing face is reused only if its size is within the tolerance and its
                // depth and effect kind match the style.
                if (std::fabs(d.size - s.size) <= textlit::REUSE_SIZE_TOLERANCE && d.depth == s.rendering &&
                    d.effectKind == s.effectKind) {
                    face = f;
                    // Takes a reference, so a reused face is owned by the caller just like a newly
                    // made one.
                    vcall(face, 3, 0, 0, 0, sp);
                }
            }
        }
        // The reuse flag also decides whether the new face is kept in the entry's list for later
        // searches.
        if (!face) face = lo32(vcall(r, 17, entry, style, reuse ? 1 : 0, sp));
        if (!face) continue;
        const bool stored = out && i < count;
        if (stored) {
            ref<u32>(out + 4 * i) = face;
            // The first face is both stored and returned, so it needs a second reference.
            if (!answer) vcall(face, 3, 0, 0, 0, sp);
        }
        if (!answer) {
            answer = face;
        } else if (!stored) {
            // With no output array, faces after the first have no owner and are released at once.
            vcall(face, 4, 0, 0, 0, sp);
        }
    }
    return ret(answer);
}
