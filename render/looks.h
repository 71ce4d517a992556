// The looks library (content/poses/looks.json): kinds of figure with their proportions and
// default looks, the styles a look names (hair, headwear, legs, sleeves, extras) as shapes that
// ride the character's joints, the faces of the five expressions and which animation states
// show which expression. A figure's `Look` components are resolved against it at draw time;
// nothing here touches the game world.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // the library is read from JSON

#include "engine/math.h"
#include "engine/shape.h"

namespace engine {
class Look;
class SceneObject;
}

namespace render {

// Colour roles: the base colours of a look, then the ones clothes decide (bare forearms under
// short sleeves, bare shins under shorts or a skirt), then the brows: the hair's colour
// deepened, so that fair or white hair still gives a face brows that show its mood.
enum class Role { skin, hair, top, bottom, shoes, headwear, eyes, mouth, forearm, thigh, shin, brows };
inline constexpr int kRoleCount = 12;
const std::array<const char*, kRoleCount>& RoleNames();

// A shape a look adds to a figure, riding one of its joints (in that joint's axes).
struct LookPart {
  int joint = 0;  // a Joint
  engine::ShapeKind kind = engine::ShapeKind::sphere;
  engine::Vec3 size{0.1f};
  engine::Vec3 offset{0.0f};
  engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  int role = -1;                  // a Role, or -1 for the literal `color`
  engine::Vec4 color{1.0f};
  bool blink = false;             // an open eye's part: hidden while the eyes are shut
  bool lid = false;               // a shut eye's part: shown only while the eyes are shut
};

// A named style: the parts it adds and the colour roles it decides ("shin": "skin").
struct LookStyle {
  std::vector<LookPart> parts;
  std::vector<std::pair<int, int>> paint;  // role -> role it takes the colour of
};

// A kind of figure: proportions (factors on the character template) and its default look.
struct FigureKind {
  float height = 1.0f;     // the whole figure, about its feet
  float shoulders = 1.0f;  // the shoulders' spread and the chest's width
  float hips = 1.0f;       // the legs' spread and the pelvis' width
  float build = 1.0f;      // the girth of the belly and chest
  float head = 1.0f;       // the head and everything on it
  float stoop = 0.0f;      // degrees the upper back curves forward (the head stays level)
  std::string hair, headwear, legs, sleeves;
  std::vector<std::string> extras;
  std::array<engine::Vec4, kRoleCount> colors{};  // alpha 0: not set
};

// A look ready to draw: the kind, the styles worn (pointers into the library) and every role's
// colour.
struct ResolvedLook {
  const FigureKind* kind = nullptr;
  std::vector<const LookStyle*> styles;
  std::array<engine::Vec4, kRoleCount> colors{};
};

// What a library may hold, far above what content/ holds (at most 17 parts in a style, 38
// styles and faces with 151 parts, 6 figures, 4 extras on a figure), so that no file can make
// a figure slow to draw or the library slow to read: a figure wears at most a style of each
// category, its extras and a face.
inline constexpr std::size_t kMaxPartsPerStyle = 64;   // in one style or face
inline constexpr std::size_t kMaxStyles = 256;         // styles of every category and faces, together
inline constexpr std::size_t kMaxParts = 2048;         // in every style and face, together
inline constexpr std::size_t kMaxFigureKinds = 64;
inline constexpr std::size_t kMaxExtras = 16;          // on a figure kind, and on a Look
inline constexpr std::size_t kMaxNamedEntries = 1024;  // of "paint" and of "expressions", each
inline constexpr float kMaxPartSize = 4.0f;            // each of a part's sizes, above 0
inline constexpr float kMaxPartOffset = 4.0f;          // each of a part's offsets, either way
inline constexpr float kMaxPartAngle = 360.0f;         // each of a part's rotation angles, either way

enum class Expression { neutral, happy, sad, angry, scared };
inline constexpr int kExpressionCount = 5;

class LookLibrary {
 public:
  // Reads a library; false with a message naming the file and the entry on bad data.
  bool LoadFile(const std::filesystem::path& file, std::string* error);
  bool LoadJson(const nlohmann::json& json, const std::string& fileName, std::string* error);
  bool empty() const { return figures_.empty(); }

  // The look of a figure: its kind's defaults, then `base`, then each overlay in order (any may
  // be null). An unknown kind or style warns once, naming the figure `who`, and is left out.
  void Resolve(const engine::Look* base, const std::vector<const engine::Look*>& overlays,
               const engine::SceneObject& who, ResolvedLook& out) const;
  // What of `look` the library does not know: the field and why ("hair", "\"balt\" is not a
  // hair style of poses/looks.json (bald, bun, ...)"), or nothing when it knows every name.
  std::optional<std::pair<std::string, std::string>> Problem(const engine::Look& look) const;

  // The colour role of a template part by its object name ("Torso": top), or -1.
  int RoleOfPart(const std::string& objectName) const;
  // The face an animation state shows (states not listed look neutral).
  Expression ExpressionOf(const std::string& state) const;
  const LookStyle& Face(Expression expression) const { return faces_[static_cast<int>(expression)]; }

  const FigureKind* FindFigure(const std::string& name) const;
  // A style of a category ("hair", "headwear", "legs", "sleeves", "extras"), or nullptr.
  const LookStyle* FindStyle(const std::string& category, const std::string& name) const;

 private:
  const LookStyle* StyleOrWarn(const std::string& category, const std::string& name,
                               const engine::SceneObject& who) const;
  void Warn(const std::string& key, const engine::SceneObject& who, const std::string& what) const;

  std::map<std::string, FigureKind> figures_;
  std::map<std::string, std::map<std::string, LookStyle>> styles_;
  std::map<std::string, int> partRoles_;
  std::array<LookStyle, kExpressionCount> faces_;
  std::map<std::string, Expression> expressions_;
  mutable std::set<std::string> warned_;
};

}  // namespace render
