// The content loader: templates with nested instances, overrides and forward references become
// bound objects before any creation step; bad content is one exact message and leaves nothing.
#include "engine/content.h"

#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo

#include <array>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/register_engine.h"
#include "engine/shape.h"

namespace engine {
namespace {

// Creation steps in the order they ran, each with what the fields held at that moment.
std::vector<std::string>& Journal() {
  // One list serves the whole process, so entries outlive the test that made them.
  // ContentTest::SetUp clears it, and a test that compares two rounds must clear it between them.
  static std::vector<std::string> journal;
  return journal;
}

// The names below stand in enumerator order, so calm (0) pairs with "calm" and angry (1) with
// "angry". A new mood needs its name at the same place in the array.
enum class Mood { calm, angry };
std::span<const std::string_view> EnumNames(Mood) {
  // Static storage keeps the returned span valid after the call. The Mood parameter is unnamed
  // because its type alone picks this overload.
  static constexpr std::array<std::string_view, 2> kNames{"calm", "angry"};
  return kNames;
}

// A plain struct rather than a component, used as the element type of Probe::beats, to show that a
// list of described structs loads with its order kept.
struct Beat {
  std::string say;
  float wait = 0.0f;
  static void Describe(Schema<Beat>& s) { s.Field("say", &Beat::say).Field("wait", &Beat::wait); }
};

// A component with one field for each kind of value these tests load: numbers, text, colour, enum,
// references, lists, actions and file paths. It reports what happened to it in two ways: OnCreate
// writes to the journal, and the ops leave their result in pinged.
class Probe : public Component {
 public:
  std::int32_t count = 0;
  float speed = 1.0f;
  std::string label;
  Vec4 tint{1.0f};
  Mood mood = Mood::calm;
  Ref<SceneObject> target;
  std::vector<Ref<Probe>> peers;
  std::vector<Beat> beats;
  ActionList onDone;
  TemplateRef spawn;
  SpriteRef face;
  // Starts at a value that neither Reset (0) nor the arguments used in these tests (7 and 3)
  // produce, so -1 means no op ran. It is left out of Describe, as it is a result and not content.
  int pinged = -1;

  void OnCreate() override {
    // Name, label, target and number of peers, joined by colons: "Level:level:Body:2" is the
    // object Level with label "level", a target named Body and two peers. An empty target is
    // written as "-".
    Journal().push_back(object().name() + ":" + label + ":" + (target ? target->name() : "-") + ":" +
                        std::to_string(peers.size()));
    // Runs after the journal entry, so the spawner's line comes before those of what it spawns. An
    // empty path means nothing to spawn, which is the case for probes that leave the field out.
    if (!spawn.empty()) world().Instantiate(spawn.path);
  }
  void Ping(int n) { pinged = n; }
  void Reset() { pinged = 0; }

  static void Describe(Schema<Probe>& s) {
    // These strings are the keys content files use, and they return in the expected messages, such
    // as "unknown field of Probe". The order of the ops matters too, since one message lists them
    // as "(ops: Ping, Reset)".
    s.Field("count", &Probe::count)
        .Field("speed", &Probe::speed)
        .Field("label", &Probe::label)
        .Field("tint", &Probe::tint)
        .Field("mood", &Probe::mood)
        .Field("target", &Probe::target)
        .Field("peers", &Probe::peers)
        .Field("beats", &Probe::beats)
        .Field("onDone", &Probe::onDone)
        .Field("spawn", &Probe::spawn)
        .Field("face", &Probe::face)
        .Op("Ping", &Probe::Ping)
        .Op("Reset", &Probe::Reset);
  }
};

// Gives each test its own world and loader, and collects logged errors as "tag: message" so that
// tests can compare them whole. The derived fixtures below build on its SetUp and TearDown.
class ContentTest : public ::testing::Test {
 protected:
  // Runs once per suite, and the two derived fixtures inherit it, so the same registrations are
  // made again when several suites run in one process.
  static void SetUpTestSuite() {
    RegisterEngineComponents();
    Registry::Instance().Register<Probe>("Probe");
  }
  void SetUp() override {
    Journal().clear();
    world.SetTemplateSource(&loader);
    // The sink captures this fixture, so it must not stay installed after the test; TearDown puts
    // the earlier one back. Messages below error level are dropped.
    previousSink = Log::SetSink([this](LogLevel level, std::string_view tag, std::string_view message) {
      if (level == LogLevel::error) errors.push_back(std::string(tag) + ": " + std::string(message));
    });
  }
  void TearDown() override { Log::SetSink(previousSink); }

