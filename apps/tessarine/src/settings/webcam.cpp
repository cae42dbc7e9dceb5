// The Webcam page: its tree, the form values and edits of the webcam
// record, the camera listing on its background thread, and the live
// preview of the shared feed. Every per-frame write is skipped when the
// value is unchanged, so a resting page raises no change detection.
#include "tessarine/settings/webcam.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "deck_runtime/webcam.hpp"
#include "deck_sources/camera.hpp"
#include "deck_sources/capture.hpp"
#include "render3d/assets.hpp"
#include "tessarine/hud/webcam.hpp"
#include "tessarine/settings/systems.hpp"
#include "tsr_blocks/style.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::settings::webcam {

namespace {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;
using tsr_design::nodes::node;

constexpr std::string_view kDevice = "settings.webcam.device";
constexpr std::string_view kCorner = "settings.webcam.corner";
constexpr std::string_view kSize = "settings.webcam.size";
constexpr std::string_view kShape = "settings.webcam.shape";
constexpr std::string_view kBackground = "settings.webcam.background";
constexpr std::string_view kBlur = "settings.webcam.blur_strength";
constexpr std::string_view kColor = "settings.webcam.color";
constexpr std::string_view kStopped = "Camera discovery stopped. Refresh to try again.";

// These tables are indexed by the enum's numeric value, and from_ids casts a position back to the
// enum. Ids and labels must therefore keep the enum's order: BottomRight has to be 2 to read
// "bottom-right" and "Bottom right". The same holds for the three pairs below.
constexpr std::array<std::string_view, 4> kCornerIds{"top-left", "top-right", "bottom-right", "bottom-left"};
constexpr std::array<std::string_view, 4> kCornerLabels{"Top left", "Top right", "Bottom right", "Bottom left"};
constexpr std::array<std::string_view, 3> kSizeIds{"small", "medium", "large"};
constexpr std::array<std::string_view, 3> kSizeLabels{"Small", "Medium", "Large"};
constexpr std::array<std::string_view, 3> kShapeIds{"rectangle", "rounded", "circle"};
constexpr std::array<std::string_view, 3> kShapeLabels{"Rectangle", "Rounded", "Circle"};
constexpr std::array<std::string_view, 4> kBackgroundIds{"original", "remove", "blur", "color"};
constexpr std::array<std::string_view, 4> kBackgroundLabels{"Original", "Remove", "Blur", "Color"};

// The name becomes the swatch's tooltip; the hex text is both drawn and sent as the edit when the
// swatch is clicked.
struct Preset {
  std::string_view name;
  std::string_view hex;
};
constexpr std::array<Preset, 5> kPresets{{{"Slate", "#2D3A50"},
                                          {"White", "#FFFFFF"},
                                          {"Black", "#000000"},
                                          {"Blue", "#356DA6"},
                                          {"Green", "#008A47"}}};

// The match is exact and case-sensitive, and the position found is the enum value: "large" in
// kSizeIds is 2. Unknown text gives nullopt, which edit takes as a reason to keep the old value.
template <class E, std::size_t N>
std::optional<E> from_ids(const std::array<std::string_view, N>& ids, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (ids[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

// There is no range check, so the value must be one of the enumerators covered by the tables it
// indexes.
template <class E>
std::size_t index(E value) {
  return static_cast<std::size_t>(value);
}

std::string hex(const std::array<std::uint8_t, 3>& rgb) {
  // One hash, six digits and the terminator fill the 8 bytes exactly. The bytes 0, 138, 71 come
  // out as "#008A47".
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
  return out;
}

spec::Shown own_text(std::string_view text) { return spec::Shown::own(spec::Value::Text(std::string(text))); }

ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg,
                      ui::Node n = {}) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg, tsr_design::nodes::Wrap::No,
                                 std::move(n));
}

// Returns a copy of the entity list, so callers may insert components or despawn children while
// they loop. A component type with no storage yet gives an empty list.
template <class C>
std::vector<ecs::Entity> marked(const ecs::World& world) {
  const auto* storage = world.storage_if<C>();
  return storage ? storage->entities : std::vector<ecs::Entity>{};
}

// Reads first and takes mutable access only when the display differs. An entity without a Node is
// ignored.
void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  const auto want = shown ? ui::Display::Flex : ui::Display::None;
  if (const auto* n = world.get<ui::Node>(e); n && n->display != want) world.get_mut<ui::Node>(e)->get().display = want;
}

// The same read-before-write rule for the words alone; the colour stays as it was spawned.
void set_text(ecs::World& world, ecs::Entity e, const std::string& text) {
  if (const auto* t = world.get<ui::Text>(e); t && t->text != text) world.get_mut<ui::Text>(e)->get().text = text;
}

