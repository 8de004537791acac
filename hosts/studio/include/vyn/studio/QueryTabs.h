#pragma once

#include "vyn/studio/QueryRunner.h"

#include <QTabWidget>

namespace vyn::studio {

class DictionaryNames;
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
    // Where the dictionary's names are asked for as they are typed; none while not connected.
    void set_connection(QueryRunner::Opener open);

signals:
    void current_changed(QueryEditor& editor);

private:
    QStringList m_names;
    DictionaryNames* m_dictionary = nullptr;
    int m_made = 0;
};

}
