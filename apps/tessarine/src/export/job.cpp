/*
 * Runs a document export on a thread of its own and keeps what the export sheet reports about it.
 * Export checks whether the chosen options can start and which dialog to ask for; Job::spawn runs
 * the work and leaves its Outcome in a shared ResultSlot until it is taken. DocumentExport records
 * the closing message. Destroying or replacing a Job cancels it and waits for its thread.
 */
#include "tessarine/export/job.hpp"

#include <pthread.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/quote.hpp"
#include "tessarine/desktop/files.hpp"
#include "tessarine/export/plugin.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_model/anim/build.hpp"

namespace tessarine::export_ {

std::optional<platform::Ask> Export::ask() const {
  if (!plan::available(options.format)) return std::nullopt;
  switch (options.format) {
    case plan::Format::Pdf: return platform::Ask(platform::Ask::ExportPdf);
    case plan::Format::Images: return platform::Ask(platform::Ask::ExportFolder);
    case plan::Format::Markdown: return platform::Ask(platform::Ask::Export);
    case plan::Format::Movie: return platform::Ask(platform::Ask::ExportMovie);
  }
  return std::nullopt;
}

// Nothing returned means no obstacle was found. The checks run in order, so an unavailable format
// is reported before a running export, and the slide selection is checked only for formats that
// render.
std::optional<std::string> Export::problem(const state::Studio& studio, bool running) const {
  const plan::Format format = options.format;
  if (!plan::available(format))
    return std::string(plan::title(format)) + " export: " + plan::only_on_lower(format);
  if (running) return std::string("An export is running");
  if (plan::renders(format)) {
    const auto selected = options.selection(skipped(studio), studio->deck.slides.size(), studio->current);
    if (!selected) return selected.error();
  }
  return std::nullopt;
}

std::expected<std::shared_ptr<TempFolder>, std::string> TempFolder::create() {
  auto base = document::storage::native::private_folder();
  if (!base) return std::unexpected(base.error());
  // The six X characters are replaced in place, so pattern holds the real folder path after the
  // call.
  std::string pattern = (*base / "tessarine-print-XXXXXX").string();
  // mkdtemp makes the folder 0700 and never reuses an existing name.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::string(std::strerror(errno)));
  return std::make_shared<TempFolder>(std::filesystem::path(pattern));
}

// The error code overload keeps a failed removal from throwing out of the destructor.
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ResultSlot::store(Outcome value) {
  std::lock_guard lock(mutex);
  outcome = std::move(value);
}

// Keeps an outcome already waiting, unlike store, which overwrites it. After take the slot is
// empty again and accepts another.
bool ResultSlot::store_first(Outcome value) {
  std::lock_guard lock(mutex);
  if (outcome) return false;
  outcome = std::move(value);
  return true;
}

std::optional<Outcome> ResultSlot::take() {
  std::lock_guard lock(mutex);
  return std::exchange(outcome, std::nullopt);
}

Job::Job(std::optional<Delivery> delivery, std::shared_ptr<tsr_export_render::Progress> progress,
         std::shared_ptr<ResultSlot> result, bool movie)
    : delivery_(std::move(delivery)), progress_(std::move(progress)), result_(std::move(result)), movie_(movie) {}

Job& Job::operator=(Job&& other) noexcept {
  if (this == &other) return *this;
  // The old thread must be joined before thread_ is replaced, because destroying a joinable
  // std::thread ends the program.
  stop();
  delivery_ = std::move(other.delivery_);
  progress_ = std::move(other.progress_);
  result_ = std::move(other.result_);
  movie_ = other.movie_;
  thread_ = std::move(other.thread_);
  return *this;
}

Job::~Job() { stop(); }

// Cancelling comes before the join, which blocks until the work returns. A job that was moved from
// or never started has no thread to wait for.
void Job::stop() {
  if (progress_) progress_->cancel();
  // The thread stops at its next page; its outcome is no longer wanted.
  if (thread_ && thread_->joinable()) thread_->join();
  thread_.reset();
}

// Call it only while no thread is held. If the thread can't start, the error is returned and
// nothing reaches the slot.
std::expected<void, std::string> Job::spawn(std::function<Outcome()> work) {
  try {
    thread_ = std::make_unique<std::thread>([work = std::move(work), slot = result_, progress = progress_] {
      // Starts out as a failure so that a throw from work still leaves an outcome to store.
      Outcome outcome = Outcome::failure("the export stopped unexpectedly");
      try {
        outcome = work();
      } catch (...) {
        // An allocation failure inside the renderer: reported, never fatal.
      }
      slot->store(std::move(outcome));
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
  pthread_setname_np(thread_->native_handle(), "tessarine-export");
  return {};
}

std::string DocumentExport::describe_job() const {
  if (job) {
    // With 3 of 12 done this reads "running 3/12", and "running 3/12~" for a movie.
    const auto [done, total] = job->progress().progress();
    return "running " + std::to_string(done) + "/" + std::to_string(total) + (job->movie() ? "~" : "");
  }
  return hand_over ? "handing over" : "idle";
}

std::string Export::describe(const layout::Chrome* chrome, const ExportText* text, const DocumentExport& slot) const {
  std::string line = std::string("export sheet ") + (chrome && chrome->export_sheet ? "open" : "closed") +
                     " (the ex.* values below) \u00B7 format " + std::string(plan::id(options.format));
  if (options.format == plan::Format::Pdf && text && !text->sentence.empty()) line += " \u00B7 " + text->sentence;
  line += " \u00B7 job " + slot.describe_job() + " \u00B7 ";
  if (slot.last)
    line += "last " + common::debug_quoted(*slot.last) + (slot.last_is_error ? " (error)" : "");
  else
    line += "nothing exported yet";
  return line;
}

void DocumentExport::end(std::string message, bool is_error, bool shown, Instant now) {
  said = message;
  last = std::move(message);
  last_is_error = is_error;
  last_at = now;
  announce = !shown;
}

// Pairs the first build state to export with the number of steps. With 3 steps the result is {0,
// 3}, or {1, 3} when the slide starts by itself. Without per_build_step, or for a slide out of
// range, it is {0, 0}.
PageStates page_states(const state::Studio& studio, std::size_t slide, bool per_build_step) {
  const auto& slides = studio->deck.slides;
  if (!per_build_step || slide >= slides.size()) return {0, 0};
  const auto steps = tsr_deck::steps(studio->props, slides[slide]);
  const std::uint32_t first = tsr_model::anim::slide_starts_by_itself(steps) ? 1 : 0;
  return {first, static_cast<std::uint32_t>(steps.size())};
}

std::optional<platform::Dialog> hand_over(const std::filesystem::path&, std::string_view) { return std::nullopt; }

std::expected<bool, std::string> print_pdf(const std::filesystem::path& pdf) {
  if (auto handed = desktop::print_pdf(pdf); !handed) return std::unexpected(handed.error());
  return true;
}

}  // namespace tessarine::export_