// Relies on row adding the caption first and the box second. A node with fewer than two children
// is used as the box itself.
ecs::Entity control_box(ecs::World& world, ecs::Entity row_node) {
  const auto& children = world.children(row_node);
  return children.size() > 1 ? children[1] : row_node;
}

// A picker row under its label: the field's choices in one untitled group,
// the label above them in the popover.
template <class E, std::size_t N>
void dropdown(ecs::World& world, ecs::Entity parent, std::string_view title, std::string_view field,
              const std::array<E, N>& order) {
  spec::ChoiceGroup group;
  // The id travels as the value and the label is what the user reads, so the edit that comes back
  // can be turned into the enum by parse_choice. The order array sets only the order in the
  // popover.
  for (const E value : order) group.choices.push_back(spec::Choice::new_(std::string(id(value)), std::string(label(value))));
  spec::Control::Picker picker;
  picker.groups.push_back(std::move(group));
  picker.title = std::string(title);
  tsr_design::form::controls::spawn_control(world, control_box(world, row(world, parent, std::string(title))),
                                            spec::RowSpec::new_("", spec::FieldId(std::string(field)),
                                                                spec::Control(std::move(picker))));
}

// A swatch click is posted as a FormEdit under the colour field's key, the key for which edit
// parses a hex text. Presets thus need no path of their own into the preferences.
void send_color(ecs::World& world, std::string_view hex_text) {
  spec::FormEdit edit;
  edit.key = spec::FieldId(std::string(kColor));
  edit.value = tsr_model::props::PropValue::text(std::string(hex_text));
  world.write_message(std::move(edit));
}

// A square of colour `side` px wide with a 1 px border (token 61).
ecs::Entity chip(ecs::World& world, ecs::Entity parent, float side, float radius, ui::Color color) {
  ui::Node n;
  n.width = ui::Val::px(side);
  n.height = ui::Val::px(side);
  n.border = ui::UiRect::all(ui::Val::px(1));
  n.flex_shrink = 0;
  const ecs::Entity e = node(world, parent, n);
  world.insert(e, ui::BorderRadius::px(radius));
  world.insert(e, tokens::BorderTok{Tok(61)});
  world.insert(e, ui::BackgroundColor{color});
  return e;
}

// The observer keeps its own copy of the hex text, since it runs long after this call has
// returned. A preset whose hex does not parse would be drawn in the default InlineColor.
void swatch(ecs::World& world, ecs::Entity parent, const Preset& preset) {
  const auto rgb = tsr_blocks::InlineColor::from_hex(preset.hex).value_or(tsr_blocks::InlineColor{});
  const ecs::Entity e = chip(world, parent, 21, 4, ui::Color::srgb_u8(rgb.red, rgb.green, rgb.blue));
  world.insert(e, tsr_design::tooltip::Tooltip::new_(preset.name));
  const std::string hex_text(preset.hex);
  world.observe(e, [hex_text](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    // The click ends at the swatch and does not travel on to the nodes around it.
    t.propagate(false);
    send_color(w, hex_text);
  });
}

