/*
 * Maps a list level to the key its bullet marker is stored under and back, and builds the combo
 * box that edits a marker. Level 0 has the plain key, and levels 1 to 3 add their number to it.
 */
#include "tsr_inspector_ui/bullets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/definitions.hpp"

namespace tsr_inspector_ui::bullets {

namespace {

constexpr std::array<std::string_view, 4> kKeys = {"bullet-marker", "bullet-marker.1", "bullet-marker.2",
                                                   "bullet-marker.3"};

// Two spaces between the character and its name keep the names aligned.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kCharacters = {{
    {"•", "•  Bullet"},
    {"◦", "◦  Open circle"},
    {"▪", "▪  Square"},
    {"-", "-  Hyphen"},
    {"*", "*  Asterisk"},
    {"→", "→  Arrow"},
    {"★", "★  Star"},
    {"✨", "✨  Sparkles"},
    {"✅", "✅  Check button"},
}};

}  // namespace

spec::ChoiceGroup characters() { return definitions::group("Characters", spec::Choice::from_pairs(kCharacters)); }

// Levels past the table share its last key: level 7 gives "bullet-marker.3", which level_of turns
// back into 3.
std::string_view key_name(std::size_t level) { return kKeys[std::min<std::size_t>(level, kKeys.size() - 1)]; }

spec::FieldId key(std::size_t level) { return bindings::property(bindings::Scope::Element, key_name(level)); }

// The position in kKeys is the level, so the table's order must stay. Any other key gives nullopt.
std::optional<std::size_t> level_of(std::string_view key) {
  const auto it = std::ranges::find(kKeys, key);
  if (it == kKeys.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kKeys.begin());
}

spec::Control control() { return spec::Control::ComboBox{{characters()}, kImagePrefix}; }

}  // namespace tsr_inspector_ui::bullets
