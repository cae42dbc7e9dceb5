/*
 * Lays out a code block and its walkthrough as a tree of layout nodes, then turns the solved
 * rectangles back into row and token positions for each walkthrough state. Building cuts each
 * distinct version of the text into rows, stacks the versions in one grid cell and records every
 * row's node and byte range. Working out the states needs the rectangles of those nodes, so it
 * comes after the tree has been laid out, and its results feed the queries for rows and boxes.
 * Byte offsets into a version's cleaned text are the shared key between rows, tokens and queried
 * ranges.
 */
#include "tsr_deck/code_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "deck_text/fonts.hpp"
#include "text.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/code_chain.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/textdiff.hpp"

namespace tsr_deck::layout::code {
namespace {

namespace wt = tsr_model::walkthrough;
using flexgrid::Length;
using flexgrid::NodeId;

constexpr std::string_view kObject = "\xEF\xBF\xBC";  // U+FFFC

// Drops the three-byte object character and copies other bytes one at a time. The match cannot
// start inside another UTF-8 character, because 0xEF is a lead byte and not a continuation byte.
// Near the end substr just returns a shorter piece, which fails to match.
std::string without_objects(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kObject.size()) == kObject) {
      i += kObject.size();
      continue;
    }
    out += text[i++];
  }
  return out;
}

// The styled runs cut at every line feed, one list of runs per line.
std::vector<std::vector<deck_model::TextRun>> split_lines(
    const std::vector<deck_model::TextRun>& runs) {
  // Starting with one line means empty input still gives one empty line, and text ending in a feed
  // gives a last empty line: "a\nb\n" becomes three lines.
  std::vector<std::vector<deck_model::TextRun>> lines(1);
  for (const auto& run : runs) {
    std::size_t from = 0;
    while (true) {
      const auto feed = run.text.find('\n', from);
      const auto piece =
          run.text.substr(from, feed == std::string::npos ? std::string::npos : feed - from);
      // A run without a feed goes on the current line, so neighbouring runs join up. Empty pieces
      // are dropped, which leaves a blank line as an empty list that build has to fill.
      if (!piece.empty()) lines.back().push_back({piece, run.style});
      if (feed == std::string::npos) break;
      lines.emplace_back();
      from = feed + 1;
    }
  }
  return lines;
}

// Nodes that use this for both row and column land in the same grid cell and lie on top of each
// other, and the cell grows to fit the largest of them.
flexgrid::GridPlacement first_line() {
  return {flexgrid::GridLine::line(1), flexgrid::GridLine::auto_()};
}

// A node without a rectangle gets a 1 by 1 box at the origin, so callers need no failure path.
// Rectangles are x, y, width, height.
Rect rect_in(const NodeRects& rects, NodeId node) {
  const auto found = rects.find(node);
  return found == rects.end() ? Rect{0, 0, 1, 1} : found->second;
}

float linear(float c) { return deck_model::Color::srgb_to_linear(c); }

}  // namespace

// The channels are made linear before weighting. The weights add up to 1, so black gives 0 and
// white gives 1; alpha is ignored.
float relative_luminance(deck_model::Color c) {
  return 0.2126F * linear(c.r) + 0.7152F * linear(c.g) + 0.0722F * linear(c.b);
}

// Mixes the ink towards white or black until its contrast with the background reaches 4.5. The
// split at 0.179 is where both targets contrast about equally: 1.05 / 0.229 and 0.229 / 0.05 are
// both near 4.58. Ink that already reads well comes back unchanged, and after twelve mixes the
// loop returns what it has, even below 4.5.
deck_model::Color readable(deck_model::Color ink, deck_model::Color background) {
  const float back = relative_luminance(background);
  const auto target =
      back <= 0.179F ? deck_model::Color{1, 1, 1, 1} : deck_model::Color{0, 0, 0, 1};
  for (int i = 0; i < 12; ++i) {
    const float own = relative_luminance(ink);
    const float ratio = (std::max(own, back) + 0.05F) / (std::min(own, back) + 0.05F);
    if (ratio >= 4.5F) break;
    ink = look::mix(ink, target, 0.14F);
  }
  return ink;
}

