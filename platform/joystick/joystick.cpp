// Placeholder until the joystick facility lands: no controller is found.
#include "joystick/joystick.h"

namespace joystick {
void Init() {}
int ControllerCount() { return 0; }
std::string ControllerName(int) { return {}; }
int PressCount(int, int) { return 0; }
}  // namespace joystick
