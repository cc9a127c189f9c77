// The keys and record type names of animation definition files, shared by the definition loader
// and the writers of the stand-in files: a record document (in a chunk file) whose root holds a
// header record with the node and clip records, the clips holding their events and ranges.
#pragma once

namespace animkeys {

// Every record keeps its children in one array field under this key.
constexpr char16_t kChildren[] = u"children";

// Record type names.
constexpr char16_t kHeaderType[] = u"AnimationHeader";
constexpr char16_t kNodeType[] = u"AnimatedNode";
constexpr char16_t kClipType[] = u"AnimationClip";
constexpr char16_t kEventType[] = u"ClipEvent";
constexpr char16_t kRangeType[] = u"ClipRange";

// Header fields.
constexpr char16_t kHeaderValue[] = u"frameRate";  // float
constexpr char16_t kBlended[] = u"blended";        // bool
// Node field.
constexpr char16_t kNodeName[] = u"node";  // string
// Clip fields; events use the name key, ranges the name, start and end keys.
constexpr char16_t kName[] = u"name";                // string
constexpr char16_t kStart[] = u"start";              // unsigned 16-bit
constexpr char16_t kEnd[] = u"end";                  // unsigned 16-bit
constexpr char16_t kLoop[] = u"loop";                // bool
constexpr char16_t kBlendLength[] = u"blendLength";  // unsigned 16-bit
constexpr char16_t kCutIn[] = u"cutIn";              // bool
constexpr char16_t kRootMotion[] = u"rootMotion";    // bool, false when absent
constexpr char16_t kEventFrame[] = u"frame";         // unsigned 16-bit

// The interned key of a clip's animation in the blend node's record: this prefix and the name.
constexpr char16_t kBlendKeyPrefix[] = u"blend_";

}  // namespace animkeys
