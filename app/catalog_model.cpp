#include "app/catalog_model.h"

#include "app/archive_text.h"
#include "app/file_names.h"
#include "app/object_pictures.h"
#include "app/thumbnail_extraction.h"
#include "viewers/thumbnail_bodies.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace tessilor {

namespace {

QString Shown(const std::string& path) {
    return QDir::toNativeSeparators(ShownFileName(path));
}

// A row's thumbnail in the cache: its archive and its object.
QString ThumbnailKey(const CatalogRow& row) {
    return QString::fromStdString(row.archive + "#" + std::to_string(row.objectIndex));
}

// A row's drawing: its archive as it was when read, and its object. A drawing of a file since
// changed is never taken for the new one.
QString DrawingKey(const CatalogRow& row) {
    return QString::fromStdString(row.archive + "#" + std::to_string(row.objectIndex) + "#" +
                                  std::to_string(row.fileSize) + "#" +
                                  std::to_string(row.modified));
}

// The size of the thumbnail column's pictures.
constexpr int kPictureSide = 32;

QDateTime TimeOf(std::int64_t nanoseconds) {
    return QDateTime::fromMSecsSinceEpoch(nanoseconds / 1000000);
}

} // namespace

CatalogModel::CatalogModel(QObject* parent) : QAbstractTableModel(parent) {}

CatalogModel::~CatalogModel() = default;

void CatalogModel::setDrawnObjects(bool drawn) {
    if (drawn == drawnObjects_)
        return;
    drawnObjects_ = drawn;
    if (drawn && pictures_ == nullptr) {
        pictures_ = std::make_unique<ObjectPictures>(QSize(kPictureSide, kPictureSide));
        connect(pictures_.get(), &ObjectPictures::drawn, this, &CatalogModel::takeDrawing,
                Qt::QueuedConnection);
    }
    if (!drawn && pictures_ != nullptr)
        pictures_->clear();
    if (!objects_.empty())
        emit dataChanged(index(0, Thumbnail), index(rowCount() - 1, Thumbnail),
                         {Qt::DecorationRole});
}

int CatalogModel::drawingsPending() const {
    return pictures_ == nullptr ? 0 : pictures_->pending();
}

QVariant CatalogModel::drawing(int modelRow) const {
    const int place = order_[static_cast<std::size_t>(modelRow)];
    const CatalogRow& row = objects_[static_cast<std::size_t>(place)];
    const QString key = DrawingKey(row);
    if (const QPixmap* kept = drawings_.object(key))
        return kept->isNull() ? QVariant(thumbnail(row)) : QVariant(*kept);
    askedPlaces_.insert(key, place);
    pictures_->request(key, row.archive, row.objectOffset);
    return {};
}

void CatalogModel::takeDrawing(const QString& key, const QImage& picture) {
    drawings_.insert(key, new QPixmap(QPixmap::fromImage(picture)));
    if (!drawnObjects_ || objects_.empty())
        return;
    // Rows that moved since they asked (a sort) are found at their new rows; rows read again
    // were shown anew anyway.
    const int place = askedPlaces_.take(key);
    if (place < 0 || place >= static_cast<int>(objects_.size()) ||
        DrawingKey(objects_[static_cast<std::size_t>(place)]) != key)
        return;
    const int row = rowOf_[static_cast<std::size_t>(place)];
    emit dataChanged(index(row, Thumbnail), index(row, Thumbnail), {Qt::DecorationRole});
}

void CatalogModel::clear() {
    beginResetModel();
    objects_.clear();
    unreadable_.clear();
    order_.clear();
    rowOf_.clear();
    sortKeys_.clear();
    holdersOfGuid_.clear();
    nextHolder_.clear();
    thumbnails_.clear();
    if (pictures_ != nullptr)
        pictures_->clear();
    askedPlaces_.clear();
    endResetModel();
}

