#include "classify.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <vector>

namespace setstool {
namespace {

// What a word names. A source (the instrument's name, the file's name, one folder) names the
// drum of its strongest word; among equals the first.
enum class Family {
  kNone,
  kBassAlone,  // "bass" without "drum": a kick unless anything else in the same name says more
  kOther,      // percussion and effects: named, and so not a pad's drum
  kCymbal,     // a cymbal not named further ("cymbal", "cym"): a General MIDI key may say which
  kKick,
  kSnare,
  kHat,
  kCrash,
  kRide,
  kTom,
  kChinaSplash,  // the cymbals named by their kind, stronger than "crash" beside them
};

bool IsCymbalFamily(Family f) {
  return f == Family::kCymbal || f == Family::kCrash || f == Family::kRide ||
         f == Family::kChinaSplash;
}

// Whether word `a` names the drum over an earlier word `b` of the same name: "bass" alone yields
// to anything, percussion to the drums, a plain "cymbal" to a named one, crash and ride to china
// and splash ("China Crash"); otherwise the first word counts ("Hihat Foot Splash" is a hat).
bool Outweighs(Family a, Family b) {
  const auto strength = [](Family f) {
    switch (f) {
      case Family::kNone: return 0;
      case Family::kBassAlone: return 1;
      case Family::kOther: return 2;
      case Family::kCymbal: return 3;
      default: return 4;
    }
  };
  if (IsCymbalFamily(a) && IsCymbalFamily(b)) {
    const auto rank = [](Family f) {
      return f == Family::kCymbal ? 0 : f == Family::kChinaSplash ? 2 : 1;
    };
    return rank(a) > rank(b);
  }
  return strength(a) > strength(b);
}

enum class HatKind { kNone, kClosed, kPedal, kOpen };

// Which drums an articulation word speaks of.
enum class Applies { kAll, kSnare, kRide, kCymbalsAndHats };

struct Meaning {
  Family family = Family::kNone;    // the drum the word names
  Family fallback = Family::kNone;  // the drum it suggests when no word of the sound names one
  HatKind hat = HatKind::kNone;
  int articulation = 0;
  Applies applies = Applies::kAll;
  std::optional<int> height = std::nullopt;  // a tom's place, larger is higher (kHigh ...)
  bool mark = false;                         // a take or velocity mark: left out of the group
};

Meaning Names(Family f, HatKind hat = HatKind::kNone) { return {.family = f, .hat = hat}; }
Meaning Tom(int height) { return {.family = Family::kTom, .height = height}; }
Meaning Art(int rank, Family fallback = Family::kNone, Applies applies = Applies::kAll) {
  return {.fallback = fallback, .articulation = rank, .applies = applies};
}
// A hat's choke is an open hat stopped short: after the open hat, for a pad that has no other.
Meaning Choke() {
  return {.hat = HatKind::kOpen, .articulation = 3, .applies = Applies::kCymbalsAndHats};
}
Meaning Hat(HatKind hat) { return {.fallback = Family::kHat, .hat = hat}; }
Meaning Height(int height, Family fallback = Family::kNone) {
  return {.fallback = fallback, .height = height};
}
Meaning Mark() { return {.mark = true}; }
Meaning Neutral() { return {}; }

// Tom heights: hi 30, mid 20, low 10, floor 0; a place number n alone is 40 - 10 n (1 = high,
// 2 = mid, 3 = low), after a height word it orders toms of that word (rack 1 above rack 2).
constexpr int kHigh = 30, kMid = 20, kLow = 10, kFloor = 0;

// Articulation ranks: the plain hit 0; rimshot 1 (a full hit, but not the centre); ghost, bell,
// cup 2; choke, roll and the like 3; rim 4; rim click, side stick 5; brushes, mallets 6; snares
// off 7; effects 8; anything named a loop, a fill or a groove 10 and more.
constexpr int kLoop = 10;

const std::map<std::string, Meaning>& Words() {
  static const std::map<std::string, Meaning> words = {
      // Kick.
      {"kick", Names(Family::kKick)}, {"kik", Names(Family::kKick)}, {"bd", Names(Family::kKick)},
      {"kd", Names(Family::kKick)}, {"bassdrum", Names(Family::kKick)},
      {"bass", Names(Family::kBassAlone)},
      // Snare.
      {"snare", Names(Family::kSnare)}, {"sd", Names(Family::kSnare)},
      {"sn", Names(Family::kSnare)}, {"snr", Names(Family::kSnare)},
      // Hi-hat.
      {"hat", Names(Family::kHat)}, {"hihat", Names(Family::kHat)}, {"hh", Names(Family::kHat)},
      {"chh", Names(Family::kHat, HatKind::kClosed)}, {"ch", Names(Family::kHat, HatKind::kClosed)},
      {"hhc", Names(Family::kHat, HatKind::kClosed)},
      {"ohh", Names(Family::kHat, HatKind::kOpen)}, {"oh", Names(Family::kHat, HatKind::kOpen)},
      {"hho", Names(Family::kHat, HatKind::kOpen)},
      {"phh", Names(Family::kHat, HatKind::kPedal)}, {"hhp", Names(Family::kHat, HatKind::kPedal)},
      {"closed", Hat(HatKind::kClosed)}, {"close", Hat(HatKind::kClosed)},
      {"tight", Hat(HatKind::kClosed)}, {"open", Hat(HatKind::kOpen)},
      {"half", Hat(HatKind::kOpen)}, {"loose", Hat(HatKind::kOpen)},
      {"pedal", Hat(HatKind::kPedal)}, {"foot", Hat(HatKind::kPedal)},
      // Cymbals.
      {"crash", Names(Family::kCrash)}, {"cr", Names(Family::kCrash)},
      {"cc", Names(Family::kCrash)}, {"ride", Names(Family::kRide)}, {"rd", Names(Family::kRide)},
      {"rc", Names(Family::kRide)}, {"china", Names(Family::kChinaSplash)},
      {"chinese", Names(Family::kChinaSplash)}, {"splash", Names(Family::kChinaSplash)},
      {"stack", Names(Family::kChinaSplash)}, {"cymbal", Names(Family::kCymbal)},
      {"cym", Names(Family::kCymbal)},
      // Toms.
      {"tom", Names(Family::kTom)}, {"tm", Names(Family::kTom)},
      {"ht", Tom(kHigh)}, {"htom", Tom(kHigh)}, {"mt", Tom(kMid)}, {"mtom", Tom(kMid)},
      {"lt", Tom(kLow)}, {"ltom", Tom(kLow)}, {"ft", Tom(kFloor)}, {"ftom", Tom(kFloor)},
      {"hi", Height(kHigh)}, {"high", Height(kHigh)}, {"rack", Height(kHigh, Family::kTom)},
      {"mid", Height(kMid)}, {"middle", Height(kMid)}, {"lo", Height(kLow)},
      {"low", Height(kLow)}, {"floor", Height(kFloor, Family::kTom)},
      // Everything else a kit may hold.
      {"cowbell", Names(Family::kOther)}, {"cb", Names(Family::kOther)},
      {"clap", Names(Family::kOther)}, {"handclap", Names(Family::kOther)},
      {"shaker", Names(Family::kOther)}, {"tambourine", Names(Family::kOther)},
      {"tamb", Names(Family::kOther)}, {"conga", Names(Family::kOther)},
      {"bongo", Names(Family::kOther)}, {"timbale", Names(Family::kOther)},
      {"clave", Names(Family::kOther)}, {"woodblock", Names(Family::kOther)},
      {"block", Names(Family::kOther)}, {"triangle", Names(Family::kOther)},
      {"guiro", Names(Family::kOther)}, {"cabasa", Names(Family::kOther)},
      {"maracas", Names(Family::kOther)}, {"maraca", Names(Family::kOther)},
      {"agogo", Names(Family::kOther)}, {"whistle", Names(Family::kOther)},
      {"vibraslap", Names(Family::kOther)}, {"cuica", Names(Family::kOther)},
      {"djembe", Names(Family::kOther)}, {"cajon", Names(Family::kOther)},
      {"snap", Names(Family::kOther)}, {"perc", Names(Family::kOther)},
      {"percussion", Names(Family::kOther)}, {"metronome", Names(Family::kOther)},
      {"click", Names(Family::kOther)}, {"sticks", Names(Family::kOther)},
      {"belltree", Names(Family::kOther)}, {"chimes", Names(Family::kOther)},
      {"gong", Names(Family::kOther)}, {"synth", Names(Family::kOther)},
      {"bassguitar", Names(Family::kOther)}, {"vox", Names(Family::kOther)},
      {"vocal", Names(Family::kOther)},
      // How it is played.
      {"center", Neutral()}, {"centre", Neutral()}, {"hit", Neutral()}, {"head", Neutral()},
      {"normal", Neutral()}, {"tip", Neutral()}, {"bow", Neutral()}, {"drum", Neutral()},
      {"edge", Art(1, Family::kNone, Applies::kRide)},
      {"rimshot", Art(1, Family::kSnare)},
      {"ghost", Art(2, Family::kSnare)}, {"bell", Art(2, Family::kCymbal)},
      {"cup", Art(2, Family::kCymbal)},
      {"choke", Choke()}, {"choked", Choke()},
      {"mute", Art(3, Family::kNone, Applies::kCymbalsAndHats)},
      {"muted", Art(3, Family::kNone, Applies::kCymbalsAndHats)},
      {"stop", Art(3, Family::kNone, Applies::kCymbalsAndHats)},
      {"grab", Art(3, Family::kNone, Applies::kCymbalsAndHats)},
      {"roll", Art(3)}, {"buzz", Art(3)}, {"flam", Art(3)}, {"drag", Art(3)},
      {"swell", Art(3)},
      {"rim", Art(4, Family::kSnare)},
      {"rimclick", Art(5, Family::kSnare)}, {"sidestick", Art(5, Family::kSnare)},
      {"xstick", Art(5, Family::kSnare)}, {"crossstick", Art(5, Family::kSnare)},
      {"brush", Art(6)}, {"swirl", Art(6)}, {"sweep", Art(6)}, {"mallet", Art(6)},
      {"rods", Art(6)}, {"hotrods", Art(6)},
      {"off", Art(7, Family::kNone, Applies::kSnare)},
      {"reverse", Art(8)}, {"reversed", Art(8)}, {"rev", Art(8)}, {"fx", Art(8)},
      {"loop", Art(kLoop)}, {"bpm", Art(kLoop)}, {"fill", Art(kLoop)}, {"groove", Art(kLoop)},
      {"pattern", Art(kLoop)}, {"beat", Art(kLoop)}, {"break", Art(kLoop)},
      {"phrase", Art(kLoop)},
      // Takes and velocity layers.
      {"v", Mark()}, {"vel", Mark()}, {"velo", Mark()}, {"velocity", Mark()},
      {"layer", Mark()}, {"lyr", Mark()}, {"take", Mark()}, {"tk", Mark()}, {"rr", Mark()},
      {"var", Mark()}, {"variation", Mark()}, {"alt", Mark()}, {"round", Mark()},
      {"robin", Mark()}, {"ppp", Mark()}, {"pp", Mark()}, {"p", Mark()}, {"mp", Mark()},
      {"mf", Mark()}, {"f", Mark()}, {"ff", Mark()}, {"fff", Mark()}, {"soft", Mark()},
      {"softer", Mark()}, {"softest", Mark()}, {"quiet", Mark()}, {"light", Mark()},
      {"medium", Mark()}, {"med", Mark()}, {"hard", Mark()}, {"harder", Mark()},
      {"hardest", Mark()}, {"loud", Mark()}, {"louder", Mark()}, {"loudest", Mark()},
      {"heavy", Mark()}, {"strong", Mark()}, {"full", Mark()}, {"max", Mark()},
  };
  return words;
}

// Two words read as one: "hi hat", "bass drum", "side stick".
const std::map<std::pair<std::string, std::string>, std::string>& Compounds() {
  static const std::map<std::pair<std::string, std::string>, std::string> compounds = {
      {{"hi", "hat"}, "hihat"},          {{"high", "hat"}, "hihat"},
      {{"hi", "hats"}, "hihat"},         {{"high", "hats"}, "hihat"},
      {{"bass", "drum"}, "bassdrum"},    {{"kick", "drum"}, "kick"},
      {{"snare", "drum"}, "snare"},      {{"side", "stick"}, "sidestick"},
      {{"cross", "stick"}, "sidestick"}, {{"x", "stick"}, "sidestick"},
      {{"rim", "shot"}, "rimshot"},      {{"rim", "click"}, "rimclick"},
      {{"bass", "guitar"}, "bassguitar"}, {{"cow", "bell"}, "cowbell"},
      {{"hand", "clap"}, "handclap"},    {{"wood", "block"}, "woodblock"},
      {{"bell", "tree"}, "belltree"},    {{"hot", "rods"}, "hotrods"},
      {{"tom", "tom"}, "tom"},           {{"half", "open"}, "open"},
  };
  return compounds;
}

// Drum words safe to find at either end of a longer run of letters ("jsnare", "kickin"): long and
// unlike any other word. Shorter ones ("tom", "hat", "ride") are found only beside another known
// word ("hitom", "hhclosed"), since "custom", "what" and "pride" are not drums.
const char* const kEmbeddable[] = {"kick", "snare", "hihat", "crash", "cymbal", "splash"};

const Meaning* Lookup(const std::string& w) {
  const auto& words = Words();
  if (const auto it = words.find(w); it != words.end()) return &it->second;
  // Plurals: "toms", "kicks", "crashes", "brushes".
  if (w.size() > 3 && w.back() == 's') {
    if (const auto it = words.find(w.substr(0, w.size() - 1)); it != words.end()) {
      return &it->second;
    }
    if (w.size() > 4 && w[w.size() - 2] == 'e') {
      if (const auto it = words.find(w.substr(0, w.size() - 2)); it != words.end()) {
        return &it->second;
      }
    }
  }
  return nullptr;
}

// One word of a name, and what stood before it: ' ' for a space or "_", '-' for a dash, 0 where
// nothing did (the start, or a change from letters to digits or of case).
struct Token {
  std::string text;
  char before = 0;
  bool IsNumber() const {
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
  }
};

bool IsLetter(unsigned char c) { return std::isalpha(c) || c >= 0x80; }
bool IsUpper(unsigned char c) { return c < 0x80 && std::isupper(c); }
bool IsLower(unsigned char c) { return c >= 0x80 || std::islower(c); }

// Splits at everything that is neither a letter nor a digit, between letters and digits, and
// at camel case ("HiHat" -> hi, hat; "HHOpen" -> hh, open). Bytes of UTF-8 count as letters.
std::vector<Token> Split(const std::string& text) {
  std::vector<Token> tokens;
  std::string word;
  char pending = 0;
  const auto flush = [&](char next) {
    if (!word.empty()) tokens.push_back({word, pending});
    if (!word.empty() || next != 0) pending = next;
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool letter = IsLetter(c), digit = std::isdigit(c) != 0;
    if (!letter && !digit) {
      flush(c == '-' ? '-' : ' ');
      continue;
    }
    if (!word.empty()) {
      const unsigned char prev = static_cast<unsigned char>(text[i - 1]);
      const bool prevDigit = std::isdigit(prev) != 0;
      const bool camel = IsUpper(c) && IsLower(prev);
      const bool capsThenWord = IsUpper(c) && IsUpper(prev) && i + 1 < text.size() &&
                                std::islower(static_cast<unsigned char>(text[i + 1]));
      if (digit != prevDigit || camel || capsThenWord) flush(0);
    }
    word += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
  }
  flush(0);
  return tokens;
}

// A run of letters that is two known words ("hhclosed", "hitom", "snarerim"), or that begins or
// ends with an embeddable drum word ("jsnare"): its words. Parts of one letter do not count, so
// "pride" stays "pride".
std::vector<std::string> Unglue(const std::string& w) {
  if (Lookup(w) || w.size() < 4 || std::isdigit(static_cast<unsigned char>(w[0]))) return {w};
  for (std::size_t k = 2; k + 2 <= w.size(); ++k) {
    const std::string left = w.substr(0, k), right = w.substr(k);
    if (Lookup(left) && Lookup(right)) return {left, right};
  }
  for (const char* drum : kEmbeddable) {
    const std::string d = drum;
    if (w.size() > d.size() && w.compare(0, d.size(), d) == 0) return {d, w.substr(d.size())};
    if (w.size() > d.size() && w.compare(w.size() - d.size(), d.size(), d) == 0) {
      return {w.substr(0, w.size() - d.size()), d};
    }
  }
  return {w};
}

// The words of one name: split, run-together words parted, pairs joined ("hi hat").
std::vector<Token> WordsOf(const std::string& text) {
  std::vector<Token> parted;
  for (const Token& t : Split(text)) {
    bool first = true;
    for (std::string& w : Unglue(t.text)) {
      parted.push_back({std::move(w), first ? t.before : char{0}});
      first = false;
    }
  }
  std::vector<Token> joined;
  for (std::size_t i = 0; i < parted.size(); ++i) {
    if (i + 1 < parted.size()) {
      const auto it = Compounds().find({parted[i].text, parted[i + 1].text});
      if (it != Compounds().end()) {
        joined.push_back({it->second, parted[i].before});
        ++i;
        continue;
      }
    }
    joined.push_back(parted[i]);
  }
  return joined;
}

bool IsTomWord(const Token& t) {
  const Meaning* m = Lookup(t.text);
  return m && (m->family == Family::kTom || m->fallback == Family::kTom);
}

// A number right after a tom's word, not after a dash and without a leading zero: the tom's place
// (1 to 9: "Tom 1" above "Tom 2") or its size in inches (10 and more: "Tom 12" above "Tom 14").
// "Tom-1" and "Tom_01" are takes.
std::optional<int> TomNumber(const std::vector<Token>& words, std::size_t i) {
  const Token& t = words[i];
  if (!t.IsNumber() || i == 0 || t.before == '-' || t.text[0] == '0' || t.text.size() > 2) {
    return std::nullopt;
  }
  if (!IsTomWord(words[i - 1])) return std::nullopt;
  return std::stoi(t.text);
}

int TomHeightOfNumber(int n) { return n < 10 ? 40 - 10 * n : 40 - 2 * n; }

// What one source (a name) says.
struct Reading {
  Family family = Family::kNone;
  Family fallback = Family::kNone;
  HatKind hat = HatKind::kNone;
  std::optional<int> height;
  std::vector<std::pair<int, Applies>> articulations;
};

Reading Read(const std::vector<Token>& words) {
  Reading r;
  std::optional<int> wordHeight, number;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (const auto n = TomNumber(words, i)) {
      if (!number) number = n;
      continue;
    }
    const Meaning* m = Lookup(words[i].text);
    if (!m) continue;
    if (Outweighs(m->family, r.family)) r.family = m->family;
    if (r.fallback == Family::kNone) r.fallback = m->fallback;
    if (r.hat == HatKind::kNone) r.hat = m->hat;
    if (m->height && !wordHeight) wordHeight = m->height;
    if (m->articulation > 0) r.articulations.push_back({m->articulation, m->applies});
  }
  if (wordHeight && number) {
    r.height = *wordHeight - *number;
  } else if (wordHeight) {
    r.height = wordHeight;
  } else if (number) {
    r.height = TomHeightOfNumber(*number);
  }
  return r;
}

// What a General MIDI key says.
struct KeyReading {
  Family family = Family::kNone;
  HatKind hat = HatKind::kNone;
  int articulation = 0;
  std::optional<int> height = std::nullopt;
};

KeyReading ReadKey(int key) {
  switch (key) {
    case 35: case 36: return {Family::kKick};
    case 37: return {Family::kSnare, HatKind::kNone, 5};
    case 38: case 40: return {Family::kSnare};
    case 42: return {Family::kHat, HatKind::kClosed};
    case 44: return {Family::kHat, HatKind::kPedal};
    case 46: return {Family::kHat, HatKind::kOpen};
    case 41: return {Family::kTom, HatKind::kNone, 0, -2};
    case 43: return {Family::kTom, HatKind::kNone, 0, 2};
    case 45: return {Family::kTom, HatKind::kNone, 0, 18};
    case 47: return {Family::kTom, HatKind::kNone, 0, 22};
    case 48: return {Family::kTom, HatKind::kNone, 0, 28};
    case 50: return {Family::kTom, HatKind::kNone, 0, 32};
    case 49: case 57: return {Family::kCrash};
    case 51: case 59: return {Family::kRide};
    case 53: return {Family::kRide, HatKind::kNone, 2};
    case 52: case 55: return {Family::kChinaSplash};
    default: return {};
  }
}

std::string Stem(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return dot != std::string::npos && dot > 0 ? fileName.substr(0, dot) : fileName;
}

// A name's words without its take and velocity marks: numbers with a leading zero, single digits,
// numbers after a mark ("v127") and a name's last number after "-" or "_" go; a tom's place stays.
std::string WithoutMarks(const std::vector<Token>& words) {
  std::string kept;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Token& t = words[i];
    if (t.IsNumber()) {
      if (!TomNumber(words, i)) {
        const Meaning* before = i > 0 ? Lookup(words[i - 1].text) : nullptr;
        const bool afterMark = before && before->mark;
        const bool lastAfterSeparator = i + 1 == words.size() && t.before != 0;
        if (t.text[0] == '0' || t.text.size() == 1 || afterMark || lastAfterSeparator) continue;
      }
    } else if (const Meaning* m = Lookup(t.text); m && m->mark) {
      continue;
    }
    if (!kept.empty()) kept += ' ';
    kept += t.text;
  }
  return kept;
}

