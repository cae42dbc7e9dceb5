/*
 * Decides for each text layer of a slide whether a PDF can carry it as real text or has to show it
 * inside a picture, and turns those decisions into counts and sentences for the user. The layer
 * tree is first flattened into a list in paint order, then classify gives each text a plan,
 * working from the front of the slide to the back. by_element merges the plans into one verdict
 * per slide element, and TextCount adds up the verdicts before status and sentence put them into
 * words.
 */
#include "tsr_export_render/text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include "strformat.hpp"
#include <unordered_map>

#include "deck_comp/compositor.hpp"
#include "deck_effects/padding.hpp"
#include "deck_text/draw.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_deck/maps.hpp"

namespace tsr_export_render {

std::string_view id(PdfText mode) {
  switch (mode) {
    case PdfText::Auto: return "auto";
    case PdfText::Plain: return "plain";
    case PdfText::Flat: return "flat";
  }
  // Reached only by a value outside the enumerators, which then reads as Auto, in the same way as
  // in title.
  return "auto";
}

std::string_view title(PdfText mode) {
  switch (mode) {
    case PdfText::Auto: return "Keep text effects";
    case PdfText::Plain: return "Sharp text, no text effects";
    case PdfText::Flat: return "Pictures only";
  }
  return "Keep text effects";
}

// Tries the modes against id, so the spellings live in one place. The match is exact and
// case-sensitive, and a new mode has to be added to this list too or its id will not parse.
std::optional<PdfText> pdf_text_from_id(std::string_view text) {
  for (const auto mode : {PdfText::Auto, PdfText::Plain, PdfText::Flat})
    if (id(mode) == text) return mode;
  return std::nullopt;
}

namespace text {

// Each phrase follows a count in TextCount::sentence, hence the two forms: "1 has effects" but "2
// have effects".
std::string_view phrase(Reason reason, bool several) {
  switch (reason) {
    case Reason::Effects: return several ? "have effects" : "has effects";
    case Reason::GroupEffects: return several ? "are in a group with effects" : "is in a group with effects";
    case Reason::Masked: return several ? "are cut by a mask" : "is cut by a mask";
    case Reason::SlideEffects: return several ? "are under slide effects" : "is under slide effects";
    case Reason::Transparent: return several ? "are partly transparent" : "is partly transparent";
    case Reason::Flattened: return several ? "are squashed flat" : "is squashed flat";
    case Reason::Covered: return several ? "are covered by another element" : "is covered by another element";
    case Reason::UnembeddableFont:
      return several ? "use a font that cannot be embedded" : "uses a font that cannot be embedded";
  }
  return "";
}

bool findable(Reason reason) { return reason != Reason::Flattened && reason != Reason::UnembeddableFont; }

namespace {

// The result applies c first and p second. The axes go through the linear part alone because they
// are directions, while the translation is a point and takes the whole transform: with a parent
// that doubles and moves by (10, 0), a child at (5, 0) lands at (20, 0).
deck_model::Affine2 compose(const deck_model::Affine2& p, const deck_model::Affine2& c) {
  auto lin = [&](deck_model::Vec2 v) {
    return deck_model::Vec2{p.x_axis.x * v.x + p.y_axis.x * v.y, p.x_axis.y * v.x + p.y_axis.y * v.y};
  };
  return {lin(c.x_axis), lin(c.y_axis), p.transform_point(c.translation)};
}

bool any_enabled(const std::vector<deck_model::EffectInstance>& effects) {
  return std::any_of(effects.begin(), effects.end(), [](const auto& e) { return e.enabled; });
}

// Effects, blends and 3D looks that the picture shows and PDF text cannot.
bool has_looks(const deck_model::Layer& layer) {
  return any_enabled(layer.effects) || layer.blend != deck_model::BlendMode::Normal || layer.extrusion ||
         layer.z_reflection > 0.0F || layer.scene_3d || layer.letter_motion || layer.flat;
}

const deck_model::TextBlock* text_of(const deck_model::Layer& layer) {
  const auto* t = std::get_if<deck_model::LayerKind::Text>(&layer.kind.value);
  return t != nullptr ? &t->text : nullptr;
}

bool is_blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Zero does not count, since a fully clear colour paints nothing, and values from 0.998 up pass as
// opaque to absorb rounding.
bool partly(float alpha) { return alpha > 0.0F && alpha < 0.998F; }

Box grow(Box b, double by) { return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}; }

Box layer_box(const deck_model::Layer& layer) {
  return {0.0, 0.0, layer.transform.size.x, layer.transform.size.y};
}

// The boxes must share more than half a unit on both axes, so neighbours that merely touch do not
// count. A box ending at 10 misses one starting at 9.6 but hits one starting at 9.4.
bool overlaps(const Box& c, const Box& r) {
  return c.x0 < r.x1 - 0.5 && c.x1 - 0.5 > r.x0 && c.y0 < r.y1 - 0.5 && c.y1 - 0.5 > r.y0;
}

}  // namespace

// Walks the tree depth first and appends a group before its children, so a higher position in out
// means painted later. Transform, opacity, visibility and masking accumulate on the way down: a
// layer at 0.5 in a group at 0.5 ends at 0.25.
void flatten(std::span<const deck_model::Layer> layers, const Entry& parent, bool nested, std::uint64_t top_index,
             std::vector<Entry>& out) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const auto& layer = layers[i];
    bool masked = parent.masked;
    // A visible sibling later in the list that has a matte masks this layer, and the children
    // inherit the flag through the entry.
    for (std::size_t j = i + 1; j < layers.size() && !masked; ++j)
      masked = layers[j].visible && layers[j].matte.has_value();
    Entry entry;
    entry.transform = compose(parent.transform, layer.transform.affine());
    // Nested entries keep the index of their top-level ancestor, which classify compares with the
    // positions of the adjustment layers.
    entry.top_index = nested ? top_index : i;
    entry.layer = &layer;
    entry.opacity = parent.opacity * layer.opacity;
    entry.visible = parent.visible && layer.opacity > 0.0F && layer.visible;
    entry.masked = masked;
    entry.group_effects = parent.group_effects;
    out.push_back(entry);
    if (const auto* children = layer.kind.children()) {
      Entry inner = entry;
      // A group's own looks are flagged on its children only. The group's entry keeps the parent's
      // value, because its looks are read from the layer itself.
      inner.group_effects = parent.group_effects || has_looks(layer);
      flatten(*children, inner, true, entry.top_index, out);
    }
  }
}

