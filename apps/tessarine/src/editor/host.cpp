// Placement of editor views in their areas, the choice of the view that
// gets the keys and each view's own caret when several show one document.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "tessarine/dump.hpp"

#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout/chrome.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/slide_memo.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/history.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "tsr_editor_ui/table.hpp"
#include "tsr_model/catalog.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::editor::host {

namespace {

namespace doc = tsr_document_session::document;

// The saved version a view shows: (version, document session).
struct ShownVersion {
  static constexpr const char* ecs_type_name = "tessarine::editor::host::ShownVersion";
  std::array<std::uint64_t, 2> key{};
};

bool is_draft(const ecs::World& world, ecs::Entity e) { return world.has<stage_text::Draft>(e); }

std::vector<ecs::Entity> views(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) out.push_back(e);
  return out;
}

std::optional<ui::Rect> area_rect(const ecs::World& world, ecs::Entity area) {
  if (!world.is_alive(area)) return std::nullopt;
  const auto* node = world.get<ui::ComputedNode>(area);
  const auto* transform = world.get<ui::UiGlobalTransform>(area);
  if (!node || !transform) return std::nullopt;
  return stage::logical_rect(*node, *transform);
}

state::Studio* studio_of(ecs::World& world, ecs::Entity view) {
  const auto* of = world.get<ViewDocument>(view);
  if (!of || !world.is_alive(of->document)) return nullptr;
  auto studio = world.get_mut<state::Studio>(of->document);
  return studio ? &studio->get() : nullptr;
}

// A popover covers the views; the Code Animations sheet's own hold leaves
// the keyboard and pointer to the view of the one block it shows.
bool covered(const ecs::World& world, ecs::Entity v) {
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  if (!popovers) return false;
  const auto* view = world.get<View>(v);
  return view && view->one_block ? popovers->blocks_input_except("code-animations") : popovers->is_open();
}

bool field_focused(const ecs::World& world) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  return focus && focus->entity && world.is_alive(*focus->entity);
}

}  // namespace

void release_window_focus(ecs::World& world) {
  auto* focus = world.get_resource<ui::InputFocus>();
  if (focus && focus->entity && world.has<window::Window>(*focus->entity)) focus->clear();
}

void place_editor(ecs::World& world) {
  auto& active = world.init_resource<ActiveEditor>();
  const std::vector<ecs::Entity> all = views(world);

  // 1. The active editor must be a view.
  if (!active.view || !world.is_alive(*active.view) || !world.has<View>(*active.view)) {
    active.view.reset();
    for (ecs::Entity v : all)
      if (!is_draft(world, v)) {
        active.view = v;
        break;
      }
  }

  // 2. A click picks the view under it and tells the session whether the
  //    editor has the keyboard.
  const auto* buttons = world.get_resource<window::MouseButtons>();
  std::optional<ui::Vec2> cursor;
  for (auto [e, w] :
       world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    if (auto p = w.logical_cursor_position()) {
      const ui::Vec2 at{p->first, p->second};
      if (at.x >= 0 && at.y >= 0 && at.x <= w.resolution.width() && at.y <= w.resolution.height())
        cursor = at;
    }
  }
  if (buttons && buttons->just_pressed(window::MouseButton::Left) && cursor) {
    std::optional<ecs::Entity> hit;
    for (ecs::Entity v : all) {
      if (is_draft(world, v)) continue;
      const auto* of = world.get<ViewportOf>(v);
      const auto rect = of ? area_rect(world, of->area) : std::nullopt;
      if (!rect || rect->width() < 2 || covered(world, v)) continue;
      if (rect->contains(*cursor)) {
        hit = v;
        break;
      }
    }
    // A press outside every view moves the keyboard away from the editor
    // unless a popover other than the sheet's hold covers the window.
    const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
    const bool blocked = popovers && popovers->blocks_input_except("code-animations");
    if (!field_focused(world) && (hit || !blocked)) {
      auto& now_active = world.init_resource<ActiveEditor>();
      if (hit && !(now_active.view && is_draft(world, *now_active.view))) now_active.view = hit;
      if (now_active.view) {
        if (auto* studio = studio_of(world, *now_active.view)) {
          studio->session().editor_focus = hit.has_value();
          // The keyboard is either the editor's or the stage's.
          if (hit)
            if (auto* stage = world.get_resource<stage::Stage>()) stage->focused = false;
        }
      }
    }
  }

  // 3. Hosts follow their areas.
  const bool presenting = world.contains_resource<engine::Presenting>();
  const std::optional<ecs::Entity> active_view = world.init_resource<ActiveEditor>().view;
  for (ecs::Entity v : all) {
    auto host = world.get_mut<tsr_editor_ui::EditorHost>(v);
    if (!host) continue;
    const auto* of = world.get<ViewportOf>(v);
    const auto rect = of ? area_rect(world, of->area) : std::nullopt;
    tsr_editor_ui::EditorHost next = host->read();
    if (!rect) {
      next.accepts_input = false;
    } else {
      const ui::Rect current{{next.min_x, next.min_y}, {next.max_x, next.max_y}};
      const Placement placed = placement(*rect, current, presenting);
      if (placed.host) {
        next.min_x = placed.host->min.x;
        next.min_y = placed.host->min.y;
        next.max_x = placed.host->max.x;
        next.max_y = placed.host->max.y;
      }
      bool focused = !covered(world, v) && !placed.parked && active_view == v && !field_focused(world);
      if (focused && !is_draft(world, v)) {
        const auto* studio = studio_of(world, v);
        focused = studio && studio->session().editor_focus;
      }
      next.accepts_input = focused;
    }
    host->set_if_neq(next);
  }
}