// Builds the left column once, with starting texts and with rows that depend on state. The marker
// components (CameraName, CameraOptions, BackgroundRow, CurrentColor, CameraMessage) are how sync
// and rebuild_list find the parts they keep up to date.
void controls(ecs::World& world, ecs::Entity parent) {
  {
    const ecs::Entity box = control_box(world, row(world, parent, "Camera"));
    ui::Node name;
    // Growing with a zero minimum and a clip lets a long camera name be cut off instead of pushing
    // the two buttons out of the row.
    name.flex_grow = 1;
    name.min_width = ui::Val::zero();
    name.overflow = ui::Overflow::clip();
    const ecs::Entity holder = node(world, box, name);
    const ecs::Entity text = text_node(world, holder, "System default", tokens::ty::body(), Tok(14));
    world.insert(text, CameraName{});
    (void)buttons::spawn_message_button(world, box, DeviceAction::Choose, "Choose…", buttons::ButtonStyle::Outlined());
    (void)buttons::spawn_message_button(world, box, DeviceAction::Refresh, "Refresh", buttons::ButtonStyle::Outlined());
  }
  {
    // An empty, hidden container; rebuild_list fills it when the list is opened. The 100 px margin
    // is the caption's 88 px plus the 12 px gap from row, so the options line up with the controls
    // above.
    ui::Node list;
    list.flex_direction = ui::FlexDirection::Column;
    list.display = ui::Display::None;
    list.margin.left = ui::Val::px(100);
    list.row_gap = ui::Val::px(3);
    world.insert(node(world, parent, list), CameraOptions{});
  }
  using C = WebcamCorner;
  using S = WebcamSize;
  using Sh = WebcamShape;
  using B = Background;
  // Bottom left comes before bottom right here although kCornerIds has them the other way round.
  // That is fine because the choice carries its id, not its position.
  dropdown(world, parent, "Corner", kCorner, std::array<C, 4>{C::TopLeft, C::TopRight, C::BottomLeft, C::BottomRight});
  dropdown(world, parent, "Size", kSize, std::array<S, 3>{S::Small, S::Medium, S::Large});
  dropdown(world, parent, "Shape", kShape, std::array<Sh, 3>{Sh::Rectangle, Sh::Rounded, Sh::Circle});
  dropdown(world, parent, "Background", kBackground, std::array<B, 4>{B::Original, B::Remove, B::Blur, B::Color});
  {
    const ecs::Entity r = row(world, parent, "Blur strength");
    // The stored number is the background this row belongs to. sync shows the row while that
    // background is selected, so Blur strength and Color are never visible together, and Original
    // and Remove show neither.
    world.insert(r, BackgroundRow{static_cast<std::uint8_t>(Background::Blur)});
    tsr_design::form::controls::spawn_control(
        world, control_box(world, r),
        spec::RowSpec::new_("", spec::FieldId(std::string(kBlur)), spec::Control(spec::Control::Slider{"%", 0, 100, 1})));
  }
  {
    const ecs::Entity r = row(world, parent, "Color");
    world.insert(r, BackgroundRow{static_cast<std::uint8_t>(Background::Color)});
    const ecs::Entity box = control_box(world, r);
    for (const Preset& preset : kPresets) swatch(world, box, preset);
    (void)text_node(world, box, "Hex", tokens::ty::small(), Tok(15));
    // The starting colour 45, 58, 80 is the Slate preset, #2D3A50. sync replaces it when the
    // stored colour differs.
    world.insert(chip(world, box, 15, 3, ui::Color::srgb_u8(45, 58, 80)), CurrentColor{});
    tsr_design::form::controls::spawn_control(
        world, box, spec::RowSpec::new_("", spec::FieldId(std::string(kColor)), spec::Control(spec::Control::Text{})));
  }
  {
    // Hidden while there is nothing to say; sync shows it with the listing's message. The margin
    // matches the controls' left edge, 88 plus 12 px.
    ui::Node line;
    line.display = ui::Display::None;
    line.margin.left = ui::Val::px(100);
    const ecs::Entity m = text_node(world, parent, "", tokens::ty::small(), Tok(15), line);
    world.insert(m, CameraMessage{});
  }
}

// Status text and picture share one frame. The picture has to stay a direct child of the frame,
// because preview sizes it from its parent's computed node. The padding leaves 234 - 2 * 15.6 =
// 202.8 px of height for the picture.
void preview_column(ecs::World& world, ecs::Entity parent) {
  ui::Node frame;
  frame.height = ui::Val::px(234);
  frame.padding = ui::UiRect::all(ui::Val::px(15.6f));
  frame.overflow = ui::Overflow::clip();
  frame.align_items = ui::Align::Center;
  frame.justify_content = ui::Align::Center;
  const ecs::Entity f = node(world, parent, frame);
  world.insert(f, ui::BorderRadius::px(7));
  world.insert(f, tokens::Bg{Tok(5)});
  world.insert(f, PreviewFrame{});
  // A long camera error wraps inside the frame, centred.
  ui::Node status_node;
  status_node.max_width = ui::Val::percent(100);
  const ecs::Entity status =
      tsr_design::nodes::text(world, f, "Camera preview is off", tokens::ty::body(), Tok(15),
                              tsr_design::nodes::Wrap::Yes, status_node);
  if (auto layout = world.get_mut<ui::TextLayout>(status)) (*layout)->justify = ui::Justify::Center;
  world.insert(status, PreviewStatus{});
  // Hidden until preview has a running camera, a loaded image and a laid-out frame.
  ui::Node picture;
  picture.display = ui::Display::None;
  const ecs::Entity p = node(world, f, picture);
  world.insert(p, hud::webcam::image_node());
  world.insert(p, ui::BorderRadius::px(0));
  world.insert(p, PreviewImage{});

  ui::Node buttons_row;
  buttons_row.justify_content = ui::Align::Center;
  const ecs::Entity b = node(world, parent, buttons_row);
  const ecs::Entity button =
      buttons::spawn_message_button(world, b, DeviceAction::Preview, "Start Preview", buttons::ButtonStyle::Outlined());
  // The marker is on the button's root entity, while its label may lie deeper; set_texts_under
  // bridges the two.
  world.insert(button, PreviewButton{});
}

