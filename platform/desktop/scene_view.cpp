#include "platform/desktop/scene_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/animation.hpp"
#include "platform/desktop/gl_util.hpp"
#include "platform/render.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace sky::desktop {

namespace {

// Lit and fogged per vertex: on llvmpipe the fragment stage is where a frame goes, and the shapes
// here are flat-faced boxes or finely cut rounds, so per-vertex light reads the same. Only the
// backdrop (ground, pavements: a few huge faces) is fogged per pixel, from the interpolated
// offset to the eye, so that it fades evenly under the hero. Compiled once per MODE (0 lit
// surface, 1 contact shadow, 2 backdrop), so that no program carries another's branch.
const char* kModeHeads[] = {"#version 330 core\n#define MODE 0\n",
                            "#version 330 core\n#define MODE 1\n",
                            "#version 330 core\n#define MODE 2\n"};
const char* kVertex = R"(
layout(location=0) in vec3 a_pos;
layout(location=1) in vec3 a_normal;
layout(location=2) in mat4 i_model;   // per instance, locations 2..5
layout(location=6) in mat3 i_normal;  // 6..8
layout(location=9) in vec4 i_color;
uniform mat4 u_view_proj;
uniform vec3 u_eye;
uniform vec3 u_sun_dir;      // towards the sun
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec3 u_fog_color;
uniform float u_fog_density;
#if MODE == 1
out vec2 v_local; out float v_alpha;
#elif MODE == 2
out vec3 v_rel; out vec3 v_lit;
#else
out vec4 v_col;
#endif
float fog_at(vec3 rel) {
  float fd = length(rel) * u_fog_density;
  return clamp(exp(-fd * fd), 0.0, 1.0);
}
void main() {
  vec4 w = i_model * vec4(a_pos, 1.0);
  vec3 rel = w.xyz - u_eye;
  gl_Position = u_view_proj * w;
#if MODE == 1
  v_local = a_pos.xz; v_alpha = i_color.a * fog_at(rel);
#else
  vec3 n = normalize(i_normal * a_normal);
  vec3 to_eye = normalize(-rel);
  if (dot(n, to_eye) < 0.0) n = -n;  // both sides of planes and mirrored shapes
  float diffuse = max(dot(n, u_sun_dir), 0.0);
  float sky = 0.5 + 0.5 * n.y;       // a little more light from above than below
  vec3 lit = i_color.rgb * (u_ambient * (0.6 + 0.6 * sky) + u_sun_color * diffuse);
  vec3 h = normalize(u_sun_dir + to_eye);
  float s = max(dot(n, h), 0.0);
  s *= s; s *= s; s *= s; s *= s; s *= s;  // the 32nd power in five products
  lit += u_sun_color * s * 0.12;
#if MODE == 2
  v_rel = rel; v_lit = lit;
#else
  v_col = vec4(mix(u_fog_color, lit, fog_at(rel)), i_color.a);
#endif
#endif
})";

const char* kFragment = R"(
#if MODE == 1
in vec2 v_local; in float v_alpha;
#elif MODE == 2
in vec3 v_rel; in vec3 v_lit;
uniform vec3 u_fog_color;
uniform float u_fog_density;
#else
in vec4 v_col;
#endif
out vec4 o_col;
void main() {
#if MODE == 1
  float r2 = dot(v_local, v_local) * 4.0;
  o_col = vec4(0.0, 0.0, 0.0, v_alpha * clamp(1.0 - r2, 0.0, 1.0));
#elif MODE == 2
  float fd2 = dot(v_rel, v_rel) * (u_fog_density * u_fog_density);
  o_col = vec4(mix(u_fog_color, v_lit, exp(-fd2)), 1.0);
#else
  o_col = v_col;
#endif
})";

// Segments round a circle, and rings from pole to pole, by detail (coarse to fine).
constexpr int kSegments[] = {8, 12, 16, 24}, kRings[] = {6, 8, 10, 16};

struct Vert {
    Vec3 p, n;
};

struct Mesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    Vec3 half{0.5f, 0.5f, 0.5f};  // local bounds about the origin, for culling
    int order = 0;                // draws of one mesh go together; lower orders first
    bool is_closed = false;       // no back face is ever seen from outside: culled
};

// What each instanced draw reads per instance (attribute locations 2..9).
struct Instance {
    float model[16];
    float normal[9];
    float color[4];
};

