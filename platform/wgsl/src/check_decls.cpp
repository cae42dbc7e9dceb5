// Checks of types and module-scope declarations: type expressions, struct
// layouts, aliases, conversions between types, scopes and global variables.
#include <algorithm>
#include <cmath>

#include "check.hpp"

namespace wgsl::detail {

// ---- types ---------------------------------------------------------------

const Type* Checker::resolve_type(Expr* e) {
  // Null is the failure result of this function, and a null expression yields it without a
  // message. Callers therefore test the result before reading any field of the type.
  if (!e) return nullptr;
  if (e->kind != EK::Ident) return invalid("expected a type", e->span);
  const std::string& n = e->text;
  // Checks that the template argument count lies between lo and hi, both included, and fails as
  // well when there is no list at all. The branches below index e->tmpl directly, so each must
  // call this first; "array" passes 1 and 2 because its size is optional.
  auto want_tmpl = [&](std::size_t lo, std::size_t hi) {
    if (!e->has_tmpl || e->tmpl.size() < lo || e->tmpl.size() > hi) {
      invalid("'" + n + "' needs " + std::to_string(lo) + (lo == hi ? "" : " or more") +
                  " template argument" + (lo == 1 && hi == 1 ? "" : "s"),
              e->span);
      return false;
    }
    return true;
  };
  // Names that are complete without template arguments. Something like f32<i32> skips this whole
  // block, matches none of the templated names and ends at the "does not take template arguments"
  // error near the end.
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
      // Types go through the intern table because the checker compares them by pointer:
      // convertible accepts two samplers, textures or structs only when both are the same Type
      // object.
      return t_.intern(t);
    }
    static const std::pair<const char*, TexDim> kDepth[] = {
        {"texture_depth_2d", TexDim::D2},
        {"texture_depth_2d_array", TexDim::D2Array},
        {"texture_depth_cube", TexDim::Cube},
        {"texture_depth_multisampled_2d", TexDim::D2}};
    // The multisampled entry shares dimension D2 with plain texture_depth_2d, so the multisampled
    // flag set below is what tells the two types apart. The element is f32 for each depth texture.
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
    // This prefix test has to follow the table loop, since it would also match the four names
    // accepted there. A name such as texture_depth_cube_array is thereby reported as unsupported
    // instead of unresolved.
    if (n.starts_with("texture_depth") || n == "texture_external")
      return unsupported("'" + n + "' is not supported", e->span);
    // The length test comes first so that n[3] and n[4] exist. For vec3f, k is 3 and the suffix f
    // picks f32. A suffix outside f, i, u and h falls through, so a declared type with such a name
    // is still found by the lookup at the end.
    if (n.size() == 5 && n.starts_with("vec") && (n[3] >= '2' && n[3] <= '4')) {
      const char s = n[4];
      const int k = n[3] - '0';
      if (s == 'f') return t_.vec(k, f32());
      if (s == 'i') return t_.vec(k, i32());
      if (s == 'u') return t_.vec(k, u32());
      if (s == 'h') return unsupported("the f16 type is not supported", e->span);
    }
    // The first digit is the column count and the second the number of rows: mat4x3f has 4 columns
    // of 3 components each. The mat constructor takes them in that order.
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
    // A length of 0 marks a runtime-sized array. It has no fixed stride, so it cannot be repeated
    // as an element, whether directly or hidden inside a struct, which the has_runtime_array test
    // below catches.
    if (el->kind == TK::Array && el->n == 0)
      return invalid("an array element cannot be a runtime-sized array", e->tmpl[0]->span);
    if (el->kind == TK::Sampler || el->kind == TK::Texture || el->kind == TK::StorageTexture ||
        el->kind == TK::Ptr)
      return invalid("arrays of '" + type_name(el) + "' are not allowed", e->tmpl[0]->span);
    if (el->kind == TK::Struct && el->decl->has_runtime_array)
      return invalid("an array element cannot hold a runtime-sized array", e->tmpl[0]->span);
    // Zero stays in place when no size is written and means runtime-sized. A written size must be
    // above 0, so array<f32, 0> is an error and cannot turn into a runtime-sized array.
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
    // The address space is read as a bare word and not resolved as a type; only the second
    // argument goes through resolve_type.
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
    // Cube arrays are listed in the table although they are refused, so a wrong argument count or
    // sample type is reported before this message.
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
    // Texel format and access mode are plain words, so their text is matched against known names
    // and never passed to resolve_type.
    t.format = e->tmpl[0]->text;
    static const std::set<std::string, std::less<>> kFormats = {
        "rgba8unorm",  "rgba8snorm", "rgba8uint",  "rgba8sint",   "rgba16uint", "rgba16sint",
        "rgba16float", "r32uint",    "r32sint",    "r32float",    "rg32uint",   "rg32sint",
        "rg32float",   "rgba32uint", "rgba32sint", "rgba32float", "bgra8unorm"};
    if (!kFormats.contains(t.format))
      return invalid("unknown texel format '" + t.format + "'", e->tmpl[0]->span);
    // The format is kept in kFormats so that it reaches this message; without that entry it would
    // be reported as an unknown format.
    if (t.format == "bgra8unorm")
      return unsupported("the bgra8unorm storage format is not supported", e->tmpl[0]->span);
    const std::string& acc = e->tmpl[1]->text;
    if (const auto named = named_access(acc))
      t.access = *named;
    else
      return invalid("unknown access mode '" + acc + "'", e->tmpl[1]->span);
    // The element type follows from the format name: rgba16uint gives u32, r32sint gives i32, and
    // the unorm, snorm and float formats fall through to f32.
    t.elem = t.format.find("uint") != std::string::npos   ? u32()
             : t.format.find("sint") != std::string::npos ? i32()
                                                          : f32();
    return t_.intern(t);
  }
  if (e->has_tmpl) return invalid("'" + n + "' does not take template arguments", e->span);
  // Declared structs and aliases are checked on demand when first named, so a declaration may use
  // one that appears later in the source. Both checks remember their result, which makes repeated
  // lookups cheap.
  auto it = t_.by_name.find(n);
  if (it != t_.by_name.end()) {
    if (it->second.kind == DeclKind::Struct)
      return check_struct(static_cast<StructDecl*>(it->second.ptr));
    if (it->second.kind == DeclKind::Alias) return check_alias(static_cast<Alias*>(it->second.ptr));
    return invalid("'" + n + "' is not a type", e->span);
  }
  return invalid("unresolved type '" + n + "'", e->span);
}

