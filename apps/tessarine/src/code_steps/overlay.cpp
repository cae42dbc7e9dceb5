// The code steps' side of the stage and the editor: the token under a stage
// point, aiming and completing a waiting arrow, the editor's line marks in
// step-editing mode and the walkthrough's lines of the state dump.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "common/quote.hpp"
#include "common/utf8.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/preview/playback.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/walkthrough/marks.hpp"
#include "tsr_model/walkthrough/chunks.hpp"
#include "tsr_model/walkthrough/read.hpp"
#include "tsr_model/walkthrough/states.hpp"

namespace tessarine::code_steps {

namespace wt = tsr_model::walkthrough;
namespace cm = tsr_deck::code_motion;
using deck_model::Vec2;
using tsr_model::props::PropValue;

namespace {

// The mean of the four corners is used instead of a rectangle's middle, so it also fits rotated
// boxes.
Vec2 centre(const Corners& c) {
  return {(c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].y + c[1].y + c[2].y + c[3].y) / 4};
}

// A point lies inside a convex quad when it is on the same side of all four edges. Accepting
// either sign makes the winding irrelevant, and points on an edge count. For a square from 0,0 to
// 10,10 the point 5,5 gives 50 at each edge; 15,5 gives 50 at the first edge and -50 at the
// second, so it is outside.
bool inside(const Corners& c, Vec2 p) {
  bool pos = true, neg = true;
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec2 a = c[i], b = c[(i + 1) % 4];
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    pos = pos && cross >= 0;
    neg = neg && cross <= 0;
  }
  return pos || neg;
}

// The axis-aligned bounds widened by 2 units left and right.
bool near_hit(const Corners& c, Vec2 p) {
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const Vec2& v : c) {
    x0 = std::min(x0, v.x);
    x1 = std::max(x1, v.x);
    y0 = std::min(y0, v.y);
    y1 = std::max(y1, v.y);
  }
  // Height is not widened. A box from x 10 to 20 is hit at 21.5 but not at 22.5. A rotated box is
  // tested by its bounds, so its empty corners hit as well.
  return p.x >= x0 - 2 && p.x <= x1 + 2 && p.y >= y0 && p.y <= y1;
}

// Both ranges are half-open, so ranges that merely touch do not overlap: for [0, 3) and [3, 5) the
// test 3 < 3 fails.
bool overlaps(std::pair<std::size_t, std::size_t> box, Range r) { return box.first < r.end && r.start < box.second; }

