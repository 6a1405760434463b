/*
 * Compares the whole JSON text of one filled-in record, so a key that is renamed, moved or missing
 * fails the test.
 */
#include "src/felles/download_info.hpp"

#include <gtest/gtest.h>

#include "src/felles/json.hpp"

namespace tarvo {
namespace {

TEST(DownloadInfo, WireFormKeepsTheKeysInFieldOrder) {
  // The id is the largest unsigned 64-bit number, which a signed integer or a double could not
  // carry exactly; the size of -1 must keep its sign.
  DownloadInfo d{.id = 18446744073709551615u,
                 .fane_id = 7,
                 .uri = "https://x.no/a \"b\".zip",
                 .filnavn = "a.zip",
                 .sti = "/home/u/a.zip",
                 .mime = "application/zip",
                 .total_bytes = -1,
                 .mottatt_bytes = 0,
                 .status = "in_progress",
                 .start_tid = 1700000000123,
                 .kan_fortsettes = true};
  EXPECT_EQ(kompakt_json(nlohmann::ordered_json(d)),
            R"({"id":18446744073709551615,"fane_id":7,"uri":"https://x.no/a \"b\".zip","filnavn":"a.zip",)"
            R"("sti":"/home/u/a.zip","mime":"application/zip","total_bytes":-1,"mottatt_bytes":0,)"
            R"("status":"in_progress","start_tid":1700000000123,"kan_fortsettes":true})");
}

}  // namespace
}  // namespace tarvo
