// A data folder the browser cannot write still shows the library: the real browser stores a bookmark and
// two visits in a fresh folder, then starts again on it once it is read-only (a read-only bind mount of
// its own as root, which holds for root too; no write permission otherwise) and lists them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/fixture/barn_prosess.hpp"

namespace {

TEST(Skrivebeskyttet, EnMappeSomIkkeKanSkrivesViserBokmerkerOgHistorikk) {
  const tarvo::e2e::TempHjem hjem("tarvo-e2e-skrivebeskyttet");
  ASSERT_TRUE(hjem.ok());
  ASSERT_EQ(tarvo::e2e::kjor_program(tarvo::e2e::under_xvfb("1280x900x24", {TARVO_SKRIVEBESKYTTET_KJORING, "fyll"}),
                                     hjem.miljo()),
            0);
  const std::string mappe = (hjem.sti() / "data" / "no.tarvo.browser").string();
  ASSERT_TRUE(std::filesystem::exists(mappe + "/bokmerker.db"));
  std::vector<std::string> les = tarvo::e2e::under_xvfb("1280x900x24", {TARVO_SKRIVEBESKYTTET_KJORING, "les"});
  if (::geteuid() == 0) {
    // The mount lives in a mount namespace of the child's own and goes with it.
    std::vector<std::string> innpakket = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                          "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                                          "exec \"$@\"",
                                          mappe};
    innpakket.insert(innpakket.end(), les.begin(), les.end());
    les = std::move(innpakket);
  } else {
    std::filesystem::permissions(mappe, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                            std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  }
  EXPECT_EQ(tarvo::e2e::kjor_program(les, hjem.miljo()), 0);
  std::filesystem::permissions(mappe, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

}  // namespace
