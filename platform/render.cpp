/*
 * Turns content JSON into colours and materials, keeps the library of named materials, and picks
 * the camera and sun in use. A material field given a name goes to the library, which looks first
 * among materials added by code and then among those of materials.json, read on demand; an inline
 * object is parsed on the spot by the same colour and look readers. Materials are handed out as
 * shared pointers to const, so a field keeps the one it got even after the library is cleared or
 * the name replaced. Cameras and lights enter a live list when enabled and leave it when disabled
 * or destroyed, and the current ones are found from list order.
 */
#include "platform/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/live_list.hpp"
#include "platform/log.hpp"

namespace sky {

namespace {

// Keeps error lines short: a dump over 60 bytes is cut to 57 plus three dots, so 60 again.
std::string shown(const Json& j) {
    std::string s = j.dump();
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// Gives -1 for a character that is no hex digit; read_color tests both digits of a pair before
// combining them.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The looks beyond the colour ("surface", "palette", "grid") of a material object; false with
// `why` set when one is malformed.
bool read_looks(const Json& v, Material& m, std::string& why) {
    // A bare colour, such as "#333333", carries no looks, so the defaults stand.
    if (!v.is_object()) return true;
    if (v.contains("surface")) {
        const Json& s = v["surface"];
        const int* value =
            s.is_string() ? enum_info(Surface{}).find(s.get_ref<const std::string&>()) : nullptr;
        if (!value) {
            // Each message opens with the field's name and a colon; both callers split there to
            // build the path of the faulty field.
            why = "surface: expected one of " + enum_info(Surface{}).list() + ", got " + shown(s);
            return false;
        }
        m.surface = static_cast<Surface>(*value);
    }
    if (v.contains("palette")) {
        const Json& p = v["palette"];
        m.palette.clear();
        bool ok = p.is_array();
        // Stops at the first bad entry, which is still pushed as a default colour; the callers
        // clear the palette or drop the whole material on failure.
        for (size_t i = 0; ok && i < p.size(); ++i) {
            Color c;
            ok = read_color(p[i], c);
            m.palette.push_back(c);
        }
        if (!ok) {
            why = "palette: expected a list of colours, got " + shown(p);
            return false;
        }
    }
    if (v.contains("trim") && !read_color(v["trim"], m.trim)) {
        why = "trim: expected " + FieldCodec<Color>::expected() + ", got " + shown(v["trim"]);
        return false;
    }
    if (v.contains("details")) {
        const Json& d = v["details"];
        m.details = 0;
        bool ok = d.is_array();
        for (size_t i = 0; ok && i < d.size(); ++i) {
            // Holds false until a name in the table matches, so an unknown name or a non-string
            // ends the outer loop as an error.
            ok = false;
            for (auto& [name, bit] : kFigureDetails)
                if (d[i].is_string() && d[i].get_ref<const std::string&>() == name)
                    m.details |= bit, ok = true;
        }
        if (!ok) {
            why =
                "details: expected a list of Cape, Mask, Crest, Belt, Boots, Gloves, Shoulders, "
                "Hood, got " +
                shown(d);
            return false;
        }
    }
    if (v.contains("grid")) {
        const Json& g = v["grid"];
        bool ok = g.is_array() && g.size() == 3;
        for (size_t i = 0; ok && i < 3; ++i) ok = g[i].is_number() && g[i].get<double>() > 0;
        if (!ok) {
            why =
                "grid: expected [road spacing, road width, city half-size], metres above 0, got " +
                shown(g);
            return false;
        }
        for (size_t i = 0; i < 3; ++i) m.grid[i] = g[i].get<float>();
    }
    return true;
}

}  // namespace

Color Material::color_for(uint32_t seed) const {
    if (palette.empty()) return color;
    uint32_t h = seed * 2654435761u;  // neighbouring slots far apart
    // Multiplying carries bits only upwards, while the remainder by a small palette leans on the
    // low ones (for 4 colours, just the lowest two), so the shifts fold the high bits back down.
    // Unsigned overflow wraps, and the same seed and palette size always give the same index.
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return palette[h % palette.size()];
}

// Writes `out` only on success, so a caller's default, such as a material's trim, survives a
// malformed value.
bool read_color(const Json& j, Color& out) {
    if (j.is_array()) {
        if (j.size() != 3 && j.size() != 4) return false;
        float v[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) return false;
            double d = j[i].get<double>();
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too.
            if (!(d >= 0.0 && d <= 1.0)) return false;
            v[i] = static_cast<float>(d);
        }
        out = {v[0], v[1], v[2], v[3]};
        return true;
    }
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        float v[4] = {1, 1, 1, 1};
        // The length check leaves 3 or 4 whole pairs, so s[i + 1] stays inside the string.
        // "#FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha left at 1.
        for (size_t i = 1, c = 0; i < s.size(); i += 2, ++c) {
            int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
            if (hi < 0 || lo < 0) return false;
            v[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {v[0], v[1], v[2], v[3]};
        return true;
    }
    return false;
}

void FieldCodec<Color>::read(const Json& j, Color& out, BuildContext& ctx, const std::string& ptr,
                             const char*) {
    if (!read_color(j, out)) ctx.error(ptr, "expected " + expected() + ", got " + shown(j));
}

// ---------------------------------------------------------------- materials

MaterialLibrary& materials() {
    // Allocated once and never deleted, so it outlives every static object that might still use it
    // during shutdown.
    static auto* instance = new MaterialLibrary();
    return *instance;
}

void MaterialLibrary::clear() {
    file_.clear();
    added_.clear();
    problem_.clear();
    loaded_dir_.clear();
    is_loaded_ = false;
}

void MaterialLibrary::add(Material material) {
    // Copied before the move below empties the material's own name.
    std::string name = material.name;
    auto m = std::make_shared<const Material>(std::move(material));
    for (auto& e : added_)
        if (e.name == name) {
            e.material = std::move(m);
            return;
        }
    added_.push_back({std::move(name), std::move(m)});
}

void MaterialLibrary::ensure_loaded() {
    if (is_loaded_ && loaded_dir_ == content_dir()) return;
    // Set before reading, so a missing or malformed file is not read again on each lookup; only
    // clear() or another content folder brings a new attempt. Materials added by code are left
    // alone.
    is_loaded_ = true;
    loaded_dir_ = content_dir();
    file_.clear();
    problem_.clear();
    std::string file = content_dir() + "/materials.json";
    std::string why;
    auto doc = read_json_file(file, &why);
    if (!doc) {
        problem_ = why;  // reported with the first unknown name, not before: a game may have none
        return;
    }
    if (!doc->is_object() || !doc->contains("materials") || !(*doc)["materials"].is_object()) {
        problem_ = file + "#/materials: expected {\"materials\": {NAME: {\"color\": ...}}}";
        log().error(problem_);
        return;
    }
    const Json& list = (*doc)["materials"];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it.key().starts_with("//")) continue;
        Material m;
        m.name = it.key();
        const Json& v = it.value();
        // Accepts both forms: an object with "color", or the value itself as the colour. An object
        // without "color" falls to the second and is refused by read_color.
        const Json* color = v.is_object() && v.contains("color") ? &v["color"] : &v;
        if (!read_color(*color, m.color)) {
            log().error(file + "#/materials/" + it.key() + ": expected " +
                        FieldCodec<Color>::expected() + " or {\"color\": ...}, got " + shown(v));
            continue;
        }
        std::string why;
        if (!read_looks(v, m, why)) {
            const size_t colon = why.find(':');
            log().error(file + "#/materials/" + it.key() + "/" + why.substr(0, colon) +
                        why.substr(colon) + "; drawn plain");
            // A bad look costs only the surface and palette; the material stays in the library
            // with its colour, so its name still resolves.
            m.surface = Surface::Plain;
            m.palette.clear();
        }
        // Braced initialisers run left to right, so the name is copied before the material is
        // moved.
        file_.push_back({m.name, std::make_shared<const Material>(std::move(m))});
    }
}

