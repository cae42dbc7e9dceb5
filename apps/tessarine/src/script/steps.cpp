// What each kind of step does when it runs: over how many attempts it
// completes, the note it prints and the sentence of its failure. Steps act
// as a person's input or the application's own messages would.
#include <charconv>
#include <chrono>
#include <cmath>
#include <algorithm>
#include <fstream>
#include <limits>

#include "common/quote.hpp"
#include "common/utf8.hpp"
#include "runner.hpp"
#include "tessarine/agent/live.hpp"
#include "tessarine/capture.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/session/script_turn.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/desktop/lifecycle.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/inbox.hpp"
#include "tessarine/document/load_file.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/editor/empty_slide.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/dump_ui.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/panel.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/sync/local.hpp"
#include "tessarine/sync/comments.hpp"
#include "tessarine/sync/history.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"
// After windows.hpp, whose `state::Studio` the window state namespace would hide.
#include "tessarine/editor/view.hpp"

namespace tessarine::script {

namespace {

namespace doc = tsr_document_session::document;
using namespace steps;

// lround rounds halves away from zero, so 2.5 prints as "3" and -2.5 as "-3". The result is for
// notes and failure sentences only; the positions sent as input keep their fractions.
std::string whole(float value) { return std::to_string(std::lround(value)); }

std::string at(ui::Vec2 p) { return whole(p.x) + "," + whole(p.y); }

// The shortest text that reads back as the same float ("1280", "1.5").
std::string shortest(float value) {
  // With no precision given, to_chars picks the shortest digits that round-trip, and 32 bytes hold
  // any float written that way. The end pointer bounds the string, since to_chars writes no
  // terminating zero.
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

// The double version is separate because widening a float changes its shortest text: 0.1f passed
// through here would print as "0.10000000149011612" instead of "0.1". Sizes and scale factors
// therefore go through the float version and a field's step amount through this one.
std::string shortest_double(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

std::string lit(std::string_view text) { return common::debug_quoted(text); }

// One character in single quotes, the quote and the backslash escaped.
std::string quoted_char(char32_t c) {
  // A quote comes out as '\'' and a backslash as '\\'. Other characters are appended as they are,
  // so a line break would show as a real line break in the failure sentence.
  std::string out = "'";
  if (c == U'\'' || c == U'\\') out += '\\';
  common::append_utf8(out, c);
  return out + "'";
}

// Decodes UTF-8 into code points, so that typing works on characters and the notes count them
// rather than bytes. "é" is the bytes C3 A9: (0xC3 & 0x1F) << 6 is 192, 0xA9 & 0x3F is 41, and
// together they make 233, which is U+00E9.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    // The minimum of 1 keeps the loop moving if the length comes back as 0; the byte is then taken
    // as a character of its own value. A length of 2 to 4 is trusted to lie inside the text,
    // because the trailing bytes are read without a bounds check.
    const std::size_t n = std::max<std::size_t>(1, common::utf8_sequence_length(text, i));
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    char32_t c = b(0);
    if (n == 2) c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (n == 3) c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (n == 4)
      c = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

constexpr std::string_view kNoStagePoint = "no element selected, or the stage is not shown";

// A stage step's point in the window: its slide point at its depth.
std::expected<ui::Vec2, std::string> stage_window_point(ecs::World& world, const StagePoint& point) {
  // Two conversions can come back empty: the step's point to a slide point, and the slide point to
  // a window point. Both end in the same sentence, so callers can pass the error on without
  // telling them apart. The depth is asked for the same step point, as the window position depends
  // on it.
  const auto slide = slide_point(world, point);
  if (!slide) return std::unexpected(std::string(kNoStagePoint));
  const auto window = to_window(world, *slide, point_depth(world, point));
  if (!window) return std::unexpected(std::string(kNoStagePoint));
  return *window;
}

// The form field an `edit` or `step` key names: the settings, comment and
// dock fields by their own ids, every other key through the inspector's
// alias table.
bool direct_field(std::string_view key) {
  if (key.starts_with("settings.") || key == "cm.reply" || key == "inspector.search" || key == "dock.mode")
    return true;
  // What remains are the per-comment fields: digits after "cm.", with an optional ".resolved".
  // "cm.12.resolved" is cut to "12.resolved" and then to "12", and is accepted. "cm." and
  // "cm..resolved" leave nothing and are refused. "cm.reply" has no digits, so it must be accepted
  // by the list above.
  if (!key.starts_with("cm.")) return false;
  std::string_view rest = key.substr(3);
  if (rest.ends_with(".resolved")) rest.remove_suffix(9);
  return !rest.empty() && std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; });
}

// A direct key becomes the field id unchanged. Any other key gets its id from the inspector, and
// an empty result means that the inspector does not know the alias, which the callers turn into
// the unknown-field failure.
std::optional<tsr_design::form::field::FieldId> form_field(std::string_view key) {
  if (direct_field(key)) return tsr_design::form::field::FieldId::from(key);
  return tsr_inspector_ui::bindings::Binding::external_field(key);
}

Outcome unknown_field(std::string_view key) {
  return Outcome::failed("unknown or malformed field alias: " + std::string(key));
}

Outcome unavailable(std::string_view verb) {
  return Outcome::failed(std::string(verb) + " is not available in this build");
}

bool alive_window(ecs::World& world, std::optional<ecs::Entity> entity) {
  // Covers three cases in order: no entity was given, the entity is gone, or it lives but carries
  // no Window. The order matters, since the component may only be asked for once the entity is
  // known to be alive.
  return entity && world.is_alive(*entity) && world.get<window::Window>(*entity) != nullptr;
}

// The window keys and typing go to: the one `in_window` chose, else the
// primary window.
std::optional<ecs::Entity> key_window(ecs::World& world, const Script& script) {
  // The chosen window may close while the script runs. The keys then go to the primary window
  // instead of failing, and target_window itself is left as it was.
  return alive_window(world, script.target_window) ? script.target_window : primary_window(world);
}

// Borrowed pointers into the active document's components, for use within one attempt. Each can be
// null without the other, so a step checks the ones it uses. The steps fetch the pair anew rather
// than keeping it from one attempt to the next.
struct Active {
  tsr_blocks::Editor* editor = nullptr;
  state::Studio* studio = nullptr;
};

Active active_document(ecs::World& world) {
  Active out;
  const auto entity = doc::active_document_entity(world);
  // An active document entity that is no longer alive counts as no document, which leaves both
  // pointers null.
  if (!entity || !world.is_alive(*entity)) return out;
  if (auto document = world.get_mut<doc::EditorDocument>(*entity))
    out.editor = &(*document)->editor;
  if (auto studio = world.get_mut<state::Studio>(*entity)) out.studio = &**studio;
  return out;
}

// Searches the blocks from the first editable one: the first that starts
// with the text, else the first that contains it.
std::optional<std::size_t> block_for(const tsr_blocks::Editor& editor, std::string_view text) {
  const auto& blocks = editor.blocks();
  // Two full passes are needed so that a block starting with the text beats an earlier one that
  // merely contains it. With the blocks "See Intro" and "Intro", a search for "Intro" gives the
  // second. An empty text matches the first editable block, as every string starts with it.
  for (std::size_t i = editor.first_editable_block(); i < blocks.size(); ++i) {
    if (blocks[i].text.starts_with(text)) return i;
  }
  for (std::size_t i = editor.first_editable_block(); i < blocks.size(); ++i) {
    if (blocks[i].text.find(text) != std::string::npos) return i;
  }
  return std::nullopt;
}

std::optional<ecs::Entity> focused_field(ecs::World& world) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  // Focus can rest on something that takes no text, or on an entity that has since gone. Both
  // count as no field, so typing falls through to the block editor and a paste fails.
  if (!focus || !focus->entity || !world.is_alive(*focus->entity)) return std::nullopt;
  if (!world.get<ui::EditableText>(*focus->entity)) return std::nullopt;
  return focus->entity;
}

// An on-stage text draft takes typed keys as a field does.
bool draft_has_keys(ecs::World& world) {
  const auto* active = world.get_resource<tessarine::editor::host::ActiveEditor>();
  return active && active->view && world.is_alive(*active->view) &&
         world.has<tessarine::editor::stage_text::Draft>(*active->view);
}

// Where a named window is: "main" is the primary window.
std::optional<ecs::Entity> named_window(ecs::World& world, std::string_view name) {
  // "main" is reserved: it is answered before the lookup by name, so it follows whichever window
  // is primary at the time of the call.
  if (name == "main") return primary_window(world);
  return dump::window_named(world, name);
}

// The answer of a finished focus: the name as given and the document
// window that is now active (0 when none is).
std::string focused_line(ecs::World& world, std::string_view name) {
  // The number comes from the window that is primary now, not from the name, so the line reports
  // the state reached rather than the request.
  const auto primary = primary_window(world);
  const auto* shown = primary ? world.get<windows::DocumentWindow>(*primary) : nullptr;
  return "focused " + std::string(name) + "; the active window is #" + std::to_string(shown ? shown->number : 0);
}

void send_key(ecs::World& world, window::KeyboardInput event, window::KeyModifiers held = {}) {
  inject_key(world, std::move(event), held);
}

// What typing one character sends: its key with the text it types, or the
// text alone for a character no key types.
struct Typed {
  // Exactly one of the two is filled in a result of typed: a press and release pair, or the bare
  // text. The sender tests keys first and uses text only when there is no pair.
  std::optional<std::pair<window::KeyboardInput, window::KeyboardInput>> keys;
  std::string text;
};

// Turns one character into events without sending them. An empty result means that no key types
// the character and the caller did not allow bare text, so the step has to fail.
std::optional<Typed> typed(char32_t c, ecs::Entity window, bool text_alone) {
  Typed out;
  // A line break or tab typed is its key, as on a keyboard.
  if (c == U'\n' || c == U'\t') {
    // The result of chord is dereferenced unchecked, so "enter" and "tab" must stay names that it
    // knows. The pair carries no text: the receiver acts on the key itself.
    const auto named = chord(c == U'\n' ? "enter" : "tab");
    out.keys =
        std::pair{key_event(named->key, window::ButtonState::Pressed, std::nullopt, window),
                  key_event(named->key, window::ButtonState::Released, std::nullopt, window)};
    return out;
  }
  // Only the main key goes: an upper-case letter carries its text, not a
  // held Shift.
  out.keys = typed_key(c, window);
  if (out.keys) return out;
  if (!text_alone) return std::nullopt;
  common::append_utf8(out.text, c);
  return out;
}

}  // namespace

