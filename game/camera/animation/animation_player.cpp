// The animation player: plays the named clips of one animation definition on one model. It keeps
// the current clip's time, advances it by each frame's step, wraps or stops it at the clip's
// ends, reports the clip end, its events and its ranges to optional listeners, poses the model,
// cross-fades through a blend node whose clips each have a smoothed weight, and extracts root
// motion. Times are in time units (clip frames times the time scale).
#include "game/camera/animation/animation_types.h"
#include "game/camera/ordered_tables.h"
#include "game/camera/scenegraph/search_predicates.h"
#include "guest_data.h"

GUEST_TABLE(vt_AnimationPlayer, f_00052790, f_00052858);
// Control blocks of the blend entries and of their weight tickers: nothing to destroy, free the
// block, dispose of the object.
extern u32 vt_BlendEntryBlock[];
extern u32 vt_WeightTickerBlock[];
GUEST_TABLE(vt_BlendEntryBlock, f_0005f79c, f_00051bfc, f_00051d28);
GUEST_TABLE(vt_WeightTickerBlock, f_0005f798, f_00051c10, f_00051c24);

namespace {

constexpr float TIME_SCALE = 1000.0f / 30.0f;  // time units (milliseconds) per frame at 30 frames per second
constexpr float INITIAL_TIME = 0.0f;
constexpr float SPEED = 1.0f;
constexpr float ZERO = 0.0f;
constexpr float UNIT = 1.0f;
constexpr float WEIGHT_THRESHOLD = 0.001f;
constexpr float NEGATIVE_TIME_RESET = 0.0f;
constexpr float EMPTY_RANGE_PROGRESS = 1.0f;
constexpr char16_t kBlendNodeName[] = u"blend";
// A seek that crosses more clip ends than this in one call stops there.
constexpr u32 MAX_SEEK_RESTARTS = 1024;

AnimationPlayer& pl(u32 a) { return ref<AnimationPlayer>(a); }

s32 sat(float x) { return arm_f2iz(x); }

u32 definition_of(const AnimationPlayer& p) { return p.definition.ptr.obj; }

// The clip of a name (the default clip when the definition lacks it, or there is none).
const ClipDefinition& clip_named(const AnimationPlayer& p, u32 name, u32 sp) {
    return ref<ClipDefinition>(anim::clip_or_default(definition_of(p), name, sp));
}

bool has_entries(const AnimationPlayer& p) { return p.blendEntries.size != 0; }

ClipBlendEntry& entry_of(u32 node) { return ref<ClipBlendEntry>(ref<otab::NameNode>(node).value.ptr.obj); }
u32 ticker_of(u32 node) { return entry_of(node).weight.ptr.obj; }
u32 key_of(u32 node) { return gaddr(&ref<otab::NameNode>(node).key); }

float ticker_value(u32 t, u32 sp) { return asf(lo32(f_00064bd4(t, 0, 0, 0, sp))); }
float ticker_input(u32 t, u32 sp) { return asf(lo32(f_00064b6c(t, 0, 0, 0, sp))); }

template <typename F>
void each_entry(AnimationPlayer& p, F f) {
    for (u32 n = otab::first(p.blendEntries); n; n = otab::next(p.blendEntries, n))
        if (ref<otab::NameNode>(n).value.ptr.obj) f(n);
}

void animate(u32 object, float time, u32 sp) { f_00368574(object, u32(sat(time)), 0, 0, sp); }

void weight_pass(u32 player, s32 dt, u32 sp) {
    AnimationPlayer& p = pl(player);
    if (!has_entries(p)) return;
    p.weightSum = ZERO;
    each_entry(p, [&](u32 n) {
        f_00064d1c(ticker_of(n), u32(dt), 0, 0, sp);
        p.weightSum += ticker_value(ticker_of(n), sp);
    });
    // With every weight at zero there is nothing to scale: the pose stays as it was.
    if (p.weightSum == ZERO || !p.blendNode) return;
    const float factor = UNIT / p.weightSum;
    each_entry(p, [&](u32 n) {
        ClipBlendEntry& e = entry_of(n);
        if (!e.active) return;
        const u32 key = ref<ClipDefinition>(e.clip).blendKey;
        f_00367bd8(p.blendNode, gaddr(&key), fbits(e.time), fbits(ticker_value(ticker_of(n), sp) * factor),
                   sp);
    });
    f_00367a70(p.blendNode, 0, 0, 0, sp);
}

void pose_and_motion(u32 player, u32 sp) {
    f_00051a40(player, 0, 0, 0, sp);
    f_00053a70(player, 0, 0, 0, sp);
}

// Blend targets of a (re)started clip: its entries active with the given time and target 1,
// every other entry target 0; cut sets the weights at once, otherwise they fade.
void set_targets(AnimationPlayer& p, u32 name, bool cut, bool reverse_time, const ClipDefinition& c, u32 sp) {
    each_entry(p, [&](u32 n) {
        ClipBlendEntry& e = entry_of(n);
        float target = ZERO;
        if (cu::wstr_equal(key_of(n), name, sp)) {
            e.active = 1;
            e.time = reverse_time ? float(c.endFrame - c.startFrame) * p.timeScale : ZERO;
            target = UNIT;
        }
        if (cut)
            f_00064b74(ticker_of(n), fbits(target), 0, 0, sp);
        else
            f_00064b64(ticker_of(n), fbits(target), 0, 0, sp);
    });
}

void clear_blend_map(AnimationPlayer& p, u32 sp) {
    const u32 root = p.blendEntries.parent;
    omap::reset(gaddr(&p.blendEntries));
    struct Free {
        static void nodes(u32 x, u32 sp) {
            while (x) {
                nodes(omap::node(x).right, sp);
                const u32 left = omap::node(x).left;
                auto& n = ref<otab::NameNode>(x);
                f_00051d58(gaddr(&n.value.ptr), 0, 0, 0, sp);
                cu::wstr_free(n.key, sp);
                cu::global_delete(x, sp);
                x = left;
            }
        }
    };
    Free::nodes(root, sp);
}

void release_part_nodes(AnimationPlayer& p, u32 sp) {
    for (u32 at = p.partNodes.begin; at != p.partNodes.end; at += 4) scene::release(ref<u32>(at), sp);
    p.partNodes.end = p.partNodes.begin;
}

void append_part(AnimationPlayer& p, u32 node, u32 sp) {
    u32 value = node;
    f_00052528(gaddr(&p.partNodes), p.partNodes.end, gaddr(&value), 0, sp);
}

// A new blend entry for a clip, with its weight ticker, each owned by a fresh control block;
// {0, 0} when either allocation fails.
SharedPtr new_entry(u32 clip, u32 sp) {
    const u32 t = cu::alloc_object(sizeof(FixedStepTicker), sp);
    if (!t) return {0, 0};
    const s32 length = ref<ClipDefinition>(clip).blendLength;
    f_000650f8(t, 1, fbits(float(length > 1 ? length : 1)), fbits(0.0f), sp);
    SharedPtr ticker = cu::shared_owning(t, gaddr(vt_WeightTickerBlock), sp);
    if (!ticker.ctrl) {
        f_00064d58(t, 0, 0, 0, sp);
        cu::global_delete(t, sp);
        return {0, 0};
    }
    const u32 e = cu::alloc_object(sizeof(ClipBlendEntry), sp);
    SharedPtr entry = e ? cu::shared_owning(e, gaddr(vt_BlendEntryBlock), sp) : SharedPtr{0, 0};
    if (!entry.ctrl) {
        if (e) cu::global_delete(e, sp);
        f_00051c54(gaddr(&ticker), 0, 0, 0, sp);
        return {0, 0};
    }
    ClipBlendEntry& b = ref<ClipBlendEntry>(e);
    b.active = 0;
    b.time = 0.0f;
    b.clip = clip;
    b.weight = {ticker, 0};
    return entry;
}

// Typed release of a handle whose block disposes of its object (slot 2) and frees itself (slot 1).
void release_owned(u32 handle, u32 sp) {
    SharedPtr& p = ref<SharedPtr>(handle);
    const u32 ctrl = p.ctrl;
    if (!ctrl) return;
    auto& b = ref<cu::OwningBlock>(ctrl);
    if (--b.use_count == 0) vcall(ctrl, cu::BLOCK_SLOT_DISPOSE, 0, 0, 0, sp);
    if (--b.weak_count == 0) vcall(ctrl, 1, 0, 0, 0, sp);
}

}  // namespace

