// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "tsr_agent/acp_session.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "acp_support.hpp"

namespace tsr_agent::acp {

using json_text::Value;
using tsr_design::form::spec::Choice;
using tsr_design::form::spec::ChoiceGroup;

namespace {

Error invalid(std::string_view what) {
  return Error{kInternalError, "The ACP agent sent an invalid " + std::string(what), std::nullopt};
}

// A value that is present but not a string counts as absent, so a bad optional field does not
// reject the whole item.
std::optional<std::string> optional_text(const Value& v, std::string_view key) {
  if (const std::string* t = detail::text_at(v, key)) return *t;
  return std::nullopt;
}

Result<SelectValue> read_value(const Value& v) {
  const std::string* value = detail::text_at(v, "value");
  const std::string* name = detail::text_at(v, "name");
  if (!value || !name) return std::unexpected(invalid("configuration value"));
  return SelectValue{*value, *name, optional_text(v, "description")};
}

// One bad entry fails the whole list; no shortened list is returned.
Result<std::vector<SelectValue>> read_values(const Value& list) {
  std::vector<SelectValue> out;
  for (const Value& item : list.items()) {
    auto value = read_value(item);
    if (!value) return std::unexpected(value.error());
    out.push_back(std::move(*value));
  }
  return out;
}

// Accepts both shapes of "options": a flat list of values, or a list of groups that each hold
// their own values. All fields but the category are required.
Result<ConfigOption> read_option(const Value& v) {
  const std::string* id = detail::text_at(v, "id");
  const std::string* name = detail::text_at(v, "name");
  const std::string* current = detail::text_at(v, "currentValue");
  const Value* options = v.find("options");
  if (!id || !name || !current || !options || !options->is_array())
    return std::unexpected(invalid("configuration option"));
  ConfigOption option{*id, *name, optional_text(v, "category"), *current, {}};
  // The first item decides for the whole list, and an empty list counts as flat. If the first item
  // has a "group" key, a later one without it is rejected as an invalid group.
  const bool grouped = !options->items().empty() && options->items().front().find("group") != nullptr;
  if (!grouped) {
    auto values = read_values(*options);
    if (!values) return std::unexpected(values.error());
    option.options = std::move(*values);
    return option;
  }
  std::vector<SelectGroup> groups;
  for (const Value& g : options->items()) {
    const std::string* group = detail::text_at(g, "group");
    const std::string* title = detail::text_at(g, "name");
    const Value* inner = g.find("options");
    if (!group || !title || !inner || !inner->is_array()) return std::unexpected(invalid("configuration group"));
    auto values = read_values(*inner);
    if (!values) return std::unexpected(values.error());
    groups.push_back(SelectGroup{*group, *title, std::move(*values)});
  }
  option.options = std::move(groups);
  return option;
}

Choice choice(const std::string& value, const std::string& label, const std::optional<std::string>& description) {
  return Choice::new_(value, label).with_subtitle(description.value_or(""));
}

// Used by selector() only when no option carries the effort category.
bool is_effort_id(std::string_view id) { return id == "reasoning_effort" || id == "thought_level" || id == "effort"; }

}  // namespace

// A missing or null list means the agent offers no options and gives an empty result; anything
// else that is not an array is an error.
Result<std::vector<ConfigOption>> read_config_options(const Value* list) {
  std::vector<ConfigOption> out;
  if (!list || list->is_null()) return out;
  if (!list->is_array()) return std::unexpected(invalid("configuration option list"));
  for (const Value& item : list->items()) {
    if (!item.is_object()) return std::unexpected(invalid("configuration option"));
    // Kinds other than a select cannot be offered as a picker.
    if (const std::string* type = detail::text_at(item, "type"); type && *type != "select") continue;
    auto option = read_option(item);
    if (!option) return std::unexpected(option.error());
    out.push_back(std::move(*option));
  }
  return out;
}

// Only the session id is required. Models and options may be absent, but if present they must be
// well formed, or the whole session is refused.
Result<NewSession> read_new_session(const Value& reply) {
  const std::string* id = reply.is_object() ? detail::text_at(reply, "sessionId") : nullptr;
  if (!id) return std::unexpected(invalid("session"));
  // Models stay nullopt when the agent sends none, which configure() tells apart from a model list
  // that is empty.
  NewSession session{*id, std::nullopt, {}};
  if (const Value* models = reply.find("models"); models && !models->is_null()) {
    const std::string* current = models->is_object() ? detail::text_at(*models, "currentModelId") : nullptr;
    const Value* available = models->is_object() ? models->find("availableModels") : nullptr;
    if (!current || !available || !available->is_array()) return std::unexpected(invalid("model list"));
    Models state{*current, {}};
    for (const Value& m : available->items()) {
      const std::string* model_id = m.is_object() ? detail::text_at(m, "modelId") : nullptr;
      const std::string* name = m.is_object() ? detail::text_at(m, "name") : nullptr;
      if (!model_id || !name) return std::unexpected(invalid("model"));
      state.available_models.push_back(ModelInfo{*model_id, *name, optional_text(m, "description")});
    }
    session.models = std::move(state);
  }
  auto options = read_config_options(reply.find("configOptions"));
  if (!options) return std::unexpected(options.error());
  session.config_options = std::move(*options);
  return session;
}

// Gives both shapes of option the same form: a flat list becomes one group without a name, and
// named groups keep their names and order.
Selector Selector::from_option(const ConfigOption& option) {
  Selector out{option.current_value, {}};
  if (const auto* flat = std::get_if<std::vector<SelectValue>>(&option.options)) {
    ChoiceGroup group;
    for (const auto& v : *flat) group.choices.push_back(choice(v.value, v.name, v.description));
    out.groups.push_back(std::move(group));
  } else {
    for (const auto& g : std::get<std::vector<SelectGroup>>(option.options)) {
      ChoiceGroup group{g.name, {}};
      for (const auto& v : g.options) group.choices.push_back(choice(v.value, v.name, v.description));
      out.groups.push_back(std::move(group));
    }
  }
  return out;
}

// Puts the separate model list into the same form as an option, so that configure() can search and
// return either.
Selector Selector::from_models(const Models& models) {
  ChoiceGroup group;
  for (const auto& m : models.available_models) group.choices.push_back(choice(m.model_id, m.name, m.description));
  Selector out{models.current_model_id, {}};
  out.groups.push_back(std::move(group));
  return out;
}

// Compares the value exactly, not the label that is shown.
bool Selector::contains(std::string_view value) const {
  for (const auto& group : groups)
    for (const auto& c : group.choices)
      if (c.value == value) return true;
  return false;
}

// Looks through all categories before any id, so the order of the list does not matter between the
// two: with an option of id "model" and no category, followed by one of id "x" and category
// "model", the second is returned. The pointer leads into the given options and is good only while
// they are.
const ConfigOption* selector(std::span<const ConfigOption> options, bool model) {
  const std::string_view category = model ? "model" : "thought_level";
  for (const auto& option : options)
    if (option.category && *option.category == category) return &option;
  for (const auto& option : options)
    if (model ? option.id == "model" : is_effort_id(option.id)) return &option;
  return nullptr;
}

// The caller owns the folder through the returned object, and it is deleted with its contents when
// that object goes.
std::expected<WorkFolder, std::string> WorkFolder::create() {
  std::error_code ec;
  const auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(std::string("Could not create an ACP working directory"));
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string;
  // afterwards it holds the real path.
  std::string pattern = (base / (std::string(kWorkFolderPrefix) + "XXXXXX")).string();
  // mkdtemp makes the folder 0700 and never reuses an existing name.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::string("Could not create an ACP working directory"));
  return WorkFolder(std::filesystem::path(pattern));
}

// Empties the source path. Otherwise the destructor of the moved-from object would delete the
// folder its new owner is using.
WorkFolder::WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error code overload reports a failed removal through ec, which is ignored here: a leftover
  // folder is no reason to fail.
  std::filesystem::remove_all(path_, ec);
}

