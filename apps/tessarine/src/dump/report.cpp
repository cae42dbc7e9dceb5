// The report: its header, the window lines and the application's status
// lines, then the document sections and the UI tree, in their fixed order.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "deck_runtime/slides.hpp"
#include "dump_sections.hpp"
#include "tessarine/agent/live.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/editor/find.hpp"
#include "tessarine/export/plugin.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/windows.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/media_editor.hpp"
#include "tessarine/presentation_options.hpp"
#include "tessarine/dump_ui.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/hud.hpp"
#include "tessarine/inspector/search.hpp"
#include "tessarine/hud/webcam.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/sync/comments.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/picker_preview.hpp"
#include "tessarine/font_picker.hpp"
#include "tessarine/scripting/bridge.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/scripting/host.hpp"
#include "tessarine/scripting/inspector.hpp"
#include "tessarine/scripting/modal.hpp"
#include "tessarine/scripting/preview.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/crop.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/run_status.hpp"
#include "tessarine/windows/state.hpp"
#include "tessarine/windows/tabs.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/space.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/editable.hpp"
#include "tessarine/welcome.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/window.hpp"

namespace tessarine::dump {

namespace {

using ecs::Entity;
using ecs::World;

// The name is passed through literal like the window titles. A document entity without a Studio
// still gets an entry, with "?" as its name, so the windows line keeps its shape.
std::string display_name(const World& world, Entity document) {
  const auto* studio = world.get<state::Studio>(document);
  return literal(studio ? (*studio)->name() : std::string("?"));
}

// Reports the first primary-window entity that also carries a Window, then returns, so at most one
// line is written. With no such entity the line is missing from the report.
void window_line(const World& world, std::string& out) {
  const auto* primaries = world.storage_if<window::PrimaryWindow>();
  if (!primaries) return;
  for (const Entity e : primaries->entities)
    if (const auto* w = world.get<window::Window>(e)) {
      // The resolution is stored in physical pixels, so both sides are divided by the scale to get
      // logical ones: 2400 physical pixels at scale 2 are reported as 1200.
      const float scale = w->resolution.scale();
      out += "window " + shortest(static_cast<float>(w->resolution.physical_width) / scale) + "x" +
             shortest(static_cast<float>(w->resolution.physical_height) / scale) + " @" +
             shortest(scale) + "x\n";
      return;
    }
}

// Writes the presenting line and the two hud lines on every call. The picker preview and the font
// samples in between are there only while their state exists, so a reader of the dump must not
// count lines to find the hud part.
void presenting_line(const World& world, std::string& out) {
  const auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  // Presenting is a marker here: its presence in the world is the answer and its contents are not
  // read. A missing popover resource reads as closed, the same as one with no popover.
  out += std::string("presenting ") + (world.contains_resource<engine::Presenting>() ? "yes" : "no") + " · popover " +
         (popover && popover->has_popover() ? "open" : "closed") + "\n";
  // Only while a picker shows its preview pane.
  if (const auto* preview = picker_preview::playback(world)) {
    // The pane entity comes from the playback state and may no longer carry its PickerPreview
    // component. The field name then becomes "?", while the value and the rectangle are still
    // printed.
    const auto* pane = world.get<tsr_design::popover::PickerPreview>(preview->pane);
    const ui::Rect at = tsr_design::popover::anchor_rect(world, preview->pane);
    out += "picker preview " + (pane ? std::string(pane->field.as_str()) : std::string("?")) + " \"" +
           preview->value + "\"" + (preview->highlighted ? " (highlighted)" : "") + " · " +
           (preview->clock ? "playing" : "ended") + " · pane " + shortest(at.min.x) + " " + shortest(at.min.y) +
           " " + shortest(at.max.x) + " " + shortest(at.max.y) + "\n";
  }
  // The font pickers' rows on screen; "(empty)" marks a sample not filled yet.
  if (const auto* samples = world.get_resource<font_picker::VisibleFontSamples>(); samples && !samples->names.empty()) {
    // Gathers the families whose sample text is still blank, so that the loop over the visible
    // names below can mark them.
    std::vector<std::string> empty;
    // Queries need a mutable world; this one only reads.
    for (auto [e, sample] : const_cast<World&>(world).query<Entity, const tsr_design::popover::PickerFontSample>()) {
      // The sample's text sits on the row's first child. A row with no children, or whose first
      // child has no Text, is not counted as empty, so it gets no mark.
      const auto children = world.children(e);
      const auto* text = children.empty() ? nullptr : world.get<ui::Text>(children.front());
      if (text && text->text.empty()) empty.push_back(sample.family);
    }
    out += "font samples";
    for (std::size_t i = 0; i < samples->names.size(); ++i) {
      const std::string& name = samples->names[i];
      out += (i ? ", " : " ") + name;
      // The match is by family name and not by row, so if two rows show the same family and one of
      // them is blank, each listing of that name is marked.
      if (std::ranges::find(empty, name) != empty.end()) out += " (empty)";
    }
    out += "\n";
  }
  out += hud::describe(world) + "\n";
  out += hud::webcam::describe(world) + "\n";
}

// Says who receives key presses. A live focused entity wins and ends the function; without one the
// answer falls back to the stage and editor flags, so exactly one keyboard line is written per
// dump.
void keyboard_line(const World& world, const state::Studio* studio, std::string& out) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  // The focus resource can still name an entity that has since been removed, so it is checked for
  // life before its components are read. A dead one is treated like no focus.
  if (focus && focus->entity && world.is_alive(*focus->entity)) {
    const Entity e = *focus->entity;
    std::string who = "a text field";
    if (const auto name = field_name(world, e)) who += " (" + *name + ")";
    std::string detail;
    if (const auto* field = world.get<ui::EditableText>(e)) {
      // A masked field never has its selected text copied into the report. It takes the other
      // branch, where just the caret's offset is printed, even while a selection exists.
      if (field->has_selection() && !field->masked) {
        const auto [start, end] = field->selection();
        // substr throws when its start lies past the end of the string, so both ends are limited
        // to the text's size first. The printed offsets stay as stored: with 5 bytes of text and a
        // selection of 3..9, the line says 3..9 and quotes the last 2 bytes.
        const std::size_t from = std::min<std::size_t>(start, field->text.size());
        const std::size_t to = std::min<std::size_t>(end, field->text.size());
        detail = " · selection " + std::to_string(start) + ".." + std::to_string(end) + " \"" +
                 field->text.substr(from, to - from) + "\"";
      } else {
        detail = " · caret " + std::to_string(field->cursor);
      }
    }
    out += "keyboard " + who + detail + "\n";
    return;
  }
  const auto* stage = world.get_resource<stage::Stage>();
  // The order of the tests is the priority. The stage's open text view is tested ahead of the
  // editor's focus, and the stage's plain focus comes last, so a stage that is focused while its
  // text view is open is reported as the text editor.
  const char* who = stage && stage->text_view            ? "the stage text editor"
                    : studio && (*studio)->editor_focus ? "the editor"
                    : stage && stage->focused           ? "the stage"
                                                        : "nothing";
  out += std::string("keyboard ") + who + "\n";
}

// The fields Tab walks through from the focused one.
void tab_order_line(World& world, std::string& out) {
  // Starts from the same focus check as keyboard_line, but writes nothing when there is no live
  // focus or when the order comes back empty.
  const auto* focus = world.get_resource<ui::InputFocus>();
  if (!focus || !focus->entity || !world.is_alive(*focus->entity)) return;
  const auto order = tsr_design::tab::tab_order(world, *focus->entity);
  if (order.empty()) return;
  std::string stops;
  for (const Entity stop : order) {
    if (!stops.empty()) stops += ", ";
    // A stop without a field name is kept as "unnamed", so the number and the order of the stops
    // stay true to what tab_order returned.
    stops += field_name(world, stop).value_or("unnamed");
  }
  out += "tab order [" + stops + "]\n";
}

}  // namespace

