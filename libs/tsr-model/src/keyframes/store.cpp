/*
 * Keeps animation tracks as keyframe items on the deck, slides and elements, each item holding an
 * address text and a payload text that are parsed again on every read. Lenient readers build on
 * one another: one item is parsed, unreadable and duplicate items are dropped, and the chosen
 * theme's tracks are added behind the owner's own. Writers look up the existing item through the
 * same readers, so a second write to an address updates the item found by the first. The checking
 * functions walk the raw items instead and report what the lenient readers skip. The last part
 * sums up what keys use, for a notice about omitted motion.
 */
#include "tsr_model/keyframes/store.hpp"

#include <algorithm>
#include <set>

#include "deck_anim/types.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_model::keyframes {
namespace {

using props::Collection;
using props::Owner;
using props::Props;
using props::PropValue;

constexpr Collection kTracks = Collection::Keyframes;

// Wording for the refusal message in put. The return after the switch covers a kind outside the
// three cases.
std::string_view holder_name(const Owner& owner) {
  switch (owner.kind) {
    case Owner::Deck:
      return "the deck";
    case Owner::Slide:
      return "a slide";
    case Owner::Element:
      return "an element";
  }
  return "an element";
}

// An address belongs on an owner when base finds something there for it to animate.
bool resolves(const Address& address, const Owner& owner) {
  return address.base(owner).has_value();
}

// Every readable item of the owner with its track, duplicates included.
std::vector<Stored> readable(const Props& store, const Owner& owner) {
  std::vector<Stored> out;
  for (const std::uint64_t id : store.items(owner, kTracks)) {
    auto got = read(store, owner, id);
    // Unreadable items are dropped without a word here; problems is where they are reported. The
    // false marks the track as the owner's own, in contrast to the theme tracks further down.
    if (got) out.push_back(Stored{id, std::move(*got), false});
  }
  return out;
}

}  // namespace

props::Target item(const Owner& owner, std::uint64_t item_id) {
  return props::Target::item_of(owner, kTracks, item_id);
}

// Both texts must be present before anything is parsed, and the address is parsed before the
// payload, so an item with two bad texts reports the address error.
std::expected<Track, TrackError> read(const Props& store, const Owner& owner,
                                      std::uint64_t item_id) {
  const auto target = item(owner, item_id);
  const auto address_value = store.get(target, "address");
  const auto address_text = address_value ? address_value->as_str() : std::nullopt;
  if (!address_text) return std::unexpected(TrackError::message("a track has no address"));
  const auto payload_value = store.get(target, "payload");
  const auto payload_text = payload_value ? payload_value->as_str() : std::nullopt;
  if (!payload_text) return std::unexpected(TrackError::malformed("a track has no payload"));
  auto address = Address::parse(*address_text);
  if (!address) return std::unexpected(address.error());
  return Track::from_payload(std::move(*address), *payload_text);
}

// The first readable item of an address wins and keeps its place. With items 5 and 9 on the same
// address, 9 is left out, which agrees with problems, where 9 is the one reported as the
// duplicate. Tracks whose address does not resolve on the owner are still returned.
std::vector<Stored> tracks(const Props& store, const Owner& owner) {
  std::vector<Stored> out;
  for (auto& stored : readable(store, owner)) {
    const bool seen = std::ranges::any_of(
        out, [&](const Stored& s) { return s.track.address == stored.track.address; });
    if (!seen) out.push_back(std::move(stored));
  }
  return out;
}

// Searches the list without duplicates, so it finds the same winner that tracks shows. Moving out
// of the loop variable is fine because the list is a temporary of this call.
std::optional<Stored> track(const Props& store, const Owner& owner, const Address& address) {
  for (auto& stored : tracks(store, owner)) {
    if (stored.track.address == address) return std::move(stored);
  }
  return std::nullopt;
}

