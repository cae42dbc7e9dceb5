/*
 * Decides whether a property edit becomes a key at the context's current frame, waits for an
 * answer, or is left to the caller as a base value. Each edit is resolved to the owner, coverage
 * and address of its track; the track found there and the auto-key setting then choose its
 * destination. If one edit must ask, the whole batch is parked in the context's `ask` and nothing
 * is written. Otherwise keys and base values go into the property store in one undo group, and
 * failed key writes are reported in the status line.
 */
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "tsr_document_session/keyframes/route.hpp"
#include "tsr_document_session/keyframes/titles.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/keyframes/edit.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tsr_document_session::keyframes::route {

namespace {

namespace kf = tsr_model::keyframes;
using kf::coverage::Coverage;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

constexpr std::uint8_t kAsk = 3;  // edit::destination: animated, and the edit makes no key

Coverage held() { return Coverage::of(kf::Kind{kf::Kind::Held, {}}); }

// The dot in the prefix keeps a longer word that merely begins with "transition" from matching.
bool is_transition_key(std::string_view key) { return key == "transition" || key.starts_with("transition."); }

// A track of the kind with nothing but this key.
std::expected<kf::Track, kf::edit::EditError> first_key(const kf::Address& address, const kf::Kind& kind,
                                                        std::uint32_t frame, const kf::edit::KeyValue& value) {
  kf::Body body;
  switch (kind.tag) {
    case kf::Kind::Number: body.value = kf::NumberTrack{kind.limits, {}, {}}; break;
    case kf::Kind::Color: body.value = kf::ColorTrack{}; break;
    case kf::Kind::Held: body.value = kf::HeldTrack{{}, address.references_elements()}; break;
  }
  kf::Track track{std::move(body), address, kf::Repeat::Hold};
  // The key can be refused; the new track is then dropped before anything reaches the store.
  if (auto set = track.set_key(frame, value); !set) return std::unexpected(set.error());
  return track;
}

}  // namespace

// Finds the parameter in the effect's catalogue entry and maps its kind to a track kind. An item
// without a type, or with one the catalogue does not know, counts as held, while an unknown key on
// a known effect is unsupported.
Coverage effect_coverage(const SessionState& session, const Owner& owner, std::uint64_t item, std::string_view key) {
  // Effect items keep their effect id under "type".
  const auto kind = session.props.get(Target::item_of(owner, Collection::Effects, item), "type");
  if (!kind) return held();
  const std::string id = kind->display();
  const auto* info = deck_effects::find(id);
  if (!info) return held();
  for (const auto& param : info->params) {
    // A parameter answers to its own name and to its colour key.
    if (param.name != key && param.color_key() != key) continue;
    using Tag = deck_effects::ParamKind::Tag;
    using PV = kf::coverage::ParameterValue;
    switch (param.kind.tag) {
      case Tag::Number:
      case Tag::Fraction:
        return Coverage::of(kf::coverage::effect_parameter_coverage(
            PV{PV::LimitedNumber, kf::Limits::bounded(param.min, param.max)}));
      case Tag::Angle: return Coverage::of(kf::coverage::effect_parameter_coverage(PV{PV::Number, {}}));
      case Tag::ColorChannel: return Coverage::of(kf::coverage::effect_parameter_coverage(PV{PV::Color, {}}));
      case Tag::Toggle:
      case Tag::Choice:
      case Tag::Image: return held();
      case Tag::Text:
      case Tag::Data: return Coverage::unsupported("This effect parameter is edited as a single value.");
    }
  }
  // Comes after the parameters, so an effect with a parameter of this name would use that
  // parameter's kind instead.
  if (key == "enabled") return held();
  return Coverage::unsupported("This effect has no such parameter.");
}

