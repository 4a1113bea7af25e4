#pragma once
// The Object Viewer: one object of an archive as the game draws it, and what the archive holds
// for it, on tabs: the drawing (four directions, three zooms, the depth picture, the disputed
// readings as options), the sprites and their frames, the palettes, the behaviour trees as
// decoded instructions (targets followed, calls opened, with a way back), and the function,
// constant, interaction and slot tables. Export Sprite... writes a frame and its depth picture as
// PNG files; Import Sprite... makes a picture the frame, after a question and with the
// document's backup, through the rewrite that `tessilor-cli import-sprite` uses.
//
// Everything is read from the document's archive when the window opens and again after every
// change of it; nothing is kept between readings but the choices shown.

#include "app/file_dialog.h"
#include "iff/archive_file.h"
#include "iff/chunk_walk.h"
#include "objects/behaviour_code.h"
#include "viewers/sprite_drawing.h"

// A slot table's records are its `slots`, which Qt's keywords would take for their own.
#pragma push_macro("slots")
#undef slots
#include "objects/behaviour_tables.h"
#pragma pop_macro("slots")

#include <QImage>
#include <QMainWindow>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace tessilor {

class ArchiveDocument;

// A chunk of one of the behaviour tables, decoded, or why it could not be.
template <class T> struct DecodedChunk {
    WalkedChunk chunk;
    std::optional<T> value;
    std::string problem;
};

// What the viewer shows of an archive, read in one go.
struct ViewedArchive {
    FileStamp stamp; // of the file read: an import acts on that file only
    ArchiveGraphics graphics;
    std::vector<DecodedChunk<BehaviourCode>> trees;
    std::vector<DecodedChunk<FunctionTable>> functionTables;
    std::vector<DecodedChunk<Constants>> constants;
    std::map<std::uint16_t, ConstantLabels> constantLabels;   // TRCN by ID
    std::vector<DecodedChunk<InteractionTable>> interactions; // TTAB
    std::map<std::uint16_t, StringList> interactionTexts;     // TTAs by ID
    std::vector<DecodedChunk<SlotTable>> slotTables;
    std::map<std::uint16_t, std::string> soundEvents; // FWAV by ID
    // Per object of the catalog, the ID of the draw group that shows it (its base graphic).
    std::vector<std::optional<std::uint16_t>> baseGraphics;
    std::string problem; // why the archive could not be read
};
ViewedArchive ReadViewedArchive(const std::string& path, const ChunkCatalog& catalog);

class ObjectViewer : public QMainWindow {
    Q_OBJECT

  public:
    enum class Tab {
        Drawing,
        Sprites,
        Palette,
        Behaviour,
        Functions,
        Constants,
        Interactions,
        Slots
    };

    ObjectViewer(QWidget* owner, std::shared_ptr<ArchiveDocument> document,
                 CommonDialog& fileDialog, int objectIndex = 0);
    ~ObjectViewer() override;

    // The archive the window shows and writes.
    const std::shared_ptr<ArchiveDocument>& document() const { return document_; }
    // Reads the archive again and shows what it holds now, keeping the choices where they remain.
    void Reload();

    void showTab(Tab tab);
    Tab currentTab() const;
    // Shows the chunk whose header begins at `offset` on its tab (a sprite, palette, draw group,
    // tree or table); false when the viewer shows no chunk there.
    bool showChunk(std::uint64_t offset);
    void selectObject(int objectIndex);

    // The drawing: quarter turns 0..3 and zooms 1 (far) to 3 (near).
    int direction() const { return direction_; }
    int zoom() const { return zoom_; }
    void setDirection(int quarterTurn);
    void setZoom(int zoom);
    void turn(int quarterTurns);
    // The picture on the Drawing tab as drawn (the depth picture while it is shown), before it is
    // set on its background.
    const QImage& drawing() const { return drawing_; }

    // The behaviour trees: the tree shown (its chunk ID, or -1) and the selected instruction.
    int shownTree() const;
    int currentInstruction() const;
    void followTarget(bool onTrue);
    void openCalledTree();
    void goBack();

