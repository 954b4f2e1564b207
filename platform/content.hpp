// The content format and the registry of component types.
// Depends on scene and nlohmann-json. Scenes and prototypes are JSON files under content/;
// content/build.json lists the scenes (the first is the first scene). Every component type
// registers its name, a factory, its designer-set fields and its operations (at most one
// argument) by the game's own names. Loading never crashes on bad content: every problem is
// reported with file, JSON pointer and what was expected.
//
// A scene file:
//   {"objects": [{"name": "Canvas", "tag": "Untagged", "active": true,
//                 "position": [0,0,0], "rotation": [0,90,0], "scale": [1,1,1],
//                 "components": [{"type": "Slider", "enabled": true, "minValue": 0, ...}],
//                 "children": [...]},
//                {"prototype": "Car", "name": "Car1", "position": [4,0,9]}]}
// Rotations are Euler angles in degrees. References are paths: "/Root/Child" from the scene's
// roots (or the kept objects), "." for the object itself, "./Child" below it, "../Sibling" or
// ".." from its parent up; null is empty.
// An object built from a prototype takes the prototype's object and overrides its keys;
// "components" entries patch the prototype's component of the same type (in order), others
// are added; "children" are added.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/scene.hpp"

namespace sky {

using Json = nlohmann::json;

// An operation's argument as bound in content or passed by a caller.
struct Arg {
    std::variant<std::monostate, bool, int32_t, float, std::string> value;
    bool is_none() const { return value.index() == 0; }
};

enum class ArgKind { None, Bool, Int, Float, String, Enum };

// The names of an enum's values, for content and operation arguments.
struct EnumInfo {
    std::string_view type_name;
    std::vector<std::pair<std::string_view, int>> values;
    const int* find(std::string_view name) const;
    std::string_view name_of(int value) const;
    std::string list() const;  // "Top, Bottom, ..." for error lines
};
// Give an enum names by defining, in its namespace:
//   inline const sky::EnumInfo& enum_info(MyEnum) { static const sky::EnumInfo i{...}; return i; }

// One registered operation of a component type.
struct Operation {
    const char* name;
    ArgKind arg = ArgKind::None;
    const EnumInfo* enum_info = nullptr;  // for ArgKind::Enum
    std::function<void(Component&, const Arg&)> call;
};

struct BuildContext;

// One designer-set field of a component type.
struct Field {
    const char* name;
    std::string expected;  // "a number", "a path to an object with Slider", ...
    std::function<void(Component&, const Json&, BuildContext&, const std::string& pointer)> set;
};

struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    uint32_t callbacks = 0;
    std::vector<Field> fields;
    std::vector<Operation> operations;
    // Content preconditions of the type (list bounds...), checked after a build.
    std::function<void(const Component&, BuildContext&, const std::string& pointer)> check;

    const Field* field(std::string_view name) const;
    const Operation* operation(std::string_view name) const;
};

// Everything known while one scene, prototype or copy is built.
struct BuildContext {
    std::string file;                             // "content/scenes/Main_Menu.json"
    std::vector<SceneObject*> roots;              // the roots built so far
    SceneObject* object = nullptr;                // the object whose components are being read
    std::vector<std::function<void()>> deferred;  // reference resolution after the build
    std::vector<std::string> prototype_stack;     // against a prototype that copies itself
    std::unordered_map<std::string, std::shared_ptr<const Json>> prototypes;  // read once a build
    int depth = 0;         // objects open around the one being built, prototypes included
    int objects = 0;       // objects built so far
    bool is_full = false;  // the object limit was reached: nothing more is built
    int errors = 0;
    bool report = true;  // false: count only (content check collects)
    std::vector<std::string>* collected = nullptr;

    void error(const std::string& pointer, const std::string& message);
    // A content precondition for a field that names a scene: it must be a scene of the build
    // list, or the load it asks for never starts.
    void check_scene_name(const std::string& pointer, std::string_view field,
                          const std::string& name);
    SceneObject* resolve_path(std::string_view path, SceneObject* self) const;
};

// How a field type is read from JSON. Specialise for new field types (UI bindings, colours...).
template <class V, class = void>
struct FieldCodec;

// The component registry: names to types.
class Registry {
public:
    template <class T>
    class Builder;

    // Registers T under name. Again for the same type and name: the first registration stands
    // and the builder's fields and operations go nowhere. Another type under a taken name is a
    // programmer error (an assert; with asserts off, an error line and the first one stands).
    template <class T>
    Builder<T> add(std::string name);
    const ComponentType* find(std::string_view name) const;
    const ComponentType* find(std::type_index type) const;
    const std::vector<std::unique_ptr<ComponentType>>& types() const { return types_; }

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    ComponentType& ignored(std::string name, std::type_index type);  // a repeat's scratch type
    std::vector<std::unique_ptr<ComponentType>> types_;
    std::unordered_map<std::string, std::unique_ptr<ComponentType>, NameHash, std::equal_to<>>
        ignored_;  // by name
    std::unordered_map<std::string, ComponentType*, NameHash, std::equal_to<>> by_name_;
    std::unordered_map<std::type_index, ComponentType*> by_type_;
};

