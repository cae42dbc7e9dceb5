// edit_keyframes: the tracks of the target slide's owners, read and edited
// by owner text, address and frame.
#include "tessarine/agent/workspace/keyframes.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "tessarine/agent/workspace.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/state.hpp"
#include "tools.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_document_session/keyframes/route.hpp"
#include "tsr_model/keyframes/coverage.hpp"
#include "tsr_model/keyframes/curve_json.hpp"
#include "tsr_model/keyframes/edit.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::agent::workspace::keyframes {

using nlohmann::json;
namespace kf = tsr_model::keyframes;
using kf::coverage::Coverage;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;

namespace {

// Carries out one keyframe action from JSON arguments and answers with JSON text or an error
// message. Control narrows step by step from slide to owner to address to frame, and each action
// leaves as soon as it has what it needs. Edits are made on a local track and reach the shared
// props only through one storing step, so an edit that fails leaves the stored track as it was.
// The session is told about a change after the props have been altered.
constexpr const char* kNoTrack = "This lane has no track";
constexpr const char* kUnsupported = "This property does not support keyframes";

// Tracks follow the order of the owners passed in, and an owner without tracks adds nothing, so
// the list can be an empty array.
json tracks_of(const tsr_model::props::Props& props, const std::vector<Owner>& owners) {
  json list = json::array();
  for (const auto& owner : owners) {
    for (const auto& stored : kf::tracks(props, owner)) list.push_back(describe(owner, stored.track));
  }
  return json{{"fps", 30}, {"tracks", std::move(list)}};
}

// Shared by delete_track and by delete_key when the whole track goes, so both give the same reply.
std::string deleted(const kf::Address& address) {
  return write(json{{"deleted_track", address.encode()}});
}

// A track of the kind holding this one key.
std::expected<kf::Track, std::string> first_key(const kf::Address& address, const kf::Kind& kind,
                                                std::uint32_t at, const kf::edit::KeyValue& value) {
  kf::Body body;
  // The track body must match the lane's kind: a number track takes the kind's limits, while a
  // held track takes its element-reference flag from the address.
  switch (kind.tag) {
    case kf::Kind::Number: body.value = kf::NumberTrack{kind.limits, {}, {}}; break;
    case kf::Kind::Color: body.value = kf::ColorTrack{}; break;
    case kf::Kind::Held: body.value = kf::HeldTrack{{}, address.references_elements()}; break;
  }
  kf::Track track{std::move(body), address, kf::Repeat::Hold};
  if (auto set = track.set_key(at, value); !set) return std::unexpected(set.error().display());
  return track;
}

// Tries the kind first, then the coverage's own reason for refusing, and falls back to the generic
// message only when it has neither.
std::expected<kf::Kind, std::string> from_coverage(const Coverage& coverage) {
  if (const auto k = coverage.kind()) return *k;
  if (const auto reason = coverage.reason()) return std::unexpected(std::string(*reason));
  return std::unexpected(kUnsupported);
}

}  // namespace

json describe(const Owner& owner, const kf::Track& track) {
  json payload = json::parse(track.to_payload(), nullptr, false);
  // A discarded parse result is replaced with an empty object, so the reply still has an object
  // under "track".
  if (payload.is_discarded()) payload = json::object();
  return json{{"address", track.address.encode()},
              {"owner", tsr_app_commands::payloads::script_owner_id(owner)},
              {"track", std::move(payload)}};
}

std::expected<std::uint32_t, std::string> frame(const json& arguments) {
  const json& value = member(arguments, "frame");
  constexpr const char* kFrame = "Supply a non-negative integer frame at 30 fps";
  // Unsigned has to be tested first, because is_number_integer is also true for unsigned values
  // and reading a huge one as int64 would turn it negative.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // Checked before the narrowing cast; 4294967296 would otherwise wrap to frame 0.
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(kFrame);
    return static_cast<std::uint32_t>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // This branch takes integers held as signed, so -1 is refused here. A float such as 30.0
    // matches neither branch and gets the same error.
    if (n < 0 || n > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(kFrame);
    return static_cast<std::uint32_t>(n);
  }
  return std::unexpected(kFrame);
}

