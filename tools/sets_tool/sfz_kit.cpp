// An SFZ kit: the parsed headers (sfz_parser.h) made into sounds. Opcodes are inherited
// <global> -> <master> -> <group> -> <region>; a new <global> starts its masters and groups
// afresh, a new <master> its groups. <control> sets default_path (and note_offset,
// octave_offset) for the regions after it. <curve>, <effect>, <midi> and <sample> say nothing of
// which sound is which and are passed over.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "kit_files.h"
#include "kit_text.h"
#include "sfz_parser.h"

namespace setstool {

namespace {

// The keys of the General MIDI drums a pad can play (kick 35 to ride 59): a region spread over
// a range of keys is a sound at each of these in its range.
constexpr int kFirstDrumKey = 35;
constexpr int kLastDrumKey = 59;

// A key as a number 0..127 or a note name: a letter a..g, a "#" or "b", an octave -1..9, with
// c4 = 60.
std::optional<int> ParseKey(const std::string& value) {
  // A value that reads as a whole number is settled here: 128 is refused, not tried as a note
  // name.
  const auto number = ParseInteger(value);
  if (number) return *number >= 0 && *number <= 127 ? number : std::nullopt;
  const std::string_view text = Trimmed(value);
  if (text.size() < 2) return std::nullopt;
  static constexpr std::array<int, 7> kSteps = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  if (letter < 'a' || letter > 'g') return std::nullopt;
  // Semitones above c within the octave, so c#4 becomes 0 + 1 + 5 * 12 = 61 and a4 becomes 9 + 60
  // = 69.
  int key = kSteps[static_cast<std::size_t>(letter - 'a')];
  std::size_t at = 1;
  if (text[at] == '#') {
    ++key;
    ++at;
  } else if (text[at] == 'b' && at + 1 < text.size()) {
    // The second letter is a flat only with more text after it: bb3 is 11 - 1 + 48 = 58, while b3
    // has its octave there and stays 59.
    --key;
    ++at;
  }
  const auto octave = ParseInteger(text.substr(at));
  if (!octave || *octave < -1 || *octave > 9 || text[at] == '+') return std::nullopt;
  key += (*octave + 1) * 12;
  // An octave in range can still lead off the keyboard: g9 is 127, but g#9 is 128 and cb-1 is -1.
  if (key < 0 || key > 127) return std::nullopt;
  return key;
}

// What the opcodes of one region, with those it inherits, say of it.
struct Region {
  std::string file;
  int line = 0;
  std::optional<std::string> sample;
  // Left empty when no level gives them, because ReadRegion treats a region with no key range
  // differently from one that spells out 0..127.
  std::optional<int> lokey, hikey, keycenter;
  int lovel = 0, hivel = 127;
  std::optional<int> seqPosition;
  std::optional<double> lorand;
  double volume = 0, amplitude = 100;
  std::map<std::string, std::string> labels;  // "region_label" -> "Snare", ...
};

// The settings of <control> that reach the regions after it.
struct Control {
  std::string defaultPath;
  int noteOffset = 0, octaveOffset = 0;
};

// Walks the headers in file order, holding the current global, master, group and control settings,
// and turns each usable region into one or more sounds of the catalogue. Inherited opcodes are
// applied afresh for each region, and whatever has to be passed over is noted as a problem while
// reading goes on. Random takes get their numbers in a last step, once all the sounds exist.
class SfzKitReader {
 public:
  // The entries and the catalogue are held by reference, so both must outlive the reader, and the
  // catalogue pointer must not be null.
  SfzKitReader(const std::string& sfzEntry, const std::vector<SourceEntry>& entries,
               Catalogue* catalogue)
      : folder_(FolderOf(sfzEntry)), entries_(entries), catalogue_(*catalogue) {}

