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
  // The last row differs from the address only in its file name: a title that merely looks like an
  // address is kept.
  const Case cases[] = {
      {QString(), QString()},
      {QStringLiteral("127.0.0.1:8080/a/side.html"), QString()},
      {QStringLiteral("http://127.0.0.1:8080/a/side.html"), QString()},
      {QStringLiteral("Bank – logg inn"), QStringLiteral("Bank – logg inn")},
      {QStringLiteral("127.0.0.1:8080/a/annen.html"), QStringLiteral("127.0.0.1:8080/a/annen.html")},
  };
  for (const Case& c : cases) EXPECT_EQ(page_title(c.title, side), c.want) << c.title.toStdString();
  const QUrl rot(QStringLiteral("https://example.com/"));
  // The address ends in "/" and the title does not; the last "/" is taken off both before they are
  // compared.
  EXPECT_EQ(page_title(QStringLiteral("example.com"), rot), QString());
  EXPECT_EQ(page_title(QStringLiteral("https://example.com/"), rot), QString());
}

TEST(PageTitle, LongAddressesAgainstTheStandIn) {
  // The stand-in of an address near the longest compared is still known; a page's own title next to an
  // address of megabytes is its title.
  const QString naer(8000, QLatin1Char('n'));
  const QUrl naer_url(QStringLiteral("http://example.com/?q=") + naer);
  const QString lang(1900 * 1024, QLatin1Char('x'));
  // The long part sits in the query, the path and the fragment in turn, since the length check
  // adds up all three and each must be enough to rule out the comparison.
  const QUrl lang_sporring(QStringLiteral("http://lang.example/push.html?q=") + lang);
  const QUrl lang_sti(QStringLiteral("http://lang.example/") + lang);
  const QUrl lang_fragment(QStringLiteral("http://lang.example/push.html#") + lang);
  struct Case {
    QString title;
    QUrl address;
    QString want;
  };
  const Case cases[] = {
      {QStringLiteral("example.com/?q=") + naer, naer_url, QString()},
      {QStringLiteral("http://example.com/?q=") + naer, naer_url, QString()},
      {QStringLiteral("example.com/?q=") + naer + QStringLiteral("m"), naer_url,
       (QStringLiteral("example.com/?q=") + naer).left(MAX_TITLE_UNITS)},
      {QStringLiteral("Lange adresser"), lang_sporring, QStringLiteral("Lange adresser")},
      {QStringLiteral("Lange adresser"), lang_sti, QStringLiteral("Lange adresser")},
      {QStringLiteral("Lange adresser"), lang_fragment, QStringLiteral("Lange adresser")},
      {QStringLiteral("lang.example/push.html"), lang_sporring, QStringLiteral("lang.example/push.html")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page_title(c.title, c.address), c.want) << c.title.left(40).toStdString();
}

TEST(PageTitle, ALongTitleIsCutAtTheEnginesLimitBetweenWholeCharacters) {
  const QUrl side(QStringLiteral("http://127.0.0.1/"));
  const QString lang(10 * 1024 * 1024, QLatin1Char('x'));
  // Ten million units skip the comparison and go straight to the cut; the next title, exactly at
  // the limit, comes back whole.
  EXPECT_EQ(page_title(lang, side).size(), MAX_TITLE_UNITS);
  EXPECT_EQ(page_title(QString(MAX_TITLE_UNITS, QLatin1Char('y')), side).size(), MAX_TITLE_UNITS);
  // A character outside the basic plane across the limit is left out whole.
  QString par =
      QString(MAX_TITLE_UNITS - 1, QLatin1Char('z')) + QString::fromUtf8("😀") + QStringLiteral("etter");
  // The emoji is two UTF-16 units. Here its high surrogate is unit 4096, the last one that would
  // be kept, so the cut moves back to 4095.
  const QString kuttet = page_title(par, side);
  EXPECT_EQ(kuttet.size(), MAX_TITLE_UNITS - 1);
  EXPECT_FALSE(kuttet.back().isHighSurrogate());
  QString helt =
      QString(MAX_TITLE_UNITS - 2, QLatin1Char('z')) + QString::fromUtf8("😀") + QStringLiteral("etter");
  // One "z" fewer puts the whole pair inside the limit, so nothing extra is dropped and the title
  // ends in the low surrogate.
  EXPECT_EQ(page_title(helt, side).size(), MAX_TITLE_UNITS);
  EXPECT_TRUE(page_title(helt, side).back().isLowSurrogate());
}

}  // namespace
}  // namespace shell::qt
