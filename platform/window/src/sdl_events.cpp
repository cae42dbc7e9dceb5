// SDL events into messages, the shown cursor, the input method's caret
// area, and the event loop that runs frames on SDL's queue.
#include <array>
#include <cmath>

#include "common/utf8.hpp"
#include "ecs/event_loop.hpp"
#include "sdl_state.hpp"

namespace window::detail {

namespace {

// Maps a key by its place on the keyboard, whatever the layout; logical_key_of gives its meaning
// instead. The runs are mapped by offset, so both enums must list these keys in the same order
// without gaps: SDL_SCANCODE_C is two past A and becomes KeyA + 2. scancode_of searches this
// function for its inverse, so a change here also changes posted keys.
KeyCode key_code_of(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + (s - SDL_SCANCODE_A));
  // SDL places 0 after 9, in the main row and on the keypad alike, so the runs cover 1 to 9 and
  // the zeros are handled in the switch.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (s - SDL_SCANCODE_F1));
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Numpad1) + (s - SDL_SCANCODE_KP_1));
  switch (s) {
    case SDL_SCANCODE_0: return KeyCode::Digit0;
    case SDL_SCANCODE_RETURN: return KeyCode::Enter;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_MINUS: return KeyCode::Minus;
    case SDL_SCANCODE_EQUALS: return KeyCode::Equal;
    case SDL_SCANCODE_LEFTBRACKET: return KeyCode::BracketLeft;
    case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::BracketRight;
    // Two scancodes share this code. scancode_of scans upwards and so gives
    // SDL_SCANCODE_BACKSLASH, the lower one.
    case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSHASH: return KeyCode::Backslash;
    case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
    case SDL_SCANCODE_GRAVE: return KeyCode::Backquote;
    case SDL_SCANCODE_COMMA: return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD: return KeyCode::Period;
    case SDL_SCANCODE_SLASH: return KeyCode::Slash;
    case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
    case SDL_SCANCODE_PRINTSCREEN: return KeyCode::PrintScreen;
    case SDL_SCANCODE_SCROLLLOCK: return KeyCode::ScrollLock;
    case SDL_SCANCODE_PAUSE: return KeyCode::Pause;
    case SDL_SCANCODE_INSERT: return KeyCode::Insert;
    case SDL_SCANCODE_HOME: return KeyCode::Home;
    case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
    case SDL_SCANCODE_DELETE: return KeyCode::Delete;
    case SDL_SCANCODE_END: return KeyCode::End;
    case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
    case SDL_SCANCODE_RIGHT: return KeyCode::ArrowRight;
    case SDL_SCANCODE_LEFT: return KeyCode::ArrowLeft;
    case SDL_SCANCODE_DOWN: return KeyCode::ArrowDown;
    case SDL_SCANCODE_UP: return KeyCode::ArrowUp;
    case SDL_SCANCODE_NUMLOCKCLEAR: return KeyCode::NumLock;
    case SDL_SCANCODE_KP_DIVIDE: return KeyCode::NumpadDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::NumpadMultiply;
    case SDL_SCANCODE_KP_MINUS: return KeyCode::NumpadSubtract;
    case SDL_SCANCODE_KP_PLUS: return KeyCode::NumpadAdd;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::NumpadEnter;
    case SDL_SCANCODE_KP_0: return KeyCode::Numpad0;
    case SDL_SCANCODE_KP_PERIOD: return KeyCode::NumpadDecimal;
    case SDL_SCANCODE_KP_EQUALS: return KeyCode::NumpadEqual;
    case SDL_SCANCODE_NONUSBACKSLASH: return KeyCode::IntlBackslash;
    case SDL_SCANCODE_APPLICATION: return KeyCode::ContextMenu;
    case SDL_SCANCODE_HELP: return KeyCode::Help;
    case SDL_SCANCODE_MUTE: return KeyCode::AudioVolumeMute;
    case SDL_SCANCODE_VOLUMEUP: return KeyCode::AudioVolumeUp;
    case SDL_SCANCODE_VOLUMEDOWN: return KeyCode::AudioVolumeDown;
    case SDL_SCANCODE_AUDIONEXT: return KeyCode::MediaTrackNext;
    case SDL_SCANCODE_AUDIOPREV: return KeyCode::MediaTrackPrevious;
    case SDL_SCANCODE_AUDIOSTOP: return KeyCode::MediaStop;
    case SDL_SCANCODE_AUDIOPLAY: return KeyCode::MediaPlayPause;
    case SDL_SCANCODE_LCTRL: return KeyCode::ControlLeft;
    case SDL_SCANCODE_LSHIFT: return KeyCode::ShiftLeft;
    case SDL_SCANCODE_LALT: return KeyCode::AltLeft;
    case SDL_SCANCODE_LGUI: return KeyCode::MetaLeft;
    case SDL_SCANCODE_RCTRL: return KeyCode::ControlRight;
    case SDL_SCANCODE_RSHIFT: return KeyCode::ShiftRight;
    case SDL_SCANCODE_RALT: return KeyCode::AltRight;
    case SDL_SCANCODE_RGUI: return KeyCode::MetaRight;
    default: return KeyCode::Unidentified;
  }
}

