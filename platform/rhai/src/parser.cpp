#include "parser.hpp"

#include <limits>
#include <unordered_set>

#include "lexer.hpp"

namespace rhai {

namespace {

const std::unordered_set<std::string_view> kKeywords = {
    "let", "const", "fn", "if", "else", "switch", "do", "while", "until", "loop", "for", "in",
    "return", "throw", "try", "catch", "break", "continue", "true", "false", "this", "private",
    "import", "export", "as", "global"};

const std::unordered_set<std::string_view> kReserved = {
    "var", "static", "shared", "goto", "exit", "match", "case", "public", "protected", "new",
    "use", "with", "module", "package", "super", "thread", "go", "sync", "async", "await",
    "yield", "default", "void", "null", "nil", "spawn"};

int precedence(std::string_view op) {
  if (op == "??") return 25;
  if (op == "||" || op == "|" || op == "^") return 30;
  if (op == ".." || op == "..=") return 140;
  if (op == "&&" || op == "&") return 60;
  if (op == "==" || op == "!=") return 90;
  if (op == "in") return 110;
  if (op == "<" || op == "<=" || op == ">" || op == ">=") return 130;
  if (op == "+" || op == "-") return 150;
  if (op == "*" || op == "/" || op == "%") return 180;
  if (op == "**") return 190;
  if (op == "<<" || op == ">>") return 210;
  return -1;
}

bool is_assign_op(std::string_view s) {
  return s == "=" || s == "+=" || s == "-=" || s == "*=" || s == "/=" || s == "%=" || s == "**=" ||
         s == "<<=" || s == ">>=" || s == "&=" || s == "|=" || s == "^=";
}

constexpr std::size_t kHardDepthLimit = 1024;

class Parser {
 public:
  Parser(std::vector<Token> toks, const ParseOptions& o, Program& prog)
      : t_(std::move(toks)), o_(o), prog_(prog) {}

  std::optional<Error> err;

  // The program: statements and function definitions.
  void program() {
    while (!failed() && cur().t != Tok::Eof) {
      if (is_sym(";")) {
        ++p_;
        continue;
      }
      if (is_kw("fn") || (is_kw("private") && peek_is_kw(1, "fn"))) {
        parse_fn();
        continue;
      }
      NodeP s = statement();
      if (failed()) return;
      prog_.has_top_level = true;
      prog_.statements.push_back(std::move(s));
    }
    if (!failed()) check_undeclared();
  }

  [[gnu::noinline]] void check_undeclared() {
    for (auto& [name, pos] : undeclared_) {
      bool is_fn = false;
      for (auto& f : prog_.functions) is_fn = is_fn || f->name == name;
      if (!is_fn) {
        fail("VariableUndefined", "Undefined variable: " + name, pos);
        return;
      }
    }
  }

  NodeP parse_template_expr() {
    auto n = std::make_unique<Node>();
    n->kind = NK::Block;
    n->pos = cur().pos;
    while (!failed() && cur().t != Tok::Eof) {
      if (is_sym(";")) {
        ++p_;
        continue;
      }
      n->kids.push_back(statement());
    }
    return n;
  }

  bool failed() const { return err.has_value(); }

 private:
  std::vector<Token> t_;
  std::size_t p_ = 0;
  const ParseOptions& o_;
  Program& prog_;
  std::size_t depth_ = 0;
  std::size_t nest_ = 0;
  std::size_t loops_ = 0;
  bool in_fn_ = false;
  int anon_ = 0;
  bool stmt_start_ = false;
  // Declared variables visible at this point: name and constness.
  std::vector<std::pair<std::string, bool>> vars_;
  // Under strict variables: names used before any declaration, which must
  // turn out to be script functions.
  std::vector<std::pair<std::string, Position>> undeclared_;

 public:
  void seed(const std::vector<std::string>& names) {
    for (auto& n : names) vars_.emplace_back(n, false);
  }

 private:
  const std::pair<std::string, bool>* lookup(const std::string& name) const {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
      if (it->first == name) return &*it;
    return nullptr;
  }
  [[gnu::noinline]] NodeP declare(const std::string& name, bool is_const, Position p) {
    if (!o_.lang.shadowing && lookup(name))
      return fail("VariableExists", "Variable already defined: " + name, p);
    vars_.emplace_back(name, is_const);
    return nullptr;
  }

  const Token& cur() const { return t_[p_]; }
  const Token& at(std::size_t k) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
  bool disabled(const Token& t) const {
    return o_.engine && (t.t == Tok::Sym || t.t == Tok::Ident) && o_.engine->is_disabled(t.text);
  }
  bool is_sym(std::string_view s) const {
    return cur().t == Tok::Sym && cur().text == s && !disabled(cur());
  }
  bool is_kw(std::string_view s) const {
    return cur().t == Tok::Ident && cur().text == s && !disabled(cur());
  }
  bool peek_is_kw(std::size_t k, std::string_view s) const {
    return at(k).t == Tok::Ident && at(k).text == s;
  }

