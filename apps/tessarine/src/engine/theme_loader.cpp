/*
 * Reads theme files (manifests, scene recipes, layout scripts, shapes, fonts and pictures) in the
 * background and installs them. ThemeAssets::prepare works out the names a document needs and
 * starts a read for those without an entry; install_finished polls the reads and hands the bytes
 * on by kind of file. The assets map holds one state per name between the two: Loading, then
 * Installed, Ready or Failed. Installing a manifest or recipe clears the prepared version, so the
 * next prepare lists the needed names again.
 */
#include "tessarine/engine/theme_loader.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/utf8.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/webfont.hpp"
#include "ecs/log.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "deck_runtime/fonts.hpp"
#include "tsr_deck/css.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/scene_recipe.hpp"
#include "tsr_deck/layout_script.hpp"
#include "tsr_deck/shapes.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_model/resources.hpp"
#include "tsr_model/themes/theme.hpp"
#include "ui/text.hpp"

namespace tessarine::engine::theme_loader {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_theme_picture(std::string_view name) { return tsr_deck::theme_assets::image_path(name).has_value(); }

bool is_theme_font_file(std::string_view name) {
  for (const auto& [family, file] : tsr_deck::theme_assets::fonts())
    if (file == name) return true;
  return false;
}

const tsr_deck::scene::recipe::Part* recipe_part(std::string_view name) {
  for (const auto& part : tsr_deck::scene::recipe::catalog())
    if (part.recipe_path() == name) return &part;
  return nullptr;
}

const tsr_model::themes::Theme* manifest_theme(std::string_view name) {
  for (const auto& theme : tsr_model::themes::catalog())
    if (theme.manifest_path() == name) return &theme;
  return nullptr;
}

// Runs on an I/O task. The result holds either the bytes or an error message, and install_finished
// tells the two apart by type.
ReadResult fetch(std::string name) {
  auto path = tsr_model::resources::asset_root() / name;
  std::error_code error;
  // A program run from its build folder (whose asset root is the source
  // tree) finds the theme fonts the build copied.
  if (!std::filesystem::is_regular_file(path, error)) {
    const auto built = tsr_model::resources::build_assets() / name;
    if (std::filesystem::is_regular_file(built, error)) path = built;
  }
  if (!std::filesystem::is_regular_file(path, error)) {
    if (error) return error.message();
    return std::make_error_code(std::errc::no_such_file_or_directory).message();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::make_error_code(std::errc::permission_denied).message();
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::make_error_code(std::errc::io_error).message();
  return bytes;
}

}  // namespace

Asset request(std::string_view name) {
  // The task gets its own copy of the name, because the caller's view may be gone before the read
  // runs.
  return Loading{ecs::io_task_pool().spawn([name = std::string(name)] { return fetch(name); })};
}

// Gives 0 for the CJK fallback font, 1 for the emoji one and 2 for a name that is neither. Callers
// compare with 2 to tell other files from fallback fonts.
int fallback_at(std::string_view name) {
  if (name == deck_text::path(deck_text::FallbackFont::Cjk)) return 0;
  if (name == deck_text::path(deck_text::FallbackFont::Emoji)) return 1;
  return 2;
}

DocumentVersion document(const state::Studio& studio) {
  return {studio->id.value, studio->derived_revision, studio->props.revision()};
}

// Collects the families set by properties rather than by the theme. A style or css value yields
// just its font-family declaration, while another key containing font yields its whole text.
// Values that aren't text are skipped.
std::vector<std::pair<std::string, std::string>> font_overrides(const state::Studio& studio) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto& props = studio->props;
  for (const auto& target : props.targets()) {
    for (const auto& key : props.keys(target)) {
      const auto value = props.get(target, key);
      if (!value) continue;
      const auto text = value->as_str();
      if (!text) continue;
      if (key == "style" || key.ends_with("css")) {
        if (auto family = tsr_deck::css::declaration(*text, "font-family")) out.emplace_back(key, std::string(*family));
      } else if (key.find("font") != std::string::npos) {
        out.emplace_back(key, std::string(*text));
      }
    }
  }
  return out;
}

