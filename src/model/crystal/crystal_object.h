#pragma once

// TCrystalObject: the common base of every document that shows atoms in a
// view (crystals, cross-sections, interfaces). It owns the display list of
// atoms with the unit-cell atoms they show, the view state, the display
// options, the bond rules, the annotations, the atom selection, the pasted
// atoms, the depth layers of slab views, the object's name and file, and the
// dialogs that edit it. Most of its virtual operations do nothing here and
// are overridden by the subclasses.
//
// cellAtoms and displayAtoms are allocated with new T[n] and released with
// delete[]; displayCount counts the display atoms and cellAtomCapacity is the
// allocated length of cellAtoms (cross-sections and interfaces also use it
// for displayAtoms).

#include <QFileInfo>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "core/color.h"
#include "core/geometry.h"
#include "core/listener.h"
#include "core/object.h"
#include "model/crystal/atom_site.h"
#include "model/crystal/bond_rule.h"
#include "model/crystal/linked_list.h"

class QPainter;
class QWidget;
class TBondsDialog;
class TSiteBrowser;
class TShape;
class TObjectList;
class TSelection;
class T3DSelection;
struct StructureFileRecord;
struct RandomizeSettings;

// One depth layer of a slab view: a run of display atoms (sorted by depth)
// whose depths lie within 0.05 angstrom of the layer's first atom.
struct LayerRange {
    int32_t firstIndex = 0;
    int32_t lastIndex = 0;
    float minimumDepth = 0.0f;
    float maximumDepth = 0.0f;
    LayerRange* next = nullptr;
};

class TCrystalObject : public TObject, public TListener
{
public:
    TCrystalObject();
    // Copies the display options and the element types; the copy starts
    // without display list, cell atoms, annotations, pasted atoms, layers and
    // dialogs, with an empty name, identity matrices and its own empty bond
    // rules.
    TCrystalObject(const TCrystalObject& other);
    TCrystalObject& operator=(const TCrystalObject&) = delete;
    ~TCrystalObject() override;

    // --- TObject operations ------------------------------------------------------
    // Crystal objects are drawn by their views.
    void paint() override;
    // Stores the window (nothing when it is the window already) and takes the
    // view size from the window's rectangle.
    void setWindow(TObjectOwner* newWindow) override;
    // The object's own scale.
    double viewScale() override;
    TObject* clone() override;

    // --- name and dialogs ----------------------------------------------------------
    // Keeps the name in at most 255 bytes: Latin-1 when every character is
    // Latin-1, else UTF-8 (cut before a character that would not fit), so
    // that a name such as "Fé Ωα 中" stays whole.
    void setName(const QString& newName);
    // The name as characters (either encoding of setName, or a file's bytes).
    QString nameText() const;
    void showSiteBrowser();

    // --- annotations (created on first use, owned; index 0 is the newest) -------------
    void addAnnotation(TObject* annotation);
    void deleteSelectedAnnotations();
    void removeAnnotationAt(int index);
    // Deletes every annotation and returns atoms in states 1 and 2 to state 0.
    void removeAnnotations();
    // Oldest first.
    void drawAnnotations(QPainter* painter);
    void drawAnnotationsGL(QWidget* widget);

    // --- atom states and selection -----------------------------------------------------
    // The unit-cell atom at index, or null when there is none.
    AtomSite* cellAtomAt(int index);
    void selectDisplayAtom(DisplayAtom* atom);
    void resetAtomStates();
    // Every selected display atom's unit-cell atom goes to the atom clipboard;
    // the atoms return to state 0 (copy) or are marked removed (cut).
    void copySelectedAtoms();
    void cutSelectedAtoms();

    // --- depth layers of slab views ----------------------------------------------------
    // Groups the display atoms (sorted by ascending view depth) into layers
    // and names them "%.2f-%.2f Å" after "All Layers".
    void buildLayers();
    // The same from the depths of the first count display atoms as
    // depthAt(i) gives them (a builder that knows them already need not read
    // the records again).
    void buildLayersFrom(int count, const std::function<double(int)>& depthAt);
    // Only while the object has an owner window.
    void clearLayers();
    // Refits the first layer (and the start of the second) after atoms moved.
    void updateLayerRanges();
    // -1 shows all layers; nothing without an owner window.
    void setCurrentLayer(int16_t layer);
    // The layer at index, or null.
    LayerRange* layerAt(int index);

    // --- pasted atoms ------------------------------------------------------------------------
    void pasteAtoms();
    void clearPastedAtoms();
    void clearPastedDisplayAtoms();
    void createPastedDisplayAtoms();
    bool pointHitsPastedAtoms(const QPoint& point);
    int pastedAtomCount() const { return pastedAtoms ? pastedAtoms->count : 0; }

