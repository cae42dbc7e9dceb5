#include "wgsl/wgsl.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include "test_support/paths.hpp"

namespace {

std::string quad_source() {
  std::ifstream f(std::filesystem::path(TSR_SOURCE_DIR) /
                  "platform/wgsl/tests/corpus/valid/quad.wgsl");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Reflection, QuadModule) {
  auto p = wgsl::compile(quad_source());
  ASSERT_TRUE(p) << p.error().rendered;
  const auto& r = p->reflection();
  ASSERT_EQ(r.entry_points.size(), 2u);
  EXPECT_EQ(r.entry_points[0].name, "vs");
  EXPECT_EQ(r.entry_points[0].stage, wgsl::Stage::Vertex);
  EXPECT_EQ(r.entry_points[1].name, "fs");
  EXPECT_EQ(r.entry_points[1].stage, wgsl::Stage::Fragment);

  const wgsl::StructLayout* quad = r.layout("Quad");
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->size, 304u);  // nineteen vec4<f32>
  EXPECT_EQ(quad->align, 16u);
  struct Want {
    const char* member;
    std::uint32_t offset, size;
  };
  const Want members[] = {{"m0", 0, 16},
                          {"stop_pos", 112, 32},
                          {"stop_col", 144, 96},
                          {"extra", 240, 16},
                          {"triangle_b", 288, 16}};
  for (const Want& w : members) {
    auto it = std::find_if(quad->members.begin(), quad->members.end(),
                           [&](const auto& m) { return m.name == w.member; });
    ASSERT_NE(it, quad->members.end()) << w.member;
    EXPECT_EQ(it->offset, w.offset) << w.member;
    EXPECT_EQ(it->size, w.size) << w.member;
  }

  struct Binding {
    const char* name;
    wgsl::ResourceKind kind;
    std::uint32_t group, binding;
  };
  const Binding bindings[] = {{"q", wgsl::ResourceKind::UniformBuffer, 0, 0},
                              {"tex", wgsl::ResourceKind::Texture, 1, 0},
                              {"samp", wgsl::ResourceKind::Sampler, 1, 1},
                              {"backdrop_tex", wgsl::ResourceKind::Texture, 1, 2}};
  ASSERT_EQ(r.globals.size(), 4u);
  for (const Binding& b : bindings) {
    const wgsl::GlobalVariable* g = r.global(b.name);
    ASSERT_NE(g, nullptr) << b.name;
    EXPECT_EQ(g->resource, b.kind) << b.name;
    EXPECT_EQ(g->group, b.group) << b.name;
    EXPECT_EQ(g->binding, b.binding) << b.name;
  }
  EXPECT_EQ(r.global("q")->space, wgsl::AddressSpace::Uniform);
  EXPECT_EQ(r.global("q")->type, "Quad");
}

TEST(Reflection, StructLayoutRules) {
  auto p = wgsl::compile(R"(
struct A { a: vec3<f32>, b: f32 };
struct B { a: f32, b: vec2<f32>, c: vec3<f32> };
struct C { m: mat3x3<f32>, x: f32 };
struct D { v: array<vec3<f32>, 2>, s: A, t: u32 };
struct E { @align(16) a: f32, @size(20) b: f32, c: f32 };
struct F { a: vec2<f32>, b: mat2x2<f32>, c: array<f32> };
)");
  ASSERT_TRUE(p) << p.error().rendered;
  struct Case {
    const char* name;
    std::uint32_t size, align;
    std::vector<std::uint32_t> offsets;
  };
  const Case cases[] = {
      {"A", 16, 16, {0, 12}},      // a scalar packs into a vec3's tail
      {"B", 32, 16, {0, 8, 16}},   // vec2 aligns to 8, vec3 to 16
      {"C", 64, 16, {0, 48}},      // mat3x3: three 16-byte columns
      {"D", 64, 16, {0, 32, 48}},  // array stride rounds vec3 up to 16
      {"E", 32, 16, {0, 4, 24}},   // @align and @size
      {"F", 32, 8, {0, 8, 24}},    // mat2x2 columns are 8 bytes
  };
  for (const Case& c : cases) {
    const wgsl::StructLayout* l = p->reflection().layout(c.name);
    ASSERT_NE(l, nullptr) << c.name;
    EXPECT_EQ(l->size, c.size) << c.name;
    EXPECT_EQ(l->align, c.align) << c.name;
    std::vector<std::uint32_t> offsets;
    for (const auto& m : l->members) offsets.push_back(m.offset);
    EXPECT_EQ(offsets, c.offsets) << c.name;
  }
}

