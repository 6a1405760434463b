#include "src/felles/trygg_fil.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
// named pipe nobody writes to), or the file's bytes as they are.
TEST_F(TryggFilTest, LesHelFilSierHvaSomStaarDer) {
  using Utfall = LestFil::Utfall;
  const std::string med_nul("{\0}\xFF", 4);
  skriv(mappe_ / "fil", med_nul);
  skriv(mappe_ / "tom", "");
  fs::create_directory(mappe_ / "mappe");
  ASSERT_EQ(::mkfifo((mappe_ / "ror").c_str(), 0600), 0);
  fs::create_symlink(mappe_ / "fil", mappe_ / "lenke");
  struct Tilfelle {
    const char* navn;
    Utfall utfall;
    std::string tekst;
  };
  const Tilfelle tilfeller[] = {
      {"mangler", Utfall::mangler, ""}, {"mappe", Utfall::ikke_fil, ""}, {"ror", Utfall::ikke_fil, ""},
      {"fil", Utfall::lest, med_nul},   {"tom", Utfall::lest, ""},       {"lenke", Utfall::lest, med_nul},
  };
  for (const auto& t : tilfeller) {
    const LestFil lest = les_hel_fil(mappe_ / t.navn);
    EXPECT_EQ(lest.utfall, t.utfall) << t.navn;
    EXPECT_EQ(lest.tekst, t.tekst) << t.navn;
  }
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
