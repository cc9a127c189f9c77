// Text dump of a GL shadow state: one line per recorded value, formatted by the dump's template
// expander into a 256-byte line buffer. The lines go nowhere unless a host observer is set
// (g_gl_dump_sink); the shadow is only read.
#include <initializer_list>

#include "game/gldevice/gl_caching.h"
#include "game/gldevice/gl_shadow.h"

namespace {

// Serves both as the size of the stack buffer in emit and as the capacity handed to the expander,
// so the two cannot drift apart.
constexpr u32 LINE_SIZE = 256;

// The argument words of one line: the first goes in r3, the rest on the stack; a double takes the
// next 8-aligned pair of the list (the list starts one word below an 8-aligned boundary).
struct LineArgs {
    // Starts zeroed, so words a line does not fill go out as 0. emit forwards words[0] to
    // words[8], which limits a line to nine words, padding included.
    u32 words[16] = {};
    // Index of the next free word. Index 0 is the register word and index 1 the first stack word,
    // which is why parity decides the alignment of doubles.
    u32 n = 0;
    // Returns the object itself so that a line's arguments can be chained in the order its
    // template names them.
    LineArgs& w(u32 v) {
        words[n++] = v;
        return *this;
    }
    // With n = 0 the value skips index 0 and fills 1 and 2, so r3 carries an unused 0 and the
    // double starts at the first stack word. With n = 1 no padding is needed.
    LineArgs& d(float v) {
        if ((n & 1) == 0) n++;  // list index n sits at an odd word: pad to the pair
        // A float is widened to double, as in a C variadic call, and its low word is stored first
        // to match little-endian order in memory.
        const u64 b = dbits(double(v));
        words[n++] = lo32(b);
        words[n++] = hi32(b);
        return *this;
    }
};

// Formats one line and hands it to the observer. The template has to ask for its values in the
// same order and widths in which the LineArgs were filled, since nothing here compares the two.
void emit(const char* tmpl, const LineArgs& a, u32 sp) {
    char line[LINE_SIZE];
    // Eight stack words are passed whatever the template needs. The expander receives st.sp as its
    // stack pointer and finds words[1] there first.
    StackArgs st(
        sp, {a.words[1], a.words[2], a.words[3], a.words[4], a.words[5], a.words[6], a.words[7], a.words[8]});
    f_003cbfb4(gaddr(line), LINE_SIZE, gaddr(tmpl), a.words[0], st.sp);
    // The expander has run by now even when no sink is set. The sink receives a pointer to this
    // function's local buffer, so it must copy the text if it wants to keep it after returning.
    if (g_gl_dump_sink) g_gl_dump_sink(line);
}

void word_line(const char* tmpl, u32 v, u32 sp) { emit(tmpl, LineArgs{}.w(v), sp); }
void float_line(const char* tmpl, float v, u32 sp) { emit(tmpl, LineArgs{}.d(v), sp); }
// Passes the address of an array instead of its values. The template gives the element count, as
// in @4fl for four floats, so the field must hold at least that many elements.
void addr_line(const char* tmpl, const void* p, u32 sp) { emit(tmpl, LineArgs{}.w(gaddr(p)), sp); }

// The list is circular with the head as its end mark: an empty list has head.next equal to head
// and prints nothing. The next link is read after the line went out, so a sink must not change the
// list.
void list_lines(const char* tmpl, u32 head, u32 sp) {
    for (u32 n = ref<ListHead>(head).next; n != head; n = ref<ListNode>(n).next)
        word_line(tmpl, ref<ListNode>(n).value, sp);
}

}  // namespace

// Dump of a light record (light).
GUEST_FN(f_003cee80) {
    // The lines carry no light number. When a whole shadow is dumped, f_003dae78 prints the index
    // and enabled flag just before calling this.
    const auto& l = ref<ShadowLight>(r0);
    addr_line("light ambient = @4fl", l.ambient, sp);
    addr_line("light diffuse = @4fl", l.diffuse, sp);
    addr_line("light specular = @4fl", l.specular, sp);
    addr_line("light emission = @4fl", l.emission_slot, sp);
    addr_line("light position = @4fl", l.position, sp);
    addr_line("light spot direction = @3fl", l.spot_direction, sp);
    float_line("light spot exponent = @fl", l.spot_exponent, sp);
    float_line("light spot cutoff = @fl", l.spot_cutoff, sp);
    float_line("light constant attenuation = @fl", l.constant_attenuation, sp);
    float_line("light linear attenuation = @fl", l.linear_attenuation, sp);
    float_line("light quadratic attenuation = @fl", l.quadratic_attenuation, sp);
    return ret(r0);
}

