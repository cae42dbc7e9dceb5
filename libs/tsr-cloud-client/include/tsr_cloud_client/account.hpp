// The cloud's small records: who is signed in ("v1/me") and what its media
// generation offers. Reading follows one rule for all of them: other
// members are ignored, an optional member may be absent or null, and a
// required member that is absent, of the wrong type or given twice fails
// the whole record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/uuid.hpp"
#include "json_text/reader.hpp"
#include "tsr_cloud_client/effort.hpp"

namespace tsr_cloud_client::cloud {

struct AccountIdentity {
  common::Uuid user_id;
  std::optional<std::string> display_name;
  friend bool operator==(const AccountIdentity&, const AccountIdentity&) = default;
};

struct Account {
  std::optional<AccountIdentity> account;
  std::optional<std::string> email;
  // The effort levels the cloud offers this account; absent reads as none.
  std::vector<Effort> efforts;

  // The text shown as the user's name: the trimmed display name, else the
  // e-mail address before its first "@", else "Participant".
  std::string name() const;
  friend bool operator==(const Account&, const Account&) = default;
};

struct Output {
  std::string id;
  std::string label;
  std::string aspect_ratio;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Output&, const Output&) = default;
};

struct Profile {
  Effort effort = Effort::Light;
  std::string default_output;
  std::vector<Output> native_outputs;
  friend bool operator==(const Profile&, const Profile&) = default;
};

struct ImageModel {
  common::Uuid id;
  std::string model;
  std::string provider;
  std::vector<Profile> efforts;
  friend bool operator==(const ImageModel&, const ImageModel&) = default;
};

struct Capabilities {
  std::string revision;
  std::vector<Profile> efforts;
  std::vector<ImageModel> custom_models;  // absent reads as none
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

json_text::Result<AccountIdentity> read_json(const json_text::Reader&, const json_text::Value&,
                                             std::type_identity<AccountIdentity>);
json_text::Result<Account> read_json(const json_text::Reader&, const json_text::Value&,
                                     std::type_identity<Account>);
json_text::Result<Output> read_json(const json_text::Reader&, const json_text::Value&,
                                    std::type_identity<Output>);
json_text::Result<Profile> read_json(const json_text::Reader&, const json_text::Value&,
                                     std::type_identity<Profile>);
json_text::Result<ImageModel> read_json(const json_text::Reader&, const json_text::Value&,
                                        std::type_identity<ImageModel>);
json_text::Result<Capabilities> read_json(const json_text::Reader&, const json_text::Value&,
                                          std::type_identity<Capabilities>);

inline constexpr std::string_view kUnreadable = "Could not read the Vandrel response";

// A value read from a parsed reply, or "Could not read the Vandrel response".
template <class T>
std::expected<T, std::string> read_as(const json_text::Value& value) {
  const json_text::Reader reader({json_text::Duplicates::Refuse, json_text::Positions::Omit});
  auto got = reader.read<T>(value);
  if (!got) return std::unexpected(std::string(kUnreadable));
  return std::move(*got);
}

// Parses text and reads a T from it, with the same failure.
template <class T>
std::expected<T, std::string> parse_as(std::string_view text) {
  auto parsed = json_text::parse(text);
  if (!parsed) return std::unexpected(std::string(kUnreadable));
  const json_text::Reader reader;
  auto got = reader.read<T>(*parsed);
  if (!got) return std::unexpected(std::string(kUnreadable));
  return std::move(*got);
}

}  // namespace tsr_cloud_client::cloud