// All four corners are needed because a rotation can make any of them the outermost: a 10 by 10
// square turned by 45 degrees needs a box about 14.1 wide.
Box slide_box(const deck_model::Affine2& t, const Box& r) {
  const std::array<deck_model::Vec2, 4> corners{
      t.transform_point({float(r.x0), float(r.y0)}), t.transform_point({float(r.x1), float(r.y0)}),
      t.transform_point({float(r.x1), float(r.y1)}), t.transform_point({float(r.x0), float(r.y1)})};
  Box out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const auto& c : corners) {
    out.x0 = std::min<double>(out.x0, c.x), out.y0 = std::min<double>(out.y0, c.y);
    out.x1 = std::max<double>(out.x1, c.x), out.y1 = std::max<double>(out.y1, c.y);
  }
  return out;
}

// The longer axis wins, so under uneven scaling the padding is sized for the larger factor: axes
// (3, 0) and (0, 2) give 3.
float scale_of(const deck_model::Affine2& t) {
  return std::max(std::hypot(t.x_axis.x, t.x_axis.y), std::hypot(t.y_axis.x, t.y_axis.y));
}

// How far the enabled effects spread beyond the layer, in the layer's own units; the caller scales
// it to the slide. The paddings are summed because effects stack, each able to widen the result of
// the one before. An effect that does not resolve adds nothing.
float reach(const deck_model::Layer& layer) {
  float sum = 0.0F;
  for (const auto& effect : layer.effects) {
    if (!effect.enabled) continue;
    const auto params = deck_comp::compositor::resolve(effect);
    if (!params) continue;
    sum += deck_effects::padding_for_layer(*params, {layer.transform.size.x, layer.transform.size.y});
  }
  return sum;
}