TEST(Reflection, OverridesAndWorkgroupSizes) {
  auto p = wgsl::compile(R"(
@id(7) override gain: f32 = 1.5;
override steps: u32 = 4u;
override enabled: bool;
const W = 8;
@compute @workgroup_size(W, 2 * 2) fn main() { _ = gain; }
)");
  ASSERT_TRUE(p) << p.error().rendered;
  const auto& r = p->reflection();
  ASSERT_EQ(r.overrides.size(), 3u);
  EXPECT_EQ(r.overrides[0].name, "gain");
  EXPECT_EQ(r.overrides[0].id, 7u);
  EXPECT_EQ(r.overrides[0].type, "f32");
  EXPECT_EQ(r.overrides[0].default_value, 1.5);
  EXPECT_EQ(r.overrides[1].id, 0u);  // ids are handed out where @id is absent
  EXPECT_EQ(r.overrides[1].default_value, 4.0);
  EXPECT_EQ(r.overrides[2].id, 1u);
  EXPECT_FALSE(r.overrides[2].default_value);
  ASSERT_EQ(r.entry_points.size(), 1u);
  EXPECT_EQ(r.entry_points[0].stage, wgsl::Stage::Compute);
  EXPECT_EQ(r.entry_points[0].workgroup_size, (std::array<std::uint32_t, 3>{8, 4, 1}));
}

TEST(Parse, DeclarationsBeforeValidation) {
  // Linking checks entry points and resources on the parsed module before
  // validating it; a module that does not validate still lists them.
  auto m = wgsl::parse(R"(
@group(1) @binding(3) var extra: texture_2d<f32>;
override k = 1.0;
@fragment fn fs_theme() -> @location(0) vec4<f32> { return vec3<f32>(0.0); }
)");
  ASSERT_TRUE(m) << m.error().rendered;
  const auto& d = m->declarations();
  ASSERT_EQ(d.entry_points.size(), 1u);
  EXPECT_EQ(d.entry_points[0].name, "fs_theme");
  ASSERT_EQ(d.globals.size(), 1u);
  EXPECT_EQ(d.globals[0].name, "extra");
  EXPECT_EQ(d.globals[0].binding, 3u);
  ASSERT_EQ(d.overrides.size(), 1u);
  auto v = m->validate();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, wgsl::ErrorKind::Validation);
}

TEST(Diagnostics, RenderedAgainstTheSource) {
  auto p = wgsl::compile(
      "fn f(a: vec3<f32>, b: vec4<f32>) -> vec4<f32> {\n  let c = a + b;\n  return b;\n}\n");
  ASSERT_FALSE(p);
  const wgsl::Diagnostic& d = p.error();
  EXPECT_EQ(d.kind, wgsl::ErrorKind::Validation);
  EXPECT_EQ(d.line, 2u);
  EXPECT_EQ(d.column, 11u);
  EXPECT_EQ(d.rendered,
            "2:11: error: no operator '+' for 'vec3<f32>' and 'vec4<f32>'\n"
            "  let c = a + b;\n"
            "          ^~~~~\n");
}

TEST(Validation, TypeRules) {
  struct Case {
    const char* body;
    bool ok;
  };
  const Case cases[] = {
      {"let a = vec3<f32>(1.0) + vec4<f32>(1.0);", false},
      {"let a = vec3<f32>(1.0) + 1.0;", true},  // scalar broadcast
      {"let a = vec3<f32>(1.0) * 2;", true},    // abstract int converts
      {"let a = 1u + 1i;", false},              // no mixed concrete scalars
      {"let a: u32 = 3;", true},
      {"let a: u32 = -1;", false},
      {"let a: i32 = 1.5;", false},
      {"let a = mat2x2<f32>(1.0, 2.0, 3.0, 4.0) * vec2<f32>(1.0);", true},
      {"let a = vec2<f32>(1.0) * mat3x2<f32>();", true},
      {"var a = vec4<f32>(vec2<f32>(1.0), 1.0);", false},  // three components
      {"let a = select(1.0, 2.0, true) + f32(1u) + f32(true);", true},
      {"let a = 1u << 3u; let b = 1 >> 2u; let c = ~0u & 0xffu;", true},
      {"let a = 1.0 << 1u;", false},
      {"var a: array<vec4<f32>, 3>; a[1] = vec4<f32>(0.0);", true},
      {"let a = array<f32, 2>(1.0, 2.0, 3.0);", false},
      {"let a = vec2<bool>(true, false); let b = all(a) || any(!a);", true},
      {"let a = true + false;", false},
  };
  for (const Case& c : cases) {
    auto p = wgsl::compile(std::string("fn f() {\n  ") + c.body + "\n}\n");
    EXPECT_EQ(p.has_value(), c.ok) << c.body << "\n" << (p ? "" : p.error().rendered);
  }
}

