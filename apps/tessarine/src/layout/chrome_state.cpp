/*
 * Keeps the rules for which panels and sheets are open, which commands may run meanwhile, and how
 * project settings are undone or cancelled. Project settings, the light table and the export sheet
 * exclude each other: opening one closes the other two. Opening project settings records marks in
 * the history, and without sync also a snapshot of the props; cancelling puts that snapshot back,
 * while closing by the setters drops it and keeps the edits.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_blocks/journal.hpp"

namespace tessarine::layout {

using Kind = Command::Kind;

float round_half_away(float value) { return std::round(value); }

// The preferred width yields to the room left by the other panels, but the 132 floor is applied
// last and wins. With a 1000 wide window, the inspector open and no layers, 1000 - 380 - 561
// leaves 59, so the result is 132 even though it does not fit.
float Chrome::navigator_width(float window_width) const {
  if (!navigator) return 0;
  const float available =
      window_width - inspector::layers::width(*this, window_width) - 380 - (inspector ? 561.0f : 0.0f);
  float width = std::min(navigator_preferred_width, available);
  width = std::min(std::max(width, 132.0f), 480.0f);
  return round_half_away(width);
}

bool Chrome::welcome_allows(const Command& command) {
  switch (command.kind()) {
    case Kind::Settings:
    case Kind::Load:
    case Kind::BrowseDocuments:
    case Kind::ImportMarkdown:
    case Kind::OpenShared:
    case Kind::RefreshShared:
    case Kind::OpenRecent:
    case Kind::ClearRecents:
    case Kind::NewDocument:
    case Kind::Quit:
    case Kind::CloseWindow:
    case Kind::CloseFocusedWindow:
    case Kind::CloseTabbedWindow:
    case Kind::FocusWindow:
    case Kind::WindowTab:
    case Kind::MainMenu:
    case Kind::UserGuide:
    case Kind::SetAppearance:
      return true;
    // A new command kind stays blocked on the welcome screen until it is listed above.
    default:
      return false;
  }
}

// True means the command is blocked. The order matters: welcome judges every command, the later
// checks only those that edit content. A slide-arranging command passes the light table but must
// still get past the code animations check.
bool Chrome::covers(const Command& command) const {
  if (welcome) return !welcome_allows(command);
  if (!command.edits_content()) return false;
  if (project_settings || export_sheet) return true;
  if (light_table && !command.arranges_slides()) return true;
  if (code_animations) {
    const Kind k = command.kind();
    return k != Kind::Cut && k != Kind::Paste && k != Kind::Walkthrough;
  }
  return false;
}

void Chrome::set_light_table(bool open) {
  if (open == light_table) return;
  light_table = open;
  if (open) {
    project_settings = false;
    // Dropping the snapshot keeps the edits made in the sheet, since a later cancel then has
    // nothing to restore.
    project_snapshot.reset();
    export_sheet = false;
  }
}

void Chrome::set_export_sheet(bool open) {
  if (open == export_sheet) return;
  export_sheet = open;
  if (open) {
    project_settings = false;
    project_snapshot.reset();
    light_table = false;
  }
}

void Chrome::set_project_settings(bool open, std::uint64_t history_mark) {
  if (open == project_settings) return;
  project_settings = open;
  if (open) {
    project_history_mark = history_mark;
    project_journal_mark = tsr_blocks::journal::next_sequence();
    light_table = false;
    export_sheet = false;
  } else {
    // Changes made in the sheet stay.
    project_snapshot.reset();
  }
}

void Chrome::open_project_settings(state::Studio& studio) {
  auto& session = studio.session();
  // The snapshot is taken again even if the sheet is already open, while the two marks below stay
  // as they were at the first opening.
  if (!studio.sync) {
    project_snapshot = session.props;
    project_session = session.id.value;
    project_edited_at = session.props_edited_at;
  }
  if (!project_settings) {
    project_settings = true;
    project_history_mark = session.props.history_len().first;
    project_journal_mark = tsr_blocks::journal::next_sequence();
    light_table = false;
    export_sheet = false;
  }
  // Keeps the first edit in the sheet from merging with a history step begun before it opened.
  session.props.end_group();
  session.props.break_coalescing();
}

void Chrome::cancel_project_settings(state::Studio& studio) {
  std::optional<tsr_model::props::Props> snapshot = std::exchange(project_snapshot, std::nullopt);
  project_settings = false;
  auto& session = studio.session();
  // A snapshot from another session must not overwrite the props of the current one.
  if (!snapshot || project_session != session.id.value) return;
  const std::uint64_t former = snapshot->revision();
  // Nothing changed since opening: nothing to put back, and no observer
  // should see a change.
  if (former == session.props.revision()) return;
  // Revisions must not run backwards. With a snapshot at 7 and the props now at 9, the restored
  // props get 10, so they count as a change.
  snapshot->raise_revision(session.props.revision() + 1);
  session.restore_project_props(std::move(*snapshot), former, project_edited_at);
}

std::pair<bool, bool> Chrome::project_history_state(const state::Studio& studio) const {
  if (studio.sync) return studio.sync->project_history_state(project_journal_mark);
  const auto& props = studio->props;
  // Undo stops at the depth found on opening. Opened at depth 3, one edit makes 3 < 4 true, and
  // undoing it makes 3 < 3 false.
  return {project_history_mark < props.history_len().first, props.can_redo()};
}

// Fields not copied here keep the value they have in the target, so a new application-wide field
// needs its own line.
void carry_app_fields(const Chrome& from, Chrome& to) {
  to.appearance = from.appearance;
  to.system_dark = from.system_dark;
  to.navigator_aligned = from.navigator_aligned;
  to.editor_cables = from.editor_cables;
  to.autocomplete = from.autocomplete;
  to.window_buttons_end = from.window_buttons_end;
}

std::optional<std::string> describe_kept(const Chrome& chrome) {
  const Chrome base;
  std::vector<std::string> items;
  if (!chrome.navigator) items.emplace_back("navigator closed");
  if (!chrome.inspector) items.emplace_back("inspectors closed");
  if (std::fabs(chrome.inspector_split - base.inspector_split) > 0.005f) {
    char buf[32];
    // 32 bytes hold any long in decimal, so the error code can be ignored. A split of 0.62 is
    // written as 62.
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::lround(chrome.inspector_split * 100));
    (void)ec;
    items.push_back("split " + std::string(buf, end) + "%");
  }
  if (chrome.project_settings)
    items.push_back("project settings on " + std::string(title(chrome.project_tab)));
  if (chrome.light_table) items.emplace_back("light table");
  if (chrome.export_sheet) items.emplace_back("export sheet");
  if (items.empty()) return std::nullopt;
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += " \xC2\xB7 ";
    out += item;
  }
  return out;
}

}  // namespace tessarine::layout
