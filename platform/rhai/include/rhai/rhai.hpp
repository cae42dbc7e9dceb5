#pragma once
// A Rhai-compatible script engine: compile scripts to an AST, evaluate them
// under limits, and expose host types and functions to scripts.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rhai/value.hpp"

namespace rhai {

struct Position {
  int line = 0;  // 0: no position
  int column = 0;
  bool is_none() const { return line == 0; }
};

enum class ErrorKind {
  Parsing,
  Runtime,  // `throw`, or a host error carrying a value
  Arithmetic,
  DataTooLarge,
  TooManyOperations,
  TooManyVariables,
  StackOverflow,
  AssignmentToConstant,
  FunctionNotFound,
  PropertyNotFound,
  VariableNotFound,
  IndexNotFound,
  ArrayBounds,
  StringBounds,
  BitFieldBounds,
  MismatchDataType,
  MismatchOutputType,
  InFunctionCall,
  DotExpr,
  For,
  UnboundThis,
  // Control flow travelling as errors inside the evaluator only.
  LoopBreak,
  LoopContinue,
  Return,
};

struct Error {
  ErrorKind kind = ErrorKind::Runtime;
  std::string message;      // the text without position
  Position pos;
  std::string parse_error;  // for Parsing: the parse error variant, e.g. "LoopBreak"
  std::optional<Dynamic> value;  // Runtime: the thrown value
  std::string fn_name;           // InFunctionCall: the function called
  std::shared_ptr<Error> inner;  // InFunctionCall: the error inside

  // The full text: message, " (line N, position M)", and for a nested call
  // each level's "in call to function" line.
  std::string to_string() const;
  // The error where it was raised, under every level of function calls.
  const Error& innermost() const;
};

template <class T>
using Result = std::expected<T, Error>;

// An error value with a message for native functions to return; the
// message is also the value it carries.
Error runtime_error(std::string message);
// A script gave a value of the wrong type back to the host:
// "Output type incorrect: i64 (expecting map)".
Error output_type_error(std::string_view actual, std::string_view expected);
Error make_error(ErrorKind kind, std::string message, Position pos = {});

// 0 means no limit, except for call levels and expression depth, where it
// means a fixed 1024 that keeps the native stack safe.
struct Limits {
  std::size_t max_operations = 0;  // 0: no limit
  std::size_t max_call_levels = 64;
  std::size_t max_expr_depth = 64;
  std::size_t max_function_expr_depth = 32;
  std::size_t max_string_size = 0;
  std::size_t max_array_size = 0;
  std::size_t max_map_size = 0;
  std::size_t max_variables = 0;
  std::size_t max_functions = 0;
  // Wall-clock time one evaluation (a host call) may take; 0: no limit.
  // Running out of it is the operation-limit error, as the count is.
  std::chrono::milliseconds max_time{0};
};

struct FunctionInfo {
  std::string name;
  std::vector<std::string> params;
  std::size_t arity() const { return params.size(); }
};

struct Program;  // internal

class Ast {
 public:
  Ast() = default;
  explicit Ast(std::shared_ptr<const Program> p) : p_(std::move(p)) {}
  // The script's functions in source order.
  std::vector<FunctionInfo> functions() const;
  // Whether the script has statements outside every function.
  bool has_top_level_statements() const;
  const std::shared_ptr<const Program>& program() const { return p_; }

 private:
  std::shared_ptr<const Program> p_;
};

// Variables the host pushes before running a script.
class Scope {
 public:
  struct Var {
    std::string name;
    Dynamic value;
    bool constant = false;
  };
  void push(std::string name, Dynamic value) { vars_.push_back({std::move(name), std::move(value), false}); }
  void push_constant(std::string name, Dynamic value) {
    vars_.push_back({std::move(name), std::move(value), true});
  }
  const Dynamic* get(std::string_view name) const {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
      if (it->name == name) return &it->value;
    return nullptr;
  }
  std::size_t size() const { return vars_.size(); }
  std::vector<Var>& vars() { return vars_; }

 private:
  std::vector<Var> vars_;
};

class Engine;
struct EvalState;  // internal

// Handed to native functions: lets them call function pointers and see the
// engine.
class CallContext {
 public:
  CallContext(const Engine& e, EvalState* s, Position p) : engine_(e), state_(s), pos_(p) {}
  const Engine& engine() const { return engine_; }
  Position position() const { return pos_; }
  // Calls a function pointer with the given arguments (curried ones first).
  Result<Dynamic> call_fn_ptr(const FnPtr& fp, std::vector<Dynamic> args) const;
  // As the array and map functions call their callbacks: `this` bound to
  // `self` when the function takes fewer arguments, extras dropped when it
  // takes none of them.
  Result<Dynamic> call_fn_ptr_ext(const FnPtr& fp, Dynamic* self, std::vector<Dynamic> args,
                                  std::vector<Dynamic> extras, bool move_first_to_this) const;
  Result<Dynamic> call_fn(std::string_view name, std::vector<Dynamic> args) const;
  EvalState* state() const { return state_; }

