#include "src/bibliotek/arkiv_bilder.hpp"

#include <curl/curl.h>
#include <re2/re2.h>
#include <stdlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "src/bibliotek/arkiv_bilder_intern.hpp"
#include "src/felles/data_mappe.hpp"

namespace tarvo {

namespace {

namespace fs = std::filesystem;

void fjern_stille(const fs::path& mappe) {
  std::error_code feil;
  fs::remove_all(mappe, feil);
}

// ---- Fetching ----

void sikre_curl() {
  static std::once_flag en_gang;
  std::call_once(en_gang, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Overforing {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy{nullptr, curl_easy_cleanup};
  std::size_t indeks = 0;
  std::string kropp;
  bool for_stor = false;
};

// Counts what arrives and stops the transfer (CURLE_WRITE_ERROR) once the body would pass the cap: a body
// cut there would decode into a part-grey picture, so it is a failed image rather than a stored one.
std::size_t skriv_kropp(char* data, std::size_t storrelse, std::size_t antall, void* bruker) {
  auto* o = static_cast<Overforing*>(bruker);
  const std::size_t lengde = storrelse * antall;
  if (o->kropp.size() + lengde > MAKS_BILDE_BYTES) {
    o->for_stor = true;
    return 0;
  }
  o->kropp.append(data, lengde);
  return lengde;
}

std::unique_ptr<Overforing> ny_overforing(const std::string& adresse, std::size_t indeks,
                                          const BildeValg& valg) {
  auto o = std::make_unique<Overforing>();
  o->indeks = indeks;
  o->easy.reset(curl_easy_init());
  if (!o->easy) return nullptr;
  CURL* e = o->easy.get();
  curl_easy_setopt(e, CURLOPT_URL, adresse.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, std::string(ARKIV_USER_AGENT).c_str());
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, valg.timeout_ms);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(MAKS_BILDE_OMDIRIGERINGER));
  // The address and every redirect: http and https only (never file:, ftp:, …).
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAKS_BILDE_BYTES));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, skriv_kropp);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, o.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, o.get());
  return o;
}

// ---- Markdown links ----

struct Lenke {
  std::size_t start = 0;
  std::size_t slutt = 0;
  std::string alt;
  std::string adresse;
};

// The address as it is to be fetched: a backslash before an ASCII punctuation character is the Markdown
// escape of that character (Turndown writes "(", ")", "<" and ">" of an address so); any other backslash
// stays.
std::string uten_escape(std::string_view adresse) {
  std::string ut;
  ut.reserve(adresse.size());
  for (std::size_t i = 0; i < adresse.size(); ++i) {
    const unsigned char neste = i + 1 < adresse.size() ? static_cast<unsigned char>(adresse[i + 1]) : 0;
    if (adresse[i] == '\\' && neste < 0x80 && std::ispunct(neste)) {
      ut.push_back(static_cast<char>(neste));
      ++i;
    } else {
      ut.push_back(adresse[i]);
    }
  }
  return ut;
}

std::vector<Lenke> finn_bildelenker(std::string_view markdown) {
  // The picture links Turndown writes: "![alt](address)" or "![alt](address "title")". In the alt text any
  // character may be escaped ("\]" among them); in the address "(" and ")" come escaped, and it ends at the
  // first unescaped ")" or white space; a title is a quoted text with its quotes escaped, and is not kept.
  // Linear-time matching: the Markdown comes from a web page.
  static const RE2 monster(
      R"((?s)!\[((?:[^\]\\]|\\.)*)\]\((https?://(?:[^)\s\\]|\\\S)+)(?:[ \t\n]+"(?:[^"\\]|\\.)*")?\))");
  std::vector<Lenke> lenker;
  if (!monster.ok()) return lenker;
  re2::StringPiece tekst(markdown.data(), markdown.size());
  re2::StringPiece grupper[3];
  std::size_t fra = 0;
  while (fra <= markdown.size() && monster.Match(tekst, fra, markdown.size(), RE2::UNANCHORED, grupper, 3)) {
    Lenke l;
    l.start = static_cast<std::size_t>(grupper[0].data() - markdown.data());
    l.slutt = l.start + grupper[0].size();
    l.alt.assign(grupper[1].data(), grupper[1].size());
    l.adresse = uten_escape(std::string_view(grupper[2].data(), grupper[2].size()));
    fra = l.slutt;
    lenker.push_back(std::move(l));
  }
  return lenker;
}

