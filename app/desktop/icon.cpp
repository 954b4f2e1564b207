/*
 * Turns one constant table of shapes into the icon in two ways: as SVG text, and as pixels found
 * by testing sample points against the shapes. In the text the viewer does the turning and
 * layering; for the pixels covers() and draw() do the same arithmetic themselves. Both follow the
 * table's order, so later entries lie over earlier ones. A change to how a shape looks has to be
 * made on both paths.
 */
#include "app/desktop/icon.hpp"

#include <cmath>
#include <cstdio>

namespace sky::icon {

namespace {

// A new kind needs a case in both svg_of() and covers(): without one, the first would read a
// buffer nobody filled and the second would find no point inside.
enum class Kind { Rect, Circle, Triangle };

struct Shape {
    Kind kind;
    float a, b, c, d, e, f;  // rect x y w h rx; circle cx cy r; triangle x1 y1 x2 y2 x3 y3
    uint32_t rgb;
    bool in_flight;  // part of the hero, turned with the group
};

constexpr float kSize = 256;                              // the SVG's view box
constexpr float kTurn = -28, kTurnX = 128, kTurnY = 118;  // the hero's climb, degrees

// Order is depth, back to front. The shapes in flight stay together at the end because svg()
// writes them after all the others, while draw() goes purely by position: a still shape listed
// after the hero would cover it in the pixels but lie under it in the SVG.
const std::vector<Shape> kShapes = {
    {Kind::Rect, 0, 0, 256, 256, 40, 0, 0x0d1426, false},
    {Kind::Circle, 196, 60, 22, 0, 0, 0, 0xf2efd9, false},
    {Kind::Rect, 16, 150, 36, 90, 0, 0, 0x33415c, false},
    {Kind::Rect, 58, 120, 30, 120, 0, 0, 0x33415c, false},
    {Kind::Rect, 94, 168, 40, 72, 0, 0, 0x33415c, false},
    {Kind::Rect, 140, 136, 34, 104, 0, 0, 0x33415c, false},
    {Kind::Rect, 180, 160, 56, 80, 0, 0, 0x33415c, false},
    {Kind::Rect, 24, 162, 8, 8, 0, 0, 0xf2d15a, false},
    {Kind::Rect, 66, 134, 8, 8, 0, 0, 0xf2d15a, false},
    {Kind::Rect, 150, 150, 8, 8, 0, 0, 0xf2d15a, false},
    {Kind::Rect, 192, 176, 8, 8, 0, 0, 0xf2d15a, false},
    {Kind::Triangle, 92, 112, 60, 150, 112, 128, 0x2f6fe0, true},
    {Kind::Rect, 84, 104, 92, 26, 13, 0, 0xdc1e1e, true},
    {Kind::Circle, 186, 117, 15, 0, 0, 0, 0xf0c8a0, true},
    {Kind::Rect, 150, 96, 36, 10, 5, 0, 0xdc1e1e, true},
};

// The buffer holds exactly '#', six digits and the terminator, so rgb must stay within 0xffffff.
std::string hex(uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb));
    return buf;
}

std::string svg_of(const Shape& s) {
    char buf[200];
    const std::string fill = hex(s.rgb);
    switch (s.kind) {
        case Kind::Rect:
            std::snprintf(buf, sizeof buf, R"(<rect x="%g" y="%g" width="%g" height="%g" rx="%g")",
                          s.a, s.b, s.c, s.d, s.e);
            break;
        case Kind::Circle:
            std::snprintf(buf, sizeof buf, R"(<circle cx="%g" cy="%g" r="%g")", s.a, s.b, s.c);
            break;
        case Kind::Triangle:
            std::snprintf(buf, sizeof buf, R"(<path d="M%g %g L%g %g L%g %g Z")", s.a, s.b, s.c,
                          s.d, s.e, s.f);
            break;
    }
    // Each case leaves its tag open, so the fill and the closing are added here once for all
    // kinds.
    return std::string(buf) + " fill=\"" + fill + "\"/>";
}

}  // namespace

