#pragma once
// The JACK client library's functions that the JACK output calls, in a table of the program's
// own. The library is loaded while the program runs (run_time_library.h) instead of linked: the
// program starts where libjack is missing, and where it is there uses the system's own copy,
// which must match the running server (JACK's own or PipeWire's, which pw-jack puts first on the
// loader's path). Nothing of the library's names is defined by the program, so in a process that
// links libjack as well the library's references to its own functions stay its own.
//
// The table is filled once, at its first use, with every function found as the library is
// loaded (the server's realtime thread never looks a name up: the loader takes a lock for that);
// it is complete or all null, but for jack_on_info_shutdown, which JACK 1 lacks.
#include <jack/jack.h>

namespace audio {

struct JackFunctions {
  decltype(&jack_client_open) clientOpen = nullptr;
  decltype(&jack_client_close) clientClose = nullptr;
  decltype(&jack_activate) activate = nullptr;
  decltype(&jack_deactivate) deactivate = nullptr;
  decltype(&jack_connect) connect = nullptr;
  decltype(&jack_free) free = nullptr;
  decltype(&jack_get_ports) getPorts = nullptr;
  decltype(&jack_get_sample_rate) getSampleRate = nullptr;
  decltype(&jack_on_shutdown) onShutdown = nullptr;
  decltype(&jack_on_info_shutdown) onInfoShutdown = nullptr;  // may be missing: JACK 1
  decltype(&jack_port_get_buffer) portGetBuffer = nullptr;
  decltype(&jack_port_name) portName = nullptr;
  decltype(&jack_port_register) portRegister = nullptr;
  decltype(&jack_set_error_function) setErrorFunction = nullptr;
  decltype(&jack_set_info_function) setInfoFunction = nullptr;
  decltype(&jack_set_process_callback) setProcessCallback = nullptr;
};

// The table, loaded at the first call; every entry null where the library or one of its
// functions is missing (JackLibraryPresent, output.h, says which).
const JackFunctions& Jack();

}  // namespace audio
