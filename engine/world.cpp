#include "engine/world.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/log.h"

namespace engine {
namespace {
World* g_current = nullptr;
World* g_newest = nullptr;  // head of the list of live worlds
// Waits compare with a little slack so that N frames of 1/N s complete a 1 s wait in exactly
// N frames despite float rounding of the frame time.
constexpr double kWaitSlack = 1e-6;
constexpr int kMaxPhysicsStepsPerFrame = 20;
}  // namespace

namespace detail {
void BeginWait(WaitState& wait, WaitKind kind, double seconds) {
  const Clock& clock = World::Current().clock();
  if (std::isnan(seconds)) {
    // A NaN wait would never compare as passed and hang its sequence for good.
    Log::Warning("sequence", "a wait of NaN seconds waits until the next frame");
    seconds = 0.0;
  }
  wait.kind = kind;
  wait.seconds = seconds;
  wait.beganFrame = clock.frame();
  wait.beganAt = kind == WaitKind::real ? clock.realTime() : clock.scaledTime();
}
}  // namespace detail

World::World()
    : trace_(clock_),
      prefs_(std::make_unique<MemoryPrefs>()),
      analytics_(std::make_unique<MemoryAnalytics>()),
      older_(g_newest) {
  if (older_) older_->newer_ = this;
  g_newest = this;
  g_current = this;
  WatchServices();
  objects_.reserve(1024);
  for (auto* list : {&firstFramePending_, &fixedSteps_, &frameSteps_, &evaluateSteps_, &lateSteps_}) list->reserve(256);
  sequences_.reserve(256);
  delayed_.reserve(64);
  for (auto* list : {&doomed_, &marked_, &tops_}) list->reserve(64);
  removeStack_.reserve(256);
}

World::~World() {
  World* const outer = g_current;
  g_current = this;
  // Removal steps of everything still alive, then the objects themselves.
  ++removing_;
  for (SceneObject* root : Roots()) RemoveTree(*root);
  --removing_;
  for (auto& entry : sequences_) {
    if (entry.handle) entry.handle.destroy();
  }
  sequences_.clear();
  objects_.clear();
  if (older_) older_->newer_ = newer_;
  if (newer_) newer_->older_ = older_;
  if (g_newest == this) g_newest = older_;
  g_current = outer != this ? outer : g_newest;
}

World& World::Current() { return *g_current; }
World* World::CurrentOrNull() { return g_current; }

void World::SetPrefs(std::unique_ptr<Prefs> prefs) {
  if (prefs) prefs_ = std::move(prefs);
  WatchServices();
}

void World::SetAnalytics(std::unique_ptr<AnalyticsClient> analytics) {
  if (analytics) analytics_ = std::move(analytics);
  WatchServices();
}

void World::WatchServices() {
  clock_.onTimeScaleChanged = [this](float scale) {
    if (trace_.Enabled()) trace_.Record("timescale", {{"value", scale}});
  };
  prefs_->onSet = [this](const std::string& key, std::int32_t value) {
    if (trace_.Enabled()) trace_.Record("prefs", {{"key", key}, {"value", value}});
  };
  analytics_->onSend = [this](const ProgressionEvent& event) {
    if (trace_.Enabled()) trace_.Record("analytics", {{"status", ToString(event.status)}, {"name", event.name}});
  };
}

// --- objects ---

SceneObject& World::CreateObject(std::string name, SceneObject* parent) {
  objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
  SceneObject& object = *objects_.back();
  object.serial_ = nextSerial_++;
  object.shownOrder_ = ++shownCount_;
  if (parent) {
    // What SetParent(parent, false) does for an object that has no parent, children or
    // components yet: it is shown as its parent is, and nothing of it can be running.
    object.parent_ = parent;
    parent->children_.push_back(&object);
    object.shown_ = parent->shown_;
  }
  return object;
}

std::vector<SceneObject*> World::Roots() const {
  std::vector<SceneObject*> roots;
  for (const auto& o : objects_) {
    if (!o->parent_ && o->Alive()) roots.push_back(o.get());
  }
  return roots;
}

SceneObject* World::FindRoot(const std::string& name) const {
  for (const auto& o : objects_) {
    if (!o->parent_ && o->Alive() && !o->pendingDestroy_ && o->name_ == name) return o.get();
  }
  return nullptr;
}

Camera* World::MainCamera() const {
  for (Component* c : cameras_) {
    if (c && !c->removed_ && c->object().ActiveInHierarchy()) return static_cast<Camera*>(c);
  }
  return nullptr;
}

void World::RegisterComponent(Component& component) {
  firstFramePending_.push_back(&component);
  firstFrameScan_ = true;
  if (component.steps_ & Component::kFixedStep) fixedSteps_.push_back(&component);
  if (component.steps_ & Component::kFrame) frameSteps_.push_back(&component);
  if (component.steps_ & Component::kEvaluate) evaluateSteps_.push_back(&component);
  if (component.steps_ & Component::kLateFrame) lateSteps_.push_back(&component);
  if (dynamic_cast<Camera*>(&component)) cameras_.push_back(&component);
  if (!creationBatches_.empty()) {
    creationBatches_.back().push_back(&component);
  } else {
    component.created_ = true;
    component.OnCreate();
  }
}

void World::BeginCreation() {
  // A finished batch's list is kept for the next one: an instantiation mid-level allocates no list.
  if (spareBatches_.empty()) {
    creationBatches_.emplace_back();
  } else {
    creationBatches_.push_back(std::move(spareBatches_.back()));
    spareBatches_.pop_back();
  }
}

void World::EndCreation() {
  if (creationBatches_.empty()) return;
  std::vector<Component*> batch = std::move(creationBatches_.back());
  creationBatches_.pop_back();
  if (!creationBatches_.empty()) {
    auto& outer = creationBatches_.back();
    outer.insert(outer.end(), batch.begin(), batch.end());
  } else {
    firstFrameScan_ = true;
    for (Component* c : batch) {
      if (!c->Alive() || c->created_) continue;
      c->created_ = true;
      const Component* outer = creating_;
      creating_ = c;
      c->OnCreate();
      creating_ = outer;
    }
  }
  batch.clear();
  spareBatches_.push_back(std::move(batch));
}

// --- templates ---

SceneObject* World::Instantiate(const std::string& templatePath, const std::optional<Vec3>& position) {
  if (!templates_) {
    Log::Error("content", "no content loader to instantiate " + templatePath);
    return nullptr;
  }
  return templates_->Instantiate(*this, templatePath, position);
}

bool World::LoadMainScene() {
  SceneObject* root = Instantiate(mainScene_);
  if (trace_.Enabled()) trace_.Record("scene", {{"path", mainScene_}, {"reload", reloadCount_}});
  if (onSceneLoaded) onSceneLoaded(*this);
  return root != nullptr;
}

void World::RequestReload(int sceneIndex) {
  if (sceneIndex != 0) Log::Warning("scene", "only scene index 0 exists; reloading the main scene");
  reloadRequested_ = true;
}

void World::DoReload() {
  reloadRequested_ = false;
  ForEachRoot([this](SceneObject& root) {
    if (!root.kept_) MarkForDestruction(root);
  });
  ProcessDestruction();
  ++reloadCount_;
  LoadMainScene();
}

// --- destruction ---

void World::ScheduleDestroy(SceneObject& object, float delay) {
  if (delay > 0.0f) {
    const double at = clock_.scaledTime() + delay;
    if (delayed_.empty() || at < nextDelayedAt_) nextDelayedAt_ = at;
    delayed_.push_back({&object, object.life(), at});
    return;
  }
  MarkForDestruction(object);
}

void World::MarkForDestruction(SceneObject& object) {
  if (object.pendingDestroy_) return;
  object.pendingDestroy_ = true;
  doomed_.push_back({&object, object.life()});
}

void World::DestroyImmediate(SceneObject* object) {
  if (!object || !object->Alive()) return;
  if (removing_ > 0) {
    // Freeing it now would pull it from under the removal walk that called us.
    MarkForDestruction(*object);
    return;
  }
  ++removing_;
  RemoveTree(*object);
  --removing_;
  const Doomed top[] = {{object, object->life()}};
  EraseObjects(top);
}

void World::RemoveTree(SceneObject& object) {
  // Children first is not promised to anybody; removal steps run depth first in child order.
  // Indexes, not iterators: a removal step may add components or children.
  // The children as they were when it began, kept on one shared stack rather than a copy per
  // object: each call leaves the stack as it found it.
  const std::size_t base = removeStack_.size();
  removeStack_.insert(removeStack_.end(), object.children_.begin(), object.children_.end());
  const std::size_t end = removeStack_.size();
  for (std::size_t i = base; i < end; ++i) RemoveTree(*removeStack_[i]);
  removeStack_.resize(base);
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    Component* c = object.components_[i].get();
    if (c->created_ && !c->removed_) {
      c->removed_ = true;
      c->OnRemove();
    }
  }
}

