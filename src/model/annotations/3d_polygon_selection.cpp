#include "model/annotations/3d_polygon_selection.h"

#include "model/annotations/selection_axis.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crystal/crystal_object.h"
#include "model/nano/geometry3d.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <vector>

namespace {

// The square drawn and hit around a screen point, rounded half away from zero.
IntRect vertexSquare(const Vector3& p)
{
    return IntRect{roundToInt(p.x - 6.0), roundToInt(p.y - 6.0), roundToInt(p.x + 6.0), roundToInt(p.y + 6.0)};
}

Vector3 flat(const Vector3& v)
{
    return Vector3(v.x, v.y, 0.0);
}

DoublePoint xy(const Vector3& v)
{
    return DoublePoint{v.x, v.y};
}

} // namespace

T3DPolygonSelection::T3DPolygonSelection(const QPoint& press, TCrystalObject* owner_) : T3DSelection(owner_)
{
    kind = kObjectKind3DPolygonSelection;
    completed = false;
    modelVolume = new TVolume;
    screenVolume = new TVolume;
    const double x = press.x(), y = press.y();
    const Vector3 front(x, y, owner_ ? owner_->minimumDepth() : 0.0f);
    const Vector3 back(x, y, owner_ ? owner_->maximumDepth() : 0.0f);
    for (const Vector3& p : {front, back}) {
        screenVolume->append(p);
        modelVolume->append(pointToModel(p));
    }
}

T3DPolygonSelection::~T3DPolygonSelection() = default;

// --- layout ------------------------------------------------------------------------------------

int T3DPolygonSelection::vertexCount() const
{
    return screenVolume ? screenVolume->count() / 2 : 0;
}

int T3DPolygonSelection::frontIndex(int k) const
{
    return completed ? k : 2 * k;
}

int T3DPolygonSelection::backIndex(int k) const
{
    return completed ? vertexCount() + k : 2 * k + 1;
}

void T3DPolygonSelection::ringNeighbours(int vertex, int& previous, int& next, int& partner) const
{
    const int n = vertexCount();
    const bool front = vertex < n;
    const int first = front ? 0 : n, last = first + n - 1;
    previous = vertex == first ? last : vertex - 1;
    next = vertex == last ? first : vertex + 1;
    partner = front ? vertex + n : vertex - n;
}

bool T3DPolygonSelection::isDegenerate()
{
    return !modelVolume || modelVolume->count() < 2;
}

void T3DPolygonSelection::replaceVolumes(TVolume* screen)
{
    delete screenVolume;
    screenVolume = screen;
    delete modelVolume;
    modelVolume = new TVolume(*screen);
    volumeToModel(modelVolume);
}

// --- building ------------------------------------------------------------------------------------

void T3DPolygonSelection::addVertex(const QPoint& point)
{
    if (completed || !screenVolume || screenVolume->count() < 1)
        return;
    const Vector3 first = screenVolume->pointAt(0);
    const float dx = float(point.x()) - float(first.x), dy = float(point.y()) - float(first.y);
    if (dx * dx + dy * dy < 30.0f) {
        setCompleted(true);
        return;
    }
    const double x = point.x(), y = point.y();
    // The back vertices added here lie 2 deeper than the first one.
    const Vector3 front(x, y, owner ? owner->minimumDepth() : 0.0f);
    const Vector3 back(x, y, owner ? double(owner->maximumDepth()) + 2.0 : 2.0);
    for (const Vector3& p : {front, back}) {
        screenVolume->append(p);
        modelVolume->append(pointToModel(p));
    }
}

void T3DPolygonSelection::setCompleted(bool value)
{
    // The alternating points become the two rings only once: a second
    // completion (a closing click followed by a double click) must not
    // reorder the rings again.
    if (value && !completed && screenVolume) {
        const int n = screenVolume->count() / 2;
        auto* rings = new TVolume;
        for (int half = 0; half < 2; ++half)
            for (int k = 0; k < n; ++k) {
                const Vector3 p = screenVolume->pointAt(2 * k + half);
                rings->append(Vector3(float(p.x), float(p.y), float(p.z)));
            }
        replaceVolumes(rings);
    }
    completed = value;
    setSelected(true);
}

