#include "json_text/reader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <variant>

#include "json_text/parse.hpp"

// A small document model in the shape later formats take: records, a range
// that refuses unknown keys, externally tagged enums with unit, newtype and
// struct variants, a fixed-length array and an untagged enum.
namespace sample {

using json_text::Reader;
using json_text::Record;
using json_text::Result;
using json_text::Value;
using json_text::VariantAccess;

struct Range {
  std::uint64_t start = 0, end = 0;
};

Result<Range> read_json(const Reader& r, const Value& v, std::type_identity<Range>) {
  Range out;
  auto done = Record(r, v, "struct Range")
                  .array_phrase("struct Range")
                  .required("start", out.start)
                  .required("end", out.end)
                  .deny_unknown()
                  .finish();
  if (!done) return std::unexpected(done.error());
  return out;
}

struct Style {
  enum class Tag { Bold, Link, Foreground, Task } tag = Tag::Bold;
  std::string link;
  std::array<std::uint8_t, 4> color{};
  bool checked = false;
};

constexpr std::string_view kStyleNames[] = {"Bold", "Link", "Foreground", "Task"};

Result<Style> read_json(const Reader& r, const Value& v, std::type_identity<Style>) {
  return json_text::read_enum<Style>(
      r, v, kStyleNames, [&](const VariantAccess& a) -> Result<Style> {
        Style s;
        s.tag = static_cast<Style::Tag>(a.index());
        switch (s.tag) {
          case Style::Tag::Bold:
            if (auto u = a.unit(); !u) return std::unexpected(u.error());
            break;
          case Style::Tag::Link: {
            auto target = a.newtype<std::string>();
            if (!target) return std::unexpected(target.error());
            s.link = *target;
            break;
          }
          case Style::Tag::Foreground: {
            auto color = a.newtype<std::array<std::uint8_t, 4>>();
            if (!color) return std::unexpected(color.error());
            s.color = *color;
            break;
          }
          case Style::Tag::Task: {
            auto data = a.struct_data();
            if (!data) return std::unexpected(data.error());
            auto done = Record(r, **data, "struct variant Style::Task")
                            .required("checked", s.checked)
                            .finish();
            if (!done) return std::unexpected(done.error());
            break;
          }
        }
        return s;
      });
}

struct Span {
  Range range;
  Style style;
};

Result<Span> read_json(const Reader& r, const Value& v, std::type_identity<Span>) {
  Span out;
  auto done = Record(r, v, "struct Span")
                  .required("range", out.range)
                  .required("style", out.style)
                  .finish();
  if (!done) return std::unexpected(done.error());
  return out;
}

struct Item {
  std::uint64_t id = 0;
  std::string name = "unnamed";
  std::uint8_t indent = 0;
  std::vector<Span> spans;
};

Result<Item> read_json(const Reader& r, const Value& v, std::type_identity<Item>) {
  Item out;
  auto done = Record(r, v, "struct Item")
                  .required("id", out.id)
                  .optional("name", out.name)
                  .optional("indent", out.indent)
                  .optional("spans", out.spans)
                  .finish();
  if (!done) return std::unexpected(done.error());
  return out;
}

using PropValue = std::variant<bool, double, std::string>;

Result<std::optional<PropValue>> read_prop_value(const Reader& r, const Value& v) {
  switch (v.kind()) {
    case json_text::Kind::Null:
      return std::optional<PropValue>{};
    case json_text::Kind::Bool:
      return PropValue{v.as_bool()};
    case json_text::Kind::Number:
      return PropValue{v.as_double()};
    case json_text::Kind::String:
      return PropValue{v.as_string()};
    default:
      return std::unexpected(json_text::untagged_mismatch(r, v, "PropValue"));
  }
}

struct Entry {
  std::string key;
  std::uint64_t target = 0;
  std::optional<double> value;
};

Result<Entry> read_json(const Reader& r, const Value& v, std::type_identity<Entry>) {
  Entry out;
  auto done = Record(r, v, "struct Entry")
                  .required("target", out.target)
                  .required("key", out.key)
                  .optional_in_object("value", out.value)
                  .finish();
  if (!done) return std::unexpected(done.error());
  return out;
}

}  // namespace sample

