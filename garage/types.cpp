// Registers the component types of this folder with the component registry.
#include <string>

#include "garage/CameraMove2.hpp"
#include "garage/CarSelection.hpp"
#include "garage/CharecterSlection.hpp"
#include "garage/ChosenSkin.hpp"
#include "garage/ShowroomStand.hpp"
#include "garage/UI_SlideIn.hpp"
#include "platform/content.hpp"

namespace sky {

// Each chain names a type, ties names to its members and methods, and may end with a check of the
// filled-in component. The names are separate strings, so renaming a C++ member does not rename
// its entry here. Members that a component sets for itself on wake, such as objects and
// activeobjectidx, are left out.
void register_garage_types() {
    registry()
        .add<CharecterSlection>("CharecterSlection")
        .field("levelslection_Pnl", &CharecterSlection::levelslection_Pnl)
        .field("Charecterslection_pnl", &CharecterSlection::Charecterslection_pnl)
        .field("loading_pnl", &CharecterSlection::loading_pnl)
        .field("SelctButton", &CharecterSlection::SelctButton)
        .field("Driveres", &CharecterSlection::Driveres)
        .field("stats", &CharecterSlection::stats)
        .field("Lock", &CharecterSlection::Lock)
        .field("buybtn", &CharecterSlection::buybtn)
        .field("playbtn", &CharecterSlection::playbtn)
        .field("prices", &CharecterSlection::prices)
        .field("loadingSlider", &CharecterSlection::loadingSlider)
        .field("cointext", &CharecterSlection::cointext)
        .field("pricetext", &CharecterSlection::pricetext)
        .field("buypnl", &CharecterSlection::buypnl)
        .field("next", &CharecterSlection::next)
        .field("previous", &CharecterSlection::previous)
        .op("Next_fn", &CharecterSlection::Next_fn)
        .op("previous_fn", &CharecterSlection::previous_fn)
        .op("played_fn", &CharecterSlection::played_fn)
        .op("buymethod_fn", &CharecterSlection::buymethod_fn)
        .op("no", &CharecterSlection::no)
        .op("back_fn", &CharecterSlection::back_fn)
        .op("buttonClicked", &CharecterSlection::buttonClicked)
        .check([](const CharecterSlection& c, BuildContext& ctx, const std::string& ptr) {
            // Browsing walks the three lists with one index.
            const size_t n = c.Driveres.size();
            // on_wake falls back to skin 0 and on_start shows that skin at once, so an empty list
            // has nothing to fall back to.
            if (n == 0) ctx.error(ptr, "CharecterSlection needs at least one skin in Driveres");
            // Lengths of 3, 3 and 2 are reported here; otherwise on_frame would ask for
            // prices.at(2) on reaching the third skin. This test also runs after the empty-list
            // error, so one component can report both.
            if (c.stats.size() != n || c.prices.size() != n)
                ctx.error(ptr,
                          "CharecterSlection: Driveres, stats and prices must have the same "
                          "length (" +
                              std::to_string(n) + ", " + std::to_string(c.stats.size()) + ", " +
                              std::to_string(c.prices.size()) + ")");
        });

    // _current, _prev and _coinsCash are not registered: they are working state, and on_enable
    // sets the shown vehicle and the balance anew.
    registry()
        .add<CarSelection>("CarSelection")
        .field("_animatingHand", &CarSelection::_animatingHand)
        .field("_leftButton", &CarSelection::_leftButton)
        .field("_rightButton", &CarSelection::_rightButton)
        .field("_liveMenu", &CarSelection::_liveMenu)
        .field("_mainMenuPanel", &CarSelection::_mainMenuPanel)
        .field("_levelSelectionPanel", &CarSelection::_levelSelectionPanel)
        .field("_notEnoughPanel", &CarSelection::_notEnoughPanel)
        .field("_vehicles", &CarSelection::_vehicles)
        .field("cards", &CarSelection::cards)
        .field("_select", &CarSelection::_select)
        .field("_buy", &CarSelection::_buy)
        .field("_priceButton", &CarSelection::_priceButton)
        .field("_carSelection", &CarSelection::_carSelection)
        .field("_coins", &CarSelection::_coins)
        .field("_prices", &CarSelection::_prices)
        .op("right", &CarSelection::right)
        .op("left", &CarSelection::left)
        .op("nextCar", &CarSelection::nextCar)
        .op("buy", &CarSelection::buy)
        .op("exitNotEnough", &CarSelection::exitNotEnough)
        .op("select", &CarSelection::select)
        .op("back", &CarSelection::back)
        .op("buttonClicked", &CarSelection::buttonClicked)
        .check([](const CarSelection& c, BuildContext& ctx, const std::string& ptr) {
            // on_enable shows vehicle 0 without looking at the count.
            if (c._vehicles.empty()) ctx.error(ptr, "CarSelection needs at least one vehicle");
            // Spare prices are accepted, missing ones are not, since show_for_sale and buy index
            // _prices by vehicle. The default list holds 3 prices, so 2 vehicles pass with it and
            // 4 need a longer list.
            if (c._prices.size() < c._vehicles.size())
                ctx.error(ptr, "CarSelection: _prices needs an entry per vehicle (" +
                                   std::to_string(c._vehicles.size()) + " vehicles, " +
                                   std::to_string(c._prices.size()) + " prices)");
            // Unlike prices, cards must match exactly or be absent. With 3 vehicles and 2 cards,
            // show_vehicle would skip the card of vehicle 2 without a message; a fourth card would
            // never be hidden by the loop in on_enable.
            if (!c.cards.empty() && c.cards.size() != c._vehicles.size())
                ctx.error(ptr, "CarSelection: cards needs one card per vehicle, or none (" +
                                   std::to_string(c._vehicles.size()) + " vehicles, " +
                                   std::to_string(c.cards.size()) + " cards)");
        });

    // No check is needed on the list's length: on_enable tests the saved index against it, and an
    // empty list leaves the figure's material alone.
    registry().add<ChosenSkin>("ChosenSkin").field("skins", &ChosenSkin::skins);

    registry()
        .add<ShowroomStand>("ShowroomStand")
        .field("stand", &ShowroomStand::stand)
        .field("height", &ShowroomStand::height)
        .check([](const ShowroomStand& s, BuildContext& ctx, const std::string& ptr) {
            // The stand is read on enable and on every late frame without a null test, so it has
            // to be set here. height needs no check, as its default of 0 puts the model at the
            // stand's origin.
            if (s.stand.handle().is_empty())
                ctx.error(ptr + "/stand", "ShowroomStand needs the stand the model stands on");
        });

    // x is running state as well as a field: a value given here is only the first orbit step.
    // on_frame then blends it toward the idle step, 5 * 0.02 = 0.1 degrees per frame at the
    // default speed.
    registry()
        .add<CameraMove2>("CameraMove2")
        .field("cameraRotateSpeed", &CameraMove2::cameraRotateSpeed)
        .field("vehicleRoot", &CameraMove2::vehicleRoot)
        .field("x", &CameraMove2::x)
        .field("y", &CameraMove2::y);

    // smooth needs a value above 0, because its default of 0 covers none of the remaining way and
    // the panel would stay off its place. A new slideType value also needs an entry in enum_info
    // and a case in OpenWindow. The positions are not registered, since on_wake takes them from
    // the panel's rect.
    registry()
        .add<UI_SlideIn>("UI_SlideIn")
        .field("slideType", &UI_SlideIn::slideType)
        .field("smooth", &UI_SlideIn::smooth)
        .op("OpenWindow", &UI_SlideIn::OpenWindow)
        .op("CloseWindow", &UI_SlideIn::CloseWindow);
}

}  // namespace sky
