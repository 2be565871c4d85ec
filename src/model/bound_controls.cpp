/*
 * Looks controls up by name and supplies a set of them that lives in memory without a window, one
 * for each control record and in the same order. Each control keeps its caret within its text and
 * its selection between the caret and the text's end. Changing the text or moving the caret drops
 * the selection, so a caller sets the text first, then the caret, then the selection.
 */
#include "model/bound_controls.h"

#include <QStringList>
#include <algorithm>

namespace ktxqz {

BoundControl* BoundControls::find(const QString& name)
{
    for (int i = 0; i < count(); ++i)
        if (at(i).name() == name)
            return &at(i);
    return nullptr;
}

namespace {

class HeadlessControl final : public BoundControl {
public:
    explicit HeadlessControl(const ControlRecord& record)
        : BoundControl(record), m_name(record.name), m_text(record.designedText()),
          m_itemIndex(record.designedItemIndex())
    {
        for (const char* item : record.design->items)
            m_items << QString::fromUtf8(item);
        m_caret = static_cast<int>(m_text.size());
    }

    QString name() const override { return m_name; }
    bool isEnabled() const override { return true; }

    int itemIndex() const override { return m_itemIndex; }
    void setItemIndex(int index) override
    {
        // An index outside the current items selects none, so an added item must be appended
        // before it can be selected.
        m_itemIndex = (index >= 0 && index < itemCount()) ? index : -1;
    }
    int itemCount() const override { return static_cast<int>(m_items.size()); }
    void appendItem(const QString& text) override { m_items << text; }

    QString text() const override { return m_text; }
    void setText(const QString& text) override
    {
        // Setting the same text keeps caret and selection and notifies nobody, which also stops a
        // listener that writes the same text back from looping.
        if (text == m_text)
            return;
        m_text = text;
        m_caret = static_cast<int>(m_text.size());
        m_selection = 0;
        // Comes last, so a listener finds the new text, caret and selection in place.
        notifyTextChanged();
    }
    int caretPosition() const override { return m_caret; }
    void setCaretPosition(int position) override
    {
        m_caret = std::clamp(position, 0, static_cast<int>(m_text.size()));
        m_selection = 0;
    }
    int selectionLength() const override { return m_selection; }
    void setSelectionLength(int length) override
    {
        // With 4 characters and the caret at 3, a length of 5 becomes 1.
        m_selection = std::clamp(length, 0, static_cast<int>(m_text.size()) - m_caret);
    }

private:
    QString m_name;
    QStringList m_items;
    QString m_text;
    int m_itemIndex = -1;
    int m_caret = 0;
    int m_selection = 0;
};

} // namespace

HeadlessControls::HeadlessControls()
{
    for (const ControlRecord& record : controlRecords())
        m_controls.push_back(std::make_unique<HeadlessControl>(record));
}

HeadlessControls::~HeadlessControls() = default;

int HeadlessControls::count() const
{
    return static_cast<int>(m_controls.size());
}

BoundControl& HeadlessControls::at(int index)
{
    // A negative index converts to a huge one, so at() throws std::out_of_range for it as for one
    // past the end.
    return *m_controls.at(static_cast<std::size_t>(index));
}

} // namespace ktxqz
