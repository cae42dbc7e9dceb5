#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"

namespace test_support {

bool under_ci() { return std::getenv("CI") != nullptr; }

void use_lavapipe() {
  const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
  if (std::filesystem::exists(icd)) {
    setenv("VK_DRIVER_FILES", icd, 0);
    setenv("VK_ICD_FILENAMES", icd, 0);
  }
}

bool Xvfb::start(int width, int height) {
  const char* binary = nullptr;
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(p, X_OK) == 0) binary = p;
  if (!binary) return false;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The server picks a free display itself and writes its number to the
  // pipe once it listens: tests started in parallel never share one.
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: by default the server resets whenever its last client
    // leaves, and a client connecting meanwhile is turned away (SDL's probe
    // connects and leaves before the window's own connection).
    execl(binary, binary, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
          "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    stop();
    return false;
  }
  name_ = ":" + number;
  return true;
}

void Xvfb::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  name_.clear();
}

namespace {

// Standard output and whether the command ended with status 0.
std::pair<std::string, bool> read_output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {{}, false};
  std::string out;
  char buffer[65536];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return {std::move(out), pclose(pipe) == 0};
}

}  // namespace

std::string output_of(const std::string& command) { return read_output(command).first; }

std::string run_with_display(const std::string& display, const std::string& command) {
  auto [out, ok] = read_output("DISPLAY=" + display + " " + command + " 2>/dev/null");
  return ok ? std::move(out) : std::string{};
}

Grab grab_window(const std::string& display, const std::string& name) {
  const std::string out = run_with_display(display, "xwd -silent -name '" + name + "'");
  Grab g;
  auto be32 = [&](std::size_t at) -> std::uint32_t {
    if (at + 4 > out.size()) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(out.data() + at);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
  };
  if (out.size() < 100) return g;
  const std::uint32_t header = be32(0), format = be32(8), width = be32(16), height = be32(20),
                      order = be32(28);
  const std::uint32_t bpp = be32(44), stride = be32(48), ncolors = be32(76);
  const std::uint32_t masks[3] = {be32(56), be32(60), be32(64)};
  const std::size_t data = std::size_t{header} + std::size_t{ncolors} * 12;
  if (format != 2 || bpp != 32 || data + std::size_t{stride} * height > out.size()) return g;
  g.width = width;
  g.height = height;
  g.rgba.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* b = reinterpret_cast<const unsigned char*>(out.data() + data +
                                                             std::size_t{y} * stride + x * 4);
      const std::uint32_t v = order == 0
                                  ? (std::uint32_t{b[3]} << 24) | (std::uint32_t{b[2]} << 16) |
                                        (std::uint32_t{b[1]} << 8) | b[0]
                                  : (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                        (std::uint32_t{b[2]} << 8) | b[3];
      std::uint8_t* px = &g.rgba[(std::size_t{y} * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t m = masks[c];
        px[c] = m ? static_cast<std::uint8_t>((v & m) >> __builtin_ctz(m)) : 0;
      }
      px[3] = 255;
    }
  return g;
}

RegionStats region(const Picture& p, int x0, int y0, int x1, int y1) {
  RegionStats s;
  x0 = std::clamp(x0, 0, static_cast<int>(p.width));
  x1 = std::clamp(x1, 0, static_cast<int>(p.width));
  y0 = std::clamp(y0, 0, static_cast<int>(p.height));
  y1 = std::clamp(y1, 0, static_cast<int>(p.height));
  s.min.fill(255);
  s.max.fill(0);
  std::array<double, 4> sum{};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
      for (int c = 0; c < 4; ++c) {
        const double v = p.rgba[i + c];
        sum[c] += v;
        s.min[c] = std::min(s.min[c], v);
        s.max[c] = std::max(s.max[c], v);
      }
      ++s.pixels;
    }
  for (int c = 0; c < 4; ++c) s.mean[c] = s.pixels ? sum[c] / static_cast<double>(s.pixels) : 0;
  return s;
}

std::string RegionStats::describe() const {
  std::ostringstream o;
  auto four = [&](const std::array<double, 4>& v) {
    o << "(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ")";
  };
  o << "mean ";
  four(mean);
  o << " min ";
  four(min);
  o << " max ";
  four(max);
  o << " over " << pixels << " px";
  return o.str();
}

bool RegionStats::all_near(std::array<int, 4> rgba, int tolerance) const {
  if (pixels == 0) return false;
  for (int c = 0; c < 4; ++c)
    if (min[c] < rgba[c] - tolerance || max[c] > rgba[c] + tolerance) return false;
  return true;
}

}  // namespace test_support
