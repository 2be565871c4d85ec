// The drawings the tool shows: the maker's logo, the keypad family's logo and the application
// icon, all kept as vector drawings in the resources and rendered at the screen's pixel ratio.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace ktxqz::about {

QPixmap vantrelLogo(qreal devicePixelRatio);
QPixmap delvoLogo(qreal devicePixelRatio);
QIcon applicationIcon();

} // namespace ktxqz::about
