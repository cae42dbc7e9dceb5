/*
 * Reads frames and text line metrics back from a slide's converted layers, gathers them in one Art
 * record, and splices the layers drawn from it into the slide. The helpers turn layer transforms
 * and laid out text into slide coordinates, and add_theme_art calls them for each mapped element,
 * so the elements' layers and the element map must be filled in first. The title is mounted last,
 * after the splice, and that step runs even when no ornament is named.
 */
#include "theme_art_stage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "deck_text/fonts.hpp"
#include "richtext/glyphs.hpp"
#include "slide_values.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/theme_art.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck {

namespace {

namespace sv = layout::slide_values;
using theme_art::TextLines;

// Starts at the first corner and widens over the rest, so a rotated layer gives its upright
// enclosing box. The result is x, y, width and height: corners spanning x 10 to 30 and y 5 to 25
// give {10, 5, 20, 20}.
theme_art::Rect bounds(const deck_model::Transform2d& transform) {
  const auto corners = transform.corners();
  float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
  for (const auto& c : corners) {
    x0 = std::min(x0, c.x);
    y0 = std::min(y0, c.y);
    x1 = std::max(x1, c.x);
    y1 = std::max(y1, c.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// The first three are slide positions, while cap is a height and stays 0 for a line that holds no
// text run.
struct Line {
  float left, right, baseline, cap;
};

// The lines of one text layer on the slide, as the compositor lays it out.
std::vector<Line> layer_lines(deck_text::Fonts& fonts, const deck_model::Layer& layer,
                              const deck_model::TextBlock& block) {
  std::vector<Line> out;
  const auto box = bounds(layer.transform);
  const auto laid = fonts.layout_in_box(block, layer.transform.size.x, layer.transform.size.y);
  for (const auto& line : laid.lines()) {
    const auto& metrics = *line.line;
    const float left = box[0] + line.offset[0] + metrics.x + metrics.offset;
    float cap = 0.0F;
    const auto& runs = line.part->layout.layout.runs;
    for (const auto& item : metrics.items) {
      // The first usable run decides the cap height of the whole line; items of other kinds and
      // indexes past the runs are passed over.
      if (item.kind != richtext::Item::Kind::Run || item.index >= runs.size()) continue;
      const auto& run = runs[item.index];
      // When no cap height can be had, 0.7 of the size stands in, so a run of size 40 counts as
      // 28.
      cap = richtext::cap_height(run.font, run.size, run.variations).value_or(0.7F * run.size);
      break;
    }
    out.push_back({left, left + metrics.content(), box[1] + line.offset[1] + metrics.baseline, cap});
  }
  return out;
}

// Folds the lines of all the element's text layers into one record. Left, first baseline and cap
// come from the first line met, right grows to the widest line, and the last baseline follows the
// latest line. Lines ending at 300 and 420 with baselines 100 and 150 give right 420 and baselines
// 100 and 150. An element without text lines gives null.
std::optional<TextLines> element_lines(deck_text::Fonts& fonts, const ElementMap& entry,
                                       const std::unordered_map<deck_model::LayerId, const deck_model::Layer*>& by_id) {
  std::optional<TextLines> out;
  for (const auto& id : entry.layers()) {
    const auto found = by_id.find(id);
    if (found == by_id.end()) continue;
    const auto* text = std::get_if<deck_model::LayerKind::Text>(&found->second->kind.value);
    if (text == nullptr) continue;
    for (const auto& line : layer_lines(fonts, *found->second, text->text)) {
      if (!out) {
        out = TextLines{line.left, line.right, line.baseline, line.baseline, line.cap};
        continue;
      }
      out->right = std::max(out->right, line.right);
      out->last_baseline = line.baseline;
    }
  }
  return out;
}

// The slide has a background of its own: a picture other than "none", or
// its own "background".
bool plain_slide(const tsr_model::props::Props& props, std::uint64_t slide) {
  // An empty picture or "none" does not settle the answer; it falls through to the background
  // check, where having a value is enough.
  const auto picture = sv::text(sv::value(props, slide, "background_image"));
  if (picture && !picture->empty() && *picture != "none") return true;
  return sv::value(props, slide, "background").has_value();
}

}  // namespace

void add_theme_art(ConvertedSlide& converted, const tsr_model::deck::Slide& slide,
                   std::span<const tsr_blocks::Block> blocks, const tsr_model::props::Props& props,
                   layout::ConvertContext& context) {
  const auto name = theme_art::ornament(props);
  if (!name.empty()) {
    const auto look = look::for_slide(props, slide);
    std::unordered_map<deck_model::LayerId, const deck_model::Layer*> by_id;
    // The map points into the slide's own layer vector, so it may be used only until the insert
    // below, which can move those layers.
    for (const auto& layer : converted.slide.layers) by_id.emplace(layer.id, &layer);
    theme_art::Art art{.frames = {},
                       .text_lines = {},
                       .image_info = context.image_size,
                       .blocks = blocks,
                       .measure =
                           [&context](const deck_model::TextBlock& block) {
                             // With an infinite width no line wraps for lack of room. Width and
                             // height round up, so 12.2 becomes 13, and the baseline is the first
                             // line's, or 0 when there are no lines.
                             const auto laid =
                                 context.fonts.layout(block, std::numeric_limits<float>::infinity());
                             const auto lines = laid.lines();
                             const float baseline =
                                 lines.empty() ? 0.0F : lines.front().offset[1] + lines.front().line->baseline;
                             return std::array<float, 3>{std::ceil(laid.width), std::ceil(laid.height), baseline};
                           },
                       .slide = slide,
                       .props = props,
                       .look = look,
                       .still = context.reduce_motion,
                       .plain = plain_slide(props, slide.key)};
    for (const auto& entry : converted.map.elements) {
      art.frames.emplace_back(entry.id, bounds(entry.frame));
      // Elements without text get a frame but no line entry, so the two lists can differ in length
      // and must be matched by id, not by position.
      if (auto lines = element_lines(context.fonts, entry, by_id)) art.text_lines.emplace_back(entry.id, *lines);
    }
    auto layers = theme_art::Art::layers(art, name);
    theme_art::stagger(props, layers);
    auto& top = converted.slide.layers;
    // Any other ornament stays at the end of the list, above the slide's content.
    auto at = top.end();
    if (theme_art::stage_design(name)) {
      // A studio set is the slide's backdrop: it goes under the first
      // element layer, so the title after it can be mounted on it.
      std::unordered_set<deck_model::LayerId> element_layers;
      for (const auto& entry : converted.map.elements)
        for (const auto& id : entry.layers()) element_layers.insert(id);
      // If no layer belongs to an element, the search ends at the end of the list and the set is
      // appended. Otherwise [backdrop, e1, e2] with a set [s1, s2] becomes [backdrop, s1, s2, e1,
      // e2].
      at = std::ranges::find_if(top, [&](const deck_model::Layer& l) { return element_layers.contains(l.id); });
    }
    top.insert(at, std::make_move_iterator(layers.begin()), std::make_move_iterator(layers.end()));
  }
  theme_art::mount_title(converted.slide, converted.map, slide, props);
}

}  // namespace tsr_deck
