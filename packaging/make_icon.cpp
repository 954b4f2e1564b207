// Draws the game's icon as an SVG at build time: the hero in flight over a night city, in the
// colours the game draws (the red suit, the blue sky of the menus). make_icon OUT.svg
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUT.svg\n");
        return 2;
    }
    std::ofstream out(argv[1]);
    out << R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <rect width="256" height="256" rx="40" fill="#0d1426"/>
  <circle cx="196" cy="60" r="22" fill="#f2efd9"/>
  <g fill="#33415c">
    <rect x="16" y="150" width="36" height="90"/>
    <rect x="58" y="120" width="30" height="120"/>
    <rect x="94" y="168" width="40" height="72"/>
    <rect x="140" y="136" width="34" height="104"/>
    <rect x="180" y="160" width="56" height="80"/>
  </g>
  <g fill="#f2d15a">
    <rect x="24" y="162" width="8" height="8"/><rect x="66" y="134" width="8" height="8"/>
    <rect x="150" y="150" width="8" height="8"/><rect x="192" y="176" width="8" height="8"/>
  </g>
  <g transform="rotate(-28 128 118)">
    <path d="M92 112 L60 150 L112 128 Z" fill="#2f6fe0"/>
    <rect x="84" y="104" width="92" height="26" rx="13" fill="#dc1e1e"/>
    <circle cx="186" cy="117" r="15" fill="#f0c8a0"/>
    <rect x="150" y="96" width="36" height="10" rx="5" fill="#dc1e1e"/>
  </g>
</svg>
)svg";
    return out ? 0 : 1;
}
