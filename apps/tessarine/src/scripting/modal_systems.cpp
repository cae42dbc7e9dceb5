// The script editor's systems: form edits into the draft, the sheet's
// actions (save in one undo step, cancel, preview the draft, detach, edit
// the library script), the source check 300 ms after typing stops, the
// sheet built and removed with the modal, Escape, and the sheet's values.
#include <chrono>

#include "tessarine/layout/nodes.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/scripting/modal.hpp"
#include "tessarine/scripting/preview.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"

namespace tessarine::scripting::modal {

namespace {

namespace doc = tsr_document_session::document;
namespace scripts = tsr_model::scripts;
namespace spec = tsr_design::form::spec;
namespace tokens = tsr_design::tokens;
using tsr_model::props::Owner;

// How long the source must stay the same before it is checked; each change of the text starts the
// wait again.
constexpr auto kCheckDelay = std::chrono::milliseconds(300);

// Null if no document is active or the active entity carries no Studio; callers have to test for
// both at once.
state::Studio* front(ecs::World& world) {
  const auto document = doc::active_document_entity(world);
  if (!document) return nullptr;
  auto studio = world.get_mut<state::Studio>(*document);
  return studio ? &studio->get() : nullptr;
}

// The script may have been removed while its editor was open. Library items are looked up by item
// alone, other scripts by owner and item.
bool exists(const state::Studio& studio, const Open& open) {
  if (open.owner.kind == Owner::Deck) return scripts::library_item(studio->props, open.item).has_value();
  return scripts::get(studio->props, open.owner, open.item).has_value();
}

// The draft with the focused field's typed text in it.
Draft with_pending(ecs::World& world, const Open& open) {
  // Works on a copy, so preview can run the typed text while the modal's own draft stays as it
  // was. Save stores the copy back itself.
  Draft draft = open.draft;
  if (const auto edit = tsr_design::form::PendingField{world}.edit()) (void)draft.edit(*edit);
  // A linked script keeps the draft's source, since its text is not edited here.
  if (!open.library && open.live) draft.source = *open.live;
  return draft;
}

// Every path through here resets open_, and show then removes the sheet because nothing is open
// any more.
void save(ecs::World& world, ScriptModal& modal, state::Studio& studio) {
  Open& open = *modal.open_;
  open.draft = with_pending(world, open);
  open.live.reset();
  // If the script is gone or nothing differs from the saved state, the sheet closes without a
  // write, and so without an undo step.
  if (!exists(studio, open) || open.draft == open.saved) {
    modal.open_.reset();
    return;
  }
  // Both names refer into modal.open_, so the reset at the end has to come after their last use.
  const Draft& now = open.draft;
  const Draft& was = open.saved;
  const bool source_changed = !open.library && now.source != was.source;
  // The spec is compared too, because a new target, direction or delay leaves the trigger's name
  // unchanged.
  const bool trigger_changed = now.trigger != was.trigger || now.spec() != was.spec();
  auto& props = studio->props;
  const Owner owner = open.owner;
  const std::uint64_t item = open.item;
  props.grouped([&](tsr_model::props::Props& store) {
    if (now.description != was.description) (void)scripts::set_description(store, owner, item, now.description);
    // A trigger that yields no spec is not written; the stored one stays.
    if (trigger_changed && now.spec()) {
      // A library item stores only the trigger's name, as its form has no target, direction or
      // delay.
      if (owner.kind == Owner::Deck) {
        (void)store.set(tsr_model::props::Target::item_of(owner, tsr_model::props::Collection::Scripts, item), "trigger",
                        tsr_model::props::PropValue::text(std::string(scripts::name(now.spec()->trigger))));
      } else {
        scripts::set_trigger(store, owner, item, *now.spec());
      }
    }
    if (source_changed) {
      if (owner.kind == Owner::Deck) {
        (void)scripts::set_library_source(store, item, now.source);
      } else {
        scripts::set_source(store, owner, item, now.source);
      }
    }
  });
  studio->props_edited();
  std::string description = now.description;
  // Trims the name for the status line: in "  Spin  " the first kept character is at 2 and the
  // last at 5, so four are taken. An all-blank description has no first position, and substr would
  // throw on npos, hence the empty string.
  const auto first = description.find_first_not_of(" \t\r\n");
  description = first == std::string::npos ? std::string()
                                           : description.substr(first, description.find_last_not_of(" \t\r\n") - first + 1);
  studio->set_status("Saved script \u201c" + description + "\u201d", false);
  modal.open_.reset();
}

// Queues the draft as it stands, pending text included, and leaves the sheet open and the stored
// script untouched. Without either preview resource it does nothing.
void preview(ecs::World& world, const Open& open) {
  const Draft draft = with_pending(world, open);
  preview::DraftScript queued{open.owner, open.owner.kind == Owner::Deck ? std::nullopt : draft.spec(), draft.source,
                              open.item};
  auto* playback = world.get_resource<tessarine::preview::Playback>();
  auto* scripts_preview = world.get_resource<preview::PreviewScripts>();
  if (playback == nullptr || scripts_preview == nullptr) return;
  // The generation is read only after this call, so the queued draft carries the number that holds
  // once the preview has been started.
  playback->preview_scripts();
  scripts_preview->queue_draft(std::move(queued), playback->generation);
}

// Collects the entities first, because callers insert components on them, which must not happen
// while the query is being walked.
template <class C>
std::vector<ecs::Entity> marked(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<C>>()) out.push_back(e);
  return out;
}

// Compares through read access before writing, so text and colour that already match are not
// touched on each fill.
void set_text(ecs::World& world, ecs::Entity e, const std::string& value, tokens::Tok fg) {
  if (const auto* t = world.get<ui::Text>(e); t == nullptr || t->text != value)
    if (auto m = world.get_mut<ui::Text>(e)) m->get().text = value;
  if (const auto* f = world.get<tokens::Fg>(e); f == nullptr || !(*f == tokens::Fg{fg})) world.insert(e, tokens::Fg{fg});
}

}  // namespace

