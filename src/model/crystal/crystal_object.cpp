/*
 * Keeps the state shared by objects that show atoms and carries out the operations on it that do
 * not depend on the kind of object. Each display record holds its own copy of an atom and refers
 * by cellAtomIndex to the unit-cell atom it shows, so state changes are written to both.
 * Selecting, copying, cutting and resetting all walk the display list and reach the cell atoms
 * through cellAtomAt. The frame conversions are built from viewMatrix, orientationMatrix, zoom,
 * screenOffset and the view height that setWindow records. Editors are opened and deleted through
 * the installed CrystalViews, and the many empty virtual bodies are hooks that subclasses fill in.
 */
#include "model/crystal/crystal_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/object_list.h"
#include "core/user_interaction.h"
#include "model/crystal/atom_clipboard.h"
#include "model/crystal/crystal_views.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_text.h"
#include "model/nano/shape.h"

// --- DisplayAtom changes that reach the unit-cell atom ---------------------------------

void DisplayAtom::setState(int newState)
{
    // A state is held in three places: this record, its atom copy and the unit-cell atom. All
    // three have to agree, because the selection loops test the record while the clipboard is
    // given the cell atom. Other display records that show the same cell atom are not touched
    // here.
    state = newState;
    atom.state = newState;
    // A record without an owner or with a negative index stands alone, and only its own copy
    // changes.
    if (owner && cellAtomIndex >= 0) {
        if (AtomSite* cellAtom = owner->cellAtomAt(cellAtomIndex))
            cellAtom->state = newState;
    }
}

void DisplayAtom::setColor(const ColorRGB& newColor)
{
    // Colour has no separate field in the record as state has, so two writes are enough.
    atom.color = newColor;
    if (owner && cellAtomIndex >= 0) {
        if (AtomSite* cellAtom = owner->cellAtomAt(cellAtomIndex))
            cellAtom->color = newColor;
    }
}

// --- construction ----------------------------------------------------------------------

namespace {
uint64_t nextSerialNumber()
{
    // Incremented before it is returned, so the first object gets 1 and no object starts out with
    // 0. The increment takes no lock.
    static uint64_t last = 0; // GUI thread only
    return ++last;
}
} // namespace

// The list made here is what showBondsDialog counts, so bondRules has to exist from construction
// on, even while it is empty.
TCrystalObject::TCrystalObject() : TObject(), TListener(nullptr), serialNumber(nextSerialNumber())
{
    kind = kObjectKindCrystalObject;
    identityMatrix(viewMatrix);
    identityMatrix(orientationMatrix);
    listCreate(&bondRules);
    shape = new TShape(this);
}

// Members absent from the initializer list take their defaults from the class, so the atom arrays,
// annotations, layers and dialogs start out null and are not shared with the source. A new owned
// pointer member therefore needs either a deep copy in the body or a null default.
TCrystalObject::TCrystalObject(const TCrystalObject& other)
    : TObject(other), TListener(nullptr), showPolyhedra(other.showPolyhedra),
      connectorStyle(other.connectorStyle), transparentTubes(other.transparentTubes),
      meshTubes(other.meshTubes), connectorLineWidth(other.connectorLineWidth),
      tubeRadiusFactor(other.tubeRadiusFactor), shapeMode(other.shapeMode), displayStyle(other.displayStyle),
      latticeView(other.latticeView), zoom(other.zoom), hasBoundaryImages(other.hasBoundaryImages),
      elementTypeCount(other.elementTypeCount), viewRect(other.viewRect), lightX(other.lightX),
      lightY(other.lightY), lightZ(other.lightZ), minDepth(other.minDepth), maxDepth(other.maxDepth),
      serialNumber(nextSerialNumber())
{
    identityMatrix(viewMatrix);
    identityMatrix(orientationMatrix);
    listCreate(&bondRules);
    shape = other.shape ? new TShape(*other.shape) : new TShape(this);

    // This array is sized by its own count, while the two below are sized by elementTypeCount.
    if (other.elementTypes) {
        elementTypes = new AtomSiteArray(other.elementTypes->count);
        for (int i = 0; i < other.elementTypes->count; ++i)
            elementTypes->items[i] = other.elementTypes->items[i];
    }
    // elementTypeCount has been copied already, even when the source has no array. A positive
    // count therefore does not prove that elementAtomicNumbers or elementSymbols is set.
    if (elementTypeCount > 0 && other.elementAtomicNumbers) {
        elementAtomicNumbers = new int16_t[elementTypeCount];
        for (int i = 0; i < elementTypeCount; ++i)
            elementAtomicNumbers[i] = other.elementAtomicNumbers[i];
    }
    if (elementTypeCount > 0 && other.elementSymbols) {
        elementSymbols = new char[elementTypeCount][8];
        for (int i = 0; i < elementTypeCount; ++i) {
            std::memcpy(elementSymbols[i], other.elementSymbols[i], 8);
            // Forces a terminator whatever the source held, so a symbol keeps at most 7
            // characters.
            elementSymbols[i][7] = '\0';
        }
    }
}

