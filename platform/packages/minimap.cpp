/*
 * Places map items on a square map around a target and keeps the legend to the icons in use. Items
 * join a shared live list when enabled and leave it when disabled, removed or destroyed. The map
 * and the legend read that list afresh on each call, so neither needs telling when an item comes
 * or goes.
 */
#include "platform/packages/minimap.hpp"

#include <cmath>

#include "platform/content.hpp"
#include "platform/live_list.hpp"

namespace sky {

// The flag outlasts the list entry: on_enable() tests it, so enabling the component again does not
// bring the item back.
void MinimapItem::remove() {
    is_removed_ = true;
    remove_live(this);
}

bool MinimapItem::is_shown() const { return !is_removed_ && is_active_and_enabled(); }

const std::vector<MinimapItem*>& MinimapItem::live() { return live_list<MinimapItem>(); }

MinimapItem::~MinimapItem() { remove_live(this); }

void MinimapItem::on_enable() {
    if (!is_removed_) add_live(this);
}

void MinimapItem::on_disable() { remove_live(this); }

// Height is ignored and the edge is a square, not a circle. With a range of 120, an item 60 east
// and 30 south of the target lands at (0.5, -0.25). On false, out is left untouched.
bool Minimap::map_position(const MinimapItem& item, Vec2& out) const {
    SceneObject* centre = target.get();
    if (!centre || range <= 0) return false;
    const Vec3 d = item.transform().position() - centre->transform().position();
    const Vec2 p{d.x / range, d.z / range};
    if (std::fabs(p.x) > 1.0f || std::fabs(p.y) > 1.0f) return false;
    out = p;
    return true;
}

size_t Minimap::visible(std::vector<const MinimapItem*>& out) const {
    out.clear();
    Vec2 p;
    for (const MinimapItem* item : MinimapItem::live())
        if (map_position(*item, p)) out.push_back(item);
    return out.size();
}

namespace {
bool is_in_use(const std::string& icon) {
    if (icon.empty()) return true;
    for (const MinimapItem* item : MinimapItem::live())
        if (item->icon == icon) return true;
    return false;
}
}  // namespace

void MinimapLegend::on_frame() {
    // Only shown rows use up a step: with top 84 and spacing 24, three rows with the middle one
    // hidden sit at 84 and 60.
    float y = top;
    for (SceneObject* child : object().children()) {
        const MinimapLegendRow* row = child->get_component<MinimapLegendRow>();
        if (!row) continue;
        const bool shown = is_in_use(row->icon);
        if (child->active_self() != shown) child->set_active(shown);
        if (!shown) continue;
        if (auto* rect = child->get_component<RectTransform>();
            rect && rect->anchored_position.y != y)
            rect->anchored_position.y = y;
        y -= spacing;
    }
}

void register_minimap_types() {
    registry()
        .add<Minimap>("Minimap")
        .field("target", &Minimap::target)
        .field("range", &Minimap::range);
    registry()
        .add<MinimapItem>("MinimapItem")
        .field("icon", &MinimapItem::icon)
        .field("color", &MinimapItem::color)
        .op("Remove", &MinimapItem::remove);
    registry()
        .add<MinimapLegend>("MinimapLegend")
        .field("top", &MinimapLegend::top)
        .field("spacing", &MinimapLegend::spacing);
    registry().add<MinimapLegendRow>("MinimapLegendRow").field("icon", &MinimapLegendRow::icon);
}

}  // namespace sky
