// The stored form of a track: one JSON object tagged by "type", with
// "version" and "repeat" beside the body's own members.

#include <algorithm>
#include <limits>

#include "curve_read.hpp"
#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "tsr_model/keyframes/track.hpp"

namespace tsr_model::keyframes {

using json_text::Reader;
using json_text::Record;
using json_text::Result;
using json_text::finished;
using json_text::Value;
using json_text::VariantAccess;

namespace {

// Positions in these tables carry meaning. read_name casts the matched index to the enum, so entry
// i must name enumerator i: "cycle" is index 1 and becomes Repeat(1). Reordering a table or its
// enum without the other changes what stored payloads mean.
constexpr std::string_view kRepeatNames[] = {"hold", "cycle", "pingPong"};
// read_body switches on these positions: 0 number, 1 color, 2 held. to_payload writes the same
// words as literals, so a rename has to be made in both places.
constexpr std::string_view kBodyNames[] = {"number", "color", "held"};
// The positions must equal the Held codes, because read_json for Held compares the matched index
// with Held::BoolCode and its siblings.
constexpr std::string_view kHeldNames[] = {"bool", "num", "text", "inherit"};
// The blend, waveform and noise tables serve both directions: reading turns a position into an
// enumerator, and writing indexes the table with the enumerator.
constexpr std::string_view kBlendNames[] = {"replace", "add", "subtract", "multiply"};
constexpr std::string_view kWaveformNames[] = {"sine", "cosine", "square", "tangent", "triangle", "sawtooth"};
constexpr std::string_view kNoiseNames[] = {"smoothValue", "gradient", "white"};
// Index 0 selects Function, and index 1 falls through to Noise in the ModifierEffect reader.
constexpr std::string_view kEffectNames[] = {"function", "noise"};

template <class E>
Result<E> read_name(const Reader& r, const Value& v, std::span<const std::string_view> names) {
  // The index is bounded by the table and not by E, so a table longer than its enum would let the
  // cast below produce a value with no enumerator.
  auto index = json_text::read_unit_enum(r, v, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

// The tag of an internally tagged record: one of names, or for records
// that allow it, the variant's index.
Result<std::size_t> read_tag(const Reader& r, const Value& tag, std::span<const std::string_view> names,
                             bool index_allowed) {
  if (tag.is_string()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == tag.as_string()) return i;
    }
    return std::unexpected(r.error("unknown variant `" + tag.as_string() + "`, expected " +
                                       json_text::expected_names(names),
                                   tag.to()));
  }
  // A numeric tag counts as a position in names. With kEffectNames, 1 means "noise" and 2 is
  // refused because the table has two entries. Negative and fractional numbers are not of the
  // Unsigned kind and end in the type error below.
  if (index_allowed && tag.is_number() && tag.number_kind() == json_text::NumberKind::Unsigned) {
    if (tag.as_unsigned() < names.size()) return static_cast<std::size_t>(tag.as_unsigned());
    return std::unexpected(
        r.invalid_value(tag, "variant index 0 <= i < " + std::to_string(names.size())));
  }
  return std::unexpected(r.invalid_type(tag, "variant identifier"));
}

}  // namespace

namespace modifiers {

// The unnamed type_identity argument carries no data. It lets the read_json overloads, which
// otherwise take the same parameters, be told apart by the type they produce.
static Result<Blend> read_json(const Reader& r, const Value& v, std::type_identity<Blend>) {
  return read_name<Blend>(r, v, kBlendNames);
}
static Result<Waveform> read_json(const Reader& r, const Value& v, std::type_identity<Waveform>) {
  return read_name<Waveform>(r, v, kWaveformNames);
}
static Result<NoiseAlgorithm> read_json(const Reader& r, const Value& v, std::type_identity<NoiseAlgorithm>) {
  return read_name<NoiseAlgorithm>(r, v, kNoiseNames);
}

// Accepts two shapes: an object with a "type" member, or an array whose first element is the tag.
// Both are reduced to a tag and a members value, after which one path reads the fields.
static Result<ModifierEffect> read_json(const Reader& r, const Value& v, std::type_identity<ModifierEffect>) {
  const Value* tag = nullptr;
  Value fields;  // the array form's members after the tag
  // Points either at v itself or at the local fields, which is why fields is declared at function
  // scope: a copy made inside the array branch would be gone before Record reads it.
  const Value* members = &v;
  if (v.is_object()) {
    tag = v.find("type");
    if (!tag) return std::unexpected(r.error("missing field `type`", v.to()));
  } else if (v.is_array()) {
    // Without this check, front() and begin() + 1 below would be undefined on an empty array.
    if (v.items().empty()) return std::unexpected(r.invalid_length(0, "struct ModifierEffect", v));
    tag = &v.items().front();
    // Drops the tag so that the effect's own fields start at the first position: ["noise",
    // "white", 2, 3, 0, 7] leaves ["white", 2, 3, 0, 7].
    fields = Value::array(Value::Array(v.items().begin() + 1, v.items().end()));
    members = &fields;
  } else {
    return std::unexpected(r.invalid_type(v, "internally tagged enum ModifierEffect"));
  }
  // Passing true allows a numeric tag here, so "noise" and 1 choose the same effect. The body's
  // tag does not have this freedom.
  auto kind = read_tag(r, *tag, kEffectNames, true);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == 0) {
    ModifierEffect::Function f;
    // The chain fills f through references and must be its own statement. Written inside the
    // finished() call, its order against ModifierEffect(f) would be unspecified, and f could be
    // copied before its fields were read.
    auto done = Record(r, *members, "struct variant ModifierEffect::Function")
                    .required("waveform", f.waveform)
                    .required("amplitude", f.amplitude)
                    .required("frequency", f.frequency)
                    .required("phase", f.phase)
                    .required("offset", f.offset)
                    .finish();
    return finished(std::move(done), ModifierEffect(f));
  }
  ModifierEffect::Noise n;
  auto done = Record(r, *members, "struct variant ModifierEffect::Noise")
                  .required("algorithm", n.algorithm)
                  .required("strength", n.strength)
                  .required("frequency", n.frequency)
                  .required("offset", n.offset)
                  .required("seed", n.seed)
                  .finish();
  return finished(std::move(done), ModifierEffect(n));
}

// All four members are required, so a modifier without "enabled" is an error and does not fall
// back to a default.
static Result<Modifier> read_json(const Reader& r, const Value& v, std::type_identity<Modifier>) {
  Modifier m;
  auto done = Record(r, v, "struct Modifier")
                  .required("id", m.id)
                  .required("enabled", m.enabled)
                  .required("blend", m.blend)
                  .required("effect", m.effect)
                  .finish();
  return finished(std::move(done), m);
}

}  // namespace modifiers

