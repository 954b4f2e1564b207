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
// here are flat-faced boxes or finely cut rounds, so per-vertex light reads the same. The backdrop
// (ground, pavements: a few huge faces) is fogged per pixel, from the interpolated offset to the
// eye, so that it fades evenly under the hero; the street grid, kerbs, facades and the sky are
// worked out per pixel from the shape's own size and place, so no texture is ever made. Compiled
// once per MODE (0 lit surface, 1 contact shadow, 2 backdrop, 3 facade, 4 sky), so that no
// program carries another's work.
const char* kModeHeads[] = {"#define MODE 0\n", "#define MODE 1\n", "#define MODE 2\n",
                            "#define MODE 3\n", "#define MODE 4\n"};
// The sources are platform/desktop/shaders/, embedded at build time (cmake/shaders.cmake).
const char* kVertex =
#include "shaders/scene.vert.inc"
    ;

const char* kFragment =
#include "shaders/scene.frag.inc"
    ;

// The smaller picture of the 3D view stretched (linear) over the window: the window's rectangle
// as two triangles, textured and nothing else, with the picture kept as BGRA, which llvmpipe
// copies on its fast path for plain textured rectangles; its framebuffer blit of the same took
// about 5 ns a window pixel.
const char* kPresentVertex =
#include "shaders/present.vert.inc"
    ;
const char* kPresentFragment =
#include "shaders/present.frag.inc"
    ;

// The most pixels the 3D view draws: 1280x720 itself, and a bigger window gets three fifths
// of that stretched onto it, since its stretch and the UI over it cost by the window's pixels.
constexpr double kSceneFullPixels = 1280.0 * 720.0, kScenePixelBudget = 0.6 * kSceneFullPixels;

// Segments round a circle, and rings from pole to pole, by detail (coarse to fine).
constexpr int kSegments[] = {8, 12, 16, 24}, kRings[] = {6, 8, 10, 16};

// Uploaded byte for byte: upload() takes sizeof(Vec3) as the normal's offset and sizeof(Vert) as
// the stride, so a field put before or between these two would shift what the shader reads.
struct Vert {
    Vec3 p, n;
};

// Names of GL buffers, not their owner. box_mirrored and facade_box are plain copies of box and
// share its buffers, so just one of the three may be handed to glDelete, which shutdown() sees to.
struct Mesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    Vec3 half{0.5f, 0.5f, 0.5f};  // local bounds about the origin, for culling
    int order = 0;                // draws of one mesh go together; lower orders first
    // Set for the box and its facade copy alone. draw_mesh() puts box_mirrored in place of any
    // closed mesh under a mirroring scale, so another closed shape would need a mirrored copy of
    // its own and a choice there.
    bool is_closed = false;       // no back face is ever seen from outside: culled
    bool is_facade = false;       // drawn with the facade program
};

// What each instanced draw reads per instance (attribute locations 2..9).
struct Instance {
    // The struct is floats throughout, so it has no padding: 132 bytes, with the normal at 64, the
    // colour at 100 and the style at 116. The model matrix is stored column by column, and each
    // column feeds one vec4 attribute.
    float model[16];
    float normal[9];
    float color[4];
    // The vertex shader also takes 4 as a flame and 5 as a spark. It tests the kind at half steps
    // (above 2.5, 3.5, 4.5), so no exact float comparison is needed.
    float style[4];  // surface kind (0 plain, 1 facade, 2 street, 3 glow), then its numbers
};

// Vertices and indices gathered in memory for upload(). The capsule, the cylinder's side, the
// plane and the disc count their indices from 0, so those builders need an empty Builder; the box
// and add_facet() count from the vertices already there.
struct Builder {
    std::vector<Vert> v;
    std::vector<uint32_t> i;
    void tri(uint32_t a, uint32_t b, uint32_t c) { i.insert(i.end(), {a, b, c}); }
};

// u and w are picked so that u x w gives the normal n: for n = +X, u is +Y and w is +Z. The
// corners go round the face in that order, so all six faces are wound alike, which back-face
// culling relies on. Faces share no corners because each has its own normal, which makes 24
// vertices and 36 indices.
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
    // `rings` must be even, as the values in kRings are, so that one row falls on the equator.
    // With 6 rings and a straight part, rows 0 to 3 belong to the upper end, the equator is
    // repeated for the lower end, and rows 4 to 6 follow: 8 rows with 7 bands between them.
    for (int r = 0; r <= rings; ++r) {
        float phi = kPi * r / rings;  // 0 top .. pi bottom
        float y = std::cos(phi) * 0.5f, rad = std::sin(phi) * 0.5f;
        float offset = (r <= rings / 2 ? 0.5f : -0.5f) * straight;
        // The seam is stored twice, at s = 0 and at s = seg, so a row holds seg + 1 vertices; the
        // index arithmetic below depends on that count.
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
            // c is the vertex under a in the next row. With 8 segments, row 1 and column 2 give a
            // = 11 and c = 20, and the quad 11, 12, 21, 20 is cut into two triangles. At the poles
            // one triangle of each quad shrinks to next to nothing, which does no harm to the
            // picture.
            uint32_t a = r * (seg + 1) + s, c = a + seg + 1;
            b.tri(a, c, a + 1);
            b.tri(a + 1, c, c + 1);
        }
}

