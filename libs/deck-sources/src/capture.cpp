// The platform-free half of capture: labels, the stored window text, the
// picking rules, resolving and the process-wide consent.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>

#include "deck_sources/capture.hpp"

namespace deck_sources::capture {

namespace {

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0)
      n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      n = 3, cp = c & 0x07;
    else
      return false;
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// Unicode white space and controls within the first code points that
// matter here; the rest of the text is copied.
bool needs_escape(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (cp == ' ' || cp == '#' || cp == '%') return true;
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool has_white_space(std::string_view s) {
  for (unsigned char c : s)
    if (is_space(c)) return true;
  return false;
}

std::uint64_t area(const WindowInfo& w) { return std::uint64_t{w.width} * w.height; }

const std::string& key_of(const WindowInfo& w) { return w.bundle.empty() ? w.app : w.bundle; }

}  // namespace

std::string WindowInfo::label() const {
  const auto t = trim(title);
  if (!t.empty()) return std::string(t);
  if (!app.empty()) return app;
  return "Untitled Window";
}

bool WindowInfo::pickable(std::uint32_t own_pid) const {
  return layer == 0 && width >= 96 && height >= 72 && pid != own_pid && visible;
}

WindowTarget WindowTarget::of(const WindowInfo& window) {
  return {window.bundle.empty() ? window.app : window.bundle, std::string(trim(window.title)),
          window.id};
}

std::string WindowTarget::label() const { return title.empty() ? app : title; }

std::string WindowTarget::encode() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "@";
  std::size_t i = 0;
  while (i < app.size()) {
    const auto c = static_cast<unsigned char>(app[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    n = std::min(n, app.size() - i);
    std::uint32_t cp = c;
    if (n == 2) cp = ((c & 0x1FU) << 6) | (static_cast<unsigned char>(app[i + 1]) & 0x3FU);
    if (n == 3)
      cp = ((c & 0x0FU) << 12) | ((static_cast<unsigned char>(app[i + 1]) & 0x3FU) << 6) |
           (static_cast<unsigned char>(app[i + 2]) & 0x3FU);
    if (needs_escape(cp)) {
      for (std::size_t k = 0; k < n; ++k) {
        const auto b = static_cast<unsigned char>(app[i + k]);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
    } else {
      out.append(app, i, n);
    }
    i += n;
  }
  out += '#';
  out += std::to_string(id);
  const auto t = trim(title);
  if (!t.empty()) {
    out += ' ';
    out += t;
  }
  return out;
}

std::optional<WindowTarget> WindowTarget::parse(std::string_view text) {
  text = trim(text);
  if (text.empty() || text.front() != '@') return std::nullopt;
  text.remove_prefix(1);
  const auto hash = text.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view escaped = text.substr(0, hash);
  if (escaped.empty() || has_white_space(escaped)) return std::nullopt;
  std::string_view rest = text.substr(hash + 1);
  const auto space = rest.find(' ');
  const std::string_view digits = rest.substr(0, space);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  const std::string_view title =
      space == std::string_view::npos ? std::string_view{} : trim(rest.substr(space + 1));
  std::string app;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '%') {
      app += escaped[i];
      continue;
    }
    if (i + 2 >= escaped.size()) return std::nullopt;
    unsigned value = 0;
    const auto [p, e] = std::from_chars(escaped.data() + i + 1, escaped.data() + i + 3, value, 16);
    if (e != std::errc{} || p != escaped.data() + i + 3) return std::nullopt;
    app += static_cast<char>(value);
    i += 2;
  }
  if (!valid_utf8(app)) return std::nullopt;
  return WindowTarget{std::move(app), std::string(title), id};
}

std::vector<WindowInfo> pickable_windows(std::vector<WindowInfo> windows, std::uint32_t own_pid) {
  std::erase_if(windows, [&](const WindowInfo& w) { return !w.pickable(own_pid); });
  std::stable_sort(windows.begin(), windows.end(), [](const WindowInfo& a, const WindowInfo& b) {
    const auto ka = std::tuple(lower(a.app), lower(a.title), a.id);
    const auto kb = std::tuple(lower(b.app), lower(b.title), b.id);
    return ka < kb;
  });
  return windows;
}

std::optional<std::size_t> resolve_window(std::string_view description,
                                          const std::vector<WindowInfo>& windows) {
  const auto largest = [&](auto&& accept) -> std::optional<std::size_t> {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < windows.size(); ++i)
      if (accept(windows[i]) && (!best || area(windows[i]) > area(windows[*best]))) best = i;
    return best;
  };
  if (const auto target = WindowTarget::parse(description)) {
    for (std::size_t i = 0; i < windows.size(); ++i)
      if (windows[i].id == target->id && key_of(windows[i]) == target->app) return i;
    if (!target->title.empty()) {
      const auto titled = largest([&](const WindowInfo& w) {
        return key_of(w) == target->app && trim(w.title) == target->title;
      });
      if (titled) return titled;
    }
    return largest([&](const WindowInfo& w) { return key_of(w) == target->app; });
  }
  const std::string needle = lower(trim(description));
  if (needle.empty()) return std::nullopt;
  return largest([&](const WindowInfo& w) {
    return lower(w.title).find(needle) != std::string::npos ||
           lower(w.app).find(needle) != std::string::npos;
  });
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> output_size(double width, double height) {
  if (!(std::isfinite(width) && std::isfinite(height)) || width <= 0 || height <= 0)
    return std::nullopt;
  const double scale = std::min({1920.0 / width, 1080.0 / height, 1.0});
  const auto fit = [&](double side) {
    auto v = static_cast<std::uint32_t>(std::min(side * scale, 1e9));
    v -= v % 2;
    return std::max(v, 2U);
  };
  return std::pair(fit(width), fit(height));
}

// --- consent -----------------------------------------------------------------

namespace {
std::mutex& prompt_mutex() {
  static std::mutex m;
  return m;
}
PermissionPrompt& prompt_slot() {
  static PermissionPrompt p;
  return p;
}
std::array<std::atomic<bool>, 2>& granted() {
  static std::array<std::atomic<bool>, 2> g{};
  return g;
}
std::atomic<bool>& granted(ConsentKind kind) { return granted()[static_cast<std::size_t>(kind)]; }
}  // namespace

void set_permission_prompt(PermissionPrompt prompt) {
  std::lock_guard lock(prompt_mutex());
  prompt_slot() = std::move(prompt);
}

Permission permission(ConsentKind kind) {
  return granted(kind).load(std::memory_order_acquire) ? Permission::Granted : Permission::Denied;
}

Permission request_permission(ConsentKind kind) {
  if (permission(kind) == Permission::Granted) return Permission::Granted;
  PermissionPrompt prompt;
  {
    std::lock_guard lock(prompt_mutex());
    prompt = prompt_slot();
  }
  if (!prompt || prompt(kind) != Permission::Granted) return Permission::Denied;
  granted(kind).store(true, std::memory_order_release);
  return Permission::Granted;
}

bool open_permission_settings() { return false; }

SourceError consent_error(ConsentKind kind) {
  return kind == ConsentKind::Screen
             ? SourceError::denied("Screen Recording permission: not allowed for this session")
             : SourceError::denied("Camera access has not been allowed for this session");
}

}  // namespace deck_sources::capture
