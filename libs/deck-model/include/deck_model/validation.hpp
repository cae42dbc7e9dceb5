// Validation of a render deck before it is drawn: identifiers unique, the
// references to slides, cameras and assets leading somewhere (assets of the
// right kind), and sizes, opacities, angles, distances and durations finite
// and in range. Every finding is reported with the path to it, written with
// the field names of the deck's JSON form ("slides[2].layers[0].opacity");
// the deck is never changed and the run never stops at the first finding.
//
// The steps are usable alone: each appends to a findings list and shares the
// bookkeeping below with the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/scene.hpp"

namespace deck_model::validation {

enum class DiagnosticKind {
  DuplicateId = 0,
  UnknownReference = 1,
  WrongAssetKind = 2,
  InvalidValue = 3,
};

struct Diagnostic {
  std::string path;
  std::string message;
  // For a duplicate identifier, where it was first met; absent otherwise.
  std::optional<std::string> first_path;
  DiagnosticKind kind = DiagnosticKind::InvalidValue;

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

using Findings = std::vector<Diagnostic>;

// Identifiers of one type met so far, each with the path where it was met.
template <class Tag>
using IdRecord = std::unordered_map<Id<Tag>, std::string>;
template <class Tag>
using IdSet = std::unordered_set<Id<Tag>>;

// The deck's assets by identifier; of two assets with one identifier the
// earlier one's kind counts.
using AssetKinds = std::unordered_map<AssetId, AssetKind>;
AssetKinds collect_assets(const std::vector<Asset>& assets);

// What one slide's layer tree shares at every depth: layer identifiers, and
// effect identifiers (the slide's own effects included).
struct LayerRecords {
  IdRecord<LayerIdTag> layers;
  IdRecord<EffectIdTag> effects;
};

// The debug name of an asset kind, as findings show it: "Image", "Font",
// "Gltf", "Video".
std::string_view debug_name(AssetKind kind);

// Every finding of the deck, slides first, then objects, lights, cameras,
// cues and assets.
Findings validate(const Deck& deck);

// A list of layers at `path` (".layers" of a slide, ".kind.layers" of a
// group), groups recursively.
void layers(const std::vector<Layer>& list, std::string_view path, LayerRecords& records,
            const AssetKinds& assets, Findings& findings);
// A list of effect instances at `path`: identifiers, then input images in
// ascending order of their names.
void effects(const std::vector<EffectInstance>& list, std::string_view path,
             IdRecord<EffectIdTag>& record, const AssetKinds& assets, Findings& findings);
// "unknown asset ID …" or "asset … has kind …, expected …"; nothing for an
// asset of the expected kind.
void asset_reference(const AssetKinds& assets, AssetId id, AssetKind expected,
                     std::string_view path, Findings& findings);
void invalid(std::string_view path, std::string_view message, Findings& findings);

// Enters the identifier with `path`, or reports "duplicate ID …" with the path
// where it was first met.
template <class Tag>
void duplicate(IdRecord<Tag>& record, Id<Tag> id, std::string_view path, Findings& findings) {
  const auto [it, inserted] = record.try_emplace(id, path);
  if (!inserted) {
    findings.push_back({std::string(path), "duplicate ID " + id.display(), it->second,
                        DiagnosticKind::DuplicateId});
  }
}

// "unknown ID …" when the identifier is not in the set.
template <class Tag>
void missing(const IdSet<Tag>& set, Id<Tag> id, std::string_view path, Findings& findings) {
  if (!set.contains(id)) {
    findings.push_back({std::string(path), "unknown ID " + id.display(), std::nullopt,
                        DiagnosticKind::UnknownReference});
  }
}

}  // namespace deck_model::validation
