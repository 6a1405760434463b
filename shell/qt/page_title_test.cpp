#include "shell/qt/page_title.hpp"

#include <gtest/gtest.h>

namespace shell::qt {
namespace {

TEST(PageTitle, TheEnginesStandInIsNoTitle) {
  const QUrl side(QStringLiteral("http://127.0.0.1:8080/a/side.html"));
  struct Case {
    QString title;
    QString want;
  };
  const Case cases[] = {
      {QString(), QString()},
      {QStringLiteral("127.0.0.1:8080/a/side.html"), QString()},
      {QStringLiteral("http://127.0.0.1:8080/a/side.html"), QString()},
      {QStringLiteral("Bank – logg inn"), QStringLiteral("Bank – logg inn")},
      {QStringLiteral("127.0.0.1:8080/a/annen.html"), QStringLiteral("127.0.0.1:8080/a/annen.html")},
  };
  for (const Case& c : cases) EXPECT_EQ(page_title(c.title, side), c.want) << c.title.toStdString();
  const QUrl rot(QStringLiteral("https://example.com/"));
  EXPECT_EQ(page_title(QStringLiteral("example.com"), rot), QString());
  EXPECT_EQ(page_title(QStringLiteral("https://example.com/"), rot), QString());
}

TEST(PageTitle, ALongTitleIsCutAtTheEnginesLimitBetweenWholeCharacters) {
  const QUrl side(QStringLiteral("http://127.0.0.1/"));
  const QString lang(10 * 1024 * 1024, QLatin1Char('x'));
  EXPECT_EQ(page_title(lang, side).size(), MAX_TITLE_UNITS);
  EXPECT_EQ(page_title(QString(MAX_TITLE_UNITS, QLatin1Char('y')), side).size(), MAX_TITLE_UNITS);
  // A character outside the basic plane across the limit is left out whole.
  QString par =
      QString(MAX_TITLE_UNITS - 1, QLatin1Char('z')) + QString::fromUtf8("😀") + QStringLiteral("etter");
  const QString kuttet = page_title(par, side);
  EXPECT_EQ(kuttet.size(), MAX_TITLE_UNITS - 1);
  EXPECT_FALSE(kuttet.back().isHighSurrogate());
  QString helt =
      QString(MAX_TITLE_UNITS - 2, QLatin1Char('z')) + QString::fromUtf8("😀") + QStringLiteral("etter");
  EXPECT_EQ(page_title(helt, side).size(), MAX_TITLE_UNITS);
  EXPECT_TRUE(page_title(helt, side).back().isLowSurrogate());
}

}  // namespace
}  // namespace shell::qt