// Gives nothing without a current slide, or when the target has no place for a track; the edit
// then stays a base value. Deck properties and deck effects resolve to the current slide as owner,
// not to the deck, and only while `project` is set.
std::optional<Resolved> resolve(const SessionState& session, const Target& target, std::string_view key) {
  const auto* current = session.current_slide();
  if (!current) return std::nullopt;
  const Owner here = Owner::slide(current->key);
  const Context& context = session.keyframes;
  switch (target.kind) {
    case Target::Deck:
      if (!context.project) return std::nullopt;
      return Resolved{here, kf::coverage::coverage_of("deck", key), kf::Address::project(std::string(key))};
    case Target::Slide: {
      // The slide need not be the current one, but it must still be in the deck.
      if (!session.deck.slide_by_key(target.id)) return std::nullopt;
      auto address = is_transition_key(key) ? kf::Address::transition(context.scope, std::string(key))
                                            : kf::Address::property(std::string(key));
      return Resolved{Owner::slide(target.id), kf::coverage::coverage_of("slide", key), std::move(address)};
    }
    case Target::Element: {
      // The scope of the element's own kind is listed before the general one. An id the deck does
      // not know still resolves, with "element" alone.
      std::vector<std::string_view> scopes;
      if (const auto found = session.deck.element(target.id)) {
        if (const auto scope = found->second->kind.scope()) scopes.push_back(*scope);
      }
      scopes.push_back("element");
      return Resolved{Owner::element(target.id), kf::coverage::coverage_in(scopes, key),
                      kf::Address::property(std::string(key))};
    }
    case Target::Item: break;
  }
  const Owner& owner = target.owner;
  if (owner.kind == Owner::Deck) {
    if (target.collection != Collection::Effects || !context.project) return std::nullopt;
    // An edit to an effect that is no longer on the deck resolves to nothing.
    const auto items = session.props.items(owner, Collection::Effects);
    if (std::ranges::find(items, target.item) == items.end()) return std::nullopt;
    return Resolved{here, effect_coverage(session, owner, target.item, key),
                    kf::Address::project_effect(target.item, std::string(key))};
  }
  auto address = kf::Address::item(target.collection, target.item, std::string(key));
  if (target.collection == Collection::Effects) {
    return Resolved{owner, effect_coverage(session, owner, target.item, key), std::move(address)};
  }
  if (target.collection == Collection::Emphasis) {
    return Resolved{owner, kf::coverage::coverage_of("element", key), std::move(address)};
  }
  return std::nullopt;
}

// Looks through `track_with_theme`, whereas `put` asks plain `track`, so a track found here may
// still be one that `put` has to add to the owner.
std::optional<kf::Track> track_of(const SessionState& session, const Resolved& resolved) {
  auto stored = kf::track_with_theme(session.props, resolved.owner, resolved.address);
  if (!stored) return std::nullopt;
  return std::move(stored->track);
}

// Stores a whole track: a new item when the owner has none at that address, else a new payload for
// the stored item. The edit time moves only on success; a failure leaves its reason in the status
// line.
std::uint8_t put(SessionState& session, const Owner& owner, const kf::Track& track) {
  const auto stored = kf::track(session.props, owner, track.address);
  if (!stored) {
    if (auto added = kf::put(session.props, owner, track); !added) {
      session.set_status(added.error().display(), true);
      return kFailed;
    }
    session.props_edited();
    return kKeyed;
  }
  // The payload is written as plain text below, so the track is checked first and a bad one leaves
  // the stored track as it was.
  if (auto valid = track.validate(); !valid) {
    session.set_status(valid.error().display(), true);
    return kFailed;
  }
  const Target item = kf::item(owner, stored->item);
  auto payload = PropValue::text(track.to_payload());
  // A change in the list of frames, such as 0, 30 becoming 0, 15, 30, gets an undo group of its
  // own; a new value on an existing key is a plain `set`. If a group is already open, as in
  // `route_many`, the write joins it.
  if (stored->track.frames() != track.frames() && !session.props.group_is_open()) {
    session.props.grouped([&](tsr_model::props::Props& store) { store.set(item, "payload", std::move(payload)); });
  } else {
    session.props.set(item, "payload", std::move(payload));
  }
  session.props_edited();
  return kKeyed;
}

// The kind of an existing track wins over the one resolved from coverage. The key is set on a
// copy, so a refused key leaves the stored track alone.
std::uint8_t write_key_at(SessionState& session, const Resolved& resolved, const std::optional<kf::Track>& track,
                          const std::optional<PropValue>& value, std::uint32_t frame) {
  const auto kind = track ? std::optional<kf::Kind>(track->kind()) : resolved.kind();
  const auto key = kind ? kf::edit::KeyValue::from_prop(*kind, value) : std::nullopt;
  // Catches both a missing kind and a value the kind cannot hold. Past this point `kind` is set,
  // which the dereference below relies on.
  if (!key) {
    session.set_status(resolved.address.label() + " does not take that value", true);
    return kFailed;
  }
  std::expected<kf::Track, kf::edit::EditError> next = [&]() -> std::expected<kf::Track, kf::edit::EditError> {
    if (!track) return first_key(resolved.address, *kind, frame, *key);
    kf::Track copy = *track;
    if (auto set = copy.set_key(frame, *key); !set) return std::unexpected(set.error());
    return copy;
  }();
  if (!next) {
    session.set_status(next.error().display(), true);
    return kFailed;
  }
  return put(session, resolved.owner, *next);
}

std::uint8_t write_key(SessionState& session, const Resolved& resolved, const std::optional<kf::Track>& track,
                       const std::optional<PropValue>& value) {
  return write_key_at(session, resolved, track, value, session.keyframes.frame);
}

