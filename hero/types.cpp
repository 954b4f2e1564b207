// Registers the component types of this folder with the component registry: flight control and
// its collision, the gameplay controller and its powers. It also registers the platform's
// character template and on-screen joystick, and plugs the game into their hooks.
#include "hero/FlightCollision.hpp"
#include "hero/FlightSounds.hpp"
#include "hero/FlyControl.hpp"
#include "hero/FlyingControl.hpp"
#include "hero/Game_Play.hpp"
#include "hero/HeroRig.hpp"
#include "hero/fly.hpp"
#include "hero/hooks.hpp"
#include "platform/content.hpp"
#include "platform/input.hpp"
#include "platform/packages/character.hpp"

namespace sky {

// Each chain ties a type and its members to the strings the registry knows them by. The strings
// are separate from the C++ identifiers, so renaming a member in code does not rename its entry.
void register_hero_types() {
    // The hooks look up Game_Play::Instance and Level_Manager::instance only when they fire, so
    // neither has to exist yet.
    install_hero_hooks();
    // The lift step and contact radius are compile-time constants and so are not fields. FlyBtn is
    // the one operation here that takes an argument, the button's held state.
    registry()
        .add<FlyingControl>("FlyingControl")
        .field("gravity", &FlyingControl::gravity)
        .field("maxHieght", &FlyingControl::maxHieght)
        .field("animController", &FlyingControl::animController)
        .field("flyingCam", &FlyingControl::flyingCam)
        .field("flyinControls", &FlyingControl::flyinControls)
        .field("thirdPersonControls", &FlyingControl::thirdPersonControls)
        .field("ActionButtons", &FlyingControl::ActionButtons)
        .field("canFly", &FlyingControl::canFly)
        .field("fireEffect", &FlyingControl::fireEffect)
        .op("FlyBtn", &FlyingControl::FlyBtn)
        .op("TimeScale", &FlyingControl::TimeScale)
        .op("fireHealthWait", &FlyingControl::fireHealthWait);

    // The body and capsule are not fields: on_wake takes them from the component's own object,
    // which therefore needs both.
    registry().add<FlightCollision>("FlightCollision").field("skin", &FlightCollision::skin);

    // Either clip may stay empty, as may the source; that switch is then silent.
    registry()
        .add<FlightSounds>("FlightSounds")
        .field("sounds", &FlightSounds::sounds)
        .field("takeOffClip", &FlightSounds::takeOffClip)
        .field("landingClip", &FlightSounds::landingClip);

    // Game_Play::on_start copies the first five of these into its own fields; Wind is not among
    // them.
    registry()
        .add<HeroRig>("HeroRig")
        .field("ElectricBlast", &HeroRig::ElectricBlast)
        .field("ElectricBlast1", &HeroRig::ElectricBlast1)
        .field("RunParticles", &HeroRig::RunParticles)
        .field("FlyCam", &HeroRig::FlyCam)
        .field("Laser", &HeroRig::Laser)
        .field("Wind", &HeroRig::Wind);
    // With the default offset of (0, 1, 0.45), an unrotated, unscaled hero at (10, 0, 5) puts the
    // figure at (10, 1, 5.45).
    registry()
        .add<CarriedFigure>("CarriedFigure")
        .field("offset", &CarriedFigure::offset)
        .field("turn", &CarriedFigure::turn);

    // The hero and its Animator are private references and the "not" flag is static, which leaves
    // the wind as the only field.
    registry().add<FlyControl>("FlyControl").field("WindEffect", &FlyControl::WindEffect);
    // This type shares its name with Game_Play's "fly" operation below, but the two are separate
    // entries.
    registry().add<fly>("fly").field("Partical", &fly::Partical);
    // No fields, as the turning rate is fixed in code.
    registry().add<tyrerotate>("tyrerotate");

    // The static flags, the click source and rb are left out, the last two because on_start finds
    // them. ElectricPartical, ElectricPartical1, Partical_Effect, FlyCamera and lazerEffect can be
    // set here, but on_start overwrites them when the active hero has a rig. OnClickFunction and
    // CrossPromition take a string, the button's or game's name; the other operations take
    // nothing.
    registry()
        .add<Game_Play>("Game_Play")
        .field("ElectricPartical", &Game_Play::ElectricPartical)
        .field("ElectricPartical1", &Game_Play::ElectricPartical1)
        .field("Pause_Penal", &Game_Play::Pause_Penal)
        .field("PauseButton", &Game_Play::PauseButton)
        .field("Effect_image", &Game_Play::Effect_image)
        .field("Partical_Effect", &Game_Play::Partical_Effect)
        .field("FlyCamera", &Game_Play::FlyCamera)
        .field("PlayerCam", &Game_Play::PlayerCam)
        .field("current", &Game_Play::current)
        .field("Elctric", &Game_Play::Elctric)
        .field("Hit", &Game_Play::Hit)
        .field("WindEffectImage", &Game_Play::WindEffectImage)
        .field("JoyStick_FlyControl", &Game_Play::JoyStick_FlyControl)
        .field("lazerEffect", &Game_Play::lazerEffect)
        .field("Button", &Game_Play::Button)
        .field("speed", &Game_Play::speed)
        .field("dodgeDistance", &Game_Play::dodgeDistance)
        .field("dodgeTime", &Game_Play::dodgeTime)
        .field("LanternUrl", &Game_Play::LanternUrl)
        .field("KiteUrl", &Game_Play::KiteUrl)
        .field("AnvilUrl", &Game_Play::AnvilUrl)
        .op("fly", &Game_Play::fly)
        .op("flyNot", &Game_Play::flyNot)
        .op("flyfreez", &Game_Play::flyfreez)
        .op("Run", &Game_Play::Run)
        .op("Runfreez", &Game_Play::Runfreez)
        .op("kick", &Game_Play::kick)
        .op("kickfreez", &Game_Play::kickfreez)
        .op("block", &Game_Play::block)
        .op("blockfreez", &Game_Play::blockfreez)
        .op("dodge", &Game_Play::dodge)
        .op("Elactric", &Game_Play::Elactric)
        .op("Elactricfreez", &Game_Play::Elactricfreez)
        .op("LazerOn", &Game_Play::LazerOn)
        .op("LazerOff", &Game_Play::LazerOff)
        .op("Fire", &Game_Play::Fire)
        .op("OnClickFunction", &Game_Play::OnClickFunction)
        .op("CrossPromition", &Game_Play::CrossPromition)
        .op("buttonClicked", &Game_Play::buttonClicked);
}

}  // namespace sky
