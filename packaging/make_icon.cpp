// Writes the game's icon (app/desktop/icon.hpp) at build time, as the package installs it.
// make_icon DIR: writes DIR/skyrescue.svg and DIR/skyrescue-N.png for each hicolor size N.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/desktop/icon.hpp"

namespace {

constexpr int kPngSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Bitwise CRC-32 without a lookup table. The value is inverted on entry and on exit, so passing an
// earlier result as crc continues that checksum, and the default 0 starts a new one.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<uint8_t>(x >> shift));
}

// The length counts the body alone, but the checksum covers type and body, hence the joined
// buffer. type must hold at least four characters.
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
    // A stored block holds at most 65535 bytes. At size 256, raw is 256 * (1 + 1024) = 262400
    // bytes: four full blocks and a last one of 260.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, then its complement: 1040 (0x0410) becomes 10 04 EF FB.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
        at += n;
        if (last) break;
    }
    // Adler-32 over the uncompressed bytes, filter bytes included. Reducing at each step keeps
    // both sums below 65521, so s2 fits the upper half.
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
    // Closing flushes the buffer, so a write that fails only then still shows in the result. A
    // path that could not be opened also returns false.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

// Exits with 2 for wrong arguments and 1 at the first file that cannot be written, leaving earlier
// files in place. DIR must already exist, since the streams create no directories.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::ofstream svg(dir + "/skyrescue.svg");
    svg << sky::icon::svg();
    svg.close();
    if (!svg) {
        std::fprintf(stderr, "make_icon: cannot write %s/skyrescue.svg\n", dir.c_str());
        return 1;
    }
    for (int size : kPngSizes) {
        const std::string path = dir + "/skyrescue-" + std::to_string(size) + ".png";
        if (!write_png(path, size, sky::icon::draw(size))) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
