// The process entry: the browser's start-up is all in `run`, after the one decision the web engine needs
// before it starts (its sandbox, which cannot run as root).
#include "shell/qt/backend.hpp"
#include "src/lib.hpp"

int main() {
  tarvo::sandkasse_av_som_root();
  return tarvo::run(shell::qt::make_backend());
}
