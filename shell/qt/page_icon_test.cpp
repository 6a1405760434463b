/*
 * Builds icons from plain coloured pixmaps, turns them into PNG bytes with icon_png and decodes
 * these again to check size, colour and weight. The GUI application has to exist before the first
 * pixmap is made, so the test calls gui() first.
 */
#include "shell/qt/page_icon.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <string>
#include <vector>

#include "shell/types.hpp"

namespace shell::qt {
namespace {

// Pixmaps need a GUI application; no screen is needed.
void gui() {
  // Static because QGuiApplication keeps a reference to argc and uses argv for as long as it
  // lives; the application itself is made once, at the first call.
  static int argc = 3;
  static char a0[] = "page_icon_test", a1[] = "-platform", a2[] = "offscreen";
  static char* argv[] = {a0, a1, a2, nullptr};
  static QGuiApplication app(argc, argv);
}

QPixmap fylt(int w, int h, QColor farge) {
  QImage bilde(w, h, QImage::Format_ARGB32);
  bilde.fill(farge);
  return QPixmap::fromImage(bilde);
}

TEST(IconPng, TheEnginesIconBecomesOnePngOfAtMostThirtyTwoPixelsASide) {
  gui();
  struct Tilfelle {
    const char* hva;
    std::vector<QSize> storrelser;  // the pixmaps the icon holds
    QSize forventet;                // the PNG's size; empty: no PNG
  };
  // A default QSize is empty, which marks the null icon's row as giving no PNG. Larger icons
  // shrink by their longer side: 40 x 400 becomes 32 high and 40 * 32 / 400 = 3.2, so 3, wide.
  const std::vector<Tilfelle> tilfeller = {
      {"null icon", {}, {}},
      {"16 only, never enlarged", {{16, 16}}, {16, 16}},
      {"16 and 32, as the engine gives them", {{16, 16}, {32, 32}}, {32, 32}},
      {"64 only", {{64, 64}}, {32, 32}},
      {"a wide 512 x 256", {{512, 256}}, {32, 16}},
      {"a tall 40 x 400", {{40, 400}}, {3, 32}},
  };
  for (const Tilfelle& t : tilfeller) {
    QIcon ikon;
    for (const QSize& s : t.storrelser) ikon.addPixmap(fylt(s.width(), s.height(), QColor(200, 20, 20)));
    const QByteArray png = icon_png(ikon);
    if (t.forventet.isEmpty()) {
      EXPECT_TRUE(png.isEmpty()) << t.hva;
      continue;
    }
    // The eight bytes are the PNG signature; without them the decoded image below would mean
    // nothing, so the test stops here.
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n")) << t.hva;
    const QImage bilde = QImage::fromData(png, "PNG");
    EXPECT_EQ(bilde.size(), t.forventet) << t.hva;
    EXPECT_LE(bilde.width(), MAX_ICON_PIXELS) << t.hva;
    EXPECT_LE(bilde.height(), MAX_ICON_PIXELS) << t.hva;
    // One solid colour survives smooth scaling unchanged, so the centre pixel can be compared
    // exactly.
    EXPECT_EQ(bilde.pixelColor(bilde.width() / 2, bilde.height() / 2).rgb(), QColor(200, 20, 20).rgb())
        << t.hva;
    // 32 x 32 pixels of ARGB are 4 KiB; the PNG is never much more.
    EXPECT_LT(png.size(), 6000) << t.hva;
  }
}

}  // namespace
}  // namespace shell::qt