// Returns early while neither the document version nor with_scene has changed. Otherwise it builds
// the full set of needed names, starts the reads that are lacking and drops pictures no longer
// needed.
void ThemeAssets::prepare(const state::Studio& studio, std::span<const tsr_blocks::Block> blocks, bool with_scene) {
  const auto now = document(studio);
  if (prepared && prepared->version == now && prepared->with_scene == with_scene) return;
  // Has to be worked out before prepared is overwritten. It is true on a first run, for another
  // session and after install_finished cleared prepared, and it lets failed files be tried again.
  const bool refresh = !prepared || prepared->version.session != now.session;
  prepared = Prepared{now, with_scene};

  std::set<std::string, std::less<>> next;
  for (const auto& path : image_paths(studio, blocks))
    if (auto file = tsr_deck::theme_assets::image_path(path)) next.insert(std::move(*file));
  std::vector<std::string> families;
  if (const auto* theme = tsr_model::themes::chosen(studio->props)) {
    next.insert(theme->manifest_path());
    families = theme->fonts_resolved(&studio->props);
  }
  for (const auto& [key, family] : font_overrides(studio)) {
    const auto wanted_text = ascii_lower(family);
    // A value may list several families, so the theme families are searched for inside it without
    // regard to ASCII case: "inter, sans-serif" matches a theme family named Inter. A value that
    // matches none adds nothing.
    for (const auto& theme_family : tsr_deck::theme_assets::families())
      if (wanted_text.find(ascii_lower(theme_family)) != std::string::npos) families.push_back(theme_family);
  }
  for (const auto& [family, file] : tsr_deck::theme_assets::fonts())
    if (std::find(families.begin(), families.end(), family) != families.end()) next.insert(file);
  // The layout script is wanted even without the scene; recipe parts and their dependencies need
  // both with_scene and a spatial arrangement.
  if (auto script = tsr_deck::spatial::arrangement(studio->props).script()) next.insert(*script);
  if (with_scene && tsr_deck::spatial::arrangement(studio->props).is_spatial()) {
    const auto named = tsr_deck::scene::parts(studio->props);
    for (const auto& part : tsr_deck::scene::recipe::catalog()) {
      if (std::find(named.begin(), named.end(), part.id()) == named.end()) continue;
      next.insert(part.recipe_path());
      if (auto dependency = part.dependency()) next.insert(std::move(*dependency));
    }
  }

  for (const auto& name : next) {
    auto it = assets.find(name);
    // A failed entry is dropped, and so read again, on a refresh or when its name was not in the
    // last wanted set. Otherwise it stays, which keeps a missing file from being read at every
    // document change.
    if (it != assets.end() && (refresh || !wanted.contains(name)) && std::holds_alternative<Failed>(it->second)) {
      assets.erase(it);
      it = assets.end();
    }
    if (it == assets.end()) assets.emplace(name, request(name));
  }
  // Only pictures are dropped, since their bytes stay in the map. Other entries remain so that
  // their files aren't read and installed twice.
  std::erase_if(assets, [&](const auto& entry) { return is_theme_picture(entry.first) && !next.contains(entry.first); });
  wanted = std::move(next);
}

// These files are not added to wanted, so a sample the document doesn't need neither holds up
// waiting nor reports an error. An existing entry in any state, Failed included, is left alone.
bool ThemeAssets::sample_fonts(std::span<const std::string> families) {
  bool started = false;
  for (const auto& [family, file] : tsr_deck::theme_assets::fonts()) {
    if (std::find(families.begin(), families.end(), family) == families.end()) continue;
    if (assets.contains(file)) continue;
    assets.emplace(file, request(file));
    started = true;
  }
  return started;
}

bool ThemeAssets::waiting() const {
  for (const auto& name : wanted) {
    if (fallback_at(name) != 2) continue;
    const auto it = assets.find(name);
    if (it != assets.end() && std::holds_alternative<Loading>(it->second)) return true;
  }
  return false;
}

std::optional<std::string> ThemeAssets::failed_resource() const {
  for (const auto& name : wanted) {
    if (fallback_at(name) != 2) continue;
    const auto it = assets.find(name);
    if (it != assets.end() && std::holds_alternative<Failed>(it->second)) return name;
  }
  return std::nullopt;
}