// Bytes of the picture as the reader will hand it over, from its header: a QImage of the format the reader
// names (a 16-bit PNG takes 8 bytes a pixel, a palette PNG 1), rows padded to 4 bytes. A JPEG scaled while
// it decodes is decoded at a power-of-two fraction of its size no smaller than the stored size: at most
// twice that size on each side, or an eighth of the original. A format the header does not name counts as
// the reader's widest for that kind (WebP and JPEG at most 4 bytes a pixel, PNG 8).
std::uint64_t dekodet_storrelse(QImageReader& leser, const QByteArray& format, QSize storrelse,
                                BildeStorrelse ny, bool skaleres) {
  std::uint64_t bredde = static_cast<std::uint64_t>(storrelse.width());
  std::uint64_t hoyde = static_cast<std::uint64_t>(storrelse.height());
  if (skaleres) {
    auto side = [](std::uint64_t s, std::uint64_t maal) {
      return std::min(s, std::max(2 * maal, (s + 7) / 8));
    };
    bredde = side(bredde, static_cast<std::uint64_t>(ny.bredde));
    hoyde = side(hoyde, static_cast<std::uint64_t>(ny.hoyde));
  }
  const QImage::Format bildeformat = leser.imageFormat();
  std::uint64_t bits = 0;
  if (bildeformat != QImage::Format_Invalid) {
    bits = static_cast<std::uint64_t>(QImage::toPixelFormat(bildeformat).bitsPerPixel());
  }
  if (bits == 0) bits = format == "png" ? 64 : 32;
  const std::uint64_t per_linje = (bredde * bits + 31) / 32 * 4;
  return per_linje * hoyde;
}

}  // namespace

BildeStorrelse arkiv_storrelse(int bredde, int hoyde) {
  if (bredde <= MAKS_BILDE_SIDE && hoyde <= MAKS_BILDE_SIDE) return {bredde, hoyde};
  const double skala =
      std::min(static_cast<double>(MAKS_BILDE_SIDE) / bredde, static_cast<double>(MAKS_BILDE_SIDE) / hoyde);
  // Computed here rather than by Qt's aspect-ratio mode, which truncates (1001 × 10 would become 1000 × 9).
  auto side = [skala](int s) { return std::max(1, static_cast<int>(std::lround(s * skala))); };
  return {side(bredde), side(hoyde)};
}

std::mutex& stor_dekoding() {
  static std::mutex laas;
  return laas;
}

void sett_bildegrense() { QImageReader::setAllocationLimit(static_cast<int>(MAKS_DEKODET_BYTES >> 20)); }

