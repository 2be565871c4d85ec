// The face and the small makers the window, the print dialog and the about box build their
// forms with, so that every form draws its fixed layout with the same font and named widgets.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace ktxqz {

// The forms' face: an Arial-metric sans serif at the small size the layouts were drawn for.
QFont formFont(int pixelSize = 11, bool bold = false);

// A label named `name` at `at`, as wide and high as its caption.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QPoint at);
// A label named `name` in `place`, its text aligned by `alignment`.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect place,
                  Qt::Alignment alignment);

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place);

} // namespace ktxqz