// A few frames for the export to start, then until every export has
// finished or the deadline passes; the latest outcome decides.
Outcome Script::wait_export(ecs::World& world, const WaitExport& s) {
  // The first three attempts only wait, because an export asked for by the step before may not be
  // running yet and would look like no export at all.
  if (attempt <= 3) return Outcome::pending();
  const auto now = std::chrono::steady_clock::now();
  // The time allowed counts from the fourth attempt, not from the start of the step. Setting it
  // there also replaces a deadline left behind by an earlier waiting step.
  if (attempt == 4 || !deadline) deadline = now + std::chrono::seconds(s.seconds);
  const export_::DocumentExport* latest = nullptr;
  bool running = false;
  for (const auto& [entity, slot] : world.query<ecs::Entity, const export_::DocumentExport>()) {
    (void)entity;
    // One running export in any document holds the whole step back, even if another document's
    // export has already finished.
    running = running || slot.running();
    // Only a slot with both an outcome and its time can be compared. The newest time wins over all
    // documents, and since nothing ties it to this step, an outcome recorded before the step began
    // counts too.
    if (slot.last && slot.last_at && (!latest || *slot.last_at > *latest->last_at)) latest = &slot;
  }
  // Running is looked at before the outcome, so an older result is not reported while a new export
  // is under way. With 0 seconds, an export still running at the fourth attempt fails at once.
  if (running) {
    if (now < *deadline) return Outcome::pending();
    return Outcome::failed("the export still runs after " + std::to_string(s.seconds) + " s");
  }
  if (!latest)
    return Outcome::failed("no export ran: choose Export… first ({\"action\": \"export-run\"}) with a "
                           "dialog_answer for its target");
  if (latest->last_is_error) return Outcome::failed(*latest->last);
  mark(*latest->last);
  return Outcome::done();
}

