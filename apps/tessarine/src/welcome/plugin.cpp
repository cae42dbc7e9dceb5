// The welcome screen's install, its requests and `show`, the layer that
// `show_or_hide` keeps in step with the welcome flag, and the per-frame
// systems that fill it.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "render3d/asset_server.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/names.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/open.hpp"
#include "tessarine/welcome.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "texture.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/open.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/material.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::welcome::detail {
// Covers the editor shell with the welcome layer and keeps that layer current. The welcome flag in
// `layout::Chrome` drives it: `show_or_hide` compares the flag with whether a `Welcome` entity
// exists, then builds or removes the whole tree. `spawn_layer` leaves marker components on the
// parts that change, and the refresh systems find their part through its marker and return early
// without it. `requests` turns a BrowseDocuments command into `show`, which focuses a window
// already on the welcome screen or opens a new one. `install` registers the pictures, the material
// and the systems, and has to run before any of this happens.
std::span<const std::uint32_t> logo_fragment_spirv();
}  // namespace tessarine::welcome::detail

namespace tessarine::welcome {

namespace {

// The logo's material, registered with the UI layer.
constexpr const char* kLogoMaterial = "tessarine::welcome::Logo";

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
namespace doc = tsr_document_session::document;
namespace so = tsr_sync_ui::open;

// Returns a copy of the entity list, so a caller may insert, remove or despawn while looping over
// it. A component type with no storage yet gives an empty list. The copy can hold entities that
// have since died, so callers that touch the world check `is_alive`.
template <class C>
std::vector<ecs::Entity> marked(const ecs::World& world) {
  const auto* storage = world.storage_if<C>();
  return storage ? storage->entities : std::vector<ecs::Entity>{};
}

template <class C>
std::optional<ecs::Entity> first_marked(const ecs::World& world) {
  const auto all = marked<C>(world);
  for (const ecs::Entity e : all)
    if (world.is_alive(e)) return e;
  return std::nullopt;
}

// A world without a `Chrome` resource reads as not showing the welcome. This is also the run
// condition of the Shell systems in `install`.
bool flag(const ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome != nullptr && chrome->welcome;
}

// Without a theme resource the light colours are used.
bool dark(const ecs::World& world) {
  const auto* theme = world.get_resource<tokens::Theme>();
  return theme != nullptr && theme->is_dark();
}

ecs::Entity child(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn(std::move(node));
  world.set_parent(e, parent);
  return e;
}

// A text node in a token colour that ignores the pointer.
ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg,
                 ui::Node node = {}) {
  // The colour is resolved for the present theme here, and the token itself is kept beside it in
  // `Fg`, which `notice` later compares and replaces.
  const ecs::Entity e = child(world, parent, std::move(node));
  tokens::text(std::move(content), std::move(font), tokens::tok(fg, dark(world))).insert_into(world, e);
  world.insert(e, tokens::Fg{fg});
  world.insert(e, ui::Pickable::ignore());
  return e;
}

// The child list is copied first, because despawning a child can alter the parent's `Children`
// while it is being walked. The parent itself stays.
void despawn_children(ecs::World& world, ecs::Entity parent) {
  std::vector<ecs::Entity> kids;
  if (const auto* children = world.get<ecs::Children>(parent)) kids = children->entities;
  for (const ecs::Entity e : kids)
    if (world.is_alive(e)) world.despawn(e);
}

// Reads first and takes mutable access only when the value differs, so repeated calls leave an
// unchanged node untouched.
void set_display(ecs::World& world, ecs::Entity e, ui::Display display) {
  if (const auto* node = world.get<ui::Node>(e); node != nullptr && node->display == display) return;
  if (auto node = world.get_mut<ui::Node>(e)) node->get().display = display;
}

void set_shell_display(ecs::World& world, ui::Display display) {
  for (const ecs::Entity e : marked<layout::ShellRoot>(world))
    if (world.is_alive(e)) set_display(world, e, display);
}

// Builds the whole layer in one go. The root is a centred column, so the order of the spawns is
// the order on screen from top to bottom. The recents row and the cloud list are left empty: their
// markers count as just added, which makes `refresh_recents` and `refresh_cloud` fill them on
// their next run.
void spawn_layer(ecs::World& world) {
  ui::Node root_node;
  root_node.position_type = ui::PositionType::Absolute;
  root_node.left = ui::Val::zero();
  root_node.top = ui::Val::zero();
  root_node.width = ui::Val::vw(100);
  root_node.height = ui::Val::vh(100);
  root_node.flex_direction = ui::FlexDirection::Column;
  root_node.align_items = ui::Align::Center;
  root_node.padding = ui::UiRect{ui::Val::px(16), ui::Val::px(16), ui::Val::px(56), ui::Val::px(24)};
  const ecs::Entity root = world.spawn(root_node, ui::GlobalZIndex{100}, Welcome{});
  world.insert(root, tokens::Bg{Tok(2)});
  // A soft blue glow behind the logo and title.
  ui::RadialGradient glow;
  glow.center_x = ui::Val::percent(50);
  glow.center_y = ui::Val::percent(42);
  // The radius follows the shorter side of the window: at 1200 x 800 it is 67% of 800, or 536 px.
  // The last stop has zero alpha, so the glow ends without a visible rim.
  glow.radius = ui::Val::vmin(67);
  const auto blue = [](float alpha) { return ui::Color::srgba(0.27F, 0.40F, 0.92F, alpha); };
  glow.stops = {{blue(0.14F), 0.0F}, {blue(0.115F), 0.24F}, {blue(0.05F), 0.5F}, {blue(0.013F), 0.75F}, {blue(0.0F), 1.0F}};
  world.insert(root, std::move(glow));
  // Nothing under the layer sees its clicks.
  world.observe(root, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World&) { t.propagate(false); });

