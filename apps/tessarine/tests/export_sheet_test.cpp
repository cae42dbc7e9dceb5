// The export sheet in a headless world: its nodes under the work area, the
// form and tabs that follow the plan, the texts that say what the export
// makes, the open and close motion, and the state dump's export line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/export/plugin.hpp"
#include "tessarine/export/sheet.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace {

namespace ex = tessarine::export_;
namespace spec = tsr_design::form::spec;
using ex::plan::Format;
using shell_test::ShellApp;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using namespace std::chrono_literals;

// A headless app with the export plugins and a deck built from titles, ready after one frame. The
// tests change the plan through set or the chrome flag, step a frame, and then read the sheet's
// parts back from the world. The helpers look their entities up again on each call, so no entity
// id is held between frames.
struct SheetApp : ShellApp {
  // One slide per title; a title given as "Title+" has two paragraphs after it.
  explicit SheetApp(std::vector<std::string> titles = {"Welcome", "Second", "Third"}) : ShellApp(1600, 0) {
    app.add_plugins(ex::ExportPlugin{});
    app.add_plugins(ex::DocumentExportPlugin{});
    world().insert_resource(tessarine::engine::Engine());
    world().init_resource<deck_runtime::assets::ResolvedSlideImages>();
    std::vector<Block> blocks;
    std::uint64_t id = 1;
    for (auto title : titles) {
      // For the titles "Welcome", "Builds+", "Third" the blocks are heading 1, divider 2, heading
      // 3 ("Builds", its plus sign removed), paragraphs 4 and 5, divider 6 and heading 7. Ids rise
      // through the whole deck, so no two blocks share one.
      const bool builds = title.ends_with('+');
      if (builds) title.pop_back();
      // A divider goes between slides, not before the first one; a leading divider would be a
      // block the title list did not ask for.
      if (!blocks.empty()) blocks.emplace_back(id++, BlockKind::Paragraph, "---");
      blocks.emplace_back(id++, BlockKind::heading(1), title);
      if (builds) {
        blocks.emplace_back(id++, BlockKind::Paragraph, "First point");
        blocks.emplace_back(id++, BlockKind::Paragraph, "Second point");
      }
    }
    // The editor is replaced first and the studio derived from it next, so the first frame already
    // sees the wanted slides and the tests can read the summary without another step.
    editor() = tsr_blocks::Editor::create(std::move(blocks));
    studio().rederive(editor());
    step();
  }
  ex::Export& exporting() { return world().resource_mut<ex::Export>()->get(); }
  ex::plan::Options& options() { return exporting().options; }
  ecs::Entity sheet() { return single<ex::Sheet>(); }
  const ex::Sheet& state() { return *world().get<ex::Sheet>(sheet()); }
  ecs::Entity part(ex::PartKind kind) {
    // The first entity of the kind wins, and a kind that is not in the world gives the null
    // entity.
    for (const auto& [e, p] : world().query<ecs::Entity, const ex::Part>())
      if (p.kind == kind) return e;
    return ecs::Entity::null();
  }
  std::string text(ex::PartKind kind) {
    // A part without a text component gives a marker string, so a comparison fails with readable
    // output. An empty text stays distinguishable from it, which the check for no problem relies
    // on.
    const auto* t = world().get<ui::Text>(part(kind));
    return t ? t->text : std::string("<no text>");
  }
  bool shown(ex::PartKind kind) { return node(part(kind)).display != ui::Display::None; }
  std::vector<std::string> section_keys() {
    std::vector<std::string> out;
    for (const auto& s : world().get<spec::Form>(single<ex::ExportForm>())->sections) out.push_back(s.key);
    return out;
  }
  std::vector<std::string> row_labels() {
    std::vector<std::string> out;
    for (const auto& s : world().get<spec::Form>(single<ex::ExportForm>())->sections)
      for (const auto& r : s.rows) out.push_back(r.label);
    return out;
  }
  // Edits the plan as the form does, by a message under the field's id, instead of writing to the
  // options. The step is part of the helper because the message has to be read by a system before
  // the options, form and texts follow. Values are sent as text even when they look like numbers,
  // such as the scale "2".
  void set(ex::plan::Field field, std::string value) {
    spec::FormEdit edit;
    edit.key = ex::plan::field_id(field);
    edit.value = tsr_model::props::PropValue::text(std::move(value));
    world().write_message(std::move(edit));
    step();
  }
};

