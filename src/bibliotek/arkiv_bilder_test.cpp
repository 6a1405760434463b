#include "src/bibliotek/arkiv_bilder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/bibliotek/arkiv_bilder_intern.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using tarvo::e2e::LoopbackServer;

std::string kod(const QImage& bilde, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter skriver(&buffer, format);
  EXPECT_TRUE(skriver.write(bilde)) << format;
  return data.toStdString();
}

std::string bilde_av(int bredde, int hoyde, const char* format, QColor farge = QColor(40, 120, 200)) {
  QImage bilde(bredde, hoyde, QImage::Format_RGB32);
  bilde.fill(farge);
  return kod(bilde, format);
}

std::uint32_t crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void be32(std::string& ut, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) ut.push_back(static_cast<char>((v >> s) & 0xFF));
}

// A PNG of a few dozen bytes whose header announces bredde × hoyde pixels (valid signature and header
// checksum, no picture data): what a decompression bomb looks like before its data.
// `dybde` bits per channel of colour type 2 (RGB).
std::string png_hode(std::uint32_t bredde, std::uint32_t hoyde, char dybde = 8) {
  std::string ut("\x89PNG\r\n\x1a\n", 8);
  std::string chunk = "IHDR";
  be32(chunk, bredde);
  be32(chunk, hoyde);
  chunk += dybde;
  chunk += std::string("\x02\x00\x00\x00", 4);
  be32(ut, 13);
  ut += chunk;
  be32(ut, crc32(chunk));
  // The reader wants the first data chunk's head before it reports the size; its content is never read.
  for (std::string del : {std::string("IDAT") + std::string("\x78\x9c\x03\x00", 4), std::string("IEND")}) {
    be32(ut, static_cast<std::uint32_t>(del.size() - 4));
    ut += del;
    be32(ut, crc32(del));
  }
  return ut;
}

std::string les(const fs::path& fil) {
  std::ifstream inn(fil, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(inn)), std::istreambuf_iterator<char>());
}

QImage les_bilde(const fs::path& fil) { return QImage(QString::fromStdString(fil.string())); }

std::set<std::string> filer_i(const fs::path& mappe) {
  std::set<std::string> navn;
  std::error_code feil;
  if (!fs::exists(mappe, feil)) return navn;
  for (const auto& e : fs::directory_iterator(mappe)) navn.insert(e.path().filename().string());
  return navn;
}

class Mappe {
 public:
  Mappe() {
    std::string mal = (fs::temp_directory_path() / "tarvo-arkiv-XXXXXX").string();
    sti_ = ::mkdtemp(mal.data());
  }
  ~Mappe() {
    std::error_code feil;
    fs::remove_all(sti_, feil);
  }
  const fs::path& sti() const { return sti_; }

 private:
  fs::path sti_;
};

// The fixture article's image server: good JPEG and PNG pictures of 1,200 × 800, and every kind of bad
// answer an article can hold.
class BildeServer {
 public:
  BildeServer()
      : jpeg_(bilde_av(1200, 800, "jpeg")),
        png_(bilde_av(1200, 800, "png", QColor(200, 60, 30))),
        server_([this](httplib::Server& s) { ruter(s); }) {}

  ~BildeServer() {
    // The slow answer waits for this, so the server can stop at once.
    std::lock_guard laas(mutex_);
    slutt_ = true;
    slutt_cv_.notify_all();
  }

  std::string url(std::string_view sti) const { return server_.url(sti); }
  std::set<std::string> brukeragenter() {
    std::lock_guard laas(mutex_);
    return agenter_;
  }

