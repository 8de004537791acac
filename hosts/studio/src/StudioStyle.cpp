#include "vyn/studio/StudioStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>

#include <algorithm>
#include <cstdint>

namespace vyn::studio {

namespace {

enum class Mark : std::uint8_t { Down, Overflow, Clear };

// A mark painted in the palette's text colour into whatever rectangle it is asked to fill.
class MarkIcon final : public QIconEngine {
public:
    explicit MarkIcon(Mark mark)
        : m_mark(mark)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        auto group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        auto colour = QApplication::palette().color(group, QPalette::ButtonText);
        if (m_mark == Mark::Clear) {
            painter->setPen(QPen(colour, std::max(1.0, rect.height() / 8.0), Qt::SolidLine, Qt::RoundCap));
            painter->drawPath(cross(rect));
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            painter->drawPath(m_mark == Mark::Down ? down(rect) : overflow(rect));
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new MarkIcon(m_mark); }

private:
    // A triangle pointing down, in the middle half of the rectangle.
    static QPainterPath down(const QRectF& rect)
    {
        auto side = std::min(rect.width(), rect.height()) / 2;
        QPointF top_left = rect.center() - QPointF(side / 2, side / 4);
        QPainterPath path;
        path.moveTo(top_left);
        path.lineTo(top_left + QPointF(side, 0));
        path.lineTo(top_left + QPointF(side / 2, side / 2));
        path.closeSubpath();
        return path;
    }

    // Two small triangles pointing right, one after the other: more to the right.
    static QPainterPath overflow(const QRectF& rect)
    {
        auto side = std::min(rect.width(), rect.height()) / 2;
        QPainterPath path;
        for (double step : { -side / 2, 0.0 }) {
            QPointF left_top = rect.center() + QPointF(step, -side / 2);
            path.moveTo(left_top);
            path.lineTo(left_top + QPointF(side / 2, side / 2));
            path.lineTo(left_top + QPointF(0, side));
            path.closeSubpath();
        }
        return path;
    }

    // Two strokes across the middle half of the rectangle: clear what was typed.
    static QPainterPath cross(const QRectF& rect)
    {
        auto half = std::min(rect.width(), rect.height()) / 4;
        auto centre = rect.center();
        QPainterPath path;
        path.moveTo(centre + QPointF(-half, -half));
        path.lineTo(centre + QPointF(half, half));
        path.moveTo(centre + QPointF(half, -half));
        path.lineTo(centre + QPointF(-half, half));
        return path;
    }

    Mark m_mark;
};

}

QIcon StudioStyle::standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const
{
    switch (pixmap) {
    case SP_ArrowDown:
        return QIcon(new MarkIcon(Mark::Down));
    case SP_ToolBarHorizontalExtensionButton:
        return QIcon(new MarkIcon(Mark::Overflow));
    case SP_LineEditClearButton:
        return QIcon(new MarkIcon(Mark::Clear));
    default:
        return QProxyStyle::standardIcon(pixmap, option, widget);
    }
}

}
