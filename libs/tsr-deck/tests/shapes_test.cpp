// The binary glTF reader on files crafted byte by byte, and the registry.
#include "tsr_deck/shapes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tsr_deck::shapes {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the least significant byte first by shifting, so the result does not depend on the host's
// byte order: 2 becomes 02 00 00 00.
void put_u32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_text(Bytes& b, std::string_view t) { b.insert(b.end(), t.begin(), t.end()); }
// Copies the bit pattern of the float into an integer and lets put_u32 order the bytes. A cast
// would convert the value instead of keeping its bits.
void put_f32(Bytes& b, float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof f);
  put_u32(b, bits);
}

// A file with the JSON chunk and, when given, the binary chunk.
Bytes glb(std::string_view json, const std::optional<Bytes>& bin) {
  Bytes b;
  put_text(b, "glTF");
  put_u32(b, 2);
  put_u32(b, 0);  // total length: not checked
  // The length is that of the text as given, without padding, so the binary chunk's header starts
  // at byte 20 + json.size().
  put_u32(b, static_cast<std::uint32_t>(json.size()));
  put_text(b, "JSON");
  put_text(b, json);
  // No value and an empty value differ: std::nullopt ends the file after the JSON, while an empty
  // Bytes still writes a chunk header with length 0. The error cases rely on both forms.
  if (bin) {
    put_u32(b, static_cast<std::uint32_t>(bin->size()));
    // The explicit length keeps the closing zero byte; built from the literal alone, the view
    // would stop after three characters.
    put_text(b, std::string_view("BIN\0", 4));
    b.insert(b.end(), bin->begin(), bin->end());
  }
  return b;
}

Bytes floats(std::initializer_list<float> values) {
  Bytes b;
  for (const float f : values) put_f32(b, f);
  return b;
}

// One mesh with one primitive over accessors 0 (positions) and 1 (normals),
// both VEC3 floats in views 0 and 1; `extra` goes into the primitive.
std::string one_mesh(std::string_view accessors, std::string_view views, std::string_view extra = "",
                     std::string_view rest = "") {
  // `extra` lands after the attributes object, still inside the primitive, and `rest` after the
  // meshes array at the top level. Both must therefore begin with a comma when they are not empty,
  // as in `, "indices": 2`.
  return std::string(R"({"accessors": [)") + std::string(accessors) + R"(], "bufferViews": [)" + std::string(views) +
         R"(], "meshes": [{"name": "m", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1})" +
         std::string(extra) + "}]}]" + std::string(rest) + "}";
}

constexpr std::string_view kVec3 = R"({"bufferView": 0, "count": 4, "type": "VEC3", "componentType": 5126})";
constexpr std::string_view kNormals = R"({"bufferView": 1, "count": 4, "type": "VEC3", "componentType": 5126})";
// The second view starts at 48 because four positions of three 4-byte floats take 4 * 12 = 48
// bytes. Neither view gives a byteLength.
constexpr std::string_view kTwoViews = R"({"byteOffset": 0}, {"byteOffset": 48})";

// 96 bytes: the four corners of a unit square in the z = 0 plane, then four normals along +z.
// kTwoViews points at the two halves.
Bytes quad_bin() {
  Bytes b = floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  const Bytes n = floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
  b.insert(b.end(), n.begin(), n.end());
  return b;
}

// Folds success and error into one string, so that a table case can expect "ok" in the same column
// as an error text.
std::string outcome(const std::expected<std::vector<Shape>, std::string>& r) {
  return r ? "ok" : r.error();
}

