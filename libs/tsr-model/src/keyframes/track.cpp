/*
 * Validates tracks and converts the small values they are made of: colours from and to hex text,
 * repeat modes to names, and property values to held values. A track body is a variant of number,
 * colour or held keys, and the methods visit it so that each kind follows the same path.
 * Validation runs the frame checks shared by all kinds and then the overload for the kind at hand.
 * Other methods lean on the ascending key order it demands, so a track should pass it before its
 * keys are searched.
 */
#include "tsr_model/keyframes/track.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace tsr_model::keyframes {
namespace {

// The same fifteen names as the property catalog's colour table.
constexpr NamedColor kNamedColors[] = {
    {"white", "#ffffff"}, {"black", "#000000"},  {"red", "#ff3b30"},    {"orange", "#ff9500"},
    {"yellow", "#ffcc00"}, {"green", "#34c759"}, {"mint", "#00c7be"},   {"teal", "#30b0c7"},
    {"cyan", "#32ade6"},  {"blue", "#007aff"},   {"indigo", "#5856d6"}, {"purple", "#af52de"},
    {"pink", "#ff2d55"},  {"brown", "#a2845e"},  {"gray", "#8e8e93"},
};

// Gives -1 for anything but a hex digit, which Rgba::parse turns into a failed parse.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds A to Z by hand, so the locale plays no part and bytes outside ASCII must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A component as a byte: clamped first so the cast is always defined.
unsigned to_byte(float component) {
  // Casting a NaN to an integer is undefined, so it becomes 0 before any arithmetic.
  if (std::isnan(component)) return 0;
  // Rounds to the nearest byte: 0.5 gives 127.5, which becomes 128, or 80 in hex.
  const float scaled = std::round(std::clamp(component, 0.0f, 1.0f) * 255.0f);
  return std::min(static_cast<unsigned>(scaled), 255u);
}

bool in_unit_range(float c) { return c >= 0.0f && c <= 1.0f; }  // false for NaN; -0 is 0

template <class Key>
std::vector<std::uint32_t> frames_of(const std::vector<Key>& keys) {
  std::vector<std::uint32_t> out;
  out.reserve(keys.size());
  for (const auto& k : keys) out.push_back(k.frame);
  return out;
}

// Rules shared by all kinds of track: at least one key, no frame beyond kLastFrame (the limit
// itself is allowed), and strictly rising frames.
template <class Key>
std::optional<TrackError> check_frames(const std::vector<Key>& keys) {
  if (keys.empty()) return invalid("a track needs at least one key");
  for (const auto& k : keys) {
    if (k.frame > kLastFrame) return invalid("a key is past frame 18000");
  }
  // Equal neighbours fail as well as falling ones: frames 0, 30, 30 are refused at i = 2. A single
  // key has no neighbour and passes.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i - 1].frame >= keys[i].frame) return invalid("key times must be unique and ascending");
  }
  return std::nullopt;
}

// Amplitude, phase and offsets may be negative, but frequencies and the noise strength may not.
bool modifier_valid(const modifiers::Modifier& m) {
  using modifiers::ModifierEffect;
  if (const auto* f = std::get_if<ModifierEffect::Function>(&m.effect.value())) {
    return std::isfinite(f->amplitude) && std::isfinite(f->frequency) && std::isfinite(f->phase) &&
           std::isfinite(f->offset) && f->frequency >= 0;
  }
  // std::get throws if the effect is neither a function nor noise, so a further kind of effect
  // needs its own branch above.
  const auto& n = std::get<ModifierEffect::Noise>(m.effect.value());
  return std::isfinite(n.strength) && std::isfinite(n.frequency) && std::isfinite(n.offset) && n.strength >= 0 &&
         n.frequency >= 0;
}

std::optional<TrackError> check_body(const NumberTrack& t) {
  const auto& l = t.limits;
  // Either bound may be absent, and equal bounds are allowed. Key values are not compared with the
  // bounds here.
  if ((l.min && !std::isfinite(*l.min)) || (l.max && !std::isfinite(*l.max)) || (l.min && l.max && *l.max < *l.min)) {
    return invalid("a track's bounds must be finite and ordered");
  }
  for (const auto& k : t.keys) {
    if (!std::isfinite(k.value) || !k.interpolation.is_valid()) {
      return invalid("key values and curve handles must be finite");
    }
  }
  std::set<std::uint32_t> ids;
  for (const auto& m : t.modifiers) {
    // The insertion fails for an id already seen, so two modifiers with the same id make the whole
    // track invalid.
    if (!modifier_valid(m) || !ids.insert(m.id).second) {
      return invalid("a curve's modifiers must have valid settings and unique IDs");
    }
  }
  return std::nullopt;
}

std::optional<TrackError> check_body(const ColorTrack& t) {
  for (const auto& k : t.keys) {
    // A key without a colour is accepted. The range test is false for NaN, so no separate check
    // for it is needed.
    const bool color_ok =
        !k.color || (in_unit_range(k.color->r) && in_unit_range(k.color->g) && in_unit_range(k.color->b) &&
                     in_unit_range(k.color->a));
    // The literal is split before the 1 because a hex escape takes in every hex digit that
    // follows, and the 1 would become part of it.
    if (!color_ok || !k.interpolation.is_valid()) return invalid("colour components must lie in 0\xE2\x80\xA6" "1");
  }
  return std::nullopt;
}

