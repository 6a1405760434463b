/*
 * Forms tab web-view labels from ids and allocates the empty download maps, each call returning a
 * separate one.
 */
#include "src/felles/state.hpp"

namespace tarvo {

std::string fane_etikett(std::uint32_t id) { return "fane-" + std::to_string(id); }

std::shared_ptr<DownloadInfoKart> ny_downloadinfo_kart() { return std::make_shared<DownloadInfoKart>(); }

std::shared_ptr<SendOpKart> ny_sendop_kart() { return std::make_shared<SendOpKart>(); }

}  // namespace tarvo
