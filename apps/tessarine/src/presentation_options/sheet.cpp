// The sheet's systems: opening from "Present Fullscreen…" with a fresh
// draft, form edits and the footer's actions (Present sends the options),
// the sheet built over the window and removed with the draft, Escape, and
// the form values and conditional rows kept in step with the draft.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "deck_runtime/present.hpp"
#include "deck_sources/capture.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/presentation_options.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::presentation_options {

namespace {

namespace doc = tsr_document_session::document;
namespace spec = tsr_design::form::spec;
namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;
using tsr_app_commands::command::Command;

// The hold on popovers is taken in show and released in close_ui under this one name; a different
// name in either place would leave the hold standing.
constexpr std::string_view kHold = "presentation-options";

// Null when there is no active document or it has no Studio, and requests takes both as a reason
// to close the sheet.
const state::Studio* front(ecs::World& world) {
  const auto document = doc::active_document_entity(world);
  return document ? world.get<state::Studio>(*document) : nullptr;
}

ecs::Entity node(ecs::World& world, ecs::Entity parent, ui::Node n) {
  const ecs::Entity e = world.spawn(std::move(n));
  world.set_parent(e, parent);
  return e;
}

// Labels do not wrap and ignore the pointer, so a click on them goes to whatever lies behind.
ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font,
                 Tok fg) {
  const ecs::Entity e = node(world, parent, ui::Node{});
  tokens::text(std::move(content), std::move(font), tokens::tok(fg, false)).insert_into(world, e);
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{fg});
  world.insert(e, ui::Pickable::ignore());
  return e;
}

// Ends the click at this entity instead of letting it travel up to its parents. On the card and
// the backdrop this keeps clicks within the sheet.
void stop_clicks(ecs::World& world, ecs::Entity e) {
  world.observe(e,
                [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World&) { t.propagate(false); });
}

// The draft of a fresh opening.
Draft fresh(ecs::World& world, ecs::Entity document, const state::Studio& studio) {
  const auto* settings = world.get_resource<settings::Settings>();
  const auto frame_rate =
      settings ? settings->presentation_framerate() : options::FrameRateLimit::Off;
  // The number of display entities is what decides presenter_on, so sync_displays has to run
  // before a sheet is opened.
  std::size_t count = 0;
  for (const auto& [e, monitor] : world.query<ecs::Entity, const window::Monitor>()) {
    (void)e;
    (void)monitor;
    ++count;
  }
  Draft draft{windowed(world, document, frame_rate, studio->presenter_on(count))};
  if (settings) {
    // The countdown starts at 20 minutes, and only when the presenter layout shows a clock in the
    // remaining-time mode. Otherwise it stays unset, which also leaves its row out of the sheet
    // and makes Draft::edit ignore that field.
    const auto& layout = settings->presenter_layout();
    if (layout.clock && layout.timer_mode == deck_runtime::present::PresenterTimerMode::Remaining)
      draft.options.presenter_duration = std::chrono::minutes(20);
  }
  // Overrides the false that windowed sets, as this sheet is opened by the fullscreen command.
  draft.options.fullscreen = true;
  return draft;
}

