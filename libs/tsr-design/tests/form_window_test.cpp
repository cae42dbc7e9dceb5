// A form in a real window under Xvfb: a "Text" section with a half-width
// pair, a closed "Shadow" group and one less common row, and a closed
// "Layout" section. Headings are clicked with the real pointer (xdotool)
// and the screenshots are checked by region statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "design_window.hpp"
#include "window_app.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/ui_window.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/assembly.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/form/rows.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tsr_design;
using namespace tsr_design::form::spec;

// Each test starts with a freshly opened window and a newly built form. Clicks and screenshots go
// through the real window, while the expected places come from the layout boxes of the same
// entities.
class FormWindow : public design_test::DesignWindowTest {
 protected:
  void SetUp() override {
    // If the window cannot be opened, setup ends here: no form is built and the form field stays
    // at its default.
    if (!open("form", 480, 400)) return;
    freeze();
    build();
    // A few frames run first so that the form is built and laid out before the tests read boxes or
    // send the pointer there.
    frames(3);
    find_window();
  }

  void build() {
    static constexpr std::string_view shadow = "Shadow";
    ecs::World& w = app->world();
    const ecs::Entity panel = design_test::spawn_form_panel(w, 320);
    const auto row = [](std::string label, std::string_view key) {
      return RowSpec::new_(std::move(label), key, Control::Text{});
    };
    // group_from starts the group at "shadow.blur", so that row and the offset row lie in it.
    // Width and Height are both half-width and adjacent, which lets them share a line; Tracking
    // goes to the MORE area.
    Form f;
    f.sections.push_back(SectionSpec::new_("text", "Text")
                             .row(row("Font", "font"))
                             .row(row("Width", "width").half_width())
                             .row(row("Height", "height").half_width())
                             .row(row("Tracking", "tracking").with_advanced())
                             .row(row("Blur", "shadow.blur"))
                             .row(row("Offset", "shadow.offset"))
                             .group_from("shadow.blur", shadow, 0));
    f.sections.push_back(SectionSpec::new_("layout", "Layout").row(row("Gap", "gap")).closed());
    ui::Node form_node;
    form_node.flex_direction = ui::FlexDirection::Column;
    form = w.spawn(std::move(f), form_node, ecs::ChildOf{panel});
  }

  // The pointer rests in the window's far corner, over the page only.
  void park() {
    (void)xdo("mousemove --window " + wid + " 470 390");
    // The pointer event has to be taken in and drawn before a screenshot, or the old hover colour
    // could still be visible.
    frames(3);
  }
  // Searches the anchors for a key such as "text", "text/more" or "row:font:Font". A null entity
  // means nothing is built for it, which the tests use to see that a row is folded away. Folding
  // makes new entities, so look anchors up again after a click.
  ecs::Entity anchor(std::string_view key) {
    for (auto [e, a] : app->world().query<ecs::Entity, const FormAnchor>())
      if (a.key == key) return e;
    return ecs::Entity::null();
  }
  // The heading is the first child of the section's anchor. The section has to exist, as its
  // children are indexed without a check.
  ecs::Entity heading(std::string_view section) { return app->world().children(anchor(section))[0]; }
  // The image is also saved to the test's temporary directory for looking at by eye; the result of
  // saving is ignored, so a failed write does not fail the test.
  window::Image shot(const std::string& name) {
    window::Image image = ui_test::screenshot(*app);
    (void)window::save_png(image, ::testing::TempDir() + "form_window_" + name + ".png");
    return image;
  }

  ecs::Entity form{};
};