  // 1. The logo.
  ui::Node logo_node;
  logo_node.width = ui::Val::px(128);
  logo_node.height = ui::Val::px(113);
  logo_node.margin.bottom = ui::Val::px(6);
  logo_node.flex_shrink = 0;
  const ecs::Entity logo = child(world, root, logo_node);
  Logo material;
  if (auto* images = world.get_resource<render3d::Assets<render3d::Image>>()) {
    if (auto* server = world.get_resource<render3d::AssetServer>())
      material.image = server->load_image(*images, std::string("embedded://") + kLogoPicture);
  }
  world.insert(logo, std::move(material));
  // Starts with no texture and zero angles. `animate` supplies both, the texture only once the
  // picture has loaded.
  world.insert(logo, ui::MaterialNode{kLogoMaterial, {}, {}});
  world.insert(logo, ui::Pickable::ignore());

  // 2. The title.
  (void)text(world, root, "Tessarine", tokens::font_bold(26), Tok(14));

  // 3. The buttons.
  ui::Node row;
  row.margin.top = ui::Val::px(16);
  row.column_gap = ui::Val::px(12);
  row.flex_shrink = 0;
  const ecs::Entity buttons_row = child(world, root, row);
  (void)buttons::spawn_message_button(world, buttons_row, Command(Kind::NewDocument), "New Document",
                                      buttons::ButtonStyle::Filled());
  (void)buttons::spawn_message_button(world, buttons_row, Command(Kind::Load), "Open\u2026",
                                      buttons::ButtonStyle::Outlined());
  // Only a flavour without a native menu gets this button. Its absolute position takes it out of
  // the centred column, so it does not push the logo down.
  if (!menu::native(menu::current_flavor())) {
    // Placed against the layer's corner, so the layer is its parent.
    const ecs::Entity menu_button = buttons::spawn_message_button(world, root, Command(Kind::MainMenu),
                                                                  "icon:menu Menu", buttons::ButtonStyle::Icon(28));
    world.insert(menu_button, menu::MenuButton{});
    if (auto node = world.get_mut<ui::Node>(menu_button)) {
      node->get().position_type = ui::PositionType::Absolute;
      node->get().left = ui::Val::px(24);
      node->get().top = ui::Val::px(24);
    }
  }