  // Error paths are kept out of line: the functions that recurse then keep
  // small frames (the message texts would otherwise take stack in each).
  [[gnu::noinline]] NodeP fail(std::string_view variant, std::string_view msg, Position pos) {
    if (!err) {
      Error e;
      e.kind = ErrorKind::Parsing;
      e.parse_error = std::string(variant);
      e.message = std::string(msg);
      e.pos = pos;
      err = std::move(e);
    }
    return nullptr;
  }
  [[gnu::noinline]] NodeP fail_here(std::string_view variant, std::string_view msg) {
    return fail(variant, msg, cur().pos);
  }
  [[gnu::noinline]] NodeP reserved(const Token& t, std::string_view what) {
    return fail("Reserved", "'" + t.text + "' is a reserved " + std::string(what), t.pos);
  }
  [[gnu::noinline]] NodeP unexpected_input(const Token& t) {
    return fail("BadInput:UnexpectedInput", "Unexpected '" + t.text + "'", t.pos);
  }
  [[gnu::noinline]] NodeP unknown_operator(std::string_view op, Position p) {
    return fail("UnknownOperator", "Unknown operator: '" + std::string(op) + "'", p);
  }

  // A token that cannot start an expression.
  [[gnu::noinline]] NodeP unexpected() {
    const Token& t = cur();
    if (t.t == Tok::Error) return fail(t.error, t.text, t.pos);
    if (disabled(t)) return fail("Reserved", "'" + t.text + "' is a reserved keyword", t.pos);
    if (t.t == Tok::Eof) return fail("UnexpectedEOF", "Script is incomplete", t.pos);
    if (t.t == Tok::Ident && kReserved.contains(t.text))
      return fail("Reserved", "'" + t.text + "' is a reserved keyword", t.pos);
    if (t.t == Tok::Sym && (t.text == "#" || t.text == "@" || t.text == "$" || t.text == "===" ||
                            t.text == "!==" || t.text == "->" || t.text == "<-" || t.text == ":=" ||
                            t.text == "++" || t.text == "--" || t.text == "..." || t.text == "::<" ||
                            t.text == "|>" || t.text == "<|"))
      return fail("Reserved", "'" + t.text + "' is a reserved symbol", t.pos);
    return fail("BadInput:UnexpectedInput", "Unexpected '" + t.text + "'", t.pos);
  }

  [[gnu::noinline]] bool expect_sym(std::string_view s, std::string_view what) {
    if (is_sym(s)) {
      ++p_;
      return true;
    }
    if (cur().t == Tok::Error) {
      fail(cur().error, cur().text, cur().pos);
      return false;
    }
    fail("MissingToken", "Expecting '" + std::string(s) + "' " + std::string(what), cur().pos);
    return false;
  }

  NodeP node(NK k, Position p) {
    auto n = std::make_unique<Node>();
    n->kind = k;
    n->pos = p;
    return n;
  }

  std::size_t depth_limit() const { return in_fn_ ? o_.max_function_expr_depth : o_.max_expr_depth; }

  // One level deeper. The level is checked before anything below it is
  // parsed, so input of any depth is refused without deep recursion.
  // `nest_` counts every level of the whole script (a closure starts its
  // own `depth_` again), so the parser's stack and the depth of the tree,
  // which the evaluator and the tree's destructor walk, stay bounded.
  [[gnu::noinline]] bool level_up() {
    ++depth_;
    ++nest_;
    // Without a configured limit a fixed one still protects the native stack.
    std::size_t limit = depth_limit() == 0 ? kHardDepthLimit : depth_limit();
    if (depth_ <= limit && nest_ <= kHardDepthLimit) return true;
    fail_here("ExprTooDeep", "Expression exceeds maximum complexity");
    return false;
  }
  void level_down(std::size_t levels = 1) {
    depth_ -= levels;
    nest_ -= levels;
  }

  struct DepthGuard {
    Parser& p;
    bool ok;
    explicit DepthGuard(Parser& pp) : p(pp) { ok = p.level_up(); }
    ~DepthGuard() { p.level_down(); }
  };

  // The levels a chain (`a + b + c`, `a.b[c].d`) adds to the tree as it
  // grows to the left, given back when the chain ends. A long flat chain is
  // not a deep expression, so only the fixed bound applies to it.
  struct ChainLevels {
    Parser& p;
    std::size_t n = 0;
    explicit ChainLevels(Parser& pp) : p(pp) {}
    bool up() {
      ++n;
      if (++p.nest_ <= kHardDepthLimit) return true;
      p.fail_here("ExprTooDeep", "Expression exceeds maximum complexity");
      return false;
    }
    ~ChainLevels() { p.nest_ -= n; }
  };

  [[gnu::noinline]] void parse_fn() {
    bool is_private = false;
    if (is_kw("private")) {
      is_private = true;
      ++p_;
    }
    Position fpos = cur().pos;
    ++p_;  // fn
    if (cur().t == Tok::Error) {
      fail(cur().error, cur().text, cur().pos);
      return;
    }
    if (cur().t != Tok::Ident || kKeywords.contains(cur().text) || kReserved.contains(cur().text)) {
      if (cur().t == Tok::Ident && kReserved.contains(cur().text))
        fail_here("Reserved", "'" + cur().text + "' is a reserved keyword");
      else
        fail_here("FnMissingName", "Expecting name in function declaration");
      return;
    }
    auto def = std::make_shared<FnDef>();
    def->name = cur().text;
    def->pos = fpos;
    def->is_private = is_private;
    ++p_;
    if (!is_sym("(")) {
      fail_here("FnMissingParams", "Expecting parameters for function '" + def->name + "'");
      return;
    }
    ++p_;
    if (!params(*def, ")")) return;
    for (auto& f : prog_.functions)
      if (f->name == def->name && f->params.size() == def->params.size() && !f->name.starts_with("anon$")) {
        fail("FnDuplicatedDefinition",
             "Function '" + def->name + "' with " + std::to_string(def->params.size()) +
                 " parameters already exists",
             fpos);
        return;
      }
    if (!is_sym("{")) {
      fail_here("FnMissingBody", "Expecting body statement block for function '" + def->name + "'");
      return;
    }
    bool saved_fn = in_fn_;
    std::size_t saved_depth = depth_, saved_loops = loops_;
    auto saved_vars = std::move(vars_);
    vars_.clear();
    for (auto& prm : def->params) vars_.emplace_back(prm, false);
    in_fn_ = true;
    depth_ = 0;
    loops_ = 0;
    def->body = block();
    vars_ = std::move(saved_vars);
    in_fn_ = saved_fn;
    depth_ = saved_depth;
    loops_ = saved_loops;
    if (failed()) return;
    if (o_.max_functions && prog_.functions.size() >= o_.max_functions) {
      fail("TooManyFunctions", "Number of functions defined exceeds maximum limit", fpos);
      return;
    }
    prog_.functions.push_back(std::move(def));
  }