// Whether a name spells a type (for constructor calls).
bool Checker::names_type(const Expr* e) {
  const std::string& n = e->text;
  // With a template list, a call such as vec3<f32>(...) is a constructor. The exception is
  // bitcast<T>(x), where the list names the target type of a built-in operation.
  if (e->has_tmpl) return n != "bitcast";
  static const std::set<std::string, std::less<>> kTypes = {
      "f32",    "i32",    "u32",    "bool",   "f16",    "vec2",   "vec3",   "vec4",   "mat2x2",
      "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "array"};
  // f16 counts as a type name here, as do the names ending in h below. Refusing them is left to
  // resolve_type, which has a specific message for them.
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

// Computes byte size and alignment recursively, with both results returned through the reference
// parameters. A struct's numbers are read from its declaration, so check_struct must have finished
// with it before its layout is asked for.
void Checker::layout_of(const Type* t, std::uint32_t& size, std::uint32_t& align) {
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
      // Three-component vectors are aligned like four-component ones: vec3<f32> has size 12 and
      // alignment 16, while vec2<f32> has 8 for both.
      align = t->n == 2 ? 2 * s : 4 * s;
      return;
    }
    case TK::Mat: {
      std::uint32_t s, a;
      // A matrix is laid out as an array of its columns, each a vector of t->rows components. For
      // mat3x3<f32> a column has size 12 and alignment 16, so the stride is 16 and the matrix
      // takes 48 bytes.
      layout_of(t_.vec(t->rows, t->elem), s, a);
      align = a;
      size = static_cast<std::uint32_t>(t->n) * round_up(a, s);
      return;
    }
    case TK::Array: {
      std::uint32_t s, a;
      layout_of(t->elem, s, a);
      align = a;
      // The stride is the element size rounded up to its alignment: array<vec3<f32>, 4> takes 4 *
      // 16 = 64 bytes. A runtime-sized array has n equal to 0 and is counted as one element, so a
      // struct ending in one gets the size it has with a single element.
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

// Tells whether a type may live in a uniform or storage buffer; check_global_inner enforces it.
// Bool, samplers, textures and pointers end in the default branch. For structs the answer was
// collected by check_struct, one member at a time.
bool Checker::host_shareable(const Type* t) {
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
bool Checker::constructible(const Type* t) {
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
      // A runtime-sized array has n equal to 0 and fails here, and so does a struct that ends in
      // one. This is how such types are kept out of uniform variables.
      return t->n > 0 && constructible(t->elem);
    case TK::Struct: {
      // A member type is null while the struct is still being resolved, so it is tested before the
      // recursive call.
      for (const Member& m : t->decl->members)
        if (!m.type || !constructible(m.type)) return false;
      return true;
    }
    default:
      return false;
  }
}

// Resolves the members, assigns offsets and caches the result in the declaration. The checking
// field is 1 while members are being resolved and 2 once size and alignment are final. Coming back
// at 1 from a member's type means the struct would contain itself, which has no finite size.
const Type* Checker::check_struct(StructDecl* s) {
  if (s->checking == 2) return s->type;
  Nest nest(*this, s->span);
  if (!nest.ok) return nullptr;
  if (s->checking == 1) return invalid("struct '" + s->name + "' contains itself", s->span);
  s->checking = 1;
  Type st;
  st.kind = TK::Struct;
  st.decl = s;
  // The type is interned before the members are known. It holds only a pointer to the declaration,
  // so members, size and alignment filled in later are visible through it.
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
      // Nothing may follow a runtime-sized array, because the offset of the next member would
      // depend on a length unknown here.
      if (i + 1 != s->members.size())
        return invalid("a runtime-sized array must be the last member", m.span);
      s->has_runtime_array = true;
    }
    // Such a struct is refused as a member even in last place, unlike a bare runtime-sized array.
    if (m.type->kind == TK::Struct && m.type->decl->has_runtime_array)
      return invalid("a struct holding a runtime-sized array must not be a member", m.span);
    if (m.type->kind == TK::Sampler || m.type->kind == TK::Texture ||
        m.type->kind == TK::StorageTexture || m.type->kind == TK::Ptr)
      return invalid("'" + type_name(m.type) + "' cannot be a struct member", m.type_expr->span);
    // A single member that is not host-shareable rules out the whole struct. Structs that contain
    // this one pick that up through the same flag.
    if (!host_shareable(m.type)) s->host_shareable = false;
    std::uint32_t size, align;
    // The natural layout is computed first and the attributes then adjust it, so @size is compared
    // with the size the member needs by its type.
    layout_of(m.type, size, align);
    for (const Attr& a : m.attrs) {
      if (a.name == "align" || a.name == "size") {
        auto v = a.args.size() == 1 ? const_int(a.args[0], "@" + a.name) : std::nullopt;
        // const_int may already have reported an error, in which case fail_ is set and a second
        // message is held back. The other attributes that take an integer use the same pattern.
        if (!v) return fail_ ? nullptr : invalid("@" + a.name + " needs one argument", a.span);
        if (a.name == "align") {
          // A power of two has a single bit set, so v & (v - 1) is 0: 16 & 15 gives 0, while 12 &
          // 11 gives 8 and is refused. The test for v <= 0 is needed because 0 would pass the bit
          // test.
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
        // Only flat is recorded. An empty list or a lone perspective is accepted without setting
        // anything, since that is WGSL's default interpolation.
        if (!a.args.empty() && a.args[0]->text == "flat")
          m.flat = true;
        else if (a.args.size() > 1 || (!a.args.empty() && a.args[0]->text != "perspective"))
          return unsupported("this interpolation is not supported", a.span);
      } else if (a.name == "invariant") {
      } else {
        return invalid("attribute '@" + a.name + "' does not apply to struct members", a.span);
      }
    }
    // For members f32, vec3<f32>, f32: the first takes offset 0 and ends at 4, the vector is moved
    // up to 16 and ends at 28, and the last fits at 28 and ends at 32. The struct then has
    // alignment 16 and size 32.
    offset = round_up(align, offset);
    m.offset = offset;
    m.size = size;
    m.align = align;
    offset += size;
    max_align = std::max(max_align, align);
  }
  s->align = max_align;
  // The end is padded to the largest member alignment, so consecutive structs in an array stay
  // aligned.
  s->size = round_up(max_align, offset);
  s->checking = 2;
  return s->type;
}

// An alias has no type of its own; the result is the very type it stands for, so alias and target
// compare equal by pointer. The state is set to 2 even when resolving fails, so later uses get
// null back without another attempt.
const Type* Checker::check_alias(Alias* a) {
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

bool Checker::convertible(const Type* from, const Type* to) {
  if (from == to) return true;
  if (!from || !to) return false;
  // Only abstract scalars convert. An abstract integer may become an abstract float, i32, u32 or
  // f32, an abstract float only f32, and concrete scalars never convert into each other. Vectors,
  // matrices and arrays apply the same rule to their elements when the dimensions match.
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

// Picks the default for a type that nothing else decides: abstract integers become i32 and
// abstract floats f32, at any depth. An array of 2 vec3 of abstract float becomes array<vec3<f32>,
// 2>.
const Type* Checker::concrete(const Type* t) {
  if (!t) return t;
  if (t->kind == TK::AbstractInt) return i32();
  if (t->kind == TK::AbstractFloat) return f32();
  if (t->kind == TK::Vec) return t_.vec(t->n, concrete(t->elem));
  if (t->kind == TK::Mat) return t_.mat(t->n, t->rows, concrete(t->elem));
  if (t->kind == TK::Array) return t_.array(concrete(t->elem), t->n);
  return t;
}

// Keeps the dimensions of one type and replaces its scalar. Operands and arguments need this
// because they can differ in shape from the result while sharing its scalar type. A shape that is
// not a vector, matrix or array gives the scalar itself.
const Type* Checker::with_scalar(const Type* shape, const Type* s) {
  if (shape->kind == TK::Vec) return t_.vec(shape->n, s);
  if (shape->kind == TK::Mat) return t_.mat(shape->n, shape->rows, s);
  if (shape->kind == TK::Array) return t_.array(with_scalar(shape->elem, s), shape->n);
  return s;
}

// Gives an abstract expression the concrete type it is used as.
void Checker::concretize(Expr* e, const Type* to) {
  // Expressions that are already concrete are left alone, which also ends the recursion at
  // concrete parts of a larger expression.
  if (!e || !e->type || !to || e->type == to || !is_abstract(e->type)) return;
  if (!convertible(e->type, to)) return;
  // The range checks must run before e->type is overwritten, since they depend on the abstract
  // type. They look at scalars only; the components of a vector are checked when the recursion
  // reaches the constructor's arguments.
  if (e->type->kind == TK::AbstractFloat && to->kind == TK::F32) {
    if (auto v = eval(e); v && std::fabs(v->as_f()) > 3.40282346638528859812e38)
      invalid("value " + std::to_string(v->as_f()) + " cannot be represented as 'f32'", e->span);
  }
  if (e->type->kind == TK::AbstractInt && (to->kind == TK::U32 || to->kind == TK::I32)) {
    if (auto v = eval(e); v && !v->is_float) {
      // The bounds are inclusive: 4294967295 fits u32 but not i32, and -1 fits i32 but not u32. A
      // value that eval cannot produce is not range checked here.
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
      // Only the left operand of a shift takes the result type; the shift count has a type of its
      // own. Comparisons and logical operators in the next branch yield bool, so the result type
      // says nothing about their operands.
      if (op == "<<" || op == ">>") {
        concretize(e->args[0], to);
      } else if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=" ||
                 op == "&&" || op == "||") {
      } else {
        // Each operand keeps its own shape and takes only the scalar. In an abstract vec3 times 2
        // used as vec3<f32>, the literal becomes f32, not vec3<f32>.
        const Type* s = to->kind == TK::Mat ? to->elem : scalar_of(to);
        for (Expr* a : e->args)
          if (a->type && s) concretize(a, with_scalar(a->type, s));
      }
      break;
    }
    case EK::Call:
      if (e->ctor) {
        // The constructor's recorded type is updated along with e->type so that the two agree.
        e->ctor = to;
        const Type* s = to->kind == TK::Mat ? to->elem : scalar_of(to);
        // Array arguments take the element type, and struct arguments are left as they are. For
        // vectors and matrices each argument keeps its shape: in vec4(vec2(1, 2), 3, 4) used as
        // vec4<f32>, the inner vector becomes vec2<f32> and the two numbers f32.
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
      // The wanted type is that of one element, so the base is given the same length with that
      // element type. The index is independent of it and becomes i32 if it is still abstract.
      Expr* b = e->args[0];
      if (b->type && b->type->kind == TK::Vec)
        concretize(b, t_.vec(b->type->n, to));
      else if (b->type && b->type->kind == TK::Array)
        concretize(b, t_.array(to, b->type->n));
      concretize(e->args[1], i32());
      break;
    }
    case EK::Member:
      // A swizzle can be narrower than its base, so the width comes from the base and only the
      // scalar from the target: vec4(1, 2, 3, 4).xy used as vec2<f32> makes the base vec4<f32>.
      if (e->args[0]->type && e->args[0]->type->kind == TK::Vec)
        concretize(e->args[0], t_.vec(e->args[0]->type->n, scalar_of(to)));
      break;
    default:
      break;
  }
}

// For expressions whose context asks for no particular type: 3 becomes i32 and 1.5 becomes f32.
void Checker::concretize_default(Expr* e) {
  if (e && e->type) concretize(e, concrete(e->type));
}

// Converts `e` to `to` or fails; true on success.
bool Checker::expect_type(Expr* e, const Type* to, std::string_view what) {
  // Without a type there is nothing to compare, so this returns false and adds no message.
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

bool Checker::declare(Var* v) {
  // Only the innermost scope is searched, so a name may shadow one from an outer scope but not
  // repeat within its own. At least one scope must be open, because back() on an empty list is
  // undefined.
  auto& top = scopes_.back();
  if (top.contains(v->name)) {
    invalid("redeclaration of '" + v->name + "'", v->span);
    return false;
  }
  top[v->name] = v;
  return true;
}

Var* Checker::lookup_local(std::string_view name) {
  // Scopes are walked from the innermost outwards, so a shadowing variable is found first. Null
  // means that no open scope has the name.
  for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
    auto f = s->find(name);
    if (f != s->end()) return f->second;
  }
  return nullptr;
}

// ---- module-scope declarations -------------------------------------------

void Checker::check_global(Var* v) {
  // State 2 means done and 1 means in progress. A variable whose initializer leads back to itself,
  // as in const a = b and const b = a, arrives here at 1 and is reported, which stops endless
  // recursion.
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
  // A moved-from container may hold anything valid, so it is cleared explicitly to start with no
  // scopes.
  scopes_.clear();
  fn_ = nullptr;
  // The inner function returns early in many places. Keeping it separate means the saved function
  // and scopes are restored on every one of those paths.
  check_global_inner(v);
  fn_ = saved_fn;
  scopes_ = std::move(saved_scopes);
}

void Checker::check_global_inner(Var* v) {
  const Type* declared = nullptr;
  if (v->type_expr) {
    declared = resolve_type(v->type_expr);
    if (!declared) return;
  }
  if (v->init) {
    if (!expr(v->init)) return;
    // A const needs a value known at compile time, whereas an override or var may also build on
    // overrides. The initializer has to pass expr first, since is_const_expr reads what name
    // resolution stored in it.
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
  // A const without a declared type may stay abstract, so const k = 3 can serve as f32 in one
  // place and u32 in another. Other kinds need one fixed type: var<private> x = 3 becomes i32, and
  // the next line gives the initializer that type too.
  v->type = declared ? declared : (v->kind == VK::Const ? v->init->type : concrete(v->init->type));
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
  // An override default must fold to a value here. One such as 2 * 3 does, while a default that
  // eval cannot compute is refused.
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
      // Textures and samplers get the handle space implicitly. Access comes from the type for
      // storage textures and is read for the rest.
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
    // The rule holds both ways: resources and uniform or storage buffers need both @group and
    // @binding, and variables in other spaces may have neither.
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
      // Host-shareability alone would admit a runtime-sized array; the constructible test excludes
      // it. Storage variables below skip that test, so their type may end in one.
      if (!host_shareable(t) || !constructible(t)) {
        invalid("the type of a uniform variable must be host-shareable and constructible",
                v->type_expr ? v->type_expr->span : v->span);
        return;
      }
      // uniform_layout_ok reports its own error, so a plain return is enough.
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
      invalid("the type of a " + std::string(display(v->space)) + " variable must be constructible",
              v->span);
      return;
    }
    if (v->space == AddressSpace::Workgroup && v->init) {
      invalid("workgroup variables cannot have an initializer", v->init->span);
      return;
    }
  }
  // Reached only when each check above has passed, so state 2 also means that the type, address
  // space and bindings are settled.
  v->checking = 2;
}

bool Checker::has_mat2(const Type* t) {
  // Rows count here, not columns: mat4x2 is caught and mat2x4 is not.
  if (t->kind == TK::Mat) return t->rows == 2;
  if (t->kind == TK::Array) return has_mat2(t->elem);
  if (t->kind == TK::Struct)
    for (const Member& m : t->decl->members)
      if (has_mat2(m.type)) return true;
  return false;
}

// Uniform buffers: array strides and nested structs on 16-byte boundaries.
bool Checker::uniform_layout_ok(const Type* t, Span span) {
  if (t->kind == TK::Array) {
    std::uint32_t s, a;
    layout_of(t->elem, s, a);
    // array<f32, 4> has a stride of 4 and is refused, while array<vec3<f32>, 2> has 12 rounded up
    // to 16 and passes.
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
  // std140 pads each matrix column to 16 bytes, while layout_of packs two-component columns at 8:
  // mat2x2<f32> takes 16 bytes here but 32 there.
  if (t->kind == TK::Mat && t->rows == 2) {
    unsupported("two-row matrices in uniform buffers are not supported", span);
    return false;
  }
  if (t->kind == TK::Struct) {
    const auto& ms = t->decl->members;
    for (std::size_t i = 0; i < ms.size(); ++i) {
      if (ms[i].type->kind == TK::Struct || ms[i].type->kind == TK::Array) {
        if (ms[i].offset % 16 != 0) {
          unsupported(
              "uniform member '" + ms[i].name + "' is not aligned to 16 bytes, which std140 needs",
              ms[i].span);
          return false;
        }
        // std140 pads a nested struct to a multiple of 16. With a struct of size 8 at offset 16, a
        // following f32 would sit at 24, only 8 bytes on where 16 are needed, so it is refused. A
        // last member has no successor to misplace.
        if (ms[i].type->kind == TK::Struct && i + 1 < ms.size() &&
            ms[i + 1].offset - ms[i].offset < round_up(16, ms[i].type->decl->size)) {
          unsupported("the member after '" + ms[i].name +
                          "' does not start on a 16-byte boundary, which std140 needs",
                      ms[i + 1].span);
          return false;
        }
      }
      // Nested types are checked recursively with the member's own span, so the error points at
      // the member involved.
      if (!uniform_layout_ok(ms[i].type, ms[i].span)) return false;
    }
  }
  return true;
}

// Works on expressions that expr has already resolved, as it relies on the var, func and builtin
// fields. An identifier counts only if it names a const, and a call to a user function never does.
bool Checker::is_const_expr(const Expr* e) {
  switch (e->kind) {
    case EK::Literal:
      return true;
    case EK::Ident:
      return e->var && e->var->kind == VK::Const;
    case EK::Call:
      if (e->func) return false;
      if (e->builtin >= 0) {
        // Built-ins that read resources, take derivatives or synchronize have no value at compile
        // time, even with constant arguments. Other built-ins go on to the argument check.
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
      // Any other expression is constant when all its operands are. One without operands, such as
      // vec3f(), passes.
      for (const Expr* a : e->args)
        if (!is_const_expr(a)) return false;
      return true;
  }
}

}  // namespace wgsl::detail