// Ranges are half open, and an empty one counts as one byte wide so that a caret or a blank row
// can still be hit. {5,5} overlaps {5,9}, but {3,5} does not overlap {5,5}.
bool overlaps(ByteRange a, ByteRange b) {
  return a.first < std::max(b.second, b.first + 1) && b.first < std::max(a.second, a.first + 1);
}

// The offset counts from the start of this block, not of the whole version. An offset at or past
// the end takes the last run's colour; only a block without runs gives nothing.
std::optional<deck_model::Color> color_at(const deck_model::TextBlock& block, std::size_t offset) {
  if (block.runs.empty()) return std::nullopt;
  std::size_t at = 0;
  for (const auto& run : block.runs) {
    if (offset < at + run.text.size()) return run.style.color;
    at += run.text.size();
  }
  return block.runs.back().style.color;
}

// With no first rectangle the second is returned as it is, so a caller can grow a union from an
// empty start. Far edges are compared, not sizes: {0,0,10,10} and {5,5,10,10} give {0,0,15,15}.
Rect union_rect(const std::optional<Rect>& a, const Rect& b) {
  if (!a) return b;
  const float x = std::min((*a)[0], b[0]);
  const float y = std::min((*a)[1], b[1]);
  const float r = std::max((*a)[0] + (*a)[2], b[0] + b[2]);
  const float bottom = std::max((*a)[1] + (*a)[3], b[1] + b[3]);
  return {x, y, r - x, bottom - y};
}

