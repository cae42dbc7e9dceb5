// Interned types and their names.
#include "ast.hpp"

namespace wgsl::detail {

// Maps WGSL keywords to enums, classifies types, spells them out again and builds them. The
// builders on Tree fill in a Type and pass it to intern, which hands back the entry already stored
// for an equal type, so types of one Tree can be compared by pointer. The predicates and type_name
// read kind first, since it decides which other fields matter. Keyword lookups return nullopt for
// unknown names; "handle" is among these, although display can print that space.
std::optional<AddressSpace> named_address_space(std::string_view name) {
  if (name == "function") return AddressSpace::Function;
  if (name == "private") return AddressSpace::Private;
  if (name == "workgroup") return AddressSpace::Workgroup;
  if (name == "uniform") return AddressSpace::Uniform;
  if (name == "storage") return AddressSpace::Storage;
  return std::nullopt;
}

std::optional<Access> named_access(std::string_view name) {
  if (name == "read") return Access::Read;
  if (name == "write") return Access::Write;
  if (name == "read_write") return Access::ReadWrite;
  return std::nullopt;
}

bool is_scalar(const Type* t) {
  switch (t->kind) {
    case TK::Bool:
    case TK::I32:
    case TK::U32:
    case TK::F32:
    case TK::F16:
    case TK::AbstractInt:
    case TK::AbstractFloat:
      return true;
    default:
      return false;
  }
}
bool is_numeric_scalar(const Type* t) { return is_scalar(t) && t->kind != TK::Bool; }
bool is_float_scalar(const Type* t) {
  return t->kind == TK::F32 || t->kind == TK::F16 || t->kind == TK::AbstractFloat;
}
bool is_int_scalar(const Type* t) {
  return t->kind == TK::I32 || t->kind == TK::U32 || t->kind == TK::AbstractInt;
}
// Looks through vectors, matrices and arrays, so an array of vectors of abstract-int is abstract
// too.
bool is_abstract(const Type* t) {
  if (t->kind == TK::AbstractInt || t->kind == TK::AbstractFloat) return true;
  if ((t->kind == TK::Vec || t->kind == TK::Mat || t->kind == TK::Array) && t->elem)
    return is_abstract(t->elem);
  return false;
}
// Matrices, arrays and other composites give nullptr, so callers must check the result.
const Type* scalar_of(const Type* t) {
  if (t->kind == TK::Vec) return t->elem;
  return is_scalar(t) ? t : nullptr;
}

namespace {
// Indexed by TexDim.
constexpr const char* kTexDimNames[] = {"1d", "2d", "2d_array", "3d", "cube", "cube_array"};
}  // namespace

// A null type prints as "?", also when nested, as in "vec3<?>".
std::string type_name(const Type* t) {
  if (!t) return "?";
  switch (t->kind) {
    case TK::Void:
      return "void";
    case TK::Bool:
      return "bool";
    case TK::I32:
      return "i32";
    case TK::U32:
      return "u32";
    case TK::F32:
      return "f32";
    case TK::F16:
      return "f16";
    case TK::AbstractInt:
      return "abstract-int";
    case TK::AbstractFloat:
      return "abstract-float";
    case TK::Vec:
      return "vec" + std::to_string(t->n) + "<" + type_name(t->elem) + ">";
    // Columns come first: n = 3 and rows = 4 over f32 give "mat3x4<f32>".
    case TK::Mat:
      return "mat" + std::to_string(t->n) + "x" + std::to_string(t->rows) + "<" +
             type_name(t->elem) + ">";
    case TK::Array:
      // An n of 0 means the array has no fixed count, and the name leaves it out.
      return t->n ? "array<" + type_name(t->elem) + ", " + std::to_string(t->n) + ">"
                  : "array<" + type_name(t->elem) + ">";
    case TK::Struct:
      return t->decl->name;
    case TK::Sampler:
      return t->comparison ? "sampler_comparison" : "sampler";
    case TK::Texture: {
      // The dim value indexes kTexDimNames, so that table must follow the order of TexDim. Depth
      // textures carry no element type in their name, as in "texture_depth_2d_array".
      std::string base = std::string("texture_") + (t->depth ? "depth_" : "") +
                         (t->multisampled ? "multisampled_" : "") + kTexDimNames[static_cast<int>(t->dim)];
      return t->depth ? base : base + "<" + type_name(t->elem) + ">";
    }
    case TK::StorageTexture: {
      const char* acc = t->access == Access::Read    ? "read"
                        : t->access == Access::Write ? "write"
                                                     : "read_write";
      return std::string("texture_storage_") + kTexDimNames[static_cast<int>(t->dim)] + "<" + t->format +
             ", " + acc + ">";
    }
    case TK::Ptr:
      return "ptr<" + std::string(display(t->space)) + ", " + type_name(t->elem) + ">";
    case TK::Atomic:
      return "atomic<" + type_name(t->elem) + ">";
  }
  return "?";
}

// elem and decl are compared by address, so an element type must itself come from this Tree's
// intern, or equal types would get separate entries. A field added to Type must be compared here
// too, or types differing in it would merge.
const Type* Tree::intern(const Type& t) {
  for (const Type& have : types) {
    if (have.kind == t.kind && have.elem == t.elem && have.n == t.n && have.rows == t.rows &&
        have.decl == t.decl && have.dim == t.dim && have.depth == t.depth &&
        have.multisampled == t.multisampled && have.comparison == t.comparison &&
        have.format == t.format && have.access == t.access && have.space == t.space)
      return &have;
  }
  // Callers keep this address, so types must not move its elements as it grows.
  return &types.emplace_back(t);
}

// Fields left unset keep Type's defaults, which is what lets repeated calls find the same entry.
const Type* Tree::scalar(TK k) {
  Type t;
  t.kind = k;
  return intern(t);
}
const Type* Tree::vec(int n, const Type* e) {
  Type t;
  t.kind = TK::Vec;
  t.n = n;
  t.elem = e;
  return intern(t);
}
const Type* Tree::mat(int c, int r, const Type* e) {
  Type t;
  t.kind = TK::Mat;
  t.n = c;
  t.rows = r;
  t.elem = e;
  return intern(t);
}
const Type* Tree::array(const Type* e, int n) {
  Type t;
  t.kind = TK::Array;
  t.elem = e;
  t.n = n;
  return intern(t);
}

}  // namespace wgsl::detail
