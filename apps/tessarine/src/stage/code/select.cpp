// What the stage reads of the drawn code: the code element whose steps are
// edited, the token under a point, selecting code from the stage, where the
// editor's selection lies on the slide and the stage keys.
#include <algorithm>
#include <limits>

#include "tessarine/preview/playback.hpp"
#include "tessarine/stage/code.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/walkthrough/read.hpp"

namespace tessarine::stage::code {

namespace cm = tsr_deck::code_motion;
namespace wt = tsr_model::walkthrough;

namespace {

// The corners may belong to turned code, so this gives the upright box around them, as x, y, width
// and height like the other Rects here. It starts from the first corner, not from zero, so that a
// box far from the origin does not stretch back to it.
Rect bounding(const cm::Corners& c) {
  float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
  for (const Vec2& v : c) {
    x0 = std::min(x0, v.x);
    y0 = std::min(y0, v.y);
    x1 = std::max(x1, v.x);
    y1 = std::max(y1, v.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Far edges are rebuilt from the sizes before comparing: {0, 0, 10, 10} and {20, 5, 10, 10} give
// {0, 0, 30, 15}, gap included.
Rect union_of(const Rect& a, const Rect& b) {
  const float x0 = std::min(a[0], b[0]), y0 = std::min(a[1], b[1]);
  const float x1 = std::max(a[0] + a[2], b[0] + b[2]), y1 = std::max(a[1] + a[3], b[1] + b[3]);
  return {x0, y0, x1 - x0, y1 - y0};
}

// A state past the end answers like a state without a version of its own: nullopt, which callers
// pass on as it is.
std::optional<std::uint64_t> version_at(const wt::Walkthrough& w, std::size_t state) {
  const auto versions = w.state_versions();
  return state < versions.size() ? versions[state] : std::nullopt;
}

}  // namespace

// The layers in the result are a raw pointer reached through the map's element, so a Shown may be
// used only as long as that map lives.
std::optional<Shown> shown(const state::Studio& studio, const preview::Playback& playback,
                           const tsr_deck::SlideMap& map) {
  const auto& session = studio.session();
  auto target = code_steps::editing(session);
  if (!target) return std::nullopt;
  const auto* placed = map.element(target->element);
  if (placed == nullptr || !placed->walkthrough) return std::nullopt;
  const auto menu = code_steps::menu_state(session, playback);
  if (!menu) return std::nullopt;
  return Shown{std::move(*target), &**placed->walkthrough, static_cast<std::size_t>(menu->reached)};
}

// Both edges count as inside, so a point on the shared edge of two boxes lies in both.
bool contains(const Rect& r, float px, float py) {
  return r[0] <= px && px <= r[0] + r[2] && r[1] <= py && py <= r[1] + r[3];
}

// Tests the upright box of each token and takes the first match in token_boxes order, which
// settles points that two boxes share.
std::optional<std::pair<std::size_t, std::size_t>> token(const cm::WalkthroughLayers& layers,
                                                         std::size_t state, float x, float y) {
  for (const auto& [range, corners] : cm::token_boxes(layers, state))
    if (contains(bounding(corners), x, y)) return range;
  return std::nullopt;
}

std::optional<std::string> select_tokens(const state::Studio& studio, tsr_blocks::Editor& editor,
                                         const preview::Playback& playback,
                                         const tsr_deck::SlideMap& map, Vec2 a, Vec2 b) {
  const auto on = shown(studio, playback, map);
  if (!on) return std::nullopt;
  const auto t1 = token(*on->layers, on->state, a.x, a.y);
  if (!t1) return std::nullopt;
  // A second point off the tokens falls back to the first token, so a drag that ends in blank
  // space still selects the token it began on.
  const auto t2 = token(*on->layers, on->state, b.x, b.y).value_or(*t1);
  const auto w = wt::of(studio.session().props, on->target.element, on->target.text);
  const auto version = version_at(w, on->state);
  const std::string& text = w.text_of(version);
  // Taking the least start and the greatest end makes the drag's direction irrelevant: from token
  // 12-15 back to token 4-9 gives 4-15.
  const auto anchor = wt::Anchor::make(version, text, std::min(t1->first, t2.first),
                                       std::max(t1->second, t2.second), wt::AnchorKind::Text);
  // The anchor is cut from the version drawn in this state, but the editor holds the element's own
  // text, which goes with nullopt here and in selection_bounds. Without this step the offsets
  // could point into different code.
  const auto resolved = w.resolve(anchor, std::nullopt);
  // A returned string is a message for the user; nullopt covers both success and a click that met
  // no token.
  if (!resolved)
    return "\u201c" + anchor.excerpt +
           "\u201d is only in an earlier step's code: select it in the inspector's Code at This Step";
  const std::size_t block = on->target.block;
  // The target's block index is checked against the editor before use. The first move then drops
  // any old selection at the start, and the second extends from there to the end, so their order
  // matters.
  if (block < editor.blocks().size()) {
    const std::string_view block_text = editor.blocks()[block].text;
    (void)editor.move_cursor(block, code_steps::block_offset(block_text, resolved->start), false);
    (void)editor.move_cursor(block, code_steps::block_offset(block_text, resolved->end), true);
  }
  return std::nullopt;
}

// The flag in the result is true when the box surrounds the selected tokens themselves, and false
// when it is the whole code panel standing in for them.
std::optional<std::pair<Rect, bool>> selection_bounds(const state::Studio& studio,
                                                      const tsr_blocks::Editor& editor,
                                                      const cm::WalkthroughLayers& layers,
                                                      std::size_t state) {
  const auto target = code_steps::editing(studio.session());
  if (!target) return std::nullopt;
  const auto selected = code_steps::selection(editor, *target);
  if (!selected || !selected->second || selected->first.end <= selected->first.start) return std::nullopt;
  const auto w = wt::of(studio.session().props, target->element, target->text);
  // The opposite way to select_tokens: from the element's own text to the version shown in this
  // state.
  const auto anchor = wt::Anchor::make(std::nullopt, target->text, selected->first.start, selected->first.end,
                                       wt::AnchorKind::Text);
  if (const auto r = w.resolve(anchor, version_at(w, state))) {
    std::optional<Rect> box;
    for (const auto& [range, corners] : cm::token_boxes(layers, state)) {
      // Ranges are half open, so a token at 5-8 does not belong to a selection that starts at 8.
      if (!(range.first < r->end && r->start < range.second)) continue;
      const Rect b = bounding(corners);
      box = box ? union_of(*box, b) : b;
    }
    if (box) return std::pair{*box, true};
  }
  return std::pair{bounding(cm::corners(layers, layers.panel_rect)), false};
}

// Answers nullopt while no code element is being edited, which leaves these letters and Escape to
// other handlers.
std::optional<CodeCommand> key(const state::Studio& studio, window::KeyCode code) {
  if (!code_steps::editing(studio.session())) return std::nullopt;
  using K = window::KeyCode;
  using Kind = CodeCommand::Kind;
  switch (code) {
    case K::KeyH: return CodeCommand::Mark(wt::MarkKind::Highlight);
    case K::KeyL: return CodeCommand::Mark(wt::MarkKind::Label);
    case K::KeyB: return CodeCommand::Mark(wt::MarkKind::Bracket);
    case K::KeyA: return CodeCommand(Kind::Connect);
    case K::KeyS: return CodeCommand(Kind::Focus);
    case K::Escape: return CodeCommand(Kind::Done);
    default: return std::nullopt;
  }
}

}  // namespace tessarine::stage::code
