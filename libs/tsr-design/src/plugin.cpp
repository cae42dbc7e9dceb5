/*
 * Wires the design library into an app by registering its resources, message types, observers,
 * required components and systems. In PreUpdate it reads context presses and corrects keyboard
 * edits, after picking and text input have done their part. The main Update chain then goes from
 * building forms through opening popovers and reading their input to committing fields and syncing
 * controls. PostUpdate holds the work that needs a finished layout, followed by the token systems
 * that set colours. Popover code shares one PopoverState resource, which the nested
 * PopoverInputPlugin creates.
 */
#include "tsr_design/plugin.hpp"

#include "tsr_design/context.hpp"
#include "tsr_design/elide.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/accessory.hpp"
#include "tsr_design/form/assembly.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/slider.hpp"
#include "tsr_design/form/sync.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tsr_design {

namespace {

// The popover layer's state and the form and popover messages, in their
// registration order.
void register_messages(ecs::App& app) {
  using namespace form::spec;
  // Popovers write their results as FormEdit: a colour swatch, the hex field and a picker row
  // without an action each end in one. An edit with no value is what the colour picker's "Theme"
  // button sends.
  app.add_message<FormEdit>();
  app.add_message<FormStep>();
  app.add_message<FormUndo>();
  app.add_message<OpenPickerFor>();
  app.add_message<popover::OpenPicker>();
  // Sent when the highlighted row of a picker changes, with that choice's preview if it has one. A
  // message without a key says the highlight is gone, so a reader must handle both forms.
  app.add_message<popover::ChoiceHighlighted>();
  // Sent for a row picked with Return, also when the choice runs an action; FormEdit follows only
  // for a choice without one.
  app.add_message<popover::ChoicePicked>();
  app.add_message<popover::OpenColor>();
  app.add_message<popover::OpenMenu>();
  app.add_message<popover::OpenList>();
  app.add_message<popover::OpenForm>();
  app.add_message<popover::OpenMenuAt>();
  app.add_message<context::ContextClick>();
}

// Frames keep coming after these messages while popovers open and forms
// settle; a picked choice and an undo keep none of their own.
void register_wake_sources(ecs::App& app) {
  using namespace form::spec;
  wake::wake_on<popover::OpenMenuAt>(app);
  wake::wake_on<context::ContextClick>(app);
  wake::wake_on<reorder::Reordered>(app);
  wake::wake_on<FormEdit>(app);
  wake::wake_on<FormStep>(app);
  wake::wake_on<OpenPickerFor>(app);
  wake::wake_on<popover::OpenPicker>(app);
  wake::wake_on<popover::ChoiceHighlighted>(app);
  wake::wake_on<popover::OpenColor>(app);
  wake::wake_on<popover::OpenMenu>(app);
  wake::wake_on<popover::OpenList>(app);
  wake::wake_on<popover::OpenForm>(app);
}

}  // namespace