bool has(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

TEST(ExportSheet, OneSheetPerWorkAreaWithFourTabsInOrder) {
  SheetApp a;
  ASSERT_FALSE(a.sheet().is_null());
  const auto parent = a.world().parent(a.sheet());
  ASSERT_TRUE(parent);
  EXPECT_TRUE(a.world().has<tessarine::layout::WorkArea>(*parent));
  EXPECT_EQ(a.node(a.sheet()).display, ui::Display::None) << "closed at first";
  std::vector<std::string> titles;
  for (const auto& [e, label] : a.world().query<ecs::Entity, const ex::TabLabel>())
    titles.push_back(a.world().get<ui::Text>(e)->text);
  // The titles are compared in the order the query yields them, so this checks the order as well
  // as the set of tabs.
  EXPECT_EQ(titles, (std::vector<std::string>{"PDF", "Images", "Movie", "Markdown"}));
  // The chosen format starts as PDF, so that tab must be selected and the other three must not be.
  for (const auto& [e, tab] : a.world().query<ecs::Entity, const ex::FormatTab>())
    EXPECT_EQ(a.world().get<tsr_design::tokens::Selected>(e)->value, tab.format == Format::Pdf);
  EXPECT_EQ(a.text(ex::PartKind::Summary), "3 pages \u00B7 3 slides");
}

TEST(ExportSheet, TheFormFollowsTheFormatAndTheRange) {
  SheetApp a;
  EXPECT_EQ(a.section_keys(), (std::vector<std::string>{"ex-slides", "ex-pdf"}));
  EXPECT_FALSE(has(a.row_labels(), "Slides"));
  a.set(ex::plan::Field::Range, "custom");
  EXPECT_TRUE(has(a.row_labels(), "Slides")) << "a custom range types its slides";
  a.set(ex::plan::Field::Range, "current");
  EXPECT_FALSE(has(a.row_labels(), "Slides"));

  a.set(ex::plan::Field::Format, "markdown");
  // Markdown drops the slide section altogether, because it writes the whole deck and has no range
  // to choose.
  EXPECT_EQ(a.section_keys(), (std::vector<std::string>{"ex-markdown"}));
  EXPECT_FALSE(has(a.row_labels(), "Slide dividers"));
  EXPECT_FALSE(a.shown(ex::PartKind::Rendered));
  EXPECT_TRUE(a.shown(ex::PartKind::MarkdownArea));
  a.set(ex::plan::Field::MarkdownFlavor, "github");
  EXPECT_TRUE(has(a.row_labels(), "Slide dividers")) << "dividers are GitHub's";

  a.set(ex::plan::Field::Format, "images");
  EXPECT_EQ(a.section_keys(), (std::vector<std::string>{"ex-slides", "ex-images"}));
  EXPECT_TRUE(a.shown(ex::PartKind::Rendered));
  const auto* values = a.world().get<spec::InstanceValues>(a.single<ex::ExportForm>());
  EXPECT_EQ(values->values.get("ex.format").value, spec::Value::Text("images"));
  // The range was set to "current" before the switch to Markdown, whose form does not show it. The
  // value must survive that detour and be there again for Images.
  EXPECT_EQ(values->values.get("ex.range").value, spec::Value::Text("current"));

  a.set(ex::plan::Field::Format, "movie");
  EXPECT_EQ(a.options().format, Format::Movie);
  EXPECT_EQ(a.section_keys(), (std::vector<std::string>{"ex-slides", "ex-movie"}));
}

TEST(ExportSheet, ATabClickChoosesItsFormat) {
  SheetApp a;
  const auto tab = [&](Format format) {
    for (const auto& [e, t] : a.world().query<ecs::Entity, const ex::FormatTab>())
      if (t.format == format) return e;
    return ecs::Entity::null();
  };
  // The click event is triggered on the tab entity itself, so neither a pointer position nor
  // picking takes part. The frame after it lets the form and tab states follow the new format.
  const auto click = [&](Format format) {
    (void)a.world().trigger_targets(ui::Pointer<ui::Click>{}, tab(format));
    a.step();
  };
  EXPECT_FALSE(a.world().get<tsr_design::tokens::Disabled>(tab(Format::Movie))->value);
  click(Format::Movie);
  EXPECT_EQ(a.options().format, Format::Movie);
  click(Format::Markdown);
  EXPECT_EQ(a.options().format, Format::Markdown);
  EXPECT_TRUE(a.world().get<tsr_design::tokens::Selected>(tab(Format::Markdown))->value);
  EXPECT_FALSE(a.world().get<tsr_design::tokens::Selected>(tab(Format::Pdf))->value);
  for (const auto& [e, label] : a.world().query<ecs::Entity, const ex::TabLabel>()) {
    // The label's colour has to follow the selection too: the chosen tab's label uses foreground
    // token 14 and the other three use 15.
    const std::uint8_t want = label.format == Format::Markdown ? 14 : 15;
    EXPECT_EQ(a.world().get<tsr_design::tokens::Fg>(e)->tok.id, want) << ex::plan::id(label.format);
  }
}

TEST(ExportSheet, TextsSayWhatTheExportMakes) {
  struct Case {
    const char* what;
    std::vector<std::string> titles;
    std::vector<std::pair<ex::plan::Field, std::string>> edits;
    std::string summary;
    std::string in_description;
  };
  // The counts come from the plan. With a page per build step the second slide gives three pages,
  // one before any click and one after each of its two paragraphs, so 1 + 3 + 1 = 5. Scale 2
  // doubles 1920 × 1080 to 3840 × 2160, and picture names carry a two-digit number even when there
  // is a single slide.
  const std::vector<Case> cases = {
      {"per slide", {"Welcome", "Builds+", "Third"}, {}, "3 pages \u00B7 3 slides", "13.33 \u00D7 7.5 in pages"},
      {"per build step", {"Welcome", "Builds+", "Third"}, {{ex::plan::Field::PdfPages, "build"}},
       "5 pages \u00B7 3 slides", "a page for each click"},
      {"one picture", {"Welcome"}, {{ex::plan::Field::Format, "images"}}, "1 PNG file \u00B7 1920 \u00D7 1080",
       "(01-welcome.png)"},
      {"twelve JPEGs",
       {"Welcome", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
       {{ex::plan::Field::Format, "images"}, {ex::plan::Field::ImageFormat, "jpeg"}, {ex::plan::Field::Scale, "2"}},
       "12 JPEG files \u00B7 3840 \u00D7 2160", "(01-welcome.jpg)"},
      {"GitHub", {"Only"}, {{ex::plan::Field::Format, "markdown"}, {ex::plan::Field::MarkdownFlavor, "github"}},
       "GitHub Markdown \u00B7 1 slide", "The whole deck as text"},
      {"flat pictures", {"Welcome"}, {{ex::plan::Field::PdfText, "flat"}}, "1 page \u00B7 1 slide",
       "text cannot be selected or searched"},
  };
  for (const auto& c : cases) {
    SheetApp a(c.titles);
    // Both build cases use the same animated deck, so the difference between 3 and 5 pages comes
    // from the page setting alone.
    if (c.what == std::string("per build step") || c.what == std::string("per slide")) {
      // The second slide's two paragraphs build in on clicks.
      const auto& slide = a.studio()->deck.slides.at(1);
      for (const auto& element : slide.elements)
        if (element.kind == tsr_model::deck::ElementKind::Paragraph)
          a.studio()->props.set(tsr_model::props::Target::element(element.id), "animate-in",
                                tsr_model::props::PropValue::text("fade"));
    }
    // Edits run in the listed order, one frame apiece, so a format is in place before the settings
    // that belong to it.
    for (const auto& [field, value] : c.edits) a.set(field, value);
    // The "per slide" case has no edits and so no frame of its own; without this step its texts
    // would be read before the animation properties had been seen.
    a.step();
    EXPECT_EQ(a.text(ex::PartKind::Summary), c.summary) << c.what;
    EXPECT_NE(a.text(ex::PartKind::Description).find(c.in_description), std::string::npos)
        << c.what << ": " << a.text(ex::PartKind::Description);
  }
  EXPECT_EQ(ex::hold_text(2), "2 s");
  EXPECT_EQ(ex::hold_text(0.5F), "0.5 s");
  // At most two decimals are kept and trailing zeros are dropped, so 0.125 rounds to 0.13 while 2
  // shows no decimals at all.
  EXPECT_EQ(ex::hold_text(0.125F), "0.13 s");
}

TEST(ExportSheet, AProblemDisablesExport) {
  SheetApp a;
  const auto disabled = [&] {
    return a.world().get<tsr_design::tokens::Disabled>(a.part(ex::PartKind::ExportButton))->value;
  };
  EXPECT_EQ(a.text(ex::PartKind::Problem), "");
  EXPECT_FALSE(disabled());
  // Custom starts with no slides typed, which is a problem and not a fallback to all slides. The
  // summary still counts, and gives zero.
  a.set(ex::plan::Field::Range, "custom");
  EXPECT_EQ(a.text(ex::PartKind::Problem), "Type the slides to export, for example 1-3, 5");
  EXPECT_EQ(a.text(ex::PartKind::Summary), "0 pages \u00B7 0 slides");
  EXPECT_TRUE(disabled());
  // A range includes both its ends, so "2-3" is two slides, and with it the button works again
  // without the format or range being touched.
  a.set(ex::plan::Field::Slides, "2-3");
  EXPECT_EQ(a.text(ex::PartKind::Summary), "2 pages \u00B7 2 slides");
  EXPECT_FALSE(disabled());
}

TEST(ExportSheet, OpeningTakesAFifthOfASecondAndClearsTheFocus) {
  SheetApp a;
  const ecs::Entity field = a.world().spawn(ui::Node{});
  // Something must hold the focus beforehand, or the check that opening clears it would pass
  // without proving anything.
  a.world().init_resource<ui::InputFocus>().set(field);
  a.chrome().set_export_sheet(true);
  a.step();
  EXPECT_FALSE(a.world().get_resource<ui::InputFocus>()->entity) << "opening clears the focus";
  EXPECT_EQ(a.state().progress, 0.0F) << "the frame of the change only asks for the next";
  EXPECT_NE(a.node(a.sheet()).display, ui::Display::None);
  EXPECT_TRUE(a.world().get_resource<tsr_design::popover::PopoverState>()->held("export"));
  // A whole second would finish the 0.2 s motion in one go; the cap on a frame's share keeps a
  // slow frame from skipping the slide.
  a.step(1s);
  EXPECT_FLOAT_EQ(a.state().progress, 1.0F / 6.0F) << "never more than a sixth in one frame";
  EXPECT_TRUE(ex::animating(a.world()));
  int frames = 1;
  // Each 20 ms frame adds a tenth. From 1/6, eight frames reach about 0.967 and the ninth
  // completes it, which with the long frame makes ten. The limit of 100 ends the loop if progress
  // ever stalls.
  while (a.state().progress < 1.0F && frames < 100) {
    a.step(20ms);
    ++frames;
  }
  EXPECT_EQ(frames, 10) << "0.2 s at 20 ms a frame, after the first long frame";
  EXPECT_FALSE(ex::animating(a.world()));
  EXPECT_NEAR(a.world().get<ui::UiTransform>(a.sheet())->translation.y.value, 0.0F, 1e-3F);

  a.chrome().set_export_sheet(false);
  a.step();
  // The hold on the popover ends in the closing frame and does not wait for the sheet to slide
  // out.
  EXPECT_FALSE(a.world().get_resource<tsr_design::popover::PopoverState>()->held("export"));
  // Twenty frames are 0.4 s, twice the motion's length, which leaves room for the first frame that
  // makes no progress.
  for (int i = 0; i < 20; ++i) a.step(20ms);
  EXPECT_EQ(a.state().progress, 0.0F);
  EXPECT_EQ(a.node(a.sheet()).display, ui::Display::None);
  EXPECT_NEAR(a.world().get<ui::UiTransform>(a.sheet())->translation.y.value, -100.0F, 1e-3F) << "above its place";
}

TEST(ExportSheet, ReducedMotionShowsTheSheetAtOnce) {
  SheetApp a;
  a.world().insert_resource(tsr_design::motion::Motion{false, tsr_design::motion::ReduceMotion::On});
  a.chrome().set_export_sheet(true);
  a.step();
  // Without reduced motion this same first frame would still show a progress of 0, so reaching 1
  // here proves the slide was skipped in both directions.
  EXPECT_EQ(a.state().progress, 1.0F);
  a.chrome().set_export_sheet(false);
  a.step();
  EXPECT_EQ(a.state().progress, 0.0F);
  EXPECT_EQ(a.node(a.sheet()).display, ui::Display::None);
}

TEST(ExportSheet, SnappingJumpsToTheChromeFlag) {
  SheetApp a;
  a.chrome().set_export_sheet(true);
  // Snapping sets progress and the open state directly, before any frame runs. The node's display
  // and position are written by the next frame, hence the step before those two checks.
  ex::snap_sheet(a.world());
  EXPECT_EQ(a.state().progress, 1.0F);
  EXPECT_TRUE(a.state().open);
  EXPECT_FALSE(ex::animating(a.world()));
  a.step();
  EXPECT_NE(a.node(a.sheet()).display, ui::Display::None) << "shown in the next frame, in place";
  EXPECT_NEAR(a.world().get<ui::UiTransform>(a.sheet())->translation.y.value, 0.0F, 1e-3F);
}

TEST(ExportSheet, EachWindowBringsBackItsPlanAndItsSheetInPlace) {
  namespace state = tessarine::windows::state;
  SheetApp a;
  // Makes the chrome a per-window value: a window seen for the first time starts from a fresh one,
  // with the app-wide fields carried over.
  state::window_resource_carrying<tessarine::layout::Chrome>(
      a.app, [] { return tessarine::layout::Chrome{}; }, &tessarine::layout::carry_app_fields);
  const ecs::Entity first = a.world().spawn(state::WindowState{});
  const ecs::Entity second = a.world().spawn(state::WindowState{});
  a.chrome().set_export_sheet(true);
  for (int i = 0; i < 20; ++i) a.step(20ms);
  ASSERT_EQ(a.state().progress, 1.0F);

  // The first pair in the switch is the window coming in and the second pair the one going out.
  // Both show the same document, so what differs afterwards belongs to the windows alone.
  state::swap_values(a.world(), state::Switch{second, a.document, first, a.document});
  EXPECT_FALSE(a.chrome().export_sheet) << "a new window's chrome";
  EXPECT_EQ(a.state().progress, 0.0F) << "snapped, not sliding";
  a.step();
  EXPECT_EQ(a.node(a.sheet()).display, ui::Display::None);
  // Changes the second window's plan, so the switch back can show that the first window's PDF
  // choice was kept apart from it.
  a.set(ex::plan::Field::Format, "images");

  state::swap_values(a.world(), state::Switch{first, a.document, second, a.document});
  EXPECT_EQ(a.options().format, Format::Pdf) << "the first window's plan is back";
  EXPECT_EQ(a.state().progress, 1.0F);
  EXPECT_FALSE(ex::animating(a.world()));
  a.step();
  EXPECT_NE(a.node(a.sheet()).display, ui::Display::None);
  EXPECT_EQ(a.text(ex::PartKind::Summary), "3 pages \u00B7 3 slides");
  state::swap_values(a.world(), state::Switch{second, a.document, first, a.document});
  EXPECT_EQ(a.options().format, Format::Images) << "and the second keeps its own";
}

TEST(ExportSheet, TheDumpLineNamesTheSheetFormatJobAndLastOutcome) {
  ex::Export exporting;
  tessarine::layout::Chrome chrome;
  ex::DocumentExport slot;
  // This text appears in the dump while the format is PDF and is left out for Images below,
  // although the same object is passed both times.
  ex::ExportText text{"3 text elements as text.", ""};
  EXPECT_EQ(exporting.describe(&chrome, &text, slot),
            "export sheet closed (the ex.* values below) \u00B7 format pdf \u00B7 3 text elements as text. \u00B7 "
            "job idle \u00B7 nothing exported yet");
  chrome.export_sheet = true;
  exporting.options.format = Format::Images;
  // The quotes inside the message must come out escaped in the dump, because the outcome is itself
  // printed in quotes.
  slot.end("Export failed: disk \"full\"", true, true, {});
  EXPECT_EQ(exporting.describe(&chrome, &text, slot),
            "export sheet open (the ex.* values below) \u00B7 format images \u00B7 job idle \u00B7 last "
            "\"Export failed: disk \\\"full\\\"\" (error)");
  // A missing chrome reads as a closed sheet, and a missing text is allowed as well. The 19
  // characters are exactly "export sheet closed".
  EXPECT_EQ(exporting.describe(nullptr, nullptr, ex::DocumentExport{}).substr(0, 19), "export sheet closed");
}

}  // namespace
