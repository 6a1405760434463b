// A document's title as the program takes it from the engine: the page's own title, never the engine's
// stand-in for a page without one (its address), and never longer than the engine keeps a title.
#pragma once

#include <QString>
#include <QUrl>

namespace shell::qt {

// The engine keeps at most this many UTF-16 units of a title; so does everything the program stores or
// sends of one.
inline constexpr qsizetype MAX_TITLE_UNITS = 4096;

// `title` as the engine reports it for the page at `address`: empty when it is the engine's stand-in (the
// address, with or without "http://", "https://", "//" and a last "/"), else cut to MAX_TITLE_UNITS
// without splitting a surrogate pair.
QString page_title(const QString& title, const QUrl& address);

}  // namespace shell::qt
