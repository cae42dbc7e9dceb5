// The mask section of an element or group and the media section of
// pictures, live sources and 3D models, as the stage's modes change them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tessarine/capture.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/stage.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace framing = tessarine::inspector::framing;
using tessarine::state::Studio;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_document_session::document::EditorDocument;
using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Labels keep the order of the rows, and a row without a label gives an empty string, so comparing
// with this list checks the order and the place of the unlabelled row as well.
std::vector<std::string> row_labels(const spec::SectionSpec& s) {
  std::vector<std::string> out;
  for (const auto& r : s.rows) out.push_back(r.label);
  return out;
}

// Gives the first row with that key, or null. The pointer goes into s.rows, so the callers below
// keep the section in a named variable for as long as they use the row.
const spec::RowSpec* find(const spec::SectionSpec& s, std::string_view key) {
  const auto it = std::ranges::find_if(s.rows, [&](const auto& r) { return r.key.as_str() == key; });
  return it == s.rows.end() ? nullptr : &*it;
}

// A missing row and a row whose control is not a set of buttons both give an empty list, so a
// comparison with the expected labels fails cleanly in either case. The actions of the buttons are
// dropped.
std::vector<std::string> button_labels(const spec::SectionSpec& s, std::string_view key) {
  std::vector<std::string> out;
  if (const auto* r = find(s, key))
    if (const auto* b = r->control.if_<spec::Control::Buttons>())
      for (const auto& [action, label] : b->buttons) out.push_back(label);
  return out;
}

// One slide of four paragraphs, ids 10 to 13, named by their texts.
class FramingWorld : public ::testing::Test {
 protected:
  // The order matters: the plugins come first, then the entity gets its document and its studio,
  // is activated, and is derived before the first update. A failed assertion here makes the test
  // framework skip the test body, so no test runs on a document that was not activated.
  void SetUp() override {
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(tessarine::inspector::InspectorPlugin{});
    app.world().insert_resource(tessarine::layout::Chrome{});
    doc = app.world().spawn(EditorDocument{tsr_blocks::Editor::create(
        {Block(10, BlockKind::Paragraph, "Matte"), Block(11, BlockKind::Paragraph, "First"),
         Block(12, BlockKind::Paragraph, "Second"), Block(13, BlockKind::Paragraph, "Third")})});
    // The studio starts from default-constructed props, so the mask, fit and matte settings that
    // the tests read are the ones they set themselves.
    app.world().insert(doc, Studio::create(tsr_model::props::Props()).value());
    ASSERT_TRUE(tsr_document_session::document::activate_document(app.world(), doc));
    // Takes the editor from the entity that also holds the studio, so both describe the same four
    // blocks when a test asks for an element of the slide.
    studio().rederive(app.world().get<EditorDocument>(doc)->editor);
    app.update();
  }
  // Looks the component up at every call instead of keeping a reference, so a change to the world
  // between two calls cannot leave a stale one behind.
  Studio& studio() { return app.world().get_mut<Studio>(doc)->get(); }
  // Writes straight into the props and runs no update. The section functions read the props when
  // they are called, so the next section built after a set already shows the new value.
  void set(std::uint64_t id, std::string_view key, PropValue v) {
    studio()->props.set(Target::element(id), key, std::move(v));
  }
  // A mask by an element takes two properties: the kind and the matte's id as decimal text.
  // mask_with(11, 12) stores "element" under mask and "12" under mask.element of element 11.
  void mask_with(std::uint64_t id, std::uint64_t matte) {
    set(id, "mask", PropValue::text("element"));
    set(id, "mask.element", PropValue::text(std::to_string(matte)));
  }
  // The false asks for an element's section rather than a group's. A default Editing stands for a
  // stage on which neither a mask nor a crop is being edited.
  spec::SectionSpec mask(std::uint64_t id, framing::Editing editing = {}) {
    return framing::mask_section(studio(), id, false, editing);
  }

  ecs::App app;
  ecs::Entity doc{};
};

