/*
 * Draws one object's picture: PictureOf follows the object's base graphic to its draw group, draws
 * that group's first-direction image at zoom 2, crops it and scales it down. DrawObjectPicture
 * does this at once. ObjectPictures does it on a worker thread that takes the newest job first,
 * keeps one archive's graphics between jobs and emits drawn. One mutex guards the queue, the asked
 * keys and the stop flag.
 */
#include "app/object_pictures.h"

#include "iff/archive_file.h"
#include "viewers/sprite_drawing.h"

#include <QThread>

#include <cstring>
#include <optional>

namespace tessilor {

namespace {

// Rows scrolled past long ago are drawn only when shown again.
constexpr std::size_t kMostWaiting = 256;

// The medium zoom: the near one is drawn to be scaled down at once, the far one too small.
constexpr std::uint32_t kPictureZoom = 2;

QImage PictureOf(ArchiveFile& file, const ArchiveGraphics& graphics, std::uint32_t objectOffset,
                 QSize size) {
    const auto baseGraphic = ReadBaseGraphic(file, objectOffset);
    if (!baseGraphic)
        return {};
    const GraphicsChunk<DrawGroup>* group = graphics.drawGroup(baseGraphic.value());
    if (group == nullptr)
        return {};
    const DrawGroupImage* image = group->value.image(DirectionBit(0), kPictureZoom);
    if (image == nullptr)
        return {};
    std::vector<std::string> notices;
    // Drawing notices are dropped; an empty cropped picture means nothing was drawn.
    const Picture picture = CropToDrawn(DrawDrawGroupImage(graphics, *image, {}, notices));
    if (picture.pixels.empty())
        return {};
    QImage drawn(picture.width, picture.height, QImage::Format_RGBA8888);
    for (int row = 0; row < picture.height; ++row)
        std::memcpy(drawn.scanLine(row), &picture.at(0, row),
                    static_cast<std::size_t>(picture.width) * sizeof(Rgba));
    // Only ever scaled down, keeping proportions: a 120 x 80 drawing for a 64 x 64 size becomes 64
    // x 42.
    if (drawn.width() > size.width() || drawn.height() > size.height())
        drawn = drawn.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage DrawObjectPicture(const std::string& archive, std::uint32_t objectOffset, QSize size) {
    auto file = ArchiveFile::Open(archive);
    if (!file)
        return {};
    const ArchiveGraphics graphics = ReadArchiveGraphics(file.value());
    return PictureOf(file.value(), graphics, objectOffset, size);
}

// thread_ is the last member, so the queue, set and flag exist before the worker starts.
ObjectPictures::ObjectPictures(QSize size, QObject* parent)
    : QObject(parent), size_(size), thread_(QThread::create([this] { run(); })) {
    thread_->start(QThread::LowPriority);
}

ObjectPictures::~ObjectPictures() {
    {
        const std::lock_guard lock(mutex_);
        // Queued jobs are dropped; a drawing under way still finishes before wait returns.
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_->wait();
}

void ObjectPictures::request(const QString& key, const std::string& archive,
                             std::uint32_t objectOffset) {
    {
        const std::lock_guard lock(mutex_);
        // A key already waiting or being drawn returns without queuing or waking the worker.
        if (!asked_.insert(key.toStdString()).second)
            return;
        jobs_.push_back({key, archive, objectOffset});
        // Past 256 waiting, the oldest job is dropped and its key forgotten, so it can be asked
        // for again.
        if (jobs_.size() > kMostWaiting) {
            asked_.erase(jobs_.front().key.toStdString());
            jobs_.pop_front();
        }
    }
    wake_.notify_one();
}

void ObjectPictures::clear() {
    const std::lock_guard lock(mutex_);
    for (const Job& job : jobs_)
        asked_.erase(job.key.toStdString());
    jobs_.clear();
}

int ObjectPictures::pending() const {
    const std::lock_guard lock(mutex_);
    // Includes the job being drawn, whose key leaves asked_ only afterwards.
    return static_cast<int>(asked_.size());
}

void ObjectPictures::run() {
    // The rows of one archive come together: its graphics are read once for all its objects, and
    // again when the file changed.
    std::string archive;
    FileStamp stamp;
    std::optional<ArchiveGraphics> graphics;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping wins over any jobs left.
            if (stopping_)
                return;
            job = std::move(jobs_.back());
            jobs_.pop_back();
        }
        QImage picture;
        if (auto file = ArchiveFile::Open(job.archive)) {
            // Graphics are read again for another archive or a changed file stamp.
            if (!graphics || archive != job.archive || !(stamp == file->stamp())) {
                graphics = ReadArchiveGraphics(file.value());
                archive = job.archive;
                stamp = file->stamp();
            }
            picture = PictureOf(file.value(), *graphics, job.objectOffset, size_);
        }
        {
            const std::lock_guard lock(mutex_);
            // Freed before drawn is emitted, also for a null picture, so a receiver may ask again
            // at once.
            asked_.erase(job.key.toStdString());
        }
        emit drawn(job.key, picture);
    }
}

} // namespace tessilor
