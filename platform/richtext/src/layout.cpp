#include "richtext/layout.hpp"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <optional>
#include <span>

#include "breaks.hpp"
#include "face.hpp"

namespace richtext {

struct LayoutContext::Impl {
  hb_buffer_t* buffer = hb_buffer_create();
  std::vector<hb_feature_t> features;
  std::vector<hb_variation_t> variations;
  std::vector<char16_t> utf16;
  std::vector<UBiDiLevel> levels;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { hb_buffer_destroy(buffer); }
};

LayoutContext::LayoutContext() : impl_(std::make_unique<Impl>()) {}
LayoutContext::LayoutContext(LayoutContext&&) noexcept = default;
LayoutContext& LayoutContext::operator=(LayoutContext&&) noexcept = default;
LayoutContext::~LayoutContext() = default;

float Layout::advance() const {
  float total = 0.0F;
  for (const auto& run : runs) total += run.advance;
  for (const auto& box : boxes) total += box.width;
  return total;
}

RangedBuilder::RangedBuilder(LayoutContext& context, FontCollection& fonts, std::string_view text,
                             float scale)
    : context_(context), fonts_(fonts), text_(text), scale_(scale) {}

void RangedBuilder::push_default(StyleProperty property) { richtext::apply(defaults_, property); }

void RangedBuilder::push(StyleProperty property, std::size_t start, std::size_t end) {
  end = std::min(end, text_.size());
  if (start >= end) return;
  spans_.push_back({std::move(property), start, end});
}

void RangedBuilder::push_inline_box(InlineBox box) { boxes_.push_back(box); }

namespace {

constexpr char32_t kObjectReplacement = 0xFFFC;

struct Char {
  char32_t c = 0;
  std::uint32_t offset = 0;
  std::uint32_t style = 0;
  std::uint8_t level = 0;
  UScriptCode script = USCRIPT_COMMON;
};

// One character at `i`; a malformed sequence is one U+FFFD per byte.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& len) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b = s[i];
  const auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
  len = 1;
  if (b < 0x80) return b;
  if (b >= 0xC2 && b < 0xE0 && cont(1)) {
    len = 2;
    return ((b & 0x1FU) << 6) | (s[i + 1] & 0x3FU);
  }
  if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
    const char32_t c = ((b & 0x0FU) << 12) | ((s[i + 1] & 0x3FU) << 6) | (s[i + 2] & 0x3FU);
    if (c < 0x800 || (c >= 0xD800 && c < 0xE000)) return 0xFFFD;
    len = 3;
    return c;
  }
  if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
    const char32_t c = ((b & 0x07U) << 18) | ((s[i + 1] & 0x3FU) << 12) |
                       ((s[i + 2] & 0x3FU) << 6) | (s[i + 3] & 0x3FU);
    if (c < 0x10000 || c > 0x10FFFF) return 0xFFFD;
    len = 4;
    return c;
  }
  return 0xFFFD;
}

void decode(std::string_view text, std::vector<Char>& out) {
  std::size_t len = 0;
  for (std::size_t i = 0; i < text.size(); i += len)
    out.push_back({decode_at(text, i, len), static_cast<std::uint32_t>(i)});
}

// Characters that belong to the cluster of the character before them and so
// keep its font.
bool attaches(char32_t c) {
  if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
      (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F))
    return true;
  const auto gc = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return gc == U_NON_SPACING_MARK || gc == U_ENCLOSING_MARK || gc == U_COMBINING_SPACING_MARK;
}

bool is_word_separator(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1361 || c == 0x10100 || c == 0x10101 || c == 0x1039F ||
         c == 0x1091F;
}

ScriptTag tag_of(UScriptCode script) {
  const char* name = uscript_getShortName(script);
  return script_tag(name != nullptr ? name : "Zyyy");
}

