#include "shell/qt/page_icon.hpp"

#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include "shell/types.hpp"

namespace shell::qt {

QByteArray icon_png(const QIcon& icon) {
  if (icon.isNull()) return {};
  // The engine gives the icon at 16 and 32 pixels; at a device pixel ratio of 1 the icon never hands out
  // more than the size asked for.
  const QSize grenze(MAX_ICON_PIXELS, MAX_ICON_PIXELS);
  QImage bilde = icon.pixmap(grenze, 1.0).toImage();
  if (bilde.isNull() || bilde.width() <= 0 || bilde.height() <= 0) return {};
  if (bilde.width() > MAX_ICON_PIXELS || bilde.height() > MAX_ICON_PIXELS)
    bilde = bilde.scaled(grenze, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  bilde = bilde.convertToFormat(QImage::Format_ARGB32);
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !bilde.save(&buffer, "PNG")) return {};
  return png;
}

}  // namespace shell::qt
