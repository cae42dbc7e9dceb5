// Picked pictures, videos and models put into the document through the
// file controller's dialogs: where each goes, what the status line says and
// which answers find their place gone.
#include <gtest/gtest.h>

#include "document_test_support.hpp"
#include "sync_binding.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/insert_media.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"

namespace tessarine::testing {
namespace {

using document::Ctx;
using document::DialogPurpose;
using Kind = DialogPurpose::Kind;
using platform::Ask;
using tsr_app_commands::command::ImageFor;

// A PNG padded with trailing bytes to exactly `size` bytes.
std::vector<std::uint8_t> png_of(std::size_t size) {
  // The size must be at least the length of tiny_png(), because resize() cuts a longer vector
  // short and would damage the picture itself instead of padding it.
  auto bytes = tiny_png();
  bytes.resize(size, 0);
  return bytes;
}

// Owns everything a Ctx is built from, so one object stands for one open window. Tests make a new
// one per case, which keeps counts of embeds and assets from carrying over. The editor starts with
// a single heading, giving the caret a paragraph and the deck some content to target.
struct InsertDoc {
  document::Files files;
  document::DocumentFiles jobs;
  document::WindowFiles window_files;
  tsr_blocks::Editor editor = tsr_blocks::Editor::create({heading(1, "Opening words")});
  state::Studio studio = std::move(*state::Studio::create(tsr_model::props::Props{}));
  layout::Chrome chrome;
  std::vector<document::OpenDocument> open;

  InsertDoc() {
    // Dialog answers come from files.answer() here, so the flag has to be set before the first
    // ask().
    files.scripted = true;
    // Builds the studio's view of the starting heading. Tests that look up an element in
    // studio->deck read it without deriving it again themselves.
    studio.rederive(editor);
  }
  // Builds a new Ctx on each call over this object's members. What ask() does through it is then
  // checked on those same members, so the Ctx must not outlive the InsertDoc.
  Ctx ctx() {
    return Ctx{open,   {},     std::nullopt, ecs::Entity{}, files, jobs, window_files,
               editor, studio, &chrome,      nullptr,       {},    true, false};
  }
  // Answers the next dialog of `ask` with the file and asks for `purpose`.
  void pick(Ask ask, const fs::path& file, const DialogPurpose& purpose) {
    // The answer has to be in place before ask(), which takes it up. Callers check the status
    // straight after pick(), so the insertion is expected to be finished when ask() returns.
    files.answer(ask, file);
    ctx().ask(purpose);
  }
  const std::string& status() const { return studio->status; }
  // Counts embeds over all blocks that satisfy the predicate, not blocks that have one: a block
  // with two matching embeds adds 2.
  std::size_t embeds_of(bool (*is)(const tsr_blocks::EmbedKind&)) const {
    std::size_t n = 0;
    for (const auto& block : editor.blocks())
      for (const auto& embed : block.embeds) n += is(embed.kind) ? 1 : 0;
    return n;
  }
};

bool is_picture(const tsr_blocks::EmbedKind& k) { return k.is<tsr_blocks::EmbedKind::Image>(); }
// Inline pictures are a separate alternative from block pictures, so a picture that went to the
// wrong kind of place fails the count.
bool is_inline(const tsr_blocks::EmbedKind& k) {
  return k.is<tsr_blocks::EmbedKind::InlineImage>();
}
// Models and videos share the Media alternative and differ only in its kind field. get_if gives
// null for other alternatives, hence the test of m before it is read.
bool is_model(const tsr_blocks::EmbedKind& k) {
  const auto* m = std::get_if<tsr_blocks::EmbedKind::Media>(&k.value);
  return m && m->kind == tsr_blocks::MediaKind::Model;
}
bool is_video(const tsr_blocks::EmbedKind& k) {
  const auto* m = std::get_if<tsr_blocks::EmbedKind::Media>(&k.value);
  return m && m->kind == tsr_blocks::MediaKind::Video;
}

class InsertMedia : public DocumentFilesTest {};

// The cases sit on both sides of each step. 1025 bytes are just over one kilobyte and give 2 KB;
// 1'048'575 is one byte short of a megabyte, so it rounds up to 1024 KB rather than switching to
// 1.0 MB. 1'572'864 / 1'048'576 gives 1.5 MB.
TEST_F(InsertMedia, SizesRoundUpToWholeKilobytesBelowAMegabyteAndShowOneDecimalFromIt) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {1, "1 KB"},           {1000, "1 KB"},          {1024, "1 KB"},
      {1025, "2 KB"},        {1'048'575, "1024 KB"},  {1'048'576, "1.0 MB"},
      {1'572'864, "1.5 MB"}, {10'485'760, "10.0 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(document::added_size(bytes), text) << bytes;
}

TEST_F(InsertMedia, APickedPictureBecomesABlockAndSaysItsSize) {
  for (const auto& [size, said] : std::vector<std::pair<std::size_t, std::string>>{
           {1000, "Added photo.png (1 KB)"}, {1'048'576, "Added photo.png (1.0 MB)"}}) {
    // A new document per size, so the single embed and single asset expected below can only come
    // from this pick.
    InsertDoc doc;
    write_file(path("photo.png"), png_of(size));
    // A default ImageFor names no element, so the picture goes into the text as a block of its
    // own. ADeletedElementsTargetDoesNothing covers the form with a target.
    doc.pick(Ask::Image, path("photo.png"), DialogPurpose::picture(ImageFor{}));
    EXPECT_EQ(doc.status(), said) << size;
    EXPECT_FALSE(doc.studio->status_error) << size;
    EXPECT_EQ(doc.embeds_of(&is_picture), 1u) << size;
    EXPECT_TRUE(doc.studio->editor_focus) << size;
    EXPECT_EQ(doc.studio->assets.len(), 1u) << size;
  }

  // A file that is no picture is not added.
  InsertDoc doc;
  // The name ends in .png but the bytes are text, so the refusal has to come from the content, not
  // the extension.
  write_text(path("notes.png"), "not a picture");
  doc.pick(Ask::Image, path("notes.png"), DialogPurpose::picture(ImageFor{}));
  // rfind() with position 0 can only match at the start, which makes this a prefix test. The
  // reason after the colon is left open.
  EXPECT_EQ(doc.status().rfind("The picture was not added: ", 0), 0u) << doc.status();
  EXPECT_TRUE(doc.studio->status_error);
  EXPECT_EQ(doc.embeds_of(&is_picture), 0u);
}

TEST_F(InsertMedia, AnInlinePictureChecksItsPlaceBeforeGoingIn) {
  write_file(path("photo.png"), png_of(2000));
  // The meanwhile step runs between recording the place and answering the dialog, standing for
  // what a user or collaborator does while the dialog is open. It is a plain function pointer, so
  // its lambdas cannot capture anything.
  struct Case {
    const char* name;
    void (*meanwhile)(InsertDoc&);
    std::string status;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](InsertDoc&) {}, "Added photo.png (2 KB)"},
      {"typing", [](InsertDoc& d) { d.editor.insert_text("typed "); },
       "The inline image was cancelled because the insertion point changed"},
      {"another document",
       [](InsertDoc& d) { d.studio = std::move(*state::Studio::create(tsr_model::props::Props{})); },
       "The inline image was cancelled because another document is open"},
  };
  for (const Case& c : cases) {
    InsertDoc doc;
    // The place must be taken before meanwhile() runs. Taken afterwards it would already describe
    // the changed document, and the cases meant to be cancelled would be let in.
    const auto place = document::inline_place(doc.studio, doc.editor);
    c.meanwhile(doc);
    doc.files.answer(Ask::Image, path("photo.png"));
    doc.ctx().ask(DialogPurpose::inline_picture(place));
    EXPECT_EQ(doc.status(), c.status) << c.name;
    // The expected error flag and embed count follow from the status text: a sentence starting
    // with "Added" means one inline picture and no error, any other means none and an error.
    const bool added = c.status.starts_with("Added");
    EXPECT_EQ(doc.studio->status_error, !added) << c.name;
    EXPECT_EQ(doc.embeds_of(&is_inline), added ? 1u : 0u) << c.name;
  }

