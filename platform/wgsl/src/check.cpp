// Validation of the module tree: name resolution, types, expressions,
// statements, built-in functions, address spaces, entry-point interfaces,
// struct layouts and the uniformity analysis. Fills the tree's annotations
// and the reflection.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "ast.hpp"

namespace wgsl::detail {

namespace {

struct CV {
  bool is_float = false, is_bool = false, is_abstract = true;
  double f = 0;
  std::int64_t i = 0;
  double as_f() const { return is_float ? f : static_cast<double>(i); }
};

std::uint32_t round_up(std::uint32_t k, std::uint32_t n) {
  return k == 0 ? n : (n + k - 1) / k * k;
}

struct Uni {
  bool nu = false;         // non-uniform
  std::uint64_t mask = 0;  // depends on these parameters of the function
  Uni operator|(const Uni& o) const { return Uni{nu || o.nu, mask | o.mask}; }
  bool operator==(const Uni&) const = default;
};

const std::set<std::string, std::less<>> kDerivativeBuiltins = {
    "textureSample", "textureSampleBias", "textureSampleCompare", "dpdx",         "dpdy",
    "fwidth",        "dpdxCoarse",        "dpdyCoarse",           "fwidthCoarse", "dpdxFine",
    "dpdyFine",      "fwidthFine"};
const std::set<std::string, std::less<>> kBarrierBuiltins = {"workgroupBarrier", "storageBarrier",
                                                             "textureBarrier"};

class Checker {
 public:
  explicit Checker(Tree& t) : t_(t) {}

  std::optional<Failure> run(Reflection& refl) {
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
    return fail_;
  }

 private:
  std::nullptr_t fail(ErrorKind k, std::string msg, Span s) {
    if (!fail_) fail_ = Failure{k, std::move(msg), s};
    return nullptr;
  }
  std::nullptr_t invalid(std::string msg, Span s) {
    return fail(ErrorKind::Validation, std::move(msg), s);
  }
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
  struct Nest {
    Checker& c;
    bool ok;
    Nest(Checker& checker, Span span) : c(checker), ok(++checker.nesting_ <= kMaxNesting) {
      if (!ok)
        c.unsupported("declarations that depend on each other this deeply are not supported", span);
    }
    ~Nest() { --c.nesting_; }
  };

  // ---- constant evaluation -------------------------------------------------