 private:
  const Engine& engine_;
  EvalState* state_;
  Position pos_;
};

using NativeFn = std::function<Result<Dynamic>(CallContext&, std::span<Dynamic*>)>;

namespace detail {
template <class T>
TypeKey key_of() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Dynamic>) return kAnyType;
  else if constexpr (std::is_same_v<U, bool>) return TypeKey(Kind::Bool);
  else if constexpr (std::is_same_v<U, INT>) return TypeKey(Kind::Int);
  else if constexpr (std::is_same_v<U, FLOAT>) return TypeKey(Kind::Float);
  else if constexpr (std::is_same_v<U, char32_t>) return TypeKey(Kind::Char);
  else if constexpr (std::is_same_v<U, std::string>) return TypeKey(Kind::String);
  else if constexpr (std::is_same_v<U, Array>) return TypeKey(Kind::Array);
  else if constexpr (std::is_same_v<U, Blob>) return TypeKey(Kind::Blob);
  else if constexpr (std::is_same_v<U, Map>) return TypeKey(Kind::Map);
  else if constexpr (std::is_same_v<U, FnPtr>) return TypeKey(Kind::FnPtr);
  else return host_type_key<U>();
}

template <class T>
decltype(auto) arg_as(Dynamic& d) {
  using U = std::remove_cvref_t<T>;
  // A parameter taken by const reference reads the shared contents without
  // making them the argument's own.
  constexpr bool read_only = std::is_const_v<std::remove_reference_t<T>>;
  if constexpr (read_only && (std::is_same_v<U, Array> || std::is_same_v<U, Blob> || std::is_same_v<U, Map> ||
                              std::is_same_v<U, FnPtr>)) {
    const Dynamic& c = d;
    if constexpr (std::is_same_v<U, Array>) return static_cast<const Array&>(c.array());
    else if constexpr (std::is_same_v<U, Blob>) return static_cast<const Blob&>(c.blob());
    else if constexpr (std::is_same_v<U, Map>) return static_cast<const Map&>(c.map());
    else return static_cast<const FnPtr&>(c.fnptr());
  } else if constexpr (std::is_same_v<U, Dynamic>) return static_cast<Dynamic&>(d);
  else if constexpr (std::is_same_v<U, bool> || std::is_same_v<U, INT> || std::is_same_v<U, FLOAT> ||
                     std::is_same_v<U, char32_t>)
    return static_cast<U&>(std::get<U>(d.storage()));
  else if constexpr (std::is_same_v<U, std::string>) return static_cast<std::string&>(d.str());
  else if constexpr (std::is_same_v<U, Array>) return static_cast<Array&>(d.array());
  else if constexpr (std::is_same_v<U, Blob>) return static_cast<Blob&>(d.blob());
  else if constexpr (std::is_same_v<U, Map>) return static_cast<Map&>(d.map());
  else if constexpr (std::is_same_v<U, FnPtr>) return static_cast<FnPtr&>(d.fnptr());
  else return static_cast<U&>(*d.host_ptr<U>());
}

template <class R>
Result<Dynamic> wrap_result(R&& r) {
  using U = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<U, Dynamic>) return std::forward<R>(r);
  else if constexpr (std::is_same_v<U, bool> || std::is_same_v<U, INT> || std::is_same_v<U, FLOAT> ||
                     std::is_same_v<U, char32_t> || std::is_same_v<U, std::string> ||
                     std::is_same_v<U, Array> || std::is_same_v<U, Blob> || std::is_same_v<U, Map> ||
                     std::is_same_v<U, FnPtr>)
    return Dynamic(std::forward<R>(r));
  else if constexpr (std::is_same_v<U, int>) return Dynamic(INT{r});
  else if constexpr (std::is_same_v<U, double>) return Dynamic(static_cast<FLOAT>(r));
  else return Dynamic::host<U>(std::forward<R>(r));
}

template <class T>
struct Expected : std::false_type {};
template <class T>
struct Expected<std::expected<T, Error>> : std::true_type {
  using inner = T;
};

template <class F>
struct Traits : Traits<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Traits<R (C::*)(A...) const> {
  using ret = R;
  using args = std::tuple<A...>;
  static constexpr bool ctx = false;
};
template <class C, class R, class... A>
struct Traits<R (C::*)(A...)> : Traits<R (C::*)(A...) const> {};
template <class R, class... A>
struct Traits<R (*)(A...)> {
  using ret = R;
  using args = std::tuple<A...>;
};

template <class Tuple>
struct DropCtx {
  using type = Tuple;
  static constexpr bool has = false;
};
template <class... A>
struct DropCtx<std::tuple<CallContext&, A...>> {
  using type = std::tuple<A...>;
  static constexpr bool has = true;
};