namespace json_text {
namespace {

template <class T>
std::string read_error(std::string_view text, ReadOptions options = {}) {
  auto v = parse(text);
  if (!v) return "parse: " + v.error().display();
  auto got = Reader(options).read<T>(*v);
  if (got) return "no error";
  // At the top level, as read_text does: a provisional position is dropped.
  Error e = got.error();
  if (!e.settled) e.position.reset();
  return e.display();
}

TEST(Reader, RecordErrorsSayWhatAndWhere) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {R"({"name":"x"})", "missing field `id` at line 1 column 12"},
      {R"({"id":1,"id":2})", "duplicate field `id` at line 1 column 12"},
      {R"({"id":"x"})", "invalid type: string \"x\", expected u64 at line 1 column 9"},
      {R"({"id":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 8"},
      {R"({"id":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 9"},
      {R"({"id":1e16})", "invalid type: floating point `1e16`, expected u64 at line 1 column 10"},
      {R"({"id":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 26"},
      {R"({"id":[1]})", "invalid type: sequence, expected u64 at line 1 column 6"},
      {R"({"id": {}})", "invalid type: map, expected u64 at line 1 column 7"},
      {R"({"id":null})", "invalid type: null, expected u64 at line 1 column 10"},
      {R"({"id":true})", "invalid type: boolean `true`, expected u64 at line 1 column 10"},
      {R"({"id":1,"indent":256})", "invalid value: integer `256`, expected u8 at line 1 column 20"},
      {R"({"id":1,"name":5})", "invalid type: integer `5`, expected a string at line 1 column 16"},
      {R"({"id":1,"spans":{}})", "invalid type: map, expected a sequence at line 1 column 16"},
      {"{\"id\":1,\"name\":\"a\\\"b\\n\"",
       "parse: EOF while parsing an object at line 1 column 23"},
      {"{\"id\":1,\"name\":\"a\\\"b\\n\\u0001\",\"id\":true}",
       "duplicate field `id` at line 1 column 34"},
      {R"({"id":"a\"b\n\u0001"})",
       R"(invalid type: string "a\"b\n\u{1}", expected u64 at line 1 column 20)"},
      {R"("x")", "invalid type: string \"x\", expected struct Item at line 1 column 3"},
      {R"([])", "invalid length 0, expected struct Item with 4 elements at line 1 column 2"},
      {R"([1,"a",2,[],5])", "trailing characters at line 1 column 13"},
      {"{\n  \"id\": 1,\n  \"spans\": [{\"range\": {\"start\": 0}}]\n}",
       "missing field `end` at line 3 column 34"},
      {R"({"id":1,"spans":[{"range":{"start":0,"end":3,"x":1},"style":"Bold"}]})",
       "unknown field `x`, expected `start` or `end` at line 1 column 48"},
      {R"({"id":1,"spans":[{"range":[0],"style":"Bold"}]})",
       "invalid length 1, expected struct Range at line 1 column 29"},
      {R"({"id":1,"spans":[{"range":[0,1]}]})", "missing field `style` at line 1 column 32"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<sample::Item>(c.text), c.want) << c.text;
}

TEST(Reader, EnumErrorsSayWhatAndWhere) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {R"("Blod")",
       "unknown variant `Blod`, expected one of `Bold`, `Link`, `Foreground`, `Task` at line 1 "
       "column 6"},
      {R"("bold")",
       "unknown variant `bold`, expected one of `Bold`, `Link`, `Foreground`, `Task` at line 1 "
       "column 6"},
      {R"({"Blod":null})",
       "unknown variant `Blod`, expected one of `Bold`, `Link`, `Foreground`, `Task` at line 1 "
       "column 7"},
      // Placed by the record or list around them; at the top level they have no position.
      {R"("Link")", "invalid type: unit variant, expected newtype variant"},
      {R"("Task")", "invalid type: unit variant, expected struct variant"},
      {R"({"Link":"x","Bold":null})", "expected value at line 1 column 11"},
      {R"({"Link":5,"Bold":null})",
       "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({})", "expected value at line 1 column 2"},
      {R"(5)", "expected value at line 1 column 1"},
      {R"([ "Bold" ])", "expected value at line 1 column 1"},
      {R"(null)", "expected value at line 1 column 1"},
      {R"({"Bold":5})", "invalid type: integer `5`, expected unit at line 1 column 9"},
      {R"({"Foreground":[255,0,0]})",
       "invalid length 3, expected an array of length 4 at line 1 column 23"},
      {R"({"Foreground":[255,0,0,255,0]})", "trailing characters at line 1 column 28"},
      {R"({"Foreground":[256,0,0,255]})",
       "invalid value: integer `256`, expected u8 at line 1 column 18"},
      {R"({"Foreground":"red"})",
       "invalid type: string \"red\", expected an array of length 4 at line 1 column 19"},
      {R"({"Task":{}})", "missing field `checked` at line 1 column 10"},
      {R"({"Task":5})",
       "invalid type: integer `5`, expected struct variant Style::Task at line 1 column 9"},
      {R"({"Task":[]})",
       "invalid length 0, expected struct variant Style::Task with 1 element at line 1 column 10"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<sample::Style>(c.text), c.want) << c.text;
}

