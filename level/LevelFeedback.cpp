#include "level/LevelFeedback.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "level/ArrowController.hpp"
#include "level/LevelKind.hpp"
#include "level/Level_Manager.hpp"
#include "level/TimeController.hpp"
#include "missions/LevelOutcome.hpp"
#include "missions/Level_Complete.hpp"
#include "platform/content.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

namespace {

void gather_enemies(const SceneObject& o, std::vector<Ref<EnemyAI>>& out) {
    if (EnemyAI* enemy = o.get_component<EnemyAI>()) out.emplace_back(enemy);
    for (const SceneObject* c : o.children()) gather_enemies(*c, out);
}

// An empty reference counts as off, so panels and figures left unset need no checks of their own.
bool is_on(const Ref<SceneObject>& o) { return o && o->active_in_hierarchy(); }

}  // namespace

void LevelFeedback::on_start() {
    street_down_ = saved_values().get(keys::Enemy);
    was_carrying_ = is_on(carried);
    if (message) message->object().set_active(false);
    if (reason) reason->object().set_active(false);
    if (sparkle) sparkle->set_active(false);
    if (hitFlash) {
        flash_alpha_ = hitFlash->color.a;
        hitFlash->object().set_active(false);
    }
}

// Shows a message and plays its clip, each skipped on its own when its target is unset or the clip
// is empty. A later event replaces the text and restarts the time it stays.
void LevelFeedback::say(const std::string& text, const AudioClip& clip) {
    if (message) {
        message->text = text;
        message->object().set_active(true);
        message_until_ = time().real_time() + messageSeconds;
    }
    if (sounds && !clip.is_empty()) sounds->play_one_shot(clip);
}

// The layout comes on with the confirmed briefing, frames after this component's start: its
// thugs are gathered then, once. The count to reach is the level's quota, not every thug in
// it (level 8 is won with three of its four), and street thugs are not the level's task.
void LevelFeedback::gather_thugs() {
    if (thugs_gathered_) return;
    Level_Manager* manager = Level_Manager::instance.get();
    if (!manager) return;
    const int32_t level = saved_values().get(keys::Levels);
    if (level < 0 || static_cast<size_t>(level) >= manager->Levels.size()) return;
    const Ref<SceneObject>& layout = manager->Levels.at(level);
    if (!is_on(layout)) return;
    thugs_gathered_ = true;
    if (const LevelKind* kind = layout->get_component<LevelKind>()) levelReach_ = kind->reachText;
    for (const Level_Complete::Quota& q : Level_Complete::kQuotas)
        if (q.level == level) thugs_needed_ = q.enemies;
    if (thugs_needed_ > 0) gather_enemies(*layout, thugs_);
    if (thugs_.empty()) thugs_needed_ = 0;  // a layout with no thugs of its own is no fight
}

void LevelFeedback::follow_active_hero() {
    // One player object per vehicle: the hero is whichever is on, its guide arrow its own.
    static const TagLookup player("Player");
    SceneObject* on = player.find();
    if (!on || on == hero.get()) return;
    hero.reset(on, "the active hero (tagged \"Player\")");
    SceneObject* mark = on->find("Arrow");
    arrow.reset(mark ? mark->get_component<ArrowController>() : nullptr, "the active hero's Arrow");
}