void edits(ecs::World& world, ecs::Local<ecs::MessageCursor<spec::FormEdit>> cursor) {
  std::vector<spec::FormEdit> list;
  // Read before the test for an open sheet, so edits that arrive while none is open are used up
  // and cannot land in the next script's draft.
  if (auto* queue = world.messages<spec::FormEdit>()) cursor->read(*queue, [&](const spec::FormEdit& e) { list.push_back(e); });
  if (list.empty()) return;
  const auto* modal = world.get_resource<ScriptModal>();
  if (modal == nullptr || !modal->open_) return;
  for (const auto& edit : list) {
    // Fetched anew for each edit, so two edits in one frame build on each other. The resource is
    // taken for writing only when an edit is accepted and changes something, as fill runs its
    // updates on that change.
    Draft copy = world.get_resource<ScriptModal>()->open_->draft;
    if (!copy.edit(edit) || copy == world.get_resource<ScriptModal>()->open_->draft) continue;
    auto changed = world.resource_mut<ScriptModal>();
    Open& open = *changed->get().open_;
    open.draft = std::move(copy);
    // Once the committed source has caught up with the typed text, the separate live copy is no
    // longer needed.
    if (open.live && *open.live == open.draft.source) open.live.reset();
  }
}

void actions(ecs::World& world, ecs::Local<ecs::MessageCursor<ModalAction>> cursor) {
  std::vector<ModalAction> list;
  if (auto* queue = world.messages<ModalAction>()) cursor->read(*queue, [&](const ModalAction& a) { list.push_back(a); });
  for (const auto& action : list) {
    // Tested for each action, since the one before may have closed the sheet: with Save and
    // Preview in one frame, Preview is skipped.
    if (!world.contains_resource<ScriptModal>() || !world.get_resource<ScriptModal>()->open_) continue;
    state::Studio* studio = front(world);
    auto handle = world.resource_mut<ScriptModal>();
    ScriptModal& modal = handle->get();
    // The open script belongs to one session. If another document has become active, the sheet
    // closes without saving, so the action cannot reach the wrong document.
    if (studio == nullptr || modal.open_->session != studio->session().id.value) {
      modal.open_.reset();
      continue;
    }
    switch (action.kind) {
      case ModalAction::Save: save(world, modal, *studio); break;
      case ModalAction::Cancel: modal.open_.reset(); break;
      case ModalAction::EditLibrary:
        if (modal.open_->library) modal.open(*studio, Owner::deck(), modal.open_->library->first);
        break;
      case ModalAction::Detach:
        // Only a successful detach counts as an edit and reopens the script under the same owner
        // and item.
        if (scripts::detach(studio->session().props, modal.open_->owner, modal.open_->item)) {
          studio->session().props_edited();
          modal.open(*studio, modal.open_->owner, modal.open_->item);
        }
        break;
      case ModalAction::Preview: preview(world, *modal.open_); break;
    }
  }
}

