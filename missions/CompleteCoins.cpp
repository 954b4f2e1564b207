#include "missions/CompleteCoins.hpp"

#include <string>

#include "missions/Completion.hpp"
#include "platform/saved_values.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void CompleteCoins::on_enable() {
    shown_ = -1;
    show();
}

void CompleteCoins::show() {
    const int32_t coins = saved_values().get(keys::Coins);
    if (coins == shown_) return;
    shown_ = coins;  // an empty label is said once per change, not every frame
    CoinsText->text = "+" + std::to_string(kCoinsAward) + " Coins   Total " + std::to_string(coins);
}

}  // namespace sky
