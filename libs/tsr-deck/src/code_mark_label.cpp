// Mark labels and highlights: a label placed by the best of a few scored
// candidate boxes (on the slide, off the code and earlier labels, near its
// anchor) with its backing, bubble tail and text; the six highlight looks.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "text.hpp"
#include "tsr_deck/code_marks.hpp"

namespace tsr_deck::layout::code::marks {
namespace {

namespace wt = tsr_model::walkthrough;
using deck_model::Color;
using deck_model::PathEl;

// The defaults describe a bare label: no padding, no backing, text in the ink colour. The field
// order matters, as look_of fills the struct by position.
struct LabelLook {
  float pad_x = 0.0F, pad_y = 0.0F;
  // Without a backing the text stands directly on the slide, which is why label may swap its
  // colour when it lies outside the panel.
  std::optional<Color> backing;
  float radius = 0.0F;        // negative: half the box height
  std::optional<Color> text;  // none: the ink colour
  float rotation = 0.0F;
  bool bubble = false;
};

// Pill and bubble invert the colours, with the ink as backing and the theme's background as text.
// The note has fixed colours whatever the mark's colour. An unknown style gets the bare default.
LabelLook look_of(std::string_view style, float u, const Colours& c,
                  const syntax::CodeTheme& theme) {
  if (style == "pill") return {0.55F * u, 0.2F * u, c.ink, -1.0F, theme.background, 0.0F, false};
  if (style == "bubble")
    return {0.6F * u, 0.35F * u, c.ink, 0.35F * u, theme.background, 0.0F, true};
  if (style == "note")
    return {0.7F * u, 0.5F * u, Color::hex(0xFFE98A), 0.12F * u, Color::hex(0x3A3000),
            -0.035F,  false};
  if (style == "hand") return {0.0F, 0.0F, std::nullopt, 0.0F, std::nullopt, -0.02F, false};
  return {};
}

Color with_alpha(Color c, float a) {
  c.a = a;
  return c;
}

// Shortest form with at least one digit after the point: "12.0", "3.25".
std::string number_text(float v) {
  // The buffer is larger than any shortest float form, so the conversion result is used without
  // checking for an error.
  std::array<char, 48> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v).ptr;
  std::string s(buffer.data(), end);
  // An exponent already marks the number as a float, and the n catches both nan and inf. None of
  // these may get a ".0" appended.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

// For Start, x is the box's left edge; for End it is the right edge. A finite y is the vertical
// centre, NaN means just above A and infinity just below it. For Fixed, x and y are the top left
// corner.
Rect MarkCx::label_box(deck_text::Fonts& fonts, const deck_model::TextBlock& block, const At& at,
                       const Rect& A, float pad_x, float pad_y) const {
  const float u = unit();
  // A fixed slot that brings its own width is taken as it stands, without measuring the text.
  if (at.kind == At::Fixed && at.w > 0.0F) return {at.x, at.y, at.w, at.h};
  // The room left up to 30 from the slide's edge, less the padding on both sides. A Start at x
  // 1500 with a padding of 10 has 370 for its text.
  const float available =
      at.kind == At::End ? at.x - 30.0F - 2.0F * pad_x : 1890.0F - at.x - 2.0F * pad_x;
  const auto [tw, th] = fonts.measure(block, std::nullopt);
  std::array<float, 2> content{tw + 2.0F, th};
  // The negated test also sends a NaN width into the wrapping branch.
  if (!(tw + 2.0F <= available)) {
    // At least 6 units are kept even where less room is left, so the box can leave the slide;
    // label then scores it as outside.
    const float wrap = std::max(available, 6.0F * u);
    content = {wrap, fonts.measure(block, wrap)[1]};
  }
  const float bw = content[0] + 2.0F * pad_x, bh = content[1] + 2.0F * pad_y;
  if (at.kind == At::Fixed) return {at.x, at.y, bw, bh};
  const float x = at.kind == At::End ? at.x - bw : at.x;
  float y = at.y - bh / 2.0F;
  if (std::isnan(at.y)) {
    y = A[1] - bh - 0.2F * u;
  } else if (std::isinf(at.y)) {
    y = A[1] + A[3] + 0.2F * u;
  }
  return {x, y, bw, bh};
}

// Builds the candidate boxes, keeps the one with the lowest score and turns it into backing, tail
// and text. Blank text is the one case without a result. The placed boxes are the labels to keep
// clear of.
std::optional<LabelOut> MarkCx::label(const wt::Mark& mark, std::size_t state, const Rect& A,
                                      const Colours& colours, deck_text::Fonts& fonts,
                                      const std::vector<Rect>& placed) const {
  const auto text = text::trim(mark.text);
  if (text.empty()) return std::nullopt;
  const float u = unit();
  const auto look = look_of(mark.style, u, colours, layout->theme);
  auto style = layout->label_style;
  style.color = look.text.value_or(colours.ink);
  auto block = label_block(layout->code_family(), text, style, mark.style == "hand");

  // The gap to the right ends up between 0.2 and 1.5 units: a mark gap of 0 gives 0.2, and 3 gives
  // 1.5.
  const float g = std::clamp(mark.gap, 0.2F, 8.0F);
  const float right = std::min(g * u, 1.5F * u);
  // The label starts after the ink of the rows beside the anchor, not after the anchor itself. The
  // first inked row replaces the anchor's edge: for a whole-line box ending at 900 with ink ending
  // at 500, N becomes 500. Only without ink does the anchor's edge remain.
  float N = A[0] + A[2];
  bool any = false;
  for (const auto& row : (*states)[state].rows) {
    if (!row.ink || !(row.rect[1] < A[1] + A[3]) || !(row.rect[1] + row.rect[3] > A[1])) continue;
    N = any ? std::max(N, row.ink->second) : row.ink->second;
    any = true;
  }
  const float cy = A[1] + A[3] / 2.0F;
  // These two stand in for a y that depends on the label's height, which is not known until
  // label_box has measured the text.
  constexpr float above = std::numeric_limits<float>::quiet_NaN();
  constexpr float below = std::numeric_limits<float>::infinity();
  const float panel_right = panel[0] + panel[2];
  const At at_right{At::Start, N + right, cy};
  const At at_above{At::Start, A[0], above};
  const At at_below{At::Start, A[0], below};
  const At at_left{At::End, panel[0] - 0.8F * u, cy};

  std::vector<At> candidates;
  // An explicit placement limits the choice to its own candidates, so such a label stays there
  // even if it covers code. Each case leaves at least one candidate, which the dereference of best
  // after the loop relies on.
  switch (mark.placement) {
    case wt::Placement::Left:
      candidates = {at_left};
      break;
    case wt::Placement::Right:
      candidates = {at_right, {At::Start, panel_right + 0.8F * u, cy, 0, 0, 0.5F}};
      break;
    case wt::Placement::Above:
      candidates = {at_above};
      break;
    case wt::Placement::Below: {
      // A label with a slot reserved in the band uses that slot's rect; any other goes directly
      // under its anchor.
      const auto found =
          std::ranges::find_if(band, [&](const BandLabel& b) { return b.mark == mark.id; });
      if (found != band.end()) {
        candidates = {{At::Fixed, found->rect[0], found->rect[1], found->rect[2], found->rect[3]}};
      } else {
        candidates = {at_below};
      }
      break;
    }
    case wt::Placement::Free:
      // The zero width tells label_box to measure the text and use only the position, an offset in
      // units from the anchor's top left corner.
      candidates = {{At::Fixed, A[0] + mark.dx * u, A[1] + mark.dy * u, 0.0F, 0.0F}};
      break;
    // The added penalties rank the places: right first, then above, beyond the panel, below and
    // finally left. They are small, so overlap easily outweighs them.
    default:
      candidates = {at_right,
                    {At::Start, A[0], above, 0, 0, 0.6F},
                    {At::Start, panel_right + 0.8F * u, cy, 0, 0, 0.9F},
                    {At::Start, A[0], below, 0, 0, 1.2F},
                    {At::End, panel[0] - 0.8F * u, cy, 0, 0, 1.5F}};
      break;
  }

  const auto& obstacles_here = obstacles[state];
  std::optional<std::pair<float, Rect>> best;
  for (const auto& c : candidates) {
    const Rect box = label_box(fonts, block, c, A, look.pad_x, look.pad_y);
    const bool inside = box[0] >= 9.5F && box[1] >= 9.5F && box[0] + box[2] <= 1910.5F &&
                        box[1] + box[3] <= 1070.5F;
    // Leaving the slide costs 1000, so an outside box wins only if the others cover a great deal.
    // The boundary is a margin of 10 with half a pixel of slack.
    float score = inside ? c.penalty : 1000.0F + c.penalty;
    float covered = 0.0F, stacked = 0.0F;
    for (const auto& o : obstacles_here) covered += overlap_area(box, o);
    for (const auto& p : placed) stacked += overlap_area(box, p);
    // Areas are counted in square units. With a unit of 20, covering 800 square pixels of code is
    // 2 square units and costs 8; the same area over an earlier label costs 16.
    score += 4.0F * covered / (u * u) + 8.0F * stacked / (u * u);
    const float dx = (box[0] + box[2] / 2.0F) - (A[0] + A[2] / 2.0F);
    const float dy = (box[1] + box[3] / 2.0F) - (A[1] + A[3] / 2.0F);
    // Distance is a mild tie-breaker: 200 pixels between the centres at a unit of 20 add 0.5.
    score += 0.05F * std::hypot(dx, dy) / u;
    if (!best || score < best->first) best = std::pair{score, box};
  }
  const Rect box = best->second;

  const bool over_panel = box[0] >= panel[0] - u - 0.5F && box[1] >= panel[1] - 0.5F * u - 0.5F &&
                          box[0] + box[2] <= panel_right + u + 0.5F &&
                          box[1] + box[3] <= panel[1] + panel[3] + 0.5F * u + 0.5F;
  // Ink chosen for the code's background may not show on the slide around it, so bare text outside
  // the panel takes the readable ink, even if the mark sets a colour. This has to happen before
  // the block is moved into its primitive.
  if (!look.backing && !over_panel) {
    for (auto& run : block.runs) run.style.color = layout->readable_ink;
  }

  LabelOut out;
  out.box = box;
  if (look.backing) {
    const float radius = look.radius < 0.0F ? box[3] / 2.0F : look.radius;
    auto bg = prim("label-bg", rect_shape(box, *look.backing, radius), box, 0);
    bg.rotation = look.rotation;
    // Just one primitive of a label is flagged: the backing if there is one, otherwise the text.
    bg.labelled = true;
    out.prims.push_back(std::move(bg));
  }
  if (look.bubble && look.backing) {
    const float lx = box[0] + box[2] / 2.0F, ly = box[1] + box[3] / 2.0F;
    const float ax = A[0] + A[2] / 2.0F, ay = A[1] + A[3] / 2.0F;
    const float t = 0.35F * u, w = box[2], h = box[3];
    std::vector<PathEl> tri;
    // Compares the direction to the anchor with the box's diagonal to pick the edge the tail
    // leaves from. For a 200 by 40 box with the anchor 300 aside and 30 down, 12000 exceeds 6000
    // and the tail goes out of the side.
    if (h * std::abs(ax - lx) > w * std::abs(ay - ly)) {
      const bool right_of = lx > ax;
      const float x0 = right_of ? box[0] : box[0] + w;
      const float d = right_of ? -1.0F : 1.0F;
      // The base lies one pixel inside the box, so no seam shows between tail and backing. With
      // the left edge at 500 and t 7, the base is at 501 and the tip at 490.9.
      tri = {PathEl::move_to({x0 - d, ly - t}), PathEl::line_to({x0 + d * 1.3F * t, ly}),
             PathEl::line_to({x0 - d, ly + t}), PathEl::close()};
    } else {
      const bool anchor_above = ay < ly;
      const float y0 = anchor_above ? box[1] : box[1] + h;
      const float d = anchor_above ? -1.0F : 1.0F;
      // Too narrow to keep the tail clear of the corners: it sits at the
      // box's centre.
      const float x = w < 4.0F * t ? lx : std::clamp(ax, box[0] + 2.0F * t, box[0] + w - 2.0F * t);
      tri = {PathEl::move_to({x - t, y0 - d}), PathEl::line_to({x, y0 + d * 1.3F * t}),
             PathEl::line_to({x + t, y0 - d}), PathEl::close()};
    }
    out.prims.push_back(
        path_prim("label-tail", std::move(tri), *look.backing, std::nullopt, 0, 1.0F));
  }
  // Takes off the padding that label_box added, so the text gets the width it was measured for.
  const Rect inner{box[0] + look.pad_x, box[1] + look.pad_y, box[2] - 2.0F * look.pad_x,
                   box[3] - 2.0F * look.pad_y};
  auto label = prim("label", deck_model::LayerKind::text(std::move(block)), inner, 3);
  label.rotation = look.rotation;
  label.labelled = !look.backing;
  out.prims.push_back(std::move(label));

  // The block was moved away above, so it is read back from the primitive. The reference points
  // into out.prims, and nothing may be added there until the handle's boxes have been measured.
  const auto& text_block = std::get<deck_model::LayerKind::Text>(out.prims.back().kind.value).text;
  code_motion::BoxHandle handle;
  // All four places are offered here, whatever placement the mark asked for and whichever
  // candidate won.
  handle.candidates = {{"right", label_box(fonts, text_block, at_right, A, look.pad_x, look.pad_y)},
                       {"above", label_box(fonts, text_block, at_above, A, look.pad_x, look.pad_y)},
                       {"below", label_box(fonts, text_block, at_below, A, look.pad_x, look.pad_y)},
                       {"left", label_box(fonts, text_block, at_left, A, look.pad_x, look.pad_y)}};
  handle.current = box;
  handle.second = A;
  handle.size = u;
  out.handle = std::move(handle);
  return out;
}

// Each look is drawn into the given box in the tint or ink, and the settings at the end apply to
// all of them. The index keeps the names distinct when an anchor has several boxes.
Prim highlight(std::string_view style, const Rect& box, std::size_t index, const Colours& colours,
               float sw, float r, float u) {
  const auto [x, y, w, h] = box;
  const auto shape = [](deck_model::ShapeGeometry geometry, std::optional<Color> fill,
                        std::optional<deck_model::Stroke> stroke) {
    return deck_model::LayerKind::shape(deck_model::Shape{std::move(geometry), fill, stroke});
  };
  // A style not in the list below falls back to the plain box, which also shows in the primitive's
  // name.
  std::string known = "box";
  for (const char* s : {"outline", "underline", "squiggle", "marker", "glow"}) {
    if (style == s) known = s;
  }
  const std::string name = known + std::to_string(index);
  Prim p;
  if (known == "outline") {
    p = prim(name,
             shape(deck_model::ShapeGeometry::rect(0.7F * r), std::nullopt,
                   deck_model::Stroke{sw, colours.ink}),
             box, 0);
  } else if (known == "underline") {
    // The frame sets the size, as rect_shape does not read the rect it is given. With h 20 and sw
    // 2 the line runs from 17.6 to 19.6 below the box top.
    p = prim(name, rect_shape(box, colours.ink, 0.5F * sw), {x, y + h - 1.2F * sw, w, sw}, 0);
  } else if (known == "marker") {
    p = prim(name, rect_shape(box, with_alpha(colours.tint, 0.45F), 0.08F * u),
             {x - 0.05F * u, y + 0.1F * h, w + 0.1F * u, 0.82F * h}, 0);
  } else if (known == "glow") {
    p = prim(name, rect_shape(box, with_alpha(colours.tint, 0.6F), r), box, 0);
    deck_model::EffectInstance blur("gaussian_blur",
                                    {{"sigma", deck_model::ParamValue::number(0.3F * u)}});
    // The effect's id is derived from the name and the box, so the same glow gets the same id each
    // time, and a moved or resized one gets another.
    const auto key = "tsr-code-glow:" + name + ":[" + number_text(x) + ", " + number_text(y) +
                     ", " + number_text(w) + ", " + number_text(h) + "]";
    blur.id = deck_model::EffectId::from_u128(deck_model::hash::stable_id(key));
    p.effects.push_back(std::move(blur));
  } else if (known == "squiggle") {
    // D is the height of the waves. Their control points lie twice as far out, because a quadratic
    // curve reaches half of its control point's offset.
    const float D = std::max(1.1F * sw, 1.5F);
    const float E = y + h - 1.3F * D;
    std::vector<PathEl> path{PathEl::move_to({x, E})};
    float s = -1.0F;
    // Each wave is a quarter unit wide, 5 at a unit of 20, and they alternate up and down starting
    // upwards. The last one is cut at the box's right edge, and a rest of half a pixel or less is
    // dropped.
    for (float cur = x; cur < x + w - 0.5F;) {
      const float next = std::min(cur + 0.25F * u, x + w);
      path.push_back(PathEl::quad_to({(cur + next) / 2.0F, E + 2.0F * D * s}, {next, E}));
      s = -s;
      cur = next;
    }
    p = path_prim(name, std::move(path), std::nullopt,
                  deck_model::Stroke{std::max(0.8F * sw, 1.2F), colours.ink}, 1, sw + 2.0F * D);
    p.part = 0;
  } else {
    p = prim(name, rect_shape(box, with_alpha(colours.tint, 0.24F), 0.7F * r), box, 0);
  }
  p.behind_text = true;
  p.code_layer = true;
  // Set for all looks, so the part of 1 passed for the squiggle does not survive.
  p.part = 0;
  return p;
}

}  // namespace tsr_deck::layout::code::marks
