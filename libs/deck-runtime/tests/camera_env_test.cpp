#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "deck_runtime/camera_fx.hpp"
#include "png_fixture.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::camera_fx;
namespace fs = std::filesystem;

TEST(EnvironmentMaps, GradientFromTheFogColour) {
  const Gradient black = gradient_of({0, 0, 0});
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(black.top[i], 0.45F) << i;
    EXPECT_FLOAT_EQ(black.horizon[i], 0.2F) << i;
    EXPECT_FLOAT_EQ(black.bottom[i], 0.0F) << i;
  }
  const Gradient white = gradient_of({1, 1, 1});
  EXPECT_FLOAT_EQ(white.top[0], 1.0F);
  EXPECT_FLOAT_EQ(white.bottom[0], 0.5F);
}

TEST(EnvironmentMaps, CubeShapes) {
  const std::string six = "DECK_FX environment image is not six square faces stacked vertically";
  struct Case {
    const char* name;
    std::uint32_t w, h, layers;
    std::optional<std::uint32_t> face;
    std::string message;
  } cases[] = {
      {"512 x 3072 is a cube", 512, 3072, 1, 512, ""},
      {"512 x 3000 is not six faces", 512, 3000, 1, std::nullopt, six},
      {"no width", 0, 0, 1, std::nullopt, six},
      {"384 x 2304 has bad faces", 384, 2304, 1, std::nullopt,
       "DECK_FX environment image faces are 384x384: they must be square, a power of two and at most 8192"},
      {"16384 faces are too large", 16384, 98304, 1, std::nullopt,
       "DECK_FX environment image faces are 16384x16384: they must be square, a power of two and at most 8192"},
      {"already a cube", 256, 256, 6, 256, ""},
  };
  for (const auto& c : cases) {
    const auto face = cube_face(c.w, c.h, c.layers);
    ASSERT_EQ(face.has_value(), c.face.has_value()) << c.name;
    if (face)
      EXPECT_EQ(*face, *c.face) << c.name;
    else
      EXPECT_EQ(face.error(), c.message) << c.name;
  }
}