// A text written only where it differs, on every text under `root`.
void set_texts_under(ecs::World& world, ecs::Entity root, const std::string& text) {
  // Writes the same words to all texts below the root, so it suits a button with a single label.
  // The children are copied before the descent, so the loop does not depend on the world's own
  // list.
  if (world.get<ui::Text>(root)) set_text(world, root, text);
  const std::vector<ecs::Entity> children(world.children(root).begin(), world.children(root).end());
  for (const ecs::Entity c : children) set_texts_under(world, c, text);
}

}  // namespace

// The ids are what form values and edits carry, the labels what is shown. The views point into the
// constant tables above and stay valid for the whole run.
std::string_view id(WebcamCorner value) { return kCornerIds[index(value)]; }
std::string_view id(WebcamSize value) { return kSizeIds[index(value)]; }
std::string_view id(WebcamShape value) { return kShapeIds[index(value)]; }
std::string_view id(Background value) { return kBackgroundIds[index(value)]; }
std::string_view label(WebcamCorner value) { return kCornerLabels[index(value)]; }
std::string_view label(WebcamSize value) { return kSizeLabels[index(value)]; }
std::string_view label(WebcamShape value) { return kShapeLabels[index(value)]; }
std::string_view label(Background value) { return kBackgroundLabels[index(value)]; }

// The inverse of id: parsing id(v) gives v again. The specialisations differ only in the table
// they search.
template <>
std::optional<WebcamCorner> parse_choice<WebcamCorner>(std::string_view text) {
  return from_ids<WebcamCorner>(kCornerIds, text);
}
template <>
std::optional<WebcamSize> parse_choice<WebcamSize>(std::string_view text) {
  return from_ids<WebcamSize>(kSizeIds, text);
}
template <>
std::optional<WebcamShape> parse_choice<WebcamShape>(std::string_view text) {
  return from_ids<WebcamShape>(kShapeIds, text);
}
template <>
std::optional<Background> parse_choice<Background>(std::string_view text) {
  return from_ids<Background>(kBackgroundIds, text);
}

// A value outside the three enumerators writes nothing and leaves the stream as it was.
std::ostream& operator<<(std::ostream& os, DeviceAction action) {
  switch (action) {
    case DeviceAction::Choose: return os << "Choose";
    case DeviceAction::Refresh: return os << "Refresh";
    case DeviceAction::Preview: return os << "Preview";
  }
  return os;
}

// The receiving end of one listing: the result, once, or a sender that
// went away without one.
struct PendingListing {
  // Guards both fields below: the listing's callback may fill them on its own thread while sync
  // looks at them.
  std::mutex mutex;
  std::optional<Listing> result;
  bool sender_gone = false;
};