  std::optional<CV> eval(const Expr* e, int depth = 0) {
    if (!e || depth > 64) return std::nullopt;
    switch (e->kind) {
      case EK::Literal: {
        CV v;
        if (e->is_bool_lit) {
          v.is_bool = true;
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
        if (e->var && e->var->kind == VK::Const) return eval(e->var->init, depth + 1);
        if (!e->var) {
          auto it = t_.by_name.find(e->text);
          if (it != t_.by_name.end() && it->second.kind == DeclKind::Var) {
            Var* v = static_cast<Var*>(it->second.ptr);
            if (v->kind == VK::Const) return eval(v->init, depth + 1);
          }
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
        if (!a || !b) return std::nullopt;
        CV r;
        r.is_abstract = a->is_abstract && b->is_abstract;
        const std::string& op = e->text;
        if (op == "&&" || op == "||") {
          r.is_bool = true;
          r.i = op == "&&" ? (a->i && b->i) : (a->i || b->i);
          return r;
        }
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
        const std::int64_t x = a->i, y = b->i;
        if (op == "+")
          r.i = x + y;
        else if (op == "-")
          r.i = x - y;
        else if (op == "*")
          r.i = x * y;
        else if (op == "/") {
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

  std::optional<std::int64_t> const_int(Expr* e, std::string_view what) {
    if (!e) return std::nullopt;
    auto v = eval(e);
    if (!v || v->is_float || v->is_bool) {
      if (is_override_expr(e))
        unsupported(std::string(what) + " given by an override expression is not supported",
                    e->span);
      else
        invalid(std::string(what) + " must be a constant integer expression", e->span);
      return std::nullopt;
    }
    return v->i;
  }

  bool is_override_expr(const Expr* e) {
    if (!e) return false;
    if (e->kind == EK::Ident) {
      auto it = t_.by_name.find(e->text);
      return it != t_.by_name.end() && it->second.kind == DeclKind::Var &&
             static_cast<Var*>(it->second.ptr)->kind == VK::Override;
    }
    for (const Expr* a : e->args)
      if (is_override_expr(a)) return true;
    return false;
  }

  // ---- types ---------------------------------------------------------------

  const Type* resolve_type(Expr* e) {
    if (!e) return nullptr;
    if (e->kind != EK::Ident) return invalid("expected a type", e->span);
    const std::string& n = e->text;
    auto want_tmpl = [&](std::size_t lo, std::size_t hi) {
      if (!e->has_tmpl || e->tmpl.size() < lo || e->tmpl.size() > hi) {
        invalid("'" + n + "' needs " + std::to_string(lo) + (lo == hi ? "" : " or more") +
                    " template argument" + (lo == 1 && hi == 1 ? "" : "s"),
                e->span);
        return false;
      }
      return true;
    };
    if (!e->has_tmpl) {
      if (n == "f32") return f32();
      if (n == "i32") return i32();
      if (n == "u32") return u32();
      if (n == "bool") return boolean();
      if (n == "f16") return unsupported("the f16 type is not supported", e->span);
      if (n == "sampler" || n == "sampler_comparison") {
        Type t;
        t.kind = TK::Sampler;
        t.comparison = n == "sampler_comparison";
        return t_.intern(t);
      }
      static const std::pair<const char*, TexDim> kDepth[] = {
          {"texture_depth_2d", TexDim::D2},
          {"texture_depth_2d_array", TexDim::D2Array},
          {"texture_depth_cube", TexDim::Cube},
          {"texture_depth_multisampled_2d", TexDim::D2}};
      for (const auto& [name, dim] : kDepth) {
        if (n != name) continue;
        Type t;
        t.kind = TK::Texture;
        t.dim = dim;
        t.depth = true;
        t.multisampled = n == "texture_depth_multisampled_2d";
        t.elem = f32();
        return t_.intern(t);
      }
      if (n.starts_with("texture_depth") || n == "texture_external")
        return unsupported("'" + n + "' is not supported", e->span);
      if (n.size() == 5 && n.starts_with("vec") && (n[3] >= '2' && n[3] <= '4')) {
        const char s = n[4];
        const int k = n[3] - '0';
        if (s == 'f') return t_.vec(k, f32());
        if (s == 'i') return t_.vec(k, i32());
        if (s == 'u') return t_.vec(k, u32());
        if (s == 'h') return unsupported("the f16 type is not supported", e->span);
      }
      if (n.size() == 7 && n.starts_with("mat") && n[4] == 'x' && n[3] >= '2' && n[3] <= '4' &&
          n[5] >= '2' && n[5] <= '4') {
        if (n[6] == 'f') return t_.mat(n[3] - '0', n[5] - '0', f32());
        if (n[6] == 'h') return unsupported("the f16 type is not supported", e->span);
      }
    }
    if (n == "vec2" || n == "vec3" || n == "vec4") {
      if (!want_tmpl(1, 1)) return nullptr;
      const Type* el = resolve_type(e->tmpl[0]);
      if (!el) return nullptr;
      if (!is_scalar(el)) return invalid("vector components must be scalars", e->tmpl[0]->span);
      return t_.vec(n[3] - '0', el);
    }
    if (n.size() == 6 && n.starts_with("mat") && n[4] == 'x') {
      if (!want_tmpl(1, 1)) return nullptr;
      const Type* el = resolve_type(e->tmpl[0]);
      if (!el) return nullptr;
      if (!is_float_scalar(el))
        return invalid("matrix components must be floating point", e->tmpl[0]->span);
      return t_.mat(n[3] - '0', n[5] - '0', el);
    }
    if (n == "array") {
      if (!want_tmpl(1, 2)) return nullptr;
      const Type* el = resolve_type(e->tmpl[0]);
      if (!el) return nullptr;
      if (el->kind == TK::Array && el->n == 0)
        return invalid("an array element cannot be a runtime-sized array", e->tmpl[0]->span);
      if (el->kind == TK::Sampler || el->kind == TK::Texture || el->kind == TK::StorageTexture ||
          el->kind == TK::Ptr)
        return invalid("arrays of '" + type_name(el) + "' are not allowed", e->tmpl[0]->span);
      if (el->kind == TK::Struct && el->decl->has_runtime_array)
        return invalid("an array element cannot hold a runtime-sized array", e->tmpl[0]->span);
      int count = 0;
      if (e->tmpl.size() == 2) {
        auto c = const_int(e->tmpl[1], "an array size");
        if (!c) return nullptr;
        if (*c <= 0) return invalid("an array size must be greater than 0", e->tmpl[1]->span);
        count = static_cast<int>(*c);
      }
      return t_.array(el, count);
    }
    if (n == "ptr") {
      if (!want_tmpl(2, 3)) return nullptr;
      Type t;
      t.kind = TK::Ptr;
      const std::string& sp = e->tmpl[0]->text;
      if (const auto named = named_address_space(sp))
        t.space = *named;
      else
        return invalid("unknown address space '" + sp + "'", e->tmpl[0]->span);
      if (t.space != AddressSpace::Function && t.space != AddressSpace::Private)
        return unsupported("pointers into the " + sp + " address space are not supported", e->span);
      t.elem = resolve_type(e->tmpl[1]);
      if (!t.elem) return nullptr;
      return t_.intern(t);
    }
    if (n == "atomic") return unsupported("atomic types are not supported", e->span);
    static const std::pair<const char*, TexDim> kTex[] = {{"texture_1d", TexDim::D1},
                                                          {"texture_2d", TexDim::D2},
                                                          {"texture_2d_array", TexDim::D2Array},
                                                          {"texture_3d", TexDim::D3},
                                                          {"texture_cube", TexDim::Cube},
                                                          {"texture_cube_array", TexDim::CubeArray},
                                                          {"texture_multisampled_2d", TexDim::D2}};
    for (const auto& [name, dim] : kTex) {
      if (n != name) continue;
      if (!want_tmpl(1, 1)) return nullptr;
      Type t;
      t.kind = TK::Texture;
      t.dim = dim;
      t.multisampled = n == "texture_multisampled_2d";
      t.elem = resolve_type(e->tmpl[0]);
      if (!t.elem) return nullptr;
      if (t.elem->kind != TK::F32 && t.elem->kind != TK::I32 && t.elem->kind != TK::U32)
        return invalid("texture sample type must be f32, i32 or u32", e->tmpl[0]->span);
      if (dim == TexDim::CubeArray)
        return unsupported("cube array textures are not supported", e->span);
      return t_.intern(t);
    }
    static const std::pair<const char*, TexDim> kStorage[] = {
        {"texture_storage_1d", TexDim::D1},
        {"texture_storage_2d", TexDim::D2},
        {"texture_storage_2d_array", TexDim::D2Array},
        {"texture_storage_3d", TexDim::D3}};
    for (const auto& [name, dim] : kStorage) {
      if (n != name) continue;
      if (!want_tmpl(2, 2)) return nullptr;
      Type t;
      t.kind = TK::StorageTexture;
      t.dim = dim;
      t.format = e->tmpl[0]->text;
      static const std::set<std::string, std::less<>> kFormats = {
          "rgba8unorm",  "rgba8snorm", "rgba8uint",  "rgba8sint",   "rgba16uint", "rgba16sint",
          "rgba16float", "r32uint",    "r32sint",    "r32float",    "rg32uint",   "rg32sint",
          "rg32float",   "rgba32uint", "rgba32sint", "rgba32float", "bgra8unorm"};
      if (!kFormats.contains(t.format))
        return invalid("unknown texel format '" + t.format + "'", e->tmpl[0]->span);
      if (t.format == "bgra8unorm")
        return unsupported("the bgra8unorm storage format is not supported", e->tmpl[0]->span);
      const std::string& acc = e->tmpl[1]->text;
      if (const auto named = named_access(acc))
        t.access = *named;
      else
        return invalid("unknown access mode '" + acc + "'", e->tmpl[1]->span);
      t.elem = t.format.find("uint") != std::string::npos   ? u32()
               : t.format.find("sint") != std::string::npos ? i32()
                                                            : f32();
      return t_.intern(t);
    }
    if (e->has_tmpl) return invalid("'" + n + "' does not take template arguments", e->span);
    auto it = t_.by_name.find(n);
    if (it != t_.by_name.end()) {
      if (it->second.kind == DeclKind::Struct)
        return check_struct(static_cast<StructDecl*>(it->second.ptr));
      if (it->second.kind == DeclKind::Alias)
        return check_alias(static_cast<Alias*>(it->second.ptr));
      return invalid("'" + n + "' is not a type", e->span);
    }
    return invalid("unresolved type '" + n + "'", e->span);
  }

  // Whether a name spells a type (for constructor calls).
  bool names_type(const Expr* e) {
    const std::string& n = e->text;
    if (e->has_tmpl) return n != "bitcast";
    static const std::set<std::string, std::less<>> kTypes = {
        "f32",    "i32",    "u32",    "bool",   "f16",    "vec2",   "vec3",   "vec4",   "mat2x2",
        "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "array"};
    if (kTypes.contains(n)) return true;
    if (n.size() == 5 && n.starts_with("vec") &&
        std::string_view("fiuh").find(n[4]) != std::string_view::npos)
      return true;
    if (n.size() == 7 && n.starts_with("mat") && n[4] == 'x' && (n[6] == 'f' || n[6] == 'h'))
      return true;
    auto it = t_.by_name.find(n);
    return it != t_.by_name.end() &&
           (it->second.kind == DeclKind::Struct || it->second.kind == DeclKind::Alias);
  }

  void layout_of(const Type* t, std::uint32_t& size, std::uint32_t& align) {
    switch (t->kind) {
      case TK::Bool:
      case TK::I32:
      case TK::U32:
      case TK::F32:
      case TK::AbstractInt:
      case TK::AbstractFloat:
        size = align = 4;
        return;
      case TK::F16:
        size = align = 2;
        return;
      case TK::Vec: {
        std::uint32_t s, a;
        layout_of(t->elem, s, a);
        size = s * static_cast<std::uint32_t>(t->n);
        align = t->n == 2 ? 2 * s : 4 * s;
        return;
      }
      case TK::Mat: {
        std::uint32_t s, a;
        layout_of(t_.vec(t->rows, t->elem), s, a);
        align = a;
        size = static_cast<std::uint32_t>(t->n) * round_up(a, s);
        return;
      }
      case TK::Array: {
        std::uint32_t s, a;
        layout_of(t->elem, s, a);
        align = a;
        size = std::max(1, t->n) * round_up(a, s);
        return;
      }
      case TK::Struct:
        size = t->decl->size;
        align = t->decl->align;
        return;
      default:
        size = align = 4;
        return;
    }
  }

  bool host_shareable(const Type* t) {
    switch (t->kind) {
      case TK::I32:
      case TK::U32:
      case TK::F32:
        return true;
      case TK::Vec:
      case TK::Mat:
      case TK::Array:
        return host_shareable(t->elem);
      case TK::Struct:
        return t->decl->host_shareable;
      default:
        return false;
    }
  }
  bool constructible(const Type* t) {
    switch (t->kind) {
      case TK::Bool:
      case TK::I32:
      case TK::U32:
      case TK::F32:
      case TK::AbstractInt:
      case TK::AbstractFloat:
        return true;
      case TK::Vec:
      case TK::Mat:
        return true;
      case TK::Array:
        return t->n > 0 && constructible(t->elem);
      case TK::Struct: {
        for (const Member& m : t->decl->members)
          if (!m.type || !constructible(m.type)) return false;
        return true;
      }
      default:
        return false;
    }
  }

  const Type* check_struct(StructDecl* s) {
    if (s->checking == 2) return s->type;
    Nest nest(*this, s->span);
    if (!nest.ok) return nullptr;
    if (s->checking == 1) return invalid("struct '" + s->name + "' contains itself", s->span);
    s->checking = 1;
    Type st;
    st.kind = TK::Struct;
    st.decl = s;
    s->type = t_.intern(st);
    if (s->members.empty()) return invalid("a struct must have at least one member", s->span);
    std::set<std::string> names;
    std::uint32_t offset = 0, max_align = 1;
    for (std::size_t i = 0; i < s->members.size(); ++i) {
      Member& m = s->members[i];
      if (!names.insert(m.name).second)
        return invalid("redeclaration of member '" + m.name + "'", m.span);
      m.type = resolve_type(m.type_expr);
      if (!m.type) return nullptr;
      if (m.type->kind == TK::Array && m.type->n == 0) {
        if (i + 1 != s->members.size())
          return invalid("a runtime-sized array must be the last member", m.span);
        s->has_runtime_array = true;
      }
      if (m.type->kind == TK::Struct && m.type->decl->has_runtime_array)
        return invalid("a struct holding a runtime-sized array must not be a member", m.span);
      if (m.type->kind == TK::Sampler || m.type->kind == TK::Texture ||
          m.type->kind == TK::StorageTexture || m.type->kind == TK::Ptr)
        return invalid("'" + type_name(m.type) + "' cannot be a struct member", m.type_expr->span);
      if (!host_shareable(m.type)) s->host_shareable = false;
      std::uint32_t size, align;
      layout_of(m.type, size, align);
      for (const Attr& a : m.attrs) {
        if (a.name == "align" || a.name == "size") {
          auto v = a.args.size() == 1 ? const_int(a.args[0], "@" + a.name) : std::nullopt;
          if (!v) return fail_ ? nullptr : invalid("@" + a.name + " needs one argument", a.span);
          if (a.name == "align") {
            if (*v <= 0 || (*v & (*v - 1)) != 0)
              return invalid("@align must be a power of two", a.span);
            align = static_cast<std::uint32_t>(*v);
          } else {
            if (*v < size) return invalid("@size must be at least the member's size", a.span);
            size = static_cast<std::uint32_t>(*v);
          }
        } else if (a.name == "location") {
          auto v = a.args.size() == 1 ? const_int(a.args[0], "@location") : std::nullopt;
          if (!v || *v < 0)
            return fail_ ? nullptr : invalid("@location needs a non-negative value", a.span);
          m.location = static_cast<std::uint32_t>(*v);
        } else if (a.name == "builtin") {
          if (a.args.size() != 1 || a.args[0]->kind != EK::Ident)
            return invalid("@builtin needs a name", a.span);
          m.builtin_name = a.args[0]->text;
        } else if (a.name == "interpolate") {
          if (!a.args.empty() && a.args[0]->text == "flat")
            m.flat = true;
          else if (a.args.size() > 1 || (!a.args.empty() && a.args[0]->text != "perspective"))
            return unsupported("this interpolation is not supported", a.span);
        } else if (a.name == "invariant") {
        } else {
          return invalid("attribute '@" + a.name + "' does not apply to struct members", a.span);
        }
      }
      offset = round_up(align, offset);
      m.offset = offset;
      m.size = size;
      m.align = align;
      offset += size;
      max_align = std::max(max_align, align);
    }
    s->align = max_align;
    s->size = round_up(max_align, offset);
    s->checking = 2;
    return s->type;
  }

  const Type* check_alias(Alias* a) {
    if (a->checking == 2) return a->type;
    Nest nest(*this, a->span);
    if (!nest.ok) return nullptr;
    if (a->checking == 1) return invalid("alias '" + a->name + "' refers to itself", a->span);
    a->checking = 1;
    a->type = resolve_type(a->type_expr);
    a->checking = 2;
    return a->type;
  }

  // ---- conversions ---------------------------------------------------------

  bool convertible(const Type* from, const Type* to) {
    if (from == to) return true;
    if (!from || !to) return false;
    if (is_scalar(from) && is_scalar(to)) {
      if (from->kind == TK::AbstractInt)
        return to->kind == TK::AbstractFloat || to->kind == TK::I32 || to->kind == TK::U32 ||
               to->kind == TK::F32;
      if (from->kind == TK::AbstractFloat) return to->kind == TK::F32;
      return false;
    }
    if (from->kind != to->kind) return false;
    if (from->kind == TK::Vec || from->kind == TK::Mat)
      return from->n == to->n && from->rows == to->rows && convertible(from->elem, to->elem);
    if (from->kind == TK::Array) return from->n == to->n && convertible(from->elem, to->elem);
    return false;
  }

  const Type* concrete(const Type* t) {
    if (!t) return t;
    if (t->kind == TK::AbstractInt) return i32();
    if (t->kind == TK::AbstractFloat) return f32();
    if (t->kind == TK::Vec) return t_.vec(t->n, concrete(t->elem));
    if (t->kind == TK::Mat) return t_.mat(t->n, t->rows, concrete(t->elem));
    if (t->kind == TK::Array) return t_.array(concrete(t->elem), t->n);
    return t;
  }

  const Type* with_scalar(const Type* shape, const Type* s) {
    if (shape->kind == TK::Vec) return t_.vec(shape->n, s);
    if (shape->kind == TK::Mat) return t_.mat(shape->n, shape->rows, s);
    if (shape->kind == TK::Array) return t_.array(with_scalar(shape->elem, s), shape->n);
    return s;
  }

  // Gives an abstract expression the concrete type it is used as.
  void concretize(Expr* e, const Type* to) {
    if (!e || !e->type || !to || e->type == to || !is_abstract(e->type)) return;
    if (!convertible(e->type, to)) return;
    if (e->type->kind == TK::AbstractFloat && to->kind == TK::F32) {
      if (auto v = eval(e); v && std::fabs(v->as_f()) > 3.40282346638528859812e38)
        invalid("value " + std::to_string(v->as_f()) + " cannot be represented as 'f32'", e->span);
    }
    if (e->type->kind == TK::AbstractInt && (to->kind == TK::U32 || to->kind == TK::I32)) {
      if (auto v = eval(e); v && !v->is_float) {
        const bool fits = to->kind == TK::U32 ? (v->i >= 0 && v->i <= 4294967295ll)
                                              : (v->i >= -2147483648ll && v->i <= 2147483647ll);
        if (!fits)
          invalid(
              "value " + std::to_string(v->i) + " cannot be represented as '" + type_name(to) + "'",
              e->span);
      }
    }
    e->type = to;
    switch (e->kind) {
      case EK::Paren:
        concretize(e->args[0], to);
        break;
      case EK::Unary:
        concretize(e->args[0], to);
        break;
      case EK::Binary: {
        const std::string& op = e->text;
        if (op == "<<" || op == ">>") {
          concretize(e->args[0], to);
        } else if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=" ||
                   op == "&&" || op == "||") {
        } else {
          const Type* s = to->kind == TK::Mat ? to->elem : scalar_of(to);
          for (Expr* a : e->args)
            if (a->type && s) concretize(a, with_scalar(a->type, s));
        }
        break;
      }
      case EK::Call:
        if (e->ctor) {
          e->ctor = to;
          const Type* s = to->kind == TK::Mat ? to->elem : scalar_of(to);
          for (Expr* a : e->args) {
            if (!a->type) continue;
            if (to->kind == TK::Array)
              concretize(a, to->elem);
            else if (to->kind == TK::Struct) {
            } else if (s)
              concretize(a, with_scalar(a->type, s));
          }
        } else if (e->builtin >= 0) {
          const Type* s = scalar_of(to) ? scalar_of(to) : to->kind == TK::Mat ? to->elem : nullptr;
          if (s)
            for (Expr* a : e->args)
              if (a->type && is_abstract(a->type)) concretize(a, with_scalar(a->type, s));
        }
        break;
      case EK::Index: {
        Expr* b = e->args[0];
        if (b->type && b->type->kind == TK::Vec)
          concretize(b, t_.vec(b->type->n, to));
        else if (b->type && b->type->kind == TK::Array)
          concretize(b, t_.array(to, b->type->n));
        concretize(e->args[1], i32());
        break;
      }
      case EK::Member:
        if (e->args[0]->type && e->args[0]->type->kind == TK::Vec)
          concretize(e->args[0], t_.vec(e->args[0]->type->n, scalar_of(to)));
        break;
      default:
        break;
    }
  }

  void concretize_default(Expr* e) {
    if (e && e->type) concretize(e, concrete(e->type));
  }

  // Converts `e` to `to` or fails; true on success.
  bool expect_type(Expr* e, const Type* to, std::string_view what) {
    if (!e->type) return false;
    if (!convertible(e->type, to)) {
      invalid("cannot use a value of type '" + type_name(e->type) + "' as " + std::string(what) +
                  " of type '" + type_name(to) + "'",
              e->span);
      return false;
    }
    concretize(e, to);
    return true;
  }

  // ---- scopes --------------------------------------------------------------

  std::vector<std::map<std::string, Var*, std::less<>>> scopes_;
  Func* fn_ = nullptr;
  int loops_ = 0, switches_ = 0;
  bool in_continuing_ = false;

  bool declare(Var* v) {
    auto& top = scopes_.back();
    if (top.contains(v->name)) {
      invalid("redeclaration of '" + v->name + "'", v->span);
      return false;
    }
    top[v->name] = v;
    return true;
  }

  Var* lookup_local(std::string_view name) {
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
      auto f = s->find(name);
      if (f != s->end()) return f->second;
    }
    return nullptr;
  }

  // ---- module-scope declarations -------------------------------------------

  void check_global(Var* v) {
    if (v->checking == 2) return;
    if (v->checking == 1) {
      invalid("'" + v->name + "' is defined in terms of itself", v->span);
      return;
    }
    Nest nest(*this, v->span);
    if (!nest.ok) return;
    v->checking = 1;
    // Module scope sees no locals, whichever function asked first.
    Func* saved_fn = fn_;
    auto saved_scopes = std::move(scopes_);
    scopes_.clear();
    fn_ = nullptr;
    check_global_inner(v);
    fn_ = saved_fn;
    scopes_ = std::move(saved_scopes);
  }

  void check_global_inner(Var* v) {
    const Type* declared = nullptr;
    if (v->type_expr) {
      declared = resolve_type(v->type_expr);
      if (!declared) return;
    }
    if (v->init) {
      if (!expr(v->init)) return;
      if (v->kind == VK::Const && !is_const_expr(v->init)) {
        invalid("the initializer of a const must be a constant expression", v->init->span);
        return;
      }
      if ((v->kind == VK::Override || v->kind == VK::Var) && !is_const_expr(v->init) &&
          !is_override_expr(v->init)) {
        invalid("a module-scope initializer must be a constant or override expression",
                v->init->span);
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
    v->type =
        declared ? declared : (v->kind == VK::Const ? v->init->type : concrete(v->init->type));
    if (!declared && v->kind != VK::Const) concretize(v->init, v->type);
    for (const Attr& a : v->attrs) {
      if (a.name == "group" || a.name == "binding" || a.name == "id") {
        auto n = a.args.size() == 1 ? const_int(a.args[0], "@" + a.name) : std::nullopt;
        if (!n || *n < 0) {
          if (!fail_) invalid("@" + a.name + " needs a non-negative integer", a.span);
          return;
        }
        (a.name == "group"     ? v->group
         : a.name == "binding" ? v->binding
                               : v->id) = static_cast<std::uint32_t>(*n);
        if (a.name == "id" && v->kind != VK::Override) {
          invalid("@id applies only to overrides", a.span);
          return;
        }
        if (a.name != "id" && v->kind != VK::Var) {
          invalid("@" + a.name + " applies only to resource variables", a.span);
          return;
        }
      } else {
        invalid("attribute '@" + a.name + "' does not apply to module-scope variables", a.span);
        return;
      }
    }
    if (v->kind == VK::Override && v->init && is_override_expr(v->init) && !eval(v->init)) {
      unsupported("an override whose default depends on another override is not supported",
                  v->init->span);
      return;
    }
    if (v->kind == VK::Override) {
      if (!is_scalar(v->type) || is_abstract(v->type)) {
        if (is_abstract(v->type)) v->type = concrete(v->type);
        if (!is_scalar(v->type)) {
          invalid("an override must have a scalar type", v->span);
          return;
        }
      }
    }
    if (v->kind == VK::Var) {
      const Type* t = v->type;
      const bool resource =
          t->kind == TK::Sampler || t->kind == TK::Texture || t->kind == TK::StorageTexture;
      if (resource) {
        if (v->has_space) {
          invalid("a texture or sampler variable takes no address space", v->span);
          return;
        }
        v->space = AddressSpace::Handle;
        v->access = t->kind == TK::StorageTexture ? t->access : Access::Read;
      } else if (!v->has_space) {
        invalid("a module-scope 'var' needs an address space", v->span);
        return;
      }
      if (v->space == AddressSpace::Function) {
        invalid("module-scope variables cannot be in the function address space", v->span);
        return;
      }
      const bool needs_binding =
          resource || v->space == AddressSpace::Uniform || v->space == AddressSpace::Storage;
      if (needs_binding && (!v->group || !v->binding)) {
        invalid("resource variable '" + v->name + "' needs @group and @binding", v->span);
        return;
      }
      if (!needs_binding && (v->group || v->binding)) {
        invalid("@group and @binding apply only to resource variables", v->span);
        return;
      }
      if (v->space == AddressSpace::Uniform) {
        if (!host_shareable(t) || !constructible(t)) {
          invalid("the type of a uniform variable must be host-shareable and constructible",
                  v->type_expr ? v->type_expr->span : v->span);
          return;
        }
        if (!uniform_layout_ok(t, v->type_expr ? v->type_expr->span : v->span)) return;
        v->access = Access::Read;
      }
      if (v->space == AddressSpace::Storage) {
        if (!host_shareable(t)) {
          invalid("the type of a storage variable must be host-shareable",
                  v->type_expr ? v->type_expr->span : v->span);
          return;
        }
        if (v->access == Access::Write) {
          invalid("storage buffers can be 'read' or 'read_write'", v->span);
          return;
        }
        if (has_mat2(t)) {
          unsupported("two-row matrices in buffers are not supported", v->span);
          return;
        }
      }
      if ((v->space == AddressSpace::Private || v->space == AddressSpace::Workgroup) &&
          !constructible(t) && !(v->space == AddressSpace::Workgroup && t->kind == TK::Array)) {
        invalid(
            "the type of a " + std::string(display(v->space)) + " variable must be constructible",
            v->span);
        return;
      }
      if (v->space == AddressSpace::Workgroup && v->init) {
        invalid("workgroup variables cannot have an initializer", v->init->span);
        return;
      }
    }
    v->checking = 2;
  }

  bool has_mat2(const Type* t) {
    if (t->kind == TK::Mat) return t->rows == 2;
    if (t->kind == TK::Array) return has_mat2(t->elem);
    if (t->kind == TK::Struct)
      for (const Member& m : t->decl->members)
        if (has_mat2(m.type)) return true;
    return false;
  }

  // Uniform buffers: array strides and nested structs on 16-byte boundaries.
  bool uniform_layout_ok(const Type* t, Span span) {
    if (t->kind == TK::Array) {
      std::uint32_t s, a;
      layout_of(t->elem, s, a);
      if (round_up(a, s) % 16 != 0) {
        // Valid under WGSL's standard uniform layout, but std140 would place it differently.
        unsupported(
            "uniform arrays with an element stride that is not a multiple of 16 bytes are not "
            "supported ('" +
                type_name(t) + "' has " + std::to_string(round_up(a, s)) + ")",
            span);
        return false;
      }
      return uniform_layout_ok(t->elem, span);
    }
    if (t->kind == TK::Mat && t->rows == 2) {
      unsupported("two-row matrices in uniform buffers are not supported", span);
      return false;
    }
    if (t->kind == TK::Struct) {
      const auto& ms = t->decl->members;
      for (std::size_t i = 0; i < ms.size(); ++i) {
        if (ms[i].type->kind == TK::Struct || ms[i].type->kind == TK::Array) {
          if (ms[i].offset % 16 != 0) {
            unsupported("uniform member '" + ms[i].name +
                            "' is not aligned to 16 bytes, which std140 needs",
                        ms[i].span);
            return false;
          }
          if (ms[i].type->kind == TK::Struct && i + 1 < ms.size() &&
              ms[i + 1].offset - ms[i].offset < round_up(16, ms[i].type->decl->size)) {
            unsupported("the member after '" + ms[i].name +
                            "' does not start on a 16-byte boundary, which std140 needs",
                        ms[i + 1].span);
            return false;
          }
        }
        if (!uniform_layout_ok(ms[i].type, ms[i].span)) return false;
      }
    }
    return true;
  }

  bool is_const_expr(const Expr* e) {
    switch (e->kind) {
      case EK::Literal:
        return true;
      case EK::Ident:
        return e->var && e->var->kind == VK::Const;
      case EK::Call:
        if (e->func) return false;
        if (e->builtin >= 0) {
          static const std::set<std::string, std::less<>> kNotConst = {"textureSample",
                                                                       "textureSampleLevel",
                                                                       "textureSampleBias",
                                                                       "textureSampleGrad",
                                                                       "textureLoad",
                                                                       "textureSampleCompare",
                                                                       "textureSampleCompareLevel",
                                                                       "textureStore",
                                                                       "textureDimensions",
                                                                       "textureNumLevels",
                                                                       "textureNumLayers",
                                                                       "arrayLength",
                                                                       "dpdx",
                                                                       "dpdy",
                                                                       "fwidth",
                                                                       "workgroupBarrier",
                                                                       "storageBarrier"};
          if (kNotConst.contains(e->text)) return false;
        }
        [[fallthrough]];
      default:
        for (const Expr* a : e->args)
          if (!is_const_expr(a)) return false;
        return true;
    }
  }

  // ---- expressions ---------------------------------------------------------

  Var* root_var(const Expr* e) {
    while (e && (e->kind == EK::Index || e->kind == EK::Member || e->kind == EK::Paren))
      e = e->args[0];
    if (e && e->kind == EK::Unary && e->text == "*") return root_var(e->args[0]);
    return e && e->kind == EK::Ident ? e->var : nullptr;
  }

  AddressSpace space_of(const Expr* e) {
    while (e && (e->kind == EK::Index || e->kind == EK::Member || e->kind == EK::Paren))
      e = e->args[0];
    if (e && e->kind == EK::Unary && e->text == "*")
      return e->args[0]->type ? e->args[0]->type->space : AddressSpace::Function;
    if (e && e->kind == EK::Ident && e->var) {
      if (e->var->type && e->var->type->kind == TK::Ptr) return e->var->type->space;
      return e->var->space;
    }
    return AddressSpace::Function;
  }

  const Type* expr(Expr* e) {
    if (fail_) return nullptr;
    const Type* t = expr_inner(e);
    if (!t) return nullptr;
    e->type = t;
    return t;
  }

  const Type* expr_inner(Expr* e) {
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
          return t_.scalar(TK::AbstractFloat);
        }
        if (e->suffix == 'i') {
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

  const Type* ident(Expr* e) {
    Var* v = lookup_local(e->text);
    if (!v) {
      auto it = t_.by_name.find(e->text);
      if (it == t_.by_name.end()) {
        if (names_type(e)) return invalid("cannot use type '" + e->text + "' as a value", e->span);
        return invalid("unresolved identifier '" + e->text + "'", e->span);
      }
      if (it->second.kind != DeclKind::Var)
        return invalid("'" + e->text + "' is a " +
                           (it->second.kind == DeclKind::Func ? "function" : "type") +
                           ", not a value",
                       e->span);
      v = static_cast<Var*>(it->second.ptr);
      check_global(v);
      if (fail_) return nullptr;
      if (fn_) use_global(v);
    }
    if (!v->type) return invalid("'" + e->text + "' is used before its type is known", e->span);
    e->var = v;
    if (e->has_tmpl) return invalid("'" + e->text + "' takes no template arguments", e->span);
    e->is_ref = v->kind == VK::Var;
    return v->type;
  }

  void use_global(Var* v) {
    if (v->kind == VK::Const) return;
    if (std::find(fn_->globals_used.begin(), fn_->globals_used.end(), v) == fn_->globals_used.end())
      fn_->globals_used.push_back(v);
  }

  const Type* unary(Expr* e) {
    Expr* a = e->args[0];
    const Type* t = expr(a);
    if (!t) return nullptr;
    const std::string& op = e->text;
    if (op == "&") {
      if (!a->is_ref)
        return invalid("cannot take the address of a value that is not a variable", e->span);
      if (a->kind == EK::Member && !a->swizzle.empty())
        return invalid("cannot take the address of a vector component", e->span);
      Type p;
      p.kind = TK::Ptr;
      p.elem = t;
      p.space = space_of(a);
      if (p.space != AddressSpace::Function && p.space != AddressSpace::Private) {
        if (t->kind == TK::Array && t->n == 0) {
          p.space = AddressSpace::Storage;
          return t_.intern(p);
        }
        return unsupported("pointers into the " + std::string(display(p.space)) +
                               " address space are not supported",
                           e->span);
      }
      return t_.intern(p);
    }
    if (op == "*") {
      if (t->kind != TK::Ptr)
        return invalid("cannot dereference a value of type '" + type_name(t) + "'", e->span);
      e->is_ref = true;
      return t->elem;
    }
    const Type* s = scalar_of(t);
    if (op == "-") {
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
  const Type* common(const Type* a, const Type* b) {
    if (convertible(a, b)) return b;
    if (convertible(b, a)) return a;
    // abstract-int with abstract-float
    if (is_abstract(a) && is_abstract(b)) {
      const Type* fa = with_scalar(a, t_.scalar(TK::AbstractFloat));
      if (convertible(a, fa) && convertible(b, fa)) return fa;
    }
    return nullptr;
  }

  const Type* binary(Expr* e) {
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
      if (lt->kind != TK::Bool || rt->kind != TK::Bool) return no_op();
      return boolean();
    }
    if (op == "<<" || op == ">>") {
      const Type* ls = scalar_of(lt);
      if (!ls || !is_int_scalar(ls)) return no_op();
      const Type* want = with_scalar(lt, u32());
      if (!convertible(rt, want)) return no_op();
      concretize(r, want);
      if (is_abstract(lt) && !is_abstract(rt)) concretize(l, with_scalar(lt, i32()));
      if (auto amount = eval(r);
          amount && !is_abstract(l->type) && (amount->i < 0 || amount->i >= 32))
        return invalid("shift amount " + std::to_string(amount->i) + " must be less than 32",
                       r->span);
      return l->type;
    }
    const bool arith = op == "+" || op == "-" || op == "*" || op == "/" || op == "%";
    if (arith) {
      // Matrix arithmetic.
      if (lt->kind == TK::Mat || rt->kind == TK::Mat) {
        if (op == "*") {
          if (lt->kind == TK::Mat && rt->kind == TK::Mat && lt->n == rt->rows) {
            concretize(l, concrete(lt));
            concretize(r, concrete(rt));
            return t_.mat(rt->n, lt->rows, concrete(lt->elem));
          }
          if (lt->kind == TK::Mat && rt->kind == TK::Vec && rt->n == lt->n &&
              convertible(rt->elem, lt->elem)) {
            concretize(r, t_.vec(rt->n, lt->elem));
            return t_.vec(lt->rows, lt->elem);
          }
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
        if ((op == "+" || op == "-") && lt == rt) return lt;
        return no_op();
      }
      const Type* ls = scalar_of(lt);
      const Type* rs = scalar_of(rt);
      if (!ls || !rs || ls->kind == TK::Bool || rs->kind == TK::Bool) return no_op();
      if (lt->kind == TK::Vec && rt->kind == TK::Vec && lt->n != rt->n) return no_op();
      const Type* s = common(ls, rs);
      if (!s) return no_op();
      const Type* result = lt->kind == TK::Vec   ? t_.vec(lt->n, s)
                           : rt->kind == TK::Vec ? t_.vec(rt->n, s)
                                                 : s;
      if ((op == "/" || op == "%") && is_int_scalar(s))
        if (auto d = eval(r); d && !d->is_float && d->i == 0 && eval(l))
          return invalid("integer division by zero in a constant expression", e->span);
      concretize(l, with_scalar(lt, s));
      concretize(r, with_scalar(rt, s));
      return result;
    }
    const bool cmp = op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
    const bool bits = op == "&" || op == "|" || op == "^";
    if (cmp || bits) {
      const Type* c = common(lt, rt);
      if (!c) return no_op();
      const Type* s = scalar_of(c);
      if (!s) return no_op();
      if (cmp && s->kind == TK::Bool && op != "==" && op != "!=") return no_op();
      if (bits && !(is_int_scalar(s) || (s->kind == TK::Bool && op != "^"))) return no_op();
      if (bits && s->kind == TK::Bool && c->kind == TK::Vec)
        return unsupported("bitwise operators on boolean vectors are not supported", e->span);
      if (cmp && (!is_abstract(lt) || !is_abstract(rt))) {
        concretize(l, c);
        concretize(r, c);
      } else if (!cmp) {
        concretize(l, c);
        concretize(r, c);
      }
      if (cmp) return c->kind == TK::Vec ? t_.vec(c->n, boolean()) : boolean();
      return c;
    }
    return invalid("unknown operator '" + op + "'", e->span);
  }

  const Type* index(Expr* e) {
    Expr* b = e->args[0];
    const Type* bt = expr(b);
    if (!bt) return nullptr;
    const Type* it = expr(e->args[1]);
    if (!it) return nullptr;
    bool through_ptr = false;
    if (bt->kind == TK::Ptr) {
      bt = bt->elem;
      through_ptr = true;
    }
    if (!is_int_scalar(it))
      return invalid("an index must be an i32 or u32, not '" + type_name(it) + "'",
                     e->args[1]->span);
    if (it->kind == TK::AbstractInt) concretize(e->args[1], i32());
    e->is_ref = b->is_ref || through_ptr;
    int size = 0;
    const Type* out = nullptr;
    if (bt->kind == TK::Vec) {
      size = bt->n;
      out = bt->elem;
    } else if (bt->kind == TK::Mat) {
      size = bt->n;
      out = t_.vec(bt->rows, bt->elem);
    } else if (bt->kind == TK::Array) {
      size = bt->n;
      out = bt->elem;
    } else
      return invalid("cannot index a value of type '" + type_name(bt) + "'", e->span);
    if (auto v = eval(e->args[1]); v && !v->is_float && size > 0 && (v->i < 0 || v->i >= size))
      return invalid(
          "index " + std::to_string(v->i) + " is out of bounds for '" + type_name(bt) + "'",
          e->args[1]->span);
    return out;
  }

  const Type* member(Expr* e) {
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
      const bool use_rgba = rgba.find(s[0]) != std::string_view::npos;
      const std::string_view set = use_rgba ? rgba : xyzw;
      for (char c : s) {
        const auto k = set.find(c);
        if (k == std::string_view::npos)
          return invalid("invalid vector swizzle '" + s + "'", e->span);
        if (static_cast<int>(k) >= bt->n)
          return invalid("swizzle '" + s + "' reaches beyond '" + type_name(bt) + "'", e->span);
        e->swizzle.push_back(static_cast<int>(k));
      }
      // A swizzle without repeated components names memory it can be assigned through.
      const std::set<int> distinct(e->swizzle.begin(), e->swizzle.end());
      e->is_ref = (b->is_ref || through_ptr) && distinct.size() == e->swizzle.size();
      return s.size() == 1 ? bt->elem : t_.vec(static_cast<int>(s.size()), bt->elem);
    }
    return invalid("a value of type '" + type_name(bt) + "' has no members", e->span);
  }

  const Type* call(Expr* e) {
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
    return builtin(e);
  }

  const Type* user_call(Expr* e, Func* f) {
    if (f->stage) return invalid("entry point '" + f->name + "' cannot be called", e->span);
    if (fn_ == f)
      return invalid("recursion is not allowed ('" + f->name + "' calls itself)", e->span);
    check_func(f);
    if (fail_) return nullptr;
    if (f->checking) return invalid("recursion is not allowed ('" + f->name + "')", e->span);
    e->func = f;
    if (e->args.size() != f->params.size())
      return invalid("'" + f->name + "' takes " + std::to_string(f->params.size()) + " argument" +
                         (f->params.size() == 1 ? "" : "s") + ", not " +
                         std::to_string(e->args.size()),
                     e->span);
    for (std::size_t i = 0; i < e->args.size(); ++i) {
      if (!expr(e->args[i])) return nullptr;
      if (!expect_type(e->args[i], f->params[i]->type, "argument " + std::to_string(i + 1)))
        return nullptr;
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
      for (Var* g : f->globals_used) use_global(g);
    }
    return f->ret ? f->ret : t_.scalar(TK::Void);
  }

  const Type* constructor(Expr* e) {
    // The constructed type; templates may be left for inference.
    const std::string& n = e->text;
    const Type* t = nullptr;
    const bool partial = !e->has_tmpl && (n == "vec2" || n == "vec3" || n == "vec4" ||
                                          n == "array" || (n.size() == 6 && n.starts_with("mat")));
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
          const Type* c = common(el, a->type);
          if (!c) return invalid("array elements must have one type", a->span);
          el = c;
        }
        t = t_.array(el, static_cast<int>(e->args.size()));
      } else {
        const Type* s = nullptr;
        for (Expr* a : e->args) {
          const Type* as = a->type->kind == TK::Mat ? a->type->elem : scalar_of(a->type);
          if (!as)
            return invalid("cannot construct '" + n + "' from '" + type_name(a->type) + "'",
                           a->span);
          if (!s)
            s = as;
          else if (!(s = common(s, as)))
            return invalid("mixed component types in '" + n + "'", a->span);
        }
        if (n.starts_with("vec"))
          t = t_.vec(n[3] - '0', s);
        else {
          if (!is_float_scalar(s))
            s = s->kind == TK::AbstractInt ? t_.scalar(TK::AbstractFloat) : nullptr;
          if (!s) return invalid("matrix components must be floating point", e->span);
          t = t_.mat(n[3] - '0', n[5] - '0', s);
        }
      }
    }
    e->ctor = t;
    // Check the arguments against the type.
    const auto& args = e->args;
    if (args.empty()) {
      if (!constructible(t))
        return invalid("'" + type_name(t) + "' cannot be constructed", e->span);
      return t;
    }
    if (is_scalar(t)) {
      if (args.size() != 1 || !is_scalar(args[0]->type))
        return invalid("a conversion to '" + type_name(t) + "' takes one scalar", e->span);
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
              "cannot convert '" + type_name(args[0]->type) + "' to '" + type_name(t) + "'",
              e->span);
        if (is_abstract(args[0]->type) && convertible(args[0]->type, t))
          concretize(args[0], t);
        else
          concretize_default(args[0]);
        return t;
      }
      if (args.size() == 1 && is_scalar(args[0]->type)) {
        if (!convertible(args[0]->type, t->elem) && args[0]->type != t->elem)
          return invalid(
              "cannot construct '" + type_name(t) + "' from '" + type_name(args[0]->type) + "'",
              args[0]->span);
        concretize(args[0], t->elem);
        return t;
      }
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
        return invalid("'" + type_name(t) + "' needs " + std::to_string(t->n) +
                           " components, got " + std::to_string(count),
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
      if (args.size() != ms.size())
        return invalid("'" + t->decl->name + "' has " + std::to_string(ms.size()) +
                           " members, got " + std::to_string(args.size()) + " values",
                       e->span);
      for (std::size_t i = 0; i < args.size(); ++i)
        if (!expect_type(args[i], ms[i].type, "member '" + ms[i].name + "'")) return nullptr;
      return t;
    }
    return invalid("'" + type_name(t) + "' cannot be constructed", e->span);
  }

  const Type* resolve_type_of_call(Expr* e) {
    Expr tmp = *e;
    tmp.kind = EK::Ident;
    tmp.args.clear();
    return resolve_type(&tmp);
  }

  // ---- built-in functions --------------------------------------------------

  const Type* builtin(Expr* e) {
    const std::string& n = e->text;
    auto& args = e->args;
    if (n == "bitcast") {
      if (!e->has_tmpl || e->tmpl.size() != 1)
        return invalid("bitcast needs a target type", e->span);
      const Type* to = resolve_type(e->tmpl[0]);
      if (!to) return nullptr;
      if (args.size() != 1 || !expr(args[0]))
        return fail_ ? nullptr : invalid("bitcast takes one argument", e->span);
      concretize_default(args[0]);
      const Type* from = args[0]->type;
      const Type* fs = scalar_of(from);
      const Type* ts = scalar_of(to);
      if (!fs || !ts || fs->kind == TK::Bool || ts->kind == TK::Bool ||
          (from->kind == TK::Vec) != (to->kind == TK::Vec) ||
          (from->kind == TK::Vec && from->n != to->n))
        return invalid("cannot bitcast '" + type_name(from) + "' to '" + type_name(to) + "'",
                       e->span);
      e->builtin = 0;
      e->ctor = nullptr;
      return to;
    }
    if (e->has_tmpl) return invalid("'" + n + "' takes no template arguments", e->span);
    for (Expr* a : args)
      if (!expr(a)) return nullptr;
    auto arity = [&](std::size_t lo, std::size_t hi) {
      if (args.size() < lo || args.size() > hi) {
        invalid(
            "'" + n + "' takes " +
                (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
                " argument" + (hi == 1 ? "" : "s") + ", not " + std::to_string(args.size()),
            e->span);
        return false;
      }
      return true;
    };
    auto no_match = [&]() {
      std::string sig;
      for (std::size_t i = 0; i < args.size(); ++i)
        sig += (i ? ", " : "") + type_name(args[i]->type);
      return invalid("no matching call to '" + n + "(" + sig + ")'", e->span);
    };
    // Unifies all arguments to one numeric type; returns it.
    auto unify = [&](std::size_t from, std::size_t to_excl) -> const Type* {
      const Type* t = args[from]->type;
      for (std::size_t i = from + 1; i < to_excl; ++i) {
        t = common(t, args[i]->type);
        if (!t) return nullptr;
      }
      for (std::size_t i = from; i < to_excl; ++i) concretize(args[i], t);
      return t;
    };
    auto float_type = [&](const Type* t) -> const Type* {
      if (!t) return nullptr;
      const Type* s = scalar_of(t);
      if (!s) return nullptr;
      if (s->kind == TK::AbstractInt) {
        const Type* ft = with_scalar(t, t_.scalar(TK::AbstractFloat));
        return ft;
      }
      return is_float_scalar(s) ? t : nullptr;
    };
    e->builtin = 1;
    static const std::set<std::string, std::less<>> kFloat1 = {
        "acos",       "asin",         "atan",     "ceil",     "cos",        "cosh",
        "degrees",    "exp",          "exp2",     "floor",    "fract",      "inverseSqrt",
        "log",        "log2",         "radians",  "round",    "saturate",   "sin",
        "sinh",       "sqrt",         "tan",      "tanh",     "trunc",      "acosh",
        "asinh",      "atanh",        "dpdx",     "dpdy",     "fwidth",     "dpdxCoarse",
        "dpdyCoarse", "fwidthCoarse", "dpdxFine", "dpdyFine", "fwidthFine", "quantizeToF16"};
    if (kFloat1.contains(n)) {
      if (!arity(1, 1)) return nullptr;
      const Type* t = float_type(args[0]->type);
      if (!t) return no_match();
      if (n.starts_with("dp") || n.starts_with("fwidth")) t = concrete(t);
      concretize(args[0], t);
      if (n == "quantizeToF16") return unsupported("'quantizeToF16' is not supported", e->span);
      return t;
    }
    if (n == "abs" || n == "sign") {
      if (!arity(1, 1)) return nullptr;
      const Type* s = scalar_of(args[0]->type);
      if (!s || s->kind == TK::Bool || (n == "sign" && s->kind == TK::U32)) return no_match();
      return args[0]->type;
    }
    if (n == "min" || n == "max" || n == "clamp") {
      if (!arity(n == "clamp" ? 3 : 2, n == "clamp" ? 3 : 2)) return nullptr;
      const Type* t = unify(0, args.size());
      if (!t || !scalar_of(t) || scalar_of(t)->kind == TK::Bool) return no_match();
      return t;
    }
    if (n == "pow" || n == "atan2" || n == "step" || n == "fma" || n == "smoothstep" ||
        n == "reflect" || n == "distance" || n == "dot") {
      const std::size_t k = (n == "fma" || n == "smoothstep") ? 3 : 2;
      if (!arity(k, k)) return nullptr;
      const Type* t = unify(0, k);
      if (n == "dot") {
        if (!t || t->kind != TK::Vec || t->elem->kind == TK::Bool) return no_match();
        return t->elem;
      }
      t = float_type(t);
      if (!t) return no_match();
      for (Expr* a : args) concretize(a, t);
      if (n == "reflect" && t->kind != TK::Vec) return no_match();
      if (n == "distance") return scalar_of(t);
      return t;
    }
    if (n == "mix") {
      if (!arity(3, 3)) return nullptr;
      const Type* all =
          common(common(args[0]->type, args[1]->type) ? common(args[0]->type, args[1]->type)
                                                      : args[0]->type,
                 args[2]->type);
      if (all && common(args[0]->type, args[1]->type)) {
        const Type* t = float_type(all);
        if (!t) return no_match();
        for (Expr* a : args) concretize(a, t);
        return t;
      }
      const Type* t = float_type(unify(0, 2));
      if (!t || t->kind != TK::Vec) return no_match();
      concretize(args[0], t);
      concretize(args[1], t);
      if (!convertible(args[2]->type, t->elem)) return no_match();
      concretize(args[2], t->elem);
      return t;
    }
    if (n == "select") {
      if (!arity(3, 3)) return nullptr;
      const Type* t = unify(0, 2);
      const Type* c = args[2]->type;
      if (!t || !(c->kind == TK::Bool || (c->kind == TK::Vec && c->elem->kind == TK::Bool &&
                                          t->kind == TK::Vec && t->n == c->n)))
        return no_match();
      if (!is_scalar(t) && t->kind != TK::Vec) return no_match();
      return t;
    }
    if (n == "length" || n == "normalize") {
      if (!arity(1, 1)) return nullptr;
      const Type* t = float_type(args[0]->type);
      if (!t || (n == "normalize" && t->kind != TK::Vec)) return no_match();
      concretize(args[0], t);
      return n == "length" ? scalar_of(t) : t;
    }
    if (n == "faceForward") {
      if (!arity(3, 3)) return nullptr;
      const Type* t = float_type(unify(0, 3));
      if (!t || t->kind != TK::Vec) return no_match();
      for (Expr* a : args) concretize(a, t);
      return t;
    }
    if (n == "refract") {
      if (!arity(3, 3)) return nullptr;
      const Type* t = float_type(unify(0, 2));
      if (!t || t->kind != TK::Vec) return no_match();
      concretize(args[0], t);
      concretize(args[1], t);
      if (!expect_type(args[2], t->elem, "the ratio")) return nullptr;
      return t;
    }
    if (n == "cross") {
      if (!arity(2, 2)) return nullptr;
      const Type* t = float_type(unify(0, 2));
      if (!t || t->kind != TK::Vec || t->n != 3) return no_match();
      return t;
    }
    if (n == "determinant" || n == "transpose") {
      if (!arity(1, 1)) return nullptr;
      const Type* t = args[0]->type;
      if (t->kind != TK::Mat || (n == "determinant" && t->n != t->rows)) return no_match();
      concretize_default(args[0]);
      t = args[0]->type;
      return n == "determinant" ? t->elem : t_.mat(t->rows, t->n, t->elem);
    }
    if (n == "any" || n == "all") {
      if (!arity(1, 1)) return nullptr;
      const Type* s = scalar_of(args[0]->type);
      if (!s || s->kind != TK::Bool) return no_match();
      return boolean();
    }
    if (n == "countOneBits" || n == "reverseBits" || n == "firstLeadingBit" ||
        n == "firstTrailingBit") {
      if (!arity(1, 1)) return nullptr;
      const Type* s = scalar_of(args[0]->type);
      if (!s || !is_int_scalar(s)) return no_match();
      concretize_default(args[0]);
      return args[0]->type;
    }
    if (n == "extractBits" || n == "insertBits") {
      const std::size_t k = n == "extractBits" ? 3 : 4;
      if (!arity(k, k)) return nullptr;
      const Type* t = n == "insertBits" ? unify(0, 2) : args[0]->type;
      if (!t || !scalar_of(t) || !is_int_scalar(scalar_of(t))) return no_match();
      concretize(args[0], concrete(t));
      if (n == "insertBits") concretize(args[1], concrete(t));
      for (std::size_t i = k - 2; i < k; ++i)
        if (!expect_type(args[i], u32(), "a bit count")) return nullptr;
      return concrete(t);
    }
    if (n == "ldexp") {
      if (!arity(2, 2)) return nullptr;
      const Type* t = float_type(args[0]->type);
      if (!t) return no_match();
      concretize(args[0], concrete(t));
      if (!expect_type(args[1], with_scalar(t, i32()), "an exponent")) return nullptr;
      return concrete(t);
    }
    if (n == "pack4x8unorm" || n == "pack4x8snorm" || n == "pack2x16float" ||
        n == "pack2x16unorm" || n == "pack2x16snorm") {
      if (!arity(1, 1)) return nullptr;
      const int k = n.starts_with("pack4") ? 4 : 2;
      if (!expect_type(args[0], t_.vec(k, f32()), "the value")) return nullptr;
      return u32();
    }
    if (n == "unpack4x8unorm" || n == "unpack4x8snorm" || n == "unpack2x16float" ||
        n == "unpack2x16unorm" || n == "unpack2x16snorm") {
      if (!arity(1, 1)) return nullptr;
      if (!expect_type(args[0], u32(), "the value")) return nullptr;
      return t_.vec(n.starts_with("unpack4") ? 4 : 2, f32());
    }
    if (n == "arrayLength") {
      if (!arity(1, 1)) return nullptr;
      const Type* t = args[0]->type;
      if (t->kind != TK::Ptr || t->elem->kind != TK::Array || t->elem->n != 0) return no_match();
      return u32();
    }
    if (n == "workgroupBarrier" || n == "storageBarrier" || n == "textureBarrier") {
      if (!arity(0, 0)) return nullptr;
      return t_.scalar(TK::Void);
    }
    if (n.starts_with("texture")) return texture_builtin(e);
    static const std::set<std::string, std::less<>> kKnownUnsupported = {
        "modf",
        "frexp",
        "atomicLoad",
        "atomicStore",
        "atomicAdd",
        "atomicSub",
        "atomicMax",
        "atomicMin",
        "atomicAnd",
        "atomicOr",
        "atomicXor",
        "atomicExchange",
        "atomicCompareExchangeWeak",
        "countLeadingZeros",
        "countTrailingZeros",
        "dot4U8Packed",
        "dot4I8Packed",
        "pack4xI8",
        "pack4xU8",
        "unpack4xI8",
        "unpack4xU8",
        "workgroupUniformLoad",
        "subgroupAdd",
        "subgroupBroadcast",
        "pack4xI8Clamp",
        "pack4xU8Clamp",
        "pack2x16snorm"};
    if (kKnownUnsupported.contains(n))
      return unsupported("the built-in function '" + n + "' is not supported", e->span);
    return invalid("unresolved function '" + n + "'", e->span);
  }

  const Type* texture_builtin(Expr* e) {
    const std::string& n = e->text;
    auto& args = e->args;
    auto no_match = [&]() {
      std::string sig;
      for (std::size_t i = 0; i < args.size(); ++i)
        sig += (i ? ", " : "") + type_name(args[i]->type);
      return invalid("no matching call to '" + n + "(" + sig + ")'", e->span);
    };
    if (n == "textureGather" || n == "textureGatherCompare" || n == "textureSampleBaseClampToEdge")
      return unsupported("the built-in function '" + n + "' is not supported", e->span);
    if (args.empty()) return no_match();
    const Type* tex = args[0]->type;
    const bool sampled = tex->kind == TK::Texture;
    const bool storage = tex->kind == TK::StorageTexture;
    if (!sampled && !storage) return no_match();
    const int coord_n = tex->dim == TexDim::D1                                 ? 1
                        : (tex->dim == TexDim::D3 || tex->dim == TexDim::Cube) ? 3
                                                                               : 2;
    const bool arrayed = tex->dim == TexDim::D2Array;
    auto coords_f = [&](Expr* a) {
      return expect_type(a, coord_n == 1 ? f32() : t_.vec(coord_n, f32()), "coordinates");
    };
    auto coords_i = [&](Expr* a) {
      const int k = tex->dim == TexDim::Cube ? 2 : coord_n;
      const Type* s = scalar_of(a->type);
      if (!s || !is_int_scalar(s) ||
          (k == 1 ? a->type->kind == TK::Vec : (a->type->kind != TK::Vec || a->type->n != k))) {
        no_match();
        return false;
      }
      concretize(a, with_scalar(a->type, i32()));
      return true;
    };
    auto int_arg = [&](Expr* a) {
      if (!is_int_scalar(a->type)) {
        no_match();
        return false;
      }
      concretize(a, i32());
      return true;
    };
    // Depth textures read as one f32.
    const Type* vec4 = tex->depth ? f32() : t_.vec(4, tex->elem ? tex->elem : f32());
    if (n == "textureSampleCompare" || n == "textureSampleCompareLevel") {
      if (!sampled || !tex->depth || tex->multisampled) return no_match();
      if (args.size() < 4 || args[1]->type->kind != TK::Sampler || !args[1]->type->comparison)
        return no_match();
      if (!coords_f(args[2])) return nullptr;
      std::size_t i = 3;
      if (arrayed) {
        if (!int_arg(args[i])) return nullptr;
        ++i;
      }
      if (args.size() <= i || !expect_type(args[i], f32(), "the depth reference"))
        return fail_ ? nullptr : no_match();
      ++i;
      if (args.size() == i + 1) {
        if (tex->dim == TexDim::Cube) return no_match();
        if (!is_const_expr(args[i]))
          return invalid("a texture offset must be a constant expression", args[i]->span);
        if (!expect_type(args[i], t_.vec(2, i32()), "an offset")) return nullptr;
        ++i;
      }
      if (args.size() != i) return no_match();
      return f32();
    }
    if (n == "textureSample" || n == "textureSampleLevel" || n == "textureSampleBias" ||
        n == "textureSampleGrad") {
      if (!sampled || tex->multisampled || tex->elem->kind != TK::F32) return no_match();
      if (tex->depth && (n == "textureSampleBias" || n == "textureSampleGrad")) return no_match();
      if (args.size() < 3 || args[1]->type->kind != TK::Sampler || args[1]->type->comparison)
        return no_match();
      if (!coords_f(args[2])) return nullptr;
      std::size_t i = 3;
      if (arrayed) {
        if (args.size() <= i || !int_arg(args[i])) return fail_ ? nullptr : no_match();
        ++i;
      }
      const std::size_t extra = n == "textureSampleGrad" ? 2 : n == "textureSample" ? 0 : 1;
      if (args.size() < i + extra) return no_match();
      for (std::size_t k = 0; k < extra; ++k, ++i) {
        if (tex->depth && n == "textureSampleLevel") {
          if (!int_arg(args[i])) return nullptr;  // depth levels are integers
          continue;
        }
        const Type* want =
            n == "textureSampleGrad" ? (coord_n == 1 ? f32() : t_.vec(coord_n, f32())) : f32();
        if (!expect_type(args[i], want, "an argument")) return nullptr;
      }
      if (args.size() == i + 1) {
        if (tex->dim == TexDim::Cube) return no_match();
        if (!is_const_expr(args[i]))
          return invalid("a texture offset must be a constant expression", args[i]->span);
        if (!expect_type(args[i], coord_n == 1 ? i32() : t_.vec(coord_n, i32()), "an offset"))
          return nullptr;
        ++i;
      }
      if (args.size() != i) return no_match();
      return vec4;
    }
    if (n == "textureLoad") {
      if (args.size() < 2 || !coords_i(args[1])) return fail_ ? nullptr : no_match();
      std::size_t i = 2;
      if (arrayed) {
        if (args.size() <= i || !int_arg(args[i])) return fail_ ? nullptr : no_match();
        ++i;
      }
      if (sampled) {
        if (args.size() != i + 1 || !int_arg(args[i])) return fail_ ? nullptr : no_match();
        if (tex->dim == TexDim::Cube) return no_match();
      } else {
        if (args.size() != i) return no_match();
        if (tex->access == Access::Write)
          return invalid("cannot load from a write-only storage texture", e->span);
      }
      return vec4;
    }
    if (n == "textureStore") {
      if (!storage) return no_match();
      if (tex->access == Access::Read)
        return invalid("cannot store to a read-only storage texture", e->span);
      if (args.size() < 3 || !coords_i(args[1])) return fail_ ? nullptr : no_match();
      std::size_t i = 2;
      if (arrayed) {
        if (!int_arg(args[i])) return nullptr;
        ++i;
      }
      if (args.size() != i + 1) return no_match();
      if (!expect_type(args[i], vec4, "the value")) return nullptr;
      return t_.scalar(TK::Void);
    }
    if (n == "textureDimensions") {
      if (args.size() > 2 ||
          (args.size() == 2 && (storage || tex->multisampled || !int_arg(args[1]))))
        return fail_ ? nullptr : no_match();
      const int k = tex->dim == TexDim::D1 ? 1 : tex->dim == TexDim::D3 ? 3 : 2;
      return k == 1 ? u32() : t_.vec(k, u32());
    }
    if (n == "textureNumLevels" || n == "textureNumLayers" || n == "textureNumSamples") {
      if (args.size() != 1) return no_match();
      if (n == "textureNumLayers" && !arrayed) return no_match();
      if (n == "textureNumLevels" && (!sampled || tex->multisampled)) return no_match();
      if (n == "textureNumSamples" && !tex->multisampled) return no_match();
      return u32();
    }
    return invalid("unresolved function '" + n + "'", e->span);
  }

  // ---- statements ----------------------------------------------------------

  void check_func(Func* f) {
    if (f->checked || f->checking) return;
    Nest nest(*this, f->span);
    if (!nest.ok) return;
    f->checking = true;
    Func* saved_fn = fn_;
    auto saved_scopes = std::move(scopes_);
    scopes_.clear();
    const int saved_loops = loops_, saved_switches = switches_;
    loops_ = switches_ = 0;
    fn_ = f;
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
      invalid("missing return at the end of '" + f->name + "'",
              Span{f->span.offset, f->span.length});
    fn_ = saved_fn;
    scopes_ = std::move(saved_scopes);
    loops_ = saved_loops;
    switches_ = saved_switches;
    f->checking = false;
    f->checked = true;
  }

  void io_attrs(const std::vector<Attr>& attrs, std::optional<std::uint32_t>& location,
                std::string& builtin, bool& flat, bool plain_function) {
    for (const Attr& a : attrs) {
      if (plain_function && (a.name == "location" || a.name == "builtin")) {
        invalid("attribute '@" + a.name + "' applies only to entry points", a.span);
        return;
      }
      if (a.name == "location") {
        auto v = a.args.size() == 1 ? const_int(a.args[0], "@location") : std::nullopt;
        if (!v || *v < 0) {
          if (!fail_) invalid("@location needs a non-negative value", a.span);
          return;
        }
        location = static_cast<std::uint32_t>(*v);
      } else if (a.name == "builtin") {
        if (a.args.size() != 1 || a.args[0]->kind != EK::Ident) {
          invalid("@builtin needs a name", a.span);
          return;
        }
        builtin = a.args[0]->text;
      } else if (a.name == "interpolate") {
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

  bool always_returns(const std::vector<Stmt*>& body) {
    for (const Stmt* s : body) {
      if (s->kind == SK::Return) return true;
      if (s->kind == SK::Block && always_returns(s->body)) return true;
      if (s->kind == SK::If && !s->else_body.empty() && always_returns(s->body) &&
          always_returns(s->else_body))
        return true;
      if (s->kind == SK::Switch) {
        bool all = true, has_default = false;
        for (const Case& c : s->cases) {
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

  bool breaks(const std::vector<Stmt*>& body) {
    for (const Stmt* s : body) {
      if (s->kind == SK::Break) return true;
      if (s->kind == SK::Block && breaks(s->body)) return true;
      if (s->kind == SK::If && (breaks(s->body) || breaks(s->else_body))) return true;
    }
    return false;
  }

  void stmts(std::vector<Stmt*>& body) {
    for (Stmt* s : body) {
      if (fail_) return;
      stmt(s);
    }
  }

  void scoped(std::vector<Stmt*>& body) {
    scopes_.emplace_back();
    stmts(body);
    scopes_.pop_back();
  }

  bool condition(Expr* c) {
    if (!expr(c)) return false;
    if (c->type->kind != TK::Bool) {
      invalid("a condition must be a bool, not '" + type_name(c->type) + "'", c->span);
      return false;
    }
    return true;
  }

  void assignable(Expr* lhs) {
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
    Var* v = root_var(lhs);
    if (v && v->global &&
        (v->space == AddressSpace::Uniform ||
         (v->space == AddressSpace::Storage && v->access == Access::Read) ||
         v->space == AddressSpace::Handle))
      invalid("cannot assign to '" + v->name + "': it is read-only", lhs->span);
  }

  void stmt(Stmt* s) {
    switch (s->kind) {
      case SK::Block:
        scoped(s->body);
        return;
      case SK::Decl:
        local_decl(s->var);
        return;
      case SK::Assign: {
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
        Expr tmp;
        tmp.kind = EK::Binary;
        tmp.text = s->op;
        tmp.args = {s->a, s->b};
        tmp.span = s->span;
        Expr lhs_copy = *s->a;
        tmp.args[0] = &lhs_copy;
        const Type* t = binary(&tmp);
        if (!t) return;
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
        if (!s->a && !exits(s->body, false)) {
          invalid("loop does not exit", s->span);
          return;
        }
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
        if (!exits(s->body, false) && !exits(s->continuing, false)) {
          invalid("loop does not exit", s->span);
          return;
        }
        ++loops_;
        scopes_.emplace_back();
        stmts(s->body);
        if (s->has_continuing) {
          const bool saved = in_continuing_;
          in_continuing_ = true;
          scopes_.emplace_back();
          for (std::size_t i = 0; i < s->continuing.size() && !fail_; ++i) {
            Stmt* c = s->continuing[i];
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
            unsupported("'continue' in a loop whose continuing block uses the body's declarations is not supported", s->span);
        }
        scopes_.pop_back();
        --loops_;
        return;
      }
      case SK::Switch: {
        if (!expr(s->a)) return;
        const Type* t = s->a->type;
        if (!is_int_scalar(t)) {
          invalid("a switch selector must be an i32 or u32", s->a->span);
          return;
        }
        bool has_default = false;
        std::vector<const Type*> sel_types{t};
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
        t = concrete(t);
        concretize(s->a, t);
        for (Case& c : s->cases)
          for (Expr* sel : c.selectors)
            if (sel) concretize(sel, t);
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
      case SK::BreakIf:
        invalid("'break if' must be the last statement of a continuing block", s->span);
        return;
      case SK::Continue:
        if (loops_ == 0)
          invalid("'continue' outside a loop", s->span);
        else if (in_continuing_)
          invalid("'continue' is not allowed in a continuing block", s->span);
        return;
      case SK::Return: {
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
  bool exits(const std::vector<Stmt*>& body, bool nested) {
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

  bool continuing_reads_body(Stmt* loop) {
    std::set<const Var*> declared;
    for (const Stmt* b : loop->body)
      if (b->kind == SK::Decl) declared.insert(b->var);
    bool reads = false;
    std::function<void(Expr*)> walk = [&](Expr* e) {
      if (!e) return;
      if (e->kind == EK::Ident && declared.contains(e->var)) reads = true;
      for (Expr* a : e->args) walk(a);
    };
    walk_stmts(loop->continuing, walk);
    return reads;
  }

  bool contains_continue(const std::vector<Stmt*>& body) {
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

  void local_decl(Var* v) {
    const Type* declared = nullptr;
    if (v->type_expr) {
      declared = resolve_type(v->type_expr);
      if (!declared) return;
    }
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
    v->type =
        declared ? declared : (v->kind == VK::Const ? v->init->type : concrete(v->init->type));
    if (!declared && v->kind != VK::Const) concretize(v->init, v->type);
    if (v->kind == VK::Var && !constructible(v->type)) {
      invalid("the type of a function variable must be constructible", v->span);
      return;
    }
    if (v->kind == VK::Let && v->type->kind != TK::Ptr && !constructible(v->type)) {
      invalid("'let' cannot hold a value of type '" + type_name(v->type) + "'", v->span);
      return;
    }
    if (v->type->kind == TK::Ptr && v->kind == VK::Let) {
      unsupported("pointer-valued 'let' declarations are not supported", v->span);
      return;
    }
    declare(v);
  }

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
                bool flat, const std::string& name, Span span, std::vector<IoItem>& out) {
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

  void check_io(const std::vector<IoItem>& items, Stage stage, bool input) {
    std::set<std::uint32_t> locations;
    std::set<std::string> builtins;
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
        if (it.builtin == "sample_mask" || it.builtin == "clip_distances" ||
            it.builtin.starts_with("subgroup")) {
          unsupported("@builtin(" + it.builtin + ") is not supported", it.span);
          return;
        }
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
        if (stage == Stage::Compute) {
          invalid("compute shaders have no @location inputs", it.span);
          return;
        }
        const Type* s = scalar_of(it.type);
        if (!s || s->kind == TK::Bool) {
          invalid("@location values must be numeric scalars or vectors", it.span);
          return;
        }
        const bool inter_stage =
            (stage == Stage::Vertex && !input) || (stage == Stage::Fragment && input);
        if (inter_stage && is_int_scalar(s) && !it.flat) {
          invalid("integer values between stages need @interpolate(flat)", it.span);
          return;
        }
        if (!locations.insert(*it.location).second) {
          invalid("@location(" + std::to_string(*it.location) + ") appears twice", it.span);
          return;
        }
      }
    }
  }

  void check_entry(Func* f) {
    std::vector<IoItem> in, out;
    for (Var* p : f->params)
      if (!io_items(p->type, p->location, p->builtin_name, p->flat, p->name, p->span, in)) return;
    check_io(in, *f->stage, true);
    if (fail_) return;
    if (f->ret) {
      if (f->stage == Stage::Compute) {
        invalid("compute entry points cannot return a value", f->ret_expr->span);
        return;
      }
      bool flat = false;
      for (const Attr& a : f->ret_attrs)
        if (a.name == "interpolate" && !a.args.empty() && a.args[0]->text == "flat") flat = true;
      if (!io_items(f->ret, f->ret_location, f->ret_builtin, flat, "the return value",
                    f->ret_expr->span, out))
        return;
      check_io(out, *f->stage, false);
      if (fail_) return;
    }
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
      if (!g->group || !g->binding) continue;
      auto [it, fresh] = bindings.emplace(std::make_pair(*g->group, *g->binding), g);
      if (!fresh) {
        invalid("'" + g->name + "' and '" + it->second->name + "' use the same @group(" +
                    std::to_string(*g->group) + ") @binding(" + std::to_string(*g->binding) + ")",
                g->span);
        return;
      }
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
        invalid("workgroup variable '" + g->name + "' can only be used in compute shaders",
                g->span);
        return;
      }
    if (f->stage != Stage::Fragment) {
      Span where;
      std::string what;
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

  void collect_globals(Func* f, std::vector<Var*>& out) {
    for (Var* g : f->globals_used)
      if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
  }

  bool find_call(Func* f, const std::set<std::string, std::less<>>& names, Span& where,
                 std::string& what) {
    bool found = false;
    std::function<void(Expr*)> walk_e = [&](Expr* e) {
      if (!e || found) return;
      if (e->kind == EK::Call && e->builtin >= 0 && names.contains(e->text)) {
        found = true;
        where = e->span;
        what = e->text;
        return;
      }
      if (e->kind == EK::Call && e->func) {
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

  bool find_discard(Func* f, Span& where) {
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

  void walk_stmts(std::vector<Stmt*>& body, const std::function<void(Expr*)>& fe) {
    for (Stmt* s : body) {
      fe(s->a);
      fe(s->b);
      if (s->var) fe(s->var->init);
      if (s->init) {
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

  Uni builtin_input(const std::string& b) {
    static const std::set<std::string, std::less<>> kUniform = {"workgroup_id", "num_workgroups"};
    return Uni{!kUniform.contains(b), 0};
  }

  void analyse(Func* f) {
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
          for (const Member& m : p->type->decl->members)
            u = u | (m.builtin_name.empty() ? Uni{true, 0} : builtin_input(m.builtin_name));
          uvars_[p] = u;
        }
      } else {
        uvars_[p] = Uni{false, i < 64 ? (1ull << i) : 0};
      }
    }
    ustmts(f->body);
  }

  Uni uexpr(Expr* e) {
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
        return it == uvars_.end() ? Uni{} : it->second;
      }
      case EK::Call: {
        Uni u;
        std::vector<Uni> args;
        for (Expr* a : e->args) args.push_back(uexpr(a));
        for (const Uni& a : args) u = u | a;
        if (e->func) {
          Func* f = e->func;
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
            if (Var* v = root_var(e->args[i]);
                v && !v->global && f->params[i]->type->kind == TK::Ptr)
              uvars_[v] = uvars_[v] | r | cf_ | fn_taint_;
          return r;
        }
        if (e->builtin >= 0) {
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

  void require_uniform(const Uni& need, Span span, const std::string& what) {
    if (need.nu) {
      invalid(what + " must only be called from uniform control flow", span);
      return;
    }
    // Callers must reach this function in uniform control flow, and pass
    // uniform values for the parameters the requirement depends on.
    ufn_->requires_uniform = true;
    ufn_->param_uniform_mask |= need.mask;
  }

  void assign_to(Expr* lhs, const Uni& value) {
    Var* v = root_var(lhs);
    if (!v || v->global) return;
    const bool whole = lhs->kind == EK::Ident;
    Uni u = value | cf_ | fn_taint_;
    if (!whole) u = u | uvars_[v];
    uvars_[v] = u;
  }

  void ustmts(const std::vector<Stmt*>& body) {
    for (Stmt* s : body) {
      if (fail_) return;
      ustmt(s);
    }
  }

  void uloop(Stmt* s) {
    const Uni saved_cf = cf_;
    const Uni saved_exit = loop_exit_;
    loop_exit_ = Uni{};
    for (int pass = 0; pass < 4 && !fail_; ++pass) {
      auto before = uvars_;
      const Uni before_exit = loop_exit_;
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

  void ustmt(Stmt* s) {
    switch (s->kind) {
      case SK::Block:
        ustmts(s->body);
        return;
      case SK::Decl:
        if (s->var->init)
          uvars_[s->var] =
              uexpr(s->var->init) | (s->var->kind == VK::Var ? cf_ | fn_taint_ : Uni{});
        else
          uvars_[s->var] = cf_ | fn_taint_;
        return;
      case SK::Assign:
      case SK::Compound: {
        Uni v = uexpr(s->b);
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
        fn_taint_ = fn_taint_ | cf_;
        return;
      }
      default:
        return;
    }
  }

  void uexpr_index_parts(Expr* e) {
    while (e && (e->kind == EK::Index || e->kind == EK::Member || e->kind == EK::Paren)) {
      if (e->kind == EK::Index) uexpr(e->args[1]);
      e = e->args[0];
    }
  }

  // ---- reflection ----------------------------------------------------------

  void reflect(Reflection& r) {
    r.entry_points.clear();
    r.overrides.clear();
    r.globals.clear();
    r.structs.clear();
    std::set<std::uint32_t> used_ids;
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
          r.entry_points.push_back(EntryPoint{
              f->name, *f->stage,
              f->stage == Stage::Compute ? f->wg : std::array<std::uint32_t, 3>{0, 0, 0}});
      } else if (d.kind == DeclKind::Var) {
        Var* v = static_cast<Var*>(d.ptr);
        if (v->kind == VK::Override) {
          if (!v->id) {
            while (used_ids.contains(next_id)) ++next_id;
            v->id = next_id;
            used_ids.insert(next_id);
          }
          Override o{v->name, v->id, type_name(v->type), std::nullopt};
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
        StructLayout l{s->name, s->size, s->align, {}};
        for (const Member& m : s->members)
          l.members.push_back(StructMember{m.name, type_name(m.type), m.offset, m.size, m.align});
        r.structs.push_back(std::move(l));
      }
    }
  }

  Tree& t_;
  std::optional<Failure> fail_;
};

}  // namespace

std::optional<Failure> check_tree(Tree& tree, Reflection& reflection) {
  Checker c(tree);
  return c.run(reflection);
}

Reflection declarations_of(const Tree& tree) {
  Reflection r;
  auto text = [&](const Expr* e) {
    return e ? tree.source.substr(e->span.offset, e->span.length) : std::string();
  };
  auto literal = [](const std::vector<Attr>& attrs,
                    std::string_view name) -> std::optional<std::uint32_t> {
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
        if (st) r.entry_points.push_back(EntryPoint{f->name, *st, {0, 0, 0}});
      }
    } else if (d.kind == DeclKind::Var) {
      const Var* v = static_cast<const Var*>(d.ptr);
      if (v->kind == VK::Override) {
        r.overrides.push_back(
            Override{v->name, literal(v->attrs, "id"), text(v->type_expr), std::nullopt});
      } else if (v->kind == VK::Var) {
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
