// A registered script engine that evaluates a script against one call's
// transaction and answers with its display text, or "error: " and the
// innermost message.
#pragma once

#include <memory>
#include <string>

#include "tsr_deck/rhai_engine.hpp"
#include "tsr_script/api/ctx.hpp"
#include "tsr_script/api/registry.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::test {

struct ScriptApi {
  rhai::Engine engine = tsr_deck::rhai_engine::engine();
  ScriptApi() { api::register_(engine); }
  std::string eval(const std::shared_ptr<transaction::Transaction>& tx, const std::string& script) {
    rhai::Scope scope;
    scope.push("ctx", api::ctx::make(tx));
    auto r = engine.eval_with_scope(scope, script);
    if (!r) {
      const auto& inner = r.error().innermost();
      return "error: " + (inner.value ? rhai::to_display(engine, *inner.value) : inner.message);
    }
    return rhai::to_display(engine, *r);
  }
};

}  // namespace tsr_script::test