// Alpha is required like the other components; a color of just r, g and b is refused.
static Result<Rgba> read_json(const Reader& r, const Value& v, std::type_identity<Rgba>) {
  Rgba c;
  auto done = Record(r, v, "struct Rgba").required("r", c.r).required("g", c.g).required("b", c.b).required("a", c.a).finish();
  return finished(std::move(done), c);
}

// An absent member leaves the default of Limits in place, so {} is a valid value. It is also what
// limits_value writes when nothing is set.
static Result<Limits> read_json(const Reader& r, const Value& v, std::type_identity<Limits>) {
  Limits l;
  auto done = Record(r, v, "struct Limits")
                  .optional("min", l.min)
                  .optional("max", l.max)
                  .optional("integer", l.integer)
                  .finish();
  return finished(std::move(done), l);
}

// "value" is required even on a key with "inherit" set. key_value writes it for such keys as well,
// so the number under an inheriting key survives a save and load.
static Result<NumKey> read_json(const Reader& r, const Value& v, std::type_identity<NumKey>) {
  NumKey k;
  auto done = Record(r, v, "struct NumKeyRepr")
                  .required("frame", k.frame)
                  .required("value", k.value)
                  .optional("inherit", k.inherit)
                  .optional("interpolation", k.interpolation)
                  .optional("handleMode", k.handle_mode)
                  .finish();
  return finished(std::move(done), k);
}

