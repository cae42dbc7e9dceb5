/*
 * Turns sampled tracks into property values and writes them into a copy of the document's
 * properties. entries() gathers the tracks that apply to the given owners, each with its target
 * property, and reports those that cannot be used as issues. Sampler keeps such a list for
 * playback: values() computes a frame, changed() compares it with the last one applied, and
 * apply() restores the authored values before writing. retarget() has to run again after the
 * document is edited. The sampled functions do the same once for a single frame, and edge()
 * collects the transition values for a change of slide.
 */
#include "tsr_model/keyframes/sampler.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "tsr_model/keyframes/store.hpp"

namespace tsr_model::keyframes::sample {
namespace {

using props::Owner;
using props::Props;
using props::PropValue;
using props::Target;

bool non_finite_number(const std::optional<PropValue>& value) {
  return value && value->is_number() && value->is_non_finite();
}

// Unchanged matches neither branch, so the store keeps what it already holds.
void write(Props& store, const Target& target, const std::string& key, const Value& value) {
  if (std::holds_alternative<Removed>(value)) {
    store.set_untracked(target, key, std::nullopt);
  } else if (const auto* v = std::get_if<PropValue>(&value)) {
    store.set_untracked(target, key, *v);
  }
}

const Address::Transition* transition_of(const Address& address) {
  return std::get_if<Address::Transition>(&address.form());
}

}  // namespace

std::optional<PropValue> to_prop(const Sample& sample) {
  return std::visit(
      [](const auto& v) -> std::optional<PropValue> {
        using V = std::decay_t<decltype(v)>;
        // Properties have no color kind here, so a color becomes its hex text. An empty sample
        // becomes nullopt, which Entry::value then interprets.
        if constexpr (std::is_same_v<V, double>)
          return PropValue::number(v);
        else if constexpr (std::is_same_v<V, Rgba>)
          return PropValue::text(v.to_hex());
        else if constexpr (std::is_same_v<V, bool>)
          return PropValue::boolean(v);
        else if constexpr (std::is_same_v<V, std::string>)
          return PropValue::text(v);
        else
          return std::nullopt;
      },
      sample.value);
}

Value Entry::value(double frame) const {
  // A pinned entry ignores the frame and is read at 0.
  auto prop = to_prop(compiled.sample(pinned ? 0.0 : frame));
  if (prop) return std::move(*prop);
  // A track with no value at this frame either leaves the property alone or removes it, depending
  // on keep.
  if (keep) return Unchanged{};
  return Removed{};
}

std::pair<std::vector<Entry>, std::vector<Issue>> entries(const Props& store,
                                                          std::span<const Owner> owners,
                                                          std::optional<TransitionScope> scope,
                                                          bool project) {
  std::vector<Entry> out;
  std::vector<Issue> issues;
  for (const Owner& owner : owners) {
    for (auto& stored : tracks_with_theme(store, owner)) {
      const Address& address = stored.track.address;
      if (address.is_project() && !project) continue;
      const auto* transition = transition_of(address);
      // Transition tracks take part just when a scope is given and matches theirs; otherwise they
      // are skipped without an issue.
      if (transition != nullptr && (!scope || transition->scope != *scope)) continue;
      const auto base = address.base(owner);
      if (!base) {
        issues.push_back({owner, "this track does not belong on its owner", address});
        continue;
      }
      const Target& target = base->first;
      // A track can outlive the item it animates. Checking the collection's current list keeps it
      // from writing to an item that no longer exists.
      if (target.is_item()) {
        const auto listed = store.items(target.owner, target.collection);
        if (std::ranges::find(listed, target.item) == listed.end()) {
          issues.push_back({owner,
                            "the " + std::string(props::name(target.collection)) + " item " +
                                std::to_string(target.item) + " is gone",
                            address});
          continue;
        }
      }
      // The null test must come first: a transition that got past the filter above implies a
      // scope, but for other tracks scope may be empty and must not be dereferenced.
      const bool pinned = transition != nullptr && *scope == TransitionScope::Arrival;
      const bool keep = stored.from_theme || address.is_project();
      // address refers into stored.track, which is moved from here, so everything derived from it
      // is worked out beforehand.
      out.push_back(Entry{Compiled(std::move(stored.track)), target, base->second, pinned, keep});
    }
  }
  return {std::move(out), std::move(issues)};
}

Sampler::Sampler(const Props& document, std::span<const Owner> owners,
                 std::optional<TransitionScope> scope, bool project)
    : store_(document.scratch()) {
  retarget(document, owners, scope, project);
}

void Sampler::reset(const Props& document) {
  if (rebuild_) {
    // With a non-finite authored number among the tracked properties, the whole copy is renewed
    // instead of writing the values back one by one.
    store_ = document.scratch();
    return;
  }
  // An authored value of nullopt clears the property again, so one that exists only through a
  // track does not linger.
  for (const auto& a : restore_) store_.set_untracked(a.target, a.key, a.value);
}

void Sampler::retarget(const Props& document, std::span<const Owner> owners,
                       std::optional<TransitionScope> scope, bool project) {
  // A fresh copy, not a value-by-value reset: after an edit of the document
  // the old copy would keep stale values of properties no track writes.
  store_ = document.scratch();
  auto [gathered, issues] = sample::entries(document, owners, scope, project);
  std::vector<Authored> restore;
  for (const auto& e : gathered) {
    // Several entries may drive the same property. One record is enough, because it is read from
    // the document and not from the sampled copy.
    const bool known = std::ranges::any_of(
        restore, [&](const Authored& a) { return a.target == e.target && a.key == e.key; });
    if (!known) restore.push_back({e.target, e.key, document.get(e.target, e.key)});
  }
  rebuild_ =
      std::ranges::any_of(restore, [](const Authored& a) { return non_finite_number(a.value); });
  entries_ = std::move(gathered);
  restore_ = std::move(restore);
  issues_ = std::move(issues);
  // Makes changed() report true until the next apply(), even if the new values equal the old ones.
  last_.reset();
}

std::vector<Value> Sampler::values(double frame) const {
  std::vector<Value> out;
  // One value per entry in the same order; apply() pairs them up again by index.
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.value(frame));
  return out;
}

