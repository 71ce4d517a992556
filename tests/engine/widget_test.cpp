/*
 * Checks how interface rectangles are laid out on a canvas, how scaling changes what is drawn, and
 * which button a point or a tap reaches. The fixture builds one canvas with helpers for rectangles
 * and buttons, and no test steps the world: rectangles and hits are worked out from the current
 * state at each call, so a test changes a property and asks again straight away. Positions are in
 * canvas units with y pointing up.
 */
#include "engine/widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/world.h"

namespace engine {
namespace {

// Compares within a thousandth of a unit, as the edges come from float arithmetic. Failures are
// reported at these lines, so looping callers need a SCOPED_TRACE to tell their cases apart.
void ExpectRect(const ScreenRect& r, Vec2 min, Vec2 max) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3f);
  EXPECT_NEAR(r.min.y, min.y, 1e-3f);
  EXPECT_NEAR(r.max.x, max.x, 1e-3f);
  EXPECT_NEAR(r.max.y, max.y, 1e-3f);
}

// A 720 x 1280 canvas at the root of a small interface.
class WidgetTest : public ::testing::Test {
 protected:
  RectTransform& Rect(const std::string& name, SceneObject* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                      Vec2 position, Vec2 size) {
    // A null parent means the canvas object itself, so the rectangle is laid out in the full 720 x
    // 1280.
    RectTransform& r = world.CreateObject(name, parent ? parent : &ui).AddComponent<RectTransform>();
    r.SetAnchors(anchorMin, anchorMax);
    r.pivot = pivot;
    r.anchoredPosition = position;
    r.sizeDelta = size;
    return r;
  }
  // A centred square button whose click hides `clicked`.
  Button& MakeButton(const std::string& name, Vec2 center, float size, SceneObject* parent = nullptr) {
    // With both anchors at the parent's bottom-left corner and the pivot in the middle, the
    // anchored position is simply the centre: {300, 300} with size 200 covers 200 to 400 both
    // ways.
    RectTransform& r = Rect(name, parent, {0, 0}, {0, 0}, {0.5f, 0.5f}, center, {size, size});
    Button& b = r.object().AddComponent<Button>();
    b.onClick.actions.push_back({&clicked, "SceneObject", "SetActive", 0});
    return b;
  }

  // The order of these members matters: each initializer below uses one declared above it.
  World world;
  SceneObject& ui = world.CreateObject("UI");
  Canvas& canvas = ui.AddComponent<Canvas>();
  SceneObject& clicked = world.CreateObject("Clicked");
};

TEST_F(WidgetTest, RectFromAnchorsPivotPositionAndSize) {
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, position, size;
    Vec2 min, max;
  };
  // The size is added to the span between the anchors, and the position moves the pivot from its
  // matching point in that span. In "horizontal band" the width is 720 - 100 = 620 about x = 360,
  // giving 50 to 670; the height is 80 about y = 640 + 100, giving 700 to 780.
  const Case cases[] = {
      {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 100}, {310, 590}, {410, 690}},
      {"full stretch", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {0, 0}, {720, 1280}},
      {"stretch with margins", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -40}, {10, 20}, {710, 1260}},
      {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20}, {110, 70}},
      {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {610, 1220}, {710, 1270}},
      {"top-left pivot at centre", {.5f, .5f}, {.5f, .5f}, {0, 1}, {0, 0}, {100, 100}, {360, 540}, {460, 640}},
      {"horizontal band", {0, .5f}, {1, .5f}, {.5f, .5f}, {0, 100}, {-100, 80}, {50, 700}, {670, 780}},
      {"band, pivot off centre", {0, 0}, {1, 0}, {0, 0}, {30, 0}, {-60, 200}, {30, 0}, {690, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRect(Rect(c.name, nullptr, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size).Rect(), c.min, c.max);
  }
}

TEST_F(WidgetTest, NestedRectsLayOutInTheirParent) {
  RectTransform& panel = Rect("Panel", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 200});
  ExpectRect(Rect("Fill", &panel.object(), {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}).Rect(), {100, 100}, {300, 300});
  // Anchored to the panel's top-right corner with its own pivot at bottom-left, so it lies wholly
  // outside the panel; a parent does not clip its children.
  ExpectRect(Rect("Corner", &panel.object(), {1, 1}, {1, 1}, {0, 0}, {0, 0}, {10, 10}).Rect(), {300, 300}, {310, 310});
  // An object without a rectangle passes its parent's through.
  SceneObject& group = world.CreateObject("Group", &panel.object());
  ExpectRect(Rect("Half", &group, {0, 0}, {.5f, 1}, {0, 0}, {0, 0}, {0, 0}).Rect(), {100, 100}, {200, 300});

  canvas.referenceResolution = {1000, 2000};
  ExpectRect(Rect("Wide", nullptr, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}).Rect(), {0, 0}, {1000, 2000});
}

