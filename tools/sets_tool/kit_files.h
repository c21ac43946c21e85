#pragma once
// The readers of the kit files that say what each sound of a kit is: a Hydrogen kit's
// drumkit.xml and an SFZ kit's .sfz, and the catalogue of a kit that has neither.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "source.h"

namespace setstool {

// Reads a text entry of the kit (for an .sfz's #include): its bytes, or nothing with `error` set.
using TextReader =
    std::function<std::optional<std::string>(const std::string& entry, std::string* error)>;

// A Hydrogen kit: `xml` is the text of the entry `xmlEntry` (a drumkit.xml at the kit's top), whose
// samples are named relative to its folder. Both layouts: layers in <instrument>, or in
// <instrumentComponent> (2.0), and the old single <filename>. A sound's instrument is the
// instrument's name, its velocity top the layer's <max>, its key the instrument's midiOutNote
// unless that is Hydrogen's unset 60, its gain the product of the instrument's volume and gain,
// the component's gain (and the kit's volume of that component) and the layer's gain. Sounds the
// kit names that `entries` does not hold, or that are not sound files, become problems:
//   drumkit.xml: instrument "Kick": sample Kick-4.wav is not in the kit
// Nothing, with `error` set to one line, when the file is not well-formed XML (its line, column
// and what is wrong) or not a drum kit. No entity a <!DOCTYPE> declares is ever expanded.
std::optional<Catalogue> ReadHydrogenKit(const std::string& xmlEntry, const std::string& xml,
                                         const std::vector<SourceEntry>& entries,
                                         std::string* error);

// An SFZ kit: the entry `sfzEntry` read through `read` (which also reads its #includes), samples
// named relative to its folder and default_path. One sound per region and key: a region's
// lokey..hikey gives a sound at each General MIDI drum key (35..59) in it, else one at its
// pitch_keycenter or lokey; a region on every key (no key named) a sound without a key. Its
// instrument is the most specific *_label with the key ("Snare (key 38)", else "key 38"), its
// velocity top hivel / 127, its take seq_position - 1 or its place by lorand among the regions of
// its key and velocity range, its gain from volume (dB) and amplitude (%). Faults that leave the
// rest usable become problems, each "FILE:LINE: ..." (a sample the kit does not hold, a value
// its opcode does not take, a region no key or velocity plays, an unknown header). Nothing, with
// `error` set to one line, when it cannot be parsed (see sfz_parser.h: an include that includes
// itself or is missing, text that is neither header, opcode nor comment).
std::optional<Catalogue> ReadSfzKit(const std::string& sfzEntry, const TextReader& read,
                                    const std::vector<SourceEntry>& entries, std::string* error);

// A kit without a kit file: every sound entry, with nothing known of it but its path.
Catalogue ReadPlainKit(const std::vector<SourceEntry>& entries);

// The kit file of a kit, when it has one: a drumkit.xml at its top first, else an .sfz (at the top
// first, then the shallowest; the first by path among equals).
std::optional<std::string> FindKitFile(const std::vector<SourceEntry>& entries);

// The entry a kit file's sample path names: `relative` ("\" read as "/", "." and ".." resolved)
// inside `folder`; exactly, else without regard to case (kits made on Windows or macOS). Nothing
// when it names no entry or climbs out of the kit.
std::optional<std::string> FindSampleEntry(const std::string& folder, const std::string& relative,
                                           const std::vector<SourceEntry>& entries);

}  // namespace setstool
