#include "model/message_text.h"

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
    const auto hex = [](int value, int width) {
        return QString::number(value, 16).rightJustified(width, u'0').toUpper();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t c = ch.unicode();
        const bool paired =
            (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ||
            (ch.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate());
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            shown += QStringLiteral("\\x") + hex(c, 2);
        else if (c >= 0xDC80 && c <= 0xDCFF && !paired) // a byte of a name that is not UTF-8
            shown += QStringLiteral("\\x") + hex(c - 0xDC00, 2);
        else if ((ch.isSurrogate() && !paired) || isLayoutFormat(c))
            shown += QStringLiteral("\\u") + hex(c, 4);
        else
            shown += ch;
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