std::shared_ptr<const Material> MaterialLibrary::find(std::string_view name) {
    // Code-made materials come first: they hide a file entry of the same name, and a hit here
    // never touches the file.
    for (auto& e : added_)
        if (e.name == name) return e.material;
    ensure_loaded();
    for (auto& e : file_)
        if (e.name == name) return e.material;
    return nullptr;
}

std::string MaterialLibrary::names() {
    ensure_loaded();
    // The views point into the entries' own strings, so neither list may change until the joined
    // text is built.
    std::vector<std::string_view> all;
    for (auto& e : file_) all.push_back(e.name);
    for (auto& e : added_) all.push_back(e.name);
    std::sort(all.begin(), all.end());
    std::string s;
    for (auto n : all) s += (s.empty() ? "" : ", ") + std::string(n);
    return s;
}

void FieldCodec<MaterialRef>::read(const Json& j, MaterialRef& out, BuildContext& ctx,
                                   const std::string& ptr, const char*) {
    // Emptied first, so null and every error below leave the field without a material rather than
    // with its old one.
    out.material.reset();
    if (j.is_null()) return;
    if (j.is_object()) {
        Material m;
        if (!j.contains("color") || !read_color(j["color"], m.color))
            return ctx.error(ptr, "expected " + expected() + ", got " + shown(j));
        std::string why;
        // Stricter than the library: a bad look fails the whole field. "trim: expected ..."
        // becomes an error at ptr + "/trim" reading "expected ...", the + 2 skipping the colon and
        // space.
        if (!read_looks(j, m, why)) {
            const size_t colon = why.find(':');
            return ctx.error(ptr + "/" + why.substr(0, colon), why.substr(colon + 2));
        }
        // Each inline object makes its own nameless material, so two fields with identical text
        // compare unequal, as MaterialRef compares pointers.
        out.material = std::make_shared<const Material>(std::move(m));
        return;
    }
    if (!j.is_string()) return ctx.error(ptr, "expected " + expected() + ", got " + shown(j));
    const std::string& name = j.get_ref<const std::string&>();
    out.material = materials().find(name);
    if (out.material) return;
    MaterialLibrary& lib = materials();
    std::string known = lib.names();
    // A load problem outranks the list of names, since it may be why the name is unknown.
    ctx.error(ptr, "unknown material '" + name + "' (" +
                       (!lib.load_problem().empty() ? lib.load_problem()
                        : known.empty()             ? std::string("no materials are defined")
                                                    : "materials: " + known) +
                       ")");
}

// ---------------------------------------------------------------- camera and light

Camera* Camera::current() {
    Camera* best = nullptr;
    // With depths 0, 5, 5 in enable order the third camera wins.
    for (Camera* c : live_list<Camera>())
        if (!best || c->depth >= best->depth) best = c;  // later wins ties
    return best;
}

const std::vector<Camera*>& Camera::live() { return live_list<Camera>(); }
// Removal here as well as in on_disable keeps a destroyed camera's pointer out of the list, which
// current() dereferences.
Camera::~Camera() { remove_live(this); }
void Camera::on_enable() { add_live(this); }
void Camera::on_disable() { remove_live(this); }

Light* Light::sun() {
    auto& l = live_list<Light>();
    // Enabling appends, so the back is the latest light still live; when it is disabled, the one
    // enabled before it takes over.
    return l.empty() ? nullptr : l.back();
}

Light::~Light() { remove_live(this); }
void Light::on_enable() { add_live(this); }
void Light::on_disable() { remove_live(this); }

}  // namespace sky
