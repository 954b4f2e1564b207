// The game's icon: the hero in flight over a night city, in the colours the game draws (the red
// suit, the blue sky of the menus). One list of shapes gives the window's icon and the SVG and
// PNGs the build installs (packaging/make_icon.cpp), so they never drift apart. Plain pixels:
// no window library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sky::icon {

// The icon as an SVG of a 256x256 view box.
std::string svg();

// The icon drawn at size x size pixels (16 to 256), RGBA at 8 bits a channel, rows top down;
// transparent outside its rounded corners.
std::vector<uint8_t> draw(int size);

}  // namespace sky::icon
