// btrx-drums-virtual: the drum player itself, with virtual controllers in place of a drum kit,
// played from the keyboard, by a timed script or step by step from standard input. For trying the
// program without a kit and for end-to-end tests.
//
//   btrx-drums-virtual [--controller NAME]... [--keys] [--script FILE|-]
//
// --controller NAME  attaches one virtual controller with 16 buttons under that name (repeatable,
//                    in the order given; without any, the player finds no controller)
// --keys             keys 1 to 6 press and release buttons 0 to 5 of the selected controller
// --script FILE      timed actions (see script.h)
// --script -         actions read from standard input, each acted on as soon as its line is read
//                    (see script.h): for a program that drives the player as a drummer would,
//                    striking when it is ready (it has heard the last strike, seen a line)
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/controls.h"
#include "app/event_loop.h"
#include "app/startup.h"
#include "gui/gui.h"
#include "joystick/joystick.h"
#include "joystick/virtual_controllers.h"
#include "process/process.h"
#include "script.h"

namespace {

constexpr char kTool[] = "btrx-drums-virtual";
constexpr int kKeyButtons = 6;  // keys 1 to 6

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nusage: %s [--controller NAME]... [--keys] [--script FILE|-]\n",
               kTool, problem.c_str(), kTool);
  std::exit(2);
}

// The controller the player reads at a port (the list's items stand for the ports), or -1.
int ControllerAtPort(int port) {
  if (port < 0 || port >= gui::ItemCount(ControllerList)) return -1;
  return virtual_controllers::AtDeviceIndex(port);
}

// Ports fixed by the player's enumeration, taken before anything is unplugged.
std::vector<int> portControllers;

int Resolve(int port) {
  if (port < 0) port = gui::SelectedIndex(ControllerList);
  if (port < 0 || port >= static_cast<int>(portControllers.size())) return -1;
  return portControllers[static_cast<std::size_t>(port)];
}

void Complain(const virtual_kit::Step& step, const std::string& what) {
  std::fprintf(stderr, "%s: script line %d: %s\n", kTool, step.line, what.c_str());
}

// Down and up of one line (a hit) act on the same controller, even if the selection changed.
std::map<int, int> pressedByLine;

void Perform(const virtual_kit::Step& step) {
  using virtual_kit::Action;
  switch (step.action) {
    case Action::Down:
    case Action::Up: {
      int controller = Resolve(step.port);
      if (step.action == Action::Down) {
        pressedByLine[step.line] = controller;
      } else if (const auto it = pressedByLine.find(step.line); it != pressedByLine.end()) {
        controller = it->second;
        pressedByLine.erase(it);
      }
      if (!virtual_controllers::SetButton(controller, step.value, step.action == Action::Down)) {
        Complain(step, "no virtual controller attached there");
      }
      break;
    }
    case Action::ChooseSet:
    case Action::ChooseController: {
      gui::List* list = step.action == Action::ChooseSet ? SetList : ControllerList;
      if (step.value < gui::ItemCount(list)) gui::ChooseItem(list, step.value);
      else Complain(step, "the list has no item " + std::to_string(step.value));
      break;
    }
    case Action::Unplug:
      if (!virtual_controllers::Unplug(Resolve(step.value))) {
        Complain(step, "no virtual controller attached there");
      }
      break;
    case Action::Close:
      gui::RequestClose(MainWindow);
      break;
  }
}

// Keys 1 to 6 held down on the window play buttons 0 to 5 of the selected controller; a key's
// release goes to the controller its press went to.
void ObserveKey(gui::Key key, bool down) {
  static std::map<gui::Key, int> pressedByKey;
  const int button = static_cast<int>(key) - static_cast<int>(gui::Key::Digit1);
  if (button < 0 || button >= kKeyButtons) return;
  int controller = -1;
  if (down) {
    controller = Resolve(-1);
    pressedByKey[key] = controller;
  } else if (const auto it = pressedByKey.find(key); it != pressedByKey.end()) {
    controller = it->second;
    pressedByKey.erase(it);
  }
  virtual_controllers::SetButton(controller, button, down);
}

