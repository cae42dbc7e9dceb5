#include "tsr_model/framing.hpp"
#include "decimal_id.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "tsr_model/groups.hpp"

namespace tsr_model::framing {

using props::PropValue;
using props::Props;
using props::Target;
using tsr_blocks::MediaKind;

namespace {

constexpr std::string_view kCropKeys[] = {"crop.left", "crop.top", "crop.right", "crop.bottom"};
constexpr std::string_view kMaskEdgeKeys[] = {"mask.left", "mask.top", "mask.right", "mask.bottom"};
constexpr std::string_view kShapes[] = {
    "rectangle", "rounded-rectangle", "circle",     "triangle",   "polygon",    "star",   "line",
    "chevron",   "bubble",            "ring",       "check",      "cross",      "heart",  "lightning",
    "cloud",     "arrow-up",          "arrow-down", "arrow-left", "arrow-right"};
constexpr float kTinySpan = 0.000001f;

// A number that survives narrowing to 32 bits; anything else counts as absent.
std::optional<float> as_f32(const std::optional<PropValue>& value) {
  if (!value) return std::nullopt;
  const auto number = value->as_f64();
  if (!number) return std::nullopt;
  const auto narrow = static_cast<float>(*number);
  if (!std::isfinite(narrow)) return std::nullopt;
  return narrow;
}

std::string trimmed(const std::optional<PropValue>& value) {
  if (!value) return {};
  const std::string shown = value->display();
  return std::string(props::trim_unicode_space(shown));
}

// Two decimals, halves away from zero, in 64-bit arithmetic.
double percent(double fraction) { return std::round(fraction * 10000.0) / 100.0; }

float at_least_tiny(float size) { return std::max(size, kTinySpan); }

}  // namespace

std::string_view id(Fit fit) {
  switch (fit) {
    case Fit::Fill: return "fill";
    case Fit::Fit: return "fit";
    case Fit::Stretch: return "stretch";
  }
  return "fill";
}

std::string_view title(Fit fit) {
  switch (fit) {
    case Fit::Fill: return "Fill";
    case Fit::Fit: return "Fit";
    case Fit::Stretch: return "Stretch";
  }
  return "Fill";
}

std::optional<Fit> parse_fit(std::string_view text) {
  text = props::trim_unicode_space(text);
  for (Fit fit : {Fit::Fill, Fit::Fit, Fit::Stretch}) {
    if (text == id(fit)) return fit;
  }
  return std::nullopt;
}

bool frames(const deck::ElementKind& kind) {
  return kind.tag == deck::ElementKind::Image ||
         (kind.tag == deck::ElementKind::Media && kind.media != MediaKind::Model);
}

std::optional<Fit> default_fit(const deck::ElementKind& kind) {
  if (kind.tag == deck::ElementKind::Image) return Fit::Fill;
  if (kind.tag != deck::ElementKind::Media) return std::nullopt;
  switch (kind.media) {
    case MediaKind::Video: return Fit::Fill;
    case MediaKind::Webcam:
    case MediaKind::Window:
    case MediaKind::Screen: return Fit::Fit;
    case MediaKind::WebPage: return Fit::Stretch;
    case MediaKind::Model: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<PropValue> value(const Props& store, std::uint64_t element, std::string_view key) {
  if (auto own = store.get(Target::element(element), key)) return own;
  return store.get(Target::deck(), "element." + std::string(key));
}

std::optional<Fit> fit_of(const Props& store, std::uint64_t element, const deck::ElementKind& kind) {
  const auto fallback = default_fit(kind);
  if (!fallback) return std::nullopt;
  if (const auto stored = value(store, element, "fit")) {
    if (const auto fit = parse_fit(stored->display())) return fit;
  }
  return fallback;
}

std::pair<float, float> focus_of(const Props& store, std::uint64_t element) {
  const auto axis = [&](std::string_view key) {
    return std::clamp(as_f32(value(store, element, key)).value_or(50.0f) / 100.0f, 0.0f, 1.0f);
  };
  return {axis("fit.x"), axis("fit.y")};
}

Insets crop_of(const Props& store, std::uint64_t element) {
  Insets insets{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto stored = store.get(Target::element(element), kCropKeys[i]);
    const float percent = as_f32(stored).value_or(0.0f);
    insets[i] = std::clamp(percent, 0.0f, 99.0f) / 100.0f;
  }
  // Left and top win, so at least one percent of the source stays visible.
  if (insets[0] + insets[2] > 0.99f) insets[2] = std::max(0.99f - insets[0], 0.0f);
  if (insets[1] + insets[3] > 0.99f) insets[3] = std::max(0.99f - insets[1], 0.0f);
  return insets;
}

bool has_crop(const Props& store, std::uint64_t element) {
  return std::ranges::any_of(crop_of(store, element), [](float inset) { return inset > 0.0f; });
}

bool write_crop(Props& store, std::uint64_t element, const Insets& insets) {
  bool changed = false;
  for (std::size_t i = 0; i < 4; ++i) {
    // A non-finite inset is no crop rather than a stored NaN.
    const double fraction = std::isfinite(insets[i]) ? std::clamp(static_cast<double>(insets[i]), 0.0, 0.99) : 0.0;
    const double pct = std::max(percent(fraction), 0.0);
    std::optional<PropValue> stored;
    if (pct > 0.0) stored = PropValue::number(pct);
    changed = store.set(Target::element(element), kCropKeys[i], stored) || changed;
  }
  return changed;
}

CropEdit CropEdit::whole(const Box& rect) { return {rect, rect}; }

CropEdit CropEdit::start(const Box& frame, const Box& uv) {
  const float sx = (frame.max.x - frame.min.x) / at_least_tiny(uv.max.x - uv.min.x);
  const float sy = (frame.max.y - frame.min.y) / at_least_tiny(uv.max.y - uv.min.y);
  Box image;
  image.min = {frame.min.x - uv.min.x * sx, frame.min.y - uv.min.y * sy};
  image.max = {image.min.x + sx, image.min.y + sy};
  return {image, frame};
}

Point CropEdit::size() const { return {visible.max.x - visible.min.x, visible.max.y - visible.min.y}; }

Point CropEdit::centre() const {
  return {(visible.min.x + visible.max.x) / 2.0f, (visible.min.y + visible.max.y) / 2.0f};
}

Insets CropEdit::insets() const {
  const float w = at_least_tiny(image.max.x - image.min.x);
  const float h = at_least_tiny(image.max.y - image.min.y);
  Insets out{(visible.min.x - image.min.x) / w, (visible.min.y - image.min.y) / h,
             (image.max.x - visible.max.x) / w, (image.max.y - visible.max.y) / h};
  for (float& inset : out) inset = inset < 0.0001f ? 0.0f : std::min(inset, 1.0f);
  return out;
}

namespace {

void drag_axis(float& lo, float& hi, float image_lo, float image_hi, std::int8_t direction, float d,
               float minimum) {
  const float m = std::min(minimum, image_hi - image_lo);
  if (direction > 0) {
    const float floor = std::min(lo + m, image_hi);
    hi = std::clamp(hi + d, floor, std::max(floor, image_hi));
  } else if (direction < 0) {
    const float ceiling = std::max(hi - m, image_lo);
    lo = std::clamp(lo + d, std::min(image_lo, ceiling), ceiling);
  }
}

// Quotients that are not a number bound nothing.
float bound(float room, float span) {
  const float q = room / span;
  return std::isnan(q) ? std::numeric_limits<float>::infinity() : q;
}

}  // namespace

CropEdit CropEdit::drag_handle(std::int8_t hx, std::int8_t hy, float dx, float dy, float minimum) const {
  CropEdit out = *this;
  drag_axis(out.visible.min.x, out.visible.max.x, image.min.x, image.max.x, hx, dx, minimum);
  drag_axis(out.visible.min.y, out.visible.max.y, image.min.y, image.max.y, hy, dy, minimum);
  return out;
}

CropEdit CropEdit::drag_handle_proportionally(std::int8_t hx, std::int8_t hy, float dx, float dy,
                                               float minimum) const {
  const float w = visible.max.x - visible.min.x;
  const float h = visible.max.y - visible.min.y;
  const float fx = static_cast<float>(std::clamp<int>(hx, -1, 1));
  const float fy = static_cast<float>(std::clamp<int>(hy, -1, 1));
  const float ax = (visible.min.x + visible.max.x - w * fx) / 2.0f;
  const float ay = (visible.min.y + visible.max.y - h * fy) / 2.0f;
  const auto room = [](float f, float a, float lo, float hi) {
    if (f > 0) return hi - a;
    if (f < 0) return a - lo;
    return 2.0f * std::min(a - lo, hi - a);
  };
  const float kmax = std::min(bound(room(fx, ax, image.min.x, image.max.x), w),
                              bound(room(fy, ay, image.min.y, image.max.y), h));
  const float kmin = std::max({minimum / w, minimum / h, 0.0f});
  const float v2 = w * fx * w * fx + h * fy * h * fy;
  float k = 1.0f + (dx * w * fx + dy * h * fy) / std::max(v2, kTinySpan);
  const float lo = std::isnan(kmin) ? 1.0f : std::min(kmin, 1.0f);
  const float hi = std::isnan(kmax) ? 1.0f : std::max(kmax, 1.0f);
  // A drag that computes to no number leaves the crop as it is.
  k = std::isnan(k) ? 1.0f : std::clamp(k, lo, hi);
  CropEdit out = *this;
  out.visible.min = {ax + k * (visible.min.x - ax), ay + k * (visible.min.y - ay)};
  out.visible.max = {ax + k * (visible.max.x - ax), ay + k * (visible.max.y - ay)};
  return out;
}

CropEdit CropEdit::pan(float dx, float dy) const {
  const float lx = std::min(visible.max.x - image.max.x, 0.0f);
  const float hx = std::max(visible.min.x - image.min.x, 0.0f);
  const float ly = std::min(visible.max.y - image.max.y, 0.0f);
  const float hy = std::max(visible.min.y - image.min.y, 0.0f);
  dx = std::isnan(dx) ? 0.0f : std::clamp(dx, lx, hx);
  dy = std::isnan(dy) ? 0.0f : std::clamp(dy, ly, hy);
  CropEdit out = *this;
  out.image.min = {image.min.x + dx, image.min.y + dy};
  out.image.max = {image.max.x + dx, image.max.y + dy};
  return out;
}

std::span<const std::string_view> named_shapes() { return kShapes; }

std::optional<Mask> mask_from(std::uint64_t element, const MaskReader& reader) {
  const std::string kind = trimmed(reader("mask"));
  if (kind.empty() || kind == "none") return std::nullopt;
  Mask mask;
  if (kind == "rectangle") {
    mask.shape.kind = MaskShape::Rectangle;
  } else if (kind == "rounded" || kind == "rounded-rectangle") {
    mask.shape.kind = MaskShape::Rounded;
  } else if (kind == "circle" || kind == "ellipse") {
    mask.shape.kind = MaskShape::Ellipse;
  } else if (kind == "custom" || kind == "gradient") {
    mask.shape.kind = kind == "custom" ? MaskShape::Path : MaskShape::Gradient;
    if (const auto text = reader(kind == "custom" ? "mask.path" : "mask.gradient")) {
      mask.shape.text = text->display();
    }
  } else if (kind == "element") {
    const auto matte = detail::decimal_id(trimmed(reader("mask.element")));
    if (!matte || *matte == element) return std::nullopt;
    mask.shape.kind = MaskShape::Element;
    mask.shape.element = *matte;
  } else if (std::ranges::find(kShapes, std::string_view(kind)) != std::end(kShapes)) {
    mask.shape.kind = MaskShape::Shape;
    mask.shape.text = kind;
  } else {
    return std::nullopt;
  }
  if (const auto radius = as_f32(reader("mask.radius"))) mask.radius = std::max(*radius, 0.0f);
  if (const auto inset = as_f32(reader("mask.inset"))) mask.inset = *inset;
  for (std::size_t i = 0; i < 4; ++i) {
    mask.edges[i] = std::clamp(as_f32(reader(kMaskEdgeKeys[i])).value_or(0.0f) / 100.0f, -100.0f, 100.0f);
  }
  if (const auto feather = as_f32(reader("mask.feather"))) mask.feather = std::max(*feather, 0.0f);
  if (const auto invert = reader("mask.invert")) mask.invert = invert->as_bool().value_or(false);
  mask.luminance = trimmed(reader("mask.source")) == "brightness";
  return mask;
}

std::optional<Mask> mask_of(const Props& store, std::uint64_t element) {
  const Target target = Target::element(element);
  return mask_from(element, [&](std::string_view key) { return store.get(target, key); });
}

Rect mask_rect(const Mask& mask, float width, float height) {
  Rect r{mask.inset + width * mask.edges[0], mask.inset + height * mask.edges[1],
         width - mask.inset - width * mask.edges[2], height - mask.inset - height * mask.edges[3]};
  const auto widen = [](float& lo, float& hi) {
    if (!(hi - lo >= 1.0f)) {
      const float c = (lo + hi) / 2.0f;
      lo = c - 0.5f;
      hi = c + 0.5f;
    }
  };
  widen(r.x0, r.x1);
  widen(r.y0, r.y1);
  return r;
}

std::array<double, 4> mask_edges(const Mask& mask, const Rect& rect, float width, float height) {
  const double w = width, h = height, inset = mask.inset;
  // An element without area has no edges to measure; its stored ones stay.
  if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h)) {
    return {percent(mask.edges[0]), percent(mask.edges[1]), percent(mask.edges[2]), percent(mask.edges[3])};
  }
  return {percent((rect.x0 - inset) / w), percent((rect.y0 - inset) / h), percent((w - rect.x1 - inset) / w),
          percent((h - rect.y1 - inset) / h)};
}

std::vector<std::uint64_t> mask_targets(const Props& store, std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> out(ids.begin(), ids.end());
  for (const auto id : ids) {
    for (const auto group : groups::ancestors(store, id)) {
      if (std::ranges::find(out, group) == out.end()) out.push_back(group);
    }
  }
  return out;
}

namespace {

std::optional<std::uint64_t> matte_of(const Props& store, std::uint64_t id) {
  const auto mask = mask_of(store, id);
  if (!mask || mask->shape.kind != MaskShape::Element) return std::nullopt;
  return mask->shape.element;
}

}  // namespace

std::vector<std::uint64_t> mattes(const Props& store, std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> out;
  for (const auto target : mask_targets(store, ids)) {
    const auto matte = matte_of(store, target);
    if (!matte || std::ranges::find(ids, *matte) == ids.end()) continue;
    if (std::ranges::find(out, *matte) == out.end()) out.push_back(*matte);
  }
  return out;
}

std::vector<std::uint64_t> matte_users(const Props& store, std::span<const std::uint64_t> ids,
                                       std::uint64_t matte) {
  std::vector<std::uint64_t> out;
  for (const auto target : mask_targets(store, ids)) {
    if (matte_of(store, target) == matte) out.push_back(target);
  }
  return out;
}

bool valid_matte(const Props& store, std::uint64_t element, std::uint64_t candidate) {
  std::vector<std::uint64_t> seen{element};
  for (;;) {
    if (std::ranges::find(seen, candidate) != seen.end()) return false;
    seen.push_back(candidate);
    const auto next = matte_of(store, candidate);
    if (!next) return true;
    candidate = *next;
  }
}

}  // namespace tsr_model::framing
