// The element form's Style sub-tab over a real session, the bullet marker
// fields with their pictures, and the document's decoded pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspector_world.hpp"
#include "render3d/assets.hpp"
#include "tessarine/document/document_images.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/inspector/bullets.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_inspector_ui/bullets.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
namespace bullets = tessarine::inspector::bullets;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The picture is twice as wide as it is high, so the decoding test can check its proportions
// whatever size it is drawn at.
constexpr std::string_view kDot =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="4"><rect width="8" height="4" fill="red"/></svg>)";

// Takes the exact characters without a terminating zero. It is also used for text that is no
// picture at all, to test refusals.
std::vector<std::uint8_t> svg_bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::string> section_keys(const std::vector<spec::SectionSpec>& sections) {
  std::vector<std::string> out;
  for (const auto& s : sections) out.push_back(s.key);
  return out;
}

// A title, a list of two entries (11, 12), two paragraphs (13, 14), a
// quote (15) and a paragraph holding an inline picture (16).
class StyleWorld : public inspector_test::InspectorSession {
 protected:
  std::vector<Block> blocks() const override {
    // The three bytes are U+FFFC, the object replacement character that holds the picture's place
    // in the text. "See " is four bytes long, so the embed below sits at offset 4.
    Block pictured(16, BlockKind::Paragraph, "See \xEF\xBF\xBC");
    pictured.embeds.push_back({1, 4, tsr_blocks::EmbedKind(tsr_blocks::embeds::InlineImage{"only-in-text.png"})});
    return {Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::ListItem, "One"),
            Block(12, BlockKind::ListItem, "Two"),     Block(13, BlockKind::Paragraph, "A"),
            Block(14, BlockKind::Paragraph, "B"),      Block(15, BlockKind::Quote, "Said"),
            pictured};
  }
  // The two list items share one list element whose id comes from the derived deck, so it is
  // looked up by kind. ASSERT macros cannot be used in a function that returns a value, so a
  // missing list is recorded as a failure and 0 is returned.
  std::uint64_t list_id() {
    for (const auto& e : studio()->deck.slides.at(0).elements)
      if (e.kind.tag == tsr_model::deck::ElementKind::List) return e.id;
    ADD_FAILURE() << "no list element";
    return 0;
  }
  // This changes the session's selection and leaves it changed. Clearing the picked elements
  // matters, because a leftover pick would give the form shared by several elements.
  std::vector<spec::SectionSpec> style_of(std::uint64_t element) {
    studio()->element = element;
    studio()->picked.clear();
    return defs::element_form_on(studio(), 0).sections;
  }
  const tsr_blocks::Editor& editor() {
    return app.world().get<tsr_document_session::document::EditorDocument>(doc)->editor;
  }
};

TEST_F(StyleWorld, EveryKindHasItsStyleTab) {
  const auto list = list_id();
  const auto sections = style_of(list);
  const auto keys = section_keys(sections);
  // Four sections are compared by position and the mask section follows them, so fewer than five
  // would make the iterator range below invalid.
  ASSERT_GE(keys.size(), 5u);
  EXPECT_EQ(std::vector(keys.begin(), keys.begin() + 4),
            (std::vector<std::string>{"el-kind-list", "el-text", "el-appearance", "el-effects"}));
  // The application's mask section comes last: a list's rows are all
  // advanced, and without a mask its single row starts closed.
  const auto& mask = sections.back();
  // all_of is true for an empty range, so without this check a mask section with no rows would
  // pass the next one.
  EXPECT_FALSE(mask.rows.empty());
  EXPECT_TRUE(std::ranges::all_of(mask.rows, [](const spec::RowSpec& r) { return r.advanced; }));
  // Index 3 is "el-effects" and index 2 "el-appearance", as the key comparison above has
  // established.
  EXPECT_FALSE(sections[3].open);
  EXPECT_FALSE(sections[2].open);

  const auto quote = style_of(15);
  EXPECT_EQ(quote.at(0).key, "el-kind-quote");
  EXPECT_EQ(quote.at(0).title, "Attribution");
  ASSERT_EQ(quote.at(0).rows.size(), 1u);
  EXPECT_EQ(quote.at(0).rows[0].key.as_str(), "el.author");

  // Two paragraphs share their Style rows.
  studio()->element = 13;
  // style_of would clear this pick, so the selection is set by hand: 13 as the element and 14
  // picked along with it.
  studio()->picked = {14};
  const auto shared = defs::element_form_on(studio(), 0);
  EXPECT_FALSE(shared.empty);
  EXPECT_FALSE(shared.sections.empty());
}

