#pragma once
// Objects drawn as the game draws them, for the Downloads browser's rows: one thread of its own
// reads an object's archive, draws the object's draw group facing the viewer at the medium zoom
// and hands the picture back, so that the window never waits for a drawing. The requests asked
// last are drawn first (the rows on screen now), and only so many wait at once.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

class QThread;

namespace tessilor {

class ObjectPictures : public QObject {
    Q_OBJECT

  public:
    // Pictures are scaled down to fit `size`.
    explicit ObjectPictures(QSize size, QObject* parent = nullptr);
    ~ObjectPictures() override;

    // Asks for the picture of the object whose OBJD chunk begins at `objectOffset`; `key` names it
    // in `drawn`. A key already waiting or being drawn is not asked for twice.
    void request(const QString& key, const std::string& archive, std::uint32_t objectOffset);
    // Forgets the requests not yet begun.
    void clear();
    // The requests waiting or being drawn.
    int pending() const;

  signals:
    // From the drawing thread; a null picture when the object cannot be drawn (no draw group, no
    // sprites, an archive that cannot be read).
    void drawn(const QString& key, const QImage& picture);

  private:
    struct Job {
        QString key;
        std::string archive;
        std::uint32_t objectOffset = 0;
    };
    void run();

    const QSize size_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;                  // the newest at the back
    std::unordered_set<std::string> asked_; // keys waiting or being drawn
    bool stopping_ = false;
    std::unique_ptr<QThread> thread_;
};

// The picture of one object of an archive, as ObjectPictures draws it: the image of its draw
// group for the first direction at the medium zoom, cropped to what it covers and scaled down to
// fit `size`. A null picture when it cannot be drawn.
QImage DrawObjectPicture(const std::string& archive, std::uint32_t objectOffset, QSize size);

} // namespace tessilor