void CatalogModel::append(std::vector<ArchiveRows> archives) {
    std::size_t newObjects = 0;
    std::size_t newUnreadable = 0;
    for (const ArchiveRows& archive : archives) {
        newObjects += archive.objects.size();
        newUnreadable += archive.unreadable ? 1 : 0;
    }
    if (newObjects > 0) {
        // The counts are final before the view hears of the rows (a filter may show only
        // conflicts); of the rows already there, only those that share a GUID with a new row
        // change, and only those are told to the view.
        const int first = static_cast<int>(objects_.size());
        beginInsertRows({}, first, first + static_cast<int>(newObjects) - 1);
        for (ArchiveRows& archive : archives)
            for (CatalogRow& row : archive.objects)
                objects_.push_back(std::move(row));
        for (int object = first; object < static_cast<int>(objects_.size()); ++object) {
            order_.push_back(object);
            rowOf_.push_back(object);
        }
        // Each GUID the batch adds a holder to is gone through once: a GUID that thousands of
        // objects hold costs its holders once per batch, not once per new holder.
        const std::vector<GuidHolders*> touched = indexGuids(first);
        std::vector<int> changed; // objects read before, by their place in objects_
        for (GuidHolders* holders : touched) {
            for (int object = holders->first; object >= 0 && object < first;
                 object = nextHolder_[static_cast<std::size_t>(object)]) {
                objects_[static_cast<std::size_t>(object)].sharers = holders->count - 1;
                changed.push_back(object);
            }
        }
        endInsertRows();
        // Counts that changed may have put older rows out of order when they sort by them.
        arrange(sortColumn_ == Sharers && !changed.empty() ? 0 : static_cast<std::size_t>(first));
        if (changed.size() > 1000) {
            emit dataChanged(index(0, Sharers), index(rowCount() - 1, Sharers));
        } else {
            for (const int object : changed) {
                const int row = rowOf_[static_cast<std::size_t>(object)];
                emit dataChanged(index(row, Sharers), index(row, Sharers));
            }
        }
    }
    if (newUnreadable > 0) {
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(newUnreadable) - 1);
        for (ArchiveRows& archive : archives)
            if (archive.unreadable)
                unreadable_.push_back(std::move(*archive.unreadable));
        endInsertRows();
    }
}

namespace {

template <class T> int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The text a column sorts by, or nullptr for the columns that sort by a number.
const std::string* SortText(const CatalogRow& row, int column) {
    switch (column) {
    case CatalogModel::Room:
        return &row.roomName;
    case CatalogModel::Type:
        return &row.typeName;
    case CatalogModel::CatalogName:
        return &row.catalogName;
    case CatalogModel::Description:
        return &row.description;
    case CatalogModel::File:
        return &row.archive;
    case CatalogModel::Price:
    case CatalogModel::Guid:
    case CatalogModel::Sharers:
    case CatalogModel::Size:
    case CatalogModel::Modified:
        return nullptr;
    default:
        return &row.objectName;
    }
}

// Texts sort without case: the archive's single-byte text folded once per row, then compared
// byte by byte.
std::string Folded(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Texts compare naturally: a run of digits as the number it writes, so that "object 9" comes
// before "object 10" and "chair 007" beside "chair 7"; every other byte as it is.
int CompareNaturally(std::string_view a, std::string_view b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            while (i < a.size() && a[i] == '0')
                ++i;
            while (j < b.size() && b[j] == '0')
                ++j;
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && digit(a[endA]))
                ++endA;
            while (endB < b.size() && digit(b[endB]))
                ++endB;
            // Without leading zeros, the longer run is the larger number.
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            if (const int compared = a.substr(i, endA - i).compare(b.substr(j, endB - j));
                compared != 0)
                return compared < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    // Equal as numbers ("7" and "007"): the plain text decides, so that the order is total.
    return Compare(a, b);
}

// How two object rows compare in a column that sorts by a number; equal for a text column,
// whose folded keys are compared before.
int CompareNumbers(const CatalogRow& a, const CatalogRow& b, int column) {
    switch (column) {
    case CatalogModel::Price:
        return Compare(a.price, b.price);
    case CatalogModel::Guid:
        return Compare(a.guid, b.guid);
    case CatalogModel::Sharers:
        return Compare(a.sharers, b.sharers);
    case CatalogModel::Size:
        return Compare(a.fileSize, b.fileSize);
    case CatalogModel::Modified:
        return Compare(a.modified, b.modified);
    case CatalogModel::Thumbnail:
    case CatalogModel::Name: // after the name, the chunk ID
        return Compare(a.chunkId, b.chunkId);
    default:
        return 0;
    }
}

} // namespace