struct Builder {
    std::vector<Vert> v;
    std::vector<uint32_t> i;
    void tri(uint32_t a, uint32_t b, uint32_t c) { i.insert(i.end(), {a, b, c}); }
};

void build_box(Builder& b) {
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto n : normals) {
        Vec3 u = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        Vec3 w = cross(n, u);
        auto base = static_cast<uint32_t>(b.v.size());
        for (int k = 0; k < 4; ++k) {
            float su = (k == 0 || k == 3) ? -0.5f : 0.5f, sw = (k < 2) ? -0.5f : 0.5f;
            b.v.push_back({n * 0.5f + u * su + w * sw, n});
        }
        b.tri(base, base + 1, base + 2);
        b.tri(base, base + 2, base + 3);
    }
}

// A capsule of radius 0.5 whose straight part is `straight` long (0 gives a sphere), centred.
void build_capsule(Builder& b, float straight, int seg, int rings) {
    for (int r = 0; r <= rings; ++r) {
        float phi = kPi * r / rings;  // 0 top .. pi bottom
        float y = std::cos(phi) * 0.5f, rad = std::sin(phi) * 0.5f;
        float offset = (r <= rings / 2 ? 0.5f : -0.5f) * straight;
        for (int s = 0; s <= seg; ++s) {
            float th = 2 * kPi * s / seg;
            Vec3 n{std::cos(th) * std::sin(phi), std::cos(phi), std::sin(th) * std::sin(phi)};
            b.v.push_back({{n.x * 0.5f, y + offset, n.z * 0.5f}, n});
            (void)rad;
        }
        if (r == rings / 2 && straight > 0) {  // the equator twice: the straight part between
            for (int s = 0; s <= seg; ++s) {
                float th = 2 * kPi * s / seg;
                Vec3 n{std::cos(th), 0, std::sin(th)};
                b.v.push_back({{n.x * 0.5f, -0.5f * straight, n.z * 0.5f}, n});
            }
        }
    }
    int total_rings = rings + (straight > 0 ? 1 : 0);
    for (int r = 0; r < total_rings; ++r)
        for (int s = 0; s < seg; ++s) {
            uint32_t a = r * (seg + 1) + s, c = a + seg + 1;
            b.tri(a, c, a + 1);
            b.tri(a + 1, c, c + 1);
        }
}

void build_cylinder(Builder& b, int seg) {
    for (int s = 0; s <= seg; ++s) {
        float th = 2 * kPi * s / seg;
        Vec3 n{std::cos(th), 0, std::sin(th)};
        b.v.push_back({{n.x * 0.5f, 0.5f, n.z * 0.5f}, n});
        b.v.push_back({{n.x * 0.5f, -0.5f, n.z * 0.5f}, n});
    }
    for (int s = 0; s < seg; ++s) {
        uint32_t a = s * 2;
        b.tri(a, a + 1, a + 2);
        b.tri(a + 2, a + 1, a + 3);
    }
    for (float y : {0.5f, -0.5f}) {
        Vec3 n{0, y * 2, 0};
        auto centre = static_cast<uint32_t>(b.v.size());
        b.v.push_back({{0, y, 0}, n});
        for (int s = 0; s <= seg; ++s) {
            float th = 2 * kPi * s / seg;
            b.v.push_back({{std::cos(th) * 0.5f, y, std::sin(th) * 0.5f}, n});
        }
        for (int s = 0; s < seg; ++s) b.tri(centre, centre + 1 + s, centre + 2 + s);
    }
}

void build_plane(Builder& b) {
    Vec3 n{0, 1, 0};
    b.v = {
        {{-0.5f, 0, -0.5f}, n}, {{0.5f, 0, -0.5f}, n}, {{0.5f, 0, 0.5f}, n}, {{-0.5f, 0, 0.5f}, n}};
    b.tri(0, 1, 2);
    b.tri(0, 2, 3);
}

void build_disc(Builder& b, int seg) {
    Vec3 n{0, 1, 0};
    b.v.push_back({{0, 0, 0}, n});
    for (int s = 0; s <= seg; ++s) {
        float th = 2 * kPi * s / seg;
        b.v.push_back({{std::cos(th) * 0.5f, 0, std::sin(th) * 0.5f}, n});
    }
    for (int s = 0; s < seg; ++s) b.tri(0, 1 + s, 2 + s);
}