  World world;
  ContentLoader loader{CROSSROADS_TEST_DATA "/content"};
  std::vector<std::string> errors;
  Log::Sink previousSink;
};

// What good/level.json builds, the first time (from the JSON) or any later one (from the
// prototype the first left).
void ExpectGoodLevel(SceneObject* level, const std::vector<std::string>& errors) {
  // A fatal assertion in a helper leaves the helper but not the calling test. Callers that go on
  // to use the level need a check of their own.
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(level->name(), "Level");
  EXPECT_EQ(level->localPosition(), Vec3(1, 2, 3));
  // The dot product of two equal unit quaternions is 1, so this allows for rounding. The same
  // rotation with its sign flipped would give -1 and fail.
  EXPECT_NEAR(glm::dot(level->localRotation(), Euler(0, 90, 0)), 1.0f, 1e-5f);

  // Find takes names joined by slashes, starting below the object it is called on.
  SceneObject* hero = level->Find("Stage/Hero");
  SceneObject* guard = level->Find("Stage/Guard");
  ASSERT_TRUE(hero && guard);
  // The instance root takes the node's name and position, keeps the template's scale, and
  // the node's children follow the template's own.
  EXPECT_EQ(level->Find("Stage")->Child(0), hero);
  EXPECT_EQ(hero->localPosition(), Vec3(3, 0, 4));
  EXPECT_EQ(hero->localScale(), Vec3(2, 2, 2));
  ASSERT_EQ(hero->ChildCount(), 2);
  EXPECT_EQ(hero->Child(0)->name(), "Body");
  EXPECT_EQ(hero->Child(1)->name(), "Extra");
  // "attach" puts a child under a descendant of the instance, placed locally to it.
  SceneObject* cup = hero->Find("Body/Hat/Cup");
  ASSERT_NE(cup, nullptr);
  EXPECT_EQ(cup->localPosition(), Vec3(0, 1, 0));
  ASSERT_NE(hero->GetComponent<Camera>(), nullptr);
  EXPECT_EQ(hero->GetComponent<Camera>()->fieldOfView, 40.0f);
  // The camera sits on Hero alone: what the level adds to one instance must not show up on the
  // other.
  EXPECT_EQ(guard->GetComponent<Camera>(), nullptr);

  // Overrides win over the template's values; their references resolve from the root of the
  // file that wrote them, a template's own references from its instance root.
  auto* heroProbe = hero->GetComponent<Probe>();
  auto* guardProbe = guard->GetComponent<Probe>();
  EXPECT_EQ(heroProbe->speed, 2.5f);
  EXPECT_EQ(heroProbe->label, "hero");
  // Hero's target is its sibling, which is created after it, so this is a forward reference.
  // Guard's target below is the hat inside Guard itself and not the one inside Hero.
  EXPECT_EQ(heroProbe->target.get(), guard);
  EXPECT_EQ(guardProbe->speed, 1.5f);
  EXPECT_EQ(guardProbe->target.get(), guard->Find("Body/Hat"));

  // The outermost override has the last word: level over hero over hat.
  EXPECT_EQ(hero->Find("Body/Hat")->GetComponent<Shape>()->color, Vec4(1, 0, 0, 1));
  // Guard's hat is green while Hero's is red, so the level's override for Hero has not changed the
  // template's values for its sibling.
  const Shape* guardHat = guard->Find("Body/Hat")->GetComponent<Shape>();
  EXPECT_EQ(guardHat->color, Vec4(0, 1, 0, 1));
  EXPECT_EQ(guardHat->kind, ShapeKind::sphere);
  EXPECT_EQ(guardHat->size, Vec3(0.5f));

  auto* probe = level->GetComponent<Probe>();
  EXPECT_EQ(probe->target.get(), hero->Find("Body"));
  ASSERT_EQ(probe->peers.size(), 2u);
  // The order of the list is checked as well as its length: Hero first, then Guard.
  EXPECT_EQ(probe->peers[0].get(), heroProbe);
  EXPECT_EQ(probe->peers[1].get(), guardProbe);
  ASSERT_EQ(probe->beats.size(), 2u);
  EXPECT_EQ(probe->beats[0].say, "hello");
  EXPECT_EQ(probe->beats[0].wait, 0.5f);
  EXPECT_EQ(probe->beats[1].say, "bye");
  // Channels are bytes divided by 255, so 128 becomes about 0.502 and not 0.5. The comparison is
  // exact, so the expected value has to be computed by the same division.
  EXPECT_EQ(probe->tint, Vec4(1.0f, 128 / 255.0f, 0.0f, 128 / 255.0f));
  EXPECT_EQ(probe->mood, Mood::angry);

  // Comes last because the actions change the level: one passes 7 to Ping on Hero's probe, another
  // switches Guard off. If a copied level's actions still pointed at another level, its own pinged
  // would stay -1 and its Guard active.
  probe->onDone.Invoke();
  EXPECT_EQ(heroProbe->pinged, 7);
  EXPECT_FALSE(guard->activeSelf());
  EXPECT_TRUE(errors.empty());
}

TEST_F(ContentTest, BuildsNestedInstancesWithOverridesAndForwardReferences) {
  SceneObject* level = world.Instantiate("good/level.json");
  // Stops the test on failure and prints the loader's reason, which the helper has no access to.
  ASSERT_NE(level, nullptr) << loader.lastError();
  ExpectGoodLevel(level, errors);
}

TEST_F(ContentTest, LaterInstantiationsReplayTheFirstIntoTheirOwnObjects) {
  SceneObject* first = world.Instantiate("good/level.json");
  ASSERT_NE(first, nullptr) << loader.lastError();
  // A copy and not a reference, since the journal is cleared before the later rounds.
  const std::vector<std::string> firstSteps = Journal();
  // Counted while the first level is the only thing in the world, so it is the size of one level.
  const std::size_t objects = world.ObjectCount();
  // Gone before the others are made: a reference left pointing into it would read empty.
  world.DestroyImmediate(first);
  Journal().clear();
  // The same file by another spelling is the same template.
  SceneObject* second = world.Instantiate("good/../good/level.json");
  // Compared before the third level is made, as that one would add its own entries to the journal.
  EXPECT_EQ(Journal(), firstSteps);
  SceneObject* third = world.Instantiate("good/level.json");
  // The first level is gone, so two remain. Leftovers of the first, or objects kept in the world
  // for the prototype, would push the count above twice the size.
  EXPECT_EQ(world.ObjectCount(), 2 * objects);
  ExpectGoodLevel(second, errors);
  ExpectGoodLevel(third, errors);
  // Both levels are alive here, so a target shared between them would show as the same address.
  EXPECT_NE(second->GetComponent<Probe>()->target.get(), third->Find("Stage/Hero/Body"));
}

TEST_F(ContentTest, PreparingLeavesNothingAndKeepsFaultsForTheirInstantiation) {
  // Prepare returns its result as text, empty on success. It logs no error, makes no object and
  // runs no creation step, as the checks below confirm.
  EXPECT_EQ(loader.Prepare(world, "good/level.json"), "");
  EXPECT_EQ(loader.Prepare(world, "bad/dangling.json"), "bad/dangling.json: Root: `peers[1]`: no object at \"Ways/W1\"");
  EXPECT_EQ(world.ObjectCount(), 0u);
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(errors.empty());
  ExpectGoodLevel(world.Instantiate("good/level.json"), errors);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Level:level:Body:2", "Hero:hero:Guard:0", "Guard:hero:Hat:0"}));
  // The fault found while preparing is reported again here, this time through the log and a null
  // result.
  EXPECT_EQ(world.Instantiate("bad/dangling.json"), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"content: bad/dangling.json: Root: `peers[1]`: no object at \"Ways/W1\""}));
}

