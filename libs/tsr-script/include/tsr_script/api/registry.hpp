// The script API table: one entry per member of a script type or global
// function, each with its reference texts and the function that registers
// it with the engine. The runner's engine registers the table; the agent
// reads it as the API reference; the checker's suggestions take their
// names from it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rhai {
class Engine;
}

namespace tsr_script::api {

inline constexpr std::string_view kVersion = "0.1";

struct Entry {
  std::string_view name;  // "Ctx.go_to", or a global function's bare name
  std::string_view signature;
  std::string_view description;
  std::string_view example;
  std::string_view version;
  void (*register_)(rhai::Engine&) = nullptr;
};

struct ApiDoc {
  std::string name, signature, description, example, version;
  // The text after the first "."; the whole name without one.
  std::string member() const;
  // The text before the first "."; "Globals" without one.
  std::string type_name() const;
};

// The table in group order.
std::vector<Entry> table();
// The script types first, then every entry of the table.
void register_(rhai::Engine& engine);
std::vector<ApiDoc> reference();
// The member names of one type ("Globals" for the global functions), or of
// every entry, sorted without repeats.
std::vector<std::string> members_of(std::string_view type);
std::vector<std::string> member_names();

}  // namespace tsr_script::api