  // Keeps the addresses of elements of the headers, so the vector must stay unchanged during the
  // call.
  void Read(const std::vector<SfzHeader>& headers) {
    for (const SfzHeader& header : headers) {
      const std::string& name = header.name;
      if (name.empty()) {
        Problem(header.file, header.line, "opcodes before the first header, passed over");
      } else if (name == "control") {
        ReadControl(header);
      } else if (name == "global") {
        global_ = &header;
        master_ = group_ = nullptr;
      } else if (name == "master") {
        master_ = &header;
        group_ = nullptr;
      } else if (name == "group") {
        group_ = &header;
      } else if (name == "region") {
        ReadRegion(header);
      } else if (name != "curve" && name != "effect" && name != "midi" && name != "sample") {
        Problem(header.file, header.line, "unknown header <" + name + ">, passed over");
      }
    }
    // Has to wait for the last region, since the takes of one key and velocity range may be spread
    // over several groups.
    NumberRandomTakes();
  }

 private:
  // Each problem once: a group's bad opcode is inherited by every region of the group.
  void Problem(const std::string& file, int line, const std::string& what) {
    std::string problem = Printable(file + ":" + std::to_string(line) + ": " + what);
    // The set gets a copy of the text, so it can be moved into the catalogue afterwards.
    if (said_.insert(problem).second) catalogue_.problems.push_back(std::move(problem));
  }
  void BadValue(const SfzOpcode& opcode, const char* wanted) {
    // Reported at the opcode's own line, not the region's, so that the same inherited opcode gives
    // the same text each time and is said once.
    Problem(opcode.file, opcode.line,
            opcode.name + "=" + opcode.value + " is not " + wanted + ", passed over");
  }

  // The offsets are those in force when the region is read, even for a key inherited from a group
  // that came before the <control>. With note_offset=2 and octave_offset=1, key 36 becomes 36 + 14
  // = 50; a sum outside 0..127 is refused like an unreadable key.
  std::optional<int> Key(const SfzOpcode& opcode) {
    const auto key = ParseKey(opcode.value);
    const int offset = control_.noteOffset + 12 * control_.octaveOffset;
    if (!key || *key + offset < 0 || *key + offset > 127) {
      BadValue(opcode, "a key (0..127 or a note name such as c#4)");
      return std::nullopt;
    }
    return *key + offset;
  }

  // Changes just the settings named here; those of an earlier <control> stay in force.
  void ReadControl(const SfzHeader& header) {
    for (const SfzOpcode& opcode : header.opcodes) {
      if (opcode.name == "default_path") {
        control_.defaultPath = opcode.value;
        // Turned round now so that ReadRegion sees a final "/" for a path such as "Samples\" and
        // adds no second one.
        std::replace(control_.defaultPath.begin(), control_.defaultPath.end(), '\\', '/');
      } else if (opcode.name == "note_offset" || opcode.name == "octave_offset") {
        const auto value = ParseInteger(opcode.value);
        if (!value || std::abs(*value) > 127) {
          BadValue(opcode, "a whole number");
          continue;
        }
        (opcode.name == "note_offset" ? control_.noteOffset : control_.octaveOffset) = *value;
      }
    }
  }