// A missing "color" is legal and leaves k.color as Rgba-less default state; key_value in turn
// leaves the member out when the key has no color.
static Result<ColorKey> read_json(const Reader& r, const Value& v, std::type_identity<ColorKey>) {
  ColorKey k;
  auto done = Record(r, v, "struct ColorKeyRepr")
                  .required("frame", k.frame)
                  .optional("color", k.color)
                  .optional("interpolation", k.interpolation)
                  .finish();
  return finished(std::move(done), k);
}

// A held value is stored either as a one-member object naming its kind, such as {"num": 2.5}, or
// as the bare word "inherit". The index handed to the lambda is the position in kHeldNames.
static Result<Held> read_json(const Reader& r, const Value& v, std::type_identity<Held>) {
  return json_text::read_enum<Held>(r, v, kHeldNames, [](const VariantAccess& a) -> Result<Held> {
    switch (a.index()) {
      case Held::BoolCode: {
        auto b = a.newtype<bool>();
        if (!b) return std::unexpected(std::move(b.error()));
        return Held::boolean(*b);
      }
      case Held::NumCode: {
        auto n = a.newtype<double>();
        if (!n) return std::unexpected(std::move(n.error()));
        return Held::num(*n);
      }
      case Held::TextCode: {
        auto t = a.newtype<std::string>();
        if (!t) return std::unexpected(std::move(t.error()));
        return Held::text(std::move(*t));
      }
      // Reached for "inherit", the one name without a case above. It has no content, so it is read
      // as a unit.
      default:
        if (auto u = a.unit(); !u) return std::unexpected(std::move(u.error()));
        return Held::inherit();
    }
  });
}

static Result<HeldKey> read_json(const Reader& r, const Value& v, std::type_identity<HeldKey>) {
  HeldKey k;
  auto done = Record(r, v, "struct HeldKeyRepr").required("frame", k.frame).required("value", k.value).finish();
  return finished(std::move(done), k);
}

