#pragma once
// The capability rule of the reads of Windows' multimedia joystick interface. The interface
// documents its position queries (joyGetPos, joyGetPosEx) as failing with JOYERR_UNPLUGGED for
// an ID whose controller is not connected, and joyGetNumDevs's documentation names the position
// query as the way to learn whether a joystick is attached; the capability query (joyGetDevCaps)
// reports no such thing. So the position query alone notices a controller that went, and the
// capabilities need not be asked again while reads succeed: they are asked for at a port's first
// read (an ID that gives none is read no further) and again only after a read failed (the
// controller gone; another may come back under the same ID); in between, the capabilities found
// are kept and the read is the position query alone.
//
// This part knows no device: both queries are given. One reader at a time.
#include <cstdint>
#include <functional>
#include <optional>

namespace joystick {

template <typename Capabilities>
class KeptCapabilities {
 public:
  // The capability query: the capabilities, or nothing when the controller does not answer.
  using Query = std::function<std::optional<Capabilities>()>;
  // The position query of the controller with those capabilities: the buttons down (bit i is
  // button i), or nothing when it fails.
  using Read = std::function<std::optional<std::uint32_t>(const Capabilities&)>;

  // One read: the capabilities kept, or else queried (nothing when they cannot be had, and no
  // position query then), then the position. A failed position query forgets the capabilities.
  std::optional<std::uint32_t> ReadButtons(const Query& query, const Read& read) {
    if (!kept_) kept_ = query();
    if (!kept_) return std::nullopt;
    const std::optional<std::uint32_t> buttons = read(*kept_);
    if (!buttons) kept_.reset();
    return buttons;
  }

  // The capabilities kept: nothing before the first read and after a failed one.
  const std::optional<Capabilities>& Kept() const { return kept_; }

 private:
  std::optional<Capabilities> kept_;
};

}  // namespace joystick