// Refuses an invalid track first and a misplaced one second, both before the store is touched. On
// success the result is the id of the item that now holds the track.
std::expected<std::uint64_t, TrackError> put(Props& store, const Owner& owner, const Track& track) {
  if (auto valid = track.validate(); !valid) return std::unexpected(valid.error());
  if (!resolves(track.address, owner)) {
    return std::unexpected(
        TrackError::message(std::string(holder_name(owner)) + " cannot hold this track"));
  }
  std::string payload = track.to_payload();
  // The qualified name is needed because the parameter called track hides the function. An
  // existing item keeps its id and position, and its address is already equal, so the payload
  // alone is rewritten.
  if (const auto existing = keyframes::track(store, owner, track.address)) {
    const std::uint64_t id = existing->item;
    store.grouped(
        [&](Props& p) { p.set(item(owner, id), "payload", PropValue::text(std::move(payload))); });
    return id;
  }
  // The position is the raw item count, so unreadable and duplicate items count as well and the
  // new track goes behind them all.
  const std::size_t end = store.items(owner, kTracks).size();
  auto inserted = store.insert_item(owner, kTracks, end,
                                    {{"address", PropValue::text(track.address.encode())},
                                     {"payload", PropValue::text(std::move(payload))}});
  // Only an exhausted id lane fails here; the store is unchanged then.
  if (!inserted) return std::unexpected(TrackError::message(inserted.error()));
  return *inserted;
}

// Takes out the item that track finds. The result is false, with the store untouched, when the
// owner has no readable track at this address.
bool remove(Props& store, const Owner& owner, const Address& address) {
  const auto existing = track(store, owner, address);
  if (!existing) return false;
  store.remove_item(owner, kTracks, existing->item);
  return true;
}

// An owner with several tracks turns up once per item among the targets, and the set reduces that
// to one entry. Items are not parsed, so an owner whose tracks are all unreadable is listed too,
// which problems relies on.
std::vector<Owner> owners(const Props& store) {
  std::set<Owner> found;
  for (const auto& target : store.targets()) {
    if (target.is_item() && target.collection == kTracks) found.insert(target.owner);
  }
  // Owner's order is kind, then id: the deck, slides, elements.
  return {found.begin(), found.end()};
}

// Looks at targets without parsing them, so an unreadable track counts, and stops at the first
// match.
bool has_any(const Props& store) {
  return std::ranges::any_of(store.targets(), [](const props::Target& t) {
    return t.is_item() && t.collection == kTracks;
  });
}

// Follows the chain from the chosen theme to its bundle to the animation named by the owner's
// effective "theme-animation" value. A break anywhere in the chain, such as a name the bundle
// lacks, gives an empty list, and so does the deck.
std::vector<Track> theme_tracks(const Props& store, const Owner& owner) {
  if (owner.kind == Owner::Deck) return {};
  const themes::Theme* theme = themes::chosen(store);
  if (theme == nullptr) return {};
  const themes::Manifest* bundle = theme->bundle();
  if (bundle == nullptr) return {};
  // The deck has already returned, so the second choice in the last argument stands for elements.
  const auto selected = resolve::effective(store, props::Target::from(owner), "theme-animation",
                                           owner.kind == Owner::Slide ? "slide" : "element");
  const auto name = selected.value ? selected.value->as_str() : std::nullopt;
  if (!name) return {};
  const auto found = bundle->animations.find(*name);
  if (found == bundle->animations.end()) return {};
  // This is a copy, so callers can move tracks out of the result without harming the theme's
  // bundle.
  return found->second;
}

// The owner's own track hides a theme track at the same address. A theme track has no item in the
// store, so it comes back with item 0 and the theme mark set; do not pass that 0 to code that
// edits items.
std::optional<Stored> track_with_theme(const Props& store, const Owner& owner,
                                       const Address& address) {
  if (auto own = track(store, owner, address)) return own;
  for (auto& t : theme_tracks(store, owner)) {
    if (t.address == address && resolves(address, owner)) return Stored{0, std::move(t), true};
  }
  return std::nullopt;
}

