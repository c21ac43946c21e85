#include "choose.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "classify.h"
#include "pads/kit_maps.h"
#include "voices/voice_files.h"

namespace setstool {
namespace {

// A sound longer than this is a loop or a roll, whatever its name: it loses to any shorter one.
// Cymbals and open hats ring longer by nature.
constexpr double kLongSeconds = 4.0;
constexpr double kLongCymbalSeconds = 20.0;
// Articulations from this rank on are loops, fills and grooves (see classify.cpp).
constexpr int kLoopRank = 10;
constexpr std::size_t kSilentCandidates = 3;
constexpr int kEveryTier = 1 << 20;

bool RingsLong(Drum d) {
  return d == Drum::kOpenHat || d == Drum::kCrash || d == Drum::kRide ||
         d == Drum::kOtherCymbal;
}

// The pads in the order of their buttons, as kKitPads has them.
std::vector<std::string> PadsInOrder() {
  std::vector<std::pair<int, std::string>> pads;
  for (const PadMapRow& row : PadMap) {
    std::string name = VoiceFileName(row.voice);
    name.resize(name.rfind('.'));
    pads.push_back({row.button, name});
  }
  std::sort(pads.begin(), pads.end());
  std::vector<std::string> names;
  for (auto& p : pads) names.push_back(std::move(p.second));
  return names;
}

// The drums a pad takes, each with its tier (0 first), and the drums it could do with when it has
// none of them (offered for a silent pad).
struct PadDrums {
  std::vector<std::pair<Drum, int>> tiers;
  std::vector<Drum> neighbours;
};

PadDrums DrumsOf(const std::string& pad) {
  if (pad == "bass") return {{{Drum::kKick, 0}}, {Drum::kTom, Drum::kOther}};
  if (pad == "red") return {{{Drum::kSnare, 0}}, {Drum::kOther, Drum::kTom}};
  if (pad == "yellow") {
    return {{{Drum::kClosedHat, 0}, {Drum::kPedalHat, 1}, {Drum::kOpenHat, 2}},
            {Drum::kOtherCymbal, Drum::kRide, Drum::kCrash, Drum::kOther}};
  }
  if (pad == "orange") {
    return {{{Drum::kCrash, 0}, {Drum::kRide, 1}, {Drum::kOtherCymbal, 2}, {Drum::kOpenHat, 3}},
            {Drum::kClosedHat, Drum::kPedalHat, Drum::kOther}};
  }
  return {{{Drum::kTom, 0}}, {Drum::kOther, Drum::kSnare}};  // blue, green
}

std::optional<int> TierOf(const PadDrums& drums, Drum d) {
  for (const auto& [drum, tier] : drums.tiers) {
    if (drum == d) return tier;
  }
  return std::nullopt;
}

struct Sound {
  const KitSound* kit;
  Classification is;
};

// The takes and layers of one drum: sounds sharing a group and a drum.
struct Group {
  std::vector<std::size_t> members;  // indices of sounds, in the catalogue's order
  bool ranged = false;               // every member has a velocity range
};

class Chooser {
 public:
  Chooser(const Catalogue& kit, const SoundMeter& measure, const std::set<std::string>& skip)
      : meter_(measure), skip_(skip) {
    for (const KitSound& s : kit.sounds) sounds_.push_back({&s, Classify(s)});
    std::map<std::pair<std::string, Drum>, std::size_t> byKey;
    for (std::size_t i = 0; i < sounds_.size(); ++i) {
      const auto key = std::make_pair(sounds_[i].is.group, sounds_[i].is.drum);
      const auto [it, added] = byKey.emplace(key, groups_.size());
      if (added) groups_.push_back({});
      groups_[it->second].members.push_back(i);
    }
    for (Group& g : groups_) {
      g.ranged = std::all_of(g.members.begin(), g.members.end(), [&](std::size_t i) {
        return sounds_[i].kit->velocityTop.has_value();
      });
    }
  }

