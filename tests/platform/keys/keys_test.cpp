/*
 * Checks the pure functions behind the window's shortcuts: key_action and button_action choose a
 * KeyAction, zoom_step moves a zoom level, and zoom_level_text with zoom_level_from_text store it
 * and read it back. Each test runs a table of inputs against expected results and needs no window.
 * The rows for None matter as much as the others, since they keep plain typing and unclaimed
 * combinations from triggering an action.
 */
#include "platform/keys/keys.h"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(KeyActions, MapsTheWindowsKeys) {
  using A = KeyAction;
  namespace k = keysym;
  // The flags stand in the order control, shift, alt; swapping two would silently change what the
  // rows mean.
  constexpr KeyModifiers none{}, ctrl{true, false, false}, shift{false, true, false},
      alt{false, false, true}, ctrl_shift{true, true, false}, ctrl_alt{true, false, true},
      alt_shift{false, true, true};
  // Shift can change the key value itself: on many layouts plus is Shift with the equals key, so
  // Ctrl with plus zooms in with or without Shift. Keypad 0 reports Insert when Num Lock is off,
  // hence its row.
  struct Case {
    std::uint32_t key;
    KeyModifiers mods;
    KeyAction action;
  } cases[] = {
      {k::kF5, none, A::Reload},
      {k::kF5, shift, A::ReloadBypassingCache},
      {k::kF5, ctrl, A::None},
      {k::kr, ctrl, A::Reload},
      {k::kR, ctrl, A::Reload},  // Caps Lock
      {k::kR, ctrl_shift, A::ReloadBypassingCache},
      {k::kr, ctrl_shift, A::ReloadBypassingCache},
      {k::kr, none, A::None},  // typing an "r"
      {k::kr, ctrl_alt, A::None},
      {k::kPlus, ctrl_shift, A::ZoomIn},
      {k::kPlus, ctrl, A::ZoomIn},
      {k::kEqual, ctrl, A::ZoomIn},
      {k::kKpAdd, ctrl, A::ZoomIn},
      {k::kPlus, none, A::None},
      {k::kMinus, ctrl, A::ZoomOut},
      {k::kUnderscore, ctrl_shift, A::ZoomOut},
      {k::kKpSubtract, ctrl, A::ZoomOut},
      {k::k0, ctrl, A::ZoomReset},
      {k::kKp0, ctrl, A::ZoomReset},
      {k::kKpInsert, ctrl, A::ZoomReset},
      {k::k0, ctrl_shift, A::None},
      {k::k0, none, A::None},
      {k::kLeft, alt, A::Back},
      {k::kKpLeft, alt, A::Back},
      {k::kRight, alt, A::Forward},
      {k::kKpRight, alt, A::Forward},
      {k::kLeft, none, A::None},  // moving the caret
      {k::kLeft, ctrl, A::None},
      {k::kLeft, alt_shift, A::None},
      {k::kF5, alt, A::None},
      {k::kp, ctrl, A::Print},
      {k::kP, ctrl, A::Print},
      {k::kp, ctrl_shift, A::None},
      {k::kp, none, A::None},
      {k::kp, alt, A::None},
      {k::kf, ctrl, A::Find},
      {k::kF, ctrl, A::Find},
      {k::kf, ctrl_shift, A::None},
      {k::kf, none, A::None},  // typing an "f"
      {k::kF11, none, A::FullScreen},
      {k::kF11, ctrl, A::None},
      {k::kF11, shift, A::None},
      {k::kF11, alt, A::None},
      {k::kq, ctrl, A::Close},
      {k::kQ, ctrl, A::Close},
      {k::kw, ctrl, A::Close},
      {k::kW, ctrl, A::Close},
      {k::kw, ctrl_shift, A::None},
      {k::kq, ctrl_alt, A::None},
      {k::kw, none, A::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(key_action(c.key, c.mods), c.action)
        << std::hex << c.key << " ctrl " << c.mods.control << " shift " << c.mods.shift << " alt "
        << c.mods.alt;
}

TEST(KeyActions, OnlyTheExtraMouseButtonsStepThroughHistory) {
  struct Case {
    unsigned button;
    KeyAction action;
  } cases[] = {{1, KeyAction::None},    {2, KeyAction::None}, {3, KeyAction::None},
               {4, KeyAction::None},    {7, KeyAction::None}, {8, KeyAction::Back},
               {9, KeyAction::Forward}, {10, KeyAction::None}};
  for (const auto& c : cases) EXPECT_EQ(button_action(c.button), c.action) << c.button;
}

TEST(KeyActions, ZoomClimbsTheLadderAndStaysWithinBounds) {
  // A level between rungs goes to the next rung in the direction asked: 1.05 gives 1.1 or 1.0. One
  // within rounding of a rung counts as on it, so 1.0999 steps up to 1.25. Out of bounds, the
  // level is clamped before stepping: 5.0 becomes 3.0, then one down is 2.5. Zero steps only
  // clamp.
  struct Case {
    double from;
    int steps;
    double to;
  } cases[] = {
      {1.0, 1, 1.1},  {1.0, -1, 0.9},  {1.1, 1, 1.25},    {0.9, -1, 0.8}, {1.0, 3, 1.5},
      {1.0, -4, 0.5}, {1.0, 20, 3.0},  {1.0, -20, 0.3},   {3.0, 1, 3.0},  {0.3, -1, 0.3},
      {1.05, 1, 1.1}, {1.05, -1, 1.0}, {1.0999, 1, 1.25}, {5.0, -1, 2.5}, {0.1, 1, 0.5},
      {0.1, 0, 0.3},  {9.0, 0, 3.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(zoom_step(c.from, c.steps), c.to) << c.from << " by " << c.steps;
}

TEST(KeyActions, ZoomLevelIsKeptAsTextAndReadBackWithinBounds) {
  // Compared exactly, so a level must survive the trip through text without drifting.
  for (double level : {0.3, 0.67, 1.0, 1.1, 1.25, 2.5, 3.0})
    EXPECT_EQ(zoom_level_from_text(zoom_level_text(level)), level) << level;
  EXPECT_EQ(zoom_level_text(1.25), "1.25\n");
  // A positive number out of bounds is clamped, as 9 to 3.0, but zero, negatives and malformed
  // text give no level at all. One trailing newline is accepted, two are not.
  struct Case {
    const char* text;
    std::optional<double> level;
  } cases[] = {
      {"1.5", 1.5},
      {"1.5\n", 1.5},
      {"9", 3.0},
      {"0.01\n", 0.3},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"1,5", std::nullopt},
      {"1.5x", std::nullopt},
      {" 1.5", std::nullopt},
      {"1.5\n\n", std::nullopt},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e999", std::nullopt},
      {"11111111111111111", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(zoom_level_from_text(c.text), c.level) << c.text;
}

}  // namespace
}  // namespace orvane::platform