  // Writes one opcode over what the region holds so far. A bad value is reported and leaves the
  // inherited one standing: hivel=200 in a region keeps its group's hivel=100. Opcodes not named
  // here are ignored without a problem.
  void Apply(const SfzOpcode& opcode, Region* region) {
    const std::string& name = opcode.name;
    const auto velocity = [&]() -> std::optional<int> {
      const auto value = ParseInteger(opcode.value);
      if (!value || *value < 0 || *value > 127) BadValue(opcode, "a velocity 0..127");
      return value && *value >= 0 && *value <= 127 ? value : std::nullopt;
    };
    const auto decimal = [&](double low, double high) -> std::optional<double> {
      const auto value = ParseDecimal(opcode.value);
      if (!value || *value < low || *value > high) {
        BadValue(opcode, "a number in its range");
        return std::nullopt;
      }
      return value;
    };
    if (name == "sample") {
      region->sample = opcode.value;
    } else if (name == "key") {
      // Sets all three at once, so a later lokey, hikey or pitch_keycenter, at the same level or a
      // nearer one, still overrides its own part.
      if (const auto key = Key(opcode)) region->lokey = region->hikey = region->keycenter = key;
    } else if (name == "lokey") {
      if (const auto key = Key(opcode)) region->lokey = key;
    } else if (name == "hikey") {
      if (const auto key = Key(opcode)) region->hikey = key;
    } else if (name == "pitch_keycenter") {
      if (const auto key = Key(opcode)) region->keycenter = key;
    } else if (name == "lovel") {
      if (const auto value = velocity()) region->lovel = *value;
    } else if (name == "hivel") {
      if (const auto value = velocity()) region->hivel = *value;
    } else if (name == "seq_position") {
      const auto value = ParseInteger(opcode.value);
      if (value && *value >= 1 && *value <= 100) {
        region->seqPosition = *value;
      } else {
        BadValue(opcode, "a position 1..100");
      }
    } else if (name == "lorand") {
      if (const auto value = decimal(0, 1)) region->lorand = *value;
    } else if (name == "volume") {
      if (const auto value = decimal(-144, 48)) region->volume = *value;
    } else if (name == "amplitude") {
      if (const auto value = decimal(0, 100)) region->amplitude = *value;
    } else if (name == "region_label" || name == "group_label" || name == "master_label" ||
               name == "global_label") {
      region->labels[name] = opcode.value;
    }
  }