void activate_document(ecs::World& world) {
  const auto* active = world.get_resource<ActiveEditor>();
  if (!active || !active->view || !world.is_alive(*active->view) || is_draft(world, *active->view))
    return;
  const auto* of = world.get<ViewDocument>(*active->view);
  if (!of || !world.is_alive(of->document)) return;
  const auto current = doc::active_document_entity(world);
  if (current && *current == of->document) return;
  (void)document::DocumentWorld(world).activate_document(of->document);
}

void activate_selection(ecs::World& world, ecs::Local<Remembered> remembered) {
  // 1. Bookmarks of a replaced session are dropped.
  for (ecs::Entity v : views(world)) {
    auto* studio = studio_of(world, v);
    auto selection = world.get_mut<EditorSelection>(v);
    if (!studio || !selection) continue;
    const std::uint64_t id = studio->session().id.value;
    if (selection->read().session != id) selection->set_if_neq(EditorSelection{std::nullopt, id});
  }
  const auto* active = world.get_resource<ActiveEditor>();
  const std::optional<ecs::Entity> now = active ? active->view : std::nullopt;
  if (remembered->view == now) return;
  if (now && is_draft(world, *now)) return;
  const std::optional<ecs::Entity> before = remembered->view;
  remembered->view = now;

  auto editor_of = [&](ecs::Entity v) -> tsr_blocks::Editor* {
    const auto* of = world.get<ViewDocument>(v);
    if (!of || !world.is_alive(of->document)) return nullptr;
    auto document = world.get_mut<doc::EditorDocument>(of->document);
    return document ? &document->get().editor : nullptr;
  };
  // The view that gave up the keys keeps its caret; its typing run ends, so
  // two views never type into one undo step.
  if (before && world.is_alive(*before)) {
    if (auto* editor = editor_of(*before)) {
      if (auto selection = world.get_mut<EditorSelection>(*before))
        selection->get().bookmark = tsr_blocks::selection::SelectionBookmark::capture(*editor);
      editor->end_undo_group();
      editor->break_undo_run();
    }
  }
  if (now && world.is_alive(*now)) {
    if (auto* editor = editor_of(*now)) {
      if (auto selection = world.get_mut<EditorSelection>(*now)) {
        if (!selection->read().bookmark)
          selection->get().bookmark = tsr_blocks::selection::SelectionBookmark::capture(*editor);
        else
          selection->read().bookmark->restore(*editor);
      }
    }
  }
}

}  // namespace tessarine::editor::host