std::vector<Stored> tracks_with_theme(const Props& store, const Owner& owner) {
  auto out = tracks(store, owner);
  // Remembers where the own tracks end, so each theme track is compared with those and not with
  // theme tracks added before it. Own track A with theme tracks A and B gives own A, then theme B.
  const std::size_t own = out.size();
  for (auto& t : theme_tracks(store, owner)) {
    if (!resolves(t.address, owner)) continue;
    // Both iterators are taken anew on each pass because push_back may reallocate the vector.
    const auto first_own = out.begin();
    const auto last_own = out.begin() + static_cast<std::ptrdiff_t>(own);
    if (std::any_of(first_own, last_own,
                    [&](const Stored& s) { return s.track.address == t.address; }))
      continue;
    out.push_back(Stored{0, std::move(t), true});
  }
  return out;
}

std::vector<Track> playback_tracks(const Props& store, const Owner& owner) {
  std::vector<Track> out;
  for (auto& s : tracks_with_theme(store, owner)) out.push_back(std::move(s.track));
  return out;
}

// A stored item is enough and is not parsed; the theme is looked up just when the owner has no
// items.
bool owner_has_playback(const Props& store, const Owner& owner) {
  if (!store.items(owner, kTracks).empty()) return true;
  return std::ranges::any_of(theme_tracks(store, owner),
                             [&](const Track& t) { return resolves(t.address, owner); });
}

// Removes the tracks that animate one effect of the owner. Effects of the deck can also be
// animated from slides through a ProjectEffect address, so for the deck those slides are cleared
// first.
void remove_effect_tracks(Props& store, const Owner& owner, std::uint64_t effect) {
  const auto remove_where = [&store](const Owner& from, auto&& matches) {
    // Uses readable rather than tracks so that duplicates go too; otherwise a later duplicate
    // would take the place of the removed track. The list is a finished copy, so removing items
    // inside the loop does not disturb it.
    for (const auto& stored : readable(store, from)) {
      if (matches(stored.track.address.form())) store.remove_item(from, kTracks, stored.item);
    }
  };
  if (owner.kind == Owner::Deck) {
    for (const auto& slide : owners(store)) {
      if (slide.kind != Owner::Slide) continue;
      remove_where(slide, [effect](const Address::Form& form) {
        const auto* fx = std::get_if<Address::ProjectEffect>(&form);
        return fx != nullptr && fx->item == effect;
      });
    }
  }
  // An effect is matched in two ways: as an item of the Effects collection with this id, or, for
  // ids 1 and 2, by the property keys of the owner itself.
  remove_where(owner, [effect](const Address::Form& form) {
    if (const auto* it = std::get_if<Address::Item>(&form)) {
      return it->collection == Collection::Effects && it->item == effect;
    }
    const auto* property = std::get_if<Address::Property>(&form);
    if (property == nullptr) return false;
    // The shadow and the blur are plain properties of the owner.
    if (effect == 1) return property->key.starts_with("shadow.");
    if (effect == 2) return property->key == "blur" || property->key == "blur.enabled";
    return false;
  });
}

// Reports follow owner order, then item order. An item gets at most one report: unreadable comes
// before misplaced, and misplaced before duplicate.
std::vector<Problem> problems(const Props& store) {
  std::vector<Problem> out;
  for (const auto& owner : owners(store)) {
    std::vector<std::pair<Address, std::uint64_t>> seen;
    for (const std::uint64_t id : store.items(owner, kTracks)) {
      auto got = read(store, owner, id);
      if (!got) {
        out.push_back({owner, id, got.error().display()});
        continue;
      }
      const Address& address = got->address;
      if (!resolves(address, owner)) {
        out.push_back({owner, id, address.encode() + " does not belong on this owner"});
        continue;
      }
      const auto earlier =
          std::ranges::find_if(seen, [&](const auto& s) { return s.first == address; });
      if (earlier != seen.end()) {
        out.push_back(
            {owner, id, address.encode() + " duplicates track " + std::to_string(earlier->second)});
        continue;
      }
      // Just the first item of an address is recorded. With items 4, 6 and 8 on one address, both
      // 6 and 8 are reported as duplicates of 4.
      seen.emplace_back(address, id);
    }
  }
  return out;
}