namespace {

// Tells the agent that this client offers neither file access nor a terminal.
Value initialize_params() {
  return detail::object({
      {"protocolVersion", Value::unsigned_integer(kProtocolVersion)},
      {"clientCapabilities",
       detail::object({{"fs", detail::object({{"readTextFile", Value::boolean(false)},
                                               {"writeTextFile", Value::boolean(false)}})},
                       {"terminal", Value::boolean(false)}})},
      {"clientInfo", detail::object({{"name", Value::string("tessarine")},
                                     {"title", Value::string("Tessarine")},
                                     {"version", Value::string("0.1.0")}})},
  });
}

Value set_option_params(const std::string& session, const std::string& id, const std::string& value) {
  return detail::object({{"sessionId", Value::string(session)},
                         {"configId", Value::string(id)},
                         {"value", Value::string(value)}});
}

Value set_model_params(const std::string& session, const std::string& model) {
  return detail::object({{"sessionId", Value::string(session)}, {"modelId", Value::string(model)}});
}

Value discover_session_params(const std::filesystem::path& cwd) {
  return detail::object({{"cwd", Value::string(cwd.string())}, {"mcpServers", Value::array()}});
}

// Worded for the user; configure() returns it only in strict mode.
Error unavailable(bool model) {
  return Error{kInvalidParams,
               model ? "The selected model is unavailable. Choose another in the Agent composer."
                     : "The selected reasoning effort is unavailable. Choose another in the Agent composer.",
               std::nullopt};
}

// The handshake as the body of a probe: the reply itself is not needed.
net::Awaitable<Result<bool>> probe_body(std::shared_ptr<Connection> connection, std::chrono::milliseconds timeout) {
  auto reply = co_await initialize(*connection, timeout);
  if (!reply) co_return std::unexpected(reply.error());
  co_return true;
}

// Runs apart from discover(), which may stop waiting for it. That is why the connection is shared
// and the folder path and options are its own copies.
net::Awaitable<Result<Configuration>> discover_body(std::shared_ptr<Connection> connection,
                                                    std::filesystem::path cwd, Options options,
                                                    std::chrono::milliseconds timeout) {
  auto init = co_await initialize(*connection, timeout);
  if (!init) co_return std::unexpected(init.error());
  // Has no deadline of its own: discover() limits the total time, and closing the connection ends
  // this wait with an error.
  auto reply = co_await connection->request("session/new", discover_session_params(cwd));
  if (!reply) co_return std::unexpected(reply.error());
  auto session = read_new_session(*reply);
  if (!session) co_return std::unexpected(session.error());
  // Not strict, so a saved choice that is no longer offered does not stop the current choices from
  // being listed.
  co_return co_await configure(*connection, std::move(*session), options, false);
}

}  // namespace