void assign_levels(LayoutContext::Impl& cx, std::vector<Char>& chars, std::uint8_t& base) {
  base = 0;
  // Text without any right-to-left or bidi-control character needs no
  // analysis: everything is level 0.
  const bool simple = std::all_of(chars.begin(), chars.end(), [](const Char& ch) {
    const char32_t c = ch.c;
    return c < 0x0590 || (c >= 0x0900 && c < 0x200E) || (c > 0x202E && c < 0x2066) ||
           (c > 0x2069 && c < 0xFB1D) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xFF00 && c < 0x10800) || (c >= 0x1F000 && c < 0x1FC00) ||
           (c >= 0x20000 && c < 0x40000);
  });
  if (simple || chars.empty()) return;
  cx.utf16.clear();
  std::vector<std::int32_t> first_unit;
  first_unit.reserve(chars.size());
  for (const auto& ch : chars) {
    first_unit.push_back(static_cast<std::int32_t>(cx.utf16.size()));
    if (ch.c >= 0x10000) {
      const char32_t v = ch.c - 0x10000;
      cx.utf16.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      cx.utf16.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      cx.utf16.push_back(static_cast<char16_t>(ch.c));
    }
  }
  UErrorCode err = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<std::int32_t>(cx.utf16.size()), 0, &err);
  if (U_FAILURE(err) || bidi == nullptr) return;
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(cx.utf16.data()),
                static_cast<std::int32_t>(cx.utf16.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
  if (U_SUCCESS(err)) {
    const UBiDiLevel* levels = ubidi_getLevels(bidi, &err);
    if (U_SUCCESS(err) && levels != nullptr) {
      for (std::size_t i = 0; i < chars.size(); ++i) chars[i].level = levels[first_unit[i]];
      base = ubidi_getParaLevel(bidi);
    }
  }
  ubidi_close(bidi);
}

// Common and inherited characters take the script of the run they sit in:
// the one before them, or the first real one after them at the start.
void assign_scripts(std::vector<Char>& chars) {
  UScriptCode current = USCRIPT_COMMON;
  std::size_t pending = 0;  // leading characters still without a script
  for (std::size_t i = 0; i < chars.size(); ++i) {
    UErrorCode err = U_ZERO_ERROR;
    UScriptCode s = uscript_getScript(static_cast<UChar32>(chars[i].c), &err);
    if (U_FAILURE(err)) s = USCRIPT_COMMON;
    if (s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN) {
      chars[i].script = current;
      if (current == USCRIPT_COMMON) ++pending;
      continue;
    }
    if (current == USCRIPT_COMMON) {
      for (std::size_t k = i - pending; k < i; ++k) chars[k].script = s;
      pending = 0;
    }
    current = s;
    chars[i].script = s;
  }
}

UScriptCode raw_script(char32_t c) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(static_cast<UChar32>(c), &err);
  return U_FAILURE(err) ? USCRIPT_COMMON : s;
}

// Picks the faces of one style's family stack, in order.
std::vector<FontRef> stack_faces(FontCollection& fonts, const Style& style) {
  std::vector<FontRef> out;
  const auto add_family = [&](FamilyId id) {
    for (const FontRef& face : fonts.matches(id, style.weight, style.italic)) {
      if (std::find(out.begin(), out.end(), face) == out.end()) out.push_back(face);
    }
  };
  for (const auto& entry : style.families) {
    if (const auto* name = std::get_if<std::string>(&entry)) {
      if (const auto id = fonts.family_by_name(*name)) add_family(*id);
    } else {
      for (const FamilyId id : fonts.generic_families(std::get<Generic>(entry))) add_family(id);
    }
  }
  return out;
}

struct FontPicker {
  FontCollection& fonts;
  const std::vector<Style>& styles;
  std::vector<std::optional<std::vector<FontRef>>> stacks;

  const std::vector<FontRef>& stack(std::uint32_t style) {
    auto& slot = stacks[style];
    if (!slot) slot = stack_faces(fonts, styles[style]);
    return *slot;
  }

