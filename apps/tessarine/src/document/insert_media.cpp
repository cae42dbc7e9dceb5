/*
 * Puts picked pictures, videos and models into the open deck and reports the outcome in the status
 * line. A picked file can arrive after the user has moved on, so the finish functions first
 * compare the session with the one the request was made in. For an inline picture, inline_place
 * records the insertion point beforehand and finish_inline_image compares it with a fresh one
 * before it hands over to add_image. Files are stored first, and the resulting id is what goes
 * into the text or a property.
 */
#include "tessarine/document/insert_media.hpp"

#include <cstdio>
#include <string_view>

#include "tessarine/actions/edit.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/document/storage.hpp"
#include "tessarine/editor/empty_slide.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/groups.hpp"

namespace tessarine::document {

namespace {

using tsr_app_commands::command::ImageFor;
using tsr_app_commands::command::InsertKind;
using tsr_blocks::EmbedKind;

// Gives the block's id instead of its index, because an index shifts when blocks are added or
// removed above it. The position is clamped first, and the result is empty if there is still no
// block there.
std::optional<std::uint64_t> block_id_at(const tsr_blocks::Editor& editor,
                                         const tsr_blocks::Position& at) {
  const auto clamped = editor.clamp_position(at.block, at.offset);
  if (clamped.block >= editor.blocks().size()) return std::nullopt;
  return editor.blocks()[clamped.block].id;
}

// The element, or for a group id some member, is still in the deck.
bool element_exists(const state::Studio& studio, std::uint64_t id) {
  // Membership is looked up through the elements themselves, so a group whose members have all
  // left the deck counts as gone.
  const bool group = tsr_model::groups::is_group(id);
  for (const auto& slide : studio->deck.slides) {
    for (const auto& element : slide.elements) {
      if (group ? tsr_model::groups::group_of(studio->props, element.id) == id : element.id == id)
        return true;
    }
  }
  return false;
}

// The text editor takes the keyboard once a picture or block went in.
void focus_text(state::Studio& studio) { studio->editor_focus = true; }

// A video or model file added to the media and inserted as a block.
void insert_media_block(state::Studio& studio, tsr_blocks::Editor& editor, InsertKind kind,
                        const platform::Picked& picked) {
  auto id = studio.media.insert_file(picked);
  if (!id) {
    studio->set_status(id.error(), true);
    return;
  }
  // A refused insertion ends here without setting a status; the file has already been added to the
  // media by then.
  if (!actions::insert_block(*studio, editor, kind, *id)) return;
  focus_text(studio);
  studio->set_status("Added " + picked.name, false);
}

}  // namespace

// Call this before the file is picked and keep the result for finish_inline_image. An empty
// anchor_block means there was no anchor, or no block at it.
InlinePlace inline_place(state::Studio& studio, tsr_blocks::Editor& editor) {
  InlinePlace place;
  place.session = studio->id;
  place.edits = sync::local_edits(studio, editor);
  place.selection = editor.selection_serial();
  place.caret_block = block_id_at(editor, editor.cursor());
  if (const auto anchor = editor.anchor()) place.anchor_block = block_id_at(editor, *anchor);
  return place;
}

std::string added_size(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1'048'576;
  // Rounds up to whole KB, so 1 byte shows as 1 KB and 1536 bytes as 2 KB. From 1,048,576 bytes on
  // it shows one decimal, so 1,572,864 bytes give "1.5 MB".
  if (bytes < kMiB) return std::to_string((bytes + 1023) / 1024) + " KB";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB",
                static_cast<double>(bytes) / static_cast<double>(kMiB));
  return text;
}

void add_image(state::Studio& studio, tsr_blocks::Editor& editor, const ImageFor& target,
               const platform::Picked& picked) {
  // Checked before the file is read, so that a picture for a vanished element is not stored in the
  // deck. The other kinds rely on their callers for such checks.
  if (target.kind == ImageFor::Surface &&
      (!(studio->id == target.session) || !element_exists(studio, target.owner)))
    return;
  const auto failed = [&](const std::string& why) {
    studio->set_status("The picture was not added: " + why, true);
  };
  auto bytes = platform::native::read_picked(picked);
  if (!bytes) return failed(bytes.error());
  auto stored = store_image(studio, picked.name, *bytes);
  if (!stored) return failed(stored.error());

  switch (target.kind) {
    case ImageFor::Block:
      if (!actions::insert_block(*studio, editor, InsertKind::Image, stored->id)) return;
      focus_text(studio);
      studio->inspector_slide = false;
      break;
    case ImageFor::Caret:
      editor.insert_embed(EmbedKind::InlineImage{stored->id});
      focus_text(studio);
      break;
    case ImageFor::Inline:
      editor::empty_slide::edit(editor, [&](tsr_blocks::Editor& e) {
        e.insert_embed(EmbedKind::InlineImage{stored->id});
      });
      focus_text(studio);
      break;
    case ImageFor::Background: {
      // The slide is the one current now, when the picture is applied; without one the stored
      // picture is not used and no status is set.
      const auto* slide = studio->current_slide();
      if (!slide) return;
      (void)studio->set_prop(tsr_model::props::Target::slide(slide->key), "background_image",
                             tsr_model::props::PropValue::text(stored->id));
      break;
    }
    case ImageFor::Surface:
      (void)studio->set_prop(tsr_model::props::Target::element(target.owner), target.key_text(),
                             tsr_model::props::PropValue::text(stored->id));
      break;
  }
  // A notice from storing takes the place of the size message, since the status holds one text.
  if (stored->notice) {
    studio->set_status(*stored->notice, false);
  } else {
    studio->set_status("Added " + picked.name + " (" + added_size(bytes->size()) + ")", false);
  }
}

void finish_inline_image(state::Studio& studio, tsr_blocks::Editor& editor,
                         const InlinePlace& place, const platform::Picked& picked) {
  // The session comes first, because edit counts and block ids from another document cannot be
  // compared with these.
  if (!(studio->id == place.session))
    return studio->set_status("The inline image was cancelled because another document is open",
                              true);
  const InlinePlace now = inline_place(studio, editor);
  if (now.edits != place.edits || now.selection != place.selection)
    return studio->set_status("The inline image was cancelled because the insertion point changed",
                              true);
  // The explicit test for an empty caret_block is needed because two empty optionals compare
  // equal, and a place without a block would otherwise pass as unchanged.
  if (!now.caret_block || now.caret_block != place.caret_block ||
      now.anchor_block != place.anchor_block)
    return studio->set_status("The inline image was cancelled because its paragraph was removed",
                              true);
  add_image(studio, editor, ImageFor{ImageFor::Inline, {}, 0, nullptr}, picked);
}

void finish_video(state::Studio& studio, tsr_blocks::Editor& editor,
                  tsr_document_session::SessionId session, const platform::Picked& picked) {
  // The type is judged by the file name alone, and a mismatch is dropped silently, whereas
  // finish_model reports one.
  if (!(studio->id == session) || !storage::media_type(picked.name).starts_with("video/")) return;
  insert_media_block(studio, editor, InsertKind::Video, picked);
}

void finish_model(state::Studio& studio, tsr_blocks::Editor& editor,
                  tsr_document_session::SessionId session, const platform::Picked& picked) {
  if (!(studio->id == session)) return;
  if (storage::media_type(picked.name) != "model/gltf-binary")
    return studio->set_status(picked.name + " is not a binary glTF file (.glb)", true);
  insert_media_block(studio, editor, InsertKind::Model, picked);
}

}  // namespace tessarine::document