// The side and the caps keep separate vertices, because a point on the rim needs an outward normal
// for the side and an upright one for the cap.
void build_cylinder(Builder& b, int seg) {
    for (int s = 0; s <= seg; ++s) {
        float th = 2 * kPi * s / seg;
        Vec3 n{std::cos(th), 0, std::sin(th)};
        b.v.push_back({{n.x * 0.5f, 0.5f, n.z * 0.5f}, n});
        b.v.push_back({{n.x * 0.5f, -0.5f, n.z * 0.5f}, n});
    }
    for (int s = 0; s < seg; ++s) {
        // The side's vertices come in pairs, top at even indices and bottom at odd ones, so a quad
        // uses a to a + 3: segment 3 uses vertices 6, 7, 8 and 9.
        uint32_t a = s * 2;
        b.tri(a, a + 1, a + 2);
        b.tri(a + 2, a + 1, a + 3);
    }
    // Both caps are wound the same way round, so seen from outside one of them is a back face.
    // That works because cylinders leave is_closed false and are drawn without culling.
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

// Flat-shaded triangles, each with its own normal (outward: away from `inside`).
void add_facet(Builder& b, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 inside) {
    Vec3 n = normalized(cross(p1 - p0, p2 - p0));
    // A normal pointing towards `inside` is turned round, and two corners are swapped with it so
    // the winding still agrees. Callers may therefore list corners in either direction, but
    // `inside` must not lie in the facet's own plane, where the test could not tell the sides
    // apart.
    if (dot(n, p0 - inside) < 0) n = -n, std::swap(p1, p2);
    auto base = static_cast<uint32_t>(b.v.size());
    b.v.push_back({p0, n});
    b.v.push_back({p1, n});
    b.v.push_back({p2, n});
    b.tri(base, base + 1, base + 2);
}

// The guide arrow in a unit box: a square shaft from the back to 0.05, and a head to the tip at
// +0.5 made of two crossed wedges, one flat and one upright, so that it keeps an arrow's outline
// from above and from the side and shows a cross, not a flat bar, from behind.
void build_arrow(Builder& b) {
    const float w = 0.16f, back = -0.5f, neck = 0.05f;
    const Vec3 shaft_mid{0, 0, (back + neck) / 2};
    Vec3 c[8];
    for (int k = 0; k < 8; ++k) c[k] = {(k & 1) ? w : -w, (k & 2) ? w : -w, (k & 4) ? neck : back};
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (auto& f : faces) {
        add_facet(b, c[f[0]], c[f[1]], c[f[2]], shaft_mid);
        add_facet(b, c[f[0]], c[f[2]], c[f[3]], shaft_mid);
    }
    // A wedge: a triangle `span` wide across `across`, `thick` deep along `depth`, tip at +0.5.
    auto wedge = [&b, neck](Vec3 across, Vec3 depth, float span, float thick) {
        const Vec3 tip{0, 0, 0.5f}, mid{0, 0, 0.2f};
        const Vec3 l = across * -span + Vec3{0, 0, neck}, r = across * span + Vec3{0, 0, neck};
        const Vec3 up = depth * thick, down = depth * -thick;
        add_facet(b, l + up, r + up, tip + up, mid);        // one face
        add_facet(b, l + down, r + down, tip + down, mid);  // the other
        add_facet(b, l + up, r + up, r + down, mid);        // the back
        add_facet(b, l + up, r + down, l + down, mid);
        for (const Vec3& side : {l, r}) {  // the two slopes to the tip
            add_facet(b, side + up, tip + up, tip + down, mid);
            add_facet(b, side + up, tip + down, side + down, mid);
        }
    };
    wedge({1, 0, 0}, {0, 1, 0}, 0.5f, 0.12f);  // flat
    wedge({0, 1, 0}, {1, 0, 0}, 0.5f, 0.1f);   // upright
}

void build_plane(Builder& b) {
    Vec3 n{0, 1, 0};
    b.v = {
        {{-0.5f, 0, -0.5f}, n}, {{0.5f, 0, -0.5f}, n}, {{0.5f, 0, 0.5f}, n}, {{-0.5f, 0, 0.5f}, n}};
    b.tri(0, 1, 2);
    b.tri(0, 2, 3);
}

// A fan round vertex 0, with the first rim point repeated at the end to close it. The contact
// shadow's shader reads a_pos and fades to nothing at a distance of 0.5 from the middle, so the
// radius here and the factor 4 there belong together.
void build_disc(Builder& b, int seg) {
    Vec3 n{0, 1, 0};
    b.v.push_back({{0, 0, 0}, n});
    for (int s = 0; s <= seg; ++s) {
        float th = 2 * kPi * s / seg;
        b.v.push_back({{std::cos(th) * 0.5f, 0, std::sin(th) * 0.5f}, n});
    }
    for (int s = 0; s < seg; ++s) b.tri(0, 1 + s, 2 + s);
}

// The vertex array records the index buffer and the pointers of attributes 0 and 1, so it is bound
// before them and released at the end, before other code binds buffers. `half` has to enclose the
// built vertices, since culling goes by it and not by the vertices.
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
    for (GLuint a = 2; a <= 10; ++a) {
        // Divisor 1 makes these attributes advance once an instance, not once a vertex. They have
        // no buffer behind them until draw_instances() points them into one, so a mesh is not to
        // be drawn by any other route.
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
    // A shape flattened to nothing on one axis has a determinant of 0; the floor keeps the
    // division below finite.
    if (std::fabs(det) < 1e-12f) det = 1e-12f;
    float inv = 1.0f / det;
    // Inverse transpose = cofactor matrix / det, column-major.
    out[0] = A * inv, out[1] = B * inv, out[2] = C * inv;
    out[3] = -(b * i - c * h) * inv, out[4] = (a * i - c * g) * inv,
    out[5] = -(a * h - b * g) * inv;
    out[6] = (b * f - c * e) * inv, out[7] = -(a * f - c * d) * inv, out[8] = (a * e - b * d) * inv;
}

struct JointDef {
    int parent;
    Vec3 at;  // from the parent's joint, at rest
};
// Rows follow the Joint enum, one for each value. The offsets add up down the tree: at rest the
// left elbow is at (0, 0.95, 0) + (-0.23, 0.5, 0) + (0, -0.3, 0) = (-0.23, 1.15, 0).
const JointDef kJointDefs[kJoints] = {
    {-1, {0, 0.95f, 0}},         {kBody, {0, 0.58f, 0}},      {kBody, {-0.23f, 0.5f, 0}},
    {kShoulderL, {0, -0.3f, 0}}, {kBody, {0.23f, 0.5f, 0}},   {kShoulderR, {0, -0.3f, 0}},
    {kBody, {-0.1f, -0.03f, 0}}, {kHipL, {0, -0.44f, 0}},     {kBody, {0.1f, -0.03f, 0}},
    {kHipR, {0, -0.44f, 0}},     {kBody, {0, 0.54f, -0.15f}},
};

// Where a part's colour comes from: Suit and Trim are read from the figure's material, while the
// other three are constants in draw_figure().
enum class Wear { Suit, Skin, Trim, Dark, Hair };
struct Part {
    int joint;
    Vec3 offset;  // centre from the joint, before turning
    Vec3 size;    // extents
    MeshShape shape;
    Wear wear;
    // One matching bit is enough to show the part.
    uint32_t needs = 0;   // shown only with these FigureDetail bits (0: always)
    uint32_t unless = 0;  // hidden with any of these
};
// Clothed and bare versions of a limb share a bit, one in `needs` and the other in `unless`: with
// Gloves set, the suit forearms and skin hands drop out and the slightly thicker trim ones come
// in, so exactly one version is drawn. The parts make a figure about 1.85 m tall: the head's
// middle is at 0.95 + 0.58 + 0.18 = 1.71 and it reaches 0.135 further up.
const Part kFigure[] = {
    {kBody, {0, 0.02f, 0}, {0.34f, 0.22f, 0.22f}, MeshShape::Box, Wear::Suit},        // pelvis
    {kBody, {0, 0.26f, 0}, {0.36f, 0.42f, 0.22f}, MeshShape::Capsule, Wear::Suit},    // belly
    {kBody, {0, 0.43f, 0.005f}, {0.46f, 0.24f, 0.25f}, MeshShape::Box, Wear::Suit},   // chest
    {kBody, {0, 0.09f, 0}, {0.37f, 0.07f, 0.24f}, MeshShape::Box, Wear::Trim, Belt},  // belt
    {kBody, {-0.25f, 0.53f, 0}, {0.17f, 0.1f, 0.2f}, MeshShape::Box, Wear::Trim, Shoulders},
    {kBody, {0.25f, 0.53f, 0}, {0.17f, 0.1f, 0.2f}, MeshShape::Box, Wear::Trim, Shoulders},
    {kNeck, {0, 0.03f, 0}, {0.11f, 0.12f, 0.11f}, MeshShape::Capsule, Wear::Skin},     // neck
    {kNeck, {0, 0.18f, 0.01f}, {0.23f, 0.27f, 0.25f}, MeshShape::Sphere, Wear::Skin},  // head
    {kNeck, {0, 0.23f, -0.02f}, {0.245f, 0.2f, 0.25f}, MeshShape::Sphere, Wear::Hair, 0, Hood},
    {kNeck, {0, 0.2f, -0.01f}, {0.27f, 0.3f, 0.28f}, MeshShape::Sphere, Wear::Suit, Hood},
    {kNeck, {0, 0.2f, 0.075f}, {0.24f, 0.07f, 0.14f}, MeshShape::Box, Wear::Trim, Mask},
    {kNeck, {0, 0.33f, -0.02f}, {0.04f, 0.1f, 0.22f}, MeshShape::Box, Wear::Trim, Crest},
    {kShoulderL, {0, -0.14f, 0}, {0.11f, 0.32f, 0.11f}, MeshShape::Capsule, Wear::Suit},  // arms
    {kShoulderR, {0, -0.14f, 0}, {0.11f, 0.32f, 0.11f}, MeshShape::Capsule, Wear::Suit},
    {kElbowL, {0, -0.13f, 0}, {0.095f, 0.28f, 0.095f}, MeshShape::Capsule, Wear::Suit, 0, Gloves},
    {kElbowR, {0, -0.13f, 0}, {0.095f, 0.28f, 0.095f}, MeshShape::Capsule, Wear::Suit, 0, Gloves},
    {kElbowL, {0, -0.13f, 0}, {0.105f, 0.28f, 0.105f}, MeshShape::Capsule, Wear::Trim, Gloves},
    {kElbowR, {0, -0.13f, 0}, {0.105f, 0.28f, 0.105f}, MeshShape::Capsule, Wear::Trim, Gloves},
    {kElbowL, {0, -0.31f, 0.01f}, {0.09f, 0.12f, 0.11f}, MeshShape::Sphere, Wear::Skin, 0, Gloves},
    {kElbowR, {0, -0.31f, 0.01f}, {0.09f, 0.12f, 0.11f}, MeshShape::Sphere, Wear::Skin, 0, Gloves},
    {kElbowL, {0, -0.31f, 0.01f}, {0.1f, 0.13f, 0.12f}, MeshShape::Sphere, Wear::Trim, Gloves},
    {kElbowR, {0, -0.31f, 0.01f}, {0.1f, 0.13f, 0.12f}, MeshShape::Sphere, Wear::Trim, Gloves},
    {kHipL, {0, -0.22f, 0}, {0.17f, 0.46f, 0.17f}, MeshShape::Capsule, Wear::Suit},  // legs
    {kHipR, {0, -0.22f, 0}, {0.17f, 0.46f, 0.17f}, MeshShape::Capsule, Wear::Suit},
    {kKneeL, {0, -0.21f, 0}, {0.135f, 0.44f, 0.135f}, MeshShape::Capsule, Wear::Suit, 0, Boots},
    {kKneeR, {0, -0.21f, 0}, {0.135f, 0.44f, 0.135f}, MeshShape::Capsule, Wear::Suit, 0, Boots},
    {kKneeL, {0, -0.23f, 0}, {0.15f, 0.42f, 0.15f}, MeshShape::Capsule, Wear::Trim, Boots},
    {kKneeR, {0, -0.23f, 0}, {0.15f, 0.42f, 0.15f}, MeshShape::Capsule, Wear::Trim, Boots},
    {kKneeL, {0, -0.46f, 0.05f}, {0.12f, 0.08f, 0.25f}, MeshShape::Box, Wear::Dark, 0, Boots},
    {kKneeR, {0, -0.46f, 0.05f}, {0.12f, 0.08f, 0.25f}, MeshShape::Box, Wear::Dark, 0, Boots},
    {kKneeL, {0, -0.46f, 0.05f}, {0.14f, 0.09f, 0.26f}, MeshShape::Box, Wear::Trim, Boots},
    {kKneeR, {0, -0.46f, 0.05f}, {0.14f, 0.09f, 0.26f}, MeshShape::Box, Wear::Trim, Boots},
    {kCape, {0, -0.46f, 0}, {0.42f, 0.94f, 0.03f}, MeshShape::Box, Wear::Trim, Cape},  // cape
};

constexpr float kHeroHeight = 1.8f;  // metres, feet to the top of the head

}  // namespace