void CatalogModel::sort(int column, Qt::SortOrder order) {
    if (column != sortColumn_)
        sortKeys_.clear();
    sortColumn_ = column;
    sortOrder_ = order;
    arrange(0);
}

void CatalogModel::arrange(std::size_t sortedRows) {
    if (sortColumn_ < 0)
        return;
    // Keys for the rows that have none yet.
    for (std::size_t i = sortKeys_.size(); i < objects_.size(); ++i) {
        const std::string* text = SortText(objects_[i], sortColumn_);
        sortKeys_.push_back(text != nullptr ? Folded(*text) : std::string());
    }
    if (order_.size() < 2)
        return;
    const auto before = [this](int a, int b) {
        const auto x = static_cast<std::size_t>(a);
        const auto y = static_cast<std::size_t>(b);
        int compared = CompareNaturally(sortKeys_[x], sortKeys_[y]);
        if (compared == 0)
            compared = CompareNumbers(objects_[x], objects_[y], sortColumn_);
        return sortOrder_ == Qt::AscendingOrder ? compared < 0 : compared > 0;
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> oldOrder = order_;
    const std::size_t sorted = std::min(sortedRows, order_.size());
    if (sorted == 0) {
        std::stable_sort(order_.begin(), order_.end(), before);
    } else {
        // Rows already in order take the new ones in where they belong: a batch costs its own
        // sort and a search for each of its rows, not a comparison with every row read so far.
        std::vector<int> added(order_.begin() + static_cast<std::ptrdiff_t>(sorted), order_.end());
        std::stable_sort(added.begin(), added.end(), before);
        std::vector<int> merged;
        merged.reserve(order_.size());
        auto from = oldOrder.begin();
        const auto oldEnd = oldOrder.begin() + static_cast<std::ptrdiff_t>(sorted);
        for (const int row : added) {
            const auto place = std::upper_bound(from, oldEnd, row, before);
            merged.insert(merged.end(), from, place);
            merged.push_back(row);
            from = place;
        }
        merged.insert(merged.end(), from, oldEnd);
        order_ = std::move(merged);
    }
    for (std::size_t row = 0; row < order_.size(); ++row)
        rowOf_[static_cast<std::size_t>(order_[row])] = static_cast<int>(row);
    // The selection follows its rows.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& index : persistent) {
        const auto row = static_cast<std::size_t>(index.row());
        moved.append(
            row < oldOrder.size()
                ? createIndex(rowOf_[static_cast<std::size_t>(oldOrder[row])], index.column())
                : index);
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<CatalogModel::GuidHolders*> CatalogModel::indexGuids(int from) {
    holdersOfGuid_.reserve(objects_.size());
    nextHolder_.resize(objects_.size(), -1);
    std::vector<GuidHolders*> touched;
    for (int object = from; object < static_cast<int>(objects_.size()); ++object) {
        const CatalogRow& row = objects_[static_cast<std::size_t>(object)];
        if (!row.guid)
            continue;
        // The key looks into the row, which stays where it is until the index is built anew.
        const auto [place, added] =
            holdersOfGuid_.try_emplace(*row.guid, GuidHolders{object, object, 0, -1});
        GuidHolders& holders = place->second;
        if (!added) {
            nextHolder_[static_cast<std::size_t>(holders.last)] = object;
            holders.last = object;
        }
        ++holders.count;
        if (holders.first < from && holders.touchedFrom != from) {
            holders.touchedFrom = from;
            touched.push_back(&holders);
        }
    }
    for (int object = from; object < static_cast<int>(objects_.size()); ++object) {
        CatalogRow& row = objects_[static_cast<std::size_t>(object)];
        row.sharers = row.guid ? holdersOfGuid_.find(*row.guid)->second.count - 1 : 0;
    }
    return touched;
}

void CatalogModel::reindex() {
    holdersOfGuid_.clear();
    nextHolder_.assign(objects_.size(), -1);
    indexGuids(0);
}

void CatalogModel::replaceArchives(const std::map<std::string, ArchiveRows>& archives) {
    if (archives.empty())
        return;
    beginResetModel();
    // The index looks into the rows, which are about to move.
    holdersOfGuid_.clear();
    askedPlaces_.clear();
    std::erase_if(objects_, [&](const CatalogRow& row) { return archives.contains(row.archive); });
    std::erase_if(unreadable_,
                  [&](const UnreadableArchive& row) { return archives.contains(row.path); });
    for (const auto& [path, rows] : archives) {
        for (const CatalogRow& row : rows.objects) {
            objects_.push_back(row);
            objects_.back().archive = path;
            thumbnails_.remove(ThumbnailKey(objects_.back()));
        }
        if (rows.unreadable) {
            unreadable_.push_back(*rows.unreadable);
            unreadable_.back().path = path;
        }
    }
    // Rows left: the reading order's numbers are given anew, and sorted again.
    sortKeys_.clear();
    order_.resize(objects_.size());
    std::iota(order_.begin(), order_.end(), 0);
    rowOf_ = order_;
    reindex();
    endResetModel();
    arrange(0);
}

void CatalogModel::setGuid(const std::string& path, int objectIndex, const std::string& guid,
                           std::uint64_t fileSize, std::int64_t modified) {
    holdersOfGuid_.clear(); // it looks into the GUIDs about to change; recount() builds it anew
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        CatalogRow& row = objects_[i];
        if (row.archive != path)
            continue;
        row.fileSize = fileSize;
        row.modified = modified;
        if (row.objectIndex == objectIndex)
            row.guid = guid;
        const int at = rowOf_[i];
        emit dataChanged(index(at, 0), index(at, ColumnCount - 1));
    }
    recount();
    arrange(0);
}

void CatalogModel::recount() {
    reindex();
    if (!objects_.empty())
        emit dataChanged(index(0, Sharers), index(static_cast<int>(objects_.size()) - 1, Sharers));
}

const CatalogRow* CatalogModel::objectAt(int row) const {
    return row >= 0 && row < static_cast<int>(order_.size())
               ? &objects_[static_cast<std::size_t>(order_[static_cast<std::size_t>(row)])]
               : nullptr;
}

const UnreadableArchive* CatalogModel::unreadableAt(int row) const {
    const int at = row - static_cast<int>(objects_.size());
    return at >= 0 && at < static_cast<int>(unreadable_.size())
               ? &unreadable_[static_cast<std::size_t>(at)]
               : nullptr;
}

QString CatalogModel::archiveAt(int row) const {
    if (const CatalogRow* object = objectAt(row))
        return Shown(object->archive);
    if (const UnreadableArchive* archive = unreadableAt(row))
        return Shown(archive->path);
    return {};
}

int CatalogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(objects_.size() + unreadable_.size());
}

int CatalogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QPixmap CatalogModel::thumbnail(const CatalogRow& row) const {
    const QString key = ThumbnailKey(row);
    if (const QPixmap* kept = thumbnails_.object(key))
        return *kept;
    QPixmap picture;
    if (row.thumbnailOffset) {
        if (auto file = ArchiveFile::Open(row.archive))
            picture = DecodeThumbnail(ReadThumbnailBodyAt(file.value(), *row.thumbnailOffset));
    }
    if (!picture.isNull() && picture.height() > 32)
        picture = picture.scaledToHeight(32, Qt::SmoothTransformation);
    thumbnails_.insert(key, new QPixmap(picture));
    return picture;
}

QVariant CatalogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int column = index.column();
    if (const CatalogRow* row = objectAt(index.row())) {
        if (role == Qt::DecorationRole && column == Thumbnail)
            return drawnObjects_ ? drawing(index.row()) : QVariant(thumbnail(*row));
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (column) {
        case Name:
            return ArchiveText(row->objectName) + QStringLiteral("  ") +
                   QString::number(row->chunkId);
        case Price:
            return QString::number(row->price);
        case Room:
            return ArchiveText(row->roomName);
        case Type:
            return ArchiveText(row->typeName);
        case CatalogName:
            return ArchiveText(row->catalogName);
        case Description:
            return ArchiveText(row->description);
        case Guid:
            return row->guid ? QString::fromStdString(*row->guid) : QString();
        case Sharers:
            return QString::number(row->sharers);
        case File:
            return QDir(folder_).relativeFilePath(Shown(row->archive));
        case Size:
            return QLocale().formattedDataSize(static_cast<qint64>(row->fileSize));
        case Modified:
            return QLocale().toString(TimeOf(row->modified), QLocale::ShortFormat);
        default:
            return {};
        }
    }
    if (const UnreadableArchive* archive = unreadableAt(index.row())) {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (column) {
        case Name:
            return QStringLiteral("(unreadable)");
        case Description:
            return QString::fromStdString(archive->reason);
        case File:
            return QDir(folder_).relativeFilePath(Shown(archive->path));
        case Size:
        case Modified:
            // A path the walk could not use (a link to nothing, a pipe) has neither to tell.
            if (archive->fileSize == 0 && archive->modified == 0)
                return {};
            return column == Size
                       ? QLocale().formattedDataSize(static_cast<qint64>(archive->fileSize))
                       : QLocale().toString(TimeOf(archive->modified), QLocale::ShortFormat);
        default:
            return {};
        }
    }
    return {};
}

