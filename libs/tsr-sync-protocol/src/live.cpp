#include "tsr_sync_protocol/live.hpp"

namespace tsr_sync_protocol::live {

namespace {

void write_next(WireWriter& w, const Next& n) {
  w.varint(n.kind.kind.index());
  if (auto* b = std::get_if<NextKind::Build>(&n.kind.kind)) {
    w.varint(b->index);
    w.varint(b->count);
  } else if (auto* s = std::get_if<NextKind::Slide>(&n.kind.kind)) {
    w.varint(s->index);
  }
  w.tag(n.picture.has_value());
  if (n.picture) w.varint(*n.picture);
  w.tag(n.text.has_value());
  if (n.text) w.text(*n.text);
}

Next read_next(WireReader& r) {
  Next n;
  switch (r.variant(3)) {
    case 0: {
      NextKind::Build b;
      b.index = r.u32();
      b.count = r.u32();
      n.kind.kind = b;
      break;
    }
    case 1: n.kind.kind = NextKind::Slide{r.u32()}; break;
    default: n.kind.kind = NextKind::End{}; break;
  }
  if (r.tag()) n.picture = r.u64();
  if (r.tag()) n.text = r.text();
  return n;
}

void write_position(WireWriter& w, const Position& p) {
  w.varint(p.slide);
  w.varint(p.slides);
  w.varint(p.revision);
  w.varint(p.navigation.step);
  w.boolean(p.navigation.previous);
  w.boolean(p.navigation.next);
  w.boolean(p.navigation.overview);
  w.tag(p.picture.has_value());
  if (p.picture) w.varint(*p.picture);
  w.tag(p.next.has_value());
  if (p.next) write_next(w, *p.next);
}

Position read_position(WireReader& r) {
  Position p;
  p.slide = r.u32();
  p.slides = r.u32();
  p.revision = r.u64();
  p.navigation.step = r.u32();
  p.navigation.previous = r.boolean();
  p.navigation.next = r.boolean();
  p.navigation.overview = r.boolean();
  if (r.tag()) p.picture = r.u64();
  if (r.tag()) p.next = read_next(r);
  return p;
}

}  // namespace

void LiveHostMsg::write(WireWriter& w) const {
  w.varint(msg.index());
  if (auto* h = std::get_if<Hello>(&msg)) {
    w.varint(h->version);
  } else if (auto* p = std::get_if<Position>(&msg)) {
    write_position(w, *p);
  } else if (auto* pic = std::get_if<Picture>(&msg)) {
    w.varint(pic->key);
    w.bytes(pic->bytes);
  }
}

LiveHostMsg LiveHostMsg::read(WireReader& r) {
  switch (r.variant(std::variant_size_v<Variant>)) {
    case 0: return {Hello{r.u16()}};
    case 1: return {read_position(r)};
    case 2: {
      Picture p;
      p.key = r.u64();
      p.bytes = r.bytes();
      return {p};
    }
    case 3: return {Paused{}};
    default: return {Noop{}};
  }
}

std::expected<Bytes, FrameError> LiveHostMsg::encode() const {
  WireWriter w;
  write(w);
  return finish_frame(w);
}

void LiveServerMsg::write(WireWriter& w) const {
  w.varint(msg.index());
  if (auto* m = std::get_if<Welcome>(&msg)) {
    w.varint(m->revision);
    w.varint(m->guests);
    w.varint(m->pictures.size());
    for (auto key : m->pictures) w.varint(key);
  } else if (auto* s = std::get_if<Step>(&msg)) {
    w.i8(s->delta);
    w.varint(s->revision);
  } else if (auto* g = std::get_if<Guests>(&msg)) {
    w.varint(g->count);
  } else if (auto* rej = std::get_if<Rejected>(&msg)) {
    w.varint(static_cast<std::uint8_t>(rej->code));
    w.text(rej->message);
  }
}

LiveServerMsg LiveServerMsg::read(WireReader& r) {
  switch (r.variant(std::variant_size_v<Variant>)) {
    case 0: {
      Welcome m;
      m.revision = r.u64();
      m.guests = r.u32();
      const std::size_t n = r.count();
      for (std::size_t i = 0; i < n && r.ok(); ++i) m.pictures.push_back(r.u64());
      return {m};
    }
    case 1: {
      Step s;
      s.delta = r.i8();
      s.revision = r.u64();
      return {s};
    }
    case 2: return {Guests{r.u32()}};
    case 3: {
      Rejected m;
      m.code = static_cast<LiveRejectCode>(r.variant(3));
      m.message = r.text();
      return {m};
    }
    default: return {Noop{}};
  }
}

std::expected<Bytes, FrameError> LiveServerMsg::encode() const {
  WireWriter w;
  write(w);
  return finish_frame(w);
}

}  // namespace tsr_sync_protocol::live
