/*
 * Breaks shaped text into lines and packs them as a TextLayout with hyphen marks. Fonts::layout
 * and Fonts::measure both go through flow::compose, which passes fragmented blocks to
 * compose_fragmented and handles the rest with body. body shapes the text first, then may break it
 * again for balance, hyphen room or justification, and creates the marks last because they depend
 * on the final breaks.
 */
#include "deck_text/flow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_text/fonts.hpp"
#include "flow_internal.hpp"
#include "richtext/lines.hpp"

namespace deck_text {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// In bidirectional text an odd embedding level means right to left.
bool rtl(const richtext::Layout& layout) { return (layout.base_level & 1) != 0; }

bool plain_break(richtext::BreakReason r) {
  return r != richtext::BreakReason::Explicit && r != richtext::BreakReason::Emergency;
}

}  // namespace

// Searches for the narrowest width that keeps the line count, which evens out line lengths, and
// returns it for later breaking. Blocks of fewer than 2 or more than 16 lines, or with explicit or
// emergency breaks, keep the full width.
float balance_lines(richtext::Layout& layout, float width) {
  const std::size_t count = layout.lines.size();
  if (count < 2 || count > 16 || !(width > 1.0F) || !std::isfinite(width)) return width;
  const auto clean = [&] {
    return std::all_of(layout.lines.begin(), layout.lines.end(),
                       [](const richtext::Line& l) { return plain_break(l.reason); });
  };
  if (!clean()) return width;
  float lo = 1.0F, hi = width;
  // Stops after 10 halvings or once the gap is 0.25 or less. A width of 100 needs 9 trials; 400
  // uses all 10 and ends with a gap of about 0.39.
  for (int trial = 0; trial < 10 && hi - lo > 0.25F; ++trial) {
    const float mid = (lo + hi) / 2.0F;
    richtext::break_lines(layout, mid);
    if (layout.lines.size() == count && clean()) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  // The last trial may have failed, so the lines are broken once more at hi. Alignment still uses
  // the full width, or centred text would be centred in the narrower column.
  richtext::LineBreaker breaker(layout);
  while (richtext::Line* line = breaker.next(hi)) line->align_width = line->x + width;
  breaker.finish();
  return hi;
}

namespace flow {

// The first lines lose the indent, reserves narrow the room for breaking, and align_reductions
// narrow only the alignment width. With width and target 300, indent 40 and reserve 6, a line
// breaks at 254 and aligns within 260.
void break_adjusted(richtext::Layout& layout, std::size_t indented, float indent,
                    const std::vector<float>& reserves, float width, float target,
                    const std::vector<float>& align_reductions) {
  richtext::LineBreaker breaker(layout);
  const bool right_to_left = rtl(layout);
  for (std::size_t i = 0;; ++i) {
    const float g = i < indented ? indent : 0.0F;
    const float f = i < reserves.size() ? reserves[i] : 0.0F;
    const float h = i < align_reductions.size() ? align_reductions[i] : 0.0F;
    const float max_advance = std::max(std::min(width - g - f, target - g), 1.0F);
    richtext::Line* line = breaker.next(max_advance);
    if (line == nullptr) break;
    // In right-to-left text the indent belongs on the right, so the line stays at 0 and its
    // smaller align width leaves the gap.
    line->x = right_to_left ? 0.0F : g;
    line->align_width = line->x + std::max(width - g - h, 1.0F);
  }
  breaker.finish();
}

// Adds each hyphen's shift to its line's offset and moves the mark by the total. The caller keeps
// the offsets, so line and mark move together.
std::vector<hyphens::Mark> place_marks(std::vector<Body::Hyphen> list,
                                       std::vector<std::array<float, 2>>& offsets) {
  std::vector<hyphens::Mark> out;
  for (auto& h : list) {
    if (offsets.size() <= h.line) offsets.resize(h.line + 1, {0.0F, 0.0F});
    offsets[h.line][0] += h.shift;
    const auto [dx, dy] = offsets[h.line];
    h.mark.path.translate(dx, dy);
    h.mark.x0 += dx;
    h.mark.x1 += dx;
    h.mark.y0 += dy;
    h.mark.y1 += dy;
    out.push_back(std::move(h.mark));
  }
  return out;
}

Body body(Fonts& fonts, const deck_model::TextBlock& block, std::size_t offset,
          std::optional<float> width, std::size_t indented, float indent) {
  Body out;
  std::optional<deck_model::TextBlock> copy;
  bool kept = false;
  out.source = hyphens::TextSource::from_start(offset);
  if (width && block.flow.hyphens != deck_model::Hyphens::None) {
    const bool manual = block.flow.hyphens == deck_model::Hyphens::Manual;
    const bool has_soft = std::any_of(block.runs.begin(), block.runs.end(), [](const auto& r) {
      return r.text.find("\xC2\xAD") != std::string::npos;
    });
    // Manual hyphenation without a soft hyphen in the text has nothing to prepare, so the block is
    // used uncopied.
    if (!manual || has_soft) {
      auto [hyphenated, source] = hyphens::prepare(block, block.text(), offset);
      copy = std::move(hyphenated);
      out.source = std::move(source);
      kept = true;
    }
  }
  auto [shaped, upright] = writing::shape(fonts, copy ? *copy : block);
  out.layout = std::move(shaped);
  out.upright = std::move(upright);
  richtext::Layout& layout = out.layout.layout;

  float target = width.value_or(kInf);
  if (width && indented > 0) {
    break_adjusted(layout, indented, indent, {}, *width, *width);
  } else {
    richtext::break_lines(layout, width.value_or(kInf));
    if (width && !block.runs.empty() && block.runs[0].style.typography.balance)
      target = balance_lines(layout, *width);
  }
  // Without a width no line is broken to fit, so hyphen and alignment work is skipped.
  if (!width) return out;

  const auto indent_of = [&](std::size_t i) { return i < indented ? indent : 0.0F; };
  std::vector<float> reserves;
  if (kept && layout.text.find("\xC2\xAD") != std::string::npos) {
    // A line's content width excludes its hyphen. With width 200, content 197 and a hyphen of 5,
    // the need is 202, so 5 is reserved and the text is broken again. That can put hyphens on
    // other lines, hence the repeated passes. Reserves only grow, and 8 passes are the limit.
    for (int pass = 0; pass < 8; ++pass) {
      bool grew = false;
      for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const auto h = hyphens::at_break(out.layout, i);
        if (!h) continue;
        const auto& line = layout.lines[i];
        const float needed = line.content() + h->advance;
        const float allowed = *width - indent_of(i) + 0.01F;
        if (reserves.size() <= i) reserves.resize(i + 1, 0.0F);
        if (needed > allowed && reserves[i] < h->advance) {
          reserves[i] = h->advance;
          grew = true;
        }
      }
      if (!grew) break;
      break_adjusted(layout, indented, indent, reserves, *width, target);
    }
  }
  // Justified text would fill the line and leave the hyphen outside, so the align width shrinks by
  // its advance. The reserves are passed again to keep the same break widths.
  if (block.align == deck_model::TextAlign::Justify) {
    std::vector<float> reductions(layout.lines.size(), 0.0F);
    bool any = false;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
      if (const auto h = hyphens::at_break(out.layout, i)) {
        reductions[i] = h->advance;
        any = any || h->advance > 0.0F;
      }
    }
    if (any) break_adjusted(layout, indented, indent, reserves, *width, target, reductions);
  }

  // How much of the hyphen's advance a line moves to make room for it. A centred left-to-right
  // line with a hyphen of 6 moves by -3, an end-aligned one by -6; right-to-left lines move the
  // other way.
  float factor = 0.0F;
  const bool right_to_left = rtl(layout);
  switch (block.align) {
    case deck_model::TextAlign::Start:
      factor = 0.0F;
      break;
    case deck_model::TextAlign::Center:
      factor = right_to_left ? 0.5F : -0.5F;
      break;
    case deck_model::TextAlign::End:
      factor = right_to_left ? 1.0F : -1.0F;
      break;
    case deck_model::TextAlign::Justify:
      factor = right_to_left ? 1.0F : 0.0F;
      break;
  }
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const auto h = hyphens::at_break(out.layout, i);
    if (!h) continue;
    if (auto mark = h->mark(out.layout, out.source, 0.0, 0.0))
      out.hyphens.push_back({i, h->advance * factor, std::move(*mark)});
  }
  return out;
}