Drum DrumOf(Family family, HatKind hat) {
  switch (family) {
    case Family::kKick:
    case Family::kBassAlone: return Drum::kKick;
    case Family::kSnare: return Drum::kSnare;
    case Family::kHat:
      return hat == HatKind::kOpen    ? Drum::kOpenHat
             : hat == HatKind::kPedal ? Drum::kPedalHat
                                      : Drum::kClosedHat;
    case Family::kCrash: return Drum::kCrash;
    case Family::kRide: return Drum::kRide;
    case Family::kCymbal:
    case Family::kChinaSplash: return Drum::kOtherCymbal;
    case Family::kTom: return Drum::kTom;
    default: return Drum::kOther;
  }
}

bool Applicable(Applies applies, Family family) {
  switch (applies) {
    case Applies::kAll: return true;
    case Applies::kSnare: return family == Family::kSnare;
    case Applies::kRide: return family == Family::kRide;
    case Applies::kCymbalsAndHats: return IsCymbalFamily(family) || family == Family::kHat;
  }
  return true;
}

}  // namespace

Classification Classify(const KitSound& sound) {
  // The sources, strongest first: the kit file's instrument, the file's name, its folders from
  // the nearest. The kit file's key comes after the file's name where an instrument is named
  // (Hydrogen), and before every name where none is (an SFZ region).
  std::vector<std::string> components;
  for (std::size_t start = 0;;) {
    const auto slash = sound.entry.find('/', start);
    components.push_back(sound.entry.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::vector<std::vector<Token>> names;  // instrument (maybe empty), file, folders nearest first
  names.push_back(WordsOf(sound.instrument));
  names.push_back(WordsOf(Stem(components.back())));
  for (std::size_t i = components.size() - 1; i-- > 0;) names.push_back(WordsOf(components[i]));

  std::vector<Reading> readings;
  for (const auto& words : names) readings.push_back(Read(words));
  const KeyReading key = sound.key ? ReadKey(*sound.key) : KeyReading{};
  const std::size_t keyPlace = sound.instrument.empty() ? 0 : 2;  // index among the readings

  // The drum: from the strongest source that names one.
  Family family = Family::kNone;
  bool byKey = false;
  for (std::size_t i = 0; i <= readings.size() && family == Family::kNone; ++i) {
    if (i == keyPlace && key.family != Family::kNone) {
      family = key.family;
      byKey = true;
    } else if (i < readings.size() && readings[i].family != Family::kNone) {
      family = readings[i].family;
    }
  }
  if (family == Family::kNone) {
    for (const Reading& r : readings) {
      if (r.fallback != Family::kNone) {
        family = r.fallback;
        break;
      }
    }
  }
  // A key of the same kind of drum says what the words leave open.
  const bool keyAgrees = key.family == family ||
                         (family == Family::kCymbal && IsCymbalFamily(key.family));
  if (family == Family::kCymbal && keyAgrees) family = key.family;

  Classification c;
  HatKind hat = HatKind::kNone;
  for (const Reading& r : readings) {
    if (hat == HatKind::kNone) hat = r.hat;
  }
  if ((hat == HatKind::kNone || byKey) && family == Family::kHat && keyAgrees) hat = key.hat;
  c.drum = DrumOf(family, hat);

  for (const Reading& r : readings) {
    for (const auto& [rank, applies] : r.articulations) {
      if (Applicable(applies, family)) c.articulation = std::max(c.articulation, rank);
    }
  }
  // Only a key that named the drum names its articulation: a Hydrogen kit's keys may be no more
  // than the instruments' order.
  if (byKey) c.articulation = std::max(c.articulation, key.articulation);

  if (c.drum == Drum::kTom) {
    for (const Reading& r : readings) {
      if (r.height) {
        c.tomHeight = r.height;
        break;
      }
    }
    if (!c.tomHeight && keyAgrees) c.tomHeight = key.height;
  }

  if (!sound.instrument.empty()) {
    c.group = sound.instrument;
  } else {
    std::string group;
    for (std::size_t i = 0; i < components.size(); ++i) {
      const bool file = i + 1 == components.size();
      if (i > 0) group += '/';
      group += WithoutMarks(WordsOf(file ? Stem(components[i]) : components[i]));
    }
    // An SFZ region's key tells its drum from another's where the names do not ("s1", "s2").
    if (sound.key) group += " @" + std::to_string(*sound.key);
    c.group = group;
  }
  return c;
}

}  // namespace setstool
