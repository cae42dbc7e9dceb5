/*
 * Describes the design's text fonts and loads the font files behind them. The small constructors
 * only fill in family, size, weight and axes; `load_fonts` puts the faces into `UiFonts`, the
 * program fonts first and the system UI family after them, and leaves a `DesignFonts` resource
 * that records what was loaded. The system family comes from the `SystemUiLookup` resource if
 * there is one, else from fontconfig.
 */
#include "tsr_design/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <woff2/decode.h>

#include <algorithm>
#include <charconv>

#include "common/read_file.hpp"
#include "embedded_fonts.hpp"

namespace tsr_design::tokens {

namespace {

// `to_chars` ignores the locale, so the decimal sign is always a point; a decimal comma would
// clash with the commas that separate the axes. The shortest form of a float fits well within 32
// bytes.
std::string number(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Variable faces take their weight from the "wght" axis; static faces
// ignore it.
std::string axes(float optical_size, float weight) {
  // The optical size stays within 17 to 96: size 13 at weight 400 gives "opsz" 17, "wght" 400.
  return "\"opsz\" " + number(std::clamp(optical_size, 17.0f, 96.0f)) + ", \"wght\" " + number(weight);
}

ui::TextFont stack_font(ui::Val size, float optical_size, float weight, bool italic) {
  ui::TextFont f;
  f.family = std::string(kUiFontStack);
  f.size = size;
  f.weight = weight;
  f.italic = italic;
  f.axes = axes(optical_size, weight);
  return f;
}

// Returns null for a file that cannot be read, which `load_fonts` then skips.
richtext::FontData read_file(const std::string& path) {
  auto bytes = common::read_file(path);
  if (!bytes) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

// No embedded subset comes near this; it bounds what a damaged file can ask for.
constexpr std::size_t kDecodedLimit = std::size_t{64} << 20;

richtext::FontData decode(std::span<const std::uint8_t> bytes, bool woff2) {
  if (!woff2) return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  // This is the size the file announces, 0 if its header is unreadable, so the limit is checked
  // before any memory is taken.
  const std::size_t size = woff2::ComputeWOFF2FinalSize(bytes.data(), bytes.size());
  if (size == 0 || size > kDecodedLimit) return nullptr;
  std::vector<std::uint8_t> out(size);
  woff2::WOFF2MemoryOut sink(out.data(), out.size());
  if (!woff2::ConvertWOFF2ToTTF(bytes.data(), bytes.size(), &sink)) return nullptr;
  // Cuts the buffer down to the bytes really written, which can be fewer than announced.
  out.resize(sink.Size());
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(out));
}

}  // namespace

// Sized in pixels, whereas the fonts below go through `text_px` and so scale with the root size.
ui::TextFont pixel_font(float size) { return stack_font(ui::Val::px(size), size, 400, false); }
ui::TextFont font(float size) { return stack_font(text_px(size), size, 400, false); }
ui::TextFont font_bold(float size) { return stack_font(text_px(size), size, 700, false); }
ui::TextFont font_italic(float size) { return stack_font(text_px(size), size, 400, true); }

ui::TextFont font_mono(float size) {
  ui::TextFont f;
  f.family = std::string(kMonoFamily);
  f.size = text_px(size);
  return f;
}

ui::TextFont tabular(ui::TextFont f) {
  f.features = "\"tnum\"";
  return f;
}

// One rem equals 20 points, so 13 points become 0.65 rem.
ui::Val text_px(float points) { return ui::Val::rem(points / 20.0f); }

ui::LetterSpacing ui_letter_spacing(const ui::TextFont& f) {
  // A comma means a list of families, as in the UI stack; only that gets the tighter spacing, and
  // a single family keeps the default.
  if (f.family.find(',') != std::string::npos) return ui::LetterSpacing{-0.2f};
  return ui::LetterSpacing{};
}

namespace ty {
ui::TextFont body() { return font(13); }
ui::TextFont small() { return font(11); }
ui::TextFont tag() { return font(10); }
ui::TextFont micro() { return font_bold(10); }
ui::TextFont title() { return font_bold(13); }
ui::TextFont strong() {
  ui::TextFont f = font(13);
  f.weight = 600;
  // `font` has already written weight 400 into the axes, so they must be rebuilt, or variable
  // faces would stay at 400.
  f.axes = axes(13, 600);
  return f;
}
ui::TextFont mono() { return font_mono(11); }
}  // namespace ty

void TextBundle::insert_into(ecs::World& world, ecs::Entity e) && {
  world.insert(e, std::move(text));
  world.insert(e, std::move(font));
  world.insert(e, letter_spacing);
  world.insert(e, color);
  world.insert(e, layout);
}

void TextBundle::insert_into(ecs::EntityCommands& e) && {
  e.insert(std::move(text), std::move(font), letter_spacing, color, layout);
}

TextBundle text(std::string content, ui::TextFont f, ui::Color color) {
  TextBundle b;
  b.text = ui::Text{std::move(content)};
  // Must come before the move below, which empties `f`.
  b.letter_spacing = ui_letter_spacing(f);
  b.font = std::move(f);
  b.color = ui::TextColor{color};
  return b;
}

// Asks fontconfig which family stands for "system-ui", then lists the files of that family.
// Returns nothing if any step fails or no file is found.
std::optional<SystemUiFamily> fontconfig_system_ui() {
  if (!FcInit()) return std::nullopt;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("system-ui"));
  if (!pattern) return std::nullopt;
  // `FcFontMatch` expects a pattern that has been through both substitutions.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<SystemUiFamily> out;
  FcChar8* family = nullptr;
  // The string is owned by `match`, which is therefore destroyed only at the end, after the
  // listing has used the name.
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
    SystemUiFamily found{reinterpret_cast<const char*>(family), {}};
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, family);
    FcObjectSet* fields = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet* set = FcFontList(nullptr, want, fields)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
          found.files.emplace_back(reinterpret_cast<const char*>(file));
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(fields);
    FcPatternDestroy(want);
    // Fontconfig promises no order for the list; sorting keeps the load order stable from run to
    // run.
    std::sort(found.files.begin(), found.files.end());
    if (!found.files.empty()) out = std::move(found);
  }
  FcPatternDestroy(match);
  return out;
}

