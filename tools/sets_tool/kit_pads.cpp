#include "kit_pads.h"

#include <algorithm>
#include <cctype>

namespace setstool {

namespace {

std::array<KitPad, kVoiceCount> PadsByButton() {
  std::array<KitPad, kVoiceCount> pads;
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const PadMapRow& row = PadMap[i];
    std::string name = VoiceFileName(row.voice);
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

namespace {

// The words of a file name without its extension, lower case: split at everything that is not a
// letter and where a lower-case letter is followed by a capital ("HiHat" -> "hi", "hat").
std::vector<std::string> Words(const std::string& fileName) {
  std::string stem = fileName;
  const auto dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  std::vector<std::string> words;
  std::string word;
  const auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (std::size_t i = 0; i < stem.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(stem[i]);
    if (!std::isalpha(c)) {
      flush();
      continue;
    }
    if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(stem[i - 1]))) flush();
    word += static_cast<char>(std::tolower(c));
  }
  flush();
  return words;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsTom(const std::string& w) {
  if (w == "tom" || w == "toms") return true;
  // "hitom", "lowtom", "floortom", ... but not "custom" or "bottom".
  for (const char* where : {"hi", "high", "mid", "lo", "low", "floor", "rack"}) {
    if (w == std::string(where) + "tom") return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> DrumOfName(const std::string& fileName) {
  const auto words = Words(fileName);
  const auto any = [&](auto match) { return std::any_of(words.begin(), words.end(), match); };
  if (any([](const std::string& w) { return StartsWith(w, "kick") || StartsWith(w, "bass") || w == "bd"; })) {
    return "bass";
  }
  if (any([](const std::string& w) { return StartsWith(w, "snare") || w == "sd"; })) return "red";
  if (any([](const std::string& w) {
        return StartsWith(w, "hat") || EndsWith(w, "hat") || EndsWith(w, "hats") || w == "hh";
      })) {
    return "yellow";
  }
  if (any([](const std::string& w) {
        return StartsWith(w, "crash") || StartsWith(w, "ride") || StartsWith(w, "cymbal");
      })) {
    return "orange";
  }
  if (any(IsTom)) return "tom";
  return std::nullopt;
}

std::vector<PadChoice> MapFilesToPads(std::vector<std::string> fileNames) {
  std::sort(fileNames.begin(), fileNames.end());
  std::vector<PadChoice> choices;
  const auto choose = [&](const std::string& pad, const std::string& file) {
    for (PadChoice& c : choices) {
      if (c.pad == pad) {
        c.alsoMatched.push_back(file);
        return;
      }
    }
    choices.push_back({pad, file, {}});
  };
  int toms = 0;
  for (const std::string& file : fileNames) {
    const auto drum = DrumOfName(file);
    if (!drum) continue;
    if (*drum == "tom") choose(toms++ == 0 ? "blue" : "green", file);
    else choose(*drum, file);
  }
  // Back into pad order.
  std::vector<PadChoice> ordered;
  for (const KitPad& pad : kKitPads) {
    for (PadChoice& c : choices) {
      if (c.pad == pad.name) ordered.push_back(std::move(c));
    }
  }
  return ordered;
}

}  // namespace setstool
