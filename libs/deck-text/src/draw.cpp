/*
 * Breaks a laid-out text into drawing operations and uses that one sequence both for painting and
 * for measuring. walk_layout rebuilds the glyph runs of each line and hands the operations to a
 * visitor in paint order: backgrounds first, then glyphs with their rules, then marks. draw_layout
 * turns each operation into scene calls, while text_raster_bounds joins their boxes from
 * op_bounds. Backgrounds, glyph runs and marks carry their own transform; upright glyphs and rules
 * arrive already placed in layout coordinates, so a visitor must not place them again.
 */
#include "deck_text/draw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "deck_model/text.hpp"
#include "deck_text/text_rules.hpp"
#include "richtext/lines.hpp"
#include "bounds.hpp"

namespace deck_text {
namespace {

geometry::Affine geo(const Affine& a) { return {{a.a, a.b, a.c, a.d, a.e, a.f}}; }
Affine text(const geometry::Affine& g) { return {g.m[0], g.m[1], g.m[2], g.m[3], g.m[4], g.m[5]}; }

deck_model::Color colour(const std::array<float, 4>& c) { return deck_model::Color{c[0], c[1], c[2], c[3]}; }

struct Bounds : detail::Bounds {
  geometry::Rect rect() const { return empty() ? geometry::Rect{} : geometry::Rect{x0, y0, x1, y1}; }
};

geometry::Rect transformed(const Affine& m, const geometry::Rect& r) {
  Bounds b;
  // All four corners are mapped, because after a rotation or skew the extremes can come from any
  // of them.
  for (const auto& [x, y] : {std::pair{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}}) b.add(m.apply(x, y));
  return b.rect();
}

geometry::BezPath to_path(const BezPath& path) {
  using Verb = PathCommand::Verb;
  geometry::BezPath out;
  for (const auto& c : path.commands) {
    const auto& p = c.p;
    switch (c.verb) {
      // The numbers are x, y pairs with control points ahead of the end point, so a quad reads
      // four of them and a cubic six.
      case Verb::Move: out.move_to({p[0], p[1]}); break;
      case Verb::Line: out.line_to({p[0], p[1]}); break;
      case Verb::Quad: out.quad_to({p[0], p[1]}, {p[2], p[3]}); break;
      case Verb::Cubic: out.curve_to({p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}); break;
      case Verb::Close: out.close_path(); break;
    }
  }
  return out;
}

// The glyph runs of a line in visual order, inline boxes left out.
std::vector<GlyphRun> glyph_runs(const Shaped& shaped, const richtext::Line& line) {
  const auto& layout = shaped.layout;
  const auto placed = richtext::placed_clusters(layout, line);
  std::vector<GlyphRun> out;
  std::size_t next = 0;
  for (const auto& li : line.items) {
    if (li.kind != richtext::Item::Kind::Run) continue;
    const richtext::Run& run = layout.runs[li.index];
    GlyphRun gr{&run, &shaped.brush(run), li.first, li.last, li.x, line.baseline, li.advance, {}};
    // The cursor next is shared by all items and only moves forward, which relies on the placed
    // clusters coming in the same visual order as the line's items.
    for (; next < placed.size() && placed[next].run == li.index; ++next) {
      const auto& cl = run.clusters[placed[next].cluster];
      // The pen restarts at each cluster's placed x and moves by glyph advances inside it: two
      // glyphs of advance 6 in a cluster at x 10 start at 10 and 16. Glyph y offsets point up
      // while line coordinates point down, hence the subtraction from the baseline.
      float pen = placed[next].x;
      for (std::uint32_t g = cl.glyph_start; g < cl.glyph_start + cl.glyph_count; ++g) {
        const auto& glyph = run.glyphs[g];
        gr.glyphs.push_back({glyph.id, pen + glyph.x, line.baseline - glyph.y});
        pen += glyph.advance;
      }
    }
    out.push_back(std::move(gr));
  }
  return out;
}

// The clusters of a glyph run in visual order with their x on the line.
std::vector<std::pair<const richtext::Cluster*, float>> visual_clusters(const GlyphRun& gr) {
  std::vector<std::pair<const richtext::Cluster*, float>> out;
  const auto& clusters = gr.run->clusters;
  const std::uint32_t last = std::min<std::uint32_t>(gr.last, static_cast<std::uint32_t>(clusters.size()));
  float x = gr.x;
  auto add = [&](std::uint32_t c) {
    out.emplace_back(&clusters[c], x);
    x += clusters[c].advance;
  };
  // Clusters are stored in reading order, so a right-to-left run is walked from its end: first 2
  // and last 5 give 4, 3, 2. Counting with c - 1 keeps the unsigned index from wrapping when first
  // is 0.
  if (gr.run->rtl()) {
    for (std::uint32_t c = last; c > gr.first; --c) add(c - 1);
  } else {
    for (std::uint32_t c = gr.first; c < last; ++c) add(c);
  }
  return out;
}

}  // namespace

void walk_layout(const flow::TextLayout& layout, const std::function<void(const Op&)>& visit) {
  const auto lines = layout.lines();
  std::vector<std::vector<GlyphRun>> runs;
  runs.reserve(lines.size());
  // Built once for all lines, because the background pass and the glyph pass below both need them.
  for (const auto& tl : lines) runs.push_back(glyph_runs(tl.part->layout, *tl.line));

  // Backgrounds of every line go out before any glyph, otherwise the background of one line could
  // cover letters of the line before it.
  for (std::size_t n = 0; n < lines.size(); ++n) {
    for (const auto& gr : runs[n]) {
      const auto b = run_background(*gr.brush, gr.run->size, gr.x, gr.baseline, gr.advance,
                                    gr.run->metrics.ascent, gr.run->metrics.descent);
      if (!b) continue;
      visit(op::Background{b->rect, b->radius, lines[n].placement * text(b->skew), b->color});
    }
  }

  for (std::size_t n = 0; n < lines.size(); ++n) {
    const auto& tl = lines[n];
    const Affine& p = tl.placement;
    std::uint32_t offset = 0;
    const richtext::Run* previous = nullptr;
    for (const auto& gr : runs[n]) {
      // The text stack synthesises no oblique, so no run carries a glyph
      // transform of its own.
      const std::optional<Affine> glyph_transform;
      // The glyph offset counts within one run and starts over at the next run and on each new
      // line.
      if (gr.run != previous) offset = 0;
      previous = gr.run;
      const std::uint32_t first_glyph = offset;
      offset += static_cast<std::uint32_t>(gr.glyphs.size());
      if (!gr.brush->upright) {
        visit(op::Glyphs{glyph_transform, gr, &tl.source(), gr.brush->color, first_glyph, p});
      } else {
        op::Upright up{glyph_transform, gr.run, {}, gr.brush->color};
        for (const auto& [cl, u] : visual_clusters(gr)) {
          if (cl->glyph_count == 0) continue;
          // Upright glyphs come from a separate table looked up by the start of the cluster, not
          // from the shaped run. Clusters without an entry there are left out, and an operation
          // that ends up with no glyphs is never visited.
          const auto* cluster = tl.upright().get(cl->start);
          if (cluster == nullptr) continue;
          const auto [start, end] = tl.source().range(cl->start, cl->end);
          for (const auto& g : cluster->glyphs) {
            // The line placement p goes into the origin here, which is why the operation carries
            // no placement of its own.
            const auto [x, y] = writing::glyph_origin({g.x, g.y}, p, u, tl.line->top, tl.line->bottom);
            up.glyphs.push_back(
                {x, y, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), g.id});
          }
        }
        if (!up.glyphs.empty()) visit(up);
      }
      for (const float f : run_rules(*gr.brush)) {
        const auto r = rule_rect(gr.x, gr.baseline, gr.advance, gr.run->size, f);
        // The rule is placed and then reduced to its bounding box, so a quarter turn still gives
        // an exact rectangle.
        visit(op::Rule{transformed(p, r), gr.brush->color});
      }
    }
  }

