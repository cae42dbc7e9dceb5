/*
 * Stores transcript rows as JSON and arranges them for display. The function items cuts the rows
 * into turns at each kYou row and folds a turn's tool activity into one Steps item, which
 * activity_summary puts into words. Items point into the caller's rows, so those must outlive
 * them.
 */
#include "tsr_agent/transcript.hpp"

namespace tsr_agent::transcript {

json_text::Value to_value(const Row& row) {
  using json_text::Member;
  using json_text::Value;
  return Value::object({
      Member{"detail", {}, {}, Value::string(row.detail)},
      Member{"edit", {}, {}, Value::boolean(row.edit)},
      Member{"id", {}, {}, Value::unsigned_integer(row.id)},
      Member{"label", {}, {}, Value::string(row.label)},
      Member{"text", {}, {}, Value::string(row.text)},
  });
}

json_text::Result<Row> read_json(const json_text::Reader& reader, const json_text::Value& value,
                                 std::type_identity<Row>) {
  Row row;
  // All five fields are required, so to_value and this list have to change together.
  auto done = json_text::Record(reader, value, "struct Row")
                  .required("id", row.id)
                  .required("label", row.label)
                  .required("text", row.text)
                  .required("detail", row.detail)
                  .required("edit", row.edit)
                  .finish();
  return json_text::finished(std::move(done), std::move(row));
}

void Expanded::toggle(std::uint64_t id) {
  // erase returns 0 when the id was absent, and only then is it inserted.
  if (!ids.erase(id)) ids.insert(id);
}

std::vector<Item> items(std::span<const Row> rows) {
  std::vector<Item> out;
  const std::size_t n = rows.size();
  std::size_t i = 0;
  while (i < n) {
    if (rows[i].label == kYou) {
      out.push_back({Item::Message{&rows[i]}});
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && rows[j].label != kYou) ++j;
    std::size_t first_message = i;
    // Searches back for the turn's last tool row; everything up to it becomes one Steps item,
    // messages in between included. For text, tool, text, tool, text at 0 to 4, k stops at 4: rows
    // 0 to 3 are steps and row 4 is a message.
    for (std::size_t k = j; k > i; --k) {
      if (rows[k - 1].label == kTool) {
        out.push_back({Item::Steps{rows.subspan(i, k - i)}});
        first_message = k;
        break;
      }
    }
    for (std::size_t m = first_message; m < j; ++m) out.push_back({Item::Message{&rows[m]}});
    i = j;
  }
  return out;
}

namespace {

std::string phrase(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string activity_summary(std::span<const Row> rows) {
  std::size_t edits = 0, looks = 0;
  for (const auto& r : rows) {
    if (r.label != kTool) continue;
    ++(r.edit ? edits : looks);
  }
  if (looks > 0 && edits > 0)
    return "Looked at " + phrase(looks, "thing", "things") + ", made " +
           phrase(edits, "edit", "edits");
  if (looks > 0) return "Looked at " + phrase(looks, "thing", "things");
  // Also the result for rows without a tool row, as "Made 0 edits".
  return "Made " + phrase(edits, "edit", "edits");
}

}  // namespace tsr_agent::transcript