TEST_F(ContentTest, CreationStepsRunAfterBindingInCreationOrder) {
  ASSERT_NE(world.Instantiate("good/level.json"), nullptr) << loader.lastError();
  // Each step already saw its forward references and the overrides bound.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Level:level:Body:2", "Hero:hero:Guard:0", "Guard:hero:Hat:0"}));
}

TEST_F(ContentTest, InstantiationFromACreationStepCompletesInsideIt) {
  ASSERT_NE(world.Instantiate("good/spawner.json"), nullptr) << loader.lastError();
  // A's step spawns hero, and hero's own step finishes before B's begins. Were spawning put off
  // until the load ended, hero would come last.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"A:a:-:0", "hero:hero:Hat:0", "B:b:-:0"}));
  ASSERT_NE(world.FindRoot("hero"), nullptr);
  // The spawned object is a root beside the spawner and not a child of A.
  EXPECT_EQ(world.Roots().size(), 2u);
}

TEST_F(ContentTest, GivenPositionPlacesTheRootWithIdentityRotation) {
  SceneObject* level = world.Instantiate("good/level.json", Vec3(5, 0, -1));
  ASSERT_NE(level, nullptr) << loader.lastError();
  // The given position replaces the file's (1, 2, 3), and the identity rotation below replaces its
  // quarter turn about y.
  EXPECT_EQ(level->localPosition(), Vec3(5, 0, -1));
  EXPECT_EQ(level->localRotation(), Identity());
}