// A font that fails to decode is logged and left out; the others still load.
std::vector<ProgramFont> program_fonts() {
  std::vector<ProgramFont> out;
  for (const detail::EmbeddedFont& f : detail::embedded_fonts()) {
    auto bytes = decode(f.bytes, f.woff2);
    if (!bytes) {
      ecs::log::error(std::string("the embedded font ") + std::string(f.face) + " could not be decoded");
      continue;
    }
    out.push_back({f.family, f.face, std::move(bytes)});
  }
  return out;
}

void load_fonts(ecs::World& world) {
  ui::UiFonts& fonts = world.init_resource<ui::UiFonts>();
  DesignFonts loaded;
  const SystemUiLookup* lookup = world.get_resource<SystemUiLookup>();
  // A lookup resource with no `find` function means no system font at all; fontconfig is asked
  // only when the resource is absent.
  const std::optional<SystemUiFamily> system =
      lookup ? (lookup->find ? lookup->find() : std::nullopt) : fontconfig_system_ui();
  if (system)
    ecs::log::debug("UI system font family: " + system->family);
  else
    ecs::log::warn("System UI font unavailable; using Public Sans for the UI");
  // The program fonts first: the first family added (Fira Sans) stays the
  // default sans-serif of UI text that names no family.
  for (ProgramFont& f : program_fonts()) {
    auto families = fonts.add_font(std::move(f.bytes), f.family);
    if (families.empty()) {
      // The embedded files are checked at build time; a failure here is a broken build.
      ecs::log::error(std::string("the embedded font ") + std::string(f.face) + " holds no face");
      std::abort();
    }
    loaded.fonts.push_back({std::string(f.family), std::string(f.face), std::move(families)});
  }
  // The stack's first entry is the generic "system-ui": it names exactly the
  // family found here, or nothing, so that Public Sans takes over. The
  // collection's own lookup runs first so that it cannot fill it later.
  std::vector<richtext::FamilyId> system_ids;
  // Several files of one family can report the same id, so each id is kept once, in the order of
  // the sorted files.
  if (system)
    for (const std::string& file : system->files)
      if (auto bytes = read_file(file))
        for (richtext::FamilyId id : fonts.add_font(std::move(bytes), system->family))
          if (std::find(system_ids.begin(), system_ids.end(), id) == system_ids.end()) system_ids.push_back(id);
  auto& collection = fonts.collection();
  (void)collection.generic_families(richtext::Generic::SystemUi);
  collection.set_generic_families(richtext::Generic::SystemUi, system_ids);
  // Recorded only if at least one file gave a face; a family that was found but could not be
  // loaded leaves the name unset.
  if (!system_ids.empty()) loaded.system_ui_family = system->family;
  world.insert_resource(std::move(loaded));
}

}  // namespace tsr_design::tokens