// Dump of a texture unit record (unit).
GUEST_FN(f_003d1f0c) {
    const auto& u = ref<ShadowTextureUnit>(r0);
    word_line("unit bound texture = @pt", u.bound_texture, sp);
    word_line("unit texcoord array enabled = @bo", u.tex_coord_array_enabled, sp);
    // Size goes in r3, then type, stride and pointer on the stack, matching @in @en @in @pt. The
    // casts to u32 keep the bits of the signed fields.
    emit("unit texcoord array = @in @en @in @pt",
         LineArgs{}
             .w(u32(u.tex_coord_array.size))
             .w(u.tex_coord_array.type)
             .w(u32(u.tex_coord_array.stride))
             .w(u.tex_coord_array.pointer),
         sp);
    addr_line("unit current texcoord = @4fl", u.current_tex_coord, sp);
    word_line("unit coord replace = @bo", u.coord_replace, sp);
    word_line("unit env mode = @en", u.env_mode, sp);
    addr_line("unit env color = @4cf", u.env_color, sp);
    word_line("unit combine rgb = @en", u.combine_rgb, sp);
    word_line("unit combine alpha = @en", u.combine_alpha, sp);
    float_line("unit rgb scale = @fl", u.rgb_scale, sp);
    float_line("unit alpha scale = @fl", u.alpha_scale, sp);
    // The operand and source fields are arrays of three enums, so their address is passed and @3en
    // covers all three combiner arguments.
    addr_line("unit operand rgb = @3en", u.operand_rgb, sp);
    addr_line("unit operand alpha = @3en", u.operand_alpha, sp);
    addr_line("unit source rgb = @3en", u.source_rgb, sp);
    addr_line("unit source alpha = @3en", u.source_alpha, sp);
    // A unit without a matrix stack prints no matrix line. Otherwise every entry is printed in
    // list order, not just the current matrix, and each entry's value is the address of its 16
    // floats.
    if (const u32 k = u.texture_matrix) {
        const u32 head = k + offsetof(MatrixStack, entries);
        for (u32 n = ref<ListHead>(head).next; n != head; n = ref<ListNode>(n).next)
            word_line("unit texture matrix = @16fl", ref<ListNode>(n).value, sp);
    }
    return ret(r0);
}