// Pointers are cleared as soon as their memory is released, because later steps still hand this
// object to other code. Once cellAtoms is null, for example, cellAtomAt answers null instead of
// reaching freed memory.
TCrystalObject::~TCrystalObject()
{
    freeLayerList();
    delete[] cellAtoms;
    cellAtoms = nullptr;
    delete[] displayAtoms;
    displayAtoms = nullptr;
    displayCount = 0;
    currentAtom = nullptr;
    // The outline's dual is made for this crystal alone (by a particle
    // builder or by the first drawing of the dual) and goes with it.
    if (shape)
        delete shape->dual;
    delete shape;
    shape = nullptr;
    delete annotations;
    annotations = nullptr;
    // The editors go before the element arrays and the bond rules, so those still exist while the
    // views take the dialogs down.
    deleteBondsDialog();
    deleteSiteBrowser();
    deleteSourceRecord();
    delete[] elementAtomicNumbers;
    elementAtomicNumbers = nullptr;
    delete[] elementSymbols;
    elementSymbols = nullptr;
    delete elementTypes;
    elementTypes = nullptr;
    clearPastedAtoms();
    listDelete(&bondRules);
}

// --- TObject operations ------------------------------------------------------------------

void TCrystalObject::paint() {}

// Calling this again with the same window returns early and does not refresh the view size.
// Detaching with null keeps the last viewRect, viewWidth and viewHeight, so the screen conversions
// go on using the old height.
void TCrystalObject::setWindow(TObjectOwner* newWindow)
{
    if (newWindow == window)
        return;
    window = newWindow;
    if (!newWindow)
        return;
    if (newWindow->ownerWidget()) {
        viewRect = newWindow->ownerWidgetRect();
        viewWidth = static_cast<int16_t>(viewRect.width());
        viewHeight = static_cast<int16_t>(viewRect.height());
    }
}

double TCrystalObject::viewScale()
{
    return scale;
}

TObject* TCrystalObject::clone()
{
    return new TCrystalObject(*this);
}

void TCrystalObject::setName(const QString& newName)
{
    // Latin-1 keeps the bytes every earlier name had. A character beyond it
    // would become '?', and Latin-1 bytes that happen to read as UTF-8
    // ("Ã©") would read back as other characters: such names are kept in
    // UTF-8, which nameText reads first.
    const qsizetype room = sizeof name - 1;
    // One Latin-1 byte stands for one character, so cutting the bytes at 255 matches
    // newName.left(room) in the check that follows.
    QByteArray bytes = newName.toLatin1().left(room);
    const bool latin1 = std::all_of(newName.begin(), newName.end(), [](QChar c) { return c.unicode() < 0x100; }) &&
                        structureNameText(bytes.constData(), size_t(bytes.size())) == newName.left(room);
    if (!latin1) {
        bytes = newName.toUtf8();
        qsizetype n = std::min(bytes.size(), room);
        // bytes[n] is the first byte to be dropped. If it is a UTF-8 continuation byte, the cut
        // falls inside a character, so n moves back to that character's lead byte and the whole
        // character goes. With 254 ASCII letters followed by "Ω" there are 256 bytes: n starts at
        // 255, finds a continuation byte, steps to 254 and stops at the lead byte, leaving 254
        // bytes. When everything fits, n equals the size and the loop does not run.
        while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
            --n; // not inside a character
        bytes.truncate(n);
    }
    std::memcpy(name, bytes.constData(), static_cast<size_t>(bytes.size()));
    // Both branches leave at most 255 bytes, so the terminator stays inside name.
    name[bytes.size()] = '\0';
}