// The result has two layers: the outer one is empty on a timeout, and the inner one holds the
// agent's reply or its error. On success the whole reply is handed back.
net::Awaitable<Result<Value>> initialize(Connection& connection, std::chrono::milliseconds timeout) {
  auto reply = co_await connection.request("initialize", initialize_params(), net::Clock::now() + timeout);
  if (!reply) co_return std::unexpected(Error{kInternalError, "The ACP agent did not initialize in time", std::nullopt});
  if (!*reply) co_return std::unexpected(reply->error());
  const Value* version = (*reply)->find("protocolVersion");
  // The version has to be an unsigned number equal to ours; a missing one, a string or a higher
  // number is refused.
  if (!version || !version->is_number() || version->number_kind() != json_text::NumberKind::Unsigned ||
      version->as_unsigned() != kProtocolVersion)
    co_return std::unexpected(Error{kInternalError, "This agent does not support ACP version 1", std::nullopt});
  co_return std::move(**reply);
}

// Starts the agent in a temporary folder and succeeds once the handshake does. It watches both the
// handshake and the child process, so an agent that exits early is reported with its exit status
// when that is known.
net::Awaitable<std::expected<void, std::string>> probe(Launch launch, Timeouts timeouts) {
  auto folder = WorkFolder::create();
  if (!folder) co_return std::unexpected(folder.error());
  auto child = launch.start(folder->path());
  if (!child) co_return std::unexpected(child.error());
  if (child->input() < 0) co_return std::unexpected(std::string("Could not open ACP stdin"));
  if (child->output() < 0) co_return std::unexpected(std::string("Could not open ACP stdout"));
  // The pipe ends are released from the child first, so that they have one owner, the connection,
  // and are not closed twice.
  auto connection = co_await Connection::open(child->release_input(), child->release_output());
  auto executor = co_await boost::asio::this_coro::executor;
  auto body = detail::start(executor, probe_body(connection, timeouts.probe_initialize));

  // Starts out as success; the branches below overwrite it only on failure.
  std::expected<void, std::string> result;
  for (;;) {
    // The connection is looked at first: when both have ended, its outcome counts.
    auto got = body.try_recv();
    if (got.status == net::Received<Result<bool>>::Status::Value) {
      if (!*got.value) result = std::unexpected("The ACP agent could not start: " + got.value->error().display());
      break;
    }
    // Has three outcomes: an error if the child could not be checked, an empty value while it
    // runs, and a wait status once it has ended.
    auto exited = child->try_wait();
    // A connection that failed has ended too, though its body may not have
    // run since.
    if ((!exited || *exited) && connection->failure()) {
      result = std::unexpected("The ACP agent could not start: " + connection->failure()->display());
      break;
    }
    if (!exited) {
      result = std::unexpected("The ACP agent exited before initialization: " + exited.error());
      break;
    }
    if (*exited) {
      result = std::unexpected("The ACP agent exited before initialization: " + describe_wait_status(**exited));
      break;
    }
    // The child's end has no wake-up of its own; it is looked at every 20 ms.
    co_await net::wait_any(net::Clock::now() + std::chrono::milliseconds(20), body);
  }
  // Closing fails a handshake that is still waiting, so its coroutine finishes and lets go of its
  // own share of the connection.
  connection->close();
  connection.reset();
  *child = Child(-1, -1, -1);  // kills and reaps what still runs
  co_return result;
}

