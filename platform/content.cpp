/*
 * Turns JSON content files into scene objects and reports mistakes by file and place instead of
 * stopping. A scene's text passes a size and depth check, is parsed, and is then walked by
 * Builder, which creates objects, looks component types up in the registry and hands each field to
 * its codec. BuildContext travels with that walk, carrying the current file, the error count, the
 * roots and the work put off until every object exists. Parsed documents are shared, because built
 * objects keep pointers into them as their source. install_content connects reading and building
 * to a World, and check_content builds the scenes just to collect their problems.
 */
#include "platform/content.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/assert.hpp"
#include "platform/fallbacks.hpp"
#include "platform/log.hpp"

namespace sky {

// Built on the first call, so code that registers types before main runs still finds a finished
// registry.
Registry& registry() {
    static Registry instance;
    return instance;
}

const ComponentType* Registry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

// Gives a repeated registration something to fill in, so the caller's builder can carry on while
// the registered type stays untouched. The name must already be registered, since the lookup
// result is used without a null test. Repeating the same type is silent; a different type under
// the name is an error.
ComponentType& Registry::ignored(std::string name, std::type_index type) {
    const ComponentType* taken = find(std::string_view(name));
    if (taken->type != type) {
        SKY_ASSERT(taken->type == type, "two component types are registered under one name");
        log().error("component type '" + name +
                    "' is registered twice for different types; the first one stands");
    }
    // One scratch per name, kept until the registry goes: a builder still in use never points at
    // freed memory, and registering everything again (each test does) costs no memory.
    std::unique_ptr<ComponentType>& scratch = ignored_[name];
    // The object is allocated once and then overwritten in place. A second repeat of a name
    // therefore gets the same address, with the fields and operations of the earlier repeat gone.
    if (!scratch) scratch = std::make_unique<ComponentType>();
    *scratch = ComponentType{};
    scratch->name = std::move(name);
    scratch->type = type;
    return *scratch;
}

// Matches the exact type: a component class derived from a registered one is not found through its
// base.
const ComponentType* Registry::find(std::type_index type) const {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
}

const ComponentType* registered_type(const std::type_info& type) {
    return registry().find(std::type_index(type));
}
std::string_view name_of(const ComponentType& type) { return type.name; }
const Operation* operation_of(const ComponentType& type, std::string_view name) {
    return type.operation(name);
}
const char* name_of(const Operation& op) { return op.name; }
void call_without_argument(const Operation& op, Component& target) { op.call(target, Arg{}); }

// A linear search in which the first match wins. The pointer leads into this type's own list, so
// it must not be kept across a change to that list.
const Field* ComponentType::field(std::string_view n) const {
    for (auto& f : fields)
        if (n == f.name) return &f;
    return nullptr;
}

const Operation* ComponentType::operation(std::string_view n) const {
    for (auto& o : operations)
        if (n == o.name) return &o;
    return nullptr;
}

// Returns a pointer rather than the number, so that a value of 0, such as "Run" of FigurePose,
// differs from an unknown name.
const int* EnumInfo::find(std::string_view name) const {
    for (auto& [n, v] : values)
        if (n == name) return &v;
    return nullptr;
}

// When two names share a value, the first listed one is returned. An unlisted value gives "?", so
// messages can always print something.
std::string_view EnumInfo::name_of(int value) const {
    for (auto& [n, v] : values)
        if (v == value) return n;
    return "?";
}

// Joins the names in declared order for error messages, such as "Disabled, InsideEea, OutsideEea".
std::string EnumInfo::list() const {
    std::string s;
    for (auto& [n, v] : values) s += (s.empty() ? "" : ", ") + std::string(n);
    return s;
}

// Counts the mistake whether or not anyone listens; collecting and logging are independent
// switches. File "a.json" and pointer "/objects/0/tag" give "a.json#/objects/0/tag: expected a
// text", while an empty pointer stands for the whole document.
void BuildContext::error(const std::string& pointer, const std::string& message) {
    ++errors;
    std::string line = file + "#" + pointer + ": " + message;
    if (collected) collected->push_back(line);
    if (report) log().error(line);
}

// The message lists the valid scenes, so a misspelt name can be corrected from the error line
// alone. Nothing is changed or returned; the caller keeps the name either way.
void BuildContext::check_scene_name(const std::string& pointer, std::string_view field,
                                    const std::string& name) {
    const auto& scenes = world().build_list();
    if (std::find(scenes.begin(), scenes.end(), name) != scenes.end()) return;
    std::string list;
    for (auto& scene : scenes) list += (list.empty() ? "" : ", ") + scene;
    error(pointer, std::string(field) + " '" + excerpt(name, 60) +
                       "' is not a scene of the build list (" + list + ")");
}

// Finds the object a content path means, or null. Paths starting with "." or ".." are relative to
// `self`; others start at a root, looking among the objects of this build first and in the world
// second.
SceneObject* BuildContext::resolve_path(std::string_view path, SceneObject* self) const {
    if (path == ".") return self;
    if (path.starts_with("./")) return self ? self->find(path.substr(2)) : nullptr;
    // "../" climbs to the parent, so a prototype's buttons reach the component on its root
    // wherever the copy is placed.
    if (path == ".." || path.starts_with("../")) {
        // For "../../Menu" the first turn leaves "../Menu" and the second leaves "Menu", which is
        // then looked up under the grandparent. A bare ".." is shorter than three characters, so
        // it leaves an empty path and means the parent itself. Climbing past a root makes `o`
        // null, and it stays null for the remaining steps.
        SceneObject* o = self;
        while (path == ".." || path.starts_with("../")) {
            o = o ? o->parent() : nullptr;
            path = path.size() > 3 ? path.substr(3) : std::string_view();
        }
        if (!o) return nullptr;
        return path.empty() ? o : o->find(path);
    }
    std::string_view p = path;
    while (!p.empty() && p.front() == '/') p.remove_prefix(1);
    // "/Canvas/Menu" splits into root "Canvas" and rest "Menu"; without a slash the whole text is
    // the root's name.
    size_t slash = p.find('/');
    std::string_view root = p.substr(0, slash);
    std::string_view rest = slash == p.npos ? std::string_view() : p.substr(slash + 1);
    // Roots may share a name, so a root that lacks the rest does not end the search. Looking here
    // before the world lets a fresh copy refer to its own parts even when an older copy has the
    // same paths.
    for (auto* r : roots)
        if (r->name() == root) {
            if (rest.empty()) return r;
            if (auto* o = r->find(rest)) return o;
        }
    return world().find_path(path);
}

// ---------------------------------------------------------------- codecs

namespace {
// Quotes the offending value in an error line. Longer text is cut to 57 characters plus three
// dots, 60 in all, so a misplaced object does not flood the log.
std::string got(const Json& j) {
    std::string s = j.dump();
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}
}  // namespace

void FieldCodec<bool>::read(const Json& j, bool& out, BuildContext& ctx, const std::string& ptr,
                            const char*) {
    if (!j.is_boolean()) return ctx.error(ptr, "expected " + expected() + ", got " + got(j));
    out = j.get<bool>();
}

// Accepts whole numbers within 32 bits; 2147483647 passes and 2147483648 is refused. A number
// written as 3.0 is a floating-point value to the JSON library and is refused as well. On any
// error `out` keeps the value it had, usually the field's default.
void FieldCodec<int32_t>::read(const Json& j, int32_t& out, BuildContext& ctx,
                               const std::string& ptr, const char*) {
    if (j.is_number_integer()) {
        // Unsigned values are compared as uint64_t, because one above the signed 64-bit maximum
        // would turn negative if read as int64_t and could slip through the range test.
        if (j.is_number_unsigned()) {
            auto v = j.get<uint64_t>();
            if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
                out = static_cast<int32_t>(v);
                return;
            }
        } else {
            auto v = j.get<int64_t>();
            if (v >= std::numeric_limits<int32_t>::min() &&
                v <= std::numeric_limits<int32_t>::max()) {
                out = static_cast<int32_t>(v);
                return;
            }
        }
    }
    ctx.error(ptr, "expected " + expected() + ", got " + got(j));
}

