// The game's side of the character template's hooks: the fly request is Game_Play.Fly, an
// enemy's damage plays Game_Play.Instance's Hit, the hero's death fails the level.
#pragma once

namespace sky {

void install_hero_hooks();

}  // namespace sky