// A single edit is a batch of one, so both entry points share the same rules.
std::uint8_t route(SessionState& session, const Target& target, std::string_view key,
                   const std::optional<PropValue>& value) {
  const std::array<PropEdit, 1> one{PropEdit{target, std::string(key), value}};
  return route_many(session, one);
}

// Works in passes: plan each edit, then either ask or write. kNotTaken means that nothing was
// written and the caller must store the values itself.
std::uint8_t route_many(SessionState& session, std::span<const PropEdit> edits) {
  Context& context = session.keyframes;
  if (!context.active) return kNotTaken;
  std::vector<Plan> plans;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const PropEdit& edit = edits[i];
    // The property named by `context.base` makes no plan, so it is not keyed even when it has a
    // track.
    if (context.base && context.base->first == edit.target && context.base->second == edit.key) continue;
    auto resolved = resolve(session, edit.target, edit.key);
    if (!resolved || !resolved->kind()) continue;
    auto track = track_of(session, *resolved);
    const std::uint8_t destination =
        kf::edit::destination(true, context.auto_key, track ? &*track : nullptr, context.frame);
    if (destination == 0) continue;
    // The index ties a plan to its edit, since skipped edits put the lists out of step: with the
    // second of three skipped, the plans carry 0 and 2.
    plans.push_back(Plan{std::move(*resolved), std::move(track), i, destination});
  }
  if (plans.empty()) return kNotTaken;

  // One asking edit holds back the whole batch, including edits that could be keyed at once.
  if (std::ranges::any_of(plans, [](const Plan& p) { return p.destination == kAsk; })) {
    std::vector<PropEdit> waiting;
    // Edits already waiting at this frame are merged with the new ones; a question from another
    // frame is dropped with its edits. With x = 10 waiting, a batch of x = 20 and y = 5 leaves x =
    // 20 and y = 5.
    if (context.ask && context.ask->frame == context.frame) waiting = std::move(context.ask->edits);
    context.ask.reset();
    for (const PropEdit& edit : edits) {
      const auto same = std::ranges::find_if(
          waiting, [&](const PropEdit& w) { return w.target == edit.target && w.key == edit.key; });
      if (same != waiting.end()) {
        same->value = edit.value;
      } else {
        waiting.push_back(edit);
      }
    }
    // Only properties that have a track are named, and equal titles once.
    std::vector<std::string> titles;
    for (const PropEdit& edit : waiting) {
      const auto resolved = resolve(session, edit.target, edit.key);
      if (!resolved || !track_of(session, *resolved)) continue;
      std::string title = lane_title(session, resolved->owner, resolved->address).title;
      if (std::ranges::find(titles, title) == titles.end()) titles.push_back(std::move(title));
    }
    // Titles A, B and C give "A, B and C away from their keys"; with no titles the message stays
    // empty.
    std::string message;
    if (titles.size() == 1) {
      message = titles.front() + " away from its keys";
    } else if (titles.size() >= 2) {
      for (std::size_t i = 0; i + 1 < titles.size(); ++i) {
        if (i > 0) message += ", ";
        message += titles[i];
      }
      message += " and " + titles.back() + " away from their keys";
    }
    context.ask = Ask{std::move(waiting), std::move(message), context.frame};
    return kAsked;
  }

  bool failed = false;
  // One group spans keys and base values, so they undo together. `put` sees it open and starts
  // none of its own.
  session.props.begin_group();
  for (const Plan& plan : plans) {
    // `|=` does not short-circuit, so the remaining plans are still written after one fails.
    failed |= write_key_at(session, plan.resolved, plan.track, edits[plan.index].value, context.frame) == kFailed;
  }
  // Once the batch is taken the caller writes nothing, so edits without a plan must be stored
  // here. Calling `set_prop` instead would route them a second time.
  for (std::size_t i = 0; i < edits.size(); ++i) {
    if (std::ranges::any_of(plans, [&](const Plan& p) { return p.index == i; })) continue;
    session.set_prop_base(edits[i].target, edits[i].key, edits[i].value);
  }
  session.props.end_group();
  return failed ? kFailed : kKeyed;
}

// The outer optional is empty when no edit of this property waits at the current frame; an empty
// inner one is a waiting edit that carries no value.
std::optional<std::optional<PropValue>> pending_value(const SessionState& session, const Target& target,
                                                      std::string_view key) {
  const auto& ask = session.keyframes.ask;
  if (!ask || ask->frame != session.keyframes.frame) return std::nullopt;
  for (const PropEdit& edit : ask->edits) {
    if (edit.target == target && edit.key == key) return edit.value;
  }
  return std::nullopt;
}

}  // namespace tsr_document_session::keyframes::route
