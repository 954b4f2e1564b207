// The content format: fields by name, references, prototypes, errors with file and pointer,
// and scene loads at once and in the background.
#include "platform/content.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

enum class Side { Top, Bottom };
// The parameter has no name because its value is not used: it lets overload resolution pick this
// table by the enum's type. The numbers must match the enumerators, Top 0 and Bottom 1, and the
// names are the ones the "Left" error case expects to see listed.
inline const EnumInfo& enum_info(Side) {
    static const EnumInfo info{"Side", {{"Top", 0}, {"Bottom", 1}}};
    return info;
}

struct Widget : Component {
    int32_t count = 0;
    float speed = 0;
    std::string label;
    bool on = false;
    Side side = Side::Top;
    Ref<SceneObject> target;
    Ref<Widget> peer;
    List<Ref<SceneObject>> targets;
    List<int32_t> numbers;
    // Left out of the registration below, so content cannot set it; it lets a test tell one wake
    // from none or from two.
    int woke = 0;
    void on_wake() override { ++woke; }
    void Bump(int32_t by) { count += by; }
};

const std::string kFixtures = std::string(SKY_TEST_DIR) + "/fixtures/content";

struct Content : ::testing::Test {
    // gtest runs this once, before the suite's first test, which is enough because registrations
    // outlive a cleared world. The names are the keys the JSON uses, and the misspelt 'cout' case
    // expects the list of fields to open with count.
    static void SetUpTestSuite() {
        registry()
            .add<Widget>("Widget")
            .field("count", &Widget::count)
            .field("speed", &Widget::speed)
            .field("label", &Widget::label)
            .field("on", &Widget::on)
            .field("side", &Widget::side)
            .field("target", &Widget::target)
            .field("peer", &Widget::peer)
            .field("targets", &Widget::targets)
            .field("numbers", &Widget::numbers)
            .op("Bump", &Widget::Bump);
    }
    // The folder is chosen before the build list is loaded, and the world is given its content
    // hooks last. A failed ASSERT here makes gtest skip the test body, while TearDown still runs.
    void SetUp() override {
        world().clear();
        time().reset();
        set_content_dir(kFixtures);
        ASSERT_TRUE(load_build_list(world()));
        install_content(world());
    }
    void TearDown() override {
        world().clear();
        // The world is shared by the whole process, so its scene source and copiers are set back
        // to null; a later suite would otherwise inherit them.
        world().set_scene_source(nullptr, nullptr);
        world().set_content_copiers(nullptr, nullptr);
    }
    // Builds a scene from text and returns the error lines.
    std::vector<std::string> build_text(const std::string& text) {
        // The name test.json is a label that becomes the file part of the error lines, as in
        // test.json#/objects/0/position; the document itself is parsed from the text.
        std::vector<std::string> problems;
        auto doc = std::make_shared<const Json>(Json::parse(text));
        build_scene(world(), "test.json", doc, true, false, &problems);
        return problems;
    }
};

TEST_F(Content, FieldsReferencesAndEnumsByName) {
    ASSERT_TRUE(world().load_scene_now("Second"));
    auto* menu = world().find_path("/Menu");
    ASSERT_NE(menu, nullptr);
    auto* w = menu->get_component<Widget>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->count, -7);
    EXPECT_FLOAT_EQ(w->speed, 2.5f);
    EXPECT_EQ(w->label, "hello");
    EXPECT_TRUE(w->on);
    EXPECT_EQ(w->side, Side::Bottom);
    EXPECT_EQ(w->target.get(), world().find_path("/Menu/Child"));
    EXPECT_EQ(w->peer.get(), world().find_path("/Other")->get_component<Widget>());
    // This check is fatal because the next lines index entries 1 and 2.
    ASSERT_EQ(w->targets.size(), 3u);
    EXPECT_EQ(w->targets[1].get(), world().find_path("/Menu/Child"));
    EXPECT_EQ(w->targets[2].get(), menu);
    EXPECT_EQ(w->numbers, (List<int32_t>{1, 2, 3}));
    EXPECT_EQ(menu->tag(), "MainCamera");
    // Forward comes out of a rotation, so it is compared with a tolerance; +x is where a yaw of 90
    // turns it.
    EXPECT_NEAR(menu->transform().forward().x, 1, 1e-5);
    EXPECT_FALSE(world().find_path("/Other")->get_component<Widget>()->enabled());
    EXPECT_EQ(w->woke, 1);
    // Finds the operation by its registered name and passes the argument as the int32_t that Bump
    // takes: -7 + 5 = -2.
    w->type()->operation("Bump")->call(*w, Arg{int32_t{5}});
    EXPECT_EQ(w->count, -2);
}