// Builds the whole sheet from the draft and returns the backdrop, the root that Modal keeps and
// close_ui removes. Rows appear in the order in which they are spawned.
ecs::Entity spawn_sheet(ecs::World& world, const std::vector<DisplayEntry>& shown,
                        const Draft& draft) {
  ui::Node backdrop_node;
  backdrop_node.position_type = ui::PositionType::Absolute;
  backdrop_node.left = ui::Val::zero();
  backdrop_node.top = ui::Val::zero();
  backdrop_node.width = ui::Val::percent(100);
  backdrop_node.height = ui::Val::percent(100);
  backdrop_node.align_items = ui::Align::Center;
  backdrop_node.justify_content = ui::Align::Center;
  const ecs::Entity backdrop = world.spawn(std::move(backdrop_node));
  world.insert(backdrop, ui::GlobalZIndex{940});
  world.insert(backdrop, tokens::Bg{Tok(58)});
  stop_clicks(world, backdrop);

  ui::Node card_node;
  card_node.flex_direction = ui::FlexDirection::Column;
  card_node.width = ui::Val::px(490);
  card_node.max_width = ui::Val::percent(94);
  card_node.max_height = ui::Val::percent(92);
  card_node.border = ui::UiRect::all(ui::Val::px(1));
  card_node.overflow = ui::Overflow::clip();
  const ecs::Entity card = node(world, backdrop, card_node);
  world.insert(card, ui::BorderRadius::px(10));
  world.insert(card, tokens::Bg{Tok(2)});
  world.insert(card, tokens::BorderTok{Tok(53)});
  world.insert(card, tokens::ShadowTok{5});
  // The marker by which fill finds the card. The values are inserted along with it, so the
  // controls spawned below can start from the draft.
  world.insert(card, PresentationForm{});
  world.insert(card, spec::InstanceValues{draft.values()});
  world.insert(card, tsr_design::tab::TabScope{});
  stop_clicks(world, card);

  ui::Node header_node;
  header_node.height = ui::Val::px(48);
  header_node.flex_shrink = 0;
  header_node.padding = ui::UiRect::axes(ui::Val::px(20), ui::Val::zero());
  header_node.border = ui::UiRect::bottom_(ui::Val::px(1));
  header_node.align_items = ui::Align::Center;
  const ecs::Entity header = node(world, card, header_node);
  world.insert(header, tokens::BorderTok{Tok(11)});
  (void)text(world, header, "Present Fullscreen", tokens::ty::title(), Tok(14));

  ui::Node body_node;
  body_node.flex_direction = ui::FlexDirection::Column;
  // Lets the body become smaller than its content, so that it scrolls when the card reaches its
  // height limit. The header and footer do not shrink and stay in view.
  body_node.min_height = ui::Val::zero();
  body_node.padding = ui::UiRect::all(ui::Val::px(20));
  body_node.row_gap = ui::Val::px(2);
  body_node.overflow = ui::Overflow::scroll_y();
  const ecs::Entity body = node(world, card, body_node);
  world.insert(body, tsr_design::popover::Scrollable{});

  // Ties an entity to a switch of the draft and hides it at once if that switch is off, so the row
  // does not flash up before fill first runs. Later changes are made by fill.
  const auto governed = [&](ecs::Entity e, VisibilityRule::Governs by) {
    world.insert(e, VisibilityRule{by});
    if (!VisibilityRule{by}.shown(draft.options))
      layout::nodes::edit_node(world, e, [](ui::Node& n) { n.display = ui::Display::None; });
  };
  const std::vector<spec::Choice> choices = monitor_choices(shown);
  // "auto" is the text display_text gives for an unset display, so the first entry is the selected
  // one until the user picks a display.
  const auto with_first = [&](std::string label) {
    std::vector<spec::Choice> all{spec::Choice::new_("auto", std::move(label))};
    all.insert(all.end(), choices.begin(), choices.end());
    return picker(std::move(all));
  };
  // With no displays known, both display pickers are left out. The list is read once at opening,
  // so a monitor plugged in while the sheet is open does not appear.
  if (!shown.empty())
    (void)row(world, body, "Presentation display", Field{Field::AudienceDisplay},
              with_first("Current Display"));
  (void)row(world, body, "Presenter window", Field{Field::Presenter}, spec::Control::Switch{});
  if (!shown.empty())
    governed(row(world, body, "Presenter display", Field{Field::PresenterDisplay},
                 with_first("Automatic")),
             VisibilityRule::Presenter);
  // The bounds 1 to 1440 minutes repeat the clamp in Draft::edit; change them together.
  if (draft.options.presenter_duration)
    governed(row(world, body, "Presenter countdown", Field{Field::PresenterDuration},
                 spec::Control::Number{"min", 1, 1440, 1, 0}),
             VisibilityRule::Presenter);
  (void)row(world, body, "Fullscreen", Field{Field::Fullscreen}, spec::Control::Switch{});
  // The value of each choice is its fps number as text, the same form that Draft::values writes
  // and Draft::edit parses.
  std::vector<spec::Choice> rates;
  for (const auto& [limit, label] : options::frame_rate_limits())
    rates.push_back(spec::Choice::new_(std::to_string(options::fps(limit)), std::string(label)));
  (void)row(world, body, "Limit frame rate", Field{Field::FrameRate}, picker(std::move(rates)));
  (void)row(world, body, "Webcam overlay", Field{Field::Webcam}, spec::Control::Switch{});
  (void)row(world, body, "Play sound", Field{Field::PlaySound}, spec::Control::Switch{});
  (void)row(world, body, "Autoplay", Field{Field::Autoplay}, spec::Control::Switch{});
  // The range of 0 to 600 seconds matches the clamp in duration_of. These rows and the note below
  // show only while autoplay is on.
  governed(row(world, body, "Each slide", Field{Field::SlideDuration},
               spec::Control::Number{"s", 0, 600, 0.5, 1}),
           VisibilityRule::Autoplay);
  governed(row(world, body, "Each build", Field{Field::BuildDuration},
               spec::Control::Number{"s", 0, 600, 0.5, 1}),
           VisibilityRule::Autoplay);
  governed(row(world, body, "Loop", Field{Field::Loop}, spec::Control::Switch{}),
           VisibilityRule::Autoplay);
  const ecs::Entity note =
      text(world, body, "Timings apply where a click is needed.", tokens::ty::small(), Tok(15));
  governed(note, VisibilityRule::Autoplay);

  ui::Node footer_node;
  footer_node.height = ui::Val::px(52);
  footer_node.flex_shrink = 0;
  footer_node.padding = ui::UiRect::axes(ui::Val::px(20), ui::Val::zero());
  footer_node.border = ui::UiRect::top_(ui::Val::px(1));
  footer_node.column_gap = ui::Val::px(8);
  footer_node.align_items = ui::Align::Center;
  footer_node.justify_content = ui::Align::End;
  // The two buttons carry ModalAction values. They do not close the sheet themselves; requests
  // does that by taking the draft away.
  const ecs::Entity footer = node(world, card, footer_node);
  world.insert(footer, tokens::BorderTok{Tok(11)});
  (void)buttons::spawn_message_button(world, footer, ModalAction{ModalAction::Cancel}, "Cancel",
                                      spec::ButtonStyle::Outlined());
  (void)buttons::spawn_message_button(world, footer, ModalAction{ModalAction::Start}, "Present",
                                      spec::ButtonStyle::Filled());
  return backdrop;
}