TEST_F(WidgetTest, ScaledRectAppliesEachScaleAboutItsPivot) {
  // The panel covers 260 to 460 by 540 to 740, so the dot on its top-right corner starts at {460,
  // 740}.
  RectTransform& panel = Rect("Panel", nullptr, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {200, 200});
  RectTransform& dot = Rect("Dot", &panel.object(), {1, 1}, {1, 1}, {0, 0}, {0, 0}, {20, 20});
  ExpectRect(dot.ScaledRect(), {460, 740}, {480, 760});
  panel.object().SetLocalScale({0.5f, 0.5f, 1});
  ExpectRect(panel.ScaledRect(), {310, 590}, {410, 690});
  // Halved about its centre {360, 640}, the panel has its corner at {410, 690}. The dot moves
  // there with it and shrinks from 20 to 10.
  ExpectRect(dot.ScaledRect(), {410, 690}, {420, 700});
  dot.object().SetLocalScale({2, 2, 1});
  // Its own scale of 2 cancels the panel's half, so it is 20 wide again, grown from its
  // bottom-left pivot, which stays put.
  ExpectRect(dot.ScaledRect(), {410, 690}, {430, 710});
  ExpectRect(dot.Rect(), {460, 740}, {480, 760});  // layout ignores scale
  ui.SetLocalScale({3, 3, 3});  // the canvas itself is the unit space
  ExpectRect(dot.ScaledRect(), {410, 690}, {430, 710});
}

TEST_F(WidgetTest, HitTestPicksTheTopmostShownInteractableButton) {
  Button& under = MakeButton("Under", {300, 300}, 200);
  Button& over = MakeButton("Over", {350, 350}, 200);
  // Stretched over the whole canvas and later than both buttons, yet it has no button itself, so
  // it must not block those beneath it.
  SceneObject& panel = Rect("Panel", nullptr, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}).object();
  Button& nested = MakeButton("Nested", {420, 420}, 40, &panel);

  EXPECT_EQ(canvas.HitTest({240, 240}), &under);
  EXPECT_EQ(canvas.HitTest({360, 360}), &over);  // later in child order draws on top
  EXPECT_EQ(canvas.HitTest({420, 420}), &nested);
  EXPECT_EQ(canvas.HitTest({200, 200}), &under);  // edges count
  EXPECT_EQ(canvas.HitTest({700, 700}), nullptr);

  over.object().SetLocalScale({0, 0, 0});
  EXPECT_EQ(canvas.HitTest({360, 360}), &under);
  EXPECT_EQ(canvas.HitTest({350, 350}), &under);  // not even its collapsed centre
  over.object().SetLocalScale({1, 1, 1});
  over.object().SetActive(false);
  EXPECT_EQ(canvas.HitTest({360, 360}), &under);
  under.interactable = false;
  EXPECT_EQ(canvas.HitTest({360, 360}), nullptr);
  // Nested is active itself but hidden by its parent. The point lies outside Under, which ends at
  // 400, and Over is still hidden, so nothing is left to hit.
  panel.SetActive(false);
  EXPECT_EQ(canvas.HitTest({420, 420}), nullptr);
  // Made interactable again so that the hidden canvas is the only reason for the miss below.
  under.interactable = true;
  ui.SetActive(false);
  EXPECT_EQ(canvas.HitTest({240, 240}), nullptr);
}

TEST_F(WidgetTest, TapGoesToTheTopCanvasTracesAndClicks) {
  Button& low = MakeButton("Low", {100, 100}, 100);
  SceneObject& overlay = world.CreateObject("Overlay");
  overlay.AddComponent<Canvas>();
  RectTransform& r = world.CreateObject("High", &overlay).AddComponent<RectTransform>();
  r.SetAnchors({0, 0}, {0, 0});
  r.anchoredPosition = {120, 120};
  Button& high = r.object().AddComponent<Button>();

  // Low covers 50 to 150, so both buttons contain this point; the canvas made later wins. At {60,
  // 60} only Low is hit.
  EXPECT_EQ(HitTestAll(world, {120, 120}), &high);
  EXPECT_EQ(HitTestAll(world, {60, 60}), &low);

  std::vector<nlohmann::json> taps;
  world.trace().AddListener([&](const nlohmann::json& rec) {
    if (rec["type"] == "tap") taps.push_back(rec);
  });
  // A tap that hits nothing clicks nothing but is still traced, with a null button, which makes it
  // the first of the two records.
  EXPECT_EQ(Tap(world, {500, 500}), nullptr);
  EXPECT_TRUE(clicked.activeSelf());
  EXPECT_EQ(Tap(world, {60, 60}), &low);
  EXPECT_FALSE(clicked.activeSelf());
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_TRUE(taps[0]["button"].is_null());
  EXPECT_EQ(taps[1]["x"], 60.0);
  EXPECT_EQ(taps[1]["button"], "UI/Low");

  EXPECT_EQ(CenterOf(low.object()), (Vec2{100, 100}));
  low.object().SetLocalScale({0.5f, 2, 1});
  EXPECT_EQ(CenterOf(low.object()), (Vec2{100, 100}));  // scaled about its centre pivot
}

}  // namespace
}  // namespace engine