// Gives an empty string for values past U+10FFFF, the last Unicode code point.
std::string utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x110000) common::append_utf8(out, static_cast<char32_t>(c));
  return out;
}

// Names what the key means under the current layout, so left and right modifiers share one name,
// and so do Return and keypad Enter. Keys that type something get a provisional character here;
// translate replaces it once SDL reports the text actually typed.
Key logical_key_of(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_RETURN2: return Key::named("Enter");
    case SDLK_ESCAPE: return Key::named("Escape");
    case SDLK_BACKSPACE: return Key::named("Backspace");
    case SDLK_TAB: return Key::named("Tab");
    case SDLK_SPACE: return Key::named("Space");
    case SDLK_DELETE: return Key::named("Delete");
    case SDLK_LEFT: return Key::named("ArrowLeft");
    case SDLK_RIGHT: return Key::named("ArrowRight");
    case SDLK_UP: return Key::named("ArrowUp");
    case SDLK_DOWN: return Key::named("ArrowDown");
    case SDLK_HOME: return Key::named("Home");
    case SDLK_END: return Key::named("End");
    case SDLK_PAGEUP: return Key::named("PageUp");
    case SDLK_PAGEDOWN: return Key::named("PageDown");
    case SDLK_INSERT: return Key::named("Insert");
    case SDLK_LCTRL: case SDLK_RCTRL: return Key::named("Control");
    case SDLK_LSHIFT: case SDLK_RSHIFT: return Key::named("Shift");
    case SDLK_LALT: case SDLK_RALT: return Key::named("Alt");
    case SDLK_LGUI: case SDLK_RGUI: return Key::named("Super");
    case SDLK_MODE: return Key::named("AltGraph");
    case SDLK_CAPSLOCK: return Key::named("CapsLock");
    case SDLK_NUMLOCKCLEAR: return Key::named("NumLock");
    case SDLK_SCROLLLOCK: return Key::named("ScrollLock");
    case SDLK_PRINTSCREEN: return Key::named("PrintScreen");
    case SDLK_PAUSE: return Key::named("Pause");
    case SDLK_APPLICATION: return Key::named("ContextMenu");
    case SDLK_HELP: return Key::named("Help");
    default: break;
  }
  // The F keycodes are consecutive: SDLK_F5 - SDLK_F1 + 1 is 5, giving "F5".
  if (k.sym >= SDLK_F1 && k.sym <= SDLK_F12) return Key::named("F" + std::to_string(k.sym - SDLK_F1 + 1));
  // SDL keycodes are Unicode values unless the scancode mask bit is set, which marks keys without
  // a character. Control codes below 0x20 and DEL (0x7F) are no printable characters either.
  if (k.sym >= 0x20 && k.sym != 0x7F && !(k.sym & SDLK_SCANCODE_MASK)) {
    std::uint32_t c = static_cast<std::uint32_t>(k.sym);
    // Shift and Caps Lock cancel each other, hence the exclusive or. Only ASCII letters are
    // raised, 'a' (97) to 'A' (65); other characters keep their unshifted form until text arrives.
    const bool upper = ((k.mod & KMOD_SHIFT) != 0) != ((k.mod & KMOD_CAPS) != 0);
    if (upper && c >= 'a' && c <= 'z') c -= 32;
    return Key::character(utf8(c));
  }
  return Key::unidentified();
}

