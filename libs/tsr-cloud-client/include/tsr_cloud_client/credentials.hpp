// Secrets of the cloud client (its session, a sign-in attempt, publishing
// keys, the user's OpenRouter key), kept in the desktop's Secret Service:
// one service name for every item, items addressed by an account text and
// holding bytes. There is no plaintext fallback: without a Secret Service
// every call fails with its sentence.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tsr_cloud_client::credentials {

// The application's reverse-domain prefix plus ".vandrel-cloud".
inline constexpr std::string_view kServiceName = "com.vandrel.tessarine.vandrel-cloud";

inline constexpr std::string_view kReadFailed =
    "Could not read the Vandrel Cloud session from the keyring";
inline constexpr std::string_view kSaveFailed =
    "Could not save the Vandrel Cloud session in the keyring";
inline constexpr std::string_view kRemoveFailed =
    "Could not remove the Vandrel Cloud session from the keyring";

// Where items live. The application uses the Secret Service; tests of the
// callers put an in-memory store of their own here.
class Store {
 public:
  virtual ~Store() = default;
  // The item's bytes; none when there is no such item.
  virtual std::expected<std::optional<std::string>, std::string> load(std::string_view account) = 0;
  // Adds the item or replaces its bytes.
  virtual std::expected<void, std::string> save(std::string_view account,
                                                std::string_view bytes) = 0;
  // Deletes the item; a missing item counts as deleted.
  virtual std::expected<void, std::string> clear(std::string_view account) = 0;
};

// The Secret Service store (shared; calls block on D-Bus, so network jobs
// make them on the blocking pool).
std::shared_ptr<Store> secret_service();

namespace store {
std::expected<std::optional<std::string>, std::string> load(std::string_view account);
std::expected<void, std::string> save(std::string_view account, std::string_view bytes);
std::expected<void, std::string> clear(std::string_view account);
}  // namespace store

}  // namespace tsr_cloud_client::credentials