  // 4. The notice.
  ui::Node notice_node;
  notice_node.margin.top = ui::Val::px(10);
  // Hidden to match the empty text. `notice` changes the display only when the text changes, so
  // the two have to start in step.
  notice_node.display = ui::Display::None;
  const ecs::Entity notice_text = text(world, root, std::string(), tokens::font(13), Tok(34), notice_node);
  world.insert(notice_text, Notice{});

  // 5. The documents column.
  ui::Node column;
  column.width = ui::Val::percent(100);
  column.max_width = ui::Val::px(1100);
  // A flex item normally refuses to shrink below its content. A zero minimum here, and again on
  // the cloud section and its list, lets a long list give way to the window's height and scroll
  // instead of growing past the bottom edge.
  column.min_height = ui::Val::zero();
  column.margin.top = ui::Val::px(24);
  column.flex_direction = ui::FlexDirection::Column;
  column.row_gap = ui::Val::px(10);
  column.flex_grow = 1;
  const ecs::Entity documents = child(world, root, column);
  (void)text(world, documents, "Recent Documents", tokens::font_bold(14), Tok(14));
  ui::Node recents_node;
  recents_node.padding = ui::UiRect::all(ui::Val::px(2));
  recents_node.column_gap = ui::Val::px(12);
  recents_node.flex_shrink = 0;
  recents_node.overflow = ui::Overflow::scroll_x();
  const ecs::Entity recents = child(world, documents, recents_node);
  world.insert(recents, tsr_design::popover::Scrollable{});
  world.insert(recents, Recents{});

  ui::Node cloud_node;
  cloud_node.max_width = ui::Val::px(760);
  cloud_node.min_height = ui::Val::zero();
  cloud_node.margin.top = ui::Val::px(8);
  cloud_node.flex_direction = ui::FlexDirection::Column;
  cloud_node.row_gap = ui::Val::px(10);
  cloud_node.flex_grow = 1;
  // Stays hidden until `refresh_cloud` sees a catalog in a state other than signed out.
  cloud_node.display = ui::Display::None;
  const ecs::Entity cloud = child(world, documents, cloud_node);
  world.insert(cloud, CloudSection{});
  (void)text(world, cloud, "Cloud Documents", tokens::font_bold(14), Tok(14));
  ui::Node list_node;
  list_node.flex_direction = ui::FlexDirection::Column;
  list_node.min_height = ui::Val::zero();
  list_node.flex_grow = 1;
  list_node.overflow = ui::Overflow::scroll_y();
  const ecs::Entity list = child(world, cloud, list_node);
  world.insert(list, tsr_design::popover::Scrollable{});
  world.insert(list, CloudDocuments{});
}

// Removes the children before their parent, depth first. Each level works on a copy of the child
// list and checks `is_alive` again, since removing one entity may already have taken others with
// it.
void despawn_recursive(ecs::World& world, ecs::Entity e) {
  std::vector<ecs::Entity> kids;
  if (const auto* children = world.get<ecs::Children>(e)) kids = children->entities;
  for (const ecs::Entity k : kids)
    if (world.is_alive(k)) despawn_recursive(world, k);
  if (world.is_alive(e)) world.despawn(e);
}

// The logo's material gets its picture once the asset server has loaded it.
void show_logo_picture(ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::MaterialNode>(e);
  const auto* logo = world.get<Logo>(e);
  // A texture that is already set ends the work, so the upload happens once per layer. The other
  // early returns, for a picture not loaded yet or an upload that failed, leave the texture empty,
  // and the next frame tries again.
  if (node == nullptr || logo == nullptr || node->texture.impl) return;
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  const auto* image = images ? images->get(logo->image) : nullptr;
  if (image == nullptr) return;
  const auto texture = upload(world, *image, "welcome logo");
  if (!texture) return;
  if (auto m = world.get_mut<ui::MaterialNode>(e)) m->get().texture = *texture;
}

