/*
 * Builds the command palette's groups of choices and opens the popovers that hang from on-screen
 * buttons. The group functions pair labels with a Command or an inspector message, and
 * palette_groups joins those that fit the current document. open_anchored reads Command messages,
 * finds the button to anchor to and writes a message with the finished popover; open_effects does
 * the same for the effects group alone. The palette and the effects picker share one field name,
 * by which remember_commands recognises their picks and stores them in RecentCommands, the source
 * of the Recent group. Groups are rebuilt at each opening, since some labels depend on layout
 * state.
 */
#include "tessarine/inspector/search.hpp"
#include "tessarine/actions/menus.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/issues.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/toolbar.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/edit_selection.hpp"
#include "tsr_design/action.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tessarine::actions::menus {

namespace {

using Kind = Command::Kind;
namespace cmd = tsr_app_commands::command;
using tsr_design::popover::ListRow;

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is required: std::tolower is undefined for the negative values a
  // plain char can hold in non-ASCII text.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The label of the command's first shortcut row on this platform; a new
// slide's row stands for Insert slide.
std::string hint(const Command& command, bool is_mac) {
  const Command looked = command.kind() == Kind::InsertSlide ? Command(Kind::NewSlide) : command;
  const auto shortcut = shortcuts::shortcut_of(looked, is_mac);
  // A command without a shortcut gives an empty string, which add_with takes to mean no subtitle.
  return shortcut ? shortcut->label(is_mac) : std::string();
}

// Collects the choices of one group in the order they are added. RecentCommands looks choices up
// by value, and here the value is the label, so rewording a label also changes what a remembered
// pick will match.
struct Builder {
  bool is_mac;
  ChoiceGroup group;
  // A command choice: its label is its value, its shortcut its subtitle.
  void add(std::string label, const Command& command) { add_with(std::move(label), command, hint(command, is_mac)); }
  void add_with(std::string label, const Command& command, std::string subtitle) {
    Choice choice = Choice::new_(label, label).with_action(command);
    if (!subtitle.empty()) choice = std::move(choice).with_subtitle(std::move(subtitle));
    group.choices.push_back(std::move(choice));
  }
  ChoiceGroup done(std::string title) {
    group.title = std::move(title);
    // Moves the choices out, so a builder is spent after this call.
    return std::move(group);
  }
};

ChoiceGroup insert_group(bool is_mac) {
  using IK = cmd::InsertKind;
  Builder b{is_mac, {}};
  b.add("Insert slide", Command(Kind::InsertSlide));
  const std::pair<IK::Kind, std::string_view> blocks[] = {
      {IK::Heading, "Heading"}, {IK::Paragraph, "Paragraph"}, {IK::List, "Bulleted list"}, {IK::Quote, "Quote"},
      {IK::Code, "Code"},       {IK::Table, "Table"},         {IK::Image, "Image"},
  };
  // The label is lowered to read on after the verb: "Bulleted list" becomes "Insert bulleted
  // list".
  for (const auto& [kind, label] : blocks) b.add("Insert " + lower(label), Command::Insert(kind));
  // The toolbar's Insert menu offers the same media, shapes and charts.
  for (const auto& [kind, m] : layout::toolbar::media_inserts()) {
    // The subtitle is the media note, where the blocks above show a shortcut.
    b.add_with("Insert " + lower(tsr_blocks::label(m)), Command::Insert(kind), layout::toolbar::media_note(m));
  }
  for (const auto& [kind, label] : layout::toolbar::shape_inserts()) {
    // Going through add_with with an empty subtitle skips the shortcut lookup.
    b.add_with("Insert shape: " + label, Command::Insert(kind), "");
  }
  for (const auto& [kind, label] : layout::toolbar::chart_inserts()) {
    b.add_with("Insert chart: " + label, Command::Insert(kind), "");
  }
  return b.done("Insert");
}

ChoiceGroup goto_group(bool is_mac) {
  using tsr_document_session::Pane;
  Builder b{is_mac, {}};
  b.add("Element inspector", Command::ShowPane(Pane::Element));
  b.add("Slide inspector", Command::ShowPane(Pane::Slide));
  // The File group offers the same command with an ellipsis in its label. The two values differ,
  // so each entry is remembered on its own.
  b.add("Project Settings", Command(Kind::ProjectSettings));
  b.add("Previous slide", Command(Kind::PrevSlide));
  b.add("Next slide", Command(Kind::NextSlide));
  b.add("Show issues", Command(Kind::Issues));
  return b.done("Go to");
}

// The entries are offered whether or not something is selected; the platform only decides which
// shortcut is shown beside them.
ChoiceGroup edit_group(bool is_mac) {
  Builder b{is_mac, {}};
  b.add("Undo", Command(Kind::Undo));
  b.add("Redo", Command(Kind::Redo));
  b.add("Bold", Command(Kind::Bold));
  b.add("Italic", Command(Kind::Italic));
  b.add("Find", Command(Kind::Find));
  b.add("Find and replace", Command(Kind::FindReplace));
  // Their chords are the grouping ones on this table: no hint.
  b.add_with("Find next", Command(Kind::FindNext), "");
  b.add_with("Find previous", Command(Kind::FindPrevious), "");
  b.add("Toggle Vim", Command(Kind::Vim));
  b.add("Clear all overrides", Command(Kind::ClearOverrides));
  b.add("Duplicate selection", Command(Kind::Duplicate));
  b.add("Group selection", Command(Kind::Group));
  b.add("Ungroup", Command(Kind::Ungroup));
  b.add("Copy style", Command(Kind::CopyStyle));
  b.add("Paste style", Command(Kind::PasteStyle));
  b.add("Crop picture", Command(Kind::Crop));
  b.add("Reset crop", Command(Kind::ResetCrop));
  b.add("Remove mask", Command(Kind::RemoveMask));
  return b.done("Edit");
}

ChoiceGroup arrange_group(bool is_mac) {
  using tsr_model::arrange::Align;
  using tsr_model::arrange::Axis;
  using tsr_model::arrange::ZMove;
  Builder b{is_mac, {}};
  // This list sets the order in the palette, and an alignment has to be named here to be offered.
  for (Align a : {Align::Left, Align::Center, Align::Right, Align::Top, Align::Middle, Align::Bottom}) {
    b.add("Align " + lower(tsr_model::arrange::title(a)), Command::AlignElements(a));
  }
  b.add("Distribute horizontally", Command::Distribute(Axis::Horizontal));
  b.add("Distribute vertically", Command::Distribute(Axis::Vertical));
  b.add("Bring to front", Command::Order(ZMove::Front));
  b.add("Bring forward", Command::Order(ZMove::Forward));
  b.add("Send backward", Command::Order(ZMove::Backward));
  b.add("Send to back", Command::Order(ZMove::Back));
  // nullopt names neither state, in keeping with a label that covers both directions; the code
  // that carries out the command has to settle which one applies.
  b.add("Lock or unlock selection", Command::Lock(std::nullopt));
  b.add("Hide or show selection", Command::Hide(std::nullopt));
  return b.done("Arrange");
}

// The toggles here keep one label in either state, unlike those View entries whose wording follows
// the chrome.
ChoiceGroup play_group(bool is_mac) {
  Builder b{is_mac, {}};
  b.add("Play from current slide", Command(Kind::PlayCurrent));
  b.add("Present Fullscreen…", Command(Kind::PresentFullscreen));
  b.add("Play from start", Command(Kind::PlayStart));
  b.add("Preview slide builds", Command(Kind::PlaySlide));
  b.add("Preview transition", Command(Kind::PreviewTransition));
  b.add("Toggle animated background", Command(Kind::ToggleBackgroundAnimation));
  b.add("Toggle presentation view", Command(Kind::TogglePresentationView));
  b.add("Toggle 3D in the Project Settings preview", Command(Kind::ToggleProject3d));
  b.add("Toggle animated background in the Project Settings preview", Command(Kind::ToggleProjectBackground));
  b.add("Toggle presentation webcam", Command(Kind::TogglePresentationCamera));
  b.add("Toggle presenter window", Command(Kind::TogglePresenter));
  return b.done("Play");
}

// Needs the chrome because two labels follow what is open. While the export sheet is showing, its
// entry reads "Close Export", yet the command is still ExportSheet, so that one command has to
// serve for both opening and closing.
ChoiceGroup file_group(const layout::Chrome& c, bool is_mac) {
  Builder b{is_mac, {}};
  b.add("New", Command(Kind::NewDocument));
  b.add("Open…", Command(Kind::Load));
  b.add("Import Markdown…", Command(Kind::ImportMarkdown));
  b.add("Save", Command(Kind::Save));
  // Only the wording depends on whether the edition manages its documents; the command is SaveAs
  // either way.
  b.add(edition::managed_documents() ? "Duplicate" : "Save As…", Command(Kind::SaveAs));
  b.add("Export Tessarine Copy…", Command(Kind::ExportCopy));
  b.add(c.export_sheet ? "Close Export" : "Export…", Command(Kind::ExportSheet));
  b.add("Export Markdown…", Command(Kind::ExportMarkdownSheet));
  b.add(c.project_settings ? "Close Project Settings" : "Project Settings…", Command(Kind::ProjectSettings));
  b.add("Settings…", Command(Kind::Settings));
  return b.done("File");
}

// A label that depends on the chrome names what a pick will do, not the present state: with the
// rulers shown, the entry reads "Hide rulers". The command is the same for both wordings.
ChoiceGroup view_group(const layout::Chrome& c, bool is_mac) {
  Builder b{is_mac, {}};
  b.add("Toggle navigator", Command(Kind::ToggleNav));
  b.add("Toggle inspector", Command(Kind::ToggleInspector));
  b.add("Search settings", Command(Kind::InspectorSearch));
  b.add(c.status_bar ? "Hide Status Bar" : "Show Status Bar", Command(Kind::ToggleStatusBar));
  b.add(c.notes_bar ? "Hide Speaker Notes" : "Show Speaker Notes", Command(Kind::ToggleNotesBar));
  b.add("Toggle keyframes", Command(Kind::Keyframes));
  b.add(c.hide_skipped ? "Show skipped slides" : "Hide skipped slides", Command(Kind::ToggleHideSkipped));
  b.add(c.light_table ? "Close light table" : "Light table", Command(Kind::LightTable));
  b.add("Switch appearance", Command(Kind::Theme));
  b.add("Zoom to fit", Command(Kind::ZoomFit));
  b.add(c.rulers ? "Hide rulers" : "Show rulers", Command(Kind::ToggleRulers));
  b.add(c.guides ? "Hide guides" : "Show guides", Command(Kind::ToggleGuides));
  b.add(c.snap ? "Turn snapping off" : "Turn snapping on", Command(Kind::ToggleSnap));
  b.add("Clear guides", Command(Kind::ClearGuides));
  return b.done("View");
}

// The deck's presets, the effect picker's entries, the theme's shaders and
// Make 3D, for the active group or else the current element: each previews
// on the target while highlighted and, picked, asks the inspector to add it.
ChoiceGroup effects_group(const state::Studio& studio) {
  ChoiceGroup group{"Effects", {}};
  const auto* element = studio->current_element();
  // An active group outranks the element. The fallback of 0 is not reached through palette_groups,
  // which asks for these choices only when there is a current element.
  const std::uint64_t target = studio->active_group().value_or(element ? element->id : 0);
  const auto owner = tsr_model::props::Owner::element(target);
  // One value string feeds the choice, its preview and the AddEffect message, along with the same
  // studio id and owner, so what is previewed is also what gets added.
  const auto add = [&](std::string value, std::string label) {
    auto choice = Choice::new_(value, std::move(label));
    choice.preview = tsr_design::form::context::FormScope::new_(state::EffectPreview{studio->id, owner, value});
    choice.action = tsr_design::action::Action::message(
        tsr_inspector_ui::InspectorAction{tsr_inspector_ui::InspectorAction::AddEffect{studio->id, owner, value}});
    group.choices.push_back(std::move(choice));
  };
  for (const auto& preset : tsr_model::effects::presets(studio->props))
    add(tsr_model::effects::preset_choice(preset.id), "Apply preset: " + preset.name);
  for (const auto& entry : tsr_deck::effects::picker(true))
    add(std::string(entry.id), "Add effect: " + std::string(entry.name));
  // The "theme:" prefix marks a value as a shader of the chosen theme, keeping its key apart from
  // the picker's plain ids. A shader that is null or has no title is listed under its key.
  if (const auto* theme = tsr_model::themes::chosen(studio->props))
    for (const auto& [key, shader] : theme->shaders())
      add("theme:" + key, "Add effect: " + (shader != nullptr && shader->title ? *shader->title : key));
  // Make 3D is offered once: not again while the element already has it,
  // by itself or through its group.
  if (element != nullptr && tsr_document_session::can_make_3d(*studio, tsr_model::props::Target::element(target)) &&
      !tsr_model::effects::make_3d_enabled(studio->props, element->id))
    add("make-3d", "Make 3D");
  return group;
}

ChoiceGroup chart_group(bool is_mac) {
  using cmd::GridEdit;
  Builder b{is_mac, {}};
  // These commands name an edit but no position; resize_grid treats a missing position as the end
  // of the grid.
  for (GridEdit e : {GridEdit::AddRow, GridEdit::RemoveRow, GridEdit::AddColumn, GridEdit::RemoveColumn}) {
    b.add("Chart: " + lower(cmd::chart_title(e)), Command::Grid(e));
  }
  return b.done("Chart");
}

// The single entity with the marker, else none.
template <class Marker>
std::optional<ecs::Entity> single(ecs::World& world) {
  std::optional<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Marker>>()) {
    // A second match gives nullopt instead of the first one found. Callers use the entity as a
    // popover's anchor and open nothing when it is unclear which button is meant.
    if (found) return std::nullopt;
    found = e;
  }
  return found;
}