namespace tessarine::editor::host {

void sync_editor_style(ecs::World& world) {
  const auto* theme = world.get_resource<tsr_design::tokens::Theme>();
  const bool dark = theme && theme->is_dark();
  // The interface text size scales the editor's type with the rest of the
  // interface (1 without preferences).
  const auto* settings = world.get_resource<tessarine::settings::Settings>();
  const float scale = settings ? tessarine::settings::scale(settings->prefs.interface_text_size) : 1.0f;
  const tsr_editor_ui::style::EditorStyle wanted =
      tsr_editor_ui::style::EditorStyle::for_dark(dark).with_text_scale(scale);
  auto style = world.resource_mut<tsr_editor_ui::style::EditorStyle>();
  if (!style) {
    world.insert_resource(wanted);
    return;
  }
  // Written only when it differs, so the rows rebuild only for a real change.
  style->set_if_neq(wanted);
}

}  // namespace tessarine::editor::host

namespace tessarine::editor::host {

void reset_view(ecs::World& world, ecs::Entity v,
                std::optional<std::pair<ecs::Entity, std::uint64_t>> key) {
  // Rows and quads hang under the view; the widgets' overlays are listed.
  std::vector<ecs::Entity> children(world.children(v).begin(), world.children(v).end());
  for (ecs::Entity c : children)
    if (world.is_alive(c)) world.despawn(c);
  if (const auto* overlays = world.get<tsr_editor_ui::EditorOverlays>(v)) {
    const std::vector<ecs::Entity> nodes = overlays->nodes;
    for (ecs::Entity n : nodes)
      if (world.is_alive(n)) world.despawn(n);
  }
  View fresh = View::create(v);
  fresh.document_key = key;
  world.get_mut<View>(v)->get() = std::move(fresh);
  if (auto vim = world.get_mut<tsr_editor_ui::EditorVim>(v)) {
    // Only the vim switch survives.
    const bool on = vim->read().adapter.enabled();
    tsr_editor_ui::EditorVim next;
    const auto* of = world.get<ViewDocument>(v);
    auto document =
        of && world.is_alive(of->document)
            ? world.get_mut<tsr_document_session::document::EditorDocument>(of->document)
            : std::nullopt;
    if (on && document) next.adapter.set_enabled(document->get().editor, true);
    vim->get() = std::move(next);
  }
  if (auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(v)) table->get() = {};
  if (auto menu = world.get_mut<tsr_editor_ui::slash::SlashMenu>(v)) menu->get() = {};
  if (auto request = world.get_mut<tsr_editor_ui::EditorRequest>(v))
    request->set_if_neq(tsr_editor_ui::EditorRequest{});
  if (auto status = world.get_mut<tsr_editor_ui::EditorStatus>(v))
    status->set_if_neq(tsr_editor_ui::EditorStatus{});
}

void reset_replaced_documents(ecs::World& world) {
  for (ecs::Entity v : views(world)) {
    if (is_draft(world, v)) continue;
    const auto* of = world.get<ViewDocument>(v);
    if (!of || !world.is_alive(of->document)) continue;
    const auto* studio = world.get<state::Studio>(of->document);
    if (!studio) continue;
    const std::pair<ecs::Entity, std::uint64_t> key{of->document, studio->session().id.value};
    // Browsing a saved version, or leaving it, starts the view afresh on
    // the other text.
    // On-stage and single-block views keep editing the live document.
    const auto* history = world.get_resource<sync::history::History>();
    const View& seen = *world.get<View>(v);
    const auto displayed = history != nullptr && !seen.on_stage && !seen.one_block
                               ? history->displayed(studio->session().id)
                               : std::nullopt;
    std::optional<std::array<std::uint64_t, 2>> shown;
    if (displayed) {
      const auto& id = displayed->preview->version.id.bytes;
      std::uint64_t folded = 0;
      for (std::size_t i = 0; i < id.size(); ++i) folded = folded * 131 + id[i];
      shown = std::array<std::uint64_t, 2>{folded, studio->session().id.value};
    }
    const auto* was = world.get<ShownVersion>(v);
    if (shown != (was ? std::optional(was->key) : std::nullopt)) {
      // The live scroll offset is kept from the first version on, for the
      // way back.
      const float live = seen.version ? seen.live_scroll : seen.scroll;
      reset_view(world, v, key);
      View& now = world.get_mut<View>(v)->get();
      now.version = shown.has_value();
      now.live_scroll = live;
      if (!shown) now.scroll = live;
      if (shown)
        world.insert(v, ShownVersion{*shown});
      else
        (void)world.remove<ShownVersion>(v);
      continue;
    }
    const auto& before = world.get<View>(v)->document_key;
    if (before == key) continue;
    if (!before) {
      world.get_mut<View>(v)->get().document_key = key;
      continue;
    }
    // Another file in the same document entity, or a new session: the view
    // starts afresh.
    reset_view(world, v, key);
  }
}

}  // namespace tessarine::editor::host

