// GLSL 4.50 (Vulkan) for one entry point of a validated module. The entry
// point becomes an ordinary function; a generated main() reads the stage
// inputs, calls it and writes the outputs. Textures and samplers stay
// separate uniforms and are combined at each sampling call.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

#include "ast.hpp"

namespace wgsl::detail {

namespace {

// Names that glsl_ident() must not pass through. Many are ordinary in WGSL: a variable called
// sample would become a GLSL keyword, so it is written as wgu_sample. A new GLSL keyword or
// built-in that the output depends on belongs here too.
const std::set<std::string, std::less<>> kGlslReserved = {
    // keywords and reserved words
    "attribute", "const", "uniform", "varying", "buffer", "shared", "coherent", "volatile",
    "restrict", "readonly", "writeonly", "atomic_uint", "layout", "centroid", "flat", "smooth",
    "noperspective", "patch", "sample", "break", "continue", "do", "for", "while", "switch", "case",
    "default", "if", "else", "subroutine", "in", "out", "inout", "float", "double", "int", "void",
    "bool", "true", "false", "invariant", "precise", "discard", "return", "mat2", "mat3", "mat4",
    "dmat2", "dmat3", "dmat4", "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2",
    "mat4x3", "mat4x4", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "bvec2", "bvec3",
    "bvec4", "dvec2", "dvec3", "dvec4", "uint", "uvec2", "uvec3", "uvec4", "lowp", "mediump",
    "highp", "precision", "struct", "common", "partition", "active", "asm", "class", "union",
    "enum", "typedef", "template", "this", "resource", "goto", "inline", "noinline", "public",
    "static", "extern", "external", "interface", "long", "short", "half", "fixed", "unsigned",
    "superp", "input", "output", "hvec2", "hvec3", "hvec4", "fvec2", "fvec3", "fvec4", "filter",
    "sizeof", "cast", "namespace", "using", "main", "sampler", "samplerShadow", "texture1D",
    "texture2D", "texture3D", "textureCube", "texture2DArray", "texture2DMS", "sampler1D",
    "sampler2D", "sampler3D", "samplerCube", "sampler2DArray", "image1D", "image2D", "image3D",
    "image2DArray", "uimage2D", "iimage2D", "utexture2D", "itexture2D",
    // built-in functions
    "texture", "textureLod", "textureOffset", "textureGrad", "texelFetch", "textureSize",
    "textureQueryLevels", "textureSamples", "imageLoad", "imageStore", "imageSize", "mod", "atan",
    "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "sinh", "cosh", "tanh", "asinh",
    "acosh", "atanh", "pow", "exp", "log", "exp2", "log2", "sqrt", "inversesqrt", "abs", "sign",
    "floor", "trunc", "round", "roundEven", "ceil", "fract", "modf", "min", "max", "clamp", "mix",
    "step", "smoothstep", "isnan", "isinf", "floatBitsToInt", "floatBitsToUint", "intBitsToFloat",
    "uintBitsToFloat", "fma", "frexp", "ldexp", "packUnorm2x16", "packSnorm2x16", "packUnorm4x8",
    "packSnorm4x8", "unpackUnorm2x16", "unpackSnorm2x16", "unpackUnorm4x8", "unpackSnorm4x8",
    "packHalf2x16", "unpackHalf2x16", "length", "distance", "dot", "cross", "normalize",
    "faceforward", "reflect", "refract", "matrixCompMult", "outerProduct", "transpose",
    "determinant", "inverse", "lessThan", "lessThanEqual", "greaterThan", "greaterThanEqual",
    "equal", "notEqual", "any", "all", "not", "uaddCarry", "usubBorrow", "umulExtended",
    "imulExtended", "bitfieldExtract", "bitfieldInsert", "bitfieldReverse", "bitCount", "findLSB",
    "findMSB", "dFdx", "dFdy", "fwidth", "dFdxFine", "dFdyFine", "fwidthFine", "dFdxCoarse",
    "dFdyCoarse", "fwidthCoarse", "barrier", "memoryBarrier", "memoryBarrierBuffer",
    "memoryBarrierShared", "memoryBarrierImage", "groupMemoryBarrier", "interpolateAtCentroid",
    "interpolateAtSample", "interpolateAtOffset", "EmitVertex", "EndPrimitive", "length"};

// Depends on nothing but the name, so a declaration and its uses come out alike without a table.
// Names that begin with "wg" get the prefix as well, which keeps a user's wg_rem (wgu_wg_rem)
// apart from the generated helper.
std::string glsl_ident(const std::string& name) {
  // WGSL identifiers may be any Unicode letters; GLSL's are ASCII.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    std::string out = "wgu_";
    for (unsigned char c : name) {
      // Other bytes are written as an underscore and two hex digits, high digit first. The letter
      // é is C3 A9 in UTF-8, so "xé" becomes wgu_x_c3_a9. An underscore is itself escaped, as _5f,
      // so that it cannot be read as the start of an escape.
      if (c < 0x80 && c != '_') {
        out += static_cast<char>(c);
      } else {
        static const char* hex = "0123456789abcdef";
        out += '_';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  }
  // GLSL's opaque and vector type names come in families.
  static const char* const kTypePrefixes[] = {"sampler",  "isampler", "usampler", "image",
                                              "iimage",   "uimage",   "texture",  "itexture",
                                              "utexture", "subpass",  "isubpass", "usubpass"};
  // Renames when the prefix is followed by a digit or a capital, as in image2 or textureAtlas. A
  // lower-case letter after it, as in textures, leaves the name alone, and the bare word is left
  // to the reserved list.
  for (const char* prefix : kTypePrefixes)
    if (name.starts_with(prefix) && name.size() > std::string_view(prefix).size() &&
        std::isalnum(static_cast<unsigned char>(name[std::string_view(prefix).size()])) &&
        !std::islower(static_cast<unsigned char>(name[std::string_view(prefix).size()])))
      return "wgu_" + name;
  // A trailing underscore gets an x after it: foo_ becomes wgu_foo_x.
  if (kGlslReserved.contains(name) || name.starts_with("gl_") || name.starts_with("wg") ||
      name.find("__") != std::string::npos || name.starts_with("_") || name.ends_with("_"))
    return "wgu_" + name + (name.ends_with("_") ? "x" : "");
  return name;
}

std::string float_text(double v) {
  // The shortest text that reads back as the same f32.
  char buf[64];
  const float f = static_cast<float>(v);
  // Nine significant digits are enough for each finite f32, so the loop ends with a faithful text.
  // 0.1 is done at six digits; 16777216 needs eight, since shorter forms read back as other
  // numbers.
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
    if (std::strtof(buf, nullptr) == f) break;
  }
  std::string s = buf;
  // Without a point or exponent GLSL would read an integer, so "1" becomes "1.0". The n in the set
  // keeps the suffix off inf and nan.
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

// Appends the shader to out_ in an order where things are declared before they are used. An object
// serves one run(): structs_ and consts_ are not reset, so a second run would leave those
// declarations out. The tree and the entry point are held by reference and must outlive it.
class Writer {
 public:
  Writer(const Tree& t, const Func& entry, const GlslOptions& o) : t_(t), entry_(entry), opt_(o) {}

  std::expected<std::string, Failure> run() {
    // The extension allows texelFetch and textureSize on a texture that has no sampler, which
    // texture_call_plain() writes.
    out_ = "#version 450\n#extension GL_EXT_samplerless_texture_functions : require\n\n";
    // The entry function must have a stage; it is dereferenced without a test.
    const Stage stage = *entry_.stage;
    if (stage == Stage::Compute)
      out_ += "layout(local_size_x = " + std::to_string(entry_.wg[0]) +
              ", local_size_y = " + std::to_string(entry_.wg[1]) +
              ", local_size_z = " + std::to_string(entry_.wg[2]) + ") in;\n\n";
    helpers(stage);
    // Structs come before constants and globals, since both may use them as types.
    for (const Decl& d : t_.decls)
      if (d.kind == DeclKind::Struct) struct_decl(static_cast<const StructDecl*>(d.ptr));
    for (const Decl& d : t_.decls)
      if (d.kind == DeclKind::Var && static_cast<const Var*>(d.ptr)->kind == VK::Const)
        const_decl(static_cast<const Var*>(d.ptr));
    // Limited to what this entry point uses, so bindings of other entry points do not appear.
    // Constants in the list are skipped by global_decl(), having been written above.
    for (const Var* g : entry_.globals_used) global_decl(g);
    if (fail_) return std::unexpected(*fail_);
    out_ += "\n";
    std::set<const Func*> done;
    // The entry point is written last of the functions. main_fn() follows because it calls that
    // function and needs main_init_, which global_decl() has filled.
    function_tree(&entry_, done);
    main_fn();
    if (fail_) return std::unexpected(*fail_);
    return out_;
  }

 private:
  void unsupported(std::string msg, Span s) {
    if (!fail_) fail_ = Failure{ErrorKind::Unsupported, std::move(msg), s};
  }

  // ---- types ---------------------------------------------------------------

  std::string ty(const Type* t) {
    // Abstract types print as int and float, the types their constants are declared with. A
    // pointer prints as what it points to, because pointer parameters are passed as inout.
    switch (t->kind) {
      case TK::Void:
        return "void";
      case TK::Bool:
        return "bool";
      case TK::I32:
      case TK::AbstractInt:
        return "int";
      case TK::U32:
        return "uint";
      case TK::F32:
      case TK::AbstractFloat:
        return "float";
      case TK::F16:
        return "float16_t";
      case TK::Vec:
        return vec_prefix(t->elem) + "vec" + std::to_string(t->n);
      case TK::Mat:
        return "mat" + std::to_string(t->n) + "x" + std::to_string(t->rows);
      case TK::Array: {
        // Sizes are collected from the outside in, the order GLSL reads them: array<array<f32, 2>,
        // 3> gives float[3][2]. A size of zero prints as [], the runtime-sized form.
        std::string dims;
        const Type* e = t;
        while (e->kind == TK::Array) {
          dims += "[" + (e->n ? std::to_string(e->n) : std::string()) + "]";
          e = e->elem;
        }
        return ty(e) + dims;
      }
      case TK::Struct:
        return sname(t->decl);
      case TK::Ptr:
        return ty(t->elem);
      default:
        return "void";
    }
  }
  // Also used for texture and image types, where the same letters apply: a u32 element gives
  // utexture2D or uimage2D.
  static std::string vec_prefix(const Type* s) {
    switch (s->kind) {
      case TK::I32:
      case TK::AbstractInt:
        return "i";
      case TK::U32:
        return "u";
      case TK::Bool:
        return "b";
      default:
        return "";
    }
  }
  std::string sname(const StructDecl* s) { return glsl_ident(s->name); }

  // Written out as constructor calls, because GLSL does not zero locals as WGSL does.
  std::string zero(const Type* t) {
    switch (t->kind) {
      case TK::Bool:
        return "false";
      case TK::I32:
      case TK::AbstractInt:
        return "0";
      case TK::U32:
        return "0u";
      case TK::F32:
      case TK::AbstractFloat:
        return "0.0";
      case TK::Vec:
        // One scalar argument fills all components, so a zero vec3<f32> is vec3(0.0).
        return ty(t) + "(" + zero(t->elem) + ")";
      case TK::Mat:
        // A single scalar sets the diagonal and leaves zeros elsewhere, so 0.0 gives the zero
        // matrix.
        return ty(t) + "(0.0)";
      case TK::Array: {
        std::string s = ty(t) + "(";
        // GLSL array constructors need an argument for each element: three i32 give int[3](0, 0,
        // 0). The text grows with the array.
        for (int i = 0; i < t->n; ++i) s += (i ? ", " : "") + zero(t->elem);
        return s + ")";
      }
      case TK::Struct: {
        std::string s = sname(t->decl) + "(";
        for (std::size_t i = 0; i < t->decl->members.size(); ++i)
          s += (i ? ", " : "") + zero(t->decl->members[i].type);
        return s + ")";
      }
      default:
        return "0";
    }
  }

  // ---- declarations --------------------------------------------------------

  void helpers(Stage stage) {
    // WGSL's % on floats truncates, GLSL's mod() floors.
    for (const char* t : {"float", "vec2", "vec3", "vec4"})
      out_ +=
          std::string(t) + " wg_rem(" + t + " a, " + t + " b) { return a - b * trunc(a / b); }\n";
    // WGSL defines integer division by zero (and the one overflowing
    // quotient): a / 0 is a, a % 0 is 0. GLSL leaves both undefined.
    out_ += "int wg_div(int a, int b) { return (b == 0 || (a == (-2147483647 - 1) && b == -1)) ? a : a / b; }\n";
    // The lowest int is spelled (-2147483647 - 1) because 2147483648 does not fit a signed int
    // before the minus is applied.
    out_ += "int wg_mod(int a, int b) { return (b == 0 || (a == (-2147483647 - 1) && b == -1)) ? 0 : a % b; }\n";
    out_ += "uint wg_div(uint a, uint b) { return b == 0u ? a : a / b; }\n";
    out_ += "uint wg_mod(uint a, uint b) { return b == 0u ? 0u : a % b; }\n";
    // Vectors get overloads of their own, since ?: takes a single bool and the test must be made
    // per component.
    for (int n = 2; n <= 4; ++n) {
      const std::string k = std::to_string(n);
      const std::string iv = "ivec" + k, uv = "uvec" + k, bv = "bvec" + k;
      // GLSL has no | or & for bool vectors, so the tests are turned into uvecs, combined and
      // turned back.
      const std::string unsafe_i = bv + "(uvec" + k + "(equal(b, " + iv + "(0))) | (uvec" + k + "(equal(a, " + iv +
                                   "(-2147483647 - 1))) & uvec" + k + "(equal(b, " + iv + "(-1)))))";
      // Bad components divide by 1 first, so no undefined division takes place, and mix() then
      // puts the defined result in. For a = (7, 8) and b = (0, 2), u is (true, false), the
      // quotient is (7, 4), and the first component becomes a again: 7.
      out_ += iv + " wg_div(" + iv + " a, " + iv + " b) { " + bv + " u = " + unsafe_i + "; return mix(a / mix(b, " + iv +
              "(1), u), a, u); }\n";
      // The same steps with 0 as the replacement: (7, 8) % (0, 3) gives (0, 2).
      out_ += iv + " wg_mod(" + iv + " a, " + iv + " b) { " + bv + " u = " + unsafe_i + "; return mix(a % mix(b, " + iv +
              "(1), u), " + iv + "(0), u); }\n";
      // Unsigned division has no overflowing quotient, so zero is the one divisor to replace.
      out_ += uv + " wg_div(" + uv + " a, " + uv + " b) { " + bv + " u = equal(b, " + uv + "(0u)); return mix(a / mix(b, " +
              uv + "(1u), u), a, u); }\n";
      out_ += uv + " wg_mod(" + uv + " a, " + uv + " b) { " + bv + " u = equal(b, " + uv + "(0u)); return mix(a % mix(b, " +
              uv + "(1u), u), " + uv + "(0u), u); }\n";
    }
    // Vertex and fragment shaders have no barrier(), and a helper that called it would not compile
    // there.
    if (stage == Stage::Compute) {
      out_ += "void wg_storage_barrier() { memoryBarrierBuffer(); barrier(); }\n";
      out_ += "void wg_texture_barrier() { memoryBarrierImage(); barrier(); }\n";
    }
    out_ += "\n";
  }

  // Structs used by members are written first, also through arrays, because WGSL allows
  // declarations in free order and GLSL does not. structs_ keeps a struct reached twice from being
  // declared twice.
  void struct_decl(const StructDecl* s) {
    if (structs_.contains(s)) return;
    structs_.insert(s);
    for (const Member& m : s->members) {
      const Type* t = m.type;
      while (t->kind == TK::Array) t = t->elem;
      if (t->kind == TK::Struct) struct_decl(t->decl);
    }
    if (s->has_runtime_array) return;  // declared inside its buffer block
    out_ += "struct " + sname(s) + " {\n";
    for (const Member& m : s->members) out_ += "  " + decl(m.type, glsl_ident(m.name)) + ";\n";
    out_ += "};\n\n";
  }

  // Puts array sizes after the name, so a nested array m of f32 gives "float m[3][2]".
  std::string decl(const Type* t, const std::string& name) {
    if (t->kind == TK::Array) {
      std::string dims;
      const Type* e = t;
      while (e->kind == TK::Array) {
        dims += "[" + (e->n ? std::to_string(e->n) : std::string()) + "]";
        e = e->elem;
      }
      return ty(e) + " " + name + dims;
    }
    return ty(t) + " " + name;
  }

  // Constants that the initializer reads are written first, whatever their order in the source.
  // consts_ makes the later visit by run() do nothing.
  void const_decl(const Var* v) {
    if (consts_.contains(v)) return;
    consts_.insert(v);
    std::function<void(const Expr*)> deps = [&](const Expr* e) {
      if (!e) return;
      if (e->kind == EK::Ident && e->var && e->var->global && e->var->kind == VK::Const)
        const_decl(e->var);
      for (const Expr* a : e->args) deps(a);
    };
    deps(v->init);
    // Set after deps(), not before: the nested const_decl() calls clear the flag when they finish.
    // It makes binary() write plain / and % in place of helper calls.
    in_const_ = true;
    out_ += "const " + decl(v->type, glsl_ident(v->name)) + " = " + ex(v->init) + ";\n";
    in_const_ = false;
  }

  static std::string storage_format(const std::string& f) {
    static const std::pair<const char*, const char*> kMap[] = {
        {"rgba8unorm", "rgba8"},    {"rgba8snorm", "rgba8_snorm"}, {"rgba8uint", "rgba8ui"},
        {"rgba8sint", "rgba8i"},    {"rgba16uint", "rgba16ui"},    {"rgba16sint", "rgba16i"},
        {"rgba16float", "rgba16f"}, {"r32uint", "r32ui"},          {"r32sint", "r32i"},
        {"r32float", "r32f"},       {"rg32uint", "rg32ui"},        {"rg32sint", "rg32i"},
        {"rg32float", "rg32f"},     {"rgba32uint", "rgba32ui"},    {"rgba32sint", "rgba32i"},
        {"rgba32float", "rgba32f"}};
    for (const auto& [w, g] : kMap)
      if (f == w) return g;
    return "rgba8";
  }
  static std::string dim_suffix(TexDim d) {
    switch (d) {
      case TexDim::D1:
        return "1D";
      case TexDim::D2:
        return "2D";
      case TexDim::D2Array:
        return "2DArray";
      case TexDim::D3:
        return "3D";
      case TexDim::Cube:
        return "Cube";
      case TexDim::CubeArray:
        return "CubeArray";
    }
    return "2D";
  }

  void global_decl(const Var* v) {
    if (v->kind == VK::Const) return;
    const std::string name = glsl_ident(v->name);
    const Type* t = v->type;
    // Shifts the WGSL group by the caller's offset: group 1 with an offset of 2 becomes set = 3.
    // Stays empty for variables that have no binding.
    const std::string where = v->group && v->binding
                                  ? "set = " + std::to_string(*v->group + opt_.set_offset) +
                                        ", binding = " + std::to_string(*v->binding)
                                  : std::string();
    if (v->kind == VK::Override) {
      // A specialization constant's default must be a literal.
      out_ += "layout(constant_id = " + std::to_string(v->id.value_or(0)) + ") const " + ty(t) +
              " " + name + " = " + (v->init ? literal_value(v->init, t) : zero(t)) + ";\n";
      return;
    }
    switch (v->space) {
      case AddressSpace::Handle:
        // A comparison sampler needs the type samplerShadow, which the shadow lookups in
        // texture_call() expect.
        if (t->kind == TK::Sampler) {
          out_ += "layout(" + where + ") uniform " +
                  std::string(t->comparison ? "samplerShadow " : "sampler ") + name + ";\n";
        } else if (t->kind == TK::Texture) {
          out_ += "layout(" + where + ") uniform " + vec_prefix(t->elem) + "texture" +
                  dim_suffix(t->dim) + (t->multisampled ? "MS " : " ") + name + ";\n";
        } else {
          // Read-write access has no qualifier in GLSL, hence the empty string.
          const char* acc = t->access == Access::Read    ? "readonly "
                            : t->access == Access::Write ? "writeonly "
                                                         : "";
          out_ += "layout(" + storage_format(t->format) + ", " + where + ") uniform " + acc +
                  vec_prefix(t->elem) + "image" + dim_suffix(t->dim) + " " + name + ";\n";
        }
        return;
      case AddressSpace::Uniform:
        // The block has no instance name, so its member is in scope globally and expressions reach
        // the variable by its plain name.
        out_ += "layout(std140, " + where + ") uniform wg_block_" + name + " {\n  " +
                decl(t, name) + ";\n};\n";
        return;
      case AddressSpace::Storage: {
        const std::string acc = v->access == Access::Read ? "readonly " : "";
        out_ += "layout(std430, " + where + ") " + acc + "buffer wg_block_" + name + " {\n";
        // GLSL allows an unsized array only at the end of a buffer block, so the members are
        // written into the block itself. The block instance takes the variable's name, so
        // name.member reads the same as with a struct.
        if (t->kind == TK::Struct && t->decl->has_runtime_array) {
          for (const Member& m : t->decl->members)
            out_ += "  " + decl(m.type, glsl_ident(m.name)) + ";\n";
          out_ += "} " + name + ";\n";
        } else {
          out_ += "  " + decl(t, name) + ";\n};\n";
        }
        return;
      }
      case AddressSpace::Private:
        // GLSL wants constant global initializers; one that reads overrides
        // is assigned when main() starts.
        if (v->init && reads_override(v->init)) {
          out_ += decl(t, name) + " = " + zero(t) + ";\n";
          main_init_ += "  " + name + " = " + ex(v->init) + ";\n";
        } else {
          // The initializer must stay a constant expression here, so integer division may not go
          // through the helpers.
          in_const_ = true;
          out_ += decl(t, name) + " = " + (v->init ? ex(v->init) : zero(t)) + ";\n";
          in_const_ = false;
        }
        return;
      case AddressSpace::Workgroup:
        // GLSL shared variables cannot have an initializer; main_fn() clears them at run time.
        out_ += "shared " + decl(t, name) + ";\n";
        return;
      default:
        return;
    }
  }

  // Looks through constants to their initializers, so an override reached by way of a const is
  // found as well.
  bool reads_override(const Expr* e) {
    if (e->kind == EK::Ident && e->var && e->var->kind == VK::Override) return true;
    if (e->kind == EK::Ident && e->var && e->var->kind == VK::Const && e->var->init)
      return reads_override(e->var->init);
    for (const Expr* a : e->args)
      if (reads_override(a)) return true;
    return false;
  }

  // The value of a constant scalar expression, as a literal of type t.
  std::string literal_value(const Expr* e, const Type* t) {
    // Folds the expression in double precision and gives up with nullopt at the first thing it
    // does not know, such as a built-in call or another override.
    std::function<std::optional<double>(const Expr*)> value =
        [&](const Expr* x) -> std::optional<double> {
      switch (x->kind) {
        case EK::Literal:
          return x->is_float_lit ? x->fvalue : static_cast<double>(x->ivalue);
        case EK::Paren:
          return value(x->args[0]);
        case EK::Ident:
          if (x->var && x->var->kind == VK::Const && x->var->init) return value(x->var->init);
          return std::nullopt;
        case EK::Unary: {
          auto a = value(x->args[0]);
          if (!a) return std::nullopt;
          if (x->text == "-") return -*a;
          if (x->text == "!") return *a == 0 ? 1.0 : 0.0;
          return std::nullopt;
        }
        case EK::Binary: {
          auto a = value(x->args[0]), b = value(x->args[1]);
          if (!a || !b) return std::nullopt;
          const std::string& op = x->text;
          if (op == "+") return *a + *b;
          if (op == "-") return *a - *b;
          if (op == "*") return *a * *b;
          // Integer division drops the fraction, so for an i32 7 / 2 gives trunc(3.5), printed as
          // 3. A zero divisor gives up.
          if (op == "/")
            return *b == 0
                       ? std::nullopt
                       : std::optional<double>(is_int_scalar(t) ? std::trunc(*a / *b) : *a / *b);
          return std::nullopt;
        }
        case EK::Call:
          if (x->ctor && x->args.size() == 1) return value(x->args[0]);
          return std::nullopt;
        default:
          return std::nullopt;
      }
    };
    auto v = value(e);
    // What could not be folded is written as an ordinary expression.
    if (!v) return ex(e);
    if (t->kind == TK::Bool) return *v != 0 ? "true" : "false";
    // The double is converted back by type, so a value of 3 prints as 3u, 3 or 3.0.
    if (t->kind == TK::U32) return std::to_string(static_cast<std::uint64_t>(*v)) + "u";
    if (t->kind == TK::I32) return std::to_string(static_cast<std::int64_t>(*v));
    return float_text(*v);
  }

  // ---- functions -----------------------------------------------------------

  void function_tree(const Func* f, std::set<const Func*>& done) {
    // Callees are written before their caller because GLSL wants a function declared before it is
    // called. done keeps a helper with two callers from being written twice.
    if (done.contains(f)) return;
    done.insert(f);
    for (const Func* c : f->callees) function_tree(c, done);
    function(f);
  }

  // Gives a variable a name unique within its function and records it for vname(). Call it once
  // per declaration and before uses are written, since a second call would pick a new name.
  std::string local_name(const Var* v) {
    std::string base = glsl_ident(v->name);
    std::string name = base;
    int k = 1;
    // Names of module-scope declarations are avoided too, so a local cannot hide one that the
    // function still refers to. k is raised before use: the second i in a function becomes wgu_i_2
    // and the third wgu_i_3.
    while (used_.contains(name) || t_.by_name.contains(name) || name.starts_with("wg_"))
      name = "wgu_" + v->name + "_" + std::to_string(++k);
    used_.insert(name);
    names_[v] = name;
    return name;
  }

  std::string vname(const Var* v) {
    auto it = names_.find(v);
    if (it != names_.end()) return it->second;
    // Anything without an entry is at module scope, where the declaration was written with the
    // same glsl_ident() result.
    return glsl_ident(v->name);
  }

  void function(const Func* f) {
    // Names have to be distinct within one function, not across them. Parameters claim theirs
    // first, so body variables give way to them.
    used_.clear();
    std::string sig = (f->ret ? ty(f->ret) : std::string("void")) + " " + glsl_ident(f->name) + "(";
    for (std::size_t i = 0; i < f->params.size(); ++i) {
      const Var* p = f->params[i];
      const std::string n = local_name(p);
      // A pointer parameter becomes an inout parameter of the pointee's type, and what the
      // function writes is copied back when it returns.
      sig += (i ? ", " : "") + std::string(p->type->kind == TK::Ptr ? "inout " : "") +
             decl(p->type->kind == TK::Ptr ? p->type->elem : p->type, n);
    }
    out_ += sig + ") {\n";
    body(f->body, 1);
    out_ += "}\n\n";
  }

  void body(const std::vector<Stmt*>& b, int depth) {
    for (const Stmt* s : b) stmt(s, depth);
  }

  std::string pad(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

  // Returns the statement without indentation or semicolon, so that it fits a line of its own as
  // well as the header of a for loop.
  std::string simple(const Stmt* s) {
    switch (s->kind) {
      case SK::Decl: {
        const Var* v = s->var;
        // The new name differs from the function's earlier ones, so an initializer that reads a
        // shadowed local still reaches it: "let x = x + 1" in an inner block becomes "int wgu_x_2
        // = (x + 1)".
        const std::string n = local_name(v);
        const Type* t = v->type;
        in_const_ = v->kind == VK::Const;
        // A WGSL variable without an initializer starts at zero, while a GLSL local would be
        // undefined.
        std::string init = v->init ? ex(v->init) : zero(t);
        in_const_ = false;
        return std::string(v->kind == VK::Const ? "const " : "") + decl(t, n) + " = " + init;
      }
      case SK::Assign:
        return ex(s->a) + " = " + ex(s->b);
      case SK::Compound:
        // GLSL has no % for floats, so the assignment is spelled out. For a vec3<f32>, "v %= 2.0"
        // becomes "v = wg_rem(v, vec3(2.0))".
        if (s->op == "%" && scalar_of(s->a->type) && is_float_scalar(scalar_of(s->a->type)))
          return ex(s->a) + " = wg_rem(" + ex(s->a) + ", " + widen(s->b, s->a->type) + ")";
        // Integer / and % go through the helpers here as well, to keep the results WGSL defines
        // for a zero divisor.
        if ((s->op == "/" || s->op == "%") && scalar_of(s->a->type) && is_int_scalar(scalar_of(s->a->type)))
          return ex(s->a) + " = " + (s->op == "/" ? "wg_div(" : "wg_mod(") + ex(s->a) + ", " + widen(s->b, s->a->type) + ")";
        return ex(s->a) + " " + s->op + "= " + ex(s->b);
      case SK::Incr:
        return ex(s->a) + "++";
      case SK::Decr:
        return ex(s->a) + "--";
      case SK::Call:
      case SK::Phony:
        return ex(s->a);
      default:
        return "";
    }
  }

  // Must pick the same loops as Checker::contains_continue(), which refuses a loop whose
  // continuing block could not run at the top of the body.
  static bool contains_continue(const std::vector<Stmt*>& body) {
    for (const Stmt* s : body) {
      if (s->kind == SK::Continue) return true;
      if ((s->kind == SK::Block || s->kind == SK::If) && (contains_continue(s->body) || contains_continue(s->else_body)))
        return true;
      if (s->kind == SK::Switch)
        for (const Case& c : s->cases)
          if (contains_continue(c.body)) return true;
    }
    return false;
  }

  void stmt(const Stmt* s, int depth) {
    const std::string p = pad(depth);
    switch (s->kind) {
      case SK::Block:
        out_ += p + "{\n";
        body(s->body, depth + 1);
        out_ += p + "}\n";
        return;
      case SK::Decl:
      case SK::Assign:
      case SK::Compound:
      case SK::Incr:
      case SK::Decr:
      case SK::Call:
      case SK::Phony:
        out_ += p + simple(s) + ";\n";
        return;
      case SK::If: {
        out_ += p + "if (" + ex(s->a) + ") {\n";
        body(s->body, depth + 1);
        const Stmt* cur = s;
        // A lone if in the else body is followed in a loop, so a long chain stays at one
        // indentation and needs a single closing brace. The loop ends at a plain else or where no
        // else is left.
        while (!cur->else_body.empty()) {
          if (cur->else_body.size() == 1 && cur->else_body[0]->kind == SK::If) {
            cur = cur->else_body[0];
            out_ += p + "} else if (" + ex(cur->a) + ") {\n";
            body(cur->body, depth + 1);
          } else {
            out_ += p + "} else {\n";
            body(cur->else_body, depth + 1);
            break;
          }
        }
        out_ += p + "}\n";
        return;
      }
      case SK::For: {
        // The initializer names the loop variable before the rest refers to it.
        const std::string init = s->init ? simple(s->init) : "";
        const std::string cond = s->a ? ex(s->a) : "";
        const std::string update = s->update ? simple(s->update) : "";
        out_ += p + "for (" + init + "; " + cond + "; " + update + ") {\n";
        body(s->body, depth + 1);
        out_ += p + "}\n";
        return;
      }
      case SK::While:
        out_ += p + "while (" + ex(s->a) + ") {\n";
        body(s->body, depth + 1);
        out_ += p + "}\n";
        return;
      case SK::Loop: {
        // "break if" is translated here because stmt() writes nothing for it. In both loop forms
        // below the break lands directly in the generated for loop and leaves it.
        auto continuing = [&](int d) {
          for (const Stmt* c : s->continuing) {
            if (c->kind == SK::BreakIf)
              out_ += pad(d) + "if (" + ex(c->a) + ") { break; }\n";
            else
              stmt(c, d);
          }
        };
        if (s->has_continuing && contains_continue(s->body)) {
          // 'continue' must reach the continuing block: run it at the top of
          // every iteration but the first.
          const std::string first = "wg_first_" + std::to_string(++loop_counter_);
          // A continue in a for loop goes to the update expression, which clears the flag, so the
          // next pass enters the continuing block. Reaching the end of the body takes the same
          // path.
          out_ += p + "for (bool " + first + " = true; ; " + first + " = false) {\n";
          out_ += pad(depth + 1) + "if (!" + first + ") {\n";
          continuing(depth + 2);
          out_ += pad(depth + 1) + "}\n";
          body(s->body, depth + 1);
          out_ += p + "}\n";
          return;
        }
        // Without a continue the end of the body is the one way to the next iteration, so the
        // block can follow the body in place and still see its declarations.
        out_ += p + "for (;;) {\n";
        body(s->body, depth + 1);
        continuing(depth + 1);
        out_ += p + "}\n";
        return;
      }
      case SK::Switch:
        out_ += p + "switch (" + ex(s->a) + ") {\n";
        for (const Case& c : s->cases) {
          // Selectors of one clause become stacked labels, so "case 1, 2" gives two labels in
          // front of the same body.
          for (const Expr* sel : c.selectors)
            out_ += p + (sel ? "  case " + ex(sel) + ":\n" : "  default:\n");
          out_ += p + "  {\n";
          body(c.body, depth + 2);
          // GLSL falls through to the next case and WGSL does not, so each clause ends in a break.
          // The braces keep its declarations to itself.
          out_ += p + "  }\n" + p + "  break;\n";
        }
        out_ += p + "}\n";
        return;
      case SK::Break:
        out_ += p + "break;\n";
        return;
      case SK::Continue:
        out_ += p + "continue;\n";
        return;
      case SK::Return:
        out_ += p + (s->a ? "return " + ex(s->a) + ";\n" : "return;\n");
        return;
      case SK::Discard:
        out_ += p + "discard;\n";
        return;
      default:
        return;
    }
  }

  // ---- expressions ---------------------------------------------------------

  std::string widen(const Expr* e, const Type* to) {
    std::string s = ex(e);
    // The generated helpers take two operands of the same type, so a scalar beside a vector is
    // spread out: 2.0 becomes vec3(2.0).
    if (to && to->kind == TK::Vec && e->type && e->type->kind != TK::Vec)
      return ty(to) + "(" + s + ")";
    return s;
  }

  std::string literal(const Expr* e) {
    const Type* t = e->type;
    if (e->is_bool_lit) return e->ivalue ? "true" : "false";
    // An integer literal may have been given a float type by the checker; 1 typed as f32 has to
    // print as 1.0.
    const double v = e->is_float_lit ? e->fvalue : static_cast<double>(e->ivalue);
    switch (t->kind) {
      case TK::F32:
      case TK::AbstractFloat:
        return float_text(v);
      case TK::U32:
        // The mask keeps the low 32 bits, which is what a u32 holds.
        return std::to_string(static_cast<std::uint64_t>(e->ivalue) & 0xffffffffull) + "u";
      default:
        return std::to_string(e->ivalue);
    }
  }

  // Returns the text of an expression and relies on the types, variables and member indexes the
  // checker has stored in the tree. Operators come back in parentheses, so differences in
  // precedence between the languages do not matter.
  std::string ex(const Expr* e) {
    switch (e->kind) {
      case EK::Literal:
        return literal(e);
      case EK::Paren:
        return "(" + ex(e->args[0]) + ")";
      case EK::Ident: {
        std::string n = vname(e->var);
        // An abstract constant can be used at another type than it was declared with: c from
        // "const c = 1" is an int in GLSL and is written float(c) where an f32 is wanted. Pointer
        // variables are left alone, as they print as their pointee.
        if (e->var->type != e->type && e->var->type && e->var->type->kind != TK::Ptr)
          return ty(e->type) + "(" + n + ")";
        return n;
      }
      case EK::Unary: {
        const std::string& op = e->text;
        // Pointers do not exist in the output, so taking an address and dereferencing both reduce
        // to the variable itself.
        if (op == "&" || op == "*") return ex(e->args[0]);
        if (op == "!" && e->type->kind == TK::Vec) return "not(" + ex(e->args[0]) + ")";
        // The parentheses also keep two signs apart: a double negation gives (-(-x)) and not the
        // decrement operator.
        return "(" + op + ex(e->args[0]) + ")";
      }
      case EK::Binary:
        return binary(e);
      case EK::Index:
        return ex(e->args[0]) + "[" + ex(e->args[1]) + "]";
      case EK::Member: {
        const Expr* b = e->args[0];
        // A member may be taken through a pointer, in which case the struct is the pointee.
        const Type* bt = b->type->kind == TK::Ptr ? b->type->elem : b->type;
        if (bt->kind == TK::Struct)
          return ex(b) + "." +
                 glsl_ident(bt->decl->members[static_cast<std::size_t>(e->member)].name);
        std::string sw;
        // The swizzle is stored as component indexes, so .rg and .xy both come out as .xy.
        for (int k : e->swizzle) sw += "xyzw"[k];
        return wrap(b) + "." + sw;
      }
      case EK::Call:
        return call(e);
    }
    return "";
  }

  // Literals need parentheses before a member access (1.0.x is no token).
  std::string wrap(const Expr* e) {
    if (e->kind == EK::Literal) return "(" + ex(e) + ")";
    return ex(e);
  }

  std::string binary(const Expr* e) {
    const Expr* l = e->args[0];
    const Expr* r = e->args[1];
    const std::string& op = e->text;
    const bool vec_cmp = l->type->kind == TK::Vec && (op == "==" || op == "!=" || op == "<" ||
                                                      op == "<=" || op == ">" || op == ">=");
    // On vectors GLSL's == yields one bool and < does not exist, whereas WGSL compares by
    // component. These functions return the bool vector that is needed.
    if (vec_cmp) {
      const char* f = op == "=="   ? "equal"
                      : op == "!=" ? "notEqual"
                      : op == "<"  ? "lessThan"
                      : op == "<=" ? "lessThanEqual"
                      : op == ">"  ? "greaterThan"
                                   : "greaterThanEqual";
      return std::string(f) + "(" + ex(l) + ", " + ex(r) + ")";
    }
    if (op == "%" && scalar_of(e->type) && is_float_scalar(scalar_of(e->type)))
      return "wg_rem(" + widen(l, e->type) + ", " + widen(r, e->type) + ")";
    // Constant expressions cannot call functions; their divisors were checked.
    if (!in_const_ && (op == "/" || op == "%") && scalar_of(e->type) && is_int_scalar(scalar_of(e->type)))
      return std::string(op == "/" ? "wg_div(" : "wg_mod(") + widen(l, e->type) + ", " + widen(r, e->type) + ")";
    if ((op == "&" || op == "|") && e->type->kind == TK::Bool)
      return "(" + ex(l) + " " + op + op + " " + ex(r) + ")";
    if ((op == "<<" || op == ">>") && l->type->kind == TK::Vec && r->type->kind != TK::Vec)
      return "(" + ex(l) + " " + op + " " + ex(r) + ")";
    return "(" + ex(l) + " " + op + " " + ex(r) + ")";
  }

  std::string args_of(const Expr* e, std::size_t from = 0) {
    std::string s;
    for (std::size_t i = from; i < e->args.size(); ++i)
      s += (i > from ? ", " : "") + ex(e->args[i]);
    return s;
  }

  // Tries type constructors first, then user functions, then built-ins by name. The name tests
  // rely on that order, since a user function has been dealt with before they run.
  std::string call(const Expr* e) {
    if (e->ctor) {
      const Type* t = e->ctor;
      // A constructor without arguments is the zero value in WGSL, but GLSL has no such call.
      if (e->args.empty()) return zero(t);
      // Float to integer conversions saturate in WGSL.
      if (e->args.size() == 1 && scalar_of(t) && scalar_of(e->args[0]->type) &&
          is_float_scalar(scalar_of(e->args[0]->type))) {
        // 2147483520 is the largest f32 below 2^31, where neighbouring values lie 128 apart.
        // i32(3e9) is therefore clamped to a number the conversion can represent.
        if (scalar_of(t)->kind == TK::I32) return ty(t) + "(clamp(" + ex(e->args[0]) + ", -2147483648.0, 2147483520.0))";
        // 4294967040 is 2^32 - 256, the largest f32 that still fits a u32. Negative values become
        // 0.
        if (scalar_of(t)->kind == TK::U32) return ty(t) + "(clamp(" + ex(e->args[0]) + ", 0.0, 4294967040.0))";
      }
      return ty(t) + "(" + args_of(e) + ")";
    }
    if (e->func) {
      std::string s = glsl_ident(e->func->name) + "(";
      // A pointer argument "&x" prints as x, which is what the inout parameter needs.
      for (std::size_t i = 0; i < e->args.size(); ++i) s += (i ? ", " : "") + ex(e->args[i]);
      return s + ")";
    }
    const std::string& n = e->text;
    const auto& a = e->args;
    if (n == "bitcast") {
      const Type* from = scalar_of(a[0]->type);
      const Type* to = scalar_of(e->type);
      // The same scalar type on both sides means there is nothing to reinterpret. Between i32 and
      // u32 the plain constructor further down keeps the bits.
      if (from->kind == to->kind) return ex(a[0]);
      std::string f;
      if (to->kind == TK::F32)
        f = from->kind == TK::U32 ? "uintBitsToFloat" : "intBitsToFloat";
      else if (from->kind == TK::F32)
        f = to->kind == TK::U32 ? "floatBitsToUint" : "floatBitsToInt";
      else
        f = ty(e->type);
      return f + "(" + ex(a[0]) + ")";
    }
    // Built-ins not listed keep their WGSL name. round must become roundEven, because WGSL sends
    // halves to the even neighbour (2.5 gives 2) and GLSL's round() leaves the direction open.
    static const std::map<std::string, std::string, std::less<>> kRename = {
        {"atan2", "atan"},
        {"inverseSqrt", "inversesqrt"},
        {"faceForward", "faceforward"},
        {"round", "roundEven"},
        {"dpdx", "dFdx"},
        {"dpdy", "dFdy"},
        {"dpdxCoarse", "dFdxCoarse"},
        {"dpdyCoarse", "dFdyCoarse"},
        {"dpdxFine", "dFdxFine"},
        {"dpdyFine", "dFdyFine"},
        {"reverseBits", "bitfieldReverse"},
        {"pack4x8unorm", "packUnorm4x8"},
        {"pack4x8snorm", "packSnorm4x8"},
        {"pack2x16float", "packHalf2x16"},
        {"pack2x16unorm", "packUnorm2x16"},
        {"unpack4x8unorm", "unpackUnorm4x8"},
        {"unpack4x8snorm", "unpackSnorm4x8"},
        {"unpack2x16float", "unpackHalf2x16"},
        {"unpack2x16unorm", "unpackUnorm2x16"},
        {"unpack2x16snorm", "unpackSnorm2x16"},
        {"workgroupBarrier", "barrier"},
        {"storageBarrier", "wg_storage_barrier"},
        {"textureBarrier", "wg_texture_barrier"}};
    if (n == "saturate") return "clamp(" + ex(a[0]) + ", 0.0, 1.0)";
    // WGSL puts the false value first and the condition last. mix() with a bool vector has that
    // order too, while ?: needs the two values swapped.
    if (n == "select") {
      if (a[2]->type->kind == TK::Vec)
        return "mix(" + ex(a[0]) + ", " + ex(a[1]) + ", " + ex(a[2]) + ")";
      return "(" + ex(a[2]) + " ? " + ex(a[1]) + " : " + ex(a[0]) + ")";
    }
    // GLSL's any() and all() take bool vectors, and for a single bool the answer is the value
    // itself.
    if ((n == "any" || n == "all") && a[0]->type->kind == TK::Bool) return "(" + ex(a[0]) + ")";
    // bitCount() returns a signed result even for unsigned input, so it is converted back to the
    // type of the WGSL call.
    if (n == "countOneBits") return ty(e->type) + "(bitCount(" + ex(a[0]) + "))";
    // With no bit set findMSB() returns -1, which becomes 4294967295 in a u32, the value WGSL asks
    // for. The same holds for findLSB().
    if (n == "firstLeadingBit") return ty(e->type) + "(findMSB(" + ex(a[0]) + "))";
    if (n == "firstTrailingBit") return ty(e->type) + "(findLSB(" + ex(a[0]) + "))";
    // Offset and count are u32 in WGSL but int in GLSL, hence the conversions; insertBits needs
    // them too.
    if (n == "extractBits")
      return "bitfieldExtract(" + ex(a[0]) + ", int(" + ex(a[1]) + "), int(" + ex(a[2]) + "))";
    if (n == "insertBits")
      return "bitfieldInsert(" + ex(a[0]) + ", " + ex(a[1]) + ", int(" + ex(a[2]) + "), int(" +
             ex(a[3]) + "))";
    // The argument is a pointer, and its & disappears in ex(): arrayLength(&b.items) gives
    // uint(b.items.length()).
    if (n == "arrayLength") return "uint(" + ex(a[0]) + ".length())";
    // textureBarrier shares the prefix but takes no texture, so it has to go on to the rename
    // table.
    if (n.starts_with("texture") && n != "textureBarrier") return texture_call(e);
    auto it = kRename.find(n);
    return (it != kRename.end() ? it->second : n) + "(" + args_of(e) + ")";
  }

  // WGSL coordinates may be signed or unsigned, GLSL wants int, so they are converted. An array
  // layer is not part of the result; callers append it.
  std::string icoords(const Expr* c, const Type* tex) {
    const int k = tex->dim == TexDim::D1 ? 1 : tex->dim == TexDim::D3 ? 3 : 2;
    return (k == 1 ? std::string("int") : "ivec" + std::to_string(k)) + "(" + ex(c) + ")";
  }

  std::string texture_call(const Expr* e) {
    const std::string& n = e->text;
    const auto& a = e->args;
    const Type* tex = a[0]->type;
    const std::string t = ex(a[0]);
    const bool arrayed = tex->dim == TexDim::D2Array;
    if (n == "textureSampleCompare" || n == "textureSampleCompareLevel") {
      const std::string sampler =
          "sampler" + dim_suffix(tex->dim) + "Shadow(" + t + ", " + ex(a[1]) + ")";
      // i steps over the optional arguments after texture, sampler and coordinates. With an array
      // the layer is argument 3 and the reference 4, otherwise the reference is 3. Whatever is
      // left is the offset.
      std::size_t i = 3;
      std::string coords = ex(a[2]);
      if (arrayed) coords += ", float(" + ex(a[i++]) + ")";
      const std::string ref = ex(a[i++]);
      const bool offset = i < a.size();
      // GLSL takes the reference value as the last coordinate: vec3(x, y, ref) for 2D, vec4(x, y,
      // layer, ref) for a 2D array and vec4(x, y, z, ref) for a cube.
      const int k = tex->dim == TexDim::D2 ? 3 : 4;
      const std::string c = "vec" + std::to_string(k) + "(" + coords + ", " + ref + ")";
      if (n == "textureSampleCompare")
        return offset ? "textureOffset(" + sampler + ", " + c + ", " + ex(a[i]) + ")"
                      : "texture(" + sampler + ", " + c + ")";
      // Level 0 through zero gradients: textureLod takes no array or cube shadow samplers.
      const std::string zero_grad = tex->dim == TexDim::Cube ? "vec3(0.0)" : "vec2(0.0)";
      // The offset variant takes the offset as its last argument, after both gradients.
      return std::string(offset ? "textureGradOffset(" : "textureGrad(") + sampler + ", " + c +
             ", " + zero_grad + ", " + zero_grad + (offset ? ", " + ex(a[i]) : "") + ")";
    }
    if (tex->depth && (n == "textureSample" || n == "textureSampleLevel" || n == "textureLoad")) {
      // Depth textures are read through a plain sampler; the value is .x.
      return texture_call_plain(e, tex) + ".x";
    }
    return texture_call_plain(e, tex);
  }

  std::string texture_call_plain(const Expr* e, const Type* tex) {
    const std::string& n = e->text;
    const auto& a = e->args;
    const std::string t = ex(a[0]);
    const bool arrayed = tex->dim == TexDim::D2Array;
    if (n == "textureSample" || n == "textureSampleLevel" || n == "textureSampleBias" ||
        n == "textureSampleGrad") {
      const std::string sampler =
          "sampler" + dim_suffix(tex->dim) + "(" + t + ", " + ex(a[1]) + ")";
      std::string coords = ex(a[2]);
      std::size_t i = 3;
      // GLSL has no separate layer argument; it is the third coordinate, as a float.
      if (arrayed) coords = "vec3(" + coords + ", float(" + ex(a[i++]) + "))";
      std::vector<std::string> extra;
      // Counts the arguments between the coordinates and the offset: two gradients, one level or
      // bias, none for a plain sample. For textureSampleLevel(t, s, uv, 2.0, o), i moves from 3 to
      // 4, which is below 5, so o is the offset.
      const std::size_t nextra = n == "textureSampleGrad" ? 2 : n == "textureSample" ? 0 : 1;
      for (std::size_t k = 0; k < nextra; ++k) extra.push_back(ex(a[i++]));
      const bool offset = i < a.size();
      const std::string off = offset ? ex(a[i]) : std::string();
      if (n == "textureSample")
        return offset ? "textureOffset(" + sampler + ", " + coords + ", " + off + ")"
                      : "texture(" + sampler + ", " + coords + ")";
      if (n == "textureSampleLevel") {
        // The level for a depth texture is an integer in WGSL, and textureLod() expects a float.
        const std::string level = tex->depth ? "float(" + extra[0] + ")" : extra[0];
        return std::string(offset ? "textureLodOffset(" : "textureLod(") + sampler + ", " + coords +
               ", " + level + (offset ? ", " + off : "") + ")";
      }
      // The bias goes after the offset, unlike the level and gradient forms, where the offset is
      // last.
      if (n == "textureSampleBias")
        return std::string(offset ? "textureOffset(" : "texture(") + sampler + ", " + coords +
               (offset ? ", " + off : "") + ", " + extra[0] + ")";
      return std::string(offset ? "textureGradOffset(" : "textureGrad(") + sampler + ", " + coords +
             ", " + extra[0] + ", " + extra[1] + (offset ? ", " + off : "") + ")";
    }
    if (n == "textureLoad") {
      std::string c = icoords(a[1], tex);
      std::size_t i = 2;
      if (arrayed) c = "ivec3(" + c + ", int(" + ex(a[i++]) + "))";
      // Storage textures have no mip levels, so there is no third argument to read.
      if (tex->kind == TK::StorageTexture) return "imageLoad(" + t + ", " + c + ")";
      // The last argument is a mip level, or a sample index for a multisampled texture. GLSL takes
      // either in the same place.
      return "texelFetch(" + t + ", " + c + ", int(" + ex(a[i]) + "))";
    }
    if (n == "textureStore") {
      std::string c = icoords(a[1], tex);
      std::size_t i = 2;
      if (arrayed) c = "ivec3(" + c + ", int(" + ex(a[i++]) + "))";
      return "imageStore(" + t + ", " + c + ", " + ex(a[i]) + ")";
    }
    const bool storage = tex->kind == TK::StorageTexture;
    // Images and multisampled textures have a single level, and their size queries take no level
    // argument. For the rest level 0 is used unless the call names one.
    const std::string size =
        storage             ? "imageSize(" + t + ")"
        : tex->multisampled ? "textureSize(" + t + ")"
                            : "textureSize(" + t + ", " +
                                  (a.size() > 1 ? "int(" + ex(a[1]) + ")" : std::string("0")) + ")";
    if (n == "textureDimensions") {
      if (tex->dim == TexDim::D1) return "uint(" + size + ")";
      if (tex->dim == TexDim::D3) return "uvec3(" + size + ")";
      // The size of an arrayed texture has three parts, the third being the number of layers. It
      // is cut off here and read by textureNumLayers below.
      if (arrayed) return "uvec2(" + size + ".xy)";
      return "uvec2(" + size + ")";
    }
    if (n == "textureNumLayers") return "uint(" + size + ".z)";
    if (n == "textureNumLevels") return "uint(textureQueryLevels(" + t + "))";
    if (n == "textureNumSamples") return "uint(textureSamples(" + t + "))";
    unsupported("'" + n + "' is not supported", e->span);
    return "0";
  }

  // ---- entry -----------------------------------------------------------------

  static std::string builtin_in(const std::string& b) {
    // The index built-ins are signed in GLSL and unsigned in WGSL, hence uint(). The compute
    // built-ins are unsigned already. As an input position means the fragment coordinate; output()
    // treats the same name as gl_Position.
    if (b == "vertex_index") return "uint(gl_VertexIndex)";
    if (b == "instance_index") return "uint(gl_InstanceIndex)";
    if (b == "position") return "gl_FragCoord";
    if (b == "front_facing") return "gl_FrontFacing";
    if (b == "sample_index") return "uint(gl_SampleID)";
    if (b == "local_invocation_id") return "gl_LocalInvocationID";
    if (b == "local_invocation_index") return "gl_LocalInvocationIndex";
    if (b == "global_invocation_id") return "gl_GlobalInvocationID";
    if (b == "workgroup_id") return "gl_WorkGroupID";
    if (b == "num_workgroups") return "gl_NumWorkGroups";
    return "0";
  }

  // Integers cannot be interpolated, so they need flat even when the source does not say so.
  bool flat_needed(const Type* t, bool flat) {
    const Type* s = scalar_of(t);
    return flat || (s && is_int_scalar(s));
  }

  // Returns the expression that reads one stage input and, for a location, adds its declaration to
  // out_decls_. Call it once per input, or the declaration appears twice. loc must be set when
  // builtin is empty.
  std::string input(const Type* t, std::optional<std::uint32_t> loc, const std::string& builtin,
                    bool flat) {
    if (!builtin.empty()) return builtin_in(builtin);
    const std::string name = "wg_in_" + std::to_string(*loc);
    // Interpolation applies between the vertex and fragment stages, so inputs of a vertex shader
    // carry no flat.
    const bool inter = *entry_.stage == Stage::Fragment;
    out_decls_ += "layout(location = " + std::to_string(*loc) + ") " +
                  (inter && flat_needed(t, flat) ? "flat " : "") + "in " + ty(t) + " " + name +
                  ";\n";
    return name;
  }

  // Counterpart of input(): the declaration goes to out_decls_ and the assignment to code, which
  // becomes the body of main(). loc must be set when builtin is empty.
  void output(const Type* t, std::optional<std::uint32_t> loc, const std::string& builtin,
              bool flat, const std::string& value, std::string& code) {
    if (builtin == "position") {
      code += "  gl_Position = " + value + ";\n";
      return;
    }
    if (builtin == "frag_depth") {
      code += "  gl_FragDepth = " + value + ";\n";
      return;
    }
    if (!builtin.empty()) return;
    const std::string name = "wg_out_" + std::to_string(*loc);
    // Vertex outputs follow the same flat rule as fragment inputs, so both sides of the interface
    // carry the same qualifier.
    const bool inter = *entry_.stage == Stage::Vertex;
    out_decls_ += "layout(location = " + std::to_string(*loc) + ") " +
                  (inter && flat_needed(t, flat) ? "flat " : "") + "out " + ty(t) + " " + name +
                  ";\n";
    code += "  " + name + " = " + value + ";\n";
  }

  void main_fn() {
    const Func& f = entry_;
    // Private variables that depend on overrides are assigned first, before the entry function can
    // read them.
    std::string code = main_init_;
    if (*f.stage == Stage::Compute) {
      // Workgroup memory starts zeroed.
      std::string init;
      for (const Var* g : f.globals_used)
        if (g->space == AddressSpace::Workgroup)
          init += "    " + glsl_ident(g->name) + " = " + zero(g->type) + ";\n";
      // One invocation of the workgroup does the clearing, and the barrier holds the others back
      // until it is done.
      if (!init.empty())
        code += "  if (gl_LocalInvocationIndex == 0u) {\n" + init + "  }\n  barrier();\n";
    }
    std::string call = glsl_ident(f.name) + "(";
    for (std::size_t i = 0; i < f.params.size(); ++i) {
      const Var* p = f.params[i];
      std::string arg;
      if (p->type->kind == TK::Struct && p->builtin_name.empty() && !p->location) {
        // The entry function takes its struct whole, so it is put together from the single inputs.
        // A constructor goes by position, so the arguments must follow the order of the members.
        arg = sname(p->type->decl) + "(";
        for (std::size_t k = 0; k < p->type->decl->members.size(); ++k) {
          const Member& m = p->type->decl->members[k];
          arg += (k ? ", " : "") + input(m.type, m.location, m.builtin_name, m.flat);
        }
        arg += ")";
      } else {
        arg = input(p->type, p->location, p->builtin_name, p->flat);
      }
      call += (i ? ", " : "") + arg;
    }
    call += ")";
    if (f.ret) {
      // The result is stored first, so the entry function runs once even when several members are
      // copied out of it.
      code += "  " + ty(f.ret) + " wg_result = " + call + ";\n";
      if (f.ret->kind == TK::Struct && f.ret_builtin.empty() && !f.ret_location) {
        for (const Member& m : f.ret->decl->members)
          output(m.type, m.location, m.builtin_name, m.flat, "wg_result." + glsl_ident(m.name),
                 code);
      } else {
        bool flat = false;
        // The attributes are read again because check_func() keeps the flat flag of a return value
        // in a local and does not store it on the function.
        for (const Attr& a : f.ret_attrs)
          if (a.name == "interpolate" && !a.args.empty() && a.args[0]->text == "flat") flat = true;
        output(f.ret, f.ret_location, f.ret_builtin, flat, "wg_result", code);
      }
    } else {
      code += "  " + call + ";\n";
    }
    // Has to follow the outputs, since the assignment to gl_Position would overwrite an earlier
    // change.
    if (*f.stage == Stage::Vertex && opt_.flip_vertex_y)
      code += "  gl_Position.y = -gl_Position.y;\n";
    // The interface declarations were collected while the calls were being built, and can be
    // placed before main() only now that the list is complete.
    out_ += out_decls_ + "\nvoid main() {\n" + code + "}\n";
  }

  const Tree& t_;
  const Func& entry_;
  GlslOptions opt_;
  std::string out_;
  // Stage inputs and outputs, kept apart from out_ because they come to light while the body of
  // main() is being put together.
  std::string out_decls_;
  // Assignments to private variables whose initializers read overrides, run at the start of
  // main().
  std::string main_init_;
  // True while a constant initializer is being written, where calls to the wg_ division helpers
  // are not allowed.
  bool in_const_ = false;
  // Runs on across functions, so nested and sibling loops get different wg_first_ flags.
  int loop_counter_ = 0;
  std::set<const StructDecl*> structs_;
  std::set<const Var*> consts_;
  // Names taken in the function being written; cleared at the start of the next one.
  std::set<std::string> used_;
  // Keyed by the variable, not its spelling, so two locals called i stay apart. It needs no
  // clearing between functions.
  std::map<const Var*, std::string> names_;
  std::optional<Failure> fail_;
};

}  // namespace

// Expects a module that has passed the checker and an entry that is a stage function. Gives the
// complete shader text or the first failure, with no partial output.
std::expected<std::string, Failure> write_glsl(const Tree& tree, const Func& entry,
                                               const GlslOptions& options) {
  Writer w(tree, entry, options);
  return w.run();
}

}  // namespace wgsl::detail
