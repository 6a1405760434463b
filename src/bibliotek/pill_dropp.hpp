// The library's side of a tab dropped on a bookmark-group pill (felles/pill_dropp_handle): the page becomes
// a bookmark of that group and gets its snapshot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/felles/pill_dropp_handle.hpp"

namespace tarvo {

class BokmerkePillDropp : public PillDropp {
 public:
  // `db`: the open bookmark database, shared with the managed state.
  explicit BokmerkePillDropp(std::shared_ptr<BokmerkeDb> db) : db_(std::move(db)) {}

  // Stores the page in `db`; a database error is logged "[pill-dropp] kunne ikke lagre bokmerke: {}". Then
  // the page's snapshot: a bookmark without one gets it from the dropped tab (`oppdater_snapshot`, on the
  // main thread); for one that has a snapshot the confirmation popup opens over the window
  // (`aapne_bm_bekreft`).
  void bokmerk(const shell::App& app, const std::string& vindu, std::uint32_t fane_id, std::int64_t gruppe_id,
               const std::string& url, const std::string& tittel, const std::string& favicon) override;

 private:
  std::shared_ptr<BokmerkeDb> db_;
};

}  // namespace tarvo
