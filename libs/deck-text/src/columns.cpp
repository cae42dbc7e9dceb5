// Columns and the dropped initial letter: the letter is shaped on its own
// and scaled to span n body lines, the body flows once at the column width
// around it, and its lines are spread over columns of equal height found by
// bisection, keeping orphans and widows.
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "deck_text/fonts.hpp"
#include "flow_internal.hpp"
#include "richtext/glyphs.hpp"
#include "richtext/lines.hpp"

namespace deck_text::flow {

namespace {

constexpr std::size_t kMaxSpan = 8;
// Each trial halves the height range, so 18 of them shrink a range of 500 units to about 0.002.
constexpr int kColumnTrials = 18;

struct Initial {
  Shaped layout;
  writing::UprightClusters upright;
  std::size_t prefix_len = 0;
  std::size_t span = 0;
  float indent = 0.0F;
  float pitch = 0.0F;
};

// Each thread reuses one iterator, which still refers to the previous caller's text, so `setText`
// must come before any walk. Null when ICU cannot create it, and then no letter is dropped.
icu::BreakIterator* grapheme_iterator() {
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> g(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) g.reset();
    return g;
  }();
  return it.get();
}

// The byte length of the letter's prefix: through the first grapheme that
// holds a letter or digit, so leading punctuation joins the letter.
std::optional<std::size_t> prefix_of(const std::string& text) {
  icu::BreakIterator* it = grapheme_iterator();
  if (it == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  it->setText(&ut, status);
  std::optional<std::size_t> out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  // Boundaries a and b enclose one grapheme. For a three-byte opening quote followed by H, bytes 0
  // to 3 hold no letter and bytes 3 to 4 do, so the prefix is 4 bytes. Empty text yields none.
  for (int32_t a = it->first(), b = it->next(); U_SUCCESS(status) && b != icu::BreakIterator::DONE;
       a = b, b = it->next()) {
    bool stop = false, letter = false;
    for (int32_t i = a; i < b;) {
      UChar32 c = 0;
      U8_NEXT(s, i, b, c);
      // A line break or object replacement character ends the search, so a letter behind it is
      // never enlarged.
      if (c == '\n' || c == '\r' || c == 0xFFFC) stop = true;
      if (u_isalnum(c) || u_isUAlphabetic(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
          u_charType(c) == U_DECIMAL_DIGIT_NUMBER || u_getNumericValue(c) != U_NO_NUMERIC_VALUE)
        letter = true;
    }
    if (letter && !stop) out = static_cast<std::size_t>(b);
    if (letter || stop) break;
  }
  utext_close(&ut);
  return out;
}

// Splits the block at the prefix, measures the letter at its own size, then shapes it again
// enlarged. `body_block` is overwritten before the later checks can fail, so it is meaningful only
// when a value is returned.
std::optional<Initial> initial(Fonts& fonts, const deck_model::TextBlock& block,
                               const std::string& text, std::size_t span,
                               std::optional<float> column_width,
                               deck_model::TextBlock& body_block) {
  const auto prefix = prefix_of(text);
  if (!prefix) return std::nullopt;
  deck_model::TextBlock letter;
  letter.line_height = block.line_height;
  letter.align = deck_model::TextAlign::Start;
  letter.flow.writing_mode = block.flow.writing_mode;
  body_block.runs.clear();
  body_block.align = block.align;
  body_block.line_height = block.line_height;
  body_block.flow = block.flow;
  std::size_t start = 0;
  for (const auto& run : block.runs) {
    const std::size_t end = start + run.text.size();
    // Clamping the prefix to the run tells how many of its bytes go to the letter. With a 4-byte
    // prefix and runs of 2 and 5 bytes, the letter takes 2 and 2, and the body keeps the last 3 in
    // the second run's style.
    const std::size_t cut = std::clamp(*prefix, start, end) - start;
    if (cut > 0) letter.runs.push_back({run.text.substr(0, cut), run.style});
    if (cut < run.text.size()) body_block.runs.push_back({run.text.substr(cut), run.style});
    start = end;
  }
  if (letter.runs.empty()) return std::nullopt;

  auto [shaped, upright] = writing::shape(fonts, letter);
  richtext::break_lines(shaped.layout);
  if (shaped.layout.lines.empty()) return std::nullopt;
  const richtext::Line& first = shaped.layout.lines.front();
  const float pitch = std::max(first.bottom - first.top, 1.0F);
  const float size = std::max(letter.runs[0].style.size, 1.0F);
  float cap = 0.0F;
  for (const auto& li : first.items) {
    if (li.kind != richtext::Item::Kind::Run) continue;
    const auto& run = shaped.layout.runs[li.index];
    if (auto c = richtext::cap_height(run.font, run.size, run.variations)) cap = *c;
    break;
  }
  if (!(cap > 0.0F)) cap = 0.72F * size;
  const float margin = 0.16F * size;
  // The enlarged capital must reach from the baseline of line `span` to the cap top of the first
  // line. With span 3, pitch 20 and cap height 10 the scale is 5: a capital of 50, two pitches
  // plus one cap height.
  const float height_scale = static_cast<float>(span - 1) * pitch / cap + 1.0F;
  float scale = height_scale;
  if (column_width) {
    const float unscaled = std::max(shaped.layout.width(), 1.0F);
    // Keeps letter plus margin within 62% of the column so body text still fits beside it. When
    // even the unscaled letter is too wide, the scale becomes 1 and the drop is abandoned below.
    scale = std::min(scale, std::max((*column_width * 0.62F - margin) / unscaled, 1.0F));
  }
  if (!(scale > 1.0F)) return std::nullopt;
  for (auto& run : letter.runs) {
    run.style.size *= scale;
    run.style.letter_spacing *= scale;
  }
  auto [scaled, scaled_upright] = writing::shape(fonts, letter);
  richtext::break_lines(scaled.layout);
  if (scaled.layout.lines.empty()) return std::nullopt;
  Initial out;
  out.indent = scaled.layout.width() + margin;
  out.layout = std::move(scaled);
  out.upright = std::move(scaled_upright);
  out.prefix_len = *prefix;
  out.span = span;
  out.pitch = pitch;
  return out;
}

struct Columns {
  std::vector<std::array<float, 2>> offsets;
  float height = 0.0F;
};

// Needs at least one line. The lines are already broken; this only chooses which column each one
// goes to and returns the shift that takes it there.
Columns place_columns(const std::vector<richtext::Line>& lines, std::size_t count, float pitch,
                      std::size_t orphans, std::size_t widows, std::size_t span, bool rtl) {
  const std::size_t n = lines.size();
  // Paragraph of each line: [start, end).
  std::vector<std::pair<std::size_t, std::size_t>> para(n);
  for (std::size_t s = 0; s < n;) {
    std::size_t t = s;
    while (t < n && lines[t].reason != richtext::BreakReason::Explicit) ++t;
    t = std::min(t + 1, n);
    for (std::size_t i = s; i < t; ++i) para[i] = {s, t};
    s = t;
  }
  // Whether a column starting at line k may end before line e. With orphans and widows of 2 and a
  // five-line paragraph starting the column, e = 4 fails because one line would be carried over,
  // while e = 3 passes. A paragraph continued from the previous column must satisfy the larger of
  // both limits.
  const auto keeps = [&](std::size_t e, std::size_t k) {
    const auto [s, t] = para[e - 1];
    if (e == t) return true;
    const std::size_t required = s < k ? std::max(widows, orphans) : orphans;
    return t - e >= widows && e - std::max(s, k) >= required;
  };
  // Fills columns greedily at height h; fails when a line does not fit or lines remain after the
  // last column.
  const auto trial = [&](float h, std::vector<std::pair<std::size_t, std::size_t>>& cols) {
    cols.clear();
    std::size_t k = 0;
    while (true) {
      const float limit = lines[k].top + h;
      std::size_t e = 0;
      while (e < n && lines[e].bottom <= limit) ++e;
      if (e <= k) return false;
      bool accepted = false;
      while (e > k + 1) {
        // Lines beside the dropped letter must stay together in the first column. A body shorter
        // than the span fails every trial and so ends up in a single column.
        if (k == 0 && e < span) return false;
        if (keeps(e, k)) {
          accepted = true;
          break;
        }
        --e;
      }
      if (!accepted) {
        if (k == 0 && e < span) return false;
        // Here e is k + 1: a one-line column, accepted only if its paragraph ends there or the
        // limits allow the break.
        if (para[k].second != k + 1 && !keeps(k + 1, k)) return false;
      }
      cols.emplace_back(k, e);
      if (e == n) return true;
      k = e;
      if (cols.size() == count) return false;
    }
  };
  const float total = lines.back().bottom - lines.front().top;
  float lo = total / static_cast<float>(count), hi = total;
  // Starts as one column holding everything, which remains the result if no trial succeeds.
  std::vector<std::pair<std::size_t, std::size_t>> best{{0, n}}, cols;
  for (int i = 0; i < kColumnTrials; ++i) {
    const float h = (lo + hi) / 2.0F;
    if (trial(h, cols)) {
      hi = h;
      best = cols;
    } else {
      lo = h;
    }
  }
  Columns out;
  out.offsets.resize(n);
  for (std::size_t c = 0; c < best.size(); ++c) {
    const auto [k, e] = best[c];
    const float x = static_cast<float>(rtl ? count - 1 - c : c) * pitch;
    // Subtracting the top of the column's first line brings that line to zero: a column starting
    // at top 60 moves up by 60.
    for (std::size_t i = k; i < e; ++i) out.offsets[i] = {x, -lines[k].top};
    out.height = std::max(out.height, lines[e - 1].bottom - lines[k].top);
  }
  return out;
}

}  // namespace

TextLayout compose_fragmented(Fonts& fonts, const deck_model::TextBlock& block,
                              std::optional<float> width) {
  const auto& flow = block.flow;
  const float base = block.runs.empty() ? 16.0F : std::max(block.runs[0].style.size, 1.0F);
  std::size_t count = std::clamp<std::size_t>(flow.columns, 1, 12);
  if (width) count = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(std::floor(*width), 1.0F)));
  float gap = flow.gap && std::isfinite(*flow.gap) ? *flow.gap : base;
  if (!(gap >= 0.0F)) gap = 0.0F;
  // Leaves every column at least one unit wide. For width 100, 3 columns and a gap of 80, the gap
  // drops to 48.5 and each column gets 1.
  if (width && count >= 2)
    gap = std::min(gap, std::max(*width - static_cast<float>(count), 0.0F) /
                            static_cast<float>(count - 1));
  std::optional<float> column_width;
  if (width) column_width = (*width - gap * static_cast<float>(count - 1)) / static_cast<float>(count);
  const std::size_t span = std::min<std::size_t>(flow.initial_letter, kMaxSpan);

