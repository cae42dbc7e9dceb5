// Actions: a control (button, menu item, list row, choice) does not know
// which part of the application it serves; it carries an `Action`, a
// type-erased message it sends when activated. Any copyable, comparable,
// printable message type rides in one through `Action::message`; activating
// the control enqueues the send, and the payload writes a copy of itself
// into its own message queue when the command queue is applied.
#pragma once

#include <any>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>

#include "ecs/ecs.hpp"

namespace tsr_app_commands::command {
class Command;
}

namespace tsr_design::action {

// The interface of every message that can ride in an action, in the order
// of its operations.
class Payload {
 public:
  virtual ~Payload() = default;
  virtual std::string debug() const = 0;
  // The payload as a dynamically typed reference.
  virtual const std::type_info& type() const = 0;
  virtual const void* as_any() const = 0;
  // Same concrete type and equal value.
  virtual bool equals(const Payload& other) const = 0;
  // Writes a copy of the payload as a message of its own type.
  virtual void send(ecs::World& world) const = 0;
};

namespace detail {

template <class M>
concept Printable = requires(std::ostream& os, const M& m) { os << m; };

template <class M>
class MessagePayload final : public Payload {
 public:
  explicit MessagePayload(M message) : message_(std::move(message)) {}
  std::string debug() const override {
    if constexpr (Printable<M>) {
      std::ostringstream os;
      os << message_;
      return os.str();
    } else {
      return std::string(ecs::type_name<M>());
    }
  }
  const std::type_info& type() const override { return typeid(M); }
  const void* as_any() const override { return &message_; }
  bool equals(const Payload& other) const override {
    if (other.type() != typeid(M)) return false;
    if constexpr (std::is_empty_v<M>)
      return true;
    else
      return message_ == *static_cast<const M*>(other.as_any());
  }
  void send(ecs::World& world) const override {
    // An unregistered type is logged by the world and nothing is written.
    if (auto* queue = world.messages<M>()) {
      queue->write(message_);
    } else {
      world.report_unregistered_message(ecs::type_id<M>());
    }
  }

 private:
  M message_;
};

}  // namespace detail

// Empty, or a shared immutable payload; copies share it.
class Action {
 public:
  Action() = default;

  template <class M>
  static Action message(M message) {
    Action a;
    a.payload_ = std::make_shared<const detail::MessagePayload<M>>(std::move(message));
    return a;
  }

  // The application command as an action that writes the command message.
  static Action from(const tsr_app_commands::command::Command& command);

  bool empty() const { return payload_ == nullptr; }
  const Payload* payload() const { return payload_.get(); }

  // The payload when it is of type T.
  template <class T>
  const T* get() const {
    if (!payload_ || payload_->type() != typeid(T)) return nullptr;
    return static_cast<const T*>(payload_->as_any());
  }

  // Defers one send; the command holds a share of the payload until it is
  // applied or discarded. An empty action queues nothing.
  void enqueue(ecs::Commands& commands) const {
    if (!payload_) return;
    commands.queue([p = payload_](ecs::World& world) { p->send(world); });
  }

  std::string debug() const { return payload_ ? payload_->debug() : "Action(none)"; }

  friend bool operator==(const Action& a, const Action& b) {
    if (!a.payload_ || !b.payload_) return !a.payload_ && !b.payload_;
    return a.payload_->equals(*b.payload_);
  }

 private:
  std::shared_ptr<const Payload> payload_;
};

}  // namespace tsr_design::action
