// The script API's context object: `ctx`, the one argument of a script's
// `run` and `frame`. It holds the shared handle of the call's transaction;
// the slides, elements and scene it hands out share that handle, so that
// every write of a call is collected in one place. Bindings borrow the
// transaction only for their own body, never while script code runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rhai/rhai.hpp"
#include "tsr_script/api/handles.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api {

struct Entry;

namespace ctx {
struct Ctx {
  Shared tx;
};
// The eighteen entries of the context, in table order.
std::span<const Entry> entries();
// A new `Ctx` value over the handle.
rhai::Dynamic make(const Shared& tx);
}  // namespace ctx

// A FLOAT of a number value: "{name} must be a number, not {type}", or
// "{name} must be a finite number, not {value}".
rhai::Result<rhai::FLOAT> num(const rhai::Engine& engine, const rhai::Dynamic& value,
                              std::string_view name);

}  // namespace tsr_script::api