  std::optional<FontRef> first_covering(std::span<const FamilyId> families, const Style& style,
                                        char32_t c) {
    for (const FamilyId id : families) {
      for (const FontRef& face : fonts.matches(id, style.weight, style.italic))
        if (face.glyph(c)) return face;
    }
    return std::nullopt;
  }

  // `next` is the character after, which may ask for emoji presentation.
  FontRef pick(const Char& ch, char32_t next) {
    const Style& style = styles[ch.style];
    // A character followed by the emoji variation selector asks for the
    // emoji font before the style's own fonts.
    if (next == 0xFE0F) {
      if (auto f = first_covering(fonts.generic_families(Generic::Emoji), style, ch.c)) return *f;
    }
    const auto& faces = stack(ch.style);
    for (const auto& face : faces) {
      if (face.glyph(ch.c)) return face;
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(ch.c), UCHAR_EMOJI_PRESENTATION)) {
      if (auto f = first_covering(fonts.generic_families(Generic::Emoji), style, ch.c)) return *f;
    }
    if (auto f = first_covering(fonts.fallback_families(tag_of(ch.script)), style, ch.c)) return *f;
    const UScriptCode raw = raw_script(ch.c);
    if (raw != ch.script) {
      if (auto f = first_covering(fonts.fallback_families(tag_of(raw)), style, ch.c)) return *f;
    }
    if (const auto id = fonts.system_fallback(ch.c)) {
      const FamilyId ids[] = {*id};
      if (auto f = first_covering(ids, style, ch.c)) return *f;
    }
    if (!faces.empty()) return faces.front();
    // Nothing in the stack: any sans-serif face still draws the missing glyph box.
    for (const FamilyId id : fonts.generic_families(Generic::SansSerif)) {
      if (auto f = fonts.match(id, style.weight, style.italic)) return *f;
    }
    return {};
  }
};

hb_tag_t to_hb(const Tag& t) { return HB_TAG(t[0], t[1], t[2], t[3]); }

