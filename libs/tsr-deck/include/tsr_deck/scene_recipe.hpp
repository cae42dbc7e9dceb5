// Scene parts and their recipes: "themes/spatial/parts.json" lists the parts
// a deck can select, each naming a recipe file (a plane or scene script, a
// scatter of shape copies, or a built-in effect). The list and every recipe
// are read at most once per process after they succeed and are then fixed.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tsr_deck/scene_field.hpp"
#include "tsr_deck/scene_material.hpp"

namespace tsr_deck::scene::recipe {

// Relative to the asset root.
inline constexpr std::string_view PARTS = "themes/spatial/parts.json";

struct Plane {  // "build_plane" of the script, once per stop
  std::string script;
  friend bool operator==(const Plane&, const Plane&) = default;
};
struct Scene {  // "build_scene" of the script, once
  std::string script;
  friend bool operator==(const Scene&, const Scene&) = default;
};
struct Scatter {
  std::string model;  // a shape file
  std::string label;  // the copies' display name, numbered
  std::size_t count = 0;
  std::pair<float, float> distance, size;
  std::vector<std::string> meshes;  // never empty once installed
  std::pair<float, float> spin;
  float emissive = 0.0F, metallic = 0.0F, roughness = 0.0F;
  std::optional<material::MaterialSpec> material;
  std::optional<std::string> materials;  // "gltf": the model's own materials
  friend bool operator==(const Scatter&, const Scatter&) = default;
};
struct GateProfile {
  std::vector<float> positions, radii;
  std::vector<std::string> spine_meshes;
  std::vector<float> spine_radii;
  std::map<std::string, float, std::less<>> inner_radius;
  friend bool operator==(const GateProfile&, const GateProfile&) = default;
};
struct Effect {
  std::string effect;
  std::optional<std::string> model;
  std::optional<std::size_t> count;
  std::vector<std::string> meshes;
  GateProfile gates;
  std::optional<field::RouteProfile> path;  // the route's, from "path"
  std::map<std::string, float, std::less<>> parameters;
  // The named number, or `fallback`.
  float parameter(std::string_view name, float fallback) const;
  friend bool operator==(const Effect&, const Effect&) = default;
};
using Recipe = std::variant<Plane, Scene, Scatter, Effect>;

// A recipe file's text; the message is the JSON reader's with its line and
// column.
std::expected<Recipe, std::string> parse_recipe(std::string_view text);

class Part {
 public:
  Part(std::string id, std::string title, std::string help, std::string recipe);
  Part(Part&&) noexcept = default;
  Part& operator=(Part&&) noexcept = default;

  const std::string& id() const { return id_; }
  const std::string& title() const { return title_; }
  const std::string& help() const { return help_; }
  const std::string& recipe_path() const { return recipe_; }

  // The recipe, read and installed first while the slot is empty; none (and
  // one line on standard error) when that fails.
  const Recipe* load() const;
  // Fills the slot when it is empty; a filled slot keeps its recipe and the
  // call still succeeds. Errors are "{recipe}: {message}".
  std::expected<void, std::string> install(std::string_view bytes) const;
  // The file the installed recipe needs: a script or a shape file.
  std::optional<std::string> dependency() const;
  const Recipe* recipe() const { return slot_->get(); }

 private:
  // Write-once: filled at most once, then read without locking.
  class Slot {
   public:
    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { delete value_.load(std::memory_order_acquire); }
    const Recipe* get() const { return value_.load(std::memory_order_acquire); }
    void fill(Recipe recipe) const;

   private:
    mutable std::atomic<const Recipe*> value_{nullptr};
  };
  std::string id_, title_, help_, recipe_;
  std::unique_ptr<Slot> slot_;
};

// The parts file: an array of {"id", "title", "help", "recipe"}.
std::expected<std::vector<Part>, std::string> parse_parts(std::string_view text);
// The shipped parts in file order; empty (and one "Could not open" line per
// call) while the file cannot be read or parsed.
std::span<const Part> catalog();

}  // namespace tsr_deck::scene::recipe