namespace {

// "window #{} background · …": what a background window's document is doing,
// when it has a session and an export or an autosaving scripted run.
std::optional<std::string> background_line(const World& world, Entity window, const windows::DocumentWindow& doc) {
  // Works in two stages. The agent, export and version pieces decide whether the line is worth
  // writing; the document and status pieces are added after that decision, so they cannot bring up
  // a line by themselves.
  const auto* studio = world.get<state::Studio>(doc.document);
  if (!studio) return std::nullopt;
  // Pieces are kept in print order. An agent description that begins as idle with 0 rows is
  // dropped here, because otherwise each background document with such an agent would pass the
  // test for an empty list further down.
  std::vector<std::string> pieces;
  // The last export's destination has no source yet.
  if (const auto* agent_state = world.get_resource<agent::session::State>())
    if (auto line = agent::session::describe_background(*agent_state, studio->session().id);
        line && !line->starts_with("agent 0 rows \u00b7 idle"))
      pieces.push_back(std::move(*line));
  if (const auto* slot = world.get<export_::DocumentExport>(doc.document); slot && slot->running())
    pieces.push_back("export " + slot->describe_job());
  const auto* editor = world.get<tsr_document_session::document::EditorDocument>(doc.document);
  // The history this window keeps while another one is in front.
  const auto* kept = world.get<windows::state::WindowState>(window);
  // A window with no kept state, or whose state holds no history, gives a null pointer here, and
  // the version piece is skipped.
  const auto* history = kept ? kept->get<sync::history::History>() : nullptr;
  if (history && history->browsing((*studio)->id))
    pieces.push_back(std::string("browsing a version (") +
                     (editor && editor->editor.is_read_only() ? "read-only" : "writable") + ")");
  const auto* files = world.get_resource<document::Files>();
  // This test has to stay between the two groups of pieces. Moved below the document piece, it
  // would find the list filled for every document that has an editor and would let a line through
  // for each of them.
  if (pieces.empty() && !(files && files->autosave_in_scripted_runs)) return std::nullopt;
  // Whether the document counts as edited is worked out from the editor's current revision, so a
  // document without an editor component gets no such piece.
  if (editor)
    pieces.push_back(std::string("document ") + (studio->dirty(editor->editor.revision()) ? "edited" : "saved"));
  if (const auto* statuses = world.get_resource<windows::run_status::RunStatuses>())
    if (auto status = statuses->of(window).describe()) pieces.push_back("status " + *status);
  std::string out = "window #" + std::to_string(doc.number) + " background";
  for (const auto& piece : pieces) out += " \u00b7 " + piece;
  return out;
}

// "native tabs … · room for the tab bar {} pt", only with a tab group.
std::optional<std::string> tabs_line(const World& world) {
  const auto* tabs = world.get_resource<windows::tabs::NativeTabs>();
  if (!tabs) return std::nullopt;
  // The tab group knows its windows as entities, so this callback turns each into the document
  // number used elsewhere in the report. A window that shows no document gives no number.
  auto text = tabs->describe([&](Entity w) -> std::optional<std::uint32_t> {
    const auto* doc = world.get<windows::DocumentWindow>(w);
    return doc ? std::optional<std::uint32_t>(doc->number) : std::nullopt;
  });
  if (!text) return std::nullopt;
  float room = 0;
  // The room is read from the first TabBarSpace node, and just when its height is given in pixels.
  // With no such node, or with a height in another unit, the line reports 0.
  if (const auto* spaces = world.storage_if<layout::TabBarSpace>(); spaces && !spaces->entities.empty())
    if (const auto* node = world.get<ui::Node>(spaces->entities.front()); node && node->height.unit == ui::Val::Unit::Px)
      room = node->height.value;
  return *text + " \u00b7 room for the tab bar " + shortest(room) + " pt";
}

}  // namespace

