/*
 * Turns the state of the active document and its window into one snapshot, and that snapshot into
 * the menus. `read_state` gathers the facts without changing what it reads, `update` builds the
 * menu bar from them and stores both the bar and the snapshot as resources, and `open_popup` later
 * reads the stored bar when the main menu is asked for as a popup. The popup therefore shows what
 * the last `update` stored. Without an active document nothing new is stored and the previous
 * menus stay.
 */
#include <algorithm>
#include <tuple>

#include "tessarine/arrange.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/names.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/editor/inline_format.hpp"
#include "tessarine/editor/proofreading.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/menu/context.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tessarine/platform/reveal.hpp"
#include "tessarine/presentation_options.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/comments.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tessarine/windows/tabs.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_sync_ui/open.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "window/window.hpp"

namespace tessarine::menu {

namespace doc = tsr_document_session::document;
namespace inline_format = editor::inline_format;
using Kind = Command::Kind;

namespace {

// Finds the command that stands for a block's kind, so that the menu can mark it. A kind with no
// command of its own gives nullopt, which leaves no block command marked.
std::optional<Command> block_command(const tsr_blocks::BlockKind& kind) {
  using T = tsr_blocks::BlockKind::Tag;
  switch (kind.tag) {
    case T::Paragraph:
      return Command(Kind::Text);
    case T::Heading: {
      constexpr Kind levels[] = {Kind::H1, Kind::H2, Kind::H3, Kind::H4, Kind::H5};
      // The table is indexed from zero, so level 3 reads `levels[2]`, which is H3. The range test
      // comes first because level 0 would index before the table; 0 and all levels above 5 give
      // H6.
      return Command(kind.level >= 1 && kind.level <= 5 ? levels[kind.level - 1] : Kind::H6);
    }
    case T::Quote:
      return Command(Kind::Quote);
    case T::Code:
      return Command(Kind::Code);
    case T::ListItem:
      return Command(Kind::List);
    default:
      return std::nullopt;
  }
}

}  // namespace

// Returns nullopt when there is no active document or it lacks its studio or editor part. Most
// other sources are optional: where a resource is missing, the matching fields keep the defaults
// of `MenuState`.
std::optional<MenuState> read_state(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity) return std::nullopt;
  const auto* studio = world.get<state::Studio>(*entity);
  const auto* document = world.get<doc::EditorDocument>(*entity);
  if (!studio || !document) return std::nullopt;
  const auto& session = **studio;
  MenuState s;
  s.is_mac = tsr_design::keyboard::is_mac(world);
  s.flavor = current_flavor();
  s.managed_documents = edition::managed_documents();
  s.presenting = world.get_resource<engine::Presenting>() != nullptr;
  // The running presentation's own limit, else the preference.
  if (const auto* presenting = world.get_resource<engine::Presenting>(); presenting && presenting->frame_rate != 255) {
    // A presentation whose rate is 255 does not reach this line: that value counts as having no
    // limit of its own and falls through to the settings.
    s.frame_rate = tsr_app_commands::presentation::from_fps(presenting->frame_rate);
  } else if (const auto* settings = world.get_resource<tessarine::settings::Settings>()) {
    s.frame_rate = settings->presentation_framerate();
  }
  s.has_file = session.path.has_value();
  if (const auto* chrome = world.get_resource<layout::Chrome>()) {
    const auto& c = *chrome;
    s.welcome = c.welcome;
    s.project_settings = c.project_settings;
    s.light_table = c.light_table;
    s.export_sheet = c.export_sheet;
    s.rulers = c.rulers;
    s.guides = c.guides;
    s.snap = c.snap;
    s.navigator = c.navigator;
    s.inspector = c.inspector_expanded();
    s.slide_preview = c.preview;
    s.layers = c.layers;
    s.status_bar = c.status_bar;
    s.notes_bar = c.notes_bar;
    s.hide_skipped = c.hide_skipped;
    s.full_screen = c.full_screen;
    s.autocomplete = c.autocomplete;
    s.appearance = c.appearance;
  }
  if (const auto* stage = world.get_resource<stage::Stage>()) {
    // An unset zoom counts as 1.0, which leaves both directions open. At 4.0 zooming in is off,
    // and at 0.1 zooming out is off; the bounds sit slightly inside those values so that a rounded
    // float still counts as having reached them.
    const float zoom = stage->zoom.value_or(1.0f);
    s.can_zoom_in = zoom < 3.999f;
    s.can_zoom_out = zoom > 0.101f;
    s.can_fit = !stage->zoomed();
  }
  if (const auto* view = world.get_resource<keyframes::KeyframeView>()) s.keyframes = view->open;
  const auto& editor = document->editor;
  const auto* chrome = world.get_resource<layout::Chrome>();
  // Undo has three possible sources, tried in this order: the open project sheet, the shared
  // document's history, then the local one. The order matters, since the sheet's history must win
  // even while the document is shared.
  if (chrome && chrome->project_settings) {
    // The sheet's own history, never back past its opening.
    std::tie(s.can_undo, s.can_redo) = chrome->project_history_state(*studio);
    s.can_undo_agent = false;
  } else if (const auto shared = sync::history_available(*studio)) {
    s.can_undo = shared->undo;
    s.can_redo = shared->redo;
    s.can_undo_agent = shared->agent;
  } else {
    // Locally, text edits and property edits have separate histories, so one of them having a step
    // is enough to enable the item.
    s.can_undo = editor.can_undo() || session.props.can_undo();
    s.can_redo = editor.can_redo() || session.props.can_redo();
  }
  s.comments_shared = sync::comments::shared(*studio);
  s.can_comment = sync::comments::writable(*studio);
  // Versions are the cloud's: a shared document with an online session the
  // account may use.
  if (const auto* mirror = studio->sync.get();
      mirror && mirror->is_shared() && mirror->online && !mirror->online->denied()) {
    // Both flags keep their defaults unless the session is shared, online and not denied. A role
    // other than owner or editor gets `online` without `can_edit_online`.
    s.online = true;
    s.can_edit_online = mirror->binding.role == "owner" || mirror->binding.role == "editor";
  }
  s.current_slide = session.current;
  // Runs parallel to the deck: entry i belongs to slide i, so its size must equal the slide count.
  s.skipped.assign(session.deck.slides.size(), false);
  for (std::size_t i = 0; i < session.deck.slides.size(); ++i) {
    s.skipped[i] = navigator::filter::is_skipped(session, i);
  }
  const auto selected = session.selected();
  s.selected_count = selected.size();
  // Counted apart from `selected_count` because a selection can mix both: three selected elements
  // with one locked give 3 and 2.
  s.unlocked_selected = static_cast<std::uint64_t>(std::count_if(
      selected.begin(), selected.end(),
      [&](std::uint64_t id) { return !tsr_model::arrange::is_locked(session.props, id); }));
  s.slide_element_count = session.slide_elements().size();
  s.inspector_pane = session.inspector_slide ? tsr_document_session::Pane::Slide
                                             : tsr_document_session::Pane::Element;
  // Everything about the element, its framing included, is filled in only when there is a current
  // element; otherwise `s.element` stays empty.
  if (const auto* e = session.current_element()) {
    ElementState el;
    el.id = e->id;
    el.is_text = e->kind.is_text();
    const auto cursor = editor.cursor();
    // The caret's block index is checked against the block list before it is used; past the end,
    // the block command stays unset.
    if (cursor.block < editor.blocks().size())
      el.block_command = block_command(editor.blocks()[cursor.block].kind);
    using ST = tsr_blocks::Style;
    using inline_format::caret_styled;
    el.bold = caret_styled(editor, ST::Bold);
    el.italic = caret_styled(editor, ST::Italic);
    el.underline = caret_styled(editor, ST::Underline);
    el.strikethrough = caret_styled(editor, ST::Strikethrough);
    el.inline_code = caret_styled(editor, ST::Code);
    el.grouped = session.current_group().has_value();
    // Locked and hidden speak for the whole selection: one unlocked element makes `locked` false,
    // and one visible element makes `hidden` false. With two elements of which one is locked, the
    // menu sees an unlocked selection.
    el.locked = std::all_of(selected.begin(), selected.end(), [&](std::uint64_t id) {
      return tsr_model::arrange::is_locked(session.props, id);
    });
    el.hidden = std::none_of(selected.begin(), selected.end(), [&](std::uint64_t id) {
      return tsr_model::arrange::is_visible(session.props, id);
    });
    const auto target = tsr_model::props::Target::element(e->id);
    if (const auto a = session.props.get(target, "block_alignment")) {
      if (const auto text = a->as_str()) {
        // The property holds text, so it is matched against the id of each alignment. Text that
        // matches none of the three leaves the alignment unset.
        for (const auto v : {tsr_app_commands::command::BlockAlign::Left,
                             tsr_app_commands::command::BlockAlign::Center,
                             tsr_app_commands::command::BlockAlign::Right}) {
          if (*text == tsr_app_commands::command::id(v)) el.alignment = v;
        }
      }
    }
    // The slots are in a fixed order: entrance, emphasis, exit. Entrance and exit count as present
    // when any property under their name exists, while emphasis counts when its animation can be
    // read.
    el.phases[0] = session.props.has_any(target, "animate-in");
    el.phases[1] =
        tsr_model::anim::Anim::read(session.props, e->id, tsr_model::anim::Phase::Emphasis)
            .has_value();
    el.phases[2] = session.props.has_any(target, "animate-out");
    if (e->media && e->media->first == tsr_blocks::MediaKind::Window) el.capture = CaptureSource::Window;
    if (e->media && e->media->first == tsr_blocks::MediaKind::Screen) el.capture = CaptureSource::Screen;
    // `el` is moved from here, so the lines below go back to `e` for the element's id and kind.
    s.element = std::move(el);
    s.framing.can_frame = tsr_model::framing::frames(e->kind);
    if (const auto* stage = world.get_resource<stage::Stage>())
      s.framing.cropping = stage->crop && stage->crop->element == e->id;
    s.framing.has_crop = tsr_model::framing::has_crop(session.props, e->id);
    // A mask can sit on an element or on the group around it, so the test is shared by the
    // selected ids and the current group.
    const auto masked = [&](std::uint64_t id) {
      return session.props.has_any(tsr_model::props::Target::element(id), "mask");
    };
    const auto group = session.current_group();
    s.framing.has_mask =
        std::any_of(selected.begin(), selected.end(), masked) || (group && masked(*group));
  }
  if (const auto* files = world.get_resource<document::Files>()) {
    s.recents = document::recent_labels(files->recent, std::string_view(".tessarine"));
  }
  if (const auto* catalog = world.get_resource<tsr_sync_ui::open::Catalog>()) {
    for (const auto& [id, title] : catalog->documents) s.shared_documents.emplace_back(id.to_string(), title);
    for (auto& [id, label] : catalog->offline_copies()) s.offline_copies.emplace_back(id.to_string(), std::move(label));
  }
  if (const auto* publication = world.get_resource<PublicationMenu>()) {
    s.published = publication->published;
    s.publish_busy = publication->busy;
  }
  // The switches exist only while a checker does.
  if (const auto* options = world.get_resource<editor::proofreading::Options>())
    s.proofreading = std::pair{options->spelling, options->grammar};
  s.export_busy = s.welcome || [&] {
    // The welcome screen already counts as busy, which skips this lookup through the short
    // circuit. Otherwise the job must belong to this document and still be running; a finished job
    // left on the entity does not block a new export.
    const auto* job = world.get<export_::DocumentExport>(*entity);
    const auto* jobs = world.storage_if<export_::DocumentExport>();
    return job && jobs && jobs->entities.size() == 1 && job->running();
  }();
  if (const auto* clipboard = world.get_resource<arrange::StyleClipboard>())
    s.style_copied = clipboard->style.has_value();
  using tsr_model::arrange::Axis;
  s.has_guides = !tsr_model::arrange::guides(session.props, Axis::Vertical).empty() ||
                 !tsr_model::arrange::guides(session.props, Axis::Horizontal).empty();
  if (const auto* active = world.get_resource<editor::host::ActiveEditor>();
      active && active->view) {
    const auto* vim = world.get<tsr_editor_ui::EditorVim>(*active->view);
    s.vim = vim && vim->adapter.enabled();
  }
  const auto* monitors = world.get_resource<window::Monitors>();
  // When the monitors are not known the count passed is 0.
  s.presenter = session.presenter_on(monitors ? monitors->list.size() : 0);
  if (const auto document = tsr_document_session::document::active_document_entity(world))
    s.webcam_overlay = presentation_options::presentation_camera(world, *document);
  s.spatial = tsr_deck::spatial::arrangement(session.props).is_spatial();
  const auto* playback = world.get_resource<preview::Playback>();
  if (playback) {
    s.preview_3d = playback->spatial_view;
    s.has_build_controls = playback->has_build_controls();
    s.build_controls = playback->builds_enabled;
  }
  const auto* engine = world.get_resource<engine::Engine>();
  // Relies on `spatial` and `preview_3d` having been set above. A spatial deck counts as animated
  // only while its 3D view is on; a background that the engine reports as animated counts on its
  // own.
  const bool animated =
      (engine && engine->has_animated_background()) || (s.spatial && s.preview_3d);
  // Set only when there is something to animate, so a still deck keeps the field's default instead
  // of reporting a switched-off animation.
  if (animated) s.animated_background = playback && playback->animate_background;
  if (engine) {
    const auto* slide = session.current_slide();
    // Without a current slide the engine is asked with nullopt in place of a slide key.
    s.issue_count = engine->issue_count(slide ? std::optional(slide->key) : std::nullopt);
  }
  // The selected code block's walkthrough.
  if (playback) s.code = code_steps::menu_state(session, *playback);
  const auto primary = windows::primary_window(world);
  const auto* tabs = world.get_resource<windows::tabs::NativeTabs>();
  // Tabs are counted only when the primary window shows a document; in other cases the count is 1.
  // The pair's second number is the count of document windows.
  const bool shown = primary && windows::is_document_window(world, *primary);
  s.tabs = std::pair<std::uint64_t, std::uint64_t>{shown && tabs ? tabs->tabs_with(*primary) : 1,
                                                   windows::document_windows(world).size()};
  return s;
}