TEST(ReadGlb, ErrorsInCheckOrder) {
  // The uncut file is 22 bytes: 12 of header, 4 of chunk length, 4 of chunk type and 2 of JSON.
  // Cut to 16 it keeps the length but no type; 19 cuts into the type and 15 into the length.
  Bytes sixteen = glb("{}", std::nullopt);
  sixteen.resize(16);
  Bytes nineteen = glb("{}", std::nullopt);
  nineteen.resize(19);
  Bytes fifteen = nineteen;
  fifteen.resize(15);
  Bytes not_json = glb("{}", Bytes{});
  // Byte 16 is where the type of the first chunk starts: 12 bytes of file header plus the 4-byte
  // chunk length.
  std::memcpy(not_json.data() + 16, "JSOX", 4);
  Bytes short_json = glb("{\"meshes\": []}", std::nullopt);
  // The header still declares the full JSON length, so the text ends one byte early.
  short_json.resize(short_json.size() - 1);
  Bytes short_bin = glb("{}", Bytes{1, 2, 3, 4});
  // Declares four bytes of binary data while three follow.
  short_bin.pop_back();
  struct Case {
    std::string name;
    Bytes bytes;
    std::string want;
  };
  // The rows follow the order of the checks. "wrong magic" is just 8 bytes long and still reports
  // the magic, so that check comes before the length check. From "sparse" on, accessor 0 is the
  // only one listed, yet the error expected is its own and not "bad accessor": positions are read
  // before the normals' accessor 1 is looked up.
  const Case cases[] = {
      {"empty", {}, "not a binary glTF"},
      {"wrong magic", Bytes{'g', 'l', 'T', 'X', 0, 0, 0, 0}, "not a binary glTF"},
      {"magic alone", Bytes{'g', 'l', 'T', 'F'}, "truncated"},
      {"15 bytes", fifteen, "truncated"},
      {"16 bytes", sixteen, "first chunk is not JSON"},
      {"19 bytes", nineteen, "first chunk is not JSON"},
      {"chunk type", not_json, "first chunk is not JSON"},
      {"short JSON", short_json, "truncated JSON"},
      {"JSON last", glb("{}", std::nullopt), "no binary chunk"},
      {"short binary chunk", short_bin, "truncated binary chunk"},
      {"no meshes member", glb("{}", Bytes{}), "ok"},
      {"primitive without attributes", glb(R"({"meshes": [{"primitives": [{}]}]})", Bytes{}),
       "primitive without attributes"},
      {"no positions", glb(R"({"meshes": [{"primitives": [{"attributes": {"NORMAL": 0}}]}]})", Bytes{}),
       "primitive without positions"},
      {"negative positions", glb(R"({"meshes": [{"primitives": [{"attributes": {"POSITION": -1}}]}]})", Bytes{}),
       "primitive without positions"},
      {"no normals",
       glb(R"({"accessors": [)" + std::string(kVec3) +
               R"(], "bufferViews": [{}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}]})",
           quad_bin()),
       "primitive without normals"},
      {"bad accessor", glb(one_mesh(kVec3, kTwoViews), quad_bin()), "bad accessor"},
      {"sparse", glb(one_mesh(R"({"count": 4, "type": "VEC3", "componentType": 5126})", kTwoViews), quad_bin()),
       "sparse accessors are not read"},
      {"bad view", glb(one_mesh(R"({"bufferView": 5, "count": 4, "type": "VEC3", "componentType": 5126})", kTwoViews), quad_bin()),
       "bad buffer view"},
      {"no count", glb(one_mesh(R"({"bufferView": 0, "type": "VEC3", "componentType": 5126})", kTwoViews), quad_bin()),
       "accessor without count"},
      {"VEC2", glb(one_mesh(R"({"bufferView": 0, "count": 4, "type": "VEC2", "componentType": 5126})", kTwoViews), quad_bin()),
       "accessor type Some(\"VEC2\") is not read"},
      {"no type", glb(one_mesh(R"({"bufferView": 0, "count": 4, "componentType": 5126})", kTwoViews), quad_bin()),
       "accessor type None is not read"},
      {"no component type", glb(one_mesh(R"({"bufferView": 0, "count": 4, "type": "VEC3"})", kTwoViews), quad_bin()),
       "accessor without component type"},
      {"short components", glb(one_mesh(R"({"bufferView": 0, "count": 4, "type": "VEC3", "componentType": 5122})", kTwoViews), quad_bin()),
       "component type 5122 is not read"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_glb(c.bytes)), c.want) << c.name;
  // The rest of this message comes from the JSON library, so just a fragment is compared and the
  // case stays out of the table.
  const auto bad_json = read_glb(glb("{nope", Bytes{}));
  ASSERT_FALSE(bad_json);
  EXPECT_NE(bad_json.error().find("parse error"), std::string::npos) << "the JSON library's message: " << bad_json.error();
}