std::string svg() {
    std::string out =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">)"
        "\n";
    for (const auto& s : kShapes)
        if (!s.in_flight) out += "  " + svg_of(s) + "\n";
    char turn[80];
    std::snprintf(turn, sizeof turn, "  <g transform=\"rotate(%g %g %g)\">\n", kTurn, kTurnX,
                  kTurnY);
    out += turn;
    for (const auto& s : kShapes)
        if (s.in_flight) out += "    " + svg_of(s) + "\n";
    return out + "  </g>\n</svg>\n";
}

namespace {

// Tells whether a point in view box units lies in the shape, edges included.
bool covers(const Shape& s, float x, float y) {
    if (s.in_flight) {  // back through the group's turn
        // The shape stays as listed and the point is turned the opposite way, +28 degrees for a
        // group turned by -28, about the same centre.
        const float r = -kTurn * 3.14159265f / 180.0f;
        const float dx = x - kTurnX, dy = y - kTurnY;
        x = kTurnX + dx * std::cos(r) - dy * std::sin(r);
        y = kTurnY + dx * std::sin(r) + dy * std::cos(r);
    }
    switch (s.kind) {
        case Kind::Rect: {
            const float hw = s.c / 2, hh = s.d / 2;
            const float px = std::fabs(x - (s.a + hw)), py = std::fabs(y - (s.b + hh));
            if (px > hw || py > hh) return false;
            // How far the point reaches into the corner zone, 0 along the straight sides. For the
            // background (half width 128, radius 40) the point 0.5, 0.5 gives 39.5 both ways;
            // 3120.5 is over 1600, so it is outside. With radius 0 both are 0 and the whole
            // rectangle counts.
            const float qx = std::fmax(px - (hw - s.e), 0.0f),
                        qy = std::fmax(py - (hh - s.e), 0.0f);
            return qx * qx + qy * qy <= s.e * s.e;
        }
        case Kind::Circle: return (x - s.a) * (x - s.a) + (y - s.b) * (y - s.b) <= s.c * s.c;
        case Kind::Triangle: {
            auto side = [&](float ax, float ay, float bx, float by) {
                return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
            };
            const float d1 = side(s.a, s.b, s.c, s.d), d2 = side(s.c, s.d, s.e, s.f),
                        d3 = side(s.e, s.f, s.a, s.b);
            // Accepting all signs alike, either way, lets a triangle list its corners in either
            // direction.
            return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
        }
    }
    return false;
}

}  // namespace

// RGBA, 4x4 samples a pixel; the last shape that covers a sample paints it.
std::vector<uint8_t> draw(int size) {
    constexpr int kSamples = 4;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    // View box units between samples: at size 64 there are 256 samples across, so the step is 1
    // and the first sample sits at 0.5.
    const float step = kSize / static_cast<float>(size * kSamples);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            float sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float x = (static_cast<float>(px * kSamples + sx) + 0.5f) * step;
                    const float y = (static_cast<float>(py * kSamples + sy) + 0.5f) * step;
                    const Shape* top = nullptr;
                    // No early exit: the search must reach the end of the table to find the
                    // topmost shape.
                    for (const auto& s : kShapes)
                        if (covers(s, x, y)) top = &s;
                    if (!top) continue;
                    sum[0] += static_cast<float>((top->rgb >> 16) & 0xff);
                    sum[1] += static_cast<float>((top->rgb >> 8) & 0xff);
                    sum[2] += static_cast<float>(top->rgb & 0xff);
                    sum[3] += 1;
                }
            uint8_t* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            // Colour is averaged over the covered samples alone, so edge pixels keep their full
            // colour and only alpha fades: 8 of 16 samples covered gives alpha 128. A pixel with
            // none stays 0 and avoids a division by zero.
            for (int k = 0; k < 3; ++k)
                out[k] = sum[3] > 0 ? static_cast<uint8_t>(std::lround(sum[k] / sum[3])) : 0;
            out[3] = static_cast<uint8_t>(std::lround(sum[3] * 255.0f / (kSamples * kSamples)));
        }
    return rgba;
}

}  // namespace sky::icon
