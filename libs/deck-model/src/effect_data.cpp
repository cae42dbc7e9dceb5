/*
 * Writes effect payloads as an envelope of "type" and "value", and reads such envelopes back from
 * text. from_json_text picks the object or array form of the envelope, the tag found there selects
 * a payload reader in read_payload, and the payload readers describe their records as Field tables
 * that read_record works through. They share one Cursor by reference, and each reader must consume
 * exactly its own value, or the next one starts in the wrong place. The first error is passed up
 * through every level and ends the read, so no partly filled payload is returned.
 */
#include "deck_model/effect_data.hpp"

#include <algorithm>
#include <functional>
#include <span>

#include "deck_model/json.hpp"
#include "json_text/cursor.hpp"
#include "json_text/reader.hpp"

namespace deck_model::effect_data {

// ---- Writing ----

void EffectGradientStop::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("position", position);
  w.field("color", color);
  w.end_object();
}

void EffectCurves::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("master", master);
  w.field("red", red);
  w.field("green", green);
  w.field("blue", blue);
  w.end_object();
}

// Checks that the coverage holds one byte per pixel for each character: 3 characters of 8 x 8 need
// 192 bytes. With the limits here the product is at most 256 * 128 * 128 = 4194304, so it cannot
// overflow.
bool GlyphAtlas::valid() const {
  if (width < 1 || width > 128 || height < 1 || height > 128) return false;
  // Scalar values, not bytes: every byte but a continuation byte starts one.
  const auto count =
      static_cast<std::size_t>(std::count_if(characters.begin(), characters.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx. A two-byte character such as C3 A9
        // counts once, for its C3.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      }));
  if (count < 1 || count > 256) return false;
  return coverage.size() == count * width * height;
}

void GlyphAtlas::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("width", width);
  w.field("height", height);
  w.field("characters", characters);
  w.field("coverage", coverage);
  w.end_object();
}

namespace {
// The index of a name is the numeric value of its LiquifyMode. json_name and read_stroke both
// depend on this, in opposite directions, so the order must match the enumerators.
constexpr std::array<std::string_view, 5> mode_tags = {"push", "twirl", "pinch", "bloat",
                                                       "reconstruct"};
}

std::string_view json_name(LiquifyMode v) { return mode_tags[static_cast<std::size_t>(v)]; }

void LiquifyStroke::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("mode", mode);
  w.field("start", start);
  w.field("end", end);
  w.field("radius", radius);
  w.field("strength", strength);
  w.end_object();
}

void LiquifyStrokes::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("referenceSize", reference_size);
  w.field("strokes", strokes);
  w.end_object();
}

void EffectData::write_json(JsonWriter& w) const {
  w.begin_object();
  // Written before the value, so that on reading the payload can be parsed directly instead of
  // being held until its tag is known.
  w.field("type", tag());
  w.key("value");
  std::visit([&](const auto& payload) { w.value(payload); }, value);
  w.end_object();
}

std::string EffectData::to_json_text() const { return deck_model::to_json_text(*this); }

// ---- Reading ----
//
// The text is walked with a pull cursor, so a member that is not read is
// passed over without being built and without counting its nesting. A
// payload that comes before its tag is held as generic JSON (checked as
// parse() would keep it) and read from the same text once the tag is known.