// ---- life cycle ----

// constructor (player)
GUEST_FN(f_0005236c) {
    AnimationPlayer& p = pl(r0);
    p.vtable = gaddr(vt_AnimationPlayer);
    p.currentClip = WString{};
    cu::wstr_empty(p.currentClip, sp);
    p.timeScale = TIME_SCALE;
    p.time = INITIAL_TIME;
    p.clipStart = p.clipEnd = 0;
    p.speed = SPEED;
    p.flags = 0;
    p.root = p.blendNode = 0;
    p.partNodes = {0, 0, 0};
    p.baseTime = INITIAL_TIME;
    p.weightSum = ZERO;
    cu::shared_empty(p.definition.ptr, sp);
    p.definition.unused = 0;
    otab::init(p.blendEntries);
    p.endListener = p.eventListener = p.rangeListener = 0;
    for (float& v : p.motionDelta) v = INITIAL_TIME;
    p.motionNode = p.motionReference = 0;
    p.motionClip = WString{};
    cu::wstr_empty(p.motionClip, sp);
    p.motionTime = 0;
    for (float& v : p.motionSample) v = INITIAL_TIME;
    return ret(r0);
}

// bind (player, reference to the model root, definition handle, skip-parts flag)
GUEST_FN(f_00053284) {
    AnimationPlayer& p = pl(r0);
    const u32 root = ref<u32>(r1);
    if (root != p.root) {
        scene::add_ref(root, sp);
        scene::release(p.root, sp);
        p.root = root;
    }
    scene::release(p.blendNode, sp);
    p.blendNode = 0;
    const SharedPtr& handle = ref<SharedPtr>(r2);
    if (handle.obj != p.definition.ptr.obj) {
        SharedPtr old = p.definition.ptr;
        shared_copy(p.definition.ptr, handle);
        shared_release(old, sp);
    }
    clear_blend_map(p, sp);
    release_part_nodes(p, sp);
    const u32 def = definition_of(p);
    if (!def || !ref<AnimationDefinition>(def).blended) return ret(r0);
    const AnimationDefinition& d = ref<AnimationDefinition>(def);
    if (!r3) {
        for (u32 i = 0; i < cu::slot_vector_size(d.nodeNames); i++) {
            const u32 name = cu::slot_at(d.nodeNames, i).ptr.obj;
            if (!name) continue;
            if (const u32 node = lo32(f_00058e54(name, p.root, 1, 0, sp))) append_part(p, node, sp);
        }
    }
    cu::LocalText blend_name(kBlendNodeName, sp);
    const u32 blend = lo32(f_00058e18(blend_name.addr(), p.root, 0, 0, sp));
    if (!blend || lo32(f_00367a3c(blend, 0, 0, 0, sp)) < 1) return ret(r0);
    scene::add_ref(blend, sp);
    p.blendNode = blend;
    const u32 count = otab::size(d.clips);
    for (u32 i = 0; i < count; i++) {
        WString name{};
        f_0004d65c(gaddr(&name), def, i, 0, sp);
        SharedPtr entry = new_entry(lo32(f_0004c630(def, gaddr(&name), 0, 0, sp)), sp);
        if (!entry.obj) {
            // Out of memory: the entries made so far stay, the rest of the clips are not blended.
            cu::wstr_free(name, sp);
            break;
        }
        const u32 n = otab::insert_name(p.blendEntries, gaddr(&name), sp);
        if (n) {
            SharedPtr& slot = ref<otab::NameNode>(n).value.ptr;
            SharedPtr old = slot;
            slot = entry;
            if (old.obj != entry.obj) f_00051d58(gaddr(&old), 0, 0, 0, sp);
        } else {
            f_00051d58(gaddr(&entry), 0, 0, 0, sp);
        }
        cu::wstr_free(name, sp);
    }
    return ret(r0);
}

