/*
 * Takes an export from a command to a finished file, folder or printout while the app keeps
 * drawing. The Export resource holds the current plan, and a DocumentExport slot on each document
 * entity holds its running job and last result. Commands and form edits change the sheet and the
 * plan, then start waits for a destination or a print request, builds the pages and puts a spawned
 * job in the slot. In later frames poll takes the job's outcome, prints it or hands the file over,
 * and ends the slot. The order matters: requests runs before the document file handling and start
 * after it. Movies only have their destination passed on here.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ecs/app.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/export/cancel_button.hpp"
#include "tessarine/export/lengths.hpp"
#include "tessarine/export/movie.hpp"
#include "tessarine/export/plugin.hpp"
#include "tessarine/export/sheet.hpp"
#include "tessarine/pictures.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_export_render/pdf.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "tsr_design/popover.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::export_ {

namespace {

using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using plan::Value;
namespace session = tsr_document_session::document;
namespace render = tsr_export_render::render;

// Prefers the clock in the DeadlineClock resource, so code that replaces that clock also controls
// the times poll records; without one it falls back to the steady clock.
Instant now_of(const ecs::World& world) {
  const auto* clock = world.get_resource<tsr_ui_schedule::DeadlineClock>();
  return clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
}

// Copies the unread commands out so callers can change the world while looping over them. Each
// system passes its own cursor, so requests, copy_markdown and start all see the same command
// independently. A missing queue gives an empty list.
std::vector<Command> read_commands(ecs::World& world, ecs::MessageCursor<Command>& cursor) {
  std::vector<Command> out;
  if (auto* queue = world.messages<Command>()) cursor.read(*queue, [&](const Command& c) { out.push_back(c); });
  return out;
}

// The presence of the resource is the whole signal; its contents are not looked at.
bool presenting(const ecs::World& world) { return world.get_resource<engine::Presenting>() != nullptr; }

// Writes the status only when it differs, so an unchanged line keeps its age.
void show(state::Studio& studio, const std::string& text, bool error) {
  if (studio->status == text && studio->status_error == error) return;
  studio->set_status(text, error);
}

// An entity without a slot counts as not running.
bool document_running(const ecs::World& world, ecs::Entity entity) {
  const auto* slot = world.get<DocumentExport>(entity);
  return slot && slot->running();
}

// Anything that is neither a bool nor a number goes in as its display text, leaving it to the
// plan's set to accept or refuse it.
Value value_of(const tsr_model::props::PropValue& prop) {
  if (prop.is_bool()) return Value::Bool(prop.as_bool().value_or(false));
  if (prop.is_number()) return Value::Num(prop.as_f64().value_or(0.0));
  return Value::Text(prop.display());
}

}  // namespace

// The checks run from most to least specific: a requested cancel hides the counts even while the
// job is still winding down, and a print never shows page numbers.
std::string progress_status(const Job& job) {
  const auto [done, total] = job.progress().progress();
  if (job.progress().cancelled()) return "Cancelling the export\u2026";
  if (job.printing()) return "Preparing to print\u2026";
  // A total of zero gives nothing to count against; the last line would otherwise read "Exporting
  // 0 of 0".
  if (total == 0) return "Exporting\u2026";
  // The total is only an estimate for a movie, so it is raised to the frames already done: 130
  // done of an estimated 120 reads "frame 130 of about 130".
  if (job.movie())
    return "Exporting movie\u2026 frame " + std::to_string(done) + " of about " + std::to_string(std::max(done, total));
  // Names the page being worked on, not the pages finished: 2 done of 10 reads "3 of 10". The min
  // keeps the moment after the last page at "10 of 10" instead of "11 of 10".
  return "Exporting " + std::to_string(std::min(done + 1, total)) + " of " + std::to_string(total) + "\u2026";
}

// Handles the sheet, run and cancel commands. No rendering begins here; ExportRun only clears the
// old result and reports why an export can't go ahead, and start does the work once a destination
// is known.
void requests(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  // Documents made before the plugin was added get their slot here.
  std::vector<ecs::Entity> bare;
  for (const auto& [entity, studio] : world.query<ecs::Entity, const state::Studio>()) {
    (void)studio;
    if (!world.has<DocumentExport>(entity)) bare.push_back(entity);
  }
  // Slots are inserted after the query has finished, because adding a component during the loop
  // would change the storage being walked.
  for (const ecs::Entity entity : bare) world.insert(entity, DocumentExport{});
  const auto commands = read_commands(world, *cursor);
  for (const Command& c : commands) {
    switch (c.kind()) {
      case Kind::ExportSheet:
        if (presenting(world)) break;
        // Toggles, so the same command opens and closes the sheet; the Markdown command below only
        // ever opens it.
        if (auto chrome = world.resource_mut<layout::Chrome>()) (*chrome)->set_export_sheet(!(*chrome)->export_sheet);
        break;
      case Kind::ExportMarkdownSheet:
        if (presenting(world)) break;
        if (auto exporting = world.resource_mut<Export>()) {
          // A plan already set to Markdown is left alone, so its other options and its value stay
          // untouched.
          if ((*exporting)->options.format != plan::Format::Markdown)
            (*exporting)->options.format = plan::Format::Markdown;
        }
        if (auto chrome = world.resource_mut<layout::Chrome>()) (*chrome)->set_export_sheet(true);
        break;
      case Kind::ExportRun: {
        const auto entity = session::active_document_entity(world);
        const auto* exporting = world.get_resource<Export>();
        if (!entity || !exporting) break;
        auto slot = world.get_mut<DocumentExport>(*entity);
        auto studio = world.get_mut<state::Studio>(*entity);
        if (!slot || !studio) break;
        (*slot)->last.reset();
        (*slot)->announce = false;
        // The plan's own objections come first, including a job already running for this document;
        // the movie check applies only when there are none.
        if (const auto problem = exporting->problem(studio->read(), slot->read().running())) {
          (*studio)->session().set_status(*problem, true);
        } else if (presenting(world) && exporting->options.format == plan::Format::Movie) {
          (*studio)->session().set_status("Stop presenting to export a movie", true);
        }
        break;
      }
      // Cancelling only raises a flag on the shared progress. The job stays in its slot until poll
      // takes its outcome, so the status reads "Cancelling the export…" in the meantime.
      case Kind::ExportCancel: {
        const auto entity = session::active_document_entity(world);
        if (!entity) break;
        if (const auto* slot = world.get<DocumentExport>(*entity); slot && slot->job) slot->job->progress().cancel();
        break;
      }
      default: break;
    }
  }
}

// Applies form edits to a copy of the plan and writes it back only if it ended up different, so
// edits that change nothing don't touch the Export resource.
void apply_edits(ecs::World& world, ecs::Local<EditState> state) {
  std::vector<tsr_design::form::spec::FormEdit> edits;
  if (auto* queue = world.messages<tsr_design::form::spec::FormEdit>())
    state->edits.read(*queue, [&](const auto& e) { edits.push_back(e); });
  if (edits.empty()) return;
  auto* exporting = world.get_resource<Export>();
  if (!exporting) return;
  plan::Options options = exporting->options;
  std::optional<std::string> error;
  for (const auto& edit : edits) {
    const auto field = plan::field_of(edit.key);
    // Form edits arrive through one shared message type, so a key that names no export field is
    // skipped without an error.
    if (!field) continue;
    // An edit without a value is passed on as an empty optional, not dropped; set decides what
    // that means for the field.
    const std::optional<Value> value = edit.value ? std::optional<Value>(value_of(*edit.value)) : std::nullopt;
    // A refused edit doesn't stop the ones after it. When several fail, the status shows the last
    // error.
    if (auto set = options.set(*field, value); !set) error = set.error();
  }
  if (error) {
    if (const auto entity = session::active_document_entity(world))
      if (auto studio = world.get_mut<state::Studio>(*entity)) (*studio)->session().set_status(*error, true);
  }
  if (options != exporting->options)
    if (auto live = world.resource_mut<Export>()) (*live)->options = std::move(options);
}

// Works across frames: a CopyMarkdown command starts a clipboard write, and the transfer kept in
// the system's local state is polled until it has an answer.
void copy_markdown(ecs::World& world, ecs::Local<CopyState> state) {
  const auto commands = read_commands(world, state->commands);
  const bool asked = std::ranges::any_of(commands, [](const Command& c) { return c.kind() == Kind::CopyMarkdown; });
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto* exporting = world.get_resource<Export>();
  const auto entity = session::active_document_entity(world);
  // The command counts only while the sheet is open on the Markdown format; otherwise it is read
  // and dropped, so it can't fire later when the sheet opens.
  if (asked && chrome && chrome->export_sheet && exporting && exporting->options.format == plan::Format::Markdown &&
      entity) {
    const auto* doc = world.get<session::EditorDocument>(*entity);
    const auto* studio = world.get<state::Studio>(*entity);
    if (doc && studio) {
      const auto& blocks = doc->editor.blocks();
      editor::clipboard::Contents contents;
      contents.text = exporting->options.markdown.render(*studio, std::span(blocks.data(), blocks.size()));
      state->transfer = state->clipboard.write(world, contents);
    }
  }
  if (!state->transfer) return;
  auto done = state->transfer->poll();
  if (!done) {
    // Asks for another frame, since an idle window might not draw again and the transfer would go
    // unpolled.
    world.write_message(ecs::RequestRedraw{});
    return;
  }
  // Cleared before looking for a document, so an answered transfer isn't polled again even when no
  // document is active to show the result.
  state->transfer.reset();
  if (!entity) return;
  if (auto studio = world.get_mut<state::Studio>(*entity)) {
    if (*done)
      (*studio)->session().set_status("Markdown copied to clipboard", false);
    else
      (*studio)->session().set_status("Could not copy Markdown: " + done->error(), true);
  }
}

// Builds everything the render job needs while the document is at hand: posed slides, file names,
// picture decoders, target and pixel size. Nothing is drawn or written here. Fails only when the
// page selection does, with that error as the message.
std::expected<render::RenderJob, std::string> plan_job(engine::Engine& engine, state::Studio& studio,
                                                       std::span<const tsr_blocks::Block> blocks,
                                                       deck_runtime::assets::ResolvedSlideImages& images,
                                                       const plan::Options& options, const Destination& destination) {
  // Printing also goes through a PDF, so every destination except an image folder counts as one.
  const bool pdf = !std::holds_alternative<ImageFolder>(destination);
  const bool plain = pdf && options.pdf_text == tsr_export_render::PdfText::Plain;
  const auto converted = engine.export_deck(studio, blocks, images, plain);
  const auto& slides = studio->deck.slides;
  const auto selected = options.selection(skipped(studio), slides.size(), studio->current);
  if (!selected) return std::unexpected(selected.error());

  render::RenderJob job;
  const bool jpeg = options.image_format == plan::ImageFormat::Jpeg;
  const bool per_build = pdf && options.pdf_pages == plan::PdfPages::PerBuildStep;
  for (const std::size_t i : *selected) {
    // The selection holds deck positions, and a position must exist in both the converted maps and
    // the deck. Slides without a converted counterpart are left out without an error.
    if (i >= converted.maps.size() || i >= slides.size()) continue;
    const auto& map = converted.maps[i];
    const auto* found = converted.deck.slide(map.render_slide);
    if (found == nullptr) continue;
    deck_model::Slide slide = tsr_deck::spatial::with_flat_backdrop(studio->props, *found);
    // Pins the slide's procedural time to zero, so a page doesn't depend on when the export ran.
    slide.set_procedural_time(0.0F);
    // Uses the slide's place in the deck, not in the selection: exporting only slides 3 and 5
    // passes 3 and 5 to the name, not 1 and 2.
    const std::string name = plan::file_name(i + 1, slides.size(), slides[i].title(), jpeg ? "jpg" : "png");
    const auto steps = tsr_deck::steps(studio->props, slides[i]);
    if (per_build) {
      const PageStates states = page_states(studio, i, true);
      // The range includes its last state, so states 0 to 3 give four pages. The count check is
      // needed because an empty range could still satisfy first <= last.
      for (std::uint32_t s = states.first; states.count() > 0 && s <= states.last; ++s) {
        // The infinite time asks for each step as it stands once its animation has run out, rather
        // than caught halfway.
        const auto state = tsr_deck::pose::BuildState::at(steps, s, std::numeric_limits<float>::infinity());
        render::Page page{tsr_deck::pose::pose_builds(slide, map, state, true), std::nullopt, name};
        // Only the page with the final state carries the map, so a slide spread over four pages
        // supplies it once instead of four times.
        if (s == states.last) page.map = map;
        job.pages.push_back(std::move(page));
      }
    } else {
      tsr_deck::pose::apply_walkthroughs(slide, map, steps);
      // Images have no use for the map, so only PDF pages take it along.
      job.pages.push_back(render::Page{std::move(slide), pdf ? std::optional(map) : std::nullopt, name});
    }
  }
  // The window's pictures are decoded on the export's thread as its pages
  // draw them, within the picture budget, not all before the first page.
  auto pictures = engine.deck_pictures(images);
  job.images = std::move(pictures.held);
  // Held by a shared pointer so that copies of the decode callback below all use the same jobs and
  // keep them alive after this method returns.
  auto jobs = std::make_shared<std::map<deck_model::AssetId, tessarine::pictures::DecodeJob>>();
  for (auto& decode : pictures.jobs) {
    job.pictures.assets.push_back(decode.asset);
    // The id is copied first because the whole decode record, id included, is moved into the map.
    const auto asset = decode.asset;
    jobs->emplace(asset, std::move(decode));
  }
  job.pictures.budget = tessarine::pictures::kPictureBudgetBytes;
  // Runs later, when the render job asks for a picture. An id that was never registered gives an
  // error instead of an empty picture.
  job.pictures.decode = [jobs](deck_model::AssetId asset) -> std::expected<deck_comp::ImageData, std::string> {
    const auto found = jobs->find(asset);
    if (found == jobs->end()) return std::unexpected(std::string("the picture is not in the export"));
    return tessarine::pictures::decode_job(found->second);
  };
  if (const auto* folder = std::get_if<ImageFolder>(&destination)) {
    job.target = render::Images{folder->folder, jpeg};
  } else {
    render::Pdf target;
    // A chosen path gets the pdf extension, and start applies the same helper to the delivery
    // path; the two must stay alike or the hand-over would look for a file that was not written.
    // The print path already ends in pdf.
    target.path = std::holds_alternative<PdfFile>(destination) ? with_extension(std::get<PdfFile>(destination).path, "pdf")
                                                               : std::get<PrintFile>(destination).path;
    target.title = studio->title();
    target.text = options.pdf_text;
    target.quality = plan::raster(options.pdf_quality).jpeg_quality;
    job.target = std::move(target);
  }
  // The pixel size depends on the format, and the destination decides which one applies, so the
  // format is set on a copy before asking for the size.
  plan::Options sized = options;
  sized.format = pdf ? plan::Format::Pdf : plan::Format::Images;
  std::tie(job.width, job.height) = sized.pixels();
  return job;
}

// Starts at most one job per run, for the active document. A print request is remembered by
// document id, so it can wait several frames for pictures and isn't carried over to another
// document that comes to the front.
void start(ecs::World& world, ecs::Local<StartState> state) {
  const auto commands = read_commands(world, state->commands);
  const auto entity = session::active_document_entity(world);
  if (!entity) return;
  const auto* chrome = world.get_resource<layout::Chrome>();
  for (const Command& c : commands) {
    // Print is ignored on the welcome screen, and below also while this document has a job
    // running.
    if (c.kind() != Kind::Print || (chrome && chrome->welcome)) continue;
    const auto* studio = world.get<state::Studio>(*entity);
    if (studio && !document_running(world, *entity)) state->print = (*studio)->id;
  }
  auto doc = world.get_mut<session::EditorDocument>(*entity);
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  auto files_mut = world.get_mut<document::DocumentFiles>(*entity);
  if (!doc || !studio_mut || !files_mut || !world.has<DocumentExport>(*entity)) return;
  // Change detection is bypassed because this runs every frame and usually only looks; the paths
  // that do change the studio mark it by hand.
  state::Studio& studio = studio_mut->bypass_change_detection();
  document::DocumentFiles& files = files_mut->bypass_change_detection();
  const tsr_blocks::Editor& editor = doc->read().editor;
  const bool print_here = state->print && *state->print == studio->id;
  if (!files.has_export_destination() && !print_here) return;
  // Waits without consuming anything: the chosen destination and the print request both stay in
  // place for a later frame, when the pictures are there.
  if (document::storage::pictures_pending(editor, studio)) return;
  const auto* exporting = world.get_resource<Export>();
  if (!exporting) return;

  std::optional<Destination> destination;
  std::shared_ptr<TempFolder> print_folder;
  plan::Options options = exporting->options;
  // Taking the choice consumes it, so a refusal below is reported once and not repeated each
  // frame. A chosen destination goes ahead of a pending print, which stays remembered.
  if (auto chosen = files.take_chosen()) {
    const auto kind = files.export_kind.value_or(platform::Ask::ExportFolder).kind();
    const bool renders = kind == platform::Ask::ExportFolder || kind == platform::Ask::ExportPdf ||
                         kind == platform::Ask::ExportMovie;
    if (!renders || !chosen->path) return;
    // Checked again here, since the plan may have changed or a job may have started while the
    // destination was being chosen.
    if (const auto problem = exporting->problem(studio, document_running(world, *entity))) {
      studio->set_status(*problem, true);
      studio_mut->set_changed();
      return;
    }
    if (kind == platform::Ask::ExportMovie) {
      // Movies are not rendered by this system; the path is left in the Export resource and the
      // method ends without a job.
      if (auto live = world.resource_mut<Export>()) (*live)->movie_destination = *chosen->path;
      return;
    }
    if (kind == platform::Ask::ExportPdf)
      destination = PdfFile{*chosen->path};
    else
      destination = ImageFolder{*chosen->path};
  } else if (print_here && !document_running(world, *entity)) {
    // Forgotten before anything can fail, so a print that can't be prepared doesn't try again on
    // every frame.
    state->print.reset();
    auto folder = TempFolder::create();
    if (!folder) {
      studio->set_status("Could not prepare printing: " + folder.error(), true);
      studio_mut->set_changed();
      return;
    }
    print_folder = *folder;
    // A print uses the default plan, whatever the sheet currently holds.
    options = plan::Options{};
    destination = PrintFile{print_folder->path() / "presentation.pdf"};
  }
  if (!destination) return;

  auto* engine = world.get_resource<engine::Engine>();
  auto* images = world.get_resource<deck_runtime::assets::ResolvedSlideImages>();
  if (!engine || !images) return;
  const auto& blocks = editor.blocks();
  auto planned = plan_job(*engine, studio, std::span(blocks.data(), blocks.size()), *images, options, *destination);
  // Planning receives the studio as mutable and each path below writes a status, so the change is
  // marked once here for all of them.
  studio_mut->set_changed();
  if (!planned) {
    studio->set_status(planned.error(), true);
    return;
  }
  // Stays empty for an image folder, whose pages are written straight to where the user wants
  // them. The printing delivery shares ownership of the temporary folder, which keeps it around
  // while the job runs.
  std::optional<Delivery> delivery;
  if (const auto* file = std::get_if<PdfFile>(&*destination))
    delivery = Delivery{Delivery::File{with_extension(file->path, "pdf")}, "application/pdf"};
  else if (print_folder)
    delivery = Delivery{Delivery::Printing{print_folder}, "application/pdf"};
  // Shared between the job in the slot and the work it spawned: one side reports pages, the other
  // reads them and sets the cancel flag.
  auto progress = std::make_shared<tsr_export_render::Progress>();
  Job job(std::move(delivery), progress, std::make_shared<ResultSlot>(), false);
  // The render job sits behind a shared pointer so the closure stays copyable. Its contents are
  // moved out on the call, so the work can run only once.
  auto spawned = job.spawn([work = std::make_shared<render::RenderJob>(std::move(*planned)), progress] {
    return render::run(std::move(*work), *progress);
  });
  if (!spawned) {
    studio->set_status("Export failed: " + spawned.error(), true);
    return;
  }
  auto slot = world.get_mut<DocumentExport>(*entity);
  (*slot)->job = std::move(job);
  // A print leaves the sheet as it is; other exports close it now that the job has started.
  if (!print_folder)
    if (auto live_chrome = world.resource_mut<layout::Chrome>()) (*live_chrome)->set_export_sheet(false);
  studio->set_status(print_folder ? "Preparing to print\u2026" : "Exporting\u2026", false);
}

// Closes the export sheet on Escape. The keys are read before any check, so a press made while
// something else had priority is used up and can't close the sheet in a later frame.
void escape(ecs::World& world, ecs::Local<EscapeState> state) {
  std::vector<window::KeyboardInput> keys;
  if (auto* queue = world.messages<window::KeyboardInput>())
    state->keys.read(*queue, [&](const window::KeyboardInput& k) { keys.push_back(k); });
  // Escape belongs to an open popover, a focused text field or the settings
  // dialog first, also in the frame after one closed; the sheet's own input
  // hold does not count, nor a focused button or tab.
  const auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* settings = world.get_resource<tessarine::settings::Settings>();
  const bool blocked = (popover && popover->blocks_input_except("export")) || ui::text_field_focused(world) ||
                       (settings && settings->modal_open());
  // Remembers last frame's answer as well. If Escape closes a popover before this system runs,
  // blocked is already false, and only the remembered value stops the same press from closing the
  // sheet too.
  const bool was_blocked = std::exchange(state->blocked, blocked);
  if (blocked || was_blocked) return;
  std::optional<ecs::Entity> primary;
  for (const auto& [entity, marker] : world.query<ecs::Entity, const window::PrimaryWindow>()) {
    (void)marker;
    primary = entity;
  }
  // Only a press sent to the primary window counts, so Escape in a secondary window leaves the
  // sheet open.
  const bool pressed = std::ranges::any_of(keys, [&](const window::KeyboardInput& k) {
    return k.key_code == window::KeyCode::Escape && k.state == window::ButtonState::Pressed && primary &&
           k.window == *primary;
  });
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (!pressed || !chrome || !chrome->export_sheet) return;
  if (auto live = world.resource_mut<layout::Chrome>()) (*live)->set_export_sheet(false);
}

// Moves each document's export forward by one step per frame. A slot either waits for a save
// dialog or has a job whose outcome may be ready; both end through finish, which shows the message
// and records it in the slot.
void poll(ecs::World& world) {
  const auto active = session::active_document_entity(world);
  const Instant now = now_of(world);
  // Entities are collected first because the loop below writes to the world and looks components
  // up again.
  std::vector<ecs::Entity> entities;
  for (const auto& [entity, slot] : world.query<ecs::Entity, const DocumentExport>()) {
    (void)slot;
    entities.push_back(entity);
  }
  bool redraw = false;
  for (const ecs::Entity entity : entities) {
    auto slot_mut = world.get_mut<DocumentExport>(entity);
    auto studio_mut = world.get_mut<state::Studio>(entity);
    if (!slot_mut || !studio_mut) continue;
    const bool is_active = active && *active == entity;
    DocumentExport& slot = slot_mut->bypass_change_detection();
    state::Studio& studio = studio_mut->bypass_change_detection();
    // The status is compared with this copy at the end, so the studio is marked changed only when
    // its text or error flag really differs.
    const auto status_before = std::make_pair(studio->status, studio->status_error);
    const auto finish = [&](const std::string& message, bool error) {
      show(studio, message, error);
      slot.end(message, error, is_active, now);
      slot_mut->set_changed();
    };
    if (is_active) {
      // The Cancel buttons follow the front document's job.
      const ui::Display wanted = slot.job ? ui::Display::Flex : ui::Display::None;
      std::vector<ecs::Entity> buttons;
      // Picks out only buttons that show the wrong state, so nodes that are already right are not
      // written on every frame.
      for (const auto& [button, node] : world.query<ecs::Entity, const ui::Node>())
        if (node.display != wanted && world.has<CancelButton>(button)) buttons.push_back(button);
      for (const ecs::Entity button : buttons)
        if (auto node = world.get_mut<ui::Node>(button)) (*node)->display = wanted;
    }
    // A result waiting to be announced is shown once, when its document is the active one, and the
    // flag is cleared so later statuses aren't overwritten.
    if (is_active && slot.announce) {
      slot.announce = false;
      if (slot.last) show(studio, *slot.last, slot.last_is_error);
      slot_mut->set_changed();
    }
    // Checked before the job, since the job was already dropped when the dialog opened. Closing
    // the dialog without a choice reports a cancelled export, not an error.
    if (slot.hand_over) {
      redraw = true;
      auto answer = slot.hand_over->dialog.poll();
      if (answer.ready) {
        finish(answer.picked ? slot.hand_over->message : std::string("Export cancelled"), false);
        slot.hand_over.reset();
      }
    } else if (slot.job) {
      redraw = true;
      Job& job = *slot.job;
      std::optional<Outcome> outcome;
      // A finished print stays in its result slot until its document is active, so printing starts
      // only for the document in front. Other exports are collected in the background.
      if (!job.printing() || is_active) outcome = job.result().take();
      if (!outcome) {
        show(studio, progress_status(job), false);
      } else {
        std::string message;
        bool error = false;
        switch (outcome->kind) {
          case Outcome::Kind::Failure:
            message = "Export failed: " + outcome->message;
            error = true;
            break;
          case Outcome::Kind::Cancelled: message = "Export cancelled"; break;
          case Outcome::Kind::Success: message = outcome->message; break;
        }
        if (outcome->kind == Outcome::Kind::Success && job.printing()) {
          // A cancel can come in after the last page was rendered, when the outcome is already a
          // success, so the flag is read once more before printing.
          if (job.progress().cancelled()) {
            message = "Print cancelled";
          } else {
            // Relies on printing() being true only for a Printing delivery; std::get throws on any
            // other. The file name must match the one start gave the print destination.
            const auto& folder = std::get<Delivery::Printing>(job.delivery()->place).folder;
            const auto printed = print_pdf(folder->path() / "presentation.pdf");
            if (!printed) {
              message = printed.error();
              error = true;
            } else {
              message = *printed ? "Printed presentation" : "Print cancelled";
              // The job is dropped a few lines down, so the folder gets another owner here and
              // outlives it for whatever still reads the printed file.
              if (auto kept = world.resource_mut<PrintedFiles>()) (*kept)->folders.push_back(folder);
            }
          }
        } else if (outcome->kind == Outcome::Kind::Success && job.delivery()) {
          const auto* file = std::get_if<Delivery::File>(&job.delivery()->place);
          if (file) {
            // With a dialog, the success message is held back in the slot until the user answers.
            // Without one, the export ends right away through finish.
            if (auto dialog = hand_over(file->path, job.delivery()->media_type)) {
              show(studio, "Choose where to save the export\u2026", false);
              slot.hand_over = HandOver{message, std::move(*dialog)};
              slot.job.reset();
              slot_mut->set_changed();
              // The continue skips the comparison at the end of the loop, so it is done here too.
              if (std::make_pair(studio->status, studio->status_error) != status_before) studio_mut->set_changed();
              continue;
            }
          }
        }
        finish(message, error);
        slot.job.reset();
      }
    }
    if (std::make_pair(studio->status, studio->status_error) != status_before) studio_mut->set_changed();
  }
  // Keeps frames coming while a job or dialog is open, since progress is only noticed by polling.
  if (redraw) world.write_message(ecs::RequestRedraw{});
}

// Works out, for the open PDF sheet, how much of the export would stay text and how much would
// become pictures, and stores the sentence and figures in ExportText.
void count_text(ecs::World& world, ecs::Local<CountState> state) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto* exporting = world.get_resource<Export>();
  auto* engine = world.get_resource<engine::Engine>();
  auto* images = world.get_resource<deck_runtime::assets::ResolvedSlideImages>();
  const auto entity = session::active_document_entity(world);
  const bool counting = chrome && chrome->export_sheet && exporting && exporting->options.format == plan::Format::Pdf &&
                        engine && images && entity;
  if (!counting) {
    // Forgetting the key makes the next opening count afresh, and the stored text is emptied only
    // if it isn't already.
    state->counted.reset();
    const auto* text = world.get_resource<ExportText>();
    if (text && *text != ExportText{})
      if (auto live = world.resource_mut<ExportText>()) live->get() = ExportText{};
    return;
  }
  auto doc = world.get_mut<session::EditorDocument>(*entity);
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  if (!doc || !studio_mut) return;
  state::Studio& studio = studio_mut->bypass_change_detection();
  const tsr_blocks::Editor& editor = doc->read().editor;
  // The count follows the plan, the document and its properties.
  const CountState::Key key{exporting->options, studio->id, editor.revision(), studio->props.revision()};
  // Counting converts the whole deck, so frames with an unchanged key stop here.
  if (state->counted == key) return;
  // Stored before counting, so a selection that fails isn't tried again until the key changes; its
  // count stays at the defaults.
  state->counted = key;

  const auto mode = exporting->options.pdf_text;
  tsr_export_render::text::TextCount count;
  const auto selected = exporting->options.selection(skipped(studio), studio->deck.slides.size(), studio->current);
  if (selected) {
    const auto& blocks = editor.blocks();
    const std::span<const tsr_blocks::Block> all(blocks.data(), blocks.size());
    // Converts the deck once and passes each selected slide to add, with the same flat backdrop
    // and zero time plan_job uses, so the figures describe the slides that would be exported.
    const auto each = [&](bool flat, auto&& add) {
      const auto converted = engine->export_deck(studio, all, *images, flat);
      auto fonts = engine->fonts();
      const tsr_export_render::text::Usable usable = [&](const deck_text::flow::TextLayout& layout) {
        return state->fonts.usable(layout);
      };
      for (const std::size_t i : *selected) {
        if (i >= converted.maps.size()) continue;
        const auto& map = converted.maps[i];
        const auto* found = converted.deck.slide(map.render_slide);
        if (found == nullptr) continue;
        deck_model::Slide slide = tsr_deck::spatial::with_flat_backdrop(studio->props, *found);
        slide.set_procedural_time(0.0F);
        add(tsr_export_render::text::classify(slide, fonts.fonts, usable), map);
      }
    };
    const bool plain = mode == tsr_export_render::PdfText::Plain;
    each(plain, [&](const auto& plans, const auto& map) { count.add(plans, map); });
    // Plain text needs a second conversion without the plain setting, to count what the plain
    // pages leave out.
    if (plain) each(false, [&](const auto& plans, const auto& map) { count.add_left_out(plans, map); });
  }
  const bool flat = mode == tsr_export_render::PdfText::Flat;
  ExportText text;
  text.sentence = count.sentence(mode);
  // In Flat mode every element is reported as a picture: 12 elements read "0 text 12 pictures",
  // whatever was classified as text.
  text.detail = "text " + std::string(tsr_export_render::id(mode)) + " \u00B7 " +
                std::to_string(flat ? 0 : count.as_text) + " text " +
                std::to_string(flat ? count.elements : count.picture_count()) + " pictures";
  const auto* held = world.get_resource<ExportText>();
  // Written only on a difference, so a recount with the same result doesn't mark the resource as
  // changed.
  if (held && *held != text)
    if (auto live = world.resource_mut<ExportText>()) live->get() = std::move(text);
}

namespace {

// Installs the entered window's plan (a fresh one for a new window) and
// hands back the plan of the window being left.
std::optional<plan::Options> swap_plan(ecs::World& world, const windows::state::Switch&,
                                       std::optional<plan::Options> incoming) {
  auto exporting = world.resource_mut<Export>();
  if (!exporting) return std::nullopt;
  // Export holds a single plan for whichever window is active, so the old one has to be taken out
  // in the same step that puts the new one in.
  plan::Options leaving = std::exchange((*exporting)->options, incoming.value_or(plan::Options{}));
  return leaving;
}

}  // namespace

// Registers the resources and spreads the systems over the frame's phases. Within a chain the
// order is fixed.
void ExportPlugin::build(ecs::App& app) {
  windows::state::window_state<plan::Options>(app, plan::Options::ecs_type_name, &swap_plan);
  windows::state::on_enter(app, &snap_sheet);
  windows::state::on_rest(app, &snap_sheet);
  app.init_resource<Export>();
  app.init_resource<ExportText>();
  app.init_resource<lengths::VideoLengths>();
  app.init_resource<PrintedFiles>();
  app.add_message<tsr_design::form::spec::FormEdit>();
  using tsr_ui_schedule::UiPhase;
  // Edits are applied before copy_markdown, so a copy in the same frame uses the edited plan.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::export::requests", &requests),
                                          ecs::system("tessarine::export::apply_edits", &apply_edits),
                                          ecs::system("tessarine::export::copy_markdown", &copy_markdown))
                                   .before("tessarine::document::handle_files")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::export::mount", &mount),
                                          ecs::system("tessarine::export::escape", &escape),
                                          ecs::system("tessarine::export::animate", &animate),
                                          ecs::system("tessarine::export::poll", &poll))
                                   .in_set(tsr_ui_schedule::set(UiPhase::Shell)));
  // Counting comes before fill, so ExportText is current for this frame by the time fill runs.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::export::count_text", &count_text),
                                          ecs::system("tessarine::export::lengths::read", &lengths::read),
                                          ecs::system("tessarine::export::fill", &fill))
                                   .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
  // Placed after the file handling so that a destination it records can start a job in the same
  // frame.
  app.add_systems(ecs::Update, ecs::system("tessarine::export::start", &start)
                                   .after("tessarine::document::handle_files")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  movie::systems(app);
}

// Makes the slot a required component, so adding a Studio to an entity brings an empty
// DocumentExport with it.
void DocumentExportPlugin::build(ecs::App& app) {
  app.register_required_components<state::Studio, DocumentExport>();
}

}  // namespace tessarine::export_
