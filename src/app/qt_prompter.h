// The prompter with real dialogs, parented to a window (or the window's dialog that asks) so
// they are modal to it; the keyboard goes back where it was when each closes.
#pragma once

#include "widgets/prompter.h"

#include <QPointer>
#include <QWidget>

class QFileDialog;

namespace ktxqz {

class QtPrompter final : public Prompter {
public:
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    void showMessage(const QString& caption, const QString& text, Icon icon) override;
    bool askYesNo(const QString& caption, const QString& text, Icon icon) override;
    std::optional<QString> askText(const QString& caption, const QString& text,
                                   const QString& initial) override;
    std::optional<QString> openFileName(const QString& filter) override;
    std::optional<QString> saveFileName(const QString& filter, const QString& initial) override;
    std::optional<QString> openFileNameIn(const QString& filter, const QString& folder,
                                          const QString& title) override;
    std::optional<QString> folderName(const QString& caption, const QString& initial) override;
    void showTable(const QString& caption, const QString& text, const QStringList& headers,
                   const QList<QStringList>& rows) override;
    void showFilteredTable(const QString& caption, const QString& text, const QStringList& headers,
                           const QList<QStringList>& rows, const TableFilter& filter) override;

private:
    // What a box is modal to: the window, or its dialog that is active (the box's owner gets
    // the keyboard back when the box closes).
    QWidget* owner() const;

    QPointer<QWidget> m_parent;
};

// Gives a file dialog its filter ("Description (*.ext)") so that the patterns match file names
// in either letter case on every platform. Qt's own dialog compares without regard to case; the
// desktop dialogs of Linux compare with it, so there Qt's dialog is used.
void setUpFileDialog(QFileDialog& dialog, const QString& filter);

} // namespace ktxqz