Mesh upload(const Builder& b, Vec3 half, int order) {
    Mesh m;
    m.half = half;
    m.order = order;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.v.size() * sizeof(Vert)), b.v.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.i.size() * 4), b.i.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vert), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vert),
                          reinterpret_cast<void*>(sizeof(Vec3)));
    // The instance attributes are pointed into the frame's instance buffer at each draw.
    for (GLuint a = 2; a <= 9; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(b.i.size());
    return m;
}

// Inverse transpose of the upper 3x3, so normals stay perpendicular under uneven scale.
void normal_matrix(const gl::Mat4& m, float out[9]) {
    float a = m.m[0], b = m.m[4], c = m.m[8], d = m.m[1], e = m.m[5], f = m.m[9], g = m.m[2],
          h = m.m[6], i = m.m[10];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    if (std::fabs(det) < 1e-12f) det = 1e-12f;
    float inv = 1.0f / det;
    // Inverse transpose = cofactor matrix / det, column-major.
    out[0] = A * inv, out[1] = B * inv, out[2] = C * inv;
    out[3] = -(b * i - c * h) * inv, out[4] = (a * i - c * g) * inv,
    out[5] = -(a * h - b * g) * inv;
    out[6] = (b * f - c * e) * inv, out[7] = -(a * f - c * d) * inv, out[8] = (a * e - b * d) * inv;
}

// One solid part of a procedural figure, in the figure's own space (feet at the origin).
struct Part {
    Vec3 pivot;     // the joint it turns about
    Vec3 offset;    // centre from the pivot, before turning
    Vec3 size;      // extents
    bool is_round;  // sphere/capsule rather than box
    int group;      // 0 body, 1 head, 2 left arm, 3 right arm, 4 left leg, 5 right leg
};

const Part kFigure[] = {
    {{0, 1.0f, 0}, {0, 0.38f, 0}, {0.46f, 0.78f, 0.28f}, true, 0},        // torso
    {{0, 1.0f, 0}, {0, -0.02f, 0}, {0.40f, 0.22f, 0.26f}, false, 0},      // hips
    {{0, 1.55f, 0}, {0, 0.16f, 0}, {0.27f, 0.3f, 0.27f}, true, 1},        // head
    {{-0.3f, 1.42f, 0}, {0, -0.33f, 0}, {0.13f, 0.72f, 0.13f}, true, 2},  // arms
    {{0.3f, 1.42f, 0}, {0, -0.33f, 0}, {0.13f, 0.72f, 0.13f}, true, 3},
    {{-0.11f, 0.92f, 0}, {0, -0.45f, 0}, {0.17f, 0.92f, 0.17f}, true, 4},  // legs
    {{0.11f, 0.92f, 0}, {0, -0.45f, 0}, {0.17f, 0.92f, 0.17f}, true, 5},
};

struct Pose {
    Quat body;     // about the hips
    Vec3 lift{};   // whole-figure offset (bob)
    Quat limb[6];  // per group, about its pivot
};

}  // namespace

struct SceneView::Impl {
    struct Program {
        GLuint id = 0;
        GLint u_view_proj = -1, u_eye = -1, u_sun_dir = -1, u_sun_color = -1, u_ambient = -1,
              u_fog_color = -1, u_fog_density = -1;
    };
    Program lit, shadow, backdrop;
    GLuint program = 0, instance_vbo = 0;  // program: the lit one, 0 until init
    Mesh box, plane, disc;
    Mesh cylinders[4];  // by detail, as the rounds
    Mesh box_mirrored;  // the box's buffers, both sides drawn: a mirroring scale turns its faces
    bool is_culling = false;
    // Rounds (spheres are capsules without a straight part) by detail and straight part in tenths
    // of the diameter: each vertex is lit on llvmpipe's one drawing thread, so a figure far off
    // gets few of them.
    std::map<int, Mesh> capsules;
    float pixels_per_unit = 1;  // on screen, for a size at unit distance
    SceneStats stats;
    struct Shadow {
        Vec3 at;
        float radius, alpha;
    };
    std::vector<Shadow> shadows;
    float draw_distance = 1.0e6f, detail_scale = 1.0f;  // the player's graphics quality
    bool has_shadows = true;
    struct Deferred {
        gl::Mat4 model;
        const Mesh* mesh;
        Color color;
    };
    std::vector<Deferred> transparent;
    // Opaque draws of the frame, sorted so that each mesh is one instanced draw, near before
    // far (the rasteriser then skips shading hidden pixels), the ground and pavements last.
    struct Opaque {
        const Mesh* mesh;
        bool is_backdrop;
        float key;  // squared distance from the eye, or visit order for the backdrop
        Instance instance;
    };
    std::vector<Opaque> opaque;
    std::vector<uint32_t> order;
    std::vector<Instance> instances;  // the frame's upload: opaque, shadows, transparent
    float planes[6][4] = {};          // view frustum, inward normals
    Vec3 eye{};
    // What a pose needs from earlier frames, by figure slot: a kick shows for half a second, and
    // a figure moving on foot strides with the ground it covers.
    struct Track {
        uint32_t generation = ~0u;
        double kick_until = -1;  // real time
        Vec3 at{};
        double stride = 0;  // radians of the walk cycle
    };
    std::unordered_map<uint32_t, Track> tracks;

