#include "widgets/theme.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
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

// Fusion outlines check boxes and radio buttons (and the check boxes of list items) in the
// window colour darkened, which all but vanishes on a dark palette's base. On a dark palette
// this style draws them as on a window lightened towards its text, so that the outline reads.
class ReadableIndicators final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button && (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) &&
            isDark(option->palette)) {
            QStyleOptionButton lightened(*button);
            const QPalette& palette = option->palette;
            lightened.palette.setColor(QPalette::Window,
                                       mix(palette.color(QPalette::Window),
                                           palette.color(QPalette::WindowText), kOutlineShare));
            QProxyStyle::drawPrimitive(element, &lightened, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    // How far towards the text the window colour goes before Fusion darkens it into an outline.
    static constexpr double kOutlineShare = 0.7;
};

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
    if (!isDark(QApplication::palette()))
        return;
    // Fusion follows the palette where the platform's style may draw light whatever it says;
    // its indicators get an outline that reads on the dark base.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new ReadableIndicators(fusion));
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

namespace {

// Keeps the readable colours when the application's palette changes (the desktop turned dark).
class ReadableWhenDisabled final : public QObject {
public:
    explicit ReadableWhenDisabled(QWidget* widget) : QObject(widget), m_widget(widget)
    {
        apply();
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::ApplicationPaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QPalette inherited = QApplication::palette(m_widget);
        QPalette palette = m_widget->palette();
        palette.setColor(QPalette::Disabled, QPalette::Text,
                         inherited.color(QPalette::Active, QPalette::WindowText));
        palette.setColor(QPalette::Disabled, QPalette::Base,
                         inherited.color(QPalette::Active, QPalette::Window));
        m_widget->setPalette(palette);
    }

    QWidget* m_widget;
};

} // namespace

void showReadableWhenDisabled(QWidget* widget)
{
    new ReadableWhenDisabled(widget);
}

} // namespace ktxqz
