/*
 * Builds the pad table once, during static initialisation, and looks pads up in it by name.
 * Initialisers of static objects in other files must not rely on the table being filled.
 */
#include "kit_pads.h"

#include <algorithm>

namespace setstool {

namespace {

std::array<KitPad, kVoiceCount> PadsByButton() {
  std::array<KitPad, kVoiceCount> pads;
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const PadMapRow& row = PadMap[i];
    std::string name = VoiceFileName(row.voice);
    // The file name must contain a dot: otherwise rfind returns npos and resize throws.
    name.resize(name.rfind('.'));  // "blue.wav" is the blue pad
    pads[i] = {name, row.button, row.voice};
  }
  std::sort(pads.begin(), pads.end(),
            [](const KitPad& a, const KitPad& b) { return a.button < b.button; });
  return pads;
}

}  // namespace

const std::array<KitPad, kVoiceCount> kKitPads = PadsByButton();

std::optional<KitPad> PadNamed(const std::string& name) {
  for (const KitPad& pad : kKitPads) {
    if (name == pad.name) return pad;
  }
  return std::nullopt;
}

}  // namespace setstool
