// How a property key is written as an option field's key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tsr_model/deck.hpp"
#include "tsr_model/props/target.hpp"

namespace tsr_model::export_ {

// The key with its dots turned into hyphens ("shadow.color" becomes
// "shadow-color") when the option reader resolves that form back to the key;
// else the key as stored when the reader keeps that one, as it does every key
// it does not know.
std::string written_key(const props::Target& target, std::optional<deck::ElementKind> kind, std::string_view key);

}  // namespace tsr_model::export_