class EnvironmentFiles : public ::testing::Test {
 public:
  void SetUp() override {
    base = fs::path(::testing::TempDir()) / ("env-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "root");
    fs::create_directories(base / "deck" / "assets");
    fs::create_directories(base / "outside");
    png_fixture::write_file(base / "root" / "sky.png", png_fixture::rgba(8, 48, 10, 20, 30));
    png_fixture::write_file(base / "deck" / "local.png", png_fixture::rgba(512, 3072, 1, 2, 3));
    png_fixture::write_file(base / "deck" / "assets" / "odd.png", png_fixture::rgba(512, 3000, 1, 2, 3));
    png_fixture::write_file(base / "deck" / "assets" / "faces.png", png_fixture::rgba(384, 2304, 1, 2, 3));
    png_fixture::write_file(base / "outside" / "secret.png", png_fixture::rgba(8, 48, 1, 2, 3));
    fs::create_symlink(base / "outside" / "secret.png", base / "deck" / "link.png");
    roots = {base / "root", base / "deck"};
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base;
  EnvironmentRoots roots;
};

TEST_F(EnvironmentFiles, OnlyTheDecksFoldersAreRead) {
  struct Case {
    const char* name;
    std::string path;
    std::optional<fs::path> expected;
  } cases[] = {
      {"the asset root", "sky.png", fs::canonical(base / "root" / "sky.png")},
      {"the deck's folder", "local.png", fs::canonical(base / "deck" / "local.png")},
      {"the deck's assets", "odd.png", fs::canonical(base / "deck" / "assets" / "odd.png")},
      {"an absolute path", (base / "deck" / "local.png").string(), std::nullopt},
      {"up and out", "../outside/secret.png", std::nullopt},
      {"up inside", "assets/../local.png", std::nullopt},
      {"a link leading out", "link.png", std::nullopt},
      {"missing", "none.png", std::nullopt},
      {"a folder", "assets", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_environment(roots, c.path), c.expected) << c.name;
  EXPECT_FALSE(resolve_environment(EnvironmentRoots{}, "sky.png")) << "no roots, no files";
}

class EnvironmentCameras : public EnvironmentFiles {
 public:
  void SetUp() override {
    EnvironmentFiles::SetUp();
    app.add_plugins(CameraEffectsPlugin{});
    app.world().insert_resource(roots);
  }
  ecs::Entity camera(std::string environment, bool skybox = false) {
    CameraEffects fx;
    fx.environment = std::move(environment);
    fx.skybox = skybox;
    return app.world().spawn(window::Camera{}, render3d::Camera3d{}, fx);
  }
  // Frames until every image environment is handled.
  std::string settle() {
    testing::internal::CaptureStdout();
    for (int i = 0; i < 400; ++i) {
      app.update();
      bool waiting = false;
      for (auto [e, img] : app.world().query<ecs::Entity, const EnvironmentImage>()) waiting |= !img.ready;
      if (!waiting) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return testing::internal::GetCapturedStdout();
  }
  ecs::App app;
};

TEST_F(EnvironmentCameras, ImagesBecomeCubesOrAreRejectedOnce) {
  const ecs::Entity good = camera("local.png", true);
  const ecs::Entity odd = camera("odd.png");
  const ecs::Entity faces = camera("faces.png");
  const ecs::Entity missing = camera("../outside/secret.png");
  const std::string out = settle();
  const auto* gen = app.world().get<GeneratedEnvironmentMapLight>(good);
  ASSERT_TRUE(gen);
  EXPECT_EQ(gen->cube.face, 512U);
  EXPECT_FLOAT_EQ(gen->intensity, 1000.0F);
  ASSERT_TRUE(app.world().has<Skybox>(good));
  EXPECT_FLOAT_EQ(app.world().get<Skybox>(good)->brightness, 1000.0F);
  const auto* image = app.world().get_resource<render3d::Assets<render3d::Image>>()->get(gen->cube.image);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->height, 3072U);
  for (const ecs::Entity e : {odd, faces, missing}) {
    EXPECT_FALSE(app.world().has<GeneratedEnvironmentMapLight>(e) || app.world().has<EnvironmentMapLight>(e));
    EXPECT_TRUE(app.world().get<EnvironmentImage>(e)->ready);
  }
  EXPECT_NE(out.find("DECK_FX environment image is not six square faces stacked vertically\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("DECK_FX environment image faces are 384x384: they must be square, a power of two and at most "
                     "8192\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("DECK_FX environment image failed: "), std::string::npos) << out;

  // A new intensity re-sets the light without loading again.
  const auto handle = gen->cube.image;
  (*app.world().get_mut<CameraEffects>(good))->environment_intensity = 2.0F;
  EXPECT_EQ(settle(), "");
  EXPECT_FLOAT_EQ(app.world().get<GeneratedEnvironmentMapLight>(good)->intensity, 2000.0F);
  EXPECT_EQ(app.world().get<GeneratedEnvironmentMapLight>(good)->cube.image, handle);
  EXPECT_EQ(app.world().get<EnvironmentImage>(good)->image, handle);

  // Taking the environment away removes everything.
  (*app.world().get_mut<CameraEffects>(good))->environment.reset();
  app.update();
  EXPECT_FALSE(app.world().has<GeneratedEnvironmentMapLight>(good) || app.world().has<Skybox>(good) ||
               app.world().has<EnvironmentImage>(good));
}

TEST_F(EnvironmentCameras, TheGradientLightsWithoutAFile) {
  const ecs::Entity e = camera("gradient", true);
  app.update();
  const auto* light = app.world().get<EnvironmentMapLight>(e);
  ASSERT_TRUE(light);
  EXPECT_FLOAT_EQ(light->intensity, 600.0F);
  ASSERT_TRUE(std::holds_alternative<Gradient>(light->source));
  EXPECT_FLOAT_EQ(std::get<Gradient>(light->source).top[0], 0.45F);
  ASSERT_TRUE(app.world().has<Skybox>(e));
  (*app.world().get_mut<CameraEffects>(e))->skybox = false;
  app.update();
  EXPECT_FALSE(app.world().has<Skybox>(e));
  EXPECT_FALSE(app.world().has<EnvironmentImage>(e));
}

}  // namespace