// Booleans and texts have nothing to check; numbers must be finite.
std::optional<TrackError> check_body(const HeldTrack& t) {
  for (const auto& k : t.keys) {
    if (const auto* n = std::get_if<double>(&k.value.value()); n && !std::isfinite(*n)) {
      return invalid("held numbers must be finite");
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const NamedColor> named_colors() { return kNamedColors; }

// Accepts "#" with 3, 6 or 8 hex digits, or a colour name in any ASCII case, with space around it
// ignored. Hex digits without the "#" are looked up as a name and so fail. Without alpha digits
// the colour is opaque.
std::optional<Rgba> Rgba::parse(std::string_view text) {
  text = props::trim_unicode_space(text);
  std::string_view digits;
  if (!text.empty() && text.front() == '#') {
    digits = text.substr(1);
  } else {
    const auto named = std::find_if(std::begin(kNamedColors), std::end(kNamedColors),
                                    [&](const NamedColor& c) { return equals_ignoring_ascii_case(c.name, text); });
    if (named == std::end(kNamedColors)) return std::nullopt;
    digits = named->hex;
    while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  }
  // Left uninitialised on purpose of speed or not, each case below reads just the entries that a
  // text of its length has filled.
  int values[8];
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int d = hex_digit(digits[i]);
    if (d < 0) return std::nullopt;
    // Every character is checked, but no more than eight are kept, so a long text cannot write
    // past the array; the switch then refuses its length.
    if (i < 8) values[i] = d;
  }
  const auto component = [](int high, int low) { return static_cast<float>(high * 16 + low) / 255.0f; };
  switch (digits.size()) {
    // A short digit is doubled: 8 becomes 8 * 16 + 8 = 136, the same as "88".
    case 3:
      return Rgba(component(values[0], values[0]), component(values[1], values[1]), component(values[2], values[2]),
                  1.0f);
    case 6:
      return Rgba(component(values[0], values[1]), component(values[2], values[3]), component(values[4], values[5]),
                  1.0f);
    case 8:
      return Rgba(component(values[0], values[1]), component(values[2], values[3]), component(values[4], values[5]),
                  component(values[6], values[7]));
    default:
      return std::nullopt;
  }
}

std::string Rgba::to_hex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  const auto put = [&](float c) {
    const unsigned byte = to_byte(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  };
  put(r);
  put(g);
  put(b);
  // The negated test sends a NaN alpha into the output as 00 instead of treating it as opaque. An
  // alpha from 0.999 up is left out, and 0.5 adds 80.
  if (!(a >= 0.999f)) put(a);
  return out;
}

std::string_view name(Repeat repeat) {
  switch (repeat) {
    case Repeat::Hold:
      return "hold";
    case Repeat::Cycle:
      return "cycle";
    case Repeat::PingPong:
      return "pingPong";
  }
  return "hold";
}

// Tests boolean, then number, and takes the rest as text; a value that has no text form becomes an
// empty text.
Held Held::from_prop(const props::PropValue& value) {
  if (value.is_bool()) return boolean(value.as_bool().value_or(false));
  if (value.is_number()) {
    if (auto n = value.as_f64()) return num(*n);
    // as_f64 gives nothing for non-finite numbers; the shown form keeps them.
    return num(std::strtod(value.display().c_str(), nullptr));
  }
  return text(std::string(value.as_str().value_or("")));
}

bool Body::is_empty() const {
  return std::visit([](const auto& t) { return t.keys.empty(); }, value);
}

// Only number tracks carry limits, so the other kinds return them empty.
Kind Track::kind() const {
  if (const auto* n = std::get_if<NumberTrack>(&body.value)) return Kind{Kind::Number, n->limits};
  if (std::holds_alternative<ColorTrack>(body.value)) return Kind{Kind::Color, {}};
  return Kind{Kind::Held, {}};
}

std::vector<std::uint32_t> Track::frames() const {
  return std::visit([](const auto& t) { return frames_of(t.keys); }, body.value);
}

// The binary search needs ascending frames, which validate enforces. On a track with unordered
// keys it can miss a key that is there.
bool Track::has_key(std::uint32_t frame) const {
  const auto all = frames();
  return std::binary_search(all.begin(), all.end(), frame);
}

// Takes the last key in the list, which is the latest one as long as the keys are ascending.
std::optional<std::uint32_t> Track::last_frame() const {
  return std::visit(
      [](const auto& t) -> std::optional<std::uint32_t> {
        if (t.keys.empty()) return std::nullopt;
        return t.keys.back().frame;
      },
      body.value);
}

// One key spans no time, so a repeat mode has an effect from two keys on.
bool Track::repeats() const {
  return repeat != Repeat::Hold && std::visit([](const auto& t) { return t.keys.size() > 1; }, body.value);
}

// Reports the first failure: an address that points into the Keyframes collection, then the
// frames, then the values of the body.
std::expected<void, TrackError> Track::validate() const {
  if (const auto* item = std::get_if<Address::Item>(&address.form());
      item && item->collection == props::Collection::Keyframes) {
    return std::unexpected(TrackError::message("a track cannot animate another track"));
  }
  auto problem = std::visit(
      [](const auto& t) -> std::optional<TrackError> {
        if (auto frames = check_frames(t.keys)) return frames;
        return check_body(t);
      },
      body.value);
  if (problem) return std::unexpected(std::move(*problem));
  return {};
}

}  // namespace tsr_model::keyframes
