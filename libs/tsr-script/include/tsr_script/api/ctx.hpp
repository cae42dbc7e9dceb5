// The script API's context object: `ctx`, the one argument of a script's
// `run` and `frame`. It holds the shared handle of the call's transaction;
// the slides, elements and scene it hands out share that handle, so that
// every write of a call is collected in one place. Bindings borrow the
// transaction only for their own body, never while script code runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rhai/rhai.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api {

using Shared = std::shared_ptr<transaction::Transaction>;

namespace ctx {
struct Ctx {
  Shared tx;
};
// A new `Ctx` value over the handle.
rhai::Dynamic make(const Shared& tx);
}  // namespace ctx

// The values the context hands out. Their members join the registry with
// the slide and scene bindings.
struct Slide {
  Shared tx;
  std::uint64_t slide = 0;
};
struct Element {
  Shared tx;
  std::uint64_t slide = 0;
  std::uint64_t element = 0;
};
struct Scene {
  Shared tx;
};

// A FLOAT of a number value: "{name} must be a number, not {type}", or
// "{name} must be a finite number, not {value}".
rhai::Result<rhai::FLOAT> num(const rhai::Engine& engine, const rhai::Dynamic& value,
                              std::string_view name);

// The member names of a script type ("Ctx"), getters and setters by their
// property names, each once, sorted; and those of every script type.
std::vector<std::string> members_of(const rhai::Engine& engine, std::string_view type);
std::vector<std::string> member_names(const rhai::Engine& engine);

// Registers the script types, then the context's bindings and the global
// helper functions.
void register_api(rhai::Engine& engine);

}  // namespace tsr_script::api