TEST(Validation, UniformityOfDerivatives) {
  const std::string header = R"(
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
@group(0) @binding(2) var<uniform> u: vec4<f32>;
@group(0) @binding(3) var<storage, read_write> rw: array<f32, 4>;
)";
  struct Case {
    const char* body;
    bool ok;
  };
  const Case cases[] = {
      {"var c = textureSample(t, s, uv); return c;", true},
      {"if (u.x > 0.5) { return textureSample(t, s, uv); } return vec4<f32>(0.0);", true},
      {"if (uv.x > 0.5) { return textureSample(t, s, uv); } return vec4<f32>(0.0);", false},
      {"if (uv.x > 0.5) { return textureSampleLevel(t, s, uv, 0.0); } return vec4<f32>(0.0);",
       true},
      {"var k = 0.0; if (uv.x > 0.5) { k = 1.0; } if (k > 0.0) { return textureSample(t, s, uv); } "
       "return vec4<f32>(0.0);",
       false},
      {"if (rw[0] > 0.0) { return vec4<f32>(dpdx(uv.x)); } return vec4<f32>(0.0);", false},
      {"for (var i = 0; i < 4; i++) { if (uv.y > 0.0) { break; } _ = textureSample(t, s, uv); } "
       "return vec4<f32>(0.0);",
       false},
      {"for (var i = 0; i < 4; i++) { _ = textureSample(t, s, uv); } return vec4<f32>(0.0);", true},
  };
  for (const Case& c : cases) {
    const std::string src =
        header + "@fragment fn fs(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {\n  " +
        c.body + "\n}\n";
    auto p = wgsl::compile(src);
    EXPECT_EQ(p.has_value(), c.ok) << c.body << "\n" << (p ? "" : p.error().rendered);
    if (!p && !c.ok) {
      EXPECT_NE(p.error().message.find("uniform control flow"), std::string::npos)
          << p.error().rendered;
    }
  }
  // The analysis can be switched off for derivatives, as WGSL allows.
  auto off = wgsl::compile(
      "diagnostic(off, derivative_uniformity);\n" + header +
      "@fragment fn fs(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {\n"
      "  if (uv.x > 0.5) { return textureSample(t, s, uv); } return vec4<f32>(0.0);\n}\n");
  EXPECT_TRUE(off) << off.error().rendered;
}

TEST(Glsl, SplitsTexturesAndMapsGroupsToSets) {
  auto p = wgsl::compile(quad_source());
  ASSERT_TRUE(p);
  auto glsl = p->glsl("fs", wgsl::GlslOptions{.flip_vertex_y = true, .set_offset = 2});
  ASSERT_TRUE(glsl) << glsl.error().rendered;
  for (const char* want : {"#version 450", "layout(set = 3, binding = 0) uniform texture2D tex;",
                           "layout(set = 3, binding = 1) uniform sampler samp;",
                           "layout(std140, set = 2, binding = 0) uniform wg_block_q",
                           "texture(sampler2D(tex, samp)", "texelFetch(backdrop_tex"})
    EXPECT_NE(glsl->find(want), std::string::npos) << want << "\n" << *glsl;
  auto vs = p->glsl("vs");
  ASSERT_TRUE(vs);
  EXPECT_NE(vs->find("gl_Position.y = -gl_Position.y;"), std::string::npos);
  EXPECT_EQ(p->glsl("vs", wgsl::GlslOptions{.flip_vertex_y = false})->find("-gl_Position.y"),
            std::string::npos);
  EXPECT_FALSE(p->glsl("missing"));
}

TEST(Glsl, FloatRemainderTruncates) {
  // WGSL's % on floats keeps the sign of the dividend; GLSL's mod() does not.
  auto p = wgsl::compile(
      "@fragment fn fs(@location(0) x: f32) -> @location(0) vec4<f32> { return vec4<f32>(x % 2.0); "
      "}");
  ASSERT_TRUE(p) << p.error().rendered;
  auto g = p->glsl("fs");
  ASSERT_TRUE(g);
  EXPECT_NE(g->find("wg_rem(x, 2.0)"), std::string::npos) << *g;
  EXPECT_EQ(g->find("mod(x"), std::string::npos);
}

