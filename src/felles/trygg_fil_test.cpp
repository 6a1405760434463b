#include "src/felles/trygg_fil.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/testing/uten_overstyring_testkit.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class TryggFilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string mal = (fs::temp_directory_path() / "tarvo-trygg-XXXXXX").string();
    mappe_ = ::mkdtemp(mal.data());
  }
  void TearDown() override { fs::remove_all(mappe_); }
  static void skriv(const fs::path& sti, std::string_view tekst) {
    std::ofstream f(sti, std::ios::binary);
    f << tekst;
  }
  static std::string les(const fs::path& sti) {
    std::ifstream f(sti, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  fs::path mappe_;
};

// What stands at the path decides: nothing, something that is not a file (read without waiting, also a
// named pipe nobody writes to), a file that cannot be read (with the system's reason), one larger than the
// bound (not read, whether its size tells it or only its reading does), or the file's bytes as they are.
TEST_F(TryggFilTest, LesHelFilSierHvaSomStaarDer) {
  using Utfall = LestFil::Utfall;
  const std::string med_nul("{\0}\xFF", 4);
  skriv(mappe_ / "fil", med_nul);
  skriv(mappe_ / "tom", "");
  fs::create_directory(mappe_ / "mappe");
  ASSERT_EQ(::mkfifo((mappe_ / "ror").c_str(), 0600), 0);
  fs::create_symlink(mappe_ / "fil", mappe_ / "lenke");
  skriv(mappe_ / "stengt", "hemmelig");
  ::chmod((mappe_ / "stengt").c_str(), 0);
  // A gigabyte, sparse: refused by its size, at no cost.
  skriv(mappe_ / "stor", "{}");
  fs::resize_file(mappe_ / "stor", std::uintmax_t{1} << 30);
  skriv(mappe_ / "akkurat", std::string(64, 'x'));
  struct Tilfelle {
    const char* navn;
    fs::path sti;
    std::uint64_t maks;
    Utfall utfall;
    std::string tekst, feil;
  };
  const Tilfelle tilfeller[] = {
      {"missing", mappe_ / "mangler", MAKS_LITEN_FIL, Utfall::mangler, "", ""},
      {"a folder", mappe_ / "mappe", MAKS_LITEN_FIL, Utfall::ikke_fil, "", ""},
      {"a named pipe", mappe_ / "ror", MAKS_LITEN_FIL, Utfall::ikke_fil, "", ""},
      {"no permission", mappe_ / "stengt", MAKS_LITEN_FIL, Utfall::lesefeil, "", "Permission denied"},
      {"a sparse gigabyte", mappe_ / "stor", MAKS_LITEN_FIL, Utfall::for_stor, "", ""},
      {"one byte over a bound", mappe_ / "akkurat", 63, Utfall::for_stor, "", ""},
      {"at the bound", mappe_ / "akkurat", 64, Utfall::lest, std::string(64, 'x'), ""},
      // A file that says it holds nothing and holds more: the bound is kept while reading too.
      {"over the bound while read", "/proc/self/maps", 16, Utfall::for_stor, "", ""},
      {"a file", mappe_ / "fil", MAKS_LITEN_FIL, Utfall::lest, med_nul, ""},
      {"an empty file", mappe_ / "tom", MAKS_LITEN_FIL, Utfall::lest, "", ""},
      {"a link to a file", mappe_ / "lenke", MAKS_LITEN_FIL, Utfall::lest, med_nul, ""},
  };
  UtenOverstyring som_vanlig_bruker;
  ASSERT_TRUE(som_vanlig_bruker.virker());
  for (const auto& t : tilfeller) {
    const LestFil lest = les_hel_fil(t.sti, t.maks);
    EXPECT_EQ(lest.utfall, t.utfall) << t.navn;
    EXPECT_EQ(lest.tekst, t.tekst) << t.navn;
    EXPECT_EQ(lest.feil, t.feil) << t.navn;
  }
}

// A file kept from writing is not written, with the reason as the answer, and nothing is left beside it;
// another file in the same folder is written as ever.
TEST_F(TryggFilTest, EnFilSomHoldesUrortSkrivesIkke) {
  const fs::path sti = mappe_ / "innstillinger.json";
  skriv(sti, "brukerens");
  EXPECT_FALSE(holdt_urort(sti));
  hold_urort(sti, "fordi");
  EXPECT_EQ(holdt_urort(mappe_ / "." / "innstillinger.json"), "fordi");
  const auto svar = skriv_filen_trygt(sti, "nytt");
  ASSERT_FALSE(svar);
  EXPECT_EQ(svar.error(), "fordi");
  EXPECT_EQ(les(sti), "brukerens");
  ASSERT_TRUE(skriv_filen_trygt(mappe_ / "session.json", "nytt"));
  std::size_t filer = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(mappe_)) ++filer;
  EXPECT_EQ(filer, 2u);
}

// The copy set aside takes a name of its own beside the file; a second copy in the same millisecond never
// replaces the first.
TEST_F(TryggFilTest, LeggTilSideErstatterAldriEnKopi) {
  const fs::path sti = mappe_ / "innstillinger.json";
  skriv(sti, "første");
  const auto forste = legg_til_side(sti, 1700000000123);
  ASSERT_TRUE(forste) << forste.error();
  EXPECT_EQ(*forste, mappe_ / "innstillinger.json.skadet-1700000000123");
  EXPECT_FALSE(fs::exists(sti));
  skriv(sti, "andre");
  const auto andre = legg_til_side(sti, 1700000000123);
  ASSERT_TRUE(andre) << andre.error();
  EXPECT_EQ(*andre, mappe_ / "innstillinger.json.skadet-1700000000123-1");
  EXPECT_EQ(les(*forste), "første");
  EXPECT_EQ(les(*andre), "andre");
  // Nothing to set aside: the system's text, and nothing made.
  const auto ingen = legg_til_side(mappe_ / "borte.json", 5);
  ASSERT_FALSE(ingen);
  EXPECT_EQ(ingen.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(mappe_ / "borte.json.skadet-5"));
}

}  // namespace
}  // namespace tarvo
