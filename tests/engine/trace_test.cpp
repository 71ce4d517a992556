/*
 * Checks when a Trace is on, what a record holds, and that the output stream and the listeners are
 * given the same records. Most tests drive a bare Clock by hand, call Record, and read the text
 * back through ParseLines, which expects one JSON object per line. The last one uses a World's own
 * trace, because object fields need real objects to be written as paths.
 */
#include "engine/trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/world.h"

namespace engine {
namespace {

using nlohmann::json;

std::vector<json> ParseLines(const std::string& text) {
  std::vector<json> records;
  std::istringstream in(text);
  // json::parse throws on malformed text, so a record split over two lines fails the test here.
  for (std::string line; std::getline(in, line);) records.push_back(json::parse(line));
  return records;
}

TEST(TraceTest, IsOffWithoutAnOutputOrAListener) {
  Clock clock;
  Trace trace(clock);
  EXPECT_FALSE(trace.Enabled());
  // Recorded with nothing attached. The stream is attached only afterwards and is still empty at
  // the end, so the record was dropped and not kept for later.
  trace.Record("ignored");

  std::ostringstream out;
  trace.SetOutput(&out);
  EXPECT_TRUE(trace.Enabled());
  trace.SetOutput(nullptr);
  // A listener alone, with the output taken away again, is enough to turn the trace on.
  trace.AddListener([](const json&) {});
  EXPECT_TRUE(trace.Enabled());
  trace.ClearListeners();
  EXPECT_FALSE(trace.Enabled());
  EXPECT_TRUE(out.str().empty());
}

TEST(TraceTest, ARecordCarriesBothClocksTheTypeAndItsFields) {
  Clock clock;
  Trace trace(clock);
  std::ostringstream out;
  trace.SetOutput(&out);

  clock.BeginFrame(0.25f);
  // Set between the two frames, so only the second is frozen: scaled time stays at 0.25 while real
  // time reaches 0.5, and the frame number still goes to 2.
  clock.SetTimeScale(0.0f);
  clock.BeginFrame(0.25f);  // real time moves on, scaled time is frozen
  trace.Record("fade", {{"alpha", 0.5}, {"name", "Fade\nIn"}});
  // Event fields never mask the clock fields or the type.
  trace.Record("tap", {{"frame", 99}, {"type", "other"}, {"accepted", false}});

  const std::string text = out.str();
  auto records = ParseLines(text);
  ASSERT_EQ(records.size(), 2u) << text;  // one line per record, even with a newline in a field
  EXPECT_EQ(records[0]["frame"], 2);
  EXPECT_DOUBLE_EQ(records[0]["time"].get<double>(), 0.25);
  EXPECT_DOUBLE_EQ(records[0]["real"].get<double>(), 0.5);
  EXPECT_EQ(records[0]["type"], "fade");
  EXPECT_EQ(records[0]["alpha"], 0.5);
  EXPECT_EQ(records[0]["name"], "Fade\nIn");
  EXPECT_EQ(records[1]["frame"], 2);
  EXPECT_EQ(records[1]["type"], "tap");
  EXPECT_EQ(records[1]["accepted"], false);
}

TEST(TraceTest, ListenersSeeEveryRecordAsWritten) {
  Clock clock;
  Trace trace(clock);
  std::ostringstream out;
  trace.SetOutput(&out);
  std::vector<json> first, second;
  trace.AddListener([&](const json& record) { first.push_back(record); });
  trace.AddListener([&](const json& record) { second.push_back(record); });

  clock.BeginFrame(0.1f);
  trace.Record("scene", {{"path", "main.json"}});
  trace.Record("stage", {{"index", 1}});
  trace.Record("bad", {{"name", std::string("\xff")}});  // a stray byte must not throw

  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first[1]["type"], "stage");
  EXPECT_EQ(first[1]["index"], 1);
  auto written = ParseLines(out.str());
  // The parser accepts only valid UTF-8, so reading back three records also shows that the stray
  // byte was not written raw.
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], first[0]);
  EXPECT_EQ(written[1], first[1]);
}

TEST(TraceTest, TypedListenersReadTheFieldsAsTheSinkWritesThem) {
  World world;
  SceneObject& bob = world.CreateObject("Bob", &world.CreateObject("Stage"));
  Trace& trace = world.trace();
  std::ostringstream out;
  trace.SetOutput(&out);
  std::vector<json> asJson;
  trace.AddEventListener([&](const TraceEvent& e) {
    asJson.push_back(e.ToJson());
    EXPECT_EQ(e.type, "emoji");
    EXPECT_EQ(e.Text("emoji"), "Sad");
    EXPECT_EQ(e.Text("missing", "none"), "none");
    EXPECT_EQ(e.Int("count"), 3);
    EXPECT_DOUBLE_EQ(e.Real("count"), 3.0) << "numbers read as either kind";
    EXPECT_DOUBLE_EQ(e.Real("scale"), 0.5);
    EXPECT_TRUE(e.Bool("spawned"));
    EXPECT_FALSE(e.Bool("emoji")) << "a field of another kind reads as the fallback";
    // ASSERT returns from the listener only, not from the test; it keeps the next line from using
    // a null pointer.
    ASSERT_NE(e.Find("object"), nullptr);
    EXPECT_EQ(e.Find("object")->object, &bob);
  });
  const int tallies[] = {1, -2};
  // A typed pointer, so the field is an object that happens to be null; it must be written as JSON
  // null, not as an empty path.
  const SceneObject* none = nullptr;
  trace.Record("emoji", {{"emoji", "Sad"}, {"count", 3}, {"scale", 0.5f}, {"spawned", true}, {"object", &bob},
                         {"button", none}, {"position", Vec3{1.0f, 2.5f, -3.0f}}, {"tallies", std::span<const int>(tallies)}});
  const auto written = ParseLines(out.str());
  // One record reached both sides, so the next comparison sets the listener's ToJson against the
  // text of the same event.
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(asJson.size(), 1u);
  EXPECT_EQ(written[0], asJson[0]);
  EXPECT_EQ(written[0]["object"], "Stage/Bob") << "an object stands for its path";
  EXPECT_TRUE(written[0]["button"].is_null());
  EXPECT_EQ(written[0]["position"], json::parse("[1.0, 2.5, -3.0]"));
  EXPECT_EQ(written[0]["tallies"], json::parse("[1, -2]"));
}

}  // namespace
}  // namespace engine
