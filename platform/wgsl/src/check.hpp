// The checker's state and passes, shared by the check_*.cpp files that
// implement them: one class, because every pass reads and annotates the same
// tree, scopes and failure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ast.hpp"

namespace wgsl::detail {

// Result of constant evaluation. is_float tells whether f or i holds the number, so read it
// through as_f when a double is wanted: with i = 3 and is_float false it gives 3.0. A default CV
// is an abstract integer zero.
struct CV {
  bool is_float = false, is_bool = false, is_abstract = true;
  double f = 0;
  std::int64_t i = 0;
  double as_f() const { return is_float ? f : static_cast<double>(i); }
};

// Rounds n up to a multiple of k by adding k - 1 and letting the integer division drop the
// remainder: k = 16, n = 20 gives 35 / 16 = 2, so 32, while n = 32 stays 32. A k of zero returns n
// unchanged, which avoids dividing by zero.
inline std::uint32_t round_up(std::uint32_t k, std::uint32_t n) {
  return k == 0 ? n : (n + k - 1) / k * k;
}

// Default state is uniform and dependent on no parameter. Joining only adds: a value with mask 1
// joined with a non-uniform one of mask 2 is non-uniform with mask 3. The mask is 64 bits wide,
// which bounds how many parameters can be told apart.
struct Uni {
  bool nu = false;         // non-uniform
  std::uint64_t mask = 0;  // depends on these parameters of the function
  Uni operator|(const Uni& o) const { return Uni{nu || o.nu, mask | o.mask}; }
  bool operator==(const Uni&) const = default;
};

// Names that need implicit derivatives. textureSampleLevel, textureSampleGrad and
// textureSampleCompareLevel are absent because their level of detail does not come from
// neighbouring invocations.
inline const std::set<std::string, std::less<>> kDerivativeBuiltins = {
    "textureSample", "textureSampleBias", "textureSampleCompare", "dpdx",         "dpdy",
    "fwidth",        "dpdxCoarse",        "dpdyCoarse",           "fwidthCoarse", "dpdxFine",
    "dpdyFine",      "fwidthFine"};
inline const std::set<std::string, std::less<>> kBarrierBuiltins = {
    "workgroupBarrier", "storageBarrier", "textureBarrier"};

class Checker {
 public:
  // Keeps a reference to the tree, so the tree must outlive the checker.
  explicit Checker(Tree& t) : t_(t) {}

  std::optional<Failure> run(Reflection& refl);

 private:
  // Records the first failure and ignores later ones, so the message kept is the one closest to
  // the cause. The null result lets a function that returns a type write "return fail(...)" in one
  // step.
  std::nullptr_t fail(ErrorKind k, std::string msg, Span s) {
    if (!fail_) fail_ = Failure{k, std::move(msg), s};
    return nullptr;
  }
  std::nullptr_t invalid(std::string msg, Span s) {
    return fail(ErrorKind::Validation, std::move(msg), s);
  }
  // Meant for constructs the checker recognises but does not handle, such as textureGather, as
  // opposed to programs that break a rule of the language.
  std::nullptr_t unsupported(std::string msg, Span s) {
    return fail(ErrorKind::Unsupported, std::move(msg), s);
  }

  const Type* f32() { return t_.scalar(TK::F32); }
  const Type* i32() { return t_.scalar(TK::I32); }
  const Type* u32() { return t_.scalar(TK::U32); }
  const Type* boolean() { return t_.scalar(TK::Bool); }

  // Declarations are checked on first use, so chains of them recurse: bound it.
  int nesting_ = 0;
  static constexpr int kMaxNesting = 256;
  // Counts one level for as long as it lives. Level 256 still passes and level 257 records a
  // failure; the holder must then test ok and stop, since the constructor itself cannot end the
  // recursion.
  struct Nest {
    Checker& c;
    bool ok;
    Nest(Checker& checker, Span span) : c(checker), ok(++checker.nesting_ <= kMaxNesting) {
      if (!ok)
        c.unsupported("declarations that depend on each other this deeply are not supported", span);
    }
    // Runs for a refused level too, matching the increment that was made before the test, so
    // nesting_ returns to its earlier value on each exit path.
    ~Nest() { --c.nesting_; }
  };

  // ---- constant evaluation -------------------------------------------------

  std::optional<CV> eval(const Expr* e, int depth = 0);
  std::optional<std::int64_t> const_int(Expr* e, std::string_view what);
  bool is_override_expr(const Expr* e);

  // ---- types ---------------------------------------------------------------

  const Type* resolve_type(Expr* e);
  bool names_type(const Expr* e);
  void layout_of(const Type* t, std::uint32_t& size, std::uint32_t& align);
  bool host_shareable(const Type* t);
  bool constructible(const Type* t);
  const Type* check_struct(StructDecl* s);
  const Type* check_alias(Alias* a);

