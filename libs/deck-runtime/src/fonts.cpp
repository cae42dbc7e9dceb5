/*
 * Fetches a deck's fonts one at a time in the background and publishes them as one shared font
 * system. load_deck_fonts drives the work run by run: a new resolver generation rebuilds the
 * statuses and the queue, finished fetches collect in the loader, and once the queue has drained
 * registration_pass turns them into a new system. A published system is replaced whole rather than
 * edited, so a holder of the old pointer keeps a consistent set.
 */
#include "deck_runtime/fonts.hpp"

#include "deck_model/deck.hpp"
#include "deck_text/webfont.hpp"

namespace deck_runtime::fonts {

using deck_model::AssetId;

// Hands out a copy taken under the lock, so the caller can lay out text without holding the mutex.
// With no published system it returns a default one.
deck_text::Fonts DeckFonts::new_layout() const {
  if (!fonts) return deck_text::Fonts();
  std::lock_guard lock(fonts->mutex);
  return fonts->fonts;
}

void DeckFonts::add_host_font(deck_text::FontData data, std::optional<std::string> family,
                              std::optional<deck_text::FallbackFont> fallback) {
  // Host fonts extend a published system; while there is none, the call does nothing.
  if (!fonts) return;
  deck_text::Fonts copy = [&] {
    std::lock_guard lock(fonts->mutex);
    return fonts->fonts;
  }();
  (void)copy.register_font_data(std::move(data), std::move(family), fallback);
  // The lock protects only the copying. The extended copy goes into a new Shared, and the old one
  // stays as it was for those who hold it.
  auto next = std::make_shared<Shared>();
  next->fonts = std::move(copy);
  fonts = std::move(next);
}

void DeckFontLoader::set_resolver(std::optional<deck_assets::AssetResolver> next) {
  // Loaded fonts survive a new resolver for the same deck id. Gaining or losing a resolver, or a
  // different id, drops them.
  const bool identity_changed = resolver.has_value() != next.has_value() ||
                                (resolver && next && resolver->deck().id != next->deck().id);
  if (identity_changed) loaded.clear();
  resolver = std::move(next);
  // An empty generation differs from any number, so the next load_deck_fonts is sure to rebuild.
  // The statuses stay, because rebuild compares their sources with the new ones.
  generation.reset();
  queue.clear();
  task.reset();
  current.reset();
  fetched.clear();
}

namespace {

std::shared_ptr<DeckFonts::Shared> font_system_of(const std::map<AssetId, deck_text::FontData>& loaded) {
  if (loaded.empty()) return nullptr;
  auto shared = std::make_shared<DeckFonts::Shared>();
  for (const auto& [id, data] : loaded) (void)shared->fonts.register_font_data(data);
  return shared;
}

void rebuild(DeckFontLoader& loader, DeckFonts& fonts, bool& changed, std::uint64_t generation) {
  loader.generation = generation;
  loader.task.reset();
  loader.current.reset();
  loader.fetched.clear();
  loader.queue.clear();
  std::map<AssetId, FontStatus> fresh;
  for (const deck_model::Asset& asset : loader.resolver->assets()) {
    if (asset.kind != deck_model::AssetKind::Font) continue;
    // An asset id that is listed twice is queued once, and its first path counts.
    if (fresh.try_emplace(asset.id, FontStatus{{}, asset.path}).second) loader.queue.push_back(asset.id);
  }
  const bool was_empty = loader.loaded.empty();
  // A loaded font stays in use only if its id is in both the old and the new statuses with the
  // same path. It is still fetched again, since its bytes may differ.
  const auto removed = std::erase_if(loader.loaded, [&](const auto& entry) {
    const auto old_status = loader.statuses.find(entry.first);
    const auto new_status = fresh.find(entry.first);
    return old_status == loader.statuses.end() || new_status == fresh.end() ||
           old_status->second.source != new_status->second.source;
  });
  // The second case follows set_resolver clearing the loaded fonts: nothing is left to remove, yet
  // the previous deck's system is still published and has to go.
  if (removed > 0 || (was_empty && fonts.fonts)) {
    fonts.fonts = font_system_of(loader.loaded);
    changed = true;
  }
  loader.statuses = std::move(fresh);
}

void registration_pass(DeckFontLoader& loader, DeckFonts& fonts, bool& changed) {
  deck_text::Fonts system;
  bool differs = false;
  // The new system starts empty, so every font has to be registered again, either from fresh bytes
  // or from the version loaded before.
  for (auto& [id, status] : loader.statuses) {
    bool fresh = false;
    if (auto bytes = loader.fetched.extract(id)) {
      auto prepared = deck_text::webfont::prepare_font(std::vector<std::uint8_t>(*bytes.mapped()));
      if (!prepared) {
        status.readiness = {FontReadiness::Kind::Failed, {}, prepared.error().display()};
      } else if (auto families = system.register_font_data(*prepared); !families) {
        status.readiness = {FontReadiness::Kind::Failed, {}, families.error().display()};
      } else {
        const auto before = loader.loaded.find(id);
        // The bytes are compared, not the pointers: fetching an identical file again leaves the
        // published system in place and causes no change.
        if (before == loader.loaded.end() || *before->second != **prepared) differs = true;
        loader.loaded.insert_or_assign(id, *prepared);
        status.readiness = {FontReadiness::Kind::Loaded, std::move(*families), {}};
        fresh = true;
      }
    }
    // A font whose new version fails keeps its previous one.
    if (!fresh)
      if (const auto before = loader.loaded.find(id); before != loader.loaded.end())
        (void)system.register_font_data(before->second);
  }
  if (!differs) return;
  auto shared = std::make_shared<DeckFonts::Shared>();
  shared->fonts = std::move(system);
  fonts.fonts = std::move(shared);
  changed = true;
}

}  // namespace

void load_deck_fonts(ecs::ResMut<DeckFontLoader> loader_res, ecs::ResMut<DeckFonts> fonts_res,
                     ecs::OptRes<ecs::EventLoopProxy> proxy) {
  // Read without marking: only real replacements reach the render world.
  DeckFontLoader& loader = loader_res.bypass_change_detection();
  DeckFonts& fonts = fonts_res.bypass_change_detection();
  bool changed = false;
  if (!loader.resolver) {
    if (!loader.statuses.empty() || fonts.fonts) {
      loader.statuses.clear();
      fonts.fonts.reset();
      fonts_res.set_changed();
    }
    return;
  }
  const std::uint64_t current = loader.resolver->generation();
  // This also drops a running task, so a fetch begun for the old generation cannot be stored under
  // the new one.
  if (loader.generation != current) rebuild(loader, fonts, changed, current);

  if (loader.task) {
    auto polled = loader.task->poll();
    if (polled.pending()) {
      if (changed) fonts_res.set_changed();
      return;
    }
    loader.task.reset();
    // The assets moved on after the check above, so the result is discarded and the next run
    // rebuilds.
    if (loader.generation != loader.resolver->generation()) {
      if (changed) fonts_res.set_changed();
      return;
    }
    const AssetId id = *loader.current;
    if (polled.ready() && *polled.value) {
      loader.fetched.insert_or_assign(id, **polled.value);
    } else {
      const std::string error =
          polled.ready() ? polled.value->error().display() : std::string("font resolution task stopped");
      if (auto status = loader.statuses.find(id); status != loader.statuses.end())
        status->second.readiness = {FontReadiness::Kind::Failed, {}, error};
    }
  }

  if (!loader.queue.empty()) {
    const AssetId id = loader.queue.front();
    loader.queue.pop_front();
    // The task owns copies of the resolver and the id, so set_resolver can replace the loader's
    // resolver while the fetch runs.
    loader.task = assets::AssetTask<FontFetch>::spawn_waking(
        [resolver = *loader.resolver, id]() -> FontFetch { return resolver.resolve_asset(id).get(); },
        assets::AssetWake::new_(proxy.get()));
    loader.current = id;
  } else if (!loader.task && !loader.fetched.empty()) {
    // Registration waits for the last fetch, so a deck with five fonts publishes one new system,
    // not five.
    registration_pass(loader, fonts, changed);
  }
  loader_res.set_changed();
  if (changed) fonts_res.set_changed();
}

}  // namespace deck_runtime::fonts
