// The vehicle garage: a carousel of vehicles bought with "Coins" (apart from the score). An
// owned vehicle offers select, one not owned its price and buy. Select stores the vehicle in
// "SelectedCar" and moves on to level selection. Every opening starts over at vehicle 0.
#pragma once

#include <cstdint>

#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class CarSelection : public Component {
public:
    Ref<SceneObject> _animatingHand;        // pointing hint, hidden 1.2 s after opening
    Ref<SceneObject> _leftButton;           // carousel step back
    Ref<SceneObject> _rightButton;          // carousel step forward
    Ref<SceneObject> _liveMenu;             // shown again by back
    Ref<SceneObject> _mainMenuPanel;        // shown again by back
    Ref<SceneObject> _levelSelectionPanel;  // shown by select
    Ref<SceneObject> _notEnoughPanel;       // not enough coins
    List<Ref<SceneObject>> _vehicles;       // one model per vehicle index
    List<Ref<SceneObject>> cards;           // name-and-stats card per vehicle index, or none
    Ref<SceneObject> _select;               // select button
    Ref<SceneObject> _buy;                  // buy button
    Ref<Button> _priceButton;               // shows the price; its first child carries the text
    Ref<SceneObject> _carSelection;         // the carousel's display
    Ref<Button> _coins;                     // shows the balance; its first child carries the text
    int32_t _current = 0;                   // the vehicle shown
    int32_t _prev = 0;                      // the vehicle shown before the last nextCar
    List<int32_t> _prices{0, 1250, 1800};   // coins per vehicle index
    int32_t _coinsCash = 0;                 // the balance while the panel is open

    static constexpr float kHandSeconds = 1.2f;  // game seconds the hand hint stays up

    void on_wake() override;
    void on_enable() override;

    void right();
    void left();
    void nextCar();
    void buy();
    void exitNotEnough();
    void select();
    void back();
    void buttonClicked();
    Routine animateHand();

private:
    void show_owned();                            // select shown, price and buy hidden
    void show_for_sale(std::string_view prefix);  // price (after prefix) and buy shown
    bool is_owned(int32_t vehicle) const;
    void step_to(int32_t vehicle);                // lifts and hides the shown one, shows vehicle
    void show_vehicle(int32_t vehicle, bool on);  // the model and its card
    int32_t vehicle_count() const { return static_cast<int32_t>(_vehicles.size()); }
    Ref<Text> price_text_;  // _priceButton's first child
    Ref<Text> coins_text_;  // _coins's first child
    Ref<AudioSource> click_;
};

}  // namespace sky