// Dump of a shadow (shadow): its fields in record order.
GUEST_FN(f_003dae78) {
    const auto& s = shadow_at(r0);
    // kShadowCaps and s.caps are parallel: index i names the capability in one and holds its flag
    // in the other, so both must keep the same order.
    for (u32 i = 0; i < SHADOW_CAPS; i++)
        emit("cap @en = @bo", LineArgs{}.w(kShadowCaps[i]).w(s.caps[i]), sp);
    word_line("alpha func = @en", s.alpha_func, sp);
    float_line("alpha ref = @fl", s.alpha_ref, sp);
    // GL_ZERO and GL_ONE share their values with other names: those two print as numbers.
    word_line(s.blend_src > 1 ? "blend src = @en" : "blend src = @ui", s.blend_src, sp);
    // GL_ONE_MINUS_SRC_ALPHA (0x0303) is above 1 and prints by name, while GL_ZERO prints as the
    // number 0.
    word_line(s.blend_dst > 1 ? "blend dst = @en" : "blend dst = @ui", s.blend_dst, sp);
    word_line("cull face = @en", s.cull_face_mode, sp);
    word_line("front face = @en", s.front_face, sp);
    addr_line("clear color = @4cf", s.clear_color, sp);
    float_line("clear depth = @fl", s.clear_depth, sp);
    word_line("clear stencil = @in", u32(s.clear_stencil), sp);
    // Empty slots are skipped without renumbering the rest: a plane in slot 2 still prints as
    // 0x3002, which is GL_CLIP_PLANE2. The equation goes by address after the enum and the flag.
    for (u32 i = 0; i < ptr_array_count(s.clip_planes); i++)
        if (const u32 p = ptr_array_at(s.clip_planes, i))
            emit("clip plane @en = @bo @4fl",
                 LineArgs{}
                     .w(0x3000 + i)
                     .w(ref<ShadowClipPlane>(p).enabled)
                     .w(gaddr(ref<ShadowClipPlane>(p).equation)),
                 sp);
    addr_line("current color = @4cf", s.current_color, sp);
    addr_line("color mask = @4bo", s.color_mask, sp);
    word_line("depth func = @en", s.depth_func, sp);
    word_line("depth mask = @bo", s.depth_mask, sp);
    float_line("depth near = @fl", s.depth_near, sp);
    float_line("depth far = @fl", s.depth_far, sp);
    // The mode is held as a float, the form glFogf takes, so GL_EXP (0x0800) is stored as 2048.0.
    // It therefore travels as a double and uses @ef where the integer enums use @en.
    float_line("fog mode = @ef", s.fog_mode, sp);
    float_line("fog density = @fl", s.fog_density, sp);
    float_line("fog start = @fl", s.fog_start, sp);
    float_line("fog end = @fl", s.fog_end, sp);
    addr_line("fog color = @4cf", s.fog_color, sp);
    for (u32 i = 0; i < SHADOW_HINTS; i++)
        emit("hint @en = @en", LineArgs{}.w(kShadowHints[i]).w(s.hints[i]), sp);
    addr_line("light model ambient = @4cf", s.light_model_ambient, sp);
    float_line("light model two side = @fl", s.light_model_two_side, sp);
    float_line("line width = @fl", s.line_width, sp);
    // The heading uses the plain slot index, unlike the clip planes, which print the GL enum. An
    // empty slot yields neither the heading nor the record's lines.
    for (u32 i = 0; i < ptr_array_count(s.lights); i++)
        if (const u32 p = ptr_array_at(s.lights, i)) {
            emit("light @in = @bo", LineArgs{}.w(i).w(ref<ShadowLight>(p).enabled), sp);
            f_003cee80(p, 0, 0, 0, sp);
        }
    word_line("logic op = @en", s.logic_op, sp);
    // The material is a separate record reached through a guest address, so a shadow without one
    // leaves these five lines out.
    if (s.material) {
        const auto& m = ref<ShadowMaterial>(s.material);
        addr_line("material ambient = @4cf", m.ambient, sp);
        addr_line("material diffuse = @4cf", m.diffuse, sp);
        addr_line("material specular = @4cf", m.specular, sp);
        addr_line("material emission = @4cf", m.emission, sp);
        float_line("material shininess = @fl", m.shininess, sp);
    }
    word_line("matrix mode = @en", s.matrix_mode, sp);
    // Modelview entries come out before projection entries. One loop serves both stacks, and the
    // template is chosen by comparing the current stack with the modelview one; a stack address of
    // 0 is passed over.
    for (const u32 k : {s.modelview_stack, s.projection_stack}) {
        if (!k) continue;
        const u32 head = k + offsetof(MatrixStack, entries);
        for (u32 n = ref<ListHead>(head).next; n != head; n = ref<ListNode>(n).next)
            word_line(k == s.modelview_stack ? "modelview matrix = @16fl" : "projection matrix = @16fl",
                      ref<ListNode>(n).value, sp);
    }
    addr_line("current normal = @3fl", s.current_normal, sp);
    word_line("pack alignment = @in", u32(s.pack_alignment), sp);
    word_line("unpack alignment = @in", u32(s.unpack_alignment), sp);
    float_line("point size min = @fl", s.point_size_min, sp);
    float_line("point size max = @fl", s.point_size_max, sp);
    float_line("point fade threshold = @fl", s.point_fade_threshold, sp);
    addr_line("point distance attenuation = @3fl", s.point_distance_attenuation, sp);
    float_line("point size = @fl", s.point_size, sp);
    float_line("polygon offset factor = @fl", s.polygon_offset_factor, sp);
    float_line("polygon offset units = @fl", s.polygon_offset_units, sp);
    float_line("sample coverage value = @fl", s.sample_coverage_value, sp);
    word_line("sample coverage invert = @bo", s.sample_coverage_invert, sp);
    // The box is printed whether or not the flag on the following line is set, so the two lines
    // have to be read together.
    addr_line("scissor box = @4in", s.scissor_box, sp);
    word_line("scissor box set = @bo", s.scissor_box_set, sp);
    word_line("shade model = @en", s.shade_model, sp);
    emit("stencil func = @en @in @ui",
         LineArgs{}.w(s.stencil_func).w(u32(s.stencil_ref)).w(s.stencil_value_mask), sp);
    word_line("stencil write mask = @ui", s.stencil_write_mask, sp);
    emit("stencil op = @en @en @en",
         LineArgs{}.w(s.stencil_fail).w(s.stencil_depth_fail).w(s.stencil_depth_pass), sp);
    addr_line("viewport = @4in", s.viewport, sp);
    word_line("viewport set = @bo", s.viewport_set, sp);
    // These two records share a layout with a size field, so one loop prints both. The template
    // table must stay in the same order as the pointer table.
    const ShadowArray4* arrays4[2] = {&s.vertex_array, &s.color_array};
    const char* names4[2] = {"vertex array = @in @en @in @pt", "color array = @in @en @in @pt"};
    for (u32 i = 0; i < 2; i++)
        emit(names4[i],
             LineArgs{}
                 .w(u32(arrays4[i]->size))
                 .w(arrays4[i]->type)
                 .w(u32(arrays4[i]->stride))
                 .w(arrays4[i]->pointer),
             sp);
    // Normals have a fixed three components and point sizes one, so these two arrays carry no size
    // and their lines start with the type.
    emit("normal array = @en @in @pt",
         LineArgs{}.w(s.normal_array.type).w(u32(s.normal_array.stride)).w(s.normal_array.pointer), sp);
    emit(
        "point size array = @en @in @pt",
        LineArgs{}.w(s.point_size_array.type).w(u32(s.point_size_array.stride)).w(s.point_size_array.pointer),
        sp);
    for (u32 i = 0; i < SHADOW_ARRAYS; i++)
        emit("array @en = @bo", LineArgs{}.w(kShadowArrays[i]).w(s.array_enabled[i]), sp);
    // The walk compares guest addresses with the head, so the head is passed as the record's
    // address plus the field offset. The lines show the addresses of the texture records, not
    // their contents.
    list_lines("texture = @pt", r0 + offsetof(GlShadowState, textures), sp);
    for (u32 i = 0; i < SHADOW_TEX_PARAMS; i++)
        emit("default texture @en = @en", LineArgs{}.w(kShadowTexParams[i]).w(s.default_texture_params[i]),
             sp);
    // 0x84C0 is GL_TEXTURE0, so slot 1 is headed by GL_TEXTURE1 (0x84C1). The unit's own lines
    // follow its heading because they do not say which unit they belong to.
    for (u32 i = 0; i < ptr_array_count(s.texture_units); i++)
        if (const u32 p = ptr_array_at(s.texture_units, i)) {
            word_line("texture unit @en", 0x84C0 + i, sp);
            f_003d1f0c(p, 0, 0, 0, sp);
        }
    word_line("active texture = @en", s.active_texture, sp);
    word_line("client active texture = @en", s.client_active_texture, sp);
    list_lines("buffer = @pt", r0 + offsetof(GlShadowState, buffers), sp);
    word_line("bound array buffer = @pt", s.bound_array_buffer, sp);
    word_line("bound element array buffer = @pt", s.bound_element_array_buffer, sp);
    return ret(r0);
}

// Dump of the caching device (device): its shadow.
GUEST_FN(f_003db964) {
    // A device with no shadow attached produces no lines at all.
    if (const u32 shadow = ref<GlCachingDevice>(r0).shadow) f_003dae78(shadow, 0, 0, 0, sp);
    return ret(r0);
}
