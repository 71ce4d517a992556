// The World: every live scene object, the frame loop, the timed-sequence scheduler, the
// clocks, and the services the game reaches through it (preferences, analytics, trace,
// templates). One World is current at a time (World::Current()); tests make their own.
//
// One frame, World::Step(realFrameTime), runs in this order and nowhere else is it changed:
//   1. clocks advance (real frame time clamped to [0, 1/3 s]; scaled = real x time scale,
//      read once here);
//   2. pending first-frame steps, in creation order, for components whose object is shown;
//   3. physics, in fixed steps of scaled time (OnFixedStep);
//   4. frame steps (OnFrame);
//   5. timed sequences whose wait has passed resume, in the order they were started;
//   6. controllers evaluate pending triggers (OnEvaluate);
//   7. late frame steps (OnLateFrame);
//   8. deferred destruction (removal steps run), then a requested reload of the main scene.
// Each step walks only the components whose type has it (component.h), in creation order.
// Every walk over a list takes the list's length first: what is added during the walk (a new
// component, a new sequence) waits for the next frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/analytics.h"
#include "engine/clock.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/prefs.h"
#include "engine/scene_object.h"
#include "engine/screen.h"
#include "engine/sequence.h"
#include "engine/trace.h"

namespace engine {

class Camera;

// Turns a template file (content) into live objects; implemented by the content loader.
class TemplateSource {
 public:
  virtual ~TemplateSource() = default;
  // Instantiates `path` as a new root: at its stored placement, or at `position` with the
  // identity rotation. Returns nullptr after logging a content error.
  virtual SceneObject* Instantiate(World& world, const std::string& path,
                                   const std::optional<Vec3>& position) = 0;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world whose frame is running (the most recently made one otherwise).
  static World& Current();
  static World* CurrentOrNull();

  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Trace& trace() { return trace_; }
  Prefs& prefs() { return *prefs_; }
  void SetPrefs(std::unique_ptr<Prefs> prefs);
  AnalyticsClient& analytics() { return *analytics_; }
  void SetAnalytics(std::unique_ptr<AnalyticsClient> analytics);
  // The screen its canvases are laid out for (engine/screen.h), told by the frontend before
  // taps and drawing; never told (headless, tests), the canvases keep their reference size.
  const Screen& screen() const { return screen_; }
  void SetScreen(const Screen& screen) { screen_ = screen; }

  // --- objects ---
  SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
  std::vector<SceneObject*> Roots() const;
  // Calls fn(SceneObject&) for every live root, in creation order, without building a list
  // (for walks done every frame).
  template <class Fn>
  void ForEachRoot(Fn&& fn) const;
  // A root object by name, or nullptr.
  SceneObject* FindRoot(const std::string& name) const;
  // The first live Camera component whose object is shown; nullptr when there is none.
  Camera* MainCamera() const;
  std::size_t ObjectCount() const { return objects_.size(); }

  // --- templates and the main scene ---
  void SetTemplateSource(TemplateSource* source) { templates_ = source; }
  TemplateSource* templateSource() const { return templates_; }
  SceneObject* Instantiate(const std::string& templatePath,
                           const std::optional<Vec3>& position = std::nullopt);
  void SetMainScene(std::string templatePath) { mainScene_ = std::move(templatePath); }
  const std::string& mainScene() const { return mainScene_; }
  // Instantiates the main scene now (the first load). Returns false on a content error.
  bool LoadMainScene();
  // Reload of scene index 0 at the end of the current frame.
  void RequestReload(int sceneIndex = 0);
  int reloadCount() const { return reloadCount_; }
  // Called after every load of the main scene (the first one included).
  std::function<void(World&)> onSceneLoaded;

  // Creation steps are deferred while a batch is open: the content loader opens one per
  // instantiation so that every object and component exists, bound, before any OnCreate.
  // Batches nest: an inner batch (a template placed inside another) is created with the
  // outermost one, after the outer instantiation has bound its overrides.
  void BeginCreation();
  void EndCreation();
  // The component whose creation step is running, or nullptr (for messages about what it does).
  const Component* creatingComponent() const { return creating_; }
  // Removes an object at once, without waiting for the end of the frame (a failed
  // instantiation's partial objects). Removal steps run only for created components. Called
  // from a removal step, it joins the removal under way instead (nothing is freed under it).
  void DestroyImmediate(SceneObject* object);

  // --- frame ---
  void Step(float realFrameTime);