// Returns the root node together with the Layout that remembers the node ids. Nothing here has a
// position yet; panel_bottom and states look the ids up later in the solved rectangles. The steps
// depend on their order: rows before the gutter, gutter and margin before the panel, versions
// before the label font.
std::pair<NodeId, Layout> Layout::build(Builder& builder, std::string_view text,
                                        syntax::Language language, const CodeLook& look,
                                        const syntax::CodeTheme& theme, bool numbers,
                                        wt::Walkthrough walkthrough, std::optional<Chain> chain) {
  Layout out;
  const auto& style = look.text;
  out.unit = style.size;
  out.line_height = look.line_height;
  out.theme = theme;
  out.mark_metrics = theme.mark_metrics;
  out.mark_styles = theme.mark_styles;

  // 1-2: normalised walkthrough; reduced motion turns every change into a
  // short fade.
  walkthrough.text = without_objects(text);
  // The versions are cleaned just like the main text, because the row offsets below are counted in
  // the cleaned strings.
  for (auto& version : walkthrough.versions) version.text = without_objects(version.text);
  if (builder.context.reduce_motion) {
    for (auto& step : walkthrough.steps) {
      step.morph = wt::Morph::Fade;
      step.duration = 0.2F;
      step.motion.duration = 0.2F;
      step.delay = 0.0F;
    }
    for (auto& mark : walkthrough.marks) {
      // An effect of None stays None, so a mark that simply appears does not gain a fade.
      if (mark.enter != wt::Effect::None) mark.enter = wt::Effect::Fade;
      if (mark.exit != wt::Effect::None) mark.exit = wt::Effect::Fade;
      mark.delay = 0.0F;
      mark.duration = 0.2F;
    }
  }

  // 3: mark colours as the slide resolves them.
  const auto colour = [&](std::string_view name, deck_model::Color fallback) {
    // A value from the slide's properties or master wins over the theme. A missing value and one
    // that does not parse as a colour both end at the fallback.
    const auto value = look::code_theme_value(builder.props, builder.look.master, name);
    if (!value) return fallback;
    return look::parse_color(value->display()).value_or(fallback);
  };
  out.ink = colour("ink", theme.ink);
  out.tint = colour("tint", theme.tint);

  // 4: the distinct versions in order of first appearance.
  const auto shown = walkthrough.state_versions();
  std::vector<std::optional<std::uint64_t>> distinct;
  for (const auto& version : shown) {
    const auto found = std::ranges::find(distinct, version);
    // The index is taken before the push: for a new version, found is the end, and its distance is
    // the slot that push_back is about to fill. Pushing first could invalidate the iterator.
    // States showing A, B, A give the indices 0, 1, 0.
    out.state_versions.push_back(static_cast<std::size_t>(found - distinct.begin()));
    if (found == distinct.end()) distinct.push_back(version);
  }
  // With no states at all, one unnamed version and one state are added, so there is always a
  // column to show and state_versions is never empty.
  if (distinct.empty()) {
    distinct.emplace_back();
    out.state_versions.push_back(0);
  }

  // 5: each version's rows, all version columns in one grid cell.
  std::size_t most_rows = 1;
  std::vector<NodeId> columns;
  for (const auto& version : distinct) {
    VersionRows rows;
    rows.version = version;
    rows.text = walkthrough.text_of(version);
    auto runs = code_runs(rows.text, language, style, theme);
    if (runs.empty()) runs.push_back({"", style});
    auto lines = split_lines(runs);
    std::vector<NodeId> leaves;
    std::size_t start = 0;
    for (auto& line : lines) {
      // A blank line still gets an empty run in the base style. Without it the block would have no
      // runs, and color_at would find no colour for the row.
      if (line.empty()) line.push_back({"", style});
      deck_model::TextBlock block;
      block.runs = std::move(line);
      block.align = deck_model::TextAlign::Start;
      block.line_height = look.line_height;
      // Finds the row's byte range in step with the split lines. The end leaves out the feed and
      // the next row starts after it: "ab\ncd" gives 0 to 2 and 3 to 5.
      const auto feed = rows.text.find('\n', start);
      const std::size_t end = feed == std::string::npos ? rows.text.size() : feed;
      flexgrid::Style leaf;
      // A zero minimum lets the row become narrower than its text; the usual automatic minimum of
      // flex layout would hold it at its content width.
      leaf.min_size.width = Length::zero();
      const auto node = builder.text_leaf(block, std::move(leaf));
      leaves.push_back(node);
      // The block is moved only now, after text_leaf has read it. Keeping it with the row lets
      // states and text_boxes measure the same text again.
      rows.rows.push_back({std::move(block), node, start, end});
      start = end + 1;
    }
    // Taken over all versions, so the gutter keeps one width while the walkthrough switches
    // between them.
    most_rows = std::max(most_rows, rows.rows.size());
    flexgrid::Style column;
    column.flex_direction = flexgrid::FlexDirection::Column;
    column.min_size.width = Length::zero();
    column.grid_row = first_line();
    column.grid_column = first_line();
    columns.push_back(builder.tree.new_node(std::move(column), std::span<const NodeId>(leaves)));
    out.versions.push_back(std::move(rows));
  }

  // 6: the gutter fits the largest line number.
  if (numbers) {
    auto number = style;
    number.color = theme.color(syntax::Token::Comment);
    // Numbers copy the code style but not its background, so they get no backing shape of their
    // own.
    number.background.reset();
    number.background_shape.reset();
    out.number_style = number;
    // Only the largest number is measured, so 120 rows reserve the width of "120", plus a gap of
    // half a unit.
    const auto digits = plain(std::to_string(most_rows), number, deck_model::TextAlign::Start);
    out.gutter = builder.context.fonts.measure(digits, std::nullopt)[0] + 0.5F * out.unit;
  }

  // 7: the mark margin.
  int level = walkthrough.marks.empty() ? 0 : 1;
  const bool any_wide = std::ranges::any_of(walkthrough.marks, wide_mark);
  if (chain) level = std::max<int>(level, chain->level);
  // A wide mark or a chain level of 2 or more takes the broad margin, any other mark or level 1
  // the narrow one. With a unit of 20 that is 34, 7 or 0.
  out.margin = any_wide || level >= 2 ? 1.7F * out.unit : level == 1 ? 0.35F * out.unit : 0.0F;

  // 8-9: the panel.
  out.inset = look.boxed ? (look.padding_left + look.padding_right) / 2.0F : 0.0F;
  flexgrid::Style panel;
  panel.display = flexgrid::Display::Grid;
  // Gutter and margin are reserved as left padding, so the code begins to the right of both.
  panel.padding.left = Length::px(out.gutter + out.margin);
  panel.min_size.width = Length::zero();
  if (look.height) {
    // The given height includes the inset above and below, so 200 with an inset of 10 leaves 180.
    // One line of code is the lower limit. A panel with a set height must not shrink, hence the
    // zero factor here and 1 in the other branch.
    panel.min_size.height =
        Length::px(std::max(*look.height - 2.0F * out.inset, out.unit * look.line_height));
    panel.flex_shrink = 0.0F;
  } else {
    panel.flex_shrink = 1.0F;
  }
  out.panel = builder.tree.new_node(std::move(panel), std::span<const NodeId>(columns));

  // 10-12: labels below the code.
  out.label_style = style;
  if (!builder.look.font.empty()) out.label_style.family = builder.look.font;
  out.label_style.size = 1.05F * out.unit;
  // From here on the walkthrough and chain live in the Layout; the parameters are moved from and
  // must not be read again.
  out.walkthrough = std::move(walkthrough);
  out.chain = std::move(chain);
  std::vector<NodeId> labels;
  // Reads the first run of the stored versions, so it has to come after the rows are built.
  const auto family = out.code_family();
  for (const auto& mark : out.walkthrough.marks) {
    const auto trimmed = text::trim(mark.text);
    // Only labels and arrows placed below the code, with text that is not blank, take up room in
    // the tree.
    if (mark.placement != wt::Placement::Below || trimmed.empty()) continue;
    if (mark.kind != wt::MarkKind::Label && mark.kind != wt::MarkKind::Arrow) continue;
    auto block = marks::label_block(family, trimmed, out.label_style, mark.style == "hand");
    flexgrid::Style leaf;
    leaf.min_size.width = Length::zero();
    leaf.grid_row = first_line();
    leaf.grid_column = first_line();
    // The gap is counted in units from the panel's outer edge: inset 10, unit 20 and gap 1.5 push
    // the label 40 down. Labels share one cell, so the band is as tall as the tallest of them with
    // its margin.
    leaf.margin.top = Length::px(out.inset + out.unit * mark.gap);
    const auto node = builder.text_leaf(block, std::move(leaf));
    labels.push_back(node);
    // The mark's id ties the node back to its mark, since skipped marks make the two lists differ
    // in length.
    out.labels.push_back({mark.id, node, std::move(block)});
  }
  std::vector<NodeId> root_children{out.panel};
  if (!labels.empty()) {
    flexgrid::Style band;
    band.display = flexgrid::Display::Grid;
    band.padding.left = Length::px(0.35F * out.unit + out.margin);
    root_children.push_back(
        builder.tree.new_node(std::move(band), std::span<const NodeId>(labels)));
  }
  flexgrid::Style root;
  root.flex_direction = flexgrid::FlexDirection::Column;
  root.min_size.width = Length::zero();
  const auto node = builder.tree.new_node(std::move(root), std::span<const NodeId>(root_children));

  // 14: mark ink that reads on the slide.
  out.readable_ink = readable(out.ink, builder.look.background);
  return {node, std::move(out)};
}

