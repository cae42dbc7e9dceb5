/*
 * Applies a picked file to an embed that is already in the document: a picture or video for
 * replace_media, a data file for import_chart_data. Both first check that the same session is
 * still open and that the embed still exists, then read or store the file, and only then edit. A
 * failure up to that point leaves the blocks as they were and is reported in the status line.
 * Properties on the block that belong to the old content are cleared after the edit.
 */
#include "tessarine/document/replace_media.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "tessarine/document/images.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/chart_file.hpp"

namespace tessarine::document {
namespace {

using tsr_blocks::EmbedKind;

// The pointer refers into the editor's own blocks, so it is to be read before the next edit and
// not kept across one.
struct Found {
  std::size_t block = 0;
  const tsr_blocks::Embed* embed = nullptr;
};

// Looks only inside the block with the given id: an embed that has since moved to another block
// gives nullopt, as does a missing block.
std::optional<Found> find(const tsr_blocks::Editor& editor, std::uint64_t block_id,
                          std::uint64_t embed_id) {
  const auto& blocks = editor.blocks();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].id != block_id) continue;
    for (const auto& embed : blocks[i].embeds)
      if (embed.id == embed_id) return Found{i, &embed};
    return std::nullopt;
  }
  return std::nullopt;
}

// Searches by embed id alone, for use after an edit that may have changed block positions.
std::optional<std::size_t> block_with_embed(const tsr_blocks::Editor& editor,
                                            std::uint64_t embed_id) {
  const auto& blocks = editor.blocks();
  for (std::size_t i = 0; i < blocks.size(); ++i)
    for (const auto& embed : blocks[i].embeds)
      if (embed.id == embed_id) return i;
  return std::nullopt;
}

bool is_video(const EmbedKind& kind) {
  const auto* media = std::get_if<EmbedKind::Media>(&kind.value);
  return media && media->kind == tsr_blocks::MediaKind::Video;
}

}  // namespace

void replace_media(state::Studio& studio, tsr_blocks::Editor& editor,
                   tsr_document_session::SessionId session, std::uint64_t block_id,
                   std::uint64_t embed_id, const platform::Picked& picked) {
  // The pick may arrive after another document has taken over this studio; its ids would then mean
  // nothing here.
  if (!(studio->id == session)) return;
  const auto found = find(editor, block_id, embed_id);
  if (!found) return;
  const EmbedKind& kind = found->embed->kind;
  // Kept as plain bools because kind refers into the editor's block, which the edits below change.
  const bool inline_picture = kind.is<EmbedKind::InlineImage>();
  const bool video = is_video(kind);
  if (!inline_picture && !video && !kind.is<EmbedKind::Image>()) return;

  const auto failed = [&](const std::string& why) {
    studio->set_status("The media was not replaced: " + why, true);
  };
  EmbedKind next;
  bool done_in_group = false;
  if (is_picture_name(picked.name)) {
    auto bytes = platform::native::read_picked(picked);
    if (!bytes) return failed(bytes.error());
    auto stored = store_image_bytes(studio->assets, picked.name, *bytes);
    if (!stored) return failed(stored.error());
    studio.media.remember_picture(stored->id, picked.name);
    next = inline_picture ? EmbedKind(EmbedKind::InlineImage{stored->id})
                          : EmbedKind(EmbedKind::Image{stored->id});
  } else if (is_video_name(picked.name)) {
    auto asset = studio.media.insert_file(picked);
    if (!asset) return failed(asset.error());
    next = EmbedKind::Media{tsr_blocks::MediaKind::Video, *asset};
    // An inline picture cannot simply become a video: it is first taken out of the text line, then
    // updated. The undo group makes both edits one step for the user.
    if (inline_picture) {
      editor.begin_undo_group();
      editor.image_inline(found->block, embed_id, false);
      // Taking the picture out of the line can shift or split blocks, so found->block is not
      // reused and the embed is looked up again.
      if (const auto block = block_with_embed(editor, embed_id))
        editor.update_embed(*block, embed_id, next);
      editor.end_undo_group();
      done_in_group = true;
    }
  } else {
    return failed("unsupported file type");
  }
  if (!done_in_group) editor.update_embed(found->block, embed_id, std::move(next));
  // Only a replaced video has its block's "source" property cleared, so a setting made for the old
  // clip does not carry over to the new content.
  if (video)
    (void)studio->props.set(tsr_model::props::Target::element(block_id), "source", std::nullopt);
  studio->set_status("Replaced media with " + picked.name, false);
}

void import_chart_data(state::Studio& studio, tsr_blocks::Editor& editor,
                       tsr_document_session::SessionId session, std::uint64_t block_id,
                       std::uint64_t embed_id, const platform::Picked& picked) {
  if (!(studio->id == session)) return;
  const auto found = find(editor, block_id, embed_id);
  if (!found || !found->embed->kind.is<EmbedKind::Chart>()) return;
  auto bytes = platform::native::read_picked(picked);
  if (!bytes) return studio->set_status("Chart data import failed: " + bytes.error(), true);
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto rows = tsr_deck::chart::file::parse_file(picked.name, text);
  if (!rows) return studio->set_status("Chart data import failed: " + rows.error(), true);
  // Remembered so that the test below can tell whether update_embed really added an undo step.
  const auto before = editor.undo_top();
  editor.update_embed(found->block, embed_id, EmbedKind::Chart{std::move(*rows)});
  const auto target = tsr_model::props::Target::element(block_id);
  // The "data" property is removed once the new rows are in the embed. Its change goes into a
  // property group of its own, because properties and blocks keep separate undo histories.
  if (studio->props.get(target, "data")) {
    const auto group = studio->props.begin_group();
    (void)studio->props.set(target, "data", std::nullopt);
    studio->props.end_group();
    // Ties the two histories together at the new step. If the top step is unchanged, the edit
    // recorded nothing, and linking would attach the group to an older, unrelated edit.
    if (const auto step = editor.undo_top(); step && step != before)
      studio.link_undo(editor, *step, group);
    studio->props_edited();
  }
  studio->set_status("Imported chart data from " + picked.name, false);
}

}  // namespace tessarine::document
