// The shared-media side of the loopback cloud for tests: a route on the
// fake cloud that answers the preparation, verification and download
// address requests, and a store server behind the signed addresses that
// keeps what is put and serves it back (as stored, corrupted, or with a
// reply a test sets). Every answer can be overridden per request kind.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/testing/http_server.hpp"
#include "tsr_cloud_client/testing/fake_cloud.hpp"

namespace media_test {

using net::testing::HttpReply;
using net::testing::HttpRequest;

inline HttpReply reply(unsigned status, std::string body) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

struct MediaState {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::string> objects;  // digest to bytes
  std::string store_url;                       // "http://127.0.0.1:{port}/"
  // Overrides: the preparation reply, the verification status, the signed
  // download address, the store's answers to PUT and GET.
  std::optional<HttpReply> prepare;
  std::optional<unsigned> verify_status;
  std::optional<std::string> download_url;
  std::function<std::optional<HttpReply>(const HttpRequest&)> put;
  std::function<std::optional<HttpReply>(const HttpRequest&)> get;
  int prepares = 0;
  int verifies = 0;
  int addresses = 0;
  int puts = 0;
  int gets = 0;
  // A PUT waits while this is set.
  bool hold_put = false;
  bool put_waiting = false;
};

// The digest at the end of a target ("/assets/{digest}" or "/get/{digest}").
inline std::string last_part(const std::string& target) {
  return target.substr(target.rfind('/') + 1);
}

inline std::string member(const std::string& body, const std::string& key) {
  const auto at = body.find("\"" + key + "\":");
  if (at == std::string::npos) return {};
  auto start = at + key.size() + 3;
  if (body[start] == '"') {
    ++start;
    return body.substr(start, body.find('"', start) - start);
  }
  return body.substr(start, body.find_first_of(",}", start) - start);
}

class MediaService {
 public:
  // Routes the cloud's asset paths and starts the store.
  explicit MediaService(tsr_cloud_client::testing::FakeCloud& cloud)
      : state_(std::make_shared<MediaState>()) {
    auto state = state_;
    auto store = net::testing::HttpServer::start(
        {}, [state](const HttpRequest& r) { return answer_store(*state, r); });
    if (store) store_ = std::move(*store);
    state_->store_url = store_ ? store_->url() : std::string();
    cloud.route([state](const HttpRequest& r) -> std::optional<HttpReply> {
      if (r.target.find("/shared/tessarine/sync/documents/") != 0) return std::nullopt;
      const auto assets = r.target.find("/assets");
      if (assets == std::string::npos) return std::nullopt;
      std::unique_lock lock(state->mutex);
      const std::string rest = r.target.substr(assets + 7);
      if (r.method == "POST" && rest.empty()) {
        ++state->prepares;
        if (state->prepare) return *state->prepare;
        const std::string digest = member(r.body, "digest");
        const bool ready = state->objects.contains(digest);
        return HttpReply::json(200, std::string("{\"ready\":") + (ready ? "true" : "false") +
                                        ",\"upload\":\"" + state->store_url + "put/" + digest +
                                        "\"}");
      }
      if (r.method == "POST" && rest == "/verify") {
        ++state->verifies;
        state->changed.notify_all();
        const std::string digest = member(r.body, "digest");
        const unsigned status =
            state->verify_status.value_or(state->objects.contains(digest) ? 200u : 404u);
        if (status == 200) return HttpReply::json(200, "{\"stored\":true}");
        return HttpReply::json(status,
                               "{\"error\":{\"message\":\"The media object is not stored\"}}");
      }
      if (r.method == "GET" && rest.size() > 1) {
        ++state->addresses;
        if (state->download_url)
          return HttpReply::json(200, "{\"url\":\"" + *state->download_url + "\"}");
        return HttpReply::json(
            200, "{\"url\":\"" + state->store_url + "get/" + last_part(r.target) + "\"}");
      }
      return std::nullopt;
    });
  }

  MediaState& state() { return *state_; }
  std::shared_ptr<MediaState> shared() { return state_; }
  std::string url() const { return state_->store_url; }
  net::testing::HttpServer& store() { return *store_; }
  template <class F>
  auto with(F f) {
    std::lock_guard lock(state_->mutex);
    return f(*state_);
  }

 private:
  static HttpReply answer_store(MediaState& state, const HttpRequest& r) {
    std::unique_lock lock(state.mutex);
    if (r.method == "PUT" && r.target.starts_with("/put/")) {
      ++state.puts;
      state.put_waiting = true;
      state.changed.notify_all();
      state.changed.wait(lock, [&] { return !state.hold_put; });
      state.put_waiting = false;
      if (state.put)
        if (auto reply = state.put(r)) return *reply;
      state.objects[last_part(r.target)] = r.body;
      return media_test::reply(200, "");
    }
    if (r.method == "GET" && r.target.starts_with("/get/")) {
      ++state.gets;
      if (state.get)
        if (auto reply = state.get(r)) return *reply;
      auto found = state.objects.find(last_part(r.target));
      if (found == state.objects.end()) return media_test::reply(404, "missing");
      return reply(200, found->second);
    }
    return media_test::reply(404, "no route");
  }

  std::shared_ptr<MediaState> state_;
  std::unique_ptr<net::testing::HttpServer> store_;
};

}  // namespace media_test