void FieldCodec<float>::read(const Json& j, float& out, BuildContext& ctx, const std::string& ptr,
                             const char*) {
    if (!j.is_number()) return ctx.error(ptr, "expected " + expected() + ", got " + got(j));
    double v = j.get<double>();
    // Checked before the cast, since converting a double beyond float's range is undefined: 1e39
    // is a valid double but stops here. Written as a negation so that a NaN would fail too.
    if (!(v >= -std::numeric_limits<float>::max() && v <= std::numeric_limits<float>::max()))
        return ctx.error(ptr, "expected a number within single precision, got " + got(j));
    out = static_cast<float>(v);
}

void FieldCodec<std::string>::read(const Json& j, std::string& out, BuildContext& ctx,
                                   const std::string& ptr, const char*) {
    if (!j.is_string()) return ctx.error(ptr, "expected " + expected() + ", got " + got(j));
    out = j.get<std::string>();
}

namespace {
// Reads exactly three numbers. The limit of 1e30 lies well inside float's range, so the casts are
// defined. After a false return `v` may be partly written, so callers must use it only on true.
bool read_three(const Json& j, float v[3]) {
    if (!j.is_array() || j.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!j[i].is_number()) return false;
        double d = j[i].get<double>();
        if (!(d >= -1e30 && d <= 1e30)) return false;
        v[i] = static_cast<float>(d);
    }
    return true;
}
}  // namespace