namespace {

// The body: the payload object without "version" and "repeat".
Result<Body> read_body(const Reader& r, const Value& v) {
  // v has to be an object here; from_payload guarantees that by passing one it has just built.
  const Value* tag = v.find("type");
  if (!tag) return std::unexpected(r.error("missing field `type`", v.to()));
  // Passing false means the body's kind must be spelled out: "type": 0 is a type error, although
  // the same number would do for an effect.
  auto kind = read_tag(r, *tag, kBodyNames, false);
  if (!kind) return std::unexpected(std::move(kind.error()));
  switch (*kind) {
    // "limits" and "modifiers" may be missing, while "keys" may not. That fits to_payload, which
    // leaves out an empty modifier list but writes "keys" even when it is empty.
    case 0: {
      NumberTrack t;
      auto done = Record(r, v, "struct NumberTrack")
                      .optional("limits", t.limits)
                      .required("keys", t.keys)
                      .optional("modifiers", t.modifiers)
                      .object_only()
                      .finish();
      return finished(std::move(done), Body{t});
    }
    case 1: {
      ColorTrack t;
      auto done = Record(r, v, "struct ColorTrack").required("keys", t.keys).object_only().finish();
      return finished(std::move(done), Body{t});
    }
    // This is index 2, "held", since read_tag returns no index at or beyond the table's size.
    default: {
      HeldTrack t;
      auto done = Record(r, v, "struct HeldTrack")
                      .optional("elements", t.elements)
                      .required("keys", t.keys)
                      .object_only()
                      .finish();
      return finished(std::move(done), Body{t});
    }
  }
}

using Json = nlohmann::json;

// Unset bounds and a false "integer" are left out and not written as null or false, so the reader
// falls back to the defaults of Limits.
Json limits_value(const Limits& l) {
  Json out = Json::object();
  if (l.min) out["min"] = *l.min;
  if (l.max) out["max"] = *l.max;
  if (l.integer) out["integer"] = true;
  return out;
}

// Writes the object form with a word as the tag, though the reader also takes the array form and
// numeric tags. A payload read in one of those forms is therefore saved in this one.
Json effect_value(const modifiers::ModifierEffect& effect) {
  using modifiers::ModifierEffect;
  Json out = Json::object();
  if (const auto* f = std::get_if<ModifierEffect::Function>(&effect.value())) {
    out["type"] = "function";
    // The enumerator is used as an unchecked index, so a new waveform needs its name in the table
    // before it can be written.
    out["waveform"] = std::string(kWaveformNames[static_cast<std::size_t>(f->waveform)]);
    out["amplitude"] = f->amplitude;
    out["frequency"] = f->frequency;
    out["phase"] = f->phase;
    out["offset"] = f->offset;
  } else {
    // std::get throws if the variant holds something else, so a further kind of effect needs its
    // own branch before this one.
    const auto& n = std::get<ModifierEffect::Noise>(effect.value());
    out["type"] = "noise";
    out["algorithm"] = std::string(kNoiseNames[static_cast<std::size_t>(n.algorithm)]);
    out["strength"] = n.strength;
    out["frequency"] = n.frequency;
    out["offset"] = n.offset;
    out["seed"] = n.seed;
  }
  return out;
}

Json modifier_value(const modifiers::Modifier& m) {
  // nlohmann turns a braced list of pairs that each start with a string into an object, not into
  // an array of arrays.
  return Json{{"id", m.id},
              {"enabled", m.enabled},
              {"blend", std::string(kBlendNames[static_cast<std::size_t>(m.blend)])},
              {"effect", effect_value(m.effect)}};
}

Json key_value(const NumKey& k) {
  // Frame, value and interpolation are written for each key, while the two members after them
  // appear just when set, which keeps plain keys short.
  Json out = {{"frame", k.frame}, {"value", k.value}, {"interpolation", detail::interpolation_value(k.interpolation)}};
  if (k.inherit) out["inherit"] = true;
  if (k.handle_mode) out["handleMode"] = std::string(deck_anim::handles::name(*k.handle_mode));
  return out;
}

Json key_value(const ColorKey& k) {
  Json out = {{"frame", k.frame}, {"interpolation", detail::interpolation_value(k.interpolation)}};
  // Components are widened so the text shows the stored float exactly.
  if (k.color) {
    out["color"] = Json{{"r", static_cast<double>(k.color->r)},
                        {"g", static_cast<double>(k.color->g)},
                        {"b", static_cast<double>(k.color->b)},
                        {"a", static_cast<double>(k.color->a)}};
  }
  return out;
}

Json key_value(const HeldKey& k) {
  Json value;
  switch (k.value.code()) {
    case Held::BoolCode:
      // The double braces matter: {{"bool", true}} becomes the object {"bool": true}, whereas
      // single braces would give the array ["bool", true].
      value = Json{{"bool", std::get<bool>(k.value.value())}};
      break;
    case Held::NumCode:
      value = Json{{"num", std::get<double>(k.value.value())}};
      break;
    case Held::TextCode:
      value = Json{{"text", std::get<std::string>(k.value.value())}};
      break;
    case Held::InheritCode:
      // A bare string and not an object, the form the reader takes for a kind without content.
      value = "inherit";
      break;
  }
  return Json{{"frame", k.frame}, {"value", std::move(value)}};
}

template <class Key>
Json keys_value(const std::vector<Key>& keys) {
  // Starting from an explicit array makes an empty key list come out as []. A default Json would
  // stay null.
  Json out = Json::array();
  for (const auto& k : keys) out.push_back(key_value(k));
  return out;
}

}  // namespace

