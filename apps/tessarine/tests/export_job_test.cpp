// The export job in a headless world: the export commands, the checks
// before a job starts, the status line while it runs and its outcome, and
// (ExportRun, with a GPU device) whole PDF and picture exports written from
// a chosen destination.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "shell_app.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/export_markdown.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/export/cancel_button.hpp"
#include "tessarine/export/plugin.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/export.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "tessarine/windows/state.hpp"
#include "test_support/file_limit.hpp"

namespace {

namespace fs = std::filesystem;
namespace ex = tessarine::export_;
using shell_test::ShellApp;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using namespace std::chrono_literals;

// A shell world with both export plugins and a deck of one heading per title, joined by
// separators. The accessors look their component or resource up on every call, so after a step
// they show the current state. slot() is tied to the fixture's own document, whichever document is
// in front.
struct ExportApp : ShellApp {
  explicit ExportApp(std::vector<std::string> titles = {"One", "Two"}) : ShellApp(1600, 0) {
    app.add_plugins(ex::ExportPlugin{});
    app.add_plugins(ex::DocumentExportPlugin{});
    world().insert_resource(tessarine::engine::Engine());
    world().init_resource<deck_runtime::assets::ResolvedSlideImages>();
    world().insert(document, tessarine::document::DocumentFiles{});
    // Inserted only if the document has no slot yet, so one that is already attached is kept.
    if (!world().get<ex::DocumentExport>(document)) world().insert(document, ex::DocumentExport{});
    std::vector<Block> blocks;
    std::uint64_t id = 1;
    for (const auto& title : titles) {
      // A separator goes before each title but the first: "One", "Two" becomes heading 1,
      // paragraph 2 holding "---" and heading 3, which makes two slides.
      if (!blocks.empty()) blocks.emplace_back(id++, BlockKind::Paragraph, "---");
      blocks.emplace_back(id++, BlockKind::heading(1), title);
    }
    // Swapping the editor leaves the studio's derived deck behind, so it is derived again before
    // the first step runs the systems on it.
    editor() = tsr_blocks::Editor::create(std::move(blocks));
    studio().rederive(editor());
    step();
  }
  ex::DocumentExport& slot() { return world().get_mut<ex::DocumentExport>(document)->get(); }
  ex::Export& exporting() { return world().resource_mut<ex::Export>()->get(); }
  tessarine::document::DocumentFiles& files() {
    return world().get_mut<tessarine::document::DocumentFiles>(document)->get();
  }
  const std::string& status() { return studio().session().status; }
  bool error() { return studio().session().status_error; }
  void send(Kind kind) {
    // Writing the message only queues it; the step lets the systems act, so callers can check the
    // effect as soon as this returns.
    world().write_message(Command(kind));
    step();
  }
  // A job that never runs: a slot the tests fill by hand.
  tsr_export_render::Progress& idle_job(std::optional<ex::Delivery> delivery = std::nullopt) {
    // Once this returns, the progress lives on through the job it was given to, so the returned
    // reference must not be used after the job has left the slot.
    auto progress = std::make_shared<tsr_export_render::Progress>();
    // Nothing is spawned, so the job stays running until a test stores an outcome in its result
    // slot. A job already in the slot is replaced.
    slot().job.emplace(std::move(delivery), progress, std::make_shared<ex::ResultSlot>(), false);
    return *progress;
  }
};

TEST(ExportJob, CommandsOpenTheSheetAndChooseMarkdown) {
  ExportApp a;
  a.send(Kind::ExportSheet);
  EXPECT_TRUE(a.chrome().export_sheet);
  // The same command works as a toggle, so the second one closes the sheet.
  a.send(Kind::ExportSheet);
  EXPECT_FALSE(a.chrome().export_sheet);
  // The sheet is closed at this point, so it is this command that opens it, choosing the format on
  // the way.
  a.send(Kind::ExportMarkdownSheet);
  EXPECT_TRUE(a.chrome().export_sheet);
  EXPECT_EQ(a.exporting().options.format, ex::plan::Format::Markdown);
  // What the platform is asked for follows from the format: Markdown gives Export here, and Movie
  // gives ExportMovie in the next test.
  EXPECT_EQ(a.exporting().ask(), tessarine::platform::Ask(tessarine::platform::Ask::Export));
}

TEST(ExportJob, RunRefusesWithTheFirstProblem) {
  ExportApp a;
  // An old outcome is planted so that its removal by the run can be seen.
  a.slot().last = "an old outcome";
  a.slot().announce = true;
  a.send(Kind::ExportRun);
  EXPECT_EQ(a.status(), "") << "nothing stands in the way";
  EXPECT_FALSE(a.slot().last) << "a run forgets the last outcome";
  EXPECT_FALSE(a.slot().announce);

  a.exporting().options.range = ex::plan::Range::Custom;
  // The slides text counts under Range::Custom; this range starts after its own end.
  a.exporting().options.slides = "2-1";
  a.send(Kind::ExportRun);
  EXPECT_EQ(a.status(), "2-1 runs backwards");
  EXPECT_TRUE(a.error());

  // The error is wiped first, so an empty status after the next run shows that it raised no
  // problem of its own.
  a.studio().session().set_status("", false);
  // The backwards "2-1" is still selected, yet Markdown passes.
  a.exporting().options.format = ex::plan::Format::Markdown;
  a.send(Kind::ExportRun);
  EXPECT_EQ(a.status(), "") << "Markdown needs no slide selection";

  a.exporting().options.format = ex::plan::Format::Movie;
  EXPECT_EQ(a.exporting().ask(), tessarine::platform::Ask(tessarine::platform::Ask::ExportMovie));
  // With the range back at All, the bad text left in the slides field plays no part, and the empty
  // status speaks for the movie format alone.
  a.exporting().options.range = ex::plan::Range::All;
  a.send(Kind::ExportRun);
  EXPECT_EQ(a.status(), "") << "movies can be exported here";

  // While a job runs its progress holds the status line; the check says why
  // nothing starts.
  a.exporting().options.format = ex::plan::Format::Pdf;
  a.idle_job();
  EXPECT_EQ(a.exporting().problem(a.studio(), a.slot().running()), "An export is running");
}

TEST(ExportJob, ProgressStatusCountsPagesAndCancels) {
  // Builds a job that is never spawned; the status text is worked out from its counters, cancel
  // flag, delivery and movie flag alone.
  const auto job = [](std::uint64_t done, std::uint64_t total, bool cancel, bool print, bool movie) {
    auto progress = std::make_shared<tsr_export_render::Progress>();
    progress->set_done(done);
    progress->set_total(total);
    if (cancel) progress->cancel();
    std::optional<ex::Delivery> delivery;
    // The null folder is enough here, because these jobs never get an outcome and nothing is
    // handed to a viewer.
    if (print) delivery = ex::Delivery{ex::Delivery::Printing{nullptr}, "application/pdf"};
    return ex::Job(delivery, progress, std::make_shared<ex::ResultSlot>(), movie);
  };
  struct Case {
    std::uint64_t done, total;
    bool cancel, print, movie;
    std::string want;
  };
  // Pages done are finished ones, so the page shown is one further but never beyond the total: 2
  // of 5 reads "3 of 5", while 1 of 1 stays "1 of 1". A total of 0 shows no count. Cancelling wins
  // over printing. A movie's total is an estimate, so 40 frames done of 30 raises it to 40.
  const Case cases[] = {
      {0, 0, false, false, false, "Exporting\u2026"},
      {0, 1, false, false, false, "Exporting 1 of 1\u2026"},
      {1, 1, false, false, false, "Exporting 1 of 1\u2026"},
      {2, 5, false, false, false, "Exporting 3 of 5\u2026"},
      {2, 5, true, false, false, "Cancelling the export\u2026"},
      {0, 3, false, true, false, "Preparing to print\u2026"},
      {0, 3, true, true, false, "Cancelling the export\u2026"},
      {40, 30, false, false, true, "Exporting movie\u2026 frame 40 of about 40"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ex::progress_status(job(c.done, c.total, c.cancel, c.print, c.movie)), c.want) << c.want;
}

TEST(ExportJob, PollShowsProgressThenTheOutcome) {
  ExportApp a;
  // Uses EXPECT because ASSERT cannot return from a lambda that yields a bool; the check in the
  // return statement then keeps front() off an empty list.
  const auto cancel_shown = [&] {
    const auto buttons = a.marked<ex::CancelButton>();
    EXPECT_FALSE(buttons.empty()) << "the status bar's Cancel button";
    return !buttons.empty() && a.node(buttons.front()).display != ui::Display::None;
  };
  EXPECT_FALSE(cancel_shown());
  auto& progress = a.idle_job();
  progress.set_total(1);
  progress.set_done(1);
  a.step();
  EXPECT_EQ(a.status(), "Exporting 1 of 1\u2026");
  EXPECT_TRUE(cancel_shown()) << "while the job runs";
  EXPECT_EQ(a.slot().describe_job(), "running 1/1");

  // Cancelling only raises the flag. The job stays in its slot, and the status says so, until an
  // outcome arrives.
  a.send(Kind::ExportCancel);
  EXPECT_TRUE(progress.cancelled());
  EXPECT_EQ(a.status(), "Cancelling the export\u2026");
  // No worker exists, so the test leaves the outcome where one would. The next step picks it up,
  // empties the slot and writes the status.
  a.slot().job->result().store(ex::Outcome::cancelled());
  a.step();
  EXPECT_EQ(a.status(), "Export cancelled");
  EXPECT_FALSE(a.slot().job);
  EXPECT_EQ(a.slot().last, "Export cancelled");
  EXPECT_FALSE(a.slot().announce) << "shown on the front document at once";
  EXPECT_EQ(a.slot().describe_job(), "idle");
  a.step();
  EXPECT_FALSE(cancel_shown()) << "hidden from the frame after the outcome";

  // The slot was emptied by the first outcome, so a second job can be put in it; its failure text
  // gets the "Export failed: " prefix.
  a.idle_job().set_total(2);
  a.slot().job->result().store(ex::Outcome::failure("the disk is full"));
  a.step();
  EXPECT_EQ(a.status(), "Export failed: the disk is full");
  EXPECT_TRUE(a.error());
  EXPECT_TRUE(a.slot().last_is_error);
}

TEST(ExportJob, APrintCancelledWhileItsPdfIsMadeSaysExportCancelled) {
  struct Case {
    ex::Outcome outcome;
    bool cancel;
    std::string want;
    bool error;
  };
  // The first job is cancelled before its PDF is done. In the second the PDF was finished all the
  // same, so what gets cancelled is the print. The third succeeds without a cancel, but nothing
  // was ever written to the folder, so there is no PDF to open.
  const Case cases[] = {
      {ex::Outcome::cancelled(), true, "Export cancelled", false},
      {ex::Outcome::success("Exported 2 pages"), true, "Print cancelled", false},
      {ex::Outcome::success("Exported 2 pages"), false, "Could not open the presentation for printing", true},
  };
  for (const auto& c : cases) {
    ExportApp a;
    auto folder = ex::TempFolder::create();
    ASSERT_TRUE(folder) << folder.error();
    // The path is copied out now, since the test gives up its hold on the folder before checking
    // that it is gone.
    const fs::path made = (*folder)->path();
    // Only the owner may list, enter or change the folder that will hold the presentation.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    auto& progress = a.idle_job(ex::Delivery{ex::Delivery::Printing{*folder}, "application/pdf"});
    // Drops the test's own share, which leaves the folder to the job's delivery. Kept, it would
    // hold the folder on disk past the job and the last check would fail.
    folder->reset();
    a.step();
    EXPECT_EQ(a.status(), "Preparing to print\u2026");
    if (c.cancel) {
      a.send(Kind::ExportCancel);
      EXPECT_TRUE(progress.cancelled());
      EXPECT_EQ(a.status(), "Cancelling the export\u2026");
    }
    a.slot().job->result().store(c.outcome);
    a.step();
    EXPECT_EQ(a.status(), c.want);
    EXPECT_EQ(a.error(), c.error) << c.want;
    EXPECT_FALSE(a.slot().job);
    EXPECT_FALSE(fs::exists(made)) << "the print folder goes with its job";
  }
}

// The made PDF goes to the desktop's viewer, which opens it after the hand-over
// returns: its folder outlives the job.
TEST(ExportJob, APrintedPdfGoesToTheViewerAndItsFolderStays) {
  // The process id keeps runs side by side apart, and remove_all clears what an earlier process
  // with the same id may have left.
  const fs::path bin = fs::temp_directory_path() / ("tsr-export-print-" + std::to_string(::getpid()));
  fs::remove_all(bin);
  fs::create_directories(bin);
  const fs::path log = bin / "xdg-open.log";
  // Stands in for the desktop's opener: it writes its arguments one per line to a .part file, then
  // renames that to the log. The log therefore appears only when complete, and the wait below
  // cannot read half a line.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string()
                                  << ".part'\n/bin/mv '" << log.string() << ".part' '" << log.string()
                                  << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  // Copied into a string before PATH is changed, as setenv may invalidate the pointer that getenv
  // gave. The test's folder then goes in front, so its xdg-open is found first.
  const std::string old_path = path ? path : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  {
    // The inner block destroys the app before PATH is put back and the script's folder is removed.
    ExportApp a;
    auto folder = ex::TempFolder::create();
    ASSERT_TRUE(folder) << folder.error();
    const fs::path pdf = (*folder)->path() / "presentation.pdf";
    // The file has to exist before the step that takes the outcome; with an empty folder the same
    // success ends in "Could not open the presentation for printing".
    std::ofstream(pdf) << "%PDF-1.7\n";
    a.idle_job(ex::Delivery{ex::Delivery::Printing{*folder}, "application/pdf"});
    // Without the test's share, a folder that is still there after the job can only have been kept
    // by the hand-over.
    folder->reset();
    a.slot().job->result().store(ex::Outcome::success("Exported 2 pages"));
    a.step();
    EXPECT_EQ(a.status(), "Printed presentation");
    EXPECT_FALSE(a.error());
    EXPECT_FALSE(a.slot().job);
    EXPECT_TRUE(fs::exists(pdf)) << "the viewer still has to open it";
    // The opener runs in a process of its own, so its log is awaited for up to 500 times 10 ms,
    // about 5 seconds. If it never comes, the line read stays empty and the comparison fails
    // instead of hanging.
    for (int i = 0; i < 500 && !fs::exists(log); ++i) std::this_thread::sleep_for(10ms);
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, pdf.string()) << "the file is the viewer's one argument";
  }
  ::setenv("PATH", old_path.c_str(), 1);
  fs::remove_all(bin);
}

TEST(ExportJob, AnOutcomeInTheBackgroundIsAnnouncedWhenItsDocumentComesForward) {
  ExportApp a;
  // The second document needs its own studio and export slot to be brought forward like a full
  // one.
  auto other_studio = tessarine::state::Studio::create(tsr_model::props::Props{}).value();
  const ecs::Entity other = a.world().spawn(tsr_document_session::document::EditorDocument{
      tsr_blocks::Editor::create({Block(1, BlockKind::heading(1), "Other")})});
  a.world().insert(other, std::move(other_studio));
  if (!a.world().get<ex::DocumentExport>(other)) a.world().insert(other, ex::DocumentExport{});
  // The job belongs to the fixture's document and is set up while that one is still in front;
  // slot() keeps reaching it after the switch.
  a.idle_job();
  (void)tsr_document_session::document::activate_document(a.world(), other);
  a.step();
  a.slot().job->result().store(ex::Outcome::success("Exported 2 pages to talk.pdf"));
  // The job ends as usual, but its text is only kept in last, with announce set, until the
  // document is in front.
  a.step();
  EXPECT_FALSE(a.slot().job);
  EXPECT_TRUE(a.slot().announce) << "its window is in the background";
  EXPECT_EQ(a.slot().last, "Exported 2 pages to talk.pdf");

  // A different status is written first, so the match below can only come from the announcement
  // made when the document returns.
  a.studio().session().set_status("something else", false);
  (void)tsr_document_session::document::activate_document(a.world(), a.document);
  a.step();
  EXPECT_EQ(a.status(), "Exported 2 pages to talk.pdf");
  EXPECT_FALSE(a.slot().announce);
}

TEST(ExportJob, AJobThatThrowsStopsUnexpectedly) {
  auto progress = std::make_shared<tsr_export_render::Progress>();
  auto result = std::make_shared<ex::ResultSlot>();
  ex::Job job(std::nullopt, progress, result, false);
  // An exception that left a thread's function would end the whole process, so the job has to
  // catch it and turn it into an outcome.
  ASSERT_TRUE(job.spawn([]() -> ex::Outcome { throw std::bad_alloc(); }));
  std::optional<ex::Outcome> outcome;
  // The worker finishes in its own time, so the result is polled for at most 1000 times 5 ms,
  // about 5 seconds, and the loop ends at the first outcome.
  for (int i = 0; i < 1000 && !outcome; ++i) {
    outcome = result->take();
    if (!outcome) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(outcome);
  // The outcome carries a general message and not the exception's own text.
  EXPECT_EQ(*outcome, ex::Outcome::failure("the export stopped unexpectedly"));
}

TEST(ExportJob, DroppingAJobCancelsIt) {
  auto progress = std::make_shared<tsr_export_render::Progress>();
  {
    // The job dies at the end of this block, while the test keeps its own share of the progress to
    // look at afterwards.
    ex::Job job(std::nullopt, progress, std::make_shared<ex::ResultSlot>(), false);
    // This worker returns only once it sees the cancel flag, so a job that waited for its thread
    // without cancelling first would hang the test. The lambda holds its own share of the
    // progress.
    ASSERT_TRUE(job.spawn([progress] {
      while (!progress->cancelled()) std::this_thread::sleep_for(1ms);
      return ex::Outcome::cancelled();
    }));
  }
  EXPECT_TRUE(progress->cancelled());
}

TEST(ExportJob, PageStatesPerBuildStep) {
  ExportApp a;
  // Two slides without builds: the flag makes no difference for slide 0, and index 9, far past the
  // end, still gives one state instead of none.
  EXPECT_EQ(ex::page_states(a.studio(), 0, false).count(), 1U);
  EXPECT_EQ(ex::page_states(a.studio(), 0, true).count(), 1U) << "a slide without builds is one page";
  EXPECT_EQ(ex::page_states(a.studio(), 9, true).count(), 1U) << "a slide that does not exist";
}

TEST(ExportJob, TheTextCountFollowsTheOpenPdfSheet) {
  ExportApp a({"Welcome", "Second thoughts", "Third"});
  // Returns a copy read afresh on each call, so every check sees the count made by the latest
  // step.
  const auto text = [&] { return *a.world().get_resource<ex::ExportText>(); };
  EXPECT_EQ(text(), ex::ExportText{}) << "nothing is counted while the sheet is closed";
  // Opening the sheet counts nothing by itself; the step after it does. Three titles then make
  // three text elements.
  a.chrome().set_export_sheet(true);
  a.step();
  EXPECT_TRUE(text().sentence.starts_with("3 text elements")) << text().sentence;
  EXPECT_TRUE(text().detail.starts_with("text auto \u00B7 ")) << text().detail;

  a.exporting().options.range = ex::plan::Range::Custom;
  // Slide 2 holds just its title, so one element is left, and Flat moves it from the text count to
  // the pictures: 0 and 1.
  a.exporting().options.slides = "2";
  a.exporting().options.pdf_text = tsr_export_render::PdfText::Flat;
  a.step();
  EXPECT_EQ(text().sentence, "1 text element, all in the pictures: none can be selected or searched.");
  EXPECT_EQ(text().detail, "text flat \u00B7 0 text 1 pictures");

  // There are three slides, so 9 selects none; the count drops to nothing instead of keeping the
  // sentence for slide 2.
  a.exporting().options.slides = "9";
  a.step();
  EXPECT_EQ(text().sentence, "No text to export.") << "a selection error counts nothing";

  // Leaving PDF puts the resource back to its default value, the same as with the sheet closed.
  a.exporting().options.format = ex::plan::Format::Images;
  a.step();
  EXPECT_EQ(text(), ex::ExportText{}) << "only PDF is counted";
}

TEST(ExportJob, FormEditsOfExportFieldsChangeThePlan) {
  namespace spec = tsr_design::form::spec;
  using tsr_model::props::PropValue;
  ExportApp a;
  // An export field by its alias; any other key as a plain field of that name.
  const auto edit = [&](const char* key, std::optional<PropValue> value) {
    // Only keys that begin with "ex." have an export binding; the check holds the test's own keys
    // to that rule as well.
    const auto bound = tsr_inspector_ui::bindings::Binding::external_field(key);
    EXPECT_EQ(bound.has_value(), std::string_view(key).starts_with("ex.")) << key;
    // The edit is only queued here, so several calls before one step are handled in the same
    // frame.
    a.world().write_message(spec::FormEdit{bound ? *bound : tsr_design::form::field::FieldId(key), std::move(value),
                                           std::nullopt});
  };
  edit("ex.format", PropValue::text("images"));
  edit("ex.scale", PropValue::text("2\u00D7"));
  // This key has no export binding, so the export must pass over it without reporting an error.
  edit("fill", PropValue::text("red"));
  a.step();
  EXPECT_EQ(a.exporting().options.format, ex::plan::Format::Images);
  EXPECT_EQ(a.exporting().options.scale, 2U);
  // The picture size is 1920 by 1080 times the scale, so scale 2 gives 3840 by 2160.
  EXPECT_EQ(a.exporting().options.pixels(), (std::pair<std::uint32_t, std::uint32_t>{3840, 2160}));
  EXPECT_EQ(a.status(), "") << "other fields are not the export's";

  // A refused edit and a good one share a frame, to show that the first does not stop the second.
  // The message quotes the refused value as text.
  edit("ex.scale", PropValue::number(3));
  edit("ex.skipped", PropValue::boolean(true));
  a.step();
  EXPECT_EQ(a.status(), "ex.scale cannot be \"3\"");
  EXPECT_TRUE(a.error());
  EXPECT_EQ(a.exporting().options.scale, 2U) << "a refused value changes nothing";
  EXPECT_TRUE(a.exporting().options.skipped) << "the other edit of the frame still applies";
}

TEST(ExportJob, CopyToClipboardNeedsTheMarkdownSheet) {
  ExportApp a({"Welcome"});
  a.send(Kind::CopyMarkdown);
  EXPECT_EQ(a.status(), "") << "the sheet is closed";
  a.send(Kind::ExportMarkdownSheet);
  // The sheet is open with Markdown chosen now, so the command gets as far as the clipboard. One
  // more frame than send() runs is allowed before its status is read.
  a.send(Kind::CopyMarkdown);
  a.step();
  EXPECT_EQ(a.status(), "Could not copy Markdown: no system clipboard") << "a world without a window system";
  EXPECT_TRUE(a.error());
}

TEST(ExportJob, MarkdownFollowsTheFlavourAndNotes) {
  ExportApp a({"Welcome", "Second thoughts"});
  const auto& blocks = a.editor().blocks();
  // A view into the editor's own blocks, valid as long as the deck is not edited; this test only
  // reads it.
  const std::span<const Block> all(blocks.data(), blocks.size());
  // Default options, so the comparisons below also pin the defaults: Tessarine flavour with notes,
  // and dividers on for GitHub.
  ex::plan::MarkdownOptions own;
  ex::plan::MarkdownOptions github;
  github.flavor = ex::plan::MarkdownFlavor::Github;
  const std::string mine = own.render(a.studio(), all);
  const std::string theirs = github.render(a.studio(), all);
  for (const auto* text : {&mine, &theirs}) {
    EXPECT_NE(text->find("# Welcome"), std::string::npos) << *text;
    EXPECT_NE(text->find("# Second thoughts"), std::string::npos) << *text;
  }
  // The whole text is compared with the model's exporter, so render() may add or drop nothing of
  // its own.
  EXPECT_EQ(mine, tsr_model::export_::tessarine_markdown_with_notes(a.studio()->deck, all, a.studio()->props,
                                                                     tsr_model::export_::Notes::Yes));
  EXPECT_EQ(theirs, tsr_model::export_::github_markdown(a.studio()->deck, all, a.studio()->props,
                                                        tsr_model::export_::Notes::Yes,
                                                        tsr_model::export_::Separators::Yes));
  // Turning dividers off changes the separators alone; the notes stay in.
  github.dividers = false;
  EXPECT_EQ(github.render(a.studio(), all),
            tsr_model::export_::github_markdown(a.studio()->deck, all, a.studio()->props,
                                                tsr_model::export_::Notes::Yes, tsr_model::export_::Separators::No));
}

TEST(ExportJob, AMarkdownFileIsWrittenWithThePlansOptions) {
  ExportApp a({"Welcome", "Second thoughts"});
  const fs::path dir = fs::path(::testing::TempDir()) / ("tsr-export-md-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto& blocks = a.editor().blocks();
  const std::span<const Block> all(blocks.data(), blocks.size());
  struct Case {
    const char* name;
    ex::plan::MarkdownFlavor flavor;
    bool dividers;
    const char* status;
  };
  const Case cases[] = {
      {"mine", ex::plan::MarkdownFlavor::Tessarine, true, "Exported Tessarine Markdown to "},
      {"theirs", ex::plan::MarkdownFlavor::Github, false, "Exported GitHub Markdown to "},
  };
  for (const auto& c : cases) {
    ex::plan::MarkdownOptions options;
    options.flavor = c.flavor;
    options.dividers = c.dividers;
    const fs::path target = dir / c.name;
    // Called directly, with no sheet and no job: the file is written and the status set by the
    // time it returns, so no step is needed.
    tessarine::document::export_markdown(a.studio(), a.editor(), tessarine::platform::Picked::file(target),
                                         options);
    // The chosen names have no extension, and ".md" is added: "mine" is written as "mine.md",
    // which is also the name the status gives.
    const fs::path written = fs::path(target).replace_extension("md");
    EXPECT_EQ(a.status(), c.status + written.string()) << c.name;
    std::ifstream in(written, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, options.render(a.studio(), all)) << c.name;
  }
  fs::remove_all(dir);
}

TEST(ExportJob, TwoWindowsKeepTheirOwnPlans) {
  namespace state = tessarine::windows::state;
  ExportApp a;
  const ecs::Entity first = a.world().spawn(state::WindowState{});
  const ecs::Entity second = a.world().spawn(state::WindowState{});
  a.exporting().options.format = ex::plan::Format::Images;
  a.exporting().options.scale = 2;
  // The first pair is the window and document coming forward, the second the ones being left. The
  // document is the same in both, so only the window differs between the plans.
  state::swap_values(a.world(), state::Switch{second, a.document, first, a.document});
  EXPECT_EQ(a.exporting().options, ex::plan::Options{}) << "a window that never had a plan starts fresh";
  // Changed while the second window's plan is the live one, so it must be gone after switching
  // back and return with that window.
  a.exporting().options.pdf_quality = ex::plan::Quality::High;
  state::swap_values(a.world(), state::Switch{first, a.document, second, a.document});
  EXPECT_EQ(a.exporting().options.format, ex::plan::Format::Images);
  EXPECT_EQ(a.exporting().options.scale, 2U);
  // The second window's High has not leaked into the first window's plan.
  EXPECT_EQ(a.exporting().options.pdf_quality, ex::plan::Quality::Standard);
  state::swap_values(a.world(), state::Switch{second, a.document, first, a.document});
  EXPECT_EQ(a.exporting().options.pdf_quality, ex::plan::Quality::High);
  // Pdf is the default format: the Images chosen in the first window never reached this plan.
  EXPECT_EQ(a.exporting().options.format, ex::plan::Format::Pdf);
}

TEST(ExportJob, EscapeClosesTheSheetUnlessAPopoverOrFieldHadIt) {
  ExportApp a;
  // Sends the press and the release in a frame each, so the key is up again before the next Escape
  // is tried.
  const auto escape = [&](ecs::Entity window) {
    window::KeyboardInput press;
    press.key_code = window::KeyCode::Escape;
    press.window = window;
    a.world().write_message(press);
    a.step();
    window::KeyboardInput release = press;
    release.state = window::ButtonState::Released;
    a.world().write_message(release);
    a.step();
  };
  a.chrome().set_export_sheet(true);
  // A default entity is not the primary window, so this key press is not meant for the sheet.
  escape(ecs::Entity{});
  EXPECT_TRUE(a.chrome().export_sheet) << "a key of another window";
  escape(a.primary);
  EXPECT_FALSE(a.chrome().export_sheet);

  a.chrome().set_export_sheet(true);
  // The hold lasts for one step and is dropped before the key comes, so the press falls in the
  // very next frame.
  a.world().get_resource<tsr_design::popover::PopoverState>()->hold("unsaved-changes", true);
  a.step();
  a.world().get_resource<tsr_design::popover::PopoverState>()->hold("unsaved-changes", false);
  // Pressed by hand and not through escape(), so the sheet can be checked right after the frame of
  // the press, before the release.
  window::KeyboardInput press;
  press.key_code = window::KeyCode::Escape;
  press.window = a.primary;
  a.world().write_message(press);
  a.step();
  EXPECT_TRUE(a.chrome().export_sheet) << "the frame after a held popover still blocks";
  press.state = window::ButtonState::Released;
  a.world().write_message(press);
  a.step();
  // With the hold a few frames past, the same key closes the sheet again: the popover blocks it
  // only for a moment.
  escape(a.primary);
  EXPECT_FALSE(a.chrome().export_sheet);

  // A press focuses the node it lands on, the sheet's tabs and buttons too;
  // only a focused text field keeps the Escape.
  auto& focus = a.world().init_resource<ui::InputFocus>();
  a.chrome().set_export_sheet(true);
  // A bare node stands for a focused button; what sets the text field below apart is its
  // EditableText component.
  focus.set(a.world().spawn(ui::Node{}));
  escape(a.primary);
  EXPECT_FALSE(a.chrome().export_sheet) << "a focused button";
  a.chrome().set_export_sheet(true);
  a.world().resource_mut<ui::InputFocus>()->get().set(a.world().spawn(ui::EditableText{}));
  escape(a.primary);
  EXPECT_TRUE(a.chrome().export_sheet) << "a focused text field";
}

TEST(ExportJob, AChosenDestinationIsCheckedAgain) {
  struct Case {
    tessarine::platform::Ask::Kind kind;
    std::function<void(ExportApp&)> arrange;
    std::string status;
  };
  // Both problems could come up between asking for a destination and getting one: a job has
  // started, or the slide selection has become empty.
  const Case cases[] = {
      {tessarine::platform::Ask::ExportPdf, [](ExportApp& a) { a.idle_job(); }, "An export is running"},
      {tessarine::platform::Ask::ExportFolder,
       [](ExportApp& a) {
         a.exporting().options.range = ex::plan::Range::Custom;
         a.exporting().options.slides = "";
       },
       "Type the slides to export, for example 1-3, 5"},
  };
  for (const auto& c : cases) {
    ExportApp a;
    c.arrange(a);
    a.files().export_kind = c.kind;
    // The folder in this path is not expected to exist; the refusal has to come before anything is
    // written.
    a.files().export_destination = tessarine::platform::Picked::file("/nonexistent/talk");
    a.step();
    // The refused destination is used up as well, so later frames do not try it again.
    EXPECT_FALSE(a.files().has_export_destination()) << c.status;
    EXPECT_FALSE(a.exporting().movie_destination) << c.status;
    // While a job runs, its progress holds the status line, so the reason is read from problem();
    // in the other case it stands in the status as an error.
    if (c.kind == tessarine::platform::Ask::ExportPdf) {
      EXPECT_EQ(a.exporting().problem(a.studio(), true), c.status);
    } else {
      EXPECT_EQ(a.status(), c.status);
      EXPECT_TRUE(a.error());
      EXPECT_FALSE(a.slot().job) << c.status;
    }
  }
}

// Waits with a wall bound until the document's job has finished.
void finish(ExportApp& a) {
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (a.slot().job && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
    // The sleep gives the worker time and the step collects its outcome; without stepping, the
    // slot would never be emptied.
    a.step();
  }
  // A failed ASSERT leaves only this helper, so the calling test goes on with its own checks.
  ASSERT_FALSE(a.slot().job) << "the export never finished";
}

// Makes an empty folder named after the test and the process. Whatever stood there is removed
// first, so one name can be used again within a run; the caller removes the folder at the end.
fs::path scratch(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("tsr-export-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(ExportRun, APdfDestinationWithoutExtensionGetsPdf) {
  ExportApp a({"Welcome", "Second thoughts"});
  const fs::path folder = scratch("pdf");
  a.chrome().set_export_sheet(true);
  a.files().export_kind = tessarine::platform::Ask::ExportPdf;
  // Set by hand in place of a file dialog; the next step checks the plan, uses up the destination
  // and starts the job.
  a.files().export_destination = tessarine::platform::Picked::file(folder / "talk");
  a.step();
  EXPECT_FALSE(a.chrome().export_sheet) << "the sheet closes once the job runs";
  finish(a);
  EXPECT_FALSE(a.error()) << a.status();
  EXPECT_TRUE(fs::exists(folder / "talk.pdf")) << a.status();
  EXPECT_FALSE(fs::exists(folder / "talk"));
  EXPECT_FALSE(fs::exists(folder / "talk.pdf.part"));
  std::ifstream in(folder / "talk.pdf", std::ios::binary);
  // Five zero bytes to read into: a file shorter than that leaves zeros behind and fails the
  // comparison.
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  fs::remove_all(folder);
}

TEST(ExportRun, AnImageFolderHoldsOnePicturePerSlideNamedByTitle) {
  ExportApp a({"Welcome", "Second thoughts", "Third"});
  const fs::path folder = scratch("images");
  a.exporting().options.format = ex::plan::Format::Images;
  a.exporting().options.range = ex::plan::Range::Custom;
  // The number in a file name is the slide's place in the deck, not in the selection: slides 1 and
  // 3 become 01 and 03, with no 02. The space after the comma is accepted.
  a.exporting().options.slides = "1, 3";
  a.files().export_kind = tessarine::platform::Ask::ExportFolder;
  a.files().export_destination = tessarine::platform::Picked::file(folder);
  a.step();
  finish(a);
  EXPECT_FALSE(a.error()) << a.status();
  EXPECT_TRUE(fs::exists(folder / "01-welcome.png")) << a.status();
  EXPECT_FALSE(fs::exists(folder / "02-second-thoughts.png"));
  EXPECT_TRUE(fs::exists(folder / "03-third.png"));
  fs::remove_all(folder);
}

// An export that cannot be written (here a file size limit, as a full disk
// would) leaves the file it would replace as it was, says why, and leaves
// no temporary behind; one that succeeds writes a private file.
TEST(ExportRun, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  struct Case {
    const char* name;
    tessarine::platform::Ask kind;  // the job's; Markdown is written by the command itself
    std::string destination;        // inside the scratch folder
    std::string old_file;           // what the export replaces
  };
  // An empty destination means the scratch folder itself, as pictures go into a folder; the file
  // to replace there is the first slide's picture.
  const Case cases[] = {
      {"markdown", tessarine::platform::Ask::Export, "talk.md", "talk.md"},
      {"pdf", tessarine::platform::Ask::ExportPdf, "talk.pdf", "talk.pdf"},
      {"images", tessarine::platform::Ask::ExportFolder, "", "01-welcome.png"},
  };
  const std::string old_text = "the old export, whole\n";
  for (const auto& c : cases) {
    for (const bool full : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (full ? ", no room" : ", room"));
      ExportApp a({"Welcome", "Second thoughts"});
      const fs::path folder = scratch(std::string("full-") + c.name);
      const fs::path old_path = folder / c.old_file;
      // Written before the limit is set, since the limit is smaller than this text.
      std::ofstream(old_path, std::ios::binary) << old_text;
      const fs::path destination = c.destination.empty() ? folder : folder / c.destination;
      {
        std::optional<test_support::FileSizeLimit> limit;
        // The old text has 22 bytes, so the limit is 21: even a file as long as the old one could
        // not be written whole.
        if (full) limit.emplace(old_text.size() - 1);
        if (c.kind == tessarine::platform::Ask::Export) {
          tessarine::document::export_markdown(a.studio(), a.editor(), tessarine::platform::Picked::file(destination),
                                               ex::plan::MarkdownOptions{});
        } else {
          // The job takes its format from the plan, so it has to be set to Images to match the
          // folder destination; PDF is the default.
          if (c.kind == tessarine::platform::Ask::ExportFolder) a.exporting().options.format = ex::plan::Format::Images;
          a.files().export_kind = c.kind;
          a.files().export_destination = tessarine::platform::Picked::file(destination);
          a.step();
          // Waited for inside the block, so that everything the job writes meets the limit, which
          // goes away at the closing brace.
          finish(a);
        }
      }
      std::ifstream in(old_path, std::ios::binary);
      const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
      if (full) {
        EXPECT_TRUE(a.error()) << a.status();
        // The status has to contain the system's own text for a file that is too large, along with
        // the folder's path.
        EXPECT_NE(a.status().find(std::strerror(EFBIG)), std::string::npos) << a.status();
        EXPECT_NE(a.status().find(folder.string()), std::string::npos) << "names the file: " << a.status();
        EXPECT_EQ(now, old_text);
        // The old file must be the only entry: no temporary, and no picture of the second slide
        // either.
        EXPECT_EQ(names, std::vector<std::string>{c.old_file}) << "nothing half written is left";
      } else {
        EXPECT_FALSE(a.error()) << a.status();
        EXPECT_NE(now, old_text);
        EXPECT_GT(now.size(), old_text.size());
        // Read and write for the owner and nothing for others, mode 0600, even though the file
        // replaced was made with the default permissions.
        EXPECT_EQ(fs::status(old_path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        // A picture export also adds a file for the second slide, so only the single-file exports
        // must leave exactly one name.
        if (c.kind != tessarine::platform::Ask::ExportFolder) {
          EXPECT_EQ(names, std::vector<std::string>{c.old_file});
        }
      }
      fs::remove_all(folder);
    }
  }
}

}  // namespace