void shape_run(LayoutContext::Impl& cx, const std::string& text, const Style& style, float scale,
               Run& run) {
  hb_buffer_t* buf = cx.buffer;
  hb_buffer_clear_contents(buf);
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), run.start,
                     static_cast<int>(run.end - run.start));
  hb_buffer_set_direction(buf, run.rtl() ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, hb_script_from_string(run.script.data(), 4));
  // Without a locale the language stays unset, so the process locale never
  // changes the result.
  if (!style.locale.empty())
    hb_buffer_set_language(buf, hb_language_from_string(style.locale.c_str(), -1));
  unsigned flags = HB_BUFFER_FLAG_DEFAULT;
  if (run.start == 0) flags |= HB_BUFFER_FLAG_BOT;
  if (run.end == text.size()) flags |= HB_BUFFER_FLAG_EOT;
  hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>(flags));

  cx.features.clear();
  if (style.letter_spacing != 0.0F) {
    // Spaced-out letters must not join into optional ligatures.
    for (const char* t : {"liga", "clig", "dlig", "hlig"})
      cx.features.push_back(
          {HB_TAG(t[0], t[1], t[2], t[3]), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
  for (const auto& f : style.features)
    cx.features.push_back({to_hb(f.tag), f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});

  const detail::Face* face = run.font.face();
  hb_font_t* font = face->hb_font;
  hb_font_t* varied = nullptr;
  if (!run.variations.empty()) {
    varied = hb_font_create(face->hb_face);
    hb_ot_font_set_funcs(varied);
    hb_font_set_scale(varied, static_cast<int>(face->upem), static_cast<int>(face->upem));
    cx.variations.clear();
    for (const auto& v : run.variations) cx.variations.push_back({to_hb(v.tag), v.value});
    hb_font_set_variations(varied, cx.variations.data(),
                           static_cast<unsigned>(cx.variations.size()));
    font = varied;
  }
  hb_shape(font, buf, cx.features.data(), static_cast<unsigned>(cx.features.size()));

  const float k = run.size / static_cast<float>(face->upem);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  run.glyphs.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    run.glyphs[i] = {infos[i].codepoint, infos[i].cluster, static_cast<float>(pos[i].x_offset) * k,
                     static_cast<float>(pos[i].y_offset) * k,
                     static_cast<float>(pos[i].x_advance) * k};
  }
  // A hard line break only ends its line: fonts have no glyph for it, and
  // shaped as is it would draw a missing-glyph box and widen the line.
  hb_codepoint_t space = 0;
  const bool has_space = hb_font_get_nominal_glyph(font, 0x20, &space) != 0;
  for (Glyph& g : run.glyphs) {
    std::size_t len = 0;
    if (g.cluster >= text.size() || !detail::is_hard_break(decode_at(text, g.cluster, len))) continue;
    if (has_space) g.id = space;
    g.advance = 0.0F;
  }

  // Clusters in logical order; right-to-left glyphs come reversed.
  run.clusters.clear();
  const bool rtl = run.rtl();
  for (unsigned n = 0; n < count;) {
    const unsigned first = rtl ? count - 1 - n : n;
    const std::uint32_t cluster = infos[first].cluster;
    unsigned len = 0;
    while (n + len < count && infos[rtl ? count - 1 - (n + len) : n + len].cluster == cluster)
      ++len;
    const unsigned glyph_start = rtl ? count - n - len : n;
    run.clusters.push_back({cluster, run.end, glyph_start, len, 0.0F, false});
    n += len;
  }
  for (std::size_t c = 0; c + 1 < run.clusters.size(); ++c)
    run.clusters[c].end = run.clusters[c + 1].start;

  run.advance = 0.0F;
  for (auto& cl : run.clusters) {
    float advance = 0.0F;
    for (unsigned g = cl.glyph_start; g < cl.glyph_start + cl.glyph_count; ++g)
      advance += run.glyphs[g].advance;
    float extra = style.letter_spacing * scale;
    bool white = cl.end > cl.start;
    std::size_t chars = 0;
    char32_t only = 0;
    std::size_t len = 0;
    for (std::size_t at = cl.start; at < cl.end; at += len, ++chars) {
      only = decode_at(text, at, len);
      if (!u_isUWhiteSpace(static_cast<UChar32>(only))) white = false;
    }
    if (chars == 1 && is_word_separator(only)) extra += style.word_spacing * scale;
    cl.whitespace = white;
    if (extra != 0.0F && cl.glyph_count > 0) {
      run.glyphs[cl.glyph_start + cl.glyph_count - 1].advance += extra;
      advance += extra;
    }
    cl.advance = advance;
    run.advance += advance;
  }

  hb_position_t v = 0;
  const auto metric = [&](hb_ot_metrics_tag_t tag, float fallback) {
    return hb_ot_metrics_get_position(font, tag, &v) ? static_cast<float>(v) * k
                                                     : fallback * run.size;
  };
  auto& m = run.metrics;
  m.ascent = metric(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, 0.8F);
  m.descent = -metric(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, -0.2F);
  m.leading = metric(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, 0.0F);
  m.line_height = style.line_height * run.size;
  m.underline_offset = metric(HB_OT_METRICS_TAG_UNDERLINE_OFFSET, -0.1F);
  m.underline_size = metric(HB_OT_METRICS_TAG_UNDERLINE_SIZE, 0.05F);
  m.strikeout_offset = metric(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, 0.3F);
  m.strikeout_size = metric(HB_OT_METRICS_TAG_STRIKEOUT_SIZE, 0.05F);
  if (varied != nullptr) hb_font_destroy(varied);
}

}  // namespace