  // ---- conversions ---------------------------------------------------------

  bool convertible(const Type* from, const Type* to);
  const Type* concrete(const Type* t);
  const Type* with_scalar(const Type* shape, const Type* s);
  void concretize(Expr* e, const Type* to);
  void concretize_default(Expr* e);
  // Callers such as builtin return null straight after a false result, so a mismatch has to leave
  // a failure recorded.
  bool expect_type(Expr* e, const Type* to, std::string_view what);

  // ---- scopes --------------------------------------------------------------

  std::vector<std::map<std::string, Var*, std::less<>>> scopes_;
  Func* fn_ = nullptr;
  int loops_ = 0, switches_ = 0;
  bool in_continuing_ = false;

  bool declare(Var* v);
  Var* lookup_local(std::string_view name);

  // ---- module-scope declarations -------------------------------------------

  void check_global(Var* v);
  void check_global_inner(Var* v);
  bool has_mat2(const Type* t);
  bool uniform_layout_ok(const Type* t, Span span);
  bool is_const_expr(const Expr* e);

  // ---- expressions ---------------------------------------------------------

  Var* root_var(const Expr* e);
  AddressSpace space_of(const Expr* e);
  const Type* expr(Expr* e);
  const Type* expr_inner(Expr* e);
  const Type* ident(Expr* e);
  void use_global(Var* v);
  const Type* unary(Expr* e);
  const Type* common(const Type* a, const Type* b);
  const Type* binary(Expr* e);
  const Type* index(Expr* e);
  const Type* member(Expr* e);
  const Type* call(Expr* e);
  const Type* user_call(Expr* e, Func* f);
  const Type* constructor(Expr* e);
  const Type* resolve_type_of_call(Expr* e);

  // ---- built-in functions --------------------------------------------------

  const Type* builtin(Expr* e);
  // Reached through builtin, which has already typed the arguments and refused template arguments.
  const Type* texture_builtin(Expr* e);

  // ---- statements ----------------------------------------------------------

  void check_func(Func* f);
  void io_attrs(const std::vector<Attr>& attrs, std::optional<std::uint32_t>& location,
                std::string& builtin, bool& flat, bool plain_function);
  bool always_returns(const std::vector<Stmt*>& body);
  bool breaks(const std::vector<Stmt*>& body);
  void stmts(std::vector<Stmt*>& body);
  void scoped(std::vector<Stmt*>& body);
  bool condition(Expr* c);
  void assignable(Expr* lhs);
  void stmt(Stmt* s);
  bool exits(const std::vector<Stmt*>& body, bool nested);
  bool continuing_reads_body(Stmt* loop);
  bool contains_continue(const std::vector<Stmt*>& body);
  void local_decl(Var* v);

  // ---- entry points --------------------------------------------------------

  struct IoItem {
    std::string name;
    const Type* type;
    std::optional<std::uint32_t> location;
    std::string builtin;
    bool flat;
    Span span;
  };

  bool io_items(const Type* t, std::optional<std::uint32_t> location, const std::string& builtin,
                bool flat, const std::string& name, Span span, std::vector<IoItem>& out);
  void check_io(const std::vector<IoItem>& items, Stage stage, bool input);
  void check_entry(Func* f);
  void collect_globals(Func* f, std::vector<Var*>& out);
  bool find_call(Func* f, const std::set<std::string, std::less<>>& names, Span& where,
                 std::string& what);
  bool find_discard(Func* f, Span& where);
  void walk_stmts(std::vector<Stmt*>& body, const std::function<void(Expr*)>& fe);

  // ---- uniformity ----------------------------------------------------------
  //
  // A value is non-uniform when it may differ between invocations; control
  // flow is non-uniform under a condition that is. Derivatives and implicit
  // level-of-detail sampling (fragment) and barriers (compute) need uniform
  // control flow. Parameters of ordinary functions are tracked symbolically so
  // that a callee's requirement is checked at its call sites.

  std::map<const Var*, Uni> uvars_;
  Uni cf_;
  Uni loop_exit_;
  Uni fn_taint_;
  Func* ufn_ = nullptr;

  Uni builtin_input(const std::string& b);
  void analyse(Func* f);
  Uni uexpr(Expr* e);
  void require_uniform(const Uni& need, Span span, const std::string& what);
  void assign_to(Expr* lhs, const Uni& value);
  void ustmts(const std::vector<Stmt*>& body);
  void uloop(Stmt* s);
  void ustmt(Stmt* s);
  void uexpr_index_parts(Expr* e);

  // ---- reflection ----------------------------------------------------------

  void reflect(Reflection& r);
  Tree& t_;
  // Empty until the first failure. Code that can fail for several reasons tests it to see whether
  // a callee has already reported one.
  std::optional<Failure> fail_;
};

}  // namespace wgsl::detail
