// Text nodes: spans are gathered and shaped once per change of their text,
// styles or target (the measure breaks a copy of the shaped paragraph at
// whatever width flexgrid asks), and after layout the paragraph is broken
// at the node's content width into `TextLayoutInfo`.
#include "ui/text.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "richtext/lines.hpp"
#include "surface.hpp"

namespace ui {

using ecs::Entity;
using ecs::World;

UiFonts::UiFonts(richtext::SystemFonts system)
    : collection_(std::make_unique<richtext::FontCollection>(system)),
      context_(std::make_unique<richtext::LayoutContext>()) {}
UiFonts::UiFonts(UiFonts&&) noexcept = default;
UiFonts& UiFonts::operator=(UiFonts&&) noexcept = default;
UiFonts::~UiFonts() = default;

std::vector<richtext::FamilyId> UiFonts::add_font(richtext::FontData bytes, std::optional<std::string_view> family) {
  std::vector<richtext::FamilyId> out;
  for (const richtext::Registered& r : collection_->register_fonts(std::move(bytes), family)) out.push_back(r.family);
  if (!out.empty()) {
    ++generation_;
    if (!sans_set_) {
      collection_->set_generic_families(richtext::Generic::SansSerif, {out.front()});
      sans_set_ = true;
    }
  }
  return out;
}

std::vector<std::uint32_t> grapheme_stops(std::string_view text) {
  std::vector<std::uint32_t> stops{0};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_SUCCESS(status) && it) {
    it->setText(&ut, status);
    for (int32_t b = it->following(0); b != icu::BreakIterator::DONE && U_SUCCESS(status); b = it->next())
      if (b > 0) stops.push_back(static_cast<std::uint32_t>(b));
  } else {
    // Without ICU: code point boundaries.
    for (std::size_t i = 1; i < text.size(); ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) stops.push_back(static_cast<std::uint32_t>(i));
  }
  utext_close(&ut);
  if (stops.back() != text.size()) stops.push_back(static_cast<std::uint32_t>(text.size()));
  return stops;
}

namespace {

// One styled piece of the paragraph: a span's text or an inline box.
struct Segment {
  std::string text;
  TextFont font;
  LineHeight line_height;
  LetterSpacing letter_spacing;
  std::optional<Entity> box;
  Vec2 box_size{};
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct Input {
  std::vector<Segment> segments;
  TextLayout layout;
  float scale = 1, rem = 20;
  Vec2 viewport{};  // logical px
  std::uint64_t generation = 0;
  friend bool operator==(const Input&, const Input&) = default;
};

struct Shaped {
  richtext::Layout layout;
  LineBreak linebreak = LineBreak::WordOrCharacter;
  std::vector<std::uint32_t> span_starts;