namespace {

// Marks the listing's sender gone when the last copy of the callback dies.
struct ListingSender {
  // Weak on purpose: when sync drops its pending listing, or a refresh replaces it, the slot dies
  // and a late answer is discarded without touching anything.
  std::weak_ptr<PendingListing> to;
  // Runs after a successful send as well. That does no harm, because sync looks at the result
  // first and at sender_gone only when there is none.
  ~ListingSender() {
    if (auto p = to.lock()) {
      std::lock_guard lock(p->mutex);
      p->sender_gone = true;
    }
  }
  void send(Listing listing) const {
    if (auto p = to.lock()) {
      std::lock_guard lock(p->mutex);
      // The first answer stands; a second call of the callback is ignored.
      if (!p->result) p->result = std::move(listing);
    }
  }
};

// Out of line: inlined into the callback, GCC warns of an uninitialised
// vector inside the expected.
[[gnu::noinline]] Listing to_listing(const deck_sources::SourceResult<std::vector<deck_sources::CameraDevice>>& result) {
  // Alternative 0 is the device list and 1 the error. sync tells them apart by type.
  if (result.has_value()) return Listing(std::in_place_index<0>, *result);
  return Listing(std::in_place_index<1>, result.error());
}

// Starts a listing and returns at once; sync polls for the answer. A new request replaces the
// pending slot, so the answer to an older one that is still running is lost and the latest request
// counts.
void ask_for_listing(ecs::World& world, Devices& devices) {
  devices.pending = std::make_shared<PendingListing>();
  devices.message = "Looking for cameras…";
  // Made in place: a copied temporary would mark the listing gone.
  auto sender = std::make_shared<ListingSender>();
  sender->to = devices.pending;
  std::optional<ecs::EventLoopProxy> proxy;
  // The proxy is copied into the callback, which may run away from the main thread and so must not
  // look anything up in the world. Without an event loop it stays empty and no wake is sent.
  if (const auto* p = world.get_resource<ecs::EventLoopProxy>(); p && *p) proxy = *p;
  std::function<void(Listing)> done = [sender, proxy](Listing listing) mutable {
    // The result is stored before the wake, so the frame that the wake causes can find it.
    sender->send(std::move(listing));
    if (proxy) (void)proxy->wake();
  };
  // A Lister resource that holds a function takes the place of the platform's camera listing and
  // receives the same callback.
  if (const auto* lister = world.get_resource<Lister>(); lister && lister->list) {
    lister->list(std::move(done));
    return;
  }
  deck_sources::camera::list_cameras(
      [done = std::move(done)](const deck_sources::SourceResult<std::vector<deck_sources::CameraDevice>>& result) {
        done(to_listing(result));
      });
}

// Throws away the old option controls and spawns new ones, so sync calls it only when something
// changed. A closed list ends up empty and hidden.
void rebuild_list(ecs::World& world, const Devices& devices, const WebcamPreferences& prefs) {
  for (const ecs::Entity list : marked<CameraOptions>(world)) {
    // The children are copied because despawning them changes the world's own list during the
    // loop.
    const std::vector<ecs::Entity> old(world.children(list).begin(), world.children(list).end());
    for (const ecs::Entity c : old)
      if (world.is_alive(c)) world.despawn(c);
    set_display(world, list, devices.open);
    if (!devices.open) continue;
    // The empty id stands for the system default: edit turns an empty text into no camera id, and
    // fill writes no camera id as an empty text.
    const std::array<std::pair<std::string_view, std::string_view>, 1> system{{{"", "System default"}}};
    tsr_design::form::controls::spawn_segmented(world, list, spec::FieldId(std::string(kDevice)),
                                                spec::Choice::from_pairs(system), 24);
    // A saved camera that is not among the devices found is shown as a plain line ending in
    // "(unavailable)". It tells the user what is selected but cannot be picked.
    const bool listed = prefs.camera_id && std::ranges::any_of(devices.devices, [&](const auto& d) {
                          return d.id == *prefs.camera_id;
                        });
    if (prefs.camera_id && !listed)
      (void)text_node(world, list, device_name(prefs, devices.devices, false), tokens::ty::body(), Tok(16));
    for (const auto& device : devices.devices) {
      // Each device gets a control of its own with one choice, because the field id is bound to
      // that device. edit reads the binding to save the camera's name along with its id.
      std::vector<spec::Choice> choice{spec::Choice::new_(device.id, device.name)};
      tsr_design::form::controls::spawn_segmented(world, list, spec::FieldId::bound(kDevice, device), choice, 24);
    }
  }
}

}  // namespace

// The child order, caption then box, is what control_box counts on. The caption's 88 px and the 12
// px gap also set the 100 px margins used in controls; change them together.
ecs::Entity row(ecs::World& world, ecs::Entity parent, std::string label_text) {
  ui::Node r;
  r.column_gap = ui::Val::px(12);
  r.flex_shrink = 0;
  r.align_items = ui::Align::Center;
  const ecs::Entity e = node(world, parent, r);
  ui::Node caption;
  caption.width = ui::Val::px(88);
  caption.flex_shrink = 0;
  (void)text_node(world, e, std::move(label_text), tokens::ty::body(), Tok(15), caption);
  ui::Node box;
  box.flex_grow = 1;
  box.min_width = ui::Val::zero();
  box.column_gap = ui::Val::px(5);
  box.align_items = ui::Align::Center;
  (void)node(world, e, box);
  return e;
}

// With a 330 px basis, a 20 px gap and 338 px for the preview, the columns stand side by side from
// 688 px on; on a narrower page the preview wraps below.
ecs::Entity mount(ecs::World& world, ecs::Entity parent) {
  ui::Node page;
  page.flex_wrap = ui::FlexWrap::Wrap;
  page.row_gap = ui::Val::px(16);
  page.column_gap = ui::Val::px(20);
  page.flex_shrink = 0;
  page.align_items = ui::Align::FlexStart;
  const ecs::Entity p = node(world, parent, page);
  ui::Node left;
  left.flex_direction = ui::FlexDirection::Column;
  left.flex_basis = ui::Val::px(330);
  left.flex_grow = 1;
  left.min_width = ui::Val::zero();
  left.row_gap = ui::Val::px(10);
  controls(world, node(world, p, left));
  ui::Node right;
  right.flex_direction = ui::FlexDirection::Column;
  right.width = ui::Val::px(338);
  right.max_width = ui::Val::percent(100);
  right.min_width = ui::Val::zero();
  right.row_gap = ui::Val::px(8);
  preview_column(world, node(world, p, right));
  return p;
}