void FieldCodec<Vec3>::read(const Json& j, Vec3& out, BuildContext& ctx, const std::string& ptr,
                            const char*) {
    float v[3];
    if (!read_three(j, v)) return ctx.error(ptr, "expected " + expected() + ", got " + got(j));
    out = {v[0], v[1], v[2]};
}

// Content gives a rotation as three Euler angles, not as four quaternion components, so a
// four-number list is an error.
void FieldCodec<Quat>::read(const Json& j, Quat& out, BuildContext& ctx, const std::string& ptr,
                            const char*) {
    float v[3];
    if (!read_three(j, v)) return ctx.error(ptr, "expected " + expected() + ", got " + got(j));
    out = Quat::euler({v[0], v[1], v[2]});
}

// Words for what an argument must be, used in read_arg's messages. An enum kind without its info
// reads "one of ?".
std::string describe(ArgKind kind, const EnumInfo* info) {
    switch (kind) {
        case ArgKind::None: return "no argument";
        case ArgKind::Bool: return "true or false";
        case ArgKind::Int: return "a whole number within 32 bits";
        case ArgKind::Float: return "a number";
        case ArgKind::String: return "a text";
        case ArgKind::Enum: return "one of " + (info ? info->list() : std::string("?"));
    }
    return "?";
}

// Converts a JSON value to an operation's argument. On failure it returns false with the reason in
// `why` and leaves `out` as it was; nothing is logged, so reporting is up to the caller.
bool read_arg(const Json& j, ArgKind kind, const EnumInfo* info, Arg& out, std::string& why) {
    auto fail = [&] {
        why = "expected " + describe(kind, info) + ", got " + got(j);
        return false;
    };
    switch (kind) {
        case ArgKind::None:
            if (!j.is_null()) return fail();
            out.value = std::monostate{};
            return true;
        case ArgKind::Bool:
            if (!j.is_boolean()) return fail();
            out.value = j.get<bool>();
            return true;
        case ArgKind::Int:
            if (!j.is_number_integer()) return fail();
            // The sign of the stored form picks the comparison: 3000000000 is stored unsigned and
            // tested as uint64_t, -3000000000 is signed and tested as int64_t. Both fail here, so
            // the cast below cannot lose bits.
            if (j.is_number_unsigned()
                    ? j.get<uint64_t>() > INT32_MAX
                    : (j.get<int64_t>() < INT32_MIN || j.get<int64_t>() > INT32_MAX))
                return fail();
            out.value = static_cast<int32_t>(j.get<int64_t>());
            return true;
        case ArgKind::Float:
            if (!j.is_number()) return fail();
            out.value = static_cast<float>(j.get<double>());
            return true;
        case ArgKind::String:
            if (!j.is_string()) return fail();
            out.value = j.get<std::string>();
            return true;
        case ArgKind::Enum:
            // An enum is accepted by name only; its number is refused. The stored value is the
            // number as int32_t, so whoever receives it converts it back to the enum.
            if (!j.is_string() || !info) return fail();
            if (const int* v = info->find(j.get_ref<const std::string&>())) {
                out.value = static_cast<int32_t>(*v);
                return true;
            }
            return fail();
    }
    // Reached only when `kind` holds a value outside the enum.
    return fail();
}

// JSON null is a valid "no object", so a null return alone does not mean failure; `ok` tells the
// two apart. Relative paths start at ctx.object, which must therefore be the object that owns the
// field being read.
SceneObject* read_object_path(const Json& j, BuildContext& ctx, const std::string& ptr, bool& ok) {
    ok = true;
    if (j.is_null()) return nullptr;
    if (!j.is_string()) {
        ok = false;
        ctx.error(ptr, "expected a path to an object, got " + got(j));
        return nullptr;
    }
    SceneObject* o = ctx.resolve_path(j.get_ref<const std::string&>(), ctx.object);
    if (!o) {
        ok = false;
        ctx.error(ptr, "no object at path '" + j.get<std::string>() + "'");
    }
    return o;
}

// ---------------------------------------------------------------- files

