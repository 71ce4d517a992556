// The content loader: JSON templates (one file each, relative to the content folder) turned
// into live objects. Every component type registers with the Registry (schema.h); the loader
// binds authored fields through the field codecs (content_codecs.h). Bad content is rejected
// with one message naming the file, the object path and the field, e.g.
//   content: levels/level1.json: Level1/Stage0/Bob: `pathWays[1]`: no object at "Paths/Way1"
// and never crashes; a failed instantiation leaves nothing behind. A template's first sound
// instantiation also writes down what it made (a prototype: objects, placements, components,
// the final value of every authored field); every later one replays that, reading no JSON and
// building no message, so a reload costs little more than making the objects.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>  // templates are JSON

#include "engine/schema.h"
#include "engine/world.h"

namespace engine {

class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ContentLoader;

// What the field codecs see while binding: where they are (for messages) and how to resolve
// references. Object paths are relative to the root of the template being instantiated
// ("Stage0/Bob"; "" or "." is the root itself).
class ContentContext {
 public:
  virtual ~ContentContext() = default;
  // Throws ContentError with the file, object path and field in front of `message`.
  [[noreturn]] virtual void Fail(const std::string& message) = 0;
  virtual SceneObject* ResolveObject(std::string_view path) = 0;
  // Checks that a content file exists (templates, controllers); Fail()s otherwise.
  virtual void RequireFile(std::string_view relativePath, std::string_view what) = 0;
  // The same for a sprite, which must also be a PNG image that decodes (sprite_file.h).
  virtual void RequireSprite(std::string_view relativePath) = 0;
  virtual const std::filesystem::path& contentRoot() const = 0;
  // The loader the instantiation reads through (its parsed files, what is derived from them).
  virtual ContentLoader& loader() = 0;
  // Throws ContentError "<file>: <object path>: <message>": a fault inside `file`, a file that
  // the field being bound names (an animation controller), told with the object that uses it.
  [[noreturn]] virtual void FailInFile(const std::string& file, const std::string& message) = 0;

  // Field path for messages: "pathWays", then "[1]".
  void PushField(std::string part) { fieldPath_.push_back(std::move(part)); }
  void PopField() { fieldPath_.pop_back(); }
  std::string FieldPath() const;

 private:
  std::vector<std::string> fieldPath_;
};

struct FieldScope {
  FieldScope(ContentContext& c, std::string part) : context(c) { context.PushField(std::move(part)); }
  ~FieldScope() { context.PopField(); }
  FieldScope(const FieldScope&) = delete;
  FieldScope& operator=(const FieldScope&) = delete;
  ContentContext& context;
};

// Content files are JSON whose values nest at most this deep.
inline constexpr int kMaxContentDepth = 512;
// One instantiation (with its nested instances) makes at most this many objects, so that
// templates which each place the next twice cannot multiply without end.
inline constexpr std::size_t kMaxObjectsPerLoad = 20000;

// Parses the text of content file `file`. Throws ContentError "<file>: bad JSON at line L,
// column C: `key.path`: <reason>" on bad JSON, on a number too big for any type (1e400) and on
// values nested deeper than kMaxContentDepth; the key path names the value being read.
nlohmann::json ParseContentJson(std::string_view text, const std::string& file);

// Why `relativePath` cannot be read as a content file under `root`, or nothing when it can: it
// must exist, be a regular file (a pipe or a device is refused, never waited on) and, through
// any links, stay inside the content folder.
std::optional<std::string> ContentFileProblem(const std::filesystem::path& root, const std::string& relativePath);

// A template as its first sound instantiation made it, replayed by the later ones (content.cpp).
struct Prototype;

class ContentLoader : public TemplateSource {
 public:
  explicit ContentLoader(std::filesystem::path contentRoot);
  ~ContentLoader() override;

  SceneObject* Instantiate(World& world, const std::string& path,
                           const std::optional<Vec3>& position) override;
  // As Instantiate, but throws ContentError instead of logging (for the app's start-up check
  // and the tests of bad content).
  SceneObject* InstantiateOrThrow(World& world, const std::string& path,
                                  const std::optional<Vec3>& position = std::nullopt);
  // Makes `path`'s prototype now if it has none yet, so that its first instantiation in play
  // is as quick as the later ones: nothing stays in `world` and no creation step runs. A
  // content error is not logged here but by the instantiation that meets it; it is returned,
  // for a caller that checks content (empty when none).
  std::string Prepare(World& world, const std::string& path);
  // Parsed JSON of a content file, cached; throws ContentError when unreadable.
  const nlohmann::json& Load(const std::string& path);
  const std::filesystem::path& contentRoot() const { return root_; }
  // The last content error logged by Instantiate (empty when none).
  const std::string& lastError() const { return lastError_; }
  // Something made once from content and shared by every user for the loader's life (an
  // animation controller compiled from its file), under `key`: empty until a user fills it.
  std::shared_ptr<const void>& Derived(const std::string& key) { return derived_[key]; }

 // A referenced file (template, sprite, controller) found sound once stays so for the loader's
  // life, as its parsed JSON does: a reload asks the file system nothing again.
  bool FileChecked(const std::string& path) const { return checkedFiles_.count(path) != 0; }
  void MarkFileChecked(const std::string& path) { checkedFiles_.insert(path); }

 private:
  // The first instantiation of a template reads its JSON, checks everything and names any
  // fault; it also writes down what it did, and every later one replays that.
  const Prototype* FindPrototype(const std::string& path);
  SceneObject* Replay(World& world, const Prototype& prototype, const std::optional<Vec3>& position);
  SceneObject* Compile(World& world, const std::string& path, const std::optional<Vec3>& position);

  std::filesystem::path root_;
  std::map<std::string, nlohmann::json> cache_;
  std::map<std::string, std::unique_ptr<Prototype>, std::less<>> prototypes_;  // by normalised path
  std::map<std::string, const Prototype*, std::less<>> prototypeAliases_;      // by the path as asked
  // Replay's objects and components by creation index, a stack shared by nested replays.
  std::vector<SceneObject*> replayObjects_;
  std::vector<Component*> replayComponents_;
  std::map<std::string, std::shared_ptr<const void>> derived_;
  std::set<std::string, std::less<>> checkedFiles_;  // referenced files found sound
  std::string lastError_;
  // Templates whose instantiation, creation steps included, is under way: a template that
  // creates itself again from a creation step is refused instead of recursing without end.
  std::vector<std::string_view> creating_;
};

}  // namespace engine

#include "engine/content_codecs.h"