  const std::string text = block.text();
  deck_model::TextBlock body_block;
  std::optional<Initial> letter;
  if (span >= 2) letter = initial(fonts, block, text, span, column_width, body_block);
  const std::size_t n = letter ? span : 0;
  Body b = body(fonts, letter ? body_block : block, letter ? letter->prefix_len : 0, column_width,
                n, letter ? letter->indent : 0.0F);
  const auto& lines = b.layout.layout.lines;
  const bool rtl = (b.layout.layout.base_level & 1) != 0;
  const float own = std::max(b.layout.layout.width() + (letter ? letter->indent : 0.0F), 1.0F);
  const float colw = column_width.value_or(own);
  const float pitch = gap + colw;

  Part body_part;
  float height = b.layout.layout.height();
  if (!lines.empty() && count >= 2) {
    Columns c = place_columns(lines, count, pitch, std::max<std::size_t>(flow.orphans, 1),
                              std::max<std::size_t>(flow.widows, 1), n, rtl);
    body_part.offsets = std::move(c.offsets);
    height = c.height;
  }
  // Without a width the lines beside the letter are moved clear of it here. In right-to-left text
  // the letter sits at the right edge, so they stay put.
  if (letter && !width && !rtl) {
    const std::size_t shifted = std::min(lines.size(), n);
    if (body_part.offsets.size() < shifted) body_part.offsets.resize(shifted, {0.0F, 0.0F});
    for (std::size_t i = 0; i < shifted; ++i) body_part.offsets[i][0] += letter->indent;
  }

