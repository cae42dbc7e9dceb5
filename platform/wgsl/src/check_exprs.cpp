// Types of expressions: names, operators, indexing, members, calls of user
// functions and type constructors.
#include <algorithm>
#include <cmath>

#include "check.hpp"

namespace wgsl::detail {

// ---- expressions ---------------------------------------------------------

Var* Checker::root_var(const Expr* e) {
  // Peels an access path down to its variable, so a.b[2] gives a. A dereference continues into the
  // pointer expression, so (*p).x gives the pointer variable p and not what it points to. A path
  // that starts at a call or a literal gives nullptr.
  while (e && (e->kind == EK::Index || e->kind == EK::Member || e->kind == EK::Paren))
    e = e->args[0];
  if (e && e->kind == EK::Unary && e->text == "*") return root_var(e->args[0]);
  return e && e->kind == EK::Ident ? e->var : nullptr;
}

AddressSpace Checker::space_of(const Expr* e) {
  while (e && (e->kind == EK::Index || e->kind == EK::Member || e->kind == EK::Paren))
    e = e->args[0];
  // Behind a dereference the pointer's type knows the space. An operand that has no type yet falls
  // back to Function.
  if (e && e->kind == EK::Unary && e->text == "*")
    return e->args[0]->type ? e->args[0]->type->space : AddressSpace::Function;
  if (e && e->kind == EK::Ident && e->var) {
    // p[i] and p.x work on a pointer without a written dereference, so for a pointer variable the
    // space of the target counts, not the space the pointer itself lives in.
    if (e->var->type && e->var->type->kind == TK::Ptr) return e->var->type->space;
    return e->var->space;
  }
  return AddressSpace::Function;
}

// Every typed expression passes through here, and e->type is set on success alone. After a failure
// all further calls give nullptr at once, so callers must test the result before using it.
const Type* Checker::expr(Expr* e) {
  if (fail_) return nullptr;
  const Type* t = expr_inner(e);
  if (!t) return nullptr;
  e->type = t;
  return t;
}

const Type* Checker::expr_inner(Expr* e) {
  switch (e->kind) {
    case EK::Literal:
      if (e->is_bool_lit) return boolean();
      if (e->is_float_lit) {
        if (e->suffix == 'h') return unsupported("the f16 type is not supported", e->span);
        if (e->suffix == 'f') {
          if (std::fabs(e->fvalue) > 3.40282347e38)
            return invalid("value cannot be represented as 'f32'", e->span);
          return f32();
        }
        // A literal without a suffix stays abstract until its surroundings settle it through
        // concretize, which lets 1.0 take the type of the other operand.
        return t_.scalar(TK::AbstractFloat);
      }
      if (e->suffix == 'i') {
        // The limit is inclusive: 2147483647i passes and 2147483648i is refused.
        if (e->ivalue > 2147483647ll)
          return invalid("value cannot be represented as 'i32'", e->span);
        return i32();
      }
      if (e->suffix == 'u') {
        if (e->ivalue > 4294967295ll)
          return invalid("value cannot be represented as 'u32'", e->span);
        return u32();
      }
      return t_.scalar(TK::AbstractInt);
    case EK::Paren: {
      const Type* t = expr(e->args[0]);
      // Parentheses keep the reference property, so &(x) is accepted just like &x.
      e->is_ref = e->args[0]->is_ref;
      return t;
    }
    case EK::Ident:
      return ident(e);
    case EK::Unary:
      return unary(e);
    case EK::Binary:
      return binary(e);
    case EK::Index:
      return index(e);
    case EK::Member:
      return member(e);
    case EK::Call:
      return call(e);
  }
  return nullptr;
}

// Resolves locals before module-scope names, so a local shadows a global. The variable is stored
// in e->var, which root_var and space_of read later.
const Type* Checker::ident(Expr* e) {
  Var* v = lookup_local(e->text);
  if (!v) {
    auto it = t_.by_name.find(e->text);
    if (it == t_.by_name.end()) {
      // Separates a predeclared type used as a value from a name that means nothing, for a clearer
      // message.
      if (names_type(e)) return invalid("cannot use type '" + e->text + "' as a value", e->span);
      return invalid("unresolved identifier '" + e->text + "'", e->span);
    }
    if (it->second.kind != DeclKind::Var)
      return invalid("'" + e->text + "' is a " +
                         (it->second.kind == DeclKind::Func ? "function" : "type") +
                         ", not a value",
                     e->span);
    v = static_cast<Var*>(it->second.ptr);
    // Globals are checked on demand, because WGSL allows a module-scope name to be used ahead of
    // its declaration. Without this the type could still be empty below.
    check_global(v);
    if (fail_) return nullptr;
    // fn_ is null outside a function body, as in a module-scope initializer, and then there is no
    // function to charge the use to.
    if (fn_) use_global(v);
  }
  if (!v->type) return invalid("'" + e->text + "' is used before its type is known", e->span);
  e->var = v;
  if (e->has_tmpl) return invalid("'" + e->text + "' takes no template arguments", e->span);
  // Variables declared with var are memory that can be assigned or have its address taken. Other
  // kinds, such as constants and parameters, are plain values.
  e->is_ref = v->kind == VK::Var;
  return v->type;
}

// Records a global once, in order of first use. Constants are left out because they occupy no
// binding or address space that check_entry would have to judge.
void Checker::use_global(Var* v) {
  if (v->kind == VK::Const) return;
  if (std::find(fn_->globals_used.begin(), fn_->globals_used.end(), v) == fn_->globals_used.end())
    fn_->globals_used.push_back(v);
}

const Type* Checker::unary(Expr* e) {
  Expr* a = e->args[0];
  const Type* t = expr(a);
  if (!t) return nullptr;
  const std::string& op = e->text;
  if (op == "&") {
    if (!a->is_ref)
      return invalid("cannot take the address of a value that is not a variable", e->span);
    // member() fills swizzle for vectors and leaves it empty for struct members, so &v.x is
    // refused while &s.field passes.
    if (a->kind == EK::Member && !a->swizzle.empty())
      return invalid("cannot take the address of a vector component", e->span);
    Type p;
    p.kind = TK::Ptr;
    p.elem = t;
    p.space = space_of(a);
    if (p.space != AddressSpace::Function && p.space != AddressSpace::Private) {
      // A runtime-sized array has n equal to 0. A pointer to one is let through because
      // arrayLength takes such a pointer.
      if (t->kind == TK::Array && t->n == 0) {
        p.space = AddressSpace::Storage;
        return t_.intern(p);
      }
      return unsupported(
          "pointers into the " + std::string(display(p.space)) + " address space are not supported",
          e->span);
    }
    // Interning returns the shared object for this pointer type, which type comparisons by address
    // depend on.
    return t_.intern(p);
  }
  if (op == "*") {
    if (t->kind != TK::Ptr)
      return invalid("cannot dereference a value of type '" + type_name(t) + "'", e->span);
    // Dereferencing gives back a reference to memory, so *p can be assigned to and &*p is allowed.
    e->is_ref = true;
    return t->elem;
  }
  const Type* s = scalar_of(t);
  if (op == "-") {
    // u32 has no negation in WGSL. Matrices are tested apart from the scalar and vector case.
    const bool ok = (s && s->kind != TK::Bool && s->kind != TK::U32) || (t->kind == TK::Mat);
    if (!ok) return invalid("no operator '-' for '" + type_name(t) + "'", e->span);
    return t;
  }
  if (op == "!") {
    if (!s || s->kind != TK::Bool)
      return invalid("no operator '!' for '" + type_name(t) + "'", e->span);
    return t;
  }
  if (op == "~") {
    if (!s || !is_int_scalar(s))
      return invalid("no operator '~' for '" + type_name(t) + "'", e->span);
    return t;
  }
  return invalid("unknown operator '" + op + "'", e->span);
}

// The common type of two operands, or nullptr.
const Type* Checker::common(const Type* a, const Type* b) {
  // Conversion is one-way, so both directions are tried: for a literal 1 and an f32 the answer is
  // f32, whichever side the literal is on. For i32 and f32 neither direction works and the result
  // is nullptr.
  if (convertible(a, b)) return b;
  if (convertible(b, a)) return a;
  // abstract-int with abstract-float
  if (is_abstract(a) && is_abstract(b)) {
    // The candidate keeps the shape of a and swaps its component for abstract-float. It counts
    // only if both operands convert to it.
    const Type* fa = with_scalar(a, t_.scalar(TK::AbstractFloat));
    if (convertible(a, fa) && convertible(b, fa)) return fa;
  }
  return nullptr;
}

// Types both operands first, then picks the rule by operator. Where one side fixes the type of an
// abstract other side, concretize writes that type into the operand; lt and rt keep the types from
// before, which is what no_op prints.
const Type* Checker::binary(Expr* e) {
  Expr* l = e->args[0];
  Expr* r = e->args[1];
  const Type* lt = expr(l);
  if (!lt) return nullptr;
  const Type* rt = expr(r);
  if (!rt) return nullptr;
  const std::string& op = e->text;
  auto no_op = [&]() {
    return invalid(
        "no operator '" + op + "' for '" + type_name(lt) + "' and '" + type_name(rt) + "'",
        e->span);
  };
  if (op == "&&" || op == "||") {
    // The logical operators take plain bool, so boolean vectors are refused.
    if (lt->kind != TK::Bool || rt->kind != TK::Bool) return no_op();
    return boolean();
  }
  if (op == "<<" || op == ">>") {
    const Type* ls = scalar_of(lt);
    if (!ls || !is_int_scalar(ls)) return no_op();
    // The shift amount is u32 in the shape of the left side: a vec3 of i32 needs a vec3 of u32.
    const Type* want = with_scalar(lt, u32());
    if (!convertible(rt, want)) return no_op();
    concretize(r, want);
    // A runtime amount forces the left side to a concrete type, so 1 << n with a u32 variable n is
    // an i32. If both sides were abstract, the left one stays abstract.
    if (is_abstract(lt) && !is_abstract(rt)) concretize(l, with_scalar(lt, i32()));
    // Only an amount that can be evaluated is checked, and only for a concrete left side: x << 31
    // passes and x << 32 is refused.
    if (auto amount = eval(r);
        amount && !is_abstract(l->type) && (amount->i < 0 || amount->i >= 32))
      return invalid("shift amount " + std::to_string(amount->i) + " must be less than 32",
                     r->span);
    // l->type is read instead of lt because the left operand may have been made concrete above.
    return l->type;
  }
  const bool arith = op == "+" || op == "-" || op == "*" || op == "/" || op == "%";
  if (arith) {
    // Matrix arithmetic.
    if (lt->kind == TK::Mat || rt->kind == TK::Mat) {
      if (op == "*") {
        // In a matrix type n counts columns and rows counts rows. The left columns must match the
        // right rows: mat2x3 times mat4x2 has 2 and 2, and gives mat4x3.
        if (lt->kind == TK::Mat && rt->kind == TK::Mat && lt->n == rt->rows) {
          concretize(l, concrete(lt));
          concretize(r, concrete(rt));
          return t_.mat(rt->n, lt->rows, concrete(lt->elem));
        }
        // The vector is a column here, so its size must equal the column count: mat2x3 times vec2
        // gives vec3.
        if (lt->kind == TK::Mat && rt->kind == TK::Vec && rt->n == lt->n &&
            convertible(rt->elem, lt->elem)) {
          concretize(r, t_.vec(rt->n, lt->elem));
          return t_.vec(lt->rows, lt->elem);
        }
        // The vector is a row here, so its size must equal the row count: vec3 times mat2x3 gives
        // vec2.
        if (rt->kind == TK::Mat && lt->kind == TK::Vec && lt->n == rt->rows &&
            convertible(lt->elem, rt->elem)) {
          concretize(l, t_.vec(lt->n, rt->elem));
          return t_.vec(rt->n, rt->elem);
        }
        if (lt->kind == TK::Mat && is_float_scalar(rt)) {
          concretize(r, lt->elem);
          return lt;
        }
        if (rt->kind == TK::Mat && is_float_scalar(lt)) {
          concretize(l, rt->elem);
          return rt;
        }
        return no_op();
      }
      // Pointer equality suffices because equal types share one object.
      if ((op == "+" || op == "-") && lt == rt) return lt;
      return no_op();
    }
    const Type* ls = scalar_of(lt);
    const Type* rs = scalar_of(rt);
    if (!ls || !rs || ls->kind == TK::Bool || rs->kind == TK::Bool) return no_op();
    if (lt->kind == TK::Vec && rt->kind == TK::Vec && lt->n != rt->n) return no_op();
    // The common type is found for the components alone, so a scalar may be combined with a
    // vector. For a vec3 of f32 times the literal 2, s is f32 and the result is a vec3 of f32.
    const Type* s = common(ls, rs);
    if (!s) return no_op();
    const Type* result = lt->kind == TK::Vec   ? t_.vec(lt->n, s)
                         : rt->kind == TK::Vec ? t_.vec(rt->n, s)
                                               : s;
    // Both sides must evaluate to constants for this error: 1 / 0 is refused here. Float division
    // is left out.
    if ((op == "/" || op == "%") && is_int_scalar(s))
      if (auto d = eval(r); d && !d->is_float && d->i == 0 && eval(l))
        return invalid("integer division by zero in a constant expression", e->span);
    // Each operand keeps its own shape and changes its component type only, so a scalar next to a
    // vector stays a scalar.
    concretize(l, with_scalar(lt, s));
    concretize(r, with_scalar(rt, s));
    return result;
  }
  const bool cmp = op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
  const bool bits = op == "&" || op == "|" || op == "^";
  if (cmp || bits) {
    // Unlike arithmetic, this looks for a common type of the whole operands, not of their
    // components.
    const Type* c = common(lt, rt);
    if (!c) return no_op();
    const Type* s = scalar_of(c);
    if (!s) return no_op();
    // Booleans can be compared for equality but have no order.
    if (cmp && s->kind == TK::Bool && op != "==" && op != "!=") return no_op();
    // Integers accept all three operators, while bool accepts & and | but not ^.
    if (bits && !(is_int_scalar(s) || (s->kind == TK::Bool && op != "^"))) return no_op();
    if (bits && s->kind == TK::Bool && c->kind == TK::Vec)
      return unsupported("bitwise operators on boolean vectors are not supported", e->span);
    // A comparison gives bool whatever its operands are, so two abstract sides, as in 1 < 2, can
    // keep their types. One concrete side is enough to fix both.
    if (cmp && (!is_abstract(lt) || !is_abstract(rt))) {
      concretize(l, c);
      concretize(r, c);
    } else if (!cmp) {
      concretize(l, c);
      concretize(r, c);
    }
    // Vectors compare component by component, so two vec3 values give a vec3 of bool.
    if (cmp) return c->kind == TK::Vec ? t_.vec(c->n, boolean()) : boolean();
    return c;
  }
  return invalid("unknown operator '" + op + "'", e->span);
}

const Type* Checker::index(Expr* e) {
  Expr* b = e->args[0];
  const Type* bt = expr(b);
  if (!bt) return nullptr;
  const Type* it = expr(e->args[1]);
  if (!it) return nullptr;
  bool through_ptr = false;
  // A pointer can be indexed directly, with the same meaning as (*p)[i]. The result then refers to
  // memory even though the pointer itself is a plain value.
  if (bt->kind == TK::Ptr) {
    bt = bt->elem;
    through_ptr = true;
  }
  if (!is_int_scalar(it))
    return invalid("an index must be an i32 or u32, not '" + type_name(it) + "'", e->args[1]->span);
  // An untyped index such as the 2 in a[2] becomes i32, so that no abstract type is left on it.
  if (it->kind == TK::AbstractInt) concretize(e->args[1], i32());
  e->is_ref = b->is_ref || through_ptr;
  int size = 0;
  const Type* out = nullptr;
  if (bt->kind == TK::Vec) {
    size = bt->n;
    out = bt->elem;
  } else if (bt->kind == TK::Mat) {
    // Indexing a matrix selects a column: for mat4x3 the limit is 4 and the result is a vec3.
    size = bt->n;
    out = t_.vec(bt->rows, bt->elem);
  } else if (bt->kind == TK::Array) {
    size = bt->n;
    out = bt->elem;
  } else
    return invalid("cannot index a value of type '" + type_name(bt) + "'", e->span);
  // Only constant indices are checked. With size 4, index 3 passes, while 4 and -1 are refused. A
  // runtime-sized array has size 0, which switches the test off.
  if (auto v = eval(e->args[1]); v && !v->is_float && size > 0 && (v->i < 0 || v->i >= size))
    return invalid(
        "index " + std::to_string(v->i) + " is out of bounds for '" + type_name(bt) + "'",
        e->args[1]->span);
  return out;
}

const Type* Checker::member(Expr* e) {
  // Components are appended below, so checking the same node again must start from an empty list.
  // unary() also takes a non-empty list as the mark of a vector component.
  e->swizzle.clear();
  Expr* b = e->args[0];
  const Type* bt = expr(b);
  if (!bt) return nullptr;
  bool through_ptr = false;
  if (bt->kind == TK::Ptr) {
    bt = bt->elem;
    through_ptr = true;
  }
  if (bt->kind == TK::Struct) {
    const auto& ms = bt->decl->members;
    for (std::size_t i = 0; i < ms.size(); ++i) {
      if (ms[i].name == e->text) {
        // The member's position is stored on the node next to its type, so it need not be searched
        // by name again.
        e->member = static_cast<int>(i);
        e->is_ref = b->is_ref || through_ptr;
        return ms[i].type;
      }
    }
    return invalid("struct '" + bt->decl->name + "' has no member '" + e->text + "'", e->span);
  }
  if (bt->kind == TK::Vec) {
    const std::string& s = e->text;
    if (s.empty() || s.size() > 4) return invalid("invalid vector swizzle '" + s + "'", e->span);
    const std::string_view xyzw = "xyzw", rgba = "rgba";
    // The first letter chooses the naming set, and the rest must come from the same one: v.xy and
    // v.rg pass, v.xg does not.
    const bool use_rgba = rgba.find(s[0]) != std::string_view::npos;
    const std::string_view set = use_rgba ? rgba : xyzw;
    for (char c : s) {
      const auto k = set.find(c);
      if (k == std::string_view::npos)
        return invalid("invalid vector swizzle '" + s + "'", e->span);
      // The letter's place in the set is the component index. For v.z on a vec2 it is 2, which is
      // not below the size 2, so it is refused.
      if (static_cast<int>(k) >= bt->n)
        return invalid("swizzle '" + s + "' reaches beyond '" + type_name(bt) + "'", e->span);
      e->swizzle.push_back(static_cast<int>(k));
    }
    // A swizzle without repeated components names memory it can be assigned through.
    const std::set<int> distinct(e->swizzle.begin(), e->swizzle.end());
    e->is_ref = (b->is_ref || through_ptr) && distinct.size() == e->swizzle.size();
    // One letter gives the bare component type, since there is no one-component vector.
    return s.size() == 1 ? bt->elem : t_.vec(static_cast<int>(s.size()), bt->elem);
  }
  return invalid("a value of type '" + type_name(bt) + "' has no members", e->span);
}

const Type* Checker::call(Expr* e) {
  // A local variable hides functions, types and built-ins of the same name, so calling it is an
  // error and no wider lookup follows.
  if (lookup_local(e->text)) return invalid("'" + e->text + "' is not a function", e->span);
  // A module-scope function shadows a predeclared name.
  auto it = t_.by_name.find(e->text);
  if (!e->has_tmpl && it != t_.by_name.end() && it->second.kind == DeclKind::Func)
    return user_call(e, static_cast<Func*>(it->second.ptr));
  if (names_type(e)) return constructor(e);
  if (it != t_.by_name.end()) {
    if (it->second.kind != DeclKind::Func)
      return invalid("'" + e->text + "' is not a function", e->span);
    Func* f = static_cast<Func*>(it->second.ptr);
    return user_call(e, f);
  }
  // Built-in functions come last, after module functions and types had their chance to claim the
  // name.
  return builtin(e);
}

const Type* Checker::user_call(Expr* e, Func* f) {
  if (f->stage) return invalid("entry point '" + f->name + "' cannot be called", e->span);
  // A direct self-call is caught before check_func, while f is still the function being checked.
  if (fn_ == f)
    return invalid("recursion is not allowed ('" + f->name + "' calls itself)", e->span);
  // The callee is checked first, whatever the declaration order, because its parameter types and
  // its globals_used are read below.
  check_func(f);
  if (fail_) return nullptr;
  // If f is still marked as being checked after that, it sits further up the current chain of
  // calls: a calls b, and b calls a again.
  if (f->checking) return invalid("recursion is not allowed ('" + f->name + "')", e->span);
  e->func = f;
  // The counts must agree before the loop, which indexes params with the argument's position.
  if (e->args.size() != f->params.size())
    return invalid("'" + f->name + "' takes " + std::to_string(f->params.size()) + " argument" +
                       (f->params.size() == 1 ? "" : "s") + ", not " +
                       std::to_string(e->args.size()),
                   e->span);
  for (std::size_t i = 0; i < e->args.size(); ++i) {
    if (!expr(e->args[i])) return nullptr;
    if (!expect_type(e->args[i], f->params[i]->type, "argument " + std::to_string(i + 1)))
      return nullptr;
    // A pointer argument must be the address of a whole variable or a pointer parameter handed on
    // unchanged, so &x and p pass but &x.field does not.
    if (f->params[i]->type->kind == TK::Ptr) {
      const Expr* a = e->args[i];
      if (!(a->kind == EK::Unary && a->text == "&" && a->args[0]->kind == EK::Ident) &&
          !(a->kind == EK::Ident && a->var && a->var->kind == VK::Param))
        return unsupported("pointer arguments other than '&variable' are not supported", a->span);
    }
  }
  if (fn_) {
    if (std::find(fn_->callees.begin(), fn_->callees.end(), f) == fn_->callees.end())
      fn_->callees.push_back(f);
    // Copying the callee's globals makes globals_used cover the whole call tree below fn_.
    // check_entry relies on this for its binding and address space rules.
    for (Var* g : f->globals_used) use_global(g);
  }
  // A function without a result gets the void type, because nullptr would be taken for an error.
  return f->ret ? f->ret : t_.scalar(TK::Void);
}

// Finds the type to build, from the written name or by inference from the arguments, then checks
// the arguments against it by kind. Arguments are typed before either step, since both read
// a->type.
const Type* Checker::constructor(Expr* e) {
  // The constructed type; templates may be left for inference.
  const std::string& n = e->text;
  const Type* t = nullptr;
  // A bare vec3, array or mat2x3 has no component type yet. The length test matches names of that
  // matrix form but not the longer aliases such as mat4x4f, which are complete types.
  const bool partial = !e->has_tmpl && (n == "vec2" || n == "vec3" || n == "vec4" || n == "array" ||
                                        (n.size() == 6 && n.starts_with("mat")));
  for (Expr* a : e->args)
    if (!expr(a)) return nullptr;
  if (!partial) {
    t = resolve_type_of_call(e);
    if (!t) return nullptr;
  } else {
    // Infer the component type from the arguments.
    if (e->args.empty()) return invalid("cannot infer the type of '" + n + "()'", e->span);
    if (n == "array") {
      const Type* el = e->args[0]->type;
      for (Expr* a : e->args) {
        // The element type is narrowed argument by argument: array(1, x) with an f32 x starts as
        // abstract-int and ends as f32. The length is the argument count, here 2.
        const Type* c = common(el, a->type);
        if (!c) return invalid("array elements must have one type", a->span);
        el = c;
      }
      t = t_.array(el, static_cast<int>(e->args.size()));
    } else {
      const Type* s = nullptr;
      for (Expr* a : e->args) {
        // A matrix argument contributes its element type, so that a matrix can be built from
        // another matrix.
        const Type* as = a->type->kind == TK::Mat ? a->type->elem : scalar_of(a->type);
        if (!as)
          return invalid("cannot construct '" + n + "' from '" + type_name(a->type) + "'", a->span);
        if (!s)
          s = as;
        else if (!(s = common(s, as)))
          return invalid("mixed component types in '" + n + "'", a->span);
      }
      if (n.starts_with("vec"))
        t = t_.vec(n[3] - '0', s);
      else {
        // Integer literals are raised to abstract-float because matrices hold floating-point
        // values. A concrete integer such as i32 is an error.
        if (!is_float_scalar(s))
          s = s->kind == TK::AbstractInt ? t_.scalar(TK::AbstractFloat) : nullptr;
        if (!s) return invalid("matrix components must be floating point", e->span);
        // The digits of the name give columns, then rows: mat2x3 yields 2 and 3.
        t = t_.mat(n[3] - '0', n[5] - '0', s);
      }
    }
  }
  e->ctor = t;
  // Check the arguments against the type.
  const auto& args = e->args;
  // An empty argument list asks for the zero value. Names left for inference were refused above,
  // so the type is complete here.
  if (args.empty()) {
    if (!constructible(t)) return invalid("'" + type_name(t) + "' cannot be constructed", e->span);
    return t;
  }
  if (is_scalar(t)) {
    if (args.size() != 1 || !is_scalar(args[0]->type))
      return invalid("a conversion to '" + type_name(t) + "' takes one scalar", e->span);
    // An abstract argument takes the target type directly if it can, as 1 does in f32(1). In
    // i32(1.5) it cannot, so the literal gets its default concrete type and the conversion is done
    // from there.
    if (is_abstract(args[0]->type) && convertible(args[0]->type, t))
      concretize(args[0], t);
    else
      concretize_default(args[0]);
    return t;
  }
  if (t->kind == TK::Vec) {
    if (args.size() == 1 && args[0]->type->kind == TK::Vec) {
      if (args[0]->type->n != t->n)
        return invalid(
            "cannot convert '" + type_name(args[0]->type) + "' to '" + type_name(t) + "'", e->span);
      if (is_abstract(args[0]->type) && convertible(args[0]->type, t))
        concretize(args[0], t);
      else
        concretize_default(args[0]);
      return t;
    }
    if (args.size() == 1 && is_scalar(args[0]->type)) {
      // One scalar fills all components, and here it must already fit: a vec3 of f32 accepts the
      // literal 1 but not an i32 variable, which needs a written conversion.
      if (!convertible(args[0]->type, t->elem) && args[0]->type != t->elem)
        return invalid(
            "cannot construct '" + type_name(t) + "' from '" + type_name(args[0]->type) + "'",
            args[0]->span);
      concretize(args[0], t->elem);
      return t;
    }
    // Scalars and vectors may be mixed as long as the components add up. For a vec4 made from a
    // vec2 and two scalars, count is 2 + 1 + 1 = 4.
    int count = 0;
    for (Expr* a : args) {
      const Type* at = a->type;
      if (is_scalar(at)) {
        if (!expect_type(a, t->elem, "a component")) return nullptr;
        count += 1;
      } else if (at->kind == TK::Vec) {
        if (!expect_type(a, t_.vec(at->n, t->elem), "a component")) return nullptr;
        count += at->n;
      } else {
        return invalid("cannot construct '" + type_name(t) + "' from '" + type_name(at) + "'",
                       a->span);
      }
    }
    if (count != t->n)
      return invalid("'" + type_name(t) + "' needs " + std::to_string(t->n) + " components, got " +
                         std::to_string(count),
                     e->span);
    return t;
  }
  if (t->kind == TK::Mat) {
    if (args.size() == 1 && args[0]->type->kind == TK::Mat) {
      if (args[0]->type->n != t->n || args[0]->type->rows != t->rows)
        return invalid("matrix sizes differ", e->span);
      concretize(args[0], t);
      return t;
    }
    const Type* col = t_.vec(t->rows, t->elem);
    // The first argument tells the column form from the component form. A mat2x3 takes two vec3
    // columns here, or 2 * 3 = 6 scalars below.
    if (args.size() == static_cast<std::size_t>(t->n) && args[0]->type->kind == TK::Vec) {
      for (Expr* a : args)
        if (!expect_type(a, col, "a column")) return nullptr;
      return t;
    }
    if (args.size() == static_cast<std::size_t>(t->n * t->rows)) {
      for (Expr* a : args)
        if (!expect_type(a, t->elem, "a component")) return nullptr;
      return t;
    }
    return invalid("wrong number of arguments for '" + type_name(t) + "'", e->span);
  }
  if (t->kind == TK::Array) {
    // The size of a runtime-sized array comes from its buffer, so there is no fixed number of
    // elements to supply.
    if (t->n == 0) return invalid("cannot construct a runtime-sized array", e->span);
    if (args.size() != static_cast<std::size_t>(t->n))
      return invalid("'" + type_name(t) + "' needs " + std::to_string(t->n) + " elements, got " +
                         std::to_string(args.size()),
                     e->span);
    for (Expr* a : args)
      if (!expect_type(a, t->elem, "an element")) return nullptr;
    return t;
  }
  if (t->kind == TK::Struct) {
    const auto& ms = t->decl->members;
    // Values match members by position, so the counts are compared before members are indexed.
    if (args.size() != ms.size())
      return invalid("'" + t->decl->name + "' has " + std::to_string(ms.size()) + " members, got " +
                         std::to_string(args.size()) + " values",
                     e->span);
    for (std::size_t i = 0; i < args.size(); ++i)
      if (!expect_type(args[i], ms[i].type, "member '" + ms[i].name + "'")) return nullptr;
    return t;
  }
  return invalid("'" + type_name(t) + "' cannot be constructed", e->span);
}

// Lets resolve_type read the called name with its template arguments as a type. The work is done
// on a copy, because the constructor still needs e as a call with its arguments.
const Type* Checker::resolve_type_of_call(Expr* e) {
  Expr tmp = *e;
  tmp.kind = EK::Ident;
  tmp.args.clear();
  return resolve_type(&tmp);
}

}  // namespace wgsl::detail
