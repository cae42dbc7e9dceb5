/*
 * Keeps decoded previews of the active document's pictures so that drawing code can look up a
 * handle without decoding. sync_images brings the current set in line with the Studio's asset
 * table, parks one set per session when the document changes, and decodes names it hasn't seen.
 * The lookups read that shared state and see a picture only after a sync has added it. An entry
 * without a picture marks a name that couldn't be decoded.
 */
#include "tessarine/document/document_images.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "render3d/asset_server.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/assets.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_svg/svg.hpp"

namespace tessarine::document {

namespace {

// Only the last four bytes count, with ASCII letters lowered, so Logo.SVG matches.
bool svg_name(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".svg";
}

std::optional<DocumentPicture> decode(render3d::Assets<render3d::Image>& images, std::string_view name,
                                      std::span<const std::uint8_t> bytes) {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  if (svg_name(name)) {
    auto picture = tsr_svg::rasterize_preview(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!picture) return std::nullopt;
    width = picture->width;
    height = picture->height;
    rgba = std::move(picture->bytes);
  } else {
    auto decoded = engine::decode_image(name, bytes);
    if (!decoded) return std::nullopt;
    width = decoded->width;
    height = decoded->height;
    rgba = std::move(decoded->rgba);
  }
  // The buffer must hold exactly four bytes per pixel: a 2 by 3 picture needs 24. Widening the
  // first factor keeps the product out of 32-bit arithmetic, where 40000 by 40000 pixels would
  // wrap.
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return std::nullopt;
  return DocumentPicture{preview_picture(images, width, height, rgba), width, height};
}

}  // namespace

// An unknown id and a failed decode look the same to the caller.
std::optional<DocumentPicture> DocumentImages::picture(std::string_view id) const {
  const auto it = current.find(id);
  return it == current.end() ? std::nullopt : it->second;
}

render3d::Handle<render3d::Image> preview_picture(render3d::Assets<render3d::Image>& images, std::uint32_t width,
                                                  std::uint32_t height, std::span<const std::uint8_t> rgba) {
  return images.add(render3d::Image::from_rgba8(width, height, std::vector<std::uint8_t>(rgba.begin(), rgba.end()), true));
}

render3d::Handle<render3d::Image> picture_handle(std::string_view id, const state::Studio* shared_media,
                                                 const DocumentImages* images, render3d::AssetServer* loader,
                                                 const render3d::Assets<render3d::Image>* assets) {
  if (images) {
    const auto it = images->current.find(id);
    // A known id with no picture returns an empty handle right here, so a document picture that
    // failed to decode isn't looked for again through the loader.
    if (it != images->current.end()) return it->second ? it->second->handle : render3d::Handle<render3d::Image>{};
  }
  // The loader serves only ids that the document's media doesn't manage; with no Studio given, it
  // may serve any id.
  if ((!shared_media || !sync::assets::manages_media(*shared_media, id)) && loader && assets)
    return loader->load_image(*assets, std::string(id));
  return {};
}

void sync_images(ecs::World& world) {
  const auto active = tsr_document_session::document::active_document_entity(world);
  const auto* studio = active ? world.get<state::Studio>(*active) : nullptr;
  if (!studio || !world.contains_resource<DocumentImages>()) return;
  const tsr_document_session::SessionId session = (*studio)->id;
  const auto& table = (*studio)->assets;
  {
    const auto* now = world.get_resource<DocumentImages>();
    const auto names = table.names();
    // Equal counts with each table name present mean the sets match, so a frame without changes
    // leaves before taking mutable access. Going from a, b to a, c keeps the count but fails on c.
    if (now->session == session && names.size() == now->current.size() &&
        std::ranges::all_of(names, [&](const std::string& n) { return now->current.contains(n); }))
      return;
  }
  auto images = world.resource_mut<DocumentImages>();
  DocumentImages& state = images->get();
  // 1. A switch parks the previous document's pictures and restores these.
  if (state.session != session) {
    DocumentImages::Pictures next;
    if (const auto it = state.kept.find(session); it != state.kept.end()) {
      next = std::move(it->second);
      state.kept.erase(it);
    }
    // The restored set was moved out first, so parking the old one can't overwrite it. On the
    // first run there is no session yet and nothing is parked.
    if (state.session) state.kept[*state.session] = std::move(state.current);
    state.current = std::move(next);
    state.session = session;
    std::set<tsr_document_session::SessionId> open;
    for (auto [e, s] : world.query<ecs::Entity, const state::Studio>()) open.insert(s->id);
    // Parked sets whose session no longer has a Studio are dropped, otherwise their picture
    // handles would be held on to after the document closes.
    std::erase_if(state.kept, [&](const auto& entry) { return !open.contains(entry.first); });
  }
  // 2. Pictures that left the table go; new ones are decoded once.
  const auto names = table.names();
  const std::set<std::string, std::less<>> present(names.begin(), names.end());
  std::erase_if(state.current, [&](const auto& entry) { return !present.contains(entry.first); });
  auto assets_res = world.resource_mut<render3d::Assets<render3d::Image>>();
  render3d::Assets<render3d::Image>* assets = assets_res ? &assets_res->get() : nullptr;
  for (const auto& name : present) {
    if (state.current.contains(name)) continue;
    const auto bytes = table.get(name);
    std::optional<DocumentPicture> picture;
    // The name from media.name, not the table id, decides whether decode takes the SVG path.
    if (bytes && assets) picture = decode(*assets, studio->media.name(name), *bytes);
    // Failures are stored as empty entries too, so a broken picture isn't decoded again in each
    // frame.
    state.current.emplace(name, picture);
  }
}

}  // namespace tessarine::document
