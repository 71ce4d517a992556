// contact_sheet: one level played in a window through both answers of every event (paths 000
// and 111), one thumbnail per shot at the frame the framing check looks at (the shot's last
// frame on screen; the frame before the tap for the shot the answers are given over), with the
// free area's edges drawn across it and a ring on each subject's head (green: in the free area
// and legible; orange: not, as the shot means; red: not, a fault), labelled with the shot, its
// commands and each subject with its legibility figures (the share seen, the skull's height in
// canvas units, the facing of the person in need), tiled into one PNG.
//
// The level is played twice per path (app/window/shot_play.h): once without drawing, to cut it
// into shots, then again, drawing and measuring only the frames to keep.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include <nlohmann/json.hpp>

#include "app/core/data_dirs.h"
#include "app/core/framing.h"
#include "app/core/legibility.h"
#include "app/core/options.h"
#include "app/core/session.h"
#include "app/window/shot_play.h"
#include "app/window/window_loop.h"
#include "engine/world.h"
#include "render/renderer.h"
#include "tools/sheet_image.h"

namespace {

namespace fs = std::filesystem;
using crossroads::Shot;
using crossroads::ShotSample;

constexpr int kScale = 4;  // the thumbnail is the 720x1280 frame shrunk this many times
constexpr int kThumbW = 720 / kScale, kThumbH = 1280 / kScale;
constexpr int kLabelH = 30 + 12 * 4;  // the shot, its commands, up to four subjects
constexpr int kGap = 8;

using tools::Font;
using tools::Image;
using tools::Rgba;

// One cell of the sheet. The first play supplies the shot and sample, the second the pixels and
// their size.
struct Frame {
  Shot shot;
  ShotSample sample;
  // True for the sample taken at the answers, false for the one at the shot's end; one shot can
  // give both.
  bool choice = false;
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
};

struct Args {
  int level = 1;
  fs::path out;
  fs::path content = crossroads::DefaultContentDir();
  int columns = 6;
};

// The shots of one answer path, with the frames the framing check sampled, drawn.
bool ShootPath(const Args& args, const std::vector<int>& answers, std::vector<Frame>& frames, std::string& error) {
  std::map<std::uint64_t, std::vector<std::uint8_t>> pixels;
  int width = 0, height = 0;
  crossroads::ShotPlay play;
  play.level = args.level;
  play.answers = answers;
  play.content = args.content;
  play.saveDir = fs::temp_directory_path() / ("crossroads-sheet-" + std::to_string(getpid()));
  play.draw = true;
  play.atSample = [&](crossroads::WindowLoop& loop, std::uint64_t frame) {
    pixels[frame] = loop.ReadPixels();
    width = loop.width();
    height = loop.height();
  };
  std::vector<Shot> shots;
  if (!crossroads::PlayShots(play, shots, error)) return false;
  for (const Shot& shot : shots) {
    for (bool choice : {true, false}) {
      const auto& sample = choice ? shot.choice : shot.end;
      if (!sample) continue;
      const auto it = pixels.find(sample->frame);
      if (it == pixels.end()) {
        error = shot.Id() + ": frame " + std::to_string(sample->frame) + " was not drawn";
        return false;
      }
      frames.push_back({shot, *sample, choice, it->second, width, height});
    }
  }
  return true;
}

// A subject out of the free area or not legible: as the shot means (an entry on the lists of
// intended exceptions), or a fault.
void Judge(const Frame& f, const crossroads::Framed& s, bool& faulty, bool& intended) {
  faulty = intended = false;
  if (!s.problem.empty()) (crossroads::IntendedOtherwise(f.shot, s) ? intended : faulty) = true;
  for (const crossroads::Illegible& i : crossroads::LegibilityProblems(f.shot, s)) (i.intended ? intended : faulty) = true;
}

void DrawCell(Image& sheet, const Font& font, const Frame& f, int x, int y) {
  sheet.PutThumbnail(f.rgba, f.width, f.height, x, y, kScale, kThumbW, kThumbH);
  const Rgba edge{255, 230, 60, 230};
  const auto toY = [&](float canvasY) { return y + static_cast<int>(std::lround((1280.0f - canvasY) / kScale)); };
  sheet.Line(x, x + kThumbW - 1, toY(f.sample.area.top), edge);
  if (f.sample.area.bottom > 0.0f) sheet.Line(x, x + kThumbW - 1, toY(f.sample.area.bottom), edge);
  for (const crossroads::Framed& s : f.sample.subjects) {
    bool faulty = false, intended = false;
    Judge(f, s, faulty, intended);
    const Rgba colour = faulty ? Rgba{255, 40, 40, 255} : intended ? Rgba{255, 170, 40, 255} : Rgba{40, 230, 80, 255};
    sheet.Ring(static_cast<float>(x) + s.centre.x / kScale, static_cast<float>(toY(s.centre.y)),
               std::max(3.0f, s.radius / kScale), colour, x, y, x + kThumbW, y + kThumbH);
  }
  const int text = y + kThumbH + 13;
  const Rgba ink{235, 235, 240, 255};
  font.Draw(sheet, f.shot.Id() + (f.choice ? " choice" : "") + "  f" + std::to_string(f.sample.frame), x, text, 12.0f,
            ink, kThumbW);
  font.Draw(sheet, f.shot.commands, x, text + 14, 11.0f, {170, 180, 200, 255}, kThumbW);
  // One line per subject: its name, the share seen, the skull's height, the facing of the
  // person in need ("!" marks it), and where it falls out of the free area.
  int line = 0;
  for (const crossroads::Framed& s : f.sample.subjects) {
    if (line == 4) break;
    bool faulty = false, intended = false;
    Judge(f, s, faulty, intended);
    std::string who = s.who + (s.inNeed ? "!" : "") + " " + crossroads::SeenSummary(s);
    if (!s.problem.empty()) who += " (" + s.problem + ")";
    const Rgba colour = faulty ? Rgba{255, 120, 110, 255} : intended ? Rgba{255, 190, 90, 255} : Rgba{140, 230, 150, 255};
    font.Draw(sheet, who, x, text + 28 + 12 * line++, 11.0f, colour, kThumbW);
  }
  if (line == 0) font.Draw(sheet, "no subject", x, text + 28, 11.0f, {140, 230, 150, 255}, kThumbW);
}

// Frames that break the framing or legibility rules and are not on the lists of intended
// exceptions.
bool Faulty(const Frame& f) {
  for (const crossroads::Framed& s : f.sample.subjects) {
    bool faulty = false, intended = false;
    Judge(f, s, faulty, intended);
    if (faulty) return true;
  }
  return false;
}

int Usage(const std::string& message) {
  if (!message.empty()) std::cerr << "contact_sheet: " << message << '\n';
  std::cerr << "Usage: contact_sheet --level N --out FILE [--content DIR] [--columns C]\n"
               "  Plays level template N (1 to 5) in a window through the answer paths 000 and\n"
               "  111 and writes one PNG with a thumbnail of each shot and its subjects' legibility\n"
               "  figures (see docs/levels.md).\n";
  return message.empty() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--help" || arg == "-h") return Usage("");
    if (arg == "--level") {
      args.level = std::atoi(value().c_str());
    } else if (arg == "--out") {
      args.out = value();
    } else if (arg == "--content") {
      args.content = value();
    } else if (arg == "--columns") {
      args.columns = std::max(1, std::atoi(value().c_str()));
    } else {
      return Usage("unknown option " + arg);
    }
  }
  if (args.level < 1 || args.level > 5) return Usage("--level takes 1 to 5");
  if (args.out.empty()) return Usage("--out is missing");
  crossroads::RegisterAllComponents();

