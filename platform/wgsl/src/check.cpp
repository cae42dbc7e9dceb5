// Validation of the module tree: the order of the passes, constant
// evaluation and the reflection. The passes themselves live beside this file:
// declarations and types (check_decls), expressions (check_exprs), built-in
// functions (check_builtins), statements (check_stmts), entry-point
// interfaces (check_entry) and the uniformity analysis (check_uniformity).
#include <cmath>

#include "check.hpp"

namespace wgsl::detail {

// Runs the passes in a fixed order and stops at the first one that fails, since later passes read
// annotations that earlier ones write. fail_ is the state they share: once it is set, the
// remaining declarations are skipped and it becomes the result.
std::optional<Failure> Checker::run(Reflection& refl) {
  // Functions are left out here, so that their bodies are checked only after every struct, alias
  // and module-scope variable, wherever in the source those stand.
  for (const Decl& d : t_.decls) {
    if (fail_) break;
    switch (d.kind) {
      case DeclKind::Struct:
        check_struct(static_cast<StructDecl*>(d.ptr));
        break;
      case DeclKind::Alias:
        check_alias(static_cast<Alias*>(d.ptr));
        break;
      case DeclKind::Var:
        check_global(static_cast<Var*>(d.ptr));
        break;
      case DeclKind::Func:
        break;
    }
  }
  for (const Decl& d : t_.decls)
    if (!fail_ && d.kind == DeclKind::Func) check_func(static_cast<Func*>(d.ptr));
  if (fail_) return fail_;
  // The uniformity analysis starts only when all functions have passed their check, because it
  // works on the finished annotations.
  for (const Decl& d : t_.decls)
    if (!fail_ && d.kind == DeclKind::Func) analyse(static_cast<Func*>(d.ptr));
  if (fail_) return fail_;
  for (const Decl& d : t_.decls)
    if (!fail_ && d.kind == DeclKind::Func) {
      Func* f = static_cast<Func*>(d.ptr);
      if (f->stage) check_entry(f);
    }
  if (fail_) return fail_;
  reflect(refl);
  // Returns fail_ rather than plain success because reflect can still report a repeated @id.
  return fail_;
}

// ---- constant evaluation -------------------------------------------------

std::optional<CV> Checker::eval(const Expr* e, int depth) {
  // Having no value means "not a constant known here" and is not an error in itself; callers
  // decide whether to report it. The depth limit also ends a constant whose initializer leads back
  // to itself.
  if (!e || depth > 64) return std::nullopt;
  switch (e->kind) {
    case EK::Literal: {
      CV v;
      if (e->is_bool_lit) {
        v.is_bool = true;
        // Booleans live in the integer field as 0 or 1, which is what ! and the logical operators
        // work on.
        v.i = e->ivalue;
      } else if (e->is_float_lit) {
        v.is_float = true;
        v.f = e->fvalue;
      } else {
        v.i = e->ivalue;
      }
      v.is_abstract = e->suffix == 0;
      return v;
    }
    case EK::Paren:
      return eval(e->args[0], depth + 1);
    case EK::Ident: {
      // Only a const has a value at this point. An override, let, var or parameter falls through
      // to no value.
      if (e->var && e->var->kind == VK::Const) return eval(e->var->init, depth + 1);
      // The identifier may not have been resolved yet, in which case it is looked up by name.
      if (!e->var) {
        auto it = t_.by_name.find(e->text);
        if (it != t_.by_name.end() && it->second.kind == DeclKind::Var) {
          Var* v = static_cast<Var*>(it->second.ptr);
          if (v->kind == VK::Const) return eval(v->init, depth + 1);
        }
        // Goes from the innermost local scope outwards and stops at the first match even when that
        // is not a const, so an inner let hides a const of the same name in an enclosing scope.
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
          auto f = s->find(e->text);
          if (f != s->end())
            return f->second->kind == VK::Const ? eval(f->second->init, depth + 1) : std::nullopt;
        }
      }
      return std::nullopt;
    }
    case EK::Unary: {
      auto a = eval(e->args[0], depth + 1);
      if (!a) return std::nullopt;
      if (e->text == "-") {
        if (a->is_float)
          a->f = -a->f;
        else
          a->i = -a->i;
        return a;
      }
      if (e->text == "!" && a->is_bool) {
        a->i = !a->i;
        return a;
      }
      if (e->text == "~" && !a->is_float && !a->is_bool) {
        a->i = ~a->i;
        return a;
      }
      return std::nullopt;
    }
    case EK::Binary: {
      auto a = eval(e->args[0], depth + 1);
      auto b = eval(e->args[1], depth + 1);
      // Both sides need a value, even for && and ||, so an expression with one unknown operand has
      // none.
      if (!a || !b) return std::nullopt;
      CV r;
      // One concrete operand makes the result concrete: 1 + 2 stays abstract, 1 + 2u does not.
      r.is_abstract = a->is_abstract && b->is_abstract;
      const std::string& op = e->text;
      if (op == "&&" || op == "||") {
        r.is_bool = true;
        r.i = op == "&&" ? (a->i && b->i) : (a->i || b->i);
        return r;
      }
      // A single float operand turns the arithmetic into floating point, so 1 + 0.5 gives 1.5.
      const bool fl = a->is_float || b->is_float;
      if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") {
        const double x = a->as_f(), y = b->as_f();
        r.is_bool = true;
        r.i = op == "=="   ? x == y
              : op == "!=" ? x != y
              : op == "<"  ? x < y
              : op == "<=" ? x <= y
              : op == ">"  ? x > y
                           : x >= y;
        return r;
      }
      if (fl) {
        r.is_float = true;
        const double x = a->as_f(), y = b->as_f();
        if (op == "+")
          r.f = x + y;
        else if (op == "-")
          r.f = x - y;
        else if (op == "*")
          r.f = x * y;
        else if (op == "/")
          r.f = x / y;
        else if (op == "%")
          r.f = std::fmod(x, y);
        else
          return std::nullopt;
        return r;
      }
      // From here both sides are integers. Shift counts outside 0 to 62 give 0, which keeps clear
      // of undefined shifts in C++: 1 << 3 is 8, 1 << 63 is 0.
      const std::int64_t x = a->i, y = b->i;
      if (op == "+")
        r.i = x + y;
      else if (op == "-")
        r.i = x - y;
      else if (op == "*")
        r.i = x * y;
      else if (op == "/") {
        // Integer division by zero is undefined in C++, so it yields no value. Otherwise the
        // quotient is cut towards zero: -7 / 2 gives -3, and the remainder below gives -1.
        if (y == 0) return std::nullopt;
        r.i = x / y;
      } else if (op == "%") {
        if (y == 0) return std::nullopt;
        r.i = x % y;
      } else if (op == "&")
        r.i = x & y;
      else if (op == "|")
        r.i = x | y;
      else if (op == "^")
        r.i = x ^ y;
      else if (op == "<<")
        r.i = (y >= 0 && y < 63) ? x << y : 0;
      else if (op == ">>")
        r.i = (y >= 0 && y < 63) ? x >> y : 0;
      else
        return std::nullopt;
      return r;
    }
    case EK::Call: {
      // Of all calls only the one-argument conversions f32, i32 and u32 are evaluated.
      if (e->args.size() != 1) return std::nullopt;
      auto a = eval(e->args[0], depth + 1);
      if (!a) return std::nullopt;
      if (e->text == "f32") {
        a->f = a->as_f();
        a->is_float = true;
        a->is_abstract = false;
        return a;
      }
      if (e->text == "i32" || e->text == "u32") {
        // The fraction is dropped, so i32(2.7) becomes 2. This must come before is_float is
        // cleared, since that flag tells which field holds the value.
        if (a->is_float) a->i = static_cast<std::int64_t>(a->f);
        a->is_float = false;
        a->is_abstract = false;
        return a;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Evaluates an expression that has to be an integer and reports it when it is not, using `what` as
// the start of the message. A null expression returns nothing without a report, so callers must
// handle absence themselves.
std::optional<std::int64_t> Checker::const_int(Expr* e, std::string_view what) {
  if (!e) return std::nullopt;
  auto v = eval(e);
  if (!v || v->is_float || v->is_bool) {
    // An override expression is valid WGSL that this checker cannot evaluate, so it is called
    // unsupported rather than invalid. With an override n, n * 2 takes this path.
    if (is_override_expr(e))
      unsupported(std::string(what) + " given by an override expression is not supported", e->span);
    else
      invalid(std::string(what) + " must be a constant integer expression", e->span);
    return std::nullopt;
  }
  return v->i;
}

bool Checker::is_override_expr(const Expr* e) {
  if (!e) return false;
  if (e->kind == EK::Ident) {
    auto it = t_.by_name.find(e->text);
    return it != t_.by_name.end() && it->second.kind == DeclKind::Var &&
           static_cast<Var*>(it->second.ptr)->kind == VK::Override;
  }
  // One override anywhere among the operands or arguments is enough, however deeply nested.
  for (const Expr* a : e->args)
    if (is_override_expr(a)) return true;
  return false;
}

// ---- reflection ----------------------------------------------------------

void Checker::reflect(Reflection& r) {
  // Emptied first, so a Reflection that was filled before does not keep old entries.
  r.entry_points.clear();
  r.overrides.clear();
  r.globals.clear();
  r.structs.clear();
  std::set<std::uint32_t> used_ids;
  // Collects all written ids before any are handed out, so that an automatic id cannot collide
  // with one declared further down.
  for (const Decl& d : t_.decls)
    if (d.kind == DeclKind::Var) {
      Var* v = static_cast<Var*>(d.ptr);
      if (v->kind == VK::Override && v->id) {
        if (!used_ids.insert(*v->id).second) {
          invalid("two overrides have @id(" + std::to_string(*v->id) + ")", v->span);
          return;
        }
      }
    }
  std::uint32_t next_id = 0;
  for (const Decl& d : t_.decls) {
    if (d.kind == DeclKind::Func) {
      Func* f = static_cast<Func*>(d.ptr);
      if (f->stage)
        r.entry_points.push_back(
            EntryPoint{f->name, *f->stage,
                       f->stage == Stage::Compute ? f->wg : std::array<std::uint32_t, 3>{0, 0, 0}});
    } else if (d.kind == DeclKind::Var) {
      Var* v = static_cast<Var*>(d.ptr);
      if (v->kind == VK::Override) {
        // Takes the lowest free number. For overrides a, b with @id(0) and c, the set starts as
        // {0}, so a gets 1 and c gets 2.
        if (!v->id) {
          while (used_ids.contains(next_id)) ++next_id;
          // Written back to the tree too, so that the variable and its reflection carry the same
          // id.
          v->id = next_id;
          used_ids.insert(next_id);
        }
        Override o{v->name, v->id, type_name(v->type), std::nullopt};
        // The default stays empty when there is no initializer or when it has no constant value,
        // for example because it uses another override.
        if (auto c = eval(v->init)) o.default_value = c->as_f();
        r.overrides.push_back(std::move(o));
      } else if (v->kind == VK::Var) {
        GlobalVariable g;
        g.name = v->name;
        g.space = v->space;
        g.access = v->access;
        g.group = v->group;
        g.binding = v->binding;
        g.type = type_name(v->type);
        // The type is tested before the address space, so textures and samplers are recognised by
        // what they are and buffers by where they live. Private and workgroup variables end up as
        // None.
        g.resource = v->type->kind == TK::Sampler          ? ResourceKind::Sampler
                     : v->type->kind == TK::Texture        ? ResourceKind::Texture
                     : v->type->kind == TK::StorageTexture ? ResourceKind::StorageTexture
                     : v->space == AddressSpace::Uniform   ? ResourceKind::UniformBuffer
                     : v->space == AddressSpace::Storage   ? ResourceKind::StorageBuffer
                                                           : ResourceKind::None;
        r.globals.push_back(std::move(g));
      }
    } else if (d.kind == DeclKind::Struct) {
      StructDecl* s = static_cast<StructDecl*>(d.ptr);
      // Copies the layout stored in the declaration, so it is meaningful only after the struct
      // checks have run.
      StructLayout l{s->name, s->size, s->align, {}};
      for (const Member& m : s->members)
        l.members.push_back(StructMember{m.name, type_name(m.type), m.offset, m.size, m.align});
      r.structs.push_back(std::move(l));
    }
  }
}

std::optional<Failure> check_tree(Tree& tree, Reflection& reflection) {
  // The checker lasts for this one call; what it found stays behind in the tree's annotations and
  // the reflection.
  Checker c(tree);
  return c.run(reflection);
}

// Reads only what the parser stored, so it works on a tree that has not been checked. Types are
// therefore cut from the source as spelled, and a variable without a written type gets an empty
// one.
Reflection declarations_of(const Tree& tree) {
  Reflection r;
  auto text = [&](const Expr* e) {
    return e ? tree.source.substr(e->span.offset, e->span.length) : std::string();
  };
  auto literal = [](const std::vector<Attr>& attrs,
                    std::string_view name) -> std::optional<std::uint32_t> {
    // Accepts an attribute only when its single argument is a literal. For @binding(3) this gives
    // 3, while @binding(N) gives nothing, because names are not resolved here.
    for (const Attr& a : attrs)
      if (a.name == name && a.args.size() == 1 && a.args[0]->kind == EK::Literal &&
          !a.args[0]->is_float_lit)
        return static_cast<std::uint32_t>(a.args[0]->ivalue);
    return std::nullopt;
  };
  for (const Decl& d : tree.decls) {
    if (d.kind == DeclKind::Func) {
      const Func* f = static_cast<const Func*>(d.ptr);
      for (const Attr& a : f->attrs) {
        std::optional<Stage> st;
        if (a.name == "vertex") st = Stage::Vertex;
        if (a.name == "fragment") st = Stage::Fragment;
        if (a.name == "compute") st = Stage::Compute;
        // The workgroup size stays at zeros even for compute, as its arguments have not been
        // evaluated yet.
        if (st) r.entry_points.push_back(EntryPoint{f->name, *st, {0, 0, 0}});
      }
    } else if (d.kind == DeclKind::Var) {
      const Var* v = static_cast<const Var*>(d.ptr);
      if (v->kind == VK::Override) {
        r.overrides.push_back(
            Override{v->name, literal(v->attrs, "id"), text(v->type_expr), std::nullopt});
      } else if (v->kind == VK::Var) {
        // The resource kind keeps its default None, since telling it would take the resolved type.
        GlobalVariable g;
        g.name = v->name;
        g.space = v->space;
        g.access = v->access;
        g.group = literal(v->attrs, "group");
        g.binding = literal(v->attrs, "binding");
        g.type = text(v->type_expr);
        r.globals.push_back(std::move(g));
      }
    }
  }
  return r;
}

}  // namespace wgsl::detail