float body_fade(Vec3 eye, Vec3 feet, float height) {
    constexpr float kClear = 1.5f, kGone = 0.6f;  // metres from the line up the body
    const float up = std::clamp(eye.y - feet.y, 0.0f, std::max(height, 0.0f));
    const Vec3 nearest{feet.x, feet.y + up, feet.z};
    const float d = distance(eye, nearest);
    return std::clamp((d - kGone) / (kClear - kGone), 0.0f, 1.0f);
}

struct SceneView::Impl {
    struct Program {
        GLuint id = 0;
        // A uniform that a MODE does not use has location -1, and GL ignores writes to -1. That
        // lets draw_view() set the same list on all five programs without asking which of them
        // needs what.
        GLint u_view_proj = -1, u_eye = -1, u_sun_dir = -1, u_sun_color = -1, u_ambient = -1,
              u_fog_color = -1, u_fog_density = -1, u_metres_per_pixel = -1, u_ray = -1,
              u_time = -1;
    };
    Program lit, shadow, backdrop, facade, sky;
    // The program last bound, so that use() can skip a repeated bind. Code that calls glUseProgram
    // itself has to write it here too, as draw_view() does while it sets the uniforms.
    GLuint using_program = 0;
    GLuint sky_vao = 0, sky_vbo = 0;   // one triangle over the screen
    Mesh facade_box;                   // the box's buffers, dressed as a building
    float style[4] = {};               // the surface of the mesh renderer being visited
    // The last street surface visited wins, so one grid is dressed a frame. draw_view() clears the
    // pointer once the dressing is done, so it is not carried into a later frame, when the
    // material may be gone.
    const Material* street = nullptr;  // the street grid seen this frame, to dress
    float street_top = 0;              // its ground's top, metres
    Vec3 street_centre;                // its ground's middle: the grid is laid out about it