template <class F, class Args, std::size_t... I>
NativeFn make_native(F f, std::index_sequence<I...>, bool with_ctx) {
  return [f = std::move(f), with_ctx](CallContext& ctx, std::span<Dynamic*> a) -> Result<Dynamic> {
    (void)a;
    (void)with_ctx;
    auto call = [&]() -> decltype(auto) {
      if constexpr (DropCtx<typename Traits<F>::args>::has)
        return f(ctx, arg_as<std::tuple_element_t<I, Args>>(*a[I])...);
      else
        return f(arg_as<std::tuple_element_t<I, Args>>(*a[I])...);
    };
    using R = decltype(call());
    if constexpr (std::is_void_v<R>) {
      call();
      return Dynamic();
    } else if constexpr (Expected<std::remove_cvref_t<R>>::value) {
      auto r = call();
      if (!r) return std::unexpected(std::move(r.error()));
      if constexpr (std::is_void_v<typename Expected<std::remove_cvref_t<R>>::inner>)
        return Dynamic();
      else
        return wrap_result(std::move(*r));
    } else {
      return wrap_result(call());
    }
  };
}

// The result type of a native function, for its signature.
template <class F>
TypeKey result_key() {
  using U = std::remove_cvref_t<typename Traits<F>::ret>;
  if constexpr (std::is_void_v<U>) return TypeKey(Kind::Unit);
  else if constexpr (Expected<U>::value) {
    using V = typename Expected<U>::inner;
    if constexpr (std::is_void_v<V>) return TypeKey(Kind::Unit);
    else return key_of<V>();
  } else if constexpr (std::is_same_v<U, int>) return TypeKey(Kind::Int);
  else if constexpr (std::is_same_v<U, double>) return TypeKey(Kind::Float);
  else return key_of<U>();
}

template <class Args, std::size_t... I>
std::vector<TypeKey> param_keys(std::index_sequence<I...>) {
  return {key_of<std::tuple_element_t<I, Args>>()...};
}
}  // namespace detail

// Language features a host may switch off.
struct LanguageOptions {
  bool if_expression = true;
  bool switch_expression = true;
  bool statement_expression = true;  // `{ ... }` blocks as values
  bool loop_expression = true;       // loops as values, `break` with a value
  bool anonymous_fn = true;
  bool looping = true;
  bool shadowing = true;
  bool strict_variables = false;  // undeclared variables fail to compile
  bool fail_on_invalid_map_property = false;
};

class Engine {
 public:
  Engine();  // with the standard library
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;

  Limits& limits() { return limits_; }
  const Limits& limits() const { return limits_; }
  void set_max_operations(std::size_t n) { limits_.max_operations = n; }
  void set_max_call_levels(std::size_t n) { limits_.max_call_levels = n; }
  void set_max_expr_depths(std::size_t top_level, std::size_t in_functions) {
    limits_.max_expr_depth = top_level;
    limits_.max_function_expr_depth = in_functions;
  }
  void set_max_string_size(std::size_t n) { limits_.max_string_size = n; }
  void set_max_array_size(std::size_t n) { limits_.max_array_size = n; }
  void set_max_map_size(std::size_t n) { limits_.max_map_size = n; }
  void set_max_time(std::chrono::milliseconds t) { limits_.max_time = t; }
  // Every overload of `name` also counts the sizes of the arguments whose
  // bits are set in `args` (bit 0: the first) as operations, for functions
  // whose work grows with those values (sorting, searching, appending).
  void count_sizes_of(std::string_view name, unsigned args);
  // A disabled keyword or operator makes scripts using it fail to compile.
  void disable_symbol(std::string symbol) { disabled_.insert(std::move(symbol)); }
  bool is_disabled(std::string_view symbol) const { return disabled_.contains(std::string(symbol)); }
  LanguageOptions& options() { return options_; }
  const LanguageOptions& options() const { return options_; }
  void set_strict_variables(bool on) { options_.strict_variables = on; }
  bool strict_variables() const { return options_.strict_variables; }
  void set_fail_on_invalid_map_property(bool on) { options_.fail_on_invalid_map_property = on; }
  bool fail_on_invalid_map_property() const { return options_.fail_on_invalid_map_property; }
  void set_allow_shadowing(bool on) { options_.shadowing = on; }
  bool allow_shadowing() const { return options_.shadowing; }
  // `print` and `debug` go here; by default they are dropped.
  void on_print(std::function<void(std::string_view)> f) { print_ = std::move(f); }
  void on_debug(std::function<void(std::string_view, Position)> f) { debug_ = std::move(f); }

