// The name tags of the visibility system: texts inside the names of a level's scene nodes (and
// of its zone-control descriptions) that say what a node becomes for the zone culler. Every test
// is a case-sensitive substring search, except the corner tag, which must begin the node's own
// name. The stand-in scenes and their writers use these same texts.
#pragma once

namespace culltags {

// A node whose tag text holds any of these gets no record.
constexpr char16_t kIgnore1[] = u"_nocull";
constexpr char16_t kIgnore2[] = u"_editor";
constexpr char16_t kIgnore3[] = u"_marker";

// Objects: tag 1 unless its veto tag is present too; tags 2 to 4 always.
constexpr char16_t kObject1[] = u"_obj";
constexpr char16_t kObject1Veto[] = u"_objref";
constexpr char16_t kObject2[] = u"_prop";
constexpr char16_t kObject3[] = u"_mesh";
constexpr char16_t kObject4[] = u"_detail";

// Portals (unless the veto is present), and the tags of portals that start open.
constexpr char16_t kPortal[] = u"_portal";
constexpr char16_t kPortalVeto[] = u"_portalframe";
constexpr char16_t kOpen1[] = u"_open";
constexpr char16_t kOpen2[] = u"_ajar";

// Zones, and the zones whose box comes from one or two named children.
constexpr char16_t kZone1[] = u"_zone";
constexpr char16_t kZone2[] = u"_room";
constexpr char16_t kSingleBounds[] = u"_box1";
constexpr char16_t kBoundsChild[] = u"bounds";
constexpr char16_t kPairedBounds[] = u"_box2";
constexpr char16_t kBoundsChildA[] = u"bounds_a";
constexpr char16_t kBoundsChildB[] = u"bounds_b";

// Objects shown or hidden by the world's state (switch group) or its fade value (fade group).
constexpr char16_t kSwitchGroup[] = u"_switch";
constexpr char16_t kFadeGroup[] = u"_fade";

// Zone-control descriptions: the kinds (exact texts) and the tag a late attach must carry.
constexpr char16_t kAttachKind[] = u"attach";
constexpr char16_t kMergeKind[] = u"merge";
constexpr char16_t kAttachFilter[] = u"_late";

// Records of these names also extend their zone's volume, unless excluded.
constexpr char16_t kExtension[] = u"_ext";
constexpr char16_t kExtensionExclusion[] = u"_noext";

// A node whose own name begins with this tag gets three more points into its box.
constexpr char16_t kCorner[] = u"corner_";

// Length in code units of a tag.
template <unsigned N>
constexpr unsigned length(const char16_t (&)[N]) {
    return N - 1;
}

}  // namespace culltags