// --- drawing -------------------------------------------------------------------------------------

void T3DPolygonSelection::draw(QPainter* painter)
{
    if (!painter || !screenVolume)
        return;
    updateScreenVolume();
    const int n = vertexCount();
    if (n == 0)
        return;
    const auto line = [&](int a, int b) {
        const Vector3 p = screenVolume->pointAt(a), q = screenVolume->pointAt(b);
        drawLine(painter, float(p.x), float(p.y), float(q.x), float(q.y), 2.0f, &kRedColor);
    };
    for (int k = 0; k + 1 < n; ++k)
        line(frontIndex(k), frontIndex(k + 1));
    if (completed) {
        line(n - 1, 0);
        for (int k = 0; k < n; ++k)
            line(n + k, n + (k + 1) % n);
        for (int k = 0; k < n; ++k)
            line(k, n + k);
    }
    if (isSelected()) {
        for (int k = 0; k < n; ++k) {
            fillRectColor(painter, vertexSquare(screenVolume->pointAt(frontIndex(k))), kGreenColor);
            if (completed)
                fillRectColor(painter, vertexSquare(screenVolume->pointAt(backIndex(k))), kGreenColor);
        }
    }
}

// --- hit tests -------------------------------------------------------------------------------------

bool T3DPolygonSelection::findEdgeNear(const QPointF& q, bool sides, int& from, int& to, Vector3& anchorOnEdge)
{
    const int n = vertexCount();
    // Front edges, back edges, then side edges; a ring closes only once complete.
    const int ringEdges = completed ? n : n - 1;
    const auto test = [&](int a, int b) {
        const Vector3 pa = screenVolume->pointAt(a), pb = screenVolume->pointAt(b);
        if (!isPointNearSegment(q, xy(pa), xy(pb)))
            return false;
        DoublePoint foot;
        projectPointOntoLine(foot, q, xy(pa), xy(pb));
        const double tx = pb.x == pa.x ? 0.0 : (foot.x - pa.x) / (pb.x - pa.x);
        const double ty = pb.y == pa.y ? 0.0 : (foot.y - pa.y) / (pb.y - pa.y);
        anchorOnEdge = Vector3(foot.x, foot.y, pa.z + double(float((tx + ty) / 2)) * (pb.z - pa.z));
        from = a;
        to = b;
        return true;
    };
    for (int k = 0; k < ringEdges; ++k)
        if (test(frontIndex(k), frontIndex((k + 1) % n)))
            return true;
    for (int k = 0; k < ringEdges; ++k)
        if (test(backIndex(k), backIndex((k + 1) % n)))
            return true;
    if (sides)
        for (int k = 0; k < n; ++k)
            if (test(frontIndex(k), backIndex(k)))
                return true;
    return false;
}

bool T3DPolygonSelection::hitTestHandle(const DoublePoint& p, bool inScreen)
{
    updateLimits();
    grabbedVertex = -1;
    anchor = Vector3(p.x, p.y, 0.0);
    grabbedHandle = 0;
    if (!screenVolume)
        return false;
    DoublePoint q = p;
    if (!inScreen)
        modelToScreen(q);
    const QPointF at(q.x, q.y);
    for (int i = 0; i < screenVolume->count(); ++i) {
        const Vector3 s = screenVolume->pointAt(i);
        if (!pointInIntRect(at, vertexSquare(s)))
            continue;
        // The last of overlapping squares wins.
        setSelected(true);
        anchor = s;
        grabbedHandle = 2;
        grabbedVertex = i;
    }
    if (grabbedHandle == 2)
        return true;
    int from = 0, to = 0;
    Vector3 onEdge;
    if (!findEdgeNear(at, true, from, to, onEdge))
        return false;
    anchor = onEdge;
    setSelected(true);
    grabbedHandle = 1;
    return true;
}

