#include "richtext/lines.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "breaks.hpp"

namespace richtext {

namespace {

constexpr float kFit = 1e-3F;  // rounding slack when a line exactly fills its width

enum Opportunity : std::uint8_t { kNone = 0, kSoft = 1, kHard = 2 };

// A breakable unit in logical order: one cluster of a run, or an inline box.
struct Atom {
  std::uint32_t item = 0;
  std::uint32_t cluster = 0;  // runs only
  std::uint32_t start = 0, end = 0;
  float advance = 0.0F;
  bool whitespace = false;
};

icu::BreakIterator* line_iterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) it.reset();
    return it;
  }();
  return iterator.get();
}

bool mandatory(UChar32 c) { return c >= 0 && detail::is_hard_break(static_cast<char32_t>(c)); }

UChar32 before(const std::string& text, std::size_t at) {
  if (at == 0) return 0;
  auto i = static_cast<int32_t>(at);
  UChar32 c = 0;
  U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), 0, i, c);
  return c;
}

UChar32 after(const std::string& text, std::size_t at) {
  if (at >= text.size()) return 0;
  auto i = static_cast<int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i,
          static_cast<int32_t>(text.size()), c);
  return c;
}

// Break opportunities before each byte offset. Without soft-hyphen breaks,
// an opportunity next to U+00AD is dropped.
std::vector<std::uint8_t> opportunities(const Layout& layout) {
  const std::string& text = layout.text;
  std::vector<std::uint8_t> opp(text.size() + 1, kNone);
  icu::BreakIterator* it = line_iterator();
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  if (it && U_SUCCESS(status)) it->setText(&ut, status);
  if (it && U_SUCCESS(status)) {
    for (int32_t b = it->following(0); b != icu::BreakIterator::DONE; b = it->next()) {
      const auto at = static_cast<std::size_t>(b);
      if (at > text.size()) break;
      if (mandatory(before(text, at))) {
        opp[at] = kHard;
        continue;
      }
      const auto prev = static_cast<char32_t>(before(text, at));
      const auto next = static_cast<char32_t>(after(text, at));
      if (!layout.soft_hyphen_breaks && (prev == 0xAD || next == 0xAD)) continue;
      if (layout.break_override != nullptr && layout.break_override(prev, next)) continue;
      opp[at] = kSoft;
    }
  } else {
    // Without ICU: breaks after spaces and hard breaks only.
    for (std::size_t at = 1; at <= text.size(); ++at) {
      const UChar32 c = before(text, at);
      if (mandatory(c)) opp[at] = kHard;
      else if (c == 0x20) opp[at] = kSoft;
    }
  }
  utext_close(&ut);
  if (layout.break_anywhere) {
    // Character boundaries only: a cluster's inner offsets are never
    // break candidates since lines are filled cluster by cluster.
    for (std::size_t at = 1; at < text.size(); ++at)
      if ((static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U && text[at] != ' ' && opp[at] == kNone) opp[at] = kSoft;
  }
  return opp;
}

std::vector<Atom> atoms_of(const Layout& layout) {
  std::vector<Atom> atoms;
  for (std::uint32_t i = 0; i < layout.items.size(); ++i) {
    const Item& item = layout.items[i];
    if (item.kind == Item::Kind::Box) {
      const InlineBox& box = layout.boxes[item.index];
      std::uint32_t end = box.index;
      if (after(layout.text, box.index) == 0xFFFC) end += 3;
      atoms.push_back({i, 0, box.index, end, box.width, false});
      continue;
    }
    const Run& run = layout.runs[item.index];
    for (std::uint32_t c = 0; c < run.clusters.size(); ++c) {
      const Cluster& cl = run.clusters[c];
      atoms.push_back({i, c, cl.start, cl.end, cl.advance, cl.whitespace});
    }
  }
  return atoms;
}

void line_metrics(const Layout& layout, Line& line, float top) {
  float above = 0.0F, below = 0.0F;
  bool any = false;
  for (const LineItem& li : line.items) {
    if (li.kind == Item::Kind::Box) {
      above = std::max(above, layout.boxes[li.index].height);
      any = true;
      continue;
    }
    const RunMetrics& m = layout.runs[li.index].metrics;
    // CSS half-leading: the extra of the line height is split evenly.
    const float half = (m.line_height - (m.ascent + m.descent)) / 2.0F;
    above = std::max(above, m.ascent + half);
    below = std::max(below, m.descent + half);
    any = true;
  }
  if (!any && line.start > 0) {
    // The empty line after a final hard break takes the metrics of the run
    // holding the break.
    for (const Run& run : layout.runs) {
      if (run.start < line.start && line.start <= run.end && run.font) {
        const RunMetrics& m = run.metrics;
        const float half = (m.line_height - (m.ascent + m.descent)) / 2.0F;
        above = m.ascent + half;
        below = m.descent + half;
        any = true;
      }
    }
  }
  if (!any && !layout.styles.empty()) {
    const Style& s = layout.styles.front();
    const float size = s.size * layout.scale;
    above = below = s.line_height * size / 2.0F;
  }
  line.top = top;
  line.baseline = top + above;
  line.bottom = line.baseline + below;
}

// Reverses runs of items by embedding level (UAX #9 rule L2).
void reorder(std::vector<LineItem>& items) {
  if (items.empty()) return;
  std::uint8_t highest = 0, lowest_odd = 255;
  for (const auto& li : items) {
    highest = std::max(highest, li.level);
    if (li.level & 1) lowest_odd = std::min(lowest_odd, li.level);
  }
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    for (std::size_t i = 0; i < items.size();) {
      if (items[i].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < items.size() && items[j].level >= level) ++j;
      std::reverse(items.begin() + static_cast<std::ptrdiff_t>(i),
                   items.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
}

}  // namespace

struct LineBreaker::Impl {
  Layout& layout;
  std::vector<std::uint8_t> opp;
  std::vector<Atom> atoms;
  std::vector<std::size_t> line_atoms;  // first atom of each line, plus the end
  std::size_t pos = 0;
  bool trailing_done = false;
};

LineBreaker::LineBreaker(Layout& layout) : impl_(std::make_unique<Impl>(Impl{layout, {}, {}, {}, 0, false})) {
  layout.lines.clear();
  impl_->opp = opportunities(layout);
  impl_->atoms = atoms_of(layout);
}
LineBreaker::LineBreaker(LineBreaker&&) noexcept = default;
LineBreaker::~LineBreaker() = default;

Line* LineBreaker::next(float max_advance) {
  Impl& m = *impl_;
  const auto& atoms = m.atoms;
  if (m.pos >= atoms.size()) {
    // A final hard break opens one more, empty line, as an editor's caret
    // after it expects.
    if (m.trailing_done || m.layout.lines.empty() ||
        m.layout.lines.back().reason != BreakReason::Explicit)
      return nullptr;
    m.trailing_done = true;
    Line line;
    line.max_advance = max_advance;
    line.align_width = std::numeric_limits<float>::quiet_NaN();
    line.start = line.end = line.content_end = static_cast<std::uint32_t>(m.layout.text.size());
    m.line_atoms.push_back(atoms.size());
    m.layout.lines.push_back(std::move(line));
    return &m.layout.lines.back();
  }
  const std::size_t s = m.pos;
  std::size_t end = atoms.size();
  BreakReason reason = BreakReason::None;
  std::size_t last_break = s;
  float width = 0.0F;
  for (std::size_t i = s; i < atoms.size(); ++i) {
    const Atom& a = atoms[i];
    if (i > s && m.opp[a.start] == kSoft) last_break = i;
    const float grown = width + a.advance;
    if (!a.whitespace && i > s && grown > max_advance + kFit) {
      if (last_break > s) {
        end = last_break;
        reason = BreakReason::Regular;
      } else {
        end = i;
        reason = BreakReason::Emergency;
      }
      break;
    }
    width = grown;
    if (m.opp[a.end] == kHard) {
      end = i + 1;
      reason = BreakReason::Explicit;
      break;
    }
  }

  Line line;
  line.reason = reason;
  line.max_advance = max_advance;
  line.align_width = std::numeric_limits<float>::quiet_NaN();
  line.start = atoms[s].start;
  line.end = end < atoms.size() ? atoms[end].start : static_cast<std::uint32_t>(m.layout.text.size());
  if (end == atoms.size()) line.end = std::max(line.end, atoms[end - 1].end);
  for (std::size_t i = s; i < end; ++i) line.advance += atoms[i].advance;
  line.content_end = line.end;
  for (std::size_t i = end; i > s && atoms[i - 1].whitespace; --i) {
    line.trailing_whitespace += atoms[i - 1].advance;
    line.content_end = atoms[i - 1].start;
  }
  // Logical pieces, one per item.
  for (std::size_t i = s; i < end; ++i) {
    const Atom& a = atoms[i];
    const Item& item = m.layout.items[a.item];
    if (line.items.empty() || line.items.back().kind != item.kind ||
        line.items.back().index != item.index || item.kind == Item::Kind::Box) {
      line.items.push_back({item.kind, item.index, a.cluster, a.cluster + 1, item.level, 0.0F, 0.0F});
    } else {
      line.items.back().last = a.cluster + 1;
    }
    line.items.back().advance += a.advance;
  }
  if (m.line_atoms.empty()) m.line_atoms.push_back(s);
  m.line_atoms.push_back(end);
  m.pos = end;
  m.layout.lines.push_back(std::move(line));
  return &m.layout.lines.back();
}

void LineBreaker::finish() {
  Layout& layout = impl_->layout;
  float widest = 0.0F;
  for (const Line& line : layout.lines) widest = std::max(widest, line.x + line.content());
  const bool rtl = (layout.base_level & 1) != 0;
  float top = 0.0F;
  for (std::size_t n = 0; n < layout.lines.size(); ++n) {
    Line& line = layout.lines[n];
    if (std::isnan(line.align_width)) line.align_width = std::max(widest, line.x + line.content());
    line_metrics(layout, line, top);
    top = line.bottom;
    reorder(line.items);

    const float free = std::max(line.align_width - line.x - line.content(), 0.0F);
    line.offset = 0.0F;
    line.justify = 0.0F;
    switch (layout.alignment) {
      case Alignment::Start:
        line.offset = rtl ? free : 0.0F;
        break;
      case Alignment::Center:
        line.offset = free / 2.0F;
        break;
      case Alignment::End:
        line.offset = rtl ? 0.0F : free;
        break;
      case Alignment::Justified: {
        line.offset = rtl ? free : 0.0F;
        if (line.reason != BreakReason::Regular && line.reason != BreakReason::Emergency) break;
        // Spaces inside the content (not the trailing ones) take the slack.
        const std::size_t first = impl_->line_atoms[n], last = impl_->line_atoms[n + 1];
        std::size_t inner_end = last;
        while (inner_end > first && impl_->atoms[inner_end - 1].whitespace) --inner_end;
        std::size_t spaces = 0;
        for (std::size_t i = first; i < inner_end; ++i) spaces += impl_->atoms[i].whitespace;
        if (spaces > 0) {
          line.justify = free / static_cast<float>(spaces);
          line.offset = 0.0F;
        }
        break;
      }
    }
    // Trailing whitespace of a right-to-left line hangs off its left end.
    if (rtl) line.offset -= line.trailing_whitespace;

    float x = line.x + line.offset;
    for (LineItem& li : line.items) {
      li.x = x;
      if (line.justify > 0.0F && li.kind == Item::Kind::Run) {
        const Run& run = layout.runs[li.index];
        for (std::uint32_t c = li.first; c < li.last; ++c) {
          const Cluster& cl = run.clusters[c];
          if (cl.whitespace && cl.start < line.content_end) li.advance += line.justify;
        }
      }
      x += li.advance;
    }
  }
}

void break_lines(Layout& layout, float max_advance) {
  LineBreaker breaker(layout);
  while (Line* line = breaker.next(max_advance)) {
    if (std::isfinite(max_advance)) line->align_width = max_advance;
  }
  breaker.finish();
}

float Layout::width() const {
  float widest = 0.0F;
  for (const Line& line : lines) widest = std::max(widest, line.x + line.content());
  return widest;
}

float Layout::height() const { return lines.empty() ? 0.0F : lines.back().bottom; }

std::vector<PlacedCluster> placed_clusters(const Layout& layout, const Line& line) {
  std::vector<PlacedCluster> out;
  for (const LineItem& li : line.items) {
    if (li.kind != Item::Kind::Run) continue;
    const Run& run = layout.runs[li.index];
    float x = li.x;
    const auto place = [&](std::uint32_t c) {
      const Cluster& cl = run.clusters[c];
      float advance = cl.advance;
      if (line.justify > 0.0F && cl.whitespace && cl.start < line.content_end) advance += line.justify;
      out.push_back({li.index, c, x, advance});
      x += advance;
    };
    if (run.rtl()) {
      for (std::uint32_t c = li.last; c > li.first; --c) place(c - 1);
    } else {
      for (std::uint32_t c = li.first; c < li.last; ++c) place(c);
    }
  }
  return out;
}

std::size_t line_of(const Layout& layout, std::uint32_t offset) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    if (layout.lines[i].start <= offset) n = i;
  }
  return n;
}

