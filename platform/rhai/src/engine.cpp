// The engine: compiling, running, calling functions, the native registry
// and error texts.
#include <algorithm>

#include "eval.hpp"
#include "messages.hpp"
#include "parser.hpp"
#include "stdlib.hpp"

namespace rhai {

// The fields not given here, such as the value and the inner error, keep their defaults, and a
// caller sets them afterwards when it needs them.
Error make_error(ErrorKind kind, std::string message, Position pos) {
  Error e;
  e.kind = kind;
  e.message = std::move(message);
  e.pos = pos;
  return e;
}

// The message goes into the error twice: as its text for the host and as a string value. try_catch
// hands a runtime error's value to the script, so a catch block receives the plain text rather
// than a map. The first use copies and only the second moves, so their order matters.
Error runtime_error(std::string message) {
  Error e = make_error(ErrorKind::Runtime, message);
  e.value = Dynamic(std::move(message));
  return e;
}

Error output_type_error(std::string_view actual, std::string_view expected) {
  return make_error(ErrorKind::MismatchOutputType,
                    msg::output_type(actual, expected));
}

namespace {
std::string pos_text(Position p) {
  if (p.is_none()) return "";
  return " (line " + std::to_string(p.line) + ", position " + std::to_string(p.column) + ")";
}
}  // namespace

// Recursion puts the deepest error first and each enclosing call on a line of its own below it, so
// an error two calls deep prints as three lines.
std::string Error::to_string() const {
  if (kind == ErrorKind::InFunctionCall && inner) return inner->to_string() + "\n" + message + pos_text(pos);
  return message + pos_text(pos);
}

// Stops at the first error that is not a call wrapper, or at a wrapper with nothing inside. The
// reference points into this error's own chain and must not outlive it.
const Error& Error::innermost() const {
  const Error* e = this;
  while (e->kind == ErrorKind::InFunctionCall && e->inner) e = e->inner.get();
  return *e;
}

// Functions whose names start with "anon$" are left out of the list. An Ast without a program
// gives an empty list.
std::vector<FunctionInfo> Ast::functions() const {
  std::vector<FunctionInfo> out;
  if (!p_) return out;
  for (auto& f : p_->functions)
    if (!f->name.starts_with("anon$")) out.push_back({f->name, f->params});
  return out;
}

bool Ast::has_top_level_statements() const { return p_ && p_->has_top_level; }

// The standard library goes in first, so a host function registered later with the same name and
// parameter types replaces the library's.
Engine::Engine() { register_stdlib(*this); }
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

// Registering the same key again overwrites both names.
void Engine::register_type_key(TypeKey key, std::string display_name, std::string full_path) {
  types_[key] = TypeInfo{std::move(display_name), std::move(full_path)};
}

// Built-in names are looked up first, so a registration cannot rename a built-in type. A key
// nobody registered gives "?".
std::string Engine::type_display_name(TypeKey key) const {
  auto b = builtin_type_name(key);
  if (!b.empty()) return std::string(b);
  auto it = types_.find(key);
  return it == types_.end() ? "?" : it->second.display;
}

std::string Engine::type_full_path(TypeKey key) const {
  auto b = builtin_type_name(key);
  if (!b.empty()) return std::string(b);
  auto it = types_.find(key);
  return it == types_.end() ? "?" : it->second.path;
}

// Host values are named by their full path here, while type_name_of, used for the evaluator's
// error texts, gives the display name.
std::string Engine::value_type_name(const Dynamic& v) const {
  if (v.is_host()) return type_full_path(v.type_key());
  return std::string(v.builtin_type_name());
}

// Overloads of a name are told apart by their exact parameter list, where kAnyType counts as a
// type of its own. New overloads go at the end, and that order settles ties in find_native.
void Engine::register_native(std::string name, std::vector<TypeKey> params, NativeFn fn, TypeKey result) {
  auto& list = natives_[std::move(name)];
  // A later registration with the same signature replaces the earlier one.
  for (auto& e : list)
    if (e.params == params) {
      // Only the function and the result type change; the argument mask set by count_sizes_of
      // stays with the entry.
      e.fn = std::move(fn);
      e.result = result;
      return;
    }
  list.push_back({std::move(params), std::move(fn), result});
}

// Bit i of the mask marks argument i as one whose size native_cost charges for, so 3 marks the
// first two. It reaches the overloads registered so far, so it has to be called after them; bits
// from earlier calls are kept.
void Engine::count_sizes_of(std::string_view name, unsigned args) {
  auto it = natives_.find(std::string(name));
  if (it == natives_.end()) return;
  for (auto& e : it->second) e.sized_args |= args;
}

// Picks the overload with the most exact type matches. For two integers, (any, any) scores 0,
// (int, any) 1 and (int, int) 2, so the last wins. On equal scores the one registered first stays.
const Engine::NativeEntry* Engine::find_native(std::string_view name, std::span<Dynamic* const> args) const {
  auto it = natives_.find(std::string(name));
  if (it == natives_.end()) return nullptr;
  const NativeEntry* best = nullptr;
  // Starts below zero so that an overload with no exact match, or with no parameters at all, can
  // still be chosen with its score of 0.
  int best_score = -1;
  for (auto& e : it->second) {
    if (e.params.size() != args.size()) continue;
    int score = 0;
    bool ok = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (e.params[i] == kAnyType) continue;
      if (e.params[i] != args[i]->type_key()) {
        ok = false;
        break;
      }
      ++score;
    }
    if (ok && score > best_score) {
      best = &e;
      best_score = score;
    }
  }
  return best;
}

