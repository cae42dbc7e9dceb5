// The file-state texts of the state dump. Their wording and order are fixed:
// the automation driver compares them.
#include <string>
#include <vector>

#include "tessarine/document/controller.hpp"
#include "tessarine/document/processes.hpp"
#include "tessarine/document/windows.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::document {

namespace {

namespace session = tsr_document_session::document;

// The separator is added only once there is text, so a leading empty part leaves none behind: an
// empty part followed by "a" gives just "a".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

// Lists the jobs under way in a fixed order, and returns nothing instead of an empty string when
// there are none.
std::optional<std::string> DocumentFiles::describe() const {
  std::vector<std::string> parts;
  if (dialog) parts.push_back("a file dialog (" + std::string(dialog->first.ask().id()) + ")");
  if (open) parts.emplace_back("an open under way");
  if (save) parts.emplace_back("a save under way");
  if (copy) parts.emplace_back("a copy being exported");
  if (waiting) parts.emplace_back("a step waiting for the window");
  // Both fields are checked because Ctx::autosave clears only first when the document becomes
  // clean, which can leave an old due time behind.
  if (autosave.due && autosave.first) parts.emplace_back("an autosave due");
  if (parts.empty()) return std::nullopt;
  return joined(parts, " \u00b7 ");
}

std::optional<std::string> describe_kept(const WindowFiles& kept) {
  if (!kept.pending_request) return std::nullopt;
  return "unsaved-changes dialog (before " + std::string(label(kept.pending_request->kind)) + ")";
}

// Needs an active document with a Studio. The other components and resources are optional, and
// each has a fallback wording, so the line order stays the same without them.
std::optional<std::string> describe(const ecs::World& world) {
  const auto active = session::active_document_entity(world);
  if (!active) return std::nullopt;
  const auto* studio = world.get<state::Studio>(*active);
  if (!studio) return std::nullopt;
  const auto* doc = world.get<session::EditorDocument>(*active);
  // A document without an editor component is reported as saved.
  const bool edited = doc && studio->dirty(doc->editor.revision());
  const auto& assets = (*studio)->assets;
  std::string out = "document " + dump::literal((*studio)->name()) + " \u00b7 file " +
                    ((*studio)->path ? (*studio)->path->string() : std::string("untitled")) + " \u00b7 " +
                    (edited ? "edited" : "saved") + " \u00b7 " + std::to_string(assets.len()) + " pictures (" +
                    std::to_string(assets.bytes()) + " bytes)";
  if (assets.len() > 0) {
    std::vector<std::string> pictures;
    // A table entry whose blob is null is still listed, with 0 bytes, so the list agrees with the
    // picture count above.
    for (const auto& [name, bytes] : assets.blobs())
      pictures.push_back(name + " (" + std::to_string(bytes ? bytes->size() : 0) + " bytes)");
    out += "\npictures " + joined(pictures, " \u00b7 ");
  }
  const auto* files = world.get_resource<Files>();
  std::vector<std::string> recent;
  if (files)
    for (const auto& path : files->recent) recent.push_back(path.string());
  out += "\nrecent documents " + (recent.empty() ? std::string("none") : joined(recent, " \u00b7 "));
  out += std::string("\nprocess per document ") + (processes::separate() ? "on" : "off");
  // Launches are appended to the process line and left out entirely when there were none, so an
  // ordinary run shows only on or off.
  if (files && !files->launched.empty()) {
    std::vector<std::string> launched;
    for (const auto& launch : files->launched) launched.push_back(launch.describe());
    out += " \u00b7 launched " + joined(launched, " \u00b7 ");
  }
  const auto* window_files = world.get_resource<WindowFiles>();
  // Unlike describe_kept, which returns nothing without a pending request, this writes a line
  // either way, so a reader can tell closed from unknown.
  if (window_files && window_files->pending_request) {
    out += "\nunsaved-changes dialog open (before " + std::string(label(window_files->pending_request->kind)) +
           "): Save \u00b7 Don't Save \u00b7 Cancel";
  } else {
    out += "\nunsaved-changes dialog closed";
  }
  out += std::string("\nfile dialogs ") + (files && files->scripted ? "scripted (none is opened)" : "the system's");
  const auto* jobs = world.get<DocumentFiles>(*active);
  // An open dialog takes precedence over queued answers, so answers still waiting aren't mentioned
  // until it closes.
  if (jobs && jobs->dialog) {
    out += " \u00b7 one is open (" + std::string(jobs->dialog->first.ask().id()) + ")";
  } else if (files && !files->answers.empty()) {
    out += " \u00b7 answers queued: " + joined(files->describe_answers(), ", ");
  } else {
    out += " \u00b7 no answers queued";
  }
  return out;
}

}  // namespace tessarine::document