// Turns the first problem into the error text and adds the item id and the owner so the track can
// be found. A store without problems passes.
std::expected<void, std::string> check_store(const Props& store) {
  const auto found = problems(store);
  if (found.empty()) return {};
  const Problem& first = found.front();
  return std::unexpected(first.message + " (track " + std::to_string(first.item) + " of " +
                         props::debug_text(first.owner) + ")");
}

// Only held tracks with text keys are looked at. The rule receives the text and the name of the
// address and decides whether the text is a reference. The same reference may appear several times
// in the result; omitted removes the repeats.
std::vector<std::pair<Address, std::string>> referenced_texts(const Props& store,
                                                              const PictureRule& rule) {
  std::vector<std::pair<Address, std::string>> out;
  for (const auto& owner : owners(store)) {
    for (const auto& stored : tracks(store, owner)) {
      const auto* held = std::get_if<HeldTrack>(&stored.track.body.value);
      if (held == nullptr) continue;
      for (const auto& key : held->keys) {
        const auto* text = std::get_if<std::string>(&key.value.value());
        if (text == nullptr) continue;
        if (auto reference = rule(*text, stored.track.address.name())) {
          out.emplace_back(stored.track.address, std::move(*reference));
        }
      }
    }
  }
  return out;
}

// No tracks means no notice, whatever the other fields hold. With 3 tracks, 1 missing picture and
// 2 effects the text is "omits motion: 3 keyframe tracks, 1 picture and 2 effects only keys use".
std::optional<std::string> Omitted::notice() const {
  if (tracks == 0) return std::nullopt;
  const auto counted = [](std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
  };
  std::string parts;
  if (!missing_pictures.empty()) parts = counted(missing_pictures.size(), "picture", "pictures");
  if (effects > 0) {
    if (!parts.empty()) parts += " and ";
    parts += counted(effects, "effect", "effects");
  }
  std::string text = "omits motion: " + counted(tracks, "keyframe track", "keyframe tracks");
  if (!parts.empty()) text += ", " + parts + " only keys use";
  return text;
}

// Counts the tracks, the effects that are off in the store but switched on by a key, and the
// pictures that keys refer to and used_elsewhere does not contain.
Omitted omitted(const Props& store, const std::set<std::string, std::less<>>& used_elsewhere,
                const PictureRule& rule) {
  Omitted out;
  // A set of targets, so an effect reached by more than one track counts once.
  std::set<props::Target> switched_on_by_keys;
  for (const auto& owner : owners(store)) {
    for (const auto& stored : tracks(store, owner)) {
      ++out.tracks;
      const auto* it = std::get_if<Address::Item>(&stored.track.address.form());
      if (it == nullptr || it->collection != Collection::Effects || it->key != "enabled") continue;
      const auto base = stored.track.address.base(owner);
      if (!base) continue;
      const auto enabled = store.get(base->first, "enabled");
      // Goes on for a stored false alone. An optional without a value also differs from false, so
      // a value that is not a boolean is passed over here.
      if (!enabled || enabled->as_bool() != false) continue;
      const auto* held = std::get_if<HeldTrack>(&stored.track.body.value);
      const bool keyed_on =
          held != nullptr && std::ranges::any_of(held->keys, [](const HeldKey& k) {
            return k.value == Held::boolean(true);
          });
      if (keyed_on) switched_on_by_keys.insert(base->first);
    }
  }
  out.effects = switched_on_by_keys.size();
  std::set<std::string> missing;  // bytewise order
  for (auto& [address, reference] : referenced_texts(store, rule)) {
    if (!reference.empty() && !used_elsewhere.contains(reference))
      missing.insert(std::move(reference));
  }
  out.missing_pictures.assign(missing.begin(), missing.end());
  return out;
}

// Both conversions use the default frame rate, so they must be changed together.
double frames_to_seconds(double frames) { return deck_anim::types::FrameRate{}.seconds(frames); }
double seconds_to_frames(double seconds) { return deck_anim::types::FrameRate{}.frames(seconds); }

}  // namespace tsr_model::keyframes
