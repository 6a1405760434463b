#include "src/felles/url.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "adblock/utils.hpp"

namespace tarvo {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

bool er_alfa(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool er_siffer(char c) { return c >= '0' && c <= '9'; }
bool er_hex(char c) { return er_siffer(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char liten(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
int hexverdi(char c) {
  if (er_siffer(c)) return c - '0';
  return liten(c) - 'a' + 10;
}

std::optional<std::uint16_t> standardport(std::string_view skjema) {
  if (skjema == "http" || skjema == "ws") return 80;
  if (skjema == "https" || skjema == "wss") return 443;
  if (skjema == "ftp") return 21;
  return std::nullopt;
}

bool er_spesiell(std::string_view skjema) { return standardport(skjema).has_value() || skjema == "file"; }

// Which bytes a part of the URL writes percent-encoded (besides C0 controls and everything above 0x7E).
enum class Sett { fragment, sti, sporring_spesiell, sporring, brukerinfo };

bool kodes(unsigned char b, Sett sett) {
  if (b < 0x21 || b > 0x7E) return true;  // C0 controls, space, DEL and every non-ASCII byte
  const char c = static_cast<char>(b);
  switch (sett) {
    case Sett::fragment:
      return c == '"' || c == '<' || c == '>' || c == '`';
    case Sett::sporring:
      return c == '"' || c == '#' || c == '<' || c == '>';
    case Sett::sporring_spesiell:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case Sett::sti:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' || c == '}';
    case Sett::brukerinfo:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' || c == '}' ||
             c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' ||
             c == '^' || c == '|';
  }
  return false;
}

void kod_inn(std::string& ut, std::string_view del, Sett sett) {
  for (const char c : del) {
    const auto b = static_cast<unsigned char>(c);
    if (kodes(b, sett)) {
      ut.push_back('%');
      ut.push_back(HEX[b >> 4]);
      ut.push_back(HEX[b & 0x0F]);
    } else {
      ut.push_back(c);
    }
  }
}

std::string prosent_dekod(std::string_view s) {
  std::string ut;
  ut.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && er_hex(s[i + 1]) && er_hex(s[i + 2])) {
      ut.push_back(static_cast<char>(hexverdi(s[i + 1]) * 16 + hexverdi(s[i + 2])));
      i += 2;
    } else {
      ut.push_back(s[i]);
    }
  }
  return ut;
}

// One IPv4 part: decimal, 0x-hexadecimal or 0-octal. None when it is not a number.
std::optional<std::uint64_t> ipv4_tall(std::string_view del) {
  if (del.empty()) return std::nullopt;
  int grunntall = 10;
  if (del.size() >= 2 && del[0] == '0' && (del[1] == 'x' || del[1] == 'X')) {
    grunntall = 16;
    del.remove_prefix(2);
  } else if (del.size() >= 2 && del[0] == '0') {
    grunntall = 8;
    del.remove_prefix(1);
  }
  std::uint64_t verdi = 0;
  for (const char c : del) {
    int d = 0;
    if (grunntall == 16 && er_hex(c)) {
      d = hexverdi(c);
    } else if (grunntall == 10 && er_siffer(c)) {
      d = c - '0';
    } else if (grunntall == 8 && c >= '0' && c <= '7') {
      d = c - '0';
    } else {
      return std::nullopt;
    }
    verdi = verdi * static_cast<std::uint64_t>(grunntall) + static_cast<std::uint64_t>(d);
    if (verdi > 0xFFFFFFFFull * 256) return std::uint64_t{0xFFFFFFFFull * 256};  // clearly too large
  }
  return verdi;
}

std::vector<std::string_view> del_opp(std::string_view s, char skille) {
  std::vector<std::string_view> deler;
  std::size_t start = 0;
  while (true) {
    const std::size_t pos = s.find(skille, start);
    deler.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return deler;
}

// A host whose last label is a number is an IPv4 address, whatever else it holds.
bool ender_i_tall(std::string_view vert) {
  auto deler = del_opp(vert, '.');
  if (deler.back().empty()) {
    if (deler.size() == 1) return false;
    deler.pop_back();
  }
  const std::string_view siste = deler.back();
  if (!siste.empty() && siste.find_first_not_of("0123456789") == std::string_view::npos) return true;
  if (siste.size() >= 2 && siste[0] == '0' && (siste[1] == 'x' || siste[1] == 'X')) {
    return siste.substr(2).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  }
  return false;
}

std::expected<std::string, std::string> ipv4(std::string_view vert) {
  auto deler = del_opp(vert, '.');
  if (deler.back().empty() && deler.size() > 1) deler.pop_back();
  if (deler.size() > 4) return std::unexpected("invalid IPv4 address");
  std::vector<std::uint64_t> tall;
  for (const auto del : deler) {
    const auto t = ipv4_tall(del);
    if (!t) return std::unexpected("invalid IPv4 address");
    tall.push_back(*t);
  }
  for (std::size_t i = 0; i + 1 < tall.size(); ++i) {
    if (tall[i] > 255) return std::unexpected("invalid IPv4 address");
  }
  const std::uint64_t grense = std::uint64_t{1} << (8 * (5 - tall.size()));
  if (tall.back() >= grense) return std::unexpected("invalid IPv4 address");
  std::uint64_t adresse = tall.back();
  for (std::size_t i = 0; i + 1 < tall.size(); ++i) adresse += tall[i] << (8 * (3 - i));
  std::string ut;
  for (int i = 3; i >= 0; --i) {
    ut += std::to_string((adresse >> (8 * i)) & 0xFF);
    if (i > 0) ut.push_back('.');
  }
  return ut;
}

bool forbudt_i_domene(unsigned char b) {
  if (b <= 0x20 || b == 0x7F) return true;
  switch (b) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

std::expected<std::string, std::string> tolk_vert(std::string_view raa) {
  if (raa.empty()) return std::unexpected("empty host");
  if (raa.front() == '[') {
    // IPv6: checked for its characters and kept in lower case.
    if (raa.back() != ']' || raa.size() < 4) return std::unexpected("invalid IPv6 address");
    const std::string_view indre = raa.substr(1, raa.size() - 2);
    if (indre.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos ||
        indre.find(':') == std::string_view::npos) {
      return std::unexpected("invalid IPv6 address");
    }
    std::string ut;
    for (const char c : raa) ut.push_back(liten(c));
    return ut;
  }
  const std::string dekodet = prosent_dekod(raa);
  std::string ascii;
  if (adblock::is_ascii(dekodet)) {
    ascii = adblock::ascii_lowercase(dekodet);
  } else {
    const auto idna = adblock::idna_to_ascii(dekodet);
    if (!idna) return std::unexpected("invalid international domain name");
    ascii = *idna;
  }
  if (ascii.empty()) return std::unexpected("empty host");
  for (const char c : ascii) {
    if (forbudt_i_domene(static_cast<unsigned char>(c))) return std::unexpected("invalid domain character");
  }
  if (ender_i_tall(ascii)) return ipv4(ascii);
  return ascii;
}

// Path segments of a special URL: "/" and "\" separate, "." and ".." are resolved.
std::string tolk_sti(std::string_view sti) {
  std::vector<std::string> segmenter;
  std::string segment;
  const auto er_punkt = [](std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; };
  const auto er_to_punkt = [](std::string_view s) {
    if (s.size() < 2) return false;
    std::string l;
    for (const char c : s) l.push_back(liten(c));
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
  };
  // The path always begins with a separator here (or is empty).
  std::size_t i = (!sti.empty() && (sti[0] == '/' || sti[0] == '\\')) ? 1 : 0;
  bool slutt = sti.empty();
  std::string_view rest = sti.substr(std::min(i, sti.size()));
  while (!slutt) {
    const std::size_t pos = rest.find_first_of("/\\");
    const std::string_view del = rest.substr(0, pos);
    const bool siste = pos == std::string_view::npos;
    if (er_to_punkt(del)) {
      if (!segmenter.empty()) segmenter.pop_back();
      if (siste) segmenter.emplace_back();
    } else if (er_punkt(del)) {
      if (siste) segmenter.emplace_back();
    } else {
      std::string kodet;
      kod_inn(kodet, del, Sett::sti);
      segmenter.push_back(std::move(kodet));
    }
    if (siste) {
      slutt = true;
    } else {
      rest = rest.substr(pos + 1);
    }
  }
  std::string ut;
  for (const auto& s : segmenter) {
    ut.push_back('/');
    ut += s;
  }
  if (ut.empty()) ut = "/";
  return ut;
}

}  // namespace

std::expected<Url, std::string> parse_url(std::string_view input) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string tekst;
  tekst.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') tekst.push_back(c);
  }