// Goes through the windows once and fills three lists: document windows, other windows, and the
// extra lines for document windows that are not primary. Everything is sorted before it is
// written, so the output does not depend on the order in which the windows are stored.
void describe_windows(const World& world, std::string& out) {
  std::vector<std::pair<std::uint32_t, std::string>> documents;
  std::vector<std::string> others;
  std::vector<std::pair<std::uint32_t, std::string>> background;
  const auto* activation = world.get_resource<windows::Activation>();
  if (const auto* windows = world.storage_if<window::Window>()) {
    for (std::size_t i = 0; i < windows->entities.size(); ++i) {
      // Entities and values are parallel arrays: the same index gives a window and its entity.
      const Entity e = windows->entities[i];
      const window::Window& w = windows->values[i];
      const auto* doc = world.get<windows::DocumentWindow>(e);
      if (!doc) {
        others.push_back(literal(w.title) + " (not a document window)");
        continue;
      }
      const bool primary = world.has<window::PrimaryWindow>(e);
      std::string states = primary ? "active" : "inactive";
      // These marks are added independently of active or inactive, so one window can carry several
      // of them.
      if (activation && activation->pending() == e) states += " \u00b7 activating";
      if (activation && activation->dimmed(e)) states += " \u00b7 dimmed";
      // The number is stored next to the text so that the sort compares numbers first. Sorting the
      // texts alone would put #10 ahead of #2.
      documents.emplace_back(doc->number, "#" + std::to_string(doc->number) + " " +
                                              literal(w.title) + " (" + states + " · document " +
                                              display_name(world, doc->document) + ")");
      // The primary window is left out because what it holds is reported by the main sections of
      // dump. For the others this shows what is being kept for their return.
      if (!primary) {
        std::vector<std::string> kept;
        if (auto state = windows::state::describe(world, e); state && !state->empty()) kept.push_back(*state);
        if (const auto* jobs = world.get<document::DocumentFiles>(doc->document))
          if (auto text = jobs->describe()) kept.push_back(*text);
        std::string keeps;
        for (const auto& part : kept) keeps += (keeps.empty() ? "" : " \u00b7 ") + part;
        // The "keeps" line is written even when there is nothing to list, so each inactive
        // document window has one.
        background.emplace_back(doc->number, "window #" + std::to_string(doc->number) + " keeps " +
                                                 (keeps.empty() ? std::string("nothing open") : keeps));
        if (auto line = background_line(world, e, *doc)) background.emplace_back(doc->number, std::move(*line));
      }
    }
  }
  std::sort(documents.begin(), documents.end());
  std::sort(others.begin(), others.end());
  // Pairs with the same number are ordered by their text. Window #2's "background" line therefore
  // comes out ahead of its "keeps" line, although it was added after it.
  std::sort(background.begin(), background.end());
  std::string list;
  for (const auto& [n, text] : documents) list += (list.empty() ? "" : " · ") + text;
  for (const auto& text : others) list += (list.empty() ? "" : " · ") + text;
  std::string suffix;
  // The separator is needed just when other windows were listed. No windows at all gives "windows
  // 0: no document window", while a lone panel is followed by " · no document window".
  if (documents.empty()) suffix = others.empty() ? "no document window" : " · no document window";
  out +=
      "windows " + std::to_string(documents.size() + others.size()) + ": " + list + suffix + "\n";
  if (auto tabs = tabs_line(world)) out += *tabs + "\n";
  for (const auto& [n, text] : background) out += text + "\n";
  if (const auto* attention = world.get_resource<windows::run_status::Attention>())
    if (auto text = attention->describe()) out += *text + "\n";
  // The quit review's line waits for a description of the review.
}