TEST(Reader, SomeErrorsArePlacedByWhatSurroundsThem) {
  struct Case {
    std::string_view text, want;
  };
  const Case item_cases[] = {
      // The last member: reading stops past the closing brace.
      {R"({"id":1,"spans":[{"range":[1,2],"style":"Link"}]})",
       "invalid type: unit variant, expected newtype variant at line 1 column 47"},
      // Another member follows: reading stops before the comma.
      {R"({"id":1,"spans":[{"style":"Link","range":[1,2]}]})",
       "invalid type: unit variant, expected newtype variant at line 1 column 32"},
      {R"({"id":1,"spans":[{"style":"Task","range":[1,2]}]})",
       "invalid type: unit variant, expected struct variant at line 1 column 32"},
  };
  for (const auto& c : item_cases) EXPECT_EQ(read_error<sample::Item>(c.text), c.want) << c.text;
  using Styles = std::vector<sample::Style>;
  // In a list: past the comma and the white space after it, or past the bracket.
  EXPECT_EQ(read_error<Styles>(R"(["Link","Bold"])"),
            "invalid type: unit variant, expected newtype variant at line 1 column 8");
  EXPECT_EQ(read_error<Styles>("[\"Link\",\n   \"Bold\"]"),
            "invalid type: unit variant, expected newtype variant at line 2 column 3");
  EXPECT_EQ(read_error<Styles>(R"(["Bold","Link"])"),
            "invalid type: unit variant, expected newtype variant at line 1 column 15");
  // Errors that are placed where they arise stay there.
  EXPECT_EQ(
      read_error<Styles>(R"(["Blod","Bold"])"),
      "unknown variant `Blod`, expected one of `Bold`, `Link`, `Foreground`, `Task` at line 1 "
      "column 7");
  EXPECT_EQ(read_text<sample::Style>(R"("Link")").error().display(),
            "invalid type: unit variant, expected newtype variant");
}

TEST(Reader, ReadsWhatIsWellFormed) {
  auto v = parse(
      R"({"extra":{"deep":[1,{"x":null}]},"spans":[{"style":{"Task":{"checked":true}},"range":{"end":9,"start":4}},
                   [[1,2],{"Bold":null}],{"range":{"start":0,"end":1},"style":{"Foreground":[220,38,38,255]}}],"id":7})");
  ASSERT_TRUE(v) << v.error().display();
  auto item = Reader().read<sample::Item>(*v);
  ASSERT_TRUE(item) << item.error().display();
  EXPECT_EQ(item->id, 7u);
  EXPECT_EQ(item->name, "unnamed");  // defaulted
  EXPECT_EQ(item->indent, 0);
  ASSERT_EQ(item->spans.size(), 3u);
  EXPECT_EQ(item->spans[0].range.start, 4u);
  EXPECT_EQ(item->spans[0].range.end, 9u);
  EXPECT_TRUE(item->spans[0].style.checked);
  EXPECT_EQ(item->spans[1].style.tag, sample::Style::Tag::Bold);
  EXPECT_EQ(item->spans[1].range.end, 2u);
  EXPECT_EQ(item->spans[2].style.color, (std::array<std::uint8_t, 4>{220, 38, 38, 255}));

  // The array form with optional values left off the end.
  auto short_form = Reader().read<sample::Item>(*parse(R"([3,"three"])"));
  ASSERT_TRUE(short_form);
  EXPECT_EQ(short_form->id, 3u);
  EXPECT_EQ(short_form->name, "three");
}