namespace {
// Holds the one folder setting behind a function, so it is ready whenever it is first asked for.
// The build may supply the starting value through SKY_CONTENT_DIR.
std::string& content_dir_storage() {
#ifdef SKY_CONTENT_DIR
    static std::string dir = SKY_CONTENT_DIR;
#else
    static std::string dir = "content";
#endif
    return dir;
}

std::string line_and_column(const std::string& text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// nlohmann's default recursion has no limit; a deeply nested file must not exhaust the stack.
constexpr int kMaxDepth = 64;
}  // namespace

// Decides whether a name from content may become part of a file path. Subfolders are allowed, so
// "ui/button" passes, while "/ui", "ui/../x" and "ui//button" fail with the reason in `why`, which
// is untouched on success.
bool is_plain_name(std::string_view name, std::string& why) {
    constexpr std::size_t kMaxName = 128;
    if (name.empty()) {
        why = "an empty name";
        return false;
    }
    if (name.size() > kMaxName) {
        why = "longer than " + std::to_string(kMaxName) + " bytes";
        return false;
    }
    if (has_control_bytes(name)) {
        why = "it holds a control character";
        return false;
    }
    if (name.front() == '/') {
        why = "an absolute path";
        return false;
    }
    // The bound is `<=` so that a trailing slash is caught: for "ui/" the second turn starts at
    // the end of the text and finds an empty step. After the last step `at` becomes size + 1 and
    // the loop ends.
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t slash = name.find('/', at);
        if (slash == std::string_view::npos) slash = name.size();
        std::string_view step = name.substr(at, slash - at);
        if (step == "..") {
            why = "it climbs out of the content folder";
            return false;
        }
        if (step.empty() || step == ".") {
            why = "an empty or '.' step in the path";
            return false;
        }
        at = slash + 1;
    }
    return true;
}

// Reads a regular file of at most `max_bytes` into `text`. On failure `text` is empty and `why`
// holds words that follow the path in a message.
bool read_small_file(const std::string& path, long long max_bytes, std::string& text,
                     std::string& why) {
    // Not blocking: opening a pipe would otherwise wait for a writer that never comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot be read";
        return false;
    }
    struct stat st;
    // The questions are asked of the open descriptor, not of the path, so the file examined is the
    // one that is read even if the path is replaced in between.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        why = std::string("cannot be read (") + std::strerror(errno) + ")";
    } else if (S_ISDIR(st.st_mode)) {
        why = "is a folder, not a file";
        ok = false;
    } else if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        ok = false;
    } else if (st.st_size > max_bytes) {
        // Shifting by 20 divides by 1048576: a limit of 8388608 bytes is shown as 8 MB.
        why = "is larger than " + std::to_string(max_bytes >> 20) + " MB";
        ok = false;
    }
    text.clear();
    if (ok) {
        // The size was checked against the limit above, so this allocation is bounded. A file that
        // grows during the read is taken only up to this size.
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            // One read may deliver less than asked for, hence the loop with its running offset. An
            // interruption by a signal is retried and does not count as the end.
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);  // a file that shrank meanwhile is read as it is now
    }
    ::close(fd);
    return ok;
}

void set_content_dir(std::string dir) { content_dir_storage() = std::move(dir); }
const std::string& content_dir() { return content_dir_storage(); }
// The scene "Menu" in folder "content" gives "content/scenes/Menu.json".
std::string scene_file(std::string_view scene) {
    return content_dir() + "/scenes/" + std::string(scene) + ".json";
}

#if !SKY_HAS_THREADS
// Without threads (the browser) every load reads its scene and prototypes on the main loop,
// between frames. There the content is the page's own, fixed since its download: each file is
// read once and its document kept.
namespace {
// Allocated once and never destroyed, so it stays usable while other static objects are torn down
// at exit.
std::unordered_map<std::string, std::shared_ptr<const Json>>& kept_content() {
    static auto* kept = new std::unordered_map<std::string, std::shared_ptr<const Json>>();
    return *kept;
}
}  // namespace
#endif