  // Parameter names up to `close`.
  [[gnu::noinline]] bool params(FnDef& def, std::string_view close) {
    while (!is_sym(close)) {
      if (cur().t != Tok::Ident || kKeywords.contains(cur().text)) {
        if (cur().t == Tok::Error) fail(cur().error, cur().text, cur().pos);
        else fail_here("FnMissingParams", "Expecting a parameter name");
        return false;
      }
      for (auto& existing : def.params)
        if (existing == cur().text) {
          fail_here("FnDuplicatedParam", "Duplicated parameter '" + cur().text + "'");
          return false;
        }
      def.params.push_back(cur().text);
      ++p_;
      if (is_sym(",")) {
        ++p_;
        continue;
      }
      if (!is_sym(close)) {
        fail_here("MissingToken", "Expecting '" + std::string(close) + "' to close the parameters list");
        return false;
      }
    }
    ++p_;
    return true;
  }

  NodeP block() {
    DepthGuard g(*this);
    if (!g.ok) return nullptr;
    Position p = cur().pos;
    if (!expect_sym("{", "to start a statement block")) return nullptr;
    auto b = node(NK::Block, p);
    std::size_t mark = vars_.size();
    while (!failed()) {
      if (is_sym("}")) {
        ++p_;
        vars_.resize(mark);
        return b;
      }
      if (is_sym(";")) {
        ++p_;
        continue;
      }
      if (cur().t == Tok::Eof) return fail_here("MissingToken", "Expecting '}' to end a statement block");
      if (is_kw("fn") || (is_kw("private") && peek_is_kw(1, "fn")))
        return fail_here("WrongFnDefinition", "Function definitions must be at global level");
      NodeP s = statement();
      if (failed()) return nullptr;
      b->kids.push_back(std::move(s));
    }
    return nullptr;
  }

  static bool block_like(const Node& n) {
    switch (n.kind) {
      case NK::If: case NK::Switch: case NK::Block: case NK::While: case NK::DoWhile: case NK::Loop:
      case NK::For: case NK::Try:
        return true;
      default:
        return false;
    }
  }

  // After a statement: `;`, a closing brace, or the end.
  [[gnu::noinline]] bool end_of_statement(const Node& s) {
    if (is_sym(";")) {
      ++p_;
      return true;
    }
    if (is_sym("}") || cur().t == Tok::Eof) return true;
    if (block_like(s)) return true;
    if (cur().t == Tok::Error) {
      fail(cur().error, cur().text, cur().pos);
      return false;
    }
    if (disabled(cur()) || (cur().t == Tok::Sym && precedence(cur().text) < 0 && cur().text != "(")) {
      fail("UnknownOperator", "Unknown operator: '" + cur().text + "'", cur().pos);
      return false;
    }
    fail("MissingToken", "Expecting ';' to terminate this statement", cur().pos);
    return false;
  }

  NodeP statement() {
    if (is_kw("let") || is_kw("const")) return let_statement();
    if (is_kw("import") || is_kw("export"))
      return fail_here("BadInput:UnexpectedInput", "Modules are not supported");
    stmt_start_ = true;
    NodeP e = expr();
    stmt_start_ = false;
    if (failed()) return nullptr;
    if (cur().t == Tok::Sym && is_assign_op(cur().text)) return assignment(std::move(e));
    if (!end_of_statement(*e)) return nullptr;
    return e;
  }

  [[gnu::noinline]] NodeP let_statement() {
    Position p = cur().pos;
    bool is_const = is_kw("const");
    ++p_;
    if (cur().t != Tok::Ident || kKeywords.contains(cur().text) || kReserved.contains(cur().text) ||
        disabled(cur())) {
      if (cur().t == Tok::Error) return fail(cur().error, cur().text, cur().pos);
      if (cur().t == Tok::Ident && (kReserved.contains(cur().text) || disabled(cur())))
        return fail_here("Reserved", "'" + cur().text + "' is a reserved keyword");
      return fail_here("VariableExpected", "Expecting name of a variable");
    }
    auto n = node(is_const ? NK::Const : NK::Let, p);
    n->name = cur().text;
    Position name_pos = cur().pos;
    ++p_;
    if (is_sym("=")) {
      ++p_;
      NodeP v = expr();
      if (failed()) return nullptr;
      n->kids.push_back(std::move(v));
    } else if (is_const) {
      return fail_here("MissingToken", "Expecting '=' for the constant");
    }
    declare(n->name, is_const, name_pos);
    if (failed()) return nullptr;
    if (!end_of_statement(*n)) return nullptr;
    return n;
  }

