// Feeds one request (URL, page URL, type text) through Request::parse and Engine::check_request on an engine
// built once from a small list that exercises every rule list and matcher path: host anchors, wildcards and
// separators, whole regexes, domain options, party and type options, exceptions, important, redirects,
// removeparam, csp, generichide and tags. Checks what must hold for any input: no crash, no undefined
// behaviour, and a result that is consistent in itself.
//
// Input: the three texts separated by '\n' (missing parts are empty).
#include "adblock/request.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adblock/engine.hpp"
#include "adblock/filters/network_matchers.hpp"
#include "adblock/flatbuffers/containers.hpp"
#include "adblock/lists.hpp"

namespace {

constexpr std::string_view RULES = R"(||ads.example^
||track.example^$third-party
||cdn.example^*/pixel.gif
||open*/collect
/banner/*/ad^
|https://start.example/
/end.js|
/^https?:\/\/[a-z]{8,}\.example\/x/
/(?=lookahead)/
*$image,domain=news.example|~sport.news.example
/ad.js$domain=a.example|b.example
@@||ads.example/allowed^
/important.js$important
@@/important.js
/redirect.js$redirect=noop.js:5
/redirect.js$redirect-rule=other.js
@@/redirect.js$redirect-rule=noop.js:5
$removeparam=utm_source
$removeparam=fbclid
$csp=script-src 'none'
@@||news.example^$generichide
/tagged.js$tag=extra
||ads.example^$badfilter
$websocket,third-party
|ws://
)";

const adblock::Engine& engine() {
  static const adblock::Engine built = [] {
    adblock::FilterCollection collection(true);
    collection.add_list(RULES, adblock::ListParseOptions{});
    return adblock::Engine::build(std::move(collection), true);
  }();
  return built;
}

void check(bool ok) {
  if (!ok) std::abort();
}

std::string_view next_part(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view url = next_part(rest);
  const std::string_view source = next_part(rest);
  const std::string_view type = next_part(rest);
  // The matcher's substring search answers as std::string_view::find does.
  check(adblock::network_matchers::find_bytes(url, source) == url.find(source));
  check(adblock::network_matchers::find_bytes(source, type) == source.find(type));
  const auto request = adblock::Request::parse(url, source, type);
  if (!request) return 0;
  check(!request->tokens.empty() && request->tokens.back() == 0 && request->tokens.size() <= 256);
  check(request->raw_url == url);
  const adblock::NetworkCheckResult result = engine().check_request(*request);
  // A decision always names its rule, and an important block is never excepted.
  if (result.matched) check(result.blocking_rule.has_value() && !result.exception_rule.has_value());
  if (result.important_rule) check(result.matched && !result.cleaned_url.has_value());
  // The storage is empty: never a redirect.
  check(!result.redirect_address.has_value());
  if (!request->is_supported) check(result == adblock::NetworkCheckResult{});
  // The cleaned URL only ever drops text.
  if (result.cleaned_url) check(result.cleaned_url->size() < request->raw_url.size());
  // The Blocker's lookup aids never change what a list finds.
  adblock::RegexManager regex_manager;
  const adblock::TagSet no_tags;
  for (std::size_t index = 0; index < 8; ++index) {
    const adblock::NetworkFilterListView aided = engine().blocker().network_list(index);
    const adblock::NetworkFilterListView plain(engine().memory(),
                                               adblock::network_list(engine().memory(), index));
    check(aided.find_all(*request, no_tags, regex_manager) ==
          plain.find_all(*request, no_tags, regex_manager));
  }
  return 0;
}
