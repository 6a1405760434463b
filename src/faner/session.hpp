// The session file session.json: which browser windows were open and which web pages their tabs showed,
// so that the next start can bring them back.
//
// Written after every navigation of a web-page tab and after every closed tab (never while the start-up
// restore runs), read once by the setup hook.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "src/felles/state.hpp"

namespace tarvo {

inline constexpr std::string_view SESSION_FILNAVN = "session.json";

// One saved window: its web-page tabs' addresses by ascending tab id, and the index of its active tab among
// them (0 when the active tab is not among them).
struct SessionVindu {
  std::vector<std::string> faner;
  std::uint64_t aktiv = 0;
  bool operator==(const SessionVindu&) const = default;
};

// The saved windows, in the byte order of their labels at the time of saving. Labels are not saved: a
// restore numbers the windows anew by position.
struct Session {
  std::vector<SessionVindu> vinduer;
  bool operator==(const Session&) const = default;
};

// The file's text: compact JSON, keys `vinduer`, then `faner` and `aktiv`, no trailing line end.
std::string session_tekst(const Session& session);

// Reads the file's text. None when it is not strict JSON (les_json_strengt), not an object with an
// array `vinduer` of window objects, a window lacks an array of texts `faner`, or its `aktiv` is present
// and not a non-negative whole number, or a known key is repeated. Unknown keys are ignored whatever their
// values (a key repeated inside one, or an unknown key repeated, too).
std::optional<Session> tolk_session(std::string_view tekst);

// The file's path in the application folder `mappe`; creates the folder (0700) first (a failure is
// ignored). None without an application folder.
std::optional<std::filesystem::path> session_sti(const std::optional<std::filesystem::path>& mappe);

// The saved session in `mappe`, or none when the file is missing, unreadable or refused. A refused file
// (empty, cut short, not JSON, a key twice), or one larger than MAKS_LITEN_FIL (not read), is set aside as
// "session.json.skadet-{ms}" with one log line, before the next save replaces it; one that is there and
// cannot be read is left as it is, told in one log line, and no save of this run writes over it; something
// else than a file in its place (a folder) is told in one log line, since no save can then replace it. A
// missing file is no fault: nothing is logged.
std::optional<Session> les_session_fra(const std::optional<std::filesystem::path>& mappe);

// Replaces the file in `mappe` with `session` (temporary file, flush, rename). Failures are dropped: the
// session is rewritten at the next navigation anyway.
void skriv_session_til(const std::optional<std::filesystem::path>& mappe, const Session& session);

// What a save writes for `tilstand`: windows in byte order of their labels, each with its web-page tabs
// ("fane-" label, address beginning "http") by ascending id; a window without such a tab is left out.
Session samle_session(const AppState& tilstand);

// `lagre_session`: copies the windows under the AppState lock, then writes the file without it. Does
// nothing when the lock is broken or while the start-up restore runs (`gjenoppretter`). Never reports.
void lagre_session(const shell::App& app);

// `les_session`: the saved session in the application folder, or none.
std::optional<Session> les_session(const shell::App& app);

}  // namespace tarvo
