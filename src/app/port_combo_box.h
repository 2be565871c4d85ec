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

    // What the closed box shows for the current item, cut to its room so that the telling
    // part stays: the end of a path (/dev/pts/12 as "pts/12", a longer one as "…port0"), the host
    // of a network port (rfc2217://door-12:4001 as "door-12:4001", or "door-1…" where the room is
    // short). The item's whole name is the box's tool tip.
    QString shownText() const;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

signals:
    void aboutToShowPopup();
    void popupHidden();

private:
    void fitListWidth();
    int textRoom() const;
};

} // namespace ktxqz