// The panel node lies inside the inset, so the inset is added to reach the outer edge. Without
// labels below there is nothing to place against it, and the result is empty.
std::optional<float> Layout::panel_bottom(const NodeRects& rects) const {
  if (labels.empty()) return std::nullopt;
  const auto p = rect_in(rects, panel);
  return p[1] + p[3] + inset;
}

// Works in two passes: it measures each version once, then makes one copy per state and shifts
// that copy where space is kept. The measured rows stay unshifted, because later states and the
// final version's positions are read from them.
std::vector<StateAt> Layout::states(const NodeRects& rects, deck_text::Fonts& fonts) const {
  std::vector<std::vector<RowAt>> laid;
  laid.reserve(versions.size());
  for (const auto& version : versions) {
    std::vector<RowAt> rows;
    for (std::size_t r = 0; r < version.rows.size(); ++r) {
      const auto& row = version.rows[r];
      RowAt at;
      at.rect = rect_in(rects, row.node);
      at.start = row.start;
      at.end = row.end;
      at.row = r;
      const std::string_view line =
          std::string_view(version.text).substr(row.start, row.end - row.start);
      std::vector<ByteRange> ranges;
      for (const auto& token : tsr_model::textdiff::tokens(line)) {
        // Whitespace tokens get no box, so a blank row ends up with no boxes and no ink extent.
        if (text::trim(line.substr(token.start, token.size())).empty()) continue;
        ranges.emplace_back(token.start, token.end);
      }
      if (!ranges.empty()) {
        const auto boxes = fonts.range_boxes(row.block, std::max(at.rect[2], 1.0F), ranges);
        for (std::size_t k = 0; k < ranges.size() && k < boxes.size(); ++k) {
          const auto& b = boxes[k];
          // Token offsets count from the line and boxes from the block, so both are moved: with a
          // row starting at 40, token 4 to 7 becomes 44 to 47. The measured box holds left, top,
          // right, bottom and is turned into position and size, at least 1 each way.
          at.boxes.push_back({{ranges[k].first + row.start, ranges[k].second + row.start},
                              {at.rect[0] + b[0], at.rect[1] + b[1], std::max(b[2] - b[0], 1.0F),
                               std::max(b[3] - b[1], 1.0F)}});
        }
      }
      if (!at.boxes.empty()) {
        const auto& first = at.boxes.front().second;
        const auto& last = at.boxes.back().second;
        // The horizontal extent of the visible code, from the left of the first token to the right
        // of the last, without indentation.
        at.ink = std::pair{first[0], last[0] + last[2]};
      }
      rows.push_back(std::move(at));
    }
    laid.push_back(std::move(rows));
  }

  std::vector<StateAt> out;
  const std::size_t final_version = state_versions.empty() ? 0 : state_versions.back();
  auto resolver = walkthrough.resolver();
  for (std::size_t s = 0; s < state_versions.size(); ++s) {
    StateAt state{laid[state_versions[s]], state_versions[s]};
    const auto& steps = walkthrough.steps;
    // State s is reached by step s - 1, which therefore decides about keeping space. The first
    // state has no step before it and looks at step 0 instead.
    const std::size_t governing = s == 0 ? 0 : s - 1;
    if (governing < steps.size() && steps[governing].keep_space && state.version != final_version) {
      const auto& diff =
          resolver.diff(versions[state.version].version, versions[final_version].version);
      // The shift carries over from row to row. If a row's counterpart sits 40 lower in the final
      // version, a following row without a counterpart also moves by 40 and stays below it. Rows
      // before the first match do not move.
      float shift = 0.0F;
      for (auto& row : state.rows) {
        if (const auto mapped = diff.map_offset(row.start, false)) {
          for (const auto& target : laid[final_version]) {
            // The end counts as inside, so an offset that maps onto an empty row, where start
            // equals end, still finds it.
            if (target.start <= *mapped && *mapped <= target.end) {
              shift = target.rect[1] - row.rect[1];
              break;
            }
          }
        }
        row.rect[1] += shift;
        // Token boxes hold absolute positions, so they have to move together with their row.
        for (auto& box : row.boxes) box.second[1] += shift;
      }
    }
    out.push_back(std::move(state));
  }
  return out;
}