void LevelFeedback::on_frame() {
    follow_active_hero();
    const bool carrying = is_on(carried);
    const double now = time().real_time();
    if (carrying != was_carrying_) {
        say(carrying ? pickUpText : dropText, carrying ? pickUpClip : dropClip);
        sparkle_until_ = now + sparkleSeconds;
    }
    was_carrying_ = carrying;
    if (sparkle) {
        const bool shown = now < sparkle_until_ && hero;
        if (shown) {
            const Vec3 at = hero->transform().position();
            sparkle->transform().set_position({at.x, at.y + 1.1f, at.z});
        }
        if (sparkle->active_self() != shown) sparkle->set_active(shown);
    }
    if (hitFlash && hero) {
        // A flash at each hit, and while health is low a slow pulse that says the next hits
        // may end the level.
        float alpha = 0;
        if (const Health* health = hero->get_component<Health>()) {
            if (health_ >= 0 && health->health < health_) flash_at_ = now;
            health_ = health->health;
            const float share = health->maxHealth > 0 ? health->health / health->maxHealth : 1;
            if (!health->is_dead() && share < lowHealthShare)
                alpha = flash_alpha_ * (0.4f + 0.22f * static_cast<float>(std::sin(now * 5.0)));
        }
        const float left = 1.0f - static_cast<float>((now - flash_at_) / flashSeconds);
        alpha = std::max(alpha, flash_alpha_ * left);
        SceneObject& flash = hitFlash->object();
        if (flash.active_self() != (alpha > 0)) flash.set_active(alpha > 0);
        if (alpha > 0) hitFlash->color.a = alpha;
    }

    // A thug's defeat is reported to "Enemy" in the same step that marks it defeated, so the
    // level's own and the street's stay apart whatever the order of this frame's calls.
    gather_thugs();
    int32_t reported = 0;
    for (const Ref<EnemyAI>& t : thugs_)
        if (const EnemyAI* thug = t.get(); thug && thug->state() == EnemyState::Defeated)
            ++reported;
    const int32_t thugs_down = std::min(reported, thugs_needed_);
    const int32_t street_down = saved_values().get(keys::Enemy) - reported;
    if (thugs_down > thugs_down_) {
        std::snprintf(line_, sizeof line_, "%s  %d/%d", defeatText.c_str(), thugs_down,
                      thugs_needed_);
        say(line_, defeatClip);
    } else if (street_down > street_down_) {
        say(defeatText, defeatClip);  // a street thug: not the level's count
    }
    thugs_down_ = thugs_down;
    street_down_ = street_down;

    const bool complete = is_on(completePanel), failed = is_on(failPanel);
    // The panel's own title says it: the win is heard, and the "well done" of the drop, which
    // fills the delay before the panel, goes once the panel is up.
    if (complete && !was_complete_ && sounds && !winClip.is_empty()) sounds->play_one_shot(winClip);
    if (complete && message && message->object().active_self()) message->object().set_active(false);
    if (failed && !was_failed_) {
        say(TimeController::isTimeOver ? timeUpText : knockedOutText, failClip);
        if (message) message->object().set_active(false);  // the panel says it
        if (reason) {
            // A mission that lost its level (a person fell, the fire won) wrote its own reason.
            const bool mission_said = !reason->text.empty() && reason->object().active_self() &&
                                      !TimeController::isTimeOver && !LevelOutcome::is_hero_down();
            if (!mission_said)
                reason->text = TimeController::isTimeOver ? timeUpText : knockedOutText;
            reason->object().set_active(true);
        }
    }
    if (!failed && reason && was_failed_) reason->object().set_active(false);
    was_complete_ = complete, was_failed_ = failed;

    if (message && message->object().active_self() && time().real_time() > message_until_)
        message->object().set_active(false);

    Transform* goal = arrow ? arrow->GetActiveCheckPoint() : nullptr;
    if (beacon) {
        if (goal && !complete) {
            const Vec3 at = goal->position();
            beacon->transform().set_position({at.x, at.y + beaconHeight, at.z});
        }
        if (beacon->active_self() != (goal && !complete)) beacon->set_active(goal && !complete);
    }
    mark_goal_on_map(complete ? nullptr : goal);
    show_objective(goal);
}

// The current goal stands out on the map: its item (on the goal's mark, on the volume that
// carries the mark, or on the volume beside it, as a pick-up's is beside its waiting person)
// wears goalColor until the goal moves on. Looked up only when the goal changes.
void LevelFeedback::mark_goal_on_map(Transform* goal) {
    if (goal == marked_goal_) return;
    // The old colour goes back before the new item is read. If two goals share one item,
    // marked_color_ would otherwise save goalColor as the item's own colour.
    if (MinimapItem* old = marked_item_.get()) old->color = marked_color_;
    marked_item_.reset(nullptr);
    // Remembered even when no item is found below, so a goal without one is not searched for again
    // each frame. The pointer is only compared, never followed.
    marked_goal_ = goal;
    if (!goal) return;
    SceneObject& mark = goal->object();
    MinimapItem* item = mark.get_component<MinimapItem>();
    SceneObject* holder = mark.parent();
    if (!item && holder) item = holder->get_component<MinimapItem>();
    if (!item && holder && holder->parent()) {
        // The nearest active item strictly under 6 metres wins: of items at 4, 2.5 and 7 metres,
        // the one at 2.5 is taken. With none in range the map stays unmarked.
        float nearest = 6.0f;  // metres: beside it, not across the street
        for (SceneObject* o : holder->parent()->children()) {
            MinimapItem* i = o->get_component<MinimapItem>();
            if (!i || !o->active_in_hierarchy()) continue;
            const float d = distance(o->transform().position(), holder->transform().position());
            if (d < nearest) nearest = d, item = i;
        }
    }
    if (!item) return;
    marked_item_.reset(item, "the current goal's MinimapItem");
    marked_color_ = item->color;
    item->color = goalColor;
}