// Compares before it writes, so a frame in which nothing changed leaves both resources untouched
// and does not mark them as changed for whatever watches them.
void update(ecs::World& world) {
  auto next = read_state(world);
  if (!next) return;
  // The bar is built while `next` is still whole, because the snapshot is moved into its resource
  // at the end.
  auto menus = menu_bar(*next);
  if (auto bar = world.resource_mut<MenuBar>(); bar && !((*bar).read().menus == menus))
    (*bar)->menus = std::move(menus);
  if (auto state = world.resource_mut<MenuState>(); state && !((*state).read() == *next))
    (*state).get() = std::move(*next);
}

// Opens the menu bar's menus as one popup, each menu a submenu. Several requests waiting at once
// still open a single popup, because they are folded into one flag.
void open_popup(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  bool wanted = false;
  if (auto* queue = world.messages<Command>()) {
    // The callback visits all waiting messages rather than stopping at the first match, so the
    // cursor moves past them and the same request is not seen again next time.
    cursor->read(*queue, [&](const Command& c) { wanted = wanted || c.kind() == Kind::MainMenu; });
  }
  if (!wanted) return;
  std::optional<ecs::Entity> button;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<MenuButton>>()) {
    const auto* computed = world.get<ui::ComputedNode>(e);
    // A button without a laid-out width is not on screen and cannot anchor a popup, so the first
    // one with a width above zero is taken.
    if (computed && computed->size.x > 0) {
      button = e;
      break;
    }
  }
  const auto* bar = world.get_resource<MenuBar>();
  // The request has been read from the queue by now, so with no visible button or no bar it is
  // dropped, not kept for a later frame.
  if (!button || !bar) return;
  const bool is_mac = tsr_design::keyboard::is_mac(world);
  tsr_design::popover::OpenMenu open;
  for (const Menu& m : bar->menus) {
    open.items.push_back(
        tsr_design::popover::MenuItem::submenu(m.title, popup_items(m.entries, is_mac)));
  }
  open.anchor = *button;
  world.write_message(std::move(open));
}

namespace {

// A context menu asked for in one window never opens in another.
void forget_context(ecs::World& world) { world.insert_resource(context::Pending{}); }

}  // namespace

// Creates the resources that the systems fill. `update` only writes to a resource that exists, so
// without the two `init_resource` calls for the bar and the state it would store nothing.
void MenuPlugin::build(ecs::App& app) {
  windows::state::on_rest(app, &forget_context);
  app.init_resource<MenuBar>();
  app.init_resource<MenuState>();
  app.init_resource<context::Pending>();
  // Show in Folder is a menu item of the File menu; on Linux nothing of the
  // file layer opens the file manager, so the menus carry it out.
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::platform::reveal::handle", &platform::reveal::handle)
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands)));
  // Chained so that `context::open` runs after `update` and finds the snapshot of this frame, not
  // of the one before.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::menu::update", &update),
                             ecs::system("tessarine::menu::context::open", &context::open))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Chrome)));
}

}  // namespace tessarine::menu
