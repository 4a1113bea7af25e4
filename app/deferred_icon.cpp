/*
 * Wraps a picture-making function in an icon engine that runs it on the first request for a
 * picture and then answers every request from the icon it returned. Copies of the engine share the
 * made icon through a shared pointer, so cloning an icon never makes it twice. A proxy style hands
 * out such deferred icons for the tool bar extension arrows when they are asked for without a
 * style option, calling the base style only later. All other standard icons pass straight through
 * to the base style.
 */
#include "app/deferred_icon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace tessilor {

namespace {

class DeferredIconEngine : public QIconEngine {
  public:
    DeferredIconEngine(std::function<QIcon()> make, QList<QSize> sizes)
        : made_(std::make_shared<Made>(Made{std::move(make), std::nullopt})),
          sizes_(std::move(sizes)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // At a ratio of 1 the icon hands the size to its engine as it is.
        return icon().pixmap(size, 1.0, mode, state);
    }
    // Asking for the actual size draws the picture, and so makes the icon.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pixmap(size, mode, state).size();
    }
    void paint(QPainter* painter, const QRect& area, QIcon::Mode mode,
               QIcon::State state) override {
        const QPaintDevice* device = painter->device();
        // The area is scaled by the device's ratio, so at a ratio of 2 a 32×32 area asks for a
        // 64×64 picture. Without a device, the application's ratio is used.
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(area, pixmap(area.size() * ratio, mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        // Before the icon is made, the given sizes answer only for the normal, off state and other
        // states get none, so that no question about sizes forces the make.
        if (!sizes_.isEmpty() && !made_->icon)
            return mode == QIcon::Normal && state == QIcon::Off ? sizes_ : QList<QSize>();
        return icon().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("tessilor-deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

  private:
    struct Made {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };

    const QIcon& icon() {
        if (!made_->icon)
            made_->icon = made_->make();
        return *made_->icon;
    }

    std::shared_ptr<Made> made_; // shared by the copies of one icon: made once for all
    QList<QSize> sizes_;
};

class DeferredIconStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        const bool overflowArrow = which == SP_ToolBarHorizontalExtensionButton ||
                                   which == SP_ToolBarVerticalExtensionButton;
        if (!overflowArrow || option != nullptr)
            return QProxyStyle::standardIcon(which, option, widget);
        // The base style is held through QPointer: a picture asked for after that style is gone
        // comes out as an empty icon instead of a call on a deleted style.
        return DeferredIcon([style = QPointer<QStyle>(baseStyle()), which,
                             widget = QPointer<const QWidget>(widget)] {
            return style ? style->standardIcon(which, nullptr, widget) : QIcon();
        });
    }
};

} // namespace

QIcon DeferredIcon(std::function<QIcon()> make, QList<QSize> sizes) {
    return QIcon(new DeferredIconEngine(std::move(make), std::move(sizes)));
}

QStyle* StyleWithDeferredIcons(QStyle* base) {
    return new DeferredIconStyle(base);
}

} // namespace tessilor
