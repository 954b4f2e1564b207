// A fresh engine for the packages' tests: an empty world at frame 0, saved values in memory, no
// axes, physics installed. The packages stand on the engine alone, so nothing of the game is here.
#pragma once

#include <gtest/gtest.h>

#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace sky::testing {

struct PackagesTest : ::testing::Test {
    LogCapture log;

    void SetUp() override {
        world().clear();
        world().clear_phases();
        time().reset();
        saved_values().open_in_memory();
        input().clear();
        physics().reset();
        uninstall_physics(world());  // a table of cases sets up again for each
        install_physics(world());
    }
    void TearDown() override {
        world().clear();
        uninstall_physics(world());
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) world().run_frame();
    }
    static SceneObject& place(const char* name, Vec3 at) {
        SceneObject& o = world().create_object(name);
        o.transform().set_position(at);
        return o;
    }
};

}  // namespace sky::testing
