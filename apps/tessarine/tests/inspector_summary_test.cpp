// The one-line summaries of folded sections, and the fitting, weight and
// size texts they are written with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessarine/inspector.hpp"
#include "tessarine/session_systems.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace insp = tessarine::inspector;
using tessarine::state::Studio;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_document_session::document::EditorDocument;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Items are offered in order and joined with " · " while the text stays within 28 characters. An
// item that would pass the budget is left out, but later ones are still tried. Only a first item
// that is too long by itself is cut.
TEST(FitSummary, ItemsFitTheBudget) {
  // The two strings sit on either side of the budget: 28 characters pass whole and leave no room
  // for "x", while 29 are cut to 27 plus the ellipsis, which is 28 again.
  const std::string s28(28, 'a'), s29(29, 'b');
  struct Case {
    std::vector<std::string> items;
    std::string want;
  };
  // "Helvetica Neue · Bold" is 14 + 3 + 4 = 21 characters. Adding "Italic" would make 30, so it is
  // dropped, while "Ok" makes 26 and is kept. An empty item takes no separator.
  const Case cases[] = {
      {{}, ""},
      {{s28, "x"}, s28},
      {{s29}, std::string(27, 'b') + "\u2026"},
      {{"Helvetica Neue", "Bold", "Italic"}, "Helvetica Neue \u00b7 Bold"},
      {{"Helvetica Neue", "Bold", "Italic", "Ok"}, "Helvetica Neue \u00b7 Bold \u00b7 Ok"},
      {{"", "Bold"}, "Bold"},
      {{"\u00e9\u00e9", "Bold"}, "\u00e9\u00e9 \u00b7 Bold"},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(insp::fit_summary(c.items), c.want) << c.want;
}

TEST(FitSummary, WeightsAndSizes) {
  EXPECT_EQ(insp::weight_title("600"), "Semibold");
  // Blanks around the stored number are ignored.
  EXPECT_EQ(insp::weight_title(" 400 "), "Regular");
  EXPECT_EQ(insp::weight_title("100"), "Thin");
  // A weight that is no number is shown as words: the hyphen becomes a space and the first letter
  // a capital.
  EXPECT_EQ(insp::weight_title("semi-bold"), "Semi bold");
  // Wrapping the number in an optional lets the calls below mix present and absent sides.
  const auto n = [](double v) { return std::optional(PropValue::number(v)); };
  EXPECT_EQ(insp::size_text(n(640), std::nullopt), "W 640");
  EXPECT_EQ(insp::size_text(PropValue::text("auto"), std::nullopt), "W auto");
  EXPECT_EQ(insp::size_text(std::nullopt, n(480)), "H 480");
  // With both sides present the letters W and H are dropped, and 480.4 is rounded to a whole
  // number.
  EXPECT_EQ(insp::size_text(n(640), n(480.4)), "640 \u00d7 480");
  // No size at all gives no text, which differs from an empty string.
  EXPECT_EQ(insp::size_text(std::nullopt, std::nullopt), std::nullopt);
}

// One slide: a title and two paragraphs (ids 10 to 12), the first
// paragraph selected.
class SummaryWorld : public ::testing::Test {
 protected:
  // Virtual so that a derived world can bring its own slide. SetUp calls it once the object is
  // fully built, so the override is the one that runs; a call from the constructor would not reach
  // it.
  virtual std::vector<Block> blocks() const {
    return {Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "A"),
            Block(12, BlockKind::Paragraph, "B")};
  }
  // The order matters: the entity needs its Studio before studio() can be used, and rederive must
  // have filled the deck from the editor's blocks before slide() can find a slide. If the ASSERT
  // fails, the test body is not run.
  void SetUp() override {
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(insp::InspectorPlugin{});
    app.world().insert_resource(tessarine::layout::Chrome{});
    doc = app.world().spawn(EditorDocument{tsr_blocks::Editor::create(blocks())});
    app.world().insert(doc, Studio::create(tsr_model::props::Props()).value());
    ASSERT_TRUE(tsr_document_session::document::activate_document(app.world(), doc));
    studio().rederive(app.world().get<EditorDocument>(doc)->editor);
    app.update();
    studio()->element = 11;
  }
  // Looks the component up on each call, so no reference is kept in the fixture across
  // app.update(). The entity must already hold a Studio, as the result is dereferenced unchecked.
  Studio& studio() { return app.world().get_mut<Studio>(doc)->get(); }
  Target slide() { return Target::slide(studio()->deck.slides.at(0).key); }
  // Takes a plain value, so it can only store. To remove a property, a test passes std::nullopt to
  // props.set directly.
  void set(const Target& t, std::string_view key, PropValue v) { studio()->props.set(t, key, std::move(v)); }
  std::string summary(std::string_view id) { return insp::summary(studio(), id); }

  ecs::App app;
  ecs::Entity doc{};
};