// A file relative to the content folder, and the full message it must give, without the "content:
// " tag that the log sink puts in front.
struct BrokenCase {
  const char* file;
  const char* message;
};

// Takes the world, loader and error capture from ContentTest and adds one BrokenCase per run.
class BrokenContentTest : public ContentTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenContentTest, IsOneExactMessageAndLeavesNothing) {
  const BrokenCase& c = GetParam();
  EXPECT_EQ(world.Instantiate(c.file), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::string("content: ") + c.message);
  EXPECT_EQ(loader.lastError(), c.message);
  EXPECT_EQ(world.ObjectCount(), 0u);
  // An empty journal shows that the fault was found before any creation step ran, not undone
  // afterwards.
  EXPECT_TRUE(Journal().empty());
  // The throwing form reports the same line.
  try {
    loader.InstantiateOrThrow(world, c.file);
    // Without this, a call that returned normally would let the test pass.
    ADD_FAILURE() << "no ContentError";
  } catch (const ContentError& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
  EXPECT_EQ(world.ObjectCount(), 0u);
}

// Messages give the file, the object's path, the field in backticks and the fault. The file is the
// one that holds the fault: loading cycle_a.json reports cycle_b.json, whose node Back closes the
// circle. The three numbers fail at different stages: 1e400 is beyond a double, so JSON parsing
// stops; 1e+39 fits a double but not a float, whose limit is about 3.4e38; 3000000000 is above the
// 32-bit maximum of 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenContentTest,
    ::testing::Values(
        BrokenCase{"bad/absent.json", "bad/absent.json: no such content file"},
        BrokenCase{"bad/json.json",
                   "bad/json.json: bad JSON at line 2, column 17: `children[0]`: syntax error while parsing value - "
                   "unexpected '}'; "
                   "expected '[', '{', or a literal"},
        BrokenCase{"bad/unknown_component.json",
                   "bad/unknown_component.json: Root/Box: `components[1]`: unknown component type \"Wobble\""},
        BrokenCase{"bad/unknown_field.json", "bad/unknown_field.json: Root: `sped`: unknown field of Probe"},
        BrokenCase{"bad/wrong_type.json", "bad/wrong_type.json: Root: `speed`: expected a number, got \"fast\""},
        BrokenCase{"bad/dangling.json", "bad/dangling.json: Root: `peers[1]`: no object at \"Ways/W1\""},
        BrokenCase{"bad/missing_template.json",
                   "bad/missing_template.json: Root/Hero: `instance`: no template file \"bad/nowhere.json\""},
        BrokenCase{"bad/cycle_a.json",
                   "bad/cycle_b.json: A/ToB/Back: `instance`: templates instance each other: bad/cycle_a.json -> "
                   "bad/cycle_b.json -> bad/cycle_a.json"},
        BrokenCase{"bad/out_of_range.json",
                   "bad/out_of_range.json: Root: `count`: number out of the 32-bit range: 3000000000"},
        BrokenCase{"bad/beyond_double.json",
                   "bad/beyond_double.json: bad JSON at line 1, column 78: `components[0].speed`: number overflow "
                   "parsing '1e400'"},
        BrokenCase{"bad/beyond_float.json",
                   "bad/beyond_float.json: Root: `speed`: number out of the float range: 1e+39"},
        BrokenCase{"bad/not_a_node.json", "bad/not_a_node.json: Root: `children[1]`: expected an object node, got 3"},
        BrokenCase{"bad/unknown_op.json",
                   "bad/unknown_op.json: Root: `onDone[0].op`: Probe has no op \"Explode\" (ops: Ping, Reset)"},
        BrokenCase{"bad/missing_sprite.json",
                   "bad/missing_sprite.json: Root: `face`: no sprite file \"sprites/none.png\""},
        BrokenCase{"bad/set_target.json",
                   "bad/set_target.json: Root/Hero: `set[\"Body/Nope\"]`: no object at \"Body/Nope\" in the instance"},
        BrokenCase{"bad/set_field.json",
                   "bad/set_field.json: Root/Hero/Body/Hat: `kind`: unknown name \"cube\" (one of: box, sphere, "
                   "capsule, cylinder, plane)"}));

