// The level data parser: a level's data document is opened and every element of its element
// list becomes one record of the level data set: a waypoint, a waypoint link, a tree entry, or a
// node description built from the element's other components. Also the set's destructors.
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unordered_set>

#include "game/docs/types.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/level_data_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"
#include "guest_data.h"
#include "protos.h"

using namespace levelkeys;

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};

LevelDataSet& set_at(u32 a) { return ref<LevelDataSet>(a); }

// ---- records ----

void destroy_waypoint(u32 w, u32 sp) {
    gd::free_string(ref<LevelWaypoint>(w).nodeName, sp);
    gd::free_string(ref<LevelWaypoint>(w).kind, sp);
}
void destroy_link(u32 l, u32 sp) {
    gd::free_string(ref<LevelWaypointLink>(l).secondNode, sp);
    gd::free_string(ref<LevelWaypointLink>(l).firstNode, sp);
}
void destroy_tree_entry(u32 t, u32 sp) {
    auto& e = ref<LevelTreeEntry>(t);
    for (WString* s : {&e.textKey, &e.parentName, &e.secondText, &e.name}) gd::free_string(*s, sp);
}

template <void (*Destroy)(u32, u32)>
u64 dispose_record(u32 block, u32, u32, u32, u32 sp) {
    return gd::dispose_held(block, Destroy, sp);
}

// A new record of `size` bytes whose texts (at the given offsets) are empty and whose other bytes
// are 0, held by `p` through a control block of the table.
u32 new_record(SharedPtr& slot, u32 size, std::initializer_list<u32> texts, u32 control, u32 sp) {
    const u32 r = gd::allocate(size, sp);
    if (!r) return 0;
    std::memset(ptr<void>(r), 0, size);
    for (u32 t : texts) gd::empty_string(ref<WString>(r + t), sp);
    SharedPtr p;
    gd::own(p, r, control, sp);
    gd::replace(slot, p, sp);
    return r;
}

u32 waypoint_control() {
    static u32 table[3];
    return gd::control_table(table, "level_waypoint_dispose", dispose_record<destroy_waypoint>);
}
u32 link_control() {
    static u32 table[3];
    return gd::control_table(table, "level_link_dispose", dispose_record<destroy_link>);
}
u32 tree_control() {
    static u32 table[3];
    return gd::control_table(table, "level_tree_entry_dispose", dispose_record<destroy_tree_entry>);
}

// ---- components ----

// Element placement := parent x local (the rigid-transform product: basis times basis; basis times
// local origin plus parent origin).
btTransform transform_of(const float* t) {
    return btTransform(btMatrix3x3(t[0], t[1], t[2], t[4], t[5], t[6], t[8], t[9], t[10]),
                       btVector3(t[12], t[13], t[14]));
}

void place(float* out, const float* parent, const float* local) {
    const btTransform t = transform_of(parent) * transform_of(local);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) out[4 * i + j] = t.getBasis()[i][j];
        out[4 * i + 3] = 0.0f;
        out[12 + i] = t.getOrigin()[i];
    }
    out[15] = 0.0f;
}

// The field (its old text released) becomes the file-name part of the path.
void file_name_of(WString& field, const WString& path, u32 sp) {
    gd::free_string(field, sp);
    f_00103a64(gaddr(&field), gaddr(&path), 0, 0, sp);
}

void read_into(WString& field, const DocCursor& c, const char16_t* key, u32 sp) {
    gd::free_string(field, sp);
    gd::read_text(field, c, key, sp);
}

// Appends a cursor; the first append makes room for every component still to come (`left`),
// a full list doubles.
void append_cursor(ObjectVector& v, const DocCursor& c, u32 left, u32 sp) {
    if (v.end == v.cap_end) {
        const u32 n = (v.end - v.begin) / sizeof(DocCursor);
        gd::reserve(v, n ? 2 * n : left, sizeof(DocCursor), sp);
        if (v.end == v.cap_end) return;
    }
    ref<DocCursor>(v.end) = c;
    v.end += sizeof(DocCursor);
}

