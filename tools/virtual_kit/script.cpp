/*
 * Turns script text into steps by splitting each line into words and checking them against one
 * table of actions. ParseScript feeds its lines through ParseLine in the timed form, and a caller
 * with single lines can use ParseLine directly. Nothing is performed here, and a malformed line
 * yields a message instead of steps.
 */
#include "script.h"

#include <charconv>
#include <sstream>

namespace virtual_kit {
namespace {

constexpr int kButtons = 16;

// A whole non-negative decimal number of at most nine digits (times up to eleven days).
bool Number(const std::string& word, int* value) {
  // Nine digits keep the value within a 32-bit int, with room for the 40 ms that a hit adds. The
  // digit test below also refuses a minus sign, which from_chars would accept.
  if (word.empty() || word.size() > 9) return false;
  if (word.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return ec == std::errc() && end == word.data() + word.size();
}

struct Grammar {
  const char* name;
  Action action;
  bool button;    // its first argument is a button (0 to 15); otherwise an index or a port
  int arguments;  // required
  int optional;   // further optional ones
};

// "hit" shares its action with "down", so ParseWords tells them apart by the word. A new action
// needs only a row here if its arguments are a value and an optional port.
constexpr Grammar kActions[] = {
    {"down", Action::Down, true, 1, 1},
    {"up", Action::Up, true, 1, 1},
    {"hit", Action::Down, true, 1, 1},
    {"choose-set", Action::ChooseSet, false, 1, 0},
    {"choose-controller", Action::ChooseController, false, 1, 0},
    {"unplug", Action::Unplug, false, 1, 0},
    {"close", Action::Close, false, 0, 0},
};

// The words of a line that is neither blank nor a comment; the action is words[first].
bool ParseWords(const std::vector<std::string>& words, std::size_t first, int line,
                std::vector<Step>* steps, std::string* message) {
  Step step;
  step.line = line;
  // `first` is 1 in the timed form and 0 in the step form. The word count is tested here because
  // words[first] is read next.
  if (first > 0) {
    if (!Number(words[0], &step.ms)) {
      *message = "\"" + words[0] + "\" is not a time in milliseconds (0 to 999999999)";
      return false;
    }
    if (words.size() < 2) {
      *message = "no action after the time";
      return false;
    }
  }
  const Grammar* grammar = nullptr;
  for (const Grammar& g : kActions) {
    if (words[first] == g.name) grammar = &g;
  }
  if (!grammar) {
    *message = "unknown action \"" + words[first] + "\"";
    return false;
  }
  const int given = static_cast<int>(words.size() - first) - 1;
  if (given < grammar->arguments || given > grammar->arguments + grammar->optional) {
    *message = std::string("wrong number of arguments for ") + grammar->name;
    return false;
  }
  step.action = grammar->action;
  for (int i = 0; i < given; ++i) {
    int value = 0;
    const std::string& word = words[first + 1 + static_cast<std::size_t>(i)];
    if (!Number(word, &value)) {
      *message = "\"" + word + "\" is not a whole number (0 to 999999999)";
      return false;
    }
    if (i == 0 && grammar->button && value >= kButtons) {
      *message = "button " + word + " is not one of 0 to 15";
      return false;
    }
    (i == 0 ? step.value : step.port) = value;
  }
  // "100 hit 3" gives a down at 100 and an up at 140. Steps stay in written order, so a later line
  // timed at 120 still follows that up.
  if (words[first] == "hit") {
    steps->push_back(step);
    step.action = Action::Up;
    step.ms += kHitLengthMs;
  }
  steps->push_back(step);
  return true;
}

}  // namespace

bool ParseLine(const std::string& line, int number, Form form, std::vector<Step>* steps,
               std::string* message) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  if (words.empty() || words[0][0] == '#') return true;
  return ParseWords(words, form == Form::Timed ? 1 : 0, number, steps, message);
}

bool ParseScript(const std::string& text, std::vector<Step>* steps, ScriptError* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Steps are gathered here first, so a malformed line leaves the caller's list untouched.
  std::vector<Step> parsed;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string message;
    if (!ParseLine(line, number, Form::Timed, &parsed, &message)) {
      *error = {number, message};
      return false;
    }
  }
  *steps = std::move(parsed);
  return true;
}

}  // namespace virtual_kit