// play (player, clip name, options) -> 1 when the clip was (re)started
GUEST_FN(f_00054594) {
    AnimationPlayer& p = pl(r0);
    const u32 name = r1, options = r2;
    const u32 def = definition_of(p);
    if (!def) return ret(0);
    const ClipDefinition& c = clip_named(p, name, sp);
    bool cut = (options & PLAY_CUT) || c.cutIn;
    const bool reverse = (options & PLAY_REVERSE) || (p.flags & PLAYER_REVERSE);
    u32 result = 0;
    const bool same = cu::wstr_equal(name, gaddr(&p.currentClip), sp);
    if ((options & PLAY_RESTART) || !same || !(p.flags & PLAYER_PLAYING)) {
        const bool was_empty = p.currentClip.begin == p.currentClip.end;
        cu::wstr_assign(p.currentClip, name, sp);
        p.clipStart = sat(float(c.startFrame) * p.timeScale);
        p.clipEnd = sat(float(c.endFrame) * p.timeScale);
        p.time = reverse ? float(p.clipEnd) : float(p.clipStart);
        if (has_entries(p)) {
            cut = cut || was_empty;
            set_targets(p, gaddr(&p.currentClip), cut, (options & PLAY_REVERSE) != 0, c, sp);
        }
        result = 1;
    }
    const bool looping = (options & PLAY_LOOP) || c.loop;
    u32 flags = PLAYER_PLAYING;
    if (reverse) flags |= PLAYER_REVERSE;
    if (looping) flags |= PLAYER_LOOPING;
    if (lo32(f_0004c5fc(def, name, 0, 0, sp))) flags |= PLAYER_CLIP_KNOWN;
    p.flags = flags;
    for (float& v : p.motionDelta) v = ZERO;
    if (has_entries(p)) weight_pass(r0, 0, sp);
    pose_and_motion(r0, sp);
    return ret(result);
}