  float width_for(float available) const {
    return linebreak == LineBreak::NoWrap ? std::numeric_limits<float>::infinity() : available;
  }
};

struct TextCache {
  static constexpr const char* ecs_type_name = "ui::TextCache";
  struct Entry {
    Input input;
    std::shared_ptr<Shaped> shaped;
    // What the node's `TextLayoutInfo` was last broken from: the shaped
    // paragraph and the content width. A text without inline boxes whose
    // two are unchanged keeps its info, so a steady frame breaks nothing.
    const Shaped* laid_out = nullptr;
    float laid_out_width = -1;
    std::uint64_t seen = 0;  // the last pass that found the node
  };
  std::unordered_map<Entity, Entry, ecs::EntityHash> entries;
  std::uint64_t pass = 0;
};

template <class C>
C inherited(World& w, Entity e, const C& parent) {
  const C* own = w.get<C>(e);
  return own ? *own : parent;
}

float font_px(const Val& size, const Input& in) {
  switch (size.unit) {
    case Val::Unit::Px: return size.value;
    case Val::Unit::Rem: return size.value * in.rem;
    case Val::Unit::Vw: return size.value / 100 * in.viewport.x;
    case Val::Unit::Vh: return size.value / 100 * in.viewport.y;
    case Val::Unit::VMin: return size.value / 100 * in.viewport.min_element();
    case Val::Unit::VMax: return size.value / 100 * std::max(in.viewport.x, in.viewport.y);
    case Val::Unit::Percent: return size.value / 100 * 20;  // of the default text size
    case Val::Unit::Auto: return 20;
  }
  return 20;
}

void gather(World& w, Entity e, const Segment& parent, std::vector<Segment>& out) {
  for (Entity c : w.children(e)) {
    if (const auto* span = w.get<TextSpan>(c)) {
      Segment s;
      s.text = span->text;
      s.font = inherited(w, c, parent.font);
      s.line_height = inherited(w, c, parent.line_height);
      s.letter_spacing = inherited(w, c, parent.letter_spacing);
      out.push_back(s);
      gather(w, c, s, out);
    } else if (const auto* node = w.get<Node>(c)) {
      // A child node with a fixed px size is an inline box in the line.
      if (detail::is_inline_box(*node)) {
        Segment s = parent;
        s.text.clear();
        s.box = c;
        s.box_size = {node->width.value, node->height.value};
        out.push_back(s);
      }
    }
  }
}

// Whether `gather` would give `out` from `at` on, without copying a text:
// most frames change no text, and this check runs for every text node.
bool gathers_same(World& w, Entity e, const Segment& parent, const std::vector<Segment>& out, std::size_t& at) {
  for (Entity c : w.children(e)) {
    if (const auto* span = w.get<TextSpan>(c)) {
      if (at >= out.size()) return false;
      const Segment& s = out[at++];
      if (s.box || s.text != span->text || s.font != inherited(w, c, parent.font) ||
          s.line_height != inherited(w, c, parent.line_height) ||
          s.letter_spacing != inherited(w, c, parent.letter_spacing))
        return false;
      if (!gathers_same(w, c, s, out, at)) return false;
    } else if (const auto* node = w.get<Node>(c)) {
      if (!detail::is_inline_box(*node)) continue;
      if (at >= out.size()) return false;
      const Segment& s = out[at++];
      if (s.box != c || s.box_size != Vec2{node->width.value, node->height.value} || s.font != parent.font ||
          s.line_height != parent.line_height || s.letter_spacing != parent.letter_spacing || !s.text.empty())
        return false;
    }
  }
  return true;
}

bool same_input(World& w, Entity e, const Text& text, const Input& in, const Input& now) {
  if (in.scale != now.scale || in.rem != now.rem || in.viewport != now.viewport ||
      in.generation != now.generation || in.segments.empty())
    return false;
  const auto* tl = w.get<TextLayout>(e);
  if (in.layout != (tl ? *tl : TextLayout{})) return false;
  const Segment& root = in.segments.front();
  if (root.box || root.text != text.text || root.font != inherited(w, e, TextFont{}) ||
      root.line_height != inherited(w, e, LineHeight{}) || root.letter_spacing != inherited(w, e, LetterSpacing{}))
    return false;
  std::size_t at = 1;
  return gathers_same(w, e, root, in.segments, at) && at == in.segments.size();
}

std::shared_ptr<Shaped> shape(UiFonts& fonts, const Input& in) {
  auto shaped = std::make_shared<Shaped>();
  std::string text;
  for (const Segment& s : in.segments) text += s.text;
  richtext::RangedBuilder b(fonts.context(), fonts.collection(), text, in.scale);
  std::size_t at = 0;
  std::uint32_t brush = 0;
  for (const Segment& s : in.segments) {
    if (s.box) {
      b.push_inline_box({s.box->bits(), static_cast<std::uint32_t>(at), s.box_size.x * in.scale,
                         s.box_size.y * in.scale});
      continue;
    }
    shaped->span_starts.push_back(static_cast<std::uint32_t>(at));
    const std::size_t end = at + s.text.size();
    const float size = font_px(s.font.size, in);
    richtext::FamilyList families = richtext::parse_family_list(s.font.family);
    if (families.entries.empty()) families.entries.emplace_back(richtext::Generic::SansSerif);
    b.push(richtext::prop::Families{std::move(families.entries)}, at, end);
    b.push(richtext::prop::Size{size}, at, end);
    b.push(richtext::prop::Weight{s.font.weight}, at, end);
    b.push(richtext::prop::Italic{s.font.italic}, at, end);
    b.push(richtext::prop::LetterSpacing{s.letter_spacing.px}, at, end);
    if (auto f = richtext::parse_features(s.font.features)) b.push(richtext::prop::Features{std::move(*f)}, at, end);
    if (auto v = richtext::parse_variations(s.font.axes)) b.push(richtext::prop::Variations{std::move(*v)}, at, end);
    const float lh = s.line_height.kind == LineHeight::Kind::Px ? (size > 0 ? s.line_height.value / size : 1.2f)
                                                               : s.line_height.value;
    b.push(richtext::prop::LineHeight{lh}, at, end);
    b.push(richtext::prop::Brush{brush++}, at, end);
    at = end;
  }
  shaped->layout = b.build();
  shaped->layout.break_anywhere = in.layout.linebreak == LineBreak::AnyCharacter;
  switch (in.layout.justify) {
    case Justify::Left: shaped->layout.alignment = richtext::Alignment::Start; break;
    case Justify::Center: shaped->layout.alignment = richtext::Alignment::Center; break;
    case Justify::Right: shaped->layout.alignment = richtext::Alignment::End; break;
    case Justify::Justified: shaped->layout.alignment = richtext::Alignment::Justified; break;
  }
  shaped->linebreak = in.layout.linebreak;
  return shaped;
}

ContentSize measure_of(std::shared_ptr<Shaped> shaped) {
  return {std::make_shared<const MeasureFn>(
      [shaped](flexgrid::Size<std::optional<float>> known, flexgrid::Size<flexgrid::AvailableSpace> available) {
        float width = std::numeric_limits<float>::infinity();
        if (known.width) {
          width = *known.width;
        } else if (available.width.is_definite()) {
          width = available.width.value;
        } else if (available.width.kind == flexgrid::AvailableSpace::Kind::MinContent) {
          width = 0;
        }
        width = shaped->width_for(width);
        richtext::Layout& l = shaped->layout;
        richtext::break_lines(l, width);
        return flexgrid::Size<float>{known.width.value_or(std::ceil(l.width())),
                                     known.height.value_or(std::ceil(l.height()))};
      })};
}

TextLayoutInfo info_of(const Shaped& shaped, float scale) {
  TextLayoutInfo info;
  auto layout = std::make_shared<richtext::Layout>(shaped.layout);
  const richtext::Layout& l = *layout;
  info.scale_factor = scale;
  info.size = {l.width(), l.height()};
  info.text = l.text;
  info.span_starts = shaped.span_starts;
  for (std::size_t n = 0; n < l.lines.size(); ++n) {
    const richtext::Line& line = l.lines[n];
    TextLine tl{line.start, line.end, line.top, line.baseline, line.bottom, line.x + line.offset,
                line.x + line.offset + line.content()};
    info.lines.push_back(tl);
    GlyphRun* current = nullptr;
    std::uint32_t current_run = std::numeric_limits<std::uint32_t>::max();
    for (const richtext::PlacedCluster& pc : richtext::placed_clusters(l, line)) {
      const richtext::Run& run = l.runs[pc.run];
      if (pc.run != current_run) {
        GlyphRun gr;
        gr.font = run.font;
        gr.size = run.size;
        gr.variations = run.variations;
        gr.line = n;
        gr.span = l.styles[run.style].brush;
        gr.baseline = line.baseline;
        gr.left = gr.right = pc.x;
        gr.top = line.top;
        gr.bottom = line.bottom;
        // Font metrics are y up from the baseline; a line's y is its top.
        gr.underline_size = std::max(run.metrics.underline_size, 1.0f);
        gr.underline_y = line.baseline - run.metrics.underline_offset - gr.underline_size / 2;
        gr.strikeout_size = std::max(run.metrics.strikeout_size, 1.0f);
        gr.strikeout_y = line.baseline - run.metrics.strikeout_offset - gr.strikeout_size / 2;
        info.runs.push_back(std::move(gr));
        current = &info.runs.back();
        current_run = pc.run;
      }
      current->left = std::min(current->left, pc.x);
      current->right = std::max(current->right, pc.x + pc.advance);
      const richtext::Cluster& cl = run.clusters[pc.cluster];
      float x = pc.x;
      for (std::uint32_t g = cl.glyph_start; g < cl.glyph_start + cl.glyph_count; ++g) {
        const richtext::Glyph& glyph = run.glyphs[g];
        current->glyphs.push_back({glyph.id, cl.start, {x + glyph.x, line.baseline - glyph.y}});
        x += glyph.advance;
      }
    }
  }
  info.layout = std::move(layout);
  return info;
}

}  // namespace

namespace {

// Shapes the texts whose input changed; true when any did.
bool refresh_text(World& w) {
  UiFonts& fonts = w.init_resource<UiFonts>();
  auto& cache = w.init_resource<TextCache>();
  const float rem = w.init_resource<RootFontSize>().px;
  const std::uint64_t pass = ++cache.pass;
  std::vector<std::pair<Entity, std::shared_ptr<Shaped>>> changed;
  for (auto [e, text, target] : w.query<Entity, const Text, const ComputedUiRenderTargetInfo>()) {
    Input in;
    in.scale = target.scale_factor;
    in.rem = rem;
    in.viewport = target.logical_size();
    in.generation = fonts.generation();
    if (auto it = cache.entries.find(e); it != cache.entries.end() && same_input(w, e, text, it->second.input, in)) {
      it->second.seen = pass;
      continue;
    }
    if (const auto* tl = w.get<TextLayout>(e)) in.layout = *tl;
    Segment root;
    root.text = text.text;
    root.font = inherited(w, e, TextFont{});
    root.line_height = inherited(w, e, LineHeight{});
    root.letter_spacing = inherited(w, e, LetterSpacing{});
    in.segments.push_back(root);
    gather(w, e, root, in.segments);
    auto it = cache.entries.find(e);
    if (it != cache.entries.end() && it->second.input == in) {
      it->second.seen = pass;
      continue;
    }
    TextCache::Entry entry{std::move(in), nullptr};
    entry.shaped = shape(fonts, entry.input);
    entry.seen = pass;
    changed.emplace_back(e, entry.shaped);
    cache.entries.insert_or_assign(e, std::move(entry));
  }
  std::erase_if(cache.entries, [&](const auto& kv) { return kv.second.seen != pass; });
  for (auto& [e, shaped] : changed) w.insert(e, measure_of(shaped));
  return !changed.empty();
}

// Places a text's inline boxes where its lines put them.
void place_boxes(World& w, Entity text, const richtext::Layout& l, const ComputedNode cn) {
  const auto* found = w.get<UiGlobalTransform>(text);
  if (!found) return;
  // A copy: placing a box may move the text's components.
  const std::optional<UiGlobalTransform> gt = *found;
  const Vec2 origin = Vec2{cn.border.left + cn.padding.left, cn.border.top + cn.padding.top} - cn.size / 2;
  for (const richtext::Line& line : l.lines) {
    for (const richtext::LineItem& li : line.items) {
      if (li.kind != richtext::Item::Kind::Box) continue;
      const richtext::InlineBox& box = l.boxes[li.index];
      const Entity child{static_cast<std::uint32_t>(box.id), static_cast<std::uint32_t>(box.id >> 32)};
      if (!w.is_alive(child)) continue;
      ComputedNode node = w.get<ComputedNode>(child) ? *w.get<ComputedNode>(child) : ComputedNode{};
      node.size = node.unrounded_size = {box.width, box.height};
      node.content_size = node.size;
      node.inverse_scale_factor = cn.inverse_scale_factor;
      // Boxes sit on the baseline; their own children are laid out in them.
      const Vec2 centre = origin + Vec2{li.x + box.width / 2, line.baseline - box.height / 2};
      const Affine2 at = gt->affine * Affine2::from_translation(centre);
      if (detail::place_inline_box(w, child, at)) continue;
      w.insert(child, node);
      w.insert(child, UiGlobalTransform{at});
      if (const auto* cam = w.get<ComputedUiTargetCamera>(text)) w.insert(child, *cam);
      if (const auto* info = w.get<ComputedUiRenderTargetInfo>(text)) w.insert(child, *info);
    }
  }
}

}  // namespace

void update_text_content(World& w) { (void)refresh_text(w); }

std::vector<SpanPaint> text_span_paint(World& w, Entity text) {
  std::vector<SpanPaint> out;
  auto paint_of = [&](Entity e, SpanPaint p) {
    if (const auto* c = w.get<TextColor>(e)) p.color = c->color;
    if (const auto* b = w.get<TextBackgroundColor>(e)) p.background = b->color;
    p.underline = p.underline || w.has<Underline>(e);
    p.strikethrough = p.strikethrough || w.has<Strikethrough>(e);
    return p;
  };
  struct Walk {
    World& w;
    std::vector<SpanPaint>& out;
    decltype(paint_of)& of;
    void visit(Entity e, const SpanPaint& parent) {
      for (Entity c : w.children(e)) {
        if (!w.has<TextSpan>(c)) continue;
        const SpanPaint p = of(c, parent);
        out.push_back(p);
        visit(c, p);
      }
    }
  };
  const SpanPaint root = paint_of(text, SpanPaint{});
  out.push_back(root);
  Walk{w, out, paint_of}.visit(text, root);
  return out;
}

std::vector<Color> text_span_colors(World& w, Entity text) {
  std::vector<Color> out;
  struct Walk {
    World& w;
    std::vector<Color>& out;
    void visit(Entity e, TextColor parent) {
      for (Entity c : w.children(e)) {
        if (!w.has<TextSpan>(c)) continue;
        const TextColor own = inherited(w, c, parent);
        out.push_back(own.color);
        visit(c, own);
      }
    }
  };
  const TextColor root = inherited(w, text, TextColor{});
  out.push_back(root.color);
  Walk{w, out}.visit(text, root);
  return out;
}

namespace {

float content_width(const ComputedNode& cn) {
  return cn.size.x - cn.border.left - cn.border.right - cn.padding.left - cn.padding.right;
}

}  // namespace

void update_text_layout(World& w) {
  // Layout has just written the targets; a text shaped for another scale
  // or viewport (its first frame, a moved window) is shaped and laid out
  // again so that no frame shows it at the wrong size.
  if (refresh_text(w)) layout_nodes(w);
  auto* cache = w.get_resource<TextCache>();
  if (!cache) return;
  // Outer texts first: a text inside an inline box is read back when the
  // text around it places the box.
  std::vector<std::pair<std::size_t, Entity>> order;
  for (auto& [e, entry] : cache->entries) {
    if (entry.laid_out == entry.shaped.get() && entry.shaped->layout.boxes.empty()) {
      const auto* cn = w.get<ComputedNode>(e);
      if (!cn || (content_width(*cn) == entry.laid_out_width && w.has<TextLayoutInfo>(e))) continue;
    }
    std::size_t depth = 0;
    for (auto p = w.parent(e); p; p = w.parent(*p)) ++depth;
    order.emplace_back(depth, e);
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.index < b.second.index;
  });
  std::vector<std::pair<Entity, TextLayoutInfo>> out;
  for (const auto& [depth, e] : order) {
    TextCache::Entry& entry = cache->entries.at(e);
    const auto* cn = w.get<ComputedNode>(e);
    if (!cn) continue;
    Shaped& shaped = *entry.shaped;
    const float content = content_width(*cn);
    richtext::break_lines(shaped.layout, shaped.width_for(std::max(content, 0.0f) + 0.01f));
    entry.laid_out = &shaped;
    entry.laid_out_width = content;
    out.emplace_back(e, info_of(shaped, entry.input.scale));
    place_boxes(w, e, shaped.layout, *cn);
  }
  for (auto& [e, info] : out) w.insert(e, std::move(info));
}

