/*
 * Checks how effort levels, accounts and capabilities are read from JSON, and how effort levels
 * are written back. Most tests are tables that pass a text to parse_as and compare the record, or
 * expect no value at all. No server or session is involved.
 */
#include <gtest/gtest.h>

#include "json_text/write.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_cloud_client/effort.hpp"

namespace tsr_cloud_client::cloud {
namespace {

TEST(Effort, IdsLabelsAndOrder) {
  struct Case {
    Effort effort;
    std::string_view id, label;
  };
  // Id and label differ in more than case for the last level: its id is "max", but people see
  // "Ultra". Stored and sent data must use the id.
  const Case cases[] = {{Effort::Light, "light", "Light"},
                        {Effort::Medium, "medium", "Medium"},
                        {Effort::High, "high", "High"},
                        {Effort::Max, "max", "Ultra"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.effort.id(), c.id);
    EXPECT_EQ(c.effort.label(), c.label) << c.id;
    EXPECT_EQ(Effort::from_id(c.id), c.effort) << c.id;
  }
  EXPECT_LT(Effort(Effort::Light), Effort(Effort::Medium));
  EXPECT_LT(Effort(Effort::High), Effort(Effort::Max));
  // Ids match exactly, with no trimming or change of case, and labels are not accepted in their
  // place.
  for (std::string_view text : {"Light", " light", "light ", "LIGHT", "", "ultra", "Ultra"})
    EXPECT_EQ(Effort::from_id(text), std::nullopt) << "'" << text << "'";
}

TEST(Effort, RoundTripsThroughJson) {
  for (Effort e : {Effort::Light, Effort::Medium, Effort::High, Effort::Max}) {
    const std::string text = json_text::write(e.to_json());
    EXPECT_EQ(text, "\"" + std::string(e.id()) + "\"");
    EXPECT_EQ(parse_as<Effort>(text), e) << text;
  }
}

TEST(Effort, ReadsFromJson) {
  EXPECT_EQ(parse_as<Effort>(R"("max")"), Effort(Effort::Max));
  // An object whose one key is the id, with a null value, is accepted as well as the plain string.
  EXPECT_EQ(parse_as<Effort>(R"({"high":null})"), Effort(Effort::High));
  EXPECT_FALSE(parse_as<Effort>(R"("Ultra")").has_value());
  // The reader is used directly because its own message names the valid ids, while parse_as
  // reports a general sentence, as the capabilities test shows.
  const json_text::Reader reader;
  auto refused = reader.read<Effort>(*json_text::parse(R"("huge")"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find("`light`, `medium`, `high`, `max`"), std::string::npos)
      << refused.error().message;
}

TEST(Account, NameTable) {
  struct Case {
    std::string_view json, want;
  };
  // The trimmed display name comes first, then the part of the email before the first @, then
  // "Participant". Trimming also removes wide and no-break spaces. The email part is not trimmed,
  // so " ada @example.com" gives " ada ". An empty part, as in "@example.com", counts as no name.
  const Case cases[] = {
      {R"({"account":{"user_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","display_name":"  Ada Lovelace  "}})",
       "Ada Lovelace"},
      {R"({"account":{"user_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","display_name":"   "},"email":"grace@x.org"})",
       "grace"},
      {R"({"account":{"user_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","display_name":"\u3000Bo\u00a0"}})",
       "Bo"},
      {R"({"email":"ada@example.com"})", "ada"},
      {R"({"email":" ada @example.com"})", " ada "},
      {R"({"email":"a@b@c"})", "a"},
      {R"({"email":"@example.com"})", "Participant"},
      {R"({"email":"no-at-sign"})", "Participant"},
      {R"({})", "Participant"},
      {R"({"account":null,"email":null})", "Participant"},
  };
  for (const auto& c : cases) {
    auto account = parse_as<Account>(c.json);
    ASSERT_TRUE(account.has_value()) << c.json;
    EXPECT_EQ(account->name(), c.want) << c.json;
  }
}

TEST(Account, Reading) {
  struct Case {
    std::string_view json;
    bool ok;
  };
  // Missing and null members are fine and unknown ones are ignored, but an account object needs a
  // valid user_id. A repeated member is refused. One unknown effort fails the whole record; it is
  // not skipped.
  const Case cases[] = {
      {R"({"account":null})", true},
      {R"({"email":"a@b"})", true},
      {R"({"account":{"user_id":"67e55044-10b1-426f-9247-bb680e5fe0c8"},"other":1})", true},
      {R"({"account":{"display_name":"Ada"}})", false},  // no user_id
      {R"({"account":{"user_id":"not-a-uuid"}})", false},
      {R"({"email":5})", false},
      {R"({"email":"a@b","email":"c@d"})", false},
      {R"({"efforts":["light","huge"]})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_as<Account>(c.json).has_value(), c.ok) << c.json;

  auto with = parse_as<Account>(R"({"efforts":["light","max"]})");
  ASSERT_TRUE(with.has_value());
  EXPECT_EQ(with->efforts, (std::vector<Effort>{Effort::Light, Effort::Max}));
  // A missing list and a null one both read as empty.
  EXPECT_TRUE(parse_as<Account>(R"({})")->efforts.empty());
  EXPECT_TRUE(parse_as<Account>(R"({"efforts":null})")->efforts.empty());
}

TEST(Capabilities, Reading) {
  const std::string_view profile =
      R"({"effort":"high","default_output":"sq","native_outputs":[{"id":"sq","label":"Square","aspect_ratio":"1:1","width":1024,"height":1024}]})";
  // The outer object is left open on purpose, so that each use can add members before closing it.
  const std::string base =
      std::string(R"({"revision":"r1","efforts":[)") + std::string(profile) + "]";
  auto plain = parse_as<Capabilities>(base + "}");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->revision, "r1");
  // Custom models are optional, while the refused table shows that revision and efforts are not.
  EXPECT_TRUE(plain->custom_models.empty());
  ASSERT_EQ(plain->efforts.size(), 1u);
  EXPECT_EQ(plain->efforts[0].effort, Effort(Effort::High));
  EXPECT_EQ(plain->efforts[0].native_outputs[0].width, 1024u);

  auto custom = parse_as<Capabilities>(
      base +
      R"(,"custom_models":[{"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","model":"m","provider":"p","efforts":[)" +
      std::string(profile) + "]}]}");
  ASSERT_TRUE(custom.has_value());
  ASSERT_EQ(custom->custom_models.size(), 1u);
  EXPECT_EQ(custom->custom_models[0].model, "m");

  struct Case {
    std::string json;
    std::string_view why;
  };
  // A width must be a whole number that fits in 32 bits without a sign. 4294967296 is one too
  // many, and the check after the loop accepts 4294967295.
  const Case refused[] = {
      {R"({"efforts":[]})", "no revision"},
      {R"({"revision":"r"})", "no efforts"},
      {R"({"revision":"r","efforts":[{"effort":"high","default_output":"a","native_outputs":[{"id":"a","label":"A","aspect_ratio":"1:1","width":-1,"height":1}]}]})",
       "negative width"},
      {R"({"revision":"r","efforts":[{"effort":"high","default_output":"a","native_outputs":[{"id":"a","label":"A","aspect_ratio":"1:1","width":1.5,"height":1}]}]})",
       "fractional width"},
      {R"({"revision":"r","efforts":[{"effort":"high","default_output":"a","native_outputs":[{"id":"a","label":"A","aspect_ratio":"1:1","width":4294967296,"height":1}]}]})",
       "width over u32"},
  };
  for (const auto& c : refused) {
    auto got = parse_as<Capabilities>(c.json);
    ASSERT_FALSE(got.has_value()) << c.why;
    // Every cause gives the same sentence, so the row's "why" is what tells a failed row apart.
    EXPECT_EQ(got.error(), "Could not read the Vandrel response") << c.why;
  }
  EXPECT_TRUE(
      parse_as<Capabilities>(
          R"({"revision":"r","efforts":[{"effort":"high","default_output":"a","native_outputs":[{"id":"a","label":"A","aspect_ratio":"1:1","width":4294967295,"height":1}]}]})")
          .has_value());
}

}  // namespace
}  // namespace tsr_cloud_client::cloud