struct Element {
    const WString& nodeName;
    const WString& sourceName;
    SharedPtr waypoint{}, link{}, tree{};
    bool sawWaypoint = false, sawLink = false, sawTree = false;
    ObjectVector others{};
    float placement[16] = {};
};

void component(Element& e, const DocCursor& c, const WString& name, const float* parent, u32 left, u32 sp) {
    if (gd::equals(name, kPlacementComponent)) {
        float local[16];
        f_001041cc(gaddr(&c), gaddr(local), 0, 0, sp);
        place(e.placement, parent, local);
    } else if (gd::equals(name, kWaypointComponent)) {
        const u32 w = new_record(e.waypoint, sizeof(LevelWaypoint),
                                 {offsetof(LevelWaypoint, kind), offsetof(LevelWaypoint, nodeName)},
                                 waypoint_control(), sp);
        if (w) {
            file_name_of(ref<LevelWaypoint>(w).nodeName, e.nodeName, sp);
            read_into(ref<LevelWaypoint>(w).kind, c, kWaypointKind, sp);
        }
        e.sawWaypoint = true;
    } else if (gd::equals(name, kLinkComponent)) {
        const u32 l = new_record(e.link, sizeof(LevelWaypointLink), {0, sizeof(WString)}, link_control(), sp);
        if (l) {
            WString* ends[2] = {&ref<LevelWaypointLink>(l).firstNode, &ref<LevelWaypointLink>(l).secondNode};
            for (u32 i = 0; i < 2; i++) {
                const gd::DocText node(gd::child(c, kLinkEnds[i], sp), kLinkEndNode, sp);
                file_name_of(*ends[i], node.text(), sp);
            }
        }
        e.sawLink = true;
    } else if (gd::equals(name, kTreeComponent)) {
        const u32 t = new_record(e.tree, sizeof(LevelTreeEntry), {0, 20, 40, 60}, tree_control(), sp);
        if (t) {
            auto& entry = ref<LevelTreeEntry>(t);
            WString* texts[4] = {&entry.name, &entry.secondText, &entry.parentName, &entry.textKey};
            for (u32 i = 0; i < 4; i++) read_into(*texts[i], c, kTreeTexts[i], sp);
            entry.flag = gd::read_bool(c, kTreeFlag, false, sp) ? 1 : 0;
        }
        e.sawTree = true;
    } else {
        append_cursor(e.others, c, left, sp);
    }
}

// A node description of the element, appended to the first list.
void add_description(LevelDataSet& set, Element& e, u32 sp) {
    const u32 d = gd::allocate(sizeof(LevelNodeDescription), sp);
    if (!d) return;
    f_000faf48(d, 0, 0, 0, sp);
    SharedPtr p{};
    f_000fae78(gaddr(&p), d, 0, 0, sp);
    f_000fdbc4(d, gaddr(&e.nodeName), gaddr(&e.sourceName), gaddr(e.placement),
               StackArgs(sp, {gaddr(&e.others)}).sp);
    gd::append_slot(set.descriptions, p, sp);
    shared_release(p, sp);
}

void empty_lists(LevelDataSet& s, u32 sp) {
    for (ObjectVector* v : {&s.descriptions, &s.waypoints, &s.links, &s.treeEntries})
        gd::release_slots(*v, sp);
}

// The sets whose last level start did not read its document.
std::unordered_set<u32>& unread_sets() {
    static std::unordered_set<u32> sets;
    return sets;
}

// Whether something is at the path (the file system's describe, slot 6).
bool present(u32 path, u32 sp) {
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp));
    u32 info[2] = {0, 0};
    return fs && (lo32(vcall(fs, 6, path, gaddr(info), 0, sp)) & 0xFF);
}

// A path that holds ".." would reach outside the asset folder.
bool escapes(const WString& path) {
    for (u32 at = path.begin; at + 4 <= path.end; at += 2)
        if (ref<u16>(at) == u'.' && ref<u16>(at + 2) == u'.') return true;
    return false;
}

}  // namespace

GUEST_TABLE(vt_LevelDataSet, f_0010755c, f_001076d8);