// The properties pile up on element 11 from step to step, so each expectation also covers what was
// stored before it.
TEST_F(SummaryWorld, ElementRules) {
  const Target el = Target::element(11);
  EXPECT_EQ(summary("el-appearance"), "Default");
  EXPECT_EQ(summary("el-arrange"), "");
  EXPECT_EQ(summary("el-text"), "");
  set(el, "size", PropValue::number(100));
  // A size of 100 is the normal size, so storing it adds nothing to the summary.
  EXPECT_EQ(summary("el-text"), "");
  set(el, "size", PropValue::number(120));
  set(el, "font", PropValue::text("Helvetica Neue"));
  EXPECT_EQ(summary("el-text"), "Helvetica Neue \u00b7 120 %");
  set(el, "weight", PropValue::text("600"));
  set(el, "italic", PropValue::boolean(true));
  // "Helvetica Neue · 120 %" already has 22 characters. Another separator and "Italic" would make
  // 31, so the second new item is left out as well.
  EXPECT_EQ(summary("el-text"), "Helvetica Neue \u00b7 120 %");  // "Semibold" does not fit
  set(el, "opacity", PropValue::number(40));
  EXPECT_EQ(summary("el-appearance"), "Opacity 40 %");
  set(el, "mask", PropValue::text("none"));
  set(el, "mask.feather", PropValue::number(4));
  set(el, "mask.invert", PropValue::boolean(true));
  // Feather and invert are stored but stay silent while the mask itself is "none".
  EXPECT_EQ(summary("el-mask"), "");
  set(el, "mask", PropValue::text("rounded-rectangle"));
  // "feather 4" would pass the budget; the shorter "inverted" still fits.
  EXPECT_EQ(summary("el-mask"), "Rounded rectangle \u00b7 inverted");
  set(el, "mask", PropValue::text("ellipse"));
  // Feather is offered before "inverted". After "Rounded rectangle" it would reach 29 characters,
  // but the shorter "Ellipse" leaves room for it at 19, and then "inverted" is the one that no
  // longer fits.
  EXPECT_EQ(summary("el-mask"), "Ellipse \u00b7 feather 4");  // 30 characters with "inverted"
  EXPECT_EQ(summary("dk-document"), "");
  EXPECT_EQ(summary("el-motion-path"), "");
  EXPECT_EQ(summary("el-media"), "");  // not a media element
}