// Undoes what show set up at opening. The focus is cleared because it may still point at a field
// that was just despawned, and the root is checked in case something else removed it first.
void close_ui(ecs::World& world, ecs::Entity root) {
  if (world.is_alive(root)) world.despawn(root);
  if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>()) {
    (*popover)->dismiss();
    (*popover)->hold(kHold, false);
  }
  if (auto focus = world.resource_mut<ui::InputFocus>()) (*focus)->clear();
}

}  // namespace

// Lays out a label of fixed width beside a control that takes the remaining space, and returns the
// row so that a visibility rule can be attached to it.
ecs::Entity row(ecs::World& world, ecs::Entity parent, std::string_view label, Field field,
                spec::Control control) {
  ui::Node row_node;
  row_node.min_height = tokens::text_px(32);
  row_node.column_gap = ui::Val::px(16);
  row_node.flex_shrink = 0;
  row_node.align_items = ui::Align::Center;
  const ecs::Entity e = node(world, parent, row_node);
  ui::Node label_node;
  label_node.width = tokens::text_px(145);
  label_node.flex_shrink = 0;
  const ecs::Entity label_box = node(world, e, label_node);
  (void)text(world, label_box, std::string(label), tokens::ty::body(), Tok(14));
  ui::Node control_node;
  // Lets the control shrink below the width of its content instead of pushing the row past the
  // card.
  control_node.min_width = ui::Val::zero();
  control_node.flex_grow = 1;
  control_node.align_items = ui::Align::Center;
  const ecs::Entity control_box = node(world, e, control_node);
  // The label passed on is empty because it has already been drawn on the left.
  tsr_design::form::controls::spawn_control(
      world, control_box, spec::RowSpec::new_("", field.key(), std::move(control)));
  return e;
}