TEST(Glsl, IntegerDivisionIsDefined) {
  // a / 0 is a and a % 0 is 0 in WGSL; constant expressions keep plain operators.
  auto p = wgsl::compile(
      "const H = 9 / 2;\n"
      "@fragment fn fs(@location(0) @interpolate(flat) k: i32) -> @location(0) vec4<f32> {\n"
      "  return vec4<f32>(f32(k / (k - 1) + k % 3 + H), f32(i32(f32(k) * 1e20)), 0.0, 1.0);\n}\n");
  ASSERT_TRUE(p) << p.error().rendered;
  auto g = p->glsl("fs");
  ASSERT_TRUE(g);
  for (const char* want : {"wg_div(k, ((k - 1)))", "wg_mod(k, 3)", "const int H = (9 / 2);", "int(clamp((float(k) * 1e+20), -2147483648.0"})
    EXPECT_NE(g->find(want), std::string::npos) << want << "\n" << *g;
  EXPECT_TRUE(p->spirv("fs"));
}

TEST(Glsl, ReservedNamesAreRenamed) {
  auto p = wgsl::compile(R"(
@group(0) @binding(0) var<storage, read_write> buffer: array<u32>;
fn texture(input: u32) -> u32 { let sample = input * 2u; return sample; }
@compute @workgroup_size(1) fn main() { buffer[0] = texture(buffer[1]); }
)");
  ASSERT_TRUE(p) << p.error().rendered;
  auto words = p->spirv("main");
  EXPECT_TRUE(words) << words.error() << "\n" << p->glsl("main").value_or("");
}

TEST(Program, SharedBetweenThreads) {
  auto p = wgsl::compile(quad_source());
  ASSERT_TRUE(p);
  const std::string want = *p->glsl("fs");
  std::vector<std::thread> threads;
  std::vector<int> ok(6, 0);
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      // Half share one program, half compile their own.
      if (i % 2 == 0) {
        auto g = p->glsl("fs");
        auto s = p->spirv("vs");
        ok[static_cast<std::size_t>(i)] = g && *g == want && s && !s->empty();
      } else {
        auto own = wgsl::compile(quad_source());
        auto s = own ? own->spirv("fs") : std::unexpected(std::string("compile"));
        ok[static_cast<std::size_t>(i)] = own && *own->glsl("fs") == want && s && !s->empty();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(ok[static_cast<std::size_t>(i)]) << i;
}

}  // namespace

namespace {

TEST(Robustness, NestingIsBounded) {
  // Theme sources are untrusted: deep nesting must fail cleanly, not overflow the stack.
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string source;
    wgsl::ErrorKind kind;
  };
  std::string consts;
  for (int i = 0; i < 2000; ++i)
    consts += "const c" + std::to_string(i) + " = c" + std::to_string(i + 1) + " + 1;\n";
  consts += "const c2000 = 1;\n";
  const Case cases[] = {
      {"fn f() -> f32 { return " + repeat("(", 20000) + "1.0" + repeat(")", 20000) + "; }",
       wgsl::ErrorKind::Parse},
      {"fn f() { " + repeat("{", 20000) + repeat("}", 20000) + " }", wgsl::ErrorKind::Parse},
      {"fn f() -> f32 { return 1.0" + repeat(" + 1.0", 20000) + "; }", wgsl::ErrorKind::Parse},
      {"alias A = " + repeat("array<", 5000) + "f32" + repeat(">", 5000) + ";",
       wgsl::ErrorKind::Parse},
      {consts, wgsl::ErrorKind::Unsupported},
  };
  for (const Case& c : cases) {
    auto p = wgsl::compile(c.source);
    ASSERT_FALSE(p) << c.source.substr(0, 60);
    EXPECT_EQ(p.error().kind, c.kind) << p.error().rendered.substr(0, 200);
  }
}

TEST(Robustness, UserFunctionsShadowPredeclaredNames) {
  auto p = wgsl::compile(
      "fn f16() -> f32 { return 1.0; }\n@fragment fn fs() -> @location(0) vec4f { return "
      "vec4f(f16()); }\n");
  ASSERT_TRUE(p) << p.error().rendered;
  EXPECT_TRUE(p->spirv("fs"));
}

}  // namespace
