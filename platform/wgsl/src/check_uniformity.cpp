// The uniformity analysis: where derivatives, implicitly sampled textures
// and barriers sit under control flow that may differ between invocations.

#include "check.hpp"

namespace wgsl::detail {

// ---- uniformity ----------------------------------------------------------

Uni Checker::builtin_input(const std::string& b) {
  // These two are the same for the whole workgroup. Every other name, known or not, is taken as
  // non-uniform.
  static const std::set<std::string, std::less<>> kUniform = {"workgroup_id", "num_workgroups"};
  return Uni{!kUniform.contains(b), 0};
}

// Callees are finished first, because uexpr() reads their summaries at a call, and because uvars_,
// cf_, fn_taint_ and ufn_ exist once and are reset here for f. analysed is set after that
// recursion, so the call graph must have no cycles.
void Checker::analyse(Func* f) {
  if (f->analysed || fail_) return;
  for (Func* c : f->callees) analyse(c);
  if (fail_) return;
  f->analysed = true;
  uvars_.clear();
  cf_ = Uni{};
  fn_taint_ = Uni{};
  ufn_ = f;
  for (std::size_t i = 0; i < f->params.size(); ++i) {
    Var* p = f->params[i];
    if (f->stage) {
      if (!p->builtin_name.empty())
        uvars_[p] = builtin_input(p->builtin_name);
      else if (p->location)
        uvars_[p] = Uni{true, 0};
      else if (p->type->kind == TK::Struct) {
        Uni u;
        // One non-uniform member makes the whole struct non-uniform: workgroup_id beside
        // local_invocation_id gives a non-uniform parameter.
        for (const Member& m : p->type->decl->members)
          u = u | (m.builtin_name.empty() ? Uni{true, 0} : builtin_input(m.builtin_name));
        uvars_[p] = u;
      }
    } else {
      // In a plain function the parameters are unknowns. Parameter i is tracked as bit i, so the
      // third one carries mask 4, and callers put in their own arguments later. The bound keeps
      // the shift below the mask's 64 bits.
      uvars_[p] = Uni{false, i < 64 ? (1ull << i) : 0};
    }
  }
  ustmts(f->body);
}

// Returns how uniform the value is, but the walk also has effects: it can report an error and
// update variables passed by pointer. Statements that drop the value must therefore still call it.
Uni Checker::uexpr(Expr* e) {
  if (!e || fail_) return {};
  switch (e->kind) {
    case EK::Literal:
      return {};
    case EK::Ident: {
      Var* v = e->var;
      if (!v) return {};
      if (v->global) {
        if (v->kind != VK::Var) return {};
        if (v->space == AddressSpace::Private || v->space == AddressSpace::Workgroup)
          return Uni{true, 0};
        if (v->space == AddressSpace::Storage && v->access == Access::ReadWrite)
          return Uni{true, 0};
        if (v->type->kind == TK::StorageTexture && v->type->access != Access::Read)
          return Uni{true, 0};
        return {};
      }
      auto it = uvars_.find(v);
      // A variable without an entry counts as uniform.
      return it == uvars_.end() ? Uni{} : it->second;
    }
    case EK::Call: {
      Uni u;
      std::vector<Uni> args;
      for (Expr* a : e->args) args.push_back(uexpr(a));
      for (const Uni& a : args) u = u | a;
      if (e->func) {
        Func* f = e->func;
        // Applies the callee's summary: with result_param_mask 5, binary 101, the result depends
        // on arguments 0 and 2 and not on argument 1.
        Uni r{f->result_nonuniform, 0};
        for (std::size_t i = 0; i < args.size() && i < 64; ++i)
          if (f->result_param_mask & (1ull << i)) r = r | args[i];
        if (f->requires_uniform) {
          Uni need = cf_ | fn_taint_;
          for (std::size_t i = 0; i < args.size() && i < 64; ++i)
            if (f->param_uniform_mask & (1ull << i)) need = need | args[i];
          require_uniform(need, e->span, "'" + f->name + "'");
        }
        // Writes through pointer arguments make the pointee as uniform as the call.
        for (std::size_t i = 0; i < e->args.size(); ++i)
          if (Var* v = root_var(e->args[i]); v && !v->global && f->params[i]->type->kind == TK::Ptr)
            uvars_[v] = uvars_[v] | r | cf_ | fn_taint_;
        return r;
      }
      if (e->builtin >= 0) {
        // The module's switch lifts the rule for derivatives alone; barriers are tested
        // regardless.
        const bool derivative = kDerivativeBuiltins.contains(e->text);
        if ((derivative && !t_.derivative_uniformity_off) || kBarrierBuiltins.contains(e->text))
          require_uniform(cf_ | fn_taint_, e->span, "'" + e->text + "'");
        if (derivative) u = u | Uni{true, 0} | (cf_ | fn_taint_);
      }
      return u;
    }
    default: {
      Uni u;
      for (Expr* a : e->args) u = u | uexpr(a);
      return u;
    }
  }
}

// A non-uniform need is an error at once. One that rests on parameters is stored in the summary of
// the current function and tested where that function is called.
void Checker::require_uniform(const Uni& need, Span span, const std::string& what) {
  if (need.nu) {
    invalid(what + " must only be called from uniform control flow", span);
    return;
  }
  // Callers must reach this function in uniform control flow, and pass
  // uniform values for the parameters the requirement depends on.
  ufn_->requires_uniform = true;
  ufn_->param_uniform_mask |= need.mask;
}

void Checker::assign_to(Expr* lhs, const Uni& value) {
  Var* v = root_var(lhs);
  if (!v || v->global) return;
  // Writing the whole variable replaces its state. Writing a part merges, since the other parts
  // keep their values: "v.x = 1.0" does not make a non-uniform v uniform.
  const bool whole = lhs->kind == EK::Ident;
  Uni u = value | cf_ | fn_taint_;
  if (!whole) u = u | uvars_[v];
  uvars_[v] = u;
}

void Checker::ustmts(const std::vector<Stmt*>& body) {
  for (Stmt* s : body) {
    if (fail_) return;
    ustmt(s);
  }
}

void Checker::uloop(Stmt* s) {
  const Uni saved_cf = cf_;
  const Uni saved_exit = loop_exit_;
  loop_exit_ = Uni{};
  // Repeated because a late assignment in the body can change what an earlier line reads in the
  // next iteration. It stops when a pass changes nothing, after four passes at most.
  for (int pass = 0; pass < 4 && !fail_; ++pass) {
    auto before = uvars_;
    const Uni before_exit = loop_exit_;
    // Once some invocations may have left, those still looping are no longer the full group, so
    // earlier exits count as control flow for the next pass.
    cf_ = saved_cf | loop_exit_;
    if (s->a) cf_ = cf_ | uexpr(s->a);
    ustmts(s->body);
    ustmts(s->continuing);
    if (s->update) ustmt(s->update);
    if (before == uvars_ && before_exit == loop_exit_) break;
  }
  cf_ = saved_cf;
  loop_exit_ = saved_exit;
}

void Checker::ustmt(Stmt* s) {
  switch (s->kind) {
    case SK::Block:
      ustmts(s->body);
      return;
    case SK::Decl:
      if (s->var->init)
        uvars_[s->var] = uexpr(s->var->init) | (s->var->kind == VK::Var ? cf_ | fn_taint_ : Uni{});
      else
        uvars_[s->var] = cf_ | fn_taint_;
      return;
    case SK::Assign:
    case SK::Compound: {
      Uni v = uexpr(s->b);
      // A compound assignment reads its target. A plain one does not, but calls inside its index
      // expressions still need checking.
      if (s->kind == SK::Compound)
        v = v | uexpr(s->a);
      else
        uexpr_index_parts(s->a);
      assign_to(s->a, v);
      return;
    }
    case SK::Incr:
    case SK::Decr:
      assign_to(s->a, uexpr(s->a));
      return;
    case SK::Call:
    case SK::Phony:
      uexpr(s->a);
      return;
    case SK::If: {
      const Uni c = uexpr(s->a);
      const Uni saved = cf_;
      cf_ = cf_ | c;
      ustmts(s->body);
      ustmts(s->else_body);
      // The branches join again here, so the old control flow returns. A return inside them
      // outlasts this through fn_taint_.
      cf_ = saved;
      return;
    }
    case SK::For: {
      if (s->init) ustmt(s->init);
      uloop(s);
      return;
    }
    case SK::While:
    case SK::Loop:
      uloop(s);
      return;
    case SK::BreakIf:
      loop_exit_ = loop_exit_ | cf_ | uexpr(s->a);
      return;
    case SK::Switch: {
      const Uni c = uexpr(s->a);
      const Uni saved = cf_;
      cf_ = cf_ | c;
      for (Case& cs : s->cases) ustmts(cs.body);
      cf_ = saved;
      return;
    }
    case SK::Break:
    case SK::Continue:
      loop_exit_ = loop_exit_ | cf_;
      return;
    case SK::Return: {
      if (s->a) {
        const Uni r = uexpr(s->a) | cf_ | fn_taint_;
        ufn_->result_nonuniform |= r.nu;
        ufn_->result_param_mask |= r.mask;
      }
      // Not undone at the end of a branch: after a return under non-uniform control flow, the rest
      // of the function runs for only some invocations.
      fn_taint_ = fn_taint_ | cf_;
      return;
    }
    default:
      return;
  }
}

void Checker::uexpr_index_parts(Expr* e) {
  while (e && (e->kind == EK::Index || e->kind == EK::Member || e->kind == EK::Paren)) {
    if (e->kind == EK::Index) uexpr(e->args[1]);
    e = e->args[0];
  }
}

}  // namespace wgsl::detail
