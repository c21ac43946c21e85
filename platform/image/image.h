#pragma once
// Image facility: files embedded in the executable, served by name, and pictures decoded by
// their content (JPEG through libjpeg).
#include <cstddef>
#include <memory>
#include <string>

#include "image/picture.h"

namespace image {

// Registers bytes carried in the executable under a name (compared exactly, case included).
// The bytes are used in place: they must stay where they are for the life of the process.
// False when the name is registered already; the first registration stays.
bool RegisterEmbedded(const std::string& name, const unsigned char* bytes, std::size_t length);

// A read-only stream over the bytes of one embedded file, starting at its first byte.
class EmbeddedStream {
 public:
  EmbeddedStream(const unsigned char* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

  // Copies up to `count` bytes from the current position on and moves past them; fewer (down
  // to none) at the end of the file.
  std::size_t Read(void* into, std::size_t count);
  // Moves to a position between 0 and the length (the end); false, and no move, beyond it.
  bool Seek(std::size_t position);
  std::size_t Position() const { return position_; }
  std::size_t Length() const { return length_; }
  bool AtEnd() const { return position_ == length_; }

 private:
  const unsigned char* bytes_;
  std::size_t length_;
  std::size_t position_ = 0;
};

enum class OpenMode { Read, Write };

// Opens an embedded file by its exact name. Nothing for an unknown name, and nothing for
// writing: embedded files are read-only.
std::unique_ptr<EmbeddedStream> OpenEmbedded(const std::string& name,
                                             OpenMode mode = OpenMode::Read);

// Loads the picture in the embedded file with the default options; empty on any failure.
// The format is recognised by the content, whatever the name; JPEG is the one format known.
PictureHandle LoadPicture(const std::string& embeddedName);

}  // namespace image
