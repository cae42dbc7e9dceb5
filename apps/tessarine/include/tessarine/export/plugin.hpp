// The export's systems and the two plugins that place them: the export
// commands, the form edits of the export fields, the Markdown copy, the
// start of a job once a destination is chosen, and the per-frame poll that
// shows progress and outcomes on each document's status line.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "deck_runtime/assets.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/editor/clipboard.hpp"
#include "tessarine/export/job.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_export_render/pdf.hpp"
#include "tsr_export_render/render.hpp"
#include "window/input.hpp"

namespace tessarine::engine {
class Engine;
}

namespace tessarine::export_ {

// The sheet's text count for the state dump and the sheet.
struct ExportText {
  static constexpr const char* ecs_type_name = "tessarine::export::ExportText";
  std::string sentence;
  std::string detail;
  friend bool operator==(const ExportText&, const ExportText&) = default;
};

// A print asked for and not yet started, and the commands read so far.
struct StartState {
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
  std::optional<tsr_document_session::SessionId> print;
};

struct CopyState {
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
  editor::clipboard::Clipboard clipboard;
  std::optional<editor::clipboard::Transfer> transfer;
};

// What the text count last counted, and the embedding verdicts it keeps.
struct CountState {
  using Key = std::tuple<plan::Options, tsr_document_session::SessionId, std::uint64_t, std::uint64_t>;
  std::optional<Key> counted;
  tsr_export_render::pdf::FontCache fonts;
};

// Whether Escape was someone else's in the frame before.
struct EscapeState {
  ecs::MessageCursor<window::KeyboardInput> keys;
  bool blocked = false;
};

struct EditState {
  ecs::MessageCursor<tsr_design::form::spec::FormEdit> edits;
};

void requests(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> cursor);
void apply_edits(ecs::World& world, ecs::Local<EditState> state);
void copy_markdown(ecs::World& world, ecs::Local<CopyState> state);
void start(ecs::World& world, ecs::Local<StartState> state);
void poll(ecs::World& world);
// Escape in the primary window closes the export sheet.
void escape(ecs::World& world, ecs::Local<EscapeState> state);
// While the sheet shows PDF: how the selected slides' text goes into the PDF.
void count_text(ecs::World& world, ecs::Local<CountState> state);

// What an export target is.
struct PdfFile {
  std::filesystem::path path;
};
struct PrintFile {
  std::filesystem::path path;  // "presentation.pdf" in its folder
};
struct ImageFolder {
  std::filesystem::path folder;
};
using Destination = std::variant<PdfFile, PrintFile, ImageFolder>;

// The render job of the studio's selected slides for a destination: posed
// pages, the decoded pictures and the target. Errors are the selection's.
std::expected<tsr_export_render::render::RenderJob, std::string> plan_job(engine::Engine& engine,
                                                                          state::Studio& studio,
                                                                          std::span<const tsr_blocks::Block> blocks,
                                                                          deck_runtime::assets::ResolvedSlideImages& images,
                                                                          const plan::Options& options,
                                                                          const Destination& destination);

// The status of a running job: "Exporting 2 of 5…" and the like.
std::string progress_status(const Job& job);

class ExportPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::export::ExportPlugin"; }
};
class DocumentExportPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::export::DocumentExportPlugin"; }
};

}  // namespace tessarine::export_
