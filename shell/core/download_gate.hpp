// Which downloads a page may start without the user, as browsers decide it: the first download of a page
// load may start of itself; each further one needs the user's input in that web view (a press of a mouse
// button, a key or a touch) since the last download it let through, and is refused otherwise. A navigation
// the browser starts itself (the address bar, a new tab) is the user's doing as well. The first refusal of a
// page load is to be logged, later ones of the same load are not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell::core {

class DownloadGate {
 public:
  struct Decision {
    bool allowed = true;
    bool log = false;  // the first refusal of this page load
  };

  // A new document (a page load) in the web view.
  void new_document() {
    free_ = true;
    logged_ = false;
  }
  // The user pressed a button, key or touch screen in the web view, or the browser navigated it itself.
  void user_input() { free_ = true; }
  // Decides a download that the web view's page asks for now.
  Decision admit();

 private:
  bool free_ = true;
  bool logged_ = false;
};

// "[shell] download refused in {view}, no input of the user's since the last one: {address cut to 120 bytes
// at a character boundary}; further ones of this page load are refused without a line"
std::string download_refused_line(std::string_view view, std::string_view uri);

}  // namespace shell::core