// The angles, in the logo's values and its material's uniform; written only
// when they differ.
void set_angles(ecs::World& world, ecs::Entity e, const std::array<float, 4>& angles) {
  if (const auto* logo = world.get<Logo>(e); logo && logo->angles != angles)
    if (auto m = world.get_mut<Logo>(e)) m->get().angles = angles;
  if (const auto* node = world.get<ui::MaterialNode>(e); node && node->uniform != angles)
    if (auto m = world.get_mut<ui::MaterialNode>(e)) m->get().uniform = angles;
}

}  // namespace

// The asset server and `Chrome` are looked up, not created, so both have to be in the world before
// this call. Without the first, the pictures are not registered, and without the second, `shown`
// has no effect.
void install(ecs::App& app, bool shown) {
  if (auto* server = app.world().get_resource<render3d::AssetServer>()) {
    // The same path is what `spawn_layer` asks the asset server to load, so the two have to be
    // built alike.
    server->add_embedded(std::string("embedded://") + kLogoPicture, logo_png());
    const std::string shader = logo_shader();
    server->add_embedded(std::string("embedded://") + kLogoShader, std::vector<std::uint8_t>(shader.begin(), shader.end()));
  }
  app.world().init_resource<ui::UiMaterials>().add(kLogoMaterial, detail::logo_fragment_spirv());
  if (auto chrome = app.world().resource_mut<layout::Chrome>()) chrome->get().welcome = shown;
  using tsr_ui_schedule::UiPhase;
  app.add_systems(ecs::Update, ecs::system("tessarine::welcome::requests", &requests)
                                   .after("tessarine::document::handle_files")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  // Has no run condition, unlike the chain below: it must also run while the flag is clear, since
  // that is when it removes the layer.
  app.add_systems(ecs::Update, ecs::system("tessarine::welcome::show_or_hide", &show_or_hide)
                                   .in_set(tsr_ui_schedule::set(UiPhase::BeforePanels)));
  // The chain fixes the order. `load` comes before `tint`, so a cover placed in this frame already
  // gets the theme's colour. With the flag clear none of these run, so a cover task still under
  // way is not polled until the welcome is shown again.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::welcome::refresh_recents", &refresh_recents),
                             ecs::system("tessarine::welcome::refresh_cloud", &refresh_cloud),
                             ecs::system("tessarine::welcome::notice", &notice),
                             ecs::system("tessarine::welcome::animate", &animate),
                             ecs::system("tessarine::welcome::thumbnails::load", &thumbnails::load),
                             ecs::system("tessarine::welcome::thumbnails::tint", &thumbnails::tint)
                                 .after("tessarine::layout::apply_appearance"))
                      .run_if(+[](const ecs::World& world) { return flag(world); })
                      .in_set(tsr_ui_schedule::set(UiPhase::Shell)));
}

// The cursor reads the queue to its end even after a match. Several requests in one frame
// therefore give one `show`, and none is left over to trigger another in the next frame.
void requests(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  bool wanted = false;
  if (auto* queue = world.messages<Command>())
    cursor->read(*queue, [&](const Command& c) { wanted = wanted || c.kind() == Kind::BrowseDocuments; });
  if (!wanted) return;
  // An exclusive system: `show` runs here, once for the frame's requests.
  show(world);
}