// Runs one attempt of a step. The caller counts attempts from 1, and a pending outcome means that
// the same step comes here again. Whatever must last between attempts, such as the deadline, the
// wanted position or the drag ends, therefore lives in members of Script; locals start afresh each
// time.
Outcome Script::run(ecs::World& world, const Step& step) {
  // The step text names the verb of a step this build cannot run.
  const std::string text = step_index < steps.size() ? steps[step_index].first : std::string();
  // The visitor is instantiated once for each step type, and if constexpr drops the other
  // branches, so a branch may use members that only its own type has. A type matched by no branch
  // ends in the last else, which fails with the verb from the text.
  return std::visit(
      [&](const auto& s) -> Outcome {
        using T = std::decay_t<decltype(s)>;
        // Pacing and waiting.
        if constexpr (std::is_same_v<T, Wait>) {
          // With 2 frames, attempts 1 and 2 are pending and attempt 3 completes. With 0 frames the
          // step completes on its first attempt.
          if (attempt <= s.frames) return Outcome::pending();
          mark("waited " + std::to_string(s.frames) + " frames");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, WaitMs>) {
          const auto now = std::chrono::steady_clock::now();
          // The deadline is fixed on the first attempt and read on the later ones, so the wait
          // follows the clock and not the frame rate. The note adds the number of attempts, which
          // shows how many frames fitted into that time. With 0 ms the step is done at once.
          if (attempt == 1) deadline = now + std::chrono::milliseconds(s.ms);
          if (deadline && now < *deadline) return Outcome::pending();
          mark("waited " + std::to_string(s.ms) + " ms \u00b7 " + std::to_string(attempt) +
               " frames");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, WaitExport>) {
          return wait_export(world, s);
        } else if constexpr (std::is_same_v<T, Settle>) {
          // The script's number has 64 bits and the member 32, so a larger value is capped at the
          // maximum instead of wrapping round to a short settle. The note prints the number as it
          // was given.
          settle = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.frames, UINT32_MAX));
          mark("settle " + std::to_string(s.frames) + " frames");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, ExpectQuit>) {
          // This step has no successful outcome of its own: it goes right when the process ends
          // while it is pending. If it is still being run after its frames, the quit did not come.
          if (attempt <= s.frames) return Outcome::pending();
          return Outcome::failed("the app did not quit within " + std::to_string(s.frames) +
                                 " frames");
        } else if constexpr (std::is_same_v<T, Cursor>) {  // Document and editor
          Active active = active_document(world);
          const auto block = active.editor ? block_for(*active.editor, s.block) : std::nullopt;
          if (!block) return Outcome::failed("no block starts with or contains " + lit(s.block));
          // The offset counts bytes of UTF-8 and is capped at the end of the block: offset 99 in
          // "Hello" puts the caret at 5. A missing document ends in the same failure as a missing
          // block.
          const std::size_t length = active.editor->blocks()[*block].text.size();
          active.editor->move_cursor(*block, std::min<std::uint64_t>(s.offset, length), false);
          mark("caret in block " + std::to_string(*block));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Select>) {
          Active active = active_document(world);
          if (active.editor) {
            const auto& blocks = active.editor->blocks();
            for (std::size_t i = active.editor->first_editable_block(); i < blocks.size(); ++i) {
              // The optional prefix narrows the search to blocks that start with it. A block that
              // passes but lacks the text is skipped, and the search goes on to the next.
              if (s.in && !blocks[i].text.starts_with(*s.in)) continue;
              const std::size_t found = blocks[i].text.find(s.text);
              if (found == std::string::npos) continue;
              // The first call places the caret without a selection and the second extends from
              // there, so the order decides which end is the anchor. "world" in "Hello world" is
              // found at 6: the caret goes to 6 and the selection runs to 11. The note counts
              // bytes, so "é" alone counts as 2.
              active.editor->move_cursor(i, found, false);
              active.editor->move_cursor(i, found + s.text.size(), true);
              mark("selected " + std::to_string(s.text.size()) + " bytes in block " +
                   std::to_string(i));
              return Outcome::done();
            }
          }
          return Outcome::failed("no block contains " + lit(s.text));
        } else if constexpr (std::is_same_v<T, CodeSelect>) {
          // Code only: the selected code block, else every code block.
          Active active = active_document(world);
          if (active.editor && active.studio) {
            const auto& blocks = active.editor->blocks();
            const auto code = code_steps::current(active.studio->session());
            for (std::size_t i = active.editor->first_editable_block(); i < blocks.size(); ++i) {
              // With a current code block only its index passes, so the step fails when the text
              // is found just in some other code block. Without one, the block's kind decides.
              if (code ? i != code->block : blocks[i].kind.tag != tsr_blocks::BlockKind::Tag::Code) continue;
              const std::size_t found = blocks[i].text.find(s.text);
              if (found == std::string::npos) continue;
              active.editor->move_cursor(i, found, false);
              active.editor->move_cursor(i, found + s.text.size(), true);
              mark("selected " + std::to_string(s.text.size()) + " bytes of code in block " + std::to_string(i));
              return Outcome::done();
            }
          }
          return Outcome::failed("no code contains " + lit(s.text));
        } else if constexpr (std::is_same_v<T, Type>) {
          // Typing goes out as key and text events, as a keyboard types, so
          // a field, a stage draft or the block editor takes it through its
          // own key handling (input rules, completion) in a real key's frame.
          const std::string note = "typed " + std::to_string(characters(s.text).size()) + " chars";
          // Decides where the text ends up. With a focused field or a stage draft, the keys go out
          // with no document needed and the focus stays put. Otherwise the block editor is meant,
          // and both the editor and its studio must exist.
          const bool field = focused_field(world) || draft_has_keys(world);
          const Active active = active_document(world);
          if (!field && (!active.editor || !active.studio))
            return Outcome::failed("no document is open");
          const auto target = key_window(world, *this);
          if (!target) return Outcome::failed("no window");
          if (!field && !window::native_id(world, *target)) {
            // A world without a window system has no key handling to type
            // through: the text goes in at the caret, as typing would put it.
            active.editor->as_typing([&](tsr_blocks::Editor& editor) {
              tessarine::editor::empty_slide::edit(
                  editor, [&](tsr_blocks::Editor& e) { e.insert_text(s.text); });
            });
            mark(note);
            return Outcome::done();
          }
          if (!field) {
            // Typing into the block editor: the keys are the editor's, as
            // after a click into its text.
            active.studio->session().editor_focus = true;
            // The stage gives up its focus together with the editor taking it, so that the keys
            // sent below are not claimed by the stage.
            if (auto* stage = world.get_resource<stage::Stage>()) stage->focused = false;
          }
          std::vector<Typed> events;
          for (char32_t c : characters(s.text)) {
            // Bare text is allowed only for the block editor. In a field or a draft, a character
            // that no key types fails the step.
            auto one = typed(c, *target, !field);
            if (!one) return Outcome::failed("cannot type " + quoted_char(c) + " into a field");
            events.push_back(std::move(*one));
          }
          // Sending starts only after every character has been converted, so a text with one
          // untypable character fails without leaving its first half behind. Each key is pressed
          // and released before the next, all within this attempt: "ab" sends four key events.
          for (Typed& one : events) {
            if (!one.keys) {
              inject_text(world, *target, std::move(one.text));
              continue;
            }
            send_key(world, std::move(one.keys->first));
            send_key(world, std::move(one.keys->second));
          }
          mark(note);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Paste>) {
          // Only a focused text field counts here; a draft on the stage, which a type step would
          // accept, does not. The text travels in the edit itself, so the step does not put it on
          // a clipboard first.
          const auto field = focused_field(world);
          if (!field) {
            return Outcome::failed(
                "paste: no text field has the keyboard (click one first, then wait a few frames)");
          }
          world.init_resource<ui::TextEdits>().push(
              *field, ui::TextEdit{ui::TextEdit::Kind::Paste, s.text});
          mark("pasted " + std::to_string(characters(s.text).size()) + " chars");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Prop>) {
          Active active = active_document(world);
          if (!active.studio) return Outcome::failed("no document is open");
          auto& session = active.studio->session();
          tsr_model::props::Target target = tsr_model::props::Target::deck();
          if (s.target == "slide") {
            const auto* slide = session.current_slide();
            if (!slide) return Outcome::failed("no slide is current");
            target = tsr_model::props::Target::slide(slide->key);
          } else if (s.target != "deck") {
            // Every target word other than "slide" and "deck" is taken to mean the selected
            // element, so this branch needs a selection.
            if (!session.element)
              return Outcome::failed("no element is selected (move the caret first)");
            target = tsr_model::props::Target::element(*session.element);
          }
          (void)session.set_prop(target, s.key, s.value);
          mark("prop " + s.target + " " + s.key);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, steps::Keyframes>) {
          // The call gives back a failure sentence, or nothing on success, so a value here means
          // that it went wrong. The agent steps below follow the same convention, while the sync,
          // version and remote steps return an expected that is false on failure.
          if (auto failure = write_keyframe_commands(world, s))
            return Outcome::failed(std::move(*failure));
          mark("keyframes \u00b7 " + std::to_string(s.commands.size()) + " commands");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Action>) {  // Commands, menus, dialogs
          auto command = tsr_app_commands::command::Command::decode(s.id);
          // decode reports a bad id as a command of kind Unknown, so the check has to come before
          // the message is written. The step is done once the message is out and does not learn
          // what the command led to.
          if (command.kind() == tsr_app_commands::command::Command::Kind::Unknown) {
            return Outcome::failed("unknown or malformed action: " + s.id);
          }
          world.write_message(std::move(command));
          mark("action " + s.id);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Dismiss>) {
          world.init_resource<tsr_design::popover::PopoverState>().dismiss();
          mark("dismissed the popover");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, steps::Menu>) {
          const auto* bar = world.get_resource<tessarine::menu::MenuBar>();
          // A world without a menu bar and a label that no item has end in the same failure.
          const auto item = bar ? bar->find(s.label) : std::nullopt;
          if (!item) return Outcome::failed("no menu item " + lit(s.label) + " (paths read \"File > Save\")");
          tessarine::menu::activate(world, *item);
          mark("menu " + s.label);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, NativeMenu>) {
          return Outcome::failed("native_menu: only on macOS");
        } else if constexpr (std::is_same_v<T, NativeKey>) {
          // Linux has no native menu bridge to take the key: the modifiers
          // pressed on the first frame are let go again before failing.
          const auto window = primary_window(world);
          // The modifiers go down on attempt 1, attempt 2 waits, and attempt 3 releases them in
          // reverse order and fails. The chord's main key is not sent at all.
          if (attempt == 1 && window) {
            for (const auto& m : s.chord.modifiers)
              send_key(world, key_event(m, window::ButtonState::Pressed, std::nullopt, *window));
          }
          if (attempt < 3) return Outcome::pending();
          if (window) {
            for (auto m = s.chord.modifiers.rbegin(); m != s.chord.modifiers.rend(); ++m)
              send_key(world, key_event(*m, window::ButtonState::Released, std::nullopt, *window));
          }
          return Outcome::failed(
              "native_key: only on macOS, and only the keys of the menus' shortcuts");
        } else if constexpr (std::is_same_v<T, steps::Window>) {  // Windows
          const auto entity = primary_window(world);
          if (!entity) return Outcome::failed("no window");
          if (auto w = world.get_mut<window::Window>(*entity)) {
            // The script gives a logical size while the window is set in physical pixels: 1280
            // wide at a scale of 1.5 becomes 1920. This step resizes the primary window, even when
            // in_window has chosen another one.
            const float scale = w->read().resolution.scale();
            const auto side = [&](float logical) {
              // The lower bound keeps a size of 0 from reaching the window as zero pixels.
              // std::clamp needs three arguments of one type, here the long that lround returns.
              // The braces around UINT32_MAX make the build fail where long is too narrow to hold
              // it, instead of letting the bound wrap.
              return static_cast<std::uint32_t>(
                  std::clamp(std::lround(logical * scale), 1L, long{UINT32_MAX}));
            };
            (*w)->resolution.set_physical(side(s.size.x), side(s.size.y));
          }
          mark("window " + shortest(s.size.x) + "x" + shortest(s.size.y));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, ScaleFactor>) {
          // Unlike the window step, this one follows the window chosen by in_window. A step
          // without a factor sets an empty override, which gives the scale back to the display.
          const auto entity =
              alive_window(world, target_window) ? target_window : primary_window(world);
          if (!entity) return Outcome::failed("no window");
          if (auto w = world.get_mut<window::Window>(*entity))
            (*w)->resolution.set_scale_factor_override(s.factor);
          mark("scale factor " + (s.factor ? shortest(*s.factor) : std::string("the display's")));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, InWindow>) {
          if (s.window == "main") {
            // "main" clears the choice instead of storing the present primary window, so later
            // steps keep following the primary window when another one becomes active.
            target_window.reset();
          } else {
            const auto found = dump::window_named(world, s.window);
            if (!found) {
              return Outcome::failed(
                  "no window is titled " + lit(s.window) +
                  " (open it first; \"main\" is the active one, \"#2\" the second document "
                  "window)");
            }
            target_window = found;
          }
          mark("in window " + s.window);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, CloseWindow>) {
          // The request is sent once, on the first attempt; repeating it would ask the window to
          // close again each frame. Attempts 2 and 3 wait, and attempt 4 completes. The step does
          // not look whether the window has gone, which is why its note speaks only of a request.
          if (attempt == 1) {
            const auto found = named_window(world, s.window);
            if (!found) {
              return Outcome::failed(
                  "no window is titled " + lit(s.window) +
                  " (\"main\" is the active one, \"#2\" the second document window opened)");
            }
            window::write_window_event(world, window::WindowCloseRequested{*found});
          }
          // The request becomes a close in the next frame's update, and the
          // window closes at the start of the frame after it.
          if (attempt < 4) return Outcome::pending();
          mark("close requested for window " + s.window);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, NewWindow>) {
          if (attempt == 1) {
            // Everything is put together before the window opens: the studio takes the deck's
            // properties and then its assets, a given file is loaded into the deck's document and
            // the studio, and only then are both moved into the window. After that move neither
            // local may be used.
            tsr_model::file::Document deck = document::new_deck();
            auto studio = state::Studio::create(std::move(deck.props));
            if (!studio) return Outcome::failed("new_window: " + studio.error());
            (*studio)->assets = std::move(deck.assets);
            if (s.path) (void)document::load_file(s.path->string(), deck.document, *studio);
            new_window = windows::open_document_window(
                world, tsr_document_session::document::EditorDocument{std::move(deck.document)}, std::move(*studio));
          }
          // Checked on every attempt, since the window can close while the step waits for it to
          // become active. An empty new_window fails in the same way.
          if (!new_window || !world.is_alive(*new_window)) return Outcome::failed("new_window: the window went");
          // Opening the window does not make it the primary one at once, so the step waits until
          // it is. Attempts 1 to 119 may be pending; attempt 120 fails. Later steps can then count
          // on acting in the new window.
          if (primary_window(world) != new_window) {
            if (attempt < 120) return Outcome::pending();
            return Outcome::failed("new_window: the new window did not become active");
          }
          const auto* w = world.get<windows::DocumentWindow>(*new_window);
          mark("new window #" + std::to_string(w ? w->number : 0));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, FocusWindow>) {
          // The name is looked up again on every attempt, so a window that closes midway fails the
          // step here. "main" resolves to the current primary window each time, so for it the
          // activation test below is met at once.
          const auto found = named_window(world, s.window);
          if (!found || !world.has<windows::DocumentWindow>(*found))
            return Outcome::failed("no document window is titled " + lit(s.window) +
                                   " (\"main\" is the active one, \"#2\" the second document window opened)");
          if (attempt == 1) {
            // Zero means that the click and the typing have not gone out yet. It doubles as the
            // step's phase, so a value left by an earlier focus step that failed midway must be
            // cleared here.
            focus_input_at = 0;
            windows::focus(world, *found);
          }
          if (focus_input_at == 0) {
            // The first 300 attempts may wait for the activation, and attempt 301 fails. No input
            // is prepared before this holds, because it would reach a window that is not yet
            // active.
            if (primary_window(world) != found) {
              if (attempt <= 300) return Outcome::pending();
              return Outcome::failed("the activation did not end within 300 frames");
            }
            if (!s.click && !s.type) {
              mark(focused_line(world, s.window));
              return Outcome::done();
            }
            // The click and the typing reach the window once it is the
            // active one, in the next frame's batch.
            std::vector<Posted> events;
            if (s.click) {
              events.push_back({posted::CursorMove{*found, ui::Vec2{s.click->x, s.click->y}}});
              events.push_back({posted::LeftButton{*found, true}});
            }
            if (s.type) {
              // The events are gathered in a local list first, so a character that cannot be typed
              // fails the step before the click or any key has been posted. In the batch the
              // typing follows the button press and so comes before its release.
              for (char32_t c : characters(*s.type)) {
                auto keys = typed_key(c, *found);
                if (!keys) return Outcome::failed("cannot type " + quoted_char(c));
                events.push_back({std::move(keys->first)});
                events.push_back({std::move(keys->second)});
              }
            }
            for (auto& event : events) batch.push_back(std::move(event));
            last_system_frame = frame;
            focus_input_at = attempt;
            return Outcome::pending();
          }
          // The button goes up four frames after it went down.
          const std::uint32_t release_at = focus_input_at + 4;
          if (s.click && attempt == release_at) {
            batch.push_back({posted::LeftButton{*found, false}});
            last_system_frame = frame;
          }
          if (s.click && attempt <= release_at) return Outcome::pending();
          focus_input_at = 0;
          mark(focused_line(world, s.window));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Key>) {  // Pointer, keyboard and file input
          const auto target = key_window(world, *this);
          if (!target) return Outcome::failed("no window");
          const auto& chord = s.chord;
          const bool modified = !chord.modifiers.empty();
          const window::KeyModifiers held = held_by(chord);
          // A plain key takes two attempts: down, then up. With modifiers it takes three: the
          // modifiers go down on attempt 1, the key goes down on attempt 2, and attempt 3 lets go
          // of everything. The separate attempts let the application see the modifiers held before
          // the key arrives.
          if (attempt == 1) {
            if (modified) {
              // The held set grows along with the presses, so each modifier's event already counts
              // itself. For Ctrl and Shift, the first event carries Ctrl and the second carries
              // both.
              Chord down;
              for (const auto& m : chord.modifiers) {
                down.modifiers.push_back(m);
                send_key(world, key_event(m, window::ButtonState::Pressed, std::nullopt, *target),
                         held_by(down));
              }
            } else {
              send_key(world,
                       key_event(chord.key, window::ButtonState::Pressed, chord.text, *target),
                       held);
            }
            return Outcome::pending();
          }
          if (modified && attempt == 2) {
            send_key(world,
                     key_event(chord.key, window::ButtonState::Pressed, chord.text, *target), held);
            return Outcome::pending();
          }
          send_key(world,
                   key_event(chord.key, window::ButtonState::Released, std::nullopt, *target),
                   held);
          // Modifiers are let go in reverse order, and each is taken off the list before its event
          // is sent, so the event carries just those still held. The main key has gone up before
          // this with all of them held.
          Chord up = chord;
          while (!up.modifiers.empty()) {
            const KeyName m = up.modifiers.back();
            up.modifiers.pop_back();
            send_key(world, key_event(m, window::ButtonState::Released, std::nullopt, *target),
                     held_by(up));
          }
          mark("key");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Click> || std::is_same_v<T, RightClick> ||
                             std::is_same_v<T, Hover>) {
          constexpr bool hover = std::is_same_v<T, Hover>;
          const auto button = std::is_same_v<T, RightClick> ? ui::PointerButton::Secondary
                                                            : ui::PointerButton::Primary;
          bool shift = false;
          if constexpr (std::is_same_v<T, Click>) shift = s.held.shift;
          // The pointer moves on attempt 1, the button goes down on 3 and up on 5, and the step
          // completes on 6. The idle attempts between give hover and press states a frame to take
          // effect. A hover completes on attempt 3 and leaves the pointer where it is.
          if (attempt == 1) {
            auto found = resolve(world, s.target);
            if (!found) return Outcome::failed(found.error());
            // The window of the resolved target is kept in a member because the press and the
            // release come in later attempts and belong to the same window as the move.
            pointer_window = found->window;
            log("TSR_SCRIPT " + std::to_string(number()) + " \u2026 " +
                (hover ? "hovering " : "clicking ") + found->description + " at " +
                at(found->point));
            wanted_position = found->point;
            // The pointer action takes a distance and not a place, so the last position has to be
            // tracked: from 100,50 to 340,80 it moves by 240,30. Updating pointer_position right
            // away keeps the next step's distance correct.
            const ui::Vec2 delta = wanted_position - pointer_position;
            pointer_position = wanted_position;
            pointer_input(world, ui::PointerAction::move(delta));
            if (shift) hold_shift(world, true);
            return Outcome::pending();
          }
          if constexpr (hover) {
            if (attempt < 3) return Outcome::pending();
            mark("hovering");
            return Outcome::done();
          } else {
            if (attempt == 3) pointer_input(world, ui::PointerAction::press(button));
            if (attempt == 5) pointer_input(world, ui::PointerAction::release(button));
            if (attempt < 6) return Outcome::pending();
            // Shift went down after the move and comes up only here, after the button's release,
            // so that the whole click happens with it held.
            if (shift) hold_shift(world, false);
            mark("clicked");
            return Outcome::done();
          }
        } else if constexpr (std::is_same_v<T, MouseClick>) {
          if (attempt == 1) {
            // Shift goes down before the target is resolved, so the failure path must let it go
            // again; otherwise it would stay held for the steps that follow.
            if (s.held.shift) hold_shift(world, true);
            auto found = resolve(world, s.target);
            if (!found) {
              if (s.held.shift) hold_shift(world, false);
              return Outcome::failed(found.error());
            }
            // mouse_input is handed no position, so wanted_position has to be set before the move.
            // The press on attempt 3 and the release on attempt 5 then happen at the same place.
            wanted_position = found->point;
            log("TSR_SCRIPT " + std::to_string(number()) + " \u2026 mouse clicking " +
                found->description + " at " + at(found->point));
            mouse_input(world, Mouse::Move);
            return Outcome::pending();
          }
          if (attempt == 3) mouse_input(world, Mouse::Press);
          if (attempt == 5) mouse_input(world, Mouse::Release);
          if (attempt < 6) return Outcome::pending();
          if (s.held.shift) hold_shift(world, false);
          mark("mouse clicked");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, MouseDrag>) {
          // At least one frame, since n divides the progress below. With 10 frames and no hold,
          // the mouse moves to the start on attempt 1, presses on 3, moves on 5 to 14, releases on
          // 16 and completes on 18.
          const std::uint64_t n = std::max<std::uint64_t>(s.frames, 1);
          if (attempt == 1) {
            auto from = resolve(world, s.from);
            if (!from) return Outcome::failed(from.error());
            // Both ends are resolved before anything moves, so the drag heads for where the target
            // was at the start, even if the layout shifts under it. The optional offset is added
            // in window units.
            auto to = resolve(world, s.to);
            if (!to) return Outcome::failed(to.error());
            drag_start = from->point;
            drag_end = to->point + (s.by ? ui::Vec2{s.by->x, s.by->y} : ui::Vec2{});
            log("TSR_SCRIPT " + std::to_string(number()) + " \u2026 mouse dragging " +
                from->description + " at " + at(drag_start) + " to " + at(drag_end));
            wanted_position = drag_start;
            mouse_input(world, Mouse::Move);
            return Outcome::pending();
          }
          if (attempt == 3) mouse_input(world, Mouse::Press);
          if (attempt >= 5 && attempt <= n + 4) {
            // The progress starts one step in and ends exactly on the target: with 10 frames,
            // attempt 5 gives 0.1 and attempt 14 gives 1.0.
            const float t = static_cast<float>(attempt - 4) / static_cast<float>(n);
            wanted_position = drag_start + (drag_end - drag_start) * t;
            mouse_input(world, Mouse::Move);
          }
          // The hold adds frames at the end point before the button goes up. With release turned
          // off the button stays down when the step completes, so a later step can look at the
          // drag while it is still going on.
          if (attempt == n + s.hold + 6 && s.release) mouse_input(world, Mouse::Release);
          if (attempt < n + s.hold + 8) return Outcome::pending();
          mark("mouse drag " + at(drag_start) + " \u2192 " + at(drag_end));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Wheel>) {
          if (attempt == 1) {
            auto found = resolve(world, s.at);
            if (!found) return Outcome::failed(found.error());
            wanted_position = found->point;
            mouse_input(world, Mouse::Move);
            return Outcome::pending();
          }
          // The pointer was moved on attempt 1 so that it already rests over the target when the
          // wheel event arrives. The amounts are in pixels, and the event goes to the primary
          // window.
          if (attempt == 3) {
            const auto window = primary_window(world);
            if (!window) return Outcome::failed("no primary window");
            last_system_frame = frame;
            window::write_window_event(
                world, window::MouseWheel{window::MouseScrollUnit::Pixel, s.by.x, s.by.y, *window});
          }
          if (attempt < 5) return Outcome::pending();
          mark("wheel " + at({s.by.x, s.by.y}) + " at " + at(wanted_position));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, FileHover> || std::is_same_v<T, FileDrop>) {
          if (attempt == 1) {
            auto found = resolve(world, s.at);
            if (!found) return Outcome::failed(found.error());
            wanted_position = found->point;
            mouse_input(world, Mouse::Move);
            return Outcome::pending();
          }
          if (attempt == 2) {
            const auto window = primary_window(world);
            if (!window) return Outcome::failed("no primary window");
            std::vector<std::filesystem::path> paths;
            if constexpr (std::is_same_v<T, FileHover>) {
              paths.push_back(s.path);
            } else {
              paths = s.paths;
            }
            const auto kind = std::is_same_v<T, FileHover>
                                  ? window::FileDragAndDrop::Kind::HoveredFile
                                  : window::FileDragAndDrop::Kind::DroppedFile;
            // Each path gets an event of its own, all with the same position, as one drop of
            // several files. They go out on attempt 2, after the pointer has moved there, and the
            // step completes on attempt 5.
            for (const auto& path : paths) {
              window::write_window_event(
                  world, window::FileDragAndDrop{kind, *window, path.string(),
                                                 std::pair{wanted_position.x, wanted_position.y}});
            }
          }
          if (attempt < 5) return Outcome::pending();
          mark("file drag sent");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, FileCancel>) {
          if (attempt == 1) {
            const auto window = primary_window(world);
            if (!window) return Outcome::failed("no primary window");
            // A cancelled hover names neither a file nor a position, so both are left empty.
            window::write_window_event(
                world, window::FileDragAndDrop{
                           window::FileDragAndDrop::Kind::HoveredFileCanceled, *window, {}, {}});
          }
          if (attempt < 4) return Outcome::pending();
          mark("file drag cancelled");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Shot> ||
                             std::is_same_v<T, WindowShot>) {  // Observation
          std::optional<ecs::Entity> window;
          std::string name = s.name;
          bool as_shown = false;
          std::string window_name = "main";
          if constexpr (std::is_same_v<T, WindowShot>) {
            as_shown = s.as_shown;
            window_name = s.window;
          }
          if (attempt == 1) {
            // A plain shot follows the window chosen by in_window, while a window shot goes by its
            // own name and ignores that choice.
            window =
                std::is_same_v<T, Shot>
                    ? (alive_window(world, target_window) ? target_window : primary_window(world))
                    : named_window(world, window_name);
            if (!window) {
              if constexpr (std::is_same_v<T, WindowShot>)
                return Outcome::failed("no window " + lit(window_name));
              return Outcome::failed("no window");
            }
            // Only the document window in front draws; the other document
            // windows keep their last frame. Windows that are not document
            // windows (the settings) draw with their own camera.
            const auto primary = primary_window(world);
            if (std::is_same_v<T, WindowShot> && !as_shown && window != primary &&
                world.has<windows::DocumentWindow>(*window)) {
              return Outcome::failed(
                  "window " + lit(window_name) +
                  " is inactive: nothing draws it (\"as_shown\": true pictures the frame it "
                  "keeps)");
            }
            const std::filesystem::path file = out / (name + ".png");
            std::error_code ignored;
            // An older picture of the same name is removed first, so that it cannot be mistaken
            // for this one. The error is ignored because usually there is no such file.
            std::filesystem::remove(file, ignored);
            const ecs::Entity shot = world.spawn(window::Screenshot::window(*window));
            world.observe(shot, window::save_to_disk(file));
            // The picture is saved by the observer and need not exist when this step ends, so its
            // path is noted as still pending.
            pending_shots.push_back(file);
            if constexpr (std::is_same_v<T, WindowShot>) {
              mark("shot of window " + window_name + (as_shown ? " as shown " : " ") +
                   file.string());
              // A shot of the frame as it stands is done at once. The other shots stay pending and
              // complete on attempt 3.
              if (as_shown) return Outcome::done();
            } else {
              mark("shot " + file.string());
            }
            return Outcome::pending();
          }
          return attempt < 3 ? Outcome::pending() : Outcome::done();
        } else if constexpr (std::is_same_v<T, Dump>) {
          const std::filesystem::path file = out / (s.name + ".txt");
          const std::string report = dump::dump(world, s.name, frame);
          std::ofstream stream(file, std::ios::binary | std::ios::trunc);
          if (stream) stream.write(report.data(), static_cast<std::streamsize>(report.size()));
          // One test after the write is enough for a failed open too, since a stream that did not
          // open is still in a failed state here. The name and the current frame go into the
          // report itself.
          if (!stream) {
            return Outcome::failed("writing " + file.string() + ": " +
                                   std::generic_category().message(errno));
          }
          mark("dump " + file.string());
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Expect>) {
          const auto nodes = dump::walk(world);
          const auto matches = dump::find(nodes, s.text);
          // Presence and absence are judged on this one attempt, without waiting for the text to
          // appear or go. When it should be absent, the failure gives the first match as position
          // and size: corners 10,20 and 110,60 print as "10,20 100x40".
          if (s.present) {
            if (matches.empty()) return Outcome::failed("no visible node matches " + lit(s.text));
            mark(lit(s.text) + " visible (" + std::to_string(matches.size()) + " matches)");
            return Outcome::done();
          }
          if (!matches.empty()) {
            const auto& r = matches.front()->rect;
            return Outcome::failed(lit(s.text) + " is visible at " + whole(r.min.x) + "," +
                                   whole(r.min.y) + " " + whole(r.max.x - r.min.x) + "x" +
                                   whole(r.max.y - r.min.y));
          }
          mark(lit(s.text) + " not visible");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, ExpectDump>) {
          const std::string report = dump::dump(world, "expect_dump", frame);
          std::size_t start = 0;
          // The report is searched line by line, so a text cannot match across a line break. A
          // last line without a break ends at the report's end, and a trailing carriage return is
          // dropped before the search.
          while (start < report.size()) {
            std::size_t end = report.find('\n', start);
            if (end == std::string::npos) end = report.size();
            std::string_view line(report.data() + start, end - start);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (line.find(s.text) != std::string_view::npos) {
              mark("dump contains " + lit(s.text));
              return Outcome::done();
            }
            start = end + 1;
          }
          return Outcome::failed("no dump line contains " + lit(s.text));
          // --- The window's chrome
        } else if constexpr (std::is_same_v<T, steps::Appearance>) {
          using layout::Appearance;
          // The script's appearance and the layout's are separate enums, matched by name here. The
          // using line above makes the short name mean the layout's, so the script's has to be
          // written with its namespace.
          const Appearance wanted = s.appearance == script::Appearance::Light  ? Appearance::Light
                                    : s.appearance == script::Appearance::Dark ? Appearance::Dark
                                                                                 : Appearance::Auto;
          auto chrome = world.resource_mut<layout::Chrome>();
          if (!chrome) return Outcome::failed("the window has no chrome");
          (*chrome)->appearance = wanted;
          mark(std::string("appearance ") + (wanted == Appearance::Light  ? "Light"
                                             : wanted == Appearance::Dark ? "Dark"
                                                                          : "Auto"));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Fold>) {
          layout::PanelFolds{world}.set(s.id, s.open);
          mark("fold " + s.id + " " + (s.open ? "open" : "closed"));
          return Outcome::done();
          // --- File dialogs
        } else if constexpr (std::is_same_v<T, steps::DialogAnswer>) {
          auto files = world.resource_mut<document::Files>();
          if (!files) return Outcome::failed("the run has no file requests");
          std::string said;
          for (const auto& [dialog, path] : s.answers) {
            const auto ask = platform::Ask::from_id(dialog_id(dialog));
            // The answers are stored one by one, so an unknown dialog fails the step after those
            // before it have already been stored.
            if (!ask) return Outcome::failed("no file dialog " + lit(dialog_id(dialog)));
            (*files)->answer(*ask, path);
            // The note reads back the entry just stored, which relies on answer putting it last in
            // the list. An answer without a path stands for a cancelled dialog and prints as
            // "cancel".
            const auto& stored = (*files)->answers.back().second;
            said += (said.empty() ? "" : ", ") + std::string(ask->id()) + " → " +
                    (stored ? stored->string() : std::string("cancel"));
          }
          mark("dialog answers: " + said);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, OpenUrls>) {
          // What the desktop hands over: links hold "://", the rest are paths.
          if (attempt == 1) {
            std::vector<std::filesystem::path> paths;
            std::vector<std::string> links;
            for (const auto& t : s.texts) {
              if (t.find("://") != std::string::npos) {
                links.push_back(t);
              } else {
                paths.emplace_back(t);
              }
            }
            document::inbox::deliver(std::move(paths), links);
          }
          if (attempt < 3) return Outcome::pending();
          std::string joined;
          for (const auto& t : s.texts) joined += (joined.empty() ? "" : ", ") + t;
          mark("open urls: " + joined);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Reopen>) {
          if (attempt == 1) desktop::lifecycle::reopen();
          if (attempt < 3) return Outcome::pending();
          mark("reopen (a click on the Dock icon)");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Terminate>) {
          // The request is made once, and the step completes on attempt 3 without checking that
          // the application ends. A script that needs to know has ExpectQuit for that.
          if (attempt == 1) desktop::lifecycle::terminate();
          if (attempt < 3) return Outcome::pending();
          mark("the system asked to quit");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, StageHover> || std::is_same_v<T, StageClick> ||
                             std::is_same_v<T, StageDoubleClick>) {
          Held held;
          // A double click has no held modifiers among its fields, so it goes out with the default
          // ones.
          if constexpr (!std::is_same_v<T, StageDoubleClick>) held = s.held;
          if (attempt == 1) {
            // The point is converted once and kept, so the later phases stay at the same place in
            // the window even if the slide changes under the pointer.
            auto point = stage_window_point(world, s.point);
            if (!point) return Outcome::failed(point.error());
            wanted_position = *point;
          }
          constexpr bool twice = std::is_same_v<T, StageDoubleClick>;
          // Down on the even attempts (2, and 4 for a double click), up on
          // the odd ones.
          const bool down = attempt % 2 == 0 && attempt <= (twice ? 4u : 2u);
          if constexpr (std::is_same_v<T, StageHover>) {
            // The hover repeats the raised pointer on each of its three attempts and sends no End
            // phase, unlike the clicks and the drag.
            stage_pointer(world, wanted_position, StagePhase::Up, held);
            if (attempt < 3) return Outcome::pending();
            mark("stage pointer at " + at(wanted_position));
            return Outcome::done();
          } else {
            const std::uint32_t last = twice ? 7 : 5;
            if (attempt < last) {
              if (attempt <= (twice ? 5u : 3u))
                stage_pointer(world, wanted_position, down ? StagePhase::Down : StagePhase::Up, held);
              return Outcome::pending();
            }
            stage_pointer(world, wanted_position, StagePhase::End, held);
            mark(std::string(twice ? "stage double click at " : "stage click at ") +
                 at(wanted_position));
            return Outcome::done();
          }
        } else if constexpr (std::is_same_v<T, StageDrag>) {
          // At least one frame, as n is a divisor here too. With 10 frames the pointer arrives on
          // attempt 1, is down from 2 to 12, goes up on 13 and ends on 15.
          const std::uint64_t n = std::max<std::uint64_t>(s.frames, 1);
          if (attempt == 1) {
            const auto from = slide_point(world, s.from);
            const auto to = slide_point(world, s.to);
            if (!from || !to) return Outcome::failed(std::string(kNoStagePoint));
            // The offset is added to the slide point before the conversion, so it is measured in
            // slide units and scales with the stage. In a mouse drag it is added afterwards, in
            // window units.
            const ui::Vec2 by = s.by ? ui::Vec2{s.by->x, s.by->y} : ui::Vec2{};
            const auto start = to_window(world, *from, point_depth(world, s.from));
            const auto end = to_window(world, *to + by, point_depth(world, s.to));
            if (!start || !end) return Outcome::failed("the stage is not shown");
            drag_start = *start;
            drag_end = *end;
            wanted_position = drag_start;
            stage_pointer(world, drag_start, StagePhase::Up, s.held);
            return Outcome::pending();
          }
          if (attempt <= n + 2) {
            // The first pressed attempt has a progress of 0, so the press falls exactly on the
            // start. With 10 frames, attempt 7 is halfway and attempt 12 reaches 1.
            const float t = static_cast<float>(attempt - 2) / static_cast<float>(n);
            wanted_position = drag_start + (drag_end - drag_start) * t;
            stage_pointer(world, wanted_position, StagePhase::Down, s.held);
            return Outcome::pending();
          }
          if (attempt == n + 3) {
            wanted_position = drag_end;
            stage_pointer(world, drag_end, StagePhase::Up, s.held);
          }
          if (attempt < n + 5) return Outcome::pending();
          stage_pointer(world, drag_end, StagePhase::End, s.held);
          mark("stage drag " + at(drag_start) + " \u2192 " + at(drag_end));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, StageRightClick>) {
          if (attempt == 1) {
            auto point = stage_window_point(world, s.point);
            if (!point) return Outcome::failed(point.error());
            // An earlier click may have left another window in pointer_window. It is cleared so
            // that this click is not sent there.
            pointer_window.reset();
            wanted_position = *point;
            const ui::Vec2 delta = wanted_position - pointer_position;
            pointer_position = wanted_position;
            pointer_input(world, ui::PointerAction::move(delta));
            return Outcome::pending();
          }
          // The right click goes through the general pointer input, with the same timing as a
          // right click on an element: move on 1, press on 3, release on 5, complete on 6.
          if (attempt == 3) pointer_input(world, ui::PointerAction::press(ui::PointerButton::Secondary));
          if (attempt == 5) pointer_input(world, ui::PointerAction::release(ui::PointerButton::Secondary));
          if (attempt < 6) return Outcome::pending();
          mark("stage right click at " + at(wanted_position));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Edit>) {
          auto field = form_field(s.key);
          // An unknown key fails before a message is written. For a known one the step is done
          // once the message is out, and the field takes the value when the form handles it.
          if (!field) return unknown_field(s.key);
          world.write_message(tsr_design::form::spec::FormEdit{std::move(*field), s.value, std::nullopt});
          mark("edit " + s.key);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, StepField>) {
          auto field = form_field(s.key);
          if (!field) return unknown_field(s.key);
          // No clamping: the field's own bounds apply when the step lands.
          world.write_message(tsr_design::form::spec::FormStep{std::move(*field), std::nullopt, s.by,
                                                               std::numeric_limits<double>::lowest(),
                                                               std::numeric_limits<double>::max()});
          mark("step " + s.key + " by " + shortest_double(s.by));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Picker>) {
          // The form opens it once the field's control exists.
          world.write_message(tsr_design::form::spec::OpenPickerFor{tsr_design::form::field::FieldId::from(s.field)});
          mark("picker " + s.field);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Sync>) {
          std::optional<ecs::Entity> target;
          // Without a named document the target stays empty, and the sync code decides what that
          // means. A name that does not resolve fails before the sync step has run.
          if (s.document) {
            auto named = document_of(world, *s.document);
            if (!named) return Outcome::failed(named.error());
            target = *named;
          }
          if (auto ran = sync::local::run(s.step, world, target); !ran) return Outcome::failed(ran.error());
          mark("sync " + sync::local::debug_text(s.step));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Version>) {
          if (auto ran = s.step.run(world); !ran) return Outcome::failed(ran.error());
          mark("version " + s.step.debug_text());
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Remote>) {
          // Offline takes precedence: the direction is then neither sent nor mentioned in the
          // note. Otherwise a positive direction is noted as next and any other value as previous.
          auto pressed = s.offline ? agent::live::script_offline(world)
                                   : agent::live::script_press(world, static_cast<std::int8_t>(s.direction));
          if (!pressed) return Outcome::failed(pressed.error());
          mark(s.offline ? "remote offline" : s.direction > 0 ? "remote press next" : "remote press previous");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Capture>) {
          // Loading read the fixture already, so it reads again here.
          auto lists = capture::lists_from_json(s.fixture);
          // The fixture is checked before the driver, so a malformed one is reported as such even
          // in a build that cannot capture.
          if (!lists) return Outcome::failed(lists.error());
          if (!world.get_resource<capture::Driver>()) return unavailable(verb_of(text));
          // The counts are taken before the lists are moved into the world, because the note needs
          // them afterwards.
          const std::size_t windows = lists->windows.size(), displays = lists->displays.size();
          capture::set_fixture(world, std::move(*lists));
          mark("capture: " + std::to_string(windows) + " windows, " + std::to_string(displays) + " displays");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Comment>) {
          std::optional<ecs::Entity> target;
          // The target is chosen as in a sync step: empty when no document is named, and a failed
          // lookup ends the step before the comment code runs.
          if (s.document) {
            auto named = document_of(world, *s.document);
            if (!named) return Outcome::failed(named.error());
            target = *named;
          }
          if (auto ran = sync::comments::run(s.step, world, target); !ran) return Outcome::failed(ran.error());
          mark("comment " + sync::comments::debug_text(s.step));
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, Agent>) {
          // Without the agent's state in the world the step counts as unavailable, and its verb is
          // taken from the step text. The same check opens the other agent steps.
          if (!world.get_resource<agent::session::State>()) return unavailable(verb_of(text));
          if (auto failed = agent::session::script_scene(world, s.scene)) return Outcome::failed(std::move(*failed));
          mark("agent scene " + s.scene);
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, AgentReplay>) {
          if (!world.get_resource<agent::session::State>()) return unavailable(verb_of(text));
          // The turn is handed over with its replies and their delay, and the step completes at
          // once, without waiting for the replies to arrive.
          if (auto failed = agent::session::script_turn(world, s.prompt, s.replies, s.delay_ms))
            return Outcome::failed(std::move(*failed));
          mark("agent asked " + lit(s.prompt) + " (" + std::to_string(s.replies.items().size()) + " replies, " +
               std::to_string(s.delay_ms) + " ms each)");
          return Outcome::done();
        } else if constexpr (std::is_same_v<T, AgentPick>) {
          if (!world.get_resource<agent::session::State>()) return unavailable(verb_of(text));
          // A missing path stands for a picker that was cancelled. The note is written before the
          // pick is passed on, and the step reports no failure of the pick itself.
          mark("agent pick " + (s.path ? s.path->string() : std::string("cancelled")));
          agent::session::script_pick(world, s.path);
          return Outcome::done();
        } else {
          // Verbs whose subsystems this build does not have yet.
          return unavailable(verb_of(text));
        }
      },
      step);
}

}  // namespace tessarine::script