namespace {

// The presentation's script world and its scene.
void script_session_lines(World& world, std::string& out) {
  // Both lines depend on a running session: a scene without one is not reported. A session without
  // a scene is described with a journal length of 0.
  const auto* host = world.get_resource<scripting::host::ScriptHost>();
  if (host == nullptr || !host->session) return;
  const auto* scene = world.get_resource<scripting::bridge::ScriptScene>();
  out += host->session->describe(scene ? scene->journal.size() : 0) + "\n";
  if (scene) out += scene->describe() + "\n";
}

void script_log(World& world, std::string& out) {
  const auto* host = world.get_resource<scripting::host::ScriptHost>();
  if (host == nullptr || !host->session) return;
  const auto& log = host->session->runner.log();
  // The heading is written for a session with an empty log too, as "(0 lines)". That tells a
  // silent script apart from no script, where the whole section is missing.
  out += "## script log (" + std::to_string(log.size()) + " lines)\n";
  for (const auto& entry : log) out += "  " + entry + "\n";
}

// The inspector's scripts, the script editor, and the editor preview's
// scripts and their scene.
void script_lines(World& world, const state::Studio* studio, std::string& out) {
  // Just the inspector part needs a document. The modal and the preview are resources of the world
  // and are reported without one; an empty preview scene is skipped.
  if (studio)
    for (const auto& line : scripting::inspector::describe(studio->session())) out += line + "\n";
  if (const auto* modal = world.get_resource<scripting::modal::ScriptModal>()) out += modal->describe() + "\n";
  if (const auto* scripts = world.get_resource<scripting::preview::PreviewScripts>())
    out += scripts->describe() + "\n";
  if (const auto* scene = world.get_resource<scripting::bridge::PreviewScene>(); scene && !scene->scene.is_empty())
    out += "preview " + scene->scene.describe() + "\n";
}

// The media editor's sheet.
void media_editor_line(World& world, std::string& out) {
  // Two independent lines, one for the media editor and one for the presentation options. Each is
  // written while its resource is in the world.
  if (const auto* editor = world.get_resource<media_editor::MediaEditor>()) out += editor->describe() + "\n";
  if (const auto* options = world.get_resource<presentation_options::Modal>()) out += options->describe() + "\n";
}

}  // namespace