// Compares the keys literally and does no scoring: kAnyType in an entry matches only kAnyType in
// the keys, unlike in find_native.
const Engine::NativeEntry* Engine::find_native_keys(std::string_view name, std::span<const TypeKey> keys) const {
  auto it = natives_.find(std::string(name));
  if (it == natives_.end()) return nullptr;
  for (auto& e : it->second)
    if (e.params.size() == keys.size() && std::equal(keys.begin(), keys.end(), e.params.begin())) return &e;
  return nullptr;
}

bool Engine::has_native(std::string_view name, std::size_t arity) const {
  auto it = natives_.find(std::string(name));
  if (it == natives_.end()) return false;
  for (auto& e : it->second)
    if (e.params.size() == arity) return true;
  return false;
}

std::vector<std::string> Engine::native_signatures() const {
  std::vector<std::string> out;
  for (auto& [name, list] : natives_)
    for (auto& e : list) {
      std::string s = name + "(";
      for (std::size_t i = 0; i < e.params.size(); ++i) {
        if (i) s += ", ";
        s += e.params[i] == kAnyType ? "Dynamic" : type_display_name(e.params[i]);
      }
      s += ")";
      // A function that gives () is listed without an arrow.
      if (e.result != TypeKey(Kind::Unit)) s += " -> " + (e.result == kAnyType ? std::string("Dynamic") : type_display_name(e.result));
      out.push_back(std::move(s));
    }
  // Sorted so that the result does not depend on the order in which the registry is walked.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Engine::native_names() const {
  std::vector<std::string> out;
  for (auto& [name, list] : natives_) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

Result<Ast> Engine::compile(std::string_view script) const { return compile_with_scope(Scope{}, script); }

// The parser is told the names in the scope, not their values. The engine's language options and
// limits are copied into the parse options on each call, so later changes to them do not reach an
// Ast already compiled.
Result<Ast> Engine::compile_with_scope(const Scope& scope, std::string_view script) const {
  ParseOptions o;
  o.lang = options_;
  // The cast is needed to reach vars() on a const scope; the variables are only read here.
  for (auto& v : const_cast<Scope&>(scope).vars()) o.scope_names.push_back(v.name);
  o.max_expr_depth = limits_.max_expr_depth;
  o.max_function_expr_depth = limits_.max_function_expr_depth;
  o.max_string_size = limits_.max_string_size;
  o.max_array_size = limits_.max_array_size;
  o.max_map_size = limits_.max_map_size;
  o.max_functions = limits_.max_functions;
  o.engine = this;
  auto p = parse_program(script, o);
  if (!p) return std::unexpected(std::move(p.error()));
  return Ast(std::move(*p));
}

Result<Dynamic> Engine::eval(std::string_view script) {
  Scope s;
  return eval_with_scope(s, script);
}

// The script is compiled against the names of the same scope it then runs in. A compile error
// returns before the scope is touched.
Result<Dynamic> Engine::eval_with_scope(Scope& scope, std::string_view script) {
  auto ast = compile_with_scope(scope, script);
  if (!ast) return std::unexpected(std::move(ast.error()));
  return run_ast(scope, *ast);
}

namespace {
// Turns the evaluator's result into the host's. A break or continue that reached the top without
// meeting a loop ends the run with (), and other errors are moved out of their heap cell.
Result<Dynamic> finish(Flow r) {
  if (!r) {
    auto& e = r.error();
    if (e->kind == ErrorKind::LoopBreak || e->kind == ErrorKind::LoopContinue) return Dynamic();
    return std::unexpected(take(std::move(e)));
  }
  return std::move(*r);
}
}  // namespace

// The script works on copies of the scope's variables, and what the state's scope holds at the end
// is written back, constants as constants. This happens before the result is looked at, so a
// script that fails still leaves its changes so far in the scope.
Result<Dynamic> Engine::run_ast(Scope& scope, const Ast& ast) {
  EvalState st(*this, ast.program());
  for (auto& v : scope.vars()) st.scope.push_back(Var{v.name, v.value, v.constant});
  static const std::vector<NodeP> kNone;
  auto r = eval_statements(st, ast.program() ? ast.program()->statements : kNone);
  last_operations_ = st.ops;
  scope.vars().clear();
  for (auto& v : st.scope) {
    if (v.constant) scope.push_constant(v.name, std::move(v.value));
    else scope.push(v.name, std::move(v.value));
  }
  return finish(std::move(r));
}

// Runs one script function in a fresh state. With AfterStatements the top-level statements run
// first in that same state, and their operations count towards the same limit; if they fail, the
// function is not called.
Result<Dynamic> Engine::call_fn(const Ast& ast, std::string_view name, std::vector<Dynamic> args, CallMode mode) {
  EvalState st(*this, ast.program());
  if (mode == CallMode::AfterStatements && ast.program()) {
    auto r = eval_statements(st, ast.program()->statements);
    if (!r) {
      last_operations_ = st.ops;
      return finish(std::move(r));
    }
  }
  const FnDef* def = find_script_fn(st, name, args.size());
  if (!def) {
    last_operations_ = st.ops;
    // The pointers serve only to spell the argument types in the error text.
    std::vector<Dynamic*> ptrs;
    for (auto& a : args) ptrs.push_back(&a);
    return std::unexpected(make_error(ErrorKind::FunctionNotFound, msg::function_not_found(signature(*this, name, ptrs))));
  }
  // The function sees none of the top-level variables; they are dropped with the state.
  auto r = call_script_fn(st, *def, std::move(args), nullptr, {});
  last_operations_ = st.ops;
  if (!r) {
    // The call itself is the host's: report the error raised inside as itself.
    auto& e = r.error();
    if (e->kind == ErrorKind::InFunctionCall && e->fn_name == def->name && e->pos.is_none() && e->inner)
      return std::unexpected(*e->inner);
    return finish(std::move(r));
  }
  return std::move(*r);
}

Result<Dynamic> Engine::call_fn_ptr(const Ast& ast, const FnPtr& fp, std::vector<Dynamic> args) {
  EvalState st(*this, ast.program());
  // The qualified name is needed: inside this method the plain name would find the member, not the
  // evaluator's free function.
  auto r = rhai::call_fn_ptr(st, fp, std::move(args), nullptr, {});
  last_operations_ = st.ops;
  return finish(std::move(r));
}

}  // namespace rhai