TEST(ReadGlb, QuadWithoutIndicesCountsUp) {
  const auto shapes = read_glb(glb(one_mesh(std::string(kVec3) + ", " + std::string(kNormals), kTwoViews), quad_bin()));
  ASSERT_TRUE(shapes) << shapes.error();
  ASSERT_EQ(shapes->size(), 1U);
  const Shape& s = (*shapes)[0];
  EXPECT_EQ(s.name, "m");
  ASSERT_EQ(s.parts.size(), 1U);
  const MeshData& m = s.parts[0].mesh;
  // Without an indices accessor the vertices are numbered in order, one index per position.
  EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(m.positions[2], (deck_model::Vec3{1, 1, 0}));
  EXPECT_EQ(m.normals[3], (deck_model::Vec3{0, 0, 1}));
  // The primitive names neither colours nor texture coordinates, so both stay unset instead of
  // becoming empty lists.
  EXPECT_FALSE(m.colors);
  EXPECT_FALSE(m.uvs);
  EXPECT_FALSE(s.parts[0].glow) << "no material counts as \"body\"";
  // The radius is the distance from the origin to the farthest vertex, here (1, 1, 0), and not
  // half the extent of the quad.
  EXPECT_FLOAT_EQ(s.radius, std::sqrt(2.0F));
}

TEST(ReadGlb, InterleavedStrideAndByteIndices) {
  // Position and normal interleaved: every 24 bytes.
  Bytes bin;
  // Each row is a position followed by its normal: 6 floats, 24 bytes. Three rows fill 72 bytes,
  // which is where the index view starts.
  const float vertices[3][6] = {{2, 0, 0, 0, 0, 1}, {0, 3, 0, 0, 1, 0}, {0, 0, 1, 1, 0, 0}};
  for (const auto& v : vertices) {
    for (const float f : v) put_f32(bin, f);
  }
  bin.insert(bin.end(), {2, 1, 0, 0});  // byte indices, then padding
  // Both vertex accessors share view 0 and its stride of 24; the normals start 12 bytes in, so
  // normal 1 is read at 12 + 24 = 36. The view's byteLength of 1 is far too small on purpose: it
  // must not limit the read.
  const std::string json = one_mesh(
      R"({"bufferView": 0, "count": 3, "type": "VEC3", "componentType": 5126},
         {"bufferView": 0, "byteOffset": 12, "count": 3, "type": "VEC3", "componentType": 5126},
         {"bufferView": 1, "count": 3, "type": "SCALAR", "componentType": 5121})",
      R"({"byteOffset": 0, "byteStride": 24, "byteLength": 1}, {"byteOffset": 72})", R"(, "indices": 2)");
  const auto shapes = read_glb(glb(json, bin));
  ASSERT_TRUE(shapes) << shapes.error();
  const MeshData& m = (*shapes)[0].parts[0].mesh;
  EXPECT_EQ(m.positions, (std::vector<deck_model::Vec3>{{2, 0, 0}, {0, 3, 0}, {0, 0, 1}}));
  EXPECT_EQ(m.normals, (std::vector<deck_model::Vec3>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
  EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{2, 1, 0})) << "byte indices widen to 32 bits";
  // The vertices lie 2, 3 and 1 from the origin.
  EXPECT_EQ((*shapes)[0].radius, 3.0F);
}

TEST(ReadGlb, TheBinaryChunkIsTheBound) {
  // 4 positions need 48 bytes; the views say 1 byte but the chunk decides.
  const auto read = [](std::size_t normal_offset, std::size_t chunk) {
    Bytes bin = quad_bin();
    // Changes the real size of the chunk while the JSON stays the same; glb then writes the new
    // size into the header, so the file itself is well formed.
    bin.resize(chunk);
    return outcome(read_glb(glb(one_mesh(std::string(kVec3) + ", " + std::string(kNormals),
                                         R"({"byteLength": 1}, {"byteOffset": )" + std::to_string(normal_offset) + "}"),
                                bin)));
  };
  // The normals run from 48 to 48 + 48 = 96, exactly the end of the chunk, which is still allowed.
  EXPECT_EQ(read(48, 96), "ok");
  EXPECT_EQ(read(49, 96), "accessor outside the buffer") << "the last element ends one byte past the chunk";
  // Same end at 96, now one byte past a chunk of 95.
  EXPECT_EQ(read(48, 95), "accessor outside the buffer");
  // With a stride of 0 the elements would all sit on the same 12 bytes, so a check of the last
  // offset alone could pass four billion of them. Tightly packed they would need 48,000,000,000
  // bytes, which does not fit in 32 bits either.
  const std::string huge = R"({"bufferView": 0, "count": 4000000000, "type": "VEC3", "componentType": 5126})";
  EXPECT_EQ(outcome(read_glb(glb(one_mesh(huge + ", " + std::string(kNormals),
                                          R"({"byteStride": 0}, {"byteOffset": 48})"),
                                 quad_bin()))),
            "accessor outside the buffer")
      << "overlapping elements cannot repeat without end";
}