namespace {

using json_text::Cursor;
using json_text::Error;
using json_text::Kind;
using json_text::Result;
using json_text::Value;

// Moves the error out so it can be returned from a function with another result type. Call it only
// on a result that holds an error.
template <class T>
std::unexpected<Error> fail(Result<T>& r) {
  return std::unexpected(std::move(r.error()));
}

std::string_view kind_name(Kind k) { return k == Kind::Array ? "sequence" : "map"; }

// The "invalid type" error for the value the cursor stands before.
Error wrong_kind(Cursor& c, std::string_view expected) {
  // If the text itself is broken at this point, that error is returned in place of the type error.
  auto kind = c.peek();
  if (!kind) return std::move(kind.error());
  if (*kind == Kind::Array || *kind == Kind::Object)
    return c.error("invalid type: " + std::string(kind_name(*kind)) + ", expected " +
                   std::string(expected));
  // A scalar is read in full because invalid_type takes the value itself; a container is named by
  // its kind alone.
  auto v = c.scalar();
  if (!v) return std::move(v.error());
  return json_text::Reader().invalid_type(*v, expected);
}

// A scalar where one is wanted; a container is refused without reading it.
Result<Value> read_scalar(Cursor& c, std::string_view expected) {
  // Accepts a scalar of any kind, null included; checking the type is left to the caller.
  auto kind = c.peek();
  if (!kind) return fail(kind);
  if (*kind == Kind::Array || *kind == Kind::Object)
    return std::unexpected(wrong_kind(c, expected));
  return c.scalar();
}

// Any JSON number, converted to f32: too large for f32 becomes infinite
// (the parser has already refused what is too large for f64).
Result<float> read_f32(Cursor& c) {
  auto v = read_scalar(c, "f32");
  if (!v) return fail(v);
  if (!v->is_number()) return std::unexpected(json_text::Reader().invalid_type(*v, "f32"));
  // Integers go straight to float, so they are rounded once and not a second time by way of
  // double.
  switch (v->number_kind()) {
    case json_text::NumberKind::Unsigned:
      return static_cast<float>(v->as_unsigned());
    case json_text::NumberKind::Signed:
      return static_cast<float>(v->as_signed());
    case json_text::NumberKind::Float:
      break;
  }
  return static_cast<float>(v->as_double());
}

// Reader::read decides whether the scalar fits T; this function itself rules out only containers.
template <class T>
Result<T> read_typed(Cursor& c, std::string_view expected) {
  auto v = read_scalar(c, expected);
  if (!v) return fail(v);
  return json_text::Reader().read<T>(*v);
}

// Reads each element of an array with `item`.
Result<void> read_list(Cursor& c, const std::function<Result<void>(Cursor&)>& item) {
  auto kind = c.peek();
  if (!kind) return fail(kind);
  if (*kind != Kind::Array) return std::unexpected(wrong_kind(c, "a sequence"));
  if (auto e = c.enter_array(); !e) return e;
  // next_item has to be asked before each element, and its false answer ends the list. item must
  // consume one whole element. An empty array succeeds without calling it.
  for (;;) {
    auto more = c.next_item();
    if (!more) return fail(more);
    if (!*more) return {};
    if (auto r = item(c); !r) return r;
  }
}

// Exactly N numbers in an array.
template <std::size_t N>
Result<std::array<float, N>> read_floats(Cursor& c) {
  const std::string expected = "an array of " + std::to_string(N) + " numbers";
  auto kind = c.peek();
  if (!kind) return fail(kind);
  if (*kind != Kind::Array) return std::unexpected(wrong_kind(c, expected));
  if (auto e = c.enter_array(); !e) return fail(e);
  std::array<float, N> out{};
  std::size_t n = 0;
  for (;;) {
    auto more = c.next_item();
    if (!more) return fail(more);
    if (!*more) break;
    // Tested before the number is read, so nothing is stored past the end of out. The rest of the
    // array is not counted: for N = 2, [1,2,3,4] reports length 3.
    if (n == N)
      return std::unexpected(
          c.error("invalid length " + std::to_string(N + 1) + ", expected " + expected));
    auto x = read_f32(c);
    if (!x) return fail(x);
    out[n++] = *x;
  }
  // Too few numbers are refused rather than filled up with zeros: [1] for a point reports invalid
  // length 1.
  if (n < N)
    return std::unexpected(
        c.error("invalid length " + std::to_string(n) + ", expected " + expected));
  return out;
}

Result<Color> read_color(Cursor& c) {
  auto f = read_floats<4>(c);
  if (!f) return fail(f);
  return Color{(*f)[0], (*f)[1], (*f)[2], (*f)[3]};
}

// One row of a record's table: a key and the reader that stores its value. The readers refer to
// locals of the function that builds the table, so a Field must not outlive that call.
struct Field {
  std::string_view key;
  std::function<Result<void>(Cursor&)> read;
};

// Selects only whether read_record checks for completeness at the end; surplus elements and
// repeated keys are refused under both rules.
enum class Fields : std::uint8_t {
  AllRequired,  // every key in an object; exactly every element in an array
  AllOptional,  // missing keys and trailing elements keep their defaults
};

// A record in object form (keys in any order, unknown keys passed over, a
// repeated key refused) or array form (the fields in declared order).
Result<void> read_record(Cursor& c, std::string_view name, std::span<const Field> fields,
                         Fields rule) {
  auto kind = c.peek();
  if (!kind) return fail(kind);
  if (*kind == Kind::Object) {
    if (auto e = c.enter_object(); !e) return e;
    // One flag per field, by table index; it serves both the duplicate test and the check for
    // missing keys.
    std::vector<bool> seen(fields.size(), false);
    for (;;) {
      auto key = c.next_key();
      if (!key) return fail(key);
      if (!*key) break;
      const auto it = std::find_if(fields.begin(), fields.end(),
                                   [&](const Field& f) { return f.key == **key; });
      if (it == fields.end()) {
        // The value of an unknown key must still be passed over, or the cursor would stand before
        // it when the next key is asked for. Unknown keys may repeat, since they have no flag.
        if (auto s = c.skip(); !s) return s;
        continue;
      }
      const auto i = static_cast<std::size_t>(it - fields.begin());
      // Refused before the second value is read, so the first one is not overwritten.
      if (seen[i]) return std::unexpected(c.error("duplicate field `" + **key + "`"));
      seen[i] = true;
      if (auto r = it->read(c); !r) return r;
    }
    if (rule == Fields::AllRequired) {
      // Reports the first missing key in table order, whatever the order in the text.
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (!seen[i])
          return std::unexpected(c.error("missing field `" + std::string(fields[i].key) + "`"));
    }
    return {};
  }
  if (*kind == Kind::Array) {
    const std::string expected =
        std::string(name) + " with " + std::to_string(fields.size()) + " elements";
    if (auto e = c.enter_array(); !e) return e;
    std::size_t n = 0;
    for (;;) {
      auto more = c.next_item();
      if (!more) return fail(more);
      if (!*more) break;
      if (n == fields.size())
        return std::unexpected(
            c.error("invalid length " + std::to_string(n + 1) + ", expected " + expected));
      // Position alone picks the field here, so reordering a table changes which array texts are
      // accepted and what they mean.
      if (auto r = fields[n].read(c); !r) return r;
      ++n;
    }
    // Three elements for a GlyphAtlas report "invalid length 3, expected struct GlyphAtlas with 4
    // elements".
    if (rule == Fields::AllRequired && n < fields.size())
      return std::unexpected(
          c.error("invalid length " + std::to_string(n) + ", expected " + expected));
    return {};
  }
  return std::unexpected(wrong_kind(c, name));
}

// Adapts a plain reader to a Field by storing its result in out, which is left untouched on
// failure. out is captured by reference and must live until the record has been read. Readers that
// need a further argument, such as the mode form, use their own lambdas instead.
template <class T>
std::function<Result<void>(Cursor&)> into(T& out, Result<T> (*read)(Cursor&)) {
  return [&out, read](Cursor& c) -> Result<void> {
    auto got = read(c);
    if (!got) return fail(got);
    out = std::move(*got);
    return {};
  };
}

// A point is an array of exactly two numbers; an object form is not accepted.
Result<CurvePoint> read_point(Cursor& c) { return read_floats<2>(c); }

Result<std::vector<CurvePoint>> read_points(Cursor& c) {
  std::vector<CurvePoint> out;
  // c2 is the same cursor as c, handed back by read_list, so no position has to be carried over
  // afterwards.
  auto r = read_list(c, [&](Cursor& c2) -> Result<void> {
    auto p = read_point(c2);
    if (!p) return fail(p);
    out.push_back(*p);
    return {};
  });
  if (!r) return fail(r);
  return out;
}

// Any curve may be left out, so {} and [] both give the defaults, and an array with two elements
// sets master and red. A key that is present must hold an array; null is refused.
Result<EffectCurves> read_curves(Cursor& c) {
  EffectCurves out;
  const Field fields[] = {{"master", into(out.master, read_points)},
                          {"red", into(out.red, read_points)},
                          {"green", into(out.green, read_points)},
                          {"blue", into(out.blue, read_points)}};
  if (auto r = read_record(c, "struct EffectCurves", fields, Fields::AllOptional); !r)
    return fail(r);
  return out;
}

// Both fields are needed. [0.5, [1,0,0,1]] reads the same as {"position": 0.5, "color":
// [1,0,0,1]}.
Result<EffectGradientStop> read_stop(Cursor& c) {
  EffectGradientStop out;
  const Field fields[] = {{"position", into(out.position, read_f32)},
                          {"color", into(out.color, read_color)}};
  if (auto r = read_record(c, "struct EffectGradientStop", fields, Fields::AllRequired); !r)
    return fail(r);
  return out;
}

// Stops keep the order of the text; they are neither sorted nor checked for range, and an empty
// array gives an empty list.
Result<std::vector<EffectGradientStop>> read_stops(Cursor& c) {
  std::vector<EffectGradientStop> out;
  auto r = read_list(c, [&](Cursor& c2) -> Result<void> {
    auto s = read_stop(c2);
    if (!s) return fail(s);
    out.push_back(*s);
    return {};
  });
  if (!r) return fail(r);
  return out;
}

Result<std::uint16_t> read_u16(Cursor& c) { return read_typed<std::uint16_t>(c, "u16"); }
Result<std::string> read_string(Cursor& c) { return read_typed<std::string>(c, "a string"); }

// The bytes stand in the text as an array of numbers, each read as a u8, and not as an encoded
// string.
Result<std::vector<std::uint8_t>> read_bytes(Cursor& c) {
  std::vector<std::uint8_t> out;
  auto r = read_list(c, [&](Cursor& c2) -> Result<void> {
    auto b = read_typed<std::uint8_t>(c2, "u8");
    if (!b) return fail(b);
    out.push_back(*b);
    return {};
  });
  if (!r) return fail(r);
  return out;
}

// Checks the presence and type of the four fields. Whether the sizes, characters and coverage
// agree is a separate question, answered by GlyphAtlas::valid().
Result<GlyphAtlas> read_atlas(Cursor& c) {
  GlyphAtlas out;
  const Field fields[] = {{"width", into(out.width, read_u16)},
                          {"height", into(out.height, read_u16)},
                          {"characters", into(out.characters, read_string)},
                          {"coverage", into(out.coverage, read_bytes)}};
  if (auto r = read_record(c, "struct GlyphAtlas", fields, Fields::AllRequired); !r) return fail(r);
  return out;
}

std::string expected_names(std::span<const std::string_view> names) {
  return json_text::expected_names(names);
}

// How much read_name accepts besides a plain string. Refused serves the tag of an array envelope,
// Null the tag of an object envelope and modes in a payload read in place, NullOrEmpty the modes
// in a payload that was held.
enum class ObjectForm : std::uint8_t {
  Refused,     // only the name as a string
  Null,        // also {"name": null}
  NullOrEmpty  // also {"name": {}}: a value that was held before its tag
};

// A unit variant among `names`: its name as a string, or where allowed a
// one-key object whose value is null (or an empty object). Case matters.
Result<std::size_t> read_name(Cursor& c, std::span<const std::string_view> names, ObjectForm form) {
  // Returns the position in names, which callers use as a tag or enum value. With mode_tags,
  // "twirl" and {"twirl": null} both give 1, while "Twirl" is an unknown variant.
  const auto index_of = [&](const std::string& name) -> Result<std::size_t> {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
      return std::unexpected(
          c.error("unknown variant `" + name + "`, expected " + expected_names(names)));
    return static_cast<std::size_t>(it - names.begin());
  };
  auto kind = c.peek();
  if (!kind) return fail(kind);
  if (*kind == Kind::String) {
    auto v = c.scalar();
    if (!v) return fail(v);
    return index_of(v->as_string());
  }
  if (*kind != Kind::Object || form == ObjectForm::Refused)
    return std::unexpected(wrong_kind(c, "a variant name"));
  if (auto e = c.enter_object(); !e) return fail(e);
  auto key = c.next_key();
  if (!key) return fail(key);
  if (!*key) return std::unexpected(c.error("invalid value: map, expected map with a single key"));
  auto index = index_of(**key);
  if (!index) return index;
  auto inner = c.peek();
  if (!inner) return fail(inner);
  if (*inner == Kind::Null) {
    // The null has to be consumed, or the search for the closing brace below would start before
    // it.
    if (auto v = c.scalar(); !v) return fail(v);
  } else if (*inner == Kind::Object && form == ObjectForm::NullOrEmpty) {
    if (auto e = c.enter_object(); !e) return fail(e);
    // Asking for a key both proves the inner object empty and moves past its end.
    auto k = c.next_key();
    if (!k) return fail(k);
    if (*k) return std::unexpected(c.error("invalid type: map, expected unit"));
  } else {
    return std::unexpected(wrong_kind(c, "unit"));
  }
  // Finding no further key closes the outer object as well; a second key of any name is refused.
  auto end = c.next_key();
  if (!end) return fail(end);
  if (*end) return std::unexpected(c.error("invalid value: map, expected map with a single key"));
  return index;
}

Result<LiquifyStroke> read_stroke(Cursor& c, ObjectForm mode_form) {
  LiquifyStroke out;
  const Field fields[] = {{"mode",
                           [&](Cursor& c2) -> Result<void> {
                             auto m = read_name(c2, mode_tags, mode_form);
                             if (!m) return fail(m);
                             // The index is within mode_tags because read_name refuses unknown
                             // names, so the cast yields a listed mode.
                             out.mode = static_cast<LiquifyMode>(*m);
                             return {};
                           }},
                          {"start", into(out.start, read_point)},
                          {"end", into(out.end, read_point)},
                          {"radius", into(out.radius, read_f32)},
                          {"strength", into(out.strength, read_f32)}};
  if (auto r = read_record(c, "struct LiquifyStroke", fields, Fields::AllRequired); !r)
    return fail(r);
  return out;
}

Result<LiquifyStrokes> read_liquify(Cursor& c, ObjectForm mode_form) {
  LiquifyStrokes out;
  const Field fields[] = {{"referenceSize",
                           [&](Cursor& c2) -> Result<void> {
                             auto kind = c2.peek();
                             if (!kind) return fail(kind);
                             if (*kind == Kind::Null) {
                               auto v = c2.scalar();
                               if (!v) return fail(v);
                               // An explicit null means the same as a missing key: no reference
                               // size.
                               out.reference_size.reset();
                               return {};
                             }
                             auto size = read_point(c2);
                             if (!size) return fail(size);
                             out.reference_size = *size;
                             return {};
                           }},
                          {"strokes", [&](Cursor& c2) -> Result<void> {
                             return read_list(c2, [&](Cursor& c3) -> Result<void> {
                               auto s = read_stroke(c3, mode_form);
                               if (!s) return fail(s);
                               // Appending is enough because read_record refuses a second
                               // "strokes" key, so the list is empty when this starts.
                               out.strokes.push_back(*s);
                               return {};
                             });
                           }}};
  if (auto r = read_record(c, "struct LiquifyStrokes", fields, Fields::AllOptional); !r)
    return fail(r);
  return out;
}

// tag is an index into EffectData::tags, and the cases must follow that order. The atlas is the
// default, so a new tag without its own case would be read as an atlas. mode_form matters only to
// the liquify payload, the one that contains names.
Result<EffectData> read_payload(Cursor& c, std::size_t tag, ObjectForm mode_form) {
  switch (tag) {
    case 0: {
      auto v = read_curves(c);
      if (!v) return fail(v);
      return EffectData{std::move(*v)};
    }
    case 1: {
      auto v = read_stops(c);
      if (!v) return fail(v);
      return EffectData{std::move(*v)};
    }
    case 2: {
      auto v = read_liquify(c, mode_form);
      if (!v) return fail(v);
      return EffectData{std::move(*v)};
    }
    default: {
      auto v = read_atlas(c);
      if (!v) return fail(v);
      return EffectData{std::move(*v)};
    }
  }
}

// Accepts "type" and "value" in either order. A value that follows its tag is parsed in place; one
// that precedes it is marked and parsed when the tag turns up. Other keys are passed over.
Result<EffectData> read_envelope_object(Cursor& c) {
  if (auto e = c.enter_object(); !e) return fail(e);
  std::optional<std::size_t> tag;
  std::optional<Cursor::Mark> held;
  std::optional<EffectData> out;
  bool have_value = false;
  for (;;) {
    auto key = c.next_key();
    if (!key) return fail(key);
    if (!*key) break;
    if (**key == "type") {
      if (tag) return std::unexpected(c.error("duplicate field `type`"));
      auto t = read_name(c, EffectData::tags, ObjectForm::Null);
      if (!t) return fail(t);
      tag = *t;
      if (held) {
        // A second cursor goes back to the held value, so c keeps its place after the tag and
        // continues with the remaining keys.
        Cursor later = c.at(*held);
        auto v = read_payload(later, *tag, ObjectForm::NullOrEmpty);
        if (!v) return v;
        out = std::move(*v);
      }
    } else if (**key == "value") {
      if (have_value) return std::unexpected(c.error("duplicate field `value`"));
      // Kept apart from out, which is still empty while a value is held, so that a second "value"
      // is refused in that state too.
      have_value = true;
      if (tag) {
        auto v = read_payload(c, *tag, ObjectForm::Null);
        if (!v) return v;
        out = std::move(*v);
      } else {
        // Moves past the value and remembers where it began. Errors in its fields come to light
        // only when it is read with its tag.
        auto mark = c.hold();
        if (!mark) return fail(mark);
        held = *mark;
      }
    } else if (auto s = c.skip(); !s) {
      return fail(s);
    }
  }
  if (!tag) return std::unexpected(c.error("missing field `type`"));
  if (!have_value) return std::unexpected(c.error("missing field `value`"));
  // out is filled here: with both keys present, whichever came second has caused the payload to be
  // read.
  return std::move(*out);
}

// The form [tag, payload]. The tag must come first, so nothing needs holding, and here it must be
// a plain string.
Result<EffectData> read_envelope_array(Cursor& c) {
  const std::string_view expected = "tuple struct EffectData with 2 elements";
  if (auto e = c.enter_array(); !e) return fail(e);
  auto first = c.next_item();
  if (!first) return fail(first);
  if (!*first)
    return std::unexpected(c.error("invalid length 0, expected " + std::string(expected)));
  auto tag = read_name(c, EffectData::tags, ObjectForm::Refused);
  if (!tag) return fail(tag);
  auto second = c.next_item();
  if (!second) return fail(second);
  if (!*second)
    return std::unexpected(c.error("invalid length 1, expected " + std::string(expected)));
  auto out = read_payload(c, *tag, ObjectForm::Null);
  if (!out) return out;
  // This call is needed for a correct array too: its false answer takes the cursor past the end. A
  // longer array is reported as length 3, however many elements follow.
  auto third = c.next_item();
  if (!third) return fail(third);
  if (*third)
    return std::unexpected(c.error("invalid length 3, expected " + std::string(expected)));
  return out;
}

}  // namespace

// The entry point for reading. Internal errors become plain strings here, so callers do not need
// the parser's error type.
std::expected<EffectData, std::string> EffectData::from_json_text(std::string_view text) {
  Cursor c(text);
  auto kind = c.peek();
  if (!kind) return std::unexpected(kind.error().display());
  Result<EffectData> out = *kind == Kind::Object  ? read_envelope_object(c)
                           : *kind == Kind::Array ? read_envelope_array(c)
                                                  : std::unexpected(wrong_kind(c, "effect data"));
  if (!out) return std::unexpected(out.error().display());
  // A complete envelope is not enough: finish() must also accept what comes after it before the
  // result is returned.
  if (auto end = c.finish(); !end) return std::unexpected(end.error().display());
  return std::move(*out);
}

}  // namespace deck_model::effect_data