    // The selected frame of the Sprites tab, written as PNG files or replaced by a picture.
    void exportSprite();
    void importSprite();
    // Selects frame `frame` of the sprite chunk of ID `id`; false when there is none.
    bool selectFrame(std::uint32_t id, std::size_t frame);

    const ViewedArchive& viewed() const { return viewed_; }

    QComboBox* objectChooser = nullptr;
    QTabWidget* tabs = nullptr;
    QLabel* readOnlyNote = nullptr;
    // Drawing
    QComboBox* drawGroupChooser = nullptr;
    QLabel* drawingView = nullptr;
    QLabel* drawingNotes = nullptr;
    QButtonGroup* directionButtons = nullptr;
    QButtonGroup* zoomButtons = nullptr;
    QAction* depthItem = nullptr;
    QAction* rawAlphaItem = nullptr;
    QAction* transparentIndexItem = nullptr;
    QAction* reverseLayersItem = nullptr;
    // Sprites
    QTableView* frameTable = nullptr;
    QLabel* framePreview = nullptr;
    // Palette
    QComboBox* paletteChooser = nullptr;
    QTableView* paletteTable = nullptr;
    // Behaviour
    QTableView* treeTable = nullptr;
    QTableView* instructionTable = nullptr;
    QLabel* treeNote = nullptr;
    // Tables
    QTableView* functionTable = nullptr;
    QLabel* functionNote = nullptr;
    QComboBox* constantsChooser = nullptr;
    QTableView* constantsTable = nullptr;
    QComboBox* interactionsChooser = nullptr;
    QTableView* interactionsTable = nullptr;
    QComboBox* slotsChooser = nullptr;
    QTableView* slotsTable = nullptr;
    // Menu
    QAction* exportItem = nullptr;
    QAction* importItem = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* makeDrawingTab();
    QWidget* makeSpritesTab();
    QWidget* makePaletteTab();
    QWidget* makeBehaviourTab();
    QWidget* makeFunctionsTab();
    QWidget* makeTableTab(QComboBox*& chooser, QTableView*& table, const QString& label);
    void makeMenus();

    void fillObjects();
    // Chooses the draw group the selected object names as its base graphic, when there is one.
    void chooseObjectsDrawGroup();
    void fillDrawGroups();
    void fillFrames();
    void fillPalettes();
    void fillTrees();
    void fillTables();

    void showDrawing();
    void showFrame();
    void showPalette();
    void showTree(int treeRow, int instruction);
    void showFunctions();
    void showConstants();
    void showInteractions();
    void showSlots();

    // The frame the Sprites tab selects: its sprite chunk and index; nullptr when none.
    const GraphicsChunk<Sprite>* selectedSprite(std::size_t* frame) const;
    // The tree row of the chunk ID in treeTable, or -1.
    int treeRowOf(std::uint16_t id) const;
    SpriteDrawOptions drawOptions() const;
    // The picture file at `path` decoded; nothing when it cannot be, which a message then says.
    std::optional<Picture> ReadPicture(const QString& path, const QString& title);
    // A tree's name as this archive gives it ("private tree 4096 \"Init\"").
    QString treeText(std::uint16_t id) const;

    std::shared_ptr<ArchiveDocument> document_;
    CommonDialog& fileDialog_;
    ViewedArchive viewed_;
    int objectIndex_ = 0;
    int direction_ = 0;
    int zoom_ = 3;
    QImage drawing_;
    struct Place {
        int tree;
        int instruction;
    };
    std::vector<Place> history_; // where "Back" returns to
    int shownTreeRow_ = -1;      // the row of treeTable whose instructions are shown
    QStandardItemModel* frameModel_ = nullptr;
    QStandardItemModel* paletteModel_ = nullptr;
    QStandardItemModel* treeModel_ = nullptr;
    QStandardItemModel* instructionModel_ = nullptr;
    QStandardItemModel* functionModel_ = nullptr;
    QStandardItemModel* constantsModel_ = nullptr;
    QStandardItemModel* interactionsModel_ = nullptr;
    QStandardItemModel* slotsModel_ = nullptr;
};

} // namespace tessilor
