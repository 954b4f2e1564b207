// Small OpenGL 3.3 helpers for the desktop drawing: shader programs and 4x4 matrices.
// Depends on libepoxy and math. Does not own any scene state or open a context: the window
// makes the context current before anything here is called.
#pragma once

#include <epoxy/gl.h>

#include <string>

#include "platform/math.hpp"

namespace sky::gl {

// Column-major 4x4 matrix as OpenGL reads it.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mat4 operator*(const Mat4& o) const;
    Vec3 transform_point(Vec3 p) const;
};
Mat4 perspective(float fov_y_deg, float aspect, float near_clip, float far_clip);
Mat4 ortho(float left, float right, float bottom, float top);  // z from -1 to 1
// Object to world: translation, rotation, then scale along the object's own axes.
Mat4 trs(Vec3 position, Quat rotation, Vec3 scale);
// World to view for an eye at `position` turned by `rotation` (+Z forward, +Y up): the view
// looks down -Z as OpenGL expects, which also turns the left-handed world right-handed.
Mat4 view_from(Vec3 position, Quat rotation);

// Compiles and links; 0 with `error` filled when the driver refuses. The sources carry no
// #version line: the version and precision preamble of the build's GL is put in front.
GLuint make_program(const char* vertex_src, const char* fragment_src, std::string& error);

}  // namespace sky::gl