TEST_F(ContentTest, ActionListSkipsAGoneTargetAndAnUnknownOp) {
  SceneObject& gone = world.CreateObject("Gone");
  SceneObject& live = world.CreateObject("Live");
  auto& probe = live.AddComponent<Probe>();
  ActionList list;
  // Two actions that must fail stand before one that must work, so the last shows that a skipped
  // action does not end the list.
  list.actions = {{&gone, "Probe", "Ping", 1}, {&live, "Probe", "Explode", 0}, {&live, "Probe", "Ping", 3}};
  // Destroyed after the list took its reference, so the reference has to notice that its object is
  // gone.
  world.DestroyImmediate(&gone);
  list.Invoke();
  EXPECT_EQ(probe.pinged, 3);
  // One error per skipped action, in list order. The first cannot name its object, while the
  // second can still say "(on Live)".
  EXPECT_EQ(errors, (std::vector<std::string>{"actions: the target of Probe.Ping is gone",
                                              "actions: unknown op Probe.Explode (on Live)"}));
}

// Content written into a fresh folder per test: limits, links and special files.
class ContentLimitsTest : public ContentTest {
 protected:
  void SetUp() override {
    // The base comes first, because it also sets the world's template source, which is replaced
    // below by the loader for the fresh folder.
    ContentTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "crossroads-content-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
    // string, which then holds the real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base = pattern;
    // One level below base, so a test can put files outside the content folder that are still
    // removed with base.
    root = base / "content";
    std::filesystem::create_directories(root / "sprites");
    loaderHere = std::make_unique<ContentLoader>(root);
    world.SetTemplateSource(loaderHere.get());
  }
  void TearDown() override {
    ContentTest::TearDown();
    std::error_code ec;
    // The error_code form does not throw when removal fails, and links inside the folder are
    // removed without touching what they point to.
    std::filesystem::remove_all(base, ec);
  }
  void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the loader reads it.
    std::ofstream(file) << text;
  }
  // The one message of a failed instantiation, which leaves nothing behind.
  std::string Refusal(const std::string& file) {
    // Uses the throwing form, which gives the message without logging it. The check for zero
    // objects needs a world that was empty before the call.
    try {
      loaderHere->InstantiateOrThrow(world, file);
    } catch (const ContentError& e) {
      EXPECT_EQ(world.ObjectCount(), 0u) << file;
      return e.what();
    }
    // Matches no expected message, so a file that loads by mistake fails the caller's comparison.
    return "(loaded)";
  }

  std::filesystem::path base;
  std::filesystem::path root;
  std::unique_ptr<ContentLoader> loaderHere;
};