// The counterpart of edit: the enums are written as the ids that parse_choice accepts and the
// colour as "#RRGGBB". No chosen camera becomes an empty text, which is the id of the System
// default choice.
void fill(const WebcamPreferences& prefs, spec::FormValues& values) {
  values.set(std::string(kBlur), spec::Shown::own(spec::Value::Num(prefs.blur_strength)));
  values.set(std::string(kDevice), own_text(prefs.camera_id.value_or("")));
  values.set(std::string(kCorner), own_text(id(prefs.corner)));
  values.set(std::string(kSize), own_text(id(prefs.size)));
  values.set(std::string(kShape), own_text(id(prefs.shape)));
  values.set(std::string(kBackground), own_text(id(prefs.background)));
  values.set(std::string(kColor), own_text(hex(prefs.color)));
}

// Applies one edit to the record. An edit without a value, with a key from elsewhere, or with text
// that does not parse leaves the record as it was.
void edit(WebcamPreferences& prefs, const spec::FormEdit& e) {
  if (!e.value) return;
  const std::string_view key = e.key.as_str();
  const std::string text = e.value->display();
  if (key == kCorner) {
    if (const auto v = parse_choice<WebcamCorner>(text)) prefs.corner = *v;
  } else if (key == kSize) {
    if (const auto v = parse_choice<WebcamSize>(text)) prefs.size = *v;
  } else if (key == kShape) {
    if (const auto v = parse_choice<WebcamShape>(text)) prefs.shape = *v;
  } else if (key == kBackground) {
    if (const auto v = parse_choice<Background>(text)) prefs.background = *v;
  } else if (key == kColor) {
    // Any hex form with or without the hash; an alpha is not kept.
    if (const auto c = tsr_blocks::InlineColor::from_hex(text)) prefs.color = {c->red, c->green, c->blue};
  } else if (key == kBlur) {
    // A bool counts as 1 or 0. Numbers are rounded and clamped: 42.6 becomes 43 and 250 becomes
    // 100. Non-finite values are dropped and the clamp comes before the cast, since converting an
    // out-of-range double to uint8_t is undefined.
    std::optional<double> n = e.value->is_bool() ? std::optional<double>(e.value->as_bool().value_or(false) ? 1 : 0)
                                                 : e.value->as_f64();
    if (!n || !std::isfinite(*n)) return;
    prefs.blur_strength = static_cast<std::uint8_t>(std::clamp(std::round(*n), 0.0, 100.0));
  } else if (key == kDevice) {
    prefs.camera_id = text.empty() ? std::nullopt : std::optional<std::string>(text);
    const auto* device = e.key.binding<deck_sources::CameraDevice>();
    // The name is taken from the bound device only if its id is the one chosen. Otherwise it is
    // cleared, so that the previous camera's name is not shown for the new id.
    if (device && prefs.camera_id && device->id == *prefs.camera_id) {
      prefs.camera_name = device->name;
    } else {
      prefs.camera_name.reset();
    }
  }
}

// The name in the current listing wins over the saved one, so a renamed camera shows its new name.
// While a listing is still running, a camera not found yet is not called unavailable.
std::string device_name(const WebcamPreferences& prefs, std::span<const deck_sources::CameraDevice> devices,
                        bool listing) {
  if (!prefs.camera_id) return "System default";
  for (const auto& d : devices)
    if (d.id == *prefs.camera_id) return d.name;
  const std::string name = prefs.camera_name.value_or("Selected camera");
  return listing ? name : name + " (unavailable)";
}

// Finds the centred square of a width by height picture, measured in the pixels of the feed's
// fixed-size image. For 1280 by 720 the square is 720, so the crop takes 720 / 1280 = 0.5625 of
// the image's width and its full height. Both arguments must be above zero; preview checks that.
ui::Rect circle_crop(std::uint32_t width, std::uint32_t height) {
  const float s = static_cast<float>(std::min(width, height));
  const float w = static_cast<float>(deck_runtime::webcam::kImageWidth) * s / static_cast<float>(width);
  const float h = static_cast<float>(deck_runtime::webcam::kImageHeight) * s / static_cast<float>(height);
  return ui::Rect::from_center_size(ui::Vec2{320, 240}, ui::Vec2{w, h});
}