// Works in three passes: flatten the layers, lay out all texts, then choose the plans from the
// last entry to the first. The result is in paint order and has an entry for each text layer,
// skipped ones included; other layers do not appear.
std::vector<TextPlan> classify(const deck_model::Slide& slide, deck_text::Fonts& fonts, const Usable& usable) {
  std::vector<Entry> entries;
  flatten(slide.layers, Entry{}, false, 0, entries);
  const bool slide_effects = any_enabled(slide.effects);
  // Top-level positions of visible adjustment layers with an enabled effect. They affect what lies
  // below them: with one at index 3, a text under top-level layer 2 becomes a picture, while one
  // under layer 4 is untouched.
  std::vector<std::uint64_t> effect_layers;
  for (std::size_t i = 0; i < slide.layers.size(); ++i) {
    const auto& l = slide.layers[i];
    if (l.visible && l.opacity > 0.0F && std::holds_alternative<deck_model::LayerKind::Adjustment>(l.kind.value) &&
        any_enabled(l.effects))
      effect_layers.push_back(i);
  }
  struct Laid {
    std::vector<Box> rects;
    bool usable = false;
  };
  // Keyed by position in entries and filled for every text, hidden ones too, before any plan is
  // made. covered and the plan loop read it with at(), which throws on a missing key.
  std::unordered_map<std::size_t, Laid> laid;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto* block = text_of(*entries[i].layer);
    if (block == nullptr) continue;
    const auto& size = entries[i].layer->transform.size;
    const auto layout = fonts.layout_in_box(*block, size.x, size.y);
    Laid out;
    deck_text::walk_layout(layout, [&](const deck_text::Op& op) {
      const auto b = deck_text::op_bounds(op);
      // The boxes come from the drawing operations, not the layer's frame, so something lying over
      // an empty part of the frame does not count as covering the words.
      out.rects.push_back(slide_box(entries[i].transform, {b.x0, b.y0, b.x1, b.y1}));
    });
    // Without a callback every layout is accepted.
    out.usable = usable ? usable(layout) : true;
    laid.emplace(i, std::move(out));
  }

  std::unordered_map<std::size_t, Plan> plans;
  // Tells whether something painted after text i touches one of its boxes. It reads the plans of
  // later entries, so it may only be called once those are decided.
  auto covered = [&](std::size_t i) {
    const auto& mine = laid.at(i).rects;
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      const auto& e = entries[j];
      const auto& layer = *e.layer;
      if (!e.visible || layer.matte || std::holds_alternative<deck_model::LayerKind::Adjustment>(layer.kind.value))
        continue;
      // A later text that stays real text does not count as a cover. One that goes into the
      // picture does, and so does a visible one that is skipped.
      if (const auto p = plans.find(j); p != plans.end() && std::holds_alternative<Text>(p->second)) continue;
      std::vector<Box> covers;
      if (layer.flat) {
        // A flat layer is taken to cover the whole slide, whatever its own box is.
        covers.push_back({0.0, 0.0, slide.size.x, slide.size.y});
      } else {
        const float side = std::max(layer.transform.size.x, layer.transform.size.y);
        const float z = layer.z_reflection > 0.0F ? side : 0.0F;
        const float d = (layer.scene_3d || layer.extrusion) ? side / 2.0F : 0.0F;
        float stroke = 0.0F;
        if (const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&layer.kind.value))
          stroke = shape->shape.stroke ? shape->shape.stroke->width / 2.0F + 1.0F : 1.0F;
        const double scale = scale_of(e.transform);
        // Padding allows for what is drawn outside the layer's box. For an extruded 200 by 100
        // shape with a stroke of 4, no effects and scale 1, d is 100 and stroke is 3, so pad is
        // 103.
        const double pad = (z + reach(layer) + d + stroke) * scale;
        if (text_of(layer) != nullptr) {
          for (const auto& r : laid.at(j).rects) covers.push_back(grow(r, pad + 8.0 * scale));
        } else if (layer.kind.is_group()) {
          // The children have entries of their own, so a group covers something itself only
          // through its padding or its backdrop blur.
          if (pad > 0.0) covers.push_back(grow(slide_box(e.transform, layer_box(layer)), pad));
          if (layer.backdrop_blur && layer.backdrop_blur->radius > 0.0F) {
            Box region = layer_box(layer);
            // The region holds x, y, width and height, while Box wants two corners: 10, 20, 100,
            // 50 becomes (10, 20) to (110, 70).
            if (const auto& r = layer.backdrop_blur->region) region = {(*r)[0], (*r)[1], (*r)[0] + (*r)[2], (*r)[1] + (*r)[3]};
            covers.push_back(slide_box(e.transform, region));
          }
        } else {
          covers.push_back(grow(slide_box(e.transform, layer_box(layer)), pad));
        }
      }
      for (const auto& c : covers)
        for (const auto& r : mine)
          if (overlaps(c, r)) return true;
    }
    return false;
  };

  // Runs backwards so that covered(k) finds the plans of all later texts already made. The
  // decrement inside the test keeps the unsigned index from wrapping and handles an empty slide.
  for (std::size_t k = entries.size(); k-- > 0;) {
    const auto* block = text_of(*entries[k].layer);
    if (block == nullptr) continue;
    const auto& e = entries[k];
    const auto& layer = *e.layer;
    bool transparent = e.opacity < 0.998F;
    for (const auto& run : block->runs) {
      transparent = transparent || partly(run.style.color.a) ||
                    (run.style.background && partly(run.style.background->a));
    }
    const std::string words = block->text();
    // The determinant is the factor by which the transform scales area. Near zero the text is
    // squashed to a line: axes (1, 0) and (0, 0.0000001) give 0.0000001, below the limit.
    const auto det = std::abs(double(e.transform.x_axis.x) * e.transform.y_axis.y -
                              double(e.transform.y_axis.x) * e.transform.x_axis.y);
    Plan plan;
    // The first match wins, so the order decides which reason is reported: a blurred text that is
    // also half transparent counts under Effects. The skips come first to keep hidden and blank
    // texts out of the counts, and covered comes late because it scans all later entries.
    if (!e.visible) {
      plan = Skip{};
    } else if (layer.name.starts_with("background-animation-words-")) {
      plan = Skip{};
    } else if (is_blank(words)) {
      plan = Skip{};
    } else if (has_looks(layer)) {
      plan = Picture{Reason::Effects};
    } else if (e.group_effects) {
      plan = Picture{Reason::GroupEffects};
    } else if (e.masked || layer.matte) {
      plan = Picture{Reason::Masked};
    } else if (slide_effects || std::any_of(effect_layers.begin(), effect_layers.end(),
                                            [&](std::uint64_t i) { return i > e.top_index; })) {
      plan = Picture{Reason::SlideEffects};
    } else if (transparent) {
      plan = Picture{Reason::Transparent};
    } else if (det < 0.000001) {
      plan = Picture{Reason::Flattened};
    } else if (covered(k)) {
      plan = Picture{Reason::Covered};
    } else if (laid.at(k).usable) {
      plan = Text{};
    } else {
      plan = Picture{Reason::UnembeddableFont};
    }
    plans.emplace(k, plan);
  }
  std::vector<TextPlan> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto p = plans.find(i);
    if (p == plans.end()) continue;
    out.push_back({entries[i].layer->id, entries[i].transform, entries[i].opacity, p->second});
  }
  return out;
}