  // `e` followed by an assignment operator.
  [[gnu::noinline]] NodeP assignment(NodeP e) {
    if (disabled(cur()))
      return fail("UnknownOperator", "Unknown operator: '" + cur().text + "'", cur().pos);
    if (e->kind == NK::Literal)
      return fail("AssignmentToConstant", "Cannot assign to a constant value", e->pos);
    if (!assignable(*e))
      return fail("AssignmentToInvalidLHS", "Expression cannot be assigned to", cur().pos);
    if (e->kind == NK::Var)
      if (auto* v = lookup(e->name); v && v->second)
        return fail("AssignmentToConstant", "Cannot assign to a constant: " + e->name, e->pos);
    auto a = node(NK::Assign, cur().pos);
    a->name = cur().text;
    ++p_;
    NodeP rhs = expr();
    if (failed()) return nullptr;
    a->kids.push_back(std::move(e));
    a->kids.push_back(std::move(rhs));
    if (!end_of_statement(*a)) return nullptr;
    return a;
  }

  static bool assignable(const Node& n) {
    switch (n.kind) {
      case NK::Var:
      case NK::This:
        return true;
      case NK::Index:  // `x?[i] = v` does nothing when `x` is ()
        return assignable(*n.kids[0]);
      case NK::Dot:
        return !(n.flags & kFlagOptional) && assignable(*n.kids[0]);
      default:
        return false;
    }
  }

  NodeP expr() {
    DepthGuard g(*this);
    if (!g.ok) return nullptr;
    NodeP lhs = unary();
    if (failed()) return nullptr;
    return binary(0, std::move(lhs));
  }

  // Precedence climbing over binary operators at or above `min`.
  NodeP binary(int min, NodeP lhs) {
    ChainLevels chain(*this);
    for (;;) {
      if (failed()) return nullptr;
      const Token& t = cur();
      std::string_view op;
      if (t.t == Tok::Sym) op = t.text;
      else if (t.t == Tok::Ident && t.text == "in") op = "in";
      bool not_in = t.t == Tok::Sym && t.text == "!" && at(1).t == Tok::Ident && at(1).text == "in";
      if (not_in) op = "in";
      int prec = precedence(op);
      if (prec < 0 || prec < min) return lhs;
      if (disabled(t)) return unknown_operator(op, t.pos);
      Position pos = t.pos;
      ++p_;
      if (not_in) ++p_;
      NodeP rhs = unary();
      if (failed()) return nullptr;
      for (;;) {
        const Token& n = cur();
        std::string_view nop = n.t == Tok::Sym                          ? std::string_view(n.text)
                               : (n.t == Tok::Ident && n.text == "in") ? "in"
                                                                        : "";
        if (n.t == Tok::Sym && n.text == "!" && at(1).t == Tok::Ident && at(1).text == "in") nop = "in";
        int np = precedence(nop);
        if (np < 0) break;
        bool right = nop == "**";
        if (np > prec || (right && np == prec)) {
          DepthGuard g(*this);
          if (!g.ok) return nullptr;
          rhs = binary(right ? np : prec + 1, std::move(rhs));
          if (failed()) return nullptr;
        } else {
          break;
        }
      }
      lhs = combine(op, pos, std::move(lhs), std::move(rhs));
      if (failed() || !chain.up()) return nullptr;
      if (not_in) {
        auto neg = node(NK::Unary, pos);
        neg->name = "!";
        neg->kids.push_back(std::move(lhs));
        lhs = std::move(neg);
      }
    }
  }

  NodeP combine(std::string_view op, Position pos, NodeP l, NodeP r) {
    NK k = NK::Binary;
    if (op == "&&") k = NK::And;
    else if (op == "||") k = NK::Or;
    else if (op == "??") k = NK::Coalesce;
    else if (op == "in") k = NK::In;
    else if (op == ".." || op == "..=") k = NK::Range;
    auto n = node(k, pos);
    n->name = op;
    if (op == "..=") n->flags |= kFlagInclusive;
    n->kids.push_back(std::move(l));
    n->kids.push_back(std::move(r));
    return n;
  }

  NodeP unary() {
    const Token& t = cur();
    if (t.t == Tok::Sym && (t.text == "-" || t.text == "+" || t.text == "!") && !disabled(t)) {
      Position p = t.pos;
      std::string_view op = t.text;
      ++p_;
      DepthGuard g(*this);
      if (!g.ok) return nullptr;
      NodeP e = unary();
      if (failed()) return nullptr;
      if (op == "-" && e->kind == NK::Literal && e->value.is_int()) {
        // i64::MIN arrives already negated from the lexer.
        if (e->value.as_int() != std::numeric_limits<INT>::min()) e->value = Dynamic(-e->value.as_int());
        e->pos = p;
        return e;
      }
      if (op == "-" && e->kind == NK::Literal && e->value.is_float()) {
        e->value = Dynamic(-e->value.as_float());
        e->pos = p;
        return e;
      }
      if (op == "+" && e->kind == NK::Literal && (e->value.is_int() || e->value.is_float())) return e;
      auto n = node(NK::Unary, p);
      n->name = op;
      n->kids.push_back(std::move(e));
      return n;
    }
    return postfix(primary());
  }