TEST_F(StyleWorld, MarkersShowTheThemesUntilSetAndBuiltinsAreStoredOnce) {
  const auto list = list_id();
  // With nothing set on the list, the marker still has a text to show, and the inherited flag says
  // that it comes from the theme.
  const auto unset = bullets::shown(studio(), list, "bullet-marker");
  ASSERT_TRUE(unset);
  EXPECT_TRUE(unset->inherited);
  EXPECT_FALSE(unset->text().empty());
  // "opacity" is a property but not a marker field, so there is nothing to show, not even an
  // inherited value.
  EXPECT_EQ(bullets::shown(studio(), list, "opacity"), std::nullopt);

  studio()->element = list;
  const auto& diamond = bullets::builtin_pictures()[0];
  EXPECT_EQ(diamond.title, "Blue diamond");
  const std::string value = bullets::builtin_value(diamond);
  EXPECT_TRUE(value.starts_with("bullet-image:"));
  EXPECT_TRUE(value.ends_with(".svg"));
  // The count is taken before the first edit, so that both later checks measure against the same
  // start: one more after the first use, and still one more after the second.
  const auto before = studio()->assets.len();
  tessarine::inspector::apply_value_edit(studio(), spec::FormEdit{inspector_test::field("el.bullet-marker"),
                                                                  PropValue::text(value), std::nullopt});
  EXPECT_EQ(studio()->assets.len(), before + 1);
  const auto set = bullets::shown(studio(), list, "bullet-marker");
  ASSERT_TRUE(set);
  EXPECT_FALSE(set->inherited);
  EXPECT_EQ(set->text(), value);
  // Already in the document: nothing is stored again.
  tessarine::inspector::apply_value_edit(studio(), spec::FormEdit{inspector_test::field("el.bullet-marker.1"),
                                                                  PropValue::text(value), std::nullopt});
  // The second edit set the same picture on another marker field, so both now refer to a single
  // stored asset.
  EXPECT_EQ(studio()->assets.len(), before + 1);
}

TEST_F(StyleWorld, ChoicesListTheDocumentsPictures) {
  // Only the text refers to this picture, and it is still listed.
  auto pictures = bullets::document_pictures(studio(), editor());
  // The picture was never stored as an asset; its name comes from the embed in block 16.
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].name, "only-in-text.png");
  auto groups = bullets::choice_groups(pictures);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].title, "Characters");
  EXPECT_EQ(groups[1].title, "Images");
  EXPECT_EQ(groups[1].choices.size(), 2u);
  EXPECT_EQ(groups[2].title, "Document Images");
  EXPECT_EQ(groups[2].choices[0].value, "bullet-image:only-in-text.png");
  // Without document pictures the third group is left out entirely instead of being shown empty.
  groups = bullets::choice_groups({});
  ASSERT_EQ(groups.size(), 2u);
  // The system hands the groups to all four marker pickers.
  app.world().init_resource<tsr_design::popover::PickerChoices>();
  // The resource has to exist before this update, during which the system fills it.
  app.update();
  const auto* choices = app.world().get_resource<tsr_design::popover::PickerChoices>();
  ASSERT_TRUE(choices);
  for (std::size_t level = 0; level < 4; ++level) {
    const auto got = choices->get(tsr_inspector_ui::bullets::key(level).as_str());
    ASSERT_TRUE(got) << level;
    // Three groups mean that the system included the document's picture, since the fixed groups
    // alone would be two.
    EXPECT_EQ(got->size(), 3u) << level;
  }
}