// Looks for a window already on the welcome screen and focuses the first one found; otherwise
// opens a new window with a fresh deck. For example, with a document in the primary window and the
// welcome in a second one, `front` is false, the second window's kept state matches, and that
// window is focused with nothing new opened.
void show(ecs::World& world) {
  const bool front = flag(world);
  const auto primary = windows::primary_window(world);
  std::optional<ecs::Entity> found;
  for (const ecs::Entity w : windows::document_windows(world)) {
    bool set = false;
    // The primary window's chrome is the live resource, already read into `front`. The other
    // windows carry theirs in `WindowState`, and one with no chrome stored counts as not showing
    // the welcome.
    if (primary && w == *primary) {
      set = front;
    } else if (const auto* kept = world.get<windows::state::WindowState>(w)) {
      const auto* chrome = kept->get<layout::Chrome>();
      set = chrome != nullptr && chrome->welcome;
    }
    if (set) {
      found = w;
      break;
    }
  }
  if (found) {
    windows::focus(world, *found);
    if (front) {
      // If the window's own `focused` field is still clear it is set here as well, with a redraw
      // so that the change gets a frame.
      if (const auto* window = world.get<window::Window>(*found); window && !window->focused) {
        if (auto w = world.get_mut<window::Window>(*found)) w->get().focused = true;
        world.write_message(ecs::RequestRedraw{});
      }
    }
  } else {
    auto deck = document::new_deck();
    // The new deck is taken apart by moves: its properties go in here, its pictures into the
    // studio below, and its document into the window. If the studio cannot be made, the function
    // ends with a warning, and the cloud list is not fetched either.
    auto studio = state::Studio::create(std::move(deck.props));
    if (!studio) {
      ecs::log::warn("tessarine: no window for the welcome screen: " + studio.error());
      return;
    }
    (*studio)->assets = std::move(deck.assets);
    const ecs::Entity window =
        windows::open_document_window(world, doc::EditorDocument{std::move(deck.document)}, std::move(*studio));
    // The flag goes into the new window's kept state and not into the live resource. Setting the
    // resource would raise the welcome over whatever the present primary window is showing.
    if (auto kept = world.get_mut<windows::state::WindowState>(window)) {
      layout::Chrome chrome;
      chrome.welcome = true;
      kept->get().put(std::move(chrome));
    }
  }
  // A signed-in user sees the cloud list fetched again.
  if (const auto* agent = world.get_resource<agent::session::State>(); agent && agent->collaboration_user()) {
    world.write_message(tsr_app_commands::command::Command(tsr_app_commands::command::Command::Kind::RefreshShared));
    world.write_message(ecs::RequestRedraw{});
  }
}

// Acts only when the flag and the layer disagree, so it costs little on an ordinary frame. With no
// primary window the flag is cleared first and then read again, so the layer goes in that same
// run.
void show_or_hide(ecs::World& world) {
  if (flag(world) && !windows::primary_window(world))
    if (auto chrome = world.resource_mut<layout::Chrome>()) chrome->get().welcome = false;
  const auto layer = first_marked<Welcome>(world);
  const bool wanted = flag(world);
  if (wanted && !layer) {
    set_shell_display(world, ui::Display::None);
    spawn_layer(world);
  } else if (!wanted && layer) {
    despawn_recursive(world, *layer);
    // The earlier display value is not remembered: every live `ShellRoot` comes back as Flex. A
    // shell root laid out in some other way would lose its setting here.
    set_shell_display(world, ui::Display::Flex);
  }
}