void World::EraseObjects(std::span<const Doomed> tops) {
  bool any = false;
  for (const Doomed& d : tops) {
    if (!d.life->alive) continue;  // inside a subtree erased before it
    SceneObject* object = d.object;
    if (object->parent_) {
      auto& siblings = object->parent_->children_;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), object), siblings.end());
      object->parent_ = nullptr;
    }
    object->MarkTreeRemoved();
    any = true;
  }
  if (!any) return;
  // Lists are holed now and compacted at the end of the frame: a walk may be under way.
  for (auto* list : {&firstFramePending_, &fixedSteps_, &frameSteps_, &evaluateSteps_, &lateSteps_, &cameras_}) {
    for (Component*& c : *list) {
      if (c && !c->Alive()) c = nullptr;
    }
  }
  listsHaveHoles_ = true;
  // An open creation batch must not keep components that are about to be freed (a failed
  // instantiation removes its partial objects before its batch ends).
  for (auto& batch : creationBatches_) std::erase_if(batch, [](Component* c) { return !c->Alive(); });
  // Their coroutine frames go now, while the owners they may point at still exist.
  for (auto& entry : sequences_) {
    if (!entry.ownerLife->alive) KillEntry(entry);
  }
  std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return !o->Alive(); });
}

void World::CompactLists() {
  if (!listsHaveHoles_) return;
  listsHaveHoles_ = false;
  for (auto* list : {&firstFramePending_, &fixedSteps_, &frameSteps_, &evaluateSteps_, &lateSteps_, &cameras_}) {
    std::erase(*list, nullptr);
  }
}

