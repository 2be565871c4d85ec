// Every modal interaction with the user: message boxes, yes/no questions and file dialogs.
// The window answers with real dialogs; tests and the command-line tool answer without any.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ktxqz {

// A box above a table: "all" shows every row, each other item the rows whose `column` holds it.
struct TableFilter {
    int column = 0;
    QString label; // the box's label, "&Door"
    QString all;   // its first item, "All doors"
};

class Prompter {
public:
    enum class Icon { Error, Warning, Question, Information };

    virtual ~Prompter() = default;

    // A message box with a single OK button; returns when the user has closed it.
    virtual void showMessage(const QString& caption, const QString& text, Icon icon) = 0;
    // A question with Yes (the default) and No; true for Yes.
    virtual bool askYesNo(const QString& caption, const QString& text, Icon icon) = 0;
    // A line of text asked for under `text`, starting as `initial`; nothing when cancelled.
    virtual std::optional<QString> askText(const QString& caption, const QString& text,
                                           const QString& initial) = 0;
    // File dialogs. `filter` is in Qt's form, "Description (*.ext)"; nothing when cancelled.
    virtual std::optional<QString> openFileName(const QString& filter) = 0;
    virtual std::optional<QString> saveFileName(const QString& filter, const QString& initial) = 0;
    // An open-file dialog titled `title` that starts in `folder`.
    virtual std::optional<QString> openFileNameIn(const QString& filter, const QString& folder,
                                                  const QString& title) = 0;
    // A table of rows under `headers`, headed by `text`, with a button that copies it as text;
    // returns when the user has closed it.
    // A folder chosen in a folder dialog that starts in `initial`; nothing when cancelled.
    virtual std::optional<QString> folderName(const QString& caption, const QString& initial) = 0;
    virtual void showTable(const QString& caption, const QString& text, const QStringList& headers,
                           const QList<QStringList>& rows) = 0;
    // The table with a box above it that shows every row or those of one value of a column;
    // where there is no box, the whole table.
    virtual void showFilteredTable(const QString& caption, const QString& text,
                                   const QStringList& headers, const QList<QStringList>& rows,
                                   const TableFilter& filter)
    {
        static_cast<void>(filter);
        showTable(caption, text, headers, rows);
    }
};

} // namespace ktxqz
