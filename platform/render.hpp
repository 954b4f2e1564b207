// What the renderer draws, as data: cameras, materials, mesh renderers, the sun light, colours.
// Depends on scene and content (field codecs). Headless keeps these as plain state that the game
// sets and tests read; the desktop renderer (platform/desktop/) draws them. Nothing here draws,
// loads meshes or textures: shapes are boxes, spheres, capsules, cylinders and planes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/content.hpp"
#include "platform/scene.hpp"

namespace sky {

// A colour with straight alpha; every channel 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

// Content: [r, g, b], [r, g, b, a] (each 0..1) or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldCodec<Color> {
    static std::string expected() { return "a colour [r, g, b(, a)] of 0..1, or \"#RRGGBB(AA)\""; }
    static void read(const Json& j, Color& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
};
bool read_color(const Json& j, Color& out);  // false when j is no colour

// How the desktop renderer dresses a surface beyond its colour, worked out per pixel from the
// shape's own size and place (no textures): Plain is the colour alone.
enum class Surface {
    Plain,
    Facade,  // boxes as buildings: window grid per floor, ground-floor band, parapet, roof
    Street,  // the ground as a street grid: asphalt, lane dashes, crossings, park and shore
    Glow,    // unlit and see-through towards its top: beacons, light columns, lamps
    Flame,   // unlit, stirring in game time, hot at its root and see-through at its tips
    Spark,   // unlit, crackling fast between its colour and white: electric blasts, beams
};
inline const EnumInfo& enum_info(Surface) {
    static const EnumInfo info{
        "Surface",
        {{"Plain", 0}, {"Facade", 1}, {"Street", 2}, {"Glow", 3}, {"Flame", 4}, {"Spark", 5}}};
    return info;
}

// A surface look by name. content/materials.json holds the named ones:
//   {"materials": {"Skin0": {"color": [0.8, 0.1, 0.1]}, "Asphalt": "#333333",
//    "Facade": {"color": [0.6, 0.6, 0.7], "surface": "Facade", "palette": ["#B0A090", ...]}}}
// A Street surface reads its grid from `grid`: [road spacing, road width, city half-size] in
// metres, roads centred on multiples of the spacing from the middle of the shape that wears it
// (a ground box anywhere in the world carries its own town).
// Details a figure wearing the material shows besides its colour: "details": ["Cape", ...].
enum FigureDetail : uint32_t {
    Cape = 1,        // from the shoulders, streaming back in flight
    Mask = 2,        // over the eyes, in the trim colour
    Crest = 4,       // a fin over the head
    Belt = 8,        // at the waist, trim colour
    Boots = 16,      // to the knee, trim colour
    Gloves = 32,     // hands and forearms, trim colour
    Shoulders = 64,  // pads
    Hood = 128,      // over the head, suit colour
};
inline constexpr std::pair<std::string_view, uint32_t> kFigureDetails[] = {
    {"Cape", Cape},   {"Mask", Mask},     {"Crest", Crest},         {"Belt", Belt},
    {"Boots", Boots}, {"Gloves", Gloves}, {"Shoulders", Shoulders}, {"Hood", Hood}};

struct Material {
    std::string name;  // empty for a material defined inline in a field
    Color color;
    Color trim{0.12f, 0.12f, 0.14f, 1};  // second colour of a figure's details
    uint32_t details = 0;                // FigureDetail bits
    Surface surface = Surface::Plain;
    std::vector<Color> palette;  // shapes pick one each, so a row of copies varies
    float grid[3] = {40, 10, 125};
    // The colour a shape wears: one of the palette picked by a number the shape keeps (the
    // renderer gives its object's slot, so moving never changes it), or the colour.
    Color color_for(uint32_t seed) const;
};

// The named materials: content/materials.json, read on the first lookup (and again when the
// content folder changes), plus those added by code.
class MaterialLibrary {
public:
    std::shared_ptr<const Material> find(std::string_view name);  // null when unknown
    void add(Material material);  // a material by code (tests, generated content)
    std::string names();          // "Asphalt, Skin0" for error lines
    const std::string& load_problem() const { return problem_; }  // why the file did not load
    void clear();  // forgets everything; the next lookup reads the file again

private:
    void ensure_loaded();
    struct Entry {
        std::string name;
        std::shared_ptr<const Material> material;
    };
    std::vector<Entry> file_, added_;
    std::string loaded_dir_, problem_;
    bool is_loaded_ = false;
};

MaterialLibrary& materials();  // the process's one library

// A field that names a material; content gives a name from content/materials.json, an inline
// {"color": ...}, or null for none. Copies share the material.
struct MaterialRef {
    std::shared_ptr<const Material> material;
    bool is_empty() const { return !material; }
    std::string_view name() const { return material ? std::string_view(material->name) : ""; }
    Color color() const { return material ? material->color : Color{}; }  // white when empty
    Surface surface() const { return material ? material->surface : Surface::Plain; }
    bool operator==(const MaterialRef& o) const { return material == o.material; }
};

template <>
struct FieldCodec<MaterialRef> {
    static std::string expected() {
        return "a material name from content/materials.json, {\"color\": ...}, or null";
    }
    static void read(const Json& j, MaterialRef& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
};

// A view into the scene. `enabled` is the component flag the cut scene switches.

class Camera : public Component {
public:
    float field_of_view = 60.0f;  // vertical, degrees
    float near_clip = 0.3f;       // metres
    float far_clip = 1000.0f;     // metres
    int32_t depth = 0;            // the highest depth among live cameras is the one shown
    Color background{0.53f, 0.74f, 0.92f, 1.0f};  // sky colour behind everything
    bool has_sky = true;  // the sky, far hills and sea where nothing stands; else the colour alone

    // The camera the screen shows: the highest depth among enabled cameras on active objects;
    // on equal depth the one enabled last. Null when none.
    static Camera* current();
    static const std::vector<Camera*>& live();  // enabled and active, in enable order

    ~Camera() override;
    void on_enable() override;
    void on_disable() override;
};

// Arrow: a shaft and a pointed head along +Z, in a unit box (the guide arrow).
enum class MeshShape { Box, Sphere, Capsule, Cylinder, Plane, Arrow };
inline const EnumInfo& enum_info(MeshShape) {
    static const EnumInfo info{
        "MeshShape",
        {{"Box", 0}, {"Sphere", 1}, {"Capsule", 2}, {"Cylinder", 3}, {"Plane", 4}, {"Arrow", 5}}};
    return info;
}

// A solid shape at its object's transform.
class MeshRenderer : public Component {
public:
    MeshShape shape = MeshShape::Box;
    MaterialRef material;     // empty draws white
    Vec3 size = Vec3::one();  // metres along local x, y, z before the object's scale
};

// An animated figure (the hero, people); the renderer poses it from the Animator on the same
// object. The hero's skin is its material, set at run time.
class SkinnedMeshRenderer : public Component {
public:
    MaterialRef material;
    std::string model = "figure";  // which procedural figure: "figure", or "brute" (heavy build)
};

// The sun: one directional light with an ambient term.
class Light : public Component {
public:
    Vec3 direction{-0.3f, -1.0f, 0.4f};  // world direction the light travels (need not be unit)
    Color color{1.0f, 0.97f, 0.9f, 1.0f};
    float intensity = 1.0f;  // 0..about 2
    Color ambient{0.35f, 0.38f, 0.45f, 1.0f};

    static Light* sun();  // the light enabled last on an active object, or null

    ~Light() override;
    void on_enable() override;
    void on_disable() override;
};

}  // namespace sky