MouseButton mouse_button_of(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_X1: return MouseButton::Back;
    case SDL_BUTTON_X2: return MouseButton::Forward;
    default: return MouseButton::Other;
  }
}

// SDL counts the composition's cursor in characters; messages use bytes.
std::size_t byte_offset(const std::string& s, int chars) {
  // Each round steps over one lead byte and then its continuation bytes (10xxxxxx). For "aé", one
  // character gives 1 and two give 3. A count past the end stops at the string's size, and a count
  // of zero or less gives 0.
  std::size_t i = 0;
  for (int n = 0; n < chars && i < s.size(); ++n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// Compares through read() first, so an unchanged position causes no write to the component. An
// empty position means the cursor is outside the window.
void set_cursor_position(ecs::World& world, ecs::Entity e, std::optional<std::pair<float, float>> physical) {
  auto w = world.get_mut<Window>(e);
  if (!w || w->read().cursor_position == physical) return;
  (*w)->cursor_position = physical;
}

void resized(ecs::World& world, SdlWindows& native, const SDL_WindowEvent& event) {
  for (auto& [e, n] : native.windows) {
    if (SDL_GetWindowID(n->sdl) != event.windowID) continue;
    auto desc = world.get_mut<Window>(e);
    if (!desc) continue;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(n->sdl, &w, &h);
    // A size of zero is raised to one before the limits are applied.
    auto [pw, ph] = within_limits(desc->read(), static_cast<std::uint32_t>(std::max(w, 1)),
                                  static_cast<std::uint32_t>(std::max(h, 1)));
    if (pw != static_cast<std::uint32_t>(w) || ph != static_cast<std::uint32_t>(h))
      SDL_SetWindowSize(n->sdl, static_cast<int>(pw), static_cast<int>(ph));
    // A repeated report of the size already recorded ends here, so WindowResized is written only
    // for a real change.
    if (desc->read().resolution.physical_width == pw && desc->read().resolution.physical_height == ph) continue;
    (*desc)->resolution.set_physical(pw, ph);
    n->applied.resolution = desc->read().resolution;  // the window system's doing: nothing to apply
    write_window_event(world, WindowResized{e, desc->read().resolution.width(), desc->read().resolution.height()});
  }
}

// Compositions and text without a key reach only windows with an input method.
bool ime_on(ecs::World& world, ecs::Entity e) {
  const Window* w = world.get<Window>(e);
  return w && w->ime_enabled;
}

// Callers divide by this, so an entity without a Window component counts as unscaled.
float scale_of(ecs::World& world, ecs::Entity e) {
  const Window* w = world.get<Window>(e);
  return w ? w->resolution.scale() : 1.0f;
}

}  // namespace

// The cursor cache owns what make_cursor returned. An entry is null where creation failed.
SdlWindows::~SdlWindows() {
  for (auto& [_, c] : cursors)
    if (c) SDL_FreeCursor(c);
}

// Searches the windows by SDL's own ID. An empty result means the event belongs to a window not
// held here, and translate then writes no message for it.
std::optional<ecs::Entity> SdlWindows::entity_of(Uint32 window_id) const {
  for (const auto& [e, n] : windows)
    if (SDL_GetWindowID(n->sdl) == window_id) return e;
  return std::nullopt;
}

// Writes the held key press, if there is one. The modifiers message comes first because it copies
// the key, which the next call moves away. The reset is needed because a moved-from optional still
// counts as filled, and the next flush would send an empty key.
void flush_pending_key(ecs::World& world, SdlWindows& native) {
  if (!native.pending_key) return;
  world.write_message(KeyPressModifiers{*native.pending_key, native.pending_modifiers});
  write_window_event(world, std::move(*native.pending_key));
  native.pending_key.reset();
}

// Turns one SDL event into messages and reports what kind of arrival it was. A key press is not
// written at once but held in pending_key, since SDL sends the text it typed as a separate, later
// event. Whoever calls this must therefore flush the pending key after the last event, as the
// runner's poll does.
Translated translate(ecs::World& world, SdlWindows& native, const SDL_Event& event) {
  Translated out;
  // Zero means no wake event was registered. Returning before the flush keeps a wake that falls
  // between a key press and its text from parting the two.
  if (native.wake_event != 0 && event.type == native.wake_event) {
    out.user = true;
    return out;
  }
  // A key press keeps its place before everything but the text it typed.
  if (event.type != SDL_TEXTINPUT) flush_pending_key(world, native);
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const auto e = native.entity_of(event.key.windowID);
      if (!e) break;
      KeyboardInput k;
      k.key_code = key_code_of(event.key.keysym.scancode);
      k.logical_key = logical_key_of(event.key.keysym);
      k.state = event.type == SDL_KEYDOWN ? ButtonState::Pressed : ButtonState::Released;
      k.repeat = event.key.repeat != 0;
      k.window = *e;
      // The modifiers are taken from the event itself, so they are those held at the moment of the
      // press. A release can be written directly: any earlier press was flushed above, so the
      // order holds.
      if (k.state == ButtonState::Pressed) {
        const Uint16 mod = event.key.keysym.mod;
        native.pending_modifiers = {(mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0,
                                    (mod & KMOD_GUI) != 0};
        native.pending_key = std::move(k);
      } else
        write_window_event(world, std::move(k));
      out.window = true;
      break;
    }
    case SDL_TEXTINPUT: {
      const auto e = native.entity_of(event.text.windowID);
      if (!e) break;
      std::string text = event.text.text;
      // Text belongs to the held press only if it is for the same window, no composition is
      // running and the press has no text yet. The flush inside then empties pending_key, so a
      // further text event takes the other branch.
      if (native.pending_key && native.pending_key->window == *e && !native.composing &&
          !native.pending_key->text) {
        // Typed text corrects the provisional character: Shift+1 arrives as "1" and becomes "!".
        // Named keys keep their name, so the space bar stays "Space" and merely gains the text "
        // ".
        if (native.pending_key->logical_key.kind == Key::Kind::Character ||
            native.pending_key->logical_key.kind == Key::Kind::Unidentified)
          native.pending_key->logical_key = Key::character(text);
        native.pending_key->text = std::move(text);
        flush_pending_key(world, native);
      } else {
        // The press goes out before the commit to keep their order. A commit ends the composition
        // even when the window takes no input method messages.
        flush_pending_key(world, native);
        native.composing = false;
        if (ime_on(world, *e)) write_window_event(world, Ime{*e, Ime::Commit{std::move(text)}});
      }
      out.window = true;
      break;
    }
    case SDL_TEXTEDITING: {
      const auto e = native.entity_of(event.edit.windowID);
      if (!e) break;
      Ime::Preedit p;
      p.value = event.edit.text;
      // Without text, or with a negative start, the preedit carries no cursor.
      if (!p.value.empty() && event.edit.start >= 0) {
        const std::size_t a = byte_offset(p.value, event.edit.start);
        // For "aéb" with start 1 and length 2 the range is bytes 1 to 4. A negative length counts
        // as zero and gives an empty range.
        p.cursor = std::pair{a, byte_offset(p.value, event.edit.start + std::max(event.edit.length, 0))};
      }
      // An empty preedit means the composition has ended, so the next text may join a key press
      // again.
      native.composing = !p.value.empty();
      if (ime_on(world, *e)) write_window_event(world, Ime{*e, std::move(p)});
      out.window = true;
      break;
    }
    case SDL_MOUSEMOTION: {
      const auto e = native.entity_of(event.motion.windowID);
      if (!e) break;
      const float s = scale_of(world, *e);
      // The component keeps the position as SDL gave it, while the message divides by the scale: x
      // = 300 at scale 2 is stored as 300 and sent as 150. The relative motion is divided too.
      set_cursor_position(world, *e, std::pair{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
      write_window_event(world, CursorMoved{*e, static_cast<float>(event.motion.x) / s, static_cast<float>(event.motion.y) / s,
                                      std::pair{static_cast<float>(event.motion.xrel) / s,
                                                static_cast<float>(event.motion.yrel) / s}});
      out.window = true;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const auto e = native.entity_of(event.button.windowID);
      if (!e) break;
      write_window_event(world, MouseButtonInput{mouse_button_of(event.button.button),
                                           event.type == SDL_MOUSEBUTTONDOWN ? ButtonState::Pressed : ButtonState::Released,
                                           *e});
      out.window = true;
      break;
    }
    case SDL_MOUSEWHEEL: {
      const auto e = native.entity_of(event.wheel.windowID);
      if (!e) break;
      // SDL marks natural scrolling as flipped and reports reversed values; the factor turns them
      // back, so 1.0 becomes -1.0.
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      write_window_event(world, MouseWheel{MouseScrollUnit::Line, event.wheel.preciseX * flip, event.wheel.preciseY * flip, *e});
      out.window = true;
      break;
    }
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: {
      const auto e = native.entity_of(event.drop.windowID);
      // The receiver of SDL_DROPFILE owns the file string and must free it, even when the window
      // is unknown. The begin and complete events carry no path to report and write nothing.
      if (!e || event.type != SDL_DROPFILE || !event.drop.file) {
        if (event.type == SDL_DROPFILE && event.drop.file) SDL_free(event.drop.file);
        break;
      }
      // SDL tells of the drop only: "hovered" comes with it, at the cursor.
      std::optional<std::pair<float, float>> at;
      // The mouse position is in desktop coordinates, so the window's origin is subtracted before
      // scaling: 500 - 200 at scale 2 gives 150. If SDL no longer knows the window, the position
      // stays empty.
      int gx = 0, gy = 0, wx = 0, wy = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      if (SDL_Window* w = SDL_GetWindowFromID(event.drop.windowID)) {
        SDL_GetWindowPosition(w, &wx, &wy);
        const float s = scale_of(world, *e);
        at = std::pair{static_cast<float>(gx - wx) / s, static_cast<float>(gy - wy) / s};
      }
      // Copied before the free, as both messages below need the path.
      const std::string path = event.drop.file;
      SDL_free(event.drop.file);
      write_window_event(world, FileDragAndDrop{FileDragAndDrop::Kind::HoveredFile, *e, path, at});
      write_window_event(world, FileDragAndDrop{FileDragAndDrop::Kind::DroppedFile, *e, path, at});
      out.window = true;
      break;
    }
    // Sets no arrival flag, unlike the window events below.
    case SDL_DISPLAYEVENT: refresh_monitors(world, native); break;
    case SDL_WINDOWEVENT: {
      const auto e = native.entity_of(event.window.windowID);
      if (!e) break;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: resized(world, native, event.window); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          const bool focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          // The applied record changes together with the component, as in resized, so the two
          // agree about a focus change that came from the window system.
          if (auto w = world.get_mut<Window>(*e); w && w->read().focused != focused) {
            (*w)->focused = focused;
            native.windows[*e]->applied.focused = focused;
          }
          write_window_event(world, WindowFocused{*e, focused});
          // An optional, so that losing focus (false) differs from an event that says nothing
          // about focus.
          out.focused = focused;
          // A composition does not outlive the focus. Were the flag left set, the next key press
          // would not be joined with its text.
          if (!focused) native.composing = false;
          break;
        }
        case SDL_WINDOWEVENT_CLOSE: write_window_event(world, WindowCloseRequested{*e}); break;
        case SDL_WINDOWEVENT_LEAVE:
          // No position remains once the mouse has left.
          set_cursor_position(world, *e, std::nullopt);
          write_window_event(world, CursorLeft{*e});
          break;
        default: break;
      }
      // Set for each event of a known window, even a kind that wrote no message.
      out.window = true;
      break;
    }
    // Concerns the whole program, so no window is looked up.
    case SDL_QUIT:
      world.write_message(QuitRequested{});
      out.window = true;
      break;
    default: break;
  }
  return out;
}