TEST(Reader, IntegerWidths) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"255", "no error"},
      {"256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {"-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {"1.0", "invalid type: floating point `1.0`, expected u8 at line 1 column 3"},
      {"-0", "invalid type: floating point `-0.0`, expected u8 at line 1 column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<std::uint8_t>(c.text), c.want) << c.text;
  EXPECT_EQ(read_error<std::uint16_t>("65536"),
            "invalid value: integer `65536`, expected u16 at line 1 column 5");
  EXPECT_EQ(read_error<std::uint32_t>("4294967296"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(read_error<std::uint64_t>("18446744073709551615"), "no error");
  EXPECT_EQ(read_error<std::int8_t>("-129"),
            "invalid value: integer `-129`, expected i8 at line 1 column 4");
  EXPECT_EQ(read_error<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  EXPECT_EQ(read_error<std::int64_t>("-9223372036854775808"), "no error");
  EXPECT_EQ(read_error<double>("\"1\""),
            "invalid type: string \"1\", expected f64 at line 1 column 3");
  EXPECT_EQ(read_error<bool>("1"),
            "invalid type: integer `1`, expected a boolean at line 1 column 1");
}

TEST(Reader, MapsAndPairs) {
  using Map = std::map<std::string, std::uint32_t, std::less<>>;
  auto map = read_text<Map>(R"({"b":2,"a":1,"b":3})");
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (Map{{"a", 1}, {"b", 3}}));
  EXPECT_EQ(read_error<Map>("[1]"), "invalid type: sequence, expected a map at line 1 column 0");
  EXPECT_EQ(read_error<Map>(R"({"a":-1})"),
            "invalid value: integer `-1`, expected u32 at line 1 column 7");

  using Pair = std::pair<std::string, bool>;
  EXPECT_EQ(read_text<Pair>(R"(["x",true])"), (Pair{"x", true}));
  EXPECT_EQ(read_error<Pair>(R"(["x"])"),
            "invalid length 1, expected a tuple of size 2 at line 1 column 5");
  EXPECT_EQ(read_error<Pair>(R"(["x",true,1])"), "trailing characters at line 1 column 11");
}

TEST(Reader, LastValueWinsWhenAsked) {
  const ReadOptions last_wins{Duplicates::LastWins, Positions::Report};
  auto v = parse(R"({"id":"not read","name":"a","id":2,"name":"b"})");
  ASSERT_TRUE(v);
  auto item = Reader(last_wins).read<sample::Item>(*v);
  ASSERT_TRUE(item) << item.error().display();
  EXPECT_EQ(item->id, 2u);
  EXPECT_EQ(item->name, "b");
  EXPECT_EQ(read_error<sample::Item>(R"({"id":1,"id":2})"),
            "duplicate field `id` at line 1 column 12");
}

TEST(Reader, OverAParsedValueErrorsCarryNoPosition) {
  const ReadOptions value_mode{Duplicates::Refuse, Positions::Omit};
  struct Case {
    std::string_view text, want;
  };
  const Case item_cases[] = {
      {R"({"name":"x"})", "missing field `id`"},
      {R"({"id":1,"id":2})", "duplicate field `id`"},
      {R"({"id":-1})", "invalid value: integer `-1`, expected u64"},
      {R"(5)", "invalid type: integer `5`, expected struct Item"},
      {R"([1])", "no error"},
      {R"([1,"a",2,[],5])", "invalid length 5, expected fewer elements in array"},
      {R"([1,"a",2,[{"range":[1,2],"style":{"Bold":null,"Link":"x"}}]])",
       "invalid value: map, expected map with a single key"},
      {R"({"id":1,"spans":[{"range":[1,2],"style":{}}]})",
       "invalid value: map, expected map with a single key"},
      {R"({"id":1,"spans":[{"range":[1,2],"style":7}]})",
       "invalid type: integer `7`, expected string or map"},
      {R"({"id":1,"spans":[{"range":[1,2],"style":"Link"}]})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"id":1,"spans":[{"range":[1,2],"style":{"Task":1}}]})",
       "invalid type: integer `1`, expected struct variant"},
      {R"({"id":1,"spans":[{"range":[1,2],"style":{"Bold":null}}]})", "no error"},
  };
  for (const auto& c : item_cases)
    EXPECT_EQ(read_error<sample::Item>(c.text, value_mode), c.want) << c.text;
}

TEST(Reader, OptionalValuesStillTakeTheirPlaceInTheArrayForm) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {R"({"target":1,"key":"k"})", "no error"},
      {R"({"target":1,"key":"k","value":null})", "no error"},
      {R"([1,"k",null])", "no error"},
      {R"([1,"k"])", "invalid length 2, expected struct Entry with 3 elements"},
      {R"([1,"k",2,3])", "invalid length 4, expected fewer elements in array"},
      {R"({"target":1,"key":"k","note":[1,2],"target":2})", "duplicate field `target`"},
  };
  for (const auto& c : cases) {
    auto got = read_value<sample::Entry>(*parse(c.text));
    EXPECT_EQ(got ? "no error" : got.error().display(), c.want) << c.text;
  }
  auto entry = read_text<sample::Entry>(R"([7, "x", 1.5])");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->target, 7u);
  EXPECT_EQ(entry->value, 1.5);
  EXPECT_EQ(read_text<sample::Entry>(R"([7, "x"] x)").error().display(),
            "trailing characters at line 1 column 10");
  EXPECT_EQ(read_text<sample::Entry>(R"([7, "x"])").error().display(),
            "invalid length 2, expected struct Entry with 3 elements at line 1 column 8");
}