// frame step (player, dt)
GUEST_FN(f_00053d3c) {
    f_00052b80(r0, r1, 0, 0, sp);
    weight_pass(r0, s32(r1), sp);
    pose_and_motion(r0, sp);
    return ret(r0);
}

// advance with notifications (player, dt)
GUEST_FN(f_00052b80) {
    AnimationPlayer& p = pl(r0);
    if (!(p.flags & PLAYER_PLAYING)) return ret(r0);
    const float step = float(s32(r1)) * p.speed;
    const float prev = p.time;
    if (!(p.flags & PLAYER_REVERSE)) {
        p.time = prev + step;
        p.baseTime += step;
        f_00052874(r0, fbits(prev), fbits(p.time), 0, sp);
        if (p.time > float(p.clipEnd)) {
            if (p.flags & PLAYER_LOOPING) {
                p.time = step < float(p.clipEnd - p.clipStart)
                             ? p.time - float(p.clipEnd) + float(p.clipStart)
                             : float(p.clipEnd);
            } else {
                p.time = float(p.clipEnd);
                p.flags &= ~PLAYER_PLAYING;
            }
        }
    } else {
        p.time = prev - step;
        p.baseTime -= step;
        f_00052874(r0, fbits(p.time), fbits(prev), 0, sp);
        if (p.time < float(p.clipStart)) {
            if (p.flags & PLAYER_LOOPING) {
                p.time = step < float(p.clipEnd - p.clipStart) ? p.time + float(p.clipEnd - p.clipStart)
                                                               : float(p.clipEnd);
            } else {
                p.time = float(p.clipStart);
                p.flags &= ~PLAYER_PLAYING;
            }
        }
    }
    if (p.blendNode && has_entries(p)) {
        each_entry(p, [&](u32 n) {
            ClipBlendEntry& e = entry_of(n);
            if (!e.active) return;
            const u32 t = ticker_of(n);
            if (ticker_value(t, sp) < WEIGHT_THRESHOLD && ticker_input(t, sp) < WEIGHT_THRESHOLD) {
                e.active = 0;
                return;
            }
            e.time += (p.flags & PLAYER_REVERSE) ? -step : step;
            if (e.time < 0.0f) e.time = NEGATIVE_TIME_RESET;
        });
    }
    return ret(r0);
}