TEST(ReadGlb, IndicesAndNormalsMustCoverThePositions) {
  Bytes bin = quad_bin();
  // Three byte indices and one byte of padding, appended at offset 96. Index 4 is the first value
  // past the valid range 0 to 3.
  bin.insert(bin.end(), {0, 1, 4, 0});
  const std::string indices = R"(, {"bufferView": 2, "count": 3, "type": "SCALAR", "componentType": 5121})";
  const std::string views = std::string(kTwoViews) + R"(, {"byteOffset": 96})";
  EXPECT_EQ(outcome(read_glb(glb(one_mesh(std::string(kVec3) + ", " + std::string(kNormals) + indices, views,
                                          R"(, "indices": 2)"),
                                 bin))),
            "bad accessor")
      << "index 4 of 4 vertices";
  // Normals are matched to positions by vertex number, so three normals for four positions are
  // refused rather than filled up.
  const std::string three_normals = R"({"bufferView": 1, "count": 3, "type": "VEC3", "componentType": 5126})";
  EXPECT_EQ(outcome(read_glb(glb(one_mesh(std::string(kVec3) + ", " + three_normals, kTwoViews), quad_bin()))),
            "bad accessor");
}

TEST(ReadGlb, GlowMaterials) {
  struct Case {
    std::string material;
    bool glow;
  };
  // Materials 0 and 2, "glow-rim" and "glow", count as glowing. "Glowing" does not, so case
  // matters. A name that is a number, an index past the list and a missing material all give false
  // without failing the read.
  const Case cases[] = {{R"(, "material": 0)", true},  {R"(, "material": 1)", false}, {R"(, "material": 2)", true},
                        {R"(, "material": 3)", false}, {R"(, "material": 9)", false}, {"", false}};
  for (const auto& c : cases) {
    const std::string json = one_mesh(std::string(kVec3) + ", " + std::string(kNormals), kTwoViews, c.material,
                                      R"(, "materials": [{"name": "glow-rim"}, {"name": "Glowing"}, {"name": "glow"}, {"name": 5}])");
    const auto shapes = read_glb(glb(json, quad_bin()));
    ASSERT_TRUE(shapes) << shapes.error();
    EXPECT_EQ((*shapes)[0].parts[0].glow, c.glow) << c.material;
  }
}

TEST(ReadGlb, MeshesWithoutPrimitivesHaveRadiusZero) {
  // The first mesh has no primitives member and the second an empty list; both still yield a
  // shape, so meshes keep their places in the result.
  const auto shapes = read_glb(glb(R"({"meshes": [{"name": 3}, {"name": "b", "primitives": []}]})", Bytes{}));
  ASSERT_TRUE(shapes);
  ASSERT_EQ(shapes->size(), 2U);
  EXPECT_EQ((*shapes)[0].name, "") << "a name that is not a string";
  EXPECT_EQ((*shapes)[1].name, "b");
  EXPECT_EQ((*shapes)[1].radius, 0.0F);
}

// Points TESSARINE_ASSETS at a folder of its own while it lives.
class ShapeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the variable is overwritten, so that TearDown can put it back.
    if (const char* old = std::getenv("TESSARINE_ASSETS")) old_ = old;
    // One folder per test process: ctest runs these tests side by side.
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("shapes-assets-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id and test name would otherwise leak
    // files into this one.
    std::filesystem::remove_all(root_);
    // Creates the "shapes" folder too, since write() opens files there and an ofstream does not
    // create folders.
    std::filesystem::create_directories(root_ / "shapes");
    setenv("TESSARINE_ASSETS", root_.c_str(), 1);
  }
  void TearDown() override {
    if (old_) setenv("TESSARINE_ASSETS", old_->c_str(), 1);
    else unsetenv("TESSARINE_ASSETS");
    std::filesystem::remove_all(root_);
  }
  // `name` is relative to the asset folder. The stream is a temporary, so it is flushed and closed
  // at the end of the statement and the next shape() call sees the whole file.
  void write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(root_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path root_;
  // Empty when the variable was not set before the test; TearDown then removes it instead of
  // setting it to an empty string.
  std::optional<std::string> old_;
};

