/*
 * Turns files dragged over the window into blocks, new slides, picture fields or opened documents,
 * and shows where they would land. `files` gathers the primary window's drag messages into a Drag
 * and offers it in turn to the document opener, an inspector field under the pointer and a target
 * view. `drop_files` does the view's part: it marks places and scrolls while hovering, and inserts
 * on the drop. The marks live in FileHover and in each view's ViewDrop; `files` clears them before
 * they are set again, and `indicator` draws the navigator's line.
 */
#include "tessarine/editor/drop.hpp"

#include <algorithm>
#include <string>

#include "tessarine/document/files.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/document/names.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/inspector/bullets.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/navigator/list.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_design/form/rows.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_model/deck.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tessarine::editor::drop {

namespace {

namespace doc = tsr_document_session::document;
using tsr_blocks::EmbedKind;

// Folds only the letters A to Z, so "PnG" equals "png", while bytes outside ASCII must match
// exactly.
bool same_ascii_text(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Folders are cut off first, so a dot in a folder name does not count. "a/b.tar.gz" gives "gz";
// ".profile", "notes" and "notes." give an empty result.
std::string_view extension(std::string_view name) {
  if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// A covering sheet or a running presentation takes drops away.
bool drops_blocked(ecs::World& world) {
  if (world.contains_resource<engine::Presenting>()) return true;
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome && (chrome->project_settings || chrome->project_snapshot || chrome->export_sheet ||
                    chrome->light_table);
}

std::optional<ui::Rect> node_rect(ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return std::nullopt;
  return rect(*node, *transform);
}

// Gives the rectangle of the first laid-out node with this marker that holds the point, in logical
// pixels.
template <class Marker>
std::optional<ui::Rect> column_under(ecs::World& world, ui::Vec2 point) {
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Marker>>()) {
    const auto r = node_rect(world, e);
    if (r && r->contains(point)) return r;
  }
  return std::nullopt;
}

ui::Rect viewport(const tsr_editor_ui::EditorHost& host) {
  return {{host.min_x, host.min_y}, {host.max_x, host.max_y}};
}

// The slide the navigator would insert before (the slide count: after the
// last) and the insertion line's height.
struct NavigatorTarget {
  std::size_t slide = 0;
  float line_y = 0;
};
// Sorts by slide index, since query order need not follow the slides. The first thumbnail whose
// centre lies below the point is the one to insert before: with centres at 100 and 200, a point at
// 150 gives the second slide and a line just above it, and a point at 250 gives the place after
// the last. An empty column gives slide 0.
NavigatorTarget navigator_target(ecs::World& world, ui::Rect column, ui::Vec2 point, float gap) {
  std::vector<std::pair<std::size_t, ui::Rect>> thumbs;
  for (auto [e, thumb] : world.query<ecs::Entity, const navigator::Thumb>())
    if (const auto r = node_rect(world, e)) thumbs.emplace_back(thumb.index, *r);
  std::ranges::stable_sort(thumbs, {}, &std::pair<std::size_t, ui::Rect>::first);
  if (thumbs.empty()) return {0, column.min.y + kNoThumbsTop};
  for (const auto& [index, r] : thumbs)
    if (r.center().y > point.y) return {index, r.min.y - gap};
  return {thumbs.back().first + 1, thumbs.back().second.max.y + gap};
}

// The target also decides what `position` means in `drop_files`: a slide index for the navigator,
// a block index for the other two.
enum class Target : std::uint8_t { Editor, Stage, Navigator };

}  // namespace

FileKind file_kind(std::string_view name) {
  const std::string_view ext = extension(name);
  if (same_ascii_text(ext, tessarine::document::kDocumentExtension)) return FileKind::Document;
  if (tessarine::document::is_picture_name(name)) return FileKind::Picture;
  if (tessarine::document::is_video_name(name)) return FileKind::Video;
  return FileKind::Other;
}

// The block's text is the single character U+FFFC, and its one embed sits at offset 0, where that
// character stands. Pictures and videos keep just the stored id; the attachment also keeps the
// file's name.
tsr_blocks::Block media_block(FileKind kind, std::string_view name, std::string_view stored) {
  tsr_blocks::Block block(0, tsr_blocks::BlockKind{}, "\xEF\xBF\xBC");
  switch (kind) {
    case FileKind::Picture:
      block.embeds.push_back({0, 0, EmbedKind(EmbedKind::Image{std::string(stored)})});
      break;
    case FileKind::Video:
      block.embeds.push_back(
          {0, 0, EmbedKind(EmbedKind::Media{tsr_blocks::MediaKind::Video, std::string(stored)})});
      break;
    case FileKind::Document:
    case FileKind::Other:
      block.embeds.push_back(
          {0, 0, EmbedKind(EmbedKind::Attachment{std::string(name), std::string(stored)})});
      break;
  }
  return block;
}

// Node size and translation are in physical pixels, and the inverse scale factor brings them to
// logical ones. With a factor of 0.5, a 200 by 100 node centred at (400, 300) becomes 100 by 50
// centred at (200, 150).
ui::Rect rect(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform) {
  const float inv = node.inverse_scale_factor;
  return ui::Rect::from_center_size(transform.translation() * inv, node.size * inv);
}

// Finds the topmost picture field under a logical point by comparing stack indices. Nodes are
// tested in physical pixels, so the point is divided by the inverse scale factor; a factor of 0
// leaves the point as it is.
std::optional<FormTarget> form_target(ecs::World& world, ui::Vec2 point) {
  std::optional<FormTarget> best;
  std::uint32_t best_index = 0;
  for (auto [e, target, node, transform] :
       world.query<ecs::Entity, const tsr_design::form::ComboBoxTarget, const ui::ComputedNode,
                   const ui::UiGlobalTransform>()) {
    if (node.is_empty()) continue;
    const float inv = node.inverse_scale_factor;
    const ui::Vec2 physical = inv > 0 ? point / inv : point;
    if (!node.contains_point(transform, physical)) continue;
    // The part of a field that is clipped away, such as by a scrolled panel, cannot be hit.
    if (const auto* clip = world.get<ui::CalculatedClip>(e); clip && !clip->contains(physical))
      continue;
    // Ties go to the later one in query order.
    if (!best || node.stack_index >= best_index) {
      best = FormTarget{e, target};
      best_index = node.stack_index;
    }
  }
  return best;
}

// Runs on hovering frames as well as on the drop; while `dropped` is empty it only scrolls and
// sets marks. FileHover must exist already, which `files` sees to.
void drop_files(ecs::World& world, ecs::Entity view_entity, ecs::Entity document,
                const Drag& drag) {
  auto hover = world.resource_mut<FileHover>();
  const bool hovering = (*hover)->hovering;
  const auto* host = world.get<tsr_editor_ui::EditorHost>(view_entity);
  if (!host || !world.has<View>(view_entity)) return;
  // Makes sure the component is there, because the mark and `finish` below fetch it without a
  // check.
  if (!world.has<ViewDrop>(view_entity)) world.insert(view_entity, ViewDrop{});
  View& view = world.get_mut<View>(view_entity)->get();
  auto document_state = world.get_mut<doc::EditorDocument>(document);
  auto studio_state = world.get_mut<state::Studio>(document);
  if (!document_state || !studio_state) return;
  tsr_blocks::Editor& editor = document_state->get().editor;
  state::Studio& studio = studio_state->get();

  // The target by the point.
  std::optional<Target> target;
  std::size_t position = 0;
  const ui::Rect port = viewport(*host);
  if (port.contains(drag.point)) {
    target = Target::Editor;
    if (hovering) {
      const float y = drag.point.y;
      float speed = 0;
      if (y < port.min.y + kEdgeZone)
        speed = -kEdgeSpeed;
      else if (y > port.max.y - kEdgeZone)
        speed = kEdgeSpeed;
      if (speed != 0) {
        // The step is speed times frame time, so the pace does not depend on the frame rate. The
        // scroll stays between 0 and the content height less the viewport: 1000 of content in a
        // 600 viewport stops at 400, and shorter content stays at 0.
        view.scroll = std::clamp(view.scroll + speed * drag.dt, 0.0f,
                                 std::max(view.heights.total() - view.viewport_height, 0.0f));
        // Cancels a reveal asked for earlier, which would compete with the edge scroll.
        view.reveal_pending = false;
      }
    }
    // Converts the pointer to a height in the content, using the scroll just updated: a point at
    // 300 in a viewport starting at 100, scrolled by 500, is at 700. The result is a block
    // boundary, at most the block count, which means after the last block.
    position = std::min(navigation::boundary(view.heights, drag.point.y - port.min.y + view.scroll),
                        editor.blocks().size());
    if (hovering) {
      ViewDrop& mark = world.get_mut<ViewDrop>(view_entity)->get();
      mark.hovering = true;
      mark.target = position;
    }
  } else if (column_under<layout::NavColumn>(world, drag.point) ||
             column_under<layout::StageColumn>(world, drag.point)) {
    // The first column node under the point decides.
    const auto nav = column_under<layout::NavColumn>(world, drag.point);
    if (nav) {
      target = Target::Navigator;
      const auto place = navigator_target(world, *nav, drag.point, kThumbGap);
      position = place.slide;
      if (hovering)
        (*hover)->line = ui::Rect{{nav->min.x + kLineInset, place.line_y},
                                  {nav->max.x - kLineInset, place.line_y + 2}};
    } else if (const auto* slide = studio->current_slide()) {
      target = Target::Stage;
      // A drop on the stage goes to the end of the current slide's blocks. Without a current slide
      // there is no target, and nothing is inserted.
      position = std::min(slide->blocks.end, editor.blocks().size());
    }
  }
  // Asks for another frame while files hover, so edge scrolling goes on even when the pointer
  // rests.
  if (hovering) world.write_message(ecs::RequestRedraw{});
  // Clears the view's mark once the drag is over; on a frame that is only hovering the mark stays
  // for drawing.
  const auto finish = [&] {
    if (!drag.ended) return;
    ViewDrop& mark = world.get_mut<ViewDrop>(view_entity)->get();
    mark = ViewDrop{};
  };
  if (!target || drag.dropped.empty()) return finish();

  // One undo step for the whole drop.
  editor.begin_undo_group();
  for (const platform::Picked& picked : drag.dropped) {
    const FileKind kind = file_kind(picked.name);
    std::string stored;
    // Pictures are read into memory and stored as images, other files go to the media store. A
    // file that fails reports its error in the status and is skipped; the loop goes on, so the
    // undo group is still closed.
    if (kind == FileKind::Picture) {
      auto bytes = platform::native::read_picked(picked);
      std::expected<tessarine::document::StoredImage, std::string> image =
          bytes ? tessarine::document::store_image(studio, picked.name, *bytes)
                : std::unexpected(bytes.error());
      if (!image) {
        studio->set_status("Import image failed: " + image.error(), true);
        continue;
      }
      if (image->notice) studio->set_status(*image->notice, false);
      stored = image->id;
    } else {
      auto media = studio.media.insert_file(picked);
      if (!media) {
        studio->set_status(media.error(), true);
        continue;
      }
      stored = *media;
    }
    tsr_blocks::Block block = media_block(kind, picked.name, stored);
    std::size_t at = 0;
    if (*target == Target::Navigator) {
      // The deck is derived again for each file, because the previous insertion moved the blocks.
      const auto deck = tsr_model::deck::derive(editor.blocks());
      at = position < deck.slides.size() ? deck.slides[position].separator : editor.blocks().size();
      tsr_blocks::Block separator(0, tsr_blocks::BlockKind{}, "---");
      std::vector<tsr_blocks::Block> pair;
      pair.push_back(std::move(separator));
      pair.push_back(std::move(block));
      // A new slide is a "---" separator followed by the media block. With separators at blocks 0,
      // 5 and 9 and position 1, the pair lands at 5 and 6 and the caret in 6. Position then
      // becomes 2, the old second slide now at block 7, so several files keep their order.
      editor.replace_blocks(at, at, std::move(pair));
      (void)editor.move_cursor(at + 1, 0, false);
      position += 1;
    } else {
      // Keeps the insertion from going before the first editable block. Moving `position` one past
      // the new block puts the next file after it, so files dropped at 4 land at 4, 5 and 6.
      at = std::max(position, editor.first_editable_block());
      editor.insert_block(at, std::move(block));
      (void)editor.move_cursor(at, 0, false);
      position = at + 1;
    }
    view.reveal_pending = true;
  }
  editor.end_undo_group();
  finish();
}

void files(ecs::World& world, ecs::Local<FilesState> state) {
  // Created here because the code below, `drop_files` included, uses the resource without checking
  // for it.
  if (!world.contains_resource<FileHover>()) world.init_resource<FileHover>();
  // Exactly one primary window.
  std::optional<ecs::Entity> primary;
  std::optional<ui::Vec2> cursor;
  int windows = 0;
  for (auto [e, w] :
       world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    ++windows;
    primary = e;
    if (const auto at = w.logical_cursor_position()) cursor = ui::Vec2{at->first, at->second};
  }
  auto* messages = world.messages<window::FileDragAndDrop>();
  if (windows != 1 || !messages) {
    // Reads the messages and ignores them, so that they are not replayed once there is a single
    // primary window again.
    if (messages) state->cursor.read(*messages, [](const window::FileDragAndDrop&) {});
    return;
  }
  // This frame's messages of that window.
  Drag drag;
  bool any = false;
  {
    auto hover = world.resource_mut<FileHover>();
    state->cursor.read(*messages, [&](const window::FileDragAndDrop& m) {
      if (!(m.window == *primary)) return;
      any = true;
      // Kept across frames, since a later message may come without a position.
      if (m.position) state->last_position = ui::Vec2{m.position->first, m.position->second};
      switch (m.kind) {
        // Several files in one frame are collected into one drop. `hovering` is left as it is,
        // because `drop_files` still reads it; `end_drag` clears it afterwards.
        case window::FileDragAndDrop::Kind::DroppedFile:
          drag.dropped.push_back(platform::Picked::file(m.path));
          drag.ended = true;
          break;
        case window::FileDragAndDrop::Kind::HoveredFile: (*hover)->hovering = true; break;
        case window::FileDragAndDrop::Kind::HoveredFileCanceled:
          (*hover)->hovering = false;
          drag.ended = true;
          break;
      }
    });
    // Marks are recomputed every frame.
    if ((*hover)->line) (*hover)->line.reset();
  }
  // Runs before the early return below, so a mark disappears on the frame after a drag has left.
  // Marks already empty are not written.
  for (ecs::Entity v : world.query<ecs::Entity, ecs::With<ViewDrop>>()) {
    const auto* mark = world.get<ViewDrop>(v);
    if (mark->hovering || mark->target) world.get_mut<ViewDrop>(v)->get() = ViewDrop{};
  }
  const bool hovering = world.get_resource<FileHover>()->hovering;
  if (!any && !hovering) return;
  const auto end_drag = [&] {
    if (!drag.ended) return;
    auto hover = world.resource_mut<FileHover>();
    (*hover)->hovering = false;
    (*hover)->line.reset();
  };

  // Nothing lands under a covering sheet or while presenting.
  if (drops_blocked(world)) {
    // Hovering is switched off even if the drag goes on, so it resumes only with a new hover
    // message.
    if (world.get_resource<FileHover>()->hovering) (*world.resource_mut<FileHover>())->hovering = false;
    return;
  }
  // Documents are opened and the rest of the drop is ignored.
  if (std::ranges::any_of(drag.dropped, [](const platform::Picked& p) {
        return file_kind(p.name) == FileKind::Document;
      })) {
    if (auto files = world.resource_mut<tessarine::document::Files>()) {
      for (const platform::Picked& p : drag.dropped)
        if (file_kind(p.name) == FileKind::Document) (*files)->queue_open(p);
    }
    (*world.resource_mut<FileHover>())->hovering = false;
    world.write_message(ecs::RequestRedraw{});
    return;
  }
  // The window's cursor, else where the system last said the drag was.
  const std::optional<ui::Vec2> point = cursor ? cursor : state->last_position;
  if (!point) return end_drag();
  // A picture field of the inspector.
  if (!drag.dropped.empty())
    if (const auto field = form_target(world, *point)) {
      // The files go to the front document's inspector field.
      const auto scope = tsr_design::form::scope_of(world, field->entity);
      if (const auto front = tsr_document_session::document::active_document_entity(world))
        if (auto studio = world.get_mut<state::Studio>(*front))
          inspector::bullets::drop_picture(studio->get(), field->target.key, scope, drag.dropped);
      world.write_message(ecs::RequestRedraw{});
      return end_drag();
    }
  // The target view: the active block editor, or for on-stage text the
  // document's block editor under the point, else its first one.
  std::optional<ecs::Entity> target;
  const auto* active = world.get_resource<host::ActiveEditor>();
  if (active && active->view && world.is_alive(*active->view)) {
    if (const auto* view = world.get<View>(*active->view)) {
      // An editor that is not on the stage takes the drop itself, even if the point is outside its
      // viewport; `drop_files` then checks the navigator and stage columns.
      if (!view->on_stage) {
        target = *active->view;
      } else if (const auto* of = world.get<ViewDocument>(*active->view)) {
        const ecs::Entity document = of->document;
        for (auto [e, v, vd, host] :
             world.query<ecs::Entity, const View, const ViewDocument,
                         const tsr_editor_ui::EditorHost>()) {
          if (v.on_stage || !(vd.document == document)) continue;
          // The first block editor of the document is the fallback, replaced as soon as one is
          // found whose viewport holds the point.
          if (!target) target = e;
          if (viewport(host).contains(*point)) {
            target = e;
            break;
          }
        }
      }
    }
  }
  if (target) {
    if (const auto* of = world.get<ViewDocument>(*target); of && world.is_alive(of->document)) {
      const auto* time = world.get_resource<ecs::Time>();
      drag.point = *point;
      // Without a clock the frame time is 0, so edge scrolling stands still.
      drag.dt = time ? static_cast<float>(time->delta_secs()) : 0.0f;
      drop_files(world, *target, of->document, drag);
    }
  }
  // Comes after `drop_files`, which needs the hovering state and sets the line that is cleared
  // here when the drag has ended.
  end_drag();
}

// Uses one line entity, spawned on the first run that finds FileHover. Without a line to show, it
// is hidden through its display setting and kept for the next drag.
void indicator(ecs::World& world) {
  const auto* hover = world.get_resource<FileHover>();
  ui::Node wanted;
  wanted.position_type = ui::PositionType::Absolute;
  if (hover && hover->line) {
    wanted.left = ui::Val::px(hover->line->min.x);
    wanted.top = ui::Val::px(hover->line->min.y);
    wanted.width = ui::Val::px(hover->line->width());
    wanted.height = ui::Val::px(2);
  } else {
    wanted.display = ui::Display::None;
  }
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<FileDropLine>>()) {
    // Inserts the node only when it differs from the present one, so an unchanged line is not
    // rewritten on each run.
    if (const auto* now = world.get<ui::Node>(e); !now || !(*now == wanted))
      world.insert(e, std::move(wanted));
    return;
  }
  if (!hover) return;
  // The line ignores picking, so it does not take the pointer from the thumbnails beneath it.
  world.spawn(FileDropLine{}, std::move(wanted), tsr_design::tokens::Bg{kLineToken},
              ui::GlobalZIndex{kLineZIndex}, ui::Pickable::ignore());
}

}  // namespace tessarine::editor::drop
