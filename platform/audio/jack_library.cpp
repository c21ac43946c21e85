// The JACK client library, loaded at run time (run_time_library.h) instead of linked: the
// program starts where libjack is missing, and where it is there uses the system's own copy,
// which must match the running server (JACK's own or PipeWire's, which pw-jack puts first on the
// loader's path). Every JACK function the JACK output calls is defined here and forwards to the
// library's own; without the library each one fails as the library itself fails (no client, no
// port, -1), and the output reports "no library" before calling any.
#include <jack/jack.h>

#include "audio/output.h"
#include "audio/run_time_library.h"

namespace audio {
namespace {

// The library's functions, all found as it is loaded: the server's realtime thread never looks a
// name up (the loader takes a lock for that).
struct Jack {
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

Jack Load() {
  const RunTimeLibrary library("libjack.so.0", "BTRX_JACK_LIBRARY");
  Jack j;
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
  if (!complete) return Jack{};
  library.Find("jack_on_info_shutdown", &j.onInfoShutdown);
  return j;
}

const Jack& Library() {
  static const Jack jack = Load();
  return jack;
}

}  // namespace

bool JackLibraryPresent() { return Library().clientOpen != nullptr; }

}  // namespace audio

using audio::Library;

// With C linkage, as the header declares them: a definition that does not match its declaration
// is refused by the compiler.
extern "C" {

// The output never asks for a server by name, so the variable arguments are never used.
jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status,
                                ...) {
  if (Library().clientOpen == nullptr) {
    if (status != nullptr) *status = JackFailure;
    return nullptr;
  }
  return Library().clientOpen(name, options, status);
}

int jack_client_close(jack_client_t* client) {
  return Library().clientClose ? Library().clientClose(client) : -1;
}

int jack_activate(jack_client_t* client) {
  return Library().activate ? Library().activate(client) : -1;
}

int jack_deactivate(jack_client_t* client) {
  return Library().deactivate ? Library().deactivate(client) : -1;
}

int jack_connect(jack_client_t* client, const char* source, const char* destination) {
  return Library().connect ? Library().connect(client, source, destination) : -1;
}

void jack_free(void* ptr) {
  if (Library().free) Library().free(ptr);
}

const char** jack_get_ports(jack_client_t* client, const char* namePattern,
                            const char* typePattern, unsigned long flags) {
  return Library().getPorts ? Library().getPorts(client, namePattern, typePattern, flags)
                            : nullptr;
}

jack_nframes_t jack_get_sample_rate(jack_client_t* client) {
  return Library().getSampleRate ? Library().getSampleRate(client) : 0;
}

void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg) {
  if (Library().onShutdown) Library().onShutdown(client, callback, arg);
}

void jack_on_info_shutdown(jack_client_t* client, JackInfoShutdownCallback callback, void* arg) {
  if (Library().onInfoShutdown) Library().onInfoShutdown(client, callback, arg);
}

void* jack_port_get_buffer(jack_port_t* port, jack_nframes_t frames) {
  return Library().portGetBuffer ? Library().portGetBuffer(port, frames) : nullptr;
}

const char* jack_port_name(const jack_port_t* port) {
  return Library().portName ? Library().portName(port) : nullptr;
}

jack_port_t* jack_port_register(jack_client_t* client, const char* portName,
                                const char* portType, unsigned long flags,
                                unsigned long bufferSize) {
  return Library().portRegister
             ? Library().portRegister(client, portName, portType, flags, bufferSize)
             : nullptr;
}

void jack_set_error_function(void (*function)(const char*)) {
  if (Library().setErrorFunction) Library().setErrorFunction(function);
}

void jack_set_info_function(void (*function)(const char*)) {
  if (Library().setInfoFunction) Library().setInfoFunction(function);
}

int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg) {
  return Library().setProcessCallback ? Library().setProcessCallback(client, callback, arg) : -1;
}

}  // extern "C"