void World::ProcessDestruction() {
  if (!delayed_.empty() && clock_.scaledTime() + kWaitSlack >= nextDelayedAt_) {
    double next = 0.0;
    bool first = true;
    for (auto it = delayed_.begin(); it != delayed_.end();) {
      if (!it->life->alive) {
        it = delayed_.erase(it);
      } else if (clock_.scaledTime() + kWaitSlack >= it->at) {
        MarkForDestruction(*it->object);
        it = delayed_.erase(it);
      } else {
        if (first || it->at < next) next = it->at;
        first = false;
        ++it;
      }
    }
    nextDelayedAt_ = next;
  }
  // Removal steps may destroy more objects; go round until nothing is pending. Tops go in
  // creation order; an object under another pending one goes with it, or, should a removal step
  // move it out from under it, in a later round.
  // The rounds' lists are members, kept from frame to frame: removing an emoji allocates nothing.
  std::vector<Doomed>& marked = marked_;
  std::vector<Doomed>& tops = tops_;
  for (int round = 0; round < 16 && !doomed_.empty(); ++round) {
    marked.clear();
    marked.swap(doomed_);
    tops.clear();
    for (Doomed& d : marked) {
      if (!d.life->alive) continue;
      bool ancestorPending = false;
      for (SceneObject* p = d.object->parent_; p && !ancestorPending; p = p->parent_) ancestorPending = p->pendingDestroy_;
      (ancestorPending ? doomed_ : tops).push_back(std::move(d));
    }
    if (tops.empty()) break;
    std::sort(tops.begin(), tops.end(), [](const Doomed& a, const Doomed& b) { return a.object->serial_ < b.object->serial_; });
    ++removing_;
    for (const Doomed& d : tops) {
      if (d.life->alive) RemoveTree(*d.object);
    }
    --removing_;
    EraseObjects(tops);
    // Those that went with an ancestor are gone; any left were moved out and go next round.
    std::erase_if(doomed_, [](const Doomed& d) { return !d.life->alive; });
  }
  marked.clear();
  tops.clear();
  CompactLists();
}

