#include "src/felles/data_mappe.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tarvo {
namespace {

namespace fs = std::filesystem;

mode_t modus(const fs::path& sti) {
  struct stat st {};
  return ::stat(sti.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class DataMappeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string mal = (fs::temp_directory_path() / "tarvo-datamappe-XXXXXX").string();
    rot_ = ::mkdtemp(mal.data());
    gammel_umask_ = ::umask(022);  // what a desktop session usually has
  }
  void TearDown() override {
    ::umask(gammel_umask_);
    fs::permissions(rot_ / "data" / "app", fs::perms::owner_all, fs::perm_options::add, feil_);
    fs::remove_all(rot_, feil_);
  }
  fs::path rot_;
  mode_t gammel_umask_ = 022;
  std::error_code feil_;
};

// A missing folder is made for its owner only, its parents as usual; an existing one loses what group
// and others may do and gains nothing (a read-only folder stays read-only).
TEST_F(DataMappeTest, MappenBlirBareEierens) {
  const fs::path app = rot_ / "data" / "app";
  forbered_data_mappe(app);
  EXPECT_EQ(modus(app), 0700u);
  EXPECT_EQ(modus(rot_ / "data"), 0755u);
  struct Tilfelle {
    mode_t for_, etter;
  };
  const Tilfelle tilfeller[] = {{0755, 0700}, {0777, 0700}, {0750, 0700}, {0700, 0700}, {0500, 0500}};
  for (const auto& t : tilfeller) {
    ASSERT_EQ(::chmod(app.c_str(), t.for_), 0);
    forbered_data_mappe(app);
    EXPECT_EQ(modus(app), t.etter) << std::oct << t.for_;
  }
  // A folder made inside it by the program is private too, whatever the process's mask.
  ASSERT_EQ(::chmod(app.c_str(), 0700), 0);
  EXPECT_FALSE(lag_privat_mappe(app / "arkiv_bilder"));
  EXPECT_EQ(modus(app / "arkiv_bilder"), 0700u);
  EXPECT_FALSE(lag_privat_mappe(app / "arkiv_bilder"));  // already there: no error
}

// A file where the archive keeps its pictures is told once at start; a folder, or nothing yet, is not.
TEST_F(DataMappeTest, EnFilDerBildemappenSkalStaaBlirMeldt) {
  const fs::path app = rot_ / "data" / "app";
  struct Tilfelle {
    const char* navn;
    int slag;  // 0 nothing, 1 a folder, 2 a file
    bool melding;
  };
  for (const Tilfelle& t :
       {Tilfelle{"nothing", 0, false}, Tilfelle{"a folder", 1, false}, Tilfelle{"a file", 2, true}}) {
    fs::remove_all(app, feil_);
    ASSERT_FALSE(lag_privat_mappe(app));
    if (t.slag == 1) fs::create_directory(app / "arkiv_bilder");
    if (t.slag == 2) std::ofstream(app / "arkiv_bilder") << "x";
    ::testing::internal::CaptureStderr();
    forbered_data_mappe(app);
    const std::string logg = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(logg, t.melding ? "[arkiv] " + (app / "arkiv_bilder").string() +
                                    " er ikke en mappe; arkiverte sider får ikke lagret bildene sine\n"
                              : "")
        << t.navn;
  }
}

}  // namespace
}  // namespace tarvo
