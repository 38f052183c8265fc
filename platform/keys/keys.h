#pragma once
// The keys a web-app window answers before its page sees them, and the zoom
// levels they step through.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// X keysyms (the values GDK's key names stand for), so that deciding needs
// no toolkit.
namespace keysym {
inline constexpr std::uint32_t kF5 = 0xffc2;
inline constexpr std::uint32_t kF11 = 0xffc8;
inline constexpr std::uint32_t kLeft = 0xff51;
inline constexpr std::uint32_t kRight = 0xff53;
inline constexpr std::uint32_t kKpLeft = 0xff96;
inline constexpr std::uint32_t kKpRight = 0xff98;
inline constexpr std::uint32_t kKpAdd = 0xffab;
inline constexpr std::uint32_t kKpSubtract = 0xffad;
inline constexpr std::uint32_t kKp0 = 0xffb0;
inline constexpr std::uint32_t kKpInsert = 0xff9e;  // keypad 0 without Num Lock
inline constexpr std::uint32_t kPlus = 0x2b;
inline constexpr std::uint32_t kEqual = 0x3d;
inline constexpr std::uint32_t kMinus = 0x2d;
inline constexpr std::uint32_t kUnderscore = 0x5f;
inline constexpr std::uint32_t k0 = 0x30;
inline constexpr std::uint32_t kR = 0x52;
inline constexpr std::uint32_t kr = 0x72;
inline constexpr std::uint32_t kP = 0x50;
inline constexpr std::uint32_t kp = 0x70;
inline constexpr std::uint32_t kF = 0x46;
inline constexpr std::uint32_t kf = 0x66;
inline constexpr std::uint32_t kQ = 0x51;
inline constexpr std::uint32_t kq = 0x71;
inline constexpr std::uint32_t kW = 0x57;
inline constexpr std::uint32_t kw = 0x77;
}  // namespace keysym

enum class KeyAction {
  None,
  Reload,
  ReloadBypassingCache,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Back,
  Forward,
  Print,
  Find,
  FullScreen,
  Close,  // as the window's close button: whatever asks first still asks
};

struct KeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
};

KeyAction key_action(std::uint32_t keyval, KeyModifiers modifiers);

// The extra buttons of a mouse (8 and 9 on X) step through history; every
// other button is the page's.
KeyAction button_action(unsigned button);

inline constexpr double kMinZoom = 0.3;
inline constexpr double kMaxZoom = 3.0;

// The next zoom level up (`steps` > 0) or down from `current`, on the
// usual browser ladder from 30 % to 300 %; a level between two rungs goes
// to the nearer rung in that direction.
double zoom_step(double current, int steps);

// The zoom level as the profile keeps it between runs: a decimal number and
// a newline. Reading gives nullopt for anything else, and brings a level
// out of bounds back within them.
std::string zoom_level_text(double level);
std::optional<double> zoom_level_from_text(std::string_view text);

}  // namespace orvane::platform