TEST(Reader, UntaggedEnumsChooseByJsonType) {
  const Reader reader;
  auto number = sample::read_prop_value(reader, *parse("3"));
  ASSERT_TRUE(number && *number);
  EXPECT_EQ(std::get<double>(**number), 3.0);
  auto none = sample::read_prop_value(reader, *parse("null"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto list = sample::read_prop_value(reader, *parse("[1,2]"));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().display(),
            "data did not match any variant of untagged enum PropValue at line 1 column 5");
  auto omitted =
      sample::read_prop_value(Reader({Duplicates::Refuse, Positions::Omit}), *parse("{}"));
  EXPECT_EQ(omitted.error().display(), "data did not match any variant of untagged enum PropValue");
}

TEST(Reader, BorrowedStringsRefuseEscapes) {
  EXPECT_EQ(read_text<BorrowedString>(R"("themes/a.json")"), BorrowedString{"themes/a.json"});
  EXPECT_EQ(read_text<BorrowedString>("\"\xE6\x9D\xB1\""), BorrowedString{"\xE6\x9D\xB1"});
  EXPECT_EQ(read_error<BorrowedString>(R"(["a\nb"])"),
            "invalid type: sequence, expected a borrowed string at line 1 column 0");
  EXPECT_EQ(read_error<std::vector<BorrowedString>>(R"(["ok","a\nb"])"),
            R"(invalid type: string "a\nb", expected a borrowed string at line 1 column 12)");
  EXPECT_EQ(read_error<BorrowedString>(R"("\u0041")"),
            R"(invalid type: string "A", expected a borrowed string at line 1 column 8)");
  EXPECT_TRUE(
      read_value<BorrowedString>(Value::string("a\nb")));  // built in code: nothing to refuse
}

TEST(Reader, UntaggedEnumsTryEachShape) {
  using Pairs = std::vector<std::pair<std::string, double>>;
  struct Manifest {
    Pairs values;
    std::map<std::string, std::string, std::less<>> masters;
  };
  const auto as_pairs = [](const Reader& r, const Value& v) -> Result<Manifest> {
    auto pairs = r.read<Pairs>(v);
    if (!pairs) return std::unexpected(pairs.error());
    return Manifest{*pairs, {}};
  };
  const auto as_object = [](const Reader& r, const Value& v) -> Result<Manifest> {
    Manifest m;
    auto done = Record(r, v, "struct Manifest")
                    .optional("values", m.values)
                    .optional("masters", m.masters)
                    .deny_unknown()
                    .finish();
    if (!done) return std::unexpected(done.error());
    return m;
  };
  const auto read = [&](std::string_view text) -> Result<Manifest> {
    auto v = parse(text);
    if (!v) return std::unexpected(v.error());
    auto got = read_untagged<Manifest>(Reader(), *v, "ManifestFile", as_pairs, as_object);
    if (!got && !got.error().settled) got.error().position.reset();
    return got;
  };
  EXPECT_EQ(read(R"([["theme.font",1]])")->values.size(), 1u);
  EXPECT_EQ(read(R"({"masters":{"a":"b"}})")->masters.size(), 1u);
  EXPECT_EQ(read(R"({"values":{"theme.font":1}})").error().display(),
            "data did not match any variant of untagged enum ManifestFile");
  EXPECT_EQ(read(R"({"masters":{},"masters":{}})").error().display(),
            "data did not match any variant of untagged enum ManifestFile");
  EXPECT_EQ(read(R"({"masters":{})").error().display(),
            "EOF while parsing an object at line 1 column 13");
}

TEST(Reader, NamesListsTheWayTheMessagesDo) {
  constexpr std::string_view one[] = {"a"};
  constexpr std::string_view two[] = {"start", "end"};
  constexpr std::string_view three[] = {"A", "B", "C"};
  EXPECT_EQ(expected_names(one), "`a`");
  EXPECT_EQ(expected_names(two), "`start` or `end`");
  EXPECT_EQ(expected_names(three), "one of `A`, `B`, `C`");
  EXPECT_EQ(read_unit_enum(Reader(), *parse(R"({"B":null})"), three), 1u);
  EXPECT_EQ(read_unit_enum(Reader(), *parse(R"("D")"), one).error().display(),
            "unknown variant `D`, expected `a` at line 1 column 3");
}

// Records of more fields than a record holds in itself read the same way.
TEST(Reader, RecordsOfManyFields) {
  struct Wide {
    std::array<std::uint64_t, 12> f{};
  };
  const auto read_wide = [](std::string_view text) -> std::string {
    auto v = parse(text);
    if (!v) return v.error().display();
    Wide w;
    static constexpr std::array<std::string_view, 12> names = {"a", "b", "c", "d", "e", "f",
                                                               "g", "h", "i", "j", "k", "l"};
    const Reader reader;
    Record record(reader, *v, "struct Wide");
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i % 4 == 3) {
        record.optional(names[i], w.f[i]);
      } else {
        record.required(names[i], w.f[i]);
      }
    }
    if (auto done = record.deny_unknown().finish(); !done) return done.error().display();
    std::string out;
    for (auto x : w.f) out += std::to_string(x) + " ";
    return out;
  };
  const struct {
    std::string_view text, want;
  } cases[] = {
      {R"({"l":12,"a":1,"b":2,"c":3,"e":5,"f":6,"g":7,"i":9,"j":10,"k":11})", "1 2 3 0 5 6 7 0 9 10 11 12 "},
      {"[1,2,3,4,5,6,7,8,9,10,11,12]", "1 2 3 4 5 6 7 8 9 10 11 12 "},
      {R"({"a":1,"b":2,"c":3,"e":5,"f":6,"g":7,"i":9,"j":10})", "missing field `k` at line 1 column 50"},
      {R"({"a":1,"b":2,"c":3,"e":5,"f":6,"g":7,"i":9,"j":10,"k":11,"l":1,"k":2})",
       "duplicate field `k` at line 1 column 66"},
      {R"({"a":1,"z":2})",
       "unknown field `z`, expected one of `a`, `b`, `c`, `d`, `e`, `f`, `g`, `h`, `i`, `j`, `k`, `l` at line 1 "
       "column 10"},
      {"[1,2,3,4,5,6,7,8,9,10,11]", "1 2 3 4 5 6 7 8 9 10 11 0 "},  // the last field is optional
      {"[1,2,3,4,5,6,7,8,9,10]", "invalid length 10, expected struct Wide with 12 elements at line 1 column 22"},
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13]", "trailing characters at line 1 column 29"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_wide(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace json_text