// notify (player, lo, hi): the clip end, the events and the ranges the step passed
GUEST_FN(f_00052874) {
    AnimationPlayer& p = pl(r0);
    const float lo = asf(r1), hi = asf(r2);
    WString clip_name{};
    cu::wstr_copy(clip_name, gaddr(&p.currentClip), sp);
    const float start = float(p.clipStart), end = float(p.clipEnd);
    const bool reverse = (p.flags & PLAYER_REVERSE) != 0;
    if (p.endListener) {
        const bool past = reverse ? p.time < start : p.time > end;
        if (past)
            vcall(p.endListener, END_LISTENER_CLIP_END, r0, (p.flags & PLAYER_LOOPING) ? 1 : 0,
                  reverse ? 1 : 0, sp);
    }
    const u32 def = definition_of(p);
    if (def && (p.eventListener || p.rangeListener)) {
        const ClipDefinition& c = clip_named(p, gaddr(&clip_name), sp);
        if (p.eventListener) {
            for (u32 i = 0; i < cu::slot_vector_size(c.events); i++) {
                const u32 event = cu::slot_at(c.events, i).ptr.obj;
                if (!event) continue;
                const float t = float(ref<ClipEvent>(event).frame) * p.timeScale;
                if ((lo < t && t <= hi) || (t == lo && (t == start || t == end)))
                    vcall(p.eventListener, EVENT_LISTENER_EVENT, event, r0, 0, sp);
            }
        }
        if (p.rangeListener) {
            for (u32 i = 0; i < cu::slot_vector_size(c.ranges); i++) {
                const u32 range = cu::slot_at(c.ranges, i).ptr.obj;
                if (!range) continue;
                const float s = float(ref<ClipRange>(range).startFrame) * p.timeScale;
                const float e = float(ref<ClipRange>(range).endFrame) * p.timeScale;
                if ((lo < s && s <= hi) || (s == lo && s == start)) {
                    vcall(p.rangeListener, RANGE_LISTENER_ENTER, range, r0, 0, sp);
                } else if (s < lo) {
                    if (lo < e && e <= hi) {
                        vcall(p.rangeListener, RANGE_LISTENER_LEAVE, range, r0, 0, sp);
                    } else if (e > hi) {
                        const s32 length = sat(e - s);
                        const float progress = length ? (hi - s) / float(length) : EMPTY_RANGE_PROGRESS;
                        vcall(p.rangeListener, RANGE_LISTENER_PROGRESS, range, r0, fbits(progress), sp);
                    }
                }
            }
        }
    }
    cu::wstr_free(clip_name, sp);
    return ret(r0);
}

// weight pass (player, dt)
GUEST_FN(f_00053c20) {
    weight_pass(r0, s32(r1), sp);
    return ret(r0);
}

// apply the pose (player)
GUEST_FN(f_00051a40) {
    AnimationPlayer& p = pl(r0);
    if (!p.root) return ret(r0);
    if (!has_entries(p)) {
        animate(p.root, p.time, sp);
        return ret(r0);
    }
    if (!p.blendNode) {
        for (u32 at = p.partNodes.begin; at != p.partNodes.end; at += 4)
            if (const u32 n = ref<u32>(at)) ref<Object3D>(n).animation_enabled = 0;
        animate(p.root, p.baseTime, sp);
    }
    for (u32 at = p.partNodes.begin; at != p.partNodes.end; at += 4) {
        const u32 n = ref<u32>(at);
        if (!n) continue;
        ref<Object3D>(n).animation_enabled = 1;
        animate(n, p.time, sp);
    }
    return ret(r0);
}

// root-motion step (player)
GUEST_FN(f_00053a70) {
    AnimationPlayer& p = pl(r0);
    const u32 m = p.motionNode;
    if (!m) return ret(r0);
    ref<Object3D>(m).animation_enabled = 1;
    const s32 now = sat(p.time);
    if (p.motionClip.begin == p.motionClip.end || now < p.motionTime ||
        !cu::wstr_equal(gaddr(&p.motionClip), gaddr(&p.currentClip), sp)) {
        const ClipDefinition& c = clip_named(p, gaddr(&p.currentClip), sp);
        animate(m, float(c.startFrame) * p.timeScale, sp);
        f_00058f3c(gaddr(p.motionSample), m, p.motionReference, 0, sp);
    }
    f_00368574(m, u32(now), 0, 0, sp);
    float position[4];
    f_00058f3c(gaddr(position), m, p.motionReference, 0, sp);
    for (int i = 0; i < 3; i++) p.motionDelta[i] += position[i] - p.motionSample[i];
    ref<Object3D>(m).animation_enabled = 0;
    p.motionTime = now;
    cu::wstr_assign(p.motionClip, gaddr(&p.currentClip), sp);
    for (int i = 0; i < 4; i++) p.motionSample[i] = position[i];
    return ret(r0);
}