// The pointers refer to rows inside the given state and are valid only while that state lives and
// its rows are not changed. They keep the state's row order.
std::vector<const RowAt*> Layout::rows_of(const StateAt& state, std::size_t start,
                                          std::size_t end) {
  std::vector<const RowAt*> out;
  for (const auto& row : state.rows) {
    if (overlaps({row.start, row.end}, {start, end})) out.push_back(&row);
  }
  return out;
}

// Gives one box for each row the range touches, cut to the text without surrounding whitespace.
// Rows where only whitespace is covered give none.
std::vector<Rect> Layout::text_boxes(deck_text::Fonts& fonts, const StateAt& state,
                                     std::size_t start, std::size_t end) const {
  std::vector<Rect> out;
  if (state.version >= versions.size()) return out;
  const auto& version = versions[state.version];
  const float p = 0.16F * unit;
  for (const auto& row : state.rows) {
    const std::size_t a = std::max(start, row.start), b = std::min(end, row.end);
    if (a >= b || row.row >= version.rows.size()) continue;
    const std::string_view piece = std::string_view(version.text).substr(a, b - a);
    const auto trimmed = text::trim(piece);
    if (trimmed.empty()) continue;
    // The trimmed view points into piece, so the pointer difference is the number of leading bytes
    // removed. With a row at 10 and a piece "  foo" at 12, this is 12 + 2 - 10 = 4, the offset
    // within the row's block.
    const std::size_t from =
        a + static_cast<std::size_t>(trimmed.data() - piece.data()) - row.start;
    const std::pair<std::size_t, std::size_t> range{from, from + trimmed.size()};
    const auto boxes = fonts.range_boxes(version.rows[row.row].block, std::max(row.rect[2], 1.0F),
                                         std::span(&range, 1));
    if (boxes.empty()) continue;
    const auto& c = boxes.front();
    // The padding widens the box on both sides but leaves its height alone.
    out.push_back({row.rect[0] + c[0] - p, row.rect[1] + c[1],
                   std::max(c[2] - c[0], 1.0F) + 2.0F * p, std::max(c[3] - c[1], 1.0F)});
  }
  return out;
}