// Null both when no document is active and when the active entity has no Studio; callers treat the
// two cases alike.
const state::Studio* front_studio(ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  return entity ? world.get<state::Studio>(*entity) : nullptr;
}

// The first `count` characters of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  // Each pass takes one lead byte and the continuation bytes after it, which have the bit pattern
  // 10xxxxxx, so a character is not cut in half. With a count of 2, "né!" is cut at byte 3. Text
  // shorter than the count comes back whole.
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// A hidden notes bar is shown with its notes section open, however it was folded before. If the
// bar is already visible, the section is folded or unfolded instead. The bar ends up shown in both
// cases, so this command does not hide it.
void toggle_notes(ecs::World& world) {
  auto chrome = world.resource_mut<layout::Chrome>();
  if (!chrome) return;
  // Has to be read before notes_bar is set at the end, because the fold logic depends on the
  // earlier state.
  const bool shown = chrome->read().notes_bar;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::NotesForm>>()) {
    if (auto fold = world.get_mut<tsr_design::form::spec::FoldState>(e)) {
      auto& open = (*fold)->open;
      const auto it = open.find("notes");
      // A section without an entry has nothing to flip, so it is opened even when the bar was
      // already shown.
      if (shown && it != open.end()) {
        it->second = !it->second;
      } else {
        open["notes"] = true;
      }
    }
    // Stops after the first notes form; others keep their fold state.
    break;
  }
  (*chrome)->notes_bar = true;
}

}  // namespace

