// The stage pointer's code gestures: a press on an arrow's style knob or
// end, on a label, on a mark or on tokens; the drags that follow and what a
// release writes.
#include <algorithm>
#include <cmath>

#include "tessarine/preview/playback.hpp"
#include "tessarine/stage/code.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_model/walkthrough/marks.hpp"

namespace tessarine::stage::code {

namespace cm = tsr_deck::code_motion;
namespace wt = tsr_model::walkthrough;
using Kind = CodeCommand::Kind;
using tsr_model::props::PropValue;

namespace {

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The "stage" hold, written only when it changes.
void hold(tsr_design::tooltip::CursorOverride& cursor, std::string_view shape) {
  for (const auto& [owner, held] : cursor.holds)
    if (owner == "stage" && held == shape) return;
  cursor.hold("stage", std::string(shape));
}

Vec2 centre(const Rect& r) { return {r[0] + r[2] / 2, r[1] + r[3] / 2}; }

// Keeps two decimals, so 1.23456 is stored as 1.23.
double round2(double v) { return std::round(v * 100) / 100; }

// Advances a running drag. Arrow and label drags change only their own state here, and the
// document is written by release; a token drag updates the selection as it goes.
void drag_on(CodeDrag& drag, Stage& stage, state::Studio& studio, tsr_blocks::Editor& editor,
             const preview::Playback& playback, const tsr_deck::SlideMap& map, Vec2 p) {
  if (auto* arrow = std::get_if<CodeDrag::Arrow>(&drag.kind)) {
    arrow->current = p;
  } else if (auto* select = std::get_if<CodeDrag::Select>(&drag.kind)) {
    select->current = p;
    // Selects from the press to the current point each time, so moving back shrinks the selection
    // again.
    if (auto said = select_tokens(studio, editor, playback, map, select->start, select->current))
      studio.session().set_status(std::move(*said), false);
  } else if (auto* label = std::get_if<CodeDrag::Label>(&drag.kind)) {
    // Computed from the rect at the press plus the whole pointer travel, not from the last
    // position, so snapping to a slot and leaving it again causes no drift.
    const Rect moved{label->initial[0] + p.x - label->press.x, label->initial[1] + p.y - label->press.y,
                     label->initial[2], label->initial[3]};
    const Vec2 c = centre(moved);
    // The label snaps to the slot whose centre is nearest, if it is closer than 0.9 units. With a
    // unit of 20 the reach is 18, so of slots 15 and 10 away the second wins. Equal distances keep
    // the earlier slot.
    const float reach = 0.9F * label->unit;
    std::optional<std::size_t> best;
    float best_d = 0;
    for (std::size_t i = 0; i < label->slots.size(); ++i) {
      const float d = distance(centre(label->slots[i].second), c);
      if (!(d < reach)) continue;
      if (!best || d < best_d) {
        best = i;
        best_d = d;
      }
    }
    if (best) {
      label->current = label->slots[*best].second;
      label->slot = label->slots[*best].first;
    } else {
      label->current = moved;
      label->slot.reset();
    }
  }
  (void)stage;
}

// Turns a finished drag into a document edit or a command. With no code being edited the drag is
// dropped. A token drag needs nothing here, as its selection is already made.
void release(const CodeDrag& drag, Stage& stage, state::Studio& studio, const preview::Playback& playback,
             const tsr_deck::SlideMap& map, const PointerAt& at, std::vector<CodeCommand>& sent) {
  auto& session = studio.session();
  const auto target = code_steps::editing(session);
  if (!target) return;
  const std::uint64_t element = target->element;
  if (const auto* label = std::get_if<CodeDrag::Label>(&drag.kind)) {
    // A label that ended exactly where it began was clicked, not dragged.
    if (label->current != label->initial) {
      const auto item = wt::mark_target(element, label->mark);
      // The three properties belong together, so they are written as one group. A slot clears dx
      // and dy, which only a "free" placement uses.
      session.props.grouped([&](tsr_model::props::Props& props) {
        if (label->slot) {
          (void)props.set(item, "placement", PropValue::text(*label->slot));
          (void)props.set(item, "dx", std::nullopt);
          (void)props.set(item, "dy", std::nullopt);
        } else {
          // Offsets are stored relative to the anchor and in label units, not slide units: a left
          // edge of 130 with the anchor at 100 and a unit of 20 gives 1.5. The floor prevents a
          // division by zero.
          const double unit = std::max(label->unit, 0.001F);
          (void)props.set(item, "placement", PropValue::text("free"));
          (void)props.set(item, "dx", PropValue::number(round2((label->current[0] - label->anchor[0]) / unit)));
          (void)props.set(item, "dy", PropValue::number(round2((label->current[1] - label->anchor[1]) / unit)));
        }
      });
      session.props_edited();
      session.set_status(label->slot ? "The label goes " + *label->slot + " of its code"
                                     : std::string("The label stays where it was dropped"),
                         false);
      return;
    }
    const LabelClick last = stage.label_click;
    // Cleared after the copy is taken, so a third quick click starts a new pair. Three fast clicks
    // on one label select, edit, then select.
    stage.label_click.set = false;
    if (last.set && last.mark == label->mark && at.now - last.time < kLabelDoubleClick) {
      sent.push_back(CodeCommand::with_id(Kind::EditLabel, label->mark));
    } else {
      stage.label_click = LabelClick{true, label->mark, at.now};
      sent.push_back(CodeCommand::with_id(Kind::SelectMark, label->mark));
    }
    return;
  }
  if (const auto* arrow = std::get_if<CodeDrag::Arrow>(&drag.kind)) {
    // Multiplying by the scale compares screen pixels. A release this close to where the end was
    // counts as a click and selects the mark.
    if (at.scale * distance(arrow->current, arrow->origin) < kHandlePixels) {
      sent.push_back(CodeCommand::with_id(Kind::SelectMark, arrow->mark));
      return;
    }
    const auto anchor = code_steps::token_at(session, playback, map, element, arrow->current.x, arrow->current.y);
    if (!anchor) {
      session.set_status("No code there: the arrow stays as it was", false);
      return;
    }
    session.props.grouped([&](tsr_model::props::Props& props) {
      // The flag set at the press decides which end is attached anew: "to" for the tip, "at" for
      // the start.
      wt::set_mark_anchor(props, element, arrow->mark, arrow->end ? "to" : "at", *anchor);
    });
    session.props_edited();
    session.set_status(std::string("The arrow ") + (arrow->end ? "points to" : "starts at") + " \u201c" +
                           anchor->excerpt + "\u201d",
                       false);
  }
}

}  // namespace

// Returns true when the code layer has used the pointer and the caller should not. A running drag
// comes first, then arrow handles, labels, and finally marks and tokens. Positions are in slide
// units, and handle reach is measured in screen pixels.
bool pointer(Stage& stage, state::Studio& studio, tsr_blocks::Editor& editor, const preview::Playback& playback,
             const tsr_deck::SlideMap& map, const PointerAt& at, PointerFlags flags,
             tsr_design::tooltip::CursorOverride& cursor, std::vector<CodeCommand>& sent) {
  const Vec2 p = at.position;
  const float s = std::max(at.scale, 0.001F);
  // Handled before the idle check, so a drag that has begun is always carried through to its
  // release.
  if (stage.code_drag) {
    if (flags.held) {
      drag_on(*stage.code_drag, stage, studio, editor, playback, map, p);
      hold(cursor, std::holds_alternative<CodeDrag::Select>(stage.code_drag->kind) ? "text" : "grabbing");
      return true;
    }
    // The drag is taken off the stage before release runs, so it is over whichever way release
    // returns.
    const CodeDrag done = std::move(*stage.code_drag);
    stage.code_drag.reset();
    cursor.release("stage");
    release(done, stage, studio, playback, map, PointerAt{p, s, at.now}, sent);
    return true;
  }
  if (!flags.idle) return false;
  const auto on = shown(studio, playback, map);
  if (!on) return false;
  const auto handles = cm::handles_at(*on->layers, on->state);
  for (const auto& handle : handles) {
    const auto* arrow = std::get_if<cm::PointHandle>(&handle.kind);
    if (arrow == nullptr) continue;
    const auto& [start, end, knob] = arrow->points;
    // The knob is tested before the ends, so on a short arrow it wins where they overlap.
    if (s * distance(p, knob) < kHandlePixels) {
      hold(cursor, "pointer");
      if (flags.pressed) sent.push_back(CodeCommand::with_id(Kind::ArrowStyle, handle.mark));
      return true;
    }
    // Where both ends are within reach, the start wins.
    const bool at_start = s * distance(p, start) < kHandlePixels;
    if (at_start || s * distance(p, end) < kHandlePixels) {
      hold(cursor, "grab");
      if (flags.pressed) {
        const Vec2 origin = at_start ? start : end;
        stage.code_drag = CodeDrag{CodeDrag::Arrow{handle.mark, origin, origin, !at_start}};
      }
      return true;
    }
  }
  // A second pass, so that the handles of every arrow take precedence over a label lying beneath
  // them.
  for (const auto& handle : handles) {
    const auto* label = std::get_if<cm::BoxHandle>(&handle.kind);
    if (label == nullptr || !contains(label->current, p.x, p.y)) continue;
    hold(cursor, "grab");
    if (flags.pressed)
      stage.code_drag = CodeDrag{CodeDrag::Label{label->candidates, handle.mark, p, label->current, label->second,
                                                 label->current, std::nullopt, label->size}};
    return true;
  }
  const bool on_token = token(*on->layers, on->state, p.x, p.y).has_value();
  if (flags.pressed) {
    // The smallest box under the pointer wins, so a mark inside a larger one can still be picked:
    // an area of 200 beats 5000. Equal areas keep the first one found.
    std::optional<std::pair<std::uint64_t, float>> smallest;
    const auto consider = [&](std::uint64_t mark, const Rect& r) {
      if (!contains(r, p.x, p.y)) return;
      const float area = r[2] * r[3];
      if (!smallest || std::isless(area, smallest->second)) smallest = std::pair{mark, area};
    };
    for (const auto& box : cm::mark_boxes_at(*on->layers, on->state)) {
      consider(box.mark, box.box);
      if (box.handle) consider(box.mark, box.handle->first);
    }
    if (smallest) {
      sent.push_back(CodeCommand::with_id(Kind::SelectMark, smallest->first));
      // Over a token the press goes on, so it both selects the mark and starts a text selection.
      if (!on_token) return true;
    }
  }
  if (!on_token) return false;
  hold(cursor, "text");
  if (flags.pressed) {
    // Start and current point are the same, so the press alone already selects at that point,
    // before any movement.
    stage.code_drag = CodeDrag{CodeDrag::Select{p, p}};
    if (auto said = select_tokens(studio, editor, playback, map, p, p))
      studio.session().set_status(std::move(*said), false);
  }
  return true;
}

}  // namespace tessarine::stage::code
