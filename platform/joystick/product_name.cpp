/*
 * Turns each byte into one or two UTF-8 bytes, stopping at the size limit before it looks for a
 * NUL.
 */
#include "joystick/product_name.h"

namespace joystick {

std::string ProductNameText(const char* bytes, std::size_t size) {
  std::string name;
  for (std::size_t i = 0; i < size && bytes[i] != '\0'; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      name += static_cast<char>(byte);
    } else {
      // 0xE9 becomes 0xC3 0xA9.
      name += static_cast<char>(0xC0 | (byte >> 6));
      name += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return name;
}

}  // namespace joystick
