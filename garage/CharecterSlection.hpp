// Character selection of the menu scene: browse the hero skins one at a time, unlock a skin by
// browsing back onto it while the score ("Secore") covers its price, and play: the chosen skin
// goes to "CurrentDriver" and the level scene "Gameplay" loads behind the loading panel.
// The score is never spent here.
#pragma once

#include <cstdint>

#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class CharecterSlection : public Component {
public:
    Ref<SceneObject> levelslection_Pnl;      // level selection, shown again by back
    Ref<SceneObject> Charecterslection_pnl;  // this screen's panel
    Ref<SceneObject> loading_pnl;            // shown while the level scene loads
    Ref<SceneObject> SelctButton;            // level selection's select button, hidden on back
    List<Ref<SceneObject>> Driveres;         // one skin model per skin index
    List<Ref<SceneObject>> stats;            // one stats panel per skin index
    Ref<SceneObject> Lock;                   // shown on a locked skin
    Ref<SceneObject> buybtn;                 // shown on a locked skin
    Ref<SceneObject> playbtn;                // shown on an owned skin
    List<int32_t> prices;                    // score points per skin index; skin 0 is free
    Ref<Slider> loadingSlider;               // the level load's bar, range 0 to 1
    Ref<Text> cointext;                      // the score balance
    Ref<Text> pricetext;                     // the shown skin's price
    Ref<SceneObject> buypnl;                 // the buy panel
    List<Ref<SceneObject>> objects;          // built on wake from Driveres: the number of skins
    int32_t activeobjectidx = 0;             // the skin shown
    Ref<Button> next;                        // browse forward
    Ref<Button> previous;                    // browse back

    void on_wake() override;
    void on_start() override;
    void on_frame() override;

    void Next_fn();
    void previous_fn();
    void played_fn();
    void buymethod_fn();
    void no();
    void back_fn();
    void buttonClicked();
    Routine LoadScene();  // the level scene's loading routine, on this component

private:
    void show_owned();   // lock and buy hidden, play shown
    void show_locked();  // lock and buy shown, play hidden
    int32_t skin_count() const { return static_cast<int32_t>(objects.size()); }
    Ref<AudioSource> click_;  // the click sound on the panel's own object
};

}  // namespace sky