  std::vector<Frame> frames;
  std::set<std::string> seen;
  for (const std::vector<int>& answers : {std::vector<int>{0, 0, 0}, std::vector<int>{1, 1, 1}}) {
    std::string error;
    std::vector<Frame> path;
    std::cerr << "level " << args.level << ", answers " << answers[0] << answers[1] << answers[2] << "...\n";
    if (!ShootPath(args, answers, path, error)) {
      std::cerr << "contact_sheet: " << error << '\n';
      return 1;
    }
    // The introductions play alike on both paths; each is shown once.
    for (Frame& f : path) {
      const std::string key = f.shot.Id() + (f.choice ? " choice" : "");
      if (f.shot.part == "intro" && !seen.insert(key).second) continue;
      if (f.shot.part != "intro") seen.insert(key + " " + std::to_string(answers[0]));
      frames.push_back(std::move(f));
    }
  }
  const int columns = std::min<int>(args.columns, std::max<int>(1, static_cast<int>(frames.size())));
  const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
  Image sheet(kGap + columns * (kThumbW + kGap), kGap + rows * (kThumbH + kLabelH + kGap), {28, 30, 38, 255});
  Font font;
  const fs::path fontDir = crossroads::DefaultFontDir();
  if (!font.Load(fontDir / "DejaVuSans.ttf")) {
    std::cerr << "contact_sheet: cannot read the font in " << fontDir.string() << '\n';
    return 1;
  }
  int failing = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    DrawCell(sheet, font, frames[i], kGap + col * (kThumbW + kGap), kGap + row * (kThumbH + kLabelH + kGap));
    failing += Faulty(frames[i]) ? 1 : 0;
  }
  if (!sheet.WritePng(args.out)) {
    std::cerr << "contact_sheet: cannot write " << args.out << '\n';
    return 1;
  }
  std::cout << args.out.string() << ": " << frames.size() << " shots, " << failing
            << " with a subject out of the free area or not legible that the checks do not expect\n";
  return 0;
}
