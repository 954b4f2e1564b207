// Draws the game's icon at build time: the hero in flight over a night city, in the colours the
// game draws (the red suit, the blue sky of the menus). One list of shapes gives both the SVG
// and the PNGs of the hicolor sizes, so the two never drift apart.
// make_icon DIR: writes DIR/skyrescue.svg and DIR/skyrescue-N.png for each size N.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum class Kind { Rect, Circle, Triangle };

struct Shape {
    Kind kind;
    float a, b, c, d, e, f;  // rect x y w h rx; circle cx cy r; triangle x1 y1 x2 y2 x3 y3
    uint32_t rgb;
    bool in_flight;  // part of the hero, turned with the group
};

constexpr float kSize = 256;                              // the SVG's view box
constexpr float kTurn = -28, kTurnX = 128, kTurnY = 118;  // the hero's climb, degrees
constexpr int kPngSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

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
    return std::string(buf) + " fill=\"" + fill + "\"/>";
}

bool write_svg(const std::string& path) {
    std::ofstream out(path);
    out << R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">)"
        << "\n";
    for (const auto& s : kShapes)
        if (!s.in_flight) out << "  " << svg_of(s) << "\n";
    out << "  <g transform=\"rotate(" << kTurn << " " << kTurnX << " " << kTurnY << ")\">\n";
    for (const auto& s : kShapes)
        if (s.in_flight) out << "    " << svg_of(s) << "\n";
    out << "  </g>\n</svg>\n";
    out.close();
    return static_cast<bool>(out);
}

bool covers(const Shape& s, float x, float y) {
    if (s.in_flight) {  // back through the group's turn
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
            return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
        }
    }
    return false;
}

// RGBA, 4x4 samples a pixel; the last shape that covers a sample paints it.
std::vector<uint8_t> draw(int size) {
    constexpr int kSamples = 4;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    const float step = kSize / static_cast<float>(size * kSamples);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            float sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float x = (static_cast<float>(px * kSamples + sx) + 0.5f) * step;
                    const float y = (static_cast<float>(py * kSamples + sy) + 0.5f) * step;
                    const Shape* top = nullptr;
                    for (const auto& s : kShapes)
                        if (covers(s, x, y)) top = &s;
                    if (!top) continue;
                    sum[0] += static_cast<float>((top->rgb >> 16) & 0xff);
                    sum[1] += static_cast<float>((top->rgb >> 8) & 0xff);
                    sum[2] += static_cast<float>(top->rgb & 0xff);
                    sum[3] += 1;
                }
            uint8_t* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            for (int k = 0; k < 3; ++k)
                out[k] = sum[3] > 0 ? static_cast<uint8_t>(std::lround(sum[k] / sum[3])) : 0;
            out[3] = static_cast<uint8_t>(std::lround(sum[3] * 255.0f / (kSamples * kSamples)));
        }
    return rgba;
}

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<uint8_t>(x >> shift));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
    put32(png, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, crc32(typed.data(), typed.size()));
}

// A PNG whose image data is deflate's stored blocks: no compression library needed for icons
// of a few hundred kilobytes at most.
bool write_png(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);  // no filter
        const auto* row = &rgba[static_cast<size_t>(y) * size * 4];
        raw.insert(raw.end(), row, row + size * 4);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
        at += n;
        if (last) break;
    }
    uint32_t s1 = 1, s2 = 0;
    for (uint8_t b : raw) {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    put32(z, (s2 << 16) | s1);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(size));
    put32(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (!write_svg(dir + "/skyrescue.svg")) {
        std::fprintf(stderr, "make_icon: cannot write %s/skyrescue.svg\n", dir.c_str());
        return 1;
    }
    for (int size : kPngSizes) {
        const std::string path = dir + "/skyrescue-" + std::to_string(size) + ".png";
        if (!write_png(path, size, draw(size))) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