// Asks a freshly started agent which models and efforts it offers. Locals are destroyed in reverse
// order, so the child goes before the folder it was started in is removed.
net::Awaitable<std::expected<Configuration, std::string>> discover(Launch launch, Options options,
                                                                  Timeouts timeouts) {
  auto folder = WorkFolder::create();
  if (!folder) co_return std::unexpected(folder.error());
  auto child = launch.start(folder->path());
  if (!child) co_return std::unexpected(child.error());
  if (child->input() < 0) co_return std::unexpected(std::string("Could not open ACP stdin"));
  if (child->output() < 0) co_return std::unexpected(std::string("Could not open ACP stdout"));
  auto connection = co_await Connection::open(child->release_input(), child->release_output());
  // One limit for the handshake, the new session and any saved choices that are set. The handshake
  // also has its own timeout inside it.
  const auto deadline = net::Clock::now() + timeouts.discover;
  auto executor = co_await boost::asio::this_coro::executor;
  auto body = detail::start(executor, discover_body(connection, folder->path(), std::move(options), timeouts.initialize));
  auto got = co_await net::recv(body, deadline);
  // Done before looking at the outcome, because after a timeout the body may still be waiting for
  // a reply that has no deadline.
  connection->close();
  std::expected<Configuration, std::string> result;
  // Also taken if the body ended without handing over a value.
  if (got.status != net::Received<Result<Configuration>>::Status::Value) {
    result = std::unexpected(std::string("The ACP agent did not return model options in time."));
  } else if (!*got.value) {
    const Error& e = got.value->error();
    // Signing in is something the user can do, so this code gets its own advice instead of the
    // agent's error text.
    result = std::unexpected(e.code == kAuthRequired
                                 ? std::string("Sign in with the ACP agent’s provider, then refresh the choices.")
                                 : "Could not load ACP model choices: " + e.display());
  } else {
    result = std::move(**got.value);
  }
  co_return result;
}

// Applies the saved model and effort to the session, then reports the choices. Nothing is sent for
// a value that is empty or already current. A request that the agent refuses ends the call with
// its error, whether strict or not.
net::Awaitable<Result<Configuration>> configure(Connection& connection, NewSession session, const Options& options,
                                                bool strict) {
  std::vector<ConfigOption> held = std::move(session.config_options);
  std::optional<Selector> models;
  if (session.models) models = Selector::from_models(*session.models);

  // The order matters: setting the model returns a new option list, and the saved effort has to be
  // checked against the efforts in that list.
  const bool kinds[] = {true, false};  // the model first, then the effort
  for (const bool model : kinds) {
    const std::string& saved = model ? options.model : options.effort;
    if (saved.empty()) continue;
    // With "a" current and "b" saved, "b" is requested only if the option lists it. If it does
    // not, control falls through to the strict check, and the separate model list is not tried.
    if (const ConfigOption* option = selector(held, model)) {
      if (option->current_value == saved) continue;
      if (Selector::from_option(*option).contains(saved)) {
        auto reply = co_await connection.request("session/set_config_option",
                                                 set_option_params(session.session_id, option->id, saved));
        if (!reply) co_return std::unexpected(reply.error());
        auto updated = read_config_options(reply->find("configOptions"));
        if (!updated) co_return std::unexpected(updated.error());
        // Replaces the list that option points into, so option must not be used after this line.
        held = std::move(*updated);
        continue;
      }
    } else if (model && models && models->contains(saved)) {
      // This path is for agents that give a model list but no model option; it uses a different
      // request and leaves held as it was.
      if (models->current == saved) continue;
      auto reply = co_await connection.request("session/set_model", set_model_params(session.session_id, saved));
      if (!reply) co_return std::unexpected(reply.error());
      continue;
    }
    // Reached only when a saved value is not on offer. If not strict, the agent's own current
    // value stays in force.
    if (strict) co_return std::unexpected(unavailable(model));
  }

  Configuration out;
  // A model option is preferred over the separate model list, the same preference as when setting
  // the model. Either result stays empty if the agent offers no such choice.
  if (const ConfigOption* option = selector(held, true))
    out.model = Selector::from_option(*option);
  else
    out.model = std::move(models);
  if (const ConfigOption* option = selector(held, false)) out.effort = Selector::from_option(*option);
  co_return out;
}

}  // namespace tsr_agent::acp
