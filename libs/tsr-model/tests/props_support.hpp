/*
 * Gives the props tests a clock they step by hand and short builders for values.
 */
#pragma once

#include <memory>

#include "tsr_model/props.hpp"

namespace tsr_model::props::testing {

// A clock the test steps by hand.
struct TestClock {
  std::shared_ptr<Instant> now = std::make_shared<Instant>(Instant{} + std::chrono::hours(1));
  // Shares the instant with the returned clock, so a later advance is seen through it.
  Clock clock() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::milliseconds ms) const { *now += ms; }
};

inline PropValue num(double v) { return PropValue::number(v); }
inline PropValue text(std::string v) { return PropValue::text(std::move(v)); }

}  // namespace tsr_model::props::testing
