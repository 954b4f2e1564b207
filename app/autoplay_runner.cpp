// The autoplayer's runner goal: the main menu's Runner mode, then runs one after another, each
// played as a person plays it. It sees the obstacles in the camera's view ahead (never the
// track still to come), takes each in only after its reaction time, steers round blocks with the
// HUD's lane buttons, and jumps hurdles and slides under bars with a hand that slips a little,
// more so as the run gets faster. After each game over it waits for the ad to come and go, then
// plays again or goes home (Autoplayer::runner_step in app/autoplay.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/autoplay.hpp"
#include "platform/device.hpp"
#include "platform/log.hpp"
#include "platform/packages/runner_template.hpp"
#include "platform/render.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {
constexpr int kMaxRuns = 100;
constexpr float kReactionLeast = 0.25f;  // seconds from sight to a decision, drawn per run
constexpr float kReactionMost = 0.40f;
constexpr float kSlip = 0.045f;           // seconds: a person's timing slip at the start speed
constexpr float kSlipPerSpeed = 0.0045f;  // and its growth per metre per second above it
constexpr float kWindow = 0.8f;           // metres either side of an obstacle where it hits
constexpr float kSettled = 0.05f;         // a lane change this near its lane is done
constexpr float kSpare = 0.2f;            // seconds kept free on a lane the runner moves into
constexpr float kSlideLead = 0.25f;       // seconds before a bar that the slide starts

std::string one_decimal(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

// The player's dice: deterministic, so the same runs play the same way every time.
float draw(uint64_t& state, float lo, float hi) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<float>(state >> 40) / static_cast<float>(1ull << 24);
}

void press(const char* operation) {
    if (Button* b = visible_button(operation)) b->click();
}
}  // namespace

bool Autoplayer::parse_runs(const std::string& text, int& runs, std::string& why) {
    // Digits only: "+3", " 3" or a number past int must not slip through.
    const bool digits =
        !text.empty() && text.size() <= 3 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
        const int n = std::stoi(text);
        if (n >= 1 && n <= kMaxRuns) {
            runs = n;
            return true;
        }
    }
    why = "--runs takes a count of runs 1 to " + std::to_string(kMaxRuns) + ", got '" +
          excerpt(text, 40) + "'";
    return false;
}

void Autoplayer::set_runs(int runs) {
    if (goal_ != "runner") return;
    runs_ = std::clamp(runs, 1, kMaxRuns);
    // A long run lasts a few minutes; the menu, the count and the ad between runs under one.
    frame_budget = 60LL * 60 * 6 * runs_;
}

RunnerGame* Autoplayer::runner_played_by(Button* start) {
    if (!start) return nullptr;
    for (const Binding& b : start->on_click)
        if (auto* g = dynamic_cast<RunnerGame*>(b.target.get())) return g;
    return nullptr;
}

bool Autoplayer::runner_counts_down() const {
    const RunnerGame* game = runner_.get();
    const SceneObject* count = game ? game->readyPanel.get() : nullptr;
    return count && count->active_in_hierarchy();
}

void Autoplayer::runner_run_begins() {
    const RunnerGame* game = runner_.get();
    const SceneObject* player = game ? game->player.get() : nullptr;
    if (!player) return;
    running_since_ = frames_;
    // Each run its own reaction time, from a fixed sequence.
    hand_ = 0x5EED0000ull + static_cast<uint64_t>(runs_done_);
    reaction_frames_ =
        static_cast<int64_t>(std::lround(draw(hand_, kReactionLeast, kReactionMost) * 60.0f));
    runner_lane_ = 1;
    road_x_ = player->transform().position().x;
    last_z_ = player->transform().position().z;
    seen_speed_ = start_speed_ = 0;
    obstacles_seen_.clear();
    obstacles_seen_.reserve(64);
}

void Autoplayer::runner_run_ends() {
    const int64_t survived = running_since_ ? frames_ - *running_since_ : 0;
    int32_t score = 0;
    const RunnerGame* game = runner_.get();
    if (const Text* t = game ? game->finalText.get() : nullptr) {
        const std::string shown = t->visible_text();
        score = static_cast<int32_t>(std::strtol(shown.c_str(), nullptr, 10));
    }
    ++runs_done_;
    frames_survived_ += survived;
    best_score_ = std::max(best_score_, score);
    over_seen_ = frames_;
    say("run " + std::to_string(runs_done_) + ": game over after " +
        one_decimal(static_cast<double>(survived) / 60.0) + " s, score " + std::to_string(score));
}

