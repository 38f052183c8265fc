#pragma once
// The keys a web-app window answers before its page sees them, and the zoom
// levels they step through.
#include <cstdint>

namespace orvane::platform {

// X keysyms (the values GDK's key names stand for), so that deciding needs
// no toolkit.
namespace keysym {
inline constexpr std::uint32_t kF5 = 0xffc2;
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
}  // namespace keysym

enum class KeyAction {
  None,
  Reload,
  ReloadBypassingCache,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Back,
  Forward
};

struct KeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
};

KeyAction key_action(std::uint32_t keyval, KeyModifiers modifiers);

inline constexpr double kMinZoom = 0.3;
inline constexpr double kMaxZoom = 3.0;

// The next zoom level up (`steps` > 0) or down from `current`, on the
// usual browser ladder from 30 % to 300 %; a level between two rungs goes
// to the nearer rung in that direction.
double zoom_step(double current, int steps);

}  // namespace orvane::platform