// Builds the whole report in one string by calling the sections one after another. The order of
// the calls is the order of the text, so moving a call changes the dump for whoever compares two
// of them.
std::string dump(World& world, std::string_view label, std::uint64_t frame) {
  std::string out =
      "# Tessarine dump " + literal(label) + " (frame " + std::to_string(frame) + ")\n";
  window_line(world, out);
  describe_windows(world, out);

  // The document, its Studio and its editor are looked up once and reused down to the blocks
  // section. Each can be null. The sections in between must not remove these components, since the
  // raw pointers would then dangle.
  const auto document = tsr_document_session::document::active_document_entity(world);
  const state::Studio* studio = document ? world.get<state::Studio>(*document) : nullptr;
  const auto* editor_document =
      document ? world.get<tsr_document_session::document::EditorDocument>(*document) : nullptr;
  const tsr_blocks::Editor* editor = editor_document ? &editor_document->editor : nullptr;

  dump_videos(world, current_slide(world), out);
  dump_presented::write(world, out);
  if (studio) dump_space(world, *studio, out);
  media_editor_line(world, out);
  slide_textures(world, out);
  describe_depth_planes(world, out);
  dump_memory(world, out);
  if (studio) sync::comments::dump(*studio, out);
  if (studio && studio->sync) out += studio->sync->dump() + "\n";
  // The history is shared by the world and is asked by document id, so it needs both the resource
  // and a Studio.
  if (const auto* history = world.get_resource<sync::history::History>(); history && studio)
    if (auto line = history->dump((*studio)->id)) out += *line + "\n";
  describe_chrome(world, out);
  presenting_line(world, out);
  script_session_lines(world, out);
  script_log(world, out);
  keyboard_line(world, studio, out);
  tab_order_line(world, out);
  if (auto find = editor::find::describe(world)) out += *find + "\n";
  // The window title is read here and written after the documents line.
  std::optional<std::string> title_line;
  if (const auto* shown = world.get_resource<document::WindowDocument>()) {
    const auto primary = windows::primary_window(world);
    // With no primary window the title is written as an empty literal, and the edited mark and the
    // represented file are still reported.
    const auto* w = primary ? world.get<window::Window>(*primary) : nullptr;
    title_line = "window title " + literal(w ? w->title : std::string()) + " \u00b7 " +
                 (shown->edited ? "edited" : "not edited") + " \u00b7 represents " +
                 (shown->path ? shown->path->string() : std::string("no file")) + "\n";
  }
  if (const auto* stage = world.get_resource<stage::Stage>()) {
    out += stage->describe_gesture() + "\n";
    out += stage::crop::describe(stage->crop) + "\n";
  }
  out += inspector::search::describe(world) + "\n";
  if (const auto* settings = world.get_resource<settings::Settings>()) out += settings->describe() + "\n";
  if (auto welcome = welcome::describe(world)) out += *welcome + "\n";
  if (auto documents = document::describe(world)) out += *documents + "\n";
  if (title_line) out += *title_line;
  project_settings_line(world, studio, out);
  if (const auto* view = world.get_resource<keyframes::KeyframeView>(); view && studio)
    for (const auto& line : keyframes::describe(*view, *studio)) out += line + "\n";
  if (const auto* exporting = world.get_resource<export_::Export>()) {
    const auto* slot = document ? world.get<export_::DocumentExport>(*document) : nullptr;
    // Stands in for a document that has no export state, or for no document at all, so that the
    // export line keeps its form whenever the Export resource exists.
    const export_::DocumentExport idle;
    out += exporting->describe(world.get_resource<layout::Chrome>(), world.get_resource<export_::ExportText>(),
                               slot ? *slot : idle) +
           "\n";
  }

  {
    const auto* agent_state = world.get_resource<agent::session::State>();
    // The agent line is present in every dump. Without a session resource it says so in words.
    out += (agent_state ? agent::session::describe(*agent_state) : std::string("agent no session")) + "\n";
    out += agent::panel::describe(world) + "\n";
  }
  if (const auto* remote = document ? world.get<agent::live::LiveRemote>(*document) : nullptr)
    if (auto line = remote->describe()) out += *line + "\n";
  script_lines(world, studio, out);

  if (studio) describe_slides(world, *studio, editor, out);
  // Rulers, like issues and project settings, are called even without a document and receive the
  // null pointer, while the sections guarded by a test are skipped.
  describe_rulers(world, studio, out);
  if (studio) describe_status(*studio, out);
  if (studio) describe_code_steps(world, *studio, out);
  describe_issues(world, studio, out);
  describe_form_values(world, out);
  describe_menus(world, out);
  describe_open_menu(world, out);
  if (editor) describe_blocks(*editor, out);

  // The tree is walked after the other sections and handed over as a flat list, in which each
  // node's depth carries the nesting.
  const auto nodes = walk(world);
  out += ui_section(world, nodes);
  return out;
}

}  // namespace tessarine::dump
