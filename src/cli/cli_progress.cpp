#include "cli/cli_progress.h"

#include <QIODevice>

namespace ktxqz::cli {

namespace {

constexpr int kBarWidth = 30;

} // namespace

CliProgress::CliProgress(QIODevice* bar, const QString& label) : m_bar(bar), m_label(label) {}

CliProgress::~CliProgress()
{
    clear();
}

void CliProgress::setPosition(int position)
{
    m_position = position;
    // A transaction starts at 0: a bar left from the one before is cleared, so what follows on
    // standard error starts on a clean line.
    if (position == 0)
        clear();
    else
        draw();
}

bool CliProgress::stopRequested()
{
    return m_interrupted && m_interrupted();
}

void CliProgress::draw()
{
    if (!m_bar || m_maximum <= 0 || m_position <= 0)
        return;
    const int done = int(qint64(kBarWidth) * qMin(m_position, m_maximum) / m_maximum);
    const QString count = QStringLiteral("%1/%2").arg(m_position).arg(m_maximum);
    const QString line = m_label + QStringLiteral(" [") + QString(done, u'#') +
                         QString(kBarWidth - done, u'.') + QStringLiteral("] ") + count;
    if (line == m_drawn)
        return;
    // Shorter than what stands there already: blank out the rest.
    const int pad = qMax(0, int(m_drawn.size()) - int(line.size()));
    m_bar->write((u'\r' + line + QString(pad, u' ')).toUtf8());
    m_drawn = line;
}

void CliProgress::clear()
{
    if (!m_bar || m_drawn.isEmpty())
        return;
    m_bar->write((u'\r' + QString(m_drawn.size(), u' ') + u'\r').toUtf8());
    m_drawn.clear();
}

} // namespace ktxqz::cli