  // With a collaboration mirror the marker is this replica's own counter:
  // a collaborator's edit lets the picture in, a local text or property
  // edit does not.
  const std::vector<Case> synced = {
      {"a collaborator's edit", [](InsertDoc& d) { collaborator_types(d.editor, d.studio, "their "); },
       "Added photo.png (2 KB)"},
      {"typing", [](InsertDoc& d) { d.editor.insert_text("typed "); },
       "The inline image was cancelled because the insertion point changed"},
      {"a property",
       [](InsertDoc& d) {
         (void)d.studio->props.set(tsr_model::props::Target::deck(), "notes",
                                   tsr_model::props::PropValue::text("mine"));
       },
       "The inline image was cancelled because the insertion point changed"},
  };
  for (const Case& c : synced) {
    InsertDoc doc;
    // The mirror has to exist before inline_place() is called, since the place records the kind of
    // edit marker in use at that moment. The Peer assertion below confirms that these cases really
    // test the replica's counter.
    ASSERT_TRUE(sync::initialize_studio(doc.editor, doc.studio)) << c.name;
    const auto place = document::inline_place(doc.studio, doc.editor);
    ASSERT_TRUE(std::holds_alternative<sync::LocalEdits::Peer>(place.edits.value)) << c.name;
    c.meanwhile(doc);
    doc.files.answer(Ask::Image, path("photo.png"));
    doc.ctx().ask(DialogPurpose::inline_picture(place));
    EXPECT_EQ(doc.status(), c.status) << c.name;
    EXPECT_EQ(doc.embeds_of(&is_inline), c.status.starts_with("Added") ? 1u : 0u) << c.name;
  }

