#pragma once

#include <QTabWidget>

namespace vyn::studio {

class QueryEditor;

// Several queries side by side, a tab each; one always stays. The "+" beside the tabs (or
// Ctrl+T) opens another; a tab's close button closes it.
class QueryTabs final : public QTabWidget {
    Q_OBJECT

public:
    explicit QueryTabs(QWidget* parent = nullptr);

    QueryEditor& current() const;
    QueryEditor& editor(int tab) const;
    QueryEditor& add_tab();
    // The catalog's names every tab offers as it is typed.
    void set_names(const QStringList& names);

signals:
    void current_changed(QueryEditor& editor);

private:
    QStringList m_names;
    int m_made = 0;
};

}
