// The browser's process entry as the program has it, with the release manifest at a closed loopback port:
// what the single-instance test starts, twice, on one application folder.
#include "shell/qt/backend.hpp"
#include "src/lib.hpp"
#include "tests/e2e/fixture/lukket_port.hpp"

int main() {
  tarvo::sandkasse_av_som_root();
  return tarvo::run(shell::qt::make_backend(), tarvo::e2e::oppdatering_til_loopback);
}