// Keeps the newest value first and each value once: with A, B, C stored, pushing C gives C, A, B.
// The old copy has to go before the insertion, or the value would be listed twice and could push
// another one over the limit.
void RecentCommands::push(std::string value) {
  std::erase(values, value);
  values.insert(values.begin(), std::move(value));
  if (values.size() > kKept) values.resize(kKept);
}

// Turns remembered values back into choices, newest first, by copying them out of the given
// groups, so subtitle and action are up to date. A value that no group offers is left out but
// stays stored: "Show rulers" is missing while the entry reads "Hide rulers", and returns once the
// label does.
std::vector<Choice> RecentCommands::before(const std::vector<ChoiceGroup>& groups) const {
  std::vector<Choice> out;
  for (const std::string& value : values) {
    bool found = false;
    for (const auto& group : groups) {
      for (const auto& choice : group.choices) {
        if (choice.value == value) {
          out.push_back(choice);
          found = true;
          break;
        }
      }
      // The inner break leaves only one loop. Stopping here as well limits each value to its first
      // match.
      if (found) break;
    }
  }
  return out;
}

// Works without a document: a null studio still gives the groups from Insert to View. Effects need
// a current element, Chart needs that element to be a chart, and Settings needs at least one
// choice. The title "Effects" must stay as it is, because open_effects finds the group by it.
std::vector<ChoiceGroup> palette_groups(const state::Studio* studio, const layout::Chrome& chrome, bool is_mac) {
  std::vector<ChoiceGroup> groups;
  groups.push_back(insert_group(is_mac));
  groups.push_back(goto_group(is_mac));
  groups.push_back(edit_group(is_mac));
  groups.push_back(arrange_group(is_mac));
  groups.push_back(play_group(is_mac));
  groups.push_back(file_group(chrome, is_mac));
  groups.push_back(view_group(chrome, is_mac));
  if (studio) {
    if (const auto* element = (*studio)->current_element()) {
      groups.push_back(effects_group(*studio));
      if (element->kind.tag == tsr_model::deck::ElementKind::Chart) groups.push_back(chart_group(is_mac));
    }
    if (auto settings = inspector::search::palette_choices(*studio); !settings.empty())
      groups.push_back(ChoiceGroup{"Settings", std::move(settings)});
  }
  return groups;
}

