// The game's registration may run again (each game test does): the registry keeps every type
// as first registered, with its fields and operations, and says nothing.
#include <gtest/gtest.h>

#include <vector>

#include "app/game.hpp"
#include "platform/content.hpp"
#include "platform/log.hpp"

using namespace sky;

namespace {

struct Shape {
    const ComponentType* type;
    size_t fields;
    size_t operations;
    bool operator==(const Shape&) const = default;
};

std::vector<Shape> shapes() {
    std::vector<Shape> out;
    for (const auto& t : registry().types())
        out.push_back({t.get(), t->fields.size(), t->operations.size()});
    return out;
}

TEST(Registration, RegisteringTheGameAgainChangesNothing) {
    register_all_types();
    const std::vector<Shape> before = shapes();
    ASSERT_NE(registry().find("Main_Menu"), nullptr);
    LogCapture log;
    register_all_types();
    register_all_types();
    EXPECT_EQ(shapes(), before);
    for (const LogLine& line : log.lines()) ADD_FAILURE() << line.text;
}

}  // namespace