TEST_F(ContentLimitsTest, DeepNestingIsRefusedAndLongValuesAreQuotedShort) {
  // The brackets are balanced, so depth is the only thing wrong with the text.
  Write(root / "deep.json", "{\"name\": \"Root\", \"components\": [{\"type\": \"Probe\", \"label\": " +
                                std::string(60000, '[') + std::string(60000, ']') + "}]}");
  const std::string deep = Refusal("deep.json");
  // The first 50 characters end inside the path, which would otherwise repeat "[0]" hundreds of
  // times. The next check finds it cut with "..." before the closing backtick.
  EXPECT_EQ(deep.substr(0, 50), "deep.json: bad JSON: `components[0].label[0][0][0]");
  EXPECT_TRUE(deep.ends_with("...`: values nest deeper than 512 levels")) << deep;

  Write(root / "long.json", "{\"name\": \"Root\", \"components\": [{\"type\": \"Probe\", \"label\": [\"" +
                                std::string(1'000'000, 'x') + "\"]}]}");
  // The value is a list holding a million characters, where a text belongs. The message quotes
  // only its start.
  EXPECT_EQ(Refusal("long.json"),
            "long.json: Root: `label`: expected a text, got [\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...");
  Write(root / "key.json", "{\"name\": \"Root\", \"" + std::string(100000, 'k') + "\": 1}");
  const std::string key = Refusal("key.json");
  // The unknown key is 100000 characters long, so a message under 300 shows that keys are
  // shortened as well as values.
  EXPECT_LT(key.size(), 300u);
  EXPECT_TRUE(key.ends_with("...`: unknown key of an object node")) << key;
}

TEST_F(ContentLimitsTest, TemplatesThatMultiplyAreRefusedAtTheObjectLimit) {
  // Each level places the next twice: 2^16 objects at the bottom.
  for (int i = 0; i < 16; ++i) {
    // Each file has a root and two instances of the next, whose roots take the place of the nodes
    // A and B. Counting up from the single leaf gives 1, 3, 7 and so on, so t0.json would make
    // 2^17 - 1 = 131071 objects.
    const std::string next = "t" + std::to_string(i + 1) + ".json";
    Write(root / ("t" + std::to_string(i) + ".json"),
          "{\"name\": \"N\", \"children\": [{\"name\": \"A\", \"instance\": \"" + next + "\"}, {\"name\": \"B\", \"instance\": \"" +
              next + "\"}]}");
  }
  Write(root / "t16.json", "{\"name\": \"Leaf\"}");
  const std::string message = Refusal("t0.json");
  EXPECT_TRUE(message.ends_with(": makes more than 20000 objects in one load (do templates place each other over and "
                                "over?)"))
      << message;
  EXPECT_TRUE(errors.empty());
  // Below the limit the same shape loads.
  EXPECT_NE(loaderHere->InstantiateOrThrow(world, "t4.json"), nullptr);
}

