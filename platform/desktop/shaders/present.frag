in vec2 v_uv;
uniform sampler2D u_picture;
out vec4 o_col;
void main() { o_col = texture(u_picture, v_uv); }