namespace {

// A 16 × 16 hand, open ("grab") or closed ("grabbing"): X's cursor font has
// neither, so they are drawn here, black outline over white.
SDL_Cursor* hand_cursor(bool closed) {
  // In these drawings X is black, a dot is white and a space is transparent. Each row must be 16
  // characters long, because the loop below reads that many without checking.
  static constexpr std::array<const char*, 16> open_hand{
      "      XX        ", "   XX.XXXX      ", "  X..XX..X.X    ", "  X..X..X..X.X  ",
      "   X..X..X..XX.X", "   X..X..X..X..X", " XX X.......X..X", "X..XX.........X ",
      "X...X........X  ", " X...........X  ", "  X..........X  ", "  X.........X   ",
      "   X........X   ", "    X......X    ", "     X.....X    ", "     X.....X    "};
  static constexpr std::array<const char*, 16> closed_hand{
      "                ", "                ", "                ", "    XX XX XX    ",
      "   X..X..X..XX  ", "   X........X.X ", "    X.........X ", "   XX.........X ",
      "  X..........X  ", "  X..........X  ", "  X.........X   ", "   X........X   ",
      "    X......X    ", "     X.....X    ", "     X.....X    ", "                "};
  const auto& rows = closed ? closed_hand : open_hand;
  // SDL_PIXELFORMAT_RGBA32 means red, green, blue, alpha in byte order on any machine, which lets
  // the loop write single bytes.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  auto* px = static_cast<std::uint8_t*>(s->pixels);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Rows are stepped by the pitch, which may exceed the 64 bytes of 16 pixels.
      std::uint8_t* p = px + y * s->pitch + x * 4;
      const char c = rows[static_cast<std::size_t>(y)][x];
      const std::uint8_t v = c == '.' ? 255 : 0;
      // X gives 0, 0, 0, 255; a dot gives 255 four times; a space gives four zeros.
      p[0] = p[1] = p[2] = v;
      p[3] = c == ' ' ? 0 : 255;
    }
  // The hotspot is the middle of the hand. SDL keeps its own copy of the pixels, so the surface
  // can be freed even though the cursor lives on.
  SDL_Cursor* cursor = SDL_CreateColorCursor(s, 8, 8);
  SDL_FreeSurface(s);
  return cursor;
}