// Returns the parsed document, or null with one message that starts with the path. Passing `why`
// receives that message instead of logging it, which the scene loader needs because it reads on
// another thread.
std::shared_ptr<const Json> read_json_file(const std::string& path, std::string* why) {
#if !SKY_HAS_THREADS
    // The slash keeps a sibling folder such as "content2" from counting as part of "content".
    // Files elsewhere are read afresh on each call.
    const bool is_content = path.starts_with(content_dir() + "/");
    if (is_content)
        if (auto kept = kept_content().find(path); kept != kept_content().end())
            return kept->second;
#endif
    auto fail = [&](const std::string& message) -> std::shared_ptr<const Json> {
        std::string line = path + ": " + message;
        if (why)
            *why = line;
        else
            log().error(line);
        return nullptr;
    };
    std::string text, problem;
    if (!read_small_file(path, kMaxContentBytes, text, problem)) return fail(problem);
    // Measures nesting before the parser sees the text, counting brackets outside strings. It does
    // not judge the syntax: stray closing brackets just make the depth negative, and the parser
    // rejects them afterwards.
    int depth = 0, max_depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // Skips the character after a backslash, so an escaped quote does not end the string
            // and brackets behind it are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // Objects and lists count alike: 64 levels pass and 65 are refused.
            max_depth = std::max(max_depth, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    if (max_depth > kMaxDepth)
        return fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    try {
        auto doc = std::make_shared<const Json>(Json::parse(text));
#if !SKY_HAS_THREADS
        // Kept only after a successful parse, so a file that failed is tried again on the next
        // call.
        if (is_content) kept_content().emplace(path, doc);
#endif
        return doc;
    } catch (const Json::parse_error& e) {
        // The library's text repeats the place; keep only what went wrong.
        std::string what = e.what();
        if (auto pe = what.find("parse error"); pe != std::string::npos)
            if (auto at = what.find(": ", pe); at != std::string::npos) what = what.substr(at + 2);
        return fail("not valid JSON at " + line_and_column(text, e.byte) + ": " + what);
    } catch (const Json::exception& e) {
        // A number too large for a double (1e400) is out_of_range, not a parse error.
        std::string what = e.what();
        // Drops the library's bracketed prefix, up to and including "] ".
        if (auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
        return fail("not valid JSON: " + what);
    }
}

// Reads the ordered scene names into the world. It is all or nothing: one bad entry returns false
// before set_build_list, so the world keeps the list it had.
bool load_build_list(World& w) {
    std::string file = content_dir() + "/build.json";
    auto doc = read_json_file(file);
    if (!doc) return false;
    // The order of these tests matters: looking up a missing key in a const document is not
    // allowed, so contains() must come first.
    if (!doc->is_object() || !doc->contains("scenes") || !(*doc)["scenes"].is_array() ||
        (*doc)["scenes"].empty()) {
        log().error(file + "#/scenes: expected a list of scene names, the first scene first");
        return false;
    }
    std::vector<std::string> scenes;
    const Json& list = (*doc)["scenes"];
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) {
            log().error(file + "#/scenes/" + std::to_string(i) + ": expected a scene name, got " +
                        got(list[i]));
            return false;
        }
        // A scene name becomes content/scenes/NAME.json.
        const std::string& name = list[i].get_ref<const std::string&>();
        std::string why;
        if (!is_plain_name(name, why)) {
            log().error(file + "#/scenes/" + std::to_string(i) + ": '" + excerpt(name, 60) +
                        "' is not a plain scene name (" + why + ")");
            return false;
        }
        scenes.push_back(name);
    }
    w.set_build_list(std::move(scenes));
    return true;
}

// ---------------------------------------------------------------- building

namespace {

// The prototypes read since the last scene build, by file: a copy made in play builds from the
// parsed document instead of reading and parsing its file again. A scene build starts afresh,
// so a prototype edited on disk shows at the next load. Only the ones that read well are kept.
std::unordered_map<std::string, std::shared_ptr<const Json>>& parsed_prototypes() {
    static std::unordered_map<std::string, std::shared_ptr<const Json>> kept;
    return kept;
}

// One build's worker, borrowing the world and the context for its whole life. Call build for each
// root and then finish once, since references may point at objects built later.
struct Builder {
    World& world;
    BuildContext& ctx;

    // Looks in two places before the disk: ctx.prototypes, by name and for this build, and the
    // kept documents, by file and across copies. `file` is set before any early return because the
    // caller needs it for error places on a hit too. Null means the prototype could not be read.
    std::shared_ptr<const Json> load_prototype(const std::string& name, std::string& file) {
        file = content_dir() + "/prototypes/" + name + ".json";
        if (auto known = ctx.prototypes.find(name); known != ctx.prototypes.end())
            return known->second;
        auto& kept = parsed_prototypes();
        if (auto known = kept.find(file); known != kept.end()) return known->second;
        std::string why;
        auto doc = read_json_file(file, &why);
        if (!doc) ctx.error("", why);
        // A failure is stored as null, so the second copy in the same build finds it and returns
        // without another message.
        ctx.prototypes.emplace(name, doc);  // a missing one is told once a build, too
        if (doc) kept.emplace(file, doc);
        return doc;
    }