// `shown` remembers the list last drawn and outlives the layer. The row is rebuilt when the list
// differs or when the marker is new. The second test matters on reopening: with the same three
// files `shown` still equals `recent`, but the new layer's row is empty and has to be filled.
void refresh_recents(ecs::World& world, ecs::Local<std::optional<std::vector<std::filesystem::path>>> shown) {
  const auto row = first_marked<Recents>(world);
  if (!row) return;
  const auto* files = world.get_resource<document::Files>();
  const std::vector<std::filesystem::path> recent = files ? files->recent : std::vector<std::filesystem::path>{};
  const auto marker = world.get_mut<Recents>(*row);
  const bool added = marker && marker->is_added();
  if (!added && *shown && **shown == recent) return;
  *shown = recent;
  despawn_children(world, *row);
  // `shown` now holds an empty list, which differs from holding nothing, so the next frame
  // compares equal and the message is made once.
  if (recent.empty()) {
    (void)text(world, *row, "No recent documents.", tokens::font(13), Tok(15));
    return;
  }
  const auto labels = document::recent_labels(recent, std::string_view("tessarine"));
  for (std::size_t i = 0; i < recent.size(); ++i) {
    // The command on a card carries only its index, so the cards have to follow the order of
    // `files->recent`. The file name stands in if there are fewer labels than files.
    const std::string label = i < labels.size() ? labels[i] : recent[i].filename().string();
    const ecs::Entity card =
        buttons::spawn_message_button(world, *row, Command::OpenRecent(i), "", buttons::ButtonStyle::Outlined());
    // `describe` also counts cards by this component, so a child without it, such as the message
    // for an empty list, adds nothing to that count.
    world.insert(card, tsr_design::tooltip::Tooltip::new_(label));
    if (auto node = world.get_mut<ui::Node>(card)) {
      ui::Node& n = node->get();
      n.width = ui::Val::px(170);
      n.height = ui::Val::px(121);
      n.flex_direction = ui::FlexDirection::Column;
      n.row_gap = ui::Val::px(6);
      n.padding = ui::UiRect::all(ui::Val::px(6));
    }
    ui::Node picture_node;
    // Close to the 16:9 shape of a cover: 156 wide at 320 x 180 gives 87.75, rounded up to 88.
    picture_node.width = ui::Val::px(156);
    picture_node.height = ui::Val::px(88);
    picture_node.flex_shrink = 0;
    const ecs::Entity picture = child(world, card, picture_node);
    world.insert(picture, tokens::Bg{Tok(0)});
    world.insert(picture, ui::Pickable::ignore());
    // This queues the work. `thumbnails::load` picks up entities with a `Cover` and removes it
    // when the attempt is over; until then only the background colour shows.
    world.insert(picture, thumbnails::Cover{recent[i]});
    ui::Node label_node;
    // The holder limits the width and clips, while the text inside is kept from wrapping. Together
    // they hold a long name to one line, cut off at the card's edge, with the tooltip giving it in
    // full.
    label_node.max_width = ui::Val::percent(100);
    label_node.overflow = ui::Overflow::clip_x();
    const ecs::Entity holder = child(world, card, label_node);
    world.insert(holder, ui::Pickable::ignore());
    const ecs::Entity line = text(world, holder, label, tokens::font(13), Tok(14));
    if (auto layout = world.get_mut<ui::TextLayout>(line)) layout->get().linebreak = ui::LineBreak::NoWrap;
  }
}

