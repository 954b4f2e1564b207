/*
 * Builds the matrices that carry points from object to world to eye to clip space, and turns a
 * pair of shader sources into a linked program. Each builder starts from the identity a fresh Mat4
 * holds and writes only the entries that differ. The product applies its right operand first, so a
 * full chain reads projection * view * object. Program building reports failure through a zero id
 * and the caller's error string.
 */
#include "platform/desktop/gl_util.hpp"

#include <cmath>

namespace sky::gl {

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// Takes w as 1 and does no perspective divide, so a projection matrix yields undivided clip
// coordinates here.
Vec3 Mat4::transform_point(Vec3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Mat4 perspective(float fov_y_deg, float aspect, float n, float f) {
    Mat4 r;
    // A 90 degree field gives t = 1; with aspect 2, x is then scaled by 0.5 and y by 1.
    float t = 1.0f / std::tan(fov_y_deg * kDegToRad * 0.5f);
    r.m[0] = t / aspect;
    r.m[5] = t;
    r.m[10] = (f + n) / (n - f);
    r.m[11] = -1;
    r.m[14] = 2 * f * n / (n - f);
    // Clears the identity's 1, so that w becomes -z alone and the divide maps -n to depth -1 and
    // -f to +1.
    r.m[15] = 0;
    return r;
}

Mat4 ortho(float l, float r, float b, float t) {
    Mat4 o;
    o.m[0] = 2 / (r - l);
    o.m[5] = 2 / (t - b);
    o.m[10] = -1;
    // With l = 0 and r = 800, x = 0 lands on -1 and x = 800 on +1; equal bounds would divide by
    // zero.
    o.m[12] = -(r + l) / (r - l);
    o.m[13] = -(t + b) / (t - b);
    return o;
}

Mat4 trs(Vec3 p, Quat q, Vec3 s) {
    Vec3 x = q * Vec3{s.x, 0, 0}, y = q * Vec3{0, s.y, 0}, z = q * Vec3{0, 0, s.z};
    Mat4 r;
    r.m[0] = x.x, r.m[1] = x.y, r.m[2] = x.z;
    r.m[4] = y.x, r.m[5] = y.y, r.m[6] = y.z;
    r.m[8] = z.x, r.m[9] = z.y, r.m[10] = z.z;
    r.m[12] = p.x, r.m[13] = p.y, r.m[14] = p.z;
    return r;
}

Mat4 view_from(Vec3 p, Quat q) {
    Vec3 right = q * Vec3::right(), up = q * Vec3::up(), fwd = q * Vec3::forward();
    Mat4 r;
    // Rows: right, up, -forward.
    r.m[0] = right.x, r.m[4] = right.y, r.m[8] = right.z;
    r.m[1] = up.x, r.m[5] = up.y, r.m[9] = up.z;
    r.m[2] = -fwd.x, r.m[6] = -fwd.y, r.m[10] = -fwd.z;
    r.m[12] = -dot(right, p);
    r.m[13] = -dot(up, p);
    // Positive because the third row is already -fwd: an eye at z = -5 facing +Z puts the world
    // origin at view z = -5.
    r.m[14] = dot(fwd, p);
    return r;
}

namespace {
// Every shader's first lines, so that one source serves both: GLSL 3.30 core on the desktop,
// GLSL ES 3.00 (WebGL2) in the browser, where every float, int and texture needs a precision.
#ifdef __EMSCRIPTEN__
constexpr const char* kPreamble =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
#else
constexpr const char* kPreamble = "#version 330 core\n";
#endif

GLuint compile(GLenum kind, const char* src, std::string& error) {
    GLuint s = glCreateShader(kind);
    // The preamble goes first because GLSL wants #version ahead of all other code.
    const char* parts[] = {kPreamble, src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

GLuint make_program(const char* vs, const char* fs, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked here; GL frees them once the program goes.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace sky::gl