std::expected<void, std::string> bilde_til_jpeg(std::string_view bytes, const fs::path& fil,
                                                std::uint64_t budsjett) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::unexpected(std::string("kan ikke lese bildet"));
  QImageReader leser(&buffer);
  leser.setDecideFormatFromContent(true);
  const QByteArray format = leser.format();
  if (format != "jpeg" && format != "png" && format != "webp") {
    return std::unexpected("ukjent bildeformat: " + format.toStdString());
  }
  // The header's size, before a single pixel is decoded: a few kilobytes can announce a picture that would
  // take gigabytes.
  const QSize storrelse = leser.size();
  if (!storrelse.isValid() || storrelse.width() <= 0 || storrelse.height() <= 0) {
    return std::unexpected(std::string("ugyldig bildestørrelse"));
  }
  const BildeStorrelse ny = arkiv_storrelse(storrelse.width(), storrelse.height());
  const bool skaleres_av_leseren =
      format == "jpeg" && (ny.bredde != storrelse.width() || ny.hoyde != storrelse.height());
  const std::uint64_t bytes_dekodet = dekodet_storrelse(leser, format, storrelse, ny, skaleres_av_leseren);
  if (bytes_dekodet > budsjett) {
    return std::unexpected("bildet er for stort: " + std::to_string(storrelse.width()) + "x" +
                           std::to_string(storrelse.height()) + ", " + std::to_string(bytes_dekodet) +
                           " byte dekodet");
  }
  // A JPEG is decoded right at the size it is stored with (the decoder scales while it decodes, so a large
  // photo never exists in memory at full size). Others are decoded whole and shrunk afterwards: their alpha
  // is dropped first, which scaling inside the reader would not do.
  if (skaleres_av_leseren) leser.setScaledSize(QSize(ny.bredde, ny.hoyde));
  // One large picture in memory at a time: several of them side by side would take the sum.
  std::unique_lock<std::mutex> stor;
  if (bytes_dekodet > STOR_DEKODING_BYTES) stor = std::unique_lock(stor_dekoding());
  QImage bilde = leser.read();
  if (bilde.isNull()) return std::unexpected("kan ikke dekode bildet: " + leser.errorString().toStdString());

  // Straight to 8-bit RGB, before shrinking: the colour channels of transparent pixels are kept (smooth
  // scaling works premultiplied and would turn them black).
  bilde = bilde.convertToFormat(QImage::Format_RGB888);
  if (ny.bredde != bilde.width() || ny.hoyde != bilde.height()) {
    bilde = bilde.scaled(QSize(ny.bredde, ny.hoyde), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }

  if (stor) stor.unlock();

  QFile ut(QString::fromStdString(fil.string()));
  if (!ut.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return std::unexpected("kan ikke skrive " + fil.string() + ": " + ut.errorString().toStdString());
  }
  QImageWriter skriver(&ut, "jpeg");
  skriver.setQuality(ARKIV_JPEG_KVALITET);
  if (!skriver.write(bilde)) {
    return std::unexpected("kan ikke kode JPEG: " + skriver.errorString().toStdString());
  }
  if (!ut.flush()) return std::unexpected("kan ikke skrive " + fil.string());
  return {};
}

std::vector<std::optional<std::string>> hent_bilder(const std::vector<std::string>& adresser,
                                                    const BildeValg& valg) {
  sikre_curl();
  std::vector<std::optional<std::string>> svar(adresser.size());
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!multi) return svar;

  std::vector<std::unique_ptr<Overforing>> i_gang;
  std::size_t neste = 0;
  const std::size_t samtidige = std::max<std::size_t>(1, valg.samtidige);
  auto start_flere = [&] {
    while (neste < adresser.size() && i_gang.size() < samtidige) {
      std::unique_ptr<Overforing> o = ny_overforing(adresser[neste], neste, valg);
      ++neste;
      if (!o) continue;
      if (curl_multi_add_handle(multi.get(), o->easy.get()) != CURLM_OK) continue;
      i_gang.push_back(std::move(o));
    }
  };

  start_flere();
  while (!i_gang.empty()) {
    int kjorer = 0;
    if (curl_multi_perform(multi.get(), &kjorer) != CURLM_OK) break;
    int igjen = 0;
    while (CURLMsg* melding = curl_multi_info_read(multi.get(), &igjen)) {
      if (melding->msg != CURLMSG_DONE) continue;
      CURL* easy = melding->easy_handle;
      const CURLcode resultat = melding->data.result;
      Overforing* o = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&o));
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      curl_multi_remove_handle(multi.get(), easy);
      if (resultat == CURLE_OK && !o->for_stor && status > 0 && status < 400) {
        svar[o->indeks] = std::move(o->kropp);
      }
      std::erase_if(i_gang, [o](const std::unique_ptr<Overforing>& p) { return p.get() == o; });
    }
    start_flere();
    if (i_gang.empty()) break;
    if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) break;
  }
  for (auto& o : i_gang) curl_multi_remove_handle(multi.get(), o->easy.get());
  return svar;
}

