// Layout checks for screens drawn from RectTransforms: what the player reads or presses, as
// boxes in canvas units, and the check that no two of them share pixels.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.hpp"

namespace sky::testing {

struct Box {
    std::string path;
    Rect rect;
};

inline bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// No two boxes share pixels; a box inside the one it belongs to (a child path: the Land button
// in its stick, a watch-video badge on its tile) is a part of it, not an overlap.
inline void expect_apart(const std::vector<Box>& boxes, const std::string& when) {
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            if (boxes[j].path.starts_with(boxes[i].path + "/")) continue;
            EXPECT_FALSE(overlaps(boxes[i].rect, boxes[j].rect))
                << when << ": " << boxes[i].path << " and " << boxes[j].path;
        }
}

}  // namespace sky::testing