void Autoplayer::runner_look() {
    const Camera* camera = Camera::current();
    const RunnerGame* game = runner_.get();
    SceneObject* track = game ? game->track.get() : nullptr;
    const SceneObject* player = game ? game->player.get() : nullptr;
    for (SeenObstacle& s : obstacles_seen_) s.object = nullptr;  // in view again below, or gone
    if (!camera || !track || !player) {
        obstacles_seen_.clear();
        return;
    }
    const Transform& eye = camera->object().transform();
    const Vec3 from = eye.position();
    const Quat turn = eye.rotation();
    const Vec3 ahead = turn * Vec3::forward(), up = turn * Vec3::up(), side = turn * Vec3::right();
    const float tan_v = std::tan(camera->field_of_view * 0.5f * 3.14159265f / 180.0f);
    const float w = device().screen_width(), h = device().screen_height();
    const float aspect =
        device().is_portrait() ? std::min(w, h) / std::max(w, h) : std::max(w, h) / std::min(w, h);
    const float runner_z = player->transform().position().z;
    const float lane_width = std::max(game->laneWidth, 0.1f);
    for (SceneObject* piece : track->children()) {
        if (!piece->active_in_hierarchy()) continue;
        // What it looks like says what it is; coins are no danger.
        int kind = -1;
        if (piece->name() == game->blockPrototype) kind = static_cast<int>(RunnerPieceKind::Block);
        if (piece->name() == game->hurdlePrototype)
            kind = static_cast<int>(RunnerPieceKind::Hurdle);
        if (piece->name() == game->barPrototype) kind = static_cast<int>(RunnerPieceKind::Bar);
        if (kind < 0) continue;
        const Vec3 at = piece->transform().position();
        if (at.z - runner_z < -kWindow) continue;  // passed
        const Vec3 d = at - from;
        const float depth = dot(d, ahead);
        if (depth < camera->near_clip || depth > camera->far_clip) continue;
        if (std::abs(dot(d, up)) > depth * tan_v + 1.0f) continue;
        if (std::abs(dot(d, side)) > depth * tan_v * aspect + 1.0f) continue;
        const int lane =
            std::clamp(static_cast<int>(std::lround((at.x - road_x_) / lane_width)) + 1, 0, 2);
        auto known = std::find_if(
            obstacles_seen_.begin(), obstacles_seen_.end(), [&](const SeenObstacle& s) {
                return s.lane == lane && s.kind == kind && std::abs(s.z - at.z) < 0.01f;
            });
        if (known == obstacles_seen_.end()) {
            if (obstacles_seen_.size() == obstacles_seen_.capacity())
                continue;  // more than a person follows
            SeenObstacle s;
            s.z = at.z;
            s.lane = lane;
            s.kind = kind;
            s.since = frames_;
            // A normal-ish slip of the hand for this obstacle, wider as the run gets faster.
            const float spread = kSlip + kSlipPerSpeed * std::max(seen_speed_ - start_speed_, 0.0f);
            s.timing = spread * (draw(hand_, -1, 1) + draw(hand_, -1, 1) + draw(hand_, -1, 1));
            obstacles_seen_.push_back(s);
            known = obstacles_seen_.end() - 1;
        }
        known->object = piece;
    }
    obstacles_seen_.erase(std::remove_if(obstacles_seen_.begin(), obstacles_seen_.end(),
                                         [](const SeenObstacle& s) { return s.object == nullptr; }),
                          obstacles_seen_.end());
}

void Autoplayer::runner_run_step() {
    const RunnerGame* game = runner_.get();
    const SceneObject* player = game ? game->player.get() : nullptr;
    if (!player) return;
    const Vec3 me = player->transform().position();
    // The speed as a person feels it: the ground going by since the last frame.
    seen_speed_ = (me.z - last_z_) * 60.0f;
    last_z_ = me.z;
    if (start_speed_ <= 0) start_speed_ = seen_speed_;
    runner_look();
    const float lane_width = std::max(game->laneWidth, 0.1f);
    const float speed = seen_speed_;
    const float inf = std::numeric_limits<float>::infinity();

    // What this player has taken in: the first block on each lane, and anything near.
    float block[3] = {inf, inf, inf};
    float nearest[3] = {inf, inf, inf};
    for (const SeenObstacle& s : obstacles_seen_) {
        if (frames_ - s.since < reaction_frames_) continue;
        const float d = s.z - me.z;
        nearest[s.lane] = std::min(nearest[s.lane], d);
        if (s.kind == static_cast<int>(RunnerPieceKind::Block))
            block[s.lane] = std::min(block[s.lane], d);
    }

    const float at_lane = (me.x - road_x_) / lane_width + 1.0f;
    const bool is_settled = std::abs(at_lane - static_cast<float>(runner_lane_)) < kSettled;
    if (is_settled && block[runner_lane_] < inf) {
        // A block ahead: the lane whose first block is farthest, if the way there is free now.
        const float step_seconds = lane_width / std::max(game->laneChangeSpeed, 0.1f);
        int best = runner_lane_;
        for (int lane = 0; lane < 3; ++lane) {
            if (lane == runner_lane_ || block[lane] <= block[runner_lane_]) continue;
            const int steps = std::abs(lane - runner_lane_);
            const float reach =
                speed * (static_cast<float>(steps) * step_seconds + kSpare) + kWindow;
            bool is_free = true;
            for (int l = std::min(lane, runner_lane_); l <= std::max(lane, runner_lane_); ++l)
                if (l != runner_lane_ && nearest[l] < reach) is_free = false;
            if (!is_free) continue;
            if (best == runner_lane_ || block[lane] > block[best] ||
                (block[lane] == block[best] && steps < std::abs(best - runner_lane_)))
                best = lane;
        }
        if (best != runner_lane_) {
            const bool left = best < runner_lane_;
            press(left ? "MoveLeft" : "MoveRight");
            runner_lane_ += left ? -1 : 1;
            return;
        }
    }

    // A hurdle or a bar on the lane: jump to be at the top over it, slide just before it.
    const float apex = game->jumpSpeed / std::max(game->gravity, 0.1f);
    for (SeenObstacle& s : obstacles_seen_) {
        if (s.is_met || s.lane != runner_lane_ || frames_ - s.since < reaction_frames_) continue;
        const float d = s.z - me.z;
        if (s.kind == static_cast<int>(RunnerPieceKind::Hurdle) && d <= speed * (apex + s.timing)) {
            press("Jump");
            s.is_met = true;
        } else if (s.kind == static_cast<int>(RunnerPieceKind::Bar) &&
                   d <= speed * (kSlideLead + s.timing) + kWindow) {
            press("Slide");
            s.is_met = true;
        }
    }
}

}  // namespace sky