std::vector<ListRow> issue_rows(const std::vector<tsr_deck::Warning>& warnings, const state::Studio& studio) {
  std::vector<ListRow> rows;
  for (const auto& warning : warnings) {
    ListRow row;
    // Positions count from zero and titles from one, so position 2 reads "Slide 3". The GoTo
    // command further down takes the zero-based number.
    row.title = "Slide " + std::to_string(warning.slide_position + 1);
    if (warning.element) {
      // If the deck does not have the element, the title stays at the slide number alone.
      if (const auto found = studio->deck.element(*warning.element)) {
        // Cuts to 28 characters, not bytes, then drops any whitespace the cut left in front of the
        // closing quote.
        std::string label = first_characters(found->second->label(), 28);
        while (!label.empty() && std::isspace(static_cast<unsigned char>(label.back()))) label.pop_back();
        row.title += " · " + found->second->kind.title() + " \u201C" + label + "\u201D";
      }
    }
    row.detail = warning.message;
    // Only an ASCII first letter is raised, since changing the lead byte of a multi-byte character
    // on its own would corrupt it. The empty test has to come first because the next one reads the
    // first byte.
    if (!row.detail.empty() && static_cast<unsigned char>(row.detail[0]) < 0x80) {
      row.detail[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(row.detail[0])));
    }
    row.button = "Go to";
    row.action = tsr_design::action::Action::from(
        Command::GoTo(static_cast<std::ptrdiff_t>(warning.slide_position), warning.element));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Builds the complete palette and takes out the Effects group, so both places offer the same
// entries. Nothing opens without a current element, as the group is then absent, or without
// exactly one title button to anchor to.
void open_effects(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (!chrome) return;
  auto groups = palette_groups(front_studio(world), *chrome, tsr_design::keyboard::is_mac(world));
  const auto effects = std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g.title == "Effects"; });
  const auto anchor = single<layout::TitleButton>(world);
  if (effects == groups.end() || !anchor) return;
  tsr_design::popover::OpenPicker open;
  open.groups.push_back(std::move(*effects));
  open.anchor = *anchor;
  // Using the palette's field means remember_commands also stores effects picked here, and they
  // can turn up under Recent in the palette.
  open.field = kPaletteField;
  open.rank = true;
  world.write_message(std::move(open));
}