    const Mesh& capsule(float straight, int detail) {
        int tenths = std::clamp(static_cast<int>(std::lround(straight * 10)), 0, 200);
        int key = detail * 1000 + tenths;
        auto it = capsules.find(key);
        if (it != capsules.end()) return it->second;
        Builder b;
        build_capsule(b, tenths / 10.0f, kSegments[detail], kRings[detail]);
        // The finest first: they stand nearest the camera.
        return capsules[key] = upload(b, {0.5f, 0.5f * (1 + tenths / 10.0f), 0.5f},
                                      (3 - detail) * 201 + tenths);
    }

    // Enough segments that a round's outline strays under about half a pixel from a circle.
    int detail_for(const gl::Mat4& model) const {
        const float* a = model.m;
        float radius = 0.5f * std::max(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]),
                                       std::sqrt(a[8] * a[8] + a[9] * a[9] + a[10] * a[10]));
        Vec3 d = Vec3{a[12], a[13], a[14]} - eye;
        float pixels = detail_scale * radius * pixels_per_unit / std::max(length(d), 0.1f);
        return pixels < 6.5f ? 0 : pixels < 15.0f ? 1 : pixels < 26.0f ? 2 : 3;
    }

    // World-space half extents of the mesh's bounds under `model` (its centre is the origin).
    static Vec3 world_half(const Mesh& mesh, const gl::Mat4& m) {
        const float* a = m.m;
        Vec3 h = mesh.half;
        return {std::fabs(a[0]) * h.x + std::fabs(a[4]) * h.y + std::fabs(a[8]) * h.z,
                std::fabs(a[1]) * h.x + std::fabs(a[5]) * h.y + std::fabs(a[9]) * h.z,
                std::fabs(a[2]) * h.x + std::fabs(a[6]) * h.y + std::fabs(a[10]) * h.z};
    }

    bool is_outside_view(Vec3 c, Vec3 e) const {
        for (auto& p : planes)
            if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] + std::fabs(p[0]) * e.x +
                    std::fabs(p[1]) * e.y + std::fabs(p[2]) * e.z <
                0)
                return true;
        return false;
    }

    static Instance instance_of(const gl::Mat4& model, Color c) {
        Instance i;
        std::copy_n(model.m, 16, i.model);
        normal_matrix(model, i.normal);
        i.color[0] = c.r, i.color[1] = c.g, i.color[2] = c.b, i.color[3] = c.a;
        return i;
    }

    void draw_mesh(const Mesh& mesh, const gl::Mat4& model, Color c) {
        Vec3 centre{model.m[12], model.m[13], model.m[14]};
        Vec3 e = world_half(mesh, model);
        if (is_outside_view(centre, e)) {
            ++stats.culled;
            return;
        }
        const Mesh* use = &mesh;
        if (mesh.is_closed) {
            const float* a = model.m;
            float det = a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
                        a[8] * (a[1] * a[6] - a[5] * a[2]);
            if (det < 0) use = &box_mirrored;
        }
        if (c.a < 0.999f) {
            transparent.push_back({model, use, c});
            return;
        }
        float foot = std::max(e.x, e.z);
        bool is_backdrop = foot > 4.0f && e.y < 0.25f * foot;
        Vec3 d = centre - eye;
        float key = is_backdrop ? static_cast<float>(opaque.size()) : dot(d, d);
        opaque.push_back({use, is_backdrop, key, instance_of(model, c)});
    }

    // One instanced draw of `count` instances of `mesh` from the upload, starting at `first`.
    void draw_instances(const Mesh& mesh, size_t first, GLsizei count) {
        if (mesh.is_closed != is_culling) {
            is_culling = mesh.is_closed;
            if (is_culling)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
        }
        glBindVertexArray(mesh.vao);
        const size_t base = first * sizeof(Instance);
        auto at = [&](size_t offset) { return reinterpret_cast<void*>(base + offset); };
        const GLsizei stride = sizeof(Instance);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride,
                                  at(offsetof(Instance, model) + c * 16));
        for (GLuint c = 0; c < 3; ++c)
            glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, stride,
                                  at(offsetof(Instance, normal) + c * 12));
        glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, color)));
        glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr, count);
        ++stats.draw_calls;
        stats.triangles += mesh.count / 3 * count;
    }

    // Draws the n instances uploaded from `first` as one call per run of the same mesh.
    template <class MeshOf>
    void draw_runs(size_t first, size_t n, MeshOf mesh_of) {
        size_t k = 0;
        while (k < n) {
            const Mesh* mesh = mesh_of(k);
            size_t end = k + 1;
            while (end < n && mesh_of(end) == mesh) ++end;
            draw_instances(*mesh, first + k, static_cast<GLsizei>(end - k));
            k = end;
        }
    }

    // A shape of the given extents in object space, keeping capsule ends round.
    void draw_shape(MeshShape shape, Vec3 extents, const gl::Mat4& object, Color c) {
        switch (shape) {
            case MeshShape::Box: draw_mesh(box, object * gl::trs({}, {}, extents), c); break;
            case MeshShape::Sphere: {
                gl::Mat4 model = object * gl::trs({}, {}, extents);
                draw_mesh(capsule(0, detail_for(model)), model, c);
                break;
            }
            case MeshShape::Cylinder: {
                gl::Mat4 model = object * gl::trs({}, {}, extents);
                draw_mesh(cylinders[detail_for(model)], model, c);
                break;
            }
            case MeshShape::Plane: draw_mesh(plane, object * gl::trs({}, {}, extents), c); break;
            case MeshShape::Capsule: {
                float d = std::max({std::fabs(extents.x), std::fabs(extents.z), 1e-4f});
                float straight = std::max(std::fabs(extents.y) / d - 1.0f, 0.0f);
                float total = 1.0f + std::lround(straight * 10) / 10.0f;
                gl::Mat4 model =
                    object * gl::trs({}, {}, {extents.x, extents.y / total, extents.z});
                draw_mesh(capsule(straight, detail_for(model)), model, c);
                break;
            }
        }
    }

    Pose pose_of(const SceneObject& o) {
        Pose p;
        // The hero's figure is a child of the object whose Animator the controls drive.
        const Animator* an = nullptr;
        for (const SceneObject* at = &o; at && !an; at = at->parent())
            an = at->get_component<Animator>();
        auto& track = tracks[o.handle().index];
        const Vec3 here = o.transform().position();
        if (track.generation != o.handle().generation) track = {o.handle().generation, -1, here, 0};
        Vec3 moved = here - track.at;
        moved.y = 0;
        track.at = here;
        const float step = std::min(length(moved), 1.0f);  // a teleport is no stride
        track.stride += step * 2.4;
        if (!an) return p;
        auto has = [&](const char* n) {
            return an->has_parameter(n) && (an->get_bool(n) || an->is_trigger_set(n));
        };
        double now = time().real_time();
        if (an->has_parameter("kick") && an->is_trigger_set("kick")) track.kick_until = now + 0.5;
        float t = static_cast<float>(time().game_time());
        bool flying = has("isFlying") || has("fly");
        if (flying && !has("IdleFly")) {
            p.body = Quat::angle_axis(75, Vec3::right());       // level, head first
            p.limb[3] = Quat::angle_axis(-170, Vec3::right());  // one fist ahead
            p.limb[2] = Quat::angle_axis(-15, Vec3::right());
            p.limb[4] = Quat::angle_axis(8 + 4 * std::sin(t * 6), Vec3::right());
            p.limb[5] = Quat::angle_axis(4 - 4 * std::sin(t * 6), Vec3::right());
        } else if (has("IdleFly")) {
            p.lift = {0, 0.08f * std::sin(t * 2.5f), 0};
            p.limb[2] = Quat::angle_axis(25, Vec3::forward());
            p.limb[3] = Quat::angle_axis(-25, Vec3::forward());
            p.limb[4] = Quat::angle_axis(12, Vec3::right());
            p.limb[5] = Quat::angle_axis(-6, Vec3::right());
        } else if (has("waik")) {
            float s = std::sin(t * 9) * 35;
            p.limb[4] = Quat::angle_axis(s, Vec3::right());
            p.limb[5] = Quat::angle_axis(-s, Vec3::right());
            p.limb[2] = Quat::angle_axis(-s * 0.8f, Vec3::right());
            p.limb[3] = Quat::angle_axis(s * 0.8f, Vec3::right());
            p.body = Quat::angle_axis(8, Vec3::right());
        } else if (step > 0.004f) {  // walking (or chasing): legs keep time with the ground
            float s = std::sin(static_cast<float>(track.stride)) * 25;
            p.limb[4] = Quat::angle_axis(s, Vec3::right());
            p.limb[5] = Quat::angle_axis(-s, Vec3::right());
            p.limb[2] = Quat::angle_axis(-s * 0.7f, Vec3::right());
            p.limb[3] = Quat::angle_axis(s * 0.7f, Vec3::right());
        }
        if (has("Elc")) {
            p.limb[2] = Quat::angle_axis(-90, Vec3::right());
            p.limb[3] = Quat::angle_axis(-90, Vec3::right());
        }
        if (track.kick_until > now) p.limb[5] = Quat::angle_axis(-85, Vec3::right());
        if (an->has_parameter("hit") && an->is_trigger_set("hit"))
            p.body = Quat::angle_axis(-20, Vec3::right());
        return p;
    }

    void draw_figure(const SceneObject& o, const SkinnedMeshRenderer& smr, const gl::Mat4& object) {
        Color suit = smr.material.is_empty() ? Color{0.6f, 0.6f, 0.65f, 1} : smr.material.color();
        Color skin{0.93f, 0.76f, 0.62f, 1};
        Pose pose = pose_of(o);
        Vec3 hips{0, 1.0f, 0};
        for (auto& part : kFigure) {
            // Limb turns about its joint, then the body turns about the hips.
            Quat limb = part.group >= 2 ? pose.limb[part.group] : Quat::identity();
            Vec3 centre = part.pivot + limb * part.offset;
            Vec3 world_centre = hips + pose.body * (centre - hips) + pose.lift;
            Quat rot = pose.body * limb;
            gl::Mat4 local = gl::trs(world_centre, rot, Vec3::one());
            Color c = part.group == 1 ? skin : suit;
            if (part.is_round)
                draw_shape(part.group == 1 ? MeshShape::Sphere : MeshShape::Capsule, part.size,
                           object * local, c);
            else
                draw_shape(MeshShape::Box, part.size, object * local, c);
        }
        ++stats.figures;
    }

    void visit(const SceneObject& o, bool parent_drawn) {
        bool drawn = false;
        for (auto& comp : o.components()) {
            if (!comp->enabled()) continue;
            if (auto* mr = dynamic_cast<const MeshRenderer*>(comp.get())) {
                const Transform& t = o.transform();
                Vec3 s = t.lossy_scale();
                gl::Mat4 model = gl::trs(t.position(), t.rotation(), s);
                draw_shape(mr->shape, mr->size, model, mr->material.color());
                ++stats.meshes;
                drawn = true;
                Vec3 ext = scale(mr->size, s);
                float foot = std::max(std::fabs(ext.x), std::fabs(ext.z));
                if (!parent_drawn && mr->shape != MeshShape::Plane && foot < 8.0f)
                    add_shadow(t.position(), foot * 0.65f);
            } else if (auto* smr = dynamic_cast<const SkinnedMeshRenderer*>(comp.get())) {
                const Transform& t = o.transform();
                draw_figure(o, *smr, gl::trs(t.position(), t.rotation(), t.lossy_scale()));
                drawn = true;
                add_shadow(t.position(), 0.7f * t.lossy_scale().x);
            }
        }
        for (auto* child : o.children())
            if (child->active_in_hierarchy()) visit(*child, parent_drawn || drawn);
    }

    // A soft dark disc on the ground (y = 0) that fades and widens with height.
    void add_shadow(Vec3 at, float radius) {
        if (!has_shadows) return;
        float height = at.y;
        if (height < -0.5f || radius <= 0.01f) return;
        float fade = std::clamp(1.0f - height / 40.0f, 0.15f, 1.0f);
        Shadow s{{at.x, 0.02f, at.z}, radius * (1.0f + height * 0.02f), 0.5f * fade};
        if (is_outside_view(s.at, {s.radius, 0, s.radius})) return;
        shadows.push_back(s);
    }
};

