#include "vyn/studio/FindPane.h"

#include "tarvex/CatalogQueries.h"
#include "vyn/studio/LikePattern.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace vyn::studio {

namespace {

// The tables whose names and the columns whose names hold :1 (upper case, LIKE's wildcards
// escaped), with an empty column for a table.
constexpr const char* kMatchesQuery
    = "select owner, table_name, '' from all_tables where upper(table_name) like :1 escape '\\' "
      "union all select owner, table_name, column_name from all_tab_columns "
      "where upper(column_name) like :2 escape '\\'";

constexpr int kOwner = Qt::UserRole;
constexpr int kTable = Qt::UserRole + 1;

QString match_text(const QString& owner, const QString& table, const QString& column)
{
    auto text = owner + QLatin1Char('.') + table;
    return column.isEmpty() ? text : text + QLatin1Char('.') + column;
}

}

FindPane::FindPane(QWidget* parent)
    : QWidget(parent)
    , m_runner(new QueryRunner(this))
    , m_name(new QLineEdit)
    , m_matches(new QListWidget)
    , m_columns(new QListWidget)
    , m_note(new QLabel)
{
    m_name->setObjectName(QStringLiteral("find-name"));
    m_name->setPlaceholderText(QStringLiteral("Part of a table's or a column's name"));
    m_name->setClearButtonEnabled(true);
    m_note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_name);
    layout->addWidget(m_note);
    layout->addWidget(m_matches, 2);
    layout->addWidget(new QLabel(QStringLiteral("Columns of the opened table")));
    layout->addWidget(m_columns, 1);
    QObject::connect(m_name, &QLineEdit::returnPressed, this, [this] { find(m_name->text()); });
    QObject::connect(m_matches, &QListWidget::itemActivated, this,
        [this](QListWidgetItem* item) { open_match(m_matches->row(item)); });
    QObject::connect(m_runner, &QueryRunner::rows, this, [this](PackedCells* cells) { take(*cells); });
    QObject::connect(m_runner, &QueryRunner::finished, this, &FindPane::finished);
}

FindPane::~FindPane()
{
    m_runner->disconnect(this);
    m_runner->stop();
}

void FindPane::set_connection(QueryRunner::Opener open)
{
    m_waiting.reset();
    m_runner->set_connection(std::move(open));
    m_matches->clear();
    m_columns->clear();
    m_note->clear();
}

void FindPane::find(const QString& text)
{
    auto name = text.trimmed();
    if (name.isEmpty())
        return;
    if (m_runner->running()) {
        m_waiting = name;
        m_runner->cancel();
        return;
    }
    m_matches->clear();
    m_reading = Reading::Matches;
    m_note->setText(QStringLiteral("Searching the dictionary..."));
    auto pattern = QLatin1Char('%') + like_literal(name) + QLatin1Char('%');
    m_runner->run(QString::fromLatin1(kMatchesQuery), { pattern, pattern });
}

void FindPane::open_match(int row)
{
    auto* item = m_matches->item(row);
    if (!item || m_runner->running())
        return;
    m_opening = { item->data(kOwner).toString(), item->data(kTable).toString(), {} };
    m_columns->clear();
    m_reading = Reading::Columns;
    m_runner->run(QString::fromUtf16(tarvex::catalog::kColumnsQuery.data(),
                      static_cast<qsizetype>(tarvex::catalog::kColumnsQuery.size())),
        { m_opening.table, m_opening.owner });
}

void FindPane::take(const PackedCells& cells)
{
    if (m_reading == Reading::Columns) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            m_opening.columns << cells.at(i).toString();
        return;
    }
    for (std::size_t i = 0; i + 2 < cells.size(); i += 3) {
        auto owner = cells.at(i).toString();
        auto table = cells.at(i + 1).toString();
        auto* item = new QListWidgetItem(match_text(owner, table, cells.at(i + 2).toString()), m_matches);
        item->setData(kOwner, owner);
        item->setData(kTable, table);
    }
}

void FindPane::finished(bool more, const QString& error)
{
    if (m_waiting) {
        auto waiting = *std::exchange(m_waiting, std::nullopt);
        find(waiting);
        return;
    }
    if (!error.isEmpty()) {
        m_note->setText(error);
        return;
    }
    if (m_reading == Reading::Columns) {
        m_columns->addItems(m_opening.columns);
        m_note->setText(QStringLiteral("Opened %1.%2").arg(m_opening.owner, m_opening.table));
        emit opened(m_opening);
        return;
    }
    auto found = m_matches->count();
    m_note->setText(more ? QStringLiteral("The first %1 matches: type more of the name to see the others").arg(found)
            : found == 0 ? QStringLiteral("No table or column holds that name")
            : found == 1 ? QStringLiteral("1 match: Enter opens it")
                         : QStringLiteral("%1 matches: Enter opens one").arg(found));
}

QString FindPane::note() const
{
    return m_note->text();
}

}