// An infinite, NaN or largest-float width counts as no width at all.
TextLayout compose(Fonts& fonts, const deck_model::TextBlock& block, std::optional<float> width) {
  if (width && (!std::isfinite(*width) || *width == std::numeric_limits<float>::max()))
    width.reset();
  if (block.flow.is_fragmented()) return compose_fragmented(fonts, block, width);
  Body b = body(fonts, block, 0, width, 0, 0.0F);
  TextLayout out;
  Part part;
  const bool hyphenated = !b.hyphens.empty();
  out.marks = place_marks(std::move(b.hyphens), part.offsets);
  const float own = b.layout.layout.width();
  // The layout's own width leaves out the drawn hyphens, so a hyphenated block reports the given
  // width.
  const float inline_size = width && hyphenated ? *width : own;
  const float height = b.layout.layout.height();
  out.writing_mode = block.flow.writing_mode;
  // In vertical modes lines run downwards, so the inline size becomes the height and the stacked
  // lines the width.
  const bool vertical = deck_model::is_vertical(out.writing_mode);
  out.width = vertical ? height : inline_size;
  out.height = vertical ? inline_size : height;
  out.inline_extent = width.value_or(own);
  out.block_extent = height;
  part.layout = std::move(b.layout);
  part.source = std::move(b.source);
  part.upright = std::move(b.upright);
  out.parts.push_back(std::move(part));
  return out;
}

}  // namespace flow

flow::TextLayout Fonts::layout(const deck_model::TextBlock& block, float max_width) {
  std::optional<float> width;
  if (std::isfinite(max_width) && max_width != std::numeric_limits<float>::max())
    width = std::max(max_width, 1.0F);
  return flow::compose(*this, block, width);
}

// Rounds up so that the reported size is not smaller than the text.
std::array<float, 2> Fonts::measure(const deck_model::TextBlock& block,
                                    std::optional<float> width) {
  const flow::TextLayout l = flow::compose(*this, block, width);
  return {std::ceil(l.width), std::ceil(l.height)};
}

}  // namespace deck_text