Rect TextLayoutInfo::caret(std::uint32_t offset, bool upstream) const {
  if (!layout) return {};
  const richtext::Rect r = richtext::caret(*layout, std::min<std::uint32_t>(offset, text.size()),
                                           upstream ? richtext::Affinity::Upstream : richtext::Affinity::Downstream);
  return {{r.x0, r.y0}, {r.x1, r.y1}};
}

std::vector<RangeBox> TextLayoutInfo::range_boxes(std::uint32_t start, std::uint32_t end) const {
  std::vector<RangeBox> out;
  if (!layout) return out;
  const auto size = static_cast<std::uint32_t>(text.size());
  for (const richtext::LineRect& lr : richtext::selection_rects(*layout, std::min(start, size), std::min(end, size)))
    out.push_back({lr.line, {{lr.rect.x0, lr.rect.y0}, {lr.rect.x1, lr.rect.y1}}});
  return out;
}

std::size_t TextLayoutInfo::line_of(std::uint32_t offset) const {
  return layout && !layout->lines.empty() ? richtext::line_of(*layout, offset) : 0;
}

std::uint32_t TextLayoutInfo::hit(Vec2 point) const {
  if (!layout || lines.empty()) return 0;
  std::size_t n = 0;
  while (n + 1 < lines.size() && point.y >= lines[n].bottom) ++n;
  const TextLine& line = lines[n];
  // A wrapped line's end is the next line's start: stop before it.
  const bool last = n + 1 == lines.size();
  std::uint32_t best = line.start;
  float best_d = std::numeric_limits<float>::infinity();
  for (std::uint32_t s : grapheme_stops(text)) {
    if (s < line.start || s > line.end || (s == line.end && !last && line.end > line.start)) continue;
    const float d = std::abs(caret(s).min.x - point.x);
    if (d < best_d) best_d = d, best = s;
  }
  return best;
}

std::uint32_t TextLayoutInfo::next_stop(std::uint32_t offset) const {
  for (std::uint32_t s : grapheme_stops(text))
    if (s > offset) return s;
  return static_cast<std::uint32_t>(text.size());
}

std::uint32_t TextLayoutInfo::previous_stop(std::uint32_t offset) const {
  std::uint32_t prev = 0;
  for (std::uint32_t s : grapheme_stops(text)) {
    if (s >= offset) break;
    prev = s;
  }
  return prev;
}

}  // namespace ui