  // --- sequences ---
  SequenceHandle StartSequence(Component& owner, Sequence sequence);
  void StopSequence(SequenceHandle handle);
  bool IsRunning(SequenceHandle handle) const;
  std::size_t LiveSequenceCount() const;

 private:
  friend class SceneObject;
  friend class Component;
  struct SequenceEntry {
    std::uint64_t id = 0;
    Sequence::Handle handle;
    Component* owner = nullptr;
    std::shared_ptr<LifeToken> ownerLife;
    bool dead = false;
    bool running = false;
  };
  struct DelayedDestroy {
    SceneObject* object;
    std::shared_ptr<LifeToken> life;
    double at;  // scaled clock
  };
  struct Doomed {
    SceneObject* object;
    std::shared_ptr<LifeToken> life;
  };

  void WatchServices();
  void RegisterComponent(Component& component);
  void OnObjectHidden(SceneObject& object);
  // An object became shown: components waiting for their first frame may now have it.
  void OnObjectShown() { firstFrameScan_ = true; }
  void ScheduleDestroy(SceneObject& object, float delay);
  void MarkForDestruction(SceneObject& object);
  bool ResumeEntry(std::size_t index);
  void KillEntry(SequenceEntry& entry);
  void RunSequences();
  void CompactSequences();
  void ProcessDestruction();
  void RemoveTree(SceneObject& object);
  // Frees removed subtrees (their removal steps have run) in one pass over every list.
  void EraseObjects(std::span<const Doomed> tops);
  void CompactLists();
  void RunFirstFrames();
  void DoReload();
  template <class Fn>
  static void ForEachStepping(const std::vector<Component*>& list, Fn&& fn);
  std::vector<SequenceEntry>::iterator FindSequence(std::uint64_t id);
  std::vector<SequenceEntry>::const_iterator FindSequence(std::uint64_t id) const;

  Clock clock_;
  Screen screen_;
  Trace trace_;
  std::unique_ptr<Prefs> prefs_;
  std::unique_ptr<AnalyticsClient> analytics_;
  TemplateSource* templates_ = nullptr;
  std::string mainScene_;
  std::vector<std::unique_ptr<SceneObject>> objects_;  // creation order
  std::uint64_t nextSerial_ = 1;
  // Components by what a frame does with them, each list in creation order; an entry becomes
  // nullptr when its component is freed and the lists are compacted at the end of the frame.
  std::vector<Component*> firstFramePending_;  // no first-frame step yet
  std::vector<Component*> fixedSteps_, frameSteps_, evaluateSteps_, lateSteps_;
  std::vector<Component*> cameras_;
  bool firstFrameScan_ = false;  // something was created or shown since the last scan
  bool listsHaveHoles_ = false;
  std::vector<std::vector<Component*>> creationBatches_;  // innermost last
  std::vector<std::vector<Component*>> spareBatches_;     // emptied, their capacity kept
  const Component* creating_ = nullptr;
  std::vector<SequenceEntry> sequences_;  // by id, ascending
  bool sequencesDead_ = false;             // some entry awaits compaction
  std::vector<DelayedDestroy> delayed_;
  double nextDelayedAt_ = 0.0;             // the earliest `at` in delayed_
  std::vector<Doomed> doomed_;             // marked for removal at the end of the frame
  std::vector<Doomed> marked_, tops_;      // ProcessDestruction's rounds
  std::vector<SceneObject*> removeStack_;  // RemoveTree's children, shared by its calls
  std::uint64_t nextSequenceId_ = 1;
  std::uint64_t shownCount_ = 0;  // objects created or shown so far (SceneObject::shownOrder)
  bool reloadRequested_ = false;
  int reloadCount_ = 0;
  double physicsAccumulator_ = 0.0;
  int removing_ = 0;  // removal steps running: immediate removal is deferred
  // Live worlds, newest first, so that the newest one left becomes current when the current
  // one goes, whatever the order in which worlds are destroyed.
  World* older_ = nullptr;
  World* newer_ = nullptr;
};

template <class Fn>
void World::ForEachStepping(const std::vector<Component*>& list, Fn&& fn) {
  const std::size_t count = list.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    if (!c || !c->firstFrameDone_ || c->removed_ || !c->object_->ActiveInHierarchy()) continue;
    fn(*c);
  }
}

template <class Fn>
void World::ForEachRoot(Fn&& fn) const {
  const std::size_t count = objects_.size();
  for (std::size_t i = 0; i < count; ++i) {
    SceneObject* o = objects_[i].get();
    if (!o->parent() && o->Alive()) fn(*o);
  }
}

}  // namespace engine