// Rebuilds the list when its marker is new or the catalog has changed, and shows one of three
// things: nothing when signed out, a grid of documents, or a line of text.
void refresh_cloud(ecs::World& world) {
  const auto list = first_marked<CloudDocuments>(world);
  if (!list) return;
  const auto marker = world.get_mut<CloudDocuments>(*list);
  const bool added = marker && marker->is_added();
  // Mutable access is taken for its change flag; the content itself goes through `read()`. With no
  // catalog resource a default one stands in, so a new layer still gets its first pass.
  auto catalog_ref = world.resource_mut<so::Catalog>();
  const bool changed = catalog_ref && catalog_ref->is_changed();
  if (!added && !changed) return;
  const so::Catalog idle;
  const so::Catalog& catalog = catalog_ref ? catalog_ref->read() : idle;
  const auto section = first_marked<CloudSection>(world);
  despawn_children(world, *list);
  // Signing out hides the heading too, since it lies inside the section. The scroll position is
  // reset so that a later list starts at its top.
  if (catalog.state == so::CatalogState::SignedOut) {
    if (section) set_display(world, *section, ui::Display::None);
    if (auto position = world.get_mut<ui::ScrollPosition>(*list)) position->get() = ui::ScrollPosition{};
    return;
  }
  if (section) set_display(world, *section, ui::Display::Flex);
  if (!catalog.documents.empty()) {
    ui::Node grid_node;
    grid_node.display = ui::Display::Grid;
    // Four equal columns. The zero minimum keeps a long title from widening its own column at the
    // cost of the others, and the button clips what does not fit.
    grid_node.grid_template_columns =
        ui::repeat(4, {ui::GridTrack::minmax(ui::TrackBreadth::px(0), ui::TrackBreadth::fraction(1))});
    grid_node.row_gap = ui::Val::px(12);
    grid_node.column_gap = ui::Val::px(12);
    grid_node.padding = ui::UiRect::all(ui::Val::px(2));
    grid_node.flex_shrink = 0;
    const ecs::Entity grid = child(world, *list, grid_node);
    for (const auto& [id, title] : catalog.documents) {
      const ecs::Entity button = buttons::spawn_message_button(world, grid, Command::OpenShared(id),
                                                               "icon:deck " + title, buttons::ButtonStyle::Outlined());
      world.insert(button, tsr_design::tooltip::Tooltip::new_(title));
      if (auto node = world.get_mut<ui::Node>(button)) {
        ui::Node& n = node->get();
        n.min_width = ui::Val::zero();
        n.height = ui::Val::px(52);
        n.justify_content = ui::Align::FlexStart;
        n.overflow = ui::Overflow::clip();
      }
    }
    return;
  }
  // Reached only when the catalog holds no documents. While it still holds some, the grid above is
  // drawn even if the state is loading or failed. A state that is neither of those reads as an
  // empty list.
  ui::Node row_node;
  row_node.column_gap = ui::Val::px(12);
  row_node.flex_shrink = 0;
  row_node.align_items = ui::Align::Center;
  const ecs::Entity row = child(world, *list, row_node);
  const char* message = catalog.state == so::CatalogState::Loading ? "Loading cloud documents\u2026"
                        : catalog.state == so::CatalogState::Failed ? "Could not load cloud documents."
                                                                    : "No cloud documents yet.";
  (void)text(world, row, message, tokens::font(13), Tok(15));
  if (catalog.state == so::CatalogState::Failed)
    (void)buttons::spawn_message_button(world, row, Command(Kind::RefreshShared), "Retry",
                                        buttons::ButtonStyle::Outlined());
}

// Chooses one line by priority: the active document's error status, then a cloud document being
// opened for that document, then nothing, which hides the node.
void notice(ecs::World& world) {
  const auto e = first_marked<Notice>(world);
  if (!e) return;
  std::string wanted;
  Tok fg{15};
  if (const auto active = doc::active_document_entity(world)) {
    if (const auto* studio = world.get<state::Studio>(*active); studio && (*studio)->status_error) {
      wanted = (*studio)->status;
      fg = Tok(34);
    }
  }
  // An error flag with an empty status text also ends up here, so it does not block the opening
  // message.
  if (wanted.empty()) {
    const auto* pending = world.get_resource<sync::open::Pending>();
    const auto active = doc::active_document_entity(world);
    const auto* studio = active ? world.get<state::Studio>(*active) : nullptr;
    if (pending && studio && pending->opening_in_browser((*studio)->id)) {
      wanted = "Opening cloud document\u2026";
      fg = Tok(15);
    }
  }
  // Text and display change together, and only when the text differs, so an unchanged notice
  // causes no new layout.
  if (const auto* shown = world.get<ui::Text>(*e); shown == nullptr || shown->text != wanted) {
    if (auto t = world.get_mut<ui::Text>(*e)) t->get().text = wanted;
    set_display(world, *e, wanted.empty() ? ui::Display::None : ui::Display::Flex);
  }
  // Checked apart from the text, since the same words could come with a different colour.
  if (const auto* current = world.get<tokens::Fg>(*e); current == nullptr || !(current->tok == fg))
    world.insert(*e, tokens::Fg{fg});
}

