#pragma once
// The Downloads browser's table: one row per object of the folder, and one per archive that could
// not be read (with the reason in the description column). The rows come from the core's folder
// catalog, the same rows `tessilor-cli catalog` prints. CatalogFilter sorts (numbers as numbers),
// searches and filters them for the view.

#include "objects/folder_catalog.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSortFilterProxyModel>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessilor {

class ObjectPictures;

class CatalogModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column {
        Thumbnail,
        Name,
        Price,
        Room,
        Type,
        CatalogName,
        Description,
        Guid,
        Sharers,
        File,
        Size,
        Modified,
        ColumnCount
    };
    explicit CatalogModel(QObject* parent = nullptr);
    ~CatalogModel() override;

    // The thumbnail column shows each object drawn from its sprites, as the game draws it,
    // instead of its catalog thumbnail. The drawings are made in the background as rows are
    // shown; a row shows nothing until its drawing is ready, and its catalog thumbnail when the
    // object cannot be drawn.
    void setDrawnObjects(bool drawn);
    bool drawnObjects() const { return drawnObjects_; }
    // The drawings asked for and not yet ready.
    int drawingsPending() const;

    // The folder the File column is shown relative to.
    void setFolder(const QString& folder) { folder_ = folder; }
    void clear();
    // Adds the rows of one archive; the GUID counts of every row follow.
    void append(std::vector<ArchiveRows> archives);
    // Replaces the rows of each archive named (after a write, or F5) with the rows given, or
    // removes them when the archive is gone (no rows and no reason): one reset and one sort for
    // the whole lot.
    void replaceArchives(const std::map<std::string, ArchiveRows>& archives);
    // After a new GUID was written into one object: its row takes the GUID, every row of its
    // archive the file's new stamp, and the counts follow; nothing is read again.
    void setGuid(const std::string& path, int objectIndex, const std::string& guid,
                 std::uint64_t fileSize, std::int64_t modified);

    // The object row at a model row, or nullptr for an unreadable archive's row.
    const CatalogRow* objectAt(int row) const;
    const UnreadableArchive* unreadableAt(int row) const;
    // The archive a row belongs to.
    QString archiveAt(int row) const;
    int objectCount() const { return static_cast<int>(objects_.size()); }
    int unreadableCount() const { return static_cast<int>(unreadable_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sorts the object rows (numbers as numbers, texts without case and with their runs of
    // digits as numbers, "Object 9" before "Object 10", equal rows in the order read) and keeps
    // them sorted as rows come; the unreadable archives stay after them.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    // Puts the rows in the sort order; the first `sortedRows` already are.
    void arrange(std::size_t sortedRows);
    QPixmap thumbnail(const CatalogRow& row) const;
    // The row's drawing when it is ready (its thumbnail when it cannot be drawn); until then
    // nothing, and the drawing is asked for.
    QVariant drawing(int modelRow) const;
    void takeDrawing(const QString& key, const QImage& picture);
    // The holders of each GUID, kept as a list through nextHolder_ in reading order.
    struct GuidHolders {
        int first; // by place in objects_
        int last;
        int count;
        int touchedFrom; // the batch (its first object) that last added a holder
    };
    // Adds the objects from `from` on to the index and sets their counts; returns the GUIDs that
    // had holders before `from` and gained one.
    std::vector<GuidHolders*> indexGuids(int from);
    // Builds the GUID index and every count anew (after rows left or changed their GUID).
    void reindex();
    // Builds them anew and tells the view that every count may have changed.
    void recount();

    QString folder_;
    // In the order read; a deque, so that tens of thousands of rows never move as more come.
    std::deque<CatalogRow> objects_;
    // The objects in the sort order (row -> place in objects_), and the other way round.
    std::vector<int> order_;
    std::vector<int> rowOf_;
    std::vector<UnreadableArchive> unreadable_; // shown after the objects
    // The objects holding each GUID, by their place in objects_: a batch of new rows updates only
    // the counts it changes. The keys look into the rows' own GUIDs: the index is built anew
    // whenever rows move or change their GUID.
    std::unordered_map<std::string_view, GuidHolders> holdersOfGuid_;
    std::vector<int> nextHolder_; // per object, the next holder of its GUID, or -1
    int sortColumn_ = -1;
    // Per object (by its place in objects_), the sort column's text folded to lower case; empty
    // for a column that sorts by a number.
    std::vector<std::string> sortKeys_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // Decoded only for the rows drawn, and at most this many kept.
    mutable QCache<QString, QPixmap> thumbnails_{2000};
    bool drawnObjects_ = false;
    // The drawings made, by archive, object and file stamp (a null one for an object that cannot
    // be drawn), and the thread that makes them, started when first wanted.
    mutable QCache<QString, QPixmap> drawings_{2000};
    std::unique_ptr<ObjectPictures> pictures_;
    // The place in objects_ of each row whose drawing was asked for and not yet taken.
    mutable QHash<QString, int> askedPlaces_;
};

class CatalogFilter : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit CatalogFilter(QObject* parent = nullptr);

    // Rows whose name, catalog name, description, file or whole path holds the text (any case),
    // and the objects whose GUID a text of hex digits gives, leading zeros or not.
    void setSearch(const QString& text);
    // Only rows of this room or type name; empty for all.
    void setRoom(const QString& room);
    void setType(const QString& type);
    void setOnlyConflicts(bool only);
    void setOnlyUnreadable(bool only);
    // Only objects priced from `lowest` to `highest`, both included; an end left out does not
    // bound. With either end given, unreadable archives (which have no price) are left out.
    void setPriceRange(std::optional<int> lowest, std::optional<int> highest);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    QString search_, room_, type_;
    std::string guidSearch_; // the search as a GUID's eight hex digits; empty when it is none
    bool onlyConflicts_ = false;
    bool onlyUnreadable_ = false;
    std::optional<int> lowestPrice_, highestPrice_;
};

} // namespace tessilor