  TextLayout out;
  out.writing_mode = flow.writing_mode;
  if (letter) {
    Part part;
    const auto& ll = letter->layout.layout;
    const float x = rtl ? static_cast<float>(count - 1) * pitch + colw - ll.width() : 0.0F;
    const std::size_t body_lines = lines.size();
    // When the body has fewer lines than the span, the missing ones are counted in letter pitches:
    // span 3, one body line and pitch 20 put the letter's baseline 40 below that line's.
    float y = letter->pitch * static_cast<float>(n > body_lines ? n - body_lines : 0);
    if (body_lines > 0) {
      const std::size_t at = std::min(n - 1, body_lines - 1);
      y += lines[at].baseline + body_part.offset(at)[1];
    }
    // Turns the target baseline into an offset for the letter's layout, whose first baseline is
    // not at zero.
    y -= ll.lines.front().baseline;
    part.offsets.push_back({x, y});
    height = std::max(height, y + ll.height());
    part.layout = std::move(letter->layout);
    part.upright = std::move(letter->upright);
    part.source = hyphens::TextSource::from_start(0);
    out.parts.push_back(std::move(part));
  }
  // Marks need the final offsets, so this follows both the column placement and the indent shift.
  // `lines` refers into `b.layout` and must not be read after the move below.
  out.marks = place_marks(std::move(b.hyphens), body_part.offsets);
  body_part.layout = std::move(b.layout);
  body_part.source = std::move(b.source);
  body_part.upright = std::move(b.upright);
  out.parts.push_back(std::move(body_part));

  const float inline_size =
      width ? *width : static_cast<float>(count) * colw + static_cast<float>(count - 1) * gap;
  const bool vertical = deck_model::is_vertical(flow.writing_mode);
  // Vertical modes swap the page axes: columns stack along the height, and the block extent
  // becomes the width.
  out.width = vertical ? height : inline_size;
  out.height = vertical ? inline_size : height;
  out.inline_extent = inline_size;
  out.block_extent = height;
  return out;
}

}  // namespace deck_text::flow