// Gives one verdict per element with at least one text that is not skipped; an empty verdict means
// that all its texts stay text. Otherwise the first picture reason in layer order stands: layers
// planned as text, Covered and Masked give Covered.
std::vector<std::optional<Reason>> by_element(std::span<const TextPlan> plans, const tsr_deck::SlideMap& map) {
  std::unordered_map<deck_model::LayerId, const TextPlan*> by_layer;
  for (const auto& p : plans) by_layer.emplace(p.layer, &p);
  std::unordered_map<deck_model::LayerId, bool> seen;
  std::vector<std::optional<Reason>> out;
  for (const auto& element : map.elements) {
    bool counted = false;
    std::optional<Reason> reason;
    for (const auto& id : element.layers()) {
      const auto found = by_layer.find(id);
      if (found == by_layer.end()) continue;
      seen[id] = true;
      const auto& plan = found->second->plan;
      if (std::holds_alternative<Skip>(plan)) continue;
      counted = true;
      if (const auto* pic = std::get_if<Picture>(&plan); pic != nullptr && !reason) reason = pic->reason;
    }
    if (counted) out.push_back(reason);
  }
  // Texts that belong to no element of the map count one by one, so with an empty map each text is
  // its own element. Skipped ones add nothing here either.
  for (const auto& p : plans) {
    if (seen.contains(p.layer)) continue;
    if (std::holds_alternative<Text>(p.plan)) out.push_back(std::nullopt);
    if (const auto* pic = std::get_if<Picture>(&p.plan)) out.push_back(pic->reason);
  }
  return out;
}

