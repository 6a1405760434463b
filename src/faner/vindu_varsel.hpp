// A notice of the program's own for the chrome page of one window, found at the start: the saved session
// that could not be read. `hent_state` of that window answers it as "varsel": {"kode", "grunn"}, and the
// chrome shows it until the user dismisses it.
#pragma once

#include <string>

namespace tarvo {

// Managed only when there is one, before that window is built, and never changed after: read without a
// lock.
struct VinduVarsel {
  std::string vindu;  // the window's label
  std::string kode;   // what it is about, for the page's text: "session_ulest"
  std::string grunn;  // the program's reason, as the refusal of a write to the file gives it
};

}  // namespace tarvo
