// Modifiers: waves and noise laid over a numeric track's curve. Only the
// records live here; their evaluation belongs to sampling.
#pragma once

#include <cstdint>
#include <variant>

namespace tsr_model::keyframes::modifiers {

// How a modifier's output combines with the value so far.
enum class Blend : std::uint8_t { Replace, Add, Subtract, Multiply };
enum class Waveform : std::uint8_t { Sine, Cosine, Square, Tangent, Triangle, Sawtooth };
enum class NoiseAlgorithm : std::uint8_t { SmoothValue, Gradient, White };

class ModifierEffect {
 public:
  struct Function {
    Waveform waveform = Waveform::Sine;
    double amplitude = 1.0;
    double frequency = 1.0;  // cycles per second, not below 0
    double phase = 0.0;      // degrees
    double offset = 0.0;
    friend bool operator==(const Function&, const Function&) = default;
  };
  struct Noise {
    NoiseAlgorithm algorithm = NoiseAlgorithm::SmoothValue;
    double strength = 1.0;   // not below 0
    double frequency = 4.0;  // lattice steps per second, not below 0
    double offset = 0.0;     // added to the noise position
    std::uint32_t seed = 0;
    friend bool operator==(const Noise&, const Noise&) = default;
  };
  using Variant = std::variant<Function, Noise>;

  ModifierEffect(Variant value) : value_(std::move(value)) {}
  // A unit sine at one cycle per second; smooth value noise at 4 steps.
  static ModifierEffect function() { return Variant(Function{}); }
  static ModifierEffect noise() { return Variant(Noise{}); }

  const Variant& value() const { return value_; }
  Variant& value() { return value_; }
  friend bool operator==(const ModifierEffect&, const ModifierEffect&) = default;

 private:
  Variant value_;
};

struct Modifier {
  std::uint32_t id = 0;  // unique within its track
  bool enabled = true;   // disabled modifiers are kept but not applied
  Blend blend = Blend::Add;
  ModifierEffect effect = ModifierEffect::function();
  friend bool operator==(const Modifier&, const Modifier&) = default;
};

}  // namespace tsr_model::keyframes::modifiers
