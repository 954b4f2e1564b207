#if MODE == 1
in vec2 v_local; in float v_alpha;
#elif MODE == 2
in vec3 v_rel; in vec3 v_lit; in vec3 v_spec; in vec2 v_edge; flat in vec3 v_base;
flat in vec4 v_style; flat in vec2 v_centre;
uniform vec3 u_eye;
uniform vec3 u_fog_color;
uniform float u_fog_density;
#elif MODE == 3
in vec3 v_lit; in vec3 v_spec; in vec3 v_wall; in vec3 v_uv; in float v_fog; in float v_far;
flat in vec3 v_size; flat in float v_seed;
uniform vec3 u_fog_color;
#elif MODE == 4
in vec3 v_ray;
uniform vec3 u_eye;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform vec3 u_fog_color;
uniform float u_fog_density;
#else
in vec4 v_col;
#endif
out vec4 o_col;
float hash(vec2 p) {  // a few products, no sine: cheap on a software rasteriser
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), f.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), f.x), f.y);
}
#if MODE == 4 || MODE == 2
const vec3 kSea = vec3(0.12, 0.34, 0.46);
vec3 sea_at(vec2 xz, float dist) {
  float ripple = noise(xz * 0.15) * 0.5 + noise(xz * 0.6) * 0.25;
  vec3 c = kSea * (0.85 + 0.3 * ripple);
  float fd = dist * u_fog_density;
  return mix(u_fog_color, c, exp(-fd * fd));
}
#endif
void main() {
#if MODE == 1
  float r2 = dot(v_local, v_local) * 4.0;
  o_col = vec4(0.0, 0.0, 0.0, v_alpha * clamp(1.0 - r2, 0.0, 1.0));
#elif MODE == 2
  vec3 col = v_base * v_lit + v_spec;
  float fd2 = dot(v_rel, v_rel) * (u_fog_density * u_fog_density);
  if (v_style.x > 1.5) {  // the street grid: v_style.yzw = road spacing, road width, city half-size
    vec2 p = (v_rel + u_eye).xz - v_centre;
    float spacing = v_style.y, half_road = v_style.z * 0.5, city = v_style.w + half_road;
    vec2 off = abs(p - spacing * floor(p / spacing + 0.5));  // from the nearest road's middle
    float out_of_town = max(abs(p.x), abs(p.y)) - city;
    if (out_of_town > 0.0) {
      // A park belt round the town, then a beach, then the sea that closes the view.
      float grass = noise(p * 0.2) * 0.5 + noise(p * 1.3) * 0.2;
      vec3 park = vec3(0.22, 0.42, 0.18) * (0.8 + 0.4 * grass);
      vec3 sand = vec3(0.76, 0.70, 0.52);
      col = (out_of_town < 38.0 ? park : sand) * v_lit;
      if (out_of_town > 44.0) {
        o_col = vec4(sea_at(p + v_centre, length(v_rel)), 1.0);  // one sea with the sky's
        return;
      }
      if (out_of_town < 1.0) col *= 0.8;
    } else {
      float along_x = off.y < half_road ? 1.0 : 0.0;  // on a road running along x
      float along_z = off.x < half_road ? 1.0 : 0.0;
      float crossing = along_x * along_z;
      vec3 paint = vec3(0.92, 0.9, 0.82);
      if (crossing < 0.5) {
        float across = along_z > 0.5 ? off.x : off.y;    // from the road's middle
        float run = along_z > 0.5 ? p.y : p.x;           // along the road
        float to_junction = along_z > 0.5 ? off.y : off.x;
        bool dash = across < 0.12 && fract(run / 6.0) < 0.5 && to_junction > half_road + 4.0;
        bool edge = abs(across - (half_road - 0.6)) < 0.08;
        // Zebra crossings just before each junction, stripes along the road.
        bool zebra = to_junction > half_road + 0.6 && to_junction < half_road + 3.4 &&
                     across < half_road - 0.8 && fract(across / 1.1) < 0.5;
        if (dash) col = mix(col, vec3(0.95, 0.8, 0.2), 0.85);
        if (edge || zebra) col = mix(col, paint, 0.8);
      }
    }
  } else if (v_edge.x > 0.0 && min(v_edge.x, v_edge.y) < 0.35) {
    col *= 1.25;  // the kerb stone round a pavement
  }
  o_col = vec4(mix(u_fog_color, col, exp(-fd2)), 1.0);
#elif MODE == 3
  vec3 wall = v_wall;
  vec3 col;
  float glassy = 0.0;
  if (v_uv.z > 0.5) {  // the roof: a parapet round a flat top with a plant room on it
    vec2 in_from_edge = v_size.xz * 0.5 - abs(v_uv.xy);
    float edge = min(in_from_edge.x, in_from_edge.y);
    vec2 room = abs(v_uv.xy - vec2(v_seed * 4.0 - 2.0, 1.0));
    col = edge < 0.6 ? wall * 0.8 : (max(room.x, room.y) < 1.6 ? vec3(0.55, 0.56, 0.58) : vec3(0.36, 0.37, 0.4));
  } else if (v_far > 0.97) {  // far off the grid is its mean: none of the work below
    col = wall * 0.8 + vec3(0.05, 0.06, 0.08);
  } else {
    float height = v_uv.y, top = v_size.y;
    vec2 at = vec2(v_uv.x * (1.0 / 2.6) + 0.5, height * (1.0 / 3.2));  // bays of 2.6, floors of 3.2 m
    vec2 cell = fract(at), id = at - cell;
    // Panes differ a little in tint, as blinds and reflections do.
    float tint = fract(dot(id, vec2(0.371, 0.619)) + v_seed);
    vec3 glass = mix(vec3(0.16, 0.22, 0.3), vec3(0.45, 0.56, 0.68), cell.y) * (0.75 + 0.5 * tint);
    vec2 from_middle = abs(cell - vec2(0.5, 0.575)) * vec2(1.0 / 0.3, 1.0 / 0.275);
    float window = step(max(from_middle.x, from_middle.y), 1.0);
    col = mix(wall, glass, window);
    if (cell.y < 0.07) col = wall * 0.82;  // floor slab line
    if (height < 3.8) {  // the ground floor: shop windows, a door, a sign band over them
      float shop = step(0.1, cell.x) * step(cell.x, 0.9) * step(0.15, height) * step(height, 3.0);
      col = mix(wall * 0.7, vec3(0.2, 0.26, 0.3), shop);
      if (height > 3.0) col = mix(vec3(0.6, 0.2, 0.15), vec3(0.15, 0.35, 0.5), step(0.5, fract(v_seed * 7.0)));
    }
    if (top - height < 0.7) col = wall * 0.75;  // the parapet's band
    col = mix(col, wall * 0.8 + vec3(0.05, 0.06, 0.08), v_far);  // far: the mean
    glassy = window * (1.0 - v_far);
  }
  o_col = vec4(mix(u_fog_color, col * v_lit + v_spec * glassy, v_fog), 1.0);
#elif MODE == 4
  vec3 d = normalize(v_ray);
  vec3 zenith = u_fog_color * vec3(0.45, 0.62, 0.95);
  vec3 col;
  float along = d.y;
  if (along < 0.0) {
    float dist = u_eye.y / max(-along, 1e-4);
    col = sea_at(u_eye.xz + d.xz * dist, dist);
  } else if (along < 0.075) {
    // Far hills round the horizon, hazed into it.
    float az = atan(d.z, d.x);
    float hill = 0.035 + 0.025 * sin(az * 3.0 + 1.0) + 0.015 * sin(az * 7.0) + 0.008 * sin(az * 17.0 + 2.0);
    col = along < hill ? mix(u_fog_color, vec3(0.3, 0.42, 0.36), 0.4 + 0.25 * (hill - along) / hill)
                       : mix(u_fog_color, zenith, pow(along, 0.55));
  } else {
    col = mix(u_fog_color, zenith, pow(along, 0.55));
    // Clouds on a sheet above the town.
    vec2 sheet = d.xz / (along + 0.08) * 2.0 + u_eye.xz * 0.002;
    float c = noise(sheet) * 0.65 + noise(sheet * 2.7 + 5.0) * 0.35;
    c = smoothstep(0.5, 0.8, c) * smoothstep(0.0, 0.15, along);
    col = mix(col, vec3(1.0), c * 0.8);
    float sun = max(dot(d, u_sun_dir), 0.0);
    col += u_sun_color * (smoothstep(0.9993, 0.9996, sun) + 0.25 * pow(sun, 24.0));
  }
  o_col = vec4(col, 1.0);
#else
  o_col = v_col;
#endif
}
