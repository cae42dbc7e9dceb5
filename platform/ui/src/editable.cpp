// The text-input widget: default edits from keys, IME and presses, the
// queue, and applying edits to a field.
#include "ui/editable.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "window/clipboard.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace ui {

using ecs::Entity;
using ecs::World;

std::vector<std::pair<std::uint32_t, bool>> word_segments(std::string_view text) {
  std::vector<std::pair<std::uint32_t, bool>> out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_SUCCESS(status) && it) {
    it->setText(&ut, status);
    std::uint32_t prev = 0;
    for (int32_t b = it->following(0); b != icu::BreakIterator::DONE && U_SUCCESS(status); b = it->next()) {
      // The rule status of a boundary describes the segment before it.
      out.emplace_back(prev, it->getRuleStatus() != UBRK_WORD_NONE);
      prev = static_cast<std::uint32_t>(b);
    }
  }
  utext_close(&ut);
  out.emplace_back(static_cast<std::uint32_t>(text.size()), false);
  return out;
}

namespace {

std::size_t chars_in(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0U) != 0x80U;
  return n;
}

std::uint32_t word_left(std::string_view text, std::uint32_t at) {
  std::uint32_t best = 0;
  for (const auto& [start, word] : word_segments(text))
    if (word && start < at) best = start;
  return best;
}

std::uint32_t word_right(std::string_view text, std::uint32_t at) {
  const auto segs = word_segments(text);
  for (std::size_t i = 0; i + 1 < segs.size(); ++i)
    if (segs[i].second && segs[i + 1].first > at) return segs[i + 1].first;
  return static_cast<std::uint32_t>(text.size());
}

std::uint32_t prev_stop(std::string_view text, std::uint32_t at) {
  std::uint32_t p = 0;
  for (std::uint32_t s : grapheme_stops(text)) {
    if (s >= at) break;
    p = s;
  }
  return p;
}

std::uint32_t next_stop(std::string_view text, std::uint32_t at) {
  for (std::uint32_t s : grapheme_stops(text))
    if (s > at) return s;
  return static_cast<std::uint32_t>(text.size());
}

constexpr std::string_view kBullet = "\u2022";

// The text with the preedit at the cursor, as the field shows it unmasked.
std::string composed(const EditableText& f) {
  std::string s = f.text;
  s.insert(std::min<std::size_t>(f.cursor, s.size()), f.preedit);
  return s;
}

// A masked field shows one bullet per character: offsets into the
// composed text and into the bullets map through the character count.
std::uint32_t bullets_before(std::string_view s, std::uint32_t o) {
  std::uint32_t chars = 0;
  for (std::uint32_t i = 0; i < std::min<std::size_t>(o, s.size()); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars;
  return chars * static_cast<std::uint32_t>(kBullet.size());
}

std::uint32_t composed_offset(std::string_view s, std::uint32_t d) {
  std::uint32_t want = d / static_cast<std::uint32_t>(kBullet.size()), chars = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars == want) return i;
    ++chars;
  }
  return static_cast<std::uint32_t>(s.size());
}

// Display offsets (text with the preedit at the cursor) to field offsets.
std::uint32_t from_display(const EditableText& f, std::uint32_t d) {
  if (f.masked) d = composed_offset(composed(f), d);
  const auto p = static_cast<std::uint32_t>(f.preedit.size());
  if (d <= f.cursor) return d;
  if (d >= f.cursor + p) return d - p;
  return f.cursor;
}

std::uint32_t to_display(const EditableText& f, std::uint32_t o) {
  const std::uint32_t d = o < f.cursor ? o : o + static_cast<std::uint32_t>(f.preedit.size());
  return f.masked ? bullets_before(composed(f), d) : d;
}

// What may be inserted: the filter's characters, within the length limit,
// line feeds only in multi-line fields.
std::string admitted(const EditableText& f, std::string_view s, std::size_t removed_chars) {
  std::string out;
  std::size_t room = std::numeric_limits<std::size_t>::max();
  if (f.max_chars) {
    const std::size_t have = chars_in(f.text) - removed_chars;
    room = *f.max_chars > have ? *f.max_chars - have : 0;
  }
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n && room > 0) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, n, c);
    if (c < 0) continue;
    if ((c == '\n' || c == '\r') && !f.multiline) continue;
    if (c != '\n' && c < 0x20) continue;
    if (f.filter && !f.filter(static_cast<char32_t>(c))) continue;
    out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    --room;
  }
  return out;
}