std::expected<kf::Kind, std::string> kind(const state::Studio& studio, const Owner& owner,
                                          const kf::Address& address) {
  const auto base = address.base(owner);
  if (!base) return std::unexpected("This lane does not belong to the owner");
  const auto& session = studio.session();
  const auto& [target, key] = *base;
  // Project addresses are looked up in the "deck" coverage by key alone, ahead of the item and
  // property routes.
  if (std::holds_alternative<kf::Address::Project>(address.form()))
    return from_coverage(kf::coverage::coverage_of("deck", key));
  if (target.is_item()) {
    const auto items = session.props.items(target.owner, target.collection);
    // The item must still be in the owner's collection; otherwise a lane could be described for an
    // item that isn't there.
    if (std::ranges::find(items, target.item) == items.end())
      return std::unexpected("Unknown keyframe item");
    // Effects need the session to work out coverage for the particular item, whereas emphasis uses
    // the general "element" coverage. Other collections are refused.
    if (target.collection == Collection::Effects)
      return from_coverage(
          tsr_document_session::keyframes::route::effect_coverage(session, target.owner, target.item, key));
    if (target.collection == Collection::Emphasis)
      return from_coverage(kf::coverage::coverage_of("element", key));
    return std::unexpected("This collection does not support keyframes");
  }
  const auto resolved = tsr_document_session::keyframes::route::resolve(session, target, key);
  if (!resolved) return std::unexpected(kUnsupported);
  return from_coverage(resolved->coverage);
}

