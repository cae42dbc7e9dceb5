// Entry points: stage inputs and outputs, their attributes and built-ins,
// and the functions and globals each entry point reaches.
#include <algorithm>

#include "check.hpp"

namespace wgsl::detail {

// ---- entry points --------------------------------------------------------

bool Checker::io_items(const Type* t, std::optional<std::uint32_t> location,
                       const std::string& builtin, bool flat, const std::string& name, Span span,
                       std::vector<IoItem>& out) {
  // A struct without its own @location or @builtin is flattened into one IoItem per member, so
  // check_io sees a plain list however parameters and structs are mixed. A false return can leave
  // earlier members in out, and check_entry stops at once in that case.
  if (t->kind == TK::Struct && builtin.empty() && !location) {
    for (const Member& m : t->decl->members) {
      if (m.type->kind == TK::Struct) {
        invalid("entry-point structs cannot nest", m.span);
        return false;
      }
      if (!m.location && m.builtin_name.empty()) {
        invalid("member '" + m.name + "' of an entry-point struct needs @location or @builtin",
                m.span);
        return false;
      }
      // The member's own span goes along, so a later error in check_io points at the member and
      // not at the parameter.
      out.push_back(IoItem{m.name, m.type, m.location, m.builtin_name, m.flat, m.span});
    }
    return true;
  }
  if (!location && builtin.empty()) {
    invalid("'" + name + "' needs @location or @builtin", span);
    return false;
  }
  out.push_back(IoItem{name, t, location, builtin, flat, span});
  return true;
}

// Checks the items of one direction, inputs or outputs, and stops at the first problem. Nothing is
// returned, so the caller has to look at fail_ afterwards.
void Checker::check_io(const std::vector<IoItem>& items, Stage stage, bool input) {
  // Both sets live for one call, so a clash is found across all parameters of an entry point,
  // while an input and an output may share @location(0).
  std::set<std::uint32_t> locations;
  std::set<std::string> builtins;
  // One row allows a built-in in one stage and one direction. n is the vector width, with 0
  // standing for a scalar.
  struct B {
    const char* name;
    TK kind;
    int n;
    Stage stage;
    bool input;
  };
  static const B kBuiltins[] = {{"vertex_index", TK::U32, 0, Stage::Vertex, true},
                                {"instance_index", TK::U32, 0, Stage::Vertex, true},
                                {"position", TK::F32, 4, Stage::Vertex, false},
                                {"position", TK::F32, 4, Stage::Fragment, true},
                                {"front_facing", TK::Bool, 0, Stage::Fragment, true},
                                {"frag_depth", TK::F32, 0, Stage::Fragment, false},
                                {"sample_index", TK::U32, 0, Stage::Fragment, true},
                                {"local_invocation_id", TK::U32, 3, Stage::Compute, true},
                                {"local_invocation_index", TK::U32, 0, Stage::Compute, true},
                                {"global_invocation_id", TK::U32, 3, Stage::Compute, true},
                                {"workgroup_id", TK::U32, 3, Stage::Compute, true},
                                {"num_workgroups", TK::U32, 3, Stage::Compute, true}};
  for (const IoItem& it : items) {
    if (!it.builtin.empty()) {
      // These names get their own message before the table lookup, which would otherwise report
      // them as unknown.
      if (it.builtin == "sample_mask" || it.builtin == "clip_distances" ||
          it.builtin.starts_with("subgroup")) {
        unsupported("@builtin(" + it.builtin + ") is not supported", it.span);
        return;
      }
      // A name may have several rows, as position does, so the loop runs on after a name match.
      // known separates a misspelt name from a real one in the wrong place: frag_depth as a
      // fragment input is known but not found.
      const B* found = nullptr;
      bool known = false;
      for (const B& b : kBuiltins) {
        if (it.builtin != b.name) continue;
        known = true;
        if (b.stage == stage && b.input == input) found = &b;
      }
      if (!known) {
        invalid("unknown builtin '" + it.builtin + "'", it.span);
        return;
      }
      if (!found) {
        invalid("@builtin(" + it.builtin + ") cannot be " + (input ? "an input" : "an output") +
                    " of a " + std::string(display(stage)) + " shader",
                it.span);
        return;
      }
      // Types are compared by pointer, which relies on the type table handing out one object per
      // type. For position, n is 4 and the wanted type is a four-component f32 vector; for
      // vertex_index, n is 0 and it is plain u32.
      const Type* want =
          found->n ? t_.vec(found->n, t_.scalar(found->kind)) : t_.scalar(found->kind);
      if (it.type != want) {
        invalid("@builtin(" + it.builtin + ") must have type '" + type_name(want) + "'", it.span);
        return;
      }
      if (!builtins.insert(it.builtin).second) {
        invalid("@builtin(" + it.builtin + ") appears twice", it.span);
        return;
      }
    } else {
      // check_entry refuses a compute return value before it checks outputs, so what arrives here
      // for a compute shader is an input.
      if (stage == Stage::Compute) {
        invalid("compute shaders have no @location inputs", it.span);
        return;
      }
      const Type* s = scalar_of(it.type);
      if (!s || s->kind == TK::Bool) {
        invalid("@location values must be numeric scalars or vectors", it.span);
        return;
      }
      // Vertex outputs and fragment inputs pass through interpolation, which is not defined for
      // integers. Vertex inputs and fragment outputs do not, so they need no flat attribute.
      const bool inter_stage =
          (stage == Stage::Vertex && !input) || (stage == Stage::Fragment && input);
      if (inter_stage && is_int_scalar(s) && !it.flat) {
        invalid("integer values between stages need @interpolate(flat)", it.span);
        return;
      }
      // The location has a value here, because io_items refuses an item that has neither a
      // location nor a built-in name.
      if (!locations.insert(*it.location).second) {
        invalid("@location(" + std::to_string(*it.location) + ") appears twice", it.span);
        return;
      }
    }
  }
}

// Needs f->stage to be set and the body to be checked already: the later steps read globals_used,
// callees and the call targets stored on expressions, which are filled in while expressions are
// typed.
void Checker::check_entry(Func* f) {
  std::vector<IoItem> in, out;
  // All parameters are gathered before the check, so that two parameters with the same location or
  // built-in are seen together.
  for (Var* p : f->params)
    if (!io_items(p->type, p->location, p->builtin_name, p->flat, p->name, p->span, in)) return;
  check_io(in, *f->stage, true);
  if (fail_) return;
  if (f->ret) {
    if (f->stage == Stage::Compute) {
      invalid("compute entry points cannot return a value", f->ret_expr->span);
      return;
    }
    // Parameters carry a ready flat flag, but for the return value it is read from the raw
    // attributes. If the return type is a struct that gets flattened, this flag is unused and the
    // members' flags count.
    bool flat = false;
    for (const Attr& a : f->ret_attrs)
      if (a.name == "interpolate" && !a.args.empty() && a.args[0]->text == "flat") flat = true;
    if (!io_items(f->ret, f->ret_location, f->ret_builtin, flat, "the return value",
                  f->ret_expr->span, out))
      return;
    check_io(out, *f->stage, false);
    if (fail_) return;
  }
  // out stays empty when the function returns nothing, so a vertex shader without a return value
  // is refused here too.
  if (f->stage == Stage::Vertex) {
    bool pos = false;
    for (const IoItem& it : out) pos |= it.builtin == "position";
    if (!pos) {
      invalid("a vertex shader must return @builtin(position)", f->span);
      return;
    }
  }
  // Resources of one entry point must not share a binding.
  std::map<std::pair<std::uint32_t, std::uint32_t>, Var*> bindings;
  std::vector<Var*> all;
  collect_globals(f, all);
  for (Var* g : all) {
    // Variables without a group and binding, such as workgroup ones, cannot collide and have no
    // resource rules to meet.
    if (!g->group || !g->binding) continue;
    // emplace keeps the first entry when the key exists, so it->second is the earlier variable and
    // the message can name both.
    auto [it, fresh] = bindings.emplace(std::make_pair(*g->group, *g->binding), g);
    if (!fresh) {
      invalid("'" + g->name + "' and '" + it->second->name + "' use the same @group(" +
                  std::to_string(*g->group) + ") @binding(" + std::to_string(*g->binding) + ")",
              g->span);
      return;
    }
    // The declared access mode decides, not an actual write: a vertex shader that merely reads a
    // read_write buffer is refused as well.
    if (f->stage == Stage::Vertex && g->space == AddressSpace::Storage &&
        g->access == Access::ReadWrite) {
      invalid("vertex shaders cannot write storage buffers ('" + g->name + "')", g->span);
      return;
    }
    if (f->stage == Stage::Vertex && g->type->kind == TK::StorageTexture &&
        g->type->access != Access::Read) {
      invalid("vertex shaders cannot write storage textures ('" + g->name + "')", g->span);
      return;
    }
  }
  for (Var* g : all)
    if (g->space == AddressSpace::Workgroup && f->stage != Stage::Compute) {
      invalid("workgroup variable '" + g->name + "' can only be used in compute shaders", g->span);
      return;
    }
  if (f->stage != Stage::Fragment) {
    Span where;
    std::string what;
    // The search follows calls into helper functions, so a derivative hidden in a helper is
    // reported against the entry point that reaches it.
    if (find_call(f, kDerivativeBuiltins, where, what)) {
      invalid("'" + what + "' can only be used in fragment shaders", where);
      return;
    }
    if (find_discard(f, where)) {
      invalid("'discard' can only be used in fragment shaders", where);
      return;
    }
  }
  if (f->stage != Stage::Compute) {
    Span where;
    std::string what;
    if (find_call(f, kBarrierBuiltins, where, what)) {
      invalid("'" + what + "' can only be used in compute shaders", where);
      return;
    }
  }
}

// No walk over callees is needed, since user_call has already merged their globals into
// f->globals_used. Order of first use is kept, which keeps the choice of the first reported error
// stable.
void Checker::collect_globals(Func* f, std::vector<Var*>& out) {
  for (Var* g : f->globals_used)
    if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
}

// Searches f and the functions it calls. The recursion ends because user_call refuses recursive
// calls.
bool Checker::find_call(Func* f, const std::set<std::string, std::less<>>& names, Span& where,
                        std::string& what) {
  bool found = false;
  std::function<void(Expr*)> walk_e = [&](Expr* e) {
    // walk_stmts passes on empty expression slots, so null has to be accepted here.
    if (!e || found) return;
    // The name alone is not enough, because call() lets a module function take over a built-in
    // name.
    if (e->kind == EK::Call && e->builtin >= 0 && names.contains(e->text)) {
      found = true;
      where = e->span;
      what = e->text;
      return;
    }
    if (e->kind == EK::Call && e->func) {
      // The inner call fills what with the built-in's name, then where is overwritten with this
      // call's span. The error thus names the built-in but points into the function being
      // searched.
      if (find_call(e->func, names, where, what)) {
        found = true;
        where = e->span;
      }
      return;
    }
    for (Expr* a : e->args) walk_e(a);
  };
  walk_stmts(f->body, walk_e);
  return found;
}

// Unlike find_call, this leaves where at the discard statement itself, even when that lies in a
// callee.
bool Checker::find_discard(Func* f, Span& where) {
  bool found = false;
  std::function<void(const std::vector<Stmt*>&)> walk = [&](const std::vector<Stmt*>& b) {
    for (Stmt* s : b) {
      if (found) return;
      if (s->kind == SK::Discard) {
        found = true;
        where = s->span;
        return;
      }
      walk(s->body);
      walk(s->else_body);
      for (Case& c : s->cases) walk(c.body);
    }
  };
  walk(f->body);
  for (Func* c : f->callees)
    if (!found && find_discard(c, where)) return true;
  return found;
}

// Hands fe the top expression of each slot, null included. Going down into operands is up to fe.
void Checker::walk_stmts(std::vector<Stmt*>& body, const std::function<void(Expr*)>& fe) {
  for (Stmt* s : body) {
    fe(s->a);
    fe(s->b);
    if (s->var) fe(s->var->init);
    if (s->init) {
      // init and update are single statements, so they are wrapped in a one-element list to reuse
      // the same walk.
      std::vector<Stmt*> v{s->init};
      walk_stmts(v, fe);
    }
    if (s->update) {
      std::vector<Stmt*> v{s->update};
      walk_stmts(v, fe);
    }
    walk_stmts(s->body, fe);
    walk_stmts(s->else_body, fe);
    walk_stmts(s->continuing, fe);
    for (Case& c : s->cases) walk_stmts(c.body, fe);
  }
}

}  // namespace wgsl::detail
