// Calls of built-in functions: overloads, argument types and results,
// textures included.

#include "check.hpp"

namespace wgsl::detail {

// ---- built-in functions --------------------------------------------------

const Type* Checker::builtin(Expr* e) {
  const std::string& n = e->text;
  auto& args = e->args;
  // Handled ahead of the general path because it is the one built-in here that takes a template
  // argument, which the check further down would refuse.
  if (n == "bitcast") {
    if (!e->has_tmpl || e->tmpl.size() != 1) return invalid("bitcast needs a target type", e->span);
    const Type* to = resolve_type(e->tmpl[0]);
    if (!to) return nullptr;
    // A wrong count skips expr, so nothing is recorded yet and the message is added here. If expr
    // failed instead, its own failure is passed on.
    if (args.size() != 1 || !expr(args[0]))
      return fail_ ? nullptr : invalid("bitcast takes one argument", e->span);
    // Abstract literals have no bit pattern of a definite width, so the argument gets its default
    // concrete type before the source type is read.
    concretize_default(args[0]);
    const Type* from = args[0]->type;
    const Type* fs = scalar_of(from);
    const Type* ts = scalar_of(to);
    // Source and target must both be scalars or both vectors of equal length, with no bool on
    // either side: vec2 of f32 to vec2 of u32 passes, vec2 to a scalar is refused.
    if (!fs || !ts || fs->kind == TK::Bool || ts->kind == TK::Bool ||
        (from->kind == TK::Vec) != (to->kind == TK::Vec) ||
        (from->kind == TK::Vec && from->n != to->n))
      return invalid("cannot bitcast '" + type_name(from) + "' to '" + type_name(to) + "'",
                     e->span);
    // Marks the call as neither an ordinary built-in nor a constructor, unlike the other names
    // below, which leave with builtin set to 1.
    e->builtin = 0;
    e->ctor = nullptr;
    return to;
  }
  if (e->has_tmpl) return invalid("'" + n + "' takes no template arguments", e->span);
  // The overload tests below read each argument's type, so all arguments are checked first. The
  // first one that fails ends the call, with its failure already recorded.
  for (Expr* a : args)
    if (!expr(a)) return nullptr;
  // Checks the count against an inclusive range and records the failure itself, so callers just
  // return null. It has to run before code that indexes args, because the helpers below do no
  // bounds check of their own.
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
  // Spells out the argument types in the message, so it needs each argument to have been typed
  // already.
  auto no_match = [&]() {
    std::string sig;
    for (std::size_t i = 0; i < args.size(); ++i) sig += (i ? ", " : "") + type_name(args[i]->type);
    return invalid("no matching call to '" + n + "(" + sig + ")'", e->span);
  };
  // Unifies all arguments to one numeric type; returns it.
  auto unify = [&](std::size_t from, std::size_t to_excl) -> const Type* {
    // Finds the common type of the whole range before converting anything, since a later argument
    // can change it: in clamp(0, 1, x) with x an f32, the two literals must become f32 as well.
    // Null means no common type exists, and no failure is recorded for it, so the caller must
    // report it.
    const Type* t = args[from]->type;
    for (std::size_t i = from + 1; i < to_excl; ++i) {
      t = common(t, args[i]->type);
      if (!t) return nullptr;
    }
    for (std::size_t i = from; i < to_excl; ++i) concretize(args[i], t);
    return t;
  };
  // Filters for float overloads. Abstract integers become abstract floats of the same shape, so
  // sqrt(4) is accepted, while a concrete i32 gives null because it has no implicit conversion to
  // float. Null input is passed through, which allows float_type(unify(...)) without a test in
  // between. No failure is recorded here.
  auto float_type = [&](const Type* t) -> const Type* {
    if (!t) return nullptr;
    const Type* s = scalar_of(t);
    if (!s) return nullptr;
    // Keeps the shape and swaps the scalar: a vec3 of abstract integers becomes a vec3 of abstract
    // floats.
    if (s->kind == TK::AbstractInt) {
      const Type* ft = with_scalar(t, t_.scalar(TK::AbstractFloat));
      return ft;
    }
    return is_float_scalar(s) ? t : nullptr;
  };
  // Set before the name is matched, so it also covers texture calls, which are handed to
  // texture_builtin later.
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
    // Derivatives exist only at run time, so their operand can't stay abstract: dpdx(1.0) is typed
    // as f32. The other names in the set may keep an abstract result for later conversion.
    if (n.starts_with("dp") || n.starts_with("fwidth")) t = concrete(t);
    concretize(args[0], t);
    // Comes after the argument checks, so a call with wrong arguments is reported as invalid and
    // only a well-formed one as unsupported.
    if (n == "quantizeToF16") return unsupported("'quantizeToF16' is not supported", e->span);
    return t;
  }
  if (n == "abs" || n == "sign") {
    if (!arity(1, 1)) return nullptr;
    const Type* s = scalar_of(args[0]->type);
    // Bool has no numeric overload, and sign also excludes u32, which has no negative values. abs
    // accepts u32.
    if (!s || s->kind == TK::Bool || (n == "sign" && s->kind == TK::U32)) return no_match();
    // Returns the type unconverted, so abs of an abstract literal stays abstract and can still
    // adapt to its context.
    return args[0]->type;
  }
  if (n == "min" || n == "max" || n == "clamp") {
    if (!arity(n == "clamp" ? 3 : 2, n == "clamp" ? 3 : 2)) return nullptr;
    // The arity test has passed, so the range is the whole list: two arguments for min and max,
    // three for clamp.
    const Type* t = unify(0, args.size());
    if (!t || !scalar_of(t) || scalar_of(t)->kind == TK::Bool) return no_match();
    return t;
  }
  if (n == "pow" || n == "atan2" || n == "step" || n == "fma" || n == "smoothstep" ||
      n == "reflect" || n == "distance" || n == "dot") {
    const std::size_t k = (n == "fma" || n == "smoothstep") ? 3 : 2;
    if (!arity(k, k)) return nullptr;
    const Type* t = unify(0, k);
    // Split off before float_type because dot also accepts integer vectors. Its result is the
    // element type: two vec3 of i32 give an i32.
    if (n == "dot") {
      if (!t || t->kind != TK::Vec || t->elem->kind == TK::Bool) return no_match();
      return t->elem;
    }
    t = float_type(t);
    if (!t) return no_match();
    // unify may have settled on abstract integers, which float_type then turned into floats, so
    // the arguments are converted again to the final type: pow(2, 3) ends with two float operands.
    for (Expr* a : args) concretize(a, t);
    if (n == "reflect" && t->kind != TK::Vec) return no_match();
    // Vectors and plain scalars both pass, and the result is the scalar either way.
    if (n == "distance") return scalar_of(t);
    return t;
  }
  if (n == "mix") {
    if (!arity(3, 3)) return nullptr;
    // First tries one type for all three arguments. If the first two have no common type, the
    // first one's type stands in so that common gets a usable input; the test below looks at that
    // pair again and rejects the result.
    const Type* all = common(
        common(args[0]->type, args[1]->type) ? common(args[0]->type, args[1]->type) : args[0]->type,
        args[2]->type);
    if (all && common(args[0]->type, args[1]->type)) {
      const Type* t = float_type(all);
      if (!t) return no_match();
      for (Expr* a : args) concretize(a, t);
      return t;
    }
    // Second overload: two vectors blended by one scalar, as in mix(a, b, 0.5) with a and b vec3
    // of f32. The vectors are unified without the factor, which is then converted to their element
    // type.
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
    // A scalar condition picks one whole value, so the operands may be scalars or vectors. A
    // vector condition picks per component and needs operands of the same length: a vec3 of bool
    // with vec2 operands is refused.
    if (!t || !(c->kind == TK::Bool || (c->kind == TK::Vec && c->elem->kind == TK::Bool &&
                                        t->kind == TK::Vec && t->n == c->n)))
      return no_match();
    if (!is_scalar(t) && t->kind != TK::Vec) return no_match();
    return t;
  }
  if (n == "length" || n == "normalize") {
    if (!arity(1, 1)) return nullptr;
    const Type* t = float_type(args[0]->type);
    // length also takes a scalar, but normalize needs a direction and so a vector.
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
    // Only the two vectors are unified. The third argument is a scalar and is matched against
    // their element type afterwards.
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
    // The cross product is defined for three components only, so vec2 and vec4 operands are
    // refused.
    if (!t || t->kind != TK::Vec || t->n != 3) return no_match();
    return t;
  }
  if (n == "determinant" || n == "transpose") {
    if (!arity(1, 1)) return nullptr;
    const Type* t = args[0]->type;
    // A determinant needs as many columns as rows; transpose takes a matrix of either shape.
    if (t->kind != TK::Mat || (n == "determinant" && t->n != t->rows)) return no_match();
    concretize_default(args[0]);
    // Conversion may have replaced the argument's type, so it is read again. Transposing swaps the
    // two sizes: n = 2 and rows = 3 give a matrix with n = 3 and rows = 2.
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
    // The answer depends on the bit width, so an abstract integer is given its default concrete
    // type first.
    concretize_default(args[0]);
    return args[0]->type;
  }
  if (n == "extractBits" || n == "insertBits") {
    const std::size_t k = n == "extractBits" ? 3 : 4;
    if (!arity(k, k)) return nullptr;
    // insertBits has two values that must agree in type, extractBits has one. The offset and count
    // stay out of the unification because they are u32 whatever the value's type is.
    const Type* t = n == "insertBits" ? unify(0, 2) : args[0]->type;
    if (!t || !scalar_of(t) || !is_int_scalar(scalar_of(t))) return no_match();
    concretize(args[0], concrete(t));
    if (n == "insertBits") concretize(args[1], concrete(t));
    // The last two arguments are the offset and the count: indices 1 and 2 for extractBits, 2 and
    // 3 for insertBits.
    for (std::size_t i = k - 2; i < k; ++i)
      if (!expect_type(args[i], u32(), "a bit count")) return nullptr;
    return concrete(t);
  }
  if (n == "ldexp") {
    if (!arity(2, 2)) return nullptr;
    const Type* t = float_type(args[0]->type);
    if (!t) return no_match();
    concretize(args[0], concrete(t));
    // The exponent takes the shape of the first argument with i32 elements, so a vec3 of f32 needs
    // a vec3 of i32.
    if (!expect_type(args[1], with_scalar(t, i32()), "an exponent")) return nullptr;
    return concrete(t);
  }
  if (n == "pack4x8unorm" || n == "pack4x8snorm" || n == "pack2x16float" || n == "pack2x16unorm" ||
      n == "pack2x16snorm") {
    if (!arity(1, 1)) return nullptr;
    // The digit after "pack" is the component count: pack4x8unorm takes a vec4 of f32,
    // pack2x16float a vec2.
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
    // Needs a pointer to an array whose n is 0, the mark of a runtime-sized array. A pointer to an
    // array with a fixed count is refused.
    if (t->kind != TK::Ptr || t->elem->kind != TK::Array || t->elem->n != 0) return no_match();
    return u32();
  }
  // Must stay ahead of the "texture" prefix test below: textureBarrier would match that prefix and
  // then be refused for having no texture argument.
  if (n == "workgroupBarrier" || n == "storageBarrier" || n == "textureBarrier") {
    if (!arity(0, 0)) return nullptr;
    return t_.scalar(TK::Void);
  }
  if (n.starts_with("texture")) return texture_builtin(e);
  // Names kept apart from unknown ones so that the user reads "not supported" instead of
  // "unresolved function".
  static const std::set<std::string, std::less<>> kKnownUnsupported = {"modf",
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

const Type* Checker::texture_builtin(Expr* e) {
  const std::string& n = e->text;
  auto& args = e->args;
  auto no_match = [&]() {
    std::string sig;
    for (std::size_t i = 0; i < args.size(); ++i) sig += (i ? ", " : "") + type_name(args[i]->type);
    return invalid("no matching call to '" + n + "(" + sig + ")'", e->span);
  };
  // Decided before the arguments are looked at, so these names report as unsupported whatever they
  // are called with.
  if (n == "textureGather" || n == "textureGatherCompare" || n == "textureSampleBaseClampToEdge")
    return unsupported("the built-in function '" + n + "' is not supported", e->span);
  if (args.empty()) return no_match();
  const Type* tex = args[0]->type;
  const bool sampled = tex->kind == TK::Texture;
  const bool storage = tex->kind == TK::StorageTexture;
  if (!sampled && !storage) return no_match();
  // Counts the components of a position without the array layer, which is a separate argument: a
  // 2D array has 2 here, and a cube has 3 because it is sampled by direction.
  const int coord_n = tex->dim == TexDim::D1                                 ? 1
                      : (tex->dim == TexDim::D3 || tex->dim == TexDim::Cube) ? 3
                                                                             : 2;
  const bool arrayed = tex->dim == TexDim::D2Array;
  auto coords_f = [&](Expr* a) {
    return expect_type(a, coord_n == 1 ? f32() : t_.vec(coord_n, f32()), "coordinates");
  };
  // Texel coordinates for textureLoad and textureStore. They must be integers, signed or unsigned,
  // with a plain scalar for 1D. The conversion target keeps the shape and names i32. A false
  // result means the failure is already recorded.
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
  // Used for scalar integers such as a layer or level. Reads no count, so callers check that the
  // argument exists first.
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
    // Four is the shortest form: texture, comparison sampler, coordinates and reference. It also
    // guarantees that args[3] exists for the layer of an array texture.
    if (args.size() < 4 || args[1]->type->kind != TK::Sampler || !args[1]->type->comparison)
      return no_match();
    if (!coords_f(args[2])) return nullptr;
    std::size_t i = 3;
    if (arrayed) {
      if (!int_arg(args[i])) return nullptr;
      ++i;
    }
    // With an array texture the layer took index 3, so a call of four arguments has no reference
    // left and ends here without a recorded failure; no_match then supplies one.
    if (args.size() <= i || !expect_type(args[i], f32(), "the depth reference"))
      return fail_ ? nullptr : no_match();
    ++i;
    // One argument left over can only be the offset, which cubes don't have. More than one falls
    // through to the count test below.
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
    // Comparison samplers belong to the Compare functions and are refused here.
    if (args.size() < 3 || args[1]->type->kind != TK::Sampler || args[1]->type->comparison)
      return no_match();
    if (!coords_f(args[2])) return nullptr;
    std::size_t i = 3;
    if (arrayed) {
      if (args.size() <= i || !int_arg(args[i])) return fail_ ? nullptr : no_match();
      ++i;
    }
    // Number of arguments between the position and the optional offset: two gradients for Grad,
    // none for textureSample, one level or bias otherwise. For textureSampleLevel on a 2D array, i
    // goes from 3 to 4 after the layer and to 5 after the level, so an offset is the sixth
    // argument.
    const std::size_t extra = n == "textureSampleGrad" ? 2 : n == "textureSample" ? 0 : 1;
    if (args.size() < i + extra) return no_match();
    for (std::size_t k = 0; k < extra; ++k, ++i) {
      if (tex->depth && n == "textureSampleLevel") {
        if (!int_arg(args[i])) return nullptr;  // depth levels are integers
        continue;
      }
      // A gradient has the same shape as the coordinates, so a cube takes vec3 gradients; a level
      // or bias is one f32.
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
    // Sampled textures need one further integer, the mip level or, when multisampled, the sample
    // index. Storage textures have neither, so the list must end here.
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
    // At least three arguments are needed, so args[2] exists for the layer. An array texture
    // called with only three then fails the exact count test below, having no value left.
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
    // The level argument is accepted only where mip levels exist, so storage and multisampled
    // textures take the texture alone.
    if (args.size() > 2 ||
        (args.size() == 2 && (storage || tex->multisampled || !int_arg(args[1]))))
      return fail_ ? nullptr : no_match();
    // Cube faces and array layers are both two-dimensional, so these give a vec2 of u32. The layer
    // count has its own query, textureNumLayers.
    const int k = tex->dim == TexDim::D1 ? 1 : tex->dim == TexDim::D3 ? 3 : 2;
    return k == 1 ? u32() : t_.vec(k, u32());
  }
  if (n == "textureNumLevels" || n == "textureNumLayers" || n == "textureNumSamples") {
    if (args.size() != 1) return no_match();
    // Each query is limited to textures that have the property: layers need an array, levels a
    // sampled texture with one sample per texel, samples a multisampled one.
    if (n == "textureNumLayers" && !arrayed) return no_match();
    if (n == "textureNumLevels" && (!sampled || tex->multisampled)) return no_match();
    if (n == "textureNumSamples" && !tex->multisampled) return no_match();
    return u32();
  }
  return invalid("unresolved function '" + n + "'", e->span);
}

}  // namespace wgsl::detail
