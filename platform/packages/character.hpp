// The third-person character template: walking by the "Horizontal"/"Vertical" axes relative to
// the camera, flight steered by two static inputs, the flying behaviour that toggles between the
// two on the game's request, a follow camera, health with bars, enemies that idle, chase, hit and
// are hurt, and the game controller that handles the hero's death after a re-spawn delay.
// Depends on scene, physics, animation, input, ui and content. Knows no game folder: the game
// plugs in through the static hooks below (fly request, damage sound, scene reset).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/animation.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "platform/shared.hpp"
#include "platform/ui.hpp"

namespace sky {

class Health;

// Toggles its character between walking and flying when the game asks for it. The game points
// `fly_request` at its flag; every frame, when the flag is true and the behaviour is free to
// change (not locked, character alive), it toggles and lowers the flag.
class FlyingBehaviour : public Component {
public:
    static inline bool* fly_request = nullptr;  // the game's "switch flying" flag; null: none

    bool isFlying = false;  // content may start a character in the air
    bool isLocked = false;  // another movement holds the mode: requests wait

    void on_wake() override;
    void on_frame() override;
    void Toggle();  // flying <-> walking at once

private:
    Ref<Health> health_;
};

// Moves its character: walking on the ground by the axes "Horizontal"/"Vertical" relative to
// the camera on screen, or, while its FlyingBehaviour flies, flight steered by turn_input and
// forward_input each physics step. Content fields: walkSpeed, flySpeed, turnSpeed.
class CharacterMovement : public Component {
public:
    // The template's two flight inputs, each -1..1; the game's flight joystick writes them.
    static inline Shared<float> turn_input{"CharacterMovement.turn_input", 0.0f};
    static inline Shared<float> forward_input{"CharacterMovement.forward_input", 0.0f};

    float walkSpeed = 6.0f;    // units per game second on foot
    float flySpeed = 14.0f;    // units per game second at full forward input
    float turnSpeed = 120.0f;  // degrees per game second at full turning input
    // World height a flight never goes below: a flight down the camera's view stops at the
    // street instead of passing under it, from where a landing would fall out of the world.
    float flightFloor = 0.0f;
    // On foot, the sideways axis turns the character at walkTurnSpeed and the forward axis walks
    // it along its own facing, as a third-person player expects with a camera that trails it;
    // off, both axes walk it across the camera's ground plane, facing the way it goes.
    bool walkTurns = false;
    float walkTurnSpeed = 150.0f;  // degrees per game second at full sideways input

    void on_wake() override;
    void on_physics_step() override;

private:
    Ref<RigidBody> body_;
    Ref<FlyingBehaviour> flying_;
    Ref<Health> health_;
};

// A camera that trails a target from behind and above and looks at it, in the late frame.
// It orbits up and down about the target by a finger dragged off the UI and by the axis
// "LookVertical" (+1 looks up), so that a flight along the camera's view can climb; each time
// it is enabled it starts level again. Content fields: target (object), distance, height,
// smoothing (0 snaps, towards 1 lags), tiltSpeed (degrees per dragged pixel, 0 keeps it fixed),
// minHeight (the world height it never orbits below: the street).
class CameraFollow : public Component {
public:
    static constexpr float kLookDegreesPerSecond = 60.0f;  // "LookVertical" at full deflection

    Ref<SceneObject> target;
    float distance = 6.0f;   // units behind the target
    float height = 2.5f;     // units above it
    float smoothing = 0.0f;  // share of the old position kept per frame, 0..0.99
    float tiltSpeed = 0.0f;
    float minHeight = 0.5f;
    // Keeps the camera out of walls and roofs: it comes in along its line to the target up to
    // the last clear point before a static collider (one without a rigid body: buildings, not
    // cars or people).
    bool keepsClear = false;

    float tilt() const { return tilt_; }  // degrees the view is raised (+) or lowered (-)
    void on_enable() override { tilt_ = 0.0f; }
    void on_late_frame() override;

private:
    Vec3 clear_of_walls(Vec3 from, Vec3 to, const SceneObject& target);
    float tilt_ = 0.0f;
    std::vector<Collider*> hits_;  // kept, so a frame's queries allocate nothing
    std::vector<size_t> hit_ends_;
};

class HealthBar;

// Hit points of a character. take_damage lowers them and tells the bar; at 0 or below the
// character is dead (is_dead). Content fields: maxHealth, health, bar (object with HealthBar).
class Health : public Component {
public:
    float maxHealth = 100.0f;
    float health = 100.0f;
    Ref<HealthBar> bar;

    void take_damage(float amount);  // amount above 0; ignored once dead
    bool is_dead() const { return health <= 0.0f; }
    uint32_t damage_count() const { return damage_count_; }  // take_damage calls that hurt

private:
    uint32_t damage_count_ = 0;
};

// Shows a Health as the fill of an Image, and calls on_damage whenever its health takes damage.
// Content fields: fill (object with Image).
class HealthBar : public Component {
public:
    static inline std::function<void()> on_damage;  // the game's hit sound; empty: silent

    Ref<Image> fill;