  Result<Ast> compile(std::string_view script) const;
  // Compiles with the scope's variables counted as declared.
  Result<Ast> compile_with_scope(const Scope& scope, std::string_view script) const;
  Result<Dynamic> eval(std::string_view script);
  Result<Dynamic> eval_with_scope(Scope& scope, std::string_view script);
  // Runs the top-level statements; the scope keeps the variables they declare.
  Result<Dynamic> run_ast(Scope& scope, const Ast& ast);

  enum class CallMode {
    FunctionOnly,      // call without running the top-level statements
    AfterStatements,   // run them first in a fresh scope, dropped afterwards
  };
  Result<Dynamic> call_fn(const Ast& ast, std::string_view name, std::vector<Dynamic> args,
                          CallMode mode = CallMode::FunctionOnly);
  // Calls a function pointer a script handed out (a named function of
  // `ast`, an anonymous function, or a native function).
  Result<Dynamic> call_fn_ptr(const Ast& ast, const FnPtr& fp, std::vector<Dynamic> args);
  // Operations counted by the last evaluation.
  std::size_t last_operations() const { return last_operations_; }

  // Parses a JSON object into a map; any other JSON is refused with a reason.
  static std::expected<Map, std::string> parse_json(std::string_view json);

  // Host types.
  template <class T>
  void register_type(std::string display_name, std::string full_path) {
    register_type_key(host_type_key<T>(), std::move(display_name), std::move(full_path));
  }
  void register_type_key(TypeKey key, std::string display_name, std::string full_path);
  // The name shown in signatures and `type_of`, and the full path of a type.
  std::string type_display_name(TypeKey key) const;
  std::string type_full_path(TypeKey key) const;
  // The type name a value prints in messages: its kind or its full path.
  std::string value_type_name(const Dynamic& v) const;

  // Native functions. Parameters are exact types (INT, FLOAT, bool, char32_t,
  // std::string, Array, Blob, Map, FnPtr, a host type) or Dynamic for any;
  // a first parameter by non-const reference is changed in place. An
  // optional leading CallContext& receives the call context.
  template <class F>
  void register_fn(std::string name, F f) {
    using Args = typename detail::DropCtx<typename detail::Traits<F>::args>::type;
    constexpr std::size_t n = std::tuple_size_v<Args>;
    static_assert(n <= 7, "at most 7 parameters");
    TypeKey result = detail::result_key<F>();
    register_native(std::move(name), detail::param_keys<Args>(std::make_index_sequence<n>{}),
                    detail::make_native<F, Args>(std::move(f), std::make_index_sequence<n>{}, false), result);
  }
  template <class F>
  void register_get(std::string property, F f) {
    register_fn("get$" + property, std::move(f));
  }
  template <class F>
  void register_set(std::string property, F f) {
    register_fn("set$" + property, std::move(f));
  }
  template <class F>
  void register_indexer_get(F f) {
    register_fn("index$get$", std::move(f));
  }
  template <class F>
  void register_indexer_set(F f) {
    register_fn("index$set$", std::move(f));
  }
  void register_native(std::string name, std::vector<TypeKey> params, NativeFn fn, TypeKey result = kAnyType);

  // Signatures of the native functions, sorted, for listings:
  // "name(i64, Element) -> f32"; an untyped parameter or result shows as
  // "Dynamic", a result of () is left out.
  std::vector<std::string> native_signatures() const;
  // The distinct names of the native functions, sorted; property getters
  // and setters appear as "get$x" and "set$x".
  std::vector<std::string> native_names() const;

  struct NativeEntry {
    std::vector<TypeKey> params;
    NativeFn fn;
    TypeKey result = kAnyType;
    unsigned sized_args = 0;  // see count_sizes_of
  };
  // Exact-type resolution; nullptr when no overload takes these arguments.
  const NativeEntry* find_native(std::string_view name, std::span<Dynamic* const> args) const;
  const NativeEntry* find_native_keys(std::string_view name, std::span<const TypeKey> keys) const;
  bool has_native(std::string_view name, std::size_t arity) const;
  void emit_print(std::string_view s) const {
    if (print_) print_(s);
  }
  void emit_debug(std::string_view s, Position p) const {
    if (debug_) debug_(s, p);
  }

 private:
  struct TypeInfo {
    std::string display;
    std::string path;
  };
  Limits limits_;
  std::unordered_set<std::string> disabled_;
  LanguageOptions options_;
  std::function<void(std::string_view)> print_;
  std::function<void(std::string_view, Position)> debug_;
  std::unordered_map<std::string, std::vector<NativeEntry>> natives_;
  std::unordered_map<TypeKey, TypeInfo> types_;
  std::size_t last_operations_ = 0;
};

// The language's display text of a value (`to_string`, `print`) and its
// debug text (`to_debug`, `debug`).
std::string to_display(const Engine& e, const Dynamic& v);
std::string to_debug(const Engine& e, const Dynamic& v);

}  // namespace rhai