TEST_F(FramingWorld, MaskRowsFollowTheChosenMask) {
  const auto shapes = framing::mask_groups().at(2);
  EXPECT_EQ(shapes.title, "Shapes");
  // The picker does not offer this name, yet a stored "rounded-rectangle" must still be
  // understood: the first case below expects the same rows for it as for "rounded".
  for (const auto& c : shapes.choices) EXPECT_NE(c.value, "rounded-rectangle");

  // With no mask stored there is nothing to set up, so the chooser is the whole section.
  EXPECT_EQ(row_labels(mask(11)), std::vector<std::string>{"Mask"});
  struct Case {
    const char* id;
    std::vector<std::string> rows;
  };
  // Each list is complete and in order. Inset, Feather and Invert are common to the five shapes,
  // while Radius, SVG Path and Gradient belong to the kind that needs them.
  const Case cases[] = {
      {"rounded-rectangle", {"Mask", "Radius", "Inset", "", "Feather", "Invert"}},
      {"rounded", {"Mask", "Radius", "Inset", "", "Feather", "Invert"}},
      {"ellipse", {"Mask", "Inset", "", "Feather", "Invert"}},
      {"custom", {"Mask", "Inset", "SVG Path", "", "Feather", "Invert"}},
      {"gradient", {"Mask", "Inset", "Gradient", "", "Feather", "Invert"}},
  };
  // Each pass overwrites the mask of the same element, so the rows must follow the present value
  // and keep nothing of the case before: Radius has to go when "ellipse" follows "rounded".
  for (const auto& c : cases) {
    set(11, "mask", PropValue::text(c.id));
    const auto s = mask(11);
    EXPECT_EQ(row_labels(s), c.rows) << c.id;
    EXPECT_EQ(button_labels(s, "ui.el-edit-mask"), std::vector<std::string>{"Edit Mask"}) << c.id;
  }
  set(11, "mask", PropValue::text("ellipse"));
  // The fields are given by position: the element whose mask is edited, the element being cropped,
  // whether keyframes are recorded, and a fourth that these tests leave unset.
  framing::Editing editing{11, std::nullopt, true, std::nullopt};
  EXPECT_EQ(button_labels(mask(11, editing), "ui.el-edit-mask"),
            (std::vector<std::string>{"Done", "Cancel", "Insert Keyframe"}));
  // Recording decides about the keyframe button alone; Done and Cancel stay because the mask is
  // still being edited.
  editing.recording = false;
  EXPECT_EQ(button_labels(mask(11, editing), "ui.el-edit-mask"), (std::vector<std::string>{"Done", "Cancel"}));
  // The flag by itself changes the section's key: 11 is still the same paragraph with its ellipse
  // mask.
  EXPECT_EQ(framing::mask_section(studio(), 11, true, {}).key, "gr-mask");
}

TEST_F(FramingWorld, AnElementMaskPicksOnStageAndNeverACycle) {
  mask_with(11, 12);
  const auto s = mask(11);
  // The inset row of the shapes is gone here, and the rows Element and Use Its take its place.
  EXPECT_EQ(find(s, "el.mask.inset"), nullptr);
  EXPECT_EQ(row_labels(s), (std::vector<std::string>{"Mask", "Element", "Use Its", "", "Feather", "Invert"}));
  // The full list is not pinned, just that it starts with the pick and holds no Edit Mask. If the
  // row were missing, at(0) would throw and fail the test rather than read past the end.
  const auto pick = button_labels(s, "ui.el-edit-mask");
  EXPECT_EQ(std::ranges::count(pick, "Edit Mask"), 0);
  EXPECT_EQ(pick.at(0), "Pick on Stage");
  // The recording flag is on here too, but an element mask gets no Insert Keyframe and no Done:
  // while the pick is going on, it can just be given up.
  EXPECT_EQ(button_labels(mask(11, {11, std::nullopt, true, std::nullopt}), "ui.el-edit-mask"),
            std::vector<std::string>{"Cancel"});

  // 12 may not take 11 (which it masks) nor itself.
  mask_with(12, 13);
  // The masks now run from 11 to 12 to 13. The section is kept in a variable because the row and
  // the picker below point into it.
  const auto twelve = mask(12);
  const auto* row = find(twelve, "el.mask.element");
  ASSERT_NE(row, nullptr);
  const auto* picker = row->control.if_<spec::Control::Picker>();
  ASSERT_NE(picker, nullptr);
  std::vector<std::string> offered;
  for (const auto& c : picker->groups.at(0).choices) offered.push_back(c.value);
  // Of the four elements, 12 itself is left out, and so is 11, since 11 to 12 and back to 11 would
  // be a cycle. 13 stays although it is the present choice, and 10 has no part in the chain.
  EXPECT_EQ(offered, (std::vector<std::string>{"10", "13"}));
}

