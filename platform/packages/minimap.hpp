// The minimap: a small top-down map on the HUD, centred on a followed object (the hero), that
// shows an icon for every live map item within its range. Items are components on scene objects
// (a person to rescue, a hospital, an enemy); an item shows while its object is active and its
// component enabled, and remove() takes it off the map for good (the object itself stays).
// Depends on scene, content and ui (Vec2). Headless keeps positions as data; the desktop draws
// the icons from map_position(). It does not draw, rotate with the camera or read terrain.
#pragma once

#include <string>
#include <vector>

#include "platform/render.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

// One thing on the map. Content fields: icon (a sprite name the renderer knows: "person",
// "hospital", "enemy", "goal"), color.
class MinimapItem : public Component {
public:
    std::string icon = "goal";
    Color color{1.0f, 0.85f, 0.1f, 1.0f};

    void remove();  // off the map for good; the object stays
    bool is_removed() const { return is_removed_; }
    bool is_shown() const;  // live on the map: active, enabled, not removed

    static const std::vector<MinimapItem*>& live();  // shown items, in enable order

    ~MinimapItem() override;
    void on_enable() override;
    void on_disable() override;

private:
    bool is_removed_ = false;
};

// The map on the HUD. Content fields: target (the object at the centre), range (world units
// from the centre to the map's edge, about 120 for a city block or two).
class Minimap : public Component {
public:
    Ref<SceneObject> target;
    float range = 120.0f;

    // Where an item sits on the map: -1..1 on both axes (x east, y north), centre = target.
    // false when the item is beyond the range (the map then shows no icon) or there is no
    // target.
    bool map_position(const MinimapItem& item, Vec2& out) const;
    // The shown items within range, into out (cleared first, capacity kept); returns the count.
    size_t visible(std::vector<const MinimapItem*>& out) const;
};

// One line of a map's legend: shown while some live item wears its icon (an empty icon: always).
// Content fields: icon.
class MinimapLegendRow : public Component {
public:
    std::string icon;
};

// A map's legend: of the rows among its children, only those whose icon is on the map now show,
// stacked from `top` downwards `spacing` apart, so a mode or level without thugs has no "thug"
// line and no gap for it. Content fields: top, spacing (canvas units).
class MinimapLegend : public Component {
public:
    float top = 84.0f;
    float spacing = 24.0f;

    void on_frame() override;
};

// Registers Minimap, MinimapItem (operation Remove), MinimapLegend and MinimapLegendRow under
// those names. Safe to call more than once.
void register_minimap_types();

}  // namespace sky