// Makes a new cursor that the caller owns, or null if SDL fails. Hidden also gets the arrow,
// because the hiding itself is done by SDL_ShowCursor in sync_cursor_and_ime.
SDL_Cursor* make_cursor(SystemCursor c) {
  auto sys = [](SDL_SystemCursor id) { return SDL_CreateSystemCursor(id); };
  switch (c) {
    case SystemCursor::Default: case SystemCursor::Hidden: return sys(SDL_SYSTEM_CURSOR_ARROW);
    case SystemCursor::Pointer: return sys(SDL_SYSTEM_CURSOR_HAND);
    case SystemCursor::Text: return sys(SDL_SYSTEM_CURSOR_IBEAM);
    case SystemCursor::Crosshair: return sys(SDL_SYSTEM_CURSOR_CROSSHAIR);
    case SystemCursor::Wait: return sys(SDL_SYSTEM_CURSOR_WAIT);
    case SystemCursor::Progress: return sys(SDL_SYSTEM_CURSOR_WAITARROW);
    case SystemCursor::Move: return sys(SDL_SYSTEM_CURSOR_SIZEALL);
    case SystemCursor::NotAllowed: return sys(SDL_SYSTEM_CURSOR_NO);
    case SystemCursor::EwResize: return sys(SDL_SYSTEM_CURSOR_SIZEWE);
    case SystemCursor::NsResize: return sys(SDL_SYSTEM_CURSOR_SIZENS);
    case SystemCursor::NwseResize: return sys(SDL_SYSTEM_CURSOR_SIZENWSE);
    case SystemCursor::NeswResize: return sys(SDL_SYSTEM_CURSOR_SIZENESW);
    case SystemCursor::Grab: return hand_cursor(false);
    case SystemCursor::Grabbing: return hand_cursor(true);
  }
  return nullptr;
}

}  // namespace

