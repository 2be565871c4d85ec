// A prompter for tests: records every message and question, and answers questions and file
// dialogs from queues the test fills. An unexpected question or dialog fails the test that
// meets it (and is answered "No" or cancelled, so that the code under test goes on).
#pragma once

#include "widgets/prompter.h"

#include <QList>
#include <QQueue>
#include <QtTest>

struct PromptRecord {
    enum class Kind { Message, Question, OpenFile, SaveFile, Table, Text };
    Kind kind;
    QString caption;
    QString text; // the message text, or the file filter
    ktxqz::Prompter::Icon icon = ktxqz::Prompter::Icon::Information;
};

class TestPrompter final : public ktxqz::Prompter {
public:
    QList<PromptRecord> records;
    QQueue<bool> answers;                     // for askYesNo
    QQueue<std::optional<QString>> fileNames; // for the file dialogs
    // For askText; when it is empty, the text is answered as it was offered (the user pressed
    // Enter), which tests that do not look at the question rely on.
    QQueue<std::optional<QString>> texts;
    QStringList offeredTexts;         // the text each askText offered
    QStringList saveInitialNames;     // the name each save dialog started with
    QStringList openFolders;          // the folder each openFileNameIn started in
    QList<QList<QStringList>> tables; // the rows of each table shown, headers first
    QList<std::optional<ktxqz::TableFilter>> tableFilters; // each table's box, if it had one

    void showMessage(const QString& caption, const QString& text, Icon icon) override
    {
        records.append({PromptRecord::Kind::Message, caption, text, icon});
    }
    bool askYesNo(const QString& caption, const QString& text, Icon icon) override
    {
        records.append({PromptRecord::Kind::Question, caption, text, icon});
        if (answers.isEmpty()) {
            QTest::qFail(
                qPrintable(QStringLiteral("TestPrompter: unexpected question \"%1\"").arg(text)),
                __FILE__, __LINE__);
            return false;
        }
        return answers.dequeue();
    }
    std::optional<QString> askText(const QString& caption, const QString& text,
                                   const QString& initial) override
    {
        records.append({PromptRecord::Kind::Text, caption, text, Icon::Question});
        offeredTexts << initial;
        return texts.isEmpty() ? std::optional<QString>(initial) : texts.dequeue();
    }
    std::optional<QString> openFileName(const QString& filter) override
    {
        records.append({PromptRecord::Kind::OpenFile, {}, filter, Icon::Information});
        return nextFileName();
    }
    std::optional<QString> saveFileName(const QString& filter, const QString& initial) override
    {
        records.append({PromptRecord::Kind::SaveFile, {}, filter, Icon::Information});
        saveInitialNames << initial;
        return nextFileName();
    }

    std::optional<QString> openFileNameIn(const QString& filter, const QString& folder,
                                          const QString& title) override
    {
        records.append({PromptRecord::Kind::OpenFile, title, filter, Icon::Information});
        openFolders << folder;
        return nextFileName();
    }
    std::optional<QString> folderName(const QString& caption, const QString& initial) override
    {
        records.append({PromptRecord::Kind::OpenFile, caption, initial, Icon::Information});
        return nextFileName();
    }
    void showTable(const QString& caption, const QString& text, const QStringList& headers,
                   const QList<QStringList>& rows) override
    {
        records.append({PromptRecord::Kind::Table, caption, text, Icon::Information});
        tables.append(QList<QStringList>{headers} + rows);
        tableFilters.append(std::nullopt);
    }
    void showFilteredTable(const QString& caption, const QString& text, const QStringList& headers,
                           const QList<QStringList>& rows,
                           const ktxqz::TableFilter& filter) override
    {
        showTable(caption, text, headers, rows);
        tableFilters.last() = filter;
    }

    // The messages shown, without questions and dialogs.
    QList<PromptRecord> messages() const { return recordsOf(PromptRecord::Kind::Message); }
    // The questions asked.
    QList<PromptRecord> questions() const { return recordsOf(PromptRecord::Kind::Question); }

    QList<PromptRecord> recordsOf(PromptRecord::Kind kind) const
    {
        QList<PromptRecord> result;
        for (const auto& r : records)
            if (r.kind == kind)
                result << r;
        return result;
    }

private:
    std::optional<QString> nextFileName()
    {
        if (fileNames.isEmpty()) {
            QTest::qFail("TestPrompter: unexpected file dialog", __FILE__, __LINE__);
            return std::nullopt;
        }
        return fileNames.dequeue();
    }
};