TEST_F(Content, PrototypesCopiesAndPatches) {
    ASSERT_TRUE(world().load_scene_now("First"));
    auto* boom = world().find_path("/Boom");
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->tag(), "fire");
    EXPECT_EQ(boom->get_component<Widget>()->label, "patched");
    EXPECT_EQ(boom->transform().position(), (Vec3{1, 2, 3}));
    EXPECT_NE(world().find_path("/Boom/Spark"), nullptr);
    auto* copy = world().copy(*boom, {5, 0, 0}, Quat::identity());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transform().position(), (Vec3{5, 0, 0}));
    EXPECT_EQ(copy->get_component<Widget>()->label, "patched");
    // The copy counts its own wake alone. Had it taken over the source's count as well, it would
    // show that number plus one.
    EXPECT_EQ(copy->get_component<Widget>()->woke, 1);
    auto* proto = world().copy_prototype("Fx", {0, 1, 0}, Quat::identity());
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->get_component<Widget>()->label, "fx");
    // The three holders are /Boom, its copy and the object made from Fx, so the tag came along
    // both ways of copying.
    EXPECT_EQ(world().objects_with_tag("fire").size(), 3u);
}

// A copy made in play builds from the prototype as the load read it, without reading its file
// again; the next load reads it afresh.
TEST_F(Content, PrototypesAreReadOnceALoad) {
    namespace fs = std::filesystem;
    const std::string dir = ::testing::TempDir() + "/sky-prototype-reads";
    // Leftovers are cleared first, since a failed ASSERT returns before the clean-up at the end of
    // the test.
    fs::remove_all(dir);
    fs::create_directories(dir + "/scenes");
    fs::create_directories(dir + "/prototypes");
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before a load reads it.
    std::ofstream(dir + "/build.json") << R"({"scenes": ["S"]})";
    std::ofstream(dir + "/scenes/S.json") << R"({"objects": [{"prototype": "P", "name": "A"}]})";
    // Overwrites the prototype file. The first raw string stops inside the JSON quotes and the
    // second closes them, so "first" gives "label": "first".
    auto write_prototype = [&](const std::string& label) {
        std::ofstream(dir + "/prototypes/P.json")
            << R"({"name": "P", "components": [{"type": "Widget", "label": ")" + label + R"("}]})";
    };
    // Gives "none" for a null object or one without a Widget, so a failed copy shows up as a wrong
    // label instead of a crash.
    auto label_of = [](SceneObject* o) {
        return o && o->get_component<Widget>() ? o->get_component<Widget>()->label : "none";
    };
    write_prototype("first");
    set_content_dir(dir);
    ASSERT_TRUE(load_build_list(world()));
    ASSERT_TRUE(world().load_scene_now("S"));
    // From here the disk says "second", so a copy labelled "first" can only have come from what
    // the load kept in memory.
    write_prototype("second");
    SceneObject* a = world().find_path("/A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(label_of(world().copy(*a, {}, Quat::identity())), "first");
    EXPECT_EQ(label_of(world().copy_prototype("P", {}, Quat::identity())), "first");
    // Loading the same scene again is what drops the kept prototype.
    ASSERT_TRUE(world().load_scene_now("S"));
    EXPECT_EQ(label_of(world().find_path("/A")), "second");
    fs::remove_all(dir);
}

TEST_F(Content, ErrorsNameFileAndPointer) {
    struct Case {
        const char* scene;
        const char* error;
    };
    // An empty error marks content that must build without complaint: a component may name its own
    // object as its peer. 4294967296 is 2 to the 32nd, too large for an int32_t. The texts are
    // parts of messages, so some leave out the file name or the tail.
    const Case cases[] = {
        {R"({"objects": [{"components": [{"type": "Nope"}]}]})",
         "test.json#/objects/0/components/0/type: unknown component type 'Nope'"},
        {R"({"objects": [{"components": [{"type": "Widget", "cout": 1}]}]})",
         "test.json#/objects/0/components/0/cout: unknown field 'cout' of Widget (fields: count,"},
        {R"({"objects": [{"components": [{"type": "Widget", "count": "3"}]}]})",
         "test.json#/objects/0/components/0/count: expected a whole number within 32 bits, got "
         "\"3\""},
        {R"({"objects": [{"components": [{"type": "Widget", "count": 4294967296}]}]})",
         "#/objects/0/components/0/count: expected a whole number within 32 bits, got 4294967296"},
        {R"({"objects": [{"components": [{"type": "Widget", "side": "Left"}]}]})",
         "#/objects/0/components/0/side: expected one of Top, Bottom, got \"Left\""},
        {R"({"objects": [{"components": [{"type": "Widget", "target": "/Level11"}]}]})",
         "test.json#/objects/0/components/0/target: no object at path '/Level11'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Widget", "peer": "/A"}]}, {"name": "B"}]})",
         ""},
        {R"({"objects": [{"name": "B"}, {"components": [{"type": "Widget", "peer": "/B"}]}]})",
         "#/objects/1/components/0/peer: the object at '/B' has no Widget"},
        {R"({"objects": [{"prototype": "Loop"}]})", "prototype 'Loop' copies itself"},
        {R"({"objects": [{"prototype": "Missing"}]})", "prototypes/Missing.json: cannot be read"},
        {R"({"objects": [{"nmae": "A"}]})",
         "test.json#/objects/0/nmae: unknown key 'nmae' of an object"},
        {R"({"objects": [{"position": [1, 2]}]})", "#/objects/0/position: expected three numbers"},
    };
    for (const auto& c : cases) {
        // Objects left from the case before, such as /A or /B, could otherwise satisfy a path that
        // should fail.
        world().clear();
        auto problems = build_text(c.scene);
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(problems.empty()) << c.scene;
            continue;
        }
        ASSERT_FALSE(problems.empty()) << c.scene;
        // The first problem is the one compared, so a case should hold a single mistake or have
        // the expected one reported first.
        EXPECT_NE(problems[0].find(c.error), std::string::npos) << problems[0];
    }
}

