/*
 * Reads JSON replies into typed account and capability records, and maps the effort enum to its
 * ids and labels. Each record reader fills a local object through a Record chain, then hands the
 * chain's outcome and the object to json_text::finished. The trailing std::type_identity parameter
 * carries no data; it only selects the overload for the wanted type. Efforts go through one id
 * table in both directions, so reading and writing agree on the text.
 */
#include <array>

#include "text.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_cloud_client/effort.hpp"

namespace tsr_cloud_client {

namespace {
// The position in this table is the numeric Effort::Value, so the order must follow the enum:
// "high" at index 2 is read as Value 2 and written back from kIds[2].
constexpr std::array<std::string_view, 4> kIds = {"light", "medium", "high", "max"};
// Parallel to kIds, index by index. The text for people may differ from the id: "max" is shown as
// "Ultra", so a label cannot be fed to from_id.
constexpr std::array<std::string_view, 4> kLabels = {"Light", "Medium", "High", "Ultra"};
}  // namespace

// The index is unchecked, so value_ must stay below 4.
std::string_view Effort::id() const { return kIds[value_]; }
std::string_view Effort::label() const { return kLabels[value_]; }

json_text::Value Effort::to_json() const { return json_text::Value::string(std::string(id())); }

// The match is exact and case-sensitive: "medium" gives Value 1, while "Medium" gives nullopt.
std::optional<Effort> Effort::from_id(std::string_view text) {
  for (std::size_t i = 0; i < kIds.size(); ++i)
    if (kIds[i] == text) return Effort(static_cast<Value>(i));
  return std::nullopt;
}

json_text::Result<Effort> read_json(const json_text::Reader& r, const json_text::Value& v,
                                    std::type_identity<Effort>) {
  // The result is a position in kIds, which is why the cast below is valid.
  auto index = json_text::read_unit_enum(r, v, kIds);
  if (!index) return std::unexpected(std::move(index.error()));
  return Effort(static_cast<Effort::Value>(*index));
}

}  // namespace tsr_cloud_client

namespace tsr_cloud_client::cloud {

namespace {

using json_text::Reader;
using json_text::Record;
using json_text::Result;
using json_text::Value;

// A UUID member in its usual hyphenated form (other textual forms too).
std::function<Result<void>(const Value&)> uuid_into(const Reader& r, common::Uuid& out) {
  // Both captures are references, so the reader and the target must outlive the returned function.
  // The callers here use it up within one Record chain.
  return [&r, &out](const Value& v) -> Result<void> {
    auto text = r.read<std::string>(v);
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = common::Uuid::parse(*text);
    if (!parsed) return std::unexpected(r.invalid_value(v, "UUID parsing failed"));
    // Written only after a successful parse, so a bad UUID leaves the target as it was.
    out = *parsed;
    return {};
  };
}

}  // namespace

// Tries the trimmed display name, then the part of the email before '@', then a fixed word, so the
// result is never empty. A display name of blanks counts as none.
std::string Account::name() const {
  if (account && account->display_name) {
    std::string trimmed = text::trim(*account->display_name);
    if (!trimmed.empty()) return trimmed;
  }
  if (email) {
    const auto at = email->find('@');
    // An '@' at index 3 yields the first three characters; at index 0 the name would be empty, so
    // that case falls through.
    if (at != std::string::npos && at > 0) return email->substr(0, at);
  }
  return "Participant";
}

Result<AccountIdentity> read_json(const Reader& r, const Value& v,
                                  std::type_identity<AccountIdentity>) {
  AccountIdentity out;
  auto done = Record(r, v, "struct AccountIdentity")
                  .required_with("user_id", uuid_into(r, out.user_id))
                  .optional("display_name", out.display_name)
                  .finish();
  return json_text::finished(std::move(done), std::move(out));
}

Result<Account> read_json(const Reader& r, const Value& v, std::type_identity<Account>) {
  Account out;
  // Read into an optional because the member may be absent; out.efforts then keeps its default.
  std::optional<std::vector<Effort>> efforts;
  auto done = Record(r, v, "struct Account")
                  .optional("account", out.account)
                  .optional("email", out.email)
                  .optional("efforts", efforts)
                  .finish();
  if (efforts) out.efforts = std::move(*efforts);
  return json_text::finished(std::move(done), std::move(out));
}

Result<Output> read_json(const Reader& r, const Value& v, std::type_identity<Output>) {
  Output out;
  auto done = Record(r, v, "struct Output")
                  .required("id", out.id)
                  .required("label", out.label)
                  .required("aspect_ratio", out.aspect_ratio)
                  .required("width", out.width)
                  .required("height", out.height)
                  .finish();
  return json_text::finished(std::move(done), std::move(out));
}

Result<Profile> read_json(const Reader& r, const Value& v, std::type_identity<Profile>) {
  Profile out;
  auto done = Record(r, v, "struct Profile")
                  .required("effort", out.effort)
                  .required("default_output", out.default_output)
                  .required("native_outputs", out.native_outputs)
                  .finish();
  return json_text::finished(std::move(done), std::move(out));
}

Result<ImageModel> read_json(const Reader& r, const Value& v, std::type_identity<ImageModel>) {
  ImageModel out;
  auto done = Record(r, v, "struct ImageModel")
                  .required_with("id", uuid_into(r, out.id))
                  .required("model", out.model)
                  .required("provider", out.provider)
                  .required("efforts", out.efforts)
                  .finish();
  return json_text::finished(std::move(done), std::move(out));
}

Result<Capabilities> read_json(const Reader& r, const Value& v, std::type_identity<Capabilities>) {
  Capabilities out;
  // Same detour as for the efforts of Account: only a list that was present replaces the default.
  std::optional<std::vector<ImageModel>> custom;
  auto done = Record(r, v, "struct Capabilities")
                  .required("revision", out.revision)
                  .required("efforts", out.efforts)
                  .optional("custom_models", custom)
                  .finish();
  if (custom) out.custom_models = std::move(*custom);
  return json_text::finished(std::move(done), std::move(out));
}

}  // namespace tsr_cloud_client::cloud
