/*
 * Plays an endless run over three lanes, driven by a state that goes from menu through countdown
 * to running, and from there to paused or over. While running, each frame turns input into a lane,
 * jump or slide, advances the distance, lays rows ahead from a seeded generator and tests the
 * pieces near the runner. Pieces come from a pool made once at start and are reused as they fall
 * behind. Track positions are metres from the start position and are compared with distance_, so
 * the reset of a run must come before its track is laid.
 */
#include "platform/packages/runner_template.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"

namespace sky {

namespace {

// Half depths along the track, metres: obstacles are a metre deep, the runner 0.6.
constexpr float kPieceHalfDepth = 0.5f;
// Added to the piece's half depth, this makes contact possible within 0.8 m before or behind a
// piece's centre.
constexpr float kRunnerHalfDepth = 0.3f;
constexpr float kRunnerHalfWidth = 0.35f;
constexpr float kHurdleClearance = 1.0f;  // height at which the runner's feet clear a hurdle
constexpr float kBehind = 8.0f;           // metres behind the runner at which pieces go back

}  // namespace

// ---------------------------------------------------------------- generator

uint32_t RunnerRandom::next() {
    // A xorshift step with a multiplied output, of which the upper 32 bits are used. A state of
    // zero would stay zero, so this relies on reseed() leaving another value.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

// Both ends are included: range(0, 9) has ten outcomes. An empty or single-value range returns lo
// without drawing, so the sequence does not move on.
int32_t RunnerRandom::range(int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    uint32_t span = static_cast<uint32_t>(hi - lo) + 1u;
    return lo + static_cast<int32_t>(next() % span);
}

// Keeps 24 random bits, as many as a float holds exactly, and scales them to a fraction below 1. A
// draw halfway up, between 1 and 2, gives 1.5.
float RunnerRandom::range(float lo, float hi) {
    return lo + (hi - lo) * (static_cast<float>(next() >> 8) / static_cast<float>(1u << 24));
}

void RunnerTrackGenerator::reset(uint64_t seed) {
    random_.reseed(seed);
    z_ = 0;
    rows_ = 0;
}

// Gaps are drawn in seconds and turned into metres by the speed, so rows stay as far apart in time
// when the run gets faster: 1.5 s at 10 m/s is 15 m. The number and order of the draws below
// decide the track, so adding or moving one changes the track of every seed.
RunnerRow RunnerTrackGenerator::next(float speed) {
    const float lo = std::max(minRowSeconds, leastRowSeconds);
    const float hi = std::max(maxRowSeconds, lo);
    z_ = rows_ > 0 ? z_ + random_.range(lo, hi) * std::max(speed, 0.1f) : firstRow;
    ++rows_;

    RunnerRow row;
    row.z = z_;
    // One or two obstacles, so at least one lane stays open; one only while the run is young.
    int32_t count = rows_ <= easyRows ? 1 : random_.range(1, 2);
    // rows_ has already been raised, so 1 means the first row. Its first obstacle stands in the
    // middle lane, where the runner starts.
    int32_t first = rows_ == 1 ? 1 : random_.range(0, 2);
    // Stepping on by one or two lanes, modulo three, cannot land on the first lane again: from
    // lane 2 it gives 0 or 1.
    int32_t lanes[2] = {first, (first + random_.range(1, 2)) % 3};
    for (int32_t i = 0; i < count; ++i) {
        // Out of ten picks, 0 to 3 give a block, 4 to 6 a hurdle and 7 to 9 a bar.
        int32_t pick = random_.range(0, 9);
        row.is_used[lanes[i]] = true;
        row.kind[lanes[i]] = pick < 4   ? RunnerPieceKind::Block
                             : pick < 7 ? RunnerPieceKind::Hurdle
                                        : RunnerPieceKind::Bar;
    }
    // Coins on an open lane, most rows.
    if (random_.range(0, 9) < 7) {
        // Starts at a random lane and moves on to the first open one. With two obstacles at most,
        // there is one to find.
        int32_t lane = random_.range(0, 2);
        for (int32_t i = 0; i < 3 && row.is_used[lane]; ++i) lane = (lane + 1) % 3;
        if (!row.is_used[lane]) {
            row.is_used[lane] = true;
            row.kind[lane] = RunnerPieceKind::Coin;
        }
    }
    return row;
}

// ---------------------------------------------------------------- the run

void RunnerGame::on_start() {
    // Read first, because the follower offsets, the pool and reset_run() all build on it. The
    // player is used without a null test here and in pose_player(); the content check reports an
    // empty reference.
    start_position_ = player->transform().position();
    // An empty follower keeps an offset of 0, so both lists stay matched by index.
    follower_offsets_.assign(followers.size(), 0.0f);
    for (size_t i = 0; i < followers.size(); ++i)
        if (SceneObject* f = followers[i].get())
            follower_offsets_[i] = f->transform().position().z - start_position_.z;
    make_pool();
    state_ = State::Menu;
    show(menuPanel, true);
    show(hudPanel, false);
    show(readyPanel, false);
    show(pausePanel, false);
    show(gameOverPanel, false);
    reset_run();
    wear_hat();
    show_best();
}

void RunnerGame::make_pool() {
    // The order must match the values of RunnerPieceKind, since the loop index is cast to the
    // kind. A poolSize of 10 gives 10 blocks, 10 hurdles, 10 bars and 20 coins, which is the five
    // shares reserved below.
    const std::string* names[4] = {&blockPrototype, &hurdlePrototype, &barPrototype,
                                   &coinPrototype};
    const int32_t per_kind = std::max<int32_t>(poolSize, 0);
    pieces_.clear();
    pieces_.reserve(static_cast<size_t>(per_kind) * 5);
    for (int kind = 0; kind < 4; ++kind) {
        // Coins come three to a row: twice as many.
        int32_t count = kind == static_cast<int>(RunnerPieceKind::Coin) ? per_kind * 2 : per_kind;
        for (int32_t i = 0; i < count; ++i) {
            SceneObject* o = world().copy_prototype(*names[kind], start_position_, Quat{});
            if (!o) break;  // the content said why; this kind stays off the track
            if (SceneObject* t = track.get()) o->set_parent(t, true);
            o->set_active(false);
            Piece p;
            p.object = o;
            p.kind = static_cast<RunnerPieceKind>(kind);
            pieces_.push_back(p);
        }
    }
}

// Puts all pieces back in the pool and the runner in the middle lane at the start. It leaves the
// state, the panels and the generator to the caller.
void RunnerGame::reset_run() {
    for (Piece& p : pieces_) {
        p.is_live = false;
        if (SceneObject* o = p.object.get()) o->set_active(false);
    }
    lane_ = 1;
    x_ = 0;
    height_ = 0;
    vertical_speed_ = 0;
    slide_left_ = 0;
    speed_ = 0;
    run_time_ = 0;
    distance_ = 0;
    laid_to_ = 0;
    score_ = 0;
    coins_ = 0;
    axis_h_held_ = axis_v_held_ = false;
    swipe_x_ = swipe_y_ = 0;
    swipe_used_ = false;
    if (SceneObject* m = model.get()) m->transform().set_local_rotation(Quat{});
    pose_player();
    set_number(scoreText, 0);
}

void RunnerGame::begin_ready() {
    // A new track for every run of the scene, the same one for the same run on every machine.
    generator_.reset(static_cast<uint64_t>(static_cast<uint32_t>(seed)) +
                     static_cast<uint64_t>(runs_));
    // The generator works from its own copies of the settings, so they must be set before
    // lay_track() draws the first row.
    generator_.firstRow = firstRow;
    generator_.minRowSeconds = minRowSeconds;
    generator_.maxRowSeconds = maxRowSeconds;
    generator_.leastRowSeconds = least_row_seconds();
    generator_.easyRows = easyRows;
    ++runs_;
    state_ = State::Ready;
    ready_left_ = readySeconds;
    show(hudPanel, true);
    show(readyPanel, true);
    // Rounded up, so 2.3 s left reads 3 and the count does not show 0 while time remains.
    set_number(readyText, static_cast<int32_t>(std::ceil(ready_left_)));
    // The track is laid during the countdown, so it is already in place when the runner sets off.
    lay_track();
}

void RunnerGame::automatic_start() {
    // The state changes before the hook and the bindings are called, so operations that need a
    // running game, such as Pause(), work from inside them.
    state_ = State::Running;
    speed_ = speed_at(0);
    show(readyPanel, false);
    wear_hat();
    if (on_automatic_start) {
        // The game's hook meeting bad content must not keep the run from starting.
        world().guarded(*this, "automatic start", on_automatic_start);
    }
    call(onRunStarted, "onRunStarted");
}

// The score saved is the one last worked out by run_step(), as a hit ends that step before the
// score is renewed. The best is stored before show_best() reads it back, so a new record appears
// at once.
void RunnerGame::game_over() {
    state_ = State::Over;
    show(hudPanel, false);
    show(gameOverPanel, true);
    if (SceneObject* m = model.get()) m->transform().set_local_euler_angles({-80, 0, 0});
    wear_hat();
    SavedValues& store = saved_values();
    if (score_ > store.get(runner_keys::Best)) store.set(runner_keys::Best, score_);
    store.add(runner_keys::Coins, coins_);
    store.add(runner_keys::Runs, 1);
    set_number(finalText, score_);
    show_best();
    call(onGameOver, "onGameOver");
}

// In the menu, paused and over states only the figure's animation flags are refreshed, so time and
// distance stand still. The frame that ends the countdown does not move the runner; the next one
// does.
void RunnerGame::on_frame() {
    const float dt = time().delta();
    if (state_ == State::Ready) {
        ready_left_ -= dt;
        if (ready_left_ <= 1e-4f) {  // frame deltas summed in floats fall a hair short
            automatic_start();
        } else {
            set_number(readyText, static_cast<int32_t>(std::ceil(ready_left_)));
        }
    } else if (state_ == State::Running) {
        steer_from_input();
        run_step(dt);
    }
    pose_figure();
}

void RunnerGame::run_step(float dt) {
    run_time_ += dt;
    speed_ = speed_at(run_time_);
    distance_ += speed_ * dt;

    // Lanes 0, 1 and 2 lie at minus one lane width, 0 and plus one. The last step snaps to the
    // target, since a full step would overshoot and make the runner tremble around the lane.
    const float target = (static_cast<float>(lane_) - 1.0f) * laneWidth;
    const float step = laneChangeSpeed * dt;
    x_ = std::abs(target - x_) <= step ? target : x_ + (target > x_ ? step : -step);

    // The speed is tested too, because a jump begins with the height still at 0. Landing clears
    // both values, which stops the fall.
    if (height_ > 0 || vertical_speed_ > 0) {
        vertical_speed_ -= gravity * dt;
        height_ += vertical_speed_ * dt;
        if (height_ <= 0) {
            height_ = 0;
            vertical_speed_ = 0;
        }
    }
    // Slide time runs down only on the ground, so a slide begun in the air is not used up before
    // landing.
    if (slide_left_ > 0 && height_ == 0) slide_left_ = std::max(0.0f, slide_left_ - dt);
    if (SceneObject* m = model.get()) {
        // Leaning into a lane change, upright again as the lane is reached.
        const float lean = -laneLean * std::clamp((target - x_) / laneWidth, -1.0f, 1.0f);
        m->transform().set_local_euler_angles({slide_left_ > 0 ? slideTilt : 0.0f, 0, lean});
    }

    // The order matters: the pieces are tested against this frame's distance, lane position and
    // height, after new rows are laid.
    pose_player();
    lay_track();
    check_pieces();
    // check_pieces() may have ended the run; the score must then stay as game_over() saved it.
    if (state_ != State::Running) return;
    // Whole metres plus coins: 120.9 m and 3 coins worth 10 each make 150.
    score_ = static_cast<int32_t>(distance_) + coins_ * coinValue;
    set_number(scoreText, score_);
}

void RunnerGame::steer_from_input() {
    const float h = input().axis("Horizontal");
    const float v = input().axis("Vertical");
    // A move fires only as the axis passes halfway; holding it there does nothing more until it
    // drops back below.
    if (!axis_h_held_ && h <= -0.5f) MoveLeft();
    if (!axis_h_held_ && h >= 0.5f) MoveRight();
    axis_h_held_ = std::abs(h) >= 0.5f;
    if (!axis_v_held_ && v >= 0.5f) Jump();
    if (!axis_v_held_ && v <= -0.5f) Slide();
    axis_v_held_ = std::abs(v) >= 0.5f;

    // Movement adds up until it reaches swipePixels along one axis; an equal diagonal counts as
    // sideways. The next swipe can begin only once no touch is left.
    const auto& touch = input().touches;
    if (touch.count == 0) {
        swipe_x_ = swipe_y_ = 0;
        swipe_used_ = false;
        return;
    }
    swipe_x_ += touch.delta_x;
    swipe_y_ += touch.delta_y;
    if (swipe_used_) return;  // one move per swipe
    if (std::abs(swipe_x_) >= swipePixels && std::abs(swipe_x_) >= std::abs(swipe_y_)) {
        swipe_x_ < 0 ? MoveLeft() : MoveRight();
        swipe_used_ = true;
    } else if (std::abs(swipe_y_) >= swipePixels) {
        swipe_y_ > 0 ? Jump() : Slide();  // screen y grows upwards, as in the UI
        swipe_used_ = true;
    }
}

void RunnerGame::lay_track() {
    const float ahead = lay_ahead();
    while (laid_to_ < distance_ + ahead) {
        // The speed can only rise, so the runner reaches the last row no later than at today's
        // speed; the speed a full gap after that bounds the speed at the new row, and the gap
        // laid at it lasts at least its seconds.
        const float now = std::max(speed_, speed_at(run_time_));
        // With the last row 50 m ahead and a speed of 10, the runner gets there in 5 s. If the
        // longest gap is 2 s, the new row is spaced for the speed 7 s from now.
        const float at_last = run_time_ + std::max(laid_to_ - distance_, 0.0f) / now;
        RunnerRow row = generator_.next(
            speed_at(at_last + std::max({maxRowSeconds, minRowSeconds, least_row_seconds()})));
        for (int32_t lane = 0; lane < 3; ++lane) {
            if (!row.is_used[lane]) continue;
            // A coin lane holds three coins, 2 m apart around the row: a row at 30 puts them at
            // 28, 30 and 32.
            if (row.kind[lane] == RunnerPieceKind::Coin) {
                for (int32_t i = -1; i <= 1; ++i)
                    place(RunnerPieceKind::Coin, lane, row.z + 2.0f * static_cast<float>(i));
            } else {
                place(row.kind[lane], lane, row.z);
            }
        }
        laid_to_ = row.z;
    }
}

// Takes the first idle piece of the kind. lane and z are kept on the piece as well, because the
// hit test works from them and not from the object's transform.
void RunnerGame::place(RunnerPieceKind kind, int32_t lane, float z) {
    for (Piece& p : pieces_) {
        if (p.is_live || p.kind != kind) continue;
        SceneObject* o = p.object.get();
        if (!o) continue;
        p.is_live = true;
        p.lane = lane;
        p.z = z;
        o->set_active(true);
        o->transform().set_position(
            {start_position_.x + (static_cast<float>(lane) - 1.0f) * laneWidth, start_position_.y,
             start_position_.z + z});
        return;
    }
    // A pool too small for the track only leaves a piece out.
}

void RunnerGame::check_pieces() {
    for (Piece& p : pieces_) {
        if (!p.is_live) continue;
        const float dz = p.z - distance_;
        // Pieces return to the pool only once well behind the runner, which frees them for rows
        // ahead.
        if (dz < -kBehind) {
            p.is_live = false;
            if (SceneObject* o = p.object.get()) o->set_active(false);
            continue;
        }
        if (std::abs(dz) > kPieceHalfDepth + kRunnerHalfDepth) continue;
        // Measured from the sliding x_, not from the chosen lane. With lanes 2 m wide the limit is
        // 1.15 m, so a runner halfway between two lanes touches pieces in both.
        const float dx = (static_cast<float>(p.lane) - 1.0f) * laneWidth - x_;
        if (std::abs(dx) > laneWidth * 0.4f + kRunnerHalfWidth) continue;
        bool is_hit = false;
        switch (p.kind) {
            case RunnerPieceKind::Coin:
                ++coins_;
                p.is_live = false;
                if (SceneObject* o = p.object.get()) o->set_active(false);
                continue;
            case RunnerPieceKind::Block: is_hit = true; break;
            // A hurdle is passed by height alone and a bar by slide time alone, so jumping does
            // not help at a bar.
            case RunnerPieceKind::Hurdle: is_hit = height_ < kHurdleClearance; break;
            case RunnerPieceKind::Bar: is_hit = slide_left_ <= 0; break;
        }
        if (is_hit) {
            game_over();
            // Stopping here keeps game_over() from running twice when two pieces are hit in one
            // frame.
            return;
        }
    }
}

// Followers take only their z from the run, in every state, so a reset carries them back to their
// starting distance too. Their x and y are left as they are.
void RunnerGame::on_late_frame() {
    const float z = start_position_.z + distance_;
    for (size_t i = 0; i < followers.size() && i < follower_offsets_.size(); ++i) {
        if (SceneObject* f = followers[i].get()) {
            Vec3 p = f->transform().position();
            p.z = z + follower_offsets_[i];
            f->transform().set_position(p);
        }
    }
}

// Returns the metres to the nearest laid obstacle in the lane, or -1 if there is none, in which
// case kind is not written. One still overlapping the runner, say 0.5 m behind, counts as 0.
float RunnerGame::obstacle_ahead(int32_t lane, RunnerPieceKind* kind) const {
    float best = -1;
    for (const Piece& p : pieces_) {
        if (!p.is_live || p.lane != lane || p.kind == RunnerPieceKind::Coin) continue;
        float d = p.z - distance_;
        if (d < -(kPieceHalfDepth + kRunnerHalfDepth)) continue;
        if (best < 0 || d < best) {
            best = std::max(d, 0.0f);
            if (kind) *kind = p.kind;
        }
    }
    return best;
}

// Without a curve the speed climbs evenly up to maxSpeed. With one it is interpolated between
// points and held flat outside them: from 8 at 0 s to 14 at 30 s, it is 11 at 15 s.
float RunnerGame::speed_at(float seconds) const {
    if (speedCurve.empty()) return std::min(maxSpeed, startSpeed + acceleration * seconds);
    if (seconds <= speedCurve.front().x) return speedCurve.front().y;
    for (size_t i = 1; i < speedCurve.size(); ++i) {
        const Vec2 a = speedCurve[i - 1], b = speedCurve[i];
        if (seconds < b.x)
            return b.x > a.x ? a.y + (b.y - a.y) * (seconds - a.x) / (b.x - a.x) : b.y;
    }
    return speedCurve.back().y;
}

float RunnerGame::least_row_seconds() const {
    // The time of a whole jump, plus crossing two lanes, plus 0.1 s to spare. A jump speed of 8,
    // gravity of 20, lanes of 2 m and a change speed of 10 give 0.8 + 0.4 + 0.1 = 1.3 s. The lower
    // limits avoid dividing by zero, as the content check calls this even when it has reported
    // those values.
    return 2.0f * jumpSpeed / std::max(gravity, 0.1f) +
           2.0f * laneWidth / std::max(laneChangeSpeed, 0.1f) + 0.1f;
}

float RunnerGame::lay_ahead() const {
    // Far enough that the row laid now is in sight for sightSeconds at the speed it is met.
    return std::max(spawnAhead, sightSeconds * speed_at(run_time_ + sightSeconds));
}

// ---------------------------------------------------------------- operations

void RunnerGame::StartRun() {
    if (state_ != State::Menu) return;
    show(menuPanel, false);
    // The reset must come first: begin_ready() lays the track, and a later reset would take its
    // pieces away again.
    reset_run();
    begin_ready();
}

void RunnerGame::Restart() {
    if (state_ != State::Over && state_ != State::Paused) return;
    show(gameOverPanel, false);
    show(pausePanel, false);
    reset_run();
    begin_ready();
}

void RunnerGame::Pause() {
    // A countdown cannot be paused. Nothing of the run is changed here, so Resume() carries on
    // from the same point.
    if (state_ != State::Running) return;
    state_ = State::Paused;
    show(pausePanel, true);
    call(onPaused, "onPaused");
}

void RunnerGame::Resume() {
    if (state_ != State::Paused) return;
    state_ = State::Running;
    show(pausePanel, false);
    call(onResumed, "onResumed");
}

// Leaving a run this way saves neither its score nor its coins; only game_over() does that.
void RunnerGame::BackToMenu() {
    if (state_ == State::Menu) return;
    state_ = State::Menu;
    show(hudPanel, false);
    show(readyPanel, false);
    show(pausePanel, false);
    show(gameOverPanel, false);
    show(menuPanel, true);
    reset_run();
    wear_hat();
    show_best();
    call(onMenu, "onMenu");
}

void RunnerGame::MoveLeft() {
    // Only the target lane changes here; run_step() moves the runner across over the next frames.
    if (state_ == State::Running && lane_ > 0) --lane_;
}

void RunnerGame::MoveRight() {
    if (state_ == State::Running && lane_ < 2) ++lane_;
}

void RunnerGame::Jump() {
    // Ignored in the air, so there is no double jump. A jump from a slide ends the slide.
    if (state_ != State::Running || is_airborne()) return;
    vertical_speed_ = jumpSpeed;
    slide_left_ = 0;
}

void RunnerGame::Slide() {
    if (state_ != State::Running) return;
    // Taking the lower value means a dive never slows a faster fall. With a jump speed of 8 the
    // runner drops at 12 or more.
    if (is_airborne()) vertical_speed_ = std::min(vertical_speed_, -jumpSpeed * 1.5f);  // dive
    slide_left_ = slideSeconds;
}

// ---------------------------------------------------------------- helpers

void RunnerGame::show(Ref<SceneObject>& panel, bool on) {
    if (SceneObject* o = panel.get()) o->set_active(on);
}

void RunnerGame::pose_player() {
    player->transform().set_position(
        {start_position_.x + x_, start_position_.y + height_, start_position_.z + distance_});
}

void RunnerGame::pose_figure() {
    Animator* a = animator.get();
    if (!a) return;
    const bool is_running = state_ == State::Running;
    // All three flags are false outside a running game, whatever the height or slide time left
    // over from the run.
    a->set_bool("run", is_running);
    a->set_bool("jump", is_running && is_airborne());
    a->set_bool("slide", is_running && is_sliding());
}

void RunnerGame::wear_hat() {
    if (SceneObject* h = hat.get()) h->set_active(true);
}

void RunnerGame::show_best() { set_number(bestText, saved_values().get(runner_keys::Best)); }

void RunnerGame::call(const List<Binding>& list, const char* name) {
    for (const Binding& b : list) b.invoke(*this, name);
}

void RunnerGame::set_number(Ref<Text>& text, int32_t value) {
    Text* t = text.get();
    if (!t) return;
    // An int32_t needs at most 11 characters, so the conversion cannot run out of room. It adds no
    // closing zero, hence the end pointer.
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    t->text.assign(digits, r.ptr);
}

void register_runner_template_types() {
    registry()
        .add<RunnerGame>("RunnerGame")
        .field("player", &RunnerGame::player)
        .field("model", &RunnerGame::model)
        .field("animator", &RunnerGame::animator)
        .field("hat", &RunnerGame::hat)
        .field("track", &RunnerGame::track)
        .field("followers", &RunnerGame::followers)
        .field("menuPanel", &RunnerGame::menuPanel)
        .field("hudPanel", &RunnerGame::hudPanel)
        .field("readyPanel", &RunnerGame::readyPanel)
        .field("pausePanel", &RunnerGame::pausePanel)
        .field("gameOverPanel", &RunnerGame::gameOverPanel)
        .field("scoreText", &RunnerGame::scoreText)
        .field("readyText", &RunnerGame::readyText)
        .field("finalText", &RunnerGame::finalText)
        .field("bestText", &RunnerGame::bestText)
        .field("seed", &RunnerGame::seed)
        .field("laneWidth", &RunnerGame::laneWidth)
        .field("laneChangeSpeed", &RunnerGame::laneChangeSpeed)
        .field("startSpeed", &RunnerGame::startSpeed)
        .field("maxSpeed", &RunnerGame::maxSpeed)
        .field("acceleration", &RunnerGame::acceleration)
        .field("speedCurve", &RunnerGame::speedCurve)
        .field("firstRow", &RunnerGame::firstRow)
        .field("minRowSeconds", &RunnerGame::minRowSeconds)
        .field("maxRowSeconds", &RunnerGame::maxRowSeconds)
        .field("easyRows", &RunnerGame::easyRows)
        .field("sightSeconds", &RunnerGame::sightSeconds)
        .field("jumpSpeed", &RunnerGame::jumpSpeed)
        .field("gravity", &RunnerGame::gravity)
        .field("slideSeconds", &RunnerGame::slideSeconds)
        .field("slideTilt", &RunnerGame::slideTilt)
        .field("laneLean", &RunnerGame::laneLean)
        .field("readySeconds", &RunnerGame::readySeconds)
        .field("spawnAhead", &RunnerGame::spawnAhead)
        .field("swipePixels", &RunnerGame::swipePixels)
        .field("coinValue", &RunnerGame::coinValue)
        .field("blockPrototype", &RunnerGame::blockPrototype)
        .field("hurdlePrototype", &RunnerGame::hurdlePrototype)
        .field("barPrototype", &RunnerGame::barPrototype)
        .field("coinPrototype", &RunnerGame::coinPrototype)
        .field("poolSize", &RunnerGame::poolSize)
        .field("onRunStarted", &RunnerGame::onRunStarted)
        .field("onPaused", &RunnerGame::onPaused)
        .field("onResumed", &RunnerGame::onResumed)
        .field("onGameOver", &RunnerGame::onGameOver)
        .field("onMenu", &RunnerGame::onMenu)
        .op("StartRun", &RunnerGame::StartRun)
        .op("Restart", &RunnerGame::Restart)
        .op("Pause", &RunnerGame::Pause)
        .op("Resume", &RunnerGame::Resume)
        .op("BackToMenu", &RunnerGame::BackToMenu)
        .op("MoveLeft", &RunnerGame::MoveLeft)
        .op("MoveRight", &RunnerGame::MoveRight)
        .op("Jump", &RunnerGame::Jump)
        .op("Slide", &RunnerGame::Slide)
        .check([](const RunnerGame& g, BuildContext& ctx, const std::string& ptr) {
            // Each test reports on its own and the rest still run, so one build can list several
            // mistakes.
            if (g.player.handle().is_empty())
                ctx.error(ptr + "/player", "the runner needs its player object");
            if (g.laneWidth <= 0 || g.startSpeed <= 0 || g.maxSpeed < g.startSpeed)
                ctx.error(ptr, "lane width and start speed above 0, top speed at least the start");
            if (g.gravity <= 0 || g.laneChangeSpeed <= 0)
                ctx.error(ptr, "gravity and lane change speed above 0");
            for (size_t i = 0; i < g.speedCurve.size(); ++i) {
                const Vec2 p = g.speedCurve[i];
                // Times must rise strictly, while speeds may stay level. lay_track() counts on a
                // speed that never falls when it spaces rows by a later speed.
                const bool is_after = i == 0 ? p.x >= 0 : p.x > g.speedCurve[i - 1].x;
                const bool is_faster = i == 0 ? p.y > 0 : p.y >= g.speedCurve[i - 1].y;
                if (!is_after || !is_faster)
                    ctx.error(ptr + "/speedCurve/" + std::to_string(i),
                              "points [seconds, metres per second] rise in time from 0 and never "
                              "slow down, speeds above 0");
            }
            // Uses the same function as the run itself, so the limit reported here and the gap the
            // generator enforces cannot drift apart.
            const float least = g.least_row_seconds();
            if (g.minRowSeconds < least || g.maxRowSeconds < g.minRowSeconds) {
                char need[96];
                std::snprintf(need, sizeof need,
                              "rows at least %.2f s apart for this jump and lane change, "
                              "maxRowSeconds no less",
                              static_cast<double>(least));
                ctx.error(ptr + "/minRowSeconds", need);
            }
            if (g.sightSeconds <= 0 || g.firstRow <= 0)
                ctx.error(ptr, "sightSeconds and firstRow above 0");
        });
}

}  // namespace sky
