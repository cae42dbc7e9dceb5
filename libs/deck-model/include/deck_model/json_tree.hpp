// The JSON value tree of render values, for the published deck's manifest:
// the same keys and values as the canonical text, with each object's keys in
// ascending byte order. The tree is held behind this small handle so the JSON
// library stays out of public headers; code that builds the manifest with
// nlohmann::json includes json_tree_nlohmann.hpp in its .cpp file.
#pragma once

#include <memory>
#include <string>

#include "deck_model/json.hpp"

namespace deck_model {

class JsonTree {
 public:
  JsonTree();
  ~JsonTree();
  JsonTree(JsonTree&&) noexcept;
  JsonTree& operator=(JsonTree&&) noexcept;
  JsonTree(const JsonTree&);
  JsonTree& operator=(const JsonTree&);

  // Compact text, keys ascending.
  std::string dump() const;

  struct Impl;
  const Impl& impl() const { return *impl_; }
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Builds a tree from the writer's tokens. A number keeps the value of the
// text the writer made for it: whole numbers become integers, the rest the
// double that text denotes (so an f32 0.1 is 0.1, not its widened double).
class JsonTreeSink final : public JsonSink {
 public:
  JsonTreeSink();
  ~JsonTreeSink() override;
  void begin_object() override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void key(std::string_view name) override;
  void string(std::string_view text) override;
  void number(std::string_view text) override;
  void boolean(bool value) override;
  void null() override;
  JsonTree take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

template <class T>
JsonTree to_json_tree(const T& value) {
  JsonTreeSink sink;
  JsonWriter writer(sink);
  writer.value(value);
  return sink.take();
}

}  // namespace deck_model
