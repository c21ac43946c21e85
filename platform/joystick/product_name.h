#pragma once
// A controller's product name as an 8-bit string (as the multimedia joystick interface gives it)
// turned into the program's UTF-8 text.
#include <cstddef>
#include <string>

namespace joystick {

// Each byte up to the first NUL (at most `size` bytes) becomes the character of the same code:
// bytes 0x80 to 0xFF become U+0080 to U+00FF.
std::string ProductNameText(const char* bytes, std::size_t size);

}  // namespace joystick