Registry& registry();  // the process's one registry

// Reads an operation argument from content for the given kind; false with `why` on a mismatch.
bool read_arg(const Json& value, ArgKind kind, const EnumInfo* info, Arg& out, std::string& why);
std::string describe(ArgKind kind, const EnumInfo* info);

// ---- the content on disk ----

// Limits that keep bad content from exhausting the stack or the memory.
constexpr int kMaxPrototypeDepth = 32;   // a prototype copying one copying one ...
constexpr int kMaxObjectDepth = 256;     // objects inside objects, prototypes included
constexpr int kMaxSceneObjects = 20000;  // objects one build makes (the largest scene has some 700)
constexpr long long kMaxContentBytes = 16ll << 20;  // one content file

// Whether a name from content (a scene, a prototype) may become part of a path: a plain relative
// name inside the content folder, with no "..", no leading "/", no empty or "." step and no
// control byte (NUL included). false with why ("climbs out of the content folder", ...).
bool is_plain_name(std::string_view name, std::string& why);

// Reads a whole file that must be a regular one of at most max_bytes: a folder, a device or a
// pipe is refused without being read (a pipe would hang). false with why ("is not a regular
// file", "is larger than 16 MB", "cannot be read").
bool read_small_file(const std::string& path, long long max_bytes, std::string& text,
                     std::string& why);

// Where content lives: SKY_CONTENT_DIR at build time, or the --content option.
void set_content_dir(std::string dir);
const std::string& content_dir();
std::string scene_file(std::string_view scene);  // content/scenes/NAME.json

// Reads a JSON file; on failure an error line with the file and what is wrong, and null.
std::shared_ptr<const Json> read_json_file(const std::string& path, std::string* why = nullptr);
// Reads content/build.json into the world's build list; false with error lines.
bool load_build_list(World& w);
// Installs the JSON parser, builder and copiers of this content into the world.
void install_content(World& w);
// Builds a scene from a parsed file into the world; returns the error count (0 = clean).
// Unattached, nothing wakes (the content check).
int build_scene(World& w, const std::string& file, const std::shared_ptr<const Json>& doc,
                bool attach = true, bool report = true,
                std::vector<std::string>* collected = nullptr);
// Builds every scene of the build list in turn, unattached so nothing wakes, and lists every
// problem. Clears the world before and after.
std::vector<std::string> check_content();

// What a scene object was built from, so that it can be copied.
struct SceneSource {
    std::shared_ptr<const Json> document;
    const Json* node;
    std::string file;
    std::string pointer;
};

// ---- templates ----

template <class T>
class Registry::Builder {
public:
    explicit Builder(ComponentType& type) : type_(type) {}

    template <class V>
    Builder& field(const char* name, V T::*member) {
        type_.fields.push_back({name, FieldCodec<V>::expected(),
                                [member, name](Component& c, const Json& j, BuildContext& ctx,
                                               const std::string& ptr) {
                                    V& slot = static_cast<T&>(c).*member;
                                    FieldCodec<V>::read(j, slot, ctx, ptr, name);
                                }});
        return *this;
    }

    // A content precondition: fn(component, ctx, pointer) reports through ctx.error.
    template <class Fn>
    Builder& check(Fn fn) {
        type_.check = [fn](const Component& c, BuildContext& ctx, const std::string& ptr) {
            fn(static_cast<const T&>(c), ctx, ptr);
        };
        return *this;
    }

    Builder& op(const char* name, void (T::*fn)()) {
        type_.operations.push_back({name, ArgKind::None, nullptr, [fn](Component& c, const Arg&) {
                                        (static_cast<T&>(c).*fn)();
                                    }});
        return *this;
    }

    template <class A>
    Builder& op(const char* name, void (T::*fn)(A)) {
        using V = std::decay_t<A>;
        Operation o{name, kind_of<V>(), nullptr, {}};
        if constexpr (std::is_enum_v<V>) o.enum_info = &enum_info(V{});
        o.call = [fn](Component& c, const Arg& a) { (static_cast<T&>(c).*fn)(arg_as<V>(a)); };
        type_.operations.push_back(std::move(o));
        return *this;
    }

private:
    template <class V>
    static constexpr ArgKind kind_of() {
        if constexpr (std::is_same_v<V, bool>)
            return ArgKind::Bool;
        else if constexpr (std::is_enum_v<V>)
            return ArgKind::Enum;
        else if constexpr (std::is_integral_v<V>)
            return ArgKind::Int;
        else if constexpr (std::is_floating_point_v<V>)
            return ArgKind::Float;
        else
            return ArgKind::String;
    }
    // Arguments arrive checked at bind time; a missing one reads as the type's zero.
    template <class V>
    static V arg_as(const Arg& a) {
        if constexpr (std::is_same_v<V, bool>) {
            auto* b = std::get_if<bool>(&a.value);
            return b ? *b : false;
        } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
            auto* i = std::get_if<int32_t>(&a.value);
            return static_cast<V>(i ? *i : 0);
        } else if constexpr (std::is_floating_point_v<V>) {
            if (auto* f = std::get_if<float>(&a.value)) return static_cast<V>(*f);
            auto* i = std::get_if<int32_t>(&a.value);
            return static_cast<V>(i ? *i : 0);
        } else {
            auto* s = std::get_if<std::string>(&a.value);
            return s ? V(*s) : V();
        }
    }
    ComponentType& type_;
};

