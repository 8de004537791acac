#include "vyn/studio/MarkerLegend.h"

#include "vyn/widgets/qt/TreeModel.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace vyn::studio {

MarkerLegend::MarkerLegend(QWidget* parent)
    : QWidget(parent)
    , m_entries { { u"SelCol", QStringLiteral("ticked") }, { u"pCol", QStringLiteral("primary key") },
        { u"fCol", QStringLiteral("foreign key") }, { u"cCol", QStringLiteral("check") },
        { u"rCol", QStringLiteral("another owner's") } }
{
    setObjectName(QStringLiteral("legend"));
    // Two entries a row, so that the legend asks the tree's column for no more width than it has.
    constexpr int kPerRow = 2;
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        auto& entry = m_entries[static_cast<std::size_t>(i)];
        entry.image = new QLabel;
        layout->addWidget(entry.image, i / kPerRow, 2 * (i % kPerRow));
        layout->addWidget(new QLabel(entry.meaning), i / kPerRow, 2 * (i % kPerRow) + 1);
    }
    layout->setColumnStretch(2 * kPerRow, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(QStringLiteral("A column that is both a key and a reference shows the key; its tooltip names what "
                              "it refers to"));
}

void MarkerLegend::show_images(const widgets::qt::TreeModel& model)
{
    for (auto& entry : m_entries) {
        auto icon = model.icon(entry.image_key);
        entry.image->setPixmap(icon.pixmap(icon.availableSizes().value(0), devicePixelRatioF()));
    }
}

QStringList MarkerLegend::meanings() const
{
    QStringList meanings;
    for (const auto& entry : m_entries)
        meanings << entry.meaning;
    return meanings;
}

int MarkerLegend::images_shown() const
{
    return static_cast<int>(std::count_if(
        m_entries.begin(), m_entries.end(), [](const Entry& entry) { return !entry.image->pixmap().isNull(); }));
}

}