  std::vector<NodeP> call_args() {
    std::vector<NodeP> args;
    ++p_;  // (
    while (!failed() && !is_sym(")")) {
      args.push_back(expr());
      if (failed()) return {};
      if (is_sym(",")) {
        ++p_;
        continue;
      }
      if (!is_sym(")")) {
        fail_here("MissingToken", "Expecting ')' to close the arguments list");
        return {};
      }
    }
    ++p_;
    return args;
  }

  NodeP postfix(NodeP e) {
    ChainLevels chain(*this);
    for (;;) {
      if (failed() || !e) return nullptr;
      if ((is_sym(".") || is_sym("?.") || is_sym("[") || is_sym("?[")) && !chain.up()) return nullptr;
      if (is_sym(".") || is_sym("?.")) {
        e = dot_step(std::move(e));
        continue;
      }
      if (is_sym("[") || is_sym("?[")) {
        bool opt = is_sym("?[");
        Position p = cur().pos;
        ++p_;
        NodeP idx = is_sym("..") || is_sym("..=") ? open_range() : expr();
        if (failed()) return nullptr;
        if (!expect_sym("]", "to close the index")) return nullptr;
        if (!index_ok(*e, *idx)) return fail("MalformedIndexExpr", "Invalid index in indexing expression", idx->pos);
        auto n = node(NK::Index, p);
        if (opt) n->flags |= kFlagOptional;
        n->kids.push_back(std::move(e));
        n->kids.push_back(std::move(idx));
        e = std::move(n);
        continue;
      }
      return e;
    }
  }

  // `.name` or `.name(args)` after `e`.
  [[gnu::noinline]] NodeP dot_step(NodeP e) {
    bool opt = is_sym("?.");
    Position p = cur().pos;
    ++p_;
    if (cur().t != Tok::Ident || (kKeywords.contains(cur().text) && cur().text != "type_of")) {
      if (cur().t == Tok::Error) return fail(cur().error, cur().text, cur().pos);
      return fail_here("PropertyExpected", "Expecting name of a property");
    }
    std::string name = cur().text;
    Position np = cur().pos;
    ++p_;
    if (is_sym("!") && at(1).t == Tok::Sym && at(1).text == "(")
      return fail("MalformedCapture", "method-call style does not support running within the caller's scope", np);
    if (is_sym("(")) {
      auto m = node(NK::MethodCall, np);
      m->name = name;
      if (opt) m->flags |= kFlagOptional;
      m->kids.push_back(std::move(e));
      auto args = call_args();
      if (failed()) return nullptr;
      for (auto& a : args) m->kids.push_back(std::move(a));
      e = std::move(m);
    } else {
      auto d = node(NK::Dot, p);
      d->name = name;
      if (opt) d->flags |= kFlagOptional;
      d->kids.push_back(std::move(e));
      e = std::move(d);
    }
    return e;
  }

  // `[..]`, `[..end]` and `[..=end]`: a range from the start.
  [[gnu::noinline]] NodeP open_range() {
    auto n = node(NK::Range, cur().pos);
    n->name = cur().text;
    bool inclusive = cur().text == "..=";
    if (inclusive) n->flags |= kFlagInclusive;
    ++p_;
    n->kids.push_back(literal(Dynamic(INT{0}), n->pos));
    if (is_sym("]") && !inclusive) {
      n->kids.push_back(literal(Dynamic(std::numeric_limits<INT>::max()), n->pos));
      return n;
    }
    NodeP end = expr();
    if (failed()) return nullptr;
    n->kids.push_back(std::move(end));
    return n;
  }

  static bool index_ok(const Node& target, const Node& idx) {
    bool boolish = idx.kind == NK::And || idx.kind == NK::Or ||
                   (idx.kind == NK::Literal && idx.value.is_bool());
    if (target.kind == NK::MapLit) {
      if (idx.kind == NK::Literal && !idx.value.is_string()) return false;
      if (boolish || idx.kind == NK::Interp) return idx.kind == NK::Interp;
    }
    if (target.kind == NK::ArrayLit || target.kind == NK::Literal) {
      if (target.kind == NK::Literal && !target.value.is_int() && !target.value.is_string()) return true;
      if (idx.kind == NK::Literal && !idx.value.is_int() && !(target.kind == NK::Literal)) return false;
      if (boolish) return false;
    }
    return true;
  }

  NodeP literal(Dynamic v, Position p) {
    auto n = node(NK::Literal, p);
    n->value = std::move(v);
    return n;
  }

  [[gnu::noinline]] bool check_string_size(const std::string& s, Position p) {
    if (o_.max_string_size && s.size() > o_.max_string_size) {
      fail("LiteralTooLarge", "Length of string literal exceeds the maximum limit (" +
                                  std::to_string(o_.max_string_size) + ")",
           p);
      return false;
    }
    return true;
  }