namespace {

// The x of a byte offset on a line: the leading edge of the cluster that
// starts there (its right edge in right-to-left runs), else the line's end.
float offset_x(const Layout& layout, const Line& line, std::uint32_t offset) {
  for (const LineItem& li : line.items) {
    if (li.kind == Item::Kind::Box && layout.boxes[li.index].index == offset) return li.x;
  }
  const bool rtl = (layout.base_level & 1) != 0;
  float end_x = rtl ? line.x + line.offset : line.x + line.offset + line.advance;
  for (const PlacedCluster& pc : placed_clusters(layout, line)) {
    const Run& run = layout.runs[pc.run];
    const Cluster& cl = run.clusters[pc.cluster];
    if (cl.start <= offset && offset < cl.end) return run.rtl() ? pc.x + pc.advance : pc.x;
  }
  return end_x;
}

}  // namespace

Rect caret(const Layout& layout, std::uint32_t offset, Affinity affinity) {
  if (layout.lines.empty()) return {};
  std::size_t n = line_of(layout, offset);
  if (affinity == Affinity::Upstream && n > 0 && layout.lines[n].start == offset) --n;
  const Line& line = layout.lines[n];
  const float x = offset_x(layout, line, offset);
  return {x, line.top, x, line.bottom};
}

std::vector<LineRect> selection_rects(const Layout& layout, std::uint32_t start,
                                      std::uint32_t end) {
  std::vector<LineRect> out;
  if (start >= end) return out;
  for (std::size_t n = 0; n < layout.lines.size(); ++n) {
    const Line& line = layout.lines[n];
    if (line.end <= start || line.start >= end) continue;
    // Visual pieces: every cluster and box from left to right; selected
    // neighbours join, so mixed directions give one rectangle per stretch.
    struct Piece {
      float x, advance;
      bool selected;
    };
    std::vector<Piece> pieces;
    const auto clusters = placed_clusters(layout, line);
    std::size_t next = 0;
    for (const LineItem& li : line.items) {
      if (li.kind == Item::Kind::Box) {
        const std::uint32_t at = layout.boxes[li.index].index;
        pieces.push_back({li.x, li.advance, at >= start && at < end});
        continue;
      }
      for (; next < clusters.size() && clusters[next].run == li.index; ++next) {
        const PlacedCluster& pc = clusters[next];
        const Cluster& cl = layout.runs[pc.run].clusters[pc.cluster];
        pieces.push_back({pc.x, pc.advance, cl.end > start && cl.start < end});
      }
    }
    bool open = false;
    for (const Piece& p : pieces) {
      if (!p.selected) {
        open = false;
        continue;
      }
      if (open) {
        out.back().rect.x1 = std::max(out.back().rect.x1, p.x + p.advance);
      } else {
        out.push_back({n, {p.x, line.top, p.x + p.advance, line.bottom}});
        open = true;
      }
    }
  }
  return out;
}

std::optional<std::uint32_t> hit_cluster_on_line(const Layout& layout, std::size_t n, float x) {
  if (n >= layout.lines.size()) return std::nullopt;
  const Line& line = layout.lines[n];
  for (const LineItem& li : line.items) {
    if (li.kind == Item::Kind::Box && li.x <= x && x < li.x + li.advance)
      return layout.boxes[li.index].index;
  }
  for (const PlacedCluster& pc : placed_clusters(layout, line)) {
    if (pc.x <= x && x < pc.x + pc.advance) return layout.runs[pc.run].clusters[pc.cluster].start;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> hit_cluster(const Layout& layout, float x, float y) {
  for (std::size_t n = 0; n < layout.lines.size(); ++n) {
    const Line& line = layout.lines[n];
    if (line.top <= y && y < line.bottom) return hit_cluster_on_line(layout, n, x);
  }
  return std::nullopt;
}

}  // namespace richtext
