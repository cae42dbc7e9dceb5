// The tree-walking evaluator: expressions, statements, assignment targets.
#include "eval.hpp"

#include <algorithm>
#include <cmath>

#include "lexer.hpp"
#include "messages.hpp"
#include "ops.hpp"
#include "stdlib.hpp"
#include "value_sizes.hpp"

namespace rhai {

std::unique_ptr<Error> err_ptr(ErrorKind k, std::string msg, Position p) {
  auto e = std::make_unique<Error>();
  e->kind = k;
  e->message = std::move(msg);
  e->pos = p;
  return e;
}

// Moves the contents out and frees the heap cell.
Error take(std::unique_ptr<Error> e) { return std::move(*e); }

// The time limit runs from the creation of the state, not from the first statement. A max_time of
// zero sets no deadline here.
EvalState::EvalState(const Engine& e, std::shared_ptr<const Program> p) : engine(e) {
  set_program(std::move(p));
  if (auto t = e.limits().max_time; t.count() > 0) deadline = std::chrono::steady_clock::now() + t;
}

namespace {
// Operations between two readings of the clock.
constexpr std::size_t kClockEvery = 256;
[[gnu::noinline]] std::unique_ptr<Error> too_many_operations(Position p) {
  return err_ptr(ErrorKind::TooManyOperations, std::string(msg::kTooManyOperations), p);
}
}  // namespace

// Adds n operations and then tests both limits. The count may reach the maximum but not pass it:
// with a limit of 1000, operation 1000 is accepted and 1001 fails. A maximum of 0 means no limit.
// Callers pass n = 0 to test without counting.
std::unique_ptr<Error> charge(EvalState& st, std::size_t n, Position p) {
  st.ops += n;
  std::size_t max = st.engine.limits().max_operations;
  if (max && st.ops > max) return too_many_operations(p);
  if (st.ops >= st.next_clock) {
    // The clock is read only once the count reaches this mark. At 300 operations the next reading
    // is due at 556, so a deadline is noticed with some delay.
    st.next_clock = st.ops + kClockEvery;
    // A deadline of time_point::max() stands for none. A missed deadline gives the same error as
    // too many operations, which try_catch does not let scripts catch.
    if (st.deadline != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() > st.deadline)
      return too_many_operations(p);
  }
  return nullptr;
}

// Strings and blobs cost one operation per 64 whole bytes, so 130 bytes cost 2 and anything under
// 64 is free. Arrays and maps cost one per direct entry; what is nested inside the entries is not
// looked at.
std::size_t size_cost(const Dynamic& v) {
  switch (v.kind()) {
    case Kind::String: return v.str().size() / 64;
    case Kind::Blob: return v.blob().size() / 64;
    case Kind::Array: return v.array().size();
    case Kind::Map: return v.map().size();
    default: return 0;
  }
}

std::size_t native_cost(const Engine::NativeEntry& f, std::span<Dynamic* const> args, const Dynamic& result) {
  std::size_t n = size_cost(result);
  // The loop ends as soon as no marked argument remains. A mask of 4 skips the first two
  // arguments, counts the third and then stops.
  for (std::size_t i = 0; i < args.size() && (f.sized_args >> i); ++i)
    if ((f.sized_args >> i) & 1U) n += size_cost(*args[i]);
  return n;
}

// The index holds raw pointers to the program's functions, so prog must be kept alongside it, and
// the old entries are cleared whenever the program changes.
void EvalState::set_program(std::shared_ptr<const Program> p) {
  prog = std::move(p);
  fns.clear();
  if (!prog) return;
  for (auto& f : prog->functions) fns[f->name].push_back(f.get());
}

// Script functions are overloaded by the number of parameters alone, not by type. If two have the
// same name and number, the one earlier in the program's list is found.
const FnDef* find_script_fn(const EvalState& st, std::string_view name, std::size_t arity) {
  auto it = st.fns.find(std::string(name));
  if (it == st.fns.end()) return nullptr;
  for (const FnDef* f : it->second)
    if (f->params.size() == arity) return f;
  return nullptr;
}

std::string type_name_of(const Engine& e, const Dynamic& v) {
  if (v.is_host()) return e.type_display_name(v.type_key());
  return std::string(v.builtin_type_name());
}

// Builds text of the form "name (type, type)" for error messages, with a space before the bracket;
// native_signatures writes its list without one.
std::string signature(const Engine& e, std::string_view name, std::span<Dynamic* const> args) {
  std::string s(name);
  s += " (";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += type_name_of(e, *args[i]);
  }
  s += ')';
  return s;
}

