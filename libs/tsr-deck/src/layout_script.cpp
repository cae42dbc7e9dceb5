#include "tsr_deck/layout_script.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "common/utf8.hpp"
#include "tsr_deck/rhai_engine.hpp"
#include "tsr_model/resources.hpp"

namespace tsr_deck::layout_script {
namespace {

std::string prefixed(std::string_view name, std::string_view text) {
  return std::string(name) + ": " + std::string(text);
}

// Loads the script and calls the function after the top-level statements,
// in a fresh scope and with a fresh operation count.
std::expected<rhai::Dynamic, std::string> call(std::string_view script, std::string_view function,
                                               std::vector<rhai::Dynamic> args) {
  Programs& store = programs();
  if (auto loaded = store.load(script); !loaded) return std::unexpected(loaded.error());
  const rhai::Ast* ast = store.program(script);
  auto result = store.engine().call_fn(*ast, function, std::move(args), rhai::Engine::CallMode::AfterStatements);
  if (!result) return std::unexpected(prefixed(script, result.error().to_string()));
  return std::move(*result);
}

std::expected<std::vector<Decoration>, std::string> decoration_list(std::string_view script,
                                                                    std::expected<rhai::Dynamic, std::string> result) {
  if (!result) return std::unexpected(result.error());
  if (!result->is_array()) {
    const auto error = rhai::output_type_error(programs().engine().value_type_name(*result), "array");
    return std::unexpected(prefixed(script, error.to_string()));
  }
  std::vector<Decoration> out;
  const rhai::Array& items = std::as_const(*result).array();
  out.reserve(items.size());
  for (const auto& item : items) {
    const auto* decoration = item.host_ptr<Decoration>();
    if (decoration == nullptr) return std::unexpected(std::string(script) + ": expected a decoration");
    out.push_back(*decoration);
  }
  return out;
}

}  // namespace

Programs::Programs() : engine_(rhai_engine::engine()) {
  register_core(engine_);
  register_scene_api(engine_);
}

std::expected<void, std::string> Programs::install(std::string_view name, std::string_view source) {
  auto ast = engine_.compile(source);
  if (!ast) return std::unexpected(prefixed(name, ast.error().to_string()));
  programs_.insert_or_assign(std::string(name), std::move(*ast));
  return {};
}

std::expected<void, std::string> Programs::load(std::string_view name) {
  if (programs_.contains(std::string(name))) return {};
  const auto path = tsr_model::resources::asset_root() / std::string(name);
  auto text = tsr_model::resources::detail::read_file(path);
  if (!text) return std::unexpected(prefixed(name, text.error()));
  // Scripts are UTF-8 text; other bytes are a file that cannot be read as one.
  if (!common::is_valid_utf8(*text)) return std::unexpected(prefixed(name, "stream did not contain valid UTF-8"));
  return install(name, *text);
}

const rhai::Ast* Programs::program(std::string_view name) const {
  const auto it = programs_.find(std::string(name));
  return it == programs_.end() ? nullptr : &it->second;
}

Programs& programs() {
  thread_local Programs store;
  return store;
}

std::expected<void, std::string> install(std::string_view name, std::string_view source) {
  return programs().install(name, source);
}

std::expected<deck_model::Transform3d, std::string> place(std::string_view script, std::int64_t index, float width,
                                                          float height, float spacing, const Parameters& parameters) {
  std::vector<rhai::Dynamic> args{rhai::Dynamic(rhai::INT{index}), rhai::Dynamic(width), rhai::Dynamic(height),
                                  rhai::Dynamic(spacing)};
  if (!parameters.empty()) {
    rhai::Map map;
    for (const auto& [name, value] : parameters) map.insert_or_assign(name, rhai::Dynamic(value));
    args.emplace_back(std::move(map));
  }
  auto result = call(script, "place", std::move(args));
  if (!result) return std::unexpected(result.error());
  const auto* transform = std::as_const(*result).host_ptr<deck_model::Transform3d>();
  if (transform == nullptr) {
    const auto error = rhai::output_type_error(programs().engine().value_type_name(*result), kTransformType);
    return std::unexpected(prefixed(script, error.to_string()));
  }
  const auto& t = transform->translation;
  const auto& r = transform->rotation;
  for (const float v : {t.x, t.y, t.z, r.x, r.y, r.z, r.w}) {
    if (!std::isfinite(v)) return std::unexpected(std::string(script) + ": non-finite plane transform");
  }
  return *transform;
}

std::expected<std::vector<Decoration>, std::string> decorations(std::string_view script, std::string_view function,
                                                                const rhai::Map& options) {
  return decoration_list(script, call(script, function, {rhai::Dynamic(options)}));
}

std::expected<std::vector<Decoration>, std::string> decorations(std::string_view script, std::string_view function,
                                                                std::int64_t index, float width, float height) {
  return decoration_list(
      script, call(script, function, {rhai::Dynamic(rhai::INT{index}), rhai::Dynamic(width), rhai::Dynamic(height)}));
}

}  // namespace tsr_deck::layout_script
