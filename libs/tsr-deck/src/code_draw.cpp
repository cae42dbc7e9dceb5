// The drawing of a code panel: the state cameras, and the layers of line
// numbers, token runs, strike-through lines and the typing caret posed at
// the last state, with the walkthrough record code motion plays.
#include <algorithm>
#include <cmath>
#include <string>

#include "deck_text/fonts.hpp"
#include "tsr_deck/accumulator.hpp"
#include "tsr_deck/code_marks.hpp"
#include "tsr_deck/code_panel.hpp"
#include "tsr_deck/runs.hpp"

namespace tsr_deck::layout::code {
namespace {

namespace wt = tsr_model::walkthrough;
using code_motion::Cam;

// A node without a rectangle gets a unit box at the origin, so callers need no check of their own.
Rect rect_in(const NodeRects& rects, flexgrid::NodeId node) {
  const auto found = rects.find(node);
  return found == rects.end() ? Rect{0, 0, 1, 1} : found->second;
}

// Takes the horizontal extent from the ink but the height from the whole row, and is at least 1
// wide where there is ink. A row without ink falls back to its full rectangle.
Rect visible_box(const RowAt& row) {
  if (row.ink)
    return {row.ink->first, row.rect[1], std::max(row.ink->second - row.ink->first, 1.0F),
            row.rect[3]};
  return row.rect;
}

// Starts from the panel's top, so a state without rows has a content height of zero and not a
// negative one.
float content_bottom(const StateAt& state, const Rect& panel) {
  float bottom = panel[1];
  for (const auto& row : state.rows) bottom = std::max(bottom, row.rect[1] + row.rect[3]);
  return bottom;
}

// Counts the bytes that do not continue a UTF-8 sequence: "é" takes two bytes and counts as one.
std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

deck_model::LayerKind filled(deck_model::Color colour) {
  return deck_model::LayerKind::shape(
      deck_model::Shape{deck_model::ShapeGeometry::rect(), colour, std::nullopt});
}

}  // namespace

// Centres the target in the panel, then pushes the view back so that no avoidable gap shows beside
// the content. With a panel from 0 to 100, content from 0 to 300, a target at 280 of height 20 and
// zoom 1, dy starts at 50 - 290 = -240. That would put the content's bottom at 60, so the
// correction adds 40 and dy ends at -200.
Cam focus_cam(const Rect& target, const Rect& content, const Rect& panel, float zoom) {
  const deck_model::Vec2 pivot{target[0] + target[2] / 2.0F, target[1] + target[3] / 2.0F};
  float dy = (panel[1] + panel[3] / 2.0F) - pivot.y;
  // Without zoom the code is not centred sideways, which keeps the line starts in place while the
  // camera pans down.
  float dx = zoom > 1.001F ? (panel[0] + panel[2] / 2.0F) - pivot.x : 0.0F;
  // Fill a gap at the far edge when the content spans the panel, else
  // align the content's near edge with the panel's.
  const auto correction = [](float r, float rs, float p, float ps) {
    if (rs >= ps && r <= p) return r + rs < p + ps ? (p + ps) - (r + rs) : 0.0F;
    return p - r;
  };
  const auto r = Cam{pivot, {dx, dy}, zoom}.rect(content);
  dx += correction(r[0], r[2], panel[0], panel[2]);
  const auto r2 = Cam{pivot, {dx, dy}, zoom}.rect(content);
  dy += correction(r2[1], r2[3], panel[1], panel[3]);
  return {pivot, {dx, dy}, zoom};
}

// Returns one camera per state, and a flag that is true only if no state overflows the panel and
// no camera moves. State s is reached by step s - 1, so state 0 and states beyond the last step
// keep the identity camera. Cameras must be worked out in order, as several cases hold the one
// before.
std::pair<std::vector<Cam>, bool> cameras(const CameraInput& input) {
  const auto& P = input.panel;
  const auto& states = *input.states;
  std::vector<Cam> out;
  bool overflowed = false;
  for (std::size_t s = 0; s < states.size(); ++s) {
    const float bottom = content_bottom(states[s], P);
    const Rect C{P[0], P[1], P[2], bottom - P[1]};
    // Half a unit of slack keeps rounding in the layout from counting as overflow.
    const bool overflows = C[3] > P[3] + 0.5F;
    overflowed = overflowed || overflows;
    if (s == 0 || !input.steps || s - 1 >= input.steps->size()) {
      out.push_back({});
      continue;
    }
    const auto& step = (*input.steps)[s - 1];
    // `out` cannot be empty here, because state 0 has already pushed its camera above.
    const Cam previous = out.back();
    std::optional<Rect> F;
    if (s < input.focus.size() && input.focus[s]) {
      for (const auto* row :
           Layout::rows_of(states[s], input.focus[s]->first, input.focus[s]->second)) {
        F = union_rect(F, visible_box(*row));
      }
    }
    const std::optional<Rect> N = s < input.new_text.size() ? input.new_text[s] : std::nullopt;
    // The focused rows win over newly shown text. With neither there is no target, and the cases
    // below must cope with that.
    const std::optional<Rect> T = F ? F : N;
    Cam cam;
    switch (step.camera) {
      case wt::Camera::Still:
        cam = previous;
        break;
      case wt::Camera::Fit: {
        // Only ever shrinks: content 500 high in a panel 400 high gives 0.8, while content that
        // fits gives 1 and keeps the identity camera. The pivot is the panel's top left corner, so
        // that corner stays put.
        const float scale =
            std::min({P[2] / std::max(C[2], 1.0F), P[3] / std::max(C[3], 1.0F), 1.0F});
        if (scale < 0.999F) cam = Cam{{P[0], P[1]}, {0, 0}, scale};
        break;
      }
      case wt::Camera::Auto:
        // The tests run from strongest to weakest: a zoom asked for on a focus, then content that
        // fits, then a missing target. Only overflowing content with a target is left for the last
        // branch. `T` equals `F` in the first case, so reading it is valid.
        if (F && std::abs(step.zoom - 1.0F) > 0.001F) {
          cam = focus_cam(*T, C, P, step.zoom);
        } else if (!overflows) {
          cam = {};
        } else if (!T) {
          cam = previous;
        } else {
          const auto mapped = previous.rect(*T);
          // An unscaled camera stays where it is while the target is already within the panel's
          // height, so small edits in view cause no scrolling.
          if (previous.scale == 1.0F && mapped[1] >= P[1] && mapped[1] + mapped[3] <= P[1] + P[3]) {
            cam = previous;
          } else {
            cam = focus_cam(*T, C, P, 1.0F);
          }
        }
        break;
      default:
        // Here the camera goes to the target even when the content fits, and holds its position if
        // there is none.
        cam = T ? focus_cam(*T, C, P, step.zoom) : previous;
        break;
    }
    out.push_back(cam);
  }
  const bool still =
      !overflowed && std::ranges::all_of(out, [](const Cam& c) { return c.is_identity(); });
  return {std::move(out), still};
}

// Works out where the marks sit in each state and turns them into layers. Marks are handled in
// `mark_order`, and each one is given the label boxes and attachment boxes of the marks placed
// before it in the same state, so changing the order changes the result.
std::vector<marks::MarkLayer> Layout::mark_pass(
    const std::vector<StateAt>& states, const Rect& P, const NodeRects& rects,
    tsr_model::walkthrough::Resolver& resolver, deck_text::Fonts& fonts,
    std::vector<code_motion::MarkHandle>& handles) const {
  std::vector<marks::MarkLayer> out;
  if (walkthrough.marks.empty()) return out;
  const std::size_t n = states.size();
  marks::MarkCx cx;
  cx.layout = this;
  cx.states = &states;
  cx.panel = P;
  // What connectors keep clear of: the inked code and the line numbers.
  for (const auto& state : states) {
    // A list is added for each state, even if it stays empty, so that the index into `obstacles`
    // is the state index.
    auto& list = cx.obstacles.emplace_back();
    for (const auto& row : state.rows) {
      if (!row.ink) continue;
      // Only the middle 80% of the row's height blocks: a row at 100 with height 20 blocks from
      // 102 to 118, which leaves a channel between lines.
      list.push_back({row.ink->first, row.rect[1] + 0.1F * row.rect[3],
                      row.ink->second - row.ink->first, 0.8F * row.rect[3]});
    }
    if (!number_style) continue;
    for (const auto& row : state.rows) {
      list.push_back({row.rect[0] - gutter, row.rect[1] + 0.1F * row.rect[3], gutter - 0.5F * unit,
                      0.8F * row.rect[3]});
    }
  }
  for (const auto& label : labels)
    cx.band.push_back({label.mark, rect_in(rects, label.node), label.block});

  const auto badges = marks::badge_numbers(walkthrough);
  std::vector<std::vector<Rect>> placed(n);
  std::vector<std::map<std::uint64_t, Rect>> attach(n);
  for (const auto* mark : marks::mark_order(walkthrough)) {
    const auto [first, end] = walkthrough.mark_states(*mark);
    const auto badge = badges.find(mark->id);
    std::vector<std::pair<std::size_t, marks::Geo>> shown;
    // The state range includes its end, and the second test cuts it off at the states this layout
    // has.
    for (std::size_t s = first; s <= end && s < n; ++s) {
      auto geo = cx.geometry(*mark, s, badge == badges.end() ? 0 : badge->second, resolver, fonts,
                             placed[s], attach[s]);
      if (!geo) continue;
      if (geo->label_box) placed[s].push_back(*geo->label_box);
      // A mark without a label box is recorded as a 2 by 2 box centred on its pin. This and the
      // line above must come before `geo` is moved from.
      attach[s][mark->id] =
          geo->label_box.value_or(Rect{geo->pin.x - 1.0F, geo->pin.y - 1.0F, 2.0F, 2.0F});
      shown.emplace_back(s, std::move(*geo));
    }
    marks::mark_layers(*mark, marks::spans(shown), out, handles);
  }
  return out;
}

// Poses the layers at the last state and records beside them how they look in the other states.
// Layers are pushed in a fixed order: marks behind the text, line numbers, token runs, marks in
// front, strike lines, then the caret. The cameras need the runs first, because text that is new
// in a state can serve as their target.
code_motion::WalkthroughLayers Layout::draw(Acc& acc, const NodeRects& rects,
                                            deck_text::Fonts& fonts) const {
  using code_motion::CodeLayer;
  code_motion::WalkthroughLayers record;
  const Rect P = rect_in(rects, panel);
  const auto states = this->states(rects, fonts);
  const std::size_t n = states.size();
  const auto& steps = walkthrough.steps;

  std::vector<std::string> texts;
  std::size_t start = 0;
  if (chain) {
    texts = chain->texts;
    start = chain->start;
  }
  // The chain's texts are used only if they cover this slide's states: start 2 with 3 states needs
  // 5 texts. Otherwise the slide falls back to its own versions from 0, which keeps `start + s`
  // within the segmented texts.
  if (texts.size() < start + n) {
    texts.clear();
    start = 0;
    for (const auto& state : states) texts.push_back(versions[state.version].text);
  }
  const auto seg = segment(texts);

  // Token boxes per state, in row order: the same tokens the segmentation
  // found in that state's text.
  struct Tok {
    std::size_t row = 0;
    ByteRange range;
    Rect box{};
  };
  std::vector<std::vector<Tok>> toks(n);
  for (std::size_t s = 0; s < n; ++s) {
    for (std::size_t r = 0; r < states[s].rows.size(); ++r) {
      for (const auto& [range, box] : states[s].rows[r].boxes) {
        toks[s].push_back({r, range, box});
        record.tokens.push_back({range, box, s});
      }
    }
  }
  // Finds the token of a class in one of this slide's states, where s is local and `start` shifts
  // it into the chain. The result is null if the class is absent there or its index lies past the
  // tokens that were laid out.
  const auto token = [&](std::size_t cls, std::size_t s) -> const Tok* {
    const auto& index = seg.classes[cls][start + s];
    if (!index || *index >= toks[s].size()) return nullptr;
    return &toks[s][*index];
  };

  auto resolver = walkthrough.resolver();
  std::vector<std::optional<ByteRange>> focus(n);
  // No step leads to state 0, so it never has a focus. The focus is resolved against the version
  // shown in state s, because byte offsets hold only for that text.
  for (std::size_t s = 1; s < n; ++s) {
    if (s - 1 >= steps.size() || !steps[s - 1].focus) continue;
    if (const auto range =
            resolver.resolve(*steps[s - 1].focus, versions[states[s].version].version)) {
      focus[s] = ByteRange{range->start, range->end};
    }
  }

  // One token run followed through the states: `boxes`, `location` and `lit` have an entry per
  // state, with the first two empty where the run is absent. An empty `colours` means the colours
  // in `block` hold throughout.
  struct RunL {
    std::string name;
    deck_model::TextBlock block;
    std::vector<std::optional<Rect>> boxes;
    std::vector<std::optional<ByteRange>> location;
    std::vector<bool> lit;
    std::vector<std::optional<std::vector<deck_model::Color>>> colours;
    std::size_t chars = 0, line = 0;
    Rect rect{};
  };
  std::vector<RunL> runs;
  for (std::size_t k = 0; k < seg.runs.size(); ++k) {
    const auto [first, last] = seg.runs[k];
    RunL run;
    run.name = seg.names[k];
    run.boxes.resize(n);
    run.location.resize(n);
    run.lit.assign(n, false);
    run.colours.resize(n);
    // Ends up as the last state that holds the run, which supplies its text, its line and its
    // resting rectangle.
    std::optional<std::size_t> reference;
    std::vector<std::size_t> rows(n, 0);
    for (std::size_t s = 0; s < n; ++s) {
      const auto* a = token(first, s);
      const auto* b = token(last, s);
      if (!a || !b) continue;
      // Spans from the left of the first token to the right of the last: tokens at 10 and 40, the
      // second 20 wide, give a width of 50.
      run.boxes[s] = Rect{a->box[0], a->box[1], (b->box[0] + b->box[2]) - a->box[0], a->box[3]};
      run.location[s] = ByteRange{a->range.first, b->range.second};
      rows[s] = a->row;
      reference = s;
    }
    // The segmentation covers the whole chain, so a run may occur only on other slides and needs
    // no layer here.
    if (!reference) continue;
    const auto slice_of = [&](std::size_t s) {
      const auto& at = states[s].rows[rows[s]];
      const auto& row = versions[states[s].version].rows[at.row];
      // Locations count from the start of the version's text and the block from its row: bytes 120
      // to 126 in a row starting at 100 become 20 to 26.
      return slice_block(row.block, run.location[s]->first - row.start,
                         run.location[s]->second - row.start);
    };
    run.block = slice_of(*reference);
    // One measured width replaces the widths found per state, so the box does not change size
    // between states. The 2 extra units are taken off again for strike lines.
    const float width = fonts.measure(run.block, std::nullopt)[0] + 2.0F;
    for (auto& box : run.boxes) {
      if (box) (*box)[2] = width;
    }
    bool recoloured = false;
    for (std::size_t s = 0; s < n; ++s) {
      if (!run.boxes[s]) continue;
      // Without a focus the whole state counts as lit.
      run.lit[s] = !focus[s] || overlaps(*run.location[s], *focus[s]);
      const auto cut = slice_of(s);
      std::vector<deck_model::Color> list;
      std::size_t offset = 0;
      // Samples each state's colour at the first byte of each piece in the reference block: pieces
      // of 3 and 5 bytes are sampled at 0 and 3. Where no colour is found the piece keeps its own.
      for (const auto& piece : run.block.runs) {
        const auto colour = color_at(cut, offset).value_or(piece.style.color);
        if (!(colour == piece.style.color)) recoloured = true;
        list.push_back(colour);
        offset += piece.text.size();
      }
      run.colours[s] = std::move(list);
    }
    if (!recoloured) run.colours.clear();
    run.chars = scalar_count(run.block.text());
    run.line = states[*reference].rows[rows[*reference]].row;
    run.rect = *run.boxes[*reference];
    runs.push_back(std::move(run));
  }

  // Cameras: the target of a state without focus is its new text.
  std::vector<std::optional<Rect>> new_text(n);
  for (std::size_t s = 1; s < n; ++s) {
    for (const auto& run : runs) {
      // Text is new where the run has a box now but had none one state earlier. The union can span
      // unchanged lines between two insertions.
      if (run.boxes[s] && !run.boxes[s - 1]) new_text[s] = union_rect(new_text[s], *run.boxes[s]);
    }
  }
  const auto [cams, still] = cameras({P, &states, focus, new_text, &steps});

  // Zero also stands for having no states at all, so the uses below that index by `last` test `n >
  // 0` first.
  const std::size_t last = n == 0 ? 0 : n - 1;
  const auto mark_records = mark_pass(states, P, rects, resolver, fonts, record.handles);
  const auto emit_marks = [&](bool behind) {
    for (const auto& m : mark_records) {
      if (m.prim.behind_text != behind) continue;
      acc.push(m.name, m.prim.kind, m.prim.frame, true, 0);
      // `back()` is the layer just pushed, so nothing may be pushed between the two lines.
      auto& layer = acc.layers.back();
      layer.transform.rotation = m.prim.rotation;
      for (const auto& effect : m.prim.effects) layer.effects.push_back(effect);
      layer.visible = m.role.shown.first <= last && last <= m.role.shown.second;
      const auto id = acc.id(m.name);
      if (m.prim.code_layer) record.ids.push_back(id);
      record.layers.push_back({id, m.role});
    }
  };
  emit_marks(true);

  // Line numbers.
  if (number_style) {
    std::size_t count = 1;
    // There are as many numbers as the longest version has rows. States with fewer rows leave the
    // box empty.
    for (const auto& version : versions) count = std::max(count, version.rows.size());
    for (std::size_t r = 0; r < count; ++r) {
      code_motion::Number number;
      number.boxes.resize(n);
      number.focused.assign(n, false);
      std::optional<Rect> shown;
      for (std::size_t s = 0; s < n; ++s) {
        if (r >= states[s].rows.size()) continue;
        const auto& row = states[s].rows[r];
        number.boxes[s] =
            Rect{row.rect[0] - gutter, row.rect[1], gutter - 0.5F * unit, unit * line_height};
        number.focused[s] = !focus[s] || overlaps({row.start, row.end}, *focus[s]);
        // Keeps the first state that has this row. Its box places the number when the last state
        // lacks the row, and the layer is then hidden.
        if (!shown) shown = number.boxes[s];
      }
      if (!shown) continue;
      const bool in_final = n > 0 && number.boxes[last].has_value();
      const Rect rect = in_final ? *number.boxes[last] : *shown;
      auto block = plain(std::to_string(r + 1), *number_style, deck_model::TextAlign::End);
      block.line_height = line_height;
      const std::string name = "code-number-" + std::to_string(r);
      acc.push(name, deck_model::LayerKind::text(std::move(block)), rect, true, acc.line_part(r));
      acc.layers.back().visible = in_final;
      const auto id = acc.id(name);
      record.ids.push_back(id);
      record.layers.push_back({id, std::move(number)});
    }
  }

  // Token runs.
  std::vector<std::size_t> run_records;
  for (const auto& run : runs) {
    acc.push(run.name, deck_model::LayerKind::text(run.block), run.rect, true,
             acc.line_part(run.line));
    acc.layers.back().visible = n > 0 && run.boxes[last].has_value();
    const auto id = acc.id(run.name);
    record.ids.push_back(id);
    // Marks and numbers are already in the record, so a run's index there differs from its index
    // in `runs`. The strike lines need this table to find their run again.
    run_records.push_back(record.layers.size());
    record.layers.push_back(
        {id, code_motion::Run{run.boxes, run.lit, run.colours, run.chars, std::nullopt}});
  }

  emit_marks(false);

  // Strike-through lines over runs a strike step removes.
  if (n > 1) {
    const float t = std::max(mark_metrics[0] * unit, 1.5F);
    // Step s - 1 removes what state s - 1 shows and state s does not. A run that disappears more
    // than once gets a line only for the first such step, as `role.strike` is then set.
    for (std::size_t s = 1; s < n; ++s) {
      if (s - 1 >= steps.size() || steps[s - 1].removal != wt::Removal::Strike) continue;
      for (std::size_t k = 0; k < runs.size(); ++k) {
        const auto& run = runs[k];
        // This reference points into `record.layers`, which the `push_back` below can reallocate.
        // `role.strike` therefore has to be written before that call.
        auto& role = std::get<code_motion::Run>(record.layers[run_records[k]].role);
        if (!run.boxes[s - 1] || run.boxes[s] || role.strike) continue;
        const auto& b = *run.boxes[s - 1];
        // Centres the line at 55% of the box height: a box at 100 with height 20 and t = 2 puts
        // its top at 110.
        const Rect line{b[0], b[1] + 0.55F * b[3] - t / 2.0F, std::max(b[2] - 2.0F, 1.0F), t};
        const std::string name = "code-strike-" + run.name;
        acc.push(name, filled(ink), line, true, acc.line_part(run.line));
        acc.layers.back().visible = false;
        const auto id = acc.id(name);
        role.strike = id;
        record.ids.push_back(id);
        record.layers.push_back(
            {id, code_motion::Strike{record.layers[run_records[k]].id, line, s}});
      }
    }
  }

  // The typing caret.
  if (std::ranges::any_of(steps,
                          [](const wt::CodeStep& step) { return step.morph == wt::Morph::Type; })) {
    const Rect caret{P[0], P[1], std::max(0.08F * unit, 2.0F), 0.8F * unit * line_height};
    acc.push("code-caret", filled(ink), caret, true, 0);
    // The caret starts hidden at the panel's top left, and one layer serves however many steps
    // type.
    acc.layers.back().visible = false;
    const auto id = acc.id("code-caret");
    record.ids.push_back(id);
    record.layers.push_back({id, code_motion::Caret{caret}});
  }

  // State looks and step timings.
  for (std::size_t s = 0; s < n; ++s) {
    code_motion::StateLook look;
    look.version = versions[states[s].version].version;
    look.cam = cams[s];
    const auto* step = s >= 1 && s - 1 < steps.size() ? &steps[s - 1] : nullptr;
    // Dimming, blur, desaturation and the lens apply only where the step's focus was resolved.
    // Other states keep the default look.
    if (step && focus[s]) {
      look.dim = step->dim;
      look.blur = step->blur;
      look.desaturate = step->desaturate ? 1 : 0;
      if (step->lens) {
        std::optional<Rect> band;
        for (const auto* row : rows_of(states[s], focus[s]->first, focus[s]->second)) {
          band = union_rect(band, visible_box(*row));
        }
        if (band) look.lens = code_motion::Lens{*band, 1.08F};
      }
    }
    record.looks.push_back(look);
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& step = steps[i];
    code_motion::StepTiming timing;
    timing.id = step.id;
    timing.easing = step.easing;
    timing.delay = step.delay;
    timing.duration = step.duration.value_or(0.7F);
    timing.mark_duration = step.motion.duration;
    // Step i leads from state i to state i + 1. If neither the version nor the camera changes,
    // marks get at least 0.25, so a duration of 0.1 is raised to 0.25.
    if (i + 1 < n && states[i].version == states[i + 1].version && cams[i] == cams[i + 1]) {
      timing.mark_duration = std::max(timing.mark_duration, 0.25F);
    }
    timing.removal = static_cast<std::uint8_t>(step.removal);
    timing.morph = static_cast<std::uint8_t>(step.morph);
    record.steps.push_back(timing);
  }

  if (still && walkthrough.panel_grows) {
    float tallest = P[1];
    for (const auto& state : states) tallest = std::max(tallest, content_bottom(state, P));
    // Heights are stored as differences from the tallest state, so they are zero or negative:
    // bottoms of 300 and 340 give -40 and 0.
    for (const auto& state : states)
      record.panel_heights.push_back(content_bottom(state, P) - tallest);
  }
  record.panel_rect = P;
  if (!still) {
    // Moving or overflowing code needs a clip, which reaches past the panel by `inset` at each
    // side and by half of it above and below. An inset of 10 widens it by 20 and heightens it by
    // 10.
    record.clip = std::pair{acc.id("code-clip"), Rect{P[0] - inset, P[1] - 0.5F * inset,
                                                      P[2] + 2.0F * inset, P[3] + inset}};
  }
  record.unit = unit;
  return record;
}

}  // namespace tsr_deck::layout::code