void replace_selection(EditableText& f, std::string_view with) {
  const auto [a, b] = f.selection();
  const std::string add = admitted(f, with, chars_in(std::string_view(f.text).substr(a, b - a)));
  if (add.empty() && a == b) return;
  f.text.replace(a, b - a, add);
  f.cursor = f.anchor = a + static_cast<std::uint32_t>(add.size());
}

void erase(EditableText& f, std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  f.text.erase(a, b - a);
  f.cursor = f.anchor = a;
}

std::uint32_t hit_field(const EditableText& f, const TextLayoutInfo& info, Vec2 p) {
  return std::min<std::uint32_t>(from_display(f, info.hit(p)), static_cast<std::uint32_t>(f.text.size()));
}

std::optional<std::uint32_t> line_motion(const EditableText& f, const TextLayoutInfo* info, Motion m, float page) {
  if (!info || info->lines.empty()) return std::nullopt;
  const std::uint32_t d = to_display(f, f.cursor);
  const std::size_t n = info->line_of(d);
  const TextLine& line = info->lines[n];
  const Rect c = info->caret(d);
  const float h = line.bottom - line.top;
  switch (m) {
    case Motion::LineStart: return from_display(f, line.start);
    case Motion::LineEnd: {
      // Before a wrapped line's trailing space or break.
      std::uint32_t end = line.end;
      const std::string_view t = info->text;
      while (end > line.start && (t[end - 1] == ' ' || t[end - 1] == '\n') && n + 1 < info->lines.size()) --end;
      if (n + 1 == info->lines.size()) end = line.end;
      return from_display(f, end);
    }
    case Motion::Up:
      if (n == 0) return 0;
      return hit_field(f, *info, {c.min.x, line.top - h / 2});
    case Motion::Down:
      if (n + 1 == info->lines.size()) return static_cast<std::uint32_t>(f.text.size());
      return hit_field(f, *info, {c.min.x, line.bottom + h / 2});
    case Motion::PageUp:
    case Motion::PageDown: {
      // By the visible height, keeping the column; from the first or last
      // line to the text's ends, as Up and Down do.
      const float by = page > 0 ? page : h * 10;
      if (m == Motion::PageUp && n == 0) return 0;
      if (m == Motion::PageDown && n + 1 == info->lines.size()) return static_cast<std::uint32_t>(f.text.size());
      const float y = (line.top + line.bottom) / 2 + (m == Motion::PageUp ? -by : by);
      return hit_field(f, *info, {c.min.x, y});
    }
    default: return std::nullopt;
  }
}

bool changes_text(TextEdit::Kind k) {
  using K = TextEdit::Kind;
  return k == K::Insert || k == K::Backspace || k == K::Delete || k == K::BackspaceWord || k == K::DeleteWord ||
         k == K::Paste || k == K::Cut || k == K::Preedit || k == K::Commit;
}

}  // namespace

bool text_field_focused(const ecs::World& world) {
  const auto* focus = world.get_resource<InputFocus>();
  return focus && focus->entity && world.is_alive(*focus->entity) && world.has<EditableText>(*focus->entity);
}

std::string shown_text(const EditableText& f) {
  std::string s = composed(f);
  if (!f.masked) return s;
  std::string bullets;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) bullets += kBullet;
  return bullets;
}

