// A Hydrogen kit's drumkit.xml, in the three layouts kits are found in:
//   <instrument><filename>                           the oldest kits: one sample per instrument
//   <instrument><layer>...                            layers in the instrument
//   <instrument><instrumentComponent><layer>...       components (with <component_id> pointing
//                                                     into the kit's <componentList>, or named
//                                                     in place)
// The XML is read by pugixml without its document-type option: a <!DOCTYPE> is skipped whole, no
// entity it declares is ever expanded, and only XML's five named entities and character
// references are replaced.
#include <pugixml.hpp>

#include <algorithm>
#include <map>

#include "kit_files.h"
#include "kit_text.h"

namespace setstool {

namespace {

// Hydrogen's own factors stay below 5; a kit file's larger ones are held at this.
constexpr double kMaxFactor = 16;

// A factor the kit file gives as the text of `parent`'s child `name`: 1 when it is missing or is
// not a usable factor (negative, not a number).
double Factor(const pugi::xml_node& parent, const char* name) {
  const pugi::xml_node node = parent.child(name);
  if (!node) return 1.0;
  const auto value = ParseDecimal(node.child_value());
  return value && *value >= 0 ? std::min(*value, kMaxFactor) : 1.0;
}

// The text of `parent`'s child `name` as one line: control characters (a line break inside a
// name) become spaces, so that every message stays one line.
std::string Text(const pugi::xml_node& parent, const char* name) {
  std::string text(Trimmed(parent.child_value(name)));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

// "line 3, column 12" of a byte offset into `text`.
std::string Place(const std::string& text, std::ptrdiff_t offset) {
  const auto end = static_cast<std::size_t>(
      std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size())));
  const auto lines =
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
  const auto newline = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  const std::size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
  const std::size_t column = end - lineStart + 1;
  return "line " + std::to_string(lines + 1) + ", column " + std::to_string(column);
}

// An absolute path as Hydrogen writes it for samples added from elsewhere ("/home/.../kick.wav",
// "C:\...\kick.wav"): only its name can be looked for beside the kit file.
bool IsAbsolute(const std::string& path) {
  return !path.empty() && (path[0] == '/' || path[0] == '\\' ||
                           (path.size() >= 2 && path[1] == ':'));
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class HydrogenReader {
 public:
  HydrogenReader(const std::string& xmlEntry, const std::vector<SourceEntry>& entries,
                 Catalogue* catalogue)
      : xmlEntry_(xmlEntry), folder_(FolderOf(xmlEntry)), entries_(entries),
        catalogue_(*catalogue) {}

  void ReadComponentVolumes(const pugi::xml_node& kit) {
    for (const pugi::xml_node component :
         kit.child("componentList").children("drumkitComponent")) {
      const auto id = ParseInteger(component.child_value("id"));
      if (id) componentVolumes_[*id] = Factor(component, "volume");
    }
  }

  void ReadInstrument(const pugi::xml_node& instrument) {
    Instrument it;
    it.name = Text(instrument, "name");
    it.gain = Factor(instrument, "volume") * Factor(instrument, "gain");
    // 60 is what Hydrogen writes when nobody chose a note: it says nothing of the drum.
    const auto note = ParseInteger(instrument.child_value("midiOutNote"));
    if (note && *note != 60 && *note >= 0 && *note <= 127) it.key = *note;

    bool any = false;
    for (const pugi::xml_node component : instrument.children("instrumentComponent")) {
      double gain = it.gain * Factor(component, "gain");
      const auto id = ParseInteger(component.child_value("component_id"));
      if (id && componentVolumes_.count(*id) != 0) gain *= componentVolumes_[*id];
      for (const pugi::xml_node layer : component.children("layer")) {
        ReadLayer(it, layer, gain);
        any = true;
      }
    }
    if (any) return;
    for (const pugi::xml_node layer : instrument.children("layer")) {
      ReadLayer(it, layer, it.gain);
      any = true;
    }
    if (any) return;
    if (instrument.child("filename")) {
      Add(it, Text(instrument, "filename"), std::nullopt, it.gain);
    }
  }

 private:
  struct Instrument {
    std::string name;
    double gain = 1.0;
    std::optional<int> key;
  };

  void ReadLayer(const Instrument& it, const pugi::xml_node& layer, double gain) {
    // A layer without <max> reaches the hardest hit, as Hydrogen reads it.
    double top = 1.0;
    if (layer.child("max")) {
      const auto max = ParseDecimal(layer.child_value("max"));
      if (max) top = std::clamp(*max, 0.0, 1.0);
    }
    Add(it, Text(layer, "filename"), top, gain * Factor(layer, "gain"));
  }

  void Add(const Instrument& it, const std::string& file, std::optional<double> velocityTop,
           double gain) {
    const std::string where = xmlEntry_ + ": instrument \"" + it.name + "\": ";
    if (file.empty()) {
      catalogue_.problems.push_back(where + "a layer names no sample");
      return;
    }
    auto entry = FindSampleEntry(folder_, file, entries_);
    if (!entry && IsAbsolute(file)) entry = FindSampleEntry(folder_, BaseName(file), entries_);
    if (!entry) {
      catalogue_.problems.push_back(where + "sample " + file + " is not in the kit");
      return;
    }
    if (!IsSoundEntry(*entry, entries_)) {
      catalogue_.problems.push_back(where + "sample " + file + " is not a sound file");
      return;
    }
    KitSound sound;
    sound.entry = *entry;
    sound.instrument = it.name;
    sound.key = it.key;
    sound.velocityTop = velocityTop;
    sound.gain = gain;
    catalogue_.sounds.push_back(sound);
  }

  const std::string& xmlEntry_;
  const std::string folder_;
  const std::vector<SourceEntry>& entries_;
  Catalogue& catalogue_;
  std::map<int, double> componentVolumes_;
};

}  // namespace

std::optional<Catalogue> ReadHydrogenKit(const std::string& xmlEntry, const std::string& xml,
                                         const std::vector<SourceEntry>& entries,
                                         std::string* error) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    *error = xmlEntry + ": not well-formed XML at " + Place(xml, parsed.offset) + ": " +
             parsed.description();
    return std::nullopt;
  }
  const pugi::xml_node kit = document.document_element();
  if (std::string_view(kit.name()) != "drumkit_info") {
    *error = xmlEntry + ": not a Hydrogen drum kit (its top element is <" + kit.name() +
             ">, not <drumkit_info>)";
    return std::nullopt;
  }
  if (!kit.child("instrumentList")) {
    *error = xmlEntry + ": not a Hydrogen drum kit (it has no <instrumentList>)";
    return std::nullopt;
  }

  Catalogue catalogue;
  catalogue.format = "Hydrogen kit";
  catalogue.kitFile = xmlEntry;
  HydrogenReader reader(xmlEntry, entries, &catalogue);
  reader.ReadComponentVolumes(kit);
  for (const pugi::xml_node instrument : kit.child("instrumentList").children("instrument")) {
    reader.ReadInstrument(instrument);
  }
  return catalogue;
}

}  // namespace setstool