  NodeP primary() {
    const Token& t = cur();
    Position p = t.pos;
    bool at_stmt = stmt_start_;
    stmt_start_ = false;
    if (!at_stmt && !expression_allowed(t)) return unexpected_input(t);
    switch (t.t) {
      case Tok::Int:
        ++p_;
        return literal(Dynamic(t.i), p);
      case Tok::Float:
        ++p_;
        return literal(Dynamic(t.f), p);
      case Tok::Char:
        ++p_;
        return literal(Dynamic(t.c), p);
      case Tok::Str:
        if (!check_string_size(t.text, p)) return nullptr;
        ++p_;
        return literal(Dynamic(t.text), p);
      case Tok::Template:
        return template_string();
      case Tok::Error:
        return fail(t.error, t.text, t.pos);
      case Tok::Eof:
        return fail_here("UnexpectedEOF", "Script is incomplete");
      case Tok::Ident:
        return ident_primary();
      case Tok::Sym:
        break;
    }
    if (disabled(t)) return reserved(t, "symbol");
    if (t.text == "(") {
      ++p_;
      if (is_sym(")")) {
        ++p_;
        return literal(Dynamic(), p);
      }
      NodeP e = expr();
      if (failed()) return nullptr;
      if (!expect_sym(")", "to close the parenthesis")) return nullptr;
      return e;
    }
    if (t.text == "[") return array_literal(p);
    if (t.text == "#{") return map_literal(p);
    if (t.text == "{") return block();
    if (t.text == "|" || t.text == "||") return closure();
    return unexpected();
  }

  [[gnu::noinline]] NodeP array_literal(Position p) {
    ++p_;
    auto n = node(NK::ArrayLit, p);
    while (!failed() && !is_sym("]")) {
      n->kids.push_back(expr());
      if (failed()) return nullptr;
      if (is_sym(",")) {
        ++p_;
        continue;
      }
      if (!is_sym("]")) return fail_here("MissingToken", "Expecting ']' to end this array literal");
    }
    ++p_;
    if (o_.max_array_size && n->kids.size() > o_.max_array_size)
      return fail("LiteralTooLarge", "Size of array literal exceeds the maximum limit", p);
    return n;
  }

  [[gnu::noinline]] NodeP map_literal(Position p) {
    ++p_;
    auto n = node(NK::MapLit, p);
    while (!failed() && !is_sym("}")) {
      std::string key;
      if (cur().t == Tok::Template && cur().parts.size() == 1 && !cur().parts[0].is_expr) {
        key = cur().parts[0].text;
      } else if (cur().t == Tok::Ident || cur().t == Tok::Str) {
        key = cur().text;
        if (cur().t == Tok::Str && !check_string_size(key, cur().pos)) return nullptr;
      } else {
        if (cur().t == Tok::Error) return fail(cur().error, cur().text, cur().pos);
        return fail_here("PropertyExpected", "Expecting name of a property");
      }
      for (auto& k : n->keys)
        if (k == key) return fail_here("DuplicatedProperty", "Duplicated property '" + key + "' for object map literal");
      ++p_;
      if (!expect_sym(":", "to follow the property '" + key + "'")) return nullptr;
      n->keys.push_back(key);
      n->kids.push_back(expr());
      if (failed()) return nullptr;
      if (is_sym(",")) {
        ++p_;
        continue;
      }
      if (!is_sym("}")) return fail_here("MissingToken", "Expecting '}' to end this object map literal");
    }
    ++p_;
    if (o_.max_map_size && n->kids.size() > o_.max_map_size)
      return fail("LiteralTooLarge", "Size of object map literal exceeds the maximum limit", p);
    return n;
  }

  bool expression_allowed(const Token& t) const {
    const LanguageOptions& l = o_.lang;
    if (t.t == Tok::Ident) {
      if (t.text == "if") return l.if_expression;
      if (t.text == "switch") return l.switch_expression;
      if (t.text == "while" || t.text == "loop" || t.text == "for" || t.text == "do")
        return l.loop_expression && l.looping;
      return true;
    }
    if (t.t == Tok::Sym && t.text == "{") return l.statement_expression;
    if (t.t == Tok::Sym && (t.text == "|" || t.text == "||")) return l.anonymous_fn;
    return true;
  }

  [[gnu::noinline]] NodeP closure() {
    Position p = cur().pos;
    auto def = std::make_shared<FnDef>();
    def->name = "anon$" + std::to_string(prog_.functions.size()) + "_" + std::to_string(anon_++);
    def->pos = p;
    if (is_sym("||")) {
      ++p_;
    } else {
      ++p_;
      if (!params(*def, "|")) return nullptr;
    }
    bool saved_fn = in_fn_;
    std::size_t saved_depth = depth_, saved_loops = loops_;
    std::size_t var_mark = vars_.size();
    for (auto& prm : def->params) vars_.emplace_back(prm, false);
    in_fn_ = true;
    depth_ = 0;
    loops_ = 0;
    stmt_start_ = true;
    NodeP body = expr();
    stmt_start_ = false;
    if (!failed() && cur().t == Tok::Sym && is_assign_op(cur().text) && !disabled(cur())) {
      if (!assignable(*body)) return fail("AssignmentToInvalidLHS", "Expression cannot be assigned to", cur().pos);
      auto a = node(NK::Assign, cur().pos);
      a->name = cur().text;
      ++p_;
      NodeP rhs = expr();
      if (failed()) return nullptr;
      a->kids.push_back(std::move(body));
      a->kids.push_back(std::move(rhs));
      body = std::move(a);
    }
    vars_.resize(var_mark);
    in_fn_ = saved_fn;
    depth_ = saved_depth;
    loops_ = saved_loops;
    if (failed()) return nullptr;
    if (body->kind != NK::Block) {
      auto b = node(NK::Block, body->pos);
      b->kids.push_back(std::move(body));
      body = std::move(b);
    }
    def->body = std::move(body);
    auto n = node(NK::FnPtrLit, p);
    n->fn = def;
    n->name = def->name;
    prog_.functions.push_back(def);
    return n;
  }