  for (const auto& [mark, transform] : layout.marks_placed()) visit(op::Mark{mark, transform, mark->color});
}

geometry::Rect op_bounds(const Op& op) {
  if (const auto* b = std::get_if<op::Background>(&op)) return transformed(b->transform, b->rect);
  if (const auto* g = std::get_if<op::Glyphs>(&op)) {
    const auto& gr = g->run;
    const double y = gr.baseline;
    // The box comes from the font metrics and the advance, not from the ink. Taking absolute
    // values makes the sign of the descent irrelevant: baseline 100, ascent 20 and descent -5 span
    // 80 to 105.
    geometry::Rect r{gr.x, y - std::fabs(gr.run->metrics.ascent), static_cast<double>(gr.x) + gr.advance,
                     y + std::fabs(gr.run->metrics.descent)};
    // The glyph transform acts about the baseline, so the box is moved to y 0, transformed and
    // moved back.
    if (g->glyph_transform) r = transformed(Affine::translate(0, y) * *g->glyph_transform * Affine::translate(0, -y), r);
    return transformed(g->transform, r);
  }
  if (const auto* u = std::get_if<op::Upright>(&op)) {
    const auto ink = writing::upright_ink(*u->run, u->glyphs, u->glyph_transform);
    return {ink[0], ink[1], ink[2], ink[3]};
  }
  if (const auto* r = std::get_if<op::Rule>(&op)) return r->rect;
  const auto& m = std::get<op::Mark>(op);
  const auto box = geometry::bounding_box(to_path(m.mark->path));
  return box ? transformed(m.transform, *box) : geometry::Rect{};
}