TEST_F(FramingWorld, AMatteNamesItsUsers) {
  for (const std::uint64_t id : {11, 12, 13}) mask_with(id, 10);
  const auto three = mask(10);
  const auto* caption = find(three, "ui.el-matte-of");
  ASSERT_NE(caption, nullptr);
  // The caption names the first user by its text and counts the rest: three users less the one
  // named gives "2 more".
  EXPECT_EQ(caption->caption, "This element is the mask of \u201cFirst\u201d and 2 more: it is not drawn itself.");
  set(12, "mask", PropValue::text("none"));
  set(13, "mask", PropValue::text("none"));
  // Elements 12 and 13 still have "10" stored as their matte, but their mask kind is now "none".
  // The kind decides who counts as a user, so one is left and the "and more" part goes.
  const auto one = mask(10);
  ASSERT_NE(find(one, "ui.el-matte-of"), nullptr);
  EXPECT_EQ(find(one, "ui.el-matte-of")->caption, "This element is the mask of \u201cFirst\u201d: it is not drawn itself.");
}

TEST_F(FramingWorld, MediaRowsByKindAndFit) {
  const auto picture = ElementKind(ElementKind::Image);
  // The kind is passed in, so element 11 can play a picture, a webcam or a model although its
  // block is a paragraph. The result is optional, as a kind without media has no section.
  const auto media = [&](ElementKind kind, framing::Editing editing = {}) {
    return framing::media_section(studio(), 11, kind, editing);
  };
  // The help is null for a fit that has no focus row to carry it.
  struct Case {
    const char* fit;
    bool focus;
    const char* help;
  };
  const Case cases[] = {
      {"stretch", false, nullptr},
      {"fill", true, "The part that stays when the picture is cut: 0 the left or top, 100 the right or bottom."},
      {"fit", true, "Where the picture is in the box."},
  };
  for (const auto& c : cases) {
    set(11, "fit", PropValue::text(c.fit));
    const auto s = media(picture);
    ASSERT_TRUE(s.has_value()) << c.fit;
    EXPECT_EQ(s->key, "el-picture");
    const auto* focus = find(*s, "el.fit.x");
    EXPECT_EQ(focus != nullptr, c.focus) << c.fit;
    // Stretch has neither row nor help, so this keeps the null row from being read. The two other
    // fits must explain the same pair of numbers in different words.
    if (focus && c.help) {
      EXPECT_EQ(focus->help, c.help);
      EXPECT_EQ(focus->control.if_<spec::Control::NumberPair>()->max, 100);
    }
  }
  const auto s = media(picture);
  // A crop value stops at 99, while the focus values above go up to 100.
  EXPECT_EQ(find(*s, "el.crop.left")->control.if_<spec::Control::NumberPair>()->max, 99);
  EXPECT_EQ(find(*s, "el.crop.top")->control.if_<spec::Control::NumberPair>()->max, 99);
  EXPECT_TRUE(find(*s, "el.crop.left")->advanced);
  EXPECT_EQ(button_labels(*s, "ui.el-crop"), std::vector<std::string>{"Crop"});
  EXPECT_EQ(button_labels(*s, "ui.replace-media"), std::vector<std::string>{"Replace Media\u2026"});
  // Here the second field is set, so element 11 is being cropped and no mask is edited. That
  // changes the buttons and the caption of the crop row.
  const auto cropping = media(picture, {std::nullopt, 11, false, std::nullopt});
  EXPECT_EQ(button_labels(*cropping, "ui.el-crop"), (std::vector<std::string>{"Done", "Cancel", "Reset Crop"}));
  EXPECT_EQ(find(*cropping, "ui.el-crop")->caption,
            "Shift-drag a handle to lock aspect. Arrows pan, Alt-arrows resize. Return applies, Esc cancels.");

  // A webcam has only the framing rows.
  const auto webcam = media(ElementKind::media_of(tsr_blocks::MediaKind::Webcam));
  ASSERT_TRUE(webcam.has_value());
  EXPECT_EQ(webcam->key, "el-media");
  EXPECT_EQ(webcam->title, "Webcam");
  EXPECT_EQ(webcam->rows.at(0).label, "Fit");
  EXPECT_EQ(find(*webcam, "ui.replace-media"), nullptr);
  // Unlike the window and screen kinds below, a webcam has no row to choose its source.
  EXPECT_EQ(find(*webcam, "el.source"), nullptr);

  // The pickers of capture sources offer the capture lists' groups, titled
  // like their rows; nothing is listed yet, so both say they are looking.
  const auto window = media(ElementKind::media_of(tsr_blocks::MediaKind::Window));
  const auto* source = find(*window, "el.source");
  ASSERT_NE(source, nullptr);
  const auto* window_picker = source->control.if_<spec::Control::Picker>();
  EXPECT_EQ(window_picker->placeholder, "Choose a window\u2026");
  EXPECT_EQ(window_picker->title, "Window");
  // Compares with what the capture code itself builds from the same lists, so the test need not
  // copy the groups. The two checks after it pin the state in which nothing has been found yet.
  EXPECT_EQ(window_picker->groups, tessarine::capture::window_groups(tessarine::capture::lists(), ""));
  ASSERT_EQ(window_picker->groups.size(), 1u);
  EXPECT_EQ(window_picker->groups[0].title, "Looking\u2026");
  const auto screen = media(ElementKind::media_of(tsr_blocks::MediaKind::Screen));
  const auto* display = find(*screen, "el.source");
  ASSERT_NE(display, nullptr);
  const auto* display_picker = display->control.if_<spec::Control::Picker>();
  EXPECT_EQ(display_picker->placeholder, "Main display");
  EXPECT_EQ(display_picker->title, "Display");
  EXPECT_EQ(display_picker->groups, tessarine::capture::display_groups(tessarine::capture::lists()));

  // A model that has not loaded: a text field for the clip name.
  const auto model = media(ElementKind::media_of(tsr_blocks::MediaKind::Model));
  ASSERT_TRUE(model.has_value());
  EXPECT_EQ(model->key, "el-model");
  EXPECT_EQ(row_labels(*model), (std::vector<std::string>{"Animation", "Turn", "Tilt", "Spin", "Zoom"}));
  EXPECT_NE(model->rows[0].control.if_<spec::Control::Text>(), nullptr);
  EXPECT_EQ(model->rows[0].help, "A clip's name; the list appears once the model has loaded.");
  // Passing the clip names in directly gives the loaded form without loading a model. One clip
  // makes two choices, as the entry for no animation is added to it.
  const auto loaded = framing::model_section(std::vector<std::string>{"Walk"});
  EXPECT_EQ(loaded.rows[0].control.if_<spec::Control::Picker>()->groups.at(0).choices.size(), 2u);

  // A paragraph has no fit mode and no image is selected.
  EXPECT_EQ(media(ElementKind(ElementKind::Paragraph)), std::nullopt);
}

