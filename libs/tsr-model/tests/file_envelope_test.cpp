#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json_text/parse.hpp"
#include "json_text/value.hpp"
#include "json_text/write.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tsr_model::file {
namespace {

using props::Owner;
using props::PropValue;
using props::Props;
using props::Target;

// A current envelope around the given document object and extra members.
std::string envelope(std::string_view document, std::string_view extra = "") {
  return std::string(R"({"document":)") + std::string(document) + R"(,"format":"tessarine-deck/6","props":[])" +
         std::string(extra) + "}";
}

constexpr std::string_view kSeparated =
    R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---"},{"id":2,"kind":"Paragraph","text":"hi"}],"next_id":3})";

std::vector<std::string> top_keys(std::string_view text) {
  auto value = json_text::parse(text);
  std::vector<std::string> keys;
  for (const auto& m : value->members()) keys.push_back(m.key);
  return keys;
}

TEST(FileEnvelope, NewDeckGainsItsSeparator) {
  auto deck = read(new_deck_text());
  ASSERT_TRUE(deck) << deck.error();
  const auto& blocks = deck->document.blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].text, "---");
  EXPECT_GT(blocks[0].id, 1u);
  EXPECT_TRUE(deck->document.has_leading_separator());
  EXPECT_EQ(blocks[1].text, "Hello, world!");
  EXPECT_EQ(blocks[1].id, 1u);
  EXPECT_EQ(blocks[1].kind, tsr_blocks::BlockKind::heading(1));
}

TEST(FileEnvelope, OldVersionsMoveFirstSlidePropertiesToTheSeparator) {
  for (const std::string_view format : {"", R"("format":"tessarine-deck/2",)"}) {
    const std::string text = std::string("{") + std::string(format) +
                             R"("document":{"blocks":[{"id":1,"kind":"Paragraph","text":"x"}],"next_id":2},)"
                             R"("props":[{"target":{"Slide":0},"key":"layout","value":"title"}]})";
    auto deck = read(text);
    ASSERT_TRUE(deck) << format << ": " << deck.error();
    const std::uint64_t separator = deck->document.blocks()[0].id;
    EXPECT_EQ(deck->document.blocks()[0].text, "---");
    EXPECT_FALSE(deck->props.get(Target::slide(0), "layout"));
    ASSERT_TRUE(deck->props.get(Target::slide(separator), "layout")) << format;
    EXPECT_EQ(deck->props.get(Target::slide(separator), "layout")->display(), "title");
    EXPECT_FALSE(deck->props.can_undo()) << format;
  }
}

TEST(FileEnvelope, ReadingFailuresGiveOneSentence) {
  const std::string separated(kSeparated);
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"[1]", "not a Tessarine document (not a JSON object)"},
      {R"({"format":6})", "not a Tessarine document (format 6)"},
      {R"({"format":"tessarine-deck/"})", "not a Tessarine document (tessarine-deck/)"},
      {R"({"format":"tessarine-deck/six"})", "not a Tessarine document (tessarine-deck/six)"},
      {R"({"format":"tessarine-deck/-6"})", "not a Tessarine document (tessarine-deck/-6)"},
      {R"({"format":"tessarine-deck/4294967296"})", "not a Tessarine document (tessarine-deck/4294967296)"},
      {R"({"format":"other/6"})", "not a Tessarine document (other/6)"},
      {R"({"format":"tessarine-deck/7"})",
       "made by a newer Tessarine (tessarine-deck/7); this one reads up to tessarine-deck/6"},
      {R"({"format":"tessarine-deck/6"})", "the file has no document"},
      {R"({"format":"tessarine-deck/6","document":)" + separated + "}", "the file has no properties"},
      {envelope(R"({"blocks":[{"id":1,"kind":"Paragraph","text":"x"}],"leading_separator":false})"),
       "the document: invalid leading slide separator"},
      {R"({"document":)" + separated + R"(,"format":"tessarine-deck/6","props":7})",
       "the properties: invalid type: integer `7`, expected a sequence"},
      {envelope(kSeparated, R"(,"assets":{})"), "the document snapshot contains inline assets"},
      {envelope(kSeparated, R"(,"videoPosters":{"v.mp4":{"image":"p.png"}})"),
       "the video posters: missing field `revision`"},
      {envelope(kSeparated, R"(,"videoPosters":[])"), "the video posters: invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    auto got = read_metadata(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.error) << c.text;
  }
  EXPECT_FALSE(read_metadata("{").error().empty());
}

