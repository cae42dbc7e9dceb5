#include "deck_model/json_tree.hpp"

#include <charconv>
#include <vector>

#include "deck_model/json_tree_nlohmann.hpp"

namespace deck_model {

JsonTree::JsonTree() : impl_(std::make_unique<Impl>()) {}
JsonTree::~JsonTree() = default;
JsonTree::JsonTree(JsonTree&&) noexcept = default;
JsonTree& JsonTree::operator=(JsonTree&&) noexcept = default;
JsonTree::JsonTree(const JsonTree& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
JsonTree& JsonTree::operator=(const JsonTree& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}

std::string JsonTree::dump() const {
  // The writer replaced ill-formed UTF-8 already, so dump cannot meet any;
  // the handler still keeps it from throwing.
  try {
    return impl_->value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (...) {
    return "null";
  }
}

struct JsonTreeSink::State {
  nlohmann::json root;
  // The containers being filled, innermost last; the key waiting for its
  // value when the innermost is an object.
  std::vector<nlohmann::json*> stack;
  std::string pending_key;

  nlohmann::json* place(nlohmann::json v) {
    if (stack.empty()) {
      root = std::move(v);
      return &root;
    }
    nlohmann::json& top = *stack.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    auto& slot = top[pending_key];
    slot = std::move(v);
    return &slot;
  }
};

JsonTreeSink::JsonTreeSink() : state_(std::make_unique<State>()) {}
JsonTreeSink::~JsonTreeSink() = default;

void JsonTreeSink::begin_object() {
  state_->stack.push_back(state_->place(nlohmann::json::object()));
}
void JsonTreeSink::end_object() { state_->stack.pop_back(); }
void JsonTreeSink::begin_array() {
  state_->stack.push_back(state_->place(nlohmann::json::array()));
}
void JsonTreeSink::end_array() { state_->stack.pop_back(); }
void JsonTreeSink::key(std::string_view name) { state_->pending_key.assign(name); }
void JsonTreeSink::string(std::string_view text) { state_->place(std::string(text)); }
void JsonTreeSink::boolean(bool value) { state_->place(value); }
void JsonTreeSink::null() { state_->place(nullptr); }

void JsonTreeSink::number(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  const bool whole = text.find_first_of(".eE") == std::string_view::npos && text != "-0";
  if (whole) {
    if (text.starts_with('-')) {
      std::int64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) {
        state_->place(v);
        return;
      }
    } else {
      std::uint64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) {
        state_->place(v);
        return;
      }
    }
  }
  double v = 0.0;
  std::from_chars(first, last, v);
  state_->place(v);
}

JsonTree JsonTreeSink::take() {
  JsonTree tree;
  tree.impl().value = std::move(state_->root);
  state_ = std::make_unique<State>();
  return tree;
}

}  // namespace deck_model
