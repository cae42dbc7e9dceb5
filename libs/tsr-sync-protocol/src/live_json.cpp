/*
 * Builds the JSON object for a navigation by appending its members one after another, with each
 * value wrapped as a JSON boolean or unsigned number.
 */
#include "tsr_sync_protocol/live_json.hpp"

namespace tsr_sync_protocol::live {

json_text::Value to_json(const Navigation& navigation) {
  json_text::Value::Object members;
  const auto add = [&](std::string key, json_text::Value value) {
    json_text::Member m;
    m.key = std::move(key);
    m.value = std::move(value);
    members.push_back(std::move(m));
  };
  // The calls follow sorted key order, which the JSON test expects.
  add("next", json_text::Value::boolean(navigation.next));
  add("overview", json_text::Value::boolean(navigation.overview));
  add("previous", json_text::Value::boolean(navigation.previous));
  add("step", json_text::Value::unsigned_integer(navigation.step));
  return json_text::Value::object(std::move(members));
}

}  // namespace tsr_sync_protocol::live
