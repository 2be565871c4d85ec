// The about box: a small borderless panel with both logos, the product title, the version and
// copyright of the executable, the maker's name and web address. Any key or mouse press closes
// it, except a click on the web address, which opens the address and leaves the box open.
#pragma once

#include "version/version_info.h"

#include <QDialog>
#include <optional>

class QLabel;

namespace ktxqz::about {

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 199;
    static constexpr int kHeight = 193;

    // Shows the version information of the running executable.
    explicit TAboutBox(QWidget* parent = nullptr);
    // Shows the given version information (or the lack of it).
    explicit TAboutBox(const std::optional<VersionInfo>& info, QWidget* parent = nullptr);

public slots:
    // Opens the web address shown; the box stays open whatever comes of it.
    void WebSiteLabelClick();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBox();
    void FormCreate(const std::optional<VersionInfo>& info);
    void FormKeyDown();
    void FormMouseDown();

    QLabel* m_versionLabel = nullptr;
    QLabel* m_copyrightLabel = nullptr;
    QLabel* m_webSiteLabel = nullptr;
};

// Help > About: creates a box, centres it over `owner` by outer frames, shows it modally and
// destroys it when it closes.
void showAboutBox(QWidget* owner);

} // namespace ktxqz::about
