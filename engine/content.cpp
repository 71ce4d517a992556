// The content loader: templates parsed once and cached, then instantiated in two passes inside
// one creation batch of the World: first every object and component (so references may point
// forward), then every authored field. Only when both passes succeed does the batch end and
// the creation steps run; on any error the partial tree is removed before that.
#include "engine/content.h"

#include <algorithm>
#include <fstream>   // reading template files
#include <set>
#include <span>
#include <sstream>
#include <unordered_map>

#include "engine/component.h"
#include "engine/log.h"
#include "engine/sprite_file.h"

namespace engine {

namespace fs = std::filesystem;

// --- codecs' out-of-line parts ---

namespace detail {

namespace {
// Writes `value`'s JSON text into `out` until it holds more than `budget` characters; every
// level of nesting writes a character, so the recursion ends within the budget too.
void Render(const nlohmann::json& value, std::string& out, std::size_t budget) {
  // Clipping to the budget first keeps one huge string from being escaped in full. The cut may
  // split a UTF-8 character, so the dump replaces bad bytes instead of throwing.
  auto text = [&](const std::string& s) {
    out += nlohmann::json(s.substr(0, budget)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  if (value.is_object()) {
    out += '{';
    // The size is tested before each member, so output can run somewhat past the budget. Describe
    // relies on that excess to know that text was left out.
    for (auto it = value.begin(); it != value.end() && out.size() <= budget; ++it) {
      if (it != value.begin()) out += ',';
      text(it.key());
      out += ':';
      Render(it.value(), out, budget);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (auto it = value.begin(); it != value.end() && out.size() <= budget; ++it) {
      if (it != value.begin()) out += ',';
      Render(*it, out, budget);
    }
    out += ']';
  } else if (value.is_string()) {
    text(value.get_ref<const std::string&>());
  } else {
    out += value.dump();
  }
}
}  // namespace

// Gives at most 48 bytes for a message. Longer text keeps up to 45 bytes and gains three dots,
// with the cut moved back when it would fall inside a character.
std::string Describe(const nlohmann::json& value) {
  constexpr std::size_t kMax = 48;
  std::string text;
  Render(value, text, kMax);
  if (text.size() <= kMax) return text;
  std::size_t cut = kMax - 3;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
  return text.substr(0, cut) + "...";
}

float ReadFloat(const nlohmann::json& value, ContentContext& context) {
  const double d = value.get<double>();
  // Compares as double before narrowing, since converting an out-of-range value to float is
  // undefined. The negated form also refuses NaN.
  if (!(d >= -static_cast<double>(std::numeric_limits<float>::max()) &&
        d <= static_cast<double>(std::numeric_limits<float>::max())))
    context.Fail("number out of the float range: " + Describe(value));
  return static_cast<float>(d);
}

namespace {
// Returns -1 for anything but a hex digit, so ParseColour can test both digits of a pair at once.
int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}
}  // namespace

// Accepts both notations and yields channels from 0 to 1. Alpha starts at 1 and keeps that value
// when the content gives three channels.
Vec4 ParseColour(const nlohmann::json& value, ContentContext& context) {
  const std::string expected = "expected a colour ([r, g, b], [r, g, b, a] or \"#rrggbb\"), got ";
  Vec4 colour{0.0f, 0.0f, 0.0f, 1.0f};
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // Seven characters are a hash and three pairs; nine add a pair for alpha. The length must be
    // settled first because the loop reads two characters at a time.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') context.Fail(expected + Describe(value));
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
      const int hi = HexDigit(text[1 + i * 2]);
      const int lo = HexDigit(text[2 + i * 2]);
      if (hi < 0 || lo < 0) context.Fail(expected + Describe(value));
      // For "#ff8000" the pairs are 255, 128 and 0, which give 1, about 0.502 and 0.
      colour[static_cast<int>(i)] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return colour;
  }
  if (!value.is_array() || (value.size() != 3 && value.size() != 4)) context.Fail(expected + Describe(value));
  for (std::size_t i = 0; i < value.size(); ++i) {
    const nlohmann::json& channel = value[i];
    if (!channel.is_number()) context.Fail(expected + Describe(value));
    const double d = channel.get<double>();
    if (!(d >= 0.0 && d <= 1.0)) context.Fail("colour channels go from 0 to 1, got " + Describe(value));
    colour[static_cast<int>(i)] = static_cast<float>(d);
  }
  return colour;
}

}  // namespace detail

// Joins the parts without a separator, so each nested scope brings its own dot or brackets, as in
// ".target" or "[0]".
std::string ContentContext::FieldPath() const {
  std::string path;
  for (const auto& part : fieldPath_) path += part;
  return path;
}

// Checks each action against the registered types and the target object while content is bound, so
// a wrong name is reported with its key path and not when the action is fired. It needs the
// target's components to exist already, which the two-pass build provides.
void FieldCodec<ActionList>::Bind(ActionList& field, const nlohmann::json& v, ContentContext& c) {
  if (!v.is_array()) c.Fail("expected a list of actions, got " + detail::Describe(v));
  // Binding replaces the list: an override's actions stand instead of the template's, not after
  // them.
  field.actions.clear();
  for (std::size_t i = 0; i < v.size(); ++i) {
    FieldScope element(c, "[" + std::to_string(i) + "]");
    const nlohmann::json& a = v[i];
    if (!a.is_object())
      c.Fail("expected an action {\"target\", \"component\", \"op\", \"arg\"}, got " + detail::Describe(a));
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (it.key() != "target" && it.key() != "component" && it.key() != "op" && it.key() != "arg") {
        FieldScope key(c, "." + it.key());
        c.Fail("unknown key of an action");
      }
    }
    // All three texts are checked before any is read, so the conversions below cannot meet a
    // missing key or another type.
    for (const char* key : {"target", "component", "op"}) {
      if (!a.contains(key)) c.Fail(std::string("an action needs a \"") + key + "\"");
      if (!a[key].is_string()) {
        FieldScope scope(c, std::string(".") + key);
        c.Fail("expected a text, got " + detail::Describe(a[key]));
      }
    }
    Action action;
    action.component = a["component"].get<std::string>();
    action.op = a["op"].get<std::string>();
    SceneObject* target = nullptr;
    {
      // The scope ends with this block so that later messages about the component or the op do not
      // carry ".target" as well.
      FieldScope scope(c, ".target");
      target = c.ResolveObject(a["target"].get<std::string>());
      if (!target) c.Fail("no object at " + detail::Describe(a["target"]));
      action.target = target;
    }
    // The object itself is not a registered component type, so its two ops are listed here by
    // hand. An op added for objects has to be added to both the test and the message.
    if (action.component == "SceneObject") {
      if (action.op != "SetActive" && action.op != "Destroy") {
        FieldScope scope(c, ".op");
        c.Fail("SceneObject has no op " + detail::Describe(a["op"]) + " (ops: SetActive, Destroy)");
      }
    } else {
      // The op is checked on the type first and the component on the object second, so a misspelt
      // op is reported even when the object lacks the component.
      const TypeInfo* info = Registry::Instance().Find(action.component);
      if (!info) {
        FieldScope scope(c, ".component");
        c.Fail("unknown component type " + detail::Describe(a["component"]));
      }
      if (!info->FindOp(action.op)) {
        FieldScope scope(c, ".op");
        std::string ops;
        for (const auto& op : info->ops) ops += (ops.empty() ? "" : ", ") + op.name;
        c.Fail(info->name + " has no op " + detail::Describe(a["op"]) + " (ops: " + (ops.empty() ? "none" : ops) + ")");
      }
      const auto& components = target->components();
      // A component already removed but still in the list does not count as present.
      const bool present = std::any_of(components.begin(), components.end(),
                                       [&](const auto& comp) { return comp->Alive() && info->matches(*comp); });
      if (!present) {
        FieldScope scope(c, ".target");
        c.Fail("the object at " + detail::Describe(a["target"]) + " has no " + info->name + " component");
      }
    }
    // Without this key the action keeps the default that Action gives its argument.
    if (a.contains("arg")) {
      FieldScope scope(c, ".arg");
      std::int32_t arg = 0;
      FieldCodec<std::int32_t>::Bind(arg, a["arg"], c);
      action.arg = arg;
    }
    field.actions.push_back(std::move(action));
  }
}

// --- reading content files ---

namespace {

// Cuts a piece of a message (a name, a key path, a parser's complaint) to a readable length.
std::string Clip(std::string text) {
  constexpr std::size_t kMax = 160;
  if (text.size() <= kMax) return text;
  // Same cut as in Describe, with room for 160 bytes: bytes of the form 10xxxxxx continue a
  // character, so the cut steps back to where that character begins.
  std::size_t cut = kMax - 3;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

// Builds the parsed value as nlohmann's own parser would, and on the way keeps the key path of
// the value being read and the nesting depth, so that a fault can be named and deep nesting
// refused before it is built.
class ContentSax {
 public:
  using json = nlohmann::json;

  bool null() { return Add(nullptr); }
  bool boolean(bool v) { return Add(v); }
  bool number_integer(json::number_integer_t v) { return Add(v); }
  bool number_unsigned(json::number_unsigned_t v) { return Add(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return Add(v); }
  bool string(json::string_t& v) { return Add(std::move(v)); }
  bool binary(json::binary_t& v) { return Add(json::binary(std::move(v))); }
  bool start_object(std::size_t) { return Open(json::object()); }
  bool start_array(std::size_t) { return Open(json::array()); }
  // The key arrives before its value and waits in the open object's level until Place uses it.
  // Path reads it too, so a fault in the value can be named.
  bool key(json::string_t& k) {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  // Called by the parser on a syntax error or a number it cannot hold; returning false ends the
  // parse. Position and reason are kept for ParseContentJson, which builds the message.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    position_ = position;
    reason_ = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." and
    // "[json.exception.out_of_range.406] number overflow parsing '1e400'": the complaint only.
    if (const auto close = reason_.find("] "); close != std::string::npos) reason_.erase(0, close + 2);
    if (reason_.starts_with("parse error")) {
      if (const auto at = reason_.find(": "); at != std::string::npos) reason_.erase(0, at + 2);
    }
    return false;
  }

  json& result() { return root_; }
  std::size_t position() const { return position_; }
  const std::string& reason() const { return reason_; }
  // The fault is nesting too deep, met before the parser's own position was known.
  bool tooDeep() const { return tooDeep_; }
  // The key path of the value being read when the fault was met: "states[0].length".
  std::string Path() const {
    std::string path;
    for (const Level& level : open_) {
      if (level.value->is_array()) {
        // An array's element is placed once it is opened, a scalar only once it is read.
        const bool placed = &level != &open_.back();
        // In states[0].length the inner object is already an element, so an array of size 1 gives
        // index 0. When the innermost open level is an array holding two values, the faulty third
        // is not placed yet and the size, 2, is its index.
        path += "[" + std::to_string(level.value->size() - (placed ? 1 : 0)) + "]";
      } else if (!level.key.empty()) {
        path += (path.empty() ? "" : ".") + level.key;
      }
    }
    return path;
  }

 private:
  // One container still being filled. The pointer leads into the tree under root_ and stays valid
  // because a parent gains no further element until its open child is closed.
  struct Level {
    json* value;
    std::string key;
  };

  // Places a value where the parser is: the root, the next element, or the current key's member.
  json* Place(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Level& top = open_.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(value));
      return &top.value->back();
    }
    // A repeated key finds the member made before, and the assignment replaces it, so the last
    // value written in the file wins.
    json& member = (*top.value)[top.key];
    member = std::move(value);
    return &member;
  }
  bool Add(json&& value) {
    Place(std::move(value));
    return true;
  }
  bool Open(json&& container) {
    // Tested before the container is placed: with kMaxContentDepth containers already open, one
    // more is refused. The root container counts as the first level.
    if (open_.size() >= static_cast<std::size_t>(kMaxContentDepth)) {
      reason_ = "values nest deeper than " + std::to_string(kMaxContentDepth) + " levels";
      tooDeep_ = true;
      return false;
    }
    // The container is stored empty and filled in place afterwards, so the pointer returned by
    // Place has to be the stored one, not the argument.
    json* placed = Place(std::move(container));
    open_.push_back({placed, {}});
    return true;
  }
  bool Close() {
    // The parser has already matched the brackets, so the innermost level is the one that ends.
    open_.pop_back();
    return true;
  }

  json root_;
  std::vector<Level> open_;
  std::size_t position_ = 0;
  std::string reason_;
  bool tooDeep_ = false;
};

// Compares whole path steps, not characters: /data/content2 does not lie inside /data/content
// although the text begins the same. Both paths should be canonical, since links and ".." are not
// resolved here.
bool IsInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

// Returns the parsed tree, or throws a ContentError naming the file, the line and column when
// known, the key path and the reason. The key path is left out when the fault lies at the root.
nlohmann::json ParseContentJson(std::string_view text, const std::string& file) {
  ContentSax sax;
  if (nlohmann::json::sax_parse(text, &sax)) return std::move(sax.result());
  // Line and column of the last byte read (both count from 1); a depth fault has no parser
  // position, so it is named by its key path alone.
  std::string where;
  if (!sax.tooDeep()) {
    std::size_t line = 1, column = 1;
    // The position counts the faulty byte as well, so the walk covers the bytes before it:
    // position 5 on the first line gives column 5. Columns count bytes, not characters, and the
    // minimum keeps the walk within the text.
    const std::size_t end = std::min<std::size_t>(sax.position() > 0 ? sax.position() - 1 : 0, text.size());
    for (std::size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    where = " at line " + std::to_string(line) + ", column " + std::to_string(column);
  }
  const std::string path = sax.Path();
  throw ContentError(file + ": bad JSON" + where + ": " + (path.empty() ? "" : "`" + Clip(path) + "`: ") +
                     Clip(sax.reason()));
}

// Returns nothing when the file is usable, else the reason. Callers compare the text "no such
// file" word for word to phrase their own message, so changing it here means changing them too.
std::optional<std::string> ContentFileProblem(const fs::path& root, const std::string& relativePath) {
  std::error_code ec;
  // Resolves links and requires the file to exist. The root is resolved the same way below, so
  // that a content folder reached through a link still compares equal.
  const fs::path real = fs::canonical(root / relativePath, ec);
  if (ec) return std::string("no such file");
  const fs::path realRoot = fs::canonical(root, ec);
  // Links may lead anywhere inside the content folder, never out of it.
  if (ec || !IsInside(real, realRoot)) return std::string("a link that leads outside the content folder");
  if (!fs::is_regular_file(real, ec)) return std::string("not a regular file");
  return std::nullopt;
}

// --- the loader ---

namespace {

// Content paths stay inside the content folder: relative, with no ".." step.
bool IsSafeContentPath(const std::string& path) {
  // Expects a path from NormalPath: a/../b has become b by then and is accepted, while a ".." that
  // survives would climb out of the folder.
  if (path.empty()) return false;
  const fs::path p(path);
  if (p.is_absolute() || p.has_root_name()) return false;
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

// Gives different spellings of one path a single form, so that a//./b.json and a/b.json share a
// cache entry and are seen as the same file by the cycle checks. It works on the text alone and
// does not touch the disk.
std::string NormalPath(const std::string& path) { return fs::path(path).lexically_normal().generic_string(); }

// A name is a path step: non-empty, no "/".
bool IsGoodName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

// Node refuses any key outside this list, so a new node key has to be added here as well as
// handled there.
constexpr const char* kNodeKeys[] = {"name",     "position", "rotation", "scale",    "active",
                                     "shape",    "components", "children", "instance", "set", "attach"};

}  // namespace

// The recorded result of building a template once, replayed for later instantiations without
// reading the JSON. Objects and components are numbered separately from 0 in creation order; a
// replay follows the same order, so these numbers stand for the same parts in every copy. Steps
// run first and fields are applied after them.
struct Prototype {
  // One change to the world, as the first instantiation made it.
  struct Step {
    enum Kind : std::uint8_t { object, position, rotation, scale, active, component };
    Kind kind = object;
    bool flag = false;  // active
    int index = 0;      // the object made or changed, by creation index
    int parent = -1;    // object: the parent's creation index
    Vec3 vec{0.0f};     // position, scale
    Quat quat{1.0f, 0.0f, 0.0f, 0.0f};
    const TypeInfo* type = nullptr;  // component
    std::string name;                // object
  };
  struct Field {
    int component;  // by creation index
    std::unique_ptr<FieldValue> value;
  };

  std::string file;  // normalised
  std::vector<Step> steps;
  std::vector<Field> fields;
  // What the captured references point at in the first instantiation, by address, sorted:
  // keys only, never dereferenced.
  std::vector<std::pair<const void*, int>> objectKeys, componentKeys;
  std::size_t objectCount = 0, componentCount = 0;
};

namespace {

// The objects and components of a replay standing in for those of the first instantiation.
class PrototypeRelinker final : public Relinker {
 public:
  PrototypeRelinker(const Prototype& prototype, std::span<SceneObject* const> objects,
                    std::span<Component* const> components)
      : prototype_(prototype), objects_(objects), components_(components) {}

  // A reference to something outside the template has no key here and becomes null in the copy.
  SceneObject* Object(const SceneObject* from) const override {
    const int index = Find(prototype_.objectKeys, from);
    return index < 0 ? nullptr : objects_[static_cast<std::size_t>(index)];
  }
  Component* ComponentOf(const Component* from) const override {
    const int index = Find(prototype_.componentKeys, from);
    return index < 0 ? nullptr : components_[static_cast<std::size_t>(index)];
  }

 private:
  // Binary search by address; Capture sorts the keys once the whole tree is built.
  static int Find(const std::vector<std::pair<const void*, int>>& keys, const void* key) {
    const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                     [](const std::pair<const void*, int>& k, const void* v) { return k.first < v; });
    return it != keys.end() && it->first == key ? it->second : -1;
  }

  const Prototype& prototype_;
  std::span<SceneObject* const> objects_;
  std::span<Component* const> components_;
};

// One instantiation: the objects it made so far, the fields waiting for the second pass, and
// the message context.
class Instantiation final : public ContentContext {
 public:
  // Writes what it does into `prototype`, for the instantiations after it.
  Instantiation(ContentLoader& loader, World& world, Prototype& prototype)
      : loader_(loader), world_(world), proto_(prototype) {}

  // Null until the first object is made. Compile uses it to remove a partial tree after a failure.
  SceneObject* root() const { return root_; }

  // Builds a message from the general to the particular: file, object path, field in backquotes,
  // then the reason. Before the object exists, the place where it would go stands in for its path.
  [[noreturn]] void Fail(const std::string& message) override {
    std::string text = file_;
    const std::string where = object_ ? object_->Path() : where_;
    if (!where.empty()) text += ": " + Clip(where);
    const std::string field = FieldPath();
    if (!field.empty()) text += ": `" + Clip(field) + "`";
    throw ContentError(text + ": " + message);
  }

  // Paths start at the root of the file that wrote them, so a template's references work wherever
  // it is placed. base_ is set during the second pass only; before that nothing resolves.
  SceneObject* ResolveObject(std::string_view path) override { return base_ ? base_->Find(path) : nullptr; }

  void RequireFile(std::string_view relativePath, std::string_view what) override {
    Require(relativePath, what, false);
  }

  void RequireSprite(std::string_view relativePath) override { Require(relativePath, "sprite", true); }

  const fs::path& contentRoot() const override { return loader_.contentRoot(); }
  ContentLoader& loader() override { return loader_; }

  [[noreturn]] void FailInFile(const std::string& file, const std::string& message) override {
    const std::string where = object_ ? object_->Path() : where_;
    throw ContentError(file + (where.empty() ? "" : ": " + Clip(where)) + ": " + message);
  }

  // A file found sound is asked about once per loader; a sprite's decoding is its own entry.
  void Require(std::string_view relativePath, std::string_view what, bool sprite) {
    // Normalised before the check and before the key is made, so one file has one entry however it
    // is spelt.
    const std::string path = NormalPath(std::string(relativePath));
    if (!IsSafeContentPath(path))
      Fail(std::string(what) + " paths are relative to the content folder and stay inside it: " +
           detail::Describe(path));
    // Separate keys keep a plain existence check from vouching for a sprite that has not been
    // decoded.
    const std::string key = sprite ? "sprite:" + path : path;
    if (loader_.FileChecked(key)) return;
    auto problem = ContentFileProblem(contentRoot(), path);
    if (problem && *problem == "no such file") Fail("no " + std::string(what) + " file " + detail::Describe(path));
    if (!problem && sprite) problem = SpriteFileProblem(contentRoot() / path);
    if (problem) Fail(std::string(what) + " file " + detail::Describe(path) + ": " + *problem);
    // Reached only when no problem was found. A bad file is therefore examined again and reported
    // for every field that names it.
    loader_.MarkFileChecked(key);
  }

  // Runs the whole build in its required order: the tree first, then the fields, then the capture
  // of their final values. An exception may leave a partial tree, which the caller removes.
  void Build(const std::string& path, const std::optional<Vec3>& position) {
    const std::string file = NormalPath(path);
    // The pending fields and set blocks keep pointers into this document until BindAll has run, so
    // cached documents must stay where they are during a build.
    const nlohmann::json& node = loader_.Load(file);
    stack_.push_back(file);
    SceneObject* root = Node(node, file, nullptr, nullptr, "", std::nullopt, fs::path(file).stem().string());
    stack_.pop_back();
    // Deliberately applied without recording a step: the prototype keeps the authored root
    // placement, and each replay puts its own position on top.
    if (position) {
      root->SetLocalPosition(*position);
      root->SetLocalRotation(Identity());
    }
    BindAll();
    Capture();
  }

 private:
  // Fields of one component waiting for the second pass.
  struct PendingFields {
    Component* component;
    const TypeInfo* type;
    const nlohmann::json* fields;
    std::string file;
    SceneObject* object;
    SceneObject* base;
    std::string prefix;  // "shape" for the shorthand
  };
  // A `set` block waiting for the second pass.
  struct PendingSet {
    const nlohmann::json* set;
    std::string file;
    SceneObject* holder;  // the instance root
    SceneObject* base;    // root of the file that wrote the block
  };

  // --- what the prototype records: every change to the world, in order ---

  SceneObject& MakeObject(std::string name, SceneObject* parent) {
    // The name is still needed after this call, so it is moved into the step only afterwards.
    SceneObject& object = world_.CreateObject(name, parent);
    const int index = static_cast<int>(made_.size());
    Prototype::Step step;
    step.kind = Prototype::Step::object;
    step.index = index;
    // A parent is made before its children, so its index is already known; -1 marks the root.
    step.parent = parent ? objectIndex_.at(parent) : -1;
    step.name = std::move(name);
    proto_.steps.push_back(std::move(step));
    objectIndex_.emplace(&object, index);
    made_.push_back(&object);
    return object;
  }

  // Which of the values count depends on the kind; the others stay at neutral defaults and a
  // replay does not read them.
  void Record(Prototype::Step::Kind kind, SceneObject& object, const Vec3& vec, const Quat& quat = Identity(),
              bool flag = false) {
    Prototype::Step step;
    step.kind = kind;
    step.index = objectIndex_.at(&object);
    step.vec = vec;
    step.quat = quat;
    step.flag = flag;
    proto_.steps.push_back(std::move(step));
  }

  Component& AddComponent(const TypeInfo& type, SceneObject& object) {
    Component& component = type.add(object);
    Prototype::Step step;
    // The step's index is that of the owning object. The component's own number is implied by the
    // order of the component steps.
    step.kind = Prototype::Step::component;
    step.index = objectIndex_.at(&object);
    step.type = &type;
    proto_.steps.push_back(std::move(step));
    componentIndex_.emplace(&component, static_cast<int>(madeComponents_.size()));
    madeComponents_.push_back(&component);
    return component;
  }

  // Takes every bound field's final value (overrides included), once per field, in the order
  // the fields were first bound; the references they hold are keyed by what they point at here.
  void Capture() {
    // A field set by the template and then by an override appears twice in bound_ but is captured
    // once, and the value read from the component is the overriding one.
    std::set<std::pair<int, const FieldInfo*>> seen;
    for (const auto& [component, field] : bound_) {
      if (!seen.insert({component, field}).second) continue;
      proto_.fields.push_back({component, field->capture(madeComponents_[static_cast<std::size_t>(component)])});
    }
    // Every object and component gets a key, whether or not a captured reference points at it.
    for (std::size_t i = 0; i < made_.size(); ++i) proto_.objectKeys.emplace_back(made_[i], static_cast<int>(i));
    for (std::size_t i = 0; i < madeComponents_.size(); ++i)
      proto_.componentKeys.emplace_back(madeComponents_[i], static_cast<int>(i));
    std::sort(proto_.objectKeys.begin(), proto_.objectKeys.end());
    std::sort(proto_.componentKeys.begin(), proto_.componentKeys.end());
    proto_.objectCount = made_.size();
    proto_.componentCount = madeComponents_.size();
  }

  // Sets who the next message is about. Nested calls to Node change this, so code that goes on
  // after one calls it again.
  void At(const std::string& file, SceneObject* object, std::string where = {}) {
    file_ = file;
    object_ = object;
    where_ = std::move(where);
  }

  // Builds one node (and its subtree) under `parent`. `fileRoot` is the root of the file the
  // node belongs to (nullptr when this node is that root); `name` replaces the node's own name.
  SceneObject* Node(const nlohmann::json& node, const std::string& file, SceneObject* parent, SceneObject* fileRoot,
                    const std::string& where, const std::optional<std::string>& name,
                    const std::string& fallbackName) {
    At(file, nullptr, where);
    if (!node.is_object()) Fail("expected an object node, got " + detail::Describe(node));
    // Bounds the recursion, whatever the content.
    if (++depth_ > kMaxDepth) Fail("objects nest deeper than " + std::to_string(kMaxDepth) + " levels");
    // Lowers the depth on every way out of the function, so siblings do not add up and only true
    // nesting counts towards the limit.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};

    // The name: the one given by the node that places this template, else the node's own,
    // else the fallback (a template root's file stem).
    std::optional<std::string> ownName = name;
    if (node.contains("name")) {
      FieldScope scope(*this, "name");
      const nlohmann::json& value = node["name"];
      if (!value.is_string()) Fail("expected a text, got " + detail::Describe(value));
      // The type is checked even when a name from outside takes precedence over this one.
      if (!ownName) ownName = value.get<std::string>();
    }
    const bool isInstance = node.contains("instance");
    // Until the object exists, messages name it by where it goes.
    {
      std::string self = ownName.value_or(fallbackName);
      if (self.empty() && isInstance && node["instance"].is_string())
        self = fs::path(node["instance"].get<std::string>()).stem().string();
      At(file, nullptr, where.empty() ? self : where + "/" + self);
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
      if (std::find(std::begin(kNodeKeys), std::end(kNodeKeys), it.key()) == std::end(kNodeKeys)) {
        FieldScope scope(*this, it.key());
        Fail("unknown key of an object node");
      }
    }
    // Object paths are split at "/", so a name containing one could not be found by path.
    if (ownName && !IsGoodName(*ownName)) {
      FieldScope scope(*this, "name");
      Fail("a name must be a non-empty text without \"/\", got " + detail::Describe(*ownName));
    }

    SceneObject* object = nullptr;
    if (isInstance) {
      const nlohmann::json& value = node["instance"];
      std::string instancePath;
      {
        FieldScope scope(*this, "instance");
        if (!value.is_string()) Fail("expected a template file, got " + detail::Describe(value));
        instancePath = NormalPath(value.get<std::string>());
        RequireFile(instancePath, "template");
        // stack_ holds the files being built from the outermost inwards. If a.json places b.json
        // and that places a.json, the message shows a.json -> b.json -> a.json instead of
        // recursing.
        if (std::find(stack_.begin(), stack_.end(), instancePath) != stack_.end()) {
          std::string chain;
          for (const auto& f : stack_) chain += f + " -> ";
          Fail("templates instance each other: " + chain + instancePath);
        }
      }
      const nlohmann::json& instance = loader_.Load(instancePath);
      stack_.push_back(instancePath);
      // An instance node makes no object of its own: the template's root takes its place under the
      // same parent. Passing no file root makes that object the base for paths written in the
      // template.
      object = Node(instance, instancePath, parent, nullptr, where, ownName, fs::path(instancePath).stem().string());
      stack_.pop_back();
      // Building the instance left the message context inside the other file, so it is put back to
      // this one.
      At(file, object);
    } else {
      // Counts across all nested templates of one load. The depth limit alone would not stop
      // templates that fan out, where ten copies of ten copies soon make a great many objects.
      if (++objects_ > kMaxObjectsPerLoad)
        Fail("makes more than " + std::to_string(kMaxObjectsPerLoad) +
             " objects in one load (do templates place each other over and over?)");
      object = &MakeObject(ownName.value_or(fallbackName), parent);
      // Noted as soon as the object exists, so that a failure in any later line can still clean
      // up.
      if (!parent) root_ = object;
      At(file, object);
    }

    // On an instance this runs after the template placed its own root, so keys given here replace
    // the template's and absent keys leave them.
    Placement(node, *object);
    // References written in this file are resolved from this object, also for nodes deep inside
    // the tree.
    SceneObject* base = fileRoot ? fileRoot : object;

    if (node.contains("shape")) {
      const nlohmann::json& shape = node["shape"];
      FieldScope scope(*this, "shape");
      if (!shape.is_object()) Fail("expected an object of Shape fields, got " + detail::Describe(shape));
      const TypeInfo* info = Registry::Instance().Find("Shape");
      if (!info) Fail("the Shape component is not registered");
      // The component is created now, but its JSON is only pointed at, to be read once every
      // object exists.
      pending_.push_back({&AddComponent(*info, *object), info, &shape, file, object, base, "shape"});
    }

    if (node.contains("components")) {
      const nlohmann::json& components = node["components"];
      if (!components.is_array()) {
        FieldScope scope(*this, "components");
        Fail("expected a list of components, got " + detail::Describe(components));
      }
      for (std::size_t i = 0; i < components.size(); ++i) {
        const nlohmann::json& component = components[i];
        FieldScope scope(*this, "components[" + std::to_string(i) + "]");
        if (!component.is_object()) Fail("expected a component object, got " + detail::Describe(component));
        if (!component.contains("type") || !component["type"].is_string())
          Fail("a component needs a \"type\" naming its component type");
        const TypeInfo* info = Registry::Instance().Find(component["type"].get<std::string>());
        if (!info) Fail("unknown component type " + detail::Describe(component["type"]));
        pending_.push_back({&AddComponent(*info, *object), info, &component, file, object, base, ""});
      }
    }

    if (node.contains("children")) {
      const nlohmann::json& children = node["children"];
      if (!children.is_array()) {
        FieldScope scope(*this, "children");
        Fail("expected a list of object nodes, got " + detail::Describe(children));
      }
      for (std::size_t i = 0; i < children.size(); ++i) {
        const nlohmann::json& child = children[i];
        // A nameless instance child keeps the name of the instance's root.
        if (!child.is_object() || (!child.contains("name") && !child.contains("instance"))) {
          At(file, object);
          FieldScope scope(*this, "children[" + std::to_string(i) + "]");
          if (!child.is_object()) Fail("expected an object node, got " + detail::Describe(child));
          Fail("a child needs a \"name\"");
        }
        // "attach" places the child under a descendant of this node (an item in an
        // instance's hand), its placement local to that descendant.
        SceneObject* childParent = object;
        if (child.contains("attach")) {
          At(file, object);
          FieldScope scope(*this, "children[" + std::to_string(i) + "].attach");
          const nlohmann::json& attach = child["attach"];
          if (!attach.is_string()) Fail("expected an object path, got " + detail::Describe(attach));
          // The search happens during the first pass, so it can reach the contents of an instance
          // and children listed earlier, but not ones listed later.
          childParent = object->Find(attach.get<std::string>());
          if (!childParent) Fail("no object at " + detail::Describe(attach));
        }
        // The file root is passed on unchanged: attaching moves a child in the tree but its
        // references still start at this file's root.
        Node(child, file, childParent, base, childParent->Path(), std::nullopt, "");
      }
      At(file, object);
    }

    if (node.contains("set")) {
      FieldScope scope(*this, "set");
      if (!isInstance) Fail("only an instance node takes overrides");
      if (!node["set"].is_object()) Fail("expected an object of overrides, got " + detail::Describe(node["set"]));
      // Queued after the nested call to Node has queued the inner template's own blocks, which
      // gives BindAll the inner-to-outer order it needs.
      sets_.push_back({&node["set"], file, object, base});
    }
    return object;
  }

  // Applies and records each key that is present. Absent keys make no step, so a replay leaves the
  // same defaults or template values untouched.
  void Placement(const nlohmann::json& node, SceneObject& object) {
    if (node.contains("position")) {
      FieldScope scope(*this, "position");
      Vec3 p{0.0f};
      FieldCodec<Vec3>::Bind(p, node["position"], *this);
      object.SetLocalPosition(p);
      Record(Prototype::Step::position, object, p);
    }
    if (node.contains("rotation")) {
      FieldScope scope(*this, "rotation");
      Vec3 degrees{0.0f};
      FieldCodec<Vec3>::Bind(degrees, node["rotation"], *this);
      // Content gives degrees about the axes; the step stores the finished quaternion, so a replay
      // does not convert again.
      const Quat rotation = Euler(degrees);
      object.SetLocalRotation(rotation);
      Record(Prototype::Step::rotation, object, Vec3{0.0f}, rotation);
    }
    if (node.contains("scale")) {
      FieldScope scope(*this, "scale");
      Vec3 s{1.0f};
      FieldCodec<Vec3>::Bind(s, node["scale"], *this);
      object.SetLocalScale(s);
      Record(Prototype::Step::scale, object, s);
    }
    if (node.contains("active")) {
      FieldScope scope(*this, "active");
      bool active = true;
      FieldCodec<bool>::Bind(active, node["active"], *this);
      object.SetActive(active);
      Record(Prototype::Step::active, object, Vec3{0.0f}, Identity(), active);
    }
  }

  // Second pass: authored fields in the order they were met, then the overrides, the inner
  // templates' before the outer ones', so that the outermost author has the last word.
  void BindAll() {
    for (const PendingFields& p : pending_) {
      At(p.file, p.object);
      // Entries come from different files, so the base for references changes along with the
      // message context.
      base_ = p.base;
      Fields(*p.component, *p.type, *p.fields, p.prefix);
    }
    for (const PendingSet& s : sets_) Overrides(s);
    base_ = nullptr;
  }

  void Fields(Component& component, const TypeInfo& type, const nlohmann::json& fields, const std::string& prefix) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      // In a component entry this key selects the type and is not a field. The shape shorthand has
      // no such key, hence the test on the prefix.
      if (prefix.empty() && it.key() == "type") continue;
      FieldScope scope(*this, prefix.empty() ? it.key() : prefix + "." + it.key());
      const FieldInfo* info = type.FindField(it.key());
      if (!info) Fail("unknown field of " + type.name);
      info->bind(&component, it.value(), *this);
      // Noted after a successful bind, by component number, so that Capture knows which fields
      // content has written. Fields left at their defaults are not captured.
      bound_.emplace_back(componentIndex_.at(&component), info);
    }
  }

  // Applies one set block, whose keys are object paths inside the instance and whose values group
  // fields by component type. Paths to targets start at the instance, while references in the
  // field values start at the file that wrote the block.
  void Overrides(const PendingSet& s) {
    base_ = s.base;
    for (auto target = s.set->begin(); target != s.set->end(); ++target) {
      struct Block {
        Component* component;
        const TypeInfo* type;
        const nlohmann::json* fields;
      };
      // All component types of a target are looked up before any of its fields is bound, so a
      // wrong type name is reported ahead of faults in the fields.
      std::vector<Block> blocks;
      SceneObject* object = nullptr;
      {
        At(s.file, s.holder);
        FieldScope scope(*this, "set[" + nlohmann::json(target.key()).dump() + "]");
        object = s.holder->Find(target.key());
        if (!object) Fail("no object at " + detail::Describe(target.key()) + " in the instance");
        if (!target.value().is_object())
          Fail("expected an object of component types, got " + detail::Describe(target.value()));
        for (auto type = target.value().begin(); type != target.value().end(); ++type) {
          const TypeInfo* info = Registry::Instance().Find(type.key());
          if (!info) Fail("unknown component type " + detail::Describe(type.key()));
          if (!type.value().is_object())
            Fail("expected an object of " + info->name + " fields, got " + detail::Describe(type.value()));
          const auto& components = object->components();
          // With several components of one type, the first live one receives the override.
          const auto found = std::find_if(components.begin(), components.end(),
                                          [&](const auto& c) { return c->Alive() && info->matches(*c); });
          if (found == components.end())
            Fail("the object at " + detail::Describe(target.key()) + " has no " + info->name + " component");
          blocks.push_back({found->get(), info, &type.value()});
        }
      }
      // Field messages name the overridden object; the file is still the one that wrote the block.
      At(s.file, object);
      for (const Block& block : blocks) Fields(*block.component, *block.type, *block.fields, "");
    }
  }

  ContentLoader& loader_;
  World& world_;
  Prototype& proto_;
  std::vector<SceneObject*> made_;  // in creation order
  std::vector<Component*> madeComponents_;
  std::unordered_map<const SceneObject*, int> objectIndex_;
  std::unordered_map<const Component*, int> componentIndex_;
  std::vector<std::pair<int, const FieldInfo*>> bound_;  // (component, field) in binding order
  SceneObject* root_ = nullptr;
  std::vector<std::string> stack_;  // template files being built, for cycles
  static constexpr int kMaxDepth = 256;
  int depth_ = 0;
  std::size_t objects_ = 0;
  std::vector<PendingFields> pending_;
  std::vector<PendingSet> sets_;
  // Message context.
  std::string file_;
  SceneObject* object_ = nullptr;
  std::string where_;
  SceneObject* base_ = nullptr;
};

}  // namespace

ContentLoader::ContentLoader(std::filesystem::path contentRoot) : root_(std::move(contentRoot)) {}

ContentLoader::~ContentLoader() = default;

// Returns the parsed file from the cache, reading it on first use. A failed load throws and stores
// nothing, so the next call tries again; a file changed on disk after a good load is not reread
// here.
const nlohmann::json& ContentLoader::Load(const std::string& path) {
  const std::string key = NormalPath(path);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  if (!IsSafeContentPath(key))
    throw ContentError(key + ": content paths are relative to the content folder and stay inside it");
  if (auto problem = ContentFileProblem(root_, key)) {
    throw ContentError(key + ": " + (*problem == "no such file" ? "no such content file" : *problem));
  }
  // Binary mode keeps the bytes as they are on disk, so line and column in a message match the
  // file.
  std::ifstream in(root_ / key, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Tests the input stream, not the text: an empty file passes here and is refused by the parser
  // as bad JSON.
  if (!in) throw ContentError(key + ": cannot read the file");
  nlohmann::json parsed = ParseContentJson(text.str(), key);
  return cache_.emplace(key, std::move(parsed)).first->second;
}

// Looks first under the exact spelling, which saves normalising the path on repeated calls, then
// under the normal form, and remembers the spelling after a hit. A miss is not remembered, since
// the template may be compiled later.
const Prototype* ContentLoader::FindPrototype(const std::string& path) {
  if (const auto alias = prototypeAliases_.find(path); alias != prototypeAliases_.end()) return alias->second;
  const auto it = prototypes_.find(NormalPath(path));
  if (it == prototypes_.end()) return nullptr;
  prototypeAliases_.emplace(path, it->second.get());
  return it->second.get();
}

// First instantiation of a template: builds the tree from JSON and stores the recording. It must
// run inside a creation batch, and the prototype is stored only after a complete build, so a
// failed template leaves none behind.
SceneObject* ContentLoader::Compile(World& world, const std::string& path, const std::optional<Vec3>& position) {
  auto prototype = std::make_unique<Prototype>();
  prototype->file = NormalPath(path);
  Instantiation instantiation(*this, world, *prototype);
  try {
    instantiation.Build(path, position);
  } catch (...) {
    // Nothing of a failed instantiation stays, and none of its creation steps run.
    world.DestroyImmediate(instantiation.root());
    throw;
  }
  const Prototype& made = *prototypes_.emplace(prototype->file, std::move(prototype)).first->second;
  prototypeAliases_.emplace(path, &made);
  return instantiation.root();
}

// Makes a copy from the recording alone. The two scratch vectors are shared by all replays and
// used like a stack: this call works above the sizes it found and restores them on the way out, so
// entries of a replay already under way are untouched.
SceneObject* ContentLoader::Replay(World& world, const Prototype& p, const std::optional<Vec3>& position) {
  const std::size_t objectBase = replayObjects_.size();
  const std::size_t componentBase = replayComponents_.size();
  struct Unwind {
    ContentLoader& loader;
    std::size_t objects, components;
    ~Unwind() {
      loader.replayObjects_.resize(objects);
      loader.replayComponents_.resize(components);
    }
  } unwind{*this, objectBase, componentBase};
  // Looks the object up through the vector each time, because a push during the loop may move the
  // storage.
  const auto object = [&](int index) { return replayObjects_[objectBase + static_cast<std::size_t>(index)]; };
  try {
    for (const Prototype::Step& step : p.steps) {
      switch (step.kind) {
        case Prototype::Step::object:
          // Steps keep the order of the first build, so the parent's slot is filled before a child
          // asks for it.
          replayObjects_.push_back(&world.CreateObject(step.name, step.parent < 0 ? nullptr : object(step.parent)));
          break;
        case Prototype::Step::position: object(step.index)->SetLocalPosition(step.vec); break;
        case Prototype::Step::rotation: object(step.index)->SetLocalRotation(step.quat); break;
        case Prototype::Step::scale: object(step.index)->SetLocalScale(step.vec); break;
        case Prototype::Step::active: object(step.index)->SetActive(step.flag); break;
        case Prototype::Step::component: replayComponents_.push_back(&step.type->add(*object(step.index))); break;
      }
    }
    SceneObject* root = object(0);
    // Overrides the authored placement last, with the same position and identity rotation that
    // Build gives a first instantiation; the authored scale stays.
    if (position) {
      root->SetLocalPosition(*position);
      root->SetLocalRotation(Identity());
    }
    // Created after all pushes: the spans point into the vectors, and a later growth would leave
    // them dangling.
    const PrototypeRelinker relinker(p, std::span(replayObjects_).subspan(objectBase),
                                     std::span(replayComponents_).subspan(componentBase));
    // Needs every object and component in place, since a captured reference may point forward in
    // the tree.
    for (const Prototype::Field& field : p.fields) {
      field.value->Apply(replayComponents_[componentBase + static_cast<std::size_t>(field.component)], relinker);
    }
    return root;
  } catch (...) {
    // Object 0 is the root, and removing it takes the partial tree along. The scratch vectors
    // still hold it here because Unwind runs after this handler.
    if (replayObjects_.size() > objectBase) world.DestroyImmediate(object(0));
    throw;
  }
}

// Replays a known template or compiles a new one within one creation batch. Failures leave as
// ContentError, with the text also kept in lastError_.
SceneObject* ContentLoader::InstantiateOrThrow(World& world, const std::string& path,
                                               const std::optional<Vec3>& position) {
  const Prototype* prototype = FindPrototype(path);
  const std::string normal = prototype ? std::string() : NormalPath(path);
  // The view points into the stored prototype or the local string above. Both outlive the entry in
  // creating_, which Done removes before the local is destroyed.
  const std::string_view file = prototype ? std::string_view(prototype->file) : std::string_view(normal);
  // Catches templates whose creation steps instantiate each other. If a.json creates b.json and
  // that asks for a.json again, the chain reads a.json -> b.json -> a.json, where following it
  // would not end.
  if (std::find(creating_.begin(), creating_.end(), file) != creating_.end()) {
    std::string chain;
    for (const auto& f : creating_) chain.append(f).append(" -> ");
    // Named after the template whose creation step asks, and the component that does.
    std::string who(creating_.back());
    if (const Component* asker = world.creatingComponent())
      who += ": " + asker->object().Path() + ": " + asker->TypeName();
    lastError_ = who + ": instantiates " + std::string(file) + " while it is being created: " + chain + std::string(file);
    throw ContentError(lastError_);
  }
  // The entry stays until the function returns, so it also covers the creation steps run when the
  // batch ends.
  creating_.push_back(file);
  struct Done {
    std::vector<std::string_view>& creating;
    ~Done() { creating.pop_back(); }
  } done{creating_};
  world.BeginCreation();
  SceneObject* root = nullptr;
  try {
    root = prototype ? Replay(world, *prototype, position) : Compile(world, path, position);
  } catch (const std::exception& e) {
    // The batch has to be closed on this path too. The partial tree is already gone by now, so no
    // creation step runs for it.
    world.EndCreation();
    // A ContentError already begins with the file at fault; any other exception gets the
    // template's path in front.
    lastError_ = dynamic_cast<const ContentError*>(&e) ? e.what() : NormalPath(path) + ": " + e.what();
    throw ContentError(lastError_);
  }
  world.EndCreation();
  return root;
}

// Compiles a template ahead of its first use and returns the error text, or an empty one when it
// is ready or was already known.
std::string ContentLoader::Prepare(World& world, const std::string& path) {
  if (FindPrototype(path)) return {};
  std::string error;
  world.BeginCreation();
  try {
    // The tree is removed before the batch ends, so its creation steps do not run; what remains is
    // the prototype, whose address keys are compared but not followed.
    world.DestroyImmediate(Compile(world, path, std::nullopt));
  } catch (const std::exception& e) {
    // Logged by the instantiation that meets it, with this message.
    error = dynamic_cast<const ContentError*>(&e) ? e.what() : NormalPath(path) + ": " + e.what();
  }
  world.EndCreation();
  return error;
}

// The form for callers that can go on without the object: a content error is logged and becomes
// null, which they have to check for.
SceneObject* ContentLoader::Instantiate(World& world, const std::string& path, const std::optional<Vec3>& position) {
  try {
    return InstantiateOrThrow(world, path, position);
  } catch (const ContentError& e) {
    Log::Error("content", e.what());
    return nullptr;
  }
}

}  // namespace engine