// Compares the wanted state with what was last given to SDL, in shown_cursor and ime_area, so
// repeated calls without a change leave SDL's cursor and text area alone.
void sync_cursor_and_ime(ecs::World& world, SdlWindows& native) {
  // One cursor for all windows: the one under the mouse decides.
  std::optional<ecs::Entity> under;
  // With the mouse over none of our windows, under stays empty and the default cursor is wanted. A
  // window without CursorIcon, or with a name not recognised, gets the default too.
  if (SDL_Window* w = SDL_GetMouseFocus()) under = native.entity_of(SDL_GetWindowID(w));
  SystemCursor want = SystemCursor::Default;
  if (under)
    if (const auto* icon = world.get<CursorIcon>(*under))
      want = cursor_for_css_name(icon->name).value_or(SystemCursor::Default);
  const int key = static_cast<int>(want);
  if (key != native.shown_cursor) {
    // Cursors are made on first use and kept for later changes. If creation fails the previous
    // shape stays, and shown_cursor is still updated, so the attempt is not repeated until another
    // cursor has been wanted in between.
    auto& slot = native.cursors[key];
    if (!slot) slot = make_cursor(want);
    if (slot) SDL_SetCursor(slot);
    SDL_ShowCursor(want == SystemCursor::Hidden ? SDL_DISABLE : SDL_ENABLE);
    native.shown_cursor = key;
  }
  // The input method places its box by the focused window's caret area.
  for (auto [e, desc] : world.query<ecs::Entity, const Window>()) {
    // The first focused window with its input method on decides, and the loop ends there whether
    // or not its area changed.
    if (!desc.focused || !desc.ime_enabled) continue;
    if (native.ime_area == desc.ime_position) break;
    // The area is logical while SDL gets scaled whole numbers, rounded to nearest: 10.4 at scale
    // 1.5 is 15.6 and becomes 16.
    const float s = desc.resolution.scale();
    SDL_Rect r{static_cast<int>(std::lround(desc.ime_position.x * s)), static_cast<int>(std::lround(desc.ime_position.y * s)),
               static_cast<int>(std::lround(desc.ime_position.width * s)),
               static_cast<int>(std::lround(desc.ime_position.height * s))};
    SDL_SetTextInputRect(&r);
    native.ime_area = desc.ime_position;
    break;
  }
}

