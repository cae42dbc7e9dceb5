// The font system of the text engine. A `Fonts` value owns a font collection
// (the system's fonts plus everything registered with it: the five built-in
// Fira faces always) and the scratch state of its layouts; every measurement,
// layout and shaping call goes through one. Fonts that the host loads at run
// time go into the process-wide `HOST_FONTS` and are replayed into every
// `Fonts` created afterwards. A `Fonts` value is used by one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <array>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "deck_text/flow.hpp"
#include "deck_text/shape.hpp"
#include "deck_text/writing.hpp"
#include "richtext/collection.hpp"
#include "richtext/font.hpp"
#include "richtext/layout.hpp"

namespace deck_model {
struct TextBlock;
}

namespace deck_text {

using FontData = richtext::FontData;

// The two fallback fonts the host loads from its asset folder.
enum class FallbackFont { Cjk, Emoji };
std::string_view path(FallbackFont font);
// ISO 15924 tags of the scripts the font backs up, in order.
std::span<const std::string_view> scripts(FallbackFont font);

class FontRegistrationError {
 public:
  enum class Kind { NoFonts, WebFont };

  static FontRegistrationError no_fonts() { return FontRegistrationError(Kind::NoFonts, {}); }
  static FontRegistrationError web_font(std::string message) {
    return FontRegistrationError(Kind::WebFont, std::move(message));
  }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }  // web fonts only
  std::string display() const;
  friend bool operator==(const FontRegistrationError&, const FontRegistrationError&) = default;

 private:
  FontRegistrationError(Kind kind, std::string message)
      : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

struct HostFont {
  std::optional<std::string> family;  // replaces the family names in the file
  FontData data;
  std::optional<FallbackFont> fallback;
};

// The fonts the host loaded, only ever appended to. Hold the mutex for any
// scan or append.
struct HostFonts {
  std::mutex mutex;
  std::vector<HostFont> fonts;
};
extern HostFonts HOST_FONTS;

// Prepares the bytes (web fonts are decoded) and adds them to HOST_FONTS;
// bytes that cannot be prepared are dropped without a report.
void add_loaded_font(std::vector<std::uint8_t> bytes);
// Appends unless an entry with equal family, fallback role and bytes exists.
// Existing `Fonts` values are not touched.
void add_loaded_font_data(FontData data, std::optional<std::string> family,
                          std::optional<FallbackFont> fallback);

// Switches the installed system fonts on or off. Tests turn them off so that
// measurements are the same on every machine.
enum class SystemFonts { Enabled, Disabled };

class Fonts {
 public:
  Fonts();
  explicit Fonts(SystemFonts system);
  // A copy shares the font bytes; the layout scratch state is fresh.
  Fonts(const Fonts& other);
  Fonts& operator=(const Fonts& other);
  Fonts(Fonts&&) noexcept;
  Fonts& operator=(Fonts&&) noexcept;
  ~Fonts();

  // Prepares the bytes and registers them with no family override or role.
  std::expected<std::vector<std::string>, FontRegistrationError> register_font(
      std::vector<std::uint8_t> bytes);
  // Registers a font or collection file; returns the distinct family names
  // it now provides, in the order the faces came.
  std::expected<std::vector<std::string>, FontRegistrationError> register_font_data(
      FontData data, std::optional<std::string> family = std::nullopt,
      std::optional<FallbackFont> fallback = std::nullopt);

  // Whether a family can be found for a CSS font-family value.
  bool has_family(std::string_view css);

  // Shapes a block into a paragraph not yet broken into lines. `upright`
  // lists the clusters vertical text keeps upright (none for horizontal text).
  Shaped shape(const deck_model::TextBlock& block, std::span<const UprightRange> upright = {});
  Shaped shape(const deck_model::TextBlock& block, const writing::UprightClusters& upright) {
    return shape(block, upright.ranges());
  }

  // Lays a block out at a maximum width: NaN, infinity or the largest float
  // mean no limit; any other width counts as at least 1.
  flow::TextLayout layout(const deck_model::TextBlock& block, float max_width);
  // The layout's size rounded up to whole units; the limit goes through as
  // given. This is what the layout engine sizes text leaves with.
  std::array<float, 2> measure(const deck_model::TextBlock& block, std::optional<float> width);
  // Laid out with the box's inline extent as the limit, then fitted across.
  flow::TextLayout layout_in_box(const deck_model::TextBlock& block, float width, float height);
  // The corner box of each byte range, laid out as `layout` does.
  std::vector<flow::Rect> range_boxes(const deck_model::TextBlock& block, float width,
                                      std::span<const std::pair<std::size_t, std::size_t>> ranges);
  // The link under a point; no layout work for a block without links.
  std::optional<std::string> link_at_in_box(const deck_model::TextBlock& block, float width,
                                            float height, double x, double y);

  richtext::FontCollection& collection() { return font_cx_; }
  richtext::LayoutContext& layout_context() { return *layout_cx_; }

 private:
  richtext::FontCollection font_cx_;
  std::unique_ptr<richtext::LayoutContext> layout_cx_;
};

}  // namespace deck_text
