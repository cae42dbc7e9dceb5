// The inspector's scripts: the "Scripts" and "Script Library" sections as
// form specs, the commands their rows send, and the texts they and the
// developer dump show.
#include "tessarine/scripting/inspector.hpp"

#include <algorithm>
#include <limits>

#include "json_text/reader.hpp"
#include "tsr_agent/composer.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "json_text/write.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/scripting/modal.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"

namespace tessarine::scripting::inspector {

namespace {

namespace scripts = tsr_model::scripts;
namespace spec = tsr_design::form::spec;
using tsr_app_commands::command::Command;
using tsr_app_commands::command::ScriptOp;
using tsr_model::props::Owner;
using Kind = Command::Kind;
using tsr_inspector_ui::bindings::Binding;
using tsr_inspector_ui::bindings::Scope;

// The result is a view into the argument, so the caller has to keep that text alive. Text of
// nothing but whitespace gives an empty view; "  a b " has its first letter at 2 and its last at
// 4, so 4 - 2 + 1 = 3 bytes remain.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// The UTF-8 characters of a text, each as its bytes.
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes the character takes. ASCII and stray continuation bytes
    // both count as one, so malformed text still moves the loop forward.
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    // A sequence cut off at the end of the text is shortened to the bytes that are left, which
    // keeps the index from passing the end.
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// An owner as the messages write it: "slide 12", "element 7", "deck".
std::string owner_words(const Owner& owner) {
  // The id joins kind and number with a hyphen, so swapping hyphens for spaces is all that turns
  // it into words.
  auto text = tsr_app_commands::payloads::script_owner_id(owner);
  std::ranges::replace(text, '-', ' ');
  return text;
}

// A text in quotes, escaped, as the dump writes user texts.
std::string in_quotes(std::string_view text) { return dump::quoted(text, std::numeric_limits<std::size_t>::max()); }

// A last line without a newline still counts, while a closing newline does not start another line:
// "a\nb" and "a\nb\n" are both 2 lines, and empty text is 0.
std::size_t line_count(std::string_view source) {
  if (source.empty()) return 0;
  return static_cast<std::size_t>(std::ranges::count(source, '\n')) + (source.ends_with('\n') ? 0 : 1);
}

// Searches the elements of every slide, not only the current one, so a request may name an element
// elsewhere in the deck.
bool has_element(const tsr_document_session::SessionState& state, std::uint64_t id) {
  return std::ranges::any_of(state.deck.slides, [&](const auto& slide) {
    return std::ranges::any_of(slide.elements, [&](const auto& e) { return e.id == id; });
  });
}

}  // namespace

json_text::Result<AddRequest> read_json(const json_text::Reader& reader, const json_text::Value& value,
                                        std::type_identity<AddRequest>) {
  AddRequest out;
  // The optional parts are read into locals first because delay and params are converted before
  // they go into the request.
  std::optional<json_text::Value> params;
  std::optional<double> delay;
  auto done = json_text::Record(reader, value, "struct AddRequest")
                  .required("owner", out.owner)
                  .required("description", out.description)
                  .optional("source", out.source)
                  .required("trigger", out.trigger)
                  .optional("target", out.target)
                  .optional("direction", out.direction)
                  .optional("delay", delay)
                  .optional("params", params)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  // Rounding through float gives the request the precision that the trigger's delay is stored
  // with: 0.1 becomes about 0.100000001.
  if (delay) out.delay = static_cast<double>(static_cast<float>(*delay));
  // Params end up as JSON text either way. A string is taken as that text already and is not
  // quoted a second time, an object or other value is written out, and null counts as not given.
  if (params && !params->is_null())
    out.params = params->is_string() ? params->as_string() : json_text::write(*params);
  return out;
}

// On failure the reader's message goes to error, which may be null when the caller doesn't want
// it; on success error is left untouched.
std::optional<AddRequest> parse_request(std::string_view json, std::string* error) {
  auto read = json_text::read_text<AddRequest>(json);
  if (!read) {
    if (error != nullptr) *error = read.error().display();
    return std::nullopt;
  }
  return std::move(*read);
}

// Lengths are counted in UTF-8 characters, not bytes, so an accented text isn't cut early or in
// the middle of a character. Up to 30 characters stay whole; 31 or more become 29 and an ellipsis,
// which is 30 again.
std::string title(std::string_view text) {
  const auto trimmed = trim(text);
  if (trimmed.empty()) return "Untitled script";
  const auto chars = characters(trimmed);
  if (chars.size() <= 30) return std::string(trimmed);
  std::string head;
  for (std::size_t i = 0; i < 29; ++i) head += chars[i];
  // If the cut falls just after a space, trimming puts the ellipsis directly behind the last word.
  return std::string(trim(head)) + "\u2026";
}

// Wording for the rows and the picker. The dump and the error messages use scripts::name instead,
// so changing a label here does not alter them.
std::string trigger_label(scripts::Trigger trigger) {
  using T = scripts::Trigger;
  switch (trigger) {
    case T::Enter: return "Enter";
    case T::Leave: return "Leave";
    case T::BuildIn: return "Build In";
    case T::BuildOut: return "Build Out";
    case T::Appear: return "Appear";
    case T::Disappear: return "Disappear";
    case T::Click: return "Click";
    case T::Swipe: return "Swipe";
  }
  return "Click";
}

// Gives the first thing that keeps a script from being sound, or nothing if there is none. A
// script whose source can't be resolved is reported without running the check.
std::optional<std::string> problem(const tsr_document_session::SessionState& state, const scripts::Script& script) {
  const auto source = scripts::resolve_source(state.props, script);
  if (!source) return "its library script is gone";
  auto found = modal::diagnose(*source);
  // This must match the text modal::diagnose returns for a clean source, letter for letter. If
  // only one of them changes, every script is reported as an error.
  if (found == "No problems") return std::nullopt;
  return found;
}

std::vector<std::string> describe(const tsr_document_session::SessionState& state) {
  const auto& store = state.props;
  const auto attached = scripts::all_attached(store);
  const auto library = scripts::library(store);
  std::vector<std::string> lines;
  std::size_t errors = 0;
  for (const auto& script : attached) {
    const auto trouble = problem(state, script);
    // Errors are counted per attached script, so two scripts that share one broken library entry
    // count twice, and an entry that no script uses is not checked here.
    if (trouble) errors += 1;
    std::string line = "  script " + std::to_string(script.id) + " on ";
    line += script.owner.kind == Owner::Deck  ? std::string("deck")
            : script.owner.kind == Owner::Slide ? "slide " + std::to_string(script.owner.id)
                                                : "element " + std::to_string(script.owner.id);
    // A script can be stored without a trigger that is understood; it is still listed, as
    // "unknown", and the trigger's details are then left out.
    line += " \u00b7 " + (script.trigger ? std::string(scripts::name(script.trigger->trigger)) : std::string("unknown"));
    line += script.enabled ? " \u00b7 on" : " \u00b7 off";
    // Target, direction and delay appear only when they are set to something other than their
    // default, which keeps the usual line short.
    if (script.trigger) {
      if (script.trigger->target) line += " \u00b7 target " + std::to_string(*script.trigger->target);
      if (script.trigger->direction != scripts::SwipeDirection::Any)
        line += " \u00b7 " + std::string(scripts::name(script.trigger->direction));
      if (script.trigger->delay > 0) line += " \u00b7 delay " + spec::format_num(2, script.trigger->delay);
    }
    line += " \u00b7 " + in_quotes(script.description);
    // A script linked to the library shows the entry's id in place of a line count, as its source
    // is looked up through that link.
    if (script.library) {
      line += " \u00b7 library " + std::to_string(*script.library);
    } else {
      line += " \u00b7 " + std::to_string(line_count(script.source)) + " lines";
    }
    if (trouble) line += " \u00b7 error " + *trouble;
    lines.push_back(std::move(line));
  }
  for (const auto& entry : library)
    lines.push_back("  library " + std::to_string(entry.id) + " " + in_quotes(entry.name) + " \u00b7 " +
                    (entry.trigger ? std::string(scripts::name(*entry.trigger)) : std::string("unknown")) +
                    " \u00b7 used by " + std::to_string(scripts::uses(store, entry.id).size()) + " \u00b7 " +
                    in_quotes(entry.description));
  // The heading goes in front last because the number of errors is known only after all attached
  // scripts have been checked.
  lines.insert(lines.begin(), "scripts " + std::to_string(attached.size()) + " \u00b7 library " +
                                  std::to_string(library.size()) + " \u00b7 errors " + std::to_string(errors));
  return lines;
}

// Builds one stack item per script attached to the owner, then the picker for library scripts and
// the button for the agent. Nothing is changed here: the items carry commands and bindings, and
// the commands come back through handle.
spec::SectionSpec script_section(const tsr_document_session::SessionState& state, Owner owner,
                                 std::string_view prefix) {
  const std::string p(prefix);
  const auto& store = state.props;
  // Scripts hang on the deck, a slide or an element; groups use the element scope.
  const Scope scope = owner.kind == Owner::Deck ? Scope::Deck : owner.kind == Owner::Slide ? Scope::Slide : Scope::Element;
  spec::StackSpec stack;
  // Keyed by the session as well, so each open document folds its own stacks.
  stack.fold_prefix = p + ".scripts/" + state.id.debug() + "/" + tsr_model::props::debug_text(owner);
  stack.empty = "No scripts. The agent can write one.";
  for (const auto& script : scripts::attached(store, owner)) {
    auto item = spec::StackItem::new_(std::to_string(script.id), title(script.description));
    // The library link wins over the trigger, so a linked script shows "Library" whatever sets it
    // off.
    item.tag = script.library  ? std::string("Library")
               : script.trigger ? trigger_label(script.trigger->trigger)
                                : std::string("Unknown");
    // The switch is bound by scope and script id alone, while the commands below carry the full
    // owner.
    item.switch_ = Binding(Binding::Script{scope, script.id, "on"}).field();
    item.summary = "summary:" + p + ".scripts/" + std::to_string(script.id);
    // A click on the item and the first entry of its menu send the same Open command, and the
    // remove button shares its command with the menu too. Keep the pairs in step.
    item.action = tsr_design::action::Action::from(Command::Script(ScriptOp::Open, owner, script.id));
    item.remove = tsr_design::action::Action::from(Command::Script(ScriptOp::Remove, owner, script.id));
    item.remove_label = "Remove Script";
    using tsr_design::popover::MenuItem;
    item.menu = {MenuItem::new_(Command::Script(ScriptOp::Open, owner, script.id), "Edit Script\u2026", ""),
                 MenuItem::separator(),
                 MenuItem::new_(Command::Script(ScriptOp::Remove, owner, script.id), "Remove Script", "")};
    // Just one of the two is offered: a linked script can be detached, one with its own source can
    // be saved to the library.
    if (script.library) {
      item.menu.push_back(MenuItem::new_(Command::Script(ScriptOp::Detach, owner, script.id), "Detach from Library", ""));
    } else {
      item.menu.push_back(
          MenuItem::new_(Command::Script(ScriptOp::SaveToLibrary, owner, script.id), "Save to Library", ""));
    }
    stack.items.push_back(std::move(item));
  }
  // With an empty library there is nothing to pick, so no picker is made at all.
  std::optional<spec::AddPicker> add;
  const auto library = scripts::library(store);
  if (!library.empty()) {
    spec::ChoiceGroup group;
    for (const auto& entry : library)
      group.choices.push_back(spec::Choice::new_(std::to_string(entry.id), entry.name)
                                  .with_subtitle(entry.trigger ? trigger_label(*entry.trigger) : std::string()));
    add = spec::AddPicker{"Add from Library", {std::move(group)}, Binding(Binding::AddScript{scope}).field()};
  }
  // An element's picker sits on the section header; a slide's or the deck's
  // stays with the stack.
  const bool element = owner.kind == Owner::Element;
  // This has to happen before the stack is moved into its row in the next statement; a picker set
  // later would not reach the section.
  if (!element) stack.add = add;
  auto section = spec::SectionSpec::new_(p + "-scripts", "Scripts")
                     .row(spec::RowSpec::new_("", p + ".scripts", spec::Control::Stack{std::move(stack)}).with_wide().fixed());
  if (element && add) section = std::move(section).with_add(std::move(*add));
  spec::Control::Button ask{"Ask Agent\u2026", spec::ButtonStyle::Outlined(),
                            tsr_design::action::Action::from(Command::ScriptAskAgent(owner))};
  section = std::move(section).row(
      spec::RowSpec::new_("", "ui." + p + "-sc-agent", std::move(ask))
          .with_caption("The agent writes scripts: say what this " + std::string(element ? "element" : "slide") +
                        " should do.")
          .with_wide()
          .fixed());
  return section;
}

// Lists the library entries themselves, not the scripts attached to the deck. Each item has a name
// field, an edit button and a menu, and shows how many scripts use the entry.
spec::SectionSpec script_library_section(const tsr_document_session::SessionState& state) {
  const auto& store = state.props;
  spec::StackSpec stack;
  stack.fold_prefix = "dk.scripts/" + state.id.debug();
  stack.empty =
      "No library scripts. Save a script to the library from its \u22ef menu in the Scripts section of an element "
      "or a slide.";
  // In script commands the deck as owner stands for the library, and the item id is then the
  // entry's id. handle relies on this to send such commands to library_command.
  const Owner deck = Owner::deck();
  for (const auto& entry : scripts::library(store)) {
    // The name is trimmed for display only; the field below still edits the stored name, and a
    // blank one shows as "Untitled".
    const auto name = trim(entry.name);
    auto item = spec::StackItem::new_(std::to_string(entry.id), name.empty() ? std::string("Untitled") : std::string(name));
    item.tag = "used by " + std::to_string(scripts::uses(store, entry.id).size());
    item.summary = "summary:dk.scripts/" + std::to_string(entry.id);
    item.rows.push_back(
        spec::RowSpec::new_("Name", Binding(Binding::Script{Scope::Deck, entry.id, "name"}).field(), spec::Control::Text{})
            .fixed());
    spec::Control::Button edit{"Edit Script\u2026", spec::ButtonStyle::Outlined(),
                               tsr_design::action::Action::from(Command::Script(ScriptOp::Open, deck, entry.id))};
    // The entry's id is part of the field's id so that the edit buttons of different items stay
    // apart.
    item.rows.push_back(
        spec::RowSpec::new_("", "ui.dk-sc-edit." + std::to_string(entry.id), std::move(edit)).with_wide().fixed());
    using tsr_design::popover::MenuItem;
    item.menu = {MenuItem::new_(Command::Script(ScriptOp::Open, deck, entry.id), "Edit Script\u2026", ""),
                 MenuItem::separator(),
                 MenuItem::new_(Command::Script(ScriptOp::Remove, deck, entry.id), "Remove from Library", "")};
    stack.items.push_back(std::move(item));
  }
  return spec::SectionSpec::new_("dk-scripts", "Script Library")
      .row(spec::RowSpec::new_("", "dk.scripts", spec::Control::Stack{std::move(stack)}).with_wide().fixed());
}

namespace {

namespace doc = tsr_document_session::document;

// Carries out a command on a script that hangs on a slide or an element. The script is looked up
// first, so a command that arrives after its script was removed ends in a status message.
void attached_command(state::Studio& studio, modal::ScriptModal& sheet, const tsr_app_commands::command::payload::Script& c) {
  auto& state = studio.session();
  const auto script = scripts::get(state.props, c.owner, c.item);
  if (!script) {
    state.set_status("No script " + std::to_string(c.item) + " on " + owner_words(c.owner), true);
    return;
  }
  switch (c.op) {
    case ScriptOp::Open: sheet.open(studio, c.owner, c.item); break;
    // The script leaves the store and then the editor, if it was showing this one, so no draft
    // stays open for a script that no longer exists.
    case ScriptOp::Remove:
      scripts::remove(state.props, c.owner, c.item);
      sheet.forget(c.owner, c.item);
      state.props_edited();
      break;
    // The trimmed description becomes the entry's name. A blank one gets a number from the
    // library's size: with 4 entries in it, the new one is "Script 5".
    case ScriptOp::SaveToLibrary: {
      std::string name(trim(script->description));
      if (name.empty()) name = "Script " + std::to_string(scripts::library(state.props).size() + 1);
      if (scripts::save_to_library(state.props, c.owner, c.item, name)) {
        state.props_edited();
        state.set_status("Saved \u201c" + name + "\u201d to the library", false);
        // The editor copies a script when it opens, so it has to read it again to show the new
        // library link and its source as read-only.
        sheet.reopen_if_on(studio, c.owner, c.item);
      }
      break;
    }
    // After detaching, the script has no library entry any more; reopening refreshes an editor
    // that still shows the link.
    case ScriptOp::Detach:
      if (scripts::detach(state.props, c.owner, c.item)) {
        state.props_edited();
        sheet.reopen_if_on(studio, c.owner, c.item);
      }
      break;
  }
}

// Carries out a command on a library entry. Only Open and Remove mean something here; the other
// operations apply to attached scripts and fall through without effect.
void library_command(state::Studio& studio, modal::ScriptModal& sheet, const tsr_app_commands::command::payload::Script& c) {
  auto& state = studio.session();
  const auto entry = scripts::library_item(state.props, c.item);
  if (!entry) {
    state.set_status("No script " + std::to_string(c.item) + " on deck", true);
    return;
  }
  if (c.op == ScriptOp::Open) {
    sheet.open(studio, Owner::deck(), c.item);
  } else if (c.op == ScriptOp::Remove) {
    scripts::remove_library(state.props, c.item);
    state.set_status("Removed \u201c" + entry->name + "\u201d from the library", false);
    // The deck is passed as owner because that is how the editor marks an open library entry.
    sheet.forget(Owner::deck(), c.item);
    state.props_edited();
  }
}

// The owner a request names, or the error to show.
std::expected<Owner, std::string> request_owner(const tsr_document_session::SessionState& state, std::string text) {
  // The two "current" words are resolved against the session at the moment the request is handled,
  // and each fails with its own message if there is nothing to point at.
  if (text == "current-slide") {
    const auto* slide = state.current_slide();
    if (slide == nullptr) return std::unexpected("there is no slide");
    return Owner::slide(slide->key);
  }
  if (text == "current-element") {
    const auto* element = state.current_element();
    if (element == nullptr) return std::unexpected("no element is selected");
    return Owner::element(element->id);
  }
  // Requests may write "slide:12" or "slide-12". The first colon is turned into the hyphen that
  // the decoder is given, while the message below quotes the text as it was sent.
  std::string id = text;
  if (const auto colon = id.find(':'); colon != std::string::npos) id[colon] = '-';
  const auto owner = tsr_app_commands::payloads::decode_script_owner(id);
  // The deck is refused although it decodes, since a new script must hang on a slide or an
  // element.
  if (!owner || owner->kind == Owner::Deck) return std::unexpected("unknown owner " + in_quotes(text));
  // A well-formed id can still name something that isn't in the deck. Slides are matched by key,
  // elements by id.
  const bool exists =
      owner->kind == Owner::Slide
          ? std::ranges::any_of(state.deck.slides, [&](const auto& s) { return s.key == owner->id; })
          : has_element(state, owner->id);
  if (!exists) return std::unexpected("no " + owner_words(*owner));
  return *owner;
}

// Checks the whole request before it touches the store, so a request that fails leaves the
// document as it was and only sets an error status. The order matters: the owner has to be known
// before the trigger can be tested against its kind.
void add_command(tsr_document_session::SessionState& state, const tsr_app_commands::command::Payload& payload) {
  // The payload is taken out of the command; if there is no text to take, the request ends without
  // a message.
  const auto text = payload.take();
  if (!text) return;
  const auto fail = [&](const std::string& message) { state.set_status(message, true); };
  std::string error;
  const auto request = parse_request(*text, &error);
  if (!request) return fail("script-add: " + error);
  const auto owner = request_owner(state, request->owner);
  if (!owner) return fail(owner.error());
  const auto trigger = scripts::parse_trigger(request->trigger);
  if (!trigger) return fail("unknown trigger " + in_quotes(request->trigger));
  // Not every trigger suits both kinds of owner, so a known trigger can still be refused here.
  if (!scripts::fits(*trigger, owner->kind))
    return fail("a " + std::string(owner->kind == Owner::Slide ? "slide" : "element") +
                " script cannot use the trigger " + std::string(scripts::name(*trigger)));
  scripts::TriggerSpec spec(*trigger);
  // A missing direction keeps the default of the trigger spec, but a misspelt one is an error and
  // is not replaced by that default.
  if (request->direction) {
    const auto direction = scripts::parse_direction(*request->direction);
    if (!direction) return fail("unknown swipe direction " + in_quotes(*request->direction));
    spec.direction = *direction;
  }
  spec.target = request->target;
  // A missing or negative delay becomes 0, so -2 starts the script without a wait.
  spec.delay = static_cast<float>(std::max(request->delay.value_or(0.0), 0.0));
  const scripts::NewScript script{spec, request->description, request->source, request->params};
  // Only a script that was really stored marks the document as edited and reports success.
  if (!scripts::add(state.props, *owner, script)) return;
  state.props_edited();
  state.set_status("Added script \u201c" + request->description + "\u201d", false);
}

void ask_agent(ecs::World& world) {
  if (auto chrome = world.resource_mut<layout::Chrome>()) chrome->get().show_inspector();
  // The dock's agent page, with the request begun in its prompt.
  world.write_message(tsr_design::form::spec::FormEdit{tsr_design::form::field::FieldId::from("dock.mode"),
                                                       tsr_model::props::PropValue::text("agent"), std::nullopt});
  constexpr std::string_view kOpening = "Add a script to this slide that ";
  // The entity is remembered and the text changed after the loop, so the world isn't modified
  // while the query runs. With more than one prompt, the last one visited is used.
  std::optional<ecs::Entity> found;
  for (const auto& [e, prompt] : world.query<ecs::Entity, const tsr_agent::ComposerPrompt>()) {
    (void)prompt;
    found = e;
  }
  // Without a prompt the inspector is still shown and the page change still sent; only the opening
  // words are left out.
  if (!found) return;
  if (auto text = world.get_mut<ui::EditableText>(*found)) {
    text->get().text = std::string(kOpening);
    // Cursor and anchor both go to the end, byte 32, so nothing is selected and typing continues
    // the sentence.
    text->get().cursor = text->get().anchor = static_cast<std::uint32_t>(kOpening.size());
    world.init_resource<ui::InputFocus>().set(*found);
  }
}

}  // namespace

// True means the command was one of the three script kinds, not that it succeeded: with no active
// document it is still claimed. False leaves it to other handlers.
bool handle(ecs::World& world, const Command& command) {
  const auto kind = command.kind();
  if (kind != Kind::Script && kind != Kind::ScriptAdd && kind != Kind::ScriptAskAgent) return false;
  // Handled before the document lookup because asking the agent needs no open document.
  if (kind == Kind::ScriptAskAgent) {
    ask_agent(world);
    return true;
  }
  const auto document = doc::active_document_entity(world);
  if (!document) return true;
  auto studio = world.get_mut<state::Studio>(*document);
  if (!studio) return true;
  if (kind == Kind::ScriptAdd) {
    if (const auto* payload = command.get<tsr_app_commands::command::Payload>())
      add_command(studio->get().session(), *payload);
    return true;
  }
  const auto* c = command.get<tsr_app_commands::command::payload::Script>();
  if (c == nullptr) return true;
  (void)world.init_resource<modal::ScriptModal>();
  auto sheet = world.resource_mut<modal::ScriptModal>();
  // The studio is fetched again because creating the editor's resource may have changed the world
  // since the first lookup; the earlier reference is not used past that point.
  auto studio_again = world.get_mut<state::Studio>(*document);
  // The deck as owner selects the library entry with this id, any other owner an attached script.
  if (c->owner.kind == Owner::Deck) {
    library_command(studio_again->get(), sheet->get(), *c);
  } else {
    attached_command(studio_again->get(), sheet->get(), *c);
  }
  return true;
}

void run_commands(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  // Commands are copied out before any is handled, since handling changes the world and ask_agent
  // writes messages of its own.
  std::vector<Command> commands;
  if (auto* queue = world.messages<Command>()) cursor->read(*queue, [&](const Command& c) { commands.push_back(c); });
  for (const auto& c : commands) (void)handle(world, c);
}

}  // namespace tessarine::scripting::inspector
