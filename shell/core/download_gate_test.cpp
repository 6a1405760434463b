#include "shell/core/download_gate.hpp"

#include <gtest/gtest.h>

#include <string>

namespace shell::core {
namespace {

// Each case plays events on one web view's gate: "n" a new page load, "i" the user's input, "d" a download
// the page asks for, which gives "A" (allowed), "L" (refused, with the log line) or "R" (refused quietly).
TEST(DownloadGate, OneDownloadPerPageLoadOrInputOfTheUser) {
  struct Case {
    std::string what, events, want;
  };
  const Case cases[] = {
      {"a fresh view lets its first download through", "d", "A"},
      {"a page that keeps trying: one line for the load", "dddd", "ALRR"},
      {"each input lets one more through", "dididid", "AAAA"},
      {"inputs do not add up", "iiddd", "ALR"},
      {"an input between refusals: no second line in the same load", "ddidd", "ALAR"},
      {"a new page load: one free again and a line of its own", "ddndd", "ALAL"},
      {"the first download of a load that began after an unused input", "indd", "AL"},
  };
  for (const Case& c : cases) {
    DownloadGate gate;
    std::string got;
    for (const char e : c.events) {
      if (e == 'n') gate.new_document();
      if (e == 'i') gate.user_input();
      if (e == 'd') {
        const auto d = gate.admit();
        got += d.allowed ? 'A' : (d.log ? 'L' : 'R');
      }
    }
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(DownloadGate, TheLineCutsALongAddressAtACharacterBoundary) {
  const std::string prefix = "http://127.0.0.1/" + std::string(102, 'a');  // 119 bytes
  const std::string line = download_refused_line("fane-3", prefix +
                                                               "\xc3\xa6"
                                                               "bc");
  EXPECT_EQ(line, "[shell] download refused in fane-3, no input of the user's since the last one: " + prefix +
                      "; further ones of this page load are refused without a line");
}

}  // namespace
}  // namespace shell::core