LagredeBilder lagre_arkiv_bilder_i(const fs::path& app_mappe, std::int64_t bokmerke_id,
                                   std::string_view markdown, const BildeValg& valg) {
  LagredeBilder ut{std::string(markdown), std::nullopt};

  std::optional<fs::path> mellomlager = lag_mellomlager_i(app_mappe, bokmerke_id);
  if (!mellomlager) return ut;
  std::error_code feil;
  ut.mellomlager = mellomlager;

  const std::vector<Lenke> lenker = finn_bildelenker(markdown);
  std::vector<std::string> erstatning(lenker.size());  // empty: the link is removed

  // Batches of as many links as files are still allowed: the same numbering as one link after another,
  // without fetching links that could never be stored.
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < lenker.size() && n < MAKS_ARKIV_BILDER) {
    const std::size_t antall = std::min(MAKS_ARKIV_BILDER - n, lenker.size() - i);
    std::vector<std::string> adresser;
    for (std::size_t k = i; k < i + antall; ++k) adresser.push_back(lenker[k].adresse);
    std::vector<std::optional<std::string>> kropper = hent_bilder(adresser, valg);
    // Decoded and encoded on several threads into files named by link; then numbered in link order.
    std::vector<char> lagret(antall, 0);
    auto utkast = [&](std::size_t k) { return *mellomlager / ("utkast-" + std::to_string(k)); };
    std::atomic<std::size_t> neste{0};
    auto arbeid = [&] {
      for (std::size_t k = neste++; k < antall; k = neste++) {
        if (!kropper[k]) continue;
        if (bilde_til_jpeg(*kropper[k], utkast(k))) {
          lagret[k] = 1;
        } else {
          fjern_stille(utkast(k));
        }
        kropper[k].reset();
      }
    };
    std::vector<std::thread> traader;
    const std::size_t antall_traader = std::min<std::size_t>(valg.kodere, antall);
    try {
      for (std::size_t t = 1; t < antall_traader; ++t) traader.emplace_back(arbeid);
    } catch (const std::system_error&) {
      // Fewer helpers: this thread does the rest.
    }
    arbeid();
    for (auto& t : traader) t.join();
    for (std::size_t k = 0; k < antall; ++k) {
      if (!lagret[k]) continue;
      fs::rename(utkast(k), *mellomlager / (std::to_string(n) + ".jpg"), feil);
      if (feil) {
        fjern_stille(utkast(k));
        continue;
      }
      erstatning[i + k] = "![" + lenker[i + k].alt + "](tarvo-bilde:" + std::to_string(n) + ")";
      ++n;
    }
    i += antall;
  }

  std::string resultat;
  resultat.reserve(markdown.size());
  std::size_t forrige = 0;
  for (std::size_t k = 0; k < lenker.size(); ++k) {
    resultat.append(markdown.substr(forrige, lenker[k].start - forrige));
    resultat += erstatning[k];
    forrige = lenker[k].slutt;
  }
  resultat.append(markdown.substr(forrige));
  ut.markdown = std::move(resultat);
  return ut;
}

LagredeBilder lagre_arkiv_bilder(const shell::App& app, std::int64_t bokmerke_id, std::string_view markdown) {
  std::optional<fs::path> app_mappe = app.app_data_dir();
  if (!app_mappe) return {std::string(markdown), std::nullopt};
  return lagre_arkiv_bilder_i(*app_mappe, bokmerke_id, markdown);
}

}  // namespace tarvo
