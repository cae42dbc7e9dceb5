// The Secret Service store over libsecret: one schema named after the
// service, with the attributes "service" and "account"; items go to the
// default collection and hold the bytes as a binary secret.
#include "tsr_cloud_client/credentials.hpp"
#include "text.hpp"

#include <libsecret/secret.h>

namespace tsr_cloud_client::credentials {

namespace {

// Built once on first use and kept for the life of the process, so the pointer handed to libsecret
// stays valid. The empty initialiser zeroes the unused attribute slots, and libsecret takes the
// first slot with a null name as the end of the list.
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema out{};
    out.name = kServiceName.data();
    out.flags = SECRET_SCHEMA_NONE;
    out.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    out.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return out;
  }();
  return &s;
}

using text::fail;

// Holds no state and only forwards to the free functions in `store`, so one instance can serve all
// callers.
class SecretServiceStore final : public Store {
 public:
  std::expected<std::optional<std::string>, std::string> load(std::string_view account) override {
    return store::load(account);
  }
  std::expected<void, std::string> save(std::string_view account, std::string_view bytes) override {
    return store::save(account, bytes);
  }
  std::expected<void, std::string> clear(std::string_view account) override {
    return store::clear(account);
  }
};

}  // namespace

std::shared_ptr<Store> secret_service() {
  static const std::shared_ptr<Store> shared = std::make_shared<SecretServiceStore>();
  return shared;
}

namespace store {

// Gives three outcomes: the stored bytes, an empty optional when no item matches, or an error when
// the lookup itself fails.
std::expected<std::optional<std::string>, std::string> load(std::string_view account) {
  // The view may lack a terminating NUL, which the C call needs, hence the copy.
  const std::string name(account);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(
      schema(), nullptr, &error, "service", kServiceName.data(), "account", name.c_str(), nullptr);
  if (error) {
    g_error_free(error);
    if (value) secret_value_unref(value);
    return fail(kReadFailed);
  }
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // The bytes belong to `value`, so they are copied out before the unref. The explicit length
  // keeps any NUL bytes inside the secret.
  std::string out(bytes, length);
  secret_value_unref(value);
  return std::optional<std::string>(std::move(out));
}

// Storing again under the same service and account replaces the earlier item. The label is only
// what a keyring viewer shows; lookups go by the two attributes.
std::expected<void, std::string> save(std::string_view account, std::string_view bytes) {
  const std::string name(account);
  const std::string label = "Vandrel Cloud (" + name + ")";
  SecretValue* value =
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  GError* error = nullptr;
  const gboolean stored = secret_password_store_binary_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error, "service",
      kServiceName.data(), "account", name.c_str(), nullptr);
  // The store call has finished by now, so this reference is dropped on both the success and the
  // failure path.
  secret_value_unref(value);
  if (error) g_error_free(error);
  if (!stored) return fail(kSaveFailed);
  return {};
}

std::expected<void, std::string> clear(std::string_view account) {
  const std::string name(account);
  GError* error = nullptr;
  // False without an error means there was nothing to delete.
  secret_password_clear_sync(schema(), nullptr, &error, "service", kServiceName.data(), "account",
                             name.c_str(), nullptr);
  if (error) {
    g_error_free(error);
    return fail(kRemoveFailed);
  }
  return {};
}

}  // namespace store

}  // namespace tsr_cloud_client::credentials