// The first "m" has one primitive and the second two, so the number of parts tells which of them a
// lookup returned.
Bytes two_meshes_named_m() {
  const std::string prim = R"({"attributes": {"POSITION": 0, "NORMAL": 1}})";
  const std::string json = std::string(R"({"accessors": [)") + std::string(kVec3) + ", " + std::string(kNormals) +
                           R"(], "bufferViews": [)" + std::string(kTwoViews) + R"(], "meshes": [{"name": "m", "primitives": [)" +
                           prim + R"(]}, {"name": "m", "primitives": [)" + prim + ", " + prim + "]}]}";
  return glb(json, quad_bin());
}

// The fixture changes the folder and the environment but does not clear MODELS, so the tests use
// different file names to stay independent within one process.
TEST_F(ShapeFiles, InstallAndLookUp) {
  const auto none = install("shapes/empty.glb", glb(R"({"meshes": []})", Bytes{}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "shapes/empty.glb: no meshes");
  EXPECT_FALSE(install("shapes/bad.glb", Bytes{'g', 'l', 'T', 'F'}));
  ASSERT_TRUE(install("shapes/two.glb", two_meshes_named_m()));
  const auto m = shape("shapes/two.glb", "m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parts.size(), 2U) << "the later mesh of a name wins";
  EXPECT_EQ(shape("shapes/two.glb", "other"), nullptr);
  {
    // The test reads the map directly instead of through shape(), so it takes the registry's lock
    // itself, shared because it just reads. The block ends the lock with the checks.
    std::shared_lock lock(MODELS.lock);
    EXPECT_TRUE(MODELS.files.contains("shapes/two.glb"));
    EXPECT_FALSE(MODELS.files.contains("shapes/empty.glb")) << "a failed install registers nothing";
  }
}

TEST_F(ShapeFiles, AMissingFileIsTriedAgain) {
  // The order of steps matters: look up before the file exists, write it, look up again, delete
  // it, look up once more.
  EXPECT_EQ(shape("shapes/later.glb", "m"), nullptr);
  write("shapes/later.glb", two_meshes_named_m());
  const auto found = shape("shapes/later.glb", "m");
  ASSERT_NE(found, nullptr) << "nothing was remembered of the missing file";
  EXPECT_EQ(found->parts.size(), 2U);
  std::filesystem::remove(root_ / "shapes/later.glb");
  // Compares the pointers: the second lookup hands back the same object although the file is gone
  // from disk.
  EXPECT_EQ(shape("shapes/later.glb", "m"), found) << "a registered file is not read again";
}

TEST_F(ShapeFiles, PathsStayInsideTheAssetFolder) {
  // Beside the asset folder. The file is real and readable, so a null result below comes from the
  // path being refused and not from a missing file.
  const auto outside = root_.parent_path() / "outside-shapes.glb";
  // The two calls build equal bytes, and the temporary behind data() lives until the end of the
  // statement, after the string has been copied from it.
  std::ofstream(outside, std::ios::binary) << std::string(reinterpret_cast<const char*>(two_meshes_named_m().data()),
                                                          two_meshes_named_m().size());
  EXPECT_EQ(shape("../outside-shapes.glb", "m"), nullptr);
  EXPECT_EQ(shape(outside.string(), "m"), nullptr);
  // The path "up/outside-shapes.glb" has no ".." and is relative, so it can be refused only after
  // the link is resolved.
  std::filesystem::create_directory_symlink(root_.parent_path(), root_ / "up");
  EXPECT_EQ(shape("up/outside-shapes.glb", "m"), nullptr) << "a link out of the folder is refused";
  // TearDown removes the asset folder, and this file lies outside it.
  std::filesystem::remove(outside);
}

}  // namespace
}  // namespace tsr_deck::shapes