namespace {

// Declares both var and var_r in the surrounding block and may return from the function. It is
// several statements, so it cannot be the unbraced body of an if, and a name can be used once per
// block.
#define TRY(var, expr)              \
  auto var##_r = (expr);            \
  if (!var##_r) return std::unexpected(std::move(var##_r.error())); \
  Dynamic var = std::move(*var##_r)

// Like TRY for results whose value is not needed; the do-while makes it one statement.
#define TRY_VOID(expr)                                   \
  do {                                                   \
    auto _r = (expr);                                    \
    if (!_r) return std::unexpected(std::move(_r.error())); \
  } while (0)

Flow fail(ErrorKind k, std::string msg, Position p) { return std::unexpected(err_ptr(k, std::move(msg), p)); }

using Modifier = std::function<Flow(Dynamic&)>;

// Walks the nodes of one program over a state it only refers to, so the state must outlive it.
// Break, continue, return and throw travel as errors in a Flow: each method passes an error
// straight up until a loop, a try or a call deals with it. Methods that push variables must
// therefore drop them on the failing paths too.
class Evaluator {
 public:
  explicit Evaluator(EvalState& s) : st(s), eng(s.engine) {}
  EvalState& st;
  const Engine& eng;
  // Set when `?.` or `?[` met (): the rest of the chain gives () too.
  bool cut_ = false;
  // The innermost catch is at the back, and its error is the one a bare throw repeats.
  std::vector<std::shared_ptr<Error>> caught_;  // errors of the enclosing catch blocks

  // The links that pass on a cut made by `?.` or `?[`. Other nodes end the chain, so a cut inside
  // them does not reach outwards.
  static bool is_chain(const Node& n) {
    return n.kind == NK::Dot || n.kind == NK::Index || n.kind == NK::MethodCall;
  }

  // The cheap form of charge for the single operation each node costs. The operation is already
  // counted, so charge is called with 0, and only when a limit is passed or a clock reading is
  // due.
  std::unique_ptr<Error> track(Position p) {
    ++st.ops;
    std::size_t max = eng.limits().max_operations;
    if ((max && st.ops > max) || st.ops >= st.next_clock) return charge(st, 0, p);
    return nullptr;
  }
  // A string just copied or built is counted by its size; arrays, maps and
  // blobs share their contents when copied.
  Flow copied(Flow r, Position p) {
    // Errors and values other than strings pass through unchanged, and strings under 64 bytes cost
    // nothing extra.
    if (r && r->is_string()) {
      if (std::size_t n = size_cost(*r)) {
        if (auto e = charge(st, n, p)) return std::unexpected(std::move(e));
      }
    }
    return r;
  }

  // Searches from the newest variable, so a later declaration hides an earlier one of the same
  // name. It stops at the frame's base, which keeps a function from seeing its caller's variables.
  // The pointer must not be held while variables are added or dropped.
  Var* find_var(std::string_view name) {
    for (std::size_t i = st.scope.size(); i > st.frame_base; --i)
      if (st.scope[i - 1].name == name) return &st.scope[i - 1];
    return nullptr;
  }

  // A variable wins over a script function of the same name. The pointer made for a function holds
  // only the name, whereas fn_ptr_literal also attaches the definition.
  [[gnu::noinline]] Flow var_value(const Node& n) {
    if (Var* v = find_var(n.name)) return v->value;
    // The bare name of a script function is a pointer to it.
    if (st.fns.contains(n.name)) {
      FnPtr f;
      f.name = n.name;
      return Dynamic(std::move(f));
    }
    return fail(ErrorKind::VariableNotFound, msg::variable_not_found(n.name), n.pos);
  }

  // A dispatcher only: each kind of node is evaluated in a function of its
  // own, so the frame every level of nesting adds stays small.
  Flow eval(const Node& n) {
    // The node is counted before it is evaluated, so deep or endless recursion also runs into the
    // operation limit.
    if (auto e = track(n.pos)) return std::unexpected(std::move(e));
    switch (n.kind) {
      case NK::Literal: return copied(n.value, n.pos);
      case NK::Var: return copied(var_value(n), n.pos);
      case NK::This: return this_value(n);
      case NK::ArrayLit: return array_literal(n);
      case NK::MapLit: return map_literal(n);
      case NK::Interp: return copied(interpolation(n), n.pos);
      case NK::Block: return block(n);
      case NK::Unary: return unary(n);
      case NK::Binary: return binary_expr(n);
      case NK::And:
      case NK::Or: return logic(n);
      case NK::Coalesce: return coalesce(n);
      case NK::In: return in_expr(n);
      case NK::Range: return range_expr(n);
      case NK::If: return if_expr(n);
      case NK::Switch: return switch_expr(n);
      case NK::FnPtrLit: return fn_ptr_literal(n);
      case NK::Call: return call(n);
      case NK::MethodCall: return method_call(n);
      case NK::Dot:
      case NK::Index: return copied(read_chain(n), n.pos);
      case NK::Let:
      case NK::Const: return let(n);
      case NK::Assign: return assign(n);
      case NK::While: return while_loop(n);
      case NK::DoWhile: return do_loop(n);
      case NK::Loop: return loop(n);
      case NK::For: return for_loop(n);
      case NK::Break: return break_expr(n);
      // The loop's body() recognises this error and goes on with the next pass.
      case NK::Continue: return std::unexpected(err_ptr(ErrorKind::LoopContinue, "", n.pos));
      case NK::Return: return return_expr(n);
      case NK::Throw: return throw_expr(n);
      case NK::Try: return try_catch(n);
      // A definition does nothing when reached: calls find script functions through the index that
      // set_program builds from the program.
      case NK::FnDefStmt:
      case NK::Nop: return Dynamic();
    }
    return Dynamic();
  }

  // The result is a value of its own; writing to `this` goes through modify, which uses the
  // pointer itself.
  [[gnu::noinline]] Flow this_value(const Node& n) {
    if (!st.this_ptr) return fail(ErrorKind::UnboundThis, std::string(msg::kUnboundThis), n.pos);
    return *st.this_ptr;
  }

  // Elements are evaluated from left to right, and the size limits are tested once the whole array
  // exists.
  [[gnu::noinline]] Flow array_literal(const Node& n) {
    Array a;
    a.reserve(n.kids.size());
    for (auto& k : n.kids) {
      TRY(v, eval(*k));
      a.push_back(std::move(v));
    }
    Dynamic r(std::move(a));
    if (auto e = check_size(eng, r, n.pos)) return std::unexpected(std::move(e));
    return r;
  }

  [[gnu::noinline]] Flow map_literal(const Node& n) {
    Map m;
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      TRY(v, eval(*n.kids[i]));
      // Keys and value nodes run in parallel lists. If a key occurs twice, the later value
      // replaces the earlier one.
      m[n.keys[i]] = std::move(v);
    }
    Dynamic r(std::move(m));
    if (auto e = check_size(eng, r, n.pos)) return std::unexpected(std::move(e));
    return r;
  }

  // Each part is turned into display text and appended in order; the length is tested against the
  // limit at the end.
  [[gnu::noinline]] Flow interpolation(const Node& n) {
    std::string s;
    for (auto& k : n.kids) {
      TRY(v, eval(*k));
      s += to_display(eng, v);
    }
    Dynamic r(std::move(s));
    if (auto e = check_size(eng, r, n.pos)) return std::unexpected(std::move(e));
    return r;
  }

  // Both operands are evaluated, left first. Operators that may skip the right one have their own
  // node kinds.
  [[gnu::noinline]] Flow binary_expr(const Node& n) {
    TRY(a, eval(*n.kids[0]));
    TRY(b, eval(*n.kids[1]));
    return binary(n.name, std::move(a), std::move(b), n.pos);
  }

  [[gnu::noinline]] Flow logic(const Node& n) {
    TRY(a, eval(*n.kids[0]));
    if (!a.is_bool()) return mismatch("bool", a, n.kids[0]->pos);
    // A false left side settles `and`, and a true one settles `or`. The right side is then neither
    // run nor checked for its type: false && 5 gives false, while true && 5 is a type mismatch.
    if (n.kind == NK::And ? !a.as_bool() : a.as_bool()) return a;
    TRY(b, eval(*n.kids[1]));
    if (!b.is_bool()) return mismatch("bool", b, n.kids[1]->pos);
    return b;
  }

  // Only () leads to the right side; false, 0 and an empty string are kept. The right side is not
  // evaluated otherwise.
  [[gnu::noinline]] Flow coalesce(const Node& n) {
    TRY(a, eval(*n.kids[0]));
    if (!a.is_unit()) return a;
    return eval(*n.kids[1]);
  }

  [[gnu::noinline]] Flow in_expr(const Node& n) {
    TRY(a, eval(*n.kids[0]));
    TRY(b, eval(*n.kids[1]));
    // The item stands on the left and is evaluated first, but contains takes the container first,
    // hence the swap.
    return contains(std::move(b), std::move(a), n.pos);
  }

  [[gnu::noinline]] Flow range_expr(const Node& n) {
    TRY(a, eval(*n.kids[0]));
    TRY(b, eval(*n.kids[1]));
    // Ranges take integers only; other operands are reported as a missing function named after the
    // operator. The order of the bounds is not checked, and 5..2 is simply a range that a for loop
    // passes over no times.
    if (!a.is_int() || !b.is_int()) {
      Dynamic* args[2] = {&a, &b};
      return fail(ErrorKind::FunctionNotFound, msg::function_not_found(signature(eng, n.name, args)), n.pos);
    }
    return Dynamic::range(a.as_int(), b.as_int(), n.flags & kFlagInclusive);
  }

  [[gnu::noinline]] Flow if_expr(const Node& n) {
    TRY(c, eval(*n.kids[0]));
    // There is no notion of truthy values: a number or a string as condition is a type mismatch.
    if (!c.is_bool()) return mismatch("bool", c, n.kids[0]->pos);
    if (c.as_bool()) return eval(*n.kids[1]);
    if (n.kids.size() > 2) return eval(*n.kids[2]);
    // A false condition without an else branch gives ().
    return Dynamic();
  }

  // The pointer carries the function's definition as well as its name.
  [[gnu::noinline]] Flow fn_ptr_literal(const Node& n) {
    FnPtr f;
    f.name = n.fn->name;
    f.lambda = n.fn;
    return Dynamic(std::move(f));
  }

  // The value is left unset when none is written, and body() then makes it (). If evaluating the
  // value fails, that error goes up in place of the break.
  [[gnu::noinline]] Flow break_expr(const Node& n) {
    auto e = err_ptr(ErrorKind::LoopBreak, "", n.pos);
    if (!n.kids.empty()) {
      TRY(v, eval(*n.kids[0]));
      e->value = std::move(v);
    }
    return std::unexpected(std::move(e));
  }

  // The value is always set, to () for a bare return.
  [[gnu::noinline]] Flow return_expr(const Node& n) {
    auto e = err_ptr(ErrorKind::Return, "", n.pos);
    if (!n.kids.empty()) {
      TRY(v, eval(*n.kids[0]));
      e->value = std::move(v);
    } else {
      e->value = Dynamic();
    }
    return std::unexpected(std::move(e));
  }

  // A rethrow copies the caught error instead of moving it, since it belongs to the enclosing
  // catch until that ends. The copy keeps the original kind, position and value. A bare throw
  // outside any catch throws ().
  [[gnu::noinline]] Flow throw_expr(const Node& n) {
    // A bare `throw` inside `catch` throws the caught error again.
    if (n.kids.empty() && !caught_.empty()) return std::unexpected(std::make_unique<Error>(*caught_.back()));
    Dynamic v;
    if (!n.kids.empty()) {
      TRY(x, eval(*n.kids[0]));
      v = std::move(x);
    }
    // The error carries display text for the host and, separately, the thrown value itself, so a
    // catch block gets back the same kind of value that was thrown.
    auto e = err_ptr(ErrorKind::Runtime, to_display(eng, v), n.pos);
    e->value = std::move(v);
    return std::unexpected(std::move(e));
  }

  Flow mismatch(std::string_view expected, const Dynamic& got, Position p) {
    return fail(ErrorKind::MismatchDataType,
                msg::data_type(type_name_of(eng, got), expected), p);
  }

  void truncate(std::size_t n) {
    while (st.scope.size() > n) st.scope.pop_back();
  }

  // The block's value is that of its last statement, or () when it is empty. Its variables are
  // dropped on every way out, errors included, because a break or continue also leaves this way
  // and the surrounding loop goes on with the same scope.
  [[gnu::noinline]] Flow block(const Node& n) {
    std::size_t mark = st.scope.size();
    Dynamic last;
    for (auto& s : n.kids) {
      // This comes on top of the operation eval counts for the node, so a statement in a block
      // costs at least two.
      if (auto e = track(s->pos)) {
        truncate(mark);
        return std::unexpected(std::move(e));
      }
      auto r = eval(*s);
      if (!r) {
        truncate(mark);
        return r;
      }
      last = std::move(*r);
    }
    truncate(mark);
    return last;
  }

  [[gnu::noinline]] Flow unary(const Node& n) {
    TRY(v, eval(*n.kids[0]));
    if (n.name == "-") {
      if (v.is_int()) {
        // The smallest integer has no positive counterpart, so negating it would overflow.
        if (v.as_int() == std::numeric_limits<INT>::min())
          return fail(ErrorKind::Arithmetic, "Negation overflow: -" + std::to_string(v.as_int()), n.pos);
        return Dynamic(-v.as_int());
      }
      if (v.is_float()) return Dynamic(-v.as_float());
    } else if (n.name == "+") {
      // Unary plus gives a number back unchanged.
      if (v.is_int() || v.is_float()) return v;
    } else if (v.is_bool()) {
      return Dynamic(!v.as_bool());
    }
    // Operand types not handled above can still have the operator registered as a native function
    // with one parameter.
    return call_native_or_fail(n.name, {v}, n.pos);
  }

  // The arguments live in this call's own vector, so the pointers stay valid while the native
  // function runs and whatever it writes to them is discarded.
  Flow call_native_or_fail(const std::string& name, std::vector<Dynamic> args, Position p) {
    std::vector<Dynamic*> ptrs;
    for (auto& a : args) ptrs.push_back(&a);
    if (auto* f = eng.find_native(name, ptrs)) return native(*f, ptrs, p);
    return fail(ErrorKind::FunctionNotFound, msg::function_not_found(signature(eng, name, ptrs)), p);
  }

  // Every native call made by this class passes here. The result is checked against the size
  // limits, the work is charged, and then the first argument is checked, since native functions
  // change their receiver in place.
  Flow native(const Engine::NativeEntry& f, std::span<Dynamic*> args, Position p) {
    CallContext ctx(eng, &st, p);
    auto r = f.fn(ctx, args);
    if (!r) {
      auto e = std::make_unique<Error>(std::move(r.error()));
      // An error that already has a position, for instance one raised in script code the function
      // called back, keeps it.
      if (e->pos.is_none()) e->pos = p;
      return std::unexpected(std::move(e));
    }
    if (auto e = check_size(eng, *r, p)) return std::unexpected(std::move(e));
    // The charge comes after the call because the size of the result is not known earlier.
    if (std::size_t n = native_cost(f, args, *r)) {
      if (auto e = charge(st, n, p)) return std::unexpected(std::move(e));
    }
    if (!args.empty()) {
      // The function may have written its receiver after a callback counted it.
      forget_sizes(*args[0]);
      if (auto e = check_size(eng, *args[0], p)) return std::unexpected(std::move(e));
    }
    return std::move(*r);
  }

  Flow binary(const std::string& op, Dynamic a, Dynamic b, Position p) {
    // The built-in operators come first, so a registered function is consulted only for operand
    // types they do not handle. An empty result means not handled; a filled one may still hold an
    // error.
    if (auto r = builtin_binary(eng, op, a, b, p)) {
      if (*r) {
        if (auto e = check_size(eng, **r, p)) return std::unexpected(std::move(e));
        // Comparing arrays or maps walks them; joining strings copies both.
        if (std::size_t n = size_cost(**r) + size_cost(a) + size_cost(b)) {
          if (auto e = charge(st, n, p)) return std::unexpected(std::move(e));
        }
      }
      return std::move(*r);
    }
    std::vector<Dynamic*> ptrs{&a, &b};
    if (auto* f = eng.find_native(op, ptrs)) return native(*f, ptrs, p);
    // Tried after the registered functions, so a comparison the host registered for these types
    // takes precedence.
    if (auto r = unmatched_comparison(op, a, b)) return std::move(*r);
    return fail(ErrorKind::FunctionNotFound, msg::function_not_found(signature(eng, op, ptrs)), p);
  }

  Flow contains(Dynamic container, Dynamic item, Position p) {
    // A search walks the container.
    if (container.is_array() || container.is_string() || container.is_blob()) {
      // Charged before the search, so a container too large for the remaining operations is not
      // walked. Map lookups and range tests walk nothing and are not charged.
      if (auto e = charge(st, size_cost(container), p)) return std::unexpected(std::move(e));
    }
    switch (container.kind()) {
      case Kind::Array:
        // Stops at the first equal element.
        for (auto& x : container.array())
          if (values_equal(x, item)) return Dynamic(true);
        return Dynamic(false);
      case Kind::String:
        if (item.is_string()) return Dynamic(container.str().find(item.str()) != std::string::npos);
        if (item.is_char()) {
          // The character is encoded as UTF-8 and then searched for as a piece of text.
          std::string s;
          append_utf8(s, item.as_char());
          return Dynamic(container.str().find(s) != std::string::npos);
        }
        // An item that cannot be in this kind of container is not an error yet: the registered
        // `contains` functions are still tried below.
        break;
      case Kind::Map:
        if (item.is_string()) return Dynamic(container.map().contains(item.str()));
        if (item.is_char()) {
          std::string s;
          append_utf8(s, item.as_char());
          return Dynamic(container.map().contains(s));
        }
        break;
      case Kind::Range:
      case Kind::RangeInclusive:
        if (item.is_int()) {
          Range r = container.range_value();
          INT x = item.as_int();
          // 1..=3 contains 3, but 1..3 does not.
          return Dynamic(x >= r.start && (container.range_inclusive() ? x <= r.end : x < r.end));
        }
        break;
      case Kind::Blob:
        if (item.is_int()) {
          // The byte is widened rather than the item narrowed, so 256 matches nothing instead of
          // matching 0.
          for (auto b : container.blob())
            if (INT(b) == item.as_int()) return Dynamic(true);
          return Dynamic(false);
        }
        break;
      default: break;
    }
    return call_native_or_fail("contains", {std::move(container), std::move(item)}, p);
  }

  // Cases are tried in order, and the first one that hits and whose guard holds gives the result.
  // The patterns of a case are evaluated only until one hits. With no hit the result is ().
  [[gnu::noinline]] Flow switch_expr(const Node& n) {
    TRY(v, eval(*n.kids[0]));
    for (auto& c : n.cases) {
      // A case without patterns matches any value, so cases after it are reached only if its guard
      // fails.
      bool hit = c.patterns.empty();
      for (auto& pat : c.patterns) {
        // An integer is tested for lying within a range pattern. Any other value is compared with
        // the range itself, so a range value can match an equal range.
        if (pat->kind == NK::Range && v.is_int()) {
          TRY(rv, eval(*pat));
          Range r = rv.range_value();
          INT x = v.as_int();
          if (x >= r.start && (rv.range_inclusive() ? x <= r.end : x < r.end)) hit = true;
        } else {
          TRY(pv, eval(*pat));
          // The kinds must agree as well, so the integer 1 does not hit the pattern 1.0.
          if (pv.kind() == v.kind() && values_equal(pv, v)) hit = true;
        }
        if (hit) break;
      }
      if (!hit) continue;
      if (c.guard) {
        TRY(g, eval(*c.guard));
        if (!g.is_bool()) return mismatch("bool", g, c.guard->pos);
        // A failed guard does not end the switch; the following cases are still tried.
        if (!g.as_bool()) continue;
      }
      return eval(*c.body);
    }
    return Dynamic();
  }

  // Counts the variables of the current function's frame only. At the limit a new name is refused,
  // while a name already visible may be declared again. A limit of 0 turns the check off.
  std::unique_ptr<Error> check_variables(const std::string& name, Position p) {
    std::size_t max = eng.limits().max_variables;
    if (!max) return nullptr;
    std::size_t in_frame = st.scope.size() - st.frame_base;
    if (in_frame < max) return nullptr;
    if (find_var(name)) return nullptr;
    return err_ptr(ErrorKind::TooManyVariables, std::string(msg::kTooManyVariables), p);
  }

  // The value is evaluated before the variable is added, so in `let x = x + 1` the right side
  // still reads the older x. The older variable is hidden, not overwritten, and comes back when
  // the block ends. Without a value the variable starts as ().
  [[gnu::noinline]] Flow let(const Node& n) {
    Dynamic v;
    if (!n.kids.empty()) {
      TRY(x, eval(*n.kids[0]));
      v = std::move(x);
    }
    if (auto e = check_variables(n.name, n.pos)) return std::unexpected(std::move(e));
    st.scope.push_back(Var{n.name, std::move(v), n.kind == NK::Const});
    return Dynamic();
  }

  // Runs `f` on the place `n` names, writing changes back through every
  // property setter and indexer on the way.
  // `assigning` holds for the whole chain (constants refuse it); only the
  // top node of the chain is the place assigned to, so only there does a
  // missing setter fail: a property further down without a setter is read-only
  // and needs no write-back.
  Flow modify(const Node& n, const Modifier& f, bool assigning, bool top = true) {
    // Each link wraps f in a step of its own and recurses towards the root, so the steps run root
    // first and f last, with write-backs unwinding outwards. For a.b[1] = 5, the root a is found,
    // then property b is fetched, then element 1 is set, and then b's setter runs if there is one.
    switch (n.kind) {
      case NK::Var: {
        Var* v = find_var(n.name);
        if (!v) return fail(ErrorKind::VariableNotFound, msg::variable_not_found(n.name), n.pos);
        if (v->constant) {
          if (assigning)
            return fail(ErrorKind::AssignmentToConstant, msg::assign_to_constant(n.name), n.pos);
          // When nothing is assigned, f works on a copy of the constant, so changes it makes do
          // not reach the constant.
          Dynamic copy = v->value;
          return f(copy);
        }
        return f(v->value);
      }
      case NK::This:
        if (!st.this_ptr) return fail(ErrorKind::UnboundThis, std::string(msg::kUnboundThis), n.pos);
        return f(*st.this_ptr);
      case NK::Index: {
        // The index is evaluated before the container is reached, because it may run script code
        // that adds variables while a reference into the scope would be held. As a result the
        // outer index of a[i][j], which is j, is evaluated before i.
        TRY(idx, eval(*n.kids[1]));
        return modify(*n.kids[0], [&](Dynamic& obj) -> Flow {
          // `?[` on () ends the walk with () and f is not run, so an assignment through it does
          // nothing.
          if ((n.flags & kFlagOptional) && obj.is_unit()) return Dynamic();
          // The steps run from the root down, so the path records its containers in that order.
          if (assigning) note_path(obj, &idx);
          return index_modify(obj, idx, f, n.pos, assigning && top);
        }, assigning, false);
      }
      case NK::Dot:
        return modify(*n.kids[0], [&](Dynamic& obj) -> Flow {
          if ((n.flags & kFlagOptional) && obj.is_unit()) return Dynamic();
          if (assigning) note_path(obj, nullptr);
          return prop_modify(obj, n.name, f, n.pos, assigning && top);
        }, assigning, false);
      // Anything that is not a place, such as the result of a call, is evaluated into a temporary.
      // f may change it, but the change goes no further.
      default: {
        // Cleared first so that a cut left by an earlier expression is not taken for one in this
        // chain.
        cut_ = false;
        TRY(tmp, eval(n));
        if (cut_ && is_chain(n)) return Dynamic();
        return f(tmp);
      }
    }
  }

  // A range of characters: a negative end counts from the end, and ends
  // out of range are clamped to the string.
  static std::pair<std::size_t, std::size_t> string_range(const Dynamic& idx, std::size_t len) {
    // For five characters, -3..-1 becomes 2 and 4, giving the third and fourth; -3..=-1 becomes 2
    // and 5 and takes in the last one as well. Bounds beyond either end are clamped, not refused.
    Range r = idx.range_value();
    INT n = static_cast<INT>(len);
    INT a = std::clamp<INT>(r.start < 0 ? r.start + n : r.start, 0, n);
    INT b = r.end < 0 ? r.end + n : r.end;
    // The end is turned into an exclusive one, except at the largest integer, where adding one
    // would overflow; the clamp below cuts that to the length anyway.
    if (idx.range_inclusive() && b < std::numeric_limits<INT>::max()) ++b;
    // The lower bound is a, so a reversed range becomes an empty one at its start.
    b = std::clamp<INT>(b, a, n);
    return {std::size_t(a), std::size_t(b)};
  }

  static INT norm_index(INT i, std::size_t len, bool& ok) {
    // With three elements, -1 becomes 2, while -4 becomes -1 and is refused. In an empty container
    // no index is accepted. Callers must look at ok before using the result.
    INT n = static_cast<INT>(len);
    if (i < 0) i += n;
    ok = i >= 0 && i < n;
    return i;
  }

  // Gives f the place at idx. Arrays and maps lend the entry itself; strings, blobs and integers
  // lend a temporary, whose value is checked for its type and stored after f. Kinds or index types
  // not handled in the switch go to a registered indexer. `assigning` is true only when this is
  // the very place assigned to.
  Flow index_modify(Dynamic& obj, const Dynamic& idx, const Modifier& f, Position p, bool assigning) {
    switch (obj.kind()) {
      case Kind::Array:
        if (idx.is_int()) {
          bool ok;
          INT i = norm_index(idx.as_int(), obj.array().size(), ok);
          if (!ok)
            return fail(ErrorKind::ArrayBounds, msg::array_bounds(idx.as_int(), obj.array().size()), p);
          return f(obj.array()[std::size_t(i)]);
        }
        break;
      case Kind::Map:
        if (idx.is_string() || idx.is_char()) {
          std::string key = idx.is_string() ? idx.str() : to_display(eng, idx);
          auto it = obj.map().find(key);
          if (it == obj.map().end()) {
            if (!assigning && eng.fail_on_invalid_map_property())
              return fail(ErrorKind::PropertyNotFound, msg::property_not_found(key), p);
            // Reading a missing key gives f a () that is not stored. This also applies to a key in
            // the middle of an assignment's chain, so missing maps along the way are not created.
            Dynamic tmp;
            if (!assigning) return f(tmp);
            // The entry is created as () before f runs, since f needs a place to write to;
            // settle_path accounts for the added entry.
            it = obj.map().emplace(key, Dynamic()).first;
          }
          return f(it->second);
        }
        break;
      case Kind::String:
        if (idx.is_range()) {
          // Indexes count characters, not bytes, so the text is decoded first and the cost grows
          // with its length even for a single character.
          std::u32string chars;
          std::size_t k = 0;
          while (k < obj.str().size()) chars.push_back(decode_utf8(obj.str(), k));
          auto [a, b] = string_range(idx, chars.size());
          std::string sub;
          for (std::size_t i = a; i < b; ++i) append_utf8(sub, chars[i]);
          Dynamic v(sub);
          TRY(r, f(v));
          // A plain read leaves the text as it was and skips the rebuilding; an assignment always
          // stores its result.
          if (!assigning && v.is_string() && v.str() == sub) return r;
          if (!v.is_string()) return mismatch("string", v, p);
          // The characters in the range give way to the new text.
          std::string out;
          for (std::size_t i = 0; i < a; ++i) append_utf8(out, chars[i]);
          out += v.str();
          for (std::size_t i = b; i < chars.size(); ++i) append_utf8(out, chars[i]);
          obj.str() = std::move(out);
          return r;
        }
        if (idx.is_int()) {
          std::u32string chars;
          std::size_t k = 0;
          while (k < obj.str().size()) chars.push_back(decode_utf8(obj.str(), k));
          bool ok;
          INT i = norm_index(idx.as_int(), chars.size(), ok);
          if (!ok)
            return fail(ErrorKind::StringBounds, msg::string_bounds(idx.as_int(), chars.size()), p);
          Dynamic c(chars[std::size_t(i)]);
          TRY(r, f(c));
          if (!c.is_char()) return mismatch("char", c, p);
          // The string is encoded again only when the character changed.
          if (c.as_char() != chars[std::size_t(i)]) {
            chars[std::size_t(i)] = c.as_char();
            std::string s;
            for (char32_t ch : chars) append_utf8(s, ch);
            obj.str() = std::move(s);
          }
          return r;
        }
        break;
      case Kind::Blob:
        if (idx.is_int()) {
          bool ok;
          INT i = norm_index(idx.as_int(), obj.blob().size(), ok);
          if (!ok)
            return fail(ErrorKind::ArrayBounds, msg::blob_bounds(idx.as_int(), obj.blob().size()), p);
          Dynamic b(INT(obj.blob()[std::size_t(i)]));
          TRY(r, f(b));
          if (!b.is_int()) return mismatch("i64", b, p);
          // Only the low eight bits are stored, so assigning 300 leaves 44.
          obj.blob()[std::size_t(i)] = static_cast<std::uint8_t>(b.as_int());
          return r;
        }
        break;
      case Kind::Int:
        // An integer can be indexed by bit, bit 0 being the lowest. A single index reads and
        // writes a bool; a range reads and writes the bits as a number.
        if (idx.is_int() || idx.is_range()) {
          INT start, len;
          if (idx.is_int()) {
            start = idx.as_int();
            // -1 is bit 63. Only single indexes count from the end; a range with a negative start
            // is refused below.
            if (start < 0) start += 64;
            len = 1;
            if (start < 0 || start >= 64)
              return fail(ErrorKind::BitFieldBounds, msg::bit_bounds(idx.as_int()), p);
          } else {
            Range r = idx.range_value();
            start = r.start;
            INT end = idx.range_inclusive() ? r.end + 1 : r.end;
            if (start < 0 || start >= 64 || end > 64 || end < start)
              return fail(ErrorKind::BitFieldBounds, std::string(msg::kBitFieldRange), p);
            len = end - start;
          }
          // Shifting a 64-bit value by 64 is undefined, so the full width has its own case. A
          // length of 4 gives the mask 15, and an empty range gives 0.
          std::uint64_t mask = len >= 64 ? ~0ull : ((1ull << len) - 1);
          // The shift is done unsigned, so a negative number brings in zeros and not copies of its
          // sign. For 52 and the range 2..5 the length is 3: 52 >> 2 is 13, and 13 & 7 is 5.
          std::uint64_t bits = (static_cast<std::uint64_t>(obj.as_int()) >> start) & mask;
          Dynamic v = idx.is_int() ? Dynamic(bits != 0) : Dynamic(static_cast<INT>(bits));
          TRY(r, f(v));
          std::uint64_t nv;
          if (idx.is_int()) {
            if (!v.is_bool()) return mismatch("bool", v, p);
            nv = v.as_bool() ? 1 : 0;
          } else {
            if (!v.is_int()) return mismatch("i64", v, p);
            // Bits of the new value beyond the width of the field are cut off so that they cannot
            // spill into its neighbours.
            nv = static_cast<std::uint64_t>(v.as_int()) & mask;
          }
          std::uint64_t x = static_cast<std::uint64_t>(obj.as_int());
          // Clears the field and puts the new bits in. Writing 2 into 2..5 of 52 clears the bits
          // of 28, leaving 32, and adds 2 << 2, giving 40.
          x = (x & ~(mask << start)) | (nv << start);
          obj = Dynamic(static_cast<INT>(x));
          return r;
        }
        break;
      default: break;
    }
    // A registered indexer.
    Dynamic key = idx;
    Dynamic* gargs[2] = {&obj, &key};
    // The getter is required even for an assignment, since f is given the old value to change.
    const auto* getter = eng.find_native("index$get$", gargs);
    if (!getter) {
      if (obj.is_host() || !idx.is_int())
        return fail(ErrorKind::IndexNotFound,
                    msg::no_indexer(type_name_of(eng, obj), type_name_of(eng, idx)),
                    p);
      return fail(ErrorKind::IndexNotFound, msg::not_indexable(type_name_of(eng, obj)), p);
    }
    TRY(v, native(*getter, gargs, p));
    TRY(r, f(v));
    Dynamic* sargs[3] = {&obj, &key, &v};
    // The setter is looked up after f, by the type of the new value. It runs even when nothing is
    // assigned, so a change made to a fetched element, such as by a method call, is stored back.
    if (const auto* setter = eng.find_native("index$set$", sargs)) {
      TRY_VOID(native(*setter, sargs, p));
    } else if (assigning) {
      return fail(ErrorKind::IndexNotFound,
                  msg::no_writable_indexer(type_name_of(eng, obj)), p);
    }
    return r;
  }

  // The counterpart of index_modify for names: map entries are lent directly, and other values go
  // through the registered "get$" and "set$" functions.
  Flow prop_modify(Dynamic& obj, const std::string& name, const Modifier& f, Position p, bool assigning) {
    if (obj.is_map()) {
      auto it = obj.map().find(name);
      if (it == obj.map().end()) {
        if (!assigning && eng.fail_on_invalid_map_property())
          return fail(ErrorKind::PropertyNotFound, msg::property_not_found(name), p);
        if (!assigning) {
          Dynamic tmp;
          return f(tmp);
        }
        it = obj.map().emplace(name, Dynamic()).first;
      }
      return f(it->second);
    }
    Dynamic* gargs[1] = {&obj};
    std::string gname = "get$" + name;
    const auto* getter = eng.find_native(gname, gargs);
    Dynamic v;
    // An assignment can do without a getter: f then starts from (), so a property with only a
    // setter can still be assigned to. Reading needs the getter.
    if (getter) {
      TRY(x, native(*getter, gargs, p));
      v = std::move(x);
    } else if (!assigning) {
      return unknown_property(obj, name, p);
    }
    TRY(r, f(v));
    Dynamic* sargs[2] = {&obj, &v};
    // Chosen by the type v has after f, so a property may have several setters for different value
    // types.
    if (const auto* setter = eng.find_native("set$" + name, sargs)) {
      TRY_VOID(native(*setter, sargs, p));
    } else if (assigning) {
      return fail(ErrorKind::DotExpr,
                  msg::no_writable_property(name, type_name_of(eng, obj), type_name_of(eng, v)),
                  p);
    }
    return r;
  }

  Flow unknown_property(const Dynamic& obj, const std::string& name, Position p) {
    if (!obj.is_host()) {
      // Native functions take arguments they may change, so the call works on a copy of the const
      // value.
      Dynamic copy = obj;
      Dynamic* args[1] = {&copy};
      // On built-in values, a function with one parameter can be read like a property: with a
      // registered len, x.len calls len(x). Host values do not get this fallback.
      if (const auto* m = eng.find_native(name, args)) return native(*m, args, p);
      return fail(ErrorKind::DotExpr,
                  msg::no_property(name, type_name_of(eng, obj)), p);
    }
    return fail(ErrorKind::DotExpr,
                msg::unknown_property(name, type_name_of(eng, obj)),
                p);
  }

  // Reading `a.b[c].d`: evaluated without copying the whole chain.
  [[gnu::noinline]] Flow read_chain(const Node& n) {
    cut_ = false;
    TRY(obj, eval(*n.kids[0]));
    // For a?.b.c with a being (), the inner link sets cut_ and gives (); the outer link sees it
    // here and gives () too, instead of failing to find c on ().
    if (cut_ && is_chain(*n.kids[0])) return Dynamic();
    cut_ = false;
    if ((n.flags & kFlagOptional) && obj.is_unit()) {
      // Tells the links further out that this () comes from the optional access and not from an
      // ordinary value.
      cut_ = true;
      return Dynamic();
    }
    if (n.kind == NK::Dot) {
      if (obj.is_map()) {
        auto it = obj.map().find(n.name);
        if (it == obj.map().end()) {
          if (eng.fail_on_invalid_map_property())
            return fail(ErrorKind::PropertyNotFound, msg::property_not_found(n.name), n.pos);
          return Dynamic();
        }
        return it->second;
      }
      Dynamic* gargs[1] = {&obj};
      if (const auto* getter = eng.find_native("get$" + n.name, gargs)) return native(*getter, gargs, n.pos);
      return unknown_property(obj, n.name, n.pos);
    }
    TRY(idx, eval(*n.kids[1]));
    // The index expression may have cut a chain of its own, which must not end this one.
    cut_ = false;
    if (obj.is_map() && (idx.is_string() || idx.is_char())) {
      std::string key = idx.is_string() ? idx.str() : to_display(eng, idx);
      auto it = obj.map().find(key);
      if (it == obj.map().end()) {
        if (eng.fail_on_invalid_map_property())
          return fail(ErrorKind::PropertyNotFound, msg::property_not_found(key), n.pos);
        return Dynamic();
      }
      return it->second;
    }
    if (obj.is_array() && idx.is_int()) {
      bool ok;
      INT i = norm_index(idx.as_int(), obj.array().size(), ok);
      if (!ok)
        return fail(ErrorKind::ArrayBounds, msg::array_bounds(idx.as_int(), obj.array().size()), n.pos);
      // obj belongs to this call alone, so the element can be moved out rather than copied.
      return std::move(obj.array()[std::size_t(i)]);
    }
    Dynamic out;
    // Strings, blobs, bits and registered indexers share the code of index_modify: the modifier
    // only copies the value out, and the final false keeps the read from creating or requiring
    // anything writable.
    TRY_VOID(index_modify(obj, idx, [&](Dynamic& v) -> Flow { out = v; return Dynamic(); }, n.pos, false));
    return out;
  }

  // The containers an assignment walks through, root first, with their
  // sizes and lengths before the walk: when the walk goes through arrays and
  // maps only, the sizes after it follow from the change to the target, so a
  // value growing one entry at a time is not counted again in whole.
  struct SizePath {
    // One container on the way, with its nested sizes and its own number of entries as they were
    // before the change.
    struct Step {
      Dynamic* node;
      detail::NestedSizes sizes;
      std::size_t len;
    };
    std::vector<Step> steps;
    // Stays true while each step is an array with an integer index or a map with a key, and its
    // sizes are known. Once false, the path is given up and the sizes are not derived from it.
    bool plain = true;
    // Set when the change to the target succeeded; without it the sizes after the change are not
    // known.
    bool reached = false;
    detail::NestedSizes target_before, target_after;
  };
  // Null while no assignment is recording its path, and while the change itself runs.
  SizePath* size_path_ = nullptr;

  void note_path(Dynamic& obj, const Dynamic* idx) {
    // Called by modify for each container on the way; after one unsuitable step the rest are
    // ignored.
    if (!size_path_ || !size_path_->plain) return;
    bool plain = idx ? (obj.is_array() && idx->is_int()) || (obj.is_map() && (idx->is_string() || idx->is_char()))
                     : obj.is_map();
    auto counted = plain ? counted_sizes(obj) : std::nullopt;
    if (!counted) {
      size_path_->plain = false;
      return;
    }
    const Dynamic& c = obj;
    size_path_->steps.push_back({&obj, *counted, c.is_array() ? c.array().size() : c.map().size()});
  }

  // Runs the assignment's change on its target, noting the target's sizes
  // before and after for the walk's path.
  Flow on_target(Dynamic& t, const Modifier& change) {
    // Sits between modify and the actual change. A failed change leaves reached false, and the
    // path pointer is put back in either case.
    SizePath* path = size_path_;
    size_path_ = nullptr;  // assignments inside the change keep their own
    if (path) path->target_before = nested_sizes(t);
    Flow r = change(t);
    if (path && r) {
      path->target_after = nested_sizes(t);
      path->reached = true;
    }
    size_path_ = path;
    return r;
  }

  // Gives each container on the path its sizes after the change.
  void settle_path(const SizePath& path, const Dynamic& root) {
    // The first step must be the very value that assign looked up as root, or the noted sizes
    // would belong to something else. When this returns early, nothing is recorded.
    if (!path.plain || !path.reached || path.steps.empty() || path.steps[0].node != &root) return;
    using S = long long;
    // The differences are signed, because an assignment can also make the target smaller.
    S da = S(path.target_after.arrays) - S(path.target_before.arrays);
    S dm = S(path.target_after.maps) - S(path.target_before.maps);
    S ds = S(path.target_after.strings) - S(path.target_before.strings);
    // Goes from the target's container outwards, so each level takes in the changes of the levels
    // inside it. A new key in a map of two entries gives a growth of 3 - 2 = 1, which is added for
    // that map and for each container around it.
    for (std::size_t k = path.steps.size(); k-- > 0;) {
      const auto& step = path.steps[k];
      const Dynamic& c = *step.node;
      // Entries the walk added (a new map key) count at this level and above.
      S grew = S(c.is_array() ? c.array().size() : c.is_map() ? c.map().size() : step.len) - S(step.len);
      (c.is_array() ? da : dm) += grew;
      S a = S(step.sizes.arrays) + da, m = S(step.sizes.maps) + dm, str = S(step.sizes.strings) + ds;
      if (a < 0 || m < 0 || str < 0 || !(c.is_array() || c.is_map())) return;  // counted afresh instead
      set_counted_sizes(c, {std::size_t(a), std::size_t(m), std::size_t(str)});
    }
  }

  [[gnu::noinline]] Flow assign(const Node& n) {
    // The right side is evaluated before the place is looked up, since it may run code that adds
    // variables or changes the target. Index expressions on the left are evaluated after it.
    TRY(rhs, eval(*n.kids[1]));
    const Node& lhs = *n.kids[0];
    const Limits& lim = eng.limits();
    SizePath path;
    SizePath* outer = size_path_;
    Dynamic* root = nullptr;
    // The path is worth recording only if a size limit is set and the target is nested. Constants
    // are skipped because modify refuses to assign to them.
    if ((lim.max_string_size || lim.max_array_size || lim.max_map_size) && lhs.kind != NK::Var) {
      const Node* r = &lhs;
      while (r->kind == NK::Index || r->kind == NK::Dot) r = r->kids[0].get();
      if (r->kind == NK::Var)
        if (Var* v = find_var(r->name); v && !v->constant) {
          root = &v->value;
          nested_sizes(*root);  // counted now, so the walk finds every level counted
        }
    }
    // The path is local to this call, so the previous pointer is restored after the walk, whether
    // or not it succeeded.
    size_path_ = root ? &path : nullptr;
    auto r = assign_walk(n, lhs, std::move(rhs));
    size_path_ = outer;
    if (!r) return r;
    // Comes before check_root so that the check can use the sizes just derived.
    if (root) settle_path(path, *root);
    return check_root(lhs, n.pos);
  }

  Flow assign_walk(const Node& n, const Node& lhs, Dynamic rhs) {
    if (n.name == "=") {
      // A bare variable needs no walk and no write-back, so it is set directly.
      if (lhs.kind == NK::Var) {
        Var* v = find_var(lhs.name);
        if (!v) return fail(ErrorKind::VariableNotFound, msg::variable_not_found(lhs.name), lhs.pos);
        if (v->constant) return fail(ErrorKind::AssignmentToConstant, msg::assign_to_constant(lhs.name), lhs.pos);
        // Tested before storing, so a value over the limit leaves the variable as it was.
        if (auto e = check_size(eng, rhs, n.pos)) return std::unexpected(std::move(e));
        v->value = std::move(rhs);
        return Dynamic();
      }
      Modifier put = [&](Dynamic& t) -> Flow {
        // The right side is moved into the target, so this modifier can be run only once.
        t = std::move(rhs);
        return Dynamic();
      };
      return modify(lhs, [&](Dynamic& t) { return on_target(t, put); }, true);
    }
    // Drops the trailing "=", turning "+=" into "+".
    std::string op = n.name.substr(0, n.name.size() - 1);
    Modifier change = [&](Dynamic& t) -> Flow {
      // Compound assignment to a string or array appends in place.
      if (op == "+" && t.is_string() && (rhs.is_string() || rhs.is_char())) {
        if (rhs.is_string()) t.str() += rhs.str();
        else append_utf8(t.str(), rhs.as_char());
        if (auto e = check_size(eng, t, n.pos)) return std::unexpected(std::move(e));
        return Dynamic();
      }
      Dynamic* args[2] = {&t, &rhs};
      // A function registered under the compound name, such as "+=", may change the target in
      // place. Without one, the plain operator is applied and its result replaces the target.
      if (const auto* f = eng.find_native(n.name, args)) {
        TRY_VOID(native(*f, args, n.pos));
        return Dynamic();
      }
      TRY(r, binary(op, t, rhs, n.pos));
      t = std::move(r);
      return Dynamic();
    };
    return modify(lhs, [&](Dynamic& t) { return on_target(t, change); }, true);
  }

  // After writing into a nested place, the whole value must stay within limits.
  Flow check_root(const Node& lhs, Position p) {
    const Limits& l = eng.limits();
    // With no size limit set there is nothing to test.
    if (!l.max_string_size && !l.max_array_size && !l.max_map_size) return Dynamic();
    const Node* root = &lhs;
    while (root->kind == NK::Index || root->kind == NK::Dot) root = root->kids[0].get();
    // Only a variable or `this` outlives the assignment; any other root was a temporary.
    if (root->kind == NK::Var) {
      if (Var* v = find_var(root->name))
        if (auto e = check_size(eng, v->value, p)) return std::unexpected(std::move(e));
    } else if (root->kind == NK::This && st.this_ptr) {
      if (auto e = check_size(eng, *st.this_ptr, p)) return std::unexpected(std::move(e));
    }
    return Dynamic();
  }

  // Loop bodies: break and continue come back as errors.
  enum class Step { Next, Break, Fail };
  // Runs a loop body once and sorts out how it ended. `out` is written only for Break and Fail,
  // and the loop then returns it as it is. A return counts as Fail here and so travels on up
  // through the loop.
  Step body(const Node& b, Flow& out) {
    auto r = eval(b);
    if (r) return Step::Next;
    ErrorKind k = r.error()->kind;
    if (k == ErrorKind::LoopContinue) return Step::Next;
    if (k == ErrorKind::LoopBreak) {
      // The value given to break becomes the value of the loop, or () if there was none.
      out = r.error()->value ? std::move(*r.error()->value) : Dynamic();
      return Step::Break;
    }
    out = std::move(r);
    return Step::Fail;
  }

  [[gnu::noinline]] Flow while_loop(const Node& n) {
    for (;;) {
      // Charged separately so that a loop with an empty body still reaches the operation limit.
      if (auto e = track(n.pos)) return std::unexpected(std::move(e));  // one per iteration
      TRY(c, eval(*n.kids[0]));
      if (!c.is_bool()) return mismatch("bool", c, n.kids[0]->pos);
      // A loop that ends by its condition gives (); only break can give it another value.
      if (!c.as_bool()) return Dynamic();
      Flow out;
      Step s = body(*n.kids[1], out);
      if (s != Step::Next) return out;
    }
  }

  [[gnu::noinline]] Flow do_loop(const Node& n) {
    bool until = n.flags & kFlagUntil;
    for (;;) {
      if (auto e = track(n.pos)) return std::unexpected(std::move(e));
      Flow out;
      Step s = body(*n.kids[0], out);
      if (s != Step::Next) return out;
      // The condition is evaluated after the body, and also after a continue, as that comes back
      // as Next.
      TRY(c, eval(*n.kids[1]));
      if (!c.is_bool()) return mismatch("bool", c, n.kids[1]->pos);
      // `while` stops when the condition is false and `until` when it is true, so comparing with
      // the flag serves both.
      if (c.as_bool() == until) return Dynamic();
    }
  }

  [[gnu::noinline]] Flow loop(const Node& n) {
    // There is no condition: the loop is left through break, return or an error.
    for (;;) {
      if (auto e = track(n.pos)) return std::unexpected(std::move(e));
      Flow out;
      Step s = body(*n.kids[0], out);
      if (s != Step::Next) return out;
    }
  }

  [[gnu::noinline]] Flow for_loop(const Node& n) {
    // Evaluated before the loop variable exists, so in `for x in x` the second x is the outer one.
    TRY(it, eval(*n.kids[0]));
    std::size_t mark = st.scope.size();
    if (auto e = check_variables(n.keys[0], n.pos)) return std::unexpected(std::move(e));
    st.scope.push_back(Var{n.keys[0], Dynamic(), false});
    // The place is kept as an index, because the body may add variables and a pointer into the
    // scope might not survive that.
    std::size_t slot = st.scope.size() - 1;
    bool counter = n.keys.size() > 1;
    // The optional second name counts the passes from 0. It is pushed right after the loop
    // variable, so it sits at slot + 1.
    if (counter) st.scope.push_back(Var{n.keys[1], Dynamic(INT{0}), false});
    auto step = [&](Dynamic v, INT i, Flow& out) {
      // The same two variables are reused and set again on each pass, so what the body assigned to
      // them is lost at the next one.
      st.scope[slot].value = std::move(v);
      if (counter) st.scope[slot + 1].value = Dynamic(i);
      if (auto e = track(n.pos)) {
        out = std::unexpected(std::move(e));
        return Step::Fail;
      }
      return body(*n.kids[1], out);
    };
    Flow out = Dynamic();
    Step s = Step::Next;
    // Drops the loop's variables and gives (), unless break or an error has filled `out`.
    auto finish = [&]() -> Flow {
      truncate(mark);
      if (s == Step::Next) return Dynamic();
      return std::move(out);
    };
    switch (it.kind()) {
      case Kind::Range:
      case Kind::RangeInclusive: {
        Range r = it.range_value();
        INT i = 0;
        if (it.range_inclusive()) {
          for (INT x = r.start; x <= r.end && s == Step::Next; ++x) {
            s = step(Dynamic(x), i++, out);
            // When the range ends at the largest integer, the loop must leave before the increment
            // overflows.
            if (x == std::numeric_limits<INT>::max()) break;
          }
        } else {
          for (INT x = r.start; x < r.end && s == Step::Next; ++x) s = step(Dynamic(x), i++, out);
        }
        return finish();
      }
      case Kind::Array: {
        // The loop owns these elements and moves each one out as it goes. What the body does to
        // the original variable does not affect the passes.
        Array a = std::move(it.array());
        for (std::size_t i = 0; i < a.size() && s == Step::Next; ++i) s = step(std::move(a[i]), INT(i), out);
        return finish();
      }
      case Kind::Blob: {
        for (std::size_t i = 0; i < it.blob().size() && s == Step::Next; ++i)
          s = step(Dynamic(INT(it.blob()[i])), INT(i), out);
        return finish();
      }
      case Kind::String: {
        std::string str = it.str();
        std::size_t k = 0;
        INT i = 0;
        while (k < str.size() && s == Step::Next) s = step(Dynamic(decode_utf8(str, k)), i++, out);
        return finish();
      }
      case Kind::Map: {
        Map m = it.map();
        INT i = 0;
        // A map is walked by its keys, each given as a string; the values are not handed to the
        // body.
        for (auto& [key, v] : m) {
          if (s != Step::Next) break;
          s = step(Dynamic(key), i++, out);
        }
        return finish();
      }
      default: break;
    }
    if (const auto* sr = it.host_ptr<StepRange>()) {
      INT i = 0;
      // The sign of the step decides which way the end is tested: from 10 to 0 by -3 gives 10, 7,
      // 4 and 1. The end itself is not included.
      for (INT x = sr->from; (sr->step > 0 ? x < sr->to : x > sr->to) && s == Step::Next;) {
        s = step(Dynamic(x), i++, out);
        // Stops when the next value would not fit an integer, instead of wrapping around and going
        // on.
        if (__builtin_add_overflow(x, sr->step, &x)) break;
      }
      return finish();
    }
    if (const auto* fr = it.host_ptr<FloatStepRange>()) {
      INT i = 0;
      for (FLOAT x = fr->from; (fr->step > 0 ? x < fr->to : x > fr->to) && s == Step::Next; x += fr->step)
        s = step(Dynamic(x), i++, out);
      return finish();
    }
    // Host iterables: an `iter` function giving an array.
    Dynamic* args[1] = {&it};
    if (const auto* f = eng.find_native("$iter$", args)) {
      auto items = native(*f, args, n.pos);
      if (!items) {
        truncate(mark);
        return items;
      }
      // A result that is not an array falls through to the error for values that cannot be
      // iterated.
      if (items->is_array()) {
        Array a = std::move(items->array());
        for (std::size_t i = 0; i < a.size() && s == Step::Next; ++i) s = step(std::move(a[i]), INT(i), out);
        return finish();
      }
    }
    // The loop variables were pushed before the kind of value was examined, so they have to be
    // dropped here too.
    truncate(mark);
    return fail(ErrorKind::For, std::string(msg::kForNotIterable), n.kids[0]->pos);
  }

  [[gnu::noinline]] Flow try_catch(const Node& n) {
    std::size_t mark = st.scope.size();
    auto r = eval(*n.kids[0]);
    if (r) return r;
    ErrorKind k = r.error()->kind;
    // Break, continue and return are control flow, not failures, and pass through. Errors about
    // limits do too, so a script cannot catch them and carry on past its limits.
    if (k == ErrorKind::LoopBreak || k == ErrorKind::LoopContinue || k == ErrorKind::Return ||
        k == ErrorKind::TooManyOperations || k == ErrorKind::StackOverflow || k == ErrorKind::DataTooLarge ||
        k == ErrorKind::TooManyVariables)
      return r;
    truncate(mark);
    Dynamic caught;
    // Refers into the error still held by r, so everything needed from it is read before the error
    // is moved into caught_ below.
    const Error& inner = r.error()->innermost();
    // A thrown value reaches the catch block as it was thrown. Other errors become a map with a
    // message and, if the position is known, line and position entries.
    if (inner.kind == ErrorKind::Runtime && inner.value) {
      caught = *inner.value;
    } else {
      Map m;
      m["message"] = Dynamic(inner.message);
      if (!inner.pos.is_none()) {
        m["line"] = Dynamic(INT(inner.pos.line));
        m["position"] = Dynamic(INT(inner.pos.column));
      }
      caught = Dynamic(std::move(m));
    }
    if (!n.name.empty()) st.scope.push_back(Var{n.name, std::move(caught), false});
    // Kept for a bare throw while the catch block runs. No return lies between this and the pop,
    // so the list stays balanced even when the block fails.
    caught_.push_back(std::shared_ptr<Error>(std::move(r.error())));
    auto c = eval(*n.kids[1]);
    caught_.pop_back();
    // Removes the catch variable, whose name may also be absent.
    truncate(mark);
    return c;
  }

  // Function calls.
  [[gnu::noinline]] Flow call(const Node& n);
  [[gnu::noinline]] Flow call_with(const Node& n, std::vector<Dynamic> args);
  [[gnu::noinline]] Flow method_call(const Node& n);
  [[gnu::noinline]] Flow special_call(const Node& n, bool& handled);
};

}  // namespace

}  // namespace rhai

#include "call.inc"
