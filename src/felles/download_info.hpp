// One download's record, kept for the run in DownloadInfoKart by download id and sent to the pages as JSON.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace tarvo {

// Field order is the wire order: the pages receive exactly these keys, in this order, unsorted. The last one,
// `kan_fortsettes`, tells the pages whether a stopped download can be resumed at all: "interrupted" stands
// for a paused download, a broken one and a cancelled one alike, and a cancelled one never goes on.
struct DownloadInfo {
  std::uint64_t id = 0;            // from the process-wide download counter, first 1
  std::uint32_t fane_id = 0;       // the tab whose web view started the download
  std::string uri;                 // source address as the engine reports it, without user name and password
  std::string filnavn;             // file name of `sti`
  std::string sti;                 // full path of the file being written
  std::string mime;                // MIME type as the engine reports it
  std::int64_t total_bytes = 0;    // expected size when the download started; never refreshed
  std::int64_t mottatt_bytes = 0;  // received so far
  std::string status;              // "in_progress", "interrupted", "completed" or "unknown"
  std::int64_t start_tid = 0;      // start, milliseconds since 1970-01-01 00:00 UTC
  bool kan_fortsettes = false;     // stopped, and the engine can carry it on (paused, or broken off)

  bool operator==(const DownloadInfo&) const = default;
};

// The wire form, keys in field order (write it with kompakt_json of src/felles/json.hpp).
inline void to_json(nlohmann::ordered_json& ut, const DownloadInfo& d) {
  ut = nlohmann::ordered_json::object();
  ut["id"] = d.id;
  ut["fane_id"] = d.fane_id;
  ut["uri"] = d.uri;
  ut["filnavn"] = d.filnavn;
  ut["sti"] = d.sti;
  ut["mime"] = d.mime;
  ut["total_bytes"] = d.total_bytes;
  ut["mottatt_bytes"] = d.mottatt_bytes;
  ut["status"] = d.status;
  ut["start_tid"] = d.start_tid;
  ut["kan_fortsettes"] = d.kan_fortsettes;
}

}  // namespace tarvo