// The picture is handled before the motion test, so the logo also appears with reduced motion. In
// that case the angles are held at zero and no further frame is asked for.
void animate(ecs::World& world) {
  const auto e = first_marked<Logo>(world);
  if (!e) return;
  show_logo_picture(world, *e);
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  if (motion != nullptr && motion->reduced()) {
    set_angles(world, *e, {});
    return;
  }
  std::optional<std::array<float, 2>> cursor;
  std::array<float, 2> size{0, 0};
  bool focused = false;
  if (const auto primary = windows::primary_window(world)) {
    if (const auto* w = world.get<window::Window>(*primary)) {
      // Size and cursor are both brought from physical to logical pixels, since `pointer_offset`
      // divides one by the other. With a width of 2560 at scale 2 and the cursor at 640, that is
      // 320 / 1280 - 0.5 = -0.25, and times 0.92 it gives a sideways offset of -0.23.
      const float scale = w->resolution.scale();
      size = {static_cast<float>(w->resolution.physical_width) / scale,
              static_cast<float>(w->resolution.physical_height) / scale};
      if (w->cursor_position) cursor = std::array<float, 2>{w->cursor_position->first / scale, w->cursor_position->second / scale};
      focused = w->focused;
    }
  }
  const auto* time = world.get_resource<ecs::Time>();
  const auto wanted = logo_angles(time ? time->elapsed_secs() : 0.0, pointer_offset(cursor, size));
  set_angles(world, *e, wanted);
  // Each frame asks for the next one, which is what keeps the logo moving. Without focus the
  // request stops, and the logo moves only when something else causes a frame.
  if (focused) world.write_message(ecs::RequestRedraw{});
}

// Sums up the screen in one line of text, or gives nothing when no layer exists. A failed cover
// loses its `Cover` without gaining a `Preview`, so the two cover counts can fall short of the
// cards: three recents with one loaded, one failed and one queued read as "recents 3", "1 shown"
// and "1 waiting".
std::optional<std::string> describe(const ecs::World& world) {
  if (!first_marked<Welcome>(world)) return std::nullopt;
  std::size_t cards = 0, waiting = 0, shown = 0;
  if (const auto row = first_marked<Recents>(world))
    if (const auto* children = world.get<ecs::Children>(*row))
      for (const ecs::Entity c : children->entities)
        if (world.get<tsr_design::tooltip::Tooltip>(c)) ++cards;
  waiting = marked<thumbnails::Cover>(world).size();
  shown = marked<thumbnails::Preview>(world).size();
  std::string out = "welcome shown \u00b7 recents " + std::to_string(cards) + " \u00b7 covers " +
                    std::to_string(shown) + " shown " + std::to_string(waiting) + " waiting \u00b7 cloud ";
  // The cloud block: hidden, or its document buttons (a message counts as 0).
  const auto section = first_marked<CloudSection>(world);
  const auto* section_node = section ? world.get<ui::Node>(*section) : nullptr;
  if (section_node == nullptr || section_node->display == ui::Display::None) {
    out += "hidden";
  } else {
    // The document buttons lie two levels below the list, inside the grid, so the children of each
    // child are searched.
    std::size_t documents = 0;
    if (const auto list = first_marked<CloudDocuments>(world))
      for (const ecs::Entity row : world.children(*list))
        for (const ecs::Entity c : world.children(row))
          if (world.get<tsr_design::tooltip::Tooltip>(c)) ++documents;
    out += std::to_string(documents);
  }
  std::string notice_text;
  if (const auto e = first_marked<Notice>(world))
    if (const auto* t = world.get<ui::Text>(*e)) notice_text = t->text;
  out += notice_text.empty() ? " \u00b7 notice none" : " \u00b7 notice \"" + notice_text + "\"";
  return out;
}

}  // namespace tessarine::welcome
