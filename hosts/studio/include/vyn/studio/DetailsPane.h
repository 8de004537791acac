#pragma once

#include "vyn/runtime/Dispatch.h"
#include "vyn/studio/TableDetails.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace vyn::widgets {
class Node;
}

namespace vyn::studio {

// Beside the tree: a table's or view's columns (type, NOT NULL, default, keys), its keys,
// indexes, row count and DDL, with a button for its first rows; for a user, its views.
class DetailsPane final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFirstRows = 100;

    explicit DetailsPane(QWidget* parent = nullptr);

    // The database the details are read from; none clears the pane.
    void set_database(Ref<Dispatch> database);
    void show_table(const QString& owner, const QString& table);
    void show_user(const QString& owner);
    // A table's or column's node shows its table, a user's node the user's views.
    void show_node(const widgets::Node& node);
    void clear();

    // The line above the details: "SCOTT.ORDERS: table, 3 rows".
    QString heading() const;
    // The columns shown; made when a table is first shown.
    const QTableWidget& columns() const { return *m_columns; }
    // The keys, indexes, DDL and notes as shown below the columns.
    QString text() const;
    QStringList views() const;
    QPushButton& first_rows_button() const { return *m_first_rows; }

signals:
    // A query the user asked to run (the first rows of the table shown).
    void run_requested(const QString& sql);

private:
    void build_views();
    void show_details(const TableDetails& details);
    void show_columns(const std::vector<ColumnDetails>& columns);
    Dialect dialect();

    Ref<Dispatch> m_database;
    std::optional<Dialect> m_dialect;
    QString m_owner;
    QString m_table;
    QLabel* m_heading = nullptr;
    QPushButton* m_first_rows = nullptr;
    QTableWidget* m_columns = nullptr;
    QListWidget* m_views = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

}