TEST(FileEnvelope, BrokenKeyframeTracksFailTheRead) {
  const std::string props =
      R"([{"target":{"Item":{"owner":{"Element":3},"collection":"keyframes","item":1}},"key":"address",)"
      R"("value":"opacity"},{"target":{"Item":{"owner":{"Element":3},"collection":"keyframes","item":1}},)"
      R"("key":"payload","value":"not a payload"},{"target":{"Element":3},"key":"@keyframes","value":"1"}])";
  auto got = read_metadata(R"({"document":)" + std::string(kSeparated) + R"(,"format":"tessarine-deck/6","props":)" +
                           props + "}");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("the keyframes: ")) << got.error();
  EXPECT_NE(got.error().find("(track 1 of"), std::string::npos) << got.error();
}

TEST(FileEnvelope, LegacyFreeVisibilityBecomesFreePlacement) {
  const std::string props = R"([{"target":{"Element":2},"key":"visibility","value":"free"}])";
  auto deck = read_metadata(R"({"document":)" + std::string(kSeparated) + R"(,"format":"tessarine-deck/6","props":)" +
                            props + "}");
  ASSERT_TRUE(deck) << deck.error();
  ASSERT_TRUE(deck->props.get(Target::element(2), "placement"));
  EXPECT_EQ(deck->props.get(Target::element(2), "placement")->display(), "free");
}

TEST(FileEnvelope, FormatTagsThatRead) {
  for (const std::string_view tag : {"tessarine-deck/+6", "tessarine-deck/006", "tessarine-deck/0"}) {
    const std::string text = R"({"document":)" + std::string(kSeparated) + R"(,"format":")" + std::string(tag) +
                             R"(","props":[]})";
    EXPECT_TRUE(read_metadata(text)) << tag;
  }
}

TEST(FileEnvelope, CurrentVersionForcesTheSeparatorFlag) {
  auto deck = read_metadata(envelope(
      R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---"},{"id":2,"kind":"Paragraph","text":"a"}],"leading_separator":false})"));
  ASSERT_TRUE(deck) << deck.error();
  EXPECT_TRUE(deck->document.has_leading_separator());
  EXPECT_EQ(deck->document.blocks().size(), 2u);
}

TEST(FileEnvelope, InlineAssetsOnlyThroughRead) {
  const std::string with_null = envelope(kSeparated, R"(,"assets":null)");
  EXPECT_TRUE(read(with_null));
  EXPECT_TRUE(read_metadata(with_null));
  EXPECT_TRUE(read(envelope(kSeparated, R"(,"assets":{})")));

  const std::string posters = R"(,"videoPosters":{"a.mp4":{"image":"p.png","revision":"r","extra":1},)"
                              R"("b.mp4":["q.png","s"]})";
  auto plain = read(envelope(kSeparated, R"(,"assets":{"p.png":"aGk="})" + posters));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain->assets.get("p.png"), (Bytes{'h', 'i'}));
  ASSERT_EQ(plain->assets.video_posters().size(), 1u);  // q.png is not among the pictures
  EXPECT_EQ(plain->assets.video_posters()[0].second, (VideoPoster{"p.png", "r"}));

  auto stored = read_metadata(envelope(kSeparated, posters));
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->assets.video_posters().size(), 2u);
  EXPECT_EQ(*stored->assets.video_poster("b.mp4"), (VideoPoster{"q.png", "s"}));

  const struct {
    std::string_view assets;
    std::string_view error;
  } bad[] = {
      {R"([])", "the file's pictures are not a table of names"},
      {R"({"p.png":"aGk"})", "the picture p.png is not base64"},
      {R"({"p.png":"aGl="})", "the picture p.png is not base64"},
      {R"({"p.png":5})", "the picture p.png is not base64"},
  };
  for (const auto& c : bad) {
    auto got = read(envelope(kSeparated, R"(,"assets":)" + std::string(c.assets)));
    ASSERT_FALSE(got) << c.assets;
    EXPECT_EQ(got.error(), c.error);
  }
}

TEST(FileEnvelope, MinimalDeckWritesThreeKeys) {
  const tsr_blocks::Editor document;
  const Props store;
  auto text = write_metadata(document, store, Assets{});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(top_keys(*text), (std::vector<std::string>{"document", "format", "props"}));
  EXPECT_EQ(text->find('\n'), std::string::npos);
  EXPECT_EQ(text->find(": "), std::string::npos);
  EXPECT_NE(text->find(R"("format":"tessarine-deck/6")"), std::string::npos);
}