Layout RangedBuilder::build() {
  Layout layout;
  layout.text = text_;
  layout.scale = scale_;
  layout.soft_hyphen_breaks = soft_hyphen_breaks_;
  auto& cx = context_.impl();
  const std::size_t n = text_.size();

  // Styles: split at every span boundary and apply the spans in push order.
  std::vector<std::size_t> cuts{0, n};
  for (const auto& span : spans_) {
    cuts.push_back(span.start);
    cuts.push_back(span.end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const std::size_t segments = cuts.size() > 1 ? cuts.size() - 1 : 0;
  std::vector<Style> seg_styles(segments, defaults_);
  for (const auto& span : spans_) {
    auto s = static_cast<std::size_t>(std::lower_bound(cuts.begin(), cuts.end(), span.start) -
                                      cuts.begin());
    for (; s < segments && cuts[s] < span.end; ++s) richtext::apply(seg_styles[s], span.property);
  }
  std::vector<std::uint32_t> seg_index(segments, 0);
  for (std::size_t s = 0; s < segments; ++s) {
    if (layout.styles.empty() || !(layout.styles.back() == seg_styles[s]))
      layout.styles.push_back(std::move(seg_styles[s]));
    seg_index[s] = static_cast<std::uint32_t>(layout.styles.size() - 1);
  }
  if (layout.styles.empty()) layout.styles.push_back(defaults_);

  std::vector<Char> chars;
  chars.reserve(n);
  decode(text_, chars);
  std::size_t seg = 0;
  for (auto& ch : chars) {
    while (seg + 1 < segments && cuts[seg + 1] <= ch.offset) ++seg;
    ch.style = segments == 0 ? 0 : seg_index[seg];
  }
  assign_levels(cx, chars, layout.base_level);
  assign_scripts(chars);

  std::vector<InlineBox> boxes = boxes_;
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const InlineBox& a, const InlineBox& b) { return a.index < b.index; });
  std::size_t next_box = 0;

  FontPicker picker{fonts_, layout.styles, {}};
  picker.stacks.resize(layout.styles.size());

  std::optional<Run> open;
  const auto close_run = [&] {
    if (!open) return;
    layout.items.push_back(
        {Item::Kind::Run, static_cast<std::uint32_t>(layout.runs.size()), open->level});
    layout.runs.push_back(std::move(*open));
    open.reset();
  };
  const auto emit_box = [&](InlineBox box, std::uint8_t level) {
    close_run();
    layout.items.push_back(
        {Item::Kind::Box, static_cast<std::uint32_t>(layout.boxes.size()), level});
    layout.boxes.push_back(box);
  };

  FontRef previous;
  UScriptCode last_script = USCRIPT_INVALID_CODE;
  ScriptTag script{};
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const Char& ch = chars[i];
    bool replaced = false;
    while (next_box < boxes.size() && boxes[next_box].index <= ch.offset) {
      const bool here = boxes[next_box].index == ch.offset;
      if (here && ch.c == kObjectReplacement && !replaced) replaced = true;
      emit_box(boxes[next_box++], ch.level);
    }
    if (replaced) {
      previous = {};
      continue;
    }
    FontRef font;
    if (previous && attaches(ch.c)) {
      font = previous;
    } else {
      font = picker.pick(ch, i + 1 < chars.size() ? chars[i + 1].c : 0);
    }
    previous = font;
    if (ch.script != last_script) {
      last_script = ch.script;
      script = tag_of(ch.script);
    }
    if (open && (open->style != ch.style || open->level != ch.level || open->script != script ||
                 !(open->font == font))) {
      close_run();
    }
    if (!open) {
      open.emplace();
      open->start = ch.offset;
      open->style = ch.style;
      open->font = font;
      open->level = ch.level;
      open->script = script;
    }
    open->end = i + 1 < chars.size() ? chars[i + 1].offset : static_cast<std::uint32_t>(n);
  }
  close_run();
  for (; next_box < boxes.size(); ++next_box) emit_box(boxes[next_box], layout.base_level);

  for (auto& run : layout.runs) {
    const Style& style = layout.styles[run.style];
    run.size = style.size * scale_;
    run.variations = style.variations;
    if (!run.font) continue;  // no font at all: the run keeps its text but no glyphs
    shape_run(cx, layout.text, style, scale_, run);
  }
  return layout;
}

}  // namespace richtext
