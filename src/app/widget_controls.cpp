/*
 * Lets the model read and set the window's combo boxes and line edits through one interface, and
 * keeps the wrappers in the order they were added. A wrapper holds either a list or an edit; calls
 * meant for the other kind do nothing or return an empty value, 0 or -1. Changes of an edit's text
 * arrive in one handler, which restores a raised length limit before it passes the news on.
 */
#include "app/widget_controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

namespace ktxqz {

WidgetControl::WidgetControl(const ControlRecord& record, QComboBox* list)
    : BoundControl(record), m_list(list)
{
}

WidgetControl::WidgetControl(const ControlRecord& record, QLineEdit* edit, int maxLength)
    : BoundControl(record), m_edit(edit), m_maxLength(maxLength)
{
    edit->setMaxLength(maxLength);
    // The edit is the connection's context, so the connection ends with the widget. The lambda
    // holds this wrapper, which must therefore live as long as the edit can change.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this] { onTextChanged(); });
}

QWidget* WidgetControl::widget() const
{
    return m_list ? static_cast<QWidget*>(m_list) : static_cast<QWidget*>(m_edit);
}

QString WidgetControl::name() const
{
    return widget()->objectName();
}

bool WidgetControl::isEnabled() const
{
    return widget()->isEnabled();
}

int WidgetControl::itemIndex() const
{
    return m_list ? m_list->currentIndex() : -1;
}

void WidgetControl::setItemIndex(int index)
{
    // An index outside the list clears the choice: with four items, 4 becomes -1.
    if (m_list)
        m_list->setCurrentIndex(index >= 0 && index < m_list->count() ? index : -1);
}

int WidgetControl::itemCount() const
{
    return m_list ? m_list->count() : 0;
}

void WidgetControl::appendItem(const QString& text)
{
    if (m_list)
        m_list->addItem(text);
}

QString WidgetControl::text() const
{
    return m_edit ? m_edit->text() : QString();
}

void WidgetControl::setText(const QString& text)
{
    if (!m_edit)
        return;
    // The length limit holds for typing only: a longer text set by the program (a value read
    // from a keypad that is out of range) is shown whole until it is short enough again.
    if (text.size() > m_edit->maxLength())
        m_edit->setMaxLength(static_cast<int>(text.size()));
    // The limit had to be raised first, or QLineEdit would cut the text.
    m_edit->setText(text);
}

int WidgetControl::caretPosition() const
{
    if (!m_edit)
        return 0;
    // With a selection the cursor may stand at its far end, so the start is given: characters 2 to
    // 4 selected by dragging right leave the cursor at 5, and this returns 2.
    return m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
}

void WidgetControl::setCaretPosition(int position)
{
    if (m_edit) {
        m_edit->deselect();
        // QLineEdit ignores a position outside its text; the interface holds it at the ends.
        m_edit->setCursorPosition(std::clamp(position, 0, static_cast<int>(m_edit->text().size())));
    }
}

int WidgetControl::selectionLength() const
{
    return m_edit ? static_cast<int>(m_edit->selectedText().size()) : 0;
}

void WidgetControl::setSelectionLength(int length)
{
    // The selection starts at the cursor, so the caret has to be set before the length.
    if (m_edit && length > 0)
        m_edit->setSelection(m_edit->cursorPosition(), length);
}

void WidgetControl::onTextChanged()
{
    // With a limit of 3, "1234" raised it to 4; deleting one character brings 3 back.
    if (m_edit->maxLength() != m_maxLength && m_edit->text().size() <= m_maxLength)
        m_edit->setMaxLength(m_maxLength);
    notifyTextChanged();
}

WidgetControl& WidgetControls::add(std::unique_ptr<WidgetControl> control)
{
    m_controls.push_back(std::move(control));
    return *m_controls.back();
}

WidgetControl* WidgetControls::forWidget(const QObject* widget)
{
    for (auto& control : m_controls)
        if (control->widget() == widget)
            return control.get();
    return nullptr;
}

int WidgetControls::count() const
{
    return static_cast<int>(m_controls.size());
}

BoundControl& WidgetControls::at(int index)
{
    return control(index);
}

WidgetControl& WidgetControls::control(int index)
{
    // An index out of range, negative ones included, makes the vector's at() throw.
    return *m_controls.at(static_cast<std::size_t>(index));
}

} // namespace ktxqz