// Returns a copy of the bytes, or nothing for an unknown reference or a picture still loading or
// failed.
std::optional<std::vector<std::uint8_t>> ThemeAssets::image(std::string_view reference) const {
  const auto file = tsr_deck::theme_assets::image_path(reference);
  if (!file) return std::nullopt;
  const auto it = assets.find(*file);
  if (it == assets.end()) return std::nullopt;
  if (const auto* ready = std::get_if<Ready>(&it->second)) return ready->bytes;
  return std::nullopt;
}

SyncOutcome install_finished(ThemeAssets& assets, deck_text::Fonts& fonts, ui::UiFonts* ui_fonts,
                             deck_runtime::fonts::DeckFonts* deck_fonts) {
  SyncOutcome out;
  for (auto& [name, asset] : assets.assets) {
    auto* loading = std::get_if<Loading>(&asset);
    if (!loading) continue;
    auto polled = loading->read.poll();
    if (polled.pending()) {
      out.still_loading = true;
      continue;
    }
    // The entry becomes Failed either way, but an error is reported only for a wanted name. The
    // continue after each call skips completed, so that flag stands for successes alone.
    const auto fail = [&](const std::string& error) {
      if (assets.wanted.contains(name)) out.errors.push_back("Could not load " + name + ": " + error);
      asset = Failed{};
    };
    if (!polled.ready() || !polled.value) {
      fail("the read was stopped");
      continue;
    }
    if (const auto* error = std::get_if<std::string>(&*polled.value)) {
      fail(*error);
      continue;
    }
    auto bytes = std::get<std::vector<std::uint8_t>>(std::move(*polled.value));
    // A view into bytes, so it must not be used once bytes has been moved away.
    const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    const auto* theme = manifest_theme(name);
    const auto* part = theme ? nullptr : recipe_part(name);
    if (theme || part) {
      // Theme manifests and scene recipe parts install alike: both reshape the scene.
      if (auto installed = theme ? theme->install(text) : part->install(text); !installed) {
        fail(installed.error());
        continue;
      }
      assets.prepared.reset();
      out.scene_installed = true;
      out.manifest_installed = true;
      asset = Installed{};
    } else if (name.ends_with(".rhai")) {
      if (!common::is_valid_utf8(text)) {
        fail("stream did not contain valid UTF-8");
        continue;
      }
      if (auto installed = tsr_deck::layout_script::install(name, text); !installed) {
        fail(installed.error());
        continue;
      }
      out.scene_installed = true;
      asset = Installed{};
    } else if (name.ends_with(".glb")) {
      if (auto installed = tsr_deck::shapes::install(name, bytes); !installed) {
        fail(installed.error());
        continue;
      }
      out.scene_installed = true;
      asset = Installed{};
    } else if (fallback_at(name) == 2 && !is_theme_font_file(name)) {
      // Neither a fallback font nor a listed theme font, so it is taken as a picture: the bytes
      // stay here for image() and no installer is called.
      out.reload_pictures.push_back(name);
      asset = Ready{std::move(bytes)};
    } else {
      auto prepared = deck_text::webfont::prepare_font(std::move(bytes));
      if (!prepared) {
        fail(prepared.error().display());
        continue;
      }
      const int kind = fallback_at(name);
      const std::optional<deck_text::FallbackFont> fallback =
          kind == 0 ? std::optional(deck_text::FallbackFont::Cjk)
                    : kind == 1 ? std::optional(deck_text::FallbackFont::Emoji) : std::nullopt;
      // This registration can fail, so it comes before the other font stores are touched and a
      // refused font reaches none of them.
      if (auto registered = fonts.register_font_data(*prepared, std::nullopt, fallback); !registered) {
        fail(registered.error().display());
        continue;
      }
      if (ui_fonts != nullptr) ui_fonts->add_font(*prepared);
      deck_text::add_loaded_font_data(*prepared, std::nullopt, fallback);
      if (deck_fonts != nullptr) deck_fonts->add_host_font(*prepared, std::nullopt, fallback);
      out.fonts_changed = true;
      asset = Installed{};
    }
    out.completed = true;
  }
  return out;
}

}  // namespace tessarine::engine::theme_loader
