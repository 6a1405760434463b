// A page's icon as the program gets it: the engine fetches and decodes the icon a page names in the page's
// own process and hands over small bitmaps; this makes of them one PNG of at most MAX_ICON_PIXELS pixels a
// side, so nothing the page chose (a vector drawing of a billion shapes, a bitmap of gigabytes) is ever
// decoded by the browser's own pages or by this process.
#pragma once

#include <QByteArray>
#include <QIcon>

namespace shell::qt {

// The PNG of `icon` at most MAX_ICON_PIXELS a side (its aspect kept, never enlarged); empty for an icon
// that is null or draws nothing.
QByteArray icon_png(const QIcon& icon);

}  // namespace shell::qt
