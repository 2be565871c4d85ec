#include "widgets/theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>

namespace ktxqz {

namespace {

// How readable a greyed item and a link must stay: the guidelines' minimum for large text and
// for normal text.
constexpr double kGreyedContrast = 3.0;
constexpr double kLinkContrast = 4.5;

double luminance(const QColor& colour)
{
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

QColor mix(const QColor& from, const QColor& to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share));
}

} // namespace

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, const QColor& wanted, const QColor& text,
                  double minimum)
{
    // Tenths of the way towards the text colour, which reads on the background by design.
    for (int step = 0; step <= 10; ++step) {
        const QColor tried = mix(wanted, text, step / 10.0);
        if (contrastRatio(tried, background) >= minimum)
            return tried;
    }
    return text;
}

void followDesktopTheme()
{
    const QString style = QApplication::style()->name().toLower();
    if (isDark(QApplication::palette()) && style != QLatin1String("fusion"))
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
}

QColor greyedText(const QPalette& palette)
{
    return readableOn(palette.color(QPalette::Base),
                      palette.color(QPalette::Disabled, QPalette::Text),
                      palette.color(QPalette::Text), kGreyedContrast);
}

QColor linkText(const QPalette& palette)
{
    const QColor blue = isDark(palette) ? QColor(0x8a, 0xb4, 0xf8) : QColor(Qt::blue);
    return readableOn(palette.color(QPalette::Window), blue, palette.color(QPalette::WindowText),
                      kLinkContrast);
}

} // namespace ktxqz
