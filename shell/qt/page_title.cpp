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

}  // namespace

QString page_title(const QString& title, const QUrl& address) {
  if (title.isEmpty()) return {};
  if (title.size() <= 2 * 4096 + 16) {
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