// Adds to the running totals, so it can be called once per slide. Each verdict raises elements and
// exactly one of the other two counts, which keeps elements equal to as_text plus picture_count().
void TextCount::add(std::span<const TextPlan> plans, const tsr_deck::SlideMap& map) {
  for (const auto& verdict : by_element(plans, map)) {
    ++elements;
    if (!verdict) {
      ++as_text;
    } else {
      ++pictures[*verdict];
    }
  }
}

// Touches left_out alone, so the totals kept by add do not change. An empty verdict never equals a
// reason.
void TextCount::add_left_out(std::span<const TextPlan> plans, const tsr_deck::SlideMap& map) {
  for (const auto& verdict : by_element(plans, map))
    if (verdict == Reason::Effects) ++left_out;
}

std::uint64_t TextCount::picture_count() const {
  std::uint64_t n = 0;
  for (const auto& [_, c] : pictures) n += c;
  return n;
}

std::string TextCount::status() const {
  return detail::fmt("{} of {} text{} as text", as_text, elements, elements == 1 ? "" : "s");
}

// For example, three elements with two kept in pictures by effects read "3 text elements: 1 as
// text, 2 as pictures (2 have effects)." The empty case and Flat return early, before any reasons
// are listed.
std::string TextCount::sentence(PdfText mode) const {
  if (elements == 0) return "No text to export.";
  const std::string phrase_of = elements == 1 ? "1 text element" : detail::fmt("{} text elements", elements);
  if (mode == PdfText::Flat) return detail::fmt("{}, all in the pictures: none can be selected or searched.", phrase_of);
  const auto n = picture_count();
  std::string out;
  if (n > 0) {
    std::string reasons;
    for (const auto& [reason, count] : pictures) {
      if (count == 0) continue;
      if (!reasons.empty()) reasons += ", ";
      reasons += detail::fmt("{} {}", count, phrase(reason, count != 1));
    }
    out = detail::fmt("{}: {} as text, {} as {} ({}).", phrase_of, as_text, n, n == 1 ? "a picture" : "pictures",
                      reasons);
  } else {
    out = detail::fmt("{}, all as text.", phrase_of);
  }
  // left_out is mentioned in Plain mode only, even if it was counted for another one.
  if (mode == PdfText::Plain && left_out > 0) out += detail::fmt(" Effects on {} are left out.", left_out);
  return out;
}

}  // namespace text
}  // namespace tsr_export_render
