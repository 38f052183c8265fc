#include "platform/keys/keys.h"

#include <array>

namespace orvane::platform {

KeyAction key_action(std::uint32_t keyval, KeyModifiers m) {
  using namespace keysym;
  if (m.alt) {
    if (m.control || m.shift) return KeyAction::None;
    if (keyval == kLeft || keyval == kKpLeft) return KeyAction::Back;
    if (keyval == kRight || keyval == kKpRight) return KeyAction::Forward;
    return KeyAction::None;
  }
  if (keyval == kF5 && !m.control)
    return m.shift ? KeyAction::ReloadBypassingCache : KeyAction::Reload;
  if (!m.control) return KeyAction::None;
  switch (keyval) {
    case kr:
    case kR:
      return m.shift ? KeyAction::ReloadBypassingCache : KeyAction::Reload;
    // "+" needs Shift on most layouts; "=" shares its key.
    case kPlus:
    case kEqual:
    case kKpAdd:
      return KeyAction::ZoomIn;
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

double zoom_step(double current, int steps) {
  static constexpr std::array<double, 13> kLadder{0.3,  0.5, 0.67, 0.8, 0.9, 1.0, 1.1,
                                                  1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
  constexpr double kSlack = 0.001;  // levels read back from the engine are not exact
  double level = current < kMinZoom ? kMinZoom : current > kMaxZoom ? kMaxZoom : current;
  for (; steps > 0; --steps) {
    double up = kLadder.back();
    for (double rung : kLadder)
      if (rung > level + kSlack) {
        up = rung;
        break;
      }
    level = up;
  }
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

}  // namespace orvane::platform