SceneView::SceneView() : impl_(std::make_unique<Impl>()) {}
SceneView::~SceneView() = default;

bool SceneView::init(std::string& error) {
    auto& m = *impl_;
    Impl::Program* programs[] = {&m.lit, &m.shadow, &m.backdrop};
    for (int mode = 0; mode < 3; ++mode) {
        Impl::Program* p = programs[mode];
        const std::string head = kModeHeads[mode];
        p->id = gl::make_program((head + kVertex).c_str(), (head + kFragment).c_str(), error);
        if (!p->id) return false;
        auto loc = [&](const char* n) { return glGetUniformLocation(p->id, n); };
        p->u_view_proj = loc("u_view_proj"), p->u_eye = loc("u_eye");
        p->u_sun_dir = loc("u_sun_dir"), p->u_sun_color = loc("u_sun_color");
        p->u_ambient = loc("u_ambient");
        p->u_fog_color = loc("u_fog_color"), p->u_fog_density = loc("u_fog_density");
    }
    m.program = m.lit.id;
    glGenBuffers(1, &m.instance_vbo);
    // Draw order by mesh: rounds (made on first use, orders 0-803: figures' parts, which stand
    // nearest the camera), cylinders, boxes, planes, shadow discs.
    Builder b;
    build_box(b);
    m.box = upload(b, {0.5f, 0.5f, 0.5f}, 1000);
    m.box.is_closed = true;
    m.box_mirrored = m.box;
    m.box_mirrored.is_closed = false;
    m.box_mirrored.order = 1001;
    b = {};
    for (int detail = 0; detail < 4; ++detail) {
        b = {};
        build_cylinder(b, kSegments[detail]);
        m.cylinders[detail] = upload(b, {0.5f, 0.5f, 0.5f}, 900 + 3 - detail);
    }
    b = {};
    build_plane(b);
    m.plane = upload(b, {0.5f, 0, 0.5f}, 1100);
    b = {};
    build_disc(b, 12);  // soft-edged: its outline never shows
    m.disc = upload(b, {0.5f, 0, 0.5f}, 1200);
    return true;
}