namespace {

// The prism's inside test: the axis between the centroids of the two
// rings, the farthest front vertex's reach, the front plane's own axes and
// the front polygon in them, taken once.
class PrismInside final : public T3DContainmentTest
{
public:
    PrismInside(const TVolume* volume, const std::vector<int>& front, const std::vector<int>& back)
    {
        const int n = int(front.size());
        // A prism reduced to no vertices contains nothing.
        if (!volume || n == 0)
            return;
        Vector3 K;
        for (int k = 0; k < n; ++k) {
            F += volume->pointAt(front[size_t(k)]);
            K += volume->pointAt(back[size_t(k)]);
        }
        F = (1.0 / n) * F;
        K = (1.0 / n) * K;
        // Coinciding end centres leave no axis.
        if (!(vectorLength(K - F) > kShortestAxis))
            return;
        axis = SelectionAxis(F, K);
        Vector3 farthest;
        for (int k = 0; k < n; ++k) {
            const Vector3 v = volume->pointAt(front[size_t(k)]);
            const float distance = float(vectorLength(v - F));
            if (distance > reach) {
                reach = distance;
                farthest = v - F;
            }
        }
        if (!(reach > 0.0f))
            return; // every front vertex at the centre: no area
        Vector3 normal = K - F;
        normal.normalize();
        e1 = farthest - dot(farthest, normal) * normal;
        if (!(e1.normalize() > 0.0))
            return;
        e2 = cross(normal, e1);
        for (int k = 0; k < n; ++k)
            polygon.push_back(planar(volume->pointAt(front[size_t(k)])));
        for (int k = 0, j = n - 1; k < n; j = k++) {
            const DoublePoint& a = polygon[size_t(k)];
            const DoublePoint& b = polygon[size_t(j)];
            slopes.push_back(a.y != b.y ? (b.x - a.x) / (b.y - a.y) : 0.0);
        }
        reachSquared = double(reach) * reach;
        margin = 1e-7 * (1.0 + reach);
        T = (1.0 / dot(K - F, K - F)) * (K - F);
        valid = true;
        // The disc about the axis that no edge enters: every point in it
        // lies on the same side as the axis itself (outside, for a polygon
        // that does not surround its centroid).
        double nearestEdge = reach;
        for (int k = 0, j = n - 1; k < n; j = k++)
            nearestEdge = std::min(nearestEdge, pointSegmentDistance2D(DoublePoint{0.0, 0.0}, polygon[size_t(k)],
                                                                       polygon[size_t(j)]));
        const double clear = nearestEdge - 2.0 * margin;
        if (!(clear > 0.0))
            return;
        // Which side: asked at a few points of the disc, since the axis
        // itself may lie level with a vertex, where the rule cannot tell.
        for (const double turn : {0.0, 0.7, 1.9, 3.3}) {
            bool unsure = false;
            const bool in = polygonHolds(0.5 * clear * std::cos(turn), 0.5 * clear * std::sin(turn), unsure);
            if (!unsure) {
                axisInside = in;
                clearDiscSquared = clear * clear;
                break;
            }
        }
    }

    bool inside(const Vector3& p) const override
    {
        if (!valid)
            return false;
        // Between the ends, off the side surface and away from the polygon's
        // edges and vertices by a clear margin, the answer is the rule's
        // without its divisions and square root; anything closer goes to the
        // rule itself. The foot's parameter and the in-plane coordinates are
        // linear in p - F.
        const double x = p.x - F.x, y = p.y - F.y, z = p.z - F.z;
        if (!SelectionAxis::clearlyBetweenEnds(dot3(T, x, y, z)))
            return exact(p);
        const double tx = dot3(e1, x, y, z), ty = dot3(e2, x, y, z);
        const double offAxis = tx * tx + ty * ty;
        if (offAxis < clearDiscSquared)
            return axisInside;
        if (offAxis > reachSquared * (1.0 + 1e-9) + margin * margin)
            return false;
        // The ring between the clear disc and the farthest vertex.
        bool unsure = !(offAxis < reachSquared * (1.0 - 1e-9));
        const bool in = polygonHolds(tx, ty, unsure);
        if (unsure)
            return exact(p);
        return in;
    }

