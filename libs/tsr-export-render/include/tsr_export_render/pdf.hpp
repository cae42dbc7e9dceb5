// The PDF writer of exports: pages of one full-page JPEG picture each, with
// a text layer of real or invisible text in embedded, subsetted fonts. The
// document is built in memory and finished to bytes once.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "deck_model/deck.hpp"
#include "tsr_export_render/text.hpp"

namespace deck_text {
class Fonts;
}
namespace richtext {
struct Run;
}

namespace tsr_export_render::pdf {

// One embeddable face at one variation, as the cache hands it out.
struct EmbeddedFont;

// Face and variation to an embeddable font, or to a refusal (none); each is
// tried once for the writer's life.
class FontCache {
 public:
  FontCache();
  FontCache(FontCache&&) noexcept;
  FontCache& operator=(FontCache&&) noexcept;
  ~FontCache();

  std::shared_ptr<EmbeddedFont> font(const richtext::Run& run);
  // Every glyph run of the layout has an embeddable font.
  bool usable(const deck_text::flow::TextLayout& layout);
  // The reason of the last refusal, for tests and logs.
  const std::string& last_refusal() const { return last_refusal_; }

 private:
  using Key = std::tuple<std::uint64_t, std::uint32_t, std::vector<std::int32_t>>;
  std::map<Key, std::shared_ptr<EmbeddedFont>> entries_;
  std::string last_refusal_;
};

class PdfWriter {
 public:
  PdfWriter(std::string title, float page_width, float page_height);
  PdfWriter(PdfWriter&&) noexcept;
  PdfWriter& operator=(PdfWriter&&) noexcept;
  ~PdfWriter();

  FontCache& fonts();
  // Errors: "the page has no size", "the page picture is not a JPEG".
  std::expected<void, std::string> page(std::shared_ptr<const std::vector<std::uint8_t>> jpeg,
                                        std::span<const text::TextPlan> plans, const deck_model::Slide& slide,
                                        deck_text::Fonts& fonts, float scale);
  // Error: "the PDF could not be written ({})".
  std::expected<std::vector<std::uint8_t>, std::string> finish();

  struct State;  // defined with the writer

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tsr_export_render::pdf