    // --- depth order and pixel radii of the display list ---------------------------------------
    // Shell sort by ascending view depth (back to front); records move whole,
    // polyhedra included, and currentAtom follows its record.
    void sortDisplayListByDepth();
    // pixelRadius = int(float(zoom x radiusScale) x radius) for every display atom.
    void updateAtomPixelRadii();

    // --- orientation (angles in radians; post-multiplies orientationMatrix) ------------------
    void rotateOrientationAboutAxis(const Vector4& axis, float angle);
    // axis 0, 1 or 2; any other value changes nothing.
    void rotateOrientationAboutCoordinateAxis(int axis, float angle);

    // --- virtual operations, in slot order -------------------------------------------------
    virtual void refreshAtomProperties();
    // Makes the default bond rules when there are none, then shows the bonds dialog.
    virtual void showBondsDialog();
    virtual void drawShapes(QPainter* painter);
    virtual void measureDistance(const QPoint& point, bool alt);
    virtual void measureAngle(const QPoint& point, bool alt);
    virtual void measurePlane(const QPoint& point, bool alt);
    virtual void showAtomInfo(const QPoint& point, bool alt);
    virtual void connectAtoms(const QPoint& point, bool shift);
    virtual void redrawGL();
    virtual void defineUnitCell(const QPoint& point, bool alt, bool shift);
    virtual void save();
    virtual void saveAs(QString& path);
    // Display and unit-cell atoms in state 1 go to state 0; the selection empties.
    virtual void deselectAll();
    // Appends a unit-cell atom index to selectedIndices (duplicates allowed).
    virtual void addToSelection(int index);
    // Appends the pasted atoms to the unit-cell and display atoms.
    virtual void mergePastedAtoms();

    // Conversions between the four frames; the returning forms pass (p, 0)
    // through the in-place forms and return the first three components.
    virtual Vector3 cartesianToScreen(const Vector3& p);
    virtual Vector3 screenToCartesian(const Vector3& p);
    virtual void cartesianToScreenInPlace(Vector4& v);
    virtual void screenToCartesianInPlace(Vector4& v);
    virtual Vector3 fractionalToScreen(const Vector3& p);
    virtual Vector3 screenToFractional(const Vector3& p);
    virtual void fractionalToScreenInPlace(Vector4& v);
    virtual void screenToFractionalInPlace(Vector4& v);
    virtual void fractionalToViewInPlace(Vector4& v);
    virtual void viewToFractionalInPlace(Vector4& v);
    virtual Vector3 fractionalToView(const Vector3& p);
    virtual Vector3 viewToFractional(const Vector3& p);
    virtual Vector3 fractionalToCartesian(const Vector3& p);
    virtual void fractionalToCartesianInPlace(Vector4& v);
    virtual Vector3 cartesianToFractional(const Vector3& p);
    virtual void cartesianToFractionalInPlace(Vector4& v);

    virtual void randomizeAtomsIn3DSelection(const RandomizeSettings* settings, T3DSelection* selection);
    virtual void randomizeAtomsInSelection(const RandomizeSettings* settings, TSelection* selection);
    // minDepth - 2, maxDepth + 2 and the depth of the shown block.
    virtual float minimumDepth();
    virtual float maximumDepth();
    virtual float blockDepth();
    virtual void movePastedAtomsOnScreen(float dx, float dy);
    virtual void sortPastedAtomsByDepth();
    // One selected display record per pasted atom, at the pasted atom's position.
    virtual void setUpPastedDisplayAtoms();
    virtual void placePastedAtoms();
    virtual void projectPastedAtoms();
    virtual void drawPastedAtoms(QPainter* painter);
    virtual void drawBondsGL();
    virtual void createDefaultBondRules();
    virtual void sortBondRules();
    virtual void drawDisplayList(QPainter* painter);
    virtual void drawAtomDisc(QPainter* painter, DisplayAtom* atom);
    // The atom's disc, or in the wire frame the given polyhedron (centred on
    // the atom) while polyhedra are shown and it is.
    void drawAtomDiscOrShape(QPainter* painter, DisplayAtom& atom, TCoordinationShape* shape, bool wireFrame);
    virtual void drawAtomCircle(QPainter* painter, int x, int y, int radius, const ColorRGB* color);
    virtual void drawAtomOutline(QPainter* painter, DisplayAtom* atom);
    virtual void drawAtomBonds(QPainter* painter, int16_t atomicNumber, int displayIndex);
    virtual void drawLatticeLines(QPainter* painter, int displayIndex);