// frame seek (player, frames): steps of whole frames, restarting a clip that is not looping at
// each end it reaches
GUEST_FN(f_0005406c) {
    AnimationPlayer& p = pl(r0);
    s32 step = sat(float(s32(r1)) * p.timeScale);
    const s32 length = p.clipEnd - p.clipStart;
    if (step < 0) {
        // A clip without length has nothing to wrap by: the seek stays where it is.
        if (length <= 0)
            step = 0;
        else
            step = step % length + (step % length ? length : 0);
    }
    if (p.flags & PLAYER_LOOPING) return f_00053d3c(r0, u32(step), 0, 0, sp);
    for (u32 restarts = 0; restarts < MAX_SEEK_RESTARTS; restarts++) {
        const float remaining = float(p.clipEnd) - p.time;
        if (!(remaining < float(step))) break;
        const s32 part = sat(remaining);
        f_00052b80(r0, u32(part), 0, 0, sp);
        step = sat(float(step) - remaining);
        weight_pass(r0, part, sp);
        pose_and_motion(r0, sp);
        const u32 def = definition_of(p);
        if (!def) break;
        // restart the current clip
        const ClipDefinition& c = clip_named(p, gaddr(&p.currentClip), sp);
        const bool cut = p.currentClip.begin == p.currentClip.end || c.cutIn;
        p.clipStart = sat(float(c.startFrame) * p.timeScale);
        p.clipEnd = sat(float(c.endFrame) * p.timeScale);
        const bool reverse = (p.flags & PLAYER_REVERSE) != 0;
        p.time = reverse ? float(p.clipEnd) : float(p.clipStart);
        set_targets(p, gaddr(&p.currentClip), cut, false, c, sp);
        u32 flags = PLAYER_PLAYING;
        if (reverse) flags |= PLAYER_REVERSE;
        if (c.loop) flags |= PLAYER_LOOPING;
        if (lo32(f_0004c5fc(def, gaddr(&p.currentClip), 0, 0, sp))) flags |= PLAYER_CLIP_KNOWN;
        p.flags = flags;
        for (float& v : p.motionDelta) v = ZERO;
        f_00053c20(r0, 0, 0, 0, sp);
        pose_and_motion(r0, sp);
        // A restart that leaves nothing to run toward the end (a clip without length, or a
        // reversed clip that restarts at its end) cannot take the step any further.
        if (!(float(p.clipEnd) - p.time > 0.0f)) {
            step = 0;
            break;
        }
    }
    f_00052b80(r0, u32(step), 0, 0, sp);
    weight_pass(r0, step, sp);
    pose_and_motion(r0, sp);
    return ret(r0);
}