void remember_commands(ecs::World& world,
                       ecs::Local<ecs::MessageCursor<tsr_design::popover::ChoicePicked>> cursor) {
  // Picks are copied out of the queue first, and RecentCommands is borrowed for writing only when
  // there is something to store.
  std::vector<std::string> picked;
  if (auto* queue = world.messages<tsr_design::popover::ChoicePicked>()) {
    cursor->read(*queue, [&](const tsr_design::popover::ChoicePicked& p) {
      // The message carries the field of the picker it came from, so picks made for another field
      // are passed over.
      if (p.field == kPaletteField) picked.push_back(p.choice);
    });
  }
  if (picked.empty()) return;
  auto recent = world.resource_mut<RecentCommands>();
  if (!recent) return;
  // Pushed in the order they were read, so the latest pick ends up in front.
  for (auto& value : picked) (*recent)->push(std::move(value));
}

void open_anchored(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  std::vector<Command> commands;
  // Commands are copied out before the first is handled, because handling one writes messages and
  // changes state in the same world that owns the queue.
  if (auto* queue = world.messages<Command>()) cursor->read(*queue, [&](const Command& c) { commands.push_back(c); });
  for (const Command& c : commands) {
    // Looked up again for each command, since an earlier one such as ToggleNotes may have changed
    // it.
    const auto* chrome = world.get_resource<layout::Chrome>();
    // Commands the chrome covers are dropped here. A missing chrome lets the command through,
    // which is why OpenPalette tests the pointer again before using it.
    if (chrome && chrome->covers(c)) continue;
    switch (c.kind()) {
      case Kind::Issues: {
        const auto anchor = single<layout::IssuesButton>(world);
        const auto* studio = front_studio(world);
        const auto* engine = world.get_resource<engine::Engine>();
        if (!anchor || !studio) break;
        tsr_design::popover::OpenList open;
        open.title = "Issues";
        // The engine is optional: without it the list still opens, with no rows and the text for
        // an empty list. The anchor and the studio are required.
        if (engine) open.rows = issue_rows(engine->issues((*studio)->current), *studio);
        open.empty_text = std::string(kIssuesEmpty);
        open.anchor = *anchor;
        world.write_message(std::move(open));
        break;
      }
      case Kind::OpenPalette: {
        const auto anchor = single<layout::TitleButton>(world);
        if (!anchor || !chrome) break;
        auto groups = palette_groups(front_studio(world), *chrome, tsr_design::keyboard::is_mac(world));
        if (const auto* recent = world.get_resource<RecentCommands>()) {
          // The lookup runs on the groups before Recent is put in front of them, so it searches
          // only the regular entries. With no match the Recent group is left out altogether.
          auto first = recent->before(groups);
          if (!first.empty()) groups.insert(groups.begin(), ChoiceGroup{"Recent", std::move(first)});
        }
        tsr_design::popover::OpenPicker open;
        open.groups = std::move(groups);
        open.anchor = *anchor;
        open.field = kPaletteField;
        open.rank = true;
        world.write_message(std::move(open));
        break;
      }
      case Kind::InsertMenu: {
        const auto anchor = single<layout::InsertButton>(world);
        if (!anchor) break;
        tsr_design::popover::OpenMenu open;
        // These items come from the toolbar's own menu, not from insert_group, so a new block
        // entry in the palette does not appear here by itself.
        open.items = layout::toolbar::insert_menu(tsr_design::keyboard::is_mac(world));
        open.anchor = *anchor;
        open.align_left = true;
        world.write_message(std::move(open));
        break;
      }
      case Kind::ToggleNotes: toggle_notes(world); break;
      // Other commands are read and passed over here, so a new kind does nothing in this function
      // until it gets a case.
      default: break;
    }
  }
}

}  // namespace tessarine::actions::menus
