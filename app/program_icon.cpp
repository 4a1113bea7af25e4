#include "app/program_icon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>

#include <array>
#include <memory>

namespace tessilor {

namespace {

constexpr std::array<int, 8> kIconSides = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon's pictures from the program's resources, each stated at its size.
QIcon IconFromResources() {
    QIcon icon;
    for (const int side : kIconSides)
        icon.addFile(QStringLiteral(":/icons/tessilor-%1.png").arg(side), QSize(side, side));
    return icon;
}

// Tells its sizes without reading a picture, and reads the pictures from the resources the first
// time one is asked for. Every window is given the icon when it is made, but the window system
// asks for its pictures only once a window is shown, and some never do (offscreen, none): eight
// pictures, one of 256 x 256, are not decoded for nothing at every start.
class ProgramIconEngine : public QIconEngine {
  public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // At a ratio of 1 the icon hands the size to its engine as it is.
        return pictures().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pixmap(size, mode, state).size();
    }
    void paint(QPainter* painter, const QRect& area, QIcon::Mode mode, QIcon::State state) override {
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(area, pixmap(area.size() * ratio, mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const int side : kIconSides)
                sizes.push_back(QSize(side, side));
        }
        return sizes;
    }
    QString key() const override { return QStringLiteral("tessilor-program-icon"); }
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }

  private:
    const QIcon& pictures() {
        if (!pictures_)
            pictures_ = std::make_shared<QIcon>(IconFromResources());
        return *pictures_;
    }

    std::shared_ptr<QIcon> pictures_; // shared by the copies of one icon
};

} // namespace

QIcon ProgramIcon() {
    return QIcon(new ProgramIconEngine);
}

} // namespace tessilor