  void ReadRegion(const SfzHeader& header) {
    Region region;
    region.file = header.file;
    region.line = header.line;
    // From the widest level to the nearest, so the last write, the region's own, wins. Swapping
    // the order would let a group override its regions.
    for (const SfzHeader* level : {global_, master_, group_, &header}) {
      if (level == nullptr) continue;
      for (const SfzOpcode& opcode : level->opcodes) Apply(opcode, &region);
    }
    // Tested after inheritance: a sample given by the group is enough, and an empty sample= in the
    // region cancels it.
    if (!region.sample || region.sample->empty()) {
      Problem(region.file, region.line, "a region without a sample, passed over");
      return;
    }
    if (region.sample->front() == '*') return;  // a generator (*sine, *noise, ...), no file
    std::string path = *region.sample;
    if (!control_.defaultPath.empty()) {
      const char last = control_.defaultPath.back();
      path = control_.defaultPath + (last == '/' ? "" : "/") + path;
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto entry = FindSampleEntry(folder_, path, entries_);
    if (!entry) {
      Problem(region.file, region.line, "sample " + path + " is not in the kit");
      return;
    }
    if (!IsSoundEntry(*entry, entries_)) {
      Problem(region.file, region.line, "sample " + path + " is not a sound file");
      return;
    }
    if (region.lovel > region.hivel) {
      Problem(region.file, region.line,
              "a region no velocity plays (lovel above hivel), passed over");
      return;
    }
    // A bound that is not given is open on its side: lokey=50 alone means 50..127, which the drum
    // keys below cut to 50..59.
    const int lo = region.lokey.value_or(0);
    const int hi = region.hikey.value_or(127);
    if (lo > hi) {
      Problem(region.file, region.line,
              "a region no key plays (lokey above hikey), passed over");
      return;
    }

    std::vector<std::optional<int>> keys;
    if (!region.lokey && !region.hikey) {
      // Played on every key: a sound at a key only when the kit file names one.
      keys.push_back(region.keycenter);
    } else {
      // A range of 30..37 gives sounds at 35, 36 and 37.
      for (int key = std::max(lo, kFirstDrumKey); key <= std::min(hi, kLastDrumKey); ++key) {
        keys.push_back(key);
      }
      // The range lies wholly outside the drum keys, so the region gives a single sound instead of
      // vanishing: 60..72 goes to its pitch_keycenter, or to 60 without one.
      if (keys.empty()) keys.push_back(region.keycenter ? *region.keycenter : lo);
    }

    std::string label;
    // The nearest label that is not empty wins; an empty region_label falls back to the group's.
    for (const char* name : {"region_label", "group_label", "master_label", "global_label"}) {
      const auto it = region.labels.find(name);
      if (it != region.labels.end() && !it->second.empty()) {
        label = it->second;
        break;
      }
    }
    // One region may give several sounds that differ only in key and instrument. The key in the
    // text keeps them apart, as in "Snare (key 38)".
    for (const std::optional<int>& key : keys) {
      KitSound sound;
      sound.entry = *entry;
      sound.key = key;
      if (key) {
        const std::string at = "key " + std::to_string(*key);
        sound.instrument = label.empty() ? at : label + " (" + at + ")";
      } else {
        sound.instrument = label;
      }
      // The top of the velocity range as a share of full: hivel 127 gives 1.0, hivel 63 about
      // 0.496.
      sound.velocityTop = region.hivel / 127.0;
      // Positions count from 1 and takes from 0.
      sound.take = region.seqPosition ? *region.seqPosition - 1 : 0;
      // Decibels to a factor, times the percentage: volume=-20 with amplitude=50 gives 0.1 * 0.5 =
      // 0.05.
      sound.gain = std::pow(10.0, region.volume / 20.0) * region.amplitude / 100.0;
      // A seq_position takes precedence over lorand. The index is noted before the push, so it is
      // that of the sound about to be added.
      if (!region.seqPosition && region.lorand) {
        randomTakes_.push_back({catalogue_.sounds.size(), *region.lorand, region.lovel,
                                region.hivel});
      }
      catalogue_.sounds.push_back(sound);
    }
  }

  // The takes a random choice picks among (lorand .. hirand) numbered, per key and velocity
  // range, in the order of their lorand.
  void NumberRandomTakes() {
    // Holds pointers into randomTakes_, which must not grow while they are in use. A sound without
    // a key is filed under -1, which no real key can be.
    std::map<std::tuple<int, int, int>, std::vector<const RandomTake*>> layers;
    for (const RandomTake& take : randomTakes_) {
      const KitSound& sound = catalogue_.sounds[take.sound];
      layers[{sound.key.value_or(-1), take.lovel, take.hivel}].push_back(&take);
    }
    for (auto& [layer, takes] : layers) {
      // Lorands of 0.5, 0 and 0.25 give takes 2, 0 and 1; the stable sort keeps equal ones in the
      // order they were read.
      std::stable_sort(takes.begin(), takes.end(), [](const RandomTake* a, const RandomTake* b) {
        return a->lorand < b->lorand;
      });
      for (std::size_t i = 0; i < takes.size(); ++i) {
        catalogue_.sounds[takes[i]->sound].take = static_cast<int>(i);
      }
    }
  }

  struct RandomTake {
    // An index and not a pointer, because the list of sounds may move in memory as it grows.
    std::size_t sound;  // index in the catalogue
    double lorand;
    int lovel, hivel;
  };

  const std::string folder_;
  const std::vector<SourceEntry>& entries_;
  Catalogue& catalogue_;
  Control control_;
  const SfzHeader* global_ = nullptr;
  const SfzHeader* master_ = nullptr;
  const SfzHeader* group_ = nullptr;
  std::vector<RandomTake> randomTakes_;
  std::set<std::string> said_;
};

}  // namespace

// Gives nothing only when the parser does, with the error left to it. A kit whose regions are all
// passed over still comes back as a catalogue, with its problems and no sounds.
std::optional<Catalogue> ReadSfzKit(const std::string& sfzEntry, const TextReader& read,
                                    const std::vector<SourceEntry>& entries, std::string* error) {
  const auto headers = ParseSfz(sfzEntry, read, entries, error);
  if (!headers) return std::nullopt;
  Catalogue catalogue;
  catalogue.format = "SFZ kit";
  catalogue.kitFile = sfzEntry;
  SfzKitReader reader(sfzEntry, entries, &catalogue);
  reader.Read(*headers);
  return catalogue;
}

}  // namespace setstool