// Builds the inverse of from_payload. The address is not written, so whoever stores the text has
// to keep it separately. nlohmann's object is sorted by key, so the order of the assignments below
// does not matter.
std::string Track::to_payload() const {
  Json out = Json::object();
  if (const auto* n = std::get_if<NumberTrack>(&body.value)) {
    out["type"] = "number";
    out["limits"] = limits_value(n->limits);
    out["keys"] = keys_value(n->keys);
    // The presence of "modifiers" also decides the version further down, so an empty list must not
    // be written: it would raise the version from 1 to 2 for nothing.
    if (!n->modifiers.empty()) {
      Json list = Json::array();
      for (const auto& m : n->modifiers) list.push_back(modifier_value(m));
      out["modifiers"] = std::move(list);
    }
  } else if (const auto* c = std::get_if<ColorTrack>(&body.value)) {
    out["type"] = "color";
    out["keys"] = keys_value(c->keys);
  } else {
    const auto& h = std::get<HeldTrack>(body.value);
    out["type"] = "held";
    out["keys"] = keys_value(h.keys);
    if (h.elements) out["elements"] = true;
  }
  // The lowest version that describes the payload, so older readers keep
  // reading what they can.
  std::uint32_t version = out.contains("modifiers") ? 2 : 1;
  // Hold is expressed by leaving "repeat" out, which from_payload reads back as Hold. Any other
  // mode forces version 3, even over the 2 set for modifiers.
  if (repeat != Repeat::Hold) {
    // name() has to return the words in kRepeatNames, because from_payload looks the stored word
    // up in that table.
    out["repeat"] = std::string(name(repeat));
    version = 3;
  }
  out["version"] = version;
  return json_text::dump(out);
}

// Reads in a fixed order: syntax, version, repeat, body, then validation of the whole track.
// Errors up to the body become malformed, except a version that is too high, which has its own
// error.
std::expected<Track, TrackError> Track::from_payload(Address address, std::string_view payload) {
  auto parsed = json_text::parse(payload);
  if (!parsed) return std::unexpected(TrackError::malformed(parsed.error().display()));
  if (!parsed->is_object()) return std::unexpected(TrackError::malformed("not an object"));
  const Reader reader = detail::stored_reader();

  const Value* version = parsed->find("version");
  if (!version || !version->is_number() || version->number_kind() != json_text::NumberKind::Unsigned) {
    return std::unexpected(TrackError::malformed("no payload version"));
  }
  // Checked before the rest is read, so that a payload from a newer format is reported as such and
  // not as malformed because of some name this reader does not know.
  if (version->as_unsigned() > kPayloadVersion) {
    // The error takes 32 bits, so larger numbers are capped: 5000000000 is shown as 4294967295,
    // where a plain cast would wrap it to 705032704.
    const auto shown = std::min<std::uint64_t>(version->as_unsigned(), std::numeric_limits<std::uint32_t>::max());
    return std::unexpected(TrackError::newer_version(static_cast<std::uint32_t>(shown)));
  }

  Repeat repeat = Repeat::Hold;
  if (const Value* named = parsed->find("repeat")) {
    auto read = read_name<Repeat>(reader, *named, kRepeatNames);
    if (!read) return std::unexpected(TrackError::malformed(read.error().display()));
    repeat = *read;
  }

  Value::Object rest;
  // Strips the two members that do not belong to the body. The others are moved out, leaving
  // parsed with moved-from entries, so whatever is needed from it must be read before this loop.
  for (auto& member : parsed->members()) {
    if (member.key != "version" && member.key != "repeat") rest.push_back(std::move(member));
  }
  auto body = read_body(reader, Value::object(std::move(rest)));
  if (!body) return std::unexpected(TrackError::malformed(body.error().display()));

  Track track{std::move(*body), std::move(address), repeat};
  // Validation comes last because it works on the assembled track, address included. Its error is
  // passed on unchanged.
  if (auto valid = track.validate(); !valid) return std::unexpected(std::move(valid.error()));
  return track;
}

}  // namespace tsr_model::keyframes