bool apply_edit(EditableText& f, const TextEdit& e, const TextLayoutInfo* info, float page) {
  using K = TextEdit::Kind;
  if (f.mode == EditMode::DisplayOnly) return false;
  if (f.mode == EditMode::ReadOnly && changes_text(e.kind) && e.kind != K::Cut) return false;
  const EditableText before = f;
  const std::string_view t = f.text;
  const auto size = static_cast<std::uint32_t>(f.text.size());
  f.cursor = std::min(f.cursor, size);
  f.anchor = std::min(f.anchor, size);
  switch (e.kind) {
    case K::Insert:
    case K::Paste: replace_selection(f, e.text); break;
    case K::Commit:
      f.preedit.clear();
      replace_selection(f, e.text);
      break;
    case K::Preedit: f.preedit = e.text; break;
    case K::Backspace:
      if (f.has_selection()) erase(f, f.cursor, f.anchor);
      else if (f.cursor > 0) erase(f, prev_stop(t, f.cursor), f.cursor);
      break;
    case K::Delete:
      if (f.has_selection()) erase(f, f.cursor, f.anchor);
      else if (f.cursor < size) erase(f, f.cursor, next_stop(t, f.cursor));
      break;
    case K::BackspaceWord:
      if (f.has_selection()) erase(f, f.cursor, f.anchor);
      else erase(f, word_left(t, f.cursor), f.cursor);
      break;
    case K::DeleteWord:
      if (f.has_selection()) erase(f, f.cursor, f.anchor);
      else erase(f, f.cursor, word_right(t, f.cursor));
      break;
    case K::Cut:
      // Copying needs the clipboard; a read-only field keeps its text, and
      // a masked one, whose text is never copied, too.
      if (f.mode == EditMode::ReadWrite && !f.masked && f.has_selection()) erase(f, f.cursor, f.anchor);
      break;
    case K::Copy: break;
    case K::SelectAll:
      f.anchor = 0;
      f.cursor = size;
      break;
    case K::Move: {
      std::optional<std::uint32_t> to;
      const auto [lo, hi] = f.selection();
      switch (e.motion) {
        case Motion::Left: to = f.has_selection() && !e.extend ? lo : prev_stop(t, f.cursor); break;
        case Motion::Right: to = f.has_selection() && !e.extend ? hi : next_stop(t, f.cursor); break;
        case Motion::WordLeft: to = word_left(t, f.cursor); break;
        case Motion::WordRight: to = word_right(t, f.cursor); break;
        case Motion::TextStart: to = 0; break;
        case Motion::TextEnd: to = size; break;
        case Motion::ParagraphStart: {
          const auto nl = t.rfind('\n', f.cursor == 0 ? 0 : f.cursor - 1);
          to = nl == std::string_view::npos || f.cursor == 0 ? 0 : static_cast<std::uint32_t>(nl + 1);
          if (*to == f.cursor && f.cursor > 0) to = prev_stop(t, f.cursor);
          break;
        }
        case Motion::ParagraphEnd: {
          const auto nl = t.find('\n', f.cursor);
          to = nl == std::string_view::npos ? size : static_cast<std::uint32_t>(nl);
          if (*to == f.cursor && f.cursor < size) to = next_stop(t, f.cursor);
          break;
        }
        default: to = line_motion(f, info, e.motion, page); break;
      }
      if (!to) break;
      f.cursor = *to;
      if (!e.extend) f.anchor = f.cursor;
      break;
    }
    case K::SetCaretTo:
    case K::ExtendTo:
      if (!info) break;
      f.cursor = hit_field(f, *info, e.point);
      if (e.kind == K::SetCaretTo) f.anchor = f.cursor;
      break;
    case K::SelectWordAt:
    case K::SelectParagraphAt: {
      if (!info) break;
      const std::uint32_t at = hit_field(f, *info, e.point);
      if (e.kind == K::SelectParagraphAt) {
        const auto a = at == 0 ? std::string_view::npos : t.rfind('\n', at - 1);
        const auto b = t.find('\n', at);
        f.anchor = a == std::string_view::npos ? 0 : static_cast<std::uint32_t>(a + 1);
        f.cursor = b == std::string_view::npos ? size : static_cast<std::uint32_t>(b);
        break;
      }
      const auto segs = word_segments(t);
      for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
        if (at >= segs[i].first && at < segs[i + 1].first) {
          f.anchor = segs[i].first;
          f.cursor = segs[i + 1].first;
          break;
        }
      }
      break;
    }
  }
  return !(f.text == before.text && f.cursor == before.cursor && f.anchor == before.anchor &&
           f.preedit == before.preedit);
}

namespace {

struct PendingPastes {
  static constexpr const char* ecs_type_name = "ui::PendingPastes";
  std::vector<std::pair<Entity, window::ClipboardRead>> reads;
};

struct InputState {
  static constexpr const char* ecs_type_name = "ui::EditableTextInput";
  ecs::MessageCursor<window::WindowEvent> events;
  ecs::MessageCursor<Pointer<Press>> presses;
  bool ctrl = false, shift = false;
};

}  // namespace