// Reads the commands, edits and button presses, and changes the draft accordingly; the entities of
// the sheet are left to show. The three queues are emptied before any early exit, so edits or
// presses made while no sheet is open are not replayed into a later one.
void requests(ecs::World& world, ecs::Local<RequestCursors> cursors) {
  bool asked = false;
  if (auto* queue = world.messages<Command>())
    cursors->commands.read(*queue, [&](const Command& c) {
      if (c.kind() == Command::Kind::PresentFullscreen) asked = true;
    });
  std::vector<spec::FormEdit> edits;
  if (auto* queue = world.messages<spec::FormEdit>())
    cursors->edits.read(*queue, [&](const spec::FormEdit& e) { edits.push_back(e); });
  std::vector<ModalAction> actions;
  if (auto* queue = world.messages<ModalAction>())
    cursors->actions.read(*queue, [&](const ModalAction& a) { actions.push_back(a); });

  const bool presenting = world.contains_resource<engine::Presenting>();
  const state::Studio* studio = front(world);
  const auto* held = world.get_resource<Modal>();
  if (held == nullptr) return;
  // The draft belongs to one document session. It is dropped when a presentation is running, when
  // no document is in front or when another one has come to the front, so its options cannot be
  // sent for the wrong document.
  if (held->open() && (presenting || studio == nullptr || held->session != studio->session().id))
    world.resource_mut<Modal>()->get().draft.reset();
  // The modal is looked up again because the draft may just have been dropped. A request while the
  // sheet is open is ignored, so the edits made so far are kept.
  if (asked && !presenting && studio != nullptr && !world.get_resource<Modal>()->open()) {
    Draft draft = fresh(world, *doc::active_document_entity(world), *studio);
    auto modal = world.resource_mut<Modal>();
    modal->get().draft = std::move(draft);
    modal->get().session = studio->session().id;
  }
  // Edits come before actions, so a change and a press of Present in the same run give a start
  // with the new value.
  for (const auto& edit : edits) {
    auto modal = world.resource_mut<Modal>();
    if (modal->get().draft) modal->get().draft->edit(edit);
  }
  for (const auto& action : actions) {
    // Taking the draft out is what closes the sheet, for Cancel and Present alike. It also makes a
    // double press harmless: the second action finds no draft and sends nothing.
    std::optional<Draft> draft =
        std::exchange(world.resource_mut<Modal>()->get().draft, std::nullopt);
    if (!draft || action.kind == ModalAction::Cancel) continue;
    // Text typed into a field and not yet committed counts.
    if (const auto pending = tsr_design::form::PendingField{world}.edit()) draft->edit(*pending);
    // Present with the webcam overlay on is the presenter's own choice to
    // show the camera.
    if (draft->options.webcam)
      (void)deck_sources::capture::request_permission(deck_sources::capture::ConsentKind::Camera);
    // The session can still be read here because only the draft was taken out of the modal.
    world.write_message(
        Command::PlayConfigured(world.get_resource<Modal>()->session, draft->options));
  }
}

