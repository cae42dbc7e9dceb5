/*
 * Checks how a PresenterLayout is read from JSON and written back. A table feeds from_json
 * objects, arrays and malformed text and compares each result with an expected layout or with
 * failure. The later tests pin the error text for a wrong type and the key order and defaults that
 * to_json writes, then send a default and a changed layout through both directions.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "deck_runtime/present.hpp"

namespace {

using deck_runtime::present::PresenterLayout;
using deck_runtime::present::PresenterTimerMode;

TEST(PresenterLayout, ReadsObjectsAndArrays) {
  PresenterLayout remaining;
  remaining.timer_mode = PresenterTimerMode::Remaining;
  PresenterLayout zero_notes;
  zero_notes.notes_size = 0;
  // An array fills the fields by position, so [false, true] sets current and next and leaves the
  // others at their defaults.
  PresenterLayout positional;
  positional.current = false;
  positional.next = true;
  const struct {
    const char* json;
    // No value means that from_json has to fail. The ten-element array is such a row, since a
    // layout has nine fields.
    std::optional<PresenterLayout> want;
  } cases[] = {
      {"{}", PresenterLayout{}},
      {"[]", PresenterLayout{}},
      {R"({"later_key": [1, 2], "theme": "x"})", PresenterLayout{}},
      {R"({"timer_mode": "remaining"})", remaining},
      {R"({"timer_mode": "Remaining"})", std::nullopt},
      {R"({"timer_mode": 1})", std::nullopt},
      {R"({"notes_size": 70000})", std::nullopt},
      {R"({"notes_size": -1})", std::nullopt},
      {R"({"notes_size": 2.5})", std::nullopt},
      {R"({"notes_size": 0})", zero_notes},
      {R"({"current": true, "current": false})", std::nullopt},
      {R"({"current": 1})", std::nullopt},
      {"[false, true]", positional},
      {"[true, true, true, true, \"elapsed\", false, false, 24, 44, 1]", std::nullopt},
      {"\"layout\"", std::nullopt},
      {"12", std::nullopt},
      {"null", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = PresenterLayout::from_json(c.json);
    if (c.want) {
      // The streamed got.error() is evaluated only if the assertion fails, which is when there is
      // an error to read.
      ASSERT_TRUE(got.has_value()) << c.json << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.json;
    } else {
      EXPECT_FALSE(got.has_value()) << c.json;
    }
  }
}

TEST(PresenterLayout, WrongTypeNamesTheStruct) {
  const auto got = PresenterLayout::from_json("true");
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().find("struct PresenterLayout"), std::string::npos) << got.error();
}

TEST(PresenterLayout, DefaultWritesKeysInOrderAndReadsBack) {
  const PresenterLayout layout;
  const std::string text = layout.to_json();
  // ordered_json keeps the order of the text; plain nlohmann::json would sort the keys and hide a
  // wrong order.
  const auto json = nlohmann::ordered_json::parse(text);
  const std::vector<std::string> keys = {"current", "next", "notes", "clock", "timer_mode", "ready_to_advance",
                                         "show_builds_left", "notes_size", "clock_size"};
  std::vector<std::string> got;
  for (const auto& [key, value] : json.items()) got.push_back(key);
  EXPECT_EQ(got, keys);
  EXPECT_EQ(json.dump(), R"({"current":true,"next":true,"notes":true,"clock":true,"timer_mode":"elapsed",)"
                         R"("ready_to_advance":false,"show_builds_left":false,"notes_size":24,"clock_size":44})");
  EXPECT_EQ(PresenterLayout::from_json(text), layout);

  PresenterLayout other;
  other.notes = false;
  other.timer_mode = PresenterTimerMode::Remaining;
  other.show_builds_left = true;
  // The largest value that fits 16 bits has to survive the round trip.
  other.clock_size = 65535;
  EXPECT_EQ(PresenterLayout::from_json(other.to_json()), other);
}

}  // namespace