  // Scheme: a letter, then letters, digits, "+", "-", "."; ended by ":".
  std::size_t kolon = 0;
  if (tekst.empty() || !er_alfa(tekst[0])) return std::unexpected("relative URL without a base");
  for (kolon = 1; kolon < tekst.size(); ++kolon) {
    const char c = tekst[kolon];
    if (c == ':') break;
    if (!er_alfa(c) && !er_siffer(c) && c != '+' && c != '-' && c != '.') {
      return std::unexpected("relative URL without a base");
    }
  }
  if (kolon >= tekst.size()) return std::unexpected("relative URL without a base");
  Url url;
  for (std::size_t i = 0; i < kolon; ++i) url.scheme.push_back(liten(tekst[i]));
  std::string_view rest = std::string_view(tekst).substr(kolon + 1);

  if (!er_spesiell(url.scheme) || url.scheme == "file") {
    // Opaque or non-special: only the scheme matters to the program, which refuses these anyway.
    url.href = url.scheme + ":";
    kod_inn(url.href, rest, Sett::fragment);
    return url;
  }

  // Special schemes: any run of "/" and "\" introduces the authority.
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  const std::size_t autoritet_slutt = rest.find_first_of("/\\?#");
  std::string_view autoritet = rest.substr(0, autoritet_slutt);
  rest = autoritet_slutt == std::string_view::npos ? std::string_view() : rest.substr(autoritet_slutt);

