// Exporting and printing from the window: the export resource (the front
// window's plan and a waiting movie destination), each document's job slot,
// and the job itself, which renders PDF pages or pictures on a thread named
// "tessarine-export" and shares only its progress and a result slot with
// the frame. The systems that start, poll and finish jobs are in plugin.hpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <filesystem>
#include <memory>
#include <vector>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "tessarine/export/plan.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tsr_export_render/progress.hpp"
#include "tsr_export_render/render.hpp"

namespace tessarine::state {
class Studio;
}
namespace tessarine::layout {
struct Chrome;
}

namespace tessarine::export_ {

struct DocumentExport;
struct ExportText;

using Instant = std::chrono::steady_clock::time_point;

struct Export {
  static constexpr const char* ecs_type_name = "tessarine::export::Export";

  plan::Options options;
  std::optional<std::filesystem::path> movie_destination;

  // The destination dialog of the chosen format; none when it cannot be
  // exported here.
  std::optional<platform::Ask> ask() const;
  // Why an export cannot start now, or none.
  std::optional<std::string> problem(const state::Studio& studio, bool running) const;
  bool movie_pending() const { return movie_destination.has_value(); }
  // The state dump's export line: the sheet, the format, the job and the
  // last outcome of `slot`.
  std::string describe(const layout::Chrome* chrome, const ExportText* text, const DocumentExport& slot) const;
};

// A private folder that goes away with its last holder.
class TempFolder {
 public:
  // A fresh folder inside the per-user 0700 folder, made 0700 itself.
  static std::expected<std::shared_ptr<TempFolder>, std::string> create();
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Delivery {
  struct File {
    std::filesystem::path path;
  };
  struct Printing {
    std::shared_ptr<TempFolder> folder;  // holds "presentation.pdf"
  };
  std::variant<File, Printing> place;
  std::string media_type = "application/pdf";
};

using Outcome = tsr_export_render::render::Outcome;

// Written once by the job thread, taken by the frame.
struct ResultSlot {
  std::mutex mutex;
  std::optional<Outcome> outcome;

  void store(Outcome value);
  // Stores only into an empty slot, so an earlier outcome wins: true when
  // stored.
  bool store_first(Outcome value);
  std::optional<Outcome> take();
};

// One running export. Dropping it cancels the thread and waits for it to
// stop at its next page.
class Job {
 public:
  Job(std::optional<Delivery> delivery, std::shared_ptr<tsr_export_render::Progress> progress,
      std::shared_ptr<ResultSlot> result, bool movie);
  Job(Job&&) noexcept = default;
  Job& operator=(Job&& other) noexcept;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job();

  // Runs `work` on the thread "tessarine-export", storing its outcome in the
  // slot; an exception out of it is the failure "the export stopped
  // unexpectedly". Errors are the system's message.
  std::expected<void, std::string> spawn(std::function<Outcome()> work);

  const std::optional<Delivery>& delivery() const { return delivery_; }
  tsr_export_render::Progress& progress() const { return *progress_; }
  ResultSlot& result() const { return *result_; }
  bool movie() const { return movie_; }
  bool printing() const { return delivery_ && std::holds_alternative<Delivery::Printing>(delivery_->place); }

 private:
  void stop();
  std::optional<Delivery> delivery_;
  std::shared_ptr<tsr_export_render::Progress> progress_;
  std::shared_ptr<ResultSlot> result_;
  bool movie_ = false;
  std::unique_ptr<std::thread> thread_;
};

// A finished file that the platform still has to place.
struct HandOver {
  std::string message;
  platform::Dialog dialog;
};

struct DocumentExport {
  static constexpr const char* ecs_type_name = "tessarine::export::DocumentExport";

  std::optional<HandOver> hand_over;
  std::optional<std::string> last;
  bool last_is_error = false;
  std::optional<Job> job;
  std::optional<Instant> last_at;
  bool announce = false;
  // The sentence the document's latest finished export of any kind put on
  // the status line: a job's above, a Markdown file's or a copy's. A hidden
  // status bar comes up while it stands.
  std::optional<std::string> said;

  bool running() const { return job.has_value() || hand_over.has_value(); }
  // "running {}/{}" ("~" for a movie), "handing over" or "idle".
  std::string describe_job() const;
  void end(std::string message, bool is_error, bool shown, Instant now);
  // Whether the status line is still the latest export's sentence.
  bool outcome_stands(std::string_view status) const { return said && !status.empty() && *said == status; }
};

// The build states one slide exports as pages: from the first state to the
// last, inclusive; per build step or a single state 0.
struct PageStates {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::size_t count() const { return last >= first ? last - first + 1 : 0; }
};
PageStates page_states(const state::Studio& studio, std::size_t slide, bool per_build_step);

// The platform's place for a finished file; this platform writes to the
// destination itself and never needs one.
std::optional<platform::Dialog> hand_over(const std::filesystem::path& path, std::string_view media_type);

// Prints a PDF through the desktop's viewer, whose print dialog does the
// printing: true once it was handed over.
std::expected<bool, std::string> print_pdf(const std::filesystem::path& pdf);

// The folders of PDFs handed over for printing. The viewer opens its file
// after the hand-over returns, so they stay until the program ends.
struct PrintedFiles {
  static constexpr const char* ecs_type_name = "tessarine::export::PrintedFiles";
  std::vector<std::shared_ptr<TempFolder>> folders;
};

}  // namespace tessarine::export_