TEST_F(Content, UnreadableFilesSayWhereAndWhy) {
    std::string dir = ::testing::TempDir();
    struct Case {
        std::string text, error;
    };
    // The cut-off text is 13 characters long, so the parser gives up at column 14, just past its
    // end. The bytes ff and fe can never occur in UTF-8, and 200 brackets go well over the limit
    // of 64 levels.
    const Case cases[] = {
        {"{\"objects\": [", "not valid JSON at line 1, column 14"},
        {std::string("{\"objects\": [{\"name\": \"\xff\xfe\"}]}"), "not valid JSON"},
        {std::string(200, '[') + std::string(200, ']'), "nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        std::string path = dir + "/bad.json";
        // Binary mode writes the bytes as given. The same file is overwritten for each case.
        std::ofstream(path, std::ios::binary) << c.text;
        std::string why;
        EXPECT_EQ(read_json_file(path, &why), nullptr);
        EXPECT_NE(why.find(path + ": " + c.error), std::string::npos) << why;
    }
}

TEST(ContentNames, OnlyPlainNamesInsideTheFolderBecomePaths) {
    struct Case {
        std::string name;
        const char* why;  // "" = a plain name
    };
    // The name with a zero byte is built with its length, 9, because a plain literal would end at
    // "Car". 129 letters is one byte over the limit, and the accented name shows that bytes
    // outside ASCII are accepted.
    const Case cases[] = {
        {"Building", ""},
        {"Runner/Coin", ""},
        {"Caf\xc3\xa9", ""},
        {"", "an empty name"},
        {"/etc/passwd", "an absolute path"},
        {"../scenes/Start", "it climbs out of the content folder"},
        {"Runner/../../x", "it climbs out of the content folder"},
        {"..", "it climbs out of the content folder"},
        {"Runner//Coin", "an empty or '.' step in the path"},
        {"./Building", "an empty or '.' step in the path"},
        {"Runner/", "an empty or '.' step in the path"},
        {std::string("Car\0.json", 9), "it holds a control character"},
        {"Car\x1b[2J", "it holds a control character"},
        {std::string(129, 'a'), "longer than 128 bytes"},
    };
    for (const auto& c : cases) {
        std::string why;
        // A first character of 0 means an empty reason, so acceptance and an empty reason must go
        // together.
        EXPECT_EQ(is_plain_name(c.name, why), *c.why == 0) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

TEST(ContentFiles, OnlyRegularFilesOfABoundedSizeAreRead) {
    const std::string dir = ::testing::TempDir() + "/content_files";
    // Also removes a pipe left by an earlier run, over which mkfifo would fail.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/folder");
    std::ofstream(dir + "/small.json") << "{}";
    // 3 << 20 is 3 MB, over the limit of 2 << 20 bytes passed below.
    std::ofstream(dir + "/big.json") << std::string(3 << 20, ' ');
    ::mkfifo((dir + "/pipe.json").c_str(), 0644);
    struct Case {
        std::string path;
        const char* why;  // "" = read
    };
    const Case cases[] = {
        {dir + "/small.json", ""},
        {dir + "/big.json", "is larger than 2 MB"},
        {dir + "/folder", "is a folder, not a file"},
        {dir + "/pipe.json", "is not a regular file"},  // opening it used to wait for a writer
        {"/dev/zero", "is not a regular file"},
        {dir + "/none.json", "cannot be read"},
    };
    for (const auto& c : cases) {
        std::string text, why;
        EXPECT_EQ(read_small_file(c.path, 2 << 20, text, why), *c.why == 0) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Content, UnknownSceneIsAnErrorAndNothingChanges) {
    LogCapture log;
    ASSERT_TRUE(world().load_scene_now("First"));
    EXPECT_FALSE(world().load_scene("Gameplay"));
    EXPECT_EQ(world().load_scene_async("Gameplay"), nullptr);
    // A frame is run so that a load wrongly left pending would have its chance to replace the
    // scene.
    world().run_frame();
    EXPECT_EQ(world().current_scene(), "First");
    EXPECT_TRUE(log.has_error("scene 'Gameplay' cannot be loaded: it is not in the build list"));
}

TEST_F(Content, BackgroundLoadHoldsAtNineTenthsUntilAllowed) {
    ASSERT_TRUE(world().load_scene_now("First"));
    world().keep(*world().find_path("/Keeper"));
    world().set_min_load_seconds("Second", 15);
    auto load = world().load_scene_async("Second");
    ASSERT_NE(load, nullptr);
    // Held back before the first frame runs, so that the load cannot switch scenes by itself.
    load->allow_activation = false;
    EXPECT_EQ(load->progress(), 0.0f);
    // A frame lasts a sixtieth of a second, so this is 10 s of the 15 s minimum; the 6 s after it
    // bring the total to 16 s.
    for (int i = 0; i < 60 * 10; ++i) world().run_frame();
    EXPECT_LT(load->progress(), 0.9f) << "a load that needs 15 s is not through after 10";
    for (int i = 0; i < 60 * 6; ++i) world().run_frame();
    // Exact equality is meant: a finished load that is held back rests at 0.9 itself.
    EXPECT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->is_done());
    EXPECT_EQ(world().current_scene(), "First");
    load->allow_activation = true;
    world().run_frame();
    EXPECT_TRUE(load->is_done());
    EXPECT_EQ(world().current_scene(), "Second");
    EXPECT_NE(world().find_path("/Menu"), nullptr);
    EXPECT_EQ(world().find_path("/Canvas"), nullptr);
    EXPECT_NE(world().find_path("/Keeper"), nullptr) << "the kept object survives";
}

TEST_F(Content, CheckContentListsEveryProblemWithoutWaking) {
    auto problems = check_content();
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    // SetUp loads the build list but no scene, so a count of 0 means the check left no object
    // behind.
    EXPECT_EQ(world().object_count(), 0u);
}

}  // namespace