TEST_F(StyleWorld, DroppedPicturesBecomeTheMarker) {
  const auto list = list_id();
  studio()->element = list;
  const auto field = inspector_test::field("el.bullet-marker");
  tessarine::platform::Picked text{"notes.txt", std::nullopt, svg_bytes("plain words"), std::nullopt};
  tessarine::platform::Picked dot{"dot.svg", std::nullopt, svg_bytes(kDot), std::nullopt};

  // A drop with no usable picture reports an error in the status.
  bullets::drop_picture(studio(), field, std::nullopt, std::span(&text, 1));
  EXPECT_EQ(studio()->status, "Drop a PNG, JPEG, SVG, or HDR picture.");
  EXPECT_TRUE(studio()->status_error);

  // A cards list takes no drop, and says nothing.
  studio()->status.clear();
  // The status was cleared first, so the empty status checked below shows that this drop added no
  // message.
  props().set(Target::element(list), "layout", PropValue::text("cards"));
  bullets::drop_picture(studio(), field, std::nullopt, std::span(&dot, 1));
  EXPECT_EQ(props().get(Target::element(list), "bullet-marker"), std::nullopt);
  EXPECT_TRUE(studio()->status.empty());

  // Setting no value removes the property, which puts the list back to a layout that accepts a
  // marker.
  props().set(Target::element(list), "layout", std::nullopt);
  // The unusable file comes first on purpose: the drop has to pass over it and take the picture
  // behind it.
  const tessarine::platform::Picked both[] = {text, dot};
  bullets::drop_picture(studio(), field, std::nullopt, both);
  const auto stored = props().get(Target::element(list), "bullet-marker");
  ASSERT_TRUE(stored);
  // The property may exist and still not be text, so both levels are checked before they are
  // dereferenced.
  ASSERT_TRUE(stored->as_str());
  EXPECT_TRUE(stored->as_str()->starts_with("bullet-image:"));
  EXPECT_TRUE(stored->as_str()->ends_with(".svg"));
  // A paragraph takes none either.
  studio()->element = 13;
  // Comparing the number of assets shows that the refused picture was not stored either, which the
  // element's properties alone would not reveal.
  const auto assets = studio()->assets.len();
  bullets::drop_picture(studio(), field, std::nullopt, std::span(&dot, 1));
  EXPECT_EQ(studio()->assets.len(), assets);
}

TEST_F(StyleWorld, DocumentImagesDecodeThePictureTableOnce) {
  // sync_images is called directly here, so the resources it works with are set up by hand first.
  app.world().init_resource<render3d::Assets<render3d::Image>>();
  app.world().init_resource<tessarine::document::DocumentImages>();
  const auto stored = tessarine::document::store_image(studio(), "dot.svg", svg_bytes(kDot));
  ASSERT_TRUE(stored) << stored.error();
  tessarine::document::sync_images(app.world());
  const auto* images = app.world().get_resource<tessarine::document::DocumentImages>();
  // The table remembers which session its pictures belong to.
  EXPECT_EQ(images->session, studio()->id);
  const auto picture = images->picture(stored->id);
  ASSERT_TRUE(picture);
  // An SVG may be drawn larger than its nominal 8 by 4, so the width is just a lower bound, and
  // the next line checks the 2 to 1 proportion exactly.
  EXPECT_GE(picture->width, 8u);
  EXPECT_EQ(picture->width, picture->height * 2);
  EXPECT_FALSE(picture->handle.is_null());
  // The last two arguments are null, so the handle can come from nowhere but the table of decoded
  // pictures.
  EXPECT_EQ(tessarine::document::picture_handle(stored->id, &studio(), images, nullptr, nullptr), picture->handle);
  // Unknown pictures without a loader draw the default image.
  EXPECT_TRUE(tessarine::document::picture_handle("elsewhere.png", &studio(), images, nullptr, nullptr).is_null());
  // A second pass decodes nothing again.
  const auto* assets = app.world().get_resource<render3d::Assets<render3d::Image>>();
  // An unchanged number of images after the second pass shows that no further copy was added.
  const auto count = assets->size();
  tessarine::document::sync_images(app.world());
  EXPECT_EQ(app.world().get_resource<render3d::Assets<render3d::Image>>()->size(), count);
}

}  // namespace