namespace tessarine::editor {

std::optional<std::string> describe_memory(const ViewMemory& memory) {
  if (!(memory.scroll > 0)) return std::nullopt;
  return "editor scrolled " + dump::shortest(memory.scroll);
}

std::optional<ViewMemory> swap_window_view(ecs::World& world, const windows::state::Switch& s,
                                           std::optional<ViewMemory> incoming) {
  if (!world.is_alive(s.document)) return std::nullopt;
  const auto* studio = world.get<state::Studio>(s.document);
  if (!studio) return std::nullopt;
  const std::pair<ecs::Entity, std::uint64_t> key{s.document, studio->session().id.value};
  std::vector<ecs::Entity> shown;
  for (const auto& [e, of] : world.query<ecs::Entity, const ViewDocument>())
    if (of.document == s.document && world.has<View>(e) && !world.has<stage_text::Draft>(e))
      shown.push_back(e);
  std::optional<ViewMemory> outgoing;
  for (ecs::Entity v : shown) {
    const bool main = !world.get<View>(v)->one_block;
    const float scroll = world.get<View>(v)->scroll;
    host::reset_view(world, v, key);
    if (main && !outgoing) outgoing = ViewMemory{scroll};
    if (main && incoming) {
      View& view = world.get_mut<View>(v)->get();
      view.scroll = incoming->scroll;
      // The restored scroll stands: the caret is not followed into view.
      view.reveal_pending = false;
      if (const auto* document =
              world.get<tsr_document_session::document::EditorDocument>(s.document))
        view.caret_block = document->editor.cursor().block;
      incoming.reset();
    }
  }
  return outgoing;
}

}  // namespace tessarine::editor

namespace tessarine::editor::host {

namespace {

std::string label_of(const state::Studio& studio, const tsr_model::deck::Slide& slide) {
  std::vector<std::string> parts;
  const auto& props = studio.session().props;
  const auto slide_target = tsr_model::props::Target::slide(slide.key);
  if (const auto transition = props.get(slide_target, "transition")) {
    const std::string shown = transition->display();
    if (!shown.empty()) parts.push_back(tsr_model::catalog::effect_title(shown));
  }
  if (tsr_deck::spatial::is_flat(props, slide.key)) parts.emplace_back("Flat");
  const std::size_t builds = layout::chrome::build_count(studio, slide);
  if (builds == 1) parts.emplace_back("1 build");
  if (builds > 1) parts.push_back(std::to_string(builds) + " builds");
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += " \u00b7 ";
    out += part;
  }
  return out;
}

}  // namespace

std::string slide_label(const state::Studio& studio, const tsr_model::deck::Slide& slide) {
  // Every separator's label is asked for whenever the document moves.
  static SlideMemo<std::string> labels;
  return labels.get(studio, slide, [&] { return label_of(studio, slide); });
}

