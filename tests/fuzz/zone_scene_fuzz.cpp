// Fuzz target of the zone culler's build from a level scene: the bytes are read as an M3G model,
// every node below the roots (up to a bound) is offered to the culler's scanner with its own name
// as tag text and record name, the culler is built and searched at a few points, and everything
// is destroyed again. Seeds are tagged scenes from the zone scene writer. A path that reaches a
// function not translated yet ends at that entry (exit status 3), which is not a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_target.h"
#include "game/camera/culling/culling_layout.h"
#include "game/core/heap.h"
#include "game/scene/m3g_loader.h"
#include "game/scene/scene_types.h"
#include "host.h"
#include "protos.h"
#include "test_support.h"
#include "tools/zone_scene_writer.h"

namespace {

constexpr int EXIT_UNTRANSLATED = 3;
constexpr u32 MAX_NODES = 512;
constexpr s32 GROUP_CLASS = 9;

u32 stack_pointer() {
    alignas(16) static uint8_t stack[256 << 10];
    return (gaddr(stack) + sizeof stack - 256) & ~15u;
}

void ensure_environment() {
    const u32 sp = stack_pointer();
    if (!g_base) cvtest::load_standin();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
    static bool made = false;
    if (!made) {
        f_00357a58(0, 0, 0, 0, sp);  // the name table the loader interns node set names in
        const u32 n = lo32(f_003677d4(0, 0, 0, 0, sp));  // the process-wide node lock
        scene::add_ref(n, sp);
        scene::release(n, sp);
        made = true;
    }
}

struct Input {
    const uint8_t* data;
    size_t size;
};

// Every node below `node` (itself included), depth first, up to the bound.
void collect(u32 node, std::vector<u32>& out, u32 sp) {
    if (!node || out.size() >= MAX_NODES) return;
    out.push_back(node);
    if (!scene::is_a(node, GROUP_CLASS, sp)) return;
    const auto& g = ref<Group>(node);
    for (u32 at = g.children_begin; at < g.children_end && out.size() < MAX_NODES; at += 4)
        collect(ref<u32>(at), out, sp);
}

void run(void* context) {
    const Input& input = *static_cast<const Input*>(context);
    const u32 sp = stack_pointer();
    M3gLoader loader{};
    f_00324a6c(gaddr(&loader), 0, 0, 0, sp);
    u32 view[4] = {};
    f_003529ac(gaddr(view), gaddr(input.data), u32(input.size), 0, sp);
    SharedPtr stream{gaddr(view), 0};
    WString directory{};
    f_00348210(gaddr(&directory.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&directory), 0, 0, 0, sp);
    WordVector roots{};
    f_0032aed4(gaddr(&roots), gaddr(&loader), gaddr(&stream), gaddr(&directory), StackArgs(sp, {1}).sp);

    std::vector<u32> nodes;
    for (u32 at = roots.begin; at != roots.end; at += 4) {
        const u32 root = ref<u32>(at);
        const s32 id = scene::class_id(root, sp);
        if (id == 22 || id == GROUP_CLASS || id == 14) collect(root, nodes, sp);
    }
    alignas(8) ZoneCuller culler{};
    f_000434ac(gaddr(&culler), 0, 0, 0, sp);
    for (u32 node : nodes) {
        const u32 name = node + offsetof(Object3D, name);
        f_00045ab4(gaddr(&culler), name, name, node, sp);
    }
    f_00045998(gaddr(&culler), 0, 0, 0, sp);
    f_00045998(gaddr(&culler), 0, 0, 0, sp);  // a second build runs the late pass only
    const float points[3][4] = {{0, 5, 20, 1}, {0, 5, 0, 1}, {1e30f, -1e30f, 0, 1}};
    for (const auto& p : points) f_00044d10(gaddr(&culler), culler.currentZone, gaddr(p), 0, sp);
    f_00044250(gaddr(&culler), 0, 0, 0, sp);

    for (u32 at = roots.begin; at != roots.end; at += 4) f_0003da64(ref<u32>(at), 0, 0, 0, sp);
    if (roots.begin) f_0027e660(roots.begin, 0, 0, 0, sp);
    f_00048dc4(gaddr(&directory), 0, 0, 0, sp);
    f_003659bc(gaddr(&loader), 0, 0, 0, sp);
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(zonescene::three_zones().bytes());
    // Nested zones, a zone with a missing bounds child, and a portal that touches one zone.
    zonescene::Scene s;
    s.zone("outer", {-20, 0, -20, 20, 10, 20});
    s.zone("inner", {-5, 0, -5, 5, 5, 5});
    const uint32_t volume = s.mesh("volume", {0, 0, 0, 4, 4, 4}, zonescene::VOLUME_VERTICES, 0);
    const std::string single =
        "boxed" + zonescene::tag(culltags::kZone2) + zonescene::tag(culltags::kSingleBounds);
    s.place(s.group(single, {volume}), single);
    s.portal("lonely", {30, 0, 0, 31, 2, 2}, 9, false);
    s.object("lamp_switch", {1, 1, 1, 2, 2, 2}, 10, 0xFFFFFFFFu);
    seeds.push_back(s.bytes());
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    Input input{data, size};
    const int status = fuzz_catch_exit(run, &input);
    if (status != -1 && status != EXIT_UNTRANSLATED) {
        std::fprintf(stderr, "fuzz_zone_scene: the culler build ended with status %d\n", status);
        std::abort();
    }
}
