// Registers: the unnamed register ("), a to z (A to Z append), the yank
// register 0, the delete history 1 to 9, the small delete register (-) and
// the black hole (_). A version counter changes whenever any register does,
// so a host can tell that a yank or delete happened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vim/key.hpp"

namespace vim {

struct Register {
  std::string text;
  bool linewise = false;
  std::vector<Input> keys;  // a recorded macro; empty for text
};

class Registers {
 public:
  // Register names are ASCII; none for an unknown name or "_".
  std::optional<Register> get(char32_t name) const;
  // A yank into the named register (or the unnamed one): also fills 0.
  void yank(char32_t name, std::string text, bool linewise);
  // A delete: small deletes within one line go to "-", the others shift
  // through 1 to 9.
  void deleted(char32_t name, std::string text, bool linewise);
  void record(char32_t name, std::vector<Input> keys, std::string text);
  std::uint64_t version() const { return version_; }
  static bool valid(char32_t name);

 private:
  void set(char32_t name, Register reg, bool append);
  Register unnamed_;
  Register named_[26];
  Register numbered_[10];
  Register small_;
  std::uint64_t version_ = 0;
};

}  // namespace vim