// UTF-8 continuation bytes have the bit pattern 10xxxxxx, and a cut in front of one would split a
// character. The end of the text is a valid boundary; anything past it is not.
bool boundary(std::string_view text, std::size_t at) {
  return at <= text.size() && (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// An empty text counts as blank.
bool blank(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// Gives an empty string when the element is not on the slide or has no lines, so callers can read
// a walkthrough from it without a separate check.
std::string code_of(const Session& session, std::uint64_t element) {
  const auto* e = session.slide_element(element);
  return e && !e->lines.empty() ? e->lines.front() : std::string();
}

// The element's laid-out walkthrough on the current slide.
const cm::WalkthroughLayers* layout(const Session& session, const tsr_deck::SlideMap& map, std::uint64_t element) {
  // Null when the element is not on the current slide, is not placed in the map or has no
  // walkthrough. The result is borrowed from the map and must not be kept beyond it.
  if (!session.slide_element(element)) return nullptr;
  const auto* placed = map.element(element);
  if (!placed || !placed->walkthrough) return nullptr;
  return &**placed->walkthrough;
}

std::optional<std::uint64_t> shown_version(const wt::Walkthrough& w, std::uint64_t state) {
  // The list is indexed by state, with entry 0 for the code before the first step. A state past
  // its end gives nullopt, the same value that stands for the final code.
  const auto versions = w.state_versions();
  return state < versions.size() ? versions[state] : std::nullopt;
}

std::string fixed(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  std::string out = buffer;
  // Rounding a small negative number leaves a minus sign on zero: -0.3 prints as "-0" with no
  // decimals, and -0.004 as "-0.00" with two. These are the two precisions used here, and dropping
  // the sign keeps the dump stable.
  if (out == "-0" || out == "-0.00") out.erase(0, 1);
  return out;
}

std::string clip(std::string_view text, std::size_t limit) {
  // Line breaks become a visible sign so that the result fits on one line of the dump.
  std::string flat;
  for (char c : text) {
    if (c == '\n') {
      flat += "\u23ce";
    } else {
      flat += c;
    }
  }
  // The limit counts characters, not bytes, so the cut cannot land inside one. With limit 3,
  // "abcd" is cut at 3 and gets an ellipsis outside the quotes, while "abc" ends the loop before
  // the limit test and stays whole.
  std::size_t chars = 0, cut = flat.size();
  for (std::size_t i = 0; i < flat.size();) {
    if (chars == limit) {
      cut = i;
      break;
    }
    i += std::max<std::size_t>(1, common::utf8_sequence_length(flat, i));
    ++chars;
  }
  if (cut == flat.size()) return common::debug_quoted(flat);
  return common::debug_quoted(flat.substr(0, cut)) + "\u2026";
}

// Takes the store as a parameter so that it can run inside a grouped edit together with the write
// that follows.
void clear_keys(tsr_model::props::Props& props, const tsr_model::props::Target& target,
                std::initializer_list<std::string_view> keys) {
  for (const auto key : keys) (void)props.set(target, key, std::nullopt);
}

std::string_view stage_name(wt::LineStage stage) {
  switch (stage) {
    case wt::LineStage::Shown: return "shown";
    case wt::LineStage::New: return "new";
    case wt::LineStage::Partly: return "partly";
    case wt::LineStage::Later: return "later";
  }
  // Reached just for a value outside the enumeration.
  return "shown";
}

}  // namespace

// Finds the token under a stage point in the state being previewed and returns an anchor to its
// text in the version shown there. It gives nullopt when the block is not laid out, no token is
// near, or the token is blank.
std::optional<wt::Anchor> token_at(const Session& session, const preview::Playback& playback,
                                   const tsr_deck::SlideMap& map, std::uint64_t element, float x, float y) {
  const auto* record = layout(session, map, element);
  if (!record) return std::nullopt;
  const auto w = wt::of(session.props, element, code_of(session, element));
  const std::uint64_t s = state(playback, w);
  const auto boxes = cm::token_boxes(*record, s);
  const Vec2 p{x, y};
  std::optional<std::size_t> hit;
  // An exact hit has priority over the nearest centre, and the first box that contains the point
  // wins.
  for (std::size_t i = 0; i < boxes.size() && !hit; ++i)
    if (inside(boxes[i].second, p)) hit = i;
  if (!hit) {
    // Without an exact hit the closest centre is taken, if it is less than 24 units away; at
    // exactly 24 it does not count.
    float best = 24;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Vec2 c = centre(boxes[i].second);
      const float d = std::hypot(c.x - x, c.y - y);
      if (d < best) {
        best = d;
        hit = i;
      }
    }
  }
  if (!hit) return std::nullopt;
  const auto version = shown_version(w, s);
  const std::string& text = w.text_of(version);
  const auto [start, end] = boxes[*hit].first;
  // The ranges come from the layout map and the text from the properties. They are checked against
  // each other before cutting, since a range past the end or inside a character could not be
  // turned into an anchor.
  if (start >= end || end > text.size() || !boundary(text, start) || !boundary(text, end)) return std::nullopt;
  if (blank(std::string_view(text).substr(start, end - start))) return std::nullopt;
  // The anchor records the version on screen, as the offsets are valid in that text.
  return wt::Anchor::make(version, text, start, end, wt::AnchorKind::Text);
}

// Works out what the waiting arrow would point to if the user clicked at this point, without
// changing anything. It gives nullopt when no arrow waits or its block is not laid out; otherwise
// there is a target, while the origin may still be missing. stage_click uses the same answer, so
// what is shown and what is stored agree.
std::optional<std::pair<std::optional<Vec2>, Aim>> aim(const Session& session, const preview::Playback& playback,
                                                       const tsr_deck::SlideMap& map, bool widen, float x, float y) {
  if (!session.code_connect) return std::nullopt;
  const auto [element, arrow] = *session.code_connect;
  const auto* record = layout(session, map, element);
  if (!record) return std::nullopt;
  const auto w = wt::of(session.props, element, code_of(session, element));
  const std::uint64_t s = state(playback, w);
  const auto version = shown_version(w, s);
  const auto boxes = cm::token_boxes(*record, s);
  // The arrow's origin: the centre of the boxes over its own code.
  std::optional<Vec2> origin;
  const auto own = std::ranges::find(w.marks, arrow, &wt::Mark::id);
  if (own != w.marks.end() && own->at) {
    // The arrow's anchor may belong to another version, so it is resolved into the one on screen.
    // If that code does not appear there, the origin stays empty.
    if (const auto r = w.resolve(*own->at, version)) {
      Vec2 sum{};
      std::size_t count = 0;
      for (const auto& [range, corners] : boxes) {
        if (!overlaps(range, *r)) continue;
        const Vec2 c = centre(corners);
        sum.x += c.x;
        sum.y += c.y;
        ++count;
      }
      // The mean over the overlapped tokens: centres 10,20 and 30,20 give 20,20. The count is
      // tested first because a resolved range can still meet no box, and the division would then
      // be by zero.
      if (count > 0) origin = Vec2{sum.x / static_cast<float>(count), sum.y / static_cast<float>(count)};
    }
  }
  const Vec2 p{x, y};
  // Labels are tried before tokens, so a label lying over code can be hit. The arrow itself is
  // left out because it cannot be its own destination.
  for (const auto& [mark, corners] : cm::label_boxes(*record, s)) {
    if (mark == arrow || !near_hit(corners, p)) continue;
    return std::pair{origin, Aim{Aim::MarkLabel{mark, corners}}};
  }
  const std::string& text = w.text_of(version);
  for (const auto& [range, corners] : boxes) {
    if (!near_hit(corners, p)) continue;
    Range r{range.first, range.second};
    // Widening turns the token under the pointer into its whole lines; the anchor and the
    // highlighted boxes below then follow the wider range.
    if (widen) r = wt::expand(text, r.start, r.end, wt::AnchorKind::Lines);
    // Besides the anchor, the token target carries the corners of each box the range touches, so
    // that a range over several tokens can be outlined completely.
    Aim::Token token{wt::Anchor::for_selection(version, text, r.start, r.end), {}};
    for (const auto& [other, c] : boxes)
      if (overlaps(other, r)) token.boxes.push_back(c);
    return std::pair{origin, Aim{std::move(token)}};
  }
  // Nothing was hit, so the point itself is the target, still in stage coordinates.
  return std::pair{origin, Aim{Aim::Free{p}}};
}

// Completes the waiting arrow with whatever aim() finds at the point. Each of the three outcomes
// clears the keys of the other two forms in the same undo group as its own write, so an arrow has
// one kind of destination. A nullopt result means that the click was not used here.
std::optional<Said> stage_click(Session& session, const preview::Playback& playback, const tsr_deck::SlideMap& map,
                                bool widen, float x, float y) {
  if (!session.code_connect) return std::nullopt;
  const auto target = current(session);
  // The waiting arrow may belong to another block than the current one; the click is then left
  // alone and the arrow goes on waiting.
  if (!target || target->element != session.code_connect->first) return std::nullopt;
  const auto aimed = aim(session, playback, map, widen, x, y);
  if (!aimed) return std::nullopt;
  const auto [element, arrow] = *session.code_connect;
  auto& props = session.props;
  const auto item = wt::mark_target(element, arrow);
  Said said;
  if (const auto* token = std::get_if<Aim::Token>(&aimed->second.target)) {
    props.grouped([&](auto& store) {
      clear_keys(store, item, {"to-mark", "to-dx", "to-dy"});
      wt::set_mark_anchor(store, element, arrow, "to", token->anchor);
    });
    said = Said{"The arrow points to \u201c" + token->anchor.short_excerpt() + "\u201d", false};
  } else if (const auto* label = std::get_if<Aim::MarkLabel>(&aimed->second.target)) {
    props.grouped([&](auto& store) {
      // The anchor is spread over several keys, and they go together with the offsets; a leftover
      // "to" would name a second destination.
      clear_keys(store, item, {"to", "to-kind", "to-version", "to-hint", "to-dx", "to-dy"});
      (void)store.set(item, "to-mark", PropValue::number(static_cast<double>(label->mark)));
    });
    // Read back from the properties to get the title of the mark pointed to; an unknown mark gives
    // an empty title.
    const auto mark = wt::read_mark(props, element, label->mark);
    said = Said{"The arrow points to " + (mark ? mark->title() : std::string()), false};
  } else {
    const auto* record = layout(session, map, element);
    const auto w = wt::of(props, element, target->text);
    const std::uint64_t s = state(playback, w);
    const auto own = std::ranges::find(w.marks, arrow, &wt::Mark::id);
    std::optional<Vec2> origin;
    if (record && own != w.marks.end() && own->at) {
      if (const auto r = w.resolve(*own->at, shown_version(w, s))) {
        // This origin differs from the one in aim(): it is the smallest x and the smallest y of
        // the matching token rectangles in the layout's content coordinates, because the stored
        // offset is measured from there.
        for (const auto& token : record->tokens) {
          if (token.state != s || !overlaps(token.range, *r)) continue;
          const Vec2 at{token.rect[0], token.rect[1]};
          origin = origin ? Vec2{std::min(origin->x, at.x), std::min(origin->y, at.y)} : at;
        }
      }
    }
    // Without an origin there is nothing to measure an offset from. The waiting ends and the
    // function returns before any property is written, so no edit is reported. Past this point
    // record cannot be null, since an origin is found just when it is set.
    if (!origin) {
      session.code_connect.reset();
      return Said{"The arrow's own code is not on this step: it keeps pointing from its label.", false};
    }
    // The click is brought into the same coordinates as the token rectangles before the two are
    // subtracted.
    const Vec2 content = cm::to_content(*record, s, Vec2{x, y});
    // The lower bound of 1 keeps the division below from running into a zero or tiny unit.
    const float em = std::max(record->unit, 1.0F);
    const auto two = [](float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; };
    // Offsets are stored in units of the font size, rounded to two decimals, so they keep their
    // proportion when the code is resized. With x at 130, the origin at 100 and a unit of 16, 30 /
    // 16 = 1.875 is stored as 1.88.
    const double dx = two((content.x - origin->x) / em), dy = two((content.y - origin->y) / em);
    props.grouped([&](auto& store) {
      clear_keys(store, item, {"to", "to-kind", "to-version", "to-hint", "to-mark"});
      (void)store.set(item, "to-dx", PropValue::number(dx));
      (void)store.set(item, "to-dy", PropValue::number(dy));
    });
    said = Said{"The arrow points to a free point", false};
  }
  // All three ways of completing the arrow end here: the edit is reported once, then the arrow
  // stops waiting.
  session.props_edited();
  session.code_connect.reset();
  return said;
}

// Translates the state's line stages, focus, removed lines and marked lines into ranges of the
// editor's block. It gives nullopt outside step editing and for code without steps, so that the
// editor then draws no marks.
std::optional<tsr_editor_ui::CodeDecor> line_decor(const Session& session, const tsr_blocks::Editor& editor,
                                                   std::uint64_t state) {
  const auto target = editing(session);
  // The block index comes from the session and is checked against the editor's own list before it
  // is used.
  if (!target || target->block >= editor.blocks().size()) return std::nullopt;
  const auto w = wt::of(session.props, target->element, target->text);
  if (w.steps.empty()) return std::nullopt;
  const std::string& block = editor.blocks()[target->block].text;
  const auto states = wt::line_states(w, state);
  const auto lines = tsr_model::textdiff::line_ranges(target->text);
  // Walkthrough ranges count in the final code, while the editor's block text can have different
  // offsets, so both ends are converted.
  const auto to_block = [&](Range r) { return std::pair{block_offset(block, r.start), block_offset(block, r.end)}; };
  tsr_editor_ui::CodeDecor out;
  out.block = target->block;
  if (states.focus) out.focus = to_block(*states.focus);
  for (const auto& [range, stage] : states.lines) out.lines.emplace_back(to_block(range), stage);
  // Removed and marked entries are line indexes, not ranges, and have to be looked up in the final
  // code's lines; an index past the last line is skipped.
  for (const auto i : states.removed)
    if (i < lines.size()) out.removed.push_back(to_block(lines[i]));
  for (const auto i : states.marked)
    if (i < lines.size()) out.marked.push_back(to_block(lines[i]));
  return out;
}

// Writes the walkthrough as text lines: a summary and the shown code, then editing marks if step
// editing is on, then positions if there is a layout, then one line per step and per mark. The map
// may be null; the positions are then left out. Nothing is changed.
std::vector<std::string> describe(const Session& session, const preview::Playback& playback,
                                  const tsr_deck::SlideMap* map) {
  std::vector<std::string> out;
  const auto target = current(session);
  if (!target) return out;
  const auto w = wt::of(session.props, target->element, target->text);
  const std::uint64_t n = w.steps.size();
  const std::uint64_t s = state(playback, w);
  const auto version = shown_version(w, s);
  const std::string name = common::debug_quoted(w.version_name(version));
  std::string summary = "code steps " + std::to_string(n) + " \u00b7 showing " + std::to_string(s) + "/" +
                        std::to_string(n) + " \u00b7 version " + name + " \u00b7 marks " +
                        std::to_string(w.marks.size()) + " \u00b7 versions " + std::to_string(w.versions.size());
  if (const auto [waiting, mark] = connecting(session); waiting)
    summary += " \u00b7 arrow " + std::to_string(mark) + " waits for its destination";
  out.push_back(summary);
  out.push_back("code shown " + clip(w.text_of(version), 160));

  if (editing(session)) {
    out.push_back("code step editing on " + std::to_string(target->element) + " \u00b7 step " + std::to_string(s) +
                  " \u00b7 editor shows the final code, marked for version " + name);
    const auto states = wt::line_states(w, s);
    const auto lines = tsr_model::textdiff::line_ranges(target->text);
    std::vector<std::string> parts;
    for (const auto& [range, stage] : states.lines) {
      // The end of a line is included in the test so that an empty line, whose start and end are
      // equal, is found too. The distance from the first line plus 1 is the printed number.
      const auto at = std::ranges::find_if(lines, [&](const Range& l) { return l.start <= range.start && range.start <= l.end; });
      parts.push_back("L" + std::to_string(at - lines.begin() + 1) + " " + std::string(stage_name(stage)));
    }
    for (const auto i : states.removed) parts.push_back("L" + std::to_string(i + 1) + " removed");
    for (const auto i : states.marked) parts.push_back("L" + std::to_string(i + 1) + " mark");
    if (states.focus) {
      // Gives the number, counted from 1, of the first line that ends at or after the offset, and
      // the last line for an offset beyond them.
      const auto line_of = [&](std::size_t offset) {
        for (std::size_t i = 0; i < lines.size(); ++i)
          if (offset <= lines[i].end) return i + 1;
        return lines.size();
      };
      parts.push_back("spotlight L" + std::to_string(line_of(states.focus->start)) + "\u2013L" +
                      std::to_string(line_of(states.focus->end > states.focus->start ? states.focus->end - 1
                                                                                   : states.focus->end)));
    }
    std::string gutter = "code gutter ";
    for (std::size_t i = 0; i < parts.size(); ++i) gutter += (i > 0 ? " \u00b7 " : "") + parts[i];
    out.push_back(gutter);
  }

  const cm::WalkthroughLayers* record = map ? layout(session, *map, target->element) : nullptr;
  if (record) {
    const std::string& text = w.text_of(version);
    std::string tokens;
    std::size_t count = 0;
    for (const auto& [range, corners] : cm::token_boxes(*record, s)) {
      // At most 60 tokens are printed. Blank and ill-fitting ones are skipped before the count
      // goes up, so they do not use up the limit.
      if (count == 60) break;
      if (range.second > text.size() || range.first >= range.second) continue;
      const std::string_view piece = std::string_view(text).substr(range.first, range.second - range.first);
      if (blank(piece)) continue;
      const auto trimmed = tsr_model::textdiff::trim(piece);
      const Vec2 c = centre(corners);
      tokens += (count > 0 ? " " : "") + common::debug_quoted(trimmed) + "@" + fixed(c.x, 0) + "," + fixed(c.y, 0);
      ++count;
    }
    out.push_back("code tokens " + tokens);
    std::vector<std::string> handles;
    for (const auto& handle : cm::handles_at(*record, s)) {
      if (const auto* point = std::get_if<cm::PointHandle>(&handle.kind)) {
        // The points are start, end and knob, in this order.
        const auto& p = point->points;
        handles.push_back("arrow " + std::to_string(handle.mark) + " from " + fixed(p[0].x, 0) + "," + fixed(p[0].y, 0) +
                          " to " + fixed(p[1].x, 0) + "," + fixed(p[1].y, 0) + " knob " + fixed(p[2].x, 0) + "," +
                          fixed(p[2].y, 0));
      } else if (const auto* box = std::get_if<cm::BoxHandle>(&handle.kind)) {
        // The box is x, y, width, height, so half the size is added to get the centre: x 100 with
        // width 40 gives 120.
        const auto& r = box->current;
        handles.push_back("label " + std::to_string(handle.mark) + " centre " + fixed(r[0] + r[2] / 2, 0) + "," +
                          fixed(r[1] + r[3] / 2, 0) + " size " + fixed(r[2], 0) + "x" + fixed(r[3], 0));
      }
    }
    if (!handles.empty()) {
      std::string line = "code handles ";
      for (std::size_t i = 0; i < handles.size(); ++i) line += (i > 0 ? " \u00b7 " : "") + handles[i];
      out.push_back(line);
    }
  }

  const auto versions = w.state_versions();
  for (const auto& step : w.steps) {
    // The step's number can index the versions directly because entry 0 belongs to the state
    // before the first step.
    const std::uint64_t p = step.number;
    std::string line = "  step " + std::to_string(p) + " (item " + std::to_string(step.id) + ") \u00b7 code " +
                       common::debug_quoted(w.version_name(p < versions.size() ? versions[p] : std::nullopt)) +
                       " \u00b7 " + std::string(wt::id(step.trigger)) + " \u00b7 morph " +
                       std::string(wt::id(step.morph)) + " \u00b7 camera " + std::string(wt::id(step.camera));
    if (step.focus) line += " \u00b7 spotlight " + clip(step.focus->short_excerpt(), 40) + " dim " + fixed(step.dim, 2);
    if (step.keep_space) line += " \u00b7 keep space";
    if (p == s) line += " \u00b7 shown";
    out.push_back(line);
  }
  // Without a layout both lists are empty, and the mark lines below are printed without positions.
  const auto boxes = record ? cm::mark_boxes_at(*record, s) : std::vector<cm::MarkBox>{};
  const auto labels = record ? cm::label_boxes(*record, s) : std::vector<std::pair<std::uint64_t, Corners>>{};
  for (const auto& mark : w.marks) {
    const auto [from, until] = w.mark_states(mark);
    std::string line = "  mark " + std::to_string(mark.id) + " " + std::string(wt::id(mark.kind)) + " " +
                       clip(mark.at ? mark.at->short_excerpt() : std::string(), 40) + " \u00b7 style " + mark.style +
                       " \u00b7 steps " + std::to_string(from) + "\u2013" + std::to_string(until);
    if (mark.until.kind == wt::Until::End) line += " (to the end)";
    if (mark.to) line += " \u00b7 to " + clip(mark.to->short_excerpt(), 30);
    if (mark.to_mark) line += " \u00b7 to mark " + std::to_string(*mark.to_mark);
    if (mark.to_offset)
      line += " \u00b7 to point " + fixed(mark.to_offset->first, 2) + "," + fixed(mark.to_offset->second, 2) + " em";
    if (mark.kind == wt::MarkKind::Arrow && mark.head != wt::Head::Arrow)
      line += " \u00b7 head " + std::string(wt::id(mark.head));
    if (mark.dashed) line += " \u00b7 dashed";
    if (!mark.text.empty()) line += " \u00b7 text " + clip(mark.text, 30);
    if (from <= s && s <= until) {
      line += " \u00b7 shown";
      if (const auto box = std::ranges::find(boxes, mark.id, &cm::MarkBox::mark); box != boxes.end())
        line += " \u00b7 box " + fixed(box->box[0], 0) + "," + fixed(box->box[1], 0) + " " + fixed(box->box[2], 0) +
                "\u00d7" + fixed(box->box[3], 0);
      for (const auto& [id, corners] : labels) {
        if (id != mark.id) continue;
        // Labels come as four corners that may be rotated, so the printed position and size are
        // those of the upright rectangle around them.
        float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
        for (const Vec2& v : corners) {
          x0 = std::min(x0, v.x);
          y0 = std::min(y0, v.y);
          x1 = std::max(x1, v.x);
          y1 = std::max(y1, v.y);
        }
        line += " \u00b7 label " + fixed(x0, 0) + "," + fixed(y0, 0) + " " + fixed(x1 - x0, 0) + "\u00d7" +
                fixed(y1 - y0, 0) + " " + clip(mark.text, 30);
        // One label box per mark is enough, so the search stops at the first match.
        break;
      }
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace tessarine::code_steps