  PadChoice Choose() {
    Measure();
    std::map<std::string, std::size_t> picked;  // pad -> sound
    const auto take = [&](const std::string& pad, std::size_t group) {
      const auto best = BestOf(group);
      picked[pad] = *best;
      usedGroups_.insert(group);
      usedEntries_.insert(sounds_[*best].kit->entry);
    };
    const auto fill = [&](const std::string& pad, int lastTier) {
      if (skip_.count(pad) || picked.count(pad)) return;
      if (const auto g = BestGroup(DrumsOf(pad), lastTier)) take(pad, *g);
    };
    fill("bass", kEveryTier);
    fill("red", kEveryTier);
    ChooseToms(take);
    fill("yellow", 1);  // a closed or pedal hat first: an open one only if no cymbal wants it
    fill("orange", kEveryTier);
    fill("yellow", kEveryTier);

    PadChoice choice;
    for (const std::string& pad : PadsInOrder()) {
      if (skip_.count(pad)) continue;
      if (const auto it = picked.find(pad); it != picked.end()) {
        choice.picks.push_back({pad, *sounds_[it->second].kit, Told(it->second)});
      } else {
        choice.silent.push_back({pad, SilentCandidates(pad)});
      }
    }
    return choice;
  }

 private:
  // The ranking of a sound within its group: readable, short, plainest, hardest layer, first of
  // the kit file's round-robin takes, loudest, first in the catalogue. Smaller is better.
  using SoundRank = std::tuple<bool, bool, int, double, int, double, std::size_t>;
  SoundRank RankOf(std::size_t i) const {
    const Sound& s = sounds_[i];
    const SoundMeasure* m = Measured(s.kit->entry);
    return {Unreadable(s.kit->entry), Long(i), s.is.articulation, -s.kit->velocityTop.value_or(-1),
            s.kit->take, m ? -m->peak : 1.0, i};
  }

  // The ranking of a group for a pad, by its best sound: readable, neither a loop nor long, the
  // pad's tier, plainest, first in the catalogue.
  using GroupRank = std::tuple<bool, bool, int, int, std::size_t>;
  GroupRank RankOf(std::size_t group, int tier) const {
    const std::size_t best = *BestOf(group);
    const Sound& s = sounds_[best];
    return {Unreadable(s.kit->entry), Loopish(best), tier, s.is.articulation,
            groups_[group].members.front()};
  }

  bool Loopish(std::size_t i) const {
    return sounds_[i].is.articulation >= kLoopRank || Long(i);
  }
  bool Long(std::size_t i) const {
    const SoundMeasure* m = Measured(sounds_[i].kit->entry);
    return m && m->seconds > (RingsLong(sounds_[i].is.drum) ? kLongCymbalSeconds : kLongSeconds);
  }
  const SoundMeasure* Measured(const std::string& entry) const {
    const auto it = measured_.find(entry);
    return it == measured_.end() ? nullptr : &it->second;
  }
  bool Unreadable(const std::string& entry) const {
    return asked_.count(entry) && !measured_.count(entry);
  }

  // The group's best sound not on a pad yet, or nothing when all of them are.
  std::optional<std::size_t> BestOf(std::size_t group) const {
    std::optional<std::size_t> best;
    for (const std::size_t i : groups_[group].members) {
      if (usedEntries_.count(sounds_[i].kit->entry)) continue;
      if (!best || RankOf(i) < RankOf(*best)) best = i;
    }
    return best;
  }

  // The groups a pad may take up to `lastTier`, each with its tier, that still have a sound.
  std::vector<std::pair<std::size_t, int>> CandidatesOf(const PadDrums& drums, int lastTier) const {
    std::vector<std::pair<std::size_t, int>> found;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      const auto tier = TierOf(drums, sounds_[groups_[g].members.front()].is.drum);
      if (!tier || *tier > lastTier || usedGroups_.count(g) || !BestOf(g)) continue;
      found.push_back({g, *tier});
    }
    return found;
  }

  std::optional<std::size_t> BestGroup(const PadDrums& drums, int lastTier) const {
    std::optional<std::size_t> best;
    GroupRank bestRank;
    for (const auto& [g, tier] : CandidatesOf(drums, lastTier)) {
      const GroupRank rank = RankOf(g, tier);
      if (!best || rank < bestRank) best = g, bestRank = rank;
    }
    return best;
  }

