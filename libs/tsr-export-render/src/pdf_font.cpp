// Which faces the PDF can embed, and their subsetting.
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "deck_text/draw.hpp"
#include "pdf_font.hpp"
#include "pdf_internal.hpp"
#include "richtext/layout.hpp"
#include "tsr_export_render/pdf.hpp"

namespace tsr_export_render::pdf {

namespace {

// Each deleter drops one HarfBuzz reference when its handle goes out of scope, so the early
// returns below need no cleanup of their own.
struct BlobDeleter {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct InputDeleter {
  void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};
using Blob = std::unique_ptr<hb_blob_t, BlobDeleter>;
using Face = std::unique_ptr<hb_face_t, FaceDeleter>;

// HarfBuzz reads the bytes in place, so `data` must outlive the returned face; the face holds its
// own reference to the blob. Bytes that cannot be parsed still give a face object, and its zero
// glyph count is what marks it as unusable.
Face open_face(const richtext::FontData& data, std::uint32_t index) {
  if (!data || data->empty()) return nullptr;
  Blob blob(hb_blob_create(reinterpret_cast<const char*>(data->data()), static_cast<unsigned>(data->size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  Face face(hb_face_create(blob.get(), index));
  if (hb_face_get_glyph_count(face.get()) == 0) return nullptr;
  return face;
}

// Packs the characters first to last from the high byte down, so "wght" becomes 0x77676874 and
// compares equal to HarfBuzz's own axis tags.
hb_tag_t tag_of(const richtext::Tag& t) { return HB_TAG(t[0], t[1], t[2], t[3]); }

// A missing table comes back as an empty blob, not as null, so the length decides.
bool has_table(hb_face_t* face, hb_tag_t tag) {
  Blob blob(hb_face_reference_table(face, tag));
  return hb_blob_get_length(blob.get()) > 0;
}

}  // namespace

// Glyph 0 goes in even when the caller leaves it out. Nullopt covers each step that can fail, and
// FontCache::font relies on that when it probes a face.
std::optional<std::vector<std::uint8_t>> subset_font(const EmbeddedFont& font,
                                                     const std::vector<std::uint32_t>& glyphs) {
  Face face = open_face(font.data, font.index);
  if (!face) return std::nullopt;
  std::unique_ptr<hb_subset_input_t, InputDeleter> input(hb_subset_input_create_or_fail());
  if (!input) return std::nullopt;
  hb_set_t* set = hb_subset_input_glyph_set(input.get());
  hb_set_add(set, 0);
  for (const auto g : glyphs) hb_set_add(set, g);
  // Glyph ids stay as they are, so the content streams can name glyphs by
  // their ids in the original face (CID = glyph id).
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS |
                                             HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  // An axis the face does not have fails the whole subset, because skipping it would embed
  // outlines other than those asked for.
  for (const auto& [tag, value] : font.pins) {
    if (!hb_subset_input_pin_axis_location(input.get(), face.get(), tag, value)) return std::nullopt;
  }
  Face subset(hb_subset_or_fail(face.get(), input.get()));
  if (!subset) return std::nullopt;
  Blob blob(hb_face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(blob.get(), &length);
  if (bytes == nullptr || length == 0) return std::nullopt;
  // Copied out because the blob and its bytes are released on return.
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

// Expects a file holding a single face, such as subset_font returns, hence face index 0. Widths
// follow the order of `glyphs`.
std::optional<FontMetrics> font_metrics(const std::vector<std::uint8_t>& file,
                                        const std::vector<std::uint32_t>& glyphs) {
  Blob blob(hb_blob_create(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  Face face(hb_face_create(blob.get(), 0));
  if (hb_face_get_glyph_count(face.get()) == 0) return std::nullopt;
  hb_font_t* font = hb_font_create(face.get());
  const unsigned upem = std::max(1u, hb_face_get_upem(face.get()));
  FontMetrics out;
  // A new HarfBuzz font is scaled to its units per em, so values arrive in font units. With 2048
  // units, an advance of 1024 becomes 1024 * 1000 / 2048 = 500. The lower bound of 1 on upem keeps
  // the division defined.
  const double k = 1000.0 / upem;
  for (const auto g : glyphs) out.widths.emplace_back(g, hb_font_get_glyph_h_advance(font, g) * k);
  hb_font_extents_t extents{};
  hb_font_get_h_extents(font, &extents);
  out.ascent = extents.ascender * k;
  out.descent = extents.descender * k;
  hb_position_t cap = 0;
  // Faces that carry no cap height borrow the ascent.
  out.cap_height = hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap) ? cap * k : out.ascent;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (const auto g : glyphs) {
    hb_glyph_extents_t e{};
    if (!hb_font_get_glyph_extents(font, g, &e)) continue;
    // HarfBuzz measures the height downwards from the top edge, so it is normally negative: a
    // bearing of 700 and a height of -710 give a top of 700 and a bottom of -10.
    const double gx0 = e.x_bearing, gx1 = e.x_bearing + e.width;
    const double gy1 = e.y_bearing, gy0 = e.y_bearing + e.height;
    if (!any) {
      x0 = gx0, x1 = gx1, y0 = gy0, y1 = gy1;
      any = true;
    } else {
      x0 = std::min(x0, gx0), x1 = std::max(x1, gx1), y0 = std::min(y0, gy0), y1 = std::max(y1, gy1);
    }
  }
  // Order is left, bottom, right, top. The box is stretched to reach the ascent and descent, so it
  // has height even when no glyph reported extents.
  out.bbox = {x0 * k, std::min(y0 * k, out.descent), x1 * k, std::max(y1 * k, out.ascent)};
  hb_font_destroy(font);
  return out;
}

FontCache::FontCache() = default;
FontCache::FontCache(FontCache&&) noexcept = default;
FontCache& FontCache::operator=(FontCache&&) noexcept = default;
FontCache::~FontCache() = default;

// Returns the shared entry for the run's face at its variations, or null when it cannot be
// embedded. Checks run from cheap to costly, ending with a trial subset.
std::shared_ptr<EmbeddedFont> FontCache::font(const richtext::Run& run) {
  const auto& data = run.font.data();
  if (!run.font || !data) return nullptr;
  std::vector<std::int32_t> coords;
  for (const auto& v : run.variations) {
    coords.push_back(static_cast<std::int32_t>(tag_of(v.tag)));
    // Values go into the key as 16.16 fixed point, so 1.5 is stored as 98304 and lookups compare
    // integers instead of floats.
    coords.push_back(static_cast<std::int32_t>(std::lround(v.value * 65536.0F)));
  }
  Key key{reinterpret_cast<std::uintptr_t>(data.get()), run.font.index(), std::move(coords)};
  if (const auto found = entries_.find(key); found != entries_.end()) return found->second;
  // Stores null under the key, so a refused face is found in the cache next time and not examined
  // again.
  auto refuse = [&](std::string why) {
    last_refusal_ = std::move(why);
    entries_.emplace(key, nullptr);
    return std::shared_ptr<EmbeddedFont>();
  };
  Face face = open_face(data, run.font.index());
  if (!face) return refuse("unreadable face");
  {
    Blob os2(hb_face_reference_table(face.get(), HB_TAG('O', 'S', '/', '2')));
    unsigned length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(hb_blob_get_data(os2.get(), &length));
    // A face with no OS/2 table, or one too short to hold the field, passes this check. The field
    // is big-endian: bytes 01 04 give 0x0104, which is refused for the 0x100 bit although its low
    // four bits are 4.
    if (length >= 10) {
      const unsigned fs_type = (unsigned{bytes[8]} << 8) | bytes[9];
      if ((fs_type & 0xF) == 2 || (fs_type & 0x100) != 0 || (fs_type & 0x200) != 0)
        return refuse("embedding not permitted");
    }
  }
  const bool glyf = has_table(face.get(), HB_TAG('g', 'l', 'y', 'f'));
  const bool cff = has_table(face.get(), HB_TAG('C', 'F', 'F', ' '));
  // Colour bitmap faces (CBDT, sbix) have no outlines a reader could draw,
  // and variable CFF2 outlines have no PDF form.
  if (!glyf && !cff) return refuse("no outlines");
  auto font = std::make_shared<EmbeddedFont>();
  font->data = data;
  font->index = run.font.index();
  // At least one of the two tables exists here, and a face with both counts as glyf.
  font->cff = !glyf;
  // Every axis is pinned: at the run's value when it names the axis, else
  // at the default, so the embedded face is the static instance drawn.
  const unsigned axes = hb_ot_var_get_axis_count(face.get());
  std::vector<hb_ot_var_axis_info_t> info(axes);
  unsigned count = axes;
  if (axes > 0) hb_ot_var_get_axis_infos(face.get(), 0, &count, info.data());
  for (unsigned i = 0; i < count; ++i) {
    float value = info[i].default_value;
    for (const auto& v : run.variations)
      if (tag_of(v.tag) == info[i].tag) value = v.value;
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
    if (!(value >= info[i].min_value && value <= info[i].max_value)) return refuse("axis value outside the axis");
    font->pins.emplace_back(info[i].tag, value);
  }
  // The loop above looks only at axes the face has; this one catches an axis that only the run
  // names.
  for (const auto& v : run.variations) {
    const bool known = std::any_of(info.begin(), info.begin() + count,
                                   [&](const hb_ot_var_axis_info_t& a) { return a.tag == tag_of(v.tag); });
    if (!known) return refuse("variation axis missing from the face");
  }
  char name[128] = {};
  unsigned name_size = sizeof name;
  hb_ot_name_get_utf8(face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &name_size, name);
  // Keeps printable ASCII without the space, PDF delimiters and the escape sign, so "My Font#1"
  // becomes "MyFont1". A face without the name leaves the buffer empty and ends up as "Font".
  for (const char c : std::string_view(name)) {
    if (c > 32 && c < 127 && std::strchr("()<>[]{}/%#", c) == nullptr) font->postscript_name.push_back(c);
  }
  if (font->postscript_name.empty()) font->postscript_name = "Font";
  // Prove it: a subset of the first glyphs must come out.
  const auto glyphs = hb_face_get_glyph_count(face.get());
  // This has to follow the pinning, since subset_font reads the pins. A face with two glyphs is
  // probed with 0 and 1 only.
  std::vector<std::uint32_t> probe;
  for (std::uint32_t g = 0; g < std::min(4u, glyphs); ++g) probe.push_back(g);
  if (!subset_font(*font, probe)) return refuse("the face cannot be subset");
  // The cache and the caller share one object, so what the writer records in it is seen by later
  // lookups of the same key.
  entries_.emplace(std::move(key), font);
  return font;
}

// Looks up the face of each run that draws glyphs, which also fills the cache for later calls.
// After the first refusal the walk continues but does no more lookups.
bool FontCache::usable(const deck_text::flow::TextLayout& layout) {
  bool ok = true;
  deck_text::walk_layout(layout, [&](const deck_text::Op& op) {
    if (!ok) return;
    if (const auto* g = std::get_if<deck_text::op::Glyphs>(&op)) {
      if (g->run.run != nullptr && !g->run.glyphs.empty() && !font(*g->run.run)) ok = false;
    } else if (const auto* u = std::get_if<deck_text::op::Upright>(&op)) {
      if (u->run != nullptr && !u->glyphs.empty() && !font(*u->run)) ok = false;
    }
  });
  return ok;
}

}  // namespace tsr_export_render::pdf
