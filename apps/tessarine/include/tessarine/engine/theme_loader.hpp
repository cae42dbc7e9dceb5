// The theme loader: which theme files under the asset root the open
// document needs (manifest, fonts, pictures, layout script, shapes, recipe
// parts), a background read of each on the I/O pool, and the install of
// each finished read into the registry that uses it. It also holds back one
// presentation request until the theme's files are there.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ecs/task.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/session.hpp"

namespace tsr_blocks {
class Block;
}
namespace tessarine::state {
class Studio;
}
namespace deck_text {
class Fonts;
}
namespace ui {
class UiFonts;
}
namespace deck_runtime::fonts {
struct DeckFonts;
}

namespace tessarine::engine::theme_loader {

// The bytes of a file, or the system's error text.
using ReadResult = std::variant<std::vector<std::uint8_t>, std::string>;

struct Loading {
  ecs::Task<ReadResult> read;
};
struct Ready {
  std::vector<std::uint8_t> bytes;
};
struct Installed {};
struct Failed {};
using Asset = std::variant<Loading, Ready, Installed, Failed>;

// (session, derived block revision, property revision).
struct DocumentVersion {
  std::uint64_t session = 0;
  std::uint64_t blocks = 0;
  std::uint64_t props = 0;
  friend bool operator==(const DocumentVersion&, const DocumentVersion&) = default;
};

struct Prepared {
  DocumentVersion version;
  bool with_scene = false;
};

struct Pending {
  DocumentVersion version;
  tsr_app_commands::command::Command command;  // the presentation request, kept intact
};

struct ThemeAssets {
  std::optional<DocumentVersion> version;
  std::optional<Pending> pending;
  std::optional<Prepared> prepared;
  std::map<std::string, Asset, std::less<>> assets;
  std::set<std::string, std::less<>> wanted;

  // Decides the wanted files of the document and starts reads of the new
  // ones; drops theme pictures no longer wanted.
  void prepare(const state::Studio& studio, std::span<const tsr_blocks::Block> blocks, bool with_scene);
  // Starts reading the shipped font files of these families (names equal
  // exactly), each file once; the font picker's samples need them. True
  // when a read started.
  bool sample_fonts(std::span<const std::string> families);
  // A wanted file other than a fallback font is still loading.
  bool waiting() const;
  // The first wanted file (by name) that failed, other than a fallback font.
  std::optional<std::string> failed_resource() const;
  // The fetched bytes of the theme picture a reference names.
  std::optional<std::vector<std::uint8_t>> image(std::string_view reference) const;
};

// What one `sync` pass did.
struct SyncOutcome {
  bool completed = false;
  bool fonts_changed = false;
  bool scene_installed = false;
  bool manifest_installed = false;
  bool still_loading = false;
  // "Could not load {}: {}" for a wanted file that failed, in name order.
  std::vector<std::string> errors;
  // A pending presentation that may start now.
  std::optional<tsr_app_commands::command::Command> start;
  // Picture references whose entries the picture table must forget.
  std::vector<std::string> reload_pictures;
};

// Reads the file under the asset root on the I/O pool.
Asset request(std::string_view name);
// 0 for the first built-in fallback font's path, 1 for the second, 2 else.
int fallback_at(std::string_view name);
DocumentVersion document(const state::Studio& studio);
// The font families the document's properties name: "font-family" of a
// "style" or "…css" value, else a text under a key with "font" in it.
std::vector<std::pair<std::string, std::string>> font_overrides(const state::Studio& studio);

// Installs every finished read into its registry; fonts also into the UI
// text collection and the presentation's deck fonts when given.
SyncOutcome install_finished(ThemeAssets& assets, deck_text::Fonts& fonts, ui::UiFonts* ui_fonts,
                             deck_runtime::fonts::DeckFonts* deck_fonts);

}  // namespace tessarine::engine::theme_loader
