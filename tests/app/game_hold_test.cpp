// The game pauses from outside as on a phone: under a full-screen ad and in the background its
// clock, routines and delayed calls hold while real time and the ad network go on; the consent
// form holds nothing.
#include "app/game_hold.hpp"

#include <gtest/gtest.h>

#include "ads/AdsManager.hpp"
#include "level/Instruction.hpp"
#include "level/TimeController.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct GameHoldTest : testing::GameTest {
    TimeController* clock = nullptr;
    SceneObject* overlay = nullptr;

    void SetUp() override {
        GameTest::SetUp();
        install_game_hold(world());
        ad_network().set_mode(NetworkMode::Manual);  // a show stays up until closed
        Instruction::TimeTrue = true;
        SceneObject& o = world().create_object("Clock");
        clock = &o.add_component<TimeController>();
        clock->timecounterText = &o.add_component<Text>();
        clock->timeToCompleteLevels = {90, 90, 90, 90, 90, 90, 90, 90, 90, 90};
        overlay = &world().create_object("adLoadingBG");
        overlay->set_active(false);
        overlay->add_component<adLoadingCanvas>();  // hides itself 3 real seconds after it shows
    }
};

TEST_F(GameHoldTest, ClockAndRoutinesHoldUnderAFullScreenAdAndInTheBackground) {
    struct Case {
        const char* name;
        void (*cover)();
        void (*uncover)();
        bool holds;
    };
    const Case cases[] = {
        {"interstitial",
         [] { ad_network().request_show(AdFormat::Interstitial, "unit", true, {}); },
         [] { ad_network().close_showing(); }, true},
        {"app-open", [] { ad_network().request_show(AdFormat::AppOpen, "unit", true, {}); },
         [] { ad_network().close_showing(); }, true},
        {"minimised", [] { app_state().set_foreground(false); },
         [] { app_state().set_foreground(true); }, true},
        {"consent form", [] { ad_network().request_show(AdFormat::ConsentForm, "", true, {}); },
         [] { ad_network().dismiss_consent_form(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->timeToCompleteLevel = 90;
        overlay->set_active(true);
        seconds(1);
        c.cover();
        frames(1);  // a show opens on the next frame
        EXPECT_EQ(is_game_held(), c.holds);
        const float left = clock->timeToCompleteLevel;
        const double game = time().game_time(), real = time().real_time();
        seconds(5);
        if (c.holds) {
            EXPECT_FLOAT_EQ(clock->timeToCompleteLevel, left);
            EXPECT_DOUBLE_EQ(time().game_time(), game);
            EXPECT_TRUE(overlay->active_self()) << "the overlay's 3 s wait ran under the pause";
        } else {
            EXPECT_LT(clock->timeToCompleteLevel, left - 4.9f);
            EXPECT_FALSE(overlay->active_self());
        }
        EXPECT_NEAR(time().real_time() - real, 5, 1e-6);  // real time goes on
        c.uncover();
        frames(2);  // the close arrives through the network's queue
        EXPECT_FALSE(is_game_held());
        EXPECT_FALSE(overlay->active_self()) << "its wait spanned the pause: it ends at once";
        const float resumed = clock->timeToCompleteLevel;
        seconds(1);
        EXPECT_NEAR(clock->timeToCompleteLevel, resumed - 1, 0.02f);
    }
}

}  // namespace
}  // namespace sky