TEST_F(SummaryWorld, SlideRules) {
  EXPECT_EQ(summary("sl-builds"), "None");
  // The title counts as an element too.
  EXPECT_EQ(summary("sl-layers"), "3 elements");
  EXPECT_EQ(summary("notes"), "None");
  set(slide(), "notes", PropValue::text("\r\n   \r\nFirst line\r\nSecond"));
  // Blank lines are skipped, the one holding only spaces included, and the carriage return does
  // not end up in the text.
  EXPECT_EQ(summary("notes"), "First line");
  set(slide(), "header-left", PropValue::text("A"));
  set(slide(), "header-right", PropValue::text("B"));
  // Two filled positions are named; a third turns the text into a count.
  EXPECT_EQ(summary("sl-header"), "Top left \u00b7 Top right");
  set(slide(), "footer-left", PropValue::text("C"));
  EXPECT_EQ(summary("sl-header"), "3 positions");
  set(slide(), "inset-top", PropValue::number(0));
  // A stored 0 still counts as set, and it is written without a sign.
  EXPECT_EQ(summary("sl-layout-spacing"), "Top 0");
  set(slide(), "inset-top", PropValue::number(12));
  set(slide(), "inset-bottom", PropValue::number(-8));
  // Values other than 0 carry their sign, so 12 reads "+12".
  EXPECT_EQ(summary("sl-layout-spacing"), "Top +12 \u00b7 Bottom -8");
  set(slide(), "transition", PropValue::text("fade"));
  const std::string fade = summary("sl-transition");
  // No duration was stored, so 0.6 s is the default one. Only the end is compared, which leaves
  // the transition's display name free to change.
  EXPECT_TRUE(fade.ends_with(" \u00b7 0.6 s")) << fade;
  set(slide(), "transition", PropValue::text("none"));
  // With no transition the duration is left out.
  EXPECT_EQ(summary("sl-transition"), "None");
  set(slide(), "z-reflection", PropValue::boolean(false));
  EXPECT_EQ(summary("sl-surface"), "Off");
}

TEST_F(SummaryWorld, EffectAndPresetCounts) {
  EXPECT_EQ(summary("el-effects"), "");
  EXPECT_EQ(summary("dk-presets"), "None");
  const auto owner = tsr_model::props::Owner::element(11);
  ASSERT_TRUE(tsr_model::effects::add(studio()->props, owner, "glow"));
  // A single effect is shown by its name. The expected text comes from the same lookup, so a
  // renamed effect does not break the test.
  EXPECT_EQ(summary("el-effects"), tsr_deck::effects::name_in(studio()->props, "glow"));
  ASSERT_TRUE(tsr_model::effects::add(studio()->props, owner, "glow"));
  // Two effects of the same type count as two; duplicates are not merged.
  EXPECT_EQ(summary("el-effects"), "2 effects");
  tsr_model::effects::save_preset(studio()->props, "Warm", {{{"type", PropValue::text("glow")}}});
  EXPECT_EQ(summary("dk-presets"), "1 preset");
}