    void damaged(const Health& health);  // called by Health::take_damage
};

// Something that hurts enemies: the electric blast particle on touch (once per contact), the
// laser beam while it overlaps (per game second). Content fields: damage, isPerSecond.
class DamageSource : public Component {
public:
    float damage = 25.0f;
    bool isPerSecond = false;
};

// A blow at the hero from outside an EnemyAI (a drone's shot, a boss's move): the hero's animator
// bool "dodge" slips it, "block" lets blockShare (0..1) of damage through. True when it hurt.
bool strike_hero(SceneObject& hero, float damage, float blockShare);

enum class EnemyState { Idle, Chase, Attack, Defeated, WindUp };

// An enemy: idles until the hero (the first active object tagged heroTag) comes within
// detectRange, chases it at chaseSpeed, hits it every attackInterval game seconds within
// attackRange, and is hurt by the hero's kick (within kickRange while the hero's animator has the
// bool kickParameter set, kickDamage per game second) and by DamageSources. Content names the
// tag and the parameter; empty, the enemy has no hero or no kick to fear. Its state pass runs once
// per frame while enabled; each defeat is reported once, adding Count (then 1) to the saved value
// named by defeatCountKey (content: the level's "Enemy"; empty: none), and then the AI stops.
// With a windUp, every blow is told first: the enemy stands, shows `tell` and sets its own bool
// tellParameter for windUp game seconds, then swings. The swing misses a hero who has left
// attackRange or holds dodgeParameter, and does blockShare of its damage to one who holds
// blockParameter. An armoured enemy is hurt by the kick alone; the hero's blastParameter hurts
// every unarmoured enemy within blastRange at once (blastDamage per game second).
class EnemyAI : public Component {
public:
    // The game's "stop fighting" test, asked once per frame: while it holds, every enemy gives
    // up (stands, no chase, no blows). Empty: enemies always fight.
    static inline std::function<bool()> holds_off;

    float detectRange = 25.0f;
    float attackRange = 1.8f;
    float chaseSpeed = 4.0f;
    float attackDamage = 10.0f;
    float attackInterval = 1.0f;
    float kickRange = 2.2f;
    float kickDamage = 60.0f;
    std::string heroTag;         // the tag of the hero it chases (content: "Player")
    std::string kickParameter;   // the hero's animator bool that hurts (content: "kick")
    int32_t Count = 0;           // defeats reported by this enemy
    std::string defeatCountKey;  // the saved value each defeat adds Count to
    float windUp = 0.0f;         // game seconds a blow is told before it lands; 0: untold
    Ref<SceneObject> tell;       // shown while a blow is told (a flash over the head); may be empty
    std::string tellParameter;   // its own animator bool while a blow is told (the raised arm)
    std::string blockParameter;  // the hero's animator bool that blocks a blow
    std::string dodgeParameter;  // the hero's animator bool that slips a blow
    float blockShare = 0.2f;     // share of attackDamage a blocked blow still does, 0..1
    bool isArmoured = false;     // only the kick hurts it
    std::string blastParameter;  // the hero's animator bool that hurts every enemy around
    float blastRange = 6.0f;     // units from the hero that the blast reaches
    float blastDamage = 0.0f;    // per game second within blastRange

    EnemyState state() const { return state_; }
    bool is_winding_up() const { return wind_left_ > 0.0f; }
    float wind_up_left() const { return wind_left_; }        // game seconds until the told blow
    uint32_t blows_landed() const { return blows_landed_; }  // swings that hurt the hero
    uint32_t blows_blocked() const { return blows_blocked_; }
    uint32_t blows_missed() const { return blows_missed_; }

    void on_wake() override;
    void on_start() override;
    void on_frame() override;
    void on_collision_enter(Collider& other) override;
    void on_trigger_stay(Collider& other) override;

private:
    void face(Vec3 target);
    void stand();  // a dynamic body stops where it is; it still falls
    void set_anim(std::string_view name, bool value);
    void set_chasing(bool value);  // the animator's "isChasing", looked up once
    bool hero_holds(const std::string& parameter) const;  // the hero's animator bool is on
    void begin_wind_up();
    void end_wind_up();
    void swing(float dist);
    void hurt_by(float amount);  // from a DamageSource
    EnemyState state_ = EnemyState::Idle;
    float attack_timer_ = 0.0f;
    float wind_left_ = 0.0f;
    uint32_t blows_landed_ = 0, blows_blocked_ = 0, blows_missed_ = 0;
    Ref<SceneObject> hero_;
    Ref<Animator> hero_anim_;
    Ref<Health> hero_health_;
    Ref<Health> health_;
    Ref<RigidBody> body_;
    Ref<Animator> anim_;
    // "isChasing" is set every frame: its place in the animator, found again when the
    // animator's parameters grow.
    int32_t chasing_index_ = -1;
    size_t chasing_declared_ = SIZE_MAX;
};

// Watches the player's health: when the player dies it marks the level's end after
// respawnDelay game seconds (a delayed call, so nothing freezes): with a playerTemplate it
// re-creates the player from that prototype at its start, otherwise it runs the scene-reset
// step, which the game sets (scene_reset); without one it reloads the current scene.
// Content fields: player (object with Health), respawnDelay, playerTemplate (prototype name).
class GameController : public Component {
public:
    static inline std::function<void()> scene_reset;

    Ref<Health> player;
    float respawnDelay = 3.0f;
    std::string playerTemplate;

    bool is_player_dead() const { return is_dead_; }

    void on_start() override;
    void on_frame() override;
    void Respawn();  // the delayed call after a death

private:
    bool is_dead_ = false;
    Vec3 start_position_{};
    Quat start_rotation_{};
};

// Registers the template's components under their class names. Safe to call more than once.
void register_character_types();

}  // namespace sky