 private:
  void ruter(httplib::Server& s) {
    // Enough server threads for every connection the clients keep open (the web engine keeps six idle
    // ones to a host after a page).
    s.new_task_queue = [] { return new httplib::ThreadPool(64); };
    s.set_pre_routing_handler([this](const httplib::Request& r, httplib::Response&) {
      std::lock_guard laas(mutex_);
      agenter_.insert(r.get_header_value("User-Agent"));
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get(R"(/bilde/(\d+)\.jpg)", [this](const httplib::Request&, httplib::Response& svar) {
      svar.set_content(jpeg_, "image/jpeg");
    });
    s.Get(R"(/bilde/(\d+)\.png)",
          [this](const httplib::Request&, httplib::Response& svar) { svar.set_content(png_, "image/png"); });
    s.Get("/odelagt.jpg", [](const httplib::Request&, httplib::Response& svar) {
      svar.set_content("\xFF\xD8\xFF\xE0 not really a picture", "image/jpeg");
    });
    s.Get("/enorm.png", [](const httplib::Request&, httplib::Response& svar) {
      svar.set_content(png_hode(60000, 60000), "image/png");
    });
    s.Get("/til-ftp.jpg", [](const httplib::Request&, httplib::Response& svar) {
      svar.status = 302;
      svar.set_header("Location", "ftp://127.0.0.1/bilde.jpg");
    });
    s.Get("/til-fil.jpg", [](const httplib::Request&, httplib::Response& svar) {
      svar.status = 302;
      svar.set_header("Location", "file:///etc/hostname");
    });
    // Answers only after the client's time limit (when the test ends).
    s.Get("/treg.jpg", [this](const httplib::Request&, httplib::Response& svar) {
      std::unique_lock laas(mutex_);
      slutt_cv_.wait_for(laas, std::chrono::seconds(30), [this] { return slutt_; });
      svar.set_content(jpeg_, "image/jpeg");
    });
    s.Get("/mangler.jpg", [](const httplib::Request&, httplib::Response& svar) { svar.status = 404; });
    // /hopp/{k}: k redirects before the picture.
    s.Get(R"(/hopp/(\d+))", [this](const httplib::Request& r, httplib::Response& svar) {
      const int k = std::stoi(r.matches[1]);
      if (k == 0) {
        svar.set_content(png_, "image/png");
        return;
      }
      svar.status = 302;
      svar.set_header("Location", "/hopp/" + std::to_string(k - 1));
    });
    // A valid picture followed by padding up to the size given: a body cut at the cap would still decode.
    s.Get(R"(/polstret/(\d+)/(lengde|chunket))", [this](const httplib::Request& r, httplib::Response& svar) {
      const std::size_t storrelse = std::stoull(r.matches[1]);
      auto kropp = std::make_shared<std::string>(png_);
      kropp->resize(storrelse, '\0');
      if (r.matches[2] == "lengde") {
        svar.set_content(*kropp, "image/png");
        return;
      }
      svar.set_chunked_content_provider("image/png", [kropp](std::size_t fra, httplib::DataSink& sink) {
        if (fra >= kropp->size()) {
          sink.done();
          return true;
        }
        const std::size_t del = std::min<std::size_t>(1 << 20, kropp->size() - fra);
        return sink.write(kropp->data() + fra, del);
      });
    });
  }

  std::string jpeg_;
  std::string png_;
  std::mutex mutex_;
  std::set<std::string> agenter_;
  std::condition_variable slutt_cv_;
  bool slutt_ = false;
  LoopbackServer server_;
};

BildeValg kort_timeout() {
  BildeValg valg;
  valg.timeout_ms = 4000;  // long enough for a picture on a loaded machine, short for the slow answer
  return valg;
}

TEST(ArkivStorrelse, ShrinksToFitWithRoundedSides) {
  struct Case {
    int bredde, hoyde;
    BildeStorrelse forventet;
  } cases[] = {
      {2000, 500, {1000, 250}}, {1000, 1000, {1000, 1000}}, {1001, 10, {1000, 10}},   {10, 3000, {3, 1000}},
      {5000, 1, {1000, 1}},     {999, 1000, {999, 1000}},   {1200, 800, {1000, 667}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arkiv_storrelse(c.bredde, c.hoyde), c.forventet) << c.bredde << "x" << c.hoyde;
  }
}

TEST(BildeTilJpeg, StoresJpegShrunkAndWithoutAlpha) {
  Mappe m;
  QImage gjennomsiktig(2000, 500, QImage::Format_ARGB32);
  gjennomsiktig.fill(QColor(10, 200, 30, 0));
  const fs::path fil = m.sti() / "0.jpg";
  ASSERT_TRUE(bilde_til_jpeg(kod(gjennomsiktig, "png"), fil));

  QImageReader leser(QString::fromStdString(fil.string()));
  EXPECT_EQ(leser.format(), "jpeg");
  const QImage lagret = leser.read();
  EXPECT_EQ(lagret.size(), QSize(1000, 250));
  EXPECT_FALSE(lagret.hasAlphaChannel());
  // The colour of transparent pixels survives (not turned black).
  const QColor midt = lagret.pixelColor(500, 125);
  EXPECT_NEAR(midt.green(), 200, 12);
  EXPECT_NEAR(midt.red(), 10, 12);

  ASSERT_TRUE(bilde_til_jpeg(bilde_av(1001, 10, "jpeg"), fil));
  EXPECT_EQ(les_bilde(fil).size(), QSize(1000, 10));
  ASSERT_TRUE(bilde_til_jpeg(bilde_av(1000, 1000, "png"), fil));
  EXPECT_EQ(les_bilde(fil).size(), QSize(1000, 1000));
}

TEST(BildeTilJpeg, RefusesBeforeDecoding) {
  Mappe m;
  struct Case {
    const char* navn;
    std::string bytes;
    const char* feil_del;
  } cases[] = {
      {"60000 x 60000 by its header", png_hode(60000, 60000), "for stort"},
      {"8192 x 8192 of 16 bits (a few hundred bytes that decode to 512 MiB)", png_hode(8192, 8192, 16),
       "for stort"},
      {"8192 x 8192 of 8 bits (256 MiB decoded)", png_hode(8192, 8192), "for stort"},
      {"just above the byte budget: 5793 x 5793 of 4 bytes", png_hode(5793, 5793), "for stort"},
      {"a long thin bomb", png_hode(1000000, 68), "for stort"},
      {"a BMP (not one of the three formats)", bilde_av(20, 20, "bmp"), "bildeformat"},
      {"no picture at all", "hello", "bildeformat"},
      {"a cut JPEG", bilde_av(50, 50, "jpeg").substr(0, 20), ""},
  };
  for (const Case& c : cases) {
    const fs::path fil = m.sti() / "x.jpg";
    auto r = bilde_til_jpeg(c.bytes, fil);
    ASSERT_FALSE(r) << c.navn;
    EXPECT_THAT(r.error(), ::testing::HasSubstr(c.feil_del)) << c.navn;
    EXPECT_FALSE(fs::exists(fil)) << c.navn;
  }
}

// The budget counts the bytes of the decoded form, not its pixels: of two pictures of the same size, the
// 16-bit one (8 bytes a pixel) is refused where the 8-bit one (4 bytes) is decoded; a palette PNG takes 1.
// A JPEG shrunk while it decodes counts at the size it is decoded at.
TEST(BildeTilJpeg, TheBudgetCountsTheBytesOfTheDecodedPicture) {
  Mappe m;
  auto png_av = [](int bredde, int hoyde, QImage::Format format) {
    QImage bilde(bredde, hoyde, format);
    if (format == QImage::Format_Indexed8) {
      bilde.setColorCount(2);
      bilde.setColor(0, qRgb(0, 0, 0));
      bilde.setColor(1, qRgb(255, 255, 255));
    }
    bilde.fill(1);
    return kod(bilde, "png");
  };
  struct Case {
    const char* navn;
    std::string bytes;
    std::uint64_t budsjett;
    bool lagres;
  } cases[] = {
      {"100 x 100 of 16 bits: 80,000 bytes", png_av(100, 100, QImage::Format_RGBA64), 60000, false},
      {"100 x 100 of 8 bits: 40,000 bytes", png_av(100, 100, QImage::Format_ARGB32), 60000, true},
      {"200 x 200 of 8 bits: 160,000 bytes", png_av(200, 200, QImage::Format_ARGB32), 60000, false},
      {"200 x 200 with a palette: 40,000 bytes", png_av(200, 200, QImage::Format_Indexed8), 60000, true},
      // Shrunk to 1000 x 1000 while it decodes, it counts as at most 2000 x 2000 (16,000,000 bytes), not
      // its 64,000,000.
      {"a 4000 x 4000 JPEG", bilde_av(4000, 4000, "jpeg"), 16000000, true},
      {"the same JPEG with less", bilde_av(4000, 4000, "jpeg"), 15999999, false},
  };
  for (const Case& c : cases) {
    const fs::path fil = m.sti() / "x.jpg";
    const auto r = bilde_til_jpeg(c.bytes, fil, c.budsjett);
    EXPECT_EQ(r.has_value(), c.lagres) << c.navn << (r ? "" : ": " + r.error());
    if (!r) {
      EXPECT_THAT(r.error(), ::testing::HasSubstr("for stort")) << c.navn;
    }
    fs::remove(fil);
  }
}

// One large picture is decoded at a time: while one holds the large-picture lock another waits for it,
// while a small one goes ahead.
TEST(BildeTilJpeg, OneLargePictureIsDecodedAtATime) {
  Mappe m;
  const std::string stor = bilde_av(2100, 2100, "png");  // 17.6 MB decoded
  const std::string liten = bilde_av(300, 300, "png");
  std::unique_lock opptatt(stor_dekoding());
  auto stor_ferdig = std::async(std::launch::async, [&] { return bilde_til_jpeg(stor, m.sti() / "0.jpg"); });
  auto liten_ferdig =
      std::async(std::launch::async, [&] { return bilde_til_jpeg(liten, m.sti() / "1.jpg"); });
  ASSERT_EQ(liten_ferdig.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(liten_ferdig.get());
  EXPECT_EQ(stor_ferdig.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  opptatt.unlock();
  ASSERT_EQ(stor_ferdig.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(stor_ferdig.get());
  EXPECT_EQ(les_bilde(m.sti() / "0.jpg").size(), QSize(1000, 1000));
}

// Pictures within the byte budget are stored whatever their shape or size: a long banner, and a
// 36-megapixel photo (decoded right at its stored size), shrunk to fit 1000 × 1000.
TEST(BildeTilJpeg, StoresLongAndLargePictures) {
  Mappe m;
  QImage foto(6000, 6000, QImage::Format_RGB32);
  for (int y = 0; y < foto.height(); ++y) {
    auto* linje = reinterpret_cast<QRgb*>(foto.scanLine(y));
    for (int x = 0; x < foto.width(); ++x) linje[x] = qRgb(x % 256, y % 256, (x / 24) % 256);
  }
  struct Case {
    const char* navn;
    std::string bytes;
    QSize lagret;
  } cases[] = {
      {"a 20000 x 100 PNG", bilde_av(20000, 100, "png"), QSize(1000, 5)},
      {"a 6000 x 6000 JPEG", kod(foto, "jpeg"), QSize(1000, 1000)},
      {"a 100 x 20000 JPEG", bilde_av(100, 20000, "jpeg"), QSize(5, 1000)},
  };
  foto = QImage();
  for (const Case& c : cases) {
    const fs::path fil = m.sti() / "0.jpg";
    const auto r = bilde_til_jpeg(c.bytes, fil);
    ASSERT_TRUE(r) << c.navn << ": " << r.error();
    const QImage lagret = les_bilde(fil);
    EXPECT_EQ(lagret.size(), c.lagret) << c.navn;
  }
  // The photo's content survives the shrinking (not a flat square): its blue still rises from left to
  // right.
  ASSERT_TRUE(bilde_til_jpeg(cases[1].bytes, m.sti() / "1.jpg"));
  const QImage lite = les_bilde(m.sti() / "1.jpg");
  std::set<int> blaa;
  for (int x = 0; x < lite.width(); x += 50) blaa.insert(lite.pixelColor(x, 500).blue() / 32);
  EXPECT_GE(blaa.size(), 4u);
}

TEST(BildeTilJpeg, DecodesWebp) {
  // WebP needs Qt's image-format plugins (qt6-image-formats-plugins); without them every WebP fails silently.
  ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("webp"));
  Mappe m;
  ASSERT_TRUE(bilde_til_jpeg(bilde_av(1500, 300, "webp"), m.sti() / "0.jpg"));
  EXPECT_EQ(les_bilde(m.sti() / "0.jpg").size(), QSize(1000, 200));
}

TEST(HentBilder, RefusesSchemesRedirectsStatusAndOversizedBodies) {
  BildeServer server;
  struct Case {
    const char* sti;
    bool ok;
  } cases[] = {
      {"/bilde/1.png", true},
      {"/mangler.jpg", false},
      {"/til-ftp.jpg", false},
      {"/til-fil.jpg", false},
      {"/hopp/5", true},
      {"/hopp/6", false},
      {"/polstret/15728640/lengde", true},
      {"/polstret/15728641/lengde", false},
      {"/polstret/15728640/chunket", true},
      {"/polstret/15728641/chunket", false},
  };
  std::vector<std::string> adresser;
  for (const Case& c : cases) adresser.push_back(server.url(c.sti));
  adresser.push_back("ftp://127.0.0.1/bilde.jpg");
  adresser.push_back("file:///etc/hostname");
  // A generous limit for the large bodies on a loaded machine; the slow answer on its own below.
  BildeValg lang;
  lang.timeout_ms = 30000;
  const auto svar = hent_bilder(adresser, lang);
  ASSERT_EQ(svar.size(), adresser.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(svar[i].has_value(), cases[i].ok) << cases[i].sti;
  }
  EXPECT_FALSE(svar[std::size(cases)]);
  EXPECT_FALSE(svar[std::size(cases) + 1]);
  EXPECT_EQ(svar[std::size(cases) - 2]->size(), MAKS_BILDE_BYTES);
  BildeValg kort;
  kort.timeout_ms = 500;
  const auto treg = hent_bilder({server.url("/treg.jpg"), server.url("/bilde/2.jpg")}, kort);
  EXPECT_FALSE(treg[0]) << "past the time limit";
  EXPECT_TRUE(treg[1]);
  EXPECT_EQ(server.brukeragenter(), std::set<std::string>{"Mozilla/5.0 TarvonettArkiv"});
}

// The fixture article: 30 picture links, four of them bad, plus links that are not to be touched.
TEST(LagreArkivBilder, ArticleOfThirtyImagesStoresAtMostTwentyFiveWithoutGaps) {
  BildeServer server;
  Mappe m;
  std::vector<std::string> lenker;
  std::vector<std::string> gode_alt;  // alt texts of the good links, in order
  for (int i = 0; i < 30; ++i) {
    std::string sti;
    if (i == 1) {
      sti = "/odelagt.jpg";
    } else if (i == 3) {
      sti = "/enorm.png";
    } else if (i == 5) {
      sti = "/til-ftp.jpg";
    } else if (i == 7) {
      sti = "/treg.jpg";
    } else {
      sti = "/bilde/" + std::to_string(i) + (i % 2 ? ".png" : ".jpg");
      gode_alt.push_back(i == 2 ? "" : "bilde " + std::to_string(i));
    }
    const std::string alt = i == 2 ? "" : "bilde " + std::to_string(i);
    lenker.push_back("![" + alt + "](" + server.url(sti) + ")");
  }
  const std::string urort = "![relativ](/bilder/a.jpg) ![data](data:image/png;base64,AAAA)";
  std::string markdown = "# Artikkel\n\n" + urort + "\n\n";
  for (const auto& l : lenker) markdown += "Avsnitt.\n\n" + l + "\n\n";

  const LagredeBilder lagret = lagre_arkiv_bilder_i(m.sti(), 42, markdown, kort_timeout());

  // Nothing touches the bookmark's folder before the snapshot is stored.
  EXPECT_FALSE(fs::exists(arkiv_bilde_mappe_i(m.sti(), 42)));
  ASSERT_TRUE(lagret.mellomlager);
  std::set<std::string> forventet;
  for (int n = 0; n < 25; ++n) forventet.insert(std::to_string(n) + ".jpg");
  EXPECT_EQ(filer_i(*lagret.mellomlager), forventet);
  for (int n = 0; n < 25; ++n) {
    EXPECT_EQ(les_bilde(*lagret.mellomlager / (std::to_string(n) + ".jpg")).size(), QSize(1000, 667));
  }

  // Markers 0..24 in order with the alt texts of the first 25 good links; nothing remote is left.
  std::regex markor(R"(!\[([^\]]*)\]\(tarvo-bilde:(\d+)\))");
  std::vector<std::pair<std::string, int>> funnet;
  for (auto it = std::sregex_iterator(lagret.markdown.begin(), lagret.markdown.end(), markor);
       it != std::sregex_iterator(); ++it) {
    funnet.emplace_back((*it)[1], std::stoi((*it)[2]));
  }
  ASSERT_EQ(funnet.size(), 25u);
  for (int n = 0; n < 25; ++n) {
    EXPECT_EQ(funnet[n].second, n);
    EXPECT_EQ(funnet[n].first, gode_alt[n]);
  }
  EXPECT_EQ(lagret.markdown.find("](http://127.0.0.1:" + std::to_string(0)), std::string::npos);
  EXPECT_THAT(lagret.markdown, ::testing::HasSubstr(urort));
  EXPECT_EQ(lagret.markdown.find("/bilde/29.png"), std::string::npos);
  EXPECT_EQ(lagret.markdown.find("treg"), std::string::npos);

  ta_i_bruk_arkiv_bilder_i(m.sti(), 42, lagret);
  EXPECT_EQ(filer_i(arkiv_bilde_mappe_i(m.sti(), 42)), forventet);
  EXPECT_EQ(filer_i(m.sti() / "arkiv_bilder"), std::set<std::string>{"42"});
}

// The three forms of picture link Turndown (the version the snapshot script carries) writes that a plain
// "![alt](address)" reading misses, exactly as it writes them: for <img alt="Ferga ved kaia"
// src="…/filters:focal(966x566:1334x934)/bilde.jpg">, for <img alt="Kart" src="…" title='Kartet over
// "ruta"'>, and for <img alt="Figur [1] av 3" src="…">. Each is fetched at its real address and stored in
// order, the title kept out of the address and out of the rewritten link.
TEST(LagreArkivBilder, TurndownsEscapesAndTitlesAreRead) {
  std::mutex mutex;
  std::vector<std::string> stier;
  const std::string png = bilde_av(400, 300, "png");
  LoopbackServer server([&](httplib::Server& s) {
    s.Get(R"(/.*)", [&](const httplib::Request& r, httplib::Response& svar) {
      {
        std::lock_guard laas(mutex);
        stier.push_back(r.path);
      }
      svar.set_content(png, "image/png");
    });
  });
  const std::string rot = server.url("");
  struct Case {
    std::string lenke;   // Turndown's output
    std::string sti;     // what is to be fetched
    std::string markor;  // the link afterwards
  } cases[] = {
      {"![Ferga ved kaia](" + rot +
           "/thumbor/abc=/0x0:2000x1333/fit-in/1200x800/filters:focal\\(966x566:1334x934\\)/bilde.jpg)",
       "/thumbor/abc=/0x0:2000x1333/fit-in/1200x800/filters:focal(966x566:1334x934)/bilde.jpg",
       "![Ferga ved kaia](tarvo-bilde:0)"},
      {"![Kart](" + rot + "/bilde.jpg \"Kartet over \\\"ruta\\\"\")", "/bilde.jpg", "![Kart](tarvo-bilde:1)"},
      {"![Figur \\[1\\] av 3](" + rot + "/b.png)", "/b.png", "![Figur \\[1\\] av 3](tarvo-bilde:2)"},
      // All three at once, and a title broken over two lines (Turndown keeps one line feed of it).
      {"![a \\] b](" + rot + "/c\\(1\\).png \"to\nlinjer\")", "/c(1).png", "![a \\] b](tarvo-bilde:3)"},
  };
  std::string markdown = "# Artikkel\n\n";
  for (const Case& c : cases) markdown += "Tekst før.\n\n" + c.lenke + "\n\nTekst etter.\n\n";
  Mappe m;
  const LagredeBilder lagret = lagre_arkiv_bilder_i(m.sti(), 3, markdown, kort_timeout());
  ASSERT_TRUE(lagret.mellomlager);
  std::string forventet = "# Artikkel\n\n";
  for (const Case& c : cases) forventet += "Tekst før.\n\n" + c.markor + "\n\nTekst etter.\n\n";
  EXPECT_EQ(lagret.markdown, forventet);
  EXPECT_EQ(filer_i(*lagret.mellomlager), (std::set<std::string>{"0.jpg", "1.jpg", "2.jpg", "3.jpg"}));
  std::lock_guard laas(mutex);
  std::multiset<std::string> hentet(stier.begin(), stier.end());
  std::multiset<std::string> onsket;
  for (const Case& c : cases) onsket.insert(c.sti);
  EXPECT_EQ(hentet, onsket);
  forkast_arkiv_bilder(lagret);
}

// What is not a picture link of an absolute address stays as it is and is not counted.
TEST(LagreArkivBilder, OtherLinksStayAndAreNotCounted) {
  const std::string urort[] = {
      "![relativ](/bilder/a.jpg)",
      "![data](data:image/png;base64,AAAA)",
      "![ingen slutt](http://127.0.0.1:1/a.jpg",
      "![mellomrom](<http://127.0.0.1:1/a b.jpg>)",
      "[en lenke](http://127.0.0.1:1/a.jpg)",
      "![tittel uten slutt](http://127.0.0.1:1/a.jpg \"tittel)",
  };
  Mappe m;
  for (const std::string& md : urort) {
    const LagredeBilder lagret = lagre_arkiv_bilder_i(m.sti(), 4, md, kort_timeout());
    EXPECT_EQ(lagret.markdown, md);
    if (lagret.mellomlager) {
      EXPECT_TRUE(filer_i(*lagret.mellomlager).empty()) << md;
    }
    forkast_arkiv_bilder(lagret);
  }
}

TEST(LagreArkivBilder, SecondStoreReplacesTheFolderOnlyWhenTaken) {
  BildeServer server;
  Mappe m;
  const fs::path mappe = arkiv_bilde_mappe_i(m.sti(), 7);
  auto md = [&](int antall) {
    std::string ut;
    for (int i = 0; i < antall; ++i)
      ut += "![](" + server.url("/bilde/" + std::to_string(i) + ".jpg") + ")\n";
    return ut;
  };
  const LagredeBilder forste = lagre_arkiv_bilder_i(m.sti(), 7, md(3), kort_timeout());
  ta_i_bruk_arkiv_bilder_i(m.sti(), 7, forste);
  ASSERT_EQ(filer_i(mappe), (std::set<std::string>{"0.jpg", "1.jpg", "2.jpg"}));
  const std::string gammel_fil = les(mappe / "0.jpg");

  // A store that fails leaves the folder of the snapshot still stored.
  const LagredeBilder mislykket = lagre_arkiv_bilder_i(m.sti(), 7, md(1), kort_timeout());
  forkast_arkiv_bilder(mislykket);
  EXPECT_EQ(filer_i(mappe), (std::set<std::string>{"0.jpg", "1.jpg", "2.jpg"}));

  // A stored one replaces it whole: no stale 1.jpg or 2.jpg.
  const LagredeBilder andre = lagre_arkiv_bilder_i(m.sti(), 7, md(1), kort_timeout());
  ta_i_bruk_arkiv_bilder_i(m.sti(), 7, andre);
  EXPECT_EQ(filer_i(mappe), std::set<std::string>{"0.jpg"});
  EXPECT_EQ(filer_i(m.sti() / "arkiv_bilder"), std::set<std::string>{"7"});

  // Without a staging folder (none could be made) the old files do not belong to the new Markdown.
  ta_i_bruk_arkiv_bilder_i(m.sti(), 7, LagredeBilder{"ingen bilder", std::nullopt});
  EXPECT_FALSE(fs::exists(mappe));
  EXPECT_FALSE(gammel_fil.empty());
}

TEST(LagreArkivBilder, FolderThatCannotBeMadeGivesTheMarkdownUnchanged) {
  Mappe m;
  std::ofstream(m.sti() / "arkiv_bilder") << "a file where the folder should be";
  const std::string md = "![a](http://127.0.0.1:1/x.jpg)";
  const LagredeBilder lagret = lagre_arkiv_bilder_i(m.sti(), 1, md, kort_timeout());
  EXPECT_EQ(lagret.markdown, md);
  EXPECT_FALSE(lagret.mellomlager);
}

TEST(HentArkivBilde, DataAddressOrNone) {
  Mappe m;
  const fs::path mappe = arkiv_bilde_mappe_i(m.sti(), -5);
  EXPECT_EQ(mappe.filename(), "-5");
  EXPECT_FALSE(hent_arkiv_bilde_i(m.sti(), -5, 0));  // no folder
  fs::create_directories(mappe);
  const std::string bytes = bilde_av(3, 3, "jpeg");
  std::ofstream(mappe / "0.jpg", std::ios::binary) << bytes;
  EXPECT_FALSE(hent_arkiv_bilde_i(m.sti(), -5, 1));  // never stored
  EXPECT_FALSE(hent_arkiv_bilde_i(m.sti(), 5, 0));   // another bookmark

  const std::optional<std::string> svar = hent_arkiv_bilde_i(m.sti(), -5, 0);
  ASSERT_TRUE(svar);
  const std::string prefiks = "data:image/jpeg;base64,";
  ASSERT_TRUE(svar->starts_with(prefiks));
  const std::string b64 = svar->substr(prefiks.size());
  EXPECT_EQ(b64.size() % 4, 0u);
  std::string dekodet(bytes.size() + 8, '\0');
  std::size_t lengde = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(dekodet.data()), dekodet.size(), b64.data(),
                              b64.size(), nullptr, &lengde, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  dekodet.resize(lengde);
  EXPECT_EQ(dekodet, bytes);
}

}  // namespace
}  // namespace tarvo