// Prefers tight boxes around the text. For whole lines, or when the range covers only whitespace,
// it falls back to one block over all touched rows, and to nothing if no row is touched.
std::vector<Rect> Layout::anchor_boxes(deck_text::Fonts& fonts, const StateAt& state,
                                       ByteRange range, bool whole_lines, float x, float w) const {
  if (!whole_lines) {
    auto boxes = text_boxes(fonts, state, range.first, range.second);
    if (!boxes.empty()) return boxes;
  }
  const auto rows = rows_of(state, range.first, range.second);
  if (rows.empty()) return {};
  const auto& first = *rows.front();
  const auto& last = *rows.back();
  // The block starts left of the line numbers and ends a little past x + w; its width is the
  // difference of the two edges.
  const float left = first.rect[0] - gutter - 0.16F * unit;
  return {{left, first.rect[1], x + w + 0.08F * unit - left,
           last.rect[1] + last.rect[3] - first.rect[1]}};
}

// Takes the first run found in any version as the font of all the code, with "monospace" for an
// empty family or no runs.
std::string Layout::code_family() const {
  for (const auto& version : versions) {
    for (const auto& row : version.rows) {
      if (row.block.runs.empty()) continue;
      const auto& family = row.block.runs.front().style.family;
      return family.empty() ? "monospace" : family;
    }
  }
  return "monospace";
}

namespace {

// Compares versions by id and text, steps by id alone and marks by the fields listed below, all in
// order. A new mark field that affects drawing has to be added to that list, or a change in it
// will go unnoticed.
bool same_walkthrough(const wt::Walkthrough& a, const wt::Walkthrough& b) {
  const auto ids = [](const auto& list) {
    std::vector<std::uint64_t> out;
    for (const auto& item : list) out.push_back(item.id);
    return out;
  };
  const auto texts = [](const wt::Walkthrough& w) {
    std::vector<std::string> out;
    for (const auto& version : w.versions) out.push_back(version.text);
    return out;
  };
  // Everything the marks are drawn from.
  const auto drawn = [](const wt::Mark& m) {
    // std::tie holds references, so comparing two marks copies no strings.
    return std::tie(m.to_mark, m.from, m.at, m.to, m.until, m.style, m.text, m.color, m.id, m.dx,
                    m.dy, m.to_offset, m.gap, m.delay, m.duration, m.dashed, m.side, m.connector,
                    m.head, m.placement, m.enter, m.exit, m.kind);
  };
  const auto same_marks = std::ranges::equal(
      a.marks, b.marks, [&](const wt::Mark& x, const wt::Mark& y) { return drawn(x) == drawn(y); });
  return a.text == b.text && a.element == b.element && a.panel_grows == b.panel_grows &&
         ids(a.versions) == ids(b.versions) && texts(a) == texts(b) &&
         ids(a.steps) == ids(b.steps) && same_marks;
}

}  // namespace

// Floats are compared exactly and node ids count too, so equal content in differently numbered
// nodes is unequal. A new Layout field has to be added here to take part.
bool operator==(const Layout& a, const Layout& b) {
  return same_walkthrough(a.walkthrough, b.walkthrough) && a.versions == b.versions &&
         a.state_versions == b.state_versions && a.labels == b.labels &&
         a.label_style == b.label_style && a.chain == b.chain && a.number_style == b.number_style &&
         a.theme == b.theme && a.panel == b.panel && a.readable_ink == b.readable_ink &&
         a.ink == b.ink && a.tint == b.tint && a.mark_metrics == b.mark_metrics &&
         a.mark_styles == b.mark_styles && a.gutter == b.gutter && a.margin == b.margin &&
         a.unit == b.unit && a.line_height == b.line_height && a.inset == b.inset;
}

}  // namespace tsr_deck::layout::code