    // Adds the listed components, or with `patch` changes those a prototype already gave the
    // object. An entry that is malformed or of unknown type is reported and skipped, and the
    // others still load.
    void read_components(SceneObject& o, const Json& list, const std::string& ptr,
                         const std::shared_ptr<const Json>& doc, bool patch) {
        if (!list.is_array()) return ctx.error(ptr, "expected a list of components");
        std::unordered_map<std::string, int> seen;  // patch the n-th component of each type
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& node = list[i];
            std::string p = ptr + "/" + std::to_string(i);
            if (!node.is_object() || !node.contains("type") || !node["type"].is_string()) {
                ctx.error(p, "expected a component {\"type\": NAME, fields...}");
                continue;
            }
            const std::string& type_name = node["type"].get_ref<const std::string&>();
            const ComponentType* type = registry().find(type_name);
            if (!type) {
                ctx.error(p + "/type", "unknown component type '" + type_name + "'");
                continue;
            }
            Component* c = nullptr;
            if (patch) {
                // Entries pair up with existing components by type and order. With two
                // AudioSources on the prototype, the first AudioSource entry has want 0 and
                // changes the first, the second has want 1 and changes the second. A third finds
                // no partner and is added as a new component.
                int want = seen[type_name]++;
                int n = 0;
                for (auto& existing : o.components())
                    if (existing->type() == type && n++ == want) {
                        c = existing.get();
                        break;
                    }
            }
            if (!c) c = &o.add_component(type->create(), type, type->callbacks);
            // Tells the field readers whose paths "." and "../" are relative to; it must be set
            // before any field is read.
            ctx.object = &o;
            for (auto it = node.begin(); it != node.end(); ++it) {
                const std::string& key = it.key();
                // Keys starting with "//" are notes in the content file. "type" was used above and
                // is not a field.
                if (key == "type" || key.starts_with("//")) continue;
                std::string fp = p + "/" + key;
                // Handled before the field lookup because it belongs to the component itself and
                // is not in the type's field list.
                if (key == "enabled") {
                    if (!it->is_boolean())
                        ctx.error(fp, "expected true or false");
                    else
                        c->set_enabled(it->get<bool>());
                    continue;
                }
                const Field* f = type->field(key);
                if (!f) {
                    std::string names;
                    for (auto& field : type->fields)
                        names += (names.empty() ? "" : ", ") + std::string(field.name);
                    ctx.error(fp,
                              "unknown field '" + key + "' of " + type->name +
                                  (names.empty() ? " (it has none)" : " (fields: " + names + ")"));
                    continue;
                }
                f->set(*c, *it, ctx, fp);
            }
        }
        (void)doc;
    }

    // Applies only the keys present, relative to the parent. On a copy, a missing key therefore
    // keeps the prototype's value.
    void read_transform(SceneObject& o, const Json& node, const std::string& ptr) {
        float v[3];
        auto vec = [&](const char* key, auto apply) {
            if (!node.contains(key)) return;
            if (!read_three(node[key], v))
                return ctx.error(ptr + "/" + key, "expected three numbers [x, y, z]");
            apply(Vec3{v[0], v[1], v[2]});
        };
        vec("position", [&](Vec3 p) { o.transform().set_local_position(p); });
        vec("rotation", [&](Vec3 e) { o.transform().set_local_euler_angles(e); });
        vec("scale", [&](Vec3 s) { o.transform().set_local_scale(s); });
    }