    // --- data, in declaration order ---------------------------------------------------------
    int32_t interfaceState = 0;          // used by interfaces only
    TBondsDialog* bondsDialog = nullptr; // created on first use, owned
    float rotationAngleX = 0.0f;         // degrees, modulo 360
    float rotationAngleY = 0.0f;
    bool showPolyhedra = false; // atoms in state 5 are drawn only while set
    int32_t connectorStyle = 0; // 0 lines, 1 tubes
    bool transparentTubes = false;
    bool meshTubes = false;
    float connectorLineWidth = 0.125f;
    float tubeRadiusFactor = 1.125f;
    int32_t spareWord = 0; // kept for subclasses
    int64_t spareLong1 = 0;
    int64_t spareLong2 = 0;
    DoubleRect outlineRect{0.0, 0.0, 1.0, 1.0}; // view pixels: top, left, bottom, right
    AtomSite* cellAtoms = nullptr;               // unit-cell atoms, owned
    Vector3 viewCentre;                          // screen point the view turns about
    Vector4 previousRotationVector;
    Vector4 rotationVector;
    int16_t lastMouseX = 0;
    int16_t lastMouseY = 0;
    QList<int32_t> selectedIndices;                       // unit-cell atom indices, in the order added
    TLinkedList<AtomSite>* pastedAtoms = nullptr;         // not yet merged, owned
    TLinkedList<DisplayAtom>* pastedDisplayAtoms = nullptr; // one per pasted atom, owned
    StructureFileRecord* sourceRecord = nullptr;          // owned
    TObjectList* annotations = nullptr;                   // created on first use, owned
    QStringList layerNames;                               // "All Layers", then one per layer
    TShape* shape = nullptr;                              // owned, with the dual it links
    int32_t shapeMode = 0;
    TSiteBrowser* siteBrowser = nullptr; // created on first use, owned
    int32_t displayStyle = 0;            // 0 ball and stick, 1 wire frame, 2 space filling
    int32_t latticeView = 0;             // 0 real, 1 reciprocal, 2 both
    int16_t viewWidth = 0;               // pixels, from viewRect
    int16_t viewHeight = 0;
    float panX = 0.0f, panY = 0.0f, panZ = 0.0f;
    float zoom = 1.0f; // pixels per model unit
    Vector4 screenOffset;
    int32_t distanceToolStage = 0;
    int32_t angleToolStage = 0;
    int32_t planeToolStage = 0;
    DoublePoint firstClickPoint;
    DoublePoint secondClickPoint;
    DoublePoint thirdClickPoint;
    bool hasBoundaryImages = false;
    bool shadeAtoms = true;
    bool showBonds = false;
    bool drawUnitCellOutline = false;
    bool drawLabels = false;
    bool constrainClicks = false;
    bool drawBondsNotInVisibleLayer = false;
    bool outlineAtomsNotInLayer = true;
    bool layersRequested = false;
    int16_t currentLayer = -1; // -1 shows all layers
    int16_t layerCount = 0;
    LayerRange* layers = nullptr; // first layer first, owned
    AtomSiteArray* elementTypes = nullptr;
    int16_t elementTypeCount = 0;
    int16_t* elementAtomicNumbers = nullptr; // elementTypeCount entries, owned
    char (*elementSymbols)[8] = nullptr;     // elementTypeCount entries, owned
    char name[256] = {};                     // Latin-1 or UTF-8: read it through nameText()
    QFileInfo fileInfo;
    bool hasFile = false;
    bool defaultBondRulesMade = false;
    float radiusScale = 0.5f; // 0.5 ball and stick, 2.0 space filling
    TLinkedList<BondRule>* bondRules = nullptr;
    QRect viewRect;
    float minimumAtomDistance = 0.0f;
    DisplayAtom firstPickedAtom;
    DisplayAtom secondPickedAtom;
    DisplayAtom thirdPickedAtom;
    DisplayAtom* currentAtom = nullptr; // the display record under the pointer
    int32_t cellAtomCapacity = 0;
    float lightX = 1.0f, lightY = 1.0f, lightZ = 3.0f;
    // Extent of the shown block or slab in angstroms (the depth is read
    // through blockDepth()).
    float blockWidth = 0.0f;
    float blockHeight = 0.0f;
    float blockDepthValue = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    int32_t displayCount = 0;
    DisplayAtom* displayAtoms = nullptr; // owned
    Matrix4 viewMatrix;                  // model to view; identity at construction
    Matrix4 orientationMatrix;           // cartesian to screen orientation; identity at construction
    // Unique for the run (a copy gets a new one): tells a new crystal from
    // one that lived earlier at the same address.
    const uint64_t serialNumber;

protected:
    TObjectOwner* windowDrawingArea();
    // Delete the object's editor, clearing its pointer back to the object first.
    void deleteBondsDialog();
    void deleteSiteBrowser();

private:
    void freeLayerList();
    void appendLayer(int first, double depth);
    void takeSelectedAtoms(int32_t newState);
    void deleteSourceRecord();
};
