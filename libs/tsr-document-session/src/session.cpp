#include "tsr_document_session/session.hpp"

#include <algorithm>
#include <atomic>

namespace tsr_document_session {

namespace {

std::atomic<std::uint64_t> next_id{1};
std::atomic<bool> ignoring_displays{false};

// The last id handed out is 2^64 - 2, so the counter itself never wraps.
constexpr std::uint64_t kLastId = std::numeric_limits<std::uint64_t>::max() - 1;

}  // namespace

std::expected<SessionId, std::string> SessionId::fresh() {
  std::uint64_t current = next_id.load(std::memory_order_relaxed);
  for (;;) {
    if (current > kLastId || current == 0) return std::unexpected(std::string(kSessionIdsExhausted));
    if (next_id.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) return SessionId{current};
  }
}

std::string SessionId::debug() const { return "SessionId(" + std::to_string(value) + ")"; }

void detail::set_next_session_id(std::uint64_t next) { next_id.store(next); }

void ignore_displays() { ignoring_displays.store(true); }
bool displays_ignored() { return ignoring_displays.load(); }

std::expected<SessionState, std::string> SessionState::create(tsr_model::props::Props props) {
  auto id = SessionId::fresh();
  if (!id) return std::unexpected(id.error());
  return SessionState(std::move(props), *id);
}

std::string SessionState::name() const {
  if (path && path->has_filename()) return path->filename().string();
  return "Untitled";
}

std::string SessionState::title() const {
  if (path && !path->stem().empty()) return path->stem().string();
  if (!deck.slides.empty()) {
    std::string first = deck.slides.front().title();
    if (!first.empty() && first != "Empty slide") return first;
  }
  return "Untitled";
}

void SessionState::set_status(std::string message, bool is_error) {
  status = std::move(message);
  status_error = is_error;
  status_at = std::chrono::steady_clock::now();
}

const tsr_model::deck::Slide* SessionState::current_slide() const {
  return current < deck.slides.size() ? &deck.slides[current] : nullptr;
}

std::vector<std::uint64_t> SessionState::slide_elements() const {
  std::vector<std::uint64_t> ids;
  if (const auto* slide = current_slide()) {
    for (const auto& e : slide->elements) ids.push_back(e.id);
  }
  return ids;
}

const tsr_model::deck::Element* SessionState::slide_element(std::uint64_t id) const {
  const auto* slide = current_slide();
  if (!slide) return nullptr;
  for (const auto& e : slide->elements) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

const tsr_model::deck::Element* SessionState::current_element() const {
  return element ? slide_element(*element) : nullptr;
}

std::vector<std::uint64_t> SessionState::selected() const {
  std::vector<std::uint64_t> ids;
  const auto* slide = current_slide();
  if (!slide) return ids;
  for (const auto& e : slide->elements) {
    if (e.id == element || std::find(picked.begin(), picked.end(), e.id) != picked.end()) ids.push_back(e.id);
  }
  return ids;
}

bool SessionState::before_first_break(std::size_t block, bool flag) const {
  if (flag || deck.slides.empty()) return false;
  const auto& first = deck.slides.front().blocks;
  return block == first.start && first.start == first.end;
}

tsr_model::deck::Located SessionState::locate_caret(std::size_t block, bool flag) const {
  if (before_first_break(block, flag)) return {0, std::nullopt};
  return deck.locate(block);
}

bool SessionState::set_prop(const tsr_model::props::Target& target, std::string_view key,
                            std::optional<tsr_model::props::PropValue> value) {
  return set_prop_base(target, key, std::move(value));
}

bool SessionState::set_props(std::vector<PropEdit> edits) {
  bool any = false;
  for (auto& edit : edits) {
    if (props.set(edit.target, edit.key, std::move(edit.value))) {
      props_edited();
      any = true;
    }
  }
  return any;
}

bool SessionState::set_prop_base(const tsr_model::props::Target& target, std::string_view key,
                                 std::optional<tsr_model::props::PropValue> value) {
  const bool changed = props.set(target, key, std::move(value));
  if (changed) props_edited();
  return changed;
}

std::vector<std::uint64_t> SessionState::layer_members() const {
  const auto* slide = current_slide();
  if (!slide) return {};
  return slide->group_member_ids(props);
}

bool SessionState::presenter_on(std::size_t display_count) const {
  switch (presenter) {
    case Presenter::On: return true;
    case Presenter::Off: return false;
    case Presenter::Auto: return display_count > 1 && !displays_ignored();
  }
  return false;
}

}  // namespace tsr_document_session