    // Builds one object with its components and children, or returns null when it is left out. For
    // a prototype copy it first builds the prototype's own root, then lays this node's name, tag,
    // transform, components and children over it.
    SceneObject* build(const Json& node, SceneObject* parent, const std::string& ptr,
                       const std::shared_ptr<const Json>& doc) {
        if (!node.is_object()) {
            ctx.error(ptr, "expected an object {\"name\": ..., \"components\": [...]}");
            return nullptr;
        }
        static const char* keys[] = {"name",  "tag",        "active",   "position", "rotation",
                                     "scale", "components", "children", "prototype"};
        // An unknown key is reported but does not stop the object, so a typing mistake costs one
        // setting rather than the whole subtree.
        for (auto it = node.begin(); it != node.end(); ++it) {
            bool known = it.key().starts_with("//");
            for (auto* k : keys) known = known || it.key() == k;
            if (!known)
                ctx.error(ptr + "/" + it.key(), "unknown key '" + it.key() + "' of an object");
        }
        // Once the object limit is hit, the rest of the build drops out silently; the limit was
        // reported when it was reached.
        if (ctx.is_full) return nullptr;
        if (ctx.depth >= kMaxObjectDepth) {
            ctx.error(ptr, "objects nested deeper than " + std::to_string(kMaxObjectDepth) +
                               " levels (prototypes included); this one is left out");
            return nullptr;
        }
        // Restores the depth on every return path, early ones included. A copy uses two levels,
        // one for its own node and one for the prototype's root built inside it.
        struct Nested {
            int& depth;
            explicit Nested(int& d) : depth(++d) {}
            ~Nested() { --depth; }
        } nested(ctx.depth);
        SceneObject* o = nullptr;
        if (node.contains("prototype")) {
            const Json& pn = node["prototype"];
            if (!pn.is_string()) {
                ctx.error(ptr + "/prototype", "expected a prototype name");
                return nullptr;
            }
            std::string name = pn.get<std::string>();
            std::string why;
            // The name becomes content/prototypes/NAME.json.
            if (!is_plain_name(name, why)) {
                ctx.error(ptr + "/prototype", "'" + excerpt(name, 60) +
                                                  "' is not a plain prototype name (" + why + ")");
                return nullptr;
            }
            // Catches loops through several files: while A is open and its child copies B, a copy
            // of A inside B finds A on the stack. Using one prototype many times side by side is
            // fine, because each name is popped when its root is done.
            for (auto& open : ctx.prototype_stack)
                if (open == name) {
                    ctx.error(ptr + "/prototype", "prototype '" + name + "' copies itself");
                    return nullptr;
                }
            if (ctx.prototype_stack.size() >= static_cast<std::size_t>(kMaxPrototypeDepth)) {
                ctx.error(ptr + "/prototype", "prototype '" + name + "' is copied more than " +
                                                  std::to_string(kMaxPrototypeDepth) +
                                                  " prototypes deep; it is left out");
                return nullptr;
            }
            std::string file;
            auto pdoc = load_prototype(name, file);
            if (!pdoc) return nullptr;
            // While the prototype is built, errors must name its file, with pointers that start
            // from its own root. The outer file comes back before the null test, so a failed copy
            // does not leave later errors under the wrong file.
            std::string outer = std::exchange(ctx.file, file);
            ctx.prototype_stack.push_back(name);
            o = build(*pdoc, parent, "", pdoc);
            ctx.prototype_stack.pop_back();
            ctx.file = outer;
            if (!o) return nullptr;
        } else {
            std::string name = "Object";
            if (node.contains("name")) {
                if (node["name"].is_string())
                    name = node["name"].get<std::string>();
                else
                    ctx.error(ptr + "/name", "expected a text");
            }
            // Counted only where an object is really created, so a copy is not counted a second
            // time for the node that asked for it.
            if (++ctx.objects > kMaxSceneObjects) {
                ctx.is_full = true;
                ctx.error(ptr, "more than " + std::to_string(kMaxSceneObjects) +
                                   " objects in one build; the rest are left out");
                return nullptr;
            }
            o = &world.create_object(name, parent);
        }
        if (!parent) ctx.roots.push_back(o);
        // The source holds the document together with a pointer into it, which keeps that node
        // alive as long as the object needs it. On a copy this replaces the source set by the
        // inner build, so copying the object again repeats the changes made here as well.
        o->set_source(std::make_shared<SceneSource>(SceneSource{doc, &node, ctx.file, ptr}));
        // Needed for copies, whose root already bears the prototype's name; a plain object just
        // gets the same name again.
        if (node.contains("name") && node["name"].is_string())
            o->set_name(node["name"].get<std::string>());
        if (node.contains("tag")) {
            if (node["tag"].is_string())
                o->set_tag(node["tag"].get<std::string>());
            else
                ctx.error(ptr + "/tag", "expected a text");
        }
        if (node.contains("active")) {
            if (node["active"].is_boolean())
                o->set_active(node["active"].get<bool>());
            else
                ctx.error(ptr + "/active", "expected true or false");
        }
        read_transform(*o, node, ptr);
        // The last argument turns on patching for copies, so entries adjust the prototype's
        // components instead of doubling them.
        if (node.contains("components"))
            read_components(*o, node["components"], ptr + "/components", doc,
                            node.contains("prototype"));
        if (node.contains("children")) {
            const Json& ch = node["children"];
            if (!ch.is_array()) {
                ctx.error(ptr + "/children", "expected a list of objects");
            } else {
                // On a copy these children are added to the ones the prototype brought; they are
                // not matched by name.
                for (size_t i = 0; i < ch.size(); ++i)
                    build(ch[i], o, ptr + "/children/" + std::to_string(i), doc);
            }
        }
        return o;
    }

    void finish() {
        // The size is read again on each turn, so work that a deferred call adds is done too.
        // Checks come afterwards and see the references already filled in.
        for (size_t i = 0; i < ctx.deferred.size(); ++i) ctx.deferred[i]();
        ctx.deferred.clear();
        for (auto* r : ctx.roots) run_checks(*r);
    }

    // Runs each type's own check on the finished object, parents before children. Components
    // without a type or a check are passed over.
    void run_checks(SceneObject& o) {
        for (auto& c : o.components())
            if (c->type() && c->type()->check) {
                const SceneSource* s = o.source();
                c->type()->check(*c, ctx, s ? s->pointer : std::string());
            }
        for (auto* child : o.children()) run_checks(*child);
    }
};

}  // namespace

