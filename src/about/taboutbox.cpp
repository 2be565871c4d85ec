#include "about/taboutbox.h"

#include "about/artwork.h"
#include "version/about_settings.h"
#include "widgets/dialog_placement.h"
#include "widgets/form_parts.h"
#include "widgets/theme.h"

#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <memory>

namespace ktxqz::about {

namespace {

// The box's lines stand centred in their places.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect place)
{
    // The qualified name is needed: this function hides the outer makeLabel, so an unqualified
    // call with five arguments would not compile.
    return ktxqz::makeLabel(parent, name, text, place, Qt::AlignHCenter | Qt::AlignTop);
}

QLabel* makeTitle(QWidget* parent, const char* name, const QString& text, QRect place)
{
    QLabel* label = makeLabel(parent, name, text, place);
    label->setFont(formFont(13, true));
    return label;
}

QLabel* makeLogo(QWidget* parent, const char* name, const QPixmap& picture, QRect place)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(QString::fromLatin1(name));
    logo->setGeometry(place);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(picture);
    return logo;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : TAboutBox(ownVersionInfo(), parent) {}

TAboutBox::TAboutBox(const std::optional<VersionInfo>& info, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Must run first: FormCreate writes through the label pointers set here.
    buildBox();
    FormCreate(info);
}

void TAboutBox::buildBox()
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About..."));
    setFont(formFont(11));
    setFixedSize(kWidth, kHeight);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, kWidth, kHeight);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);

    auto* logoPanel = new QFrame(panel);
    logoPanel->setObjectName(QStringLiteral("LogoPanel"));
    logoPanel->setGeometry(4, 4, 191, 49);
    logoPanel->setFrameStyle(QFrame::NoFrame);
    QPalette white = logoPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    logoPanel->setPalette(white);
    // Without this the white palette would not show, since a child widget leaves its parent's
    // background visible by default.
    logoPanel->setAutoFillBackground(true);
    const qreal ratio = devicePixelRatioF();
    makeLogo(logoPanel, "VantrelLogo", vantrelLogo(ratio), {0, 8, 105, 33});
    makeLogo(logoPanel, "DelvoLogo", delvoLogo(ratio), {104, 8, 89, 33});

    makeTitle(panel, "TitleLabel1", QStringLiteral("KTX QZ"), {3, 60, 193, 17});
    makeTitle(panel, "TitleLabel2", QStringLiteral("Programming Software"), {3, 76, 193, 17});
    m_versionLabel =
        makeLabel(panel, "VersionLabel", QString::fromLatin1(kDesignedVersion), {3, 100, 193, 13});
    m_copyrightLabel = makeLabel(panel, "CopyrightLabel", QString::fromLatin1(kDesignedCopyright),
                                 {3, 124, 193, 17});
    m_copyrightLabel->setWordWrap(true);
    makeLabel(panel, "CompanyLabel", QString::fromLatin1(kCompanyName), {3, 140, 193, 13});

    // The address label is as wide as its text and stands centred where the design puts it.
    m_webSiteLabel =
        makeLabel(panel, "WebSiteLabel", QString::fromLatin1(kWebAddress), {61, 168, 76, 13});
    QFont underlined = font();
    underlined.setUnderline(true);
    m_webSiteLabel->setFont(underlined);
    QPalette blue = m_webSiteLabel->palette();
    blue.setColor(QPalette::WindowText, linkText(blue));
    m_webSiteLabel->setPalette(blue);
    m_webSiteLabel->setCursor(Qt::PointingHandCursor);
    // Follows the font change because the centring below needs the final width: in a box 200 wide,
    // a label 80 wide lands at x = 60.
    m_webSiteLabel->adjustSize();
    m_webSiteLabel->move((kWidth - m_webSiteLabel->width()) / 2, 168);
    m_webSiteLabel->installEventFilter(this);
}

void TAboutBox::FormCreate(const std::optional<VersionInfo>& info)
{
    const AboutTexts texts = aboutTexts(info);
    m_versionLabel->setText(texts.version);
    m_copyrightLabel->setText(texts.copyright);
}

void TAboutBox::FormKeyDown()
{
    close();
}

void TAboutBox::FormMouseDown()
{
    close();
}

void TAboutBox::WebSiteLabelClick()
{
    // The visible text doubles as the target, so it must stay a bare address with no scheme of its
    // own.
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + m_webSiteLabel->text()));
}

bool TAboutBox::event(QEvent* event)
{
    // Every key closes the box, Tab and Escape included, before focus handling sees them.
    if (event->type() == QEvent::KeyPress) {
        FormKeyDown();
        return true;
    }
    return QDialog::event(event);
}

void TAboutBox::mousePressEvent(QMouseEvent* event)
{
    // Presses on the panels, logos and labels come here too: none of them takes a press.
    event->accept();
    FormMouseDown();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_webSiteLabel)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    // Left to the label, a press would pass up to the box and close it before the release that
    // opens the address.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true; // a press on the address does not close the box
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The label also receives a release after the pointer is dragged off it, so the position
        // decides: on a label 80 wide, x = 79 counts and x = 80 does not.
        if (mouse->button() == Qt::LeftButton &&
            m_webSiteLabel->rect().contains(mouse->position().toPoint()))
            WebSiteLabelClick();
        return true;
    }
    default:
        return false;
    }
}

void showAboutBox(QWidget* owner)
{
    // The owner is also the Qt parent, so without the unique_ptr a closed box would live on until
    // its owner is destroyed.
    auto box = std::make_unique<TAboutBox>(owner);
    centreOverOwner(box.get(), owner);
    box->exec();
}

} // namespace ktxqz::about
