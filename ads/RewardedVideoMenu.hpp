// The menu a rewarded video pays into, as the rewarded adapter sees it: the two request flags,
// the "score granted" panel and the lock display's refresh. The shell's Main_Menu is that menu
// and hands itself over through `find`, set when the shell registers its types, so that the ads
// folder includes nothing of the shell's.
#pragma once

#include <stdexcept>

#include "platform/scene.hpp"

namespace sky {

class RewardedVideoMenu {
public:
    virtual bool& coins_requested() = 0;             // Main_Menu.RewardCoinsAd
    virtual bool& unlock_requested() = 0;            // Main_Menu.UnlockLevelAd
    virtual SceneObject& coins_granted_panel() = 0;  // Main_Menu.RewardCoinsPenal
    virtual void levels_unlocked() = 0;              // the lock display refreshes

    // The live menu (Main_Menu.instance); an AccessError when there is none.
    static inline RewardedVideoMenu& (*find)() = nullptr;
    static RewardedVideoMenu& live() {
        if (!find) throw AccessError("rewarded video: no menu to grant it to");
        return find();
    }

protected:
    ~RewardedVideoMenu() = default;
};

}  // namespace sky