// Gives one source range per glyph, in the same visual order as the glyphs of the run, so that
// both can be read with one index. A cluster without glyphs widens the range of the glyph before
// it: a ligature glyph for 0-1 followed by an empty cluster 1-2 ends up with 0-2. An empty cluster
// at the very start has no glyph to widen and is dropped.
std::vector<std::pair<std::size_t, std::size_t>> glyph_ranges(const GlyphRun& run,
                                                              const hyphens::TextSource& source) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const auto& [cl, x] : visual_clusters(run)) {
    const auto range = source.range(cl->start, cl->end);
    if (cl->glyph_count > 0) {
      out.insert(out.end(), cl->glyph_count, range);
    } else if (!out.empty()) {
      out.back() = {std::min(out.back().first, range.first), std::max(out.back().second, range.second)};
    }
  }
  return out;
}

void draw_layout(Scene& scene, const flow::TextLayout& layout, const geometry::Affine& t) {
  walk_layout(layout, [&](const Op& op) {
    if (const auto* b = std::get_if<op::Background>(&op)) {
      const double r = b->radius;
      scene.fill({geometry::rounded_rect({b->rect.x0, b->rect.y0}, {b->rect.x1, b->rect.y1}, {r, r, r, r}, 0.1),
                  false, t * geo(b->transform), colour(b->color)});
    } else if (const auto* g = std::get_if<op::Glyphs>(&op)) {
      const auto& run = *g->run.run;
      std::optional<geometry::Affine> gt;
      if (g->glyph_transform) gt = geo(*g->glyph_transform);
      scene.glyphs({run.font, run.size, run.variations, g->run.glyphs, t * geo(g->transform), gt, colour(g->color)});
    } else if (const auto* u = std::get_if<op::Upright>(&op)) {
      std::vector<PlacedGlyph> glyphs;
      glyphs.reserve(u->glyphs.size());
      for (const auto& pg : u->glyphs) glyphs.push_back({pg.id, static_cast<float>(pg.x), static_cast<float>(pg.y)});
      std::optional<geometry::Affine> gt;
      if (u->glyph_transform) gt = geo(*u->glyph_transform);
      // Only the outer transform t is passed, since these positions already include the line
      // placement; the rule below is treated the same way.
      scene.glyphs({u->run->font, u->run->size, u->run->variations, std::move(glyphs), t, gt, colour(u->color)});
    } else if (const auto* r = std::get_if<op::Rule>(&op)) {
      geometry::BezPath path;
      path.move_to({r->rect.x0, r->rect.y0});
      path.line_to({r->rect.x1, r->rect.y0});
      path.line_to({r->rect.x1, r->rect.y1});
      path.line_to({r->rect.x0, r->rect.y1});
      path.close_path();
      scene.fill({std::move(path), false, t, colour(r->color)});
    } else {
      const auto& m = std::get<op::Mark>(op);
      scene.fill({to_path(m.mark->path), false, t * geo(m.transform), colour(m.color)});
    }
  });
}

RasterRect text_raster_bounds(const flow::TextLayout& layout, const deck_model::TextBlock& block, float w,
                              float h) {
  double largest = 0.0;
  for (const auto& run : block.runs) {
    const auto& s = run.style;
    if (!s.background || !s.background_shape) continue;
    const auto& shape = *s.background_shape;
    // The reach of a background is its larger padding plus the sideways shift of its skew over the
    // font size. Padding (6, 4), size 40 and 10 degrees give 6 + 7.05, so the margin m becomes 14
    // + 8 = 22. A reach that is not finite is ignored, or it would make the whole rectangle
    // unbounded.
    const double reach = std::max(shape.padding.x, shape.padding.y) +
                         s.size * std::fabs(std::tan(shape.skew_degrees * std::numbers::pi / 180.0));
    if (std::isfinite(reach)) largest = std::max(largest, reach);
  }
  const double m = std::ceil(largest) + 8.0;
  double x0 = -m, y0 = -m, x1 = w + m, y1 = std::max(layout.height, h) + m;
  const bool vertical = deck_model::is_vertical(block.flow.writing_mode);
  if (vertical) {
    x1 = std::max(layout.width, w) + m;
  } else {
    // Horizontal text can rise above or hang below its block, so glyph boxes extend the top and
    // bottom. Backgrounds need no visit here because m already allows for their reach.
    walk_layout(layout, [&](const Op& op) {
      if (!std::holds_alternative<op::Glyphs>(op)) return;
      const auto b = op_bounds(op);
      y0 = std::min(y0, std::floor(b.y0) - m);
      y1 = std::max(y1, std::ceil(b.y1) + m);
    });
  }
  // A large initial or vertical text can leave the block on any side, so here every operation
  // extends all four edges. The min and max calls only ever grow the rectangle.
  if (block.flow.initial_letter > 1 || vertical) {
    walk_layout(layout, [&](const Op& op) {
      const auto b = op_bounds(op);
      x0 = std::min(x0, std::floor(b.x0) - 1.0);
      y0 = std::min(y0, std::floor(b.y0) - 1.0);
      x1 = std::max(x1, std::ceil(b.x1) + 1.0);
      y1 = std::max(y1, std::ceil(b.y1) + 1.0);
    });
  }
  return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
}

}  // namespace deck_text