// Builds a whole scene and returns the number of mistakes; whatever is sound gets built even when
// that is not 0. `doc` must not be null. With `attach` false the objects stay out of the running
// scene, and `collected` receives the error lines whether or not they are logged.
int build_scene(World& w, const std::string& file, const std::shared_ptr<const Json>& doc,
                bool attach, bool report, std::vector<std::string>* collected) {
    parsed_prototypes().clear();
    BuildContext ctx;
    ctx.file = file;
    ctx.report = report;
    ctx.collected = collected;
    Builder b{w, ctx};
    // Tested before begin_building, so this early return leaves no building phase open.
    if (!doc->is_object() || !doc->contains("objects") || !(*doc)["objects"].is_array()) {
        ctx.error("", "expected {\"objects\": [...]}");
        return ctx.errors;
    }
    w.begin_building();
    const Json& objects = (*doc)["objects"];
    for (size_t i = 0; i < objects.size(); ++i)
        b.build(objects[i], nullptr, "/objects/" + std::to_string(i), doc);
    b.finish();
    w.end_building();
    // Attaching waits until references are filled in and checks have run, so no object joins the
    // scene half built.
    if (attach)
        for (auto* r : ctx.roots) w.attach(*r);
    return ctx.errors;
}

namespace {

// Builds one object (a copy or a prototype) into the running scene.
SceneObject* build_copy(World& w, const Json& node, const std::shared_ptr<const Json>& doc,
                        const std::string& file, const std::string& ptr, Vec3 pos, Quat rot,
                        SceneObject* parent) {
    // A fresh context gives each copy its own error count and its own object and depth limits. The
    // kept prototypes are not cleared here, which lets repeated copies skip the disk.
    BuildContext ctx;
    ctx.file = file;
    Builder b{w, ctx};
    w.begin_building();
    SceneObject* o = b.build(node, parent, ptr, doc);
    if (o) {
        // Set after the build, so the caller's placement replaces the position and rotation
        // written in the node; its scale stays. Set before finish, so deferred work and checks see
        // the final place.
        o->transform().set_position(pos);
        o->transform().set_rotation(rot);
    }
    // Runs even when the object was left out, so that the building phase is closed on every path.
    b.finish();
    w.end_building();
    if (o) w.attach(*o);
    return o;
}

}  // namespace

namespace {
// What the reading step hands to the building step: a document, or null with the reason in `why`.
struct ParsedScene {
    std::shared_ptr<const Json> doc;
    std::string why;
};
}  // namespace

// Gives the world its two links to content: loading a scene by name, and making copies in play.
// The copy functions hold `w` by reference, so they must not be called once that world is gone.
void install_content(World& w) {
    w.set_scene_source(
        [](const std::string& scene) -> std::shared_ptr<const void> {
            // Runs on the loader's thread: no log lines from here, the builder reports.
            auto parsed = std::make_shared<ParsedScene>();
            parsed->doc = read_json_file(scene_file(scene), &parsed->why);
            return parsed;
        },
        [](World& world, const std::string& scene, const std::shared_ptr<const void>& result) {
            // This cast relies on the function above, which returns a ParsedScene and nothing
            // else; change the two together.
            auto* parsed = static_cast<const ParsedScene*>(result.get());
            if (!parsed || !parsed->doc) {
                log().error(parsed ? parsed->why : scene_file(scene) + ": cannot be read");
                return false;
            }
            // The error count is dropped on purpose of the contract here: a scene with mistakes
            // still counts as loaded, and false means only that its document could not be read.
            build_scene(world, scene_file(scene), parsed->doc);
            return true;
        });
    w.set_content_copiers(
        [&w](const SceneSource& s, Vec3 pos, Quat rot, SceneObject* parent) {
            return build_copy(w, *s.node, s.document, s.file, s.pointer, pos, rot, parent);
        },
        [&w](std::string_view name, Vec3 pos, Quat rot) -> SceneObject* {
            // A one-key node sends the name through the same checks and the same path as a copy
            // written in a scene file.
            Json node = {{"prototype", std::string(name)}};
            // The copy must be built from the shared document, not from the local `node`, because
            // the new object's source keeps pointing into it after this function returns.
            auto doc = std::make_shared<const Json>(node);
            return build_copy(w, *doc, doc, "content/prototypes", "", pos, rot, nullptr);
        });
}

// Returns the problems of every listed scene, empty when there are none. It clears the world first
// and after each scene, so whatever was loaded is lost; do not call it during play.
std::vector<std::string> check_content() {
    // Built into the one world, unattached so nothing wakes: references resolve through it.
    std::vector<std::string> problems;
    World& w = world();
    w.clear();
    if (!load_build_list(w)) {
        // load_build_list has already logged the exact fault; this line makes sure the caller's
        // list is not empty.
        problems.push_back(content_dir() + "/build.json: the build list cannot be read");
        return problems;
    }
    for (auto& scene : w.build_list()) {
        std::string why;
        auto doc = read_json_file(scene_file(scene), &why);
        if (!doc) {
            problems.push_back(why);
            continue;
        }
        // Neither attached nor logged: the lines go to `problems` alone.
        build_scene(w, scene_file(scene), doc, false, false, &problems);
        // Without this, a path in the next scene could resolve to an object left from this one and
        // hide a broken reference.
        w.clear();
    }
    return problems;
}

}  // namespace sky