void SceneView::shutdown() {
    auto& m = *impl_;
    auto drop = [](Mesh& mesh) {
        if (!mesh.vao) return;
        glDeleteVertexArrays(1, &mesh.vao);
        glDeleteBuffers(1, &mesh.vbo);
        glDeleteBuffers(1, &mesh.ebo);
        mesh = {};
    };
    m.box_mirrored = {};
    drop(m.box), drop(m.plane), drop(m.disc);
    for (Mesh& c : m.cylinders) drop(c);
    for (auto& [k, mesh] : m.capsules) drop(mesh);
    m.capsules.clear();
    if (m.instance_vbo) glDeleteBuffers(1, &m.instance_vbo);
    m.instance_vbo = 0;
    for (auto* p : {&m.lit, &m.shadow, &m.backdrop})
        if (p->id) glDeleteProgram(p->id), *p = {};
    m.program = 0;
}

void SceneView::set_quality(float draw_distance, bool has_shadows, float detail) {
    impl_->draw_distance = draw_distance;
    impl_->has_shadows = has_shadows;
    impl_->detail_scale = detail;
}

void SceneView::draw(int width, int height) {
    auto& m = *impl_;
    m.stats = {};
    Camera* cam = Camera::current();
    Color bg = cam ? cam->background : Color{0.05f, 0.06f, 0.09f, 1};
    glViewport(0, 0, width, height);
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!cam || !m.program || height <= 0) return;

    const Transform& ct = cam->object().transform();
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    float n = std::max(cam->near_clip, 0.01f),
          f = std::max(std::min(cam->far_clip, m.draw_distance), n + 1);
    gl::Mat4 view_proj =
        gl::perspective(std::clamp(cam->field_of_view, 1.0f, 179.0f), aspect, n, f) *
        gl::view_from(ct.position(), ct.rotation());
    Light* sun = Light::sun();
    Vec3 dir = sun ? sun->direction : Vec3{-0.3f, -1.0f, 0.4f};
    Vec3 to_sun = normalized(-dir);
    if (length(to_sun) < 0.5f) to_sun = {0, 1, 0};
    Color sc = sun ? sun->color : Color{1, 0.97f, 0.9f, 1};
    float si = sun ? sun->intensity : 1.0f;
    Color amb = sun ? sun->ambient : Color{0.35f, 0.38f, 0.45f, 1};

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the view turns the world right-handed, so outward faces wind clockwise
    m.is_culling = false;
    glDisable(GL_BLEND);
    Vec3 eye = ct.position();
    for (auto* p : {&m.shadow, &m.backdrop, &m.lit}) {
        glUseProgram(p->id);
        glUniformMatrix4fv(p->u_view_proj, 1, GL_FALSE, view_proj.m);
        glUniform3f(p->u_eye, eye.x, eye.y, eye.z);
        glUniform3f(p->u_sun_dir, to_sun.x, to_sun.y, to_sun.z);
        glUniform3f(p->u_sun_color, sc.r * si, sc.g * si, sc.b * si);
        glUniform3f(p->u_ambient, amb.r, amb.g, amb.b);
        glUniform3f(p->u_fog_color, bg.r, bg.g, bg.b);
        glUniform1f(p->u_fog_density, 1.0f / (f * 0.45f));
    }

    // Frustum planes from the rows of view_proj (clip space -w <= x, y, z <= w).
    const float* vp = view_proj.m;
    auto row = [&](int r, int k) { return vp[k * 4 + r]; };
    for (int p = 0; p < 6; ++p) {
        int r = p / 2;
        float sign = (p % 2 == 0) ? 1.0f : -1.0f;
        float len = 0;
        for (int k = 0; k < 4; ++k) {
            m.planes[p][k] = row(3, k) + sign * row(r, k);
            if (k < 3) len += m.planes[p][k] * m.planes[p][k];
        }
        len = std::sqrt(std::max(len, 1e-20f));
        for (float& v : m.planes[p]) v /= len;
    }
    m.eye = eye;
    m.pixels_per_unit = 0.5f * static_cast<float>(height) /
                        std::tan(0.5f * std::clamp(cam->field_of_view, 1.0f, 179.0f) * kDegToRad);

    m.shadows.clear();
    m.transparent.clear();
    m.opaque.clear();
    auto& w = world();
    for (auto* root : w.roots())
        if (root->active_in_hierarchy()) m.visit(*root, false);
    for (auto* root : w.kept_roots())
        if (root->active_in_hierarchy()) m.visit(*root, false);

    m.order.resize(m.opaque.size());
    for (uint32_t k = 0; k < m.order.size(); ++k) m.order[k] = k;
    std::sort(m.order.begin(), m.order.end(), [&](uint32_t a, uint32_t b) {
        const auto &x = m.opaque[a], &y = m.opaque[b];
        if (x.is_backdrop != y.is_backdrop) return y.is_backdrop;
        if (x.mesh->order != y.mesh->order) return x.mesh->order < y.mesh->order;
        if (x.mesh != y.mesh) return x.mesh < y.mesh;
        return x.key < y.key;
    });
    m.instances.clear();
    for (uint32_t k : m.order) m.instances.push_back(m.opaque[k].instance);
    const size_t shadows_at = m.instances.size();
    for (auto& s : m.shadows)
        m.instances.push_back(
            m.instance_of(gl::trs(s.at, {}, {s.radius * 2, 1, s.radius * 2}), {0, 0, 0, s.alpha}));
    const size_t transparent_at = m.instances.size();
    for (auto& d : m.transparent) m.instances.push_back(m.instance_of(d.model, d.color));
    glBindBuffer(GL_ARRAY_BUFFER, m.instance_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.instances.size() * sizeof(Instance)),
                 m.instances.data(), GL_STREAM_DRAW);

    // The backdrop sorts last; it has its own program (fog per pixel).
    size_t solid = 0;
    while (solid < m.order.size() && !m.opaque[m.order[solid]].is_backdrop) ++solid;
    m.draw_runs(0, solid, [&](size_t k) { return m.opaque[m.order[k]].mesh; });
    if (solid < m.order.size()) {
        glUseProgram(m.backdrop.id);
        m.draw_runs(solid, m.order.size() - solid,
                    [&](size_t k) { return m.opaque[m.order[solid + k]].mesh; });
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    glUseProgram(m.shadow.id);
    if (!m.shadows.empty())
        m.draw_instances(m.disc, shadows_at, static_cast<GLsizei>(m.shadows.size()));
    m.stats.shadows = static_cast<int>(m.shadows.size());
    glDisable(GL_POLYGON_OFFSET_FILL);
    glUseProgram(m.lit.id);
    m.draw_runs(transparent_at, m.transparent.size(),
                [&](size_t k) { return m.transparent[k].mesh; });
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    m.is_culling = false;
    glBindVertexArray(0);
}

const SceneStats& SceneView::stats() const { return impl_->stats; }

}  // namespace sky::desktop
