/*
 * Runs the garage panel on one index, _current, which picks the model, card, price and saved
 * ownership key together. on_wake must come first, because it fills the text and sound references
 * that the other methods use without a test. on_enable then resets the carousel and copies the
 * saved balance into _coinsCash. The browsing methods change _current and afterwards choose the
 * owned or for-sale buttons for it, and buy and select write the result to the saved values.
 */
#include "garage/CarSelection.hpp"

#include "garage/number_text.hpp"
#include "platform/saved_values.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

namespace {
// The Text on a button's first child: where the price and the balance are written.
Text* first_child_text(const Ref<Button>& button) {
    Button* b = button.get();
    // Either missing link, the button or its child, gives null instead of a dereference.
    SceneObject* child = b ? b->object().child(0) : nullptr;
    return child ? child->get_component<Text>() : nullptr;
}
}  // namespace

void CarSelection::on_wake() {
    price_text_.reset(first_child_text(_priceButton), "_priceButton (the Text on its first child)");
    coins_text_.reset(first_child_text(_coins), "_coins (the Text on its first child)");
    click_.reset(object().get_component<AudioSource>(),
                 "AudioSource (click sound on the panel's own object)");
}

void CarSelection::on_enable() {
    start_routine(animateHand());
    _leftButton->set_active(false);
    _rightButton->set_active(true);
    _current = 0;
    _coinsCash = saved_values().get(keys::Coins);
    set_number_text(*coins_text_, _coinsCash, " ");
    // back hides this display, so a later opening has to bring it back.
    if (!_carSelection->active_self()) _carSelection->set_active(true);
    // The last visit may have ended on another vehicle, so all are hidden before vehicle 0 is
    // shown.
    for (int32_t i = 0; i < vehicle_count(); ++i) show_vehicle(i, false);
    show_vehicle(0, true);
    show_owned();  // vehicle 0 is offered without a test
}

Routine CarSelection::animateHand() {
    co_await game_seconds(kHandSeconds);
    _animatingHand->set_active(false);
}

void CarSelection::right() {
    buttonClicked();
    if (_current >= vehicle_count() - 1) return;
    step_to(_current + 1);
    // Both arrows come on first and the end test then takes the right one away. With 3 vehicles,
    // stepping from 1 to 2 shows both, then 2 + 1 == 3 hides it.
    if (_current > 0) {
        _leftButton->set_active(true);
        _rightButton->set_active(true);
    }
    if (_current + 1 == vehicle_count()) _rightButton->set_active(false);
    if (is_owned(_current))
        show_owned();
    else
        show_for_sale({});
}

void CarSelection::left() {
    buttonClicked();
    if (_current <= 0) return;
    step_to(_current - 1);
    if (_current > 0) {
        _leftButton->set_active(true);
        _rightButton->set_active(true);
    }
    if (_current == 0) _leftButton->set_active(false);
    // Vehicle 0 is tested like any other here.
    if (is_owned(_current))
        show_owned();
    else
        show_for_sale({});
}

void CarSelection::nextCar() {
    _prev = _current;
    if (_current == vehicle_count() - 1) {
        show_vehicle(_current, false);
        _current = 0;
        show_vehicle(0, true);
        show_owned();
        return;
    }
    // Hides the model directly instead of through step_to, so this way of browsing does not lift
    // it.
    show_vehicle(_current, false);
    ++_current;
    show_vehicle(_current, true);
    if (is_owned(_current))
        show_owned();
    else
        show_for_sale(" ");
}

void CarSelection::buy() {
    int32_t price = _prices.at(_current);
    // A balance equal to the price is enough: 1250 coins buy a 1250 vehicle and leave 0.
    if (_coinsCash < price) {
        _notEnoughPanel->set_active(true);
        return;
    }
    show_owned();
    _coinsCash -= price;
    set_number_text(*coins_text_, _coinsCash);
    saved_values().set(keys::Coins, _coinsCash);
    // is_owned reads this same key, so the vehicle offers select on later visits.
    saved_values().set(keys::car_key(_current), 1);
}

void CarSelection::exitNotEnough() { _notEnoughPanel->set_active(false); }

void CarSelection::select() {
    buttonClicked();
    saved_values().set(keys::SelectedCar, _current);
    _levelSelectionPanel->set_active(true);
    object().set_active(false);
}

void CarSelection::back() {
    buttonClicked();
    _mainMenuPanel->set_active(true);
    _liveMenu->set_active(true);
    _carSelection->set_active(false);
    object().set_active(false);
}

void CarSelection::buttonClicked() { click_->play(); }

void CarSelection::show_owned() {
    _priceButton->object().set_active(false);
    _buy->set_active(false);
    _select->set_active(true);
}

void CarSelection::show_for_sale(std::string_view prefix) {
    _priceButton->object().set_active(true);
    set_number_text(*price_text_, _prices.at(_current), prefix);
    _select->set_active(false);
    _buy->set_active(true);
}

bool CarSelection::is_owned(int32_t vehicle) const {
    return saved_values().get(keys::car_key(vehicle)) > 0;
}

void CarSelection::step_to(int32_t vehicle) {
    // A vehicle stepped away from rises by 1 and keeps that height while hidden.
    SceneObject& shown = *_vehicles.at(_current);
    shown.transform().translate(Vec3{0, 1, 0}, Space::World);
    show_vehicle(_current, false);
    show_vehicle(vehicle, true);
    // Changed last, because the lift and the hiding above still need the old index.
    _current = vehicle;
}

void CarSelection::show_vehicle(int32_t vehicle, bool on) {
    _vehicles.at(vehicle)->set_active(on);
    // cards may be empty, so the index is tested before it is used.
    if (static_cast<size_t>(vehicle) < cards.size()) cards.at(vehicle)->set_active(on);
}

}  // namespace sky