// A circle fills the largest square that fits and crops the picture to match. The other shapes
// keep the whole picture and scale it to fit: 1280 by 720 in 306.8 by 202.8 is limited by the
// width and becomes about 306.8 by 172.6.
PictureFit fit_picture(WebcamShape shape, ui::Vec2 available, std::uint32_t width, std::uint32_t height) {
  PictureFit out;
  if (shape == WebcamShape::Circle) {
    const float side = std::min(available.x, available.y);
    out.width = side;
    out.height = side;
    out.radius = std::numeric_limits<float>::max();
    out.crop = circle_crop(width, height);
    return out;
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float scale = std::min(available.x / w, available.y / h);
  out.width = w * scale;
  out.height = h * scale;
  // The radius follows the shorter side: a picture 172.6 px high gets about 51.8 px.
  out.radius = shape == WebcamShape::Rounded ? 0.3f * std::min(out.width, out.height) : 0.0f;
  return out;
}

// Runs the controls' side of the page for one frame: messages first, then visibility, button
// actions, the listing's answer, and last the texts and rows that depend on them. Devices is local
// to the system and lasts from frame to frame.
void sync(ecs::World& world, ecs::Local<Devices> local) {
  Devices& d = *local;
  const auto* settings = world.get_resource<Settings>();
  if (!settings) return;
  const bool visible = settings->requested && settings->surface && settings->tab == Tab::Webcam;
  std::vector<DeviceAction> actions;
  // Both queues are read before the visibility test, so a message that arrives while the page is
  // hidden is used up and does not take effect when the page is opened later.
  if (const auto* queue = world.messages<DeviceAction>())
    d.actions.read(*queue, [&](const DeviceAction& a) { actions.push_back(a); });
  bool device_edit = false;
  if (const auto* queue = world.messages<spec::FormEdit>())
    d.edits.read(*queue, [&](const spec::FormEdit& e) { device_edit = device_edit || e.key.as_str() == kDevice; });
  if (!visible) {
    // Leaving the page ends the preview, closes the list and drops a running listing. Clearing
    // listed makes the next visit ask again; the devices found so far are kept and can still
    // supply a name until the new answer arrives.
    d.listed = false;
    if (settings->camera_preview) world.resource_mut<Settings>()->get().camera_preview = false;
    d.open = false;
    d.pending.reset();
    return;
  }
  bool changed = false;
  // True in the first frame in which the page is visible, so opening it lists the cameras without
  // a press of Refresh.
  if (!d.listed) {
    d.listed = true;
    changed = true;
    ask_for_listing(world, d);
  }
  for (const DeviceAction a : actions) {
    switch (a) {
      case DeviceAction::Choose:
        d.open = !d.open;
        changed = true;
        break;
      // changed is not set here: an open list keeps its old entries until the new answer arrives,
      // and that triggers the rebuild.
      case DeviceAction::Refresh: ask_for_listing(world, d); break;
      case DeviceAction::Preview: {
        auto live = world.resource_mut<Settings>();
        const bool on = !(*live)->camera_preview;
        (*live)->camera_preview = on;
        // Start Preview is the user's own choice to show the camera.
        if (on) (void)deck_sources::capture::request_permission(deck_sources::capture::ConsentKind::Camera);
        break;
      }
    }
  }
  // Picking a camera closes the list. The choice itself is not applied here; this only notices
  // that an edit for the device field went by.
  if (device_edit) {
    d.open = false;
    changed = true;
  }
  if (d.pending) {
    std::optional<Listing> result;
    bool gone = false;
    {
      // The inner scope releases the lock before d.pending is reset, which may destroy the mutex.
      // Result and flag are read under one lock, so an answer sent just before the sender went
      // away is not missed.
      std::lock_guard lock(d.pending->mutex);
      result = std::move(d.pending->result);
      gone = d.pending->sender_gone;
    }
    // A sender that ended without an answer is turned into an ordinary error, so the page does not
    // stay at "Looking for cameras…" for ever.
    if (!result && gone) result = Listing(deck_sources::SourceError::failed(std::string(kStopped)));
    if (result) {
      d.pending.reset();
      changed = true;
      if (auto* list = std::get_if<std::vector<deck_sources::CameraDevice>>(&*result)) {
        d.devices = std::move(*list);
        d.message = d.devices.empty() ? "No cameras found." : "";
      } else {
        // An error also empties the device list, so the options do not offer cameras from an
        // earlier listing.
        d.devices.clear();
        d.message = std::get<deck_sources::SourceError>(*result).display();
      }
    }
  }

  // Read afresh and copied, because the actions above may have written Settings and the calls
  // below change the world.
  const WebcamPreferences prefs = world.get_resource<Settings>()->prefs.webcam;
  // A pending listing counts as still running, which keeps "(unavailable)" off the name until the
  // answer is in.
  const std::string name = device_name(prefs, d.devices, d.pending != nullptr);
  for (const ecs::Entity e : marked<CameraName>(world)) set_text(world, e, name);
  for (const ecs::Entity e : marked<CameraMessage>(world)) {
    set_text(world, e, d.message);
    set_display(world, e, !d.message.empty());
  }
  for (const ecs::Entity e : marked<BackgroundRow>(world))
    set_display(world, e, world.get<BackgroundRow>(e)->value == static_cast<std::uint8_t>(prefs.background));
  const ui::Color swatch =
      ui::Color::srgba(prefs.color[0] / 255.0f, prefs.color[1] / 255.0f, prefs.color[2] / 255.0f, 1.0f);
  for (const ecs::Entity e : marked<CurrentColor>(world))
    if (const auto* bg = world.get<ui::BackgroundColor>(e); !bg || !(bg->color == swatch))
      world.insert(e, ui::BackgroundColor{swatch});
  // Comes last, when devices, open state and preferences are settled for this frame. Rebuilding
  // without a change would respawn the controls under the user's pointer on each frame.
  if (changed) rebuild_list(world, d, prefs);
}

// Draws the feed's state into the preview frame. It starts and stops nothing itself: the feed is
// only read, and camera_preview is switched by sync.
void preview(ecs::World& world) {
  const auto* settings = world.get_resource<Settings>();
  if (!settings) return;
  const auto* feed = world.get_resource<deck_runtime::webcam::WebcamFeed>();
  // Without a feed resource the page behaves as if the preview were off, even when the setting is
  // on.
  const bool runs = settings->webcam_preview() && feed != nullptr;
  using Kind = deck_runtime::webcam::WebcamStatus::Kind;
  const deck_runtime::webcam::WebcamStatus status =
      runs ? feed->status() : deck_runtime::webcam::WebcamStatus::off();
  std::string text;
  switch (status.kind) {
    case Kind::Errored: text = status.error ? status.error->display() : std::string("failed"); break;
    // The feed may still report Off just after the button was pressed; the text then already says
    // that the camera is starting.
    case Kind::Off: text = runs ? "Starting camera…" : "Camera preview is off"; break;
    case Kind::Starting: text = "Starting camera…"; break;
    case Kind::Running: break;
    case Kind::BackgroundError: text = status.text; break;
  }
  // While the preview runs, each frame asks for the next, so new pictures appear without any
  // input. An error ends this, since nothing is left to animate.
  if (runs && status.kind != Kind::Errored) world.write_message(ecs::RequestRedraw{});
  for (const ecs::Entity e : marked<PreviewStatus>(world)) {
    set_text(world, e, text);
    set_display(world, e, !text.empty());
  }
  const std::string label_text = runs ? "Stop Preview" : "Start Preview";
  for (const ecs::Entity e : marked<PreviewButton>(world)) set_texts_under(world, e, label_text);

  const WebcamShape shape = settings->prefs.webcam.shape;
  const auto handle = runs ? feed->image() : std::nullopt;
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  const render3d::Image* image = handle && images ? images->get(*handle) : nullptr;
  for (const ecs::Entity e : marked<PreviewImage>(world)) {
    const auto parent = world.parent(e);
    const auto* frame = parent ? world.get<ui::ComputedNode>(*parent) : nullptr;
    // Zero sizes are ruled out here because fit_picture and circle_crop divide by them.
    const bool live = status.kind == Kind::Running && status.width > 0 && status.height > 0;
    if (!live || image == nullptr || frame == nullptr) {
      set_display(world, e, false);
      // Putting in a fresh image node lets go of the last camera texture. It is done only while a
      // texture is held, so a hidden picture is not rewritten on each frame.
      if (const auto* n = world.get<ui::ImageNode>(e); n && n->texture.impl) world.insert(e, hud::webcam::image_node());
      continue;
    }
    // The computed sizes are in physical pixels and the styles in logical ones. At a scale of 2 a
    // 338 px frame measures 676; less 2 * 31.2 of padding that is 613.6, and times 0.5 it gives
    // 306.8 logical px. A frame smaller than its padding counts as 0.
    const float inverse = frame->inverse_scale_factor;
    const ui::Vec2 available{
        std::max(0.0f, frame->size.x - frame->border.left - frame->border.right - frame->padding.left -
                           frame->padding.right) * inverse,
        std::max(0.0f, frame->size.y - frame->border.top - frame->border.bottom - frame->padding.top -
                           frame->padding.bottom) * inverse};
    const PictureFit fit = fit_picture(shape, available, status.width, status.height);
    hud::webcam::place_picture(world, e, std::nullopt, fit.width, fit.height, fit.radius);
    hud::webcam::show_image(world, e, image->texture, fit.crop);
  }
}

// The chain runs sync before preview, so a press of the preview button shows in the same frame.
// Both run after the show system.
void install(ecs::App& app) {
  app.add_message<DeviceAction>();
  tsr_design::wake::wake_on<DeviceAction>(app);
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::settings::webcam::sync", &sync),
                                          ecs::system("tessarine::settings::webcam::preview", &preview))
                                   .after("tessarine::settings::show")
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell)));
}

}  // namespace tessarine::settings::webcam
