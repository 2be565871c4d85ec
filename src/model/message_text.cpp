#include "model/message_text.h"

#include "model/file_name.h"

namespace ktxqz {

namespace {

// Characters that reorder or break the text around them without being seen.
bool isLayoutFormat(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString visibleText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t c = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            shown += ch;
            shown += text.at(++i);
        } else if (isStrayByte(ch)) {
            // A file name's byte that is not UTF-8, as model/file_name.h keeps it: the byte.
            shown += QStringLiteral("\\x") + QString::number(int(c - kStrayByteBase), 16).toUpper();
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            shown += QStringLiteral("\\x") +
                     QString::number(int(c), 16).rightJustified(2, u'0').toUpper();
        } else if (isLayoutFormat(c) || ch.isSurrogate()) {
            shown += QStringLiteral("\\u") + QString::number(int(c), 16).toUpper();
        } else {
            shown += ch;
        }
    }
    return shown;
}

QString messageBoxText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace ktxqz