std::optional<TextEdit> key_edit(const window::KeyboardInput& k, bool ctrl, bool shift, bool multiline) {
  using window::KeyCode;
  using K = TextEdit::Kind;
  switch (k.key_code) {
    case KeyCode::ArrowLeft: return TextEdit::move(ctrl ? Motion::WordLeft : Motion::Left, shift);
    case KeyCode::ArrowRight: return TextEdit::move(ctrl ? Motion::WordRight : Motion::Right, shift);
    case KeyCode::ArrowUp: return TextEdit::move(ctrl ? Motion::ParagraphStart : Motion::Up, shift);
    case KeyCode::ArrowDown: return TextEdit::move(ctrl ? Motion::ParagraphEnd : Motion::Down, shift);
    case KeyCode::Home: return TextEdit::move(ctrl ? Motion::TextStart : Motion::LineStart, shift);
    case KeyCode::End: return TextEdit::move(ctrl ? Motion::TextEnd : Motion::LineEnd, shift);
    case KeyCode::PageUp: return TextEdit::move(Motion::PageUp, shift);
    case KeyCode::PageDown: return TextEdit::move(Motion::PageDown, shift);
    case KeyCode::Backspace: return TextEdit{ctrl ? K::BackspaceWord : K::Backspace};
    case KeyCode::Delete: return TextEdit{ctrl ? K::DeleteWord : K::Delete};
    case KeyCode::Enter:
    case KeyCode::NumpadEnter:
      if (multiline) return TextEdit::insert("\n");
      return std::nullopt;
    case KeyCode::Tab: return std::nullopt;
    default: break;
  }
  if (ctrl) {
    switch (k.key_code) {
      case KeyCode::KeyA: return TextEdit{K::SelectAll};
      case KeyCode::KeyC: return TextEdit{K::Copy};
      case KeyCode::KeyX: return TextEdit{K::Cut};
      case KeyCode::KeyV: return TextEdit{K::Paste};
      default: return std::nullopt;
    }
  }
  if (k.text && !k.text->empty()) return TextEdit::insert(*k.text);
  return std::nullopt;
}

namespace {

// A target-space point (logical px of the window) in a field's laid-out
// text: its content box, scrolled; physical px.
std::optional<Vec2> content_point(World& w, Entity e, Vec2 logical) {
  const auto* cn = w.get<ComputedNode>(e);
  const auto* gt = w.get<UiGlobalTransform>(e);
  if (!cn || !gt) return std::nullopt;
  const auto inv = gt->affine.inverse();
  if (!inv) return std::nullopt;
  const Vec2 local = inv->transform_point(logical / cn->inverse_scale_factor);
  return local + cn->size / 2 - Vec2{cn->border.left + cn->padding.left, cn->border.top + cn->padding.top} +
         field_scroll(w, e);
}

// The content box's size, physical px.
Vec2 view_of(const ComputedNode& cn) {
  return Vec2{cn.size.x - cn.border.left - cn.border.right - cn.padding.left - cn.padding.right,
              cn.size.y - cn.border.top - cn.border.bottom - cn.padding.top - cn.padding.bottom}
      .max({0, 0});
}

// What `update_text_carets` last revealed per field, so that an offset set
// by another system stays until the caret or the box changes.
struct FieldViews {
  static constexpr const char* ecs_type_name = "ui::FieldViews";
  struct Seen {
    Rect caret{};
    Vec2 view{};
  };
  std::unordered_map<Entity, Seen, ecs::EntityHash> seen;
};

}  // namespace