// --- frame ---

void World::RunFirstFrames() {
  // Only when something was created or shown since the last scan: components that wait on a
  // hidden object cost nothing while it stays hidden.
  if (!firstFrameScan_) return;
  firstFrameScan_ = false;
  const std::size_t count = firstFramePending_.size();
  bool ran = false;
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = firstFramePending_[i];
    if (!c || !c->created_ || c->firstFrameDone_ || c->removed_) continue;
    if (!c->object_->ActiveInHierarchy()) continue;
    c->firstFrameDone_ = true;
    ran = true;
    c->OnFirstFrame();
  }
  if (ran) std::erase_if(firstFramePending_, [](Component* c) { return c && (c->firstFrameDone_ || c->removed_); });
}

void World::Step(float realFrameTime) {
  World* outer = g_current;
  g_current = this;

  clock_.BeginFrame(realFrameTime);  // 1
  RunFirstFrames();                  // 2

  {  // 3
    const float step = clock_.fixedStep();
    physicsAccumulator_ += clock_.deltaTime();
    int steps = 0;
    while (physicsAccumulator_ + kWaitSlack >= step && steps < kMaxPhysicsStepsPerFrame) {
      physicsAccumulator_ -= step;
      ++steps;
      ForEachStepping(fixedSteps_, [step](Component& c) { c.OnFixedStep(step); });
    }
    if (steps == kMaxPhysicsStepsPerFrame) physicsAccumulator_ = 0.0;
  }

  ForEachStepping(frameSteps_, [](Component& c) { c.OnFrame(); });        // 4
  RunSequences();                                                         // 5
  ForEachStepping(evaluateSteps_, [](Component& c) { c.OnEvaluate(); });  // 6
  ForEachStepping(lateSteps_, [](Component& c) { c.OnLateFrame(); });     // 7

  ProcessDestruction();  // 8
  CompactSequences();
  if (reloadRequested_) DoReload();

  g_current = outer ? outer : this;
}

// --- sequences ---

SequenceHandle World::StartSequence(Component& owner, Sequence sequence) {
  Sequence::Handle h = sequence.Release();
  if (!h) return {};
  if (!owner.Alive() || owner.removed_ || !owner.object().ActiveInHierarchy()) {
    Log::Warning("sequence", "not started on hidden or removed " + owner.object().Path() + " (" +
                                 owner.TypeName() + ")");
    h.destroy();
    return {};
  }
  SequenceEntry entry;
  entry.id = nextSequenceId_++;
  entry.handle = h;
  entry.owner = &owner;
  entry.ownerLife = owner.life();
  sequences_.push_back(std::move(entry));
  const std::size_t index = sequences_.size() - 1;
  const SequenceHandle handle{sequences_[index].id};
  World* outer = g_current;
  g_current = this;
  ResumeEntry(index);
  g_current = outer;
  return IsRunning(handle) ? handle : SequenceHandle{};
}

