// Which text layers of a slide a PDF page writes as real text, and which
// stay in the page picture (and why), plus the count of that per authored
// element for the export's explanation and success message.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/math.hpp"

namespace deck_text {
class Fonts;
}
namespace deck_text::flow {
struct TextLayout;
}
namespace tsr_deck {
struct SlideMap;
}

namespace tsr_export_render {

// The user's choice of how a PDF carries its text.
enum class PdfText : std::uint8_t { Auto, Plain, Flat };
std::string_view id(PdfText mode);
std::string_view title(PdfText mode);
std::optional<PdfText> pdf_text_from_id(std::string_view id);

namespace text {

enum class Reason : std::uint8_t {
  Effects = 0,
  GroupEffects = 1,
  Masked = 2,
  SlideEffects = 3,
  Transparent = 4,
  Flattened = 5,
  Covered = 6,
  UnembeddableFont = 7,
};
// The phrase for one element ("has effects") or several ("have effects").
std::string_view phrase(Reason reason, bool several);
// Text left in the picture for a findable reason still gets invisible,
// searchable text over it.
bool findable(Reason reason);

struct Picture {
  Reason reason = Reason::Effects;
  friend bool operator==(const Picture&, const Picture&) = default;
};
struct Text {
  friend bool operator==(const Text&, const Text&) = default;
};
struct Skip {
  friend bool operator==(const Skip&, const Skip&) = default;
};
using Plan = std::variant<Picture, Text, Skip>;

// One layer of the flattened tree.
struct Entry {
  deck_model::Affine2 transform{};  // the layer's box to slide space
  std::uint64_t top_index = 0;
  const deck_model::Layer* layer = nullptr;
  float opacity = 1.0F;
  bool visible = true;
  bool masked = false;
  bool group_effects = false;
};

struct TextPlan {
  deck_model::LayerId layer;
  deck_model::Affine2 transform{};
  float opacity = 1.0F;
  Plan plan;
};

// Whether every glyph of a laid-out text can be embedded in the PDF.
using Usable = std::function<bool(const deck_text::flow::TextLayout&)>;

// Slide-space bounding rectangle (x0, y0, x1, y1).
struct Box {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

void flatten(std::span<const deck_model::Layer> layers, const Entry& parent, bool nested, std::uint64_t top_index,
             std::vector<Entry>& out);
Box slide_box(const deck_model::Affine2& transform, const Box& rect);
float scale_of(const deck_model::Affine2& transform);
// The horizontal margin the layer's enabled effects draw beyond its box.
float reach(const deck_model::Layer& layer);
std::vector<TextPlan> classify(const deck_model::Slide& slide, deck_text::Fonts& fonts, const Usable& usable);
// One verdict per counted element: none means exported as text.
std::vector<std::optional<Reason>> by_element(std::span<const TextPlan> plans, const tsr_deck::SlideMap& map);

struct TextCount {
  std::uint64_t elements = 0;
  std::uint64_t as_text = 0;
  std::map<Reason, std::uint64_t> pictures;
  std::uint64_t left_out = 0;

  void add(std::span<const TextPlan> plans, const tsr_deck::SlideMap& map);
  void add_left_out(std::span<const TextPlan> plans, const tsr_deck::SlideMap& map);
  std::string status() const;
  std::string sentence(PdfText mode) const;
  std::uint64_t picture_count() const;
};

}  // namespace text
}  // namespace tsr_export_render