TEST_F(FormWindow, SectionsRowsAndHeadings) {
  ecs::World& w = app->world();
  // Has to come before the screenshot: a hovered heading is filled with another colour and would
  // break the checks for plain white.
  park();
  const ui::Rect text = box(heading("text")), layout = box(heading("layout"));
  EXPECT_NEAR(text.height(), 32, 0.5f);
  EXPECT_NEAR(layout.height(), 32, 0.5f);
  EXPECT_NEAR(text.width(), 320, 0.5f);
  ASSERT_EQ(w.children(anchor("layout")).size(), 1u) << "a closed section shows only its heading";
  // A chevron is recognised by its RotateTo and by sitting two levels below the section, inside
  // the heading. In form::form_of the part before :: names the namespace, while the form it is
  // compared with is the fixture's field.
  const auto chevrons = [&](ecs::Entity section) {
    std::vector<ecs::Entity> out;
    for (auto [e, r] : w.query<ecs::Entity, const tooltip::RotateTo>())
      if (form::form_of(w, e) == form && *w.parent(*w.parent(e)) == section) out.push_back(e);
    return out;
  };
  const auto layout_chevron = chevrons(anchor("layout"));
  ASSERT_EQ(layout_chevron.size(), 1u);
  EXPECT_NEAR(w.get<ui::UiTransform>(layout_chevron[0])->rotation, -1.5707963f, 1e-5f) << "turned by -90 degrees";
  EXPECT_NEAR(w.get<ui::UiTransform>(chevrons(anchor("text"))[0])->rotation, 0.0f, 1e-5f);

  // Anchors of rows join the key and the label, so "row:width:Width" is the row with key "width"
  // and label "Width".
  const ui::Rect width = box(anchor("row:width:Width")), height = box(anchor("row:height:Height"));
  EXPECT_NEAR(width.min.y, height.min.y, 0.5f) << "the half-width pair shares a line";
  EXPECT_LE(width.max.x, height.min.x);
  EXPECT_NEAR(height.min.x - width.max.x, 8, 0.5f) << "with the grid's 8 px gap";
  const ui::Rect font = box(anchor("row:font:Font"));
  EXPECT_GE(width.min.y, font.max.y - 0.5f);

  const ecs::Entity group = anchor("text/group/Shadow");
  ASSERT_FALSE(group.is_null());
  EXPECT_EQ(w.get<ui::Text>(w.children(group)[0])->text, "SHADOW");
  EXPECT_TRUE(anchor("row:shadow.blur:Blur").is_null()) << "a kind 0 group starts closed";
  EXPECT_TRUE(anchor("row:tracking:Tracking").is_null()) << "the MORE area starts closed";
  const ecs::Entity more = anchor("text/more");
  ASSERT_FALSE(more.is_null());

  const auto pic = picture(shot("initial"));
  // The panel is 320 px wide, so a region from x = 350 holds nothing but the page behind it.
  const auto pad = test_support::region(pic, 350, 30, 470, 380);
  EXPECT_TRUE(pad.all_near({0xF7, 0xF7, 0xF8, 255}, 1)) << "the page beside the panel: " << pad.describe();
  // The Text heading: the title in token 14 on the white panel.
  const auto title = region(pic, {text.min, {text.min.x + 60, text.max.y}}, 2);
  // Both ends are needed: a dark minimum shows that text was drawn, and a bright maximum shows
  // that the panel behind it is white.
  EXPECT_LT(title.min[0], 0x50) << title.describe();
  EXPECT_GT(title.max[0], 0xF8) << title.describe();
  // The empty space right of the title, clear of the chevron: white.
  const auto blank = region(pic, {{text.min.x + 80, text.min.y + 4}, {text.max.x - 40, text.max.y - 4}});
  EXPECT_TRUE(blank.all_near({255, 255, 255, 255}, 1)) << blank.describe();
  // The chevron draws in token 16.
  const ui::Rect chevron = box(layout_chevron[0]);
  const auto ink = region(pic, chevron);
  EXPECT_LT(ink.min[0], 0xA0) << ink.describe();
  // The group heading's text in token 15, its top border in token 11.
  const ui::Rect g = box(group);
  const auto caps = region(pic, {{g.min.x, g.min.y + 4}, {g.min.x + 60, g.max.y - 4}});
  EXPECT_LT(caps.min[0], 0x90) << caps.describe();
  // A strip one pixel high along the top edge of the group, kept away from both ends, so that it
  // holds the border line alone.
  const auto border = test_support::region(pic, int(g.min.x) + 80, int(g.min.y), int(g.max.x) - 20, int(g.min.y) + 1);
  EXPECT_TRUE(border.all_near({0xE3, 0xE3, 0xE7, 255}, 2)) << border.describe();
  // The Layout heading, not hovered, is the panel's white beside its title.
  const auto layout_blank = region(pic, {{layout.min.x + 100, layout.min.y + 4}, {layout.max.x - 40, layout.max.y - 4}});
  EXPECT_TRUE(layout_blank.all_near({255, 255, 255, 255}, 1)) << layout_blank.describe();
  // Below the Layout heading nothing of the form: the page again.
  const auto below = test_support::region(pic, int(layout.min.x) + 10, int(layout.max.y) + 3, int(layout.max.x) - 10,
                                          int(layout.max.y) + 40);
  EXPECT_TRUE(below.all_near({0xF7, 0xF7, 0xF8, 255}, 1)) << below.describe();

  // Values alone rebuild nothing.
  const std::vector<ecs::Entity> before(w.children(form).begin(), w.children(form).end());
  (*w.get_mut<InstanceValues>(form))->values.set("font", Shown::own(Value::Text("Inter")));
  // A rebuild would have replaced the form's children by new entities, so an equal list of
  // children that are all still alive shows that the change of value left the tree in place.
  frames(3);
  EXPECT_EQ(std::vector<ecs::Entity>(w.children(form).begin(), w.children(form).end()), before);
  for (ecs::Entity e : before) EXPECT_TRUE(w.is_alive(e));
}

