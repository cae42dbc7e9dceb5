// Function bodies: statements, control flow, assignments and local
// declarations.

#include "check.hpp"

namespace wgsl::detail {

// ---- statements ----------------------------------------------------------

void Checker::check_func(Func* f) {
  // checking marks a function whose body is still being walked, so a re-entry for the same
  // function returns here instead of recursing without end.
  if (f->checked || f->checking) return;
  // The nesting guard is tested before any member is changed, so this early return has nothing to
  // restore.
  Nest nest(*this, f->span);
  if (!nest.ok) return;
  f->checking = true;
  Func* saved_fn = fn_;
  // The current scopes and counters are put aside, so a check_func() that begins while another
  // body is being walked starts with no visible locals and no enclosing loop. A moved-from vector
  // has an unspecified content, hence the clear().
  auto saved_scopes = std::move(scopes_);
  scopes_.clear();
  const int saved_loops = loops_, saved_switches = switches_;
  loops_ = switches_ = 0;
  fn_ = f;
  // The whole attribute list is read before the workgroup rules are tested, so @workgroup_size may
  // stand before or after @compute.
  for (const Attr& a : f->attrs) {
    if (a.name == "vertex")
      f->stage = Stage::Vertex;
    else if (a.name == "fragment")
      f->stage = Stage::Fragment;
    else if (a.name == "compute")
      f->stage = Stage::Compute;
    else if (a.name == "workgroup_size")
      f->workgroup = a.args;
    else if (a.name == "must_use") {
    } else {
      invalid("attribute '@" + a.name + "' does not apply to functions", a.span);
      break;
    }
  }
  if (!fail_ && !f->workgroup.empty()) {
    if (f->stage != Stage::Compute)
      invalid("@workgroup_size applies only to compute entry points", f->span);
    for (std::size_t i = 0; i < f->workgroup.size() && i < 3 && !fail_; ++i) {
      auto v = const_int(f->workgroup[i], "a workgroup size");
      if (v && *v <= 0) invalid("a workgroup size must be at least 1", f->workgroup[i]->span);
      if (v) f->wg[i] = static_cast<std::uint32_t>(*v);
    }
    if (!fail_ && f->wg[0] * f->wg[1] * f->wg[2] > 256)
      invalid("a workgroup may hold at most 256 invocations", f->span);
  }
  if (!fail_ && f->stage == Stage::Compute && f->workgroup.empty())
    invalid("a compute entry point needs @workgroup_size", f->span);
  scopes_.emplace_back();
  for (Var* p : f->params) {
    if (fail_) break;
    p->type = resolve_type(p->type_expr);
    if (!p->type) break;
    // f->stage is an optional: set for entry points, empty for plain functions. The parameter
    // rules below differ by that, and io_attrs() gets the same fact as its last argument.
    if (p->type->kind == TK::Ptr && f->stage) {
      invalid("entry point parameters cannot be pointers", p->span);
      break;
    }
    if (!f->stage && (p->type->kind == TK::Sampler || p->type->kind == TK::Texture ||
                      p->type->kind == TK::StorageTexture)) {
      unsupported("texture and sampler parameters are not supported", p->span);
      break;
    }
    io_attrs(p->attrs, p->location, p->builtin_name, p->flat, !f->stage.has_value());
    if (fail_) break;
    declare(p);
  }
  // ret stays null for a function without a return type. The Return case in stmt() and the check
  // for a final return both read null as "returns nothing".
  if (!fail_ && f->ret_expr) {
    f->ret = resolve_type(f->ret_expr);
    bool flat = false;
    if (f->ret)
      io_attrs(f->ret_attrs, f->ret_location, f->ret_builtin, flat, !f->stage.has_value());
    if (f->ret && !constructible(f->ret))
      invalid("a function must return a constructible type", f->ret_expr->span);
  }
  // Parameters and the body's own declarations share one scope.
  if (!fail_) stmts(f->body);
  if (!fail_ && f->ret && !always_returns(f->body))
    invalid("missing return at the end of '" + f->name + "'", Span{f->span.offset, f->span.length});
  // The steps above leave their loops with break on a failure and do not return, so that this
  // restore is reached on the error path too.
  fn_ = saved_fn;
  scopes_ = std::move(saved_scopes);
  loops_ = saved_loops;
  switches_ = saved_switches;
  f->checking = false;
  f->checked = true;
}

void Checker::io_attrs(const std::vector<Attr>& attrs, std::optional<std::uint32_t>& location,
                       std::string& builtin, bool& flat, bool plain_function) {
  // Fills location, builtin and flat from the attributes and leaves them as they were when the
  // attribute is absent. Errors go through fail_, which the caller tests after the call.
  for (const Attr& a : attrs) {
    if (plain_function && (a.name == "location" || a.name == "builtin")) {
      invalid("attribute '@" + a.name + "' applies only to entry points", a.span);
      return;
    }
    if (a.name == "location") {
      auto v = a.args.size() == 1 ? const_int(a.args[0], "@location") : std::nullopt;
      if (!v || *v < 0) {
        // Reported only when no failure is recorded yet, so that an earlier and more exact message
        // is kept.
        if (!fail_) invalid("@location needs a non-negative value", a.span);
        return;
      }
      location = static_cast<std::uint32_t>(*v);
    } else if (a.name == "builtin") {
      if (a.args.size() != 1 || a.args[0]->kind != EK::Ident) {
        invalid("@builtin needs a name", a.span);
        return;
      }
      // The name is taken straight from the identifier's text and is not looked up as a variable.
      builtin = a.args[0]->text;
    } else if (a.name == "interpolate") {
      // flat is accepted with or without a second argument, perspective only by itself:
      // interpolate(flat, first) sets flat, interpolate(perspective, centroid) is turned down as
      // unsupported.
      if (!a.args.empty() && a.args[0]->text == "flat")
        flat = true;
      else if (a.args.size() > 1 || (!a.args.empty() && a.args[0]->text != "perspective")) {
        unsupported("this interpolation is not supported", a.span);
        return;
      }
    } else if (a.name == "invariant") {
    } else {
      invalid("attribute '@" + a.name + "' does not apply here", a.span);
      return;
    }
  }
}

// Judges by structure and does not evaluate conditions, apart from a literal true in a while. An
// if counts when both branches return, so "if (x) { return 1; }" without an else still needs a
// return after it. An empty list gives false.
bool Checker::always_returns(const std::vector<Stmt*>& body) {
  for (const Stmt* s : body) {
    if (s->kind == SK::Return) return true;
    if (s->kind == SK::Block && always_returns(s->body)) return true;
    if (s->kind == SK::If && !s->else_body.empty() && always_returns(s->body) &&
        always_returns(s->else_body))
      return true;
    if (s->kind == SK::Switch) {
      bool all = true, has_default = false;
      for (const Case& c : s->cases) {
        // A null selector stands for default, which may share a clause with ordinary selectors, as
        // in "case 1, default". Without a default some value could pass through the switch.
        for (const Expr* sel : c.selectors) has_default |= sel == nullptr;
        all = all && always_returns(c.body);
      }
      if (all && has_default) return true;
    }
    if ((s->kind == SK::Loop || (s->kind == SK::For && !s->a) ||
         (s->kind == SK::While && s->a->is_bool_lit && s->a->ivalue)) &&
        !breaks(s->body))
      return true;
  }
  return false;
}

// Descends into blocks and ifs but not into inner loops or switches, because a break found there
// belongs to that inner statement.
bool Checker::breaks(const std::vector<Stmt*>& body) {
  for (const Stmt* s : body) {
    if (s->kind == SK::Break) return true;
    if (s->kind == SK::Block && breaks(s->body)) return true;
    if (s->kind == SK::If && (breaks(s->body) || breaks(s->else_body))) return true;
  }
  return false;
}

// Opens no scope of its own. Callers rely on this: check_func() puts the body in the scope of the
// parameters, and a loop body must stay open for its continuing block. Use scoped() where the
// names should end with the list.
void Checker::stmts(std::vector<Stmt*>& body) {
  for (Stmt* s : body) {
    if (fail_) return;
    stmt(s);
  }
}

// stmts() returns normally after a failure, so the push and the pop stay paired.
void Checker::scoped(std::vector<Stmt*>& body) {
  scopes_.emplace_back();
  stmts(body);
  scopes_.pop_back();
}

// expr() has to succeed first, since the type tested next is its result.
bool Checker::condition(Expr* c) {
  if (!expr(c)) return false;
  if (c->type->kind != TK::Bool) {
    invalid("a condition must be a bool, not '" + type_name(c->type) + "'", c->span);
    return false;
  }
  return true;
}

// Expects an expression that expr() has already accepted. It returns nothing; callers must test
// fail_ afterwards. A non-reference is refused with a message that names the kind of declaration
// at its root, if there is one.
void Checker::assignable(Expr* lhs) {
  if (!lhs->is_ref) {
    Var* v = root_var(lhs);
    if (v && (v->kind == VK::Let || v->kind == VK::Const || v->kind == VK::Param ||
              v->kind == VK::Override))
      invalid("cannot assign to " +
                  std::string(v->kind == VK::Let     ? "let"
                              : v->kind == VK::Const ? "const"
                              : v->kind == VK::Param ? "parameter"
                                                     : "override") +
                  " '" + v->name + "'",
              lhs->span);
    else
      invalid("cannot assign to this expression", lhs->span);
    return;
  }
  // Being a reference is not enough: uniform variables, read-only storage and handles are
  // references that cannot be written. Locals, and expressions without a root variable, pass.
  Var* v = root_var(lhs);
  if (v && v->global &&
      (v->space == AddressSpace::Uniform ||
       (v->space == AddressSpace::Storage && v->access == Access::Read) ||
       v->space == AddressSpace::Handle))
    invalid("cannot assign to '" + v->name + "': it is read-only", lhs->span);
}

// Checks one statement and reports through fail_. It also alters the tree, because the concretize
// calls settle the types of abstract operands once the target type is known.
void Checker::stmt(Stmt* s) {
  switch (s->kind) {
    case SK::Block:
      scoped(s->body);
      return;
    case SK::Decl:
      local_decl(s->var);
      return;
    case SK::Assign: {
      // Both sides are typed first, because assignable() reads is_ref and expect_type() needs the
      // type of the left side.
      if (!expr(s->a) || !expr(s->b)) return;
      assignable(s->a);
      if (fail_) return;
      expect_type(s->b, s->a->type, "the value");
      if (!fail_ && !constructible(s->a->type))
        invalid("cannot assign a value of type '" + type_name(s->a->type) + "'", s->span);
      return;
    }
    case SK::Compound: {
      if (!expr(s->a) || !expr(s->b)) return;
      assignable(s->a);
      if (fail_) return;
      // "a += b" is typed as the expression "a + b" by way of a temporary node, so both follow the
      // same operator rules.
      Expr tmp;
      tmp.kind = EK::Binary;
      tmp.text = s->op;
      tmp.args = {s->a, s->b};
      tmp.span = s->span;
      // binary() gets a copy of the left operand, so a change it makes to that node does not reach
      // the real assignment target. The right operand is the real node, and a type settled there
      // stays.
      Expr lhs_copy = *s->a;
      tmp.args[0] = &lhs_copy;
      const Type* t = binary(&tmp);
      if (!t) return;
      // The operator may be valid while its result does not fit the target: an f32 "+=" a
      // vec3<f32> gives a vec3<f32>, which cannot go back into the f32. A vec3<f32> "*=" an f32
      // passes.
      if (!convertible(t, s->a->type))
        invalid("the result of '" + s->op + "=' has type '" + type_name(t) + "', not '" +
                    type_name(s->a->type) + "'",
                s->span);
      return;
    }
    case SK::Incr:
    case SK::Decr: {
      if (!expr(s->a)) return;
      assignable(s->a);
      if (!fail_ && s->a->type->kind != TK::I32 && s->a->type->kind != TK::U32)
        invalid("increment and decrement apply to i32 and u32 variables", s->span);
      return;
    }
    case SK::Call: {
      const Type* t = expr(s->a);
      (void)t;
      return;
    }
    case SK::Phony: {
      // There is no target to convert to, so an abstract value such as 1 takes its default
      // concrete type.
      if (expr(s->a)) concretize_default(s->a);
      return;
    }
    case SK::If: {
      if (!condition(s->a)) return;
      scoped(s->body);
      scoped(s->else_body);
      return;
    }
    case SK::For: {
      // Tested before the scope and the loop count change, so this return leaves both as they
      // were.
      if (!s->a && !exits(s->body, false)) {
        invalid("loop does not exit", s->span);
        return;
      }
      // Holds what the initializer declares, for the condition, the update and the body. The body
      // gets a second scope inside it, and the update is checked before that one opens, so it
      // cannot see the body's names.
      scopes_.emplace_back();
      if (s->init) stmt(s->init);
      if (!fail_ && s->a) condition(s->a);
      if (!fail_ && s->update) {
        if (s->update->kind == SK::Decl)
          invalid("a for-loop update cannot declare a variable", s->update->span);
        else
          stmt(s->update);
      }
      ++loops_;
      if (!fail_) scoped(s->body);
      --loops_;
      scopes_.pop_back();
      return;
    }
    case SK::While: {
      if (!condition(s->a)) return;
      ++loops_;
      scoped(s->body);
      --loops_;
      return;
    }
    case SK::Loop: {
      // A return or a break in the body is enough, as is a "break if" in the continuing block.
      if (!exits(s->body, false) && !exits(s->continuing, false)) {
        invalid("loop does not exit", s->span);
        return;
      }
      ++loops_;
      // The body runs through stmts() in a scope that stays open, because the continuing block may
      // read what the body declares. That block then gets an inner scope for its own names.
      scopes_.emplace_back();
      stmts(s->body);
      if (s->has_continuing) {
        // The old value is put back instead of false, since this loop may itself stand in the
        // continuing block of an outer one.
        const bool saved = in_continuing_;
        in_continuing_ = true;
        scopes_.emplace_back();
        for (std::size_t i = 0; i < s->continuing.size() && !fail_; ++i) {
          Stmt* c = s->continuing[i];
          // The valid "break if" is handled right here; stmt() rejects the kind wherever else it
          // turns up. With three statements and the "break if" at index 1, 1 + 1 differs from 3
          // and the loop is refused.
          if (c->kind == SK::BreakIf) {
            if (i + 1 != s->continuing.size()) {
              invalid("'break if' must be the last statement of a continuing block", c->span);
              break;
            }
            condition(c->a);
          } else if (c->kind == SK::Return || c->kind == SK::Discard) {
            invalid("a continuing block cannot leave the function", c->span);
          } else {
            stmt(c);
          }
        }
        scopes_.pop_back();
        in_continuing_ = saved;
        // With 'continue' the translation runs the continuing block at the top
        // of the next iteration, where the body's own declarations are gone.
        if (!fail_ && contains_continue(s->body) && continuing_reads_body(s))
          unsupported(
              "'continue' in a loop whose continuing block uses the body's declarations is not "
              "supported",
              s->span);
      }
      scopes_.pop_back();
      --loops_;
      return;
    }
    case SK::Switch: {
      if (!expr(s->a)) return;
      // t starts as the selector's type and is narrowed by common() with each case selector. For
      // an abstract selector, a single "case 2u" makes the whole switch u32.
      const Type* t = s->a->type;
      if (!is_int_scalar(t)) {
        invalid("a switch selector must be an i32 or u32", s->a->span);
        return;
      }
      bool has_default = false;
      std::vector<const Type*> sel_types{t};
      // Values are compared after evaluation and across all clauses, so "case 1" and "case 0x1"
      // collide.
      std::set<std::int64_t> seen;
      for (Case& c : s->cases) {
        for (Expr* sel : c.selectors) {
          if (!sel) {
            if (has_default) {
              invalid("a switch can have only one default", c.span);
              return;
            }
            has_default = true;
            continue;
          }
          if (!expr(sel)) return;
          if (!is_int_scalar(sel->type)) {
            invalid("a case selector must be an integer", sel->span);
            return;
          }
          const Type* ct = common(t, sel->type);
          if (!ct) {
            invalid("case selector of type '" + type_name(sel->type) +
                        "' does not match the selector '" + type_name(t) + "'",
                    sel->span);
            return;
          }
          t = ct;
          auto v = eval(sel);
          if (!v) {
            invalid("a case selector must be a constant expression", sel->span);
            return;
          }
          if (!seen.insert(v->i).second) {
            invalid("duplicate case selector " + std::to_string(v->i), sel->span);
            return;
          }
        }
      }
      if (!has_default) {
        invalid("a switch needs a default clause", s->span);
        return;
      }
      // The type can be settled only after the last clause has been seen. If everything was
      // abstract, concrete() picks the default, and then the selector and the cases are all
      // converted to that one type.
      t = concrete(t);
      concretize(s->a, t);
      for (Case& c : s->cases)
        for (Expr* sel : c.selectors)
          if (sel) concretize(sel, t);
      // An early return from the loop below leaves the count raised, but that happens only after a
      // failure, and check_func() restores its saved value.
      ++switches_;
      for (Case& c : s->cases) {
        if (fail_) return;
        scoped(c.body);
      }
      --switches_;
      return;
    }
    case SK::Break:
      if (loops_ == 0 && switches_ == 0)
        invalid("'break' outside a loop or switch", s->span);
      else if (in_continuing_ && switches_ == 0)
        invalid("use 'break if' to leave a loop from its continuing block", s->span);
      return;
    // The Loop case takes the well-placed form itself, so whatever arrives here is misplaced, for
    // example inside an if.
    case SK::BreakIf:
      invalid("'break if' must be the last statement of a continuing block", s->span);
      return;
    case SK::Continue:
      // Only loops count here: a switch does not catch a continue, so one in a case body goes to
      // the loop around the switch.
      if (loops_ == 0)
        invalid("'continue' outside a loop", s->span);
      else if (in_continuing_)
        invalid("'continue' is not allowed in a continuing block", s->span);
      return;
    case SK::Return: {
      // Catches a return nested deeper in a continuing block, such as in an if; the Loop case
      // rejects one standing directly in it.
      if (in_continuing_) {
        invalid("a continuing block cannot return", s->span);
        return;
      }
      if (!fn_->ret) {
        if (s->a) invalid("'" + fn_->name + "' does not return a value", s->a->span);
        return;
      }
      if (!s->a) {
        invalid("'" + fn_->name + "' must return a value of type '" + type_name(fn_->ret) + "'",
                s->span);
        return;
      }
      if (!expr(s->a)) return;
      // A convertible value is then given the function's type, so "return 1;" in a function
      // returning f32 becomes an f32 literal.
      if (!convertible(s->a->type, fn_->ret))
        invalid("cannot return '" + type_name(s->a->type) + "' from a function that returns '" +
                    type_name(fn_->ret) + "'",
                s->a->span);
      else
        concretize(s->a, fn_->ret);
      return;
    }
    case SK::Discard:
      return;
    case SK::ConstAssert:
      return;
  }
}

// Whether control can leave the enclosing loop: a break that belongs to it,
// a 'break if', or a return.
bool Checker::exits(const std::vector<Stmt*>& body, bool nested) {
  // nested turns true once the walk enters an inner loop or switch, where a plain break no longer
  // leaves the outer loop. A return counts at each depth.
  for (const Stmt* s : body) {
    if (s->kind == SK::Return || s->kind == SK::BreakIf) return true;
    if (s->kind == SK::Break && !nested) return true;
    if ((s->kind == SK::Block || s->kind == SK::If) &&
        (exits(s->body, nested) || exits(s->else_body, nested)))
      return true;
    if (s->kind == SK::Loop || s->kind == SK::For || s->kind == SK::While)
      if (exits(s->body, true) || exits(s->continuing, true)) return true;
    if (s->kind == SK::Switch)
      for (const Case& c : s->cases)
        if (exits(c.body, true)) return true;
  }
  return false;
}

bool Checker::continuing_reads_body(Stmt* loop) {
  // Just the top level of the body is collected, since names declared in inner blocks are out of
  // scope in the continuing block.
  std::set<const Var*> declared;
  for (const Stmt* b : loop->body)
    if (b->kind == SK::Decl) declared.insert(b->var);
  bool reads = false;
  std::function<void(Expr*)> walk = [&](Expr* e) {
    if (!e) return;
    // Compares the resolved variable, not its spelling, so a name redeclared in the continuing
    // block does not count. For "let n = i;" in the body and "i = n + 1;" in the continuing block,
    // n is found.
    if (e->kind == EK::Ident && declared.contains(e->var)) reads = true;
    for (Expr* a : e->args) walk(a);
  };
  walk_stmts(loop->continuing, walk);
  return reads;
}

// Inner loops are left out because their continue is their own, while switch cases are searched
// because a continue passes through them. Writer::contains_continue() applies the same rule and
// has to stay in step.
bool Checker::contains_continue(const std::vector<Stmt*>& body) {
  for (const Stmt* s : body) {
    if (s->kind == SK::Continue) return true;
    if ((s->kind == SK::Block || s->kind == SK::If) &&
        (contains_continue(s->body) || contains_continue(s->else_body)))
      return true;
    if (s->kind == SK::Switch)
      for (const Case& c : s->cases)
        if (contains_continue(c.body)) return true;
  }
  return false;
}

void Checker::local_decl(Var* v) {
  const Type* declared = nullptr;
  if (v->type_expr) {
    declared = resolve_type(v->type_expr);
    if (!declared) return;
  }
  // Applies only where the source names an address space.
  if (v->kind == VK::Var && v->has_space && v->space != AddressSpace::Function) {
    invalid("variables inside functions must be in the function address space", v->span);
    return;
  }
  if ((v->kind == VK::Let || v->kind == VK::Const) && !v->init) {
    invalid("'" + v->name + "' needs an initializer", v->span);
    return;
  }
  if (v->init) {
    if (!expr(v->init)) return;
    // A call to a function without a return type gets here: it is a valid expression but has
    // nothing to store.
    if (v->init->type->kind == TK::Void) {
      invalid("the initializer has no value", v->init->span);
      return;
    }
    if (v->kind == VK::Const && !is_const_expr(v->init)) {
      invalid("the initializer of a const must be a constant expression", v->init->span);
      return;
    }
    if (declared) {
      if (!expect_type(v->init, declared, "the initializer")) return;
    }
  }
  if (!declared && !v->init) {
    invalid("'" + v->name + "' needs a type or an initializer", v->span);
    return;
  }
  // A const without a written type keeps the abstract type of its initializer, so "const c = 1"
  // can later serve as an i32 or an f32. "var v = 1" must have storage and becomes i32.
  v->type = declared ? declared : (v->kind == VK::Const ? v->init->type : concrete(v->init->type));
  if (!declared && v->kind != VK::Const) concretize(v->init, v->type);
  if (v->kind == VK::Var && !constructible(v->type)) {
    invalid("the type of a function variable must be constructible", v->span);
    return;
  }
  // Pointers are let through here so that the next test can report them as unsupported and not as
  // invalid.
  if (v->kind == VK::Let && v->type->kind != TK::Ptr && !constructible(v->type)) {
    invalid("'let' cannot hold a value of type '" + type_name(v->type) + "'", v->span);
    return;
  }
  if (v->type->kind == TK::Ptr && v->kind == VK::Let) {
    unsupported("pointer-valued 'let' declarations are not supported", v->span);
    return;
  }
  // Declared last, so the initializer is resolved without the new name: in an inner block "let x =
  // x + 1;" reads the outer x.
  declare(v);
}

}  // namespace wgsl::detail
