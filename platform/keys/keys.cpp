/*
 * Maps key values and mouse button numbers to a KeyAction, and computes zoom levels and their text
 * form. The functions keep no state and call no toolkit; the caller carries out the action. None
 * means the event is not claimed here.
 */
#include "platform/keys/keys.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace orvane::platform {

KeyAction key_action(std::uint32_t keyval, KeyModifiers m) {
  using namespace keysym;
  // Alt is settled first, so Alt+F5 or Alt+F11 gives None instead of reaching the checks below.
  if (m.alt) {
    if (m.control || m.shift) return KeyAction::None;
    if (keyval == kLeft || keyval == kKpLeft) return KeyAction::Back;
    if (keyval == kRight || keyval == kKpRight) return KeyAction::Forward;
    return KeyAction::None;
  }
  if (keyval == kF5 && !m.control)
    return m.shift ? KeyAction::ReloadBypassingCache : KeyAction::Reload;
  if (keyval == kF11 && !m.control && !m.shift) return KeyAction::FullScreen;
  if (!m.control) return KeyAction::None;
  switch (keyval) {
    // Upper case too: Caps Lock leaves Ctrl+P the same key. With Shift
    // held they are other keys, left to the page.
    case kp:
    case kP:
      return m.shift ? KeyAction::None : KeyAction::Print;
    case kf:
    case kF:
      return m.shift ? KeyAction::None : KeyAction::Find;
    case kq:
    case kQ:
    case kw:
    case kW:
      return m.shift ? KeyAction::None : KeyAction::Close;
    case kr:
    case kR:
      return m.shift ? KeyAction::ReloadBypassingCache : KeyAction::Reload;
    // "+" needs Shift on most layouts; "=" shares its key.
    case kPlus:
    case kEqual:
    case kKpAdd:
      return KeyAction::ZoomIn;
    // Shift is not tested, since underscore is often the shifted minus.
    case kMinus:
    case kUnderscore:
    case kKpSubtract:
      return KeyAction::ZoomOut;
    case k0:
    case kKp0:
    case kKpInsert:
      return m.shift ? KeyAction::None : KeyAction::ZoomReset;
    default:
      return KeyAction::None;
  }
}

KeyAction button_action(unsigned button) {
  switch (button) {
    case 8:
      return KeyAction::Back;
    case 9:
      return KeyAction::Forward;
    default:
      return KeyAction::None;
  }
}

double zoom_step(double current, int steps) {
  static constexpr std::array<double, 13> kLadder{0.3,  0.5, 0.67, 0.8, 0.9, 1.0, 1.1,
                                                  1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
  // Without it, 1.0999 read back for the rung 1.1 would step up to 1.1 again; with it the next
  // rung is 1.25.
  constexpr double kSlack = 0.001;  // levels read back from the engine are not exact
  double level = current < kMinZoom ? kMinZoom : current > kMaxZoom ? kMaxZoom : current;
  for (; steps > 0; --steps) {
    // Stays the result when no rung is higher, so stepping up from 3.0 gives 3.0.
    double up = kLadder.back();
    for (double rung : kLadder)
      if (rung > level + kSlack) {
        up = rung;
        break;
      }
    level = up;
  }
  // Runs only for negative steps, as the loop above stops at zero: 1.2 with -2 goes to 1.1, then
  // 1.0.
  for (; steps < 0; ++steps) {
    double down = kLadder.front();
    for (auto it = kLadder.rbegin(); it != kLadder.rend(); ++it)
      if (*it < level - kSlack) {
        down = *it;
        break;
      }
    level = down;
  }
  return level;
}

std::string zoom_level_text(double level) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g\n", level);
  return text;
}

std::optional<double> zoom_level_from_text(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty() || text.size() > 16) return std::nullopt;
  double level = 0;
  // The C locale's decimal point whatever the user's locale says.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
  // Trailing characters, as in "1.5x", leave end short of the text. from_chars also accepts "inf"
  // and "nan", hence isfinite. Zero and negatives are refused, not clamped, while 0.1 becomes 0.3
  // and 9 becomes 3.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(level) ||
      level <= 0)
    return std::nullopt;
  return level < kMinZoom ? kMinZoom : level > kMaxZoom ? kMaxZoom : level;
}

}  // namespace orvane::platform
