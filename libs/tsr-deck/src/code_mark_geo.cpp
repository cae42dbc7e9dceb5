// The geometry of one mark in one walkthrough state: its anchor carried into
// the state's code, then per kind the primitives on the laid-out rows
// (highlights, labels with their connectors, arrows routed around the code,
// brackets, badges, inline notes and strikes), its handles, the point other
// arrows aim at and its label box.
#include <algorithm>
#include <cmath>

#include "deck_text/fonts.hpp"
#include "text.hpp"
#include "tsr_deck/code_marks.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/runs.hpp"

namespace tsr_deck::layout::code::marks {
namespace {

namespace wt = tsr_model::walkthrough;
using deck_model::Color;
using deck_model::PathEl;

// Rect is x, y, width, height throughout this code, so half the size is added to the corner.
Vec2 centre(const Rect& r) { return {r[0] + r[2] / 2.0F, r[1] + r[3] / 2.0F}; }

struct Resolved {
  ByteRange range;
  // Set for an anchor of a kind other than text. It is handed to anchor_boxes, and it makes a
  // label's connector aim at the union of the boxes instead of the first one.
  bool whole = false;
};

std::vector<Port> box_ports(const Rect& box, float gap, float vertical) {
  return ports(box, gap, vertical);
}

// The largest ink right of the rows, starting from the first row's x.
float ink_right(const std::vector<const RowAt*>& rows) {
  // The rows must not be empty, since front() is read at once; the bracket case returns before
  // calling when it finds none. Rows without ink leave the value alone, so a range of blank rows
  // yields the first row's x.
  float right = rows.front()->rect[0];
  for (const auto* row : rows)
    if (row->ink) right = std::max(right, row->ink->second);
  return right;
}

}  // namespace

// The cross is one stroked path of two diagonals, while any other style becomes a filled bar. Both
// are inset by 0.12 units at each side. The index makes the names of one mark's strikes distinct,
// as a range may cover several boxes.
Prim strike(std::string_view style, const Rect& box, std::size_t index, Color ink, float sw,
            float u) {
  const auto [x, y, w, h] = box;
  const float e = 0.12F * u;
  Prim p;
  if (style == "cross") {
    p = path_prim(
        "cross" + std::to_string(index),
        {PathEl::move_to({x + e, y + 0.15F * h}), PathEl::line_to({x + w - e, y + 0.85F * h}),
         PathEl::move_to({x + e, y + 0.85F * h}), PathEl::line_to({x + w - e, y + 0.15F * h})},
        std::nullopt, deck_model::Stroke{sw, ink}, 1, sw);
  } else {
    // The bar is centred at 55% of the box height: with h 20 and sw 2 it starts 10 below the top
    // and ends at 12. The floor of 1 keeps a very narrow box from giving a zero or negative width.
    const Rect line{x + e, y + 0.55F * h - sw / 2.0F, std::max(w - 2.0F * e, 1.0F), sw};
    p = prim("line" + std::to_string(index), rect_shape(line, ink, sw / 2.0F), line, 0);
  }
  p.code_layer = true;
  return p;
}

// A colour that parses serves as both ink and tint. A missing or unparsable one falls back to the
// layout's own pair, so a bad colour string never drops the mark.
Colours MarkCx::colours(const wt::Mark& mark) const {
  if (mark.color) {
    if (const auto c = look::parse_color(*mark.color)) return {*c, *c};
  }
  return {layout->ink, layout->tint};
}

// The floor of 1.5 keeps strokes visible at small units; connector applies the same floor to its
// shaft.
float MarkCx::stroke() const { return std::max(layout->mark_metrics[0] * unit(), 1.5F); }

// Narrows a box sideways to the ink of the rows it overlaps and keeps its y and height. A box from
// x 100 to 500 over ink from 140 to 260 becomes 140 to 260. Arrows use this so that they end at
// the text and not at the blank rest of a line.
Rect MarkCx::tight(std::size_t state, const Rect& r) const {
  std::optional<float> lo, hi;
  for (const auto& row : (*states)[state].rows) {
    if (!row.ink) continue;
    // The half-pixel slack excludes rows that merely touch the box: a row ending at y 40 does not
    // count for a box starting at 40.
    if (!(row.rect[1] < r[1] + r[3] - 0.5F) || !(row.rect[1] + row.rect[3] > r[1] + 0.5F)) continue;
    lo = lo ? std::min(*lo, row.ink->first) : row.ink->first;
    hi = hi ? std::max(*hi, row.ink->second) : row.ink->second;
  }
  // Without any ink, or when ink and box share no more than half a pixel, the box comes back
  // unchanged, so the result is never inverted by this step.
  if (!lo) return r;
  const float left = std::max(*lo, r[0]), right = std::min(*hi, r[0] + r[2]);
  if (left + 0.5F < right) return {left, r[1], right - left, r[3]};
  return r;
}

// Each gap is 0 when the boxes overlap on that axis. With a unit of 20, the boxes are far when
// more than 48 apart sideways or more than 6 apart vertically. A label that is not far from its
// anchor gets no connector.
bool MarkCx::far(const Rect& a, const Rect& b) const {
  const float gx = std::max({b[0] - (a[0] + a[2]), a[0] - (b[0] + b[2]), 0.0F});
  const float gy = std::max({b[1] - (a[1] + a[3]), a[1] - (b[1] + b[3]), 0.0F});
  return gx > 2.4F * unit() || gy > 0.3F * unit();
}

// Yields an empty path only if the router returns one or if either port list is empty; connector
// and midpoint both accept that. When the router finds nothing, a straight two-point path is
// returned, which may cross the obstacles.
std::vector<Vec2> MarkCx::route(std::size_t state, std::span<const Port> sources,
                                std::span<const Port> targets, std::span<const Rect> extra) const {
  if (sources.empty() || targets.empty()) return {};
  const float u = unit();
  // This is a copy, because the extra boxes apply to this one route and must not stay in the
  // state's obstacles.
  std::vector<Rect> blocks = obstacles[state];
  blocks.insert(blocks.end(), extra.begin(), extra.end());
  // Routes may leave the panel by 8 units sideways and 5 vertically, but the area is clipped to
  // the 1920 by 1080 slide.
  const float x0 = std::max(panel[0] - 8.0F * u, 0.0F), y0 = std::max(panel[1] - 5.0F * u, 0.0F);
  const float x1 = std::min(panel[0] + panel[2] + 8.0F * u, 1920.0F);
  const float y1 = std::min(panel[1] + panel[3] + 5.0F * u, 1080.0F);
  const route::Router router({x0, y0, x1 - x0, y1 - y0}, blocks, 0.42F * u);
  if (auto path = router.route(sources, targets)) return std::move(*path);
  // The fallback picks the port pair with the lowest score, where one point of port cost weighs as
  // much as 4 pixels of distance. Costs of 0.5 and 1.5 thus add 8 to the length. On a tie the
  // earlier pair stays.
  std::optional<std::pair<float, std::vector<Vec2>>> best;
  for (const auto& s : sources) {
    for (const auto& t : targets) {
      const Vec2 d = t.at - s.at;
      const float score = (s.cost + t.cost) * 4.0F + std::hypot(d.x, d.y);
      if (!best || score < best->first) best = std::pair{score, std::vector<Vec2>{s.at, t.at}};
    }
  }
  // Both lists are non-empty here, so the first pair has filled best.
  return best->second;
}

// Returns no value when the mark has nothing to show in this state, for example when its anchor
// does not resolve. The badge number is used only by a badge without text. The attach map holds
// rects by mark id, and an arrow aimed at another mark looks its target up there, so that entry
// must exist before this call.
std::optional<Geo> MarkCx::geometry(const wt::Mark& mark, std::size_t state, std::size_t badge,
                                    wt::Resolver& resolver, deck_text::Fonts& fonts,
                                    const std::vector<Rect>& placed,
                                    const std::map<std::uint64_t, Rect>& attach) const {
  const auto& st = (*states)[state];
  const auto& version = layout->versions[st.version];
  const float u = unit();
  const Colours c = colours(mark);
  const float sw = stroke();
  const float r = layout->mark_metrics[1] * u;
  // An absent anchor and one that cannot be resolved in this version look the same to the cases
  // below.
  const auto resolve = [&](const std::optional<wt::Anchor>& anchor) -> std::optional<Resolved> {
    if (!anchor) return std::nullopt;
    const auto range = resolver.resolve(*anchor, version.version);
    if (!range) return std::nullopt;
    return Resolved{{range->start, range->end}, anchor->kind != wt::AnchorKind::Text};
  };
  const auto at = resolve(mark.at);
  const auto to = resolve(mark.to);
  const auto anchors = [&](const Resolved& a) {
    return layout->anchor_boxes(fonts, st, a.range, a.whole, panel[0], panel[2]);
  };
  const auto text = text::trim(mark.text);
  Geo geo;

  switch (mark.kind) {
    case wt::MarkKind::Highlight: {
      if (!at) return std::nullopt;
      const auto boxes = anchors(*at);
      if (boxes.empty()) return std::nullopt;
      for (std::size_t i = 0; i < boxes.size(); ++i)
        geo.prims.push_back(highlight(mark.style, boxes[i], i, c, sw, r, u));
      // The early return above guarantees at least one box, so bounds has a value to dereference.
      geo.pin = centre(*bounds(boxes));
      return geo;
    }
    case wt::MarkKind::Label: {
      if (!at) return std::nullopt;
      const auto boxes = anchors(*at);
      if (boxes.empty()) return std::nullopt;
      const Rect B = *bounds(boxes);
      auto label = this->label(mark, state, B, c, fonts, placed);
      if (!label) return std::nullopt;
      geo.prims = std::move(label->prims);
      geo.handles.push_back(std::move(label->handle));
      // The connector is left out when the label sits close enough to its anchor to be read
      // without one.
      if (mark.connector != wt::Connector::None && far(label->box, B)) {
        const auto sources = box_ports(label->box, 0.25F * u, 0.5F);
        // A text anchor spanning several rows is aimed at by its first box, whereas a whole anchor
        // is aimed at as one block. The costs of 0.5 and 1.5 make side exits and entries cheaper
        // than vertical ones.
        const auto targets = box_ports(at->whole ? B : boxes.front(), 0.12F * u, 1.5F);
        // The label's own box joins the obstacles so that the route does not run back through the
        // label text.
        const std::array<Rect, 1> extra{label->box};
        const auto path = route(state, sources, targets, extra);
        // The shape is fixed to elbow because mark.style already selects the label's look here.
        for (auto& p :
             connector(*layout, path, mark, c.ink, mark.connector == wt::Connector::Arrow, "elbow"))
          geo.prims.push_back(std::move(p));
      }
      geo.pin = centre(B);
      geo.label_box = label->box;
      return geo;
    }
    case wt::MarkKind::Arrow: {
      // F holds the boxes the arrow comes from, T those it goes to. Either may remain empty, and
      // the branches below choose the ends from what is there.
      std::vector<Rect> F, T;
      if (at)
        for (const auto& b : anchors(*at)) F.push_back(tight(state, b));
      if (to)
        for (const auto& b : anchors(*to)) T.push_back(tight(state, b));
      // A resolved target anchor with boxes wins, then the rect of the target mark, then the
      // offset. The offset needs a source box to be measured from.
      if (T.empty()) {
        const auto found = mark.to_mark ? attach.find(*mark.to_mark) : attach.end();
        if (found != attach.end()) {
          T = {found->second};
        } else if (mark.to_offset && !F.empty()) {
          const Rect Fu = *bounds(F);
          // The offset counts units from the top left corner of the source bounds: (3, -2) with a
          // unit of 20 lands 60 right and 40 up. A 1 by 1 rect lets the port code treat this point
          // like any box.
          T = {{Fu[0] + mark.to_offset->first * u, Fu[1] + mark.to_offset->second * u, 1.0F, 1.0F}};
        }
      }
      std::vector<Port> sources;
      Rect target{};
      std::optional<LabelOut> label;
      // With text the arrow starts at the label, not at the anchored code. If there is no target,
      // it points from the label back to the code it describes.
      if (!F.empty() && !text.empty()) {
        label = this->label(mark, state, *bounds(F), c, fonts, placed);
        if (!label) return std::nullopt;
        sources = box_ports(label->box, 0.25F * u, 0.5F);
        target = T.empty() ? F.front() : T.front();
      } else if (!F.empty() && !T.empty()) {
        sources = box_ports(F.front(), 0.12F * u, 1.5F);
        target = T.front();
      } else if (F.empty() && T.empty()) {
        return std::nullopt;
      } else {
        // Out of the gutter of the anchored line, pointing right.
        if (!at && !to) return std::nullopt;
        const auto& range = at ? at->range : to->range;
        const auto rows = Layout::rows_of(st, range.first, range.second);
        if (rows.empty()) return std::nullopt;
        const auto& row = *rows.front();
        // A single free port, so the start is fixed: 0.75 of a margin left of the gutter at half
        // the row's height, heading right.
        sources = {{{row.rect[0] - layout->gutter - 0.75F * layout->margin,
                     row.rect[1] + row.rect[3] / 2.0F},
                    {1.0F, 0.0F},
                    0.0F}};
        target = F.empty() ? T.front() : F.front();
      }
      const auto targets = box_ports(target, 0.12F * u, 1.2F);
      std::vector<Rect> extra;
      if (label) extra.push_back(label->box);
      std::vector<Vec2> path;
      // The straight style skips the router and its obstacles, and scores the port pairs with the
      // same formula as the fallback in route.
      if (mark.style == "straight") {
        std::optional<float> best;
        for (const auto& s : sources) {
          for (const auto& t : targets) {
            const Vec2 d = t.at - s.at;
            const float score = (s.cost + t.cost) * 4.0F + std::hypot(d.x, d.y);
            if (!best || score < *best) {
              best = score;
              path = {s.at, t.at};
            }
          }
        }
      } else {
        path = route(state, sources, targets, extra);
      }
      // The label has to be moved out before the shaft is added, so its primitives come first in
      // the list, and mark_layers puts that position into the layer names.
      if (label) {
        geo.prims = std::move(label->prims);
        geo.handles.push_back(std::move(label->handle));
        geo.label_box = label->box;
      }
      // An arrow has heads unless the connector is a plain line, while a label's connector has
      // them only when an arrow is asked for.
      for (auto& p :
           connector(*layout, path, mark, c.ink, mark.connector != wt::Connector::Line, mark.style))
        geo.prims.push_back(std::move(p));
      // The pin lies halfway along the drawn route, so for a bent path it is on the line and not
      // between the two ends. An empty path gives the origin and no handle.
      geo.pin = midpoint(path);
      if (!path.empty())
        geo.handles.push_back(code_motion::PointHandle{{path.front(), path.back(), geo.pin}});
      return geo;
    }
    case wt::MarkKind::Bracket: {
      if (!at) return std::nullopt;
      const auto rows = Layout::rows_of(st, at->range.first, at->range.second);
      if (rows.empty()) return std::nullopt;
      const auto& first = *rows.front();
      const auto& last = *rows.back();
      const float top = first.rect[1] + 0.08F * u;
      const float bottom = last.rect[1] + last.rect[3] - 0.08F * u;
      const float height = bottom - top, my = (top + bottom) / 2.0F;
      const bool left = mark.side == wt::Side::Left;
      // Outer is the bracket's left edge on both sides. With a unit of 20, a gutter of 40 and a
      // row at x 300, a left bracket runs from 244 to 254. A right bracket starts 0.6 units past
      // the widest ink of the rows.
      const float outer =
          left ? first.rect[0] - layout->gutter - 0.3F * u - 0.5F * u : ink_right(rows) + 0.6F * u;
      const float inner = outer + 0.5F * u, mx = outer + 0.25F * u;
      // The arms end at back, the edge nearer the code, and the point or spine of the shape is at
      // tip, the edge away from it.
      const float back = left ? inner : outer, tip = left ? outer : inner;
      Prim p;
      if (mark.style == "bar") {
        const Rect bar{mx - 0.8F * sw, top, 1.6F * sw, std::max(height, 1.0F)};
        p = prim("bracket", rect_shape(bar, c.ink, sw), bar, 0);
      } else {
        std::vector<PathEl> path;
        if (mark.style == "square") {
          path = {PathEl::move_to({back, top}), PathEl::line_to({tip, top}),
                  PathEl::line_to({tip, bottom}), PathEl::line_to({back, bottom})};
        } else {
          // Four curves share the height, so each takes at most a quarter of it. With a height of
          // 20 and a unit of 20, k is 5 and not 8, and the straight pieces between the curves
          // shrink to nothing instead of running backwards.
          const float k = std::min(0.4F * u, 0.25F * height);
          path = {PathEl::move_to({back, top}),
                  PathEl::quad_to({mx, top}, {mx, top + k}),
                  PathEl::line_to({mx, my - k}),
                  PathEl::quad_to({mx, my}, {tip, my}),
                  PathEl::quad_to({mx, my}, {mx, my + k}),
                  PathEl::line_to({mx, bottom - k}),
                  PathEl::quad_to({mx, bottom}, {back, bottom})};
        }
        p = path_prim("bracket", std::move(path), std::nullopt, deck_model::Stroke{sw, c.ink}, 1,
                      sw);
      }
      p.code_layer = left;
      geo.prims.push_back(std::move(p));
      if (!text.empty()) {
        auto block = label_block(layout->code_family(), text, layout->label_style, false);
        const auto [w, h] = fonts.measure(block, std::nullopt);
        float x = 0.0F;
        if (left) {
          // The text ends 0.35 units before the bracket. If it would then start less than 12 from
          // the slide's left edge, it moves to the right of the code, though the bracket stays on
          // the left.
          x = outer - 0.35F * u - w - 2.0F;
          if (x < 12.0F) x = ink_right(rows) + u;
        } else {
          x = inner + 0.35F * u;
        }
        const Rect box{x, my - h / 2.0F, w + 2.0F, h};
        auto t = prim("text", deck_model::LayerKind::text(std::move(block)), box, 3);
        t.labelled = true;
        geo.prims.push_back(std::move(t));
        geo.label_box = box;
      }
      geo.pin = {mx, my};
      return geo;
    }
    case wt::MarkKind::Badge: {
      if (!at) return std::nullopt;
      const auto rows = Layout::rows_of(st, at->range.first, at->range.second);
      if (rows.empty()) return std::nullopt;
      const auto& row = *rows.front();
      const float s = 1.15F * u;
      const auto boxes = layout->text_boxes(fonts, st, at->range.first, at->range.second);
      // The disc goes just left of the anchored text if the indentation has room for it, otherwise
      // left of the gutter. With a unit of 20 it needs 26: text at 330 in a row at 300 leaves it
      // at 304, but text at 310 would give 284 and sends it past the gutter.
      float x = (boxes.empty() ? row.rect[0] : boxes.front()[0]) - s - 0.15F * u;
      if (x < row.rect[0] - 0.05F * u) x = row.rect[0] - layout->gutter - s - 0.25F * u;
      // Centred on one line height and not on the row's rect, so a taller row keeps its badge
      // beside the first line.
      const float y = row.rect[1] + (u * layout->line_height - s) / 2.0F;
      const Rect disc{x, y, s, s};
      const auto shape = mark.style == "square"
                             ? rect_shape(disc, c.ink, 0.22F * s)
                             : deck_model::LayerKind::shape(deck_model::Shape{
                                   deck_model::ShapeGeometry::ellipse(), c.ink, std::nullopt});
      auto d = prim("disc", shape, disc, 0);
      d.code_layer = true;
      geo.prims.push_back(std::move(d));
      auto style = layout->label_style;
      style.size = 0.7F * u;
      style.weight = 700.0F;
      const std::string shown = text.empty() ? std::to_string(badge) : std::string(text);
      auto block = plain(shown, style, deck_model::TextAlign::Center);
      const float h = fonts.measure(block, std::nullopt)[1];
      // The frame is three discs wide and starts one disc to the left, so its centre is the disc's
      // centre and longer text spreads evenly to both sides.
      auto t = prim("text", deck_model::LayerKind::text(std::move(block)),
                    {x - s, y + (s - h) / 2.0F, 3.0F * s, h}, 3);
      t.code_layer = true;
      geo.prims.push_back(std::move(t));
      geo.pin = {x + s / 2.0F, y + s / 2.0F};
      return geo;
    }
    case wt::MarkKind::Inline: {
      if (!at || text.empty()) return std::nullopt;
      const auto rows = Layout::rows_of(st, at->range.first, at->range.second);
      if (rows.empty()) return std::nullopt;
      // The note follows the last row of the range, so it never splits the lines it refers to.
      const auto& row = *rows.back();
      auto style = layout->label_style;
      // The note borrows the font style of the row's first run to match the code beside it. A row
      // index out of range or a row without runs leaves the label style.
      if (row.row < version.rows.size() && !version.rows[row.row].block.runs.empty())
        style = version.rows[row.row].block.runs.front().style;
      style.italic = true;
      const bool comment = mark.style == "comment";
      style.color = layout->theme.color(syntax::Token::Comment);
      style.color.a = comment ? 1.0F : 0.95F;
      auto block = plain(std::string(text), style, deck_model::TextAlign::Start);
      block.line_height = layout->line_height;
      const float limit = panel[0] + panel[2] - 0.5F * u;
      float x = (row.ink ? row.ink->second : row.rect[0]) + 0.9F * u;
      float y = row.rect[1];
      auto [w, h] = fonts.measure(block, std::nullopt);
      // First choice is the same line after the ink. If that passes the limit, the note drops
      // below the row and starts at the ink's left edge. With a limit of 1000, ink ending at 900
      // and a unit of 20, a 150 wide note would end at 1068 and so moves down.
      if (x + w > limit) {
        x = row.ink ? row.ink->first : row.rect[0];
        y = row.rect[1] + row.rect[3];
        if (x + w > limit) {
          // Wrapping is the last resort. The width never falls below 6 units, so a deeply indented
          // note may still pass the limit.
          const auto wrapped = fonts.measure(block, std::max(limit - x, 6.0F * u));
          w = wrapped[0];
          h = wrapped[1];
        }
      }
      // The comment style looks like part of the code and gets no backing; other styles sit on a
      // faint tint.
      if (!comment) {
        const Rect bg{x - 0.25F * u, y + 0.05F * u, w + 0.5F * u, h - 0.1F * u};
        auto b = prim("bg", rect_shape(bg, {c.tint.r, c.tint.g, c.tint.b, 0.14F}, 0.3F * u), bg, 0);
        b.code_layer = true;
        geo.prims.push_back(std::move(b));
      }
      auto t = prim("text", deck_model::LayerKind::text(std::move(block)), {x, y, w + 2.0F, h}, 3);
      t.code_layer = true;
      geo.prims.push_back(std::move(t));
      geo.pin = {x, y + row.rect[3] / 2.0F};
      return geo;
    }
    case wt::MarkKind::Strike: {
      if (!at) return std::nullopt;
      // Strikes follow the text boxes even for a whole anchor, so that the stroke covers text and
      // not the full line.
      const auto boxes = layout->text_boxes(fonts, st, at->range.first, at->range.second);
      if (boxes.empty()) return std::nullopt;
      for (std::size_t i = 0; i < boxes.size(); ++i)
        geo.prims.push_back(strike(mark.style, boxes[i], i, c.ink, sw, u));
      geo.pin = centre(*bounds(boxes));
      return geo;
    }
  }
  return std::nullopt;
}

}  // namespace tsr_deck::layout::code::marks
