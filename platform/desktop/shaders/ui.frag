in vec2 v_uv; in vec4 v_col; flat in int v_mode; in vec2 v_size;
uniform sampler2D u_tex;
out vec4 o_col;
float segment(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a, ba = b - a;
  return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}
float box_dist(vec2 p, vec2 half_size, float r) {
  vec2 q = abs(p) - half_size + vec2(r);
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
#if KIND == 0
  float a = texture(u_tex, v_uv).r;
#elif KIND == 1
  float a = 1.0;
  vec2 p = (v_uv - 0.5) * v_size;
  if (v_mode == 2) {
    vec2 q = (v_uv - 0.5) * 2.0;
    float d = (length(q) - 1.0) * min(v_size.x, v_size.y) * 0.5;
    a = clamp(0.5 - d, 0.0, 1.0);
  } else if (v_mode == 3) {
    float d = box_dist(p, v_size * 0.5, 6.0);
    float t = max(3.0, min(v_size.x, v_size.y) * 0.06);
    a = clamp(0.5 - d, 0.0, 1.0) * clamp(d + t + 0.5, 0.0, 1.0);
  } else if (v_mode == 4) {
    float r = min(10.0, min(v_size.x, v_size.y) * 0.3);
    a = clamp(0.5 - box_dist(p, v_size * 0.5, r), 0.0, 1.0);
  } else if (v_mode == 5) {
    // An arrow pointing up: a triangle over a stem.
    vec2 q = v_uv;
    float head = (q.y > 0.45) ? step(abs(q.x - 0.5), (1.0 - q.y) * 0.9) : 0.0;
    float stem = (q.y <= 0.45) ? step(abs(q.x - 0.5), 0.15) : 0.0;
    a = max(head, stem);
  } else if (v_mode == 19) {
    a = smoothstep(0.0, 0.25, min(v_uv.x, 1.0 - v_uv.x)) * smoothstep(0.0, 0.1, min(v_uv.y, 1.0 - v_uv.y));
  } else if (v_mode == 20) {
    a = (1.0 - v_uv.x) * (1.0 - v_uv.x);
  }
#else
    // Icons in a unit square (q from -1 to 1, y up), as coverage of a few simple shapes.
    vec2 q = (v_uv - 0.5) * 2.0;
    float px = 2.0 / max(1.0, min(v_size.x, v_size.y));  // one pixel in q units
    float d = 1.0;
    if (v_mode == 6) {  // bolt: a zigzag of three strokes
      d = min(min(segment(q, vec2(0.4, 0.9), vec2(-0.25, 0.02)),
                  segment(q, vec2(-0.25, 0.02), vec2(0.25, -0.02))),
              segment(q, vec2(0.25, -0.02), vec2(-0.4, -0.9))) - 0.13;
    } else if (v_mode == 7) {  // beam: a lens and a long ray to the right
      d = min(length(q + vec2(0.55, 0.0)) - 0.32, box_dist(q - vec2(0.3, 0.0), vec2(0.6, 0.09), 0.0));
    } else if (v_mode == 8) {  // boot: a leg and a foot ahead
      d = min(box_dist(q - vec2(-0.2, 0.25), vec2(0.2, 0.55), 0.05),
              box_dist(q - vec2(0.15, -0.55), vec2(0.55, 0.2), 0.1));
    } else if (v_mode == 9) {  // chevrons
      vec2 c = vec2(abs(q.y), q.x);
      float c1 = abs(c.y + 0.2 - (0.55 - c.x)) - 0.13;
      float c2 = abs(c.y - 0.35 - (0.55 - c.x)) - 0.13;
      d = max(min(c1, c2), abs(q.y) - 0.7);
    } else if (v_mode == 10 || v_mode == 11) {  // an arrow off or onto a bar
      vec2 r = v_mode == 10 ? q : vec2(q.x, -q.y);
      float head = max(abs(r.x) - (0.85 - r.y) * 0.75, -(r.y - 0.1));
      head = max(head, r.y - 0.85);
      float stem = box_dist(r - vec2(0.0, -0.2), vec2(0.14, 0.35), 0.0);
      float bar = box_dist(r - vec2(0.0, -0.82), vec2(0.7, 0.09), 0.0);
      d = min(min(head, stem), bar);
    } else if (v_mode == 12) {
      d = min(box_dist(q - vec2(-0.3, 0.0), vec2(0.16, 0.6), 0.04), box_dist(q - vec2(0.3, 0.0), vec2(0.16, 0.6), 0.04));
    } else if (v_mode == 13) {
      d = min(box_dist(q, vec2(0.7, 0.22), 0.04), box_dist(q, vec2(0.22, 0.7), 0.04));
    } else if (v_mode == 14) {  // heart: two rounds over a point
      vec2 h = vec2(abs(q.x), q.y);
      d = min(length(h - vec2(0.34, 0.28)) - 0.38, (h.x + abs(q.y + 0.12)) * 0.7071 - 0.5);
    } else if (v_mode == 15) {  // coin: a disc with a rim
      float r = length(q);
      d = max(r - 0.9, -(abs(r - 0.55) - 0.08));
    } else if (v_mode == 16) {  // figure: a head, a body, arms raised and legs apart
      vec2 h = vec2(abs(q.x), q.y);
      d = min(length(q - vec2(0.0, 0.62)) - 0.2, segment(q, vec2(0.0, 0.32), vec2(0.0, -0.22)) - 0.15);
      d = min(d, segment(h, vec2(0.05, 0.28), vec2(0.5, 0.72)) - 0.09);
      d = min(d, segment(h, vec2(0.05, -0.22), vec2(0.32, -0.85)) - 0.1);
    } else if (v_mode == 17) {  // siren: a dome on a base, three rays above
      vec2 h = vec2(abs(q.x), q.y);
      d = max(length(q - vec2(0.0, -0.3)) - 0.48, -(q.y + 0.3));
      d = min(d, box_dist(q - vec2(0.0, -0.5), vec2(0.64, 0.11), 0.03));
      d = min(d, segment(q, vec2(0.0, 0.36), vec2(0.0, 0.8)) - 0.08);
      d = min(d, segment(h, vec2(0.52, 0.2), vec2(0.82, 0.5)) - 0.08);
    } else if (v_mode == 18) {  // brake: "!" in a ring, an arc either side
      float r = length(q);
      d = abs(r - 0.5) - 0.08;
      d = min(d, segment(q, vec2(0.0, 0.28), vec2(0.0, 0.0)) - 0.07);
      d = min(d, length(q - vec2(0.0, -0.2)) - 0.08);
      d = min(d, max(abs(r - 0.8) - 0.07, 0.52 - abs(q.x)));
    }
    float a = clamp(0.5 - d / px, 0.0, 1.0);
#endif
  o_col = vec4(v_col.rgb, v_col.a * a);
  if (o_col.a <= 0.002) discard;
}