template <class T>
Registry::Builder<T> Registry::add(std::string name) {
    if (find(std::string_view(name))) return Builder<T>(ignored(std::move(name), typeid(T)));
    auto type = std::make_unique<ComponentType>();
    type->name = std::move(name);
    type->type = typeid(T);
    type->create = [] { return std::make_unique<T>(); };
    type->callbacks = callback_bits_of<T>();
    ComponentType& ref = *type;
    by_name_[ref.name] = &ref;
    by_type_[ref.type] = &ref;
    types_.push_back(std::move(type));
    return Builder<T>(ref);
}

// Codecs for the basic field types.
template <>
struct FieldCodec<bool> {
    static std::string expected() { return "true or false"; }
    static void read(const Json& j, bool& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
};
template <>
struct FieldCodec<int32_t> {
    static std::string expected() { return "a whole number within 32 bits"; }
    static void read(const Json& j, int32_t& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
};
template <>
struct FieldCodec<float> {
    static std::string expected() { return "a number"; }
    static void read(const Json& j, float& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
};
template <>
struct FieldCodec<std::string> {
    static std::string expected() { return "a text"; }
    static void read(const Json& j, std::string& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
};
template <>
struct FieldCodec<Vec3> {
    static std::string expected() { return "three numbers [x, y, z]"; }
    static void read(const Json& j, Vec3& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
};
template <>
struct FieldCodec<Quat> {
    static std::string expected() { return "three Euler angles in degrees [x, y, z]"; }
    static void read(const Json& j, Quat& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string expected() { return "one of " + enum_info(E{}).list(); }
    static void read(const Json& j, E& out, BuildContext& ctx, const std::string& ptr,
                     const char*) {
        const EnumInfo& info = enum_info(E{});
        if (j.is_string()) {
            if (const int* v = info.find(j.get_ref<const std::string&>())) {
                out = static_cast<E>(*v);
                return;
            }
        }
        ctx.error(ptr, "expected " + expected() + ", got " + j.dump());
    }
};

// Resolves a path or reports it; null for an empty reference.
SceneObject* read_object_path(const Json& j, BuildContext& ctx, const std::string& ptr, bool& ok);

template <>
struct FieldCodec<Ref<SceneObject>> {
    static std::string expected() { return "a path to an object, or null"; }
    static void read(const Json& j, Ref<SceneObject>& out, BuildContext& ctx,
                     const std::string& ptr, const char* name) {
        out.field = name;
        if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) return;
        if (!j.is_string()) return ctx.error(ptr, "expected " + expected() + ", got " + j.dump());
        SceneObject* self = ctx.object;
        Ref<SceneObject>* slot = &out;
        std::string path = j.get<std::string>();
        ctx.deferred.push_back([slot, path, self, ptr, &ctx] {
            if (SceneObject* o = ctx.resolve_path(path, self))
                slot->reset(o);
            else
                ctx.error(ptr, "no object at path '" + path + "'");
        });
    }
};

template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static std::string expected() { return "a path to an object with the component, or null"; }
    static void read(const Json& j, Ref<T>& out, BuildContext& ctx, const std::string& ptr,
                     const char* name) {
        out.field = name;
        if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) return;
        if (!j.is_string()) return ctx.error(ptr, "expected " + expected() + ", got " + j.dump());
        SceneObject* self = ctx.object;
        Ref<T>* slot = &out;
        std::string path = j.get<std::string>();
        ctx.deferred.push_back([slot, path, self, ptr, &ctx] {
            SceneObject* o = ctx.resolve_path(path, self);
            if (!o) return ctx.error(ptr, "no object at path '" + path + "'");
            T* c = o->get_component<T>();
            if (!c) {
                const ComponentType* t = registry().find(typeid(T));
                return ctx.error(ptr, "the object at '" + path + "' has no " +
                                          (t ? t->name : std::string("such component")));
            }
            slot->reset(c);
        });
    }
};

template <class V>
struct FieldCodec<List<V>> {
    static std::string expected() { return "a list of " + FieldCodec<V>::expected(); }
    static void read(const Json& j, List<V>& out, BuildContext& ctx, const std::string& ptr,
                     const char* name) {
        out.field = name;
        if (!j.is_array()) return ctx.error(ptr, "expected " + expected() + ", got " + j.dump());
        out.clear();
        out.resize(j.size());  // sized first: deferred references point into the list
        for (size_t i = 0; i < j.size(); ++i)
            FieldCodec<V>::read(j[i], out[i], ctx, ptr + "/" + std::to_string(i), name);
    }
};

}  // namespace sky
