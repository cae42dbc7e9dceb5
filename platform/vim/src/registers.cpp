/*
 * Keeps register text under one-character names and decides where yanked, deleted and recorded
 * text goes. yank and deleted pick the slots and then go through set, which also refreshes the
 * unnamed register; record writes its slot directly and leaves the unnamed one alone. The name _
 * discards yanks and deletes, and version_ goes up with each stored change.
 */
#include <algorithm>

#include "vim/registers.hpp"

namespace vim {

bool Registers::valid(char32_t name) {
  return name == '"' || name == '-' || name == '_' || (name >= '0' && name <= '9') ||
         (name >= 'a' && name <= 'z') || (name >= 'A' && name <= 'Z');
}

std::optional<Register> Registers::get(char32_t name) const {
  if (name == '"') return unnamed_;
  if (name == '-') return small_;
  if (name >= '0' && name <= '9') return numbered_[name - '0'];
  if (name >= 'a' && name <= 'z') return named_[name - 'a'];
  if (name >= 'A' && name <= 'Z') return named_[name - 'A'];
  return std::nullopt;
}

void Registers::set(char32_t name, Register reg, bool append) {
  Register* target = nullptr;
  if (name >= 'a' && name <= 'z') target = &named_[name - 'a'];
  // Upper case shares the slot of its lower case letter; whether to append is the caller's choice
  // through append.
  if (name >= 'A' && name <= 'Z') target = &named_[name - 'A'];
  if (target != nullptr) {
    if (append) {
      // Appending a linewise text to a characterwise one starts a new line.
      if (reg.linewise && !target->linewise && !target->text.empty()) target->text += '\n';
      target->text += reg.text;
      target->linewise = target->linewise || reg.linewise;
      // Recorded keys would no longer match the longer text.
      target->keys.clear();
    } else {
      *target = reg;
    }
    // After an append, the unnamed register gets the whole joined text, not just the added part.
    unnamed_ = *target;
  } else {
    unnamed_ = std::move(reg);
  }
  ++version_;
}

void Registers::yank(char32_t name, std::string text, bool linewise) {
  if (name == '_') return;
  Register reg{std::move(text), linewise, {}};
  // Whatever is not a letter ends up in register 0 and the unnamed one, so a yank never overwrites
  // 1 to 9 or the small delete register.
  if (name == '"' || name == '0' || !valid(name) || (name >= '1' && name <= '9') || name == '-') {
    numbered_[0] = reg;
    set('"', std::move(reg), false);
    return;
  }
  set(name, std::move(reg), name >= 'A' && name <= 'Z');
}

void Registers::deleted(char32_t name, std::string text, bool linewise) {
  if (name == '_') return;
  Register reg{std::move(text), linewise, {}};
  // Small means part of a single line; such text goes to - and leaves the numbered registers as
  // they are.
  const bool small = !linewise && reg.text.find('\n') == std::string::npos;
  if (name >= 'a' && name <= 'z') {
    set(name, std::move(reg), false);
    return;
  }
  if (name >= 'A' && name <= 'Z') {
    set(name, std::move(reg), true);
    return;
  }
  if (small) {
    small_ = reg;
  } else {
    // Moves 1 to 8 up to 2 to 9 and drops the old 9. Register 0 keeps the last yank. The copy runs
    // backwards because the two spans overlap.
    std::move_backward(numbered_ + 1, numbered_ + 9, numbered_ + 10);
    numbered_[1] = reg;
  }
  set('"', std::move(reg), false);
}

void Registers::record(char32_t name, std::vector<Input> keys, std::string text) {
  // Recordings go into letters only; any other name is ignored.
  if (!(name >= 'a' && name <= 'z') && !(name >= 'A' && name <= 'Z')) return;
  Register& target = named_[(name >= 'a' ? name - 'a' : name - 'A')];
  if (name >= 'A' && name <= 'Z') {
    target.text += text;
    target.keys.insert(target.keys.end(), keys.begin(), keys.end());
  } else {
    target = Register{std::move(text), false, std::move(keys)};
  }
  target.linewise = false;
  ++version_;
}

}  // namespace vim