  // The caret's paragraph replaced by another with the same edit counts.
  InsertDoc doc;
  auto place = document::inline_place(doc.studio, doc.editor);
  // Only the block id is changed, to one no block is expected to have. The document and its edit
  // markers still match, so the check for the paragraph is the one that must refuse the picture.
  place.caret_block = 424242;
  // Called directly with the picked file because the altered place is what matters here, not the
  // dialog.
  document::finish_inline_image(doc.studio, doc.editor, place,
                                platform::Picked::file(path("photo.png")));
  EXPECT_EQ(doc.status(), "The inline image was cancelled because its paragraph was removed");
}

TEST_F(InsertMedia, ADeletedElementsTargetDoesNothing) {
  InsertDoc doc;
  write_file(path("photo.png"), png_of(1000));
  // A known text makes "nothing was said" checkable: any message from the pick would overwrite it.
  doc.studio->set_status("before", false);
  // The target names the open document but an element id it does not have, so the document check
  // passes and only the element is missing.
  doc.pick(Ask::Image, path("photo.png"),
           DialogPurpose::picture(ImageFor::surface(doc.studio->id, 987654, "fill.image")));
  EXPECT_EQ(doc.status(), "before");
  EXPECT_EQ(doc.studio->assets.len(), 0u) << "nothing is stored for a place that is gone";

  // The element that is there takes the picture as its property.
  ASSERT_FALSE(doc.studio->deck.slides.empty());
  // Both lists must be known to be non-empty before front() is used on them, so these stop the
  // test on failure.
  ASSERT_FALSE(doc.studio->deck.slides.front().elements.empty());
  // Copied out by value, so the id stays usable even if the pick rebuilds the deck.
  const std::uint64_t id = doc.studio->deck.slides.front().elements.front().id;
  doc.pick(Ask::Image, path("photo.png"),
           DialogPurpose::picture(ImageFor::surface(doc.studio->id, id, "fill.image")));
  EXPECT_EQ(doc.status(), "Added photo.png (1 KB)");
  // The picture is looked up as a property of the element, under the same name the target gave,
  // rather than as an embed in the text.
  const auto value = doc.studio->props.get(tsr_model::props::Target::element(id), "fill.image");
  ASSERT_TRUE(value);
}

TEST_F(InsertMedia, ModelsMustBeBinaryGltfAndVideosOfAVideoType) {
  // Neither model holds a usable scene. The pair differs in extension and content, and four bytes
  // of "glTF" are enough for the .glb to be added.
  write_text(path("scene.gltf"), "{}");
  write_text(path("scene.glb"), "glTF");
  write_text(path("clip.mp4"), "video bytes");
  write_text(path("clip.txt"), "text");
  {
    InsertDoc doc;
    doc.pick(Ask::Model, path("scene.gltf"),
             DialogPurpose::media_file(Kind::Model, doc.studio->id));
    EXPECT_EQ(doc.status(), "scene.gltf is not a binary glTF file (.glb)");
    EXPECT_TRUE(doc.studio->status_error);
    EXPECT_EQ(doc.embeds_of(&is_model), 0u);
    // The same document is used again on purpose: a successful pick must clear the error left by
    // the refused one, and the count of 1 shows that the refused file left nothing behind.
    doc.pick(Ask::Model, path("scene.glb"), DialogPurpose::media_file(Kind::Model, doc.studio->id));
    EXPECT_EQ(doc.status(), "Added scene.glb");
    EXPECT_FALSE(doc.studio->status_error);
    EXPECT_EQ(doc.embeds_of(&is_model), 1u);
  }
  {
    InsertDoc doc;
    // Unlike a wrong model, a wrong video type gives no message, so a preset status is needed to
    // see that nothing was written.
    doc.studio->set_status("before", false);
    doc.pick(Ask::Video, path("clip.txt"), DialogPurpose::media_file(Kind::Video, doc.studio->id));
    EXPECT_EQ(doc.status(), "before") << "a file of another type is dropped";
    // Answered after another document was installed: dropped as well.
    const auto other = std::move(*state::Studio::create(tsr_model::props::Props{}));
    // The purpose carries the id of a different studio, which is how an answer to a dialog opened
    // for another document looks. The open document must stay as it was.
    doc.pick(Ask::Video, path("clip.mp4"), DialogPurpose::media_file(Kind::Video, other->id));
    EXPECT_EQ(doc.status(), "before");
    EXPECT_EQ(doc.embeds_of(&is_video), 0u);
    // The same clip goes in once the id matches, so the drop above was caused by the id and not by
    // the file.
    doc.pick(Ask::Video, path("clip.mp4"), DialogPurpose::media_file(Kind::Video, doc.studio->id));
    EXPECT_EQ(doc.status(), "Added clip.mp4");
    EXPECT_EQ(doc.embeds_of(&is_video), 1u);
  }
}

}  // namespace
}  // namespace tessarine::testing