void queue_text_input(World& w) {
  auto& state = w.init_resource<InputState>();
  auto& edits = w.init_resource<TextEdits>();
  if (auto* pastes = w.get_resource<PendingPastes>()) {
    std::erase_if(pastes->reads, [&](const std::pair<Entity, window::ClipboardRead>& r) {
      const auto got = r.second.poll();
      if (!got) return false;
      if (*got && !(*got)->text.empty()) edits.push(r.first, TextEdit{TextEdit::Kind::Paste, (*got)->text});
      if (!*got) ecs::log::warn("ui: " + got->error());
      return true;
    });
  }
  const auto* focus = w.get_resource<InputFocus>();
  const std::optional<Entity> focused = focus ? focus->get() : std::nullopt;
  const EditableText* field = focused && w.is_alive(*focused) ? w.get<EditableText>(*focused) : nullptr;
  // Keys and IME text in the order they came (a commit between two keys).
  if (auto* q = w.messages<window::WindowEvent>()) {
    state.events.read(*q, [&](const window::WindowEvent& ev) {
      if (const auto* k = std::get_if<window::KeyboardInput>(&ev.event)) {
        using window::KeyCode;
        const bool down = k->state == window::ButtonState::Pressed;
        if (k->key_code == KeyCode::ControlLeft || k->key_code == KeyCode::ControlRight) state.ctrl = down;
        if (k->key_code == KeyCode::ShiftLeft || k->key_code == KeyCode::ShiftRight) state.shift = down;
        if (!down || !field) return;
        if (auto e = key_edit(*k, state.ctrl, state.shift, field->multiline)) edits.push(*focused, std::move(*e));
      } else if (const auto* ime = std::get_if<window::Ime>(&ev.event)) {
        if (!field) return;
        if (const auto* p = std::get_if<window::Ime::Preedit>(&ime->event))
          edits.push(*focused, TextEdit{TextEdit::Kind::Preedit, p->value});
        else if (const auto* c = std::get_if<window::Ime::Commit>(&ime->event))
          edits.push(*focused, TextEdit{TextEdit::Kind::Commit, c->value});
      }
    });
  }
  if (auto* q = w.messages<Pointer<Press>>()) {
    std::vector<Pointer<Press>> presses;
    state.presses.read(*q, [&](const Pointer<Press>& p) { presses.push_back(p); });
    for (const Pointer<Press>& p : presses) {
      if (p.event.button != PointerButton::Primary || !w.has<EditableText>(p.hit)) continue;
      if (const auto at = content_point(w, p.hit, p.pointer_location.position))
        edits.push(p.hit, TextEdit::at(state.shift ? TextEdit::Kind::ExtendTo : TextEdit::Kind::SetCaretTo, *at));
    }
  }
}

void apply_text_edits(World& w) {
  auto& edits = w.init_resource<TextEdits>();
  std::vector<std::pair<Entity, TextEdit>> queue = std::move(edits.queue);
  edits.queue.clear();
  for (auto& [e, edit] : queue) {
    if (!w.is_alive(e)) continue;
    auto m = w.get_mut<EditableText>(e);
    if (!m) continue;
    EditableText f = m->read();
    const bool copies = edit.kind == TextEdit::Kind::Copy || edit.kind == TextEdit::Kind::Cut;
    const bool asks = edit.kind == TextEdit::Kind::Paste && edit.text.empty();
    if ((copies || asks) && f.mode != EditMode::DisplayOnly) {
      auto* clipboard = w.get_resource<window::Clipboard>();
      if (!clipboard) {
        ecs::log::warn("ui: no clipboard; copy, cut and paste reach no other program");
      } else if (copies && f.has_selection() && !f.masked) {
        const auto [a, b] = f.selection();
        if (auto ok = clipboard->write(f.text.substr(a, b - a)); !ok) ecs::log::warn("ui: " + ok.error());
      } else if (asks && f.mode == EditMode::ReadWrite) {
        // The text arrives as a Paste edit carrying it, once the read is answered.
        w.init_resource<PendingPastes>().reads.emplace_back(e, clipboard->read());
      }
    }
    const auto* info = w.get<TextLayoutInfo>(e);
    const auto* cn = w.get<ComputedNode>(e);
    const float page = cn ? view_of(*cn).y : 0;
    const std::uint32_t was = f.cursor;
    if (!apply_edit(f, edit, info, page)) continue;
    (*m)->text = f.text;
    (*m)->cursor = f.cursor;
    (*m)->anchor = f.anchor;
    (*m)->preedit = f.preedit;
    if (edit.kind == TextEdit::Kind::Move && (edit.motion == Motion::PageUp || edit.motion == Motion::PageDown) &&
        info && cn) {
      // The view turns the page with the caret, which keeps its place in it.
      const float dy = info->caret(to_display(f, f.cursor)).min.y - info->caret(to_display(f, was)).min.y;
      const ScrollPosition* sp = w.get<ScrollPosition>(e);
      Vec2 offset = sp ? sp->offset : Vec2{};
      offset.y = std::max(offset.y + dy * cn->inverse_scale_factor, 0.0f);
      w.insert(e, ScrollPosition{offset});
    }
    w.write_message(TextEditChange{e, f.text, f.cursor, f.anchor});
  }
  // The shown text: the field's, with the preedit at the cursor.
  std::vector<std::pair<Entity, std::string>> shown;
  for (auto [e, f] : w.query<Entity, const EditableText>()) {
    std::string s = shown_text(f);
    const auto* t = w.get<Text>(e);
    if (!t || t->text != s) shown.emplace_back(e, std::move(s));
  }
  for (auto& [e, s] : shown) w.insert(e, Text{std::move(s)});
}