    // Street lamps along the pavements' edges and trees in the park belt round the town, made
    // from the street grid near the eye: dressing no level has to place.
    void dress_streets(const Material& grid, float ground, Vec3 centre) {
        const float spacing = grid.grid[0], half_road = grid.grid[1] * 0.5f, town = grid.grid[2];
        constexpr float kNear = 110.0f;  // lamps and trees further off are lost in the haze
        const Color pole{0.22f, 0.23f, 0.25f, 1}, lamp{1.0f, 0.93f, 0.7f, 1};
        const float lit[4] = {3, 0, 0, 0};
        // Places below are about the grid's middle. Near the edge of the dressed square a lamp or
        // tree is drawn smaller, down to nothing at the edge, so that as the eye moves they grow
        // up out of the ground rather than pop in.
        constexpr float kGrowing = 20.0f;  // metres of the square's edge over which they grow
        auto grown = [&](float x, float z) {
            const float off =
                std::max(std::fabs(x + centre.x - eye.x), std::fabs(z + centre.z - eye.z));
            return std::clamp((kNear - off) / kGrowing, 0.0f, 1.0f);
        };
        auto lamp_at = [&](float x, float z, float face_x, float face_z) {
            const float g = grown(x, z);
            if (g <= 0) return;
            x += centre.x, z += centre.z;
            const float top = ground + 0.2f;  // on the pavement
            draw_shape(MeshShape::Cylinder, Vec3{0.16f, 5.2f, 0.16f} * g,
                       gl::trs({x, top + 2.6f * g, z}, {}, Vec3::one()), pole);
            draw_shape(MeshShape::Box, Vec3{0.12f, 0.12f, 1.2f} * g,
                       gl::trs({x + face_x * 0.55f * g, top + 5.15f * g, z + face_z * 0.55f * g},
                               Quat::angle_axis(std::atan2(face_x, face_z) / kDegToRad, Vec3::up()),
                               Vec3::one()),
                       pole);
            std::copy_n(lit, 4, style);
            draw_shape(MeshShape::Box, Vec3{0.45f, 0.14f, 0.45f} * g,
                       gl::trs({x + face_x * 1.05f * g, top + 5.05f * g, z + face_z * 1.05f * g},
                               {}, Vec3::one()),
                       lamp);
            std::fill_n(style, 4, 0.0f);
        };
        const int lines = static_cast<int>(town / spacing);
        for (int k = -lines; k <= lines; ++k) {
            const float road = k * spacing;
            for (int b = -lines; b < lines; ++b) {
                const float mid = (b + 0.5f) * spacing;  // the middle of a block's side
                for (float along : {mid - spacing * 0.22f, mid + spacing * 0.22f})
                    for (float side : {-1.0f, 1.0f}) {
                        const float off = road + side * (half_road + 0.5f);
                        lamp_at(off, along, -side, 0);  // roads along z
                        lamp_at(along, off, 0, -side);  // roads along x
                    }
            }
        }
        // The park belt: two rows of trees, each a little off its place and of its own size.
        const Color trunk{0.35f, 0.24f, 0.15f, 1};
        const float edge = town + half_road;
        for (float row : {edge + 9.0f, edge + 24.0f})
            for (float along = -row; along < row; along += 11.0f)
                for (int side = 0; side < 4; ++side) {
                    float x = side < 2 ? along : (side == 2 ? -row : row);
                    float z = side < 2 ? (side == 0 ? -row : row) : along;
                    const float g = grown(x, z);
                    if (g <= 0) continue;
                    const float h = std::fmod(std::fabs(x * 0.37f + z * 0.73f), 1.0f);
                    x += centre.x, z += centre.z;
                    x += (h - 0.5f) * 4.0f, z += (std::fmod(h * 7.3f, 1.0f) - 0.5f) * 4.0f;
                    const float size = (0.8f + 0.5f * h) * g;
                    draw_shape(MeshShape::Cylinder, {0.4f * size, 2.4f * size, 0.4f * size},
                               gl::trs({x, ground + 1.2f * size, z}, {}, Vec3::one()), trunk);
                    const Color crown{0.18f + 0.1f * h, 0.38f + 0.12f * h, 0.16f, 1};
                    draw_shape(MeshShape::Sphere, {3.2f * size, 3.8f * size, 3.2f * size},
                               gl::trs({x, ground + 3.9f * size, z}, {}, Vec3::one()), crown);
                }
    }
    GLuint program = 0, instance_vbo = 0;  // program: the lit one, 0 until init
    Mesh box, plane, disc, arrow;
    // The smaller picture the 3D view is drawn into past the pixel budget.
    GLuint target_fbo = 0, target_color = 0, target_depth = 0;  // target_color: a texture
    GLuint present = 0;  // the program that stretches it over the window
    int target_w = 0, target_h = 0;
    void draw_view(int width, int height);
    bool ensure_target(int w, int h) {
        if (w <= 0 || h <= 0) return false;
        if (target_fbo && w == target_w && h == target_h) return true;
        drop_target();
        glGenFramebuffers(1, &target_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, target_fbo);
        glGenTextures(1, &target_color);
        glBindTexture(GL_TEXTURE_2D, target_color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_color,
                               0);
        glGenRenderbuffers(1, &target_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, target_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  target_depth);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) {
            drop_target();
            return false;
        }
        target_w = w, target_h = h;
        return true;
    }
    void drop_target() {
        if (target_fbo) glDeleteFramebuffers(1, &target_fbo);
        if (target_color) glDeleteTextures(1, &target_color);
        if (target_depth) glDeleteRenderbuffers(1, &target_depth);
        target_fbo = target_color = target_depth = 0;
        target_w = target_h = 0;
    }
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
        float style[4];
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
    float subtree_alpha = 1;  // the fade of the object being visited and its children
    // What a pose needs from earlier frames, by figure slot: a held pose (a kick's swing) lasts
    // past its trigger, a figure moving on foot strides with the ground it covers, a cape swings.
    struct DrawnFigure {
        FigureTrack track;
        FigurePoseFrame pose;  // as last drawn
    };
    std::unordered_map<uint32_t, DrawnFigure> tracks;  // by object index

    // Returns the cached mesh or makes it, which means GL uploads can happen in the middle of the
    // scene walk. Queued draws keep pointers to these meshes until the frame ends; a std::map
    // never moves its elements on insertion, which a vector or a flat map would.
    const Mesh& capsule(float straight, int detail) {
        // Straight parts are rounded to tenths so that nearly equal capsules share a mesh and a
        // draw call: 1.27 and 1.31 both become 13. The cap of 200 stays below the 1000 between
        // details in the key, so two details cannot collide.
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
        // The thickness is what shows facets, so only the x and z columns count; y is the length
        // of the shape.
        const float* a = model.m;
        float radius = 0.5f * std::max(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]),
                                       std::sqrt(a[8] * a[8] + a[9] * a[9] + a[10] * a[10]));
        Vec3 d = Vec3{a[12], a[13], a[14]} - eye;
        // At a picture height of 720 and a 60 degree view, pixels_per_unit is about 624, so a head
        // 0.25 m across at 10 m has a radius of 0.125 * 624 / 10 = 7.8 pixels and gets detail 1.
        // The floor of 0.1 m avoids dividing by zero with the eye at the shape's middle.
        float pixels = detail_scale * radius * pixels_per_unit / std::max(length(d), 0.1f);
        // The limits follow from how far a polygon's side falls short of its circle, r * (1 -
        // cos(pi / n)): 8 segments at 6.5 pixels, 12 at 15 and 16 at 26 each miss by about 0.5
        // pixel.
        return pixels < 6.5f ? 0 : pixels < 15.0f ? 1 : pixels < 26.0f ? 2 : 3;
    }

    // World-space half extents of the mesh's bounds under `model` (its centre is the origin).
    static Vec3 world_half(const Mesh& mesh, const gl::Mat4& m) {
        const float* a = m.m;
        Vec3 h = mesh.half;
        // Absolute values add up the reach of all three local axes. A unit box turned 45 degrees
        // about Y grows from 0.5 to 0.5 * (0.707 + 0.707) = 0.71 in x and z, so the bounds still
        // hold the turned shape.
        return {std::fabs(a[0]) * h.x + std::fabs(a[4]) * h.y + std::fabs(a[8]) * h.z,
                std::fabs(a[1]) * h.x + std::fabs(a[5]) * h.y + std::fabs(a[9]) * h.z,
                std::fabs(a[2]) * h.x + std::fabs(a[6]) * h.y + std::fabs(a[10]) * h.z};
    }

    // For each plane it takes the corner of the bounds that lies furthest inwards; if even that
    // one is behind the plane, the whole shape is out. A shape near a corner of the view may pass
    // without being visible, which costs a draw but loses nothing. The extents must not be
    // negative.
    bool is_outside_view(Vec3 c, Vec3 e) const {
        for (auto& p : planes)
            if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] + std::fabs(p[0]) * e.x +
                    std::fabs(p[1]) * e.y + std::fabs(p[2]) * e.z <
                0)
                return true;
        return false;
    }

    void use(GLuint program_id) {
        if (using_program != program_id) glUseProgram(program_id);
        using_program = program_id;
    }

    // Without a style the instance keeps zeros, the plain surface, which is what shadow discs
    // pass.
    static Instance instance_of(const gl::Mat4& model, Color c, const float* style = nullptr) {
        Instance i{};
        if (style) std::copy_n(style, 4, i.style);
        std::copy_n(model.m, 16, i.model);
        normal_matrix(model, i.normal);
        i.color[0] = c.r, i.color[1] = c.g, i.color[2] = c.b, i.color[3] = c.a;
        return i;
    }

    void draw_mesh(const Mesh& mesh, const gl::Mat4& model, Color c) {
        c.a *= subtree_alpha;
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
            transparent.push_back({model, use, c, {style[0], style[1], style[2], style[3]}});
            return;
        }
        float foot = std::max(e.x, e.z);
        bool is_backdrop = foot > 4.0f && e.y < 0.25f * foot;
        Vec3 d = centre - eye;
        float key = is_backdrop ? static_cast<float>(opaque.size()) : dot(d, d);
        if (use == &box && style[0] == 1) use = &facade_box;
        opaque.push_back({use, is_backdrop, key, instance_of(model, c, style)});
    }

    // One instanced draw of `count` instances of `mesh` from the upload, starting at `first`.
    void draw_instances(const Mesh& mesh, size_t first, GLsizei count) {
        // A facade run brings its own program, and the run after it goes back to the lit one.
        // Otherwise the program the caller bound is left alone, which is how the shadow discs keep
        // theirs.
        if (mesh.is_facade)
            use(facade.id);
        else if (using_program == facade.id)
            use(lit.id);
        if (mesh.is_closed != is_culling) {
            is_culling = mesh.is_closed;
            if (is_culling)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
        }
        glBindVertexArray(mesh.vao);
        // OpenGL 3.3 has no base-instance draw, so the start of the run is put into the attribute
        // pointers. Each glVertexAttribPointer call captures the buffer bound to GL_ARRAY_BUFFER
        // at that moment, which must be the frame's instance buffer.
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
        glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, style)));
        glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr, count);
        ++stats.draw_calls;
        stats.triangles += mesh.count / 3 * count;
    }

    // Draws the n instances uploaded from `first` as one call per run of the same mesh.
    template <class MeshOf>
    void draw_runs(size_t first, size_t n, MeshOf mesh_of) {
        // Runs are found by comparing neighbours, so the number of calls depends on the order:
        // meshes A A B A make three calls. The sorted solids come out as one run a mesh, while the
        // transparent list, left in visit order, may need more.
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
            case MeshShape::Arrow: draw_mesh(arrow, object * gl::trs({}, {}, extents), c); break;
            case MeshShape::Capsule: {
                // The mesh is already 1 + straight units tall, so the y scale is divided by that
                // height to keep the ends round. A thigh of 0.17 x 0.46 x 0.17 has straight =
                // 1.71, rounded to 1.7, and a y scale of 0.46 / 2.7 = 0.1704 against a width of
                // 0.17. The rounding has to match the one in capsule().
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

    void draw_figure(const SceneObject& o, const SkinnedMeshRenderer& smr, const gl::Mat4& object) {
        const Material* look = smr.material.material.get();
        const Color suit = look ? look->color : Color{0.6f, 0.6f, 0.65f, 1};
        const Color trim = look ? look->trim : Color{0.12f, 0.12f, 0.14f, 1};
        const uint32_t details = look ? look->details : 0;
        const bool is_brute = smr.model == "brute";  // the enemies' heavy build
        DrawnFigure& drawn = tracks[o.handle().index];
        if (drawn.track.generation != o.handle().generation)
            drawn = {{o.handle().generation, o.transform().position()}, {}};
        drawn.pose = pose_figure(o, drawn.track);
        const FigurePoseFrame& pose = drawn.pose;
        Vec3 at[kJoints];
        Quat turn[kJoints];
        for (int j = 0; j < kJoints; ++j) {
            const JointDef& d = kJointDefs[j];
            Vec3 rest = d.at;
            if (is_brute && (j == kShoulderL || j == kShoulderR)) rest.x *= 1.3f;
            if (d.parent < 0) {
                turn[j] = pose.joint[j];
                at[j] = rest + pose.lift;
            } else {
                turn[j] = turn[d.parent] * pose.joint[j];
                at[j] = at[d.parent] + turn[d.parent] * rest;
            }
        }
        const Color skin{0.93f, 0.76f, 0.62f, 1}, dark{0.12f, 0.12f, 0.14f, 1},
            hair{0.2f, 0.13f, 0.08f, 1};
        for (const Part& part : kFigure) {
            if (part.needs && !(details & part.needs)) continue;
            if (details & part.unless) continue;
            Vec3 size = part.size;
            if (is_brute && part.joint <= kElbowR && part.joint != kNeck)
                size.x *= 1.35f, size.z *= 1.25f;
            const Vec3 centre = at[part.joint] + turn[part.joint] * part.offset;
            const Color c = part.wear == Wear::Suit   ? suit
                            : part.wear == Wear::Skin ? skin
                            : part.wear == Wear::Trim ? trim
                            : part.wear == Wear::Dark ? dark
                                                      : hair;
            draw_shape(part.shape, size, object * gl::trs(centre, turn[part.joint], Vec3::one()),
                       c);
        }
        ++stats.figures;
    }

    void visit(const SceneObject& o, bool parent_drawn) {
        const float outer_alpha = subtree_alpha;
        if (o.has_tag("Player")) {
            subtree_alpha *= body_fade(eye, o.transform().position(), kHeroHeight);
            if (subtree_alpha <= 0.01f) {
                subtree_alpha = outer_alpha;
                return;
            }
        }
        bool drawn = false;
        for (auto& comp : o.components()) {
            if (!comp->enabled()) continue;
            if (auto* mr = dynamic_cast<const MeshRenderer*>(comp.get())) {
                const Transform& t = o.transform();
                Vec3 s = t.lossy_scale();
                gl::Mat4 model = gl::trs(t.position(), t.rotation(), s);
                Color c = mr->material.color();
                if (const Material* look = mr->material.material.get()) {
                    Vec3 at = t.position();
                    c = look->color_for(o.handle().index);
                    const float kind = static_cast<float>(look->surface);
                    if (look->surface == Surface::Street) {
                        style[0] = kind, style[1] = look->grid[0], style[2] = look->grid[1],
                        style[3] = look->grid[2];
                        street = look;
                        street_top = at.y + 0.5f * std::fabs(mr->size.y * s.y);
                        street_centre = at;
                    } else  // a seed from the place, so that copies differ
                        style[0] = kind,
                        style[1] = std::fmod(std::fabs(at.x * 0.137f + at.z * 0.291f), 1.0f),
                        style[2] = style[3] = 0;
                }
                draw_shape(mr->shape, mr->size, model, c);
                style[0] = style[1] = style[2] = style[3] = 0;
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
        subtree_alpha = outer_alpha;
    }

    // A soft dark disc on the ground (y = 0) that fades and widens with height.
    void add_shadow(Vec3 at, float radius) {
        if (!has_shadows) return;
        float height = at.y;
        if (height < -0.5f || radius <= 0.01f) return;
        // At a height of 20 m the fade is 0.5, so the disc has an alpha of 0.25 and 1.4 times its
        // radius. The floor of 0.15 keeps a faint mark under something very high, which helps to
        // judge where it is above the ground.
        float fade = std::clamp(1.0f - height / 40.0f, 0.15f, 1.0f);
        // Lifted 2 cm off the ground, which together with the polygon offset in draw_view() keeps
        // the disc from flickering against the surface under it.
        Shadow s{{at.x, 0.02f, at.z}, radius * (1.0f + height * 0.02f), 0.5f * fade};
        if (is_outside_view(s.at, {s.radius, 0, s.radius})) return;
        shadows.push_back(s);
    }
};

SceneView::SceneView() : impl_(std::make_unique<Impl>()) {}
SceneView::~SceneView() = default;

// Needs a current GL context. On false `error` comes from the failing program, and what was made
// before it stays in Impl for shutdown() to free.
bool SceneView::init(std::string& error) {
    auto& m = *impl_;
    // The order must match kModeHeads, as the position in this list is the MODE the program is
    // compiled with. The head comes first in the source because #version has to stand before
    // anything else.
    Impl::Program* programs[] = {&m.lit, &m.shadow, &m.backdrop, &m.facade, &m.sky};
    for (int mode = 0; mode < 5; ++mode) {
        Impl::Program* p = programs[mode];
        const std::string head = kModeHeads[mode];
        p->id = gl::make_program((head + kVertex).c_str(), (head + kFragment).c_str(), error);
        if (!p->id) return false;
        auto loc = [&](const char* n) { return glGetUniformLocation(p->id, n); };
        p->u_view_proj = loc("u_view_proj"), p->u_eye = loc("u_eye");
        p->u_sun_dir = loc("u_sun_dir"), p->u_sun_color = loc("u_sun_color");
        p->u_ambient = loc("u_ambient");
        p->u_fog_color = loc("u_fog_color"), p->u_fog_density = loc("u_fog_density");
        p->u_metres_per_pixel = loc("u_metres_per_pixel"), p->u_ray = loc("u_ray");
        p->u_time = loc("u_time");
    }
    m.program = m.lit.id;
    m.present = gl::make_program(kPresentVertex, kPresentFragment, error);
    if (!m.present) return false;
    // A uniform stays with its program, so setting the sampler once is enough. This bind goes past
    // use(), which does no harm because draw_view() rebinds the programs and records the last one
    // before it draws.
    glUseProgram(m.present);
    glUniform1i(glGetUniformLocation(m.present, "u_picture"), 0);
    glGenBuffers(1, &m.instance_vbo);
    // Draw order by mesh: rounds (made on first use, orders 0-803: figures' parts, which stand
    // nearest the camera), cylinders, boxes, planes, shadow discs.
    Builder b;
    build_box(b);
    m.box = upload(b, {0.5f, 0.5f, 0.5f}, 1000);
    m.box.is_closed = true;
    // Copied after the upload, so both variants share the box's buffers and differ only in flags
    // and order. Setting is_closed first lets the facade copy inherit the culling.
    m.box_mirrored = m.box;
    m.box_mirrored.is_closed = false;
    m.box_mirrored.order = 1001;
    m.facade_box = m.box;
    m.facade_box.is_facade = true;
    m.facade_box.order = 1002;
    {
        // The shader maps x and z by 4v - 1, so these corners become (-1, -1), (3, -1) and (-1,
        // 3): one triangle that covers the whole screen without a diagonal seam.
        const float corners[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
        glGenVertexArrays(1, &m.sky_vao);
        glGenBuffers(1, &m.sky_vbo);
        glBindVertexArray(m.sky_vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.sky_vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glBindVertexArray(0);
    }
    b = {};
    for (int detail = 0; detail < 4; ++detail) {
        // Emptied before each shape, since the builder would otherwise still hold the last one and
        // the new indices, counted from 0, would point at its vertices.
        b = {};
        build_cylinder(b, kSegments[detail]);
        // Finer cylinders get lower orders, 900 for detail 3 up to 903 for detail 0, so those near
        // the eye are drawn first, as with the capsules.
        m.cylinders[detail] = upload(b, {0.5f, 0.5f, 0.5f}, 900 + 3 - detail);
    }
    b = {};
    build_arrow(b);
    m.arrow = upload(b, {0.5f, 0.5f, 0.5f}, 1050);
    b = {};
    build_plane(b);
    m.plane = upload(b, {0.5f, 0, 0.5f}, 1100);
    b = {};
    build_disc(b, 12);  // soft-edged: its outline never shows
    m.disc = upload(b, {0.5f, 0, 0.5f}, 1200);
    return true;
}

// The destructor frees no GL objects, so this has to be called before the context goes. Names are
// zeroed as they are freed, which makes a second call do nothing and leaves the object ready for
// another init().
void SceneView::shutdown() {
    auto& m = *impl_;
    auto drop = [](Mesh& mesh) {
        if (!mesh.vao) return;
        glDeleteVertexArrays(1, &mesh.vao);
        glDeleteBuffers(1, &mesh.vbo);
        glDeleteBuffers(1, &mesh.ebo);
        mesh = {};
    };
    m.drop_target();
    // The two copies are forgotten without deleting anything; the buffers they share go with `box`
    // below and would otherwise be deleted more than once.
    m.box_mirrored = {};
    m.facade_box = {};
    if (m.sky_vao) glDeleteVertexArrays(1, &m.sky_vao), glDeleteBuffers(1, &m.sky_vbo);
    m.sky_vao = m.sky_vbo = 0;
    drop(m.box), drop(m.plane), drop(m.disc), drop(m.arrow);
    for (Mesh& c : m.cylinders) drop(c);
    for (auto& [k, mesh] : m.capsules) drop(mesh);
    m.capsules.clear();
    if (m.instance_vbo) glDeleteBuffers(1, &m.instance_vbo);
    m.instance_vbo = 0;
    for (auto* p : {&m.lit, &m.shadow, &m.backdrop, &m.facade, &m.sky})
        if (p->id) glDeleteProgram(p->id), *p = {};
    if (m.present) glDeleteProgram(m.present);
    m.present = 0;
    m.using_program = 0;
    m.program = 0;
}

// Takes effect at the next frame. The draw distance can only bring the camera's far plane nearer,
// and the fog follows it, so shapes fade out before they are cut off. `detail` multiplies the
// pixel size that picks the segments: 2 treats a round as if it were twice as large on screen.
void SceneView::set_quality(float draw_distance, bool has_shadows, float detail) {
    impl_->draw_distance = draw_distance;
    impl_->has_shadows = has_shadows;
    impl_->detail_scale = detail;
}

void SceneView::draw(int width, int height) {
    auto& m = *impl_;
    // Past the pixel budget the 3D view is drawn smaller and stretched onto the window: on a
    // software rasteriser a frame's cost grows with its pixels, and the UI stays sharp.
    const double pixels = static_cast<double>(width) * std::max(height, 1);
    // The scale is a square root because it applies to both sides. For 1920 x 1080 it is
    // sqrt(552960 / 2073600) = 0.516, which gives a picture of 991 x 557. Just past the full size
    // it is already down to about 0.775, so the test below never rejects a window over the limit.
    const float scale = pixels <= kSceneFullPixels
                            ? 1.0f
                            : static_cast<float>(std::sqrt(kScenePixelBudget / pixels));
    if (scale > 0.99f ||
        !m.ensure_target(static_cast<int>(width * scale), static_cast<int>(height * scale))) {
        m.draw_view(width, height);
        // Written after draw_view(), which resets the statistics when it starts.
        m.stats.width = width, m.stats.height = height;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m.target_fbo);
    m.draw_view(m.target_w, m.target_h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The viewport still has the small picture's size and must cover the window again. Depth test,
    // blending and culling would each spoil a plain copy; the rectangle's corners run
    // counter-clockwise, which counts as a back face under the winding set in draw_view().
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    m.is_culling = false;
    m.use(m.present);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m.target_color);
    glBindVertexArray(m.sky_vao);  // any vertex array: the corners come from gl_VertexID
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    m.stats.width = m.target_w, m.stats.height = m.target_h;
}

// Draws one whole frame into whatever framebuffer is bound, at the given size. The state it needs
// is set here and not taken from the last frame, since the rest of the program draws with the same
// context.
void SceneView::Impl::draw_view(int width, int height) {
    auto& m = *this;
    m.stats = {};
    Camera* cam = Camera::current();
    Color bg = cam ? cam->background : Color{0.05f, 0.06f, 0.09f, 1};
    glViewport(0, 0, width, height);
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With no camera or before init the frame ends here, already cleared, so the caller still has
    // a plain background to show.
    if (!cam || !m.program || height <= 0) return;

    const Transform& ct = cam->object().transform();
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The camera's field of view spans the window's shorter side: an upright window keeps the
    // width a landscape one shows instead of blowing the scene up under the UI.
    float fov_y = std::clamp(cam->field_of_view, 1.0f, 179.0f);
    // Dividing by the aspect makes the horizontal view equal to the camera's angle. At 60 degrees
    // in a 720 x 1280 window, tan(30) / 0.5625 = 1.026, so the vertical angle becomes about 91.5
    // degrees. The limit of 150 stops very narrow windows from distorting without bound.
    if (aspect < 1.0f)
        fov_y = std::min(2.0f * std::atan(std::tan(0.5f * fov_y * kDegToRad) / aspect) / kDegToRad,
                         150.0f);
    // The near plane stays above zero and the far plane at least 1 beyond it, whatever the camera
    // and quality settings say; the projection divides by their difference.
    float n = std::max(cam->near_clip, 0.01f),
          f = std::max(std::min(cam->far_clip, m.draw_distance), n + 1);
    gl::Mat4 view_proj =
        gl::perspective(fov_y, aspect, n, f) * gl::view_from(ct.position(), ct.rotation());
    Light* sun = Light::sun();
    Vec3 dir = sun ? sun->direction : Vec3{-0.3f, -1.0f, 0.4f};
    Vec3 to_sun = normalized(-dir);
    // A usable direction has length 1 by now. A shorter result means the light gave none, and the
    // sun is then put straight overhead.
    if (length(to_sun) < 0.5f) to_sun = {0, 1, 0};
    Color sc = sun ? sun->color : Color{1, 0.97f, 0.9f, 1};
    float si = sun ? sun->intensity : 1.0f;
    Color amb = sun ? sun->ambient : Color{0.35f, 0.38f, 0.45f, 1};

    glEnable(GL_DEPTH_TEST);
    // Less-or-equal and not less: the sky is drawn at a depth of exactly 1, the value the buffer
    // is cleared to, and would fail everywhere otherwise.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the view turns the world right-handed, so outward faces wind clockwise
    m.is_culling = false;
    glDisable(GL_BLEND);
    Vec3 eye = ct.position();
    const float tan_half = std::tan(0.5f * fov_y * kDegToRad);
    const Vec3 ray_forward = ct.rotation() * Vec3::forward();
    // The rays are scaled to the edges of the view, so the sky shader gets a pixel's direction as
    // forward + x * right + y * up with x and y from -1 to 1, without inverting a matrix.
    const Vec3 ray_right = ct.rotation() * Vec3::right() * (tan_half * aspect);
    const Vec3 ray_up = ct.rotation() * Vec3::up() * tan_half;
    const float rays[9] = {ray_forward.x, ray_forward.y, ray_forward.z, ray_right.x, ray_right.y,
                           ray_right.z,   ray_up.x,      ray_up.y,      ray_up.z};
    const float metres_per_pixel = 2.0f * tan_half / static_cast<float>(height);
    // The lit program comes last on purpose: it is the one left bound, and the solids below are
    // drawn without another use(). Binding directly also brings using_program back in line with
    // GL, whatever was bound between frames.
    for (auto* p : {&m.shadow, &m.backdrop, &m.facade, &m.sky, &m.lit}) {
        glUseProgram(p->id);
        m.using_program = p->id;
        glUniform1f(p->u_metres_per_pixel, metres_per_pixel);
        glUniform3fv(p->u_ray, 3, rays);
        // Wrapped every hour to keep the float fine enough for the flames: below 3600 it still
        // resolves about 0.0002 s, while after a day of play the steps would be near 0.008 s.
        glUniform1f(p->u_time, static_cast<float>(std::fmod(time().game_time(), 3600.0)));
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
            // Planes 0 and 1 are left and right, 2 and 3 bottom and top, 4 and 5 near and far. For
            // the left one, x >= -w turns into row 3 + row 0 >= 0, which as a plane in world space
            // points inwards.
            m.planes[p][k] = row(3, k) + sign * row(r, k);
            if (k < 3) len += m.planes[p][k] * m.planes[p][k];
        }
        // With normals of length 1 the plane test gives distances in metres; the floor avoids a
        // division by zero if a row comes out empty.
        len = std::sqrt(std::max(len, 1e-20f));
        for (float& v : m.planes[p]) v /= len;
    }
    m.eye = eye;
    // The pixels covered by 1 m at a distance of 1 m: for a height of 720 and 60 degrees, 360 /
    // 0.577 = 624. It uses the height of the picture being drawn, so a scaled-down view also gets
    // coarser rounds.
    m.pixels_per_unit = 0.5f * static_cast<float>(height) / std::tan(0.5f * fov_y * kDegToRad);

    m.shadows.clear();
    m.transparent.clear();
    m.opaque.clear();
    auto& w = world();
    for (auto* root : w.roots())
        if (root->active_in_hierarchy()) m.visit(*root, false);
    for (auto* root : w.kept_roots())
        if (root->active_in_hierarchy()) m.visit(*root, false);
    // After the whole walk, when the street is known, and before sorting, so that lamps and trees
    // join the same lists and are culled and grouped like other shapes.
    if (m.street) m.dress_streets(*m.street, m.street_top, m.street_centre);
    m.street = nullptr;

    // Indices are sorted in place of the entries, which carry a whole Instance of 132 bytes and
    // would be costly to swap.
    m.order.resize(m.opaque.size());
    for (uint32_t k = 0; k < m.order.size(); ++k) m.order[k] = k;
    std::sort(m.order.begin(), m.order.end(), [&](uint32_t a, uint32_t b) {
        const auto &x = m.opaque[a], &y = m.opaque[b];
        // The criteria run from coarse to fine: backdrop last, then mesh order, then the mesh
        // itself so that its draws are neighbours, and only then near before far. Distance
        // therefore orders the shapes within one mesh, not across the whole scene.
        if (x.is_backdrop != y.is_backdrop) return y.is_backdrop;
        if (x.mesh->order != y.mesh->order) return x.mesh->order < y.mesh->order;
        if (x.mesh != y.mesh) return x.mesh < y.mesh;
        return x.key < y.key;
    });
    m.instances.clear();
    for (uint32_t k : m.order) m.instances.push_back(m.opaque[k].instance);
    // The buffer has three stretches, sorted solids and backdrop, shadows, then transparent
    // shapes; these two indices are where the later ones begin, and the draws below must use the
    // same order.
    const size_t shadows_at = m.instances.size();
    for (auto& s : m.shadows)
        m.instances.push_back(
            m.instance_of(gl::trs(s.at, {}, {s.radius * 2, 1, s.radius * 2}), {0, 0, 0, s.alpha}));
    const size_t transparent_at = m.instances.size();
    for (auto& d : m.transparent) m.instances.push_back(m.instance_of(d.model, d.color, d.style));
    // Bound only now, because a capsule made during the walk leaves its own vertex buffer bound.
    // From here to the last draw nothing else may bind GL_ARRAY_BUFFER, as draw_instances() points
    // its attributes into the buffer it finds there.
    glBindBuffer(GL_ARRAY_BUFFER, m.instance_vbo);
    // New storage each frame, so the driver need not wait for draws that still read the last
    // frame's data.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.instances.size() * sizeof(Instance)),
                 m.instances.data(), GL_STREAM_DRAW);

    // The backdrop sorts last; it has its own program (fog per pixel).
    size_t solid = 0;
    while (solid < m.order.size() && !m.opaque[m.order[solid]].is_backdrop) ++solid;
    m.draw_runs(0, solid, [&](size_t k) { return m.opaque[m.order[k]].mesh; });
    // `solid` is the first backdrop entry, so the index given to the lambda, which starts from 0
    // again, has to be moved on by it.
    if (solid < m.order.size()) {
        m.use(m.backdrop.id);
        m.draw_runs(solid, m.order.size() - solid,
                    [&](size_t k) { return m.opaque[m.order[solid + k]].mesh; });
    }

    // The sky where nothing stands: last of the solids, so the depth test spares covered pixels.
    if (cam->has_sky) {
        m.use(m.sky.id);
        // The sky's triangle winds counter-clockwise on screen and would be culled as a back face
        // if a box had left culling on.
        glDisable(GL_CULL_FACE);
        m.is_culling = false;
        glBindVertexArray(m.sky_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++m.stats.draw_calls;
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Shadows and transparent shapes are still hidden by solids in front of them but leave no
    // depth behind, so they do not cut pieces out of one another.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pulls the discs slightly towards the eye in depth, so that they win over the ground they lie
    // on even at a distance, where 2 cm is less than the depth buffer can tell apart.
    glPolygonOffset(-1, -1);
    m.use(m.shadow.id);
    if (!m.shadows.empty())
        m.draw_instances(m.disc, shadows_at, static_cast<GLsizei>(m.shadows.size()));
    m.stats.shadows = static_cast<int>(m.shadows.size());
    glDisable(GL_POLYGON_OFFSET_FILL);
    // Switched back by hand, since draw_instances() returns to the lit program only after a
    // facade.
    m.use(m.lit.id);
    m.draw_runs(transparent_at, m.transparent.size(),
                [&](size_t k) { return m.transparent[k].mesh; });
    // Has to be on again before the frame ends: glClear leaves depth untouched while the mask is
    // off, and the next frame clears before it sets the mask.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    m.is_culling = false;
    glBindVertexArray(0);
}

const FigurePoseFrame* SceneView::figure_pose(const SceneObject& o) const {
    auto it = impl_->tracks.find(o.handle().index);
    if (it == impl_->tracks.end() || it->second.track.generation != o.handle().generation)
        return nullptr;
    return &it->second.pose;
}

// Refers to the live counters of the last draw(); the next one overwrites them, so copy what
// should be kept. The stretch onto the window is not among the draw calls.
const SceneStats& SceneView::stats() const { return impl_->stats; }

}  // namespace sky::desktop