// Keeps live in step with the source field and diagnoses the text once it has rested. Runs after
// edits, so a source just committed is already in the draft when the field has nothing pending.
void check(ecs::World& world) {
  const auto* modal = world.get_resource<ScriptModal>();
  if (modal == nullptr || !modal->open_) return;
  std::optional<std::string> typed;
  // A pending edit in another field leaves this empty, and the draft's source is checked instead.
  // A source edit without a value counts as empty text.
  if (const auto edit = tsr_design::form::PendingField{world}.edit(); edit && edit->key == key("source"))
    typed = edit->value ? edit->value->display() : std::string();
  const Open& seen = *modal->open_;
  std::optional<std::string> live = seen.library ? seen.live : typed;
  const std::string text = live ? *live : seen.draft.source;
  const auto now = stage::ZoomClock::now(world);
  std::optional<std::pair<std::string, Instant>> pending;
  std::optional<std::string> diagnostics;
  if (text != seen.last_checked) {
    // The due time is kept while the text stays the same and set anew when it changes. Text typed
    // at 0 ms is due at 300; a change at 200 moves that to 500, and the first pass at or after 500
    // runs the check.
    const Instant due = seen.pending && seen.pending->first == text ? seen.pending->second : now + kCheckDelay;
    if (now < due) {
      pending = std::pair{text, due};
    } else {
      diagnostics = diagnose(text);
    }
  }
  // Leaves without taking the resource for writing, so that an idle pass does not look like a
  // change to fill. A running wait still renews its deadline request.
  if (live == seen.live && pending == seen.pending && !diagnostics && (text == seen.last_checked || pending)) {
    if (pending)
      if (auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>()) deadlines->request(pending->second);
    return;
  }
  auto handle = world.resource_mut<ScriptModal>();
  Open& open = *handle->get().open_;
  // Moving live is fine here because text is a copy of its own and is still needed below.
  open.live = std::move(live);
  open.pending = pending;
  if (diagnostics) {
    open.diagnostics = std::move(*diagnostics);
    // Stored along with the result, so the same text is not diagnosed again on the next pass.
    open.last_checked = text;
  }
  if (pending)
    if (auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>()) deadlines->request(pending->second);
}

// Handles Escape first, then removes a sheet that no longer fits, then builds the new one, so
// closing and switching scripts both take effect in one pass.
void show(ecs::World& world, ecs::Local<EscapeMemo> memo) {
  bool escape = false;
  if (auto* queue = world.messages<window::KeyboardInput>())
    memo->keys.read(*queue, [&](const window::KeyboardInput& k) {
      if (k.state == window::ButtonState::Pressed && k.logical_key.is_named("Escape")) escape = true;
    });
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* focus = world.get_resource<ui::InputFocus>();
  if (popovers != nullptr && popovers->has_popover()) {
    memo->guarded = true;
  } else {
    // An Escape that closes a popover or leaves a field may find the focus already gone by now.
    // The state of the previous pass therefore still protects the sheet: the first Escape after a
    // focused pass only clears the guard, and the next one closes the sheet.
    const bool guarded_before = memo->guarded;
    const bool focused = focus != nullptr && focus->get().has_value();
    memo->guarded = focused;
    if (escape && !focused && !guarded_before && world.get_resource<ScriptModal>() != nullptr &&
        world.get_resource<ScriptModal>()->open_)
      world.resource_mut<ScriptModal>()->get().open_.reset();
  }
  auto* modal = world.get_resource<ScriptModal>();
  if (modal == nullptr) return;
  // An open script that is not yet spawned also counts, so switching to another script removes the
  // old sheet before its own is built.
  if (!modal->open_ || !modal->open_->spawned) {
    if (const auto dialog = std::exchange(modal->dialog, std::nullopt)) {
      if (world.is_alive(*dialog)) world.despawn(*dialog);
      // The focus may still point at a field that went away with the sheet.
      if (auto f = world.resource_mut<ui::InputFocus>()) f->get().clear();
    }
  }
  modal = world.get_resource<ScriptModal>();
  // Without an active studio, spawned stays false and the build is tried again on the next pass.
  if (modal->open_ && !modal->open_->spawned) {
    state::Studio* studio = front(world);
    if (studio != nullptr) {
      const SheetInputs inputs = sheet_inputs(*studio, *modal->open_);
      const ecs::Entity root = spawn(world, inputs);
      auto handle = world.resource_mut<ScriptModal>();
      handle->get().open_->spawned = true;
      handle->get().dialog = root;
    }
  }
  const bool open = world.get_resource<ScriptModal>()->open_.has_value();
  // Holds the popover state under "script" for as long as the editor is open, and writes only when
  // that changes.
  if (auto p = world.resource_mut<tsr_design::popover::PopoverState>(); p && p->read().held("script") != open)
    p->get().hold("script", open);
}

