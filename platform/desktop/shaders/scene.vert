layout(location=0) in vec3 a_pos;
layout(location=1) in vec3 a_normal;
layout(location=2) in mat4 i_model;   // per instance, locations 2..5
layout(location=6) in mat3 i_normal;  // 6..8
layout(location=9) in vec4 i_color;
layout(location=10) in vec4 i_style;  // surface kind, then its numbers
uniform mat4 u_view_proj;
uniform vec3 u_eye;
uniform vec3 u_sun_dir;      // towards the sun
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec3 u_fog_color;
uniform float u_fog_density;
uniform float u_metres_per_pixel;  // at unit distance
uniform vec3 u_ray[3];       // sky: forward, right and up, scaled to the screen's edges
uniform float u_time;        // game seconds: flames stir, and stop when the game is paused
#if MODE == 1
out vec2 v_local; out float v_alpha;
#elif MODE == 2
out vec3 v_rel; out vec3 v_lit; out vec3 v_spec; out vec2 v_edge; flat out vec3 v_base;
flat out vec4 v_style; flat out vec2 v_centre;
#elif MODE == 3
out vec3 v_lit; out vec3 v_spec; out vec3 v_wall; out vec3 v_uv; out float v_fog; out float v_far;
flat out vec3 v_size; flat out float v_seed;
#elif MODE == 4
out vec3 v_ray;
#else
out vec4 v_col;
#endif
float fog_at(vec3 rel) {
  float fd = length(rel) * u_fog_density;
  return clamp(exp(-fd * fd), 0.0, 1.0);
}
void main() {
#if MODE == 4
  vec2 ndc = vec2(a_pos.x * 4.0 - 1.0, a_pos.z * 4.0 - 1.0);  // one triangle over the screen
  gl_Position = vec4(ndc, 1.0, 1.0);
  v_ray = u_ray[0] + ndc.x * u_ray[1] + ndc.y * u_ray[2];
#else
  vec4 w = i_model * vec4(a_pos, 1.0);
#if MODE == 0
  float flicker = 0.0;
  if (i_style.x > 3.5) {  // flame or spark: the surface stirs along its normal, in game time
    float speed = i_style.x > 4.5 ? 31.0 : 9.0;
    float t = u_time * speed + i_style.y * 40.0;
    flicker = sin(a_pos.y * 11.0 + t) * sin(a_pos.x * 9.0 - t * 1.37) * sin(a_pos.z * 7.0 + t * 0.71);
    float reach = length(i_model[1].xyz) * (i_style.x > 4.5 ? 0.35 : 0.22);
    w.xyz += normalize(i_normal * a_normal) * flicker * reach * (i_style.x > 4.5 ? 1.0 : 0.6 + a_pos.y);
  }
#endif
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
  vec3 light = u_ambient * (0.6 + 0.6 * sky) + u_sun_color * diffuse;
  vec3 h = normalize(u_sun_dir + to_eye);
  float s = max(dot(n, h), 0.0);
  s *= s; s *= s; s *= s; s *= s; s *= s;  // the 32nd power in five products
  vec3 spec = u_sun_color * s * 0.12;
  vec3 size = vec3(length(i_model[0].xyz), length(i_model[1].xyz), length(i_model[2].xyz));
#if MODE == 2
  v_rel = rel; v_lit = light; v_spec = spec; v_base = i_color.rgb;
  v_edge = (0.5 - abs(a_pos.xz)) * size.xz;  // metres in from the edge, for the kerb
  v_style = i_style;
  v_centre = i_model[3].xz;  // the street grid is laid out about its ground's middle
#elif MODE == 3
  // Facade space in metres: across the face, up from the foot, and 1 on the roof.
  bool is_roof = abs(a_normal.y) > 0.5;
  float across = abs(a_normal.x) > 0.5 ? a_pos.z * size.z : a_pos.x * size.x;
  v_uv = is_roof ? vec3(a_pos.x * size.x, a_pos.z * size.z, 1.0)
                 : vec3(across, (a_pos.y + 0.5) * size.y, 0.0);
  v_size = size; v_seed = i_style.y;
  v_lit = light; v_wall = i_color.rgb; v_fog = fog_at(rel);
  // Glass catches the sky and the sun more than walls do; far off the grid melts to its mean.
  v_spec = spec * 4.0;
  v_far = clamp(length(rel) * u_metres_per_pixel * 1.6 - 0.2, 0.0, 1.0);
#else
  vec3 lit = i_color.rgb * light + spec;
  float alpha = i_color.a;
  if (i_style.x > 4.5) {  // spark: white-hot crackle over its colour
    lit = mix(i_color.rgb, vec3(1.0), 0.5 + 0.5 * flicker);
  } else if (i_style.x > 3.5) {  // flame: hot at the root, the colour's tips, see-through above
    lit = mix(vec3(1.0, 0.92, 0.55), i_color.rgb, clamp(a_pos.y + 0.6 + 0.3 * flicker, 0.0, 1.0));
    alpha *= clamp(1.1 - a_pos.y - 0.3 * flicker, 0.0, 1.0);
  } else if (i_style.x > 2.5) {  // glow: unlit, fading out towards its top
    lit = i_color.rgb;
    alpha *= clamp(0.6 - a_pos.y, 0.0, 1.0);
  }
  v_col = vec4(mix(u_fog_color, lit, fog_at(rel)), alpha);
#endif
#endif
#endif
}