  // The toms worth a pad: the plainest ones, and the next plainest added until there are two
  // toms. A tom's other articulation (a rim, a roll: a group of the same height as a plainer one)
  // does not count as a second tom.
  std::vector<std::size_t> TomsInPlay() const {
    std::vector<std::pair<std::tuple<bool, bool, int>, std::size_t>> toms;
    for (const auto& [g, tier] : CandidatesOf(DrumsOf("blue"), kEveryTier)) {
      const auto rank = RankOf(g, tier);
      toms.push_back({{std::get<0>(rank), std::get<1>(rank), std::get<3>(rank)}, g});
    }
    std::sort(toms.begin(), toms.end());
    std::vector<std::size_t> inPlay;
    for (std::size_t i = 0; i < toms.size();) {
      if (inPlay.size() >= 2) break;
      const std::size_t levelStart = inPlay.size();
      std::size_t j = i;
      for (; j < toms.size() && toms[j].first == toms[i].first; ++j) {
        const auto height = HeightOf(toms[j].second);
        const bool sameTom =
            height && std::any_of(inPlay.begin(), inPlay.begin() + levelStart,
                                  [&](std::size_t g) { return HeightOf(g) == height; });
        if (!sameTom) inPlay.push_back(toms[j].second);
      }
      i = j;
    }
    return inPlay;
  }

  std::optional<int> HeightOf(std::size_t group) const {
    return sounds_[groups_[group].members.front()].is.tomHeight;
  }
  std::optional<double> PitchOf(std::size_t group) const {
    if (const auto best = BestOf(group)) {
      const SoundMeasure* m = Measured(sounds_[*best].kit->entry);
      if (m && m->pitchHz) return m->pitchHz;
    }
    for (const std::size_t i : groups_[group].members) {
      const SoundMeasure* m = Measured(sounds_[i].kit->entry);
      if (m && m->pitchHz) return m->pitchHz;
    }
    return std::nullopt;
  }
  // Whether tom group a sits above b: by the heights words and keys give, else by measured pitch,
  // else by the kit's order.
  bool Above(std::size_t a, std::size_t b) const {
    const auto ha = HeightOf(a), hb = HeightOf(b);
    if (ha && hb && *ha != *hb) return *ha > *hb;
    const auto pa = PitchOf(a), pb = PitchOf(b);
    if (pa && pb && *pa != *pb) return *pa > *pb;
    return groups_[a].members.front() < groups_[b].members.front();
  }

  // Blue takes the highest tom in play, Green the lowest of the others.
  template <typename Take>
  void ChooseToms(const Take& take) {
    const bool blue = !skip_.count("blue"), green = !skip_.count("green");
    std::vector<std::size_t> toms = TomsInPlay();
    const auto extreme = [&](bool highest) {
      std::optional<std::size_t> e;
      for (const std::size_t g : toms) {
        if (usedGroups_.count(g) || !BestOf(g)) continue;
        if (!e || (highest ? Above(g, *e) : Above(*e, g))) e = g;
      }
      return e;
    };
    if (blue) {
      if (const auto g = extreme(true)) take("blue", *g);
    }
    if (green && (toms.size() >= 2 || !blue)) {
      if (const auto g = extreme(false)) take("green", *g);
    }
  }

  // The sounds worth measuring, measured in one call: every sound that can decide a pad where
  // the kit file cannot (takes without velocity ranges, the hardest layer's takes and length,
  // the pitch of toms without a height). Only the groups a pad may take are in play.
  void Measure() {
    if (!meter_) return;
    std::set<std::size_t> inPlay;
    for (const std::string& pad : PadsInOrder()) {
      if (skip_.count(pad) || pad == "blue" || pad == "green") continue;
      const auto candidates = CandidatesOf(DrumsOf(pad), kEveryTier);
      std::optional<GroupRank> best;
      for (const auto& [g, tier] : candidates) {
        const auto rank = RankOf(g, tier);
        if (!best || rank < *best) best = rank;
      }
      for (const auto& [g, tier] : candidates) {
        const auto rank = RankOf(g, tier);
        if (std::tie(std::get<1>(rank), std::get<2>(rank), std::get<3>(rank)) ==
            std::tie(std::get<1>(*best), std::get<2>(*best), std::get<3>(*best))) {
          inPlay.insert(g);
        }
      }
    }
    if (!skip_.count("blue") || !skip_.count("green")) {
      for (const std::size_t g : TomsInPlay()) inPlay.insert(g);
    }
    for (const std::size_t g : inPlay) {
      const Group& group = groups_[g];
      double top = -1;
      for (const std::size_t i : group.members) {
        top = std::max(top, sounds_[i].kit->velocityTop.value_or(-1));
      }
      for (const std::size_t i : group.members) {
        if (!group.ranged || sounds_[i].kit->velocityTop == top) {
          asked_.insert(sounds_[i].kit->entry);
        }
      }
    }
    if (!asked_.empty()) measured_ = meter_(asked_);
    for (auto it = measured_.begin(); it != measured_.end();) {
      it = asked_.count(it->first) ? std::next(it) : measured_.erase(it);
    }
  }