// The stage's crop and mask modes, read from the world's stage, reach the
// sections the dock builds.
TEST_F(FramingWorld, TheStagesModesChangeTheButtons) {
  set(11, "mask", PropValue::text("ellipse"));
  set(11, "fit", PropValue::text("fill"));
  const auto picture = ElementKind(ElementKind::Image);
  const auto* element = studio()->slide_element(11);
  ASSERT_NE(element, nullptr);
  // Follows the dock's path: editing() reduces the stage to what concerns this studio, and the
  // host builds both sections from that. Returning the pair lets a test see that one mode leaves
  // the other section alone. A section that is absent makes value() throw.
  const auto sections = [&](const tessarine::stage::Stage* stage) {
    const framing::StageHost host(studio(), framing::editing(studio(), stage));
    return std::pair{host.mask_section(*element, false).value(), host.media_section(*element, picture).value()};
  };
  // No stage has been inserted yet, and a null stage must give the idle buttons.
  const auto [mask_idle, media_idle] = sections(nullptr);
  EXPECT_EQ(button_labels(mask_idle, "ui.el-edit-mask"), std::vector<std::string>{"Edit Mask"});
  EXPECT_EQ(button_labels(media_idle, "ui.el-crop"), std::vector<std::string>{"Crop"});

  // From here on the stage is changed in place through the reference. No update is needed, because
  // sections() reads the modes anew at each call.
  app.world().insert_resource(tessarine::stage::Stage{});
  auto& stage = app.world().resource_mut<tessarine::stage::Stage>()->get();
  stage.crop = tessarine::stage::crop::CropMode{};
  stage.crop->element = 11;
  const auto [mask_still, cropping] = sections(&stage);
  EXPECT_EQ(button_labels(cropping, "ui.el-crop"), (std::vector<std::string>{"Done", "Cancel", "Reset Crop"}));
  // A crop of the same element must not put the mask row into its editing state.
  EXPECT_EQ(button_labels(mask_still, "ui.el-edit-mask"), std::vector<std::string>{"Edit Mask"});
  stage.crop->element = 12;  // another element's crop
  EXPECT_EQ(button_labels(sections(&stage).second, "ui.el-crop"), std::vector<std::string>{"Crop"});
  // Ends the crop so that the checks of the mask mode start without it.
  stage.crop.reset();

  // A mask mode counts when both its owner and its session fit, so the two are set before the
  // buttons are read.
  stage.mask = tessarine::stage::mask::Mode{};
  stage.mask->owner = 11;
  stage.mask->session = studio()->id.value;
  EXPECT_EQ(button_labels(sections(&stage).first, "ui.el-edit-mask"), (std::vector<std::string>{"Done", "Cancel"}));
  // The studio's keyframe state, not the stage, brings the extra button that the recording flag of
  // Editing stands for.
  studio()->keyframes.active = true;
  EXPECT_EQ(button_labels(sections(&stage).first, "ui.el-edit-mask"),
            (std::vector<std::string>{"Done", "Cancel", "Insert Keyframe"}));
  studio()->keyframes.active = false;
  // A mask mode of another document's session is not this one's.
  stage.mask->session = studio()->id.value + 1;
  EXPECT_EQ(button_labels(sections(&stage).first, "ui.el-edit-mask"), std::vector<std::string>{"Edit Mask"});
  // The foreign mode is already dropped in editing(), so the section builders do not have to
  // compare sessions themselves.
  EXPECT_EQ(framing::editing(studio(), &stage).mask, std::nullopt);
}