// destructor and deleting destructor
GUEST_FN(f_00052790) {
    AnimationPlayer& p = pl(r0);
    cu::wstr_free(p.motionClip, sp);
    clear_blend_map(p, sp);
    shared_release(p.definition.ptr, sp);
    release_part_nodes(p, sp);
    if (p.partNodes.begin) cu::global_delete(p.partNodes.begin, sp);
    p.partNodes = {0, 0, 0};
    scene::release(p.blendNode, sp);
    scene::release(p.root, sp);
    cu::wstr_free(p.currentClip, sp);
    return ret(r0);
}
GUEST_FN(f_00052858) {
    f_00052790(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// ---- queries and setters ----

GUEST_FN(f_00051884) {
    AnimationPlayer& p = pl(r0);
    p.flags = (r1 & 0xFF) ? p.flags | PLAYER_PLAYING : p.flags & ~PLAYER_PLAYING;
    return ret(r0);
}
GUEST_FN(f_0005189c) {
    AnimationPlayer& p = pl(r0);
    p.flags = (r1 & 0xFF) ? p.flags | PLAYER_REVERSE : p.flags & ~PLAYER_REVERSE;
    return ret(r0);
}
GUEST_FN(f_000518f8) {
    AnimationPlayer& p = pl(r0);
    p.flags = (r1 & 0xFF) ? p.flags | PLAYER_OWNER_MARK : p.flags & ~PLAYER_OWNER_MARK;
    return ret(r0);
}
// (player, motion node, reference node)
GUEST_FN(f_00051910) {
    pl(r0).motionNode = r1;
    pl(r0).motionReference = r2;
    return ret(r0);
}
// (player, UTF-16 name): the root's descendant of the name extracts the root motion
GUEST_FN(f_0005399c) {
    AnimationPlayer& p = pl(r0);
    WString name{};
    f_00348210(gaddr(name.alloc), 0, 0, 0, sp);
    u32 n = 0;
    while (ref<u16>(r1 + 2 * n)) n++;
    f_0003dbb0(gaddr(&name), r1, r1 + 2 * n, 0, sp);
    p.motionNode = p.root ? lo32(f_00058e54(gaddr(&name), p.root, 0, 0, sp)) : 0;
    if (p.motionNode) ref<Object3D>(p.motionNode).animation_enabled = 0;
    p.motionReference = p.root;
    cu::wstr_free(name, sp);
    return ret(r0);
}
// time into the clip
GUEST_FN(f_000518b4) { return ret(u32(sat(pl(r0).time - float(pl(r0).clipStart)))); }
// the clip's length at the player's speed
GUEST_FN(f_000518d0) { return ret(u32(sat(float(pl(r0).clipEnd - pl(r0).clipStart) / pl(r0).speed))); }
// (player, clip name): that clip's length at the player's speed
GUEST_FN(f_000519cc) {
    const AnimationPlayer& p = pl(r0);
    const ClipDefinition& c = clip_named(p, r1, sp);
    const s32 length = sat(float(c.endFrame) * p.timeScale) - sat(float(c.startFrame) * p.timeScale);
    return ret(u32(sat(float(length) / p.speed)));
}
// whether the current clip moves the entity by root motion
GUEST_FN(f_0005198c) {
    const AnimationPlayer& p = pl(r0);
    if (p.currentClip.begin == p.currentClip.end || !p.motionNode) return ret(0);
    return ret(clip_named(p, gaddr(&p.currentClip), sp).rootMotion ? 1 : 0);
}
// (player, range name): whether the time lies in a range of that name (both ends inside)
GUEST_FN(f_0005216c) {
    const AnimationPlayer& p = pl(r0);
    if (!definition_of(p)) return ret(0);
    const ClipDefinition& c = clip_named(p, gaddr(&p.currentClip), sp);
    for (u32 i = 0; i < cu::slot_vector_size(c.ranges); i++) {
        const u32 range = cu::slot_at(c.ranges, i).ptr.obj;
        if (!range || !cu::wstr_equal(range, r1, sp)) continue;
        const float s = float(ref<ClipRange>(range).startFrame) * p.timeScale;
        const float e = float(ref<ClipRange>(range).endFrame) * p.timeScale;
        if (s <= p.time && p.time <= e) return ret(1);
    }
    return ret(0);
}
// (player, range name): the length of the first range of that name; 0 when there is none
GUEST_FN(f_00052228) {
    const AnimationPlayer& p = pl(r0);
    if (!definition_of(p)) return ret(0);
    const ClipDefinition& c = clip_named(p, gaddr(&p.currentClip), sp);
    for (u32 i = 0; i < cu::slot_vector_size(c.ranges); i++) {
        const u32 range = cu::slot_at(c.ranges, i).ptr.obj;
        if (!range || !cu::wstr_equal(range, r1, sp)) continue;
        const float s = float(ref<ClipRange>(range).startFrame) * p.timeScale;
        const float e = float(ref<ClipRange>(range).endFrame) * p.timeScale;
        return ret(u32(sat(e - s)));
    }
    return ret(0);
}
// whether a cross-fade is still running
GUEST_FN(f_00052308) {
    AnimationPlayer& p = pl(r0);
    bool fading = false;
    each_entry(p, [&](u32 n) {
        if (entry_of(n).active && !cu::wstr_equal(key_of(n), gaddr(&p.currentClip), sp)) fading = true;
    });
    return ret(fading ? 1 : 0);
}
// (player, dt): the root's own time moves, then the pose
GUEST_FN(f_00051b14) {
    AnimationPlayer& p = pl(r0);
    const float step = float(s32(r1)) * p.speed;
    p.baseTime += (p.flags & PLAYER_REVERSE) ? -step : step;
    f_00051a40(r0, 0, 0, 0, sp);
    return ret(r0);
}
// (player, offset): the time at the clip's start plus the offset, then the pose
GUEST_FN(f_00051b40) {
    AnimationPlayer& p = pl(r0);
    p.time = float(p.clipStart + s32(r1));
    f_00051a40(r0, 0, 0, 0, sp);
    return ret(r0);
}
// (player, name A, name B, weight w): A at w and B at 1 - w at once
GUEST_FN(f_00053e64) {
    AnimationPlayer& p = pl(r0);
    const float w = asf(r3);
    each_entry(p, [&](u32 n) {
        ClipBlendEntry& e = entry_of(n);
        e.time = ZERO;
        float value = 0.0f;
        if (cu::wstr_equal(key_of(n), r1, sp)) {
            e.active = 1;
            value = w;
        } else if (cu::wstr_equal(key_of(n), r2, sp)) {
            e.active = 1;
            value = UNIT - w;
        } else {
            e.active = 0;
        }
        f_00064b74(ticker_of(n), fbits(value), 0, 0, sp);
    });
    if (has_entries(p)) weight_pass(r0, 0, sp);
    return ret(r0);
}
// every entry inactive at weight 0
GUEST_FN(f_0005192c) {
    AnimationPlayer& p = pl(r0);
    each_entry(p, [&](u32 n) {
        f_00064b74(ticker_of(n), fbits(0.0f), 0, 0, sp);
        entry_of(n).active = 0;
        entry_of(n).time = ZERO;
    });
    return ret(r0);
}
// (player, node, total): the active clips' contributions to another node, tickers untouched
GUEST_FN(f_00051b58) {
    AnimationPlayer& p = pl(r0);
    const float total = asf(r2);
    // No node, or a total of zero (which would scale every weight to a non-number): nothing is
    // handed on, as in the weight pass.
    if (!r1 || total == 0.0f) return ret(r0);
    const float factor = UNIT / total;
    each_entry(p, [&](u32 n) {
        ClipBlendEntry& e = entry_of(n);
        if (!e.active) return;
        const u32 key = ref<ClipDefinition>(e.clip).blendKey;
        f_00367bd8(r1, gaddr(&key), fbits(e.time), fbits(ticker_value(ticker_of(n), sp) * factor), sp);
    });
    f_00367a70(r1, 0, 0, 0, sp);
    return ret(r0);
}

// ---- shared handles of the blend entries and their tickers ----

// release a handle to a blend entry
GUEST_FN(f_00051d58) {
    release_owned(r0, sp);
    return ret(r0);
}
// dispose of the entry a block owns: its ticker handle released, the entry freed
GUEST_FN(f_00051d28) {
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) {
        f_00051c54(gaddr(&ref<ClipBlendEntry>(b.object).weight.ptr), 0, 0, 0, sp);
        cu::global_delete(b.object, sp);
    }
    b.object = 0;
    return ret(r0);
}
// free a blend entry's block
GUEST_FN(f_00051bfc) {
    cu::global_delete(r0, sp);
    return ret(r0);
}
// release a handle to a ticker
GUEST_FN(f_00051c54) {
    release_owned(r0, sp);
    return ret(r0);
}
// dispose of the ticker a block owns: its arrays freed, the ticker freed
GUEST_FN(f_00051c24) {
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) {
        f_00064d58(b.object, 0, 0, 0, sp);
        cu::global_delete(b.object, sp);
    }
    b.object = 0;
    return ret(r0);
}
// free a ticker's block
GUEST_FN(f_00051c10) {
    cu::global_delete(r0, sp);
    return ret(r0);
}
