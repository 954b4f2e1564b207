/*
 * Moves a third-person character, swings a camera behind it, runs the enemies that hunt it and
 * brings it back after death. Components look up their siblings once in on_wake, then movement
 * works in the physics step, the camera in the late frame, and the flying mode, enemies and death
 * watch in the ordinary frame. Kicks, blasts, damage sources and enemy blows all end in
 * Health::take_damage, which lowers the health and tells the bar. A health of 0 or below is the
 * signal the others read: it stops movement and mode changes, ends an enemy's AI and makes
 * GameController queue a re-spawn.
 */
#include "platform/packages/character.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/content.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/render.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"

namespace sky {

// ---- flying behaviour ----

void FlyingBehaviour::on_wake() { health_.reset(object().get_component<Health>()); }

void FlyingBehaviour::on_frame() {
    if (!fly_request || !*fly_request) return;
    if (isLocked || (health_ && health_->is_dead())) return;  // not free to change: it waits
    // One flag serves every FlyingBehaviour, so the first free one to run takes the request and
    // the rest then find it lowered.
    Toggle();
    *fly_request = false;
}

// Tests neither the lock nor death; those checks sit in on_frame, so a direct call or the
// registered op switches at once.
void FlyingBehaviour::Toggle() { isFlying = !isFlying; }

// ---- movement ----

void CharacterMovement::on_wake() {
    body_.reset(object().get_component<RigidBody>());
    if (body_) body_->set_rotation_locked(true);  // a character stays upright whatever hits it
    flying_.reset(object().get_component<FlyingBehaviour>());
    health_.reset(object().get_component<Health>());
}

namespace {
// The camera's forward and right flattened onto the ground; world axes without a camera.
void camera_ground_axes(Vec3& forward, Vec3& right) {
    // The world axes stay in force when the camera looks straight up or down, since its flattened
    // view then has no direction to normalize.
    forward = Vec3::forward();
    right = Vec3::right();
    if (Camera* cam = Camera::current()) {
        Vec3 f = cam->transform().forward();
        f.y = 0;
        if (length(f) > 1e-4f) {
            forward = normalized(f);
            right = cross(Vec3::up(), forward);
        }
    }
}
}  // namespace

// Flight and the two ways of walking exclude each other: each branch ends the step, so the walking
// axes do nothing in the air. A dead character gets no input and no new velocity.
void CharacterMovement::on_physics_step() {
    if (health_ && health_->is_dead()) return;
    const float dt = world().fixed_step;
    Transform& t = transform();
    Vec3 forward, right;
    camera_ground_axes(forward, right);

    if (flying_ && flying_->isFlying) {
        // Flight: turn about the world up by the turning input, fly along the camera's view.
        if (turn_input != 0.0f) t.rotate(Vec3::up(), turn_input * turnSpeed * dt, Space::World);
        // The view keeps its pitch here, unlike on foot, so looking down descends and looking up
        // climbs. At full input and flySpeed 14, a step of 0.02 s covers 0.28 units.
        if (forward_input != 0.0f) {
            Vec3 dir = Vec3::forward();
            if (Camera* cam = Camera::current()) dir = normalized(cam->transform().forward());
            if (length(dir) < 1e-4f) dir = t.forward();
            Vec3 to = t.position() + dir * (forward_input * flySpeed * dt);
            to.y = std::max(to.y, flightFloor);
            t.set_position(to);
        }
        return;
    }

    const float h = input().axis("Horizontal");
    const float v = input().axis("Vertical");
    if (walkTurns) {
        // Turn in place by the sideways axis; walk (or back off at half speed) along the facing.
        if (h != 0.0f) t.rotate(Vec3::up(), h * walkTurnSpeed * dt, Space::World);
        // Read after the turn above, so this step already walks along the new facing. It is
        // flattened so that a tilted character does not walk into or off the ground.
        Vec3 ahead = t.forward();
        ahead.y = 0;
        ahead = length(ahead) > 1e-4f ? normalized(ahead) : Vec3::forward();
        const float speed = v * walkSpeed * (v < 0 ? 0.5f : 1.0f);
        // A dynamic body is steered by velocity, with its own y kept so that falling goes on. The
        // write also happens at zero speed, which is what stops the character when the axis is
        // released.
        if (body_ && !body_->is_kinematic()) {
            const Vec3 current = body_->velocity();
            body_->set_velocity({ahead.x * speed, current.y, ahead.z * speed});
        } else if (speed != 0.0f) {
            t.set_position(t.position() + ahead * (speed * dt));
        }
        return;
    }
    // The length is capped at 1 so that a diagonal is no faster: both axes at 1 give 1.41, cut to
    // 1, while a half-pushed stick walks at half of walkSpeed. At 0.01 or less the character stops
    // and keeps its last facing.
    Vec3 move = right * h + forward * v;
    float amount = std::min(1.0f, length(move));
    Vec3 velocity = amount > 0.01f ? normalized(move) * (amount * walkSpeed) : Vec3{};
    if (amount > 0.01f) t.set_rotation(look_rotation(normalized(move)));
    if (body_ && !body_->is_kinematic()) {
        Vec3 current = body_->velocity();
        body_->set_velocity({velocity.x, current.y, velocity.z});
    } else if (amount > 0.01f) {
        t.set_position(t.position() + velocity * dt);
    }
}

// ---- camera ----

void CameraFollow::on_late_frame() {
    SceneObject* tgt = target.get();
    if (!tgt) return;  // nothing to follow yet: the level places the player later
    if (tiltSpeed > 0.0f && time().delta() > 0.0f) {  // held while the game is paused
        const auto& touch = input().touches;
        if (touch.count > 0 && !touch.is_on_ui) tilt_ += touch.delta_y * tiltSpeed;
        tilt_ += input().axis("LookVertical") * kLookDegreesPerSecond * time().delta();
        tilt_ = std::clamp(tilt_, -70.0f, 50.0f);
    }
    const Transform& tt = tgt->transform();
    // Despite its name this points the way the target faces; it is subtracted below to get behind
    // the target.
    Vec3 back = tt.forward();
    back.y = 0;
    back = length(back) > 1e-4f ? normalized(back) : Vec3::forward();
    Vec3 wanted = tt.position() - back * distance + Vec3::up() * height;
    if (tilt_ != 0.0f) {
        // Swing about the point it looks at: raising the view lowers the camera.
        const float rise = height - 1.0f;
        // The orbit's centre is 1 unit above the target, the same point the camera looks at. With
        // distance 6 and height 2.5, rise is 1.5, the radius 6.18 and the level elevation 14
        // degrees; a tilt of +10 leaves 4 degrees, which puts the camera about 1.44 above the
        // target instead of 2.5.
        const float radius = std::sqrt(distance * distance + rise * rise);
        // The limits, in radians, stop short of straight up and down (1.57), so the cosine stays
        // positive and the camera never swings over to the target's front.
        const float elevation =
            std::clamp(std::atan2(rise, distance) - tilt_ * kDegToRad, -1.2f, 1.4f);
        wanted = tt.position() + Vec3::up() * 1.0f - back * (radius * std::cos(elevation)) +
                 Vec3::up() * (radius * std::sin(elevation));
        wanted.y = std::max(wanted.y, minHeight);
    }
    // The lerp starts at the wanted place, so smoothing is the share of the old position kept: at
    // 0.9 a gap of 10 units becomes 9. The cap of 0.99 keeps the camera moving whatever content
    // asks for.
    Vec3 pos = lerp(wanted, transform().position(), std::clamp(smoothing, 0.0f, 0.99f));
    // Comes after the smoothing, because the blended position can lie in a wall even when the
    // wanted one does not.
    if (keepsClear) pos = clear_of_walls(tt.position() + Vec3::up() * 1.0f, pos, *tgt);
    transform().set_position(pos);
    transform().look_at(tt.position() + Vec3::up() * 1.0f);
}

// Tests ten spheres spaced evenly from the look-at point to the camera and stops at the first that
// touches a wall, so a wall nearer the target wins over one farther out.
Vec3 CameraFollow::clear_of_walls(Vec3 from, Vec3 to, const SceneObject& target) {
    constexpr int kSteps = 10;
    constexpr float kRadius = 0.4f;  // metres the lens keeps from a wall
    const Vec3 d = to - from;
    if (length(d) < 0.5f) return to;
    // Climbs from the collider's object through its parents, so a part of the target, or a part of
    // something whose rigid body sits higher up, does not count as a wall.
    auto is_wall = [&](const Collider* c) {
        for (const SceneObject* o = &c->object(); o; o = o->parent()) {
            if (o == &target || o->get_component<RigidBody>()) return false;
        }
        return true;
    };
    std::array<Vec3, kSteps> probes;
    for (int i = 1; i <= kSteps; ++i) probes[i - 1] = from + d * (static_cast<float>(i) / kSteps);
    // The hits of all probes come back in one list; hit_ends_ says where each probe's share ends,
    // and the next share begins there. That is why begin must move on after every probe.
    physics().overlap_spheres(probes, kRadius, hits_, hit_ends_);
    size_t begin = 0;
    for (int i = 1; i <= kSteps; ++i) {
        const size_t end = hit_ends_[i - 1];
        // Dividing by 11 instead of 10 leaves a little room: a first hit at probe 5 puts the
        // camera at 4/11 of the way, just short of clear probe 4 at 4/10. The max keeps it off the
        // look-at point itself, where it would have no direction to look.
        if (std::any_of(hits_.begin() + begin, hits_.begin() + end, is_wall))
            return from + d * (std::max(i - 1, 1) / static_cast<float>(kSteps + 1));
        begin = end;
    }
    return to;
}

// ---- health ----

void Health::take_damage(float amount) {
    // Zero and negative amounts are refused, so damage can't heal, and a dead character's bar and
    // hit count stay as they were.
    if (amount <= 0.0f || is_dead()) return;
    // The health may end below 0; the bar clamps what it shows. It must be lowered before the bar
    // is told, since the bar reads it back.
    health -= amount;
    ++damage_count_;
    if (HealthBar* b = bar.get()) b->damaged(*this);
}

// A maxHealth of 0 shows an empty bar instead of dividing by it. The hook runs even when no fill
// image is set.
void HealthBar::damaged(const Health& health) {
    if (Image* img = fill.get())
        img->fill_amount =
            health.maxHealth > 0 ? std::clamp(health.health / health.maxHealth, 0.0f, 1.0f) : 0.0f;
    // The game's sound: a failure there is its own error line, the damage stands.
    if (on_damage) world().guarded(*this, "on_damage", on_damage);
}

// ---- enemy ----

void EnemyAI::on_wake() {
    // Health is required, since on_frame and hurt_by reach it through checked(); the body and the
    // animator are optional and tested at each use.
    health_.reset(object().get_component<Health>());
    body_.reset(object().get_component<RigidBody>());
    if (body_) body_->set_rotation_locked(true);
    anim_.reset(object().get_component<Animator>());
    health_.field = "Health";
}

// A first try only: on_frame repeats the search while hero_ is empty, so a hero placed later is
// still found.
void EnemyAI::on_start() {
    if (SceneObject* hero = heroTag.empty() ? nullptr : world().find_with_tag(heroTag)) {
        hero_.reset(hero);
        hero_anim_.reset(hero->get_component<Animator>());
        hero_health_.reset(hero->get_component<Health>());
    }
}

// Dodge is tested before block, so a hero holding both takes nothing. Without an animator it holds
// neither and gets the full damage. With damage 10 and blockShare 0.2, a blocked blow takes 2.
bool strike_hero(SceneObject& hero, float damage, float blockShare) {
    const auto* a = hero.get_component<Animator>();
    auto holds = [&](std::string_view parameter) {
        return a && a->get_bool_if_declared(parameter);
    };
    if (holds("dodge")) return false;
    auto* h = hero.get_component<Health>();
    if (!h) return false;
    h->take_damage(damage * (holds("block") ? std::clamp(blockShare, 0.0f, 1.0f) : 1.0f));
    return true;
}

void EnemyAI::set_anim(std::string_view name, bool value) {
    if (Animator* a = anim_.get()) a->set_bool_if_declared(name, value);
}

void EnemyAI::set_chasing(bool value) {
    Animator* a = anim_.get();
    if (!a) return;
    // The starting value SIZE_MAX matches no real count, so the first call always looks the index
    // up; later calls do so only when the number of parameters has changed.
    if (chasing_declared_ != a->parameters.size()) {
        chasing_index_ = a->parameter_index("isChasing");
        chasing_declared_ = a->parameters.size();
    }
    a->set_bool_at(chasing_index_, value);
}

void EnemyAI::stand() {
    if (RigidBody* b = body_.get(); b && !b->is_kinematic())
        b->set_velocity({0, b->velocity().y, 0});
}

// Turns on the ground plane only, so the enemy stays upright; with the target straight above or
// below it keeps its facing.
void EnemyAI::face(Vec3 target) {
    Vec3 d = target - transform().position();
    d.y = 0;
    if (length(d) > 1e-4f) transform().set_rotation(look_rotation(normalized(d)));
}

bool EnemyAI::hero_holds(const std::string& parameter) const {
    if (parameter.empty()) return false;
    const Animator* a = hero_anim_.get();
    return a && a->get_bool_if_declared(parameter);
}

// Called only with windUp above 0: a positive wind_left_ is itself the mark of a told blow, and
// on_frame starts counting it down in the next frame.
void EnemyAI::begin_wind_up() {
    wind_left_ = windUp;
    state_ = EnemyState::WindUp;
    if (!tellParameter.empty()) set_anim(tellParameter, true);
    if (SceneObject* t = tell.get()) t->set_active(true);
}

// Does not strike, so it also serves to drop a told blow when the enemy dies or gives up.
void EnemyAI::end_wind_up() {
    wind_left_ = 0.0f;
    if (!tellParameter.empty()) set_anim(tellParameter, false);
    if (SceneObject* t = tell.get()) t->set_active(false);
}

void EnemyAI::swing(float dist) {
    // Set before anything can return, so a missed blow, or one at a hero without Health, still
    // costs the full interval.
    attack_timer_ = attackInterval;
    if (anim_ && anim_->has_parameter("attack")) anim_->set_trigger("attack");
    Health* h = hero_health_.get();
    if (!h) return;
    // A told blow can be read: a step out of reach or a dodge slips it, a block takes the most
    // of it. An untold blow lands where it stands.
    if (windUp > 0.0f && (dist > attackRange || hero_holds(dodgeParameter))) {
        ++blows_missed_;
        return;
    }
    // A block works against untold blows too, while the dodge above needs a windUp.
    if (hero_holds(blockParameter)) {
        ++blows_blocked_;
        h->take_damage(attackDamage * std::clamp(blockShare, 0.0f, 1.0f));
        return;
    }
    ++blows_landed_;
    h->take_damage(attackDamage);
}

// The order matters: death first, then whether there is a hero to fight, then the hurt the hero
// deals, then a told blow, and the choice by distance last. A kick or blast that empties the
// health is therefore reported at the top of the next frame.
void EnemyAI::on_frame() {
    Health& hp = health_.checked();
    if (hp.is_dead()) {
        // One report per defeat: the level's quota counts one step per enemy.
        ++Count;
        // Adds Count after its increase, so an enemy whose Count began at 0 adds 1.
        if (!defeatCountKey.empty()) saved_values().add(defeatCountKey, Count);
        state_ = EnemyState::Defeated;
        set_chasing(false);
        end_wind_up();
        // Stops the fall as well, unlike stand(), which keeps the vertical speed.
        if (RigidBody* b = body_.get(); b && !b->is_kinematic()) b->set_velocity({});
        // Without this the next frame would find the health still at 0 and report the defeat
        // again.
        set_enabled(false);  // a defeated enemy's AI stops
        return;
    }
    if (!hero_) {
        if (SceneObject* hero = heroTag.empty() ? nullptr : world().find_with_tag(heroTag)) {
            hero_.reset(hero);
            hero_anim_.reset(hero->get_component<Animator>());
            hero_health_.reset(hero->get_component<Health>());
        }
    }
    SceneObject* hero = hero_.get();
    if (!hero || !hero->active_in_hierarchy() || (hero_health_ && hero_health_->is_dead()) ||
        (holds_off && holds_off())) {
        state_ = EnemyState::Idle;
        set_chasing(false);
        // The told blow is dropped without a swing, so no hit lands after the hero has died or
        // fighting is held off.
        if (is_winding_up()) end_wind_up();
        stand();
        return;
    }
    // Kick and blast damage are rates per second: a kickDamage of 60 takes 1.2 health in a frame
    // of 0.02 s.
    const float dt = time().delta();
    const Vec3 here = transform().position();
    const Vec3 there = hero->transform().position();
    // Includes the height difference, so a hero well overhead can be out of reach although the
    // chase below steers on the ground plane only.
    const float dist = distance(here, there);

    // The kick hurts while the hero is near with its kick parameter set; armour too.
    if (dist <= kickRange && hero_holds(kickParameter)) hp.take_damage(kickDamage * dt);
    // The blast reaches everyone around the hero at once, but not through armour.
    if (!isArmoured && blastDamage > 0.0f && dist <= blastRange && hero_holds(blastParameter))
        hp.take_damage(blastDamage * dt);

    // Ends the frame before the distance choice, so a hero who runs off doesn't cancel the blow;
    // swing() decides with this frame's distance whether it misses.
    if (is_winding_up()) {
        // The told blow comes whatever the hero does meanwhile; it stands while it winds up.
        state_ = EnemyState::WindUp;
        face(there);
        stand();
        wind_left_ -= dt;
        if (wind_left_ <= 0.0f) {
            end_wind_up();
            swing(dist);
        }
        return;
    }
    if (dist <= attackRange) {
        state_ = EnemyState::Attack;
        set_chasing(false);
        face(there);
        stand();
        // Runs only in reach and outside a wind-up, so the two times add up: an attackInterval of
        // 1 with a windUp of 0.5 gives a swing about every 1.5 s.
        attack_timer_ -= dt;
        if (attack_timer_ <= 0.0f) {
            if (windUp > 0.0f)
                begin_wind_up();
            else
                swing(dist);
        }
    } else if (dist <= detectRange) {
        state_ = EnemyState::Chase;
        set_chasing(true);
        face(there);
        // A chase clears the wait, so the enemy strikes, or starts its wind-up, in the first frame
        // it is back in reach.
        attack_timer_ = 0.0f;
        Vec3 dir = there - here;
        dir.y = 0;
        dir = normalized(dir) * chaseSpeed;
        // A dynamic body gets a velocity and keeps its fall; without one the enemy is moved by
        // this frame's share of chaseSpeed.
        if (RigidBody* b = body_.get(); b && !b->is_kinematic())
            b->set_velocity({dir.x, b->velocity().y, dir.z});
        else
            transform().set_position(here + dir * dt);
    } else {
        state_ = EnemyState::Idle;
        set_chasing(false);
        stand();
    }
}

// The kick and the blast don't pass through here: on_frame calls take_damage itself, which is how
// a kick gets past armour.
void EnemyAI::hurt_by(float amount) {
    if (isArmoured) return;  // the beam and the spark glance off armour
    health_.checked().take_damage(amount);
}

// isPerSecond divides the sources between the two handlers, so none is counted by both: a touch
// does its whole damage once here, an overlap a share per call below. The source must sit on the
// collider's own object.
void EnemyAI::on_collision_enter(Collider& other) {
    if (auto* src = other.object().get_component<DamageSource>(); src && !src->isPerSecond)
        hurt_by(src->damage);
}

void EnemyAI::on_trigger_stay(Collider& other) {
    // A rate of 40 per second takes 0.8 health per call at a fixed step of 0.02 s.
    if (auto* src = other.object().get_component<DamageSource>(); src && src->isPerSecond)
        hurt_by(src->damage * world().fixed_step);
}

// ---- game controller ----

void GameController::on_start() {
    // Keeps the starting pose for Respawn, as the player may have moved far or be gone by then.
    if (Health* p = player.get()) {
        start_position_ = p->transform().position();
        start_rotation_ = p->transform().rotation();
    }
}

void GameController::on_frame() {
    if (is_dead_) return;
    Health* p = player.get();
    if (!p || !p->is_dead()) return;
    // Raised before the call is queued, so the frames spent waiting don't queue more re-spawns.
    is_dead_ = true;
    // A delayed call, not a routine: it must fire even if the dead player's object goes away,
    // and it never touches the time scale.
    call_later("Respawn", respawnDelay);
}

void GameController::Respawn() {
    if (!playerTemplate.empty()) {
        // The copy is made before the old player is destroyed, so a failed copy leaves the old one
        // in place and falls through to the scene reset.
        if (SceneObject* copy =
                world().copy_prototype(playerTemplate, start_position_, start_rotation_)) {
            if (Health* old = player.get()) world().destroy(old->object());
            // Watching the new Health and lowering the flag arms on_frame again for the next
            // death.
            player.reset(copy->get_component<Health>());
            is_dead_ = false;
            return;
        }
    }
    if (scene_reset)
        scene_reset();
    else
        world().load_scene(world().current_scene());
}

// ---- registration ----

void register_character_types() {
    // Content reaches fields by the quoted names, so a member can be renamed freely but a changed
    // string breaks content that uses it. The static hooks are not registered; the game sets them
    // in code.
    registry()
        .add<FlyingBehaviour>("FlyingBehaviour")
        .field("isFlying", &FlyingBehaviour::isFlying)
        .field("isLocked", &FlyingBehaviour::isLocked)
        .op("Toggle", &FlyingBehaviour::Toggle);
    registry()
        .add<CharacterMovement>("CharacterMovement")
        .field("walkSpeed", &CharacterMovement::walkSpeed)
        .field("flySpeed", &CharacterMovement::flySpeed)
        .field("turnSpeed", &CharacterMovement::turnSpeed)
        .field("flightFloor", &CharacterMovement::flightFloor)
        .field("walkTurns", &CharacterMovement::walkTurns)
        .field("walkTurnSpeed", &CharacterMovement::walkTurnSpeed);
    registry()
        .add<CameraFollow>("CameraFollow")
        .field("target", &CameraFollow::target)
        .field("distance", &CameraFollow::distance)
        .field("height", &CameraFollow::height)
        .field("smoothing", &CameraFollow::smoothing)
        .field("tiltSpeed", &CameraFollow::tiltSpeed)
        .field("minHeight", &CameraFollow::minHeight)
        .field("keepsClear", &CameraFollow::keepsClear);
    registry()
        .add<Health>("Health")
        .field("maxHealth", &Health::maxHealth)
        .field("health", &Health::health)
        .field("bar", &Health::bar);
    registry().add<HealthBar>("HealthBar").field("fill", &HealthBar::fill);
    registry()
        .add<DamageSource>("DamageSource")
        .field("damage", &DamageSource::damage)
        .field("isPerSecond", &DamageSource::isPerSecond);
    registry()
        .add<EnemyAI>("EnemyAI")
        .field("detectRange", &EnemyAI::detectRange)
        .field("attackRange", &EnemyAI::attackRange)
        .field("chaseSpeed", &EnemyAI::chaseSpeed)
        .field("attackDamage", &EnemyAI::attackDamage)
        .field("attackInterval", &EnemyAI::attackInterval)
        .field("kickRange", &EnemyAI::kickRange)
        .field("kickDamage", &EnemyAI::kickDamage)
        .field("heroTag", &EnemyAI::heroTag)
        .field("kickParameter", &EnemyAI::kickParameter)
        .field("Count", &EnemyAI::Count)
        .field("defeatCountKey", &EnemyAI::defeatCountKey)
        .field("windUp", &EnemyAI::windUp)
        .field("tell", &EnemyAI::tell)
        .field("tellParameter", &EnemyAI::tellParameter)
        .field("blockParameter", &EnemyAI::blockParameter)
        .field("dodgeParameter", &EnemyAI::dodgeParameter)
        .field("blockShare", &EnemyAI::blockShare)
        .field("isArmoured", &EnemyAI::isArmoured)
        .field("blastParameter", &EnemyAI::blastParameter)
        .field("blastRange", &EnemyAI::blastRange)
        .field("blastDamage", &EnemyAI::blastDamage);
    // The op's name is the string on_frame hands to call_later, so the two must change together.
    registry()
        .add<GameController>("GameController")
        .field("player", &GameController::player)
        .field("respawnDelay", &GameController::respawnDelay)
        .field("playerTemplate", &GameController::playerTemplate)
        .op("Respawn", &GameController::Respawn);
}

}  // namespace sky