QVariant CatalogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const kTitles[ColumnCount] = {
        "",     "Name",           "Price", "Room", "Type",    "Catalog Name", "Description",
        "GUID", "Held by Others", "File",  "Size", "Modified"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section])
                                                 : QVariant();
}

// --- Sorting and filtering ---------------------------------------------------------------------

CatalogFilter::CatalogFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void CatalogFilter::setSearch(const QString& text) {
    search_ = text.trimmed();
    // A GUID as eight hex digits, or fewer with the leading zeros left out ("4F1A" finds
    // 00004F1A), with or without "0x".
    guidSearch_.clear();
    QString digits = search_;
    if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    if (kHex.match(digits).hasMatch())
        guidSearch_ = digits.toUpper().rightJustified(8, QLatin1Char('0')).toStdString();
    invalidateFilter();
}

void CatalogFilter::setRoom(const QString& room) {
    room_ = room;
    invalidateFilter();
}

void CatalogFilter::setType(const QString& type) {
    type_ = type;
    invalidateFilter();
}

void CatalogFilter::setPriceRange(std::optional<int> lowest, std::optional<int> highest) {
    lowestPrice_ = lowest;
    highestPrice_ = highest;
    invalidateFilter();
}

void CatalogFilter::setOnlyConflicts(bool only) {
    onlyConflicts_ = only;
    invalidateFilter();
}

void CatalogFilter::setOnlyUnreadable(bool only) {
    onlyUnreadable_ = only;
    invalidateFilter();
}

bool CatalogFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* model = static_cast<const CatalogModel*>(sourceModel());
    const CatalogRow* object = model->objectAt(sourceRow);
    if (onlyUnreadable_ && object != nullptr)
        return false;
    if (onlyConflicts_ && (object == nullptr || object->sharers == 0))
        return false;
    const auto text = [&](int column) {
        return model->data(model->index(sourceRow, column), Qt::DisplayRole).toString();
    };
    // An object may be sold in several rooms ("Bedroom, Study").
    if (!room_.isEmpty() && (object == nullptr ||
                             !text(CatalogModel::Room).split(QStringLiteral(", ")).contains(room_)))
        return false;
    if (!type_.isEmpty() && (object == nullptr || text(CatalogModel::Type) != type_))
        return false;
    if ((lowestPrice_ || highestPrice_) &&
        (object == nullptr || (lowestPrice_ && object->price < *lowestPrice_) ||
         (highestPrice_ && object->price > *highestPrice_)))
        return false;
    if (search_.isEmpty())
        return true;
    if (object != nullptr && !guidSearch_.empty() && object->guid == guidSearch_)
        return true;
    for (const int column : {CatalogModel::Name, CatalogModel::CatalogName,
                             CatalogModel::Description, CatalogModel::File})
        if (text(column).contains(search_, Qt::CaseInsensitive))
            return true;
    // The whole path too, as a file manager shows it or pasted from one, with either separator.
    return QDir::fromNativeSeparators(model->archiveAt(sourceRow))
        .contains(QDir::fromNativeSeparators(search_), Qt::CaseInsensitive);
}

void CatalogFilter::sort(int column, Qt::SortOrder order) {
    // The model sorts its own rows: the filter keeps their order and only leaves rows out.
    sourceModel()->sort(column, order);
}

} // namespace tessilor