// Brings the entities in line with the draft: a draft without a root gets a sheet, and a root
// without a draft is removed. It also handles Escape, which first belongs to an open popover or a
// focused field and closes the sheet only when neither has a claim to it.
void show(ecs::World& world, ecs::Local<EscapeMemo> memo) {
  bool escape = false;
  std::optional<ecs::Entity> primary;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
    primary = e;
    break;
  }
  if (auto* queue = world.messages<window::KeyboardInput>())
    memo->keys.read(*queue, [&](const window::KeyboardInput& k) {
      // Keys typed in another window do not count. A key without a window, or a world without a
      // primary window, is accepted.
      if (k.state == window::ButtonState::Pressed && k.logical_key.is_named("Escape") &&
          (!primary || k.window.is_null() || k.window == *primary))
        escape = true;
    });
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  // guarded remembers from the previous run that a popover was open or a field had focus. If
  // Escape has just closed a popover, none is open by now, yet guarded is still true and the sheet
  // stays. The next Escape finds it false and closes the sheet.
  if (popovers != nullptr && popovers->has_popover()) {
    memo->guarded = true;
  } else {
    const bool guarded_before = memo->guarded;
    const auto* focus = world.get_resource<ui::InputFocus>();
    const bool focused = focus != nullptr && focus->get().has_value();
    memo->guarded = focused;
    if (escape && !focused && !guarded_before && world.get_resource<Modal>() != nullptr &&
        world.get_resource<Modal>()->open())
      world.resource_mut<Modal>()->get().draft.reset();
  }
  const auto* modal = world.get_resource<Modal>();
  if (modal == nullptr) return;
  if (!modal->open() && modal->root) {
    const ecs::Entity root = *world.resource_mut<Modal>()->get().root;
    // The root is bookkeeping, not part of the options. Writing it past change detection keeps
    // fill from taking it for a changed draft; the same holds where the root is stored below.
    world.resource_mut<Modal>()->bypass_change_detection().root.reset();
    close_ui(world, root);
    return;
  }
  if (modal->open() && !modal->root) {
    const std::vector<DisplayEntry> shown = displays(world);
    // Popovers and focus from before the opening are cleared first, so that neither keeps
    // receiving keys behind the sheet.
    if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>()) {
      (*popover)->dismiss();
      (*popover)->hold(kHold, true);
    }
    if (auto focus = world.resource_mut<ui::InputFocus>()) (*focus)->clear();
    const ecs::Entity root = spawn_sheet(world, shown, *world.get_resource<Modal>()->draft);
    world.resource_mut<Modal>()->bypass_change_detection().root = root;
  }
}

// Copies the draft into the form values and shows or hides the governed rows. Without a draft it
// does nothing, as show then removes the sheet.
void fill(ecs::World& world) {
  auto handle = world.resource_mut<Modal>();
  if (!handle || !handle->read().draft) return;
  const bool changed = handle->is_changed();
  const options::PresentationOptions now = handle->read().draft->options;
  std::vector<ecs::Entity> cards;
  for (const auto& [e, values] :
       world.query<ecs::Entity, ecs::Ref<spec::InstanceValues>, ecs::With<PresentationForm>>())
    if (changed || values.is_added()) cards.push_back(e);
  if (!cards.empty()) {
    const spec::FormValues values = Draft{now}.values();
    // Equal values are not written again, so the controls see a change only when there is one.
    for (const ecs::Entity card : cards)
      if (auto v = world.get_mut<spec::InstanceValues>(card); v && !(v->read().values == values))
        v->get().values = values;
  }
  // Rows are collected first and edited afterwards, so nodes are not changed while the query walks
  // them. Only those whose display differs are listed.
  std::vector<std::pair<ecs::Entity, ui::Display>> rows;
  for (const auto& [e, rule, n] :
       world.query<ecs::Entity, const VisibilityRule, const ui::Node>()) {
    const auto display = rule.shown(now) ? ui::Display::Flex : ui::Display::None;
    if (n.display != display) rows.emplace_back(e, display);
  }
  for (const auto& [e, display] : rows)
    layout::nodes::edit_node(world, e, [d = display](ui::Node& n) { n.display = d; });
}

void PresentationOptionsPlugin::build(ecs::App& app) {
  // A Modal that is already in the world is kept with its draft.
  if (!app.world().contains_resource<Modal>()) app.insert_resource(Modal{});
  app.add_message<ModalAction>();
  tsr_design::wake::wake_on<ModalAction>(app);
  using tsr_ui_schedule::UiPhase;
  // The display entities are brought up to date before requests runs, because fresh counts them to
  // decide on the presenter window.
  app.add_systems(
      ecs::Update,
      ecs::chain(ecs::system("tessarine::presentation_options::sync_displays", &sync_displays),
                 ecs::system("tessarine::presentation_options::requests", &requests))
          .in_set(tsr_ui_schedule::set(UiPhase::Commands))
          .after("tessarine::actions::handle_actions"));
  // show runs first, so that a sheet it has just built is seen by fill as newly added and gets its
  // values in the same frame.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::presentation_options::show", &show),
                             ecs::system("tessarine::presentation_options::fill", &fill))
                      .in_set(tsr_ui_schedule::set(UiPhase::BeforePanels)));
}

}  // namespace tessarine::presentation_options
