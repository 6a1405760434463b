#include "shell/qt/page_title.hpp"

#include <cstring>

namespace shell::qt {

namespace {

// The engine's form of an address as a title drops "http://" and may keep or drop the rest of the scheme
// and a last "/".
QString bare(QString t) {
  for (const char* prefix : {"http://", "https://", "//"}) {
    if (t.startsWith(QLatin1String(prefix))) {
      t.remove(0, static_cast<qsizetype>(std::strlen(prefix)));
      break;
    }
  }
  if (t.endsWith(QLatin1Char('/'))) t.chop(1);
  return t;
}

// Whether `address` is short enough to be written as `title`: both of its written forms compared hold its
// path, query and fragment as the address keeps them, less at most a last "/". Those parts come out
// without writing out the whole address twice, which for one of megabytes takes tens of milliseconds (a
// title is checked at each of its changes, thousands a second from some pages, and at each tab list).
bool short_enough(const QString& title, const QUrl& address) {
  const qsizetype least = address.path().size() + address.query().size() + address.fragment().size() - 1;
  return least <= title.size();
}

}  // namespace

QString page_title(const QString& title, const QUrl& address) {
  if (title.isEmpty()) return {};
  if (title.size() <= 2 * 4096 + 16 && short_enough(title, address)) {
    // Only a title about as long as an address can be the stand-in.
    const QString b = bare(title);
    if (b == bare(address.toString()) || b == bare(address.toDisplayString())) return {};
  }
  if (title.size() <= MAX_TITLE_UNITS) return title;
  qsizetype cut = MAX_TITLE_UNITS;
  if (title.at(cut - 1).isHighSurrogate()) --cut;
  return title.left(cut);
}

}  // namespace shell::qt