TEST_F(FormWindow, PointerFoldsSectionsAndOpensMore) {
  ecs::World& w = app->world();
  click_at(box(anchor("text/more")).center());
  // The entry is asserted before at() reads it, so a missed click ends the test with this message
  // and not with a failed lookup.
  ASSERT_TRUE(w.get<FoldState>(form)->open.contains("text/more")) << "the click did not reach the MORE heading";
  EXPECT_TRUE(w.get<FoldState>(form)->open.at("text/more"));
  const ecs::Entity tracking = anchor("row:tracking:Tracking");
  ASSERT_FALSE(tracking.is_null()) << "the less common row shows";
  // The anchor is looked up again because the click rebuilt the heading; the entity clicked above
  // is no longer the one on screen.
  const ecs::Entity more = anchor("text/more");
  EXPECT_EQ(w.get<tooltip::Tooltip>(more)->label, "Hide less common settings");
  EXPECT_GT(box(tracking).min.y, box(more).max.y - 0.5f) << "under its heading";
  // The pointer rests on the new heading (hover follows the pointer's next
  // move): its tooltip bubble comes up.
  (void)xdo("mousemove_relative 1 0");
  frames(3);
  // The frames before this register the hover, and then the time passes that the tooltip waits
  // for. The next frame brings up the bubble.
  advance(600ms);
  frames(1);
  const auto* tips = w.get_resource<tooltip::TooltipState>();
  ASSERT_TRUE(tips->shown);
  EXPECT_EQ(tips->shown->first, more);
  const auto hovered = picture(shot("more_open"));
  const ui::Rect m = box(more);
  // The region is cut in by 60 px on the left and 30 px on the right to leave out the label and
  // the chevron, since every pixel in it must have the hover colour.
  const auto fill = test_support::region(hovered, int(m.min.x) + 60, int(m.min.y) + 4, int(m.max.x) - 30,
                                         int(m.max.y) - 4);
  EXPECT_TRUE(fill.all_near({0xE4, 0xE4, 0xE8, 255}, 2)) << "hovered MORE heading, token 6: " << fill.describe();

  // This box is kept from before the click, because the position of Layout is later compared with
  // its lower edge.
  const ui::Rect text = box(heading("text"));
  click_at({text.min.x + 100, text.center().y});
  ASSERT_TRUE(w.get<FoldState>(form)->open.contains("text")) << "the click did not reach the Text heading";
  EXPECT_FALSE(w.get<FoldState>(form)->open.at("text")) << "FoldState \"text\" false";
  EXPECT_EQ(w.children(anchor("text")).size(), 1u) << "folded: only the heading";
  EXPECT_TRUE(anchor("row:font:Font").is_null());
  // Gives the chevron's turn time to finish; the angle is read after the frame that applies it.
  advance(200ms);
  frames(1);
  // No check of the form is needed here, as the match on the "text" anchor already ties the
  // chevron to one section.
  const ecs::Entity chevron = [&] {
    for (auto [e, r] : w.query<ecs::Entity, const tooltip::RotateTo>())
      if (*w.parent(*w.parent(e)) == anchor("text")) return e;
    return ecs::Entity::null();
  }();
  ASSERT_FALSE(chevron.is_null());
  EXPECT_NEAR(w.get<ui::UiTransform>(chevron)->rotation, -1.5707963f, 1e-4f) << "the chevron turned closed";
  // Moves the pointer off the Text heading it has just clicked, so that neither hover colour nor
  // tooltip gets into the picture.
  park();
  const auto folded = picture(shot("text_folded"));
  const ui::Rect layout = box(heading("layout"));
  EXPECT_NEAR(layout.min.y, text.max.y + 1, 1.0f) << "Layout follows the folded Text heading and its border";
  // A band from 3 px to 120 px below the Layout heading, where rows stood while Text was open. It
  // must now show only the page, which proves that the form shrank and did not leave blank panel
  // behind.
  const auto gone = test_support::region(folded, int(layout.min.x) + 10, int(layout.max.y) + 3,
                                         int(layout.max.x) - 10, int(layout.max.y) + 120);
  EXPECT_TRUE(gone.all_near({0xF7, 0xF7, 0xF8, 255}, 1)) << "the rows are gone: " << gone.describe();
}

}  // namespace