  std::string Told(std::size_t chosen) const {
    const KitSound& s = *sounds_[chosen].kit;
    std::string told = s.instrument.empty() ? s.entry : s.instrument + ": " + s.entry;
    const Group& group = GroupOf(chosen);
    // Distinct entries: an SFZ region reused at two keys is one take.
    std::map<std::string, std::size_t> entries;
    for (const std::size_t i : group.members) entries.emplace(sounds_[i].kit->entry, i);
    if (entries.size() < 2) return told;

    std::vector<std::size_t> takes;  // the chosen one's layer
    std::string layerText;
    if (group.ranged) {
      std::set<double> layers;
      for (const auto& [entry, i] : entries) layers.insert(*sounds_[i].kit->velocityTop);
      const double v = *s.velocityTop;
      if (layers.size() > 1) {
        const auto place = std::distance(layers.begin(), layers.find(v)) + 1;
        const std::string count = std::to_string(layers.size());
        layerText = v == *layers.rbegin() ? "the hardest of " + count + " layers"
                                          : "layer " + std::to_string(place) + " of " + count;
      }
      for (const auto& [entry, i] : entries) {
        if (*sounds_[i].kit->velocityTop == v) takes.push_back(i);
      }
    } else {
      for (const auto& [entry, i] : entries) takes.push_back(i);
    }
    std::string takeText;
    const bool roundRobin = std::any_of(takes.begin(), takes.end(),
                                        [&](std::size_t i) { return sounds_[i].kit->take > 0; });
    if (takes.size() > 1 && roundRobin) {
      takeText = "the first of " + std::to_string(takes.size()) + " round-robin takes";
    } else if (takes.size() > 1) {
      const SoundMeasure* mine = Measured(s.entry);
      const bool loudest = mine && std::all_of(takes.begin(), takes.end(), [&](std::size_t i) {
        const SoundMeasure* m = Measured(sounds_[i].kit->entry);
        return m && m->peak <= mine->peak;
      });
      takeText = std::string(loudest ? "the loudest of " : "one of ") +
                 std::to_string(takes.size()) + " takes";
    }
    if (!layerText.empty()) told += ", " + layerText;
    if (!takeText.empty()) told += ", " + takeText;
    return told;
  }

  const Group& GroupOf(std::size_t sound) const {
    for (const Group& g : groups_) {
      if (std::find(g.members.begin(), g.members.end(), sound) != g.members.end()) return g;
    }
    return groups_.front();
  }

  // The best sounds left for a silent pad: its own drums first, then its neighbours', one a group.
  std::vector<std::string> SilentCandidates(const std::string& pad) const {
    const PadDrums drums = DrumsOf(pad);
    PadDrums wider = drums;
    int tier = static_cast<int>(wider.tiers.size());
    for (const Drum d : drums.neighbours) wider.tiers.push_back({d, tier++});
    std::vector<std::pair<GroupRank, std::size_t>> ranked;
    for (const auto& [g, t] : CandidatesOf(wider, kEveryTier)) ranked.push_back({RankOf(g, t), g});
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> candidates;
    for (const auto& [rank, g] : ranked) {
      const std::string& entry = sounds_[*BestOf(g)].kit->entry;
      if (std::find(candidates.begin(), candidates.end(), entry) != candidates.end()) continue;
      candidates.push_back(entry);
      if (candidates.size() == kSilentCandidates) break;
    }
    return candidates;
  }

  const SoundMeter& meter_;
  const std::set<std::string>& skip_;
  std::vector<Sound> sounds_;
  std::vector<Group> groups_;
  std::set<std::string> asked_;
  std::map<std::string, SoundMeasure> measured_;
  std::set<std::size_t> usedGroups_;
  std::set<std::string> usedEntries_;
};

}  // namespace

PadChoice ChoosePads(const Catalogue& kit, const SoundMeter& measure,
                     const std::set<std::string>& skip) {
  return Chooser(kit, measure, skip).Choose();
}

}  // namespace setstool