TEST_F(SummaryWorld, DeckThemeSceneAndLook) {
  const Target deck = Target::deck();
  // Storing std::nullopt removes the property, so the deck falls back to its default.
  const auto unset = [&](std::string_view key) { studio()->props.set(deck, key, std::nullopt); };
  for (const char* id : {"dk-scene", "dk-look", "dk-atmosphere", "dk-camera-fx"}) EXPECT_EQ(summary(id), "Off") << id;
  EXPECT_EQ(summary("dk-theme"), "Default");
  set(deck, "theme.spacing", PropValue::text("tight"));  // not a customisation
  EXPECT_EQ(summary("dk-theme"), "Default");
  set(deck, "theme.token.accent", PropValue::text("#ff0000"));
  EXPECT_EQ(summary("dk-theme"), "Custom");

  const auto& themes = tsr_model::themes::catalog();
  // Guards the front() calls below, which are undefined on an empty catalog.
  ASSERT_FALSE(themes.empty());
  set(deck, "theme.name", PropValue::text(themes.front().id()));
  const std::string title = themes.front().title();
  // A named theme with a changed token shows both facts, the title first.
  EXPECT_EQ(summary("dk-theme"), title + " \u00b7 Custom");
  unset("theme.token.accent");
  EXPECT_EQ(summary("dk-theme"), title);
  set(deck, "theme.arrangement", PropValue::text("ribbon"));
  const auto arrangement = tsr_deck::spatial::arrangement(studio()->props);
  // The look and atmosphere checks further down also rely on this: they need a spatial arrangement
  // to stay set until it is removed near the end.
  ASSERT_TRUE(arrangement.is_spatial());
  // The arrangement comes before the theme's title.
  EXPECT_EQ(summary("dk-theme"), arrangement.title() + " \u00b7 " + title);
  unset("theme.name");

  set(deck, "theme.scene", PropValue::text("stars"));
  EXPECT_EQ(summary("dk-scene"), "1 part");
  set(deck, "theme.scene", PropValue::text("stars + sky + unknown"));
  EXPECT_EQ(summary("dk-scene"), "2 parts");  // a name of no part is not counted

  set(deck, "look.bloom", PropValue::boolean(true));
  EXPECT_EQ(summary("dk-look"), "Bloom");
  set(deck, "look.dof", PropValue::boolean(true));
  EXPECT_EQ(summary("dk-look"), "Bloom \u00b7 Depth of field");

  // Volumetric fog counts whatever the fog mode.
  set(deck, "look.fog.volumetric", PropValue::boolean(true));
  EXPECT_EQ(summary("dk-atmosphere"), "Volumetric");
  set(deck, "look.fog", PropValue::text("linear"));
  set(deck, "look.environment", PropValue::text("studio"));
  // The order is fixed and does not follow the order of storing. At 30 characters this text is
  // longer than the 28 that fit_summary allows, so that budget does not apply to this section.
  EXPECT_EQ(summary("dk-atmosphere"), "Environment \u00b7 Fog \u00b7 Volumetric");

  set(deck, "look.ssao", PropValue::boolean(true));
  EXPECT_EQ(summary("dk-camera-fx"), "1 on");
  set(deck, "look.vignette", PropValue::number(0));  // at 0 a lens effect is off
  set(deck, "look.antialias", PropValue::text("fxaa"));
  set(deck, "look.exposure", PropValue::text("auto"));
  set(deck, "look.motion-blur", PropValue::number(25));
  // The four are ssao, antialias, automatic exposure and motion blur. The vignette at 0 is stored
  // but not counted.
  EXPECT_EQ(summary("dk-camera-fx"), "4 on");

  // A flat deck resolves no depth of field and no atmosphere.
  unset("theme.arrangement");
  // look.dof is still stored as true here; it is only no longer resolved, while bloom does not
  // depend on the arrangement.
  EXPECT_EQ(summary("dk-look"), "Bloom");
  EXPECT_EQ(summary("dk-atmosphere"), "Off");
  // All camera properties are still stored, yet none counts without a spatial arrangement.
  EXPECT_EQ(summary("dk-camera-fx"), "Off");
}

// A video, a webcam, a window capture and a web page (ids 20 to 23).
class MediaSummaryWorld : public SummaryWorld {
 protected:
  // The block is a paragraph holding only the placeholder text; the embed makes it a media
  // element. Embed ids are ten times the block id, 200 to 230 here, clear of the block ids.
  static Block media(std::uint64_t id, tsr_blocks::MediaKind kind) {
    Block block(id, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
    block.embeds.push_back({id * 10, 0, tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{kind, "source"}}});
    return block;
  }
  // Replaces the title and paragraphs altogether, so the id 11 that SetUp selects names no block
  // here and the test must select an element itself.
  std::vector<Block> blocks() const override {
    using tsr_blocks::MediaKind;
    return {media(20, MediaKind::Video), media(21, MediaKind::Webcam), media(22, MediaKind::Window),
            media(23, MediaKind::WebPage)};
  }
};

TEST_F(MediaSummaryWorld, MediaSaysWhereItPlays) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {20, "Plays here"},
      {21, "Uses the presentation webcam"},
      {22, "Asks for permission when shown"},
      {23, "Not available here"},
  };
  for (const auto& [id, text] : cases) {
    studio()->element = id;
    // Without a current element the summary would say nothing about media, so a wrong id stops the
    // test here and is not mistaken for a wrong text.
    ASSERT_NE(studio()->current_element(), nullptr) << id;
    EXPECT_EQ(summary("el-media"), text) << id;
  }
}

}  // namespace