TEST_F(ContentLimitsTest, LinksOutOfTheFolderAndSpecialFilesAreRefused) {
  namespace fs = std::filesystem;
  Write(base / "outside" / "secret.json", "{\"name\": \"Secret\"}");
  Write(base / "outside" / "face.png", "png");
  Write(root / "inside.json", "{\"name\": \"Inside\"}");
  fs::create_symlink(base / "outside" / "secret.json", root / "out.json");
  // A relative link is resolved from the folder it lies in, so this leads to base/outside. Here
  // the folder is the link, and the file named through it is an ordinary one.
  fs::create_symlink("../outside", root / "outdir");
  fs::create_symlink(base / "outside" / "face.png", root / "sprites" / "face.png");
  fs::create_symlink("inside.json", root / "alias.json");
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a loader that
  // simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((root / "pipe.json").c_str(), 0644), 0);
  Write(root / "uses_out.json", "{\"name\": \"Root\", \"children\": [{\"name\": \"X\", \"instance\": \"out.json\"}]}");
  Write(root / "uses_pipe.json", "{\"name\": \"Root\", \"children\": [{\"name\": \"X\", \"instance\": \"pipe.json\"}]}");
  Write(root / "uses_face.json", "{\"name\": \"Root\", \"components\": [{\"type\": \"Probe\", \"face\": \"sprites/face.png\"}]}");
  Write(root / "uses_alias.json", "{\"name\": \"Root\", \"children\": [{\"name\": \"X\", \"instance\": \"alias.json\"}]}");

  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"out.json", "out.json: a link that leads outside the content folder"},
      {"outdir/secret.json", "outdir/secret.json: a link that leads outside the content folder"},
      {"pipe.json", "pipe.json: not a regular file"},
      {"uses_out.json", "uses_out.json: Root/X: `instance`: template file \"out.json\": a link that leads outside the "
                        "content folder"},
      {"uses_pipe.json", "uses_pipe.json: Root/X: `instance`: template file \"pipe.json\": not a regular file"},
      {"uses_face.json", "uses_face.json: Root: `face`: sprite file \"sprites/face.png\": a link that leads outside "
                         "the content folder"},
  };
  // A file asked for directly is reported by its own name. One reached through another file is
  // reported at the node and field that name it, with the reason at the end.
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.file), c.message);
  // A link that stays inside the folder is followed.
  SceneObject* ok = loaderHere->InstantiateOrThrow(world, "uses_alias.json");
  ASSERT_NE(ok, nullptr);
  EXPECT_NE(ok->Find("X"), nullptr);
}

TEST_F(ContentLimitsTest, ATemplateThatCreatesItselfWhilePlayingIsRefusedOnce) {
  Write(root / "self.json", "{\"name\": \"Self\", \"components\": [{\"type\": \"Probe\", \"spawn\": \"self.json\"}]}");
  Write(root / "a.json", "{\"name\": \"A\", \"components\": [{\"type\": \"Probe\", \"spawn\": \"b.json\"}]}");
  Write(root / "b.json", "{\"name\": \"B\", \"components\": [{\"type\": \"Probe\", \"spawn\": \"a.json\"}]}");
  // The outer creation still succeeds: the refusal meets only the Instantiate call made inside
  // OnCreate, which logs it.
  ASSERT_NE(world.Instantiate("self.json"), nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{"content: self.json: Self: Probe: instantiates self.json while it is "
                                             "being created: self.json -> self.json"});
  errors.clear();
  // The circle is found through the chain of creations in progress, not by a file naming itself: A
  // makes B, and B's attempt to make A again is refused.
  ASSERT_NE(world.Instantiate("a.json"), nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{"content: b.json: B: Probe: instantiates a.json while it is being "
                                             "created: a.json -> b.json -> a.json"});
  EXPECT_EQ(world.Roots().size(), 3u);  // Self, A and B
  // Once a creation is over, the same template may be placed again.
  errors.clear();
  Write(root / "plain.json", "{\"name\": \"Plain\"}");
  // Placed twice in a row, as the first creation has ended before the second starts.
  EXPECT_NE(world.Instantiate("plain.json"), nullptr);
  EXPECT_NE(world.Instantiate("plain.json"), nullptr);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace engine