QString TCrystalObject::nameText() const
{
    return structureNameText(name, sizeof name);
}

// --- annotations -------------------------------------------------------------------------

TObjectOwner* TCrystalObject::windowDrawingArea()
{
    return window ? window->installedDrawingArea() : nullptr;
}

void TCrystalObject::addAnnotation(TObject* annotation)
{
    if (!annotation)
        return;
    if (!annotations)
        annotations = new TObjectList;
    // Without a window the annotation is stored as it is, and drawAnnotations attaches it later.
    // The window is set before the drawing area, which comes from that same window.
    if (window) {
        annotation->setWindow(window);
        annotation->setDrawingArea(windowDrawingArea());
    }
    annotations->add(annotation);
}

void TCrystalObject::deleteSelectedAnnotations()
{
    if (!annotations)
        return;
    // Collected first and removed afterwards, since removing while counting through the list would
    // shift the remaining indices and skip entries.
    QList<TObject*> selectedOnes;
    for (int i = 0; i < annotations->count; ++i) {
        TObject* annotation = annotations->objectAtIndex(i);
        if (annotation && annotation->isSelected())
            selectedOnes.append(annotation);
    }
    for (TObject* annotation : selectedOnes)
        annotations->remove(annotation);
}

void TCrystalObject::removeAnnotationAt(int index)
{
    if (annotations)
        annotations->removeAt(index);
}

void TCrystalObject::removeAnnotations()
{
    if (!annotations)
        return;
    annotations->deleteAll();
    // Atoms selected or flagged go back to normal along with the annotations, while removed atoms
    // keep their state. The list exists once a first annotation was added, so without one this
    // part is not reached.
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        if (d.state == kAtomSelected || d.state == kAtomFlagged) {
            d.state = kAtomNormal;
            d.atom.state = kAtomNormal;
            if (AtomSite* cellAtom = cellAtomAt(d.cellAtomIndex))
                cellAtom->state = kAtomNormal;
        }
    }
}

void TCrystalObject::drawAnnotations(QPainter* painter)
{
    if (!annotations)
        return;
    for (int i = 0; i < annotations->count; ++i) {
        TObject* annotation = annotations->objectAtIndex(i);
        if (!annotation)
            continue;
        // Catches annotations that were added before this object had a window.
        if (!annotation->window && window) {
            annotation->setWindow(window);
            annotation->setDrawingArea(windowDrawingArea());
        }
        annotation->draw(painter);
    }
}

void TCrystalObject::drawAnnotationsGL(QWidget*)
{
    if (!annotations)
        return;
    for (int i = 0; i < annotations->count; ++i) {
        if (TObject* annotation = annotations->objectAtIndex(i))
            annotation->drawGL();
    }
}

// --- atom states and selection -------------------------------------------------------------

AtomSite* TCrystalObject::cellAtomAt(int index)
{
    // Only a missing array or a negative index gives null. The upper end is not tested, so callers
    // must pass an index that lies within cellAtoms.
    if (!cellAtoms || index < 0)
        return nullptr;
    return &cellAtoms[index];
}

// Marks just this one record and its cell atom; other records showing the same cell atom keep
// their state. Selecting an atom twice appends its index twice, so readers of selectedIndices have
// to allow for duplicates.
void TCrystalObject::selectDisplayAtom(DisplayAtom* atom)
{
    if (!atom)
        return;
    addToSelection(atom->cellAtomIndex);
    if (AtomSite* cellAtom = cellAtomAt(atom->cellAtomIndex))
        cellAtom->state = kAtomSelected;
    atom->state = kAtomSelected;
    atom->atom.state = kAtomSelected;
}

void TCrystalObject::addToSelection(int index)
{
    selectedIndices.append(index);
}

void TCrystalObject::deselectAll()
{
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        if (d.state == kAtomSelected) {
            d.state = kAtomNormal;
            d.atom.state = kAtomNormal;
        }
        // Tested apart from the record, because the cell atom may have been selected through
        // another display record that shows it.
        AtomSite* cellAtom = cellAtomAt(d.cellAtomIndex);
        if (cellAtom && cellAtom->state == kAtomSelected)
            cellAtom->state = kAtomNormal;
    }
    selectedIndices.clear();
}

