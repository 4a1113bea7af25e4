#pragma once
// ImageList1: the archive's thumbnails in BMP_ table order, positions counted from 1, so that
// the picture of BMP_ entry j is at position j + 1. A body that did not load as a picture keeps
// its position with a null picture.

#include <QList>
#include <QPixmap>

namespace tessilor {

class ImageList {
  public:
    int count() const { return static_cast<int>(pictures_.size()); }
    // The picture at a position from 1; a null picture for a position the list does not have.
    QPixmap picture(int position) const {
        return position >= 1 && position <= count() ? pictures_[position - 1] : QPixmap();
    }
    void add(const QPixmap& picture) { pictures_.append(picture); }
    void clear() { pictures_.clear(); }

  private:
    QList<QPixmap> pictures_;
};

} // namespace tessilor
