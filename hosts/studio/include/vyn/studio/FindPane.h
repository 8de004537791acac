#pragma once

#include "vyn/studio/QueryRunner.h"
#include "vyn/studio/Statement.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace vyn::studio {

// Finds tables and columns by name in the database's dictionary, whatever the tree has loaded or
// can hold: the tables whose names, and the columns whose names, hold the text typed (any case).
// Opening a match (Enter or a double click) reads its table's columns, lists them, and hands the
// table on with them. The dictionary is read on a query runner of the pane's own, so the window
// stays live while a large dictionary is searched.
class FindPane final : public QWidget {
    Q_OBJECT

public:
    explicit FindPane(QWidget* parent = nullptr);
    // The runner's last news, while it stops, finds the pane's lists gone: it reaches nothing.
    ~FindPane() override;
    FindPane(const FindPane&) = delete;
    FindPane& operator=(const FindPane&) = delete;

    // Where the pane searches: the database `open` gives (nothing: no connection).
    void set_connection(QueryRunner::Opener open);
    void find(const QString& text);
    // Opens the match in `row` of the list.
    void open_match(int row);

    QLineEdit& name_field() const { return *m_name; }
    QListWidget& matches() const { return *m_matches; }
    QListWidget& columns() const { return *m_columns; }
    QString note() const;
    bool busy() const { return m_runner->running(); }

signals:
    // A match was opened: its table with every column, in the dictionary's order.
    void opened(const vyn::studio::PickedTable& table);

private:
    enum class Reading { Matches, Columns };

    void take(const PackedCells& cells);
    void finished(bool more, const QString& error);

    QueryRunner* m_runner = nullptr;
    QLineEdit* m_name = nullptr;
    QListWidget* m_matches = nullptr;
    QListWidget* m_columns = nullptr;
    QLabel* m_note = nullptr;
    Reading m_reading = Reading::Matches;
    PickedTable m_opening;
    // A search typed while another ran: it runs when that one ends.
    std::optional<QString> m_waiting;
};

}