TEST(FileEnvelope, WatermarksAndPostersOfUsedVideosAreWritten) {
  tsr_blocks::Editor document;
  Props store;
  store.restore_allocation_watermarks(0, 9);
  store.set(Target::element(3), "source", PropValue::text("clip.mp4"));
  Assets assets;
  assets.set_video_poster("clip.mp4", "r1", Bytes{1, 2});
  assets.set_video_poster("unused.mp4", "r1", Bytes{3});
  auto text = write_metadata(document, store, assets);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(top_keys(*text),
            (std::vector<std::string>{"document", "format", "propertyAllocations", "props", "videoPosters"}));
  EXPECT_NE(text->find(R"("propertyAllocations":{"group":0,"item":9})"), std::string::npos);
  EXPECT_EQ(text->find("unused.mp4"), std::string::npos);
  EXPECT_EQ(text->find("\"assets\""), std::string::npos);

  auto back = read_metadata(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->props.allocation_watermarks(), (std::pair<std::uint64_t, std::uint64_t>{0, 9}));
  EXPECT_EQ(*back->assets.video_poster("clip.mp4"), *assets.video_poster("clip.mp4"));
}

TEST(FileEnvelope, AllocationMembersThatAreNotCountsReadAsZero) {
  for (const std::string_view members :
       {R"({"group":-3,"item":2.5})", R"({"group":"7","item":null})", R"({})", R"([])"}) {
    auto deck = read_metadata(envelope(kSeparated, R"(,"propertyAllocations":)" + std::string(members)));
    ASSERT_TRUE(deck) << members << ": " << deck.error();
    EXPECT_EQ(deck->props.allocation_watermarks(), (std::pair<std::uint64_t, std::uint64_t>{0, 0})) << members;
  }
  // Group watermarks live above 2^62 (4611686018427387904).
  auto whole = read_metadata(
      envelope(kSeparated, R"(,"propertyAllocations":{"group":4611686018427387909,"item":12.0})"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->props.allocation_watermarks(),
            (std::pair<std::uint64_t, std::uint64_t>{groups::kGroupBit + 5, 12}));
}

TEST(FileEnvelope, PropertyIdsAreReservedInTheBlockDocument) {
  const struct {
    std::string_view value;
    bool reserves_42;
  } cases[] = {{"+42", true}, {"42", true}, {"-42", false}, {"abc", false}, {"18446744073709551616", false}};
  for (const auto& c : cases) {
    const std::string props = R"([{"target":{"Element":2},"key":"mask.element","value":")" +
                              std::string(c.value) + R"("}])";
    const std::string text =
        R"({"document":)" + std::string(kSeparated) + R"(,"format":"tessarine-deck/6","props":)" + props + "}";
    auto deck = read_metadata(text);
    ASSERT_TRUE(deck) << c.value << ": " << deck.error();
    EXPECT_EQ(deck->document.ids().is_used(42), c.reserves_42) << c.value;
    EXPECT_TRUE(deck->document.ids().is_used(2)) << c.value;
    EXPECT_NE(deck->document.allocate_id(), 42u);
  }

  // Element targets and item owners reserve their ids.
  const std::string props =
      R"([{"target":{"Element":70},"key":"x","value":1.0},)"
      R"({"target":{"Item":{"owner":{"Slide":90},"collection":"effects","item":1}},"key":"name","value":"blur"}])";
  auto deck = read_metadata(R"({"document":)" + std::string(kSeparated) + R"(,"format":"tessarine-deck/6","props":)" +
                            props + "}");
  ASSERT_TRUE(deck) << deck.error();
  EXPECT_TRUE(deck->document.ids().is_used(70));
  EXPECT_TRUE(deck->document.ids().is_used(90));
  EXPECT_FALSE(deck->document.ids().is_used(1u << 20));
}

TEST(FileEnvelope, GroupIdsDoNotMoveBlockIdsAboveTheGroupRange) {
  Props store;
  const std::uint64_t group = groups::kGroupBit + 5;
  store.set(Target::element(group), "name", PropValue::text("group"));
  store.set(Target::element(4), "mask.element", PropValue::text(std::to_string(group)));
  store.set_group_watermark(group);
  tsr_blocks::Editor document;
  auto text = write_metadata(document, store, Assets{});
  ASSERT_TRUE(text);
  auto back = read_metadata(*text);
  ASSERT_TRUE(back) << back.error();
  for (int i = 0; i < 3; ++i) EXPECT_LT(back->document.allocate_id(), groups::kGroupBit);
  EXPECT_TRUE(back->props.get(Target::element(group), "name"));
}

keyframes::Track number_track(keyframes::Address address, double value) {
  keyframes::NumKey k;
  k.value = value;
  return keyframes::Track{keyframes::Body{keyframes::NumberTrack{{}, {k}, {}}}, std::move(address),
                          keyframes::Repeat::Hold};
}