  [[gnu::noinline]] NodeP template_string() {
    const Token& t = cur();
    auto n = node(NK::Interp, t.pos);
    for (const TemplatePart& part : t.parts) {
      if (!part.is_expr) {
        if (!check_string_size(part.text, t.pos)) return nullptr;
        n->kids.push_back(literal(Dynamic(part.text), part.pos));
        continue;
      }
      // Each brace in the text is at least one level when parsed: input
      // nested too deep is refused before it is lexed again at every level.
      if (nest_ + part.nesting >= kHardDepthLimit)
        return fail("ExprTooDeep", "Expression exceeds maximum complexity", t.pos);
      auto toks = lex(part.text, part.pos);
      Parser sub(std::move(toks), o_, prog_);
      sub.depth_ = depth_;
      sub.nest_ = nest_;
      sub.in_fn_ = in_fn_;
      sub.loops_ = loops_;
      sub.vars_ = vars_;
      NodeP e = sub.parse_template_expr();
      if (sub.err) {
        err = sub.err;
        return nullptr;
      }
      undeclared_.insert(undeclared_.end(), sub.undeclared_.begin(), sub.undeclared_.end());
      n->kids.push_back(std::move(e));
    }
    ++p_;
    return n;
  }

  // Break, continue, return and throw take an optional value.
  [[gnu::noinline]] NodeP optional_value(NK k, Position p) {
    auto n = node(k, p);
    if (!(is_sym(";") || is_sym("}") || is_sym(")") || is_sym(",") || is_sym("]") ||
          cur().t == Tok::Eof)) {
      NodeP v = expr();
      if (failed()) return nullptr;
      n->kids.push_back(std::move(v));
    }
    return n;
  }

  NodeP loop_body() {
    ++loops_;
    NodeP b = block();
    --loops_;
    return b;
  }

  // Each kind of expression that starts with a word parses in a function of
  // its own, so the ones that nest keep small frames.
  NodeP ident_primary() {
    const Token& t = cur();
    const std::string& w = t.text;
    if (disabled(t) || kReserved.contains(w)) return reserved(t, "keyword");
    if (w == "if") return if_expr();
    if (w == "while" || w == "loop" || w == "for" || w == "do") return loop_expr();
    if (w == "switch") return switch_expr();
    if (w == "try") return try_expr();
    return name_primary();
  }

  [[gnu::noinline]] NodeP if_expr() {
    Position p = cur().pos;
    ++p_;
    auto n = node(NK::If, p);
    n->kids.push_back(expr());
    if (failed()) return nullptr;
    n->kids.push_back(block());
    if (failed()) return nullptr;
    if (is_kw("else")) {
      ++p_;
      if (is_kw("if")) {
        DepthGuard g(*this);
        if (!g.ok) return nullptr;
        n->kids.push_back(ident_primary());
      } else {
        n->kids.push_back(block());
      }
      if (failed()) return nullptr;
    }
    return n;
  }

  [[gnu::noinline]] NodeP loop_expr() {
    const Token& t = cur();
    Position p = t.pos;
    const std::string& w = t.text;
    if (!o_.lang.looping && (w == "while" || w == "loop" || w == "for" || w == "do"))
      return fail("BadInput:UnexpectedInput", "Unexpected '" + w + "'", p);
    if (w == "while") {
      ++p_;
      auto n = node(NK::While, p);
      n->kids.push_back(expr());
      if (failed()) return nullptr;
      n->kids.push_back(loop_body());
      return failed() ? nullptr : std::move(n);
    }
    if (w == "loop") {
      ++p_;
      auto n = node(NK::Loop, p);
      n->kids.push_back(loop_body());
      return failed() ? nullptr : std::move(n);
    }
    if (w == "do") {
      ++p_;
      auto n = node(NK::DoWhile, p);
      n->kids.push_back(loop_body());
      if (failed()) return nullptr;
      if (is_kw("until")) n->flags |= kFlagUntil;
      else if (!is_kw("while")) return fail_here("MissingToken", "Expecting 'while' or 'until' for the do loop");
      ++p_;
      n->kids.push_back(expr());
      return failed() ? nullptr : std::move(n);
    }
    if (w == "for") {
      ++p_;
      auto n = node(NK::For, p);
      bool paren = is_sym("(");
      if (paren) ++p_;
      if (cur().t != Tok::Ident || kKeywords.contains(cur().text))
        return fail_here("VariableExpected", "Expecting name of a variable");
      n->keys.push_back(cur().text);
      ++p_;
      if (paren) {
        if (!expect_sym(",", "after the iteration variable")) return nullptr;
        if (cur().t != Tok::Ident || kKeywords.contains(cur().text))
          return fail_here("VariableExpected", "Expecting name of a variable");
        n->keys.push_back(cur().text);
        ++p_;
        if (!expect_sym(")", "to close the iteration variables")) return nullptr;
      }
      if (!is_kw("in")) return fail_here("MissingToken", "Expecting 'in' after the iteration variable");
      ++p_;
      n->kids.push_back(expr());
      if (failed()) return nullptr;
      std::size_t mark = vars_.size();
      for (auto& k : n->keys) {
        declare(k, false, p);
        if (failed()) return nullptr;
      }
      n->kids.push_back(loop_body());
      vars_.resize(mark);
      return failed() ? nullptr : std::move(n);
    }
    return nullptr;
  }