void install_runner(ecs::App& app) {
  const Uint32 wake = SDL_RegisterEvents(1);
  // SDL returns this value when no user event numbers are left. No runner is set in that case.
  if (wake == static_cast<Uint32>(-1)) {
    ecs::log::error("window: no SDL user event for waking the event loop; frames run headless");
    return;
  }
  // SdlWindows must already be a resource here for translate to recognise the wake event.
  if (auto* native = app.world().get_resource<SdlWindows>()) native->wake_event = wake;
  app.init_resource<ecs::EventLoopSettings>();
  // A proxy already present is kept, since the runner builds its loop from the one it finds in the
  // world.
  if (!app.world().contains_resource<ecs::EventLoopProxy>())
    app.insert_resource(ecs::EventLoopProxy(std::make_shared<ecs::detail::LoopInbox>()));
  // The wake number is captured by value, as the runner is called after this function has
  // returned.
  app.set_runner([wake](ecs::App& a) -> std::uint8_t {
    const auto* proxy = a.world().get_resource<ecs::EventLoopProxy>();
    ecs::EventLoop loop = proxy ? ecs::EventLoop(*proxy) : ecs::EventLoop();
    ecs::LoopBackend backend;
    // Empties SDL's queue and merges the results: one window or user event among many is enough to
    // set its flag, while for focus the last report wins.
    backend.poll = [](ecs::App& app2) {
      ecs::LoopBackend::Arrived arrived;
      auto* native = app2.world().get_resource<SdlWindows>();
      if (!native) return arrived;
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
        const Translated t = translate(app2.world(), *native, event);
        arrived.window = arrived.window || t.window;
        arrived.user = arrived.user || t.user;
        if (t.focused) arrived.focused = t.focused;
      }
      // A press that was last in the queue has no text waiting, so it goes out in this poll
      // instead of lingering until the next.
      flush_pending_key(app2.world(), *native);
      return arrived;
    };
    backend.wait = [&a](ecs::Instant deadline) {
      // Rounded up, so 0.4 ms left waits 1 ms; rounding down would give 0 and make the loop spin
      // until the deadline. The cap of 1 << 30 ms, about twelve days, keeps a far deadline within
      // an int.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - a.clock().now()).count();
      if (left <= 0) return;
      // Peeks only: the next poll translates what arrived.
      SDL_PumpEvents();
      // SDL_PeepEvents does not gather input itself, hence the pump before it. An event already
      // queued ends the wait at once and stays in the queue.
      if (SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
      (void)SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>(left, 1 << 30)));
    };
    // SDL allows pushing events from other threads, and a pushed event ends a wait in progress.
    // translate knows it by its type alone and reports it as a user arrival.
    backend.notify = [wake] {
      SDL_Event e{};
      e.type = wake;
      (void)SDL_PushEvent(&e);
    };
    loop.set_backend(std::move(backend));
    return loop.run(a);
  });
}

}  // namespace window::detail

