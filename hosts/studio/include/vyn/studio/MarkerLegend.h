#pragma once

#include <QWidget>

class QLabel;

namespace vyn::widgets::qt {
class TreeModel;
}

namespace vyn::studio {

// A line under the tree that says what its marks mean, with the tree's own images.
class MarkerLegend final : public QWidget {
    Q_OBJECT

public:
    explicit MarkerLegend(QWidget* parent = nullptr);

    // Takes the images from the model of the tree shown now.
    void show_images(const widgets::qt::TreeModel& model);
    // "primary key", "foreign key", ... in the order shown.
    QStringList meanings() const;
    // How many of the entries show an image.
    int images_shown() const;

private:
    struct Entry {
        const char16_t* image_key;
        QString meaning;
        QLabel* image = nullptr;
    };
    std::vector<Entry> m_entries;
};

}
