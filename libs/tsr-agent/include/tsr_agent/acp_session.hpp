// Setting up an external agent over the Agent Client Protocol: the opening
// handshake (`initialize`), the proof that an installed agent runs
// (`probe`), the model and reasoning-effort choices an agent advertises
// (`discover`, `Configuration`, `Selector`) and applying the saved ones to a
// session (`configure`). Every operation that starts an agent owns the
// process and a fresh working folder and releases both when it ends.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json_text/value.hpp"
#include "net/task.hpp"
#include "tsr_agent/acp.hpp"
#include "tsr_agent/acp_rpc.hpp"
#include "tsr_design/form/spec.hpp"

namespace tsr_agent::acp {

inline constexpr std::uint64_t kProtocolVersion = 1;

// The waits of the set-up and of a prompt turn. Tests shorten them.
struct Timeouts {
  std::chrono::milliseconds probe_initialize{90'000};
  std::chrono::milliseconds discover{60'000};    // the whole discovery
  std::chrono::milliseconds initialize{30'000};  // in discover and in a turn
  std::chrono::milliseconds session{60'000};     // session/new in a turn
  std::chrono::milliseconds configure{30'000};   // applying options in a turn
  std::chrono::milliseconds stop_poll{100};
};

// One value of a select option ("value", "name", "description").
struct SelectValue {
  std::string value;
  std::string name;
  std::optional<std::string> description;
  friend bool operator==(const SelectValue&, const SelectValue&) = default;
};

struct SelectGroup {
  std::string group;
  std::string name;
  std::vector<SelectValue> options;
  friend bool operator==(const SelectGroup&, const SelectGroup&) = default;
};

// A session configuration option of the select kind.
struct ConfigOption {
  std::string id;
  std::string name;
  std::optional<std::string> category;
  std::string current_value;
  std::variant<std::vector<SelectValue>, std::vector<SelectGroup>> options;
  friend bool operator==(const ConfigOption&, const ConfigOption&) = default;
};

struct ModelInfo {
  std::string model_id;
  std::string name;
  std::optional<std::string> description;
  friend bool operator==(const ModelInfo&, const ModelInfo&) = default;
};

// A "models" state: the current model and the available ones.
struct Models {
  std::string current_model_id;
  std::vector<ModelInfo> available_models;
  friend bool operator==(const Models&, const Models&) = default;
};

// What is read of the agent's reply to "session/new".
struct NewSession {
  std::string session_id;
  std::optional<Models> models;
  std::vector<ConfigOption> config_options;  // empty when absent
};

// A "session/new" reply, or the internal-error code when it does not fit.
Result<NewSession> read_new_session(const json_text::Value& reply);
// A "configOptions" list; options of a kind other than select are skipped.
Result<std::vector<ConfigOption>> read_config_options(const json_text::Value* list);

struct Selector {
  std::string current;
  std::vector<tsr_design::form::spec::ChoiceGroup> groups;

  static Selector from_option(const ConfigOption& option);
  static Selector from_models(const Models& models);
  // Exactly equal to a choice's value, byte for byte.
  bool contains(std::string_view value) const;
  friend bool operator==(const Selector&, const Selector&) = default;
};

// The option for models (`model` true) or for reasoning effort; the category
// pass comes before the id pass.
const ConfigOption* selector(std::span<const ConfigOption> options, bool model);

struct Configuration {
  std::optional<Selector> model;
  std::optional<Selector> effort;
  friend bool operator==(const Configuration&, const Configuration&) = default;
};

// The handshake, bounded by `timeout`; gives the agent's reply.
net::Awaitable<Result<json_text::Value>> initialize(Connection& connection, std::chrono::milliseconds timeout);

// Starts the agent, shakes hands and stops it again.
net::Awaitable<std::expected<void, std::string>> probe(Launch launch, Timeouts timeouts = {});

// The model and effort choices of the agent, with `options` applied where
// the agent offers them.
net::Awaitable<std::expected<Configuration, std::string>> discover(Launch launch, Options options,
                                                                  Timeouts timeouts = {});

// Applies the saved model, then the saved effort, to an open session. With
// `strict` a saved choice the agent does not offer fails with -32602.
net::Awaitable<Result<Configuration>> configure(Connection& connection, NewSession session, const Options& options,
                                                bool strict);

// A fresh 0700 folder in the temporary folder, removed with everything in it
// when released.
class WorkFolder {
 public:
  static std::expected<WorkFolder, std::string> create();
  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  ~WorkFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

inline constexpr std::string_view kWorkFolderPrefix = "tessarine-acp-";

}  // namespace tsr_agent::acp