// A paragraph and a 3D model (ids 10 and 11) on the first slide, a model
// on the second (id 13).
class ModelFramingWorld : public ::testing::Test {
 protected:
  // The block's text is just the placeholder, and its single embed is the model. The embed's
  // number is ten times the block's, 110 for block 11 and 130 for block 13, so it meets none of
  // the block ids 10 to 13.
  static Block model(std::uint64_t id) {
    Block block(id, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
    block.embeds.push_back(
        {id * 10, 0, tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{tsr_blocks::MediaKind::Model, "robot.glb"}}});
    return block;
  }
  void SetUp() override {
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(tessarine::inspector::InspectorPlugin{});
    app.world().insert_resource(tessarine::layout::Chrome{});
    // Block 12, the "---", parts the slides: 10 and 11 stand before it and 13 after it, which is
    // why 13 cannot be found on the current slide.
    doc = app.world().spawn(EditorDocument{tsr_blocks::Editor::create(
        {Block(10, BlockKind::Paragraph, "Text"), model(11), Block(12, BlockKind::Paragraph, "---"), model(13)})});
    app.world().insert(doc, Studio::create(tsr_model::props::Props()).value());
    ASSERT_TRUE(tsr_document_session::document::activate_document(app.world(), doc));
    studio().rederive(app.world().get<EditorDocument>(doc)->editor);
    app.update();
  }
  Studio& studio() { return app.world().get_mut<Studio>(doc)->get(); }

  ecs::App app;
  ecs::Entity doc{};
};

TEST_F(ModelFramingWorld, ClipNamesOnlyOfALoadedModelOnTheSlide) {
  // Makes sure that the missing clips of 11 below come from the model not being loaded and not
  // from a missing element.
  ASSERT_NE(studio()->slide_element(11), nullptr);
  // No model has loaded in this world: the studio offers the text field.
  EXPECT_EQ(framing::clips(*studio(), 11), std::nullopt);
  EXPECT_EQ(framing::clips(*studio(), 10), std::nullopt);  // no model
  EXPECT_EQ(framing::clips(*studio(), 13), std::nullopt);  // not on this slide
  const auto kind = ElementKind::media_of(tsr_blocks::MediaKind::Model);
  // Asks the studio itself, by element, instead of calling the free function by id as the tests
  // above do.
  const auto section = studio().media_section(*studio()->slide_element(11), kind);
  ASSERT_TRUE(section.has_value());
  EXPECT_EQ(section->key, "el-model");
  EXPECT_NE(section->rows.at(0).control.if_<spec::Control::Text>(), nullptr);
  EXPECT_EQ(section->rows.at(0).help, "A clip's name; the list appears once the model has loaded.");
  // Known clips make the picker, "None" first; none at all say so.
  const auto loaded = framing::model_section(std::vector<std::string>{"Walk", "Run"});
  const auto* picker = loaded.rows.at(0).control.if_<spec::Control::Picker>();
  ASSERT_NE(picker, nullptr);
  // Two clips and "none" make three, so index 2 is the last clip. The size is asserted before the
  // entries are read.
  ASSERT_EQ(picker->groups.at(0).choices.size(), 3u);
  EXPECT_EQ(picker->groups.at(0).choices.at(0).value, "none");
  EXPECT_EQ(picker->groups.at(0).choices.at(2).label, "Run");
  // An empty list differs from no list: it means a loaded model without clips, which gets this
  // caption, while a model that has not loaded gets the text field.
  EXPECT_EQ(framing::model_section(std::vector<std::string>{}).rows.at(0).caption, "This model has no animations.");
}

}  // namespace