namespace window {

namespace {

// Null when there is no SdlWindows resource, when the entity has no entry, or when the entry is
// empty; post_key and post_text then return false.
SDL_Window* sdl_window_of(ecs::World& world, ecs::Entity window) {
  auto* native = world.get_resource<detail::SdlWindows>();
  if (!native) return nullptr;
  const auto found = native->windows.find(window);
  return found == native->windows.end() || !found->second ? nullptr : found->second->sdl;
}

// Inverts key_code_of by trying the scancodes in rising order, so the two cannot drift apart.
// Unidentified is answered first because many scancodes map to it, and the search would return the
// first of them as if it were the key.
SDL_Scancode scancode_of(KeyCode code) {
  if (code == KeyCode::Unidentified) return SDL_SCANCODE_UNKNOWN;
  for (int s = SDL_SCANCODE_A; s < SDL_NUM_SCANCODES; ++s)
    if (detail::key_code_of(static_cast<SDL_Scancode>(s)) == code) return static_cast<SDL_Scancode>(s);
  return SDL_SCANCODE_UNKNOWN;
}

void push_text(SDL_Window* sdl, std::string_view text) {
  // SDL's text events hold 31 bytes; longer text goes in pieces cut at
  // character boundaries.
  constexpr std::size_t kRoom = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
  while (!text.empty()) {
    // text[n] would open the next piece; if it is a continuation byte, the cut moves back to the
    // start of that character. With 30 ASCII bytes followed by "é", n goes from 31 to 30 and "é"
    // opens the next piece. In valid UTF-8 this steps back at most three bytes.
    std::size_t n = std::min(text.size(), kRoom);
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // Zeroed first, so the byte after the copied text ends the string.
    SDL_Event e{};
    e.text.type = SDL_TEXTINPUT;
    e.text.timestamp = SDL_GetTicks();
    e.text.windowID = SDL_GetWindowID(sdl);
    std::memcpy(e.text.text, text.data(), n);
    (void)SDL_PushEvent(&e);
    text.remove_prefix(n);
  }
}

}  // namespace

// Puts the key into SDL's queue instead of writing messages, so it passes through translate just
// as real input does. The result tells only whether the window was found; the messages appear with
// the next poll.
bool post_key(ecs::World& world, const KeyboardInput& key, KeyModifiers held) {
  SDL_Window* sdl = sdl_window_of(world, key.window);
  if (!sdl) return false;
  const bool down = key.state == ButtonState::Pressed;
  SDL_Event e{};
  e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  e.key.windowID = SDL_GetWindowID(sdl);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = key.repeat ? 1 : 0;
  e.key.keysym.scancode = scancode_of(key.key_code);
  e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
  // When the layout has no keycode for the scancode, a logical key of one byte, thus ASCII, serves
  // as the keycode itself, as "a" gives 97.
  if (e.key.keysym.sym == SDLK_UNKNOWN && key.logical_key.kind == Key::Kind::Character &&
      key.logical_key.value.size() == 1)
    e.key.keysym.sym = static_cast<unsigned char>(key.logical_key.value[0]);
  // The left-hand bits suffice, as translate tests masks that cover both sides.
  Uint16 mod = 0;
  if (held.control) mod |= KMOD_LCTRL;
  if (held.shift) mod |= KMOD_LSHIFT;
  if (held.alt) mod |= KMOD_LALT;
  if (held.super) mod |= KMOD_LGUI;
  e.key.keysym.mod = mod;
  (void)SDL_PushEvent(&e);
  // Queued right after the press, so translate can join the text to it. A release carries none.
  if (down && key.text && !key.text->empty()) push_text(sdl, *key.text);
  return true;
}

// Text without a key: with no press pending, translate delivers it as an Ime commit, and only to a
// window whose input method is on.
bool post_text(ecs::World& world, ecs::Entity window, std::string_view text) {
  SDL_Window* sdl = sdl_window_of(world, window);
  if (!sdl) return false;
  push_text(sdl, text);
  return true;
}

}  // namespace window