    bool exact(const Vector3& p) const
    {
        if (!valid)
            return false;
        const Vector3 Q = axis.foot(p);
        if (!axis.holds(Q))
            return false;
        const double ox = p.x - Q.x, oy = p.y - Q.y, oz = p.z - Q.z;
        if (std::sqrt(ox * ox + oy * oy + oz * oz) > reach)
            return false;
        // The point carried along the axis into the front plane, tested
        // against the front polygon by the odd-even rule in that plane's own
        // coordinates. A crossing count along a ray from outside through the
        // farthest vertex would meet that vertex (and count both of its
        // edges) for every point on the line from the centre to it, the
        // centre itself included; the half-open rule below counts a vertex once.
        const DoublePoint t =
            planar(Vector3(p.x - (Q.x - F.x), p.y - (Q.y - F.y), p.z - (Q.z - F.z)));
        bool in = false;
        const int n = int(polygon.size());
        for (int k = 0, j = n - 1; k < n; j = k++) {
            const DoublePoint& a = polygon[size_t(k)];
            const DoublePoint& b = polygon[size_t(j)];
            if ((a.y > t.y) != (b.y > t.y) && t.x < (b.x - a.x) * (t.y - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
        return in;
    }

private:
    // The odd-even rule at (tx, ty) in the front plane; unsure is set when
    // the point lies within the margin of an edge or a vertex's height.
    bool polygonHolds(double tx, double ty, bool& unsure) const
    {
        bool in = false;
        const int n = int(polygon.size());
        for (int k = 0, j = n - 1; k < n; j = k++) {
            const DoublePoint& a = polygon[size_t(k)];
            const DoublePoint& b = polygon[size_t(j)];
            const bool spans = (a.y > ty) != (b.y > ty);
            const double crossing = slopes[size_t(k)] * (ty - a.y) + a.x;
            unsure |= std::fabs(a.y - ty) <= margin;
            unsure |= spans & (std::fabs(tx - crossing) <= margin);
            in ^= spans & (tx < crossing);
        }
        return in;
    }

    DoublePoint planar(const Vector3& v) const
    {
        const double x = v.x - F.x, y = v.y - F.y, z = v.z - F.z;
        return DoublePoint{dot3(e1, x, y, z), dot3(e2, x, y, z)};
    }

    Vector3 F, e1, e2;
    SelectionAxis axis;
    float reach = 0.0f;
    double reachSquared = 0.0;
    double margin = 0.0;
    Vector3 T; // the foot's parameter is (p - F).T
    double clearDiscSquared = 0.0;
    bool axisInside = false;
    std::vector<DoublePoint> polygon;
    std::vector<double> slopes; // x per y along each edge, k to k - 1
    bool valid = false;
};

} // namespace

std::unique_ptr<T3DContainmentTest> T3DPolygonSelection::containmentTest()
{
    std::vector<int> front, back;
    const int n = modelVolume ? modelVolume->count() / 2 : 0;
    for (int k = 0; k < n; ++k) {
        front.push_back(frontIndex(k));
        back.push_back(backIndex(k));
    }
    return std::make_unique<PrismInside>(modelVolume, front, back);
}

bool T3DPolygonSelection::contains3D(const Vector3& point, bool inScreen)
{
    if (!modelVolume)
        return false;
    std::vector<int> front, back;
    const int n = modelVolume->count() / 2;
    for (int k = 0; k < n; ++k) {
        front.push_back(frontIndex(k));
        back.push_back(backIndex(k));
    }
    return PrismInside(modelVolume, front, back).exact(inScreen ? pointToModel(point) : point);
}

// --- editing -------------------------------------------------------------------------------------

void T3DPolygonSelection::insertVertexAt(const QPoint& point)
{
    anchor = Vector3(point.x(), point.y(), 0.0);
    grabbedHandle = 0;
    if (!completed || !screenVolume)
        return;
    int from = 0, to = 0;
    Vector3 onEdge;
    if (!findEdgeNear(QPointF(point), false, from, to, onEdge))
        return;
    anchor = onEdge;
    const int n = vertexCount();
    const Vector3 V = projectPointOnLine3D(onEdge, Segment3D{screenVolume->pointAt(from), screenVolume->pointAt(to)});
    const Vector3 depth = screenVolume->pointAt(n) - screenVolume->pointAt(0);
    const bool onFront = from < n;
    const Vector3 newFront = onFront ? V : V - depth;
    const Vector3 newBack = onFront ? V + depth : V;
    const int k = onFront ? from : from - n;
    auto* grown = new TVolume;
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < n; ++i) {
            grown->append(screenVolume->pointAt(half * n + i));
            if (i == k)
                grown->append(half == 0 ? newFront : newBack);
        }
    replaceVolumes(grown);
    setSelected(true);
    grabbedHandle = 1;
}

void T3DPolygonSelection::deleteVertexAt(const QPoint& point)
{
    if (!completed || !screenVolume)
        return;
    const int n = vertexCount();
    for (int i = 0; i < 2 * n; ++i) {
        if (!pointInIntRect(point, vertexSquare(screenVolume->pointAt(i))))
            continue;
        const int front = i < n ? i : i - n;
        auto* shrunk = new TVolume;
        for (int j = 0; j < 2 * n; ++j)
            if (j != front && j != front + n)
                shrunk->append(screenVolume->pointAt(j));
        replaceVolumes(shrunk);
        return;
    }
}

// --- drags -----------------------------------------------------------------------------------------

void T3DPolygonSelection::dragCorner(const DoublePoint& mouse, Qt::KeyboardModifiers)
{
    const int n = vertexCount();
    const int e = grabbedVertex;
    if (!completed || e < 0 || e >= 2 * n)
        return;
    const Vector3 delta(mouse.x - anchor.x, mouse.y - anchor.y, 0.0);
    anchor = Vector3(mouse.x, mouse.y, 0.0);
    int previous = 0, next = 0, partner = 0;
    ringNeighbours(e, previous, next, partner);
    const Vector3 pe = screenVolume->pointAt(e);
    const Vector3 edges[3] = {pe - screenVolume->pointAt(previous), pe - screenVolume->pointAt(next),
                              pe - screenVolume->pointAt(partner)};
    double factors[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        const double length = vectorLength(flat(edges[k]));
        if (length > 30.0)
            factors[k] = dot(delta, flat(edges[k])) / (length * length);
    }
    if (factors[0] == 0.0 && factors[1] == 0.0 && factors[2] == 0.0)
        return;
    const Vector3 inPlane = factors[0] * edges[0] + factors[1] * edges[1];
    const Vector3 inDepth = factors[2] * edges[2];
    if (vectorLength(inPlane) > vectorLength(inDepth)) {
        // The vertex jumps under the mouse and its partner follows, so the
        // side edge stays parallel.
        const Vector3 change(mouse.x - pe.x, mouse.y - pe.y, 0.0);
        screenVolume->setPoint(e, Vector3(mouse.x, mouse.y, pe.z));
        screenVolume->movePoint(partner, change);
    } else {
        // The whole ring slides along the side edges.
        const int first = e < n ? 0 : n;
        for (int i = first; i < first + n; ++i)
            screenVolume->movePoint(i, inDepth);
    }
    applyScreenVolume();
    updateHandles(false);
}

void T3DPolygonSelection::dragMove(const DoublePoint& mouse)
{
    moveWholeShape(mouse, false);
}
