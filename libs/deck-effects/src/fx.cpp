// The NTSC family's record and presets, and the one-time "not drawn" log.
// The other families define their records in src/fx/; the NTSC operation
// is src/fx/ntsc.cpp.
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "deck_effects/fx.hpp"
#include "deck_effects/padding.hpp"
#include "rows.hpp"

namespace deck_effects::fx {

bool report_not_drawn(std::string_view id) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> logged;
  const std::lock_guard lock(mutex);
  if (logged.contains(id)) return false;
  logged.emplace(id);
  std::fprintf(stderr, "%.*s is not drawn yet\n", static_cast<int>(id.size()), id.data());
  return true;
}

namespace ntsc {

const Family FAMILY{"ntsc", rows::ntsc, {}, &no_padding, &cpu};

namespace {
constexpr PresetPair preset1[] = {
    {"randomSeed", 11.0F}, {"useField", 3.0F}, {"chromaLowpassIn", 1.0F}, {"lumaSmear", 0.18F},
    {"compositeSharpening", 1.25F}, {"headSwitchingHeight", 40.0F}, {"headSwitchingOffset", 2.0F},
    {"headSwitchingHorizontalShift", 12.0F}, {"headSwitchingMidLinePosition", 0.97F},
    {"headSwitchingMidLineJitter", 0.01F}, {"trackingNoiseHeight", 48.0F}, {"trackingNoiseWaveIntensity", 12.0F},
    {"trackingNoiseSnowIntensity", 0.012F}, {"trackingNoiseSnowAnisotropy", 0.2F},
    {"trackingNoiseNoiseIntensity", 0.16F}, {"compositeNoiseFrequency", 0.35F}, {"compositeNoiseIntensity", 0.015F},
    {"ringingScale", 1.2F}, {"lumaNoiseIntensity", 0.004F}, {"chromaNoiseFrequency", 0.08F},
    {"chromaNoiseIntensity", 0.035F}, {"snowIntensity", 0.00005F}, {"chromaPhaseNoiseIntensity", 0.0003F},
    {"vhsEnabled", 0.0F}, {"chromaLowpassOut", 1.0F}, {"scaleWithVideoSize", 1.0F},
};
constexpr PresetPair preset2[] = {
    {"randomSeed", 27.0F}, {"lumaSmear", 0.75F}, {"compositeSharpening", 0.85F}, {"headSwitchingHeight", 48.0F},
    {"headSwitchingOffset", 4.0F}, {"headSwitchingHorizontalShift", 32.0F}, {"headSwitchingMidLinePosition", 0.93F},
    {"headSwitchingMidLineJitter", 0.03F}, {"trackingNoiseHeight", 64.0F}, {"trackingNoiseWaveIntensity", 22.0F},
    {"trackingNoiseSnowIntensity", 0.04F}, {"trackingNoiseSnowAnisotropy", 0.4F},
    {"trackingNoiseNoiseIntensity", 0.35F}, {"compositeNoiseFrequency", 0.45F}, {"compositeNoiseIntensity", 0.065F},
    {"ringingScale", 3.2F}, {"lumaNoiseIntensity", 0.018F}, {"chromaNoiseFrequency", 0.06F},
    {"chromaNoiseIntensity", 0.13F}, {"snowIntensity", 0.00045F}, {"chromaPhaseNoiseIntensity", 0.002F},
    {"chromaDelayHorizontal", 1.6F}, {"vhsTapeSpeed", 2.0F}, {"vhsChromaLoss", 0.00006F},
    {"vhsSharpenIntensity", 0.18F}, {"vhsEdgeWaveIntensity", 0.42F}, {"vhsEdgeWaveSpeed", 4.8F},
    {"scaleWithVideoSize", 1.0F},
};
constexpr PresetPair preset3[] = {
    {"randomSeed", 43.0F}, {"chromaLowpassIn", 2.0F}, {"chromaDemodulation", 2.0F}, {"lumaSmear", 0.35F},
    {"compositeSharpening", 0.7F}, {"videoScanlinePhaseShift", 1.0F}, {"headSwitchingHeight", 52.0F},
    {"headSwitchingOffset", 4.0F}, {"headSwitchingHorizontalShift", 40.0F}, {"headSwitchingMidLinePosition", 0.91F},
    {"headSwitchingMidLineJitter", 0.04F}, {"trackingNoiseHeight", 72.0F}, {"trackingNoiseWaveIntensity", 26.0F},
    {"trackingNoiseSnowIntensity", 0.05F}, {"trackingNoiseSnowAnisotropy", 0.45F},
    {"trackingNoiseNoiseIntensity", 0.4F}, {"compositeNoiseIntensity", 0.04F}, {"ringingFrequency", 0.32F},
    {"ringingPower", 3.5F}, {"ringingScale", 2.7F}, {"lumaNoiseIntensity", 0.01F}, {"chromaNoiseFrequency", 0.12F},
    {"chromaNoiseIntensity", 0.18F}, {"snowIntensity", 0.0002F}, {"chromaPhaseNoiseIntensity", 0.004F},
    {"chromaPhaseError", 0.16F}, {"chromaDelayHorizontal", 8.0F}, {"chromaDelayVertical", 1.0F},
    {"vhsTapeSpeed", 1.0F}, {"vhsChromaLoss", 0.00008F}, {"vhsEdgeWaveIntensity", 0.22F},
    {"chromaLowpassOut", 2.0F}, {"scaleWithVideoSize", 1.0F},
};
constexpr PresetPair preset4[] = {
    {"randomSeed", 91.0F}, {"inputLumaFilter", 1.0F}, {"lumaSmear", 1.15F}, {"compositeSharpening", 0.55F},
    {"headSwitchingHeight", 72.0F}, {"headSwitchingOffset", 8.0F}, {"headSwitchingHorizontalShift", 90.0F},
    {"headSwitchingMidLinePosition", 0.82F}, {"headSwitchingMidLineJitter", 0.1F}, {"trackingNoiseHeight", 96.0F},
    {"trackingNoiseWaveIntensity", 46.0F}, {"trackingNoiseSnowIntensity", 0.14F},
    {"trackingNoiseSnowAnisotropy", 0.7F}, {"trackingNoiseNoiseIntensity", 0.8F}, {"compositeNoiseFrequency", 0.8F},
    {"compositeNoiseIntensity", 0.12F}, {"compositeNoiseDetail", 3.0F}, {"ringingFrequency", 0.6F},
    {"ringingPower", 5.5F}, {"ringingScale", 5.5F}, {"lumaNoiseFrequency", 0.8F}, {"lumaNoiseIntensity", 0.045F},
    {"lumaNoiseDetail", 2.0F}, {"chromaNoiseFrequency", 0.16F}, {"chromaNoiseIntensity", 0.24F},
    {"chromaNoiseDetail", 3.0F}, {"snowIntensity", 0.006F}, {"snowAnisotropy", 0.75F},
    {"chromaPhaseNoiseIntensity", 0.009F}, {"chromaPhaseError", -0.18F}, {"chromaDelayHorizontal", 4.0F},
    {"chromaDelayVertical", -1.0F}, {"vhsTapeSpeed", 3.0F}, {"vhsChromaLoss", 0.00028F},
    {"vhsSharpenIntensity", 0.08F}, {"vhsEdgeWaveIntensity", 1.15F}, {"vhsEdgeWaveSpeed", 7.0F},
    {"vhsEdgeWaveFrequency", 0.09F}, {"vhsEdgeWaveDetail", 4.0F}, {"scaleWithVideoSize", 1.0F},
};
constexpr PresetPair preset5[] = {
    {"frameNumber", 1.0F}, {"randomSeed", 156.0F}, {"useField", 0.0F}, {"filterType", 0.0F},
    {"inputLumaFilter", 1.0F}, {"chromaLowpassIn", 2.0F}, {"chromaDemodulation", 0.0F}, {"lumaSmear", 1.45F},
    {"compositeSharpening", 0.35F}, {"videoScanlinePhaseShift", 3.0F}, {"videoScanlinePhaseShiftOffset", 5.0F},
    {"headSwitchingHeight", 96.0F}, {"headSwitchingOffset", -8.0F}, {"headSwitchingHorizontalShift", -130.0F},
    {"headSwitchingMidLinePosition", 0.68F}, {"headSwitchingMidLineJitter", 0.16F}, {"trackingNoiseHeight", 128.0F},
    {"trackingNoiseWaveIntensity", 64.0F}, {"trackingNoiseSnowIntensity", 0.22F},
    {"trackingNoiseSnowAnisotropy", 0.9F}, {"trackingNoiseNoiseIntensity", 1.0F}, {"compositeNoiseFrequency", 1.3F},
    {"compositeNoiseIntensity", 0.18F}, {"compositeNoiseDetail", 4.0F}, {"ringingFrequency", 0.85F},
    {"ringingPower", 7.0F}, {"ringingScale", 7.5F}, {"lumaNoiseFrequency", 1.0F}, {"lumaNoiseIntensity", 0.08F},
    {"lumaNoiseDetail", 3.0F}, {"chromaNoiseFrequency", 0.22F}, {"chromaNoiseIntensity", 0.32F},
    {"chromaNoiseDetail", 4.0F}, {"snowIntensity", 0.012F}, {"snowAnisotropy", 0.9F},
    {"chromaPhaseNoiseIntensity", 0.018F}, {"chromaPhaseError", -0.28F}, {"chromaDelayHorizontal", -12.0F},
    {"chromaDelayVertical", -2.0F}, {"vhsTapeSpeed", 3.0F}, {"vhsChromaLoss", 0.0005F},
    {"vhsSharpenIntensity", 0.04F}, {"vhsEdgeWaveIntensity", 1.8F}, {"vhsEdgeWaveSpeed", 11.0F},
    {"vhsEdgeWaveFrequency", 0.16F}, {"vhsEdgeWaveDetail", 5.0F}, {"horizontalScale", 0.8F},
    {"verticalScale", 1.06F}, {"scaleWithVideoSize", 1.0F},
};
}  // namespace

std::span<const PresetPair> preset(std::uint32_t number) {
  switch (number) {
    case 1: return preset1;
    case 2: return preset2;
    case 3: return preset3;
    case 4: return preset4;
    case 5: return preset5;
    default: return {};
  }
}

}  // namespace ntsc
}  // namespace deck_effects::fx
