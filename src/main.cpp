// The process entry: the browser's start-up is all in `run`.
#include "shell/qt/backend.hpp"
#include "src/lib.hpp"

int main() { return tarvo::run(shell::qt::make_backend()); }