// Parser (set, element cursor, parent placement): the element becomes exactly one record. An
// element without a placement component stands at its parent's placement.
GUEST_FN(f_001054bc) {
    auto& set = set_at(r0);
    const DocCursor element = ref<DocCursor>(r1);
    const float* parent = ptr<float>(r2);
    const DocValueRef components = gd::child_array(element, kComponentList, sp);
    const gd::DocText nodeName(element, kNodeName, sp), sourceName(element, kSourceName, sp);
    Element e{nodeName.text(), sourceName.text()};
    std::memcpy(e.placement, parent, sizeof e.placement);

    const u32 n = components.node == -1 ? 0 : gd::element_count(components, sp);
    for (u32 i = 0; i < n; i++) {
        const DocCursor c = gd::element(components, i, sp);
        const gd::DocText name(c, sp);
        component(e, c, name.text(), parent, n - i, sp);
    }

    if (e.sawWaypoint && e.waypoint.obj) {
        auto& w = ref<LevelWaypoint>(e.waypoint.obj);
        std::memcpy(w.position, &e.placement[12], sizeof w.position);
        const float up[4] = {e.placement[1], e.placement[5], e.placement[9], 0.0f};
        std::memcpy(w.up, up, sizeof up);
        gd::append_slot(set.waypoints, e.waypoint, sp);
    } else if (e.sawLink && e.link.obj) {
        gd::append_slot(set.links, e.link, sp);
    } else if (e.sawTree && e.tree.obj) {
        gd::append_slot(set.treeEntries, e.tree, sp);
    } else if (!e.sawWaypoint && !e.sawLink && !e.sawTree) {
        add_description(set, e, sp);
    }
    for (SharedPtr* s : {&e.waypoint, &e.link, &e.tree}) shared_release(*s, sp);
    gd::free_list(e.others, sp);
    return 0;
}

bool level_data_loaded(u32 set) { return unread_sets().count(set) == 0; }

// Level start (set, path of the level's data document): the set emptied, then every element of
// the document's element list parsed with the identity as parent placement. A document that does
// not load, or loads without elements, leaves the set empty, is reported, and marks the set unread
// until a later start reads a document with elements.
GUEST_FN(f_001076f4) {
    auto& set = set_at(r0);
    empty_lists(set, sp);
    unread_sets().insert(r0);
    if (escapes(ref<WString>(r1))) {
        std::fprintf(stderr, "[LEVEL] refused a level data path holding \"..\"\n");
        return 0;
    }
    alignas(8) DataDocument document{};
    f_0033b44c(gaddr(&document), r1, 0, 0, sp);
    if (!document.loaded)
        std::fprintf(stderr, "[LEVEL] level data did not load file=%s reason=%s progress=not saved\n",
                     ps::narrow(ref<WString>(r1)).c_str(), present(r1, sp) ? "damaged" : "missing");
    DocCursor root{};
    f_003367e0(gaddr(&root), gaddr(&document), 0, 0, sp);
    const DocCursor body = gd::child(gd::child(root, kDataRoot, sp), kDataBody, sp);
    const DocValueRef elements = gd::child_array(body, kElementList, sp);
    const u32 n = elements.node == -1 ? 0 : gd::element_count(elements, sp);
    if (document.loaded && n > 0)
        unread_sets().erase(r0);
    else if (document.loaded)
        std::fprintf(stderr, "[LEVEL] level data holds no elements file=%s progress=not saved\n",
                     ps::narrow(ref<WString>(r1)).c_str());
    for (u32 i = 0; i < n; i++) {
        const DocCursor element = gd::element(elements, i, sp);
        f_001054bc(r0, gaddr(&element), gaddr(kIdentity), 0, sp);
    }
    f_0033757c(gaddr(&document), 0, 0, 0, sp);
    return 0;
}

// Destructor: every entry of the four lists released, then their storage freed from the last.
GUEST_FN(f_0010755c) {
    unread_sets().erase(r0);
    auto& s = set_at(r0);
    empty_lists(s, sp);
    for (ObjectVector* v : {&s.treeEntries, &s.links, &s.waypoints, &s.descriptions}) gd::free_list(*v, sp);
    return ret(r0);
}

GUEST_FN(f_001076d8) {
    f_0010755c(r0, 0, 0, 0, sp);
    gd::free_block(r0, sp);
    return ret(r0);
}