TEST(FileEnvelope, LargeDeckRoundTripsEqual) {
  const auto document = tsr_blocks::Editor::demo(1000);
  Props store;
  for (std::uint64_t i = 0; i < 20000; ++i) {
    store.set(Target::element(2 + i / 20), "key" + std::to_string(i % 20),
              i % 2 == 0 ? PropValue::number(static_cast<double>(i) / 4) : PropValue::text("t" + std::to_string(i)));
  }
  for (std::uint64_t i = 0; i < 300; ++i) {
    ASSERT_TRUE(keyframes::put(store, Owner::element(2 + i),
                               number_track(keyframes::Address::property("opacity"), static_cast<double>(i) / 300)));
  }
  ASSERT_TRUE(keyframes::check_store(store));
  auto text = write_metadata(document, store, Assets{});
  ASSERT_TRUE(text) << text.error();
  auto back = read_metadata(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->document.blocks(), document.blocks());
  EXPECT_EQ(back->document.to_json(), document.to_json());
  EXPECT_EQ(json_text::write(back->props.to_json()), json_text::write(store.to_json()));
  EXPECT_EQ(back->props.allocation_watermarks(), store.allocation_watermarks());
  EXPECT_EQ(write_metadata(back->document, back->props, back->assets), text);
}

TEST(FileEnvelope, DamagedEnvelopesGiveAValueOrASentence) {
  tsr_blocks::Editor document = tsr_blocks::Editor::demo(24);
  Props store;
  store.set(Target::element(3), "mask.element", PropValue::text("+7"));
  ASSERT_TRUE(keyframes::put(store, Owner::element(3), number_track(keyframes::Address::property("x"), 1)));
  Assets assets;
  store.set(Target::element(3), "source", PropValue::text("v.mp4"));
  assets.set_video_poster("v.mp4", "r", Bytes{1});
  const std::string text = *write_metadata(document, store, assets);
  ASSERT_TRUE(read_metadata(text));

  std::size_t values = 0;
  std::size_t errors = 0;
  const auto check = [&](const std::string& damaged) {
    for (const bool plain : {false, true}) {
      auto got = plain ? read(damaged) : read_metadata(damaged);
      if (got) {
        ++values;
      } else {
        ++errors;
        EXPECT_FALSE(got.error().empty());
      }
    }
  };
  for (std::size_t cut = 0; cut < text.size(); cut += 7) check(text.substr(0, cut));
  std::mt19937 random(20261219);
  const std::string_view replacements = "{}[]\":,0123456789-+.etrufalsn \\x";
  for (int round = 0; round < 1500; ++round) {
    std::string damaged = text;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % damaged.size();
      switch (random() % 3) {
        case 0:
          damaged[at] = replacements[random() % replacements.size()];
          break;
        case 1:
          damaged.erase(at, 1 + random() % 8);
          break;
        default:
          damaged.insert(at, 1, replacements[random() % replacements.size()]);
      }
      if (damaged.empty()) damaged = "x";
    }
    check(damaged);
  }
  EXPECT_GT(errors, 0u);
  EXPECT_GT(values, 0u);
}

// The document's own reading errors, worded and placed as they always were.
TEST(FileEnvelope, DocumentErrorsKeepTheirText) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {envelope(R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---"},{"id":2,"kind":"Paragraph"}]})"), "the document: missing field `text` at line 1 column 79"},
      {envelope(R"({"blocks":[],"blocks":[]})"), "the document: duplicate field `blocks` at line 1 column 21"},
      {envelope(R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---"},{"id":2,"kind":"Poem","text":"x"}]})"), "the document: unknown variant `Poem`, expected one of `Paragraph`, `Heading`, `Quote`, `Code`, `ListItem`, "
       "`NumberedList`, `Task`, `Toggle`, `Image`, `Table` at line 1 column 73"},
      {envelope(R"({"blocks":[{"id":-1,"kind":"Paragraph","text":"---"}]})"), "the document: invalid value: integer `-1`, expected u64 at line 1 column 19"},
      {envelope(R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---","embeds":[{"id":2,"offset":0,"kind":{"Image":{"path":7}}}]}]})"), "the document: invalid type: integer `7`, expected a string at line 1 column 105"},
      {envelope(R"({"blocks":[{"id":1,"kind":{"Heading":1,"Quote":2},"text":"---"}]})"), "the document: expected value at line 1 column 38"},
      {envelope("[]"), "the document: invalid length 0, expected struct Document with 3 elements at line 1 column 2"},
      {envelope("5"), "the document: invalid type: integer `5`, expected struct Document at line 1 column 1"},
      {envelope(R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---"}],"next_id":1.5})"), "the document: invalid type: floating point `1.5`, expected u64 at line 1 column 66"},
      {R"({"document":{"blocks":[],"leading_separator":"yes"},"format":"tessarine-deck/5","props":[]})", "the document: invalid type: string \"yes\", expected a boolean at line 1 column 38"},
  };
  for (const auto& c : cases) {
    auto got = read_metadata(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tsr_model::file
