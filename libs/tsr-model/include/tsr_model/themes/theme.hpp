// Themes: named packages of design defaults below the asset root. The theme
// catalog ("themes/catalog.json") lists them; each theme's manifest holds
// default values of deck-level keys, design tokens, artwork, shaders,
// programs, scripts, keyframe animations and code colour themes. Catalog and
// manifests load on first use and stay until the process ends. Themes are
// read-only data: nothing here writes theme files.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/keyframes/track.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::themes {

using props::PropValue;

struct ThemeShader {
  std::optional<std::string> title;
  std::shared_ptr<const std::string> source;
  float speed = 1.0f;
  std::array<float, 4> params{};
  std::vector<PropValue> colors;
  std::optional<PropValue> base;
};

struct ThemeProgram {
  std::optional<std::string> title;
  std::shared_ptr<const std::string> source;
};

struct ThemeScript {
  std::string trigger;
  std::string source;
  // Parameter values as compact JSON texts, ordered by name.
  std::map<std::string, std::string, std::less<>> params;
};

struct ThemeCodeTheme {
  std::optional<std::string> title;
  std::string base;
  std::optional<std::string> background, plain, keyword, type, function, string, number, comment,
      attribute, punctuation, ink, tint;
  std::optional<std::vector<std::string>> bold, italic;
};

// A theme animation: one keyframe track per animated property.
using ThemeAnimation = std::vector<keyframes::Track>;

struct Manifest {
  std::vector<std::pair<std::string, PropValue>> values;
  std::map<std::string, PropValue, std::less<>> tokens;
  std::map<std::string, std::string, std::less<>> masters;
  std::map<std::string, ThemeAnimation, std::less<>> animations;
  std::map<std::string, ThemeScript, std::less<>> scripts;
  std::map<std::string, std::string, std::less<>> artwork;
  std::map<std::string, ThemeShader, std::less<>> shaders;
  std::map<std::string, ThemeProgram, std::less<>> transitions;
  std::map<std::string, ThemeProgram, std::less<>> effects;
  std::map<std::string, ThemeCodeTheme, std::less<>> code_themes;
};

// A manifest file: a list of [key, value] pairs, or the manifest object.
// The error is the reader's syntax message with its position, or "data did
// not match any variant of untagged enum ManifestFile".
std::expected<Manifest, std::string> read_manifest(std::string_view text);

class Theme {
 public:
  Theme(std::string id, std::string title, std::string description, std::string manifest);

  const std::string& id() const { return id_; }
  const std::string& title() const { return title_; }
  const std::string& description() const { return description_; }
  // The manifest's path relative to the asset root.
  const std::string& manifest_path() const { return manifest_; }

  // The manifest, read on first use; null when it cannot be loaded (each
  // call tries again and reports "Could not load {}: {}").
  const Manifest* bundle() const;
  // Stores a decoded manifest unless one is stored already (which counts as
  // success); the error is "{manifest path}: {decoder error}".
  std::expected<void, std::string> install(std::string_view bytes) const;

  // The first value of the manifest for the key, unexpanded.
  std::optional<PropValue> raw(std::string_view key) const;
  std::optional<PropValue> token(std::string_view name) const;
  // The value with its references resolved against this theme's tokens,
  // the deck's "theme.token.{name}" first when a store is given.
  std::optional<PropValue> expand_with(const props::Props* store, const PropValue& value) const;

  // Lookups over the manifest; each answers none or empty while it cannot
  // be loaded.
  // The first value of the key, expanded; none when absent or unresolvable.
  std::optional<PropValue> resolved(const props::Props* store, std::string_view key) const;
  std::optional<PropValue> get_with(const props::Props* store, std::string_view key) const {
    return resolved(store, key);
  }
  // The resolved texts of the keys ending in "font", each once, in order.
  std::vector<std::string> fonts_resolved(const props::Props* store) const;
  std::vector<std::string> fonts_with(const props::Props* store) const { return fonts_resolved(store); }
  // The resolved normal, roughness, brushed and environment maps, in order.
  std::vector<std::string> surface_images_with(const props::Props* store) const;
  const ThemeShader* shader(std::string_view name) const;
  const ThemeProgram* effect(std::string_view name) const;
  const ThemeProgram* transition(std::string_view name) const;
  const ThemeScript* script(std::string_view name) const;
  const ThemeCodeTheme* code_theme(std::string_view name) const;
  // Every shader by name, in name order.
  std::vector<std::pair<std::string, const ThemeShader*>> shaders() const;
  // The cache id of an artwork: "theme-artwork:{theme}/{name}.svg", with a
  // hash of the expanded text before ".svg" when the artwork uses tokens.
  std::optional<std::string> artwork_id(const props::Props* store, std::string_view name) const;
  std::optional<std::string> artwork_path_with(const props::Props* store, std::string_view name) const {
    return artwork_id(store, name);
  }
  // The expanded SVG text of one of this theme's artwork ids.
  std::optional<std::string> artwork_bytes_for(const props::Props* store, std::string_view id) const;
  std::optional<std::string> artwork_bytes_with(const props::Props* store, std::string_view id) const {
    return artwork_bytes_for(store, id);
  }

 private:
  struct Cell {
    std::atomic<const Manifest*> manifest{nullptr};
    ~Cell() { delete manifest.load(); }
  };
  std::string id_, title_, description_, manifest_;
  std::shared_ptr<Cell> cell_ = std::make_shared<Cell>();
};

// Every theme of the catalog, in file order; empty while it cannot be loaded.
const std::vector<Theme>& catalog();
const Theme* theme(std::string_view id);
// The theme the deck's authored "theme.name" names, if any.
const Theme* chosen(const props::Props& store);
// Sets (or, for none or an empty name, removes) the deck's "theme.name" as
// one undo group; answers whether the store changed.
bool choose(props::Props& store, std::optional<std::string_view> name);
inline constexpr float normal_speed() { return 1.0f; }

// The deck's own token value ("theme.token.{name}").
std::optional<PropValue> deck_token(const props::Props& store, std::string_view name);
// The value with its references resolved against the deck's tokens, then
// those of its chosen theme; none when a reference cannot be resolved.
std::optional<PropValue> expand(const props::Props& store, const PropValue& value);

}  // namespace tsr_model::themes
