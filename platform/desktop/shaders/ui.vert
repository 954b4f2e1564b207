layout(location=0) in vec2 a_pos;
layout(location=1) in vec2 a_uv;
layout(location=2) in vec4 a_col;
layout(location=3) in vec3 a_mode_size;
uniform mat4 u_proj;
out vec2 v_uv; out vec4 v_col; flat out int v_mode; out vec2 v_size;
void main() {
  v_uv = a_uv; v_col = a_col; v_mode = int(a_mode_size.x + 0.5); v_size = a_mode_size.yz;
  gl_Position = u_proj * vec4(a_pos, 0.0, 1.0);
}
