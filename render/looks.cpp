// Looks library: parsing and resolving a figure's Look components against it.
#include "render/looks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>  // the library file

#include "render/library_file.h"

#include "engine/log.h"
#include "engine/look.h"
#include "engine/scene_object.h"
#include "render/poses.h"

namespace render {

namespace {

using engine::Vec3;
using engine::Vec4;
using nlohmann::json;

// The position of a name here is the value of the Role it stands for: ReadRole returns it as an
// index into the colour arrays, and LoadJson goes back from index to name for its messages. Keep
// this list in the order of the Role enum, so that "top" at 2 stays Role::top.
constexpr std::array<const char*, kRoleCount> kRoleNames = {"skin",     "hair",  "top",   "bottom",
                                                            "shoes",    "headwear", "eyes", "mouth",
                                                            "forearm",  "thigh", "shin", "brows"};
// Kept in the order of the Expression enum, because LoadJson uses the index both as a slot in the
// faces and, cast, as the Expression of a state.
constexpr std::array<const char*, kExpressionCount> kExpressionNames = {"neutral", "happy", "sad", "angry",
                                                                        "scared"};
// The brows' share of the hair's colour.
constexpr float kBrowShade = 0.55f;
// Style categories a look names, in the order their parts are drawn.
constexpr std::array<const char*, 5> kCategories = {"hair", "headwear", "legs", "sleeves", "extras"};

using library::CheckFields;
using library::Fail;
using library::ReadFloat;

// Exact, case-sensitive search that gives -1 for an unknown name. A field that was left out
// reaches it as an empty string, matches no name in the tables and so fails the same way.
template <std::size_t N>
int IndexOf(const std::array<const char*, N>& names, const std::string& name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return -1;
}

// The names joined by ", " for error messages. ReadPart cuts a fixed number of characters off the
// front of such a list, so a change of separator must be carried over there.
template <std::size_t N>
std::string List(const std::array<const char*, N>& names) {
  std::string out;
  for (const char* n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

// Both cases of letter are taken; -1 marks a character that is no hex digit, which ParseHex checks
// before it combines two digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb" or "#rrggbbaa" into a colour; false when it is not one.
bool ParseHex(const std::string& text, Vec4& out) {
  // The length is tested first, so an empty string never has its first character examined, and a
  // role name such as "hair" is turned down before `out` is touched.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  // Starts opaque white, so that the six-digit form, which has no alpha pair, ends with alpha 1.
  out = Vec4(1.0f);
  // Integer division gives the number of pairs: 7 / 2 = 3 for "#rrggbb" and 9 / 2 = 4 with alpha.
  // For "#ff8000" the pairs are 255, 128 and 0, stored as 1.0, about 0.502 and 0.0. A bad digit in
  // a later pair leaves the earlier ones written, so callers must not use `out` after false.
  for (int i = 0; i < static_cast<int>(text.size() / 2); ++i) {
    const int hi = HexDigit(text[1 + i * 2]);
    const int lo = HexDigit(text[2 + i * 2]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return true;
}

// Prints a limit the short way, "4" rather than "4.000000"; the longest %g text of a double fits
// well within the buffer.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// [x, y, z], each above `lo` (or at it, when `loIncluded`) and at most `hi`.
Vec3 ReadVec3(const json& body, const char* field, const std::string& where, Vec3 fallback, float lo, bool loIncluded,
              float hi, const char* what) {
  // Only a missing field takes the fallback; one that is present but malformed is refused. The
  // test also has to come before the lookup, since operator[] on a const json needs the key to
  // exist.
  if (!body.contains(field)) return fallback;
  const json& v = body[field];
  Vec3 out;
  // The order of the tests matters: the entries are read only once the value is known to be a list
  // of three.
  const bool read =
      v.is_array() && v.size() == 3 && ReadFloat(v[0], out.x) && ReadFloat(v[1], out.y) && ReadFloat(v[2], out.z);
  const auto inRange = [&](float c) { return (loIncluded ? c >= lo : c > lo) && c <= hi; };
  // `read` is tested first, so components that were never filled in are not compared. With lo 0
  // excluded and hi 4, a size of 0 is refused and 4 passes; with -4 included, an offset of -4
  // passes.
  if (!read || !inRange(out.x) || !inRange(out.y) || !inRange(out.z)) {
    Fail(where, std::string("`") + field + "` must be [x, y, z] " + what + (loIncluded ? " from " : " above ") +
                    Number(lo) + (loIncluded ? " to " : " and at most ") + Number(hi) + ", got " +
                    engine::detail::Describe(v));
  }
  return out;
}

// How much of the library's bounds the styles read so far use.
struct Budget {
  std::size_t styles = 0;
  std::size_t parts = 0;
};

// Refuses a list or an object of more than `most` entries.
void CheckEntries(const json& body, const std::string& where, const std::string& field, std::size_t most,
                  const char* what) {
  // Runs before the caller walks the entries, so an oversized list is refused without reading its
  // contents.
  if (body.size() > most) {
    Fail(where, "`" + field + "`: " + std::to_string(body.size()) + " " + what + ", at most " + std::to_string(most));
  }
}

float ReadFactor(const json& body, const char* field, const std::string& where, float fallback, float lo, float hi) {
  if (!body.contains(field)) return fallback;
  float value = 0.0f;
  // The range test is written as a negated "inside", which would refuse a NaN too. Both ends are
  // allowed.
  if (!ReadFloat(body[field], value) || !(value >= lo && value <= hi)) {
    // Four characters of to_string are enough for the limits in use: 0.5 shows as "0.50" and 40 as
    // "40.0".
    Fail(where, std::string("`") + field + "` must be a number from " + std::to_string(lo).substr(0, 4) + " to " +
                    std::to_string(hi).substr(0, 4));
  }
  return value;
}

// A missing field and an empty string both come back as "". For a figure's styles that means none
// is chosen; for a part's `on`, `kind` and `color` the lookup that follows refuses it.
std::string ReadName(const json& body, const char* field, const std::string& where) {
  if (!body.contains(field)) return "";
  if (!body[field].is_string()) Fail(where, std::string("`") + field + "` must be a name");
  return body[field].get<std::string>();
}

// Throws on an unknown name, so what it returns is within 0 and kRoleCount - 1. Resolve indexes
// its colours with these values without checking again.
int ReadRole(const std::string& name, const std::string& where) {
  const int role = IndexOf(kRoleNames, name);
  if (role < 0) Fail(where, "unknown colour role \"" + name + "\" (" + List(kRoleNames) + ")");
  return role;
}

LookPart ReadPart(const json& body, const std::string& where) {
  CheckFields(body, where, {"on", "kind", "size", "offset", "rotation", "color", "blink", "lid"});
  LookPart part;
  const std::string on = ReadName(body, "on", where);
  part.joint = IndexOf(JointFields(), on);
  // Index 0 is "root" and -1 is no joint; neither can carry a part. The message drops the first
  // six characters of the list, "root, ", so that it offers only what is accepted.
  if (part.joint <= 0) Fail(where, "`on` must name a joint (" + List(JointFields()).substr(6) + ")");
  static constexpr std::array<const char*, 4> kKinds = {"box", "sphere", "capsule", "cylinder"};
  const int kind = IndexOf(kKinds, ReadName(body, "kind", where));
  if (kind < 0) Fail(where, "`kind` must be one of " + List(kKinds));
  // The index is cast straight to ShapeKind, so kKinds has to follow the order of that enum.
  part.kind = static_cast<engine::ShapeKind>(kind);
  part.size = ReadVec3(body, "size", where, part.size, 0.0f, false, kMaxPartSize, "sizes");
  part.offset = ReadVec3(body, "offset", where, part.offset, -kMaxPartOffset, true, kMaxPartOffset, "offsets");
  part.rotation =
      engine::Euler(ReadVec3(body, "rotation", where, Vec3(0.0f), -kMaxPartAngle, true, kMaxPartAngle, "degrees"));
  const std::string color = ReadName(body, "color", where);
  // A literal colour leaves `role` at -1, while other text must be a role: "#ffffff" is stored in
  // `color`, and "hair" sets role 1. A part without a colour fails here, as "" is neither.
  if (!ParseHex(color, part.color)) part.role = ReadRole(color, where + "`color`: ");
  if (body.contains("blink")) {
    if (!body["blink"].is_boolean()) Fail(where, "`blink` must be true or false");
    part.blink = body["blink"].get<bool>();
  }
  if (body.contains("lid")) {
    if (!body["lid"].is_boolean()) Fail(where, "`lid` must be true or false");
    part.lid = body["lid"].get<bool>();
  }
  if (part.blink && part.lid) {
    Fail(where, "a part is `blink` (shown while the eyes are open) or `lid` (while shut), not both");
  }
  return part;
}

LookStyle ReadStyle(const json& body, const std::string& where, Budget& budget) {
  CheckFields(body, where, {"parts", "paint"});
  // Counted before the body is read, across the categories and the faces alike, since LoadJson
  // passes one Budget to them all: style 256 passes and the next is refused.
  if (++budget.styles > kMaxStyles) {
    Fail(where, "one style too many: the styles and faces are at most " + std::to_string(kMaxStyles) + " together");
  }
  LookStyle style;
  if (body.contains("parts")) {
    if (!body["parts"].is_array()) Fail(where, "`parts` must be a list");
    const std::size_t count = body["parts"].size();
    if (count > kMaxPartsPerStyle) {
      Fail(where, "`parts`: " + std::to_string(count) + " parts, at most " + std::to_string(kMaxPartsPerStyle) +
                      " in a style");
    }
    // The whole count is added before a part is parsed. With 2000 parts used, a style of 60 brings
    // the sum to 2060, past 2048, and is refused at once.
    budget.parts += count;
    if (budget.parts > kMaxParts) {
      Fail(where, "`parts`: the styles and faces hold more than " + std::to_string(kMaxParts) + " parts together");
    }
    for (std::size_t i = 0; i < count; ++i)
      style.parts.push_back(ReadPart(body["parts"][i], where + "parts[" + std::to_string(i) + "]: "));
  }
  if (body.contains("paint")) {
    if (!body["paint"].is_object()) Fail(where, "`paint` must be an object of role: role");
    // A json object is walked in key order, not file order, and Resolve applies the pairs in the
    // order stored here. With {"thigh": "skin", "shin": "thigh"}, shin is handled first and takes
    // the thigh's earlier colour, not skin.
    for (const auto& [role, from] : body["paint"].items()) {
      if (!from.is_string()) Fail(where, "`paint`: \"" + role + "\" must name a role");
      style.paint.emplace_back(ReadRole(role, where + "`paint`: "), ReadRole(from.get<std::string>(), where + "`paint`: "));
    }
  }
  return style;
}

// Checks the form of the entry only. Whether the styles it names exist, and whether its base
// colours are all there, is settled by LoadJson, which has the styles at hand.
FigureKind ReadFigure(const json& body, const std::string& where) {
  CheckFields(body, where, {"height", "shoulders", "hips", "build", "head", "stoop", "hair", "headwear", "legs",
                            "sleeves", "extras", "colors"});
  FigureKind kind;
  kind.height = ReadFactor(body, "height", where, 1.0f, 0.5f, 1.5f);
  kind.shoulders = ReadFactor(body, "shoulders", where, 1.0f, 0.5f, 1.5f);
  kind.hips = ReadFactor(body, "hips", where, 1.0f, 0.5f, 1.5f);
  kind.build = ReadFactor(body, "build", where, 1.0f, 0.5f, 1.5f);
  kind.head = ReadFactor(body, "head", where, 1.0f, 0.5f, 1.5f);
  kind.stoop = ReadFactor(body, "stoop", where, 0.0f, 0.0f, 40.0f);
  kind.hair = ReadName(body, "hair", where);
  kind.headwear = ReadName(body, "headwear", where);
  kind.legs = ReadName(body, "legs", where);
  kind.sleeves = ReadName(body, "sleeves", where);
  if (body.contains("extras")) {
    if (!body["extras"].is_array()) Fail(where, "`extras` must be a list of names");
    CheckEntries(body["extras"], where, "extras", kMaxExtras, "extras");
    for (const json& e : body["extras"]) {
      if (!e.is_string()) Fail(where, "`extras` must be a list of names");
      kind.extras.push_back(e.get<std::string>());
    }
  }
  if (body.contains("colors")) {
    if (!body["colors"].is_object()) Fail(where, "`colors` must be an object of role: \"#rrggbb\"");
    for (const auto& [role, value] : body["colors"].items()) {
      const int r = ReadRole(role, where + "`colors`: ");
      // Written straight into the kind. A half-read colour is never seen, because the failure
      // throws and LoadJson discards everything it has gathered.
      if (!value.is_string() || !ParseHex(value.get<std::string>(), kind.colors[r])) {
        Fail(where, "`colors`: \"" + role + "\" must be \"#rrggbb\"");
      }
    }
  }
  return kind;
}

}  // namespace

const std::array<const char*, kRoleCount>& RoleNames() { return kRoleNames; }

// `error` must point to a string: it is written on failure and left alone on success. A file that
// cannot be read or parsed stops here, with the library as it was.
bool LookLibrary::LoadFile(const std::filesystem::path& file, std::string* error) {
  const auto parsed = library::Read(file, "looks", error);
  return parsed && LoadJson(*parsed, file.filename().string(), error);
}

// Everything is read into locals and moved into the members only at the end, so a fault anywhere
// leaves the previous library whole. Styles are read before figures because each figure's default
// styles are looked up among them.
bool LookLibrary::LoadJson(const json& root, const std::string& fileName, std::string* error) {
  std::map<std::string, FigureKind> figures;
  std::map<std::string, std::map<std::string, LookStyle>> styles;
  std::map<std::string, int> partRoles;
  std::array<LookStyle, kExpressionCount> faces;
  std::map<std::string, Expression> expressions;
  try {
    CheckFields(root, "", {"about", "paint", "figures", "hair", "headwear", "legs", "sleeves", "extras", "faces",
                           "expressions"});
    // An empty "figures" is refused, so a loaded library has at least one kind for Resolve to fall
    // back on.
    if (!root.contains("figures") || !root["figures"].is_object() || root["figures"].empty()) {
      Fail("", "needs an object \"figures\" of figure kinds by name");
    }
    CheckEntries(root["figures"], "", "figures", kMaxFigureKinds, "figure kinds");
    Budget budget;
    for (const char* category : kCategories) {
      if (!root.contains(category)) continue;
      if (!root[category].is_object()) Fail("", std::string("\"") + category + "\" must be an object of styles");
      for (const auto& [name, body] : root[category].items()) {
        styles[category][name] = ReadStyle(body, std::string(category) + " \"" + name + "\": ", budget);
      }
    }
    for (const auto& [name, body] : root["figures"].items()) {
      const std::string where = "figure \"" + name + "\": ";
      FigureKind kind = ReadFigure(body, where);
      auto check = [&](const char* category, const std::string& style) {
        // An empty name means that the figure wears nothing of that category, so it is not looked
        // up.
        if (!style.empty() && !styles[category].count(style)) {
          Fail(where, std::string("no ") + category + " style \"" + style + "\"");
        }
      };
      check("hair", kind.hair);
      check("headwear", kind.headwear);
      check("legs", kind.legs);
      check("sleeves", kind.sleeves);
      for (const std::string& extra : kind.extras) check("extras", extra);
      // The roles before forearm, skin to mouth, need a colour of their own, as Resolve has
      // nothing else to use when a look gives none. Alpha 0 counts as not set, so "#rrggbb00" is
      // refused here too. The roles from forearm on are worked out in Resolve.
      for (int r = 0; r < static_cast<int>(Role::forearm); ++r) {
        if (kind.colors[r].a <= 0.0f) Fail(where, std::string("`colors` needs \"") + kRoleNames[r] + "\"");
      }
      figures[name] = std::move(kind);
    }
    if (root.contains("paint")) {
      if (!root["paint"].is_object()) Fail("", "\"paint\" must be an object of part name: role");
      CheckEntries(root["paint"], "", "paint", kMaxNamedEntries, "parts named");
      for (const auto& [part, role] : root["paint"].items()) {
        if (!role.is_string()) Fail("paint: ", "\"" + part + "\" must name a role");
        partRoles[part] = ReadRole(role.get<std::string>(), "paint: ");
      }
    }
    if (root.contains("faces")) {
      if (!root["faces"].is_object()) Fail("", "\"faces\" must be an object of faces by expression");
      for (const auto& [name, body] : root["faces"].items()) {
        const int e = IndexOf(kExpressionNames, name);
        if (e < 0) Fail("faces: ", "unknown expression \"" + name + "\" (" + List(kExpressionNames) + ")");
        faces[e] = ReadStyle(body, "face \"" + name + "\": ", budget);
      }
    }
    if (root.contains("expressions")) {
      if (!root["expressions"].is_object()) Fail("", "\"expressions\" must be an object of state: expression");
      CheckEntries(root["expressions"], "", "expressions", kMaxNamedEntries, "states named");
      for (const auto& [state, name] : root["expressions"].items()) {
        // A value that is not a string is turned into -1, so it gets the same message as an
        // unknown expression.
        const int e = name.is_string() ? IndexOf(kExpressionNames, name.get<std::string>()) : -1;
        if (e < 0) Fail("expressions: ", "\"" + state + "\" must be one of " + List(kExpressionNames));
        expressions[state] = static_cast<Expression>(e);
      }
    }
  } catch (const library::Bad& bad) {
    *error = "looks: " + fileName + ": " + bad.message;
    return false;
  }
  // From here on nothing can be refused. Replacing the maps destroys the old entries, so pointers
  // from FindFigure, FindStyle or an earlier ResolvedLook must not be used after a successful
  // load.
  figures_ = std::move(figures);
  styles_ = std::move(styles);
  partRoles_ = std::move(partRoles);
  faces_ = std::move(faces);
  expressions_ = std::move(expressions);
  // Names unknown to the old library may be known now, and those still missing should be reported
  // afresh.
  warned_.clear();
  return true;
}

const FigureKind* LookLibrary::FindFigure(const std::string& name) const {
  auto it = figures_.find(name);
  return it == figures_.end() ? nullptr : &it->second;
}

const LookStyle* LookLibrary::FindStyle(const std::string& category, const std::string& name) const {
  auto c = styles_.find(category);
  if (c == styles_.end()) return nullptr;
  auto it = c->second.find(name);
  return it == c->second.end() ? nullptr : &it->second;
}

// A warning is remembered by key and object path, such as "hair/balt@" followed by the path, so a
// look resolved every frame logs it once per object until the next load. This is why `warned_` is
// mutable.
void LookLibrary::Warn(const std::string& key, const engine::SceneObject& who, const std::string& what) const {
  const std::string path = who.Path();
  if (warned_.insert(key + "@" + path).second) engine::Log::Warning("render", path + ": " + what);
}

const LookStyle* LookLibrary::StyleOrWarn(const std::string& category, const std::string& name,
                                          const engine::SceneObject& who) const {
  if (name.empty()) return nullptr;
  const LookStyle* style = FindStyle(category, name);
  if (!style) {
    Warn(category + "/" + name, who,
         "the look names no " + category + " style \"" + name + "\" of poses/looks.json; it is left out");
  }
  return style;
}

// `out` is meant to be reused from call to call. Its `kind` and `styles` point into this library,
// and a null `kind` means that no library is loaded, in which case its colours are left untouched
// and should not be read.
void LookLibrary::Resolve(const engine::Look* base, const std::vector<const engine::Look*>& overlays,
                          const engine::SceneObject& who, ResolvedLook& out) const {
  out.styles.clear();
  out.kind = nullptr;
  if (figures_.empty()) return;
  // Names and colours layer: the kind's, the figure's own look, then each overlay.
  std::string figure, hair, headwear, legs, sleeves;
  std::array<Vec4, kRoleCount> given{};
  static thread_local std::vector<std::string> extras;  // kept, so that a frame allocates nothing
  // The list outlives the call, so names from the figure resolved before on this thread have to go
  // first.
  extras.clear();
  auto layer = [&](const engine::Look* look) {
    if (!look) return;
    auto take = [](std::string& to, const std::string& from) {
      if (!from.empty()) to = from;
    };
    take(figure, look->figure);
    take(hair, look->hair);
    take(headwear, look->headwear);
    take(legs, look->legs);
    take(sleeves, look->sleeves);
    // Unlike the single names, which a later layer replaces, extras add up over the layers.
    extras.insert(extras.end(), look->extras.begin(), look->extras.end());
    const Vec4* colors[] = {&look->skin, &look->hairColor, &look->top, &look->bottom, &look->shoes, &look->headwearColor};
    const Role roles[] = {Role::skin, Role::hair, Role::top, Role::bottom, Role::shoes, Role::headwear};
    for (int i = 0; i < 6; ++i) {
      // Alpha 0 means that this layer has no say: a red top in `base` stays red under an overlay
      // whose top has alpha 0, and gives way to one with a visible colour.
      if (colors[i]->a > 0.0f) given[static_cast<int>(roles[i])] = *colors[i];
    }
  };
  layer(base);
  for (const engine::Look* overlay : overlays) layer(overlay);

  out.kind = figure.empty() ? nullptr : FindFigure(figure);
  if (!out.kind) {
    if (!figure.empty()) {
      Warn("figure/" + figure, who, "the look names no figure \"" + figure + "\" of poses/looks.json; it is drawn as \"man\"");
    }
    out.kind = FindFigure("man");
    // Without a "man" the first kind in name order is used. The early return on an empty library
    // is what makes begin() valid here.
    if (!out.kind) out.kind = &figures_.begin()->second;
  }
  const FigureKind& kind = *out.kind;
  auto pick = [](const std::string& own, const std::string& fallback) { return own.empty() ? fallback : own; };
  const std::string names[] = {pick(hair, kind.hair), pick(headwear, kind.headwear), pick(legs, kind.legs),
                               pick(sleeves, kind.sleeves)};
  // `names` has to follow the first four entries of kCategories; the fifth, extras, is a list and
  // is handled below.
  for (int c = 0; c < 4; ++c) {
    if (const LookStyle* style = StyleOrWarn(kCategories[c], names[c], who)) out.styles.push_back(style);
  }
  for (const std::string& extra : kind.extras) {
    if (const LookStyle* style = StyleOrWarn("extras", extra, who)) out.styles.push_back(style);
  }
  for (const std::string& extra : extras) {
    // An extra that the kind already wears was added by the loop above, so it is not drawn a
    // second time.
    if (std::find(kind.extras.begin(), kind.extras.end(), extra) != kind.extras.end()) continue;
    if (const LookStyle* style = StyleOrWarn("extras", extra, who)) out.styles.push_back(style);
  }

  // The steps from here on depend on their order: base colours first, then the roles copied from
  // them, then the paint of the styles, which may override either.
  for (int r = 0; r < kRoleCount; ++r) out.colors[r] = given[r].a > 0.0f ? given[r] : kind.colors[r];
  // Clothes decide the derived roles; unless they say otherwise, sleeves and trousers are
  // the colour of the top and the bottom.
  const int forearm = static_cast<int>(Role::forearm), thigh = static_cast<int>(Role::thigh),
            shin = static_cast<int>(Role::shin);
  out.colors[forearm] = out.colors[static_cast<int>(Role::top)];
  out.colors[thigh] = out.colors[static_cast<int>(Role::bottom)];
  out.colors[shin] = out.colors[static_cast<int>(Role::bottom)];
  const Vec4 hairColor = out.colors[static_cast<int>(Role::hair)];
  // Only the colour is darkened and alpha is kept: hair of (0.8, 0.6, 0.4) gives brows of (0.44,
  // 0.33, 0.22). It is taken before the styles paint, so a style that repaints hair does not
  // change the brows.
  out.colors[static_cast<int>(Role::brows)] = Vec4(Vec3(hairColor) * kBrowShade, hairColor.a);
  // Each pair reads the colours as they stand at that moment, so a later style sees and can
  // override what an earlier one painted. A legs style with "shin": "skin" replaces the trouser
  // colour set above and gives bare shins.
  for (const LookStyle* style : out.styles) {
    for (const auto& [role, from] : style->paint) out.colors[role] = out.colors[from];
  }
}

// Reports the first problem only, in the order figure, single styles, extras. Empty names pass, as
// they leave the choice to the kind. It logs nothing and does not touch the warnings already
// given.
std::optional<std::pair<std::string, std::string>> LookLibrary::Problem(const engine::Look& look) const {
  auto names = [](const auto& map) {
    std::string out;
    for (const auto& [name, value] : map) {
      (void)value;
      out += (out.empty() ? "" : ", ") + name;
    }
    return out;
  };
  if (!look.figure.empty() && !figures_.count(look.figure)) {
    return std::pair{std::string("figure"), "\"" + look.figure + "\" is not a figure of poses/looks.json (" + names(figures_) + ")"};
  }
  const std::pair<const char*, const std::string*> fields[] = {
      {"hair", &look.hair}, {"headwear", &look.headwear}, {"legs", &look.legs}, {"sleeves", &look.sleeves}};
  for (const auto& [category, name] : fields) {
    if (name->empty() || FindStyle(category, *name)) continue;
    const auto it = styles_.find(category);
    return std::pair{std::string(category), "\"" + *name + "\" is not a " + category + " style of poses/looks.json (" +
                                                 (it == styles_.end() ? std::string() : names(it->second)) + ")"};
  }
  // The count is checked before the names, so a list that is too long is reported as such even
  // when it also holds unknown names.
  if (look.extras.size() > kMaxExtras) {
    return std::pair{std::string("extras"),
                     std::to_string(look.extras.size()) + " extras, at most " + std::to_string(kMaxExtras)};
  }
  for (const std::string& extra : look.extras) {
    if (FindStyle("extras", extra)) continue;
    const auto it = styles_.find("extras");
    return std::pair{std::string("extras"), "\"" + extra + "\" is not an extra of poses/looks.json (" +
                                                (it == styles_.end() ? std::string() : names(it->second)) + ")"};
  }
  return std::nullopt;
}

// -1 is outside the range of roles, so callers must test for it before using the result as an
// index.
int LookLibrary::RoleOfPart(const std::string& objectName) const {
  auto it = partRoles_.find(objectName);
  return it == partRoles_.end() ? -1 : it->second;
}

Expression LookLibrary::ExpressionOf(const std::string& state) const {
  auto it = expressions_.find(state);
  return it == expressions_.end() ? Expression::neutral : it->second;
}

}  // namespace render
