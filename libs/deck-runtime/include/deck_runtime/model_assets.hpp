// Model assets: glTF models placed by file path directly in the
// presentation's 3D scenes. An entity with a `ModelAsset` shows a shared
// placeholder cube until its file has loaded, then the file's first scene
// in its place; a model that fails keeps its cube, so a broken reference
// stays visible. Paths come from document text and are read only from the
// asset root, the deck's folder and its "assets" folder.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/gltf.hpp"

namespace deck_runtime::model_assets {

struct ModelSource {
  struct Path {
    std::string text;
    friend bool operator==(const Path&, const Path&) = default;
  };
  // An error the creator already has.
  struct Error {
    std::string text;
    friend bool operator==(const Error&, const Error&) = default;
  };
  std::variant<Path, Error> value;
  friend bool operator==(const ModelSource&, const ModelSource&) = default;
};

struct ModelStatus {
  enum class Kind : std::uint8_t { Pending, Ready, Failed };
  Kind kind = Kind::Pending;
  std::string text;  // with Failed
  static ModelStatus failed(std::string t) { return {Kind::Failed, std::move(t)}; }
  friend bool operator==(const ModelStatus&, const ModelStatus&) = default;
};

// Needs a transform and a visibility (registered by the plugin).
struct ModelAsset {
  static constexpr const char* ecs_type_name = "deck_runtime::model_assets::ModelAsset";
  ModelSource source;
  ModelStatus status{};
  std::optional<render3d::Handle<render3d::Gltf>> handle;
  std::optional<ecs::Entity> placeholder;

  static ModelAsset path(std::string p) {
    return {{ModelSource::Path{std::move(p)}}, {}, std::nullopt, std::nullopt};
  }
  static ModelAsset error(std::string t) {
    return {{ModelSource::Error{std::move(t)}}, {}, std::nullopt, std::nullopt};
  }
};

// System (Update): places cubes, starts loads and swaps in loaded scenes.
void update_models(ecs::World& world);

class ModelAssetPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "deck_runtime::model_assets::ModelAssetPlugin"; }
};

}  // namespace deck_runtime::model_assets
