#include <gtest/gtest.h>

#include <cmath>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "props_support.hpp"

namespace tsr_model::props::testing {
namespace {

std::string written(const Props& props) { return json_text::write(props.to_json()); }

std::expected<Props, std::string> read(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().display());
  auto props = Props::from_json(*value);
  if (!props) return std::unexpected(props.error().display());
  return std::move(*props);
}

TEST(PropsJson, WorkedExample) {
  Props props;
  props.set(Target::deck(), "theme.accent", text("#007AFF"));
  props.set(Target::slide(7), "transition", text("fade"));
  props.set(Target::element(42), "x", num(120));
  props.set(Target::element(42), "bold", PropValue::boolean(true));
  props.set(Target::item_of(Owner::element(42), Collection::Effects, 3), "enabled", PropValue::boolean(true));
  const std::string json = written(props);
  EXPECT_EQ(json,
            R"([{"key":"theme.accent","target":"Deck","value":"#007AFF"},)"
            R"({"key":"transition","target":{"Slide":7},"value":"fade"},)"
            R"({"key":"bold","target":{"Element":42},"value":true},)"
            R"({"key":"x","target":{"Element":42},"value":120.0},)"
            R"({"key":"enabled","target":{"Item":{"collection":"effects","item":3,"owner":{"Element":42}}},"value":true}])");
  auto back = read(json);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(written(*back), json);
  EXPECT_FALSE(back->can_undo()) << "a store read back has no history";
}

TEST(PropsJson, NumbersSortingAndSkips) {
  Props props;
  props.set_untracked(Target::element(10), "a", num(1e16));
  props.set_untracked(Target::element(9), "a", num(1e-7));
  props.set_untracked(Target::item_of(Owner::deck(), Collection::Effects, 1), "a", num(3));
  EXPECT_EQ(written(props),
            R"([{"key":"a","target":{"Element":9},"value":1e-7},{"key":"a","target":{"Element":10},"value":1e16},)"
            R"({"key":"a","target":{"Item":{"collection":"effects","item":1,"owner":"Deck"}},"value":3.0}])");
  EXPECT_EQ(written(Props()), "[]");

  auto read_back = read(R"([{"target":{"Deck":null},"key":"k","value":3,"note":"x"},)"
                        R"({"target":"Deck","key":"k","value":4},{"target":{"Slide":2},"key":"gone","value":null},)"
                        R"({"target":{"Slide":3},"key":"absent"}])");
  ASSERT_TRUE(read_back) << read_back.error();
  EXPECT_EQ(read_back->get(Target::deck(), "k"), num(4)) << "the later entry wins";
  EXPECT_EQ(read_back->targets().size(), 1u) << "entries without a value leave no trace";
}

TEST(PropsJson, ReaderErrors) {
  struct Case {
    std::string_view json, want;
  };
  const Case cases[] = {
      {R"({})", "invalid type: map, expected a sequence"},
      {R"([1,2])", "invalid type: integer `1`, expected struct Entry"},
      {R"([["Deck","k"]])", "invalid length 2, expected struct Entry with 3 elements"},
      {R"([{"key":"k","value":1}])", "missing field `target`"},
      {R"([{"target":"Deck","target":"Deck","key":"k"}])", "duplicate field `target`"},
      {R"([{"target":"Slide","key":"k","value":1}])", "invalid type: unit variant, expected newtype variant"},
      {R"([{"target":{"Slide":1,"Element":2},"key":"k","value":1}])",
       "invalid value: map, expected map with a single key"},
      {R"([{"target":"Page","key":"k","value":1}])",
       "unknown variant `Page`, expected one of `Deck`, `Slide`, `Element`, `Item`"},
      {R"([{"target":{"Item":{"owner":"Deck","collection":"Effects","item":1}},"key":"k","value":1}])",
       "unknown variant `Effects`, expected one of `effects`, `presets`, `emphasis`, `walkthrough`, `scripts`, "
       "`code-marks`, `code-versions`, `keyframes`, `comments`"},
      {R"([{"target":{"Item":{"owner":"Deck","item":1}},"key":"k","value":1}])", "missing field `collection`"},
      {R"([{"target":"Deck","key":"k","value":[1,2]}])", "data did not match any variant of untagged enum PropValue"},
      {R"([{"target":5,"key":"k","value":1}])", "invalid type: integer `5`, expected string or map"},
  };
  for (const auto& c : cases) {
    auto got = read(c.json);
    ASSERT_FALSE(got) << c.json;
    EXPECT_EQ(got.error(), c.want) << c.json;
  }
}

}  // namespace
}  // namespace tsr_model::props::testing
