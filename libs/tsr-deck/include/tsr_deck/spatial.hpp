// Spatial arrangements: whether a deck's slides stand one after the other
// (the flat "Stack") or each in its own place in 3D. The shipped layouts are
// listed in one asset file; the deck names its choice in
// "theme.arrangement". Placing planes and the camera flights between them
// live elsewhere; this is the catalogue and the deck's choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tsr_model::props {
class Props;
}

namespace tsr_deck::spatial {

// Relative to the asset root.
inline constexpr std::string_view LAYOUTS = "themes/spatial/layouts.json";

// One adjustable number of a layout, shown as a slider and handed to its
// script under `name`.
struct Parameter {
  std::string key;  // the deck property that stores the value
  std::string name;
  std::string label;
  double min = 0, max = 0, step = 0, default_ = 0;
  std::string unit;

  // The deck's finite number for `key`, else the default; raised to `min`,
  // then lowered to `max` (a NaN bound leaves the value alone).
  double value(const tsr_model::props::Props* props) const;
  friend bool operator==(const Parameter&, const Parameter&) = default;
};

struct Layout {
  std::string id;  // what "theme.arrangement" stores
  std::string title;
  std::optional<std::string> script;  // none: the layout is the flat arrangement
  std::vector<Parameter> parameters;
  friend bool operator==(const Layout&, const Layout&) = default;
};

// The layouts file: a JSON array of layouts. A missing required member or
// one of the wrong type makes the whole file unreadable.
std::expected<std::vector<Layout>, std::string> parse_layouts(std::string_view text);
// The shipped layouts, read once per process; empty when the file cannot be
// read (one line on standard error says why).
std::span<const Layout> layouts();

// The deck's choice: no index is the flat "Stack"; an index is a layout
// with a script in the catalogue it was made from.
class Arrangement {
 public:
  Arrangement() = default;
  explicit Arrangement(std::size_t index) : index_(index) {}

  std::optional<std::size_t> index() const { return index_; }
  bool is_spatial() const { return index_.has_value(); }
  // Against the catalogue the arrangement came from (the shipped one unless
  // given).
  std::string title(std::span<const Layout> catalogue = layouts()) const;
  std::optional<std::string> script(std::span<const Layout> catalogue = layouts()) const;
  std::vector<Parameter> parameters(std::span<const Layout> catalogue = layouts()) const;
  // "Arrangement(Some(3))", "Arrangement(None)".
  std::string debug() const;
  friend bool operator==(const Arrangement&, const Arrangement&) = default;

 private:
  std::optional<std::size_t> index_;
};

// The first layout whose id equals the trimmed theme text of
// "theme.arrangement"; flat when there is none or it has no script. The
// shipped catalogue is read only once a deck names an arrangement.
Arrangement arrangement(const tsr_model::props::Props& props);
Arrangement arrangement(const tsr_model::props::Props& props, std::span<const Layout> catalogue);
// One entry per layout in file order: arrangement, id, title.
std::vector<std::tuple<Arrangement, std::string, std::string>> arrangements(
    std::span<const Layout> catalogue = layouts());

// A slide of a spatial deck that stays flat ("flat" on); never in a flat
// deck.
bool is_flat(const tsr_model::props::Props& props, std::uint64_t slide);
// The deck is spatial and the slide is not flat.
bool shows_depth(const tsr_model::props::Props& props, std::uint64_t slide);

}  // namespace tsr_deck::spatial
