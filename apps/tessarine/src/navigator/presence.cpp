/*
 * Marks slide thumbnails with small coloured dots for the peers who are on that slide. On each run
 * the peers of the active document are read, their colours are grouped by slide key, and the
 * result is compared with a map of what each row already shows. Only rows that differ are rebuilt.
 * That map is kept between runs and owns the knowledge of which container belongs to which row.
 */
#include "tessarine/navigator/presence.hpp"

#include "tessarine/navigator/list.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::navigator {

namespace tokens = tsr_design::tokens;

// Peers without a slide are skipped, and a slide keeps its first three colours in peer order,
// repeats included. Four peers on slide 7 with colours 1, 2, 2 and 5 give 7 -> {1, 2, 2}.
std::map<std::uint64_t, std::vector<std::uint8_t>> dots_by_slide(std::span<const PeerPresence> peers) {
  std::map<std::uint64_t, std::vector<std::uint8_t>> out;
  for (const PeerPresence& peer : peers) {
    if (!peer.slide) continue;
    auto& list = out[*peer.slide];
    if (list.size() < 3) list.push_back(peer.colour);
  }
  return out;
}

std::vector<PeerPresence> front_peers(ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return {};
  const auto* studio = world.get<state::Studio>(*entity);
  if (studio == nullptr || !studio->sync) return {};
  std::vector<PeerPresence> out;
  for (const auto& peer : studio->sync->peers()) out.push_back(PeerPresence{peer.slide, peer.colour});
  return out;
}

namespace {

// The container is placed absolutely in the row's top right corner, so it does not shift the row's
// content, and it ignores picking so that clicks reach the thumbnail.
ecs::Entity spawn_container(ecs::World& world, ecs::Entity row, const std::vector<std::uint8_t>& colours,
                            bool dark) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.top = ui::Val::px(5);
  n.right = ui::Val::px(5);
  n.flex_direction = ui::FlexDirection::Row;
  n.column_gap = ui::Val::px(3);
  const ecs::Entity container = world.spawn(n, ui::Pickable::ignore(), ui::ZIndex{2});
  world.set_parent(container, row);
  for (const std::uint8_t colour : colours) {
    ui::Node dot;
    dot.width = ui::Val::px(6);
    dot.height = ui::Val::px(6);
    const ecs::Entity e = world.spawn(dot, ui::Pickable::ignore(), ui::BorderRadius::px(3),
                                      ui::BackgroundColor{tokens::tok(tokens::Tok::participant(colour), dark)});
    world.set_parent(e, container);
  }
  return container;
}

}  // namespace

void sync_peer_dots(ecs::World& world, std::span<const PeerPresence> peers, PeerDotMap& dots) {
  const auto wanted = dots_by_slide(peers);
  const auto* theme = world.get_resource<tokens::Theme>();
  const bool dark = theme != nullptr && theme->is_dark();
  std::erase_if(dots, [&](const auto& entry) { return !world.is_alive(entry.first) || !world.has<Thumb>(entry.first); });
  // Copied out because the loop below spawns and despawns entities.
  std::vector<std::pair<ecs::Entity, std::uint64_t>> rows;
  for (const auto& [e, thumb] : world.query<ecs::Entity, const Thumb>()) rows.emplace_back(e, thumb.target.key);
  for (const auto& [row, key] : rows) {
    const auto found = wanted.find(key);
    const std::vector<std::uint8_t> colours = found == wanted.end() ? std::vector<std::uint8_t>{} : found->second;
    const auto had = dots.find(row);
    // The theme is compared too, because each dot's colour is resolved when it is spawned; a theme
    // switch has to rebuild the dots.
    if (had != dots.end() && had->second.colours == colours && had->second.dark == dark) continue;
    if (colours.empty() && had == dots.end()) continue;
    if (had != dots.end()) {
      if (world.is_alive(had->second.container)) world.despawn(had->second.container);
      dots.erase(had);
    }
    // A row without colours gets no entry, which the early skip above relies on. Going from {1, 2}
    // to {} removes the container and the entry, and the next run skips the row.
    if (!colours.empty()) dots.emplace(row, PeerDots{colours, dark, spawn_container(world, row, colours, dark)});
  }
}

// With no live active document the dots are left as they are. A live document without sync passes
// an empty list on, which removes them.
void peer_dots(ecs::World& world, ecs::Local<PeerDotMap> dots) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return;
  const auto peers = front_peers(world);
  sync_peer_dots(world, peers, *dots);
}

}  // namespace tessarine::navigator
