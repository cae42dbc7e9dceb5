// The module tree shared by the parser, the checker and the GLSL writer.
// Nodes live in arenas owned by the tree; pointers between them stay valid
// for the tree's lifetime. The checker fills the annotation fields.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wgsl/wgsl.hpp"

namespace wgsl::detail {

struct StructDecl;

enum class TK {
  Void,
  Bool,
  I32,
  U32,
  F32,
  F16,
  AbstractInt,
  AbstractFloat,
  Vec,
  Mat,
  Array,
  Struct,
  Sampler,
  Texture,
  StorageTexture,
  Ptr,
  Atomic,
};

enum class TexDim { D1, D2, D2Array, D3, Cube, CubeArray };

struct Type {
  TK kind = TK::Void;
  const Type* elem = nullptr;  // vector/matrix component, array element, pointee, texel type
  int n = 0;                   // vector size, matrix columns, array count (0: runtime-sized)
  int rows = 0;                // matrix rows
  StructDecl* decl = nullptr;  // struct
  TexDim dim = TexDim::D2;
  bool depth = false, multisampled = false, comparison = false;
  std::string format;  // storage texel format
  Access access = Access::ReadWrite;
  AddressSpace space = AddressSpace::Function;  // pointer
};

bool is_scalar(const Type* t);
bool is_numeric_scalar(const Type* t);
bool is_float_scalar(const Type* t);
bool is_int_scalar(const Type* t);
bool is_abstract(const Type* t);
const Type* scalar_of(const Type* t);  // the scalar of a scalar or vector
std::string type_name(const Type* t);

struct Attr {
  std::string name;
  std::vector<struct Expr*> args;
  Span span;
};

enum class EK { Literal, Ident, Unary, Binary, Call, Index, Member, Paren };

enum class Builtin : int;

struct Expr {
  EK kind = EK::Literal;
  Span span;
  std::string text;         // identifier, member name, operator, literal text
  std::vector<Expr*> args;  // operands / call arguments / template arguments
  std::vector<Expr*> tmpl;  // template list of an identifier (vec4<f32>)
  bool has_tmpl = false;
  // literal
  bool is_float_lit = false, is_bool_lit = false;
  char suffix = 0;  // 'i', 'u', 'f', 'h' or 0
  double fvalue = 0;
  std::int64_t ivalue = 0;
  // annotations
  const Type* type = nullptr;
  struct Var* var = nullptr;    // identifier naming a variable/constant/parameter
  struct Func* func = nullptr;  // call of a user function
  const Type* ctor = nullptr;   // call of a type constructor / conversion
  int builtin = -1;             // call of a built-in function
  std::vector<int> swizzle;     // member access that swizzles
  int member = -1;              // struct member index
  bool is_ref = false;          // a memory view (variable, or part of one)
  int height = 1;               // of the subtree, bounded by the parser
};

enum class VK { Var, Let, Const, Override, Param };

struct Var {
  VK kind = VK::Var;
  std::string name;
  Span span;
  Expr* type_expr = nullptr;
  Expr* init = nullptr;
  std::vector<Attr> attrs;
  bool has_space = false;
  AddressSpace space = AddressSpace::Function;
  Access access = Access::ReadWrite;
  bool global = false;
  // annotations
  const Type* type = nullptr;
  std::optional<std::uint32_t> group, binding, id, location;
  std::string builtin_name;  // @builtin(...) of an entry-point parameter
  bool flat = false;
  std::string glsl_name;
  int checking = 0;  // 1 while resolving (cycle detection), 2 when done
};

enum class SK {
  Block,
  Decl,
  Assign,
  Compound,
  Incr,
  Decr,
  Call,
  If,
  For,
  While,
  Loop,
  Switch,
  Break,
  BreakIf,
  Continue,
  Return,
  Discard,
  ConstAssert,
  Phony,
};

struct Stmt;
struct Case {
  std::vector<Expr*> selectors;  // nullptr stands for `default`
  std::vector<Stmt*> body;
  Span span;
};

struct Stmt {
  SK kind = SK::Block;
  Span span;
  Expr* a = nullptr;  // condition, lhs, value, call
  Expr* b = nullptr;  // rhs
  std::string op;
  Var* var = nullptr;
  std::vector<Stmt*> body;
  std::vector<Stmt*> else_body;  // if: else branch (a single If for else-if)
  std::vector<Stmt*> continuing;
  bool has_continuing = false;
  Stmt* init = nullptr;
  Stmt* update = nullptr;
  std::vector<Case> cases;
};

struct Member {
  std::string name;
  Span span;
  Expr* type_expr = nullptr;
  std::vector<Attr> attrs;
  const Type* type = nullptr;
  std::uint32_t offset = 0, size = 0, align = 0;
  std::optional<std::uint32_t> location;
  std::string builtin_name;
  bool flat = false;
  std::string glsl_name;
};

struct StructDecl {
  std::string name;
  Span span;
  std::vector<Member> members;
  std::vector<Attr> attrs;
  const Type* type = nullptr;
  std::uint32_t size = 0, align = 0;
  int checking = 0;
  bool host_shareable = true;
  bool has_runtime_array = false;
  std::string glsl_name;
};

struct Alias {
  std::string name;
  Span span;
  Expr* type_expr = nullptr;
  const Type* type = nullptr;
  int checking = 0;
};

struct Func {
  std::string name;
  Span span;
  std::vector<Var*> params;
  Expr* ret_expr = nullptr;
  std::vector<Attr> ret_attrs;
  std::vector<Attr> attrs;
  std::vector<Stmt*> body;
  std::optional<Stage> stage;
  std::vector<Expr*> workgroup;  // @workgroup_size arguments
  // annotations
  const Type* ret = nullptr;
  std::optional<std::uint32_t> ret_location;
  std::string ret_builtin;
  std::array<std::uint32_t, 3> wg{1, 1, 1};
  bool checked = false;
  bool checking = false;
  std::string glsl_name;
  std::vector<Func*> callees;
  std::vector<Var*> globals_used;
  // uniformity summary
  bool requires_uniform = false;         // calls something that must be in uniform control flow
  std::uint64_t param_uniform_mask = 0;  // parameters that must be uniform
  bool result_nonuniform = false;
  std::uint64_t result_param_mask = 0;
  bool analysed = false;
};

enum class DeclKind { Struct, Alias, Var, Func };

struct Decl {
  DeclKind kind;
  void* ptr;
};

struct Tree {
  std::string source;
  std::deque<Expr> exprs;
  std::deque<Stmt> stmts;
  std::deque<Var> vars;
  std::deque<StructDecl> structs;
  std::deque<Alias> aliases;
  std::deque<Func> funcs;
  std::deque<Type> types;
  std::vector<Decl> decls;  // in source order
  std::map<std::string, Decl, std::less<>> by_name;
  bool derivative_uniformity_off = false;

  Expr* expr() { return &exprs.emplace_back(); }
  Stmt* stmt() { return &stmts.emplace_back(); }
  Var* var() { return &vars.emplace_back(); }
  // One Type object per distinct type, so types compare by pointer.
  const Type* intern(const Type& t);
  const Type* scalar(TK k);
  const Type* vec(int n, const Type* e);
  const Type* mat(int c, int r, const Type* e);
  const Type* array(const Type* e, int n);
};

struct Failure {
  ErrorKind kind;
  std::string message;
  Span span;
};

std::expected<std::unique_ptr<Tree>, Failure> parse_tree(std::string source);
std::optional<Failure> check_tree(Tree& tree, Reflection& reflection);
std::expected<std::string, Failure> write_glsl(const Tree& tree, const Func& entry,
                                               const GlslOptions& options);
Reflection declarations_of(const Tree& tree);

// The address spaces a source may spell ("handle" is the checker's own) and
// the access modes, as the parser and the checker both read them.
std::optional<AddressSpace> named_address_space(std::string_view name);
std::optional<Access> named_access(std::string_view name);

}  // namespace wgsl::detail
