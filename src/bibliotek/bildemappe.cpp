#include "src/bibliotek/bildemappe.hpp"

#include <sodium.h>
#include <stdlib.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "src/felles/data_mappe.hpp"

namespace tarvo {

namespace {

namespace fs = std::filesystem;

fs::path arkiv_rot(const fs::path& app_mappe) { return app_mappe / "arkiv_bilder"; }

// A fresh empty folder "{rot}/{navn}XXXXXX" (mode 0700), or none.
std::optional<fs::path> lag_unik_mappe(const fs::path& rot, const std::string& navn) {
  std::string mal = (rot / (navn + "XXXXXX")).string();
  if (::mkdtemp(mal.data()) == nullptr) return std::nullopt;
  return fs::path(mal);
}

void fjern_stille(const fs::path& mappe) {
  std::error_code feil;
  fs::remove_all(mappe, feil);
}

}  // namespace

fs::path arkiv_bilde_mappe_i(const fs::path& app_mappe, std::int64_t bokmerke_id) {
  return arkiv_rot(app_mappe) / std::to_string(bokmerke_id);
}

std::optional<fs::path> arkiv_bilde_mappe(const shell::App& app, std::int64_t bokmerke_id) {
  std::optional<fs::path> app_mappe = app.app_data_dir();
  if (!app_mappe) return std::nullopt;
  return arkiv_bilde_mappe_i(*app_mappe, bokmerke_id);
}

std::optional<fs::path> lag_mellomlager_i(const fs::path& app_mappe, std::int64_t bokmerke_id) {
  (void)lag_privat_mappe(arkiv_rot(app_mappe));  // the folder's own making decides
  return lag_unik_mappe(arkiv_rot(app_mappe), std::to_string(bokmerke_id) + ".tmp-");
}

bool skriv_arkiv_merke(const fs::path& mappe, const std::string& merke) {
  std::ofstream ut(mappe / ARKIV_MERKE, std::ios::binary | std::ios::trunc);
  ut << merke;
  ut.flush();
  return static_cast<bool>(ut);
}

std::optional<std::string> les_arkiv_merke(const fs::path& mappe) {
  std::ifstream inn(mappe / ARKIV_MERKE, std::ios::binary);
  if (!inn) return std::nullopt;
  std::string tekst((std::istreambuf_iterator<char>(inn)), std::istreambuf_iterator<char>());
  if (inn.bad()) return std::nullopt;
  return tekst;
}

void fjern_arkiv_bilder_i(const fs::path& app_mappe, std::int64_t bokmerke_id) {
  fjern_stille(arkiv_bilde_mappe_i(app_mappe, bokmerke_id));
}

void fjern_arkiv_bilder(const shell::App& app, std::int64_t bokmerke_id) {
  if (const auto mappe = app.app_data_dir()) fjern_arkiv_bilder_i(*mappe, bokmerke_id);
}

std::string arkiv_merke(std::string_view markdown, std::int64_t snapshot_ms) {
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(markdown.data()),
                     markdown.size(), nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return std::to_string(snapshot_ms) + "\n" + hex + "\n";
}

bool har_arkiv_bilder(const fs::path& mappe) {
  std::error_code feil;
  for (fs::directory_iterator it(mappe, feil), slutt; !feil && it != slutt; it.increment(feil)) {
    if (it->path().filename() != ARKIV_MERKE) return true;
  }
  return false;
}

void ta_i_bruk_arkiv_bilder_i(const fs::path& app_mappe, std::int64_t bokmerke_id,
                              const LagredeBilder& bilder, const std::function<void(ByttSteg)>& etter) {
  auto steg = [&](ByttSteg s) {
    if (etter) etter(s);
  };
  const fs::path mappe = arkiv_bilde_mappe_i(app_mappe, bokmerke_id);
  std::error_code feil;
  // The old folder is first set aside whole: rename(2) cannot put a folder over a non-empty one, and a
  // folder half removed would stay where the archive looks. It is renamed onto a fresh empty one beside it.
  std::optional<fs::path> gammel;
  if (fs::exists(mappe, feil)) {
    gammel = lag_unik_mappe(arkiv_rot(app_mappe), std::to_string(bokmerke_id) + ".old-");
    if (gammel) steg(ByttSteg::gammel_reservert);
    if (!gammel) {
      fjern_stille(mappe);
    } else {
      fs::rename(mappe, *gammel, feil);
      if (feil) fjern_stille(mappe);
      steg(ByttSteg::gammel_flyttet);
    }
  }
  // No staging folder, or one without pictures: the snapshot just stored names no file.
  if (bilder.mellomlager && har_arkiv_bilder(*bilder.mellomlager)) {
    // A rename that fails leaves the staging folder, with its marker, for the next start to swap in.
    fs::rename(*bilder.mellomlager, mappe, feil);
    steg(ByttSteg::ny_flyttet);
    // In place, the pictures need their marker no more.
    if (!feil) fs::remove(mappe / ARKIV_MERKE, feil);
  } else {
    forkast_arkiv_bilder(bilder);
  }
  if (gammel) {
    fjern_stille(*gammel);
    steg(ByttSteg::gammel_fjernet);
  }
}

void forkast_arkiv_bilder(const LagredeBilder& bilder) {
  if (bilder.mellomlager) fjern_stille(*bilder.mellomlager);
}

std::optional<ArkivNavn> les_arkiv_navn(std::string_view navn) {
  ArkivNavn ut;
  std::string_view id = navn;
  if (const std::size_t punkt = navn.find('.'); punkt != std::string_view::npos) {
    id = navn.substr(0, punkt);
    const std::string_view rest = navn.substr(punkt);
    if (rest.size() != 5 + 6) return std::nullopt;
    if (rest.starts_with(".tmp-")) {
      ut.slag = ArkivNavn::Slag::mellomlager;
    } else if (rest.starts_with(".old-")) {
      ut.slag = ArkivNavn::Slag::gammel;
    } else {
      return std::nullopt;
    }
    for (const char c : rest.substr(5)) {
      if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
    }
  }
  // A bookmark's id as std::to_string writes it, and only so. The database gives ids from 1 up, so "0",
  // "-5", "+5", "07" and numbers past 64 bits are no bookmark's: such a folder is not the program's.
  std::int64_t verdi = 0;
  const auto [slutt, feil] = std::from_chars(id.data(), id.data() + id.size(), verdi);
  if (feil != std::errc() || slutt != id.data() + id.size() || verdi <= 0 || std::to_string(verdi) != id)
    return std::nullopt;
  ut.id = verdi;
  return ut;
}

std::optional<std::string> hent_arkiv_bilde_i(const fs::path& app_mappe, std::int64_t bokmerke_id,
                                              std::uint64_t n) {
  // The path is made of two parsed numbers only, never of text from the page.
  const fs::path fil = arkiv_bilde_mappe_i(app_mappe, bokmerke_id) / (std::to_string(n) + ".jpg");
  std::ifstream inn(fil, std::ios::binary);
  if (!inn) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(inn)), std::istreambuf_iterator<char>());
  if (inn.bad()) return std::nullopt;
  if (sodium_init() < 0) return std::nullopt;
  std::string base64(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  base64.resize(base64.size() - 1);  // the terminating NUL
  return "data:image/jpeg;base64," + base64;
}

std::optional<std::string> hent_arkiv_bilde(std::int64_t bokmerke_id, std::uint64_t n,
                                            const shell::App& app) {
  std::optional<fs::path> app_mappe = app.app_data_dir();
  if (!app_mappe) return std::nullopt;
  return hent_arkiv_bilde_i(*app_mappe, bokmerke_id, n);
}

}  // namespace tarvo
