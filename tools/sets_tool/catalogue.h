#pragma once
// A kit as the import sees it: every sound of the kit that could become a voice, with what its
// path and the kit's own file (drumkit.xml, .sfz) say of it. A reader fills the catalogue; the
// classification, the choice of the pads and the balance read it without knowing which reader
// ran.
//
//   source     a folder or an archive: its entries, kit files read as text, chosen sounds on disk
//   catalogue  this file: the sounds and what is known of each
//   classify   words and General MIDI keys -> drum and articulation
//   choose     per pad, the right drum at its hardest take
//   balance    the kit's gains, then one factor for the whole set
#include <optional>
#include <string>
#include <vector>

namespace setstool {

// One sound of the kit.
struct KitSound {
  // Its entry in the source: a path relative to the kit's top, "/" between names, no "." or ".."
  // (see KitSource). Several sounds may share an entry (an SFZ region reused at two keys).
  std::string entry;
  // The instrument the kit file puts it in ("d3 - snare 1", "Kick (Tama Superstar 22\")"): takes
  // and layers of one drum share it. Empty for a kit without a kit file.
  std::string instrument;
  // The General MIDI key the kit file plays it at (an SFZ region's key), when it says one.
  std::optional<int> key;
  // The top of its velocity range as a fraction of the hardest hit (a Hydrogen layer's max, an SFZ
  // region's hivel / 127); nothing when the kit file gives no range.
  std::optional<double> velocityTop;
  // Its place among round-robin takes of the same layer (0 for the first, or when there are none).
  int take = 0;
  // The kit designer's balance for it, as a linear factor: instrument volume x gain x component
  // gain x layer gain (Hydrogen), dB volume and amplitude (SFZ); 1 for a kit without a kit file.
  double gain = 1.0;
};

struct Catalogue {
  std::string format;                // "Hydrogen kit", "SFZ kit" or "folder of sounds"
  std::string kitFile;               // the entry of the kit file read, empty for a folder
  std::vector<KitSound> sounds;
  // Faults that did not stop the reading, each one line naming the file and what is wrong (a
  // sample the kit names that is not there): printed, and the rest of the kit still used.
  std::vector<std::string> problems;
};

}  // namespace setstool
