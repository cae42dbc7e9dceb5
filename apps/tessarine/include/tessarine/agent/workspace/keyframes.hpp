// The agent's keyframes tool, edit_keyframes: reads and edits the keyframe
// tracks of the target slide and of its elements and groups. Frames count
// at 30 a second. The track model and its edits are the keyframe model's;
// this adds the argument reading, the owner and lane checks, the sentences
// the agent sees and the JSON it gets back. Every edit is one property undo
// step of the track store.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "tsr_agent/tools.hpp"
#include "tsr_model/keyframes/track.hpp"
#include "tsr_model/props/target.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::agent::workspace::keyframes {

// One edit_keyframes call: a JSON text or the error sentence.
std::expected<std::string, std::string> run(const nlohmann::json& arguments,
                                            tsr_agent::tools::Target target, state::Studio& studio,
                                            tsr_blocks::Editor& editor);

// "frame": a JSON non-negative integer below 2^32.
std::expected<std::uint32_t, std::string> frame(const nlohmann::json& arguments);

// The value kind a new track at the address animates on the owner.
std::expected<tsr_model::keyframes::Kind, std::string> kind(
    const state::Studio& studio, const tsr_model::props::Owner& owner,
    const tsr_model::keyframes::Address& address);

// {"address", "owner", "track"}: the track's payload as an object.
nlohmann::json describe(const tsr_model::props::Owner& owner,
                        const tsr_model::keyframes::Track& track);

}  // namespace tessarine::agent::workspace::keyframes