// The step form. A thread reads standard input line by line and rings the doorbell; the
// program's thread acts on one line at each ring's event, after that event's pad scan, and rings
// again while lines wait. So every line is acted on in a turn of the loop of its own, after what
// the line before caused (a strike's scan, a chosen set's load), however fast they come. Made at
// start-up and never freed: the reader may still wait for a line when the process ends.
struct StepInput {
  std::mutex lock;
  std::deque<std::string> lines;
  gui::Doorbell* bell = nullptr;
};
StepInput* stepInput = nullptr;
int stepLine = 0;
const char kStepSource = 0;  // its address tells the doorbell's events apart

void ReadSteps() {
  for (std::string line; std::getline(std::cin, line);) {
    {
      std::lock_guard<std::mutex> hold(stepInput->lock);
      stepInput->lines.push_back(std::move(line));
    }
    gui::Ring(stepInput->bell);
  }
  // The end of the input ends the script, not the player, as the end of a timed script does.
}

void ActOnNextStep(const gui::Event& event) {
  if (event.source != &kStepSource) return;
  std::string line;
  bool more = false;
  {
    std::lock_guard<std::mutex> hold(stepInput->lock);
    if (stepInput->lines.empty()) return;
    line = std::move(stepInput->lines.front());
    stepInput->lines.pop_front();
    more = !stepInput->lines.empty();
  }
  if (more) gui::Ring(stepInput->bell);
  std::vector<virtual_kit::Step> steps;
  std::string message;
  if (!virtual_kit::ParseLine(line, ++stepLine, virtual_kit::Form::Steps, &steps, &message)) {
    std::fprintf(stderr, "%s: standard input, line %d: %s (ignored)\n", kTool, stepLine,
                 message.c_str());
    return;
  }
  for (const virtual_kit::Step& step : steps) {
    if (step.ms == 0) Perform(step);
    else gui::RunLater(step.ms, [step] { Perform(step); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  process::PrepareStandardStreams();  // before the script file or anything else is opened
  std::vector<std::string> names;
  bool keys = false;
  std::vector<virtual_kit::Step> steps;
  bool stepForm = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keys") {
      keys = true;
    } else if (arg == "--controller" || arg == "--script") {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--controller") {
        names.push_back(value);
        continue;
      }
      if (value == "-") {
        stepForm = true;
        continue;
      }
      // Read before the program enters its own folder, so a relative path means what it says.
      std::ifstream file(value, std::ios::binary);
      if (!file) Usage("cannot read the script " + value);
      std::ostringstream text;
      text << file.rdbuf();
      virtual_kit::ScriptError error;
      if (!virtual_kit::ParseScript(text.str(), &steps, &error)) {
        std::fprintf(stderr, "%s: %s, line %d: %s\n", kTool, value.c_str(), error.line,
                     error.message.c_str());
        return 2;
      }
    } else {
      Usage("unknown argument " + arg);
    }
  }

  process::EnterExecutableFolder();
  joystick::Init();
  for (const std::string& name : names) {
    if (virtual_controllers::Attach(name) < 0) {
      std::fprintf(stderr, "%s: cannot attach a virtual controller\n", kTool);
      return 1;
    }
  }

  StartUp();

  for (int port = 0; port < gui::ItemCount(ControllerList); ++port) {
    portControllers.push_back(ControllerAtPort(port));
  }
  if (keys) gui::ObserveKeys(ObserveKey);
  for (const virtual_kit::Step& step : steps) {
    gui::RunLater(step.ms, [step] { Perform(step); });
  }
  if (!stepForm) RunEventLoop();
  // Lines written before the player is up wait in the input until now.
  stepInput = new StepInput;
  stepInput->bell = gui::MakeDoorbell(gui::EventKind::Other, &kStepSource);
  if (!stepInput->bell) {
    std::fprintf(stderr, "%s: cannot read the script from standard input\n", kTool);
    return 1;
  }
  std::thread(ReadSteps).detach();
  RunEventLoop(ActOnNextStep);
}
