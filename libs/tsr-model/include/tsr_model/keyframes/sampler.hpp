// Playing a slide's keyframe tracks: the tracks that apply to a list of
// owners become entries, sampled every frame into a scratch copy of the
// property store from which the slide is converted again. Frames whose
// values did not change are detected so that nothing is written or
// converted for them. Also one-shot sampled copies of the store and the
// transition settings at the edge between two slides.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tsr_model/keyframes/sample.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::keyframes::sample {

// What one entry does to its property at a frame: nothing, remove it (it
// falls back to its inherited, theme or catalog value), or set it.
struct Unchanged {
  friend bool operator==(const Unchanged&, const Unchanged&) = default;
};
struct Removed {
  friend bool operator==(const Removed&, const Removed&) = default;
};
using Value = std::variant<Unchanged, Removed, props::PropValue>;

struct Entry {
  Compiled compiled;
  props::Target target;  // what the track writes
  std::string key;
  bool pinned = false;  // always sampled at frame 0
  bool keep = false;    // a sample of nothing leaves the property as it is

  Value value(double frame) const;
};

// A track that cannot play.
struct Issue {
  props::Owner owner;
  std::string message;
  Address address;
  friend bool operator==(const Issue&, const Issue&) = default;
};

// The tracks of the owners, in the owners' order and, per owner, the
// document's before the theme's. Transition tracks take part only for the
// scope asked for (pinned for arrival); project tracks only when allowed.
std::pair<std::vector<Entry>, std::vector<Issue>> entries(const props::Props& store,
                                                          std::span<const props::Owner> owners,
                                                          std::optional<TransitionScope> scope,
                                                          bool project);

class Sampler {
 public:
  Sampler(const props::Props& document, std::span<const props::Owner> owners,
          std::optional<TransitionScope> scope, bool project);

  // Gathers the entries again, for other owners or after an edit.
  void retarget(const props::Props& document, std::span<const props::Owner> owners,
                std::optional<TransitionScope> scope, bool project);
  std::vector<Value> values(double frame) const;
  // False only when the values equal the ones applied last.
  bool changed(const std::vector<Value>& values) const;
  // Puts the authored values back, writes these ones and keeps them as last.
  void apply(const props::Props& document, const std::vector<Value>& values);
  void forget() { last_.reset(); }

  const props::Props& store() const { return store_; }
  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<Issue>& issues() const { return issues_; }
  bool rebuilds() const { return rebuild_; }

 private:
  struct Authored {
    props::Target target;
    std::string key;
    std::optional<props::PropValue> value;
  };
  void reset(const props::Props& document);

  props::Props store_;
  std::vector<Entry> entries_;
  std::vector<Authored> restore_;
  std::vector<Issue> issues_;
  std::optional<std::vector<Value>> last_;
  // An authored number that is not finite cannot be written back reliably:
  // the store is copied afresh instead.
  bool rebuild_ = false;
};

// A scratch copy of the store with every entry's value at the frame.
std::pair<props::Props, std::vector<Issue>> sampled_scoped(const props::Props& store,
                                                           std::span<const props::Owner> owners,
                                                           std::optional<TransitionScope> scope,
                                                           bool project, double frame);
std::pair<props::Props, std::vector<Issue>> sampled_with(const props::Props& store,
                                                         std::span<const props::Owner> owners,
                                                         std::optional<TransitionScope> scope,
                                                         double frame);
std::pair<props::Props, std::vector<Issue>> sampled(const props::Props& store,
                                                    std::span<const props::Owner> owners,
                                                    double frame);

// The transition settings at one slide edge: the arriving slide's arrival
// tracks at frame 0, overridden by the leaving slide's departure tracks at
// its frame; keys in byte order, those sampling to nothing left out.
struct TransitionPlan {
  std::vector<std::pair<std::string, props::PropValue>> values;
  bool is_empty() const { return values.empty(); }
  void apply(props::Props& store, std::uint64_t slide) const;
};
TransitionPlan edge(const props::Props& store,
                    std::optional<std::pair<std::uint64_t, double>> leaving,
                    std::uint64_t arriving);

// A sample as a property value: colours as their hex text; none for none.
std::optional<props::PropValue> to_prop(const Sample& sample);

}  // namespace tsr_model::keyframes::sample