void fill(ecs::World& world) {
  auto handle = world.resource_mut<ScriptModal>();
  if (!handle || !handle->read().open_) return;
  bool added = false;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<ScriptDialog>>()) {
    (void)e;
    added = true;
  }
  // A newly built sheet is filled even if the modal itself has not changed; otherwise an unchanged
  // modal leaves the sheet alone.
  if (!handle->is_changed() && !added) return;
  // A copy, because the inserts and edits below change the world.
  const Open open = *handle->read().open_;
  const Draft& d = open.draft;
  spec::FormValues values;
  values.set(key("description"), spec::Shown::own(spec::Value::Text(d.description)));
  values.set(key("trigger"), spec::Shown::own(spec::Value::Text(d.trigger)));
  values.set(key("trigger.target"), spec::Shown::own(spec::Value::Text(d.target ? std::to_string(*d.target) : "")));
  values.set(key("trigger.direction"), spec::Shown::own(spec::Value::Text(std::string(scripts::name(d.direction)))));
  values.set(key("trigger.delay"), spec::Shown::own(spec::Value::Num(d.delay)));
  values.set(key("source"), spec::Shown::own(spec::Value::Text(d.source)));
  for (const ecs::Entity panel : marked<ScriptDialog>(world)) world.insert(panel, spec::InstanceValues{values});
  const auto trigger = scripts::parse_trigger(d.trigger);
  for (const ecs::Entity row : marked<TriggerRow>(world)) {
    const bool direction = world.get<TriggerRow>(row)->direction;
    // Target shows for Appear and Disappear, Direction for Swipe, and neither for other triggers.
    // The line count in sheet_inputs relies on at most one of them being visible.
    const bool on = direction ? trigger == scripts::Trigger::Swipe
                              : (trigger == scripts::Trigger::Appear || trigger == scripts::Trigger::Disappear);
    const auto display = on ? ui::Display::Flex : ui::Display::None;
    if (world.get<ui::Node>(row)->display != display)
      layout::nodes::edit_node(world, row, [&](ui::Node& n) { n.display = display; });
  }
  for (const ecs::Entity e : marked<ReadOnlySource>(world)) set_text(world, e, d.source, tokens::Tok(15));
  // The calm colour depends on this exact wording, so it has to agree with what diagnose returns
  // for source without problems. Any other text gets the second colour.
  for (const ecs::Entity e : marked<Diagnostics>(world))
    set_text(world, e, open.diagnostics, tokens::Tok(open.diagnostics == "No problems" ? 16 : 34));
}

// Takes the sheet away but keeps the open script and its draft. With spawned cleared, show builds
// the sheet again the next time it runs with this modal.
void leave(ecs::World& world) {
  auto* modal = world.get_resource<ScriptModal>();
  if (modal == nullptr) return;
  const auto dialog = std::exchange(modal->dialog, std::nullopt);
  if (modal->open_) modal->open_->spawned = false;
  if (dialog && world.is_alive(*dialog)) world.despawn(*dialog);
}

}  // namespace tessarine::scripting::modal