void sync_editor_decor(ecs::World& world) {
  const auto* active = world.get_resource<ActiveEditor>();
  const ecs::Entity active_view = active && active->view ? *active->view : ecs::Entity::null();
  for (ecs::Entity v : views(world)) {
    if (is_draft(world, v)) continue;
    const auto* of = world.get<ViewDocument>(v);
    if (!of || !world.is_alive(of->document)) continue;
    const auto* studio = world.get<state::Studio>(of->document);
    const auto* document = world.get<doc::EditorDocument>(of->document);
    if (!studio || !document) continue;
    const tsr_blocks::Editor& editor = document->editor;
    const auto& session = studio->session();

    // 1. The caret of the active view is the document's; another view's is
    //    its own bookmark.
    std::optional<tsr_blocks::Position> caret;
    std::optional<tsr_blocks::Position> anchor;
    if (active_view == v) {
      const auto c = editor.cursor();
      caret = editor.clamp_position(c.block, c.offset);
      if (const auto a = editor.anchor()) anchor = editor.clamp_position(a->block, a->offset);
    } else if (const auto* selection = world.get<EditorSelection>(v);
               selection && selection->bookmark) {
      const auto [c, a] = selection->bookmark->resolve(editor);
      caret = c;
      anchor = a;
    }

    // 2–3. Recomputed only when what they are made of changed.
    std::optional<std::size_t> caret_slide;
    if (caret) {
      std::optional<std::pair<tsr_blocks::Position, tsr_blocks::Position>> range;
      if (anchor && *anchor != *caret)
        range = *anchor < *caret ? std::pair{*anchor, *caret} : std::pair{*caret, *anchor};
      const auto focus = editor.selection_focus(caret->block, caret->offset, range);
      const auto located = session.locate_caret(focus.block, false);
      if (located.slide < session.deck.slides.size()) caret_slide = located.slide;
    }
    DecorStamp::Inputs inputs{session.derived_revision, session.props.revision(), caret_slide,
                              session.id.value, session.selected()};
    auto stamp = world.get_mut<DecorStamp>(v);
    if (!stamp || stamp->read().seen == inputs) continue;
    stamp->get().seen = inputs;

    // 4. Labels of every separator but the leading one's slide.
    tsr_editor_ui::EditorDecor next;
    const auto& slides = session.deck.slides;
    for (std::size_t i = 1; i < slides.size(); ++i) {
      const auto& slide = slides[i];
      const auto skip =
          session.props.get(tsr_model::props::Target::slide(slide.key), "skip");
      next.breaks[slide.separator] = tsr_editor_ui::SlideBreak{
          slide_label(*studio, slide), i + 1, skip && skip->is_bool() && *skip->as_bool()};
    }
    // 5. The caret's slide, from its separator to its end.
    if (caret_slide) {
      const auto& slide = slides[*caret_slide];
      next.slide = tsr_editor_ui::BlockRange{slide.separator, slide.blocks.end};
    }
    // 6. The blocks of the selected elements of the current slide.
    if (const auto* current = session.current_slide()) {
      for (std::uint64_t id : inputs.selected)
        for (const auto& element : current->elements)
          if (element.id == id)
            next.marks.push_back({element.blocks.start, element.blocks.end});
    }
    // The code step marks are `code_marks::sync_decor`'s; they stay.
    auto decor = world.get_mut<tsr_editor_ui::EditorDecor>(v);
    if (!decor) continue;
    next.code = decor->read().code;
    decor->set_if_neq(std::move(next));
  }
}

void sync_code_source(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, std::optional<std::size_t>>> changes;
  for (ecs::Entity v : views(world)) {
    const auto* of = world.get<ViewportOf>(v);
    const auto* view = world.get<View>(v);
    if (!view) continue;
    const auto* source =
        of && world.is_alive(of->area) ? world.get<CodeSource>(of->area) : nullptr;
    if (source && view->one_block != source->block) changes.emplace_back(v, source->block);
    if (!source && view->one_block) changes.emplace_back(v, std::nullopt);
  }
  for (const auto& [v, block] : changes) {
    View& view = world.get_mut<View>(v)->get();
    if (block) {
      // The first restriction remembers where the whole column stood.
      if (!view.one_block) view.saved_scroll = view.scroll;
      view.one_block = block;
      view.scroll = 0;
      view.reveal_pending = true;
    } else {
      view.one_block.reset();
      view.scroll = view.saved_scroll;
      view.reveal_pending = false;
    }
    // Nothing of the old column's transient state carries over, and the
    // heights are built again for the new set of blocks.
    view.ime_text.clear();
    view.ime_selection.reset();
    view.pending_clipboard.reset();
    view.pointer_selecting = false;
    view.grip_block.reset();
    view.drop_target.reset();
    view.picture_drag.reset();
    // The stored width stays: a width change would bring the caret back
    // into view and undo the restored scroll.
    view.block_ids.clear();
    view.heights_revision.reset();
    // A restricted view draws above the sheet it sits in.
    if (block)
      world.insert(v, ui::GlobalZIndex{kCodeSourceZIndex});
    else
      (void)world.remove<ui::GlobalZIndex>(v);
  }
}

}  // namespace tessarine::editor::host
