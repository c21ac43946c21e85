/*
 * Looks up libjack's functions by name at run time and keeps them in one table, which Jack() has
 * Load() build and JackLibraryPresent() tests through a single entry.
 */
#include "audio/jack_library.h"

#include "audio/output.h"
#include "audio/run_time_library.h"

namespace audio {
namespace {

JackFunctions Load() {
  const RunTimeLibrary library("libjack.so.0", "BTRX_JACK_LIBRARY");
  JackFunctions j;
  const bool complete =
      library.Find("jack_client_open", &j.clientOpen) &&
      library.Find("jack_client_close", &j.clientClose) &&
      library.Find("jack_activate", &j.activate) &&
      library.Find("jack_deactivate", &j.deactivate) &&
      library.Find("jack_connect", &j.connect) && library.Find("jack_free", &j.free) &&
      library.Find("jack_get_ports", &j.getPorts) &&
      library.Find("jack_get_sample_rate", &j.getSampleRate) &&
      library.Find("jack_on_shutdown", &j.onShutdown) &&
      library.Find("jack_port_get_buffer", &j.portGetBuffer) &&
      library.Find("jack_port_name", &j.portName) &&
      library.Find("jack_port_register", &j.portRegister) &&
      library.Find("jack_set_error_function", &j.setErrorFunction) &&
      library.Find("jack_set_info_function", &j.setInfoFunction) &&
      library.Find("jack_set_process_callback", &j.setProcessCallback);
  // The chain stops at the first missing name with earlier entries already set: without
  // jack_connect, clientOpen would be non-null and JackLibraryPresent would answer true, so an
  // empty table is returned instead.
  if (!complete) return JackFunctions{};
  library.Find("jack_on_info_shutdown", &j.onInfoShutdown);
  return j;
}

}  // namespace

const JackFunctions& Jack() {
  // A failed load is kept too: later calls don't try again.
  static const JackFunctions functions = Load();
  return functions;
}

bool JackLibraryPresent() { return Jack().clientOpen != nullptr; }

}  // namespace audio
