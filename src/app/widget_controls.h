// The window's memory controls behind the bound-controls interface: each wraps a QComboBox or
// a QLineEdit created by the window, in the window's creation order.
#pragma once

#include "model/bound_controls.h"

#include <memory>
#include <vector>

class QComboBox;
class QObject;
class QLineEdit;
class QWidget;

namespace ktxqz {

class WidgetControl final : public BoundControl {
public:
    WidgetControl(const ControlRecord& record, QComboBox* list);
    WidgetControl(const ControlRecord& record, QLineEdit* edit, int maxLength);

    QWidget* widget() const;
    QComboBox* list() const { return m_list; }
    QLineEdit* edit() const { return m_edit; }

    QString name() const override;
    bool isEnabled() const override;

    int itemIndex() const override;
    void setItemIndex(int index) override;
    int itemCount() const override;
    void appendItem(const QString& text) override;

    QString text() const override;
    void setText(const QString& text) override;
    int caretPosition() const override;
    void setCaretPosition(int position) override;
    int selectionLength() const override;
    void setSelectionLength(int length) override;

private:
    void onTextChanged();

    QComboBox* m_list = nullptr;
    QLineEdit* m_edit = nullptr;
    int m_maxLength = 0;
};

class WidgetControls final : public BoundControls {
public:
    // Takes over the wrapper; the widget itself belongs to its parent.
    WidgetControl& add(std::unique_ptr<WidgetControl> control);
    // The wrapper of `widget`, or null when it is not a memory control.
    WidgetControl* forWidget(const QObject* widget);

    int count() const override;
    BoundControl& at(int index) override;
    WidgetControl& control(int index);

private:
    std::vector<std::unique_ptr<WidgetControl>> m_controls;
};

} // namespace ktxqz
