// A session over a hand-made deck: one slide whose elements the tests add.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "tsr_document_session/session.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::props {
// Test failures name the value, not its bytes.
inline void PrintTo(const PropValue& v, std::ostream* os) { *os << (v.is_text() ? "text " : "") << v.display(); }
}  // namespace tsr_model::props

namespace appearance_test {

using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// One-letter makers of stored values, which keep the case tables of the tests readable.
inline PropValue t(std::string s) { return PropValue::text(std::move(s)); }
inline PropValue n(double v) { return PropValue::number(v); }
inline PropValue b(bool v) { return PropValue::boolean(v); }

// Owns a whole session state, so tests that each make their own share nothing.
struct Doc {
  tsr_document_session::SessionState state = tsr_document_session::SessionState::create(tsr_model::props::Props()).value();
  // Raised before use, so the first element gets id 101 and ids never repeat within a document.
  std::uint64_t next = 100;

  // The slide has to exist before `add` runs, since that indexes the first slide without a check.
  Doc() {
    tsr_model::deck::Slide slide;
    slide.key = 7;
    state.deck.slides = {slide};
  }
  std::uint64_t add(ElementKind kind, std::optional<std::string> shape = std::nullopt) {
    tsr_model::deck::Element e;
    e.id = ++next;
    e.kind = kind;
    e.shape = std::move(shape);
    state.deck.slides[0].elements.push_back(std::move(e));
    return next;
  }
  std::uint64_t add_chart(tsr_blocks::table::Rows rows) {
    const auto id = add(ElementKind::Chart);
    // `add` has just appended the element, so it is still the last one.
    state.deck.slides[0].elements.back().chart = std::move(rows);
    return id;
  }
  // Writes straight to the props, past the appearance edits, so a test can store a text those
  // would not produce, such as "soft".
  void set(std::uint64_t id, std::string_view key, std::optional<PropValue> value) {
    state.props.set(Target::element(id), key, std::move(value));
  }
  std::optional<PropValue> get(std::uint64_t id, std::string_view key) const {
    return state.props.get(Target::element(id), key);
  }
};

}  // namespace appearance_test
