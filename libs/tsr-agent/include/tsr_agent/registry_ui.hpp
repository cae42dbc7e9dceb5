// The ACP agent section of the AI Models page: the intro, the "Active
// agent" picker, the buttons that browse the ACP Registry or take a custom
// command, the custom command form, the review card of a registry entry and
// the "Model choices" row; and the composer's two ACP model chips. The
// widgets only show what `Browser` and the settings view hold and send
// `Request`s; the application carries the requests out (downloads,
// installs, model discovery) and hands background results back through a
// `Pending` slot that a frame system takes without waiting.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "ecs/event_loop.hpp"
#include "net/task.hpp"
#include "tsr_agent/preferences.hpp"
#include "tsr_agent/registry.hpp"
#include "tsr_agent/registry_catalog.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_design/form/spec.hpp"

namespace tsr_agent::registry_ui {

inline constexpr std::string_view kRegistryField = "ai.acp.registry";
inline constexpr std::string_view kAgentField = "ai.default.acp-agent";
inline constexpr std::string_view kCommandField = "ai.default.acp-command";
inline constexpr std::string_view kModelField = "ai.composer.acp-model";
inline constexpr std::string_view kEffortField = "ai.composer.acp-effort";
inline constexpr std::string_view kLoading = "Loading ACP Registry…";

// One background result on its way to the frame loop. The job holds the
// `Sink`, the UI holds the `Pending`; dropping the `Pending` never cancels
// the job, whose result is then dropped with the slot.
template <class T>
class Pending {
  struct Slot {
    std::mutex lock;
    std::optional<T> result;
  };

 public:
  class Sink {
   public:
    // Stores the result (replacing one never taken) and wakes the loop.
    void operator()(T value) const {
      {
        const std::lock_guard guard(slot_->lock);
        slot_->result = std::move(value);
      }
      if (wake_) (void)wake_->wake();
    }

   private:
    friend class Pending;
    std::shared_ptr<Slot> slot_;
    std::optional<ecs::EventLoopProxy> wake_;
  };
  using Job = std::function<net::Task(Sink)>;

  // Spawns `job` on the shared network runtime; it hands its result to the
  // sink it is given.
  static Pending start(const ecs::EventLoopProxy* proxy, Job job) {
    Pending pending;
    Sink sink;
    sink.slot_ = pending.slot_;
    if (proxy != nullptr && *proxy) sink.wake_ = *proxy;
    tsr_cloud_client::runtime::spawn([job = std::move(job), sink] { return job(sink); });
    return pending;
  }
  // The result once the job has stored it; nothing before.
  std::optional<T> take() {
    const std::lock_guard guard(slot_->lock);
    std::optional<T> out = std::move(slot_->result);
    slot_->result.reset();
    return out;
  }

 private:
  Pending() = default;
  std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

// What a registry job gives back.
struct Outcome {
  struct Catalog {
    std::expected<std::vector<registry::Entry>, std::string> result;
    ecs::Entity anchor;  // the button that asked
  };
  struct Installed {
    std::string id;
    std::expected<registry::InstalledAgent, std::string> result;
  };
  std::variant<Catalog, Installed> value;
};

struct Browser {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::Browser";
  std::vector<registry::Entry> entries;  // the last index loaded, kept when a later load fails
  std::string status;                    // the section's one-line status; empty: none
  std::optional<std::string> review;     // the entry whose card is open
  std::optional<Pending<Outcome>> pending;
  bool custom = false;  // the user asked for a custom agent in this run
};

// Every button of the section and every choice of the registry picker.
struct Request {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::Request";
  struct Browse {
    ecs::Entity button;
    friend bool operator==(const Browse&, const Browse&) = default;
  };
  struct Review {
    std::string id;
    friend bool operator==(const Review&, const Review&) = default;
  };
  struct Install {
    std::string id;
    friend bool operator==(const Install&, const Install&) = default;
  };
  struct Custom {
    friend bool operator==(const Custom&, const Custom&) = default;
  };
  struct Dismiss {
    friend bool operator==(const Dismiss&, const Dismiss&) = default;
  };
  struct OpenUrl {
    std::string url;
    friend bool operator==(const OpenUrl&, const OpenUrl&) = default;
  };
  std::variant<Browse, Review, Install, Custom, Dismiss, OpenUrl> value;
  friend bool operator==(const Request&, const Request&) = default;
};
// "Browse(…)", "Review(id)", "Install(id)", "Custom", "Dismiss", "OpenUrl(url)".
std::ostream& operator<<(std::ostream& os, const Request& request);

struct ModelRequest {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::ModelRequest";
  struct Refresh {
    friend bool operator==(const Refresh&, const Refresh&) = default;
  };
  std::variant<Refresh> value;
  friend bool operator==(const ModelRequest&, const ModelRequest&) = default;
};
std::ostream& operator<<(std::ostream& os, const ModelRequest& request);

// ---- Markers
struct BrowseButton {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::BrowseButton";
};
struct SetupButton {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::SetupButton";
};
struct ActiveAgent {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::ActiveAgent";
};
struct CustomForm {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::CustomForm";
};
struct Review {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::Review";
};
struct RefreshStatus {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::RefreshStatus";
};
// The chip's field id, kModelField or kEffortField.
struct AcpChip {
  static constexpr const char* ecs_type_name = "tsr_agent::registry_ui::AcpChip";
  std::string_view field;
};

// The section's widget systems (UI phase Shell, after the settings pages').
struct RegistryWidgets {
  static ecs::SystemSet set() { return "RegistryWidgets"; }
};

// ---- Building
// The agent section under `parent`: the AI Models page's ACP block.
void mount(ecs::World& world, ecs::Entity parent);
// The review card of one entry.
void spawn_review(ecs::World& world, ecs::Entity parent, const registry::Entry& entry, bool busy, bool ready);
// The composer's model and effort chips, hidden, in its control bar.
void mount_model_controls(ecs::World& world, ecs::Entity controls);

// ---- Rules the widgets and the requests share
// The installed agent under the entry's id, at the entry's version, that
// can be launched here.
bool ready(const registry::Entry& entry, const Preferences& preferences);
// The registry picker's choices: id, name and version, sending `Review`.
std::vector<tsr_design::form::spec::ChoiceGroup> registry_choices(const std::vector<registry::Entry>& entries);
// "Custom command", then the installed agents in id order.
std::vector<tsr_design::form::spec::Choice> agent_choices(const Preferences& preferences);
// Publishes the registry's choices and opens its picker at `anchor`.
void open_registry(ecs::World& world, ecs::Entity anchor);

// ---- Systems
struct ControlsMemory {
  std::vector<tsr_design::form::spec::Choice> choices;
  bool seen = false;
};
void update_controls(ecs::World& world, ecs::Local<ControlsMemory> memory);
struct ReviewMemory {
  bool seen = false;
};
void mount_review(ecs::World& world, ecs::Local<ReviewMemory> memory);

// `Browser`, `PickerChoices`, the two messages as wake sources, and
// `update_controls` then `mount_review` in `RegistryWidgets`.
class RegistryUiPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_agent::registry_ui::RegistryUiPlugin"; }
};

}  // namespace tsr_agent::registry_ui