  std::string brukerinfo;
  if (const std::size_t at = autoritet.rfind('@'); at != std::string_view::npos) {
    const std::string_view info = autoritet.substr(0, at);
    autoritet = autoritet.substr(at + 1);
    const std::size_t k = info.find(':');
    kod_inn(brukerinfo, info.substr(0, k), Sett::brukerinfo);
    if (k != std::string_view::npos && k + 1 < info.size()) {
      brukerinfo.push_back(':');
      kod_inn(brukerinfo, info.substr(k + 1), Sett::brukerinfo);
    }
    if (!brukerinfo.empty()) brukerinfo.push_back('@');
    if (autoritet.empty()) return std::unexpected("empty host");
  }

  // The port follows the last ":" outside an IPv6 literal.
  std::string_view vert_raa = autoritet;
  std::string_view port_tekst;
  bool har_port = false;
  const std::size_t lukket = autoritet.rfind(']');
  const std::size_t pk = autoritet.rfind(':');
  if (pk != std::string_view::npos && (lukket == std::string_view::npos || pk > lukket)) {
    vert_raa = autoritet.substr(0, pk);
    port_tekst = autoritet.substr(pk + 1);
    har_port = true;
  }
  auto vert = tolk_vert(vert_raa);
  if (!vert) return std::unexpected(vert.error());
  url.host = *vert;

  std::string port;
  if (har_port && !port_tekst.empty()) {
    if (port_tekst.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::unexpected("invalid port number");
    }
    std::uint32_t verdi = 0;
    for (const char c : port_tekst) {
      verdi = verdi * 10 + static_cast<std::uint32_t>(c - '0');
      if (verdi > 65535) return std::unexpected("invalid port number");
    }
    if (verdi != standardport(url.scheme)) port = ":" + std::to_string(verdi);
  }

  // Path, query, fragment.
  const std::size_t sporsmal = rest.find('?');
  const std::size_t hash = rest.find('#');
  const std::size_t sti_slutt = std::min(sporsmal, hash);
  const std::string sti = tolk_sti(rest.substr(0, sti_slutt));
  std::string sporring;
  if (sporsmal != std::string_view::npos && sporsmal < hash) {
    sporring.push_back('?');
    kod_inn(sporring, rest.substr(sporsmal + 1, hash == std::string_view::npos ? hash : hash - sporsmal - 1),
            Sett::sporring_spesiell);
  }
  std::string fragment;
  if (hash != std::string_view::npos) {
    fragment.push_back('#');
    kod_inn(fragment, rest.substr(hash + 1), Sett::fragment);
  }
  url.href = url.scheme + "://" + brukerinfo + url.host + port + sti + sporring + fragment;
  return url;
}

bool er_http_url(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

std::string uten_brukerinfo(std::string_view adresse) {
  // The scheme: up to the first colon, and "//" right after it introduces the authority.
  const std::size_t kolon = adresse.find(':');
  if (kolon == std::string_view::npos || kolon == 0 || !er_alfa(adresse[0]) ||
      !adresse.substr(kolon + 1).starts_with("//")) {
    return std::string(adresse);
  }
  std::string skjema;
  for (std::size_t i = 0; i < kolon; ++i) {
    const char c = adresse[i];
    if (!er_alfa(c) && !er_siffer(c) && c != '+' && c != '-' && c != '.') return std::string(adresse);
    skjema.push_back(liten(c));
  }
  // The authority ends where the path, query or fragment begins; a special scheme reads "\\" as "/".
  const std::size_t start = kolon + 3;
  const std::string_view skiller = er_spesiell(skjema) ? std::string_view("/\\?#") : std::string_view("/?#");
  const std::size_t slutt = std::min(adresse.find_first_of(skiller, start), adresse.size());
  const std::size_t at = adresse.substr(start, slutt - start).rfind('@');
  if (at == std::string_view::npos) return std::string(adresse);
  std::string ut(adresse.substr(0, start));
  ut += adresse.substr(start + at + 1);
  return ut;
}

}  // namespace tarvo