// Resources and messages are registered ahead of the systems that use them, and the order of
// systems is stated through chains, sets and before/after rules. A new system that depends on
// another needs such a rule, since its place in this function is no substitute.
void TsrDesignPlugin::build(ecs::App& app) {
  using namespace tokens;
  app.init_resource<Theme>();
  app.init_resource<motion::Motion>();
  // Creates PopoverState and adds the system in Last that drops the holds which live for one
  // frame.
  app.add_plugins(popover::PopoverInputPlugin{});
  app.init_resource<tooltip::TooltipState>();
  app.init_resource<tooltip::CursorOverride>();
  app.init_resource<reorder::Reorder>();
  app.init_resource<keyboard::TextKillBuffer>();
  app.add_message<reorder::Reordered>();
  app.world().add_observer(&reorder::on_drag_start);
  app.world().add_observer(&keyboard::install_text_shortcuts);
  register_token_components(app);
  app.register_required_components<tooltip::Tooltip, ui::Hovered>();
  app.register_required_components<tooltip::HoverCursor, ui::Hovered>();
  app.register_required_components<form::spec::Form, ui::Node>();
  app.register_required_components<form::spec::Form, form::spec::FoldState>();
  app.register_required_components<form::spec::Form, form::spec::InstanceValues>();
  // scroll_wheel looks for nodes that carry Hovered next to Scrollable and picks its target by the
  // hover flag. A scrollable node without Hovered would never match that query, and the wheel
  // would pass it by.
  app.register_required_components<popover::Scrollable, ui::Hovered>();
  app.register_required_components<popover::Scrollable, ui::ScrollPosition>();
  register_messages(app);
  app.add_plugins(wake::WakePlugin{});
  // Each message type named in there has been added by this point: Reordered near the top of this
  // function, the others in register_messages. Keep that order when adding a wake source.
  register_wake_sources(app);
  // The colour picker reads its columns from here and uses the built-in entries when the resource
  // is absent.
  app.init_resource<popover::Palette>();
  // Filled by swatch clicks and by a hex colour accepted with Return, newest first.
  app.init_resource<popover::RecentColors>();
  // An open picker compares its groups with the entry for its field here on each pass, so choices
  // can be replaced while the popover is on screen. A change also makes sync_combo_images run
  // again.
  app.init_resource<popover::PickerChoices>();
  app.init_resource<form::SliderGesture>();
  app.init_resource<form::TabBlurs>();
  app.add_message<ui::PointerInput>();
  app.add_message<form::accessory::AccessoryClick>();
  app.init_resource<keyboard::EngineEditFixups>();
  // Runs in Startup, before the first Update builds any form.
  app.add_systems(ecs::Startup, ecs::system("tsr_design::tokens::load_fonts", &load_fonts));
  // Forms are built before anything looks for their controls; popovers
  // open before their input is read, and the wheel scrolls what they built.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tsr_design::form::rebuild_forms", &form::rebuild_forms),
                             ecs::system("tsr_design::form::spec::open_picker_for", &form::spec::open_picker_for),
                             ecs::system("tsr_design::context::open_context_menus", &context::open_context_menus),
                             ecs::system("tsr_design::popover::open_popovers", &popover::open_popovers),
                             ecs::system("tsr_design::popover::popover_input", &popover::popover_input),
                             ecs::system("tsr_design::form::commit_fields", &form::commit_fields),
                             ecs::system("tsr_design::form::track_slider", &form::track_slider),
                             ecs::group(ecs::system("tsr_design::form::sync::sync_segments", &form::sync::sync_segments),
                                        ecs::system("tsr_design::form::sync::sync_switches", &form::sync::sync_switches),
                                        ecs::system("tsr_design::form::sync::sync_values", &form::sync::sync_values),
                                        ecs::system("tsr_design::form::sync::sync_mixed", &form::sync::sync_mixed),
                                        ecs::system("tsr_design::form::accessory::sync_accessories",
                                                    &form::accessory::sync_accessories))
                                 .run_if(&form::sync::values_dirty),
                             ecs::system("tsr_design::form::sync::sync_fields", &form::sync::sync_fields)
                                 .run_if(ecs::or_(&form::sync::values_dirty, ecs::resource_changed<ui::InputFocus>())),
                             ecs::system("tsr_design::form::sync::sync_focus", &form::sync::sync_focus),
                             ecs::system("tsr_design::form::sync::sync_combo_images", &form::sync::sync_combo_images)
                                 .run_if(ecs::or_(&form::sync::values_dirty,
                                                  ecs::resource_changed<popover::PickerChoices>())),
                             ecs::system("tsr_design::popover::scroll_wheel", &popover::scroll_wheel)
                                 .in_set(ScrollInput::set())));
  // Context presses are read once picking has dispatched them, so the
  // observers below have seen the frame's presses.
  app.add_systems(ecs::PreUpdate, ecs::system("tsr_design::context::context_presses", &context::context_presses)
                                      .after(ui::PickingSystems::last()));
  // The state belongs to the context press handling registered around it, so it is created
  // together with its observers.
  app.init_resource<context::ContextPressing>();
  // These are observers and not scheduled systems: they run when their event is triggered, here
  // while picking dispatches presses, which is why context_presses has to wait for picking's last
  // set.
  app.world().add_observer(&context::note_press);
  app.world().add_observer(&context::keep_focus);
  // Field keys take over the text widget's own edits once it queued them.
  app.add_systems(ecs::PreUpdate, ecs::system("tsr_design::keyboard::fix_engine_edits", &keyboard::fix_engine_edits)
                                      .after("ui::queue_text_input"));
  // Dragging shares the ScrollInput set with the wheel system, so whatever is ordered against that
  // set applies to both. The chain puts tooltips after the drag has been tracked and the hover
  // cursor after the tooltips.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tsr_design::reorder::track", &reorder::track).in_set(ScrollInput::set()),
                                          ecs::system("tsr_design::tooltip::tooltips", &tooltip::tooltips),
                                          ecs::system("tsr_design::tooltip::hover_cursor", &tooltip::hover_cursor)));
  // These are a group and not a chain, so no order among the four is asked for here. Code that
  // needs one of them to see another's result must add its own rule.
  app.add_systems(ecs::Update, ecs::group(ecs::system("tsr_design::tooltip::reveal_on_hover", &tooltip::reveal_on_hover),
                                          ecs::system("tsr_design::tooltip::animate_slides", &tooltip::animate_slides),
                                          ecs::system("tsr_design::tooltip::animate_rotations", &tooltip::animate_rotations),
                                          ecs::system("tsr_design::popover::animate_pop", &popover::animate_pop)));
  // A field Tab reached is scrolled into view once its layout is known.
  app.add_systems(ecs::PostUpdate, ecs::system("tsr_design::tab::reveal_tab_field", &tab::reveal_tab_field)
                                       .after(ui::UiSystems::layout()));
  // Elided labels fit what the layout just measured.
  app.add_systems(ecs::PostUpdate,
                  ecs::system("tsr_design::elide::fit", &elide::fit).after(ui::UiSystems::post_layout()));
  // Tints set tokens that the token systems resolve in the same frame, and
  // colours are in place before the UI prepares its nodes for drawing.
  app.add_systems(ecs::PostUpdate,
                  ecs::chain(ecs::system("tsr_design::tooltip::apply_icon_tints", &tooltip::apply_icon_tints),
                             ecs::system("tsr_design::form::sync::selection_rings", &form::sync::selection_rings),
                             ecs::group(ecs::system("tsr_design::tokens::apply_backgrounds", &apply_backgrounds),
                                        ecs::system("tsr_design::tokens::apply_text_colors", &apply_text_colors),
                                        ecs::system("tsr_design::tokens::apply_borders", &apply_borders),
                                        ecs::system("tsr_design::tokens::apply_shadows", &apply_shadows),
                                        ecs::system("tsr_design::tokens::apply_outlines", &apply_outlines)))
                      .in_set(DesignSystems::set())
                      .before(ui::UiSystems::prepare()));
}

}  // namespace tsr_design