void update_text_carets(World& w) {
  auto& views = w.init_resource<FieldViews>();
  struct Out {
    Entity e;
    Rect caret;
    std::optional<Vec2> scroll;  // logical px, when it moves
  };
  std::vector<Out> out;
  std::unordered_map<Entity, FieldViews::Seen, ecs::EntityHash> seen;
  for (auto [e, f, info] : w.query<Entity, const EditableText, const TextLayoutInfo>()) {
    // Masked, the cursor's display offset already lies after the preedit.
    const std::uint32_t at =
        f.masked ? to_display(f, f.cursor) : to_display(f, f.cursor) + static_cast<std::uint32_t>(f.preedit.size());
    Out o{e, info.caret(at), std::nullopt};
    if (const auto* cn = w.get<ComputedNode>(e)) {
      const Vec2 view = view_of(*cn);
      const float inv = cn->inverse_scale_factor;
      const ScrollPosition* sp = w.get<ScrollPosition>(e);
      const Vec2 was = sp ? sp->offset / inv : Vec2{};
      Vec2 scroll = was;
      // The bar the painter draws right of the caret's edge stays inside too.
      const float bar = std::max(1.0f, std::round(1.5f / inv));
      const Rect c = o.caret;
      const auto it = views.seen.find(e);
      if (it == views.seen.end() || !(it->second.caret == c) || !(it->second.view == view)) {
        if (c.min.x < scroll.x) scroll.x = c.min.x;
        else if (c.min.x + bar > scroll.x + view.x) scroll.x = c.min.x + bar - view.x;
        if (c.min.y < scroll.y) scroll.y = c.min.y;
        else if (c.max.y > scroll.y + view.y) scroll.y = c.max.y - view.y;
      }
      const Vec2 extent{std::max(info.size.x, c.min.x) + bar, std::max(info.size.y, c.max.y)};
      const Vec2 limit = (extent - view).max({0, 0});
      scroll = Vec2{std::round(std::clamp(scroll.x, 0.0f, limit.x)), std::round(std::clamp(scroll.y, 0.0f, limit.y))};
      if (!(scroll == was) || !sp) o.scroll = scroll * inv;
      seen[e] = {c, view};
    }
    out.push_back(o);
  }
  views.seen = std::move(seen);
  for (const Out& o : out) {
    if (o.scroll) {
      if (auto sp = w.get_mut<ScrollPosition>(o.e)) sp->set_if_neq(ScrollPosition{*o.scroll});
      else w.insert(o.e, ScrollPosition{*o.scroll});
    }
    auto m = w.get_mut<EditableText>(o.e);
    if (m && !(m->read().caret == o.caret)) (*m)->caret = o.caret;
  }
}

Vec2 field_scroll(World& w, Entity e) {
  const auto* sp = w.get<ScrollPosition>(e);
  const auto* cn = w.get<ComputedNode>(e);
  if (!sp || !cn || !w.has<EditableText>(e)) return {};
  const Vec2 p = sp->offset / cn->inverse_scale_factor;
  return {std::round(p.x), std::round(p.y)};
}

void EditableTextPlugin::build(ecs::App& app) {
  app.init_resource<TextEdits>();
  app.add_message<TextEditChange>();
  app.register_required_components<EditableText, Text>();
  app.add_systems(ecs::PreUpdate,
                  ecs::system("ui::queue_text_input", queue_text_input).after(InputFocusSystems::dispatch()));
  app.add_systems(ecs::PostUpdate,
                  ecs::system("ui::apply_text_edits", apply_text_edits).in_set(UiSystems::prepare()));
  app.add_systems(ecs::PostUpdate,
                  ecs::system("ui::update_text_carets", update_text_carets).in_set(UiSystems::post_layout()));
}

}  // namespace ui