// Resets whatever state it finds, so atoms marked as removed by a cut return to normal too. Unlike
// deselectAll it leaves selectedIndices alone.
void TCrystalObject::resetAtomStates()
{
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        d.state = kAtomNormal;
        d.atom.state = kAtomNormal;
        if (AtomSite* cellAtom = cellAtomAt(d.cellAtomIndex))
            cellAtom->state = kAtomNormal;
    }
}

// Shared by copy and cut, which differ only in the state left behind. The clipboard is emptied
// first, so a call with nothing selected leaves it empty. Selection is read from the display
// records, not from selectedIndices.
void TCrystalObject::takeSelectedAtoms(int32_t newState)
{
    clearAtomClipboard();
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        if (d.state != kAtomSelected)
            continue;
        d.state = newState;
        d.atom.state = newState;
        if (AtomSite* cellAtom = cellAtomAt(d.cellAtomIndex)) {
            // The cell atom already carries newState when it is handed to the clipboard.
            cellAtom->state = newState;
            copyAtomToClipboard(cellAtom);
        }
    }
    selectedIndices.clear();
}

void TCrystalObject::copySelectedAtoms()
{
    takeSelectedAtoms(kAtomNormal);
}

// Cutting only marks the atoms: the arrays and displayCount stay as they are, so indices and
// pointers into them remain valid.
void TCrystalObject::cutSelectedAtoms()
{
    takeSelectedAtoms(kAtomRemoved);
}

// --- orientation -------------------------------------------------------------------------------

