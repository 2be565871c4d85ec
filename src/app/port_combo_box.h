// The window's port box: its items are the port names the window opens and remembers, and its
// drop-down list shows each as name plus adapter ("ttyUSB0 — FT232R USB UART (0403:6001)"),
// as wide as the longest needs. It says when its list is about to drop down, so the window can
// read the ports again first.
#pragma once

#include <QComboBox>

namespace ktxqz {

class PortComboBox final : public QComboBox {
    Q_OBJECT

public:
    // The text the drop-down list shows for an item; the item's own text when empty.
    static constexpr int LabelRole = Qt::UserRole + 1;
    // What the closed box shows for an item in place of its name ("Sim."); its name when
    // empty.
    static constexpr int BoxTextRole = Qt::UserRole + 2;

    explicit PortComboBox(QWidget* parent = nullptr);

    // Adds an item named `name`, shown in the list as `label`; `gone` greys it.
    void addPort(const QString& name, const QString& label, bool gone);
    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

signals:
    void aboutToShowPopup();
    void popupHidden();

private:
    void fitListWidth();
};

} // namespace ktxqz