// Checks run in a fixed order, which decides the error a bad call gets. An unknown action on a
// lane with no track, for instance, is told to create a key first, because the action name is only
// rejected at the very end.
std::expected<std::string, std::string> run(const json& arguments, tsr_agent::tools::Target target,
                                            state::Studio& studio, tsr_blocks::Editor& editor) {
  auto& session = studio.session();
  auto& props = session.props;
  const auto slide = target.slide_in(session, editor);
  if (!slide) return std::unexpected(slide.error());
  const auto owners = tessarine::keyframes::sampling::slide_owners(props, *slide);

  const auto action = required_text(arguments, "action");
  if (!action) return std::unexpected(action.error());
  // Reading without an owner covers the whole slide, so it has to return before the owner becomes
  // required.
  if (*action == "read" && member(arguments, "owner").is_null())
    return write(tracks_of(props, owners));

  const auto owner_text = required_text(arguments, "owner");
  if (!owner_text) return std::unexpected(owner_text.error());
  const auto decoded = tsr_app_commands::payloads::decode_script_owner(*owner_text);
  if (!decoded) return std::unexpected("Use slide-ID or element-ID for the keyframe owner");
  const Owner owner = *decoded;
  // Membership in the slide's owners keeps a call aimed at one slide from touching tracks that
  // belong to another.
  if (std::ranges::find(owners, owner) == owners.end())
    return std::unexpected("The owner is not on the target slide");
  if (*action == "read" && member(arguments, "address").is_null())
    return write(tracks_of(props, {owner}));

  auto address_text = required_text(arguments, "address");
  if (!address_text) return std::unexpected(address_text.error());
  // A bare name is taken as the "p:" form, so "opacity" becomes "p:opacity"; text that already has
  // a colon is parsed unchanged.
  if (address_text->find(':') == std::string::npos) address_text->insert(0, "p:");
  auto parsed = kf::Address::parse(*address_text);
  if (!parsed) return std::unexpected(parsed.error().display());
  const kf::Address address = std::move(*parsed);
  const auto existing = kf::track(props, owner, address);

  // Taken before any edit, so the storing step can tell whether the put really changed the props.
  const std::uint64_t before = props.revision();
  const auto store = [&](const kf::Track& track) -> std::expected<std::string, std::string> {
    const auto put = kf::put(props, owner, track);
    if (!put) return std::unexpected(put.error().display());
    // A put that leaves the revision alone doesn't notify the session.
    if (props.revision() != before) session.props_edited();
    // Reads the lane back so the reply shows what the store now holds, using the passed track only
    // if the lane comes back empty.
    const auto stored = kf::track(props, owner, address);
    return write(describe(owner, stored ? stored->track : track));
  };

  if (*action == "delete_track") {
    if (!kf::remove(props, owner, address)) return std::unexpected(kNoTrack);
    session.props_edited();
    return deleted(address);
  }
  if (*action == "read") {
    if (!existing) return std::unexpected(kNoTrack);
    return write(describe(owner, existing->track));
  }
  if (*action == "set_track") {
    // The kind comes from coverage even when a track exists, so set_track works the same on empty
    // and filled lanes.
    const auto k = kind(studio, owner, address);
    if (!k) return std::unexpected(k.error());
    const json& object = member(arguments, "track");
    if (!object.is_object()) return std::unexpected("Supply the track object from a read result");
    auto track = kf::Track::from_payload(address, object.dump());
    if (!track) return std::unexpected(track.error().display());
    // The payload comes from the caller, so it is fitted to this address and kind before it is
    // stored.
    if (auto moved = track->retarget(address, *k); !moved)
      return std::unexpected(moved.error().display());
    return store(*track);
  }
  if (*action == "set_key") {
    // An existing track keeps its own kind, and coverage is consulted only when the lane is empty.
    std::expected<kf::Kind, std::string> k =
        existing ? std::expected<kf::Kind, std::string>(existing->track.kind())
                 : kind(studio, owner, address);
    if (!k) return std::unexpected(k.error());
    const auto at = frame(arguments);
    if (!at) return std::unexpected(at.error());
    // Null is a legitimate value here, meaning inheritance, so presence is tested with contains.
    // The check also guards the const operator[] below, which requires the key to exist.
    if (!arguments.is_object() || !arguments.contains("value"))
      return std::unexpected("Set a key value or use null for inheritance");
    const json& value = arguments["value"];
    // Stays empty for null, which is how inheritance is passed on to from_prop.
    std::optional<PropValue> prop;
    if (value.is_boolean()) {
      prop = PropValue::boolean(value.get<bool>());
    } else if (value.is_number()) {
      // Integers and floats both arrive as double, so 3 becomes 3.0.
      prop = PropValue::number(value.get<double>());
    } else if (value.is_string()) {
      prop = PropValue::text(value.get<std::string>());
    } else if (!value.is_null()) {
      return std::unexpected("Use a number, color string, switch, text or null for a key value");
    }
    const auto key = kf::edit::KeyValue::from_prop(*k, prop);
    if (!key) return std::unexpected("The value does not match the lane's type");
    if (!existing) {
      auto track = first_key(address, *k, *at, *key);
      if (!track) return std::unexpected(track.error());
      return store(*track);
    }
    kf::Track track = existing->track;
    if (auto set = track.set_key(*at, *key); !set) return std::unexpected(set.error().display());
    return store(track);
  }

  // The remaining actions change a track that is already there; only set_track and set_key can
  // start one.
  if (!existing) return std::unexpected("Create a key before editing this lane");
  const auto at = frame(arguments);
  if (!at) return std::unexpected(at.error());
  kf::Track track = existing->track;
  // The track is captured by reference and the edit runs while the argument is evaluated, so
  // storing it here sends the edited version.
  const auto edited = [&](std::expected<void, kf::edit::EditError> done)
      -> std::expected<std::string, std::string> {
    if (!done) return std::unexpected(done.error().display());
    return store(track);
  };
  // Handled ahead of the occupied-frame check, since this action needs a free frame and the ones
  // after it need a key at the frame.
  if (*action == "add_sampled_key") {
    if (track.has_key(*at)) return std::unexpected("A key already occupies this frame");
    return edited(track.add_sampled_key(*at));
  }
  if (!track.has_key(*at)) return std::unexpected("There is no key at this frame");
  if (*action == "move_key") {
    const json& delta = member(arguments, "delta");
    if (!delta.is_number_integer()) return std::unexpected("Supply the offset in frames as delta");
    // Unsigned values also pass the integer test, and one above the int64 maximum would become a
    // negative offset when converted.
    if (delta.is_number_unsigned() &&
        delta.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected("Supply the offset in frames as delta");
    const json& replace = member(arguments, "replace");
    const std::uint32_t frames[] = {*at};
    // Replacing takes an explicit true; an absent or non-boolean value counts as false.
    auto moved = track.move_keys(frames, delta.get<std::int64_t>(), replace.is_boolean() && replace.get<bool>());
    if (!moved) return std::unexpected(moved.error().display());
    return store(track);
  }
  if (*action == "delete_key") {
    const std::uint32_t frames[] = {*at};
    // A true result means the lane is dropped from the props instead of being stored again, and
    // the reply is the same as for delete_track.
    if (track.remove_keys(frames)) {
      (void)kf::remove(props, owner, address);
      session.props_edited();
      return deleted(address);
    }
    return store(track);
  }
  if (*action == "set_handle") {
    const json& outgoing = member(arguments, "outgoing");
    // The side must be given as a boolean here, unlike in set_handle_mode, which has a default.
    if (!outgoing.is_boolean()) return std::unexpected("Specify whether this is the outgoing handle");
    // The parser takes JSON text, so the value is serialised again before being handed over.
    const auto offset = kf::control_offset_from_json(member(arguments, "value").dump());
    if (!offset) return std::unexpected("Invalid handle offset: " + offset.error());
    return edited(track.drag_handle(*at, outgoing.get<bool>(), offset->dt, offset->dv));
  }
  if (*action == "set_interpolation") {
    const auto curve = kf::interpolation_from_json(member(arguments, "value").dump());
    if (!curve) return std::unexpected("Invalid interpolation: " + curve.error());
    return edited(track.set_interpolation(*at, *curve));
  }
  if (*action == "set_handle_mode") {
    const auto mode = kf::handle_mode_from_json(member(arguments, "value").dump());
    if (!mode) return std::unexpected("Invalid handle mode: " + mode.error());
    const json& outgoing = member(arguments, "outgoing");
    // Defaults to the outgoing side; only an explicit false selects the other.
    const bool out = !(outgoing.is_boolean() && !outgoing.get<bool>());
    return edited(track.set_handle_mode(*at, *mode, out, std::nullopt));
  }
  return std::unexpected("Unknown keyframe action");
}

}  // namespace tessarine::agent::workspace::keyframes
