#pragma once
#include <chrono>
#include <deque>
#include <unordered_map>

#include "ast.hpp"

namespace rhai {

struct Var {
  std::string name;
  Dynamic value;
  bool constant = false;
};

using Flow = std::expected<Dynamic, std::unique_ptr<Error>>;

struct EvalState {
  const Engine& engine;
  std::shared_ptr<const Program> prog;
  std::unordered_map<std::string, std::vector<const FnDef*>> fns;
  std::deque<Var> scope;  // a deque: references to variables stay valid while it grows
  std::size_t frame_base = 0;
  Dynamic* this_ptr = nullptr;
  std::size_t ops = 0;
  std::size_t call_depth = 0;
  // The end of the time limit (max() without one) and the count at which
  // the clock is read next: reading it every few hundred operations keeps
  // the check cheap, and no single operation runs long once sizes count.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::size_t next_clock = 0;

  EvalState(const Engine& e, std::shared_ptr<const Program> p);
  void set_program(std::shared_ptr<const Program> p);
};

// Counts `n` operations against the limits: the error once the count or
// the time limit is exceeded.
std::unique_ptr<Error> charge(EvalState& st, std::size_t n, Position p);
// The operations a value counts for when it is built, copied, sorted or
// searched: one per item of an array or map, one per 64 bytes of a string
// or blob (copying bytes is far cheaper than copying values); nested values
// are not visited.
std::size_t size_cost(const Dynamic& v);
// What a native call counts beyond its own operation: the size of its
// result and of the arguments it is marked to work through.
std::size_t native_cost(const Engine::NativeEntry& f, std::span<Dynamic* const> args, const Dynamic& result);

// Evaluation entry points used by the engine.
Flow eval_statements(EvalState& st, const std::vector<NodeP>& stmts);
Flow call_script_fn(EvalState& st, const FnDef& def, std::vector<Dynamic> args, Dynamic* this_ptr,
                    Position pos, bool caller_scope = false);
Flow call_fn_ptr(EvalState& st, const FnPtr& fp, std::vector<Dynamic> args, Dynamic* this_ptr,
                 Position pos);
Flow call_named(EvalState& st, std::string_view name, std::vector<Dynamic> args, Position pos);
const FnDef* find_script_fn(const EvalState& st, std::string_view name, std::size_t arity);

std::unique_ptr<Error> err_ptr(ErrorKind k, std::string msg, Position p);
Error take(std::unique_ptr<Error> e);
// The type name shown in signatures and messages.
std::string type_name_of(const Engine& e, const Dynamic& v);
std::string signature(const Engine& e, std::string_view name, std::span<Dynamic* const> args);
// Size checks against the engine limits (nested values counted).
std::unique_ptr<Error> check_size(const Engine& e, const Dynamic& v, Position p);
bool values_equal(const Dynamic& a, const Dynamic& b);

}  // namespace rhai