bool World::ResumeEntry(std::size_t index) {
  Sequence::Handle h = sequences_[index].handle;
  sequences_[index].running = true;
  h.resume();
  // The vector may have grown during the pass; index it again.
  SequenceEntry& entry = sequences_[index];
  entry.running = false;
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& e) {
      Log::Error("sequence", std::string("a sequence failed: ") + e.what());
    } catch (...) {
      Log::Error("sequence", "a sequence failed");
    }
    h.promise().error = nullptr;
    entry.dead = true;
  }
  if (h.done()) entry.dead = true;
  if (entry.dead) KillEntry(entry);
  return !entry.dead;
}

void World::KillEntry(SequenceEntry& entry) {
  entry.dead = true;
  sequencesDead_ = true;
  if (entry.handle && !entry.running) {
    entry.handle.destroy();
    entry.handle = {};
  }
}

std::vector<World::SequenceEntry>::iterator World::FindSequence(std::uint64_t id) {
  auto it = std::lower_bound(sequences_.begin(), sequences_.end(), id,
                             [](const SequenceEntry& e, std::uint64_t key) { return e.id < key; });
  return it != sequences_.end() && it->id == id ? it : sequences_.end();
}

std::vector<World::SequenceEntry>::const_iterator World::FindSequence(std::uint64_t id) const {
  auto it = std::lower_bound(sequences_.begin(), sequences_.end(), id,
                             [](const SequenceEntry& e, std::uint64_t key) { return e.id < key; });
  return it != sequences_.end() && it->id == id ? it : sequences_.end();
}

void World::StopSequence(SequenceHandle handle) {
  if (!handle) return;
  if (auto it = FindSequence(handle.id); it != sequences_.end()) KillEntry(*it);
}

bool World::IsRunning(SequenceHandle handle) const {
  if (!handle) return false;
  const auto it = FindSequence(handle.id);
  return it != sequences_.end() && !it->dead;
}

std::size_t World::LiveSequenceCount() const {
  return static_cast<std::size_t>(
      std::count_if(sequences_.begin(), sequences_.end(), [](const SequenceEntry& e) { return !e.dead; }));
}

void World::OnObjectHidden(SceneObject& object) {
  for (auto& entry : sequences_) {
    if (entry.dead || !entry.ownerLife->alive) continue;
    for (const SceneObject* o = &entry.owner->object(); o; o = o->parent_) {
      if (o == &object) {
        KillEntry(entry);
        break;
      }
    }
  }
}

void World::RunSequences() {
  const std::size_t count = sequences_.size();
  const std::uint64_t frame = clock_.frame();
  for (std::size_t i = 0; i < count; ++i) {
    SequenceEntry& entry = sequences_[i];
    if (entry.dead) continue;
    if (!entry.ownerLife->alive || entry.owner->removed_ || !entry.owner->object().ActiveInHierarchy()) {
      KillEntry(entry);
      continue;
    }
    const WaitState& wait = entry.handle.promise().wait;
    if (frame <= wait.beganFrame) continue;
    bool ready = true;
    if (wait.kind == WaitKind::scaled) {
      ready = clock_.scaledTime() - wait.beganAt + kWaitSlack >= wait.seconds;
    } else if (wait.kind == WaitKind::real) {
      ready = clock_.realTime() - wait.beganAt + kWaitSlack >= wait.seconds;
    }
    if (ready) ResumeEntry(i);
  }
}

void World::CompactSequences() {
  if (!sequencesDead_) return;
  sequencesDead_ = false;
  for (auto& entry : sequences_) {
    if (entry.dead && entry.handle && !entry.running) {
      entry.handle.destroy();
      entry.handle = {};
    }
    if (entry.dead && entry.handle) sequencesDead_ = true;  // still running: next time
  }
  std::erase_if(sequences_, [](const SequenceEntry& e) { return e.dead && !e.handle; });
}

}  // namespace engine