namespace {

// Places the 3x3 block in an identity matrix so that the fourth row and column add nothing. The
// product is built in a separate matrix because the orientation is still being read as a factor.
void postMultiplyRotation(Matrix4& orientation, const double block[3][3])
{
    Matrix4 r;
    identityMatrix(r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = block[i][j];
    Matrix4 product;
    multiplyMatrices(product, orientation, r);
    orientation = product;
}

} // namespace

// Builds the rotation matrix for a turn about any axis from its unit vector. For axis (0, 0, 2)
// and a quarter turn, the length 2 gives z = 1, and the rows come out as about (0, -1, 0), (1, 0,
// 0) and (0, 0, 1).
void TCrystalObject::rotateOrientationAboutAxis(const Vector4& axis, float angle)
{
    const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // Written as a negated comparison so that a NaN length is turned away as well as zero;
    // isfinite then stops an infinite one. Dividing by any of these would spoil orientationMatrix
    // for good, since each turn builds on the last.
    if (!(length > 0.0) || !std::isfinite(length))
        return; // no direction to turn about
    const double x = axis.x / length, y = axis.y / length, z = axis.z / length;
    const double c = std::cos(angle), s = std::sin(angle);
    const float cf = static_cast<float>(c), sf = static_cast<float>(s);
    const double block[3][3] = {
        {x * x + (1.0 - x * x) * cf, x * y * (1.0 - cf) - z * sf, x * z * (1.0 - cf) + y * sf},
        {x * y * (1.0 - cf) + z * sf, y * y + (1.0 - y * y) * cf, y * z * (1.0 - cf) - x * sf},
        {x * z * (1.0 - cf) - y * sf, y * z * (1.0 - cf) + x * sf, z * z + (1.0 - z * z) * cf}};
    postMultiplyRotation(orientationMatrix, block);
}

// The sine terms have the opposite signs to those of rotateOrientationAboutAxis, so the same
// positive angle turns the other way here. A quarter turn about axis 2 gives the rows (0, 1, 0),
// (-1, 0, 0) and (0, 0, 1). Swapping one method for the other needs the angle negated.
void TCrystalObject::rotateOrientationAboutCoordinateAxis(int axis, float angle)
{
    const double c = static_cast<float>(std::cos(angle));
    const double s = static_cast<float>(std::sin(angle));
    if (axis == 0) {
        const double block[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
        postMultiplyRotation(orientationMatrix, block);
    } else if (axis == 1) {
        const double block[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
        postMultiplyRotation(orientationMatrix, block);
    } else if (axis == 2) {
        const double block[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
        postMultiplyRotation(orientationMatrix, block);
    }
}

// --- virtual operations with empty bodies --------------------------------------------------------

void TCrystalObject::refreshAtomProperties() {}
// These do nothing when called on the base class. A subclass that offers one of these tools has to
// override it; saveAs takes its path by non-const reference, so an override may change the
// caller's string.
void TCrystalObject::drawShapes(QPainter*) {}
void TCrystalObject::measureDistance(const QPoint&, bool) {}
void TCrystalObject::measureAngle(const QPoint&, bool) {}
void TCrystalObject::measurePlane(const QPoint&, bool) {}
void TCrystalObject::showAtomInfo(const QPoint&, bool) {}
void TCrystalObject::connectAtoms(const QPoint&, bool) {}
void TCrystalObject::redrawGL() {}
void TCrystalObject::defineUnitCell(const QPoint&, bool, bool) {}
void TCrystalObject::save() {}
void TCrystalObject::saveAs(QString&) {}
void TCrystalObject::randomizeAtomsIn3DSelection(const RandomizeSettings*, T3DSelection*) {}
void TCrystalObject::randomizeAtomsInSelection(const RandomizeSettings*, TSelection*) {}
void TCrystalObject::movePastedAtomsOnScreen(float, float) {}
void TCrystalObject::placePastedAtoms() {}
void TCrystalObject::projectPastedAtoms() {}
void TCrystalObject::drawBondsGL() {}
void TCrystalObject::createDefaultBondRules() {}
void TCrystalObject::sortBondRules() {}

// Widens the stored range by 2 at the near end of the numbers, as maximumDepth does at the far
// end: a range of -5 to 5 is reported as -7 to 7.
float TCrystalObject::minimumDepth()
{
    return minDepth - 2.0f;
}

float TCrystalObject::maximumDepth()
{
    return maxDepth + 2.0f;
}

float TCrystalObject::blockDepth()
{
    return blockDepthValue;
}

// --- conversions between frames ------------------------------------------------------------------

namespace {

Vector3 firstThree(const Vector4& v)
{
    return {v.x, v.y, v.z};
}

// In a 4x4 product a zero w cancels the translation terms, so only the 3x3 part acts on the point.
// Shifts are applied separately through screenOffset.
Vector4 withZeroW(const Vector3& p)
{
    return {p.x, p.y, p.z, 0.0};
}

} // namespace

// Goes through the virtual in-place form, so a subclass that overrides only that one changes both.
Vector3 TCrystalObject::cartesianToScreen(const Vector3& p)
{
    Vector4 v = withZeroW(p);
    cartesianToScreenInPlace(v);
    return firstThree(v);
}

Vector3 TCrystalObject::screenToCartesian(const Vector3& p)
{
    Vector4 v = withZeroW(p);
    screenToCartesianInPlace(v);
    return firstThree(v);
}

void TCrystalObject::cartesianToScreenInPlace(Vector4& v)
{
    const double z = zoom;
    Vector4 u;
    transformVector(u, orientationMatrix, v);
    v = z * u + screenOffset;
}

void TCrystalObject::screenToCartesianInPlace(Vector4& v)
{
    // Divides by zoom further down, so zoom must not be zero.
    const double z = zoom;
    Vector4 p(v.x - panX, viewHeight - v.y - panY, v.z, v.w);
    p = p - screenOffset;
    p.x /= z;
    p.y /= z;
    p.z /= z;
    // Inverted afresh on each call, so it follows any change of orientationMatrix, at the price of
    // one inversion per point.
    Matrix4 inverse;
    invertMatrix(orientationMatrix, inverse);
    transformVector(v, inverse, p);
}

Vector3 TCrystalObject::fractionalToScreen(const Vector3& p)
{
    Vector4 v = withZeroW(p);
    fractionalToScreenInPlace(v);
    return firstThree(v);
}

Vector3 TCrystalObject::screenToFractional(const Vector3& p)
{
    Vector4 v = withZeroW(p);
    screenToFractionalInPlace(v);
    return firstThree(v);
}

// Scales and shifts the viewed point, then flips y, because y on the screen counts downwards from
// the top. With zoom 10, viewHeight 100 and an offset of (50, 50), a viewed point (1, 2) lands at
// x = 60 and y = 100 - (20 + 50) = 30.
void TCrystalObject::fractionalToScreenInPlace(Vector4& v)
{
    const double z = zoom;
    Vector4 u;
    transformVector(u, viewMatrix, v);
    v.x = z * u.x + screenOffset.x;
    v.y = viewHeight - (z * u.y + screenOffset.y);
    v.z = z * u.z + screenOffset.z;
    v.w = u.w;
}

// Undoes fractionalToScreenInPlace in reverse order: flip, offset, zoom, then the matrix. In the
// same example y = 30 gives (100 - 30 - 50) / 10 = 2. A change to one of the two has to be made in
// the other as well; zoom must not be zero.
void TCrystalObject::screenToFractionalInPlace(Vector4& v)
{
    const double z = zoom;
    const Vector4 u((v.x - screenOffset.x) / z, (viewHeight - v.y - screenOffset.y) / z,
                    (v.z - screenOffset.z) / z, 0.0);
    Matrix4 inverse;
    invertMatrix(viewMatrix, inverse);
    transformVector(v, inverse, u);
}

// The vector is both source and result, which relies on transformVector allowing the two to be the
// same object.
void TCrystalObject::fractionalToViewInPlace(Vector4& v)
{
    transformVector(v, viewMatrix, v);
}

void TCrystalObject::viewToFractionalInPlace(Vector4& v)
{
    Matrix4 inverse;
    invertMatrix(viewMatrix, inverse);
    transformVector(v, inverse, v);
}

Vector3 TCrystalObject::fractionalToView(const Vector3& p)
{
    Vector4 v = withZeroW(p);
    fractionalToViewInPlace(v);
    return firstThree(v);
}

Vector3 TCrystalObject::viewToFractional(const Vector3& p)
{
    Vector4 v = withZeroW(p);
    viewToFractionalInPlace(v);
    return firstThree(v);
}

// Uses viewMatrix just as fractionalToView does, so in this class the cartesian and view results
// agree. It does not pass through fractionalToCartesianInPlace, so a subclass that changes the
// conversion has to override both forms.
Vector3 TCrystalObject::fractionalToCartesian(const Vector3& p)
{
    Vector4 v;
    transformVector(v, viewMatrix, withZeroW(p));
    return firstThree(v);
}

void TCrystalObject::fractionalToCartesianInPlace(Vector4& v)
{
    transformVector(v, viewMatrix, v);
}

// Like fractionalToCartesian, this works on the matrix directly and is not affected by an override
// of its in-place form.
Vector3 TCrystalObject::cartesianToFractional(const Vector3& p)
{
    Matrix4 inverse;
    invertMatrix(viewMatrix, inverse);
    Vector4 v;
    transformVector(v, inverse, withZeroW(p));
    return firstThree(v);
}

void TCrystalObject::cartesianToFractionalInPlace(Vector4& v)
{
    Matrix4 inverse;
    invertMatrix(viewMatrix, inverse);
    transformVector(v, inverse, v);
}

// --- the object's editors, shown by the installed views -------------------------------------

void TCrystalObject::showBondsDialog()
{
    // Done before the dialog opens so that it has rules to show. createDefaultBondRules is empty
    // in this class, so the list stays empty unless a subclass fills it. The rules are made even
    // when no views are installed.
    if (listCount(&bondRules) == 0)
        createDefaultBondRules();
    if (CrystalViews* views = crystalViews())
        views->showBondsDialog(*this);
}

void TCrystalObject::showSiteBrowser()
{
    if (CrystalViews* views = crystalViews())
        views->showSiteBrowser(*this);
}

// The early return means the views are asked only when a dialog exists. Clearing the pointer at
// the end makes a second call harmless.
void TCrystalObject::deleteBondsDialog()
{
    if (!bondsDialog)
        return;
    if (CrystalViews* views = crystalViews())
        views->deleteBondsDialog(*this);
    bondsDialog = nullptr;
}

void TCrystalObject::deleteSiteBrowser()
{
    if (!siteBrowser)
        return;
    if (CrystalViews* views = crystalViews())
        views->deleteSiteBrowser(*this);
    siteBrowser = nullptr;
}

// Deleting null does nothing, so no test is needed. The delete needs the complete
// StructureFileRecord type, which the class header only declares.
void TCrystalObject::deleteSourceRecord()
{
    delete sourceRecord;
    sourceRecord = nullptr;
}