bool Sampler::changed(const std::vector<Value>& values) const { return !last_ || *last_ != values; }

void Sampler::apply(const Props& document, const std::vector<Value>& values) {
  // Resetting first means an Unchanged entry shows the authored value and not what the previous
  // frame wrote. When two entries share a property, the later write wins.
  reset(document);
  // The values may have been computed before a retarget() changed the number of entries.
  const std::size_t n = std::min(entries_.size(), values.size());
  for (std::size_t i = 0; i < n; ++i) write(store_, entries_[i].target, entries_[i].key, values[i]);
  last_ = values;
}

std::pair<Props, std::vector<Issue>> sampled_scoped(const Props& store,
                                                    std::span<const Owner> owners,
                                                    std::optional<TransitionScope> scope,
                                                    bool project, double frame) {
  auto [gathered, issues] = entries(store, owners, scope, project);
  Props copy = store.scratch();
  for (const auto& e : gathered) write(copy, e.target, e.key, e.value(frame));
  return {std::move(copy), std::move(issues)};
}

std::pair<Props, std::vector<Issue>> sampled_with(const Props& store, std::span<const Owner> owners,
                                                  std::optional<TransitionScope> scope,
                                                  double frame) {
  // Passes true for project, so project-wide tracks are included.
  return sampled_scoped(store, owners, scope, true, frame);
}

std::pair<Props, std::vector<Issue>> sampled(const Props& store, std::span<const Owner> owners,
                                             double frame) {
  // Without a scope, transition tracks are left out.
  return sampled_with(store, owners, std::nullopt, frame);
}

void TransitionPlan::apply(Props& store, std::uint64_t slide) const {
  for (const auto& [key, value] : values) store.set_untracked(Target::slide(slide), key, value);
}

TransitionPlan edge(const Props& store, std::optional<std::pair<std::uint64_t, double>> leaving,
                    std::uint64_t arriving) {
  std::map<std::string, std::optional<PropValue>> recorded;  // byte order of the keys
  const auto record = [&](std::uint64_t slide, TransitionScope scope, double frame) {
    for (const auto& stored : tracks(store, Owner::slide(slide))) {
      const auto* transition = transition_of(stored.track.address);
      if (transition == nullptr || transition->scope != scope) continue;
      // Assignment replaces an earlier record for the same key, even with an empty value.
      recorded[transition->key] = to_prop(stored.track.sample(frame));
    }
  };
  // Arrival is recorded first so that departure overrides it. If both slides set a key to 1 and 2,
  // the plan holds the leaving slide's 2; if the departure sample is empty, the key drops out of
  // the plan. Arrival is read at frame 0, like pinned entries.
  record(arriving, TransitionScope::Arrival, 0.0);
  if (leaving) record(leaving->first, TransitionScope::Departure, leaving->second);
  TransitionPlan plan;
  for (auto& [key, value] : recorded) {
    if (value) plan.values.emplace_back(key, std::move(*value));
  }
  return plan;
}

}  // namespace tsr_model::keyframes::sample