  [[gnu::noinline]] NodeP try_expr() {
    Position p = cur().pos;
    ++p_;
    auto n = node(NK::Try, p);
    n->kids.push_back(block());
    if (failed()) return nullptr;
    if (!is_kw("catch")) return fail_here("MissingToken", "Expecting 'catch' after the try block");
    ++p_;
    if (is_sym("(")) {
      ++p_;
      if (cur().t != Tok::Ident) return fail_here("VariableExpected", "Expecting name of a variable");
      n->name = cur().text;
      ++p_;
      if (!expect_sym(")", "to close the catch variable")) return nullptr;
    }
    std::size_t mark = vars_.size();
    if (!n->name.empty()) vars_.emplace_back(n->name, false);
    n->kids.push_back(block());
    vars_.resize(mark);
    return failed() ? nullptr : std::move(n);
  }

  // Literals, break/continue/return/throw, variables and calls.
  [[gnu::noinline]] NodeP name_primary() {
    const Token& t = cur();
    Position p = t.pos;
    const std::string& w = t.text;
    if (w == "true" || w == "false") {
      ++p_;
      return literal(Dynamic(w == "true"), p);
    }
    if (w == "this") {
      ++p_;
      return node(NK::This, p);
    }
    if (w == "break" || w == "continue") {
      if (loops_ == 0) return fail("LoopBreak", "Break statement should only be used inside a loop", p);
      ++p_;
      if (w == "continue") return node(NK::Continue, p);
      if (!o_.lang.loop_expression) return node(NK::Break, p);
      return optional_value(NK::Break, p);
    }
    if (w == "return") {
      ++p_;
      return optional_value(NK::Return, p);
    }
    if (w == "throw") {
      ++p_;
      return optional_value(NK::Throw, p);
    }
    if (w == "fn") return fail("WrongFnDefinition", "Function definitions must be at global level", p);
    if (kKeywords.contains(w) && w != "global") return unexpected_keyword();
    // A variable or a function call.
    std::string name = w;
    ++p_;
    bool bang = false;
    if (is_sym("!") && at(1).t == Tok::Sym && at(1).text == "(") {
      bang = true;
      ++p_;
    }
    if (is_sym("(")) {
      auto n = node(NK::Call, p);
      n->name = name;
      if (bang) n->flags |= kFlagBang;
      n->kids = call_args();
      if (failed()) return nullptr;
      if (name == "eval" && o_.engine && o_.engine->is_disabled("eval"))
        return fail("Reserved", "'eval' is a reserved keyword", p);
      return n;
    }
    if (o_.lang.strict_variables && !lookup(name) && !bang) {
      // It may name a script function, as a pointer to it; functions are
      // known only once the whole script is read.
      bool is_fn = false;
      for (auto& f : prog_.functions) is_fn = is_fn || f->name == name;
      if (!is_fn) undeclared_.emplace_back(name, p);
    }
    auto n = node(NK::Var, p);
    n->name = name;
    return n;
  }

  [[gnu::noinline]] NodeP unexpected_keyword() {
    return fail_here("BadInput:UnexpectedInput", "Unexpected '" + cur().text + "'");
  }

  [[gnu::noinline]] NodeP switch_expr() {
    Position p = cur().pos;
    ++p_;
    auto n = node(NK::Switch, p);
    n->kids.push_back(expr());
    if (failed()) return nullptr;
    if (!expect_sym("{", "to start a switch block")) return nullptr;
    bool had_default = false;
    while (!failed() && !is_sym("}")) {
      SwitchCase c;
      if (cur().t == Tok::Ident && cur().text == "_") {
        if (had_default) return fail_here("WrongSwitchDefaultCase", "Default switch case must be the last");
        had_default = true;
        ++p_;
      } else {
        if (had_default) return fail_here("WrongSwitchDefaultCase", "Default switch case must be the last");
        for (;;) {
          NodeP pat = unary();
          if (failed()) return nullptr;
          pat = binary(31, std::move(pat));
          if (failed()) return nullptr;
          c.patterns.push_back(std::move(pat));
          if (is_sym("|")) {
            ++p_;
            continue;
          }
          break;
        }
      }
      if (is_kw("if")) {
        if (c.patterns.empty()) return fail_here("WrongSwitchCaseCondition", "Default switch case cannot have a condition");
        ++p_;
        c.guard = expr();
        if (failed()) return nullptr;
      }
      if (!expect_sym("=>", "in this switch case")) return nullptr;
      c.body = statement_in_switch();
      if (failed()) return nullptr;
      bool block_body = c.body->kind == NK::Block;
      n->cases.push_back(std::move(c));
      if (is_sym(",")) {
        ++p_;
        continue;
      }
      // A block body ends itself: the comma after it may be left out.
      if (!is_sym("}") && !block_body) return fail_here("MissingToken", "Expecting ',' to separate switch cases");
    }
    ++p_;
    return n;
  }

  NodeP statement_in_switch() {
    if (is_sym("{")) return block();
    return expr();
  }
};

}  // namespace

Result<std::shared_ptr<Program>> parse_program(std::string_view src, const ParseOptions& opts) {
  auto prog = std::make_shared<Program>();
  Parser p(lex(src), opts, *prog);
  p.seed(opts.scope_names);
  p.program();
  if (p.err) return std::unexpected(*p.err);
  return prog;
}

}  // namespace rhai