void LevelFeedback::show_objective(Transform* goal) {
    if (!objective) return;
    // Once the goal is met the line goes: the drop's "well done" says it, and the arrow's
    // last target is no goal any more.
    const bool fighting = thugs_down_ < thugs_needed_;
    const bool shown = is_on(hud) && hero && !is_on(completePanel) && !is_on(failPanel) &&
                       !is_on(pausePanel) && (goal || fighting) &&
                       LevelOutcome::state() == LevelOutcome::State::Playing;
    SceneObject& line = objective->object();
    if (line.active_self() != shown) line.set_active(shown);
    if (!shown) return;
    // A few times a second: each new text is a new picture of it to draw.
    const double now = time().real_time();
    if (now < next_objective_) return;
    next_objective_ = now + 0.25;
    if (fighting) {
        std::snprintf(line_, sizeof line_, "%s  %d/%d", fightText.c_str(), thugs_down_,
                      thugs_needed_);
    } else {
        Vec3 d = goal->position() - hero->transform().position();
        const int metres =
            static_cast<int>(std::lround(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)));
        std::snprintf(line_, sizeof line_, "%s \xE2\x80\x93 %d m",
                      (was_carrying_         ? carryText
                       : levelReach_.empty() ? reachText
                                             : levelReach_)
                          .c_str(),
                      metres);
    }
    if (objective->text != line_) objective->text = line_;
}

void register_feedback_types() {
    registry()
        .add<LevelFeedback>("LevelFeedback")
        .field("hero", &LevelFeedback::hero)
        .field("arrow", &LevelFeedback::arrow)
        .field("carried", &LevelFeedback::carried)
        .field("hud", &LevelFeedback::hud)
        .field("completePanel", &LevelFeedback::completePanel)
        .field("failPanel", &LevelFeedback::failPanel)
        .field("pausePanel", &LevelFeedback::pausePanel)
        .field("objective", &LevelFeedback::objective)
        .field("message", &LevelFeedback::message)
        .field("reason", &LevelFeedback::reason)
        .field("beacon", &LevelFeedback::beacon)
        .field("sparkle", &LevelFeedback::sparkle)
        .field("hitFlash", &LevelFeedback::hitFlash)
        .field("sparkleSeconds", &LevelFeedback::sparkleSeconds)
        .field("flashSeconds", &LevelFeedback::flashSeconds)
        .field("lowHealthShare", &LevelFeedback::lowHealthShare)
        .field("sounds", &LevelFeedback::sounds)
        .field("pickUpClip", &LevelFeedback::pickUpClip)
        .field("dropClip", &LevelFeedback::dropClip)
        .field("defeatClip", &LevelFeedback::defeatClip)
        .field("winClip", &LevelFeedback::winClip)
        .field("failClip", &LevelFeedback::failClip)
        .field("messageSeconds", &LevelFeedback::messageSeconds)
        .field("beaconHeight", &LevelFeedback::beaconHeight)
        .field("goalColor", &LevelFeedback::goalColor)
        .field("reachText", &LevelFeedback::reachText)
        .field("carryText", &LevelFeedback::carryText)
        .field("fightText", &LevelFeedback::fightText)
        .field("pickUpText", &LevelFeedback::pickUpText)
        .field("dropText", &LevelFeedback::dropText)
        .field("defeatText", &LevelFeedback::defeatText)
        .field("timeUpText", &LevelFeedback::timeUpText)
        .field("knockedOutText", &LevelFeedback::knockedOutText);
}

}  // namespace sky
