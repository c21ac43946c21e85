#pragma once
// The virtual kit's script, in two forms. The timed form (a file) has one action a line,
// "MS ACTION [ARG]", MS counted in milliseconds from the start of the event loop. The step form
// (standard input) has the actions alone, "ACTION [ARG]", each acted on as soon as its line is
// read. In both, blank lines and lines starting with "#" are skipped.
//   down B [P]            button B of the controller at port P goes down (no P: the selected one)
//   up B [P]              ... goes up
//   hit B [P]             down, and up again 40 ms later (a strike held for a moment)
//   choose-set I          the user chooses item I of the set list
//   choose-controller I   the user chooses item I of the controller list
//   unplug P              the controller at port P is unplugged
//   close                 the user closes the window
#include <string>
#include <vector>

namespace virtual_kit {

inline constexpr int kHitLengthMs = 40;

enum class Form { Timed, Steps };

enum class Action { Down, Up, ChooseSet, ChooseController, Unplug, Close };

struct Step {
  int ms = 0;      // the timed form's time; in the step form 0, or a hit's 40 for its up
  Action action = Action::Close;
  int value = 0;   // the button, the item or the port the action names
  int port = -1;   // down and up: the port, or -1 for the controller selected at that moment
  int line = 0;    // where it was written; the two halves of a hit share it
};

struct ScriptError {
  int line = 0;
  std::string message;
};

// Parses one line of either form (without its line end) into steps: none for a blank line or a
// comment, two for a hit. False with what is wrong with the line.
bool ParseLine(const std::string& line, int number, Form form, std::vector<Step>* steps,
               std::string* message);

// Parses the timed script's text into steps in the order written (a hit gives a down and an up).
// False with the first malformed line's number and what is wrong with it.
bool ParseScript(const std::string& text, std::vector<Step>* steps, ScriptError* error);

}  // namespace virtual_kit
